/*
 * Checks how the text of an options file is laid over a RunnerOptions that may already hold
 * command line choices. The parsing tests pass ini text, sometimes with preset options, through
 * Read and compare the fields that come back. An absent key leaves its field alone, and a set
 * Given flag makes a present key lose to the command line. The rule that derives the file's path
 * is checked on its own, without parsing.
 */
#include "runner/core/options_file.h"

#include <gtest/gtest.h>

#include "runner/core/ini_file.h"

namespace {

// Takes the options by value, so a caller's object stays unchanged and can serve as the starting
// point of several reads.
RunnerOptions Read(const char* text, RunnerOptions options = {})
{
    IniFile ini;
    ini.OpenFromString(text);
    Options_ReadDefault(ini, options);
    return options;
}

TEST(OptionsFile, LivesBesideTheGameFile)
{
    // Either kind of slash ends the folder part, but the file name is joined with '/', so the
    // Windows path comes back with mixed separators.
    EXPECT_EQ(Options_FileFor("/games/zorbit/data.win"), "/games/zorbit/options.ini");
    EXPECT_EQ(Options_FileFor("C:\\games\\data.win"), "C:\\games/options.ini");
    EXPECT_EQ(Options_FileFor("data.win"), "") << "a name without a folder reads no options file";
}

TEST(OptionsFile, WindowsKeysSetGraphicsAndTiming)
{
    const RunnerOptions o = Read("[Windows]\nCreateTexturesOnDemand=1\nVertexBufferMethod=2\nAlternateSyncMethod=5\nSleepMargin=4\n");
    EXPECT_TRUE(o.createTexturesOnDemand);
    EXPECT_EQ(o.vertexBufferMethod, 2) << "the method without vertex buffer";
    EXPECT_TRUE(o.manualVsync);
    EXPECT_EQ(o.sleepMargin, 4);

    EXPECT_EQ(Read("[Windows]\nVertexBufferMethod=7\n").vertexBufferMethod, 0) << "an unknown method leaves it as it was";
    EXPECT_EQ(Read("[Windows]\nSleepMargin=-3\n").sleepMargin, 0) << "a negative margin becomes 0";
    EXPECT_EQ(Read("").sleepMargin, 10) << "no key: the default stays";
}

TEST(OptionsFile, CommandLineSwitchesKeepTheirKeysFromBeingRead)
{
    RunnerOptions given;
    given.vertexBufferMethod = 1;
    given.vertexBufferMethodGiven = true;
    given.manualVsyncGiven = true;
    given.sleepMargin = -5;
    given.sleepMarginGiven = true;
    // Both flags and values matter here: manualVsync was never set to true, yet its Given flag
    // alone keeps AlternateSyncMethod=1 from turning it on.
    const RunnerOptions o = Read("[Windows]\nVertexBufferMethod=2\nAlternateSyncMethod=1\nSleepMargin=3\n", given);
    EXPECT_EQ(o.vertexBufferMethod, 1);
    EXPECT_FALSE(o.manualVsync);
    EXPECT_EQ(o.sleepMargin, -5) << "the command line's margin is kept unclamped";
}

TEST(OptionsFile, OrientationsAreTrueFalseOrAnInteger)
{
    // The word is matched with its case: "true" is neither True nor a non-zero integer, so it
    // gives false, while -2 counts as true.
    struct Case {
        const char* value;
        bool expected;
    } const cases[] = {{"True", true}, {"1", true}, {"-2", true}, {"False", false}, {"true", false}, {"0", false}};
    for (const Case& c : cases) {
        const std::string text = std::string("[DEFAULT]\nOrientLandscapeFlipped=") + c.value + "\n";
        EXPECT_EQ(Read(text.c_str()).orientLandscapeFlipped, c.expected) << "OrientLandscapeFlipped=" << c.value;
    }
    const RunnerOptions none = Read("");
    EXPECT_FALSE(none.orientLandscape || none.orientLandscapeFlipped || none.orientPortrait || none.orientPortraitFlipped)
        << "all four start as false";
}

TEST(OptionsFile, DebugAndTraceSwitchBothWays)
{
    RunnerOptions on;
    on.debugMode = true;
    on.trace = true;
    const RunnerOptions off = Read("[DEFAULT]\nDebug=0\nTrace=0\n", on);
    EXPECT_FALSE(off.debugMode);
    EXPECT_FALSE(off.trace);
    const RunnerOptions set = Read("[DEFAULT]\nDebug=3\nTrace=1\n");
    EXPECT_TRUE(set.debugMode);
    EXPECT_TRUE(set.trace);
    EXPECT_TRUE(Read("", on).debugMode) << "no key leaves debug mode as it was";
}

}  // namespace
