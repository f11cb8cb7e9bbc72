// Least body until the full reading (hexadecimal, Infinity, Unicode blanks) lands.
#include "runner/script/text_to_number.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

double JS_ToNumber(const char* text)
{
    if (!text) return 0.0;
    const char* p = text;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') return 0.0;
    char* end = nullptr;
    double d = std::strtod(p, &end);
    if (end == p) return NAN;
    while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
    return *end == '\0' ? d : NAN;
}
