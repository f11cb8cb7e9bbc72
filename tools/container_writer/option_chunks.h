#pragma once
// The game-options chunk (OPTN) and the language chunk (LANG).
//
// OPTN has two layouts. The new one starts with a negative marker word and a
// layout version (2), then a flag word holding most options as bits and a few
// words of their own. The old one is a row of 35 words, one per option at
// fixed byte offsets 0 to 136. Both end in the constant list: a u32 count and
// {name, value} text pairs. The new layout's defaults are this game's data.
//
// LANG holds the entry names and, per language, a name, a region and one text
// per entry; a language with a different number of texts cannot be written.

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tools/container_writer/container_writer.h"

// Bits of OptionsChunk::flags that the runner acts on.
inline constexpr uint32_t kOptnFullScreen = 0x1;
inline constexpr uint32_t kOptnNewAudio = 0x4;
inline constexpr uint32_t kOptnShowCursor = 0x10;
inline constexpr uint32_t kOptnChangeDisplayMode = 0x80;
inline constexpr uint32_t kOptnAltEnterFullScreen = 0x200;
inline constexpr uint32_t kOptnFreezeWhenInactive = 0x8000;
inline constexpr uint32_t kOptnErrorsEndGame = 0x200000;
inline constexpr uint32_t kOptnFastCollision = 0x4000000;
inline constexpr uint32_t kOptnBoundingBoxCompatibility = 0x8000000;

// The flag word of this game's data.
inline constexpr uint32_t kOptnThisGameFlags = 0x1 | 0x2 | 0x4 | 0x10 | 0x200 | 0x800 | 0x1000 | 0x2000 | 0x4000 |
                                               0x40000 | 0x80000 | 0x400000 | 0x800000;

struct OptionConstant {
    std::string name;
    std::string value;
};

// New layout. Words the runner stores but never reads keep their offset in the name.
struct OptionsChunk {
    int32_t marker = std::numeric_limits<int32_t>::min();
    uint32_t layoutVersion = 2;
    uint32_t flags = kOptnThisGameFlags;
    uint32_t unread12 = 0;
    int32_t scale = -1;
    uint32_t windowColour = 0;
    uint32_t colourDepth = 0;
    uint32_t resolution = 0;
    uint32_t frequency = 0;
    uint32_t stored36 = 0;
    uint32_t stored40 = 0;
    uint32_t unread44 = 0;
    uint32_t unread48 = 0;
    uint32_t containerOffset = 0;
    uint32_t storedFlag56 = 255;
    std::vector<OptionConstant> constants = {{"@@SleepMargin", "1"}, {"@@DrawColour", "4294967295"}};
};

// Old layout: the word of byte offset n is words[n / 4].
struct OldOptionsChunk {
    static constexpr size_t kWordCount = 35;
    std::array<uint32_t, kWordCount> words{};
    std::vector<OptionConstant> constants;

    // Sets the word at a byte offset of the old layout (a multiple of 4, at most 136).
    void SetWord(uint32_t byteOffset, uint32_t value);
};

struct LanguageRecord {
    std::string name;
    std::string region;
    std::vector<std::string> texts;  // one per entry name
};

struct LanguageChunk {
    uint32_t unread0 = 1;
    std::vector<std::string> entryNames;
    std::vector<LanguageRecord> languages;
};

void WriteOptnChunk(ContainerWriter& writer, const OptionsChunk& options);
void WriteOldOptnChunk(ContainerWriter& writer, const OldOptionsChunk& options);
void WriteLangChunk(ContainerWriter& writer, const LanguageChunk& languages);
