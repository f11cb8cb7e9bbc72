#pragma once
// The process: the one-time '@' file moves, the restart loop that runs one
// game per turn (a game may start another, which returns to it when it
// ends), and the crash handlers of a headless run.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "runner/engine/main_loop.h"
#include "runner/object/compiled_game_link.h"

// Runs the runner with the program's arguments (argv[0] first) and the fill
// function of the game's compiled-code link (null for a bytecode game), which
// is bound at every start-up. Returns the exit code: 0 after a normal end, 1
// when start-up failed.
int Runner_Main(const std::vector<std::string>& arguments, CompiledGame_GetLinkFunction compiledGame);

// One turn of the restart loop, in two halves around the frames: the begin
// half parses the command line, sets up the consoles and starts the game
// (Runner_Init, Runner_Startup); the end half ends the game and shuts down.
void Runner_BeginTurn(const std::vector<std::string>& commandLine);

// Said on standard error, once a process, when the game is to be played
// (not headless) and neither DISPLAY nor WAYLAND_DISPLAY names a display.
inline constexpr const char* kNoDisplayNote =
    "No display: neither DISPLAY nor WAYLAND_DISPLAY is set, so the game runs without a window and shows nothing.\n"
    "Start it from a desktop session (or set DISPLAY, for example to an Xvfb server), or pass -headless to run it "
    "unattended.\n";
void Runner_TellWhenThereIsNoDisplay();
void Runner_EndTurn();
// One turn of the main loop: a frame, then the message pump, so that the
// window is served every frame, also one that overran and did not wait.
void Runner_Frame();

// Moves every plain file of folder whose name holds '@' into the folders the
// '@'s name: "a@b@c.txt" becomes "a/b/c.txt". Only regular, visible,
// writable files move; a name with an empty, "." or ".." part, or whose
// target exists, is left alone. Returns the number of files moved.
int Runner_MoveAtFiles(const std::filesystem::path& folder);

// Installs the handlers that report a crash of a headless run (on standard
// output and in the "-output" file) and end the process with exit code 1.
// Installed for a headless turn; the end of the turn (and of Runner_Main,
// however it ends) gives back the handlers they replaced, so that a program
// that runs the game in-process has its own again.
void Runner_InstallHeadlessCrashHandlers();
void Runner_RestoreHeadlessCrashHandlers();
