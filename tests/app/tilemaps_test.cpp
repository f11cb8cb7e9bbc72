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

constexpr int kGuiEnd = 75;
constexpr uint32_t kMirror = 0x10000000, kFlip = 0x20000000, kRotate = 0x40000000;

// The tile set: 4 x 4 tiles with a 1-pixel border, 3 columns, 2 rows, every
// pixel distinct; 2 frames per tile: tile 1 shows images 1 then 2, tile 2
// image 3 then nothing, tile 3 images 4 then 5.
constexpr int kTile = 4, kBorder = 1, kColumns = 3, kRows = 2;
constexpr int kImageW = kColumns * (kTile + 2 * kBorder), kImageH = kRows * (kTile + 2 * kBorder);

uint32_t ImagePixel(uint32_t n, int px, int py)
{
    return (n * 40u + 20u) << 16 | static_cast<uint32_t>(px * 60 + 10) << 8 | static_cast<uint32_t>(py * 60 + 10);
}

std::vector<uint8_t> TileSetImage()
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < kImageH; ++y) {
        for (int x = 0; x < kImageW; ++x) {
            const int cx = x % (kTile + 2 * kBorder) - kBorder, cy = y % (kTile + 2 * kBorder) - kBorder;
            const uint32_t n = static_cast<uint32_t>(y / (kTile + 2 * kBorder) * kColumns + x / (kTile + 2 * kBorder));
            const bool border = cx < 0 || cy < 0 || cx >= kTile || cy >= kTile;
            const uint32_t c = border ? 0xFF00FFu : ImagePixel(n, cx, cy);
            rgba.insert(rgba.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 255});
        }
    }
    return rgba;
}

// What screen pixel (sx, sy) of a cell showing image n with these flags holds.
uint32_t CellPixel(uint32_t n, uint32_t flags, int sx, int sy)
{
    int px = sx, py = sy;
    if ((flags & kRotate) != 0) px = sy, py = kTile - 1 - sx;
    if ((flags & kMirror) != 0) px = kTile - 1 - px;
    if ((flags & kFlip) != 0) py = kTile - 1 - py;
    return ImagePixel(n, px, py);
}

void ExpectCell(const PngPixels& screen, int x, int y, uint32_t n, uint32_t flags, const std::string& what)
{
    for (int sy = 0; sy < kTile; ++sy) {
        for (int sx = 0; sx < kTile; ++sx) {
            ASSERT_EQ(screen.At(x + sx, y + sy), CellPixel(n, flags, sx, sy))
                << what << ": pixel (" << sx << ", " << sy << ") of the cell at (" << x << ", " << y << ")";
        }
    }
}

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
    BytecodeGame game;
    int tiles = 0, shot = 0, room = 0;
    std::string log;
    // The debug console's lines (built-in messages).
    std::string debug;

    TileGame()
    {
        game.Header().windowWidth = 64;
        game.Header().windowHeight = 48;
        game.Header().majorVersion = 2;
        const int page = game.AddTexturePage(EncodePng(kImageW, kImageH, TileSetImage()));
        const auto w = static_cast<int16_t>(kImageW), h = static_cast<int16_t>(kImageH);
        const int entry = game.AddPageEntry(TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(page)});
        BackgroundRecord b;
        b.name = "bgTiles";
        b.tileSet = BackgroundTileSet{2, kTile, kTile, kBorder, kBorder, kColumns, 2, 0, {0, 0, 1, 2, 3, 0, 4, 5}};
        tiles = game.AddBackground(b, entry);
    }

    // oShot with the test's events, in a room of its own.
    void AddShot(std::vector<BytecodeGame::EventCode> events)
    {
        BytecodeGame::Code& end = game.AddCode("gml_Object_oShot_Draw_75");
        Script e(end);
        e.Do("screen_save", {S::T("shot.png")});
        e.Do("game_end", {});
        events.push_back({ev_draw, kGuiEnd, end.Index()});
        shot = game.AddObject("oShot", events);
        room = game.AddRoom("rm_tiles");
        RoomRecord& r = game.Room(room);
        r.width = 64;
        r.height = 48;
        r.showColour = true;
        r.colour = 0x000000;
        game.AddInstance(room, shot, 0, 0);
    }

    PngPixels Run()
    {
        TempFolder data("zb_tilemaps");
        RunOptions options;
        options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
        options.arguments = {"-debugoutput", (data.Path() / "debug.txt").string()};
        options.timeout = std::chrono::seconds(90);
        const RunResult run = RunRunner(game.Build(), options);
        EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
        log = run.log;
        std::ifstream file(data.Path() / "debug.txt");
        debug.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        PngPixels screen;
        EXPECT_TRUE(ReadSavedPng(data.Path(), "shot.png", screen)) << run.Describe();
        return screen;
    }
};

TEST(Tilemaps, TileDataValuesComputeOnTheWordAlone)
{
    TileGame g;
    BytecodeGame::Code& create = g.game.AddCode("gml_Object_oShot_Create_0");
    Script c(create);
    create.Print("values:");
    c.Keep("f", "tile_set_flip", {S::R(5), S::R(1)});
    create.PushVar(kGlobal, "f").PrintTop();
    c.Print("tile_get_flip", {S::G("f")});
    c.Print("tile_get_index", {S::G("f")});
    c.Print("tile_set_flip", {S::R(5), S::R(0.5)});
    c.Print("tile_set_index", {S::G("f"), S::R(7)});
    c.Print("tile_set_index", {S::R(0), S::R(0x80000)});
    c.Print("tile_get_empty", {S::R(0x80000)});
    c.Print("tile_set_empty", {S::G("f")});
    c.Print("tile_set_mirror", {S::R(3), S::R(1)});
    c.Print("tile_get_mirror", {S::R(kMirror | 3)});
    c.Print("tile_set_rotate", {S::R(kRotate | 3), S::R(0)});
    c.Print("tile_get_rotate", {S::R(kRotate)});
    // Bit 31: the word reads back as a negative number.
    c.Print("tile_set_index", {S::R(-2147483648.0), S::R(1)});
    c.Print("tilemap_get_global_mask", {});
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
        const uint32_t flags = (i & 1 ? kMirror : 0) | (i & 2 ? kFlip : 0) | (i & 4 ? kRotate : 0);
        d.Do("draw_tile", {S::R(g.tiles), S::R(flags | 3), S::R(0), S::R(4 + 6 * i), S::R(4)});
    }
    // Frame 5 of 2 is frame 1: image 5; tile 2 has no image in frame 1.
    d.Do("draw_tile", {S::R(g.tiles), S::R(3), S::R(5), S::R(4), S::R(20)});
    d.Do("draw_tile", {S::R(g.tiles), S::R(2), S::R(1), S::R(10), S::R(20)});
    draw.Print("errors:");
    d.Print("draw_tile", {S::R(99), S::R(1), S::R(0), S::R(0), S::R(0)});
    d.Print("draw_tile", {S::R(g.tiles), S::R(6), S::R(0), S::R(0), S::R(0)});
    g.AddShot({{ev_draw, 0, draw.Index()}});
    const PngPixels screen = g.Run();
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

}  // namespace
