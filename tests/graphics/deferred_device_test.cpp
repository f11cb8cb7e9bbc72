// The deferred device over a recording device: nothing is made until the GPU
// is needed, and the device made then holds what was sent before.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "runner/graphics/deferred_device.h"
#include "runner/graphics/recording/recording_device.h"

namespace {

// Counts what the deferred device asks of its owner. The callbacks capture this fixture, so it
// must stay at one address while the device lives. The device is declared last and so is destroyed
// first, while the counters its callbacks write to still exist.
struct Fixture {
    RecordingDevice* real = nullptr;  // owned by the deferred device once made
    int makes = 0;
    int madeCalls = 0;
    bool fail = false;
    std::unique_ptr<DeferredDevice> device;

    Fixture()
    {
        DeferredDevice::Owner owner;
        // The count goes up before the failure check, so makes counts attempts, not devices. The
        // raw pointer is taken before ownership passes to the caller, which lets a test look at
        // the recording behind the deferred device.
        owner.make = [this]() -> std::unique_ptr<GraphicsDevice> {
            ++makes;
            if (fail) return nullptr;
            auto made = std::make_unique<RecordingDevice>(32, 16);
            real = made.get();
            return made;
        };
        owner.width = [] { return 32; };
        owner.height = [] { return 16; };
        // By the time this runs, make has already set real, so the comparison shows that the
        // notice carries the very device make returned.
        owner.made = [this](GraphicsDevice& made) {
            ++madeCalls;
            EXPECT_EQ(&made, real);
        };
        device = std::make_unique<DeferredDevice>(std::move(owner));
    }
};

// Runs in three stages: calls answered with no device, the Clear that forces one to be made and
// filled, and calls after that. The recording is read only from the second stage on, since real is
// null before it.
TEST(DeferredDevice, KeepsStateAndTexturesUntilNeededThenGivesThemToTheDevice)
{
    Fixture f;
    DeferredDevice& d = *f.device;
    EXPECT_EQ(d.BackBufferWidth(), 32);
    EXPECT_EQ(d.BackBufferHeight(), 16);
    EXPECT_TRUE(d.BeginScene());
    EXPECT_TRUE(d.EndScene());

    const GpuTexture white = d.CreateTexture(1, 1, false);
    const GpuTexture gone = d.CreateTexture(4, 4, false);
    const GpuTexture target = d.CreateTexture(8, 8, true);
    EXPECT_EQ(white, 1u);
    EXPECT_EQ(gone, 2u);
    EXPECT_EQ(target, 3u);
    const uint32_t opaque = 0xFFFFFFFFu;
    EXPECT_TRUE(d.WriteTexture(white, 0, 0, 1, 1, &opaque, 1));
    const uint32_t row[4] = {0xFF000001u, 0xFF000002u, 0u, 0u};
    // The corner case that still fits: columns 6 and 7 of row 7 in an 8 by 8 texture. One column
    // further, 7 + 2 = 9 passes the width of 8 and the write is refused.
    EXPECT_TRUE(d.WriteTexture(target, 6, 7, 2, 1, row, 4));
    EXPECT_FALSE(d.WriteTexture(target, 7, 7, 2, 1, row, 4)) << "a rectangle outside the texture";
    EXPECT_FALSE(d.WriteTexture(9, 0, 0, 1, 1, &opaque, 1)) << "an unknown texture";
    d.SetTexture(0, white);
    d.SetTexture(1, gone);
    // Released while still bound to stage 1, so the release has to undo the binding too: stage 1
    // is expected to be 0 on the made device.
    d.ReleaseTexture(gone);
    EXPECT_FALSE(d.WriteTexture(gone, 0, 0, 1, 1, &opaque, 1));

    d.SetRenderState(d3drs::ALPHABLENDENABLE, 1);
    d.SetRenderState(d3drs::CULLMODE, 2);
    // A second value for the same state. The replay may carry only this one, which the list of
    // states compared below depends on.
    d.SetRenderState(d3drs::CULLMODE, 1);
    d.SetSamplerState(0, d3dsamp::MAGFILTER, d3dsamp::TEXF_LINEAR);
    d.SetTextureStageState(0, d3dtss::COLOROP, d3dtss::TOP_MODULATE);
    float projection[16] = {};
    projection[0] = 2.0f;
    d.SetTransform(D3DTS_PROJECTION, projection);
    DeviceLight light;
    light.type = DEVICE_LIGHT_POINT;
    light.range = 5.0f;
    d.SetLight(2, light);
    d.LightEnable(2, true);
    d.SetViewport({1, 2, 3, 4, 0.0f, 1.0f});
    EXPECT_EQ(f.makes, 0);
    EXPECT_FALSE(d.Made());

    // The first call here that cannot be answered without a device. It makes one, hands over the
    // kept state and is then carried out itself.
    d.Clear(D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(f.makes, 1);
    ASSERT_NE(f.real, nullptr);
    EXPECT_EQ(f.madeCalls, 1);
    RecordingDevice& r = *f.real;

    const std::vector<RecordedCall> creates = r.CallsOf(RecordedKind::CreateTexture);
    // Three creations, although one texture was already released. Creating that one too keeps the
    // numbering in step, so the ids handed out earlier (1, 2, 3) name the same textures on the
    // device.
    ASSERT_EQ(creates.size(), 3u);
    EXPECT_EQ(creates[2].a, target);
    EXPECT_EQ(creates[2].d, 1u) << "made as a render target";
    EXPECT_EQ(r.LiveTextures(), 2) << "the released texture is released on the device too";
    EXPECT_EQ(r.Pixels(white), std::vector<uint32_t>{opaque});
    const std::vector<uint32_t> targetPixels = r.Pixels(target);
    ASSERT_EQ(targetPixels.size(), 64u);
    // Pixels lie row by row, so column 6 of row 7 is index 7 * 8 + 6 = 62 and its neighbour is 63,
    // the last of the 64.
    EXPECT_EQ(targetPixels[7 * 8 + 6], 0xFF000001u);
    EXPECT_EQ(targetPixels[7 * 8 + 7], 0xFF000002u);
    EXPECT_EQ(r.BoundTexture(0), white);
    EXPECT_EQ(r.BoundTexture(1), 0u);

    // Only the states that were set, each with its last value.
    std::vector<std::pair<uint32_t, uint32_t>> states;
    for (const RecordedCall& call : r.CallsOf(RecordedKind::SetRenderState)) states.emplace_back(call.a, call.b);
    // The replay does not follow the order of the calls: blending was set first, yet culling comes
    // out first. The comparison is ordered, so a change to the replay order shows up here.
    EXPECT_EQ(states, (std::vector<std::pair<uint32_t, uint32_t>>{{d3drs::CULLMODE, 1}, {d3drs::ALPHABLENDENABLE, 1}}));
    ASSERT_EQ(r.CallsOf(RecordedKind::SetSamplerState).size(), 1u);
    EXPECT_EQ(r.CallsOf(RecordedKind::SetSamplerState)[0].c, d3dsamp::TEXF_LINEAR);
    ASSERT_EQ(r.CallsOf(RecordedKind::SetTextureStageState).size(), 1u);
    const std::vector<RecordedCall> transforms = r.CallsOf(RecordedKind::SetTransform);
    ASSERT_EQ(transforms.size(), 1u);
    EXPECT_EQ(transforms[0].a, D3DTS_PROJECTION);
    EXPECT_EQ(transforms[0].matrix[0], 2.0f);
    EXPECT_EQ(r.Light(2).type, DEVICE_LIGHT_POINT);
    EXPECT_EQ(r.Light(2).range, 5.0f);
    ASSERT_EQ(r.CallsOf(RecordedKind::LightEnable).size(), 1u);
    const std::vector<RecordedCall> viewports = r.CallsOf(RecordedKind::SetViewport);
    ASSERT_EQ(viewports.size(), 1u);
    EXPECT_EQ(viewports[0].a, 1u);
    EXPECT_EQ(r.CallsOf(RecordedKind::Clear).size(), 1u) << "the call that needed the device reaches it";

    // From now on calls pass straight through, and ids go on from the device's.
    r.ClearCalls();
    d.SetRenderState(d3drs::ZENABLE, 0);
    // The log was emptied just before, so the one entry is this call and not a state from the
    // replay.
    EXPECT_EQ(r.CallsOf(RecordedKind::SetRenderState).size(), 1u);
    // Id 2 was released but is not handed out again; the next id follows the highest one given.
    EXPECT_EQ(d.CreateTexture(2, 2, false), 4u);
    d.Present();
    EXPECT_EQ(f.makes, 1);
}

TEST(DeferredDevice, EachCallThatNeedsTheGpuMakesTheDevice)
{
    const std::vector<std::pair<const char*, std::function<void(DeferredDevice&)>>> needs = {
        {"caps", [](DeferredDevice& d) { (void)d.GetDeviceCaps(); }},
        {"large texture", [](DeferredDevice& d) { d.CreateTexture(DeferredDevice::kSureSide + 1, 1, false); }},
        {"draw", [](DeferredDevice& d) { const float v[3] = {}; d.DrawPrimitiveUP(D3DPT_POINTLIST, 1, v, 12, D3DFVF_XYZ); }},
        {"quads", [](DeferredDevice& d) { const float v[12] = {}; d.DrawQuadsUP(1, v, 12, D3DFVF_XYZ, false); }},
        {"read", [](DeferredDevice& d) { uint32_t p = 0; d.ReadPixels(0, 0, 0, 1, 1, &p); }},
        {"copy", [](DeferredDevice& d) { d.CopyRect(0, 0, 0, 0, 0, 0, 1, 1); }},
        {"target", [](DeferredDevice& d) { d.SetRenderTarget(0, 0); }},
        {"program", [](DeferredDevice& d) { d.CreateProgram("void main(){}", "void main(){}", {}); }},
        {"present", [](DeferredDevice& d) { d.Present(); }},
        {"reset", [](DeferredDevice& d) { d.Reset(32, 16); }},
    };
    for (const auto& [name, call] : needs) {
        // A new fixture for each row, because a device made by one call would hide that the next
        // one needs it too.
        Fixture f;
        call(*f.device);
        EXPECT_EQ(f.makes, 1) << name;
        EXPECT_TRUE(f.device->Made()) << name;
    }
}

TEST(DeferredDevice, ADeviceThatCannotBeMadeFailsItsCallsAndIsNotTriedAgain)
{
    Fixture f;
    // Setting this after construction is early enough: the make callback reads it when called, and
    // nothing has called it yet.
    f.fail = true;
    DeferredDevice& d = *f.device;
    // Succeeds because a small texture needs no device. ReadPixels then makes the one attempt, and
    // the same creation afterwards returns 0, the id that stands for failure.
    EXPECT_EQ(d.CreateTexture(1, 1, false), 1u);
    uint32_t pixel = 0;
    EXPECT_FALSE(d.ReadPixels(1, 0, 0, 1, 1, &pixel));
    EXPECT_EQ(d.CreateTexture(1, 1, false), 0u);
    EXPECT_FALSE(d.CreateProgram("", "", {}).program);
    EXPECT_EQ(d.GetDeviceCaps().maxTextureWidth, 0);
    // Four calls came after the first creation, and still only one attempt was made: the failure
    // is remembered.
    EXPECT_EQ(f.makes, 1);
    EXPECT_EQ(f.madeCalls, 0);
    EXPECT_FALSE(d.Made());
}

}  // namespace
