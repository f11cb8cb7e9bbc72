#pragma once
// The command line: its tokens and the switches they set.
//
// A token is a run of characters above ' ', where a double quote toggles
// quoting (so blanks inside quotes stay in the token) and is not copied. The
// switches are compared exactly and case-sensitively, in table order; a switch
// with arguments takes the next tokens whatever they are, and an unknown token
// is ignored. The program's own name is the first token and matches nothing.
// The first PARAMETER_LIST_MAX tokens are kept as the argument list that
// parameter_count and parameter_string read.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t PARAMETER_LIST_MAX = 100;

// What the switches set. Runner_ParseCommandLine resets the fields marked
// "reset" before it reads the tokens; the others keep their value across
// turns of the restart loop unless a switch changes them.
struct RunnerSwitches {
    bool debugMode = false;        // reset; "-debug"
    int debugOverlayFlags = 0;     // reset; 2 with "-debug", +0x10 with "-audiodebug"
    bool trace = false;            // "-trace"
    bool vmTrace = false;          // "-vmtrace"
    bool skipExternalCalls = false;// reset; "-ext"
    bool showErrors = true;        // "-noerrors" clears it
    bool oldExec = false;          // reset; "-oldexec"
    bool audioOn = true;           // reset; "-noaudio" clears it
    bool inAWindow = false;        // reset; "-inawindow"
    std::string gameFile;          // "-game" (or the "data.win" beside the executable)
    std::string exitGame;          // "-exit"
    std::string dir;               // "-dir": stored only
    std::string ioFile;            // the last file of "-record" or "-playback"
    bool record = false;           // reset; "-record" (off when playback is on)
    bool playback = false;         // reset; "-playback"
    bool steam = false;            // "-steam"
    bool softwareVertexProcessing = false;  // "-software"
    bool intelWorkaround = false;  // "-intel"
    bool networkDebug = false;     // "-networkdebug"
    bool vanillaGraphics = false;  // "-vanillaGFX"
    std::string outputFile;        // "-output"
    std::string debugOutputFile;   // "-debugoutput"
    bool headless = false;         // "-headless"
    bool noGraphics = false;       // "-nographics": the null device, nothing rasterised
    std::string profileDumpFile;   // "-profiledump" file
    int profileDumpSeconds = 0;    // "-profiledump" interval in seconds
    bool hasLaunchArgs = false;    // a "cvplayer:" token was given
    std::string launchArgs;
    int sleepMargin = 10;          // "-sleepmargin", milliseconds, not clamped
    bool sleepMarginGiven = false;
    int vertexBufferMethod = 0;    // "-multivb" 1, "-novb" 2
    bool vertexBufferMethodGiven = false;
    bool compressTextures = false; // "-compresstextures"
    bool manualVsync = false;      // "-manualvsync"
    bool noDirectInput = false;    // "-nodirectinput"

    std::vector<std::string> arguments;  // reset; the first PARAMETER_LIST_MAX tokens
};

RunnerSwitches& Runner_Switches();

// Reads the token that starts at or after position in text into token, appends
// a copy to the argument list, and returns the position of the character that
// ended it (text.size() at the end).
size_t Runner_NextToken(size_t position, std::string_view text, std::string& token);

// Applies every switch of a command line given as one text.
void Runner_ParseCommandLine(std::string_view commandLine);
// The same for a command line already split into tokens (argv), the way the
// process receives it and the relaunch passes it: no quoting is undone again.
void Runner_ParseArguments(const std::vector<std::string>& tokens);

// The C library's integer reading of an argument: leading blanks, an optional
// sign, the leading digits; 0 when there are none. Saturates instead of
// overflowing.
int Runner_ParseInt(std::string_view text);
