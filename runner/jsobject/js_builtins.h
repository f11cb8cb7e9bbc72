#pragma once
// The standard objects of script-object mode: their set-up, the prototypes
// their makers read, the wrappers of primitive values, and the small helpers
// their native bodies share. Bodies have the native signature (result,
// self = the receiver as an object, other, argument count, arguments); an
// argument the caller did not pass reads as undefined.

#include <cstdint>
#include <string>
#include <vector>

#include "runner/jsobject/js_function.h"
#include "runner/script/value.h"

class ZBObjectBase;
class CScriptRef;
class CInstance;

inline constexpr uint32_t JS_ATTR_METHOD = FLAG_CONFIGURABLE | FLAG_WRITABLE;  // 6

// Builds every standard object, in its fixed order, on the global object.
void JS_InitStandardObjects();

void JS_InitFunctionObject();
void JS_InitObjectObject();
void JS_InitArrayObject();
void JS_InitStringObject();
void JS_InitMathObject();
void JS_InitBooleanObject();
void JS_InitErrorObjects();
void JS_InitNumberObject();
void JS_InitDateObject();
void JS_InitRegExpObject();
void JS_InitJSONObject();

// Prototypes made by the set-up (null before it, and outside script-object
// mode).
ZBObjectBase* JS_ArrayPrototype();
ZBObjectBase* JS_BooleanPrototype();
ZBObjectBase* JS_StringPrototype();
ZBObjectBase* JS_NumberPrototype();
ZBObjectBase* JS_DatePrototype();
ZBObjectBase* JS_RegExpPrototype();
void JS_SetArrayPrototype(ZBObjectBase* prototype);
void JS_StandardRoots(std::vector<ZBObjectBase*>& roots);
void JS_ResetStandardObjects();

// The wrappers of primitives (construct bodies of Boolean, String, Number).
void JS_NewBooleanObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_NewStringObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_NewNumberObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_NewDateObject(RValue* result, double time);
// ReferenceError "unimplemented function".
void JS_Unimplemented(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- helpers of the bodies ----

// The argument, or undefined when the caller passed fewer.
const RValue* JS_Arg(int argc, RValue* args, int i);
inline ZBObjectBase* JS_Receiver(CInstance* self) { return reinterpret_cast<ZBObjectBase*>(self); }
RValue JS_ObjectValue(ZBObjectBase* object, uint32_t flags = 0);
bool JS_IsObjectValue(const RValue* v);
bool JS_HasClass(const ZBObjectBase* object, const char* className);
bool JS_ValueHasClass(const RValue* v, const char* className);
// Defines name = value (copied) with the attributes through the object's
// define hook, also over a property that is there already.
void JS_DefineValue(ZBObjectBase* object, const char* name, RValue value, uint32_t attributes);
void JS_DefineString(ZBObjectBase* object, const char* name, const char* text, uint32_t attributes);
void JS_DefineNumber(ZBObjectBase* object, const char* name, double d, uint32_t attributes);
CScriptRef* JS_DefineMethod(ZBObjectBase* object, const char* name, JSNativeCallback body, int length,
                            uint32_t attributes = JS_ATTR_METHOD);
void JS_SetResultNumber(RValue& result, double d);
void JS_SetResultBool(RValue& result, bool truth);
void JS_SetResultString(RValue& result, const char* text);
void JS_SetResultObject(RValue& result, ZBObjectBase* object);
// The "[[PrimitiveValue]]" of an object's own storage, or null.
const RValue* JS_PrimitiveValue(ZBObjectBase* object);
// The value as text through ToString; false (nothing thrown here) on failure.
int JS_TextOf(const RValue* v, std::string* text);
// Sets a fresh prototype's shape: class, prototype, extensible, default hooks.
void JS_StandardShape(ZBObjectBase* object, const char* className, ZBObjectBase* prototype);
// A new function object's [[Construct]] running a native body.
void JS_SetNativeConstruct(CScriptRef* function, void (*construct)(RValue&, CScriptRef*, int, RValue*));

// ---- strings ----

// A text as 16-bit code units (surrogate pairs above U+FFFF).
class C_UTF16String : public OwnedPtrObject {
public:
    explicit C_UTF16String(const char* text);
    int32_t Length() const { return static_cast<int32_t>(m_units.size()); }
    const uint16_t* Data() const { return m_units.data(); }
    // First index >= start where search occurs, or -1.
    int32_t IndexOf(const C_UTF16String& search, int32_t start) const;

private:
    std::vector<uint16_t> m_units;
};

// The number of index names a String object shows (its code units), -1 for
// any other object; whether a name is one of count index names; and an
// object's own cell of a name, null when it has none (the look-up makes none).
int32_t JS_StringIndexCount(ZBObjectBase* object);
bool JS_StringIndexName(const char* name, int32_t count);
RValue* JS_StringOwnCell(ZBObjectBase* object, const char* name);

// The code point at *cursor of a UTF-8 text of length bytes (0 at its end);
// the cursor advances, never past the end.
uint32_t JS_NextCodePoint(const char* text, size_t length, size_t* cursor);
std::string JS_UTF16ToUTF8(const uint16_t* units, int32_t count);
void JS_UTF16ToString(const C_UTF16String& record, int32_t start, int32_t count, RValue* result);
double JS_ToInteger(const RValue* v);
double JS_ToUint16(const RValue* v);

// The pattern paths of the String methods.
void JS_StringMatch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_StringSearch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_RegExpReplace(RValue& result, ZBObjectBase* regexp, const RValue* subject, const RValue* replacement);
void JS_RegExpSplit(ZBObjectBase* array, ZBObjectBase* regexp, const std::string& subject, int32_t limit);

// Date.parse of a text (the YYYY-MM-DDTHH:MM:SS.mmm+HH:MM form, fields
// defaulted from where it stops).
double JS_DateParseText(const char* text);
double JS_MathPow(double x, double y);
// The default comparison of Array.prototype.sort: undefined last, the rest
// by their texts, byte by byte.
int JS_SortCompareDefault(const RValue* ignored, RValue* x, RValue* y);
