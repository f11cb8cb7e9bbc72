// The game's stand-in container as the game build plays it: generated from
// the manifest, embedded in the game, loaded by the runner's own start-up,
// and agreeing with the manifest and the index header on every asset.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game/link/compiled_game.h"
#include "game/link/game_code.h"
#include "runner/graphics/shader.h"
#include "runner/audio/audio_engine.h"
#include "gamedata/game_assets.h"
#include "runner/asset/background.h"
#include "runner/asset/font.h"
#include "runner/asset/object_table.h"
#include "runner/asset/script_table.h"
#include "runner/asset/sprite.h"
#include "runner/core/files.h"
#include "runner/core/game_data.h"
#include "runner/graphics/texture_table.h"
#include "runner/engine/startup.h"
#include "runner/extension/extension.h"
#include "runner/script/function_table.h"
#include "runner/script/shared_string.h"
#include "runner/object/code.h"
#include "runner/object/compiled_game_link.h"
#include "runner/object/object.h"
#include "runner/object/run_commands.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/runner_harness.h"
#include "tests/support/temp_world.h"
#include "tools/container_reader/container_reader.h"
#include "tools/gamedata_generator/game_container.h"
#include "tools/gamedata_generator/manifest.h"
#include "tests/support/placeholder_colours.h"
#include "tools/gamedata_generator/placeholder_art.h"
#include "tools/gamedata_generator/stated_check.h"

namespace {

// The lines of a debug log that report a chunk passed over.
std::string SkippedChunks(const std::string& log)
{
    std::string skipped;
    size_t at = 0;
    while ((at = log.find("skipped", at)) != std::string::npos) {
        const size_t start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(start, end - start);
        if (line.rfind("Chunk ", 0) == 0) skipped += line + "\n";
        at = end == std::string::npos ? log.size() : end;
    }
    return skipped;
}

std::vector<uint8_t> ReadBytes(const char* path) { return ReadFileBytes(path); }

const GameManifest& Manifest()
{
    static const GameManifest manifest = Manifest_Load(ZB_GAME_MANIFEST);
    return manifest;
}

// The game build's start-up on its embedded container, in this process.
class GameDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As the game's main hands its fill function to the runner.
        Runner_Process().compiledGame = CompiledGame_GetLink;
        harness = std::make_unique<RunnerHarness>(HarnessFrames::Game);
        const LoadResult loaded = harness->Load(ReadBytes(ZB_GAME_DATA));
        ASSERT_TRUE(loaded.ok) << loaded.message;
        // The switches the start-up sets that the rooms' screen controllers
        // read, with the smooth camera off: the views follow as the rooms
        // define them.
        game::SetGlobal(game::Global::smoothCam, 0);
        game::SetGlobal(game::Global::comoJogar, 0);
        // The hearts of a fresh start, which the title sets before any level.
        game::SetGlobal(game::Global::maxHearts, 2);
        // No menu or dialog open: the title menu reads these each step.
        game::SetGlobal(game::Global::options, 0);
        game::SetGlobal(game::Global::confirmaSaida, 0);
        game::SetGlobal(game::Global::confirmaRecomeco, 0);
    }
    void TearDown() override
    {
        harness.reset();
        Runner_Process().compiledGame = nullptr;
        CompiledGame_Unbind();
    }
    std::unique_ptr<RunnerHarness> harness;
};

// Values the game's description fixes, checked in the index header, the
// manifest and the tables the runner loaded.
TEST_F(GameDataTest, StatedIndicesAndNamesHoldInTheHeaderTheManifestAndTheLoadedGame)
{
    namespace ga = game_assets;
    EXPECT_EQ(ga::sprite::kCount, 321);
    EXPECT_EQ(ga::background::kCount, 47);
    EXPECT_EQ(ga::font::kCount, 6);
    EXPECT_EQ(ga::sound::kCount, 26);
    EXPECT_EQ(ga::shader::kCount, 2);
    EXPECT_EQ(ga::script::kCount, 48);
    EXPECT_EQ(ga::object::kCount, 206);
    EXPECT_EQ(ga::room::kCount, 78);
    EXPECT_EQ(ga::code::kCount, 815);
    EXPECT_EQ(ga::code::kFirstObjectEvent, 48);
    EXPECT_EQ(ga::code::kFirstRoomCode, 737);

    struct Stated {
        const char* kind;
        int index;
        int headerIndex;
        const char* name;
    };
    const Stated stated[] = {
        {"object", 1, ga::object::oLevelInventory, "oLevelInventory"},
        {"object", 2, ga::object::oLevel1, "oLevel1"},
        {"object", 61, ga::object::oFaseFinal, "oFaseFinal"},
        {"object", 62, ga::object::oMemoryGameControl, "oMemoryGameControl"},
        {"object", 71, ga::object::oTransicao, "oTransicao"},
        {"object", 75, ga::object::oWall, "oWall"},
        {"object", 82, ga::object::oWater, "oWater"},
        {"object", 85, ga::object::oInimigoComum, "oInimigoComum"},
        {"object", 92, ga::object::oInimidoBoss2, "oInimidoBoss2"},
        {"object", 101, ga::object::oMenuPrincipal, "oMenuPrincipal"},
        {"object", 146, ga::object::oMusica, "oMusica"},
        {"object", 157, ga::object::oPortal, "oPortal"},
        {"object", 166, ga::object::oScreenResize, "oScreenResize"},
        {"object", 186, ga::object::oPlayer, "oPlayer"},
        {"object", 200, ga::object::oTitle, "oTitle"},
        {"object", 205, ga::object::oClock, "oClock"},
        {"sprite", 154, ga::sprite::sBotaoMainMenu, "sBotaoMainMenu"},
        {"sprite", 155, ga::sprite::sBotaoMenuPrincipal, "sBotaoMenuPrincipal"},
        {"sprite", 182, ga::sprite::sSelecionaMenuPrincipal, "sSelecionaMenuPrincipal"},
        {"sprite", 301, ga::sprite::sGlow, "sGlow"},
        {"sprite", 317, ga::sprite::sEfeitoTransicao, "sEfeitoTransicao"},
        {"room", 0, ga::room::room_intro, "room_intro"},
        {"room", 3, ga::room::room_title, "room_title"},
        {"room", 5, ga::room::room_credits, "room_credits"},
        {"room", 6, ga::room::room_map1, "room_map1"},
        {"room", 9, ga::room::modeloPrimeiroMundo1, "modeloPrimeiroMundo1"},
        {"room", 17, ga::room::room_inventory, "room_inventory"},
        {"room", 18, ga::room::room_memory, "room_memory"},
        {"room", 20, ga::room::room_tutorial, "room_tutorial"},
        {"room", 25, ga::room::room_story_boss4, "room_story_boss4"},
        {"room", 27, ga::room::room_story_final_special, "room_story_final_special"},
        {"room", 28, ga::room::room_level1, "room_level1"},
        {"room", 76, ga::room::room_level49, "room_level49"},
        {"room", 77, ga::room::room_level_final, "room_level_final"},
        {"sound", 0, ga::sound::xMusic, "xMusic"},
        {"sound", 9, ga::sound::xFase6, "xFase6"},
        {"sound", 11, ga::sound::xEnteringLevel, "xEnteringLevel"},
        {"sound", 20, ga::sound::xSelect, "xSelect"},
        {"font", 0, ga::font::fSmall, "fSmall"},
        {"font", 2, ga::font::fItens, "fItens"},
        {"font", 4, ga::font::fMedium, "fMedium"},
    };
    const GameManifest& m = Manifest();
    for (const Stated& s : stated) {
        SCOPED_TRACE(std::string(s.kind) + " " + s.name);
        EXPECT_EQ(s.headerIndex, s.index);
        const std::string kind = s.kind;
        if (kind == "object") {
            EXPECT_EQ(m.objects[s.index].name, s.name);
            EXPECT_STREQ(Object_Name(s.index), s.name);
        } else if (kind == "sprite") {
            EXPECT_EQ(m.sprites[s.index].name, s.name);
            EXPECT_STREQ(Sprite_Name(s.index), s.name);
        } else if (kind == "room") {
            EXPECT_EQ(m.rooms[s.index].name, s.name);
            EXPECT_STREQ(Room_Name(s.index), s.name);
        } else if (kind == "sound") {
            EXPECT_EQ(m.sounds[s.index].name, s.name);
        } else {
            EXPECT_EQ(m.fonts[s.index].name, s.name);
        }
    }
    // The 61 map markers are objects 1 to 61 and stand in the world map.
    int markers = 0;
    for (const ManifestInstance& i : m.rooms[ga::room::room_map1].instances) markers += i.object >= 1 && i.object <= 61;
    EXPECT_EQ(markers, 61);
    for (int o = ga::object::oInimigoEsperto; o <= ga::object::oInimigoMarinhoPersegue; ++o) {
        EXPECT_EQ(Object_Data(o)->m_parentIndex, ga::object::oInimigoComum) << Object_Name(o);
    }
}

// The generator's own read-back: the built data holds every manifest value,
// and a manifest the data does not match is caught, each difference named.
TEST(GameDataStatedCheck, TheBuiltDataHoldsEveryManifestValueAndADifferenceIsNamed)
{
    const std::vector<uint8_t> container = ReadBytes(ZB_GAME_DATA);
    EXPECT_EQ(GameData_StatedMismatches(Manifest(), container), std::vector<std::string>{});

    GameManifest drifted = Manifest();
    ManifestSprite& player = drifted.sprites[0];
    player.width += 1;
    player.frames += 2;
    player.box[3] = 90;
    drifted.objects[186].name = "oHero";
    drifted.objects[186].depth += 5;
    drifted.rooms[28].speed = 30;
    const std::vector<std::string> expected = {
        "sprite 0 (sPlayer) has width 96, not 97",
        "sprite 0 (sPlayer) has box bottom 95, not 90",
        "sprite 0 (sPlayer) has frame count 30, not 32",
        "object 186 (oHero) is named \"oPlayer\" at its index",
        "object 186 (oHero) has depth -1, not 4",
        "room 28 (room_level1) has speed 60, not 30",
    };
    EXPECT_EQ(GameData_StatedMismatches(drifted, container), expected);

    const std::vector<uint8_t> cut(container.begin(), container.begin() + static_cast<std::ptrdiff_t>(container.size() / 2));
    const std::vector<std::string> unread = GameData_StatedMismatches(Manifest(), cut);
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].rfind("the container cannot be read back", 0), 0u) << unread[0];
}

TEST_F(GameDataTest, TheHeaderOptionsAndChunkOrderAreTheGames)
{
    const GameHeader& header = GameData_Get().header;
    EXPECT_EQ(header.bytecodeVersion, 16);
    EXPECT_EQ(header.majorVersion, 1u);
    EXPECT_EQ(header.windowWidth, 960u);
    EXPECT_EQ(header.windowHeight, 540u);
    std::vector<uint32_t> order(78);
    for (uint32_t r = 0; r < 78; ++r) order[r] = r;
    EXPECT_EQ(header.roomOrder, order);
    EXPECT_EQ(Room_First(), 0);
    EXPECT_EQ(Room_Last(), 77);

    const ContainerReader r(ReadBytes(ZB_GAME_DATA));
    const std::vector<std::string> gameOrder = {"GEN8", "OPTN", "LANG", "EXTN", "SOND", "AGRP", "SPRT", "BGND",
                                                "PATH", "SCPT", "GLOB", "SHDR", "FONT", "TMLN", "OBJT", "ROOM",
                                                "DAFL", "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO"};
    size_t at = 0;
    for (const ReadChunk& chunk : r.Chunks()) {
        const auto found = std::find(gameOrder.begin() + static_cast<long>(at), gameOrder.end(), chunk.tag);
        ASSERT_NE(found, gameOrder.end()) << chunk.tag << " out of the game's chunk order";
        at = static_cast<size_t>(found - gameOrder.begin()) + 1;
        if (chunk.tag == "DAFL" || chunk.tag == "CODE" || chunk.tag == "VARI" || chunk.tag == "FUNC") {
            EXPECT_EQ(chunk.size, 0u) << chunk.tag;
        }
    }
    const size_t optn = r.Chunk("OPTN").data;
    ASSERT_EQ(r.U32(optn + 60), 2u) << "two option constants";
    EXPECT_EQ(r.Text(r.U32(optn + 64)), "@@SleepMargin");
    EXPECT_EQ(r.Text(r.U32(optn + 68)), "1");
    EXPECT_EQ(r.Text(r.U32(optn + 72)), "@@DrawColour");
}

// Every sprite, script and object of the manifest as the runner loaded it,
// and every object event bound to its place in the code table.
TEST_F(GameDataTest, TheLoadedAssetsAndTheCodeTableMatchTheManifest)
{
    const GameManifest& m = Manifest();
    ASSERT_EQ(Sprite_Count(), static_cast<int32_t>(m.sprites.size()));
    for (const ManifestSprite& s : m.sprites) {
        const CSprite* sprite = Sprite_Data(s.index);
        ASSERT_NE(sprite, nullptr) << s.name;
        EXPECT_STREQ(sprite->m_name, s.name.c_str());
        EXPECT_EQ(sprite->m_width, s.width) << s.name;
        EXPECT_EQ(sprite->m_height, s.height) << s.name;
        EXPECT_EQ(sprite->m_frameCount, s.frames) << s.name;
        EXPECT_EQ(sprite->m_xOrigin, s.xOrigin) << s.name;
        EXPECT_EQ(sprite->m_yOrigin, s.yOrigin) << s.name;
        EXPECT_EQ(sprite->m_bbox.left, s.box[0]) << s.name;
        EXPECT_EQ(sprite->m_bbox.top, s.box[1]) << s.name;
        EXPECT_EQ(sprite->m_bbox.right, s.box[2]) << s.name;
        EXPECT_EQ(sprite->m_bbox.bottom, s.box[3]) << s.name;
        EXPECT_EQ(sprite->m_precise, s.precise) << s.name;
    }
    // The frames of a large animation share one picture on the pages, so a
    // start decodes it once; a small animation's frames each have their own.
    const auto region = [](int32_t index, int32_t frame) {
        const TPageEntry* e = Sprite_Data(index)->FrameEntry(frame);
        return std::tuple{e->page, e->x, e->y};
    };
    EXPECT_EQ(region(game_assets::sprite::sAnimacaoStory1, 0), region(game_assets::sprite::sAnimacaoStory1, 59));
    EXPECT_NE(region(game_assets::sprite::sMoeda, 0), region(game_assets::sprite::sMoeda, 29));
    // The alien's precise mask is the one the data carries, its shape within
    // the box, not one made from the whole placeholder frame.
    CSprite* alien = Sprite_Data(game_assets::sprite::sAlienAtaque1);
    SpritePlacement at;
    at.x = 1000;
    at.y = 1000;
    EXPECT_TRUE(alien->PointCollision(at, 1000, 1000));
    EXPECT_FALSE(alien->PointCollision(at, 1000, 1000 - 80));
    ASSERT_EQ(Script_Count(), 48);
    for (const ManifestEntry& s : m.scripts) {
        EXPECT_STREQ(Script_Name(s.index), s.name.c_str());
        EXPECT_EQ(game_assets::code::kNames[s.index], "cvl_Script_" + s.name);
    }
    const GameCodeTable table = GameData_CodeTable(m);
    ASSERT_EQ(Object_Count(), static_cast<int32_t>(m.objects.size()));
    int32_t previous = game_assets::code::kFirstObjectEvent - 1;
    for (const ManifestObject& o : m.objects) {
        SCOPED_TRACE(o.name);
        CObject* object = Object_Data(o.index);
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->m_name, o.name.c_str());
        EXPECT_EQ(object->m_spriteIndex, o.sprite);
        EXPECT_EQ(object->m_depth, o.depth);
        EXPECT_EQ(object->m_parentIndex, o.parent < 0 ? -100 : o.parent);
        EXPECT_EQ((object->m_flags & OBJECT_FLAG_VISIBLE) != 0, o.visible);
        EXPECT_EQ((object->m_flags & OBJECT_FLAG_SOLID) != 0, o.solid);
        EXPECT_EQ((object->m_flags & OBJECT_FLAG_PERSISTENT) != 0, o.persistent);
        size_t loaded = 0;
        for (const auto& list : object->m_events) loaded += list.size();
        EXPECT_EQ(loaded, o.events.size()) << "the event set is the code table's";
        for (size_t e = 0; e < o.events.size(); ++e) {
            const int32_t code = table.objectEvents[static_cast<size_t>(o.index)][e];
            // Grouped by object: every event after the previous object's.
            EXPECT_EQ(code, previous + 1);
            previous = code;
            CEvent* event = object->GetEvent(o.events[e].type, o.events[e].number);
            ASSERT_NE(event, nullptr);
            ASSERT_NE(event->m_code, nullptr);
            EXPECT_EQ(event->m_code->m_index, code);
            EXPECT_EQ(game_assets::code::kNames[code], table.names[static_cast<size_t>(code)]);
            EXPECT_EQ(table.names[static_cast<size_t>(code)].rfind("cvl_Object_" + o.name + "_", 0), 0u);
        }
    }
    EXPECT_LT(previous, game_assets::code::kFirstRoomCode);
    EXPECT_EQ(previous - game_assets::code::kFirstObjectEvent + 1, game_assets::code::kListedObjectEventCount);
}

// Fonts, backgrounds, sounds and the extension as the runner loaded them or
// as the container holds them.
TEST_F(GameDataTest, FontsBackgroundsSoundsAndTheExtensionAreTheManifests)
{
    const GameManifest& m = Manifest();
    ASSERT_EQ(Font_Count(), 6);
    for (const ManifestFont& f : m.fonts) {
        SCOPED_TRACE(f.name);
        CFontCV* font = Font_Data(f.index);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->m_name, f.name);
        EXPECT_EQ(font->m_size, f.size);
        EXPECT_EQ(font->m_first, 32);
        EXPECT_EQ(font->m_last, 255);
        ASSERT_EQ(font->m_glyphs.size(), 224u);
        // Rasterised, not empty: letters have cells with ink-wide advances.
        const FontGlyph& a = font->m_glyphs['A' - 32];
        EXPECT_EQ(a.character, 'A');
        EXPECT_GT(a.width, f.size / 3);
        EXPECT_GE(a.height, f.size);
        EXPECT_GT(a.shift, 0);
        EXPECT_GT(font->m_glyphs[0xE9 - 32].width, 0) << "Latin-1 letters are drawn too";
    }
    ASSERT_EQ(Background_Count(), 47);
    for (const ManifestBackground& b : m.backgrounds) {
        const CBackground* background = Background_Data(b.index);
        ASSERT_NE(background, nullptr) << b.name;
        EXPECT_STREQ(Background_Name(b.index), b.name.c_str());
        EXPECT_EQ(background->m_width, b.width) << b.name;
        EXPECT_EQ(background->m_height, b.height) << b.name;
    }
    ASSERT_EQ(Audio_SoundCount(), 26);
    const std::filesystem::path beside = std::filesystem::path(ZB_GAME_DATA).parent_path();
    // The game executable in bin/ finds them in share/game/, as installed.
    const std::filesystem::path exe(ZB_GAME_EXECUTABLE);
    const std::filesystem::path besideGame = exe.parent_path().parent_path() / "share" / exe.filename();
    int streamed = 0, inMemory = 0;
    for (const ManifestSound& s : m.sounds) {
        SCOPED_TRACE(s.name);
        EXPECT_STREQ(Audio_GetName(s.index), s.name.c_str());
        const CAudioSound* sound = Audio_GetSound(s.index);
        ASSERT_NE(sound, nullptr);
        if (sound->streamed) {
            ++streamed;
            EXPECT_EQ(sound->fileName, s.name + ".ogg");
            for (const auto& folder : {beside, besideGame}) {
                const std::vector<uint8_t> ogg = ReadBytes((folder / sound->fileName).c_str());
                ASSERT_GT(ogg.size(), 4u) << folder;
                EXPECT_EQ(std::string(ogg.begin(), ogg.begin() + 4), "OggS");
            }
        } else {
            ++inMemory;
            ASSERT_GT(sound->data.size(), 44u);
            EXPECT_EQ(std::string(sound->data.begin(), sound->data.begin() + 4), "RIFF");
        }
    }
    EXPECT_EQ(streamed, 25);
    EXPECT_EQ(inMemory, 1);
    EXPECT_FALSE(Audio_GetSound(game_assets::sound::xSelect)->streamed);

    // The extension: one package, one file of kind 4, the four functions numbered 1 to 4.
    const ContainerReader r(ReadBytes(ZB_GAME_DATA));
    const size_t extn = r.Chunk("EXTN").data;
    ASSERT_EQ(r.U32(extn), 1u);
    const uint32_t package = r.U32(extn + 4);
    EXPECT_EQ(r.Text(r.U32(package)), "");
    ASSERT_EQ(r.U32(package + 12), 1u);
    const uint32_t file = r.U32(package + 16);
    EXPECT_EQ(r.U32(file + 12), 4u);
    ASSERT_EQ(r.U32(file + 16), 4u);
    for (uint32_t g = 0; g < 4; ++g) {
        const uint32_t function = r.U32(file + 20 + 4 * g);
        EXPECT_EQ(r.Text(r.U32(function)), m.extension.functions[g].name);
        EXPECT_EQ(r.U32(function + 4), g + 1);
        // The argument count and kinds (1 text, 2 real) after the external name.
        const std::vector<std::string>& kinds = m.extension.functions[g].arguments;
        ASSERT_EQ(r.I32(function + 20), static_cast<int32_t>(kinds.size()));
        for (size_t a = 0; a < kinds.size(); ++a) EXPECT_EQ(r.U32(function + 24 + 4 * a), kinds[a] == "string" ? 1u : 2u);
    }
    EXPECT_EQ(m.extension.functions[0].name, "GoogleAnalytics_Init");
    EXPECT_EQ(m.extension.functions[0].arguments, (std::vector<std::string>{"string", "real"}));
}

// The analytics package as the runner loaded and prepared it: its four names
// resolve to their ids above 500000, and with no analytics library beside
// the game every call answers the number 0.
TEST_F(GameDataTest, TheAnalyticsFunctionsResolveByNameAndAnswerZeroWithoutTheirLibrary)
{
    const GameManifest& m = Manifest();
    ASSERT_EQ(m.extension.functions.size(), 4u);
    for (size_t i = 0; i < m.extension.functions.size(); ++i) {
        const ManifestFunction& f = m.extension.functions[i];
        SCOPED_TRACE(f.name);
        int id = -1;
        ASSERT_TRUE(Function_Find(f.name.c_str(), &id));
        EXPECT_EQ(id, 500001 + static_cast<int>(i));
        EXPECT_EQ(Extension_Binding(id - 500000), -1) << "the library is not part of the game";
        std::vector<RValue> args;
        for (const std::string& kind : f.arguments) {
            RValue v = RValue_MakeReal(3.0);
            if (kind == "string") RValue_SetString(&v, "level");
            args.push_back(v);
        }
        std::vector<RValue*> pointers;
        for (RValue& v : args) pointers.push_back(&v);
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        VM_CallExtension(nullptr, nullptr, result, static_cast<int>(args.size()), id, pointers.data());
        EXPECT_EQ(RValue_Kind(result), KIND_NUMBER);
        EXPECT_EQ(result.val, 0.0);
        for (RValue& v : args) RValue_Release(&v);
    }
}

// A room as the game shows it on the GL device (llvmpipe where there is no
// graphics card): entered, run for a few frames and saved to a PNG file as
// screen_save names it, in the game's save area; a copy is kept beside the
// container for a look by eye.
class GameDataScreenTest : public GameDataTest {
protected:
    PngPixels Shot(int32_t room, const char* name)
    {
        harness->Start();
        g_PendingRoom = room;
        harness->Step(3);
        EXPECT_EQ(Run_RoomIndex, room);
        const std::string file = std::string("zb_") + name;
        Command_SaveScreenshot(file.c_str());
        const std::string path = LoadSave_SaveFileName(file.c_str());
        std::filesystem::copy_file(path, std::filesystem::path(ZB_GAME_DATA).parent_path() / name,
                                   std::filesystem::copy_options::overwrite_existing);
        PngPixels shot;
        EXPECT_TRUE(ReadPngFile(path, shot)) << path;
        std::filesystem::remove(path);
        EXPECT_EQ(shot.width, 960);
        EXPECT_EQ(shot.height, 540);
        return shot;
    }

    static uint32_t Fill(const std::string& name) { return PlaceholderFill(name); }
    static bool Near(uint32_t a, uint32_t b, int tolerance = 3) { return ColoursNear(a, b, tolerance); }

    // How many different colours a region holds: a flat screen has one.
    static size_t Colours(const PngPixels& shot, int x0, int y0, int x1, int y1)
    {
        std::vector<uint32_t> seen;
        for (int y = y0; y < y1; y += 2) {
            for (int x = x0; x < x1; x += 2) seen.push_back(shot.At(x, y));
        }
        std::sort(seen.begin(), seen.end());
        return static_cast<size_t>(std::unique(seen.begin(), seen.end()) - seen.begin());
    }

    // Where a room position is on the screen, through view 0.
    static std::pair<int, int> OnScreen(int x, int y)
    {
        const RoomView& view = Run_Room->m_views[0];
        return {x - static_cast<int>(view.xview), y - static_cast<int>(view.yview)};
    }
};

// The title: the title screen's code lifts its front bushes to 300 pixels
// above the view's bottom, showing their placeholder picture (the
// translucent hills above them mix with what lies behind); the logo hangs
// in front.
TEST_F(GameDataScreenTest, TheTitleRoomShowsItsLayersWhereTheTitleScreenLiftsThem)
{
    const GameManifest& m = Manifest();
    const PngPixels shot = Shot(game_assets::room::room_title, "title_room.png");

    const auto background = [&](const char* name) {
        const ManifestBackground& b = m.backgrounds[static_cast<size_t>(Background_Find(name))];
        return PlaceholderArt_Frame(b.name, b.width, b.height, -1, -1, 0);
    };
    const RgbaImage bushes = background("bMoitasFrente2");
    struct Probe {
        const RgbaImage& picture;
        int x, y, top;
    };
    // The layers drift left a little each step; the probes lie where the
    // picture is the same a few columns either way.
    for (const Probe& p : {Probe{bushes, 300, 500, 540 - 300}, Probe{bushes, 700, 480, 540 - 300}}) {
        SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
        const int px = p.x % p.picture.width, py = p.y - p.top;
        const uint8_t* want = &p.picture.pixels[(static_cast<size_t>(py) * p.picture.width + px) * 4];
        const uint32_t got = shot.At(p.x, p.y);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(static_cast<int>(got >> (16 - 8 * c) & 0xFF), want[c], 3) << "channel " << c;
    }
    // The logo hangs from (480, 15), 850 wide, in front of the hills.
    EXPECT_TRUE(Near(shot.At(480, 80), Fill("sTitle"))) << std::hex << shot.At(480, 80);
    EXPECT_TRUE(Near(shot.At(200, 60), Fill("sTitle"))) << std::hex << shot.At(200, 60);
    EXPECT_GE(Colours(shot, 0, 0, 960, 540), 8u);
}

// The first level: the ground and a platform where the layout puts them,
// drawn as tiles over the parallax sky and hills and seen through the
// translucent sun rays, not one flat colour.
TEST_F(GameDataScreenTest, TheFirstLevelShowsItsGroundAndPlatformsOverTheParallax)
{
    const PngPixels shot = Shot(game_assets::room::room_level1, "level1_room.png");
    constexpr int kUnderRays = 32;
    // The ground from y 448, the platform run of row 4 from x 768 at y 256.
    const auto [groundX, groundY] = OnScreen(40, 520);
    const auto [platformX, platformY] = OnScreen(800, 290);
    // Ground under more ground shows the tile picture's earth, the platform its planks.
    const RgbaImage tiles = PlaceholderArt_Tiles(256, 256);
    const auto tile = [&](int x, int y) {
        const uint8_t* p = &tiles.pixels[(static_cast<size_t>(y) * tiles.width + x) * 4];
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    };
    const uint32_t earth = tile(40, kPlaceholderEarthStrip + 8), planks = tile(32, kPlaceholderPlankStrip + 34);
    ASSERT_FALSE(Near(earth, planks, kUnderRays));
    EXPECT_TRUE(Near(shot.At(groundX, groundY), earth, kUnderRays)) << std::hex << shot.At(groundX, groundY);
    EXPECT_TRUE(Near(shot.At(platformX, platformY), planks, kUnderRays)) << std::hex << shot.At(platformX, platformY);
    // Beside the platform, the hills over the sky, not the tiles.
    EXPECT_FALSE(Near(shot.At(platformX - 100, platformY), planks, kUnderRays));
    EXPECT_GE(Colours(shot, 0, 0, 960, 540), 12u);
}

// The world map: its border of animated tiles, the clouds and the level
// markers with the looks an empty save gives them (level 1 open, level 2
// locked), the map cursor on the inventory.
TEST_F(GameDataScreenTest, TheWorldMapShowsItsDecorAndMarkers)
{
    const GameManifest& m = Manifest();
    const PngPixels shot = Shot(game_assets::room::room_map1, "map_room.png");
    // A point inside the marker that no cloud reaches, whatever size and mirror it draws.
    const auto marker = [&](const char* name, int dx, int dy) {
        for (const ManifestInstance& i : m.rooms[game_assets::room::room_map1].instances) {
            if (m.objects[static_cast<size_t>(i.object)].name == name) return OnScreen(i.x + dx, i.y + dy);
        }
        return std::pair<int, int>{-1, -1};
    };
    // Border tiles fill the rows above y 64 and the left column.
    const auto [borderX, borderY] = OnScreen(40, 30);
    EXPECT_TRUE(Near(shot.At(borderX, borderY), Fill("sTileAnimadoFundoMapa"))) << std::hex << shot.At(borderX, borderY);
    const auto [leftX, leftY] = OnScreen(40, 250);
    EXPECT_TRUE(Near(shot.At(leftX, leftY), Fill("sTileAnimadoFundoMapa"))) << std::hex << shot.At(leftX, leftY);
    // Each probe lies where the sprite's picture is opaque and the same in
    // every frame (the cursor animates), clear of the plates above the
    // markers and of the path between them: level 1's open stone, level 2's
    // locked one across its bar and below it, the cursor's rim and, through
    // its open middle, the inventory.
    const struct {
        const char* marker;
        int dx, dy;
        const char* sprite;
    } shown[] = {
        {"oLevel1", 10, 42, "sLevel"},
        {"oLevel2", 20, 32, "sBlock"},
        {"oLevel2", 40, 44, "sBlock"},
        {"oLevelInventory", 2, 40, "sSelecionaFase"},
        {"oLevelInventory", 40, 61, "sSelecionaFase"},
        {"oLevelInventory", 40, 40, "sInventory"},
    };
    for (const auto& k : shown) {
        SCOPED_TRACE(std::string(k.marker) + " " + k.sprite + " at " + std::to_string(k.dx) + ", " + std::to_string(k.dy));
        const ManifestSprite& sprite = m.sprites[static_cast<size_t>(Sprite_Find(k.sprite))];
        ASSERT_EQ(sprite.name, k.sprite);
        ASSERT_TRUE(k.dx < sprite.width && k.dy < sprite.height);
        uint32_t want = 0;
        for (int32_t f = 0; f < sprite.frames; ++f) {
            const RgbaImage picture =
                PlaceholderArt_Frame(sprite.name, sprite.width, sprite.height, sprite.xOrigin, sprite.yOrigin, f, sprite.alpha);
            const uint8_t* p = &picture.pixels[(static_cast<size_t>(k.dy) * picture.width + k.dx) * 4];
            const uint32_t rgb = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
            ASSERT_EQ(p[3], 255) << "frame " << f;
            if (f > 0) {
                ASSERT_EQ(rgb, want) << "frame " << f;
            }
            want = rgb;
        }
        const auto [x, y] = marker(k.marker, k.dx, k.dy);
        ASSERT_TRUE(x >= 0 && x < 960 && y >= 0 && y < 540);
        EXPECT_TRUE(Near(shot.At(x, y), want)) << std::hex << shot.At(x, y) << " for " << want;
    }
    EXPECT_GE(Colours(shot, 0, 0, 960, 540), 8u);
}

// A boss story page: the scene's animation centred on the view where the
// page object stands, over the tiled story pattern seen through the
// translucent backdrop that covers the whole room.
TEST_F(GameDataScreenTest, AStoryPageShowsItsAnimationOverItsBackdrop)
{
    const GameManifest& m = Manifest();
    const PngPixels shot = Shot(game_assets::room::room_story_boss1, "story_boss1_room.png");
    // The 693 x 365 animation hangs from its origin (346, 182) where the
    // page's code puts it, at (480, 540 / 2.8) (whose mark, a white cross,
    // the probes avoid).
    for (const auto& [x, y] : {std::pair{400, 120}, std::pair{150, 30}, std::pair{820, 370}}) {
        EXPECT_TRUE(Near(shot.At(x, y), Fill("sAnimacaoBoss1"))) << x << ", " << y << ": " << std::hex << shot.At(x, y);
    }
    // Outside it, the pattern under the backdrop: neither the animation nor
    // one flat colour.
    EXPECT_FALSE(Near(shot.At(60, 500), Fill("sAnimacaoBoss1"), 12));
    EXPECT_FALSE(Near(shot.At(900, 40), Fill("sAnimacaoBoss1"), 12));
    const ManifestRoom& room = m.rooms[game_assets::room::room_story_boss1];
    ASSERT_GE(room.backgrounds.size(), 2u);
    EXPECT_EQ(m.backgrounds[static_cast<size_t>(room.backgrounds[0].background)].name, "bStory");
    EXPECT_GE(Colours(shot, 0, 440, 960, 540), 3u);
}

// The post-effect shaders compile on the device, and the names the game
// looks up answer: uniforms by handle, the water texture's sampler by stage.
TEST_F(GameDataTest, TheShadersCompileWithTheUniformsAndSamplersTheGameLooksUp)
{
    harness->Start();
    const GameManifest& m = Manifest();
    ASSERT_EQ(Shader_Count(), static_cast<int>(m.shaders.size()));
    for (const ManifestShader& entry : m.shaders) {
        SCOPED_TRACE(entry.name);
        ASSERT_EQ(Shader_Find(entry.name.c_str()), entry.index);
        CShader* shader = Shader_Data(entry.index);
        ASSERT_NE(shader, nullptr);
        EXPECT_TRUE(Shader_IsCompiled(shader));
        for (const std::string& uniform : entry.uniforms) EXPECT_GE(GR_Shader_GetUniform(shader, uniform.c_str()), 0) << uniform;
        for (const std::string& sampler : entry.samplers) EXPECT_GE(GR_Shader_GetSamplerIndex(shader, sampler.c_str()), 0) << sampler;
    }
}

// Each room entered in the room order, checked as it stands built.
TEST_F(GameDataTest, WalkingTheRoomsInOrderEachHasItsSizeViewsBackgroundsAndInstances)
{
    const GameManifest& m = Manifest();
    harness->Start();
    int entered = 0;
    for (int32_t r = Room_First(); r != -1; r = Room_Next(r), ++entered) {
        const ManifestRoom& want = m.rooms[static_cast<size_t>(r)];
        SCOPED_TRACE(want.name);
        // The start-up room turns the smooth camera on; off, the views
        // follow as the rooms define them.
        game::SetGlobal(game::Global::smoothCam, 0);
        g_PendingRoom = r;
        harness->Step(1);
        ASSERT_EQ(Run_RoomIndex, r);
        ASSERT_NE(Run_Room, nullptr);
        EXPECT_STREQ(Room_Name(r), want.name.c_str());
        EXPECT_EQ(Run_Room->m_width, want.width);
        EXPECT_EQ(Run_Room->m_height, want.height);
        EXPECT_EQ(Run_Room->m_speed, want.speed);
        EXPECT_EQ(Run_Room->m_colour, want.colour);
        EXPECT_EQ(Run_Room->m_showColour, want.showColour);
        ASSERT_NE(Run_Room->m_creationCode, nullptr);
        EXPECT_EQ(Run_Room->m_creationCode->m_index, game_assets::code::kFirstRoomCode + r);
        EXPECT_EQ(Run_Room->m_viewsEnabled, !want.views.empty());
        for (size_t v = 0; v < want.views.size(); ++v) {
            const RoomView& view = Run_Room->m_views[v];
            EXPECT_EQ(view.visible, want.views[v].visible);
            EXPECT_EQ(view.wview, static_cast<float>(want.views[v].width));
            EXPECT_EQ(view.hview, static_cast<float>(want.views[v].height));
            EXPECT_EQ(view.wport, want.views[v].portWidth);
            EXPECT_EQ(view.hport, want.views[v].portHeight);
            EXPECT_EQ(view.hborder, want.views[v].hborder);
            EXPECT_EQ(view.vborder, want.views[v].vborder);
            EXPECT_EQ(view.object, want.views[v].follow);
        }
        for (const ManifestRoomBackground& slot : want.backgrounds) {
            const RoomBackground& b = Run_Room->m_backgrounds[slot.slot];
            EXPECT_EQ(b.index, slot.background) << "slot " << slot.slot;
            EXPECT_EQ(b.visible, slot.visible) << "slot " << slot.slot;
            EXPECT_EQ(b.foreground, slot.foreground) << "slot " << slot.slot;
            EXPECT_EQ(b.htiled, slot.htiled) << "slot " << slot.slot;
            EXPECT_EQ(b.vtiled, slot.vtiled) << "slot " << slot.slot;
        }
        std::map<int32_t, int> placed;
        for (const ManifestInstance& i : want.instances) ++placed[i.object];
        // The room's own instances, not those its code creates (the first
        // logo brings its name).
        std::set<int32_t> templateIds;
        if (Run_Room->m_template)
            for (const RoomInstance& i : Run_Room->m_template->instances) templateIds.insert(i.id);
        std::map<int32_t, int> built;
        for (CInstance* i = Run_Room->m_active.m_first; i != nullptr; i = i->m_next)
            if (templateIds.count(i->m_id) != 0) ++built[i->m_objectIndex];
        EXPECT_EQ(built, placed);
        EXPECT_EQ(Run_Room->m_tiles.size(), want.tiles.size());
    }
    EXPECT_EQ(entered, 78);
}

// Whole programs: the game starts headless on the container it carries, and
// the runner reads every chunk of it before it meets the scripts that only
// the game's compiled code provides.
TEST(GameDataPrograms, TheGameStartsOnItAndTheRunnerReadsEveryChunk)
{
    TempFolder logs("zb_gamedata");
    const std::vector<uint8_t> container = ReadBytes(ZB_GAME_DATA);
    const auto debugLog = [&](const char* name) {
        std::ifstream in(logs.Path() / name);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };

    // Decoding and uploading the stand-in's texture pages takes seconds on a
    // loaded machine under the sanitizers: this test is about what is read.
    constexpr std::chrono::milliseconds kSlowMachine{120000};
    RunOptions game;
    game.timeout = kSlowMachine;
    game.executable = ZB_GAME_EXECUTABLE;
    game.arguments = {"-debugoutput", (logs.Path() / "game.txt").string()};
    const RunResult played = RunRunner(container, game);
    ASSERT_TRUE(played.Exited()) << played.Describe();
    EXPECT_EQ(played.ExitCode(), 0) << played.Describe();
    EXPECT_NE(played.log.find("Run_Start"), std::string::npos) << played.Describe();
    EXPECT_EQ(SkippedChunks(debugLog("game.txt")), "");
    // Its files are looked for in share/game/ beside bin/, where the build puts them.
    const std::filesystem::path exe(ZB_GAME_EXECUTABLE);
    const std::string shared = (exe.parent_path().parent_path() / "share" / exe.filename()).string() + "/";
    EXPECT_NE(played.log.find("pwd - " + shared + "\n"), std::string::npos) << played.Describe();

    RunOptions runner;
    runner.timeout = kSlowMachine;
    runner.arguments = {"-debugoutput", (logs.Path() / "runner.txt").string()};
    const RunResult read = RunRunner(container, runner);
    ASSERT_TRUE(read.Exited()) << read.Describe();
    for (const ReadChunk& chunk : ContainerReader(container).Chunks()) {
        EXPECT_NE(read.log.find("Process Chunk: " + chunk.tag), std::string::npos) << chunk.tag;
    }
    EXPECT_EQ(SkippedChunks(debugLog("runner.txt")), "");
    EXPECT_NE(debugLog("runner.txt").find("COMPILATION ERROR in Script: " + Manifest().scripts[0].name),
              std::string::npos)
        << "a container without bytecode has no code for its scripts\n" << read.Describe();
}

}  // namespace
