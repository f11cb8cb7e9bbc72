#pragma once
// The high-score built-ins (highscore_*, draw_highscore): they read their
// arguments, call the table of runner/core/high_score.h and set the result.
// They belong to the interaction group of the built-in library, which calls
// HighScore_RegisterFunctions at their place in its registration.
//
// highscore_add_current, highscore_show and highscore_show_ext clear input,
// as the table window they once opened did when it closed.

// Adds the high-score built-ins to the function table, in their fixed order.
void HighScore_RegisterFunctions();

#include <cstdint>

// Draws the ten places as rows between (x1, y1) and (x2, y2): the name from
// the left edge, the score ending at the right edge, in the current font,
// colour and alignment.
void HighScore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
