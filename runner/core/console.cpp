// The three global consoles, the error-report collector, the text builder and
// the stack capture.
//
// The consoles are constant-initialised objects so that a message logged from
// any static constructor (the memory manager's, for one) finds them ready.
#include "runner/core/console.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runner/core/files.h"
#include "runner/core/memory_manager.h"

namespace {

// Settings shared by the consoles below. The two file names are plain strings without a lock, so
// they must be set before other threads log; the remaining fields are atomic and may change while
// messages are being written.
struct ConsoleSettings {
    std::string outputFile;       // "-output"; empty = none
    std::string debugOutputFile;  // "-debugoutput"; empty = none
    std::atomic<bool> headless{false};
    std::atomic<bool> version2{false};
    std::atomic<ConsoleCaptureFunction> capture{nullptr};
    std::atomic<FILE*> standardOutput{nullptr};
    // -1 means nothing is held. Whoever swaps a descriptor out of this field also closes it, so
    // each one is closed once.
    std::atomic<int> heldOutputFile{-1};
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the held descriptor");

// Not constinit: clang (14 to 16) with libstdc++ 12 refuses the constant
// initialisation of std::string members, which stops the clang fuzz build;
// GCC still initialises it as a constant.
ConsoleSettings g_settings;

constinit TConsole g_debugConsole(true);
constinit TConsole g_outputConsole(false);
constinit DummyConsole g_silentStartupConsole;
// Built with false, so once it is in use the start-up trace is copied to the "-output" file,
// although it is the "-debugoutput" name that switches it on.
constinit TConsole g_startupConsole(false);

FILE* StandardOutput()
{
    // Null stands for stdout, which is looked up at each call rather than stored when the settings
    // are initialised.
    FILE* stream = g_settings.standardOutput.load(std::memory_order_relaxed);
    return stream ? stream : stdout;
}

void AppendToFile(const std::string& path, const char* text)
{
    if (path.empty()) return;
    FILE* file = LoadSave_OpenFile(path.c_str(), "a+");
    if (!file) return;
    std::fwrite(text, 1, std::strlen(text), file);
    std::fclose(file);
}

// CR LF and LF CR pairs, taken left to right, become one LF; a lone CR stays.
void WriteWithUnixLineEnds(const char* text, FILE* stream)
{
    std::string copy;
    for (const char* p = text; *p; ++p) {
        // At the last character p[1] is the terminator, so no pair matches there. Pairs do not
        // overlap: LF CR LF becomes two LFs, the first from the pair and the second copied alone.
        if ((p[0] == '\r' && p[1] == '\n') || (p[0] == '\n' && p[1] == '\r')) {
            copy += '\n';
            ++p;
        } else {
            copy += *p;
        }
    }
    std::fwrite(copy.data(), 1, copy.size(), stream);
}

}  // namespace

tagIConsole* DebugConsole = &g_debugConsole;
tagIConsole* OutputConsole = &g_outputConsole;
tagIConsole* StartupConsole = &g_silentStartupConsole;

void tagIConsole::Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

// The arguments are formatted up to twice, and a va_list is used up by one pass, so each pass
// works on its own copy. Headless suppresses printing only; the debugger and the log file still
// get the text.
void TConsole::OutputV(const char* format, va_list args)
{
    if (!format) return;
    const bool headless = g_settings.headless.load(std::memory_order_relaxed);
    const bool version2 = g_settings.version2.load(std::memory_order_relaxed);
    FILE* out = StandardOutput();

    // Without version 2 the message is printed straight from the format, so standard output gets
    // it whole even when it is longer than CONSOLE_LINE_MAX. Version 2 prints the cut text at the
    // end instead.
    if (!version2 && !headless) {
        va_list printArgs;
        va_copy(printArgs, args);
        std::vfprintf(out, format, printArgs);
        va_end(printArgs);
    }

    char text[CONSOLE_LINE_MAX + 1];
    va_list formatArgs;
    va_copy(formatArgs, args);
    // A formatting error leaves an empty text, and the steps below still run with it.
    if (std::vsnprintf(text, sizeof text, format, formatArgs) < 0) text[0] = '\0';
    va_end(formatArgs);

    if (ConsoleCaptureFunction capture = g_settings.capture.load(std::memory_order_acquire)) capture(text);

    AppendToFile(m_debugFile ? g_settings.debugOutputFile : g_settings.outputFile, text);

    if (version2 && !headless) WriteWithUnixLineEnds(text, out);
    std::fflush(out);
}

void Console_SetOutputFile(const char* path)
{
    // The field becomes -1 before the descriptor is closed, so a signal handler that reads it from
    // then on does not pick up a closed descriptor.
    const int held = g_settings.heldOutputFile.exchange(-1);
    if (held >= 0) close(held);
    g_settings.outputFile = path ? path : "";
}

void Console_WriteOutputFile(std::string_view text)
{
    if (g_settings.outputFile.empty()) return;
    FILE* file = LoadSave_OpenFile(g_settings.outputFile.c_str(), "a+");
    if (!file) return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

int Console_HoldOutputFile()
{
    if (g_settings.outputFile.empty()) return -1;
    // O_APPEND makes every write land at the current end of the file, after lines added through
    // the separate per-message opens. O_CLOEXEC keeps the descriptor from surviving an exec.
    const int opened = open(g_settings.outputFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // The new file is opened before the swap, so the earlier descriptor stays available until it
    // is replaced. A failed open stores -1, and the earlier one is still closed.
    const int previous = g_settings.heldOutputFile.exchange(opened);
    if (previous >= 0) close(previous);
    return opened;
}

int Console_HeldOutputFile() { return g_settings.heldOutputFile.load(); }

void Console_SetDebugOutputFile(const char* path)
{
    g_settings.debugOutputFile = path ? path : "";
    // Code that logs must go through the pointer each time, since a saved copy would miss this
    // switch. The casts give both branches the common type that the conditional needs.
    StartupConsole = g_settings.debugOutputFile.empty() ? static_cast<tagIConsole*>(&g_silentStartupConsole)
                                                        : static_cast<tagIConsole*>(&g_startupConsole);
}

void Console_SetHeadless(bool headless) { g_settings.headless.store(headless, std::memory_order_relaxed); }

void Console_SetVersion2(bool version2) { g_settings.version2.store(version2, std::memory_order_relaxed); }

void Console_SetDebuggerCapture(ConsoleCaptureFunction capture)
{
    // Pairs with the acquire load in TConsole::OutputV: a thread that sees the function also sees
    // what was written before it was installed.
    g_settings.capture.store(capture, std::memory_order_release);
}

void Console_SetStandardOutput(FILE* stream) { g_settings.standardOutput.store(stream, std::memory_order_relaxed); }

// ---------------------------------------------------------------------------

TErrStreamConsole::TErrStreamConsole()
    : m_capacity(INITIAL_CAPACITY),
      m_text(static_cast<char*>(MemoryManager_Alloc(INITIAL_CAPACITY, __FILE__, __LINE__, true)))
{
}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager_Free(m_text); }

void TErrStreamConsole::OutputV(const char* format, va_list args)
{
    if (!format || !m_text) return;
    char scratch[SCRATCH_SIZE];
    va_list formatArgs;
    va_copy(formatArgs, args);
    int written = std::vsnprintf(scratch, sizeof scratch, format, formatArgs);
    va_end(formatArgs);
    if (written < 0) return;
    // vsnprintf returns the length the full text would have had, so a longer message is counted as
    // the 16383 bytes that are really in scratch.
    int length = std::min(written, SCRATCH_SIZE - 1);

    // Computed in 64 bits so the sum cannot overflow. With 102000 of 102400 bytes used, a 500-byte
    // message gives 102502 and the buffer grows to 102400 + 500 + 1024 = 103924.
    if (static_cast<int64_t>(m_length) + length + 2 >= m_capacity) {
        int64_t capacity = static_cast<int64_t>(m_capacity) + length + 1024;
        if (capacity > INT_MAX) return;  // a report beyond 2 GB keeps what it has
        char* grown = static_cast<char*>(MemoryManager_ReAlloc(m_text, static_cast<size_t>(capacity), __FILE__, __LINE__));
        // The members change only after success; on failure this message is dropped and the length
        // stays as it was.
        if (!grown) return;
        m_text = grown;
        m_capacity = static_cast<int>(capacity);
    }
    std::memcpy(m_text + m_length, scratch, static_cast<size_t>(length));
    m_length += length;
    m_text[m_length] = '\0';
}

// ---------------------------------------------------------------------------

CStringBuilder::~CStringBuilder()
{
    std::free(m_text);
    m_text = nullptr;
    m_capacity = 0;
    m_length = 0;
}

// Always moves the text to a new block, even when there is room already. Failure is silent and
// leaves the old text and capacity, so callers must check the capacity afterwards.
void CStringBuilder::Grow(int n)
{
    if (n < 0) return;
    int64_t capacity = static_cast<int64_t>(m_capacity == 0 ? n : m_capacity) * 3 / 2;
    capacity = std::max(capacity, (static_cast<int64_t>(n) + m_length) * 3 / 2);
    // Covers small requests where the rounding loses the terminator's byte: n = 1 on an empty
    // builder gives 3 / 2 = 1 above, but 2 bytes are needed.
    capacity = std::max<int64_t>(capacity, static_cast<int64_t>(n) + m_length + 1);
    if (capacity > INT_MAX) {
        if (static_cast<int64_t>(n) + m_length + 1 > INT_MAX) return;
        capacity = INT_MAX;
    }
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
    if (!text) return;
    // The extra byte carries the terminator along.
    if (m_text) std::memcpy(text, m_text, static_cast<size_t>(m_length) + 1);
    else text[0] = '\0';
    std::free(m_text);
    m_text = text;
    m_capacity = static_cast<int>(capacity);
}

void CStringBuilder::AppendFormatV(const char* format, va_list args)
{
    if (!format) return;
    const int formatLength = static_cast<int>(std::min<size_t>(std::strlen(format), INT_MAX / 2));
    // A first guess from the format's own length. On an empty builder "%s" asks for 16 and gets 24
    // bytes.
    if (m_capacity - m_length < std::max(16, formatLength)) Grow(std::max(16, formatLength));
    if (!m_text) return;

    // The first pass may only measure, the second writes. A 100-character string in 24 bytes
    // returns 100, Grow(101) makes the capacity 151, and the second pass fits.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int room = m_capacity - m_length;
        va_list formatArgs;
        va_copy(formatArgs, args);
        int written = std::vsnprintf(m_text + m_length, static_cast<size_t>(room), format, formatArgs);
        va_end(formatArgs);
        if (written < 0) {
            // The formatter cannot produce this text at any size: append nothing.
            m_text[m_length] = '\0';
            return;
        }
        // Strictly less, because the terminator needs a byte too.
        if (written < room) {
            m_length += written;
            return;
        }
        Grow(written + 1);
        // Growing failed, so the partly written text is cut back to the previous end.
        if (m_capacity - m_length <= written) {
            m_text[m_length] = '\0';
            return;
        }
    }
}

void CStringBuilder::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------

void Spine_Error(const char* message) { DebugConsole->Output("Spine Error:%s\n", message ? message : ""); }

char* Debug_CaptureStackTrace()
{
    constexpr int kMaxFrames = 100;
    constexpr size_t kMaxNameLength = 255;
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    if (count <= 1) return nullptr;

    std::string text;
    // Frame 0 is this function and is skipped. With count 5 the lines are numbered 3, 2, 1, 0.
    for (int k = 1; k < count; ++k) {
        Dl_info info{};
        std::string name = "?";
        uintptr_t address = reinterpret_cast<uintptr_t>(frames[k]);
        if (dladdr(frames[k], &info) && info.dli_sname) {
            int status = 0;
            char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            // Names that are not mangled C++, such as main, fail to demangle and are used as they
            // are.
            name = status == 0 && demangled ? demangled : info.dli_sname;
            std::free(demangled);
            // For a named frame the printed address is the start of the symbol, not the point of
            // return inside it; an unnamed frame keeps its own address.
            address = reinterpret_cast<uintptr_t>(info.dli_saddr);
        }
        // Keeps the line within its buffer, so the address and line end after a long name are not
        // cut off.
        if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
        char line[kMaxNameLength + 64];
        std::snprintf(line, sizeof line, "%i: %s - 0x%0" PRIXPTR "\r\n", count - 1 - k, name.c_str(), address);
        text += line;
    }
    // Copied into malloc memory because the caller releases it with free(); the result is also
    // null when this allocation fails.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}
