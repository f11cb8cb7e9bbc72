// Modules that only work once the runner connects them, seen from outside:
// bytecode games played by the runner executable with no compiled link,
// checked through their "-output" log and exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/debug_chunks.h"

namespace {

using Code = BytecodeGame::Code;

// Pushes label, then the result of function(arguments pushed by push) as text,
// joins and prints them: one log line "label<value>".
template <typename Push>
void PrintCall(Code& code, const std::string& label, const std::string& function, uint16_t argc, Push push)
{
    // The label goes on the stack before the arguments, so that after the call it lies just
    // beneath the result and Add joins the two in the order label, value.
    code.PushText(label);
    // push has to leave exactly argc values, the last argument pushed first. One too many or too
    // few would put something other than the label under the result.
    push(code);
    // The result goes through "string" because Add does not join a text and a number: a 0 from
    // highscore_value has to be text before it can follow "start value ".
    code.Call(function, argc).Call("string", 1).Add().PrintTop();
}

void PrintCall(Code& code, const std::string& label, const std::string& function, const std::string& argument)
{
    PrintCall(code, label, function, 1, [&](Code& c) { c.PushText(argument); });
}

void PrintCall(Code& code, const std::string& label, const std::string& function, int32_t argument)
{
    PrintCall(code, label, function, 1, [&](Code& c) { c.PushInt(argument); });
}

// Reads the whole file unchanged, in binary mode. A file that cannot be opened gives an empty
// text, so a caller's search for a line in it fails instead of the read itself.
std::string ReadWiringFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines have to appear in the given order, but others may stand between them. The function
// returns void because ASSERT_NE needs that, and a miss leaves only this helper, not the test that
// called it.
void ExpectLines(const RunResult& run, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = FindLine(run.log.substr(at), line);
        ASSERT_NE(found, std::string::npos) << "the line \"" << line << "\", in order, in:\n" << run.Describe();
        // found counts from the start of the substring, so it is added to at, not assigned. The
        // next search begins just behind this match, and one log line cannot satisfy two
        // expectations.
        at += found + line.size();
    }
}

// The creation code prints the table at each stage and the log is checked at the end: empty, after
// two equal scores, then after a higher one.
TEST(RunnerWiring, HighScoreBuiltInsWorkFromBytecodeOnATableThatStartsWithNobody)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
    // Places 1 and 10 are read before anything is added, which shows that an empty place answers
    // with value 0 and the name "<nobody>".
    PrintCall(create, "start value ", "highscore_value", 1);
    PrintCall(create, "start name ", "highscore_name", 10);
    // highscore_add("Ann", 500); highscore_add("Bob", 500): equal scores keep their order.
    create.PushInt(500).PushText("Ann").CallAndDrop("highscore_add", 2);
    create.PushInt(500).PushText("Bob").CallAndDrop("highscore_add", 2);
    PrintCall(create, "first ", "highscore_name", 1);
    PrintCall(create, "second ", "highscore_name", 2);
    // Two entries fill places 1 and 2 only, so place 3 still has to answer "<nobody>".
    PrintCall(create, "third ", "highscore_name", 3);
    // score = 640; highscore_add_current();
    create.PushInt(640).PopBuiltin("score");
    // The call takes its score from the built-in variable set just before. 640 beats both entries
    // of 500, so it lands in first place, and as no name was given it is listed as "DEFAULT".
    create.CallAndDrop("highscore_add_current", 0);
    PrintCall(create, "best ", "highscore_name", 1);
    PrintCall(create, "best value ", "highscore_value", 1);
    game.AddRoom("rm_start", create.Index());

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLines(run, {"start value 0", "start name <nobody>", "first Ann", "second Bob", "third <nobody>",
                      "best DEFAULT", "best value 640"});
}

// The built-ins that once opened the table's window clear input as its
// closing did; highscore_add, which never showed anything, leaves it.
TEST(RunnerWiring, HighScoreCallsThatShowedTheTableClearInput)
{
    struct Case {
        const char* function;
        // Each function pushes one argument, so the size of the list is also the argument count of
        // the call.
        std::vector<std::function<void(Code&)>> arguments;  // in order
        // "typed|65" means both variables kept the values set before the call; "|0" means the text
        // was emptied and the key reset.
        const char* after;  // keyboard_string|keyboard_lastkey after the call
    };
    // The inner lambda captures its value by copy, because it is kept in the case table and called
    // long after number or text has returned.
    const auto number = [](int32_t n) { return [n](Code& c) { c.PushInt(n); }; };
    const auto text = [](const char* t) { return [t](Code& c) { c.PushText(t); }; };
    const Case cases[] = {
        {"highscore_add", {text("Ann"), number(10)}, "typed|65"},
        {"highscore_add_current", {}, "|0"},
        {"highscore_show", {number(10)}, "|0"},
        {"highscore_show_ext", {number(10), number(-1), number(1), number(255), number(0), text("Arial"), number(12)}, "|0"},
    };
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oScores_Create_0");
    for (const Case& c : cases) {
        // Both variables are set again for each case, since all cases share one create event and a
        // call that clears them would otherwise decide what the next case sees.
        create.PushText("typed").PopBuiltin("keyboard_string");
        create.PushInt(65).PopBuiltin("keyboard_lastkey");
        // Arguments are pushed last first, so the list is walked backwards: for highscore_add that
        // is 10 and then "Ann".
        for (auto it = c.arguments.rbegin(); it != c.arguments.rend(); ++it) (*it)(create);
        create.CallAndDrop(c.function, static_cast<uint16_t>(c.arguments.size()));
        // Builds one line per case, such as "highscore_add typed|65". The space after the function
        // name keeps highscore_add apart from highscore_add_current when the log is searched.
        create.PushText(std::string(c.function) + " ").PushBuiltin("keyboard_string").Add().PushText("|").Add();
        create.PushBuiltin("keyboard_lastkey").Call("string", 1).Add().PrintTop();
    }
    create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_scores"), game.AddObject("oScores", {{ev_create, 0, create.Index()}}));

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    for (const Case& c : cases) {
        EXPECT_NE(FindLine(run.log, std::string(c.function) + " " + c.after), std::string::npos) << c.function << "\n"
                                                                                              << run.Describe();
    }
}

// An index counts within its own kind, in the order of the Add calls, so the same number can mean
// an object, a script or a room. The type is therefore printed beside the index to tell which kind
// answered.
TEST(RunnerWiring, AssetGetIndexFindsEveryLoadedKindBeforeAnyConstant)
{
    BytecodeGame game;
    Code& script = game.AddCode("gml_Script_both");
    script.PushInt(0).Ret();
    Code& moment = game.AddCode("gml_Timeline_both_0");
    Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
    // script is used here after two more AddCode calls, so the references AddCode hands out have
    // to stay valid while the game grows.
    game.AddScript("scr_first", script.Index());
    game.AddScript("both", script.Index());  // script 1, shadowed by time line 0 of the same name
    game.AddTimeLine("both", {{0, moment.Index()}});
    game.AddObject("oFirst");
    game.AddObject("shared");  // object 1, found before room 2 of the same name
    game.AddRoom("rm_start", create.Index());
    game.AddRoom("rm_last");
    game.AddRoom("shared");

    struct Case {
        const char* name;
        const char* index;
        const char* type;
    };
    const Case cases[] = {
        {"oFirst", "0", "0"},   {"shared", "1", "0"},     {"both", "0", "8"},     {"scr_first", "0", "6"},
        {"rm_last", "1", "3"},  {"c_red", "255", "-1"},   {"vk_enter", "13", "-1"},
        {"VK_ENTER", "-1", "-1"}, {"nothing", "-1", "-1"},
    };
    // The room already refers to this code by index, but calls can still be added to it until
    // Build.
    for (const Case& c : cases) {
        PrintCall(create, std::string(c.name) + " index ", "asset_get_index", c.name);
        PrintCall(create, std::string(c.name) + " type ", "asset_get_type", c.name);
    }

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    for (const Case& c : cases) {
        EXPECT_NE(FindLine(run.log, std::string(c.name) + " index " + c.index), std::string::npos)
            << "asset_get_index(\"" << c.name << "\") should be " << c.index << ":\n" << run.log;
        EXPECT_NE(FindLine(run.log, std::string(c.name) + " type " + c.type), std::string::npos)
            << "asset_get_type(\"" << c.name << "\") should be " << c.type << ":\n" << run.log;
    }
}

// The creation code "x = 1;" then "y = \"a\" + 1;", whose second statement
// fails; with a debug file its report names the line and shows its text.
TEST(RunnerWiring, AnErrorReportCarriesTheSourceLineOfTheDebugFile)
{
    for (const bool withDebugFile : {true, false}) {
        SCOPED_TRACE(withDebugFile ? "with game.zbdebug" : "without a debug file");
        BytecodeGame game;
        Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
        // The offset is taken before each statement is written, so first and second are the
        // bytecode positions where the two statements begin.
        const auto first = static_cast<int32_t>(create.Asm().Offset());
        create.PushInt(1).PopVar(kGlobal, "x");
        const auto second = static_cast<int32_t>(create.Asm().Offset());
        create.PushText("a").PushInt(1).Add().PopVar(kGlobal, "y");
        game.AddRoom("rm_start", create.Index());

        const std::string source = "x = 1;\ny = \"a\" + 1;\n";
        RunOptions options;
        if (withDebugFile) {
            const std::vector<uint8_t> debug = BuildDebugFile({{{{first, 0}, {second, 7}}, source}});
            options.files.push_back({"game.zbdebug", std::string(debug.begin(), debug.end())});
        }
        const RunResult run = RunRunner(game.Build(), options);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_NE(run.ExitCode(), 0) << "the error ends the game:\n" << run.Describe();
        const std::string where = withDebugFile ? " at gml_RoomCC_rm_start_0_Create (line 2) - y = \"a\" + 1;"
                                                : "at gml_RoomCC_rm_start_0_Create";
        // The line breaks on both sides make the whole line match, so without a debug file the
        // report may not carry anything after the code's name.
        EXPECT_NE(run.log.find("\n" + where + "\n"), std::string::npos)
            << "the report names \"" << where << "\":\n" << run.Describe();
    }
}

// A game whose room creation code makes a non-fatal error and whose instance
// prints "step ran" and ends the game in its first step.
std::vector<uint8_t> ErrorThenStepGame(uint32_t optionFlags)
{
    BytecodeGame game;
    game.Options().flags = optionFlags;
    Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
    // external_define with one argument: "Wrong number of arguments", not fatal.
    create.PushInt(1).CallAndDrop("external_define", 1);
    // Printed whatever the flags are, as the error does not stop the code it happens in; only the
    // step event shows whether the game itself went on.
    create.Print("after the error");
    Code& step = game.AddCode("gml_Object_oEnder_Step_0");
    step.Print("step ran").CallAndDrop("game_end", 0);
    const int room = game.AddRoom("rm_start", create.Index());
    game.AddInstance(room, game.AddObject("oEnder", {{ev_step, 0, step.Index()}}));
    return game.Build();
}

// All three cases play the same game and differ only in the option flags.
TEST(RunnerWiring, GameOptionsOnErrorsAndInactiveWindowsTakeEffect)
{
    struct Case {
        const char* what;
        uint32_t flags;
        bool stepRuns;
    };
    const Case cases[] = {
        {"errors do not end the game", kOptnThisGameFlags, true},
        {"errors end the game", kOptnThisGameFlags | kOptnErrorsEndGame, false},
        // Offscreen there is no other window to be in front of the game's.
        {"freeze while inactive, with no display", kOptnThisGameFlags | kOptnFreezeWhenInactive, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.headless = false;
        const RunResult run = RunRunner(ErrorThenStepGame(c.flags), options);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        // The exit code is 0 even where the error ends the game, unlike the failed addition in the
        // test above, which has to give another code.
        EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
        EXPECT_NE(run.log.find("Wrong number of arguments to external_define()"), std::string::npos) << run.Describe();
        EXPECT_NE(FindLine(run.log, "after the error"), std::string::npos) << "the code runs on after the report";
        EXPECT_EQ(FindLine(run.log, "step ran") != std::string::npos, c.stepRuns) << run.Describe();
    }
}

// One game leaves a trace for each switch: "code ran" for -oldexec, the value of dll_stdcall for
// -steam and a script call for -trace. A run without switches comes first, to show what they
// change.
TEST(RunnerWiring, SwitchesTakeEffect)
{
    TempFolder folder("zb_wiring");
    const std::string debugLog = (folder.Path() / "debug.txt").string();
    BytecodeGame game;
    Code& script = game.AddCode("gml_Script_scr_twice");
    script.PushInt(2).Ret();
    Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
    create.Print("code ran");
    create.CallAndDrop("scr_twice", 0);
    PrintCall(create, "stdcall ", "asset_get_index", "dll_stdcall");
    game.AddScript("scr_twice", script.Index());
    game.AddRoom("rm_start", create.Index());
    // Built once, so that the runs differ in nothing but their arguments.
    const std::vector<uint8_t> container = game.Build();

    auto run = [&](std::vector<std::string> arguments) {
        RunOptions options;
        options.arguments = std::move(arguments);
        return RunRunner(container, options);
    };
    const RunResult plain = run({});
    ASSERT_TRUE(plain.Exited()) << plain.Describe();
    EXPECT_NE(FindLine(plain.log, "code ran"), std::string::npos) << plain.Describe();
    EXPECT_NE(FindLine(plain.log, "stdcall 1"), std::string::npos) << "dll_stdcall is a constant:\n" << plain.log;

    const RunResult oldExec = run({"-oldexec"});
    ASSERT_TRUE(oldExec.Exited()) << oldExec.Describe();
    // A runner that failed early would also leave "code ran" out of the log, so the exit code has
    // to show that it ended normally.
    EXPECT_EQ(oldExec.ExitCode(), 0) << oldExec.Describe();
    EXPECT_EQ(FindLine(oldExec.log, "code ran"), std::string::npos) << "-oldexec runs no game code:\n" << oldExec.log;

    const RunResult steam = run({"-steam"});
    ASSERT_TRUE(steam.Exited()) << steam.Describe();
    // -1 is what asset_get_index answers for an unknown name, while the plain run found the
    // constant's value, 1.
    EXPECT_NE(FindLine(steam.log, "stdcall -1"), std::string::npos)
        << "-steam leaves the external-call constants out:\n" << steam.log;

    // The trace lines are looked for in the file given to -debugoutput, not in the log, so both
    // switches are needed here.
    const RunResult trace = run({"-trace", "-debugoutput", debugLog});
    ASSERT_TRUE(trace.Exited()) << trace.Describe();
    const std::string traced = ReadWiringFile(debugLog);
    EXPECT_NE(traced.find("script = gml_RoomCC_rm_start_0_Create\n"), std::string::npos)
        << "-trace names every bytecode run:\n" << traced;
    // A script call is traced under the script's own name, while a bytecode run is traced under
    // the name of its code entry, with the "gml_" prefix.
    EXPECT_NE(traced.find("script call = scr_twice\n"), std::string::npos)
        << "-trace names every script call:\n" << traced;
}

}  // namespace
