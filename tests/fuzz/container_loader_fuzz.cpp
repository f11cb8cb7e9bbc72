// libFuzzer target: any bytes handed to the container loader must either load
// or fail with a message; nothing may read or write outside the data.

#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/asset/path.h"
#include "runner/asset/sprite.h"
#include "runner/core/container_loader.h"
#include "runner/core/function_table.h"

namespace {

int g_NextOldId = 0;

void Init(int, int, int) {}
int Define(const char*, int kind, int index) { return kind == -6 || index < 0 ? -1 : 100000 + (index & 0xFFFF); }
int IdOf(const char*) { return 100000 + (g_NextOldId++ & 0xFFFF); }
bool LoadLocals(const uint8_t* section, size_t size, const std::function<const char*(uint32_t)>& textAt, std::string*)
{
    // Touch every text the section names, as the registry would.
    for (size_t at = 0; at + 4 <= size; at += 4) {
        uint32_t offset = 0;
        for (int i = 3; i >= 0; --i) offset = (offset << 8) | section[at + i];
        if (const char* text = textAt(offset)) (void)std::string(text);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ContainerLoaderLinks links;
    links.variableInit = Init;
    links.variableDefine = Define;
    links.variableIdOf = IdOf;
    links.variableLoadLocals = LoadLocals;
    ContainerLoader_SetLinks(links);
    FunctionTable_Add("show_debug_message", nullptr, 1, 0);
    FunctionTable_Add("instance_create", nullptr, 3, 0);
    // The asset chunks read by the walk itself: sprites (with their packed
    // masks, expanded here as the first collision test would) and paths.
    ContainerLoader_SetChunkLoader("SPRT", Sprite_Load);
    ContainerLoader_SetChunkLoader("PATH", Path_Load);
    g_NextOldId = 0;

    LoadResult result = Runner_ScanHeaders(data, size);
    if (result.ok) result = LoadGameData();
    if (result.ok) {
        const GameData& game = GameData_Get();
        for (uint32_t i = 0; i < game.strgCount; ++i) {
            if (const char* text = GameData_String(i)) (void)std::string(text);
        }
        for (int32_t i = 0; i < Sprite_Count(); ++i) {
            if (CSprite* sprite = Sprite_Data(i)) sprite->UnpackMasks(0);
        }
        for (int32_t i = 0; i < Path_Count(); ++i) {
            if (CPath* path = Path_Data(i)) (void)path->GetX(0.5f);
        }
    }
    DebugFile_Scan(data, size);

    Sprite_Free();
    Path_Free();
    Runner_UnloadGame();
    FunctionTable_Free();
    return 0;
}
