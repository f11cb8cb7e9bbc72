#pragma once
// The runner's side of a race against a LÖVE anchor: the container played in
// a window on llvmpipe (offscreen, or in an X window), as the anchor is
// played, and what it printed read back. The game prints "fps:" and, on the next line, the frame rate of the
// frames it drew; a run that fails or prints none ends the benchmark.
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/x_display.h"
#include "tests/support/bytecode_game.h"

struct RaceRun {
    double fps = 0;
    long residentKb = 0;  // the most the process held resident
    std::string log;
};

// The user's cache folder, where Mesa keeps its shader cache for the LÖVE
// runs (which take this process's environment).
inline std::string UserCacheFolder()
{
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache != '\0') return cache;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && *home != '\0' ? home : "/tmp") + "/.cache";
}

// The software renderer's thread count in this process's environment, else
// its default, which the LÖVE runs (taking this process's environment and
// cores) get: a thread a core this process may run on, none on one core.
// Mesa counts the cores of the affinity mask, so under taskset a LÖVE run
// has a thread a core of the set, not of the machine.
inline std::string RendererThreads()
{
    if (const char* threads = std::getenv("LP_NUM_THREADS"); threads != nullptr && *threads != '\0') return threads;
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores)
                                                                      : static_cast<int>(std::thread::hardware_concurrency());
    return std::to_string(count > 1 ? count : 0);
}

// `slack` is the time allowed beyond four times the run's length.
inline RaceRun RunRace(const std::vector<uint8_t>& container, int seconds, std::vector<std::string> arguments = {},
                       int slack = 60, const RaceDisplay& display = {})
{
    RunOptions options;
    options.headless = false;
    options.arguments = std::move(arguments);
    options.timeout = std::chrono::seconds(seconds * 4 + slack);
    // Mesa's shader cache as a player's runner has it, in the folder the LÖVE
    // anchors' cache is in: the test harness's own setting (off, in a new
    // folder each run) would count compiling the drawing programs into the
    // timed frames of ours alone.
    // The renderer's threads as the LÖVE runs have them: the harness runs
    // a few for tests drawing side by side.
    options.environment = {{"LIBGL_ALWAYS_SOFTWARE", "1"},
                           {"GALLIUM_DRIVER", "llvmpipe"},
                           {"MESA_SHADER_CACHE_DISABLE", "false"},
                           {"XDG_CACHE_HOME", UserCacheFolder()},
                           {"LP_NUM_THREADS", RendererThreads()}};
    for (const auto& setting : display.Environment()) options.environment.push_back(setting);
    const RunResult run = RunRunner(container, options);
    const size_t label = FindLine(run.log, "fps:");
    if (!run.Exited() || run.ExitCode() != 0 || label == std::string::npos) {
        std::fprintf(stderr, "the runner failed: %s\n", run.Describe().c_str());
        std::exit(2);
    }
    RaceRun result;
    result.fps = std::atof(run.log.c_str() + run.log.find('\n', label) + 1);
    result.residentKb = static_cast<long>(run.maxResidentKb);
    result.log = run.log;
    return result;
}

// if (global.frames == 0) global.t0 = current_time: the race's clock starts
// at the step that begins frame 1, so the room's start is not timed.
inline void StartClockAtFirstStep(BytecodeGame::Code& step)
{
    BytecodeBuilder& a = step.Asm();
    BytecodeBuilder::Label started = a.NewLabel();
    step.PushVar(kGlobal, "frames");
    a.PushConstInt32(0);
    a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kEqual);
    a.Branch(OP_BF, started);
    step.PushBuiltin("current_time").PopVar(kGlobal, "t0");
    a.Bind(started);
}

// The rest of the line after the first `label` in the log, or "?".
inline std::string RaceValue(const std::string& log, const std::string& label)
{
    const size_t at = log.find(label);
    if (at == std::string::npos) return "?";
    const size_t from = at + label.size();
    return log.substr(from, log.find('\n', from) - from);
}
