// The part_type_*, part_system_*, part_particles_*, part_emitter_* and
// effect_* built-ins: each reads its arguments, calls one operation and, for
// those that answer, writes a number. The three layer functions exist only
// in version-2 (layer-format) games.

#include "runner/core/game_data.h"
#include "runner/particle/particle.h"
#include "runner/room/layer_element_builtins.h"
#include "runner/room/layers.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/value.h"

namespace {

// Connects script function names to the particle, layer and effect operations. Most wrappers come
// from the CALL macro, which unpacks the arguments and leaves the result as it found it. The
// handwritten ones answer through SetNumber or have to find a layer first. InitParticleFunctions
// then hands the wrappers to the function table by name. No state is kept here: scripts hold plain
// numeric ids, and each call passes them on to the code that owns the objects.
#define BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
// The three readers expand to code that names args, so they work only inside a BUILTIN body. They
// are undefined again below the last wrapper, which keeps the one-letter names away from the
// tables.
#define I(n) Code_GetArgInt32(args, n)
#define R(n) Code_GetArgFloat(args, n)
#define B(n) Code_GetArgBool(args, n)
// F_EffectClear reads no argument, and no CALL wrapper touches argc or the result, so the casts
// keep the compiler from warning about unused parameters. The last cast has no semicolon because
// the place of use supplies it.
#define UNUSED_RESULT \
    (void)result;     \
    (void)args;       \
    (void)argc

void SetNumber(RValue& result, double d)
{
    // Whatever the result already holds is released before it is overwritten; a bare assignment
    // would skip that step. Ids fit because a double holds every 32-bit integer exactly.
    RValue_Release(&result);
    result = RValue_MakeReal(d);
}

// A call of the operation with the arguments read as listed.
#define CALL(name, ...)        \
    BUILTIN(name)              \
    {                          \
        UNUSED_RESULT;         \
        __VA_ARGS__;           \
    }

// C++ does not fix the order in which the arguments of one call are evaluated, so no wrapper may
// depend on I(0) being read before I(1). The highest index used must stay below the argument count
// given for the function in the tables further down.
CALL(F_PartTypeDestroy, ParticleType_Destroy(I(0)))
CALL(F_PartTypeClear, ParticleType_Reset(I(0)))
CALL(F_PartTypeShape, ParticleType_Shape(I(0), I(1)))
CALL(F_PartTypeSprite, ParticleType_Sprite(I(0), I(1), B(2), B(3), B(4)))
CALL(F_PartTypeSize, ParticleType_Size(I(0), R(1), R(2), R(3), R(4)))
CALL(F_PartTypeScale, ParticleType_Scale(I(0), R(1), R(2)))
CALL(F_PartTypeLife, ParticleType_Life(I(0), I(1), I(2)))
CALL(F_PartTypeStep, ParticleType_Step(I(0), I(1), I(2)))
CALL(F_PartTypeDeath, ParticleType_Death(I(0), I(1), I(2)))
CALL(F_PartTypeSpeed, ParticleType_Speed(I(0), R(1), R(2), R(3), R(4)))
CALL(F_PartTypeDirection, ParticleType_Direction(I(0), R(1), R(2), R(3), R(4)))
CALL(F_PartTypeOrientation, ParticleType_Orientation(I(0), R(1), R(2), R(3), R(4), B(5)))
CALL(F_PartTypeGravity, ParticleType_Gravity(I(0), R(1), R(2)))
CALL(F_PartTypeColourMix, ParticleType_ColourMix(I(0), I(1), I(2)))
CALL(F_PartTypeColourRGB, ParticleType_ColourRGB(I(0), I(1), I(2), I(3), I(4), I(5), I(6)))
CALL(F_PartTypeColourHSV, ParticleType_ColourHSV(I(0), I(1), I(2), I(3), I(4), I(5), I(6)))
CALL(F_PartTypeColour1, ParticleType_Colour1(I(0), I(1)))
CALL(F_PartTypeColour2, ParticleType_Colour2(I(0), I(1), I(2)))
CALL(F_PartTypeColour3, ParticleType_Colour3(I(0), I(1), I(2), I(3)))
CALL(F_PartTypeAlpha1, ParticleType_Alpha1(I(0), R(1)))
CALL(F_PartTypeAlpha2, ParticleType_Alpha2(I(0), R(1), R(2)))
CALL(F_PartTypeAlpha3, ParticleType_Alpha3(I(0), R(1), R(2), R(3)))
CALL(F_PartTypeBlend, ParticleType_Blend(I(0), B(1)))
CALL(F_PartSystemDestroy, ParticleSystem_Destroy(I(0)))
CALL(F_PartSystemClear, ParticleSystem_Clear(I(0)))
CALL(F_PartSystemDrawOrder, ParticleSystem_SetDrawOrder(I(0), B(1)))
CALL(F_PartSystemDepth, ParticleSystem_SetDepth(I(0), R(1)))
CALL(F_PartSystemPosition, ParticleSystem_SetPosition(I(0), R(1), R(2)))
CALL(F_PartSystemAutomaticUpdate, ParticleSystem_SetAutoUpdate(I(0), B(1)))
CALL(F_PartSystemAutomaticDraw, ParticleSystem_SetAutoDraw(I(0), B(1)))
CALL(F_PartSystemUpdate, ParticleSystem_Update(I(0)))
CALL(F_PartSystemDrawit, ParticleSystem_DrawIt(I(0)))
CALL(F_PartParticlesCreate, ParticleSystem_CreateParticles(I(0), R(1), R(2), I(3), I(4)))
CALL(F_PartParticlesCreateColour, ParticleSystem_CreateParticlesColour(I(0), R(1), R(2), I(3), I(4), I(5)))
CALL(F_PartParticlesClear, ParticleSystem_ClearParticles(I(0)))
CALL(F_PartEmitterDestroy, ParticleSystem_EmitterDestroy(I(0), I(1)))
CALL(F_PartEmitterDestroyAll, ParticleSystem_EmitterDestroyAll(I(0)))
CALL(F_PartEmitterClear, ParticleSystem_EmitterClear(I(0), I(1)))
CALL(F_PartEmitterRegion, ParticleSystem_EmitterRegion(I(0), I(1), R(2), R(3), R(4), R(5), I(6), I(7)))
CALL(F_PartEmitterBurst, ParticleSystem_EmitterBurst(I(0), I(1), I(2), I(3)))
CALL(F_PartEmitterStream, ParticleSystem_EmitterStream(I(0), I(1), I(2), I(3)))
CALL(F_EffectCreateBelow, Effect_Create(true, I(0), R(1), R(2), I(3), I(4)))
CALL(F_EffectCreateAbove, Effect_Create(false, I(0), R(1), R(2), I(3), I(4)))
CALL(F_EffectClear, Effect_Clear())

BUILTIN(F_PartTypeCreate)
{
    (void)argc;
    (void)args;
    SetNumber(result, ParticleType_Create());
}

BUILTIN(F_PartTypeExists)
{
    (void)argc;
    // The truth value goes out as the number 1 or 0, not as a separate boolean kind, and the other
    // two existence checks do the same.
    SetNumber(result, ParticleType_Exists(I(0)) ? 1 : 0);
}

BUILTIN(F_PartSystemCreate)
{
    (void)argc;
    (void)args;
    // The -1 stands where F_PartSystemCreateLayer passes a layer id, so no layer is named here.
    // The effect systems are created with the same pair of arguments.
    SetNumber(result, ParticleSystem_Create(-1, true));
}

BUILTIN(F_PartSystemExists)
{
    (void)argc;
    SetNumber(result, ParticleSystem_Exists(I(0)) ? 1 : 0);
}

BUILTIN(F_PartSystemCreateLayer)
{
    // The layer argument is resolved against the target room, not against a room named by the
    // script.
    CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        // Without a layer no system is created, and the script gets -1 in place of an id.
        SetNumber(result, -1);
        return;
    }
    // The argc test has to come first: it stops B(1) from reading an argument that was not passed.
    // A call with the layer alone therefore passes false, whereas part_system_create passes true.
    SetNumber(result, ParticleSystem_Create(layer->m_id, argc > 1 && B(1)));
}

BUILTIN(F_PartSystemGetLayer)
{
    (void)argc;
    SetNumber(result, ParticleSystem_GetLayer(I(0)));
}

BUILTIN(F_PartSystemLayer)
{
    (void)argc;
    // Here the system is argument 0 and the layer argument 1, while part_system_create_layer takes
    // its layer first. If the layer is not found, the system is left as it was.
    if (CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 1)) ParticleSystem_SetLayer(I(0), layer->m_id);
    // The answer is -1 whether or not a layer was found, so a script learns nothing from it.
    SetNumber(result, -1);
}

BUILTIN(F_PartParticlesCount)
{
    (void)argc;
    SetNumber(result, ParticleSystem_ParticleCount(I(0)));
}

BUILTIN(F_PartEmitterCreate)
{
    (void)argc;
    // The new emitter belongs to the system in argument 0, and the script must keep both ids to
    // address it later.
    SetNumber(result, ParticleSystem_EmitterCreate(I(0)));
}

BUILTIN(F_PartEmitterExists)
{
    (void)argc;
    // An emitter is looked up inside its system, so the system id comes first here, as it does in
    // the destroy, clear, region, burst and stream calls.
    SetNumber(result, ParticleSystem_EmitterExists(I(0), I(1)) ? 1 : 0);
}

#undef CALL
#undef UNUSED_RESULT
#undef B
#undef R
#undef I
#undef BUILTIN

// The first number in a row is the argument count, one more than the highest index the wrapper
// reads: part_type_orientation reads 0 to 5 and is entered with 6. Change the two together. The
// color and colour spellings share one wrapper, and the names without a digit, part_type_color and
// part_type_alpha, lead to the three-value forms.
constexpr FunctionRegistration kTypeAndSystemBuiltins[] = {
    {"part_type_create", F_PartTypeCreate, 0, 0},
    {"part_type_destroy", F_PartTypeDestroy, 1, 0},
    {"part_type_exists", F_PartTypeExists, 1, 0},
    {"part_type_clear", F_PartTypeClear, 1, 0},
    {"part_type_shape", F_PartTypeShape, 2, 0},
    {"part_type_sprite", F_PartTypeSprite, 5, 0},
    {"part_type_size", F_PartTypeSize, 5, 0},
    {"part_type_scale", F_PartTypeScale, 3, 0},
    {"part_type_life", F_PartTypeLife, 3, 0},
    {"part_type_step", F_PartTypeStep, 3, 0},
    {"part_type_death", F_PartTypeDeath, 3, 0},
    {"part_type_speed", F_PartTypeSpeed, 5, 0},
    {"part_type_direction", F_PartTypeDirection, 5, 0},
    {"part_type_orientation", F_PartTypeOrientation, 6, 0},
    {"part_type_gravity", F_PartTypeGravity, 3, 0},
    {"part_type_color_mix", F_PartTypeColourMix, 3, 0},
    {"part_type_colour_mix", F_PartTypeColourMix, 3, 0},
    {"part_type_color_rgb", F_PartTypeColourRGB, 7, 0},
    {"part_type_colour_rgb", F_PartTypeColourRGB, 7, 0},
    {"part_type_color_hsv", F_PartTypeColourHSV, 7, 0},
    {"part_type_colour_hsv", F_PartTypeColourHSV, 7, 0},
    {"part_type_color1", F_PartTypeColour1, 2, 0},
    {"part_type_colour1", F_PartTypeColour1, 2, 0},
    {"part_type_color2", F_PartTypeColour2, 3, 0},
    {"part_type_colour2", F_PartTypeColour2, 3, 0},
    {"part_type_color3", F_PartTypeColour3, 4, 0},
    {"part_type_color", F_PartTypeColour3, 4, 0},
    {"part_type_colour3", F_PartTypeColour3, 4, 0},
    {"part_type_colour", F_PartTypeColour3, 4, 0},
    {"part_type_alpha1", F_PartTypeAlpha1, 2, 0},
    {"part_type_alpha2", F_PartTypeAlpha2, 3, 0},
    {"part_type_alpha3", F_PartTypeAlpha3, 4, 0},
    {"part_type_alpha", F_PartTypeAlpha3, 4, 0},
    {"part_type_blend", F_PartTypeBlend, 2, 0},
    {"part_system_create", F_PartSystemCreate, 0, 0},
    {"part_system_destroy", F_PartSystemDestroy, 1, 0},
    {"part_system_exists", F_PartSystemExists, 1, 0},
    {"part_system_clear", F_PartSystemClear, 1, 0},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2, 0},
    {"part_system_depth", F_PartSystemDepth, 2, 0},
    {"part_system_position", F_PartSystemPosition, 3, 0},
    {"part_system_automatic_update", F_PartSystemAutomaticUpdate, 2, 0},
    {"part_system_automatic_draw", F_PartSystemAutomaticDraw, 2, 0},
    {"part_system_update", F_PartSystemUpdate, 1, 0},
    {"part_system_drawit", F_PartSystemDrawit, 1, 0},
};

// Layer-format games only.
constexpr FunctionRegistration kLayerBuiltins[] = {
    {"part_system_create_layer", F_PartSystemCreateLayer, 2, 0},
    {"part_system_get_layer", F_PartSystemGetLayer, 1, 0},
    {"part_system_layer", F_PartSystemLayer, 2, 0},
};

// Both effect creators take kind, x, y, size and colour; which of the two systems is used is fixed
// in the wrapper and is not an argument.
constexpr FunctionRegistration kParticleAndEffectBuiltins[] = {
    {"part_particles_create", F_PartParticlesCreate, 5, 0},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6, 0},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6, 0},
    {"part_particles_clear", F_PartParticlesClear, 1, 0},
    {"part_particles_count", F_PartParticlesCount, 1, 0},
    {"part_emitter_create", F_PartEmitterCreate, 1, 0},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2, 0},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1, 0},
    {"part_emitter_exists", F_PartEmitterExists, 2, 0},
    {"part_emitter_clear", F_PartEmitterClear, 2, 0},
    {"part_emitter_region", F_PartEmitterRegion, 8, 0},
    {"part_emitter_burst", F_PartEmitterBurst, 4, 0},
    {"part_emitter_stream", F_PartEmitterStream, 4, 0},
    {"effect_create_below", F_EffectCreateBelow, 5, 0},
    {"effect_create_above", F_EffectCreateAbove, 5, 0},
    {"effect_clear", F_EffectClear, 0, 0},
};

}  // namespace

void InitParticleFunctions()
{
    FunctionTable_AddAll(kTypeAndSystemBuiltins);
    // The version flag is read once, at registration, so the game data must be loaded before this
    // function runs. For other games the three layer names are not added here.
    if (GameData_Get().runtimeVersion2) FunctionTable_AddAll(kLayerBuiltins);
    FunctionTable_AddAll(kParticleAndEffectBuiltins);
}
