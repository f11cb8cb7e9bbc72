// sprite_add through the runner executable on hostile files: a frame count
// far past the strip's width makes at most one frame per column, and a GIF
// whose frame claims more than the decoded-size limit is refused, while an
// ordinary GIF still loads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/image_files.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

using S = Script;

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A 4 x 2 strip, one colour a column.
std::vector<uint8_t> Strip()
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) rgba.insert(rgba.end(), {static_cast<uint8_t>(60 * x), 0, 0, 255});
    return EncodePng(4, 2, rgba);
}

// Prints each call's answer under "answers:" and ends the game.
RunResult RunAnswers(const std::vector<std::pair<std::string, std::vector<S::Push>>>& calls,
                     const std::vector<std::pair<std::string, std::string>>& files)
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oLoader_Create_0");
    S s(create);
    create.Print("answers:");
    for (const auto& [function, args] : calls) s.Print(function, args);
    create.CallAndDrop("game_end", 0);
    const int loader = game.AddObject("oLoader", {{ev_create, 0, create.Index()}});
    game.AddInstance(game.AddRoom("rm_load"), loader);
    TempFolder data("zb_sprite_add");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    options.files = files;
    return RunRunner(game.Build(), options);
}

struct Row {
    std::string function;
    std::vector<S::Push> args;
    std::string expected;
};

void ExpectAnswers(const std::vector<Row>& rows, const std::vector<std::pair<std::string, std::string>>& files)
{
    std::vector<std::pair<std::string, std::vector<S::Push>>> calls;
    std::string expected;
    for (const Row& row : rows) {
        calls.emplace_back(row.function, row.args);
        expected += (expected.empty() ? "" : "\n") + row.expected;
    }
    const RunResult run = RunAnswers(calls, files);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "answers:", expected)) << "expected, under answers:\n" << expected << "\n" << run.log;
}

// sprite_add(file, count, remove background, smooth, x origin, y origin).
std::vector<S::Push> Add(const std::string& file, double count)
{
    return {S::T(file), S::R(count), S::R(0), S::R(0), S::R(0), S::R(0)};
}

TEST(SpriteAddRunner, AFrameCountPastTheStripsWidthGivesOneFrameAColumn)
{
    ExpectAnswers(
        {
            {"sprite_add", Add("strip.png", 1e9), "0"},
            {"sprite_get_number", {S::R(0)}, "4"},
            {"sprite_get_width", {S::R(0)}, "1"},
            {"sprite_add", Add("strip.png", 5), "1"},
            {"sprite_get_number", {S::R(1)}, "4"},
            // Within the width the count stands; the columns left over are dropped.
            {"sprite_add", Add("strip.png", 3), "2"},
            {"sprite_get_number", {S::R(2)}, "3"},
            {"sprite_get_width", {S::R(2)}, "1"},
            {"sprite_add", Add("strip.png", 0), "3"},
            {"sprite_get_number", {S::R(3)}, "1"},
            {"sprite_get_width", {S::R(3)}, "4"},
        },
        {{"strip.png", AsText(Strip())}});
}

TEST(SpriteAddRunner, AGifWhoseFrameIsPastTheSizeLimitIsRefused)
{
    ExpectAnswers(
        {
            {"sprite_add", Add("huge.gif", 1), "-1"},
            {"sprite_add", Add("wide.gif", 1), "-1"},
            {"sprite_add", Add("small.gif", 1), "0"},
            {"sprite_get_width", {S::R(0)}, "2"},
        },
        {{"huge.gif", AsText(HugeFrameGif())},
         {"wide.gif", AsText(WideFrameGif(20000))},
         {"small.gif", AsText(EncodeGif(2, 2, {0, 0, 0, 255, 255, 255}, {0, 1, 1, 0}, -1))}});
}

}  // namespace

