// The engine alone: plays a game-data container given with "-game FILE", or
// the "data.win" beside the executable.
#include <string>
#include <vector>

#include "runner/engine/runner_entry.h"

int main(int argc, char** argv)
{
    return Runner_Main(std::vector<std::string>(argv, argv + argc), nullptr);
}
