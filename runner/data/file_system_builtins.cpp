// The single-file functions, file and folder queries, finding, programs and
// parameters.
//
// The single file is a whole-file handle like the numbered ones: read from
// the save area or the bundle at open, written whole into the save area at
// close. Game text never reaches a shell: programs start through
// ExecuteProgram / ExecuteShell, which pass arguments as a list.

#include "runner/data/file_system_builtins.h"

#include <cstdio>
#include <string>

#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/data/file_find.h"
#include "runner/data/loadsave_file.h"
#include "runner/object/run_commands.h"
#include "runner/script/arg_readers.h"
#include "runner/script/runtime_error.h"

namespace {

// Serves the single unnumbered file, the file search and the remaining file, folder, program and
// parameter functions. One file at most is held in g_Single: opening closes the one before, and
// reads and writes get the handle through Single, which refuses the wrong state. F_FileFindFirst
// fills g_Found completely, and F_FileFindNext then only walks that list, so files made in between
// do not show up. Renaming and the folder functions first turn a script's name into a save-area
// path and take an empty path as a refusal.
enum SingleState { kClosed = 0, kReading = 1, kWriting = 2 };

// Null exactly when g_SingleState is kClosed; the open functions and CloseSingle set both
// together.
LoadSaveFile* g_Single = nullptr;
int g_SingleState = kClosed;

FileFindList g_Found;
// True between a find that matched something and its close; F_FileFindNext answers "" while it is
// false.
bool g_FoundAny = false;

// The single-file readers stop a line here.
constexpr size_t kLineLimit = 1023;


// The old value is released first, so callers can set "" as the failure result and replace it
// later.
void SetText(RValue& result, const std::string& text)
{
    RValue_Release(&result);
    RValue_CreateString(&result, text.c_str());
}

// Also runs when nothing is open, since every open and File_SystemCloseAll start with it. The
// owner of the handle is this file alone, so the pointer is cleared as soon as it is closed.
void CloseSingle()
{
    LoadSave_fclose(g_Single);
    g_Single = nullptr;
    g_SingleState = kClosed;
}

// A file open for writing is refused to a reader, and the other way round, with the same message
// as no file at all.
LoadSaveFile* Single(int state, const char* message)
{
    if (g_SingleState != state || g_Single == nullptr) {
        Runtime_Error(message, false);
        return nullptr;
    }
    return g_Single;
}

// Finds plain files, the save area before the bundle; F_FileAttributes has to look for folders by
// itself.
std::string WhereIs(const char* name)
{
    if (LoadSave_SaveFileExists(name)) return LoadSave_SaveFileName(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_BundleFileName(name);
    return std::string();
}

// Opens the single file for writing; a name the save area refuses stays closed.
void OpenSingleForWriting(RValue* args, const char* mode, const char* message)
{
    // Comes before the name is checked, so a failed open still ends the earlier file and leaves
    // none open.
    CloseSingle();
    ArgText name = Code_GetArgString(args, 0);
    if (name.get() == nullptr || LoadSave_SaveFileName(name.get()).empty()) return Runtime_Error(message, false);
    // A null handle raises no error here; the next write reports that no file is open.
    g_Single = LoadSave_fopen(name.get(), mode);
    g_SingleState = g_Single != nullptr ? kWriting : kClosed;
}

// Bytes up to (not including) a stop byte; the stop byte stays unread.
std::string ReadUntil(LoadSaveFile* file, bool lineFeedOnly)
{
    std::string text;
    // A line over the limit comes back in parts: 1500 characters give 1023 from the first call and
    // 477 from the next.
    while (!LoadSave_feof(file) && text.size() < kLineLimit) {
        // The position is noted before the read so that the stop byte can be given back by an
        // absolute seek. With lineFeedOnly a CR is ordinary text and is kept.
        const int32_t at = LoadSave_ftell(file);
        const int32_t c = LoadSave_fgetc(file);
        if (c == '\n' || (!lineFeedOnly && c == '\r')) {
            LoadSave_fseek(file, at, 0);
            break;
        }
        text.push_back(static_cast<char>(c));
    }
    return text;
}

}  // namespace

void F_FileOpenRead(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The earlier file is closed even when the name turns out to be null.
    CloseSingle();
    ArgText name = Code_GetArgString(args, 0);
    if (name.get() == nullptr) return;
    // A file that does not open raises no error here; the state stays kClosed and the first read
    // or F_FileEof reports it.
    g_Single = LoadSave_fopen(name.get(), "rt");
    g_SingleState = g_Single != nullptr ? kReading : kClosed;
}

void F_FileOpenWrite(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    OpenSingleForWriting(args, "w", "Error opening file for writing.");
}

void F_FileOpenAppend(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    OpenSingleForWriting(args, "a+", "Error opening file for appending.");
}

void F_FileClose(RValue&, CInstance*, CInstance*, int, RValue*) { CloseSingle(); }

void F_FileEof(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, 0);
    // With no file open for reading the answer stays 0, the same as when bytes are left.
    if (LoadSaveFile* file = Single(kReading, "File is not opened for reading.")) RValue_SetReal(&result, LoadSave_feof(file));
}

void F_FileReadString(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetText(result, "");
    LoadSaveFile* file = Single(kReading, "File not opened for reading.");
    if (file == nullptr) return;
    // A part cut at the limit leaves the rest of the line, with its line end, for the next call.
    std::string text = ReadUntil(file, false);
    // The line end is consumed: CR LF, or a lone CR or LF.
    if (!LoadSave_feof(file) && text.size() < kLineLimit) {
        const int32_t c = LoadSave_fgetc(file);
        // With "ab\r\ncd" the CR is taken here and the LF below, so the next call starts at "c". A
        // CR as the last byte has nothing after it to look at.
        if (c == '\r' && !LoadSave_feof(file)) {
            const int32_t at = LoadSave_ftell(file);
            // After a lone CR the byte just read belongs to the next line, so the position goes
            // back in front of it.
            if (LoadSave_fgetc(file) != '\n') LoadSave_fseek(file, at, 0);
        }
    }
    SetText(result, text);
}

void F_FileReadln(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetText(result, "");
    LoadSaveFile* file = Single(kReading, "File not opened for reading.");
    if (file == nullptr) return;
    std::string text = ReadUntil(file, true);
    // ReadUntil stopped short of both the end and the limit, so the byte waiting is the line feed;
    // it is returned with the line.
    if (!LoadSave_feof(file) && text.size() < kLineLimit) text.push_back(static_cast<char>(LoadSave_fgetc(file)));
    // Read as a text stream: a line ends in a line feed alone.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.erase(text.size() - 2, 1);
    SetText(result, text);
}

void F_FileReadReal(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, 0);
    LoadSaveFile* file = Single(kReading, "File not opened for reading.");
    if (file == nullptr) return;
    // The result stays 0 when LoadSave_freadReal stores nothing.
    double d = 0;
    LoadSave_freadReal(file, &d);
    RValue_SetReal(&result, d);
}

void F_FileWriteString(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    LoadSaveFile* file = Single(kWriting, "File not opened for writing.");
    if (file == nullptr) return;
    ArgText text = Code_GetArgString(args, 0);
    if (text.get() != nullptr) LoadSave_fputs(file, text.get());
}

void F_FileWriteReal(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    LoadSaveFile* file = Single(kWriting, "File not opened for writing.");
    if (file == nullptr) return;
    char text[64];
    // Four decimals, padded on the left to at least ten characters: 3.14159 becomes four spaces
    // and "3.1416". The numbered files use "%g " instead, so the two kinds of file differ in
    // layout.
    std::snprintf(text, sizeof text, "%10.4f", Code_GetArgReal(args, 0));
    LoadSave_fputs(file, text);
}

void F_FileWriteln(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (LoadSaveFile* file = Single(kWriting, "File not opened for writing.")) LoadSave_fputs(file, "\n");
}

void F_FileRename(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, 0);
    ArgText from = Code_GetArgString(args, 0);
    ArgText to = Code_GetArgString(args, 1);
    // The source has to exist in the save area, so a file that is only in the bundle cannot be
    // renamed.
    if (from.get() == nullptr || to.get() == nullptr || !LoadSave_SaveFileExists(from.get())) return;
    const std::string source = LoadSave_SaveFileName(from.get());
    const std::string destination = LoadSave_SaveFileName(to.get());
    // An empty path means the save area refused the name; one refusal is enough to leave the
    // answer at 0.
    if (source.empty() || destination.empty()) return;
    RValue_SetReal(&result, File_Rename(source.c_str(), destination.c_str()) ? 1 : 0);
}

void F_FileCopy(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Here 0 means success and -1 failure, unlike F_FileRename, which answers 1 and 0.
    RValue_SetReal(&result, -1);
    ArgText from = Code_GetArgString(args, 0);
    ArgText to = Code_GetArgString(args, 1);
    const char* source = from.get() != nullptr ? from.get() : "";
    const char* destination = to.get() != nullptr ? to.get() : "";
    size_t length = 0;
    // A saved file is copied in preference to a bundled one of the same name.
    void* bytes = LoadSave_SaveFileExists(source) ? LoadSave_ReadSaveFile(source, &length)
                                                  : LoadSave_ReadBundleFile(source, &length);
    if (bytes == nullptr) {
        DebugConsole->Output("Unable to open source file %s\n", source);
        return;
    }
    // The whole file goes in one atomic write, its folders created.
    const bool written = LoadSave_WriteFile(destination, bytes, length);
    // Freed before the outcome is looked at, so both ways out leave nothing behind.
    MemoryManager_Free(bytes);
    if (!written) {
        DebugConsole->Output("Unable to open destination file %s\n", destination);
        return;
    }
    RValue_SetReal(&result, 0);
}

void F_DirectoryExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText name = Code_GetArgString(args, 0);
    const char* n = name.get() != nullptr ? name.get() : "";
    const std::string save = LoadSave_SaveFileName(n);
    const std::string bundle = LoadSave_BundleFileName(n);
    // A folder in either place counts. An empty path is a refused name and is not looked up.
    const bool exists = (!save.empty() && File_DirectoryExists(save.c_str())) ||
                        (!bundle.empty() && File_DirectoryExists(bundle.c_str()));
    RValue_SetReal(&result, exists ? 1 : 0);
}

void F_DirectoryCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText name = Code_GetArgString(args, 0);
    const std::string save = LoadSave_SaveFileName(name.get() != nullptr ? name.get() : "");
    // Only the save area gets new folders; a refused name answers 0 without trying.
    RValue_SetReal(&result, !save.empty() && File_CreateDirectory(save.c_str()) ? 1 : 0);
}

void F_DirectoryDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ArgText name = Code_GetArgString(args, 0);
    if (name.get() == nullptr) return;
    // Slashes at the end are cut from both paths, since "/s/" and "/s" name the same folder but
    // would compare as different below. The size test keeps "/" itself.
    std::string save = LoadSave_SaveFileName(name.get());
    while (save.size() > 1 && save.back() == '/') save.pop_back();
    std::string root = GetSavePrePend();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // A folder inside the save area, never the save area itself.
    if (save.empty() || save == root) return;
    File_DeleteDirectory(save.c_str());
}

void F_FileFindFirst(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetText(result, "");
    g_FoundAny = false;
    // The old listing goes first, because File_FindAll only adds to the list and Clear also sets
    // current back to 0.
    g_Found.Clear();
    ArgText mask = Code_GetArgString(args, 0);
    const char* m = mask.get() != nullptr ? mask.get() : "";
    // A name refused in one place gives an empty pattern, which the search skips, so the other
    // place is still listed.
    File_FindAll(g_Found, LoadSave_SaveFileName(m), LoadSave_BundleFileName(m), Code_GetArgReal(args, 1));
    if (g_Found.names.empty()) return;
    g_FoundAny = true;
    SetText(result, g_Found.names[0]);
}

void F_FileFindNext(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetText(result, "");
    if (!g_FoundAny) return;
    // The index stops at the size, so calls past the end go on answering "". With three names the
    // first call gives name 0, the next two give names 1 and 2, and then current rests at 3.
    if (g_Found.current < static_cast<int32_t>(g_Found.names.size())) ++g_Found.current;
    if (g_Found.current < static_cast<int32_t>(g_Found.names.size()))
        SetText(result, g_Found.names[static_cast<size_t>(g_Found.current)]);
}

void F_FileFindClose(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (g_FoundAny) g_Found.Clear();
    g_FoundAny = false;
}

void F_FileAttributes(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText name = Code_GetArgString(args, 0);
    // A null name has no attributes, the same answer as for a path where nothing exists.
    if (name.get() == nullptr) return RValue_SetReal(&result, 0);
    std::string path = WhereIs(name.get());
    // A folder is found where a file would be.
    if (path.empty()) {
        const std::string save = LoadSave_SaveFileName(name.get());
        const std::string bundle = LoadSave_BundleFileName(name.get());
        // The save area wins here too. If neither place has the folder, path stays empty and
        // File_GetAttributes answers 0.
        if (!save.empty() && File_DirectoryExists(save.c_str())) path = save;
        else if (!bundle.empty() && File_DirectoryExists(bundle.c_str())) path = bundle;
    }
    RValue_SetReal(&result, File_GetAttributes(path));
}

namespace {

// A program name starting with '-' would reach the opener as an option.
bool StartsAsOption(const char* program) { return program != nullptr && program[0] == '-'; }

}  // namespace

void F_ExecuteProgram(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The answer is 0 once the program has started and -1 otherwise.
    RValue_SetReal(&result, -1);
    ArgText program = Code_GetArgString(args, 0);
    ArgText arguments = Code_GetArgString(args, 1);
    const bool wait = Code_GetArgBool(args, 2);
    char* folder = File_GetCurrentDirectory();
    // The option test comes first, so a name starting with '-' never reaches ExecuteProgram.
    const bool started = !StartsAsOption(program.get()) && ExecuteProgram(program.get(), arguments.get(), folder, wait);
    // The folder text belongs to this function and is freed whether or not the start worked.
    MemoryManager_Free(folder);
    if (!started) {
        DebugConsole->Output("Cannot execute %s\n", program.get() != nullptr ? program.get() : "");
        return;
    }
    RValue_SetReal(&result, 0);
}

void F_ExecuteShell(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, -1);
    ArgText program = Code_GetArgString(args, 0);
    // A null name leaves -1 without the console line that a failed start gets.
    if (program.get() == nullptr) return;
    ArgText arguments = Code_GetArgString(args, 1);
    char* folder = File_GetCurrentDirectory();
    const bool started = !StartsAsOption(program.get()) && ExecuteShell(program.get(), arguments.get(), folder);
    MemoryManager_Free(folder);
    if (!started) {
        DebugConsole->Output("Cannot execute %s\n", program.get());
        return;
    }
    RValue_SetReal(&result, 0);
}

void F_ParameterCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, static_cast<double>(Runner_Switches().arguments.size()));
}

void F_ParameterString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::vector<std::string>& arguments = Runner_Switches().arguments;
    const int32_t n = Code_GetArgInt32(args, 0);
    // With three arguments the valid numbers are 0 to 2; any other, negative ones included, gives
    // "".
    SetText(result, n >= 0 && static_cast<size_t>(n) < arguments.size() ? arguments[static_cast<size_t>(n)] : "");
}

void F_ZipUnzip(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, 0);
    ArgText zip = Code_GetArgString(args, 0);
    ArgText folder = Code_GetArgString(args, 1);
    const char* z = zip.get() != nullptr ? zip.get() : "";
    // Only a plain file found in the save area or the bundle: the archive is
    // read by name, and a name through a link would lead the read out.
    const std::string zipPath = WhereIs(z);
    if (zipPath.empty()) {
        DebugConsole->Output("Unable to open %s for decompression\n", z);
        return;
    }
    // The target folder is always a save-area path, even for an archive from the bundle. A refused
    // folder leaves 0 with no console line.
    const std::string folderPath = LoadSave_SaveFileName(folder.get() != nullptr ? folder.get() : "");
    if (folderPath.empty()) return;
    // The script gets the return value of Command_Unzip as it is.
    RValue_SetReal(&result, Command_Unzip(zipPath.c_str(), folderPath.c_str()));
}

// Called from File_CloseAll, and so also before the functions are registered. It leaves neither an
// open file nor a search from an earlier game.
void File_SystemCloseAll()
{
    CloseSingle();
    g_Found.Clear();
    g_FoundAny = false;
}
