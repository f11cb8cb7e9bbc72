// The standard-object set-up and the helpers the bodies share; Function,
// Object and Boolean with their prototypes.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/jsobject/js_builtins.h"
#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_function.h"
#include "runner/jsobject/js_object.h"
#include "runner/asset/script_table.h"
#include "runner/core/memory_manager.h"
#include "runner/script/value_convert.h"
#include <algorithm>
#include "runner/object/variable_access.h"
#include "runner/script/arg_readers.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_string.h"
#include "runner/script/variable_registry.h"

// ---- helpers ----

const RValue* JS_Arg(int argc, RValue* args, int i)
{
    // A missing argument reads as undefined through one shared constant, so callers can look at
    // optional arguments without checking argc. The pointer must not be written through.
    static const RValue kUndefined = RValue_MakeKind(KIND_UNDEFINED);
    return i < argc && args != nullptr ? &args[i] : &kUndefined;
}

// Wraps the pointer as it is, null included, and takes no reference.
RValue JS_ObjectValue(ZBObjectBase* object, uint32_t flags)
{
    RValue v = RValue_MakeKind(KIND_OBJECT);
    v.pObj = object;
    v.flags = flags;
    return v;
}

bool JS_IsObjectValue(const RValue* v) { return RValue_Kind(*v) == KIND_OBJECT && v->pObj != nullptr; }

// Classes are compared by their text. The Function prototype is renamed "[[Function]]" during
// set-up, so it does not pass as a "Function" here.
bool JS_HasClass(const ZBObjectBase* object, const char* className)
{
    return object != nullptr && object->m_className != nullptr && std::strcmp(object->m_className, className) == 0;
}

bool JS_ValueHasClass(const RValue* v, const char* className) { return JS_IsObjectValue(v) && JS_HasClass(v->pObj, className); }

void JS_DefineValue(ZBObjectBase* object, const char* name, RValue value, uint32_t attributes)
{
    // Only the attribute bits are replaced; other flag bits of the value pass through.
    value.flags = (value.flags & ~JS_ATTR_MASK) | (attributes & JS_ATTR_MASK);
    // Set-up definitions replace what is there whatever its attributes.
    const int slot = Code_Variable_LookupOrAdd(object, name);
    // Without a slot for the name, nothing is defined and the caller is not told.
    if (slot < 0) return;
    RValue* cell = object->FindOrAddMapSlot(slot);
    // Copying before releasing matters when the new value is the one already in the cell:
    // releasing first could drop its last reference. The caller keeps its own reference in either
    // case.
    RValue copy;
    RValue_Copy(&copy, &value);
    RValue_Release(cell);
    *cell = copy;
    cell->flags = (copy.flags & ~JS_ATTR_MASK) | (attributes & JS_ATTR_MASK);
}

void JS_DefineString(ZBObjectBase* object, const char* name, const char* text, uint32_t attributes)
{
    RValue v = RValue_MakeKind(KIND_UNDEFINED);
    RValue_CreateString(&v, text);
    JS_DefineValue(object, name, v, attributes);
    // The cell holds its own copy by now, so the string made here is given up.
    RValue_Release(&v);
}

void JS_DefineNumber(ZBObjectBase* object, const char* name, double d, uint32_t attributes)
{
    JS_DefineValue(object, name, RValue_MakeReal(d), attributes);
}

// The function is returned as well as stored, so that a caller can adjust it further.
CScriptRef* JS_DefineMethod(ZBObjectBase* object, const char* name, JSNativeCallback body, int length, uint32_t attributes)
{
    CScriptRef* function = JS_NewNativeFunction(body, length, false);
    JS_DefineValue(object, name, JS_ObjectValue(function), attributes);
    return function;
}

void JS_SetResultNumber(RValue& result, double d)
{
    // The old value is released before it is overwritten, since a plain assignment would leak a
    // string or array held there. The other result setters follow the same rule.
    RValue_Release(&result);
    result = RValue_MakeReal(d);
}

void JS_SetResultBool(RValue& result, bool truth)
{
    RValue_Release(&result);
    result = RValue_MakeReal(truth ? 1.0 : 0.0, KIND_BOOL);
}

void JS_SetResultString(RValue& result, const char* text) { RValue_SetString(&result, text != nullptr ? text : ""); }

void JS_SetResultObject(RValue& result, ZBObjectBase* object)
{
    RValue_Release(&result);
    result = JS_ObjectValue(object);
    // A null pointer becomes a script null and not an object value without an object.
    // Object.getPrototypeOf relies on this for an object at the end of its chain.
    if (object == nullptr) result = RValue_MakeKind(KIND_NULL);
}

// The pointer returned is borrowed from the object's own cell, so it must not be released or kept
// past a change to the object. A cell that is still unset counts as no value.
const RValue* JS_PrimitiveValue(ZBObjectBase* object)
{
    if (object == nullptr) return nullptr;
    const RValue* v = object->FindProperty("[[PrimitiveValue]]");
    return v != nullptr && RValue_Kind(*v) != KIND_UNSET ? v : nullptr;
}

// The text is written only on success. After a failure it holds what the caller put there, so the
// returned status is what tells an empty string from a failed conversion.
int JS_TextOf(const RValue* v, std::string* text)
{
    RValue s = RValue_MakeKind(KIND_UNSET);
    const int status = JS_ToString(&s, v);
    if (status == JS_OK && RValue_Kind(s) == KIND_STRING) {
        const char* t = RValue_GetString(&s);
        *text = t != nullptr ? t : "";
    }
    RValue_Release(&s);
    return status;
}

void JS_StandardShape(ZBObjectBase* object, const char* className, ZBObjectBase* prototype)
{
    // Only the pointer is stored, so the name must live as long as the object; the callers here
    // pass literals.
    object->m_className = className;
    object->m_prototype = prototype;
    object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    object->m_ownPropertyHook = JS_GetOwnPropertyHook;
    object->m_deleteHook = JS_DeleteHook;
    object->m_defineHook = JS_DefineOwnPropertyHook;
}

void JS_SetNativeConstruct(CScriptRef* function, void (*construct)(RValue&, CScriptRef*, int, RValue*))
{
    function->m_construct = construct;
}

void JS_Unimplemented(RValue&, CInstance*, CInstance*, int, RValue*) { JS_ThrowReferenceError("unimplemented function"); }

// ---- prototypes ----

namespace {

// These pointers own nothing. JS_StandardRoots reports them to the collector and
// JS_ResetStandardObjects clears them; a new prototype kept here needs a line in both.
ZBObjectBase* g_arrayPrototype = nullptr;
ZBObjectBase* g_booleanPrototype = nullptr;

// An object with a negative table index counts as gone, so the getters below may answer null even
// after set-up and their callers need a fallback.
ZBObjectBase* Alive(ZBObjectBase* o) { return o != nullptr && o->m_tableIndex >= 0 ? o : nullptr; }

}  // namespace

ZBObjectBase* JS_ArrayPrototype() { return Alive(g_arrayPrototype); }
ZBObjectBase* JS_BooleanPrototype() { return Alive(g_booleanPrototype); }
void JS_SetArrayPrototype(ZBObjectBase* prototype) { g_arrayPrototype = prototype; }

// The other families keep theirs beside their bodies.
void JS_StringRoots(std::vector<ZBObjectBase*>& roots);
void JS_ResetStringObjects();
void JS_NumberRoots(std::vector<ZBObjectBase*>& roots);
void JS_ResetNumberObjects();
void JS_DateRoots(std::vector<ZBObjectBase*>& roots);
void JS_ResetDateObjects();
void JS_RegExpRoots(std::vector<ZBObjectBase*>& roots);
void JS_ResetRegExpObjects();

// Before set-up the entries pushed here are null, so whoever walks the list must accept null
// pointers.
void JS_StandardRoots(std::vector<ZBObjectBase*>& roots)
{
    roots.push_back(g_arrayPrototype);
    roots.push_back(g_booleanPrototype);
    JS_StringRoots(roots);
    JS_NumberRoots(roots);
    JS_DateRoots(roots);
    JS_RegExpRoots(roots);
}

// Forgets the pointers without freeing the objects. Afterwards the getters answer null until the
// set-up runs again.
void JS_ResetStandardObjects()
{
    g_arrayPrototype = nullptr;
    g_booleanPrototype = nullptr;
    JS_ResetStringObjects();
    JS_ResetNumberObjects();
    JS_ResetDateObjects();
    JS_ResetRegExpObjects();
}

namespace {

ZBObjectBase* Global() { return g_pGlobal; }

void DefineGlobal(const char* name, ZBObjectBase* object)
{
    // Attributes of 0 leave the global name neither writable, enumerable nor configurable. Without
    // a global object the definition is dropped.
    if (Global() != nullptr) JS_DefineValue(Global(), name, JS_ObjectValue(object), 0);
}

void ThrowNoMessage() { JS_ThrowTypeError("NoMessage"); }

// The receiver argument of call, apply and bind: objects as they are,
// primitives wrapped, the global object for the rest.
ZBObjectBase* ThisArgument(int argc, RValue* args)
{
    if (argc < 1) return Global();
    // In f.call(5) the receiver becomes a Number object around 5, while f.call(null) falls through
    // to the global object. A primitive that cannot be wrapped ends there too.
    const RValue* v = &args[0];
    if (JS_IsObjectValue(v)) return v->pObj;
    if (JS_IsPrimitive(v)) {
        RValue wrapped = RValue_MakeKind(KIND_UNDEFINED);
        if (F_JS_ToObject(&wrapped, v) == JS_OK && JS_IsObjectValue(&wrapped)) return wrapped.pObj;
    }
    return Global();
}

// This kind test is what makes the casts to CScriptRef in the functions below valid.
bool IsFunctionObject(const ZBObjectBase* o) { return o != nullptr && o->m_kind == OBJECT_KIND_SCRIPTREF; }

// ---- Function ----

void ReturnUndefined(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_Release(&result);
    result = RValue_MakeKind(KIND_UNDEFINED);
}

// The global Function runs these two when it is called or constructed: no function is built and
// result stays as it was passed in.
void EmptyBody(RValue&, CInstance*, CInstance*, int, RValue*) {}
void EmptyConstruct(RValue&, CScriptRef*, int, RValue*) {}

void FunctionToString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ZBObjectBase* o = JS_Receiver(self);
    // Both tests are needed: the class name is only text that any object could carry, while the
    // kind proves the object is a CScriptRef.
    if (!JS_HasClass(o, "Function") || !IsFunctionObject(o)) {
        ThrowNoMessage();
        return;
    }
    auto* f = static_cast<CScriptRef*>(o);
    // snprintf cuts a longer name to fit, so the text always ends inside the buffer.
    char text[1024];
    if (f->m_script != nullptr) {
        const char* name = f->m_script->m_name;
        std::snprintf(text, sizeof text, "function %s() {}", name != nullptr ? name : "");
    } else {
        // A function without a script has no name to show, so the address of its native routine
        // stands in its place.
        std::snprintf(text, sizeof text, "function %p() {}", reinterpret_cast<void*>(f->m_nativeRoutine));
    }
    JS_SetResultString(result, text);
}

void FunctionCall(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* o = JS_Receiver(self);
    if (!IsFunctionObject(o)) {
        JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
        return;
    }
    ZBObjectBase* receiver = ThisArgument(argc, args);
    // The receiver takes the first argument: f.call(o, 1, 2) has argc 3 and passes 2 arguments
    // from args + 1. With only a receiver, or nothing, the call gets none.
    JS_CallFunction(receiver, &result, static_cast<CScriptRef*>(o), argc > 1 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
}

void FunctionApply(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* o = JS_Receiver(self);
    if (!IsFunctionObject(o)) {
        JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
        return;
    }
    auto* function = static_cast<CScriptRef*>(o);
    const RValue* list = JS_Arg(argc, args, 1);
    const uint32_t kind = RValue_Kind(*list);
    // A missing, null or undefined list is a call without arguments, not an error. Any other
    // non-object throws below.
    if (kind == KIND_NULL || kind == KIND_UNDEFINED || kind == KIND_UNSET) {
        JS_CallFunction(ThisArgument(argc, args), &result, function, 0, nullptr);
        return;
    }
    if (!JS_IsObjectValue(list)) {
        JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
        return;
    }
    RValue lengthValue = RValue_MakeKind(KIND_UNDEFINED);
    JS_GetProperty(list->pObj, &lengthValue, "length");
    double length = RValue_Kind(lengthValue) == KIND_NUMBER ? std::trunc(lengthValue.val) : 0.0;
    RValue_Release(&lengthValue);
    // Written as a negation so that NaN becomes 0 along with negative lengths; converting NaN to
    // int would be undefined.
    if (!(length > 0)) length = 0;
    // A length beyond what a call can take is cut to the largest call.
    if (length > 65535) length = 65535;
    const int n = static_cast<int>(length);
    // The entries start as unset values, so each one can be released after the call whether or not
    // a property was found for it.
    std::vector<RValue> buffer(static_cast<size_t>(n), RValue_MakeKind(KIND_UNSET));
    for (int i = 0; i < n; ++i) {
        char name[16];
        // Elements are read by their decimal names "0", "1" and so on, so any object with a length
        // will do, not just an array. The largest index is 65534, which fits the buffer easily.
        std::snprintf(name, sizeof name, "%d", i);
        JS_GetProperty(list->pObj, &buffer[static_cast<size_t>(i)], name);
    }
    ZBObjectBase* receiver = ThisArgument(argc, args);
    JS_CallFunction(receiver, &result, function, n, buffer.data());
    // The buffer's references must last until the call is over and are dropped only here.
    for (RValue& v : buffer) RValue_Release(&v);
}

// Serves as both getter and setter of "caller" and "arguments" on bound functions, so that reading
// and writing either one throws.
void Thrower(RValue&, CInstance*, CInstance*, int, RValue*) { ThrowNoMessage(); }

// Builds a second function object that runs the target's code with a stored receiver and stored
// leading arguments. It is put together in a local value, and result is replaced only when
// everything is in place.
void FunctionBind(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* o = JS_Receiver(self);
    if (!IsFunctionObject(o)) {
        JS_ThrowTypeError("Using Function.prototype.bind on a non-callable object");
        return;
    }
    auto* target = static_cast<CScriptRef*>(o);
    RValue out = RValue_MakeKind(KIND_UNDEFINED);
    CScriptRef* f = RValue_CreateScriptRef(&out);
    GCContextScope context(f);
    // The target's properties are copied first because the steps below override some of them:
    // "caller", "arguments" and "length".
    f->CopyVariableMap(target);
    // The callable parts of the target, so that the bound function runs it.
    f->m_script = target->m_script;
    f->m_code = target->m_code;
    // The scope is a counted value, so it needs RValue_Copy, where the members around it are
    // plainly assigned.
    RValue_Copy(&f->m_scope, &target->m_scope);
    f->m_nativeRoutine = target->m_nativeRoutine;
    f->m_instanceSelf = target->m_instanceSelf;
    f->m_hasInstance = target->m_hasInstance;
    f->m_prototype = target->m_prototype;
    f->m_className = "Function";
    f->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    // With no hooks of its own, a bound function is served by the first hook on its prototype
    // chain, which is how OwnThroughChain looks properties up.
    f->m_ownPropertyHook = nullptr;
    f->m_deleteHook = nullptr;
    f->m_defineHook = nullptr;
    f->SetObjectProperty("caller", JS_NewNativeAccessor(Thrower, Thrower), 0);
    f->SetObjectProperty("arguments", JS_NewNativeAccessor(Thrower, Thrower), 0);
    if (RValue* length = f->FindProperty("length"); length != nullptr && RValue_Kind(*length) != KIND_UNSET) {
        const double l = RValue_ToInt32(length);
        const uint32_t attributes = length->flags & JS_ATTR_MASK;
        // argc counts the receiver, hence the + 1. Binding a function of length 3 with a receiver
        // and one argument gives 3 + 1 - 2 = 2; with a receiver and four arguments the sum is -1
        // and is raised to 0.
        const double bound = std::max(0.0, l + 1 - argc);
        RValue_Release(length);
        *length = RValue_MakeReal(bound);
        // The assignment above replaced the flags as well, so the attributes saved earlier are put
        // back.
        length->flags = attributes;
    }
    // A new function may already hold a bound receiver value, which is released before it is
    // overwritten.
    RValue_Release(&f->m_boundSelf);
    f->m_boundSelf = JS_ObjectValue(ThisArgument(argc, args));
    RValue bound = RValue_MakeKind(KIND_UNDEFINED);
    const int count = argc > 1 ? argc - 1 : 0;
    ZBObjectBase* array = JS_CreateArray(&bound, count);
    for (int i = 0; i < count; ++i) JS_ArrayStoreElement(JS_ArrayElements(array), static_cast<uint32_t>(i), &args[i + 1], JS_ATTR_METHOD);
    // The array is stored even when it is empty, so each bound function has its own
    // "[[BoundArgs]]" and does not go on using one copied from a target that was itself bound.
    f->SetObjectProperty("[[BoundArgs]]", array, 0);
    RValue_Release(&result);
    result = out;
}

// ---- Object ----

void ObjectCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc >= 1 && RValue_Kind(args[0]) != KIND_UNDEFINED && RValue_Kind(args[0]) != KIND_NULL) {
        // Converted into a local so that a failure leaves result untouched.
        RValue out = RValue_MakeKind(KIND_UNDEFINED);
        if (F_JS_ToObject(&out, &args[0]) != JS_OK) {
            ThrowNoMessage();
            return;
        }
        RValue_Release(&result);
        result = out;
        return;
    }
    JS_NewStandardObject(&result);
}

void ObjectConstruct(RValue& result, CScriptRef*, int argc, RValue* args)
{
    if (argc >= 1) {
        const uint32_t k = RValue_Kind(args[0]);
        // Primitives are wrapped in a new object, while an object argument comes back as itself:
        // new Object(o) gives o. Everything else, such as undefined or null, ends in a fresh empty
        // object.
        if (k == KIND_NUMBER || k == KIND_STRING || k == KIND_INT32 || k == KIND_INT64 || k == KIND_BOOL) {
            RValue out = RValue_MakeKind(KIND_UNDEFINED);
            if (F_JS_ToObject(&out, &args[0]) != JS_OK) {
                JS_ThrowTypeError("Could not convert argument to new Object");
                return;
            }
            RValue_Release(&result);
            result = out;
            return;
        }
        if (JS_IsObjectValue(&args[0])) {
            // The reference is taken before result is released, in case result holds the last one
            // to the same object.
            RValue copy;
            RValue_Copy(&copy, &args[0]);
            RValue_Release(&result);
            result = copy;
            return;
        }
    }
    JS_NewStandardObject(&result);
}

void ObjectToString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ZBObjectBase* o = JS_Receiver(self);
    if (o == nullptr) {
        ThrowNoMessage();
        return;
    }
    std::string text = "[object ";
    // The class name is used as stored, so the object prototype itself prints as "[object
    // [[Object]]]".
    text += o->m_className != nullptr ? o->m_className : "Object";
    text += "]";
    JS_SetResultString(result, text.c_str());
}

void ObjectToLocaleString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ZBObjectBase* o = JS_Receiver(self);
    if (o == nullptr) {
        ThrowNoMessage();
        return;
    }
    RValue f;
    // Looks toString up on the receiver, so a script's own toString is used when there is one.
    JS_FindProperty(o, &f, "toString");
    if (!JS_IsCallable(&f)) {
        ThrowNoMessage();
        return;
    }
    JS_CallFunction(o, &result, static_cast<CScriptRef*>(f.pObj), 0, nullptr);
}

void ObjectValueOf(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ZBObjectBase* o = JS_Receiver(self);
    if (o == nullptr) {
        ThrowNoMessage();
        return;
    }
    JS_SetResultObject(result, o);
}

// The own property through the first get-own-property hook of the chain.
void OwnThroughChain(ZBObjectBase* o, RValue* out, const char* name)
{
    *out = RValue_MakeKind(KIND_UNSET);
    // The limit ends the walk even if the prototype chain has been made circular.
    int depth = 0;
    for (ZBObjectBase* p = o; p != nullptr && depth < JS_MAX_CHAIN; p = p->m_prototype, ++depth) {
        if (p->m_ownPropertyHook != nullptr) {
            // The hook comes from p but is asked about o. The chain only supplies the hook; the
            // property must still be o's own.
            p->m_ownPropertyHook(o, out, name);
            return;
        }
    }
}

void ObjectHasOwnProperty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* o = JS_Receiver(self);
    if (o == nullptr) {
        ThrowNoMessage();
        return;
    }
    std::string name;
    JS_TextOf(JS_Arg(argc, args, 0), &name);
    RValue own;
    OwnThroughChain(o, &own, name.c_str());
    // Only an unset value means the property is absent. A property whose value is undefined still
    // counts as owned.
    JS_SetResultBool(result, RValue_Kind(own) != KIND_UNSET);
}

void ObjectIsPrototypeOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* o = JS_Receiver(self);
    const RValue* v = JS_Arg(argc, args, 0);
    bool found = false;
    if (JS_IsObjectValue(v)) {
        int depth = 0;
        // The walk begins at the argument's prototype, so an object is not reported as its own
        // prototype. A null receiver matches nothing and gives false without throwing.
        for (ZBObjectBase* p = v->pObj->m_prototype; p != nullptr && depth < JS_MAX_CHAIN; p = p->m_prototype, ++depth) {
            if (p == o) {
                found = true;
                break;
            }
        }
    }
    JS_SetResultBool(result, found);
}

void ObjectPropertyIsEnumerable(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* o = JS_Receiver(self);
    if (o == nullptr) {
        ThrowNoMessage();
        return;
    }
    std::string name;
    JS_TextOf(JS_Arg(argc, args, 0), &name);
    RValue own;
    OwnThroughChain(o, &own, name.c_str());
    const uint32_t k = RValue_Kind(own);
    const bool enumerable = k != KIND_UNSET && k != KIND_UNDEFINED && (own.flags & FLAG_ENUMERABLE) != 0;
    // The answer is the number 1 or 0, not a boolean value.
    JS_SetResultNumber(result, enumerable ? 1.0 : 0.0);
}

// The object argument of the Object functions, or null after a TypeError.
ZBObjectBase* ObjectArgument(int argc, RValue* args)
{
    const RValue* v = JS_Arg(argc, args, 0);
    if (!JS_IsObjectValue(v)) {
        ThrowNoMessage();
        return nullptr;
    }
    return v->pObj;
}

void ObjectGetPrototypeOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (ZBObjectBase* o = ObjectArgument(argc, args)) JS_SetResultObject(result, o->m_prototype);
}

void ObjectGetOwnPropertyDescriptor(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* o = ObjectArgument(argc, args);
    if (o == nullptr) return;
    std::string name;
    const int status = JS_TextOf(JS_Arg(argc, args, 1), &name);
    // An exception is already on its way here, and throwing another would replace the one the
    // script raised.
    if (status == JS_PROPAGATE) return;
    if (status != JS_OK) {
        JS_ThrowTypeError("Could not convert property name to a string");
        return;
    }
    RValue own;
    JS_GetOwnProperty(o, &own, name.c_str());
    RValue_Release(&result);
    result = RValue_MakeKind(KIND_UNDEFINED);
    JS_FromPropertyDescriptor(&result, &own);
}

// Lists the names the iterator yields for the filter, as a new array. Inherited names are left out
// because the iterator's prototype walk is not switched on, unlike in a for-in loop.
void NameList(RValue& result, int argc, RValue* args, uint32_t filter)
{
    ZBObjectBase* o = ObjectArgument(argc, args);
    if (o == nullptr) return;
    // The names are gathered first because the array is created with their number. The inner block
    // also ends the iterator before anything new is allocated.
    std::vector<RValue> names;
    {
        JS_PropertyIterator it(o, filter);
        RValue name;
        while (it.Next(&name)) names.push_back(name);
    }
    RValue out = RValue_MakeKind(KIND_UNDEFINED);
    ZBObjectBase* array = JS_CreateArray(&out, static_cast<int>(names.size()));
    ZBObjectBase* elements = JS_ArrayElements(array);
    GCContextScope context(elements);
    for (size_t i = 0; i < names.size(); ++i) {
        JS_ArrayStoreElement(elements, static_cast<uint32_t>(i), &names[i], JS_ATTR_ALL);
        // The array element now stands for the name, so the reference held by the list is given
        // up.
        RValue_Release(&names[i]);
    }
    RValue_Release(&result);
    result = out;
}

void ObjectGetOwnPropertyNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { NameList(result, argc, args, 0); }
void ObjectKeys(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { NameList(result, argc, args, FLAG_ENUMERABLE); }

// Object.defineProperties(o, properties) as a routine; false after throwing.
bool DefineProperties(ZBObjectBase* o, const RValue* properties)
{
    if (!JS_IsObjectValue(properties)) {
        ThrowNoMessage();
        return false;
    }
    struct Pair {
        std::string name;
        RValue descriptor;
    };
    // Works in two passes: each descriptor is read and checked before the first is applied, so a
    // malformed one leaves the object unchanged.
    std::vector<Pair> pairs;
    // The list owns a reference to each descriptor, so each way out after this point has to run
    // this.
    const auto release = [&] {
        for (Pair& p : pairs) RValue_Release(&p.descriptor);
    };
    {
        JS_PropertyIterator it(properties->pObj, FLAG_ENUMERABLE);
        RValue name;
        while (it.Next(&name)) {
            const std::string key = RValue_GetString(&name) != nullptr ? RValue_GetString(&name) : "";
            RValue_Release(&name);
            RValue d = RValue_MakeKind(KIND_UNSET);
            JS_GetProperty(properties->pObj, &d, key.c_str());
            if (RValue_Kind(d) == KIND_UNSET) continue;
            RValue descriptor = RValue_MakeKind(KIND_UNDEFINED);
            const int status = JS_ToPropertyDescriptor(&descriptor, &d);
            RValue_Release(&d);
            if (status != 0) {
                release();
                ThrowNoMessage();
                return false;
            }
            RValue owned;
            RValue_Copy(&owned, &descriptor);
            // The flags carry the attributes the descriptor asks for, so they are set explicitly
            // on the copy.
            owned.flags = descriptor.flags;
            pairs.push_back({key, owned});
        }
    }
    // A refusal in this pass is not undone. With a, b and c where b is refused, a stays defined
    // and c is never tried.
    for (Pair& p : pairs) {
        if (JS_DefineOwnProperty(o, p.name.c_str(), &p.descriptor, true) == 2) {
            release();
            ThrowNoMessage();
            return false;
        }
    }
    release();
    return true;
}

void ObjectCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue* p = JS_Arg(argc, args, 0);
    // Null is accepted beside objects and makes an object without a prototype, which therefore
    // inherits nothing, not even toString.
    if (!JS_IsObjectValue(p) && RValue_Kind(*p) != KIND_NULL) {
        ThrowNoMessage();
        return;
    }
    RValue out = RValue_MakeKind(KIND_UNDEFINED);
    ZBObjectBase* o = JS_NewStandardObject(&out);
    o->m_prototype = JS_IsObjectValue(p) ? p->pObj : nullptr;
    // DefineProperties has thrown already when it answers false. The half-built object is dropped
    // and result keeps its old value.
    if (argc >= 2 && !DefineProperties(o, &args[1])) return;
    RValue_Release(&result);
    result = out;
}

void ObjectDefineProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue* target = JS_Arg(argc, args, 0);
    if (argc < 1 || !JS_IsObjectValue(target)) {
        ThrowNoMessage();
        return;
    }
    std::string name;
    if (JS_TextOf(JS_Arg(argc, args, 1), &name) != JS_OK) {
        // The conversion may have run script code that threw. Only when no exception is under way
        // does this raise its own.
        if (!JS_IsUnwinding()) ThrowNoMessage();
        return;
    }
    RValue descriptor = RValue_MakeKind(KIND_UNDEFINED);
    if (JS_ToPropertyDescriptor(&descriptor, JS_Arg(argc, args, 2)) != 0) {
        ThrowNoMessage();
        return;
    }
    RValue owned;
    RValue_Copy(&owned, &descriptor);
    owned.flags = descriptor.flags;
    const int status = JS_DefineOwnProperty(target->pObj, name.c_str(), &owned, true);
    RValue_Release(&owned);
    // A status of 2 means that the definition was refused, for instance because an existing
    // property does not allow the change.
    if (status == 2) {
        ThrowNoMessage();
        return;
    }
    // The target itself is returned, so calls can be chained.
    JS_SetResultObject(result, target->pObj);
}

void ObjectDefineProperties(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue* target = JS_Arg(argc, args, 0);
    if (argc < 1 || !JS_IsObjectValue(target)) {
        ThrowNoMessage();
        return;
    }
    if (!DefineProperties(target->pObj, JS_Arg(argc, args, 1))) return;
    JS_SetResultObject(result, target->pObj);
}

// seal (clear configurable) and freeze (clear configurable and writable).
void Restrict(RValue& result, int argc, RValue* args, uint32_t clear)
{
    ZBObjectBase* o = ObjectArgument(argc, args);
    if (o == nullptr) return;
    // The names are collected before anything changes, so no property is redefined while the
    // iterator is still walking the object.
    std::vector<std::string> names;
    {
        JS_PropertyIterator it(o, 0);
        RValue name;
        while (it.Next(&name)) {
            names.emplace_back(RValue_GetString(&name) != nullptr ? RValue_GetString(&name) : "");
            RValue_Release(&name);
        }
    }
    for (const std::string& name : names) {
        RValue own;
        OwnThroughChain(o, &own, name.c_str());
        if (RValue_Kind(own) == KIND_UNSET) own = RValue_MakeKind(KIND_UNDEFINED);
        // A data property's stored value is the descriptor's value; the cell
        // keeps its own reference.
        own.flags &= ~clear;
        uint32_t index = 0;
        // The name "3" on an array gives index 3. The range test below skips indexes past the
        // stored slots.
        if (JS_HasClass(o, "Array") && JS_IsNumericName(name.c_str(), true, &index)) {
            // Elements stay in the elements object: only their attributes change.
            ZBObjectBase* elements = JS_ArrayElements(o);
            if (elements != nullptr && index < elements->m_slotCount) elements->m_slots[index].flags &= ~clear;
            continue;
        }
        // The redefinition works on a counted copy that carries the reduced attributes, and the
        // copy is released whatever the outcome.
        RValue copy;
        RValue_Copy(&copy, &own);
        copy.flags = own.flags;
        const int status = JS_DefineOwnPropertyHook(o, name.c_str(), &copy, true);
        RValue_Release(&copy);
        if (status == 2) {
            ThrowNoMessage();
            return;
        }
    }
    // Reached only after each redefinition was accepted. A refusal above leaves the object
    // extensible, with the properties handled before it already restricted.
    o->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
    JS_SetResultObject(result, o);
}

void ObjectSeal(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Restrict(result, argc, args, FLAG_CONFIGURABLE); }
void ObjectFreeze(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Restrict(result, argc, args, FLAG_CONFIGURABLE | FLAG_WRITABLE);
}

void ObjectPreventExtensions(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* o = ObjectArgument(argc, args);
    if (o == nullptr) return;
    o->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
    JS_SetResultObject(result, o);
}

void SealedOrFrozen(RValue& result, int argc, RValue* args, bool frozen)
{
    ZBObjectBase* o = ObjectArgument(argc, args);
    if (o == nullptr) return;
    JS_PropertyIterator it(o, FLAG_ENUMERABLE);
    RValue name;
    // One property that is still configurable, or still writable when asking for frozen, settles
    // the answer and ends the loop.
    bool answer = true;
    while (answer && it.Next(&name)) {
        RValue own;
        OwnThroughChain(o, &own, RValue_GetString(&name));
        RValue_Release(&name);
        if ((own.flags & FLAG_CONFIGURABLE) != 0) answer = false;
        // Accessor pairs are left out of the writable test, because that attribute only has a
        // meaning for data properties.
        if (frozen && RValue_Kind(own) != KIND_UNSET && !JS_IsAccessorPair(&own) && (own.flags & FLAG_WRITABLE) != 0) {
            answer = false;
        }
    }
    // An extensible object is neither sealed nor frozen. An empty one that is not extensible
    // counts as both.
    JS_SetResultBool(result, answer && !o->IsExtensible());
}

void ObjectIsSealed(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SealedOrFrozen(result, argc, args, false); }
void ObjectIsFrozen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SealedOrFrozen(result, argc, args, true); }

void ObjectIsExtensible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (ZBObjectBase* o = ObjectArgument(argc, args)) JS_SetResultBool(result, o->IsExtensible());
}

// ---- Boolean ----

void BooleanToString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ZBObjectBase* o = JS_Receiver(self);
    if (!JS_HasClass(o, "Boolean")) {
        JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
        return;
    }
    const RValue* v = JS_PrimitiveValue(o);
    // The prototype also has the class "Boolean" and holds a false value, so
    // Boolean.prototype.toString() gives "false" and does not throw.
    JS_SetResultString(result, v == nullptr ? "unknown-bool" : RValue_ToReal(v) != 0 ? "true" : "false");
}

void BooleanValueOf(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ZBObjectBase* o = JS_Receiver(self);
    if (!JS_HasClass(o, "Boolean")) {
        JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
        return;
    }
    // Tests the raw payload bits. That works because the stored value is 1.0 or 0.0, and 0.0 has
    // no bit set.
    if (const RValue* v = JS_PrimitiveValue(o)) JS_SetResultBool(result, v->v64 != 0);
}

void BooleanCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Called without new, Boolean gives a plain boolean, and false when there is no argument.
    // BooleanConstruct makes an object instead.
    JS_SetResultBool(result, argc > 0 && JS_ToBoolean(&args[0]));
}

void BooleanConstruct(RValue& result, CScriptRef*, int argc, RValue* args) { JS_NewBooleanObject(result, nullptr, nullptr, argc, args); }

// A constructor function: the body as its call, the construct hook, and
// the prototype in internal slot 0.
CScriptRef* Constructor(JSNativeCallback body, int length, void (*construct)(RValue&, CScriptRef*, int, RValue*),
                        ZBObjectBase* prototype, uint32_t slotAttributes)
{
    CScriptRef* c = JS_NewNativeFunction(body, length, false);
    JS_SetNativeConstruct(c, construct);
    JS_SetInternalObject(c, JS_INTERNAL_SLOT0, prototype, slotAttributes);
    return c;
}

}  // namespace

void JS_NewBooleanObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The argument is read before result is written, so the answer does not depend on what the new
    // object does to result.
    const bool b = argc > 0 && JS_ToBoolean(&args[0]);
    ZBObjectBase* o = JS_NewStandardObject(&result);
    GCContextScope context(o);
    // The Boolean prototype may not be set up yet or may be gone, in which case the object
    // prototype stands in.
    o->m_prototype = JS_BooleanPrototype() != nullptr ? JS_BooleanPrototype() : JS_ObjectPrototype();
    o->m_className = "Boolean";
    JS_DefineValue(o, "[[PrimitiveValue]]", RValue_MakeReal(b ? 1.0 : 0.0, KIND_BOOL), 0);
    // Internal slot 0 gets a small object of this value's own, whose constructor property points
    // back at the value. The two refer to each other, so neither can be dropped without the other.
    ZBObjectBase* shape = ZBObjectBase_Alloc(0, KIND_UNSET, false);
    shape->m_prototype = JS_ObjectPrototype();
    shape->SetObjectProperty("constructor", o, JS_ATTR_METHOD);
    JS_SetInternalObject(o, JS_INTERNAL_SLOT0, shape, JS_ATTR_METHOD);
}

void JS_InitFunctionObject()
{
    RValue v = RValue_MakeKind(KIND_UNDEFINED);
    CScriptRef* p = RValue_CreateScriptRef(&v);
    JS_StandardShape(p, "Function", JS_CurrentFunctionPrototype());
    // Made current before the methods are defined, so that code asking for the function prototype
    // while they are created finds this object.
    JS_SetFunctionPrototype(p);
    // Replaces the "Function" name given just above. FunctionToString tests for that name, so it
    // throws when the prototype itself is the receiver.
    p->m_className = "[[Function]]";
    JS_DefineMethod(p, "toString", FunctionToString, 0);
    JS_DefineMethod(p, "apply", FunctionApply, 1);
    JS_DefineMethod(p, "call", FunctionCall, 1);
    JS_DefineMethod(p, "bind", FunctionBind, 1);
    // The prototype is a function too: calling it gives undefined.
    p->m_nativeRoutine = ReturnUndefined;
    JS_DefineNumber(p, "length", 0, 0);

    RValue cv = RValue_MakeKind(KIND_UNDEFINED);
    CScriptRef* c = RValue_CreateScriptRef(&cv);
    JS_StandardShape(c, "Function", p);
    c->m_nativeRoutine = EmptyBody;
    // instanceof throws for a function without this hook, so it is what allows Function on the
    // right-hand side.
    c->m_hasInstance = JS_HasInstance;
    JS_DefineNumber(c, "length", 0, 0);
    c->m_construct = EmptyConstruct;
    // Prototype and constructor are linked both ways: the constructor as a fixed property, the
    // prototype in internal slot 0.
    JS_DefineValue(p, "constructor", JS_ObjectValue(c), 0);
    JS_SetInternalObject(c, JS_INTERNAL_SLOT0, p, JS_ATTR_METHOD);
    DefineGlobal("Function", c);
}

void JS_InitObjectObject()
{
    ZBObjectBase* p = ZBObjectBase_Alloc(0, KIND_UNSET, false);
    CScriptRef* c = JS_NewNativeFunction(ObjectCall, 0, false);
    p->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    // This is the end of the chain, so it is shaped by hand instead of being given a prototype as
    // other objects are. Its hooks, set further down, serve objects that inherit from it and have
    // none themselves.
    p->m_prototype = nullptr;
    p->m_className = "[[Object]]";
    JS_DefineValue(p, "constructor", JS_ObjectValue(c), JS_ATTR_METHOD);
    JS_DefineMethod(p, "toString", ObjectToString, 0);
    JS_DefineMethod(p, "toLocaleString", ObjectToLocaleString, 0);
    JS_DefineMethod(p, "valueOf", ObjectValueOf, 0);
    JS_DefineMethod(p, "hasOwnProperty", ObjectHasOwnProperty, 0);
    JS_DefineMethod(p, "isPrototypeOf", ObjectIsPrototypeOf, 0);
    JS_DefineMethod(p, "propertyIsEnumerable", ObjectPropertyIsEnumerable, 0);
    p->m_ownPropertyHook = JS_GetOwnPropertyHook;
    p->m_deleteHook = JS_DeleteHook;
    p->m_defineHook = JS_DefineOwnPropertyHook;
    JS_SetObjectPrototype(p);
    // Links the function prototype beneath this one, so that functions inherit the Object methods.
    // It takes effect only if JS_InitFunctionObject has run before.
    if (ZBObjectBase* fp = JS_CurrentFunctionPrototype()) fp->m_prototype = p;
    // The function was created with length 0; scripts are to see 1.
    c->SetIntProperty("length", 1, 0);
    // The last column is the length handed to JS_DefineMethod. The bodies cope with fewer
    // arguments through JS_Arg or argc.
    static const struct {
        const char* name;
        JSNativeCallback body;
        int length;
    } kFunctions[] = {
        {"getPrototypeOf", ObjectGetPrototypeOf, 1}, {"getOwnPropertyDescriptor", ObjectGetOwnPropertyDescriptor, 2},
        {"getOwnPropertyNames", ObjectGetOwnPropertyNames, 1}, {"create", ObjectCreate, 2},
        {"defineProperty", ObjectDefineProperty, 3}, {"defineProperties", ObjectDefineProperties, 2},
        {"seal", ObjectSeal, 1}, {"freeze", ObjectFreeze, 1}, {"preventExtensions", ObjectPreventExtensions, 1},
        {"isSealed", ObjectIsSealed, 1}, {"isFrozen", ObjectIsFrozen, 1}, {"isExtensible", ObjectIsExtensible, 1},
        {"keys", ObjectKeys, 1},
    };
    for (const auto& f : kFunctions) JS_DefineMethod(c, f.name, f.body, f.length);
    JS_SetNativeConstruct(c, ObjectConstruct);
    JS_SetInternalObject(c, JS_INTERNAL_SLOT0, p, JS_ATTR_METHOD);
    DefineGlobal("Object", c);
}

void JS_InitBooleanObject()
{
    ZBObjectBase* p = JS_NewStandardObject();
    p->m_className = "Boolean";
    // Kept as the prototype for the objects JS_NewBooleanObject makes from here on; those made
    // earlier stay with the object prototype.
    g_booleanPrototype = p;
    // The prototype counts as a Boolean itself and needs a value for toString and valueOf to read.
    JS_DefineValue(p, "[[PrimitiveValue]]", RValue_MakeReal(0.0, KIND_BOOL), 0);
    JS_DefineMethod(p, "toString", BooleanToString, 0, 0);
    JS_DefineMethod(p, "valueOf", BooleanValueOf, 0, 0);
    CScriptRef* c = Constructor(BooleanCall, 0, BooleanConstruct, p, JS_ATTR_METHOD);
    JS_DefineValue(p, "constructor", JS_ObjectValue(c), 0);
    DefineGlobal("Boolean", c);
}

