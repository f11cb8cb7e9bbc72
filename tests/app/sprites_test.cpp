// Sprites and backgrounds through the runner executable: a game with a BGND
// chunk and sprites draws backgrounds (plain, stretched, in parts, tiled and
// as a stretched room slot) and sprites added from a PNG file, replaced,
// duplicated and merged, and screen_save's pixels are checked; the sprite and
// background built-ins answer as a table.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

using S = Script;

// Written 0xRRGGBB, the order the screen probes compare in. Script colour arguments run the other
// way round (red is 0xFF there), so only a colour that reads the same in both orders, such as the
// black given to draw_clear, can be passed to a script call as it stands.
constexpr uint32_t kSpriteRed = 0xFF0000, kSpriteWhite = 0xFFFFFF, kSpriteBlue = 0x0000FF, kSpriteYellow = 0xFFFF00, kSpriteMagenta = 0xFF00FF,
                   kSpriteCyan = 0x00FFFF, kSpriteGreen = 0x00FF00, kSpriteBlack = 0x000000;

// w x h pixels of one colour (0xRRGGBB) with another at the top-left corner.
std::vector<uint8_t> Block(int w, int h, uint32_t colour, uint32_t corner)
{
    // Pixels go in row by row from the top, so index 0 is the top-left corner and the differing
    // corner shows where an image starts and how it is scaled.
    std::vector<uint8_t> rgba;
    for (int i = 0; i < w * h; ++i) {
        const uint32_t c = i == 0 ? corner : colour;
        // Splits the colour into R, G, B and a fixed alpha of 255: 0xFFFF00 becomes 255, 255, 0,
        // 255. The casts keep the low byte of each shift.
        rgba.insert(rgba.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 255});
    }
    return rgba;
}

// Side by side, rows of equal height.
std::vector<uint8_t> Beside(const std::vector<uint8_t>& a, int wa, const std::vector<uint8_t>& b, int wb, int h)
{
    // A row of the result is a's row followed by b's, so the images have to be interleaved row by
    // row; appending b whole would stack it under a. Both inputs need at least h rows of their
    // stated width.
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y) {
        // Four bytes a pixel: with wa = 4, row 1 is bytes 16 up to, not including, 32.
        out.insert(out.end(), a.begin() + y * wa * 4, a.begin() + (y + 1) * wa * 4);
        out.insert(out.end(), b.begin() + y * wb * 4, b.begin() + (y + 1) * wb * 4);
    }
    return out;
}

// Built from the iterator range, so the zero bytes inside a PNG are kept; going through a C string
// would cut the file at the first of them.
std::string SpriteBytesAsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A 64 x 48 game whose page holds "bgRed" (red, white corner) and "bgBlue"
// (blue, yellow corner), 4 x 4 each; one painter object runs the draw code.
struct SpriteGame {
    BytecodeGame game;
    // Indices handed out while the constructor adds the assets; the tests pass them to the script
    // calls as numbers.
    int bgRed = 0, bgBlue = 0, room = 0;
    // Bound to what game.AddCode returns, so game must stay declared above it: members are
    // initialised in order of declaration.
    BytecodeGame::Code& draw;

    SpriteGame() : draw(game.AddCode("gml_Object_oPainter_Draw_0"))
    {
        game.Header().windowWidth = 64;
        game.Header().windowHeight = 48;
        // One 8 x 4 page: red fills columns 0 to 3 and blue columns 4 to 7.
        const int page = game.AddTexturePage(EncodePng(8, 4, Beside(Block(4, 4, kSpriteRed, kSpriteWhite), 4, Block(4, 4, kSpriteBlue, kSpriteYellow), 4, 4)));
        const int red = game.AddPageEntry(TexturePageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)});
        // Differs from the red entry only in its first number, the column where the blue half
        // starts.
        const int blue = game.AddPageEntry(TexturePageEntry{4, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)});
        BackgroundRecord r;
        r.name = "bgRed";
        bgRed = game.AddBackground(r, red);
        BackgroundRecord b;
        b.name = "bgBlue";
        bgBlue = game.AddBackground(b, blue);
        SpriteRecord s;
        s.name = "sData";
        s.width = s.height = 4;
        // The first sprite of the game, so the tests reach it as sprite 0, and the first one a
        // script adds becomes sprite 1. It shares the page entry of bgRed, so it shows the same
        // white-cornered red square.
        game.AddSprite(s, {red});
        // Only the index of the draw code is stored here, so a test can go on appending
        // instructions to draw until Run builds the game.
        const int painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}});
        room = game.AddRoom("rm_sprites");
        game.Room(room).width = 64;
        game.Room(room).height = 48;
        game.AddInstance(room, painter, 0, 0);
    }

    // Runs the game with the files beside it; the saved screen, when asked.
    RunResult Run(const std::vector<std::pair<std::string, std::string>>& files, PngPixels* screen)
    {
        // The runner saves its screen under this folder. It lasts until Run returns, which is why
        // the PNG is read here and handed back as pixels rather than as a path.
        TempFolder data("zb_sprites_runner");
        RunOptions options;
        options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
        options.files = files;
        // Several software-rendered frames under the sanitizers on a busy machine.
        options.timeout = std::chrono::seconds(90);
        RunResult run = RunRunner(game.Build(), options);
        // Tests that only look at the log pass null, as their scripts save no screen.
        if (screen == nullptr) return run;
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns a RunResult. The run still goes back to the caller, who checks its
        // exit code.
        EXPECT_TRUE(ReadSavedPng(data.Path(), "shot.png", *screen));
        return run;
    }
};

TEST(SpritesRunner, BackgroundsAndAddedSpritesDrawAndScreenSaveWritesThem)
{
    SpriteGame g;
    // The room shows bgBlue once, stretched over its 64 x 48: scales 16 and 12.
    RoomBackgroundRecord& slot = g.game.Room(g.room).backgrounds[0];
    slot.visible = true;
    slot.index = g.bgBlue;
    // With tiling off and stretch on, a single copy has to fill the room: 64 / 4 = 16 across and
    // 48 / 4 = 12 down, so the yellow corner texel covers x 0 to 15 and y 0 to 11.
    slot.htiled = slot.vtiled = false;
    slot.stretch = true;

    S s(g.draw);
    // A strip of two 4 x 4 frames: magenta, then cyan with a black corner.
    s.Keep("spr", "sprite_add", {S::T("strip.png"), S::R(2), S::R(0), S::R(0), S::R(0), S::R(0)});
    // The sprites in row 30 are 4 wide and placed 6 apart, so two columns of blue room background
    // stay visible between neighbours and a sprite drawn too wide would be noticed.
    s.Do("draw_sprite", {S::G("spr"), S::R(0), S::R(4), S::R(30)});
    s.Do("draw_sprite", {S::G("spr"), S::R(1), S::R(10), S::R(30)});
    s.Do("draw_background", {S::R(g.bgRed), S::R(20), S::R(20)});
    // Twice the size each way, so the single white corner pixel becomes the 2 x 2 block at (30,
    // 20) to (31, 21).
    s.Do("draw_background_stretched", {S::R(g.bgRed), S::R(30), S::R(20), S::R(8), S::R(8)});
    // Left, top, width and height come before the position. Starting at (1, 1) leaves out the
    // white corner at (0, 0), so the part must be red throughout.
    s.Do("draw_background_part", {S::R(g.bgRed), S::R(1), S::R(1), S::R(2), S::R(2), S::R(40), S::R(20)});
    // A copy with the strip's frames merged after its own: frame 3 is cyan.
    s.Keep("dup", "sprite_duplicate", {S::G("spr")});
    // The copy had 2 frames and gains 2, so its frames 2 and 3 are the strip's 0 and 1.
    s.Do("sprite_merge", {S::G("dup"), S::G("spr")});
    s.Do("draw_sprite", {S::G("dup"), S::R(3), S::R(16), S::R(30)});
    // The strip replaced by a single green frame; the copy keeps its own.
    s.Do("sprite_replace", {S::G("spr"), S::T("green.png"), S::R(1), S::R(0), S::R(0), S::R(0), S::R(0)});
    s.Do("draw_sprite", {S::G("spr"), S::R(0), S::R(22), S::R(30)});
    // Drawn after the replacement on purpose: if the copy shared its frames with the original,
    // this would show green and not magenta.
    s.Do("draw_sprite", {S::G("dup"), S::R(0), S::R(28), S::R(30)});
    // A data-file sprite duplicated draws its page pixels from its own texture.
    s.Keep("copy", "sprite_duplicate", {S::R(0)});
    s.Do("draw_sprite", {S::G("copy"), S::R(0), S::R(34), S::R(30)});
    // Comes after every draw call, since the shot holds only what has been drawn by then; game_end
    // then lets the runner exit.
    g.draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    g.draw.CallAndDrop("game_end", 0);

    // 8 x 4 pixels, which sprite_add cuts into two frames of 4 x 4 when asked for 2 images.
    const std::string strip = SpriteBytesAsText(EncodePng(8, 4, Beside(Block(4, 4, kSpriteMagenta, kSpriteMagenta), 4, Block(4, 4, kSpriteCyan, kSpriteBlack), 4, 4)));
    PngPixels image;
    const RunResult run = g.Run({{"strip.png", strip}, {"green.png", SpriteBytesAsText(EncodePng(4, 4, Block(4, 4, kSpriteGreen, kSpriteGreen)))}}, &image);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // Where an edge matters, the last pixel inside is paired with the first outside: (7, 33) is
    // still magenta, (8, 30) is blue again.
    ExpectPixels(image, {
                            {0, 0, kSpriteYellow, "the stretched room background's corner texel"},
                            {15, 11, kSpriteYellow, "16 x 12 pixels of it"},
                            {16, 0, kSpriteBlue, "then its blue"},
                            {63, 47, kSpriteBlue, "to the room's far corner"},
                            {4, 30, kSpriteMagenta, "the added sprite's frame 0"},
                            {7, 33, kSpriteMagenta, "4 x 4 of it"},
                            {8, 30, kSpriteBlue, "and no more"},
                            {10, 30, kSpriteBlack, "frame 1's corner"},
                            {13, 33, kSpriteCyan, "frame 1"},
                            {20, 20, kSpriteWhite, "the plain background's corner"},
                            {23, 23, kSpriteRed, "4 x 4 of it"},
                            {24, 20, kSpriteBlue, "and no further"},
                            {31, 21, kSpriteWhite, "the stretched background's corner, twice the size"},
                            {32, 22, kSpriteRed, "then red"},
                            {37, 27, kSpriteRed, "to 8 x 8"},
                            {38, 27, kSpriteBlue, "and no further"},
                            {40, 20, kSpriteRed, "the part, without the white corner"},
                            {41, 21, kSpriteRed, "2 x 2"},
                            {42, 20, kSpriteBlue, "and no more"},
                            {16, 30, kSpriteBlack, "the merged copy's frame 3 (the strip's frame 1)"},
                            {19, 33, kSpriteCyan, "in cyan"},
                            {22, 30, kSpriteGreen, "the replaced sprite"},
                            {25, 33, kSpriteGreen, "at its new size"},
                            {28, 30, kSpriteMagenta, "the copy keeps the strip's frame 0"},
                            {34, 30, kSpriteWhite, "the duplicated data sprite's corner"},
                            {37, 33, kSpriteRed, "and its red"},
                        });
}

TEST(SpritesRunner, ATiledBackgroundCoversTheRoomFromItsOffset)
{
    SpriteGame g;
    S s(g.draw);
    // The offset is not a multiple of the 4-pixel tile, so the tiling also has to reach back left
    // of x = 2 and above y = 1 to cover the room.
    s.Do("draw_background_tiled", {S::R(g.bgRed), S::R(2), S::R(1)});
    g.draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    g.draw.CallAndDrop("game_end", 0);
    PngPixels image;
    const RunResult run = g.Run({}, &image);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    std::vector<PixelProbe> probes;
    // Steps of 5 and 3 share no factor with the tile size of 4, so the probes move through every
    // position within a tile. (6, 5) is a corner: 6 - 2 and 5 - 1 are both 4.
    for (int y = 0; y < 48; y += 5) {
        for (int x = 0; x < 64; x += 3) {
            // For x below 2 or y below 1 the remainder is negative, as in -2 % 4 == -2, but it is
            // still zero only at a multiple of 4, so comparing with zero holds there too.
            const bool corner = (x - 2) % 4 == 0 && (y - 1) % 4 == 0;
            probes.push_back({x, y, corner ? kSpriteWhite : kSpriteRed, "the tiled background"});
        }
    }
    ExpectPixels(image, probes);
}

TEST(SpritesRunner, SpriteAndBackgroundBuiltinsAnswerAsTheTableSays)
{
    SpriteGame g;
    S s(g.draw);
    // Becomes sprite 1, after sData at 0. The origin (3, 1) uses two different numbers so that
    // swapped offsets would be caught.
    s.Keep("spr", "sprite_add", {S::T("strip.png"), S::R(2), S::R(0), S::R(0), S::R(3), S::R(1)});
    // One built-in call and the line its printed answer must give.
    struct Row {
        std::string function;
        std::vector<S::Push> args;
        std::string expected;
    };
    // The rows run in order in one game, and later ones depend on earlier ones. The failed add
    // takes no index, so the duplicate gets 2; after 2 is deleted the next add still gets 3, as
    // the slot is not reused. Replacing with 1 image makes the whole strip one frame, so the width
    // goes from 4 to 8. Backgrounds continue from the two in the data: 2, 3, 4, 5. Inserting or
    // moving a row can shift the expected indices after it.
    const std::vector<Row> rows = {
        {"sprite_exists", {S::G("spr")}, "1"},
        {"sprite_get_name", {S::G("spr")}, "__newsprite1"},
        {"sprite_get_number", {S::G("spr")}, "2"},
        {"sprite_get_width", {S::G("spr")}, "4"},
        {"sprite_get_height", {S::G("spr")}, "4"},
        {"sprite_get_xoffset", {S::G("spr")}, "3"},
        {"sprite_get_yoffset", {S::G("spr")}, "1"},
        {"sprite_get_precise", {S::G("spr")}, "0"},
        {"sprite_get_transparent", {S::R(0)}, "0"},
        {"sprite_get_bbox_right", {S::G("spr")}, "3"},
        {"sprite_get_width", {S::R(99)}, "-1"},
        {"sprite_get_precise", {S::R(99)}, "-1"},
        {"sprite_get_name", {S::R(99)}, "<undefined>"},
        {"sprite_exists", {S::R(99)}, "0"},
        {"sprite_add", {S::T("missing.png"), S::R(1), S::R(0), S::R(0), S::R(0), S::R(0)}, "-1"},
        {"sprite_duplicate", {S::G("spr")}, "2"},
        {"sprite_get_number", {S::R(2)}, "2"},
        {"sprite_duplicate", {S::R(99)}, "-1"},
        {"sprite_delete", {S::R(2)}, "1"},
        {"sprite_exists", {S::R(2)}, "0"},
        {"sprite_delete", {S::R(2)}, "-1"},
        {"sprite_replace", {S::R(2), S::T("strip.png"), S::R(1), S::R(0), S::R(0), S::R(0), S::R(0)}, "-1"},
        {"sprite_replace", {S::G("spr"), S::T("strip.png"), S::R(1), S::R(0), S::R(0), S::R(0), S::R(0)}, "1"},
        {"sprite_get_width", {S::G("spr")}, "8"},
        {"asset_get_index", {S::T("__newsprite1")}, "1"},
        // A URL adds an empty sprite at once; its image comes (or not) later.
        {"sprite_add", {S::T("http://127.0.0.1:1/a.png"), S::R(1), S::R(0), S::R(0), S::R(0), S::R(0)}, "3"},
        {"sprite_get_number", {S::R(3)}, "0"},
        {"background_exists", {S::R(g.bgBlue)}, "1"},
        {"background_get_name", {S::R(g.bgBlue)}, "bgBlue"},
        {"background_get_width", {S::R(g.bgRed)}, "4"},
        {"background_get_height", {S::R(7)}, "-1"},
        {"background_create_colour", {S::R(3), S::R(2), S::R(0xFF)}, "2"},
        {"background_get_width", {S::R(2)}, "3"},
        {"background_get_preload", {S::R(2)}, "1"},
        {"background_get_transparent", {S::R(2)}, "0"},
        {"background_create_gradient", {S::R(5), S::R(6), S::R(0), S::R(0xFFFFFF), S::R(1)}, "3"},
        {"background_get_height", {S::R(3)}, "6"},
        {"background_duplicate", {S::R(g.bgRed)}, "4"},
        {"background_get_width", {S::R(4)}, "4"},
        {"background_add", {S::T("strip.png"), S::R(0), S::R(0)}, "5"},
        {"background_get_width", {S::R(5)}, "8"},
        {"background_add", {S::T("missing.png"), S::R(0), S::R(0)}, "-1"},
        {"background_delete", {S::R(5)}, "1"},
        {"background_exists", {S::R(5)}, "0"},
    };
    // Marks where the answers start in the log, so that lines printed before it do not matter.
    g.draw.Print("table:");
    // This only appends instructions; the calls happen later, when the runner executes the draw
    // event.
    for (const Row& row : rows) s.Print(row.function, row.args);
    g.draw.CallAndDrop("game_end", 0);
    const std::string strip = SpriteBytesAsText(EncodePng(8, 4, Beside(Block(4, 4, kSpriteMagenta, kSpriteMagenta), 4, Block(4, 4, kSpriteCyan, kSpriteBlack), 4, 4)));
    const RunResult run = g.Run({{"strip.png", strip}}, nullptr);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    std::string expected;
    // Joins the answers with line breaks between them and none at the end. The test for an empty
    // string stands for "first row", so the first row's own answer must not be empty.
    for (const Row& row : rows) expected += (expected.empty() ? "" : "\n") + row.expected;
    EXPECT_TRUE(LinesFollow(run.log, "table:", expected)) << run.log;
}

TEST(SpritesRunner, TheRoomBackgroundVariablesGiveTheSlotAssetSize)
{
    SpriteGame g;
    // Slot 1 and not 0, so the index pushed below has to be honoured for the right values to come
    // back.
    RoomBackgroundRecord& slot = g.game.Room(g.room).backgrounds[1];
    slot.index = g.bgRed;
    slot.stretch = true;
    g.draw.Print("sizes:");
    for (const char* name : {"background_width", "background_height", "background_xscale", "background_yscale"}) {
        // The array index goes on the stack before the variable is read. The width and height are
        // those of the 4 x 4 asset, while the scales come from stretching it over the room: 64 / 4
        // = 16 and 48 / 4 = 12.
        g.draw.PushIndex(1).PushBuiltinArray(name).PrintTop();
    }
    g.draw.CallAndDrop("game_end", 0);
    const RunResult run = g.Run({}, nullptr);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "sizes:", "4\n4\n16\n12")) << run.log;
}

// 40000 sprites in one draw event fill the vertex batch twice over and wrap
// the device's vertex stream: each run of quads still draws its own, each
// 16384 (one full batch) one column further right.
TEST(SpritesRunner, RunsOfQuadsPastOneBatchDrawEachWhereItWasPlaced)
{
    SpriteGame g;
    S s(g.draw);
    // The loop needs labels and branches, which are written through the assembler; both it and
    // g.draw append to the same code, so the order of the statements here is the order of the
    // instructions.
    BytecodeBuilder& a = g.draw.Asm();
    // Gives the gaps between the columns a known colour for the probes.
    s.Do("draw_clear", {S::R(kSpriteBlack)});
    g.draw.PushInt(0).PopVar(kGlobal, "i");
    // done is used by the forward branch before its place is known, and is bound only after the
    // loop body.
    BytecodeBuilder::Label loop = a.NewLabel(), done = a.NewLabel();
    a.Bind(loop);
    g.draw.PushVar(kGlobal, "i");
    a.PushConstInt32(40000);
    // Compares i, the variable pushed first, with the 32-bit 40000 on top of it; the two operand
    // types must match what was pushed.
    a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess);
    // Leaves the loop once i < 40000 is false, so the body runs for i = 0 to 39999.
    a.Branch(OP_BF, done);
    // draw_sprite(sData, 0, floor(i / 16384) * 8, 0)
    s.Do("draw_sprite", {S::R(0), S::R(0),
                         [](BytecodeGame::Code& c) { c.PushVar(kGlobal, "i").PushReal(16384).Div().Call("floor", 1).PushReal(8).Mul(); },
                         S::R(0)});
    // Has to come after the sprite is drawn, since its x is worked out from i.
    g.draw.PushVar(kGlobal, "i").PushInt(1).Add().PopVar(kGlobal, "i");
    a.Branch(OP_B, loop);
    a.Bind(done);
    g.draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    g.draw.CallAndDrop("game_end", 0);
    PngPixels image;
    const RunResult run = g.Run({}, &image);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // i up to 16383 draws at x = 0, up to 32767 at x = 8, and the last 7232 at x = 16. The sprites
    // are 4 wide, so x = 4 to 7 stays black, and nothing reaches x = 24.
    ExpectPixels(image, {
                            {0, 0, kSpriteWhite, "the first batch's corner"},
                            {3, 3, kSpriteRed, "and its red"},
                            {8, 0, kSpriteWhite, "the second batch's corner"},
                            {11, 3, kSpriteRed, "and its red"},
                            {16, 0, kSpriteWhite, "the last, partial batch's corner"},
                            {19, 3, kSpriteRed, "and its red"},
                            {24, 0, kSpriteBlack, "nothing beyond"},
                            {4, 0, kSpriteBlack, "nor between"},
                        });
}

// No sprite is skeleton-animated (the loader refuses them), so each skeleton
// built-in gives its answer for an instance or sprite without a skeleton.
TEST(SpritesRunner, SkeletonBuiltinsGiveTheirAnswersWithoutASkeleton)
{
    SpriteGame g;
    S s(g.draw);
    // As in the table of sprite built-ins, but a bar in expected also marks an answer that is
    // text.
    struct Row {
        std::string function;
        std::vector<S::Push> args;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"skeleton_animation_set", {S::T("walk")}, "0"},
        {"skeleton_animation_set_ext", {S::T("walk"), S::R(0)}, "-1"},
        {"skeleton_animation_get", {}, "|"},
        {"skeleton_animation_get_ext", {S::R(1)}, "|"},
        {"skeleton_animation_get_duration", {S::T("walk")}, "0"},
        {"skeleton_animation_get_frames", {S::T("walk")}, "0"},
        {"skeleton_animation_clear", {S::R(0)}, "0"},
        {"skeleton_animation_get_frame", {S::R(0)}, "0"},
        {"skeleton_animation_set_frame", {S::R(0), S::R(3)}, "0"},
        {"skeleton_animation_mix", {S::T("walk"), S::T("run"), S::R(0.5)}, "-1"},
        {"skeleton_skin_set", {S::T("red"), S::R(0)}, "-1"},
        {"skeleton_skin_get", {S::R(0), S::R(0)}, "|"},
        {"skeleton_attachment_set", {S::T("hand"), S::R(-1)}, "-1"},
        {"skeleton_attachment_get", {S::T("hand"), S::R(0)}, "|"},
        {"skeleton_attachment_create", {S::T("a")}, "-1"},
        {"skeleton_collision_draw_set", {S::R(1)}, "-1"},
        {"skeleton_bone_data_get", {S::T("root"), S::R(0)}, "-1"},
        {"skeleton_bone_state_set", {S::T("root"), S::R(0)}, "-1"},
        {"skeleton_get_num_bounds", {}, "0"},
        {"skeleton_get_minmax", {}, "{ { 0,0,0,0 },  }"},
        {"skeleton_get_bounds", {S::R(0)}, "{ { 0, },  }"},
        {"draw_skeleton", {S::R(0), S::T("walk"), S::T("red"), S::R(0), S::R(8), S::R(8), S::R(1), S::R(1), S::R(0), S::R(0xFFFFFF), S::R(1)}, "-1"},
        {"draw_skeleton_time", {S::R(0), S::T("walk"), S::T("red"), S::R(0.5), S::R(8), S::R(8), S::R(1), S::R(1), S::R(0), S::R(0xFFFFFF), S::R(1)}, "-1"},
        {"draw_skeleton_collision", {S::R(0), S::T("walk"), S::R(0), S::R(8), S::R(8), S::R(1), S::R(1), S::R(0), S::R(0xFFFFFF)}, "-1"},
    };
    g.draw.Print("table:");
    for (const Row& row : rows) {
        // Call leaves the answer on the stack instead of printing it, so the bar can still be
        // added to it before PrintTop.
        s.Call(row.function, row.args);
        // A text result is followed by a bar, so an empty one still prints a line.
        if (row.expected.find('|') != std::string::npos) g.draw.PushText("|").Add();
        // An empty text has become "|" by now; a number is printed unchanged.
        g.draw.PrintTop();
    }
    g.draw.Print("instances:");
    // -4 is the language's "noone", which matches no instance.
    s.Print("draw_skeleton_instance", {S::R(-4), S::T("walk"), S::T("red"), S::R(0)});
    // The painter itself: found, but without skeleton data.
    g.draw.PushBuiltin("id").PrintTop();
    // The painter's id is known only while the game runs, so it is pushed by code and not as a
    // constant. The line printed just before lets the test read the same id from the log.
    s.Print("draw_skeleton_instance", {[](BytecodeGame::Code& c) { c.PushBuiltin("id"); }, S::T("walk"), S::T("red"), S::R(0)});
    g.draw.Print("listing:");
    // Only this call's answer is printed; the two below drop theirs and are checked by their
    // messages alone.
    s.Print("skeleton_animation_list", {S::R(0), S::R(0)});
    s.Do("skeleton_skin_list", {S::R(0), S::R(0)});
    s.Do("skeleton_slot_data", {S::R(0), S::R(0)});
    g.draw.CallAndDrop("game_end", 0);
    const RunResult run = g.Run({}, nullptr);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    std::string expected;
    for (const Row& row : rows) expected += (expected.empty() ? "" : "\n") + row.expected;
    EXPECT_TRUE(LinesFollow(run.log, "table:", expected)) << run.log;
    // The listing reports its error and then answers -1.
    const size_t listing = run.log.find("listing:");
    ASSERT_NE(listing, std::string::npos) << run.log;
    // The inner search starts at the marker and the outer one at the message, so the -1 has to
    // follow the error. If the message is absent, the outer search starts past the end and fails
    // too.
    EXPECT_NE(run.log.find("\n-1\n", run.log.find("skeleton_animation_list: Sprite is not a Skeleton", listing)), std::string::npos)
        << run.log;
    // The call to skeleton_slot_data reports itself under the name skeleton_slot_map.
    for (const char* line : {"skeleton_skin_list: Sprite is not a Skeleton", "skeleton_slot_map: Sprite is not a Skeleton"}) {
        EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.log;
    }
    // The output console's lines with the ids given, then the answer -1.
    const size_t instances = run.log.find("instances:\n");
    ASSERT_NE(instances, std::string::npos) << run.log;
    // The first -1 after the marker answers the call for -4. Skipping its three characters, line
    // break included, lands on the line with the painter's id.
    std::string id = run.log.substr(run.log.find("-1\n", instances) + 3);
    id = id.substr(0, id.find('\n'));
    // The messages say skeleton_draw_instance although the function called is
    // draw_skeleton_instance.
    EXPECT_TRUE(LinesFollow(run.log, "instances:",
                            "skeleton_draw_instance: could not find specified instance -4\n-1\n" + id +
                                "\nskeleton_draw_instance: specified instance " + id + " does not have skeleton data\n-1"))
        << run.log;
}

// draw_shape's masked group saves the mask states at -1 and restores them at
// -2: colour writes switched off inside it are on again after it, and a red
// rectangle drawn then shows; one drawn inside does not. draw_shape_string
// with -2 in the place of a shape id draws nothing and restores nothing.
TEST(SpritesRunner, DrawShapeGroupsRestoreTheMaskStates)
{
    SpriteGame g;
    S s(g.draw);
    // Only the second argument varies: -1 opens the group, -2 closes it.
    const auto shape = [&](double id) {
        s.Do("draw_shape", {S::R(0), S::R(id), S::R(0), S::R(0), S::R(0), S::R(0), S::R(1), S::R(1), S::R(0), S::R(0xFFFFFF), S::R(0), S::R(1)});
    };
    // Red, in the game's blue-green-red order.
    const auto rectangle = [&](double x) {
        // Covers x to x + 7 and rows 0 to 7, with the same red at all four corners so that no
        // blending affects the probes.
        s.Do("draw_rectangle_colour", {S::R(x), S::R(0), S::R(x + 7), S::R(7), S::R(0xFF), S::R(0xFF), S::R(0xFF), S::R(0xFF), S::R(0)});
    };
    s.Do("draw_clear", {S::R(kSpriteBlack)});
    // Colour writes are still on here, and that is the state the close has to bring back.
    shape(-1);
    s.Do("draw_set_colour_write_enable", {S::R(0), S::R(0), S::R(0), S::R(0)});
    rectangle(0);
    s.Do("draw_shape_string", {S::R(0), S::R(-2), S::T("text"), S::R(0), S::R(0), S::R(1), S::R(1), S::R(0), S::R(0), S::R(0), S::R(1)});
    // Still inside the group: had the string call closed it, this rectangle would show.
    rectangle(10);
    shape(-2);
    rectangle(20);
    // A close without an open group changes nothing.
    s.Do("draw_set_colour_write_enable", {S::R(0), S::R(0), S::R(0), S::R(0)});
    shape(-2);
    // Colour writes were switched off outside a group, so this rectangle shows only if the
    // unmatched close wrongly restored the earlier state.
    rectangle(30);
    // Nothing has restored the writes this time, so the script turns them on itself.
    s.Do("draw_set_colour_write_enable", {S::R(1), S::R(1), S::R(1), S::R(1)});
    // Sprite 99 does not exist, and the error is logged even though the shape id is the one that
    // opens a group.
    s.Do("draw_shape", {S::R(99), S::R(-1), S::R(0), S::R(0), S::R(0), S::R(0), S::R(1), S::R(1), S::R(0), S::R(0), S::R(0), S::R(1)});
    g.draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    g.draw.CallAndDrop("game_end", 0);
    PngPixels image;
    const RunResult run = g.Run({}, &image);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_NE(run.log.find("Trying to draw non-existing sprite."), std::string::npos) << run.log;
    // Each probe lies 3 pixels inside its rectangle, which start at x = 0, 10, 20 and 30, well
    // away from the edges.
    ExpectPixels(image, {
                            {3, 3, kSpriteBlack, "colour writes off inside the group"},
                            {13, 3, kSpriteBlack, "draw_shape_string does not close it"},
                            {23, 3, kSpriteRed, "the group closed: colour writes back on"},
                            {33, 3, kSpriteBlack, "a second close restores nothing"},
                        });
}

}  // namespace
