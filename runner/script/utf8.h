#pragma once
// The runner's UTF-8 toolkit: one character read or written at a cursor,
// character counts, comparison, search and the small text edits that the
// string built-ins, input, files and text drawing share.
//
// Character model (lenient on purpose, so every byte string has a reading):
//  - a lead byte below 0x80 is a one-byte character; a lead with the top bit
//    and 0x20 set starts a three-byte character; any other lead with the top
//    bit set starts a two-byte character;
//  - the bytes after a lead are taken as they come, continuation or not, and
//    code points are kept to 16 bits (a four-byte sequence reads as a
//    three-byte character followed by a stray byte);
//  - a character cut off by the terminating zero byte is where the text ends:
//    it is neither counted nor copied, and no read ever passes the zero byte;
//  - positions the scripts see are character counts; texts are walked from
//    their start, there is no index.
//
// Texts handed back through a pointer variable (String_*) are memory-manager
// blocks (Code_Alloc); the old text of the variable is freed with Code_Free.

#include <cstdint>

// Reads the character at *cursor and moves the cursor past it. At the end of
// the text (or a cut-off character) it gives 0 and leaves the cursor on the
// terminating zero byte.
uint16_t UTF8_GetChar(const char** cursor);
inline uint16_t UTF8_GetChar(char** cursor)
{
    const char* at = *cursor;
    uint16_t c = UTF8_GetChar(&at);
    *cursor += at - *cursor;
    return c;
}

// Writes 1 to 3 bytes of the code point (bits above 15 are dropped for the
// three-byte form) and moves the cursor past them; code point 0 writes the
// terminating zero byte.
void UTF8_PutChar(char** cursor, uint32_t codePoint);
// Bytes UTF8_PutChar writes for the code point.
int UTF8_CharSize(uint32_t codePoint);

// Number of characters; 0 for null.
int UTF8_Length(const char* text);
// Code point of the first character; 0 for null or empty.
uint16_t UTF8_FirstChar(const char* text);
// The position of 0-based character index in text, or the terminating zero
// byte when the text has fewer characters (index below 0 counts as 0).
const char* UTF8_CharPointer(const char* text, int index);
// Number of characters from text up to (not including) position.
int UTF8_CharIndex(const char* text, const char* position);

// Compares while both texts have characters and their ASCII-folded forms are
// equal (the case folding of the "C" locale the runner runs in); the result is
// the difference of the raw code points where the walk stopped, 0 when equal.
int UTF8_CompareNoCase(const char* a, const char* b);
// Compares at most n characters exactly: 0 when they are equal (or n is 0) or
// both texts end together before that, else the difference of the code points
// where they differ or where one text ends.
int UTF8_CompareN(const char* a, const char* b, int n);
// First position of pattern in text, stepping one character at a time; null
// when none. An empty pattern matches at the start of a non-empty text.
const char* UTF8_Find(const char* text, const char* pattern);
// Number of positions where pattern matches, overlaps included (each match
// as UTF8_Find would find it searching on from one character past the
// last); 0 for a missing or empty pattern. Both searches are linear in the
// lengths of text and pattern.
int UTF8_Count(const char* text, const char* pattern);
// Last position whose character is first or second (the two path
// separators), or null.
const char* UTF8_FindLastOf(const char* text, uint32_t first, uint32_t second);

// Case mapping of one code point by the Unicode simple case mappings of the
// 16-bit range, the same whatever the process locale; a code point without a
// mapping comes back unchanged.
uint16_t UTF8_ToLower(uint16_t codePoint);
uint16_t UTF8_ToUpper(uint16_t codePoint);

// 0-based character index of the first match of pattern in text; -1 when
// there is none or either text is missing or empty.
int String_Pos(const char* pattern, const char* text);
// Removes count characters from 1-based index on, in place, re-encoding the
// characters after them. Nothing changes for a missing text, count <= 0, or
// an index outside the text.
void String_DeleteChars(char** text, int index, int count);
// Frees *variable and stores a new text of at most count characters of text
// from 0-based start on (empty when start is past the end or text is null).
void String_CopyChars(char** variable, const char* text, int start, int count);
// Replaces *variable (null reads as empty) by itself followed by text.
void String_Append(char** variable, const char* text);
// *result (null on entry) becomes text with the first match of pattern, or
// every match left to right when all is set, replaced; inserted text is never
// searched again and an empty pattern never matches. A null text leaves the
// result null.
void String_Replace(char** result, const char* text, const char* pattern, const char* replacement, bool all);
