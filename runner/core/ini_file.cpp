#include "runner/core/ini_file.h"

// An IniFile holds its sections as a singly linked list and each section its
// keys the same way. Parsing and WriteString put every new section and key at
// the front, so the lists hold the reverse of the file's order, look-ups find
// the last occurrence in the file, and a file written back comes out reversed:
// the game's files have always been written so and read back that way.
//
// Parsing works on a text of m_size bytes that need not end in a zero; every
// read goes through Current(), which answers -1 at and beyond the size.
//
// Written text holds each value in double quotes with nothing escaped, the form
// existing files have: a value holding a double quote is written whole and
// reads back up to that quote. A value is written only up to its first line
// break, a key up to its first '=' or line break and a section name up to its
// first ']' or line break: that is all a reader would take of them anyway, and
// what follows could otherwise be read back as keys or sections of their own.

#include <climits>
#include <cstdlib>
#include <cstring>

#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/core/text_utils.h"

namespace {

char* CopyIniText(const char* text, size_t length) { return String_NewCopy(text, length, __FILE__, __LINE__); }

char* CopyIniText(const char* text) { return CopyIniText(text, std::strlen(text)); }

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#' || c == ';'; }

void FreeKey(IniKey* key)
{
    MemoryManager_Free(key->key);
    MemoryManager_Free(key->value);
    delete key;
}

void FreeSection(IniSection* section)
{
    for (IniKey* key = section->keys; key != nullptr;) {
        IniKey* next = key->next;
        FreeKey(key);
        key = next;
    }
    MemoryManager_Free(section->name);
    delete section;
}

// What of each text goes into the file (see the top of the file).
size_t WrittenNameLength(const char* name) { return std::strcspn(name, "]\r\n"); }
size_t WrittenKeyLength(const char* key) { return std::strcspn(key, "=\r\n"); }
size_t WrittenValueLength(const char* value) { return std::strcspn(value, "\r\n"); }

char* Append(char* cursor, const char* text, size_t length)
{
    std::memcpy(cursor, text, length);
    return cursor + length;
}

}  // namespace

IniFile::IniFile() = default;

IniFile::IniFile(const char* fileName, bool /*read*/)
{
    if (fileName != nullptr)
        m_fileName = CopyIniText(fileName);
    ReadFile();
}

IniFile::~IniFile()
{
    for (IniSection* section = m_sections; section != nullptr;) {
        IniSection* next = section->next;
        FreeSection(section);
        section = next;
    }
    MemoryManager_Free(m_fileName);
    MemoryManager_Free(m_text);
}

void IniFile::OpenFromString(const char* text)
{
    if (text == nullptr)
        return;
    const size_t length = std::strlen(text);
    if (length > INT_MAX)
        return;
    m_text = CopyIniText(text, length);
    m_size = static_cast<int>(length);
    ReadFile();
}

int IniFile::Current() const
{
    if (m_position < 0 || m_position >= m_size)
        return -1;
    return static_cast<unsigned char>(m_text[m_position]);
}

bool IniFile::ReadFile()
{
    if (m_text == nullptr) {
        if (m_fileName == nullptr)
            return false;
        size_t size = 0;
        void* bytes = LoadSave_SaveFileExists(m_fileName) ? LoadSave_ReadSaveFile(m_fileName, &size)
                                                          : LoadSave_ReadBundleFile(m_fileName, &size);
        if (bytes == nullptr)
            return false;
        // Positions are ints; a file too large for them reads as no file.
        if (size > INT_MAX) {
            MemoryManager_Free(bytes);
            return false;
        }
        m_text = static_cast<char*>(bytes);
        m_size = static_cast<int>(size);
    }

    m_position = 0;
    m_line = 0;
    if (m_size >= 3 && std::memcmp(m_text, "\xEF\xBB\xBF", 3) == 0)
        m_position = 3;

    // Whatever comes before the first header belongs to no section and is lost.
    IniSection* current = ParseSection();
    if (current != nullptr) {
        current->next = m_sections;
        m_sections = current;
    }
    while (current != nullptr && m_position < m_size) {
        IniKey* key = ParseKey();
        if (key != nullptr) {
            key->next = current->keys;
            current->keys = key;
        } else if (Current() == '[') {
            current = ParseSection();
            if (current == nullptr)
                break;
            current->next = m_sections;
            m_sections = current;
        }
    }

    MemoryManager_Free(m_text);
    m_text = nullptr;
    m_size = 0;
    m_position = 0;
    return true;
}

void IniFile::SkipWhiteSpace()
{
    for (int c = Current(); c != -1 && IsBlank(c); c = Current()) {
        if (c == '#' || c == ';') {
            while (Current() != -1 && Current() != '\r' && Current() != '\n')
                ++m_position;
            if (Current() == '\r')
                ++m_position;
            if (Current() == '\n')
                ++m_position;
            ++m_line;
        } else {
            ++m_position;
            if (c == '\n')
                ++m_line;
        }
    }
}

IniSection* IniFile::ParseSection()
{
    SkipWhiteSpace();
    while (Current() != -1 && Current() != '[')
        ++m_position;
    if (Current() == -1)
        return nullptr;
    const int start = ++m_position;
    while (Current() != -1 && Current() != ']')
        ++m_position;
    if (Current() == -1)
        return nullptr;
    IniSection* section = new IniSection{nullptr, nullptr, CopyIniText(m_text + start, static_cast<size_t>(m_position - start))};
    ++m_position;
    return section;
}

IniKey* IniFile::ParseKey()
{
    SkipWhiteSpace();
    if (Current() == -1 || Current() == '[')
        return nullptr;

    const int keyStart = m_position;
    while (Current() != -1 && Current() != '=')
        ++m_position;
    if (Current() == -1)
        return nullptr;
    int keyEnd = m_position;
    while (keyEnd > keyStart && IsBlank(static_cast<unsigned char>(m_text[keyEnd - 1])))
        --keyEnd;

    const int line = m_line;
    ++m_position;
    SkipWhiteSpace();
    if (m_line != line)
        return nullptr;  // nothing after '=' on the key's own line

    int valueStart;
    int valueEnd;
    const int quote = Current();
    if (quote == '"' || quote == '\'') {
        valueStart = ++m_position;
        while (Current() != -1 && Current() != quote && Current() != '\r' && Current() != '\n')
            ++m_position;
        valueEnd = m_position;
        while (Current() != -1 && Current() != '\r' && Current() != '\n')
            ++m_position;
    } else {
        valueStart = m_position;
        for (int c = Current(); c != -1 && c != '#' && c != ';' && c != '\r' && c != '\n'; c = Current())
            ++m_position;
        valueEnd = m_position;
        while (valueEnd > valueStart && (m_text[valueEnd - 1] == ' ' || m_text[valueEnd - 1] == '\t'))
            --valueEnd;
    }

    return new IniKey{nullptr, CopyIniText(m_text + keyStart, static_cast<size_t>(keyEnd - keyStart)),
                      CopyIniText(m_text + valueStart, static_cast<size_t>(valueEnd - valueStart))};
}

IniSection* IniFile::FindSection(const char* section)
{
    if (section == nullptr)
        return nullptr;
    for (IniSection* s = m_sections; s != nullptr; s = s->next) {
        if (std::strcmp(s->name, section) == 0)
            return s;
    }
    return nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key)
{
    IniSection* s = FindSection(section);
    if (s == nullptr || key == nullptr)
        return nullptr;
    for (IniKey* k = s->keys; k != nullptr; k = k->next) {
        if (std::strcmp(k->key, key) == 0)
            return k;
    }
    return nullptr;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue)
{
    const IniKey* k = FindKey(section, key);
    return k != nullptr ? k->value : defaultValue;
}

int IniFile::ReadInt(const char* section, const char* key, int defaultValue)
{
    const IniKey* k = FindKey(section, key);
    if (k == nullptr)
        return defaultValue;
    // As a C decimal integer: leading blanks, a sign, digits; 0 when there are none.
    // Out-of-range values stop at the ends of the int range.
    const long long value = std::strtoll(k->value, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

bool IniFile::WriteString(const char* section, const char* key, const char* value)
{
    m_dirty = true;
    if (section != nullptr && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (key != nullptr && value != nullptr && std::strcmp(key, "INI_FILE_FLUSH") == 0 &&
            std::strcmp(value, "NOW") == 0)
            MemoryManager_Free(WriteIniFile());
        return true;
    }
    if (section == nullptr || key == nullptr)
        return false;

    IniKey* k = FindKey(section, key);
    if (k == nullptr) {
        IniSection* s = FindSection(section);
        if (s == nullptr) {
            s = new IniSection{m_sections, nullptr, CopyIniText(section)};
            m_sections = s;
        }
        k = new IniKey{s->keys, CopyIniText(key), nullptr};
        s->keys = k;
    }
    char* copy = CopyIniText(value != nullptr ? value : "");
    MemoryManager_Free(k->value);
    k->value = copy;
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key)
{
    m_dirty = true;
    IniSection* s = FindSection(section);
    if (s == nullptr || key == nullptr)
        return false;
    for (IniKey** link = &s->keys; *link != nullptr; link = &(*link)->next) {
        if (std::strcmp((*link)->key, key) == 0) {
            IniKey* found = *link;
            *link = found->next;
            FreeKey(found);
            return true;
        }
    }
    return false;
}

bool IniFile::DeleteSection(const char* section)
{
    m_dirty = true;
    if (section == nullptr)
        return false;
    for (IniSection** link = &m_sections; *link != nullptr; link = &(*link)->next) {
        if (std::strcmp((*link)->name, section) == 0) {
            IniSection* found = *link;
            *link = found->next;
            FreeSection(found);
            return true;
        }
    }
    return false;
}

size_t IniFile::GetTextSize() const
{
    size_t size = 0;
    for (const IniSection* s = m_sections; s != nullptr; s = s->next) {
        size += WrittenNameLength(s->name) + 4;
        for (const IniKey* k = s->keys; k != nullptr; k = k->next)
            size += WrittenKeyLength(k->key) + WrittenValueLength(k->value) + 5;
    }
    return size;
}

char* IniFile::WriteIniFile()
{
    const size_t size = GetTextSize();
    char* text = static_cast<char*>(MemoryManager_Alloc(size + 1, __FILE__, __LINE__, false));
    char* cursor = text;
    for (const IniSection* s = m_sections; s != nullptr; s = s->next) {
        cursor = Append(cursor, "[", 1);
        cursor = Append(cursor, s->name, WrittenNameLength(s->name));
        cursor = Append(cursor, "]\r\n", 3);
        for (const IniKey* k = s->keys; k != nullptr; k = k->next) {
            cursor = Append(cursor, k->key, WrittenKeyLength(k->key));
            cursor = Append(cursor, "=\"", 2);
            cursor = Append(cursor, k->value, WrittenValueLength(k->value));
            cursor = Append(cursor, "\"\r\n", 3);
        }
    }
    *cursor = '\0';

    if (m_dirty && m_fileName != nullptr) {
        // A failed write leaves the ini dirty, so a later flush or close tries again.
        if (LoadSave_WriteFile(m_fileName, text, size))
            m_dirty = false;
        else
            DebugConsole->Output("Unable to write ini file '%s'\n", m_fileName);
    }
    return text;
}
