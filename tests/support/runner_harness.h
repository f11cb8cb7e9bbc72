#pragma once
// The runner as a test drives it: a container started by the runner's own
// start-up, frames stepped one by one on a fake clock, and the game's
// variables read by name. The fake clock moves only when a frame sleeps or
// the test (or the step) advances it, so frame pacing is exact and nothing
// waits. One harness exists at a time; it puts the clock, the frame state
// and the loaded game back when it goes. Every reading of the clock moves it
// on by a small read step (100 µs unless set), so a frame spinning on the
// clock reaches its deadline.
//
// Frames run the game: the runner's step, game start and end and room
// switch. Load needs no compiled link: a bytecode container is started
// exactly as "runner -game FILE" starts it, and a link bound by the test
// takes part as it would in the game. A harness that loads nothing runs the
// frames of a runner with no game.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/core/game_data.h"
#include "runner/engine/main_loop.h"

struct RValue;

class FakeClock {
public:
    // Where the clock starts unless a harness is given another start. The
    // game seeds its generator from the clock, so another start is another
    // run of random draws.
    static constexpr uint64_t kDefaultStart = 1000000;

    explicit FakeClock(uint64_t start = kDefaultStart);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    static uint64_t Now();
    static void Advance(int64_t micros);
    static void Set(uint64_t micros);
    static void SetReadStep(int64_t micros);
    // Each sleep from now on lasts that much longer than asked, as a system
    // that wakes the thread late does.
    static void SetSleepOvershoot(int64_t micros);
    // Total time spent in sleeps (the coarse part of a wait, and the sleep to
    // its end), how many there were, and the last one's length.
    static int64_t SleptMicros();
    static int SleepCount();
    static int64_t LastSleep();
};

class EndingErrorCapture;
class TempFolder;

// What a harness's frames run: always the game's own frame (the one value is
// kept so callers may name it).
enum class HarnessFrames { Game };

class RunnerHarness {
public:
    explicit RunnerHarness(HarnessFrames frames = HarnessFrames::Game, uint64_t clockStart = FakeClock::kDefaultStart);
    ~RunnerHarness();
    RunnerHarness(const RunnerHarness&) = delete;
    RunnerHarness& operator=(const RunnerHarness&) = delete;

    // Writes the container to a temporary file and runs the runner's turn
    // start on it as "runner -game FILE SWITCHES" would: the command line,
    // initialisation and every start-up step (load, window, preparation, the
    // start of the game and its first room). A failing step or an error that
    // would end the process is returned as a failure. A process-ending error
    // in a later Step throws EndingErrorThrown
    // (tests/support/ending_error_capture.h). Files, by name and content, are
    // written beside the game file first (e.g. its "game.zbdebug").
    LoadResult Load(const std::vector<uint8_t>& container, const std::vector<std::string>& switches = {},
                    const std::vector<std::pair<std::string, std::string>>& files = {});
    // Sets the running flag and resets the frame timing, as the run start
    // does (Load has done so already).
    void Start();
    // Runs frames; returns the rate of the last one.
    int64_t Step(int frames);
    // A global variable of the game by name; false when it has no such variable.
    bool ReadGlobal(const char* name, RValue& value);

    FakeClock& Clock() { return m_clock; }

private:
    FakeClock m_clock;
    std::unique_ptr<EndingErrorCapture> m_capture;
    std::unique_ptr<TempFolder> m_folder;
    bool m_turnStarted = false;
    // Display settings a test may change; the next harness starts from them.
    bool m_savedManualVsync;
    int m_savedSleepMargin;
};
