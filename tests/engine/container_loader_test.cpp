/*
 * Builds game containers byte by byte, loads them from memory or from a temporary folder, and
 * checks what reaches the game data, the variable registry, the texture table and the consoles. A
 * load has two passes that must run in order: the header pass, which also registers the built-ins,
 * and then the walk over the chunks, which patches variable and function ids into the loader's
 * copy of the code. Malformed input is mostly made by changing one field of a container that would
 * load. The game data, function table, variable registry and installed chunk loaders are shared by
 * the whole process, so the fixture and a few guards put them back around each test.
 */
#include "runner/engine/container_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/recording/recording_device.h"
#include "runner/graphics/texture_table.h"
#include "runner/script/function_table.h"
#include "runner/script/variable_registry.h"
#include "runner/object/code.h"
#include "runner/object/instance.h"
#include "runner/script/object_base.h"
#include "runner/object/variable_access.h"
#include "runner/script/garbage_collector.h"
#include "tests/support/console_recorder.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/code_chunks.h"
#include "tools/container_writer/container_writer.h"
#include "tools/container_writer/debug_chunks.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/png_image.h"
#include "tools/container_writer/texture_chunks.h"
#include "runner/vm/bytecode.h"

namespace {

// ---- little helpers over container bytes -----------------------------------

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at)
{
    // The bytes are taken from the last to the first, so the word is little-endian: 10 00 00 00
    // reads as 16. The at() call throws on an offset past the end instead of reading outside the
    // vector.
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | bytes.at(at + i);
    return v;
}

// Writes the lowest byte first, the reverse of U32At, and overwrites in place, so the sizes and
// offsets stored elsewhere in the container still hold.
void SetU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

// Offset of the data of the first chunk with this tag.
size_t ChunkData(const std::vector<uint8_t>& bytes, const char* tag)
{
    // The first chunk header stands at 8, after the FORM tag and size. Each step adds the 8-byte
    // header and the chunk's length, so a chunk of 100 bytes at 8 puts the next one at 116. The
    // result is the offset of the data, past tag and length.
    for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + U32At(bytes, at + 4)) {
        if (std::memcmp(bytes.data() + at, tag, 4) == 0) return at + 8;
    }
    // The failure is recorded but the test goes on with offset 0, since ADD_FAILURE does not leave
    // the function.
    ADD_FAILURE() << "no " << tag << " chunk";
    return 0;
}

// Takes a new copy of the loader's own container at each call, so it shows the patches made up to
// that moment and not those made later.
std::vector<uint8_t> LoadedBytes() { return {GameData_Get().container.begin(), GameData_Get().container.end()}; }

// The debug console's lines of the load itself. The header pass also brings
// the Steam layer up (or finds it failed before in this process), whose
// lines depend on the header's app id and on earlier loads: they are left out.
class LoaderLinesRecorder : public ConsoleRecorder {
public:
    using ConsoleRecorder::ConsoleRecorder;
    // Formats the line first, because the prefixes are compared with the finished text; a line
    // longer than the buffer is cut to 4095 characters.
    void OutputV(const char* format, va_list args) override
    {
        char buffer[4096];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        static constexpr const char* kSteamLines[] = {"steamfile:", "Steam", "ERROR: Failed to load steam_api.dll",
                                                      "ERROR: Failed to find function", "Failed LoadSteamLib",
                                                      "SteamInit", "g_bSteamInitialised", "LoadSteamLib"};
        for (const char* prefix : kSteamLines) {
            // Only the start of a line counts, so a loader line that mentions Steam further on is
            // still recorded.
            if (std::string_view(buffer).starts_with(prefix)) return;
        }
        lines.emplace_back(buffer);
    }
};

// The recorders are members, and the framework makes a new fixture object for each test, so they
// listen before SetUp runs and every test starts with empty line lists.
class ContainerLoader : public testing::Test {
protected:
    void SetUp() override
    {
        // Several tests expect fixed ids, such as 0 for the first built-in they add, and those
        // hold only when the table starts out empty.
        FunctionTable_Free();
        Code_Variable_Free();
        // Names a test defines before its load go by the runtime a process
        // starts with, not by the script-object mode an earlier game's
        // header switched on (a load sets it again from its own header).
        g_GCEnabled = false;
    }
    void TearDown() override
    {
        // Runs after a failed load too, so the next test does not meet the game data of this one.
        Runner_UnloadGame();
        FunctionTable_Free();
        Code_Variable_Free();
    }

    ConsoleRecorder m_startup{StartupConsole};
    LoaderLinesRecorder m_debug{DebugConsole};
    ConsoleRecorder m_output{OutputConsole};

    // Runs the walk only when the header pass succeeded; otherwise the header pass's own result is
    // returned with its message. The bytes may be a temporary, since the loader works on a copy of
    // them that the tests go on reading.
    static LoadResult Load(const std::vector<uint8_t>& bytes)
    {
        LoadResult result = Runner_ScanHeaders(bytes.data(), bytes.size());
        if (result.ok) result = LoadGameData();
        return result;
    }
    // The ASSERT leaves this helper and not the test that called it, so after a failed load the
    // caller's own checks still run and may fail as well.
    static void ExpectLoads(const std::vector<uint8_t>& bytes)
    {
        const LoadResult result = Load(bytes);
        ASSERT_TRUE(result.ok) << "the container should load, but: " << result.message;
    }
};

// The smallest container that loads: a header and the texts it names. The string pool is written
// last, after the chunks whose texts go into it. The tag and form parameters let a test swap in
// another header or container tag.
std::vector<uint8_t> HeaderOnly(const Gen8Header& header, const char* tag = "GEN8", const char* form = "FORM")
{
    ContainerWriter writer(form);
    WriteGen8Chunk(writer, header, tag);
    writer.WriteStringPool();
    return writer.Finish();
}

// The values are distinct and mostly differ from the defaults, so a field that a version does not
// have shows as its default, and one read from the wrong place shows another field's number. In
// the info flags, 0x8000 asks for script objects and 0x0001 for full screen.
Gen8Header RichHeader(uint8_t version, uint32_t major)
{
    Gen8Header h;
    h.debuggerOff = 0;
    h.bytecodeVersion = version;
    h.configName = "Cfg";
    h.gameName = "Game";
    h.displayName = "Shown Name";
    h.lastObjectId = 123456;
    h.lastTileId = 10000042;
    h.gameId = 42;
    for (int i = 0; i < 16; ++i) h.gameGuid[i] = static_cast<uint8_t>(i + 1);
    h.majorVersion = major;
    h.minorVersion = 2;
    h.release = 3;
    h.build = 4;
    h.windowWidth = 800;
    h.windowHeight = 600;
    h.infoFlags = 0x8001;
    h.checkData = {5, 6, 7, 8, 9};
    h.targetFlags = 0x11;
    h.functionGroupFlags = 0x4;
    h.steamAppId = 480;
    h.debuggerPort = 6502;
    h.roomOrder = {3, 1, 2};
    h.gameSpeed = 30.0f;
    return h;
}

// ---- header ----------------------------------------------------------------

TEST_F(ContainerLoader, HeaderFieldsAreTakenByBytecodeVersion)
{
    // Each flag says whether the field is read at that version. The rows sit where the answer
    // changes: the window size comes in at 8, the target flags at 11, the function groups at 12.
    // The game speed needs major version 2 besides, as the two rows for version 16 show.
    struct Case {
        uint8_t version;
        uint32_t major;
        bool window, display, target, groups, steam, port, speed;
    } const cases[] = {
        {7, 1, false, false, false, false, false, false, false},
        {8, 1, true, false, false, false, false, false, false},
        {10, 1, true, true, false, false, false, false, false},
        {11, 1, true, true, true, false, false, false, false},
        {12, 1, true, true, true, true, false, false, false},
        {13, 2, true, true, true, true, true, false, false},
        {14, 2, true, true, true, true, true, true, true},
        {16, 1, true, true, true, true, true, true, false},
        {16, 2, true, true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bytecode version " + std::to_string(c.version) + ", major version " + std::to_string(c.major));
        ExpectLoads(HeaderOnly(RichHeader(c.version, c.major)));
        const GameData& data = GameData_Get();
        const GameHeader& h = data.header;
        ASSERT_TRUE(data.hasHeader);
        EXPECT_EQ(h.debuggerOff, 0);
        EXPECT_EQ(h.bytecodeVersion, c.version);
        EXPECT_EQ(h.configName, "Cfg");
        EXPECT_EQ(h.gameName, "Game");
        EXPECT_EQ(h.lastObjectId, 123456u);
        EXPECT_EQ(h.lastTileId, 10000042u);
        EXPECT_EQ(h.gameId, 42u);
        // The sixteen GUID bytes 1 to 16 are read as two little-endian 64-bit numbers, so byte 1
        // ends up lowest in the first and byte 9 lowest in the second.
        EXPECT_EQ(h.gameGuid[0], 0x0807060504030201ull);
        EXPECT_EQ(h.gameGuid[1], 0x100F0E0D0C0B0A09ull);
        EXPECT_EQ(h.majorVersion, c.major);
        EXPECT_EQ(h.build, 4u);
        EXPECT_EQ(h.checkFirst, 5u);
        EXPECT_EQ(h.checkThird, 7u);
        EXPECT_EQ(h.checkFifth, 9u);
        EXPECT_EQ(h.roomOrder, (std::vector<uint32_t>{3, 1, 2})) << "the room order is always read";
        EXPECT_EQ(h.windowWidth, c.window ? 800u : 0u);
        EXPECT_EQ(h.windowHeight, c.window ? 600u : 0u);
        EXPECT_EQ(h.infoFlags, c.window ? 0x8001u : 0u);
        EXPECT_EQ(h.displayName, c.display ? "Shown Name" : "");
        EXPECT_EQ(h.targetFlags, c.target ? 0x11u : 0u);
        EXPECT_EQ(h.functionGroupFlags, c.groups ? 0x4u : ~uint64_t{0}) << "all ones below version 12";
        EXPECT_EQ(h.steamAppId, c.steam ? 480u : 0u);
        EXPECT_EQ(h.debuggerPort, c.port ? 6502u : 0u);
        EXPECT_EQ(h.gameSpeed.has_value(), c.speed);
        if (c.speed) {
            EXPECT_EQ(*h.gameSpeed, 30.0f);
            // The integrity data comes and goes together with the game speed, so both are checked
            // under the same flag.
            EXPECT_NE(h.integrity[0], 0u);
        } else {
            EXPECT_EQ(h.integrity[0], 0u);
            EXPECT_EQ(h.integrity[1], 0u);
        }
        EXPECT_EQ(data.runtimeVersion2, c.major >= 2);
        EXPECT_EQ(data.newLayout, c.version >= 15);
        EXPECT_EQ(data.headerVersion, 800);
    }
}

TEST_F(ContainerLoader, Gen7AndGenlHeadersGiveHeaderVersion700)
{
    // Only the tag differs from a GEN8 header; the fields are laid out the same, which the game
    // name confirms.
    for (const char* tag : {"GEN7", "GENL"}) {
        ExpectLoads(HeaderOnly(RichHeader(16, 1), tag));
        EXPECT_EQ(GameData_Get().headerVersion, 700) << tag;
        EXPECT_EQ(GameData_Get().header.gameName, "Game") << tag;
    }
}

TEST_F(ContainerLoader, InfoFlagsSwitchTheCollectorAndLoseFullScreenInAWindow)
{
    struct Case {
        const char* why;
        uint32_t flags;
        bool inAWindow;
        uint32_t kept;
        bool collector;
    } const cases[] = {
        {"full screen with script objects", 0x8001, false, 0x8001, true},
        {"\"-inawindow\" clears full screen", 0x8001, true, 0x8000, true},
        {"no script objects, no collector", 0x0001, false, 0x0001, false},
    };
    for (const Case& c : cases) {
        // The arguments are parsed before the load because the flag for a window is applied while
        // the header is taken in: 0x8001 loses its lowest bit and becomes 0x8000.
        Runner_ParseArguments(c.inAWindow ? std::vector<std::string>{"runner", "-inawindow"}
                                          : std::vector<std::string>{"runner"});
        Gen8Header header = RichHeader(16, 1);
        header.infoFlags = c.flags;
        ExpectLoads(HeaderOnly(header));
        EXPECT_EQ(GameData_Get().header.infoFlags, c.kept) << c.why;
        EXPECT_EQ(g_GCEnabled, c.collector) << c.why;
    }
    // The parsed arguments outlive the test and the fixture does not reset them, so a later load
    // would still lose its full-screen flag without this line.
    Runner_ParseArguments({"runner"});
    g_GCEnabled = false;
}

TEST_F(ContainerLoader, ReversedFormTagLoadsLikeForm)
{
    // Only the outer tag is reversed here; the tags of the chunks inside keep their usual order.
    ExpectLoads(HeaderOnly(RichHeader(16, 1), "GEN8", "MROF"));
    EXPECT_TRUE(GameData_Get().iffFound);
    EXPECT_EQ(GameData_Get().header.gameName, "Game");
}

TEST_F(ContainerLoader, HeaderPassLogsAndRegistersTheBuiltIns)
{
    ExpectLoads(HeaderOnly(RichHeader(16, 1)));
    const auto& log = m_startup.lines;
    // std::find gives the end of the log for a missing line. The strict order of the three
    // positions, with the last one not at the end, therefore proves that all three lines are
    // there.
    const auto header = std::find(log.begin(), log.end(), "Get Header Information\n");
    const auto init = std::find(log.begin(), log.end(), "InitCVLFunctions\n");
    const auto fini = std::find(log.begin(), log.end(), "Fini\n");
    EXPECT_TRUE(header < init && init < fini && fini != log.end()) << "the header is read, then the built-ins registered";
}

// ---- STRG, GLOB, chunk walk -------------------------------------------------

TEST_F(ContainerLoader, StringTableTextsAreReachableByIndexAndOffset)
{
    ContainerWriter writer;
    WriteGen8Chunk(writer, RichHeader(16, 1));
    const uint32_t hello = writer.InternString("hello");
    const uint32_t empty = writer.InternString("");
    // The accented letter is two bytes in UTF-8, and the text has to come back byte for byte.
    const uint32_t accented = writer.InternString("caf\xC3\xA9");
    writer.WriteStringPool();
    ExpectLoads(writer.Finish());

    EXPECT_EQ(GameData_Get().strgCount, 7u) << "Zorbit, Cfg, Game, Shown Name and the three texts";
    EXPECT_STREQ(GameData_String(hello), "hello");
    EXPECT_STREQ(GameData_String(empty), "");
    EXPECT_STREQ(GameData_String(accented), "caf\xC3\xA9");
    // Seven texts take the indexes 0 to 6, which makes 7 the first one past the table.
    EXPECT_EQ(GameData_String(7), nullptr) << "an index past the table names no text";
    EXPECT_EQ(GameData_TextAt(0), nullptr);
    EXPECT_EQ(GameData_TextAt(5), nullptr) << "an offset into the FORM header is no text";
}

TEST_F(ContainerLoader, GlobalInitialisationListIsKept)
{
    ContainerWriter writer;
    WriteGen8Chunk(writer, RichHeader(16, 1));
    // The list is out of order and holds a 0, so sorting it or taking 0 as an end mark would show.
    const uint32_t list[] = {4, 0, 9};
    WriteGlobChunk(writer, list);
    writer.WriteStringPool();
    ExpectLoads(writer.Finish());
    EXPECT_EQ(GameData_Get().globalInitCode, (std::vector<uint32_t>{4, 0, 9}));
}

TEST_F(ContainerLoader, ZeroLengthChunksArePassedOver)
{
    ContainerWriter writer;
    WriteGen8Chunk(writer, RichHeader(16, 1));
    // None of these chunks has even a count to read, so a loader called for one of them would find
    // it malformed. The walk passes over them by their length of 0.
    for (const char* tag : {"GLOB", "TPAG", "CODE", "VARI", "FUNC", "TXTR", "ROOM", "ZZZZ"}) writer.PutEmptyChunk(tag);
    writer.WriteStringPool();
    ExpectLoads(writer.Finish());
    EXPECT_FALSE(GameData_Get().codePresent);
    EXPECT_TRUE(GameData_Get().textureIds.empty());
    EXPECT_FALSE(GameData_Get().unknownChunk) << "an empty chunk is not looked at, even with an unknown tag";
    EXPECT_TRUE(m_debug.lines.empty());
    // The walk logs an empty chunk with its length before passing over it, so the line is there
    // although the tag is unknown.
    EXPECT_NE(std::find(m_startup.lines.begin(), m_startup.lines.end(), "Process Chunk: ZZZZ   0\n"), m_startup.lines.end());
}

TEST_F(ContainerLoader, UnknownChunkIsLoggedTheWalkGoesOnAndTheLoadFails)
{
    ContainerWriter writer;
    WriteGen8Chunk(writer, RichHeader(16, 1));
    writer.BeginChunk("WHAT");
    // The chunk needs some content, because an empty one is passed over whatever its tag.
    writer.PutU32(1);
    writer.EndChunk();
    // This list stands after the unknown chunk, so finding it in the game data proves that the
    // walk went on.
    const uint32_t list[] = {2};
    WriteGlobChunk(writer, list);
    writer.WriteStringPool();
    const LoadResult result = Load(writer.Finish());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("unknown chunk WHAT"), std::string::npos) << result.message;
    EXPECT_EQ(GameData_Get().globalInitCode, std::vector<uint32_t>{2}) << "chunks after the unknown one are still loaded";
    // The number is the tag read as a little-endian word: the letters W, H, A, T are 57 48 41 54,
    // which gives 0x54414857, or 1413564503.
    EXPECT_EQ(m_debug.lines, std::vector<std::string>{"unknown Chunk WHAT:1413564503\n"});
}

TEST_F(ContainerLoader, ChunksWhoseLoaderIsTakenOutAreSkippedWithOneLine)
{
    // Taking the loader out makes the walk treat EXTN as a chunk that nobody reads, even though
    // the tag itself is known.
    ASSERT_TRUE(ContainerLoader_SetChunkLoader("EXTN", nullptr));
    ContainerWriter writer;
    WriteGen8Chunk(writer, RichHeader(16, 1));
    writer.BeginChunk("EXTN");
    writer.PutU32(0);
    writer.EndChunk();
    writer.WriteStringPool();
    ExpectLoads(writer.Finish());
    // Put back before the next ASSERT, since one that fails leaves the test and would keep EXTN
    // without its loader for the tests that follow.
    ContainerLoader_RestoreDefaults();
    ASSERT_EQ(m_debug.lines.size(), 1u);
    EXPECT_NE(m_debug.lines[0].find("EXTN"), std::string::npos);
    EXPECT_NE(m_debug.lines[0].find("Extension_Load"), std::string::npos);
}

// ---- TXTR and TPAG ----------------------------------------------------------

TEST_F(ContainerLoader, TextureEntriesBecomeTexturesAndPageEntriesTheirIds)
{
    GR_Device_Install(std::make_unique<RecordingDevice>(640, 480));
    // Slots already taken, so a page's id is not its index among the entries.
    GR_Texture_Create(8, 8, false, false, 0);
    // With two slots taken, the pages get ids of at least 2, so a page index left unchanged as 0
    // or 1 cannot pass for an id.
    GR_Texture_Create(8, 8, false, false, 0);
    for (const uint32_t major : {1u, 2u}) {
        SCOPED_TRACE("runtime version " + std::to_string(major));
        // The recorder lives through both turns, so it is emptied here to let the count of two
        // lines further down speak for one load.
        m_debug.lines.clear();
        ContainerWriter writer;
        WriteGen8Chunk(writer, RichHeader(16, major));
        TexturePageEntry onFirst;
        onFirst.page = 0;
        TexturePageEntry onSecond;
        onSecond.page = 1;
        onSecond.width = 17;
        TexturePageEntry outOfRange;
        outOfRange.page = 2;
        TexturePageEntry negative;
        negative.page = -1;
        // TPAG is written before TXTR, so the page ids have to be filled in although the textures
        // come later in the file. The first two usable entries name the pages in reverse order,
        // and one slot of the table has no entry.
        const std::vector<uint32_t> entries = WriteTpagChunk(writer, {onSecond, std::nullopt, onFirst, outOfRange, negative});
        // Only the version-2 entry has a mip count before its image offset:
        // an entry read with the other version's layout finds no image.
        WriteTxtrChunk(writer, major >= 2,
                       {{1, 3, EncodePng(3, 2, std::vector<uint8_t>(3 * 2 * 4, 0xFF))},
                        {0, 0, EncodePng(5, 4, std::vector<uint8_t>(5 * 4 * 4, 0x80))}});
        writer.WriteStringPool();
        ExpectLoads(writer.Finish());

        // The ids are copied, so they can be compared after later calls whatever happens to the
        // game data.
        const std::vector<int> ids = GameData_Get().textureIds;
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_GE(ids[0], 2) << "the pages take the texture table's free slots";
        EXPECT_NE(ids[0], ids[1]);
        for (const auto& [page, width, height] : {std::tuple{0, 3, 2}, std::tuple{1, 5, 4}}) {
            // The sizes 3 by 2 and 5 by 4 differ, so a swap of the two pages or of width and
            // height would be seen.
            const TextureSlot* slot = GR_Texture_Slot(ids[static_cast<size_t>(page)]);
            ASSERT_NE(slot, nullptr) << "page " << page << " is a texture";
            ASSERT_NE(slot->texture, nullptr) << "page " << page << "'s image was found and decoded";
            EXPECT_EQ(slot->width, width) << "page " << page;
            EXPECT_EQ(slot->height, height) << "page " << page;
        }

        // The page is a 16-bit field at byte 20 of an entry. U32At reads four bytes, so the upper
        // two, which are not part of the field, are masked off.
        const auto page = [&](size_t entry) { return U32At(LoadedBytes(), entry + 20) & 0xFFFF; };
        EXPECT_EQ(page(entries[0]), static_cast<uint32_t>(ids[1])) << "page 1 becomes the second texture's id";
        EXPECT_EQ(U32At(LoadedBytes(), entries[0] + 4) & 0xFFFF, 17u) << "other fields stay";
        EXPECT_EQ(page(entries[2]), static_cast<uint32_t>(ids[0]));
        EXPECT_EQ(page(entries[3]), 2u) << "a page index past the textures stays";
        // An index of -1 stored in 16 bits is 0xFFFF, so this is the value as written and not a
        // new id.
        EXPECT_EQ(page(entries[4]), 0xFFFFu) << "a negative page index stays";
        EXPECT_EQ(std::count(m_debug.lines.begin(), m_debug.lines.end(), "what!!!!\n"), 2);
        Runner_UnloadGame();
    }
    // The textures are given up while the device that made them is still installed, and the device
    // is taken out last so that later tests start without one.
    GR_Texture_DeleteAll();
    GR_D3D_FreeAllTextures();
    GR_Device_Install(nullptr);
}

// ---- CODE, VARI and FUNC ----------------------------------------------------

// An instruction with a variable operand (push.v of a self variable) and
// calls with a function operand; the code they make verifies.
constexpr uint32_t kPushVariable = 0xC005FFFF;
// The low bits hold the argument count, the one difference from kCallOne. Both are followed by an
// operand word that names the function, so a call takes 8 bytes.
constexpr uint32_t kCall = 0xD9020000;      // no arguments
constexpr uint32_t kCallOne = 0xD9020001;   // one argument value
// Has no operand word, so it takes 4 bytes and the next instruction follows directly.
constexpr uint32_t kPopz = 0x9E050000;      // drops a value

TEST_F(ContainerLoader, NewLayoutChainsAreBoundToVariableAndFunctionIds)
{
    // Takes id 0, so the function under test gets id 1 and a bound operand differs from the 0
    // written in the code.
    FunctionTable_Add("padding", nullptr, 0, 0);
    FunctionTable_Add("show_debug_message", nullptr, 1, 0);
    Code_Variable_Define("stale", -5, 0);  // a name left by an earlier game

    // Plain numbering: the script-object runtime places globals among the
    // instance names, which its own tests cover.
    Gen8Header header = RichHeader(16, 1);
    // With 0x8000 left set, a global is moved behind the instance names and the ids expected below
    // would be different.
    header.infoFlags &= ~0x8000u;
    ContainerWriter writer;
    WriteGen8Chunk(writer, header);
    // The offsets returned are those of each code's first instruction. In the first code the
    // pushes stand at a and a + 16 and the call at a + 8, each with its operand 4 bytes further
    // on.
    const std::vector<uint32_t> starts = WriteCodeChunk(
        writer, 16,
        {{"gml_Object_a", {kPushVariable, 0, kCallOne, 0, kPushVariable, 0}, 1, 0},
         {"gml_Script_b", {kPushVariable, 0, kCallOne, 0}, 0, 2}});
    const uint32_t a = starts[0];
    const uint32_t b = starts[1];
    // The entries give a name, its scope (-1 for an instance, -5 for global), its index, the
    // instructions that use it and the top bits to keep in their operands.
    VariablesChunk variables;
    variables.globalCount = 1;
    variables.instanceCount = 0;
    variables.localCount = 1;
    // An index of -6 names a variable defined before it (here score) or
    // built in; "arguments" is always the instance's argument array.
    variables.variables = {{"score", -1, 3, {a}, 0xA0000000},
                           {"global_thing", -5, 0, {b}, 0xA0000000},
                           {"arguments", 2, -6, {}, 0},
                           {"score", 4, -6, {a + 16}, 0xA0000000}};
    WriteVariChunk(writer, 16, variables);
    // The uses are listed with the later one first, so the chain leads from the second code back
    // into the first.
    WriteFuncChunk(writer, 16, {{{"show_debug_message", {b + 8, a + 8}}}, {{"gml_Object_a", {"i", "j"}}}});
    writer.WriteStringPool();
    ExpectLoads(writer.Finish());

    const auto& bytes = LoadedBytes();
    // An operand is the top bits joined with 100000 plus the index: index 3 gives 100003, or
    // 0x186A3, so the whole word is 0xA00186A3.
    EXPECT_EQ(U32At(bytes, a + 4), 0xA0000000u | 100003u) << "score: top bits kept, id 100000 + 3 below them";
    EXPECT_EQ(U32At(bytes, a + 20), 0xA0000000u | 100003u) << "score again, by its earlier definition";
    EXPECT_EQ(U32At(bytes, b + 4), 0xA0000000u | 100000u) << "global_thing";
    // A function operand is replaced whole by the id, with no top bits kept and no base added.
    EXPECT_EQ(U32At(bytes, b + 12), 1u) << "show_debug_message is built-in 1";
    EXPECT_EQ(U32At(bytes, a + 12), 1u);
    EXPECT_EQ(U32At(bytes, a), kPushVariable) << "the new layout keeps its opcodes";

    EXPECT_EQ(Code_Variable_FindGlobal("stale"), -1) << "the registry was set up afresh for the game's counts";
    EXPECT_EQ(GameData_Get().globalVariableCount, 1);
    EXPECT_EQ(GameData_Get().instanceVariableCount, 2) << "an instance count of 0 becomes 2";
    EXPECT_EQ(GameData_Get().localVariableCount, 1);
    EXPECT_EQ(g_InstanceVariableCount, 2) << "every instance gets the instance count";
    ASSERT_NE(g_pGlobal, nullptr) << "a bytecode game without a link has its global object";
    // One global and the corrected instance count of 2 give the larger number, 2.
    EXPECT_EQ(g_pGlobal->m_slotCount, 2u) << "the larger of the global and instance counts";
    // The find calls return the bare index, here 3, while the operands and GetNameByScope work
    // with the number that has 100000 added.
    EXPECT_EQ(Code_Variable_FindInstance("score"), 3);
    EXPECT_EQ(Code_Variable_FindGlobal("global_thing"), 0);
    EXPECT_EQ(Code_Variable_FindInstance("global_thing"), -1) << "a global is not an instance variable";
    EXPECT_EQ(Code_Variable_FindInstance("arguments"), 10000000);
    // Scope -7 is that of locals, whose names belong to one code; this is why the code's name is
    // passed along.
    EXPECT_EQ(Code_Variable_GetNameByScope("gml_Object_a", -7, 100000), "i") << "the locals section was read";
    EXPECT_EQ(Code_Variable_GetNameByScope("gml_Object_a", -7, 100001), "j");
    EXPECT_TRUE(GameData_Get().codePresent);
    EXPECT_EQ(GameData_Get().codeCount, 2u);
}

TEST_F(ContainerLoader, OldLayoutChainsAndOpcodesAreConverted)
{
    // No padding entry goes before it here, so the function gets id 0 and its bound operand is a
    // word of 0.
    FunctionTable_Add("show_debug_message", nullptr, 1, 0);
    Code_Variable_Define("stale", -5, 0);
    // Old opcodes: 0xC0 push, 0x12 a comparison (kind 2), 0x03 conv, 0xDA
    // call and 0x41 pop; lives = show_debug_message(hp <= hp).
    constexpr uint32_t kOldPush = 0xC005FFFF;
    constexpr uint32_t kOldCompare = 0x12550000;
    constexpr uint32_t kOldConv = 0x03540000;
    constexpr uint32_t kOldCall = 0xDA020001;
    constexpr uint32_t kOldPop = 0x4155FFFF;

    ContainerWriter writer;
    WriteGen8Chunk(writer, RichHeader(14, 1));
    // Instructions with an operand take two words and the others one. The pushes are at s and s +
    // 8, the comparison at s + 16, the conversion at s + 20, the call at s + 24 and the pop at s +
    // 32.
    const std::vector<uint32_t> starts = WriteCodeChunk(
        writer, 14, {{"gml_Script_old", {kOldPush, 0, kOldPush, 0, kOldCompare, kOldConv, kOldCall, 0, kOldPop, 0}}});
    const uint32_t s = starts[0];
    VariablesChunk variables;
    // Listed backwards, so the chain steps back through the code.
    variables.variables = {{"hp", -1, 0, {s + 8, s}, 0xA0000000}, {"lives", -1, 0, {s + 32}, 0xA0000000}};
    // The version is passed because the old layout has neither the three counts nor the scope and
    // index of each name; the names are numbered in the order of the list.
    WriteVariChunk(writer, 14, variables);
    WriteFuncChunk(writer, 14, {{{"show_debug_message", {s + 24}}}, {}});
    writer.WriteStringPool();
    ExpectLoads(writer.Finish());

    const auto& bytes = LoadedBytes();
    EXPECT_EQ(U32At(bytes, s + 4), 0xA0000000u | 100000u) << "hp is the first old-layout name";
    // The old layout's 29-bit distances share bit 28 with the kept top bits:
    // the sign of the backward step from s + 8 stays in the bound word.
    EXPECT_EQ(U32At(bytes, s + 12), 0xB0000000u | 100000u);
    EXPECT_EQ(U32At(bytes, s + 36), 0xA0000000u | 100001u) << "lives is the second";
    EXPECT_EQ(U32At(bytes, s + 28), 0u) << "show_debug_message is built-in 0";
    EXPECT_EQ(U32At(bytes, s), 0xC005FFFFu) << "old 0x00 stays the push";
    // The old opcode 0x12 is comparison 2 counted from 0x10. The new layout has one comparison
    // opcode, 0x15, and keeps the 2 in the second byte: 0x12550000 becomes 0x15550200.
    EXPECT_EQ(U32At(bytes, s + 16), 0x15550200u) << "old 0x12 becomes the comparison 21 of kind 2";
    EXPECT_EQ(U32At(bytes, s + 20), 0x07540000u) << "old 0x03 becomes the conversion 7";
    EXPECT_EQ(U32At(bytes, s + 24), 0xD9020001u) << "old 0x1A becomes the call 25 with its top bits";
    EXPECT_EQ(U32At(bytes, s + 32), 0x4555FFFFu) << "old 0x41 becomes the pop 5 with its top bits";
    // Looking the names up under scopes -1 and -5 finds both in the same list, and no code name is
    // needed for it.
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, -1, 100000), "hp");
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, -5, 100001), "lives") << "old-layout names share one list";
    EXPECT_EQ(Code_Variable_FindInstance("hp"), -1) << "and are not defined by scope";
    // The name defined before the load is still found at index 0, whereas a new-layout load drops
    // it and gives -1.
    EXPECT_EQ(Code_Variable_FindGlobal("stale"), 0) << "the old layout sets the registry up for no counts";
    ASSERT_NE(g_pGlobal, nullptr);
    EXPECT_EQ(g_pGlobal->m_slotCount, 2u) << "every old-layout name has a slot in the global object";
    EXPECT_EQ(g_InstanceVariableCount, 2) << "and in every instance";
}

TEST_F(ContainerLoader, OldOpcodeConversionTable)
{
    // Only the low five bits of the top byte are the opcode. In 0xF6000000 the bits 0xE0 stay and
    // 0x16 becomes comparison 0x15 of kind 6, which gives 0xF5000600. The rows 0x10 and 0x17 stand
    // on either side of the comparisons.
    struct Case {
        uint32_t before;
        uint32_t after;
    } const cases[] = {
        {0x00000000, 0x00000000}, {0x01000000, 0x05000000}, {0x10000000, 0x14000000}, {0x11000000, 0x15000100},
        {0x16000000, 0x15000600}, {0x17000000, 0x16000000}, {0x1E000000, 0x1D000000}, {0x1F000000, 0x1F000000},
        {0x81000000, 0x85000000}, {0xF6000000, 0xF5000600},
    };
    for (const Case& c : cases) {
        uint8_t code[4];
        // The word is laid out with its lowest byte first, as it stands in a container, so the
        // opcode is the fourth byte.
        for (int i = 0; i < 4; ++i) code[i] = static_cast<uint8_t>(c.before >> (8 * i));
        VM_ConvertOldOpcodes(code, sizeof code);
        uint32_t after = 0;
        for (int i = 3; i >= 0; --i) after = (after << 8) | code[i];
        EXPECT_EQ(after, c.after) << std::hex << "old word 0x" << c.before;
    }
    // A last instruction claiming an operand past the end stops the walk.
    uint8_t code[6] = {0, 0, 0x03, 0x41, 0x10, 0x20};
    // The six bytes hold the word 0x41030000 and two bytes more, fewer than the operand the
    // instruction asks for.
    VM_ConvertOldOpcodes(code, sizeof code);
    // The opcode is still converted, from 0x01 to 0x05 with the 0x40 bit kept, while the trailing
    // bytes stay as they were.
    EXPECT_EQ(code[3], 0x45);
    EXPECT_EQ(code[4], 0x10);
}

TEST_F(ContainerLoader, UnresolvableNamesEndTheLoadWithTheirMessages)
{
    struct Case {
        const char* what;
        const char* expected;
        // Each kind of name has its own report value, so a caller can tell the two failures apart
        // without reading the message.
        LoadReport report;
        // Writes the chunk with the name in question; the second argument is the offset of the
        // script's one instruction, which the name claims to be used by.
        std::function<void(ContainerWriter&, uint32_t)> chunks;
    } const cases[] = {
        {"a function that is not built in", "Error on load\nUnable to find function no_such_function\n",
         LoadReport::UnknownFunction,
         [](ContainerWriter& w, uint32_t s) { WriteFuncChunk(w, 16, {{{"no_such_function", {s}}}, {}}); }},
        {"a variable the registry refuses", "Error on load\nUnable to find variable unresolvable\n",
         LoadReport::UnknownVariable,
         [](ContainerWriter& w, uint32_t s) {
             VariablesChunk v;
             // Index -6: a name defined before or built in, and this is neither.
             v.variables = {{"unresolvable", -1, -6, {s}, 0}};
             WriteVariChunk(w, 16, v);
         }},
    };
    for (const Case& c : cases) {
        ContainerWriter writer;
        WriteGen8Chunk(writer, RichHeader(16, 1));
        // The occurrence handed to both cases is a real instruction, so its position gives no
        // ground for a refusal and the name is what fails.
        const uint32_t s = WriteCodeChunk(writer, 16, {{"gml_Script_x", {kCall, 0}}})[0];
        c.chunks(writer, s);
        writer.WriteStringPool();
        const LoadResult result = Load(writer.Finish());
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.message, c.expected) << c.what;
        EXPECT_EQ(result.report, c.report) << c.what;
    }
}

TEST_F(ContainerLoader, TheVariableRegistryNamesTheBoundVariables)
{
    FunctionTable_Add("f", nullptr, 0, 0);
    ContainerWriter writer;
    WriteGen8Chunk(writer, RichHeader(16, 1));
    // The kPopz word has no operand, so the call stands at s + 20 and not at s + 24.
    const uint32_t s =
        WriteCodeChunk(writer, 16, {{"gml_Object_a", {kPushVariable, 0, kPushVariable, 0, kPopz, kCall, 0}}})[0];
    VariablesChunk variables;
    variables.globalCount = 1;
    // Two instance names take slots 0 and 1, which makes 2 the first free slot for a global.
    variables.instanceCount = 2;
    variables.variables = {{"lives", -5, 0, {s}, 0xA0000000},
                           {"speed_y", -1, 1, {s + 8}, 0xA0000000},
                           {"arguments", 0, -6, {}, 0}};
    WriteVariChunk(writer, 16, variables);
    WriteFuncChunk(writer, 16, {{{"f", {s + 20}}}, {{"gml_Object_a", {"k"}}}});
    writer.WriteStringPool();
    ExpectLoads(writer.Finish());

    // The header asks for script objects: the global takes the first slot
    // past the instance names, which its object's properties share.
    EXPECT_EQ(U32At(LoadedBytes(), s + 4), 0xA0000000u | 100002u) << "lives is slot 2";
    EXPECT_EQ(U32At(LoadedBytes(), s + 12), 0xA0000000u | 100001u) << "speed_y is instance slot 1";
    // The entry gives the global index 0, and the two instance slots before it move it to 2.
    // Looking the name up as an instance variable finds the same slot, because both scopes share
    // one numbering here.
    EXPECT_EQ(Code_Variable_FindGlobal("lives"), 2);
    EXPECT_EQ(Code_Variable_FindInstance("lives"), 2);
    EXPECT_EQ(Code_Variable_FindInstance("speed_y"), 1);
    EXPECT_EQ(Code_Variable_FindInstance("arguments"), 10000000);
    EXPECT_EQ(Code_Variable_GetNameByScope("gml_Object_a", -7, 100000), "k") << "the locals section was read";
}

// ---- malformed containers ---------------------------------------------------

struct MalformedCase {
    const char* what;
    // Called in the case's own turn, after the function table was emptied, so a case can register
    // the built-ins that its container names.
    std::function<std::vector<uint8_t>()> build;
    const char* expected;  // part of the message
};

// Puts the chunk between a good header and the string pool. The pool comes last so that it also
// holds the texts the chunk names.
std::vector<uint8_t> WithChunk(const std::function<void(ContainerWriter&)>& chunk, uint8_t version = 16)
{
    ContainerWriter writer;
    WriteGen8Chunk(writer, RichHeader(version, 1));
    chunk(writer);
    writer.WriteStringPool();
    return writer.Finish();
}

// Gives the body full control over the chunk's data while the writer takes care of tag and length.
// With GEN8 as the tag, the container gets a second header after the good one.
std::vector<uint8_t> Raw(const std::function<void(ContainerWriter&)>& body, const char* tag)
{
    return WithChunk([&](ContainerWriter& w) {
        w.BeginChunk(tag);
        body(w);
        w.EndChunk();
    });
}

// The code is written first, so its offset is known to the chunks that refer to it. The script has
// a push at s and a call at s + 8, each with an operand.
std::vector<uint8_t> CodeThen(const std::function<void(ContainerWriter&, uint32_t)>& rest, uint8_t version = 16)
{
    return WithChunk(
        [&](ContainerWriter& w) {
            const uint32_t s = WriteCodeChunk(w, version, {{"gml_Script_x", {kPushVariable, 0, kCall, 0}}})[0];
            rest(w, s);
        },
        version);
}

// The changed containers stay valid apart from the field in question, so the message expected for
// a case belongs to that field and not to a side effect.
const MalformedCase kMalformed[] = {
    {"empty data", [] { return std::vector<uint8_t>{}; }, "too short for the FORM header"},
    {"a size field larger than the data",
     [] {
         auto b = HeaderOnly(RichHeader(16, 1));
         // The size field still counts the byte that was dropped, so it is one larger than the
         // data after the header.
         b.pop_back();
         return b;
     },
     "the FORM header gives a size"},
    {"a size field smaller than the data",
     [] {
         auto b = HeaderOnly(RichHeader(16, 1));
         // The other direction: the data is whole, and the field leaves its last byte out.
         SetU32(b, 4, U32At(b, 4) - 1);
         return b;
     },
     "the FORM header gives a size"},
    {"a truncated chunk",
     [] {
         auto b = HeaderOnly(RichHeader(16, 1));
         // The first chunk starts at 8 with its tag, so its length is the word at 12.
         SetU32(b, 12, U32At(b, 12) + 1000);
         return b;
     },
     "chunk GEN8 at offset 0x8: its length"},
    {"a chunk header cut short",
     [] {
         auto b = HeaderOnly(RichHeader(16, 1));
         // Five bytes are too few for a tag and a length, which take 8.
         for (int i = 0; i < 5; ++i) b.push_back('X');
         // The FORM size is brought up to date; otherwise the size check would refuse the
         // container before the walk reached the extra bytes.
         SetU32(b, 4, static_cast<uint32_t>(b.size() - 8));
         return b;
     },
     "chunk header is cut short"},
    {"a header too short for its fields", [] { return Raw([](ContainerWriter& w) { w.PutZeros(16); }, "GEN8"); },
     "chunk GEN8 at offset"},
    {"a header room count too large",
     [] {
         auto b = HeaderOnly(RichHeader(16, 1));
         // The count of the room order is at 0x80 of the header data.
         SetU32(b, ChunkData(b, "GEN8") + 0x80, 0xFFFFFFFF);
         return b;
     },
     "room-order count of 4294967295 is too large"},
    {"a header text offset into nothing",
     [] {
         auto b = HeaderOnly(RichHeader(16, 1));
         SetU32(b, ChunkData(b, "GEN8") + 0x08, 0xFFFFFFF0);
         return b;
     },
     "text offset 0xfffffff0 leads to no text"},
    {"a header text offset into the middle of a text",
     [] {
         auto b = HeaderOnly(RichHeader(16, 1));
         const size_t field = ChunkData(b, "GEN8") + 0x28;
         // The offset now leads to the second character of a text. The bytes before it are then no
         // longer the text's length, so it is refused although it lies inside the string chunk.
         SetU32(b, field, U32At(b, field) + 1);
         return b;
     },
     "chunk GEN8 at offset"},
    {"a runtime-2 header missing its game speed",
     [] {
         auto b = HeaderOnly(RichHeader(16, 2));
         // The header has three rooms. A count of 12 takes nine more words, 36 bytes, from the
         // integrity data and the game speed behind them.
         SetU32(b, ChunkData(b, "GEN8") + 0x80, 12);  // the room order eats the tail
         return b;
     },
     "integrity data and game speed are cut short"},
    {"a GLOB count too large",
     [] {
         return Raw([](ContainerWriter& w) {
             // Claims 1000 entries where one word follows.
             w.PutU32(1000);
             w.PutU32(1);
         }, "GLOB");
     },
     "chunk GLOB at offset"},
    {"a STRG entry offset past the end",
     [] {
         auto b = HeaderOnly(RichHeader(16, 1));
         // The word after the count is the offset of the first text.
         SetU32(b, ChunkData(b, "STRG") + 4, 0x7FFFFFF0);
         return b;
     },
     "chunk STRG at offset"},
    {"a STRG entry longer than the chunk",
     [] {
         auto b = HeaderOnly(RichHeader(16, 1));
         const size_t entry = U32At(b, ChunkData(b, "STRG") + 4);
         // An entry begins with the length of its text, so this one claims 4096 characters and
         // runs over the end of the small chunk.
         SetU32(b, entry, 0x1000);
         return b;
     },
     "does not lie whole inside the chunk"},
    {"a TXTR count too large",
     [] {
         return Raw([](ContainerWriter& w) {
             // Four bytes for each of 0x40000000 entries make 2 to the power of 32, which is 0 in
             // 32 bits. A check that multiplies in 32 bits would let this count through.
             w.PutU32(0x40000000);
             w.PutU32(0);
         }, "TXTR");
     },
     "chunk TXTR at offset"},
    {"a TXTR entry offset past the end",
     [] {
         return Raw([](ContainerWriter& w) {
             w.PutU32(1);
             w.PutU32(0xFFFFFF00);
         }, "TXTR");
     },
     "texture entry 0 at 0xffffff00 does not lie inside the chunk"},
    {"a TXTR image offset past the end",
     [] {
         return WithChunk([](ContainerWriter& w) {
             w.BeginChunk("TXTR");
             // The label makes the entry's offset correct, so the entry itself is accepted and the
             // image offset inside it is what fails.
             const Label entry = w.NewLabel();
             w.PutU32(1);
             w.PutOffsetTo(entry);
             w.DefineLabel(entry);
             w.PutU32(0);
             w.PutU32(0x00FFFFFF);
             w.EndChunk();
         });
     },
     "image data of texture entry 0"},
    {"a TPAG entry offset past the end",
     [] {
         return WithChunk([](ContainerWriter& w) {
             w.BeginChunk("TPAG");
             w.PutU32(1);
             w.PutU32(0x00FFFFFF);
             w.EndChunk();
             WriteTxtrChunk(w, false, {{0, 0, {1}}});
         });
     },
     "chunk TPAG at offset"},
    {"a CODE count too large",
     [] {
         return Raw([](ContainerWriter& w) {
             // Five entries are claimed and there is room for the offset of one.
             w.PutU32(5);
             w.PutU32(0);
         }, "CODE");
     },
     "chunk CODE at offset"},
    {"CODE instructions running past the chunk",
     [] {
         auto b = CodeThen([](ContainerWriter&, uint32_t) {});
         const size_t code = ChunkData(b, "CODE");
         const size_t entry = U32At(b, code + 4);
         // The second word of a code entry is the length of its instructions in bytes; 0x10000 is
         // far more than the two instructions written.
         SetU32(b, entry + 4, 0x10000);
         return b;
     },
     "bytes of instructions of code entry 0"},
    {"CODE instructions at a relative offset before the container",
     [] {
         auto b = CodeThen([](ContainerWriter&, uint32_t) {});
         const size_t entry = U32At(b, ChunkData(b, "CODE") + 4);
         // The fourth word is a signed distance to the instructions. 0x80000000 is its most
         // negative value and leads to a place before the first byte of the container.
         SetU32(b, entry + 12, 0x80000000);
         return b;
     },
     "chunk CODE at offset"},
    {"a CODE name offset into nothing",
     [] {
         auto b = CodeThen([](ContainerWriter&, uint32_t) {});
         const size_t entry = U32At(b, ChunkData(b, "CODE") + 4);
         // An offset of 3 lies inside the FORM tag, where no text can start.
         SetU32(b, entry, 3);
         return b;
     },
     "the name of code entry 0"},
    {"a VARI occurrence outside the code",
     [] {
         return CodeThen([](ContainerWriter& w, uint32_t) {
             // Three header words come first, then one entry of 20 bytes: the name, scope -1,
             // index 0, one occurrence, and that occurrence at offset 4, which is the size field
             // of the container.
             w.BeginChunk("VARI");
             w.PutU32(0);
             w.PutU32(1);
             w.PutU32(0);
             w.PutStringRef("x");
             w.PutI32(-1);
             w.PutI32(0);
             w.PutU32(1);
             w.PutU32(4);
             w.EndChunk();
         });
     },
     "occurrence 0 of \"x\" at 0x4 is not an instruction inside the CODE chunk"},
    {"a VARI chain stepping out of the code",
     [] {
         auto b = CodeThen([](ContainerWriter& w, uint32_t s) {
             VariablesChunk v;
             v.variables = {{"x", -1, 0, {s, s + 8}, 0}};
             WriteVariChunk(w, 16, v);
         });
         // Past the 12-byte header and 16 bytes into the entry stands the offset of the first
         // occurrence. The operand of that instruction holds the distance to the next one.
         const size_t first = U32At(b, ChunkData(b, "VARI") + 12 + 16);
         // Read as a signed 28-bit number this is -134217728, so the second occurrence would lie
         // far before the code.
         SetU32(b, first + 4, 0x08000000);  // the most negative 28-bit distance
         return b;
     },
     "occurrence 1 of \"x\""},
    {"a VARI occurrence count too large",
     [] {
         return CodeThen([](ContainerWriter& w, uint32_t s) {
             w.BeginChunk("VARI");
             w.PutU32(0);
             w.PutU32(1);
             w.PutU32(0);
             w.PutStringRef("x");
             w.PutI32(-1);
             w.PutI32(0);
             // The count is the largest a word can hold; it has to be refused as a whole, before
             // the chain is followed step by step.
             w.PutU32(0xFFFFFFFF);
             w.PutU32(s);
             w.EndChunk();
         });
     },
     "claims 4294967295 occurrences"},
    {"a VARI global count larger than its entries",
     [] {
         return CodeThen([](ContainerWriter& w, uint32_t) {
             VariablesChunk v;
             // The count is the largest positive 32-bit number, and the registry must not be sized
             // by it when a single entry backs it up.
             v.globalCount = 0x7FFFFFFF;
             v.variables = {{"x", -5, 0, {}, 0}};
             WriteVariChunk(w, 16, v);
         });
     },
     "global count of 2147483647 is larger than its 1 entries and 2 internal slots"},
    {"a VARI name offset into nothing",
     [] {
         auto b = CodeThen([](ContainerWriter& w, uint32_t) {
             VariablesChunk v;
             v.variables = {{"x", -1, 0, {}, 0}};
             WriteVariChunk(w, 16, v);
         });
         // The first entry starts right after the 12 bytes of counts, with its name.
         SetU32(b, ChunkData(b, "VARI") + 12, 0x7FFFFFFF);
         return b;
     },
     "chunk VARI at offset"},
    {"VARI entries cut short",
     [] { return Raw([](ContainerWriter& w) { w.PutZeros(12 + 7); }, "VARI"); },
     "is not a 12-byte header and a whole number of 20-byte entries"},
    {"an old-layout VARI occurrence with no CODE chunk",
     [] {
         return WithChunk(
             [](ContainerWriter& w) {
                 VariablesChunk v;
                 v.variables = {{"x", -1, 0, {64}, 0}};
                 w.BeginChunk("VARI");
                 // The old layout has no header: the name, a count of 1 and the first occurrence
                 // make up the whole entry. WithChunk writes no code, so there is nothing that
                 // offset 64 could lie in.
                 w.PutStringRef("x");
                 w.PutU32(1);
                 w.PutU32(64);
                 w.EndChunk();
             },
             14);
     },
     "there is no CODE chunk"},
    {"a FUNC count too large",
     [] {
         return CodeThen([](ContainerWriter& w, uint32_t) {
             w.BeginChunk("FUNC");
             // Three entries of 12 bytes need 36 bytes, and 12 follow.
             w.PutU32(3);
             w.PutZeros(12);
             w.EndChunk();
         });
     },
     "function count of 3 is too large"},
    {"a FUNC occurrence past the end",
     [] {
         // The name has to be known; otherwise the load would end with the message for an unknown
         // function before it looked at the occurrence.
         FunctionTable_Add("f", nullptr, 0, 0);
         auto b = CodeThen([](ContainerWriter& w, uint32_t s) { WriteFuncChunk(w, 16, {{{"f", {s + 8}}}, {}}); });
         // After the count come the entry's name and number of occurrences, then the first
         // occurrence. The value is so close to the top that adding the 8 bytes of an instruction
         // gives 0 in 32 bits.
         SetU32(b, ChunkData(b, "FUNC") + 4 + 8, 0xFFFFFFF8);
         return b;
     },
     "is not an instruction inside the CODE chunk"},
    {"a FUNC locals section that is unreadable",
     [] {
         return CodeThen([](ContainerWriter& w, uint32_t) {
             w.BeginChunk("FUNC");
             // No functions, then one entry of local names that claims 1000 of them and ends after
             // the code's name.
             w.PutU32(0);
             w.PutU32(1);
             w.PutU32(1000);
             w.PutStringRef("gml_Script_x");
             w.EndChunk();
         });
     },
     "the local-variable names are unreadable"},
};

TEST_F(ContainerLoader, MalformedContainersFailWithAMessageNamingWhereAndNeverCrash)
{
    for (const MalformedCase& c : kMalformed) {
        // Names left by the case before would shift ids or clash with those that this case
        // registers.
        FunctionTable_Free();
        const std::vector<uint8_t> bytes = c.build();
        // An exact-size heap copy, so that any read past the end trips ASan.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
        // The data pointer of an empty vector may be null, and memcpy must not be given a null
        // pointer even for 0 bytes.
        if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
        LoadResult result = Runner_ScanHeaders(exact.get(), bytes.size());
        if (result.ok) result = LoadGameData();
        EXPECT_FALSE(result.ok) << c.what << ": loaded although malformed";
        EXPECT_NE(result.message.find(c.expected), std::string::npos)
            << c.what << ": the message should contain \"" << c.expected << "\" but is: " << result.message;
        // Where the expected text does not mention an offset itself, the message must still give
        // one in hexadecimal. Messages that begin with "Error on load" name a function or variable
        // instead and are left out.
        if (std::strstr(c.expected, "offset") == nullptr && result.message.rfind("Error on load", 0) != 0) {
            EXPECT_NE(result.message.find("offset 0x"), std::string::npos) << c.what << ": " << result.message;
        }
    }
}

TEST_F(ContainerLoader, TheWalkRunsOnceAndOnlyAfterASuccessfulHeaderPass)
{
    EXPECT_FALSE(LoadGameData().ok) << "nothing was scanned";
    // The container is good except for the room count changed on the next line, so the header pass
    // is what refuses it.
    auto bad = HeaderOnly(RichHeader(16, 1));
    SetU32(bad, ChunkData(bad, "GEN8") + 0x80, 0xFFFF);
    EXPECT_FALSE(Runner_ScanHeaders(bad.data(), bad.size()).ok);
    EXPECT_FALSE(LoadGameData().ok) << "the header pass failed";

    const auto good = HeaderOnly(RichHeader(16, 1));
    ASSERT_TRUE(Runner_ScanHeaders(good.data(), good.size()).ok);
    EXPECT_TRUE(LoadGameData().ok);
    // The bytes are still there and still valid; it is the finished first walk that makes this
    // call fail.
    const LoadResult again = LoadGameData();
    EXPECT_FALSE(again.ok) << "a second walk would patch the patched code again";
    EXPECT_EQ(again.message, "The game data was already loaded");
}

TEST_F(ContainerLoader, AllChainsTogetherCannotClaimMoreOccurrencesThanTheCodeHolds)
{
    FunctionTable_Add("f", nullptr, 0, 0);
    ContainerWriter writer;
    WriteGen8Chunk(writer, RichHeader(16, 1));
    // The code has two instructions with an operand each, so it offers two places where a name can
    // occur.
    const uint32_t s = WriteCodeChunk(writer, 16, {{"gml_Script_x", {kPushVariable, 0, kPushVariable, 0}}})[0];
    VariablesChunk variables;
    variables.variables = {{"a", -1, 0, {s, s + 8}, 0xA0000000}};
    WriteVariChunk(writer, 16, variables);
    // Both instructions are taken by the variable's chain: one more occurrence
    // of anything is more than the code can hold.
    writer.BeginChunk("FUNC");
    writer.PutU32(1);
    writer.PutStringRef("f");
    writer.PutU32(1);
    // The offset is that of a real instruction, so the occurrence passes on its own. Only the
    // total of three for two instructions gives it away.
    writer.PutU32(s + 8);
    writer.EndChunk();
    writer.WriteStringPool();
    const LoadResult result = Load(writer.Finish());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("more than the CODE chunk can hold"), std::string::npos) << result.message;
}

// A game whose one script calls the built-in "f" (the second of two), so that
// loading patches the call; returns the script's code offset. The writer
// stays open for more chunks.
uint32_t WriteCallingGame(ContainerWriter& writer)
{
    // Takes id 0, so "f" gets id 1. Were "f" itself 0, binding the call would write a 0 over a 0
    // and no test could see the patch.
    FunctionTable_Add("e", nullptr, 0, 0);
    FunctionTable_Add("f", nullptr, 0, 0);
    WriteGen8Chunk(writer, RichHeader(16, 1));
    const uint32_t s = WriteCodeChunk(writer, 16, {{"gml_Script_x", {kCall, 0}}})[0];
    WriteFuncChunk(writer, 16, {{{"f", {s}}}, {}});
    writer.WriteStringPool();
    return s;
}

TEST_F(ContainerLoader, TheLoaderWorksOnItsOwnCopy)
{
    ContainerWriter writer;
    WriteCallingGame(writer);
    const std::vector<uint8_t> original = writer.Finish();
    // A second copy is needed to compare with, since the first one is what the loader is handed.
    const std::vector<uint8_t> kept = original;
    ExpectLoads(original);
    EXPECT_EQ(original, kept) << "the caller's bytes are not patched";
    EXPECT_NE(LoadedBytes(), kept) << "the loader's copy is";
}

// ---- finding and reading the game file --------------------------------------

class GameFileFolder {
public:
    GameFileFolder()
    {
        // The name of the running test is part of the folder's name, which keeps the tests of one
        // run apart. It also means that the object can be made only while a test is running.
        m_path = std::filesystem::temp_directory_path() / ("zb_loader_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_path);
    }
    // Runs as well when a failed ASSERT leaves the test early, so no folder stays behind.
    ~GameFileFolder() { std::filesystem::remove_all(m_path); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = (m_path / name).string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string Path(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// An empty span stands for a runner with no game embedded in it.
GameLaunch Launch(std::span<const uint8_t> embedded, std::string gameFile, std::string executable)
{
    GameLaunch launch;
    launch.embedded = embedded;
    launch.gameFile = std::move(gameFile);
    launch.executablePath = std::move(executable);
    return launch;
}

TEST_F(ContainerLoader, GameFileIsEmbeddedElseGivenElseNone)
{
    const uint8_t embedded[] = {1};
    // The embedded game wins over the file given, and the executable that carries it counts as the
    // game file.
    EXPECT_EQ(Runner_FindGameFile(Launch(embedded, "other.win", "/opt/zb/runner")), "/opt/zb/runner");
    EXPECT_EQ(Runner_FindGameFile(Launch({}, "/games/other.win", "/opt/zb/runner")), "/games/other.win");
    EXPECT_EQ(Runner_FindGameFile(Launch({}, "", "/opt/zb/runner")), "") << "the entry looked for \"data.win\" already";
}

TEST_F(ContainerLoader, AnInstalledEmbeddedGameStandsInItsShareFolder)
{
    const uint8_t embedded[] = {1};
    TempFolder prefix("zb_prefix");
    // The executable's own name serves twice: for PREFIX/bin/game, the folder looked for is
    // PREFIX/share/game and the path given back is "game" inside it.
    const std::filesystem::path executable = prefix.Path() / "bin" / "game";
    std::filesystem::create_directories(executable.parent_path());
    EXPECT_EQ(Runner_FindGameFile(Launch(embedded, "", executable.string())), executable.string())
        << "without PREFIX/share/game the files are looked for beside the executable";
    // Creating the folder is the one change between the two calls, so it alone decides which path
    // is given.
    std::filesystem::create_directories(prefix.Path() / "share" / "game");
    EXPECT_EQ(Runner_FindGameFile(Launch(embedded, "", executable.string())),
              (prefix.Path() / "share" / "game" / "game").string());
    EXPECT_EQ(Runner_FindGameFile(Launch({}, "/games/other.win", executable.string())), "/games/other.win")
        << "a game file given is never moved";
}

TEST_F(ContainerLoader, ReadsTheGameFileAndTheDebugFileBesideIt)
{
    GameFileFolder folder;
    const std::string game = folder.Write("data.win", HeaderOnly(RichHeader(16, 1)));
    // The debug file is a container of its own kind, with neither a header chunk nor a string
    // pool.
    ContainerWriter debug;
    debug.BeginChunk("DBGI");
    debug.PutU32(0);
    debug.EndChunk();
    debug.BeginChunk("INST");
    debug.PutU32(2);
    debug.PutU32(10);
    debug.PutU32(11);
    debug.EndChunk();
    // The debug file shares the name of the game file and differs in its extension, which is how
    // it is found.
    folder.Write("data.zbdebug", debug.Finish());

    const LoadResult result = RunnerLoadGame(Launch({}, game, folder.Path("runner")));
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(GameData_Get().gameFile, game);
    EXPECT_EQ(GameData_Get().header.gameName, "Game");
    EXPECT_TRUE(GameData_Get().debugInfo.has_value());
    EXPECT_EQ(GameData_Get().debugInstanceCount, 2u);
    // The file has no SCPT chunk, and a missing part is left empty without failing the load.
    EXPECT_FALSE(GameData_Get().debugSource.has_value());
    EXPECT_NE(std::find(m_startup.lines.begin(), m_startup.lines.end(), "IFF wad found\n"), m_startup.lines.end());
    // RunnerLoadGame stops after the header pass, so the walk is a separate step here.
    ASSERT_TRUE(LoadGameData().ok);
}

TEST_F(ContainerLoader, TheDebugFileGivesEachCodeItsPairsAndSourceAndNothingOutsideTheFile)
{
    // Code 0 has both, code 1 neither, code 2 only a source.
    const std::vector<uint8_t> good = BuildDebugFile({{{{0, 0}, {12, 7}}, "x = 1;\ny = 2;\n"}, {}, {{}, "z = 3;"}});
    ASSERT_TRUE(DebugFile_Scan(good.data(), good.size()).ok);
    DebugFileCode code = DebugFile_Code(0);
    // Two pairs of two 4-byte numbers make 16 bytes.
    ASSERT_EQ(code.pairs.size(), 16u);
    // The second pair starts at byte 8, and its first number, 12, is stored lowest byte first.
    EXPECT_EQ(code.pairs[8], 12) << "the second pair's code offset";
    EXPECT_STREQ(code.source, "x = 1;\ny = 2;\n");
    code = DebugFile_Code(1);
    EXPECT_TRUE(code.pairs.empty());
    EXPECT_EQ(code.source, nullptr);
    code = DebugFile_Code(2);
    EXPECT_TRUE(code.pairs.empty());
    EXPECT_STREQ(code.source, "z = 3;");
    // The file has codes 0 to 2, so 3 is the first one past the end, and -1 must not be taken as a
    // large index.
    for (int32_t index : {3, -1}) {
        code = DebugFile_Code(index);
        EXPECT_TRUE(code.pairs.empty() && code.source == nullptr) << "code " << index << " has no entry";
    }

    // Entries leading outside the file are taken as absent; the table counts
    // come first in their chunks, the entries of code 0 right after them.
    const size_t dbgi = ChunkData(good, "DBGI");
    const size_t scpt = ChunkData(good, "SCPT");
    // The word after the table count leads to the pair list of code 0, which begins with its own
    // count; changing that count is one of the cases.
    const uint32_t pairList = U32At(good, dbgi + 4);
    const auto size = static_cast<uint32_t>(good.size());
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        // Says which half of the code's entry the change breaks; the other half has to survive it.
        bool sourceBroken;
    } const cases[] = {
        {"a pair list past the end", dbgi + 4, size + 4, false},
        {"a pair count past the end", pairList, 0x10000000, false},
        {"a source past the end", scpt + 4, 0xFFFFFFF0, true},
        {"a source without its 0 byte", scpt + 4, size - 1, true},
    };
    for (const Case& c : cases) {
        // Each case starts from the good file, so one change is in effect at a time.
        std::vector<uint8_t> bad = good;
        SetU32(bad, c.at, c.value);
        // The scan still succeeds, because these entries are checked when a code is looked up. The
        // count of the table, changed at the end of this test, is checked by the scan itself.
        ASSERT_TRUE(DebugFile_Scan(bad.data(), bad.size()).ok) << c.what;
        code = DebugFile_Code(0);
        if (c.sourceBroken) {
            EXPECT_EQ(code.source, nullptr) << c.what;
            EXPECT_EQ(code.pairs.size(), 16u) << c.what << ": the pairs are still there";
        } else {
            EXPECT_TRUE(code.pairs.empty()) << c.what;
            EXPECT_NE(code.source, nullptr) << c.what << ": the source is still there";
        }
    }

    std::vector<uint8_t> tooMany = good;
    SetU32(tooMany, dbgi, 0xFFFFFFFF);
    EXPECT_FALSE(DebugFile_Scan(tooMany.data(), tooMany.size()).ok) << "a table count larger than its chunk";
}

TEST_F(ContainerLoader, OptionsFileBesideTheGameIsReadOverTheCommandLineSettings)
{
    GameFileFolder folder;
    const std::string game = folder.Write("game.win", HeaderOnly(RichHeader(16, 1)));
    // The settings come from two sections, and their values cover a number, a negative number, and
    // both a word and a digit for true.
    const std::string ini = "[Windows]\nVertexBufferMethod=2\nSleepMargin=-3\n[DEFAULT]\nOrientPortrait=True\nDebug=1\n";
    folder.Write("options.ini", std::vector<uint8_t>(ini.begin(), ini.end()));

    GameLaunch launch = Launch({}, game, "");
    // The file asks for method 2, so a 1 after the load shows that the setting from the command
    // line was kept.
    launch.options.vertexBufferMethod = 1;
    launch.options.vertexBufferMethodGiven = true;  // "-multivb"
    ASSERT_TRUE(RunnerLoadGame(launch).ok);
    const RunnerOptions& options = GameData_Get().options;
    EXPECT_EQ(options.vertexBufferMethod, 1) << "-multivb keeps VertexBufferMethod from being read";
    EXPECT_EQ(options.sleepMargin, 0) << "a negative SleepMargin becomes 0";
    EXPECT_TRUE(options.orientPortrait);
    EXPECT_TRUE(options.debugMode);
    // The pointer is checked with an ASSERT because the next line reads through it.
    ASSERT_NE(GameData_Get().optionsFile, nullptr) << "the options file stays loaded";
    EXPECT_STREQ(GameData_Get().optionsFile->ReadString("DEFAULT", "Debug", ""), "1");

    ASSERT_TRUE(LoadGameData().ok);
    EXPECT_NE(GameData_Get().optionsFile, nullptr) << "still loaded after the walk";
}

TEST_F(ContainerLoader, AMissingOrMalformedGameFailsTheLoadWithHowToReportIt)
{
    GameFileFolder folder;
    const LoadResult missing = RunnerLoadGame(Launch({}, folder.Path("nothing.win"), ""));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.report, LoadReport::GameNotFound);
    EXPECT_EQ(missing.message, "Unable to find game!!: " + folder.Path("nothing.win"));
    // The whole list is compared, so the failed read must log exactly this one line.
    EXPECT_EQ(m_output.lines, std::vector<std::string>{"FAILED to load File " + folder.Path("nothing.win") + "\n"})
        << "the failed read is logged for the player";

    auto bytes = HeaderOnly(RichHeader(16, 1));
    // The added byte is not counted in the FORM size, so the file is read well enough but its
    // header does not match.
    bytes.push_back(0);
    const LoadResult malformed = RunnerLoadGame(Launch({}, folder.Write("bad.win", bytes), ""));
    EXPECT_FALSE(malformed.ok);
    EXPECT_EQ(malformed.report, LoadReport::Error);
    EXPECT_NE(malformed.message.find("FORM header gives a size"), std::string::npos) << malformed.message;
}

TEST_F(ContainerLoader, AGameFileIsMappedAndItsPatchesNeverReachTheDisk)
{
    ContainerWriter writer;
    const uint32_t s = WriteCallingGame(writer);
    // A large chunk nothing reads rides along, as in a real game.
    writer.BeginChunk("DAFL");
    // This is 3 MiB. It is written after the string pool, so the offset of the script's code stays
    // what it was.
    writer.PutZeros(3 << 20);
    writer.EndChunk();
    const std::vector<uint8_t> original = writer.Finish();
    GameFileFolder folder;
    const std::string game = folder.Write("data.win", original);
    // Opens the file anew at each call, so it sees the bytes as they are now and not what an
    // earlier read left in a buffer.
    const auto onDisk = [&] {
        std::ifstream in(game, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    // The second turn would start from patched bytes if the first had let any of them through to
    // the file.
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        ASSERT_TRUE(RunnerLoadGame(Launch({}, game, "")).ok);
        EXPECT_TRUE(GameData_Get().container.IsMapped()) << "the game file is mapped, not read";
        // The header pass changes nothing in the container; the patches come with the walk below.
        EXPECT_EQ(LoadedBytes(), original) << "each turn starts from the bytes on disk";
        ASSERT_TRUE(LoadGameData().ok);
        int id = -1;
        // The id is looked up after the load, since the header pass registers the runner's own
        // built-ins in the same table.
        ASSERT_TRUE(Function_Find("f", &id));
        EXPECT_EQ(U32At(LoadedBytes(), s + 4), static_cast<uint32_t>(id)) << "the call names f's id in the loader's copy";
        EXPECT_NE(LoadedBytes(), original);
        EXPECT_EQ(onDisk(), original) << "while the patched copy is loaded";
        // Giving the mapping back is the last moment at which changed pages could be written out,
        // so the file is compared once more after it.
        Runner_UnloadGame();
        EXPECT_EQ(onDisk(), original) << "after it is given back";
    }
}

// Another program empties the game file between the header pass and the
// walk: the walk reads zeros where the file was and the load fails.
TEST_F(ContainerLoader, AGameFileCutShortWhileItIsLoadedFailsTheLoadInsteadOfEndingTheProcess)
{
    ContainerWriter writer;
    WriteCallingGame(writer);
    GameFileFolder folder;
    const std::string game = folder.Write("data.win", writer.Finish());
    ASSERT_TRUE(RunnerLoadGame(Launch({}, game, "")).ok);
    ASSERT_TRUE(GameData_Get().container.IsMapped());
    // On Linux, reading a mapped page that lies past the end of its file raises a bus error, which
    // by default ends the process. The load has to turn that into a failed result.
    std::filesystem::resize_file(game, 0);
    const LoadResult walked = LoadGameData();
    EXPECT_FALSE(walked.ok);
    EXPECT_EQ(walked.message, "Failed to load the game: the game file was cut short while it was read");
}

// A game file cut short after the load reads zeros in place of the code table
// and entries the load checked. An entry read then either lies inside the
// container or is refused: a table slot of zeros leads to the container's
// header, whose size field would pass for the entry's length.
TEST_F(ContainerLoader, ACodeEntryReadAsZerosAfterTheLoadNeverReachesOutsideTheContainer)
{
    struct Case {
        const char* zeroed;
        // Works out what to clear from the place of the table's first slot and that of the entry
        // it leads to. The lambdas capture nothing, so they convert to plain function pointers.
        uint64_t (*at)(uint32_t table, uint32_t entry);
        size_t length;
    };
    const Case cases[] = {
        {"the table's offset of the entry", [](uint32_t table, uint32_t) { return uint64_t{table}; }, 4},
        {"the whole entry", [](uint32_t, uint32_t entry) { return uint64_t{entry}; }, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("zeroed: ") + c.zeroed);
        // Each turn loads a game of its own, so the one before is unloaded and the names it
        // registered are removed, as the fixture does between tests.
        Runner_UnloadGame();
        FunctionTable_Free();
        Code_Variable_Free();
        ContainerWriter writer;
        WriteCallingGame(writer);
        ExpectLoads(writer.Finish());
        MappedFile& container = GameData_Get().container;
        const uint32_t table = GameData_Get().codeTable;
        // The entry's offset is read before anything is cleared, since the first case wipes the
        // very slot that holds it.
        const uint32_t entry = U32At(LoadedBytes(), table);
        // Writes straight into the loader's copy, which gives the same zeros as a file cut short
        // without needing one.
        std::memset(container.data() + c.at(table, entry), 0, c.length);
        CodeBytecodeEntry read;
        // Refusing the entry is a valid answer, so the range is checked only when the entry is
        // accepted.
        if (Code_BytecodeEntry(0, &read)) {
            // The sum is made in 64 bits, so a large start and size cannot wrap round and seem to
            // fit.
            EXPECT_LE(read.start + static_cast<uint64_t>(read.size), container.size())
                << "the instructions at " << read.start << " (" << read.size << " bytes) run past the container";
        }
    }
}

// ---- chunk loaders and resets installed by their owners -----------------------

struct InstalledCall {
    std::string what;  // the tag, or the reset's name
    uint32_t data;
    uint32_t length;
    std::vector<uint8_t> head;  // the chunk's first bytes as the loader was handed them
};
// Loaders and resets write to the same list, which makes the order between the two kinds visible.
// It is global because they are plain functions with no object to carry it.
std::vector<InstalledCall> g_Installed;

// A loader is not told the tag of its chunk, so the tag is built into the function: each set of
// four letters makes a separate loader that can say which one it is.
template <char A, char B, char C, char D>
bool RecordingLoader(std::span<const uint8_t> container, uint32_t data, uint32_t length, std::string*)
{
    // Keeps at most four bytes from the start of the chunk, and fewer if the chunk is shorter, so
    // the copy stays inside it.
    g_Installed.push_back({std::string{A, B, C, D}, data, length,
                           std::vector<uint8_t>(container.begin() + data, container.begin() + data + std::min<uint32_t>(length, 4))});
    return true;
}
// Returning false with an error text means that the chunk is malformed, which ends the load. The
// text names no place, so the walk puts the chunk and its offset before it.
bool MalformedLoader(std::span<const uint8_t>, uint32_t, uint32_t, std::string* error)
{
    *error = "entry 3 lies outside the container";
    return false;
}
// Names its own place, 8 bytes into the chunk: with data at 0x100 the text starts with "chunk OPTN
// at offset 0x108: ". The walk must then leave the text as it is.
bool LocatingLoader(std::span<const uint8_t>, uint32_t data, uint32_t, std::string* error)
{
    char where[48];
    std::snprintf(where, sizeof where, "chunk OPTN at offset 0x%x: ", data + 8);
    *error = std::string(where) + "constant 2 has no name";
    return false;
}
// Returning false without a text is a refusal: the chunk is not taken, but the walk goes on with
// the next one.
bool RefusingLoader(std::span<const uint8_t>, uint32_t, uint32_t, std::string*) { return false; }
// The name is a template argument because a reset is called without arguments.
template <const char* Name>
void RecordingReset()
{
    g_Installed.push_back({Name, 0, 0, {}});
}
// Named arrays are needed here, since a string literal cannot be a template argument.
constexpr char kScriptInit[] = "Script_Init";
constexpr char kOptionInit[] = "Option_Init";

// Starts from a walk whose owners' loaders and resets are all taken out, and
// puts the table's own back afterwards, whatever the test did.
struct InstalledLoaders {
    InstalledLoaders()
    {
        g_Installed.clear();
        // The default loaders would read the made-up chunk contents of these tests as real data,
        // so they are taken out first.
        for (const char* tag : {"OPTN", "LANG", "PATH", "SCPT", "TMLN", "OBJT", "ROOM", "SPRT", "FONT"}) {
            ContainerLoader_SetChunkLoader(tag, nullptr);
        }
        for (const char* name : {"Sprite_Init", "Path_Init", "Script_Init", "TimeLine_Init", "Object_Init", "Room_Init",
                                 "Option_Init", "Language_Init"}) {
            ContainerLoader_SetReset(name, nullptr);
        }
    }
    // Runs even when an ASSERT ends the test early, so the defaults are back before the next test
    // loads a game.
    ~InstalledLoaders() { ContainerLoader_RestoreDefaults(); }
};

// Each chunk holds two words, 8 bytes in all. The first word counts up from 0xA0, so the third
// chunk starts with 0xA2 and a loader's record shows which chunk it was given.
std::vector<uint8_t> WithChunks(std::initializer_list<const char*> tags)
{
    ContainerWriter writer;
    WriteGen8Chunk(writer, RichHeader(16, 1));
    uint32_t value = 0xA0;
    for (const char* tag : tags) {
        writer.BeginChunk(tag);
        writer.PutU32(value++);
        writer.PutU32(0);
        writer.EndChunk();
    }
    writer.WriteStringPool();
    return writer.Finish();
}

TEST_F(ContainerLoader, InstalledLoadersReadTheirChunksInFileOrderAfterTheResets)
{
    InstalledLoaders installed;
    // OBJT is installed before OPTN, the reverse of their order in the file, so the order of
    // installation cannot pass for the order of reading.
    ASSERT_TRUE(ContainerLoader_SetChunkLoader("OBJT", RecordingLoader<'O', 'B', 'J', 'T'>));
    ASSERT_TRUE(ContainerLoader_SetChunkLoader("OPTN", RecordingLoader<'O', 'P', 'T', 'N'>));
    // The two resets are also installed in the reverse of the order in which they are expected to
    // run.
    ASSERT_TRUE(ContainerLoader_SetReset("Option_Init", RecordingReset<kOptionInit>));
    ASSERT_TRUE(ContainerLoader_SetReset("Script_Init", RecordingReset<kScriptInit>));
    const std::vector<uint8_t> bytes = WithChunks({"OPTN", "SCPT", "OBJT"});
    ExpectLoads(bytes);

    // Two resets and two loaders; SCPT has no loader and leaves no record.
    ASSERT_EQ(g_Installed.size(), 4u);
    EXPECT_EQ(g_Installed[0].what, "Script_Init") << "the resets run in their fixed order, not the order of installation";
    EXPECT_EQ(g_Installed[1].what, "Option_Init");
    EXPECT_EQ(g_Installed[2].what, "OPTN") << "the chunks are read in file order";
    // The loader's copy has the same layout as the bytes handed in, so the offset can be worked
    // out from those.
    EXPECT_EQ(g_Installed[2].data, ChunkData(bytes, "OPTN"));
    EXPECT_EQ(g_Installed[2].length, 8u);
    EXPECT_EQ(g_Installed[2].head, (std::vector<uint8_t>{0xA0, 0, 0, 0})) << "the OPTN loader is handed its own chunk";
    EXPECT_EQ(g_Installed[3].what, "OBJT");
    EXPECT_EQ(g_Installed[3].head, (std::vector<uint8_t>{0xA2, 0, 0, 0}));
    ASSERT_EQ(m_debug.lines.size(), 1u) << "only SCPT, which nobody installed, is skipped";
    EXPECT_NE(m_debug.lines[0].find("Script_Load"), std::string::npos) << m_debug.lines[0];
}

TEST_F(ContainerLoader, OnlyTheTableTagsAndResetsTheLoaderDoesNotReadItselfCanBeInstalled)
{
    InstalledLoaders installed;
    EXPECT_FALSE(ContainerLoader_SetChunkLoader("ZZZZ", RecordingLoader<'Z', 'Z', 'Z', 'Z'>)) << "no such tag in the walk";
    EXPECT_FALSE(ContainerLoader_SetChunkLoader("TXTR", RecordingLoader<'T', 'X', 'T', 'R'>)) << "the loader reads TXTR itself";
    // A tag has four characters; a shorter one is refused and not padded with a blank.
    EXPECT_FALSE(ContainerLoader_SetChunkLoader("SPR", RecordingLoader<'S', 'P', 'R', ' '>));
    EXPECT_FALSE(ContainerLoader_SetReset("Nothing_Init", RecordingReset<kScriptInit>));

    ASSERT_TRUE(ContainerLoader_SetChunkLoader("FONT", RecordingLoader<'F', 'O', 'N', 'T'>));
    // Installing nullptr succeeds as well and brings back the state before, in which the chunk is
    // skipped with a line in the log.
    ASSERT_TRUE(ContainerLoader_SetChunkLoader("FONT", nullptr));
    ExpectLoads(WithChunks({"FONT"}));
    EXPECT_TRUE(g_Installed.empty()) << "a loader taken out again is not called";
    EXPECT_EQ(m_debug.lines.size(), 1u) << "FONT is skipped with one line again";
}

TEST_F(ContainerLoader, AnInstalledLoadersRefusalGoesOnButAMalformedChunkEndsTheLoadNamingIt)
{
    InstalledLoaders installed;
    ASSERT_TRUE(ContainerLoader_SetChunkLoader("OPTN", RefusingLoader));
    ASSERT_TRUE(ContainerLoader_SetChunkLoader("OBJT", RecordingLoader<'O', 'B', 'J', 'T'>));
    ExpectLoads(WithChunks({"OPTN", "OBJT"}));
    // The refusing loader records nothing, so the one entry comes from OBJT, the chunk after it.
    EXPECT_EQ(g_Installed.size(), 1u) << "a refused OPTN chunk does not stop the walk";

    ASSERT_TRUE(ContainerLoader_SetChunkLoader("SCPT", MalformedLoader));
    const std::vector<uint8_t> bytes = WithChunks({"SCPT", "OBJT"});
    const LoadResult result = Load(bytes);
    EXPECT_FALSE(result.ok);
    char offset[16];
    // The place given is that of the chunk's data, 8 bytes past its tag.
    std::snprintf(offset, sizeof offset, "0x%zx", ChunkData(bytes, "SCPT"));
    EXPECT_EQ(result.message, std::string("Malformed game data: chunk SCPT at offset ") + offset +
                                  ": entry 3 lies outside the container");
    EXPECT_EQ(result.report, LoadReport::Error) << "a malformed chunk is reported as an error that stops start-up";

    // Replaces the refusing loader installed above, since a tag has one loader at a time.
    ASSERT_TRUE(ContainerLoader_SetChunkLoader("OPTN", LocatingLoader));
    const std::vector<uint8_t> options = WithChunks({"OPTN"});
    // The 8 matches the step that LocatingLoader adds; a second prefix from the walk would name
    // the start of the data too and break the comparison.
    std::snprintf(offset, sizeof offset, "0x%zx", ChunkData(options, "OPTN") + 8);
    EXPECT_EQ(Load(options).message, std::string("Malformed game data: chunk OPTN at offset ") + offset +
                                         ": constant 2 has no name")
        << "an error that names its place in the chunk is not placed again";
}

}  // namespace
