/*
 * Holds the state of a debugging session and drives the link from the main loop. At start-up it
 * picks a port, opens the server and may announce it by datagram; after that Debug_Tick serves
 * requests once per call. While the game is stopped, Debug_WaitForResume takes over the serving,
 * and a keep-alive thread does it while the main thread is blocked. The request handlers reach the
 * session record through the small setters and the take functions, which hand a value out and
 * empty it. The record is replaced whole at start-up, so anything stored earlier is gone.
 */
#include "runner/debugger/debugger.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/frame_clock.h"
#include "runner/core/game_data.h"
#include "runner/core/message_pump.h"
#include "runner/core/threads.h"
#include "runner/core/timing.h"
#include "runner/debugger/debug_dumps.h"
#include "runner/debugger/debug_internal.h"
#include "runner/debugger/debug_transport.h"
#include "runner/debugger/profiler.h"
#include "runner/graphics/view_mapping.h"
#include "runner/input/input_state.h"
#include "runner/net/network.h"
#include "runner/net/zb_socket.h"
#include "runner/net/zb_socket_m.h"
#include "runner/object/instance.h"
#include "runner/room/room.h"

namespace {

constexpr size_t kFpsSampleLimit = 128;
// In Timing_Time's microseconds, so half a second.
constexpr uint64_t kPingInterval = 500000;
// The announcement only ever goes to this machine.
constexpr const char* kPingAddress = "127.0.0.1";
constexpr char kPingText[] = "CVR:Ping";

// One record for the whole session; the server and its sockets live in the transport instead.
struct DebuggerState {
    bool connected = false;
    bool paused = false;
    bool waitForDebugger = false;
    bool breakpointsReceived = false;
    bool quitRequested = false;
    bool frameTimingOff = false;
    uint64_t lastService = 0;
    std::string errorText;
    bool capture = false;
    bool captureInstalled = false;
    std::string captured;
    std::vector<DebugTag> tags;
    bool tagOverflowReported = false;
    float fpsSum = 0.0f;
    int fpsCount = 0;
    std::vector<float> fpsSamples;  // version-2 projects
    int mouseInstance = -1;
    bool mouseDown = false;
    CThread* keepAlive = nullptr;
    void (*startFirstRoom)() = nullptr;
    // The announcement datagram: a socket-table slot, the port it goes to.
    int pingSlot = -1;
    const zbSocket* pingSocket = nullptr;  // the slot is the game's table: still ours only while it holds this
    int pingPort = 0;
    bool pingEnabled = false;
    uint64_t lastPing = 0;
};
DebuggerState g_Debug;

void CaptureConsoleText(const char* text) { Debug_CaptureOutput(text); }

// The slot number alone proves nothing, since the slot may have been freed and taken by a socket
// of the game. Only the same pointer in a slot still in use counts as ours.
bool PingSocketHeld()
{
    const NetworkSlot* slot = Network_Slot(g_Debug.pingSlot);
    return slot != nullptr && slot->inUse && slot->socket != nullptr && slot->socket == g_Debug.pingSocket;
}

// A game started for debugging with ZB_DEBUGGER_ANNOUNCE_PORT set tells a
// development environment on this machine that it waits, by a datagram to
// that port on loopback, until a debugger connects.
void StartAnnouncement()
{
    const char* given = std::getenv("ZB_DEBUGGER_ANNOUNCE_PORT");
    if (given == nullptr || *given == '\0') return;
    char* end = nullptr;
    const long port = std::strtol(given, &end, 10);
    // The whole value has to be a port: "6510" passes, while "6510x", "0" and "70000" are refused
    // with a message. An unset or empty variable was already left without one.
    if (end == nullptr || *end != '\0' || port < 1 || port > 65535) {
        OutputConsole->Output("Debugger: no announcement to port \"%s\"\n", given);
        return;
    }
    Winsock_Init();
    const int index = Network_AllocSlot();
    if (index < 0) return;
    auto* socket = new zbSocket(NET_TYPE_UDP);
    // The socket goes into its slot before it is opened, so the failure path has just the slot to
    // destroy.
    Network_Slot(index)->socket = socket;
    socket->m_id = index;
    if (socket->CreateSocket() != 0) {
        Network_DestroySlot(index);
        return;
    }
    g_Debug.pingSlot = index;
    g_Debug.pingSocket = socket;
    g_Debug.pingPort = static_cast<int>(port);
    g_Debug.pingEnabled = true;
}

void Ping()
{
    const uint64_t now = Timing_Time();
    // A lastPing of 0 means none was sent yet, so the first one goes out at once. The time is
    // noted before the socket is checked, so a lost socket does not make the log line repeat on
    // every tick.
    if (g_Debug.lastPing != 0 && now - g_Debug.lastPing < kPingInterval) return;
    g_Debug.lastPing = now;
    OutputConsole->Output("PingIP %s Port:%d\n", kPingAddress, g_Debug.pingPort);
    if (!PingSocketHeld()) return;
    // The size less one leaves out the NUL: 8 bytes are sent.
    const int64_t sent = Network_Slot(g_Debug.pingSlot)->socket->SendTo(kPingAddress, g_Debug.pingPort, reinterpret_cast<const uint8_t*>(kPingText),
                                              sizeof kPingText - 1, true);
    DebugConsole->Output("---sent= %d\n", static_cast<int>(sent));
}

// Serves before it looks for a stop, so even a thread stopped at once makes one pass. A stop
// request may wait for a pass and the 16 ms sleep.
int KeepAliveThread(CThread* thread)
{
    for (;;) {
        DebugServer_Process();
        if (thread->IsStopRequested()) return 0;
        CThread::Sleep(16);
    }
}

}  // namespace

bool Debug_ServerExists() { return DebugServer_Exists(); }
bool Debug_IsConnected() { return g_Debug.connected; }
bool Debug_IsPaused() { return g_Debug.paused; }
bool Debug_WaitingForDebugger() { return g_Debug.waitForDebugger; }
bool Debug_FrameTimingOff() { return g_Debug.frameTimingOff; }
std::vector<DebugTag>& Debug_Tags() { return g_Debug.tags; }
std::string& Debug_CapturedOutput() { return g_Debug.captured; }
int Debug_MouseInstance() { return g_Debug.mouseInstance; }
void Debug_SetFirstRoomStarter(void (*startFirstRoom)()) { g_Debug.startFirstRoom = startFirstRoom; }
void Debug_SetErrorText(const std::string& text) { g_Debug.errorText = text; }

// Holds the game at the error until it is resumed or a step is asked for; without a server the
// wait returns at once. Breakpoints are put back only if they were in the code on entry, and
// report text nobody took is dropped at the end.
void Debug_ShowError(const std::string& report)
{
    g_Debug.errorText = report;
    // The debugger reads the code as it is while the game waits.
    const bool applied = Debug_BreakpointsApplied();
    Debug_RestoreBreakpoints();
    Debug_WaitForResume();
    if (applied) Debug_ApplyBreakpoints();
    g_Debug.errorText.clear();
}

void Debug_StartRemoteInterface()
{
    // This also clears the first-room routine, so Debug_SetFirstRoomStarter has to be called after
    // this function.
    g_Debug = DebuggerState{};
    // Only a game started for debugging, whose header allows a debugger, listens at all.
    if (!Runner_Switches().debugMode || (GameData_Get().header.debuggerOff & 1) != 0) return;
    // A header port of 0 or above 65535 falls back to the default.
    int port = GameData_Get().header.debuggerPort != 0 && GameData_Get().header.debuggerPort <= 65535
                   ? static_cast<int>(GameData_Get().header.debuggerPort)
                   : DEBUG_DEFAULT_PORT;
    // The environment overrides the header. Unlike there, 0 is accepted and asks for any free
    // port; a value that is no port, such as "70000", is ignored and the header's choice stands.
    if (const char* given = std::getenv("ZB_DEBUGGER_PORT"); given != nullptr && *given != '\0') {
        char* end = nullptr;
        const long value = std::strtol(given, &end, 10);
        if (end != nullptr && *end == '\0' && value >= 0 && value <= 65535) port = static_cast<int>(value);
    }
    if (!DebugServer_Create(port)) {
        OutputConsole->Output("Debugger: cannot listen on 127.0.0.1:%d\n", port);
        return;
    }
    // Asks the server for its port, because with 0 the number is known only once it listens.
    OutputConsole->Output("Debugger listening on 127.0.0.1:%d\n", DebugServer_Port());
    StartAnnouncement();
    // Just the exact text "1" turns the wait on. It is reached only with a server listening, or
    // nobody could ever end the wait.
    if (const char* wait = std::getenv("ZB_DEBUGGER_WAIT"); wait != nullptr && std::string(wait) == "1") {
        g_Debug.waitForDebugger = true;
    }
}

void Debug_Shutdown()
{
    Debug_DestroyPingSocket();
    // The keep-alive thread calls DebugServer_Process, so it must have ended before the server is
    // destroyed below.
    Debug_StopKeepAlive();
    Debug_ClearBreakpoints();
    Debug_ClearStep();
    Debug_FreeDummyInstance();
    // Destroying the server lets a connected debugger go, and its console capture with it.
    DebugServer_Destroy();
    Debug_ReleaseSentArrays();
    g_Debug.connected = false;
    g_Debug.paused = false;
}

void Debug_SetConnected(bool connected)
{
    g_Debug.connected = connected;
    // A connected debugger gets every console text.
    g_Debug.capture = connected;
    // The console hook is removed only if it was installed here, so a disconnect without a connect
    // leaves the console alone.
    if (connected || g_Debug.captureInstalled) Console_SetDebuggerCapture(connected ? CaptureConsoleText : nullptr);
    g_Debug.captureInstalled = connected;
    if (connected) {
        OutputConsole->Output("Debugger connected\n");
        return;
    }
    // Capture is off by now, so the disconnect message below cannot refill the cleared buffer.
    g_Debug.captured.clear();
    Debug_ReleaseSentArrays();
    OutputConsole->Output("Debugger disconnected\n");
    g_Debug.frameTimingOff = false;
    Profiler::SetRemote(false);
}

// Drops a pending step in both directions, so a step asked for earlier cannot stop the game after
// this call.
void Debug_SetPaused(bool paused)
{
    Profiler::Pause(paused);
    g_Debug.paused = paused;
    Debug_ClearStep();
}

void Debug_ClearAll() { Debug_ClearBreakpoints(); }

// Lifts the flag alone. A pending step and the profiler's pause stay as they are, unlike with
// Debug_SetPaused(false).
void Debug_Resume() { g_Debug.paused = false; }

// Destroys the slot only while it still holds our socket; otherwise it is just forgotten. A second
// call finds slot -1 and has nothing to destroy.
void Debug_DestroyPingSocket()
{
    if (g_Debug.pingSlot >= 0) {
        DebugConsole->Output("DebuggerDestroyIPSocket %d\n", g_Debug.pingSlot);
        if (PingSocketHeld()) Network_DestroySlot(g_Debug.pingSlot);
        g_Debug.pingSlot = -1;
        g_Debug.pingSocket = nullptr;
    }
    g_Debug.pingEnabled = false;
}

// Only notes the wish: Debug_Tick takes the server down once the debugger has disconnected, so the
// connection is not cut under a request being served.
void Debug_Quit()
{
    OutputConsole->Output("Got Debugger quit command\n");
    g_Debug.quitRequested = true;
}

void Debug_Tick()
{
    if (!DebugServer_Exists()) return;
    ProfileScope section(PROFILE_ENGINE, PROFILE_TickDebugger);
    g_Debug.lastService = Timing_Time();
    // Requests are served with the original code in place, so they neither read nor change patched
    // instructions. Applying afterwards also brings in breakpoints the requests added or removed.
    Debug_RestoreBreakpoints();
    DebugServer_Process();
    Debug_ApplyBreakpoints();
    // Debug_RunStart paused the game for this wait, so an unpaused game here means the debugger
    // has resumed it. Had the pause not been set first, the first tick would start the room
    // without a debugger.
    if (g_Debug.waitForDebugger && !g_Debug.paused) {
        g_Debug.waitForDebugger = false;
        if (g_Debug.startFirstRoom != nullptr) g_Debug.startFirstRoom();
        g_Debug.paused = false;
    }
    if (g_Debug.pingEnabled) Ping();
    if (g_Debug.paused) {
        Debug_CheckMouseInstance();
    } else if (GameData_Get().runtimeVersion2) {
        // Version-2 projects keep single samples, others a sum and a count. Once 128 samples are
        // held, further ones are dropped until Debug_TakeFpsSamples empties the list.
        if (g_Debug.fpsSamples.size() < kFpsSampleLimit) g_Debug.fpsSamples.push_back(g_FpsReal);
    } else {
        g_Debug.fpsSum += g_FpsReal;
        ++g_Debug.fpsCount;
    }
    if (!g_Debug.connected && g_Debug.quitRequested) {
        OutputConsole->Output("Killing debug server\n");
        g_Debug.quitRequested = false;
        DebugServer_Destroy();
    }
}

std::vector<float> Debug_TakeFpsSamples()
{
    std::vector<float> samples;
    samples.swap(g_Debug.fpsSamples);
    return samples;
}

// Averages the frames since the last call and starts over: 60, 30 and 30 give 120 / 3 = 40. With
// no frames the answer is 0.
float Debug_TakeAverageFps()
{
    const float average = g_Debug.fpsCount > 0 ? g_Debug.fpsSum / static_cast<float>(g_Debug.fpsCount) : 0.0f;
    g_Debug.fpsSum = 0.0f;
    g_Debug.fpsCount = 0;
    return average;
}

void Debug_SetFrameTimingOff(bool off) { g_Debug.frameTimingOff = off; }
void Debug_SetBreakpointsReceived() { g_Debug.breakpointsReceived = true; }
std::string Debug_TakeErrorText()
{
    std::string text;
    text.swap(g_Debug.errorText);
    return text;
}

// Returns 1 when a step is pending, and 0 on resume, on quit or without a server. It replaces the
// main loop meanwhile, so it has to pump messages itself. A step or a quit leaves the paused flag
// as it stands.
int Debug_WaitForResume()
{
    if (!DebugServer_Exists()) return 0;
    g_Debug.paused = true;
    do {
        Debug_CheckMouseInstance();
        g_Debug.lastService = Timing_Time();
        ProcessMessages();
        DebugServer_Process();
        if (Debug_StepPending()) return 1;
        // Nothing arrives faster than this; the loop must not spin a core.
        if (g_Debug.paused) CThread::Sleep(1);
    } while (g_Debug.paused && !g_QuitRequested && g_QuitPending == 0);
    return 0;
}

void Debug_CheckMouseInstance()
{
    const bool down = IO_ButtonDown(1, 0) != 0;
    // Acts only on the change from up to down, so holding the button does not search the room
    // again each pass. A release keeps the last pick.
    if (down == g_Debug.mouseDown) return;
    g_Debug.mouseDown = down;
    if (!down) return;
    // A new press forgets the old pick first, so a click outside the room view or on no instance
    // leaves -1. Otherwise the first live hit in the active list wins.
    g_Debug.mouseInstance = -1;
    int x = 0;
    int y = 0;
    if (!GR_Window_MouseToRoom(IO_WindowMouseX(), IO_WindowMouseY(), x, y) || Run_Room == nullptr) return;
    for (CInstance* instance = Run_Room->m_active.m_first; instance != nullptr; instance = instance->m_next) {
        if (!instance->IsLive()) continue;
        if (instance->CollisionPoint(static_cast<float>(x), static_cast<float>(y), true)) {
            g_Debug.mouseInstance = instance->m_id;
            return;
        }
    }
}

void Debug_StartKeepAlive()
{
    if (!g_Debug.connected) return;
    Profiler::Pause(true);
    // A repeated call keeps the one thread already running.
    if (g_Debug.keepAlive != nullptr) return;
    g_Debug.keepAlive = new CThread();
    if (!g_Debug.keepAlive->Start(KeepAliveThread, nullptr)) {
        delete g_Debug.keepAlive;
        g_Debug.keepAlive = nullptr;
    }
}

void Debug_StopKeepAlive()
{
    if (g_Debug.keepAlive == nullptr) return;
    Profiler::Pause(false);
    g_Debug.keepAlive->RequestStop();
    // The thread reads its CThread until it returns, so the object may be deleted only after this
    // wait.
    g_Debug.keepAlive->WaitForExit();
    delete g_Debug.keepAlive;
    g_Debug.keepAlive = nullptr;
}

void Debug_CaptureOutput(const char* text)
{
    if (!g_Debug.capture || text == nullptr) return;
    // The limit is 32766 characters: with 32760 held, a text of 6 still fits and one of 7 is
    // dropped. A shorter text after a dropped one can still get in.
    const size_t length = std::char_traits<char>::length(text);
    // A text that would not fit is dropped whole, never cut.
    if (g_Debug.captured.size() + length > static_cast<size_t>(DEBUG_CAPTURE_SIZE - 2)) return;
    g_Debug.captured.append(text, length);
}

void Debug_AddTag(uint16_t kind, const char* format, ...)
{
    // Tags are kept for version-2 projects whose header allows a debugger,
    // attached or not.
    const GameData& data = GameData_Get();
    if (!data.runtimeVersion2 || (data.header.debuggerOff & 1) != 0) return;
    // A full list drops the tag and says so once; Debug_TagsSent clears the list and allows the
    // message again.
    if (g_Debug.tags.size() >= static_cast<size_t>(DEBUG_TAG_LIMIT)) {
        if (!g_Debug.tagOverflowReported) {
            OutputConsole->Output("Tag name array exceeds max length of %i per frame (reduce calls to debug_event)\n",
                                  DEBUG_TAG_LIMIT);
            g_Debug.tagOverflowReported = true;
        }
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer texts are cut to 511 characters. If formatting fails, the tag is still added, with an
    // empty text.
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
    va_end(args);
    g_Debug.tags.push_back({kind, text});
}

void Debug_TagsSent()
{
    g_Debug.tags.clear();
    g_Debug.tagOverflowReported = false;
}

// Has to run before the first Debug_Tick when a debugger is awaited, because the pause set here is
// what that tick checks.
void Debug_RunStart(bool profilerWanted)
{
    g_Debug.paused = false;
    if (profilerWanted) Profiler::Init(Runner_Switches().profileDumpFile, Runner_Switches().profileDumpSeconds);
    if (g_Debug.waitForDebugger) {
        g_Debug.paused = true;
        OutputConsole->Output("...Waiting for debugger to connect...\n");
    }
}
