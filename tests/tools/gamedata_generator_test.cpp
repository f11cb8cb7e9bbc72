/*
 * Exercises the steps that turn a JSON game manifest into game data: parsing and its refusals, the
 * code table and asset header, placeholder frames and their packing into pages, synthesised
 * sounds, text drawn from a font, and rooms laid out by a character grid. The manifest tests build
 * their input as text, with Manifest supplying a valid whole around the objects and rooms passed
 * in. Manifest_Parse resolves names to indices, and GameData_CodeTable and GameData_AssetHeader
 * work from its result. The art, sound and font tests call their functions directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <string>
#include <vector>

#include "tools/gamedata_generator/font_raster.h"
#include "tools/gamedata_generator/game_container.h"
#include "tools/gamedata_generator/manifest.h"
#include "tools/gamedata_generator/placeholder_art.h"
#include "tools/gamedata_generator/sound_synth.h"

namespace {

// A small manifest; each case below changes one piece of it.
std::string Manifest(const std::string& objects, const std::string& rooms = R"([{"index": 0, "name": "rA", "width": 100,
    "height": 50, "speed": 60, "views": [], "instances": [{"object": "oB", "x": 1, "y": 2}]}])")
{
    // The code table's counts have to agree with the lists: one script, places for four object
    // events and one room, so room code starts at 1 + 4 = 5. Objects and rooms passed in must fit
    // these counts unless the test wants a refusal.
    return R"({"game": {"name": "T", "bytecodeVersion": 16, "majorVersion": 1, "windowWidth": 960, "windowHeight": 540,
      "constants": [["@@SleepMargin", "1"]], "codeTable": {"scripts": 1, "objectEvents": 4, "rooms": 1, "firstRoomCode": 5}},
     "sprites": [{"index": 0, "name": "sA", "width": 8, "height": 4, "frames": 2, "xOrigin": 1, "yOrigin": 1}],
     "backgrounds": [], "fonts": [], "sounds": [], "shaders": [],
     "scripts": [{"index": 0, "name": "scr_a"}],
     "extension": {"name": "E", "functions": []},
     "objects": )" + objects + R"(, "rooms": )" + rooms + "}";
}

// The manifest with a variable list.
std::string WithVariables(std::string manifest, const std::string& variables)
{
    // The new key goes in front of "sprites" and so brings its own trailing comma. If that key
    // were not found, insert would throw.
    return manifest.insert(manifest.find("\"sprites\""), "\"variables\": " + variables + ", ");
}

// oA lists event kind 3 before kind 0, which lets the code table test tell sorting from list
// order.
const char* kObjects = R"([
    {"index": 0, "name": "oA", "sprite": "sA", "depth": 0, "events": [[3, 0], [0, 0]]},
    {"index": 1, "name": "oB", "parent": "oA", "depth": -1, "events": [[4, 0]]}])";

TEST(GamedataManifest, CodeTableHoldsScriptsThenEventsByObjectThenRooms)
{
    const GameManifest m = Manifest_Parse(Manifest(kObjects));
    EXPECT_EQ(m.objects[1].parent, 0);
    EXPECT_EQ(m.rooms[0].instances[0].object, 1);
    const GameCodeTable table = GameData_CodeTable(m);
    // Place 0 is the script, 1 and 2 are oA's events with kind 0 ahead of kind 3, and 3 is oB's
    // event. Four event places are reserved and three used, so place 4 is empty and the room still
    // gets 5.
    const std::vector<std::string> names = {"cvl_Script_scr_a", "cvl_Object_oA_Create_0", "cvl_Object_oA_Step_0",
                                            "cvl_Object_oB_Collision_0", "", "cvl_Room_rA_Create"};
    EXPECT_EQ(table.names, names) << "events by kind within an object; an unlisted place stays empty";
    EXPECT_EQ(table.objectEvents, (std::vector<std::vector<int32_t>>{{1, 2}, {3}}));
    const std::string header = GameData_AssetHeader(m);
    EXPECT_NE(header.find("inline constexpr int oB = 1;"), std::string::npos);
    EXPECT_NE(header.find("inline constexpr int kFirstRoomCode = 5;"), std::string::npos);
    EXPECT_NE(header.find("inline constexpr int cvl_Room_rA_Create = 5;"), std::string::npos);
}

TEST(GamedataManifest, VariablesTakeOneIdSequenceGlobalsFirst)
{
    // Ids run on through both lists: globals take 0 and 1, instances 2 and 3. The name shared may
    // stand in both because each list becomes its own enum, and kNames repeats it in id order.
    const GameManifest m =
        Manifest_Parse(WithVariables(Manifest(kObjects), R"({"globals": ["g0", "shared"], "instances": ["i0", "shared"]})"));
    const std::string header = GameData_AssetHeader(m);
    for (const char* line : {"inline constexpr int kGlobalCount = 2;", "inline constexpr int kInstanceCount = 2;",
                             "enum class Global : int {\n    g0 = 0,\n    shared = 1,\n};",
                             "enum class Instance : int {\n    i0 = 2,\n    shared = 3,\n};",
                             "kNames[kCount] = {\n    \"g0\",\n    \"shared\",\n    \"i0\",\n    \"shared\",\n};"}) {
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header.substr(header.find("namespace variable"));
    }
}

TEST(GamedataManifest, MistakesAreRefusedWithTheirReason)
{
    // A room without instances, for cases whose objects lack oB. Manifest's default room places
    // oB, so the parse could fail on that missing object instead of the mistake under test.
    const std::string empty = R"([{"index": 0, "name": "rA", "width": 1, "height": 1, "speed": 60, "views": [], "instances": []}])";
    // reason is a part of the expected error text. The table case lists five events where four are
    // reserved, and the room case gives no rooms where the table counts one. In the repeated
    // global, g also stands under instances, which is allowed, so the refusal has to come from the
    // two globals.
    const struct {
        const char* reason;
        std::string text;
    } cases[] = {
        {"not JSON", "{"},
        {"says index 1", Manifest(R"([{"index": 1, "name": "oA", "depth": 0, "events": []}])", empty)},
        {"used twice", Manifest(R"([{"index": 0, "name": "oA", "depth": 0, "events": []},
                                   {"index": 1, "name": "oA", "depth": 0, "events": []}])", empty)},
        {"names sX", Manifest(R"([{"index": 0, "name": "oA", "sprite": "sX", "depth": 0, "events": []}])", empty)},
        {"form a loop", Manifest(R"([{"index": 0, "name": "oA", "parent": "oB", "depth": 0, "events": []},
                                    {"index": 1, "name": "oB", "parent": "oA", "depth": 0, "events": []}])", empty)},
        {"lists an event twice", Manifest(R"([{"index": 0, "name": "oA", "depth": 0, "events": [[0, 0], [0, 0]]}])", empty)},
        {"more than the table", Manifest(R"([{"index": 0, "name": "oA", "depth": 0,
                                             "events": [[0, 0], [1, 0], [2, 0], [2, 1], [3, 0]]}])", empty)},
        {"names oZ", Manifest(kObjects, R"([{"index": 0, "name": "rA", "width": 1, "height": 1, "speed": 60,
                                            "views": [], "instances": [{"object": "oZ", "x": 0, "y": 0}]}])")},
        {"room codes", Manifest(kObjects, "[]")},
        {"name g twice", WithVariables(Manifest(kObjects, empty), R"({"globals": ["g", "g"], "instances": ["g"]})")},
        {"not a plain name", WithVariables(Manifest(kObjects, empty), R"({"globals": ["a b"], "instances": []})")},
    };
    // This pair must parse, or the cases that add variables to it would prove nothing about the
    // piece they change.
    EXPECT_NO_THROW(Manifest_Parse(Manifest(kObjects, empty)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            Manifest_Parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const ManifestError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(GamedataPlaceholderArt, FramesArePackedWithoutOverlapAndTheSameEachRun)
{
    std::vector<RgbaImage> frames;
    for (int i = 0; i < 40; ++i) {
        std::string name = "s";
        name += std::to_string(i);
        // The products are taken before the remainders, so widths run from 30 to 79 and heights
        // from 20 to 79; i = 7 gives 30 + 49 % 50 = 79. Each frame therefore fits a 128-pixel
        // page.
        frames.push_back(PlaceholderArt_Frame(name, 30 + i * 7 % 50, 20 + i * 13 % 60, 3, 3, i));
    }
    int32_t pages = 0;
    const std::vector<PackedPlace> places = PlaceholderArt_Pack(frames, 128, pages);
    // Even 40 frames of 30 x 20 would cover 24000 pixels, more than the 16384 of one page, so a
    // correct packing needs several.
    ASSERT_GT(pages, 1);
    for (size_t a = 0; a < frames.size(); ++a) {
        EXPECT_LE(places[a].x + frames[a].width, 128);
        EXPECT_LE(places[a].y + frames[a].height, 128);
        for (size_t b = a + 1; b < frames.size(); ++b) {
            if (places[a].page != places[b].page) continue;
            // Two rectangles are apart when one ends at or before the other's start on either
            // axis. Touching is allowed: a frame 30 wide at x 0 may have a neighbour at x 30.
            // Frames on different pages were skipped because their coordinates are unrelated.
            const bool apart = places[a].x + frames[a].width <= places[b].x || places[b].x + frames[b].width <= places[a].x ||
                               places[a].y + frames[a].height <= places[b].y || places[b].y + frames[b].height <= places[a].y;
            EXPECT_TRUE(apart) << a << " and " << b;
        }
    }
    EXPECT_EQ(PlaceholderArt_Pages(frames, places, 128, pages), PlaceholderArt_Pages(frames, places, 128, pages));
    int32_t unused = 0;
    // A frame one pixel wider than the page fits on no page, however many are opened, so packing
    // must throw.
    EXPECT_THROW(PlaceholderArt_Pack({PlaceholderArt_Frame("big", 129, 1, 0, 0, 0)}, 128, unused), std::runtime_error);
}

TEST(GamedataPlaceholderArt, AFrameShowsItsOutlineOriginAndNumber)
{
    const RgbaImage frame = PlaceholderArt_Frame("sA", 40, 30, 20, 15, 7);
    // Points at the four bytes of pixel (x, y) in rows of 40: (30, 25) starts at byte (25 * 40 +
    // 30) * 4 = 4120. The pointers stay valid only while frame lives.
    const auto at = [&](int x, int y) { return &frame.pixels[(static_cast<size_t>(y) * 40 + x) * 4]; };
    // A sample of the plain area, away from the origin, the number and the outline, as the base
    // the other pixels are compared with.
    const uint8_t* fill = at(30, 25);
    const uint8_t* edge = at(0, 29);
    EXPECT_LT(edge[0] + edge[1] + edge[2], fill[0] + fill[1] + fill[2]) << "a darker outline";
    EXPECT_EQ(at(20, 15)[0], 255) << "the origin cross";
    // The digit 7's top row starts at (2, 2).
    EXPECT_EQ(at(2, 2)[0], 255);
    EXPECT_EQ(at(4, 2)[0], 255);
    EXPECT_EQ(at(2, 4)[1], fill[1]) << "the digit's left column ends after its top row";
}

}  // namespace

namespace {

TEST(GamedataSounds, TheSameNameGivesTheSameWellFormedFiles)
{
    const std::vector<int16_t> music = SoundSynth_Samples("xMap", true);
    const std::vector<int16_t> chirp = SoundSynth_Samples("xJump", false);
    // The second argument sets the length, kSynthRate * 2 samples for music and a quarter of
    // kSynthRate otherwise, while the name shapes the sound.
    EXPECT_EQ(music.size(), static_cast<size_t>(kSynthRate) * 2);
    EXPECT_EQ(chirp.size(), static_cast<size_t>(kSynthRate) / 4);
    EXPECT_NE(SoundSynth_Samples("xCoin", false), chirp);
    EXPECT_GT(*std::max_element(chirp.begin(), chirp.end()), 8000) << "audible";

    const std::vector<uint8_t> ogg = SoundSynth_Ogg(music);
    // Encoding the same samples again must give identical bytes, so nothing that varies between
    // calls, such as a time or a random stream serial number, may enter the file.
    EXPECT_EQ(ogg, SoundSynth_Ogg(music));
    ASSERT_GT(ogg.size(), 100u);
    EXPECT_EQ(std::string(ogg.begin(), ogg.begin() + 4), "OggS");
    EXPECT_NE(std::search(ogg.begin(), ogg.end(), std::begin("vorbis") + 0, std::end("vorbis") - 1), ogg.end());
    // The last page carries the end-of-stream flag.
    const auto last = std::find_end(ogg.begin(), ogg.end(), std::begin("OggS") + 0, std::end("OggS") - 1);
    // Byte 5 of an Ogg page header holds its flags, after the four letters and a version byte.
    // Other bits may be set too, hence the mask.
    EXPECT_EQ(last[5] & 4, 4);

    const std::vector<uint8_t> wav = SoundSynth_Wav(chirp);
    ASSERT_EQ(wav.size(), 44 + chirp.size() * 2);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    // The data size stands in the last four of the 44 header bytes, lowest byte first, and counts
    // bytes, not samples: two for each.
    EXPECT_EQ(wav[40] | wav[41] << 8 | wav[42] << 16 | wav[43] << 24, static_cast<int>(chirp.size() * 2));
}

}  // namespace

namespace {

// Counts the pure white pixels in columns x0 up to but not including x1, over the full height.
// Alpha is ignored, and an edge pixel blended with a darker background does not count. Nothing
// clips the range, so it must lie within the image.
int InkPixels(const RgbaImage& image, int x0, int x1)
{
    int ink = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
            ink += p[0] == 255 && p[1] == 255 && p[2] == 255;
        }
    }
    return ink;
}

// Menu words are drawn centred in the frame, inside its margins, accents included.
TEST(GamedataLabels, WordsAreDrawnCentredIntoTheFrame)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    for (const char* word : {"Recomeçar", "Start", "Estágio Bônus"}) {
        SCOPED_TRACE(word);
        // The origin (-1, -1) lies outside the frame. labelled starts as a copy of plain, so any
        // difference between the two comes from the text.
        const RgbaImage plain = PlaceholderArt_Frame("sBotao", 220, 53, -1, -1, 0);
        RgbaImage labelled = plain;
        FontRaster_DrawFittedText(labelled, ZB_GAME_FONT_FILE, word, white);
        EXPECT_NE(labelled.pixels, plain.pixels);
        // The two ranges mirror each other about the middle, 220 / 2 = 110, and are 88 columns
        // wide each. A word pushed far to one side would leave the other with too little ink.
        const int left = InkPixels(labelled, 22, 110), right = InkPixels(labelled, 110, 198);
        EXPECT_GT(left, 40);
        EXPECT_GT(right, 40);
        // Outside the margins only the placeholder's own marks (number, outline) remain.
        EXPECT_EQ(InkPixels(labelled, 200, 219), InkPixels(plain, 200, 219));
    }
    // Codes 32 to 255 give 255 - 32 + 1 = 224 glyphs stored from index 0, so a code is looked up
    // at code - 32: ç, 0xE7, is at 231 - 32 = 199.
    const RasterFont font = FontRaster_Render(ZB_GAME_FONT_FILE, 20, 32, 255);
    ASSERT_EQ(font.glyphs.size(), 224u);
    EXPECT_GT(font.glyphs['c' - 32].width, 0);
    EXPECT_GT(font.glyphs[0xE7 - 32].width, 0) << "ç";
    EXPECT_EQ(font.glyphs[0x81 - 32].width, 0) << "a control character has no cell";
    EXPECT_EQ(font.glyphs[0x81 - 32].shift, font.glyphs[0].shift) << "but the space's advance";
}

}  // namespace

namespace {

// A 128 x 128 room (2 x 2 cells) laid out by a grid.
std::string LayoutManifest(const std::string& grid)
{
    std::string text = Manifest(R"([{"index": 0, "name": "oA", "depth": 0, "events": []},
        {"index": 1, "name": "oWall", "depth": 0, "events": []},
        {"index": 2, "name": "oMoeda", "depth": 0, "events": []},
        {"index": 3, "name": "oAguaTopoAnimada", "depth": 0, "events": []},
        {"index": 4, "name": "oWater", "depth": 0, "events": []}])",
                                R"([{"index": 0, "name": "rA", "width": 128, "height": 128, "speed": 60, "views": [],
        "instances": [{"object": "oA", "x": 5, "y": 6}], "layout": {"tiles": "bT", "grid": )" + grid + "}}]");
    // 17 is the length of the replaced text with its quotes and brackets, so the whole empty list
    // gives way to one holding bT, the background the layout names for its tiles.
    text.replace(text.find(R"("backgrounds": [])"), 17, R"("backgrounds": [{"index": 0, "name": "bT", "width": 64, "height": 64}])");
    return text;
}

TEST(GamedataLayout, GridCellsBecomeInstancesAndTilesAfterTheListedInstances)
{
    // A cell is 64 pixels. The o places object 2 at (0, 0), and the two # cells merge into one
    // wall at (0, 64) with xscale 2.
    const GameManifest m = Manifest_Parse(LayoutManifest(R"(["o.", "##"])"));
    const ManifestRoom& r = m.rooms[0];
    ASSERT_EQ(r.instances.size(), 3u);
    EXPECT_EQ(r.layoutInstances, 2u);
    // Each entry is object, x, y and xscale. The listed oA stays first, so a layout does not shift
    // the places of listed instances; layoutInstances counts the two that follow.
    const std::vector<std::array<int32_t, 4>> want = {{0, 5, 6, 1}, {2, 0, 0, 1}, {1, 0, 64, 2}};
    for (size_t i = 0; i < want.size(); ++i) {
        const ManifestInstance& got = r.instances[i];
        EXPECT_EQ((std::array<int32_t, 4>{got.object, got.x, got.y, static_cast<int32_t>(got.xscale)}), want[i]) << i;
    }
    ASSERT_EQ(r.tiles.size(), 1u) << "walls are drawn as tiles, coins are not";
    EXPECT_EQ(r.tiles[0].x, 0);
    EXPECT_EQ(r.tiles[0].y, 64);
    EXPECT_EQ(r.tiles[0].width, 128);
    EXPECT_EQ(r.tiles[0].background, 0);

    // A liquid cell also places the invisible body the hero swims in.
    const ManifestRoom pool = Manifest_Parse(LayoutManifest(R"([".~", "##"])")).rooms[0];
    ASSERT_EQ(pool.instances.size(), 4u);
    EXPECT_EQ(pool.instances[1].object, 3);
    EXPECT_EQ(pool.instances[2].object, 4);
    EXPECT_EQ(pool.instances[2].x, 64);
    EXPECT_EQ(pool.tiles.size(), 1u);

    // A grid has to match the room, 128 / 64 = 2 cells each way. Z is no known mark, while K is
    // refused for another reason: the object it stands for is not in this manifest.
    for (const auto& [grid, reason] : std::vector<std::pair<std::string, std::string>>{
             {R"(["o."])", "1 rows for 2"}, {R"(["o..", "##"])", "3 cells wide"}, {R"(["oZ", "##"])", "holds 'Z'"},
             {R"(["K.", "##"])", "names no object"}}) {
        SCOPED_TRACE(grid);
        try {
            Manifest_Parse(LayoutManifest(grid));
            ADD_FAILURE() << "accepted";
        } catch (const ManifestError& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
}

}  // namespace
