// What reaches the device for surfaces on further render-target slots, for
// manual clears and for the fog modes, on the recording device.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "runner/graphics/device_texture.h"
#include "runner/graphics/surface.h"
#include "tests/graphics/recording_fixture.h"

namespace {

// Adds surfaces to the recording fixture. Expectations compare GPU texture handles, because those
// are what the device records, while the surface functions deal in surface ids.
class RenderTargets : public RecordingTest {
protected:
    // The manual-clear switch is not among the things the base SetUp resets, so it is turned off
    // here or it would carry into the next test. Surfaces go before the base teardown, which
    // deletes the textures and removes the device.
    void TearDown() override
    {
        GR_D3D_SetManualClears(false);
        GR_Surface_Reset();
        RecordingTest::TearDown();
    }
    // Goes from surface id to texture id to table entry to device handle. The entry is
    // dereferenced unchecked, so the surface must exist.
    static GpuTexture Gpu(int surface) { return GR_Texture_Get(GR_Surface_GetTexture(surface))->texture; }
    // Gives (slot, handle) pairs in the order they were sent.
    std::vector<std::pair<uint32_t, uint32_t>> TargetCalls()
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const RecordedCall& call : Device().CallsOf(RecordedKind::SetRenderTarget)) out.emplace_back(call.a, call.b);
        return out;
    }
};

TEST_F(RenderTargets, FurtherSlotsBindBesideSlotZeroAreClearedWithItAndComeBackWithTheReset)
{
    const int a = GR_Surface_Create(8, 8, -1), b = GR_Surface_Create(8, 8, -1), c = GR_Surface_Create(8, 8, -1);
    // Slot 1 gets c before the set of a, so the later reset has a real binding to bring back and
    // not just an empty slot.
    ASSERT_EQ(GR_Surface_SetTargetExt(1, c), SurfaceTargetResult::Set);
    ASSERT_TRUE(GR_Surface_SetTarget(a));
    Device().ClearCalls();
    ASSERT_EQ(GR_Surface_SetTargetExt(1, b), SurfaceTargetResult::Set);
    EXPECT_EQ(TargetCalls(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, Gpu(b)}}));
    EXPECT_TRUE(Device().CallsOf(RecordedKind::SetViewport).empty()) << "slot 1 keeps the viewport";
    EXPECT_EQ(GR_Surface_StackDepth(), 1) << "and pushes nothing";
    EXPECT_EQ(Device().RenderTarget(0), Gpu(a));
    EXPECT_EQ(Device().RenderTarget(1), Gpu(b));

    // Flag 1 clears colour. The colour has red in its low byte, while the pixels read back have
    // red and blue exchanged: 0xFF0000FF becomes 0xFFFF0000.
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 1);
    const std::vector<uint32_t> first = Device().Pixels(Gpu(a)), second = Device().Pixels(Gpu(b));
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](uint32_t p) { return p == 0xFFFF0000u; }));
    EXPECT_TRUE(std::all_of(second.begin(), second.end(), [](uint32_t p) { return p == 0xFFFF0000u; }));

    Device().ClearCalls();
    // Undoes the set of a as a whole: slot 0 returns to handle 0, and b, bound on slot 1 after
    // that set, gives way to c.
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(Device().RenderTarget(0), 0u);
    EXPECT_EQ(Device().RenderTarget(1), Gpu(c)) << "slot 1 as it was before the set";
    EXPECT_EQ(GR_Surface_TargetOf(1), c);
    EXPECT_EQ(GR_Surface_SetTargetExt(4, b), SurfaceTargetResult::Refused);
}

// Same fixture and teardown, on a device that reports a single render target.
class SingleTarget : public RenderTargets {
protected:
    DeviceCaps Caps() const override
    {
        DeviceCaps caps = RecordingDevice::DefaultCaps();
        caps.simultaneousRenderTargets = 1;
        return caps;
    }
};

TEST_F(SingleTarget, ADeviceWithOneTargetRefusesTheFurtherSlots)
{
    const int a = GR_Surface_Create(8, 8, -1);
    EXPECT_EQ(GR_Surface_SetTargetExt(1, a), SurfaceTargetResult::Refused);
    EXPECT_EQ(Device().RenderTarget(1), 0u);
}

TEST_F(RenderTargets, AManualClearDrawsAQuadOnEachTargetWithDepthWritesOnlyForTheDepthFlag)
{
    const int a = GR_Surface_Create(8, 8, -1), b = GR_Surface_Create(8, 8, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(a));
    GR_D3D_SetManualClears(true);
    // 1 is colour alone, 3 is colour and depth. The calls are cleared on each pass so that one
    // draw is counted per clear.
    for (uint32_t flags : {1u, 3u}) {
        Device().ClearCalls();
        GR_D3D_Clear(0xFF00FF00u, 0.25f, 0, flags);
        EXPECT_TRUE(Device().CallsOf(RecordedKind::Clear).empty());
        const std::vector<RecordedCall> draws = Device().CallsOf(RecordedKind::Draw);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].a, uint32_t{D3DPT_TRIANGLESTRIP});
        float z = 0.0f;
        uint32_t colour = 0;
        // The position takes three floats, so z sits at byte 8 and the colour word at byte 12.
        // This green reads the same with red and blue exchanged, so the check does not depend on
        // channel order.
        std::memcpy(&z, draws[0].vertices.data() + 8, 4);
        std::memcpy(&colour, draws[0].vertices.data() + 12, 4);
        EXPECT_FLOAT_EQ(z, 0.25f);
        EXPECT_EQ(colour, 0xFF00FF00u);
        const auto sent = SentStates();
        // A colour-only clear must leave depth alone, so its quad needs depth writes switched off.
        // With flags 3 no such state may appear.
        const bool depthOff = std::find(sent.begin(), sent.end(), std::pair{d3drs::ZWRITEENABLE, 0u}) != sent.end();
        EXPECT_EQ(depthOff, flags == 1) << flags;
    }
    // With a second target each one gets its quad, bound in turn on slot 0.
    ASSERT_EQ(GR_Surface_SetTargetExt(1, b), SurfaceTargetResult::Set);
    Device().ClearCalls();
    GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, 1);
    EXPECT_EQ(Device().CallsOf(RecordedKind::Draw).size(), 2u);
    EXPECT_EQ(Device().RenderTarget(0), Gpu(a));
    EXPECT_EQ(Device().RenderTarget(1), Gpu(b)) << "the targets are put back";
    ASSERT_TRUE(GR_Surface_ResetTarget());
}

TEST_F(RenderTargets, TheFogModesReachTheDeviceAsTheyAreAndOthersAsLinear)
{
    // Pairs of set mode and expected device value: 0 to 3 pass unchanged, and the unknown 7
    // arrives as 3, linear.
    for (auto [mode, sent] : {std::pair{1u, 1u}, {2u, 2u}, {3u, 3u}, {0u, 0u}, {7u, 3u}}) {
        g_RenderStateManager.SetRenderState(RS_FOGTABLEMODE, mode);
        g_RenderStateManager.SetRenderState(RS_FOGVERTEXMODE, mode);
        Device().ClearCalls();
        // Flush would skip a mode equal to the one last sent and leave the 99 below in place.
        // FlushAll sends both states on each pass.
        g_RenderStateManager.FlushAll();
        uint32_t table = 99, vertex = 99;
        for (auto [state, value] : SentStates()) {
            if (state == d3drs::FOGTABLEMODE) table = value;
            if (state == d3drs::FOGVERTEXMODE) vertex = value;
        }
        EXPECT_EQ(table, sent) << mode;
        EXPECT_EQ(vertex, sent) << mode;
    }
}

}  // namespace
