// The runner's own state as bytecode games read it through the built-in
// variables, played by the runner executable: the frame timing of the main
// loop, the game speed of the timing source, room changes by assignment and
// the game globals that a restart and a new turn set back.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;

constexpr int kGameStart = 2;  // the other event of the game start

// The number printed on the first log line "label <number>", if any.
std::optional<double> Logged(const std::string& log, const std::string& label)
{
    const std::string prefix = label + " ";
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0) {
            try {
                return std::stod(line.substr(prefix.size()));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        at = end + 1;
    }
    return std::nullopt;
}

// show_debug_message(label + " " + string(value)), the value pushed by the caller.
template <typename Push>
Code& Print(Code& code, const std::string& label, Push push)
{
    code.PushText(label + " ");
    push(code);
    return code.Call("string", 1).Add().PrintTop();
}

Code& PrintBuiltin(Code& code, const std::string& name)
{
    return Print(code, name, [&](Code& c) { c.PushBuiltin(name); });
}

// game_get_speed(type), entered with its two arguments.
void PushGameSpeed(Code& code, int type)
{
    code.PushInt(0).PushInt(type).Call("game_get_speed", 2);
}

// score += 1; when score reaches steps, the code after the returned label's
// branch runs: the caller writes it, then binds the label.
BytecodeBuilder::Label CountStepsTo(Code& step, int steps)
{
    step.PushBuiltin("score").PushInt(1).Add().PopBuiltin("score");
    step.PushBuiltin("score").PushInt(steps).Compare(kGreaterEqual);
    const BytecodeBuilder::Label notYet = step.Asm().NewLabel();
    step.Asm().Branch(OP_BF, notYet);
    return notYet;
}

// A game of one room at 30 frames per second. The one instance's create
// event keeps the start-up busy for 600 ms (a local holds the start time),
// then prints current_time; the first step prints delta_time and
// current_time, the 58th current_time, and the 60th current_time, the frame
// rates, the step time and the game speed game_set_speed (20000, 1) set,
// then ends.
std::vector<uint8_t> TimedGame()
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oTimer_Create_0");
    create.PushBuiltin("current_time").PopVar(kLocal, "start");
    const BytecodeBuilder::Label busy = create.Asm().NewLabel();
    create.Asm().Bind(busy);
    create.PushBuiltin("current_time").PushVar(kLocal, "start").Sub().PushInt(600).Compare(kLess);
    create.Asm().Branch(OP_BT, busy);
    create.PushInt(1).PushInt(20000).CallAndDrop("game_set_speed", 2);
    Print(create, "start_up_end", [](Code& c) { c.PushBuiltin("current_time"); });

    Code& step = game.AddCode("gml_Object_oTimer_Step_0");
    step.PushBuiltin("score").PushInt(0).Compare(kEqual);
    const BytecodeBuilder::Label notFirst = step.Asm().NewLabel();
    step.Asm().Branch(OP_BF, notFirst);
    Print(step, "first_delta_time", [](Code& c) { c.PushBuiltin("delta_time"); });
    Print(step, "first_step", [](Code& c) { c.PushBuiltin("current_time"); });
    step.Asm().Bind(notFirst);
    // score counts the steps before this one.
    step.PushBuiltin("score").PushInt(57).Compare(kEqual);
    const BytecodeBuilder::Label not58 = step.Asm().NewLabel();
    step.Asm().Branch(OP_BF, not58);
    Print(step, "step_58", [](Code& c) { c.PushBuiltin("current_time"); });
    step.Asm().Bind(not58);
    const BytecodeBuilder::Label notYet = CountStepsTo(step, 60);
    Print(step, "step_60", [](Code& c) { c.PushBuiltin("current_time"); });
    PrintBuiltin(step, "fps");
    PrintBuiltin(step, "fps_real");
    PrintBuiltin(step, "delta_time");
    PrintBuiltin(step, "room_speed");
    Print(step, "speed_fps", [](Code& c) { PushGameSpeed(c, 0); });
    Print(step, "speed_micros", [](Code& c) { PushGameSpeed(c, 1); });
    step.CallAndDrop("game_end", 0);
    step.Asm().Bind(notYet);

    const int timer = game.AddObject("oTimer", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    const int room = game.AddRoom("rm_timed");
    game.Room(room).speed = 30;
    game.AddInstance(room, timer);
    return game.Build();
}

TEST(RunnerGlobals, TheGameReadsTheLoopsFrameRatesAndStepTime)
{
    const RunResult run = RunRunner(TimedGame());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();

    // Upper bounds come from the game's own clock readings (current_time, in
    // whole milliseconds: one more for its rounding), so a loaded machine
    // that stretches every wait cannot break them.
    const std::optional<double> first = Logged(run.log, "first_delta_time");
    const std::optional<double> startUpEnd = Logged(run.log, "start_up_end");
    const std::optional<double> firstStep = Logged(run.log, "first_step");
    ASSERT_TRUE(first && startUpEnd && firstStep) << run.Describe();
    EXPECT_GT(*first, 0.0);
    EXPECT_LE(*first, (*firstStep - *startUpEnd + 1) * 1000)
        << "the first step is timed from the loop start, not across the 600 ms of start-up\n"
        << run.log;

    // The frames are paced at the room's 30 frames per second in real time.
    // The 60 steps take two seconds at least, so a whole second has passed
    // and counted a frame.
    const std::optional<double> fps = Logged(run.log, "fps");
    ASSERT_TRUE(fps.has_value()) << run.Describe();
    EXPECT_GE(*fps, 1.0) << "the frames counted in the last whole second";
    EXPECT_LE(*fps, 31.0);
    // The last step's delta_time runs from the 59th step's start, which the
    // 58th step's reading precedes, to the 60th's, which its reading follows.
    const std::optional<double> delta = Logged(run.log, "delta_time");
    const std::optional<double> step58 = Logged(run.log, "step_58");
    const std::optional<double> step60 = Logged(run.log, "step_60");
    ASSERT_TRUE(delta && step58 && step60) << run.Describe();
    EXPECT_GE(*delta, 25000.0) << "about 1/30 s between the starts of two steps";
    EXPECT_LE(*delta, (*step60 - *step58 + 1) * 1000) << run.log;
    const std::optional<double> workRate = Logged(run.log, "fps_real");
    ASSERT_TRUE(workRate.has_value()) << run.Describe();
    EXPECT_GT(*workRate, 0.0) << "the rate the last frame's own work allows";

    // Without layers the room paces the game; the timing source keeps the speed set.
    EXPECT_EQ(Logged(run.log, "room_speed"), 30.0) << run.log;
    EXPECT_EQ(Logged(run.log, "speed_fps"), 50.0) << "20000 microseconds per frame\n" << run.log;
    EXPECT_EQ(Logged(run.log, "speed_micros"), 20000.0) << run.log;
}

// A game with layers (major version 2) is paced by its timing source: the
// header's 60 frames per second until game_set_speed (20, 0) in the create
// event; the 50th step prints fps, room_speed and the game speed.
TEST(RunnerGlobals, AGameWithLayersIsPacedAtTheSpeedItSets)
{
    BytecodeGame game;
    game.Header().majorVersion = 2;
    game.Header().gameSpeed = 60.0f;
    Code& create = game.AddCode("gml_Object_oPacer_Create_0");
    create.PushInt(0).PushInt(20).CallAndDrop("game_set_speed", 2);
    Code& step = game.AddCode("gml_Object_oPacer_Step_0");
    const BytecodeBuilder::Label notYet = CountStepsTo(step, 50);
    PrintBuiltin(step, "fps");
    PrintBuiltin(step, "room_speed");
    Print(step, "speed_fps", [](Code& c) { PushGameSpeed(c, 0); });
    Print(step, "speed_micros", [](Code& c) { PushGameSpeed(c, 1); });
    step.CallAndDrop("game_end", 0);
    step.Asm().Bind(notYet);
    const int pacer = game.AddObject("oPacer", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    game.AddInstance(game.AddRoom("rm_paced"), pacer);

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const std::optional<double> fps = Logged(run.log, "fps");
    ASSERT_TRUE(fps.has_value()) << run.Describe();
    EXPECT_GE(*fps, 1.0) << "50 steps take over two seconds: a whole second counted a frame\n" << run.log;
    EXPECT_LE(*fps, 21.0) << "paced at the 20 frames per second set, not the header's 60\n" << run.log;
    EXPECT_EQ(Logged(run.log, "room_speed"), 20.0) << run.log;
    EXPECT_EQ(Logged(run.log, "speed_fps"), 20.0) << run.log;
    EXPECT_EQ(Logged(run.log, "speed_micros"), 50000.0) << run.log;
}

// Room 0's instance assigns room in its first step; room 1's instance prints
// the room it is in and ends the game.
std::vector<uint8_t> RoomAssigningGame(int target)
{
    BytecodeGame game;
    Code& leave = game.AddCode("gml_Object_oLeaver_Step_0");
    leave.PushInt(target).PopBuiltin("room");
    Code& arrive = game.AddCode("gml_Object_oArrival_Create_0");
    Print(arrive, "arrived_in", [](Code& c) { c.PushBuiltin("room"); });
    arrive.CallAndDrop("game_end", 0);
    const int leaver = game.AddObject("oLeaver", {{ev_step, 0, leave.Index()}});
    const int arrival = game.AddObject("oArrival", {{ev_create, 0, arrive.Index()}});
    game.AddInstance(game.AddRoom("rm_first"), leaver);
    game.AddInstance(game.AddRoom("rm_second"), arrival);
    return game.Build();
}

TEST(RunnerGlobals, AssigningRoomChangesRoomsOrReportsARoomThatDoesNotExist)
{
    const RunResult moved = RunRunner(RoomAssigningGame(1));
    ASSERT_TRUE(moved.Exited()) << moved.Describe();
    EXPECT_EQ(moved.ExitCode(), 0) << moved.Describe();
    EXPECT_EQ(Logged(moved.log, "arrived_in"), 1.0) << moved.Describe();

    const RunResult refused = RunRunner(RoomAssigningGame(7));
    ASSERT_TRUE(refused.Exited()) << "the game ends rather than switching to nothing\n" << refused.Describe();
    EXPECT_NE(refused.log.find("Unexisting room number: 7"), std::string::npos) << refused.Describe();
    EXPECT_FALSE(Logged(refused.log, "arrived_in").has_value()) << refused.Describe();
}

// The one instance's game-start event prints score, lives and health, and
// the first time (health 100) sets them to 50, 3 and 99; its step restarts
// the game once (health 99 becomes 98), then ends it.
TEST(RunnerGlobals, GameRestartSetsScoreAndLivesBackButKeepsHealth)
{
    BytecodeGame game;
    Code& start = game.AddCode("gml_Object_oPlayer_Other_2");
    start.PushText("start ");
    for (const char* name : {"score", "lives", "health"}) {
        start.PushBuiltin(name).Call("string", 1).Add().PushText(" ").Add();
    }
    start.PrintTop();
    start.PushBuiltin("health").PushInt(100).Compare(kEqual);
    const BytecodeBuilder::Label started = start.Asm().NewLabel();
    start.Asm().Branch(OP_BF, started);
    start.PushInt(50).PopBuiltin("score").PushInt(3).PopBuiltin("lives").PushInt(99).PopBuiltin("health");
    start.Asm().Bind(started);

    Code& step = game.AddCode("gml_Object_oPlayer_Step_0");
    step.PushBuiltin("health").PushInt(99).Compare(kEqual);
    const BytecodeBuilder::Label restarted = step.Asm().NewLabel();
    step.Asm().Branch(OP_BF, restarted);
    step.PushInt(98).PopBuiltin("health").CallAndDrop("game_restart", 0).Exit();
    step.Asm().Bind(restarted);
    step.CallAndDrop("game_end", 0);

    const int player = game.AddObject("oPlayer", {{ev_other, kGameStart, start.Index()}, {ev_step, 0, step.Index()}});
    game.AddInstance(game.AddRoom("rm_play"), player);

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const size_t first = FindLine(run.log, "start 0 -1 100 ");
    const size_t again = FindLine(run.log, "start 0 -1 98 ");
    ASSERT_NE(first, std::string::npos) << run.Describe();
    ASSERT_NE(again, std::string::npos) << "the restarted game starts with no score and no lives\n" << run.Describe();
    EXPECT_LT(first, again);
}

// Started with "-exit" naming itself, the game plays a second turn. Its
// game-start event prints health, show_lives, caption_score and
// working_directory, then changes the first three; the step ends the game.
// The second turn starts from the same values.
TEST(RunnerGlobals, EveryTurnStartsWithFreshGameGlobalsAndItsGamesFolder)
{
    BytecodeGame game;
    Code& start = game.AddCode("gml_Object_oTurn_Other_2");
    start.PushText("turn ").PushBuiltin("health").Call("string", 1).Add();
    start.PushText(" ").Add().PushBuiltin("show_lives").Call("string", 1).Add();
    start.PushText(" [").Add().PushBuiltin("caption_score").Add().PushText("]").Add().PrintTop();
    start.PushText("folder ").PushBuiltin("working_directory").Add().PrintTop();
    start.PushInt(42).PopBuiltin("health").PushInt(1).PopBuiltin("show_lives");
    start.PushText("Points: ").PopBuiltin("caption_score");
    Code& step = game.AddCode("gml_Object_oTurn_Step_0");
    step.CallAndDrop("game_end", 0);
    const int turn = game.AddObject("oTurn", {{ev_other, kGameStart, start.Index()}, {ev_step, 0, step.Index()}});
    game.AddInstance(game.AddRoom("rm_turn"), turn);

    RunOptions options;
    options.arguments = {"-exit", "game.win"};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    // Both turns write to the log "-output" opened.
    const size_t first = FindLine(run.log, "turn 100 0 []");
    ASSERT_NE(first, std::string::npos) << run.Describe();
    EXPECT_NE(FindLine(run.log.substr(first + 1), "turn 100 0 []"), std::string::npos)
        << "the second turn starts from the first values, not from 42, 1 and \"Points: \"\n" << run.Describe();
    const std::string folder = "folder " + run.folder + "/";
    const size_t firstFolder = FindLine(run.log, folder);
    ASSERT_NE(firstFolder, std::string::npos) << run.Describe();
    EXPECT_NE(FindLine(run.log.substr(firstFolder + 1), folder), std::string::npos) << run.Describe();
}

}  // namespace
