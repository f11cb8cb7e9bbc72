// The game: the runner linked with the game's compiled code and its container.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "game: the runner's start-up is not built yet\n");
    return 1;
}
