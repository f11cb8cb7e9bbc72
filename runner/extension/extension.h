#pragma once
// The extension packages of the loaded game (its EXTN chunk) and the table
// through which their functions are called.
//
// The chunk is a list of packages, each with files, each file with its
// functions. Preparation binds every function to its library (the file, in
// the game's folder) and files it under its id in a per-id table of M + 1
// places, M the largest id; scripts call function id as built-in number
// 500000 + id. A function whose library is missing stays unbound, and its
// calls answer the number 0. A package named "Zorbit" takes no part.
//
// At game start each file's initialisation function runs (a script of that
// name, else a function of its package), at game end its finalisation
// function, the latter only for files whose initialisation ran.

#include <cstdint>

#include "runner/core/game_data.h"

class CExtensionPackage;
class CInstance;
struct RValue;

// Ids past this are refused as malformed: the table has a place per id.
inline constexpr uint32_t EXTENSION_MAX_FUNCTION_ID = (1u << 20) - 1;

// Forgets the packages and the function table.
void Extension_Init();
// Reads the EXTN chunk (u32 count, count u32 package offsets, 0 none).
LoadResult Extension_Load(uint32_t chunk, uint32_t length);
// Binds every function of the packages; true.
bool Extension_Prepare();
// The id of the first function of that name over the packages, or -1.
int Extension_FindFunction(const char* name);
// Calls function id; false for an id outside the table or one that is not
// bound to the external-call path (nothing is called, result untouched).
bool Extension_Call(int id, int argc, RValue* args, RValue* result);
// The same by built-in number (500000 + id).
bool Extension_CallByFunctionId(int number, int argc, RValue* args, RValue* result);
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();

int Extension_PackageCount();
// Package i, or null (outside the table, or dropped).
CExtensionPackage* Extension_Package(int i);
// The binding of function id: the external-function entry, -1 when unbound
// or outside the table.
int Extension_Binding(int id);
