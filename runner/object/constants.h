#pragma once
// The named constants scripts can look up at run time: the core constants
// entered at start-up, then those the game data and its extensions declare.
// Entries are only appended and a name may occur more than once; every
// look-up searches from the newest entry back, so the newest one wins.
// Code_Constant_Find ignores ASCII case; Code_Constant_Resolve compares names
// exactly, after the asset tables have had their turn.

#include <cstdint>

struct RValue;

bool Code_Constant_IsValidName(const char* text);
// The value of the newest entry whose name equals name ignoring ASCII case,
// or null.
const RValue* Code_Constant_Find(const char* name);
void Code_Constant_Add(const char* name, const RValue* value);
void Code_Constant_AddReal(const char* name, double value);
// Trims the name; a valid one is entered with the number 0 (true), any other
// shows "Constant name %s  is not valid." in a message box and answers false.
bool Code_Constant_Define(const char* name, const char* valueText);
// Defines the game data's constants in list order; false at the first failure.
bool Code_Constant_Prepare();
// asset_get_index's look-up: an asset index (sprites first, then objects,
// paths, time lines, scripts and rooms), else the newest constant of that
// exact name copied into result; else result is -1 and the answer false.
bool Code_Constant_Resolve(const char* name, RValue* result);
void Code_Constant_Free();
// The core constants, then the platform's.
void Code_Constant_Init();
// The platform's constants: the operating-system family again.
void InitZorbitConstants();

int Code_Constant_Count();
const char* Code_Constant_Name(int index);
const RValue* Code_Constant_Value(int index);
