#pragma once
// Text to number: the script runtime's reading of a string as a number (the
// string case of ToNumber).

// The number a text stands for; a null text reads as 0, like an empty one.
double JS_ToNumber(const char* text);
