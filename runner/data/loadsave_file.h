#pragma once
// Files as scripts see them: read whole into a buffer at open, worked on in
// memory, written whole to the save area at close. No operating-system file
// stays open between script calls.

#include <cstdint>
#include <string>

#include "runner/data/buffer.h"

struct LoadSaveFile {
    Buffer_Standard buffer;  // grow, alignment 1: the whole file
    bool textMode = false;
    bool writable = false;
    std::string name;  // the game's name of a writable file; written back at close
};

// Mode letters in any order: 't' text, 'r' read, 'w' or '+' writable, 'a'
// read, writable, cursor at the end. Reads look in the save area, then the
// bundle. Null when only reading was asked for and neither has the file.
LoadSaveFile* LoadSave_fopen(const char* name, const char* mode);
// A handle over the bytes of a text, not writable.
LoadSaveFile* LoadSave_fopenText(const char* text);
// Writes a writable handle back (atomically, into the save area) and frees it.
void LoadSave_fclose(LoadSaveFile* file);
int32_t LoadSave_ftell(LoadSaveFile* file);
int32_t LoadSave_fseek(LoadSaveFile* file, int32_t offset, int32_t origin);
bool LoadSave_feof(LoadSaveFile* file);
bool LoadSave_feoln(LoadSaveFile* file);
// The byte at the cursor, or 255 (the cursor still moving) at the end.
int32_t LoadSave_fgetc(LoadSaveFile* file);
// Skips white space and parses a number; the characters parsed.
int32_t LoadSave_freadReal(LoadSaveFile* file, double* out);
int32_t LoadSave_fread(void* bytes, int32_t itemSize, int32_t itemCount, LoadSaveFile* file);
// Line feeds not after a carriage return become CR LF.
int32_t LoadSave_fputs(LoadSaveFile* file, const char* text);
int32_t LoadSave_fwrite(const void* bytes, int32_t itemSize, int32_t itemCount, LoadSaveFile* file);
