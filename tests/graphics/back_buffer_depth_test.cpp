// The window's own drawable has no depth or stencil; the back buffer takes
// buffers of its own when drawing first tests them. Whatever came before
// (colours drawn, depth and stencil clears of all or part of it) must give
// the pixels a render target with depth gives for the same drawing, and the
// depth must last through a present.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/graphics_device.h"
#include "tests/support/screen_pixels.h"

namespace {

constexpr int kBackBufferDepthWidth = 40;
constexpr int kBackBufferDepthHeight = 30;
// Comparisons and stencil operations by their numbers.
constexpr uint32_t kLess = 2, kEqual = 3, kAlways = 8, kKeep = 1, kReplace = 3;

struct BackBufferDepthVertex {
    float x, y, z;
    uint32_t colour;
};

class BackBufferDepth : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenDrawingWindow(kBackBufferDepthWidth, kBackBufferDepthHeight));
        device = GR_Device();
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override { CloseDrawingWindow(); }

    void TwoD()
    {
        SetFlatPixelSpace(device, kBackBufferDepthWidth, kBackBufferDepthHeight);
        device->SetRenderState(d3drs::ZFUNC, kLess);
        device->SetRenderState(d3drs::ZWRITEENABLE, 1);
        device->SetTexture(0, 0);
    }
    // Moved off the pixel centres by a fraction no edge here brings back onto
    // one: where a centre lies on an edge, the window's rows and a texture's
    // may give the tie to different pixels.
    void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour, float z = 0.0f)
    {
        constexpr float dx = 48.0f / 64.0f, dy = 47.0f / 64.0f;
        const BackBufferDepthVertex v[3] = {{x0 + dx, y0 + dy, z, colour}, {x1 + dx, y1 + dy, z, colour}, {x2 + dx, y2 + dy, z, colour}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(BackBufferDepthVertex), D3DFVF_XYZ | D3DFVF_DIFFUSE);
    }
    void Area(int x, int y, int w, int h) { device->SetViewport(DeviceViewport{x, y, w, h, 0.0f, 1.0f}); }
    std::vector<uint32_t> Read(GpuTexture texture) { return ReadTexturePixels(device, texture, kBackBufferDepthWidth, kBackBufferDepthHeight); }

    GraphicsDevice* device = nullptr;
};

std::string BackBufferDepthFirstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want)
{
    return FirstPixelDifference(got, want, kBackBufferDepthWidth, "render target");
}

TEST_F(BackBufferDepth, TestsAsARenderTargetDoes)
{
    struct Case {
        const char* name;
        std::function<void(BackBufferDepth&)> draw;
    };
    const Case cases[] = {
        {"a whole clear, colours drawn, then depth tested",
         [](BackBufferDepth& t) {
             t.device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF102030u, 0.5f, 0);
             t.Triangle(2.5f, 1.5f, 30.5f, 1.5f, 2.5f, 25.5f, 0xFFFF0000u);
             t.device->SetRenderState(d3drs::ZENABLE, 1);
             // Behind the clear's depth, then in front of it.
             t.Triangle(0.0f, 0.0f, 40.0f, 0.0f, 0.0f, 30.0f, 0xFF00FFFFu, 0.7f);
             t.Triangle(5.0f, 25.0f, 35.0f, 5.0f, 35.0f, 25.0f, 0xFF8080FFu, 0.3f);
         }},
        {"depth cleared in parts before any test",
         [](BackBufferDepth& t) {
             t.device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 0.9f, 0);
             t.Area(4, 3, 20, 10);
             t.device->Clear(D3DCLEAR_ZBUFFER, 0xFF000000u, 0.2f, 0);
             t.Area(18, 8, 15, 18);
             t.device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF406080u, 0.6f, 0);
             t.Area(0, 0, kBackBufferDepthWidth, kBackBufferDepthHeight);
             t.device->SetRenderState(d3drs::ZENABLE, 1);
             t.Triangle(0.0f, 0.0f, 40.0f, 0.0f, 0.0f, 30.0f, 0xFFFFFF00u, 0.4f);
             t.Triangle(40.0f, 30.0f, 0.0f, 30.0f, 40.0f, 0.0f, 0xFF00FF00u, 0.1f);
         }},
        {"depth written, then tested with writes off",
         [](BackBufferDepth& t) {
             t.device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020u, 1.0f, 0);
             t.device->SetRenderState(d3drs::ZENABLE, 1);
             t.Triangle(3.0f, 3.0f, 37.0f, 3.0f, 3.0f, 27.0f, 0xFF0000FFu, 0.5f);
             t.device->SetRenderState(d3drs::ZWRITEENABLE, 0);
             t.Triangle(0.0f, 15.0f, 40.0f, 0.0f, 40.0f, 30.0f, 0xFFFF00FFu, 0.6f);
             t.Triangle(0.0f, 30.0f, 20.0f, 0.0f, 40.0f, 30.0f, 0xFF00FF80u, 0.4f);
         }},
        {"a stencil mask drawn, then drawing through it",
         [](BackBufferDepth& t) {
             t.device->Clear(D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
             t.device->SetRenderState(d3drs::STENCILENABLE, 1);
             t.device->SetRenderState(d3drs::STENCILFUNC, kAlways);
             t.device->SetRenderState(d3drs::STENCILREF, 1);
             t.device->SetRenderState(d3drs::STENCILMASK, 0xFF);
             t.device->SetRenderState(d3drs::STENCILWRITEMASK, 0xFF);
             t.device->SetRenderState(d3drs::STENCILFAIL, kKeep);
             t.device->SetRenderState(d3drs::STENCILZFAIL, kKeep);
             t.device->SetRenderState(d3drs::STENCILPASS, kReplace);
             t.Triangle(5.0f, 2.0f, 35.0f, 2.0f, 20.0f, 28.0f, 0xFF800000u);
             t.device->SetRenderState(d3drs::STENCILFUNC, kEqual);
             t.device->SetRenderState(d3drs::STENCILPASS, kKeep);
             t.Triangle(0.0f, 0.0f, 40.0f, 0.0f, 0.0f, 30.0f, 0xFF00C0FFu);
             t.Triangle(40.0f, 30.0f, 0.0f, 30.0f, 40.0f, 0.0f, 0xFFC0FF00u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GpuTexture target = device->CreateTexture(kBackBufferDepthWidth, kBackBufferDepthHeight, true);
        TwoD();
        device->SetRenderTarget(0, target);
        c.draw(*this);
        const std::vector<uint32_t> want = Read(target);
        device->SetRenderTarget(0, 0);
        TwoD();
        c.draw(*this);
        EXPECT_EQ(BackBufferDepthFirstDifference(Read(0), want), "");
        device->ReleaseTexture(target);
    }
}

// Depth drawn in one frame is tested in the next: the present shows the
// frame and keeps the buffers.
TEST_F(BackBufferDepth, LastsThroughAPresent)
{
    const GpuTexture target = device->CreateTexture(kBackBufferDepthWidth, kBackBufferDepthHeight, true);
    const auto frame = [&](int n) {
        TwoD();
        device->SetRenderState(d3drs::ZENABLE, 1);
        if (n == 0) {
            device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
            Triangle(0.0f, 0.0f, 40.0f, 0.0f, 0.0f, 30.0f, 0xFF0000FFu, 0.3f);
        } else {
            Triangle(0.0f, 0.0f, 40.0f, 0.0f, 40.0f, 30.0f, 0xFFFF0000u, 0.5f);
        }
    };
    device->SetRenderTarget(0, target);
    frame(0);
    frame(1);
    const std::vector<uint32_t> want = Read(target);
    device->SetRenderTarget(0, 0);
    frame(0);
    End_Frame(true);
    ASSERT_TRUE(Start_Frame());
    frame(1);
    EXPECT_EQ(BackBufferDepthFirstDifference(Read(0), want), "");
    device->ReleaseTexture(target);
}

}  // namespace
