// Every bonus stage played as a player plays it, in both difficulties: the
// game started on a save a player has when the stage opens (the levels and
// stages before finished, the special coins of the levels before, the stage
// open and last played), the title left with Enter onto the world map, the
// stage entered with Enter, and the memory game played by keys alone through
// the memory player. The save then shows the stage finished and the memory
// game's best time, and the game is back on the map. A game thrown by keys
// ends the same way, without a best time.

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "game/link/game_code.h"
#include "game/world_map/map_positions.h"
#include "runner/core/files.h"
#include "runner/input/input_state.h"
#include "runner/room/room.h"
#include "tests/game/key_codes.h"
#include "tests/game/game_fixture.h"
#include "tests/game/save_text.h"
#include "tests/game/memory_player.h"

namespace {

namespace room = game_assets::room;
using game::world_map::Kind;
using game::world_map::kPositions;
constexpr int kSpecialCoinsPerLevel = 3;
// A game takes a few hundred frames of turning and waiting.
constexpr int kStagePlayLimit = 60 * 60;
// A careful player may leave a bad deal; a fresh deal is a fresh chance.
constexpr int kDeals = 4;
// The ending's wait (five seconds after a win, seven after a loss) and the fader.
constexpr int kWonToMap = 300 + 60, kLostToMap = 420 + 60;

int StagePosition(int stage)
{
    for (int p = 0; p < game::world_map::kPositionCount; ++p)
        if (kPositions[p].kind == Kind::Bonus && kPositions[p].number == stage) return p;
    return -1;
}

// What a player's save holds when the stage has just opened: every level and
// stage on the path before it finished, their special coins taken, the next
// level open, and the map left on the stage's marker.
std::string SaveBeforeStage(int stage, bool hard)
{
    const int at = StagePosition(stage);
    std::string levels;
    int coins = 0, lastLevel = 0;
    for (int p = 1; p < at; ++p) {
        const auto& position = kPositions[p];
        levels += game::world_map::StatusKey(position) + "=" + SaveReal(2) + "\r\n";
        if (position.kind == Kind::Normal) coins += kSpecialCoinsPerLevel;
        if (position.kind == Kind::Normal || position.kind == Kind::Castle) lastLevel = position.number;
    }
    levels += "Level" + std::to_string(lastLevel + 1) + "=" + SaveReal(1) + "\r\n";
    levels += game::world_map::StatusKey(kPositions[at]) + "=" + SaveReal(1) + "\r\n";
    std::string save = "[preferencias]\r\nidiomaSelecionado=\"true\"\r\nfiltros=" + SaveReal(0) +
        "\r\ndetalhes=" + SaveReal(0) + "\r\ndificuldade=\"" + std::string(hard ? "hard" : "normal") +
        "\"\r\n[Levels]\r\nLastPlayed=" + SaveReal(at) + "\r\n" + levels +
        "[desbloqueaveis]\r\nTotalMoedaEspecial=" + SaveReal(coins) + "\r\n";
    if (lastLevel >= 40) save += "PuloDuplo=" + SaveReal(1) + "\r\n";
    return save;
}

class BonusGame : public GameTest {
protected:
    // From the title onto the map, standing on the stage's marker.
    void ReachMap(int stage, bool hard)
    {
        ReachTitle(SaveBeforeStage(stage, hard));
        TapKey(kEnter);
        ASSERT_TRUE(StepsToRoom(room::room_map1, 200)) << "continue leads onto the map";
        Steps(60);
    }
    void EnterStage(const std::string& key)
    {
        TapKey(kEnter);
        ASSERT_TRUE(StepsToRoom(room::room_memory, 400)) << "the map enters the stage last played";
        EXPECT_EQ(SaveValue(ReadFileText(SavePath()), "Levels", key), "3.000000") << "the stage is entered";
    }
    MemoryPlayer Player()
    {
        return MemoryPlayer([this] { Steps(1); }, [this](int object) { return AllOf(object); });
    }
};

// The stage, the difficulty, and the clock start the game is played from (in
// kClockStarts): each start deals other cards.
using StageRun = std::tuple<int, bool, int>;

class BonusRoute : public BonusGame, public ::testing::WithParamInterface<StageRun> { };

TEST_P(BonusRoute, IsWonFromTheMapAndSaved)
{
    const auto [stage, hard, run] = GetParam();
    m_clockStart = kClockStarts[run];
    const std::string key = game::world_map::StatusKey(kPositions[StagePosition(stage)]);
    ASSERT_NO_FATAL_FAILURE(ReachMap(stage, hard));
    MemoryPlayer::Outcome outcome = MemoryPlayer::Outcome::Left;
    for (int deal = 0; deal < kDeals && outcome == MemoryPlayer::Outcome::Left; ++deal) {
        if (deal > 0) {
            ASSERT_TRUE(StepsToRoom(room::room_map1, 100)) << "the back key leads to the map";
            EXPECT_EQ(SaveValue(ReadFileText(SavePath()), "Levels", key), "3.000000") << "a stage left stays entered";
            Steps(60);
        }
        ASSERT_NO_FATAL_FAILURE(EnterStage(key));
        MemoryPlayer player = Player();
        outcome = player.Play(kStagePlayLimit);
        ASSERT_NE(outcome, MemoryPlayer::Outcome::Stuck)
            << player.Failure() << " after " << player.Frames() << " frames";
    }
    ASSERT_EQ(outcome, MemoryPlayer::Outcome::Won);
    ASSERT_TRUE(StepsToRoom(room::room_map1, kWonToMap)) << "the won game leads back to the map";
    const std::string save = ReadFileText(SavePath());
    EXPECT_EQ(SaveValue(save, "Levels", key), "2.000000") << save;
    const std::optional<std::string> best = SaveValue(save, "Tempo", "room_memory");
    ASSERT_TRUE(best.has_value()) << save;
    EXPECT_GT(std::stod(*best), 0) << "the game lasted some seconds";
    EXPECT_TRUE(SaveValue(save, "Tempo", "Total").has_value()) << save;
    EXPECT_EQ(SaveValue(save, "preferencias", "dificuldade"), hard ? "hard" : "normal");
}

// The stages differ only in what they save, so they share the clock starts
// out: each difficulty is played on every start.
std::vector<StageRun> EveryStage()
{
    const int runs = static_cast<int>(std::size(kClockStarts));
    std::vector<StageRun> all;
    for (int stage = 1; stage <= 10; ++stage) {
        all.emplace_back(stage, false, (stage - 1) % runs);
        all.emplace_back(stage, true, (stage + runs / 2 - 1) % runs);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(EveryStage, BonusRoute, ::testing::ValuesIn(EveryStage()),
                         [](const ::testing::TestParamInfo<StageRun>& info) {
                             return "Stage" + std::to_string(std::get<0>(info.param)) +
                                 (std::get<1>(info.param) ? "Hard" : "Normal") + "_" +
                                 std::to_string(std::get<2>(info.param));
                         });

// The deal as the cards lie: each card's shape, in the order they were dealt.
std::vector<std::string> Deal(const std::vector<CInstance*>& cards)
{
    std::vector<std::string> shapes;
    for (CInstance* card : cards) shapes.push_back(game::GetOn(card, game::Instance::type).Text());
    return shapes;
}

// The deal draws from the generator the clock seeds: the same start deals
// the same cards, another start others.
TEST_F(BonusGame, TheDealFollowsTheClockStart)
{
    std::vector<std::vector<std::string>> deals;
    for (int run : {0, 0, 1}) {
        m_clockStart = kClockStarts[run];
        ASSERT_NO_FATAL_FAILURE(ReachMap(1, false));
        ASSERT_NO_FATAL_FAILURE(EnterStage(game::world_map::StatusKey(kPositions[StagePosition(1)])));
        Steps(2);
        deals.push_back(Deal(AllOf(game_assets::object::oCarta)));
        ASSERT_EQ(deals.back().size(), 12u);
        GameTest::TearDown();
    }
    EXPECT_EQ(deals[0], deals[1]);
    EXPECT_NE(deals[0], deals[2]);
}

// Throwing the game by keys: five misses end it, and it still counts as done.
TEST_F(BonusGame, AThrownGameFinishesTheStageWithoutABestTime)
{
    ASSERT_NO_FATAL_FAILURE(ReachMap(2, false));
    const std::string key = game::world_map::StatusKey(kPositions[StagePosition(2)]);
    ASSERT_NO_FATAL_FAILURE(EnterStage(key));
    MemoryPlayer player = Player();
    ASSERT_EQ(player.Lose(kStagePlayLimit), MemoryPlayer::Outcome::Lost) << player.Failure();
    EXPECT_EQ(player.Misses(), 5);
    ASSERT_TRUE(StepsToRoom(room::room_map1, kLostToMap)) << "the lost game leads back to the map";
    const std::string save = ReadFileText(SavePath());
    EXPECT_EQ(SaveValue(save, "Levels", key), "2.000000") << save;
    EXPECT_FALSE(SaveValue(save, "Tempo", "room_memory").has_value()) << save;
    EXPECT_TRUE(SaveValue(save, "Tempo", "Total").has_value()) << save;
}

}  // namespace
