#pragma once
// The runner as a test drives it: a container loaded from memory through the
// same load and preparation steps as start-up, frames stepped one by one on
// a fake clock, and the game's variables read by name. The fake clock moves
// only when a frame sleeps or the test (or the step) advances it, so frame
// pacing is exact and nothing waits. One harness exists at a time; it puts
// the clock, the frame state and the loaded game back when it goes. Every
// reading of the clock moves it on by a small read step (100 µs unless set),
// so a frame spinning on the clock reaches its deadline.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runner/core/container_loader.h"
#include "runner/core/main_loop.h"

struct RValue;

class FakeClock {
public:
    FakeClock();
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    static uint64_t Now();
    static void Advance(int64_t micros);
    static void Set(uint64_t micros);
    static void SetReadStep(int64_t micros);
    // Total time spent in coarse sleeps, and how many there were.
    static int64_t SleptMicros();
    static int SleepCount();
};

class RunnerHarness {
public:
    RunnerHarness();
    ~RunnerHarness();
    RunnerHarness(const RunnerHarness&) = delete;
    RunnerHarness& operator=(const RunnerHarness&) = delete;

    // Header pass, chunk walk, asset chunks and preparation, as start-up does.
    LoadResult Load(const std::vector<uint8_t>& container);
    // Sets the running flag and resets the frame timing, as the run start does.
    void Start();
    // Runs frames; returns the rate of the last one.
    int64_t Step(int frames);
    // What one frame's step does (called from the frame, after Start_Frame).
    void OnStep(std::function<void()> step);
    // A global variable of the game by name; false when it has no such variable.
    bool ReadGlobal(const char* name, RValue& value);

    FakeClock& Clock() { return m_clock; }

private:
    FakeClock m_clock;
    MainLoopLinks m_savedLinks;
    // Display settings a test may change; the next harness starts from them.
    bool m_savedManualVsync;
    int m_savedSleepMargin;
};
