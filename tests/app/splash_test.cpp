// The splash screen: "splash.png" beside the game, or the runner's own
// picture when the game asks for it, shown before the first room; read back
// from the screen by the first room's code, before anything else is drawn.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tools/container_writer/png_image.h"

namespace {

using Code = BytecodeGame::Code;

// A square picture, its left half red and its right half blue.
std::string RedBluePicture(int side)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool left = x < side / 2;
            rgba.insert(rgba.end(), {static_cast<uint8_t>(left ? 255 : 0), 0, static_cast<uint8_t>(left ? 0 : 255), 255});
        }
    }
    const std::vector<uint8_t> png = EncodePng(side, side, rgba);
    return std::string(png.begin(), png.end());
}

// A game of the window's size whose first instance prints the screen pixels
// at the points, as "x,y=colour" (0xBBGGRR as a number), and ends.
RunResult RunWithPixels(int width, int height, uint32_t infoFlags, const std::vector<std::pair<int, int>>& points,
                        const std::vector<std::pair<std::string, std::string>>& files)
{
    BytecodeGame game;
    game.Header().windowWidth = static_cast<uint32_t>(width);
    game.Header().windowHeight = static_cast<uint32_t>(height);
    game.Header().infoFlags = infoFlags;
    Code& create = game.AddCode("gml_Object_oLook_Create_0");
    for (const auto& [x, y] : points) {
        create.PushText(std::to_string(x) + "," + std::to_string(y) + "=");
        create.PushInt(y).PushInt(x).Call("draw_getpixel", 2).Call("string", 1).Add().PrintTop();
    }
    create.CallAndDrop("game_end", 0);
    const int room = game.AddRoom("rm_look");
    game.Room(room).width = static_cast<uint32_t>(width);
    game.Room(room).height = static_cast<uint32_t>(height);
    game.AddInstance(room, game.AddObject("oLook", {{ev_create, 0, create.Index()}}));
    RunOptions options;
    options.headless = false;
    options.files = files;
    return RunRunner(game.Build(), options);
}

constexpr uint32_t kSplashBlack = 0, kSplashRed = 0x0000FF, kSplashBlue = 0xFF0000;

TEST(Splash, SplashPngFillsTheWindowAtItsOwnAspectRatioBetweenBlackBars)
{
    struct Case {
        const char* what;
        int width, height;
        std::vector<std::pair<std::pair<int, int>, uint32_t>> expected;
    };
    const Case cases[] = {
        {"a wide window: bars left and right", 200, 100,
         {{{20, 50}, kSplashBlack}, {{60, 50}, kSplashRed}, {{140, 50}, kSplashBlue}, {{180, 50}, kSplashBlack}}},
        {"a tall window: bars above and below", 100, 200,
         {{{50, 20}, kSplashBlack}, {{20, 100}, kSplashRed}, {{80, 100}, kSplashBlue}, {{50, 180}, kSplashBlack}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int, int>> points;
        for (const auto& [point, colour] : c.expected) points.push_back(point);
        const RunResult run = RunWithPixels(c.width, c.height, 0, points, {{"splash.png", RedBluePicture(64)}});
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        for (const auto& [point, colour] : c.expected) {
            const std::string line = std::to_string(point.first) + "," + std::to_string(point.second) + "=" +
                                      std::to_string(colour);
            EXPECT_NE(FindLine(run.log, line), std::string::npos) << line << "\n" << run.Describe();
        }
    }
}

// The runner's own picture is a dark blue gradient; it wins over a file.
TEST(Splash, TheBuiltInPictureIsShownWhenTheGameAsksForIt)
{
    const RunResult run = RunWithPixels(160, 90, kGen8BuiltInSplash, {{80, 45}}, {{"splash.png", RedBluePicture(8)}});
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    const size_t at = run.log.find("80,45=");
    ASSERT_NE(at, std::string::npos) << run.Describe();
    const auto colour = static_cast<uint32_t>(std::stoul(run.log.substr(at + 6)));
    const uint32_t red = colour & 0xFF, blue = colour >> 16;
    EXPECT_GT(blue, red) << colour << "\n" << run.Describe();
    EXPECT_GT(blue, 40u) << colour << "\n" << run.Describe();
}

}  // namespace
