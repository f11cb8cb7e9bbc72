#pragma once
// Number to text: a double written as the shortest decimal text that reads back
// to exactly the same double, laid out the way the script runtime prints numbers
// (plain digits up to 21 integral digits, an exponent form "1e+21" / "1e-7"
// beyond that, "NaN", "Infinity", "-0").

#include <cstddef>

// Writes *value into buffer and returns the address of the terminating NUL, or
// null when the text does not fit in bufferSize bytes (nothing useful is then
// left in the buffer). digitCount 0 (or negative) asks for the shortest digits
// that read back to the same double; a positive count for that many significant
// digits, correctly rounded, trailing zeros dropped. A bufferSize below
// digitCount + 10 is refused at once, whatever the value.
char* Number_ToShortestText(char* buffer, const double* value, int digitCount, size_t bufferSize);
