// The game executable itself, on the container it carries, started with an
// input recording and its log written by "-output": headless it ends once the
// first room's creation code has run; in a window it goes through the splashes
// to the title, whose music controller logs the track it starts, and on
// through a new game into the first level.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/link/compiled_game.h"
#include "game/link/game_code.h"
#include "runner/input/input_state.h"
#include "runner/object/game_globals.h"
#include "runner/object/instance.h"
#include "runner/room/room.h"
#include "tests/game/boss_pilots.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/runner_harness.h"
#include "tests/support/temp_world.h"

namespace {

// An input recording of frames: each key listed at a frame goes down (and
// is pressed) in it and comes up (released) in the next.
// A key held: down from the first frame to the last, pressed in the first
// and released in the one after the last.
struct Hold {
    size_t first, last;
    uint8_t key;
};

// The bytes of one frame of a recording.
constexpr size_t kFrame = 3034;

std::string Recording(size_t frames, const std::vector<std::pair<size_t, uint8_t>>& presses,
                      const std::vector<Hold>& holds = {})
{
    constexpr size_t kDown = 2060, kReleased = 2316, kPressed = 2572;
    std::string file(kFrame * frames, '\0');
    for (const auto& [frame, key] : presses) {
        file[frame * kFrame + kDown + key] = 1;
        file[frame * kFrame + kPressed + key] = 1;
        file[(frame + 1) * kFrame + kReleased + key] = 1;
    }
    for (const Hold& hold : holds) {
        for (size_t frame = hold.first; frame <= hold.last; ++frame) file[frame * kFrame + kDown + hold.key] = 1;
        file[hold.first * kFrame + kPressed + hold.key] = 1;
        file[(hold.last + 1) * kFrame + kReleased + hold.key] = 1;
    }
    return file;
}

// A save with the language chosen and the sound off.
constexpr char kQuietSave[] = "[preferencias]\r\nidiomaSelecionado=\"true\"\r\nsons=\"0.000000\"\r\n";

// The run's log holds these lines in this order, each after the whole of the
// one before it (a line listed twice must be there twice).
::testing::AssertionResult LogHasInOrder(const RunResult& run, std::initializer_list<const char*> lines)
{
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = run.log.find(line, at);
        if (found == std::string::npos) {
            return ::testing::AssertionFailure() << "\"" << line << "\" is not in the log after the line before it\n"
                                                 << run.Describe();
        }
        at = found + std::strlen(line);
    }
    return ::testing::AssertionSuccess();
}

// The game in a window on a recording, from the save file given. The game
// goes at its own pace, a sixtieth of a second a frame at best, but a loaded
// machine may draw its frames several times slower: the run may take a minute
// and a half and a tenth of a second for every frame of the recording.
RunOptions WindowRun(std::string recording, std::string save)
{
    RunOptions options;
    options.executable = ZB_GAME_EXECUTABLE;
    options.headless = false;
    options.timeout = std::chrono::milliseconds(90000 + 100 * recording.size() / kFrame);
    options.files = {{"input.rec", std::move(recording)}, {"data/Zorbit/SaveGame.sav", std::move(save)}};
    options.arguments = {"-playback", "input.rec"};
    return options;
}

std::vector<uint8_t> GameData()
{
    return ReadFileBytes(ZB_GAME_DATA);
}

TEST(GameProgram, StartsFromARecordingThroughItsLinkAndRunsTheFirstRoomsCreationCode)
{
    RunOptions options;
    options.executable = ZB_GAME_EXECUTABLE;
    // The save area of the run (XDG_DATA_HOME is its data/) under the game data's name.
    options.files = {{"input.rec", std::string(kFrame * 30, '\0')},
                     {"data/Zorbit/SaveGame.sav", "[preferencias]\r\nfiltros=\"0.000000\"\r\nsons=\"0.000000\"\r\n"}};
    options.arguments = {"-playback", "input.rec"};
    const RunResult run = RunRunner(GameData(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_NE(run.err.find("headless: the first room's creation code has run"), std::string::npos) << run.Describe();
    EXPECT_EQ(run.log.find("Unable to find function"), std::string::npos) << "every reference resolved\n"
                                                                          << run.Describe();
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.Describe();
}

TEST(GameProgram, GoesFromTheSplashesToTheTitleInAWindow)
{
    RunOptions options = WindowRun(std::string(kFrame * 60, '\0'), kQuietSave);
    // Two four-second splashes and their fades: the title within a minute.
    options.signalAtLine = "Música atual: xMusic";
    const RunResult run = RunRunner(GameData(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << "a quit, not a failure\n" << run.Describe();
    const size_t started = run.log.find("Música começou sem tocar!");
    EXPECT_NE(started, std::string::npos) << "the title's music controller ran, sound off\n" << run.Describe();
    EXPECT_NE(run.log.find("Música atual: xMusic", started), std::string::npos) << run.Describe();
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.Describe();
}

TEST(GameProgram, WalksTheTitleMenusAndQuitsThroughTheExitDialog)
{
    // Past the splashes the title is live; from there: Options, down twice
    // to Sound and switch it, Esc released closes the options, Esc again
    // opens the exit dialog, left to quit, Enter.
    constexpr uint8_t kEnter = 13, kEscape = 27, kLeft = 37, kDown = 40;
    RunOptions options = WindowRun(Recording(1200,
                                             {{700, kDown},
                                              {710, kEnter},
                                              {760, kDown},
                                              {770, kDown},
                                              {780, kEnter},
                                              {800, kEscape},
                                              {820, kEscape},
                                              {840, kLeft},
                                              {860, kEnter}}),
                                   kQuietSave);
    const RunResult run = RunRunner(GameData(), options);
    ASSERT_TRUE(run.Exited()) << "the game quit by itself\n" << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const size_t title = run.log.find("Música atual: xMusic");
    ASSERT_NE(title, std::string::npos) << run.Describe();
    EXPECT_NE(run.log.find("Pausa música: ", title), std::string::npos) << "the sound switched on\n" << run.Describe();
    EXPECT_EQ(run.log.find("Abriu level 1!"), std::string::npos) << "no game started\n" << run.Describe();
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.Describe();
}

TEST(GameProgram, PlaysANewGameFromTheLogosThroughTheStoryAndTheTutorialIntoTheFirstLevel)
{
    // Past the splashes the title is live: Enter starts a new game, Enter in
    // the difficulty room chooses normal, Space leaves the story (after its
    // three-second dark hold) while its first page types, and three advances page through the tutorial and on.
    // The first level's music line ends the run as a window closed would.
    constexpr uint8_t kEnter = 13, kSpace = 32;
    RunOptions options = WindowRun(
        Recording(1700, {{700, kEnter}, {800, kEnter}, {1050, kSpace}, {1150, kEnter}, {1160, kSpace}, {1170, kEnter}}),
        kQuietSave);
    options.signalAtLine = "Música atual: xFase";
    const RunResult run = RunRunner(GameData(), options);
    ASSERT_TRUE(run.Exited()) << "the game ended by itself on the signal\n" << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    // Each room of the road in turn, told by its music controller.
    ASSERT_TRUE(LogHasInOrder(run,
                              {"Música atual: xMusic", "Abriu level 1!", "Modo Normal Selecionado!",
                               "Música atual: xMap", "Música atual: xMemoria", "Música atual: xFase"}));
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.Describe();
}

// On into the first level: the right arrow held from the level's start runs
// the hero to the pit past the first stretch of ground; the enemy walking
// toward him on the way costs a heart (but no life); he falls out of the
// room, the lost sequence runs, and the room starts again (its play clock
// loads the level's start time a second time).
TEST(GameProgram, PlaysTheFirstLevelFromItsStartToAFallAndARestart)
{
    constexpr uint8_t kEnter = 13, kSpace = 32, kRight = 39;
    constexpr char kLevelStart[] = "Carregou o tempo jogado do início da fase";
    RunOptions options = WindowRun(
        Recording(3400, {{700, kEnter}, {800, kEnter}, {1050, kSpace}, {1150, kEnter}, {1160, kSpace}, {1170, kEnter}},
                  {{1450, 2300, kRight}}),
        kQuietSave);
    options.signalAtLine = kLevelStart;
    options.signalAtCount = 2;
    const RunResult run = RunRunner(GameData(), options);
    ASSERT_TRUE(run.Exited()) << "the game ended by itself on the signal\n" << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    // Nothing else in this stretch ends a life (one enemy's touch leaves a
    // heart, no lava, no pause): the second start is the restart after the fall.
    EXPECT_EQ(CountWholeLines(run.log, kLevelStart), 2) << run.Describe();
    const size_t entered = FindLine(run.log, kLevelStart);
    ASSERT_NE(entered, std::string::npos) << run.Describe();
    EXPECT_NE(run.log.find("Música atual: xFase", entered), std::string::npos) << run.Describe();
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.Describe();
}

TEST(GameProgram, ContinuesFromTheTitleOntoTheWorldMapAndEntersTheFirstLevel)
{
    // Past the splashes the title is live: Enter continues onto the map, whose
    // cursor starts on level 1 (the last played), and Enter there enters it.
    constexpr uint8_t kEnter = 13;
    RunOptions options = WindowRun(Recording(1400, {{700, kEnter}, {820, kEnter}}),
                                   std::string(kQuietSave) +
                                       "[Levels]\r\nLevel1=\"2.000000\"\r\nLevel2=\"1.000000\"\r\n"
                                       "LastPlayed=\"1.000000\"\r\n");
    options.signalAtLine = "Música atual: xFase";
    const RunResult run = RunRunner(GameData(), options);
    ASSERT_TRUE(run.Exited()) << "the game ended by itself on the signal\n" << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ASSERT_TRUE(LogHasInOrder(run, {"Música atual: xMusic", "Música atual: xMap", "Música atual: xFase"}));
    EXPECT_EQ(run.log.find("Modo Normal Selecionado!"), std::string::npos) << "continued, not a new game\n"
                                                                           << run.Describe();
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.Describe();
}

// On to the level's end: the right arrow held all the way, jumps timed from
// the first frame the hero takes input (1386, past the level's fade-in), so
// the hero lands on the first enemy walking toward him, crosses the first
// pit, jumps up into the monkey's costume hanging over the ground beyond it
// (above his head as he walks: only a jump takes it), jumps over the next
// enemy, jumps from the water's edge, swims out with the costume's higher
// jump, clears the wide pit with it, jumps over the last enemy still walking
// and reaches the portal; the won level goes on to the world map, whose
// music ends the run. The other enemies of the level walk into its pits and
// water first.
TEST(GameProgram, FinishesTheFirstLevelAndGoesOnToTheWorldMap)
{
    constexpr uint8_t kEnter = 13, kSpace = 32, kRight = 39;
    constexpr char kLevelStart[] = "Carregou o tempo jogado do início da fase";
    constexpr char kMapMusic[] = "Música atual: xMap";
    RunOptions options = WindowRun(
        Recording(5600, {{700, kEnter}, {800, kEnter}, {1050, kSpace}, {1150, kEnter}, {1160, kSpace}, {1170, kEnter}},
                  {{1300, 5100, kRight},
                   {1537, 1577, kSpace},  // onto the enemy from column 20
                   {1860, 1900, kSpace},  // over the pit at columns 30 to 32
                   {1960, 2000, kSpace},  // up into the costume over column 36
                   {2062, 2102, kSpace},  // over the enemy from column 66
                   {2525, 2565, kSpace},  // from the water's edge
                   {2616, 2616, kSpace},  // a stroke in the water
                   {2626, 2666, kSpace},  // and the jump out of it
                   {3419, 3459, kSpace},  // over the wide pit at columns 120 to 124
                   {3609, 3649, kSpace}}),  // over the enemy from column 205
        kQuietSave);
    // The map's music played once on the road of a new game, before the first level.
    options.signalAtLine = kMapMusic;
    options.signalAtCount = 2;
    options.collect = {"data/Zorbit/SaveGame.sav"};
    const RunResult run = RunRunner(GameData(), options);
    ASSERT_TRUE(run.Exited()) << "the game ended by itself on the signal\n" << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const size_t entered = FindLine(run.log, kLevelStart);
    ASSERT_NE(entered, std::string::npos) << run.Describe();
    EXPECT_EQ(CountWholeLines(run.log, kLevelStart), 1) << "no life lost on the way\n" << run.Describe();
    EXPECT_EQ(run.log.find("Carregou o tempo jogado até o CheckPoint"), std::string::npos) << run.Describe();
    EXPECT_NE(run.log.find(kMapMusic, entered), std::string::npos) << "the map after the level\n" << run.Describe();
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.Describe();
    ASSERT_EQ(run.collected.size(), 1u);
    EXPECT_NE(run.collected[0].find("InimigosEliminados=\"1.000000\""), std::string::npos)
        << "the stomped enemy counted in the save file\n"
        << run.collected[0];
}

// One long road: continue from the title onto the map, into the first level
// and straight back out of it with the back key, the inventory by its key
// (the orange in slot 0 used, the hero chosen) and back, right along the
// path to the first bonus stage, two cards turned in the memory game and
// back to the map, the back key to the title, and the exit dialog's quit.
TEST(GameProgram, PlaysTheMapALevelTheInventoryAndTheMemoryGameAndQuits)
{
    constexpr uint8_t kEnter = 13, kEscape = 27, kLeft = 37, kRight = 39, kDown = 40, kKeyI = 73;
    RunOptions options = WindowRun(
        Recording(2900, {{700, kEnter},  // continue onto the map, on level 1
                         {820, kEnter},  // into level 1
                         {1150, kEscape},  // back to the map
                         {1400, kKeyI},  // the inventory
                         {1500, kEnter},  // the orange in slot 0
                         {1520, kDown},  // onto hero 0
                         {1530, kEnter},  // chosen
                         {1560, kEscape},  // back to the map
                         {1700, kRight},  {1780, kRight}, {1860, kRight},  // on the first bonus stage
                         {1950, kEnter},  // the memory game
                         {2150, kEnter},  {2160, kRight}, {2170, kEnter},  // two cards turned
                         {2300, kEscape},  // back to the map
                         {2500, kEscape},  // the title
                         {2650, kEscape},  // the exit dialog
                         {2670, kLeft},   {2690, kEnter}}),  // quit
        std::string(kQuietSave) +
            "[Levels]\r\nLevel1=\"2.000000\"\r\nLevel2=\"2.000000\"\r\nLevel3=\"2.000000\"\r\nLevel4=\"1.000000\"\r\n"
            "room_memory=\"1.000000\"\r\nLastPlayed=\"1.000000\"\r\n"
            "[inventario]\r\nslot0=\"1.000000\"\r\n[equipado]\r\nhearts=\"1.000000\"\r\n"
            "[desbloqueaveis]\r\nTotalMoedaEspecial=\"7.000000\"\r\n");
    const RunResult run = RunRunner(GameData(), options);
    ASSERT_TRUE(run.Exited()) << "the game quit by itself\n" << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    // Each room of the road in turn: the inventory and the memory game share
    // their music; the memory game deals its twelve cards.
    ASSERT_TRUE(LogHasInOrder(run,
                              {"Música atual: xMusic", "Música atual: xMap",
                               "Carregou o tempo jogado do início da fase", "Música atual: xFase", "Abriu level 1!",
                               "Música atual: xMap", "Música atual: xMemoria", "Abriu level 1!", "Música atual: xMap",
                               "Música atual: xMemoria", "Carta0: ", "Carta11: ", "Carregou o tempo do jogo da memória",
                               "Abriu level 1!", "Música atual: xMap", "Música atual: xMusic"}));
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.Describe();
}

// The frog's arena entered from the map (level 10, the last played, open),
// the hero with the speed costume: he runs at the frog and jumps so that he
// comes down on it before its first jump, and after each hit walks back to
// the left wall and does it again once its four seconds of recovery are
// over and before it jumps again. The frog sits still through all of it,
// so its random jumps never come into play: four landings defeat it, and
// fourteen seconds later the story room of world 1 follows, whose music
// ends the run.
TEST(GameProgram, DefeatsTheFrogWithFourLandingsAndGoesOnToItsStoryRoom)
{
    constexpr uint8_t kEnter = 13, kSpace = 32, kLeft = 37, kRight = 39;
    constexpr char kLevelStart[] = "Carregou o tempo jogado do início da fase";
    constexpr char kStoryMusic[] = "Música atual: xMemoria";
    // Frames counted from the map's Enter; the level starts 180 frames on
    // and the hero takes input at 214.
    constexpr size_t kMap = 820;
    std::vector<Hold> holds = {{kMap + 214, kMap + 291, kRight}, {kMap + 268, kMap + 300, kSpace}};
    // The hits land at 297, 625 and 953, the defeat at 1281.
    for (size_t hit : {297, 625, 953}) {
        holds.push_back({kMap + hit + 10, kMap + hit + 150, kLeft});
        holds.push_back({kMap + hit + 245, kMap + hit + 323, kRight});
        holds.push_back({kMap + hit + 299, kMap + hit + 331, kSpace});
    }
    std::string save = std::string(kQuietSave) + "[Levels]\r\n";
    for (int level = 1; level < 10; ++level) save += "Level" + std::to_string(level) + "=\"2.000000\"\r\n";
    save += "Level10=\"1.000000\"\r\nLastPlayed=\"12.000000\"\r\n[equipado]\r\npowerup=\"power2\"\r\n";
    RunOptions options = WindowRun(Recording(kMap + 2400, {{700, kEnter}, {kMap, kEnter}}, holds), save);
    options.signalAtLine = kStoryMusic;
    const RunResult run = RunRunner(GameData(), options);
    ASSERT_TRUE(run.Exited()) << "the game ended by itself on the signal\n" << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const size_t arena = run.log.find("Música atual: xFase6");
    ASSERT_NE(arena, std::string::npos) << "the boss arena's music\n" << run.Describe();
    EXPECT_NE(run.log.find(kStoryMusic, arena), std::string::npos) << run.Describe();
    EXPECT_EQ(CountWholeLines(run.log, kLevelStart), 1) << "no life lost, no restart\n" << run.Describe();
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.Describe();
}

// From a save at world 1's end (level 9 the last played), continued onto the
// map, one step right onto the castle and into it; then no key at all. The
// frog jumps at the hero where he stands until his hearts are gone, and the
// level starts again (its play clock loads the level's start time a second
// time, which ends the run): the frog was never beaten, and the save file
// still holds the castle open and no best time for it.
TEST(GameProgram, TheFrogIsNotBeatenWhenNoKeyIsPressed)
{
    constexpr uint8_t kEnter = 13, kRight = 39;
    constexpr char kLevelStart[] = "Carregou o tempo jogado do início da fase";
    std::string save = std::string(kQuietSave) + "[Levels]\r\n";
    for (int level = 1; level < 10; ++level) save += "Level" + std::to_string(level) + "=\"2.000000\"\r\n";
    save += "Level10=\"1.000000\"\r\nLastPlayed=\"11.000000\"\r\n[equipado]\r\nhearts=\"2.000000\"\r\n";
    RunOptions options = WindowRun(Recording(900, {{700, kEnter}, {800, kRight}, {840, kEnter}}), save);
    options.signalAtLine = kLevelStart;
    options.signalAtCount = 2;
    options.collect = {"data/Zorbit/SaveGame.sav"};
    const RunResult run = RunRunner(GameData(), options);
    ASSERT_TRUE(run.Exited()) << "the game ended by itself on the signal\n" << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    // Each start of the level loads its start time, then its music plays.
    ASSERT_TRUE(LogHasInOrder(run, {"Música atual: xMap", kLevelStart, "Música atual: xFase6", kLevelStart}));
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.Describe();
    ASSERT_EQ(run.collected.size(), 1u);
    const std::string& saved = run.collected[0];
    EXPECT_NE(saved.find("Level10=\"1.000000\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("room_level10="), std::string::npos) << "no best time: the level was not won\n" << saved;
    EXPECT_EQ(saved.find("Level11="), std::string::npos) << saved;
}

// The game in this process on its own save area, as the game executable
// runs it: the game's link bound and the runner started with the switches
// given.
struct GameInProcess {
    explicit GameInProcess(const std::string& save, const std::vector<std::string>& switches)
    {
        WriteFileText(world.root / "data" / "Zorbit" / "SaveGame.sav", save);
        Runner_Process().compiledGame = CompiledGame_GetLink;
        harness = std::make_unique<RunnerHarness>();
        loaded = harness->Load(GameData(), switches);
        if (loaded.ok) harness->Start();
    }
    ~GameInProcess()
    {
        harness.reset();
        Runner_Process().compiledGame = nullptr;
        CompiledGame_Unbind();
    }
    std::string Save() const { return ReadFileText(world.root / "data" / "Zorbit" / "SaveGame.sav"); }

    TempWorld world;
    std::unique_ptr<RunnerHarness> harness;
    LoadResult loaded = LoadResult::Success();
};

// One input recording from the logos to world 1's boss, its story page and
// back on the map. It is made by the runner's own recorder ("-record") while
// the frog's pilot pressing on (tests/game/boss_pilots.h) plays the game in this process
// on the fake clock: Enter on each logo, Enter on the title to continue,
// right onto the castle and Enter, the fight, Enter on the story page. The
// game executable then plays it back on the same save at its own pace.
//
// The game reseeds its random numbers from the clock, so a playback draws
// other numbers than the recording did; it repeats the recording only where
// nothing the keys were chosen from came of a random draw. On the map the
// draws only place and animate decor. In the arena the frog draws the length
// and height of each jump it takes two seconds after arriving or recovering;
// the hero in the speed costume lands on it before its first jump, and then
// bounces on it through each recovery so that the next landing comes before
// it is ready to jump again: it never leaves the ground, and the only draws
// left, the screen's shake, move nothing while the hero is not hurt.
TEST(GameProgram, PlaysBackARecordingOfTheFrogsDefeatFromTheLogosToItsStoryPageAndBackOnTheMap)
{
    namespace object = game_assets::object;
    namespace room = game_assets::room;
    constexpr uint32_t kEnter = 13;
    constexpr int kSecond = 60;
    constexpr char kLevelStart[] = "Carregou o tempo jogado do início da fase";
    const boss_pilots::Fight& frog = boss_pilots::FightOf(boss_pilots::Boss::Frog);
    // The speed costume joins the hearts in the [equipado] section the save ends with.
    const std::string save = boss_pilots::SaveBefore(frog, "normal") + "powerup=\"power2\"\r\n";

    TempFolder folder("zb_frog_recording");
    const std::filesystem::path recordingPath = folder.Path() / "input.rec";
    {
        GameInProcess game(save, {"-record", recordingPath.string()});
        ASSERT_TRUE(game.loaded.ok) << game.loaded.message;
        RunnerHarness& harness = *game.harness;
        boss_pilots::Hands hands;
        IO_SetWindowMouse(5, 5);
        // Each logo left with Enter in its first step, then its fade.
        for (int logo = 0; logo < 2; ++logo) {
            hands.Tap(harness, kEnter);
            harness.Step(32);
        }
        ASSERT_EQ(Run_RoomIndex, room::room_title);
        harness.Step(34);
        std::string failure;
        ASSERT_TRUE(boss_pilots::EnterCastle(harness, hands, frog, &failure)) << failure;

        const boss_pilots::Pilot pilot =
            boss_pilots::PilotFor(boss_pilots::Boss::Frog, hands, boss_pilots::Mode::PressOn);
        bool tookOff = false;
        const boss_pilots::Outcome fight =
            boss_pilots::Fly(harness, hands, frog.levelRoom, 60 * kSecond, [&] {
                CInstance* boss = nullptr;
                if (CInstanceList* list = Room_ActiveList()) {
                    for (CInstance* each = list->m_first; each != nullptr && boss == nullptr; each = each->m_next)
                        if (each->m_objectIndex == object::oInimigoBoss1 && each->IsLive()) boss = each;
                }
                if (boss != nullptr && boss->m_spriteIndex == game_assets::sprite::sSapoPulando) tookOff = true;
                return pilot();
            });
        ASSERT_GT(fight.frames, 0) << "the frog beaten in the recording";
        EXPECT_FALSE(fight.lost);
        EXPECT_FALSE(tookOff) << "the frog jumped: the playback would not follow the recording";
        ASSERT_GT(boss_pilots::StepsToRoom(harness, frog.storyRoom, 17 * kSecond + 200), 0) << "the story page";
        harness.Step(kSecond);
        hands.Tap(harness, kEnter);
        ASSERT_GT(boss_pilots::StepsToRoom(harness, room::room_map1, kSecond * 3), 0) << "the map after the story";
        harness.Step(kSecond);
        ASSERT_NE(game.Save().find("Level10=\"2.000000\""), std::string::npos) << game.Save();
    }
    const std::string recording = ReadFileText(recordingPath);
    ASSERT_GT(recording.size(), 0u);
    ASSERT_EQ(recording.size() % kFrame, 0u);

    RunOptions options = WindowRun(recording, save);
    // The map's music once on the way to the castle and once after the story.
    options.signalAtLine = "Música atual: xMap";
    options.signalAtCount = 2;
    options.collect = {"data/Zorbit/SaveGame.sav"};
    const RunResult run = RunRunner(GameData(), options);
    ASSERT_TRUE(run.Exited()) << "the game ended by itself on the signal\n" << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ASSERT_TRUE(LogHasInOrder(run,
                              {"Música atual: xMusic", "Música atual: xMap", kLevelStart, "Música atual: xFase6",
                               "Música atual: xMemoria", "Música atual: xMap"}));
    EXPECT_EQ(CountWholeLines(run.log, kLevelStart), 1) << "no life lost, no restart\n" << run.Describe();
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.Describe();
    ASSERT_EQ(run.collected.size(), 1u);
    const std::string& saved = run.collected[0];
    EXPECT_NE(saved.find("Level10=\"2.000000\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("Level11=\"1.000000\""), std::string::npos) << saved;
    const size_t tempo = saved.find("[Tempo]");
    ASSERT_NE(tempo, std::string::npos) << saved;
    EXPECT_NE(saved.find("room_level10=\"", tempo), std::string::npos) << "the level's best time\n" << saved;
}

// Continued from the title onto the map, whose cursor rests on the final
// level (the last played), and into it on the last heart: the hero stands where
// the level puts him, the alien roams over to him and its first attack (an
// aimed shot or a ray hanging over him; an unprotected phase never comes
// twice in a row) takes that heart; the game over's death handling seven
// seconds later starts the level again, whose play clock loads the level's
// start time a second time and ends the run.
TEST(GameProgram, LosesTheLastHeartToTheAlienInTheFinalLevelWhichStartsAgain)
{
    constexpr uint8_t kEnter = 13;
    constexpr char kLevelStart[] = "Carregou o tempo jogado do início da fase";
    RunOptions options = WindowRun(Recording(6000, {{700, kEnter}, {820, kEnter}}),
                                   std::string(kQuietSave) +
                                       "[equipado]\r\nhearts=\"1.000000\"\r\n"
                                       "[Levels]\r\nLevel1=\"2.000000\"\r\nLevel2=\"1.000000\"\r\n"
                                       "Level50=\"1.000000\"\r\nLastPlayed=\"60.000000\"\r\n");
    options.signalAtLine = kLevelStart;
    options.signalAtCount = 2;
    const RunResult run = RunRunner(GameData(), options);
    ASSERT_TRUE(run.Exited()) << "the game ended by itself on the signal\n" << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ASSERT_TRUE(
        LogHasInOrder(run, {"Música atual: xMusic", "Música atual: xMap", "Música atual: xFase6", kLevelStart}));
    EXPECT_EQ(CountWholeLines(run.log, kLevelStart), 2) << run.Describe();
    EXPECT_EQ(run.log.find("Carregou o tempo jogado até o CheckPoint"), std::string::npos) << run.Describe();
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.Describe();
}

}  // namespace
