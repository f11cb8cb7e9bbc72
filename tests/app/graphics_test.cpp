// Drawing through the runner executable: a writer-made container whose TXTR
// holds a PNG page and whose TPAG entries crop it; instances draw their
// sprites' page entries and a draw event saves the screen.

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    uint32_t At(int x, int y) const  // 0xRRGGBB
    {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
};

bool ReadPng(const std::filesystem::path& path, Image& out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) return false;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return true;
}

// An 8 x 8 page: the left half red, the right half green.
std::vector<uint8_t> TwoColourPage()
{
    std::vector<uint8_t> rgba(8 * 8 * 4);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = &rgba[static_cast<size_t>(y * 8 + x) * 4];
            p[0] = x < 4 ? 255 : 0;
            p[1] = x < 4 ? 0 : 255;
            p[2] = 0;
            p[3] = 255;
        }
    }
    return EncodePng(8, 8, rgba);
}

TEST(GraphicsRunner, SpritesDrawTheirPageEntriesAndADrawEventSavesTheScreen)
{
    BytecodeGame game;
    game.Header().windowWidth = 48;
    game.Header().windowHeight = 24;
    const int page = game.AddTexturePage(TwoColourPage());
    // The red half whole; a 4 x 4 part of the green half cropped from an 8 x 8 image at (2, 1).
    const int red = game.AddPageEntry(TexturePageEntry{0, 0, 4, 8, 0, 0, 4, 8, 4, 8, static_cast<int16_t>(page)});
    const int green = game.AddPageEntry(TexturePageEntry{4, 2, 4, 4, 2, 1, 4, 4, 8, 8, static_cast<int16_t>(page)});
    SpriteRecord sRed;
    sRed.name = "sRed";
    sRed.width = 4;
    sRed.height = 8;
    SpriteRecord sGreen;
    sGreen.name = "sGreen";
    sGreen.width = 8;
    sGreen.height = 8;
    const int redSprite = game.AddSprite(sRed, {red});
    const int greenSprite = game.AddSprite(sGreen, {green});

    BytecodeGame::Code& greenCreate = game.AddCode("gml_Object_oGreen_Create_0");
    greenCreate.PushReal(2.0).PopBuiltin("image_xscale");
    greenCreate.PushInt(0x808080).PopBuiltin("image_blend");
    BytecodeGame::Code& shot = game.AddCode("gml_Object_oShot_Draw_0");
    shot.PushText("shot.png").CallAndDrop("screen_save", 1);
    shot.CallAndDrop("game_end", 0);

    const int oRed = game.AddObject("oRed");
    game.Object(oRed).sprite = redSprite;
    game.Object(oRed).depth = 10;
    const int oGreen = game.AddObject("oGreen", {{ev_create, 0, greenCreate.Index()}});
    game.Object(oGreen).sprite = greenSprite;
    game.Object(oGreen).depth = 5;
    const int oShot = game.AddObject("oShot", {{ev_draw, 0, shot.Index()}});
    game.Object(oShot).depth = -10;
    const int room = game.AddRoom("rm_draw");
    game.Room(room).width = 48;
    game.Room(room).height = 24;
    game.AddInstance(room, oShot);
    game.AddInstance(room, oGreen, 20, 5);
    game.AddInstance(room, oRed, 10, 5);

    TempFolder data("zb_graphics_runner");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();

    std::filesystem::path saved;
    for (const auto& file : std::filesystem::recursive_directory_iterator(data.Path())) {
        if (file.path().filename() == "shot.png") saved = file.path();
    }
    ASSERT_FALSE(saved.empty()) << "screen_save wrote the file in the save area\n" << run.Describe();
    Image image;
    ASSERT_TRUE(ReadPng(saved, image));
    ASSERT_EQ(image.width, 48);
    ASSERT_EQ(image.height, 24);

    struct Probe {
        int x, y;
        uint32_t colour;
        const char* what;
    } const probes[] = {
        {10, 5, 0xFF0000, "the red entry's top-left pixel at the instance's position"},
        {13, 12, 0xFF0000, "its bottom-right pixel, 4 x 8 later"},
        {14, 5, 0x000000, "nothing right of it"},
        {9, 5, 0x000000, "nothing left of it"},
        {10, 13, 0x000000, "nothing below it"},
        {10, 4, 0x000000, "nothing above it"},
        {24, 6, 0x008000, "the green entry starts at its crop offset times the scale, blended half"},
        {31, 9, 0x008000, "and ends 4 x 2 wide, 4 high"},
        {23, 6, 0x000000, "nothing left of the cropped entry"},
        {32, 6, 0x000000, "nothing right of it"},
        {24, 5, 0x000000, "nothing above it"},
        {24, 10, 0x000000, "nothing below it"},
    };
    for (const Probe& p : probes) {
        const uint32_t got = image.At(p.x, p.y);
        // The blend of 0x80 may round either way on the way through the GPU.
        const bool near = std::abs(static_cast<int>((got >> 8) & 0xFF) - static_cast<int>((p.colour >> 8) & 0xFF)) <= 1 &&
                          (got & 0xFF00FF) == (p.colour & 0xFF00FF);
        EXPECT_TRUE(near) << p.what << " at (" << p.x << ", " << p.y << "): 0x" << std::hex << got;
    }
}

}  // namespace
