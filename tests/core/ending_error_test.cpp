/*
 * Checks both ways Runner_EndWithError can end: under a capture the error unwinds to the test with
 * its code and text, and without one the process exits with that code and prints the text.
 */
#include "runner/core/ending_error.h"

#include <gtest/gtest.h>

#include "tests/support/ending_error_capture.h"

TEST(EndingError, HandlerReceivesExitCodeAndReportAndUnwinds)
{
    EndingErrorCapture capture;
    bool after = false;
    auto error = capture.Run([&] {
        Runner_EndWithError(-1, "Out of Memory allocating 16 bytes");
        after = true;
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->exitCode, -1);
    EXPECT_STREQ(error->what(), "Out of Memory allocating 16 bytes");
    EXPECT_FALSE(after) << "code after the ending error must not run";
}

TEST(EndingError, WithoutHandlerTheProcessExitsWithTheCode)
{
    EXPECT_EXIT(Runner_EndWithError(3, "stop"), testing::ExitedWithCode(3), "stop");
}
