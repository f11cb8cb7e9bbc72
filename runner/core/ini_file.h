#pragma once
// Ini text: "[section]" header lines followed by "key = value" lines, read into
// memory, edited there and written back whole. Used for "options.ini" beside the
// game and for the game's own ini files, the save file among them.

#include <cstddef>

struct IniKey {
    IniKey* next;
    char* key;    // memory-manager text
    char* value;  // memory-manager text
};

struct IniSection {
    IniSection* next;
    IniKey* keys;
    char* name;  // memory-manager text
};

// The file layer behind an ini's name: reading looks in the save area first and
// in the bundle second, writing goes to the save area. The read hooks return the
// whole file as a memory-manager block (not NUL-terminated; the ini frees it)
// with its size, or null when there is no such file. Until the runner installs
// its own, a name is a plain path: it is read as it stands (no bundle fallback)
// and written with IniFile_ReplaceFile.
struct IniFileStorage {
    char* (*readSaveFile)(const char* name, int* size);
    char* (*readBundleFile)(const char* name, int* size);
    bool (*writeFile)(const char* name, const void* bytes, size_t size);
};

// Installs the file layer and returns the one it replaces.
IniFileStorage IniFile_SetStorage(const IniFileStorage& storage);

// Replaces the file at path by the given bytes without ever leaving a torn file:
// the bytes go to a temporary file in the same folder (created, with its parents,
// when missing), are flushed to the disk and renamed over the old file. False
// when any step fails; the old file is then untouched.
bool IniFile_ReplaceFile(const char* path, const void* bytes, size_t size);

class IniFile {
public:
    // An empty ini, for OpenFromString.
    IniFile();
    // Reads the named file (save area first, else bundle) and parses it; a
    // missing file gives an ini with no sections. The read flag changes nothing.
    IniFile(const char* fileName, bool read);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Parses a copy of text. The ini has no file name, so it is never written.
    void OpenFromString(const char* text);

    IniSection* FindSection(const char* section);
    IniKey* FindKey(const char* section, const char* key);
    const char* ReadString(const char* section, const char* key, const char* defaultValue);
    int ReadInt(const char* section, const char* key, int defaultValue);
    bool WriteString(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);

    // Builds the text of the ini (a memory-manager block the caller frees) and,
    // when the ini changed and has a file name, writes it to its file.
    char* WriteIniFile();
    // Bytes of the text WriteIniFile builds, without its terminating zero.
    size_t GetTextSize() const;

    bool IsDirty() const { return m_dirty; }
    const IniSection* Sections() const { return m_sections; }

private:
    bool ReadFile();
    void SkipWhiteSpace();
    IniSection* ParseSection();
    IniKey* ParseKey();
    int Current() const;

    char* m_fileName = nullptr;
    int m_size = 0;
    IniSection* m_sections = nullptr;
    int m_position = 0;
    char* m_text = nullptr;
    int m_line = 0;
    bool m_dirty = false;
};
