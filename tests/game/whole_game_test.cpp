// The whole game in one run, as a player plays it from a new game: no save
// file at the start; the logos, the language and the options (filters and
// visual details off, as a player on a slow machine sets them), the
// difficulty, the intro story and the tutorial; then every level of the five
// worlds in map order, each played to its exit by the route player, each
// castle's boss fought by its pilot and its story page read; every bonus
// stage that the special coins open, played by the memory player; the final
// castle, the ending, the special ending that all the special coins open, and
// the credits. Everything is done with keys through the input layer and the
// game's own turn: the save file is only read, to check at each milestone
// what the game wrote.
//
// At each stretch the test prints the frames and the time it took, with the
// machine's load, so that a slow run shows where its time went.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/link/game_code.h"
#include "game/world_map/map_positions.h"
#include "gamedata/texts/english.h"
#include "runner/core/files.h"
#include "runner/input/input_state.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/script/variable_registry.h"
#include "tests/game/probes.h"
#include "tests/game/key_codes.h"
#include "tests/game/boss_pilots.h"
#include "tests/game/game_fixture.h"
#include "tests/game/save_text.h"
#include "tests/game/memory_player.h"
#include "tests/game/route_player.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace map = game::world_map;
using game::Instance;

// One attempt at a level: a level of fourteen thousand pixels runs in about a minute.
constexpr int kLevelLimit = 150 * kSecond;
// Lost lives a level may cost before the road is given up.
constexpr int kAttempts = 4;
// The most a boss fight may take, by boss (frog, eagle, octopus, bear, alien).
constexpr int kFightSeconds[] = {120, 150, 150, 120, 480};
constexpr int kFinalLevel = 50;
constexpr int kAllSpecialCoins = 135;


int LevelRoom(int level) { return level == kFinalLevel ? room::room_level_final : room::room_level1 + level - 1; }
std::string LevelRoomName(int level) { return room::kNames[LevelRoom(level)]; }

// The special coins of a level the save shows taken, in the level room's own section.
int CoinsTaken(const std::string& save, int level)
{
    const std::string coins = SaveSection(save, LevelRoomName(level));
    int taken = 0;
    for (const char* key : {"PrimeiraMoedaEspecial", "SegundaMoedaEspecial", "TerceiraMoedaEspecial"})
        taken += Has(coins, key) ? 1 : 0;
    return taken;
}

// The level a room is (1..49, 50 the final castle), 0 for any other room.
int LevelOf(int roomIndex)
{
    if (roomIndex == room::room_level_final) return kFinalLevel;
    if (roomIndex >= room::room_level1 && roomIndex <= room::room_level1 + 48) return roomIndex - room::room_level1 + 1;
    return 0;
}

// The map position of a level or castle, or of a bonus stage.
int PositionOfLevel(int level)
{
    for (int p = 0; p < map::kPositionCount; ++p) {
        const map::Position& position = map::kPositions[p];
        if (position.kind != map::Kind::Bonus && position.kind != map::Kind::Inventory && position.number == level)
            return p;
    }
    return -1;
}

double Load()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

class WholeGame : public GameTest {
protected:
    void TearDown() override
    {
        m_hands.ReleaseAll();
        GameTest::TearDown();
    }

    // ---- frames and keys ----

    void Run(int frames)
    {
        Steps(frames);
        m_frames += frames;
    }
    // The key down in one frame, up before the next.
    void Tap(uint32_t key)
    {
        IO_OnKeyDown(key, false);
        Run(1);
        IO_OnKeyUp(key);
    }
    // A menu's key: pressed in one frame, released in the next.
    void Press(uint32_t key)
    {
        Tap(key);
        Run(1);
    }
    // Frames until the room is the target; false past the limit.
    bool ToRoom(int target, int limit)
    {
        for (int n = 0; n < limit && Run_RoomIndex != target; ++n) Run(1);
        return Run_RoomIndex == target;
    }
    // Frames until no fader is left in the room.
    bool FaderGone(int limit = 4 * kFade)
    {
        for (int n = 0; n < limit && Count(object::oTransicao) > 0; ++n) Run(1);
        return Count(object::oTransicao) == 0;
    }
    std::string Save() { return ReadFileText(SavePath()); }
    double Var(CInstance* instance, Instance variable) { return game::GetOn(instance, variable).Real(); }
    double Element(CInstance* instance, Instance variable, int index)
    {
        RValue value = RValue_MakeKind(KIND_UNDEFINED);
        Variable_GetValue(instance, VARIABLE_ID_BASE + static_cast<int>(variable), index, &value);
        return game::Value::Adopt(value).Real();
    }
    // Where the road is, for a failure's message.
    std::string Where() { return std::string(room::kNames[Run_RoomIndex]) + " at frame " + std::to_string(m_frames); }

    // ---- the stretches' account ----

    void EndStretch(const std::string& name)
    {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - m_stretchStart).count();
        std::printf("[whole game] %-28s %7lld frames %8.1f s  load %.1f\n", name.c_str(), m_frames - m_stretchFrames,
                    seconds, Load());
        std::fflush(stdout);
        m_stretchStart = now;
        m_stretchFrames = m_frames;
    }

    // ---- the road ----

    // From the first logo to level 1: English, filters and details switched
    // off in the options menu, normal difficulty, the story left, the
    // tutorial's three pages.
    void NewGame()
    {
        Start();
        IO_SetWindowMouse(5, 5);
        for (int logo = 0; logo < 2; ++logo) {
            const int shown = Run_RoomIndex;
            Tap(kEnter);
            for (int n = 0; n < 2 * kFade && Run_RoomIndex == shown; ++n) Run(1);
            ASSERT_NE(Run_RoomIndex, shown) << "Enter leaves the logo";
        }
        ASSERT_EQ(Run_RoomIndex, room::room_idioma) << "a first run asks for the language";
        Run(kFade);
        Press(kEnter);
        ASSERT_TRUE(Global("idioma").Is("ingles"));
        ASSERT_TRUE(ToRoom(room::room_title, 2 * kFade)) << Where();
        Run(kFade);
        CInstance* title = FirstOf(object::oMenuPrincipal);
        ASSERT_NE(title, nullptr);

        // The options: quality and details each pressed until their button shows off.
        Press(kDown);
        Press(kEnter);
        Run(20);
        CInstance* options = FirstOf(object::oMenuOptions);
        ASSERT_NE(options, nullptr);
        ASSERT_DOUBLE_EQ(Var(options, Instance::liberaMenu), 1) << "the options menu faded in";
        for (int entry = 0; entry < 2; ++entry) {
            if (entry == 1) Press(kDown);
            ASSERT_DOUBLE_EQ(Var(options, Instance::mpos), entry);
            for (int press = 0; press < 2; ++press) {
                Press(kEnter);
                if (Element(options, Instance::auxBotao, entry) == 1) break;
            }
        }
        Press(kBackspace);
        ASSERT_TRUE(Global("options").Equals(0)) << "the options menu closed";
        const std::string chosen = Save();
        EXPECT_TRUE(Has(chosen, "filtros=" + SaveReal(0))) << chosen;
        EXPECT_TRUE(Has(chosen, "detalhes=" + SaveReal(0))) << chosen;
        Run(20);
        Press(kUp);
        ASSERT_DOUBLE_EQ(Var(title, Instance::mpos), 0) << "back on Start";

        Tap(kEnter);
        ASSERT_TRUE(ToRoom(room::room_difficulty, 2 * kFade)) << Where();
        Run(kFade);
        Tap(kEnter);
        ASSERT_TRUE(Global("modoDificuldade").Is("normal"));
        ASSERT_TRUE(ToRoom(room::room_story, 300)) << Where();
        ASSERT_EQ(BoxText(), game_texts::kEnglish.intro[0]);
        Tap(kSpace);
        ASSERT_TRUE(ToRoom(room::room_tutorial, 2 * kFade)) << Where();
        Run(kFade);
        ASSERT_NE(FirstOf(object::oTelaTutorial), nullptr);
        for (uint32_t key : {kEnter, kSpace, kEnter}) Tap(key);
        ASSERT_TRUE(ToRoom(room::room_level1, 300)) << "the tutorial's last page leads into level 1: " << Where();
        const std::string save = Save();
        EXPECT_TRUE(Has(save, "idioma=\"ingles\"")) << save;
        EXPECT_TRUE(Has(save, "dificuldade=\"normal\"")) << save;
        EndStretch("new game to level 1");
    }

    // An ordinary level from its start to its exit, a lost life played again
    // from where the game puts the hero back.
    void PlayLevel(int level)
    {
        ASSERT_TRUE(FaderGone()) << Where();
        for (int attempt = 1;; ++attempt) {
            RoutePlayer player([this] { Run(1); }, [this](int kind) { return AllOf(kind); });
            if (player.PlayToExit(kLevelLimit)) break;
            ASSERT_LT(attempt, kAttempts) << "level " << level << ": " << player.Failure() << " after "
                                          << player.Frames() << " frames, attempt " << attempt << ", " << Where();
            ++m_lostLives;
            std::printf("[whole game] level %d, attempt %d: %s\n", level, attempt, player.Failure().c_str());
            // The room starts again through the fader; the new hero is there once it has gone.
            for (int n = 0; n < 10 * kSecond && Count(object::oTransicao) == 0; ++n) Run(1);
            ASSERT_TRUE(FaderGone(300)) << Where();
            ASSERT_EQ(Run_RoomIndex, LevelRoom(level)) << "the lost level starts again";
        }
        // The special coins still in the room were passed by.
        for (int kind : {object::oMoedaEspecialPrimeira, object::oMoedaEspecialSegunda, object::oMoedaEspecialTerceira})
            for (CInstance* coin : AllOf(kind))
                std::printf("[whole game] level %d: %s left at (%.0f, %.0f)\n", level, object::kNames[kind], coin->m_x,
                            coin->m_y);
        // The exit records the level a second after the touch.
        Run(kSecond + 30);
        const std::string save = Save();
        ASSERT_EQ(SaveNumber(save, "Levels", "Level" + std::to_string(level)), 2)
            << "level " << level << " saved finished\n"
            << save;
        ASSERT_GE(SaveNumber(save, "Levels", "Level" + std::to_string(level + 1)), 1) << "the next level open\n"
                                                                                      << save;
        EXPECT_EQ(CoinsTaken(save, level), 3) << "level " << level << ": its special coins\n"
                                              << SaveSection(save, LevelRoomName(level));
        EndStretch("level " + std::to_string(level));
    }

    // What follows a level's exit: the level-won overlay, whose Bonus Stage
    // entry is taken when this finish opened one and Next otherwise; or the
    // map, straight after the first finish of level 1.
    void AfterTheExit(int level)
    {
        const int here = Run_RoomIndex;
        CInstance* won = nullptr;
        for (int n = 0; n < 12 * kSecond && Run_RoomIndex == here; ++n) {
            won = FirstOf(object::oVenceu);
            if (won != nullptr && Var(won, Instance::liberaMenu) == 1) break;
            Run(1);
        }
        if (Run_RoomIndex != here) return;
        ASSERT_NE(won, nullptr) << "no level-won overlay after level " << level << ": " << Where();
        ASSERT_EQ(Var(won, Instance::liberaMenu), 1) << Where();
        if (Var(won, Instance::liberaBonus) == 1) {
            m_stage = static_cast<int>(Global("faseBonus").Real());
            Press('B');
            ASSERT_TRUE(ToRoom(room::room_memory, 400)) << "the bonus stage entry: " << Where();
        } else {
            Press('N');
            ASSERT_TRUE(ToRoom(LevelRoom(level + 1), 400)) << "the next level: " << Where();
        }
    }

    // A castle: the boss beaten by its pilot, the save, the story page read
    // and left (the final castle's story is the road's next stop).
    void PlayCastle(int level)
    {
        ASSERT_TRUE(FaderGone()) << Where();
        const int index = level / 10 - 1;
        const auto boss = static_cast<boss_pilots::Boss>(index);
        const boss_pilots::Fight& fight = boss_pilots::FightOf(boss);
        const boss_pilots::Outcome outcome = boss_pilots::Fly(
            *m_harness, m_hands, fight.levelRoom, kFightSeconds[index] * kSecond, boss_pilots::PilotFor(boss, m_hands));
        m_hands.ReleaseAll();
        if (outcome.frames > 0) m_frames += outcome.frames;
        ASSERT_GT(outcome.frames, 0) << "the " << fight.name << " beaten within " << kFightSeconds[index] << " s, "
                                     << Where();
        if (outcome.lost) ++m_lostLives;
        Run(kSecond + 1);
        const std::string save = Save();
        ASSERT_EQ(SaveNumber(save, "Levels", "Level" + std::to_string(level)), 2) << save;
        // The bear gives the double jump, the alien the second heroine.
        if (boss == boss_pilots::Boss::Bear) {
            EXPECT_EQ(SaveNumber(save, "desbloqueaveis", "PuloDuplo"), 1) << save;
        }
        if (boss == boss_pilots::Boss::Alien) {
            EXPECT_EQ(SaveNumber(save, "desbloqueaveis", "Menina"), 1) << save;
        }
        ASSERT_TRUE(ToRoom(fight.storyRoom, 17 * kSecond + 200))
            << "the story page after the " << fight.name << ": " << Where();
        EndStretch(std::string("castle ") + std::to_string(level) + " (" + fight.name + ")");
        if (level == kFinalLevel) return;
        Run(2);
        ASSERT_NE(FirstOf(fight.storyObject), nullptr);
        EXPECT_EQ(BoxText(), game_texts::kEnglish.bossPages[index]);
        Tap(kSpace);
        ASSERT_TRUE(ToRoom(room::room_map1, 300)) << "the story page leads onto the map: " << Where();
    }

    // On the map: first any bonus stage before the next level that is open
    // and not won yet, else the next level; the cursor moved along the path
    // with the arrows and the position entered with Enter.
    void FromTheMap(int next)
    {
        ASSERT_TRUE(FaderGone()) << Where();
        CInstance* select = FirstOf(object::oMenuFases);
        ASSERT_NE(select, nullptr) << Where();
        int target = PositionOfLevel(next);
        ASSERT_GE(target, 0) << next;
        for (int p = 1; p < target; ++p) {
            if (map::kPositions[p].kind != map::Kind::Bonus) continue;
            CInstance* marker = FirstOf(map::kPositions[p].object);
            if (marker != nullptr && !map::RefusesEntry(marker->m_spriteIndex)) {
                target = p;
                break;
            }
        }
        CInstance* cursor = FirstOf(object::oSelecionaFase);
        ASSERT_NE(cursor, nullptr);
        for (int moves = 0; moves < map::kPositionCount; ++moves) {
            const int at = static_cast<int>(Var(select, Instance::mpos));
            if (at == target) break;
            Press(at < target ? kRight : kLeft);
            // The cursor glides to the marker; the map takes no key before it rests there.
            float x = -1, y = -1;
            for (int n = 0; n < 2 * kSecond && (cursor->m_x != x || cursor->m_y != y); ++n) {
                x = cursor->m_x;
                y = cursor->m_y;
                Run(1);
            }
            ASSERT_NE(static_cast<int>(Var(select, Instance::mpos)), at)
                << "the map path is closed at position " << at << " on the way to " << target;
        }
        ASSERT_EQ(static_cast<int>(Var(select, Instance::mpos)), target);
        const map::Position& position = map::kPositions[target];
        if (position.kind == map::Kind::Bonus) m_stage = position.number;
        Run(2);
        Tap(kEnter);
        const int destination = position.kind == map::Kind::Bonus ? room::room_memory : LevelRoom(next);
        ASSERT_TRUE(ToRoom(destination, 400)) << "the map enters position " << target << ": " << Where();
        const std::string save = Save();
        EXPECT_EQ(SaveNumber(save, "Levels", "LastPlayed", -1), target) << save;
    }

    // A bonus stage: the memory game played to its end, and back on the map.
    void PlayBonus()
    {
        ASSERT_TRUE(FaderGone()) << Where();
        MemoryPlayer player([this] { Run(1); }, [this](int kind) { return AllOf(kind); });
        const MemoryPlayer::Outcome outcome = player.Play(5 * 60 * kSecond);
        ASSERT_NE(outcome, MemoryPlayer::Outcome::Stuck) << player.Failure() << ", " << Where();
        EXPECT_NE(outcome, MemoryPlayer::Outcome::Lost)
            << "bonus stage " << m_stage << ", " << player.Misses() << " misses";
        ASSERT_TRUE(ToRoom(room::room_map1, 10 * kSecond)) << "the memory game leads back to the map: " << Where();
        const std::string key = m_stage == 1 ? "room_memory" : "room_memory" + std::to_string(m_stage);
        if (outcome == MemoryPlayer::Outcome::Won) {
            ++m_bonusWon;
            const std::string save = Save();
            EXPECT_EQ(SaveNumber(save, "Levels", key), 2) << "bonus stage " << m_stage << " won\n" << save;
        }
        const char* how = outcome == MemoryPlayer::Outcome::Won ? " won"
            : outcome == MemoryPlayer::Outcome::Left            ? " left, to be dealt again"
                                                                : " lost";
        EndStretch("bonus stage " + std::to_string(m_stage) + how);
    }

    // The special coins missing, level by level, for a failure's message.
    std::string MissingCoins()
    {
        const std::string save = Save();
        std::string missing;
        for (int level = 1; level < kFinalLevel; ++level) {
            if (level % 10 == 0) continue;
            const int taken = CoinsTaken(save, level);
            if (taken == 3) continue;
            missing += ' ';
            missing += std::to_string(level);
            missing += " (";
            missing += std::to_string(taken);
            missing += "/3)";
        }
        return missing.empty() ? " none" : missing;
    }

    // The ending's first page, left for the special ending when every special
    // coin is taken, and the special ending left for the credits.
    void Endings()
    {
        ASSERT_EQ(Run_RoomIndex, room::room_story_final);
        Run(2);
        ASSERT_NE(FirstOf(object::oStoryFinal), nullptr);
        EXPECT_EQ(BoxText(), game_texts::kEnglish.ending[0]);
        const std::string save = Save();
        ASSERT_EQ(SaveNumber(save, "Levels", "Level50"), 2) << save;
        ASSERT_EQ(SaveNumber(save, "desbloqueaveis", "TotalMoedaEspecial"), kAllSpecialCoins)
            << "the special ending needs every special coin; missing in levels" << MissingCoins();
        Tap(kSpace);
        ASSERT_TRUE(ToRoom(room::room_story_final_special, 300)) << "the special ending: " << Where();
        Run(2);
        ASSERT_NE(FirstOf(object::oStoryFinalSpecial), nullptr);
        Tap(kSpace);
        ASSERT_TRUE(ToRoom(room::room_credits, 300)) << "the credits: " << Where();
        EXPECT_TRUE(Global("finishGame").Equals(1)) << "the game marked finished for the credits";
        Run(2);
        EXPECT_NE(FirstOf(object::oTextoCreditos), nullptr) << "the credits roll";
        EndStretch("endings to the credits");
    }

    boss_pilots::Hands m_hands;
    long long m_frames = 0, m_stretchFrames = 0;
    std::chrono::steady_clock::time_point m_stretchStart = std::chrono::steady_clock::now();
    int m_stage = 0;  // the bonus stage entered last
    int m_lostLives = 0;
    int m_bonusWon = 0;
};

TEST_F(WholeGame, IsPlayedFromANewGameToTheCredits)
{
    const auto start = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(NewGame());
    // The level the road plays next (50 the final castle).
    int next = 1;
    for (int stop = 0; stop < 300 && Run_RoomIndex != room::room_story_final; ++stop) {
        const int here = Run_RoomIndex;
        if (here == room::room_map1) {
            ASSERT_NO_FATAL_FAILURE(FromTheMap(next));
            continue;
        }
        if (here == room::room_memory) {
            ASSERT_NO_FATAL_FAILURE(PlayBonus());
            continue;
        }
        const int level = LevelOf(here);
        ASSERT_EQ(level, next) << "the road stopped in " << Where() << " with level " << next << " to play";
        if (level % 10 == 0) {
            ASSERT_NO_FATAL_FAILURE(PlayCastle(level));
        } else {
            ASSERT_NO_FATAL_FAILURE(PlayLevel(level));
            ASSERT_NO_FATAL_FAILURE(AfterTheExit(level));
        }
        ++next;
    }
    ASSERT_EQ(next, kFinalLevel + 1) << "the final castle beaten: " << Where();
    ASSERT_NO_FATAL_FAILURE(Endings());
    EXPECT_EQ(m_bonusWon, 10) << "every bonus stage won";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[whole game] the credits after %lld frames, %.0f s, %d lives lost\n", m_frames, seconds, m_lostLives);
    RecordProperty("frames", std::to_string(m_frames));
    RecordProperty("lives_lost", m_lostLives);
}

}  // namespace
