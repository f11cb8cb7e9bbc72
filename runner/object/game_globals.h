#pragma once
// The state of the game and of the process that the game's built-ins read and
// write and the runner's life cycle drives: the score, lives and health with
// their captions, and what the next turn of the restart loop will run.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/object/compiled_game_link.h"

// The game globals behind score, lives, health, the score display, the
// captions, cursor_sprite, transition_kind, game_id and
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
