// The standard objects of script-object mode, built on a global object as a
// game load builds them and driven through their function objects: each
// family's methods over a table of cases (main paths, errors and the edge
// cases that matter), the set-up's shape, and the thrown errors' reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "runner/jsobject/js_builtins.h"
#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_function.h"
#include "runner/jsobject/js_object.h"
#include "runner/object/variable_access.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_string.h"
#include "runner/script/value_convert.h"
#include "tests/support/ending_error_capture.h"

namespace {

// Values made by a test, released when it ends.
class Js {
public:
    // Values go in through Keep, and a test declares its Js as a local of the test body. The
    // releases therefore run before the fixture's TearDown, while the global object still stands.
    ~Js()
    {
        for (RValue& v : m_values) RValue_Release(&v);
    }
    // Takes over one reference. The value handed back is a plain copy sharing that reference, so a
    // caller must neither release it nor keep it a second time, or the reference would be dropped
    // twice.
    RValue Keep(RValue v)
    {
        m_values.push_back(v);
        return v;
    }
    RValue Str(const char* text)
    {
        RValue v = RValue_MakeKind(KIND_UNDEFINED);
        RValue_CreateString(&v, text);
        return Keep(v);
    }
    // Num, Undefined and Obj only wrap what they are given and register nothing, so their results
    // are not released at the end of the test.
    static RValue Num(double d) { return RValue_MakeReal(d); }
    static RValue Undefined() { return RValue_MakeKind(KIND_UNDEFINED); }
    static RValue Obj(ZBObjectBase* o) { return JS_ObjectValue(o); }

    // Reads a property from any value that converts to an object, so a plain number or string can
    // be asked for its methods as well. A value that does not convert answers undefined instead of
    // failing the test.
    RValue Get(const RValue& object, const char* name)
    {
        RValue o = RValue_MakeKind(KIND_UNDEFINED);
        if (F_JS_ToObject(&o, &object) != JS_OK) return Undefined();
        Keep(o);
        // Starting from the unset kind keeps two answers apart: a name that is not found prints as
        // "<absent>", while a property holding undefined prints as "undefined". The String index
        // cases rely on this for "01" and "2".
        RValue v = RValue_MakeKind(KIND_UNSET);
        JS_GetProperty(o.pObj, &v, name);
        return Keep(v);
    }
    RValue Global(const char* name) { return Get(Obj(g_pGlobal), name); }
    // object.name(args...) with the object wrapped as a call wraps it.
    RValue Call(const RValue& object, const char* name, std::initializer_list<RValue> args = {})
    {
        // The receiver passed on is the wrapper object, so a method called on 5 sees a Number
        // object. A method name that is not found does not fail here: Apply gets a value it cannot
        // call and answers undefined.
        RValue o = RValue_MakeKind(KIND_UNDEFINED);
        if (F_JS_ToObject(&o, &object) != JS_OK) return Undefined();
        Keep(o);
        RValue f = RValue_MakeKind(KIND_UNSET);
        JS_GetProperty(o.pObj, &f, name);
        Keep(f);
        return Apply(o.pObj, f, args);
    }
    // Calls f with the receiver exactly as given, null included, which lets a test run a method on
    // an object that does not own it. A value that is not callable yields undefined silently.
    RValue Apply(ZBObjectBase* receiver, const RValue& f, std::initializer_list<RValue> args)
    {
        // The elements of an initializer list are const, and the call wants a pointer it may write
        // through, so the arguments are copied into a vector that lives until the call returns.
        std::vector<RValue> list(args);
        RValue result = Undefined();
        if (RValue_Kind(f) == KIND_OBJECT && JS_IsCallableObject(f.pObj)) {
            JS_CallFunction(receiver, &result, static_cast<CScriptRef*>(f.pObj), static_cast<int>(list.size()), list.data());
        }
        return Keep(result);
    }
    // Runs a global constructor through its construct entry, without the callable check Apply
    // makes. The name must therefore be that of a global function object that can construct.
    RValue New(const char* constructor, std::initializer_list<RValue> args = {})
    {
        RValue c = Global(constructor);
        std::vector<RValue> list(args);
        RValue result = Undefined();
        auto* f = static_cast<CScriptRef*>(c.pObj);
        f->m_construct(result, f, static_cast<int>(list.size()), list.data());
        return Keep(result);
    }
    // An Array of the values (elements enumerable, as a literal makes them).
    RValue List(std::initializer_list<RValue> values)
    {
        // Stores the elements directly and does not go through the Array constructor, so a list of
        // the single number 3 is an array of one element, where New("Array") with 3 gives a length
        // of 3 and no elements.
        RValue out = Undefined();
        ZBObjectBase* a = JS_CreateArray(&out, static_cast<int>(values.size()));
        uint32_t i = 0;
        // The store takes a reference of its own for the array, so the values passed in stay owned
        // by whoever kept them; the reference count test of the array storage relies on it.
        for (const RValue& v : values) JS_ArrayStoreElement(JS_ArrayElements(a), i++, &v, JS_ATTR_ALL);
        return Keep(out);
    }
    // Turns a result into the text the case tables compare. The two markers in angle brackets make
    // an unset value and a failed conversion visible as ordinary mismatches, and being static it
    // also serves the native callbacks, which have no Js at hand.
    static std::string Text(const RValue& v)
    {
        if (RValue_Kind(v) == KIND_UNSET) return "<absent>";
        RValue text = RValue_MakeKind(KIND_UNSET);
        if (JS_ToString(&text, &v) != JS_OK) return "<failed>";
        // A std::string must not be built from a null pointer, so a missing text becomes an empty
        // one. The copy is made before the release below, which may free the characters.
        std::string s = RValue_GetString(&text) != nullptr ? RValue_GetString(&text) : "";
        RValue_Release(&text);
        return s;
    }

private:
    std::vector<RValue> m_values;
};

// A native callback for the element methods: x * 2.
void Doubles(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A call without arguments gives 0, so the callback never reads past the arguments it was
    // handed.
    RValue_SetReal(&result, argc > 0 ? RValue_ToReal(&args[0]) * 2 : 0);
}
// Reducer for the reduce cases: it adds the accumulator and the element and ignores the further
// arguments. Over 1, 2, 3 it gives 3 and then 6, or 16 when started from 10.
void Sum(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetReal(&result, argc > 1 ? RValue_ToReal(&args[0]) + RValue_ToReal(&args[1]) : 0);
}
// Comparator for a numeric sort: negative when the first value belongs first. For 9 and 10 it
// gives -1, so 10, 9, 1 sorts to 1, 9, 10, where the default text order would put 10 before 9.
void Difference(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetReal(&result, argc > 1 ? RValue_ToReal(&args[0]) - RValue_ToReal(&args[1]) : 0);
}
// Counts the calls of IsBig to show where an element method stops. A test must set it to 0 before
// the call it measures and read it straight after, since later uses of IsBig add to it.
int g_calls = 0;
void IsBig(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ++g_calls;
    // Assigning an RValue does not drop what it held, so the old result is released first. The new
    // one is a real number carrying the boolean kind.
    RValue_Release(&result);
    result = RValue_MakeReal(argc > 0 && RValue_ToReal(&args[0]) > 2 ? 1 : 0, KIND_BOOL);
}
// Raises an error from inside a callback, to show that it passes out through the array method that
// made the call with its message unchanged.
void Throws(RValue&, CInstance*, CInstance*, int, RValue*) { JS_ThrowTypeError("from the callback"); }
// A comparator that grows the array it sorts (its storage moves).
ZBObjectBase* g_growing = nullptr;
// The test must point g_growing at the array being sorted before it starts the sort.
void GrowsWhileComparing(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue extra = RValue_MakeReal(0);
    ZBObjectBase* e = JS_ArrayElements(g_growing);
    // The slot count is read anew for each store, so the 16 zeros go one after another behind the
    // present end.
    for (int i = 0; i < 16; ++i) JS_ArrayStoreElement(e, e->m_slotCount, &extra, JS_ATTR_METHOD);
    // The arguments are read only after the array has grown. If the sort handed over pointers into
    // the array's old storage, they would be stale by now and the order would come out wrong.
    RValue_SetReal(&result, argc > 1 ? RValue_ToReal(&args[0]) - RValue_ToReal(&args[1]) : 0);
}
// A replace callback: its arguments joined by "|".
void JoinsStandardArguments(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // An argument that is unset appears as "<absent>", so the joined text shows both how many
    // arguments arrived and which of them had no value.
    std::string text;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) text.push_back('|');
        text.append(Js::Text(args[i]));
    }
    RValue_SetString(&result, text.c_str());
}

// Gives each test a global object and standard objects of its own, and holds the helpers that need
// the fixture's state or the error capture.
class StandardObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Script-object mode: the global object's properties take the name
        // slots every object shares.
        m_collector = g_GCEnabled;
        // The order matters: the mode flag goes on before the global object is created, and that
        // object must exist before the standard objects are installed on it.
        g_GCEnabled = true;
        Variable_CreateGlobalObject(0);
        JS_InitStandardObjects();
    }
    void TearDown() override
    {
        // Undoes the set-up while the mode flag is still on; the flag gets its former value back
        // last, so tests that run afterwards see the mode they started with.
        JS_ResetExceptions();
        Variable_FreeGlobalObject();
        JS_ResetPrototypes();
        g_GCEnabled = m_collector;
    }
    // The flag's value from before the test, kept so that TearDown can put it back.
    bool m_collector = false;
    // Wraps a C++ callback as a function object whose declared length is 0. Tests that need
    // another length, as the bind cases do, create the function themselves.
    RValue Native(JSNativeCallback body) { return Js::Obj(JS_NewNativeFunction(body, 0, false)); }
    // The report of the error a body throws (no handler outside a run).
    static std::string Thrown(const std::function<void()>& body)
    {
        // Runs the body under the capture, so that an error which would end the game comes back as
        // a value the test can compare. A body that throws nothing gives a marker text instead.
        EndingErrorCapture capture;
        auto error = capture.Run(body);
        // Clears the exception state at once, since many tests call Thrown several times and go on
        // using the objects in between.
        JS_ResetExceptions();
        if (!error.has_value()) return "<nothing thrown>";
        const std::string what = error->what();
        const std::string lead = "exception ";
        const size_t at = what.find(lead);
        // Cuts the report down to what follows "exception " on its line, so "exception TypeError:
        // NoMessage" gives "TypeError: NoMessage". Without a line end the count is huge and substr
        // stops at the end of the text; without the lead the whole report is returned, which makes
        // the mismatch readable.
        const size_t end = what.find('\n', at);
        return at == std::string::npos ? what : what.substr(at + lead.size(), end - at - lead.size());
    }
};

using Case = std::pair<std::string, std::string>;  // result text, expected

// The vector is complete before the first comparison, and a braced list is evaluated from left to
// right. Cases with side effects therefore run in table order, and a value needed from between two
// steps must be saved before the table.
void ExpectAll(const std::vector<Case>& cases)
{
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch. The number printed
    // counts from 0.
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
}

TEST_F(StandardObjects, SetUpShapesTheGlobalObjectAndThePrototypeChains)
{
    Js js;
    ZBObjectBase* op = JS_ObjectPrototype();
    // The chain checks below follow this pointer, so the test stops here if it is null.
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->m_prototype, nullptr);
    EXPECT_EQ(JS_FunctionPrototype()->m_prototype, op);
    EXPECT_EQ(JS_FunctionPrototype()->m_kind, OBJECT_KIND_SCRIPTREF) << "Function.prototype is callable";
    EXPECT_EQ(g_pGlobal->m_prototype, nullptr) << "the first set-up gives the global object no prototype";
    RValue nan = js.Global("NaN");
    // NaN is unequal even to itself, so the number is tested with isnan and not compared.
    EXPECT_TRUE(std::isnan(nan.val));
    // Only "cv" and "global" are enumerable among the global object's own names.
    EXPECT_EQ(Js::Text(js.Call(js.Global("Object"), "keys", {Js::Obj(g_pGlobal)})), "cv,global");
    // The first argument given to "call" is the receiver, so the real arguments start at the
    // second. The parseInt case takes in a leading space, a sign and a hex prefix: 0x1F is 31,
    // hence -31.
    ExpectAll({
        {Js::Text(js.Call(js.Global("Error"), "call", {})), "Error"},
        {Js::Text(js.Call(js.Global("isNaN"), "call", {Js::Undefined(), js.Str("Infinity")})), "false"},
        {Js::Text(js.Call(js.Global("parseInt"), "call", {Js::Undefined(), js.Str(" -0x1F")})), "-31"},
    });
    // Each error prototype has its own toString, inheriting from Error.prototype.
    RValue typeError = js.New("TypeError", {js.Str("t")});
    ZBObjectBase* typeProto = typeError.pObj->m_prototype;
    ASSERT_NE(typeProto, nullptr);
    // Two steps up from TypeError.prototype lead over Error.prototype to Object.prototype.
    EXPECT_EQ(typeProto->m_prototype->m_prototype, op);
    // Compares the function objects themselves: equal pointers would mean that the two prototypes
    // share a single toString.
    EXPECT_NE(typeProto->FindProperty("toString")->pObj, typeProto->m_prototype->FindProperty("toString")->pObj);
}

TEST_F(StandardObjects, ObjectConstructorAndPrototype)
{
    Js js;
    RValue Object = js.Global("Object");
    ZBObjectBase* p = JS_NewStandardObject();
    p->SetRealProperty("inherited", 1, JS_ATTR_ALL);
    // Object.create(p, {x: {value: 1}})
    ZBObjectBase* props = JS_NewStandardObject();
    ZBObjectBase* descriptor = JS_NewStandardObject();
    descriptor->SetRealProperty("value", 1, JS_ATTR_ALL);
    props->SetObjectProperty("x", descriptor, JS_ATTR_ALL);
    // The second argument maps names to descriptors, so x must come out as 1, the descriptor's
    // value, and not as the descriptor object.
    RValue made = js.Call(Object, "create", {Js::Obj(p), Js::Obj(props)});
    ASSERT_EQ(RValue_Kind(made), KIND_OBJECT);
    EXPECT_EQ(made.pObj->m_prototype, p);
    ZBObjectBase* mixed = JS_NewStandardObject();
    mixed->SetRealProperty("shown", 1, JS_ATTR_ALL);
    // Writable only, so "hidden" is left out of keys but present in getOwnPropertyNames.
    mixed->SetRealProperty("hidden", 2, FLAG_WRITABLE);
    // A value of 0 must not make a name disappear from the walk: "nothing" is expected in both
    // name lists.
    mixed->SetRealProperty("nothing", 0, JS_ATTR_ALL);
    RValue m = Js::Obj(mixed);
    // The name lists are sorted before they are compared, so the cases do not depend on the order
    // of the walk. Note the two kinds of answer: hasOwnProperty gives a boolean that reads "true",
    // propertyIsEnumerable a number that reads "1". Object.prototype shows its own class name,
    // hence the double brackets in its text.
    ExpectAll({
        {Js::Text(js.Get(made, "x")), "1"},
        {Js::Text(js.Call(made, "hasOwnProperty", {js.Str("x")})), "true"},
        {Js::Text(js.Call(made, "hasOwnProperty", {js.Str("inherited")})), "false"},
        {Js::Text(js.Call(Js::Obj(p), "isPrototypeOf", {made})), "true"},
        {Js::Text(js.Call(Js::Obj(p), "isPrototypeOf", {Js::Num(5)})), "false"},
        {Js::Text(js.Call(js.Call(Object, "keys", {m}), "sort")), "nothing,shown"},
        {Js::Text(js.Call(js.Call(Object, "getOwnPropertyNames", {m}), "sort")), "hidden,nothing,shown"},
        {Js::Text(js.Call(m, "propertyIsEnumerable", {js.Str("shown")})), "1"},
        {Js::Text(js.Call(m, "propertyIsEnumerable", {js.Str("hidden")})), "0"},
        {Js::Text(js.Call(Object, "getPrototypeOf", {Js::Obj(JS_ObjectPrototype())})), "null"},
        {Js::Text(js.Call(m, "toString")), "[object Object]"},
        {Js::Text(js.Call(Js::Obj(JS_ObjectPrototype()), "toString")), "[object [[Object]]]"},
        {Js::Text(js.Call(js.List({Js::Num(1)}), "toLocaleString")), "1"},
        {Js::Text(js.Get(js.Call(Object, "getOwnPropertyDescriptor", {m, js.Str("hidden")}), "writable")), "true"},
        {Js::Text(js.Call(Object, "getOwnPropertyDescriptor", {m, js.Str("none")})), "undefined"},
        {Js::Text(js.New("Object", {Js::Num(3)})), "3"},
        {std::string(js.New("Object", {Js::Num(3)}).pObj->m_className), "Number"},
        {Js::Text(js.Call(Object, "call", {Js::Undefined(), Js::Undefined()})), "[object Object]"},
    });
    // An object passed to the constructor comes back as the same pointer, while a number is
    // wrapped, as the Number case in the table shows.
    EXPECT_EQ(js.New("Object", {m}).pObj, mixed) << "new Object(obj) is obj";
    EXPECT_EQ(js.Call(Object, "create", {RValue_MakeKind(KIND_NULL)}).pObj->m_prototype, nullptr);

    // seal and freeze, and what isSealed / isFrozen answer.
    ZBObjectBase* sealed = JS_NewStandardObject();
    sealed->SetRealProperty("a", 1, JS_ATTR_ALL);
    js.Call(Object, "seal", {Js::Obj(sealed)});
    ZBObjectBase* frozen = JS_NewStandardObject();
    frozen->SetRealProperty("a", 1, JS_ATTR_ALL);
    js.Call(Object, "freeze", {Js::Obj(frozen)});
    ZBObjectBase* hiddenOnly = JS_NewStandardObject();
    // The one property is configurable but not enumerable. Once the object is closed to new
    // properties, isSealed answers true for it all the same.
    hiddenOnly->SetRealProperty("h", 1, FLAG_CONFIGURABLE);
    js.Call(Object, "preventExtensions", {Js::Obj(hiddenOnly)});
    // The sealed object is not frozen, because its property can still be written, while the frozen
    // one counts as sealed too. The mixed object was never closed to new properties and so is not
    // sealed.
    ExpectAll({
        {Js::Text(js.Call(Object, "isSealed", {Js::Obj(sealed)})), "true"},
        {Js::Text(js.Call(Object, "isFrozen", {Js::Obj(sealed)})), "false"},
        {Js::Text(js.Call(Object, "isFrozen", {Js::Obj(frozen)})), "true"},
        {Js::Text(js.Call(Object, "isSealed", {Js::Obj(frozen)})), "true"},
        {Js::Text(js.Call(Object, "isSealed", {Js::Obj(hiddenOnly)})), "true"},
        {Js::Text(js.Call(Object, "isExtensible", {Js::Obj(frozen)})), "false"},
        {Js::Text(js.Call(Object, "isSealed", {m})), "false"},
    });
    RValue one = Js::Num(9);
    // The write of 9 to the frozen property is dropped without an error, so the read below still
    // gives 1.
    JS_PutProperty(frozen, &one, "a", false);
    EXPECT_EQ(Js::Text(js.Get(Js::Obj(frozen), "a")), "1") << "a frozen property keeps its value";

    // defineProperties checks every descriptor before defining anything.
    ZBObjectBase* target = JS_NewStandardObject();
    ZBObjectBase* both = JS_NewStandardObject();
    // A descriptor with both a value and a getter is contradictory, and that is what makes "bad"
    // fail.
    both->SetRealProperty("value", 1, JS_ATTR_ALL);
    both->SetObjectProperty("get", JS_NewNativeFunction(Doubles, 0, false), JS_ATTR_ALL);
    ZBObjectBase* list = JS_NewStandardObject();
    // The valid descriptor is added before the failing one, so a version that defined as it went
    // would leave "good" on the target.
    list->SetObjectProperty("good", descriptor, JS_ATTR_ALL);
    list->SetObjectProperty("bad", both, JS_ATTR_ALL);
    EXPECT_EQ(Thrown([&] { js.Call(Object, "defineProperties", {Js::Obj(target), Js::Obj(list)}); }), "TypeError: NoMessage");
    // Starting from unset makes the check meaningful: the kind changes only if the property is
    // found on the target itself.
    RValue good = RValue_MakeKind(KIND_UNSET);
    JS_GetOwnProperty(target, &good, "good");
    EXPECT_EQ(RValue_Kind(good), KIND_UNSET) << "nothing defined before the failing descriptor";
    EXPECT_EQ(Thrown([&] { js.Call(Object, "keys", {Js::Num(1)}); }), "TypeError: NoMessage");
}

TEST_F(StandardObjects, FunctionCallApplyAndBind)
{
    Js js;
    RValue join = Native(JoinsStandardArguments);
    ZBObjectBase* args = JS_NewStandardObject();
    // An array-like whose length says 2 while only index 0 exists. In the apply case the second
    // argument therefore arrives unset and the text is "7|<absent>".
    args->SetRealProperty("length", 2, JS_ATTR_ALL);
    args->SetRealProperty("0", 7, JS_ATTR_ALL);
    // A native answering its receiver's class.
    RValue receiverClass = Native([](RValue& result, CInstance* self, CInstance*, int, RValue*) {
        // The receiver arrives typed as an instance but is an object here. With it the table shows
        // that a missing or null receiver becomes the global object and that 5 becomes a Number
        // object.
        auto* o = reinterpret_cast<ZBObjectBase*>(self);
        RValue_SetString(&result, o == nullptr ? "none" : o == g_pGlobal ? "global" : o->m_className);
    });
    // The declared length of 3 serves the bind cases: one bound argument leaves 2, and four give
    // 0, not -1.
    CScriptRef* three = JS_NewNativeFunction(JoinsStandardArguments, 3, false);
    RValue bound = js.Call(Js::Obj(three), "bind", {Js::Obj(g_pGlobal), Js::Num(1)});
    // The bound call gets only 2 as its argument and still answers "1|2", since bound arguments go
    // in front. The text of a native function is compared only up to "function ", so its remainder
    // is free to change.
    ExpectAll({
        {Js::Text(js.Call(join, "call", {Js::Undefined(), Js::Num(1), js.Str("a")})), "1|a"},
        {Js::Text(js.Call(receiverClass, "call", {})), "global"},
        {Js::Text(js.Call(receiverClass, "call", {Js::Num(5)})), "Number"},
        {Js::Text(js.Call(receiverClass, "call", {RValue_MakeKind(KIND_NULL)})), "global"},
        {Js::Text(js.Call(join, "apply", {Js::Undefined(), Js::Undefined()})), ""},
        {Js::Text(js.Call(join, "apply", {Js::Undefined(), Js::Obj(args)})), "7|<absent>"},
        {Js::Text(js.Call(join, "apply", {Js::Undefined(), js.List({Js::Num(1), Js::Num(2)})})), "1|2"},
        {Js::Text(js.Get(bound, "length")), "2"},
        {Js::Text(js.Get(js.Call(Js::Obj(three), "bind", {Js::Undefined(), Js::Num(1), Js::Num(2), Js::Num(3), Js::Num(4)}), "length")), "0"},
        {Js::Text(js.Apply(nullptr, bound, {Js::Num(2)})), "1|2"},
        {Js::Text(js.Get(bound, "[[BoundArgs]]")), "1"},
        {Js::Text(js.Apply(nullptr, Js::Obj(JS_FunctionPrototype()), {})), "undefined"},
        {Js::Text(js.Call(join, "toString")).substr(0, 9), "function "},
    });
    EXPECT_EQ(Thrown([&] { js.Call(join, "apply", {Js::Undefined(), Js::Num(7)}); }),
              "TypeError: Second argument to Function.prototype.apply is not an object");
    EXPECT_EQ(Thrown([&] { js.Get(bound, "caller"); }), "TypeError: NoMessage");
    EXPECT_EQ(Thrown([&] { js.Call(Js::Obj(JS_FunctionPrototype()), "toString"); }), "TypeError: NoMessage");
    // The receiver is a plain object handed straight to Function.prototype.call, which is why this
    // goes through Apply: Call would look the method up on that object.
    EXPECT_EQ(Thrown([&] { js.Apply(JS_NewStandardObject(), js.Get(js.Global("Function"), "call"), {}); }),
              "TypeError: Using Function.prototype.call on a non-callable object");
}

TEST_F(StandardObjects, BooleanAndErrors)
{
    Js js;
    RValue empty = js.New("Boolean", {js.Str("")});
    // The wrapper's stored value is overwritten with an unset one in place, through the pointer
    // FindProperty returns. Its text is then "unknown-bool", neither true nor false.
    RValue deleted = js.New("Boolean", {Js::Num(1)});
    *deleted.pObj->FindProperty("[[PrimitiveValue]]") = RValue_MakeKind(KIND_UNSET);
    RValue ranged = js.New("RangeError", {js.Str("oops")});
    ZBObjectBase* named = JS_NewStandardObject();
    // The class name alone makes this plain object acceptable to the error toString. With an empty
    // name the text is just the message, without the colon.
    named->m_className = "Error";
    named->SetStringProperty("name", "", JS_ATTR_ALL);
    named->SetStringProperty("message", "only the message", JS_ATTR_ALL);
    // Boolean objects print the value they wrap, so the one built from an empty string reads
    // "false". An error without a message prints its name alone.
    ExpectAll({
        {Js::Text(js.New("Boolean", {Js::Num(0)})), "false"},
        {Js::Text(js.New("Boolean", {js.Str("x")})), "true"},
        {Js::Text(js.New("Boolean")), "false"},
        {Js::Text(empty), "false"},
        {Js::Text(deleted), "unknown-bool"},
        {Js::Text(js.Call(js.Global("Boolean"), "call", {Js::Undefined(), js.Str("x")})), "true"},
        {Js::Text(ranged), "RangeError: oops"},
        {Js::Text(js.New("RangeError")), "RangeError"},
        {Js::Text(js.Apply(named, js.Get(ranged, "toString"), {})), "only the message"},
        {Js::Text(js.Get(ranged, "message")), "oops"},
    });
    // valueOf is taken from a real Boolean and applied to a plain object, which has no value to
    // give.
    EXPECT_EQ(Thrown([&] { js.Apply(JS_NewStandardObject(), js.Get(js.New("Boolean"), "valueOf"), {}); }),
              "TypeError: Boolean.valueOf : object is not a Boolean");
    // The prototype of the errors is not itself accepted as a receiver by its own toString.
    ZBObjectBase* errorProto = JS_ErrorPrototype("Error");
    EXPECT_EQ(Thrown([&] { js.Call(Js::Obj(errorProto), "toString"); }), "TypeError: NoMessage");
}

TEST_F(StandardObjects, ArrayConstructorAndStorage)
{
    Js js;
    // A single number is taken as a length and creates no elements, whereas the single string "3"
    // becomes an element of an array of length 1.
    RValue three = js.New("Array", {Js::Num(3)});
    // Elements made by the constructor are not enumerable, so keys gives nothing for them although
    // getOwnPropertyNames lists 0 and 1. The same values from List are enumerable. Array.prototype
    // does not count as an array here.
    ExpectAll({
        {Js::Text(js.Get(three, "length")), "3"},
        {Js::Text(js.Call(three, "hasOwnProperty", {js.Str("0")})), "false"},
        {Js::Text(js.New("Array", {js.Str("3")})), "3"},
        {Js::Text(js.Get(js.New("Array", {js.Str("3")}), "length")), "1"},
        {Js::Text(js.New("Array", {Js::Num(1), Js::Num(2)})), "1,2"},
        {Js::Text(js.Get(js.New("Array"), "length")), "0"},
        {Js::Text(js.Call(js.Global("Array"), "isArray", {Js::Obj(JS_ArrayPrototype())})), "false"},
        {Js::Text(js.Call(js.Global("Array"), "isArray", {three})), "true"},
        {Js::Text(js.Call(js.Global("Object"), "keys", {js.New("Array", {Js::Num(7), Js::Num(8)})})), ""},
        {Js::Text(js.Call(js.Global("Object"), "getOwnPropertyNames", {js.New("Array", {Js::Num(7), Js::Num(8)})})),
         "length,0,1"},
        {Js::Text(js.Call(js.Global("Object"), "keys", {js.List({Js::Num(7), Js::Num(8)})})), "0,1"},
    });
    // A negative length, a fractional one and 2 to the power 32, which is one more than a 32-bit
    // length can hold.
    for (const double bad : {-1.0, 1.5, 4294967296.0}) {
        EXPECT_EQ(Thrown([&] { js.New("Array", {Js::Num(bad)}); }), "RangeError: NoMessage") << bad;
    }
    // Reading an element hands out a shallow copy: the element's string keeps
    // exactly the references of its holders (the array and the test's own).
    RValue text = js.Str("kept");
    RValue holder = js.List({text});
    // Repeating the reads lets a reference gained or lost per read add up, so that it shows in the
    // count below.
    for (int i = 0; i < 3; ++i) {
        RValue read = RValue_MakeKind(KIND_UNSET);
        JS_GetProperty(holder.pObj, &read, "0");
        RValue_Release(&read);
        RValue found;
        // Nothing releases this value, unlike the one above: the find hands out the element
        // without adding a reference for the caller.
        JS_FindProperty(holder.pObj, &found, "0");
    }
    EXPECT_EQ(text.pRefString->m_refCount, 2);
    // Growth: by half the capacity, or to the index written.
    RValue grown = Js::Undefined();
    ZBObjectBase* a = JS_CreateArray(&grown, 4);
    // JS_CreateArray wrote into a local value, so that value has to be registered by hand to be
    // released.
    js.Keep(grown);
    ZBObjectBase* e = JS_ArrayElements(a);
    RValue x = Js::Num(1);
    // Half of the capacity 4 would give 6 places, too few for index 6, so the capacity becomes
    // exactly 7.
    JS_ArrayStoreElement(e, 6, &x, 6);
    EXPECT_EQ(e->m_slotCapacity, 7u);
    // Index 7 is one past the capacity of 7. Growing by half adds 3, which gives 10 and is enough.
    JS_ArrayStoreElement(e, 7, &x, 6);
    EXPECT_EQ(e->m_slotCapacity, 10u);
    // Indices 0 to 5 print as empty texts, followed by the two stored ones.
    EXPECT_EQ(Js::Text(grown), ",,,,,,1,1") << "the places before the index become undefined";
    // Defining a numeric name stores the element whatever the descriptor says.
    RValue v = Js::Num(5);
    // The descriptor asks for enumerable only, yet the stored slot ends up with the attributes of
    // JS_ATTR_METHOD. The comparison is masked, so other bits in the flags do not matter.
    v.flags = FLAG_ENUMERABLE;
    EXPECT_EQ(JS_DefineOwnProperty(a, "2", &v, false), 1);
    EXPECT_EQ(e->m_slots[2].flags & JS_ATTR_MASK, JS_ATTR_METHOD);
}

TEST_F(StandardObjects, ArrayPrototypeMethods)
{
    Js js;
    const auto n = Js::Num;
    RValue pushed = js.List({n(1), n(2)});
    // Methods that change their array run before the table, so that both the value returned and
    // the array left behind can be checked.
    RValue pushCount = js.Call(pushed, "push", {n(3)});
    ZBObjectBase* arrayLike = JS_NewStandardObject();
    arrayLike->SetRealProperty("length", 1, JS_ATTR_ALL);
    // push works on any object with a length: from 1 it writes the name "1" and answers the new
    // length 2.
    RValue likeCount = js.Apply(arrayLike, js.Get(pushed, "push"), {js.Str("x")});
    RValue empty = js.List({});
    RValue emptyPop = js.Call(empty, "pop");
    RValue spliced = js.List({n(0), n(1), n(2), n(3)});
    // From index 1 two elements are taken out and x goes in: 1 and 2 are returned, and 0, x, 3
    // remain.
    RValue removed = js.Call(spliced, "splice", {n(1), n(2), js.Str("x")});
    RValue unshifted = js.List({js.Str("one"), js.Str("two")});
    RValue unshiftCount = js.Call(unshifted, "unshift", {n(0)});
    // [1, absent, 3]
    RValue holes = js.New("Array", {n(3)});
    // The value stored at index 0 is the count pushCount, which is 3, so the array reads 3,
    // absent, 3 in the join and concat cases.
    JS_ArrayStoreElement(JS_ArrayElements(holes.pObj), 0, &pushCount, JS_ATTR_METHOD);
    RValue three = n(3);
    JS_ArrayStoreElement(JS_ArrayElements(holes.pObj), 2, &three, JS_ATTR_METHOD);
    RValue deleted = js.List({n(1), n(2)});
    RValue ignored = Js::Undefined();
    // A deleted element leaves an empty place that join still separates, giving "-2", whereas the
    // place never filled in the array above is passed over together with its separator, giving
    // "3-3".
    JS_DeleteHook(deleted.pObj, &ignored, "0", false);
    RValue reversed = js.List({n(1), n(2), n(3), n(4)});
    js.Call(reversed, "reverse");
    RValue shifted = js.List({n(5), n(6)});
    RValue first = js.Call(shifted, "shift");
    RValue unsorted = js.List({n(10), n(9), Js::Undefined(), n(1)});
    // Without a comparator the elements are ordered as texts, so 10 comes before 9, and undefined
    // goes last, which prints as the trailing comma.
    js.Call(unsorted, "sort");
    RValue byNumber = js.List({n(10), n(9), n(1)});
    js.Call(byNumber, "sort", {Native(Difference)});
    // With 1, 3, 5 the search stops at 3, the first value above 2, so two calls are counted. The
    // count is copied at once because the table uses IsBig again.
    g_calls = 0;
    RValue some = js.Call(js.List({n(1), n(3), n(5)}), "some", {Native(IsBig)});
    const int someCalls = g_calls;
    // undefined and null both join as empty texts, but an undefined separator is written out as
    // "undefined". indexOf compares without conversion, so "1" is not found among numbers. On an
    // empty array every is true and some is false, and reduce without a start value leaves its
    // result unset. The reduceRight case shows the callback's arguments in order: accumulator,
    // element, index and array.
    ExpectAll({
        {Js::Text(pushCount), "3"},
        {Js::Text(pushed), "1,2,3"},
        {Js::Text(likeCount), "2"},
        {Js::Text(js.Get(Js::Obj(arrayLike), "1")), "x"},
        {Js::Text(emptyPop), "undefined"},
        {Js::Text(js.Get(empty, "length")), "0"},
        {Js::Text(removed), "1,2"},
        {Js::Text(spliced), "0,x,3"},
        {Js::Text(unshiftCount), "3"},
        {Js::Text(unshifted), "0,one,two"},
        {Js::Text(js.Call(js.List({n(1), Js::Undefined(), RValue_MakeKind(KIND_NULL), n(2)}), "join", {js.Str("-")})), "1---2"},
        {Js::Text(js.Call(holes, "join", {js.Str("-")})), "3-3"},
        {Js::Text(js.Call(deleted, "join", {js.Str("-")})), "-2"},
        {Js::Text(js.Call(js.List({n(1), n(2)}), "join", {Js::Undefined()})), "1undefined2"},
        {Js::Text(js.Call(empty, "join")), ""},
        {Js::Text(reversed), "4,3,2,1"},
        {Js::Text(first), "5"},
        {Js::Text(shifted), "6"},
        {Js::Text(js.Call(js.List({n(1)}), "concat", {n(2), js.List({n(3)})})), "1,2,3"},
        {Js::Text(js.Call(js.List({n(1)}), "concat", {holes})), "1,3,3"},
        {Js::Text(js.Call(js.List({n(1), n(2), n(3), n(4), n(5)}), "slice", {n(-2)})), "4,5"},
        {Js::Text(js.Get(js.Call(js.List({n(1), n(2)}), "slice", {n(1), n(1)}), "length")), "0"},
        {Js::Text(js.Call(js.List({n(1)}), "indexOf", {js.Str("1")})), "-1"},
        {Js::Text(js.Call(js.List({n(1), n(2), n(1)}), "indexOf", {n(1), n(1)})), "2"},
        {Js::Text(js.Call(js.List({n(1)}), "indexOf", {n(1), n(-1)})), "-1"},
        {Js::Text(js.Call(js.List({n(1), n(2), n(1)}), "lastIndexOf", {n(1), n(99)})), "2"},
        {Js::Text(unsorted), "1,10,9,"},
        {Js::Text(byNumber), "1,9,10"},
        {Js::Text(js.Call(empty, "every", {Native(IsBig)})), "true"},
        {Js::Text(js.Call(empty, "some", {Native(IsBig)})), "false"},
        {Js::Text(some), "true"},
        {std::to_string(someCalls), "2"},
        {Js::Text(js.Call(js.List({n(1), n(3)}), "every", {Native(IsBig)})), "false"},
        {Js::Text(js.Call(js.List({n(1), n(2), n(3)}), "map", {Native(Doubles)})), "2,4,6"},
        {Js::Text(js.Call(js.List({n(1), n(3), n(5)}), "filter", {Native(IsBig)})), "3,5"},
        {Js::Text(js.Call(js.List({n(1), n(2), n(3)}), "reduce", {Native(Sum)})), "6"},
        {Js::Text(js.Call(js.List({n(1), n(2), n(3)}), "reduce", {Native(Sum), n(10)})), "16"},
        {Js::Text(js.Call(js.List({js.Str("a"), js.Str("b")}), "reduceRight", {Native(JoinsStandardArguments)})), "b|a|0|a,b"},
        {Js::Text(js.Call(empty, "reduce", {Native(Sum)})), "<absent>"},
        {Js::Text(js.Call(js.List({n(1), n(2)}), "toString")), "1,2"},
    });
    // One element needs no comparison, so the error shows that sort checks its comparator before
    // it begins.
    EXPECT_EQ(Thrown([&] { js.Call(js.List({n(1)}), "sort", {n(5)}); }),
              "TypeError: Could not call comparison function from Array.prototype.sort");
    EXPECT_EQ(Thrown([&] { js.Call(js.List({n(1)}), "map", {n(5)}); }),
              "TypeError: Could not call comparison function from Array.prototype.map");
    EXPECT_EQ(Thrown([&] { js.Call(js.List({n(2), n(1)}), "sort", {Native(Throws)}); }), "TypeError: from the callback");
    EXPECT_EQ(Thrown([&] { js.Call(js.List({n(1)}), "forEach", {Native(Throws)}); }), "TypeError: from the callback");
    RValue growing = js.List({n(3), n(1), n(2)});
    g_growing = growing.pObj;
    js.Call(growing, "sort", {Native(GrowsWhileComparing)});
    // Only the first three places are compared, because the comparator has added zeros behind them
    // during the sort.
    EXPECT_EQ(Js::Text(js.Call(growing, "slice", {n(0), n(3)})), "1,2,3") << "the sorted places, then what the comparator added";
    // An array holding itself: the nested conversions stop at their bound.
    RValue self = js.List({n(1)});
    // Joining must convert element 1, which is the array itself, and that starts another join
    // inside the first.
    JS_ArrayStoreElement(JS_ArrayElements(self.pObj), 1, &self, JS_ATTR_METHOD);
    EXPECT_EQ(Thrown([&] { js.Call(self, "join"); }), "TypeError: Array.join : toString on element caused exception");
}

TEST_F(StandardObjects, StringObjectsAndMethods)
{
    Js js;
    // One character outside the basic plane: four bytes in UTF-8 but two UTF-16 units, D83D and
    // DE00. It shows which methods count in units, since length is 2 and charCodeAt(1) is 56832,
    // which is DE00.
    const char* emoji = "\xF0\x9F\x98\x80";  // U+1F600
    RValue ab = js.New("String", {js.Str("ab")});
    RValue wide = js.New("String", {js.Str(emoji)});
    RValue fromCode = js.Global("String");
    // Each code is cut to a whole number and to 16 bits: 65.9 becomes 65, 0x10041 becomes 0x41 and
    // -1 becomes 0xFFFF. A matching pair of surrogates joins into one character; a lone first half
    // is kept as three bytes at the end but dropped when another unit follows it.
    const auto chars = [&](std::initializer_list<RValue> units) { return Js::Text(js.Call(fromCode, "fromCharCode", units)); };
    const auto n = Js::Num;
    // Not all positions are counted alike. Splitting a two-byte letter by an empty separator gives
    // two pieces, and the replace callback gets position 2 for a b that follows such a letter, so
    // these two go by UTF-8 bytes. In a replacement, $& stands for the match, the $ with a
    // backquote for the text before it and the $ with an apostrophe for the text after it; $$
    // gives one $, and $1 stays as written when the pattern is a string.
    ExpectAll({
        {Js::Text(js.Get(ab, "length")), "2"},
        {Js::Text(js.Call(js.Call(js.Global("Object"), "keys", {ab}), "sort")), "0,1"},
        {Js::Text(js.Get(ab, "1")), "b"},
        {Js::Text(js.Get(ab, "2")), "undefined"},
        {Js::Text(js.Get(ab, "01")), "<absent>"},
        {Js::Text(js.Get(wide, "length")), "2"},
        {Js::Text(js.Get(wide, "0")), "\xED\xA0\xBD"},
        {chars({n(0xD83D), n(0xDE00)}), emoji},
        {chars({n(0xD83D)}), "\xED\xA0\xBD"},
        {chars({n(0xD83D), n(0x41)}), "A"},
        {chars({n(0x7FF)}), "\xDF\xBF"},
        {chars({n(65.9), n(0x10041)}), "AA"},
        {chars({n(-1)}), "\xEF\xBF\xBF"},
        {chars({}), ""},
        {Js::Text(js.Call(fromCode, "call", {Js::Undefined(), Js::Undefined()})), "undefined"},
        {Js::Text(js.Call(js.Str("abc"), "indexOf", {js.Str("c"), n(INFINITY)})), "-1"},
        {Js::Text(js.Call(js.Str("abc"), "indexOf", {js.Str(""), n(5)})), "3"},
        {Js::Text(js.Call(js.Str("abc"), "indexOf", {js.Str("bc"), n(2)})), "-1"},
        {Js::Text(js.Call(js.Str("abc"), "slice", {n(0), n(INFINITY)})), "abc"},
        {Js::Text(js.Call(js.Str("abc"), "slice", {n(-2)})), "bc"},
        {Js::Text(js.Call(js.Str("abc"), "substring", {n(2), n(0)})), "ab"},
        {Js::Text(js.Call(js.Str("aXb"), "lastIndexOf", {js.Str("a"), n(-1)})), "0"},
        {Js::Text(js.Call(js.Str("abc"), "lastIndexOf", {js.Str("c"), n(NAN)})), "-1"},
        {Js::Text(js.Call(js.Str("abc"), "lastIndexOf", {js.Str("abcd")})), "-1"},
        {Js::Text(js.Call(js.Str("abc"), "charCodeAt", {n(5)})), "0"},
        {Js::Text(js.Call(js.Str("abc"), "charAt", {n(5)})), ""},
        {Js::Text(js.Call(js.Str(emoji), "charCodeAt", {n(1)})), "56832"},
        {Js::Text(js.Call(js.Str("ab"), "concat", {n(1), RValue_MakeReal(1, KIND_BOOL)})), "ab1true"},
        {Js::Text(js.Call(js.Str("\xC2\xA0 a b\x0B"), "trim")), "a b\x0B"},
        {Js::Text(js.Call(js.Str("   "), "trim")), ""},
        {Js::Text(js.Call(js.Str("\xC3\x80\xC3\x89"), "toLowerCase")), "\xC3\xA0\xC3\xA9"},
        {Js::Text(js.Call(js.Str("\xC3\x9F"), "toUpperCase")), "\xC3\x9F"},
        {Js::Text(js.Call(js.Str("b"), "localeCompare", {js.Str("a")})), "1"},
        {Js::Text(js.Call(js.Str("aXbXc"), "split", {js.Str("X")})), "a,b,c"},
        {Js::Text(js.Get(js.Call(js.Str("ab"), "split", {js.Str("")}), "length")), "2"},
        {Js::Text(js.Get(js.Call(js.Str("\xC3\xA9"), "split", {js.Str("")}), "length")), "2"},
        {Js::Text(js.Get(js.Call(js.Str(""), "split", {js.Str("")}), "length")), "0"},
        {Js::Text(js.Get(js.Call(js.Str(""), "split", {js.Str("X")}), "length")), "1"},
        {Js::Text(js.Call(js.Str("a,b,c"), "split", {js.Str(","), n(2)})), "a,b"},
        {Js::Text(js.Call(js.Str("a,b"), "split")), "a,b"},
        {Js::Text(js.Get(js.Call(js.Str("a,b"), "split"), "length")), "1"},
        // repetitive texts: overlaps, near misses and separators that meet
        {Js::Text(js.Call(js.Str("aaaaab"), "indexOf", {js.Str("aab")})), "3"},
        {Js::Text(js.Call(js.Str("abababac"), "indexOf", {js.Str("ababac")})), "2"},
        {Js::Text(js.Call(js.Str("aaaa"), "indexOf", {js.Str("aa"), n(1)})), "1"},
        {Js::Text(js.Call(js.Str("aaaa"), "indexOf", {js.Str("aaaaa")})), "-1"},
        {Js::Text(js.Call(js.Str("aaaa"), "lastIndexOf", {js.Str("aa")})), "2"},
        {Js::Text(js.Call(js.Str("aaaa"), "lastIndexOf", {js.Str("aa"), n(1)})), "1"},
        {Js::Text(js.Call(js.Str("abab"), "lastIndexOf", {js.Str("ab"), n(1)})), "0"},
        {Js::Text(js.Call(js.Str("abc"), "lastIndexOf", {js.Str(""), n(2)})), "2"},
        {Js::Text(js.Call(js.Str("abc"), "lastIndexOf", {js.Str("")})), "3"},
        {Js::Text(js.Call(js.Str("aaaaa"), "split", {js.Str("aa")})), ",,a"},
        {Js::Text(js.Call(js.Str("XaXX"), "split", {js.Str("X")})), ",a,,"},
        {Js::Text(js.Call(js.Str("abc"), "split", {js.Str("")})), "a,b,c"},
        {Js::Text(js.Call(js.Str("abc"), "split", {js.Str(""), n(2)})), "a,b"},
        {Js::Text(js.Call(js.Str("abc"), "split", {js.Str("abc")})), ","},
        {Js::Text(js.Call(js.Str("aaa"), "replace", {js.Str("aa"), js.Str("[$&]")})), "[aa]a"},
        {Js::Text(js.Call(js.Str("aaa"), "replace", {js.Str("a"), js.Str("$&$&")})), "aaaa"},
        {Js::Text(js.Call(js.Str("abc"), "replace", {js.Str("b"), js.Str("[$`|$']")})), "a[a|c]c"},
        {Js::Text(js.Call(js.Str("abc"), "replace", {js.Str("b"), js.Str("$1")})), "a$1c"},
        {Js::Text(js.Call(js.Str("abc"), "replace", {js.Str("b"), js.Str("$$")})), "a$c"},
        {Js::Text(js.Call(js.Str("abc"), "replace", {js.Str("b"), js.Str("x$")})), "ax$c"},
        {Js::Text(js.Call(js.Str("abc"), "replace", {js.Str("z"), js.Str("x")})), "abc"},
        {Js::Text(js.Call(js.Str("\xC3\xA9" "bc"), "replace", {js.Str("b"), Native(JoinsStandardArguments)})), "\xC3\xA9" "b|2|\xC3\xA9" "bcc"},
    });
    // A result longer than the text buffer's first block keeps every byte.
    const std::string longText = std::string(40000, 'a') + "b";
    // The match lies at the very end, after 40000 bytes copied unchanged, and is doubled, so a
    // loss anywhere during growth would change the text or its length.
    EXPECT_EQ(Js::Text(js.Call(js.Str(longText.c_str()), "replace", {js.Str("b"), js.Str("$&$&")})),
              std::string(40000, 'a') + "bb");
    EXPECT_EQ(Thrown([&] { js.Call(js.Str("a"), "toLocaleUpperCase"); }), "ReferenceError: unimplemented function");
    EXPECT_EQ(Thrown([&] { js.Call(Js::Obj(JS_StringPrototype()), "toString"); }), "TypeError: NoMessage");
}

// A String object's index names are not stored per code unit, yet the walk
// shows them as its construction defined them: in order, enumerable, after
// a read of one (which keeps its letter) and not after a delete; the "in"
// test and the hook serve every index of a long text.
TEST_F(StandardObjects, StringIndexNamesShowWithoutACellEach)
{
    Js js;
    const RValue object = js.Global("Object");
    RValue abc = js.New("String", {js.Str("abc")});
    const auto keys = [&](const RValue& o) { return Js::Text(js.Call(object, "keys", {o})); };
    const auto names = [&](const RValue& o) { return Js::Text(js.Call(object, "getOwnPropertyNames", {o})); };
    EXPECT_EQ(keys(abc), "0,1,2");
    EXPECT_EQ(Js::Text(js.Get(abc, "1")), "b");
    EXPECT_EQ(keys(abc), "0,1,2") << "a read index keeps its place";
    EXPECT_EQ(Js::Text(js.Call(abc, "propertyIsEnumerable", {js.Str("2")})), "1");
    const std::string all = names(abc);
    // Only the presence of the indices in order and of "length" is required, not which of them
    // comes first.
    EXPECT_NE(all.find("0,1,2"), std::string::npos) << all;
    EXPECT_NE(all.find("length"), std::string::npos) << all;
    RValue removed = RValue_MakeKind(KIND_UNDEFINED);
    // Index 0 has not been read so far, so nothing is stored for it and the delete succeeds.
    JS_DeleteProperty(abc.pObj, &removed, "0", false);
    EXPECT_EQ(Js::Text(removed), "true");
    EXPECT_EQ(keys(abc), "1,2") << "a deleted index leaves the walk";
    EXPECT_EQ(Js::Text(js.Get(abc, "0")), "a") << "the hook still serves it";
    // Index 1 was read above, which stored its letter on the object, so this delete is refused.
    JS_DeleteProperty(abc.pObj, &removed, "1", false);
    EXPECT_EQ(Js::Text(removed), "false") << "a read index holds its letter unconfigurable";
    EXPECT_EQ(keys(js.New("String", {js.Str("")})), "");

    // A text of a million units makes no million cells.
    const std::string longText(1000000, 'x');
    const int cellsBefore = VariableCells_InUse();
    RValue big = js.New("String", {js.Str((longText + "y").c_str())});
    // The count is taken around the construction alone, before any index is read. One cell per
    // unit would add over a million.
    EXPECT_LT(VariableCells_InUse() - cellsBefore, 100);
    // The text has 1000001 units, so index 1000000 is the last, the y, and the next one is
    // outside.
    EXPECT_EQ(Js::Text(js.Get(big, "1000000")), "y");
    EXPECT_EQ(Js::Text(js.Get(big, "1000001")), "undefined");
    EXPECT_EQ(Js::Text(js.Get(big, "length")), "1000001");
    EXPECT_EQ(Js::Text(js.Call(js.Str((longText + "y").c_str()), "charAt", {Js::Num(1000000)})), "y");
}

TEST_F(StandardObjects, RegularExpressions)
{
    Js js;
    // Without flags the constructor gets a single argument, not an empty text, so that path is
    // exercised too.
    const auto re = [&](const char* pattern, const char* flags = nullptr) {
        return flags != nullptr ? js.New("RegExp", {js.Str(pattern), js.Str(flags)}) : js.New("RegExp", {js.Str(pattern)});
    };
    const auto n = Js::Num;
    RValue optional = re("(a)(b)?", "g");
    RValue firstExec = js.Call(optional, "exec", {js.Str("a")});
    // Saved between the two calls, since a global pattern resumes from lastIndex: the first exec
    // matches at 0 and leaves 1, the second finds nothing from there, answers null and sets it
    // back to 0.
    const std::string afterFirst = Js::Text(js.Get(optional, "lastIndex"));
    RValue secondExec = js.Call(optional, "exec", {js.Str("a")});
    RValue x = re("x");
    js.Call(x, "test", {js.Str("ax")});
    // For a pattern that is not global, test leaves lastIndex at 0, while exec sets it to the end
    // of the match, 2 in "ax".
    const std::string afterTest = Js::Text(js.Get(x, "lastIndex"));
    js.Call(x, "exec", {js.Str("ax")});
    std::string hundred;
    for (int i = 0; i < 150; ++i) hundred += 'a';
    // A global x* matches emptily at 0, 1 and 2 of "ab", which gives three matches and "-a-b-".
    // Each match must move the search on, or it would not end. Capture groups are inserted between
    // the pieces of a split, and a callback receives the match, its groups, the position and the
    // whole text. A numeric replacement is written with two decimals, 2.5 as "2.50".
    ExpectAll({
        {Js::Text(js.Get(firstExec, "length")), "3"},
        {Js::Text(firstExec), "a,a,"},
        {Js::Text(js.Get(firstExec, "2")), "undefined"},
        {Js::Text(js.Get(firstExec, "index")), "0"},
        {afterFirst, "1"},
        {Js::Text(secondExec), "null"},
        {Js::Text(js.Get(optional, "lastIndex")), "0"},
        {afterTest, "0"},
        {Js::Text(js.Get(x, "lastIndex")), "2"},
        {Js::Text(js.Call(js.Str("\xC3\xA9x"), "search", {x})), "2"},
        {Js::Text(js.Call(js.Str("abc"), "search", {js.Str("z")})), "-1"},
        {Js::Text(js.Get(js.Call(js.Str("ab"), "match", {re("x*", "g")}), "length")), "3"},
        {Js::Text(js.Call(js.Str("ab"), "replace", {re("x*", "g"), js.Str("-")})), "-a-b-"},
        {Js::Text(js.Call(js.Str("a1b2"), "replace", {re("(\\d)", "g"), js.Str("[$1]")})), "a[1]b[2]"},
        {Js::Text(js.Call(js.Str("a1b2"), "replace", {re("(\\d)", "g"), Native(JoinsStandardArguments)})), "a1|1|1|a1b2b2|2|3|a1b2"},
        {Js::Text(js.Call(js.Str("abc"), "replace", {re("z", "g"), js.Str("-")})), "abc"},
        {Js::Text(js.Call(js.Str("aB"), "replace", {re("b", "i"), n(2.5)})), "a2.50"},
        {Js::Text(js.Call(js.Str("a1b2c"), "split", {re("(\\d)")})), "a,1,b,2,c"},
        {Js::Text(js.Get(js.Call(js.Str(""), "split", {re("x*")}), "length")), "0"},
        {Js::Text(js.Get(js.Call(js.Str(""), "split", {re("x")}), "length")), "1"},
        {Js::Text(js.Call(js.Str("a,b,c"), "split", {re(","), n(2)})), "a,b"},
        {Js::Text(re("a", "gim")), "/a/gim"},
        {Js::Text(js.New("RegExp")), "//"},
        {Js::Text(js.New("RegExp", {re("q", "m")})), "/q/m"},
        {Js::Text(js.Call(js.Str("AbA"), "match", {re("a", "gi")})), "A,A"},
        {Js::Text(js.Call(js.Str("b"), "match", {re("a", "g")})), "null"},
    });
    // At most 100 matches are replaced.
    const std::string replaced = Js::Text(js.Call(js.Str(hundred.c_str()), "replace", {re("a", "g"), js.Str("b")}));
    // Of the 150 letters the first 100 change and the other 50 are copied as they are.
    EXPECT_EQ(replaced, std::string(100, 'b') + std::string(50, 'a'));
    // A repeated flag and an unknown one are refused with the same message.
    EXPECT_EQ(Thrown([&] { re("a", "gg"); }), "SyntaxError: malformed flags in RegExp");
    EXPECT_EQ(Thrown([&] { re("a", "x"); }), "SyntaxError: malformed flags in RegExp");
    EXPECT_EQ(Thrown([&] { js.New("RegExp", {re("a"), js.Str("g")}); }), "TypeError: flags is not undefined at RegExp construction");
    // Only the first 13 characters are compared, the error's name with its colon and space, so the
    // details of the pattern error are left open.
    EXPECT_EQ(Thrown([&] { re("("); }).substr(0, 13), "SyntaxError: ");
    EXPECT_EQ(Thrown([&] { js.Call(Js::Obj(JS_NewStandardObject()), "toString"); }), "<nothing thrown>");
    EXPECT_EQ(Js::Text(js.Call(Js::Obj(JS_RegExpPrototype()), "exec", {js.Str("a")})), "null")
        << "the prototype holds no pattern: no match";
}

TEST_F(StandardObjects, NumberAndMath)
{
    Js js;
    const auto n = Js::Num;
    RValue Math = js.Global("Math");
    // Both helpers return the result as text, so NaN and the infinities can be compared like any
    // other case.
    const auto math = [&](const char* f, std::initializer_list<RValue> args) { return Js::Text(js.Call(Math, f, args)); };
    const auto number = [&](double v, const char* method, std::initializer_list<RValue> args) {
        return Js::Text(js.Call(n(v), method, args));
    };
    // A second argument makes toString ignore the radix, so 255 stays "255". In toPrecision the
    // minus sign uses up a place: 5 gives "5.00" but -5 gives "-5.0". round takes halves to the
    // even neighbour, 2.5 to 2 and 3.5 to 4. pow with base 1 and an infinite exponent gives NaN,
    // where the C function would give 1. With no arguments max and min return the value that any
    // number would replace.
    ExpectAll({
        {number(255, "toString", {n(16)}), "ff"},
        {number(-255, "toString", {n(2)}), "-11111111"},
        {number(0.5, "toString", {n(2)}), "0.1"},
        {number(-2.5, "toString", {n(2)}), "-10.1"},
        {number(255, "toString", {n(16), n(1)}), "255"},
        {number(NAN, "toString", {n(2)}), "NaN"},
        {number(1.005, "toFixed", {n(2)}), "1.00"},
        {number(1e21, "toFixed", {n(2)}), "1e+21"},
        {number(5, "toPrecision", {n(3)}), "5.00"},
        {number(-5, "toPrecision", {n(3)}), "-5.0"},
        {number(123, "toPrecision", {n(4)}), "123.0"},
        {number(0.5, "toPrecision", {n(3)}), "0.5"},
        {number(1.5, "toPrecision", {}), "1.5"},
        {number(12345, "toExponential", {n(2)}), "1.23e+04"},
        {Js::Text(js.Apply(nullptr, js.Global("Number"), {})), "0"},
        {Js::Text(js.New("Number", {js.Str("12")})), "12"},
        {Js::Text(js.Get(js.Global("Number"), "MIN_VALUE")), "5e-324"},
        {math("max", {}), "-Infinity"},
        {math("min", {}), "Infinity"},
        {math("max", {n(1), n(NAN), n(3)}), "NaN"},
        {math("max", {n(INFINITY), n(1)}), "Infinity"},
        {math("abs", {}), "NaN"},
        {math("floor", {n(NAN)}), "NaN"},
        {math("round", {n(2.5)}), "2"},
        {math("round", {n(3.5)}), "4"},
        {math("round", {n(-0.5)}), "0"},
        {math("pow", {n(NAN), n(0)}), "1"},
        {math("pow", {n(1), n(INFINITY)}), "NaN"},
        {math("pow", {n(-8), n(1.0 / 3)}), "NaN"},
        {math("pow", {n(2), n(INFINITY)}), "Infinity"},
        {math("pow", {n(-2), n(3)}), "-8"},
        {math("sqrt", {js.Str("16")}), "4"},
        {math("atan2", {n(1)}), "NaN"},
    });
    const double r = js.Call(Math, "random", {}).val;
    // The upper end is allowed here, so callers cannot count on a result below 1.
    EXPECT_TRUE(r >= 0 && r <= 1) << r;
    EXPECT_EQ(Thrown([&] { js.Call(n(1), "toString", {n(1)}); }),
              "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive.");
    // 21 lies just above the largest digit count accepted.
    EXPECT_EQ(Thrown([&] { js.Call(n(1), "toFixed", {n(21)}); }),
              "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
    EXPECT_EQ(Thrown([&] { js.Call(n(1), "toPrecision", {n(0)}); }),
              "RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
    // valueOf is found through a wrapped 1 and then applied to a plain object, which it refuses.
    EXPECT_EQ(Thrown([&] { js.Apply(JS_NewStandardObject(), js.Get(n(1), "valueOf"), {}); }), "TypeError: NoMessage");
}

TEST_F(StandardObjects, JsonParseAndStringify)
{
    Js js;
    RValue JSON = js.Global("JSON");
    const auto parse = [&](const char* text) { return js.Call(JSON, "parse", {js.Str(text)}); };
    RValue parsed = parse("{\"a\":[1,2,3],\"b\":{\"c\":true}}");
    RValue list = js.Get(parsed, "a");
    ZBObjectBase* plain = JS_NewStandardObject();
    plain->SetStringProperty("y", "z", JS_ATTR_ALL);
    // Writable but not enumerable, so stringify must leave it out.
    plain->SetStringProperty("hidden", "h", FLAG_WRITABLE);
    // A cycle is written as null, not followed.
    ZBObjectBase* cycle = JS_NewStandardObject();
    // The object refers to itself, so following the property would never end.
    cycle->SetObjectProperty("self", cycle, JS_ATTR_ALL);
    // A parsed true comes back as the number 1 and null as undefined. The array given to stringify
    // was made by the constructor, whose elements are not enumerable, so it is written as "{ }".
    ExpectAll({
        {Js::Text(parse("true")), "1"},
        {Js::Text(parse("null")), "undefined"},
        {Js::Text(js.Get(list, "length")), "3"},
        {Js::Text(js.Call(js.Global("Array"), "isArray", {list})), "true"},
        {Js::Text(js.Get(js.Get(parsed, "b"), "c")), "1"},
        {Js::Text(js.Call(js.Call(js.Global("Object"), "keys", {parsed}), "sort")), "a,b"},
        {Js::Text(js.Call(JSON, "stringify", {Js::Obj(plain)})), "{ \"y\": \"z\" }"},
        {Js::Text(js.Call(JSON, "stringify", {js.New("Array", {Js::Num(1), Js::Num(2)})})), "{ }"},
        {Js::Text(js.Call(JSON, "stringify", {Js::Undefined()})), "null"},
        {Js::Text(js.Call(JSON, "stringify", {Js::Obj(cycle)})), "{ \"self\": null }"},
    });
    // Positions count from 0: the second bracket stands at 4, after "[1]" and a space. The first
    // value is complete, so what follows it is the error.
    EXPECT_EQ(Thrown([&] { parse("[1] [2]"); }), "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 4 of input");
    // Here the text ends before the value of "a", which gives the general message without a
    // position.
    EXPECT_EQ(Thrown([&] { parse("{\"a\":"); }), "SyntaxError: JSON.parse - error parsing input data");
}

TEST_F(StandardObjects, Dates)
{
    Js js;
    const auto n = Js::Num;
    RValue Date = js.Global("Date");
    // The components given come back unchanged in the UTC text, so they are taken as UTC and the
    // expected values do not depend on the machine's time zone.
    const auto iso = [&](std::initializer_list<RValue> args) { return Js::Text(js.Call(js.New("Date", args), "toISOString")); };
    const auto parse = [&](const char* text) { return Js::Text(js.Call(Date, "parse", {js.Str(text)})); };
    // Months count from 0, so 1 with day 29 is the leap day of 2016. Month 12 rolls over to the
    // next January and -1 back to the previous December, and the year 99 means 1999. An offset of
    // +02:00 is subtracted, turning 12:30 into 10:30. Text that cannot be parsed gives 0, and a
    // NaN time gives the start of 1970. Large expected times go through the same conversion as the
    // results, so their number format does not matter.
    ExpectAll({
        {iso({n(2016), n(1), n(29)}), "2016-02-29T00:00:00.000Z"},
        {iso({n(2015), n(10), n(1)}), "2015-11-01T00:00:00.000Z"},
        {iso({n(99), n(0)}).substr(0, 4), "1999"},
        {iso({n(2015), n(12), n(1)}), "2016-01-01T00:00:00.000Z"},
        {iso({n(2015), n(-1), n(1)}), "2014-12-01T00:00:00.000Z"},
        {iso({n(-1)}), "1969-12-31T23:59:59.999Z"},
        {iso({n(0)}), "1970-01-01T00:00:00.000Z"},
        {iso({n(NAN)}), "1970-01-01T00:00:00.000Z"},
        {iso({js.Str("2015-03-25T12:30:45.250+02:00")}), "2015-03-25T10:30:45.250Z"},
        {parse("2015-03-25"), Js::Text(n(1427241600000.0))},
        {parse("2015"), Js::Text(n(1420070400000.0))},
        {parse("x2015"), "0"},
        {parse("2001-02-03T04:05:06.789Z"), Js::Text(n(981173106789.0))},
        {Js::Text(js.Call(Date, "UTC", {n(2000), n(0)})), "946684800000"},
        {Js::Text(js.Call(Date, "UTC", {})), "-2208988800000"},
    });
    const double now = js.Call(Date, "now", {}).val;
    // A lower bound in milliseconds, a moment in September 2020, which a result in seconds would
    // miss by far.
    EXPECT_GT(now, 1.6e12);
    EXPECT_EQ(std::fmod(now, 1000), 0) << "whole seconds";
    EXPECT_EQ(Thrown([&] { js.Call(js.New("Date"), "getTime"); }), "ReferenceError: unimplemented function");
    EXPECT_EQ(Thrown([&] { js.Call(Date, "call", {}); }), "ReferenceError: unimplemented function");
    // The prototype holds no time of its own to write out, and that is a range error rather than a
    // type error.
    EXPECT_EQ(Thrown([&] { js.Call(Js::Obj(JS_DatePrototype()), "toISOString"); }), "RangeError: NoMessage");
}

}  // namespace
