// The first three bosses and the octopus's tentacle in their arenas through
// the game's turn: the hero put where a landing or a side touch happens, the
// steps run, and the boss, the hero, the globals, the save file and the
// room route read back.

#include <gtest/gtest.h>

#include <string>

#include "game/bosses/boss_common.h"
#include "game/link/game_code.h"
#include "game/progress/play_time.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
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
using game::GetOn;
using game::Global;
using game::Instance;
using game::SetOn;
using level_test::g_granted;

// The tests share one pattern: enter an arena, run it with the hero out of reach until an alarm or
// position is due, put the hero on the boss for a single step, then read back what that step
// changed. Counts are in steps, 60 to a second, and the expected values are those left once the
// whole step has run.
class BossTest : public level_test::LevelTest {
protected:
    // The arena entered as the map leaves the game: two hearts, the first
    // hero, English, Steam's achievements spied.
    void EnterArena(int arena, const std::string& save = "")
    {
        Start(save);
        // The globals are set before RoomGoto, so whatever the arena creates on entry already
        // finds them. A test that needs another value, such as a different maxHearts, has to
        // change it after EnterArena returns.
        game::SetGlobal(Global::maxHearts, 2);
        game::SetGlobal(Global::paused, 0);
        game::SetGlobal(Global::detalhes, 1);
        game::SetGlobal(Global::player, 0);
        game::SetGlobal(Global::idioma, "ingles");
        game::SetGlobal(Global::comoJogar, 0);
        RoomGoto(arena);
        Steps(1);
        // A fatal check leaves this method alone, not the test that called it, so callers still
        // check the boss they look up.
        ASSERT_EQ(Run_RoomIndex, arena);
        Function_Replace("steam_get_achievement", level_test::SpyGetAchievement);
        Function_Replace("steam_set_achievement", level_test::SpySetAchievement);
        // Cleared last, so that the list holds what the test itself brings about and nothing
        // granted by an earlier arena in the same test.
        g_granted.clear();
    }
    // The hero put at (x, y) at rest; its own step runs before the boss's.
    void PutHero(double x, double y)
    {
        Hero()->SetPosition(static_cast<float>(x), static_cast<float>(y));
        // With both speeds zeroed, the hsp and vsp read after the next step come from that step
        // alone: a throw, a knock-back, or plain gravity, which leaves a vsp of 0.4.
        SetOn(Hero(), Instance::vsp, 0);
        SetOn(Hero(), Instance::hsp, 0);
    }
    // Out of every boss's reach, above the room.
    void ParkHero() { PutHero(480, -1000); }
    void StepsParked(int frames)
    {
        // The hero is put back before each step because gravity would otherwise pull him down
        // towards the arena during a long wait. The boss's alarms and movement run on as usual
        // meanwhile.
        for (int n = 0; n < frames; ++n) {
            ParkHero();
            Steps(1);
        }
    }
    // The boss of the arena one landing from its defeat, with seven enemies
    // already beaten and the clock at 95 s of the level and 7200 s in all;
    // null where the arena lacks the boss or its clock.
    CInstance* ArmedForDefeat(int arena, int bossObject)
    {
        EnterArena(arena);
        CInstance* boss = FirstOf(bossObject);
        if (boss == nullptr) return nullptr;
        // Forty steps let the boss leave its starting state before it is touched; the frog, for
        // one, has by then fallen onto the ground.
        StepsParked(40);
        // Zero energia is not yet a defeat. The three hits take it from 3 to 0, and it is the next
        // landing outside a recovery that wins, so this stands in for the first three landings.
        SetOn(boss, Instance::energia, 0);
        game::SetGlobal(Global::enemiesKilled, 7);
        CInstance* clock = FirstOf(object::oClock);
        if (clock == nullptr) return nullptr;
        SetOn(clock, Instance::levelTime, 95);
        SetOn(clock, Instance::totalTime, 7200);
        return boss;
    }
    // One step with the hero put `above` pixels over the boss's origin.
    void LandOn(CInstance* boss, double above, double dx = 0)
    {
        PutHero(boss->m_x + dx, boss->m_y - above);
        // Exactly one step, so a landing costs one tick of every running alarm. The waits in the
        // tests count it: 100 parked steps and one landing take an alarm of 240 to 139.
        Steps(1);
    }
    double HeroVar(Instance v) { return Var(Hero(), v); }
    // A plain search through the whole save text, blind to sections: a line counts as saved
    // wherever it stands. The number must be written as the save writes it, with six decimals.
    bool Saved(const std::string& line) { return SaveText().find(line) != std::string::npos; }
    double Lives() { return Read(Hero(), Builtin::lives); }
    void SetLives(double n) { Write(Hero(), Builtin::lives, n); }
};

// ---- the frog -------------------------------------------------------------------

TEST_F(BossTest, TheFrogTakesThreeHitsWithRecoveriesAndTheFourthLandingEndsTheLevelInItsStoryRoom)
{
    EnterArena(room::room_level10);
    CInstance* frog = FirstOf(object::oInimigoBoss1);
    ASSERT_NE(frog, nullptr);
    EXPECT_EQ(frog->m_x, 832);
    EXPECT_EQ(Var(frog, Instance::boss), 1);
    EXPECT_EQ(Var(frog, Instance::moveSpeed), 3);
    EXPECT_EQ(frog->GetAlarm(0), 120);
    EXPECT_EQ(frog->GetAlarm(1), 120);
    // The defeat at the end adds one to this, hence the 5 expected there; the hits before it must
    // leave the count alone.
    game::SetGlobal(Global::enemiesKilled, 4);
    StepsParked(40);
    EXPECT_NEAR(frog->m_y, 408, 1) << "fallen onto the ground, its feet 40 below its origin";
    EXPECT_EQ(frog->m_spriteIndex, sprite::sSapo);

    // A hero exactly 100 above is a side touch; past that it is a landing.
    game::SetGlobal(Global::tocouInimigo, 1);
    // With tocouInimigo at 1 the hero is invulnerable, so this side touch costs him no heart. It
    // is set back to 0 before the real landing.
    LandOn(frog, 100);
    EXPECT_EQ(Var(frog, Instance::energia), 3) << "exactly 100 above: a side touch";
    game::SetGlobal(Global::tocouInimigo, 0);

    LandOn(frog, 110);
    EXPECT_EQ(Var(frog, Instance::energia), 2);
    EXPECT_EQ(Var(frog, Instance::acertouChefe), 1);
    EXPECT_EQ(frog->GetAlarm(4), 240);
    EXPECT_EQ(frog->m_spriteIndex, sprite::sSapoDanoLeve);
    // Thrown at its jump speed of 10; the hero's own step (after the frog's)
    // then takes its friction off hsp and cuts the rise of a released jump.
    EXPECT_EQ(HeroVar(Instance::hsp), 9.5) << "level with the frog: thrown right";
    EXPECT_EQ(HeroVar(Instance::vsp), -2.5) << "thrown up";

    // The recovery alarm stands at 240 after the hit. These 100 steps and the landing's own step
    // leave 139, which shows that a landing during the recovery neither hurts the frog nor starts
    // its alarm anew.
    StepsParked(100);
    LandOn(frog, 110, -20);
    EXPECT_EQ(Var(frog, Instance::energia), 2) << "recovering: no damage";
    EXPECT_EQ(frog->GetAlarm(4), 139) << "the recovery is not restarted";
    EXPECT_EQ(HeroVar(Instance::hsp), -9.5) << "still thrown, away from the frog";
    EXPECT_EQ(frog->GetAlarm(0), -1) << "no turning while recovering";

    // 139 less 138 leaves 1, so the alarm runs out within the landing's own step. The hit counts,
    // which shows that the alarm is handled before the touch in that step.
    StepsParked(138);
    LandOn(frog, 110);
    EXPECT_EQ(Var(frog, Instance::energia), 1) << "the first landing after the recovery hits";
    // The same edge without a landing in between: 239 parked steps leave 1 of the 240, and the
    // landing is the 240th step.
    StepsParked(239);
    LandOn(frog, 110);
    EXPECT_EQ(Var(frog, Instance::energia), 0);
    StepsParked(100);
    LandOn(frog, 110);
    EXPECT_EQ(Var(frog, Instance::energia), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(HeroVar(Instance::vsp)), 0.4f) << "spent and recovering: not even a throw";
    EXPECT_TRUE(Global("ganhou").Equals(0));

    StepsParked(138);
    LandOn(frog, 110);
    EXPECT_TRUE(Global("ganhou").Equals(1)) << "the fourth landing defeats it";
    EXPECT_TRUE(Global("controles").Equals(0));
    EXPECT_TRUE(Global("enemiesKilled").Equals(5));
    EXPECT_EQ(Var(frog, Instance::mostraPontos), 1);
    EXPECT_EQ(Var(frog, Instance::vivo), 0);
    EXPECT_EQ(frog->GetAlarm(3), 60);
    EXPECT_EQ(frog->GetAlarm(2), 840);
    EXPECT_EQ(Count(object::oCoracaoExtra), 1);

    // Alarm 3 was armed at 60 and alarm 2 at 840 by the defeat. After these 60 steps the level is
    // saved; 779 more make 839, still without a transition, and the single step after them is the
    // 840th.
    StepsParked(60);
    EXPECT_TRUE(Saved("Level10=\"2.000000\"")) << SaveText();
    EXPECT_TRUE(Saved("Level11=\"1.000000\"")) << SaveText();
    EXPECT_EQ(Count(object::oTransicao), 0) << "the room change waits fourteen seconds";
    StepsParked(779);
    EXPECT_EQ(Count(object::oTransicao), 0);
    StepsParked(1);
    ASSERT_EQ(Count(object::oTransicao), 1);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_story_boss1));
    EXPECT_TRUE(GetOn(FirstOf(object::oTransicao), Instance::salaDestino).Equals(room::room_story_boss1));
    // The transition takes some frames of its own before the room changes. The bound of 600 keeps
    // a room change that never comes from hanging the test; the check below then fails.
    for (int n = 0; n < 600 && Run_RoomIndex != room::room_story_boss1; ++n) Steps(1);
    EXPECT_EQ(Run_RoomIndex, room::room_story_boss1);
}

// The first four numbers are the state set before the touch, the rest what one step must make of
// it. tocouInimigo protects the hero, acertouChefe marks the frog as recovering, and tocaDead at 0
// means that the death sequence has already begun.
struct TouchRow {
    const char* what;
    double lives, tocouInimigo, acertouChefe, tocaDead;
    double livesAfter;
    bool thrown, gameOver;
};

TEST_F(BossTest, ASideTouchOfTheFrogHurtsTheHeroOnlyWhenNeitherIsProtected)
{
    EnterArena(room::room_level10);
    CInstance* frog = FirstOf(object::oInimigoBoss1);
    StepsParked(40);
    const TouchRow rows[] = {
        {"a life to spare", 3, 0, 0, 1, 2, true, false},
        {"hero invulnerable", 3, 1, 0, 1, 3, true, false},
        {"frog recovering", 3, 0, 1, 1, 3, true, false},
        {"death sequence under way", 1, 0, 0, 0, 1, false, false},
        {"the last life", 1, 0, 0, 1, 0, true, true},
    };
    for (const TouchRow& row : rows) {
        SCOPED_TRACE(row.what);
        SetLives(row.lives);
        game::SetGlobal(Global::tocouInimigo, row.tocouInimigo);
        game::SetGlobal(Global::tocaDead, row.tocaDead);
        SetOn(frog, Instance::acertouChefe, row.acertouChefe);
        // The rows share one frog and one hero, so what an earlier touch left is wiped. The first
        // row leaves a shake of 27 and a hero alarm of 120, which would spoil the 0 and -1
        // expected of the second.
        SetOn(frog, Instance::shakeBoss, 0);
        Hero()->SetAlarm(2, -1);
        // Standing on the ground at the frog's left.
        PutHero(frog->m_x - 80, frog->m_y - 32);
        Steps(1);
        EXPECT_EQ(Lives(), row.livesAfter);
        if (row.thrown) {
            // Thrown left and up at 10, then the hero's own step.
            EXPECT_EQ(HeroVar(Instance::hsp), -9.5);
            EXPECT_EQ(HeroVar(Instance::vsp), -2.5);
        } else {
            EXPECT_EQ(HeroVar(Instance::hsp), 0);
        }
        // Losing the last life is not counted as being hurt: going from 3 lives to 2 arms the
        // 120-step alarm and the shake, while going from 1 to 0 arms alarm 1 at 420 and leaves
        // both of those alone.
        const bool hurt = row.livesAfter < row.lives && !row.gameOver;
        EXPECT_EQ(Hero()->GetAlarm(2), hurt ? 120 : -1);
        EXPECT_DOUBLE_EQ(Var(frog, Instance::shakeBoss), hurt ? 27 : 0) << "30, then its first decay";
        if (row.gameOver) {
            EXPECT_TRUE(Global("perdeu").Equals(1));
            EXPECT_EQ(Hero()->GetAlarm(1), 420);
        }
    }
    // No side touch in the table costs the frog any energia, not even the ones that cost the hero
    // nothing.
    EXPECT_EQ(Var(frog, Instance::energia), 3);
}

TEST_F(BossTest, TheFrogTurnsToTheHeroShiftingOnlyOnARealTurnAndJumpsOnlyFromTheGround)
{
    EnterArena(room::room_level10);
    CInstance* frog = FirstOf(object::oInimigoBoss1);
    StepsParked(40);
    struct Turn {
        double heroDx;
        double xscaleBefore, shift, xscaleAfter, lado;
    };
    // Turning from scale 1 to -1 moves the frog from 480 to 512, and turning back moves it from
    // 480 to 448. Where it already faces the hero it stays at 480. A hero at the very same x
    // counts as being on the left, as the last row shows.
    const Turn turns[] = {{-200, 1, 0, 1, 0}, {200, 1, 32, -1, 1}, {200, -1, 0, -1, 1}, {0, -1, -32, 1, 0}};
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.heroDx);
        frog->SetPosition(480, 448);
        Write(frog, Builtin::image_xscale, t.xscaleBefore);
        PutHero(480 + t.heroDx, -1000);
        frog->SetAlarm(0, 1);
        // Alarm 1, the order to jump, is switched off so that no jump moves the frog while its
        // shift is measured. Alarm 0 at 1 makes the turn fall due in the very next step.
        frog->SetAlarm(1, -1);
        Steps(1);
        EXPECT_EQ(frog->m_x, 480 + t.shift);
        EXPECT_EQ(Read(frog, Builtin::image_xscale), t.xscaleAfter);
        EXPECT_EQ(Var(frog, Instance::lado), t.lado);
        EXPECT_EQ(frog->GetAlarm(0), 120);
    }
    // An order to jump given in the air is dropped.
    frog->SetPosition(480, 300);
    SetOn(frog, Instance::vsp, 0);
    frog->SetAlarm(1, 1);
    StepsParked(1);
    EXPECT_EQ(Var(frog, Instance::pula), 0);
    EXPECT_GT(Var(frog, Instance::vsp), 0) << "falling, not jumping";
    // Time for the frog to come down from 300 and stand again, since the next order to jump counts
    // only from the ground.
    StepsParked(60);
    // From the ground it jumps with 15 or 12 and a speed of 2, 3 or 4.
    frog->SetAlarm(1, 1);
    StepsParked(1);
    // Both values are drawn at random, so the test accepts any member of each set and does not
    // depend on the seed.
    const double vsp = Var(frog, Instance::vsp), speed = Var(frog, Instance::moveSpeed);
    EXPECT_TRUE(vsp == -15 || vsp == -12) << vsp;
    EXPECT_TRUE(speed == 2 || speed == 3 || speed == 4) << speed;
}

// ---- every boss's defeat --------------------------------------------------------

struct DefeatRow {
    // above and dx say where a landing on that boss lies: the frog needs more than 100 above its
    // origin and the eagle more than 60, hence 110 and 80. notice is the object the defeat
    // creates, and room is the key of the level's best time in the save.
    int arena, boss, notice;
    double above, dx;
    const char* room;
    bool heartBonus;
};

const DefeatRow kDefeatRows[] = {
    {room::room_level10, object::oInimigoBoss1, object::oCoracaoExtra, 110, 0, "room_level10", true},
    {room::room_level20, object::oInimidoBoss2, object::oNado, 80, 0, "room_level20", false},
    {room::room_level30, object::oInimigoBoss3, object::oCoracaoExtra, 10, -100, "room_level30", true},
};

TEST_F(BossTest, EachBossDefeatScoresSavesTheLevelTimeGivesItsNoticeAndHeartAndArmsTheEnd)
{
    for (const DefeatRow& row : kDefeatRows) {
        SCOPED_TRACE(row.room);
        CInstance* boss = ArmedForDefeat(row.arena, row.boss);
        ASSERT_NE(boss, nullptr);
        // The defeat is worth 1000 points whichever boss it is, so 500 becomes 1500, both in the
        // score and in the saved HighScore.
        Write(boss, Builtin::score, 500);
        LandOn(boss, row.above, row.dx);
        ASSERT_TRUE(Global("ganhou").Equals(1));
        EXPECT_EQ(Read(boss, Builtin::score), 1500);
        EXPECT_TRUE(Saved("HighScore=\"1500.000000\"")) << SaveText();
        EXPECT_TRUE(Global("contaTempo").Equals(0));
        EXPECT_TRUE(Global("tempoAuxiliar").Equals(95));
        EXPECT_TRUE(Saved(std::string(row.room) + "=\"95.000000\"")) << SaveText();
        EXPECT_TRUE(Saved("InimigosEliminados=\"8.000000\"")) << SaveText();
        EXPECT_TRUE(Saved("Total=\"7200.000000\"")) << SaveText();
        // The whole list is compared, so a missing achievement, a repeated one or another order
        // fails as well.
        EXPECT_EQ(g_granted, (std::vector<std::string>{"NovicePlayer", "ExperiencedPlayer"}));
        ASSERT_EQ(Count(row.notice), 1);
        EXPECT_EQ(FirstOf(row.notice)->m_x, 480);
        EXPECT_EQ(FirstOf(row.notice)->m_y, -128);
        EXPECT_EQ(Var(boss, Instance::posicaoPontosX), boss->m_x);
        EXPECT_EQ(Var(boss, Instance::acertouChefe), 1);
        EXPECT_EQ(boss->GetAlarm(2), 840);
        EXPECT_EQ(boss->GetAlarm(3), 60);
        // The frog and the octopus raise the limit from 2 hearts to 3 and fill the lives up to it.
        // The eagle's defeat leaves the limit at 2, and the key must not appear in the save at
        // all.
        if (row.heartBonus) {
            EXPECT_TRUE(Global("maxHearts").Equals(3));
            EXPECT_EQ(Lives(), 3);
            EXPECT_TRUE(Saved("MaximoCoracoes=\"3.000000\"")) << SaveText();
            EXPECT_TRUE(Saved("hearts=\"3.000000\"")) << SaveText();
        } else {
            EXPECT_TRUE(Global("maxHearts").Equals(2));
            EXPECT_EQ(SaveText().find("MaximoCoracoes"), std::string::npos);
        }
        // Won: the next touch only throws the hero (the octopus) or nothing.
        const double energia = Var(boss, Instance::energia);
        // The same landing again, on a boss already beaten: it must not pay the 1000 points a
        // second time or take the energia below what the defeat left.
        LandOn(boss, row.above, row.dx);
        EXPECT_EQ(Read(boss, Builtin::score), 1500);
        EXPECT_EQ(Var(boss, Instance::energia), energia);
        // Ends this row's game, so that the next row starts from its own save, without the hearts,
        // times and counts this one has written.
        TearDown();
    }
}

TEST_F(BossTest, OnAndroidEachDefeatLogsAndPostsThePlayTimeTheEnemyCountAndTheMobileAchievements)
{
    for (const DefeatRow& row : kDefeatRows) {
        SCOPED_TRACE(row.room);
        CInstance* boss = ArmedForDefeat(row.arena, row.boss);
        ASSERT_NE(boss, nullptr);
        level_test::SpyMobileService();
        {
            // The platform and the log capture live just for this block, so the arena is entered
            // beforehand as usual and only the landing runs as Android.
            level_test::PlatformAs android(level_test::kAndroid);
            level_test::LogCapture log;
            LandOn(boss, row.above, row.dx);
            ASSERT_TRUE(Global("ganhou").Equals(1));
            EXPECT_NE(log.Text().find("Tempo total em milissegundos: 7200000\n"), std::string::npos) << log.Text();
        }
        // The posts are compared in order: the play time in milliseconds (7200 s times 1000), the
        // enemy count (7 and the boss), then the two achievements at 100.
        EXPECT_EQ(level_test::g_mobilePosts,
                  (std::vector<std::string>{std::string(game::kMobilePlayTimeBoard) + " 7200000",
                                            std::string(game::bosses::kMobileEnemiesBoard) + " 8",
                                            "CgkInovicePlayer00 100", "CgkIexperienced000 100"}));
        EXPECT_TRUE(g_granted.empty()) << "no Steam on Android";
        EXPECT_TRUE(Saved(std::string(row.room) + "=\"95.000000\"")) << SaveText();
        EXPECT_TRUE(Saved("InimigosEliminados=\"8.000000\"")) << SaveText();
        EXPECT_TRUE(Saved("Total=\"7200.000000\"")) << SaveText();
        TearDown();
    }
}

class BestTimeTest : public BossTest, public ::testing::WithParamInterface<std::pair<double, double>> { };

TEST_P(BestTimeTest, TheLowerOfTheStoredAndTheLevelTimeIsSavedAndAStoredZeroIsNoTime)
{
    const auto [stored, saved] = GetParam();
    // The stored time is written into the save before the game starts, in the save's own
    // six-decimal form, so that the defeat finds it as an earlier result.
    EnterArena(room::room_level10, "[Tempo]\r\nroom_level10=\"" + std::to_string(stored) + "\"\r\n");
    CInstance* frog = FirstOf(object::oInimigoBoss1);
    StepsParked(40);
    SetOn(frog, Instance::energia, 0);
    SetOn(FirstOf(object::oClock), Instance::levelTime, 95);
    LandOn(frog, 110);
    ASSERT_TRUE(Global("ganhou").Equals(1));
    EXPECT_EQ(Var(frog, Instance::melhorTempoFase), stored);
    EXPECT_EQ(Var(frog, Instance::salvaTempoFase), saved);
    EXPECT_TRUE(Saved("room_level10=\"" + std::to_string(saved) + "\"")) << SaveText();
}

// The level always takes 95 s here. A stored 80 is lower and stays, a stored 120 gives way to 95,
// and a stored 0 means no time yet, so 95 is saved rather than the lower number.
INSTANTIATE_TEST_SUITE_P(StoredAgainst95, BestTimeTest,
                         ::testing::Values(std::pair{0.0, 95.0}, std::pair{80.0, 80.0}, std::pair{120.0, 95.0},
                                           std::pair{95.0, 95.0}));

TEST_F(BossTest, ADefeatThatDoesNotBeatTheBestScoreLeavesTheTableAndAMaxedHeartCountStaysFive)
{
    // The 7 in the save differs from the best of 1000 reported below, so a HighScore line still
    // reading 7 proves that nothing was written, not that an equal value was written again.
    EnterArena(room::room_level10, "[Pontuacao]\r\nHighScore=\"7.000000\"\r\n");
    CInstance* frog = FirstOf(object::oInimigoBoss1);
    StepsParked(40);
    // Score 0 + 1000 equals a best of 1000: not beaten.
    Function_Replace("highscore_value", [](RValue& result, CInstance*, CInstance*, int, RValue*) {
        RValue_Release(&result);
        result = RValue_MakeReal(1000);
    });
    Write(frog, Builtin::score, 0);
    // Starting above the limit tells a cap from a skipped increase: one more heart would make 7
    // and no change would leave 6, but 5 is expected.
    game::SetGlobal(Global::maxHearts, 6);
    SetOn(frog, Instance::energia, 0);
    LandOn(frog, 110);
    ASSERT_TRUE(Global("ganhou").Equals(1));
    EXPECT_TRUE(Saved("HighScore=\"7.000000\"")) << SaveText();
    EXPECT_TRUE(Global("maxHearts").Equals(5));
    EXPECT_EQ(Lives(), 5);
}

// ---- the eagle ------------------------------------------------------------------

TEST_F(BossTest, TheEagleHoversThenClimbsDropsWithOneLandingShakeAndFliesAgain)
{
    EnterArena(room::room_level20);
    CInstance* eagle = FirstOf(object::oInimidoBoss2);
    ASSERT_NE(eagle, nullptr);
    EXPECT_EQ(eagle->GetAlarm(0), 30);
    EXPECT_EQ(eagle->GetAlarm(1), 120);
    StepsParked(60);
    EXPECT_LE(eagle->m_y, 192);
    EXPECT_EQ(Var(eagle, Instance::vsp), 0) << "hovering";
    // The 60 steps above and these 60 use up the 120 of alarm 1, which ends the hover.
    StepsParked(60);
    EXPECT_EQ(Var(eagle, Instance::voa), 0) << "alarm 1: the dive";
    double highest = eagle->m_y;
    int landed = -1, shakes = 0;
    // 178 steps cover the climb, the drop and the landing, and stop 2 short of the 180 after which
    // the eagle flies again.
    for (int n = 0; n < 178; ++n) {
        StepsParked(1);
        highest = std::min<double>(highest, eagle->m_y);
        if (landed < 0 && eagle->m_spriteIndex == sprite::sAguiaCaido) {
            landed = n;
            EXPECT_DOUBLE_EQ(Var(eagle, Instance::shakeBoss), 27);
        }
        // A shake starts at 30 and reads 27 after its first decay, so a value above 26.9 marks the
        // step in which one began. Each shake is thus counted once, however long it takes to fade.
        if (Var(eagle, Instance::tremeTela) == 0 && Var(eagle, Instance::shakeBoss) > 26.9) ++shakes;
    }
    // y grows downwards, so the highest point is the smallest y seen.
    EXPECT_LE(highest, 64);
    EXPECT_GE(landed, 0) << "it dropped to the ground";
    EXPECT_EQ(shakes, 1);
    StepsParked(2);
    EXPECT_EQ(Var(eagle, Instance::voa), 1) << "three seconds later it flies again";
    EXPECT_EQ(eagle->GetAlarm(1), 480);
}

TEST_F(BossTest, AStompGroundsTheEagleAndAHeroSixtyAboveIsASideTouch)
{
    EnterArena(room::room_level20);
    CInstance* eagle = FirstOf(object::oInimidoBoss2);
    StepsParked(60);
    game::SetGlobal(Global::tocouInimigo, 1);
    LandOn(eagle, 60);
    EXPECT_EQ(Var(eagle, Instance::energia), 3) << "exactly 60 above";
    EXPECT_EQ(HeroVar(Instance::vsp), -2.5) << "pushed up, then the hero's own step cuts the rise";
    game::SetGlobal(Global::tocouInimigo, 0);
    LandOn(eagle, 80);
    EXPECT_EQ(Var(eagle, Instance::energia), 2);
    EXPECT_EQ(Var(eagle, Instance::voa), 0);
    EXPECT_EQ(Var(eagle, Instance::sobe), 0);
    EXPECT_EQ(Var(eagle, Instance::tremeTela), 0);
    EXPECT_EQ(eagle->GetAlarm(4), 240);
    EXPECT_EQ(eagle->m_spriteIndex, sprite::sAguiaDanoLeve);
    // Stunned, it falls without a landing shake and ignores alarm 1.
    eagle->SetAlarm(1, 1);
    StepsParked(120);
    EXPECT_TRUE(Var(eagle, Instance::vsp) == 0 && eagle->m_y > 192) << "fallen onto something below";
    EXPECT_EQ(Var(eagle, Instance::shakeBoss), 0);
    EXPECT_EQ(Var(eagle, Instance::voa), 0);
    EXPECT_EQ(eagle->m_spriteIndex, sprite::sAguiaDanoLeve);
    // With the 120 steps before them these make the 240 of alarm 4, so the stun ends in the last
    // one. That step also arms alarm 1 at 30, which is why the eagle flies 30 steps later.
    StepsParked(120);
    EXPECT_EQ(Var(eagle, Instance::acertouChefe), 0) << "alarm 4 ends the stun";
    EXPECT_EQ(eagle->GetAlarm(1), 30);
    StepsParked(30);
    EXPECT_EQ(Var(eagle, Instance::voa), 1);
}

// ---- the octopus and its tentacles ----------------------------------------------

TEST_F(BossTest, TheOctopusRisesAndSinksOnItsTimerAndSendsTentaclesFromTheRightEdge)
{
    EnterArena(room::room_level30);
    CInstance* octopus = FirstOf(object::oInimigoBoss3);
    ASSERT_NE(octopus, nullptr);
    EXPECT_EQ(octopus->m_x, 768);
    EXPECT_EQ(octopus->GetAlarm(0), 600);
    EXPECT_EQ(octopus->GetAlarm(1), 180);
    StepsParked(64);
    EXPECT_EQ(octopus->m_y, 0) << "64 steps of 4 pixels up";
    // 64 and 115 make 179, one step short of alarm 1's 180, so no tentacle may be there yet.
    StepsParked(115);
    EXPECT_EQ(Count(object::oTentaculoPolvo), 0);
    StepsParked(1);
    ASSERT_EQ(Count(object::oTentaculoPolvo), 1) << "the first tentacle three seconds in";
    CInstance* tentacle = FirstOf(object::oTentaculoPolvo);
    EXPECT_EQ(tentacle->m_x, 960 - 4) << "created at the right edge, then its first sweep";
    const double y = tentacle->m_y;
    // The height is drawn from three values, and so is the wait for the next tentacle, so each is
    // checked against its set.
    EXPECT_TRUE(y == 128 || y == 200 || y == 256) << y;
    const int pause = octopus->GetAlarm(1);
    EXPECT_TRUE(pause == 60 || pause == 120 || pause == 180) << pause;
    // 180 steps have run, and these 420 complete the 600 of alarm 0. The way down again takes 64
    // steps of 4 pixels, back to 256, and with the 236 after it makes the 300 steps spent down.
    StepsParked(420);
    EXPECT_EQ(Var(octopus, Instance::sobe), 0) << "ten seconds up, then down";
    StepsParked(64);
    EXPECT_EQ(octopus->m_y, 256);
    StepsParked(236);
    EXPECT_EQ(Var(octopus, Instance::sobe), 1) << "five seconds down";
}

TEST_F(BossTest, LandingOnTheOctopusForcesItUpAndThrowsTheHeroLeftWhileTheTentaclesSink)
{
    EnterArena(room::room_level30);
    CInstance* octopus = FirstOf(object::oInimigoBoss3);
    StepsParked(100);
    CInstance* tentacle = Create(object::oTentaculoPolvo, 900, 600);
    // Set to sinking first, so that the rise read after the landing can be put down to the
    // landing.
    SetOn(octopus, Instance::sobe, 0);
    LandOn(octopus, 10, 60);
    EXPECT_EQ(Var(octopus, Instance::energia), 2);
    EXPECT_EQ(Var(octopus, Instance::sobe), 1);
    EXPECT_EQ(octopus->GetAlarm(0), 600);
    EXPECT_EQ(octopus->GetAlarm(4), 240);
    EXPECT_EQ(octopus->m_spriteIndex, sprite::sPolvoDanoLeve);
    EXPECT_EQ(HeroVar(Instance::hsp), -9.5) << "right of it, still thrown left";
    EXPECT_EQ(HeroVar(Instance::vsp), -2.5);
    const float tx = tentacle->m_x, ty = tentacle->m_y;
    StepsParked(1);
    EXPECT_EQ(tentacle->m_x, tx) << "held while the octopus recovers";
    EXPECT_EQ(tentacle->m_y, ty + 4);
    // Alarm 1 lapses during the recovery; alarm 4 restarts it a second later.
    octopus->SetAlarm(1, 1);
    StepsParked(1);
    EXPECT_EQ(octopus->GetAlarm(1), 0) << "fired and not armed again";
    EXPECT_EQ(Count(object::oTentaculoPolvo), 1);
    // Two steps have run since the hit, so these 238 complete the 240 of alarm 4. That alarm ends
    // the recovery and arms alarm 1 at 60, which starts the tentacles again.
    StepsParked(238);
    EXPECT_EQ(Var(octopus, Instance::acertouChefe), 0);
    EXPECT_EQ(octopus->GetAlarm(1), 60);
    EXPECT_EQ(octopus->m_spriteIndex, sprite::sPolvo);
}

TEST_F(BossTest, ASideTouchOfTheOctopusHurtsAndThrowsTheHeroLeftAndThenOnlyThrows)
{
    EnterArena(room::room_level30);
    CInstance* octopus = FirstOf(object::oInimigoBoss3);
    // With alarm 1 off the octopus sends no tentacle, so the heart lost below can come from its
    // own touch alone.
    octopus->SetAlarm(1, -1);
    SetLives(3);
    // Right of it and below the landing line (its y + 32).
    PutHero(octopus->m_x + 60, octopus->m_y + 100);
    Steps(1);
    EXPECT_EQ(Lives(), 2);
    EXPECT_EQ(Hero()->GetAlarm(2), 120);
    EXPECT_EQ(HeroVar(Instance::hsp), -9.5) << "thrown left at 10 though it stands on the right";
    EXPECT_DOUBLE_EQ(Var(octopus, Instance::shakeBoss), 27) << "its own shake, not the camera's";
    PutHero(octopus->m_x + 60, octopus->m_y + 100);
    // The first touch's 120-step alarm is still running, so this one throws the hero without
    // taking a second heart.
    Steps(1);
    EXPECT_EQ(Lives(), 2) << "invulnerable: only thrown";
    EXPECT_EQ(HeroVar(Instance::hsp), -9.5);
    EXPECT_EQ(Var(octopus, Instance::energia), 3);
}

TEST_F(BossTest, ATentacleHurtsAHeroItSweepsIntoWithTheCommonKnockBackAndItsOwnShake)
{
    EnterArena(room::room_level30);
    CInstance* octopus = FirstOf(object::oInimigoBoss3);
    octopus->SetAlarm(1, -1);
    StepsParked(2);
    SetLives(3);
    // The tentacle's mask is a strip from (70, 16) to (84, 96) of its picture.
    CInstance* tentacle = Create(object::oTentaculoPolvo, 400, 300);
    EXPECT_FLOAT_EQ(tentacle->m_imageSpeed, 0.3f);
    // 77 is the middle of the strip from 70 to 84, and the 4 allows for the sweep made in the
    // coming step: the tentacle moves to 396, and 396 + 77 is the hero's 473. His y of 340 lies
    // within the strip's 316 to 396.
    PutHero(400 + 77 - 4, 300 + 40);
    Steps(1);
    EXPECT_EQ(tentacle->m_x, 396);
    EXPECT_EQ(Lives(), 2);
    // The common knock-back, -2.5 on both axes, then the hero's own step
    // (its friction and its gravity).
    EXPECT_DOUBLE_EQ(HeroVar(Instance::hsp), -2);
    // The knock-back of -2.5 with one step of gravity, 0.4, gives -2.1; friction of 0.5 in the
    // same way makes the -2 above.
    EXPECT_DOUBLE_EQ(HeroVar(Instance::vsp), -2.1);
    EXPECT_DOUBLE_EQ(Var(tentacle, Instance::shake), 27);
    // Invulnerable now: the next sweep over the hero does nothing.
    PutHero(tentacle->m_x + 77 - 4, 300 + 40);
    Steps(1);
    EXPECT_EQ(Lives(), 2);
    EXPECT_EQ(HeroVar(Instance::hsp), 0);
    // Past the left edge it is destroyed.
    tentacle->SetPosition(-256, 300);
    StepsParked(1);
    EXPECT_EQ(Count(object::oTentaculoPolvo), 0);
}

}  // namespace
