#pragma once
// The frame clock: the pacing state the main loop keeps and the game reads
// (frame rates, the sleep margin, manual vertical sync, the step's delta
// time), the waits that pump window messages while they sleep, and the
// frame-rate source of runtime version 2. Times are microseconds of
// Timing_Time.

#include <cstdint>

extern bool g_ManualVsync;
// Whether the step draws the room and the frame is shown (draw_enable_drawevent).
extern bool g_AutomaticDrawing;
// Steps since the game started (the step counts, a game start zeroes it).
extern int32_t g_StepCounter;
extern int g_SleepMargin;             // milliseconds
extern int32_t g_TargetRate;          // frames per second of this frame
extern int32_t g_Fps;                 // frames counted in the last whole second
extern float g_FpsReal;               // the rate the last frame's step and drawing would allow
// Microseconds between the starts of the last two steps.
extern int64_t g_DeltaTime;

// Waits that many microseconds (at most three seconds), pumping messages in
// the last sleep-margin milliseconds: at least once, and whenever one
// arrives; in between the thread sleeps.
void Timing_Sleep(int64_t micros);
void Timing_Wait(int64_t micros);

// The frame-rate source of runtime version 2.
class CTimingSource {
public:
    void Reset();
    void Update();
    void SetFixedFPS(double rate);
    double GetFPS() const;
    int64_t Total() const { return m_total; }
    double FixedRate() const { return m_fixedRate; }
    void SetPaused(bool paused) { m_paused = paused; }

private:
    int64_t m_total = 0;
    int64_t m_lastSample = 0;
    bool m_paused = false;
    double m_fixedRate = 0.0;
    int64_t m_lastDelta = 0;
};
CTimingSource& Timing_Source();
