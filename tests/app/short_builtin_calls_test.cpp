// A built-in called with fewer arguments than it is registered for: the game
// loads, the built-in is told how many it was given, and the ones it reads
// past them are undefined, never whatever lies beyond them on the stack.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tools/container_writer/png_image.h"

namespace {

TEST(ShortBuiltinCalls, AGameCallingBuiltinsWithTheirOptionalArgumentsLeftOutLoadsAndRuns)
{
    // name, arguments passed (each a small number)
    const std::vector<std::pair<std::string, int>> calls = {
        {"display_set_gui_maximise", 0}, {"background_get_uvs", 1},           {"font_get_uvs", 1},
        {"camera_apply", 0},             {"gpu_set_zfunc", 0},                {"skeleton_skin_get", 0},
        {"skeleton_skin_set", 1},        {"skeleton_attachment_get", 1},      {"achievement_map_leaderboard", 2},
        {"physics_particle_group_circle", 1},
    };
    BytecodeGame game;
    game.Header().majorVersion = 2;  // a layer-format game, which has the camera and gpu built-ins
    // Background 0 and font 0, for the two uv look-ups.
    const int page = game.AddTexturePage(EncodePng(4, 4, std::vector<uint8_t>(4 * 4 * 4, 255)));
    const int entry = game.AddPageEntry(TexturePageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)});
    BackgroundRecord background;
    background.name = "bBlock";
    game.AddBackground(background, entry);
    FontRecord font;
    font.name = "fBlock";
    font.glyphs.push_back({'A', 0, 0, 4, 4, 4, 0, {}});
    game.AddFont(font, entry);
    BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
    for (const auto& [name, argc] : calls) {
        for (int i = 0; i < argc; ++i) create.PushInt(i);
        create.CallAndDrop(name, static_cast<uint16_t>(argc));
    }
    // Wrong-count reports are reachable with fewer arguments.
    create.CallAndDrop("url_open", 0);
    create.Print("all called");
    // A text released by one call lies where the next call's missing
    // arguments would be read from the stack: they read as undefined, which
    // move_random refuses (a fatal report).
    create.PushText("released").CallAndDrop("string_length", 1);
    create.CallAndDrop("move_random", 0);
    create.Print("after move_random");
    game.AddRoom("rm_start", create.Index());
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.log.find("arguments but the call passes"), std::string::npos) << run.Describe();
    EXPECT_NE(FindLine(run.log, "all called"), std::string::npos) << run.Describe();
    for (const char* report : {"camera_apply() - wrong number of arguments",
                               "gpu_set_zfunc() - should be passed a single parameter", "Illegal argument count",
                               "move_random argument 2 incorrect type (undefined) expecting a Number"}) {
        EXPECT_NE(run.log.find(report), std::string::npos) << report << "\n" << run.Describe();
    }
    EXPECT_EQ(FindLine(run.log, "after move_random"), std::string::npos) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 1) << run.Describe();
}

}  // namespace
