/*
 * Gives scripts two lookups by asset name: the value the name stands for and the kind of asset it
 * names. Both read the name from argument 0 and write their answer to the result. The first leaves
 * the work to the constant resolver, while the second asks the asset tables one after another.
 */
#include "runner/object/asset_builtins.h"

#include "runner/asset/font.h"
#include "runner/asset/object_table.h"
#include "runner/asset/path.h"
#include "runner/asset/script_table.h"
#include "runner/asset/sprite.h"
#include "runner/asset/timeline_table.h"
#include "runner/script/function_table.h"
#include "runner/object/constants.h"
#include "runner/graphics/shader.h"
#include "runner/room/room_table.h"
#include "runner/script/arg_readers.h"
#include "runner/script/value.h"

namespace {

// asset_get_type's order, which differs from asset_get_index's: objects come
// before sprites. Sounds (2) and backgrounds (4) are not loaded by this
// runner yet.
struct AssetKind {
    // Index 0 counts as found; a negative answer means no such asset.
    int32_t (*find)(const char* name);
    double type;
};
constexpr AssetKind kTypeOrder[] = {
    {Object_Find, 0}, {Sprite_Find, 1}, {Path_Find, 5}, {Font_Find, 7}, {TimeLine_Find, 8}, {Script_Find, 6}, {Room_Find, 3}, {Shader_Find, 10},
};
constexpr double kAssetUnknown = -1;

void F_AssetGetIndex(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText name = Code_GetArgString(args, 0);
    Code_Constant_Resolve(name.get(), &result);
}

void F_AssetGetType(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText name = Code_GetArgString(args, 0);
    double type = kAssetUnknown;
    if (name.get() != nullptr) {
        // The first hit wins: a name shared by a path and a script gives 5, not 6.
        for (const AssetKind& kind : kTypeOrder) {
            if (kind.find(name.get()) >= 0) {
                type = kind.type;
                break;
            }
        }
    }
    // Lets go of what the result held before it is overwritten.
    RValue_Release(&result);
    result = RValue_MakeReal(type);
}

constexpr FunctionRegistration kAssetNameBuiltins[] = {
    {"asset_get_index", F_AssetGetIndex, 1, 1},
    {"asset_get_type", F_AssetGetType, 1, 1},
};

}  // namespace

void Asset_RegisterNameFunctions() { FunctionTable_AddAll(kAssetNameBuiltins); }
