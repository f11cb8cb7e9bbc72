// The interpreter against lua5.4 on one program, in the same run: the room's
// creation code sums i mod 7 over locals for i = 1 .. count, then prints the
// naive recursive Fibonacci of n, computed by a one-argument script. The
// runner plays the container as a process (load and run), lua5.4 runs
// lua/sum_and_fib.lua; each is timed best of several and both results are
// checked against each other. Both are started and waited for alike, the
// wait blocking, so neither side's time carries polling.
//
//   bench_interpreter_vs_lua [count [n [repetitions]]]
//
// With ZB_BENCH_SAVE_GAME=FILE it only writes the container there (to
// profile the runner on it); with ZB_BENCH_PARTS set it also times the
// start, the loop and Fibonacci apart.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"

#ifndef ZB_LUA_SOURCE
#error "ZB_LUA_SOURCE must name the Lua source of the benchmark"
#endif

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> BuildGame(int32_t count, int32_t n)
{
    BytecodeGame game;
    // fib(n): if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2)
    BytecodeGame::Code& fib = game.AddCode("gml_Script_fib");
    BytecodeBuilder::Label recurse = fib.Asm().NewLabel();
    fib.PushBuiltin("argument0");
    fib.Asm().PushImmediate(2);
    fib.Asm().Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess);
    fib.Asm().Branch(OP_BF, recurse);
    fib.PushBuiltin("argument0").Ret();
    fib.Asm().Bind(recurse);
    fib.PushBuiltin("argument0");
    fib.Asm().PushImmediate(1);
    fib.Asm().Op(OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    fib.Call("fib", 1);
    fib.PushBuiltin("argument0");
    fib.Asm().PushImmediate(2);
    fib.Asm().Op(OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    fib.Call("fib", 1);
    fib.Add().Ret();
    game.AddScript("fib", fib.Index());

    // var sum = 0, i = 1; while (i <= count) { sum += i mod 7; i += 1 }
    // show_debug_message(sum); show_debug_message(fib(n)); game_end()
    BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_bench_Create");
    BytecodeBuilder& a = create.Asm();
    create.PushInt(0).PopVar(kLocal, "sum");
    create.PushInt(1).PopVar(kLocal, "i");
    BytecodeBuilder::Label loop = a.NewLabel();
    BytecodeBuilder::Label done = a.NewLabel();
    a.Bind(loop);
    create.PushVar(kLocal, "i");
    a.PushConstInt32(count);
    a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLessEqual);
    a.Branch(OP_BF, done);
    create.PushVar(kLocal, "sum").PushVar(kLocal, "i");
    a.PushImmediate(7);
    a.Op(OP_MOD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    create.Add().PopVar(kLocal, "sum");
    create.PushVar(kLocal, "i");
    a.PushImmediate(1);
    a.Op(OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    create.PopVar(kLocal, "i");
    a.Branch(OP_B, loop);
    a.Bind(done);
    create.PushVar(kLocal, "sum").PrintTop();
    create.PushInt(n).Call("fib", 1).PrintTop();
    create.CallAndDrop("game_end", 0);
    game.AddRoom("rm_bench", create.Index());
    return game.Build();
}

// The two numbers the program prints, as text lines.
std::string Expected(int32_t count, int32_t n)
{
    int64_t sum = 0;
    for (int64_t i = 1; i <= count; ++i) sum += i % 7;
    int64_t a = 0, b = 1;
    for (int32_t k = 0; k < n; ++k) {
        const int64_t next = a + b;
        a = b;
        b = next;
    }
    return std::to_string(sum) + "\n" + std::to_string(a) + "\n";
}

struct Timed {
    double seconds;
    std::string output;
};

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Starts a program with its output in outPath and waits for it, blocking:
// both sides are measured this same way, from the spawn to the wait's return.
// Returns the seconds taken, or exits when the program cannot start or fails.
double SpawnAndWait(std::vector<std::string> arguments, const std::vector<std::string>& environment,
                    const std::string& outPath, const char* directory)
{
    std::vector<char*> argv;
    for (std::string& text : arguments) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = environment;
    std::vector<char*> envp;
    for (std::string& text : envCopy) envp.push_back(text.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (outPath + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (directory != nullptr) posix_spawn_file_actions_addchdir_np(&actions, directory);
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(2);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d):\n%s\n%s\n", argv[0], status, ReadText(outPath).c_str(),
                     ReadText(outPath + ".err").c_str());
        std::exit(2);
    }
    std::remove((outPath + ".err").c_str());
    return seconds;
}

std::vector<std::string> InheritedEnvironment()
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    return environment;
}

Timed RunLua(const std::string& folder, int32_t count, int32_t n)
{
    const std::string out = folder + "/lua.txt";
    const double seconds = SpawnAndWait({"lua5.4", ZB_LUA_SOURCE, std::to_string(count), std::to_string(n)},
                                        InheritedEnvironment(), out, nullptr);
    return {seconds, ReadText(out)};
}

// The runner as the end-to-end tests start it: offscreen video, dummy audio,
// software GL, headless, in a folder of its own holding the game.
Timed RunGame(const std::string& folder)
{
    const std::string log = folder + "/log.txt";
    // The runner appends to its log.
    std::remove(log.c_str());
    std::vector<std::string> environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                            "LIBGL_ALWAYS_SOFTWARE=1",   "GALLIUM_DRIVER=llvmpipe",
                                            "MESA_SHADER_CACHE_DISABLE=true", "XDG_DATA_HOME=" + folder + "/data",
                                            "XDG_CACHE_HOME=" + folder + "/cache", "HOME=" + folder};
    if (const char* path = std::getenv("PATH")) environment.push_back(std::string("PATH=") + path);
    const double seconds = SpawnAndWait({ZB_RUNNER_EXECUTABLE, "-game", folder + "/game.win", "-output", log, "-headless"},
                                        environment, folder + "/stdout.txt", folder.c_str());
    // The log also carries the runner's own lines; keep the two numbers.
    std::string numbers;
    std::istringstream lines(ReadText(log));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) numbers += line + "\n";
    }
    return {seconds, numbers};
}

// Best-of times of both sides on the program for (count, n), each result
// checked; false when a side printed something else.
struct Pair {
    double runner;
    double lua;
};
bool Compare(int32_t count, int32_t n, int repetitions, Pair& best)
{
    const std::vector<uint8_t> container = BuildGame(count, n);
    const std::string expected = Expected(count, n);
    std::string folder = (std::filesystem::temp_directory_path() / "zb_bench_lua_XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a folder for the game\n");
        std::exit(2);
    }
    std::ofstream(folder + "/game.win", std::ios::binary)
        .write(reinterpret_cast<const char*>(container.data()), static_cast<std::streamsize>(container.size()));
    best = {1e30, 1e30};
    for (int k = 0; k < repetitions; ++k) {
        const Timed game = RunGame(folder);
        const Timed lua = RunLua(folder, count, n);
        if (game.output != expected || lua.output != expected) {
            std::fprintf(stderr, "wrong results: expected\n%srunner\n%slua5.4\n%s", expected.c_str(),
                         game.output.c_str(), lua.output.c_str());
            std::filesystem::remove_all(folder);
            return false;
        }
        best.runner = std::min(best.runner, game.seconds);
        best.lua = std::min(best.lua, lua.seconds);
    }
    std::filesystem::remove_all(folder);
    return true;
}

}  // namespace

// With ZB_BENCH_PARTS set it also times the parts apart: each side's start
// and end alone (count 1, fib(1)), the loop alone and Fibonacci alone, and
// prints each part's time with the start taken off.
int main(int argc, char** argv)
{
    const int32_t count = argc > 1 ? std::atoi(argv[1]) : 30000000;
    const int32_t n = argc > 2 ? std::atoi(argv[2]) : 32;
    const int repetitions = argc > 3 ? std::atoi(argv[3]) : 3;
    if (const char* save = std::getenv("ZB_BENCH_SAVE_GAME")) {
        const std::vector<uint8_t> container = BuildGame(count, n);
        std::ofstream(save, std::ios::binary).write(reinterpret_cast<const char*>(container.data()),
                                                    static_cast<std::streamsize>(container.size()));
        return 0;
    }
    Pair whole{};
    if (!Compare(count, n, repetitions, whole)) return 1;
    std::printf("sum of i mod 7 for i = 1..%d, then fib(%d); best of %d\n", count, n, repetitions);
    std::printf("runner  %8.3f s\n", whole.runner);
    std::printf("lua5.4  %8.3f s\n", whole.lua);
    std::printf("ratio   %8.2f (runner / lua5.4)\n", whole.runner / whole.lua);
    if (std::getenv("ZB_BENCH_PARTS") == nullptr) return 0;
    Pair start{}, loop{}, fib{};
    if (!Compare(1, 1, repetitions, start) || !Compare(count, 1, repetitions, loop) || !Compare(1, n, repetitions, fib)) {
        return 1;
    }
    std::printf("%-8s %8s %8s %8s\n", "part", "runner", "lua5.4", "ratio");
    std::printf("%-8s %8.3f %8.3f\n", "start", start.runner, start.lua);
    const auto part = [&](const char* name, const Pair& p) {
        const double runner = p.runner - start.runner, lua = p.lua - start.lua;
        std::printf("%-8s %8.3f %8.3f %8.2f\n", name, runner, lua, runner / lua);
    };
    part("loop", loop);
    part("fib", fib);
    return 0;
}
