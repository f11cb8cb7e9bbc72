#pragma once
// An X server of the caller's own (Xvfb), started on a free display number
// and stopped with the object, so a program can draw into a real X window
// with no display attached. Start is false when Xvfb cannot be run
// (scripts/install-deps.sh test installs it).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer() { Stop(); }

    // Starts Xvfb, which reports the display it took on a pipe; false when it
    // cannot. extra: more of Xvfb's options (say, "-fp" and a font folder).
    bool Start(const std::vector<std::string>& extra = {})
    {
        int report[2];
        if (pipe(report) != 0) return false;
        fcntl(report[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(report[1]);
        // -noreset: a client's leaving does not reset the server under the next one's connection.
        std::vector<std::string> arguments = {"Xvfb", "-displayfd", fd, "-screen", "0",
                                              "1280x1024x24", "-nolisten", "tcp", "-noreset"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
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
