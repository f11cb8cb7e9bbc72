/*
 * Gives scripts file calls in the style of C over a buffer in memory. Opening fills the buffer
 * from storage or from a given text; reads, writes and seeks then share its single cursor. Only
 * LoadSave_fclose stores anything, and only for a writable handle with a name, so a handle that is
 * never closed loses its changes. Except in LoadSave_fclose, the handle must not be null.
 */
#include "runner/data/loadsave_file.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "runner/core/files.h"
#include "runner/core/memory_manager.h"

namespace {

// The whole file from the save area, else from the bundle; null when neither.
void* ReadWhole(const char* name, size_t* length)
{
    // The save area comes first, so a saved file hides the bundled one of the same name.
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, length);
    if (LoadSave_BundleFileExists(name)) return LoadSave_ReadBundleFile(name, length);
    return nullptr;
}

}  // namespace

// With "w" alone nothing is read, so the old contents are replaced at close; "r+" starts from
// them, and "a" also moves to the end.
LoadSaveFile* LoadSave_fopen(const char* name, const char* mode)
{
    if (name == nullptr || mode == nullptr) return nullptr;
    bool text = false, read = false, writable = false, append = false;
    for (const char* m = mode; *m != '\0'; ++m) {
        switch (*m) {
        case 't': text = true; break;
        case 'r': read = true; break;
        case 'w': case '+': writable = true; break;
        case 'a': read = writable = append = true; break;
        default: break;
        }
    }
    LoadSaveFile* file = nullptr;
    if (read) {
        size_t length = 0;
        void* bytes = ReadWhole(name, &length);
        // Buffer positions are 32-bit signed, so a longer file is not loaded.
        if (bytes != nullptr && length <= INT32_MAX) {
            file = new LoadSaveFile();
            // An empty file reads as a one-byte block; its length is 0.
            if (length > 0) file->buffer.CopyIn(static_cast<const uint8_t*>(bytes), static_cast<int32_t>(length), 0, -1, 0);
            // Skips a UTF-8 byte order mark in text mode by moving the cursor; the three bytes
            // stay in the buffer and are saved again.
            if (text && length > 2 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) file->buffer.Seek(buffer_seek_start, 3);
        }
        MemoryManager_Free(bytes);
    }
    if (writable) {
        // A file that was not found starts empty when writing is allowed, so "r+" and "a" return a
        // handle where "r" returns null.
        if (file == nullptr) file = new LoadSaveFile();
        else if (append) file->buffer.Seek(buffer_seek_end, 0);
        file->name = name;
        file->writable = true;
    }
    if (file != nullptr) file->textMode = text;
    return file;
}

// Null or empty text gives an empty handle, not null. It has no name, so closing only frees it.
LoadSaveFile* LoadSave_fopenText(const char* text)
{
    LoadSaveFile* file = new LoadSaveFile();
    size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > 0 && length <= INT32_MAX)
        file->buffer.CopyIn(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(length), 0, -1, 0);
    file->textMode = true;
    return file;
}

void LoadSave_fclose(LoadSaveFile* file)
{
    if (file == nullptr) return;
    // Saved even when nothing was written since the open.
    if (file->writable && !file->name.empty()) file->buffer.Save(file->name.c_str(), 0, file->buffer.UsedSize());
    delete file;
}

int32_t LoadSave_ftell(LoadSaveFile* file) { return file->buffer.Cursor(); }

int32_t LoadSave_fseek(LoadSaveFile* file, int32_t offset, int32_t origin)
{
    // Any other origin leaves the cursor where it is.
    if (origin >= 0 && origin <= 2) return file->buffer.Seek(origin, offset);
    return file->buffer.Cursor();
}

// True as soon as the cursor reaches the end, without a failed read first as in C.
bool LoadSave_feof(LoadSaveFile* file) { return file->buffer.Cursor() >= file->buffer.Size(); }

bool LoadSave_feoln(LoadSaveFile* file)
{
    // The end of the file counts as the end of a line; testing it first also keeps the index below
    // inside the data.
    if (LoadSave_feof(file)) return true;
    uint8_t c = file->buffer.Data()[file->buffer.Cursor()];
    return c == '\r' || c == '\n';
}

int32_t LoadSave_fgetc(LoadSaveFile* file)
{
    Buffer_Standard& b = file->buffer;
    if (b.Cursor() >= b.Size()) {
        // The limit keeps the addition from overflowing.
        if (b.Cursor() < INT32_MAX) b.Seek(buffer_seek_start, b.Cursor() + 1);
        // A stored byte of 255 looks the same, so callers tell the two apart with LoadSave_feof.
        return 255;
    }
    uint8_t c = 0;
    b.ReadData(&c, 1, 1);
    return c;
}

int32_t LoadSave_freadReal(LoadSaveFile* file, double* out)
{
    Buffer_Standard& b = file->buffer;
    int32_t c = b.Cursor();
    while (c >= 0 && c < b.Size() && std::isspace(b.Data()[c])) ++c;
    // strtod runs on a zero-terminated copy: the buffer's bytes need not end in a zero.
    std::string rest;
    if (c >= 0 && c < b.Size()) rest.assign(reinterpret_cast<const char*>(b.Data()) + c, static_cast<size_t>(b.Size() - c));
    char* end = nullptr;
    *out = std::strtod(rest.c_str(), &end);
    // Skipped white space is not counted: for "  12.5 x" from 0 the result is 4 and the cursor
    // ends at 6.
    int32_t parsed = static_cast<int32_t>(end - rest.c_str());
    if (parsed == 0) *out = 0;
    // When no number is found the cursor still moves past the white space.
    b.Seek(buffer_seek_start, c + parsed);
    return parsed;
}

int32_t LoadSave_fread(void* bytes, int32_t itemSize, int32_t itemCount, LoadSaveFile* file)
{
    return file->buffer.ReadData(bytes, itemSize, itemCount);
}

int32_t LoadSave_fputs(LoadSaveFile* file, const char* text)
{
    if (text == nullptr || *text == '\0') return 0;
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        // "a\nb" becomes "a\r\nb" while "a\r\n" stays as it is. The first character has no
        // predecessor, so that case is tested before p[-1] is read.
        if (*p == '\n' && (p == text || p[-1] != '\r')) out.push_back('\r');
        out.push_back(*p);
    }
    if (out.size() > INT32_MAX) return 0;
    return file->buffer.WriteData(out.data(), 1, static_cast<int32_t>(out.size()));
}

// Bytes go out unchanged, with no line-end conversion even in text mode.
int32_t LoadSave_fwrite(const void* bytes, int32_t itemSize, int32_t itemCount, LoadSaveFile* file)
{
    return file->buffer.WriteData(bytes, itemSize, itemCount);
}
