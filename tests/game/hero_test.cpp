// The hero in room_level1 through the game's turn, frame by frame with keys
// held through the input layer: its start-up from the save file, walking
// with acceleration and friction, jumps with gravity and the short jump,
// landing on walls and one-way platforms, riding a moving platform,
// swimming and surfacing, climbing a ladder, and losing the level by a fall
// or lava, which runs the lost sequence and restarts the room.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "game/link/game_code.h"
#include "runner/core/files.h"
#include "runner/object/code.h"
#include "runner/input/input_state.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/script/function_table.h"
#include "runner/script/shared_array.h"
#include "tests/game/game_fixture.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sprite = game_assets::sprite;
using game::Builtin;
using game::Global;
using game::Instance;

// room_level1: the hero's placed start, the ground's top edge, and where
// the hero stands on it (its mask's lowest row 31 pixels below y).
constexpr double kStartX = 128, kGroundTop = 448, kStandY = kGroundTop - 32;
// Steps the fader takes to darken or lighten.
constexpr int kFade = 34;

constexpr uint32_t kRight = 39, kLeft = 37, kUp = 38, kDown = 40, kSpace = 32;

class HeroTest : public GameTest {
protected:
    // The game started, the start-up's globals as the start-up and the title
    // leave them, and room_level1 (or another room) entered as the game
    // enters rooms; its first frame has run.
    void Enter(int target = room::room_level1, const std::optional<std::string>& saveFile = std::nullopt)
    {
        Start(saveFile);
        game::SetGlobal(Global::maxHearts, 2);
        game::SetGlobal(Global::paused, 0);
        game::SetGlobal(Global::detalhes, 1);
        game::SetGlobal(Global::player, 0);
        game::SetGlobal(Global::idioma, "ingles");
        game::SetGlobal(Global::smoothCam, 1);
        game::SetGlobal(Global::comoJogar, 0);
        Goto(target);
    }
    void Goto(int target)
    {
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        RValue roomValue = RValue_MakeReal(target);
        RValue* args[] = {&roomValue};
        VM_CallBuiltin(nullptr, nullptr, result, 1, game::FunctionNumber(game::Fn::room_goto), args);
        RValue_Release(&result);
        m_harness->Step(1);
        ASSERT_EQ(Run_RoomIndex, target);
    }
    void TearDown() override
    {
        for (uint32_t key : m_held) IO_OnKeyUp(key);
        m_held.clear();
        GameTest::TearDown();
    }

    CInstance* Hero() { return Instance_FindNth(nullptr, nullptr, object::oPlayer, 0); }
    double Var(Instance variable) { return game::GetOn(Hero(), variable).Real(); }
    void SetVar(Instance variable, double value) { game::SetOn(Hero(), variable, value); }
    double X() { return Hero()->m_x; }
    double Y() { return Hero()->m_y; }
    // Puts the hero somewhere, at rest.
    void Place(double x, double y)
    {
        Hero()->SetPosition(static_cast<float>(x), static_cast<float>(y));
        SetVar(Instance::hsp, 0);
        SetVar(Instance::vsp, 0);
    }

    void Hold(uint32_t key)
    {
        IO_OnKeyDown(key, false);
        m_held.push_back(key);
    }
    void Release(uint32_t key)
    {
        IO_OnKeyUp(key);
        std::erase(m_held, key);
    }
    void Steps(int frames) { m_harness->Step(frames); }
    // Steps until the hero stands on something (at most the given steps).
    void Settle(int frames = 120)
    {
        for (int i = 0; i < frames; ++i) {
            Steps(1);
            if (Var(Instance::vsp) == 0 && Var(Instance::jumps) == Var(Instance::jumpsMax)) return;
        }
    }

    std::vector<uint32_t> m_held;
};

TEST_F(HeroTest, FallsFromItsPlacedStartAndLandsOnTheGroundWithADustPuff)
{
    Enter();
    CInstance* hero = Hero();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(X(), kStartX);
    const double startY = Y();
    // Free fall: 0.4 more each step; the step after contact stands still.
    double vsp = 0, y = startY;
    int steps = 0;
    while (y + vsp + 0.4 + 31 < kGroundTop) {
        vsp += 0.4;
        y += vsp;
        Steps(1);
        ++steps;
        ASSERT_NEAR(Y(), y, 1e-3) << "step " << steps;
        ASSERT_NEAR(Var(Instance::vsp), vsp, 1e-9) << "step " << steps;
    }
    Steps(1);
    // Moved to contact one pixel at a time, so the fraction of the fall stays.
    EXPECT_GE(Y(), kStandY);
    EXPECT_LT(Y(), kStandY + 1);
    EXPECT_NEAR(Y() - std::floor(Y()), y - std::floor(y), 1e-3);
    EXPECT_EQ(Var(Instance::vsp), 0);
    EXPECT_EQ(Count(object::oPoeira), 0) << "the landing is seen by the next step's ground test";
    Steps(1);
    ASSERT_EQ(Count(object::oPoeira), 1) << "a landing from a fall raises dust";
    EXPECT_EQ(Var(Instance::jumps), 1);
    CInstance* puff = Instance_FindNth(nullptr, nullptr, object::oPoeira, 0);
    EXPECT_EQ(puff->m_y, Y() + 30);
    Steps(25);
    EXPECT_EQ(Count(object::oPoeira), 0) << "the puff plays its 20 frames once";
    EXPECT_EQ(hero->m_spriteIndex, sprite::sPlayer) << "idle";
}

}  // namespace
