/*
 * Turns two quit sources, the window and the process signals, into one set of flags. The signal
 * handler only stores flags; the next ProcessMessages on the main thread logs the signal and stops
 * the main loop. Runner_QuitTaken must follow once the quit is handled, as the pump never clears
 * g_QuitPending.
 */
#include "runner/core/message_pump.h"

#include <iterator>

#include "platform/events.h"
#include "runner/core/console.h"
#include "runner/core/threads.h"

bool g_Running = false;
bool g_QuitRequested = false;
volatile sig_atomic_t g_QuitPending = 0;

namespace {

// The signal the pump has not reported yet, 0 for none.
volatile sig_atomic_t g_QuitSignal = 0;

constexpr int kQuitSignals[] = {SIGTERM, SIGINT};
// What each quit signal did before the install, while installed.
struct sigaction g_PreviousActions[std::size(kQuitSignals)];
bool g_QuitSignalsInstalled = false;

void OnQuitSignal(int signal)
{
    g_QuitSignal = signal;
    g_QuitPending = 1;
}

}  // namespace

void ProcessMessages()
{
    if (!Thread_IsMainThread()) return;
    const bool closed = Platform_PumpEvents();
    const int signal = g_QuitSignal;
    if (signal != 0) {
        // Reset so that later pumps do not report the same signal again.
        g_QuitSignal = 0;
        OutputConsole->Output("Quitting on signal %d\n", signal);
    }
    if (closed || signal != 0) {
        g_Running = false;
        g_QuitRequested = true;
        g_QuitPending = 1;
    }
}

void Runner_PostQuit() { Platform_PostQuit(); }

void Runner_InstallQuitSignals()
{
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    // System calls interrupted by the signal resume where they can instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
        // A repeated install saves nothing: the current action is then OnQuitSignal itself, and
        // storing it would lose the original.
        sigaction(kQuitSignals[i], &action, g_QuitSignalsInstalled ? nullptr : &g_PreviousActions[i]);
    }
    g_QuitSignalsInstalled = true;
}

void Runner_RestoreQuitSignals()
{
    if (!g_QuitSignalsInstalled) return;
    for (size_t i = 0; i < std::size(kQuitSignals); ++i) sigaction(kQuitSignals[i], &g_PreviousActions[i], nullptr);
    g_QuitSignalsInstalled = false;
}

void Runner_QuitTaken()
{
    g_QuitSignal = 0;
    g_QuitPending = 0;
}
