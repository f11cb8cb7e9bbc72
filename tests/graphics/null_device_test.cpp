// The null device of "-nographics": pixels the processor gives it read back
// exactly, draws are counted and rasterise nothing, and a target drawn into
// refuses to be read until it is cleared whole.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runner/graphics/null/null_device.h"

namespace {

// The members must stay in the order kFvf describes, since sizeof(Corner) is passed as the stride.
struct Corner {
    float x, y, z;
    uint32_t colour;
};
constexpr uint32_t kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

std::vector<uint32_t> Read(NullDevice& device, GpuTexture texture, int w, int h, bool* ok = nullptr)
{
    // The filler makes a texel stand out if a read reports success without writing it. A refused
    // read gives an empty vector, so comparing it with real pixels fails.
    std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h), 0xDEADBEEFu);
    const bool read = device.ReadPixels(texture, 0, 0, w, h, out.data());
    if (ok != nullptr) *ok = read;
    return read ? out : std::vector<uint32_t>{};
}

TEST(NullGraphicsDevice, WrittenPixelsReadBackAndCopyWhileDrawsAreCountedAndRasteriseNothing)
{
    NullDevice device(8, 4);
    const std::vector<uint32_t> picture = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
    const GpuTexture page = device.CreateTextureWithPixels(2, 2, false, picture.data());
    ASSERT_NE(page, 0u);
    EXPECT_EQ(Read(device, page, 2, 2), picture);

    const GpuTexture target = device.CreateTexture(4, 4, true);
    ASSERT_TRUE(device.SetRenderTarget(0, target));
    device.Clear(D3DCLEAR_TARGET, 0xFF112233u, 1.0f, 0);
    // The 2 x 2 page lands at (1, 1). Its first texel is then at index 1 * 4 + 1 = 5 and its last
    // at 2 * 4 + 2 = 10, while index 0 keeps the clear colour.
    ASSERT_TRUE(device.CopyRect(target, 1, 1, page, 0, 0, 2, 2));
    const std::vector<uint32_t> copied = Read(device, target, 4, 4);
    ASSERT_EQ(copied.size(), 16u);
    EXPECT_EQ(copied[0], 0xFF112233u);
    EXPECT_EQ(copied[1 * 4 + 1], picture[0]);
    EXPECT_EQ(copied[2 * 4 + 2], picture[3]);

    // One triangle list of two triangles, one quad and three sprites.
    const Corner triangles[6] = {};
    // The corners are all zero and enclose no area, yet the draws still count, because counting
    // goes by the numbers passed in.
    device.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, triangles, sizeof(Corner), kFvf);
    device.DrawQuadsUP(1, triangles, sizeof(Corner), kFvf, false);
    const DeviceSprite sprites[3] = {};
    device.DrawSpritesUP(3, sprites);
    device.Present();
    EXPECT_EQ(device.Counts().draws, 3u);
    // A quad and a sprite count as two triangles each, so the sum is 2 + 2 + 6 = 10. The three
    // sprites are still one draw, and the clear and the copy add none.
    EXPECT_EQ(device.Counts().primitives, 2u + 2u + 6u);
    EXPECT_EQ(device.Counts().presents, 1u);

    // The drawn target holds no true pixels; the page it drew from still does.
    bool ok = true;
    Read(device, target, 4, 4, &ok);
    EXPECT_FALSE(ok) << "a drawn target is not read as if nothing was drawn";
    EXPECT_EQ(Read(device, page, 2, 2), picture);
    // Texture 0 stands for the back buffer, 8 x 4 here.
    Read(device, 0, 8, 4, &ok);
    EXPECT_TRUE(ok) << "the back buffer was not drawn into";
}

TEST(NullGraphicsDevice, DrawnPixelsStayUnreadableThroughCopiesUntilTheTargetIsClearedWhole)
{
    NullDevice device(8, 8);
    const GpuTexture target = device.CreateTexture(4, 4, true);
    const GpuTexture other = device.CreateTexture(4, 4, true);
    ASSERT_TRUE(device.SetRenderTarget(0, target));
    const Corner point[1] = {};
    device.DrawPrimitiveUP(D3DPT_POINTLIST, 1, point, sizeof(Corner), kFvf);
    // Four copied pixels out of sixteen are enough to make a read of the whole destination fail.
    ASSERT_TRUE(device.CopyRect(other, 0, 0, target, 0, 0, 2, 2));
    bool ok = true;
    Read(device, other, 4, 4, &ok);
    EXPECT_FALSE(ok) << "a copy of drawn pixels is no truer than they are";

    // A clear of part of the target leaves drawn pixels in the rest.
    device.SetViewport(DeviceViewport{0, 0, 2, 4, 0.0f, 1.0f});
    // The viewport covers columns 0 and 1 of 4, so columns 2 and 3 still hold what was drawn.
    device.Clear(D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    Read(device, target, 4, 4, &ok);
    EXPECT_FALSE(ok);
    device.SetViewport(DeviceViewport{0, 0, 4, 4, 0.0f, 1.0f});
    device.Clear(D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    Read(device, target, 4, 4, &ok);
    EXPECT_FALSE(ok) << "a depth clear gives no colours";
    // Colour and full viewport come together here for the first time, so the target becomes
    // readable again.
    device.Clear(D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    EXPECT_EQ(Read(device, target, 4, 4), std::vector<uint32_t>(16, 0xFF00FF00u));

    // Selecting a target views all of it; the back buffer keeps its own size across a reset.
    ASSERT_TRUE(device.SetRenderTarget(0, 0));
    // The viewport was last set to 4 x 4, yet 64 white pixels are expected, so selecting the back
    // buffer must have widened it to 8 x 8.
    device.Clear(D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    EXPECT_EQ(Read(device, 0, 8, 8), std::vector<uint32_t>(64, 0xFFFFFFFFu));
    ASSERT_TRUE(device.Reset(16, 2));
    EXPECT_EQ(device.BackBufferWidth(), 16);
    EXPECT_EQ(device.BackBufferHeight(), 2);
    // The white from before the reset is gone: the 16 x 2 buffer starts as zeros.
    EXPECT_EQ(Read(device, 0, 16, 2), std::vector<uint32_t>(32, 0u));
}

TEST(NullGraphicsDevice, RefusesWhatAGlDeviceRefusesAndLinksEveryProgramWithItsDeclaredUniforms)
{
    NullDevice device(4, 4);
    const DeviceCaps caps = device.GetDeviceCaps();
    // One texel over the reported limit is refused, and so is a width of zero. The answer in both
    // cases is 0, not a texture.
    EXPECT_EQ(device.CreateTexture(caps.maxTextureWidth + 1, 1, false), 0u);
    EXPECT_EQ(device.CreateTexture(0, 4, false), 0u);
    const GpuTexture plain = device.CreateTexture(2, 2, false);
    EXPECT_FALSE(device.SetRenderTarget(0, plain)) << "a plain texture is no render target";
    EXPECT_FALSE(device.SetRenderTarget(4, 0));
    const uint32_t pixel = 1;
    // Column 1 plus a width of 2 reaches 3 in a texture 2 wide. The source holds a single texel,
    // so the refusal has to come before the pixels are read.
    EXPECT_FALSE(device.WriteTexture(plain, 1, 1, 2, 1, &pixel, 2)) << "outside the texture";
    EXPECT_FALSE(device.WriteTexture(0, 0, 0, 1, 1, &pixel, 1)) << "the back buffer is not written";
    device.ReleaseTexture(plain);
    uint32_t out = 0;
    // A released texture can no longer be read.
    EXPECT_FALSE(device.ReadPixels(plain, 0, 0, 1, 1, &out));

    // Neither main uses its uniforms, which a real linker may drop, but here each declared one is
    // listed, the vertex stage's before the fragment stage's.
    const ProgramBuild build = device.CreateProgram("uniform mat4 gm_Matrices[5];\nvoid main() {}",
                                                    "uniform vec4 tint;\nuniform sampler2D tex;\nvoid main() {}", {});
    EXPECT_NE(build.program, 0u);
    // A value of -1 means that no stage failed.
    EXPECT_EQ(build.failedStage, -1);
    ASSERT_EQ(build.uniforms.size(), 3u);
    EXPECT_EQ(build.uniforms[0].name, "gm_Matrices");
    // An array is a single entry with its length in elements, so gm_Matrices[5] does not become
    // five uniforms.
    EXPECT_EQ(build.uniforms[0].elements, 5);
    EXPECT_EQ(build.uniforms[1].name, "tint");
    EXPECT_TRUE(build.uniforms[2].sampler);
}

}  // namespace
