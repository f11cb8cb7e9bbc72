// Preloaded into the runner, the game and LÖVE by bench_first_frame: the
// first buffer swap (the first presented frame) writes the monotonic clock
// in nanoseconds and the process's resident and peak resident kilobytes to
// the file ZB_FIRST_FRAME_OUT names, and ends the process there.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long StatusKilobytes(const char* text, const char* key)
{
    const char* at = std::strstr(text, key);
    return at != nullptr ? std::strtol(at + std::strlen(key), nullptr, 10) : -1;
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(void* window)
{
    using Swap = void (*)(void*);
    static const auto real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (real != nullptr) real(window);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char status[8192] = {};
    if (FILE* file = std::fopen("/proc/self/status", "r")) {
        const size_t n = std::fread(status, 1, sizeof status - 1, file);
        status[n] = 0;
        std::fclose(file);
    }
    if (const char* out = std::getenv("ZB_FIRST_FRAME_OUT")) {
        if (FILE* file = std::fopen(out, "w")) {
            std::fprintf(file, "%lld %ld %ld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                         StatusKilobytes(status, "VmRSS:"), StatusKilobytes(status, "VmHWM:"));
            std::fclose(file);
        }
    }
    _exit(0);
}
