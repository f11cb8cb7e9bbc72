// Tilemaps and layer elements through the runner executable: a layer-format
// game with a tile set drawn with draw_tile, tilemap elements made, changed
// and drawn from code, the TileData value built-ins, and the tilemap,
// background, sprite and tile element built-ins with their errors. Pixels come
// from screen_save at the end of the GUI pass.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

using S = Script;

// The draw sub-event in which AddShot's code saves the screen; the last test prints its frames in
// sub-event 64, so a value read there belongs to the picture saved afterwards.
constexpr int kTilemapGuiEnd = 75;
// Bits 28, 29 and 30 of a cell's word, above the tile index, so a test joins them to an index with
// |: kFlip | 3 is 0x20000003, printed as 536870915.
constexpr uint32_t kMirror = 0x10000000, kFlip = 0x20000000, kRotate = 0x40000000;

// The tile set: 4 x 4 tiles with a 1-pixel border, 3 columns, 2 rows, every
// pixel distinct; 2 frames per tile: tile 1 shows images 1 then 2, tile 2
// image 3 then nothing, tile 3 images 4 then 5.
constexpr int kTile = 4, kBorder = 1, kColumns = 3, kRows = 2;
// With the border on both sides an image takes 4 + 2 * 1 = 6 pixels, so the page is 3 * 6 = 18
// wide and 2 * 6 = 12 high.
constexpr int kImageW = kColumns * (kTile + 2 * kBorder), kImageH = kRows * (kTile + 2 * kBorder);

// Red tells the image, green the column and blue the row, so a wrong colour shows which pixel was
// drawn instead. Image 4 at (1, 2) gives 180, 70, 130. With n up to 5 and coordinates up to 3 no
// channel overflows its byte; a larger tile set would need smaller factors.
uint32_t ImagePixel(uint32_t n, int px, int py)
{
    return (n * 40u + 20u) << 16 | static_cast<uint32_t>(px * 60 + 10) << 8 | static_cast<uint32_t>(py * 60 + 10);
}

// Builds the page row by row as opaque RGBA, images numbered from left to right and then
// downwards.
std::vector<uint8_t> TileSetImage()
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < kImageH; ++y) {
        for (int x = 0; x < kImageW; ++x) {
            // Position within the image, shifted so that 0 to 3 is the tile itself and -1 and 4
            // are the border.
            const int cx = x % (kTile + 2 * kBorder) - kBorder, cy = y % (kTile + 2 * kBorder) - kBorder;
            // For x = 8, y = 7 the cell is column 1 of row 1, so n = 1 * 3 + 1 = 4, and the pixel
            // inside it is (1, 0).
            const uint32_t n = static_cast<uint32_t>(y / (kTile + 2 * kBorder) * kColumns + x / (kTile + 2 * kBorder));
            const bool border = cx < 0 || cy < 0 || cx >= kTile || cy >= kTile;
            // ImagePixel's red stops at 220, so the border colour equals no tile pixel, and a draw
            // that samples one pixel too far fails the comparison.
            const uint32_t c = border ? 0xFF00FFu : ImagePixel(n, cx, cy);
            rgba.insert(rgba.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 255});
        }
    }
    return rgba;
}

// What screen pixel (sx, sy) of a cell showing image n with these flags holds.
uint32_t CellPixel(uint32_t n, uint32_t flags, int sx, int sy)
{
    // Works backwards from the screen to the image: the quarter turn is undone first, then mirror
    // and flip act on image coordinates. Swapping these steps changes the result for a cell that
    // is both turned and mirrored. For kMirror | kRotate at (0, 0), the turn gives (0, 3) and the
    // mirror then (3, 3).
    int px = sx, py = sy;
    // A clockwise turn: the screen's top right pixel (3, 0) shows the image's top left (0, 0).
    // Both values come from sx and sy, so assigning px first does no harm.
    if ((flags & kRotate) != 0) px = sy, py = kTile - 1 - sx;
    if ((flags & kMirror) != 0) px = kTile - 1 - px;
    if ((flags & kFlip) != 0) py = kTile - 1 - py;
    return ImagePixel(n, px, py);
}

// Compares the 4 x 4 pixels at (x, y) with CellPixel. ASSERT_EQ leaves this helper at the first
// wrong pixel, which keeps the output short, but the calling test goes on.
void ExpectCell(const PngPixels& screen, int x, int y, uint32_t n, uint32_t flags, const std::string& what)
{
    for (int sy = 0; sy < kTile; ++sy) {
        for (int sx = 0; sx < kTile; ++sx) {
            ASSERT_EQ(screen.At(x + sx, y + sy), CellPixel(n, flags, sx, sy))
                << what << ": pixel (" << sx << ", " << sy << ") of the cell at (" << x << ", " << y << ")";
        }
    }
}

// The counterpart of ExpectCell for a place where no tile should show: the 16 pixels must have the
// one given colour.
void ExpectBlank(const PngPixels& screen, int x, int y, uint32_t colour, const std::string& what)
{
    for (int sy = 0; sy < kTile; ++sy) {
        for (int sx = 0; sx < kTile; ++sx) {
            ASSERT_EQ(screen.At(x + sx, y + sy), colour) << what << ": pixel (" << sx << ", " << sy << ") at (" << x << ", " << y << ")";
        }
    }
}

// A 64 x 48 layer-format game in one 64 x 48 room of black, with the tile
// set as background bgTiles; oShot saves the screen at the end of the GUI
// pass and ends the game.
struct TileGame {
    // Tests add code, layers and events to this until Run builds it; what is added after that has
    // no part in the run.
    BytecodeGame game;
    // The tile set's background index is ready after construction; shot and room stay 0 until
    // AddShot sets them.
    int tiles = 0, shot = 0, room = 0;
    std::string log;
    // The debug console's lines (built-in messages).
    std::string debug;
    // The whole result of the run, kept for ExpectLogLines, which takes it rather than the log
    // text.
    RunResult last;

    TileGame()
    {
        game.Header().windowWidth = 64;
        game.Header().windowHeight = 48;
        game.Header().majorVersion = 2;
        const int page = game.AddTexturePage(EncodePng(kImageW, kImageH, TileSetImage()));
        const auto w = static_cast<int16_t>(kImageW), h = static_cast<int16_t>(kImageH);
        // The entry covers the full page at its own size, with no offset or scaling, so tile
        // pixels on the screen can be compared exactly.
        const int entry = game.AddPageEntry(TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(page)});
        // The list at the end of the tile set holds two image numbers per tile, found at tile * 2
        // + frame: tile 3 in frame 1 is entry 7, image 5, and tile 2 in frame 1 is entry 5, which
        // is 0 for no image. Eight entries make four tiles, so 3 is the highest index that the
        // range tests accept.
        BackgroundRecord b;
        b.name = "bgTiles";
        // 50 animation frames a second: a map's first step moves it on by more than a frame.
        b.tileSet = BackgroundTileSet{2, kTile, kTile, kBorder, kBorder, kColumns, 2, 20000, {0, 0, 1, 2, 3, 0, 4, 5}};
        tiles = game.AddBackground(b, entry);
    }

    // oShot with the test's events, in a room of its own.
    void AddShot(std::vector<BytecodeGame::EventCode> events)
    {
        // Saving comes before game_end in the same event, so the picture is written in the frame
        // that ends the run. Without game_end the runner would go on until Run's time limit.
        BytecodeGame::Code& end = game.AddCode("gml_Object_oShot_Draw_75");
        Script e(end);
        e.Do("screen_save", {S::T("shot.png")});
        e.Do("game_end", {});
        events.push_back({ev_draw, kTilemapGuiEnd, end.Index()});
        shot = game.AddObject("oShot", events);
        room = game.AddRoom("rm_tiles");
        RoomRecord& r = game.Room(room);
        r.width = 64;
        r.height = 48;
        // The room is cleared to a known black, so a spot without a tile can be checked as
        // 0x000000.
        r.showColour = true;
        r.colour = 0x000000;
        game.AddInstance(room, shot, 0, 0);
    }

    // Builds and runs the game, fills log, debug and last, and returns the saved screen. Failures
    // are EXPECTs because gtest's ASSERT macros need a void function; after a failed run the
    // returned picture may therefore be empty, which is why the pixel tests check its width first.
    PngPixels Run()
    {
        TempFolder data("zb_tilemaps");
        RunOptions options;
        // The runner's saves go below this test's own folder, where ReadSavedPng looks for
        // shot.png.
        options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
        // Built-in messages go to this file, apart from the script's printed lines in the log.
        options.arguments = {"-debugoutput", (data.Path() / "debug.txt").string()};
        options.timeout = std::chrono::seconds(90);
        const RunResult run = RunRunner(game.Build(), options);
        EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
        log = run.log;
        last = run;
        std::ifstream file(data.Path() / "debug.txt");
        debug.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        PngPixels screen;
        EXPECT_TRUE(ReadSavedPng(data.Path(), "shot.png", screen)) << run.Describe();
        return screen;
    }
};

// The calls here take plain numbers and no tile set, so the expected values are bit arithmetic.
// The results are printed in call order, one line each, and compared as one block after the label.
TEST(Tilemaps, TileDataValuesComputeOnTheWordAlone)
{
    TileGame g;
    BytecodeGame::Code& create = g.game.AddCode("gml_Object_oShot_Create_0");
    Script c(create);
    create.Print("values:");
    // 5 with bit 29 set is 0x20000005 = 536870917. The word is kept in global f for the calls that
    // follow.
    c.Keep("f", "tile_set_flip", {S::R(5), S::R(1)});
    create.PushVar(kGlobal, "f").PrintTop();
    c.Print("tile_get_flip", {S::G("f")});
    c.Print("tile_get_index", {S::G("f")});
    // 0.5 still counts as false, so the word comes back as 5 without the flip bit.
    c.Print("tile_set_flip", {S::R(5), S::R(0.5)});
    c.Print("tile_set_index", {S::G("f"), S::R(7)});
    // 0x80000 is bit 19. Setting it as an index keeps it, giving 524288, yet the next call reports
    // the same word as empty: the emptiness test looks just at the bits below it.
    c.Print("tile_set_index", {S::R(0), S::R(0x80000)});
    c.Print("tile_get_empty", {S::R(0x80000)});
    // Emptying clears the index and keeps the transform, leaving 0x20000000 = 536870912.
    c.Print("tile_set_empty", {S::G("f")});
    c.Print("tile_set_mirror", {S::R(3), S::R(1)});
    c.Print("tile_get_mirror", {S::R(kMirror | 3)});
    c.Print("tile_set_rotate", {S::R(kRotate | 3), S::R(0)});
    c.Print("tile_get_rotate", {S::R(kRotate)});
    // Bit 31: the word reads back as a negative number.
    c.Print("tile_set_index", {S::R(-2147483648.0), S::R(1)});
    c.Print("tilemap_get_global_mask", {});
    // The default mask printed above is 0x7FFFFFFF. The new one leaves out the three transform
    // bits and reads back as 268435455.
    c.Do("tilemap_set_global_mask", {S::R(0x0FFFFFFF)});
    c.Print("tilemap_get_global_mask", {});
    g.AddShot({{ev_create, 0, create.Index()}});
    g.Run();
    EXPECT_TRUE(LinesFollow(g.log, "values:",
                            "536870917\n1\n5\n5\n536870919\n524288\n1\n536870912\n268435459\n1\n3\n1\n-2147483647\n2147483647\n"
                            "268435455"))
        << g.log;
}

TEST(Tilemaps, DrawTileDrawsOneCellWithItsTransformsAndFrame)
{
    TileGame g;
    BytecodeGame::Code& draw = g.game.AddCode("gml_Object_oShot_Draw_0");
    Script d(draw);
    // One cell per transform combination of tile 3 (image 4) along row 4.
    for (uint32_t i = 0; i < 8; ++i) {
        // The bits of i choose the transforms: i = 5 is binary 101, so mirror and rotate without
        // flip. The check after the run builds its flags the same way.
        const uint32_t flags = (i & 1 ? kMirror : 0) | (i & 2 ? kFlip : 0) | (i & 4 ? kRotate : 0);
        // Cells are 4 wide and 6 apart, so the gaps keep neighbours from overlapping; the last
        // covers x 46 to 49, inside the 64-pixel window.
        d.Do("draw_tile", {S::R(g.tiles), S::R(flags | 3), S::R(0), S::R(4 + 6 * i), S::R(4)});
    }
    // Frame 5 of 2 is frame 1: image 5; tile 2 has no image in frame 1.
    d.Do("draw_tile", {S::R(g.tiles), S::R(3), S::R(5), S::R(4), S::R(20)});
    // This call is valid but should leave its cell untouched, unlike the two refused calls below,
    // which print -1 and write a message.
    d.Do("draw_tile", {S::R(g.tiles), S::R(2), S::R(1), S::R(10), S::R(20)});
    draw.Print("errors:");
    d.Print("draw_tile", {S::R(99), S::R(1), S::R(0), S::R(0), S::R(0)});
    // Index 6 lies beyond the four tiles 0 to 3.
    d.Print("draw_tile", {S::R(g.tiles), S::R(6), S::R(0), S::R(0), S::R(0)});
    g.AddShot({{ev_draw, 0, draw.Index()}});
    const PngPixels screen = g.Run();
    // Stops the test before pixels are read from a picture that was not loaded.
    ASSERT_EQ(screen.width, 64);
    for (int i = 0; i < 8; ++i) {
        const uint32_t flags = (i & 1 ? kMirror : 0) | (i & 2 ? kFlip : 0) | (i & 4 ? kRotate : 0);
        ExpectCell(screen, 4 + 6 * i, 4, 4, flags, "combination " + std::to_string(i));
    }
    ExpectCell(screen, 4, 20, 5, 0, "frame 5 wraps to frame 1");
    ExpectBlank(screen, 10, 20, 0x000000, "a tile without an image in its frame");
    EXPECT_TRUE(LinesFollow(g.log, "errors:", "-1\n-1")) << g.log;
    EXPECT_NE(g.debug.find("draw_tile() - couldn't find specified tilemap\n"), std::string::npos) << g.debug;
    EXPECT_NE(g.debug.find("draw_tile() - tile index outside tile set count\n"), std::string::npos) << g.debug;
}

// The printed lines after a label, each one value, up to the next label (a
// line ending in ':'); error reports are left out.
std::vector<std::string> ValuesAfter(const std::string& log, const std::string& label)
{
    std::vector<std::string> out;
    // A missing label gives an empty list, which then differs from the expected values and fails
    // the test there.
    size_t at = FindLine(log, label);
    if (at == std::string::npos) return out;
    // Steps over the label and its line break to the first value.
    at += label.size() + 1;
    while (at < log.size()) {
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? log.size() : end + 1;
        // The next label ends the block. That is why tests print "end:" after their last values:
        // without it, later log lines would be taken as values too.
        if (!line.empty() && line.back() == ':') break;
        // Reports appear among the printed values in the log, so skipping them keeps the values in
        // call order; tests check the reports separately.
        if (line.rfind("ERROR!!! :: ", 0) == 0) continue;
        out.push_back(line);
    }
    return out;
}

// One script works on one map from start to end, so the order of calls matters: cells, masks and
// positions set in one block are read in the next. Each label opens a block whose values are
// compared with the list of the same name in want.
TEST(Tilemaps, TilemapBuiltinsReadAndWriteCellsAndReportWrongIds)
{
    TileGame g;
    BytecodeGame::Code& create = g.game.AddCode("gml_Object_oShot_Create_0");
    Script c(create);
    c.Keep("l", "layer_create", {S::R(0), S::T("tiles")});
    // A 5 x 3 map of 4-pixel tiles at (8, 4): it covers x 8..28 and y 4..16.
    c.Keep("t", "layer_tilemap_create", {S::G("l"), S::R(8), S::R(4), S::R(g.tiles), S::R(5), S::R(3)});
    create.Print("sizes:");
    for (const char* getter : {"tilemap_get_width", "tilemap_get_height", "tilemap_get_tileset", "tilemap_get_tile_width",
                               "tilemap_get_tile_height", "tilemap_get_x", "tilemap_get_y", "tilemap_get_mask", "tilemap_get_frame"})
        c.Print(getter, {S::G("t")});
    create.Print("cells:");
    // A new map's cells are 0. The write returns 1 and the read gives kFlip | 3 = 536870915; the
    // two refused writes return 0 and leave the map as it was, and a read outside it gives -1.
    c.Print("tilemap_get", {S::G("t"), S::R(1), S::R(1)});
    c.Print("tilemap_set", {S::G("t"), S::R(kFlip | 3), S::R(1), S::R(1)});
    c.Print("tilemap_get", {S::G("t"), S::R(1), S::R(1)});
    c.Print("tilemap_set", {S::G("t"), S::R(1), S::R(5), S::R(0)});  // x at the width: false, silently
    c.Print("tilemap_set", {S::G("t"), S::R(6), S::R(0), S::R(0)});  // tile 6 of 4: refused
    c.Print("tilemap_get", {S::G("t"), S::R(0), S::R(0)});
    c.Print("tilemap_get", {S::G("t"), S::R(-1), S::R(0)});
    create.Print("masks:");
    // This mask drops the low four bits, yet the cell still reads 536870915: masks do not alter
    // what is stored or what tilemap_get returns.
    c.Do("tilemap_set_mask", {S::G("t"), S::R(0x7FFFFFF0)});
    c.Print("tilemap_get_mask", {S::G("t")});
    c.Print("tilemap_get", {S::G("t"), S::R(1), S::R(1)});  // stored unmasked
    c.Do("tilemap_set_mask", {S::G("t"), S::R(0x7FFFFFFF)});
    // The range test looks at the index after masking, so with a zero mask 6 becomes 0 and passes,
    // while the cell keeps the full word 0x10000006 = 268435462.
    c.Do("tilemap_set_global_mask", {S::R(0)});
    c.Print("tilemap_set", {S::G("t"), S::R(kMirror | 6), S::R(2), S::R(0)});  // every index passes a zero mask
    c.Print("tilemap_get", {S::G("t"), S::R(2), S::R(0)});
    // Must be restored here, or the write of tile 9 further down would be accepted as well.
    c.Do("tilemap_set_global_mask", {S::R(0x7FFFFFFF)});
    create.Print("pixels:");
    // The map starts at (8, 4), so pixel (13, 9) is column 5 / 4 = 1 and row 5 / 4 = 1, the cell
    // written above.
    c.Print("tilemap_get_cell_x_at_pixel", {S::G("t"), S::R(13), S::R(9)});
    c.Print("tilemap_get_cell_y_at_pixel", {S::G("t"), S::R(13), S::R(9)});
    c.Print("tilemap_get_at_pixel", {S::G("t"), S::R(13), S::R(9)});
    c.Print("tilemap_get_at_pixel", {S::G("t"), S::R(28), S::R(5)});  // the right edge is outside
    // Just left of the map: the answer is -1, not column 0.
    c.Print("tilemap_get_cell_x_at_pixel", {S::G("t"), S::R(7.9), S::R(5)});
    // Fractions are rounded down to a cell: 19.5 / 4 gives column 4 and 11.9 / 4 row 2, the map's
    // last cell, which the next call reads.
    c.Print("tilemap_set_at_pixel", {S::G("t"), S::R(2), S::R(27.5), S::R(15.9)});
    c.Print("tilemap_get", {S::G("t"), S::R(4), S::R(2)});
    c.Print("tilemap_set_at_pixel", {S::G("t"), S::R(9), S::R(10), S::R(5)});  // tile 9 of 4: refused
    // With the layer at 100 and the map at 8 inside it, pixel 113 is 5 into the map, column 1
    // again. The offset is taken back afterwards so later positions are the map's own.
    c.Do("layer_x", {S::G("l"), S::R(100)});
    c.Print("tilemap_get_cell_x_at_pixel", {S::G("t"), S::R(113), S::R(9)});  // the layer's offset counts
    c.Do("layer_x", {S::G("l"), S::R(0)});
    c.Do("tilemap_x", {S::G("t"), S::R(20)});
    c.Do("tilemap_y", {S::G("t"), S::R(24)});
    c.Print("tilemap_get_x", {S::G("t")});
    c.Print("tilemap_get_y", {S::G("t")});
    c.Do("tilemap_clear", {S::G("t"), S::R(1)});
    c.Print("tilemap_get", {S::G("t"), S::R(4), S::R(2)});
    create.Print("finding:");
    c.Print("layer_tilemap_exists", {S::G("l"), S::G("t")});
    // Layer names are matched without regard to case.
    c.Print("layer_tilemap_exists", {S::T("TILES"), S::G("t")});
    c.Print("layer_tilemap_exists", {S::G("l"), S::R(9999)});
    c.Print("layer_tilemap_get_id", {S::G("l")});  // a script-made map has no name
    c.Keep("o", "layer_background_create", {S::G("l"), S::R(0)});
    create.Print("wrong ids:");
    c.Print("layer_tilemap_exists", {S::T("nolayer"), S::G("t")});
    c.Print("tilemap_get", {S::R(9999), S::R(0), S::R(0)});
    c.Print("tilemap_set", {S::G("o"), S::R(1), S::R(0), S::R(0)});  // a background element is no tilemap
    c.Print("tilemap_get_frame", {S::R(9999)});
    c.Print("layer_tilemap_create", {S::T("nolayer"), S::R(0), S::R(0), S::R(g.tiles), S::R(1), S::R(1)});
    // A map of zero width still gets an id and reports width 0, but it has no cells: setting
    // returns 0, while clearing and reading return -1 and report an error.
    c.Keep("e", "layer_tilemap_create", {S::G("l"), S::R(0), S::R(0), S::R(g.tiles), S::R(0), S::R(5)});
    c.Print("tilemap_get_width", {S::G("e")});
    c.Print("tilemap_set", {S::G("e"), S::R(1), S::R(0), S::R(0)});
    c.Print("tilemap_clear", {S::G("e"), S::R(0)});
    c.Print("tilemap_get", {S::G("e"), S::R(0), S::R(0)});
    // Tile set 99 does not exist, so calls that need the tile size return -1. Pixel (21, 25) lies
    // inside the map, now at (20, 24), so that refusal comes from the missing tile set and not
    // from the position.
    c.Do("tilemap_tileset", {S::G("t"), S::R(99)});
    c.Print("tilemap_get_tile_width", {S::G("t")});
    c.Print("tilemap_get_at_pixel", {S::G("t"), S::R(21), S::R(25)});
    c.Print("tilemap_set", {S::G("t"), S::R(9), S::R(0), S::R(0)});  // no tile set: no range test
    // Destroyed last, since the calls above need the map; afterwards its id is as unknown as 9999.
    c.Do("layer_tilemap_destroy", {S::G("t")});
    c.Print("tilemap_get_width", {S::G("t")});
    c.Print("layer_tilemap_exists", {S::G("l"), S::G("t")});
    create.Print("end:");
    g.AddShot({{ev_create, 0, create.Index()}});
    g.Run();
    const std::vector<std::pair<const char*, std::vector<std::string>>> want = {
        {"sizes:", {"5", "3", std::to_string(g.tiles), "4", "4", "8", "4", "2147483647", "0"}},
        {"cells:", {"0", "1", "536870915", "0", "0", "0", "-1"}},
        {"masks:", {"2147483632", "536870915", "1", "268435462"}},
        {"pixels:", {"1", "1", "536870915", "-1", "-1", "1", "2", "0", "1", "20", "24", "1"}},
        {"finding:", {"1", "1", "0", "-1"}},
        {"wrong ids:", {"0", "-1", "0", "-1", "-1", "0", "0", "-1", "-1", "-1", "-1", "1", "-1", "0"}},
    };
    for (const auto& [label, values] : want) EXPECT_EQ(ValuesAfter(g.log, label), values) << label << "\n" << g.log;
    // These messages are looked for in the debug console file, while the ERROR!!! lines below are
    // expected in the runner's log.
    for (const char* line : {"tilemap_set() - tile index outside tile set size\n", "tilemap_set_at_pixel() - tile index outside tile set count\n",
                             "layer_tilemap_exists() - specified tilemap not found\n", "tilemap_get() - couldn't find specified tilemap\n",
                             "tilemap_set() - couldn't find specified tilemap\n", "tilemap_get_frame() - couldn't find specified tilemap\n",
                             "layer_tilemap_create() - could not find specified layer in current room\n",
                             "tilemap_set() - tilemap is 0 by 0, not setting anything\n"})
        EXPECT_NE(g.debug.find(line), std::string::npos) << "the debug console says " << line << g.debug;
    ExpectLogLines(g.last, {"ERROR!!! :: tilemap_clear() - tilemap element corrupted",
                            "ERROR!!! :: tilemap_get() - tilemap element corrupted",
                            "ERROR!!! :: tilemap_get_tile_width() - could not find tileset for this map",
                            "ERROR!!! :: tilemap_get_at_pixel() - could not find tileset for this map"});
}

// Makes one element of each kind on a single layer, reads the defaults, sets values and reads them
// back. The three elements live until the last block, because the checks for a wrong kind use them
// against each other.
TEST(Tilemaps, ElementBuiltinsSetAndReadBackgroundSpriteAndTileElements)
{
    TileGame g;
    BytecodeGame::Code& create = g.game.AddCode("gml_Object_oShot_Create_0");
    Script c(create);
    c.Keep("l", "layer_create", {S::R(10), S::T("assets")});
    c.Keep("b", "layer_background_create", {S::G("l"), S::R(0)});
    create.Print("background:");
    c.Print("layer_background_get_id", {S::G("l")});  // the new element has no name
    c.Print("layer_background_exists", {S::G("l"), S::G("b")});
    c.Print("layer_background_exists", {S::T("Assets"), S::G("b")});
    for (const char* getter : {"layer_background_get_visible", "layer_background_get_sprite", "layer_background_get_blend",
                               "layer_background_get_alpha", "layer_background_get_speed", "layer_background_get_xscale"})
        c.Print(getter, {S::G("b")});
    // A blend of -1 reads back as -1 from a background, but as 4294967295, the same 32 bits
    // without a sign, from the sprite and tile elements below.
    c.Do("layer_background_blend", {S::G("b"), S::R(-1)});
    c.Print("layer_background_get_blend", {S::G("b")});
    // 0.3 counts as false here and hides the background, whereas a tile element takes the same 0.3
    // as true.
    c.Do("layer_background_visible", {S::G("b"), S::R(0.3)});
    c.Print("layer_background_get_visible", {S::G("b")});
    // TileGame adds no sprites, so reading back 3 and then 4 shows that the number is stored as
    // given.
    c.Do("layer_background_sprite", {S::G("b"), S::R(3)});
    c.Print("layer_background_get_sprite", {S::G("b")});
    c.Do("layer_background_change", {S::G("b"), S::R(4)});
    c.Print("layer_background_get_sprite", {S::G("b")});
    c.Do("layer_background_htiled", {S::G("b"), S::R(1)});
    c.Print("layer_background_get_htiled", {S::G("b")});
    c.Do("layer_background_xscale", {S::G("b"), S::R(2.5)});
    c.Print("layer_background_get_xscale", {S::G("b")});
    c.Do("layer_background_index", {S::G("b"), S::R(1.5)});
    c.Print("layer_background_get_index", {S::G("b")});
    create.Print("sprite:");
    c.Keep("s", "layer_sprite_create", {S::G("l"), S::R(5), S::R(6), S::R(2)});
    for (const char* getter : {"layer_sprite_get_x", "layer_sprite_get_y", "layer_sprite_get_sprite", "layer_sprite_get_index",
                               "layer_sprite_get_speed", "layer_sprite_get_xscale", "layer_sprite_get_blend", "layer_sprite_get_alpha"})
        c.Print(getter, {S::G("s")});
    c.Do("layer_sprite_blend", {S::G("s"), S::R(-1)});
    c.Print("layer_sprite_get_blend", {S::G("s")});
    c.Do("layer_sprite_angle", {S::G("s"), S::R(90)});
    c.Print("layer_sprite_get_angle", {S::G("s")});
    c.Print("layer_sprite_exists", {S::G("l"), S::G("s")});
    c.Print("layer_sprite_exists", {S::G("l"), S::G("b")});
    c.Print("layer_sprite_get_id", {S::G("l"), S::T("nothing")});
    create.Print("tile:");
    // After the layer come x, y and the sprite, then the region's left, top, width and height, so
    // the region read below is 4, 5, 6, 7.
    c.Keep("e", "layer_tile_create", {S::G("l"), S::R(1), S::R(2), S::R(3), S::R(4), S::R(5), S::R(6), S::R(7)});
    for (const char* getter : {"layer_tile_get_x", "layer_tile_get_y", "layer_tile_get_sprite", "layer_tile_get_visible",
                               "layer_tile_get_xscale", "layer_tile_get_blend"})
        c.Print(getter, {S::G("e")});
    c.Keep("r", "layer_tile_get_region", {S::G("e")});
    // The region comes back as an array, printed here element by element.
    for (int16_t i = 0; i < 4; ++i) create.PushIndex(i).PushVarArray(kGlobal, "r").PrintTop();
    c.Do("layer_tile_region", {S::G("e"), S::R(8), S::R(9), S::R(10), S::R(11)});
    c.Keep("r", "layer_tile_get_region", {S::G("e")});
    create.PushIndex(3).PushVarArray(kGlobal, "r").PrintTop();
    c.Do("layer_tile_visible", {S::G("e"), S::R(0)});
    c.Print("layer_tile_get_visible", {S::G("e")});
    c.Do("layer_tile_visible", {S::G("e"), S::R(0.3)});  // any non-zero shows the tile
    c.Print("layer_tile_get_visible", {S::G("e")});
    c.Do("layer_tile_blend", {S::G("e"), S::R(-1)});
    c.Print("layer_tile_get_blend", {S::G("e")});
    c.Print("layer_tile_exists", {S::G("s")});  // any kind, by id alone
    c.Print("layer_tile_exists", {S::G("l"), S::G("s")});
    c.Print("layer_tile_exists", {S::G("l"), S::G("e")});
    create.Print("wrong ids:");
    // The fallback for an unknown id differs by getter: 1 for visibility, -1 for the sprite index
    // and 0 for a position.
    c.Print("layer_background_get_visible", {S::R(9999)});
    c.Print("layer_sprite_get_index", {S::R(9999)});
    c.Print("layer_tile_get_x", {S::R(9999)});
    c.Print("layer_sprite_get_x", {S::G("e")});  // a tile is no sprite
    // -4 is the language's noone.
    c.Print("layer_instance_get_instance", {S::G("s")});
    c.Print("layer_background_create", {S::T("nolayer"), S::R(0)});
    c.Print("layer_sprite_create", {S::R(9999), S::R(0), S::R(0), S::R(0)});
    create.Print("destroying:");
    // Prints -1 although the element is removed, as the next line confirms.
    c.Print("layer_sprite_destroy", {S::G("b")});  // any kind goes
    c.Print("layer_background_exists", {S::G("l"), S::G("b")});
    c.Do("layer_tile_destroy", {S::G("e")});
    c.Print("layer_tile_exists", {S::G("e")});
    c.Do("layer_sprite_destroy", {S::G("s")});
    c.Print("layer_exists", {S::G("l")});  // a named layer stays when emptied
    create.Print("end:");
    g.AddShot({{ev_create, 0, create.Index()}});
    g.Run();
    const std::vector<std::pair<const char*, std::vector<std::string>>> want = {
        {"background:", {"-1", "1", "1", "1", "0", "-1", "1", "1", "1", "-1", "0", "3", "4", "1", "2.50", "1.50"}},
        {"sprite:", {"5", "6", "2", "0", "1", "1", "4294967295", "1", "4294967295", "90", "1", "0", "-1"}},
        {"tile:", {"1", "2", "3", "1", "1", "4294967295", "4", "5", "6", "7", "11", "0", "1", "4294967295", "1", "0", "1"}},
        {"wrong ids:", {"1", "-1", "0", "0", "-4", "-1", "-1"}},
        {"destroying:", {"-1", "0", "0", "1"}},
    };
    for (const auto& [label, values] : want) EXPECT_EQ(ValuesAfter(g.log, label), values) << label << "\n" << g.log;
    for (const char* line : {"layer_background_create() - could not find specified layer in current room",
                             "layer_sprite_create() - could not find specified layer in current room\n"})
        EXPECT_NE(g.debug.find(line), std::string::npos) << "the debug console says " << line << g.debug;
}

// Two maps, one from the room data and one made by script, are drawn in one frame and checked
// against the animation frame that the game itself prints. The room map spans x 4 to 35 and y 4 to
// 11, so the script map's two places from x 40 stay clear of it.
TEST(Tilemaps, RoomAndScriptTilemapsAreDrawnWithTheirLayersChangedFromCodeAndAnimated)
{
    TileGame g;
    BytecodeGame::Code& create = g.game.AddCode("gml_Object_oShot_Create_0");
    Script c(create);
    // The layer is found by the name given to its record further down; the order in this test does
    // not matter, since the game is built in Run.
    c.Do("layer_x", {S::T("Tiles"), S::R(4)});
    c.Do("layer_y", {S::T("Tiles"), S::R(4)});
    c.Keep("t", "layer_tilemap_get_id", {S::T("Tiles")});
    // Cell (7, 1) lies at x 4 + 7 * 4 = 32 and y 4 + 4 = 8, where the picture is checked below.
    c.Do("tilemap_set", {S::G("t"), S::R(kRotate | 1), S::R(7), S::R(1)});
    // A map made by code, its mirror bits masked away, shown by its layer at
    // (40, 20) and by draw_tilemap at (40, 30).
    c.Keep("l", "layer_create", {S::R(50), S::T("more")});
    c.Do("layer_x", {S::G("l"), S::R(40)});
    c.Do("layer_y", {S::G("l"), S::R(20)});
    c.Keep("m", "layer_tilemap_create", {S::G("l"), S::R(0), S::R(0), S::R(g.tiles), S::R(2), S::R(1)});
    c.Do("tilemap_set", {S::G("m"), S::R(kMirror | 3), S::R(0), S::R(0)});
    c.Do("tilemap_set", {S::G("m"), S::R(kMirror | 3), S::R(1), S::R(0)});
    c.Do("tilemap_set_mask", {S::G("m"), S::R(0x6FFFFFFF)});
    BytecodeGame::Code& draw = g.game.AddCode("gml_Object_oShot_Draw_0");
    Script d(draw);
    // The position given is the place on the screen: the layer's own offset of (40, 20) is not
    // added.
    d.Do("draw_tilemap", {S::G("m"), S::R(40), S::R(30)});
    BytecodeGame::Code& gui = g.game.AddCode("gml_Object_oShot_Draw_64");
    Script u(gui);
    gui.Print("frames:");
    u.Print("tilemap_get_frame", {S::G("t")});
    u.Print("tilemap_get_frame", {S::G("m")});
    gui.Print("end:");
    // Must come before the room's layers are filled in, since AddShot makes the room.
    g.AddShot({{ev_create, 0, create.Index()}, {ev_draw, 0, draw.Index()}, {ev_draw, 64, gui.Index()}});
    RoomRecord& room = g.game.Room(g.room);
    room.layerVersion = 2;
    RoomLayerRecordData tiles;
    tiles.name = "Tiles";
    tiles.id = 10;
    tiles.kind = 4;
    tiles.depth = 100;
    tiles.tileSet = g.tiles;
    tiles.widthCells = 8;
    tiles.heightCells = 2;
    // Row 0: tile 3 once per transform combination; row 1: tiles 1 and 2.
    for (uint32_t i = 0; i < 8; ++i) tiles.cells.push_back(3u | (i & 1 ? kMirror : 0) | (i & 2 ? kFlip : 0) | (i & 4 ? kRotate : 0));
    // Completes the 8 x 2 cells, stored row by row. Index 15, the last 0, is the cell that the
    // create event overwrites.
    tiles.cells.insert(tiles.cells.end(), {1, 2, 0, 0, 0, 0, 0, 0});
    room.layers.push_back(tiles);
    RoomLayerRecordData instances;
    instances.name = "Instances";
    instances.id = 11;
    instances.kind = 2;
    instances.instanceIds = {100001};
    room.layers.push_back(instances);

    const PngPixels screen = g.Run();
    ASSERT_EQ(screen.width, 64);
    const std::vector<std::string> frames = ValuesAfter(g.log, "frames:");
    // Stops here if the values are missing, because the next lines index both.
    ASSERT_EQ(frames.size(), 2u) << g.log;
    EXPECT_EQ(frames[0], frames[1]) << "both maps animate alike";
    // How far the animation has moved depends on the time the first step took, so the frame is
    // read from the log rather than assumed.
    const int frame = static_cast<int>(std::stod(frames[0]));
    ASSERT_TRUE(frame == 0 || frame == 1) << frames[0];
    // Images of tiles 1, 2 and 3 in this frame (0: none).
    const uint32_t image[4] = {0, frame == 0 ? 1u : 2u, frame == 0 ? 3u : 0u, frame == 0 ? 4u : 5u};
    for (int i = 0; i < 8; ++i) {
        const uint32_t flags = (i & 1 ? kMirror : 0) | (i & 2 ? kFlip : 0) | (i & 4 ? kRotate : 0);
        ExpectCell(screen, 4 + 4 * i, 4, image[3], flags, "room map, combination " + std::to_string(i));
    }
    ExpectCell(screen, 4, 8, image[1], 0, "room map, tile 1");
    // Tile 2 has an image in frame 0 alone. In frame 1 its place must match the pixel at (60, 44),
    // a spot that neither map covers.
    if (image[2] != 0) ExpectCell(screen, 8, 8, image[2], 0, "room map, tile 2");
    else ExpectBlank(screen, 8, 8, screen.At(60, 44), "room map, tile 2 without an image in frame 1");
    ExpectCell(screen, 32, 8, image[1], kRotate, "the cell set from code");
    // At y 20 the map is drawn by its layer, at y 30 by draw_tilemap. Expecting no flags in both
    // places shows that the map's mask, which lacks bit 28, applies to either way of drawing.
    for (const int y : {20, 30}) {
        ExpectCell(screen, 40, y, image[3], 0, "the script map with its mirror masked, at y " + std::to_string(y));
        ExpectCell(screen, 44, y, image[3], 0, "its second cell, at y " + std::to_string(y));
    }
}

}  // namespace
