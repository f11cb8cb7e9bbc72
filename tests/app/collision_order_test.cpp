// The collision stage of a bytecode game played by the runner executable,
// with enough movers and walls that the stage walks them through its grid
// of boxes: the events come in the order of the plain nested walk over the
// two objects' instance lists, a mover's event moving it further on
// included.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tools/container_writer/png_image.h"

namespace {

struct Placed {
    int id;
    int x, y;
};

bool Touch(const Placed& a, const Placed& b) { return a.x < b.x + 16 && b.x < a.x + 16 && a.y < b.y + 16 && b.y < a.y + 16; }

// A mover whose id is a multiple of 5 jumps 40 pixels right in each of its
// collision events.
bool Jumps(int id) { return id % 5 == 0; }

// The movers and walls of both tests: each collision event prints who met,
// and the movers Jumps() names jump as they meet.
struct MoversAndWalls {
    int mover;
    int wall;
};

MoversAndWalls AddMoversAndWalls(BytecodeGame& game)
{
    const int box = game.AddPictureSprite("sBox", 16, 16, EncodePng(16, 16, std::vector<uint8_t>(16 * 16 * 4, 0xFF)));

    BytecodeGame::Code& hit = game.AddCode("gml_Object_oMover_Collision_1");
    hit.PushText("hit ").PushBuiltin("id").Call("string", 1).Add().PrintTop();
    BytecodeBuilder& a = hit.Asm();
    const BytecodeBuilder::Label stay = a.NewLabel();
    hit.PushBuiltin("id").PushInt(5);
    a.Op(OP_MOD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
    hit.PushInt(0).Compare(kEqual);
    a.Branch(OP_BF, stay);
    hit.PushBuiltin("x").PushInt(40).Add().PopBuiltin("x");
    a.Bind(stay);
    const int mover = game.AddObject("oMover");

    BytecodeGame::Code& struck = game.AddCode("gml_Object_oWall_Collision_0");
    struck.PushText("wall ").PushBuiltin("id").Call("string", 1).Add().PrintTop();
    const int wall = game.AddObject("oWall", {{ev_collision, mover, struck.Index()}});
    game.Object(mover).eventLists.resize(13);
    game.Object(mover).eventLists[ev_collision].push_back(ObjectEventRecord{static_cast<uint32_t>(wall), {hit.Index()}});
    game.Object(mover).sprite = box;
    game.Object(wall).sprite = box;
    return {mover, wall};
}

TEST(CollisionOrder, ManyMoversAndWallsMeetInTheNestedWalksOrderThroughTheRunner)
{
    BytecodeGame game;
    const auto [mover, wall] = AddMoversAndWalls(game);

    BytecodeGame::Code& done = game.AddCode("gml_Object_oControl_Step_2");
    done.Print("end step");
    done.CallAndDrop("game_end", 0);
    const int control = game.AddObject("oControl", {{ev_step, ev_step_end, done.Index()}});

    // Movers and walls made in turn over a crowded square.
    const int room = game.AddRoom("rm_start");
    std::vector<Placed> movers, walls;
    std::mt19937 random(51);
    std::uniform_int_distribution<int> at(0, 360);
    for (int i = 0; i < 120; ++i) {
        const int x = at(random), y = at(random);
        const bool isMover = i % 2 == 0;
        const int id = game.AddInstance(room, isMover ? mover : wall, x, y);
        (isMover ? movers : walls).push_back(Placed{id, x, y});
    }
    game.AddInstance(room, control);

    // The nested walk, played out here: every mover against every wall, in
    // the order they were made, with the jumps.
    std::vector<std::string> expected;
    int metAfterJumping = 0;
    for (Placed m : movers) {
        bool jumped = false;
        for (const Placed& w : walls) {
            if (!Touch(m, w)) continue;
            expected.push_back("hit " + std::to_string(m.id));
            expected.push_back("wall " + std::to_string(w.id));
            if (jumped) ++metAfterJumping;
            if (Jumps(m.id)) {
                m.x += 40;
                jumped = true;
            }
        }
    }
    ASSERT_GT(expected.size(), 40u) << "the square should be crowded enough to show the order";
    ASSERT_GT(metAfterJumping, 0) << "some mover should meet a wall it jumped onto";

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    std::vector<std::string> events;
    std::istringstream lines(run.log);
    bool ended = false;
    for (std::string line; !ended && std::getline(lines, line);) {
        if (line == "end step") ended = true;
        else if (line.rfind("hit ", 0) == 0 || line.rfind("wall ", 0) == 0) events.push_back(line);
    }
    ASSERT_TRUE(ended) << run.Describe();
    EXPECT_EQ(events, expected) << "the first step's collision events";
}

// Walls of many sizes on both sides of the origin: a mover and a wall share
// several cells of the stage's grid, and each pair still meets once, in the
// nested walk's order.
TEST(CollisionOrder, WallsOfManySizesAroundTheOriginMeetEachMoverOnce)
{
    BytecodeGame game;
    const auto [mover, wall] = AddMoversAndWalls(game);

    BytecodeGame::Code& done = game.AddCode("gml_Object_oControl_Step_2");
    done.Print("end step");
    done.CallAndDrop("game_end", 0);
    const int control = game.AddObject("oControl", {{ev_step, ev_step_end, done.Index()}});

    struct Sized {
        Placed at;
        int width, height;
    };
    const int room = game.AddRoom("rm_start");
    std::vector<Placed> movers;
    std::vector<Sized> walls;
    std::mt19937 random(52);
    std::uniform_int_distribution<int> at(-240, 240);
    std::uniform_int_distribution<int> scale(1, 6);
    for (int i = 0; i < 120; ++i) {
        const int x = at(random), y = at(random);
        if (i % 2 == 0) {
            movers.push_back(Placed{game.AddInstance(room, mover, x, y), x, y});
            continue;
        }
        // Every third wall is stretched, by a different amount each way.
        const int sx = i % 3 == 0 ? scale(random) : 1, sy = i % 3 == 0 ? scale(random) : 1;
        const int id = game.AddInstance(room, wall, x, y);
        game.Room(room).instances.back().xscale = static_cast<float>(sx);
        game.Room(room).instances.back().yscale = static_cast<float>(sy);
        walls.push_back(Sized{Placed{id, x, y}, 16 * sx, 16 * sy});
    }
    game.AddInstance(room, control);

    std::vector<std::string> expected;
    size_t metLarge = 0;
    for (Placed m : movers) {
        for (const Sized& w : walls) {
            if (!(m.x < w.at.x + w.width && w.at.x < m.x + 16 && m.y < w.at.y + w.height && w.at.y < m.y + 16)) continue;
            expected.push_back("hit " + std::to_string(m.id));
            expected.push_back("wall " + std::to_string(w.at.id));
            if (w.width * w.height > 16 * 16 * 4) ++metLarge;
            if (Jumps(m.id)) m.x += 40;
        }
    }
    ASSERT_GT(expected.size(), 40u) << "the square should be crowded enough to show the order";
    ASSERT_GT(metLarge, 5u) << "movers should meet walls over many cells";

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    std::vector<std::string> events;
    std::istringstream lines(run.log);
    bool ended = false;
    for (std::string line; !ended && std::getline(lines, line);) {
        if (line == "end step") ended = true;
        else if (line.rfind("hit ", 0) == 0 || line.rfind("wall ", 0) == 0) events.push_back(line);
    }
    ASSERT_TRUE(ended) << run.Describe();
    EXPECT_EQ(events, expected) << "the first step's collision events";
}

// The same room over two steps: the second starts from the places the
// first left the movers (the stage keeps the boxes it had, hearing of each
// move).
TEST(CollisionOrder, TheNextStepMeetsTheMoversWhereTheirEventsLeftThem)
{
    BytecodeGame game;
    const auto [mover, wall] = AddMoversAndWalls(game);

    // The game ends after the end step of its second step.
    BytecodeGame::Code& start = game.AddCode("gml_Object_oControl_Create_0");
    start.PushInt(0).PopVar(kGlobal, "ends");
    BytecodeGame::Code& done = game.AddCode("gml_Object_oControl_Step_2");
    done.Print("end step");
    done.PushVar(kGlobal, "ends").PushInt(1).Add().PopVar(kGlobal, "ends");
    const BytecodeBuilder::Label goOn = done.Asm().NewLabel();
    done.PushVar(kGlobal, "ends").PushInt(2).Compare(kEqual);
    done.Asm().Branch(OP_BF, goOn);
    done.CallAndDrop("game_end", 0);
    done.Asm().Bind(goOn);
    const int control = game.AddObject("oControl", {{ev_create, 0, start.Index()}, {ev_step, ev_step_end, done.Index()}});

    // Movers and walls made in turn over a crowded square.
    const int room = game.AddRoom("rm_start");
    std::vector<Placed> movers, walls;
    std::mt19937 random(51);
    std::uniform_int_distribution<int> at(0, 360);
    for (int i = 0; i < 120; ++i) {
        const int x = at(random), y = at(random);
        const bool isMover = i % 2 == 0;
        const int id = game.AddInstance(room, isMover ? mover : wall, x, y);
        (isMover ? movers : walls).push_back(Placed{id, x, y});
    }
    game.AddInstance(room, control);

    // The nested walk, played out here for two steps: every mover against
    // every wall, in the order they were made, with the jumps; the second
    // step starts where the first left the movers.
    std::vector<std::string> expected[2];
    int metAfterJumping = 0;
    for (std::vector<std::string>& step : expected) {
        for (Placed& m : movers) {
            bool jumped = false;
            for (const Placed& w : walls) {
                if (!Touch(m, w)) continue;
                step.push_back("hit " + std::to_string(m.id));
                step.push_back("wall " + std::to_string(w.id));
                if (jumped) ++metAfterJumping;
                if (Jumps(m.id)) {
                    m.x += 40;
                    jumped = true;
                }
            }
        }
        ASSERT_GT(step.size(), 40u) << "the square should be crowded enough to show the order";
    }
    ASSERT_GT(metAfterJumping, 0) << "some mover should meet a wall it jumped onto";

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    std::vector<std::string> events[2];
    std::istringstream lines(run.log);
    size_t ended = 0;
    for (std::string line; ended < 2 && std::getline(lines, line);) {
        if (line == "end step") ++ended;
        else if (line.rfind("hit ", 0) == 0 || line.rfind("wall ", 0) == 0) events[ended].push_back(line);
    }
    ASSERT_EQ(ended, 2u) << run.Describe();
    EXPECT_EQ(events[0], expected[0]) << "the first step's collision events";
    EXPECT_EQ(events[1], expected[1]) << "the second step's, from where the first left the movers";
}

// With the game's fast-collision option the stage searches its tree of
// boxes instead: in the first step every instance is searched (the room was
// entered), in the second those touched in the first, so each touching
// mover and wall meet exactly once in each step, their two events one after
// the other, the one searched first leading.
TEST(CollisionOrder, WithTheCollisionTreeEveryTouchingPairMeetsOnceAStepThroughTheRunner)
{
    BytecodeGame game;
    game.Options().flags |= 0x4000000;  // fast collision
    const int box = game.AddPictureSprite("sBox", 16, 16, EncodePng(16, 16, std::vector<uint8_t>(16 * 16 * 4, 0xFF)));
    BytecodeGame::Code& hit = game.AddCode("gml_Object_oMover_Collision_1");
    hit.PushText("hit ").PushBuiltin("id").Call("string", 1).Add().PrintTop();
    const int mover = game.AddObject("oMover");
    BytecodeGame::Code& struck = game.AddCode("gml_Object_oWall_Collision_0");
    struck.PushText("wall ").PushBuiltin("id").Call("string", 1).Add().PrintTop();
    const int wall = game.AddObject("oWall", {{ev_collision, mover, struck.Index()}});
    game.Object(mover).eventLists.resize(13);
    game.Object(mover).eventLists[ev_collision].push_back(ObjectEventRecord{static_cast<uint32_t>(wall), {hit.Index()}});
    game.Object(mover).sprite = box;
    game.Object(wall).sprite = box;

    BytecodeGame::Code& start = game.AddCode("gml_Object_oControl_Create_0");
    start.PushInt(0).PopVar(kGlobal, "ends");
    BytecodeGame::Code& done = game.AddCode("gml_Object_oControl_Step_2");
    done.Print("end step");
    done.PushVar(kGlobal, "ends").PushInt(1).Add().PopVar(kGlobal, "ends");
    const BytecodeBuilder::Label goOn = done.Asm().NewLabel();
    done.PushVar(kGlobal, "ends").PushInt(2).Compare(kEqual);
    done.Asm().Branch(OP_BF, goOn);
    done.CallAndDrop("game_end", 0);
    done.Asm().Bind(goOn);
    const int control = game.AddObject("oControl", {{ev_create, 0, start.Index()}, {ev_step, ev_step_end, done.Index()}});

    const int room = game.AddRoom("rm_start");
    std::vector<Placed> movers, walls;
    std::mt19937 random(53);
    std::uniform_int_distribution<int> at(0, 360);
    for (int i = 0; i < 120; ++i) {
        const int x = at(random), y = at(random);
        const bool isMover = i % 2 == 0;
        const int id = game.AddInstance(room, isMover ? mover : wall, x, y);
        (isMover ? movers : walls).push_back(Placed{id, x, y});
    }
    game.AddInstance(room, control);
    std::multiset<std::pair<int, int>> touching;
    for (const Placed& m : movers) {
        for (const Placed& w : walls) {
            if (Touch(m, w)) touching.insert({m.id, w.id});
        }
    }
    ASSERT_GT(touching.size(), 20u) << "the square should be crowded";

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    std::vector<std::string> events[2];
    std::istringstream lines(run.log);
    size_t ended = 0;
    for (std::string line; ended < 2 && std::getline(lines, line);) {
        if (line == "end step") ++ended;
        else if (line.rfind("hit ", 0) == 0 || line.rfind("wall ", 0) == 0) events[ended].push_back(line);
    }
    ASSERT_EQ(ended, 2u) << run.Describe();
    for (size_t step = 0; step < 2; ++step) {
        SCOPED_TRACE("step " + std::to_string(step + 1));
        ASSERT_EQ(events[step].size() % 2, 0u);
        std::multiset<std::pair<int, int>> met;
        for (size_t i = 0; i < events[step].size(); i += 2) {
            const std::string& first = events[step][i];
            const std::string& second = events[step][i + 1];
            const bool moverFirst = first.rfind("hit ", 0) == 0;
            ASSERT_EQ(second.rfind(moverFirst ? "wall " : "hit ", 0), 0u) << first << " / " << second;
            const int a = std::stoi(first.substr(first.find(' ') + 1));
            const int b = std::stoi(second.substr(second.find(' ') + 1));
            met.insert(moverFirst ? std::make_pair(a, b) : std::make_pair(b, a));
            // All queued at the start, the instance made last is searched
            // first, so it takes the pair (the plain scan always puts the
            // mover first).
            if (step == 0) {
                EXPECT_GT(a, b) << first << " / " << second;
            }
        }
        EXPECT_EQ(met, touching);
    }
}

}  // namespace
