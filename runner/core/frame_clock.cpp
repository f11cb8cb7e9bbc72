// The waits sleep the bulk with the coarse sleep and spend the last
// sleep-margin milliseconds pumping messages: blocked until a message
// arrives, pumped at once when one does, and in the last stretch one precise
// sleep to the end and a last pump, so a frame ends on time without spinning.

#include "runner/core/frame_clock.h"

#include <cstdint>

#include "platform/events.h"
#include "runner/core/message_pump.h"
#include "runner/core/timing.h"

bool g_ManualVsync = false;
bool g_AutomaticDrawing = true;
int32_t g_StepCounter = 0;
int g_SleepMargin = 10;
int32_t g_TargetRate = 60;
int32_t g_Fps = 0;
float g_FpsReal = 0.0f;
int64_t g_DeltaTime = 0;

namespace {

constexpr int64_t LONGEST_SLEEP = 3000000;
// The wait for messages hands over to the precise sleep this long before the
// end: it counts whole milliseconds and may end one late.
constexpr int64_t HAND_OVER = 2000;

CTimingSource g_TimingSource;

int64_t Now() { return static_cast<int64_t>(Timing_Time()); }

}  // namespace

void Timing_Sleep(int64_t micros)
{
    if (micros <= 0) return;
    if (micros >= LONGEST_SLEEP) micros = LONGEST_SLEEP;
    const int64_t start = Now();
    const int64_t end = start + micros;
    const int64_t coarseMillis = (micros - static_cast<int64_t>(g_SleepMargin) * 1000) / 1000;
    if (coarseMillis > 0) Timing_CoarseSleep(coarseMillis * 1000);
    // Between pumps the thread blocks until a message waits or the end is
    // near, then sleeps to the end and pumps once more. Once the game is
    // quitting, the pump leaves what follows the quit request in the queue,
    // so only the sleep is left.
    for (;;) {
        ProcessMessages();
        const int64_t now = Now();
        if (now >= end || now < start) return;
        if (end - now > HAND_OVER && g_Running && !Timing_SleepReplaced()) {
            Platform_WaitEvents(end - now - HAND_OVER);
            continue;
        }
        Timing_FineSleep(end - now);
        ProcessMessages();
        return;
    }
}

void Timing_Wait(int64_t micros) { Timing_Sleep(micros); }

void CTimingSource::Reset()
{
    m_total = 0;
    m_lastDelta = 0;
    m_paused = false;
    m_lastSample = m_fixedRate > 0.0 ? Now() : 0;
}

void CTimingSource::Update()
{
    int64_t sample = Now();
    if (m_fixedRate > 0.0) {
        const double step = 1000000.0 / m_fixedRate;
        sample = m_lastSample + (step < 9.0e18 ? static_cast<int64_t>(step) : INT64_MAX / 2);
    }
    m_lastDelta = sample - m_lastSample;
    if (!m_paused) m_total += m_lastDelta;
    m_lastSample = sample;
}

void CTimingSource::SetFixedFPS(double rate)
{
    m_fixedRate = rate;
    Reset();
}

double CTimingSource::GetFPS() const
{
    if (m_fixedRate > 0.0) return m_fixedRate;
    if (m_lastDelta > 0) return 1000000.0 / static_cast<double>(m_lastDelta);
    return 30.0;
}

CTimingSource& Timing_Source() { return g_TimingSource; }

