// Costs that must grow in proportion to the work, through the runner
// executable as a game meets them: each case is a room's creation code that
// builds its input, times the operation with get_timer and prints the
// microseconds. Every case runs at a small size and at ten times it (the
// sprite merges at eight times: they double), each played five times, the
// fastest kept; the ratio large / small is printed beside the ratio of the
// work, and a case whose ratio passes 1.5 times the work's is marked. Last,
// ds_map_create races ds_list_create at the same count.
//
// bench_sizes_runner [case-name-substring]
// BENCH_SIZES_KEEP=folder also writes each container there (caseN.win).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tools/container_writer/png_image.h"

namespace {

using Code = BytecodeGame::Code;

// for (global.name = 1; global.name <= last; ++global.name) body();
void Loop(Code& c, const std::string& name, double last, const std::function<void()>& body)
{
    // The counter is a global, so a nested loop needs a name of its own, and a body that writes to
    // that name changes the number of passes. Counting starts at 1 and includes last: last = 3
    // gives passes 1, 2 and 3.
    c.PushInt(1).PopVar(kGlobal, name);
    const BytecodeBuilder::Label top = c.Asm().NewLabel();
    const BytecodeBuilder::Label done = WhileAtMost(c, kGlobal, name, last, top);
    // Called once, while the container is built: it emits the bytecode that the game then repeats.
    // It must leave the game's stack as it found it, or each pass would shift the stack.
    body();
    c.PushVar(kGlobal, name).PushInt(1).Add().PopVar(kGlobal, name);
    c.Asm().Branch(OP_B, top);
    c.Asm().Bind(done);
}

// global.name = string_repeat(text, count)
void Repeat(Code& c, const std::string& name, const std::string& text, int count)
{
    // Arguments are pushed last first, here and in the calls below, so the text lies on top of the
    // count.
    c.PushInt(count).PushText(text).Call("string_repeat", 2).PopVar(kGlobal, name);
}

// receiver.name(args...) with the receiver and arguments pushed by the callers.
void CallMethod(Code& c, const std::function<void()>& pushReceiver, const std::string& name,
                const std::vector<std::function<void()>>& args)
{
    // Walking the list backwards lets callers give arguments in source order while the last one is
    // still pushed first.
    for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)();
    pushReceiver();
    // The receiver is needed twice: one copy is used up in looking up the method by name, the
    // other stays for the call as its receiver. The call's result is left on the stack, so each
    // caller drops it with Popz.
    c.Asm().Dup(VM_TYPE_VARIABLE, 0);
    c.PushVarOn(name).CallValue(static_cast<uint16_t>(args.size()));
}

// One measurement. The two functions emit bytecode and run once for each container built, not once
// a play; they hand values to each other through the game's globals.
struct Case {
    // More than a label: the command line's filter searches it, and Game turns the script object
    // flag on when it contains "script object", so rewording it can change how the case runs.
    const char* name;
    int small;
    int large;
    // Builds the input (untimed), then the operation (timed), at size n.
    std::function<void(Code&, int)> setup;
    // Everything emitted here lies between the two timer reads, including the bytecode of any Loop
    // around the operation.
    std::function<void(Code&, int)> timed;
    // Not worked out from small and large: a case whose work does not grow tenfold between its
    // sizes has to set it, or its ratio is judged against the wrong limit.
    double workRatio = 10.0;
    // Fills the game's assets (a sprite, ...) before the code runs.
    std::function<void(BytecodeGame&)> assets = nullptr;
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    cases.push_back({"string_count(s, s), s of n \"A\"", 10000, 100000,
                     [](Code& c, int n) { Repeat(c, "s", "A", n); },
                     [](Code& c, int) { c.PushVar(kGlobal, "s").PushVar(kGlobal, "s").CallAndDrop("string_count", 2); }});
    // The needle holds a "B" that the text lacks, so no match can end the search early. At n =
    // 100000 the needle is 50001 characters long.
    cases.push_back({"string_pos of n/2 \"A\" and a \"B\" in n \"A\"", 100000, 1000000,
                     [](Code& c, int n) {
                         Repeat(c, "text", "A", n);
                         Repeat(c, "half", "A", n / 2);
                         c.PushText("B").PushVar(kGlobal, "half").Add().PopVar(kGlobal, "needle");
                     },
                     [](Code& c, int) { c.PushVar(kGlobal, "text").PushVar(kGlobal, "needle").CallAndDrop("string_pos", 2); }});
    // Every pair of letters is a match: n = 100000 means 50000 replacements and a result of 50000
    // letters, so the cost of building the result counts as much as the search.
    cases.push_back({"string_replace_all of \"AA\" in n \"A\"", 100000, 1000000,
                     [](Code& c, int n) { Repeat(c, "s", "A", n); },
                     [](Code& c, int) {
                         c.PushText("b").PushText("AA").PushVar(kGlobal, "s").CallAndDrop("string_replace_all", 3);
                     }});
    cases.push_back({"indexOf of n/2 \"A\" and a \"B\" in n \"A\" (script object)", 20000, 200000,
                     [](Code& c, int n) {
                         Repeat(c, "text", "A", n);
                         Repeat(c, "half", "A", n / 2);
                         c.PushText("B").PushVar(kGlobal, "half").Add().PopVar(kGlobal, "needle");
                     },
                     [](Code& c, int) {
                         CallMethod(c, [&c] { c.PushVar(kGlobal, "text"); }, "indexOf", {[&c] { c.PushVar(kGlobal, "needle"); }});
                         c.Asm().Popz(VM_TYPE_VARIABLE);
                     }});
    cases.push_back({"split(\"\") of n bytes (script object)", 400000, 4000000,
                     [](Code& c, int n) {
                         // Two bytes a repeat, so n / 2 repeats give the n bytes: 200000 repeats
                         // for n = 400000.
                         Repeat(c, "s", "ab", n / 2);
                     },
                     [](Code& c, int) {
                         CallMethod(c, [&c] { c.PushVar(kGlobal, "s"); }, "split", {[&c] { c.PushText(""); }});
                         c.Asm().Popz(VM_TYPE_VARIABLE);
                     }});
    cases.push_back({"sort of new Array(n), all holes (script object)", 200000, 2000000,
                     [](Code& c, int n) {
                         // The constructor is fetched from the global scope and counted among the
                         // arguments of @@new@@, hence 2 for a single length. No element is
                         // assigned, which is what leaves them all holes.
                         c.PushInt(n).Call("@@GlobalScope@@", 0).PushVarOn("Array").Call("@@new@@", 2).PopVar(kGlobal, "a");
                     },
                     [](Code& c, int) {
                         CallMethod(c, [&c] { c.PushVar(kGlobal, "a"); }, "sort", {});
                         c.Asm().Popz(VM_TYPE_VARIABLE);
                     }});
    // Value and priority are both i, so every add brings a new maximum, and the deletes take the
    // entries out in the reverse of the order they went in. The queue is empty again at the end.
    cases.push_back({"ds_priority: n adds, n ds_priority_delete_max", 20000, 200000,
                     [](Code& c, int) { c.Call("ds_priority_create", 0).PopVar(kGlobal, "q"); },
                     [](Code& c, int n) {
                         Loop(c, "i", n, [&c] {
                             c.PushVar(kGlobal, "i").PushVar(kGlobal, "i").PushVar(kGlobal, "q").CallAndDrop("ds_priority_add", 3);
                         });
                         Loop(c, "i", n, [&c] { c.PushVar(kGlobal, "q").CallAndDrop("ds_priority_delete_max", 1); });
                     }});
    // The map is made untimed but filled within the timed part, so the cost of growing it is
    // measured too. Every lookup asks for a key that was added.
    cases.push_back({"ds_map: n ds_map_add, n ds_map_find_value", 10000, 100000,
                     [](Code& c, int) { c.Call("ds_map_create", 0).PopVar(kGlobal, "m"); },
                     [](Code& c, int n) {
                         Loop(c, "i", n, [&c] {
                             c.PushVar(kGlobal, "i").PushVar(kGlobal, "i").PushVar(kGlobal, "m").CallAndDrop("ds_map_add", 3);
                         });
                         Loop(c, "i", n, [&c] {
                             c.PushVar(kGlobal, "i").PushVar(kGlobal, "m").CallAndDrop("ds_map_find_value", 2);
                         });
                     }});
    cases.push_back({"ds_map: walk of n keys by ds_map_find_first / next", 10000, 100000,
                     [](Code& c, int n) {
                         c.Call("ds_map_create", 0).PopVar(kGlobal, "m");
                         Loop(c, "i", n, [&c] {
                             // The value goes first, then the key "k" joined to the number, then
                             // the map: for i = 7 the entry is "k7" with the value 7.
                             c.PushVar(kGlobal, "i").PushText("k").PushVar(kGlobal, "i").Call("string", 1).Add();
                             c.PushVar(kGlobal, "m").CallAndDrop("ds_map_add", 3);
                         });
                     },
                     [](Code& c, int n) {
                         c.PushVar(kGlobal, "m").Call("ds_map_find_first", 1).PopVar(kGlobal, "k");
                         // ds_map_find_first has already given one key, so n - 1 steps reach the
                         // last one without asking for a key beyond it: 9999 steps for 10000 keys.
                         Loop(c, "i", n - 1, [&c] {
                             c.PushVar(kGlobal, "k").PushVar(kGlobal, "m").Call("ds_map_find_next", 2).PopVar(kGlobal, "k");
                         });
                     }});
    // The same walk as the case before with the numbers themselves as keys, so a difference
    // between the two comes from the kind of key.
    cases.push_back({"ds_map: walk of n number keys by ds_map_find_first / next", 10000, 100000,
                     [](Code& c, int n) {
                         c.Call("ds_map_create", 0).PopVar(kGlobal, "m");
                         Loop(c, "i", n, [&c] {
                             c.PushVar(kGlobal, "i").PushVar(kGlobal, "i").PushVar(kGlobal, "m").CallAndDrop("ds_map_add", 3);
                         });
                     },
                     [](Code& c, int n) {
                         c.PushVar(kGlobal, "m").Call("ds_map_find_first", 1).PopVar(kGlobal, "k");
                         Loop(c, "i", n - 1, [&c] {
                             c.PushVar(kGlobal, "k").PushVar(kGlobal, "m").Call("ds_map_find_next", 2).PopVar(kGlobal, "k");
                         });
                     }});
    cases.push_back({"ds_map_write of n keys", 30000, 300000,
                     [](Code& c, int n) {
                         c.Call("ds_map_create", 0).PopVar(kGlobal, "m");
                         Loop(c, "i", n, [&c] {
                             c.PushVar(kGlobal, "i").PushVar(kGlobal, "i").PushVar(kGlobal, "m").CallAndDrop("ds_map_add", 3);
                         });
                     },
                     [](Code& c, int) { c.PushVar(kGlobal, "m").CallAndDrop("ds_map_write", 1); }});
    cases.push_back({"path_add_point after path_set_precision(p, 1e9), n points", 30000, 300000,
                     [](Code& c, int) {
                         c.Call("path_add", 0).PopVar(kGlobal, "p");
                         // Set while the path is still empty, so each timed add happens under this
                         // precision.
                         c.PushReal(1e9).PushVar(kGlobal, "p").CallAndDrop("path_set_precision", 2);
                     },
                     [](Code& c, int n) {
                         Loop(c, "i", n, [&c] {
                             c.PushInt(100).PushVar(kGlobal, "i").PushVar(kGlobal, "i").PushVar(kGlobal, "p");
                             c.CallAndDrop("path_add_point", 4);
                         });
                     }});
    cases.push_back({"path_add_point on a smooth open path, n points", 30000, 300000,
                     [](Code& c, int) {
                         c.Call("path_add", 0).PopVar(kGlobal, "p");
                         c.PushInt(1).PushVar(kGlobal, "p").CallAndDrop("path_set_kind", 2);
                         c.PushInt(0).PushVar(kGlobal, "p").CallAndDrop("path_set_closed", 2);
                     },
                     [](Code& c, int n) {
                         Loop(c, "i", n, [&c] {
                             c.PushInt(100).PushVar(kGlobal, "i").PushVar(kGlobal, "i").PushVar(kGlobal, "p");
                             c.CallAndDrop("path_add_point", 4);
                         });
                     }});
    // There is no path_set_closed call here: the case counts on a new path being closed, where the
    // one before opens its path explicitly.
    cases.push_back({"path_add_point on a smooth closed path, n points", 30000, 300000,
                     [](Code& c, int) {
                         c.Call("path_add", 0).PopVar(kGlobal, "p");
                         c.PushInt(1).PushVar(kGlobal, "p").CallAndDrop("path_set_kind", 2);
                     },
                     [](Code& c, int n) {
                         Loop(c, "i", n, [&c] {
                             c.PushInt(100).PushVar(kGlobal, "i").PushVar(kGlobal, "i").PushVar(kGlobal, "p");
                             c.CallAndDrop("path_add_point", 4);
                         });
                     }});
    cases.push_back({"buffer_create: n, every other deleted, n/2 again", 20000, 200000,
                     [](Code&, int) {},
                     [](Code& c, int n) {
                         Loop(c, "i", n, [&c] { c.PushInt(1).PushInt(0).PushInt(16).CallAndDrop("buffer_create", 3); });
                         // buffer i - 1 for odd i: indices 0, 2, 4, ...
                         Loop(c, "i", n / 2, [&c] {
                             // The index is i + i - 2, so i = 1, 2, 3 deletes 0, 2, 4. This relies
                             // on the n buffers having the indices 0 to n - 1, so the game must
                             // not create another buffer before them.
                             c.PushVar(kGlobal, "i").PushVar(kGlobal, "i").Add().PushInt(2).Sub().CallAndDrop("buffer_delete", 1);
                         });
                         // By now n / 2 freed indices lie scattered between live buffers. A search
                         // from the start for a free one at each create would make this round grow
                         // with the square of n.
                         Loop(c, "i", n / 2, [&c] { c.PushInt(1).PushInt(0).PushInt(16).CallAndDrop("buffer_create", 3); });
                     }});
    // Each merge appends the sprite to itself, so the frames double: 12 merges make 4096 from one
    // frame and 15 make 32768, eight times as many. That is why the work ratio is 8 although the
    // merge counts are close.
    Case merges{"sprite_merge(s, s) doubling a 2x2 sprite, n merges", 12, 15,
                [](Code& c, int) { c.PushInt(0).Call("sprite_duplicate", 1).PopVar(kGlobal, "s"); },
                [](Code& c, int n) {
                    Loop(c, "i", n, [&c] { c.PushVar(kGlobal, "s").PushVar(kGlobal, "s").CallAndDrop("sprite_merge", 2); });
                },
                8.0,
                [](BytecodeGame& game) {
                    // This has to be the first sprite added, as the setup code duplicates sprite
                    // 0. The 16 bytes are four opaque white pixels.
                    game.AddPictureSprite("sDot", 2, 2, EncodePng(2, 2, std::vector<uint8_t>(2 * 2 * 4, 0xFF)));
                }};
    cases.push_back(merges);
    Case growing{"sprite_merge growing a sprite one frame at a time, n merges", 2000, 20000,
                 [](Code& c, int) {
                     c.PushInt(0).Call("sprite_duplicate", 1).PopVar(kGlobal, "s");
                     // A second copy that stays at one frame. Merging it into s adds one frame a
                     // time, so s ends with n + 1 frames and copying all of s at each merge would
                     // show as quadratic growth.
                     c.PushInt(0).Call("sprite_duplicate", 1).PopVar(kGlobal, "one");
                 },
                 [](Code& c, int n) {
                     Loop(c, "i", n, [&c] { c.PushVar(kGlobal, "one").PushVar(kGlobal, "s").CallAndDrop("sprite_merge", 2); });
                 },
                 10.0, merges.assets};
    // The vector holds a copy of merges, so its assets function could still be read above after it
    // was pushed.
    cases.push_back(growing);
    return cases;
}

// Builds a container with a single room whose creation code runs setup, reads the timer, runs the
// timed part, prints the difference and ends the game. The size n is fixed in the bytecode, so
// each size needs its own container.
std::vector<uint8_t> Game(const Case& c, int n)
{
    BytecodeGame game;
    if (std::strstr(c.name, "script object") != nullptr) game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    // Assets go in before the code that refers to them by index is emitted.
    if (c.assets) c.assets(game);
    Code& code = game.AddCode("gml_RoomCC_rm_sizes_0_Create");
    c.setup(code, n);
    code.Call("get_timer", 0).PopVar(kGlobal, "t0");
    c.timed(code, n);
    code.Call("get_timer", 0).PushVar(kGlobal, "t0").Sub();
    // Fastest searches the log for this very label, so the two strings must change together.
    PrintLabelled(code, "us ");
    // Without this the room would go on running and the play would last until its timeout.
    code.CallAndDrop("game_end", 0);
    game.AddRoom("rm_sizes", code.Index());
    return game.Build();
}

// The fastest of five plays of the timed part, in microseconds; -1 when a play fails.
double Fastest(const std::vector<uint8_t>& container, const char* what)
{
    RunOptions options;
    // Ten minutes for each play, not for the five together.
    options.timeout = std::chrono::milliseconds(600000);
    if (const char* keep = std::getenv("BENCH_SIZES_KEEP")) {
        // The container as a file too, for a profiler to run.
        static int kept = 0;
        // The number counts the calls of Fastest in this process: unfiltered, case0 is the first
        // case at its small size, case1 the same at its large size, case2 the next case. A filter
        // changes which case gets which number. The folder must exist already, since a file that
        // cannot be opened is skipped silently.
        const std::string file = std::string(keep) + "/case" + std::to_string(kept++) + ".win";
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            std::fwrite(container.data(), 1, container.size(), f);
            std::fclose(f);
        }
    }
    double best = -1;
    for (int play = 0; play < 5; ++play) {
        const RunResult run = RunRunner(container, options);
        // The first "us " in the log is taken as the result, so nothing printed before it may
        // contain that text.
        const size_t at = run.log.find("us ");
        // One failed play gives up the whole measurement, whatever the earlier plays gave. The
        // check for a missing label also keeps the offset below from being computed from npos.
        if (run.ExitCode() != 0 || at == std::string::npos) {
            std::fprintf(stderr, "the play of %s failed:\n%s\n", what, run.Describe().c_str());
            return -1;
        }
        // Skips the three characters of the label; stod then reads the number and stops at the end
        // of it, so the rest of the log does no harm.
        const double us = std::stod(run.log.substr(at + 3));
        // The minimum is kept because other activity on the machine can only add time to a play.
        best = best < 0 ? us : std::min(best, us);
    }
    return best;
}

// The first number in /proc/loadavg is the average over the last minute. It is printed beside each
// result to show how busy the machine was; 0 also stands for a file that could not be read.
double LoadAverage()
{
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return load;
}

}  // namespace

// Exits with 0 when every case run kept to its limit, 1 as soon as a measurement fails and 2 when
// some ratio was too large. A filter that matches nothing runs nothing and gives 0.
int main(int argc, char** argv)
{
    const char* only = argc > 1 ? argv[1] : nullptr;
    bool allHeld = true;
    std::printf("%-62s %12s %12s %7s %6s  load\n", "case", "small us", "large us", "ratio", "work");
    for (const Case& c : Cases()) {
        if (only != nullptr && std::strstr(c.name, only) == nullptr) continue;
        const double small = Fastest(Game(c, c.small), c.name);
        const double large = Fastest(Game(c, c.large), c.name);
        // A time of 0 counts as a failure too, since no ratio can be formed from it.
        if (small <= 0 || large <= 0) return 1;
        const double ratio = large / std::max(small, 1.0);
        // With a work ratio of 10 the limit is 15: 200 us growing to 2900 us is 14.5 and holds,
        // 3100 us is 15.5 and is marked. The doubling merges have a limit of 12.
        const bool held = ratio <= 1.5 * c.workRatio;
        allHeld = allHeld && held;
        std::printf("%-62s %12.0f %12.0f %7.1f %6.0f  %.1f%s\n", c.name, small, large, ratio, c.workRatio, LoadAverage(),
                    held ? "" : "  <- out of proportion");
        // Cases can take minutes, so each line is pushed out at once even when the output goes to
        // a pipe or file.
        std::fflush(stdout);
    }

    // Here the filter is looked for inside "ds_map_create": "ds_map" or "create" runs the race,
    // "ds_map_write" does not.
    if (only == nullptr || std::strstr("ds_map_create", only) != nullptr) {
        // ds_map_create against ds_list_create, n = 200,000 each, alternating plays.
        const auto creations = [](const char* function) {
            // The two sizes stay 0 because the count is passed straight to Game; only the name and
            // the two functions are used.
            Case c{function, 0, 0, [](Code&, int) {}, [function](Code& code, int n) {
                       Loop(code, "i", n, [&code, function] { code.CallAndDrop(function, 0); });
                   }};
            return Game(c, 200000);
        };
        const double maps = Fastest(creations("ds_map_create"), "ds_map_create");
        const double lists = Fastest(creations("ds_list_create"), "ds_list_create");
        if (maps <= 0 || lists <= 0) return 1;
        // This ratio is for reading only: it has no limit and does not affect the exit code.
        std::printf("ds_map_create x 200000: %.0f us, ds_list_create x 200000: %.0f us, ratio %.2f (load %.1f)\n", maps,
                    lists, maps / std::max(lists, 1.0), LoadAverage());
    }
    return allHeld ? 0 : 2;
}
