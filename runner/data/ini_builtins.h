#pragma once
// The ini built-ins around the one open ini file. A file opened by name is
// written back to the save area when it is closed (or another is opened) with
// changes; one opened from a string is never written.

#include "runner/script/value.h"

class CInstance;

#define INI_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
INI_BUILTIN(F_IniOpenFromString);
INI_BUILTIN(F_IniOpen);
INI_BUILTIN(F_IniClose);
INI_BUILTIN(F_IniReadString);
INI_BUILTIN(F_IniReadReal);
INI_BUILTIN(F_IniWriteString);
INI_BUILTIN(F_IniWriteReal);
INI_BUILTIN(F_IniKeyExists);
INI_BUILTIN(F_IniSectionExists);
INI_BUILTIN(F_IniKeyDelete);
INI_BUILTIN(F_IniSectionDelete);
#undef INI_BUILTIN

// The entries compiled game code calls directly.
void INI_Open(const char* name);
double INI_ReadReal(const char* section, const char* key, double defaultValue);
void INI_WriteReal(const char* section, const char* key, double value);
// Closes the open ini file, writing it back when it changed.
void INI_CloseAll();
