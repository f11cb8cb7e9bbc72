// Sprites written as one record each through the runner executable: frames
// trimmed on their page, mirrored, flipped, turned and cut to a part, drawn
// by the sprite built-ins, by instances in the room's draw stage and as room
// tiles, leave the pixels that draw_sprite_general and
// draw_background_general (which keep the four-vertex quads) leave for the
// same rectangles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

// Plays the container with a data folder of its own and returns the screen
// it saved as "shot.png".
PngPixels ShotOf(const std::vector<uint8_t>& container, const char* folder)
{
    TempFolder data(folder);
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(container, options);
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    PngPixels screen;
    EXPECT_TRUE(ReadSavedPng(data.Path(), "shot.png", screen)) << run.Describe();
    return screen;
}


using S = Script;

constexpr int kPageSpritesWidth = 128, kPageSpritesHeight = 64;
constexpr double kWhite = 0xFFFFFF;

// 16 x 8, no two texels alike, so a texel off by one shows.
std::vector<uint8_t> PageSpritesPage()
{
    std::vector<uint8_t> rgba;
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 16; ++u) {
            rgba.insert(rgba.end(), {static_cast<uint8_t>(40 + u * 13), static_cast<uint8_t>(40 + v * 25),
                                     static_cast<uint8_t>(255 - u * 7 - v * 11), 255});
        }
    }
    return rgba;
}

// How a case is drawn: by the writers that make page sprites, or by the
// general forms with four equal colours.
enum class Form { Sprites, General };

struct PageGame {
    BytecodeGame game;
    int whole = 0, trimmed = 0, trimmedAtOrigin = 0, background = 0, painter = 0, self = 0, turnedSelf = 0, room = 0;

    // sWhole: all 8 x 8 of the page's left half; sTrimmed: an 8 x 8 frame of
    // which the page holds the 6 x 7 from (1, 1), its origin (3, 2);
    // sTrimmedAtOrigin: the same frame, origin (0, 0).
    explicit PageGame(Form form)
    {
        game.Header().windowWidth = kPageSpritesWidth;
        game.Header().windowHeight = kPageSpritesHeight;
        const int page = game.AddTexturePage(EncodePng(16, 8, PageSpritesPage()));
        const int wholeEntry = game.AddPageEntry(TexturePageEntry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, static_cast<int16_t>(page)});
        const int trimmedEntry = game.AddPageEntry(TexturePageEntry{8, 0, 6, 7, 1, 1, 6, 7, 8, 8, static_cast<int16_t>(page)});
        const auto sprite = [&](const char* name, int entry, int xOrigin, int yOrigin) {
            SpriteRecord s;
            s.name = name;
            s.width = s.height = 8;
            s.bboxRight = s.bboxBottom = 7;
            s.xOrigin = xOrigin;
            s.yOrigin = yOrigin;
            return game.AddSprite(s, {entry});
        };
        whole = sprite("sWhole", wholeEntry, 0, 0);
        trimmed = sprite("sTrimmed", trimmedEntry, 3, 2);
        trimmedAtOrigin = sprite("sTrimmedAtOrigin", trimmedEntry, 0, 0);
        BackgroundRecord b;
        b.name = "bgWhole";
        background = game.AddBackground(b, wholeEntry);

        BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
        Script d(draw);
        const auto general = [&](int s, double left, double top, double w, double h, double x, double y, double xs, double ys,
                                 double angle) {
            d.Do("draw_sprite_general", {S::R(s), S::R(0), S::R(left), S::R(top), S::R(w), S::R(h), S::R(x), S::R(y), S::R(xs),
                                         S::R(ys), S::R(angle), S::R(kWhite), S::R(kWhite), S::R(kWhite), S::R(kWhite), S::R(1)});
        };
        if (form == Form::Sprites) {
            // The trimmed frame at its origin.
            d.Do("draw_sprite", {S::R(trimmed), S::R(0), S::R(10), S::R(10)});
            // Trimmed, mirrored and stretched; untrimmed, mirrored and
            // stretched by a fraction (one that puts no pixel centre exactly
            // between two texels, where either form may take either).
            d.Do("draw_sprite_ext", {S::R(trimmedAtOrigin), S::R(0), S::R(40), S::R(6), S::R(-2), S::R(2), S::R(0), S::R(kWhite), S::R(1)});
            d.Do("draw_sprite_ext", {S::R(whole), S::R(0), S::R(40), S::R(30), S::R(-1.3), S::R(1.25), S::R(0), S::R(kWhite), S::R(1)});
            // Flipped and turned.
            d.Do("draw_sprite_ext", {S::R(whole), S::R(0), S::R(70), S::R(20), S::R(1.25), S::R(-1), S::R(30), S::R(kWhite), S::R(1)});
            // A part inside the trimmed frame's pixels.
            d.Do("draw_sprite_part", {S::R(trimmedAtOrigin), S::R(0), S::R(2), S::R(1), S::R(4), S::R(5), S::R(100), S::R(6)});
            // A part starting in the trimmed margin, mirrored.
            d.Do("draw_sprite_part_ext", {S::R(trimmedAtOrigin), S::R(0), S::R(0), S::R(0), S::R(6), S::R(6), S::R(120), S::R(40),
                                          S::R(-2), S::R(1), S::R(kWhite), S::R(1)});
        } else {
            // The trimmed frame's pixels start one in and one down.
            general(trimmedAtOrigin, 0, 0, 8, 8, 10 - 3, 10 - 2, 1, 1, 0);
            // The general form moves a trimmed frame by whole pixels only: the
            // trimmed ones keep to whole scales.
            general(trimmedAtOrigin, 0, 0, 8, 8, 40, 6, -2, 2, 0);
            general(whole, 0, 0, 8, 8, 40, 30, -1.3, 1.25, 0);
            general(whole, 0, 0, 8, 8, 70, 20, 1.25, -1, 30);
            general(trimmedAtOrigin, 2, 1, 4, 5, 100, 6, 1, 1, 0);
            general(trimmedAtOrigin, 0, 0, 6, 6, 120, 40, -2, 1, 0);
            // What the instances and the tile below draw.
            general(trimmedAtOrigin, 0, 0, 8, 8, 20 - 3, 40 - 2, 1, 1, 0);
            general(whole, 0, 0, 8, 8, 50, 44, -1, 1, 90);
            d.Do("draw_background_general", {S::R(background), S::R(1), S::R(2), S::R(5), S::R(4), S::R(86), S::R(50), S::R(2),
                                             S::R(1), S::R(0), S::R(kWhite), S::R(kWhite), S::R(kWhite), S::R(kWhite), S::R(1)});
        }
        BytecodeGame::Code& end = game.AddCode("gml_Object_oPainter_Draw_75");
        Script e(end);
        e.Do("screen_save", {S::T("shot.png")});
        e.Do("game_end", {});
        painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}, {ev_draw, 75, end.Index()}});

        room = game.AddRoom("rm_pages");
        game.Room(room).width = kPageSpritesWidth;
        game.Room(room).height = kPageSpritesHeight;
        game.AddInstance(room, painter, 0, 0);
        if (form == Form::Sprites) {
            // Instances with no draw event draw their own sprites: plain, and mirrored and turned.
            self = game.AddObject("oSelf");
            game.Object(self).sprite = trimmed;
            game.AddInstance(room, self, 20, 40);
            turnedSelf = game.AddObject("oTurnedSelf");
            game.Object(turnedSelf).sprite = whole;
            game.AddInstance(room, turnedSelf, 50, 44);
            RoomInstanceRecord& turned = game.Room(room).instances.back();
            turned.xscale = -1.0f;
            turned.rotation = 90.0f;
            RoomTileRecordData tile;
            tile.x = 86;
            tile.y = 50;
            tile.background = background;
            tile.sourceX = 1;
            tile.sourceY = 2;
            tile.width = 5;
            tile.height = 4;
            tile.xscale = 2.0f;
            game.Room(room).tiles.push_back(tile);
        }
    }

    PngPixels Run() { return ShotOf(game.Build(), "zb_page_sprites"); }
};

TEST(PageSpriteDrawing, TrimmedMirroredTurnedAndPartSpritesLeaveTheGeneralQuadsPixels)
{
    const PngPixels sprites = PageGame(Form::Sprites).Run();
    const PngPixels quads = PageGame(Form::General).Run();
    ASSERT_EQ(sprites.width, kPageSpritesWidth);
    EXPECT_EQ(FirstDifference(sprites, quads, "the general quads"), "");

    // Something of each case is drawn: the picture is not all background.
    const std::vector<std::pair<int, int>> inside = {{8, 9}, {35, 10}, {35, 32}, {75, 14}, {101, 7}, {115, 42}, {18, 39}, {53, 47}, {90, 51}};
    for (const auto& [x, y] : inside) EXPECT_NE(sprites.At(x, y), 0u) << "at (" << x << ", " << y << ")";
}

// Unturned squares of the whole frame at fractions of a pixel, whole-pixel
// sizes and between them, mirrored and flipped, some tinted: drawn by
// draw_sprite_ext into the screen and into a surface (shown beside them),
// and by draw_sprite_general as quads.
PngPixels RunSquares(Form form)
{
    struct Square {
        double x, y, xscale, yscale, colour;
    };
    // Pixel centres are at room coordinates of half a pixel: some edges
    // fall on them, and no pixel centre falls between two texels inside a
    // square, where either form may take either.
    const Square squares[] = {
        {4.25, 3.75, 1, 1, kWhite},      {16.4, 4.125, -1, 1, kWhite},    {28.7, 5.3, 1, -1, kWhite},
        {40.6, 6.25, -2, 2, kWhite},     {4.3, 20.6, 1.5, 1.5, kWhite},   {24.125, 22.875, 1.3, 1.3, kWhite},
        {36.5, 18.5, 2.7, 2.7, 0x40FF80}, {4.5, 46.5, 2.3, -2.3, kWhite}, {30.6, 44.2, -1.6, -1.6, 0x8080FF},
    };
    BytecodeGame game;
    game.Header().windowWidth = kPageSpritesWidth;
    game.Header().windowHeight = kPageSpritesHeight;
    const int page = game.AddTexturePage(EncodePng(16, 8, PageSpritesPage()));
    const int entry = game.AddPageEntry(TexturePageEntry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, static_cast<int16_t>(page)});
    SpriteRecord record;
    record.name = "sWhole";
    record.width = record.height = 8;
    record.bboxRight = record.bboxBottom = 7;
    const int sprite = game.AddSprite(record, {entry});

    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    Script d(draw);
    const auto drawAll = [&] {
        for (const Square& q : squares) {
            if (form == Form::Sprites) {
                d.Do("draw_sprite_ext", {S::R(sprite), S::R(0), S::R(q.x), S::R(q.y), S::R(q.xscale), S::R(q.yscale), S::R(0),
                                         S::R(q.colour), S::R(1)});
            } else {
                d.Do("draw_sprite_general", {S::R(sprite), S::R(0), S::R(0), S::R(0), S::R(8), S::R(8), S::R(q.x), S::R(q.y),
                                             S::R(q.xscale), S::R(q.yscale), S::R(0), S::R(q.colour), S::R(q.colour),
                                             S::R(q.colour), S::R(q.colour), S::R(1)});
            }
        }
    };
    drawAll();
    d.Keep("surface", "surface_create", {S::R(64), S::R(kPageSpritesHeight)});
    d.Do("surface_set_target", {S::G("surface")});
    d.Do("draw_clear_alpha", {S::R(0), S::R(1)});
    drawAll();
    d.Do("surface_reset_target", {});
    d.Do("draw_surface", {S::G("surface"), S::R(64), S::R(0)});
    BytecodeGame::Code& end = game.AddCode("gml_Object_oPainter_Draw_75");
    Script e(end);
    e.Do("screen_save", {S::T("shot.png")});
    e.Do("game_end", {});
    const int painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}, {ev_draw, 75, end.Index()}});
    const int room = game.AddRoom("rm_squares");
    game.Room(room).width = kPageSpritesWidth;
    game.Room(room).height = kPageSpritesHeight;
    game.AddInstance(room, painter, 0, 0);

    return ShotOf(game.Build(), "zb_page_squares");
}

TEST(PageSpriteDrawing, UnturnedSquaresAtFractionsOfAPixelMirroredIntoTheScreenAndASurfaceLeaveTheQuadsPixels)
{
    const PngPixels sprites = RunSquares(Form::Sprites);
    const PngPixels quads = RunSquares(Form::General);
    ASSERT_EQ(sprites.width, kPageSpritesWidth);
    EXPECT_EQ(FirstDifference(sprites, quads, "the general quads"), "");
    // Each square is there, on the screen and in the surface beside it.
    const std::vector<std::pair<int, int>> inside = {{6, 5}, {13, 6}, {30, 2}, {30, 10}, {8, 24}, {27, 25}, {45, 27}, {10, 40}, {26, 39}};
    for (const auto& [x, y] : inside) {
        EXPECT_NE(sprites.At(x, y), 0u) << "on the screen at (" << x << ", " << y << ")";
        EXPECT_NE(sprites.At(x + 64, y), 0u) << "in the surface at (" << x << ", " << y << ")";
    }
}

}  // namespace
