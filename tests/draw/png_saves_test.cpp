// The PNG saves through the runner executable: screen_save and sprite_save
// replace an existing file in the save area, and a save that cannot be
// written whole (the disk full) leaves the old file as it was and no
// temporary beside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

using S = Script;
namespace fs = std::filesystem;

constexpr int kSide = 128;

// Pixels that do not compress: their PNG is larger than the side squared.
std::vector<uint8_t> Noise()
{
    std::vector<uint8_t> rgba;
    uint32_t state = 12345;
    for (int i = 0; i < kSide * kSide; ++i) {
        state = state * 1103515245u + 12345u;
        rgba.insert(rgba.end(), {static_cast<uint8_t>(state >> 24), static_cast<uint8_t>(state >> 16), static_cast<uint8_t>(state >> 8), 255});
    }
    return rgba;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A game that loads the noise as a sprite, draws it over its whole window,
// then saves the screen and the sprite's frame over files already there.
std::vector<uint8_t> SavingGame()
{
    BytecodeGame game;
    game.Header().gameName = "PngSaves";
    game.Header().windowWidth = kSide;
    game.Header().windowHeight = kSide;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oSaver_Create_0");
    S(create).Keep("spr", "sprite_add", {S::T("noise.png"), S::R(1), S::R(0), S::R(0), S::R(0), S::R(0)});
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oSaver_Draw_0");
    S s(draw);
    s.Do("draw_sprite", {S::G("spr"), S::R(0), S::R(0), S::R(0)});
    s.Do("screen_save", {S::T("shot.png")});
    s.Do("sprite_save", {S::G("spr"), S::R(0), S::T("frame.png")});
    draw.CallAndDrop("game_end", 0);
    const int saver = game.AddObject("oSaver", {{ev_create, 0, create.Index()}, {ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_save");
    game.Room(room).width = kSide;
    game.Room(room).height = kSide;
    game.AddInstance(room, saver);
    return game.Build();
}

TEST(PngSavesRunner, ASaveReplacesTheFileWholeOrLeavesTheOldOne)
{
    const std::vector<uint8_t> noise = Noise();
    const std::vector<uint8_t> noisePng = EncodePng(kSide, kSide, noise);
    struct Case {
        const char* what;
        uint64_t fileSizeLimit;
        bool replaced;
    } cases[] = {
        {"with room on the disk", 0, true},
        // Below either PNG's size, above the runner's log.
        {"with the disk full part way through the file", 16 * 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder data("zb_png_saves");
        const fs::path save = data.Path() / "PngSaves";
        fs::create_directories(save);
        for (const char* name : {"shot.png", "frame.png"}) std::ofstream(save / name, std::ios::binary) << "the old " << name;
        RunOptions options;
        options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
        options.files = {{"noise.png", std::string(noisePng.begin(), noisePng.end())}};
        options.fileSizeLimit = c.fileSizeLimit;
        const RunResult run = RunRunner(SavingGame(), options);
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        for (const char* name : {"shot.png", "frame.png"}) {
            PngPixels saved;
            if (c.replaced) {
                ASSERT_TRUE(ReadPngFile((save / name).string(), saved)) << name << " is a whole PNG";
                EXPECT_EQ(saved.rgba, noise) << name << " holds the noise drawn and loaded";
            } else {
                const std::string now = ReadText(save / name);
                EXPECT_TRUE(now == std::string("the old ") + name) << name << " keeps its old bytes, not " << now.size() << " others";
            }
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(save)) {
            const std::string file = entry.path().filename().string();
            EXPECT_TRUE(file == "shot.png" || file == "frame.png") << "the save area holds " << file << " beside the saves";
        }
    }
}

}  // namespace
