/*
 * Checks pixel operations on images small enough to work out by hand, and the colour conversions
 * that go with them. Most images start as one flat ARGB colour from Filled, get single pixels from
 * Put, are changed in place and are read back with Pixel. Plain colours keep red in the low byte
 * while ARGB pixels keep it in bits 16 to 23, which is why several expected values have red and
 * blue swapped.
 */
#include "runner/graphics/bitmap32.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runner/graphics/bitmap.h"
#include "runner/graphics/colour.h"

namespace {

CBitmap32 Filled(int w, int h, uint32_t argb) { return CBitmap32(w, h, std::vector<uint32_t>(static_cast<size_t>(w * h), argb)); }

void Put(CBitmap32& b, int x, int y, uint32_t argb) { b.GetData()[y * b.GetWidth() + x] = argb; }

TEST(Bitmap32Ops, TheBackgroundGoesAndTakesItsNeighboursColour)
{
    // Pixel (0, 0) touches the green centre only diagonally and keeps its magenta, so only side
    // neighbours lend their colour.
    CBitmap32 b = Filled(3, 3, 0xFFFF00FFu);  // magenta
    Put(b, 1, 1, 0xFF00FF00u);
    b.RemoveBackground();
    EXPECT_EQ(b.Pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(b.Pixel(1, 0), 0x0000FF00u) << "transparent, coloured by the green below it";
    EXPECT_EQ(b.Pixel(0, 0), 0x00FF00FFu) << "no opaque neighbour: keeps its colour, alpha 0";

    // All eight outer pixels lose the same 0x20 of alpha, corners included, so here a diagonal
    // transparent neighbour counts and the outside of the image does not.
    CBitmap32 square = Filled(3, 3, 0xFF123456u);
    Put(square, 1, 1, 0x00123456u);
    square.SmoothEdges();
    for (int i = 0; i < 9; ++i) {
        if (i == 4) continue;
        EXPECT_EQ(square.Pixel(i % 3, i / 3) >> 24, 0xDFu) << i;
    }
}

TEST(Bitmap32Ops, AlphaFromAMaskStretchAndBounds)
{
    CBitmap32 b = Filled(2, 1, 0xFF102030u);
    const CBitmap32 white = Filled(2, 1, 0xFFFFFFFFu);
    b.SetAlphaFromBitmap(&white);
    EXPECT_EQ(b.Pixel(0, 0) >> 24, 255u);
    // Both masks have alpha 0xFF, so the 128 can only come from the grey's colour.
    const CBitmap32 grey = Filled(2, 1, 0xFF808080u);
    b.SetAlphaFromBitmap(&grey);
    EXPECT_EQ(b.Pixel(0, 0) >> 24, 128u);

    CBitmap32 ab(2, 1, std::vector<uint32_t>{0xFFAAAAAAu, 0xFFBBBBBBu});
    ab.Stretch(4, 1);
    EXPECT_EQ(ab.Pixel(0, 0), 0xFFAAAAAAu);
    EXPECT_EQ(ab.Pixel(1, 0), 0xFFAAAAAAu);
    EXPECT_EQ(ab.Pixel(2, 0), 0xFFBBBBBBu);
    EXPECT_EQ(ab.Pixel(3, 0), 0xFFBBBBBBu);

    // An alpha of 1 already counts as opaque, and right and bottom are inclusive: a single pixel
    // gives left equal to right.
    CBitmap32 one = Filled(10, 10, 0);
    Put(one, 3, 7, 0x01000000u);
    const Bitmap32Bounds bounds = one.GetOpaqueBounds();
    EXPECT_EQ(bounds.left, 3);
    EXPECT_EQ(bounds.top, 7);
    EXPECT_EQ(bounds.right, 3);
    EXPECT_EQ(bounds.bottom, 7);
}

TEST(Bitmap32Ops, GradientsAndBitmapsRoundTrip)
{
    // Levels are 255 * x / 4, rounded: 63.75 gives 64 and 127.5 gives 128. Dividing by the width
    // means the last column stops at 191, short of white.
    const CBitmap32 gradient(4, 1, 0x000000, 0xFFFFFF, 0);
    const uint32_t levels[] = {0, 64, 128, 191};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(gradient.Pixel(x, 0), 0xFF000000u | levels[x] * 0x010101u) << x;

    const CBitmap32 blank(0, -3, 0x0000FF);
    EXPECT_EQ(blank.GetWidth(), 1);
    EXPECT_EQ(blank.Pixel(0, 0), 0xFFFF0000u);

    CBitmap32 source(2, 1, std::vector<uint32_t>{0x80112233u, 0xFF445566u});
    std::unique_ptr<TBitmap> t(source.CreateTBitmap());
    const CBitmap32 kept(t.get(), false, false, true);
    ASSERT_TRUE(kept.IsValid());
    // CreateTBitmap writes R, G, B, A; the 32-bit reader takes B, G, R from the first three bytes.
    EXPECT_EQ(kept.Pixel(0, 0), 0x80332211u);
    const CBitmap32 opaque(t.get(), false, false);
    EXPECT_EQ(opaque.Pixel(0, 0), 0xFF332211u);
    TBitmap eight;
    eight.SetFormat(3);
    EXPECT_FALSE(CBitmap32(&eight, false, false).IsValid()) << "an 8-bit bitmap without data is not taken";
}

TEST(Colour, ConversionsAndMerges)
{
    // 0.5 * 255 is 127.5 and is cut to 0x7F here, whereas the merge below rounds the same half up
    // to 0x80.
    EXPECT_EQ(GR_ColourAlpha(0x0000FF, 0.5f), 0x7FFF0000u);
    EXPECT_EQ(GR_ColourAlpha(0x0000FF, 1.2f) >> 24, 0xFFu);
    EXPECT_EQ(GR_ColourAlpha(0x0000FF, -1.0f) >> 24, 0u);
    // Hue runs on a scale of 255 for the full circle: blue's 240 degrees become 240 / 360 * 255 =
    // 170.
    const HSVRecord blue = GR_ColourGetHSV(0xFF0000);
    EXPECT_EQ(blue.hue, 170);
    EXPECT_EQ(blue.saturation, 255);
    EXPECT_EQ(blue.value, 255);
    EXPECT_EQ(GR_HSVToColour(HSVRecord{170, 255, 255}), 0xFF0000u);
    EXPECT_EQ(GR_MergeColour(0x000000, 0xFFFFFF, 0.5), 0x808080u);
    EXPECT_EQ(GR_ColourToARGB(0x112233, 0x44), 0x44332211u);
    EXPECT_EQ(GR_ColourWithAlpha(0x112233, 0x44), 0x44112233u);
}

}  // namespace
