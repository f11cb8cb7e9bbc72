/*
 * Fills the global object with the standard values and functions of the script language, and
 * builds a library object from the runner's built-in functions, constants and variables.
 * JS_InitGlobalObject links that library behind the global object as the next scope, so a scoped
 * look-up can go on there for a name the global object lacks. JS_CreateResourceObject is a
 * separate step that maps asset names to indices; it takes the asset tables as they stand at that
 * moment, so they must be loaded first. Both do nothing while g_pGlobal is null.
 */
#include "runner/jsobject/js_global.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "runner/asset/background.h"
#include "runner/asset/font.h"
#include "runner/asset/object_table.h"
#include "runner/asset/path.h"
#include "runner/asset/script_table.h"
#include "runner/asset/sprite.h"
#include "runner/asset/timeline_table.h"
#include "runner/audio/audio_engine.h"
#include "runner/audio/sound_table.h"
#include "runner/graphics/shader.h"
#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_function.h"
#include "runner/jsobject/js_object.h"
#include "runner/object/builtin_names.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/constants.h"
#include "runner/object/variable_access.h"
#include "runner/room/room_table.h"
#include "runner/script/function_table.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_string.h"

namespace {

constexpr uint32_t kEnumerable = FLAG_ENUMERABLE;
// Without the enumerable bit, so the global functions stay out of enumerations while scripts may
// still replace or delete them. The library entries have the opposite set: enumerable only.
constexpr uint32_t kMethod = FLAG_CONFIGURABLE | FLAG_WRITABLE;

RValue ObjectValue(ZBObjectBase* object, uint32_t flags)
{
    RValue v = RValue_MakeKind(KIND_OBJECT);
    v.pObj = object;
    v.flags = flags;
    return v;
}

// The quiet NaN of the global "NaN": sign clear, every fraction bit set.
double GlobalNaN()
{
    const uint64_t bits = 0x7fffffffffffffffull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void SetBool(RValue& result, bool truth)
{
    // The old content is released first, because the plain assignment that follows would otherwise
    // lose a reference it held.
    RValue_Release(&result);
    result = RValue_MakeReal(truth ? 1.0 : 0.0, KIND_BOOL);
}

void SetNumber(RValue& result, double d)
{
    RValue_Release(&result);
    result = RValue_MakeReal(d);
}

// A missing argument is converted as undefined, which becomes NaN, so isNaN() without arguments is
// true and isFinite() is false. A conversion that leaves something other than a number also counts
// as NaN.
double ArgumentNumber(int argc, RValue* args)
{
    RValue undefined = RValue_MakeKind(KIND_UNDEFINED);
    RValue n = RValue_MakeReal(0);
    JS_ToNumber(&n, argc > 0 ? &args[0] : &undefined);
    return RValue_Kind(n) == KIND_NUMBER ? n.val : GlobalNaN();
}

void IsNaN(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBool(result, std::isnan(ArgumentNumber(argc, args)));
}

void IsFinite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBool(result, std::isfinite(ArgumentNumber(argc, args)));
}

// The first argument as text; false after throwing message.
bool ArgumentText(RValue* args, const char* message, std::string& text)
{
    // Reads args[0] without a check, so the callers have to test argc first.
    RValue s = RValue_MakeKind(KIND_UNDEFINED);
    if (JS_ToString(&s, &args[0]) != JS_OK || RValue_Kind(s) != KIND_STRING) {
        RValue_Release(&s);
        // The conversion can run script code that throws. That exception is already on its way to
        // its handler, so a second one is raised only when nothing is unwinding.
        if (!JS_IsUnwinding()) JS_ThrowTypeError(message);
        return false;
    }
    // The text is copied out before s is released, since the characters belong to s.
    text = RValue_GetString(&s) != nullptr ? RValue_GetString(&s) : "";
    RValue_Release(&s);
    return true;
}

const char* SkipSpace(const char* p)
{
    while (*p == '\t' || *p == '\n' || *p == '\f' || *p == '\r' || *p == ' ') ++p;
    return p;
}

void ParseFloat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        SetNumber(result, GlobalNaN());
        return;
    }
    std::string text;
    if (!ArgumentText(args, "parseFloat expects a string as the first argument", text)) return;
    const char* start = SkipSpace(text.c_str());
    // The longest decimal prefix: sign, digits, point, fraction, exponent.
    const char* p = start;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    // At least one digit is required, before or after the point: "5." and ".5" are numbers, while
    // "." and "-" give NaN.
    bool any = p > digits;
    if (*p == '.') {
        const char* fraction = ++p;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
        any = any || p > fraction;
    }
    if (!any) {
        SetNumber(result, GlobalNaN());
        return;
    }
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        // The exponent is taken only if a digit follows it: "2e3x" gives 2000, but "2e+" stops
        // before the e and gives 2.
        if (std::isdigit(static_cast<unsigned char>(*q))) {
            while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
            p = q;
        }
    }
    // Only the scanned prefix goes to strtod, which by itself accepts more forms, such as
    // hexadecimal. "0x10" is cut to "0" here and gives 0.
    const std::string number(start, p);
    const double d = std::strtod(number.c_str(), nullptr);
    // A number too large for a double comes back from strtod as infinity and is answered with NaN,
    // for example "1e999".
    SetNumber(result, std::isinf(d) ? GlobalNaN() : d);
}

// The value of c as a digit, or -1 when it is none in this radix: 'f' is 15 in radix 16 and -1 in
// radix 10. The terminating zero matches nothing, so it ends the digit loop of ParseInt. The
// tables hold 36 digits, hence radix must not exceed 36.
int DigitOf(char c, int radix)
{
    static const char kLower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    static const char kUpper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int d = 0; d < radix; ++d) {
        if (c == kLower[d] || c == kUpper[d]) return d;
    }
    return -1;
}

void ParseInt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        SetNumber(result, GlobalNaN());
        return;
    }
    std::string text;
    if (!ArgumentText(args, "parseInt expects a string as the first argument", text)) return;
    const char* p = SkipSpace(text.c_str());
    int sign = 1;
    if (*p != '\0') {
        // The sign has to be noted before the pointer moves past it.
        if (*p == '-') sign = -1;
        if (*p == '-' || *p == '+') ++p;
    }
    // 0 stands for no radix given; an explicit 0 is treated the same way, and the prefix then
    // decides between 16 and 10.
    int radix = 0;
    if (argc > 1) {
        RValue r = RValue_MakeReal(0);
        // On failure the exception is already pending, so result is left alone.
        if (JS_ToInt32(&r, &args[1]) != JS_OK) return;
        radix = static_cast<int>(r.val);
    }
    // Tested after the sign has been skipped, so "-0x1F" is seen as hexadecimal: the digits 1 and
    // F make 31 and the result is -31.
    const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (radix != 0) {
        if (radix < 2 || radix > 36) {
            SetNumber(result, GlobalNaN());
            return;
        }
        // An explicit radix of 16 allows the prefix but does not need it. With any other explicit
        // radix the x is no prefix, so "0x1F" in radix 10 stops after the 0.
        if (radix == 16 && hexPrefix) p += 2;
    } else if (hexPrefix) {
        radix = 16;
        p += 2;
    } else {
        radix = 10;
    }
    // Without a single digit there is no number: "" and "0x" both give NaN. Once one digit is
    // found, the rest of the text may be anything, and "12px" gives 12.
    if (DigitOf(*p, radix) < 0) {
        SetNumber(result, GlobalNaN());
        return;
    }
    // Accumulates in 32 bits and wraps, as the game's runtime does.
    uint32_t value = 0;
    for (int d; (d = DigitOf(*p, radix)) >= 0; ++p) value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
    // The wrapped bits are read as a signed number before the sign is applied: "4294967295" gives
    // -1 and "4294967297" gives 1. The product is formed in double, so negating the lowest 32-bit
    // value does not overflow.
    SetNumber(result, sign * static_cast<double>(static_cast<int32_t>(value)));
}

void Unimplemented(RValue&, CInstance*, CInstance*, int, RValue*) { JS_ThrowReferenceError("unimplemented function"); }

struct GlobalFunction {
    const char* name;
    JSNativeCallback body;
};
constexpr GlobalFunction kGlobalFunctions[] = {
    {"isNaN", IsNaN},
    {"isFinite", IsFinite},
    {"parseInt", ParseInt},
    {"parseFloat", ParseFloat},
    {"decodeURI", Unimplemented},
    {"decodeURIComponent", Unimplemented},
    {"encodeURI", Unimplemented},
    {"encodeURIComponent", Unimplemented},
};

void DefineValue(ZBObjectBase* object, const char* name, RValue value, uint32_t flags)
{
    // Replaces the flags the value came with, which is why callers can pass 0 to ObjectValue and
    // give the real flags here.
    value.flags = flags;
    JS_DefineOwnProperty(object, name, &value, false);
}

// Gives an object allocated elsewhere the prototype, class name and property hooks of a standard
// object. It is needed for the global object, which exists before this code runs, and for the
// library, which is allocated with a slot count of its own.
void StandardShape(ZBObjectBase* object)
{
    // Before Object.prototype exists (the first set-up) there is none.
    object->m_prototype = JS_CurrentObjectPrototype();
    object->m_className = "Object";
    object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    object->m_ownPropertyHook = JS_GetOwnPropertyHook;
    object->m_deleteHook = JS_DeleteHook;
    object->m_defineHook = JS_DefineOwnPropertyHook;
}

ZBObjectBase* MakeLibrary()
{
    // A slot count above 0 lets the scoped look-ups search it; its cells live
    // in the map.
    ZBObjectBase* library = ZBObjectBase_Alloc(1, KIND_UNSET, false);
    StandardShape(library);
    GCContextScope context(library);
    for (int i = 0; i < FunctionTable_Count(); ++i) {
        const char* name = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        Function_GetInfo(i, &name, &routine, &argc, nullptr);
        // Table entries without a name or a routine are passed over, since a function without a
        // callback could not be called.
        if (name == nullptr || routine == nullptr) continue;
        CScriptRef* function = JS_NewNativeFunction(routine, argc, false);
        // These routines read self as an instance, so CallNative has to substitute the calling
        // run's instance when the receiver is a plain object.
        function->m_instanceSelf = true;
        library->SetObjectProperty(name, function, kEnumerable);
    }
    for (int i = 0; i < Code_Constant_Count(); ++i) {
        const char* name = Code_Constant_Name(i);
        const RValue* value = Code_Constant_Value(i);
        // A constant called "global" is left out because JS_InitGlobalObject defines that name as
        // the global object itself.
        if (name == nullptr || value == nullptr || std::strcmp(name, "global") == 0) continue;
        library->SetValueProperty(name, value, kEnumerable);
    }
    for (int i = 0; i < Variable_BuiltIn_Count(); ++i) {
        const BuiltinVariable* entry = Variable_BuiltIn_Entry(i);
        if (entry == nullptr || entry->name == nullptr || !JS_IsBuiltinVariableName(entry->name)) continue;
        // Variables become accessor pairs, so each read or write goes through the variable's
        // routine, unlike the constants above, whose values are stored. The true lets them be used
        // with a receiver that is no instance; the routine then gets a null self.
        library->SetObjectProperty(entry->name, JS_NewAccessor(entry->getter, entry->setter, true), kEnumerable);
    }
    return library;
}

// One asset kind of the resource object: its count, existence and name.
struct AssetKind {
    int (*count)();
    bool (*exists)(int);
    const char* (*name)(int);
};

// Thin wrappers give each kind the exact signatures of AssetKind, so that one table and one loop
// can serve them all.
int ObjectCount() { return Object_Count(); }
bool ObjectExists(int i) { return Object_Exists(i); }
const char* ObjectName(int i) { return Object_Name(i); }
int SpriteCount() { return Sprite_Count(); }
bool SpriteExists(int i) { return Sprite_Exists(i); }
const char* SpriteName(int i) { return Sprite_Name(i); }
int SoundCount() { return Sound_Count(); }
bool SoundExists(int i) { return Sound_Exists(i); }
const char* SoundName(int i) { return Sound_GetName(i); }
int AudioCount() { return Audio_SoundCount(); }
bool AudioExists(int i) { return Audio_Exists(i); }
const char* AudioName(int i) { return Audio_GetName(i); }
int BackgroundCount() { return Background_Count(); }
bool BackgroundExists(int i) { return Background_Exists(i); }
const char* BackgroundName(int i) { return Background_Name(i); }
int PathCount() { return Path_Count(); }
bool PathExists(int i) { return Path_Exists(i); }
const char* PathName(int i) { return Path_Name(i); }
int FontCount() { return Font_Count(); }
bool FontExists(int i) { return Font_Exists(i); }
const char* FontName(int i) { return Font_Name(i); }
int TimeLineCount() { return TimeLine_Count(); }
bool TimeLineExists(int i) { return TimeLine_Exists(i); }
const char* TimeLineName(int i) { return TimeLine_Name(i); }
int ScriptCount() { return Script_Count(); }
bool ScriptExists(int i) { return Script_Exists(i); }
const char* ScriptName(int i) { return Script_Name(i); }
int RoomCount() { return Room_Count(); }
bool RoomExists(int i) { return Room_Exists(i); }
const char* RoomName(int i) { return Room_Name(i); }
int ShaderCount() { return Shader_Count(); }
bool ShaderExists(int i) { return Shader_Exists(i); }
const char* ShaderName(int i)
{
    // The name lives inside the shader record, so the returned pointer holds only as long as that
    // record does; the loop that uses it passes it straight on as a property name.
    const CShader* shader = Shader_Data(i);
    return shader != nullptr ? shader->name.c_str() : nullptr;
}

// A name in two kinds keeps the later kind's index.
constexpr AssetKind kAssetKinds[] = {
    {ObjectCount, ObjectExists, ObjectName},         {SpriteCount, SpriteExists, SpriteName},
    {SoundCount, SoundExists, SoundName},            {AudioCount, AudioExists, AudioName},
    {BackgroundCount, BackgroundExists, BackgroundName}, {PathCount, PathExists, PathName},
    {FontCount, FontExists, FontName},               {TimeLineCount, TimeLineExists, TimeLineName},
    {ScriptCount, ScriptExists, ScriptName},         {RoomCount, RoomExists, RoomName},
    {ShaderCount, ShaderExists, ShaderName},
};

}  // namespace

void JS_InitGlobalObject()
{
    ZBObjectBase* global = g_pGlobal;
    if (global == nullptr) return;
    GCContextScope context(global);
    // Flags of 0 make these three values neither writable, enumerable nor configurable.
    DefineValue(global, "undefined", RValue_MakeKind(KIND_UNDEFINED), 0);
    DefineValue(global, "NaN", RValue_MakeReal(GlobalNaN()), 0);
    DefineValue(global, "Infinity", RValue_MakeReal(std::numeric_limits<double>::infinity()), 0);
    for (const GlobalFunction& f : kGlobalFunctions) {
        // Declared with a length of 0, so no missing arguments are filled in for the bodies; they
        // have to check argc themselves.
        DefineValue(global, f.name, ObjectValue(JS_NewNativeFunction(f.body, 0, false), 0), kMethod);
    }
    StandardShape(global);
    ZBObjectBase* library = MakeLibrary();
    DefineValue(global, "cv", ObjectValue(library, 0), kEnumerable);
    // The global object refers to itself here, so a script can name it explicitly.
    DefineValue(global, "global", ObjectValue(global, 0), kEnumerable);
    // The search order is the global object first, then the library. A global property therefore
    // hides a library entry of the same name, and the null link set next ends the chain.
    global->m_scopeNext = library;
    library->m_scopeNext = nullptr;
}

void JS_CreateResourceObject()
{
    ZBObjectBase* global = g_pGlobal;
    if (global == nullptr) return;
    ZBObjectBase* resources = JS_NewStandardObject();
    {
        GCContextScope context(resources);
        for (const AssetKind& kind : kAssetKinds) {
            const int count = kind.count();
            for (int i = 0; i < count; ++i) {
                // Indices can have gaps, so count is only the upper bound of the search and each
                // index is tested before its name is read.
                if (!kind.exists(i)) continue;
                const char* name = kind.name(i);
                // The value is the asset's index as a real: a sprite named "hero" at index 4
                // becomes the property hero with the value 4. Unnamed assets are left out, since
                // no property name could reach them.
                if (name != nullptr && *name != '\0') resources->SetRealProperty(name, i, kEnumerable);
            }
        }
    }
    GCContextScope context(global);
    // Published only after the loop has finished, so scripts do not see a half-filled table under
    // this name.
    DefineValue(global, "resource", ObjectValue(resources, 0), kEnumerable);
}
