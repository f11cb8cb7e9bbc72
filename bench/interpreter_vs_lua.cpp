// The interpreter against Lua 5.4 and LuaJIT's interpreter (luajit -joff) on
// a suite of programs of different shapes, each in the same run: the runner
// plays a writer-made container as a process (load, run, quit) and each Lua
// runs lua/suite.lua on the same computation. Every side's result is checked
// against the one computed here; each time is the best of several, less that
// side's start (the same program with a count of 0).
//
//   bench_interpreter_vs_lua [scale [repetitions [program ...]]]
//
// scale multiplies every program's count (1 by default). With
// ZB_BENCH_SAVE_GAME=FOLDER it only writes each program's container there
// (PROGRAM.win, to profile the runner on it).
//
// Programs, each in two forms (see Form): NAME as our own tests spell it,
// NAME.c as the game format's compiler writes the same source.
//   locals   sum of i mod 7 over locals, i read through conv.v.d and compared
//            with a real constant (set.d.d), i += 1.0 (add.d.v); in the
//            compiler's form i += 1 (add.i.v), so i and the sum stay integers
//   count    for (i = 0; i < n; i += 1) sum += i mod 7 with n a local; Lua
//            runs it as its numeric for
//   globals  the same loop on globals
//   self     the same loop on an instance's own variables
//   with     with (oItem) v += r mod 3 over 100 instances, for r = 1 .. count
//   calls    sum = add2(sum, i mod 7), a two-argument script
//   arrays   a[i mod 100] += i mod 13 over a local array, then its sum
//   strings  ten "ab" appended to "", count times; the lengths summed
//   fib      the naive recursive Fibonacci of count (one-argument script)
// A geometric mean is printed for each form.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"

#ifndef ZB_LUA_SOURCE
#error "ZB_LUA_SOURCE must name the Lua source of the benchmark"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using Code = BytecodeGame::Code;
using Label = BytecodeBuilder::Label;

// How a program's constants, counters and comparisons are spelled.
//   ours      small constants as pushi.e; the sum loops count with a real
//             (push.d 1.0; add.d.v); fib compares its argument as pushi.e 2;
//             set.i.v; the inner loops compare the same way.
//   compiler  as the game format's compiler writes the same source: every
//             integer constant a 32-bit push.i, counters stepped with
//             push.i 1; add.i.v (so they stay integers), and every comparison
//             with a constant made on reals: push.v x; conv.v.d; push.d K;
//             set.d.d.
enum class Form { kOurs, kCompiler };

// An integer constant: pushi.e in our form, push.i in the compiler's.
void IntConst(Code& c, Form form, int16_t value)
{
    if (form == Form::kCompiler) {
        c.Asm().PushConstInt32(value);
    } else {
        c.Asm().PushImmediate(value);
    }
}

// scope.name += step (an int32 constant).
void Increment(Code& c, Form form, int32_t scope, const std::string& name, int16_t step)
{
    c.PushVar(scope, name);
    IntConst(c, form, step);
    c.Asm().Op(OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    c.PopVar(scope, name);
}

// value on the stack mod m (an int32 constant).
void Mod(Code& c, Form form, int16_t m)
{
    IntConst(c, form, m);
    c.Asm().Op(OP_MOD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
}

// Binds top, then appends while (scope.name < bound): in our form the
// variable against an int32 constant (set.i.v), in the compiler's as reals.
Label WhileBelow(Code& c, Form form, int32_t scope, const std::string& name, int16_t bound, Label top)
{
    BytecodeBuilder& a = c.Asm();
    const Label done = a.NewLabel();
    a.Bind(top);
    c.PushVar(scope, name);
    if (form == Form::kCompiler) {
        a.Op(OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE);
        a.PushDouble(bound);
        a.Op(OP_SET, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE, kLess);
    } else {
        a.PushImmediate(bound);
        a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess);
    }
    a.Branch(OP_BF, done);
    return done;
}

// sum = 0; i = 1; while (i <= count) { sum = sum + i mod 7; i += 1 } print(sum)
// Our form steps i by the real 1.0, the compiler's by the integer 1.
void SumLoop(Code& c, Form form, int32_t scope, int64_t count)
{
    BytecodeBuilder& a = c.Asm();
    c.PushInt(0).PopVar(scope, "sum");
    c.PushInt(1).PopVar(scope, "i");
    const Label top = a.NewLabel();
    const Label done = WhileAtMost(c, scope, "i", static_cast<double>(count), top);
    c.PushVar(scope, "sum").PushVar(scope, "i");
    Mod(c, form, 7);
    c.Add().PopVar(scope, "sum");
    if (form == Form::kCompiler) {
        Increment(c, form, scope, "i", 1);
    } else {
        c.PushVar(scope, "i");
        a.PushDouble(1.0);
        a.Op(OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE);
        c.PopVar(scope, "i");
    }
    a.Branch(OP_B, top);
    a.Bind(done);
    c.PushVar(scope, "sum").PrintTop();
}

void End(Code& c) { c.CallAndDrop("game_end", 0); }

// for (i = 0; i < n; i += 1) sum += i mod 7, the bound n a local: the test
// compares two locals (push.v; push.v; set.v.v lt; bf), raced against Lua's
// numeric for.
void BuildCount(BytecodeGame& game, Form form, int64_t count)
{
    Code& create = game.AddCode("gml_RoomCC_rm_bench_Create");
    BytecodeBuilder& a = create.Asm();
    create.PushInt(0).PopVar(kLocal, "sum");
    create.PushInt(static_cast<int32_t>(count)).PopVar(kLocal, "n");
    create.PushInt(0).PopVar(kLocal, "i");
    const Label top = a.NewLabel();
    const Label done = a.NewLabel();
    a.Bind(top);
    create.PushVar(kLocal, "i").PushVar(kLocal, "n");
    a.Op(OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kLess);
    a.Branch(OP_BF, done);
    create.PushVar(kLocal, "sum").PushVar(kLocal, "i");
    Mod(create, form, 7);
    create.Add().PopVar(kLocal, "sum");
    Increment(create, form, kLocal, "i", 1);
    a.Branch(OP_B, top);
    a.Bind(done);
    create.PushVar(kLocal, "sum").PrintTop();
    End(create);
    game.AddRoom("rm_bench", create.Index());
}

void BuildLocals(BytecodeGame& game, Form form, int64_t count)
{
    Code& create = game.AddCode("gml_RoomCC_rm_bench_Create");
    SumLoop(create, form, kLocal, count);
    End(create);
    game.AddRoom("rm_bench", create.Index());
}

void BuildGlobals(BytecodeGame& game, Form form, int64_t count)
{
    Code& create = game.AddCode("gml_RoomCC_rm_bench_Create");
    SumLoop(create, form, kGlobal, count);
    End(create);
    game.AddRoom("rm_bench", create.Index());
}

void BuildSelf(BytecodeGame& game, Form form, int64_t count)
{
    Code& create = game.AddCode("gml_Object_oBench_Create_0");
    SumLoop(create, form, kSelf, count);
    End(create);
    const int object = game.AddObject("oBench", {{ev_create, 0, create.Index()}});
    const int room = game.AddRoom("rm_bench");
    game.AddInstance(room, object);
}

void BuildWith(BytecodeGame& game, Form form, int64_t count)
{
    Code& itemCreate = game.AddCode("gml_Object_oItem_Create_0");
    itemCreate.PushInt(0).PopVar(kSelf, "v");
    const int item = game.AddObject("oItem", {{ev_create, 0, itemCreate.Index()}});
    Code& create = game.AddCode("gml_RoomCC_rm_bench_Create");
    BytecodeBuilder& a = create.Asm();
    create.PushInt(1).PopVar(kLocal, "r");
    const Label top = a.NewLabel();
    const Label done = WhileAtMost(create, kLocal, "r", static_cast<double>(count), top);
    WithObject(create, item, [&] {
        create.PushVar(kSelf, "v").PushVar(kLocal, "r");
        Mod(create, form, 3);
        create.Add().PopVar(kSelf, "v");
    });
    Increment(create, form, kLocal, "r", 1);
    a.Branch(OP_B, top);
    a.Bind(done);
    create.PushInt(0).PopVar(kLocal, "total");
    WithObject(create, item, [&] { create.PushVar(kLocal, "total").PushVar(kSelf, "v").Add().PopVar(kLocal, "total"); });
    create.PushVar(kLocal, "total").PrintTop();
    End(create);
    const int room = game.AddRoom("rm_bench", create.Index());
    for (int k = 0; k < 100; ++k) game.AddInstance(room, item, k, 0);
}

void BuildCalls(BytecodeGame& game, Form form, int64_t count)
{
    Code& add2 = game.AddCode("gml_Script_add2");
    add2.PushBuiltin("argument0").PushBuiltin("argument1").Add().Ret();
    game.AddScript("add2", add2.Index());
    Code& create = game.AddCode("gml_RoomCC_rm_bench_Create");
    BytecodeBuilder& a = create.Asm();
    create.PushInt(0).PopVar(kLocal, "sum");
    create.PushInt(1).PopVar(kLocal, "i");
    const Label top = a.NewLabel();
    const Label done = WhileAtMost(create, kLocal, "i", static_cast<double>(count), top);
    create.PushVar(kLocal, "i");
    Mod(create, form, 7);
    create.PushVar(kLocal, "sum").Call("add2", 2).PopVar(kLocal, "sum");
    Increment(create, form, kLocal, "i", 1);
    a.Branch(OP_B, top);
    a.Bind(done);
    create.PushVar(kLocal, "sum").PrintTop();
    End(create);
    game.AddRoom("rm_bench", create.Index());
}

// The int32 index i mod m on the stack.
void IndexOf(Code& c, Form form, const std::string& name, int16_t m)
{
    c.PushVar(kLocal, name);
    Mod(c, form, m);
    c.Asm().Op(OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32);
}

void BuildArrays(BytecodeGame& game, Form form, int64_t count)
{
    Code& create = game.AddCode("gml_RoomCC_rm_bench_Create");
    BytecodeBuilder& a = create.Asm();
    // for (j = 0; j < 100; j++) a[j] = j
    create.PushInt(0).PopVar(kLocal, "j");
    const Label fill = a.NewLabel();
    const Label filled = WhileBelow(create, form, kLocal, "j", 100, fill);
    create.PushVar(kLocal, "j");
    IndexOf(create, form, "j", 100);
    create.PopVarArray(kLocal, "a");
    Increment(create, form, kLocal, "j", 1);
    a.Branch(OP_B, fill);
    a.Bind(filled);
    create.PushInt(1).PopVar(kLocal, "i");
    const Label top = a.NewLabel();
    const Label done = WhileAtMost(create, kLocal, "i", static_cast<double>(count), top);
    IndexOf(create, form, "i", 100);
    create.PushVarArray(kLocal, "a");
    create.PushVar(kLocal, "i");
    Mod(create, form, 13);
    create.Add();
    IndexOf(create, form, "i", 100);
    create.PopVarArray(kLocal, "a");
    Increment(create, form, kLocal, "i", 1);
    a.Branch(OP_B, top);
    a.Bind(done);
    // total = sum of a[j]
    create.PushInt(0).PopVar(kLocal, "total");
    create.PushInt(0).PopVar(kLocal, "j");
    const Label sum = a.NewLabel();
    const Label summed = WhileBelow(create, form, kLocal, "j", 100, sum);
    create.PushVar(kLocal, "total");
    IndexOf(create, form, "j", 100);
    create.PushVarArray(kLocal, "a").Add().PopVar(kLocal, "total");
    Increment(create, form, kLocal, "j", 1);
    a.Branch(OP_B, sum);
    a.Bind(summed);
    create.PushVar(kLocal, "total").PrintTop();
    End(create);
    game.AddRoom("rm_bench", create.Index());
}

void BuildStrings(BytecodeGame& game, Form form, int64_t count)
{
    Code& create = game.AddCode("gml_RoomCC_rm_bench_Create");
    BytecodeBuilder& a = create.Asm();
    create.PushInt(0).PopVar(kLocal, "total");
    create.PushInt(1).PopVar(kLocal, "i");
    const Label top = a.NewLabel();
    const Label done = WhileAtMost(create, kLocal, "i", static_cast<double>(count), top);
    create.PushText("").PopVar(kLocal, "s");
    create.PushInt(0).PopVar(kLocal, "j");
    const Label inner = a.NewLabel();
    const Label innerDone = WhileBelow(create, form, kLocal, "j", 10, inner);
    create.PushVar(kLocal, "s").PushText("ab").Add().PopVar(kLocal, "s");
    Increment(create, form, kLocal, "j", 1);
    a.Branch(OP_B, inner);
    a.Bind(innerDone);
    create.PushVar(kLocal, "total").PushVar(kLocal, "s").Call("string_length", 1).Add().PopVar(kLocal, "total");
    Increment(create, form, kLocal, "i", 1);
    a.Branch(OP_B, top);
    a.Bind(done);
    create.PushVar(kLocal, "total").PrintTop();
    End(create);
    game.AddRoom("rm_bench", create.Index());
}

// fib(n): if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2).
// The compiler's form reads the argument for the comparison through conv.v.d
// and compares with the real 2.0.
void BuildFib(BytecodeGame& game, Form form, int64_t n)
{
    Code& fib = game.AddCode("gml_Script_fib");
    BytecodeBuilder& a = fib.Asm();
    const Label recurse = a.NewLabel();
    fib.PushBuiltin("argument0");
    if (form == Form::kCompiler) {
        a.Op(OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE);
        a.PushDouble(2.0);
        a.Op(OP_SET, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE, kLess);
    } else {
        a.PushImmediate(2);
        a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess);
    }
    a.Branch(OP_BF, recurse);
    fib.PushBuiltin("argument0").Ret();
    a.Bind(recurse);
    for (int16_t back : {1, 2}) {
        fib.PushBuiltin("argument0");
        IntConst(fib, form, back);
        a.Op(OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE);
        fib.Call("fib", 1);
    }
    fib.Add().Ret();
    game.AddScript("fib", fib.Index());
    Code& create = game.AddCode("gml_RoomCC_rm_bench_Create");
    create.PushInt(static_cast<int32_t>(n)).Call("fib", 1).PrintTop();
    End(create);
    game.AddRoom("rm_bench", create.Index());
}

int64_t SumMod7(int64_t count)
{
    int64_t sum = 0;
    for (int64_t i = 1; i <= count; ++i) sum += i % 7;
    return sum;
}

using Builder = void (*)(BytecodeGame&, Form, int64_t);

struct Shape {
    const char* name;
    int64_t count;  // at scale 1
    Builder build;
    std::function<int64_t(int64_t)> expected;
};

struct Program {
    std::string name;  // the shape's name; "NAME.c" in the compiler's form
    std::string luaName;  // the Lua program computing the same
    int64_t count;
    Builder build;
    Form form;
    std::function<int64_t(int64_t)> expected;
};

// Every shape in our form, then every shape in the compiler's.
std::vector<Program> Programs()
{
    const std::vector<Shape> shapes = {
        {"locals", 20000000, BuildLocals, SumMod7},
        {"count", 20000000, BuildCount, [](int64_t count) { return SumMod7(count - 1); }},
        {"globals", 20000000, BuildGlobals, SumMod7},
        {"self", 20000000, BuildSelf, SumMod7},
        {"with", 100000, BuildWith,
         [](int64_t count) {
             int64_t perItem = 0;
             for (int64_t r = 1; r <= count; ++r) perItem += r % 3;
             return perItem * 100;
         }},
        {"calls", 10000000, BuildCalls, SumMod7},
        {"arrays", 10000000, BuildArrays,
         [](int64_t count) {
             int64_t total = 99 * 100 / 2;
             for (int64_t i = 1; i <= count; ++i) total += i % 13;
             return total;
         }},
        {"strings", 1000000, BuildStrings, [](int64_t count) { return count * 20; }},
        {"fib", 30, BuildFib,
         [](int64_t n) {
             int64_t a = 0, b = 1;
             for (int64_t k = 0; k < n; ++k) {
                 const int64_t next = a + b;
                 a = b;
                 b = next;
             }
             return a;
         }},
    };
    std::vector<Program> programs;
    for (const Form form : {Form::kOurs, Form::kCompiler}) {
        for (const Shape& s : shapes) {
            const bool compiler = form == Form::kCompiler;
            programs.push_back({std::string(s.name) + (compiler ? ".c" : ""), std::string(s.name) + (compiler ? "_c" : ""),
                                s.count, s.build, form, s.expected});
        }
    }
    return programs;
}

std::vector<uint8_t> BuildGame(const Program& program, int64_t count)
{
    BytecodeGame game;
    program.build(game, program.form, count);
    return game.Build();
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Starts a program with its output in outPath and waits for it, blocking:
// every side is measured this same way, from the spawn to the wait's return.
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

struct Timed {
    double seconds;
    std::string output;
};

// One Lua (lua5.4, or luajit with its compiler off) on the program.
Timed RunLua(const std::vector<std::string>& command, const std::string& folder, const char* name, int64_t count)
{
    const std::string out = folder + "/lua.txt";
    std::vector<std::string> arguments = command;
    arguments.insert(arguments.end(), {ZB_LUA_SOURCE, name, std::to_string(count)});
    const double seconds = SpawnAndWait(arguments, InheritedEnvironment(), out, nullptr);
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
    // The log also carries the runner's own lines; keep the numbers.
    std::string numbers;
    std::istringstream lines(ReadText(log));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) numbers += line + "\n";
    }
    return {seconds, numbers};
}

const std::vector<std::string> kLua54 = {"lua5.4"};
const std::vector<std::string> kLuaJitInterpreter = {"luajit", "-joff"};

struct Times {
    double runner = 1e30;
    double lua = 1e30;
    double luajit = 1e30;
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Best-of times of the three sides on the program at count, each result
// checked; exits when a side printed something else.
Times Race(const Program& program, int64_t count, int repetitions)
{
    const std::string expected = std::to_string(program.expected(count)) + "\n";
    std::string folder = (std::filesystem::temp_directory_path() / "zb_bench_lua_XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a folder for the game\n");
        std::exit(2);
    }
    WriteFile(folder + "/game.win", BuildGame(program, count));
    Times best;
    for (int k = 0; k < repetitions; ++k) {
        const Timed game = RunGame(folder);
        const Timed lua = RunLua(kLua54, folder, program.luaName.c_str(), count);
        const Timed jit = RunLua(kLuaJitInterpreter, folder, program.luaName.c_str(), count);
        if (game.output != expected || lua.output != expected || jit.output != expected) {
            std::fprintf(stderr, "%s: wrong results: expected\n%srunner\n%slua5.4\n%sluajit -joff\n%s", program.name.c_str(),
                         expected.c_str(), game.output.c_str(), lua.output.c_str(), jit.output.c_str());
            std::filesystem::remove_all(folder);
            std::exit(1);
        }
        best.runner = std::min(best.runner, game.seconds);
        best.lua = std::min(best.lua, lua.seconds);
        best.luajit = std::min(best.luajit, jit.seconds);
    }
    std::filesystem::remove_all(folder);
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<Program> programs = Programs();
    if (argc > 3) {
        std::vector<Program> chosen;
        for (int k = 3; k < argc; ++k) {
            for (const Program& p : programs) {
                if (p.name == argv[k]) chosen.push_back(p);
            }
        }
        programs = chosen;
    }
    const auto countOf = [&](const Program& p) {
        // Fibonacci's count is its n: the scale adds to it instead.
        if (p.luaName.rfind("fib", 0) == 0) return p.count + static_cast<int64_t>(std::lround(std::log2(scale)));
        return std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(p.count) * scale));
    };
    if (const char* save = std::getenv("ZB_BENCH_SAVE_GAME")) {
        for (const Program& p : programs) WriteFile(std::string(save) + "/" + p.name + ".win", BuildGame(p, countOf(p)));
        return 0;
    }
    std::printf("best of %d, each side's start (count 0) taken off\n", repetitions);
    std::printf("%-9s %10s %8s %8s %8s %8s %8s\n", "program", "count", "runner", "lua5.4", "luajit", "/lua5.4",
                "/luajit");
    // Geometric means for each form: [0] ours, [1] the compiler's.
    double logLua[2] = {0, 0}, logJit[2] = {0, 0};
    int counted[2] = {0, 0};
    for (const Program& p : programs) {
        const Times start = Race(p, 0, repetitions);
        const Times whole = Race(p, countOf(p), repetitions);
        const double runner = std::max(1e-4, whole.runner - start.runner);
        const double lua = std::max(1e-4, whole.lua - start.lua);
        const double jit = std::max(1e-4, whole.luajit - start.luajit);
        std::printf("%-9s %10lld %8.3f %8.3f %8.3f %8.2f %8.2f\n", p.name.c_str(), static_cast<long long>(countOf(p)),
                    runner, lua, jit, runner / lua, runner / jit);
        std::fflush(stdout);
        const int f = p.form == Form::kCompiler ? 1 : 0;
        logLua[f] += std::log(runner / lua);
        logJit[f] += std::log(runner / jit);
        ++counted[f];
    }
    for (int f = 0; f < 2; ++f) {
        if (counted[f] == 0) continue;
        std::printf("%-9s %10s %8s %8s %8s %8.2f %8.2f\n", f == 0 ? "geomean" : "geomean.c", "", "", "", "",
                    std::exp(logLua[f] / counted[f]), std::exp(logJit[f] / counted[f]));
    }
    return 0;
}
