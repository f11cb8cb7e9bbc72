/*
 * Sets the time-line fields of an instance by hand, runs the time-line stage and checks which
 * moments fire at each step. The moments report by writing to the shared log, so the log is the
 * result these tests read. A last test edits a CTimeLine record with no game behind it and checks
 * times, indices and event values.
 */
#include "runner/object/timeline.h"

#include "tests/object/fixture_game.h"

using namespace fixture;

namespace {

using TimeLineTest = GameTest;

// Steps the time-line stage and returns the moments each step ran.
std::vector<std::string> Steps(int count)
{
    // The log is cleared before each step, so an entry holds that step's moments alone, joined by
    // commas, and is empty when none ran. A log line under seven characters would make append
    // throw std::out_of_range.
    std::vector<std::string> ran;
    for (int i = 0; i < count; ++i) {
        Log().clear();
        HandleTimeLines();
        std::string step;
        for (const std::string& line : Log()) {
            if (!step.empty()) step.push_back(',');
            step.append(line, 7, std::string::npos);  // "moment N" -> "N"
        }
        ran.push_back(step);
    }
    return ran;
}

TEST_F(TimeLineTest, MomentsRunForwardBackwardAndLooping)
{
    // A forward step covers the old position but not the new one: at speed 2.5 the steps span 0 to
    // 2.5, 2.5 to 5 and 5 to 7.5, which run 0, 3 and 5. Backward works the same way, so from 5 at
    // speed -1 the moment at 5 runs at once and 3 runs in the third step.
    struct Case {
        const char* what;
        float position;
        float speed;
        bool loop;
        int steps;
        std::vector<std::string> ran;  // the moments' times per step
    } cases[] = {
        {"speed 1 from 0", 0.0f, 1.0f, false, 6, {"0", "", "", "3", "", "5"}},
        {"speed 2.5 from 0", 0.0f, 2.5f, false, 3, {"0", "3", "5"}},
        {"speed -1 from 5", 5.0f, -1.0f, false, 3, {"5", "", "3"}},
        {"looping forward", 4.0f, 1.0f, true, 3, {"", "5", "0"}},
        {"looping backward", 1.0f, -1.0f, true, 3, {"", "0", "5"}},
    };
    for (const Case& c : cases) {
        CInstance* instance = m_game->Create(oBase);
        instance->EditExtra().m_timelineIndex = TimeLine_Find("tlMoments");
        instance->EditExtra().m_timelinePosition = c.position;
        instance->EditExtra().m_timelineSpeed = c.speed;
        instance->EditExtra().m_timelineLoop = c.loop;
        instance->EditExtra().m_timelineRunning = true;
        EXPECT_EQ(Steps(c.steps), c.ran) << c.what;
        // The instance stays in the room, so it is stopped here to keep its moments out of the
        // next case's log.
        instance->EditExtra().m_timelineRunning = false;
    }
}

TEST_F(TimeLineTest, AMomentThatSetsThePositionKeepsIt)
{
    CInstance* instance = m_game->Create(oBase);
    instance->EditExtra().m_timelineIndex = TimeLine_Find("tlMoments");
    instance->EditExtra().m_timelinePosition = 3.0f;
    instance->EditExtra().m_timelineRunning = true;
    // Moment 3 must be cleared first, because adding at a time that exists changes nothing.
    TimeLine_Data(instance->Extra().m_timelineIndex)->ClearMoment(3);
    TimeLine_Data(instance->Extra().m_timelineIndex)->AddMomentScript(3, Script_Find("scr_add"));
    // The script runs in place of the event; it leaves the position alone, so the speed applies.
    HandleTimeLines();
    EXPECT_EQ(Log(), (std::vector<std::string>{"script add 0"}));
    EXPECT_FLOAT_EQ(instance->Extra().m_timelinePosition, 4.0f);
}

TEST(TimeLineRecord, MomentEditingKeepsTimesSortedAndUnique)
{
    CTimeLine timeLine;
    timeLine.AddMomentScript(10, 1);
    timeLine.AddMomentScript(2, 2);
    timeLine.AddMomentScript(10, 3);  // existing time: no change
    ASSERT_EQ(timeLine.GetMomentCount(), 2);
    EXPECT_EQ(timeLine.GetMomentTime(0), 2);
    // A script moment's event value is twice the script index plus one, so script 1 reads as 3 and
    // script 4 as 9.
    EXPECT_EQ(timeLine.GetMomentEvent(1), uintptr_t{1 * 2 + 1}) << "the first script added at 10 stays";
    timeLine.SetMomentScript(10, 4);
    EXPECT_EQ(timeLine.GetMomentEvent(1), uintptr_t{4 * 2 + 1});
    // Both searches return indices, not times. With moments at 2 and 10, a search past the last
    // gives the count, 2, and one before the first gives -1.
    EXPECT_EQ(timeLine.NextMoment(3), 1);
    EXPECT_EQ(timeLine.NextMoment(11), 2);
    EXPECT_EQ(timeLine.PrevMoment(1), -1);
    EXPECT_EQ(timeLine.PrevMoment(9.5), 0);
    timeLine.ClearMoment(2);
    EXPECT_EQ(timeLine.GetMomentCount(), 1);
    EXPECT_EQ(timeLine.GetMomentEvent(5), uintptr_t{0});
}

}  // namespace
