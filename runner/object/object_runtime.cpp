/*
 * Connects the variable and function registries to the object and asset code through callbacks,
 * and registers the chunk loaders. Object_InstallLinks does it all in one call, which must come
 * before a container is loaded if its chunks are to reach these loaders.
 */
#include "runner/object/object_runtime.h"

#include "runner/asset/asset_chunks.h"
#include "runner/asset/script_table.h"
#include "runner/core/container_loader.h"
#include "runner/core/function_table.h"
#include "runner/core/variable_registry.h"
#include "runner/graphics/texture_table.h"

namespace {

bool IsGlobalObject(const ZBObjectBase* object) { return object != nullptr && object == g_pGlobal; }

bool ScriptObjectRuntime() { return g_GCEnabled; }

const char* ScriptNamed(const char* name)
{
    const int32_t index = Script_Find(name);
    return index < 0 ? nullptr : Script_Name(index);
}

int BytecodeVersion()
{
    const GameData& data = GameData_Get();
    // Gives 0 while the game data has no header, so 0 must not be read as a real version.
    return data.hasHeader ? data.header.bytecodeVersion : 0;
}

}  // namespace

void Object_InstallLinks()
{
    VariableRegistryLinks links;
    links.builtInFind = Variable_BuiltIn_Find;
    links.builtInGetName = Variable_BuiltIn_GetName;
    links.isGlobalObject = IsGlobalObject;
    links.scriptObjectRuntime = ScriptObjectRuntime;
    links.scriptName = ScriptNamed;
    links.bytecodeVersion = BytecodeVersion;
    Code_Variable_SetLinks(links);
    FunctionAssetLookups lookups;
    lookups.scriptFind = Script_Find;
    Function_SetAssetLookups(lookups);
    Asset_InstallChunkLoaders();
    ContainerLoader_SetChunkLoader("EMBI", GR_Texture_LoadEmbeddedImages);
}
