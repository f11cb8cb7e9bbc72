#pragma once
// Files, paths and the save area.
//
// Every file the game touches goes through one of two resolvers. Reading maps a
// name into the bundle (the folder of the game file); writing maps it into the
// save area ($XDG_DATA_HOME/<save name>/, else ~/.local/share/<save name>/).
// Anything outside both is refused unless the player chose it (the outside-path
// lists). Game-given names use '/' (a '\' is turned into '/'), and every rule
// compares normalised paths component by component, so "a/../../x" can never
// leave the folder it was mapped into and "/save2" is not inside "/save".
//
// The services below take resolved paths and stay beneath the root a path lies
// in: a symbolic link anywhere under the save area or the bundle refuses the
// path (it answers as a missing file), so a link planted there cannot lead a
// read, write, delete or rename out. A path in neither root (one the player
// chose, or the runner's own) is used as given.
//
// Texts handed back as char* ("new text") are memory-manager blocks that the
// caller frees with MemoryManager_Free. Failures are results (null, false,
// empty text), never errors.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Longest resolved path, in bytes, without the terminating zero.
constexpr size_t LOADSAVE_MAX_PATH = 2047;

// ---- Folders -------------------------------------------------------------

// The game-data file whose folder is the bundle; made absolute here. Set at
// start-up before the first look-up; null or empty forgets it.
void LoadSave_SetGameFile(const char* gameFile);
// The game's save name (the container header's game name), set by the loader.
// The save area is <user data folder>/<save name>/. An empty name, or one that
// is not a single plain folder name ("a/b", "..", "."), refuses every write.
void LoadSave_SetSaveName(const char* saveName);
// Clears the cached bundle, save and temporary folders and the game file and
// save name (the end of a runner turn). The outside-path lists stay.
void LoadSave_ResetFolders();

// The bundle folder with a trailing '/', or "" when no game file is known.
std::string GetBundlePrePend();
// The save folder with a trailing '/', or "" when there is no usable save name
// or no user data folder.
std::string GetSavePrePend();

// ---- Resolvers -----------------------------------------------------------

// Write the readable / writable path of name into dest (capacity bytes,
// including the terminating zero). On refusal, or when the result does not fit,
// dest holds "" and the answer is false.
bool LoadSave_BundleFileName(char* dest, size_t capacity, const char* name);
bool LoadSave_SaveFileName(char* dest, size_t capacity, const char* name);
// The same, as a string ("" when refused).
std::string LoadSave_BundleFileName(const char* name);
std::string LoadSave_SaveFileName(const char* name);

// ---- Outside paths the player chose --------------------------------------

enum class LoadSaveList { Reading, Writing };

// Adds path at the front of a list; a prefix entry accepts every path below it.
void LoadSave_AddListedPath(LoadSaveList list, const char* path, bool prefix);
// True when path equals an entry, or lies under a prefix entry (by components).
bool LoadSave_IsListedPath(LoadSaveList list, const char* path);
// True only through prefix entries.
bool LoadSave_IsListedPrefix(LoadSaveList list, const char* path);
// Empties both lists (tests; the runner keeps them for the process).
void LoadSave_ClearListedPaths();

// ---- Whole files ---------------------------------------------------------

// Reads a plain file whole into a new zero-filled memory-manager block of
// exactly its size (1 byte for an empty file; not zero-terminated) and stores
// the size in *size when size is given. Null when it cannot be read whole.
void* LoadSave_ReadWholeFile(const char* path, size_t* size);
// True when path names a plain file that opens for reading.
bool LoadSave_FileExistsRaw(const char* path);
void* LoadSave_ReadSaveFile(const char* name, size_t* size);
void* LoadSave_ReadBundleFile(const char* name, size_t* size);
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);
// Writes n bytes as the whole file at name's save-area path, creating its
// folders. The bytes go to a new temporary file beside it (keeping the old
// file's permissions), synced, then renamed over the name and the folder
// synced: after a crash the file holds the old bytes or the new ones.
bool LoadSave_WriteFile(const char* name, const void* bytes, size_t n);
// The same write to a resolved path (the high-score file).
bool File_WriteWhole(const std::string& path, const void* bytes, size_t n);
// Whether File_WriteWhole could write path: nothing but a plain file at the
// name, and no link or file on the way to it (folders may still be missing).
bool File_WholeWriteAllowed(const std::string& path);
// Removes what writers killed mid-write left in the save area: temporaries of
// LoadSave_WriteFile whose process is gone. Called at start-up.
void LoadSave_RemoveStaleTemporaries();
// Deletes the plain file at name's save-area path.
bool LoadSave_DeleteFile(const char* name);
// fopen of a resolved path (logs, records, digests); modes "r", "w", "a", with
// '+', 'b' and 'x'.
FILE* LoadSave_OpenFile(const char* path, const char* mode);
// Renames a plain file, both paths resolved; a link at either end refuses it.
bool File_Rename(const char* from, const char* to);

// ---- File-system services ------------------------------------------------

bool File_Exists(const char* path);
bool File_DirectoryExists(const char* path);

struct FileInfo {
    bool directory = false;
    bool writable = false;
};
// What is at path, when it is a file or folder (nothing for a link).
std::optional<FileInfo> File_GetInfo(const char* path);
// Adds the entries of the folder at path, links left out, in the folder's own
// order; false when the folder cannot be opened.
bool File_ListFolder(const char* path, std::vector<std::pair<std::string, FileInfo>>& entries);
char* File_GetCurrentDirectory();
char* File_ExtractDir(const char* path);
char* File_ExtractDrive(const char* path);
char* File_ExtractName(const char* path);
char* File_ExtractExt(const char* path);
// Removes one trailing separator in place when the path has two characters or more.
void File_StripTrailingBackslash(char* path);
bool File_MakeDir(const char* path);
bool File_CreateDirectory(const char* path);
// Creates every missing folder of the directory part of a file path.
bool File_CreateDirectoryFor(const char* filePath);
// Deletes a folder tree; symbolic links are removed, never followed.
bool File_DeleteDirectory(const char* path);

std::string InitTempDirectory();
std::string GetTempDirectory();

// ---- Other programs ------------------------------------------------------

// Opens a file as the desktop would: an executable file is started with the
// parameters, anything else goes to xdg-open. True when it was started.
bool ExecuteShell(const char* file, const char* parameters, const char* folder);
// Starts program with the arguments (split by ExecuteProgram_SplitArguments) in
// folder, without a shell. With wait set, returns once the program has ended,
// pumping the window's messages every 50 ms. False for a null program or when
// it cannot be started.
bool ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait);
// Splits an argument text: blanks (space, tab) separate arguments; a pair of
// double quotes groups text, blanks included, and is removed ("" gives an empty
// argument); \" is a literal quote; every other character, backslashes and
// shell characters such as ; | & $ ` included, is taken literally.
std::vector<std::string> ExecuteProgram_SplitArguments(const char* arguments);
