#include "runner/graphics/view_mapping.h"

#include <gtest/gtest.h>

namespace {

class ViewMappingTest : public ::testing::Test {
protected:
    void TearDown() override { GR_Window_ClearViewMappings(); }
};

TEST_F(ViewMappingTest, RoomPointsMapToPortPixelsAndBack)
{
    // View 2 shows the room rectangle (100, 50, 64 x 32) in the port
    // (10, 20, 128 x 64): twice the size.
    GR_Window_SetViewMapping(2, 10, 20, 128, 64, 100, 50, 64, 32, 0, -1, -1);
    struct Case {
        double rx, ry;
        int wx, wy;
    } const cases[] = {
        {100, 50, 10, 20},     // the view's corner at the port's corner
        {132, 66, 74, 52},     // its centre at the port's centre
        {100.4, 50.7, 11, 21},
        {90, 40, -10, 0},      // outside the view, still mapped
    };
    for (const Case& c : cases) {
        int wx = 0, wy = 0;
        GR_Window_ViewToWindow(2, c.rx, c.ry, wx, wy);
        EXPECT_EQ(wx, c.wx) << c.rx;
        EXPECT_EQ(wy, c.wy) << c.ry;
    }
    // With no window the window point is a port pixel as it is.
    int rx = 0, ry = 0;
    ASSERT_TRUE(GR_Window_WindowToView(2, 74, 52, rx, ry));
    EXPECT_EQ(rx, 132);
    EXPECT_EQ(ry, 66);
}

TEST_F(ViewMappingTest, ATurnedViewTurnsAboutThePortCentre)
{
    GR_Window_SetViewMapping(0, 0, 0, 100, 100, 0, 0, 100, 100, 90, -1, -1);
    int wx = 0, wy = 0;
    GR_Window_ViewToWindow(0, 50, 50, wx, wy);
    EXPECT_EQ(wx, 50);
    EXPECT_EQ(wy, 50);
    GR_Window_ViewToWindow(0, 100, 50, wx, wy);  // right of the centre turns to above it
    EXPECT_EQ(wx, 50);
    EXPECT_EQ(wy, 0);
    int rx = 0, ry = 0;
    ASSERT_TRUE(GR_Window_WindowToView(0, 50, 0, rx, ry));
    EXPECT_EQ(rx, 100) << "and back";
    EXPECT_EQ(ry, 50);
}

TEST_F(ViewMappingTest, AViewThatIsNotMappedLeavesThePointAlone)
{
    GR_Window_SetViewMapping(1, 0, 0, 10, 10, 0, 0, 20, 20, 0, -1, -1);
    GR_Window_ClearViewMapping(1);
    GR_Window_SetViewMapping(40, 0, 0, 10, 10, 0, 0, 20, 20, 0, -1, -1);  // out of range: ignored
    int wx = 0, wy = 0;
    GR_Window_ViewToWindow(1, 7.6, 3.2, wx, wy);
    EXPECT_EQ(wx, 8);
    EXPECT_EQ(wy, 3);
    int rx = -5, ry = -5;
    EXPECT_FALSE(GR_Window_WindowToView(1, 4, 4, rx, ry));
    EXPECT_FALSE(GR_Window_WindowToView(40, 4, 4, rx, ry));
    EXPECT_EQ(rx, -5);
    EXPECT_EQ(GR_Window_ViewMapping(40), nullptr);
    // A zero-sized port maps nothing.
    GR_Window_SetViewMapping(3, 0, 0, 0, 10, 0, 0, 20, 20, 0, -1, -1);
    EXPECT_FALSE(GR_Window_WindowToView(3, 4, 4, rx, ry));
}

}  // namespace
