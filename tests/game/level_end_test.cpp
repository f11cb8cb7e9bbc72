// The checkpoint, the level exit and the level's completion in room_level1
// through the game's turn: the checkpoint's saved keys and the hero's
// respawn there, the exit's spin, best time, completion a second after the
// touch and the hand-over five seconds after, and scr_salva_fase's level
// statuses.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/link/game_code.h"
#include "game/progress/level_completion.h"
#include "runner/object/code.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/room/room.h"
#include "runner/script/function_table.h"
#include "tests/game/level_fixture.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
using game::Global;
using game::Instance;

using level_test::g_granted;

// The tests never walk the hero: they drop the flag or the exit onto the hero and let the next
// frame find the touch, so no test depends on the room's layout or on input.
class LevelEndTest : public level_test::LevelTest {
protected:
    void Enter(const std::string& save = "")
    {
        // auxCheckpoint has to be 1 before the room is built, hence the beforeRoom hook. The
        // costume is set once the room is running, and it is the value the saves are later
        // expected to hold as powerup.
        EnterLevel(save, [] { game::SetGlobal(Global::auxCheckpoint, 1); });
        game::SetGlobal(Global::playerPoweredUp, "power2");
    }
    void Goto(int target)
    {
        RoomGoto(target);
        m_harness->Step(1);
        // A failed ASSERT in a helper leaves only the helper, so the calling test would still run
        // on in the wrong room.
        ASSERT_EQ(Run_RoomIndex, target);
    }
    void ToHero(CInstance* instance) { instance->SetPosition(Hero()->m_x, Hero()->m_y); }
    // A plain substring search over the whole file: the section a key stands in is not checked.
    // With no save file the text is empty and the answer is false.
    bool Saved(const std::string& line) { return SaveText().find(line) != std::string::npos; }
};

TEST_F(LevelEndTest, ACheckpointSavesTheHeroOnceAndTheHeroRestartsThere)
{
    Enter();
    game::SetGlobal(Global::moedas, 37);
    CInstance* flag = FirstOf(object::oCheckPoint);
    ASSERT_NE(flag, nullptr);
    Steps(1);
    EXPECT_EQ(flag->m_imageIndex, 0);
    ToHero(flag);
    // The position is copied now because the room is built again further down, and this instance
    // belongs to the room being left.
    const double x = flag->m_x, y = flag->m_y;
    Steps(1);
    EXPECT_TRUE(Global("checkpoint").Equals(flag->m_id));
    EXPECT_TRUE(Global("checkpointR").Equals(room::room_level1));
    EXPECT_TRUE(Global("checkpointX").Equals(x));
    EXPECT_TRUE(Global("checkpointY").Equals(y));
    EXPECT_EQ(flag->m_imageIndex, 1) << "the active flag";
    EXPECT_TRUE(Saved("TotalMoedas=\"37.000000\"")) << SaveText();
    EXPECT_TRUE(Saved("powerup=\"power2\"")) << SaveText();
    EXPECT_TRUE(Saved("[Tempo]")) << SaveText();
    EXPECT_EQ(game::GetOn(flag, Instance::mostraPontos).Real(), 1);
    // Standing on it does not save again.
    std::filesystem::remove(SavePath());
    // With the file deleted, any further save would create it again, so its absence after three
    // more frames on the flag shows that nothing was written.
    Steps(3);
    EXPECT_FALSE(std::filesystem::exists(SavePath()));

    // The room built again: the hero starts at the flag, which shows active.
    Goto(room::room_level1);
    EXPECT_EQ(Hero()->m_x, x);
    EXPECT_EQ(Hero()->m_y, y);
    Steps(1);
    EXPECT_EQ(FirstOf(object::oCheckPoint)->m_imageIndex, 1) << "the room's flag keeps its id, so it shows active";
}

TEST_F(LevelEndTest, BeforeTheFirstRoomChangeACheckpointActivatesNothing)
{
    Enter();
    // Enter has just set this to 1, so it is put back to 0 before the flag is touched. The
    // checkpoint gets a known value, the same -4 that completing a level leaves in it, so that an
    // activation would show.
    game::SetGlobal(Global::auxCheckpoint, 0);
    game::SetGlobal(Global::checkpoint, -4);
    CInstance* flag = FirstOf(object::oCheckPoint);
    ToHero(flag);
    Steps(2);
    EXPECT_TRUE(Global("checkpoint").Equals(-4));
    EXPECT_EQ(flag->m_imageIndex, 0);
}

TEST_F(LevelEndTest, TheExitStoresTheLowerBestTimeOfTheRoom)
{
    // A stored 0 stands for no time yet, which a plain minimum would keep for good: 0 against 75
    // must save 75. Otherwise the lower one stays, so 60 is kept and 80 gives way to 75.
    const struct {
        const char* stored;
        double levelTime, saved;
    } cases[] = {{"0", 75, 75}, {"60", 75, 60}, {"80", 75, 75}, {"75", 75, 75}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.stored);
        Enter(std::string("[Tempo]\r\nroom_level1=\"") + k.stored + ".000000\"\r\n");
        // The clock is set by hand just before the touch, which spares the test 75 seconds of
        // frames.
        game::SetOn(FirstOf(object::oClock), Instance::levelTime, k.levelTime);
        ToHero(FirstOf(object::oPortal));
        Steps(1);
        std::ostringstream line;
        // The stream prints the double 75 as "75", so the six decimals of the save's format are
        // added as text.
        line << "room_level1=\"" << k.saved << ".000000\"";
        EXPECT_TRUE(Saved(line.str())) << SaveText();
        // Called by hand so that each case starts a new game. The framework calls it once more
        // after the last case, so it has to bear being run twice in a row.
        TearDown();
    }
}

TEST_F(LevelEndTest, TheExitSpinsRecordsTheLevelAndHandsOverAfterFiveSeconds)
{
    // The two saves differ only in whether Level2 is already there, and that alone decides between
    // the map and the overlay.
    const struct {
        const char* what;
        const char* save;
        bool toMap;
    } cases[] = {
        {"level 1 the first time goes to the map", "", true},
        {"level 1 again shows the level-won overlay", "[Levels]\r\nLevel2=\"1.000000\"\r\n", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Enter(k.save);
        CInstance* portal = FirstOf(object::oPortal);
        ToHero(portal);
        Steps(1);
        EXPECT_EQ(portal->m_imageSpeed, 3);
        EXPECT_EQ(game::GetOn(portal, Instance::finalizou).Real(), 0);
        EXPECT_TRUE(Global("controles").Equals(0));
        EXPECT_TRUE(Global("ganhou").Equals(1));
        EXPECT_TRUE(Global("contaTempo").Equals(0));
        // Two passes of the 60 frames at speed 3, then rest on the last.
        Steps(45);
        // Two passes are 120 images, which at 3 a frame take 40 frames, so the 45 run here leave a
        // few to spare.
        EXPECT_EQ(portal->m_imageSpeed, 0);
        EXPECT_EQ(portal->m_imageIndex, 59);
        // A second after the touch the level is recorded.
        Steps(14);
        // 45 + 14 = 59 frames after the touch: one short of the second, so the level must not be
        // recorded yet.
        EXPECT_FALSE(Saved("Level1=\"2.000000\""));
        Steps(1);
        EXPECT_TRUE(Saved("Level1=\"2.000000\"")) << SaveText();
        EXPECT_TRUE(Saved("Level2=\"1.000000\"")) << SaveText();
        // EnterLevel empties the list, so the exact match means one grant in each case, also when
        // the level is played again.
        EXPECT_EQ(g_granted, std::vector<std::string>{"TheJourneyBegins"});
        EXPECT_EQ(Count(object::oTransicao), 0);
        Steps(239);
        // 60 + 239 = 299 frames after the touch, and neither way out has begun. The next frame is
        // the 300th, five seconds at 60 frames a second.
        EXPECT_EQ(Count(object::oTransicao) + Count(object::oVenceu), 0);
        Steps(1);
        if (k.toMap) {
            ASSERT_EQ(Count(object::oTransicao), 1);
            EXPECT_TRUE(Global("targetRoom").Equals(room::room_map1));
            EXPECT_EQ(game::GetOn(FirstOf(object::oTransicao), Instance::salaDestino).Real(), room::room_map1);
        } else {
            EXPECT_EQ(Count(object::oTransicao), 0);
            EXPECT_EQ(Count(object::oVenceu), 1);
        }
        TearDown();
    }
}

TEST_F(LevelEndTest, CompletingALevelFinishesItAndOpensTheNextOnlyWhenLocked)
{
    // A missing or 0 status of the next level becomes 1, while a 2 stays, so replaying a level
    // does not take back what was finished after it.
    const struct {
        const char* save;
        const char* level2;
    } cases[] = {
        {"", "Level2=\"1.000000\""},
        {"[Levels]\r\nLevel2=\"0.000000\"\r\n", "Level2=\"1.000000\""},
        {"[Levels]\r\nLevel2=\"2.000000\"\r\n", "Level2=\"2.000000\""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.save);
        Enter(k.save);
        game::SetGlobal(Global::moedas, 12);
        // Values other than the reset ones, so that the -4 and the 0 expected below can only come
        // from the script clearing the checkpoint.
        game::SetGlobal(Global::checkpoint, 100123);
        game::SetGlobal(Global::checkpointX, 5);
        CInstance* portal = FirstOf(object::oPortal);
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        // Called directly with the exit as both instances, so the result is checked without the
        // touch or the one-second wait.
        game::Script_scr_salva_fase(portal, portal, result, 0, nullptr);
        EXPECT_EQ(game::Value::Adopt(result).Real(), 0);
        EXPECT_TRUE(Saved("Level1=\"2.000000\"")) << SaveText();
        EXPECT_TRUE(Saved(k.level2)) << SaveText();
        EXPECT_TRUE(Saved("TotalMoedas=\"12.000000\"")) << SaveText();
        EXPECT_TRUE(Saved("powerup=\"power2\"")) << SaveText();
        EXPECT_TRUE(Global("checkpoint").Equals(-4));
        EXPECT_TRUE(Global("checkpointX").Equals(0));
        TearDown();
    }
}

TEST(LevelNumber, NamesTheLevelsAndNothingElse)
{
    EXPECT_EQ(game::LevelNumber("room_level0"), 0);
    EXPECT_EQ(game::LevelNumber("room_level49"), 49);
    // 50 belongs to the final level's own name, so the spelled-out room_level50 is refused, and so
    // is a leading zero. Refusal is -1 because 0 is a valid answer.
    EXPECT_EQ(game::LevelNumber("room_level_final"), 50);
    EXPECT_EQ(game::LevelNumber("room_level50"), -1);
    EXPECT_EQ(game::LevelNumber("room_level05"), -1);
    EXPECT_EQ(game::LevelNumber("room_memory"), -1);
}

}  // namespace
