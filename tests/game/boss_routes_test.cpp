// Each boss fight played as a player plays it: the game started on a save
// file a player could have on reaching that boss, through the title and the
// world map's level select with keys, and the fight fought with keys alone
// by the boss's pilot (tests/game/boss_pilots.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "game/link/game_code.h"
#include "runner/core/files.h"
#include "runner/core/random.h"
#include "runner/object/instance.h"
#include "runner/room/room.h"
#include "tests/game/key_codes.h"
#include "tests/game/probes.h"
#include "tests/game/boss_pilots.h"
#include "tests/game/game_fixture.h"

namespace {

using boss_pilots::Boss;
using boss_pilots::Fight;
using boss_pilots::FightOf;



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

// ---- the same run twice, and another start ----------------------------------------

// Everything a game in the test process sees of time is the fake clock, so
// the same keys from the same clock start play the same game: the map's
// decor and the frog's jumps, both drawn from a generator the game reseeds
// from the clock, come out alike when the frog castle is entered and fought
// twice in one process. From another start the seeds, and so the frog's
// jumps, are others.
TEST_F(BossRoute, TheSameKeysPlayTheSameFrogFightTwiceAndAnotherClockStartAnotherOne)
{
    struct Trace {
        std::vector<int32_t> seeds;
        std::vector<double> frog;  // x, y of each frame
        std::vector<double> hero;
    };
    const Fight& fight = FightOf(Boss::Frog);
    const auto play = [&](uint64_t clockStart) {
        Trace trace;
        m_clockStart = clockStart;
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
        m_hands.ReleaseAll();
        GameTest::TearDown();
        return trace;
    };
    const Trace first = play(kClockStarts[0]);
    if (HasFatalFailure()) return;
    const Trace second = play(kClockStarts[0]);
    if (HasFatalFailure()) return;
    const Trace other = play(kClockStarts[1]);
    if (HasFatalFailure()) return;
    // The frog jumps several times in ten seconds, each from a fresh seed.
    ASSERT_GT(std::set<int32_t>(first.seeds.begin(), first.seeds.end()).size(), 2u);
    EXPECT_EQ(first.seeds, second.seeds);
    EXPECT_EQ(first.frog, second.frog);
    EXPECT_EQ(first.hero, second.hero);
    for (size_t n = 0; n < std::min(first.seeds.size(), other.seeds.size()); ++n)
        EXPECT_NE(first.seeds[n], other.seeds[n]) << "seed " << n;
    EXPECT_NE(first.frog, other.frog) << "the frog jumps alike from another start";
}

// ---- the fights ----------------------------------------------------------------------

// Each fight on each of the clock starts: the boss's random draws differ
// from one to the next, and the pilot wins on every one.
struct RouteCase {
    Boss boss;
    const char* difficulty;
    int seconds;  // the most the fight may take
    int run;      // the clock start, in kClockStarts
};

void PrintTo(const RouteCase& c, std::ostream* os)
{
    *os << FightOf(c.boss).name << " in " << c.difficulty << ", run " << c.run;
}

class BossFight : public BossRoute, public ::testing::WithParamInterface<RouteCase> {};

std::vector<RouteCase> EveryRun()
{
    const RouteCase fights[] = {
        {Boss::Frog, "normal", 120, 0},    {Boss::Frog, "hard", 120, 0},    {Boss::Eagle, "normal", 150, 0},
        {Boss::Eagle, "hard", 150, 0},     {Boss::Octopus, "normal", 150, 0}, {Boss::Octopus, "hard", 150, 0},
        {Boss::Bear, "normal", 120, 0},    {Boss::Bear, "hard", 120, 0},    {Boss::Alien, "normal", 480, 0},
        {Boss::Alien, "hard", 480, 0},
    };
    std::vector<RouteCase> all;
    for (const RouteCase& fight : fights) {
        for (int run = 0; run < static_cast<int>(std::size(kClockStarts)); ++run) {
            RouteCase c = fight;
            c.run = run;
            all.push_back(c);
        }
    }
    return all;
}

// Under the sanitizers, whose run repeats the same game code, each fight
// plays from the first start alone; the release build plays every start.

TEST_P(BossFight, IsWonWithKeysAloneAndTheSaveAndTheStoryPageShowIt)
{
    const RouteCase& c = GetParam();
    if (kSanitized && c.run > 0) GTEST_SKIP() << "played from every clock start in the release build";
    const Fight& fight = FightOf(c.boss);
    m_clockStart = kClockStarts[c.run];
    EnterCastle(fight, c.difficulty);
    ASSERT_EQ(Run_RoomIndex, fight.levelRoom);
    const boss_pilots::Outcome outcome = boss_pilots::PlayFight(*m_harness, m_hands, c.boss, c.seconds * kSecond);
    EXPECT_GT(outcome.frames, 0) << "beaten within " << c.seconds << " s" << (outcome.lost ? " (a life lost)" : "");
    RecordProperty("frames", outcome.frames);
    ASSERT_TRUE(Won());
    ExpectFinished(fight);
}

INSTANTIATE_TEST_SUITE_P(Bosses, BossFight, ::testing::ValuesIn(EveryRun()),
                         [](const ::testing::TestParamInfo<RouteCase>& info) {
                             return std::string(FightOf(info.param.boss).name) + "_" + info.param.difficulty + "_" +
                                    std::to_string(info.param.run);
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
    // Each boss from a clock start of its own, the fights' last ones.
    m_clockStart = kClockStarts[std::size(kClockStarts) - 1 - static_cast<size_t>(c.boss)];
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
