// Drawing through the runner executable: a writer-made container whose TXTR
// holds a PNG page and whose TPAG entries crop it; instances draw their
// sprites' page entries and a draw event saves the screen.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runner/asset/sprite.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/display.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/tpage_draw.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/runner_harness.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

// An 8 x 8 page: the left half red, the right half green.
std::vector<uint8_t> TwoColourPage()
{
    // Four bytes per pixel, row by row from the top, so pixel (5, 2) starts at byte (2 * 8 + 5) *
    // 4 = 84.
    std::vector<uint8_t> rgba(8 * 8 * 4);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = &rgba[static_cast<size_t>(y * 8 + x) * 4];
            p[0] = x < 4 ? 255 : 0;
            p[1] = x < 4 ? 0 : 255;
            p[2] = 0;
            p[3] = 255;
        }
    }
    return EncodePng(8, 8, rgba);
}

// The whole path runs in one frame of a separate process: the two sprite objects have no draw
// event of their own, oShot saves what they left on the screen, and the test then probes the saved
// file. The probes sit on both sides of each sprite's edges, so a shift or a wrong size by one
// pixel shows up.
TEST(GraphicsRunner, SpritesDrawTheirPageEntriesAndADrawEventSavesTheScreen)
{
    BytecodeGame game;
    game.Header().windowWidth = 48;
    game.Header().windowHeight = 24;
    const int page = game.AddTexturePage(TwoColourPage());
    // The red half whole; a 4 x 4 part of the green half cropped from an 8 x 8 image at (2, 1).
    const int red = game.AddPageEntry(TexturePageEntry{0, 0, 4, 8, 0, 0, 4, 8, 4, 8, static_cast<int16_t>(page)});
    // With the instance at (20, 5) and image_xscale 2, the crop offset is scaled too: the left
    // edge is 20 + 2 * 2 = 24 and the width 4 * 2 = 8, giving columns 24 to 31. Vertically the
    // scale stays 1, so rows run from 5 + 1 = 6 to 9.
    const int green = game.AddPageEntry(TexturePageEntry{4, 2, 4, 4, 2, 1, 4, 4, 8, 8, static_cast<int16_t>(page)});
    SpriteRecord sRed;
    sRed.name = "sRed";
    sRed.width = 4;
    sRed.height = 8;
    SpriteRecord sGreen;
    sGreen.name = "sGreen";
    sGreen.width = 8;
    sGreen.height = 8;
    const int redSprite = game.AddSprite(sRed, {red});
    const int greenSprite = game.AddSprite(sGreen, {green});

    BytecodeGame::Code& greenCreate = game.AddCode("gml_Object_oGreen_Create_0");
    greenCreate.PushReal(2.0).PopBuiltin("image_xscale");
    // Half grey multiplies the page's green of 255 down to about 0x80, which is why the probes
    // expect 0x008000.
    greenCreate.PushInt(0x808080).PopBuiltin("image_blend");
    BytecodeGame::Code& shot = game.AddCode("gml_Object_oShot_Draw_0");
    shot.PushText("shot.png").CallAndDrop("screen_save", 1);
    // Ending the game in the same event keeps the run to the one drawn frame that was saved.
    shot.CallAndDrop("game_end", 0);

    const int oRed = game.AddObject("oRed");
    game.Object(oRed).sprite = redSprite;
    game.Object(oRed).depth = 10;
    const int oGreen = game.AddObject("oGreen", {{ev_create, 0, greenCreate.Index()}});
    game.Object(oGreen).sprite = greenSprite;
    game.Object(oGreen).depth = 5;
    const int oShot = game.AddObject("oShot", {{ev_draw, 0, shot.Index()}});
    // Greater depths draw first, so the lowest one puts the screen save after both sprites. The
    // instance is added to the room first, so the order of creation cannot be what makes this
    // work.
    game.Object(oShot).depth = -10;
    const int room = game.AddRoom("rm_draw");
    game.Room(room).width = 48;
    game.Room(room).height = 24;
    game.AddInstance(room, oShot);
    game.AddInstance(room, oGreen, 20, 5);
    game.AddInstance(room, oRed, 10, 5);

    // The folder receives the game's save area through XDG_DATA_HOME and must stay alive until the
    // picture has been read back from it below.
    TempFolder data("zb_graphics_runner");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();

    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image)) << "screen_save wrote the file in the save area\n" << run.Describe();
    // The size is settled before the probes, whose coordinates are window pixels and would mean
    // nothing in a picture of another size.
    ASSERT_EQ(image.width, 48);
    ASSERT_EQ(image.height, 24);

    const std::vector<PixelProbe> probes = {
        {10, 5, 0xFF0000, "the red entry's top-left pixel at the instance's position"},
        {13, 12, 0xFF0000, "its bottom-right pixel, 4 x 8 later"},
        {14, 5, 0x000000, "nothing right of it"},
        {9, 5, 0x000000, "nothing left of it"},
        {10, 13, 0x000000, "nothing below it"},
        {10, 4, 0x000000, "nothing above it"},
        {24, 6, 0x008000, "the green entry starts at its crop offset times the scale, blended half"},
        {31, 9, 0x008000, "and ends 4 x 2 wide, 4 high"},
        {23, 6, 0x000000, "nothing left of the cropped entry"},
        {32, 6, 0x000000, "nothing right of it"},
        {24, 5, 0x000000, "nothing above it"},
        {24, 10, 0x000000, "nothing below it"},
    };
    // Red and blue must match exactly and only green may be off by one: 0x007F00 passes for
    // 0x008000, while 0x018000 does not.
    for (const PixelProbe& p : probes) {
        const uint32_t got = image.At(p.x, p.y);
        // The blend of 0x80 may round either way on the way through the GPU.
        const bool near = std::abs(static_cast<int>((got >> 8) & 0xFF) - static_cast<int>((p.colour >> 8) & 0xFF)) <= 1 &&
                          (got & 0xFF00FF) == (p.colour & 0xFF00FF);
        EXPECT_TRUE(near) << p.what << " at (" << p.x << ", " << p.y << "): 0x" << std::hex << got;
    }
}

}  // namespace

// ---- Page entries of a loaded container, drawn on the device ---------------

namespace {

constexpr int kScreenWidth = 64;
constexpr int kScreenHeight = 48;
// No real pixel can equal this value, since Screen() clears the top byte of what it reads.
constexpr uint32_t kDontCare = 0xFFFFFFFFu;

// A 16 x 16 page of four quadrants: red, green / blue, white.
std::vector<uint8_t> QuadrantPage()
{
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &rgba[static_cast<size_t>(y * 16 + x) * 4];
            const bool right = x >= 8, bottom = y >= 8;
            // Red is set in the top left and bottom right quadrants, green in the top right and
            // bottom right, blue in the whole bottom half. The bottom right one therefore gets all
            // three and is white.
            p[0] = !bottom && !right ? 255 : bottom && right ? 255 : 0;
            p[1] = !bottom && right ? 255 : bottom && right ? 255 : 0;
            p[2] = bottom ? 255 : 0;
            p[3] = 255;
        }
    }
    return EncodePng(16, 16, rgba);
}

// The screen as 0xRRGGBB.
std::vector<uint32_t> Screen()
{
    int w = kScreenWidth, h = kScreenHeight;
    uint32_t* block = GR_D3D_ReadScreenPixels(kScreenWidth, kScreenHeight, 0, 0, &w, &h);
    // The filler stays only when the read gives no block. It matches none of the colours expected
    // below, so a failed read shows up as wrong pixels instead of a null access.
    std::vector<uint32_t> out(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0xDEAD);
    if (block == nullptr) return out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = block[i] & 0xFFFFFFu;
    // The block belongs to the caller and came from the runner's memory manager, so it goes back
    // there once copied.
    MemoryManager_Free(block);
    return out;
}

// Every pixel against the expected colour (kDontCare: either), each channel within tolerance.
void ExpectScreen(const char* what, uint32_t (*expected)(int x, int y), int tolerance = 0)
{
    // The screen is read once per call and compared whole, so a stray pixel far from the drawn
    // shape fails as well.
    const std::vector<uint32_t> screen = Screen();
    int wrong = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const uint32_t want = expected(x, y), got = screen[static_cast<size_t>(y * kScreenWidth + x)];
            if (want == kDontCare) continue;
            bool same = true;
            // Channels are compared one by one, because a difference of the packed values would
            // mix them: with tolerance 1, 0x808080 is accepted for 0x7F7F7F.
            for (int shift = 0; shift < 24; shift += 8) {
                same = same && std::abs(static_cast<int>((want >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF)) <= tolerance;
            }
            // The count goes up for each wrong pixel but only the first four are printed, so a
            // misplaced shape does not flood the log. The total is reported by the final check.
            if (!same && ++wrong <= 4) {
                ADD_FAILURE() << what << ": (" << x << ", " << y << ") is 0x" << std::hex << got << ", not 0x" << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << what;
}

// Right and bottom are exclusive: 20 to 28 covers the eight columns 20 to 27, so a rectangle's
// size is the plain difference of its edges.
bool In(int x, int y, int left, int top, int right, int bottom) { return x >= left && x < right && y >= top && y < bottom; }

}  // namespace

// Unlike the test above, this one loads the container in its own process and calls the drawing
// functions directly. Each step clears the screen, draws, and compares all pixels, so steps do not
// depend on each other's picture, only on the viewport, view and blend mode left set.
TEST(GraphicsPages, EntriesOfALoadedContainerDrawCroppedScaledRotatedColouredAndBlended)
{
    BytecodeGame game;
    game.Header().windowWidth = kScreenWidth;
    game.Header().windowHeight = kScreenHeight;
    // Narrowed once here because the braced entries below would not compile with a plain int for
    // their 16-bit page field.
    const int16_t page = static_cast<int16_t>(game.AddTexturePage(QuadrantPage()));
    const int entries[] = {
        game.AddPageEntry(TexturePageEntry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, page}),     // red
        game.AddPageEntry(TexturePageEntry{8, 0, 8, 8, 3, 2, 8, 8, 16, 16, page}),   // green, cropped from 16 x 16
        game.AddPageEntry(TexturePageEntry{8, 8, 8, 8, 0, 0, 8, 8, 8, 8, page}),     // white
        game.AddPageEntry(TexturePageEntry{0, 0, 8, 4, 0, 0, 8, 4, 8, 4, page}),     // the red quadrant's top half
    };
    // One sprite per entry, added in the same order, so sprite 0 holds the first entry and sprite
    // 3 the last. The lookups after loading rely on this.
    for (const int entry : entries) {
        SpriteRecord sprite;
        sprite.name = std::to_string(entry);
        sprite.name.insert(0, "spr");
        game.AddSprite(sprite, {entry});
    }
    const int room = game.AddRoom("rm");
    game.Room(room).width = kScreenWidth;
    game.Room(room).height = kScreenHeight;
    RunnerHarness harness;
    const LoadResult loaded = harness.Load(game.Build());
    ASSERT_TRUE(loaded.ok) << loaded.message;
    ASSERT_NE(GR_Device(), nullptr);
    // Goes through the loaded sprite's first frame rather than the entry numbers above, so the
    // link from sprite to page entry is tested too.
    auto entry = [](int sprite) { return GR_TPage_FromOffset(Sprite_Data(sprite)->m_frames.at(0)); };
    const TPageEntry* red = entry(0);
    const TPageEntry* green = entry(1);
    const TPageEntry* white = entry(2);
    const TPageEntry* redHalf = entry(3);
    ASSERT_TRUE(red && green && white && redHalf) << "the sprites' frames are entries of the TPAG table";
    ASSERT_TRUE(GR_Texture_Exists(red->page)) << "the page field now holds the page's texture id";

    // The draws below rely on this open scene; the test never begins one itself.
    ASSERT_EQ(GR_D3D_GetSceneDepth(), 1) << "the start-up opened the first frame";
    GR_D3D_SetViewport(0, 0, kScreenWidth, kScreenHeight);
    // View and viewport have the same size and corner, so one unit in the draw calls is one pixel
    // and expected rectangles can be written in draw coordinates.
    GR_D3D_SetView(0, 0, kScreenWidth, kScreenHeight, 0);
    auto clear = [] { GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7); };

    clear();
    ASSERT_TRUE(GR_TPage_DrawExt(red, 0, 0, 20, 10, 1, 1, 0, 0xFFFFFF, 1));
    ExpectScreen("a whole entry at integer coordinates", [](int x, int y) { return In(x, y, 20, 10, 28, 18) ? 0xFF0000u : 0u; });

    clear();
    // The left edge is 30 - 4 + 3 = 29 and the top 20 - 4 + 2 = 18: position, less the origin,
    // plus the entry's crop offset.
    GR_TPage_DrawExt(green, 4, 4, 30, 20, 1, 1, 0, 0xFFFFFF, 1);
    ExpectScreen("a cropped entry placed by its offsets and origin",
                 [](int x, int y) { return In(x, y, 29, 18, 37, 26) ? 0x00FF00u : 0u; });

    clear();
    GR_TPage_DrawExt(red, 0, 0, 5, 5, 2, 3, 0, 0xFFFFFF, 1);
    ExpectScreen("a scaled entry", [](int x, int y) { return In(x, y, 5, 5, 21, 29) ? 0xFF0000u : 0u; });

    clear();
    // The angle is in radians. The 8 x 4 entry stands upright after the turn, ideally over columns
    // 40 to 43 and rows 22 to 29. Its edges may round to either side, so only the area one pixel
    // inside must be red, a ring around the edge is left open, and all beyond it must be black.
    GR_TPage_DrawExt(redHalf, 0, 0, 40, 30, 1, 1, 3.14159265f / 2, 0xFFFFFF, 1);
    ExpectScreen("a quarter turn counter-clockwise about the position", [](int x, int y) {
        if (In(x, y, 41, 23, 43, 29)) return 0xFF0000u;
        return In(x, y, 39, 21, 45, 31) ? kDontCare : 0u;
    });

    clear();
    GR_TPage_DrawExt(white, 0, 0, 0, 0, 1, 1, 0, 0x0000FF, 1);
    ExpectScreen("a white entry coloured red (script order 0xBBGGRR)", [](int x, int y) { return In(x, y, 0, 0, 8, 8) ? 0xFF0000u : 0u; });

    clear();
    // Half of 255 is 127.5, which may land on 0x7F or 0x80, hence the tolerance of one.
    GR_TPage_DrawExt(white, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0.5f);
    ExpectScreen("half alpha over black", [](int x, int y) { return In(x, y, 0, 0, 8, 8) ? 0x7F7F7Fu : 0u; }, 1);

    clear();
    GR_TPage_DrawExt(red, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    GR_D3D_SetBlendMode(1);
    // The origin (3, 2) cancels the crop offset, so green starts exactly at (14, 10) and overlaps
    // columns 14 to 17 of the red, where the sum is yellow.
    GR_TPage_DrawExt(green, 3, 2, 14, 10, 1, 1, 0, 0xFFFFFF, 1);
    // Put back at once, or the later steps would add to the screen instead of blending normally.
    GR_D3D_SetBlendMode(0);
    ExpectScreen("additive blending over the red", [](int x, int y) {
        if (In(x, y, 14, 10, 18, 18)) return 0xFFFF00u;
        if (In(x, y, 10, 10, 14, 18)) return 0xFF0000u;
        return In(x, y, 18, 10, 22, 18) ? 0x00FF00u : 0u;
    });

    clear();
    GR_TPage_DrawPart(white, 2, 2, 4, 3, 50, 0, 1, 1, 0, 0xFFFFFF, 1);
    // The four corner colours are in script order, so 0xFF0000 is blue and reads back as 0x0000FF.
    GR_TPage_DrawGeneral(white, 0, 0, 8, 8, 50, 30, 1, 1, 0, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 1);
    ExpectScreen("a part and a coloured general draw", [](int x, int y) {
        if (In(x, y, 50, 0, 54, 3)) return 0xFFFFFFu;
        return In(x, y, 50, 30, 58, 38) ? 0x0000FFu : 0u;
    });

    clear();
    // Tiling only horizontally still fills the columns left of the start at x = 4, while
    // vertically the single row stays at 4 to 11.
    GR_TPage_DrawTiled(red, 0, 0, 4, 4, 1, 1, true, false, 0xFFFFFF, 1);
    ExpectScreen("tiled across the view", [](int x, int y) { return In(x, y, 0, 4, 64, 12) ? 0xFF0000u : 0u; });

    // Handles from the game are checked before they are read.
    const int64_t bogus = GR_TPage_Handle(red) + 1;
    EXPECT_EQ(GR_TPage_FromHandle(bogus), nullptr) << "an address inside the container that is no entry";
    EXPECT_EQ(GR_TPage_FromHandle(123456789), nullptr) << "an address outside it";
    // An entry's handle also serves where a texture is asked for and gives the id of its page,
    // while -1 comes back as -1.
    EXPECT_EQ(GR_Texture_FromHandle(GR_TPage_Handle(red)), red->page);
    EXPECT_EQ(GR_Texture_FromHandle(-1), -1);
    // A null entry and a texture id beyond the count are both refused with false, so callers can
    // pass on a failed lookup.
    EXPECT_FALSE(GR_TPage_DrawExt(nullptr, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(GR_Texture_Draw(GR_Texture_Count() + 5, 0, 0));
}
