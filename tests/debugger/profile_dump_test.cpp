// The "-profiledump" file of a game run by the harness on its fake clock:
// written once each stated number of seconds of frames, however many frames
// that is, into a save area whose folder does not exist yet.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runner/core/files.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/runner_harness.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_world.h"

namespace {

// The search resumes one character after the start of each match, so overlapping matches count
// too: "aa" occurs twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

int FrameCountOf(const std::string& dump)
{
    // Gives -1 when the dump has no such label, which makes the lower bound in the test fail
    // instead of throwing.
    const size_t at = dump.find("Frame Count:");
    // The number is read from 30 characters after the start of the 12-character label, past the
    // padding between them; std::stoi skips blanks that are left.
    return at == std::string::npos ? -1 : std::stoi(dump.substr(at + 30));
}

TEST(ProfileDump, ABareNameIsDumpedEveryStatedSecondsIntoAFreshSaveArea)
{
    TempFolder folder("zb_profile_dump");
    // The "fresh" folder is named but not created, so the first dump has to make the whole path
    // itself.
    ScopedEnv env("XDG_DATA_HOME", (folder.Path() / "fresh").string());
    BytecodeGame game;
    game.Header().debuggerOff = 0;
    BytecodeGame::Code& step = game.AddCode("gml_Object_oBusy_Step_0");
    step.PushInt(1).PopVar(kSelf, "busy");
    const int busy = game.AddObject("oBusy", {{ev_step, 0, step.Index()}});
    const int room = game.AddRoom("rm_start");
    game.Room(room).speed = 60;
    game.AddInstance(room, busy);
    const std::string debugLog = (folder.Path() / "debug.txt").string();
    RunnerHarness harness;
    const LoadResult loaded = harness.Load(game.Build(), {"-debugoutput", debugLog, "-profiledump", "prof.txt", "2"});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    const std::filesystem::path dump = LoadSave_SaveFileName("prof.txt");
    ASSERT_FALSE(std::filesystem::exists(dump.parent_path())) << "the save area starts without its folder";

    harness.Step(100);  // about 1.7 s at 60 frames a second
    EXPECT_FALSE(std::filesystem::exists(dump)) << "not yet two seconds";
    // 130 frames at 60 a second are about 2.17 s, so the two-second mark falls near frame 120.
    harness.Step(30);
    ASSERT_TRUE(std::filesystem::exists(dump)) << ReadFileText(debugLog);
    const int first = FrameCountOf(ReadFileText(dump));
    EXPECT_GE(first, 110);
    EXPECT_LE(first, 130);
    EXPECT_NE(ReadFileText(dump).find("\ngml_Object_oBusy_Step_0 "), std::string::npos) << ReadFileText(dump);

    // 230 frames are about 3.8 s, still short of four; the 30 after them reach 260 frames, about
    // 4.3 s.
    harness.Step(100);
    EXPECT_EQ(FrameCountOf(ReadFileText(dump)), first) << "the next dump waits its two seconds";
    harness.Step(30);
    // A count restarted at the first dump would give about 120 again; one kept since the start
    // gives about 240.
    EXPECT_GT(FrameCountOf(ReadFileText(dump)), first + 100) << "and then counts every frame since the start";
    EXPECT_EQ(Occurrences(ReadFileText(debugLog), "Dumping profile data to " + dump.string()), 2u);
    EXPECT_EQ(ReadFileText(debugLog).find("FAILED to open file"), std::string::npos);
}

}  // namespace
