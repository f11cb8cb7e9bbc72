#pragma once
// Text to number: the script runtime's reading of a string as a number (the
// string case of ToNumber). Leading and trailing white space is ignored, an empty
// or all-blank text is 0, "0x" introduces a 32-bit hexadecimal integer,
// "Infinity" may carry a sign, decimals are read as the C library reads them,
// and anything left over makes the whole text NaN.

#include <cstdint>
#include <string_view>

// White space for the script runtime: the ASCII blanks, U+00A0, U+2028, and above
// U+00A0 every code point whose general category is Mc, Zs, Zl, Zp, Cc, Cf, Cs or Co.
bool JS_IsWhiteSpace(uint32_t codePoint);

// The number a text stands for. The text is read as UTF-8 and never past its
// end; it need not be NUL-terminated (an embedded NUL is an ordinary character).
double JS_ToNumber(std::string_view text);
// A null text reads as 0, like an empty one.
double JS_ToNumber(const char* text);
