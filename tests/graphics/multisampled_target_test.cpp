// A render target made while the back buffer is multisampled draws with
// the same samples. Where no edge cuts a pixel, samples change nothing: so
// whatever is done to such a target after drawing whole-pixel shapes must
// leave exactly what a single-sampled target holds, its drawing resolved
// and its written texels kept, in whichever order the two come.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runner/graphics/display.h"
#include "runner/graphics/graphics_device.h"
#include "tests/support/screen_pixels.h"

namespace {

// Draws one scene into a target made without multisampling and into one made with four samples,
// does the same thing to both, and expects the same pixels. Samples sets the count and resets the
// device, and has to run before the targets that should carry that count are created. Scene then
// draws, a case acts on the target, and the pixels read back are compared. A separate test shows
// that a slanted edge does come out differently, so equal pixels elsewhere cannot merely mean that
// sampling was off.
constexpr int kMultisampledTargetWidth = 40;
constexpr int kMultisampledTargetHeight = 30;

// The members lie in the order D3DFVF_XYZ | D3DFVF_DIFFUSE demands, position then packed colour,
// 16 bytes a vertex.
struct MultisampledTargetVertex {
    float x, y, z;
    uint32_t colour;
};
// The vertex format puts texture coordinates after the diffuse colour, so u and v must stay last.
struct MultisampledTargetTexturedVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Public throughout: the cases reach the fixture through a MultisampledTarget reference, and the
// class TEST_F derives could not use protected members that way.
class MultisampledTarget : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenDrawingWindow(kMultisampledTargetWidth, kMultisampledTargetHeight));
        device = GR_Device();
        ASSERT_NE(device, nullptr);
        // The levels are a bit mask, and bit 4 stands for the four samples asked for below. A
        // device without it fails here and the test body does not run.
        ASSERT_NE(device->GetDeviceCaps().multisampleLevels & 4, 0u);
    }
    void TearDown() override { CloseDrawingWindow(); }

    // Targets made from here on have that many samples.
    void Samples(int samples)
    {
        // The count is set before the reset, which keeps the window's size; 0 turns multisampling
        // off.
        device->SetMultisample(samples);
        ASSERT_TRUE(device->Reset(kMultisampledTargetWidth, kMultisampledTargetHeight));
    }

    void TwoD()
    {
        SetFlatPixelSpace(device, kMultisampledTargetWidth, kMultisampledTargetHeight);
        // Modulating multiplies texel by vertex colour, so the white vertices of DrawWhole pass a
        // texture through unchanged.
        device->SetTextureStageState(0, d3dtss::COLOROP, d3dtss::TOP_MODULATE);
        device->SetTextureStageState(0, d3dtss::ALPHAOP, d3dtss::TOP_MODULATE);
        device->SetTexture(0, 0);
    }

    void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour, float z = 0.0f)
    {
        const MultisampledTargetVertex v[3] = {{x0, y0, z, colour}, {x1, y1, z, colour}, {x2, y2, z, colour}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(MultisampledTargetVertex), D3DFVF_XYZ | D3DFVF_DIFFUSE);
    }

    // Pixels x0..x1-1, y0..y1-1 whole: pixel centres lie on integers, so the edges lie on halves.
    void Box(int x0, int y0, int x1, int y1, uint32_t colour, float z = 0.0f)
    {
        // Box(2, 1, 13, 10, ...) runs from 1.5 to 12.5 across and 0.5 to 9.5 down, filling columns
        // 2 to 12 and rows 1 to 9. The edges follow pixel borders, so a pixel's samples are all
        // inside or all outside.
        const float l = static_cast<float>(x0) - 0.5f, t = static_cast<float>(y0) - 0.5f;
        const float r = static_cast<float>(x1) - 0.5f, b = static_cast<float>(y1) - 0.5f;
        // The diagonal does cut pixels, but both triangles have one colour and a sample on the
        // shared edge belongs to just one of them, so a translucent box blends once everywhere.
        Triangle(l, t, r, t, l, b, colour, z);
        Triangle(r, t, r, b, l, b, colour, z);
    }

    void DrawWhole(GpuTexture texture)
    {
        device->SetTexture(0, texture);
        // Starting at -0.5 lines texels up with pixels: the centre of pixel 0 is half a pixel in,
        // where u is 0.5 / 40, the centre of texel 0.
        const MultisampledTargetTexturedVertex v[6] = {{-0.5f, -0.5f, 0, 0xFFFFFFFFu, 0, 0},
                                     {kMultisampledTargetWidth - 0.5f, -0.5f, 0, 0xFFFFFFFFu, 1, 0},
                                     {kMultisampledTargetWidth - 0.5f, kMultisampledTargetHeight - 0.5f, 0, 0xFFFFFFFFu, 1, 1},
                                     {-0.5f, -0.5f, 0, 0xFFFFFFFFu, 0, 0},
                                     {kMultisampledTargetWidth - 0.5f, kMultisampledTargetHeight - 0.5f, 0, 0xFFFFFFFFu, 1, 1},
                                     {-0.5f, kMultisampledTargetHeight - 0.5f, 0, 0xFFFFFFFFu, 0, 1}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(MultisampledTargetTexturedVertex), D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        // The texture is unbound so that a later Box is not multiplied by it, and so that it is
        // free to be a render target again.
        device->SetTexture(0, 0);
    }

    // Whole-pixel boxes, a half-transparent one and a partial clear.
    void Scene(GpuTexture target)
    {
        TwoD();
        device->SetRenderTarget(0, target);
        // The depth of 0.5 lies between the 0.7 and 0.3 at which the depth case draws its boxes.
        device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF102030u, 0.5f, 0);
        Box(2, 1, 13, 10, 0xFFFF0000u);
        Box(14, 3, 25, 14, 0xFF00FF00u);
        device->SetRenderState(d3drs::ALPHABLENDENABLE, 1);
        // Covers columns 5 to 19 and rows 6 to 21, so it blends over the red box, the green box
        // and the bare background alike.
        Box(5, 6, 20, 22, 0x800000FFu);
        device->SetRenderState(d3drs::ALPHABLENDENABLE, 0);
        // A clear is confined to the viewport, here columns 26 to 34 and rows 4 to 10. The full
        // viewport must come back afterwards, or the case's drawing would be confined too.
        device->SetViewport(DeviceViewport{26, 4, 9, 7, 0.0f, 1.0f});
        device->Clear(D3DCLEAR_TARGET, 0xFFFFFF00u, 1.0f, 0);
        device->SetViewport(DeviceViewport{0, 0, kMultisampledTargetWidth, kMultisampledTargetHeight, 0.0f, 1.0f});
    }

    std::vector<uint32_t> Read(GpuTexture texture) { return ReadTexturePixels(device, texture, kMultisampledTargetWidth, kMultisampledTargetHeight); }

    GpuTexture Patterned(uint32_t seed)
    {
        const GpuTexture texture = device->CreateTexture(kMultisampledTargetWidth, kMultisampledTargetHeight, true);
        std::vector<uint32_t> pixels(static_cast<size_t>(kMultisampledTargetWidth * kMultisampledTargetHeight));
        // The multiplication comes before the shift, and the top byte is forced opaque. With seed
        // 7, pixel 1 is 0x4538453D7 >> 8, which ends up as 0xFF538453.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * seed * 2654435761u >> 8);
        device->WriteTexture(texture, 0, 0, kMultisampledTargetWidth, kMultisampledTargetHeight, pixels.data(), kMultisampledTargetWidth);
        return texture;
    }

    GraphicsDevice* device = nullptr;
};

// Equal images give an empty string, so comparing with "" makes a failure print the first
// differing pixel.
std::string MultisampledTargetFirstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want)
{
    return FirstPixelDifference(got, want, kMultisampledTargetWidth, "single-sampled target");
}

TEST_F(MultisampledTarget, ADiagonalEdgeBlendsOnlyWithSamples)
{
    std::vector<GpuTexture> targets;
    // Both targets exist before either is drawn, so the first is drawn while the device is
    // multisampled: the samples must belong to the target, not to the device's present setting.
    for (int samples : {0, 4}) {
        ASSERT_NO_FATAL_FAILURE(Samples(samples));
        targets.push_back(device->CreateTexture(kMultisampledTargetWidth, kMultisampledTargetHeight, true));
    }
    int blended[2] = {0, 0};
    for (size_t i = 0; i < targets.size(); ++i) {
        TwoD();
        device->SetRenderTarget(0, targets[i]);
        device->Clear(D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        Triangle(0.0f, 0.0f, 40.0f, 0.0f, 0.0f, 30.0f, 0xFFFFFFFFu);
        for (uint32_t pixel : Read(targets[i])) {
            // White over black keeps the three channels equal, so red alone tells a partly covered
            // pixel.
            const uint32_t red = (pixel >> 16) & 0xFF;
            if (red != 0 && red != 0xFF) ++blended[i];
        }
    }
    EXPECT_EQ(blended[0], 0) << "a single-sampled target";
    // The edge crosses all 30 rows; the low bound leaves room for differing sample positions.
    EXPECT_GT(blended[1], 10) << "a target made with the device multisampled";
}

TEST_F(MultisampledTarget, WhateverNeedsThePixelsSeesWhatASingleSampledTargetHolds)
{
    struct Case {
        const char* name;
        // What act returns need not be the target's own pixels: some cases return another texture
        // that was filled from it.
        std::function<std::vector<uint32_t>(MultisampledTarget&, GpuTexture target)> act;
    };
    const Case cases[] = {
        {"reading it", [](MultisampledTarget& t, GpuTexture target) { return t.Read(target); }},
        {"sampling it into another target",
         [](MultisampledTarget& t, GpuTexture target) {
             const GpuTexture other = t.device->CreateTexture(kMultisampledTargetWidth, kMultisampledTargetHeight, true);
             // The other texture takes over as render target first, so the one being sampled is
             // not also being drawn into.
             t.device->SetRenderTarget(0, other);
             t.DrawWhole(target);
             return t.Read(other);
         }},
        {"copying out of it",
         [](MultisampledTarget& t, GpuTexture target) {
             const GpuTexture other = t.Patterned(3);
             // The 30 by 20 block lands at (5, 4) and stays inside the texture; the pattern around
             // it shows up any texel copied too far.
             t.device->CopyRect(other, 5, 4, target, 1, 2, 30, 20);
             return t.Read(other);
         }},
        {"copying into it, then drawing",
         [](MultisampledTarget& t, GpuTexture target) {
             const GpuTexture other = t.Patterned(5);
             t.device->CopyRect(target, 7, 3, other, 0, 0, 20, 12);
             // Overlaps the copied block in columns 20 to 26 and rows 10 to 14, so the copy must
             // lie beneath the drawing.
             t.Box(20, 10, 30, 25, 0xFF00FFFFu);
             return t.Read(target);
         }},
        {"writing texels into it, drawing, writing again",
         [](MultisampledTarget& t, GpuTexture target) {
             const std::vector<uint32_t> block(6 * 5, 0xFF804020u);
             t.device->WriteTexture(target, 9, 11, 6, 5, block.data(), 6);
             // Covers the first block's corner at columns 9 to 10 and rows 11 to 12. The later
             // drawing must win there, while the rest of the block stays.
             t.Box(0, 0, 11, 13, 0xFF00FFFFu);
             t.device->WriteTexture(target, 30, 20, 6, 5, block.data(), 6);
             return t.Read(target);
         }},
        {"drawing into it with depth on",
         [](MultisampledTarget& t, GpuTexture target) {
             t.device->SetRenderState(d3drs::ZENABLE, 1);
             t.Box(0, 0, 30, 20, 0xFF00FFFFu, 0.7f);
             t.Box(5, 5, 35, 25, 0xFF8080FFu, 0.3f);
             // The last box is drawn with depth off, so the depths left by the first two cannot
             // hide it.
             t.device->SetRenderState(d3drs::ZENABLE, 0);
             t.Box(10, 10, 39, 29, 0xFFFF00FFu);
             return t.Read(target);
         }},
        {"binding a second target beside it",
         [](MultisampledTarget& t, GpuTexture target) {
             // A clear reaches both; drawing only the first.
             const GpuTexture other = t.Patterned(9);
             t.device->SetRenderTarget(1, other);
             t.device->SetViewport(DeviceViewport{4, 3, 20, 10, 0.0f, 1.0f});
             t.device->Clear(D3DCLEAR_TARGET, 0xFF406080u, 1.0f, 0);
             t.device->SetViewport(DeviceViewport{0, 0, kMultisampledTargetWidth, kMultisampledTargetHeight, 0.0f, 1.0f});
             t.Box(30, 0, 39, 29, 0xFF0080FFu);
             t.device->SetRenderTarget(1, 0);
             std::vector<uint32_t> both = t.Read(target);
             const std::vector<uint32_t> second = t.Read(other);
             // Both images are compared as one: rows 30 to 59 of the result are the second
             // target's.
             both.insert(both.end(), second.begin(), second.end());
             return both;
         }},
        {"standing in the back buffer",
         [](MultisampledTarget& t, GpuTexture target) {
             t.device->SetRenderTarget(0, 0);
             t.device->SetBackBufferStandIn(target);
             t.device->SetRenderTarget(0, target);
             t.Box(1, 20, 12, 28, 0xFFFFFFFFu);
             // Unbound and taken out of the back buffer's place before the read, so that the next
             // case starts from the real back buffer.
             t.device->SetRenderTarget(0, 0);
             t.device->SetBackBufferStandIn(0);
             return t.Read(target);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Samples(0));
        const GpuTexture plain = Patterned(7);
        Scene(plain);
        const std::vector<uint32_t> want = c.act(*this, plain);
        // Taken after the case has run, to catch a change it makes to the target beyond what it
        // returns. Both results are plain copies, so they outlast the reset below.
        const std::vector<uint32_t> wantAfter = Read(plain);
        device->SetRenderTarget(0, 0);

        // Made and drawn with the device multisampled, targets the case makes too.
        ASSERT_NO_FATAL_FAILURE(Samples(4));
        const GpuTexture sampled = Patterned(7);
        Scene(sampled);
        EXPECT_EQ(MultisampledTargetFirstDifference(c.act(*this, sampled), want), "");
        // Reading must not disturb the target: a second read has to match as well.
        EXPECT_EQ(MultisampledTargetFirstDifference(Read(sampled), wantAfter), "") << "read again";
        device->SetRenderTarget(0, 0);
        device->ReleaseTexture(plain);
        device->ReleaseTexture(sampled);
    }
}

}  // namespace
