// The OpenGL device on the software renderer keeps at most two frames in
// flight, and streams vertices through a ring whose regions are written
// again only once the draws that read them are done; the ring grows with the
// largest frame and no further.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "runner/graphics/texture_table.h"
#include "runner/graphics/tpage_draw.h"
#include "tests/support/screen_pixels.h"

namespace {

constexpr int kFrameFencesWidth = 64;
constexpr int kFrameFencesHeight = 48;

class FrameFences : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenDrawingWindow(kFrameFencesWidth, kFrameFencesHeight)); }
    void TearDown() override { CloseDrawingWindow(); }
};

TEST_F(FrameFences, FrameNPlusTwoBeginsOnlyOnceFrameNIsDrawn)
{
    GraphicsDevice* device = GR_Device();
    ASSERT_NE(device, nullptr);
    std::vector<uint32_t> pixels(16 * 16, 0xFF20C040u);
    const int texture = GR_Texture_CreateFromData(16, 16, pixels.data(), pixels.size() * 4);
    const DeviceFrameFences start = device->FrameFences();
    // A frame not presented is closed with a fence as well, when the next begins.
    const bool presented[] = {true, true, false, true, false, false, true, true};
    uint64_t ended = 0;
    for (const bool present : presented) {
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
        for (int i = 0; i < 200; ++i) GR_Texture_Draw(texture, static_cast<float>(i % 48), static_cast<float>(i % 32));
        ASSERT_TRUE(End_Frame(present));
        ASSERT_TRUE(Start_Frame());
        ++ended;
        const DeviceFrameFences now = device->FrameFences();
        SCOPED_TRACE(ended);
        EXPECT_EQ(now.fenced - start.fenced, ended);
        // The frame beginning is fenced + 1: the one before the last is drawn, the last may be queued.
        EXPECT_EQ(now.drawn, now.fenced - 1);
    }
    // Each of those frames was waited on, bar the last.
    EXPECT_GE(device->FrameFences().waits - start.waits, ended - 1);
}

struct FrameFencesVertex {
    float x, y, z;
    float nx, ny, nz;  // a stride the ring's regions do not divide by
    uint32_t colour;
};

uint32_t BandColour(int band) { return 0xFF000000u | static_cast<uint32_t>(band * 8 + 7) << 16 | static_cast<uint32_t>(255 - band * 8) << 8 | static_cast<uint32_t>(band * 7); }

// The device drawing flat-coloured, untransformed triangles.
void PlainDrawing(GraphicsDevice* device)
{
    device->SetRenderState(d3drs::LIGHTING, 0);
    device->SetRenderState(d3drs::ZENABLE, 0);
    device->SetRenderState(d3drs::CULLMODE, 1);
    device->SetRenderState(d3drs::ALPHABLENDENABLE, 0);
    device->SetTexture(0, 0);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const uint32_t kind : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) device->SetTransform(kind, identity);
}

TEST_F(FrameFences, VerticesStreamedPastTheWholeRingInOneFrameDrawWhereTheyShould)
{
    GraphicsDevice* device = GR_Device();
    ASSERT_NE(device, nullptr);
    PlainDrawing(device);
    device->Clear(D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    const uint64_t waitsBefore = device->FrameFences().waits;

    // Thirty-two bands across the screen, one draw each: about 2.5 MB of
    // vertices that draw nothing, then the band's two triangles; the last
    // draw is the most one draw streams (4 MB). The ring grows to its
    // largest (two regions of 16 MB) on the way, and the rest goes round it
    // more than once.
    constexpr int kBands = 32;
    for (int band = 0; band < kBands; ++band) {
        const size_t count = band == kBands - 1 ? (size_t{4} << 20) / sizeof(FrameFencesVertex) / 3 * 3 : 90000;
        std::vector<FrameFencesVertex> vertices(count, FrameFencesVertex{0, 0, 0, 0, 0, 1, 0});
        const float x0 = -1.0f + 2.0f * static_cast<float>(band) / kBands, x1 = x0 + 2.0f / kBands;
        const uint32_t c = BandColour(band);
        // Beyond the top and bottom, cut by clipping: the edges lie on no pixel centre.
        const FrameFencesVertex quad[6] = {{x0, -2, 0, 0, 0, 1, c}, {x0, 2, 0, 0, 0, 1, c}, {x1, 2, 0, 0, 0, 1, c},
                                {x1, 2, 0, 0, 0, 1, c},  {x1, -2, 0, 0, 0, 1, c}, {x0, -2, 0, 0, 0, 1, c}};
        std::copy(std::begin(quad), std::end(quad), vertices.end() - 6);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<uint32_t>(count / 3), vertices.data(), sizeof(FrameFencesVertex),
                                D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    }
    // Regions written again within the frame were waited on first.
    EXPECT_GE(device->FrameFences().waits - waitsBefore, 2u);

    const std::vector<uint32_t> screen = ReadScreen(kFrameFencesWidth, kFrameFencesHeight);
    ASSERT_EQ(screen.size(), static_cast<size_t>(kFrameFencesWidth * kFrameFencesHeight));
    const int bandWidth = kFrameFencesWidth / kBands;
    for (int band = 0; band < kBands; ++band) {
        for (int y : {0, kFrameFencesHeight / 2, kFrameFencesHeight - 1}) {
            for (int x = band * bandWidth; x < (band + 1) * bandWidth; ++x) {
                ASSERT_EQ(screen[static_cast<size_t>(y * kFrameFencesWidth + x)] & 0xFFFFFFu, BandColour(band) & 0xFFFFFFu)
                    << "band " << band << " at (" << x << ", " << y << ")";
            }
        }
    }
}

// Frames each drawn before the next begins (here: read back before they
// end) take the ring's one region in turn, and still draw where they should.
TEST_F(FrameFences, FramesDrawnBeforeTheNextBeginsShareOneRegion)
{
    GraphicsDevice* device = GR_Device();
    ASSERT_NE(device, nullptr);
    PlainDrawing(device);
    // A window of its own: an earlier test's queued frames do not count here.
    ASSERT_EQ(device->FrameFences().streamRegions, 1u) << "before any frame was seen";
    for (int f = 0; f < 12; ++f) {
        SCOPED_TRACE(f);
        const uint32_t c = BandColour(f);
        std::vector<FrameFencesVertex> vertices(3000, FrameFencesVertex{0, 0, 0, 0, 0, 1, 0});
        const FrameFencesVertex quad[6] = {{-1, -1, 0, 0, 0, 1, c}, {-1, 1, 0, 0, 0, 1, c}, {1, 1, 0, 0, 0, 1, c},
                                {1, 1, 0, 0, 0, 1, c},   {1, -1, 0, 0, 0, 1, c}, {-1, -1, 0, 0, 0, 1, c}};
        std::copy(std::begin(quad), std::end(quad), vertices.end() - 6);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<uint32_t>(vertices.size() / 3), vertices.data(),
                                sizeof(FrameFencesVertex), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
        const std::vector<uint32_t> screen = ReadScreen(kFrameFencesWidth, kFrameFencesHeight);
        ASSERT_EQ(screen.size(), static_cast<size_t>(kFrameFencesWidth * kFrameFencesHeight));
        EXPECT_EQ(screen[static_cast<size_t>(kFrameFencesWidth * kFrameFencesHeight / 2 + kFrameFencesWidth / 2)] & 0xFFFFFFu, c & 0xFFFFFFu);
        ASSERT_TRUE(End_Frame(true));
        ASSERT_TRUE(Start_Frame());
    }
    EXPECT_EQ(device->FrameFences().streamRegions, 1u) << "every frame was drawn before the next began";
}

TEST_F(FrameFences, TheStreamRingGrowsToTheLargestFrameAndNoFurther)
{
    GraphicsDevice* device = GR_Device();
    ASSERT_NE(device, nullptr);
    PlainDrawing(device);
    // One frame's draws of `count` vertices each, of a triangle drawn nowhere.
    const auto frame = [&](size_t count, int draws) {
        std::vector<FrameFencesVertex> vertices(count, FrameFencesVertex{0, 0, 0, 0, 0, 1, 0xFFFFFFFFu});
        for (int i = 0; i < draws; ++i) {
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<uint32_t>(count / 3), vertices.data(), sizeof(FrameFencesVertex),
                                    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
        }
        ASSERT_TRUE(End_Frame(true));
        ASSERT_TRUE(Start_Frame());
    };
    // A region's bytes: the ring may part in one region or two as frames go.
    const auto region = [&] { return device->FrameFences().streamBytes / device->FrameFences().streamRegions; };
    const uint64_t first = region();
    const bool mapped = device->FrameFences().streamMapped;
    // Held resident by the driver: small until frames need more.
    EXPECT_LE(device->FrameFences().streamBytes, uint64_t{1} << 20);
    for (int i = 0; i < 8; ++i) frame(600, 2);  // about 34 KB a frame
    EXPECT_EQ(region(), first) << "frames of few vertices grew the ring";

    // Frames of 1.5 MB in 6 draws: within two of them each region comes to
    // hold a whole frame (the first learns only of what it drew before).
    frame(9000, 6);
    frame(9000, 6);
    const uint64_t grown = region();
    EXPECT_GE(grown, size_t{9000} * 6 * sizeof(FrameFencesVertex)) << "a region holds less than a frame";
    for (int i = 0; i < 8; ++i) frame(9000, 6);
    EXPECT_EQ(region(), grown) << "frames of the same size grew the ring again";
    // A ring made again is mapped as the first was.
    EXPECT_EQ(device->FrameFences().streamMapped, mapped);

    // Frames larger than a region at its largest (16 MB, in draws of nearly
    // the most one draw streams, 4 MB) wrap it instead.
    for (int i = 0; i < 3; ++i) frame(139998, 6);  // 23 MB a frame
    const uint64_t largest = region();
    EXPECT_GT(largest, grown);
    EXPECT_LE(largest, uint64_t{(16u << 20) + 4096});
    frame(139998, 6);
    EXPECT_EQ(region(), largest);
}

}  // namespace
