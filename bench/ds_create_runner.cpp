// ds_list_create through the runner executable, as a game calls it: a room's
// creation code times a loop of N creations with get_timer and prints the
// microseconds; N = 20,000 and 200,000, each played three times, the fastest
// kept. Each creation takes the lowest free index, so the larger count should
// take about ten times the smaller (the ratio is printed).

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/support/bytecode_game.h"

namespace {

std::vector<uint8_t> CreationLoop(int count)
{
    BytecodeGame game;
    BytecodeGame::Code& c = game.AddCode("gml_RoomCC_rm_lists_0_Create");
    c.Call("get_timer", 0).PopVar(kGlobal, "t0");
    c.PushInt(1).PopVar(kGlobal, "i");
    const BytecodeBuilder::Label top = c.Asm().NewLabel();
    const BytecodeBuilder::Label done = WhileAtMost(c, kGlobal, "i", count, top);
    c.CallAndDrop("ds_list_create", 0);
    c.PushVar(kGlobal, "i").PushInt(1).Add().PopVar(kGlobal, "i");
    c.Asm().Branch(OP_B, top);
    c.Asm().Bind(done);
    c.Call("get_timer", 0).PushVar(kGlobal, "t0").Sub();
    PrintLabelled(c, "us ");
    c.CallAndDrop("game_end", 0);
    game.AddRoom("rm_lists", c.Index());
    return game.Build();
}

// The fastest of three plays, in microseconds; -1 when a play fails.
double Fastest(int count)
{
    const std::vector<uint8_t> container = CreationLoop(count);
    double best = -1;
    for (int play = 0; play < 3; ++play) {
        const RunResult run = RunRunner(container);
        const size_t at = run.log.find("us ");
        if (run.ExitCode() != 0 || at == std::string::npos) {
            std::fprintf(stderr, "the play of %d creations failed:\n%s\n", count, run.Describe().c_str());
            return -1;
        }
        const double us = std::stod(run.log.substr(at + 3));
        best = best < 0 ? us : std::min(best, us);
    }
    return best;
}

}  // namespace

int main()
{
    const double small = Fastest(20000);
    const double large = Fastest(200000);
    if (small <= 0 || large <= 0) return 1;
    std::printf("ds_list_create x 20000: %.0f us\nds_list_create x 200000: %.0f us\nratio: %.1f\n", small, large,
                large / small);
    return 0;
}
