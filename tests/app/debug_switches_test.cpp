// The interpreter's debug_event switches in script-object games played by the
// runner: "VMBadRefsIgnore" turns the errors of bad references into nothing
// until "VMBadRefsCrash", and the VM trace ("VMTraceOn", "VMTraceOff" and the
// "-vmtrace" switch) marks each object made while it is on with the code that
// made it, which the "DumpMemory" event then lists.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "runner/core/game_data.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/temp_world.h"

namespace {

using Code = BytecodeGame::Code;

Code& PushUndefined(Code& code) { return code.PushText("no_such_global").Call("variable_global_get", 1); }

Code& DebugEvent(Code& code, const std::string& text) { return code.PushText(text).CallAndDrop("debug_event", 1); }

// Each bad reference in a try block of its own: a read and a store through
// undefined, a store into an undefined container and a call of a number.
void BadReferences(Code& code, const std::string& label)
{
    auto caught = [&] { PrintLabelled(code.PushVarOn("message"), label + " caught "); };
    TryCatch(code, [&] { PrintLabelled(PushUndefined(code).PushVarOn("x"), label + " read "); }, caught);
    TryCatch(
        code,
        [&] {
            PushUndefined(code.PushInt(1)).PopVarOn("x");
            code.Print(label + " stored");
        },
        caught);
    TryCatch(
        code,
        [&] {
            PushUndefined(code.PushInt(1).PushText("k")).PopElementOn("k");
            code.Print(label + " stored in a container");
        },
        caught);
    TryCatch(code, [&] { PrintLabelled(PushUndefined(code).PushInt(5).CallValue(0), label + " called "); }, caught);
}

bool IsNumber(const std::string& text, bool mayBeNegative, const char* digits = "0123456789")
{
    const size_t start = mayBeNegative && !text.empty() && text[0] == '-' ? 1 : 0;
    return text.size() > start && text.find_first_not_of(digits, start) == std::string::npos;
}

// head + "id, index" + tail, the two numbers as the error report prints them.
bool IsReport(const std::string& line, const std::string& head, const std::string& tail)
{
    if (line.size() < head.size() + tail.size() || line.rfind(head, 0) != 0 ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    const std::string numbers = line.substr(head.size(), line.size() - head.size() - tail.size());
    const size_t comma = numbers.find(", ");
    return comma != std::string::npos && IsNumber(numbers.substr(0, comma), false) &&
           IsNumber(numbers.substr(comma + 2), true);
}

TEST(DebugSwitches, BadReferencesDoNothingWhileIgnoredAndThrowAgainAfterCrash)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    DebugEvent(room, "VMBadRefsIgnore");
    BadReferences(room, "ignoring");
    DebugEvent(room, "VMBadRefsCrash");
    BadReferences(room, "crashing");
    room.CallAndDrop("game_end", 0);
    const int roomIndex = game.AddRoom("rm_start", room.Index());
    game.AddInstance(roomIndex, game.AddObject("oHero"));

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"ignoring read undefined", "ignoring stored", "ignoring stored in a container",
                         "ignoring called undefined"});
    EXPECT_EQ(run.log.find("ignoring caught"), std::string::npos) << run.log;

    std::vector<std::string> crashes;
    std::istringstream lines(run.log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("crashing ", 0) == 0) crashes.push_back(line);
    }
    ASSERT_EQ(crashes.size(), 4u) << "each bad reference throws once ignoring ends:\n" << run.log;
    const std::string read = "crashing caught Variable <unknown_object>.x(";
    EXPECT_TRUE(IsReport(crashes[0], read, ") cannot be resolved.")) << crashes[0];
    EXPECT_TRUE(IsReport(crashes[1], read, ") cannot be resolved.")) << crashes[1];
    EXPECT_TRUE(IsReport(crashes[2], "crashing caught Variable <unknown_object>[k](", ") cannot be resolved."))
        << crashes[2];
    EXPECT_EQ(crashes[3], "crashing caught Invalid callv target #2");
}

// The room's code makes one object with the trace as the case sets it, one
// after "VMTraceOff", and dumps the memory.
std::vector<uint8_t> TracingGame(bool traceOn)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    if (traceOn) DebugEvent(room, "VMTraceOn");
    room.PushInt(1).PushText("traced").Call("@@NewObject@@", 2).PopVar(kGlobal, "traced");
    DebugEvent(room, "VMTraceOff");
    room.PushInt(2).PushText("untraced").Call("@@NewObject@@", 2).PopVar(kGlobal, "untraced");
    DebugEvent(room, "DumpMemory");
    room.CallAndDrop("game_end", 0);
    const int roomIndex = game.AddRoom("rm_start", room.Index());
    game.AddInstance(roomIndex, game.AddObject("oHero"));
    return game.Build();
}

TEST(DebugSwitches, TheVmTraceMarksObjectsMadeWhileItIsOnWithTheCodeAndStackThatMadeThem)
{
    struct Case {
        const char* what;
        bool eventOn;
        std::vector<std::string> switches;
        int traced;  // objects the room's code made under the trace
    } const cases[] = {
        {"debug_event(\"VMTraceOn\")", true, {}, 1},
        {"the -vmtrace switch, until VMTraceOff", false, {"-vmtrace"}, 1},
        {"no trace", false, {}, 0},
    };
    // "Object N made at collection C in CODE(OFFSET)" for the room's code.
    auto madeByTheRoom = [](const std::string& line) {
        const std::string in = " in gml_RoomCC_rm_start_0_Create(";
        const size_t at = line.find(in);
        return line.rfind("Object ", 0) == 0 && line.find(" made at collection ") != std::string::npos &&
               at != std::string::npos && line.back() == ')' &&
               IsNumber(line.substr(at + in.size(), line.size() - at - in.size() - 1), false);
    };
    // "N: SYMBOL - 0xADDRESS" and the CR LF of a captured stack.
    auto isFrame = [](const std::string& line) {
        const size_t colon = line.find(": ");
        const size_t address = line.rfind(" - 0x");
        return colon != std::string::npos && IsNumber(line.substr(0, colon), false) && address != std::string::npos &&
               address > colon && line.back() == '\r' &&
               IsNumber(line.substr(address + 5, line.size() - address - 6), false, "0123456789ABCDEF");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The dump goes to the debug console, which "-debugoutput" copies to a file.
        TempFolder logs("zb_vm_trace");
        RunOptions options;
        options.arguments = {"-debugoutput", (logs.Path() / "debug.txt").string()};
        options.arguments.insert(options.arguments.end(), c.switches.begin(), c.switches.end());
        const RunResult run = RunRunner(TracingGame(c.eventOn), options);
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        std::ifstream file(logs.Path() / "debug.txt", std::ios::binary);
        const std::string debug((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        int traced = 0;
        std::istringstream lines(debug);
        for (std::string line; std::getline(lines, line);) {
            if (!madeByTheRoom(line)) continue;
            ++traced;
            std::string next;
            ASSERT_TRUE(std::getline(lines, next)) << "no stack follows " << line;
            EXPECT_TRUE(isFrame(next)) << "a stack frame line, not: " << next;
        }
        EXPECT_EQ(traced, c.traced) << debug;
        EXPECT_NE(debug.find("Total memory used = "), std::string::npos) << debug;
    }
}

}  // namespace
