// Time to the first presented frame and resident memory at that frame,
// against LÖVE 11.4 loading the same texture pages, in the same run:
//
//  - "game": the game executable on its built-in container; LÖVE loads that
//    container's pages (taken out of gamedata/data.win).
//  - "55 pages": a runner container of 55 2048 x 2048 pages of the same kind
//    (the game's pages over again), 16 sprites on each, whose first room
//    draws sprites of three of them; LÖVE loads the 55 pages.
//  - "empty": a bytecode game with one empty room (no LÖVE counterpart).
//
// Every program runs in an offscreen SDL window on llvmpipe with the
// first_frame_shim library preloaded, which notes the clock and VmRSS at
// the first buffer swap and ends the process; the time counts from just
// before the spawn. Each case runs RUNS times (default 3), ours and LÖVE's
// taking turns, and the medians are printed with their ratios.
//
//   bench_first_frame [runs]      (ZB_BENCH_KEEP=1 keeps the containers and pages)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"

#ifndef ZB_SHIM
#error "ZB_SHIM must name the first-frame shim library"
#endif

namespace fs = std::filesystem;

namespace {

struct Sample {
    double ms = 0;
    double rssMb = 0;
};

int64_t Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}

bool IsPng(const std::vector<uint8_t>& b, size_t at) { return at + 8 <= b.size() && std::memcmp(b.data() + at, "\x89PNG\r\n\x1a\n", 8) == 0; }

// The length of the PNG at `at`, through its IEND chunk.
size_t PngLength(const std::vector<uint8_t>& b, size_t at)
{
    size_t p = at + 8;
    while (p + 12 <= b.size()) {
        const size_t length = static_cast<size_t>(b[p]) << 24 | static_cast<size_t>(b[p + 1]) << 16 | static_cast<size_t>(b[p + 2]) << 8 | b[p + 3];
        const bool end = std::memcmp(b.data() + p + 4, "IEND", 4) == 0;
        p += 12 + length;
        if (end) return p - at;
    }
    return b.size() - at;
}

// The PNG files of a container's TXTR chunk, in order.
std::vector<std::vector<uint8_t>> ContainerPages(const std::vector<uint8_t>& c)
{
    std::vector<std::vector<uint8_t>> pages;
    size_t at = 8;
    while (at + 8 <= c.size()) {
        const uint32_t length = U32(c, at + 4);
        if (std::memcmp(c.data() + at, "TXTR", 4) == 0) {
            const size_t data = at + 8;
            const uint32_t count = U32(c, data);
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t entry = U32(c, data + 4 + 4 * i);
                // The image offset is the entry's last field (8 or 12 bytes long).
                for (const size_t field : {size_t{4}, size_t{8}}) {
                    const uint32_t image = U32(c, entry + field);
                    if (IsPng(c, image)) {
                        pages.emplace_back(c.begin() + image, c.begin() + static_cast<ptrdiff_t>(image + PngLength(c, image)));
                        break;
                    }
                }
            }
        }
        at += 8 + length;
    }
    return pages;
}

// Runs a program to its first present; its environment adds to ours.
Sample RunToFirstFrame(const std::vector<std::string>& command, std::vector<std::string> environment)
{
    const std::string out = "/tmp/zb_first_frame_" + std::to_string(getpid()) + ".txt";
    std::remove(out.c_str());
    environment.insert(environment.end(), {"LD_PRELOAD=" ZB_SHIM, "ZB_FIRST_FRAME_OUT=" + out, "SDL_VIDEODRIVER=offscreen",
                                           "LIBGL_ALWAYS_SOFTWARE=1", "GALLIUM_DRIVER=llvmpipe", "SDL_AUDIODRIVER=dummy"});
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    std::vector<std::string> args = command;
    std::vector<char*> argv, envp;
    for (std::string& text : args) argv.push_back(text.data());
    argv.push_back(nullptr);
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int64_t start = Now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    long long at = 0;
    long rss = 0, peak = 0;
    FILE* file = std::fopen(out.c_str(), "r");
    const bool read = file != nullptr && std::fscanf(file, "%lld %ld %ld", &at, &rss, &peak) == 3;
    if (file != nullptr) std::fclose(file);
    std::remove(out.c_str());
    if (!read) {
        std::fprintf(stderr, "%s presented no frame (status %d)\n", argv[0], status);
        std::exit(2);
    }
    return Sample{static_cast<double>(at - start) / 1e6, static_cast<double>(rss) / 1024.0};
}

Sample Median(std::vector<Sample> samples)
{
    auto middle = [&](auto key) {
        std::vector<double> v;
        for (const Sample& s : samples) v.push_back(key(s));
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return Sample{middle([](const Sample& s) { return s.ms; }), middle([](const Sample& s) { return s.rssMb; })};
}

// 55 pages of the game's own (over again), 16 sprites of 512 x 512 on each;
// the first room shows one sprite of each of pages 0, 1 and 2.
std::vector<uint8_t> ManyPagesGame(const std::vector<std::vector<uint8_t>>& pages)
{
    BytecodeGame game;
    game.Header().windowWidth = 1024;
    game.Header().windowHeight = 768;
    std::vector<int> firstSprites;
    for (size_t p = 0; p < pages.size(); ++p) {
        const int page = game.AddTexturePage(pages[p]);
        for (int cell = 0; cell < 16; ++cell) {
            const auto x = static_cast<int16_t>((cell % 4) * 512), y = static_cast<int16_t>((cell / 4) * 512);
            const int entry = game.AddPageEntry(TexturePageEntry{x, y, 512, 512, 0, 0, 512, 512, 512, 512, static_cast<int16_t>(page)});
            SpriteRecord sprite;
            sprite.name = "sPage" + std::to_string(p) + "_" + std::to_string(cell);
            sprite.width = sprite.height = 512;
            const int index = game.AddSprite(sprite, {entry});
            if (cell == 0) firstSprites.push_back(index);
        }
    }
    const int room = game.AddRoom("rm_first");
    game.Room(room).width = 1024;
    game.Room(room).height = 768;
    for (int i = 0; i < 3; ++i) {
        const int object = game.AddObject("oShow" + std::to_string(i));
        game.Object(object).sprite = firstSprites[static_cast<size_t>(i)];
        game.AddInstance(room, object, i * 300, 100);
    }
    return game.Build();
}

std::vector<uint8_t> EmptyGame()
{
    BytecodeGame game;
    game.AddRoom("rm_empty");
    return game.Build();
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 3);
    const fs::path work = fs::temp_directory_path() / ("zb_first_frame_" + std::to_string(getpid()));
    fs::create_directories(work);

    const std::vector<uint8_t> container = ReadFile(ZB_GAME_DATA);
    const std::vector<std::vector<uint8_t>> gamePages = ContainerPages(container);
    if (gamePages.empty()) {
        std::fprintf(stderr, "no texture pages in %s\n", ZB_GAME_DATA);
        return 2;
    }
    std::vector<std::vector<uint8_t>> manyPages;
    for (size_t i = 0; i < 55; ++i) manyPages.push_back(gamePages[i % gamePages.size()]);
    auto writePages = [&](const std::string& name, const std::vector<std::vector<uint8_t>>& pages) {
        const fs::path dir = work / name;
        fs::create_directories(dir);
        for (size_t i = 0; i < pages.size(); ++i) WriteFile(dir / ("page_" + std::to_string(i) + ".png"), pages[i]);
        return dir;
    };
    const fs::path gameDir = writePages("game", gamePages);
    const fs::path manyDir = writePages("many", manyPages);
    const fs::path manyGame = work / "many.win", emptyGame = work / "empty.win";
    WriteFile(manyGame, ManyPagesGame(manyPages));
    WriteFile(emptyGame, EmptyGame());

    auto love = [&](const fs::path& dir, size_t count) {
        return RunToFirstFrame({"love", ZB_LOVE_ANCHOR},
                               {"PAGES_DIR=" + dir.string(), "PAGE_COUNT=" + std::to_string(count), "WINDOW_WIDTH=1024", "WINDOW_HEIGHT=768"});
    };
    struct Case {
        const char* name;
        std::vector<std::string> ours;
        fs::path pages;
        size_t count;
    };
    const Case cases[] = {
        {"game (its container)", {ZB_GAME_EXECUTABLE}, gameDir, gamePages.size()},
        {"55 pages", {ZB_RUNNER_EXECUTABLE, "-game", manyGame.string()}, manyDir, manyPages.size()},
        {"empty bytecode game", {ZB_RUNNER_EXECUTABLE, "-game", emptyGame.string()}, {}, 0},
    };
    std::printf("first presented frame, offscreen llvmpipe, median of %d runs\n", runs);
    std::printf("%-22s %6s %10s %10s %8s %10s %10s %8s\n", "case", "pages", "ours ms", "love ms", "ratio", "ours MB", "love MB", "ratio");
    for (const Case& c : cases) {
        std::vector<Sample> ours, theirs;
        for (int r = 0; r < runs; ++r) {
            ours.push_back(RunToFirstFrame(c.ours, {}));
            if (c.count > 0) theirs.push_back(love(c.pages, c.count));
        }
        const Sample o = Median(ours);
        if (theirs.empty()) {
            std::printf("%-22s %6s %10.1f %10s %8s %10.1f %10s %8s\n", c.name, "-", o.ms, "-", "-", o.rssMb, "-", "-");
        } else {
            const Sample l = Median(theirs);
            std::printf("%-22s %6zu %10.1f %10.1f %8.2f %10.1f %10.1f %8.2f\n", c.name, c.count, o.ms, l.ms, o.ms / l.ms, o.rssMb, l.rssMb,
                        o.rssMb / l.rssMb);
        }
        std::fflush(stdout);
    }
    if (std::getenv("ZB_BENCH_KEEP") != nullptr) std::printf("containers and pages kept in %s\n", work.c_str());
    else fs::remove_all(work);
    return 0;
}
