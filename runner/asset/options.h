#pragma once
// Game options (the OPTN chunk) and language tables (the LANG chunk).
//
// The options are process-wide values read once from the container; other
// subsystems read them through Option_Get. OPTN comes in two layouts: the new
// one (a negative marker word, layout version 2, a flag word and a few words
// of their own) and the old one (one 32-bit word per option at fixed offsets);
// both end in a list of named option constants. Whatever the layout, the
// options are held as the new layout's flag word (OPTION_* bits) and words.
//
// Two constants are consumed here and not kept in the list: "@@SleepMargin"
// (the frame timing's sleep margin) and "@@DrawColour" (the draw colour and
// its start-of-game copy, kept in GameOptions for the draw state). The others
// are kept in order as name and value texts.
//
// Loading hands the options on at once: the window colour and the show-cursor
// option to the window, the sleep margin to the main loop; "-inawindow"
// forces full screen off.
//
// Both chunks are untrusted: every offset and count is checked against the
// chunk and every text reference against the container. A malformed chunk is
// refused with a message and changes nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Bits of GameOptions::flags that the runner reads. The other bits of the
// flag word are kept as stored and read by nothing.
inline constexpr uint32_t OPTION_FULLSCREEN = 0x1;
inline constexpr uint32_t OPTION_NEW_AUDIO = 0x4;
inline constexpr uint32_t OPTION_SHOW_CURSOR = 0x10;
inline constexpr uint32_t OPTION_CHANGE_DISPLAY_MODE = 0x80;
inline constexpr uint32_t OPTION_ALT_ENTER_FULLSCREEN = 0x200;
inline constexpr uint32_t OPTION_FREEZE_WHEN_INACTIVE = 0x8000;
inline constexpr uint32_t OPTION_ERRORS_END_GAME = 0x200000;
inline constexpr uint32_t OPTION_FAST_COLLISION = 0x4000000;
inline constexpr uint32_t OPTION_BOUNDING_BOX_COMPATIBILITY = 0x8000000;

// The new layout's marker is any negative first word; its version must be this.
inline constexpr uint32_t OPTION_LAYOUT_VERSION = 2;

struct GameOptions {
    uint32_t flags = 0;
    int32_t scale = 100;              // stored
    uint32_t windowColour = 0xFFFFFF;  // script colour order
    uint32_t colourDepth = 0;         // display-mode codes, used with OPTION_CHANGE_DISPLAY_MODE
    uint32_t resolution = 0;
    uint32_t frequency = 0;
    uint32_t storedWord36 = 0;        // new offset 36 (old 56), stored
    uint32_t storedWord40 = 0;        // new offset 40 (old 84), stored
    uint32_t containerOffset = 0;     // stored
    bool storedFlag56 = true;         // new offset 56 (old 112), stored

    // The option constants other than the two consumed ones, in chunk order.
    std::vector<std::string> constantNames;
    std::vector<std::string> constantValues;
    // "VersionMajor" and "VersionMinor" read as decimal integers, when present.
    std::optional<int32_t> versionMajor;
    std::optional<int32_t> versionMinor;
    // What the consumed constants gave, when present.
    std::optional<int32_t> sleepMargin;
    std::optional<uint32_t> drawColour;

    bool Has(uint32_t bit) const { return (flags & bit) != 0; }
};

const GameOptions& Option_Get();

// Every option to its default: show cursor, Alt+Enter full screen and the
// stored options of old offsets 64 to 80, 92 and 116 on, everything else off;
// scale 100, window colour 0xFFFFFF, no constants. Turns the error dialog
// back on (undoing "-noerrors").
void Option_Init();

// Reads the OPTN chunk whose data is chunkLength bytes at chunkOffset of the
// container (text references are offsets into the whole container).
// True: the options are read and handed on. False with an empty error: a
// new-layout chunk of another version, refused, nothing changed. False with
// an error: the chunk is malformed, nothing changed.
// The old layout's option of offset 136 is taken only when the container
// header's bytecode version is 5 or more.
bool Option_Load(std::span<const uint8_t> container, uint32_t chunkOffset, uint32_t chunkLength, std::string* error);

// ---- Languages -------------------------------------------------------------

struct GameLanguage {
    std::string name;
    std::string region;
    std::vector<uint32_t> textOffsets;  // container offsets of the entry texts, one per entry (0: none)
};

struct LanguageTable {
    std::vector<std::string> entryNames;
    std::vector<GameLanguage> languages;
    int32_t current = -1;  // 0 when there are languages and entries, else -1
};

const LanguageTable& Language_Get();
// No languages, no entries, current language -1.
void Language_Init();

// Reads the LANG chunk as Option_Load reads OPTN: false with an error for a
// malformed chunk, which changes nothing. A text reference of 0 is an empty
// text.
bool Language_Load(std::span<const uint8_t> container, uint32_t chunkOffset, uint32_t chunkLength,
                   std::string* error);
