/*
 * Checks how three shared consoles spread one formatted message over standard output, two
 * append-only log files and a debugger callback, and how headless mode, version 2 and the log
 * settings change that. The routing is process-wide state, so a fixture points it at a temporary
 * file and a fresh folder, and resets it after each test. The tests without the fixture cover the
 * in-memory collectors, which grow as text is added, and the text form of a stack trace.
 */
#include "runner/core/console.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_world.h"

namespace fs = std::filesystem;

namespace {

// Global because the capture hook is a plain function pointer and carries no context.
std::vector<std::string> g_captured;
void CaptureToVector(const char* text) { g_captured.emplace_back(text); }

// Standard output goes to a temporary file; the log files into a fresh folder.
class ConsoleTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_stdout = std::tmpfile();
        ASSERT_NE(m_stdout, nullptr);
        Console_SetStandardOutput(m_stdout);
        g_captured.clear();
    }

    void TearDown() override
    {
        // The console must let go of the stream before fclose below, and the settings go back
        // because the next test in this process shares them.
        Console_SetStandardOutput(nullptr);
        Console_SetOutputFile(nullptr);
        Console_SetDebugOutputFile(nullptr);
        Console_SetHeadless(false);
        Console_SetVersion2(false);
        Console_SetDebuggerCapture(nullptr);
        std::fclose(m_stdout);
    }

    std::string Stdout()
    {
        std::fflush(m_stdout);
        // Reading starts at the beginning, so a second call returns the earlier text again. The
        // loop runs to the end of the file, which leaves the position there and lets later output
        // be added after it.
        std::rewind(m_stdout);
        std::string text;
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, m_stdout)) > 0) text.append(chunk, n);
        return text;
    }

    void UseBothLogFiles()
    {
        Console_SetOutputFile(OutputLog().c_str());
        Console_SetDebugOutputFile(DebugLog().c_str());
    }

    fs::path OutputLog() const { return m_logs.Path() / "output.txt"; }
    fs::path DebugLog() const { return m_logs.Path() / "debug.txt"; }

    TempFolder m_logs{"zb_console"};
    FILE* m_stdout = nullptr;
};

}  // namespace

TEST_F(ConsoleTest, WithoutLogFilesStartupIsSilentAndTheOthersPrintOnly)
{
    StartupConsole->Output("Code_Load()\n");
    DebugConsole->Output("loaded %d chunks\n", 7);
    OutputConsole->Output("%s", "hello\n");
    EXPECT_EQ(Stdout(), "loaded 7 chunks\nhello\n") << "the start-up trace must stay silent without -debugoutput";
    EXPECT_TRUE(fs::is_empty(m_logs.Path())) << "no log file may be written without -output or -debugoutput";
}

TEST_F(ConsoleTest, EachConsoleAppendsToItsOwnLogFile)
{
    UseBothLogFiles();
    DebugConsole->Output("debug line\n");
    OutputConsole->Output("output line\n");
    StartupConsole->Output("RunnerLoadGame: %s\n", "data.win");
    DebugConsole->Output("second debug line\n");

    EXPECT_EQ(ReadFileText(DebugLog()), "debug line\nsecond debug line\n");
    EXPECT_EQ(ReadFileText(OutputLog()), "output line\nRunnerLoadGame: data.win\n")
        << "with -debugoutput the start-up trace is copied to the -output file";
    EXPECT_EQ(Stdout(), "debug line\noutput line\nRunnerLoadGame: data.win\nsecond debug line\n");
}

TEST_F(ConsoleTest, LogFilesAreAppendedToNotReplaced)
{
    WriteFileText(OutputLog(), "earlier run\n");
    Console_SetOutputFile(OutputLog().c_str());
    OutputConsole->Output("this run\n");
    EXPECT_EQ(ReadFileText(OutputLog()), "earlier run\nthis run\n");
}

TEST_F(ConsoleTest, HeadlessPrintsNothingButLogsAndTheDebuggerGetEverything)
{
    for (bool version2 : {false, true}) {
        Console_SetVersion2(version2);
        UseBothLogFiles();
        Console_SetHeadless(true);
        Console_SetDebuggerCapture(&CaptureToVector);
        g_captured.clear();
        DebugConsole->Output("warning %d\n", 1);
        OutputConsole->Output("message\r\n");
        EXPECT_EQ(Stdout(), "") << "headless must keep standard output empty (version 2: " << version2 << ")";
        EXPECT_EQ(ReadFileText(DebugLog()), "warning 1\n");
        EXPECT_EQ(ReadFileText(OutputLog()), "message\r\n");
        EXPECT_EQ(g_captured, (std::vector<std::string>{"warning 1\n", "message\r\n"}));
        // Logs are appended to, so text from the first round would otherwise turn up in the
        // second.
        fs::remove(DebugLog());
        fs::remove(OutputLog());
    }
}

TEST_F(ConsoleTest, DebuggerReceivesTextOnlyWhileConnected)
{
    DebugConsole->Output("before\n");
    Console_SetDebuggerCapture(&CaptureToVector);
    DebugConsole->Output("during\n");
    // Without a debug log the start-up trace is dropped before it reaches the debugger as well.
    StartupConsole->Output("silent start-up\n");
    Console_SetDebuggerCapture(nullptr);
    OutputConsole->Output("after\n");
    EXPECT_EQ(g_captured, std::vector<std::string>{"during\n"});
}

TEST_F(ConsoleTest, Version2GivesStandardOutputUnixLineEndsAndTheFileTheTextUnchanged)
{
    struct Case {
        const char* text;
        const char* onStdout;
    };
    // CR LF and LF CR each become one LF; a CR outside a pair stays. In LF CR LF the first two
    // form the pair and the last LF stands alone, giving two LFs; in CR CR LF the first CR has no
    // partner.
    const Case cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\n\rb", "a\nb"},
        {"lone\rcr\n", "lone\rcr\n"},
        {"\r\n\r", "\n\r"},   // pairs are taken left to right
        {"\n\r\n", "\n\n"},
        {"\r\r\n", "\r\n"},
    };
    Console_SetVersion2(true);
    for (const Case& c : cases) {
        Console_SetOutputFile(OutputLog().c_str());
        // The stream is rewound before the file is cut to nothing; otherwise the next write would
        // land at the old offset and leave zero bytes in front of it.
        std::rewind(m_stdout);
        ASSERT_EQ(ftruncate(fileno(m_stdout), 0), 0);
        OutputConsole->Output("%s", c.text);
        EXPECT_EQ(Stdout(), c.onStdout) << "standard output of a version-2 game for " << testing::PrintToString(c.text);
        EXPECT_EQ(ReadFileText(OutputLog()), c.text) << "the log file must receive the text unchanged";
        fs::remove(OutputLog());
    }
}

TEST_F(ConsoleTest, LongMessagesAreCutForFilesAndDebuggerButPrintedWhole)
{
    const std::string longText(5000, 'x');
    UseBothLogFiles();
    Console_SetDebuggerCapture(&CaptureToVector);
    DebugConsole->Output("%s", longText.c_str());
    EXPECT_EQ(ReadFileText(DebugLog()), longText.substr(0, CONSOLE_LINE_MAX)) << "the log file gets the first 4095 bytes";
    ASSERT_EQ(g_captured.size(), 1u);
    EXPECT_EQ(g_captured[0].size(), 4095u) << "the debugger gets the first 4095 bytes";
    EXPECT_EQ(Stdout(), longText) << "standard output is printed from the format, uncut";

    // Version 2 prints the cut text instead.
    std::rewind(m_stdout);
    ASSERT_EQ(ftruncate(fileno(m_stdout), 0), 0);
    // Line-end conversion works on the formatted text, which is already cut to CONSOLE_LINE_MAX,
    // so here standard output loses the tail too.
    Console_SetVersion2(true);
    OutputConsole->Output("%s", longText.c_str());
    EXPECT_EQ(Stdout(), longText.substr(0, CONSOLE_LINE_MAX));
}

TEST_F(ConsoleTest, PercentSignsInTheFormattedTextReachTheFileUnchanged)
{
    UseBothLogFiles();
    // Text that has been formatted must not serve as a format again: %d and %s would fetch
    // arguments that are not there, and %n would write through one.
    OutputConsole->Output("Loaded %s\n", "save%d%s%n.ini");
    DebugConsole->Output("100%% done\n");
    EXPECT_EQ(ReadFileText(OutputLog()), "Loaded save%d%s%n.ini\n");
    EXPECT_EQ(ReadFileText(DebugLog()), "100% done\n");
}

TEST_F(ConsoleTest, UnopenableLogFileIsSkippedSilently)
{
    const fs::path missing = m_logs.Path() / "no_such_folder" / "log.txt";
    Console_SetOutputFile(missing.c_str());
    OutputConsole->Output("still printed\n");
    EXPECT_EQ(Stdout(), "still printed\n");
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ConsoleTest, NullFormatDoesNothing)
{
    UseBothLogFiles();
    Console_SetDebuggerCapture(&CaptureToVector);
    DebugConsole->OutputV(nullptr, nullptr);
    TErrStreamConsole report;
    report.OutputV(nullptr, nullptr);
    EXPECT_EQ(Stdout(), "");
    EXPECT_TRUE(g_captured.empty());
    EXPECT_FALSE(fs::exists(DebugLog()));
    EXPECT_STREQ(report.Text(), "");
}

TEST_F(ConsoleTest, TakingDebugOutputAwaySilencesTheStartupTraceAgain)
{
    Console_SetDebugOutputFile(DebugLog().c_str());
    StartupConsole->Output("Process Chunk: %s   %d\n", "GEN8", 1);
    Console_SetDebugOutputFile(nullptr);
    StartupConsole->Output("Process Chunk: %s   %d\n", "STRG", 2);
    EXPECT_EQ(Stdout(), "Process Chunk: GEN8   1\n");
}

TEST_F(ConsoleTest, SpineErrorsGoToTheDebugConsole)
{
    UseBothLogFiles();
    Spine_Error("bad atlas");
    EXPECT_EQ(ReadFileText(DebugLog()), "Spine Error:bad atlas\n");
    // A log file comes into being with its first message, so a missing one proves that nothing was
    // sent to it.
    EXPECT_FALSE(fs::exists(OutputLog()));
}

TEST(TErrStreamConsole, CollectsEveryMessageAndGrowsPastItsFirstCapacity)
{
    TErrStreamConsole report;
    EXPECT_EQ(report.Capacity(), 102400);
    EXPECT_STREQ(report.Text(), "");

    std::string expected;
    const std::string line = std::string(99, 'e') + "\n";
    // 2048 lines of 100 bytes make 204800, twice the first capacity, so the buffer has to grow
    // while keeping its text.
    for (int k = 0; k < 2048; ++k) {  // 200 KB
        report.Output("%s", line.c_str());
        expected += line;
    }
    report.Output("%d:%s\n", 42, "end");
    expected += "42:end\n";
    EXPECT_EQ(report.Length(), static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(report.Text()), expected) << "the report must hold all 200 KB in order";
    EXPECT_GT(report.Capacity(), report.Length() + 1);
}

TEST(TErrStreamConsole, OneMessageIsCutToTheScratchBuffer)
{
    TErrStreamConsole report;
    const std::string huge(20000, 'h');
    report.Output("%s", huge.c_str());
    // One place of the scratch buffer is for the closing zero. The cut applies to each message,
    // not to the total, which passed 200 KB above.
    EXPECT_EQ(report.Length(), TErrStreamConsole::SCRATCH_SIZE - 1);
}

TEST(CStringBuilder, AppendsFormattedTextOfAnyLength)
{
    CStringBuilder builder;
    EXPECT_STREQ(builder.Text(), "");
    builder.AppendFormat("%s", "");
    EXPECT_EQ(builder.Length(), 0);

    std::string expected;
    for (int k = 0; k < 500; ++k) {
        builder.AppendFormat("%d,", k);
        expected += std::to_string(k) + ",";
    }
    const std::string wide(10000, 'w');
    // The format has 4 characters and the result 10002, so room must be measured from the
    // formatted text.
    builder.AppendFormat("[%s]", wide.c_str());  // far larger than the format
    expected += "[" + wide + "]";
    EXPECT_EQ(std::string(builder.Text()), expected);
    EXPECT_EQ(builder.Length(), static_cast<int>(expected.size()));
    EXPECT_GT(builder.Capacity(), builder.Length()) << "the text must stay zero-terminated inside its buffer";
}

TEST(CStringBuilder, GrowKeepsTheTextAndMakesRoom)
{
    CStringBuilder builder;
    builder.Grow(10);
    // Grow takes the room wanted beyond the present text and adds half again: (0 + 10) * 3 / 2 =
    // 15, and below, with three characters held, 103 * 3 / 2 = 154.
    EXPECT_GE(builder.Capacity(), 15);
    builder.AppendFormat("abc");
    int before = builder.Capacity();
    builder.Grow(100);
    EXPECT_GE(builder.Capacity(), (100 + 3) * 3 / 2);
    EXPECT_GT(builder.Capacity(), before);
    EXPECT_STREQ(builder.Text(), "abc");
}

TEST(DebugCaptureStackTrace, OneLinePerFrameCountedDownToTheOutermost)
{
    char* trace = Debug_CaptureStackTrace();
    ASSERT_NE(trace, nullptr);
    // The trace belongs to the caller, who releases it with free. It is copied first, so the
    // checks below use the copy and cannot leak the buffer on an early return.
    std::string text(trace);
    free(trace);

    // "N: name - 0xHEX"
    auto frameNumber = [](const std::string& line) -> int {
        // For "3: main - 0x1F" the colon is at 1 and the dash at 7; the hex digits begin at 7 + 5
        // = 12 and the result is 3. The last " - 0x" is sought, so a name may contain one itself.
        size_t colon = line.find(": ");
        size_t dash = line.rfind(" - 0x");
        if (colon == 0 || colon == std::string::npos || dash == std::string::npos || dash <= colon + 1) return -1;
        if (line.find_first_not_of("0123456789") != colon) return -1;
        std::string hex = line.substr(dash + 5);
        if (hex.empty() || hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) return -1;
        return std::stoi(line.substr(0, colon));
    };
    std::vector<int> numbers;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every frame line ends with CR LF";
        std::string line = text.substr(start, end - start);
        int number = frameNumber(line);
        ASSERT_GE(number, 0) << "unexpected frame line: " << line;
        numbers.push_back(number);
        start = end + 2;
    }
    ASSERT_GE(numbers.size(), 2u);
    // Four frames are numbered 3, 2, 1, 0, so the first line's number also tells how many lines
    // follow it.
    for (size_t k = 0; k < numbers.size(); ++k)
        EXPECT_EQ(numbers[k], static_cast<int>(numbers.size() - 1 - k)) << "frames count down to 0";
}
