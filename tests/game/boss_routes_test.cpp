// Each boss fight played as a player plays it: the game started on a save
// file a player could have on reaching that boss, through the title and the
// world map's level select with keys, and the fight fought with keys alone
// by the boss's pilot (tests/game/boss_pilots.h).

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "game/link/game_code.h"
#include "runner/core/files.h"
#include "runner/core/random.h"
#include "runner/object/instance.h"
#include "runner/room/room.h"
#include "tests/game/boss_pilots.h"
#include "tests/game/game_fixture.h"

namespace {

using boss_pilots::Boss;
using boss_pilots::Fight;
using boss_pilots::FightOf;

constexpr int kSecond = 60;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class BossRoute : public GameTest {
protected:
    void TearDown() override
    {
        m_hands.ReleaseAll();
        GameTest::TearDown();
    }
    void EnterCastle(const Fight& fight, const std::string& difficulty)
    {
        ReachTitle(boss_pilots::SaveBefore(fight, difficulty));
        std::string failure;
        ASSERT_TRUE(boss_pilots::EnterCastle(*m_harness, m_hands, fight, &failure)) << failure;
    }
    std::string Save() { return ReadFileText(SavePath()); }
    bool Won() { return Global("ganhou").Equals(1); }

    void ExpectFinished(const Fight& fight)
    {
        const std::string level = "Level" + std::to_string(fight.level);
        const std::string next = "Level" + std::to_string(fight.level + 1);
        // The level is saved one second after the defeat.
        Steps(kSecond + 1);
        const std::string save = Save();
        EXPECT_TRUE(Has(save, level + "=\"2.000000\"")) << save;
        EXPECT_TRUE(Has(save, next + "=\"1.000000\"")) << save;
        const std::string roomName = fight.level == 50 ? "room_level_final" : "room_level" + std::to_string(fight.level);
        const size_t tempo = save.find("[Tempo]");
        ASSERT_NE(tempo, std::string::npos) << save;
        EXPECT_NE(save.find(roomName + "=\"", tempo), std::string::npos) << "the level's best time\n" << save;
        EXPECT_GT(boss_pilots::StepsToRoom(*m_harness, fight.storyRoom, 17 * kSecond + 200), 0)
            << "the story page follows";
        Steps(2);
        EXPECT_NE(FirstOf(fight.storyObject), nullptr);
    }

    boss_pilots::Hands m_hands;
};

// ---- the same run twice ------------------------------------------------------------

// Everything a game in the test process sees of time is the fake clock, so
// the same keys play the same game: the map's decor and the frog's jumps,
// both drawn from a generator the game reseeds from the clock, come out alike
// when the frog castle is entered and fought twice in one process.
TEST_F(BossRoute, TheSameKeysPlayTheSameFrogFightTwiceInOneProcess)
{
    struct Trace {
        std::vector<int32_t> seeds;
        std::vector<double> frog;  // x, y of each frame
        std::vector<double> hero;
    };
    const Fight& fight = FightOf(Boss::Frog);
    const auto play = [&] {
        Trace trace;
        EnterCastle(fight, "normal");
        trace.seeds.push_back(Random_GetSeed());
        const boss_pilots::Pilot frogPilot = boss_pilots::PilotFor(Boss::Frog, m_hands);
        int frame = 0;
        boss_pilots::Fly(*m_harness, m_hands, fight.levelRoom, 10 * kSecond, [&] {
            if (++frame % 30 == 0) trace.seeds.push_back(Random_GetSeed());
            CInstance* frog = FirstOf(game_assets::object::oInimigoBoss1);
            CInstance* hero = FirstOf(game_assets::object::oPlayer);
            trace.frog.insert(trace.frog.end(), {frog->m_x, frog->m_y});
            trace.hero.insert(trace.hero.end(), {hero->m_x, hero->m_y});
            return frogPilot();
        });
        return trace;
    };
    const Trace first = play();
    if (HasFatalFailure()) return;
    m_hands.ReleaseAll();
    GameTest::TearDown();
    const Trace second = play();
    if (HasFatalFailure()) return;
    // The frog jumps several times in ten seconds, each from a fresh seed.
    ASSERT_GT(std::set<int32_t>(first.seeds.begin(), first.seeds.end()).size(), 2u);
    EXPECT_EQ(first.seeds, second.seeds);
    EXPECT_EQ(first.frog, second.frog);
    EXPECT_EQ(first.hero, second.hero);
}

// ---- the fights ----------------------------------------------------------------------

struct RouteCase {
    Boss boss;
    const char* difficulty;
    int seconds;  // the most the fight may take
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << FightOf(c.boss).name << " in " << c.difficulty; }

class BossFight : public BossRoute, public ::testing::WithParamInterface<RouteCase> {};

const RouteCase kRoutes[] = {
    {Boss::Frog, "normal", 120},    {Boss::Frog, "hard", 120},    {Boss::Eagle, "normal", 150},
    {Boss::Eagle, "hard", 150},     {Boss::Octopus, "normal", 150}, {Boss::Octopus, "hard", 150},
    {Boss::Bear, "normal", 120},    {Boss::Bear, "hard", 120},    {Boss::Alien, "normal", 480},
    {Boss::Alien, "hard", 480},
};

TEST_P(BossFight, IsWonWithKeysAloneAndTheSaveAndTheStoryPageShowIt)
{
    const RouteCase& c = GetParam();
    const Fight& fight = FightOf(c.boss);
    EnterCastle(fight, c.difficulty);
    ASSERT_EQ(Run_RoomIndex, fight.levelRoom);
    const boss_pilots::Outcome outcome = boss_pilots::PlayFight(*m_harness, m_hands, c.boss, c.seconds * kSecond);
    EXPECT_GT(outcome.frames, 0) << "beaten within " << c.seconds << " s";
    RecordProperty("frames", outcome.frames);
    ASSERT_TRUE(Won());
    ExpectFinished(fight);
}

INSTANTIATE_TEST_SUITE_P(Bosses, BossFight, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<RouteCase>& info) {
                             return std::string(FightOf(info.param.boss).name) + "_" + info.param.difficulty;
                         });

// ---- standing still ---------------------------------------------------------------

// No key pressed from the castle's start, in normal play (a lost level
// starts again): the boss is still there after a generous time, and where its
// attacks reach the hero where he stands, the hero has lost. On the octopus's
// ledge the tentacles pass below him and the octopus cannot reach him.
struct StillCase {
    Boss boss;
    int seconds;
    bool loses;
};

void PrintTo(const StillCase& c, std::ostream* os) { *os << FightOf(c.boss).name << ", " << c.seconds << " s"; }

class BossStandingStill : public BossRoute, public ::testing::WithParamInterface<StillCase> {};

TEST_P(BossStandingStill, IsNotBeatenByAHeroWhoPressesNoKey)
{
    const StillCase& c = GetParam();
    const Fight& fight = FightOf(c.boss);
    EnterCastle(fight, "normal");
    ASSERT_EQ(Run_RoomIndex, fight.levelRoom);
    const boss_pilots::Outcome outcome =
        boss_pilots::Fly(*m_harness, m_hands, fight.levelRoom, c.seconds * kSecond, [] { return boss_pilots::Keys{}; });
    EXPECT_EQ(outcome.frames, -1) << "beaten with no key pressed";
    EXPECT_EQ(Run_RoomIndex, fight.levelRoom);
    EXPECT_FALSE(Has(Save(), "Level" + std::to_string(fight.level) + "=\"2.000000\"")) << Save();
    EXPECT_EQ(outcome.lost, c.loses) << "the hero lost the level";
}

const StillCase kStill[] = {
    {Boss::Frog, 60, true}, {Boss::Eagle, 60, true}, {Boss::Octopus, 60, false}, {Boss::Bear, 60, true},
    {Boss::Alien, 90, true},
};

INSTANTIATE_TEST_SUITE_P(Bosses, BossStandingStill, ::testing::ValuesIn(kStill),
                         [](const ::testing::TestParamInfo<StillCase>& info) {
                             return std::string(FightOf(info.param.boss).name);
                         });

}  // namespace
