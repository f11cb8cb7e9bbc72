// The ini built-ins.

#include "runner/data/ini_builtins.h"

#include <cstdio>
#include <cstdlib>

#include "runner/core/ini_file.h"
#include "runner/core/memory_manager.h"
#include "runner/script/arg_readers.h"
#include "runner/script/math_builtins.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"

namespace {

// The one open file, shared by the built-ins and the direct entries. Null means none is open, and
// CloseOpen runs before it is replaced.
IniFile* g_Ini = nullptr;

constexpr const char* kUndefinedRead = "Trying to read from undefined INI file";
constexpr const char* kUndefinedChange = "Trying to change undefined INI file";

// Writes the open file back when it changed and destroys it; its text, or
// null when none was open.
char* CloseOpen()
{
    if (g_Ini == nullptr) return nullptr;
    // Must come before the delete, since the object makes the text. The caller owns the returned
    // block and hands it to MemoryManager_Free.
    char* text = g_Ini->WriteIniFile();
    delete g_Ini;
    g_Ini = nullptr;
    return text;
}

// Opens nothing: it hands out the current file, or reports the message and returns null, so
// callers test the result before use.
IniFile* Open(const char* message)
{
    if (g_Ini == nullptr) Runtime_Error(message, false);
    return g_Ini;
}


// Replaces null argument text by "", so the IniFile calls get a string to work on. Use the pointer
// only while the ArgText lives.
const char* Text(const ArgText& text) { return text.get() != nullptr ? text.get() : ""; }

}  // namespace

void INI_Open(const char* name)
{
    if (name == nullptr) return;
    // The old file is written back before the new one is set up, so reopening the same name starts
    // from the changes just made.
    MemoryManager_Free(CloseOpen());
    g_Ini = new IniFile(name, true);
}

// The default stands in for a missing file or key only, not for text that is no number: atof makes
// "12px" 12 and "abc" 0.
double INI_ReadReal(const char* section, const char* key, double defaultValue)
{
    IniFile* ini = Open(kUndefinedRead);
    if (ini == nullptr || ini->FindKey(section, key) == nullptr) return defaultValue;
    return std::atof(ini->ReadString(section, key, ""));
}

void INI_WriteReal(const char* section, const char* key, double value)
{
    IniFile* ini = Open(kUndefinedRead);
    if (ini == nullptr) return;
    char text[256];
    // Six decimals are kept: 0.5 is stored as "0.500000" and 0.1234567 as "0.123457".
    std::snprintf(text, sizeof text, "%f", value);
    ini->WriteString(section, key, text);
}

void INI_CloseAll() { MemoryManager_Free(CloseOpen()); }

// A file still open is closed, and written back if changed, before the text takes its place.
void F_IniOpenFromString(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ArgText text = Code_GetArgString(args, 0);
    MemoryManager_Free(CloseOpen());
    g_Ini = new IniFile();
    g_Ini->OpenFromString(Text(text));
}

// A null name ends in INI_Open, which then leaves the file already open as it is.
void F_IniOpen(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ArgText name = Code_GetArgString(args, 0);
    INI_Open(name.get());
}

void F_IniClose(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    char* text = CloseOpen();
    RValue_Release(&result);
    // With no file open the result is "". The text is freed only after the result string has been
    // made from it.
    RValue_CreateString(&result, text != nullptr ? text : "");
    MemoryManager_Free(text);
}

void F_IniReadString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Open(kUndefinedRead);
    if (ini == nullptr) return;
    ArgText section = Code_GetArgString(args, 0);
    ArgText key = Code_GetArgString(args, 1);
    RValue_Release(&result);
    // FindKey decides, not the text read, so a key with an empty value yields "" and not the
    // default.
    if (ini->FindKey(Text(section), Text(key)) != nullptr) {
        RValue_CreateString(&result, ini->ReadString(Text(section), Text(key), ""));
        return;
    }
    // The default need not be a string; a number is turned into its text here.
    char* fallback = RValue_ToText(&args[2]);
    RValue_CreateString(&result, fallback != nullptr ? fallback : "");
    MemoryManager_Free(fallback);
}

// With no file open INI_ReadReal still hands back the default, so the result is set on either
// path, unlike in F_IniReadString.
void F_IniReadReal(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText section = Code_GetArgString(args, 0);
    ArgText key = Code_GetArgString(args, 1);
    RValue_SetReal(&result, INI_ReadReal(Text(section), Text(key), Code_GetArgReal(args, 2)));
}

// Changes the file in memory only; storage is reached through CloseOpen.
void F_IniWriteString(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Open(kUndefinedRead);
    if (ini == nullptr) return;
    ArgText section = Code_GetArgString(args, 0);
    ArgText key = Code_GetArgString(args, 1);
    ArgText value = Code_GetArgString(args, 2);
    ini->WriteString(Text(section), Text(key), Text(value));
}

void F_IniWriteReal(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ArgText section = Code_GetArgString(args, 0);
    ArgText key = Code_GetArgString(args, 1);
    INI_WriteReal(Text(section), Text(key), Code_GetArgReal(args, 2));
}

void F_IniKeyExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Open(kUndefinedRead);
    // Without an open file the result stays as the caller passed it in, not set to 0.
    if (ini == nullptr) return;
    ArgText section = Code_GetArgString(args, 0);
    ArgText key = Code_GetArgString(args, 1);
    RValue_SetReal(&result, ini->FindKey(Text(section), Text(key)) != nullptr ? 1 : 0);
}

void F_IniSectionExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Open(kUndefinedRead);
    if (ini == nullptr) return;
    ArgText section = Code_GetArgString(args, 0);
    RValue_SetReal(&result, ini->FindSection(Text(section)) != nullptr ? 1 : 0);
}

void F_IniKeyDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Open(kUndefinedChange);
    if (ini == nullptr) return;
    ArgText section = Code_GetArgString(args, 0);
    ArgText key = Code_GetArgString(args, 1);
    ini->DeleteKey(Text(section), Text(key));
}

void F_IniSectionDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Open(kUndefinedChange);
    if (ini == nullptr) return;
    ArgText section = Code_GetArgString(args, 0);
    ini->DeleteSection(Text(section));
}
