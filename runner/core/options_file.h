#pragma once
// The options file "options.ini" beside the game file: a few settings of the
// graphics, timing and debug code that the player may change without
// rebuilding the game. Every key is optional; a missing key leaves its
// setting as the command line made it, and a setting given on the command
// line is not read from the file at all.

#include <string>

class IniFile;

struct RunnerOptions {
    bool createTexturesOnDemand = false;
    int vertexBufferMethod = 0;  // 0 one buffer, 1 several, 2 none
    bool vertexBufferMethodGiven = false;  // "-multivb" or "-novb"
    bool manualVsync = false;
    bool manualVsyncGiven = false;  // "-manualvsync"
    int sleepMargin = 10;           // milliseconds
    bool sleepMarginGiven = false;  // "-sleepmargin"
    bool orientLandscape = false;
    bool orientLandscapeFlipped = false;
    bool orientPortrait = false;
    bool orientPortraitFlipped = false;
    bool debugMode = false;
    bool trace = false;
};

// The options file of a game file: its folder (up to the last '/', else the
// last '\') and "/options.ini"; empty when the name has no folder.
std::string Options_FileFor(const std::string& gameFile);

// [Windows]: CreateTexturesOnDemand, VertexBufferMethod, AlternateSyncMethod, SleepMargin.
void Options_ReadWindows(IniFile& ini, RunnerOptions& options);
// Options_ReadWindows, then [DEFAULT]: the four orientations, Debug and Trace.
void Options_ReadDefault(IniFile& ini, RunnerOptions& options);
