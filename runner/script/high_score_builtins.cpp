/*
 * Script bodies for the high-score table: they convert arguments, hand them to the HighScore_
 * functions of the core module and write a result where the call has one. Window colours, font
 * size, background and border go into the one settings object HighScore_WindowSettings returns, so
 * later calls overwrite earlier ones. The two show calls open nothing but clear input, as does
 * adding the current score. HighScore_Draw reads the table back place by place and paints it.
 */
#include "runner/script/high_score_builtins.h"

#include <cstdio>

#include "runner/script/function_table.h"
#include "runner/draw/text_layout.h"
#include "runner/core/high_score.h"
#include "runner/input/input_state.h"
#include "runner/object/builtin_variables.h"
#include "runner/script/arg_readers.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "runner/script/value_convert.h"

namespace {

// The built-in variable score, read through its own getter.
int32_t CurrentScore()
{
    // A missing entry, or one without a getter, reads as score 0, so highscore_add_current then
    // adds 0 rather than failing.
    const BuiltinVariable* score = Variable_BuiltIn_Entry(Variable_BuiltIn_Find("score"));
    if (score == nullptr || score->getter == nullptr) return 0;
    RValue value = RValue_MakeReal(0.0);
    // The getter runs without an instance and as a non-array read; value starts as real 0, so
    // there is a valid value for it to overwrite.
    score->getter(nullptr, ARRAY_INDEX_NONE, &value);
    const int32_t result = RValue_ToInt32(&value);
    RValue_Release(&value);
    return result;
}

bool IsString(const RValue& v) { return RValue_Kind(v) == KIND_STRING; }

void F_HighscoreAdd(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText name = Code_GetArgString(args, 0);
    HighScore_Add(name.get(), Code_GetArgInt32(args, 1));
}

void F_HighscoreAddCurrent(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // The entry goes in under the fixed name DEFAULT; the default name given to
    // highscore_set_strings is not looked at here.
    HighScore_Add("DEFAULT", CurrentScore());
    IO_Clear();
}

void F_HighscoreValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t score = HighScore_GetScore(Code_GetArgInt32(args, 0));
    RValue_Release(&result);
    result = RValue_MakeReal(score);
}

void F_HighscoreName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = HighScore_GetName(Code_GetArgInt32(args, 0));
    // A place without a name gives the script an empty text instead of null.
    RValue_SetString(&result, name != nullptr ? name : "");
}

void F_HighscoreClear(RValue&, CInstance*, CInstance*, int, RValue*) { HighScore_Clear(); }

void F_DrawHighscore(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    HighScore_Draw(Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2),
                   Code_GetArgInt32(args, 3));
}

void F_HighscoreSetStrings(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText caption = Code_GetArgString(args, 0);
    const ArgText defaultName = Code_GetArgString(args, 1);
    const ArgText closingText = Code_GetArgString(args, 2);
    HighScore_SetStrings(caption.get(), defaultName.get(), closingText.get());
}

void F_HighscoreSetFont(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // A font that is not a string ends the call here, so the size stays as it was too;
    // highscore_show_ext skips only the name and still stores its size.
    if (!IsString(args[0])) return;
    HighScore_SetFontName(RValue_GetString(&args[0]));
    HighScore_WindowSettings().fontSize = Code_GetArgInt32(args, 1);
}

void F_HighscoreSetColors(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    HighScoreWindowSettings& settings = HighScore_WindowSettings();
    settings.backColour = Code_GetArgUInt32(args, 0);
    settings.newColour = Code_GetArgUInt32(args, 1);
    settings.otherColour = Code_GetArgUInt32(args, 2);
}

void F_HighscoreSetBackground(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    HighScore_WindowSettings().background = Code_GetArgInt32(args, 0);
}

void F_HighscoreSetBorder(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    HighScore_WindowSettings().border = Code_GetArgBool(args, 0);
}

// The on-screen table window of older runners is gone: the calls keep their
// settings and show nothing, but still clear input as closing it did.
void F_HighscoreShow(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Read and dropped: the argument still passes through its reader, but nothing here uses the
    // number.
    Code_GetArgInt32(args, 0);
    IO_Clear();
}

void F_HighscoreShowExt(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Code_GetArgInt32(args, 0);
    HighScoreWindowSettings& settings = HighScore_WindowSettings();
    settings.background = Code_GetArgInt32(args, 1);
    settings.border = Code_GetArgBool(args, 2);
    settings.newColour = Code_GetArgUInt32(args, 3);
    settings.otherColour = Code_GetArgUInt32(args, 4);
    if (IsString(args[5])) HighScore_SetFontName(RValue_GetString(&args[5]));
    settings.fontSize = Code_GetArgInt32(args, 6);
    IO_Clear();
}

constexpr FunctionRegistration kHighScoreBuiltins[] = {
    {"highscore_add", F_HighscoreAdd, 2, 0},
    {"highscore_add_current", F_HighscoreAddCurrent, 0, 0},
    {"highscore_value", F_HighscoreValue, 1, 0},
    {"highscore_name", F_HighscoreName, 1, 0},
    {"highscore_clear", F_HighscoreClear, 0, 0},
    {"draw_highscore", F_DrawHighscore, 4, 0},
    {"highscore_set_strings", F_HighscoreSetStrings, 3, 0},
    {"highscore_set_font", F_HighscoreSetFont, 3, 0},
    {"highscore_set_colors", F_HighscoreSetColors, 3, 0},
    {"highscore_set_background", F_HighscoreSetBackground, 1, 0},
    {"highscore_set_border", F_HighscoreSetBorder, 1, 0},
    {"highscore_show", F_HighscoreShow, 1, 0},
    {"highscore_show_ext", F_HighscoreShowExt, 7, 0},
};

}  // namespace

void HighScore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Whole pixels per row: a box 205 high gives rows of 20, and the 5 left over stay free below
    // the tenth.
    const int32_t rowHeight = (y2 - y1) / 10;
    int32_t y = y1;
    for (int place = 1; place <= 10; ++place) {
        const char* name = HighScore_GetName(place);
        GR_Text_Draw(static_cast<float>(x1), static_cast<float>(y), name != nullptr ? name : "", -1, -1);
        // Sixteen characters hold the longest 32-bit number, -2147483648, and its end mark: 11 +
        // 1.
        char score[16];
        std::snprintf(score, sizeof score, "%d", HighScore_GetScore(place));
        // The width is subtracted so that the score ends at x2: a score 30 wide with x2 = 200
        // starts at 170.
        GR_Text_Draw(static_cast<float>(x2 - GR_Text_Width(score, -1, -1)), static_cast<float>(y), score, -1, -1);
        y += rowHeight;
    }
}


void HighScore_RegisterFunctions()
{
    FunctionTable_AddAll(kHighScoreBuiltins);
}
