// Numbered text and binary files over the whole-file handles.

#include "runner/data/file_builtins.h"

#include <cstdio>
#include <string>

#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/core/text_utils.h"
#include "runner/data/async_requests.h"
#include "runner/data/file_system_builtins.h"
#include "runner/data/http_builtins.h"
#include "runner/data/ini_builtins.h"
#include "runner/data/json_builtins.h"
#include "runner/data/loadsave_file.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"

namespace {

// Gives scripts numbered text and binary files, file name queries and the table that registers the
// whole file group. An open call looks for a free entry, stores the handle there and returns the
// index as the id; later calls turn that id back into an entry through TextFile or BinFile, which
// refuse a wrong range or state before the handle is touched. The two tables are independent, so
// the same number can name a text file and a binary file at once. Functions with a failure value
// set it before their checks, so an early return leaves it in place.
constexpr int kFiles = 32;

// Appending counts as kWriting, so a file opened with "a+" is refused by the reading functions.
enum TextState { kClosed = 0, kReading = 1, kWriting = 2 };

// A default entry is a closed one, which is why closing assigns TextEntry() instead of clearing
// fields. The entry owns its handle until it passes it to LoadSave_fclose.
struct TextEntry {
    LoadSaveFile* handle = nullptr;
    int state = kClosed;
};

// The name is kept because F_FileBinRewrite has to open the same file again from the id alone.
struct BinEntry {
    LoadSaveFile* handle = nullptr;
    std::string name;
    int mode = 0;  // 0 read, 1 write, 2 read and write
    bool open = false;
};

TextEntry g_Text[kFiles];
BinEntry g_Bin[kFiles];


// Releases the value held before, so a function can set "" first and the real text later without
// leaking the first string. The text goes over as a C string and so ends at its first zero byte.
void SetText(RValue& result, const std::string& text)
{
    RValue_Release(&result);
    RValue_CreateString(&result, text.c_str());
}

// The text entry named by argument 0 when it is in the state wanted.
TextEntry* TextFile(RValue* args, int state, const char* message)
{
    int32_t id = Code_GetArgInt32(args, 0);
    // The range is tested before the table is indexed: with kFiles at 32, ids 0 and 32 are refused
    // without a lookup. A file open in the other state fails with the same message as a closed
    // one.
    if (id < 1 || id >= kFiles || g_Text[id].state != state || g_Text[id].handle == nullptr) {
        Runtime_Error(message, false);
        return nullptr;
    }
    return &g_Text[id];
}

// Tests only that the entry is open; the mode is left to the callers, since position, size and
// seek work in each mode.
BinEntry* BinFile(RValue* args, const char* message)
{
    int32_t id = Code_GetArgInt32(args, 0);
    if (id < 1 || id >= kFiles || !g_Bin[id].open || g_Bin[id].handle == nullptr) {
        Runtime_Error(message, false);
        return nullptr;
    }
    return &g_Bin[id];
}

// Returns the lowest free number without claiming it: the entry is taken only when OpenText stores
// a state, so a failed open leaves it free. Numbers are reused: with 1 and 2 open, closing 1 makes
// the next open return 1 again.
int FreeTextEntry()
{
    for (int i = 1; i < kFiles; ++i)
        if (g_Text[i].state == kClosed) return i;
    Runtime_Error("Cannot open another file (maximum exceeded).", false);
    return -1;
}

// Opens a text entry on the handle; -1 after the console line when there is none.
void OpenText(RValue& result, int id, LoadSaveFile* handle, int state, const char* shown)
{
    // Stays as the answer when the handle is null; the entry is not touched in that case.
    RValue_SetReal(&result, -1);
    if (handle == nullptr) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", shown);
        return;
    }
    // The table owns the handle from here until F_FileTextClose or File_CloseAll.
    g_Text[id].handle = handle;
    g_Text[id].state = state;
    RValue_SetReal(&result, id);
}

// The common signature of the built-ins. Functions that only write leave result alone, hence
// maybe_unused; the two instances and the argument count have no name because nothing here uses
// them.
#define FILE_BUILTIN(name) void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, int, RValue* args)

// Opens the file named by the first argument in a free text entry with the
// mode given; a writing mode goes to the save area only, so a name it refuses
// fails at open.
void OpenTextNamed(RValue& result, RValue* args, const char* mode, int state)
{
    RValue_SetReal(&result, -1);
    // The entry is found before the file is opened, so a full table never leaves a fresh handle
    // with no owner.
    const int id = FreeTextEntry();
    if (id < 0) return;
    ArgText name = Code_GetArgString(args, 0);
    const char* n = name.get() != nullptr ? name.get() : "";
    // A writing handle keeps its bytes until it is closed and then replaces
    // the file whole, which a link planted at the name (or on the way to it)
    // refuses: it is refused at once instead, not at the close.
    const bool refused = state == kWriting && !File_WholeWriteAllowed(LoadSave_SaveFileName(n));
    // A refused name is passed on as a null handle, so it ends like any failed open, with the
    // console line and -1. Reading skips the check, as refused is then false without asking.
    OpenText(result, id, refused ? nullptr : LoadSave_fopen(n, mode), state, n);
}

FILE_BUILTIN(F_FileTextOpenRead) { OpenTextNamed(result, args, "rt", kReading); }

FILE_BUILTIN(F_FileTextOpenWrite) { OpenTextNamed(result, args, "w", kWriting); }

// A bundle-only file starts with the bundle's bytes; the handle reads it.
FILE_BUILTIN(F_FileTextOpenAppend) { OpenTextNamed(result, args, "a+", kWriting); }

FILE_BUILTIN(F_FileTextOpenFromString)
{
    RValue_SetReal(&result, -1);
    // Only a real string is taken: a number such as 5 is not turned into the text "5" but gives -1
    // and the console line.
    if (RValue_Kind(args[0]) != KIND_STRING) {
        DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    int id = FreeTextEntry();
    if (id < 0) return;
    // The last argument is just a label for the console line, as there is no file name to show.
    OpenText(result, id, LoadSave_fopenText(RValue_GetString(&args[0])), kReading, "FileFromString");
}

FILE_BUILTIN(F_FileTextClose)
{
    int32_t id = Code_GetArgInt32(args, 0);
    // Only an id outside the table is an error. Closing id 3 twice passes this test both times;
    // the second call finds the entry closed, skips LoadSave_fclose and resets it again without a
    // message.
    if (id < 1 || id >= kFiles) return Runtime_Error("Trying to close text file that has not been opened.", false);
    if (g_Text[id].state != kClosed) LoadSave_fclose(g_Text[id].handle);
    g_Text[id] = TextEntry();
}

// Returns the rest of the line and leaves the line end unread. With "ab\r\n" the first call gives
// "ab" and a second gives "", so a script needs F_FileTextReadln to get to the next line.
FILE_BUILTIN(F_FileTextReadString)
{
    SetText(result, "");
    TextEntry* e = TextFile(args, kReading, "File is not opened for reading.");
    if (e == nullptr) return;
    std::string text;
    while (!LoadSave_feof(e->handle)) {
        int32_t c = LoadSave_fgetc(e->handle);
        if (c == '\r' || c == '\n') {
            // Steps back over the line end just read, one byte from the current position, so that
            // F_FileTextReadln still finds it.
            LoadSave_fseek(e->handle, -1, 1);
            break;
        }
        // The value 255 is dropped, so a byte of that value in the file does not appear in the
        // result either.
        if (c != 255) text.push_back(static_cast<char>(c));
    }
    SetText(result, text);
}

// Reads through the next line feed and returns it with the text: "ab\r\n" comes back as all four
// characters. A last line without a line feed ends at the end of the file.
FILE_BUILTIN(F_FileTextReadln)
{
    SetText(result, "");
    TextEntry* e = TextFile(args, kReading, "File is not opened for reading.");
    if (e == nullptr) return;
    std::string text;
    while (!LoadSave_feof(e->handle)) {
        int32_t c = LoadSave_fgetc(e->handle);
        text.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    SetText(result, text);
}

FILE_BUILTIN(F_FileTextReadReal)
{
    RValue_SetReal(&result, 0);
    TextEntry* e = TextFile(args, kReading, "File is not opened for reading.");
    if (e == nullptr) return;
    // Stays 0 if LoadSave_freadReal stores nothing.
    double d = 0;
    LoadSave_freadReal(e->handle, &d);
    RValue_SetReal(&result, d);
}

FILE_BUILTIN(F_FileTextEof)
{
    // An id not open for reading also answers 0, the same as a file with bytes left.
    RValue_SetReal(&result, 0);
    if (TextEntry* e = TextFile(args, kReading, "File is not opened for reading."))
        RValue_SetReal(&result, LoadSave_feof(e->handle) ? 1 : 0);
}

FILE_BUILTIN(F_FileTextEoln)
{
    RValue_SetReal(&result, 0);
    if (TextEntry* e = TextFile(args, kReading, "File is not opened for reading."))
        RValue_SetReal(&result, LoadSave_feoln(e->handle) ? 1 : 0);
}

FILE_BUILTIN(F_FileTextWriteString)
{
    TextEntry* e = TextFile(args, kWriting, "File not opened for writing.");
    if (e == nullptr) return;
    ArgText text = Code_GetArgString(args, 1);
    LoadSave_fputs(e->handle, text.get());
}

FILE_BUILTIN(F_FileTextWriteReal)
{
    TextEntry* e = TextFile(args, kWriting, "File not opened for writing.");
    if (e == nullptr) return;
    char text[64];
    // Six significant digits and a space: 3.14159265 is written as "3.14159 " and 1234567 as
    // "1.23457e+06 ". The space keeps two numbers written in a row apart. The longest "%g" result
    // is far below the 64 bytes.
    std::snprintf(text, sizeof text, "%g ", Code_GetArgReal(args, 1));
    LoadSave_fputs(e->handle, text);
}

FILE_BUILTIN(F_FileTextWriteln)
{
    if (TextEntry* e = TextFile(args, kWriting, "File not opened for writing.")) LoadSave_fputs(e->handle, "\n");
}

FILE_BUILTIN(F_FileBinOpen)
{
    RValue_SetReal(&result, -1);
    int id = -1;
    // The id < 0 condition ends the loop at the first free entry; entry 0 is never handed out.
    for (int i = 1; i < kFiles && id < 0; ++i)
        if (!g_Bin[i].open) id = i;
    if (id < 0) return Runtime_Error("Cannot open another file (maximum exceeded).", false);
    ArgText name = Code_GetArgString(args, 0);
    const char* n = name.get() != nullptr ? name.get() : "";
    int32_t mode = Code_GetArgInt32(args, 1);
    BinEntry& e = g_Bin[id];
    // Returns the entry to its default state before use, so nothing of an earlier file remains if
    // this open fails.
    LoadSave_fclose(e.handle);
    e = BinEntry();
    LoadSaveFile* handle = nullptr;
    // Mode 0 opens without the write check. Each other mode has to pass it first and leaves the
    // handle null when refused: 1 opens "wb", any other number "rw".
    if (mode == 0) handle = LoadSave_fopen(n, "rb");
    else if (File_WholeWriteAllowed(LoadSave_SaveFileName(n))) handle = LoadSave_fopen(n, mode == 1 ? "wb" : "rw");
    if (handle == nullptr) {
        DebugConsole->Output("Error opening binary file %s\n", n);
        return;
    }
    // Reading has to start at byte 0 wherever the open left the position.
    if (mode != 1) handle->buffer.Seek(buffer_seek_start, 0);
    // The entry is filled only once there is a handle, so a failed open leaves it free for the
    // next call.
    e.handle = handle;
    e.name = n;
    // Any number besides 0 and 1 is stored as 2, so mode 7 behaves as read and write.
    e.mode = mode == 0 ? 0 : (mode == 1 ? 1 : 2);
    e.open = true;
    RValue_SetReal(&result, id);
}

FILE_BUILTIN(F_FileBinRewrite)
{
    BinEntry* e = BinFile(args, "Trying to rewrite unopened file.");
    if (e == nullptr) return;
    LoadSave_fclose(e->handle);
    e->handle = LoadSave_fopen(e->name.c_str(), "wb+");
    // The entry is write-only from here whatever mode it was opened with: F_FileBinReadByte
    // refuses mode 1, while F_FileBinWriteByte refuses only mode 0.
    e->mode = 1;
}

FILE_BUILTIN(F_FileBinClose)
{
    // Unlike the text close, this reports an id in range that is not open.
    BinEntry* e = BinFile(args, "Trying to close unopened file.");
    if (e == nullptr) return;
    LoadSave_fclose(e->handle);
    *e = BinEntry();
}

FILE_BUILTIN(F_FileBinPosition)
{
    RValue_SetReal(&result, 0);
    if (BinEntry* e = BinFile(args, "File is not opened.")) RValue_SetReal(&result, LoadSave_ftell(e->handle));
}

FILE_BUILTIN(F_FileBinSize)
{
    RValue_SetReal(&result, 0);
    // The size of the handle's buffer, not of the file on disk, which a writing handle replaces
    // only when it is closed.
    if (BinEntry* e = BinFile(args, "File is not opened.")) RValue_SetReal(&result, e->handle->buffer.Size());
}

FILE_BUILTIN(F_FileBinSeek)
{
    // Origin 0 makes the position absolute: 10 goes to byte 10 from wherever the file stands.
    if (BinEntry* e = BinFile(args, "File is not opened.")) LoadSave_fseek(e->handle, Code_GetArgInt32(args, 1), 0);
}

FILE_BUILTIN(F_FileBinReadByte)
{
    RValue_SetReal(&result, 0);
    BinEntry* e = BinFile(args, "File is not opened.");
    if (e == nullptr) return;
    uint8_t byte = 0;
    // The mode is tested first, so nothing is read from a write-only entry. Reading at the end of
    // the file takes the same way out; the result is then 0, as it is for a zero byte, and only
    // the error tells them apart.
    if (e->mode == 1 || LoadSave_fread(&byte, 1, 1, e->handle) != 1) return Runtime_Error("Error reading byte.", false);
    RValue_SetReal(&result, byte);
}

FILE_BUILTIN(F_FileBinWriteByte)
{
    BinEntry* e = BinFile(args, "File is not opened.");
    // A write to a file opened with mode 0 is dropped without a message.
    if (e == nullptr || e->mode == 0) return;
    // Only the low eight bits are written: 256 gives 0, 257 gives 1 and -1 gives 255.
    uint8_t byte = static_cast<uint8_t>(Code_GetArgInt32(args, 1));
    LoadSave_fwrite(&byte, 1, 1, e->handle);
}

FILE_BUILTIN(F_FileExists)
{
    ArgText name = Code_GetArgString(args, 0);
    const char* n = name.get();
    // Either place is enough, and a null name answers 0 without a lookup.
    RValue_SetReal(&result, n != nullptr && (LoadSave_BundleFileExists(n) || LoadSave_SaveFileExists(n)) ? 1 : 0);
}

FILE_BUILTIN(F_FileDelete)
{
    ArgText name = Code_GetArgString(args, 0);
    const char* n = name.get();
    // Only the save area is looked at, so a file found just in the bundle answers 0 and stays.
    RValue_SetReal(&result, n != nullptr && LoadSave_SaveFileExists(n) && LoadSave_DeleteFile(n) ? 1 : 0);
}

// A new memory-manager text taken over as the result.
void TakeText(RValue& result, char* text)
{
    SetText(result, text != nullptr ? text : "");
    // SetText has its own copy by now, so the text can go. The argument must come from the memory
    // manager.
    MemoryManager_Free(text);
}

// Where the file is: its save-area path, else its bundle path, else "".
std::string WhereIs(const char* name)
{
    // The save area comes first, so a saved file hides a bundled one of the same name.
    if (LoadSave_SaveFileExists(name)) return LoadSave_SaveFileName(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_BundleFileName(name);
    return std::string();
}

// The folder part of a name, or of where the file is when the name has none.
std::string FolderOf(const char* name)
{
    char* own = File_ExtractDir(name);
    std::string d = own != nullptr ? own : "";
    MemoryManager_Free(own);
    if (d.empty()) {
        // Only a name without a folder part gets here. WhereIs gives "" for a file found nowhere,
        // and the folder is then taken from that empty path.
        char* found = File_ExtractDir(WhereIs(name).c_str());
        d = found != nullptr ? found : "";
        MemoryManager_Free(found);
    }
    return d;
}

FILE_BUILTIN(F_FilenameName)
{
    ArgText name = Code_GetArgString(args, 0);
    TakeText(result, name.get() != nullptr ? File_ExtractName(name.get()) : nullptr);
}

FILE_BUILTIN(F_FilenamePath)
{
    ArgText name = Code_GetArgString(args, 0);
    if (name.get() == nullptr) return Runtime_Error("null string passed to filename_path", true);
    std::string d = FolderOf(name.get());
    // An empty folder stays empty, so that it does not turn into a lone backslash.
    SetText(result, d.empty() ? d : d + "\\");
}

FILE_BUILTIN(F_FilenameDir)
{
    ArgText name = Code_GetArgString(args, 0);
    if (name.get() == nullptr) return Runtime_Error("null string passed to filename_dir", true);
    std::string d = FolderOf(name.get());
    // Cuts one separator at the end, so "a/b/" gives "a/b". The size test keeps a lone "/" or "\\"
    // whole.
    if (d.size() >= 2 && (d.back() == '\\' || d.back() == '/')) d.pop_back();
    SetText(result, d);
}

FILE_BUILTIN(F_FilenameDrive)
{
    ArgText name = Code_GetArgString(args, 0);
    TakeText(result, name.get() != nullptr ? File_ExtractDrive(name.get()) : nullptr);
}

FILE_BUILTIN(F_FilenameExt)
{
    ArgText name = Code_GetArgString(args, 0);
    TakeText(result, name.get() != nullptr ? File_ExtractExt(name.get()) : nullptr);
}

FILE_BUILTIN(F_FilenameChangeExt)
{
    ArgText name = Code_GetArgString(args, 0);
    ArgText ext = Code_GetArgString(args, 1);
    if (name.get() == nullptr) return SetText(result, "");
    std::string n = name.get();
    std::string e = ext.get() != nullptr ? ext.get() : "";
    size_t dot = n.rfind('.');
    // Everything from the last dot on is replaced: "a.tar.gz" with ".zip" gives "a.tar.zip", and
    // an empty extension takes the dot away too.
    if (dot != std::string::npos) return SetText(result, n.substr(0, dot) + e);
    // Without a dot in the name, the missing one is added: "save" with "txt" or ".txt" gives
    // "save.txt", and with "" stays "save".
    SetText(result, (!e.empty() && e[0] != '.') ? n + "." + e : n + e);
}

FILE_BUILTIN(F_EnvironmentGetVariable)
{
    ArgText name = Code_GetArgString(args, 0);
    // TakeText frees the text that GetEnvUTF8 returns and makes "" of a null one.
    TakeText(result, GetEnvUTF8(name.get()));
}

#undef FILE_BUILTIN

// The HTTP built-ins take their places between the ini and the JSON ones
// once they exist; load_csv, the last of the group, registers itself.
constexpr FunctionRegistration kFileBuiltins[] = {
    {"file_bin_open", F_FileBinOpen, 2, 0},
    {"file_bin_rewrite", F_FileBinRewrite, 1, 0},
    {"file_bin_close", F_FileBinClose, 1, 0},
    {"file_bin_position", F_FileBinPosition, 1, 0},
    {"file_bin_size", F_FileBinSize, 1, 0},
    {"file_bin_seek", F_FileBinSeek, 2, 0},
    {"file_bin_read_byte", F_FileBinReadByte, 1, 0},
    {"file_bin_write_byte", F_FileBinWriteByte, 2, 0},
    {"file_text_open_read", F_FileTextOpenRead, 1, 0},
    {"file_text_open_write", F_FileTextOpenWrite, 1, 0},
    {"file_text_open_append", F_FileTextOpenAppend, 1, 0},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1, 0},
    {"file_text_close", F_FileTextClose, 1, 0},
    {"file_text_read_string", F_FileTextReadString, 1, 0},
    {"file_text_readln", F_FileTextReadln, 1, 0},
    {"file_text_read_real", F_FileTextReadReal, 1, 0},
    {"file_text_eof", F_FileTextEof, 1, 0},
    {"file_text_eoln", F_FileTextEoln, 1, 0},
    {"file_text_write_string", F_FileTextWriteString, 2, 0},
    {"file_text_write_real", F_FileTextWriteReal, 2, 0},
    {"file_text_writeln", F_FileTextWriteln, 1, 0},
    {"file_open_read", F_FileOpenRead, 1, 0},
    {"file_open_write", F_FileOpenWrite, 1, 0},
    {"file_open_append", F_FileOpenAppend, 1, 0},
    {"file_close", F_FileClose, 0, 0},
    {"file_eof", F_FileEof, 0, 0},
    {"file_read_string", F_FileReadString, 0, 0},
    {"file_readln", F_FileReadln, 0, 0},
    {"file_read_real", F_FileReadReal, 0, 0},
    {"file_write_string", F_FileWriteString, 1, 0},
    {"file_write_real", F_FileWriteReal, 1, 0},
    {"file_writeln", F_FileWriteln, 0, 0},
    {"file_exists", F_FileExists, 1, 0},
    {"file_delete", F_FileDelete, 1, 0},
    {"file_rename", F_FileRename, 2, 0},
    {"file_copy", F_FileCopy, 2, 0},
    {"directory_exists", F_DirectoryExists, 1, 0},
    {"directory_create", F_DirectoryCreate, 1, 0},
    {"directory_destroy", F_DirectoryDestroy, 1, 0},
    {"file_find_first", F_FileFindFirst, 2, 0},
    {"file_find_next", F_FileFindNext, 0, 0},
    {"file_find_close", F_FileFindClose, 0, 0},
    {"file_attributes", F_FileAttributes, 2, 0},
    {"filename_name", F_FilenameName, 1, 0},
    {"filename_path", F_FilenamePath, 1, 0},
    {"filename_dir", F_FilenameDir, 1, 0},
    {"filename_drive", F_FilenameDrive, 1, 0},
    {"filename_ext", F_FilenameExt, 1, 0},
    {"filename_change_ext", F_FilenameChangeExt, 2, 0},
    {"execute_program", F_ExecuteProgram, 3, 0},
    {"execute_shell", F_ExecuteShell, 2, 0},
    {"parameter_count", F_ParameterCount, 0, 0},
    {"parameter_string", F_ParameterString, 1, 0},
    {"environment_get_variable", F_EnvironmentGetVariable, 1, 0},
    {"ini_open", F_IniOpen, 1, 0},
    {"ini_open_from_string", F_IniOpenFromString, 1, 0},
    {"ini_close", F_IniClose, 0, 0},
    {"ini_read_string", F_IniReadString, 3, 0},
    {"ini_read_real", F_IniReadReal, 3, 0},
    {"ini_write_string", F_IniWriteString, 3, 0},
    {"ini_write_real", F_IniWriteReal, 3, 0},
    {"ini_key_exists", F_IniKeyExists, 2, 0},
    {"ini_section_exists", F_IniSectionExists, 1, 0},
    {"ini_key_delete", F_IniKeyDelete, 2, 0},
    {"ini_section_delete", F_IniSectionDelete, 1, 0},
    {"http_post_string", F_HttpPostString, 2, 0},
    {"http_get", F_HttpGet, 1, 0},
    {"http_get_file", F_HttpGetFile, 2, 0},
    {"http_request", F_HttpRequest, 4, 0},
    {"json_encode", F_JsonEncode, 1, 0},
    {"json_decode", F_JsonDecode, 1, 0},
    {"zip_unzip", F_ZipUnzip, 2, 0},
};

}  // namespace

void File_RegisterFunctions()
{
    // Registering again starts from empty tables, with no file left open from before.
    File_CloseAll();
    // Entries go in as the table lists them; the header promises a fixed order, so do not sort or
    // regroup them.
    FunctionTable_AddAll(kFileBuiltins);
}

void File_CloseAll()
{
    File_SystemCloseAll();
    Async_ClearRequests();
    // A changed ini file still open at the end is written, not lost.
    INI_CloseAll();
    // Starts at 0 although ids start at 1; entry 0 is never filled, so resetting it changes
    // nothing.
    for (int i = 0; i < kFiles; ++i) {
        // Unused entries pass null here, so this loop depends on LoadSave_fclose accepting it. The
        // reset after it makes a second call find nothing to close.
        LoadSave_fclose(g_Text[i].handle);
        g_Text[i] = TextEntry();
        LoadSave_fclose(g_Bin[i].handle);
        g_Bin[i] = BinEntry();
    }
}
