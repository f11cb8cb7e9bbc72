/*
 * Gives each string built-in listed here the same prototype through one helper macro, which is
 * undefined again at the end so that its name does not reach the files that include this one.
 */
#pragma once
// TEMPORARY: stand-in declarations of the string built-ins until
// runner/script/string_builtins.h lands; delete this file and its .cpp then.

#include "runner/core/function_table.h"

// Results come back through the reference, arguments as argc and args. The macro carries no
// semicolon, so each use supplies one.
#define STRING_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
STRING_BUILTIN(F_StringFormat);
STRING_BUILTIN(F_Chr);
STRING_BUILTIN(F_AnsiChar);
STRING_BUILTIN(F_Ord);
STRING_BUILTIN(F_StringLength);
STRING_BUILTIN(F_StringByteLength);
STRING_BUILTIN(F_StringPos);
STRING_BUILTIN(F_StringCount);
STRING_BUILTIN(F_StringCopy);
STRING_BUILTIN(F_StringCharAt);
STRING_BUILTIN(F_StringOrdAt);
STRING_BUILTIN(F_StringByteAt);
STRING_BUILTIN(F_StringSetByteAt);
STRING_BUILTIN(F_StringDelete);
STRING_BUILTIN(F_StringInsert);
STRING_BUILTIN(F_StringLower);
STRING_BUILTIN(F_StringUpper);
STRING_BUILTIN(F_StringRepeat);
STRING_BUILTIN(F_StringLetters);
STRING_BUILTIN(F_StringDigits);
STRING_BUILTIN(F_StringLettersDigits);
STRING_BUILTIN(F_StringReplace);
STRING_BUILTIN(F_StringReplaceAll);
STRING_BUILTIN(F_StringHashToNewline);
#undef STRING_BUILTIN
