// Physics rooms through the runner executable: bytecode games whose rooms
// carry a world (or make one), bodies from objects' physics blocks and from
// the fixture built-ins, collision events from the world's contacts, forces,
// joints, debug drawing and saved games, checked by what the games log.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

using S = Script;

// if (global.name == value) body
void IfPhysicsGlobalIs(BytecodeGame::Code& code, const std::string& name, double value, const std::function<void()>& body)
{
    BytecodeBuilder& a = code.Asm();
    const BytecodeBuilder::Label skip = a.NewLabel();
    code.PushVar(kGlobal, name).PushReal(value).Compare(kEqual);
    a.Branch(OP_BF, skip);
    body();
    a.Bind(skip);
}

// global.name += 1
void CountPhysicsStep(BytecodeGame::Code& code, const std::string& name)
{
    code.PushVar(kGlobal, name).PushInt(1).Add().PopVar(kGlobal, name);
}

// Logs label + string(round(built-in variable)).
void LogRounded(BytecodeGame::Code& code, const std::string& label, const std::string& variable)
{
    code.PushBuiltin(variable).Call("round", 1);
    PrintLabelled(code, label);
}

// Logs label + string(the call's result).
void LogCall(BytecodeGame::Code& code, const std::string& label, const std::string& function,
             const std::vector<Script::Push>& args)
{
    Script(code).Call(function, args);
    PrintLabelled(code, label);
}

// Binds a box of the half sizes (density 0: static) to the calling instance.
void BindBox(BytecodeGame::Code& code, double halfWidth, double halfHeight, double density)
{
    Script s(code);
    s.Keep("fix", "physics_fixture_create", {});
    s.Do("physics_fixture_set_box_shape", {S::G("fix"), S::R(halfWidth), S::R(halfHeight)});
    s.Do("physics_fixture_set_density", {S::G("fix"), S::R(density)});
    s.Do("physics_fixture_bind", {S::G("fix"), S::R(-1)});
    s.Do("physics_fixture_delete", {S::G("fix")});
}

int Sprite16(BytecodeGame& game)
{
    const std::vector<uint8_t> white(16 * 16 * 4, 0xFF);
    return game.AddPictureSprite("sBall", 16, 16, EncodePng(16, 16, white));
}

// A room of 320 x 240 with a world of 0.1 m per pixel and gravity (0, 10).
int PhysicsRoom(BytecodeGame& game)
{
    const int room = game.AddRoom("rm_physics");
    game.Room(room).width = 320;
    game.Room(room).height = 240;
    game.Room(room).speed = 60;
    game.Room(room).physicsWorld = true;
    game.Room(room).gravityX = 0.0f;
    game.Room(room).gravityY = 10.0f;
    game.Room(room).pixelsToMetres = 0.1f;
    return room;
}

// A static floor 400 pixels wide whose top is y 192, made by the fixture
// built-ins in its create event.
int AddFloor(BytecodeGame& game)
{
    BytecodeGame::Code& create = game.AddCode("gml_Object_oFloor_Create_0");
    BindBox(create, 200, 8, 0);
    return game.AddObject("oFloor", {{ev_create, 0, create.Index()}});
}

// A ball of radius 8 from its object's physics block (a circle, density 1,
// no damping).
ObjectRecord& MakeBall(ObjectRecord& ball, int sprite)
{
    ball.sprite = sprite;
    ball.usesPhysics = true;
    ball.shapeKind = 0;
    ball.shapePoints = {{0.0f, 0.0f}, {8.0f, 0.0f}};
    ball.density = 1.0f;
    ball.restitution = 0.0f;
    ball.linearDamping = 0.0f;
    ball.angularDamping = 0.0f;
    return ball;
}

TEST(PhysicsRooms, ABallFallsFreelyThenRestsOnTheFloorWithCollisionEvents)
{
    BytecodeGame game;
    const int floor = AddFloor(game);
    // End step: after the world's update of the same step.
    BytecodeGame::Code& endStep = game.AddCode("gml_Object_oBall_Step_2");
    CountPhysicsStep(endStep, "steps");
    IfPhysicsGlobalIs(endStep, "steps", 30, [&] {
        endStep.PushBuiltin("y");
        PrintLabelled(endStep, "y30 ");
        LogRounded(endStep, "vy30 ", "phy_linear_velocity_y");
        LogRounded(endStep, "dynamic ", "phy_dynamic");
        LogRounded(endStep, "mass ", "phy_mass");
    });
    IfPhysicsGlobalIs(endStep, "steps", 240, [&] {
        LogRounded(endStep, "rest ", "y");
        LogCall(endStep, "hits ", "string", {S::G("hits")});
        LogRounded(endStep, "sleeping ", "phy_sleeping");
        Script(endStep).Do("game_end", {});
    });
    BytecodeGame::Code& hit = game.AddCode("gml_Object_oBall_Collision_oFloor");
    CountPhysicsStep(hit, "hits");
    IfPhysicsGlobalIs(hit, "hits", 1, [&] {
        LogRounded(hit, "points ", "phy_collision_points");
        hit.PushIndex(0).PushBuiltinArray("phy_collision_y").Call("round", 1);
        PrintLabelled(hit, "contact y ");
    });
    BytecodeGame::Code& create = game.AddCode("gml_Object_oBall_Create_0");
    create.PushInt(0).PopVar(kGlobal, "steps");
    create.PushInt(0).PopVar(kGlobal, "hits");
    const int ball = game.AddObject("oBall", {{ev_create, 0, create.Index()},
                                              {ev_step, 2, endStep.Index()},
                                              {ev_collision, floor, hit.Index()}});
    MakeBall(game.Object(ball), Sprite16(game));
    const int room = PhysicsRoom(game);
    game.AddInstance(room, floor, 160, 200);
    game.AddInstance(room, ball, 160, 100);

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // 30 steps of 1/60 s from rest: 10 m + 10 x (1/60)^2 x 30 x 31 / 2 m
    // = 11.2917 m, at 5 m/s.
    ExpectLogLines(run, {"y30 112.92", "vy30 50", "dynamic 1", "mass 2", "points 1", "contact y 192", "rest 184", "sleeping 1"});
    EXPECT_EQ(FindLine(run.log, "hits 0"), std::string::npos) << run.log;
}

}  // namespace

namespace {

// Appends show_debug_message(prefix + string(id) + " " + string(round(variable))).
void LogOwn(BytecodeGame::Code& code, const std::string& prefix, const std::string& variable)
{
    code.PushText(prefix).PushBuiltin("id").Call("string", 1).Add().PushText(" ").Add();
    code.PushBuiltin(variable).Call("round", 1).Call("string", 1).Add().PrintTop();
}

// The lines "<letter><id> <value>" of a run's log, by "<letter><id>".
std::map<std::string, int> OwnValues(const std::string& log)
{
    std::map<std::string, int> values;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t space = line.find(' ');
        if (line.size() < 3 || space == std::string::npos || std::string("xyvw").find(line[0]) == std::string::npos) continue;
        if (line.find_first_not_of("0123456789", 1) != space) continue;
        values[line.substr(0, space)] = std::stoi(line.substr(space + 1));
    }
    return values;
}

// A physics object of a 8 x 8 sprite: a circle of radius 4 (density 1) or,
// with density 0, a static 8 x 8 box; no damping.
int PhysicsThing(BytecodeGame& game, const std::string& name, int sprite, float density,
                 const std::vector<BytecodeGame::EventCode>& events)
{
    const int object = game.AddObject(name, events);
    ObjectRecord& o = game.Object(object);
    o.sprite = sprite;
    o.usesPhysics = true;
    o.density = density;
    o.restitution = 0.0f;
    o.linearDamping = 0.0f;
    o.angularDamping = 0.0f;
    if (density > 0.0f) {
        o.shapeKind = 0;
        o.shapePoints = {{0.0f, 0.0f}, {4.0f, 0.0f}};
    } else {
        o.shapeKind = 1;
        o.shapePoints = {{-4.0f, -4.0f}, {4.0f, -4.0f}, {4.0f, 4.0f}, {-4.0f, 4.0f}};
    }
    return object;
}

TEST(PhysicsRooms, EachJointKindActsAndForcesAndImpulsesMoveBodies)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 64;
    const std::vector<uint8_t> white(8 * 8 * 4, 0xFF);
    const int sprite = game.AddPictureSprite("sThing", 8, 8, EncodePng(8, 8, white));
    // Every logged body writes x, y, x velocity and angular velocity after
    // the world's update of step 60 (step 1 for the pushed ones).
    auto logger = [&](const std::string& name, double atStep) {
        BytecodeGame::Code& end = game.AddCode("gml_Object_" + name + "_Step_2");
        IfPhysicsGlobalIs(end, "steps", atStep, [&] {
            LogOwn(end, "x", "x");
            LogOwn(end, "y", "y");
            LogOwn(end, "v", "phy_linear_velocity_x");
            LogOwn(end, "w", "phy_angular_velocity");
        });
        return BytecodeGame::EventCode{ev_step, 2, end.Index()};
    };
    const int pin = PhysicsThing(game, "oPin", sprite, 0.0f, {});
    const int bob = PhysicsThing(game, "oBob", sprite, 1.0f, {logger("oBob", 60)});
    auto pushed = [&](const std::string& name, const std::string& function, const std::vector<Script::Push>& args) {
        BytecodeGame::Code& create = game.AddCode("gml_Object_" + name + "_Create_0");
        Script(create).Do(function, args);
        return PhysicsThing(game, name, sprite, 1.0f, {{ev_create, 0, create.Index()}, logger(name, 1)});
    };
    // Through the centre: no turn.
    const int impulse = pushed("oImpulse", "physics_apply_impulse", {S::R(600), S::R(100), S::R(10), S::R(0)});
    const int force = pushed("oForce", "physics_apply_force", {S::R(700), S::R(100), S::R(10), S::R(0)});
    const int spin = pushed("oSpin", "physics_apply_angular_impulse", {S::R(1)});

    const int room = PhysicsRoom(game);
    game.Room(room).width = 1000;
    struct Pair {
        int pin, bob;
    };
    // Column c holds joint kind c: the pin at (40 + 60c, 40), the bob as placed.
    auto column = [&](int c, int bobDx, int bobDy) {
        const int x = 40 + 60 * c;
        return Pair{game.AddInstance(room, pin, x, 40), game.AddInstance(room, bob, x + bobDx, 40 + bobDy)};
    };
    const Pair revolute = column(0, 30, 0);   // a pendulum about the pin
    const Pair distance = column(1, 30, 0);   // a pendulum on a rod
    const Pair rope = column(2, 0, 10);       // falls to the rope's 25 pixels
    const Pair prismatic = column(3, 0, 10);  // slides down its axis to the 10-pixel limit
    const Pair weld = column(4, 20, 0);       // held where it is
    const Pair friction = column(5, 20, 0);   // held by friction stronger than its weight
    const Pair wheel = column(6, 0, 20);      // driven at 10 rad/s
    const Pair pulleyA = column(7, 0, 30);
    const int pulleyB = game.AddInstance(room, bob, 40 + 60 * 7 + 30, 70);  // balances pulleyA
    const Pair gearA = column(8, 20, 0);      // driven at 5 rad/s about the pin
    const Pair gearB = column(9, 20, 0);      // turned back by the gear
    const int impulseId = game.AddInstance(room, impulse, 600, 100);
    const int forceId = game.AddInstance(room, force, 700, 100);
    const int spinId = game.AddInstance(room, spin, 800, 100);

    BytecodeGame::Code& create = game.AddCode("gml_Object_oRig_Create_0");
    create.PushInt(0).PopVar(kGlobal, "steps");
    Script s(create);
    auto id = [](int v) { return S::R(v); };
    auto at = [](int c) { return S::R(40 + 60 * c); };
    s.Do("physics_joint_revolute_create", {id(revolute.pin), id(revolute.bob), at(0), S::R(40), S::R(0), S::R(0), S::R(0),
                                           S::R(0), S::R(0), S::R(0), S::R(0)});
    s.Do("physics_joint_distance_create", {id(distance.pin), id(distance.bob), at(1), S::R(40), S::R(40 + 60 + 30), S::R(40), S::R(0)});
    s.Do("physics_joint_rope_create", {id(rope.pin), id(rope.bob), at(2), S::R(40), at(2), S::R(50), S::R(25), S::R(0)});
    s.Do("physics_joint_prismatic_create", {id(prismatic.pin), id(prismatic.bob), at(3), S::R(50), S::R(0), S::R(1),
                                            S::R(0), S::R(10), S::R(1), S::R(0), S::R(0), S::R(0), S::R(0)});
    s.Do("physics_joint_weld_create", {id(weld.pin), id(weld.bob), at(4), S::R(40), S::R(0), S::R(0), S::R(0), S::R(0)});
    s.Do("physics_joint_friction_create", {id(friction.pin), id(friction.bob), S::R(40 + 60 * 5 + 20), S::R(40), S::R(1000),
                                           S::R(1000), S::R(0)});
    s.Do("physics_joint_wheel_create", {id(wheel.pin), id(wheel.bob), at(6), S::R(60), S::R(0), S::R(1), S::R(1), S::R(1000),
                                        S::R(10), S::R(4), S::R(0.7), S::R(0)});
    s.Do("physics_joint_pulley_create", {id(pulleyA.bob), id(pulleyB), at(7), S::R(0), S::R(40 + 60 * 7 + 30), S::R(0), S::R(0),
                                         S::R(0), S::R(0), S::R(0), S::R(1), S::R(0)});
    s.Keep("ja", "physics_joint_revolute_create", {id(gearA.pin), id(gearA.bob), at(8), S::R(40), S::R(0), S::R(0), S::R(0),
                                                   S::R(1000), S::R(5), S::R(1), S::R(0)});
    s.Keep("jb", "physics_joint_revolute_create", {id(gearB.pin), id(gearB.bob), at(9), S::R(40), S::R(0), S::R(0), S::R(0),
                                                   S::R(0), S::R(0), S::R(0), S::R(0)});
    s.Keep("gear", "physics_joint_gear_create", {id(gearA.bob), id(gearB.bob), S::G("ja"), S::G("jb"), S::R(1)});
    {
        const BytecodeBuilder::Label none = create.Asm().NewLabel();
        create.PushVar(kGlobal, "gear").PushReal(0).Compare(kGreater);
        create.Asm().Branch(OP_BF, none);
        create.Print("gear made");
        create.Asm().Bind(none);
    }
    BytecodeGame::Code& step = game.AddCode("gml_Object_oRig_Step_0");
    CountPhysicsStep(step, "steps");
    IfPhysicsGlobalIs(step, "steps", 61, [&] { Script(step).Do("game_end", {}); });
    const int rig = game.AddObject("oRig", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    game.AddInstance(room, rig);

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"gear made"});
    std::map<std::string, int> v = OwnValues(run.log);
    auto get = [&](char what, int instance) {
        const std::string key = what + std::to_string(instance);
        EXPECT_TRUE(v.count(key)) << key << " not logged:\n" << run.log;
        return v[key];
    };
    auto from = [&](int bobId, int pinX, int pinY) { return std::hypot(get('x', bobId) - pinX, get('y', bobId) - pinY); };
    // A free bob falls 50 pixels in a second: the pendulums swing on their radius instead.
    EXPECT_NEAR(from(revolute.bob, 40, 40), 30.0, 1.5);
    EXPECT_GT(get('y', revolute.bob), 55);
    EXPECT_NEAR(from(distance.bob, 100, 40), 30.0, 1.5);
    EXPECT_GT(get('y', distance.bob), 55);
    EXPECT_EQ(get('x', rope.bob), 160);
    EXPECT_NEAR(get('y', rope.bob), 65, 1);
    EXPECT_EQ(get('x', prismatic.bob), 220);
    EXPECT_NEAR(get('y', prismatic.bob), 60, 1);
    EXPECT_NEAR(get('y', weld.bob), 40, 1);
    EXPECT_NEAR(get('y', friction.bob), 40, 1);
    EXPECT_NEAR(get('w', wheel.bob), 573, 10) << "the motor's 10 rad/s";
    EXPECT_NEAR(get('y', pulleyA.bob) + get('y', pulleyB), 140, 1) << "the rope over the pulley keeps its length";
    // The motor drives the first at about 5 rad/s (its weight swinging it
    // too); the gear turns the second back as fast.
    EXPECT_NEAR(get('w', gearA.bob), 286, 20);
    EXPECT_NEAR(get('w', gearB.bob), -get('w', gearA.bob), 5);
    // Impulse 10 on a disc of radius 0.4 m and density 1 (mass 0.5027 kg): 19.89 m/s.
    EXPECT_EQ(get('v', impulseId), 199);
    EXPECT_EQ(get('w', impulseId), 0);
    // A force of 10 for the first step of 1/60 s: 0.33 m/s.
    EXPECT_EQ(get('v', forceId), 3);
    // Angular impulse 1 on inertia 0.0402: 24.87 rad/s.
    EXPECT_NEAR(get('w', spinId), 1425, 2);
}

}  // namespace

namespace {

// A gear couples the second bodies of its two joints, which the library
// needs dynamic: a joint pinned to a static second body is refused with an
// error the game survives, where the library would abort the process.
TEST(PhysicsRooms, AGearOverAJointWhoseSecondBodyIsStaticIsRefused)
{
    BytecodeGame game;
    const std::vector<uint8_t> white(8 * 8 * 4, 0xFF);
    const int sprite = game.AddPictureSprite("sThing", 8, 8, EncodePng(8, 8, white));
    const int pin = PhysicsThing(game, "oPin", sprite, 0.0f, {});
    const int bob = PhysicsThing(game, "oBob", sprite, 1.0f, {});
    const int room = PhysicsRoom(game);
    const int pinA = game.AddInstance(room, pin, 40, 40);
    const int bobA = game.AddInstance(room, bob, 60, 40);
    const int pinB = game.AddInstance(room, pin, 100, 40);
    const int bobB = game.AddInstance(room, bob, 120, 40);
    BytecodeGame::Code& create = game.AddCode("gml_Object_oRig_Create_0");
    Script s(create);
    const auto revolute = [](int first, int second, double x) {
        return std::vector<Script::Push>{S::R(first), S::R(second), S::R(x), S::R(40), S::R(0), S::R(0), S::R(0),
                                         S::R(0), S::R(0), S::R(0), S::R(0)};
    };
    // The first joint's second body is the static pin; the second's the bob.
    s.Keep("ja", "physics_joint_revolute_create", revolute(bobA, pinA, 40));
    s.Keep("jb", "physics_joint_revolute_create", revolute(pinB, bobB, 100));
    LogCall(create, "static first=", "physics_joint_gear_create", {S::R(bobA), S::R(bobB), S::G("ja"), S::G("jb"), S::R(1)});
    LogCall(create, "static second=", "physics_joint_gear_create", {S::R(bobB), S::R(bobA), S::G("jb"), S::G("ja"), S::R(1)});
    s.Keep("jc", "physics_joint_revolute_create", revolute(pinA, bobA, 40));
    s.Keep("gear", "physics_joint_gear_create", {S::R(bobB), S::R(bobA), S::G("jb"), S::G("jc"), S::R(1)});
    {
        const BytecodeBuilder::Label none = create.Asm().NewLabel();
        create.PushVar(kGlobal, "gear").PushReal(0).Compare(kGreater);
        create.Asm().Branch(OP_BF, none);
        create.Print("both dynamic: made");
        create.Asm().Bind(none);
    }
    s.Do("game_end", {});
    game.AddInstance(room, game.AddObject("oRig", {{ev_create, 0, create.Index()}}));

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"static first=-1", "static second=-1", "both dynamic: made"});
    EXPECT_NE(run.log.find("the second body of each joint it couples must be dynamic"), std::string::npos) << run.log;
}

TEST(PhysicsRooms, TheWorldsDebugDrawingFillsShapesInTheLibrarysColours)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 64;
    const std::vector<uint8_t> white(8 * 8 * 4, 0xFF);
    const int sprite = game.AddPictureSprite("sThing", 8, 8, EncodePng(8, 8, white));
    // A static 8 x 8 box centred at (16, 32), an awake dynamic disc of
    // radius 4 at (48, 32); both invisible, so only the debug drawing shows.
    const int box = PhysicsThing(game, "oBox", sprite, 0.0f, {});
    const int disc = PhysicsThing(game, "oDisc", sprite, 1.0f, {});
    game.Object(box).visible = false;
    game.Object(disc).visible = false;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oShot_Create_0");
    create.PushInt(0).PopVar(kGlobal, "steps");
    Script(create).Do("physics_world_gravity", {S::R(0), S::R(0)});
    BytecodeGame::Code& step = game.AddCode("gml_Object_oShot_Step_0");
    CountPhysicsStep(step, "steps");
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oShot_Draw_0");
    // Nothing for the flags the library has no drawing of.
    Script(draw).Do("physics_world_draw_debug", {S::R(16 | 32)});
    Script(draw).Do("physics_world_draw_debug", {S::R(1)});
    IfPhysicsGlobalIs(draw, "steps", 2, [&] {
        LogCall(draw, "colour ", "draw_get_colour", {});
        Script(draw).Do("screen_save", {S::T("shot.png")});
        Script(draw).Do("game_end", {});
    });
    const int shot = game.AddObject("oShot", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}, {ev_draw, 0, draw.Index()}});
    const int room = PhysicsRoom(game);
    game.Room(room).width = 64;
    game.Room(room).height = 64;
    game.Room(room).colour = 0;
    game.Room(room).showColour = true;
    game.AddInstance(room, box, 16, 32);
    game.AddInstance(room, disc, 48, 32);
    game.AddInstance(room, shot);

    TempFolder data("zb_physics_debug");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image)) << run.Describe();
    auto near = [&](int x, int y, uint32_t rgb) {
        const uint32_t got = image.At(x, y);
        for (int shift = 0; shift < 24; shift += 8) {
            EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF), static_cast<int>(rgb >> shift & 0xFF), 8)
                << "at (" << x << ", " << y << "): " << std::hex << got << " for " << rgb;
        }
    };
    // Static bodies in (0.5, 0.9, 0.5), awake dynamic ones in (0.9, 0.7, 0.7),
    // each channel x 256.
    near(16, 32, 0x80E680);
    near(48, 32, 0xE6B3B3);
    near(32, 32, 0x000000);
    near(16, 10, 0x000000);
    // The last colour the renderer set (the first body's, drawn last) stays
    // the draw colour (0xBBGGRR).
    ExpectLogLines(run, {"colour " + std::to_string(0x80E680)});
}

}  // namespace

namespace {

// if (file_exists(name)) then; else otherwise
void IfFileExists(BytecodeGame::Code& code, const std::string& name, const std::function<void()>& then,
                  const std::function<void()>& otherwise)
{
    BytecodeBuilder& a = code.Asm();
    const BytecodeBuilder::Label no = a.NewLabel(), done = a.NewLabel();
    code.PushText(name).Call("file_exists", 1).PushReal(1).Compare(kEqual);
    a.Branch(OP_BF, no);
    then();
    a.Branch(OP_B, done);
    a.Bind(no);
    otherwise();
    a.Bind(done);
}

TEST(PhysicsRooms, APhysicsRoomSavedAndLoadedGoesOnFromTheSavedBodiesAndJoints)
{
    BytecodeGame game;
    const std::vector<uint8_t> white(16 * 16 * 4, 0xFF);
    const int sprite = game.AddPictureSprite("sBall", 16, 16, EncodePng(16, 16, white));
    const int floor = AddFloor(game);
    BytecodeGame::Code& hit = game.AddCode("gml_Object_oBall_Collision_oFloor");
    hit.Exit();
    // Each ball logs its position and velocity mid-air (step 30) and at rest
    // (step 60), to the hundredth.
    BytecodeGame::Code& end = game.AddCode("gml_Object_oBall_Step_2");
    for (double at : {30.0, 60.0}) {
        IfPhysicsGlobalIs(end, "steps", at, [&] {
            for (const char* variable : {"x", "y", "phy_linear_velocity_y", "phy_rotation"}) {
                end.PushText(std::string(variable) + " ").PushBuiltin("id").Call("string", 1).Add().PushText(" ").Add();
                end.PushBuiltin(variable).Call("string", 1).Add().PrintTop();
            }
        });
    }
    const int ball = game.AddObject("oBall", {{ev_collision, floor, hit.Index()}, {ev_step, 2, end.Index()}});
    MakeBall(game.Object(ball), sprite);
    const int room = PhysicsRoom(game);
    game.AddInstance(room, floor, 160, 200);
    const int left = game.AddInstance(room, ball, 140, 150);
    const int right = game.AddInstance(room, ball, 180, 120);

    BytecodeGame::Code& create = game.AddCode("gml_Object_oRig_Create_0");
    create.PushInt(0).PopVar(kGlobal, "steps");
    // A rod between the balls, joined off their centres so that they turn.
    Script(create).Keep("rod", "physics_joint_distance_create",
                        {S::R(left), S::R(right), S::R(144), S::R(150), S::R(176), S::R(120), S::R(0)});
    BytecodeGame::Code& step = game.AddCode("gml_Object_oRig_Step_0");
    CountPhysicsStep(step, "steps");
    // Saved after the step's world update, so that the loaded game goes on
    // with the next.
    BytecodeGame::Code& endStep = game.AddCode("gml_Object_oRig_Step_2");
    IfPhysicsGlobalIs(endStep, "steps", 20, [&] { LogCall(endStep, "saved ", "game_save", {S::T("physics.sav")}); });
    IfPhysicsGlobalIs(step, "steps", 60, [&] {
        LogCall(step, "rod ", "physics_joint_get_value", {S::G("rod"), S::R(15)});
    });
    IfPhysicsGlobalIs(step, "steps", 61, [&] {
        IfFileExists(step, "marker.sav", [&] { Script(step).Do("game_end", {}); },
                     [&] {
                         Script(step).Do("game_save", {S::T("marker.sav")});
                         LogCall(step, "load ", "game_load", {S::T("physics.sav")});
                     });
    });
    const int rig = game.AddObject("oRig", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}, {ev_step, 2, endStep.Index()}});
    game.AddInstance(room, rig);

    TempFolder data("zb_physics_save");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // Everything logged after the load repeats what was logged before it.
    std::vector<std::string> before, after;
    bool loaded = false;
    std::istringstream in(run.log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("load ", 0) == 0) loaded = true;
        const bool logged = line.rfind("x ", 0) == 0 || line.rfind("y ", 0) == 0 || line.rfind("phy_", 0) == 0 ||
                            line.rfind("rod ", 0) == 0;
        if (logged) (loaded ? after : before).push_back(line);
    }
    ASSERT_TRUE(loaded) << run.Describe();
    EXPECT_EQ(before.size(), 17u) << run.log;
    EXPECT_EQ(after, before) << run.log;
    ExpectLogLines(run, {"saved 1", "rod 43.86", "load 1"});
    const std::string restingY = "y " + std::to_string(left) + " 18";  // resting on the floor at 183.x
    EXPECT_NE(run.log.find(restingY), std::string::npos) << run.log;
}

}  // namespace

namespace {

// A polygon fixture of the points (pixels, clockwise on screen) bound to the
// calling instance.
void BindPolygon(BytecodeGame::Code& code, const std::vector<std::pair<double, double>>& points)
{
    Script s(code);
    s.Keep("fix", "physics_fixture_create", {});
    s.Do("physics_fixture_set_polygon_shape", {S::G("fix")});
    for (const auto& [x, y] : points) s.Do("physics_fixture_add_point", {S::G("fix"), S::R(x), S::R(y)});
    s.Do("physics_fixture_bind", {S::G("fix"), S::R(-1)});
    s.Do("physics_fixture_delete", {S::G("fix")});
}

TEST(PhysicsRooms, ParticlesPouredIntoABoxSettleOnItsFloorAndAreDrawnAndRead)
{
    BytecodeGame game;
    game.Header().windowWidth = 320;
    game.Header().windowHeight = 240;
    const std::vector<uint8_t> red = [] {
        std::vector<uint8_t> pixels(4 * 4 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = pixels[i + 3] = 0xFF;
        return pixels;
    }();
    const int drop = game.AddPictureSprite("sDrop", 4, 4, EncodePng(4, 4, red));
    BytecodeGame::Code& create = game.AddCode("gml_Object_oBox_Create_0");
    create.PushInt(0).PopVar(kGlobal, "steps");
    // The box: a floor whose top is y 200 from x 60 to 260, and two walls.
    BindPolygon(create, {{-100, 0}, {100, 0}, {100, 10}, {-100, 10}});
    BindPolygon(create, {{-110, -100}, {-100, -100}, {-100, 10}, {-110, 10}});
    BindPolygon(create, {{100, -100}, {110, -100}, {110, 10}, {100, 10}});
    Script c(create);
    c.Do("physics_particle_set_radius", {S::R(3)});
    // A block of water 80 x 60 pixels centred at (160, 120).
    c.Do("physics_particle_group_begin", {S::R(0), S::R(0), S::R(160), S::R(120), S::R(0), S::R(0), S::R(0), S::R(0),
                                          S::R(0x0000FF), S::R(1), S::R(1), S::R(7)});
    c.Do("physics_particle_group_box", {S::R(40), S::R(30), S::R(0)});
    c.Keep("water", "physics_particle_group_end", {});
    LogCall(create, "group ", "physics_particle_group_get_y", {S::G("water")});
    LogCall(create, "made ", "physics_particle_count", {});
    LogCall(create, "radius ", "physics_particle_get_radius", {});
    BytecodeGame::Code& step = game.AddCode("gml_Object_oBox_Step_0");
    CountPhysicsStep(step, "steps");
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oBox_Draw_0");
    Script(draw).Do("physics_particle_draw", {S::R(0), S::R(0), S::R(drop), S::R(0)});
    IfPhysicsGlobalIs(draw, "steps", 240, [&] {
        Script d(draw);
        LogCall(draw, "count ", "physics_particle_count", {});
        LogCall(draw, "in group ", "physics_particle_group_count", {S::G("water")});
        draw.PushVar(kGlobal, "water").Call("physics_particle_group_get_centre_y", 1).Call("round", 1);
        PrintLabelled(draw, "centre y ");
        // The first particle's position and colour word, read back from a buffer.
        d.Keep("buf", "buffer_create", {S::R(64), S::R(1), S::R(1)});
        d.Do("physics_particle_get_data_particle", {S::R(0), S::G("buf"), S::R(2 | 8)});
        LogCall(draw, "tell ", "buffer_tell", {S::G("buf")});
        d.Keep("px", "buffer_read", {S::G("buf"), S::R(8)});
        d.Keep("py", "buffer_read", {S::G("buf"), S::R(8)});
        LogCall(draw, "word ", "buffer_read", {S::G("buf"), S::R(5)});
        draw.PushVar(kGlobal, "py").Call("round", 1);
        PrintLabelled(draw, "first y ");
        d.Do("physics_particle_delete_region_box", {S::R(160), S::R(100), S::R(200), S::R(95)});
        d.Do("screen_save", {S::T("shot.png")});
    });
    IfPhysicsGlobalIs(draw, "steps", 241, [&] {
        LogCall(draw, "left after the step ", "physics_particle_count", {});
        Script(draw).Do("game_end", {});
    });
    const int box = game.AddObject("oBox", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}, {ev_draw, 0, draw.Index()}});
    const int room = PhysicsRoom(game);
    game.Room(room).colour = 0;
    game.Room(room).showColour = true;
    game.AddInstance(room, box, 160, 200);

    TempFolder data("zb_physics_particles");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    auto value = [&](const std::string& label) {
        const size_t start = run.log.find("\n" + label) == std::string::npos ? std::string::npos
                                                                          : run.log.find("\n" + label) + 1;
        EXPECT_NE(start, std::string::npos) << label << " not logged:\n" << run.log;
        return start == std::string::npos ? -1.0 : std::stod(run.log.substr(start + label.size()));
    };
    const double made = value("made ");
    EXPECT_GT(made, 100);
    ExpectLogLines(run, {"group 120", "radius 3", "tell 0", "word " + std::to_string(0xFFFF0000u)});
    EXPECT_EQ(value("count "), made) << "none lost";
    EXPECT_EQ(value("in group "), made);
    EXPECT_GT(value("centre y "), 185) << "settled at the bottom of the box";
    EXPECT_LT(value("centre y "), 200);
    EXPECT_LE(value("first y "), 200);
    const double left = value("left after the step ");
    EXPECT_GT(left, 0);
    EXPECT_LT(left, made) << "those above y 195 were deleted";
    // Drawn with the red sprite along the floor, nothing high up.
    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image));
    int drawn = 0;
    for (int y = 194; y < 200; ++y)
        for (int x = 100; x < 220; ++x) drawn += image.At(x, y) == 0xFF0000 ? 1 : 0;
    EXPECT_GT(drawn, 100);
    EXPECT_EQ(image.At(160, 60), 0x000000u);
}

}  // namespace
