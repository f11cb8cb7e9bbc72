// Processor use of an idle game held at 60 frames per second, against LÖVE's
// capped loop in the same run. Ours is a bytecode game of one empty room of
// speed 60 (one instance counts the frames and ends the game when the time
// is up) played by the runner executable; LÖVE runs the idle anchor, an
// empty window that sleeps to each next frame's time. Both run on llvmpipe
// with the dummy sound driver, offscreen and then in an X window on an Xvfb
// of the benchmark's own (left out without Xvfb). After a warm-up the processor time
// of every thread of the process is read from /proc (schedstat, in
// nanoseconds) at the start and the end of the measured stretch.
//
//   bench_idle_vs_love [seconds [warm-up seconds]]     (default 5 and 2)
//
// The runner plays the room twice: with a sleep margin of 10 ms (the
// runner's own default, most of each frame's wait spent on the message
// pump) and of 1 ms (what the container writer and the game set).
//
// It then plays the plain empty game: the writer's container with one empty
// 320 x 240 room and nothing else (no instance, the game's options unset, so
// the runner's own sleep margin), which cannot end itself and is stopped
// (SIGTERM) after the measurement.
//
// ZB_LOVE_IDLE in the environment names another anchor folder; with
// ZB_BENCH_SAVE_GAME=FILE the container (ending after warm-up + seconds + 1,
// with a margin of ZB_BENCH_SLEEP_MARGIN, default 10; ZB_BENCH_SLEEP_MARGIN=empty
// for the plain empty game) is only written there, for watching the runner by hand.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/x_display.h"
#include "tests/support/bytecode_game.h"

#ifndef ZB_LOVE_IDLE
#error "ZB_LOVE_IDLE must name the LÖVE idle anchor's folder"
#endif
#ifndef ZB_RUNNER
#error "ZB_RUNNER must name the runner executable"
#endif

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Measure {
    double coreShare = 0;  // processor seconds per wall second, all threads
    std::string printed;   // standard output and the log
};

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Nanoseconds on a processor, summed over the process's live threads.
int64_t ProcessCpuNanos(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    int64_t total = 0;
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return -1;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        long long onCpu = 0;
        if (stat >> onCpu) total += onCpu;
    }
    closedir(dir);
    return total;
}

int64_t WallNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Starts the program in the folder with the settings ahead of this process's
// environment, reads its processor time after the warm-up and again after
// the measured seconds, then waits for it to end by itself.
Measure RunMeasured(const std::vector<std::string>& arguments, const std::vector<std::string>& settings, const fs::path& folder,
                    int warmUp, int seconds, bool stop = false)
{
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& text : args) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = settings;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    const fs::path out = folder / "stdout.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::this_thread::sleep_for(std::chrono::seconds(warmUp));
    const int64_t cpu0 = ProcessCpuNanos(child), wall0 = WallNanos();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const int64_t cpu1 = ProcessCpuNanos(child), wall1 = WallNanos();
    if (stop) kill(child, SIGTERM);
    // The program ends itself a little after the measured stretch; one that
    // hangs is ended after half a minute more.
    int status = 0;
    for (int tries = 0; waitpid(child, &status, WNOHANG) == 0; ++tries) {
        if (tries == 3000) kill(child, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Measure measure;
    measure.printed = ReadText(out) + ReadText(folder / "log.txt");
    if (cpu0 < 0 || cpu1 < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not run through the measurement (status %d):\n%s\n", argv[0], status, measure.printed.c_str());
        std::exit(2);
    }
    measure.coreShare = static_cast<double>(cpu1 - cpu0) / static_cast<double>(wall1 - wall0);
    return measure;
}

// One empty room of speed 60; a counter instance prints the frame rate kept
// from its 60th step (past the first frames' start-up work) until the time
// is up, and ends the game. The game's sleep margin is the given number of
// milliseconds of each frame's wait spent pumping messages.
std::vector<uint8_t> IdleGame(int totalSeconds, int sleepMargin)
{
    BytecodeGame game;
    game.Options().constants = {{"@@SleepMargin", std::to_string(sleepMargin)}};
    game.Header().windowWidth = 640;
    game.Header().windowHeight = 480;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oClock_Create_0");
    create.PushInt(0).PopVar(kGlobal, "frames");
    create.PushInt(0).PopVar(kGlobal, "t0");
    BytecodeGame::Code& step = game.AddCode("gml_Object_oClock_Step_0");
    BytecodeBuilder& a = step.Asm();
    step.PushVar(kGlobal, "frames").PushInt(1).Add().PopVar(kGlobal, "frames");
    const BytecodeBuilder::Label counting = a.NewLabel();
    step.PushVar(kGlobal, "frames").PushInt(60).Compare(kEqual);
    a.Branch(OP_BF, counting);
    step.PushBuiltin("current_time").PopVar(kGlobal, "t0");
    a.Bind(counting);
    const BytecodeBuilder::Label running = a.NewLabel();
    step.PushVar(kGlobal, "frames").PushInt(60).Compare(kGreater);
    a.Branch(OP_BF, running);
    step.PushBuiltin("current_time").PushVar(kGlobal, "t0").Sub();
    a.PushConstInt32((totalSeconds - 1) * 1000);
    a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kGreaterEqual);
    a.Branch(OP_BF, running);
    step.Print("fps:");
    step.PushVar(kGlobal, "frames").PushInt(60).Sub().PushInt(1000).Mul();
    step.PushBuiltin("current_time").PushVar(kGlobal, "t0").Sub().Div().PrintTop();
    step.CallAndDrop("game_end", 0);
    a.Bind(running);
    const int clock = game.AddObject("oClock", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    const int room = game.AddRoom("rm_idle");
    game.Room(room).width = 640;
    game.Room(room).height = 480;
    game.Room(room).speed = 60;
    game.AddInstance(room, clock, 0, 0);
    return game.Build();
}

// The plain empty game: one empty room, nothing else.
std::vector<uint8_t> EmptyGame()
{
    BytecodeGame game;
    game.Header().windowWidth = 320;
    game.Header().windowHeight = 240;
    const int room = game.AddRoom("rm_empty");
    game.Room(room).width = 320;
    game.Room(room).height = 240;
    return game.Build();
}

// llvmpipe and the dummy sound driver, drawing where `display` says.
std::vector<std::string> Settings(const RaceDisplay& display)
{
    std::vector<std::string> settings = {"LIBGL_ALWAYS_SOFTWARE=1", "GALLIUM_DRIVER=llvmpipe", "SDL_AUDIODRIVER=dummy"};
    for (const std::string& setting : display.Settings()) settings.push_back(setting);
    return settings;
}

Measure RunOurs(const fs::path& folder, const RaceDisplay& display, int warmUp, int seconds, int sleepMargin)
{
    const std::vector<uint8_t> container = IdleGame(warmUp + seconds + 1, sleepMargin);
    std::ofstream(folder / "game.win", std::ios::binary)
        .write(reinterpret_cast<const char*>(container.data()), static_cast<std::streamsize>(container.size()));
    Measure measure = RunMeasured({ZB_RUNNER, "-game", (folder / "game.win").string(), "-output", (folder / "log.txt").string()},
                                  Settings(display), folder, warmUp, seconds);
    const size_t label = FindLine(measure.printed, "fps:");
    if (label == std::string::npos) {
        std::fprintf(stderr, "the runner printed no frame rate:\n%s\n", measure.printed.c_str());
        std::exit(2);
    }
    measure.printed = measure.printed.substr(measure.printed.find('\n', label) + 1);
    return measure;
}

Measure RunEmpty(const fs::path& folder, const RaceDisplay& display, int warmUp, int seconds)
{
    const std::vector<uint8_t> container = EmptyGame();
    std::ofstream(folder / "empty.win", std::ios::binary)
        .write(reinterpret_cast<const char*>(container.data()), static_cast<std::streamsize>(container.size()));
    return RunMeasured({ZB_RUNNER, "-game", (folder / "empty.win").string(), "-output", (folder / "log.txt").string()}, Settings(display),
                       folder, warmUp, seconds, true);
}

Measure RunLove(const fs::path& folder, const RaceDisplay& display, int warmUp, int seconds)
{
    const char* anchor = std::getenv("ZB_LOVE_IDLE");
    std::vector<std::string> settings = Settings(display);
    settings.push_back("SECONDS_RUN=" + std::to_string(warmUp + seconds + 1));
    Measure measure = RunMeasured({"love", anchor != nullptr ? anchor : ZB_LOVE_IDLE}, settings, folder, warmUp, seconds);
    const size_t at = measure.printed.find("fps=");
    if (at == std::string::npos) {
        std::fprintf(stderr, "love printed no frame rate:\n%s\n", measure.printed.c_str());
        std::exit(2);
    }
    measure.printed = measure.printed.substr(at + 4);
    return measure;
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int warmUp = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    if (const char* save = std::getenv("ZB_BENCH_SAVE_GAME")) {
        const char* margin = std::getenv("ZB_BENCH_SLEEP_MARGIN");
        const std::vector<uint8_t> container = margin != nullptr && std::string(margin) == "empty"
                                                   ? EmptyGame()
                                                   : IdleGame(warmUp + seconds + 1, margin != nullptr ? std::atoi(margin) : 10);
        std::ofstream(save, std::ios::binary).write(reinterpret_cast<const char*>(container.data()), static_cast<std::streamsize>(container.size()));
        return 0;
    }
    char pattern[] = "/tmp/zb_bench_idle_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 2;
    const fs::path folder = pattern;
    std::printf("an idle empty room at 60 fps on llvmpipe: processor time over %d s after %d s of warm-up\n", seconds, warmUp);
    std::printf("load at start: %s", ReadText("/proc/loadavg").c_str());
    XServer server;
    for (const RaceDisplay& display : RaceDisplays(server)) {
        // The margin the runner takes without the game's option (10 ms, most of
        // a frame pumped), and the 1 ms the writer's and the game's containers set.
        const Measure ours10 = RunOurs(folder, display, warmUp, seconds, 10);
        const Measure ours1 = RunOurs(folder, display, warmUp, seconds, 1);
        const Measure empty = RunEmpty(folder, display, warmUp, seconds);
        const Measure love = RunLove(folder, display, warmUp, seconds);
        std::printf("%s\n%-22s %12s %8s %14s\n", display.name.c_str(), "", "% of a core", "fps", "ratio to love");
        for (const auto& [name, measure] : {std::pair<const char*, const Measure*>{"runner, 10 ms margin", &ours10},
                                            {"runner, 1 ms margin", &ours1}, {"runner, empty game", &empty}, {"love", &love}}) {
            // The empty game prints no frame rate.
            const double fps = measure == &empty ? 0.0 : std::atof(measure->printed.c_str());
            std::printf("%-22s %12.2f %8s %14.2f\n", name, 100.0 * measure->coreShare, fps > 0 ? std::to_string(fps).substr(0, 4).c_str() : "-",
                        measure->coreShare / love.coreShare);
        }
        std::fflush(stdout);
    }
    std::printf("load at end: %s", ReadText("/proc/loadavg").c_str());
    fs::remove_all(folder);
    return 0;
}
