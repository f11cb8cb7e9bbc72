// A soak of the runner executable: a bytecode game that, every frame, makes
// and frees one of every resource kind a game can make (data structures,
// byte buffers, buffer sounds, one of them played, a play queue, an
// emitter, a surface, a sprite grabbed from it, a background, a font from
// a font file drawn with, a path, a vertex buffer, a particle system and
// type with particles, an instance, a camera, a long text) and ends itself
// after the given seconds (300 by default). The resident memory of the
// runner is sampled each second; what it holds at the end is compared with
// what it held after one minute, which a game that frees what it makes
// keeps within 10%.
//   bench_resource_soak [SECONDS]

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/script_calls.h"

namespace {

using S = Script;

constexpr double kBufferFixed = 0, kBufferS16 = 4, kAudioMono = 0;

std::vector<uint8_t> SoakGame(int seconds)
{
    BytecodeGame game;
    game.Header().windowWidth = 160;
    game.Header().windowHeight = 120;

    BytecodeGame::Code& childCreate = game.AddCode("gml_Object_oChild_Create_0");
    childCreate.CallAndDrop("instance_destroy", 0);
    const int child = game.AddObject("oChild", {{ev_create, 0, childCreate.Index()}});

    BytecodeGame::Code& create = game.AddCode("gml_Object_oSoak_Create_0");
    create.Call("get_timer", 0).PopVar(kGlobal, "start");
    create.PushInt(0).PopVar(kGlobal, "frames");

    BytecodeGame::Code& step = game.AddCode("gml_Object_oSoak_Step_0");
    S s(step);
    // Data structures.
    s.Keep("l", "ds_list_create", {});
    s.Do("ds_list_add", {S::G("l"), S::R(1)});
    s.Do("ds_list_destroy", {S::G("l")});
    s.Keep("m", "ds_map_create", {});
    s.Do("ds_map_add", {S::G("m"), S::T("key"), S::R(1)});
    s.Do("ds_map_destroy", {S::G("m")});
    s.Keep("g", "ds_grid_create", {S::R(8), S::R(8)});
    s.Do("ds_grid_destroy", {S::G("g")});
    s.Keep("st", "ds_stack_create", {});
    s.Do("ds_stack_destroy", {S::G("st")});
    s.Keep("q", "ds_queue_create", {});
    s.Do("ds_queue_destroy", {S::G("q")});
    s.Keep("pr", "ds_priority_create", {});
    s.Do("ds_priority_add", {S::G("pr"), S::T("x"), S::R(1)});
    s.Do("ds_priority_destroy", {S::G("pr")});
    // Byte buffers and buffer sounds: ten made and freed unplayed, one played
    // and freed while it plays.
    step.PushInt(0).PopVar(kGlobal, "k");
    const BytecodeBuilder::Label top = step.Asm().NewLabel();
    const BytecodeBuilder::Label out = WhileAtMost(step, kGlobal, "k", 10, top);
    s.Keep("b", "buffer_create", {S::R(4096), S::R(kBufferFixed), S::R(1)});
    s.Keep("bs", "audio_create_buffer_sound", {S::G("b"), S::R(kBufferS16), S::R(8000), S::R(0), S::R(4096), S::R(kAudioMono)});
    step.PushVar(kGlobal, "k").PushInt(10);
    step.Compare(kEqual);
    const BytecodeBuilder::Label unplayed = step.Asm().NewLabel();
    step.Asm().Branch(OP_BF, unplayed);
    s.Do("audio_play_sound", {S::G("bs"), S::R(1), S::R(0)});
    step.Asm().Bind(unplayed);
    s.Do("audio_free_buffer_sound", {S::G("bs")});
    s.Do("buffer_delete", {S::G("b")});
    step.PushVar(kGlobal, "k").PushInt(1).Add().PopVar(kGlobal, "k");
    step.Asm().Branch(OP_B, top);
    step.Asm().Bind(out);
    s.Keep("pq", "audio_create_play_queue", {S::R(kBufferS16), S::R(8000), S::R(kAudioMono)});
    s.Do("audio_free_play_queue", {S::G("pq")});
    s.Keep("em", "audio_emitter_create", {});
    s.Do("audio_emitter_free", {S::G("em")});
    // Images.
    s.Keep("sf", "surface_create", {S::R(64), S::R(64)});
    s.Keep("sp", "sprite_create_from_surface",
           {S::G("sf"), S::R(0), S::R(0), S::R(32), S::R(32), S::R(0), S::R(0), S::R(0), S::R(0)});
    s.Do("sprite_delete", {S::G("sp")});
    s.Do("surface_free", {S::G("sf")});
    s.Keep("bg", "background_create_color", {S::R(32), S::R(32), S::R(0xFF)});
    s.Do("background_delete", {S::G("bg")});
    // Geometry, particles, instances, cameras, texts.
    s.Keep("p", "path_add", {});
    s.Do("path_add_point", {S::G("p"), S::R(0), S::R(0), S::R(100)});
    s.Do("path_add_point", {S::G("p"), S::R(50), S::R(20), S::R(100)});
    s.Do("path_delete", {S::G("p")});
    s.Keep("vb", "vertex_create_buffer", {});
    s.Do("vertex_delete_buffer", {S::G("vb")});
    s.Keep("ps", "part_system_create", {});
    s.Keep("pt", "part_type_create", {});
    s.Do("part_particles_create", {S::G("ps"), S::R(10), S::R(10), S::G("pt"), S::R(20)});
    s.Do("part_type_destroy", {S::G("pt")});
    s.Do("part_system_destroy", {S::G("ps")});
    s.Do("instance_create", {S::R(0), S::R(0), S::R(child)});
    s.Keep("cam", "camera_create", {});
    s.Do("camera_destroy", {S::G("cam")});
    s.Keep("text", "string_repeat", {S::T("ab"), S::R(1000)});
    // The end, after the given seconds.
    step.PushVar(kGlobal, "frames").PushInt(1).Add().PopVar(kGlobal, "frames");
    step.Call("get_timer", 0).PushVar(kGlobal, "start").Sub().PushReal(seconds * 1e6);
    step.Compare(kGreaterEqual);
    const BytecodeBuilder::Label going = step.Asm().NewLabel();
    step.Asm().Branch(OP_BF, going);
    step.PushVar(kGlobal, "frames");
    PrintLabelled(step, "frames ");
    step.CallAndDrop("game_end", 0);
    step.Asm().Bind(going);

    // A font from a font file, drawn with and freed each frame.
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oSoak_Draw_0");
    S d(draw);
    d.Keep("f", "font_add", {S::T("Sans.ttf"), S::R(14), S::R(0), S::R(0), S::R(32), S::R(128)});
    d.Do("draw_set_font", {S::G("f")});
    d.Do("draw_text", {S::R(4), S::R(4), S::T("Soak")});
    d.Do("draw_set_font", {S::R(-1)});
    d.Do("font_delete", {S::G("f")});

    const int soak = game.AddObject("oSoak", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}, {ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_soak");
    game.Room(room).speed = 60;
    game.AddInstance(room, soak);
    return game.Build();
}

// The runner this process started (RunRunner's child), 0 until there is one.
pid_t RunnerChild()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        pid_t pid = 0;
        if (children >> pid) return pid;
    }
    return 0;
}

// Resident memory of a process in KiB, 0 when it is gone.
long ResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

std::string ReadWhole(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
    const std::string font = ReadWhole("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (font.empty()) {
        std::fprintf(stderr, "the font file of fonts-dejavu-core is needed\n");
        return 1;
    }
    RunOptions options;
    options.headless = false;
    options.files = {{"Sans.ttf", font}};
    options.timeout = std::chrono::seconds(seconds + 120);
    const std::vector<uint8_t> container = SoakGame(seconds);

    RunResult run;
    std::atomic<bool> ended{false};
    std::thread player([&] {
        run = RunRunner(container, options);
        ended = true;
    });
    pid_t child = 0;
    while (child == 0 && !ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        child = RunnerChild();
    }
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::pair<double, long>> samples;  // seconds, KiB
    while (!ended) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const long kb = ResidentKb(child);
        if (kb > 0) samples.emplace_back(at, kb);
    }
    player.join();
    if (run.ExitCode() != 0 || run.log.find("frames ") == std::string::npos) {
        std::fprintf(stderr, "the soak did not end as it should:\n%s\n", run.Describe().c_str());
        return 1;
    }
    // A call the runner refused would leave its resource out of the soak.
    const std::string said = run.log + run.err;
    if (said.find("ERROR") != std::string::npos || said.find("rror") != std::string::npos) {
        std::fprintf(stderr, "the soak reported errors:\n%s\n", run.Describe().substr(0, 4000).c_str());
        return 1;
    }
    if (samples.empty()) return 1;
    long atMinute = 0, peak = 0;
    for (const auto& [at, kb] : samples) {
        if (at <= 60.0 || atMinute == 0) atMinute = kb;
        peak = std::max(peak, kb);
        if (static_cast<int>(at) % 30 == 0) std::printf("%6.0f s  %8ld KiB\n", at, kb);
    }
    const long last = samples.back().second;
    const size_t frames = run.log.find("frames ");
    std::printf("frames: %s", run.log.substr(frames + 7, run.log.find('\n', frames) - frames - 6).c_str());
    std::printf("resident after one minute: %ld KiB, at the end (%.0f s): %ld KiB, peak %ld KiB\n", atMinute,
                samples.back().first, last, peak);
    const double growth = atMinute > 0 ? static_cast<double>(last - atMinute) / static_cast<double>(atMinute) : 0.0;
    std::printf("growth after the first minute: %+.1f%% (goal: within 10%%)\n", growth * 100.0);
    return growth <= 0.10 && growth >= -0.10 ? 0 : 2;
}
