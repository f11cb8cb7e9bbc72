/*
 * Lets scripts pose, query and draw skeleton-animated sprites. Calls on the calling instance fetch
 * its pose through Pose and pass the arguments on to it; calls on a sprite go through
 * SkeletonSprite, which yields null for anything but an existing skeleton sprite. Name, Int and
 * Real read arguments with a bounds check against argc, so a short call falls back to defaults
 * instead of reading past the list. Nothing is kept here between calls: lasting state lives in the
 * instance, its pose, the sprite or the script's ds_list.
 */
#include "runner/draw/skeleton_builtins.h"

#include <cstdint>
#include <string>
#include <vector>

#include "runner/asset/sprite.h"
#include "runner/core/console.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_tables.h"
#include "runner/object/instance.h"
#include "runner/skeleton/skeleton.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"
#include "runner/script/shared_array.h"
#include "runner/script/value.h"

// The script face of skeleton-animated sprites: the instance built-ins act
// on the calling instance's pose and answer their "no skeleton" value when it
// has none; the sprite built-ins need a skeleton sprite. Arguments a call
// does not pass read as absent (no name, 0), since several built-ins are
// registered with fewer arguments than their bodies take.

namespace {

// The parameters are marked as possibly unused because every built-in must have the same signature
// to fit the table, whichever of them its body reads.
#define SKELETON_BUILTIN(name) void name(RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

void SetArray(RValue& result, const std::vector<RValue>& elements)
{
    // The old value is released before kind and pRefArray are overwritten, since afterwards
    // nothing here would still refer to it.
    RValue_Release(&result);
    result.kind = KIND_ARRAY;
    result.flags = 0;
    result.pRefArray = SharedArray_Create(&result);
    // The last element first, so the row grows once.
    for (int i = static_cast<int>(elements.size()) - 1; i >= 0; --i) RValue_SetElement(&result, &elements[static_cast<size_t>(i)], i);
}

// A text argument, absent when not passed or not a string.
struct Name {
    // Often built as a temporary inside a call. It lives until the end of that full expression, so
    // the pointer from get() is valid during the call but must not be kept after it.
    Name(RValue* args, int argc, int i)
    {
        // Only the low 24 bits of kind are compared, so higher bits do not hide a string. A number
        // passed in place of a name counts as absent and is not converted to text.
        if (i < argc && (args[i].kind & 0xFFFFFFu) == KIND_STRING) text = Code_GetArgString(args, i);
    }
    const char* get() const { return text.get(); }
    ArgText text;
};

int32_t Int(RValue* args, int argc, int i) { return i < argc ? Code_GetArgInt32(args, i) : 0; }
// The fallback is for arguments whose neutral value is not 0, such as scales, which default to 1.
float Real(RValue* args, int argc, int i, float fallback = 0) { return i < argc ? Code_GetArgFloat(args, i) : fallback; }

// Null both for a call without an instance and for an instance without a skeleton. A non-null pose
// therefore also proves that self is non-null, which lets the callers write to self without
// another test.
CSkeletonInstance* Pose(CInstance* self) { return self != nullptr ? self->GetSkeleton() : nullptr; }

SKELETON_BUILTIN(F_SkeletonAnimationSet)
{
    CSkeletonInstance* pose = Pose(self);
    // Answers 0 without a skeleton, where most of the other setters answer -1.
    RValue_SetReal(&result, pose != nullptr ? 1 : 0);
    if (pose == nullptr) return;
    pose->SetAnimation(Name(args, argc, 0).get());
    // The instance's own frame counter restarts along with the new animation.
    self->m_imageIndex = 0;
}

SKELETON_BUILTIN(F_SkeletonAnimationSetExt)
{
    CSkeletonInstance* pose = Pose(self);
    RValue_SetReal(&result, pose != nullptr ? 1 : -1);
    if (pose == nullptr) return;
    const int32_t track = Int(args, argc, 1);
    pose->SetAnimationOnTrack(Name(args, argc, 0).get(), track);
    // Only track 0 is tied to the instance's image index; an animation on a higher track leaves
    // the index where it was.
    if (track == 0) self->m_imageIndex = 0;
}

SKELETON_BUILTIN(F_SkeletonAnimationGet)
{
    CSkeletonInstance* pose = Pose(self);
    // Registered under two names. With one argument, as skeleton_animation_get_ext, it is the
    // track; with none the track is 0.
    RValue_SetString(&result, pose != nullptr ? pose->GetAnimationName(argc == 1 ? Int(args, argc, 0) : 0).c_str() : "");
}

SKELETON_BUILTIN(F_SkeletonAnimationGetDuration)
{
    CSkeletonInstance* pose = Pose(self);
    // An absent name is passed on as it is, leaving its meaning to the pose.
    RValue_SetReal(&result, pose != nullptr ? pose->GetAnimationDuration(Name(args, argc, 0).get()) : 0);
}

SKELETON_BUILTIN(F_SkeletonAnimationGetFrames)
{
    CSkeletonInstance* pose = Pose(self);
    RValue_SetReal(&result, pose != nullptr ? pose->GetAnimationFrameCount(Name(args, argc, 0).get()) : 0);
}

SKELETON_BUILTIN(F_SkeletonAnimationClear)
{
    RValue_SetReal(&result, 0);
    // The answer is 0 whether or not there was a pose to clear.
    if (CSkeletonInstance* pose = Pose(self)) pose->ClearTrack(Int(args, argc, 0));
}

SKELETON_BUILTIN(F_SkeletonAnimationGetFrame)
{
    CSkeletonInstance* pose = Pose(self);
    RValue_SetReal(&result, pose != nullptr ? pose->GetFrame(Int(args, argc, 0)) : 0);
}

SKELETON_BUILTIN(F_SkeletonAnimationSetFrame)
{
    RValue_SetReal(&result, 0);
    // The first argument is the track and the second the frame, which is 0 when not passed.
    if (CSkeletonInstance* pose = Pose(self)) pose->SetFrame(Int(args, argc, 0), argc > 1 ? Code_GetArgReal(args, 1) : 0);
}

SKELETON_BUILTIN(F_SkeletonAnimationMix)
{
    CSkeletonInstance* pose = Pose(self);
    RValue_SetReal(&result, pose != nullptr ? 1 : -1);
    // Two animation names, then the mix value between them.
    if (pose != nullptr) pose->SetMix(Name(args, argc, 0).get(), Name(args, argc, 1).get(), Real(args, argc, 2));
}

SKELETON_BUILTIN(F_SkeletonSkinSet)
{
    CSkeletonInstance* pose = Pose(self);
    RValue_SetReal(&result, pose != nullptr ? 1 : -1);
    if (pose != nullptr) pose->SetSkin(Name(args, argc, 0).get());
}

SKELETON_BUILTIN(F_SkeletonSkinGet)
{
    CSkeletonInstance* pose = Pose(self);
    // Without a skeleton the answer is an empty string, so scripts get text in either case.
    RValue_SetString(&result, pose != nullptr ? pose->GetSkinName().c_str() : "");
}

// The attachment is a name, or a sprite whose name it takes (made into an
// attachment when the skeleton has none of that name); a missing sprite
// clears the slot.
SKELETON_BUILTIN(F_SkeletonAttachmentSet)
{
    CSkeletonInstance* pose = Pose(self);
    RValue_SetReal(&result, pose != nullptr ? 1 : -1);
    if (pose == nullptr) return;
    // Held in a local because the slot name is used by several calls below, unlike the one-off
    // temporaries elsewhere.
    const Name slot(args, argc, 0);
    if (argc > 1 && (args[1].kind & 0xFFFFFFu) == KIND_STRING) {
        pose->SetAttachment(slot.get(), Name(args, argc, 1).get(), false);
        return;
    }
    const int32_t index = Int(args, argc, 1);
    // The index is checked before the lookup; one that names no sprite ends up as null and takes
    // the clearing path.
    const CSprite* sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
    if (sprite == nullptr) {
        pose->SetAttachment(slot.get(), nullptr, false);
        return;
    }
    // A sprite without a name is treated as having an empty one, so the calls below never receive
    // null here.
    const char* name = sprite->m_name != nullptr ? sprite->m_name : "";
    // The attachment is made on first use and found by name afterwards, so repeated calls with the
    // same sprite do not build it again. It uses frame 0, the sprite's origin, scales of 1 and no
    // rotation.
    if (!pose->FindAttachment(slot.get(), name)) {
        pose->CreateAttachmentFromSprite(name, index, 0, static_cast<float>(sprite->m_xOrigin), static_cast<float>(sprite->m_yOrigin), 1, 1, 0);
    }
    pose->SetAttachment(slot.get(), name, false);
}

SKELETON_BUILTIN(F_SkeletonAttachmentGet)
{
    CSkeletonInstance* pose = Pose(self);
    RValue_SetString(&result, pose != nullptr ? pose->GetAttachmentName(Name(args, argc, 0).get()).c_str() : "");
}

SKELETON_BUILTIN(F_SkeletonAttachmentCreate)
{
    CSkeletonInstance* pose = Pose(self);
    // Stays -1 for a missing pose, a missing sprite, a negative frame or a failed creation; only
    // success turns it into 1.
    RValue_SetReal(&result, -1);
    if (pose == nullptr) return;
    const int32_t sprite = Int(args, argc, 1), frame = Int(args, argc, 2);
    if (!Sprite_Exists(sprite) || frame < 0) return;
    // Scales that are not passed default to 1, while the two values before them and the last one
    // default to 0.
    if (pose->CreateAttachmentFromSprite(Name(args, argc, 0).get(), sprite, frame, Real(args, argc, 3), Real(args, argc, 4),
                                         Real(args, argc, 5, 1), Real(args, argc, 6, 1), Real(args, argc, 7))) {
        RValue_SetReal(&result, 1);
    }
}

SKELETON_BUILTIN(F_SkeletonCollisionDrawSet)
{
    CSkeletonInstance* pose = Pose(self);
    RValue_SetReal(&result, pose != nullptr ? 1 : -1);
    // Calling it without an argument switches the drawing off.
    if (pose != nullptr) pose->m_drawCollision = argc > 0 && Code_GetArgBool(args, 0);
}

// Shared by the two bone setters. The member function is a template argument, so each table row
// gets a plain function of the required signature. The answer is -1 without a skeleton, 0 when the
// pose's method gives false and 1 when it gives true.
template <bool (CSkeletonInstance::*Call)(const char*, int32_t)>
SKELETON_BUILTIN(F_SkeletonBoneMap)
{
    CSkeletonInstance* pose = Pose(self);
    if (pose == nullptr) {
        RValue_SetReal(&result, -1);
        return;
    }
    RValue_SetReal(&result, (pose->*Call)(Name(args, argc, 0).get(), Int(args, argc, 1)) ? 1 : 0);
}

// The getters need their own template, because a pointer to a const member function does not
// convert to the non-const type taken above. The second argument is an Int, the map that the
// method works with.
template <bool (CSkeletonInstance::*Call)(const char*, int32_t) const>
SKELETON_BUILTIN(F_SkeletonBoneMapGet)
{
    CSkeletonInstance* pose = Pose(self);
    if (pose == nullptr) {
        RValue_SetReal(&result, -1);
        return;
    }
    RValue_SetReal(&result, (pose->*Call)(Name(args, argc, 0).get(), Int(args, argc, 1)) ? 1 : 0);
}

SKELETON_BUILTIN(F_SkeletonGetMinMax)
{
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    CSkeletonInstance* pose = Pose(self);
    // All four are zeroed again on failure, in case the method had written some of them before
    // giving false.
    if (pose == nullptr || !pose->GetMinMax(minX, minY, maxX, maxY)) minX = minY = maxX = maxY = 0;
    // The array has four elements in every case: minimum x and y, then maximum x and y.
    SetArray(result, {RValue_MakeReal(minX), RValue_MakeReal(minY), RValue_MakeReal(maxX), RValue_MakeReal(maxY)});
}

SKELETON_BUILTIN(F_SkeletonGetNumBounds)
{
    CSkeletonInstance* pose = Pose(self);
    RValue_SetReal(&result, pose != nullptr ? pose->GetNumBounds() : 0);
}

SKELETON_BUILTIN(F_SkeletonGetBounds)
{
    CSkeletonInstance* pose = Pose(self);
    std::string boxName;
    std::vector<float> points;
    // With no pose the method is not called, and the result is built as for a box that was not
    // found.
    const bool found = pose != nullptr && pose->GetBounds(Int(args, argc, 0), boxName, &points);
    RValue name = RValue_MakeKind(KIND_UNDEFINED);
    RValue_SetString(&name, found ? boxName.c_str() : "");
    // The array starts with the point count and the box name, followed by the coordinates. Two
    // floats make one point, so 8 floats give a count of 4 and an array of 10 elements. Nothing
    // found gives just 0 and an empty name.
    std::vector<RValue> elements{RValue_MakeReal(found ? static_cast<double>(points.size() / 2) : 0), name};
    if (found) {
        for (const float p : points) elements.push_back(RValue_MakeReal(p));
    }
    SetArray(result, elements);
    // Released only after SetArray has read the elements, which include this string.
    RValue_Release(&name);
}

// The sprite of argument 0 when it is a skeleton sprite.
CSkeletonSprite* SkeletonSprite(RValue* args, int argc)
{
    const int32_t index = Int(args, argc, 0);
    const CSprite* sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
    // The kind is tested before m_skeleton is used, so sprites of other kinds give null and
    // callers need only one check.
    return sprite != nullptr && sprite->m_kind == SPRITE_KIND_SKELETON ? sprite->m_skeleton : nullptr;
}

SKELETON_BUILTIN(F_DrawSkeleton)
{
    // The answer is -1 whether or not anything is drawn, so a script cannot tell the two apart by
    // it.
    RValue_SetReal(&result, -1);
    if (CSkeletonSprite* sprite = SkeletonSprite(args, argc)) {
        // Arguments 6 and 7 (the scales) and 10 default to 1. Argument 9 is read as a signed
        // integer and then cast, which keeps its bits: -1 becomes 0xFFFFFFFF.
        sprite->Draw(Name(args, argc, 1).get(), Name(args, argc, 2).get(), Int(args, argc, 3), Real(args, argc, 4),
                     Real(args, argc, 5), Real(args, argc, 6, 1), Real(args, argc, 7, 1), Real(args, argc, 8),
                     static_cast<uint32_t>(Int(args, argc, 9)), Real(args, argc, 10, 1), self);
    }
}

SKELETON_BUILTIN(F_DrawSkeletonTime)
{
    RValue_SetReal(&result, -1);
    if (CSkeletonSprite* sprite = SkeletonSprite(args, argc)) {
        // Argument 3 is read as a real here, where F_DrawSkeleton takes a whole number, so
        // fractions survive. The calling instance is not passed on.
        sprite->DrawTime(Name(args, argc, 1).get(), Name(args, argc, 2).get(), Real(args, argc, 3), Real(args, argc, 4),
                         Real(args, argc, 5), Real(args, argc, 6, 1), Real(args, argc, 7, 1), Real(args, argc, 8),
                         static_cast<uint32_t>(Int(args, argc, 9)), Real(args, argc, 10, 1));
    }
}

SKELETON_BUILTIN(F_DrawSkeletonCollision)
{
    RValue_SetReal(&result, -1);
    if (CSkeletonSprite* sprite = SkeletonSprite(args, argc)) {
        // Takes one name instead of two, so every later argument sits one place earlier than in
        // F_DrawSkeleton.
        sprite->DrawCollision(Name(args, argc, 1).get(), Int(args, argc, 2), Real(args, argc, 3), Real(args, argc, 4),
                              Real(args, argc, 5, 1), Real(args, argc, 6, 1), Real(args, argc, 7));
    }
}

// The listing built-ins name the sprite they were given when it is not a
// skeleton sprite, and want an existing ds_list.
template <const char* Message, void (CSkeletonSprite::*List)(CDS_List*) const>
SKELETON_BUILTIN(F_SkeletonList)
{
    // The sprite is checked before the list, so when both are wrong only the sprite is reported.
    // The answer is -1 on success too; the result goes into the list.
    RValue_SetReal(&result, -1);
    CSkeletonSprite* sprite = SkeletonSprite(args, argc);
    if (sprite == nullptr) {
        Runtime_Error(Message, false);
        return;
    }
    CDS_List* list = DS_Lists().Get(Int(args, argc, 1));
    if (list == nullptr) {
        Runtime_Error("Data structure with index does not exist.", false);
        return;
    }
    (sprite->*List)(list);
}

// These are named arrays because a string literal cannot be a template argument, while an array
// with static storage can.
constexpr char kAnimationList[] = "skeleton_animation_list: Sprite is not a Skeleton";
constexpr char kSkinList[] = "skeleton_skin_list: Sprite is not a Skeleton";
constexpr char kSlotData[] = "skeleton_slot_map: Sprite is not a Skeleton";

SKELETON_BUILTIN(F_DrawSkeletonInstance)
{
    RValue_SetReal(&result, -1);
    const int32_t id = Int(args, argc, 0);
    // Negative ids are not looked up and count as an instance that was not found.
    CInstance* instance = id >= 0 ? Instance_Find(id) : nullptr;
    CSkeletonInstance* pose = instance != nullptr ? instance->GetSkeleton() : nullptr;
    if (instance == nullptr || pose == nullptr) {
        // Failures here are only logged, not raised as script errors, and without a console the
        // call returns silently.
        if (OutputConsole == nullptr) return;
        if (instance == nullptr) OutputConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        else OutputConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    // The sprite comes from the pose, not from an argument, so argument 0 is the instance id and
    // the names start at 1 as in F_DrawSkeleton.
    pose->Sprite()->DrawInstance(pose, Name(args, argc, 1).get(), Name(args, argc, 2).get(), Int(args, argc, 3),
                                 Real(args, argc, 4), Real(args, argc, 5), Real(args, argc, 6, 1), Real(args, argc, 7, 1),
                                 Real(args, argc, 8), static_cast<uint32_t>(Int(args, argc, 9)), Real(args, argc, 10, 1));
}

// In the family's fixed order.
constexpr FunctionRegistration kSkeletonBuiltins[] = {
    {"skeleton_animation_set", F_SkeletonAnimationSet, 1, 1},
    {"skeleton_animation_get", F_SkeletonAnimationGet, 0, 1},
    {"skeleton_animation_mix", F_SkeletonAnimationMix, 3, 1},
    {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2, 1},
    {"skeleton_animation_get_ext", F_SkeletonAnimationGet, 1, 1},
    {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1, 1},
    {"skeleton_animation_get_frames", F_SkeletonAnimationGetFrames, 1, 1},
    {"skeleton_animation_clear", F_SkeletonAnimationClear, 1, 1},
    {"skeleton_skin_set", F_SkeletonSkinSet, 2, 1},
    {"skeleton_skin_get", F_SkeletonSkinGet, 2, 1},
    {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2, 1},
    {"skeleton_attachment_get", F_SkeletonAttachmentGet, 2, 1},
    {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 1, 1},
    {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1, 1},
    {"skeleton_bone_data_get", F_SkeletonBoneMapGet<&CSkeletonInstance::GetBoneData>, 2, 1},
    {"skeleton_bone_data_set", F_SkeletonBoneMap<&CSkeletonInstance::SetBoneData>, 2, 1},
    {"skeleton_bone_state_get", F_SkeletonBoneMapGet<&CSkeletonInstance::GetBoneState>, 2, 1},
    {"skeleton_bone_state_set", F_SkeletonBoneMap<&CSkeletonInstance::SetBoneState>, 2, 1},
    {"draw_skeleton", F_DrawSkeleton, 11, 1},
    {"draw_skeleton_time", F_DrawSkeletonTime, 11, 1},
    {"draw_skeleton_instance", F_DrawSkeletonInstance, 4, 1},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9, 1},
    {"skeleton_animation_list", F_SkeletonList<kAnimationList, &CSkeletonSprite::GetAnimationList>, 2, 1},
    {"skeleton_skin_list", F_SkeletonList<kSkinList, &CSkeletonSprite::GetSkinList>, 2, 1},
    {"skeleton_slot_data", F_SkeletonList<kSlotData, &CSkeletonSprite::GetSlotData>, 2, 1},
    {"skeleton_animation_get_frame", F_SkeletonAnimationGetFrame, 1, 1},
    {"skeleton_animation_set_frame", F_SkeletonAnimationSetFrame, 2, 1},
    {"skeleton_get_minmax", F_SkeletonGetMinMax, 0, 1},
    {"skeleton_get_num_bounds", F_SkeletonGetNumBounds, 0, 1},
    {"skeleton_get_bounds", F_SkeletonGetBounds, 1, 1},
};

}  // namespace

// Adds the whole table at once; scripts can reach these functions only after this has run.
void Graphics_RegisterSkeletonFunctions() { FunctionTable_AddAll(kSkeletonBuiltins); }

#undef SKELETON_BUILTIN
