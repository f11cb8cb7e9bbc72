#pragma once
// The external-function table: functions of shared libraries that a game
// names at run time (the external_* built-ins) or through its extension
// packages. A definition loads the library and resolves the function; a call
// converts the script's values and goes through one of a fixed set of typed
// call shapes: up to four arguments, each a real (double) or a text (UTF-8
// pointer), or five to sixteen reals, with a real or text result.
//
// Libraries come from the game's folder only: a name is taken relative to it
// ("\\" read as "/"), a Windows ".dll" name stands for the ".so" of the same
// name there, and an absolute name or one that climbs out with ".." is
// refused. Entries live until the process ends; freeing a library only
// clears the module of its entries, whose calls then answer 0.

#include <cstdint>
#include <string>

struct RValue;

inline constexpr int DLL_MAX_ARGUMENTS = 16;
inline constexpr int DLL_MAX_MIXED_ARGUMENTS = 4;

// Loads the library (once per resolved path) and resolves name under its
// plain form, else its decorated form "_name@N"; the new entry's index, or -1
// with the reason on the debug or output console. stringArguments holds
// argumentCount flags (true: text); the convention is carried, not used.
int DLL_Define(const char* dll, const char* name, int convention, int argumentCount, const bool* stringArguments,
               bool stringResult);
// Calls entry id with argumentCount values; the result is always written:
// the number 0 for a bad id, a wrong count, a freed library or under "-ext".
void DLL_Call(RValue* result, int id, int argumentCount, const RValue* arguments);
// Unloads the library defined under that name (as given to DLL_Define, or
// as resolved), once, and clears the module of every entry from it.
void DLL_FreeByName(const char* dll);

// The path a library name resolves to in the game's folder; "" when the name
// is refused or no such file is there.
std::string DLL_ResolvePath(const char* dll);
// The number of defined entries.
int DLL_Count();
// Empties the table (libraries stay loaded), as at the end of the program.
void DLL_Free();
