/*
 * Gives scripts access to the render and sampler states held in the render-state cache. Constant
 * tables describe the simple states, and templates indexed by table row turn each row into a
 * script function, so the row numbers in kGpuBuiltins must agree with the table order. Fog,
 * blending and the colour mask touch several values at once and have functions of their own.
 * Cached values are 32-bit words, so floats pass through as bit patterns in both directions. The
 * whole state can also travel through a ds_map, whose key names are shared by the reading and the
 * writing function.
 */
#include "runner/draw/gpu_builtins.h"

#include <cstring>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_tables.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/render_state.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_array.h"

namespace {

// The signature shared by the functions in the registration table. It also works after a template
// header, which is how one body serves many table rows.
#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
// Leaves argc out, because many functions here check it; those that ignore it cast it away
// themselves.
#define UNUSED (void)self, (void)other

// Every state access in these functions goes through this one cache object, so the getters report
// what the cache holds.
CRenderStateManager& Cache() { return g_RenderStateManager; }

// Releases what the result held before overwriting it, so it can be called more than once on the
// same result: the functions below set a default answer first and replace it on success.
void SetReal(RValue& result, double d)
{
    RValue_Release(&result);
    result = RValue_MakeReal(d);
}

void MakeRealArray(RValue& result, const std::vector<double>& values) { RValue_SetRealArray(&result, values); }

// Copies the bytes rather than converting the number: 1.0f becomes 0x3F800000, not 1. memcpy is
// the form that doesn't break the aliasing rules, and BitsFloat is its exact inverse.
uint32_t FloatBits(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float f = 0;
    std::memcpy(&f, &bits, 4);
    return f;
}

// How a script argument becomes a state word: a signed integer, a switch reduced to 0 or 1, or the
// bits of a float.
enum class Read { Int, Bool, Float };

// A negative integer wraps in the cast, so -1 is stored as 0xFFFFFFFF. With Read::Bool the word is
// 0 or 1 whatever true value the script passed.
uint32_t ReadValue(RValue* args, int i, Read read)
{
    switch (read) {
    case Read::Bool: return Code_GetArgBool(args, i) ? 1u : 0u;
    case Read::Float: return FloatBits(Code_GetArgFloat(args, i));
    default: return static_cast<uint32_t>(Code_GetArgInt32(args, i));
    }
}

// Single-value render-state setters and getters.
struct RenderSetter {
    int state;
    Read read;
    const char* error;
};
// The position of a row is the N of F_RenderSet<N>. Inserting or moving a row changes which state
// the script functions set, unless the indexes in kGpuBuiltins change with it.
constexpr RenderSetter kRenderSetters[] = {
    {RS_ALPHABLENDENABLE, Read::Int, "gpu_set_blendenable() - should be passed a single parameter"},
    {RS_ZENABLE, Read::Int, "gpu_set_ztestenable() - should be passed a single parameter"},
    {RS_ZFUNC, Read::Int, "gpu_set_zfunc() - should be passed a single parameter"},
    {RS_ZWRITEENABLE, Read::Bool, "gpu_set_zwriteenable() - should be passed a single parameter"},
    {RS_CULLMODE, Read::Int, "gpu_set_cullmode() - should be passed a single parameter"},
    {RS_ALPHATESTENABLE, Read::Bool, "gpu_set_alphatestenable() - should be passed a single parameter"},
    {RS_ALPHAREF, Read::Int, "gpu_set_alphatestref() - should be passed a single parameter"},
    {RS_ALPHAFUNC, Read::Int, "gpu_set_alphatestfunc() - should be passed a single parameter"},
};

// Answers -1 on success as well as on failure, so a script can't use the result to tell them
// apart. The argument count is checked before args[0] is read.
template <int N>
BUILTIN(F_RenderSet)
{
    UNUSED;
    SetReal(result, -1);
    const RenderSetter& s = kRenderSetters[N];
    if (argc != 1) {
        Runtime_Error(s.error, false);
        return;
    }
    // States marked Read::Int are stored unreduced: a blend enable of 2 is cached as 2, and
    // gpu_get_blendenable still answers 1 because its row is a switch.
    Cache().SetRenderState(s.state, ReadValue(args, 0, s.read));
}

struct RenderGetter {
    int state;
    bool isSwitch;  // answers 1 or 0
    const char* error;
};
// Indexed separately from kRenderSetters, since the blend factors sit in the middle here: the
// alpha test switch is row 9 in this table but row 5 among the setters.
constexpr RenderGetter kRenderGetters[] = {
    {RS_ALPHABLENDENABLE, true, "gpu_get_blendenable() - shouldn't take any arguments"},
    {RS_ZENABLE, true, "gpu_get_ztestenable() - shouldn't take any arguments"},
    {RS_ZFUNC, false, "gpu_get_zfunc() - shouldn't take any arguments"},
    {RS_ZWRITEENABLE, true, "gpu_get_zwriteenable() - shouldn't take any arguments"},
    {RS_CULLMODE, false, "gpu_get_cullmode() - shouldn't take any arguments"},
    {RS_SRCBLEND, false, "gpu_get_blendmode_src() - shouldn't take any arguments"},
    {RS_DESTBLEND, false, "gpu_get_blendmode_dest() - shouldn't take any arguments"},
    {RS_SRCBLENDALPHA, false, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"},
    {RS_DESTBLENDALPHA, false, "gpu_get_blendmode_destalpha() - shouldn't take any arguments"},
    {RS_ALPHATESTENABLE, true, "gpu_get_alphatestenable() - shouldn't take any arguments"},
    {RS_ALPHAREF, false, "gpu_get_alphatestref() - shouldn't take any arguments"},
    {RS_ALPHAFUNC, false, "gpu_get_alphatestfunc() - shouldn't take any arguments"},
};

// Answers 0 when arguments are passed. Otherwise a switch state gives 1 for any nonzero word, and
// the other states give the word as an unsigned number.
template <int N>
BUILTIN(F_RenderGet)
{
    UNUSED;
    (void)args;
    SetReal(result, 0);
    const RenderGetter& g = kRenderGetters[N];
    if (argc != 0) {
        Runtime_Error(g.error, false);
        return;
    }
    const uint32_t value = Cache().GetRenderState(g.state);
    SetReal(result, g.isSwitch ? (value != 0 ? 1 : 0) : static_cast<double>(value));
}

// Sampler-state setters: the plain form sets every stage, the _ext form one.
enum class Sampler { Linear, Repeat, Int, Float, Aniso };
// The kind decides how the argument is converted and which states are written. For Linear and
// Repeat, ApplySampler names a pair of states itself and doesn't use the state field.
struct SamplerSetter {
    int state;
    Sampler kind;
    const char* error;
    const char* errorExt;
};
// Row order is shared with kSamplerGetters, and the registration table uses the same index for the
// setter, the getter and their _ext forms.
constexpr SamplerSetter kSamplerSetters[] = {
    {SS_MAGFILTER, Sampler::Linear, "gpu_set_texfilter() - should be passed a single parameter",
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
    {SS_CLAMPU, Sampler::Repeat, "gpu_set_texrepeat() - should be passed a single parameter",
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
    {SS_MIPFILTER, Sampler::Int, "gpu_set_texmipfilter() - should be passed a single parameter",
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"},
    {SS_MIPBIAS, Sampler::Float, "gpu_set_texmipbias() - should be passed a single parameter",
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
    {SS_MINMIP, Sampler::Float, "gpu_set_texminmip() - should be passed a single parameter",
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"},
    {SS_MAXMIP, Sampler::Float, "gpu_set_texmaxmip() - should be passed a single parameter",
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"},
    {SS_MAXANISOTROPY, Sampler::Aniso, "gpu_set_texmaxaniso() - should be passed a single parameter",
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
    {SS_MIPENABLE, Sampler::Int, "gpu_set_texmipenable() - should be passed a single parameter",
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,enable)"},
};

// Writes one setting to one stage. The value is read from args[i], which is index 0 in the plain
// form and index 1 in the _ext form, where the stage comes first. The stage must already be in
// range.
void ApplySampler(const SamplerSetter& s, int stage, RValue* args, int i)
{
    switch (s.kind) {
    case Sampler::Linear: {
        const uint32_t on = Code_GetArgBool(args, i) ? 1u : 0u;
        // One script switch drives both the magnifying and the minifying filter, so the two stay
        // equal unless gpu_set_state writes them apart.
        Cache().SetSamplerState(stage, SS_MAGFILTER, on);
        Cache().SetSamplerState(stage, SS_MINFILTER, on);
        break;
    }
    case Sampler::Repeat: {
        // The script asks for repeat while the state means clamp, so the value is inverted: repeat
        // true stores 0 and repeat false stores 1, on both texture axes.
        const uint32_t clamp = Code_GetArgBool(args, i) ? 0u : 1u;
        Cache().SetSamplerState(stage, SS_CLAMPU, clamp);
        Cache().SetSamplerState(stage, SS_CLAMPV, clamp);
        break;
    }
    case Sampler::Float: Cache().SetSamplerState(stage, s.state, FloatBits(Code_GetArgFloat(args, i))); break;
    // Covers Int and Aniso. The latter differs only in the range check made beforehand by
    // AnisoInRange.
    default: Cache().SetSamplerState(stage, s.state, static_cast<uint32_t>(Code_GetArgInt32(args, i))); break;
    }
}

// Passes every kind but Aniso. For that one, 1 and 16 are both accepted, while 0 or 17 is refused
// with a console message instead of a script error, and the setting is left as it was.
bool AnisoInRange(const SamplerSetter& s, RValue* args, int i)
{
    if (s.kind != Sampler::Aniso) return true;
    const int32_t value = Code_GetArgInt32(args, i);
    if (value >= 1 && value <= 16) return true;
    if (DebugConsole != nullptr) DebugConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
    return false;
}

template <int N>
BUILTIN(F_SamplerSet)
{
    UNUSED;
    SetReal(result, -1);
    const SamplerSetter& s = kSamplerSetters[N];
    if (argc != 1) {
        Runtime_Error(s.error, false);
        return;
    }
    // Checked once before the loop, so a refused value changes no stage at all and the message is
    // printed once.
    if (!AnisoInRange(s, args, 0)) return;
    for (int stage = 0; stage < SAMPLER_STAGES; ++stage) ApplySampler(s, stage, args, 0);
}

// Takes (stage, value). The value is checked before the stage, so an anisotropy out of range is
// reported even when the stage is out of range too.
template <int N>
BUILTIN(F_SamplerSetExt)
{
    UNUSED;
    SetReal(result, -1);
    const SamplerSetter& s = kSamplerSetters[N];
    if (argc != 2) {
        Runtime_Error(s.errorExt, false);
        return;
    }
    if (!AnisoInRange(s, args, 1)) return;
    // The unsigned cast lets one comparison catch both ends: stage -1 becomes 4294967295 and is
    // dropped without an error, like a stage at or above SAMPLER_STAGES.
    const auto stage = static_cast<uint32_t>(Code_GetArgInt32(args, 0));
    if (stage >= SAMPLER_STAGES) return;
    ApplySampler(s, static_cast<int>(stage), args, 1);
}

struct SamplerGetter {
    int state;
    Sampler kind;
    // The answer when the argument count is wrong or the stage is out of range.
    double fallback;
    const char* error;
    const char* errorExt;
};
// Anisotropy is a plain Int here, as its range matters only when it is written. The filter and
// repeat rows name just one state of the pair their setter writes.
constexpr SamplerGetter kSamplerGetters[] = {
    {SS_MAGFILTER, Sampler::Linear, 0, "gpu_get_texfilter() - shouldn't take any arguments",
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
    {SS_CLAMPU, Sampler::Repeat, 0, "gpu_get_texrepeat() - shouldn't take any arguments",
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
    {SS_MIPFILTER, Sampler::Int, -1, "gpu_get_texmipfilter() - shouldn't take any arguments",
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
    {SS_MIPBIAS, Sampler::Float, -1, "gpu_get_texmipbias() - shouldn't take any parameters",
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
    {SS_MINMIP, Sampler::Float, -1, "gpu_get_texminmip() - shouldn't take any parameters",
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
    {SS_MAXMIP, Sampler::Float, -1, "gpu_get_texmaxmip() - shouldn't take any parameters",
     "gpu_get_texmaxmip_ext() - should take stage index"},
    {SS_MAXANISOTROPY, Sampler::Int, -1, "gpu_get_texmaxaniso() - shouldn't take any parameters",
     "gpu_get_texmaxaniso_ext() - should take stage index"},
    {SS_MIPENABLE, Sampler::Int, -1, "gpu_get_texmipenable() - shouldn't take any parameters",
     "gpu_get_texmipenable_ext() - should take stage index"},
};

// Undoes the conversion of ApplySampler. The stage must be in range; callers pass 0 or a checked
// index.
double SamplerValue(const SamplerGetter& g, int stage)
{
    const uint32_t value = Cache().GetSamplerState(stage, g.state);
    switch (g.kind) {
    // Only the word 1 counts as linear. Another nonzero word, which gpu_set_state can store, reads
    // back as 0.
    case Sampler::Linear: return value == 1 ? 1 : 0;
    // The stored word means clamp, so 0 is reported as repeat on. Only the first texture axis is
    // looked at.
    case Sampler::Repeat: return value == 0 ? 1 : 0;
    case Sampler::Float: return BitsFloat(value);
    default: return value;
    }
}

// Reports stage 0 on behalf of them all. That matches the plain setter, which writes every stage,
// but after an _ext call on another stage the answer describes stage 0 alone.
template <int N>
BUILTIN(F_SamplerGet)
{
    UNUSED;
    (void)args;
    const SamplerGetter& g = kSamplerGetters[N];
    SetReal(result, g.fallback);
    if (argc != 0) {
        Runtime_Error(g.error, false);
        return;
    }
    SetReal(result, SamplerValue(g, 0));
}

template <int N>
BUILTIN(F_SamplerGetExt)
{
    UNUSED;
    const SamplerGetter& g = kSamplerGetters[N];
    SetReal(result, g.fallback);
    if (argc != 1) {
        Runtime_Error(g.errorExt, false);
        return;
    }
    const auto stage = static_cast<uint32_t>(Code_GetArgInt32(args, 0));
    // The fallback is already in the result, so an unknown stage, including a negative one turned
    // large by the cast, answers with it and raises no error.
    if (stage >= SAMPLER_STAGES) return;
    SetReal(result, SamplerValue(g, static_cast<int>(stage)));
}

// The values of a setter given as `count` arguments or as one array whose
// first row holds them (exactly, or at least when atLeast); false after the
// error is raised.
bool Values(int argc, RValue* args, int count, bool atLeast, const char* wrongCount, const char* badArray,
            std::vector<RValue*>& out)
{
    // The pointers put in here are borrowed from args or from the array's row. They stay usable
    // only while those live and the row isn't resized, so callers read them at once.
    out.clear();
    // The argument list is tried first. A single argument is then taken as the array form, and any
    // other count is an error.
    if (argc == count) {
        for (int i = 0; i < count; ++i) out.push_back(&args[i]);
        return true;
    }
    if (argc != 1) {
        Runtime_Error(wrongCount, false);
        return false;
    }
    const SharedArray* array = RValue_Kind(args[0]) == KIND_ARRAY ? args[0].pRefArray : nullptr;
    // A length of -1 stands for a value that isn't an array or has no row. It fails both
    // comparisons below, so the row is dereferenced only when it exists and is long enough.
    const int length = array != nullptr && array->m_rowCount > 0 && array->m_rows != nullptr ? array->m_rows[0].m_length : -1;
    // With count 2 and atLeast set, a row of 5 values passes and its first two are used. With
    // count 4 and atLeast clear, a row of 5 is refused.
    if (atLeast ? length < count : length != count) {
        Runtime_Error(badArray, false);
        return false;
    }
    for (int i = 0; i < count; ++i) out.push_back(&array->m_rows[0].m_items[i]);
    return true;
}

// Accepts (enable, colour, start, end) or an array of the four. Disabling still needs all four
// values to be present, though only the first is read.
BUILTIN(F_GpuSetFog)
{
    UNUSED;
    SetReal(result, -1);
    std::vector<RValue*> v;
    if (!Values(argc, args, 4, false, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                "gpu_set_fog() - invalid array (must be 4 values)", v))
        return;
    // Each pointer from Values is read as argument 0 of a list of its own, because the value may
    // sit in args or inside an array.
    const int32_t enable = Code_GetArgInt32(v[0], 0);
    Cache().SetRenderState(RS_FOGENABLE, static_cast<uint32_t>(enable));
    if (enable == 0) return;  // the colour and range keep their values
    Cache().SetRenderState(RS_FOGCOLOR, GR_ColourToARGB(Code_GetArgUInt32(v[1], 0), 255));
    // The range is kept as float bits, so a start of 0.5 is cached as 0x3F000000; F_GpuGetFog has
    // to turn it back before answering.
    Cache().SetRenderState(RS_FOGSTART, FloatBits(Code_GetArgFloat(v[2], 0)));
    Cache().SetRenderState(RS_FOGEND, FloatBits(Code_GetArgFloat(v[3], 0)));
}

BUILTIN(F_GpuGetFog)
{
    UNUSED;
    (void)argc, (void)args;
    // Builds the array in the order gpu_set_fog takes its values. The argument count isn't checked
    // here.
    MakeRealArray(result, {Cache().GetRenderState(RS_FOGENABLE) != 0 ? 1.0 : 0.0,
                           static_cast<double>(Cache().GetRenderState(RS_FOGCOLOR)), BitsFloat(Cache().GetRenderState(RS_FOGSTART)),
                           BitsFloat(Cache().GetRenderState(RS_FOGEND))});
}

// The blend presets: source and destination of modes 0..3.
constexpr uint32_t kPresets[4][2] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};

// Writes the five blend states together. The alpha pair is written even when separate is false,
// with the callers passing the colour pair again; F_GpuGetBlendMode relies on that, because it
// compares the two pairs and not the separate flag.
void SetBlend(uint32_t source, uint32_t destination, uint32_t alphaSource, uint32_t alphaDestination, bool separate)
{
    Cache().SetRenderState(RS_SRCBLEND, source);
    Cache().SetRenderState(RS_DESTBLEND, destination);
    Cache().SetRenderState(RS_SRCBLENDALPHA, alphaSource);
    Cache().SetRenderState(RS_DESTBLENDALPHA, alphaDestination);
    Cache().SetRenderState(RS_SEPARATEALPHABLENDENABLE, separate ? 1 : 0);
}

BUILTIN(F_GpuSetBlendMode)
{
    UNUSED;
    SetReal(result, -1);
    if (argc != 1) {
        Runtime_Error("gpu_set_blendmode() - should be passed a single parameter", false);
        return;
    }
    const int32_t mode = Code_GetArgInt32(args, 0);
    // A mode outside 1..3 falls back to preset 0: mode 7 gives the pair 5, 6, and
    // gpu_get_blendmode then answers 0, not 7.
    const uint32_t* preset = kPresets[mode >= 1 && mode <= 3 ? mode : 0];
    SetBlend(preset[0], preset[1], preset[0], preset[1], false);
}

// Takes raw factors and doesn't check them against the presets. This is the one caller that lets
// the array be longer than needed.
BUILTIN(F_GpuSetBlendModeExt)
{
    UNUSED;
    SetReal(result, -1);
    std::vector<RValue*> v;
    if (!Values(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                "gpu_set_blendmode_ext() - invalid array (must be 2 values)", v))
        return;
    const auto source = static_cast<uint32_t>(Code_GetArgInt32(v[0], 0));
    const auto destination = static_cast<uint32_t>(Code_GetArgInt32(v[1], 0));
    SetBlend(source, destination, source, destination, false);
}

// Values come as colour source, colour destination, alpha source, alpha destination, and this is
// the one path that turns separate alpha blending on.
BUILTIN(F_GpuSetBlendModeExtSepAlpha)
{
    UNUSED;
    SetReal(result, -1);
    std::vector<RValue*> v;
    if (!Values(argc, args, 4, false, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)", v))
        return;
    SetBlend(static_cast<uint32_t>(Code_GetArgInt32(v[0], 0)), static_cast<uint32_t>(Code_GetArgInt32(v[1], 0)),
             static_cast<uint32_t>(Code_GetArgInt32(v[2], 0)), static_cast<uint32_t>(Code_GetArgInt32(v[3], 0)), true);
}

// Works backwards from the cached factors to a preset number, as the mode itself isn't stored.
// Factors set through gpu_set_blendmode_ext are recognised too when they happen to equal a preset:
// 5, 2 answers 1.
BUILTIN(F_GpuGetBlendMode)
{
    UNUSED;
    (void)args;
    SetReal(result, -1);
    if (argc != 0) {
        Runtime_Error("gpu_get_blendmode() - shouldn't take any arguments", false);
        return;
    }
    const uint32_t s = Cache().GetRenderState(RS_SRCBLEND), d = Cache().GetRenderState(RS_DESTBLEND);
    // Alpha factors that differ from the colour ones can't come from a preset, so the -1 set above
    // stands.
    if (Cache().GetRenderState(RS_SRCBLENDALPHA) != s || Cache().GetRenderState(RS_DESTBLENDALPHA) != d) return;
    for (int mode = 0; mode < 4; ++mode) {
        // The four pairs are all different, so at most one mode matches. With no match the answer
        // remains -1.
        if (kPresets[mode][0] == s && kPresets[mode][1] == d) SetReal(result, mode);
    }
}

// One body for both getters: the plain one answers two factors, the other adds the two alpha
// factors after them, in the order the matching setter takes. A call with arguments answers -1
// instead of an array.
template <bool Separate>
BUILTIN(F_GpuGetBlendModeExt)
{
    UNUSED;
    (void)args;
    SetReal(result, -1);
    if (argc != 0) {
        Runtime_Error(Separate ? "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments"
                               : "gpu_get_blendmode_ext() - shouldn't take any arguments",
                      false);
        return;
    }
    std::vector<double> values = {static_cast<double>(Cache().GetRenderState(RS_SRCBLEND)),
                                  static_cast<double>(Cache().GetRenderState(RS_DESTBLEND))};
    if (Separate) {
        values.push_back(Cache().GetRenderState(RS_SRCBLENDALPHA));
        values.push_back(Cache().GetRenderState(RS_DESTBLENDALPHA));
    }
    MakeRealArray(result, values);
}

BUILTIN(F_GpuSetColourWriteEnable)
{
    UNUSED;
    SetReal(result, -1);
    std::vector<RValue*> v;
    if (!Values(argc, args, 4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
                "gpu_set_colourwriteenable() - invalid array (must be 4 values)", v))
        return;
    // Argument i sets bit i, and any nonzero integer counts as on. The values (1, 0, 1, 1) give 1
    // + 4 + 8 = 13.
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        if (Code_GetArgInt32(v[static_cast<size_t>(i)], 0) != 0) mask |= 1u << i;
    }
    Cache().SetRenderState(RS_COLORWRITEENABLE, mask);
}

BUILTIN(F_GpuGetColourWriteEnable)
{
    UNUSED;
    (void)args;
    SetReal(result, 0);
    if (argc != 0) {
        Runtime_Error("gpu_get_colorwriteenable_r() - shouldn't take any arguments", false);
        return;
    }
    const uint32_t mask = Cache().GetRenderState(RS_COLORWRITEENABLE);
    // Unpacks the bits in the order the setter packed them, so a mask of 13 comes back as [1, 0,
    // 1, 1].
    MakeRealArray(result, {(mask & 1) != 0 ? 1.0 : 0.0, (mask & 2) != 0 ? 1.0 : 0.0, (mask & 4) != 0 ? 1.0 : 0.0,
                           (mask & 8) != 0 ? 1.0 : 0.0});
}

// Passes straight to the cache's stack and leaves the result untouched. A script pairs it with
// gpu_pop_state to put back the states it changes in between.
BUILTIN(F_GpuPushState)
{
    UNUSED;
    (void)argc, (void)args, (void)result;
    Cache().PushStates();
}

BUILTIN(F_GpuPopState)
{
    UNUSED;
    (void)argc, (void)args, (void)result;
    Cache().PopStates();
}

// The whole state's keys.
struct StateKey {
    const char* key;
    int state;
    // Tells whether the word holds float bits. It must be right for both directions: a float state
    // marked false would be handed to scripts as a huge integer.
    bool isFloat;
};
// These names are matched whole by gpu_set_state. Renaming one means that maps built with the
// former name no longer set that state.
constexpr StateKey kRenderKeys[] = {
    {"blendenable", RS_ALPHABLENDENABLE, false}, {"ztestenable", RS_ZENABLE, false},
    {"zfunc", RS_ZFUNC, false},                   {"zwriteenable", RS_ZWRITEENABLE, false},
    {"fogenable", RS_FOGENABLE, false},           {"fogcolor", RS_FOGCOLOR, false},
    {"fogstart", RS_FOGSTART, true},              {"fogend", RS_FOGEND, true},
    {"cullmode", RS_CULLMODE, false},             {"srcblend", RS_SRCBLEND, false},
    {"destblend", RS_DESTBLEND, false},           {"srcblendalpha", RS_SRCBLENDALPHA, false},
    {"destblendalpha", RS_DESTBLENDALPHA, false}, {"sepalphaenable", RS_SEPARATEALPHABLENDENABLE, false},
    {"colorwriteenable", RS_COLORWRITEENABLE, false}, {"alphatestenable", RS_ALPHATESTENABLE, false},
    {"alphatestref", RS_ALPHAREF, false},         {"alphatestfunc", RS_ALPHAFUNC, false},
};
// Here the name is a stem followed by the stage number, as in magfilter0. gpu_set_state takes the
// first stem that fits the start of the key, so no stem may be the beginning of another.
constexpr StateKey kSamplerKeys[] = {
    {"magfilter", SS_MAGFILTER, false}, {"minfilter", SS_MINFILTER, false}, {"mipfilter", SS_MIPFILTER, false},
    {"addressu", SS_CLAMPU, false},     {"addressv", SS_CLAMPV, false},     {"mipmip", SS_MINMIP, true},
    {"maxmip", SS_MAXMIP, true},        {"mipbias", SS_MIPBIAS, true},      {"maxaniso", SS_MAXANISOTROPY, false},
    {"mipenable", SS_MIPENABLE, false},
};

// A double holds every 32-bit unsigned value exactly, so no bits are lost in the integer case.
double StateValue(uint32_t value, bool isFloat) { return isFloat ? BitsFloat(value) : static_cast<double>(value); }

// Builds a new ds_map with one entry per render state and one per sampler state and stage, then
// answers its index. The map is a snapshot, and later state changes don't reach it.
BUILTIN(F_GpuGetState)
{
    UNUSED;
    (void)argc, (void)args;
    SetReal(result, -1);
    // Owns the key text that the triples point at, so it has to live until DS_CreateMap has
    // returned.
    std::vector<std::string> keys;
    std::vector<DsMapTriple> triples;
    // Room for the 18 render keys plus 10 sampler keys for each stage.
    keys.reserve(std::size(kRenderKeys) + std::size(kSamplerKeys) * SAMPLER_STAGES);
    for (const StateKey& k : kRenderKeys) {
        keys.emplace_back(k.key);
        triples.push_back({nullptr, StateValue(Cache().GetRenderState(k.state), k.isFloat), nullptr});
    }
    for (const StateKey& k : kSamplerKeys) {
        for (int stage = 0; stage < SAMPLER_STAGES; ++stage) {
            keys.push_back(std::string(k.key) + std::to_string(stage));
            triples.push_back({nullptr, StateValue(Cache().GetSamplerState(stage, k.state), k.isFloat), nullptr});
        }
    }
    // The key pointers are filled in only once the list of strings is complete. Growth of the
    // vector would move short strings and leave earlier pointers dangling.
    for (size_t i = 0; i < triples.size(); ++i) triples[i].key = keys[i].c_str();
    SetReal(result, DS_CreateMap(static_cast<int32_t>(triples.size()), triples.data()));
}

// The writing counterpart of StateValue: turns a map value back into a state word, by bits for
// floats and by integer conversion otherwise.
uint32_t EntryValue(RValue* value, bool isFloat)
{
    return isFloat ? FloatBits(Code_GetArgFloat(value, 0)) : static_cast<uint32_t>(Code_GetArgInt32(value, 0));
}

// Applies the entries found in the map. A state with no entry keeps its value, so a script may
// pass a map with just a few keys.
BUILTIN(F_GpuSetState)
{
    UNUSED;
    SetReal(result, -1);
    if (argc != 1) {
        Runtime_Error("gpu_set_state() - wrong number of arguments - should take ds_map", false);
        return;
    }
    // Taken before the lookup and held to the end of the function, because the map pointer and its
    // entries are used throughout the walk.
    DS_AutoMutex lock;
    const CDS_Map* map = DS_GetMap(Code_GetArgInt32(args, 0));
    if (map == nullptr) {
        Runtime_Error("gpu_set_state() - ds_map index is invalid", false);
        return;
    }
    for (CDS_MapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->FindNext(&entry->m_key)) {
        // Other key types can't name a state and are passed over without an error.
        if (RValue_Kind(entry->m_key) != KIND_STRING) continue;
        // The text object must outlive the key pointer taken from it, so it stays in scope for the
        // whole loop step.
        const ArgText text = Code_GetArgString(&entry->m_key, 0);
        const char* key = text.get();
        if (key == nullptr) continue;
        bool done = false;
        for (const StateKey& k : kRenderKeys) {
            if (std::strcmp(key, k.key) == 0) {
                Cache().SetRenderState(k.state, EntryValue(&entry->m_value, k.isFloat));
                done = true;
                break;
            }
        }
        // Skips the stem search once a render key has matched whole. A key that fits neither table
        // is ignored.
        if (done) continue;
        for (const StateKey& k : kSamplerKeys) {
            // For minfilter3 the stem is 9 characters long, so the comparison covers minfilter and
            // the rest, 3, is read as the stage.
            const size_t length = std::strlen(k.key);
            if (std::strncmp(key, k.key, length) != 0) continue;
            Cache().SetSamplerState(std::atoi(key + length), k.state, EntryValue(&entry->m_value, k.isFloat));
            break;
        }
    }
}

// Ties script names to table rows. Both spellings of colour share a function, as do texfilter and
// tex_filter. The entries with an argument count of -1 are the ones that go through Values and so
// take either separate arguments or an array.
constexpr FunctionRegistration kGpuBuiltins[] = {
    {"gpu_set_blendenable", F_RenderSet<0>, 1, 1},
    {"gpu_set_ztestenable", F_RenderSet<1>, 1, 1},
    {"gpu_set_zfunc", F_RenderSet<2>, 1, 1},
    {"gpu_set_zwriteenable", F_RenderSet<3>, 1, 1},
    {"gpu_set_fog", F_GpuSetFog, -1, 1},
    {"gpu_set_cullmode", F_RenderSet<4>, 1, 1},
    {"gpu_set_blendmode", F_GpuSetBlendMode, 1, 1},
    {"gpu_set_blendmode_ext", F_GpuSetBlendModeExt, -1, 1},
    {"gpu_set_blendmode_ext_sepalpha", F_GpuSetBlendModeExtSepAlpha, -1, 1},
    {"gpu_set_colorwriteenable", F_GpuSetColourWriteEnable, -1, 1},
    {"gpu_set_colourwriteenable", F_GpuSetColourWriteEnable, -1, 1},
    {"gpu_set_alphatestenable", F_RenderSet<5>, 1, 1},
    {"gpu_set_alphatestref", F_RenderSet<6>, 1, 1},
    {"gpu_set_alphatestfunc", F_RenderSet<7>, 1, 1},
    {"gpu_set_texfilter", F_SamplerSet<0>, 1, 1},
    {"gpu_set_texfilter_ext", F_SamplerSetExt<0>, 2, 1},
    {"gpu_set_texrepeat", F_SamplerSet<1>, 1, 1},
    {"gpu_set_texrepeat_ext", F_SamplerSetExt<1>, 2, 1},
    {"gpu_set_tex_filter", F_SamplerSet<0>, 1, 1},
    {"gpu_set_tex_filter_ext", F_SamplerSetExt<0>, 2, 1},
    {"gpu_set_tex_repeat", F_SamplerSet<1>, 1, 1},
    {"gpu_set_tex_repeat_ext", F_SamplerSetExt<1>, 2, 1},
    {"gpu_set_tex_mip_filter", F_SamplerSet<2>, 1, 1},
    {"gpu_set_tex_mip_filter_ext", F_SamplerSetExt<2>, 2, 1},
    {"gpu_set_tex_mip_bias", F_SamplerSet<3>, 1, 1},
    {"gpu_set_tex_mip_bias_ext", F_SamplerSetExt<3>, 2, 1},
    {"gpu_set_tex_min_mip", F_SamplerSet<4>, 1, 1},
    {"gpu_set_tex_min_mip_ext", F_SamplerSetExt<4>, 2, 1},
    {"gpu_set_tex_max_mip", F_SamplerSet<5>, 1, 1},
    {"gpu_set_tex_max_mip_ext", F_SamplerSetExt<5>, 2, 1},
    {"gpu_set_tex_max_aniso", F_SamplerSet<6>, 1, 1},
    {"gpu_set_tex_max_aniso_ext", F_SamplerSetExt<6>, 2, 1},
    {"gpu_set_tex_mip_enable", F_SamplerSet<7>, 1, 1},
    {"gpu_set_tex_mip_enable_ext", F_SamplerSetExt<7>, 2, 1},
    {"gpu_get_blendenable", F_RenderGet<0>, 0, 1},
    {"gpu_get_ztestenable", F_RenderGet<1>, 0, 1},
    {"gpu_get_zfunc", F_RenderGet<2>, 0, 1},
    {"gpu_get_zwriteenable", F_RenderGet<3>, 0, 1},
    {"gpu_get_fog", F_GpuGetFog, 0, 1},
    {"gpu_get_cullmode", F_RenderGet<4>, 0, 1},
    {"gpu_get_blendmode", F_GpuGetBlendMode, 0, 1},
    {"gpu_get_blendmode_ext", F_GpuGetBlendModeExt<false>, 0, 1},
    {"gpu_get_blendmode_ext_sepalpha", F_GpuGetBlendModeExt<true>, 0, 1},
    {"gpu_get_blendmode_src", F_RenderGet<5>, 0, 1},
    {"gpu_get_blendmode_dest", F_RenderGet<6>, 0, 1},
    {"gpu_get_blendmode_srcalpha", F_RenderGet<7>, 0, 1},
    {"gpu_get_blendmode_destalpha", F_RenderGet<8>, 0, 1},
    {"gpu_get_colorwriteenable", F_GpuGetColourWriteEnable, 0, 1},
    {"gpu_get_colourwriteenable", F_GpuGetColourWriteEnable, 0, 1},
    {"gpu_get_alphatestenable", F_RenderGet<9>, 0, 1},
    {"gpu_get_alphatestref", F_RenderGet<10>, 0, 1},
    {"gpu_get_alphatestfunc", F_RenderGet<11>, 0, 1},
    {"gpu_get_texfilter", F_SamplerGet<0>, 0, 1},
    {"gpu_get_texfilter_ext", F_SamplerGetExt<0>, 1, 1},
    {"gpu_get_texrepeat", F_SamplerGet<1>, 0, 1},
    {"gpu_get_texrepeat_ext", F_SamplerGetExt<1>, 1, 1},
    {"gpu_get_tex_filter", F_SamplerGet<0>, 0, 1},
    {"gpu_get_tex_filter_ext", F_SamplerGetExt<0>, 1, 1},
    {"gpu_get_tex_repeat", F_SamplerGet<1>, 0, 1},
    {"gpu_get_tex_repeat_ext", F_SamplerGetExt<1>, 1, 1},
    {"gpu_get_tex_mip_filter", F_SamplerGet<2>, 0, 1},
    {"gpu_get_tex_mip_filter_ext", F_SamplerGetExt<2>, 1, 1},
    {"gpu_get_tex_mip_bias", F_SamplerGet<3>, 0, 1},
    {"gpu_get_tex_mip_bias_ext", F_SamplerGetExt<3>, 1, 1},
    {"gpu_get_tex_min_mip", F_SamplerGet<4>, 0, 1},
    {"gpu_get_tex_min_mip_ext", F_SamplerGetExt<4>, 1, 1},
    {"gpu_get_tex_max_mip", F_SamplerGet<5>, 0, 1},
    {"gpu_get_tex_max_mip_ext", F_SamplerGetExt<5>, 1, 1},
    {"gpu_get_tex_max_aniso", F_SamplerGet<6>, 0, 1},
    {"gpu_get_tex_max_aniso_ext", F_SamplerGetExt<6>, 1, 1},
    {"gpu_get_tex_mip_enable", F_SamplerGet<7>, 0, 1},
    {"gpu_get_tex_mip_enable_ext", F_SamplerGetExt<7>, 1, 1},
    {"gpu_push_state", F_GpuPushState, 0, 1},
    {"gpu_pop_state", F_GpuPopState, 0, 1},
    {"gpu_get_state", F_GpuGetState, 0, 1},
    {"gpu_set_state", F_GpuSetState, 1, 1},
};

}  // namespace

void GPU_RegisterFunctions() { FunctionTable_AddAll(kGpuBuiltins); }

#undef BUILTIN
#undef UNUSED
