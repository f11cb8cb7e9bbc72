// How closely the runner keeps a room's beat on the real clock: the runner
// executable plays a room of speed 60 for STEPS steps (default 300) with
// nothing to draw, each step logging delta_time, RUNS times (default 3).
// Printed per run: the median and the slowest step (microseconds; the beat
// is 16667), and how much later than STEPS beats the last step came, with
// the machine's load average, since a loaded machine makes every figure
// larger. The tests only check that no frame ends early; this is where the
// pace itself is watched.
//
//   bench_frame_pace [runs] [steps]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"

namespace {

std::vector<uint8_t> PacedRoom(int steps)
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oPace_Create_0");
    create.PushInt(0).PopVar(kGlobal, "steps");
    BytecodeGame::Code& step = game.AddCode("gml_Object_oPace_Step_0");
    step.PushVar(kGlobal, "steps").PushInt(1).Add().PopVar(kGlobal, "steps");
    step.PushBuiltin("delta_time");
    PrintLabelled(step, "delta ");
    step.PushVar(kGlobal, "steps").PushInt(steps).Compare(kGreaterEqual);
    const BytecodeBuilder::Label more = step.Asm().NewLabel();
    step.Asm().Branch(OP_BF, more);
    step.CallAndDrop("game_end", 0);
    step.Asm().Bind(more);
    const int room = game.AddRoom("rm_pace");
    game.Room(room).speed = 60;
    game.AddInstance(room, game.AddObject("oPace", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}}));
    return game.Build();
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const int steps = argc > 2 ? std::atoi(argv[2]) : 300;
    constexpr double kBeat = 1e6 / 60.0;
    for (int run = 0; run < runs; ++run) {
        RunOptions options;
        options.headless = false;
        const RunResult result = RunRunner(PacedRoom(steps), options);
        std::vector<double> deltas;
        std::istringstream log(result.log);
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("delta ", 0) == 0) deltas.push_back(std::strtod(line.c_str() + 6, nullptr));
        }
        // The first steps carry the start-up (shaders, the first page).
        if (!result.Exited() || deltas.size() < 10) {
            std::fprintf(stderr, "run %d failed:\n%s\n", run, result.Describe().c_str());
            return 1;
        }
        deltas.erase(deltas.begin(), deltas.begin() + 5);
        double total = 0;
        for (const double d : deltas) total += d;
        std::vector<double> sorted = deltas;
        std::sort(sorted.begin(), sorted.end());
        double load[3] = {0, 0, 0};
        getloadavg(load, 3);
        std::printf("run %d: %zu steps, median %.0f us, slowest %.0f us, last step %.1f ms after %zu beats; load %.2f\n",
                    run, deltas.size(), sorted[sorted.size() / 2], sorted.back(),
                    (total - kBeat * static_cast<double>(deltas.size())) / 1000.0, deltas.size(), load[0]);
    }
    return 0;
}
