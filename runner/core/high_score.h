#pragma once
// The high-score table: the ten best scores, place 1 (best) to 10, each with a
// player name, kept in "hiscore.dat" in the save area.
//
// The table is always full: a place never filled holds the default name and a
// score of 0. It is ordered by arrival among equal scores (a new score goes
// below every score that is not lower than it), and only HighScore_Add marks it
// changed, so a cleared table is not written back unless a score is added.
//
// File layout (little-endian): "HISC", u32 length of the file, then the ten
// entries, place 1 first, each {u32 name length n (0 = no name), n bytes of the
// name, padding 0xF0 up to a multiple of 4, i32 score}. Reading is bounds-checked
// against the length the file claims; a file that is missing, foreign or shorter
// than it claims leaves the table as it was.
//
// Names are memory-manager texts owned by the table; null means "no name".

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr int HIGHSCORE_PLACES = 10;
// Longest name the file may hold; a longer stored length stops the reading.
inline constexpr uint32_t HIGHSCORE_MAX_NAME = 256;
inline constexpr char HIGHSCORE_FILE_NAME[] = "hiscore.dat";

// ---- The table -------------------------------------------------------------

// Inserts at the first place whose score is lower; nothing when there is none.
void HighScore_Add(const char* name, int32_t score);
// Replaces the entry at place 1..10 with a copy of the name ("" for null) and
// the score; other places are ignored.
void HighScore_Set(int place, const char* name, int32_t score);
// 0 and null for a place outside 1..10.
int32_t HighScore_GetScore(int place);
const char* HighScore_GetName(int place);
// Every entry becomes {default name, 0}; the table is not marked changed.
void HighScore_Clear();
bool HighScore_IsDirty();

// ---- The file --------------------------------------------------------------

// Reads "hiscore.dat" from the save area when it exists.
void HighScore_Load();
// Writes "hiscore.dat" into the save area when the table changed.
void HighScore_SaveIfDirty();
// Writes the table to a full path, creating its folder; a file that cannot be
// written is not reported (the table then stays marked changed).
void HighScore_Write(const char* path);
// Reads a full path; see the opening comment for what is refused.
void HighScore_Read(const char* path);
// The file's bytes for the current table, and the reading of such bytes (the
// two halves of Write and Read, without the disk).
std::vector<uint8_t> HighScore_Serialise();
void HighScore_Deserialise(std::span<const uint8_t> bytes);

// ---- Settings of the old on-screen table window ----------------------------
// Stored for the built-ins that set them; nothing shows the window.

// The default name used by later clears, "<nobody>" at start; the caption
// and closing texts, "Top Ten Players" and "press <Escape> to close".
const char* HighScore_DefaultName();
const char* HighScore_Caption();
const char* HighScore_ClosingText();
// Null leaves a text as it is.
void HighScore_SetStrings(const char* caption, const char* defaultName, const char* closingText);

struct HighScoreWindowSettings {
    int32_t background = 0;
    bool border = false;
    uint32_t backColour = 0;
    uint32_t newColour = 0;
    uint32_t otherColour = 0;
    int32_t fontSize = 0;
};
HighScoreWindowSettings& HighScore_WindowSettings();
// "Times New Roman" at start; null leaves it as it is.
const char* HighScore_FontName();
void HighScore_SetFontName(const char* name);

// Frees the entries' names (each entry becomes {no name, 0}) and puts the
// texts and settings back to their start-up values (shutdown, tests).
void HighScore_Reset();
// The runner's start: HighScore_Reset, then every entry {"<nobody>", 0}, as
// the table stands until the file is read.
void HighScore_Init();
