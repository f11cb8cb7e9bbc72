// The game: the runner with the game's container built into the executable,
// described to the runner by the game's compiled-code link.
#include <string>
#include <vector>

#include "game/link/compiled_game.h"
#include "runner/engine/runner_entry.h"

int main(int argc, char** argv)
{
    return Runner_Main(std::vector<std::string>(argv, argv + argc), CompiledGame_GetLink);
}
