// The runner as a player starts it: a game file written by the container
// writer, events bound to C++ functions through a compiled-code link, and
// the whole run through Runner_Main on a fake clock.

#include "runner/engine/runner_entry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runner/engine/main_loop.h"
#include "runner/engine/room_switch.h"
#include "runner/engine/startup.h"
#include "runner/object/compiled_game_link.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/runner_harness.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/object_chunks.h"
#include "tools/container_writer/room_chunks.h"

namespace {

enum CodeSlot : int32_t { cWalkerStep, cEnderCreate, cEnderStep, cGameEnd, cRoomCreation, kCodeCount };
enum Object : int32_t { oWalker = 0, oEnder = 1, kObjectCount = 2 };

constexpr int kWalkerFrames = 5;  // frames in the first room before it asks for the second
constexpr int kEnderFrames = 3;   // frames in the second room before it ends the game
constexpr int32_t kFirstSpeed = 30;
constexpr int32_t kSecondSpeed = 60;

struct AppRunRecord {
    std::vector<uint64_t> walkerSteps;  // clock readings of each step
    std::vector<uint64_t> enderSteps;
    std::vector<std::string> events;
};
AppRunRecord g_record;

void WalkerStep(CInstance*, CInstance*)
{
    g_record.walkerSteps.push_back(FakeClock::Now());
    // As room_goto does: the frame acts on the pending room after the step.
    if (g_record.walkerSteps.size() == kWalkerFrames) g_PendingRoom = 1;
}
void EnderCreate(CInstance*, CInstance*) { g_record.events.push_back("ender created in room " + std::to_string(Run_RoomIndex)); }
void EnderStep(CInstance*, CInstance*)
{
    g_record.enderSteps.push_back(FakeClock::Now());
    // As game_end does.
    if (g_record.enderSteps.size() == kEnderFrames) g_PendingRoom = ROOM_PENDING_END_GAME;
}
void GameEnd(CInstance*, CInstance*) { g_record.events.push_back("game end"); }
void AppRoomCreation(CInstance*, CInstance*) { g_record.events.push_back("room creation code"); }

CompiledCodeEntry g_appCode[kCodeCount];
VariableRef* g_noVariables[] = {nullptr};
FunctionRef* g_appNoFunctions[] = {nullptr};
StackTraceFrame* g_appStackHead = nullptr;

void FillAppLink(CompiledGameLink* link)
{
    g_appCode[cWalkerStep] = CompiledCodeEntry{"cvl_Object_oWalker_Step_0", {}};
    g_appCode[cWalkerStep].event = WalkerStep;
    g_appCode[cEnderCreate] = CompiledCodeEntry{"cvl_Object_oEnder_Create_0", {}};
    g_appCode[cEnderCreate].event = EnderCreate;
    g_appCode[cEnderStep] = CompiledCodeEntry{"cvl_Object_oEnder_Step_0", {}};
    g_appCode[cEnderStep].event = EnderStep;
    g_appCode[cGameEnd] = CompiledCodeEntry{"cvl_Object_oEnder_Other_3", {}};
    g_appCode[cGameEnd].event = GameEnd;
    g_appCode[cRoomCreation] = CompiledCodeEntry{"cvl_Room_rFirst_Create", {}};
    g_appCode[cRoomCreation].event = AppRoomCreation;
    link->functionCount = kCodeCount;
    link->variableRefs = g_noVariables;
    link->functionRefs = g_appNoFunctions;
    link->codeTable = g_appCode;
    link->stackTraceHead = &g_appStackHead;
}

// Two rooms in the order {0, 1}: a walker in the first, an ender in the second.
std::vector<uint8_t> TwoRoomGame(int32_t firstRoomCreationCode)
{
    std::vector<std::optional<ObjectRecord>> objects(kObjectCount);
    ObjectRecord walker;
    walker.name = "oWalker";
    walker.eventLists.resize(15);
    walker.eventLists[ev_step].push_back(ObjectEventRecord{ev_step_normal, {cWalkerStep}});
    objects[oWalker] = walker;
    ObjectRecord ender;
    ender.name = "oEnder";
    ender.eventLists.resize(15);
    ender.eventLists[ev_create].push_back(ObjectEventRecord{0, {cEnderCreate}});
    ender.eventLists[ev_step].push_back(ObjectEventRecord{ev_step_normal, {cEnderStep}});
    ender.eventLists[ev_other].push_back(ObjectEventRecord{3, {cGameEnd}});
    objects[oEnder] = ender;

    RoomRecord first;
    first.name = "rFirst";
    first.speed = kFirstSpeed;
    first.creationCode = firstRoomCreationCode;
    first.instances = {RoomInstanceRecord{10, 10, oWalker, 100001}};
    RoomRecord second;
    second.name = "rSecond";
    second.speed = kSecondSpeed;
    second.instances = {RoomInstanceRecord{20, 20, oEnder, 100002}};

    ContainerWriter writer;
    Gen8Header header;
    header.roomOrder = {0, 1};
    header.lastObjectId = 100100;
    WriteGen8Chunk(writer, header);
    WriteScptChunk(writer, {});
    WriteTmlnChunk(writer, {});
    WriteObjtChunk(writer, 16, objects);
    WriteRoomChunk(writer, 16, {first, second});
    writer.WriteStringPool();
    return writer.Finish();
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RunnerAppTest : public ::testing::Test {
protected:
    void SetUp() override { g_record = AppRunRecord{}; }

    std::filesystem::path Game(int32_t firstRoomCreationCode)
    {
        const auto game = m_folder.Path() / "game.win";
        WriteFile(game, TwoRoomGame(firstRoomCreationCode));
        return game;
    }

    TempFolder m_folder{"zb_app"};
    FakeClock m_clock;
};

TEST_F(RunnerAppTest, AGameRunsItsRoomsAtTheirSpeedsAndEndsWithZero)
{
    const auto log = m_folder.Path() / "log.txt";
    // The start-up lines are logged only when a debug output is named. No
    // audio: its device's thread reads the fake clock as real time passes,
    // which would stretch a frame that takes long on the wall clock.
    const int code = Runner_Main({"runner", "-headless", "-noaudio", "-game", Game(-1).string(), "-output", log.string(),
                                  "-debugoutput", (m_folder.Path() / "debug.txt").string()},
                                 FillAppLink);
    EXPECT_EQ(code, 0) << "a game ended by its own code exits with 0";

    const std::string text = ReadText(log);
    const char* expected[] = {"Create Error Form\n", "RunnerLoadGame: ", "Init Graphics\n", "Do The Work\n",
                              "LoadGameData()",      "PrepareGame()\n",  "Room_Prepare() \n", "Finished PrepareGame() \n",
                              "Run_Start\n",         "Entering main loop.\n"};
    size_t at = 0;
    for (const char* line : expected) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "start-up line \"" << line << "\" after position " << at << " in:\n" << text;
        at = found + 1;
    }

    ASSERT_EQ(g_record.walkerSteps.size(), size_t{kWalkerFrames}) << "the first room runs until its walker asks for the second";
    ASSERT_EQ(g_record.enderSteps.size(), size_t{kEnderFrames}) << "the second room runs until its ender ends the game";
    EXPECT_EQ(g_record.events, (std::vector<std::string>{"ender created in room 1", "game end"}))
        << "the switch creates the second room's instance; the end of the game runs its game-end event";

    // Each reading of the fake clock moves it 100 µs, so a frame's wait may
    // overshoot its deadline by a reading or two, and the first frame of the
    // loop lacks the frame timing's reading of the scene that start-up opened.
    auto expectPeriod = [](const std::vector<uint64_t>& steps, int32_t speed, const char* room) {
        const int64_t period = 1000000 / speed;
        for (size_t i = 1; i < steps.size(); ++i) {
            const auto gap = static_cast<int64_t>(steps[i] - steps[i - 1]);
            EXPECT_NEAR(static_cast<double>(gap), static_cast<double>(period), 400.0)
                << "frame " << i << " of " << room << " comes one period of its room speed " << speed << " after the last";
        }
    };
    expectPeriod(g_record.walkerSteps, kFirstSpeed, "the first room");
    expectPeriod(g_record.enderSteps, kSecondSpeed, "the second room");
    expectPeriod({g_record.walkerSteps.back(), g_record.enderSteps.front()}, kSecondSpeed,
                 "the second room (its first frame, right after the switch)");
    EXPECT_GT(FakeClock::SleepCount(), 0) << "frames sleep out the bulk of their wait";
    EXPECT_FALSE(g_Running);
}

TEST_F(RunnerAppTest, AHeadlessRunEndsWithZeroRightAfterTheFirstRoomsCreationCode)
{
    EndingErrorCapture capture;
    const auto ending = capture.Run([&] { Runner_Main({"runner", "-headless", "-game", Game(cRoomCreation).string()}, FillAppLink); });
    ASSERT_TRUE(ending.has_value()) << "a headless run ends the process after the first room's creation code";
    EXPECT_EQ(ending->exitCode, 0) << ending->what();
    EXPECT_EQ(g_record.events, std::vector<std::string>{"room creation code"}) << "the creation code ran before the end";
    EXPECT_TRUE(g_record.walkerSteps.empty()) << "no frame runs after the headless end";

    // The ending left the game loaded; put the process back for the next test.
    EndGame();
    g_Running = false;
    Runner_Shutdown();
    Runner_ResetGlobals();
}

}  // namespace
