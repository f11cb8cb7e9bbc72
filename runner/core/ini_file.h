#pragma once
// Ini text: "[section]" header lines followed by "key = value" lines, read into
// memory, edited there and written back whole. Used for "options.ini" beside the
// game and for the game's own ini files, the save file among them. A named ini
// is read from the save area when the file is there, else from the bundle, and
// is always written to the save area (see files.h).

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
