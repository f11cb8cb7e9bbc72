// One turn of the restart loop: parse the command line, initialise, start up,
// run frames while the running flag is set, then end the turn. A relaunch
// leaves the next turn's argument vector in the process state; it is parsed
// as tokens, never re-split from a quoted text.

#include "runner/core/runner_entry.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/headless.h"
#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/main_loop.h"
#include "runner/core/runtime_error.h"
#include "runner/core/startup.h"
#include "runner/core/threads.h"
#include "runner/core/game_step.h"
#include "runner/core/room_switch.h"
#include "runner/object/object_runtime.h"
#include "runner/room/room.h"

namespace {

constexpr std::array<int, 5> CRASH_SIGNALS = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void WriteOut(const char* text)
{
    size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t written = write(STDOUT_FILENO, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void HeadlessCrash(int signal, siginfo_t* info, void*)
{
    WriteOut("\n");
    WriteOut("Exception detected during headless!\n");
    WriteOut("CVL stack frame is!\n");
    // Formatting allocates; a crash inside the allocator may make this fail,
    // but the exit below happens in every case that returns here.
    const std::string stack = StackTrace_Format();
    WriteOut(stack.c_str());
    char line[128];
    std::snprintf(line, sizeof line, "Exception happened code=%08x address=%p\n", static_cast<unsigned>(signal),
                  info != nullptr ? info->si_addr : nullptr);
    WriteOut(line);
    _exit(1);
}

bool IsPlainPart(std::string_view part)
{
    return !part.empty() && part != "." && part != ".." && part.find('\\') == std::string_view::npos;
}

}  // namespace

int Runner_MoveAtFiles(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    int moved = 0;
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
        fs::path target = folder;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            target /= parts[i];
            fs::create_directory(target, error);
        }
        target /= parts.back();
        if (fs::exists(fs::symlink_status(target, error))) continue;
        // A folder part that is a link could lead out of the folder.
        if (fs::weakly_canonical(target.parent_path(), error).string().rfind(fs::weakly_canonical(folder, error).string(), 0) != 0) {
            continue;
        }
        fs::rename(file, target, error);
        if (!error) ++moved;
    }
    return moved;
}

void Runner_InstallHeadlessCrashHandlers()
{
    struct sigaction action {};
    action.sa_sigaction = HeadlessCrash;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : CRASH_SIGNALS) sigaction(signal, &action, nullptr);
}

namespace {
// The frame drives the rooms and the step through these.
MainLoopLinks RoomLinks()
{
    MainLoopLinks links;
    links.doAStep = DoAStep;
    links.startGame = StartGame;
    links.endGame = EndGame;
    links.switchRoom = SwitchRoom;
    links.applyGameLoad = Game_ApplyPendingLoad;
    links.currentRoomSpeed = [] { return Run_Room != nullptr ? &Run_Room->m_speed : nullptr; };
    return links;
}
}  // namespace

int Runner_Main(const std::vector<std::string>& arguments, std::span<const uint8_t> embedded)
{
    RuntimeError_InstallOutOfMemoryHandler();
    Thread_SetMainThreadMarker(true);
    RunnerProcessState& process = Runner_Process();
    process.embeddedContainer = embedded;

    const std::filesystem::path executable = GetExecutablePath();
    if (!executable.empty()) Runner_MoveAtFiles(executable.parent_path());

    Object_InstallLinks();
    // A test may have installed its own frame services.
    if (MainLoop_Links().doAStep == nullptr) MainLoop_SetLinks(RoomLinks());
    std::vector<std::string> commandLine = arguments;
    int exitCode = 0;
    do {
        process.restart = false;
        RunnerSwitches& switches = Runner_Switches();
        switches.gameFile.clear();
        if (!executable.empty()) {
            const std::filesystem::path beside = executable.parent_path() / "data.win";
            if (FILE* probe = std::fopen(beside.c_str(), "rb")) {
                std::fclose(probe);
                switches.gameFile = beside.string();
            }
        }
        Runner_ParseArguments(commandLine);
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
        if (!switches.gameFile.empty()) {
            std::error_code error;
            const std::filesystem::path absolute = std::filesystem::absolute(switches.gameFile, error);
            if (!error) switches.gameFile = absolute.string();
        }

        Runner_Init();
        Runner_Startup();
        exitCode = process.startupFailed ? 1 : 0;
        while (g_Running) {
            Mainloop_Process();
            ProcessMessages();
        }

        // A failed start-up ends its game too: whatever it had begun is undone.
        if (const MainLoopLinks& links = MainLoop_Links(); links.endGame != nullptr) links.endGame();
        Runner_Finish();
        Runner_Shutdown();
        Runner_BuildRelaunchCommandLine();
        if (process.restart) commandLine = process.relaunchArguments;
        Runner_ResetGlobals();
        process.firstTurn = false;
    } while (process.restart);
    return exitCode;
}
