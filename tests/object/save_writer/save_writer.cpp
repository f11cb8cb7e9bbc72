// The helper of the saved-game crash test: it starts children that rewrite one
// file of the save area through the writer game_save uses, with two saves in
// turn, and kills each at the moment it is told. Children are forked from this
// small process, not from the test, so each costs little to start and kill.
//
//   save_writer SAVE_NAME FIRST SECOND
// SAVE_NAME names the save area (under XDG_DATA_HOME), FIRST and SECOND are
// files holding the two saves. Each line read, "FILE TURN DELAY", starts a
// child writing FILE (save TURN, 0 or 1, first), kills it DELAY microseconds
// after it starts writing, and once it is gone answers "k" on a line.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "runner/core/files.h"

namespace {

std::string ReadWhole(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    LoadSave_SetSaveName(argv[1]);
    const std::string saves[2] = {ReadWhole(argv[2]), ReadWhole(argv[3])};
    if (saves[0].empty() || saves[1].empty()) return 3;
    char file[256];
    int turn = 0;
    long delay = 0;
    while (std::scanf("%255s %d %ld", file, &turn, &delay) == 3) {
        int started[2];
        if (pipe(started) != 0) return 4;
        const pid_t child = fork();
        if (child < 0) return 5;
        if (child == 0) {
            close(started[0]);
            if (write(started[1], "s", 1) != 1) _exit(6);
            for (turn &= 1;; turn ^= 1) LoadSave_WriteFile(file, saves[turn].data(), saves[turn].size());
        }
        close(started[1]);
        char byte = 0;
        const bool running = read(started[0], &byte, 1) == 1;
        close(started[0]);
        if (running) usleep(static_cast<useconds_t>(delay));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::printf("k\n");
        std::fflush(stdout);
    }
    return 0;
}
