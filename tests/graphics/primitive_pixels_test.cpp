// The 2-D primitives and the draw state, drawn through the OpenGL device on
// the software renderer and read back pixel by pixel.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/sdl_init.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/display.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/virtual_key_draw.h"
#include "runner/graphics/window_geometry.h"
#include "runner/graphics/gui_view.h"
#include "runner/input/input_state.h"
#include "tests/support/screen_pixels.h"

namespace {

// Draws the 2-D primitives on a small black window and compares the pixels read back, either all
// of them or chosen ones. Calls are batched, so Screen flushes before it reads, and the helpers
// then compare 0xRRGGBB values, whereas the colours passed to the draw calls hold red in the
// lowest byte. Colour, alpha and circle precision are shared state that outlives a test, which is
// why the fixture resets the state on both sides of each one. The last test checks that state
// alone and opens no window.
constexpr int kPrimitivePixelsWidth = 64;
constexpr int kPrimitivePixelsHeight = 48;

class PrimitivePixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenDrawingWindow(kPrimitivePixelsWidth, kPrimitivePixelsHeight));
        GR_Draw_Clear(0xFF000000u);
        GR_Draw_ResetState();
        // The tolerances in the circle tests are worked out for 24 corners, so the count is set
        // here and not left to whichever test ran before.
        GR_Draw_SetCirclePrecision(24);
    }
    void TearDown() override
    {
        GR_Draw_ResetState();
        CloseDrawingWindow();
    }
    // The screen as 0xRRGGBB pixels.
    std::vector<uint32_t> Screen()
    {
        // Primitives still waiting in the batch would otherwise be missing from the pixels.
        GraphicsFlush();
        // Passed by pointer, so the read can change them; the copy below is sized by what comes
        // back.
        int w = kPrimitivePixelsWidth, h = kPrimitivePixelsHeight;
        uint32_t* block = GR_D3D_ReadScreenPixels(kPrimitivePixelsWidth, kPrimitivePixelsHeight, 0, 0, &w, &h);
        std::vector<uint32_t> out(block, block + static_cast<size_t>(w) * static_cast<size_t>(h));
        // Dropping the alpha byte lets the tests compare colour alone.
        for (uint32_t& p : out) p &= 0xFFFFFFu;
        // The block belongs to the caller and comes from the memory manager, so it goes back there
        // once copied.
        MemoryManager_Free(block);
        return out;
    }
    // There is no range check: x = 64 would silently read the first pixel of the next row.
    static uint32_t At(const std::vector<uint32_t>& s, int x, int y) { return s[static_cast<size_t>(y * kPrimitivePixelsWidth + x)]; }
    // Every pixel is lit exactly where inside says so.
    static void ExpectShape(const std::vector<uint32_t>& s, uint32_t colour, const std::function<bool(int, int)>& inside,
                            const char* what)
    {
        ExpectPixels(s, [&](int x, int y) { return inside(x, y) ? colour : 0u; }, what);
    }
    static void ExpectPixels(const std::vector<uint32_t>& s, const std::function<uint32_t(int, int)>& colourAt, const char* what)
    {
        int wrong = 0;
        for (int y = 0; y < kPrimitivePixelsHeight; ++y) {
            for (int x = 0; x < kPrimitivePixelsWidth; ++x) {
                const uint32_t expected = colourAt(x, y);
                // The count rises only on a mismatch, and just the first five are printed. A
                // wholly wrong screen gives five messages and then a total of 3072.
                if (At(s, x, y) != expected && ++wrong <= 5)
                    ADD_FAILURE() << what << " at (" << x << ", " << y << "): 0x" << std::hex << At(s, x, y);
            }
        }
        EXPECT_EQ(wrong, 0) << what;
    }
};

TEST_F(PrimitivePixels, FilledRectanglesCoverTheirCornersInclusiveInTheDrawColour)
{
    GR_Draw_SetColour(0x0000FF);  // red in script order
    // From (9, 7) to (2, 3) must fill the same 8 by 5 pixels as the corners in order, with the far
    // column 9 and row 7 included.
    GR_Draw_Rectangle(9.0f, 7.0f, 2.0f, 3.0f, false);  // corners swapped
    ExpectShape(Screen(), 0xFF0000u, [](int x, int y) { return x >= 2 && x <= 9 && y >= 3 && y <= 7; }, "filled rectangle");

    // Half alpha over black halves the channel; corner colours per vertex.
    GR_Draw_Clear(0xFF000000u);
    // Half of 255 is kept as 127, which is why the green below reads 0x7F and not 0x80.
    GR_Draw_SetAlpha(0.5f);
    GR_Draw_SetColour(0x00FF00);
    GR_Draw_Rectangle(0.0f, 0.0f, 9.0f, 9.0f, false);
    GR_Draw_SetAlpha(1.0f);
    // These colours are in script order as well, so 0xFF0000 is blue and reads back as 0x0000FF.
    // The draw colour, still green, plays no part.
    GR_Draw_RectangleColour(20.0f, 20.0f, 29.0f, 29.0f, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, false);
    const std::vector<uint32_t> s = Screen();
    EXPECT_EQ(At(s, 0, 0), 0x007F00u);
    EXPECT_EQ(At(s, 9, 9), 0x007F00u);
    EXPECT_EQ(At(s, 10, 10), 0u);
    EXPECT_EQ(At(s, 20, 20), 0x0000FFu) << "blue corner colours";
    EXPECT_EQ(At(s, 29, 29), 0x0000FFu);
    EXPECT_EQ(At(s, 30, 25), 0u);
    EXPECT_EQ(At(s, 25, 30), 0u);
}

// Visible virtual buttons are white rectangles over the frame, in window
// pixels without a GUI size and scaled by it with one; hidden ones are not
// drawn, and the frame's own view and states come back afterwards.
TEST_F(PrimitivePixels, VisibleVirtualButtonsAreDrawnOverTheFrameInGuiCoordinates)
{
    IO_Init();
    // A failed assertion in here leaves only the lambda, not the test. The slot is blanked first,
    // so just the flags and corners given count.
    auto place = [](int slot, uint16_t flags, int x1, int y1, int x2, int y2) {
        VirtualKey* key = IO_VirtualKey(slot);
        ASSERT_NE(key, nullptr);
        *key = VirtualKey{};
        key->flags = flags;
        key->x1 = x1, key->y1 = y1, key->x2 = x2, key->y2 = y2;
    };
    // A button's far edges are left out, unlike a script rectangle's: this one lights columns 2 to
    // 9 and rows 3 to 8.
    place(0, VIRTUAL_KEY_IN_USE | VIRTUAL_KEY_VISIBLE, 2, 3, 10, 9);
    // In use but not visible. ExpectShape looks at the whole screen, so drawing this button would
    // fail the check.
    place(1, VIRTUAL_KEY_IN_USE, 20, 20, 30, 30);
    IO_DrawVirtualKeys();
    ExpectShape(Screen(), 0xFFFFFFu, [](int x, int y) { return x >= 2 && x < 10 && y >= 3 && y < 9; }, "button in window pixels");

    // A GUI half the window's size doubles every coordinate.
    GR_Draw_Clear(0xFF000000u);
    // The GUI becomes 32 by 24 on a 64 by 48 window, so the button from (2, 3) to (10, 9) must
    // appear from (4, 6) to (20, 18).
    GUI_Settings().width = kPrimitivePixelsWidth / 2.0f;
    GUI_Settings().height = kPrimitivePixelsHeight / 2.0f;
    IO_DrawVirtualKeys();
    // The GUI size is shared state and would otherwise carry over into whatever is drawn next.
    GUI_ResetSettings();
    ExpectShape(Screen(), 0xFFFFFFu, [](int x, int y) { return x >= 4 && x < 20 && y >= 6 && y < 18; }, "button in GUI units");

    // Drawing afterwards is not moved by the button pass.
    GR_Draw_Clear(0xFF000000u);
    IO_ClearVirtualKeys();
    GR_Draw_SetColour(0x0000FF);
    // If the doubling stayed in force, this rectangle would land at x = 80, outside the window.
    GR_Draw_Rectangle(40.0f, 30.0f, 41.0f, 31.0f, false);
    ExpectShape(Screen(), 0xFF0000u, [](int x, int y) { return x >= 40 && x <= 41 && y >= 30 && y <= 31; }, "after the pass");
}

TEST_F(PrimitivePixels, OutlinesLightTheBorderAndLeaveTheInsideEmpty)
{
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_Rectangle(10.0f, 10.0f, 30.0f, 20.0f, true);
    GR_Draw_Circle(48.0f, 24.0f, 8.0f, true);
    const std::vector<uint32_t> s = Screen();
    int lit = 0;
    // A column counts once if either row is lit, so the line may fall on row 10 or 11 but may not
    // have a gap. Columns 12 to 28 are 17 for each edge.
    for (int x = 12; x <= 28; ++x) lit += (At(s, x, 10) | At(s, x, 11)) != 0;
    for (int x = 12; x <= 28; ++x) lit += (At(s, x, 20) | At(s, x, 21)) != 0;
    EXPECT_EQ(lit, 2 * 17) << "top and bottom edges lit along their length";
    for (int y = 13; y <= 18; ++y)
        for (int x = 13; x <= 27; ++x) EXPECT_EQ(At(s, x, y), 0u) << "inside the outline (" << x << ", " << y << ")";
    // Coordinates are moved by one, so the circle given at (48, 24) has its centre at (49, 25).
    EXPECT_EQ(At(s, 49, 25), 0u) << "the outlined circle's centre stays empty";
    int ring = 0;
    // With radius 8 the ring crosses this row near x = 41 and x = 57. Up to six lit pixels allow
    // about three a side.
    for (int x = 40; x <= 60; ++x) ring += At(s, x, 25) != 0;
    EXPECT_GE(ring, 2) << "the ring crosses its middle row twice";
    EXPECT_LE(ring, 6);
}

TEST_F(PrimitivePixels, CirclesEllipsesTrianglesAndWideLinesFillTheirShapes)
{
    // Everything is drawn first and read once, so the shapes are laid out with the areas checked
    // below clear of one another.
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_Circle(15.0f, 15.0f, 10.0f, false);
    GR_Draw_LineWidth(30.0f, 5.0f, 50.0f, 5.0f, 4.0f);
    GR_Draw_Triangle(30.0f, 20.0f, 60.0f, 20.0f, 30.0f, 40.0f, false);
    GR_Draw_RoundRect(2.0f, 32.0f, 21.0f, 45.0f, 10.0f, 10.0f, false);
    const std::vector<uint32_t> s = Screen();
    EXPECT_EQ(At(s, 12, 39), 0xFFFFFFu) << "inside the round rectangle";
    EXPECT_EQ(At(s, 3, 39), 0xFFFFFFu) << "its straight left side";
    EXPECT_EQ(At(s, 12, 33), 0xFFFFFFu) << "its straight top side";
    EXPECT_EQ(At(s, 3, 33), 0u) << "its rounded-off corner";
    EXPECT_EQ(At(s, 23, 39), 0u) << "right of it";
    // The circle's centre is (16, 16) after the offset; a 24-gon of radius 10.
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            // Distances are taken from pixel centres. The flat sides of a 24-gon of radius 10 come
            // in to 10 * cos(7.5 degrees), about 9.91, so within 9.5 all must be lit and beyond
            // 10.5 none. The ring between is left unchecked.
            const double d2 = (x + 0.5 - 16) * (x + 0.5 - 16) + (y + 0.5 - 16) * (y + 0.5 - 16);
            if (d2 < 9.5 * 9.5) {
                EXPECT_EQ(At(s, x, y), 0xFFFFFFu) << "inside the circle (" << x << ", " << y << ")";
            }
            if (d2 > 10.5 * 10.5) {
                EXPECT_EQ(At(s, x, y), 0u) << "outside the circle (" << x << ", " << y << ")";
            }
        }
    }
    // The wide line is a 4-pixel band centred on y = 6, from x 31 to 51.
    for (int x = 31; x < 51; ++x) {
        EXPECT_EQ(At(s, x, 3), 0u);
        for (int y = 4; y < 8; ++y) EXPECT_EQ(At(s, x, y), 0xFFFFFFu) << "band (" << x << ", " << y << ")";
        EXPECT_EQ(At(s, x, 8), 0u);
    }
    // The band ends square at both ends: no cap reaches past its length.
    EXPECT_EQ(At(s, 30, 6), 0u);
    EXPECT_EQ(At(s, 51, 6), 0u);
    EXPECT_EQ(At(s, 33, 23), 0xFFFFFFu) << "inside the triangle";
    // By row 35 the slanted edge has come in to about x = 39, well left of this point.
    EXPECT_EQ(At(s, 55, 35), 0u) << "beyond its hypotenuse";
}

TEST_F(PrimitivePixels, HealthBarsUserPrimitivesAndBatching)
{
    // Half full from the left, between red (min) and blue (max) through their merge.
    GR_Draw_Healthbar(0.0f, 0.0f, 19.0f, 3.0f, 50.0f, 0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0, false, false);
    // A user quad as a triangle strip: coordinates taken as given, no offset.
    ASSERT_TRUE(GR_Draw_PrimitiveBegin(PRIM_TRIANGLESTRIP, -1));
    // In strip order, the two upper corners and then the two lower ones: the second triangle
    // reuses the middle two vertices to complete the square.
    GR_Draw_VertexColour(40.0f, 10.0f, 0xFF0000, 1.0f);
    GR_Draw_VertexColour(50.0f, 10.0f, 0xFF0000, 1.0f);
    GR_Draw_VertexColour(40.0f, 20.0f, 0xFF0000, 1.0f);
    GR_Draw_VertexColour(50.0f, 20.0f, 0xFF0000, 1.0f);
    GR_Draw_PrimitiveEnd();
    // A refused begin opens no primitive, so no end follows it.
    EXPECT_FALSE(GR_Draw_PrimitiveBegin(PRIM_TRIANGLELIST, 9999)) << "no such texture";
    const std::vector<uint32_t> s = Screen();
    // At 50 the bar shows the third colour passed, green, with no red or blue in it. Half of the
    // 20 columns is x 0 to 9.
    EXPECT_EQ(At(s, 0, 0), 0x00FF00u) << "the middle colour at half";
    EXPECT_EQ(At(s, 9, 3), 0x00FF00u);
    EXPECT_EQ(At(s, 11, 1), 0u) << "the bar stops at half the box";
    ExpectPixels(s, [](int x, int y) {
        if (x >= 40 && x < 50 && y >= 10 && y < 20) return 0x0000FFu;
        return x < 10 && y < 4 ? 0x00FF00u : 0u;
    }, "user primitive beside the bar");

    // A thousand rectangles of one colour are one draw call.
    GraphicsFlush();
    // Read after a flush, so the draws made earlier are not counted; the second flush sends the
    // batch before the counter is read again.
    const int before = GR_Batch_DrawCallsThisFrame();
    // The remainder keeps the right edge at 61 or less, inside the window.
    for (int i = 0; i < 1000; ++i) GR_Draw_Rectangle(static_cast<float>(i % 60), 30.0f, static_cast<float>(i % 60) + 2.0f, 33.0f, false);
    GraphicsFlush();
    EXPECT_EQ(GR_Batch_DrawCallsThisFrame() - before, 1);
}

TEST(DrawState, ColourAlphaAndCirclePrecisionFollowTheirRules)
{
    GR_Draw_ResetState();
    struct Case {
        float alpha;
        uint8_t byte;
    } const alphas[] = {{0.5f, 127}, {2.0f, 255}, {-1.0f, 0}, {1.0f, 255}};
    // Alpha is held to 0 to 1 and then cut down to a whole byte: 0.5 * 255 is 127.5 and gives 127.
    for (const Case& c : alphas) {
        GR_Draw_SetAlpha(c.alpha);
        EXPECT_EQ(GR_Draw_GetAlphaByte(), c.byte) << c.alpha;
        // The getter returns what the byte holds, so 0.5 comes back as 127 / 255, about 0.498.
        EXPECT_FLOAT_EQ(GR_Draw_GetAlpha(), c.byte / 255.0f);
    }
    GR_Draw_SetAlpha(0.5f);
    GR_Draw_SetColour(0xAB123456u);
    EXPECT_EQ(GR_Draw_GetColour(), 0x7F123456u) << "the top byte is the alpha, not the argument's";
    // The device wants red above blue, so the outer two colour bytes change places while the alpha
    // stays on top.
    EXPECT_EQ(GR_Draw_DeviceColour(), 0x7F563412u);
    // A channel wraps instead of stopping at 255: 300 - 256 is 44, in the low byte where red lies.
    EXPECT_EQ(GR_MakeColour(300, 0, 0), 44u);
    // Pairs of the count asked for and the count kept: 10 drops to 8, 0 is raised to 4, 100 is cut
    // to 64 and 24 stays as it is.
    const int precisions[][2] = {{10, 8}, {100, 64}, {0, 4}, {24, 24}};
    for (const auto& p : precisions) {
        GR_Draw_SetCirclePrecision(p[0]);
        EXPECT_EQ(GR_Draw_GetCirclePrecision(), p[1]) << p[0];
    }
    // No fixture cleans up after this test, so it puts the shared state back itself.
    GR_Draw_ResetState();
    GR_Draw_SetCirclePrecision(24);
}

}  // namespace
