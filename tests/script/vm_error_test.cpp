/*
 * Checks how script errors end the process: with which exit code, with which text, and when the
 * stack guard raises one. Each test runs a lambda through the capture, which hands back the ending
 * error with its code and text so the test program goes on. The error flag and the headless switch
 * are global, so TearDown resets both after each test.
 */
#include "runner/script/vm_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "runner/script/runtime_error.h"
#include "runner/vm/vm_frame.h"
#include "tests/support/ending_error_capture.h"

namespace {

class VMErrors : public ::testing::Test {
protected:
    void TearDown() override
    {
        g_VMErrorOccurred = false;
        Platform_SetHeadless(false);
    }
    EndingErrorCapture capture;
};

TEST_F(VMErrors, ARuntimeErrorIsReportedAndEndsTheProcessWithCode1)
{
    auto e = capture.Run([] { VM_RuntimeError("instance %d not found", 100042); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->exitCode, 1);
    EXPECT_STREQ(e->what(), "instance 100042 not found");
    EXPECT_THAT(error_last, ::testing::HasSubstr("instance 100042 not found")) << "the report was handed to Runtime_Error";
}

TEST_F(VMErrors, AnInterpreterErrorEndsTheProcessWithCodeMinus1)
{
    VMFrame frame;
    frame.m_codeSize = 40;
    auto e = capture.Run([&] { VM_Error(&frame, "DoDiv :: Divide by zero"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->exitCode, -1);
    EXPECT_STREQ(e->what(), "DoDiv :: Divide by zero");
    EXPECT_TRUE(g_VMErrorOccurred);
}

TEST_F(VMErrors, ALongTextIsCutTo1023Characters)
{
    std::string longText(2000, 'e');
    auto e = capture.Run([&] { VM_RuntimeError("%s", longText.c_str()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(std::string(e->what()), longText.substr(0, 1023));
}

// Recurses until the guard stops it; each level keeps a frame of its own.
int Recurse(const char* name, size_t reserve, int depth)
{
    // The array is volatile and is read after the recursive call, so the compiler can neither drop
    // it nor turn the call into a loop. Each level then uses at least 512 bytes of stack.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    VM_CheckStack(name, reserve);
    if (depth > 1000000) return 0;  // never reached: the guard ends the run first
    return Recurse(name, reserve, depth + 1) + frame[0];
}

TEST_F(VMErrors, TheStackGuardReportsARunawayRecursion)
{
    size_t headroom = VM_StackHeadroom();
    ASSERT_GT(headroom, 512u * 1024u) << "the test thread has a usable stack";
    // A reserve just below what is left now trips after a few hundred levels.
    size_t reserve = headroom - 256 * 1024;

    auto e = capture.Run([&] { Recurse("scr_loop", reserve, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->exitCode, 1);
    EXPECT_STREQ(e->what(), "Stack overflow...\nscr_loop");

    // Headless mode words the same error differently; the exit code stays 1.
    Platform_SetHeadless(true);
    e = capture.Run([&] { Recurse("scr_loop", reserve, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->exitCode, 1);
    EXPECT_STREQ(e->what(), "Stack overflow detected - scr_loop");
}

TEST_F(VMErrors, TheStackGuardLetsANormalDepthRun)
{
    // Uses the default reserve, which an ordinary call depth must not reach.
    auto e = capture.Run([] { VM_CheckStack("obj_hero_Step_0"); });
    EXPECT_FALSE(e);
}

}  // namespace
