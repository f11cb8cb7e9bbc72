// Loading a container from disk against reading the same file as `cat`
// does, warm cache. Each container is a small game plus one chunk that no
// loader claims, 1, 10 and 50 MB in all. Per size the counters give the
// time to read the file, to load the small game alone and to load the large
// one (file to walked chunks and back), and the ratio
//   (large load - small load) / read,
// which is what the chunk's bytes add to a start, in reads of the file
// (medians of the iterations).
//
// With ZB_LOAD_BENCH_RUNNER naming a runner executable, BM_RunnerAgainstRead
// times the same as a player would: the runner started on the game file,
// headless, to its exit.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/engine/container_loader.h"
#include "runner/engine/startup.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/constants.h"
#include "runner/object/object_runtime.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tools/container_writer/code_chunks.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/object_chunks.h"
#include "tools/container_writer/option_chunks.h"
#include "tools/container_writer/room_chunks.h"
#include "tests/vm/fibonacci_listing.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kMegabyte = size_t{1} << 20;

// A small game whose one room's creation code ends it, and with extra > 0
// one more chunk of the loader's table that nothing reads, so that the whole
// container is extra bytes long.
std::vector<uint8_t> WriteGame(size_t extra)
{
    constexpr int kVersion = 16;
    ContainerWriter writer;
    Gen8Header header;
    header.bytecodeVersion = kVersion;
    header.gameName = "LoadBench";
    header.roomOrder = {0};
    WriteGen8Chunk(writer, header);
    WriteOptnChunk(writer, OptionsChunk{});
    WriteLangChunk(writer, LanguageChunk{});
    WriteScptChunk(writer, {ScriptRecord{"fib", 1}});
    WriteTmlnChunk(writer, {});
    WriteObjtChunk(writer, kVersion, {});
    RoomRecord room;
    room.name = "rm_bench";
    room.creationCode = 0;
    WriteRoomChunk(writer, kVersion, {room});
    BytecodeBuilder ending;
    ending.Call(0, 0);  // game_end, through the FUNC chain
    ending.Popz(VM_TYPE_VARIABLE);
    ending.Exit();
    std::vector<uint32_t> endingWords;
    std::vector<uint32_t> fibWords;
    std::string error;
    if (!ending.Finish(&endingWords, &error) || !Bytecode_Assemble(kFibonacci, &fibWords, &error)) {
        throw std::runtime_error(error);
    }
    const std::vector<uint32_t> starts = WriteCodeChunk(
        writer, kVersion, {Bytecode_CodeRecord("gml_RoomCC_rm_bench_Create", endingWords), Bytecode_CodeRecord("gml_Script_fib", fibWords, 1, 1)});
    WriteVariChunk(writer, kVersion, VariablesChunk{});
    FunctionsChunk functions;
    functions.functions.push_back({"game_end", {starts[0]}});
    WriteFuncChunk(writer, kVersion, functions);
    writer.WriteStringPool();
    if (extra == 0) return writer.Finish();
    const size_t before = writer.Position() + 8;  // and the chunk header
    writer.BeginChunk("DAFL");
    std::vector<uint8_t> filler(extra - before);
    for (size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
    writer.PutBytes(filler);
    writer.EndChunk();
    std::vector<uint8_t> bytes = writer.Finish();
    if (bytes.size() != extra) throw std::runtime_error("the large container is not the asked size");
    return bytes;
}

class Files {
public:
    Files()
    {
        m_folder = fs::temp_directory_path() / ("zb_load_bench_" + std::to_string(getpid()));
        fs::create_directories(m_folder);
        // The header names a save area: keep it out of the user's.
        setenv("XDG_DATA_HOME", (m_folder / "save").c_str(), 1);
        Write("small.win", WriteGame(0));
    }
    ~Files()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    std::string Path(const std::string& name) const { return (m_folder / name).string(); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }

private:
    fs::path m_folder;
};

Files& TheFiles()
{
    static Files files;
    return files;
}

// As cat reads: one reused 128 KiB buffer until the end.
double ReadLikeCat(const std::string& path)
{
    static std::vector<char> buffer(128 * 1024);
    const Clock::time_point start = Clock::now();
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    size_t total = 0;
    for (ssize_t got = 0; (got = read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<size_t>(got);
    close(fd);
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Load(const std::string& path)
{
    const Clock::time_point start = Clock::now();
    // A turn of the runner: its start-up tables, the load, and the shutdown
    // that gives everything back.
    Code_Constant_Init();
    Variable_BuiltIn_Init();
    GameLaunch launch;
    launch.gameFile = path;
    LoadResult result = RunnerLoadGame(launch);
    if (result.ok) result = LoadGameData();
    if (!result.ok) throw std::runtime_error("the benchmark game did not load: " + result.message);
    Runner_FreeGame();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Medians: a busy machine's outliers move the mean of a difference far.
double Median(std::vector<double> times)
{
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
    return times[times.size() / 2];
}

void Report(benchmark::State& state, const std::vector<double>& read, const std::vector<double>& small,
            const std::vector<double>& large)
{
    const double r = Median(read);
    const double s = Median(small);
    const double l = Median(large);
    state.counters["read_ms"] = 1000 * r;
    state.counters["small_ms"] = 1000 * s;
    state.counters["load_ms"] = 1000 * l;
    state.counters["ratio"] = (l - s) / r;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * static_cast<int64_t>(kMegabyte));
}

void BM_LoadAgainstRead(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0)) * kMegabyte;
    const std::string small = TheFiles().Path("small.win");
    const std::string large = TheFiles().Write("large.win", WriteGame(size));
    // Warm the cache and the loader once.
    ReadLikeCat(large);
    Load(small);
    Load(large);
    std::vector<double> read;
    std::vector<double> loadSmall;
    std::vector<double> loadLarge;
    for (auto _ : state) {
        read.push_back(ReadLikeCat(large));
        loadSmall.push_back(Load(small));
        loadLarge.push_back(Load(large));
        state.SetIterationTime(loadLarge.back());
    }
    Report(state, read, loadSmall, loadLarge);
}

// Starts the runner on the game and waits for its exit.
double RunRunner(const std::string& runner, const std::string& game)
{
    const std::string log = TheFiles().Path("runner.log");
    std::vector<std::string> arguments = {runner, "-game", game, "-output", log, "-headless"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const Clock::time_point start = Clock::now();
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) throw std::runtime_error("cannot start " + runner);
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status)) throw std::runtime_error("the runner did not exit on its own");
    return seconds;
}

void BM_RunnerAgainstRead(benchmark::State& state)
{
    const char* runner = std::getenv("ZB_LOAD_BENCH_RUNNER");
    if (runner == nullptr) {
        state.SkipWithError("set ZB_LOAD_BENCH_RUNNER to the runner executable");
        return;
    }
    const size_t size = static_cast<size_t>(state.range(0)) * kMegabyte;
    const std::string small = TheFiles().Path("small.win");
    const std::string large = TheFiles().Write("large.win", WriteGame(size));
    ReadLikeCat(large);
    RunRunner(runner, small);
    RunRunner(runner, large);
    std::vector<double> read;
    std::vector<double> runSmall;
    std::vector<double> runLarge;
    for (auto _ : state) {
        read.push_back(ReadLikeCat(large));
        runSmall.push_back(RunRunner(runner, small));
        runLarge.push_back(RunRunner(runner, large));
        state.SetIterationTime(runLarge.back());
    }
    Report(state, read, runSmall, runLarge);
}

BENCHMARK(BM_LoadAgainstRead)->Arg(1)->Arg(10)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_RunnerAgainstRead)->Arg(1)->Arg(10)->Arg(50)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
