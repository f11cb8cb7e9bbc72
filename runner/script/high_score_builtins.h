#pragma once
// The high-score built-ins (highscore_*, draw_highscore): they read their
// arguments, call the table of runner/core/high_score.h and set the result.
// They belong to the interaction group of the built-in library, which calls
// HighScore_RegisterFunctions at their place in its registration.

#include <cstdint>

// What the built-ins ask of modules that are not theirs. Null links give the
// answers of a runner without them: a score of 0 and no input to clear.
struct HighScoreBuiltinLinks {
    int32_t (*currentScore)() = nullptr;  // the built-in variable score
    void (*clearInput)() = nullptr;       // IO_Clear
};
void HighScore_SetBuiltinLinks(const HighScoreBuiltinLinks& links);

// Adds the high-score built-ins to the function table, in their fixed order.
void HighScore_RegisterFunctions();
