/*
 * Runs the high score built-ins as a script call reaches them, by name through the function table
 * with an array of values, and checks both the returned text and the stored state. Call does the
 * lookup, the call and the release of the arguments, while Text, Number and SetScore prepare the
 * input. The function table, the built-in variables and the high scores are all global, so SetUp
 * builds them for each test and TearDown drops them again.
 */
#include "runner/script/high_score_builtins.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "runner/script/function_table.h"
#include "runner/core/high_score.h"
#include "runner/object/builtin_variables.h"
#include "runner/script/shared_array.h"
#include "tests/script/value_helpers.h"

namespace {

// The built-ins registered alone into an empty table, beside the built-in
// variables (highscore_add_current reads score).
class HighScoreBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table has to be empty before the registration below, because one test expects these
        // built-ins from index 0 on and no other entries.
        FunctionTable_Free();
        HighScore_Init();
        Variable_BuiltIn_Init();
        HighScore_RegisterFunctions();
    }
    void TearDown() override
    {
        FunctionTable_Free();
        Variable_BuiltIn_Free();
        HighScore_Reset();
    }

    // Writes through the variable's own setter, the way an assignment to score would. The ASSERT
    // leaves only this helper on failure, not the calling test.
    static void SetScore(double score)
    {
        const BuiltinVariable* variable = Variable_BuiltIn_Entry(Variable_BuiltIn_Find("score"));
        ASSERT_NE(variable, nullptr) << "score is a built-in variable";
        RValue value = RValue_MakeReal(score);
        variable->setter(nullptr, ARRAY_INDEX_NONE, &value);
    }

    // Calls a built-in by name with the given arguments; the result's text.
    std::string Call(const char* name, std::initializer_list<RValue> arguments = {})
    {
        // Only EXPECT is possible here: ASSERT returns without a value, and this function returns
        // a string.
        int id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name << " is registered";
        TRoutine routine = nullptr;
        Function_GetInfo(id, nullptr, &routine, nullptr, nullptr);
        // The elements of an initializer_list are const, while a routine takes a pointer to
        // modifiable values, so they are copied into a vector.
        std::vector<RValue> args(arguments);
        Slot result;
        routine(result.v, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        // Strings made by Text are owned by the caller of the routine and are given back once it
        // has returned.
        for (RValue& arg : args) RValue_Release(&arg);
        // A result of kind undefined gets a fixed word, so tests can check for "no result" with
        // the same string compare.
        return RValue_Kind(result.v) == KIND_UNDEFINED ? "undefined" : TextOf(result.v);
    }

    static RValue Text(const char* text)
    {
        RValue v = RValue_MakeKind(KIND_UNDEFINED);
        RValue_SetString(&v, text);
        return v;
    }
    static RValue Number(double d) { return RValue_MakeReal(d); }
};

TEST_F(HighScoreBuiltins, RegisteredInOrderWithTheirArgumentCounts)
{
    struct Row {
        const char* name;
        int argumentCount;
    };
    const Row expected[] = {
        {"highscore_add", 2},         {"highscore_add_current", 0},    {"highscore_value", 1},
        {"highscore_name", 1},        {"highscore_clear", 0},          {"draw_highscore", 4},
        {"highscore_set_strings", 3}, {"highscore_set_font", 3},       {"highscore_set_colors", 3},
        {"highscore_set_background", 1}, {"highscore_set_border", 1}, {"highscore_show", 1},
        {"highscore_show_ext", 7},
    };
    // Asserted before the loop, which runs up to the table's count and would otherwise read past
    // the end of the expected rows.
    ASSERT_EQ(FunctionTable_Count(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < FunctionTable_Count(); ++i) {
        const char* name = nullptr;
        // -2 is not a count an entry would have here, and it differs from -1, which stands for any
        // number of arguments.
        int argumentCount = -2;
        Function_GetInfo(i, &name, nullptr, &argumentCount, nullptr);
        EXPECT_STREQ(name, expected[i].name) << "entry " << i;
        EXPECT_EQ(argumentCount, expected[i].argumentCount) << expected[i].name;
    }
}

TEST_F(HighScoreBuiltins, AddValueAndNameGoThroughTheTable)
{
    EXPECT_EQ(Call("highscore_add", {Text("Player 1"), Number(250.9)}), "undefined");
    // The argument types are swapped on purpose: the name is a number and the score a string. 90
    // is below 250, so the entry takes place 2.
    EXPECT_EQ(Call("highscore_add", {Number(12), Text("90")}), "undefined");
    EXPECT_EQ(Call("highscore_value", {Number(1)}), "250") << "the score is read as an integer";
    EXPECT_EQ(Call("highscore_name", {Number(1)}), "Player 1");
    EXPECT_EQ(Call("highscore_name", {Number(2)}), "12") << "a number given as the name is stored as its text";
    EXPECT_EQ(Call("highscore_value", {Number(2)}), "90");
    EXPECT_EQ(Call("highscore_name", {Number(3)}), "<nobody>");
    // Places run from 1 to 10. Just outside, at 0 and 11, and for a negative place the built-ins
    // return 0 and an empty name instead of failing.
    for (double place : {0.0, 11.0, -3.0}) {
        EXPECT_EQ(Call("highscore_value", {Number(place)}), "0") << "place " << place;
        EXPECT_EQ(Call("highscore_name", {Number(place)}), "") << "place " << place;
    }
    // Stores a null name at place 4 and takes the table through its serialised form and back
    // before reading the name.
    HighScore_Set(4, nullptr, 0);
    HighScore_Deserialise(HighScore_Serialise());
    EXPECT_EQ(Call("highscore_name", {Number(4)}), "") << "a nameless entry reads as an empty string";

    Call("highscore_clear");
    EXPECT_EQ(Call("highscore_value", {Number(1)}), "0");
    EXPECT_EQ(Call("highscore_name", {Number(1)}), "<nobody>");
}

TEST_F(HighScoreBuiltins, AddCurrentEntersTheScoreVariableAsDefault)
{
    EXPECT_STREQ(HighScore_GetName(1), "<nobody>") << "the runner's start table";
    SetScore(640);
    Call("highscore_add_current");
    EXPECT_STREQ(HighScore_GetName(1), "DEFAULT");
    EXPECT_EQ(HighScore_GetScore(1), 640) << "the built-in variable score";
    SetScore(-5);
    Call("highscore_add_current");
    EXPECT_STREQ(HighScore_GetName(2), "<nobody>") << "a score below every place is not entered";
}

TEST_F(HighScoreBuiltins, WindowBuiltinsStoreTheirSettingsAndShowNothing)
{
    Call("highscore_set_strings", {Text("Hall of fame"), Text("nobody"), Text("bye")});
    EXPECT_STREQ(HighScore_Caption(), "Hall of fame");
    // Setting the strings does not rewrite the table by itself in this test; the clear fills all
    // places with the new default name, down to place 10.
    Call("highscore_clear");
    EXPECT_STREQ(HighScore_GetName(10), "nobody") << "later clears use the new default name";

    // The number 3 stands where the font name belongs, so the whole call is dropped: the size
    // stays 0 and does not become 20.
    Call("highscore_set_font", {Number(3), Number(20), Number(0)});
    EXPECT_STREQ(HighScore_FontName(), "Times New Roman") << "a font name that is not a string changes nothing";
    EXPECT_EQ(HighScore_WindowSettings().fontSize, 0);
    Call("highscore_set_font", {Text("Arial"), Number(14), Number(1)});
    EXPECT_STREQ(HighScore_FontName(), "Arial");
    EXPECT_EQ(HighScore_WindowSettings().fontSize, 14);

    // The three colours are stored as back, new and other colour, in this order.
    Call("highscore_set_colors", {Number(0xFF), Number(0xFF00), Number(0xFF0000)});
    Call("highscore_set_background", {Number(5)});
    Call("highscore_set_border", {Number(1)});
    // A reference to the live settings, so the checks after highscore_show_ext see its changes
    // without fetching them again.
    const HighScoreWindowSettings& s = HighScore_WindowSettings();
    EXPECT_EQ(s.backColour, 0xFFu);
    EXPECT_EQ(s.newColour, 0xFF00u);
    EXPECT_EQ(s.otherColour, 0xFF0000u);
    EXPECT_EQ(s.background, 5);
    EXPECT_TRUE(s.border);

    EXPECT_EQ(Call("highscore_show", {Number(100)}), "undefined");
    // After the first number come background, border, new colour, other colour, font name and font
    // size. Background and border differ from the values set above, so both must change.
    Call("highscore_show_ext",
         {Number(100), Number(2), Number(0), Number(0x111111), Number(0x222222), Text("Courier"), Number(9)});
    EXPECT_EQ(s.background, 2);
    EXPECT_FALSE(s.border);
    EXPECT_EQ(s.newColour, 0x111111u);
    EXPECT_EQ(s.otherColour, 0x222222u);
    EXPECT_EQ(s.backColour, 0xFFu) << "highscore_show_ext has no back colour";
    EXPECT_STREQ(HighScore_FontName(), "Courier");
    EXPECT_EQ(s.fontSize, 9);
    EXPECT_EQ(HighScore_GetScore(1), 0) << "showing the table adds no score";
}

TEST_F(HighScoreBuiltins, DrawHighscoreDrawsNothingYet)
{
    HighScore_Add("a", 5);
    EXPECT_EQ(Call("draw_highscore", {Number(0), Number(0), Number(200), Number(100)}), "undefined");
    EXPECT_EQ(HighScore_GetScore(1), 5);
}

}  // namespace
