// A render target designated to stand in the back buffer keeps its pixels
// there while drawn 2-D; whatever needs them afterwards must see exactly
// what the same drawing into an ordinary render target gives. Each case
// draws one scene into the stand-in and into a reference target, does the
// same thing to both, and compares the two pixel for pixel.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/sdl_init.h"
#include "runner/graphics/display.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/window_geometry.h"
#include "tests/support/screen_pixels.h"

namespace {

constexpr int kBackBufferStandInWidth = 40;
constexpr int kBackBufferStandInHeight = 30;

struct BackBufferStandInVertex {
    float x, y, z;
    uint32_t colour;
};
struct BackBufferStandInTexturedVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class BackBufferStandIn : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenDrawingWindow(kBackBufferStandInWidth, kBackBufferStandInHeight));
        device = GR_Device();
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->BackBufferWidth(), kBackBufferStandInWidth);
        ASSERT_EQ(device->BackBufferHeight(), kBackBufferStandInHeight);
    }
    void TearDown() override
    {
        CloseDrawingWindow();
    }

    // Plain 2-D drawing in pixel coordinates: no depth, culling, lighting or blending.
    void TwoD()
    {
        SetFlatPixelSpace(device, kBackBufferStandInWidth, kBackBufferStandInHeight);
        // Texel times vertex colour, as after the drawing layer's start (a reset undoes it).
        device->SetTextureStageState(0, d3dtss::COLOROP, d3dtss::TOP_MODULATE);
        device->SetTextureStageState(0, d3dtss::ALPHAOP, d3dtss::TOP_MODULATE);
        device->SetTexture(0, 0);
    }

    void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour, float z = 0.0f)
    {
        const BackBufferStandInVertex v[3] = {{x0, y0, z, colour}, {x1, y1, z, colour}, {x2, y2, z, colour}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(BackBufferStandInVertex), D3DFVF_XYZ | D3DFVF_DIFFUSE);
    }

    // A texture's pixels drawn 1:1 over the whole target.
    void DrawWhole(GpuTexture texture)
    {
        device->SetTexture(0, texture);
        const BackBufferStandInTexturedVertex v[6] = {{0, 0, 0, 0xFFFFFFFFu, 0, 0},           {kBackBufferStandInWidth, 0, 0, 0xFFFFFFFFu, 1, 0},
                                     {kBackBufferStandInWidth, kBackBufferStandInHeight, 0, 0xFFFFFFFFu, 1, 1}, {0, 0, 0, 0xFFFFFFFFu, 0, 0},
                                     {kBackBufferStandInWidth, kBackBufferStandInHeight, 0, 0xFFFFFFFFu, 1, 1}, {0, kBackBufferStandInHeight, 0, 0xFFFFFFFFu, 0, 1}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(BackBufferStandInTexturedVertex), D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        device->SetTexture(0, 0);
    }

    // Edges on pixel boundaries and centres (where the row a tie goes to
    // decides), both windings, a half-transparent colour and a partial clear.
    void Scene(GpuTexture target, bool clearFirst)
    {
        TwoD();
        device->SetRenderTarget(0, target);
        if (clearFirst) device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF102030u, 0.5f, 0);
        Triangle(2.5f, 1.5f, 12.5f, 1.5f, 2.5f, 9.5f, 0xFFFF0000u);
        Triangle(14.0f, 3.0f, 14.0f, 13.0f, 24.0f, 3.0f, 0xFF00FF00u);
        Triangle(3.25f, 12.75f, 11.0f, 19.5f, 1.0f, 27.0f, 0x800000FFu);
        device->SetViewport(DeviceViewport{26, 4, 9, 7, 0.0f, 1.0f});
        device->Clear(D3DCLEAR_TARGET, 0xFFFFFF00u, 1.0f, 0);
        device->SetViewport(DeviceViewport{0, 0, kBackBufferStandInWidth, kBackBufferStandInHeight, 0.0f, 1.0f});
        Triangle(20.0f, 20.0f, 38.0f, 29.5f, 26.5f, 14.0f, 0xFFFFFFFFu);
    }

    std::vector<uint32_t> Read(GpuTexture texture) { return ReadTexturePixels(device, texture, kBackBufferStandInWidth, kBackBufferStandInHeight); }

    // A render target of the back buffer's size holding a pattern of its own.
    GpuTexture Patterned(uint32_t seed)
    {
        const GpuTexture texture = device->CreateTexture(kBackBufferStandInWidth, kBackBufferStandInHeight, true);
        std::vector<uint32_t> pixels(static_cast<size_t>(kBackBufferStandInWidth * kBackBufferStandInHeight));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * seed * 2654435761u >> 8);
        device->WriteTexture(texture, 0, 0, kBackBufferStandInWidth, kBackBufferStandInHeight, pixels.data(), kBackBufferStandInWidth);
        return texture;
    }

    GraphicsDevice* device = nullptr;
};

std::string BackBufferStandInFirstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want)
{
    return FirstPixelDifference(got, want, kBackBufferStandInWidth, "plain target");
}

TEST_F(BackBufferStandIn, WhateverNeedsThePixelsSeesWhatAPlainTargetHolds)
{
    // Each action is done once with the stand-in as target and once with the
    // plain one; it returns the pixels to compare.
    struct Case {
        const char* name;
        std::function<std::vector<uint32_t>(BackBufferStandIn&, GpuTexture target, bool designated)> act;
    };
    const Case cases[] = {
        {"reading it while held", [](BackBufferStandIn& t, GpuTexture target, bool) { return t.Read(target); }},
        {"sampling it into another target",
         [](BackBufferStandIn& t, GpuTexture target, bool) {
             const GpuTexture other = t.device->CreateTexture(kBackBufferStandInWidth, kBackBufferStandInHeight, true);
             t.device->SetRenderTarget(0, other);
             t.DrawWhole(target);
             return t.Read(other);
         }},
        {"copying out of it",
         [](BackBufferStandIn& t, GpuTexture target, bool) {
             const GpuTexture other = t.Patterned(3);
             t.device->CopyRect(other, 5, 4, target, 1, 2, 30, 20);
             return t.Read(other);
         }},
        {"copying into it",
         [](BackBufferStandIn& t, GpuTexture target, bool) {
             const GpuTexture other = t.Patterned(5);
             t.device->CopyRect(target, 7, 3, other, 0, 0, 20, 12);
             return t.Read(target);
         }},
        {"writing texels into it",
         [](BackBufferStandIn& t, GpuTexture target, bool) {
             const std::vector<uint32_t> block(6 * 5, 0xFF804020u);
             t.device->WriteTexture(target, 9, 11, 6, 5, block.data(), 6);
             return t.Read(target);
         }},
        {"drawing into it with depth on",
         [](BackBufferStandIn& t, GpuTexture target, bool) {
             // Behind the depth the scene's clear left (0.5), then in front of it.
             t.device->SetRenderState(d3drs::ZENABLE, 1);
             t.Triangle(0.0f, 0.0f, 30.0f, 0.0f, 0.0f, 20.0f, 0xFF00FFFFu, 0.7f);
             t.Triangle(5.0f, 25.0f, 35.0f, 5.0f, 35.0f, 25.0f, 0xFF8080FFu, 0.3f);
             t.device->SetRenderState(d3drs::ZENABLE, 0);
             t.Triangle(10.0f, 10.0f, 39.0f, 10.0f, 10.0f, 29.0f, 0xFFFF00FFu);
             return t.Read(target);
         }},
        {"testing depth drawn before the hold",
         [](BackBufferStandIn& t, GpuTexture target, bool designated) {
             // Depth drawn while not designated stays in its own buffer
             // through a hold that starts on the next 2-D draw.
             t.device->SetBackBufferStandIn(0);
             t.device->SetRenderState(d3drs::ZENABLE, 1);
             t.Triangle(0.0f, 0.0f, 39.0f, 0.0f, 0.0f, 29.0f, 0xFF00FFFFu, 0.1f);
             t.device->SetRenderState(d3drs::ZENABLE, 0);
             t.device->SetRenderTarget(0, 0);
             if (designated) t.device->SetBackBufferStandIn(target);
             t.device->SetRenderTarget(0, target);
             t.Triangle(30.0f, 0.0f, 39.0f, 0.0f, 39.0f, 29.0f, 0xFF0080FFu);
             t.device->SetRenderState(d3drs::ZENABLE, 1);
             t.Triangle(0.0f, 5.0f, 39.0f, 5.0f, 20.0f, 29.0f, 0xFFFF8000u, 0.4f);
             t.device->SetRenderState(d3drs::ZENABLE, 0);
             return t.Read(target);
         }},
        {"drawing into the back buffer",
         [](BackBufferStandIn& t, GpuTexture target, bool) {
             t.device->SetRenderTarget(0, 0);
             t.Triangle(0.0f, 0.0f, 40.0f, 0.0f, 0.0f, 30.0f, 0xFF000000u);
             return t.Read(target);
         }},
        {"drawing more into it, then into the back buffer",
         [](BackBufferStandIn& t, GpuTexture target, bool) {
             t.Triangle(0.0f, 29.0f, 39.0f, 29.0f, 39.0f, 0.0f, 0xFF20C040u);
             t.device->SetRenderTarget(0, 0);
             t.Triangle(0.0f, 0.0f, 40.0f, 0.0f, 0.0f, 30.0f, 0xFF000000u);
             return t.Read(target);
         }},
        {"clearing part of it, then drawing into the back buffer",
         [](BackBufferStandIn& t, GpuTexture target, bool) {
             t.device->SetViewport(DeviceViewport{2, 20, 6, 5, 0.0f, 1.0f});
             t.device->Clear(D3DCLEAR_TARGET, 0xFF000080u, 1.0f, 0);
             t.device->SetRenderTarget(0, 0);
             t.Triangle(0.0f, 0.0f, 40.0f, 0.0f, 0.0f, 30.0f, 0xFF000000u);
             return t.Read(target);
         }},
        {"clearing the back buffer",
         [](BackBufferStandIn& t, GpuTexture target, bool) {
             t.device->SetRenderTarget(0, 0);
             t.device->Clear(D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
             return t.Read(target);
         }},
        {"binding a second target beside it",
         [](BackBufferStandIn& t, GpuTexture target, bool) {
             // A clear reaches both; drawing only the first. The second's rows follow the first's.
             const GpuTexture other = t.Patterned(9);
             t.device->SetRenderTarget(1, other);
             t.device->SetViewport(DeviceViewport{4, 3, 20, 10, 0.0f, 1.0f});
             t.device->Clear(D3DCLEAR_TARGET, 0xFF406080u, 1.0f, 0);
             t.device->SetViewport(DeviceViewport{0, 0, kBackBufferStandInWidth, kBackBufferStandInHeight, 0.0f, 1.0f});
             t.Triangle(30.0f, 0.0f, 39.0f, 0.0f, 39.0f, 29.0f, 0xFF0080FFu);
             t.device->SetRenderTarget(1, 0);
             std::vector<uint32_t> both = t.Read(target);
             const std::vector<uint32_t> second = t.Read(other);
             both.insert(both.end(), second.begin(), second.end());
             return both;
         }},
        {"designating none",
         [](BackBufferStandIn& t, GpuTexture target, bool) {
             t.device->SetBackBufferStandIn(0);
             return t.Read(target);
         }},
        {"a reset",
         [](BackBufferStandIn& t, GpuTexture target, bool) {
             t.device->Reset(kBackBufferStandInWidth, kBackBufferStandInHeight);
             return t.Read(target);
         }},
    };
    // How the hold began: a clear, the first draw, the first draw into a
    // target never written before (whose blank the back buffer takes in
    // place of a copy), the first draw as stand-in into a new target drawn
    // before it was designated, or the present's copy of a target drawn
    // before it was designated (a frame that then draws nothing new finds
    // the pixels still held, and makes it the target again).
    enum class Start { Clear, FirstDraw, FirstDrawWhenBlank, FirstDrawWhenDrawnNew, Present };
    const std::pair<Start, const char*> starts[] = {{Start::Clear, ", held from a clear"},
                                                    {Start::FirstDraw, ", held from its first draw"},
                                                    {Start::FirstDrawWhenBlank, ", held from the first draw into it new"},
                                                    {Start::FirstDrawWhenDrawnNew, ", held from its first draw, drawn new before"},
                                                    {Start::Present, ", held from the present"}};
    for (const auto& [start, how] : starts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + how);
            const bool blank = start == Start::FirstDrawWhenBlank;
            const bool made = blank || start == Start::FirstDrawWhenDrawnNew;
            const GpuTexture plain = made ? device->CreateTexture(kBackBufferStandInWidth, kBackBufferStandInHeight, true) : Patterned(7);
            const GpuTexture standIn = made ? device->CreateTexture(kBackBufferStandInWidth, kBackBufferStandInHeight, true) : Patterned(7);
            if (start == Start::FirstDrawWhenDrawnNew) {
                for (const GpuTexture target : {plain, standIn}) {
                    TwoD();
                    device->SetRenderTarget(0, target);
                    Triangle(0.0f, 0.0f, 39.0f, 0.0f, 0.0f, 29.0f, 0xFF406020u);
                }
            }
            Scene(plain, start == Start::Clear || start == Start::Present);
            if (start == Start::Present) {
                device->SetRenderTarget(0, 0);
                device->SetRenderTarget(0, plain);
            }
            const std::vector<uint32_t> drawn = Read(plain);
            const std::vector<uint32_t> want = c.act(*this, plain, false);
            const std::vector<uint32_t> wantHeld = Read(plain);

            if (start == Start::Present) {
                Scene(standIn, true);
                device->SetRenderTarget(0, 0);
                device->SetBackBufferStandIn(standIn);
                ASSERT_TRUE(device->HoldBackBufferStandIn()) << "the present should hold the pixels in the back buffer";
                EXPECT_EQ(BackBufferStandInFirstDifference(Read(0), drawn), "") << "the back buffer after the present's copy";
                device->SetRenderTarget(0, standIn);
            } else {
                device->SetBackBufferStandIn(standIn);
                Scene(standIn, start == Start::Clear);
            }
            if (blank) {
                EXPECT_EQ(Read(0).back(), 0u) << "the back buffer should take the new target's blank";
            }
            ASSERT_TRUE(device->BackBufferHoldsStandIn()) << "the scene should be drawn in the back buffer";
            const std::vector<uint32_t> got = c.act(*this, standIn, true);
            EXPECT_EQ(BackBufferStandInFirstDifference(got, want), "");
            device->SetBackBufferStandIn(0);
            EXPECT_FALSE(device->BackBufferHoldsStandIn());
            EXPECT_EQ(BackBufferStandInFirstDifference(Read(standIn), wantHeld), "") << "after designating none";
            device->SetRenderTarget(0, 0);
        }
    }
}

// The present's hold needs the back buffer as the target and a stand-in
// that fits it; else it changes nothing and the caller draws the copy.
TEST_F(BackBufferStandIn, ThePresentHoldsOnlyWhatFits)
{
    const GpuTexture standIn = Patterned(7);
    EXPECT_FALSE(device->HoldBackBufferStandIn()) << "with nothing designated";
    device->SetBackBufferStandIn(standIn);
    device->SetRenderTarget(0, standIn);
    EXPECT_FALSE(device->HoldBackBufferStandIn()) << "while the stand-in itself is the target";
    device->SetRenderTarget(0, 0);
    const GpuTexture small = device->CreateTexture(kBackBufferStandInWidth / 2, kBackBufferStandInHeight, true);
    device->SetBackBufferStandIn(small);
    EXPECT_FALSE(device->HoldBackBufferStandIn()) << "a target of another size";
    EXPECT_FALSE(device->BackBufferHoldsStandIn());
    device->SetBackBufferStandIn(standIn);
    ASSERT_TRUE(device->HoldBackBufferStandIn());
    EXPECT_FALSE(device->HoldBackBufferStandIn()) << "a second time in the same hold";
    device->SetBackBufferStandIn(0);
}

// Releasing the held stand-in drops its pixels with it: nothing is copied,
// and the back buffer no longer passes for a surface that is gone.
TEST_F(BackBufferStandIn, ReleasingItDropsTheHold)
{
    const GpuTexture standIn = Patterned(7);
    device->SetBackBufferStandIn(standIn);
    Scene(standIn, true);
    device->SetRenderTarget(0, 0);
    ASSERT_TRUE(device->BackBufferHoldsStandIn());
    device->ReleaseTexture(standIn);
    EXPECT_FALSE(device->BackBufferHoldsStandIn()) << "the present would be skipped for a released surface";
    device->Clear(D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0);
    const std::vector<uint32_t> screen = Read(0);
    EXPECT_EQ(screen.front(), 0xFF336699u) << "the back buffer is drawn into as itself";
    EXPECT_EQ(screen.back(), 0xFF336699u);
}

}  // namespace
