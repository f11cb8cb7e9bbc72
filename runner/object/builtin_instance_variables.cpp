// The instance built-in variables: the first entries of the built-in variable
// table, each a getter and optional setter over a field of the instance it is
// given. Float fields take the value's number in single precision; integer
// fields take it rounded through single precision, half to even. The physics
// variables read and write the instance's physics body.

#include <cmath>

#include "runner/asset/object_table.h"
#include "runner/asset/sprite.h"
#include "runner/core/frame_clock.h"
#include "runner/data/async_requests.h"
#include "runner/graphics/display.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/builtin_variables_convert.h"
#include "runner/object/builtin_variables_owners.h"
#include "runner/object/instance.h"
#include "runner/physics/physics.h"
#include "runner/room/room.h"
#include "runner/script/vm_error.h"

namespace {

using Getter = BuiltinGetter;
using Setter = BuiltinSetter;

// The setter stores straight into the field and runs nothing else. A field whose change must also
// reach the box, the layer or another field needs a setter of its own, as x, depth and hspeed
// have. The value is narrowed to single precision, so a stored 0.1 reads back as the nearest float
// widened to a double.
#define FLOAT_FIELD(getName, setName, field)                                                           \
    bool getName(CInstance* self, int, RValue* result) { return BuiltinResult_Number(result, self->field); } \
    bool setName(CInstance* self, int, RValue* value)                                                  \
    {                                                                                                  \
        self->field = BuiltinValue_Float(value);                                                       \
        return true;                                                                                   \
    }

// A float of the record most instances do without (see CInstanceExtra).
#define EXTRA_FLOAT_FIELD(getName, setName, field)                                                     \
    bool getName(CInstance* self, int, RValue* result) { return BuiltinResult_Number(result, self->Extra().field); } \
    bool setName(CInstance* self, int, RValue* value)                                                  \
    {                                                                                                  \
        self->EditExtra().field = BuiltinValue_Float(value);                                           \
        return true;                                                                                   \
    }

// The flag is decided after rounding half to even: 0.5 rounds to 0 and is false, 0.6 rounds to 1
// and is true. Anything that rounds to a nonzero number counts, so -1 is true here, while the
// timeline flags further down test for at least 1 and take -1 as false.
#define FLAG_FIELD(getName, setName, field)                                                                  \
    bool getName(CInstance* self, int, RValue* result) { return BuiltinResult_Number(result, self->field ? 1.0 : 0.0); } \
    bool setName(CInstance* self, int, RValue* value)                                                        \
    {                                                                                                        \
        self->field = BuiltinValue_Flag(value);                                                              \
        return true;                                                                                         \
    }

// The expression is pasted into the getter's body, so it may name self and arrayIndex directly;
// some expressions use neither, hence the unused marks. It is evaluated before
// BuiltinResult_Number releases what result held, so result must already hold a valid value when a
// getter is called.
#define READ_FIELD(getName, expression) \
    bool getName([[maybe_unused]] CInstance* self, [[maybe_unused]] int arrayIndex, RValue* result) \
    {                                                                                         \
        return BuiltinResult_Number(result, (expression));                                    \
    }

READ_FIELD(GetX, self->m_x)
bool SetX(CInstance* self, int, RValue* v)
{
    // x is read from its field but written through SetPosition, which takes both coordinates, so
    // the current y is handed back unchanged.
    self->SetPosition(BuiltinValue_Float(v), self->m_y);
    return true;
}
READ_FIELD(GetY, self->m_y)
bool SetY(CInstance* self, int, RValue* v)
{
    // The mirror of SetX: the current x is passed along so that only y changes.
    self->SetPosition(self->m_x, BuiltinValue_Float(v));
    return true;
}
// These four are plain stores: assigning a previous or start coordinate does not move the
// instance, since SetPosition is not involved.
FLOAT_FIELD(GetXPrevious, SetXPrevious, m_xprevious)
FLOAT_FIELD(GetYPrevious, SetYPrevious, m_yprevious)
FLOAT_FIELD(GetXStart, SetXStart, m_xstart)
FLOAT_FIELD(GetYStart, SetYStart, m_ystart)

// The motion fields are coupled: each goes through the instance's setter,
// which keeps direction and speed in step with hspeed and vspeed.
#define MOTION_FIELD(getName, setName, field, setter)                                                  \
    READ_FIELD(getName, self->field)                                                                   \
    bool setName(CInstance* self, int, RValue* value)                                                  \
    {                                                                                                  \
        self->setter(BuiltinValue_Float(value));                                                       \
        return true;                                                                                   \
    }
MOTION_FIELD(GetHSpeed, SetHSpeed, m_hspeed, SetHSpeed)
MOTION_FIELD(GetVSpeed, SetVSpeed, m_vspeed, SetVSpeed)
MOTION_FIELD(GetSpeed, SetSpeed, m_speed, SetSpeed)
MOTION_FIELD(GetDirection, SetDirection, m_direction, SetDirection)

FLOAT_FIELD(GetFriction, SetFriction, m_friction)
FLOAT_FIELD(GetGravity, SetGravity, m_gravity)
FLOAT_FIELD(GetGravityDirection, SetGravityDirection, m_gravityDirection)
READ_FIELD(GetObjectIndex, self->m_objectIndex)
READ_FIELD(GetId, self->m_id)

int AlarmIndex(int arrayIndex)
{
    // An index outside 0 to INSTANCE_ALARM_COUNT - 1 falls back to alarm 0 instead of failing, so
    // alarm[-1] and alarm[INSTANCE_ALARM_COUNT] both reach alarm 0. Getter and setter share this
    // mapping, so a value written through a bad index is read back through the same one.
    return arrayIndex >= 0 && arrayIndex < INSTANCE_ALARM_COUNT ? arrayIndex : 0;
}
READ_FIELD(GetAlarm, self->GetAlarm(AlarmIndex(arrayIndex)))
bool SetAlarm(CInstance* self, int arrayIndex, RValue* value)
{
    // The count is rounded half to even, so 2.5 sets 2 and 3.5 sets 4.
    self->SetAlarm(AlarmIndex(arrayIndex), BuiltinValue_Rounded(value));
    return true;
}

FLAG_FIELD(GetSolid, SetSolid, m_solid)
FLAG_FIELD(GetVisible, SetVisible, m_visible)
FLAG_FIELD(GetPersistent, SetPersistent, m_persistent)

READ_FIELD(GetDepth, self->m_depth)
bool SetDepth(CInstance* self, int, RValue* value)
{
    // Narrowing comes before the comparison because m_depth is a float. Compared as a double, a
    // depth of 0.1 would differ from its own stored form on every assignment and the early return
    // would never be taken for it.
    const float depth = BuiltinValue_Float(value);
    // Assigning the depth the instance already has costs nothing: it is neither listed as changed
    // nor reported to its layer.
    if (depth == self->m_depth) return true;
    // The field is stored before the two calls below, which are handed the instance but not the
    // new depth.
    self->m_depth = depth;
    PointerList_AddUnique(Instance_DepthChangedList(), self);
    Layer_InstanceDepthChanged(Run_Room, self);
    return true;
}

// The box is brought up to date when read.
const CInstance* FreshBox(CInstance* self)
{
    // The m_bbox fields can be stale while m_bboxDirty is set, so code here that reads an edge
    // must come through this function first. It returns a const pointer so that the getters below
    // can be written as one expression that only reads.
    if (self->m_bboxDirty) self->Compute_BoundingBox(true);
    return self;
}
READ_FIELD(GetBBoxLeft, FreshBox(self)->m_bboxLeft)
READ_FIELD(GetBBoxRight, FreshBox(self)->m_bboxRight)
READ_FIELD(GetBBoxTop, FreshBox(self)->m_bboxTop)
READ_FIELD(GetBBoxBottom, FreshBox(self)->m_bboxBottom)

READ_FIELD(GetSpriteIndex, self->m_spriteIndex)
bool SetSpriteIndex(CInstance* self, int, RValue* value)
{
    // Converts with RValue_ToInt32, not with the BuiltinValue_Rounded that mask_index,
    // path_endaction and timeline_index use. Do not assume that fractions are treated alike in
    // both.
    self->SetSpriteIndex(RValue_ToInt32(value));
    return true;
}
FLOAT_FIELD(GetImageIndex, SetImageIndex, m_imageIndex)
READ_FIELD(GetImageSingle, self->m_imageSpeed != 0.0f ? -1.0 : static_cast<double>(self->m_imageIndex))
bool SetImageSingle(CInstance* self, int, RValue* value)
{
    // image_single is a view over m_imageIndex and m_imageSpeed, with no field of its own. Writing
    // 3 stores index 3 and speed 0, and it then reads 3; once image_speed is set to a nonzero
    // value it reads -1 again.
    const double n = BuiltinValue_Number(value);
    if (n < 0.0) {
        // A negative number restarts the animation at speed 1, whatever the speed was before, and
        // leaves the current image index alone.
        self->m_imageSpeed = 1.0f;
    } else {
        self->m_imageIndex = Real_ToFloat(n);
        self->m_imageSpeed = 0.0f;
    }
    return true;
}
READ_FIELD(GetImageNumber, self->GetImageNumber())
// The sprite's size and origin as drawn: a single-precision product of the
// measure and the scale; 0 without a sprite.
double SpriteMeasure(const CInstance* self, int32_t CSprite::*measure, float scale)
{
    // The member pointer picks the width, height or origin to measure. The sprite is looked up on
    // each read, so a sprite index without data yields 0 and not a measure left from an earlier
    // sprite.
    const CSprite* sprite = Sprite_Data(self->m_spriteIndex);
    if (sprite == nullptr) return 0.0;
    // The product is rounded to a float before it is widened. A measure of 10 at scale 0.1 gives
    // exactly 1, where a double product with the same float scale would give about 1.0000000149.
    // The sign of the scale is kept: 32 at -1.5 gives -48.
    return static_cast<double>(static_cast<float>(sprite->*measure) * scale);
}
// Widths and x offsets use the x scale, heights and y offsets the y scale. image_angle plays no
// part, so these are not the extents of a rotated sprite.
READ_FIELD(GetSpriteWidth, SpriteMeasure(self, &CSprite::m_width, self->m_imageXScale))
READ_FIELD(GetSpriteHeight, SpriteMeasure(self, &CSprite::m_height, self->m_imageYScale))
READ_FIELD(GetSpriteXOffset, SpriteMeasure(self, &CSprite::m_xOrigin, self->m_imageXScale))
READ_FIELD(GetSpriteYOffset, SpriteMeasure(self, &CSprite::m_yOrigin, self->m_imageYScale))

// The box-moving image fields go through the instance's compare-first setters.
#define COMPARED_FIELD(getName, setName, field, setter)                                                \
    READ_FIELD(getName, self->field)                                                                   \
    bool setName(CInstance* self, int, RValue* value)                                                  \
    {                                                                                                  \
        self->setter(BuiltinValue_Float(value));                                                       \
        return true;                                                                                   \
    }
COMPARED_FIELD(GetImageXScale, SetImageXScale, m_imageXScale, SetImageXScale)
COMPARED_FIELD(GetImageYScale, SetImageYScale, m_imageYScale, SetImageYScale)
COMPARED_FIELD(GetImageAngle, SetImageAngle, m_imageAngle, SetImageAngle)
FLOAT_FIELD(GetImageAlpha, SetImageAlpha, m_imageAlpha)
READ_FIELD(GetImageBlend, self->m_imageBlend)
bool SetImageBlend(CInstance* self, int, RValue* value)
{
    // The value passes through a float, so whole numbers are exact up to 16777216, and 16777217 is
    // stored as 16777216. A negative number wraps in the unsigned field: -1 is stored, and read
    // back, as 4294967295.
    self->m_imageBlend = static_cast<uint32_t>(BuiltinValue_Rounded(value));
    return true;
}
FLOAT_FIELD(GetImageSpeed, SetImageSpeed, m_imageSpeed)
READ_FIELD(GetMaskIndex, self->m_maskIndex)
bool SetMaskIndex(CInstance* self, int, RValue* value)
{
    self->SetMaskIndex(BuiltinValue_Rounded(value));
    return true;
}

// The path and timeline values live in the extra record. Reads use Extra() and direct stores use
// EditExtra(); keep that split, since most instances do without the record.
READ_FIELD(GetPathIndex, self->Extra().m_pathIndex)
READ_FIELD(GetPathPosition, self->Extra().m_pathPosition)
bool SetPathPosition(CInstance* self, int, RValue* value)
{
    // Position, previous position and speed go through the instance's own setters, while scale,
    // orientation and end action are stored directly in the record.
    self->SetPathPosition(BuiltinValue_Float(value));
    return true;
}
READ_FIELD(GetPathPositionPrevious, self->Extra().m_pathPositionPrevious)
bool SetPathPositionPrevious(CInstance* self, int, RValue* value)
{
    self->SetPathPositionPrevious(BuiltinValue_Float(value));
    return true;
}
READ_FIELD(GetPathSpeed, self->Extra().m_pathSpeed)
bool SetPathSpeed(CInstance* self, int, RValue* value)
{
    self->SetPathSpeed(BuiltinValue_Float(value));
    return true;
}
EXTRA_FLOAT_FIELD(GetPathScale, SetPathScale, m_pathScale)
EXTRA_FLOAT_FIELD(GetPathOrientation, SetPathOrientation, m_pathOrientation)
READ_FIELD(GetPathEndAction, self->Extra().m_pathEndAction)
bool SetPathEndAction(CInstance* self, int, RValue* value)
{
    // The rounded number is stored as it is, with no check that it names a known end action.
    self->EditExtra().m_pathEndAction = BuiltinValue_Rounded(value);
    return true;
}

READ_FIELD(GetTimelineIndex, self->Extra().m_timelineIndex)
bool SetTimelineIndex(CInstance* self, int, RValue* value)
{
    // Only the index changes; the timeline's position, speed, running and loop values stay as they
    // were.
    self->EditExtra().m_timelineIndex = BuiltinValue_Rounded(value);
    return true;
}
EXTRA_FLOAT_FIELD(GetTimelinePosition, SetTimelinePosition, m_timelinePosition)
EXTRA_FLOAT_FIELD(GetTimelineSpeed, SetTimelineSpeed, m_timelineSpeed)
// These two round in double precision, unlike the other flags.
#define TIMELINE_FLAG(getName, setName, field)                                                                \
    READ_FIELD(getName, self->Extra().field ? 1.0 : 0.0)                                                      \
    bool setName(CInstance* self, int, RValue* value)                                                         \
    {                                                                                                         \
        self->EditExtra().field = std::nearbyint(BuiltinValue_Number(value)) >= 1.0;                          \
        return true;                                                                                          \
    }
TIMELINE_FLAG(GetTimelineRunning, SetTimelineRunning, m_timelineRunning)
TIMELINE_FLAG(GetTimelineLoop, SetTimelineLoop, m_timelineLoop)

READ_FIELD(GetAsyncLoad, Async_Load())
READ_FIELD(GetEventData, PendingOwners().eventData)

// Physics: the instance's body (Physics_* answer and report).
template <int Which>
bool GetPhysics(CInstance* self, int arrayIndex, RValue* result)
{
    // Which is the variable's number in the physics code. As a template argument it gives each
    // table entry a plain function of the getter type with its number built in. When
    // PhysicsVar_Get answers false, result is left untouched and the failure is passed on.
    double value = 0.0;
    if (!PhysicsVar_Get(Which, self, arrayIndex, value)) return false;
    return BuiltinResult_Number(result, value);
}
template <int Which>
bool SetPhysics(CInstance* self, int, RValue* value)
{
    // The number is handed over in double precision, and the array index is dropped. The answer is
    // that of PhysicsVar_Set, so unlike most setters here this one can fail.
    return PhysicsVar_Set(Which, self, BuiltinValue_Number(value));
}

// This getter and the next two do not use self, so the answer is the same whichever instance is
// asked.
READ_FIELD(GetDisplayAA, GR_D3D_MultisampleLevels())
READ_FIELD(GetDeltaTime, static_cast<double>(g_DeltaTime))
READ_FIELD(GetWebGLEnabled, 1.0)
// No layer exists before the layer system: every instance reads -1, and
// assigning takes it off its layer and finds none to join.
// Dynamic layers are the system's own: an instance on one reads -1.
double LayerOf(const CInstance* self)
{
    // The flag is tested first, so m_layerId is not consulted for an instance that is on no layer.
    if (!self->m_onLayer) return -1.0;
    const CLayer* layer = Layer_GetById(Run_Room, self->m_layerId);
    return layer != nullptr && !layer->m_dynamic ? static_cast<double>(layer->m_id) : -1.0;
}
READ_FIELD(GetLayer, LayerOf(self))
bool SetLayer(CInstance* self, int, RValue* value)
{
    // The cast drops the fraction instead of rounding: 2.9 looks up layer 2, where
    // BuiltinValue_Rounded would give 3.
    CLayer* layer = Layer_GetById(Run_Room, static_cast<int32_t>(BuiltinValue_Float(value)));
    // An id that finds no layer is ignored before anything is removed: the instance keeps its
    // present layer and the assignment still counts as done.
    if (layer == nullptr) return true;
    // The instance leaves its old layer before it joins the new one. It then goes on the same
    // changed list that SetDepth uses, although m_depth is not written here.
    Layer_RemoveInstance(Run_Room, self);
    Layer_AddInstance(Run_Room, layer, self);
    PointerList_AddUnique(Instance_DepthChangedList(), self);
    return true;
}

struct InstanceBuiltin {
    const char* name;
    Getter getter;
    // Null marks a read-only variable.
    Setter setter;
};

// The order matters, because a built-in's id is its index in the variable table: x comes first,
// and an entry inserted in the middle shifts the id of every later one. The physics numbers are a
// separate sequence that must match what PhysicsVar_Get and PhysicsVar_Set expect for each name; 0
// to 12 can be written, 13 to 27 only read.
constexpr InstanceBuiltin kInstanceBuiltins[] = {
    {"x", GetX, SetX},
    {"y", GetY, SetY},
    {"xprevious", GetXPrevious, SetXPrevious},
    {"yprevious", GetYPrevious, SetYPrevious},
    {"xstart", GetXStart, SetXStart},
    {"ystart", GetYStart, SetYStart},
    {"hspeed", GetHSpeed, SetHSpeed},
    {"vspeed", GetVSpeed, SetVSpeed},
    {"direction", GetDirection, SetDirection},
    {"speed", GetSpeed, SetSpeed},
    {"friction", GetFriction, SetFriction},
    {"gravity", GetGravity, SetGravity},
    {"gravity_direction", GetGravityDirection, SetGravityDirection},
    {"object_index", GetObjectIndex, nullptr},
    {"id", GetId, nullptr},
    {"alarm", GetAlarm, SetAlarm},
    {"solid", GetSolid, SetSolid},
    {"visible", GetVisible, SetVisible},
    {"persistent", GetPersistent, SetPersistent},
    {"depth", GetDepth, SetDepth},
    {"bbox_left", GetBBoxLeft, nullptr},
    {"bbox_right", GetBBoxRight, nullptr},
    {"bbox_top", GetBBoxTop, nullptr},
    {"bbox_bottom", GetBBoxBottom, nullptr},
    {"sprite_index", GetSpriteIndex, SetSpriteIndex},
    {"image_index", GetImageIndex, SetImageIndex},
    {"image_single", GetImageSingle, SetImageSingle},
    {"image_number", GetImageNumber, nullptr},
    {"sprite_width", GetSpriteWidth, nullptr},
    {"sprite_height", GetSpriteHeight, nullptr},
    {"sprite_xoffset", GetSpriteXOffset, nullptr},
    {"sprite_yoffset", GetSpriteYOffset, nullptr},
    {"image_xscale", GetImageXScale, SetImageXScale},
    {"image_yscale", GetImageYScale, SetImageYScale},
    {"image_angle", GetImageAngle, SetImageAngle},
    {"image_alpha", GetImageAlpha, SetImageAlpha},
    {"image_blend", GetImageBlend, SetImageBlend},
    {"image_speed", GetImageSpeed, SetImageSpeed},
    {"mask_index", GetMaskIndex, SetMaskIndex},
    {"path_index", GetPathIndex, nullptr},
    {"path_position", GetPathPosition, SetPathPosition},
    {"path_positionprevious", GetPathPositionPrevious, SetPathPositionPrevious},
    {"path_speed", GetPathSpeed, SetPathSpeed},
    {"path_scale", GetPathScale, SetPathScale},
    {"path_orientation", GetPathOrientation, SetPathOrientation},
    {"path_endaction", GetPathEndAction, SetPathEndAction},
    {"timeline_index", GetTimelineIndex, SetTimelineIndex},
    {"timeline_position", GetTimelinePosition, SetTimelinePosition},
    {"timeline_speed", GetTimelineSpeed, SetTimelineSpeed},
    {"timeline_running", GetTimelineRunning, SetTimelineRunning},
    {"timeline_loop", GetTimelineLoop, SetTimelineLoop},
    {"async_load", GetAsyncLoad, nullptr},
    {"event_data", GetEventData, nullptr},
    {"phy_rotation", GetPhysics<0>, SetPhysics<0>},
    {"phy_position_x", GetPhysics<1>, SetPhysics<1>},
    {"phy_position_y", GetPhysics<2>, SetPhysics<2>},
    {"phy_angular_velocity", GetPhysics<3>, SetPhysics<3>},
    {"phy_linear_velocity_x", GetPhysics<4>, SetPhysics<4>},
    {"phy_linear_velocity_y", GetPhysics<5>, SetPhysics<5>},
    {"phy_speed_x", GetPhysics<6>, SetPhysics<6>},
    {"phy_speed_y", GetPhysics<7>, SetPhysics<7>},
    {"phy_angular_damping", GetPhysics<8>, SetPhysics<8>},
    {"phy_linear_damping", GetPhysics<9>, SetPhysics<9>},
    {"phy_bullet", GetPhysics<10>, SetPhysics<10>},
    {"phy_fixed_rotation", GetPhysics<11>, SetPhysics<11>},
    {"phy_active", GetPhysics<12>, SetPhysics<12>},
    {"phy_mass", GetPhysics<13>, nullptr},
    {"phy_inertia", GetPhysics<14>, nullptr},
    {"phy_com_x", GetPhysics<15>, nullptr},
    {"phy_com_y", GetPhysics<16>, nullptr},
    {"phy_speed", GetPhysics<17>, nullptr},
    {"phy_dynamic", GetPhysics<18>, nullptr},
    {"phy_kinematic", GetPhysics<19>, nullptr},
    {"phy_sleeping", GetPhysics<20>, nullptr},
    {"phy_position_xprevious", GetPhysics<21>, nullptr},
    {"phy_position_yprevious", GetPhysics<22>, nullptr},
    {"phy_collision_points", GetPhysics<23>, nullptr},
    {"phy_collision_x", GetPhysics<24>, nullptr},
    {"phy_collision_y", GetPhysics<25>, nullptr},
    {"phy_col_normal_x", GetPhysics<26>, nullptr},
    {"phy_col_normal_y", GetPhysics<27>, nullptr},
    {"display_aa", GetDisplayAA, nullptr},
    {"delta_time", GetDeltaTime, nullptr},
    {"webgl_enabled", GetWebGLEnabled, nullptr},
    {"layer", GetLayer, SetLayer},
};

}  // namespace

void Variable_BuiltIn_RegisterInstance()
{
    // Adds the entries in array order. This has to run before Variable_BuiltIn_MarkFirstGlobal,
    // which records the count reached so far as the boundary between instance and global
    // variables.
    for (const InstanceBuiltin& b : kInstanceBuiltins) Variable_BuiltIn_Add(b.name, b.getter, b.setter);
}

#undef FLOAT_FIELD
#undef EXTRA_FLOAT_FIELD
#undef FLAG_FIELD
#undef READ_FIELD
#undef MOTION_FIELD
#undef COMPARED_FIELD
#undef TIMELINE_FLAG
