/*
 * Percent-encodes a text and snaps a number to a step. Both scripts take their arguments through
 * Argument, do the work with the runner's own string and rounding functions, and replace the
 * result slot only at the end.
 */
#include "game/menu_scripts/utilities.h"

#include <string>

#include "game/link/game_code.h"
#include "runner/script/utf8.h"
#include "runner/script/value_operators.h"

namespace game {

namespace {

// Characters of 32..126 that are encoded all the same.
constexpr std::string_view kReserved = " \"#$%&+,/:;<=>?@[\\]^`{|}~";

// An argument, or undefined past the ones given.
Value Argument(int argc, RValue** args, int i) { return i < argc ? Value::Of(*args[i]) : Value(); }

// A hexadecimal digit's text: string() of the part, 10..15 as A..F.
std::string Digit(Code& c, double part)
{
    // The part is matched by its text, so 10 becomes A and 15 becomes F, while 0 to 9 keep the
    // text they have.
    std::string text = c.Call(Fn::string, part).Text();
    static const char* const kLetters[6] = {"A", "B", "C", "D", "E", "F"};
    for (int d = 10; d <= 15; ++d) {
        if (text == std::to_string(d)) return kLetters[d - 10];
    }
    return text;
}

}  // namespace

RValue& Script_url_encode(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Code c(code::cvl_Script_url_encode, self, other);
    const Value text = Argument(argc, args, 0);
    c.Line(1);
    std::string encoded;
    // Script string positions start at 1, so the last character is at the length itself.
    for (int i = 1; i <= c.Line(2).Call(Fn::string_length, text).Real(); ++i) {
        const Value ch = c.Line(3).Call(Fn::string_char_at, text, i);
        const std::string chText = ch.Text();
        const double code = UTF8_FirstChar(chText.c_str());
        c.Line(4);
        // Letters, digits and ! ' ( ) * - . _ pass unchanged. The range test comes first, so only
        // ASCII codes are narrowed to char.
        if (code >= 32 && code <= 126 && kReserved.find(static_cast<char>(code)) == std::string_view::npos) {
            encoded += c.Call(Fn::chr, code).Text();
        } else {
            // A space, code 32, splits into 2 and 0 and gives %20; code 233 splits into 14 and 9
            // and gives %E9.
            const double high = c.Line(5).Call(Fn::floor, code / 16).Real();
            const double low = code - high * 16;
            encoded += '%';
            encoded += Digit(c, high);
            encoded += Digit(c, low);
        }
    }
    RValue_Release(&result);
    Value answer(encoded);
    // The string moves into the result and an undefined value takes its place, so the destructor
    // of answer does not release it.
    result = std::exchange(answer.Raw(), RValue_MakeKind(KIND_UNDEFINED));
    return result;
}

RValue& Script_round_number(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Code c(code::cvl_Script_round_number, self, other);
    const Value v = Argument(argc, args, 0);
    const Value s = Argument(argc, args, 1);
    c.Line(2);
    // A text step divides as its leading number; a text value is the
    // division's type error.
    RValue quotient = v.Raw() / RValue_MakeReal(s.Real());
    // With step 5, 7 gives 1.4, rounded to 1, so 5; 12.5 gives 2.5, rounded to 2, so 10.
    const Value rounded = c.Call(Fn::round, Value::Adopt(quotient));
    RValue_Release(&result);
    result = RValue_MakeReal(rounded.Real() * s.Real());
    return result;
}

}  // namespace game
