#pragma once
// One turn of the runner: initialisation, start-up to the first frame, the
// message pump, and the end of the turn (shutdown, relaunch decision, reset).
//
// Start-up runs a fixed list of steps, each logging its line to the start-up
// console first; the first failing step ends start-up with the running flag
// clear, so the turn goes straight to its end. Everything here runs on the
// main thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runner/object/compiled_game_link.h"

// The game globals behind score, lives, health, the score display, the
// captions, cursor_sprite, transition_kind, view_current, game_id and
// working_directory. Runner_Init starts every turn with these values;
// StartGame (and so every restart) sets score, lives, cursor_sprite and
// transition_kind back as well.
struct RunnerGameGlobals {
    int32_t score = 0;
    int32_t lives = -1;
    double health = 100.0;
    bool showScore = true;
    bool showLives = false;
    bool showHealth = false;
    bool scoreShownSet = false;  // show_score was assigned (game saves keep it)
    // No text until one is assigned (read as the empty text).
    std::optional<std::string> captionScore;
    std::optional<std::string> captionLives;
    std::optional<std::string> captionHealth = std::string("Health: ");
    int32_t cursorSprite = -1;
    int32_t transitionKind = 0;
    int32_t viewCurrent = 0;  // the view being drawn; the drawing sets it
    uint32_t gameId = 0;
    // The game file's folder with its separator; set once the game file is known.
    std::optional<std::string> workingDirectory;
};
RunnerGameGlobals& Runner_GameGlobals();

// State of the process across turns.
struct RunnerProcessState {
    // The game's fill function for its compiled-code link (the game build);
    // null for a game delivered as bytecode.
    CompiledGame_GetLinkFunction compiledGame = nullptr;
    bool restart = false;        // another turn follows
    bool firstTurn = true;       // cleared at the end of every turn
    bool continueMode = false;   // started by another game that waits for this one to end
    bool startupFailed = false;  // this turn's start-up stopped at a failing step
    // Set by the built-in that starts another game; consumed by the relaunch.
    std::optional<std::string> nextGame;
    std::optional<std::string> nextSaveFolder;
    std::optional<std::string> nextExitGame;
    // The save folder a relaunched game uses instead of its own game name.
    std::optional<std::string> saveFolder;
    // The next turn's command line, as an argument vector.
    std::vector<std::string> relaunchArguments;
};
RunnerProcessState& Runner_Process();

bool Runner_Init();
// Runs start-up to its end or stops at the first failing step.
void Runner_Startup();
bool DoTheWork();
bool PrepareGame();
void Runner_ShowSplash();
// Drains the window's event queue; a quit request clears the running flag.
void ProcessMessages();
void Runner_Finish();
// What a turn's shutdown gives back of the game: its tables, instances,
// built-ins and names, and the loaded container.
void Runner_FreeGame();
void Runner_Shutdown();
void Runner_BuildRelaunchCommandLine();
void Runner_ResetGlobals();
// Asks the main window to close, as a fatal error does.
void Runner_PostQuit();

// The executable's full path, computed once.
const std::string& GetExecutablePath();
