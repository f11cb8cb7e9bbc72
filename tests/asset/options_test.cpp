/*
 * Writes OPTN and LANG chunks into small containers in memory, reads each finished container back
 * to find where the chunk landed, and passes bytes, offset and length to the option and language
 * loaders. The checks then read the option and language tables, plus the two places outside them
 * that receive values, the window and the main loop. All of that is global state, so the fixture
 * puts known values there before a test and restores them after it. Malformed input is made by
 * patching words of a good container or by lying about the chunk's length. The last two tests use
 * the placeholder container, one of them through the loader's whole chunk walk.
 */
#include "runner/asset/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/asset/asset_chunks.h"
#include "runner/asset/object_table.h"
#include "runner/asset/script_table.h"
#include "runner/asset/timeline_table.h"
#include "runner/core/command_line.h"
#include "runner/engine/container_loader.h"
#include "runner/script/function_table.h"
#include "runner/core/frame_clock.h"
#include "runner/graphics/window_geometry.h"
#include "runner/script/variable_registry.h"
#include "tools/container_reader/container_reader.h"
#include "tools/container_writer/option_chunks.h"
#include "tools/container_writer/placeholder_container.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the options handed on, read where it went: the window colour to the
// window, the sleep margin to the main loop; the draw colour stays with the
// options. Values no load gives mark "nothing handed on".
constexpr uint32_t kUnsetColour = 0x5A5A5A;
constexpr int kUnsetMargin = -7777;

// Has to run before a load whose effects are checked, or a value left by an earlier load would
// count as handed on. The draw colour needs no marker, since it is already an optional inside the
// options.
void ResetHanded()
{
    GR_Window_SetColour(kUnsetColour);
    g_SleepMargin = kUnsetMargin;
}
// Tells "nothing handed on" from "handed on" only by comparing with the marker, so a chunk whose
// window colour is 0x5A5A5A would look as if it had set nothing. Colour 0 is a normal answer,
// which the optional keeps apart from no answer.
std::optional<uint32_t> HandedWindowColour()
{
    if (GR_Window_GetColour() == kUnsetColour) return std::nullopt;
    return GR_Window_GetColour();
}
std::optional<int32_t> HandedSleepMargin()
{
    if (g_SleepMargin == kUnsetMargin) return std::nullopt;
    return g_SleepMargin;
}
std::optional<uint32_t> HandedDrawColour() { return Option_Get().drawColour; }

// A written container and the place of one of its chunks.
struct WrittenOptions {
    // The whole container is kept, not just the chunk, because the words naming a text hold
    // offsets counted from the container's start, and those texts lie outside the chunk.
    Bytes bytes;
    uint32_t offset = 0;
    uint32_t length = 0;

    // The place is counted from the chunk's start, and the value goes in with its lowest byte
    // first: 0x20000000 becomes 00 00 00 20. A place beyond the container throws through at()
    // instead of writing past the buffer.
    void PatchU32(uint32_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i) bytes.at(offset + at + i) = static_cast<uint8_t>(value >> (8 * i));
    }
};

// The string pool is written after the chunk, so the texts the chunk refers to are in the
// container too. The chunk's position is taken by reading the finished bytes back, so tests need
// no fixed offset of their own.
WrittenOptions WriteOptions(const std::function<void(ContainerWriter&)>& chunk, const char* tag)
{
    ContainerWriter writer;
    chunk(writer);
    writer.WriteStringPool();
    const ContainerReader reader(writer.Finish());
    const ReadChunk found = reader.Chunk(tag);
    return {reader.Bytes(), static_cast<uint32_t>(found.data), found.size};
}

WrittenOptions Optn(const OptionsChunk& options)
{
    return WriteOptions([&](ContainerWriter& w) { WriteOptnChunk(w, options); }, "OPTN");
}
// Uses the same tag as the new layout. The loader is told nothing about which one it gets, and the
// fixture's bytecode version is 17 for both, so it has to recognise the layout from the chunk's
// own bytes.
WrittenOptions OldOptn(const OldOptionsChunk& options)
{
    return WriteOptions([&](ContainerWriter& w) { WriteOldOptnChunk(w, options); }, "OPTN");
}
WrittenOptions Lang(const LanguageChunk& languages)
{
    return WriteOptions([&](ContainerWriter& w) { WriteLangChunk(w, languages); }, "LANG");
}

// The error pointer may be null; tests that expect success and don't look at the message pass
// nullptr.
bool LoadOptions(const WrittenOptions& w, std::string* error) { return Option_Load(w.bytes, w.offset, w.length, error); }

// Nine bits, 0x57E10 together. A successful load replaces this word as a whole instead of adding
// to it, so a default bit missing from the chunk ends up off.
constexpr uint32_t kDefaultFlags = 0x10 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x10000 | 0x40000;

// Shared ground for the tests below: known globals before each test, neutral ones after it, and a
// single check that the options are still at their defaults.
class Options : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetHanded();
        // Switched off before Option_Init so that the first test can see Option_Init switch it on
        // again. After that call the setting would defeat the test.
        Runner_Switches().showErrors = false;
        // With this switch on, a load clears the full-screen bit, and the tests comparing the
        // whole flag word would fail.
        Runner_Switches().inAWindow = false;
        // One word of the old layout, at offset 136, counts only from bytecode version 5 on. 17
        // lets the table of old words include it; the test of that limit sets its own version.
        GameData_Get().header.bytecodeVersion = 17;
        Option_Init();
        Language_Init();
    }
    void TearDown() override
    {
        Option_Init();
        Language_Init();
        GameData_Get().header = GameHeader{};
        Runner_Switches().inAWindow = false;
        // The marker -7777 must not stay in the main loop's global for tests that run later in the
        // same process. The window reset on the next line does the same for the marker colour.
        g_SleepMargin = 10;
        GR_Window_Reset();
    }

    // Holds only if no load has succeeded since SetUp, because it also checks that the window
    // still has its marker and that there is no draw colour. The text passed in says which step or
    // case failed.
    static void ExpectDefaults(const char* why)
    {
        const GameOptions& o = Option_Get();
        EXPECT_EQ(o.flags, kDefaultFlags) << why;
        EXPECT_EQ(o.scale, 100) << why;
        EXPECT_EQ(o.windowColour, 0xFFFFFFu) << why;
        EXPECT_TRUE(o.storedFlag56) << why;
        EXPECT_TRUE(o.constantNames.empty()) << why;
        EXPECT_FALSE(o.sleepMargin.has_value()) << why;
        EXPECT_FALSE(HandedWindowColour().has_value()) << why << ": nothing is handed on";
        EXPECT_FALSE(HandedDrawColour().has_value()) << why;
    }
};

TEST_F(Options, InitGivesTheDefaultsAndTurnsErrorDialogsBackOn)
{
    EXPECT_TRUE(Runner_Switches().showErrors) << "the error dialog is back on, whatever \"-noerrors\" said";
    ExpectDefaults("after Option_Init");
    const GameOptions& o = Option_Get();
    EXPECT_TRUE(o.Has(OPTION_SHOW_CURSOR));
    EXPECT_TRUE(o.Has(OPTION_ALT_ENTER_FULLSCREEN));
    EXPECT_FALSE(o.Has(OPTION_FULLSCREEN));
}

TEST_F(Options, ThisGamesOptionsAreReadAndHandedOn)
{
    // Filled beforehand to show that a successful load empties the message instead of leaving old
    // text in it.
    std::string error = "untouched";
    ASSERT_TRUE(LoadOptions(Optn(OptionsChunk{}), &error));
    EXPECT_EQ(error, "");
    const GameOptions& o = Option_Get();
    // The default OptionsChunk carries this game's flag word. Bit 0x80000 is dropped on the way
    // in, and the old layout has no word for it either, as the table further down shows.
    EXPECT_EQ(o.flags, kOptnThisGameFlags & ~0x80000u) << "every flag bit but the unread 0x80000";
    EXPECT_TRUE(o.Has(OPTION_FULLSCREEN));
    EXPECT_TRUE(o.Has(OPTION_NEW_AUDIO));
    EXPECT_FALSE(o.Has(OPTION_FREEZE_WHEN_INACTIVE));
    EXPECT_EQ(o.scale, -1);
    EXPECT_EQ(o.windowColour, 0u);
    EXPECT_TRUE(o.storedFlag56) << "the word at 56 is 255";
    EXPECT_EQ(HandedWindowColour(), 0u) << "the window colour goes to the window";
    EXPECT_EQ(HandedSleepMargin(), 1) << "\"@@SleepMargin\" 1";
    EXPECT_EQ(HandedDrawColour(), 0xFFFFFFFFu) << "\"@@DrawColour\" 4294967295";
    EXPECT_TRUE(o.constantNames.empty()) << "both constants are consumed, C - 2 = 0 kept";
}

// Each word gets a value of its own, so two fields read from each other's place would show up. The
// flag at 56 is set to 0 because both the default and this game's 255 read as true; only 0 proves
// that the word is read.
TEST_F(Options, NewLayoutWordsLandInTheirOptions)
{
    OptionsChunk chunk;
    chunk.flags = OPTION_CHANGE_DISPLAY_MODE | OPTION_FAST_COLLISION | OPTION_BOUNDING_BOX_COMPATIBILITY |
                  OPTION_ERRORS_END_GAME | OPTION_FREEZE_WHEN_INACTIVE;
    chunk.scale = 120;
    chunk.windowColour = 0x123456;
    chunk.colourDepth = 2;
    chunk.resolution = 5;
    chunk.frequency = 3;
    chunk.stored36 = 36;
    chunk.stored40 = 40;
    chunk.containerOffset = 52;
    chunk.storedFlag56 = 0;
    // A default OptionsChunk holds the two consumed constants. Without emptying the list, the
    // sleep margin 1 would be handed on and the last two checks would fail.
    chunk.constants = {};
    ASSERT_TRUE(LoadOptions(Optn(chunk), nullptr));
    const GameOptions& o = Option_Get();
    EXPECT_EQ(o.flags, chunk.flags);
    EXPECT_FALSE(o.Has(OPTION_SHOW_CURSOR)) << "the flag word replaces the defaults";
    EXPECT_EQ(o.scale, 120);
    EXPECT_EQ(o.windowColour, 0x123456u);
    EXPECT_EQ(o.colourDepth, 2u);
    EXPECT_EQ(o.resolution, 5u);
    EXPECT_EQ(o.frequency, 3u);
    EXPECT_EQ(o.storedWord36, 36u);
    EXPECT_EQ(o.storedWord40, 40u);
    EXPECT_EQ(o.containerOffset, 52u);
    EXPECT_FALSE(o.storedFlag56);
    EXPECT_FALSE(HandedSleepMargin().has_value()) << "no \"@@SleepMargin\": the margin is left alone";
    EXPECT_FALSE(HandedDrawColour().has_value());
}

TEST_F(Options, ConstantsOtherThanTheConsumedTwoAreKeptInOrder)
{
    OptionsChunk chunk;
    // The consumed constants stand first and in the middle, so dropping them must close the gap
    // without disturbing the rest: six go in, four stay. The two version constants are both parsed
    // into numbers and kept as text, and an empty value keeps its place, so names and values still
    // match by index.
    chunk.constants = {{"@@SleepMargin", "4"}, {"VersionMajor", "3"},  {"@@DrawColour", "0x00FF00"},
                       {"Other", "text"},      {"VersionMinor", "12"}, {"Empty", ""}};
    ASSERT_TRUE(LoadOptions(Optn(chunk), nullptr));
    const GameOptions& o = Option_Get();
    EXPECT_EQ(o.constantNames, (std::vector<std::string>{"VersionMajor", "Other", "VersionMinor", "Empty"}));
    EXPECT_EQ(o.constantValues, (std::vector<std::string>{"3", "text", "12", ""}));
    EXPECT_EQ(o.versionMajor, 3);
    EXPECT_EQ(o.versionMinor, 12);
    EXPECT_EQ(HandedSleepMargin(), 4);
    EXPECT_EQ(HandedDrawColour(), 0xFF00u);

    // Loads again without going back to the defaults first. The new list must not be added to the
    // old one, and the version read by the first load must be gone.
    chunk.constants = {{"Other", "again"}};
    ASSERT_TRUE(LoadOptions(Optn(chunk), nullptr));
    EXPECT_EQ(Option_Get().constantNames, std::vector<std::string>{"Other"}) << "a second load replaces the list";
    EXPECT_FALSE(Option_Get().versionMajor.has_value());
}

// One text is given to both constants, since they follow different rules. "017" is octal 15 as a
// colour but decimal 17 as a margin, and "0x1F" is 31 as a colour but 0 as a margin, where reading
// stops at the x. Out-of-range texts stop at the 32-bit limits. Cutting a 64-bit result instead
// would turn 99999999999 into 0x4876E7FF, not 0xFFFFFFFF.
TEST_F(Options, ConsumedConstantsReadAsTheCLibraryWould)
{
    struct Case {
        const char* text;
        uint32_t drawColour;  // strtoul, base 0, 32-bit
        int32_t sleepMargin;  // atoi
    };
    const Case cases[] = {
        {"4294967295", 0xFFFFFFFFu, INT32_MAX},
        {"16777215", 0xFFFFFFu, 16777215},
        {"0x1F", 31, 0},
        {"0XfF", 255, 0},
        {"017", 15, 17},
        {"-1", 0xFFFFFFFFu, -1},
        {"  +42xyz", 42, 42},
        {"99999999999", 0xFFFFFFFFu, INT32_MAX},
        {"-99999999999", 0xFFFFFFFFu, INT32_MIN},
        {"0x", 0, 0},
        {"089", 0, 89},
        {"", 0, 0},
        {"abc", 0, 0},
    };
    for (const Case& c : cases) {
        OptionsChunk chunk;
        chunk.constants = {{"@@DrawColour", c.text}, {"@@SleepMargin", c.text}};
        // Needed in each round: the last cases all expect a margin of 0, which the round before
        // would otherwise already have left in place.
        ResetHanded();
        ASSERT_TRUE(LoadOptions(Optn(chunk), nullptr)) << c.text;
        EXPECT_EQ(HandedDrawColour(), c.drawColour) << "draw colour of \"" << c.text << "\"";
        EXPECT_EQ(HandedSleepMargin(), c.sleepMargin) << "sleep margin of \"" << c.text << "\"";
    }
}

// Two kinds of refusal return false: an unknown layout version leaves the message empty, a
// malformed chunk fills it. A caller that reports errors has to look at the message as well as the
// result.
TEST_F(Options, AnotherLayoutVersionIsRefusedAndTheDefaultsStay)
{
    OptionsChunk chunk;
    chunk.layoutVersion = 3;
    std::string error = "untouched";
    EXPECT_FALSE(LoadOptions(Optn(chunk), &error));
    EXPECT_EQ(error, "") << "a refused version is not a malformed chunk";
    ExpectDefaults("after a version-3 chunk");
}

TEST_F(Options, InAWindowForcesFullScreenOff)
{
    // The switch must be set before the load, because the load applies it to the flag word. Only
    // the full-screen bit is taken away; the other flag in the chunk comes through.
    Runner_ParseArguments({"runner", "-inawindow"});
    OptionsChunk chunk;
    chunk.flags = OPTION_FULLSCREEN | OPTION_NEW_AUDIO;
    ASSERT_TRUE(LoadOptions(Optn(chunk), nullptr));
    EXPECT_FALSE(Option_Get().Has(OPTION_FULLSCREEN)) << "\"-inawindow\" wins over the game's full screen";
    EXPECT_TRUE(Option_Get().Has(OPTION_NEW_AUDIO));
}

TEST_F(Options, OldLayoutWordsBecomeTheSameOptions)
{
    struct Case {
        uint32_t offset;
        uint32_t bit;
    };
    // The old layout gives each flag a word of its own. Offsets missing here, such as 20 or 32,
    // hold plain values or are not read as options, and the bit at 136 depends on the bytecode
    // version.
    const Case flags[] = {
        {0, 0x1},         {4, 0x2},        {8, 0x4},        {12, 0x8},       {16, 0x10},       {24, 0x20},
        {28, 0x40},       {36, 0x80},      {52, 0x100},     {60, 0x200},     {64, 0x400},      {68, 0x800},
        {72, 0x1000},     {76, 0x2000},    {80, 0x4000},    {88, 0x8000},    {92, 0x10000},    {108, 0x20000},
        {116, 0x40000},   {124, 0x100000}, {128, 0x200000}, {132, 0x400000}, {136, 0x800000},
    };
    for (const Case& c : flags) {
        OldOptionsChunk chunk;
        // 7 instead of 1, because any non-zero word has to give exactly its one bit. A loader that
        // copied the number into the flags would set 0x7. The chunk is new in each round, so no
        // other flag word is set.
        chunk.SetWord(c.offset, 7);
        ASSERT_TRUE(LoadOptions(OldOptn(chunk), nullptr)) << "word " << c.offset;
        EXPECT_EQ(Option_Get().flags, c.bit) << "a non-zero word at old offset " << c.offset;
    }

    OldOptionsChunk chunk;
    // The remaining words go to fields that the new layout fills from other places. Words 56, 84
    // and 104 hold their own offsets, so storedWord36 reading 56 shows which old word it came
    // from. The scale is signed: -5 has to come back as -5, not as a huge number.
    chunk.SetWord(20, static_cast<uint32_t>(-5));
    chunk.SetWord(32, 0xABCDEF);
    chunk.SetWord(40, 1);
    chunk.SetWord(44, 6);
    chunk.SetWord(48, 4);
    chunk.SetWord(56, 56);
    chunk.SetWord(84, 84);
    chunk.SetWord(104, 104);
    chunk.SetWord(112, 1);
    for (uint32_t unread : {96u, 100u, 120u}) chunk.SetWord(unread, 1);
    chunk.constants = {{"@@SleepMargin", "2"}, {"Name", "value"}};
    ASSERT_TRUE(LoadOptions(OldOptn(chunk), nullptr));
    const GameOptions& o = Option_Get();
    EXPECT_EQ(o.flags, 0u) << "the words at 96, 100 and 120 are not options";
    EXPECT_EQ(o.scale, -5);
    EXPECT_EQ(o.windowColour, 0xABCDEFu);
    EXPECT_EQ(HandedWindowColour(), 0xABCDEFu);
    EXPECT_EQ(o.colourDepth, 1u);
    EXPECT_EQ(o.resolution, 6u);
    EXPECT_EQ(o.frequency, 4u);
    EXPECT_EQ(o.storedWord36, 56u);
    EXPECT_EQ(o.storedWord40, 84u);
    EXPECT_EQ(o.containerOffset, 104u);
    EXPECT_TRUE(o.storedFlag56);
    EXPECT_EQ(HandedSleepMargin(), 2);
    EXPECT_EQ(o.constantNames, std::vector<std::string>{"Name"});
}

TEST_F(Options, OldLayoutOffset136NeedsBytecodeVersionFive)
{
    // The same chunk is loaded under both versions, so the header is all that differs. The bit is
    // not among the defaults, and each load replaces the flag word, so the first result can't
    // affect the second.
    OldOptionsChunk chunk;
    chunk.SetWord(136, 1);
    GameData_Get().header.bytecodeVersion = 4;
    ASSERT_TRUE(LoadOptions(OldOptn(chunk), nullptr));
    EXPECT_FALSE(Option_Get().Has(0x800000)) << "bytecode version 4";
    GameData_Get().header.bytecodeVersion = 5;
    ASSERT_TRUE(LoadOptions(OldOptn(chunk), nullptr));
    EXPECT_TRUE(Option_Get().Has(0x800000)) << "bytecode version 5";
}

// Each case starts from a good container and spoils one thing. None of the loads may succeed, so
// the defaults set up once by the fixture must still be there after every round.
TEST_F(Options, MalformedChunksAreRefusedWithTheirPlaceAndChangeNothing)
{
    OptionsChunk one;
    one.constants = {{"A", "1"}};
    struct Case {
        const char* what;
        WrittenOptions chunk;
        const char* expected;  // part of the message
    };
    std::vector<Case> cases;
    {
        WrittenOptions w = Optn(one);
        // Takes the container's full size as the chunk's length. As the chunk doesn't start at 0,
        // offset plus length ends beyond the last byte.
        w.length = static_cast<uint32_t>(w.bytes.size());
        cases.push_back({"chunk past the container's end", w, "run past the end"});
    }
    {
        WrittenOptions w = Optn(one);
        w.length = 2;
        cases.push_back({"two bytes", w, "too short"});
    }
    {
        WrittenOptions w = Optn(one);
        w.length = 40;
        cases.push_back({"new layout cut at 40 bytes", w, "need 64 bytes"});
    }
    {
        WrittenOptions w = OldOptn(OldOptionsChunk{});
        w.length = 100;
        cases.push_back({"old layout cut at 100 bytes", w, "need 144 bytes"});
    }
    {
        WrittenOptions w = Optn(one);
        // A constant takes two words, 8 bytes, and 0x20000000 times 8 is exactly 2^32, which is 0
        // in 32 bits. A size check done in 32 bits would let this count through.
        w.PatchU32(60, 0x20000000);
        cases.push_back({"constant count beyond the chunk", w, "constants do not fit"});
    }
    {
        WrittenOptions w = Optn(one);
        // So close to the top of the 32-bit range that adding 16 gives 0. A bounds check that adds
        // before comparing, in 32 bits, would take it for a place inside the container.
        w.PatchU32(64, 0xFFFFFFF0);
        cases.push_back({"constant name past the container", w, "name of constant 0"});
    }
    {
        WrittenOptions w = Optn(one);
        // The name is still good here, so the message can call the constant "A"; when the name
        // itself is bad, as in the cases around this one, only its index can be given.
        w.PatchU32(68, w.offset + 8);  // the flag word: "length" 2 (the version), no 0 after
        cases.push_back({"constant value inside the chunk, not a text", w, "value of constant \"A\""});
    }
    {
        WrittenOptions w = Optn(one);
        // A text has its length in the word before it, and nothing lies before offset 0. It is
        // therefore an error here, not a way of saying "no name".
        w.PatchU32(64, 0);
        cases.push_back({"constant name of offset 0", w, "name of constant 0"});
    }
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(LoadOptions(c.chunk, &error)) << c.what;
        EXPECT_NE(error.find("chunk OPTN at offset 0x"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        ExpectDefaults(c.what);
    }
}

TEST_F(Options, LanguagesKeepTheirNamesRegionsAndTexts)
{
    LanguageChunk chunk;
    chunk.entryNames = {"greeting", "farewell"};
    chunk.languages = {{"English", "GB", {"hello", "bye"}}, {"Português", "BR", {"olá", "tchau"}}};
    const WrittenOptions w = Lang(chunk);
    ASSERT_TRUE(Language_Load(w.bytes, w.offset, w.length, nullptr));
    const LanguageTable& t = Language_Get();
    EXPECT_EQ(t.current, 0) << "languages and entries: the first language is current";
    EXPECT_EQ(t.entryNames, (std::vector<std::string>{"greeting", "farewell"}));
    ASSERT_EQ(t.languages.size(), 2u);
    EXPECT_EQ(t.languages[1].name, "Português");
    EXPECT_EQ(t.languages[1].region, "BR");
    // The table holds container offsets for the translated texts, not copies, so the container's
    // bytes are needed to read them. Texts are indexed by entry: index 1 of the first language is
    // its "farewell", "bye".
    const ContainerReader reader(w.bytes);
    ASSERT_EQ(t.languages[1].textOffsets.size(), 2u);
    EXPECT_EQ(reader.Text(t.languages[1].textOffsets[0]), "olá");
    EXPECT_EQ(reader.Text(t.languages[0].textOffsets[1]), "bye");

    // Loaded on top of the two languages above. The load succeeds and empties the table, and even
    // the list that was present in the chunk, the entry "greeting" or the language "English", is
    // not kept.
    for (const LanguageChunk& empty : {LanguageChunk{1, {"greeting"}, {}}, LanguageChunk{1, {}, {{"English", "GB", {}}}}}) {
        const WrittenOptions e = Lang(empty);
        ASSERT_TRUE(Language_Load(e.bytes, e.offset, e.length, nullptr));
        EXPECT_EQ(Language_Get().current, -1) << "no languages or no entries: no current language";
        EXPECT_TRUE(Language_Get().languages.empty());
        EXPECT_TRUE(Language_Get().entryNames.empty());
    }
}

TEST_F(Options, MalformedLanguageChunksChangeNothing)
{
    LanguageChunk chunk;
    chunk.entryNames = {"greeting"};
    chunk.languages = {{"English", "GB", {"hello"}}};
    const WrittenOptions good = Lang(chunk);
    ASSERT_TRUE(Language_Load(good.bytes, good.offset, good.length, nullptr));

    struct Case {
        const char* what;
        uint32_t at;  // a word of the chunk to overwrite
        uint32_t value;
        const char* expected;
    };
    // Word 4 counts the languages, word 8 the entries; the entry name follows at 12, then the
    // language's name, region and text at 16, 20 and 24. A second language would need 40 bytes
    // where the words end at 28. The counts near 4 GiB wrap if multiplied in 32 bits: 0xFFFFFFFF
    // times 4 becomes 0xFFFFFFFC.
    const Case cases[] = {
        {"entry count near 4 GiB", 8, 0xFFFFFFFF, "entry names do not fit"},
        {"language count near 4 GiB", 4, 0xFFFFFFFF, "languages of 1 texts do not fit"},
        {"two languages where one fits", 4, 2, "do not fit"},
        {"entry name pointing past the container", 12, 0x7FFFFFFF, "name of entry 0"},
        {"region pointing into the chunk", 20, good.offset + 2, "region of language 0"},
        {"text pointing at the container's last byte", 24, static_cast<uint32_t>(good.bytes.size() - 1),
         "text 0 of language 0"},
    };
    for (const Case& c : cases) {
        // A copy for each round, so faults don't add up and each message belongs to its own case.
        WrittenOptions w = good;
        w.PatchU32(c.at, c.value);
        std::string error;
        EXPECT_FALSE(Language_Load(w.bytes, w.offset, w.length, &error)) << c.what;
        EXPECT_NE(error.find("chunk LANG at offset 0x"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(Language_Get().languages.at(0).name, "English") << c.what << ": the loaded table stays";
    }
    std::string error;
    // 8 bytes end just before the entry count. The second length makes offset plus length wrap to
    // offset - 1 in 32 bits, a place inside the container, so the end has to be worked out in a
    // wider type.
    EXPECT_FALSE(Language_Load(good.bytes, good.offset, 8, &error));
    EXPECT_NE(error.find("too short"), std::string::npos) << error;
    EXPECT_FALSE(Language_Load(good.bytes, good.offset, 0xFFFFFFFF, &error));
    EXPECT_NE(error.find("run past the end"), std::string::npos) << error;
}

TEST_F(Options, TheStandInGameDataLoadsThisGamesOptionsAndNoLanguages)
{
    // The placeholder container must give the same flags, margin and draw colour as a default
    // OptionsChunk. Its LANG chunk is present but has no languages, which is a successful load,
    // not an error.
    const ContainerReader reader(BuildPlaceholderContainer("ZBGame"));
    const ReadChunk optn = reader.Chunk("OPTN");
    const ReadChunk lang = reader.Chunk("LANG");
    std::string error;
    ASSERT_TRUE(Option_Load(reader.Bytes(), static_cast<uint32_t>(optn.data), optn.size, &error)) << error;
    EXPECT_EQ(Option_Get().flags, kOptnThisGameFlags & ~0x80000u);
    EXPECT_EQ(HandedSleepMargin(), 1);
    EXPECT_EQ(HandedDrawColour(), 0xFFFFFFFFu);
    ASSERT_TRUE(Language_Load(reader.Bytes(), static_cast<uint32_t>(lang.data), lang.size, &error)) << error;
    EXPECT_EQ(Language_Get().current, -1) << "this game has no languages";
}

TEST_F(Options, TheLoadersChunkWalkReadsTheOptionsAndLanguages)
{
    const Bytes container = BuildPlaceholderContainer("ZBGame");
    // LoadGameData takes no bytes and works from what the header scan was given, so the scan has
    // to come first and succeed.
    ASSERT_TRUE(Runner_ScanHeaders(container.data(), container.size()).ok);
    const LoadResult walked = LoadGameData();
    ASSERT_TRUE(walked.ok) << walked.message;
    EXPECT_EQ(Option_Get().flags, kOptnThisGameFlags & ~0x80000u) << "OPTN is read by the chunk walk";
    EXPECT_EQ(HandedSleepMargin(), 1);
    EXPECT_EQ(Language_Get().current, -1);
    // The walk also fills tables that the fixture's TearDown doesn't know about, so this test
    // frees them itself to leave nothing for the next one.
    Runner_UnloadGame();
    Object_Free();
    Script_Free();
    TimeLine_Free();
    FunctionTable_Free();
    Code_Variable_Free();
}

}  // namespace
