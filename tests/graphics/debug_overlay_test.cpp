// The debug overlay: its frame timing records, the frame-rate statistics,
// the tap-sequence matcher, the debug font's layout and what its frame end
// sends to the device with the readout on and off.

#include <gtest/gtest.h>

#include <cstring>

#include "runner/core/command_line.h"
#include "runner/graphics/debug_font.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/window_geometry.h"
#include "tests/graphics/recording_fixture.h"

namespace {

// The overlay is reset and the base size set before the base fixture's SetUp, because that one
// starts the first frame and so opens its Total record; a reset afterwards would discard it. The
// base size of 64 x 48 is what the tap cells, the tick positions and the panel width below are
// worked out from.
class DebugOverlayTest : public RecordingTest {
protected:
    void SetUp() override
    {
        Debug_ResetOverlay();
        GR_Window_SetBaseSize(64, 48);
        RecordingTest::SetUp();
    }
    void TearDown() override
    {
        // The switches outlive a test, so flags left on would make the next test's frame ends draw
        // the overlay.
        Runner_Switches().debugOverlayFlags = 0;
        RecordingTest::TearDown();
        Debug_ResetOverlay();
        GR_Window_Reset();
    }
};

TEST_F(DebugOverlayTest, TheFrameOpensTotalAndSectionsNestAsAStack)
{
    ASSERT_EQ(Debug_TimingCount(), 1) << "Start_Frame opened the frame's timing";
    EXPECT_STREQ(Debug_TimingRecordAt(0)->label, "Total");
    EXPECT_EQ(Debug_TimingRecordAt(0)->colour, 0xFF000080u);
    // Begin returns the index of the new record, 0 being Total, while the depth counts the
    // sections still open. An end of 0 marks a record as open.
    EXPECT_EQ(Debug_TimingBegin(0xFF00FF00u, "Step"), 1);
    EXPECT_EQ(Debug_TimingBegin(0xFFFF0000u, "Draw"), 2);
    EXPECT_EQ(Debug_TimingDepth(), 3);
    Debug_TimingEnd();
    EXPECT_NE(Debug_TimingRecordAt(2)->end, 0u) << "the innermost section is closed first";
    EXPECT_EQ(Debug_TimingRecordAt(1)->end, 0u);
    Debug_TimingEnd();
    EXPECT_GE(Debug_TimingRecordAt(1)->end, Debug_TimingRecordAt(1)->start);
    EXPECT_EQ(Debug_TimingDepth(), 1);
}

TEST_F(DebugOverlayTest, SectionsBeyondTheFramesRecordsAreNotKeptAndTheirEndsCloseNothing)
{
    // An outer section, then sections begun and ended in turn until the
    // records run out and past them (a frame of many drawn texts).
    ASSERT_EQ(Debug_TimingBegin(0xFF00FFFFu, "Draw"), 1);
    // Total and Draw hold records 0 and 1, so starting at 2 fills exactly the remaining ones. Each
    // inner section is closed at once, which leaves the records full but only two sections open.
    for (int i = 2; i < DEBUG_TIMING_RECORDS; ++i) {
        Debug_TimingBegin(0xFFFFFFFFu, "inner");
        Debug_TimingEnd();
    }
    ASSERT_EQ(Debug_TimingCount(), DEBUG_TIMING_RECORDS);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Debug_TimingBegin(0xFFFFFFFFu, "extra"), DEBUG_TIMING_RECORDS) << "an extra section gets the count";
        Debug_TimingEnd();
    }
    EXPECT_EQ(Debug_TimingCount(), DEBUG_TIMING_RECORDS);
    EXPECT_EQ(Debug_TimingDepth(), 2) << "Total and Draw are still open";
    EXPECT_EQ(Debug_TimingRecordAt(1)->end, 0u) << "the extra sections' ends did not close Draw";
    // Nested extra sections too.
    Debug_TimingBegin(0xFFFFFFFFu, "extra");
    // Two ends follow two begins that got no record. Each must be used up by its own extra
    // section; if either reached the stack, Draw would close and the depth would fall below 2.
    Debug_TimingBegin(0xFFFFFFFFu, "extra inside");
    Debug_TimingEnd();
    Debug_TimingEnd();
    EXPECT_EQ(Debug_TimingDepth(), 2);
    Debug_TimingEnd();
    EXPECT_NE(Debug_TimingRecordAt(1)->end, 0u) << "Draw's own end closes it";
    EXPECT_EQ(Debug_TimingDepth(), 1);
    EXPECT_EQ(Debug_TimingRecordAt(0)->end, 0u) << "Total stays open until the frame ends";
}

TEST_F(DebugOverlayTest, TheFrameEndClosesEveryOpenSectionAndStartsAgainNextFrame)
{
    Debug_TimingBegin(0xFFFFFFFFu, "left open");
    // Only the frame end closes these two sections. The records stay readable after it, until
    // Start_Frame begins the next set.
    End_Frame(false);
    EXPECT_EQ(Debug_TimingDepth(), 0);
    EXPECT_NE(Debug_TimingRecordAt(0)->end, 0u);
    EXPECT_NE(Debug_TimingRecordAt(1)->end, 0u);
    EXPECT_EQ(Debug_FpsStats().frames, 1);
    Start_Frame();
    EXPECT_EQ(Debug_TimingCount(), 1) << "a new frame keeps only its Total";
}

TEST_F(DebugOverlayTest, StatisticsKeepTheirStartValuesForTheFirstHundredAndOneFrames)
{
    // The rates of 1000 and more would show at once in the maximum and the average if any of these
    // frames were counted. The 102nd call is the first to change them.
    for (int i = 0; i < 101; ++i) Debug_CountFrame(1000 + i);
    DebugFpsStats s = Debug_FpsStats();
    EXPECT_EQ(s.frames, 101);
    EXPECT_EQ(s.minimum, 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest int has no
    // plain literal.
    EXPECT_EQ(s.maximum, -2147483647 - 1);
    EXPECT_EQ(s.average, 30);
    Debug_CountFrame(61);
    Debug_CountFrame(20);
    s = Debug_FpsStats();
    EXPECT_EQ(s.minimum, 20);
    EXPECT_EQ(s.maximum, 61);
    // Integer division at each step: (30 + 61) / 2 = 45, then (45 + 20) / 2 = 32.
    EXPECT_EQ(s.average, ((30 + 61) / 2 + 20) / 2) << "each frame halves toward its rate";
}

TEST_F(DebugOverlayTest, TapsAdvanceOnlyInsideTheToleranceAndOutsideTapsAreIgnored)
{
    // Base size 64 x 48: a cell is 6.4 x 4.8 pixels.
    const uint32_t sequence[3] = {0x010000, 0x010909, 0x000505};  // (0,0)±1, (9,9)±1, (5,5) exactly
    struct Tap {
        int x, y;
        bool completes;
        const char* why;
    };
    // The rows depend on their order, since the matcher keeps its step from one call to the next.
    // A cell is the tap divided by the cell size and cut down: (33, 25) gives 5.16 and 5.21, so
    // (5, 5), and (40, 40) gives 6.25 and 8.33, so (6, 8).
    const Tap taps[] = {
        {1, 1, false, "first step"},
        {-20, 10, false, "outside the window: ignored, the step stays"},
        {63, 47, false, "second step"},
        {33, 25, true, "cell (5, 5) completes"},
        {1, 1, false, "a new round"},
        {40, 40, false, "cell (6, 8) is too far from (9, 9): restart"},
        {63, 47, false, "a restart does not take this as the first step"},
        {1, 1, false, "first step again"},
        {54, 39, false, "cell (8, 8) is within 1 of (9, 9)"},
        {38, 25, true, "cell (5, 5) again completes the second round"},
    };
    for (const Tap& tap : taps) {
        // The matcher takes no position of its own; it reads the mouse set here, so this must come
        // first.
        Debug_SetOverlayMouse(tap.x, tap.y);
        EXPECT_EQ(Debug_MatchTapSequence(sequence, 3), tap.completes) << tap.why;
    }
}

TEST_F(DebugOverlayTest, TextAdvancesByGlyphWidthsAndTabsGoToTheNextMultipleOf64)
{
    const float a = DebugFont_Glyph('A').width;
    const float blank = DebugFont_Glyph(' ').width;
    EXPECT_EQ(DebugFont_Glyph('@').u, 0);
    EXPECT_EQ(DebugFont_Glyph('@').v, 32);
    EXPECT_EQ(DebugFont_Glyph('@').width, 13);
    EXPECT_EQ(DebugFont_Glyph('@').height, 13);
    // The result is the distance advanced from the starting x, not the end position, hence the 10
    // taken off again. The tab goes to a multiple of 64 in absolute x, so the same text has
    // another width from another start.
    EXPECT_FLOAT_EQ(Debug_DrawTextRaw(10.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu, "\tA", 100), 64.0f + a - 10.0f)
        << "a tab at x 10 continues at x 64";
    EXPECT_FLOAT_EQ(Debug_TextWidth("A A", 100), 2 * a + blank);
    EXPECT_FLOAT_EQ(Debug_TextWidth("A\xF0", 100), a + blank) << "a code above 136 advances like a blank";
    EXPECT_FLOAT_EQ(Debug_TextWidth("AAAA", 2), 2 * a) << "at most the characters asked for";
    // Only the horizontal scale, the third argument, widens the advance.
    EXPECT_FLOAT_EQ(Debug_DrawTextRaw(0.0f, 0.0f, 2.0f, 1.0f, 0xFFFFFFFFu, "A", 100), 2 * a);
}

TEST_F(DebugOverlayTest, TheFontImageHasInkOnlyWhereGlyphsAre)
{
    const DebugGlyph at = DebugFont_Glyph('@');
    int ink = 0;
    for (int y = at.v; y < at.v + at.height; ++y) {
        for (int x = at.u; x < at.u + at.width; ++x) ink += DebugFont_Ink(x, y) ? 1 : 0;
    }
    // A loose bound out of the 13 x 13 = 169 pixels: it shows that the glyph is there without
    // fixing its shape.
    EXPECT_GT(ink, 20);
    const DebugGlyph blank = DebugFont_Glyph(' ');
    for (int y = blank.v; y < blank.v + 16; ++y) {
        for (int x = blank.u; x < blank.u + 16; ++x) EXPECT_FALSE(DebugFont_Ink(x, y)) << x << ", " << y;
    }
}

// The draws of one frame end with the given flags.
std::vector<RecordedCall> FrameEndDraws(RecordingDevice& device, int flags)
{
    // The flags must be set before End_Frame, which is where the overlay draws. Clearing the calls
    // drops what earlier frames sent, and starting a new frame at the end lets the function be
    // called again in the same test.
    Runner_Switches().debugOverlayFlags = flags;
    device.ClearCalls();
    End_Frame(false);
    Start_Frame();
    return device.CallsOf(RecordedKind::Draw);
}

TEST_F(DebugOverlayTest, TheReadoutDrawsBarsTicksAndTextOnlyWhenSwitchedOn)
{
    EXPECT_TRUE(FrameEndDraws(Device(), 0).empty()) << "with the overlay off nothing is drawn";

    const std::vector<RecordedCall> draws = FrameEndDraws(Device(), DEBUG_OVERLAY_FPS);
    const RecordedCall* ticks = nullptr;
    const RecordedCall* bars = nullptr;
    for (const RecordedCall& d : draws) {
        // Only the first draw of each kind is kept, so the bars have to come before any other
        // triangle list. The pointers refer into draws and last only as long as it does.
        if (d.a == 2 && ticks == nullptr) ticks = &d;  // line list
        if (d.a == 4 && bars == nullptr) bars = &d;    // triangle list
    }
    ASSERT_NE(ticks, nullptr) << "the five tick lines";
    ASSERT_EQ(ticks->vertices.size(), 10 * sizeof(BatchVertex));
    // Ticks stand at every quarter of the base width: 64 * i / 4. Each is a pair of vertices, top
    // then bottom, which makes the ten checked above.
    const float expectedX[5] = {0, 16, 32, 48, 64};
    for (int i = 0; i < 5; ++i) {
        BatchVertex top{}, bottom{};
        // The recorded vertices are raw bytes, so they are copied out into a BatchVertex instead
        // of being read through a cast pointer.
        std::memcpy(&top, &ticks->vertices[(2 * i) * sizeof(BatchVertex)], sizeof top);
        std::memcpy(&bottom, &ticks->vertices[(2 * i + 1) * sizeof(BatchVertex)], sizeof bottom);
        EXPECT_FLOAT_EQ(top.x, expectedX[i]) << "tick " << i;
        EXPECT_FLOAT_EQ(top.y, 8.0f);
        EXPECT_FLOAT_EQ(bottom.y, 20.0f);
        EXPECT_EQ(top.colour, 0xFFFFFFFFu);
    }
    ASSERT_NE(bars, nullptr) << "the bar of Total";
    BatchVertex first{};
    std::memcpy(&first, bars->vertices.data(), sizeof first);
    EXPECT_FLOAT_EQ(first.x, 0.0f) << "Total starts with the frame";
    EXPECT_FLOAT_EQ(first.y, 10.0f);
    EXPECT_EQ(first.colour, 0xFF800000u) << "0xFF000080 with red and blue swapped";
    EXPECT_GE(draws.size(), 3u) << "bars, ticks and the readout's glyphs";
}

TEST_F(DebugOverlayTest, ThePanelDrawsItsBackdropAcrossTheBaseWidth)
{
    const std::vector<RecordedCall> draws = FrameEndDraws(Device(), DEBUG_OVERLAY_PANEL);
    ASSERT_FALSE(draws.empty());
    // The backdrop has to be the first draw, or it would cover the panel's own contents.
    const RecordedCall& strip = draws.front();
    ASSERT_EQ(strip.a, 5u) << "a triangle strip";
    BatchVertex corner{};
    // Vertex 3 is the last of the strip's first four, the corner opposite the start. Its y of 100
    // lies beyond the base height of 48, so only the width follows the base size.
    std::memcpy(&corner, &strip.vertices[3 * sizeof(BatchVertex)], sizeof corner);
    EXPECT_FLOAT_EQ(corner.x, 64.0f);
    EXPECT_FLOAT_EQ(corner.y, 100.0f);
    EXPECT_EQ(corner.colour, 0xC0000000u);
}

}  // namespace
