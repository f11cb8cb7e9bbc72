/*
 * Drives the main window and its device through whole frames and checks the result by reading
 * pixels back, by the count of presented frames and by the window's own settings. The order is
 * fixed: window, then device, then Start_Frame and End_Frame in pairs, with clears taking effect
 * only between the two. The argument of End_Frame decides whether the frame is presented, and the
 * first presented frame also shows the window. Window, device and game data are shared across the
 * process, so each test puts them back at its end.
 */
#include "runner/graphics/display.h"

#include <gtest/gtest.h>

#include "platform/gl_window.h"
#include "platform/sdl_init.h"
#include "runner/core/game_data.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/window_geometry.h"
#include "runner/graphics/pixel_readback.h"

namespace {

// Reads one pixel at the middle of the 32 by 24 window. The block returned belongs to the caller
// and must go back through MemoryManager_Free. A failed read gives a value equal to none of the
// colours expected below.
uint32_t CentrePixel()
{
    int w = 1, h = 1;
    uint32_t* block = GR_D3D_ReadScreenPixels(32, 24, 16, 12, &w, &h);
    if (block == nullptr) return 0xDEADBEEF;
    const uint32_t pixel = block[0];
    MemoryManager_Free(block);
    return pixel;
}

TEST(Display, TheFrameCycleBeginsClearsAndPresents)
{
    EXPECT_FALSE(Start_Frame()) << "without a device there is no frame";
    ASSERT_TRUE(GR_Window_Create(32, 24)) << "the main window opens on the offscreen driver";
    ASSERT_TRUE(GR_D3D_Init(GR_Window_Handle(), 32, 24, 0));

    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 7);
    // The colour passed has its red and blue bytes swapped on the way to the device, so had the
    // clear worked, 0xFF0000FF would read back as 0xFFFF0000.
    EXPECT_NE(CentrePixel(), 0xFFFF0000u) << "a clear outside a scene does nothing";
    ASSERT_TRUE(Start_Frame());
    EXPECT_EQ(GR_D3D_GetSceneDepth(), 1);
    GR_D3D_Clear(0xFFFF0000u, 1.0f, 0, 7);  // script order: blue
    EXPECT_EQ(CentrePixel(), 0xFF0000FFu) << "cleared in device order 0xAARRGGBB";
    GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, 0);
    EXPECT_EQ(CentrePixel(), 0xFF0000FFu) << "a clear with no flags does nothing";

    // Taken before the frame ends, so the checks below measure the change and do not depend on
    // frames counted earlier.
    const int64_t presented = GR_Display_FrameCounts().presented;
    EXPECT_TRUE(End_Frame(false));
    EXPECT_EQ(GR_D3D_GetSceneDepth(), 0);
    EXPECT_EQ(GR_Display_FrameCounts().presented, presented) << "a frame that switches rooms is not shown";
    ASSERT_TRUE(Start_Frame());
    EXPECT_TRUE(End_Frame(true));
    EXPECT_EQ(GR_Display_FrameCounts().presented, presented + 1);

    // A display reset (after a resize) keeps the layer drawing.
    EXPECT_TRUE(GR_D3D_ResetDisplay());
    ASSERT_TRUE(Start_Frame());
    GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, 7);
    // Green sits in the middle byte, so the swap of red and blue leaves this value as it was
    // passed.
    EXPECT_EQ(CentrePixel(), 0xFF00FF00u);
    EXPECT_EQ(GR_D3D_GetViewport().width, 32);
    End_Frame(false);

    GR_Window_Destroy();
    EXPECT_FALSE(End_Frame(true)) << "after shutdown there is no device";
    EXPECT_FALSE(GR_D3D_ResetDisplay());
    GR_Window_Reset();
    Platform_Shutdown();
}

TEST(Display, TheMainWindowTakesTheGamesWindowOptionsAndShowsAtTheFirstPresent)
{
    // Header flags and the window they should give. 0x40 alone makes the window resizable and
    // 0x4000 borderless; with both set, 0x4040, borderless wins and the window is not resizable.
    struct Case {
        uint32_t infoFlags;
        bool resizable;
        bool borderless;
    };
    const Case cases[] = {{0, false, false}, {0x40, true, false}, {0x4000, false, true}, {0x4040, false, true}};
    GameData& game = GameData_Get();
    const bool hadHeader = game.hasHeader;
    const uint32_t flags = game.header.infoFlags;
    for (const Case& c : cases) {
        // The header is filled in before the window is created, since the options are taken from
        // it.
        game.hasHeader = true;
        game.header.infoFlags = c.infoFlags;
        ASSERT_TRUE(GR_Window_Create(32, 24));
        ASSERT_TRUE(GR_D3D_Init(GR_Window_Handle(), 32, 24, 0));
        GlWindowSettings now = GR_Window_Handle()->Current();
        EXPECT_EQ(now.resizable, c.resizable) << c.infoFlags;
        EXPECT_EQ(now.borderless, c.borderless) << c.infoFlags;
        EXPECT_TRUE(GR_Window_Handle()->HasIcon());
        EXPECT_TRUE(now.hidden) << "not shown before a frame is";
        ASSERT_TRUE(Start_Frame());
        EXPECT_TRUE(End_Frame(false));
        EXPECT_TRUE(GR_Window_Handle()->Current().hidden) << "a frame not presented does not show it";
        ASSERT_TRUE(Start_Frame());
        EXPECT_TRUE(End_Frame(true));
        now = GR_Window_Handle()->Current();
        EXPECT_FALSE(now.hidden) << "shown with the first presented frame";
        EXPECT_EQ(now.width, 32);
        // Each case needs a new window: the next one must start hidden and be built from its own
        // flags.
        GR_Window_Destroy();
        GR_Window_Reset();
    }
    game.hasHeader = hadHeader;
    game.header.infoFlags = flags;
    Platform_Shutdown();
}

}  // namespace
