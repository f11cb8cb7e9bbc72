#pragma once
// Small text services of the support layer. Texts are UTF-8 and
// zero-terminated; the texts and arrays handed back come from the memory
// manager and are freed with MemoryManager_Free.
//
// Line ends: a CR is one line end; an LF is one unless it directly follows a
// CR (so CR LF is one end, LF CR two). CountLines and SplitLines agree on this.

#include <cstddef>

// The number of line ends in text; 0 for null or "". Text after the last line
// end is not a line end and is not counted.
int CountLines(const char* text);

// Cuts text in place at every line end (each CR and LF becomes a zero byte)
// and returns a new array of count pointers to the starts of the lines. At
// most count lines are stored; slots of lines the text does not hold are null.
// Null for a null or empty text or a count of 0 or less.
char** SplitLines(char* text, int count);

// The legacy '#' line break, in place: every '#' becomes a CR, and a
// backslash directly before a '#' turns the pair into one '#'. Games of
// runtime version 2 (version2 set) keep the text. Returns the number of UTF-8
// characters of the result.
int String_HashToNewline(char* text, bool version2);
// The number of UTF-8 characters of text as String_HashToNewline counts them
// (the bytes that do not continue a character); 0 for null.
int String_CountCharacters(const char* text);

// Frees *destination and sets it to a new copy of source without leading and
// trailing bytes whose signed value is 32 or less (blanks, control characters
// and every byte of 0x80 and above). Null source: *destination becomes null.
void String_AssignTrimmed(char** destination, const char* source);

// A new zero-terminated copy of the first length bytes of text (which may hold
// zero bytes), its block tagged with the caller's file and line; null when no
// memory is left.
char* String_NewCopy(const char* text, size_t length, const char* file, int line);

// A new UTF-8 copy of the environment variable, or null when it is not set.
char* GetEnvUTF8(const char* name);

bool IsBigEndian();
