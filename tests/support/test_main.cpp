// The main of every test program. Each test is also run in a process of its
// own by CTest, but a whole program run in one process (a developer running
// a binary by hand, a debugger) must give the same answers: a program of the
// game's runtime resets the error state a fatal report leaves behind before
// each test, as a relaunch of the game resets it. Every program runs with no
// display server, on Mesa's software renderer with a few threads (as the
// games the tests start do: the tests draw side by side) and with silent
// audio, whoever starts it.

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/state_resets.h"

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LP_NUM_THREADS", "4", 1);
    ::testing::InitGoogleTest(&argc, argv);
    TestSupport_InstallStateResets();
    return RUN_ALL_TESTS();
}
