/*
 * Drives the command-line parser and reads the results back from one process-wide switch record.
 * Several tests go through a helper that clears the record, may plant a game file already found,
 * and parses a line; others call the parser directly, where its own resetting is under test or
 * ready-made tokens are passed. Switches act from left to right, so some cases pair the same ones
 * in both orders.
 */
#include "runner/core/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

namespace {

RunnerSwitches& ParseText(const std::string& text, const std::string& knownGameFile = "")
{
    // The parser leaves some switches as they were, so a test must begin with a fresh record. The
    // returned reference is to this shared record, and the next call overwrites what an earlier
    // caller sees through it.
    Runner_Switches() = RunnerSwitches{};
    // Set before parsing, so the parser sees a game file that is already known when it reaches
    // -debug.
    Runner_Switches().gameFile = knownGameFile;
    Runner_ParseCommandLine(text);
    return Runner_Switches();
}

TEST(CommandLine, EverySwitchSetsWhatItNames)
{
    struct Case {
        const char* line;
        // A predicate rather than a field, since one switch may set several fields or must leave
        // another alone.
        std::function<bool(const RunnerSwitches&)> holds;
        const char* what;
    };
    // The paired cases differ in their rule. -playback wins over -record in either order, but both
    // write ioFile, so the later name stays: "-playback b.rec -record a.rec" leaves playback on
    // with a.rec. -debug takes effect only while no game file is set, so it must come before
    // -game. An argument that begins with a dash is still taken as the value, as in "-sleepmargin
    // -5".
    const Case cases[] = {
        {"runner -debug", [](const RunnerSwitches& s) { return s.debugMode && s.debugOverlayFlags == 2; }, "debug mode with the overlay"},
        {"runner -trace", [](const RunnerSwitches& s) { return s.trace; }, "script tracing"},
        {"runner -vmtrace", [](const RunnerSwitches& s) { return s.vmTrace; }, "object tracing"},
        {"runner -ext", [](const RunnerSwitches& s) { return s.skipExternalCalls; }, "external calls skipped"},
        {"runner -noerrors", [](const RunnerSwitches& s) { return !s.showErrors; }, "errors hidden"},
        {"runner -oldexec", [](const RunnerSwitches& s) { return s.oldExec; }, "code does not run"},
        {"runner -noaudio", [](const RunnerSwitches& s) { return !s.audioOn; }, "audio off"},
        {"runner -inawindow", [](const RunnerSwitches& s) { return s.inAWindow; }, "full screen forced off"},
        {"runner -game g.win", [](const RunnerSwitches& s) { return s.gameFile == "g.win"; }, "the game file"},
        {"runner -exit back.win", [](const RunnerSwitches& s) { return s.exitGame == "back.win"; }, "the exit game"},
        {"runner -dir somewhere", [](const RunnerSwitches& s) { return s.dir == "somewhere"; }, "the folder, stored"},
        {"runner -record in.rec", [](const RunnerSwitches& s) { return s.record && !s.playback && s.ioFile == "in.rec"; }, "recording"},
        {"runner -steam", [](const RunnerSwitches& s) { return s.steam; }, "no external-library built-ins"},
        {"runner -software", [](const RunnerSwitches& s) { return s.softwareVertexProcessing; }, "software vertex processing"},
        {"runner -intel", [](const RunnerSwitches& s) { return s.intelWorkaround; }, "adapter workaround"},
        {"runner -audiodebug", [](const RunnerSwitches& s) { return s.debugOverlayFlags == 0x10; }, "the audio panel"},
        {"runner -networkdebug", [](const RunnerSwitches& s) { return s.networkDebug; }, "network diagnostics"},
        {"runner -vanillaGFX", [](const RunnerSwitches& s) { return s.vanillaGraphics; }, "no adapter detection"},
        {"runner -playback in.rec", [](const RunnerSwitches& s) { return s.playback && !s.record && s.ioFile == "in.rec"; }, "playback"},
        {"runner -output out.txt", [](const RunnerSwitches& s) { return s.outputFile == "out.txt"; }, "the output copy"},
        {"runner -debugoutput dbg.txt", [](const RunnerSwitches& s) { return s.debugOutputFile == "dbg.txt"; }, "the debug copy"},
        {"runner -headless", [](const RunnerSwitches& s) { return s.headless; }, "headless"},
        {"runner -profiledump p.txt 120", [](const RunnerSwitches& s) { return s.profileDumpFile == "p.txt" && s.profileDumpSeconds == 120; }, "the profile dump"},
        {"runner -sleepmargin 4", [](const RunnerSwitches& s) { return s.sleepMargin == 4 && s.sleepMarginGiven; }, "the sleep margin"},
        {"runner -multivb", [](const RunnerSwitches& s) { return s.vertexBufferMethod == 1 && s.vertexBufferMethodGiven; }, "several vertex buffers"},
        {"runner -novb", [](const RunnerSwitches& s) { return s.vertexBufferMethod == 2 && s.vertexBufferMethodGiven; }, "no vertex buffer"},
        {"runner -compresstextures", [](const RunnerSwitches& s) { return s.compressTextures; }, "compressed textures"},
        {"runner -manualvsync", [](const RunnerSwitches& s) { return s.manualVsync; }, "manual vertical sync"},
        {"runner -nodirectinput", [](const RunnerSwitches& s) { return s.noDirectInput; }, "no DirectInput"},
        {"runner cvplayer:abc", [](const RunnerSwitches& s) { return s.hasLaunchArgs && s.launchArgs == "abc"; }, "launch arguments"},
        {"runner cvplayer://abc/", [](const RunnerSwitches& s) { return s.hasLaunchArgs && s.launchArgs == "abc"; }, "launch arguments of a link, without the slash"},
        {"runner -sleepmargin -5", [](const RunnerSwitches& s) { return s.sleepMargin == -5; }, "a negative margin, unclamped"},
        {"runner -record a.rec -playback b.rec", [](const RunnerSwitches& s) { return s.playback && !s.record && s.ioFile == "b.rec"; }, "playback wins over recording"},
        {"runner -playback b.rec -record a.rec", [](const RunnerSwitches& s) { return s.playback && !s.record && s.ioFile == "a.rec"; }, "playback still wins; the last name is used"},
        {"runner -DEBUG -Game x", [](const RunnerSwitches& s) { return !s.debugMode && s.gameFile.empty(); }, "switches are case-sensitive"},
        {"runner -debug -game g.win", [](const RunnerSwitches& s) { return s.debugMode; }, "-debug before -game takes effect"},
        {"runner -game g.win -debug", [](const RunnerSwitches& s) { return !s.debugMode; }, "-debug after -game is ignored"},
        {"runner -game", [](const RunnerSwitches& s) { return s.gameFile.empty(); }, "a missing argument reads as empty"},
        {"runner -sleepmargin x9", [](const RunnerSwitches& s) { return s.sleepMargin == 0; }, "a number without digits is 0"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.holds(ParseText(c.line))) << c.what << " from \"" << c.line << "\"";
    }
}

TEST(CommandLine, DebugIsIgnoredForAGameBesideTheRunner)
{
    EXPECT_FALSE(ParseText("runner -debug", "/games/data.win").debugMode)
        << "a data.win beside the executable is a shipped game: no debug mode";
}

TEST(CommandLine, TokensUndoQuotesAndKeepTheFirstHundred)
{
    // The five tokens are runner, -game, my game.win, an empty one and xy zw. The double blank
    // adds none; in the last one, quoting turns on after x, which keeps the blank, and off before
    // w.
    const RunnerSwitches& s = ParseText("runner  -game \"my game.win\" \"\" x\"y z\"w");
    EXPECT_EQ(s.gameFile, "my game.win") << "a quoted name with a blank is one token without its quotes";
    ASSERT_EQ(s.arguments.size(), 5u);
    EXPECT_EQ(s.arguments[3], "") << "an empty pair of quotes is an empty token";
    EXPECT_EQ(s.arguments[4], "xy zw") << "quotes inside a token toggle quoting";

    // The program name takes one of the places: of 151 tokens, runner and a0 to a98 stay.
    std::string many = "runner";
    for (int i = 0; i < 150; ++i) many += " a" + std::to_string(i);
    EXPECT_EQ(ParseText(many).arguments.size(), PARAMETER_LIST_MAX) << "the argument list keeps the first 100 tokens";
}

TEST(CommandLine, ArgumentVectorsAreTakenAsTheyAre)
{
    // ParseText takes one string, so this test resets the record itself. Each vector element is
    // one token, and its inner quotes are kept as text.
    Runner_Switches() = RunnerSwitches{};
    Runner_ParseArguments({"runner", "-game", "a \"quoted\" name.win", "-exit", "back.win"});
    EXPECT_EQ(Runner_Switches().gameFile, "a \"quoted\" name.win") << "argv tokens are not split or unquoted again";
    EXPECT_EQ(Runner_Switches().exitGame, "back.win");
    EXPECT_EQ(Runner_Switches().arguments.size(), 5u);
}

TEST(CommandLine, ResetSwitchesAndKeptOnesAcrossTurns)
{
    ParseText("runner -noaudio -oldexec -record r.rec -noerrors");
    // Called directly, because ParseText would reset the whole record and hide which switches the
    // parser itself restores. Of the four set above, showErrors is the one that stays changed.
    Runner_ParseCommandLine("runner");
    const RunnerSwitches& s = Runner_Switches();
    EXPECT_TRUE(s.audioOn) << "audio is on again in the next turn";
    EXPECT_FALSE(s.oldExec);
    EXPECT_FALSE(s.record);
    EXPECT_FALSE(s.showErrors) << "the show-errors flag is reset by the game options, not by the parse";
}

TEST(CommandLine, IntegersSaturateInsteadOfOverflowing)
{
    // Leading blanks are skipped and reading stops at the first character that is no digit.
    EXPECT_EQ(Runner_ParseInt("  42xyz"), 42);
    EXPECT_EQ(Runner_ParseInt("-17"), -17);
    // Twenty nines exceed even a 64-bit integer, so gathering the digits in a wider type and
    // clamping at the end would not be enough; the limit must hold while digits are added.
    EXPECT_EQ(Runner_ParseInt("99999999999999999999"), INT32_MAX);
    EXPECT_EQ(Runner_ParseInt("-99999999999999999999"), INT32_MIN);
    EXPECT_EQ(Runner_ParseInt(""), 0);
}

}  // namespace
