// Physics rooms through the runner executable: bytecode games whose rooms
// carry a world (or make one), bodies from objects' physics blocks and from
// the fixture built-ins, collision events from the world's contacts, forces,
// joints, debug drawing and saved games, checked by what the games log.

#include <gtest/gtest.h>

#include <functional>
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
void IfGlobalIs(BytecodeGame::Code& code, const std::string& name, double value, const std::function<void()>& body)
{
    BytecodeBuilder& a = code.Asm();
    const BytecodeBuilder::Label skip = a.NewLabel();
    code.PushVar(kGlobal, name).PushReal(value).Compare(kEqual);
    a.Branch(OP_BF, skip);
    body();
    a.Bind(skip);
}

// global.name += 1
void Count(BytecodeGame::Code& code, const std::string& name)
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
    Count(endStep, "steps");
    IfGlobalIs(endStep, "steps", 30, [&] {
        endStep.PushBuiltin("y");
        PrintLabelled(endStep, "y30 ");
        LogRounded(endStep, "vy30 ", "phy_linear_velocity_y");
        LogRounded(endStep, "dynamic ", "phy_dynamic");
        LogRounded(endStep, "mass ", "phy_mass");
    });
    IfGlobalIs(endStep, "steps", 240, [&] {
        LogRounded(endStep, "rest ", "y");
        LogCall(endStep, "hits ", "string", {S::G("hits")});
        LogRounded(endStep, "sleeping ", "phy_sleeping");
        Script(endStep).Do("game_end", {});
    });
    BytecodeGame::Code& hit = game.AddCode("gml_Object_oBall_Collision_oFloor");
    Count(hit, "hits");
    IfGlobalIs(hit, "hits", 1, [&] {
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
