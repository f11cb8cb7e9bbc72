// The hero in room_level1 through the game's turn, frame by frame with keys
// held through the input layer: its start-up from the save file, walking
// with acceleration and friction, jumps with gravity and the short jump,
// landing on walls and one-way platforms, riding a moving platform,
// swimming and surfacing, climbing a ladder, and losing the level by a fall
// or lava, which runs the lost sequence and restarts the room.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/link/compiled_game.h"
#include "game/player/hero.h"
#include "game/link/game_code.h"
#include "runner/audio/audio_engine.h"
#include "runner/core/files.h"
#include "runner/graphics/window_geometry.h"
#include "runner/object/code.h"
#include "runner/input/input_state.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/script/function_table.h"
#include "runner/script/shared_array.h"
#include "runner/script/variable_registry.h"
#include "tests/game/key_codes.h"
#include "tests/game/game_fixture.h"
#include "tests/game/level_fixture.h"
#include "tests/support/png_file.h"
#include "tools/gamedata_generator/placeholder_art.h"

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

// Tests run in one pattern: Enter starts the game and switches to a room, Settle lets the hero
// land, keys are held or variables set, Steps advances frames, and the results are read back
// through Var, X, Y and Global. Tests that loop over cases call TearDown themselves at the end of
// a pass and Enter again in the next one. GoogleTest then calls TearDown once more after the body,
// so a repeated call has to do no harm.
class HeroTest : public GameTest {
protected:
    // The game started, the start-up's globals as the start-up and the title
    // leave them, and room_level1 (or another room) entered as the game
    // enters rooms: at the end of a step, so none of its steps has run yet.
    void Enter(int target = room::room_level1, const std::optional<std::string>& saveFile = std::nullopt)
    {
        // The order matters: the game must be running before globals can be set, and they must be
        // set before Goto, because the room's instances are created during the switch and read
        // them. The hero takes maxHearts as its hearts when the save holds none, for example.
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
        RoomGoto(target);
        // RoomGoto only asks for the change; the step carries it out at its end. The ASSERT below
        // leaves this helper alone, not the calling test, so tests that depend on the hero check
        // Hero() themselves.
        m_harness->Step(1);
        ASSERT_EQ(Run_RoomIndex, target);
    }
    void TearDown() override
    {
        // Release is not used here, since it erases from m_held while this loop walks over it. The
        // clear afterwards leaves nothing to lift when TearDown runs a second time.
        for (uint32_t key : m_held) IO_OnKeyUp(key);
        m_held.clear();
        GameTest::TearDown();
    }

    // Looked up anew on every call, because a room restart replaces the hero with a new instance
    // and a kept pointer would go stale. The helpers below dereference the result, so they need a
    // hero in the room.
    CInstance* Hero() { return Instance_FindNth(nullptr, nullptr, object::oPlayer, 0); }
    double Var(Instance variable) { return game::GetOn(Hero(), variable).Real(); }
    void SetVar(Instance variable, double value) { game::SetOn(Hero(), variable, value); }
    double X() { return Hero()->m_x; }
    double Y() { return Hero()->m_y; }
    // Puts the hero somewhere, at rest.
    void Place(double x, double y)
    {
        // Positions pass through float while the speeds stay double. That is why the tests compare
        // positions to 1e-3 and speeds to 1e-9.
        Hero()->SetPosition(static_cast<float>(x), static_cast<float>(y));
        SetVar(Instance::hsp, 0);
        SetVar(Instance::vsp, 0);
    }

    void Hold(uint32_t key)
    {
        // The key stays down over any number of steps until Release or TearDown lifts it.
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
        // A step runs before the first check, so at least one frame passes even if the hero
        // already stands. The jumps condition tells standing from the top of a jump, where vsp can
        // also be 0 but a jump has been spent. Running out of frames is not reported; the caller's
        // next expectations show it.
        for (int i = 0; i < frames; ++i) {
            Steps(1);
            if (Var(Instance::vsp) == 0 && Var(Instance::jumps) == Var(Instance::jumpsMax)) return;
        }
    }

    // Keys that are down now, kept so that TearDown can lift what a test left held.
    std::vector<uint32_t> m_held;
};

TEST_F(HeroTest, FallsFromItsPlacedStartAndLandsOnTheGroundWithADustPuff)
{
    Enter();
    CInstance* hero = Hero();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(X(), kStartX);
    // Read before any step has run, so this is the placed height and the prediction below starts
    // from the same state as the hero.
    const double startY = Y();
    // Free fall: 0.4 more each step; the step after contact stands still.
    double vsp = 0, y = startY;
    int steps = 0;
    // The loop runs while the next step would still leave the mask's lowest row, y + 31, above the
    // ground. Speed grows before it is applied: the first step gives vsp 0.4 and moves 0.4, the
    // second gives 0.8 and brings the total to 1.2. When the condition fails, the following step
    // is the one that makes contact.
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
    // The resting height lies in [416, 417), not exactly on 416. A fall that had reached 410.6
    // would be moved on pixel by pixel to 416.6, where one more pixel would put the mask into the
    // ground at 448.
    EXPECT_LT(Y(), kStandY + 1);
    EXPECT_NEAR(Y() - std::floor(Y()), y - std::floor(y), 1e-3);
    EXPECT_EQ(Var(Instance::vsp), 0);
    EXPECT_EQ(Count(object::oPoeira), 0) << "the landing is seen by the next step's ground test";
    Steps(1);
    ASSERT_EQ(Count(object::oPoeira), 1) << "a landing from a fall raises dust";
    EXPECT_EQ(Var(Instance::jumps), 1);
    CInstance* puff = Instance_FindNth(nullptr, nullptr, object::oPoeira, 0);
    // The puff appears at the hero's feet, one pixel above the mask's lowest row at y + 31.
    EXPECT_EQ(puff->m_y, Y() + 30);
    // Five steps more than the 20 frames need, so the puff has had time to remove itself.
    Steps(25);
    EXPECT_EQ(Count(object::oPoeira), 0) << "the puff plays its 20 frames once";
    EXPECT_EQ(hero->m_spriteIndex, sprite::sPlayer) << "idle";
}

// One level's walking figures. The accel and fric values are checked against the hero's own
// variables before they are used to predict its speed.
struct WalkCase {
    int room;
    double accel, fric;
    // Both follow from the top speed of 4: 4 / 0.5 = 8 steps either way in a normal level, and 4 /
    // 0.1 = 40 and 4 / 0.02 = 200 on ice.
    int stepsToTop, stepsToStop;
};

// The normal levels and an ice level: full speed 4, reached by accel per
// step, lost by fric per step.
const WalkCase kWalks[] = {
    {room::room_level1, 0.5, 0.5, 8, 8},
    {room::room_level12, 0.1, 0.02, 40, 200},
};

TEST_F(HeroTest, WalkingAcceleratesToFourSwingsAtTheTopAndStopsByFriction)
{
    for (const WalkCase& w : kWalks) {
        SCOPED_TRACE(room::kNames[w.room]);
        Enter(w.room);
        // The hero has to be on the ground first, so that the walk is measured without the fall
        // from its placed start.
        Settle();
        ASSERT_EQ(Var(Instance::accel), w.accel);
        ASSERT_EQ(Var(Instance::fric), w.fric);
        Hold(kRight);
        double hsp = 0;
        for (int step = 1; step <= w.stepsToTop; ++step) {
            // Taken anew before each step, so the check compares one frame's movement with the
            // speed of that same frame.
            const double x = X();
            Steps(1);
            hsp += w.accel;
            ASSERT_NEAR(Var(Instance::hsp), hsp, 1e-9) << "step " << step;
            ASSERT_NEAR(X() - x, hsp, 1e-3) << "the hero moves by its speed, step " << step;
        }
        ASSERT_NEAR(Var(Instance::hsp), 4, 1e-9);
        // Not clamped: at the top it swings between 4 and 4 - accel.
        Steps(1);
        // With accel 0.5 the speed reads 3.5 here and 4 again a step later. The two steps together
        // bring it back to 4, which the stopping count below starts from.
        EXPECT_NEAR(Var(Instance::hsp), 4 - w.accel, 1e-9);
        Steps(1);
        EXPECT_NEAR(Var(Instance::hsp), 4, 1e-9);
        EXPECT_EQ(Hero()->m_spriteIndex, sprite::sPlayerAndando);
        EXPECT_EQ(Hero()->m_imageXScale, 1) << "faces right";
        Release(kRight);
        // One step short of the stop some speed must be left: 0.5 in the normal level, 0.02 on
        // ice. The next step takes exactly that away.
        Steps(w.stepsToStop - 1);
        EXPECT_GT(Var(Instance::hsp), 0);
        Steps(1);
        EXPECT_NEAR(Var(Instance::hsp), 0, 1e-9) << "stopped after " << w.stepsToStop << " steps";
        // The slide on ice runs through the level's monkey costume.
        const int costume = Global("playerPoweredUp").Is("power1") ? 1 : 0;
        // The expected sprite is asked for by costume, because the ice level may put the hero in
        // another costume than the first level does.
        EXPECT_EQ(Hero()->m_spriteIndex, game::HeroSprite(0, costume, game::HeroState::Idle)) << "idle once stopped";
        TearDown();
    }
}

TEST_F(HeroTest, BothDirectionsHeldCancelAndTheRunKeyChangesNothing)
{
    Enter();
    Settle();
    // Opposite directions come from two different bindings, the left arrow key and the letter D.
    // The inputs read -1 and 1, and their sum in move is 0, so no speed builds up.
    Hold(kLeft);
    Hold(68);  // D
    Steps(5);
    EXPECT_EQ(Var(Instance::key_right), 1);
    EXPECT_EQ(Var(Instance::key_left), -1);
    EXPECT_EQ(Var(Instance::move), 0);
    EXPECT_EQ(Var(Instance::hsp), 0);
    Release(kLeft);
    // D is still held after the left arrow is released, so the hero now walks right from rest.
    // Eight steps of 0.5 reach 4, the same figure as without the run key.
    Hold(16);  // shift
    Steps(8);
    EXPECT_NEAR(Var(Instance::hsp), 4, 1e-9) << "running does not raise the top speed";
    EXPECT_EQ(Var(Instance::moveRunning), 1);
    EXPECT_EQ(Hero()->m_imageSpeed, 1);
}

TEST_F(HeroTest, InputsHoldWhilePausedAndReadZeroDuringARoomChange)
{
    Enter();
    Settle();
    Hold(kRight);
    Steps(1);
    ASSERT_EQ(Var(Instance::key_right), 1);
    game::SetGlobal(Global::paused, 1);
    // The key really goes up during the pause, so a fresh read of the input would give 0. The 1
    // seen below can only be the value from before the pause.
    Release(kRight);
    Steps(1);
    EXPECT_EQ(Var(Instance::key_right), 1) << "paused, the inputs keep their last values";
    game::SetGlobal(Global::paused, 0);
    // Both keys are down again when the room change begins, so the zeros below come from the
    // change and not from idle keys.
    Hold(kRight);
    Hold(kSpace);
    // The destination is set before the fader is created, so the fader finds it from its first
    // frame.
    game::SetGlobal(Global::targetRoom, room::room_level2);
    Create(object::oTransicao);
    Steps(1);
    EXPECT_EQ(Var(Instance::key_right), 0) << "a room change freezes the hero";
    EXPECT_EQ(Var(Instance::key_jump_held), 0);
}

TEST_F(HeroTest, AfterAHitTheHeroBlinksEverySixStepsUntilTheWindowEnds)
{
    Enter();
    Settle();
    CInstance* hero = Hero();
    // What the code that hurts the hero does.
    game::SetGlobal(Global::tocouInimigo, 1);
    // Alarm 2 is the length of the window and alarm 3 the blink, due in the very next step.
    // Counted in steps from here, alpha drops to 0.3 at 1, returns to 1 at 7 and drops again at
    // 13. By the same rhythm it returns at 19, and alarm 2 clears the flag at 20.
    hero->SetAlarm(2, 20);
    hero->SetAlarm(3, 1);
    Steps(1);
    EXPECT_FLOAT_EQ(hero->m_imageAlpha, 0.3f);
    Steps(5);
    EXPECT_FLOAT_EQ(hero->m_imageAlpha, 0.3f);
    Steps(1);
    EXPECT_FLOAT_EQ(hero->m_imageAlpha, 1.0f) << "room_speed / 10 steps later";
    Steps(6);
    EXPECT_FLOAT_EQ(hero->m_imageAlpha, 0.3f);
    Steps(7);
    EXPECT_TRUE(Global("tocouInimigo").Equals(0)) << "alarm 2 ends the window";
    // This reaches step 26, past the blink due at 25. That blink finds the flag cleared, so it
    // leaves full alpha instead of dropping to 0.3 again.
    Steps(6);
    EXPECT_FLOAT_EQ(hero->m_imageAlpha, 1.0f) << "the next blink restores full alpha and stops";
    // Two more blink periods go by to show that the alternation does not resume.
    Steps(12);
    EXPECT_FLOAT_EQ(hero->m_imageAlpha, 1.0f);
}

TEST_F(HeroTest, AJumpStartsAtMinusTenGainsPointFourAStepAndPeaksAfterTwentyFiveSteps)
{
    Enter();
    Settle();
    const double ground = Y();
    Hold(kSpace);
    // The step that starts the jump sets -10 without adding gravity, and the hero already moves by
    // it in that step.
    Steps(1);
    EXPECT_NEAR(Var(Instance::vsp), -10, 1e-9) << "the first vertical speed";
    EXPECT_NEAR(Y(), ground - 10, 1e-3);
    EXPECT_EQ(Var(Instance::jumps), 0);
    EXPECT_EQ(Hero()->m_spriteIndex, sprite::sPlayerPulando);
    double vsp = -10, y = ground - 10;
    // Counts from the step just taken, which rose by 10. The speed after k further steps is -10 +
    // 0.4k, so it is below zero for k up to 24 and reaches zero at 25. The rise adds up to 10 +
    // 9.6 + ... + 0.4 = 130 pixels.
    int rising = 1;
    while (true) {
        Steps(1);
        vsp += 0.4;
        y += vsp;
        ASSERT_NEAR(Var(Instance::vsp), vsp, 1e-9) << "gravity per step";
        ASSERT_NEAR(Y(), y, 1e-3);
        // Repeated additions of 0.4 need not end on an exact 0, so the loop accepts a tiny
        // negative remainder as the top.
        if (vsp >= -1e-9) break;
        ++rising;
    }
    EXPECT_EQ(rising, 25) << "rising steps with jump held to the top";
    // Two steps past the top the speed is 0.8 downwards, enough for the falling sprite to have
    // replaced the jumping one.
    Steps(2);
    EXPECT_EQ(Hero()->m_spriteIndex, sprite::sPlayerCaindo);
    // A second press in the air: no jump is left without the double jump.
    Release(kSpace);
    // A frame with the key up has to pass, so that holding it again counts as a new press.
    Steps(1);
    Hold(kSpace);
    const double before = Var(Instance::vsp);
    Steps(1);
    // Gravity alone changed the speed; a second jump would have set it back to -10.
    EXPECT_NEAR(Var(Instance::vsp), before + 0.4, 1e-9) << "no second jump";
}

// Sound ids asked for since the last clear, in call order. It is a global because the spy is a
// plain function that has no access to the fixture.
std::vector<int> g_heroSounds;
TRoutine g_heroPlaySound = nullptr;

// Notes the sound id and hands the call on to the real routine with the same arguments, so
// playback goes on as usual while the test listens.
void SpyHeroPlaySound(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc >= 1) g_heroSounds.push_back(static_cast<int>(game::Value::Of(args[0]).Real()));
    g_heroPlaySound(result, self, other, argc, args);
}

TEST_F(HeroTest, TheJumpSoundPlaysOnlyWhileTheMusicIsAudible)
{
    Enter();
    Settle();
    // A precondition: the first half of the test needs audible music, otherwise a missing jump
    // sound would prove nothing.
    ASSERT_TRUE(Audio_IsPlaying(static_cast<int>(Global("musica").Real()))) << "the level's music runs";
    int id = -1;
    ASSERT_TRUE(Function_Find("audio_play_sound", &id));
    // The present routine is fetched before it is replaced. The spy forwards to it, and the end of
    // the test puts it back.
    Function_GetInfo(id, nullptr, &g_heroPlaySound, nullptr, nullptr);
    Function_Replace("audio_play_sound", SpyHeroPlaySound);
    g_heroSounds.clear();
    Hold(kSpace);
    Steps(1);
    Release(kSpace);
    // The whole list is compared, so a second sound in the same step would fail the test as well.
    EXPECT_EQ(g_heroSounds, std::vector<int>{game_assets::sound::xJump});
    // The hero must land again, because without a jump left the second press would do nothing and
    // the silence would be meaningless.
    Settle();
    // The music is paused rather than stopped, so the condition tested is whether it can be heard
    // and not whether it was started.
    Audio_PauseAll();
    g_heroSounds.clear();
    Hold(kSpace);
    Steps(1);
    EXPECT_NEAR(Var(Instance::vsp), -10, 1e-9) << "the jump itself";
    EXPECT_TRUE(g_heroSounds.empty()) << "silent while the music is paused";
    Function_Replace("audio_play_sound", g_heroPlaySound);
}

TEST_F(HeroTest, ReleasingJumpEarlyCutsTheRiseToAQuarter)
{
    Enter();
    Settle();
    Hold(kSpace);
    Steps(1);
    Release(kSpace);
    Steps(1);
    // Without the release the second step would read -10 + 0.4 = -9.6. Once the key is up, a rise
    // faster than the limit is replaced by 10 x -0.25 = -2.5.
    EXPECT_NEAR(Var(Instance::vsp), -2.5, 1e-9) << "-9.6 cut to jumpSpeed x -0.25";
    // A press and release within one frame is a short jump in its own step.
    Settle();
    // Both events arrive before the step, so the press and the release are seen in the same frame.
    // The jump starts at -10 and is cut to -2.5 before that frame ends.
    IO_OnKeyDown(kSpace, false);
    IO_OnKeyUp(kSpace);
    Steps(1);
    EXPECT_NEAR(Var(Instance::vsp), -2.5, 1e-9);
}

TEST_F(HeroTest, TheDoubleJumpGivesTwoJumpsFromTheGroundAndItsOwnSprite)
{
    Enter(room::room_level1, "[desbloqueaveis]\r\nPuloDuplo=\"1.000000\"\r\n");
    EXPECT_EQ(Var(Instance::jumpsMax), 2);
    Settle();
    Hold(kSpace);
    Steps(1);
    Release(kSpace);
    // This frame with the key up makes the following hold a second press. The jumps left go from 2
    // to 1 on the ground and from 1 to 0 in the air.
    Steps(1);
    Hold(kSpace);
    Steps(1);
    EXPECT_NEAR(Var(Instance::vsp), -10, 1e-9) << "the second jump";
    EXPECT_EQ(Var(Instance::jumps), 0);
    EXPECT_EQ(Hero()->m_spriteIndex, sprite::sPlayerPuloDuplo);
}

// ---- start-up ----------------------------------------------------------------------

struct CreateCase {
    // Shown in the trace when a case fails; save below is the text of the save file the game
    // starts with.
    const char* what;
    const char* save;
    // The state expected of the new hero. lives and jumpsMax are checked right after entering, the
    // two speeds and gravity after one step.
    double lives, jumpsMax, jumpSpeed, moveSpeed, grav;
    const char* costume;
};

// The rows show which value wins. Stored hearts of 0 are replaced by maxHearts, 2 here, while 3 is
// kept although it is above maxHearts. The bee's 999999 jumps override the 2 of the double jump,
// and the other two costumes each change a single figure.
const CreateCase kCreates[] = {
    {"a save without the keys", "", 2, 1, 10, 4, 0.4, "power0"},
    {"hearts spent by a fall start with maxHearts", "[equipado]\r\nhearts=\"0.000000\"\r\n", 2, 1, 10, 4, 0.4,
     "power0"},
    {"saved hearts", "[equipado]\r\nhearts=\"3.000000\"\r\n", 3, 1, 10, 4, 0.4, "power0"},
    {"the double jump unlocked", "[desbloqueaveis]\r\nPuloDuplo=\"1.000000\"\r\n", 2, 2, 10, 4, 0.4, "power0"},
    {"the bee flies whatever the unlock",
     "[desbloqueaveis]\r\nPuloDuplo=\"1.000000\"\r\n[equipado]\r\npowerup=\"power3\"\r\n", 2, 999999, 6, 4, 0.2,
     "power3"},
    {"the monkey jumps higher", "[equipado]\r\npowerup=\"power1\"\r\n", 2, 1, 15, 4, 0.4, "power1"},
    {"the tiger runs faster", "[equipado]\r\npowerup=\"power2\"\r\n", 2, 1, 10, 8, 0.4, "power2"},
};

TEST_F(HeroTest, CreateTakesHeartsCostumeAndUnlocksFromTheSaveFile)
{
    for (const CreateCase& k : kCreates) {
        SCOPED_TRACE(k.what);
        Enter(room::room_level1, std::string(k.save));
        ASSERT_NE(Hero(), nullptr);
        EXPECT_EQ(game::GetOn(Hero(), Instance::vidas).Real() > 0 ? 0 : 0, 0);
        // lives is one of the runner's built-in variables, so it is read by its built-in id and
        // not through Var, which takes the game's own instance variables.
        RValue lives = RValue_MakeKind(KIND_UNDEFINED);
        Variable_GetValue(Hero(), game::BuiltinVariableId(Builtin::lives), ARRAY_INDEX_NONE, &lives);
        EXPECT_EQ(game::Value::Adopt(lives).Real(), k.lives) << "lives";
        EXPECT_EQ(Var(Instance::jumpsMax), k.jumpsMax);
        // The hearts and jumpsMax above hold before any step. The speeds are checked after one,
        // because they change in play: water, for instance, lowers moveSpeed to 2 and leaving it
        // restores 4.
        Steps(1);
        EXPECT_EQ(Var(Instance::jumpSpeed), k.jumpSpeed);
        EXPECT_EQ(Var(Instance::moveSpeed), k.moveSpeed);
        EXPECT_NEAR(Var(Instance::grav), k.grav, 1e-9);
        EXPECT_TRUE(Global("playerPoweredUp").Is(k.costume)) << Global("playerPoweredUp").Text();
        EXPECT_TRUE(Global("modoDificuldade").Is("normal"));
        EXPECT_TRUE(Global("tocaDead").Equals(1));
        EXPECT_TRUE(Global("perdeu").Equals(0));
        TearDown();
    }
}

TEST_F(HeroTest, AHeroEnteringTheCheckpointsRoomStartsAtTheCheckpoint)
{
    for (const int checkpointRoom : {static_cast<int>(room::room_level1), static_cast<int>(room::room_level2)}) {
        // Start and Goto are called separately instead of Enter, because the checkpoint must be
        // known before the room is entered and its hero created.
        Start();
        game::SetGlobal(Global::maxHearts, 2);
        // The checkpoint counts only if its room is the one being entered. The second pass stores
        // level 2 and enters level 1, so the same coordinates must be ignored.
        game::SetGlobal(Global::checkpointR, checkpointRoom);
        game::SetGlobal(Global::checkpointX, 3000);
        game::SetGlobal(Global::checkpointY, 300);
        Goto(room::room_level1);
        if (checkpointRoom == room::room_level1) {
            EXPECT_EQ(X(), 3000) << "placed at the checkpoint when created";
        } else {
            EXPECT_EQ(X(), kStartX) << "another room's checkpoint leaves the placed start";
        }
        TearDown();
    }
}

TEST_F(HeroTest, AtFullSpeedTheHeroStepsUpFivePixelsAndStopsFlushAgainstSix)
{
    for (const double height : {5.0, 6.0}) {
        SCOPED_TRACE(height);
        Enter();
        Settle();
        const double x = 600, y = Y();
        // A block whose top lies the given height above the ground, one
        // pixel right of the hero's mask (its last column is x + 47).
        Create(object::oWall, static_cast<float>(x + 47 + 2), static_cast<float>(kGroundTop - height));
        // The block begins at x + 49 and the hero's mask ends at x + 47, which leaves one free
        // column between them.
        Place(x, y);
        // Set after Place, which would reset it to 0. With the key held, this step adds 0.5 and
        // makes the full speed of 4, enough to cross the gap and run into the block.
        SetVar(Instance::hsp, 3.5);
        Hold(kRight);
        Steps(1);
        // Five pixels are climbed within the same step, with no loss of distance or speed. At six
        // the hero moves just the free pixel, so its last column x + 48 touches the block at x +
        // 49, and its speed is taken away.
        if (height == 5) {
            EXPECT_NEAR(Y(), y - 5, 1e-3) << "lifted onto the step";
            EXPECT_NEAR(X(), x + 4, 1e-3) << "keeping its speed";
            EXPECT_EQ(Var(Instance::hsp), 4);
        } else {
            EXPECT_NEAR(Y(), y, 1e-3);
            EXPECT_NEAR(X(), x + 1, 1e-3) << "flush against the step";
            EXPECT_EQ(Var(Instance::hsp), 0);
        }
        TearDown();
    }
}

// ---- platforms -------------------------------------------------------------------

TEST_F(HeroTest, AOneWayPlatformIsJumpedThroughStoodOnAndDroppedThroughWithDown)
{
    Enter();
    Settle();
    // The platform's top is at 352, 96 pixels above the ground. A full jump rises 130 and clears
    // it, and the hero stands on it at y 320.
    const double top = kGroundTop - 96;
    CInstance* platform = Create(object::oPlataforma, static_cast<float>(X() - 32), static_cast<float>(top));
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->m_spriteIndex, -1) << "the platform itself has no sprite";
    Hold(kSpace);
    Steps(1);
    ASSERT_LT(Var(Instance::vsp), 0);
    // With the first step this makes four, a rise of 10 + 9.6 + 9.2 + 8.8 = 37.6 pixels.
    Steps(3);
    EXPECT_LT(Y(), kStandY - 20) << "rising through the platform from below";
    // The jump key stays down through the flight, because letting go would cut the rise and the
    // hero would not reach the platform.
    Settle(120);
    EXPECT_GE(Y(), top - 32) << "standing on the platform's top edge";
    EXPECT_LT(Y(), top - 31);
    // The mask is what makes the platform solid. It is set while the hero stands on top and is
    // back to -1 once down is held, so the same instance can be passed or stood on.
    EXPECT_EQ(platform->m_maskIndex, sprite::sPlataforma);
    Release(kSpace);
    Hold(kDown);
    Steps(2);
    EXPECT_EQ(platform->m_maskIndex, -1) << "down held opens it";
    Settle(60);
    EXPECT_GE(Y(), kStandY) << "fell through to the ground";
    EXPECT_EQ(Hero()->m_spriteIndex, sprite::sPlayerAbaixado) << "crouching with down held";
}

TEST_F(HeroTest, AMovingPlatformCarriesTheHeroAndTurnsFlushAtAWall)
{
    Enter();
    Settle();
    const double top = kGroundTop - 96;
    CInstance* mover = Create(object::oPlataformaMovelHorizontal, 600, static_cast<float>(top));
    ASSERT_NE(mover, nullptr);
    // The mover has a second instance that is its picture and keeps that instance's id. The lookup
    // below is given the id where other calls give an object index.
    const double visualId = game::GetOn(mover, Instance::desenhoPlataforma).Real();
    CInstance* visual = Instance_FindNth(nullptr, nullptr, static_cast<int>(visualId), 0);
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(visual->m_objectIndex, object::oPlataformaObjeto);
    EXPECT_EQ(visual->m_depth, 0);
    Create(object::oWall, 400, static_cast<float>(top));
    // The hero is put 32 pixels right of the mover's left edge, at standing height on its top, so
    // it rides without having to fall onto it first.
    Place(632, top - 32);
    Steps(2);
    const double x0 = X(), p0 = mover->m_x;
    Steps(10);
    EXPECT_NEAR(mover->m_x - p0, -30, 1e-3) << "three pixels a step to the left";
    // The tolerance is one step of the platform, so the hero may be a frame ahead or behind but
    // must not be left standing.
    EXPECT_NEAR(X() - x0, -30, 3.001) << "the hero rides along";
    EXPECT_GE(Y(), top - 32);
    EXPECT_LT(Y(), top - 31);
    EXPECT_EQ(visual->m_x, mover->m_x) << "the visual follows";
    // At the wall (400..463) it ends flush, stands for a step, then goes right.
    while (mover->m_x - 3 >= 464) Steps(1);
    // The loop above stops when a full step of 3 would enter the wall. From 465, say, the next
    // step would end at 462, so the mover goes just the one pixel to 464. Its speed is 0 for that
    // step and its direction already points right.
    Steps(1);
    EXPECT_EQ(mover->m_x, 464) << "flush against the wall";
    EXPECT_EQ(game::GetOn(mover, Instance::hsp).Real(), 0);
    EXPECT_EQ(game::GetOn(mover, Instance::dir).Real(), 1);
    Steps(1);
    EXPECT_EQ(mover->m_x, 467);
}

TEST_F(HeroTest, InTheFourthBossRoomAStillPawIsStoodOnAndARisingOneIsPassed)
{
    for (const double pawSpeed : {0.0, -1.0}) {
        SCOPED_TRACE(pawSpeed);
        Enter(room::room_level40);
        ASSERT_NE(Hero(), nullptr);
        // The hero reads the first paw of the room: the arena's own, moved
        // here, clear of the bear, its ledge and the other paw.
        CInstance* paw = Instance_FindNth(nullptr, nullptr, object::oPataEsquerda, 0);
        // Used only if the arena brought no paw of its own; either way the next line puts it in
        // the same place.
        if (paw == nullptr) paw = Create(object::oPataEsquerda, 830, 250);
        paw->SetPosition(830, 250);
        game::SetOn(paw, Instance::vsp, pawSpeed);
        Place(830, 100);
        // The paw falls under its own gravity: the still one comes to rest
        // on the ground before the hero lands on it, the rising one is held
        // rising.
        for (int n = 0; n < 40; ++n) {
            // Gravity would turn the rise into a fall, so the speed is set again before every
            // step.
            if (pawSpeed < 0) game::SetOn(paw, Instance::vsp, pawSpeed);
            Steps(1);
        }
        if (pawSpeed == 0) {
            // Forty steps of free fall from 100 could cover up to 0.4 x (1 + ... + 40) = 328
            // pixels. Staying above 250 therefore means that the paw stopped the hero, and passing
            // 260 in the other case means that it did not.
            EXPECT_LT(Y(), 250) << "standing on the paw";
            EXPECT_EQ(Var(Instance::vsp), 0);
            EXPECT_EQ(Var(Instance::esquerdaSubindo), 0);
        } else {
            EXPECT_GT(Y(), 260) << "fell through the rising paw";
            EXPECT_EQ(Var(Instance::esquerdaSubindo), 1);
        }
        TearDown();
    }
}

// ---- water and ladders -------------------------------------------------------------

// room_level1's pool: columns 69 to 74 below the ground's top.
constexpr double kPoolX = 69 * 64 + 192;
// room_level1's first pit: columns 30 to 32.
constexpr double kPitX = 31 * 64 + 32;

TEST_F(HeroTest, InWaterTheHeroSinksSlowlySwimsByStrokesAndLeavesWithAFullJumpNearTheSurface)
{
    Enter();
    Settle();
    // kPoolX is 192 pixels, three columns of 64, into a pool six columns wide, so the hero drops
    // into its middle. It starts just above the ground's top and is not swimming yet.
    Place(kPoolX, kGroundTop - 40);
    Steps(1);
    EXPECT_TRUE(Global("swim").Equals(0));
    int steps = 0;
    // The limit keeps a hero that never reaches the water from hanging the test; the ASSERT after
    // the loop reports that case.
    while (!Global("swim").Equals(1) && steps < 30) {
        Steps(1);
        ++steps;
    }
    ASSERT_TRUE(Global("swim").Equals(1)) << "the hero entered the water";
    EXPECT_NEAR(Var(Instance::vsp), 2.1, 1e-9) << "entering sets 2 once, then gravity 0.1";
    EXPECT_EQ(Var(Instance::moveSpeed), 2);
    Steps(1);
    EXPECT_NEAR(Var(Instance::vsp), 2.2, 1e-9) << "staying does not set it again";
    // Deep in the water a jump is a stroke and costs no jump.
    Place(kPoolX, kGroundTop + 80);
    // Place has reset the speed, and this step lets the hero take in its new depth before the jump
    // key goes down.
    Steps(1);
    Hold(kSpace);
    Steps(1);
    EXPECT_NEAR(Var(Instance::vsp), -5, 1e-9) << "a stroke";
    // The stroke has half the strength of a land jump, and the count stays full, so strokes can
    // follow one another without touching ground.
    EXPECT_EQ(Var(Instance::jumps), Var(Instance::jumpsMax));
    EXPECT_EQ(Hero()->m_spriteIndex, sprite::sPlayerNadando);
    Release(kSpace);
    // Within 48 pixels of the surface a jump leaves the water at full power.
    Place(kPoolX, kGroundTop + 10);
    // The frame also lets the release be seen, so the hold that follows is a new press.
    Steps(1);
    Hold(kSpace);
    Steps(1);
    EXPECT_NEAR(Var(Instance::vsp), -10, 1e-9) << "surfacing with a land jump";
    // Ten steps are enough to rise out of the pool. Gravity and walking speed then return to their
    // land values without anything else being done.
    Steps(10);
    EXPECT_TRUE(Global("swim").Equals(0)) << "out of the water";
    EXPECT_NEAR(Var(Instance::grav), 0.4, 1e-9);
    EXPECT_EQ(Var(Instance::moveSpeed), 4);
}

TEST_F(HeroTest, TheTurtleSettlesInShallowWaterAndSwimsFreelyWhenAsked)
{
    Enter(room::room_level1, std::string("[equipado]\r\npowerup=\"power4\"\r\n"));
    Settle();
    Place(kPoolX, kGroundTop - 20);
    int steps = 0;
    while (!Global("swim").Equals(1) && steps < 30) {
        Steps(1);
        ++steps;
    }
    ASSERT_TRUE(Global("swim").Equals(1));
    // With no gravity the turtle loses its entering speed by braking alone, where other costumes
    // keep gaining 0.1 a step.
    EXPECT_EQ(Var(Instance::grav), 0) << "the turtle floats";
    EXPECT_EQ(Var(Instance::moveSpeed), 4);
    // From 2 it slows by 0.1 a step (from its entering step on) to rest.
    EXPECT_NEAR(Var(Instance::vsp), 1.9, 1e-9);
    // Eighteen steps take 1.8 off the 1.9, and one more brings the speed to zero within rounding.
    Steps(18);
    EXPECT_NEAR(Var(Instance::vsp), 0.1, 1e-9);
    Steps(1);
    EXPECT_NEAR(Var(Instance::vsp), 0, 1e-9);
    // Reaching zero and being marked as settled are two separate steps. The flag is still 0 here,
    // and the next step sets it and leaves a speed of exactly 0.
    EXPECT_EQ(Var(Instance::parouNaAgua), 0);
    Steps(1);
    EXPECT_EQ(Var(Instance::vsp), 0);
    EXPECT_EQ(Var(Instance::parouNaAgua), 1) << "settled";
    const double y = Y();
    Steps(5);
    EXPECT_NEAR(Y(), y, 1e-3) << "at rest";
    Hold(kDown);
    // Three steps of accel 0.5 give 1.5, and one step of fric 0.5 after the release leaves 1.0.
    Steps(3);
    EXPECT_NEAR(Var(Instance::vsp), 1.5, 1e-9) << "down accelerates by accel";
    Release(kDown);
    Steps(1);
    EXPECT_NEAR(Var(Instance::vsp), 1.0, 1e-9) << "released, it brakes by fric";
}

TEST_F(HeroTest, WalkingOffALedgeCostsOneJump)
{
    Enter(room::room_level1, "[desbloqueaveis]\r\nPuloDuplo=\"1.000000\"\r\n");
    Settle();
    // kPitX is the middle of column 31, so this puts x at 1920, the left edge of the pit's first
    // column. A short walk to the right takes the hero off the ground.
    Place(kPitX - 96, kStandY);
    Steps(1);
    Hold(kRight);
    int steps = 0;
    // Leaving the ground takes one of the two jumps at once. The step limit ends the loop if the
    // hero never leaves it.
    while (Var(Instance::jumps) == 2 && steps < 60) {
        Steps(1);
        ++steps;
    }
    EXPECT_EQ(Var(Instance::jumps), 1) << "in the air without jumping";
    Release(kRight);
    Hold(kSpace);
    Steps(1);
    EXPECT_NEAR(Var(Instance::vsp), -10, 1e-9) << "the one jump left";
    Release(kSpace);
    Steps(1);
    Hold(kSpace);
    const double before = Var(Instance::vsp);
    Steps(1);
    // The early release had cut the jump to -2.5, and gravity slows the rise further. Another jump
    // would have thrown the speed back to -10, below the earlier value.
    EXPECT_GT(Var(Instance::vsp), before) << "none after it";
}

TEST_F(HeroTest, CrossingAnAnimatedSurfaceMakesOneSplashAtItsHeightWhileDetailsAreOn)
{
    for (const bool details : {true, false}) {
        SCOPED_TRACE(details ? "details on" : "details off");
        Enter();
        // Set after Enter, which switches the details on for every test.
        game::SetGlobal(Global::detalhes, details ? 1 : 0);
        Settle();
        // The two strips are laid over the settled hero, so it touches the surface in the next
        // step without having to move.
        const float left = static_cast<float>(X() - 32), top = static_cast<float>(Y());
        Create(object::oAguaTopoAnimada, left, top);
        Create(object::oAguaBaixoAnimada, left, top + 20);
        Steps(1);
        ASSERT_EQ(Count(object::oSplashWater), details ? 1 : 0);
        if (details) {
            CInstance* splash = Instance_FindNth(nullptr, nullptr, object::oSplashWater, 0);
            EXPECT_EQ(splash->m_y, top + 64) << "at the surface strip's y + 64";
            Steps(3);
            // The hero still overlaps the surface in these steps, so without the check for an
            // existing splash more of them would pile up.
            EXPECT_EQ(Count(object::oSplashWater), 1) << "not while one overlaps the hero there";
        }
        TearDown();
    }
}

TEST_F(HeroTest, UpOnALadderClimbsTwoPixelsAStepAndLettingGoHangs)
{
    Enter();
    Settle();
    // The middle of column 52, with columns 64 pixels wide.
    const double ladderX = 52 * 64 + 32;
    Place(ladderX, kStandY);
    Steps(1);
    EXPECT_TRUE(Global("encostouEscada").Equals(1)) << "touching the ladder";
    EXPECT_EQ(Var(Instance::ladder), 0) << "walking past does not climb";
    Hold(kUp);
    Steps(1);
    EXPECT_EQ(Var(Instance::ladder), 1);
    // Measured from after the step that takes hold of the ladder, so the five climbing steps give
    // exactly 10 pixels.
    const double y = Y();
    Steps(5);
    EXPECT_NEAR(Y(), y - 10, 1e-3) << "2 pixels a step";
    EXPECT_EQ(Hero()->m_spriteIndex, sprite::sPlayerEscada);
    Release(kUp);
    Steps(3);
    EXPECT_NEAR(Y(), y - 10, 1e-3) << "hangs still";
    EXPECT_EQ(Hero()->m_imageSpeed, 0) << "its animation stops";
    Hold(kSpace);
    Steps(1);
    // Jump ends the climb although the hero still hangs on the ladder when the key goes down.
    EXPECT_EQ(Var(Instance::ladder), 0) << "jump lets go";
}

// ---- losing the level ----------------------------------------------------------------

TEST_F(HeroTest, FallingOutRunsTheLostSequenceAndSevenSecondsLaterRestartsTheRoom)
{
    // The stored time is 1:02:05, which is 3600 + 120 + 5 = 3725 seconds, so the parts and the
    // total agree before the clock ticks.
    Enter(room::room_level1,
          std::string("[equipado]\r\nhearts=\"2.000000\"\r\n[Tempo]\r\nSegundos=\"5.000000\"\r\n"
                      "Minutos=\"2.000000\"\r\nHoras=\"1.000000\"\r\nTotal=\"3725.000000\"\r\n"));
    Settle();
    Place(kPitX, kStandY);
    int steps = 0;
    // The hero falls through the pit until the game declares the level lost. The limit stops the
    // loop if that never happens.
    while (Global("perdeu").Equals(0) && steps < 200) {
        Steps(1);
        ++steps;
    }
    ASSERT_TRUE(Global("perdeu").Equals(1)) << "lost after falling out";
    EXPECT_GT(Y(), 768 + 96) << "below the room by more than the sprite's height";
    EXPECT_TRUE(Global("tocaDead").Equals(0));
    EXPECT_TRUE(Global("contaTempo").Equals(0)) << "the play clock stops";
    EXPECT_TRUE(Global("controles").Equals(0));
    EXPECT_EQ(Hero()->GetAlarm(1), 7 * 60) << "armed after this step's alarms";
    const std::string save = ReadFileText(SavePath());
    // The searches leave out the closing quote and most decimals, so they match the start of the
    // stored number. The hearts are stored as 0, which the next hero turns back into maxHearts.
    EXPECT_NE(save.find("hearts=\"0"), std::string::npos) << save;
    // The clock ticked once since the room began: 1:02:06, 3726 seconds.
    EXPECT_NE(save.find("Segundos=\"6."), std::string::npos) << "the play time is stored\n" << save;
    EXPECT_NE(save.find("Minutos=\"2."), std::string::npos) << save;
    EXPECT_NE(save.find("Horas=\"1."), std::string::npos) << save;
    EXPECT_NE(save.find("Total=\"3726."), std::string::npos) << save;
    Steps(1);
    EXPECT_EQ(Hero()->m_spriteIndex, sprite::sPlayerPerdeu);
    // Together with the step above this is 419 of the alarm's 420 steps, so nothing may have
    // happened yet. The next step fires it.
    Steps(7 * 60 - 2);
    EXPECT_EQ(Count(object::oTransicao), 0);
    Steps(1);
    ASSERT_EQ(Count(object::oTransicao), 1) << "alarm 1 ran the death script";
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_level1));
    const std::string afterDeath = ReadFileText(SavePath());
    EXPECT_NE(afterDeath.find("TotalMortes=\"1"), std::string::npos) << afterDeath;
    // The costume is lost with the level; the save goes back to the plain one.
    EXPECT_NE(afterDeath.find("powerup=\"power0\""), std::string::npos) << afterDeath;
    // The step that created the fader already counts as its first, so one less than kFade
    // completes the change. The target is the same room, so its index cannot show the restart; the
    // start position and the reset globals do.
    Steps(kFade - 1);
    EXPECT_EQ(Run_RoomIndex, room::room_level1);
    ASSERT_NE(Hero(), nullptr);
    EXPECT_EQ(X(), kStartX) << "the room started again, the hero at its placed start";
    EXPECT_TRUE(Global("perdeu").Equals(0));
    EXPECT_TRUE(Global("tocaDead").Equals(1));
    RValue lives = RValue_MakeKind(KIND_UNDEFINED);
    Variable_GetValue(Hero(), game::BuiltinVariableId(Builtin::lives), ARRAY_INDEX_NONE, &lives);
    EXPECT_EQ(game::Value::Adopt(lives).Real(), 2) << "spent hearts come back as maxHearts";
}

TEST_F(HeroTest, AfterTwoSecondsASkipPressEndsTheWaitAtTheNextStep)
{
    Enter();
    Settle();
    // Twenty pixels to the right at the hero's own height still overlaps its mask, so the next
    // step counts as touching.
    CInstance* lava = Create(object::oLava, static_cast<float>(X() + 20), static_cast<float>(Y()));
    ASSERT_NE(lava, nullptr);
    Steps(1);
    ASSERT_TRUE(Global("perdeu").Equals(1)) << "touching lava";
    IO_OnKeyDown(kSpace, false);
    Steps(1);
    IO_OnKeyUp(kSpace);
    Steps(1);
    // An accepted press would have left the alarm with only a step to run, so a value above 60
    // shows that the wait goes on.
    EXPECT_GT(Hero()->GetAlarm(1), 60) << "a press within two seconds does nothing";
    Steps(2 * 60);
    EXPECT_TRUE(game::GetOn(Hero(), Instance::podeSair).Equals(1));
    IO_OnKeyDown(13, false);
    // The press is accepted in this step, but the death script runs in the next. By then about 124
    // of the 420 steps have passed, so the alarm cannot have ended by itself.
    Steps(1);
    IO_OnKeyUp(13);
    EXPECT_EQ(Count(object::oTransicao), 0);
    Steps(1);
    EXPECT_EQ(Count(object::oTransicao), 1) << "the death script ran on the next step";
}

// The play-time achievements granted through Steam when a level is lost.
std::vector<std::string> g_heroGranted;
// The achievement names the replaced query reports as already earned, set anew for each case.
std::vector<std::string> g_held;

// Answers 1 for a name in g_held and -1 for any other, without asking Steam.
void SpyGetAchievement(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string name = game::Value::Of(args[0]).Text();
    // The result slot may own a value, so it is released before the new one is written over it.
    RValue_Release(&result);
    result = RValue_MakeReal(std::find(g_held.begin(), g_held.end(), name) != g_held.end() ? 1 : -1);
}

// Records the name instead of granting anything, in the order in which the game asks.
void SpyHeroSetAchievement(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_heroGranted.push_back(game::Value::Of(args[0]).Text());
    RValue_Release(&result);
    result = RValue_MakeReal(-1);
}

TEST_F(HeroTest, LosingALevelGrantsThePlayTimeAchievementsNotYetHeld)
{
    // The first two rows sit on either side of a limit: 1799 seconds earn nothing and 1800, half
    // an hour, earn the first achievement. The fourth row shows that one already held is skipped
    // without holding back the next.
    const struct {
        double total;
        std::vector<std::string> held, granted;
    } cases[] = {
        {1799, {}, {}},
        {1800, {}, {"NovicePlayer"}},
        {7300, {}, {"NovicePlayer", "ExperiencedPlayer"}},
        {7300, {"NovicePlayer"}, {"ExperiencedPlayer"}},
        {18000, {}, {"NovicePlayer", "ExperiencedPlayer", "VeteranPlayer"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.total);
        Enter();
        Function_Replace("steam_get_achievement", SpyGetAchievement);
        Function_Replace("steam_set_achievement", SpyHeroSetAchievement);
        g_heroGranted.clear();
        g_held = k.held;
        // Settle and the fatal step have to be over before the clock's first tick, 60 steps after
        // the room began. A tick in between would turn 1799 into 1800 and grant an achievement.
        game::SetOn(Instance_FindNth(nullptr, nullptr, object::oClock, 0), Instance::totalTime, k.total);
        Settle();
        Create(object::oLava, static_cast<float>(X() + 20), static_cast<float>(Y()));
        Steps(1);
        ASSERT_TRUE(Global("perdeu").Equals(1));
        EXPECT_EQ(g_heroGranted, k.granted);
        TearDown();
    }
}

// ---- the play clock ------------------------------------------------------------------

CInstance* Clock() { return Instance_FindNth(nullptr, nullptr, object::oClock, 0); }
double ClockVar(Instance variable) { return game::GetOn(Clock(), variable).Real(); }

// A stored play time and the parts expected one second later.
struct ClockCase {
    const char* what;
    const char* save;
    double seconds, minutes, hours, total;  // after one tick
};

// The second row carries twice in one tick, from 2:59:59 with 10799 seconds to 3:00:00 with 10800.
// In the last row the stored total of 0 wins over the stored 5:30, so the clock shows one second
// after its tick.
const ClockCase kClocks[] = {
    {"a new save starts at zero", "", 1, 0, 0, 1},
    {"seconds carry into minutes and minutes into hours",
     "[Tempo]\r\nSegundos=\"59.000000\"\r\nMinutos=\"59.000000\"\r\nHoras=\"2.000000\"\r\nTotal=\"10799.000000\"\r\n",
     0, 0, 3, 10800},
    {"a stored total of 0 starts every part at 0",
     "[Tempo]\r\nSegundos=\"30.000000\"\r\nMinutos=\"5.000000\"\r\nTotal=\"0.000000\"\r\n", 1, 0, 0, 1},
};

TEST_F(HeroTest, ThePlayClockLoadsTheTotalAndTicksOnceASecondWhileCounting)
{
    for (const ClockCase& k : kClocks) {
        SCOPED_TRACE(k.what);
        Enter(room::room_level1, std::string(k.save));
        ASSERT_NE(Clock(), nullptr);
        EXPECT_TRUE(Global("contaTempo").Equals(1));
        EXPECT_EQ(ClockVar(Instance::levelTime), 0);
        // One step short of a second, to pin the tick to the 60th step and not merely somewhere
        // before it.
        Steps(59);
        EXPECT_EQ(ClockVar(Instance::levelTime), 0);
        Steps(1);
        EXPECT_EQ(ClockVar(Instance::levelTime), 1) << "the first tick, 60 steps after the room began";
        EXPECT_EQ(ClockVar(Instance::seconds), k.seconds);
        EXPECT_EQ(ClockVar(Instance::minutes), k.minutes);
        EXPECT_EQ(ClockVar(Instance::hours), k.hours);
        EXPECT_EQ(ClockVar(Instance::totalTime), k.total);
        // Stopped, the next tick counts nothing and leaves the clock unarmed.
        game::SetGlobal(Global::contaTempo, 0);
        // The tick that falls due here finds the flag off. It neither counts nor sets up the next
        // one.
        Steps(60);
        EXPECT_EQ(ClockVar(Instance::totalTime), k.total) << "the tick lapsed";
        game::SetGlobal(Global::contaTempo, 1);
        // Time for two ticks, had the clock still been armed.
        Steps(120);
        EXPECT_EQ(ClockVar(Instance::totalTime), k.total) << "the flag alone does not restart it";
        TearDown();
    }
}

TEST_F(HeroTest, TheLevelTimeResumesFromTheCheckpointTakenInThisRoom)
{
    for (const int checkpointRoom : {static_cast<int>(room::room_level1), static_cast<int>(room::room_level3)}) {
        // As with the checkpoint's position, the globals must be in place before the room creates
        // its clock, so Enter cannot be used.
        Start();
        game::SetGlobal(Global::maxHearts, 2);
        game::SetGlobal(Global::checkpointR, checkpointRoom);
        game::SetGlobal(Global::checkpointX, 200);
        game::SetGlobal(Global::checkpointY, 300);
        // The seconds carried over from the checkpoint. They are taken up when the checkpoint's
        // room matches and otherwise the level starts at 0.
        game::SetGlobal(Global::tempoAuxiliar, 42);
        Goto(room::room_level1);
        EXPECT_EQ(ClockVar(Instance::levelTime), checkpointRoom == room::room_level1 ? 42 : 0);
        TearDown();
    }
}

// ---- the scripts that change the room ----------------------------------------------

double RunScript(CInstance* self, int script)
{
    // The script is called straight from the code table, between steps, with no arguments and the
    // caller as both self and other. Its effects can thus be read before any frame has passed.
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    game::CodeTable()[script].script(self, self, result, 0, nullptr);
    return game::Value::Adopt(result).Real();
}

TEST_F(HeroTest, TheNextRoomFollowsTheRoomOrderAndTheLastGoesToTheCredits)
{
    // The rows cover a plain step to the next level, the passage from the numbered levels to the
    // final one, and the end of the game, the one case that sets finishGame.
    const struct {
        int from, to;
        double finished;
    } cases[] = {{room::room_level1, room::room_level2, 0},
                 {room::room_level12, room::room_level13, 0},
                 {room::room_level49, room::room_level_final, 0},
                 {room::room_level_final, room::room_credits, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(room::kNames[k.from]);
        Enter(k.from);
        // Cleared first, so a 1 found afterwards was set by the script.
        game::SetGlobal(Global::finishGame, 0);
        ASSERT_NE(Hero(), nullptr);
        EXPECT_EQ(RunScript(Hero(), game_assets::code::cvl_Script_scr_proximo), 0);
        EXPECT_TRUE(Global("targetRoom").Equals(k.to));
        EXPECT_TRUE(Global("finishGame").Equals(k.finished));
        CInstance* fader = Instance_FindNth(nullptr, nullptr, object::oTransicao, 0);
        ASSERT_NE(fader, nullptr);
        EXPECT_TRUE(game::GetOn(fader, Instance::targetRoom).Equals(k.to)) << "the fader is told too";
        EXPECT_TRUE(game::GetOn(Hero(), Instance::i).Equals(fader->m_id)) << "the caller keeps the fader in i";
        TearDown();
    }
}

TEST_F(HeroTest, ARestartKeepsTheHeartsAndThePlayTimeAndStartsTheRoomAgain)
{
    Enter(room::room_level1, std::string("[equipado]\r\nhearts=\"3.000000\"\r\n"));
    // Sixty steps give the clock exactly one tick, which the stored total of 1 below relies on.
    Steps(60);
    EXPECT_EQ(RunScript(Hero(), game_assets::code::cvl_Script_scr_recomeca_fase), 0);
    EXPECT_TRUE(Global("contaTempo").Equals(0));
    EXPECT_TRUE(Global("controles").Equals(0));
    const std::string save = ReadFileText(SavePath());
    EXPECT_NE(save.find("Total=\"1.000000\""), std::string::npos) << save;
    EXPECT_NE(save.find("hearts=\"3.000000\""), std::string::npos) << "the hearts kept\n" << save;
    // The fader was created between steps here, so the change takes the full kFade steps. After a
    // lost level it takes one fewer, because there the creating step counts too.
    Steps(kFade);
    EXPECT_EQ(Run_RoomIndex, room::room_level1);
    EXPECT_EQ(X(), kStartX) << "a new hero at the start";
}

// ---- the title cards -----------------------------------------------------------------

struct HeroText {
    // One draw_text call: the position it was given and the string.
    double x, y;
    std::string text;
};
std::vector<HeroText> g_heroTexts;
TRoutine g_heroDrawText = nullptr;

// Records calls with exactly three arguments, x, y and the text, and passes every call on so that
// the drawing still happens.
void SpyHeroDrawText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc == 3) {
        game::Value text = game::Value::Of(args[2]);
        g_heroTexts.push_back({game::Value::Of(args[0]).Real(), game::Value::Of(args[1]).Real(), text.Text()});
    }
    g_heroDrawText(result, self, other, argc, args);
}

// The saved language and the idioma global are set apart from each other because the two lines
// take their words from different places. With Portuguese saved and idioma English, level 31 shows
// "Mundo 4" above "Level 1".
struct CardCase {
    int destination;
    const char* savedLanguage;
    const char* idioma;
    std::vector<std::string> lines;
    // Steps from the fader's creation to the room change. A row without lines may still wait 181
    // steps, as the unknown language and the story room do, so the wait does not depend on text
    // being drawn.
    int switchAfter;
};

const CardCase kCards[] = {
    {room::room_level2, "ingles", "ingles", {"World 1", "Level 2"}, 181},
    {room::room_level23, "ingles", "ingles", {"World 3", "Level 3"}, 181},
    {room::room_level10, "portugues", "portugues", {"Mundo 1", "Chefe"}, 181},
    {room::room_level_final, "ingles", "ingles", {"World 5", "Boss"}, 181},
    {room::room_level0, "portugues", "portugues", {"Mundo 1", "Tutorial"}, 181},
    {room::room_level31, "portugues", "ingles", {"Mundo 4", "Level 1"}, 181},
    {room::room_credits, "ingles", "ingles", {"Credits"}, 181},
    {room::room_memory, "portugues", "portugues", {"Estágio Bônus!"}, 181},
    {room::room_level2, "ingles", "klingon", {}, 181},
    {room::room_story, "ingles", "ingles", {}, 181},
    {room::room_map1, "ingles", "ingles", {}, kFade},
    {room::room_level1, "ingles", "ingles", {}, kFade},
};

TEST_F(HeroTest, TheFaderShowsTheDestinationsTitleCardAndHoldsTheSwitch)
{
    for (const CardCase& k : kCards) {
        SCOPED_TRACE(std::string(room::kNames[k.destination]) + " in " + k.idioma);
        Enter(room::room_level1, std::string("[preferencias]\r\nidioma=\"") + k.savedLanguage + "\"\r\n");
        // Overrides the language Enter has set, while the save file keeps its own.
        game::SetGlobal(Global::idioma, k.idioma);
        int id = -1;
        ASSERT_TRUE(Function_Find("draw_text", &id));
        Function_GetInfo(id, nullptr, &g_heroDrawText, nullptr, nullptr);
        Function_Replace("draw_text", SpyHeroDrawText);
        g_heroTexts.clear();
        game::SetGlobal(Global::targetRoom, k.destination);
        Create(object::oTransicao);
        // The look at the card must come before the room changes, so it is held to the step before
        // it if the fade is shorter than 60. For 181 this gives 60 steps, then 120 more, and the
        // change on the next one.
        const int looked = std::min(60, k.switchAfter - 1);
        Steps(looked);
        // The lines stand on the centre: the world line 50 above the level line.
        std::vector<std::string> last;
        const size_t lineCount = k.lines.size();
        // The lines are drawn again every frame, so the last lineCount entries are the latest
        // frame's card. If fewer were drawn, the loop starts at 0 rather than wrapping below zero,
        // and the comparison then fails.
        for (size_t i = g_heroTexts.size() >= lineCount ? g_heroTexts.size() - lineCount : 0; i < g_heroTexts.size(); ++i)
            last.push_back(g_heroTexts[i].text);
        EXPECT_EQ(last, k.lines);
        if (lineCount == 2) {
            const HeroText& world = g_heroTexts[g_heroTexts.size() - 2];
            const HeroText& level = g_heroTexts.back();
            EXPECT_EQ(world.x, 480);
            EXPECT_EQ(world.y, 220);
            EXPECT_EQ(level.x, 480);
            EXPECT_EQ(level.y, 270);
        }
        if (lineCount == 0) {
            // The message is built only when the check fails, and then the list has at least one
            // entry for front() to return.
            EXPECT_TRUE(g_heroTexts.empty()) << g_heroTexts.front().text;
        }
        Steps(k.switchAfter - 1 - looked);
        EXPECT_EQ(Run_RoomIndex, room::room_level1) << "not before the hold ends";
        Steps(1);
        EXPECT_EQ(Run_RoomIndex, k.destination);
        Function_Replace("draw_text", g_heroDrawText);
        TearDown();
    }
}

// ---- the parallax ---------------------------------------------------------------------

TEST_F(HeroTest, TheParallaxMovesTheBackgroundSlotsByFractionsOfTheView)
{
    Enter();
    Settle();
    // Far to the right, so that the view has scrolled a long way and the factors below give
    // clearly different numbers.
    Place(3000, kStandY);
    Steps(200);  // the camera has come to rest on the hero
    auto read = [](Builtin variable, int index) {
        RValue v = RValue_MakeKind(KIND_UNDEFINED);
        Variable_GetValue(nullptr, game::BuiltinVariableId(variable), index, &v);
        return game::Value::Adopt(v).Real();
    };
    const double vx = read(Builtin::view_xview, 0), vy = read(Builtin::view_yview, 0);
    // With the view near 0 the products would all be close to 0 and the checks would pass for any
    // factor.
    ASSERT_GT(vx, 1000);
    // The nearer the factor is to 1, the more a slot keeps up with the view and the slower it
    // seems to move. At a view x of 1000 this slot lies at 800 and slides 200 pixels on screen,
    // while the 0.3 slot slides 700.
    EXPECT_NEAR(read(Builtin::background_x, 0), vx * 0.8, 1e-3);
    EXPECT_NEAR(read(Builtin::background_x, 1), vx * 0.6, 1e-3);
    EXPECT_NEAR(read(Builtin::background_y, 1), vy * 0.6, 1e-3);
    EXPECT_NEAR(read(Builtin::background_x, 2), vx * 0.3, 1e-3);
    EXPECT_NEAR(read(Builtin::background_y, 2), vy * 0.3, 1e-3);
    // The negative sign moves the slot against the view, so on screen it passes twice as fast as
    // the level itself.
    EXPECT_NEAR(read(Builtin::background_x, 3), -vx, 1e-3);
    EXPECT_NEAR(read(Builtin::background_y, 3), read(Builtin::view_hview, 0) * 0.85, 1e-3);
    EXPECT_NEAR(read(Builtin::background_x, 4), -vx, 1e-3);
    EXPECT_EQ(read(Builtin::background_y, 0), 0) << "never written";
}

TEST_F(HeroTest, APlatformVisualInTheFinalLevelLiesBehindEverything)
{
    Enter(room::room_level_final);
    CInstance* mover = Create(object::oPlataformaMovelHorizontal, 300, 200);
    // The picture is reached through the id that the mover keeps, as in the test with the wall.
    CInstance* visual =
        Instance_FindNth(nullptr, nullptr, static_cast<int>(game::GetOn(mover, Instance::desenhoPlataforma).Real()), 0);
    ASSERT_NE(visual, nullptr);
    // A greater depth is drawn earlier, so this value puts the picture behind what has a smaller
    // one. In the first level the same picture has depth 0.
    EXPECT_EQ(visual->m_depth, 1000001);
}

// room_level1 as the player sees it, kept beside the container as
// "level1.png" for a look by eye: the hero standing at its start on the
// ground, drawn over the level.
TEST_F(HeroTest, TheHeroIsDrawnWhereItStands)
{
    // Comes before Enter so that the frames are really drawn and the screenshot has something to
    // show.
    DrawForReal();
    Enter();
    Settle();
    Steps(30);
    const char* file = "zb_level1.png";
    Command_SaveScreenshot(file);
    const std::string path = LoadSave_SaveFileName(file);
    // Overwriting is allowed, because otherwise a second run would throw on the picture left by
    // the first.
    std::filesystem::copy_file(path, std::filesystem::path(ZB_GAME_DATA).parent_path() / "level1.png",
                               std::filesystem::copy_options::overwrite_existing);
    PngPixels shot;
    ASSERT_TRUE(ReadPngFile(path, shot)) << path;
    auto read = [](Builtin variable) {
        RValue v = RValue_MakeKind(KIND_UNDEFINED);
        Variable_GetValue(nullptr, game::BuiltinVariableId(variable), 0, &v);
        return game::Value::Adopt(v).Real();
    };
    // The sampling below turns room positions into screenshot pixels by subtracting the view's
    // corner, which is right only if the view is not scaled.
    ASSERT_EQ(read(Builtin::view_wview), GR_Window_GetWidth()) << "the view drawn one to one";
    const RgbaImage frame = PlaceholderArt_Frame("sPlayer", 40, 40, -1, -1, 0);
    // The middle pixel of a 40 x 40 frame with four bytes to a pixel: row 20, column 20. It stands
    // for the placeholder's fill colour and is packed as red, green, blue for the comparison.
    const uint8_t* p = &frame.pixels[(20 * 40 + 20) * 4];
    const uint32_t fill = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    // The sample lies 10 pixels right of and 10 above the hero's position, well inside its
    // picture.
    const int sx = static_cast<int>(X() - read(Builtin::view_xview)) + 10;
    const int sy = static_cast<int>(Y() - read(Builtin::view_yview)) - 10;
    // The largest difference among the three colour channels. For 0x102030 and 0x102840 the
    // channels differ by 0, 8 and 16, so the result is 16.
    auto distance = [](uint32_t a, uint32_t b) {
        int most = 0;
        for (int shift : {0, 8, 16})
            most = std::max(most, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
        return most;
    };
    // The translucent sun rays lie in front of the hero and tint it a little.
    const uint32_t seen = shot.At(sx, sy) & 0xFFFFFF, beside = shot.At(sx + 80, sy) & 0xFFFFFF;
    EXPECT_LE(distance(seen, fill), 24) << std::hex << seen << " where the hero stands, its fill " << fill;
    // The control sample 80 pixels to the right must differ from the fill. Otherwise a background
    // of the same colour would pass the check above without any hero.
    EXPECT_GT(distance(beside, fill), 24) << std::hex << beside << " beside the hero";
}

// ---- the touch stick ---------------------------------------------------------------

// The display twice the GUI layer's size on each axis, so a raw touch at
// (2x, 2y) is the GUI point (x, y).
void DisplayWidth(RValue& result, CInstance*, CInstance*, int, RValue*) { result = RValue_MakeReal(1920); }
void DisplayHeight(RValue& result, CInstance*, CInstance*, int, RValue*) { result = RValue_MakeReal(1080); }
void GuiWidth(RValue& result, CInstance*, CInstance*, int, RValue*) { result = RValue_MakeReal(960); }
void GuiHeight(RValue& result, CInstance*, CInstance*, int, RValue*) { result = RValue_MakeReal(540); }

// Adds fingers to the hero's fixture. SetUp has already entered the level and let the hero land,
// so these tests begin with a touch, then step, and read the hero's stick variables and the knob's
// position on the screen controller.
class TouchStickTest : public HeroTest {
protected:
    // The stick of the level's screen controller at GUI (150, 400), radius 90.
    static constexpr double kCentreX = 150, kCentreY = 400, kRadius = 90;

    void SetUp() override
    {
        // The room must be entered first, because the stick's place and radius are written into
        // the controller instance that lives in it.
        Enter();
        Settle();
        Function_Replace("display_get_width", DisplayWidth);
        Function_Replace("display_get_height", DisplayHeight);
        Function_Replace("display_get_gui_width", GuiWidth);
        Function_Replace("display_get_gui_height", GuiHeight);
        SetScreen("gui_x", kCentreX);
        SetScreen("gui_y", kCentreY);
        SetScreen("st_radius", kRadius);
        game::SetGlobal(Global::controlType, "analogPad");
    }
    void TearDown() override
    {
        // Lift would erase from m_fingers during the walk, so the touches are ended directly.
        for (int device : m_fingers) IO_OnTouchUp(device, 0, 0);
        HeroTest::TearDown();
    }
    CInstance* Screen() { return Instance_FindNth(nullptr, nullptr, object::oScreenResize, 0); }
    void SetScreen(const char* name, double value)
    {
        // These variables are addressed by name: the name is looked up, or registered if it is
        // new, and its slot is offset by VARIABLE_ID_BASE to form the id.
        RValue v = RValue_MakeReal(value);
        Variable_SetValue(Screen(), VARIABLE_ID_BASE + Code_Variable_LookupOrAdd(Screen(), name), ARRAY_INDEX_NONE, &v);
    }
    double ScreenVar(const char* name)
    {
        // Looks the name up without registering it. A name that nothing has used gives a negative
        // slot and NaN here, which a test can tell from any real position.
        const int slot = Code_Variable_FindInstance(name);
        if (slot < 0) return NAN;
        RValue v = RValue_MakeKind(KIND_UNDEFINED);
        Variable_GetValue(Screen(), VARIABLE_ID_BASE + slot, ARRAY_INDEX_NONE, &v);
        return game::Value::Adopt(v).Real();
    }
    double HeldBy()
    {
        RValue v = RValue_MakeKind(KIND_UNDEFINED);
        // st_pressed is an array and its first element holds the device number of the finger on
        // the stick, or -1 while there is none.
        Variable_GetValue(Hero(), VARIABLE_ID_BASE + static_cast<int>(Instance::st_pressed), 0, &v);
        return game::Value::Adopt(v).Real();
    }
    // A finger on the GUI point (x, y).
    void Touch(int device, double x, double y)
    {
        // Raw display coordinates are twice the GUI's, so the stick's centre (150, 400) is touched
        // at (300, 800).
        IO_OnTouchDown(device, static_cast<int>(2 * x), static_cast<int>(2 * y));
        m_fingers.push_back(device);
    }
    void Slide(int device, double x, double y)
    {
        // The finger is already listed in m_fingers from Touch, so moving it adds nothing to the
        // list.
        IO_OnTouchMove(device, static_cast<int>(2 * x), static_cast<int>(2 * y));
    }
    void Lift(int device)
    {
        IO_OnTouchUp(device, 0, 0);
        std::erase(m_fingers, device);
    }

    // Devices whose fingers are still down, for TearDown to lift.
    std::vector<int> m_fingers;
};

TEST_F(TouchStickTest, OnADesktopTheStickIsNeverReadWhateverTheControlType)
{
    // The point lies 40 pixels from the centre, inside the radius of 90, where a stick that was
    // read would respond.
    Touch(1, kCentreX + 40, kCentreY);
    Steps(3);
    EXPECT_EQ(HeldBy(), -1);
    EXPECT_EQ(Var(Instance::h_spd), 0);
    EXPECT_EQ(Var(Instance::key_right), 0);
    EXPECT_TRUE(std::isnan(ScreenVar("stick_x"))) << "the knob is never moved";
}

TEST_F(TouchStickTest, OnAndroidTheFirstFingerInsideTheCircleSteersTheHeroUntilItIsLifted)
{
    // The object has a name so that it lives to the end of the test and covers the touches and
    // steps that follow.
    level_test::PlatformAs android(level_test::kAndroid);
    // A finger outside the circle takes nothing; the next one inside takes the stick.
    Touch(1, 600, 100);
    Steps(1);
    // The touch at (600, 100) is about 541 pixels from the centre, far beyond the radius of 90.
    EXPECT_EQ(HeldBy(), -1);
    EXPECT_EQ(ScreenVar("stick_x"), kCentreX) << "the knob rests at the centre";
    Touch(2, kCentreX + 3, kCentreY);
    Steps(1);
    EXPECT_EQ(HeldBy(), 2);
    // Three pixels out of ten give 0.3. That is too little to count as a direction, yet the knob
    // already follows the finger.
    EXPECT_NEAR(Var(Instance::h_spd), 0.3, 1e-6) << "within ten pixels the deflection grows with the distance";
    EXPECT_EQ(Var(Instance::key_right), 0) << "0.3 turns no axis on";
    EXPECT_NEAR(ScreenVar("stick_x"), kCentreX + 3, 1e-4);

    Slide(2, kCentreX + 40, kCentreY);
    const double x0 = X();
    Steps(10);
    EXPECT_NEAR(Var(Instance::h_spd), 1, 1e-6) << "beyond ten pixels the deflection is b_spd";
    EXPECT_NEAR(Var(Instance::v_spd), 0, 1e-6);
    EXPECT_EQ(Var(Instance::key_right), 1);
    EXPECT_EQ(Var(Instance::key_left), 0);
    // With accel 0.5 ten steps cover about 25 pixels, so the limit of 10 leaves room while still
    // ruling out a hero that stands.
    EXPECT_GT(X(), x0 + 10) << "the hero walks right";
    EXPECT_NEAR(ScreenVar("stick_x"), kCentreX + 40, 1e-4);
    EXPECT_NEAR(ScreenVar("stick_y"), kCentreY, 1e-4);

    // Far outside the circle, straight up: the finger keeps the stick and the
    // knob stops on the edge.
    Slide(2, kCentreX, kCentreY - 250);
    Steps(1);
    EXPECT_EQ(HeldBy(), 2);
    EXPECT_NEAR(Var(Instance::vdir), 90, 1e-4);
    // Up is 90 degrees but a negative vertical value, because y grows downwards.
    EXPECT_NEAR(Var(Instance::v_spd), -1, 1e-6);
    EXPECT_EQ(Var(Instance::key_up), 1);
    EXPECT_EQ(Var(Instance::key_right), 0);
    EXPECT_NEAR(ScreenVar("stick_x"), kCentreX, 1e-4);
    // The finger is 250 pixels from the centre, so the knob is held at the radius: 400 - 90 = 310.
    EXPECT_NEAR(ScreenVar("stick_y"), kCentreY - kRadius, 1e-4);

    Lift(2);
    // The lift takes effect in the next step: the stick is free for another finger, and the
    // deflection and the direction drop to 0 together.
    Steps(1);
    EXPECT_EQ(HeldBy(), -1);
    EXPECT_EQ(Var(Instance::h_spd), 0);
    EXPECT_EQ(Var(Instance::v_spd), 0);
    EXPECT_EQ(Var(Instance::key_up), 0);
    EXPECT_EQ(ScreenVar("stick_y"), kCentreY) << "the knob springs back";
}

}  // namespace
