#include "tests/support/state_resets.h"

#include <gtest/gtest.h>

#include "platform/events.h"
#include "runner/core/message_pump.h"
#include "runner/room/room.h"
#include "runner/script/runtime_error.h"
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
    }
};

}  // namespace

void TestSupport_InstallStateResets()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset);
}
