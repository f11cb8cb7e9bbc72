// A game in script-object mode (header info flag bit 15) played by the
// runner executable, using the standard objects together: arrays with their
// methods and a script callback, strings split, searched and re-cased,
// regular expressions replacing and matching, JSON both ways, Math, Number
// texts, Date, the Object functions, and error objects thrown by the
// built-ins and caught by the game. Every result is logged and checked.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runner/core/game_data.h"
#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;
using PushStep = std::function<void(Code&)>;

PushStep Text(const std::string& t)
{
    return [t](Code& c) { c.PushText(t); };
}
PushStep Int(int32_t n)
{
    return [n](Code& c) { c.PushInt(n); };
}
PushStep Real(double d)
{
    return [d](Code& c) { c.PushReal(d); };
}
PushStep Global(const std::string& name)
{
    return [name](Code& c) { c.PushVar(kGlobal, name); };
}
// The global object's property (a standard constructor or object).
PushStep Std(const std::string& name)
{
    return [name](Code& c) { c.Call("@@GlobalScope@@", 0).PushVarOn(name); };
}

// receiver.name(args...): the arguments go beneath the receiver, the first
// nearest to it.
PushStep Method(PushStep receiver, const std::string& name, std::vector<PushStep> args = {})
{
    return [=](Code& c) {
        for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)(c);
        receiver(c);
        c.Asm().Dup(VM_TYPE_VARIABLE, 0);  // the receiver, and the object the method is read from
        c.PushVarOn(name).CallValue(static_cast<uint16_t>(args.size()));
    };
}

PushStep Property(PushStep object, const std::string& name)
{
    return [=](Code& c) {
        object(c);
        c.PushVarOn(name);
    };
}

// new constructor(args...)
PushStep New(PushStep constructor, std::vector<PushStep> args = {})
{
    return [=](Code& c) {
        for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)(c);
        constructor(c);
        c.Call("@@new@@", static_cast<uint16_t>(args.size() + 1));
    };
}

// A built-in or script call with its arguments.
PushStep CallOf(const std::string& function, std::vector<PushStep> args = {})
{
    return [=](Code& c) {
        for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)(c);
        c.Call(function, static_cast<uint16_t>(args.size()));
    };
}

struct LoggingScript {
    Code& code;
    std::vector<std::string> expected;
    void Set(const std::string& name, PushStep value)
    {
        value(code);
        code.PopVar(kGlobal, name);
    }
    // Logs label followed by the value's text, and expects that line.
    void Log(const std::string& label, PushStep value, const std::string& shown)
    {
        code.PushText(label);
        value(code);
        code.Call("string", 1).Add().PrintTop();
        expected.push_back(label + shown);
    }
};

TEST(StandardObjects, AGameUsesTheStandardObjectsTogether)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    // scr_double(x) = x * 2, handed to map as a function value.
    Code& twice = game.AddCode("gml_Script_scr_double");
    twice.PushBuiltin("argument0").PushInt(2).Mul().Ret();
    const int doubleScript = game.AddScript("scr_double", twice.Index());
    // scr_byNumber(a, b) = a - b, a comparator for sort.
    Code& compare = game.AddCode("gml_Script_scr_byNumber");
    compare.PushBuiltin("argument0").PushBuiltin("argument1").Sub().Ret();
    const int compareScript = game.AddScript("scr_byNumber", compare.Index());

    Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    LoggingScript s{room, {}};
    const auto scriptRef = [](int index) { return CallOf("@@script_ref@@", {Int(100000 + index)}); };

    // Arrays.
    s.Set("a", CallOf("@@NewArray@@", {Int(3), Int(1), Int(10), Int(2)}));
    s.Log("sorted ", Method(Method(Global("a"), "sort"), "join", {Text("-")}), "1-10-2-3");
    s.Log("by number ", Method(Method(Global("a"), "sort", {scriptRef(compareScript)}), "join"), "1,2,3,10");
    s.Log("push ", Method(Global("a"), "push", {Int(7)}), "5");
    s.Log("mapped ", Method(Method(Global("a"), "map", {scriptRef(doubleScript)}), "join"), "2,4,6,20,14");
    s.Log("index ", Method(Global("a"), "indexOf", {Int(10)}), "3");
    s.Log("spliced ", Method(Method(Global("a"), "splice", {Int(1), Int(2)}), "join"), "2,3");
    s.Log("left ", Global("a"), "1,10,7");
    s.Log("length ", Property(New(Std("Array"), {Int(4)}), "length"), "4");
    s.Log("isArray ", Method(Std("Array"), "isArray", {Global("a")}), "1");

    // Script functions through Function.prototype: call, apply and bind.
    s.Log("call ", Method(scriptRef(compareScript), "call", {Int(0), Int(5), Int(3)}), "2");
    s.Log("apply ", Method(scriptRef(compareScript), "apply", {Int(0), CallOf("@@NewArray@@", {Int(9), Int(4)})}), "5");
    s.Set("bound", Method(scriptRef(doubleScript), "bind", {Int(0), Int(21)}));
    s.Log("bound ", [](Code& c) { c.Call("@@GlobalScope@@", 0).PushVar(kGlobal, "bound").CallValue(0); }, "42");
    s.Log("bound length ", Property(Global("bound"), "length"), "0");

    // Strings.
    s.Log("pieces ", Property(Method(Text("a,b,,c"), "split", {Text(",")}), "length"), "4");
    s.Log("upper ", Method(Text("h\xC3\xA9llo"), "toUpperCase"), "H\xC3\x89LLO");
    s.Log("char ", Method(Text("abc"), "charAt", {Int(1)}), "b");
    s.Log("slice ", Method(Text("abcdef"), "slice", {Int(-3)}), "def");
    s.Log("trimmed ", Method(Text("  x y  "), "trim"), "x y");
    s.Log("found ", Method(Text("hello"), "indexOf", {Text("l")}), "2");
    s.Log("code ", Method(Text("A"), "charCodeAt", {Int(0)}), "65");
    s.Log("from code ", Method(Std("String"), "fromCharCode", {Int(72), Int(105)}), "Hi");
    s.Log("replaced ", Method(Text("abc"), "replace", {Text("b"), Text("[$`|$']")}), "a[a|c]c");

    // Regular expressions.
    s.Set("digits", New(Std("RegExp"), {Text("(\\d)"), Text("g")}));
    s.Log("regexp ", Method(Text("a1b2"), "replace", {Global("digits"), Text("[$1]")}), "a[1]b[2]");
    s.Log("test ", Method(Global("digits"), "test", {Text("x9")}), "1");
    s.Log("matches ", Property(Method(Text("a1b22c3"), "match", {New(Std("RegExp"), {Text("\\d+"), Text("g")})}), "length"), "3");
    s.Log("split by pattern ", Method(Text("a1b2c"), "split", {New(Std("RegExp"), {Text("\\d")})}), "a,b,c");
    s.Log("search ", Method(Text("xxAy"), "search", {New(Std("RegExp"), {Text("a"), Text("i")})}), "2");
    s.Log("shown ", Global("digits"), "/(\\d)/g");

    // JSON.
    s.Set("parsed", Method(Std("JSON"), "parse", {Text("{\"n\":[1,2,3],\"s\":\"t\"}")}));
    s.Log("json length ", Property(Property(Global("parsed"), "n"), "length"), "3");
    s.Log("json text ", Property(Global("parsed"), "s"), "t");
    s.Log("stringified ", Method(Std("JSON"), "stringify", {CallOf("@@NewObject@@", {Text("k"), Text("v")})}), "{ \"k\": \"v\" }");

    // Math and Number.
    s.Log("max ", Method(Std("Math"), "max", {Int(1), Int(5), Int(3)}), "5");
    s.Log("pow ", Method(Std("Math"), "pow", {Int(2), Int(10)}), "1024");
    s.Log("floor ", Method(Std("Math"), "floor", {Real(-2.5)}), "-3");
    s.Log("hex ", Method(Int(255), "toString", {Int(16)}), "ff");
    s.Log("fixed ", Method(Real(3.14159), "toFixed", {Int(2)}), "3.14");
    s.Log("number ", CallOf("@@new@@", {Std("Number"), Text("12")}), "12");

    // Date.
    s.Log("date ", Method(New(Std("Date"), {Int(2016), Int(1), Int(29)}), "toISOString"), "2016-02-29T00:00:00.000Z");
    s.Log("utc ", Method(Std("Date"), "UTC", {Int(2000), Int(0)}), "946684800000");
    s.Log("parse ", Method(Std("Date"), "parse", {Text("1970-01-02T00:00:01.000Z")}), "86401000");

    // Objects and errors.
    s.Set("o", CallOf("@@NewObject@@", {Text("x"), Int(1), Text("y"), Int(2)}));
    s.Log("object ", Global("o"), "[object Object]");
    s.Log("keys ", Method(Method(Std("Object"), "keys", {Global("o")}), "sort"), "x,y");
    s.Log("own ", Method(Global("o"), "hasOwnProperty", {Text("x")}), "1");
    s.Log("frozen ", Method(Std("Object"), "isFrozen", {Method(Std("Object"), "freeze", {Global("o")})}), "1");
    s.Log("error ", New(Std("TypeError"), {Text("bad")}), "TypeError: bad");
    s.Log("bool ", New(Std("Boolean"), {Int(0)}), "false");

    // try { new Array(-1) } catch (e) { log e }
    BytecodeBuilder& a = room.Asm();
    const BytecodeBuilder::Label tryStart = a.NewLabel();
    const BytecodeBuilder::Label after = a.NewLabel();
    a.Branch(OP_B, tryStart);
    const auto catchAt = static_cast<int32_t>(a.Offset());
    room.Call("string", 1);
    PrintLabelled(room, "caught ");
    s.expected.push_back("caught RangeError: NoMessage");
    room.CallAndDrop("@@try_unhook@@", 0).CallAndDrop("@@finish_catch@@", 0);
    a.Branch(OP_B, after);
    a.Bind(tryStart);
    room.PushInt(-1).PushInt(catchAt).CallAndDrop("@@try_hook@@", 2);
    New(Std("Array"), {Int(-1)})(room);
    room.PrintTop().CallAndDrop("@@try_unhook@@", 0);
    a.Bind(after);
    room.Print("done");
    s.expected.push_back("done");

    // The first step begins with a collection: the standard objects, the
    // game's kept values and their prototypes survive it; the dropped
    // wrappers, patterns and arrays of the create code go.
    Code& step = game.AddCode("gml_Object_oHero_Step_0");
    LoggingScript later{step, {}};
    later.Log("after collection ", Method(Global("a"), "join", {Text("+")}), "1+10+7");
    later.Log("still ", Method(Method(Text("x-y"), "split", {Text("-")}), "reverse"), "y,x");
    later.Log("pattern kept ", Method(Global("digits"), "test", {Text("5")}), "1");
    later.Log("json kept ", Method(Std("JSON"), "stringify", {Property(Global("parsed"), "s")}), "\"t\"");
    step.CallAndDrop("game_end", 0);
    for (const std::string& line : later.expected) s.expected.push_back(line);

    const int roomIndex = game.AddRoom("rm_start", room.Index());
    game.AddInstance(roomIndex, game.AddObject("oHero", {{ev_step, 0, step.Index()}}));
    RunOptions options;
    options.headless = false;
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, s.expected);
}

// Patterns whose bytes end in a character cut short (a lead byte with too few
// bytes after it) are searched for by their whole characters only: one of no
// whole character is found nowhere, and a match spans the subject's own
// bytes, never the pattern's length past the subject's end.
TEST(StandardObjects, PatternsEndingInACutCharacterAreFoundByTheirWholeCharacters)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    LoggingScript s{room, {}};
    const std::string none = "\xFF\x28";      // no whole character
    const std::string cut = "a\xE0\x41";      // "a", then a cut three-byte lead
    s.Log("replace none ", Method(Text("a"), "replace", {Text(none), Text("x")}), "a");
    s.Log("replace cut ", Method(Text("ab"), "replace", {Text(cut), Text("x")}), "xb");
    s.Log("replace cut at end ", Method(Text("ba"), "replace", {Text(cut), Text("x")}), "bx");
    s.Log("split none ", Property(Method(Text("a"), "split", {Text(none)}), "length"), "1");
    s.Log("index none ", Method(Text("a"), "indexOf", {Text(none)}), "-1");
    s.Log("last index none ", Method(Text("a"), "lastIndexOf", {Text(none)}), "-1");
    s.Log("search cut ", Method(Text("ab"), "search", {Text("b\xE0")}), "-1");
    s.Log("pos none ", CallOf("string_pos", {Text(none), Text("a")}), "0");
    s.Log("count none ", CallOf("string_count", {Text(none), Text("abc")}), "0");
    s.Log("string_replace none ", CallOf("string_replace_all", {Text("abc"), Text(none), Text("x")}), "abc");
    s.Log("string_replace cut ", CallOf("string_replace", {Text("ba"), Text(cut), Text("x")}), "bx");
    room.Print("done");
    s.expected.push_back("done");
    room.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_start", room.Index()), game.AddObject("oHero"));
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, s.expected);
}

}  // namespace
