#pragma once
// Runs a LÖVE anchor program on llvmpipe (offscreen unless the settings name
// another video driver), as the runner's side of a race runs, and returns what it printed on standard output (and, when asked,
// the most memory it held resident, in KiB). The settings go in as
// environment variables ahead of this process's own; a LÖVE that cannot start
// ends the benchmark.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

inline std::string RunLoveAnchor(const std::string& anchor, const std::vector<std::string>& settings,
                                 long* maxResidentKb = nullptr)
{
    // LÖVE given a folder without a game shows its own screen until closed.
    if (access((anchor + "/main.lua").c_str(), R_OK) != 0) {
        std::fprintf(stderr, "no LÖVE anchor in %s (its ZB_*_ANCHOR variable names another folder)\n", anchor.c_str());
        std::exit(2);
    }
    const std::string out = "/tmp/zb_bench_love_" + std::to_string(getpid()) + ".txt";
    std::vector<std::string> arguments = {"love", anchor};
    std::vector<char*> argv;
    for (std::string& text : arguments) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = settings;
    for (const char* fixed : {"SDL_VIDEODRIVER=offscreen", "LIBGL_ALWAYS_SOFTWARE=1", "GALLIUM_DRIVER=llvmpipe",
                              "SDL_AUDIODRIVER=dummy"}) {
        environment.emplace_back(fixed);
    }
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    if (posix_spawnp(&child, "love", &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start love (scripts/install-deps.sh bench installs it)\n");
        std::exit(2);
    }
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);
    if (maxResidentKb != nullptr) *maxResidentKb = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream file(out);
    std::stringstream text;
    text << file.rdbuf();
    std::remove(out.c_str());
    return text.str();
}

// The frame rate an anchor printed as "fps=N"; an anchor that printed none
// ends the benchmark.
inline double LoveFrameRate(const std::string& printed)
{
    const size_t at = printed.find("fps=");
    if (at == std::string::npos) {
        std::fprintf(stderr, "love printed no frame rate:\n%s\n", printed.c_str());
        std::exit(2);
    }
    return std::atof(printed.c_str() + at + 4);
}
