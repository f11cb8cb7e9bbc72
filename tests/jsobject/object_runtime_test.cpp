// The object runtime's core: properties along prototype chains, conversions
// and operators, native calls, errors thrown outside the interpreter, the
// sort engine, JSON values, calendar arithmetic, string support and the
// collector.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <limits>
#include <string>
#include <vector>

#include "runner/jsobject/js_calendar.h"
#include "runner/jsobject/js_collector.h"
#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_function.h"
#include "runner/jsobject/js_json.h"
#include "runner/jsobject/js_object.h"
#include "runner/jsobject/js_sort.h"
#include "runner/jsobject/js_string.h"
#include "runner/data/json_builtins.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/math_builtins.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_string.h"
#include "runner/script/text_builder.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_frame.h"
#include "runner/vm/vm_objects.h"
#include "tests/support/ending_error_capture.h"

namespace {

// Several tables below use NaN to mean "no number". It equals nothing, itself included, so such
// rows are tested with isnan and not with EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

RValue Num(double d) { return RValue_MakeReal(d); }
// The returned value holds a string, so a caller that is done with it calls RValue_Release.
RValue Str(const char* text)
{
    RValue v = RValue_MakeKind(KIND_UNDEFINED);
    RValue_CreateString(&v, text);
    return v;
}
// Only points at the object: no copy is made and nothing is counted.
RValue Obj(ZBObjectBase* o)
{
    RValue v = RValue_MakeKind(KIND_OBJECT);
    v.pObj = o;
    return v;
}
// When a value is handed to a define, its flags field carries the property's attributes, so one
// RValue describes both the value and its rules.
RValue With(RValue v, uint32_t attributes)
{
    v.flags = attributes;
    return v;
}

// Answers NaN for a property that is missing or not a number, so comparing the answer with a
// number fails instead of passing by chance. The number is copied out before the value is
// released.
double NumberOf(ZBObjectBase* o, const char* name)
{
    RValue v = RValue_MakeKind(KIND_UNDEFINED);
    JS_GetProperty(o, &v, name);
    const double d = RValue_Kind(v) == KIND_NUMBER ? v.val : kNaN;
    RValue_Release(&v);
    return d;
}

// A failed conversion gives a text of its own, so it shows in a comparison. The null check matters
// because std::string cannot be built from a null pointer.
std::string TextOf(const RValue& v)
{
    RValue text;
    if (JS_ToString(&text, &v) != JS_OK) return "<failed>";
    std::string s = RValue_GetString(&text) != nullptr ? RValue_GetString(&text) : "";
    RValue_Release(&text);
    return s;
}

// A native method returning a fixed number, and one returning its receiver.
void ReturnsFive(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 5); }
void ReturnsReceiver(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    // The old result is released first, because the plain assignment below would drop a string it
    // held. The receiver arrives typed as an instance although these tests pass ordinary objects,
    // hence the cast.
    RValue_Release(&result);
    result = Obj(reinterpret_cast<ZBObjectBase*>(self));
}
// A native that answers its arguments joined by commas.
void JoinsArguments(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string text;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) text.push_back(',');
        text.append(TextOf(args[i]));
    }
    RValue_SetString(&result, text.c_str());
}
// A native callback gets no context pointer, so the setter leaves what it saw in these two globals
// for the test to read.
ZBObjectBase* g_setterReceiver = nullptr;
double g_setterValue = 0;
void RecordingSetter(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    g_setterReceiver = reinterpret_cast<ZBObjectBase*>(self);
    // A call without arguments is noted as NaN, which matches no expected number.
    g_setterValue = argc > 0 ? args[0].val : kNaN;
}

// The function becomes a property with all attributes set, so a conversion can find it by name
// just as it would a script's own method.
void DefineMethod(ZBObjectBase* o, const char* name, JSNativeCallback callback)
{
    RValue method = With(Obj(JS_NewNativeFunction(callback, 0, false)), JS_ATTR_ALL);
    JS_DefineOwnProperty(o, name, &method, false);
}

class ObjectRuntime : public ::testing::Test {
protected:
    // Drops exception state left by a test that threw, so the next one starts without it.
    void TearDown() override { JS_ResetExceptions(); }
};

TEST_F(ObjectRuntime, DefineFollowsTheAttributeRules)
{
    // Each row is one define on a fresh object. The result is 0 for a refusal, 1 for success and 2
    // for a refusal that throws because the throw flag was set; an attributesAfter of 0xff means
    // that the property must not exist afterwards.
    struct Case {
        const char* what;
        uint32_t current;   // attributes of the existing property (0xff: none)
        double currentValue;
        bool extensible;
        uint32_t wanted;
        double wantedValue;
        bool throwFlag;
        int result;
        uint32_t attributesAfter;
    };
    const Case cases[] = {
        {"new on a non-extensible object", 0xff, 0, false, 7, 1, false, 0, 0xff},
        {"new on a non-extensible object, throw flag", 0xff, 0, false, 7, 1, true, 2, 0xff},
        {"new property", 0xff, 0, true, 5, 1, false, 1, 5},
        {"non-configurable enumerable made non-enumerable", FLAG_ENUMERABLE | FLAG_WRITABLE, 1, true, FLAG_WRITABLE, 1, false, 1, FLAG_WRITABLE},
        {"non-configurable non-enumerable made enumerable", FLAG_WRITABLE, 1, true, FLAG_ENUMERABLE | FLAG_WRITABLE, 1, false, 0, FLAG_WRITABLE},
        {"non-configurable made configurable", FLAG_WRITABLE, 1, true, FLAG_CONFIGURABLE | FLAG_WRITABLE, 1, false, 0, FLAG_WRITABLE},
        {"frozen data, same value, no writable bit", 0, 3, true, 0, 3, false, 1, 0},
        {"frozen data, other value", 0, 3, true, 0, 4, true, 2, 0},
        {"frozen data, writable asked", 0, 3, true, FLAG_WRITABLE, 3, false, 0, 0},
    };
    for (const Case& c : cases) {
        ZBObjectBase* o = JS_NewStandardObject();
        // The existing property goes in while the object still accepts new ones; extensibility is
        // taken away only after that, or this define would be refused too.
        if (c.current != 0xff) {
            RValue v = With(Num(c.currentValue), c.current);
            ASSERT_EQ(JS_DefineOwnProperty(o, "p", &v, false), 1) << c.what;
        }
        if (!c.extensible) o->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
        RValue d = With(Num(c.wantedValue), c.wanted);
        // A refused define must leave the old attributes alone. The frozen property with value 3
        // accepts another 3, since nothing would change, but refuses a 4.
        EXPECT_EQ(JS_DefineOwnProperty(o, "p", &d, c.throwFlag), c.result) << c.what;
        RValue after;
        JS_GetOwnProperty(o, &after, "p");
        // Unset, as opposed to undefined, is how a lookup says that there is no such property.
        if (c.attributesAfter == 0xff) {
            EXPECT_EQ(RValue_Kind(after), KIND_UNSET) << c.what;
        } else {
            EXPECT_EQ(after.flags & JS_ATTR_MASK, c.attributesAfter) << c.what;
        }
    }
}

TEST_F(ObjectRuntime, DataBecomesAccessorKeepingOnlySharedBits)
{
    ZBObjectBase* o = JS_NewStandardObject();
    // The old property has configurable and writable, the new definition enumerable and
    // configurable; the one bit they share is all that remains. Being configurable is also what
    // lets a data property turn into an accessor.
    RValue v = With(Num(1), FLAG_CONFIGURABLE | FLAG_WRITABLE);
    JS_DefineOwnProperty(o, "p", &v, false);
    ZBObjectBase* pair = JS_NewNativeAccessor(ReturnsFive, RecordingSetter);
    RValue d = With(Obj(pair), FLAG_ENUMERABLE | FLAG_CONFIGURABLE);
    ASSERT_EQ(JS_DefineOwnProperty(o, "p", &d, false), 1);
    RValue after;
    JS_GetOwnProperty(o, &after, "p");
    EXPECT_TRUE(JS_IsAccessorPair(&after));
    EXPECT_EQ(after.flags & JS_ATTR_MASK, FLAG_CONFIGURABLE) << "enumerable was not on the old property";
    EXPECT_EQ(NumberOf(o, "p"), 5) << "the getter answers the read";
}

TEST_F(ObjectRuntime, PutAndGetWalkThePrototypeChain)
{
    // The chain is leaf, then middle, then base. The data properties sit on base and the accessor
    // on middle, so nothing used below starts out on the receiver.
    ZBObjectBase* base = JS_NewStandardObject();
    ZBObjectBase* middle = JS_NewStandardObject();
    ZBObjectBase* leaf = JS_NewStandardObject();
    middle->m_prototype = base;
    leaf->m_prototype = middle;
    // Enumerable alone leaves out the writable bit, which makes the property read-only for the
    // objects that inherit it as well.
    RValue locked = With(Num(1), FLAG_ENUMERABLE);
    JS_DefineOwnProperty(base, "locked", &locked, false);
    RValue open = With(Num(2), JS_ATTR_ALL);
    JS_DefineOwnProperty(base, "open", &open, false);
    RValue pair = With(Obj(JS_NewNativeAccessor(ReturnsReceiver, RecordingSetter)), FLAG_ENUMERABLE);
    JS_DefineOwnProperty(middle, "acc", &pair, false);

    EXPECT_EQ(NumberOf(leaf, "open"), 2) << "inherited data";
    EXPECT_FALSE(JS_CanPut(leaf, "locked")) << "an inherited read-only property decides";
    RValue nine = Num(9);
    // Without the throw flag the refused put passes silently; the same put with the flag at the
    // end of this test raises a TypeError.
    JS_PutProperty(leaf, &nine, "locked", false);
    EXPECT_EQ(NumberOf(leaf, "locked"), 1) << "nothing written";
    JS_PutProperty(leaf, &nine, "open", false);
    // Looks at the leaf alone and not along its chain, so finding 9 here proves that the put made
    // a new property and did not write through to base.
    RValue own;
    JS_GetOwnProperty(leaf, &own, "open");
    EXPECT_EQ(own.val, 9) << "a writable inherited property is shadowed on the receiver";
    EXPECT_EQ(own.flags & JS_ATTR_MASK, JS_ATTR_ALL) << "a new property takes attributes 7";
    EXPECT_EQ(NumberOf(base, "open"), 2);

    RValue seven = Num(7);
    JS_PutProperty(leaf, &seven, "acc", false);
    EXPECT_EQ(g_setterReceiver, leaf) << "an inherited setter runs with the receiver";
    EXPECT_EQ(g_setterValue, 7);
    // Read into an RValue and not through NumberOf, because this getter answers with an object.
    RValue got = RValue_MakeKind(KIND_UNDEFINED);
    JS_GetProperty(leaf, &got, "acc");
    EXPECT_EQ(got.pObj, leaf) << "an inherited getter runs with the receiver";

    // A put that may not happen throws only with the throw flag.
    EndingErrorCapture capture;
    // No handler is in place, so the TypeError becomes the runner's ending error, and the capture
    // hands that back as a report to read.
    auto report = capture.Run([&] { JS_PutProperty(leaf, &nine, "locked", true); });
    ASSERT_TRUE(report.has_value());
    EXPECT_NE(std::string(report->what()).find("TypeError: NoMessage"), std::string::npos) << report->what();
}

TEST_F(ObjectRuntime, DeleteAndArrayElements)
{
    ZBObjectBase* o = JS_NewStandardObject();
    RValue fixed = With(Num(1), FLAG_ENUMERABLE);
    JS_DefineOwnProperty(o, "fixed", &fixed, false);
    RValue loose = With(Num(2), JS_ATTR_ALL);
    JS_DefineOwnProperty(o, "loose", &loose, false);
    RValue out = RValue_MakeKind(KIND_UNDEFINED);
    // Delete answers through its out value: 0 when the property stays because it is not
    // configurable, 1 when it is gone, and also 1 for a name that was never there.
    JS_DeleteProperty(o, &out, "fixed", false);
    EXPECT_EQ(out.val, 0.0);
    JS_DeleteProperty(o, &out, "loose", false);
    EXPECT_EQ(out.val, 1.0);
    RValue gone;
    JS_FindProperty(o, &gone, "loose");
    EXPECT_EQ(RValue_Kind(gone), KIND_UNSET);
    JS_DeleteProperty(o, &out, "never_there", false);
    EXPECT_EQ(out.val, 1.0);

    RValue arrayValue = RValue_MakeKind(KIND_UNDEFINED);
    ZBObjectBase* array = JS_CreateArray(&arrayValue, 8);
    for (int i = 0; i < 5; ++i) {
        // Elements hold ten times their index, so a read of "3" must give 30.
        RValue v = With(Num(i * 10), JS_ATTR_ALL);
        JS_ArraySetElement(array, static_cast<uint32_t>(i), &v);
    }
    EXPECT_EQ(NumberOf(array, "length"), 5);
    EXPECT_EQ(NumberOf(array, "3"), 30);
    EXPECT_EQ(NumberOf(array, ""), 0) << "the empty name reads element 0";
    RValue key = Num(-1);
    // Filled with 99 beforehand, so the undefined found afterwards must have been written by the
    // read at index -1.
    RValue element = Num(99);
    JS_GetElement(&arrayValue, &key, &element);
    EXPECT_EQ(RValue_Kind(element), KIND_UNDEFINED);
    // Five elements end at index 4. Deleting past the end answers 0, unlike a missing name on an
    // ordinary object, which answers 1.
    JS_DeleteProperty(array, &out, "5", false);
    EXPECT_EQ(out.val, 0.0);
    // Deleting an element leaves a hole: nothing moves down and the length stays 5.
    JS_DeleteProperty(array, &out, "2", false);
    EXPECT_EQ(out.val, 1.0);
    EXPECT_EQ(JS_ArrayLength(array), 5u);

    RValue two = Num(2);
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    // The length setter is a native method, called here directly with the array as its receiver
    // and the new length as its single argument.
    JS_ArrayLengthSet(result, reinterpret_cast<CInstance*>(array), nullptr, 1, &two);
    EXPECT_EQ(JS_ArrayLength(array), 2u);
    // Slot 3 can still be read after the cut to length 2, so the storage is kept and its dropped
    // places are marked unset.
    EXPECT_EQ(RValue_Kind(JS_ArrayElements(array)->m_slots[3]), KIND_UNSET) << "places past the length are unset";
    RValue ten = Num(10);
    JS_ArrayLengthSet(result, reinterpret_cast<CInstance*>(array), nullptr, 1, &ten);
    EXPECT_EQ(JS_ArrayLength(array), 10u);
    // Growing fills the new places with undefined, so they count as elements holding undefined and
    // not as holes.
    EXPECT_EQ(RValue_Kind(JS_ArrayElements(array)->m_slots[9]), KIND_UNDEFINED);
}

TEST_F(ObjectRuntime, DescriptorsBothWays)
{
    ZBObjectBase* both = JS_NewStandardObject();
    // A descriptor may describe data or an accessor but not both. The conversion answers 1 for
    // that failure and 0 for success.
    both->SetRealProperty("value", 1, JS_ATTR_ALL);
    both->SetObjectProperty("get", JS_NewNativeFunction(ReturnsFive, 0, false), JS_ATTR_ALL);
    RValue d;
    const RValue bothValue = Obj(both);
    EXPECT_EQ(JS_ToPropertyDescriptor(&d, &bothValue), 1) << "value and get together";

    ZBObjectBase* onlyEnumerable = JS_NewStandardObject();
    onlyEnumerable->SetBoolProperty("enumerable", true, JS_ATTR_ALL);
    RValue source = Obj(onlyEnumerable);
    ASSERT_EQ(JS_ToPropertyDescriptor(&d, &source), 0);
    // The value was never given, so it stays undefined, and the attributes that were not mentioned
    // count as off.
    EXPECT_EQ(RValue_Kind(d), KIND_UNDEFINED);
    EXPECT_EQ(d.flags, FLAG_ENUMERABLE);

    // The other direction: value and attributes become properties of a plain object, with each
    // attribute a real boolean and not a number.
    RValue data = With(Num(4), FLAG_WRITABLE);
    RValue described = RValue_MakeKind(KIND_UNDEFINED);
    JS_FromPropertyDescriptor(&described, &data);
    ASSERT_EQ(RValue_Kind(described), KIND_OBJECT);
    EXPECT_EQ(NumberOf(described.pObj, "value"), 4);
    RValue w = RValue_MakeKind(KIND_UNDEFINED);
    JS_GetProperty(described.pObj, &w, "writable");
    EXPECT_EQ(RValue_Kind(w), KIND_BOOL);
    EXPECT_EQ(w.val, 1.0);
}

TEST_F(ObjectRuntime, IteratorOrderShadowingAndFilters)
{
    ZBObjectBase* proto = JS_NewStandardObject();
    ZBObjectBase* o = JS_NewStandardObject();
    o->m_prototype = proto;
    RValue a = With(Num(1), JS_ATTR_ALL);
    JS_DefineOwnProperty(o, "it_a", &a, false);
    // Writable but not enumerable, so a walk that filters on enumerable passes over it.
    RValue hidden = With(Num(2), FLAG_WRITABLE);
    JS_DefineOwnProperty(o, "it_hidden", &hidden, false);
    RValue internal = With(Num(3), JS_ATTR_ALL);
    JS_DefineOwnProperty(o, "[[PrimitiveValue]]", &internal, false);
    RValue differs = With(Num(5), JS_ATTR_ALL);
    // The same name on the prototype must not appear a second time, since the nearer property
    // hides it.
    JS_DefineOwnProperty(proto, "it_a", &differs, false);
    RValue same = With(Num(6), JS_ATTR_ALL);
    JS_DefineOwnProperty(proto, "it_b", &same, false);

    // Collects the names in the order the iterator yields them. Each one is copied into a
    // std::string before its value is released.
    const auto names = [](ZBObjectBase* object, uint32_t filter, bool prototypes) {
        JS_PropertyIterator it(object, filter);
        it.m_walkPrototypes = prototypes;
        std::vector<std::string> out;
        RValue name;
        while (it.Next(&name)) {
            out.push_back(RValue_GetString(&name));
            RValue_Release(&name);
        }
        return out;
    };
    EXPECT_EQ(names(o, FLAG_ENUMERABLE, true), (std::vector<std::string>{"it_a", "it_b"}))
        << "inherited it_a is hidden by the nearer one, internal names skipped";
    const auto all = names(o, 0, false);
    // Searched for and not compared as a whole list, so the check does not depend on what else an
    // unfiltered walk yields.
    EXPECT_NE(std::find(all.begin(), all.end(), "it_hidden"), all.end()) << "filter 0 yields non-enumerable names";

    RValue arrayValue = RValue_MakeKind(KIND_UNDEFINED);
    ZBObjectBase* array = JS_CreateArray(&arrayValue, 8);
    RValue x = With(Num(1), JS_ATTR_ALL);
    JS_ArraySetElement(array, 0, &x);
    JS_ArraySetElement(array, 1, &x);
    // Array indices come out as decimal strings in rising order, and the length is not among them.
    EXPECT_EQ(names(array, FLAG_ENUMERABLE, false), (std::vector<std::string>{"0", "1"}));
}

TEST_F(ObjectRuntime, ToNumberToStringAndIntegers)
{
    // Blanks around a number are skipped, an empty text is 0, and anything left over, as in
    // "12px", makes NaN. Hexadecimal is cut to 32 bits and read as signed: 0x100000000 is 2^32 and
    // leaves 0, and 0xFFFFFFFF becomes -1. "Infinity" has to match in case.
    const struct {
        const char* text;
        double number;
    } texts[] = {{" 12 ", 12}, {"0x1F", 31}, {"0XfF", 255}, {"0x", kNaN}, {"0x100000000", 0}, {"0xFFFFFFFF", -1},
                 {"Infinity", kInf}, {"+Infinity", kInf}, {"-Infinity", -kInf}, {"infinity", kNaN},
                 {"1e3", 1000}, {".5", 0.5}, {"", 0}, {"12px", kNaN}};
    for (const auto& t : texts) {
        RValue s = Str(t.text);
        RValue n = Num(0);
        ASSERT_EQ(JS_ToNumber(&n, &s), JS_OK);
        if (std::isnan(t.number)) EXPECT_TRUE(std::isnan(n.val)) << t.text;
        else EXPECT_EQ(n.val, t.number) << t.text;
        RValue_Release(&s);
    }
    RValue n = Num(0);
    RValue undefined = RValue_MakeKind(KIND_UNDEFINED);
    // Undefined and null part ways here: undefined becomes NaN, null becomes 0.
    JS_ToNumber(&n, &undefined);
    EXPECT_TRUE(std::isnan(n.val));
    RValue null = RValue_MakeKind(KIND_NULL);
    JS_ToNumber(&n, &null);
    EXPECT_EQ(n.val, 0);

    // Negative zero loses its sign in text.
    EXPECT_EQ(TextOf(Num(-0.0)), "0");
    EXPECT_EQ(TextOf(Num(0.1)), "0.1");
    // Large enough that the text takes exponent form, with an explicit plus sign.
    EXPECT_EQ(TextOf(Num(1e21)), "1e+21");
    EXPECT_EQ(TextOf(Num(kNaN)), "NaN");
    EXPECT_EQ(TextOf(Num(-kInf)), "-Infinity");
    EXPECT_EQ(TextOf(RValue_MakeReal(1, KIND_BOOL)), "true");
    EXPECT_EQ(TextOf(RValue_MakeKind(KIND_NULL)), "null");

    // Both conversions drop the fraction and wrap modulo 2^32. -1.5 becomes -1, which unsigned is
    // 4294967296 - 1 = 4294967295; 2147483648 is 2^31, one past the signed range, and wraps to
    // -2147483648. NaN gives 0.
    const struct {
        double in;
        double int32;
        double uint32;
    } ints[] = {{2147483648.0, -2147483648.0, 2147483648.0}, {4294967295.0, -1, 4294967295.0}, {-1.5, -1, 4294967295.0},
                {kNaN, 0, 0}, {-1, -1, 4294967295.0}};
    for (const auto& c : ints) {
        RValue in = Num(c.in);
        RValue out = Num(0);
        JS_ToInt32(&out, &in);
        EXPECT_EQ(out.val, c.int32) << c.in;
        JS_ToUint32(&out, &in);
        EXPECT_EQ(out.val, c.uint32) << c.in;
    }
}

TEST_F(ObjectRuntime, ObjectsConvertThroughValueOfAndToString)
{
    ZBObjectBase* five = JS_NewStandardObject();
    // With valueOf in place, both the number conversion and the loose comparison below get 5 from
    // the object.
    DefineMethod(five, "valueOf", ReturnsFive);
    RValue fiveValue = Obj(five);
    RValue n = Num(0);
    ASSERT_EQ(JS_ToNumber(&n, &fiveValue), JS_OK);
    EXPECT_EQ(n.val, 5);
    RValue result = Num(0);
    RValue plainFive = Num(5);
    ASSERT_EQ(JS_Equals(&result, &fiveValue, &plainFive), JS_OK);
    EXPECT_EQ(result.val, 1.0) << "an object with valueOf 5 == 5";
    EXPECT_EQ(JS_ValueToNumber(&fiveValue), 5) << "the argument readers' number of an object";

    ZBObjectBase* selfish = JS_NewStandardObject();
    // toString answers with the object itself, which is no primitive, so the conversion has
    // nothing left to try and reports failure instead of looping.
    DefineMethod(selfish, "toString", ReturnsReceiver);
    RValue selfishValue = Obj(selfish);
    RValue text;
    EXPECT_EQ(JS_ToString(&text, &selfishValue), JS_FAILED) << "toString gives an object and there is no valueOf";

    // Text of an object in the runner's value text: its toString.
    RValue named = RValue_MakeKind(KIND_UNDEFINED);
    RValue tooFar = Str("too far");
    JS_CreateError("RangeError", &named, 1, &tooFar);
    // The message is released before the error is printed, so the error must hold the text on its
    // own account.
    RValue_Release(&tooFar);
    char* printed = RValue_ToText(&named);
    EXPECT_STREQ(printed, "RangeError: too far");
    // The printed text belongs to the caller and goes back through the runner's own allocator.
    Code_Free(printed);
}

TEST_F(ObjectRuntime, EqualityAndComparisonOperators)
{
    RValue one = Num(1);
    RValue oneText = Str("1");
    RValue yes = RValue_MakeReal(1, KIND_BOOL);
    RValue nan = Num(kNaN);
    RValue null = RValue_MakeKind(KIND_NULL);
    RValue undefined = RValue_MakeKind(KIND_UNDEFINED);
    // Loose equality: a boolean counts as a number, and a text is converted when the other side is
    // a number, so true equals "1". Null equals undefined but not 1, and NaN does not even equal
    // itself.
    const struct {
        const RValue* x;
        const RValue* y;
        bool equal;
    } eq[] = {{&null, &undefined, true}, {&oneText, &one, true}, {&yes, &one, true}, {&yes, &oneText, true},
              {&nan, &nan, false}, {&null, &one, false}};
    for (const auto& c : eq) {
        RValue r = Num(0);
        ASSERT_EQ(JS_Equals(&r, c.x, c.y), JS_OK);
        EXPECT_EQ(r.val == 1.0, c.equal) << TextOf(*c.x) << " == " << TextOf(*c.y);
    }
    EXPECT_TRUE(JS_StrictEquals(&yes, &one)) << "bool and number share a type group";
    // Two separate empty objects: objects are equal by identity, not by content.
    RValue a = Obj(JS_NewStandardObject());
    RValue b = Obj(JS_NewStandardObject());
    EXPECT_FALSE(JS_StrictEquals(&a, &b));
    EXPECT_TRUE(JS_StrictEquals(&a, &a));

    RValue ab = Str("ab");
    RValue abc = Str("abc");
    RValue bText = Str("b");
    RValue aText = Str("a");
    RValue zero = Num(0);
    RValue minusInf = Num(-kInf);
    // Texts compare character by character, and a text that is a prefix of another comes first, so
    // "ab" is below "abc". With NaN on either side the answer is undefined and not false, which
    // the table writes as NaN.
    const struct {
        const RValue* x;
        const RValue* y;
        double result;  // NaN: undefined
    } lt[] = {{&ab, &abc, 1}, {&abc, &ab, 0}, {&bText, &aText, 0}, {&nan, &one, kNaN}, {&minusInf, &zero, 1}};
    for (const auto& c : lt) {
        RValue r = Num(0);
        ASSERT_EQ(JS_RelationalCompare(&r, c.x, c.y, true), JS_OK);
        if (std::isnan(c.result)) EXPECT_EQ(RValue_Kind(r), KIND_UNDEFINED);
        else EXPECT_EQ(r.val, c.result) << TextOf(*c.x) << " < " << TextOf(*c.y);
    }
    // The strings are released only here because the failure messages above still print them
    // through TextOf.
    for (RValue* text : {&oneText, &ab, &abc, &bText, &aText}) RValue_Release(text);
    EXPECT_STREQ(JS_TypeOf(&null), "object");
    RValue function = Obj(JS_NewNativeFunction(ReturnsFive, 0, false));
    EXPECT_STREQ(JS_TypeOf(&function), "function");
    // An unset value, the mark of a missing property, names its type as undefined does.
    RValue unset = RValue_MakeKind(KIND_UNSET);
    EXPECT_STREQ(JS_TypeOf(&unset), "undefined");
}

TEST_F(ObjectRuntime, NativeCallsBoundReceiverInstancesAndConstruction)
{
    CScriptRef* f = JS_NewNativeFunction(ReturnsReceiver, 0, true);
    ZBObjectBase* given = JS_NewStandardObject();
    ZBObjectBase* bound = JS_NewStandardObject();
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    // The function returns its receiver, so the result shows directly which object the call used.
    ASSERT_EQ(JS_CallFunction(given, &result, f, 0, nullptr), JS_OK);
    EXPECT_EQ(result.pObj, given);
    f->m_boundSelf = Obj(bound);
    JS_CallFunction(given, &result, f, 0, nullptr);
    EXPECT_EQ(result.pObj, bound) << "a bound receiver replaces the given one";
    RValue notAFunction = Num(3);
    // A value that is no function makes the call fail with a code instead of throwing.
    EXPECT_EQ(JS_CallIfCallable(given, &result, &notAFunction, 0, nullptr), JS_FAILED);

    // instanceof through [[HasInstance]]: the chain of the value meets slot 0.
    CScriptRef* ctor = JS_NewNativeFunction(ReturnsFive, 0, true);
    ZBObjectBase* proto = JS_NewStandardObject();
    // Slot 0 holds the object that the instance check looks for on the value's prototype chain.
    JS_SetInternalObject(ctor, JS_INTERNAL_SLOT0, proto, 0);
    ZBObjectBase* child = JS_NewStandardObject();
    child->m_prototype = proto;
    RValue childValue = Obj(child);
    RValue five = Num(5);
    // The check answers 1 for yes and 0 for no, which includes values that are no objects, such as
    // 5. A function with nothing in slot 0 cannot be asked and answers 2.
    EXPECT_EQ(JS_HasInstance(ctor, &childValue), 1);
    EXPECT_EQ(JS_HasInstance(ctor, &five), 0);
    CScriptRef* noPrototype = JS_NewNativeFunction(ReturnsFive, 0, true);
    EXPECT_EQ(JS_HasInstance(noPrototype, &childValue), 2);

    RValue constructed = RValue_MakeKind(KIND_UNDEFINED);
    // The constructor hook is called as a plain function pointer, so the function itself has to be
    // passed along as an argument.
    ctor->m_construct(constructed, ctor, 0, nullptr);
    ASSERT_EQ(RValue_Kind(constructed), KIND_OBJECT);
    EXPECT_STREQ(constructed.pObj->m_className, "Object");

    // The arguments object: "length" as given, elements, callee.
    RValue args[2] = {Num(1), Str("two")};
    RValue arguments = RValue_MakeKind(KIND_UNDEFINED);
    JS_CreateArgumentsObject(&arguments, f, 2, args, false);
    // The length is the number of arguments passed, 2 here, although the function was created with
    // 0.
    EXPECT_EQ(NumberOf(arguments.pObj, "length"), 2);
    EXPECT_EQ(NumberOf(arguments.pObj, "0"), 1);
    RValue callee = RValue_MakeKind(KIND_UNDEFINED);
    JS_GetProperty(arguments.pObj, &callee, "callee");
    EXPECT_EQ(callee.pObj, f);
    // Released last, after the arguments object made from it has been read.
    RValue_Release(&args[1]);
}

// A function carrying "[[BoundArgs]]" (as a bound function does) gets them
// in front of the given arguments; an empty list adds none.
TEST_F(ObjectRuntime, BoundArgumentsComeBeforeTheGivenOnes)
{
    CScriptRef* f = JS_NewNativeFunction(JoinsArguments, 0, false);
    RValue given[2] = {Num(3), Str("four")};
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    // The empty list comes first: it must behave as if nothing were bound. With 1 and 2 bound, the
    // given 3 and "four" move to third and fourth place.
    const struct {
        std::vector<double> bound;
        const char* expected;
    } cases[] = {{{}, "3,four"}, {{1, 2}, "1,2,3,four"}, {{7}, "7,3,four"}};
    for (const auto& c : cases) {
        RValue array = RValue_MakeKind(KIND_UNDEFINED);
        ZBObjectBase* list = JS_CreateArray(&array, 8);
        for (size_t i = 0; i < c.bound.size(); ++i) {
            RValue v = Num(c.bound[i]);
            JS_ArraySetElement(list, static_cast<uint32_t>(i), &v);
        }
        // The same function serves all rounds, so each list replaces the one before, even though
        // the property is stored with no attributes at all.
        f->SetObjectProperty("[[BoundArgs]]", list, 0);
        ASSERT_EQ(JS_CallFunction(nullptr, &result, f, 2, given), JS_OK);
        EXPECT_EQ(TextOf(result), c.expected);
    }
    RValue_Release(&result);
    RValue_Release(&given[1]);
}

TEST_F(ObjectRuntime, UncaughtExceptionsEndWithTheHandlerReport)
{
    EndingErrorCapture capture;
    auto error = capture.Run([] { JS_ThrowTypeError("NoMessage"); });
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(std::string(error->what()).find("Unable to find a handler for exception TypeError: NoMessage"),
              std::string::npos)
        << error->what();
    // A thrown value need not be an error object: a bare number is reported by its text, with a
    // note in place of the call stack it does not carry.
    auto number = capture.Run([] {
        RValue v = RValue_MakeReal(42);
        JS_ThrowValue(&v);
    });
    ASSERT_TRUE(number.has_value());
    EXPECT_NE(std::string(number->what()).find("exception 42\nNO CALLSTACK"), std::string::npos) << number->what();
    // After both captured endings the runtime must not believe that an exception is still on its
    // way, or later calls would stop early.
    EXPECT_FALSE(JS_IsUnwinding());

    RValue error2 = RValue_MakeKind(KIND_UNDEFINED);
    RValue message = Str("NoMessage");
    JS_CreateError("TypeError", &error2, 1, &message);
    RValue name = RValue_MakeKind(KIND_UNDEFINED);
    // The name is looked up as an ordinary property, so a script reading it gets the same text.
    JS_GetProperty(error2.pObj, &name, "name");
    EXPECT_STREQ(RValue_GetString(&name), "TypeError");
    RValue_Release(&name);
    RValue_Release(&message);
}

// Compares without subtracting and gives 0 for a tie, so equal numbers stay a consistent case for
// the sort.
int CompareNumbers(void*, RValue* a, RValue* b)
{
    return a->val < b->val ? -1 : a->val > b->val ? 1 : 0;
}
// Stands for a comparison that threw: the sort has to stop and pass this code on.
int StopAtOnce(void*, RValue*, RValue*) { return JS_SORT_EXCEPTION; }

TEST_F(ObjectRuntime, SortEngine)
{
    std::vector<RValue> v = {Num(3), Num(1), Num(2), Num(5), Num(4), Num(1)};
    // The bounds are inclusive, so the last index is the size less one.
    EXPECT_EQ(JS_SortRange(v.data(), 0, static_cast<int>(v.size()) - 1, nullptr, CompareNumbers), 0);
    std::vector<double> sorted;
    for (const RValue& x : v) sorted.push_back(x.val);
    EXPECT_EQ(sorted, (std::vector<double>{1, 1, 2, 3, 4, 5}));
    EXPECT_EQ(JS_SortRange(v.data(), 0, 5, nullptr, StopAtOnce), JS_SORT_EXCEPTION);
    // The comparator would stop the sort at its first call, so an answer of 0 proves that it never
    // ran.
    EXPECT_EQ(JS_SortRange(v.data(), 2, 2, nullptr, StopAtOnce), 0) << "one element: nothing compared";
    // An adversarial comparator (everything "before") stays within the stack.
    std::vector<RValue> many(20000, Num(1));
    EXPECT_EQ(JS_SortRange(many.data(), 0, 19999, nullptr, [](void*, RValue*, RValue*) { return -1; }), 0);

    RValue notFunction = Num(1);
    RValue a = Num(1);
    RValue b = Num(2);
    EXPECT_EQ(JS_SortCompareCall(&notFunction, &a, &b), JS_SORT_NOT_CALLABLE);
    RValue five = Obj(JS_NewNativeFunction(ReturnsFive, 2, false));
    // The script function answers 5, and the comparison reduces that to its sign, 1.
    EXPECT_EQ(JS_SortCompareCall(&five, &a, &b), 1);
    // An exception passing through the compare function must end the sort like any other stop.
    EXPECT_EQ(JS_SortResultCode(JS_PROPAGATE), JS_SORT_EXCEPTION);
}

// The default comparison's shape: undefined last, numbers by their thirds
// (so ties are common), every call on defined values noted.
struct NotedCalls {
    std::vector<std::pair<double, double>> calls;
    int stopAt = -1;
};
int CompareThirdsUndefinedLast(void* context, RValue* x, RValue* y)
{
    // Two undefined values give 1 whichever way round they stand, because x is looked at first.
    // Neither branch is noted, so the record holds defined pairs alone.
    if (RValue_Kind(*x) == KIND_UNDEFINED) return 1;
    if (RValue_Kind(*y) == KIND_UNDEFINED) return -1;
    auto* noted = static_cast<NotedCalls*>(context);
    noted->calls.emplace_back(x->val, y->val);
    // The pair is noted before this check, so the call that stops the sort is part of the record
    // as well.
    if (static_cast<int>(noted->calls.size()) == noted->stopAt) return JS_SORT_EXCEPTION;
    // The values 3, 4 and 5 all give 1 and tie; the numbers 0 to 29 used below fall into ten such
    // groups.
    const double a = std::floor(x->val / 3);
    const double b = std::floor(y->val / 3);
    return a < b ? -1 : a > b ? 1 : 0;
}

// Knowing that undefined sorts last changes nothing: the same order (each
// undefined value told apart by its flags), the same calls on the defined
// values, the same stop; holes alone, mixed in, or none.
TEST_F(ObjectRuntime, SortKnowingUndefinedLastKeepsTheOrderAndTheCalls)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        // The seeds are fixed and this generator's sequence is set by the C++ standard, so a
        // failing seed and round can be run again.
        std::mt19937 random(seed);
        for (int round = 0; round < 60; ++round) {
            // May be 0, which gives the sort a last index of -1, an empty range.
            const int n = static_cast<int>(random() % 200);
            const unsigned undefinedShare = random() % 5;  // of 4: none ... all
            std::vector<RValue> values;
            for (int i = 0; i < n; ++i) {
                // The draw is 0 to 3, so a share of 0 never makes an undefined value and a share
                // of 4 always does.
                if (random() % 4 < undefinedShare) {
                    RValue u = RValue_MakeKind(KIND_UNDEFINED);
                    // The starting index in the flags gives each undefined value an identity, so a
                    // swap between two of them shows.
                    u.flags = static_cast<uint32_t>(i);
                    values.push_back(u);
                } else {
                    values.push_back(Num(static_cast<double>(random() % 30)));
                }
            }
            // Every fifth round stops at a chosen call from 1 to 50. If the sort makes fewer calls
            // than that, it simply runs to its end.
            const int stopAt = round % 5 == 0 ? static_cast<int>(random() % 50) + 1 : -1;
            // Sorting works in place, so each run gets its own copy of the same input.
            std::vector<RValue> plain = values;
            std::vector<RValue> knowing = values;
            NotedCalls plainCalls{{}, stopAt};
            NotedCalls knowingCalls{{}, stopAt};
            const int plainResult = JS_SortRange(plain.data(), 0, n - 1, &plainCalls, CompareThirdsUndefinedLast);
            // The last argument is the sole difference between the two runs: it tells the sort
            // that undefined values go last.
            const int knowingResult = JS_SortRange(knowing.data(), 0, n - 1, &knowingCalls, CompareThirdsUndefinedLast, true);
            ASSERT_EQ(knowingResult, plainResult) << "seed " << seed << " round " << round;
            ASSERT_EQ(knowingCalls.calls, plainCalls.calls) << "seed " << seed << " round " << round;
            // Checked for stopped rounds too, so even a half-sorted range must be left in the same
            // state by both runs.
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(RValue_Kind(knowing[i]), RValue_Kind(plain[i])) << i;
                ASSERT_EQ(knowing[i].flags, plain[i].flags) << i;
                if (RValue_Kind(plain[i]) == KIND_NUMBER) {
                    ASSERT_EQ(knowing[i].val, plain[i].val) << i;
                }
            }
        }
    }
}
TEST_F(ObjectRuntime, JsonValuesBothWays)
{
    ZBObjectBase* proto = JS_NewStandardObject();
    // Sits on the prototype, and the expected text below lacks it: only the object's own
    // properties are written.
    proto->SetRealProperty("inherited", 1, JS_ATTR_ALL);
    ZBObjectBase* o = JS_NewStandardObject();
    o->m_prototype = proto;
    o->SetRealProperty("shown", 2, JS_ATTR_ALL);
    // Not enumerable, so it is left out of the text too.
    o->SetRealProperty("hidden", 3, FLAG_WRITABLE);
    ZBObjectBase* inner = JS_NewStandardObject();
    inner->SetStringProperty("s", "x", JS_ATTR_ALL);
    o->SetObjectProperty("inner", inner, JS_ATTR_ALL);
    inner->SetObjectProperty("back", o, JS_ATTR_ALL);  // a cycle: written as null
    RValue value = Obj(o);
    json_object* json = JSON_FromValue(&value);
    ASSERT_NE(json, nullptr);
    // Numbers are written with six decimals, so 2 appears as 2.000000, and the properties keep the
    // order in which they were set.
    EXPECT_STREQ(json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN), "{\"shown\":2.000000,\"inner\":{\"s\":\"x\",\"back\":null}}");
    // Given back only after the comparison, because json-c keeps the printed text inside the
    // object.
    json_object_put(json);

    json_object* parsed = json_tokener_parse("{\"a\":{\"b\":[1,true,null]},\"c\":\"d\"}");
    RValue back = RValue_MakeKind(KIND_UNDEFINED);
    JS_ObjectFromJSON(parsed, &back);
    // The parsed tree is dropped before the checks, so the values read from here on must not
    // depend on it.
    json_object_put(parsed);
    ASSERT_EQ(RValue_Kind(back), KIND_OBJECT);
    RValue a = RValue_MakeKind(KIND_UNDEFINED);
    JS_GetProperty(back.pObj, &a, "a");
    ASSERT_EQ(RValue_Kind(a), KIND_OBJECT);
    EXPECT_STREQ(a.pObj->m_className, "Object");
    // An object made from JSON gets the shared object prototype, so it inherits like one made by a
    // script.
    EXPECT_EQ(a.pObj->m_prototype, JS_ObjectPrototype());
    RValue b = RValue_MakeKind(KIND_UNDEFINED);
    JS_GetProperty(a.pObj, &b, "b");
    ASSERT_EQ(RValue_Kind(b), KIND_OBJECT);
    // The null counts as an element, so the length is 3.
    EXPECT_EQ(JS_ArrayLength(b.pObj), 3u);
}

TEST_F(ObjectRuntime, CalendarArithmetic)
{
    // 1900 is divisible by 100 but not by 400 and has no leap day; 2000 is divisible by 400 and
    // has one.
    EXPECT_EQ(Date_DaysInYear(1900), 365);
    EXPECT_EQ(Date_DaysInYear(2000), 366);
    EXPECT_EQ(Date_DaysInYear(2024), 366);
    EXPECT_EQ(Date_YearFromTime(0), 1970);
    // One millisecond before the epoch already belongs to 1969, so the year is found by rounding
    // down and not toward zero.
    EXPECT_EQ(Date_YearFromTime(-1), 1969);
    EXPECT_EQ(Date_YearFromTime(951868800000.0), 2000);
    // Months count from 0, so 1 is February, while days count from 1. The time 951868800000 used
    // around here is the day after, 1 March 2000.
    const double feb29 = Date_MakeDate(Date_MakeDay(2000, 1, 29), 0);
    EXPECT_EQ(Date_MonthFromTime(feb29), 1);
    EXPECT_EQ(Date_DateFromTime(feb29), 29);
    EXPECT_EQ(Date_MonthFromTime(951868800000.0), 2);
    EXPECT_EQ(Date_DateFromTime(951868800000.0), 1);
    // A month outside 0 to 11 carries into the year: month 12 of 2000 is January 2001, and month
    // -1 is December 1999.
    EXPECT_EQ(Date_MakeDay(2000, 12, 1), Date_MakeDay(2001, 0, 1));
    EXPECT_EQ(Date_MakeDay(2000, -1, 1), Date_MakeDay(1999, 11, 1));
    // 3600000 + 120000 + 3000 + 4 = 3723004; the fraction of the 4.7 milliseconds is dropped.
    EXPECT_EQ(Date_MakeTime(1, 2, 3, 4.7), 3723004);
    EXPECT_TRUE(std::isnan(Date_MakeTime(1, kInf, 0, 0)));
    // 8.64e15 milliseconds, a hundred million days, is the last valid time. One more is still
    // exact in a double, so the next line really tests the limit.
    EXPECT_EQ(Date_TimeClip(8.64e15), 8.64e15);
    EXPECT_TRUE(std::isnan(Date_TimeClip(8.64e15 + 1)));
    // Gives the lower whole number; cutting the fraction off would give -1.
    EXPECT_EQ(Date_TimeClip(-1.5), -2);
}

TEST_F(ObjectRuntime, StringSupport)
{
    // The match is allocated for the caller, so a unique_ptr takes it over. Its end index is the
    // place after the separator, 1 + 1 = 2.
    std::unique_ptr<JSSplitMatch> m(JS_SplitMatch("a,b", 1, ","));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->endIndex, 2);
    EXPECT_EQ(JS_SplitMatch("a,b", 0, ","), nullptr);
    // The separator is three characters long and only one is left from position 2, so there is no
    // match and no read past the end.
    EXPECT_EQ(JS_SplitMatch("a,b", 2, ",,,"), nullptr);

    // Replaces the "b" in "abc", matched from 1 to 2, and returns the whole new text, so each
    // result starts with the a before the match and ends with the c after it. Capture 0 is the
    // match itself.
    const auto expand = [](const char* pattern, int captureCount, const char* const* texts) {
        std::vector<JSCapture> captures(static_cast<size_t>(captureCount));
        for (int i = 0; i < captureCount; ++i) captures[static_cast<size_t>(i)] = {1, 2, VM_StrDup(texts[i])};
        JSMatch match{captureCount, captures.data()};
        CTextBuilder out;
        RValue subject = Str("abc");
        RValue replacement = Str(pattern);
        JS_ExpandReplacement(&out, nullptr, false, &replacement, &subject, 0, &match, 1);
        RValue_Release(&subject);
        RValue_Release(&replacement);
        return std::string(out.Text());
    };
    const char* const b[] = {"b", "B1", "B2"};
    EXPECT_EQ(expand("[$`|$&|$']", 1, b), "a[a|b|c]c");
    // A doubled dollar writes one; a dollar before an unknown letter or at the end of the pattern
    // stands for itself.
    EXPECT_EQ(expand("$$", 1, b), "a$c");
    EXPECT_EQ(expand("$x", 1, b), "a$xc");
    EXPECT_EQ(expand("x$", 1, b), "ax$c");
    // Three captures mean two groups. $2 is B2, $5 names no group and adds nothing, and $12 is too
    // high for two digits, so it is read as $1 followed by a 2, giving B12.
    EXPECT_EQ(expand("$2|$5|$12", 3, b), "aB2||B12c");
    const char* const twelve[] = {"m", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "eleven"};
    // With eleven groups the two-digit reading is possible and wins over $1 followed by a 1.
    EXPECT_EQ(expand("$11", 12, twelve), "aelevenc");

    RValue supplementary = Str("\xF0\x9F\x98\x80");
    // One character of four bytes counts as two UTF-16 units, a surrogate pair; the index counts
    // these units and not bytes. Past the end the answer is 0.
    EXPECT_EQ(JS_StringCodeUnitAt(&supplementary, 0), 0xD83D);
    EXPECT_EQ(JS_StringCodeUnitAt(&supplementary, 1), 0xDE00);
    EXPECT_EQ(JS_StringCodeUnitAt(&supplementary, 2), 0);
    RValue_Release(&supplementary);

    JS_TextBuffer buffer;
    std::string big(40000, 'x');
    buffer.Append(big.c_str());
    buffer.AppendChar('y');
    EXPECT_EQ(std::string(buffer.Text()), big + "y") << "grows past its first block, nothing cut";
}

TEST_F(ObjectRuntime, CollectorReclaimsCyclesAndKeepsWhatRootsReach)
{
    // The switch is global, so its old value is kept and put back at the end. The checks in
    // between are EXPECTs, which do not leave the function early.
    const bool saved = g_GCEnabled;
    g_GCEnabled = true;
    ZBObjectBase* a = JS_NewStandardObject();
    ZBObjectBase* b = JS_NewStandardObject();
    // The two objects hold each other, so counting references would never free them. The local
    // pointers a and b do not count as roots, and both objects are gone after the collection.
    a->SetObjectProperty("peer", b, JS_ATTR_ALL);
    b->SetObjectProperty("peer", a, JS_ATTR_ALL);
    const int before = ObjectTable_LiveCount();
    const int disposed = JS_Collect();
    // A lower bound and not an exact number, because objects left over from earlier tests may be
    // collected in the same run.
    EXPECT_GE(disposed, 2);
    EXPECT_LE(ObjectTable_LiveCount(), before - 2) << "the unreachable cycle is gone";
    EXPECT_NE(JS_ObjectPrototype()->m_tableIndex, -1) << "the prototypes are roots";
    g_GCEnabled = saved;
}

// Code -13 with a scope count reads the arguments object kept in slot 0 of
// the locals that many scopes out.
TEST_F(ObjectRuntime, ArgumentsOfAnEnclosingScope)
{
    ZBObjectBase* inner = VM_CreateLocals(2);
    ZBObjectBase* outer = VM_CreateLocals(2);
    // The scopes are linked from the inside out, so one step from inner reaches outer.
    inner->m_scopeNext = outer;
    CScriptRef* callee = JS_NewNativeFunction(ReturnsFive, 0, false);
    RValue args[2] = {Num(10), Num(20)};
    RValue arguments = RValue_MakeKind(KIND_UNDEFINED);
    JS_CreateArgumentsObject(&arguments, callee, 2, args, false);
    *outer->GetSlotDirect(0) = arguments;
    VMFrame frame;
    frame.m_locals = inner;
    // The argument's index comes first and the number of scopes second: argument 1, one scope out,
    // is 20.
    RValue* second = VM_OuterArgument(&frame, 1, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->val, 20);
    EndingErrorCapture capture;
    // The chain has just one outer scope, so two steps out leads nowhere. That ends with an error
    // naming the index and the scope count instead of returning null.
    auto missing = capture.Run([&] { VM_OuterArgument(&frame, 0, 2); });
    ASSERT_TRUE(missing.has_value());
    EXPECT_NE(std::string(missing->what()).find("argument scope '0 / 2'"), std::string::npos) << missing->what();
}

}  // namespace
