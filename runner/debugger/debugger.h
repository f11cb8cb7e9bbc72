#pragma once
// The debugger link: a development environment attaches over TCP (one server
// of the socket layer, listening on the loopback interface only), looks at
// and changes the game's state, sets breakpoints, steps bytecode, evaluates
// watches and receives profiler samples. The server exists only when the game
// was started for debugging ("-debug"); without it every entry point below
// returns at once, but for the tag list.
//
// Everything runs on the main thread, except the keep-alive thread, which
// serves requests while a modal dialog blocks the main thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/debugger/debug_network_interface.h"
#include "runner/net/net_packets.h"

// Where the replies to one request go: the client socket's send, or (for a
// caller without a socket) a collector.
struct DebugReplySink {
    void (*send)(DebugReplySink& sink, const uint8_t* bytes, size_t size) = nullptr;
    void* context = nullptr;
};

// Tag kinds.
inline constexpr uint16_t DEBUG_TAG_SCRIPT = 1;
inline constexpr uint16_t DEBUG_TAG_FLOW = 2;
inline constexpr uint16_t DEBUG_TAG_GRAPHICS = 4;
inline constexpr int DEBUG_TAG_LIMIT = 4096;
inline constexpr int DEBUG_CAPTURE_SIZE = 32768;

// The start-up step "Debug Init Remote Interface": makes the server when the
// game was started for debugging.
void Debug_StartRemoteInterface();
// "VM Init": no breakpoints, the interpreter's poll counter from 0.
void Debug_VMInit();
// Shutdown: the server goes, with its client.
void Debug_Shutdown();

void Debug_Tick();
bool Debug_ServerExists();
int Debug_WaitForResume();
void Debug_StartKeepAlive();
void Debug_StopKeepAlive();
void Debug_CaptureOutput(const char* text);
void Debug_AddTag(uint16_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Debug_Quit();
// One request, its replies to the sink (ProcessDebugPacket sends them to the client).
void Debug_HandleRequest(DebugReplySink& sink, const uint8_t* request, size_t size);

// The wait for a debugger at start: the first room is held back until the
// debugger resumes the game. The engine gives the routine that starts it.
bool Debug_WaitingForDebugger();
void Debug_SetFirstRoomStarter(void (*startFirstRoom)());
// Run_Start's part: the profiler, and the pause while a debugger is awaited.
void Debug_RunStart(bool profilerWanted);
// While the main loop's frame-timing wait is off (command 1 flags bit 1).
bool Debug_FrameTimingOff();
// The pending runtime-error text shown to the debugger in place of the dialog.
void Debug_SetErrorText(const std::string& text);
// A runtime error while a debugger is connected: the game waits until the
// debugger resumes it, the report kept for the paused state.
void Debug_ShowError(const std::string& report);

// Tags and captured output, as the next frame-information reply takes them.
struct DebugTag {
    uint16_t kind;
    std::string text;
};
std::vector<DebugTag>& Debug_Tags();
std::string& Debug_CapturedOutput();
int Debug_MouseInstance();
void Debug_CheckMouseInstance();

// The interpreter's side (breakpoints and stepping, debug_breakpoints.cpp).
// Runs take the debugger loop while a debugger is connected or the frame is
// profiled (its script calls then get sections of their own).
bool Debug_InterpreterHooked();
// Counts one instruction of the debugger loop; serves the link every 20000
// when half a second has passed since it was last served.
void Debug_InterpreterPoll();

void Debug_ClearBreakpoints();
bool Debug_AddBreakpoint(uint64_t address, std::vector<uint8_t> condition);
void Debug_RemoveBreakpoint(uint64_t address);
void Debug_ApplyBreakpoints();
void Debug_RestoreBreakpoints();
int Debug_BreakpointCount();
bool Debug_BreakpointsApplied();

// The interpreter's debugger loop asks these (vm_exec_debug.cpp).
// Whether a step request stops before the instruction at offset.
bool Debug_StepStopsAt(const struct VMFrame* frame, int32_t offset);
void Debug_StepStopped();
// Whether a breakpoint at that address breaks (its condition, in version-2 projects).
bool Debug_BreakWanted(const uint8_t* address, bool version2);
// A watch's string constant by index, null outside a watch's list.
const char* Debug_WatchString(uint32_t index);

// debug_get_callstack (registered with the program built-ins).
class CInstance;
struct RValue;
void F_DebugGetCallstack(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
