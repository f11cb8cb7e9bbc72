#include "runner/graphics/display.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/gl_functions.h"
#include "platform/gl_window.h"
#include "platform/sdl_init.h"
#include "runner/graphics/window_geometry.h"

namespace {

TEST(Display, AFrameClearsToTheWindowColourAndPresentsOnlyWhenAsked)
{
    ASSERT_TRUE(GR_Window_Create(32, 24)) << "the main window opens on the offscreen driver";
    ASSERT_TRUE(GR_D3D_Init(GR_Window_Handle(), 32, 24, 0));
    GR_Window_SetCaption("Display test");

    GR_Window_SetColour(0x00FF0000);  // 0xBBGGRR: blue
    Start_Frame();
    std::array<uint8_t, 4> pixel{};
    const GlFunctions& gl = GR_Window_Handle()->Gl();
    gl.ReadPixels(16, 12, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 255) << "the frame is cleared to the window colour (blue)";

    const int64_t presented = GR_Display_FrameCounts().presented;
    End_Frame(false);
    EXPECT_EQ(GR_Display_FrameCounts().presented, presented) << "a frame that switches rooms is not shown";
    End_Frame(true);
    EXPECT_EQ(GR_Display_FrameCounts().presented, presented + 1);

    GR_Window_Destroy();
    GR_Window_Reset();
    Platform_Shutdown();
}

}  // namespace
