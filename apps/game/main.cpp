// The game: the runner with the game's container built into the executable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/runner_entry.h"

extern const uint8_t g_EmbeddedContainer[];
extern const size_t g_EmbeddedContainerSize;

int main(int argc, char** argv)
{
    return Runner_Main(std::vector<std::string>(argv, argv + argc), {g_EmbeddedContainer, g_EmbeddedContainerSize});
}
