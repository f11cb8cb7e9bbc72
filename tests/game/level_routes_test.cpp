// Every non-boss level played as a player plays it, in both difficulties:
// the game started on a save a player has at that point (the levels before
// finished, this one open and last played, the double jump once the bear is
// beaten), the title left with Enter onto the world map, the level entered
// with Enter, and the room played to its exit by keys alone through the
// route player. The save file then shows the level finished, its special
// coins (all three) taken in the room's own section, and its time. A death
// takes the costume away, so every level is played once more by a player who
// refuses every costume pickup: the plain hero finishes it too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "game/link/game_code.h"
#include "game/world_map/map_positions.h"
#include "runner/core/files.h"
#include "runner/input/input_state.h"
#include "runner/room/room.h"
#include "tests/game/probes.h"
#include "tests/game/key_codes.h"
#include "tests/game/game_fixture.h"
#include "tests/game/save_text.h"
#include "tests/game/route_player.h"

namespace {

namespace room = game_assets::room;
// A level of fourteen thousand pixels runs in about a minute of frames.
constexpr int kLevelPlayLimit = 60 * 150;


int LevelPosition(int level)
{
    for (int p = 0; p < game::world_map::kPositionCount; ++p) {
        const auto& position = game::world_map::kPositions[p];
        if (position.kind == game::world_map::Kind::Normal && position.number == level) return p;
    }
    return -1;
}

// What a player's save holds with every level before this one finished.
std::string SaveBeforeLevel(int level, bool hard)
{
    // Filters and visual details off, as the options menu leaves them: the
    // frames are drawn without multisampling, weather and splashes.
    std::string save = "[preferencias]\r\nidiomaSelecionado=\"true\"\r\nfiltros=" + SaveReal(0) +
        "\r\ndetalhes=" + SaveReal(0) + "\r\ndificuldade=\"" + std::string(hard ? "hard" : "normal") +
        "\"\r\n[Levels]\r\nLastPlayed=" + SaveReal(LevelPosition(level)) + "\r\n";
    // Level 1 is replayed after its first round, so that the map leads into it and not the tutorial.
    for (int n = 1; n < std::max(level, 2); ++n) save += "Level" + std::to_string(n) + "=" + SaveReal(2) + "\r\n";
    if (level > 1)
        save += "Level" + std::to_string(level) + "=" + SaveReal(1) + "\r\n";
    else
        save += "Level2=" + SaveReal(1) + "\r\n";
    if (level > 40) save += "[desbloqueaveis]\r\nPuloDuplo=" + SaveReal(1) + "\r\n";
    return save;
}

// The level, the difficulty, and whether the costumes are refused.
enum class Mode { Normal, Hard, Plain };
using LevelCase = std::tuple<int, Mode>;

class LevelRoute : public GameTest, public ::testing::WithParamInterface<LevelCase> { };

// A route plays two to four thousand frames, almost all of their time spent
// drawing them in the software rasterizer. Every level is played in normal
// by the whole-game test; here the suite plays every level in hard and one
// or two of each kind in normal (the ferries and the wide pool of world 1,
// ice, the water levels with their marine enemies, lava with the double
// jump). Under the sanitizers, whose run repeats the same game code, only
// those chosen few play. ZB_EVERY_LEVEL_ROUTE plays every route anywhere.
// The generator's level check walks every layout at each build.

bool InTheSuite(int level, Mode mode)
{
    const bool hard = mode == Mode::Hard;
    // The plain hero: every level in release, the first level under the sanitizers.
    if (mode == Mode::Plain) return !kSanitized || level == 1;
    const struct {
        int level;
        bool hard;
    } chosen[] = {{1, false},  {1, true},   {2, false},  {11, false}, {21, true},
                  {23, false}, {31, false}, {41, false}, {41, true},  {48, true}};
    for (const auto& c : chosen)
        if (c.level == level && c.hard == hard) return true;
    if (hard && !kSanitized) return true;
    const char* every = std::getenv("ZB_EVERY_LEVEL_ROUTE");
    return every != nullptr && *every != '\0' && *every != '0';
}

TEST_P(LevelRoute, IsPlayedFromTheMapToItsExitAndSaved)
{
    const auto [level, mode] = GetParam();
    const bool hard = mode == Mode::Hard;
    if (!InTheSuite(level, mode))
        GTEST_SKIP() << "played by the whole-game test in normal and the release build in hard; "
                        "ZB_EVERY_LEVEL_ROUTE=1 plays it here";
    const int levelRoom = room::room_level1 + (level - 1);
    ReachTitle(SaveBeforeLevel(level, hard));
    TapKey(kEnter);
    ASSERT_TRUE(StepsToRoom(room::room_map1, 200)) << "continue leads onto the map";
    Steps(60);
    TapKey(kEnter);
    ASSERT_TRUE(StepsToRoom(levelRoom, 400)) << "the map enters the last level played";

    RoutePlayer player([this] { Steps(1); }, [this](int object) { return AllOf(object); },
                       mode == Mode::Plain ? RoutePlayer::Costumes::Refuse : RoutePlayer::Costumes::Take);
    ASSERT_TRUE(player.PlayToExit(kLevelPlayLimit)) << player.Failure() << " after " << player.Frames() << " frames";
    // The exit records the level a second after the touch.
    Steps(90);
    const std::string save = ReadFileText(SavePath());
    const std::string name = "room_level" + std::to_string(level);
    EXPECT_TRUE(Has(save, "Level" + std::to_string(level) + "=" + SaveReal(2))) << save;
    EXPECT_TRUE(Has(save, "Level" + std::to_string(level + 1) + "=")) << save;
    // A player after the special ending takes all three special coins of the level.
    const std::string coins = SaveSection(save, name);
    std::string missing;
    for (const char* key : {"PrimeiraMoedaEspecial=", "SegundaMoedaEspecial=", "TerceiraMoedaEspecial="})
        if (!Has(coins, key)) missing += std::string(missing.empty() ? "" : ", ") + key;
    EXPECT_EQ(missing, "") << "the special coins not taken in [" << name << "]: " << save;
    const size_t tempo = save.find("[Tempo]");
    ASSERT_NE(tempo, std::string::npos) << save;
    EXPECT_TRUE(Has(save.substr(tempo), name + "=")) << "the level's time: " << save;
    EXPECT_TRUE(Has(save, hard ? "dificuldade=\"hard\"" : "dificuldade=\"normal\"")) << save;
    // The costume the hero finished in, as the level's end saves it.
    const std::string costume = SaveValue(save, "equipado", "powerup").value_or("<none>");
    if (mode == Mode::Plain)
        EXPECT_EQ(costume, "power0") << save;
    else
        EXPECT_NE(costume, "power0") << "the route takes a costume: " << save;
}

std::vector<LevelCase> EveryLevel()
{
    std::vector<LevelCase> all;
    for (int level = 1; level <= 49; ++level) {
        if (level % 10 == 0) continue;
        for (Mode mode : {Mode::Normal, Mode::Hard, Mode::Plain}) all.emplace_back(level, mode);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, LevelRoute, ::testing::ValuesIn(EveryLevel()),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             const Mode mode = std::get<1>(info.param);
                             return "Level" + std::to_string(std::get<0>(info.param)) +
                                 (mode == Mode::Hard ? "Hard" : mode == Mode::Plain ? "Plain" : "Normal");
                         });

}  // namespace
