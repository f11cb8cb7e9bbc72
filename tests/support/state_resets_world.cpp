#include "tests/support/state_resets.h"

#include <gtest/gtest.h>

#include "platform/events.h"
#include "platform/headless.h"
#include "runner/audio/sound_hardware.h"
#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/message_pump.h"
#include "runner/core/threads.h"
#include "runner/data/ds_tables.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/jsobject/js_collector.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/constants.h"
#include "runner/object/game_globals.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/runtime_error.h"
#include "runner/script/variable_registry.h"
#include "runner/script/vm_error.h"

namespace {

class ProcessStateReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        RuntimeError_ClearAbort();
        error_occurred = false;
        error_last.clear();
        g_VMErrorOccurred = false;
        g_PendingRoom = ROOM_PENDING_NONE;
        // The quit requests fatal reports posted: running code gives way to
        // one, as the ending game's would.
        while (Platform_PumpEvents()) {
        }
        Runner_QuitTaken();
        g_QuitRequested = false;
        // What a whole run of the runner in this process kept, back to what a
        // process just started has: its switches ("-headless", "-output" and
        // "-debugoutput" live on from turn to turn, as a relaunch wants) and
        // its process state (the compiled-code link it was handed, the turn).
        Runner_Switches() = RunnerSwitches{};
        Runner_Process() = RunnerProcessState{};
        Platform_SetHeadless(false);
        Console_SetHeadless(false);
        Console_SetOutputFile("");
        Console_SetDebugOutputFile("");
        // A turn an ending error cut short never reached its shutdown, which
        // empties the constant table; the process would have gone with it.
        Code_Constant_Free();
        // Nor its built-in variables, which a load that names one (say
        // "lives") would bind to instead of to the game's own variable.
        Variable_BuiltIn_Free();
        // A start-up taken only as far as the preparation (which opens the
        // sound device) leaves the device's mixing thread running, reading
        // whatever clock the next test puts in place of the real one.
        SoundHW_Quit();
        // The script objects earlier tests made go as at a game's end, the
        // prototypes with them, and so do the variable names a load (or a
        // TestGame) entered: errors name later code's variables by them, and
        // an object's properties take slots, and come out in an order, by
        // what was entered before. The next use makes the prototypes again.
        g_GCEnabled = true;
        JS_DisposeAll();
        g_GCEnabled = false;
        Code_Variable_Free();
        // The data structures earlier tests left go as at a game's end, and
        // their tables start empty as a process's do: a table's count never
        // goes down, and new indices and the tables' growth follow it.
        DS_DestroyAll();
        DS_Maps() = {};
        DS_Lists() = {};
        DS_Stacks() = {};
        DS_Queues() = {};
        DS_Priorities() = {};
        DS_Grids() = {};
        // And the global object a load made, whose slot count the next
        // game's load keeps instead of taking its own.
        Variable_FreeGlobalObject();
        // The test's thread is the main thread only where a test (or a run of
        // the runner) says so; otherwise the interpreter's pumps would take
        // the quit a fatal report in the test itself posted.
        Thread_SetMainThreadMarker(false);
        // Frames with no graphics device (a runner harness that loads no
        // game) never start the overlay's frame timing afresh, so their
        // sections pile up; once the table is full the sections stop reading
        // the clock and the frames after it are shorter.
        Debug_ResetOverlay();
    }
};

}  // namespace

void TestSupport_InstallStateResets()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset);
}
