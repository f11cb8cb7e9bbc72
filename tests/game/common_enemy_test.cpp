// The common enemies through the game's turn in room_level1: their patrol
// (speeds, walls, other enemies, ledges, swimming), the chasers' states and
// facing lock, the fall out of the room, the stomp (bounce, points, best
// score, kill count), the hurt and the game over it shares with the bosses,
// and the family's drawing of a defeated enemy or boss.
//
// The ground of room_level1 is solid from x 0 to 1919 with its top at 448,
// then a pit to 2111; the hero stands on it near the left end. The room's
// own enemies are removed first, so each case places its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/link/game_code.h"
#include "runner/audio/audio_engine.h"
#include "runner/graphics/draw_state.h"
#include "runner/input/input_state.h"
#include "runner/object/code.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/script/function_table.h"
#include "runner/script/shared_array.h"
#include "tests/game/key_codes.h"
#include "tests/game/level_fixture.h"

namespace {

namespace object = game_assets::object;
namespace sound = game_assets::sound;
using game::Builtin;
using game::GetOn;
using game::Global;
using game::Instance;
using game::SetOn;
using level_test::g_granted;

// Used in two ways: walls are created at this height minus 64, so a one-cell wall covers y 384 to
// 447 and rests on the ground, and enemy centres are derived from it below.
constexpr double kEnemyGroundTop = 448;
// An enemy's centre when it stands on the ground (its sprite is 64 high).
constexpr double kStanding = kEnemyGroundTop - 32;

// ---- spies on the sounds and texts -------------------------------------------

std::vector<int> g_enemySounds;
// The fade times the game asks for, taken from the third argument of audio_sound_gain. An empty
// vector therefore means no fade was requested.
std::vector<double> g_gains;
// The routines that the audio spies stand in for. SetUp must fill both before it installs the
// spies, since each spy calls through its pointer without a null check.
TRoutine g_enemyPlaySound = nullptr;
TRoutine g_soundGain = nullptr;

// Notes the sound's index, then hands the call on unchanged, so the game still gets the real
// result (a sound handle) and behaves as it does without the spy.
void SpyEnemyPlaySound(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc >= 1) g_enemySounds.push_back(static_cast<int>(game::Value::Of(args[0]).Real()));
    g_enemyPlaySound(result, self, other, argc, args);
}

// Notes the fade time and forwards the call. The argc test keeps a call with fewer than three
// arguments from reading past the array; such a call is forwarded but not recorded.
void SpySoundGain(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc >= 3) g_gains.push_back(game::Value::Of(args[2]).Real());
    g_soundGain(result, self, other, argc, args);
}

// One draw_text call with the drawing state in force at that moment. Alpha and colour are not
// arguments of draw_text, so they have to be captured during the call; afterwards the game has
// already changed them again.
struct Text {
    std::string text;
    double x, y, alpha;
    uint32_t colour;
};
// In drawing order, which the tests rely on: a shadow is drawn before its number, so it has the
// lower index. Tests clear it before the step whose drawing they examine.
std::vector<Text> g_texts;

// Replaces the drawing outright: unlike the audio spies it does not call the original, so no text
// reaches the screen. The arguments arrive as x, y, string.
void SpyText(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The current colour packs alpha in its top byte and the colour in the lower 24 bits. Alpha is
    // thus stored in steps of 1/255: 0.3 comes back as 76/255 or 77/255, which is why the tests
    // compare it within 0.01.
    const uint32_t colour = GR_Draw_GetColour();
    g_texts.push_back({game::Value::Of(args[2]).Text(), game::Value::Of(args[0]).Real(),
                       game::Value::Of(args[1]).Real(), (colour >> 24) / 255.0, colour & 0xFFFFFF});
    // Whatever the result held is released before it is overwritten, so a counted value in it does
    // not leak; the caller then sees undefined, as from a function that returns nothing.
    RValue_Release(&result);
    result = RValue_MakeKind(KIND_UNDEFINED);
}

// Looks a built-in up by name and gives its current routine, or null if the name is unknown. It
// has to be called before Function_Replace for that name, so that the spy forwards to the routine
// it displaced and not to itself.
TRoutine Original(const char* name)
{
    int id = -1;
    TRoutine routine = nullptr;
    if (Function_Find(name, &id)) Function_GetInfo(id, nullptr, &routine, nullptr, nullptr);
    return routine;
}

// Each test starts from the same state: room_level1 with no enemies, the hero at rest, the spies
// installed and their records empty. Tests then place enemies at exact coordinates, run a counted
// number of frames with Steps, and read the instances' variables back.
class CommonEnemyTest : public level_test::LevelTest {
protected:
    // The order matters: the level must be running before its enemies can be removed, and the
    // spies go in only afterwards, so nothing from entering the room is recorded.
    void SetUp() override
    {
        EnterLevel("");
        // The room's own enemies go; the hero settles on the ground.
        Instance_DestroyTarget(Hero(), Hero(), object::oInimigoComum, false);
        Steps(40);
        // A leftover enemy could touch the hero or turn a walker round and upset the step counts,
        // so the test stops here if one survived.
        ASSERT_EQ(Count(object::oInimigoComum), 0);
        g_enemyPlaySound = Original("audio_play_sound");
        g_soundGain = Original("audio_sound_gain");
        Function_Replace("audio_play_sound", SpyEnemyPlaySound);
        Function_Replace("audio_sound_gain", SpySoundGain);
        Function_Replace("draw_text", SpyText);
        // The records are globals and outlive a single test, so entries of the test before would
        // otherwise be counted in this one.
        g_enemySounds.clear();
        g_gains.clear();
        g_texts.clear();
    }

    // Creates the enemy, then sets its direction (-1 left, 1 right) over whatever creation gave
    // it, so that its first step already goes the wanted way.
    CInstance* Enemy(int kind, double x, double y, double dir = -1)
    {
        CInstance* enemy = Create(kind, static_cast<float>(x), static_cast<float>(y));
        SetOn(enemy, Instance::dir, dir);
        return enemy;
    }
    static double Var(CInstance* instance, Instance variable) { return GetOn(instance, variable).Real(); }
    // Reads one of the runner's built-in variables as a number. An index below 0, the default,
    // means the variable is not an array and is passed on as ARRAY_INDEX_NONE.
    static double BuiltinOf(CInstance* instance, Builtin variable, int index = -1)
    {
        RValue value = RValue_MakeKind(KIND_UNDEFINED);
        Variable_GetValue(instance, game::BuiltinVariableId(variable), index < 0 ? ARRAY_INDEX_NONE : index, &value);
        return game::Value::Adopt(value).Real();
    }
    static void SetBuiltin(CInstance* instance, Builtin variable, double v)
    {
        RValue value = RValue_MakeReal(v);
        Variable_SetValue(instance, game::BuiltinVariableId(variable), ARRAY_INDEX_NONE, &value);
    }
    // lives and score are built-ins shared by the whole game; the hero is merely the instance
    // through which they are read.
    double Lives() { return BuiltinOf(Hero(), Builtin::lives); }
    double Score() { return BuiltinOf(Hero(), Builtin::score); }
    // Whether the instance of that object and id still lives (a removed
    // instance's memory is gone, so it is looked up, never read).
    bool Alive(int objectIndex, int32_t id)
    {
        // Compares ids among the instances of the object that exist now. Callers keep the id,
        // copied while the enemy lived, because even reading m_id through an old pointer would
        // touch freed memory.
        for (CInstance* each : AllOf(objectIndex)) {
            if (each->m_id == id) return true;
        }
        return false;
    }
    // A plain substring search over the whole save, without regard to sections. Passing only a
    // key, as in HighScore=, tests whether the key was written with any value at all.
    bool Saved(const std::string& line) { return SaveText().find(line) != std::string::npos; }
    // An enemy overlapping the hero with its centre dy below the hero's y,
    // held at that height through its next step (its gravity undone).
    CInstance* Touching(int kind, double dy, double dx = 0)
    {
        // Screen y grows downward, so a positive dy puts the enemy under the hero, as in a stomp,
        // and 0 puts it beside or inside him.
        CInstance* enemy = Enemy(kind, Hero()->m_x + dx, Hero()->m_y + dy);
        // Gravity adds 0.4 in the enemy's step, so -0.4 becomes 0 and the enemy does not move
        // vertically before the touch is judged. Without this the offset dy would already have
        // changed, and the cases at the 32-pixel limit would be blurred.
        SetOn(enemy, Instance::vsp, -0.4);
        return enemy;
    }
    // A built-in called as the game calls it, and its result.
    static game::Value CallBuiltin(game::Fn function, std::vector<game::Value> args)
    {
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        std::vector<RValue*> pointers;
        // The pointers refer to the elements of args, which is a copy owned by this call and is
        // not resized afterwards, so they stay valid until the built-in returns.
        for (game::Value& arg : args) pointers.push_back(&arg.Raw());
        VM_CallBuiltin(nullptr, nullptr, result, static_cast<int>(args.size()), game::FunctionNumber(function),
                       pointers.data());
        return game::Value::Adopt(result);
    }
};

// ---- movement -------------------------------------------------------------------

TEST_F(CommonEnemyTest, AWalkerPatrolsAtTwoAStepLandsOnTheGroundAndTurnsFlushAtAWall)
{
    // A one-cell wall on the ground, pixels 640 to 703 across.
    Create(object::oWall, 640, kEnemyGroundTop - 64);
    // Placed 16 above its standing height of 416, so the test covers a short fall as well as the
    // walk. It walks while falling: 31 steps of 2 from 800 bring it to 738 before the loop below
    // starts.
    CInstance* walker = Enemy(object::oInimigoComum, 800, 400);
    double x = walker->m_x;
    Steps(1);
    EXPECT_EQ(walker->m_x, x - 2) << "the first step goes left at the land speed";
    EXPECT_EQ(walker->m_imageXScale, 1) << "unmirrored while going left";
    Steps(30);
    // Standing: its bottom row of pixels just above the ground's top.
    EXPECT_GE(walker->m_y, kStanding);
    EXPECT_LT(walker->m_y, kStanding + 1);
    EXPECT_EQ(Var(walker, Instance::vsp), 0) << "landed";
    x = walker->m_x;
    int steps = 0;
    // From 738 one step reaches 736, and the step after that finds the wall and changes dir, which
    // ends the loop. The limit of 100 keeps a walker that does not turn from hanging the test.
    while (Var(walker, Instance::dir) == -1 && steps < 100) {
        Steps(1);
        ++steps;
        // The step that turns does not move, so the distance formula holds only while dir is still
        // -1.
        if (Var(walker, Instance::dir) == -1) {
            EXPECT_EQ(walker->m_x, x - 2 * steps);
        }
    }
    // Its left edge (x - 32) against the wall's last pixel column.
    EXPECT_EQ(walker->m_x, 736) << "stopped flush against the wall";
    // The turning step sets the speed to 0 and flips dir; movement in the new direction starts one
    // step later, as the next check shows.
    EXPECT_EQ(Var(walker, Instance::hsp), 0);
    EXPECT_EQ(walker->m_imageXScale, -1) << "turned to face right";
    Steps(1);
    EXPECT_EQ(walker->m_x, 738) << "walks back from the next step";
}

TEST_F(CommonEnemyTest, ALedgeAwareWalkerTurnsAtThePitWhileAPlainOneWalksOffAndIsRemovedBelowTheRoom)
{
    // At 2 a step it needs 19 steps from 1850 to 1888. There the probe at x + 32 = 1920 is the
    // first column without ground, so it turns, and the 60 steps leave time to see it walk back.
    CInstance* smart = Enemy(object::oInimigoEsperto, 1850, kStanding, 1);
    double maxX = 0;
    for (int n = 0; n < 60; ++n) {
        Steps(1);
        maxX = std::max<double>(maxX, smart->m_x);
    }
    // Going right it probes 32 ahead and 8 below its bottom: the ground's
    // last pixel column is 1919.
    EXPECT_EQ(maxX, 1888) << "turned where no ground lay at x + 32";
    EXPECT_EQ(Var(smart, Instance::dir), -1);
    EXPECT_LT(smart->m_y, kStanding + 1) << "never left the ground";
    // By now it has walked back to about 1808, less than a sprite's width from 1850. Left there,
    // it would overlap the plain walker, and enemies turn each other round.
    Instance_DestroyTarget(Hero(), Hero(), smart->m_id, false);

    // The plain walker goes on over the edge and falls at 0.4 a step more.
    CInstance* plain = Enemy(object::oInimigoComum, 1850, kStanding, 1);
    // Copied now because the walker is destroyed during the loop, and its pointer may not be read
    // after that.
    const int32_t plainId = plain->m_id;
    auto alive = [&] { return Alive(object::oInimigoComum, plainId); };
    std::vector<double> airborne;
    for (int n = 0; n < 200 && alive(); ++n) {
        Steps(1);
        // The step just run may have destroyed the walker, so this second check has to stand
        // before any read through the pointer.
        if (!alive()) break;
        // Beyond 1952 its left edge (x - 32) has passed 1920, so no part of it is over the ground
        // and its speed grows by gravity alone. Four samples give the three differences checked
        // below.
        if (plain->m_x > 1952 && airborne.size() < 4) airborne.push_back(Var(plain, Instance::vsp));
        // 768 + 64 is the removal height. The 30 allows for the last step's fall: dropping 416
        // pixels at 0.4 a step more gives a speed of roughly 18, so it can be found that far below
        // the limit before it goes.
        EXPECT_LE(plain->m_y, 768 + 64 + 30) << "removed once below room_height + sprite_height";
    }
    ASSERT_EQ(airborne.size(), 4u) << "it walked past the edge";
    for (size_t n = 1; n < airborne.size(); ++n) EXPECT_NEAR(airborne[n] - airborne[n - 1], 0.4, 1e-9);
    EXPECT_FALSE(alive()) << "destroyed below the room";
}

TEST_F(CommonEnemyTest, TwoWalkersThatMeetTurnAwayFromEachOther)
{
    CInstance* left = Enemy(object::oInimigoComum, 1000, kStanding, 1);
    CInstance* right = Enemy(object::oInimigoComum, 1100, kStanding, -1);
    // The centres start 100 apart and close by 4 a step, so after 9 steps they are 64 apart, which
    // is two half widths and therefore flush. The remaining steps let both turn and separate.
    for (int n = 0; n < 40; ++n) {
        Steps(1);
        EXPECT_GE(right->m_x - left->m_x, 64) << "they never overlap";
    }
    EXPECT_EQ(Var(left, Instance::dir), -1);
    EXPECT_EQ(Var(right, Instance::dir), 1);
    EXPECT_GT(right->m_x - left->m_x, 64) << "and walk apart";
}

TEST_F(CommonEnemyTest, MarineEnemiesSwimAtOneWithoutGravityOnlyThePassingKindThroughWalls)
{
    // A swimming kind, and whether walls let it pass.
    struct Row {
        int kind;
        bool throughWalls;
    };
    const Row rows[] = {{object::oInimigoMarinhoComum, true}, {object::oInimigoMarinhoEsperto, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // A wall floating in the air, pixels 640 to 703, at the swimmer's height.
        CInstance* wall = Create(object::oWall, 640, 200);
        // The wall covers y 200 to 263 and a swimmer 64 high centred on 232 covers the same rows,
        // so it meets the wall squarely. Starting at 740, it is 4 pixels short of flush contact at
        // 736.
        CInstance* swimmer = Enemy(row.kind, 740, 232);
        EXPECT_DOUBLE_EQ(Var(swimmer, Instance::grav), 0.4) << "land values until the first step";
        Steps(1);
        EXPECT_EQ(Var(swimmer, Instance::grav), 0);
        EXPECT_EQ(Var(swimmer, Instance::moveSpeed), 1);
        EXPECT_EQ(swimmer->m_x, 739);
        Steps(60);
        EXPECT_EQ(swimmer->m_y, 232) << "no gravity";
        if (row.throughWalls) {
            // One step to 739 and 60 more at 1 a step give 679. The swimmer then covers 647 to
            // 710, right over the wall's pixels, which a kind stopped by walls could not do.
            EXPECT_EQ(swimmer->m_x, 679) << "through the wall at one a step";
        } else {
            EXPECT_EQ(Var(swimmer, Instance::dir), 1) << "turned at the wall";
            EXPECT_GE(swimmer->m_x, 736);
        }
        // Both go before the next row, whose wall and swimmer are created at the same places.
        Instance_DestroyTarget(Hero(), Hero(), swimmer->m_id, false);
        Instance_DestroyTarget(Hero(), Hero(), wall->m_id, false);
        Steps(1);
    }
}

TEST_F(CommonEnemyTest, AChaserWakesNearTheHeroFollowsItTurnsAtMostEveryTwelveStepsAndGivesUpFarAway)
{
    CInstance* hero = Hero();
    // Box gap = centre distance - 48 (hero) - 32 (chaser).
    CInstance* chaser = Enemy(object::oInimigoPersegue, hero->m_x + 300, kStanding);
    // The gap is 300 - 80 = 220, too far to wake it; at 270 it is 190, which is near enough. It
    // gives up only beyond 256, so between the two limits a chaser keeps the state it has and does
    // not flicker.
    Steps(3);
    EXPECT_EQ(Var(chaser, Instance::state), 0) << "220 away: idle";
    EXPECT_EQ(Var(chaser, Instance::hsp), 0);
    EXPECT_EQ(chaser->m_x, hero->m_x + 300) << "an idle chaser stands";
    chaser->SetPosition(hero->m_x + 270, kStanding);
    Steps(1);
    EXPECT_EQ(Var(chaser, Instance::state), 1) << "190 away: chasing";
    // A second step is needed because the state is changed in one step and acted on in the next.
    // The return to idle at the end of the test takes two steps for the same reason.
    Steps(1);
    EXPECT_EQ(Var(chaser, Instance::dir), -1);
    EXPECT_EQ(Var(chaser, Instance::hsp), -2) << "toward the hero at the land speed";
    EXPECT_EQ(chaser->m_imageXScale, 1) << "faces left";
    EXPECT_EQ(Var(chaser, Instance::vira), 1);
    // The hero jumps behind it: the chaser turns round, its sprite only once
    // the facing lock has passed.
    const float behind = chaser->m_x + 150;
    hero->SetPosition(behind, hero->m_y);
    Steps(1);
    EXPECT_EQ(Var(chaser, Instance::dir), 1);
    EXPECT_EQ(Var(chaser, Instance::hsp), 2);
    EXPECT_EQ(chaser->m_imageXScale, 1) << "facing held while vira is 1";
    int turnedAfter = 0;
    for (int n = 1; n <= 20 && chaser->m_imageXScale == 1; ++n) {
        // The hero is put back each step so that his own movement cannot change which side he is
        // on. The chaser covers only 2 a step of the 150 between them, so it does not reach him
        // while the lock runs out.
        hero->SetPosition(behind, hero->m_y);
        Steps(1);
        turnedAfter = n;
    }
    EXPECT_EQ(chaser->m_imageXScale, -1);
    // With room_speed 60 the lock is 12 steps. It was already running when the hero was moved, and
    // one step passed before this count began, so the test accepts a range from 9 to 12 and not
    // one exact number.
    EXPECT_LE(turnedAfter, 12) << "the lock lasts room_speed / 5 steps";
    EXPECT_GE(turnedAfter, 9);
    // Far away (gap over 256): back to idle.
    hero->SetPosition(chaser->m_x - 400, hero->m_y);
    // The gap is now 400 - 80 = 320, past the limit of 256.
    Steps(1);
    EXPECT_EQ(Var(chaser, Instance::state), 0);
    Steps(1);
    EXPECT_EQ(Var(chaser, Instance::hsp), 0);
}

TEST_F(CommonEnemyTest, AChaserBlockedByAnotherEnemyStopsThenBacksOffAtFullSpeed)
{
    // A walker stuck in a one-cell wall (pixels 256 to 319) stays where it
    // is, turning every step; the chaser comes at it from the right.
    Create(object::oWall, 256, kEnemyGroundTop - 64);
    // Centred on 288 it covers exactly the wall's columns, 256 to 319, so it is blocked whichever
    // way it faces and makes a fixed obstacle that is still an ordinary enemy.
    CInstance* stuck = Enemy(object::oInimigoComum, 288, kStanding);
    // Moves of 2 take it from 371 to 353, 65 from the walker's centre. That leaves a gap of one
    // pixel, so a further move would overlap the two.
    CInstance* chaser = Enemy(object::oInimigoPersegue, 371, kStanding);
    // Set directly to skip the waking step; the hero is close enough to keep it chasing.
    SetOn(chaser, Instance::state, 1);
    std::vector<double> speeds, xs;
    double stuckDir = Var(stuck, Instance::dir);
    for (int n = 0; n < 12; ++n) {
        Steps(1);
        speeds.push_back(Var(chaser, Instance::hsp));
        xs.push_back(chaser->m_x);
        EXPECT_EQ(stuck->m_x, 288) << "held by the wall on both sides";
        EXPECT_EQ(Var(stuck, Instance::dir), -stuckDir) << "turning every step";
        stuckDir = Var(stuck, Instance::dir);
    }
    // The first zero marks the step in which the chaser was blocked. The asserts after it ensure
    // that one recorded step before it and two after it exist, so the indexing below stays inside
    // both vectors.
    const auto blocked = std::find(speeds.begin(), speeds.end(), 0.0);
    ASSERT_NE(blocked, speeds.end()) << "stopped by the enemy 2 pixels ahead";
    const size_t at = static_cast<size_t>(blocked - speeds.begin());
    ASSERT_GE(at, 1u);
    ASSERT_LT(at + 2, speeds.size());
    EXPECT_EQ(speeds[at - 1], -2) << "it came at full speed";
    EXPECT_EQ(speeds[at + 1], 2) << "still blocked: backs off at full speed";
    EXPECT_EQ(xs[at + 1], xs[at]) << "standing in the step between";
    // A speed set in one step moves the chaser in the next, so the reversal recorded at at + 1
    // shows in the position only at at + 2.
    EXPECT_EQ(xs[at + 2], xs[at] + 2);
}

TEST_F(CommonEnemyTest, AMarineChaserSteersBothWaysInDeepWaterAndElsewhereOnlySinks)
{
    // dirV is the expected vertical direction: 1 down, -1 up, 0 none. The third row is the telling
    // one: out of the water a chaser does not rise toward a hero above it, though it still follows
    // him sideways.
    struct Row {
        const char* where;
        double x, y;  // the chaser (the water fills x 4416 to 4799 below 448)
        double heroDy;  // the hero's height against the chaser's
        double dirV;
    };
    const Row rows[] = {{"deep, hero below", 4600, 600, 60, 1},
                        {"deep, hero above", 4600, 600, -60, -1},
                        {"in the air, hero above", 3000, 200, -60, 0},
                        {"in the air, hero below", 3000, 200, 60, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        CInstance* chaser = Enemy(object::oInimigoMarinhoPersegue, row.x, row.y);
        SetOn(chaser, Instance::state, 1);
        // The hero is placed anew before each step, 150 to the right and at the row's height
        // relative to where the chaser is now, because both of them may have moved vertically in
        // between.
        for (int n = 0; n < 2; ++n) {
            Hero()->SetPosition(static_cast<float>(row.x + 150), static_cast<float>(chaser->m_y + row.heroDy));
            Steps(1);
        }
        EXPECT_EQ(Var(chaser, Instance::dir), 1);
        EXPECT_EQ(Var(chaser, Instance::dirV), row.dirV);
        EXPECT_EQ(Var(chaser, Instance::hsp), 1) << "at the marine speed";
        EXPECT_EQ(Var(chaser, Instance::vsp), row.dirV);
        Instance_DestroyTarget(Hero(), Hero(), chaser->m_id, false);
        // Back on the ground near the left end, away from the places where the next rows create
        // their chasers.
        Hero()->SetPosition(128, static_cast<float>(kStanding));
        Steps(1);
    }
}

TEST_F(CommonEnemyTest, AWonLevelStopsEveryEnemysWalkAndALostOneOnlyTheChasers)
{
    CInstance* hero = Hero();
    CInstance* walker = Enemy(object::oInimigoComum, 1500, kStanding);
    // At 200 it has 216 pixels to fall, about 33 steps at 0.4 a step more, so it is still in the
    // air when the won level is examined a few steps later.
    CInstance* falling = Enemy(object::oInimigoComum, 1600, 200);
    // A gap of 250 - 80 = 170 wakes it, and three steps are enough for it to change state and pick
    // up speed.
    CInstance* chaser = Enemy(object::oInimigoPersegue, hero->m_x + 250, kStanding);
    Steps(3);
    ASSERT_EQ(Var(chaser, Instance::state), 1);
    ASSERT_EQ(Var(chaser, Instance::hsp), -2);
    // Only the flag is set, without a game over, so what changes below comes from the enemies' own
    // reading of it.
    game::SetGlobal(Global::perdeu, 1);
    double walkerX = walker->m_x, chaserX = chaser->m_x;
    Steps(2);
    EXPECT_EQ(walker->m_x, walkerX - 4) << "lost: a walker goes on";
    EXPECT_EQ(Var(chaser, Instance::hsp), 0) << "lost: the chaser is frozen";
    EXPECT_EQ(chaser->m_x, chaserX - 2) << "after the step its last speed carried it";
    game::SetGlobal(Global::perdeu, 0);
    game::SetGlobal(Global::ganhou, 1);
    // Taken again because the walker moved while the level counted as lost.
    walkerX = walker->m_x;
    const double fallingX = falling->m_x, fallingY = falling->m_y;
    Steps(2);
    EXPECT_EQ(walker->m_x, walkerX) << "won: nothing walks";
    EXPECT_EQ(falling->m_x, fallingX);
    EXPECT_GT(falling->m_y, fallingY) << "won: an enemy in the air still falls";
    game::SetGlobal(Global::ganhou, 0);
}

// ---- stomps -------------------------------------------------------------------------

TEST_F(CommonEnemyTest, AStompBouncesTheHeroScoresByKindAndCountsTheKill)
{
    // A land kind and the points its stomp gives.
    struct Row {
        int kind;
        double points;
    };
    const Row rows[] = {{object::oInimigoComum, 50}, {object::oInimigoEsperto, 100}, {object::oInimigoPersegue, 200}};
    // A start other than 0 shows that the kill is added to the running count: the first row must
    // find 8.000000 in the save.
    game::SetGlobal(Global::enemiesKilled, 7);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        const double score = Score(), killed = Global("enemiesKilled").Real();
        // The hero jumps and keeps the key held, so its own step does not cut
        // the bounce short; the enemy waits in the air below it.
        IO_OnKeyDown(kSpace, false);
        Steps(6);
        // 40 below the hero is more than the 32 a stomp requires.
        CInstance* enemy = Touching(row.kind, 40);
        Steps(1);
        // The hero's own step, after the enemies', has added its gravity once.
        EXPECT_NEAR(Var(Hero(), Instance::vsp), -Var(Hero(), Instance::jumpSpeed) + 0.4, 1e-9) << "bounced";
        // Released only after the bounce was measured. With a jumpSpeed of 10 the speed expected
        // there is -10 + 0.4 = -9.6.
        IO_OnKeyUp(kSpace);
        EXPECT_EQ(Score(), score + row.points);
        EXPECT_EQ(Global("enemiesKilled").Real(), killed + 1);
        EXPECT_TRUE(Saved("InimigosEliminados=\"" + std::to_string(static_cast<int>(killed + 1)) + ".000000\""))
            << SaveText();
        EXPECT_EQ(Lives(), 2) << "a stomp costs nothing";
        EXPECT_EQ(g_enemySounds.back(), sound::xEnemy);
        // With no sprite there is no collision mask, so the defeated enemy can neither hurt nor be
        // stomped again. Its depth of -11 puts it in front of instances with a higher depth.
        EXPECT_EQ(enemy->m_spriteIndex, -1);
        EXPECT_EQ(enemy->m_depth, -11);
        EXPECT_EQ(Var(enemy, Instance::vivo), 0);
        EXPECT_EQ(Var(enemy, Instance::mostraPontos), 1);
        EXPECT_EQ(Var(enemy, Instance::posicaoPontosX), enemy->m_x);
        // The enemy is lifted 50 by its defeat, so adding 50 gives back the height where it was
        // hit; the 0.3 is the rise the points have already made in this frame's drawing.
        EXPECT_NEAR(Var(enemy, Instance::posicaoPontosY), enemy->m_y + 50 - 0.3, 1e-4)
            << "taken before the lift of 50, risen once since";
        EXPECT_EQ(Var(enemy, Instance::pontosExtra), row.points) << "drawn in the same frame";
        // Overlapping the hero in the next step does nothing: it has no mask now.
        enemy->SetPosition(Hero()->m_x, Hero()->m_y);
        Steps(1);
        EXPECT_EQ(Score(), score + row.points);
        EXPECT_EQ(Lives(), 2);
        // Lets the hero come down from the bounce, so that the next row starts its jump from the
        // ground.
        Steps(90);
    }
}

TEST_F(CommonEnemyTest, OnlyAHeroMoreThanThirtyTwoAboveALandEnemyStomps)
{
    // below is how far the enemy's centre lies under the hero's y. The pair 32 and 32.5 pins the
    // limit as strictly greater than 32, and the marine row shows that even 60 is no stomp for
    // that kind.
    struct Row {
        int kind;
        double below;
        bool stomp;
    };
    const Row rows[] = {{object::oInimigoComum, 32, false},
                        {object::oInimigoComum, 32.5, true},
                        {object::oInimigoMarinhoComum, 60, false},
                        {object::oInimigoComum, 0, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.below);
        // A hurt in the row before leaves this flag set, and while it is set touches cost nothing,
        // so each row has to clear it before it can expect a lost life.
        game::SetGlobal(Global::tocouInimigo, 0);
        SetBuiltin(Hero(), Builtin::lives, 3);
        const double score = Score();
        CInstance* enemy = Touching(row.kind, row.below);
        Steps(1);
        EXPECT_EQ(Score() > score, row.stomp);
        EXPECT_EQ(Lives(), row.stomp ? 3 : 2) << "anything but a stomp hurts";
        Instance_DestroyTarget(Hero(), Hero(), enemy->m_id, false);
        Steps(1);
    }
}

TEST_F(CommonEnemyTest, TwoStompsInOneStepBothScoreAndTheBestScoreIsSavedOnlyWhenBeaten)
{
    // The table's best is 1100; the score starts below it.
    CallBuiltin(game::Fn::highscore_add, {game::Value("Player 1"), game::Value(1100)});
    // Two stomps at 50 each lead to exactly 1100, a tie with the table's best. That separates
    // saving on a higher score from saving on an equal one; the third stomp then makes 1150.
    SetBuiltin(Hero(), Builtin::score, 1000);
    game::SetGlobal(Global::enemiesKilled, 0);
    // Both enemies overlap the hero at once, 20 to either side and 40 below him, so the bounce
    // from the first must not keep the second from counting in the same step.
    Touching(object::oInimigoComum, 40, -20);
    Touching(object::oInimigoComum, 40, 20);
    Steps(1);
    EXPECT_EQ(Score(), 1100);
    EXPECT_EQ(Global("enemiesKilled").Real(), 2);
    EXPECT_FALSE(Saved("HighScore=")) << "1100 only equals the best\n" << SaveText();
    EXPECT_TRUE(Saved("InimigosEliminados=\"2.000000\"")) << SaveText();
    Steps(30);
    Touching(object::oInimigoComum, 40);
    Steps(1);
    EXPECT_TRUE(Saved("HighScore=\"1150.000000\"")) << SaveText();
    EXPECT_EQ(CallBuiltin(game::Fn::highscore_value, {game::Value(1)}).Real(), 1150) << "the table's new best";
}

TEST_F(CommonEnemyTest, NoTouchCountsDuringARoomChangeOrOnceTheLevelIsWonOrLost)
{
    // A flag that ends the level, set by itself.
    struct Row {
        const char* why;
        game::Global flag;
    };
    const Row rows[] = {{"won", Global::ganhou}, {"lost", Global::perdeu}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        game::SetGlobal(row.flag, 1);
        // One enemy is placed for a stomp and one for a hurt, so that both outcomes are shown to
        // be held back.
        CInstance* below = Touching(object::oInimigoComum, 40);
        CInstance* side = Touching(object::oInimigoComum, 0);
        Steps(1);
        EXPECT_EQ(Lives(), 2);
        EXPECT_EQ(Var(below, Instance::vivo), 1);
        // Checked only for a won level, because in a lost one ordinary walkers go on.
        if (row.flag == Global::ganhou) {
            EXPECT_EQ(Var(side, Instance::hsp), 0) << "no enemy walks once won";
        }
        game::SetGlobal(row.flag, 0);
        Instance_DestroyTarget(Hero(), Hero(), object::oInimigoComum, false);
        Steps(1);
    }
    // The flags are clear again here, so the fader's presence is the one thing left that can hold
    // the stomp back.
    game::SetGlobal(Global::targetRoom, game_assets::room::room_level1);
    Create(object::oTransicao);
    CInstance* below = Touching(object::oInimigoComum, 40);
    Steps(1);
    EXPECT_EQ(Var(below, Instance::vivo), 1) << "a fader exists";
    EXPECT_EQ(Lives(), 2);
}

// ---- the hurt ---------------------------------------------------------------------------

TEST_F(CommonEnemyTest, ASideTouchCostsAHeartSavesTheHeartsKnocksTheHeroUpLeftAndShakesTheCamera)
{
    // lives is the count before the touch, left the count after it and hearts the number saved.
    // The saved number is not simply the lives left: 3 left is saved as 3, but 2 or 1 left as 0.
    struct Row {
        double lives, left, hearts;
        double side;  // where the enemy stands, relative to the hero
    };
    const Row rows[] = {{4, 3, 3, 30}, {3, 2, 0, -30}, {2, 1, 0, 30}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lives);
        // Ends the protection from the row before; otherwise this row's touch would cost nothing.
        game::SetGlobal(Global::tocouInimigo, 0);
        SetBuiltin(Hero(), Builtin::lives, row.lives);
        // Any shake left from the row before is cleared, so the value checked below comes from
        // this touch alone.
        SetOn(FirstOf(object::oScreenResize), Instance::camShake, 0);
        g_enemySounds.clear();
        CInstance* enemy = Touching(object::oInimigoComum, 0, row.side);
        Steps(1);
        EXPECT_EQ(Lives(), row.left);
        EXPECT_TRUE(Saved("hearts=\"" + std::to_string(static_cast<int>(row.hearts)) + ".000000\"")) << SaveText();
        EXPECT_EQ(Global("tocouInimigo").Real(), 1);
        // Thrown at a quarter of the jump speed (2.5) up and to the left; the
        // hero's own step, after the enemies', then adds its gravity (0.4)
        // and friction (0.5) once.
        EXPECT_NEAR(Var(Hero(), Instance::vsp), -2.5 + 0.4, 1e-9);
        EXPECT_NEAR(Var(Hero(), Instance::hsp), -2.5 + 0.5, 1e-9) << "always to the left";
        // Still the full 120 after this step, because alarms count down before the enemies step
        // and this one was set afterwards.
        EXPECT_EQ(Hero()->GetAlarm(2), 120) << "two seconds";
        EXPECT_EQ(Hero()->GetAlarm(3), 1) << "the blinking starts";
        EXPECT_EQ(g_enemySounds, std::vector<int>{sound::xDamage});
        EXPECT_EQ(Var(FirstOf(object::oScreenResize), Instance::camShake),
                  Var(FirstOf(object::oScreenResize), Instance::maxShake) * 0.9)
            << "maxShake, decayed once by the camera";
        Instance_DestroyTarget(Hero(), Hero(), enemy->m_id, false);
        Steps(1);
    }
}

TEST_F(CommonEnemyTest, InsideTheTwoSecondWindowTouchesCostNothingButStompsStillCount)
{
    // Four lives leave room for two hurts without a game over, which would set other flags and
    // stop the counting.
    SetBuiltin(Hero(), Builtin::lives, 4);
    // Two enemies touching in the same step: one heart.
    Touching(object::oInimigoComum, 0, -10);
    Touching(object::oInimigoComum, 0, 10);
    Steps(1);
    EXPECT_EQ(Lives(), 3);
    Instance_DestroyTarget(Hero(), Hero(), object::oInimigoComum, false);
    Steps(1);
    CInstance* stomped = Touching(object::oInimigoComum, 40);
    Steps(1);
    EXPECT_EQ(Var(stomped, Instance::vivo), 0) << "a stomp inside the window";
    // A touch every step: nothing until the hero's alarm 2 ends the window,
    // 120 steps after the hurt, in the alarm stage before the enemies step.
    int frame = 2;
    // frame counts steps since the hurt and starts at 2 for the two steps already run above. The
    // alarm set to 120 ends in the 120th step, before the enemies move, so the touch in that same
    // step costs a life. The limit of 200 ends the loop if the window does not close.
    while (Lives() == 3 && frame < 200) {
        // A new enemy at the hero's present position each step keeps the touch certain while he
        // bounces and falls.
        CInstance* side = Touching(object::oInimigoComum, 0);
        Steps(1);
        ++frame;
        Instance_DestroyTarget(Hero(), Hero(), side->m_id, false);
    }
    EXPECT_EQ(frame, 120) << "the window is room_speed * 2 steps";
    EXPECT_EQ(Lives(), 2) << "hurt again after the window";
}

TEST_F(CommonEnemyTest, ATouchOnTheLastLifeEndsTheGameOnceAndRecordsThePlayTime)
{
    // The play time on the clock when the game ends, and the awards expected for it.
    struct Row {
        double total;
        std::vector<std::string> granted;
    };
    // The totals probe the limits: 100 gives nothing, 1800 already gives the first award, 7199
    // does not yet give the second, and 18000 gives all three at once, in this order.
    const Row rows[] = {{100, {}},
                        {1800, {"NovicePlayer"}},
                        {7199, {"NovicePlayer"}},
                        {18000, {"NovicePlayer", "ExperiencedPlayer", "VeteranPlayer"}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.total);
        // The hero alive again on its last life, its death handling called off.
        game::SetGlobal(Global::tocaDead, 1);
        game::SetGlobal(Global::perdeu, 0);
        game::SetGlobal(Global::controles, 1);
        game::SetGlobal(Global::contaTempo, 1);
        // An alarm of -1 is off. Left running, the death handling started by the row before would
        // fire during a later one.
        Hero()->SetAlarm(1, -1);
        // Without the old file, a line found below must have been written in this row.
        std::filesystem::remove(SavePath());
        g_enemySounds.clear();
        g_gains.clear();
        g_granted.clear();
        SetBuiltin(Hero(), Builtin::lives, 1);
        SetOn(FirstOf(object::oClock), Instance::totalTime, row.total);
        // Two enemies touch in the same step, so an ending that ran once for each of them would
        // show as a second sound, a second fade or a repeated award.
        Touching(object::oInimigoComum, 0, -10);
        Touching(object::oInimigoComum, 0, 10);
        Steps(1);
        EXPECT_EQ(Lives(), 0);
        EXPECT_EQ(Global("tocaDead").Real(), 0);
        EXPECT_EQ(Global("perdeu").Real(), 1);
        EXPECT_EQ(Global("controles").Real(), 0);
        EXPECT_EQ(Global("contaTempo").Real(), 0);
        EXPECT_EQ(Var(Hero(), Instance::move), 0);
        EXPECT_EQ(Hero()->GetAlarm(1), 7 * 60) << "the death handling in seven seconds";
        EXPECT_TRUE(Saved("hearts=\"0.000000\"")) << SaveText();
        EXPECT_TRUE(Saved("Total=\"" + std::to_string(static_cast<int>(row.total)) + ".000000\"")) << SaveText();
        EXPECT_EQ(g_enemySounds, std::vector<int>{sound::xGameOver}) << "once for both enemies";
        EXPECT_EQ(g_gains, std::vector<double>{1000}) << "the music faded over a second";
        EXPECT_EQ(g_granted, row.granted);
        Instance_DestroyTarget(Hero(), Hero(), object::oInimigoComum, false);
        Steps(1);
    }
}

TEST_F(CommonEnemyTest, WithTheMusicPausedHurtsAndGameOversAreSilent)
{
    Audio_PauseAll();
    // Two lives let one test cover both silent cases: the first touch is a hurt and the second,
    // once the window is cleared, is the game over.
    SetBuiltin(Hero(), Builtin::lives, 2);
    CInstance* enemy = Touching(object::oInimigoComum, 0);
    Steps(1);
    EXPECT_EQ(Lives(), 1);
    EXPECT_TRUE(g_enemySounds.empty());
    Instance_DestroyTarget(Hero(), Hero(), enemy->m_id, false);
    game::SetGlobal(Global::tocouInimigo, 0);
    Steps(1);
    Touching(object::oInimigoComum, 0);
    Steps(1);
    EXPECT_EQ(Global("perdeu").Real(), 1) << "the game over itself";
    EXPECT_TRUE(g_enemySounds.empty());
    EXPECT_TRUE(g_gains.empty()) << "no fade";
}

// ---- drawing --------------------------------------------------------------------------------

TEST_F(CommonEnemyTest, AStompedEnemySpinsGrowsAndItsPointsRiseAndFade)
{
    CInstance* enemy = Touching(object::oInimigoEsperto, 40);
    // The spin direction is otherwise left to chance; fixing one enemy at 0 and the other at 1
    // makes both directions predictable.
    SetOn(enemy, Instance::randomSpinDir, 0);
    CInstance* other = Touching(object::oInimigoPersegue, 40, 30);
    SetOn(other, Instance::randomSpinDir, 1);
    g_texts.clear();
    Steps(1);
    ASSERT_EQ(Var(enemy, Instance::mostraPontos), 1);
    // Drawing moves the points up by 0.3 after using their position, so adding it back gives the
    // height at which this frame drew them.
    const double px = Var(enemy, Instance::posicaoPontosX), py = Var(enemy, Instance::posicaoPontosY) + 0.3;
    // Frame 0: the number over its shadow, at full opacity.
    auto find = [](const char* text, size_t nth) {
        // nth goes down only on a text that matches, because && stops at the first false operand.
        // So 0 finds the first drawing of that text, the shadow, and 1 the second, the number
        // itself.
        for (const Text& t : g_texts) {
            if (t.text == text && nth-- == 0) return t;
        }
        // A stand-out value instead of a crash: if nothing matches, the comparisons that follow
        // fail with a readable text.
        return Text{"<none>", 0, 0, 0, 0};
    };
    const Text shadow = find("100", 0), number = find("100", 1);
    EXPECT_EQ(shadow.text, "100");
    EXPECT_NEAR(shadow.x, px + 3, 1e-6);
    EXPECT_NEAR(shadow.y, py - 29, 1e-6);
    EXPECT_NEAR(shadow.alpha, 0.3, 0.01);
    EXPECT_EQ(shadow.colour, 0u);
    EXPECT_EQ(number.text, "100");
    EXPECT_NEAR(number.x, px, 1e-6);
    EXPECT_NEAR(number.y, py - 32, 1e-6);
    EXPECT_NEAR(number.alpha, 1, 0.01);
    EXPECT_EQ(number.colour, 0xFFFFFFu);
    EXPECT_EQ(find("200", 1).text, "200") << "the chaser's look, not the ledge walker's";
    EXPECT_EQ(GR_Draw_GetColour() >> 24, 255u) << "the alpha put back";
    const int32_t enemyId = enemy->m_id;
    std::vector<double> spins, backward;
    for (int frame = 1; frame <= 32; ++frame) {
        // Stored before the step, so spins[0] is the angle left by the frame already drawn. At 12
        // a frame spins[29] is 30 * 12 = 360, and the next entry is back at 0.
        spins.push_back(Var(enemy, Instance::imgSpin));
        backward.push_back(Var(other, Instance::imgSpin));
        g_texts.clear();
        Steps(1);
        // An assert, because the next pass reads this enemy through its pointer, which is not
        // valid once it has been removed.
        ASSERT_TRUE(Alive(object::oInimigoEsperto, enemyId)) << "still falling in the room";
        const Text now = find("100", 1);
        // At the last frame, 32, the alpha is 1 - 0.64 = 0.36 and the number has risen 9.6 pixels,
        // so it is still visible throughout the loop.
        EXPECT_NEAR(now.alpha, 1 - 0.02 * frame, 0.01) << frame;
        EXPECT_NEAR(now.y, py - 32 - 0.3 * frame, 1e-4) << frame;
    }
    EXPECT_EQ(spins[0], 12);
    EXPECT_EQ(spins[29], 360) << "the 360 frame is drawn";
    EXPECT_EQ(spins[30], 0);
    EXPECT_EQ(backward[0], -12);
    EXPECT_EQ(backward[31], -12 * 32) << "only ever decreasing";
    // 33 frames have been drawn, the one before the loop and 32 in it, so the scale is 1 + 2.31 =
    // 3.31.
    EXPECT_NEAR(Var(enemy, Instance::imgScale), 1 + 0.07 * 33, 1e-9);
    // Set just under the limit to skip the many frames of growth. 9.96 + 0.07 overshoots to 10.03
    // for one frame, and the next frame brings it to exactly 10.
    SetOn(enemy, Instance::imgScale, 9.96);
    Steps(1);
    EXPECT_NEAR(Var(enemy, Instance::imgScale), 10.03, 1e-9);
    Steps(1);
    EXPECT_EQ(Var(enemy, Instance::imgScale), 10);
}

TEST_F(CommonEnemyTest, ADefeatedBossShowsItsThousandPointsWhileTheFamilyDrawsIt)
{
    for (int boss = 1; boss <= 5; ++boss) {
        SCOPED_TRACE(boss);
        CInstance* enemy = Enemy(object::oInimigoComum, 1500, kStanding);
        // An ordinary enemy with a boss number set by hand: this reaches the family's drawing of
        // each boss without its fight. The position and mostraPontos are also set directly, so no
        // defeat has to happen first.
        SetOn(enemy, Instance::boss, boss);
        SetOn(enemy, Instance::posicaoPontosX, 1500);
        SetOn(enemy, Instance::posicaoPontosY, 300);
        SetOn(enemy, Instance::mostraPontos, 1);
        g_texts.clear();
        Steps(1);
        EXPECT_EQ(Var(enemy, Instance::pontosExtra), 1000);
        // Exactly one shadow and one number, so index 1 is the number drawn on top.
        ASSERT_EQ(g_texts.size(), 2u);
        EXPECT_EQ(g_texts[1].text, "1000");
        EXPECT_EQ(g_texts[1].x, 1500);
        EXPECT_EQ(Var(enemy, Instance::imgSpin), 0) << "a boss does not spin";
        Instance_DestroyTarget(Hero(), Hero(), enemy->m_id, false);
        Steps(1);
    }
}

}  // namespace
