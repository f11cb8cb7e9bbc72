#pragma once
// Consoles: every log line of the runner goes through the printf-style
// Output of one of three global consoles.
//
//   DebugConsole    diagnostics (built-in errors and warnings, loader and
//                   memory-manager messages); copied to the "-debugoutput" file
//   OutputConsole   the user-visible log (show_debug_message, runtime-error
//                   lines); copied to the "-output" file
//   StartupConsole  the start-up and loading trace: silent until
//                   "-debugoutput" is given, then printed like the others and
//                   copied to the "-output" file
//
// A working console prints the message to standard output (unless headless),
// cuts it to CONSOLE_LINE_MAX bytes, hands that text to an attached debugger
// and appends it to its log file, which is opened and closed for every message
// so that a crash loses nothing already written. A console never reports its
// own failures: an unopenable log file loses the copy silently.
//
// The settings below are made once at start-up (command line, game header)
// before any worker thread logs; the flags may change later and are atomic.
// Output itself takes no lock: messages from several threads may interleave.

#include <cstdarg>
#include <cstdio>
#include <string_view>

#define ZB_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))

// The longest text a console passes to its log file and the debugger.
inline constexpr int CONSOLE_LINE_MAX = 4095;

struct tagIConsole {
    virtual ~tagIConsole() = default;
    // Every console is ready; kept for consoles that might not be.
    virtual bool Ready() { return true; }
    // The one logging call. The text carries its own line ends; a null format does nothing.
    void Output(const char* format, ...) ZB_PRINTF_FORMAT(2, 3);
    virtual void OutputV(const char* format, va_list args) = 0;
};

class DummyConsole : public tagIConsole {
public:
    constexpr DummyConsole() = default;
    void OutputV(const char*, va_list) override {}
};

class TConsole : public tagIConsole {
public:
    // debugFile: the copy goes to the "-debugoutput" file, else to the "-output" file.
    constexpr explicit TConsole(bool debugFile) : m_debugFile(debugFile) {}
    void OutputV(const char* format, va_list args) override;

private:
    bool m_debugFile;
};

// Collects every message in one growing text: a runtime-error report is
// assembled in one, then read whole.
class TErrStreamConsole : public tagIConsole {
public:
    static constexpr int INITIAL_CAPACITY = 102400;
    // Messages are formatted through a scratch buffer of this size (cut to one byte less).
    static constexpr int SCRATCH_SIZE = 16384;

    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    void OutputV(const char* format, va_list args) override;

    const char* Text() const { return m_text; }
    int Length() const { return m_length; }
    int Capacity() const { return m_capacity; }

private:
    int m_capacity;
    char* m_text;
    int m_length = 0;
};

extern tagIConsole* DebugConsole;
extern tagIConsole* OutputConsole;
extern tagIConsole* StartupConsole;

// "-output" file name (UTF-8); null or empty: no copy of OutputConsole's lines.
// Lets go of a held descriptor of the previous file.
void Console_SetOutputFile(const char* path);
// Appends the text to the "-output" file alone, when one is given: for a
// report that has already gone to standard error.
void Console_WriteOutputFile(std::string_view text);
// Opens the "-output" file for appending and holds it open, so that a report
// can reach it where nothing may allocate or lock (a crash handler). Answers
// the descriptor, -1 when no file is given or it cannot be opened.
int Console_HoldOutputFile();
// The held descriptor, -1 when none; safe to read in a signal handler.
int Console_HeldOutputFile();
// "-debugoutput" file name (UTF-8); null or empty: none. Giving one also makes
// StartupConsole a working console (copying to the "-output" file); taking it
// away makes it silent again.
void Console_SetDebugOutputFile(const char* path);
// "-headless": nothing is printed to standard output.
void Console_SetHeadless(bool headless);
// Version-2 game data: standard output gets the cut text with its CR LF and LF
// CR pairs turned into LF (the log files still get the text unchanged).
void Console_SetVersion2(bool version2);
// While a debugger is connected, every console text is handed to it.
using ConsoleCaptureFunction = void (*)(const char* text);
void Console_SetDebuggerCapture(ConsoleCaptureFunction capture);
// Where "standard output" goes; null restores stdout.
void Console_SetStandardOutput(FILE* stream);

// Growable text, zero-terminated after every append. Uses the C allocator.
class CStringBuilder {
public:
    CStringBuilder() = default;
    ~CStringBuilder();
    CStringBuilder(const CStringBuilder&) = delete;
    CStringBuilder& operator=(const CStringBuilder&) = delete;

    // Makes room for at least n more bytes after the current text.
    void Grow(int n);
    void AppendFormatV(const char* format, va_list args);
    void AppendFormat(const char* format, ...) ZB_PRINTF_FORMAT(2, 3);

    // The text so far ("" before the first append).
    const char* Text() const { return m_text ? m_text : ""; }
    int Length() const { return m_length; }
    int Capacity() const { return m_capacity; }

private:
    char* m_text = nullptr;
    int m_capacity = 0;
    int m_length = 0;
};

// The error hook given to the skeletal-animation runtime.
void Spine_Error(const char* message);

// The calling thread's stack as text, one line per frame below this function,
// "N: name - 0xADDRESS\r\n" with the outermost frame numbered 0. The caller
// frees it with free(); null when no frame was captured.
char* Debug_CaptureStackTrace();
