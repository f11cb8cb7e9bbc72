// The bear of world 4 with its paws and the alien of the final level with its
// shot and ray, through the game's turn in their own rooms: the rooms'
// places, the paws' timers, leaps and touches, the bear's landings, recovery
// and defeat, the alien's phase timers, touches, hurt, game over and defeat
// with its rewards, the ray's stages and the shot's aim, hits and exit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/link/game_code.h"
#include "runner/room/room.h"
#include "runner/script/function_table.h"
#include "tests/game/ambience_fixture.h"
#include "tests/game/level_fixture.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sprite = game_assets::sprite;
using ambience_test::Read;
using ambience_test::Var;
using ambience_test::Write;
using game::Builtin;
using game::Global;
using game::Instance;

// Drives the two boss fights by putting the hero, a boss or its parts in a known state, stepping
// the game a counted number of frames and reading back variables, alarms and the save text. Enter
// must come first, since the other helpers act on the hero of the running room. Tests that walk a
// table of cases call TearDown themselves after each row and Enter again for the next, so no row
// inherits another's globals, save or instances; the framework calls TearDown once more after the
// body. AlienTest builds on this fixture for the final room.
class BearTest : public level_test::LevelTest {
protected:
    // The room entered as the title leaves the game, its first frame run.
    void Enter(int target, const std::string& save = "")
    {
        // The save text given becomes the game's starting save, and an empty one stands for a
        // fresh game. The globals below are set between the start and the room change, so the
        // room's first frame already runs with them.
        Start(save);
        game::SetGlobal(Global::maxHearts, 2);
        game::SetGlobal(Global::paused, 0);
        game::SetGlobal(Global::detalhes, 1);
        game::SetGlobal(Global::player, 0);
        game::SetGlobal(Global::idioma, "ingles");
        game::SetGlobal(Global::comoJogar, 0);
        game::SetGlobal(Global::options, 0);
        game::SetGlobal(Global::confirmaSaida, 0);
        game::SetGlobal(Global::confirmaRecomeco, 0);
        RoomGoto(target);
        Steps(1);
        // A fatal assertion leaves only the function it stands in, so a failed room change ends
        // Enter early, without the replacements below, and the calling test still goes on.
        ASSERT_EQ(Run_RoomIndex, target);
        // The achievement functions are replaced only once the room has run its first frame. The
        // list of grants outlives an entry, so it is emptied here and a test sees only what was
        // granted after this point.
        Function_Replace("steam_get_achievement", level_test::SpyGetAchievement);
        Function_Replace("steam_set_achievement", level_test::SpySetAchievement);
        level_test::g_granted.clear();
    }
    double Lives() { return Read(Hero(), Builtin::lives); }
    void SetLives(double lives) { Write(Hero(), Builtin::lives, lives); }
    // A plain substring search of the whole save text: it does not tell which section a line
    // stands in, and a key that ends in the same letters would match too.
    bool Saved(const std::string& line) { return SaveText().find(line) != std::string::npos; }
    // Builds a line as the save stores a real, for whole numbers only: ("hearts", 3) gives
    // hearts="3.000000", while 2.5 would give the malformed 2.5.000000. The stream's default
    // format keeps six significant digits, so a value of a million or more would turn to exponent
    // form and match nothing.
    static std::string Key(const std::string& name, double value)
    {
        std::ostringstream line;
        line << name << "=\"" << value << ".000000\"";
        return line.str();
    }
    // The hero at rest at (x, y), its speeds 0.
    void PlaceHero(double x, double y)
    {
        // The speeds are cleared as well, because HorizontalThrow and VerticalThrow judge the hero
        // by the speed left after the next step; a speed from an earlier throw would read as a new
        // one.
        Hero()->SetPosition(static_cast<float>(x), static_cast<float>(y));
        game::SetOn(Hero(), Instance::hsp, 0);
        game::SetOn(Hero(), Instance::vsp, 0);
    }
    // Steps one frame at a time until the test holds; the frames taken, or
    // limit + 1 when it never held.
    int StepsUntil(const std::function<bool()>& test, int limit)
    {
        // The step comes before the test, so a condition that already holds at the call is seen
        // only after one more frame and the least result is 1. The test runs exactly once per
        // frame, which lets callers keep state in it. With a limit of 400, a result of 401 means
        // it never held.
        for (int n = 1; n <= limit; ++n) {
            Steps(1);
            if (test()) return n;
        }
        return limit + 1;
    }
    // How the hero was thrown by this frame's touch (his own step follows
    // the touch: friction, gravity and the short-jump cut act on it).
    int HorizontalThrow() { return Side(Var(Hero(), Instance::hsp)); }
    int VerticalThrow() { return Side(Var(Hero(), Instance::vsp)); }
    // The band from -0.6 to 0.6, ends included, counts as no throw, so small speeds left by the
    // hero's own step are ignored. A paw's push of 2.5 less 0.5 friction leaves 2 and gives 1, or
    // -1 to the left.
    static int Side(double speed) { return speed > 0.6 ? 1 : speed < -0.6 ? -1 : 0; }
};

// ---- the rooms --------------------------------------------------------------

TEST_F(BearTest, TheBossRoomsCarryTheirPlaces)
{
    // Each row is checked in a newly entered room, even where rows share one, so the order of the
    // rows does not matter.
    const struct {
        int room;
        int object;
        float x, y;
    } places[] = {
        {room::room_level40, object::oInimigoBoss4, 512, 128}, {room::room_level40, object::oPataDireita, 384, 266},
        {room::room_level40, object::oPataEsquerda, 640, 266}, {room::room_level40, object::oPlayer, 128, 350},
        {room::room_level40, object::oClock, 320, 0},          {room::room_level_final, object::oInimigoBoss5, 768, 192},
        {room::room_level_final, object::oPlayer, 192, 414},   {room::room_level_final, object::oClock, 320, 0},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(testing::Message() << "room " << place.room << " object " << place.object);
        Enter(place.room);
        EXPECT_EQ(Read(Hero(), Builtin::room_width), 960);
        EXPECT_EQ(Read(Hero(), Builtin::room_height), 768);
        EXPECT_EQ(Read(Hero(), Builtin::room_speed), 60);
        // Fatal, because the two lines after it dereference the instance found.
        ASSERT_EQ(Count(place.object), 1);
        // The start position is compared, not the current one: a frame has already run, and the
        // paws, the hero or a boss may have moved in it.
        EXPECT_EQ(FirstOf(place.object)->m_xstart, place.x);
        EXPECT_EQ(FirstOf(place.object)->m_ystart, place.y);
        TearDown();
    }
}

// ---- the paws ---------------------------------------------------------------

TEST_F(BearTest, ThePawsLeapFromTheGroundRightPawFirstAndLeftTwoSecondsLater)
{
    Enter(room::room_level40);
    // Enough hearts that touches during the hundreds of frames below cannot bring on the game
    // over, which would change the run.
    SetLives(99);
    CInstance* right = FirstOf(object::oPataDireita);
    CInstance* left = FirstOf(object::oPataEsquerda);
    for (CInstance* paw : {left, right}) {
        EXPECT_FLOAT_EQ(paw->m_imageSpeed, 0.3f);
        EXPECT_EQ(Var(paw, Instance::lado), 0) << "the left side until the first alarm";
        EXPECT_EQ(Var(paw, Instance::moveSpeed), 3);
    }
    Steps(30);  // both settle on the ground
    const double restY = right->m_y;
    const double rightX = right->m_x;
    // Upward speeds are negative, so the first negative vsp marks the leap. The 30 settling frames
    // are added back to count from the end of Enter, whose own frame is not included.
    const int rightLeap = 30 + StepsUntil([&] { return Var(right, Instance::vsp) < 0; }, 300);
    // Taken in the very frame of the leap, when the speed is still exactly one of the two possible
    // leap speeds and gravity has not yet changed it.
    const double leap = Var(right, Instance::vsp);
    EXPECT_TRUE(leap == -15 || leap == -12) << leap;
    EXPECT_EQ(right->m_spriteIndex, sprite::sPataDireitaPraTras);
    EXPECT_EQ(right->m_imageIndex, 19);
    EXPECT_EQ(right->m_imageSpeed, 0);
    EXPECT_EQ(right->m_x, rightX) << "no sideways move from the ground";
    EXPECT_EQ(Var(right, Instance::lado), 0) << "the hero is to its left";
    const double speed = Var(right, Instance::moveSpeed);
    EXPECT_TRUE(speed == 2 || speed == 3 || speed == 4) << speed;
    // The leap timer is set for 240 frames and the side timer for 120. As the left paw leaps 120
    // frames after the right, the two alternate: right at 0, left at 120, right again at 240.
    EXPECT_EQ(Read(right, Builtin::alarm, 1), 240);
    EXPECT_EQ(Read(right, Builtin::alarm, 0), 120);
    EXPECT_GE(Var(left, Instance::vsp), 0) << "the left paw still rests";

    // Counted from the frame of the right paw's leap, since the previous wait stopped there.
    const int leftLeap = StepsUntil([&] { return Var(left, Instance::vsp) < 0; }, 300);
    EXPECT_EQ(leftLeap, 120) << "two seconds apart";
    EXPECT_GE(rightLeap, 119) << "two seconds after the start";
    EXPECT_LE(rightLeap, 120);
    // By now 120 frames have passed since the leap, so the sideways move made in the air shows in
    // x, while the earlier check found x unchanged in the leap's own frame.
    EXPECT_LT(right->m_x, rightX) << "it moved toward the hero in the air";
    // Back down it rests where its arc ends (it creeps down to what is below
    // it pixel by pixel): the floor, the ledge left of the bear or a wall's
    // top, as its random leap takes it; it animates its resting sprite.
    StepsUntil([&] { return Var(right, Instance::vsp) > 0; }, 200);
    double before = right->m_y;
    const int settled = StepsUntil(
        [&] {
            // A speed of 0 alone is not enough, as the paw can have it while it still creeps down;
            // y must also equal that of the frame before. The captured value is renewed on each
            // call, so the test has to run once per frame, as StepsUntil does.
            const bool still = Var(right, Instance::vsp) == 0 && right->m_y == before;
            before = right->m_y;
            return still;
        },
        400);
    EXPECT_LE(settled, 400) << "it comes to rest, at y " << right->m_y;
    // y grows downward, so a resting place on a ledge or a wall has a smaller y than the floor;
    // one pixel of slack is left for the floor itself.
    EXPECT_LE(right->m_y, restY + 1) << "never below the floor";
    EXPECT_EQ(right->m_spriteIndex, sprite::sPataDireita);
    EXPECT_FLOAT_EQ(right->m_imageSpeed, 0.3f);
}

TEST_F(BearTest, APawsTimersLapseInTheAirAndWhileTheBearRecovers)
{
    Enter(room::room_level40);
    CInstance* paw = FirstOf(object::oPataDireita);
    CInstance* bear = FirstOf(object::oInimigoBoss4);
    // To the right of the paw, so that taking the side would set lado to 1. A lado that stays 0
    // below therefore proves that the alarm did nothing.
    PlaceHero(800, 350);
    // In the air: the side is not taken and not re-armed; the jump request
    // is re-armed but dropped.
    paw->SetPosition(500, 60);
    game::SetOn(paw, Instance::vsp, 0);
    // The arguments are the value and then the alarm's number: alarm 0 (the side) and alarm 1 (the
    // leap) are both set to 1, which makes them run out in the next step.
    Write(paw, Builtin::alarm, 1, 0);
    Write(paw, Builtin::alarm, 1, 1);
    Steps(1);
    EXPECT_EQ(Var(paw, Instance::lado), 0);
    // Run out and not set again: a side taken would have left 120 here.
    EXPECT_LT(Read(paw, Builtin::alarm, 0), 1);
    EXPECT_EQ(Read(paw, Builtin::alarm, 1), 240);
    EXPECT_EQ(Var(paw, Instance::pula), 0);
    // From a speed of 0, one step of gravity gives 0.4; a leap would have given -12 or -15.
    EXPECT_NEAR(Var(paw, Instance::vsp), 0.4, 1e-9) << "gravity only";

    // On the ground while the bear recovers: neither alarm does anything.
    StepsUntil([&] { return Var(paw, Instance::vsp) == 0; }, 200);
    // The recovery flag is set by hand and the bear's alarm 4, which ends a recovery, is switched
    // off, so the state holds until the test clears it.
    game::SetOn(bear, Instance::acertouChefe, 1);
    Write(bear, Builtin::alarm, -1, 4);
    Write(paw, Builtin::alarm, 1, 0);
    Write(paw, Builtin::alarm, 1, 1);
    Steps(2);
    EXPECT_EQ(Var(paw, Instance::lado), 0);
    // -1 is a stopped alarm. Unlike in the air, where the leap timer was set to 240 again, on the
    // ground neither timer is set again during the recovery.
    EXPECT_EQ(Read(paw, Builtin::alarm, 0), -1);
    EXPECT_EQ(Read(paw, Builtin::alarm, 1), -1);
    EXPECT_EQ(Var(paw, Instance::vsp), 0) << "no leap";

    // Recovered, the side follows the hero.
    game::SetOn(bear, Instance::acertouChefe, 0);
    Write(paw, Builtin::alarm, 1, 0);
    Steps(1);
    // The hero at x 800 is to the right of the paw, so the side turns from 0 to 1 and its timer is
    // set for the next 120 frames.
    EXPECT_EQ(Var(paw, Instance::lado), 1);
    EXPECT_EQ(Read(paw, Builtin::alarm, 0), 120);
}

TEST_F(BearTest, APawsTouchHurtsOnlyWhileItFallsOrRests)
{
    // The paw's vertical speed decides between a hurt and no touch at all, but a recovering bear
    // turns even a rising paw into a plain push. An invulnerable hero is pushed too without losing
    // a heart. The throw is -1 wherever there is one, since the hero at x 280 stands left of the
    // paw at 300.
    const struct {
        const char* what;
        double vsp;
        bool bearRecovers, heroInvulnerable;
        bool hurt;
        int thrown;  // the horizontal side, 0 untouched
    } cases[] = {
        {"falling", 2, false, false, true, -1},
        {"rising", -5, false, false, false, 0},
        {"falling, the hero invulnerable", 2, false, true, false, -1},
        {"rising while the bear recovers", -5, true, false, false, -1},
        {"falling while the bear recovers", 2, true, false, false, -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Enter(room::room_level40);
        SetLives(3);
        game::SetGlobal(Global::tocouInimigo, k.heroInvulnerable ? 1 : 0);
        game::SetOn(FirstOf(object::oInimigoBoss4), Instance::acertouChefe, k.bearRecovers ? 1 : 0);
        CInstance* paw = FirstOf(object::oPataDireita);
        // The paw hangs at (300, 100) over the hero at (280, 140), near enough to touch in the
        // next step. With moveSpeed 0 it cannot drift sideways, so the side of the throw is
        // settled by these places alone.
        paw->SetPosition(300, 100);
        game::SetOn(paw, Instance::vsp, k.vsp);
        game::SetOn(paw, Instance::moveSpeed, 0);
        PlaceHero(280, 140);
        Steps(1);
        EXPECT_EQ(Lives(), k.hurt ? 2 : 3);
        EXPECT_EQ(HorizontalThrow(), k.thrown);
        if (k.hurt) {
            EXPECT_TRUE(Global("tocouInimigo").Equals(1));
            EXPECT_EQ(Read(Hero(), Builtin::alarm, 2), 120);
            EXPECT_EQ(Read(Hero(), Builtin::alarm, 3), 1);
            // The shake starts at 30 and loses a tenth in each step: 30 × 0.9 = 27.
            EXPECT_DOUBLE_EQ(Var(paw, Instance::shake), 27) << "30, then this step's decay";
            // Two hearts are left, yet 0 is stored: the save keeps a count only above two, the
            // maximum set by Enter. The table of the next test shows the step from 3 to 0.
            EXPECT_TRUE(Saved("hearts=\"0.000000\"")) << SaveText();
            // The size alone is compared, since the push goes to the left and the speed is
            // negative.
            EXPECT_NEAR(std::fabs(Var(Hero(), Instance::hsp)), 2.5 - 0.5, 1e-9) << "a quarter jump, less friction";
        } else {
            EXPECT_EQ(Var(paw, Instance::shake), 0);
        }
        TearDown();
    }
}

TEST_F(BearTest, APawsHitsCountTheHeartsDownAndTheLastStartsTheDeathOnce)
{
    const struct {
        double lives, tocaDead;
        double livesAfter, heartsSaved;
        // The columns are the hearts, whether a death may still start, the hearts after the touch,
        // the count saved (-1 for no save at all) and whether the death starts. From 4 hearts 3
        // are left and saved as 3; from 3 hearts 2 are left but saved as 0. The last row has one
        // heart and tocaDead 0, so the touch changes nothing.
        bool death;
    } cases[] = {{4, 1, 3, 3, false}, {3, 1, 2, 0, false}, {2, 1, 1, 0, false}, {1, 1, 0, 0, true}, {1, 0, 1, -1, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "lives " << k.lives << " tocaDead " << k.tocaDead);
        Enter(room::room_level40);
        // Removed after the entry, so that a save file found later can only come from the touch
        // itself.
        std::filesystem::remove(SavePath());
        SetLives(k.lives);
        game::SetGlobal(Global::tocaDead, k.tocaDead);
        CInstance* paw = FirstOf(object::oPataEsquerda);
        paw->SetPosition(300, 100);
        game::SetOn(paw, Instance::vsp, 2);
        game::SetOn(paw, Instance::moveSpeed, 0);
        PlaceHero(280, 140);
        Steps(1);
        EXPECT_EQ(Lives(), k.livesAfter);
        if (k.heartsSaved >= 0) {
            EXPECT_TRUE(Saved(Key("hearts", k.heartsSaved))) << SaveText();
        } else {
            EXPECT_FALSE(std::filesystem::exists(SavePath())) << "nothing at all";
            EXPECT_EQ(HorizontalThrow(), 0);
        }
        EXPECT_EQ(Global("perdeu").Equals(1), k.death);
        if (k.death) {
            // The death clears the flag that allowed it, so a further touch falls under the
            // table's last row and cannot start it again.
            EXPECT_TRUE(Global("tocaDead").Equals(0));
            EXPECT_TRUE(Global("controles").Equals(0));
            EXPECT_TRUE(Global("contaTempo").Equals(0));
            EXPECT_EQ(Read(Hero(), Builtin::alarm, 1), 420);
            EXPECT_EQ(Var(Hero(), Instance::move), 0);
            EXPECT_EQ(HorizontalThrow(), -1) << "pushed away from the paw";
            EXPECT_EQ(Var(paw, Instance::shake), 0) << "no shake on the death";
            EXPECT_TRUE(Saved("[Tempo]")) << SaveText();
            // The times section is written at the death, but without a line for this room.
            EXPECT_FALSE(Saved("room_level40=")) << "the death form stores no best time";
        }
        TearDown();
    }
}

// ---- the bear ---------------------------------------------------------------

TEST_F(BearTest, TheBearCountsThreeLandingsRecoversAfterEachAndTheFourthDefeatsIt)
{
    Enter(room::room_level40);
    SetLives(99);
    CInstance* bear = FirstOf(object::oInimigoBoss4);
    CInstance* rightPaw = FirstOf(object::oPataDireita);
    CInstance* leftPaw = FirstOf(object::oPataEsquerda);
    EXPECT_EQ(Var(bear, Instance::boss), 4);
    EXPECT_EQ(Var(bear, Instance::energia), 3);
    EXPECT_FLOAT_EQ(bear->m_imageSpeed, 0.5f);
    EXPECT_EQ(Var(bear, Instance::pontosBossTres), 1000) << "the family's record first";
    // (520, 100) is above the bear's origin at (512, 128) and 8 pixels to its right, which makes
    // the touch a landing and throws the hero to the right. Each call uses up one frame, and the
    // counts below include it.
    auto land = [&] {
        PlaceHero(520, 100);
        Steps(1);
    };
    // From the side (the hero level with or below its origin) nothing happens.
    PlaceHero(520, 128);
    Steps(1);
    EXPECT_EQ(Var(bear, Instance::energia), 3);
    EXPECT_EQ(Var(bear, Instance::acertouChefe), 0);

    // The energy runs 3, 2, 1, 0 over three landings. Reaching 0 is not yet the defeat: it takes
    // one more landing after that recovery.
    for (double left : {2.0, 1.0, 0.0}) {
        SCOPED_TRACE(left);
        land();
        EXPECT_EQ(Var(bear, Instance::energia), left);
        EXPECT_EQ(Var(bear, Instance::acertouChefe), 1);
        EXPECT_EQ(Read(bear, Builtin::alarm, 4), 240);
        EXPECT_EQ(bear->m_spriteIndex, sprite::sUrsoDanoLeve);
        EXPECT_EQ(HorizontalThrow(), 1) << "right of the bear's origin";
        EXPECT_EQ(VerticalThrow(), -1);
        // A landing in the recovery is not counted (but still throws the hero).
        Steps(9);
        land();
        EXPECT_EQ(Var(bear, Instance::energia), left);
        // Nine frames and the one inside land() take the recovery timer from 240 to 230, so the
        // second landing has not started it again.
        EXPECT_EQ(Read(bear, Builtin::alarm, 4), 230);
        EXPECT_EQ(HorizontalThrow(), left >= 1 ? 1 : 0) << "with its energy spent, a landing in the recovery does nothing";
        // Moved away from the bear, so no touch disturbs the rest of the recovery. 229 frames
        // bring the timer from 230 to 1, and the single step after them ends it.
        PlaceHero(128, 350);
        Steps(229);
        EXPECT_EQ(Var(bear, Instance::acertouChefe), 1);
        Steps(1);
        EXPECT_EQ(Var(bear, Instance::acertouChefe), 0);
        EXPECT_EQ(bear->m_spriteIndex, sprite::sUrso);
        // The end of the recovery starts both paws anew, the right after 30 frames and the left
        // after 150, which restores the 120 frames between them.
        EXPECT_EQ(Read(rightPaw, Builtin::alarm, 0), 30);
        EXPECT_EQ(Read(rightPaw, Builtin::alarm, 1), 30);
        EXPECT_EQ(Read(leftPaw, Builtin::alarm, 0), 150);
        EXPECT_EQ(Read(leftPaw, Builtin::alarm, 1), 150);
    }

    // Read before the last landing, since the checks after it are made against the gain: 1000
    // points and one more enemy.
    const double score = Read(bear, Builtin::score);
    const double killed = Global("enemiesKilled").Real();
    land();
    EXPECT_EQ(Read(bear, Builtin::score), score + 1000);
    EXPECT_TRUE(Global("ganhou").Equals(1));
    EXPECT_TRUE(Global("controles").Equals(0));
    EXPECT_TRUE(Global("puloDuplo").Equals(1));
    EXPECT_TRUE(Global("contaTempo").Equals(0));
    EXPECT_TRUE(Global("enemiesKilled").Equals(killed + 1));
    // Set again by the defeat, but this time no recovery follows.
    EXPECT_EQ(Var(bear, Instance::acertouChefe), 1);
    EXPECT_EQ(Var(bear, Instance::mostraPontos), 1);
    EXPECT_EQ(Var(bear, Instance::posicaoPontosX), 512);
    // Set to the bear's y; the family's draw of the same frame has lifted the
    // points once.
    EXPECT_DOUBLE_EQ(Var(bear, Instance::posicaoPontosY), 128 - 0.3);
    EXPECT_EQ(Read(bear, Builtin::alarm, 2), 840);
    EXPECT_EQ(Read(bear, Builtin::alarm, 3), 60);
    ASSERT_EQ(Count(object::oPuloDuplo), 1);
    // The reward starts at half the room's width of 960 and 128 pixels above its top edge.
    EXPECT_EQ(FirstOf(object::oPuloDuplo)->m_xstart, 480);
    EXPECT_EQ(FirstOf(object::oPuloDuplo)->m_ystart, -128);
    EXPECT_TRUE(Saved("PuloDuplo=\"1.000000\"")) << SaveText();
    EXPECT_TRUE(Saved(Key("HighScore", score + 1000))) << SaveText();
    EXPECT_TRUE(Saved("room_level40=")) << SaveText();
    EXPECT_TRUE(Saved(Key("InimigosEliminados", killed + 1))) << SaveText();
    // Won: a landing does nothing more, the pending recovery neither.
    land();
    EXPECT_EQ(Count(object::oPuloDuplo), 1);
    EXPECT_EQ(Read(bear, Builtin::score), score + 1000);

    // The landing above took the first of alarm 3's 60 frames, these 58 bring it to 59 and the
    // next step completes it, which saves the level's state.
    Steps(58);
    EXPECT_FALSE(Saved("Level40=\"2.000000\""));
    Steps(1);
    EXPECT_TRUE(Saved("Level40=\"2.000000\"")) << SaveText();
    // 60 frames of alarm 2's 840 are spent, so 779 more stop one short of the room change and the
    // next step makes it.
    Steps(779);
    EXPECT_EQ(Count(object::oTransicao), 0);
    Steps(1);
    ASSERT_EQ(Count(object::oTransicao), 1);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_story_boss4));
    EXPECT_EQ(Var(FirstOf(object::oTransicao), Instance::salaDestino), room::room_story_boss4);
    EXPECT_EQ(Var(bear, Instance::i), FirstOf(object::oTransicao)->m_id);
    EXPECT_FALSE(Global("finishGame").Equals(1));
}

// ---- the alien --------------------------------------------------------------

class AlienTest : public BearTest {
protected:
    void EnterFinal(const std::string& save = "")
    {
        Enter(room::room_level_final, save);
        // The pointer belongs to the room just entered and is void after TearDown, so each case
        // has to come through here again.
        alien = FirstOf(object::oInimigoBoss5);
        ASSERT_NE(alien, nullptr);
    }
    // The alien hovering at (x, 192) in the phase, its own timers off so that
    // nothing but the test changes it.
    void Hover(double phase, double x = 600)
    {
        // The alarms switched off are the turn (0), the choice of a phase (1), the end of a phase
        // (5) and the fire of an attack (6). Alarm 4, which ends a recovery, is left alone, as are
        // the recovery flag and the energy; a test that needs those sets them after this call. The
        // phases are 0 for the shot, 1 for the ray, 2 unprotected and 3 at rest.
        alien->SetPosition(static_cast<float>(x), 192);
        game::SetOn(alien, Instance::estado, phase);
        game::SetOn(alien, Instance::vsp, 0);
        game::SetOn(alien, Instance::moveSpeed, 0);
        for (int alarm : {0, 1, 5, 6}) Write(alien, Builtin::alarm, -1, alarm);
    }
    CInstance* alien = nullptr;
};

TEST_F(AlienTest, TheAlienRestsTurnsEveryHalfSecondAndStartsItsFirstPhaseAfterFiveSeconds)
{
    EnterFinal();
    SetLives(99);
    EXPECT_EQ(Var(alien, Instance::boss), 5);
    EXPECT_EQ(Var(alien, Instance::estado), 3);
    EXPECT_EQ(Var(alien, Instance::voa), 1);
    EXPECT_EQ(Var(alien, Instance::moveSpeed), 3);
    EXPECT_EQ(Var(alien, Instance::pontosBossDois), 1000) << "the family's record first";
    // Alarm 0 reads 30 in the frame a turn has just set it again, so this stops right on the first
    // turn.
    const int turn = StepsUntil([&] { return Read(alien, Builtin::alarm, 0) == 30; }, 100);
    const double speed = Var(alien, Instance::moveSpeed);
    EXPECT_TRUE(speed == 2 || speed == 3) << speed;
    EXPECT_EQ(Var(alien, Instance::lado), 0) << "the hero is to its left";
    for (int n = 0; n < 8; ++n) {
        Steps(30);
        const double redrawn = Var(alien, Instance::moveSpeed);
        EXPECT_TRUE(redrawn == 2 || redrawn == 3) << redrawn;
    }
    // The first phase comes 300 frames after the start, 270 after the first turn.
    const int start = StepsUntil([&] { return !game::GetOn(alien, Instance::estado).Equals(3); }, 400);
    // The loop between the two waits took 8 × 30 = 240 frames. With the first turn after 30
    // frames, the phase must start 30 frames after the loop.
    EXPECT_EQ(turn + 240 + start, 300);
    // The phase is drawn at random, so the rest of the test follows whichever one came, by its row
    // in the table below.
    const int phase = static_cast<int>(Var(alien, Instance::estado));
    const struct {
        int sprite;
        int length;
        bool fires;
    } phases[] = {{sprite::sAlienAtaque1, 180, true}, {sprite::sAlienAtaque2, 420, true},
                  {sprite::sAlienSemProtecao, 240, false}};
    // Fatal, because the phase is used as an index into the table of three rows.
    ASSERT_GE(phase, 0);
    ASSERT_LE(phase, 2);
    EXPECT_EQ(alien->m_spriteIndex, phases[phase].sprite);
    EXPECT_EQ(Read(alien, Builtin::alarm, 5), phases[phase].length - 1) << "armed and lowered in the same stage";
    EXPECT_EQ(Read(alien, Builtin::alarm, 6), phases[phase].fires ? 59 : -1);
    // Kept from the phase's first frame and compared with the shot or ray made 59 frames later, so
    // an attacking alien must stay in place until it fires.
    const float x = alien->m_x, y = alien->m_y;
    Steps(58);
    EXPECT_EQ(Count(object::oProjetil), 0);
    EXPECT_EQ(Count(object::oRaioEnergia), 0);
    Steps(1);
    EXPECT_EQ(Count(object::oProjetil), phase == 0 ? 1 : 0);
    EXPECT_EQ(Count(object::oRaioEnergia), phase == 1 ? 1 : 0);
    if (phase == 0) {
        EXPECT_EQ(FirstOf(object::oProjetil)->m_xstart, x);
        EXPECT_EQ(FirstOf(object::oProjetil)->m_ystart, y);
    }
    if (phase == 1) {
        EXPECT_EQ(FirstOf(object::oRaioEnergia)->m_x, x);
        // The ray comes out 16 pixels below the alien's origin, the shot exactly at it.
        EXPECT_EQ(FirstOf(object::oRaioEnergia)->m_y, y + 16);
    }
    // The phase ends into ten seconds of rest.
    Steps(phases[phase].length - 61);
    EXPECT_FALSE(game::GetOn(alien, Instance::estado).Equals(3));
    Steps(1);
    EXPECT_EQ(Var(alien, Instance::estado), 3);
    EXPECT_EQ(alien->m_spriteIndex, sprite::sAlien);
    EXPECT_EQ(Read(alien, Builtin::alarm, 1), 600);
}

TEST_F(AlienTest, ThreeAttacksBringAnUnprotectedPhaseAndNeverTwoInARow)
{
    EnterFinal();
    SetLives(99);
    std::set<double> attacks;
    for (int draw = 0; draw < 24; ++draw) {
        SCOPED_TRACE(draw);
        Hover(3);
        // Three attacks counted and no unprotected phase just before: the state in which the
        // chooser must take phase 2. Setting the counters by hand saves playing three whole
        // attacks.
        game::SetOn(alien, Instance::qAtaque, 3);
        game::SetOn(alien, Instance::qDefesa, 0);
        Write(alien, Builtin::alarm, 1, 1);
        Steps(1);
        EXPECT_EQ(Var(alien, Instance::estado), 2);
        EXPECT_EQ(Var(alien, Instance::qAtaque), 0);
        EXPECT_EQ(Var(alien, Instance::qDefesa), 1);
        // 240 frames, less the one taken off in the step that set them.
        EXPECT_EQ(Read(alien, Builtin::alarm, 5), 239);
        // After an unprotected phase, an attack.
        Hover(3);
        // The counters are left as the unprotected phase set them, qDefesa at 1, which is what
        // rules out phase 2 in this choice.
        Write(alien, Builtin::alarm, 1, 1);
        Steps(1);
        const double phase = Var(alien, Instance::estado);
        attacks.insert(phase);
        EXPECT_TRUE(phase == 0 || phase == 1) << phase;
        EXPECT_EQ(Var(alien, Instance::qAtaque), 1);
        EXPECT_EQ(Var(alien, Instance::qDefesa), 0);
        EXPECT_EQ(Read(alien, Builtin::alarm, 6), 59);
    }
    // The set gathers the phases of 24 random draws, enough to make it very unlikely that one
    // attack is missed by chance.
    EXPECT_EQ(attacks.size(), 2u) << "both attacks are drawn";
    // While it recovers, or once the level is won, the chooser does nothing.
    for (const char* flag : {"recovering", "won"}) {
        SCOPED_TRACE(flag);
        Hover(3);
        if (std::string(flag) == "won") game::SetGlobal(Global::ganhou, 1);
        else game::SetOn(alien, Instance::acertouChefe, 1);
        Write(alien, Builtin::alarm, 1, 1);
        Steps(1);
        EXPECT_EQ(Var(alien, Instance::estado), 3);
        EXPECT_EQ(Read(alien, Builtin::alarm, 5), -1);
    }
}

TEST_F(AlienTest, ATouchIsAStompAKnockBackOrAHurtByWhereTheHeroIsAndThePhase)
{
    // The alien's origin is at (600, 192) and the hero stands at x 620, so throws go to the right.
    // A stomp costs energy only in phase 2 and outside a recovery; otherwise it just throws. A
    // hero at y 197 is 5 pixels below the origin and still stomps, but is thrown down, as the
    // vertical side follows the origin. At y 300 the touch hurts, unless the hero is invulnerable
    // or the alien recovers.
    const struct {
        const char* what;
        double heroY, phase, energia, recovering, invulnerable;
        double energiaAfter, livesAfter;
        int thrownX, thrownY;
    } cases[] = {
        {"stomp while unprotected", 150, 2, 3, 0, 0, 2, 3, 1, -1},
        {"stomp while recovering", 150, 2, 2, 1, 0, 2, 3, 1, -1},
        {"stomp with the energy spent while recovering", 150, 2, 0, 1, 0, 0, 3, 0, 0},
        {"stomp while attacking", 150, 0, 3, 0, 0, 3, 3, 1, -1},
        {"stomp while resting", 150, 3, 3, 0, 0, 3, 3, 1, -1},
        {"from just below its origin: a stomp, thrown down", 197, 2, 3, 0, 0, 2, 3, 1, 1},
        {"from below", 300, 3, 3, 0, 0, 3, 2, 1, 1},
        {"from below, the hero invulnerable", 300, 3, 3, 0, 1, 3, 3, 1, 1},
        {"from below while it recovers", 300, 2, 2, 1, 0, 2, 3, 1, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EnterFinal();
        SetLives(3);
        Hover(k.phase);
        game::SetOn(alien, Instance::energia, k.energia);
        game::SetOn(alien, Instance::acertouChefe, k.recovering);
        game::SetGlobal(Global::tocouInimigo, k.invulnerable);
        PlaceHero(620, k.heroY);
        Steps(1);
        EXPECT_EQ(Var(alien, Instance::energia), k.energiaAfter);
        EXPECT_EQ(Lives(), k.livesAfter);
        EXPECT_EQ(HorizontalThrow(), k.thrownX);
        EXPECT_EQ(VerticalThrow(), k.thrownY);
        if (k.thrownX != 0) {
            // The alien throws with 10, four times a paw's 2.5, and the same 0.5 of friction is
            // taken off in the hero's step.
            EXPECT_NEAR(std::fabs(Var(Hero(), Instance::hsp)), 10 - 0.5, 1e-9) << "a full jump";
        }
        // Only a stomp that cost energy starts a recovery: the alien stops flying and climbing,
        // and alarm 4 counts the 240 frames to its end.
        if (k.energiaAfter < k.energia) {
            EXPECT_EQ(Var(alien, Instance::acertouChefe), 1);
            EXPECT_EQ(Var(alien, Instance::voa), 0);
            EXPECT_EQ(Var(alien, Instance::sobe), 0);
            EXPECT_EQ(Read(alien, Builtin::alarm, 4), 240);
            EXPECT_EQ(alien->m_spriteIndex, sprite::sAlienDanoLeve);
        }
        if (k.livesAfter < 3) {
            EXPECT_TRUE(Global("tocouInimigo").Equals(1));
            EXPECT_DOUBLE_EQ(Var(alien, Instance::shakeBoss), 27);
            EXPECT_EQ(Read(Hero(), Builtin::alarm, 2), 120);
        }
        TearDown();
    }
}

TEST_F(AlienTest, AHitDropsTheAlienAndItsRecoveryFliesItBackUp)
{
    EnterFinal();
    SetLives(99);
    Hover(2, 480);
    PlaceHero(500, 150);
    Steps(1);
    ASSERT_EQ(Var(alien, Instance::acertouChefe), 1);
    // Out of the way of the fall, so that no second touch throws the hero or costs a heart.
    PlaceHero(120, 414);
    // It falls below its speed limit, lands and stands recovering.
    double fastest = 0;
    StepsUntil(
        [&] {
            // The highest speed is gathered in the frames of the wait itself. The bound on y keeps
            // a speed of 0 high up, where the fall starts from 192, from passing for the landing.
            fastest = std::max(fastest, Var(alien, Instance::vsp));
            return Var(alien, Instance::vsp) == 0 && alien->m_y > 300;
        },
        200);
    EXPECT_GT(alien->m_y, 300);
    EXPECT_LT(fastest, 10.4 + 1e-9);
    Steps(1);
    EXPECT_EQ(alien->m_spriteIndex, sprite::sAlienDanoLeve);
    EXPECT_EQ(Read(alien, Builtin::alarm, 0), 30) << "held while it does not fly";
    // Four seconds after the hit it rests and flies again.
    StepsUntil([&] { return Var(alien, Instance::acertouChefe) == 0; }, 240);
    EXPECT_EQ(Var(alien, Instance::estado), 3);
    EXPECT_EQ(Var(alien, Instance::voa), 1);
    // 300 frames until the next phase, as at the start of the fight and half the rest that follows
    // a phase.
    EXPECT_EQ(Read(alien, Builtin::alarm, 1), 300);
    EXPECT_EQ(Read(alien, Builtin::alarm, 0), 30);
    const double ground = alien->m_y;
    Steps(3);
    EXPECT_LT(alien->m_y, ground) << "climbing again";
}

TEST_F(AlienTest, TheAlienHurtsTheHeroByHeartsAndTheLastTouchEndsTheGame)
{
    const struct {
        // One heart goes per touch, and the count saved is 3 for 3 left but 0 for 2 or fewer, as
        // with the paws.
        double lives, livesAfter, heartsSaved;
    } cases[] = {{4, 3, 3}, {3, 2, 0}, {2, 1, 0}, {1, 0, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.lives);
        EnterFinal();
        SetLives(k.lives);
        Hover(3);
        PlaceHero(580, 300);
        Steps(1);
        EXPECT_EQ(Lives(), k.livesAfter);
        EXPECT_TRUE(Saved(Key("hearts", k.heartsSaved))) << SaveText();
        EXPECT_EQ(HorizontalThrow(), -1) << "left of the alien";
        EXPECT_EQ(VerticalThrow(), 1) << "below it";
        const bool over = k.lives == 1;
        EXPECT_EQ(Global("perdeu").Equals(1), over);
        // The flag must fall to 0 at the game over and stay set after the other touches, so both
        // directions are checked in one line.
        EXPECT_EQ(Global("tocaDead").Equals(0), over);
        if (over) {
            EXPECT_TRUE(Global("controles").Equals(0));
            EXPECT_TRUE(Global("contaTempo").Equals(0));
            EXPECT_EQ(Read(Hero(), Builtin::alarm, 1), 420);
            EXPECT_EQ(Var(alien, Instance::shakeBoss), 0);
            EXPECT_TRUE(Saved("Total=")) << SaveText();
            // The total time is saved at the game over, while no time for this room is.
            EXPECT_FALSE(Saved("room_level_final=")) << SaveText();
            // Once over, a touch does nothing.
            PlaceHero(580, 300);
            Steps(1);
            EXPECT_EQ(HorizontalThrow(), 0);
        }
        TearDown();
    }
}

TEST_F(AlienTest, TheLastStompDefeatsTheAlienHandsOutTheRewardsAndEndsTheGame)
{
    // The maximum grows by one heart up to 5: 3 gives 4, 5 stays 5 and 7 is brought down to 5. The
    // second hero is handed out only where player is 0. The level takes 120, which is stored when
    // no time was kept or a longer one was (150), while a shorter one (95) stays.
    const struct {
        double maxHearts, player;
        double heartsAfter;
        bool newHero;
        const char* storedTime;
        double levelTime, savedTime;
    } cases[] = {
        {3, 0, 4, true, nullptr, 120, 120},
        {5, 1, 5, false, "95", 120, 95},
        {7, 1, 5, false, "150", 120, 120},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "maxHearts " << k.maxHearts << " player " << k.player);
        // The earlier best time goes in with the starting save, in the form Key builds, so that
        // the comparison on defeat reads it as any stored time. Without one the game starts from
        // an empty save.
        EnterFinal(k.storedTime ? std::string("[Tempo]\r\nroom_level_final=\"") + k.storedTime + ".000000\"\r\n" : "");
        SetLives(2);
        game::SetGlobal(Global::maxHearts, k.maxHearts);
        game::SetGlobal(Global::player, k.player);
        game::SetOn(FirstOf(object::oClock), Instance::levelTime, k.levelTime);
        const double score = Read(alien, Builtin::score);
        const double killed = Global("enemiesKilled").Real();
        Hover(2);
        // With the energy already spent, a single stomp in the unprotected phase is the last one.
        game::SetOn(alien, Instance::energia, 0);
        PlaceHero(620, 150);
        Steps(1);
        EXPECT_TRUE(Global("ganhou").Equals(1));
        EXPECT_TRUE(Global("controles").Equals(0));
        EXPECT_TRUE(Global("contaTempo").Equals(0));
        EXPECT_TRUE(Global("maxHearts").Equals(k.heartsAfter));
        // The hearts are filled up to the new maximum, whatever was left of them; the fight ended
        // with 2.
        EXPECT_EQ(Lives(), k.heartsAfter);
        EXPECT_EQ(Read(alien, Builtin::score), score + 1000);
        EXPECT_TRUE(Global("enemiesKilled").Equals(killed + 1));
        EXPECT_EQ(Var(alien, Instance::acertouChefe), 1);
        EXPECT_EQ(Var(alien, Instance::voa), 0);
        EXPECT_EQ(Var(alien, Instance::mostraPontos), 1);
        EXPECT_EQ(Var(alien, Instance::vivo), 0);
        EXPECT_EQ(Read(alien, Builtin::alarm, 2), 960);
        EXPECT_EQ(Read(alien, Builtin::alarm, 3), 60);
        EXPECT_EQ(HorizontalThrow(), 1);
        ASSERT_EQ(Count(object::oCoracaoExtra), 1);
        EXPECT_EQ(FirstOf(object::oCoracaoExtra)->m_xstart, 480);
        // When both rewards come, the heart starts higher, at -364, and the new hero takes the
        // place at -128 that the heart has when it comes alone.
        EXPECT_EQ(FirstOf(object::oCoracaoExtra)->m_ystart, k.newHero ? -364 : -128);
        EXPECT_EQ(Count(object::oNovoPersonagem), k.newHero ? 1 : 0);
        if (k.newHero) {
            EXPECT_EQ(FirstOf(object::oNovoPersonagem)->m_ystart, -128);
        }
        EXPECT_TRUE(Saved("Menina=\"1.000000\"")) << SaveText();
        EXPECT_TRUE(Saved(Key("MaximoCoracoes", k.heartsAfter))) << SaveText();
        EXPECT_TRUE(Saved(Key("hearts", k.heartsAfter))) << SaveText();
        EXPECT_TRUE(Saved(Key("room_level_final", k.savedTime))) << SaveText();
        EXPECT_TRUE(Saved(Key("InimigosEliminados", killed + 1))) << SaveText();
        // Platforms over the floor wherever the alien's shape there meets a
        // wall: the arena's floor at y 448 is whole, so at every 64 pixels
        // from 0 to 960.
        std::set<float> columns;
        // The columns go into a set, so their order is of no account and two platforms in one
        // column would count once. Multiples of 64 are exact as floats, which makes comparing the
        // sets reliable.
        for (CInstance* platform : AllOf(object::oPlataformaEspecial)) {
            EXPECT_EQ(platform->m_ystart, 448);
            columns.insert(platform->m_xstart);
        }
        std::set<float> expected;
        // Sixteen columns from 0 to 15 × 64 = 960, so the last one starts at the room's right
        // edge.
        for (int i = 0; i < 16; ++i) expected.insert(i * 64.0f);
        EXPECT_EQ(columns, expected);
        EXPECT_EQ(Var(alien, Instance::intervalo), 64);

        // It falls to the ground; touches no longer count.
        PlaceHero(620, 150);
        Steps(1);
        EXPECT_EQ(Count(object::oCoracaoExtra), 1);
        // With the touch step before it this makes 59 of alarm 3's 60 frames; the next step saves
        // the level's state.
        Steps(58);
        EXPECT_FALSE(Saved("Level50=\"2.000000\""));
        Steps(1);
        EXPECT_TRUE(Saved("Level50=\"2.000000\"")) << SaveText();
        EXPECT_EQ(Var(alien, Instance::vsp), 0) << "on the ground";
        // 60 + 899 = 959 frames of alarm 2's 960, so the room change must still be one step away.
        Steps(899);
        EXPECT_EQ(Count(object::oTransicao), 0);
        Steps(1);
        ASSERT_EQ(Count(object::oTransicao), 1);
        EXPECT_TRUE(Global("targetRoom").Equals(room::room_story_final)) << "the last room of the game";
        EXPECT_EQ(Var(FirstOf(object::oTransicao), Instance::salaDestino), room::room_story_final);
        TearDown();
    }
}

// The sounds the alien's touches make, each heard only while the music
// plays unpaused; the game over and the defeat also fade the music out.
std::vector<double> g_alienSounds;
// The replacements are plain functions of the runner's signature with no place for a test's own
// data, so what they record and the answer they give are kept in globals, reset for each run.
int g_alienFades = 0;
double g_alienPaused = 0;

// Notes the first argument, the sound asked for, and plays nothing. The result's old value is
// released before it is overwritten, and the 1 returned stands for the started sound.
void SpyPlay(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_alienSounds.push_back(game::Value::Of(args[0]).Real());
    RValue_Release(&result);
    result = RValue_MakeReal(1);
}
void SpyGain(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ++g_alienFades;
    RValue_Release(&result);
    result = RValue_MakeReal(0);
}
// Says that anything asked about is playing, so the paused answer alone decides whether a touch is
// heard.
void SpyPlaying(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_Release(&result);
    result = RValue_MakeReal(1);
}
// Gives the answer the running case has chosen, 0 or 1.
void SpyPaused(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_Release(&result);
    result = RValue_MakeReal(g_alienPaused);
}

TEST_F(AlienTest, ItsTouchesSoundOnlyWhileTheMusicIsHeard)
{
    namespace sound = game_assets::sound;
    const struct {
        const char* what;
        // The hero's height, the phase, the energy and the hearts together pick one outcome: y 150
        // in phase 2 is a stomp, or the defeat when the energy is 0; y 300 is a hurt, or the game
        // over with one heart left.
        double heroY, phase, energia, lives;
        int sound;
        bool fades;
    } cases[] = {
        {"a stomp", 150, 2, 3, 3, sound::xEnemy, false},
        {"a hurt", 300, 3, 3, 3, sound::xDamage, false},
        {"the game over", 300, 3, 3, 1, sound::xGameOver, true},
        {"the defeat", 150, 2, 0, 3, sound::xBossSuccess, true},
    };
    for (const auto& k : cases) {
        for (const double paused : {0.0, 1.0}) {
            SCOPED_TRACE(testing::Message() << k.what << (paused > 0 ? ", paused" : ""));
            EnterFinal();
            // Replaced after the entry and before the touch, so the start-up runs with the game's
            // own sound functions and only the step under test is recorded.
            Function_Replace("audio_play_sound", SpyPlay);
            Function_Replace("audio_sound_gain", SpyGain);
            Function_Replace("audio_is_playing", SpyPlaying);
            Function_Replace("audio_is_paused", SpyPaused);
            g_alienSounds.clear();
            g_alienFades = 0;
            g_alienPaused = paused;
            SetLives(k.lives);
            Hover(k.phase);
            game::SetOn(alien, Instance::energia, k.energia);
            PlaceHero(620, k.heroY);
            Steps(1);
            // Looked for among all sounds noted, since the same step may play others as well.
            const bool heard = std::find(g_alienSounds.begin(), g_alienSounds.end(), k.sound) != g_alienSounds.end();
            EXPECT_EQ(heard, paused == 0);
            // A fade is expected only for the game over and the defeat, and not even then while
            // paused.
            EXPECT_EQ(g_alienFades > 0, paused == 0 && k.fades);
            TearDown();
        }
    }
}

// ---- the ray ----------------------------------------------------------------

TEST_F(AlienTest, TheRayFormsHangsFourSecondsFadesAndGoes)
{
    EnterFinal();
    Hover(3, 700);
    // Made by hand, without waiting for the alien's attack, while the alien hovers in its rest
    // phase with its timers off and adds no ray of its own.
    CInstance* ray = Create(object::oRaioEnergia, 600, 100);
    EXPECT_EQ(ray->m_spriteIndex, sprite::sRaioEnergiaChegando);
    EXPECT_FLOAT_EQ(ray->m_imageSpeed, 0.3f);
    const int formed = StepsUntil([&] { return ray->m_spriteIndex == sprite::sRaioEnergia; }, 100);
    // 34 frames at 0.3 images a frame come to 10.2 images; the fading below takes 34 frames as
    // well.
    EXPECT_EQ(formed, 34);
    const int fading = StepsUntil([&] { return ray->m_spriteIndex == sprite::sRaioEnergiaSaindo; }, 300);
    // Counted from the ray's making, so the 240 frames include the forming: 206 are left for the
    // formed ray.
    EXPECT_EQ(formed + fading, 240);
    EXPECT_EQ(ray->m_imageIndex, 0);
    // The formed ray keeps setting its shake to 5. Once it fades only the decay is left, here
    // applied twice: 5 × 0.81 = 4.05.
    EXPECT_DOUBLE_EQ(Var(ray, Instance::shakeRaio), 5 * 0.9 * 0.9) << "no longer set once fading";
    Steps(33);
    ASSERT_EQ(Count(object::oRaioEnergia), 1);
    Steps(1);
    EXPECT_EQ(Count(object::oRaioEnergia), 0);
}

TEST_F(AlienTest, TheRayHurtsOnlyWhileFormedAndTheLastHeartStartsTheDeath)
{
    // Only the formed sprite hurts, and not while the alien recovers. The last heart is lost
    // without a throw, unlike the last touch of a paw or of the alien, so its row expects 0.
    const struct {
        const char* what;
        int sprite;
        double lives;
        bool alienRecovers;
        double livesAfter;
        int thrown;
    } cases[] = {
        {"formed", sprite::sRaioEnergia, 4, false, 3, -1},
        {"forming", sprite::sRaioEnergiaChegando, 4, false, 4, 0},
        {"fading", sprite::sRaioEnergiaSaindo, 4, false, 4, 0},
        {"formed while the alien recovers", sprite::sRaioEnergia, 4, true, 4, 0},
        {"formed, the last heart", sprite::sRaioEnergia, 1, false, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EnterFinal();
        Hover(3, 700);
        game::SetOn(alien, Instance::acertouChefe, k.alienRecovers ? 1 : 0);
        SetLives(k.lives);
        PlaceHero(300, 380);
        CInstance* ray = Create(object::oRaioEnergia, 310, 300);
        // The sprite is the ray's stage, so setting it puts the ray straight into the one under
        // test without running the frames before it.
        Write(ray, Builtin::sprite_index, k.sprite);
        Steps(1);
        EXPECT_EQ(Lives(), k.livesAfter);
        EXPECT_EQ(HorizontalThrow(), k.thrown);
        if (k.thrown != 0) {
            EXPECT_EQ(VerticalThrow(), 1) << "below the ray's origin";
            EXPECT_TRUE(Saved("hearts=\"3.000000\"")) << SaveText();
            EXPECT_DOUBLE_EQ(Var(ray, Instance::shake), 27);
            EXPECT_EQ(Read(Hero(), Builtin::alarm, 2), 120);
        }
        if (k.livesAfter == 0) {
            EXPECT_TRUE(Global("perdeu").Equals(1));
            EXPECT_TRUE(Global("tocaDead").Equals(0));
            EXPECT_EQ(Read(Hero(), Builtin::alarm, 1), 420);
            EXPECT_TRUE(Saved("hearts=\"0.000000\"")) << SaveText();
            EXPECT_EQ(Var(ray, Instance::shake), 0);
        }
        TearDown();
    }
}

// ---- the shot ---------------------------------------------------------------

TEST_F(AlienTest, TheShotAimsOnceAtTheHeroAndFliesStraightAtSix)
{
    EnterFinal();
    Hover(3, 700);
    PlaceHero(192, 414);
    CInstance* shot = Create(object::oProjetil, 768, 192);
    EXPECT_FLOAT_EQ(shot->m_imageSpeed, 0.3f);
    // No step has run since the shot was made, so its speeds come from the aim taken at its
    // making. The way to the hero is (-576, 222), about 617.3 long, which at speed 6 gives about
    // -5.60 across and 2.16 down.
    const double dx = 192 - 768, dy = 414 - 192, length = std::hypot(dx, dy);
    EXPECT_NEAR(shot->m_speed, 6, 1e-4);
    EXPECT_NEAR(shot->m_hspeed, 6 * dx / length, 1e-3);
    EXPECT_NEAR(shot->m_vspeed, 6 * dy / length, 1e-3);
    // The hero leaves the line of fire; a shot that aimed again would turn toward the new place.
    PlaceHero(700, 414);
    Steps(10);
    // Ten frames at speed 6 are 60 pixels along the first line, which puts the shot near (712.0,
    // 213.6). The tolerance is wider here because float steps add up.
    EXPECT_NEAR(shot->m_x, 768 + 60 * dx / length, 0.05) << "never re-aimed";
    EXPECT_NEAR(shot->m_y, 192 + 60 * dy / length, 0.05);
}

TEST_F(AlienTest, TheShotHurtsUnlessHarmlessAndTheLastHeartStartsTheDeath)
{
    const struct {
        const char* what;
        double lives;
        bool won, alienRecovers, invulnerable;
        // -1 in heartsSaved marks the rows where the shot is harmless: there must be no throw and
        // no save file.
        double livesAfter, heartsSaved;
    } cases[] = {
        {"four hearts", 4, false, false, false, 3, 3},
        {"two hearts", 2, false, false, false, 1, 0},
        {"the last heart", 1, false, false, false, 0, 0},
        {"the level won", 4, true, false, false, 4, -1},
        {"the alien recovering", 4, false, true, false, 4, -1},
        {"the hero invulnerable", 4, false, false, true, 4, -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EnterFinal();
        // Whatever the entry saved is removed, so the file's presence tells whether the hit saved.
        std::filesystem::remove(SavePath());
        Hover(3, 700);
        SetLives(k.lives);
        game::SetGlobal(Global::ganhou, k.won ? 1 : 0);
        game::SetOn(alien, Instance::acertouChefe, k.alienRecovers ? 1 : 0);
        game::SetGlobal(Global::tocouInimigo, k.invulnerable ? 1 : 0);
        PlaceHero(200, 414);
        CInstance* shot = Create(object::oProjetil, 180, 380);
        // The shot would fly off along its aim; with its speeds at 0 it stays where it overlaps
        // the hero.
        Write(shot, Builtin::hspeed, 0);
        Write(shot, Builtin::vspeed, 0);
        Steps(1);
        EXPECT_EQ(Lives(), k.livesAfter);
        if (k.heartsSaved < 0) {
            EXPECT_EQ(HorizontalThrow(), 0);
            EXPECT_FALSE(std::filesystem::exists(SavePath()));
        } else {
            EXPECT_TRUE(Saved(Key("hearts", k.heartsSaved))) << SaveText();
        }
        // The throw and the shake are checked only for a hit the hero survives; the last heart has
        // its own checks below.
        if (k.livesAfter > 0 && k.livesAfter < k.lives) {
            EXPECT_EQ(HorizontalThrow(), 1) << "right of the shot";
            EXPECT_DOUBLE_EQ(Var(shot, Instance::shake), 27);
        }
        if (k.livesAfter == 0) {
            EXPECT_TRUE(Global("perdeu").Equals(1));
            EXPECT_EQ(Read(Hero(), Builtin::alarm, 1), 420);
            EXPECT_TRUE(Saved("[Tempo]")) << SaveText();
        }
        EXPECT_EQ(Count(object::oProjetil), 1) << "a hit does not end the shot";
        TearDown();
    }
}

TEST_F(AlienTest, AShotGoesOnceOutsideTheMarginUnlessItsShakeStillRuns)
{
    EnterFinal();
    Hover(3, 700);
    // The margin is 128 pixels beyond the room's edge: -129 is just outside it, -127 just inside,
    // and -300 is well outside but gets a running shake.
    CInstance* quiet = Create(object::oProjetil, -129, 300);
    CInstance* shaking = Create(object::oProjetil, -300, 300);
    CInstance* inside = Create(object::oProjetil, -127, 300);
    for (CInstance* shot : {quiet, shaking, inside}) {
        // Without a speed of their own the three shots keep their places, so only the margin and
        // the shake decide which of them goes.
        Write(shot, Builtin::hspeed, 0);
        Write(shot, Builtin::vspeed, 0);
    }
    game::SetOn(shaking, Instance::shake, 30);
    // Copied while the instance is sure to exist; once the shot is gone its pointer must not be
    // read.
    const int shakingId = shaking->m_id;
    Steps(1);
    EXPECT_EQ(Count(object::oProjetil), 2);
    EXPECT_TRUE(inside->IsLive());
    EXPECT_TRUE(shaking->IsLive());
    // 30 × 0.9^251 is the first shake at or below the tolerance.
    Steps(250);
    EXPECT_EQ(Count(object::oProjetil), 2);
    Steps(1);
    EXPECT_EQ(Count(object::oProjetil), 1);
    // The shot left over must be the one inside the margin, as its id is not that of the shaking
    // one.
    EXPECT_NE(FirstOf(object::oProjetil)->m_id, shakingId);
}

}  // namespace
