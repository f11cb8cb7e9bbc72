/*
 * Drives the render state manager through its setters, flushes and stack, then compares what the
 * recording device received with what the cache answers. Each test starts from the fixture's
 * flushed start state with an empty call record, so the states it sees sent are its own. Recorded
 * calls pile up until ClearCalls, which is why a test with several phases clears between them. The
 * stack and fog tests read the cache alone and need no flush.
 */
#include "runner/graphics/render_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "tests/graphics/recording_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

using RenderStateCache = RecordingTest;

TEST_F(RenderStateCache, AFlushSendsOnlyWhatChangedSinceTheLastOne)
{
    g_RenderStateManager.FlushAll();
    EXPECT_EQ(SentStates().size(), 29u) << "every state with a translation is sent once by FlushAll";
    // Without this the 29 calls above would still be in the record and the next check could not
    // show an idle flush.
    Device().ClearCalls();

    g_RenderStateManager.Flush();
    EXPECT_THAT(SentStates(), IsEmpty()) << "nothing changed, nothing sent";

    // Pending is judged against the value last sent, not by whether a setter ran. FlushAll sent 1
    // here, so going to 0 and back to 1 leaves no difference.
    g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 0);
    g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 1);
    EXPECT_FALSE(g_RenderStateManager.AnyPending()) << "back to the sent value: nothing pending";
    g_RenderStateManager.SetRenderState(RS_ZWRITEENABLE, 0);
    g_RenderStateManager.SetRenderState(RS_ZWRITEENABLE, 0);
    EXPECT_TRUE(g_RenderStateManager.AnyPending());
    g_RenderStateManager.Flush();
    EXPECT_THAT(SentStates(), ElementsAre(Pair(d3drs::ZWRITEENABLE, 0u))) << "a changed state goes once, however often it was set";
}

TEST_F(RenderStateCache, SettersTranslateTheirValuesForTheDevice)
{
    GR_D3D_SetBlendMode(3);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_SRCBLEND), 1u);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_DESTBLEND), 4u);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_SRCBLENDALPHA), 1u);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_DESTBLENDALPHA), 4u);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_SEPARATEALPHABLENDENABLE), 0u) << "the separate-alpha switch is not touched";
    GR_D3D_SetCulling(true);
    // Red and blue on, green and alpha off gives 1 + 4 = 5, the mask expected below.
    GR_D3D_SetColourWriteEnable(true, false, true, false);
    // Set after the colour mask but expected before it, which shows that sending order does not
    // follow the order of the setter calls.
    g_RenderStateManager.SetRenderState(RS_ZFUNC, 99);
    g_RenderStateManager.Flush();
    EXPECT_THAT(SentStates(), ElementsAre(Pair(d3drs::SRCBLEND, 1u), Pair(d3drs::DESTBLEND, 4u), Pair(d3drs::CULLMODE, 3u),
                                          Pair(d3drs::ZFUNC, 8u), Pair(d3drs::COLORWRITEENABLE, 5u)))
        << "in id order; culling 2 is counter-clockwise; an unknown comparison is always; the alpha pair sends nothing";

    Device().ClearCalls();
    // One call reaches both address modes of each stage: 2 x 8 = 16 sampler calls, with the value
    // in the third field.
    GR_Texture_SetRepeat(false);
    g_RenderStateManager.Flush();
    const std::vector<RecordedCall> samplers = Device().CallsOf(RecordedKind::SetSamplerState);
    ASSERT_EQ(samplers.size(), 16u) << "U and V of all 8 stages";
    for (const RecordedCall& call : samplers) EXPECT_EQ(call.c, d3dsamp::TADDRESS_CLAMP);

    Device().ClearCalls();
    float bias = 0.25f;
    uint32_t bits = 0;
    // Sampler values are 32-bit words, so a float travels as its bit pattern: 0.25f is 0x3E800000,
    // not a converted 0.
    std::memcpy(&bits, &bias, 4);
    g_RenderStateManager.SetSamplerState(7, SS_MIPBIAS, bits);
    g_RenderStateManager.Flush();
    EXPECT_TRUE(Device().CallsOf(RecordedKind::SetSamplerState).empty()) << "a mip bias is kept, not sent";
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(7, SS_MIPBIAS), bits);
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(8, SS_MIPBIAS), 0u) << "out of range answers 0";
}

TEST_F(RenderStateCache, TheStackHolds32EntriesAndAnEmptyPopRestoresTheBottom)
{
    // The value is set before the push, so entry i holds ALPHAREF i, from 0 at the bottom to 31 on
    // top.
    for (int i = 0; i < STATE_STACK_DEPTH; ++i) {
        g_RenderStateManager.SetRenderState(RS_ALPHAREF, static_cast<uint32_t>(i));
        g_RenderStateManager.PushStates();
    }
    EXPECT_EQ(g_RenderStateManager.StackDepth(), 32);
    // 100 is current but finds no room. The pop then gives 31, so the refused push did not
    // overwrite the top entry either.
    g_RenderStateManager.SetRenderState(RS_ALPHAREF, 100);
    g_RenderStateManager.PushStates();
    EXPECT_EQ(g_RenderStateManager.StackDepth(), 32) << "the 33rd push changes nothing";
    g_RenderStateManager.PopStates();
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_ALPHAREF), 31u);
    while (g_RenderStateManager.StackDepth() > 0) g_RenderStateManager.PopStates();
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_ALPHAREF), 0u);
    // Moves the state away from 0, otherwise the last check would pass even if the empty pop did
    // nothing.
    g_RenderStateManager.SetRenderState(RS_ALPHAREF, 55);
    g_RenderStateManager.PopStates();
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_ALPHAREF), 0u) << "a pop on an empty stack restores entry 0";
}

// SetUp calls Caps() on the finished object, so this override decides the capabilities before the
// device is built.
class NoFogDevice : public RecordingTest {
protected:
    DeviceCaps Caps() const override
    {
        DeviceCaps caps = RecordingDevice::DefaultCaps();
        caps.fogTable = caps.fogVertex = false;
        return caps;
    }
};

TEST_F(NoFogDevice, FogStaysOffWithoutTableOrVertexFog)
{
    GR_D3D_SetFog(true, 0x0000FF, 10, 100);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_FOGENABLE), 0u);
}

TEST_F(RenderStateCache, FogInAnOrthographicViewIsScaledToTheDepthRange)
{
    GR_D3D_SetView(0, 0, 640, 480, 0);  // orthographic, z 1 .. 32000
    // The fog range equals the view's depth range, so start maps to (1 - 1) / 31999 = 0 and end to
    // 31999 / 31999 = 1.
    GR_D3D_SetFog(true, 0x0000FF, 1, 32000);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_FOGENABLE), 1u);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_FOGTABLEMODE), 3u);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_FOGCOLOR), 0xFFFF0000u) << "script red in device order, opaque";
    float start = -1.0f, end = -1.0f;
    const uint32_t s = g_RenderStateManager.GetRenderState(RS_FOGSTART), e = g_RenderStateManager.GetRenderState(RS_FOGEND);
    // The fog distances are held as float bits in integer states and have to be copied back, not
    // cast.
    std::memcpy(&start, &s, 4);
    std::memcpy(&end, &e, 4);
    EXPECT_FLOAT_EQ(start, 0.0f);
    EXPECT_FLOAT_EQ(end, 1.0f);
}

}  // namespace
