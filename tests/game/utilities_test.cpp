// The game's two utility scripts, called through the code table the runner
// bound them from, as a script call reaches them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/link/game_code.h"
#include "runner/object/compiled_game_link.h"
#include "runner/script/runtime_error.h"
#include "tests/game/game_fixture.h"
#include "tests/support/ending_error_capture.h"

namespace {

namespace code = game_assets::code;

// Runs each script through its entry in the code table, so the tests cover the binding and the
// calling convention as well as the result. Run takes an entry index and the arguments and gives
// back the script's return value; each test calls Start first, then compares that value or
// captures the error that ends the call.
class Utilities : public GameTest {
protected:
    game::Value Run(int entry, std::vector<game::Value> arguments)
    {
        const CompiledCodeEntry* bound = CompiledGame_Entry(entry);
        EXPECT_NE(bound, nullptr);
        std::vector<RValue*> pointers;
        // The pointers refer to the elements of the by-value vector, which is not resized again,
        // so they stay valid through the call.
        for (game::Value& a : arguments) pointers.push_back(&a.Raw());
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        bound->script(nullptr, nullptr, result, static_cast<int>(pointers.size()), pointers.data());
        return game::Value::Adopt(result);
    }
};

TEST_F(Utilities, UrlEncodeKeepsTheSafeCharactersAndEncodesEveryOtherCodePoint)
{
    Start();
    struct Case {
        game::Value text;
        const char* encoded;
    };
    // Code points are split by 16: 233 is 14 and 9, giving E9, while 337 is 21 and 1, and 21, past
    // the last hex digit, is written in decimal, giving %211. An existing %20 is not recognised as
    // encoded, so its percent sign becomes %25.
    const Case cases[] = {
        {"a b&c", "a%20b%26c"},
        {"Level 1-2?", "Level%201-2%3F"},
        {"", ""},
        {"09AZaz!'()*-._", "09AZaz!'()*-._"},
        {"\"#$%+,/:;<=>@[\\]^`{|}~", "%22%23%24%25%2B%2C%2F%3A%3B%3C%3D%3E%40%5B%5C%5D%5E%60%7B%7C%7D%7E"},
        {"%20", "%2520"},
        {"\t\n\x1f", "%09%0A%1F"},
        {"caf\xc3\xa9", "caf%E9"},  // 233, still two digits
        {"\xc5\x91", "%211"},  // 337: high part 21, not UTF-8 bytes
        {3.5, "3.50"},  // a number is encoded as its text
    };
    for (const Case& c : cases) {
        const game::Value encoded = Run(code::cvl_Script_url_encode, {c.text});
        EXPECT_TRUE(encoded.Is(c.encoded))
            << "url_encode(" << c.text.Text() << ") gave " << encoded.Text() << ", expected " << c.encoded;
    }
}

TEST_F(Utilities, RoundNumberRoundsToTheNearestMultipleHalvesToEven)
{
    Start();
    struct Case {
        double value, step, rounded;
    };
    // The quotient is rounded, then multiplied back: 12.5 / 5 is 2.5, which goes to the even 2 and
    // gives 10, while 7.5 / 5 is 1.5 and also gives 10. A zero step yields 0, and a quotient of
    // 3000000000, too large for a 32-bit integer, yields the lowest one.
    const Case cases[] = {
        {12.5, 5, 10},
        {7.5, 5, 10},
        {13, 5, 15},
        {-7.5, 5, -10},
        {2.5, 1, 2},
        {3.5, 1, 4},
        {0.26, 0.1, 0.30000000000000004},
        {7, 0, 0},
        {0, 0, 0},
        {3000000000, 1, -2147483648},
    };
    for (const Case& c : cases) {
        const game::Value rounded = Run(code::cvl_Script_round_number, {c.value, c.step});
        EXPECT_TRUE(rounded.IsNumber());
        // The comparison is exact, so 0.26 by 0.1 must give the double that 3 * 0.1 produces, not
        // 0.3.
        EXPECT_EQ(rounded.Real(), c.rounded) << "round_number(" << c.value << ", " << c.step << ")";
    }
    EXPECT_EQ(Run(code::cvl_Script_round_number, {12.5, "5"}).Real(), 10) << "a text step divides as its number";
}

TEST_F(Utilities, AnErrorInsideAScriptIsReportedFromItsFrameAndUnlinksIt)
{
    Start();
    EndingErrorCapture capture;
    const auto ending = capture.Run([&] { Run(code::cvl_Script_round_number, {"a", 5}); });
    ASSERT_TRUE(ending.has_value()) << "a text divided is the value model's fatal error";
    EXPECT_NE(error_last.find("called from - cvl_Script_round_number (line 2)\n"), std::string::npos) << error_last;
    // Run calls from outside any script, so an empty frame chain is the state to return to.
    EXPECT_EQ(*CompiledGame_Link()->stackTraceHead, nullptr) << "the frame is unlinked on the way out";
}

}  // namespace
