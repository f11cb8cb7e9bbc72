// Particle throughput against LÖVE in the same run: one system streaming N
// live particles from the middle of a 640 x 480 window, offscreen on the
// software renderer. LÖVE runs its particle anchor (PARTICLES=N): 2 s lives,
// N/2 new particles a second, speeds 40..160 px/s in every direction, 60 px/s²
// down, size 1 to 0.5 of an 8-pixel soft disc, colour and alpha over life,
// updated by 1/60 s each frame. Ours is the same scene per 60 fps frame in a
// bytecode room played by the runner executable: a type with a 120-step life,
// speeds 0.67..2.67 px/step, gravity 1/60 px/step², size 0.125 to 0.0625 of the
// 64-pixel disk shape, two colours and alpha 1 to 0, streamed N/120 a step
// from a point emitter. Both count the frames they finish in a fixed wall time; ours counts
// frames drawn, not queued (a screen pixel is read before the clock is read
// for the last time, which waits until the last frame presented is drawn).
// The most memory each process held resident is printed beside its rate,
// and the processor time each took (all its threads, start-up and warm-up
// included) per frame of the timed part: what the rates come to on a
// machine that other work shares.
// Three kinds of particle race:
// Both sides stream a whole N/120 particles a step (9,960 live at N = 10,000).
// - plain: the particle anchor's scene as it plays. Its warm-up is one 2 s
//   update, which makes all N particles at once in a full system; they live
//   through the first 120 timed frames (LÖVE's 2 s counted down in float
//   steps of 1/60 s reaches 0 one step late, at frame 121), the stream being
//   held back while the system is full, and then die together, and the count
//   climbs back from the stream's first N/120. Ours makes the same burst of N
//   (a copy of the type living 121 steps) and starts the stream at frame 121,
//   so both draw the same number of particles frame by frame. As the count
//   changes from frame to frame, a fixed time would let the faster side run
//   further into other frames: both sides run the same 240 frames instead
//   (the burst's life and the stream's refill), each timed over them.
// - steady: a full stream from the first timed frame, both sides warmed up
//   by 120 steps (LÖVE's steady anchor).
// - turning: the steady stream whose particles also start at a random
//   orientation and spin 3 degrees a step (LÖVE's turning anchor: a random
//   rotation and half a turn a second), whose quads are no longer upright.
//
//   bench_particles_vs_love [seconds [N ...]]     (default 5 s; 10000 50000 100000)
//
// ZB_BENCH_KIND=plain, steady or turning races one kind only; ZB_BENCH_ROUNDS=k
// races each count k times, ours and LÖVE's in turn, and prints the median
// ratio (a shared machine's speed moves from one minute to the next, and
// each row shows the load and the share of the processors other guests took);
// ZB_PARTICLES_ANCHOR in the environment names another anchor folder for the plain kind;
// ZB_BENCH_SHAPE=n draws ours with shape n (default 1, the disk),
// ZB_BENCH_ADDITIVE=1 blends them additively and ZB_BENCH_SCALE=s scales
// their size, for other kinds of particle; ZB_BENCH_NODRAW=1 leaves the
// drawing out (the update alone) and ZB_BENCH_OURS_ONLY=1 does not run LÖVE.
// ZB_BENCH_SAVE=FILE writes our container of the first kind and count asked
// to FILE and races nothing, for running the runner by hand (under a profiler).

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/love_anchor.h"
#include "bench/machine_share.h"
#include "bench/runner_race.h"
#include "tests/support/bytecode_game.h"

#if !defined(ZB_PARTICLES_ANCHOR) || !defined(ZB_PARTICLES_TURNING_ANCHOR) || !defined(ZB_PARTICLES_STEADY_ANCHOR)
#error "ZB_PARTICLES_ANCHOR, ZB_PARTICLES_STEADY_ANCHOR and ZB_PARTICLES_TURNING_ANCHOR must name the LÖVE anchors' folders"
#endif

namespace {

// Calls function(args...) and drops the result; args pushed last first.
void Do(BytecodeGame::Code& code, const std::string& function, const std::vector<std::function<void()>>& args)
{
    for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)();
    code.CallAndDrop(function, static_cast<uint16_t>(args.size()));
}

// One kind of particle: whether it turns, whether it starts as the plain
// anchor's burst, and the LÖVE anchor racing it.
struct Kind {
    const char* name;
    bool turning;
    bool burst;
    const char* anchor;
};

// The frames the plain kind runs on both sides.
constexpr int kPlainFrames = 240;

std::vector<uint8_t> BuildGame(int count, int seconds, int shape, bool additive, bool turning, bool burst)
{
    BytecodeGame game;
    game.Header().windowWidth = 640;
    game.Header().windowHeight = 480;

    BytecodeGame::Code& create = game.AddCode("gml_Object_oClock_Create_0");
    const auto real = [&create](double d) { return std::function<void()>([&create, d] { create.PushReal(d); }); };
    const auto global = [&create](const char* name) {
        return std::function<void()>([&create, name] { create.PushVar(kGlobal, name); });
    };
    create.PushReal(2101988).CallAndDrop("random_set_seed", 1);
    const double scale = std::getenv("ZB_BENCH_SCALE") != nullptr ? std::atof(std::getenv("ZB_BENCH_SCALE")) : 1.0;
    const auto makeType = [&](const char* name, int life) {
        create.Call("part_type_create", 0).PopVar(kGlobal, name);
        Do(create, "part_type_shape", {global(name), real(shape)});
        Do(create, "part_type_life", {global(name), real(life), real(life)});
        Do(create, "part_type_speed", {global(name), real(40.0 / 60), real(160.0 / 60), real(0), real(0)});
        Do(create, "part_type_direction", {global(name), real(0), real(360), real(0), real(0)});
        Do(create, "part_type_gravity", {global(name), real(60.0 / 3600), real(270)});
        if (turning) Do(create, "part_type_orientation", {global(name), real(0), real(360), real(3), real(0), real(0)});
        Do(create, "part_type_size", {global(name), real(0.125 * scale), real(0.125 * scale), real(-0.0625 * scale / 120), real(0)});
        Do(create, "part_type_colour2", {global(name), real(0x33CCFF), real(0x1A33FF)});
        Do(create, "part_type_alpha2", {global(name), real(1), real(0)});
        Do(create, "part_type_blend", {global(name), real(additive ? 1 : 0)});
    };
    makeType("pt", 120);
    if (burst) makeType("pt_burst", 121);
    create.Call("part_system_create", 0).PopVar(kGlobal, "ps");
    if (std::getenv("ZB_BENCH_NODRAW") != nullptr) Do(create, "part_system_automatic_draw", {global("ps"), real(0)});
    create.PushVar(kGlobal, "ps").Call("part_emitter_create", 1).PopVar(kGlobal, "em");
    Do(create, "part_emitter_region", {global("ps"), global("em"), real(320), real(320), real(240), real(240), real(0), real(0)});
    if (burst) {
        // All N at once, the stream to follow when they die.
        Do(create, "part_particles_create", {global("ps"), real(320), real(240), global("pt_burst"), real(count / 120 * 120)});
    } else {
        Do(create, "part_emitter_stream", {global("ps"), global("em"), global("pt"), real(count / 120)});
        // Warm up to a full system: 120 updates.
        BytecodeBuilder& c = create.Asm();
        create.PushInt(0).PopVar(kGlobal, "warm");
        const BytecodeBuilder::Label again = c.NewLabel();
        c.Bind(again);
        Do(create, "part_system_update", {global("ps")});
        create.PushVar(kGlobal, "warm").PushInt(1).Add().PopVar(kGlobal, "warm");
        create.PushVar(kGlobal, "warm");
        c.PushConstInt32(120);
        c.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess);
        c.Branch(OP_BT, again);
    }
    create.PushInt(0).PopVar(kGlobal, "frames");
    create.PushBuiltin("current_time").PopVar(kGlobal, "t0");

    BytecodeGame::Code& step = game.AddCode("gml_Object_oClock_Step_0");
    BytecodeBuilder& a = step.Asm();
    step.PushVar(kGlobal, "frames").PushInt(1).Add().PopVar(kGlobal, "frames");
    if (burst) {
        // Frame 121's update, after this step, ends the burst and starts the stream.
        const BytecodeBuilder::Label later = a.NewLabel();
        step.PushVar(kGlobal, "frames");
        a.PushConstInt32(121);
        a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kEqual);
        a.Branch(OP_BF, later);
        const auto stepGlobal = [&step](const char* name) {
            return std::function<void()>([&step, name] { step.PushVar(kGlobal, name); });
        };
        const auto stepReal = [&step](double d) { return std::function<void()>([&step, d] { step.PushReal(d); }); };
        Do(step, "part_emitter_stream", {stepGlobal("ps"), stepGlobal("em"), stepGlobal("pt"), stepReal(count / 120)});
        a.Bind(later);
    }
    BytecodeBuilder::Label running = a.NewLabel();
    if (burst) {
        // The step starting frame kPlainFrames + 1: kPlainFrames are done.
        step.PushVar(kGlobal, "frames");
        a.PushConstInt32(kPlainFrames + 1);
        a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kEqual);
    } else {
        step.PushBuiltin("current_time").PushVar(kGlobal, "t0").Sub();
        a.PushConstInt32(seconds * 1000);
        a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kGreaterEqual);
    }
    a.Branch(OP_BF, running);
    step.PushVar(kGlobal, "ps").Call("part_particles_count", 1);
    PrintLabelled(step, "live:");
    // This frame is not drawn yet; the one before is once a screen pixel is read.
    step.PushReal(0).PushReal(0).CallAndDrop("draw_getpixel", 2);
    step.Print("fps:");
    step.PushVar(kGlobal, "frames").PushInt(1).Sub().PushInt(1000).Mul().PushBuiltin("current_time").PushVar(kGlobal, "t0").Sub().Div().PrintTop();
    step.CallAndDrop("game_end", 0);
    a.Bind(running);
    const int clock = game.AddObject("oClock", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});

    const int room = game.AddRoom("rm_particles");
    game.Room(room).width = 640;
    game.Room(room).height = 480;
    game.Room(room).showColour = true;
    // As fast as it goes: the room's speed is far above what is reached.
    game.Room(room).speed = 100000;
    game.AddInstance(room, clock, 0, 0);
    return game.Build();
}

double RunOurs(int count, int seconds, int shape, bool additive, const Kind& kind, std::string& live, long& residentKb)
{
    if (const char* save = std::getenv("ZB_BENCH_SAVE")) {
        const std::vector<uint8_t> container = BuildGame(count, seconds, shape, additive, kind.turning, kind.burst);
        FILE* file = std::fopen(save, "wb");
        const bool written = file != nullptr && std::fwrite(container.data(), 1, container.size(), file) == container.size();
        if (file != nullptr && std::fclose(file) != 0) std::exit(2);
        if (!written) std::exit(2);
        std::printf("wrote %s\n", save);
        std::exit(0);
    }
    const RaceRun run = RunRace(BuildGame(count, seconds, shape, additive, kind.turning, kind.burst), seconds);
    live = RaceValue(run.log, "live:");
    residentKb = run.residentKb;
    return run.fps;
}

double RunLove(const Kind& kind, int count, int seconds, std::string& live, long& residentKb)
{
    std::vector<std::string> settings = {"PARTICLES=" + std::to_string(count), "SECONDS_RUN=" + std::to_string(seconds)};
    if (kind.burst) settings.push_back("FRAMES=" + std::to_string(kPlainFrames));
    const std::string printed = RunLoveAnchor(kind.anchor, settings, &residentKb);
    const double fps = LoveFrameRate(printed);
    const size_t liveAt = printed.find("live=");
    live = liveAt != std::string::npos ? printed.substr(liveAt + 5, printed.find(' ', liveAt) - liveAt - 5) : "?";
    return fps;
}

// Processor seconds the waited-for children have used so far.
double ChildrenSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One race of ours against LÖVE's at `count`, printed as a row; returns the ratio.
double RaceRound(const Kind& kind, int count, int seconds, int shape, bool additive)
{
    const MachineShare share;
    std::string ourLive, loveLive;
    long ourKb = 0, loveKb = 0;
    const double before = ChildrenSeconds();
    const double ours = RunOurs(count, seconds, shape, additive, kind, ourLive, ourKb);
    const double between = ChildrenSeconds();
    const double love = std::getenv("ZB_BENCH_OURS_ONLY") != nullptr ? 1.0 : RunLove(kind, count, seconds, loveLive, loveKb);
    const double after = ChildrenSeconds();
    const double ourFrames = kind.burst ? kPlainFrames : ours * seconds, loveFrames = kind.burst ? kPlainFrames : love * seconds;
    const double ourCpu = (between - before) * 1000.0 / ourFrames, loveCpu = (after - between) * 1000.0 / loveFrames;
    std::printf("%8d %10s %12.1f %10s %12.1f %8.2f %12.1f %12.1f %14.1f %14.1f %6.1f %6.1f%%\n", count, ourLive.c_str(), ours,
                loveLive.c_str(), love, ours / love, ourKb / 1024.0, loveKb / 1024.0, ourCpu, loveCpu, share.LoadAtStart(),
                share.StolenPercent());
    // The rates compare like with like only when both drew as many particles.
    const double ourCount = std::atof(ourLive.c_str()), loveCount = std::atof(loveLive.c_str());
    if (loveCount > 0 && std::fabs(loveCount - ourCount) > 0.05 * ourCount) {
        std::printf("         the live counts differ at the end (ours %s, LÖVE's %s)\n", ourLive.c_str(), loveLive.c_str());
    }
    std::fflush(stdout);
    return ours / love;
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {10000, 50000, 100000};
    const char* shapeText = std::getenv("ZB_BENCH_SHAPE");
    const int shape = shapeText != nullptr ? std::atoi(shapeText) : 1;
    const char* additiveText = std::getenv("ZB_BENCH_ADDITIVE");
    const bool additive = additiveText != nullptr && std::atoi(additiveText) != 0;
    const char* plainAnchor = std::getenv("ZB_PARTICLES_ANCHOR");
    const Kind kinds[] = {{"plain", false, true, plainAnchor != nullptr ? plainAnchor : ZB_PARTICLES_ANCHOR},
                          {"steady", false, false, ZB_PARTICLES_STEADY_ANCHOR},
                          {"turning", true, false, ZB_PARTICLES_TURNING_ANCHOR}};
    const char* only = std::getenv("ZB_BENCH_KIND");
    const char* roundsText = std::getenv("ZB_BENCH_ROUNDS");
    const int rounds = roundsText != nullptr && std::atoi(roundsText) > 1 ? std::atoi(roundsText) : 1;
    for (const Kind& kind : kinds) {
        if (only != nullptr && std::string(only) != kind.name) continue;
        const std::string length = kind.burst ? std::to_string(kPlainFrames) + " frames" : std::to_string(seconds) + " s";
        std::printf("%s particles at 640 x 480, offscreen llvmpipe, %s each (our shape %d%s)\n", kind.name, length.c_str(), shape,
                    additive ? ", additive" : "");
        std::printf("%8s %10s %12s %10s %12s %8s %12s %12s %14s %14s %6s %7s\n", "N", "our live", "runner fps", "love live", "love fps",
                    "ratio", "runner MiB", "love MiB", "runner cpu ms", "love cpu ms", "load", "stolen");
        for (const int count : counts) {
            std::vector<double> ratios;
            for (int round = 0; round < rounds; ++round) ratios.push_back(RaceRound(kind, count, seconds, shape, additive));
            if (rounds > 1) {
                std::sort(ratios.begin(), ratios.end());
                const double median = rounds % 2 == 1 ? ratios[rounds / 2] : (ratios[rounds / 2 - 1] + ratios[rounds / 2]) / 2;
                std::printf("%8d median ratio of %d rounds: %.2f (lowest %.2f, highest %.2f)\n", count, rounds, median, ratios.front(),
                            ratios.back());
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
