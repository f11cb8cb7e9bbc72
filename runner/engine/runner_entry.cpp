// One turn of the restart loop: parse the command line, initialise, start up,
// run frames while the running flag is set, then end the turn. A relaunch
// leaves the next turn's argument vector in the process state; it is parsed
// as tokens, never re-split from a quoted text.

#include "runner/engine/runner_entry.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/headless.h"
#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/message_pump.h"
#include "runner/engine/container_loader.h"
#include "runner/debugger/profiler.h"
#include "runner/engine/main_loop.h"
#include "runner/extension/external_calls.h"
#include "runner/script/runtime_error.h"
#include "runner/script/vm_error.h"
#include "runner/engine/startup.h"
#include "runner/graphics/window_proc.h"
#include "runner/core/threads.h"
#include "runner/object/compiled_game_link.h"
#include "runner/engine/game_step.h"
#include "runner/engine/room_switch.h"
#include "runner/object/object_runtime.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"

namespace {

constexpr std::array<int, 5> CRASH_SIGNALS = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The crash handler runs in a process whose heap or locks may be half-way
// through a change (a fault inside malloc), so it only walks the stack-trace
// frames, formats into buffers on its own stack and calls write(2): to
// standard output and to the "-output" file, held open since the handlers
// were installed.
void WriteAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t written = write(fd, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void WriteOut(const char* text, size_t length)
{
    WriteAll(STDOUT_FILENO, text, length);
    if (const int log = Console_HeldOutputFile(); log >= 0) WriteAll(log, text, length);
}

template <size_t N>
void WriteOut(const char (&text)[N])
{
    WriteOut(text, N - 1);
}

// The text of a frame's name, read up to a bound: a name is the code entry's.
void WriteName(const char* name)
{
    if (name == nullptr) return;
    size_t length = 0;
    while (length < 1024 && name[length] != '\0') ++length;
    WriteOut(name, length);
}

// Digits of n in the base, most significant first, at least minDigits of them.
size_t FormatUnsigned(char* out, uint64_t n, unsigned base, size_t minDigits)
{
    char reversed[32];
    size_t count = 0;
    do {
        reversed[count++] = "0123456789abcdef"[n % base];
        n /= base;
    } while (n != 0 && count < sizeof reversed);
    while (count < minDigits && count < sizeof reversed) reversed[count++] = '0';
    for (size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
    return count;
}

volatile sig_atomic_t g_inCrashHandler = 0;

void HeadlessCrash(int signal, siginfo_t* info, void*)
{
    // A fault while reporting (a frame name pointing nowhere) ends at once,
    // still with the crash's exit code.
    if (g_inCrashHandler != 0) _exit(1);
    g_inCrashHandler = 1;
    WriteOut("\nException detected during headless!\nCVL stack frame is!\n");
    // A chain longer than any real call depth means a corrupt link: stop.
    int guard = 0;
    for (const StackTraceFrame* frame = *StackTrace_Head(); frame != nullptr && guard < 100000; frame = frame->previous, ++guard) {
        WriteOut("called from - ");
        WriteName(frame->name);
        if (frame->line >= 0) {
            char line[32] = " (line ";
            size_t length = 7;
            length += FormatUnsigned(line + length, static_cast<uint64_t>(frame->line), 10, 1);
            line[length++] = ')';
            WriteOut(line, length);
        }
        WriteOut("\n");
    }
    char line[96] = "Exception happened code=";
    size_t length = 24;
    length += FormatUnsigned(line + length, static_cast<unsigned>(signal), 16, 8);
    const char address[] = " address=0x";
    for (const char c : std::string_view(address)) line[length++] = c;
    length += FormatUnsigned(line + length, reinterpret_cast<uintptr_t>(info != nullptr ? info->si_addr : nullptr), 16, 1);
    line[length++] = '\n';
    WriteOut(line, length);
    _exit(1);
}

bool IsPlainPart(std::string_view part)
{
    return !part.empty() && part != "." && part != ".." && part.find('\\') == std::string_view::npos;
}

// Whether a resolved path is the resolved folder or lies below it, compared
// component by component ("/game2" is not inside "/game").
bool IsInside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    auto inner = path.begin();
    for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
        if (inner == path.end() || *inner != *outer) return false;
    }
    return true;
}

}  // namespace

int Runner_MoveAtFiles(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    int moved = 0;
    const fs::path root = fs::canonical(folder, error);
    if (error) return 0;
    std::vector<fs::path> candidates;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.find('@') == std::string::npos || name.starts_with('.')) continue;
        std::error_code statusError;
        const fs::file_status status = entry.symlink_status(statusError);
        if (statusError || !fs::is_regular_file(status)) continue;
        if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) continue;
        candidates.push_back(entry.path());
    }
    for (const fs::path& file : candidates) {
        const std::string name = file.filename().string();
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t at = name.find('@'); at != std::string::npos; at = name.find('@', start)) {
            parts.push_back(name.substr(start, at - start));
            start = at + 1;
        }
        parts.push_back(name.substr(start));
        bool plain = true;
        for (const std::string& part : parts) plain = plain && IsPlainPart(part);
        if (!plain) continue;
        // Each folder part is checked where it resolves to before anything is
        // made in it: a part that is a link could lead out of the folder.
        fs::path target = root;
        bool inside = true;
        for (size_t i = 0; inside && i + 1 < parts.size(); ++i) {
            target /= parts[i];
            if (!fs::exists(fs::symlink_status(target, error))) fs::create_directory(target, error);
            const fs::path resolved = fs::canonical(target, error);
            inside = !error && IsInside(resolved, root) && fs::is_directory(resolved, error);
            target = resolved;
        }
        if (!inside) continue;
        target /= parts.back();
        if (fs::exists(fs::symlink_status(target, error))) continue;
        fs::rename(file, target, error);
        if (!error) ++moved;
    }
    return moved;
}

namespace {

// The handlers the crash handlers replaced, given back when the run ends.
std::array<struct sigaction, CRASH_SIGNALS.size()> g_crashPrevious{};
std::array<bool, CRASH_SIGNALS.size()> g_crashReplaced{};

}  // namespace

void Runner_InstallHeadlessCrashHandlers()
{
    Console_HoldOutputFile();
    struct sigaction action {};
    action.sa_sigaction = HeadlessCrash;
    // Not deferred: a fault inside the handler re-enters it and ends there.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < CRASH_SIGNALS.size(); ++i) {
        // A handler someone installed before (a sanitizer's) reports better
        // than this one and is kept; ours, already there, keeps the handler
        // it replaced to give back.
        struct sigaction old {};
        if (sigaction(CRASH_SIGNALS[i], nullptr, &old) != 0) continue;
        const bool siginfo = (old.sa_flags & SA_SIGINFO) != 0;
        if (siginfo && old.sa_sigaction == HeadlessCrash) continue;
        const bool taken = siginfo || (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN);
        if (taken || sigaction(CRASH_SIGNALS[i], &action, nullptr) != 0) continue;
        g_crashPrevious[i] = old;
        g_crashReplaced[i] = true;
    }
}

void Runner_RestoreHeadlessCrashHandlers()
{
    for (size_t i = 0; i < CRASH_SIGNALS.size(); ++i) {
        if (!g_crashReplaced[i]) continue;
        sigaction(CRASH_SIGNALS[i], &g_crashPrevious[i], nullptr);
        g_crashReplaced[i] = false;
    }
}

namespace {

bool Named(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

void Runner_TellWhenThereIsNoDisplay()
{
    // Without a display server the game plays on the offscreen driver, where
    // nobody sees it: a person who meant to play is told, once a process.
    static bool told = false;
    if (told || Named("DISPLAY") || Named("WAYLAND_DISPLAY")) return;
    told = true;
    std::fputs(kNoDisplayNote, stderr);
    std::fflush(stderr);
}

void Runner_BeginTurn(const std::vector<std::string>& commandLine)
{
    RunnerSwitches& switches = Runner_Switches();
    switches.gameFile.clear();
    const std::filesystem::path& executable = GetExecutablePath();
    if (!executable.empty()) {
        const std::filesystem::path beside = executable.parent_path() / "data.win";
        if (FILE* probe = std::fopen(beside.c_str(), "rb")) {
            std::fclose(probe);
            switches.gameFile = beside.string();
        }
    }
    Runner_ParseArguments(commandLine);
    VM_SetReturnGame(!switches.exitGame.empty());
    GR_Window_SetAltF4EndsGame(Runner_Process().continueMode);
    Platform_SetHeadless(switches.headless);
    Console_SetHeadless(switches.headless);
    Console_SetOutputFile(switches.outputFile.c_str());
    Console_SetDebugOutputFile(switches.debugOutputFile.c_str());
    if (switches.headless) {
        // Without a display a headless run still needs a GL context: the
        // offscreen driver gives one with no display server.
        if (!Platform_HasDisplay()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Runner_InstallHeadlessCrashHandlers();
    }
    // The null device needs no GL context, and its window shows nothing: it
    // opens on the offscreen driver where there is no display.
    if (switches.noGraphics && !Platform_HasDisplay()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!switches.headless && !switches.noGraphics) Runner_TellWhenThereIsNoDisplay();
    // Software vertex processing: the GL driver does all of its work on the
    // processor (Mesa's software renderer), asked before any context exists.
    if (switches.softwareVertexProcessing) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (!switches.gameFile.empty()) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(switches.gameFile, error);
        if (!error) switches.gameFile = absolute.string();
    }
    Runner_Init();
    Runner_Startup();
}

void Runner_EndTurn()
{
    // However the end goes (an ending error unwinds through here), the host
    // gets back the crash handlers it had before the turn.
    struct CrashHandlersRestore {
        ~CrashHandlersRestore() { Runner_RestoreHeadlessCrashHandlers(); }
    } restoreCrashHandlers;
    // A failed start-up ends its game too: whatever it had begun is undone.
    EndGame();
    Runner_Finish();
    Runner_Shutdown();
}

void Runner_Frame()
{
    Mainloop_Process();
    ProfileScope section(PROFILE_ENGINE, PROFILE_ProcessMessages);
    ProcessMessages();
}

int Runner_Main(const std::vector<std::string>& arguments, CompiledGame_GetLinkFunction compiledGame)
{
    RuntimeError_InstallOutOfMemoryHandler();
    Runner_InstallQuitSignals();
    // However the run ends (an ending error in an in-process host unwinds
    // through here), the host gets its own quit signals' handlers back.
    // The crash handlers too, also when a start-up unwinds before its turn's end.
    struct SignalsRestore {
        ~SignalsRestore()
        {
            Runner_RestoreHeadlessCrashHandlers();
            Runner_RestoreQuitSignals();
        }
    } restoreSignals;
    Thread_SetMainThreadMarker(true);
    RunnerProcessState& process = Runner_Process();
    process.compiledGame = compiledGame;

    // The '@' files of the folder the runner is started in.
    std::error_code noFolder;
    const std::filesystem::path working = std::filesystem::current_path(noFolder);
    if (!noFolder) Runner_MoveAtFiles(working);

    // A run leaves no global object, however it ends: by its last turn's end,
    // or by an ending error that unwinds through here (an in-process host's
    // handler), which skips that end. The next run's load would otherwise keep
    // the old object's global count and name none of its own globals.
    struct GlobalObjectRelease {
        ~GlobalObjectRelease() { Variable_FreeGlobalObject(); }
    } releaseGlobalObject;

    std::vector<std::string> commandLine = arguments;
    int exitCode = 0;
    do {
        process.restart = false;
        Runner_BeginTurn(commandLine);
        exitCode = process.startupFailed ? 1 : 0;
        while (g_Running) Runner_Frame();
        Runner_QuitTaken();
        Runner_EndTurn();
        Runner_BuildRelaunchCommandLine();
        if (process.restart) commandLine = process.relaunchArguments;
        Runner_ResetGlobals();
        process.firstTurn = false;
    } while (process.restart);
    DLL_Free();
    return exitCode;
}
