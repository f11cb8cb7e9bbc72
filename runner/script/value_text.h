#pragma once
// The printed form of a value: messages, string conversion of arguments, debug
// output and error reports.

#include <cstdint>

#include "runner/script/value.h"

// Appends the text of v at *cursor of a growable C buffer (TextBuffer_Append).
// An array or object reached again while an enclosing level of the same print
// still prints it contributes only its braces (array) or nothing (object).
void RValue_AppendText(char** cursor, char** start, int32_t* capacity, const RValue* v);
