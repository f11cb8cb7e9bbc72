// Texture pages made when first needed, through the runner executable: a
// game whose draw event reaches its pages frame after frame (one at first,
// one prefetched, one first drawn in a later frame, one flushed and drawn
// again, one damaged) saves the screen twice, and every sprite shows its
// page's pixels; the damaged page is reported once however often drawn.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "runner/asset/sprite.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

using S = Script;

// An 8 x 8 page: the left half one colour (0xRRGGBB), the right half another.
std::vector<uint8_t> HalvesPage(uint32_t left, uint32_t right)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint32_t c = x < 4 ? left : right;
            rgba.insert(rgba.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 255});
        }
    }
    return EncodePng(8, 8, rgba);
}

// The file with its compressed pixels spoilt; its header still reads.
std::vector<uint8_t> Damaged(std::vector<uint8_t> png)
{
    for (size_t i = 0; i + 8 < png.size(); ++i) {
        if (png[i] == 'I' && png[i + 1] == 'D' && png[i + 2] == 'A' && png[i + 3] == 'T') {
            for (size_t k = i + 4; k < png.size() - 12; ++k) png[k] = static_cast<uint8_t>(0xA5 ^ k);
            break;
        }
    }
    return png;
}

// Runs body when global f (the frame, counted from 1) equals frame.
void When(BytecodeGame::Code& code, int frame, const std::function<void()>& body)
{
    BytecodeBuilder& a = code.Asm();
    const BytecodeBuilder::Label skip = a.NewLabel();
    code.PushVar(kGlobal, "f");
    a.PushConstInt32(frame);
    a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kEqual);
    a.Branch(OP_BF, skip);
    body();
    a.Bind(skip);
}

TEST(TexturePagesRunner, PagesFirstDrawnLatePrefetchedOrFlushedDrawTheirPixelsAndADamagedPageIsReportedOnce)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 32;
    const uint32_t colours[3][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFF00}, {0xFF00FF, 0x00FFFF}};
    // Sprite 2k is page k's left half, 2k + 1 its right half; sprite 6 lies on the damaged page.
    for (int k = 0; k < 4; ++k) {
        const auto page = static_cast<int16_t>(
            game.AddTexturePage(k < 3 ? HalvesPage(colours[k][0], colours[k][1]) : Damaged(HalvesPage(0x808080, 0x808080))));
        for (int half = 0; half < (k < 3 ? 2 : 1); ++half) {
            const int entry = game.AddPageEntry(TexturePageEntry{static_cast<int16_t>(half * 4), 0, 4, 8, 0, 0, 4, 8, 4, 8, page});
            SpriteRecord sprite;
            sprite.name = "sPage" + std::to_string(k) + (half == 0 ? "L" : "R");
            sprite.width = 4;
            sprite.height = 8;
            game.AddSprite(sprite, {entry});
        }
    }

    BytecodeGame::Code& create = game.AddCode("gml_Object_oPainter_Create_0");
    create.PushInt(0).PopVar(kGlobal, "f");
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    draw.PushVar(kGlobal, "f").PushInt(1).Add().PopVar(kGlobal, "f");
    S s(draw);
    s.Do("draw_clear", {S::R(0)});
    // Every frame tries the damaged page.
    s.Do("draw_sprite", {S::R(6), S::R(0), S::R(56), S::R(20)});
    auto drawAll = [&] {
        for (int i = 0; i < 6; ++i) s.Do("draw_sprite", {S::R(i), S::R(0), S::R(i * 8), S::R(10)});
    };
    When(draw, 1, [&] {
        s.Do("draw_sprite", {S::R(0), S::R(0), S::R(0), S::R(10)});
        s.Do("draw_sprite", {S::R(1), S::R(0), S::R(8), S::R(10)});
        draw.Print("prefetch:");
        s.Print("sprite_prefetch", {S::R(4)});
    });
    When(draw, 3, [&] {
        drawAll();
        draw.PushText("late.png").CallAndDrop("screen_save", 1);
    });
    When(draw, 4, [&] {
        // Page 1 released (its two sprites flush it twice), page 2 and the
        // damaged page too; the frame draws them all again.
        draw.Print("flush:");
        s.Print("sprite_flush", {S::R(2)});
        s.Print("sprite_flush", {S::R(3)});
        s.Print("sprite_flush", {S::R(4)});
        s.Print("sprite_flush", {S::R(6)});
        drawAll();
        draw.PushText("again.png").CallAndDrop("screen_save", 1);
    });
    When(draw, 5, [&] {
        // Everything at once, as draw_texture_flush does.
        draw.CallAndDrop("draw_texture_flush", 0);
        drawAll();
        draw.PushText("all.png").CallAndDrop("screen_save", 1);
        draw.CallAndDrop("game_end", 0);
    });
    const int painter = game.AddObject("oPainter", {{ev_create, 0, create.Index()}, {ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_pages");
    game.Room(room).width = 64;
    game.Room(room).height = 32;
    game.AddInstance(room, painter, 0, 0);

    TempFolder data("zb_texture_pages");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    options.arguments = {"-debugoutput", (data.Path() / "debug.txt").string()};
    options.timeout = std::chrono::seconds(90);
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "prefetch:", "0")) << run.log;
    EXPECT_TRUE(LinesFollow(run.log, "flush:", "0\n0\n0\n0")) << run.log;

    for (const char* shot : {"late.png", "again.png", "all.png"}) {
        PngPixels image;
        ASSERT_TRUE(ReadSavedPng(data.Path(), shot, image)) << shot;
        for (int i = 0; i < 6; ++i) {
            const uint32_t want = colours[i / 2][i % 2];
            for (const int y : {10, 13, 17}) {
                for (const int x : {i * 8, i * 8 + 3}) EXPECT_EQ(image.At(x, y), want) << shot << ": sprite " << i << " at (" << x << ", " << y << ")";
            }
            EXPECT_EQ(image.At(i * 8 + 4, 12), 0u) << shot << ": nothing right of sprite " << i;
        }
    }
    std::ifstream file(data.Path() / "debug.txt");
    const std::string debug((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t reports = 0;
    for (size_t at = debug.find("SetupD3DTexture failed"); at != std::string::npos; at = debug.find("SetupD3DTexture failed", at + 1)) ++reports;
    EXPECT_EQ(reports, 1u) << "the damaged page is tried once over five frames and a flush:\n" << debug;
}

}  // namespace
