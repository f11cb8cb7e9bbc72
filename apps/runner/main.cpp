// The engine alone: plays a game-data container given with "-game FILE".
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const char* game = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-game") == 0) game = argv[i + 1];
    }
    if (game == nullptr) {
        std::fprintf(stderr, "usage: %s -game FILE\n", argc > 0 ? argv[0] : "runner");
        return 1;
    }
    // Start-up, the loader and the main loop are not built yet: say so plainly.
    std::fprintf(stderr, "runner: cannot play \"%s\" yet: start-up is not built\n", game);
    return 1;
}
