#include "runner/script/number_text.h"

// The digits come from std::to_chars, which gives the shortest round-trip digits
// (and, with a precision, correctly rounded digits) of a double; this file only
// decides how those digits are laid out. A digit string d1..dn with decimal
// exponent decpt stands for 0.d1..dn x 10^decpt; d1 is never 0 and dn never 0.

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

// A double has at most 767 significant decimal digits; any longer request only
// adds zeros, which are dropped anyway.
constexpr int kMaxSignificantDigits = 800;

struct Digits {
    char text[kMaxSignificantDigits + 40];
    int count = 0;  // n
    int decpt = 0;  // value = 0.(text) x 10^decpt
};

// Fills digits from a positive finite magnitude. Mode 0 when digitCount is 0,
// else digitCount significant digits.
bool GenerateDigits(double magnitude, int digitCount, Digits& digits)
{
    char scientific[kMaxSignificantDigits + 40];
    std::to_chars_result result;
    if (digitCount == 0) {
        result = std::to_chars(scientific, scientific + sizeof(scientific), magnitude,
                               std::chars_format::scientific);
    } else {
        const int precision = (digitCount > kMaxSignificantDigits ? kMaxSignificantDigits : digitCount) - 1;
        result = std::to_chars(scientific, scientific + sizeof(scientific), magnitude,
                               std::chars_format::scientific, precision);
    }
    if (result.ec != std::errc())
        return false;

    // "d[.ddd]e(+|-)xx"
    const char* p = scientific;
    const char* end = result.ptr;
    int n = 0;
    while (p < end && *p != 'e') {
        if (*p != '.')
            digits.text[n++] = *p;
        ++p;
    }
    if (p == end)
        return false;
    ++p;
    int exponent = 0;
    if (std::from_chars(p[0] == '+' ? p + 1 : p, end, exponent).ec != std::errc())
        return false;
    while (n > 1 && digits.text[n - 1] == '0')
        --n;
    digits.count = n;
    digits.decpt = exponent + 1;
    return true;
}

// Appends to a buffer of fixed size; once a write would pass the last byte
// (keeping room for the NUL) the writer is spoiled and stays so.
class BoundedWriter {
public:
    BoundedWriter(char* buffer, size_t size) : m_cursor(buffer), m_end(buffer + size) {}

    void Put(char c)
    {
        if (m_end - m_cursor < 2) {
            m_overflow = true;
            return;
        }
        *m_cursor++ = c;
    }
    void Put(const char* text, size_t length)
    {
        for (size_t i = 0; i < length; ++i)
            Put(text[i]);
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    void Zeros(int count)
    {
        for (int i = 0; i < count; ++i)
            Put('0');
    }
    char* Finish()
    {
        if (m_overflow || m_cursor >= m_end)
            return nullptr;
        *m_cursor = '\0';
        return m_cursor;
    }

private:
    char* m_cursor;
    char* m_end;
    bool m_overflow = false;
};

}  // namespace

char* Number_ToShortestText(char* buffer, const double* value, int digitCount, size_t bufferSize)
{
    if (digitCount < 0)
        digitCount = 0;
    if (bufferSize < static_cast<size_t>(digitCount) + 10)
        return nullptr;

    const double d = *value;
    BoundedWriter out(buffer, bufferSize);
    if (std::isnan(d)) {
        out.Put("NaN");
        return out.Finish();
    }
    if (std::signbit(d))
        out.Put('-');
    if (std::isinf(d)) {
        out.Put("Infinity");
        return out.Finish();
    }
    if (d == 0.0) {
        out.Put('0');
        return out.Finish();
    }

    Digits digits;
    if (!GenerateDigits(std::fabs(d), digitCount, digits))
        return nullptr;
    const int n = digits.count;
    const int decpt = digits.decpt;
    if (bufferSize < static_cast<size_t>(n) + 6)
        return nullptr;

    if (decpt <= -6 || decpt > n + 20) {
        out.Put(digits.text[0]);
        if (n > 1) {
            out.Put('.');
            out.Put(digits.text + 1, static_cast<size_t>(n - 1));
        }
        out.Put('e');
        const int exponent = decpt - 1;
        out.Put(exponent < 0 ? '-' : '+');
        char exponentText[16];
        const auto written = std::to_chars(exponentText, exponentText + sizeof(exponentText),
                                           exponent < 0 ? -exponent : exponent);
        out.Put(exponentText, static_cast<size_t>(written.ptr - exponentText));
    } else if (decpt >= 1) {
        if (decpt >= n) {
            out.Put(digits.text, static_cast<size_t>(n));
            out.Zeros(decpt - n);
        } else {
            out.Put(digits.text, static_cast<size_t>(decpt));
            out.Put('.');
            out.Put(digits.text + decpt, static_cast<size_t>(n - decpt));
        }
    } else {
        out.Put("0.");
        out.Zeros(-decpt);
        out.Put(digits.text, static_cast<size_t>(n));
    }
    return out.Finish();
}
