/*
 * Checks the window settings a game can ask for, such as cursor, size, caption, colour and base
 * size, and the separate path by which a viewport goes to the device. The settings tests run
 * without a window: a value is set and read back, and a size request shows up as a countdown to a
 * later display reset. That state is global, so the fixture resets it around each test. The
 * viewport test uses the recording device instead.
 */
#include "runner/graphics/window_geometry.h"

#include <gtest/gtest.h>

#include "runner/engine/main_loop.h"
#include "tests/graphics/recording_fixture.h"

namespace {

class WindowGeometryTest : public ::testing::Test {
protected:
    // The countdown belongs to the main loop and not to the window module, so it is zeroed by hand
    // next to the module's own reset.
    void SetUp() override
    {
        GR_Window_Reset();
        g_PendingWindowCountdown = 0;
    }
    void TearDown() override
    {
        GR_Window_Reset();
        g_PendingWindowCountdown = 0;
    }
};

TEST_F(WindowGeometryTest, CursorConstantsSelectTheirShapes)
{
    struct Case {
        int constant;
        CursorShape shape;
    };
    const Case cases[] = {
        {0, CursorShape::Arrow},      {-2, CursorShape::Arrow},    {-1, CursorShape::None},   {-5, CursorShape::None},
        {-3, CursorShape::Cross},     {-4, CursorShape::Beam},     {-6, CursorShape::SizeNESW}, {-7, CursorShape::SizeNS},
        {-8, CursorShape::SizeNWSE},  {-9, CursorShape::SizeWE},   {-10, CursorShape::UpArrow}, {-11, CursorShape::Wait},
        {-12, CursorShape::Hand},     {-21, CursorShape::Hand},    {-13, CursorShape::No},    {-18, CursorShape::No},
        {-19, CursorShape::AppStarting}, {-20, CursorShape::Help}, {-22, CursorShape::SizeAll},
    };
    // The stored constant and the shown shape are checked apart, because several constants share a
    // shape: -12 and -21 both show the hand yet read back as themselves.
    for (const Case& c : cases) {
        GR_Window_SetCursor(c.constant);
        EXPECT_EQ(GR_Window_ShownCursor(), c.shape) << "cursor constant " << c.constant;
        EXPECT_EQ(GR_Window_GetCursor(), c.constant);
    }
    GR_Window_SetCursor(-20);
    GR_Window_SetCursor(7);
    EXPECT_EQ(GR_Window_GetCursor(), 7) << "an unknown constant is stored";
    EXPECT_EQ(GR_Window_ShownCursor(), CursorShape::Help) << "but changes nothing shown";
    // One below -22, the lowest constant in the table, so it too leaves the help cursor showing.
    GR_Window_SetCursor(-23);
    EXPECT_EQ(GR_Window_ShownCursor(), CursorShape::Help);
}

TEST_F(WindowGeometryTest, SizeRequestsAndTheResizeCountdown)
{
    GR_Window_SetSize(0, 300);
    EXPECT_EQ(GR_Window_RequestedWidth(), 0) << "a size of 0 does nothing";
    EXPECT_EQ(g_PendingWindowCountdown, 0);

    GR_Window_SetSize(800, 600);
    EXPECT_EQ(GR_Window_RequestedWidth(), 800);
    EXPECT_EQ(GR_Window_RequestedHeight(), 600);
    EXPECT_EQ(g_PendingWindowCountdown, 10) << "the resize waits ten frames";

    // At 1 the reset is due next; starting again from 10 would put it off by nine frames.
    g_PendingWindowCountdown = 1;
    GR_Window_SetSize(1024, 768);
    EXPECT_EQ(g_PendingWindowCountdown, 1) << "a countdown about to reset the display is left alone";

    GR_Window_SetRectangle(10, 20, 640, 480);
    EXPECT_TRUE(GR_Window_PlacedByGame());
}

TEST_F(WindowGeometryTest, CaptionColourAndBaseSizeReadBackWithoutAWindow)
{
    // The dash lies outside ASCII, so this also shows that the caption's bytes come back
    // unchanged.
    GR_Window_SetCaption("Zorbit — level 1");
    EXPECT_EQ(GR_Window_GetCaption(), "Zorbit — level 1");
    GR_Window_SetCaption(nullptr);
    EXPECT_EQ(GR_Window_GetCaption(), "") << "a null caption is an empty one";

    GR_Window_SetColour(0x12345678);
    EXPECT_EQ(GR_Window_GetColour(), 0x345678u) << "the colour is read back without its top byte";

    // The base size is a stored request and needs no window, unlike the client width, which reads
    // 0 without one.
    GR_Window_SetBaseSize(320, 240);
    EXPECT_EQ(GR_Window_GetBaseWidth(), 320);
    EXPECT_EQ(GR_Window_GetBaseHeight(), 240);
    EXPECT_EQ(GR_Window_GetWidth(), 0) << "no window, no client size";
}

}  // namespace

namespace {

using DeviceViewportTest = RecordingTest;

TEST_F(DeviceViewportTest, TheDeviceViewportGoesStraightToTheDeviceAndLeavesTheRecordedOne)
{
    GR_D3D_SetViewport(0, 0, 640, 480);
    // Setting the first viewport may have reached the device as well; clearing here leaves just
    // the call under test to be counted.
    Device().ClearCalls();
    GR_D3D_SetDeviceViewport(10, 20, 300, 200);
    // Read without a flush, so the call must have gone out at once and not waited with batched
    // drawing.
    const std::vector<RecordedCall> sent = Device().CallsOf(RecordedKind::SetViewport);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].a, 10u);
    EXPECT_EQ(sent[0].b, 20u);
    EXPECT_EQ(sent[0].c, 300u);
    EXPECT_EQ(sent[0].d, 200u);
    EXPECT_EQ(GR_D3D_GetViewport().width, 640) << "the drawing layer still holds its own viewport";
}

}  // namespace
