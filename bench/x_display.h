#pragma once
// Where a drawing race is run: offscreen (SDL's offscreen driver, no display
// server) or in an X window on an X server of the benchmark's own (Xvfb),
// started on a free display number and stopped when the benchmark ends, so
// both programs present through the same server as a user's desktop makes
// them. Without Xvfb (scripts/install-deps.sh bench installs it) the window
// runs are left out with a note.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

struct RaceDisplay {
    std::string name;     // "offscreen", or "X window"
    std::string display;  // the X display (":N"); empty offscreen

    // The environment a program drawing here is given.
    std::vector<std::pair<std::string, std::string>> Environment() const
    {
        if (display.empty()) return {{"SDL_VIDEODRIVER", "offscreen"}};
        return {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display}};
    }

    // The same as "NAME=VALUE" settings.
    std::vector<std::string> Settings() const
    {
        std::vector<std::string> settings;
        for (const auto& [variable, value] : Environment()) settings.push_back(variable + "=" + value);
        return settings;
    }
};

class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer() { Stop(); }

    // Starts Xvfb, which reports the display it took on a pipe; false when it cannot.
    bool Start()
    {
        int report[2];
        if (pipe(report) != 0) return false;
        fcntl(report[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(report[1]);
        std::vector<std::string> arguments = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& text : arguments) argv.push_back(text.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const bool started = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(report[1]);
        std::string number;
        char c = 0;
        while (started && read(report[0], &c, 1) == 1 && c != '\n') number += c;
        close(report[0]);
        if (!started) m_pid = 0;
        if (number.empty()) {
            Stop();
            return false;
        }
        m_display = ":" + number;
        return true;
    }

    const std::string& Display() const { return m_display; }

private:
    void Stop()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = 0;
    }

    pid_t m_pid = 0;
    std::string m_display;
};

// Offscreen, then in an X window on `server` once it starts.
inline std::vector<RaceDisplay> RaceDisplays(XServer& server)
{
    std::vector<RaceDisplay> displays = {{"offscreen", ""}};
    if (server.Start()) {
        displays.push_back({"X window", server.Display()});
    } else {
        std::printf("(no Xvfb: the X window runs are left out)\n");
    }
    return displays;
}
