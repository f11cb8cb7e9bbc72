// Physics throughput against LÖVE's love.physics in the same run: bodies
// stepped by one 1/60 s world step and drawn each frame, at 640 x 480,
// offscreen on the software renderer. Two scenes:
//   boxes N  N dynamic 8 x 8 boxes dropped from up to 2000 px above a
//            640 x 480 box of static walls (LÖVE: the anchor in
//            love_physics_boxes/, BODIES=N);
//   stack N  a settled stack of N bodies in columns of 40 on the floor, by
//            turns circles of radius 4, 8 x 8 boxes and hexagons (LÖVE: the
//            anchor in love_physics/).
// Both worlds: 32 px a metre, gravity 300 px/s², density 1, friction 0.5,
// restitution 0.2, 120 settling steps before the clock starts. Ours is a
// bytecode room played by the runner executable: a room world at room speed
// 60 (the world's update speed, so each frame takes one 1/60 s step) with
// the runner's "-manualvsync" switch, under which a frame does not wait for
// its time (the offscreen swap does not wait either): frames run as fast as
// they go, as LÖVE's loop with vsync off. Each body is an instance of a
// physics object drawn by the room's draw stage as its 8 x 8 sprite. Both
// count the frames they finish in a fixed wall time; ours counts frames
// drawn, not queued (a screen pixel is read before the clock is read for the
// last time, which waits until the last frame presented is drawn).
//
//   bench_physics_vs_love [seconds [boxes|stack N] ...]
//       (default 5 s; boxes 500, boxes 2000, boxes 5000, stack 1000)
//
// ZB_PHYSICS_ANCHOR and ZB_PHYSICS_STACK_ANCHOR in the environment name other
// anchor folders (the defaults are in the source tree this was built from);
// ZB_BENCH_OURS_ONLY=1 does not run LÖVE.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/love_anchor.h"
#include "bench/runner_race.h"
#include "tests/support/bytecode_game.h"
#include "tools/container_writer/png_image.h"

#ifndef ZB_PHYSICS_ANCHOR
#error "ZB_PHYSICS_ANCHOR must name the LÖVE boxes anchor's folder"
#endif
#ifndef ZB_PHYSICS_STACK_ANCHOR
#error "ZB_PHYSICS_STACK_ANCHOR must name the LÖVE stack anchor's folder"
#endif

namespace {

constexpr int kSettleSteps = 120;

struct Scene {
    bool stack = false;
    int count = 0;
};

// A physics object of the 8 x 8 sprite (origin at its top left); density 0
// makes it static and invisible (the walls).
int PhysicsObject(BytecodeGame& game, const std::string& name, int sprite, int shapeKind,
                  std::vector<ObjectShapePointRecord> points, float density)
{
    const int object = game.AddObject(name, {});
    ObjectRecord& o = game.Object(object);
    o.sprite = sprite;
    o.visible = density > 0.0f;
    o.usesPhysics = true;
    o.shapeKind = shapeKind;
    o.shapePoints = std::move(points);
    o.density = density;
    o.friction = 0.5f;
    o.restitution = 0.2f;
    o.linearDamping = 0.0f;
    o.angularDamping = 0.0f;
    return object;
}

std::vector<ObjectShapePointRecord> Rectangle(float left, float top, float width, float height)
{
    return {{left, top}, {left + width, top}, {left + width, top + height}, {left, top + height}};
}

std::vector<uint8_t> BuildGame(const Scene& scene, int seconds)
{
    BytecodeGame game;
    game.Header().windowWidth = 640;
    game.Header().windowHeight = 480;
    const int sprite = game.AddPictureSprite("sBody", 8, 8, EncodePng(8, 8, std::vector<uint8_t>(8 * 8 * 4, 0xFF)));

    // The bodies' shapes around their instance's position (the box's top left).
    const int box = PhysicsObject(game, "oBox", sprite, 1, Rectangle(0, 0, 8, 8), 1.0f);
    const int circle = PhysicsObject(game, "oCircle", sprite, 0, {{0.0f, 0.0f}, {4.0f, 0.0f}}, 1.0f);
    std::vector<ObjectShapePointRecord> hexagon;
    for (int k = 0; k < 6; ++k) {
        hexagon.push_back({static_cast<float>(4 * std::cos(k * M_PI / 3)), static_cast<float>(4 * std::sin(k * M_PI / 3))});
    }
    const int hex = PhysicsObject(game, "oHexagon", sprite, 2, hexagon, 1.0f);
    const int floor = PhysicsObject(game, "oFloor", sprite, 1, Rectangle(0, 0, 640, 4), 0.0f);
    const int side = PhysicsObject(game, "oSide", sprite, 1, Rectangle(0, 0, 4, 480), 0.0f);

    // After the settling steps the frames are counted; after the time, frames per second.
    BytecodeGame::Code& create = game.AddCode("gml_Object_oClock_Create_0");
    create.PushReal(8).CallAndDrop("physics_world_update_iterations", 1);
    create.PushInt(0).PopVar(kGlobal, "settled");
    create.PushInt(0).PopVar(kGlobal, "frames");
    create.PushBuiltin("current_time").PopVar(kGlobal, "t0");
    BytecodeGame::Code& step = game.AddCode("gml_Object_oClock_Step_0");
    BytecodeBuilder& a = step.Asm();
    const BytecodeBuilder::Label counting = a.NewLabel();
    const BytecodeBuilder::Label done = a.NewLabel();
    step.PushVar(kGlobal, "settled");
    a.PushConstInt32(kSettleSteps);
    a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess);
    a.Branch(OP_BF, counting);
    step.PushVar(kGlobal, "settled").PushInt(1).Add().PopVar(kGlobal, "settled");
    step.PushBuiltin("current_time").PopVar(kGlobal, "t0");
    a.Branch(OP_B, done);
    a.Bind(counting);
    step.PushVar(kGlobal, "frames").PushInt(1).Add().PopVar(kGlobal, "frames");
    step.PushBuiltin("current_time").PushVar(kGlobal, "t0").Sub();
    a.PushConstInt32(seconds * 1000);
    a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kGreaterEqual);
    a.Branch(OP_BF, done);
    // This frame is not drawn yet; the one before is once a screen pixel is read.
    step.PushReal(0).PushReal(0).CallAndDrop("draw_getpixel", 2);
    // How much of the row just above the floor the bodies cover: a world
    // that let them through would leave it empty.
    step.PushInt(0);
    for (int i = 0; i < 16; ++i) step.PushReal(473).PushReal(20 + i * 38).Call("draw_getpixel", 2).Add();
    step.PushReal(0xFFFFFF).Div();
    PrintLabelled(step, "covered:");
    step.Print("fps:");
    step.PushVar(kGlobal, "frames").PushInt(1).Sub().PushInt(1000).Mul().PushBuiltin("current_time").PushVar(kGlobal, "t0").Sub().Div().PrintTop();
    step.CallAndDrop("game_end", 0);
    a.Bind(done);
    const int clock = game.AddObject("oClock", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});

    const int room = game.AddRoom("rm_physics");
    RoomRecord& r = game.Room(room);
    r.width = 640;
    r.height = 480;
    r.speed = 60;
    r.physicsWorld = true;
    r.gravityX = 0.0f;
    r.gravityY = 300.0f / 32.0f;
    r.pixelsToMetres = 1.0f / 32.0f;
    game.AddInstance(room, clock, 0, 0);
    game.AddInstance(room, floor, 0, 476);
    game.AddInstance(room, side, 0, 0);
    game.AddInstance(room, side, 636, 0);
    std::mt19937 random(2101988);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < scene.count; ++i) {
        if (!scene.stack) {
            // Its centre as the anchor's: x 10..630, y -2000..0.
            const double x = 10 + unit(random) * 620, y = -unit(random) * 2000;
            game.AddInstance(room, box, static_cast<int>(std::lround(x - 4)), static_cast<int>(std::lround(y - 4)));
            continue;
        }
        const int column = i / 40, row = i % 40;
        const int x = 20 + column * 24 + (row % 2) * 2, y = 471 - row * 9;
        switch (i % 3) {
        case 0: game.AddInstance(room, circle, x, y); break;
        case 1: game.AddInstance(room, box, x - 4, y - 4); break;
        default: game.AddInstance(room, hex, x, y); break;
        }
    }
    return game.Build();
}

double RunOurs(const Scene& scene, int seconds, long& residentKb, std::string& coveredText)
{
    const RaceRun run = RunRace(BuildGame(scene, seconds), seconds, {"-manualvsync"}, 120);
    residentKb = run.residentKb;
    coveredText = RaceValue(run.log, "covered:");
    return run.fps;
}

double RunLove(const Scene& scene, int seconds, long& residentKb)
{
    const char* variable = scene.stack ? "ZB_PHYSICS_STACK_ANCHOR" : "ZB_PHYSICS_ANCHOR";
    const char* anchor = std::getenv(variable);
    const std::string folder = anchor != nullptr ? anchor : (scene.stack ? ZB_PHYSICS_STACK_ANCHOR : ZB_PHYSICS_ANCHOR);
    const std::string printed = RunLoveAnchor(folder,
                                              {"BODIES=" + std::to_string(scene.count), "SECONDS_RUN=" + std::to_string(seconds)},
                                              &residentKb);
    return LoveFrameRate(printed);
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    std::vector<Scene> scenes;
    for (int i = 2; i + 1 < argc; i += 2) scenes.push_back({std::strcmp(argv[i], "stack") == 0, std::atoi(argv[i + 1])});
    if (scenes.empty()) scenes = {{false, 500}, {false, 2000}, {false, 5000}, {true, 1000}};
    std::printf("physics bodies stepped (1/60 s) and drawn each frame at 640 x 480, offscreen llvmpipe, %d s each\n", seconds);
    std::printf("%8s %8s %9s %12s %12s %8s %12s %12s\n", "scene", "N", "covered", "runner fps", "love fps", "ratio", "runner MiB", "love MiB");
    for (const Scene& scene : scenes) {
        long ourKb = 0, loveKb = 0;
        std::string covered;
        const double ours = RunOurs(scene, seconds, ourKb, covered);
        const double love = std::getenv("ZB_BENCH_OURS_ONLY") != nullptr ? 1.0 : RunLove(scene, seconds, loveKb);
        std::printf("%8s %8d %6s/16 %12.1f %12.1f %8.2f %12.1f %12.1f\n", scene.stack ? "stack" : "boxes", scene.count, covered.c_str(), ours, love,
                    ours / love, ourKb / 1024.0, loveKb / 1024.0);
        std::fflush(stdout);
    }
    return 0;
}
