#pragma once
// The file built-ins beyond the numbered files: the older single-file
// functions, renaming, copying, folders, finding by pattern, attributes,
// programs and command-line parameters. Their places in the registration
// are in file_builtins.cpp.

#include "runner/script/value.h"

class CInstance;

#define FILE_SYSTEM_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
FILE_SYSTEM_BUILTIN(F_FileOpenRead);
FILE_SYSTEM_BUILTIN(F_FileOpenWrite);
FILE_SYSTEM_BUILTIN(F_FileOpenAppend);
FILE_SYSTEM_BUILTIN(F_FileClose);
FILE_SYSTEM_BUILTIN(F_FileEof);
FILE_SYSTEM_BUILTIN(F_FileReadString);
FILE_SYSTEM_BUILTIN(F_FileReadln);
FILE_SYSTEM_BUILTIN(F_FileReadReal);
FILE_SYSTEM_BUILTIN(F_FileWriteString);
FILE_SYSTEM_BUILTIN(F_FileWriteReal);
FILE_SYSTEM_BUILTIN(F_FileWriteln);
FILE_SYSTEM_BUILTIN(F_FileRename);
FILE_SYSTEM_BUILTIN(F_FileCopy);
FILE_SYSTEM_BUILTIN(F_DirectoryExists);
FILE_SYSTEM_BUILTIN(F_DirectoryCreate);
FILE_SYSTEM_BUILTIN(F_DirectoryDestroy);
FILE_SYSTEM_BUILTIN(F_FileFindFirst);
FILE_SYSTEM_BUILTIN(F_FileFindNext);
FILE_SYSTEM_BUILTIN(F_FileFindClose);
FILE_SYSTEM_BUILTIN(F_FileAttributes);
FILE_SYSTEM_BUILTIN(F_ExecuteProgram);
FILE_SYSTEM_BUILTIN(F_ExecuteShell);
FILE_SYSTEM_BUILTIN(F_ParameterCount);
FILE_SYSTEM_BUILTIN(F_ParameterString);
FILE_SYSTEM_BUILTIN(F_ZipUnzip);
#undef FILE_SYSTEM_BUILTIN

// Closes the single file (writing it back) and ends a search.
void File_SystemCloseAll();
