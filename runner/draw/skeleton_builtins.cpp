#include "runner/draw/skeleton_builtins.h"

#include <cstdint>
#include <vector>

#include "runner/asset/sprite.h"
#include "runner/core/console.h"
#include "runner/object/instance.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"
#include "runner/script/shared_array.h"
#include "runner/script/value.h"

// The game data loader refuses skeleton-animated sprites, so no sprite is a
// skeleton sprite and no instance ever gets a pose: every built-in here gives
// the answer it gives for an instance or sprite without a skeleton, without
// reading the arguments a skeleton would take.

namespace {

#define SKELETON_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

void SetArray(RValue& result, const std::vector<RValue>& elements)
{
    RValue_Release(&result);
    result.kind = KIND_ARRAY;
    result.flags = 0;
    result.pRefArray = SharedArray_Create(&result);
    // The last element first, so the row grows once.
    for (int i = static_cast<int>(elements.size()) - 1; i >= 0; --i) RValue_SetElement(&result, &elements[static_cast<size_t>(i)], i);
}

template <int Answer>
SKELETON_BUILTIN(F_NoSkeletonReal)
{
    RValue_SetReal(&result, Answer);
}

SKELETON_BUILTIN(F_NoSkeletonText) { RValue_SetString(&result, ""); }

SKELETON_BUILTIN(F_SkeletonGetMinMax)
{
    SetArray(result, {RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(0)});
}

SKELETON_BUILTIN(F_SkeletonGetBounds)
{
    RValue name = RValue_MakeKind(KIND_UNDEFINED);
    RValue_SetString(&name, "");
    SetArray(result, {RValue_MakeReal(0), name});
    RValue_Release(&name);
}

// The listing built-ins name the sprite they were given when it is not a
// skeleton sprite.
template <const char* Message>
SKELETON_BUILTIN(F_SkeletonList)
{
    RValue_SetReal(&result, -1);
    const CSprite* sprite = Sprite_Exists(Code_GetArgInt32(args, 0)) ? Sprite_Data(Code_GetArgInt32(args, 0)) : nullptr;
    if (sprite == nullptr || sprite->m_kind != SPRITE_KIND_SKELETON) Runtime_Error(Message, false);
}

constexpr char kAnimationList[] = "skeleton_animation_list: Sprite is not a Skeleton";
constexpr char kSkinList[] = "skeleton_skin_list: Sprite is not a Skeleton";
constexpr char kSlotData[] = "skeleton_slot_map: Sprite is not a Skeleton";

SKELETON_BUILTIN(F_DrawSkeletonInstance)
{
    RValue_SetReal(&result, -1);
    const int32_t id = Code_GetArgInt32(args, 0);
    const CInstance* instance = id >= 0 ? Instance_Find(id) : nullptr;
    if (OutputConsole == nullptr) return;
    if (instance == nullptr) {
        OutputConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
    } else {
        OutputConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
    }
}

// In the family's fixed order.
constexpr FunctionRegistration kSkeletonBuiltins[] = {
    {"skeleton_animation_set", F_NoSkeletonReal<0>, 1, 1},
    {"skeleton_animation_get", F_NoSkeletonText, 0, 1},
    {"skeleton_animation_mix", F_NoSkeletonReal<-1>, 3, 1},
    {"skeleton_animation_set_ext", F_NoSkeletonReal<-1>, 2, 1},
    {"skeleton_animation_get_ext", F_NoSkeletonText, 1, 1},
    {"skeleton_animation_get_duration", F_NoSkeletonReal<0>, 1, 1},
    {"skeleton_animation_get_frames", F_NoSkeletonReal<0>, 1, 1},
    {"skeleton_animation_clear", F_NoSkeletonReal<0>, 1, 1},
    {"skeleton_skin_set", F_NoSkeletonReal<-1>, 2, 1},
    {"skeleton_skin_get", F_NoSkeletonText, 2, 1},
    {"skeleton_attachment_set", F_NoSkeletonReal<-1>, 2, 1},
    {"skeleton_attachment_get", F_NoSkeletonText, 2, 1},
    {"skeleton_attachment_create", F_NoSkeletonReal<-1>, 1, 1},
    {"skeleton_collision_draw_set", F_NoSkeletonReal<-1>, 1, 1},
    {"skeleton_bone_data_get", F_NoSkeletonReal<-1>, 2, 1},
    {"skeleton_bone_data_set", F_NoSkeletonReal<-1>, 2, 1},
    {"skeleton_bone_state_get", F_NoSkeletonReal<-1>, 2, 1},
    {"skeleton_bone_state_set", F_NoSkeletonReal<-1>, 2, 1},
    {"draw_skeleton", F_NoSkeletonReal<-1>, 11, 1},
    {"draw_skeleton_time", F_NoSkeletonReal<-1>, 11, 1},
    {"draw_skeleton_instance", F_DrawSkeletonInstance, 4, 1},
    {"draw_skeleton_collision", F_NoSkeletonReal<-1>, 9, 1},
    {"skeleton_animation_list", F_SkeletonList<kAnimationList>, 2, 1},
    {"skeleton_skin_list", F_SkeletonList<kSkinList>, 2, 1},
    {"skeleton_slot_data", F_SkeletonList<kSlotData>, 2, 1},
    {"skeleton_animation_get_frame", F_NoSkeletonReal<0>, 1, 1},
    {"skeleton_animation_set_frame", F_NoSkeletonReal<0>, 2, 1},
    {"skeleton_get_minmax", F_SkeletonGetMinMax, 0, 1},
    {"skeleton_get_num_bounds", F_NoSkeletonReal<0>, 0, 1},
    {"skeleton_get_bounds", F_SkeletonGetBounds, 1, 1},
};

}  // namespace

void Graphics_RegisterSkeletonFunctions() { FunctionTable_AddAll(kSkeletonBuiltins); }
