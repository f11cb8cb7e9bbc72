// The main of every test program. Each test is also run in a process of its
// own by CTest, but a whole program run in one process (a developer running
// a binary by hand, a debugger) must give the same answers: the error state
// a fatal report leaves behind is reset before each test, as a relaunch of
// the game resets it.

#include <gtest/gtest.h>

#include "runner/core/room_switch.h"
#include "runner/core/runtime_error.h"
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
    }
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset);
    return RUN_ALL_TESTS();
}
