// The instance built-ins through Variable_GetValue / Variable_SetValue, as
// compiled code reaches them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runner/object/builtin_variables.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "tests/object/fixture_game.h"
#include "tests/support/ending_error_capture.h"

using namespace fixture;

namespace {

// The base SetUp loads the game first, since the table and the instance need it. The tests write
// through the variable access functions and read fields of m_self directly, so a setter and getter
// that are wrong in the same way still show up.
class InstanceBuiltins : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // The table exactly as the runner registers it.
        Variable_BuiltIn_Init();
        m_self = m_game->Create(oBase, 10.0f, 20.0f);
    }

    // An unknown name gives a negative id. EXPECT only records the failure, so the test runs on
    // and the message names the variable at fault.
    static int Id(const char* name)
    {
        const int id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name << " should be a built-in variable";
        return id;
    }
    // Hands back the answer of the write without checking it, because some tests expect a refusal.
    // The value is a by-value parameter, so its address stays good for the whole call.
    bool Set(const char* name, RValue value, int index = ARRAY_INDEX_NONE)
    {
        return Variable_SetValue(m_self, Id(name), index, &value);
    }
    double Get(const char* name, int index = ARRAY_INDEX_NONE)
    {
        // Starting from undefined makes a getter that reports success but writes nothing fail the
        // kind check below.
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        EXPECT_TRUE(Variable_GetValue(m_self, Id(name), index, &result)) << name << " should be readable";
        EXPECT_EQ(RValue_Kind(result), KIND_NUMBER) << name << " reads as a number";
        return result.val;
    }

    CInstance* m_self = nullptr;
};

// The double that a value becomes after being held in a float: F(1.1) is about 1.10000002, not
// 1.1. The tests compare exactly, so an expected value that passes through a float field has to go
// through this too.
double F(double d) { return static_cast<double>(static_cast<float>(d)); }

struct RoundTrip {
    const char* name;
    double written;
    double read;
};

TEST_F(InstanceBuiltins, SettersStoreSinglePrecisionAndRoundHalfToEvenThroughFloat)
{
    // A name may appear several times, because each case is written and read back before the next
    // one. The pair 2.5 to 2 and 3.5 to 4 singles out half-to-even: rounding half up would give 3
    // and 4, truncation 2 and 3. Directions wrap into one turn (725 - 720 = 5) and path_position
    // is held to 0..1. The flags differ in their test: -1 makes visible true, while -3 leaves
    // timeline_loop false.
    const RoundTrip cases[] = {
        {"x", 1.1, F(1.1)},
        {"y", -7.3, F(-7.3)},
        {"xstart", 0.1, F(0.1)},
        {"friction", 0.05, F(0.05)},
        {"image_alpha", 0.3, F(0.3)},
        {"image_index", 7.9, F(7.9)},  // no wrapping
        {"image_speed", 0.25, 0.25},
        {"speed", 4.2, F(4.2)},
        {"direction", -30.0, 330.0},
        {"direction", 725.0, 5.0},
        {"image_blend", 2.5, 2.0},
        {"image_blend", 3.5, 4.0},
        {"image_blend", 16777215.0, 16777215.0},
        {"mask_index", 1.5, 2.0},
        {"mask_index", 0.5, 0.0},
        // 2.50000001 becomes exactly 2.5 in single precision, which rounds to even.
        {"path_endaction", 2.50000001, 2.0},
        {"timeline_index", -1.5, -2.0},
        {"path_position", 1.5, 1.0},
        {"path_position", -0.25, 0.0},
        {"path_positionprevious", 0.5, 0.5},
        {"path_speed", -3.1, F(-3.1)},
        {"solid", 0.4, 0.0},
        {"solid", 0.6, 1.0},
        {"visible", -1.0, 1.0},
        {"visible", 0.5, 0.0},  // rounds to 0
        {"persistent", 1.5, 1.0},
        {"timeline_running", 0.6, 1.0},  // rounded in double precision: 1
        {"timeline_running", 0.5, 0.0},
        {"timeline_loop", 2.0, 1.0},
        {"timeline_loop", -3.0, 0.0},
    };
    for (const RoundTrip& c : cases) {
        EXPECT_TRUE(Set(c.name, N(c.written)));
        EXPECT_EQ(Get(c.name), c.read) << c.name << " = " << c.written << " should read back " << c.read;
    }
}

TEST_F(InstanceBuiltins, AlarmIndicesOutsideTheAlarmsFallBackToAlarmZero)
{
    // Index 15 lies past the last alarm and -1, read below, before the first; both land on alarm
    // 0. Index 3 is a real alarm, so its value must not disturb the 30 held in alarm 0.
    Set("alarm", N(30), 15);
    EXPECT_EQ(m_self->GetAlarm(0), 30) << "alarm[15] = 30 sets alarm 0";
    Set("alarm", N(4.5), 3);
    EXPECT_EQ(m_self->GetAlarm(3), 4) << "4.5 rounds to even";
    EXPECT_EQ(Get("alarm", -1), 30) << "alarm[-1] reads alarm 0";
    EXPECT_EQ(Get("alarm", 3), 4);
}

TEST_F(InstanceBuiltins, WritesToReadOnlyVariablesAreRefusedAndChangeNothing)
{
    const int32_t id = m_self->m_id;
    for (const char* name : {"id", "object_index", "bbox_left", "image_number", "path_index", "webgl_enabled"}) {
        // The value is read afresh for each name, so the comparison holds whatever the instance or
        // the platform reports.
        const double before = Get(name);
        EXPECT_FALSE(Set(name, N(12345))) << name << " is read-only";
        EXPECT_EQ(Get(name), before) << name << " keeps its value";
    }
    EXPECT_EQ(m_self->m_id, id);
}

TEST_F(InstanceBuiltins, ImageSingleStopsOrRestartsTheAnimation)
{
    EXPECT_EQ(Get("image_single"), -1.0) << "an animating instance reads -1";
    // One write changes two fields: the index becomes 2 and the speed 0. The getter answers the
    // index only because the animation now stands still; with a speed it answered -1.
    Set("image_single", N(2));
    EXPECT_EQ(m_self->m_imageIndex, 2.0f);
    EXPECT_EQ(m_self->m_imageSpeed, 0.0f);
    EXPECT_EQ(Get("image_single"), 2.0);
    Set("image_single", N(-1));
    EXPECT_EQ(m_self->m_imageSpeed, 1.0f) << "a negative value restarts the animation at speed 1";
}

TEST_F(InstanceBuiltins, AChangedDepthIsListedOnceAndAnEqualDepthNotAtAll)
{
    // The list is shared by all instances, so it is emptied first to count from 0, and again at
    // the end so that no pointer to this test's instance stays in it.
    Instance_DepthChangedList().Clear();
    Set("depth", N(m_self->m_depth));
    EXPECT_EQ(Instance_DepthChangedList().GetCount(), 0) << "the current depth changes nothing";
    Set("depth", N(-10));
    // The second change finds the instance already listed: the depth moves on to -20 but the count
    // stays 1.
    Set("depth", N(-20));
    EXPECT_EQ(m_self->m_depth, -20.0f);
    EXPECT_EQ(Instance_DepthChangedList().GetCount(), 1) << "the instance is in the depth-changed list once";
    Instance_DepthChangedList().Clear();
}

TEST_F(InstanceBuiltins, WithoutAPhysicsBodyGettersAnswerFalseAndSettersReport)
{
    RValue result = RValue_MakeReal(77);
    // Called directly because Get expects the read to succeed. The 77 is a marker that shows
    // whether a failing getter touched the result.
    EXPECT_FALSE(Variable_GetValue(m_self, Id("phy_speed_x"), ARRAY_INDEX_NONE, &result));
    EXPECT_EQ(result.val, 77) << "the result is left as it was";

    EndingErrorCapture capture;
    // The two setters report different errors: phy_rotation names the object that has no body,
    // while phy_speed_x complains that the room has no physics.
    const auto bodyError = capture.Run([&] { Set("phy_rotation", N(45)); });
    ASSERT_TRUE(bodyError.has_value()) << "assigning a physics property without a body is an error";
    EXPECT_NE(std::string(bodyError->what()).find("Can not set the physics property for object \"oBase\""),
              std::string::npos)
        << bodyError->what();
    const auto worldError = capture.Run([&] { Set("phy_speed_x", N(1)); });
    ASSERT_TRUE(worldError.has_value());
    EXPECT_NE(std::string(worldError->what()).find("Can not set any physics properties as physics has not been in this room."),
              std::string::npos)
        << worldError->what();
}

TEST_F(InstanceBuiltins, LayerReadsMinusOneAndAssigningLeavesTheInstanceOnNone)
{
    // The write is accepted, not refused as for a read-only variable, yet the value read back is
    // -1 and not -5.
    EXPECT_TRUE(Set("layer", N(-5)));
    EXPECT_EQ(Get("layer"), -1.0);
}

TEST_F(InstanceBuiltins, PositionSettersKeepTheOtherCoordinate)
{
    Set("x", N(3.5));
    EXPECT_EQ(m_self->m_x, 3.5f);
    EXPECT_EQ(m_self->m_y, 20.0f);
    Set("y", N(-2));
    EXPECT_EQ(m_self->m_x, 3.5f);
    EXPECT_EQ(m_self->m_y, -2.0f);
}

TEST_F(InstanceBuiltins, MotionVariablesAreCoupled)
{
    Set("hspeed", N(3));
    Set("vspeed", N(-3));
    // The y axis points down, so a vspeed of -3 goes up and the angle is 45, not 315. The speed is
    // the root of 9 + 9, about 4.243, held in single precision.
    EXPECT_DOUBLE_EQ(Get("direction"), 45.0) << "hspeed 3, vspeed -3 head up and right";
    EXPECT_DOUBLE_EQ(Get("speed"), F(std::sqrt(18.0)));
    Set("direction", N(180));
    EXPECT_DOUBLE_EQ(Get("hspeed"), -F(std::sqrt(18.0))) << "turning keeps the speed";
    // The sine of 180 degrees computed in doubles is about 1.2e-16, so a getter that passed such a
    // residue on would fail here.
    EXPECT_DOUBLE_EQ(Get("vspeed"), 0.0);
    Set("speed", N(2));
    EXPECT_DOUBLE_EQ(Get("hspeed"), -2.0);
}

TEST_F(InstanceBuiltins, BoxSidesAreRecomputedWhenReadAfterAMove)
{
    Set("x", N(-7.5));
    Set("y", N(42.9));
    // This check must come before the first bbox read, which recomputes the box and clears the
    // mark.
    EXPECT_TRUE(m_self->m_bboxDirty) << "a move only marks the box";
    // Truncation goes toward zero: -7.5 gives -7, where rounding down would give -8.
    EXPECT_EQ(Get("bbox_left"), -7.0) << "without a sprite the box is the position truncated";
    EXPECT_EQ(Get("bbox_right"), -7.0);
    EXPECT_EQ(Get("bbox_top"), 42.0);
    EXPECT_EQ(Get("bbox_bottom"), 42.0);
    EXPECT_FALSE(m_self->m_bboxDirty);
}

}  // namespace
