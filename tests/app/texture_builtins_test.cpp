// The texture built-ins through the runner executable: texture values and
// uvs of sprite frames, backgrounds, fonts and slots, the slot queries, the
// sprite and background prefetch and flush and the playback speed, read
// back from the log.

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "runner/asset/sprite.h"
#include "tests/app/call_with.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

// Each byte is 255, so the page is opaque white throughout. The tests below read sizes and
// coordinates rather than pixels, so only the page's dimensions matter to them. Widening to size_t
// before multiplying keeps the byte count from being worked out in int.
std::vector<uint8_t> TexturePixelsPage(int width, int height)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 255);
    return EncodePng(width, height, rgba);
}

// Adds code that prints the label and then the chosen elements of an array held by the running
// instance, one to a line. The array must already have been stored with PopVar under that name.
// The label comes first because LinesFollow finds the values by the line they come after.
void PrintLabelledElements(BytecodeGame::Code& code, const std::string& label, const std::string& array, std::initializer_list<int16_t> indexes)
{
    code.Print(label);
    for (int16_t i : indexes) code.PushIndex(i).PushVarArray(kSelf, array).PrintTop();
}

TEST(TextureBuiltinsRunner, UVsTexturesPrefetchAndSpeedAnswerForSpritesAndSlots)
{
    BytecodeGame game;
    const int page = game.AddTexturePage(TexturePixelsPage(8, 4));
    // The right half of the 8 x 4 page, drawn from a 6 x 4 image cropped by 1 on the left.
    const int entry = game.AddPageEntry(TexturePageEntry{4, 0, 4, 4, 1, 0, 4, 4, 6, 4, static_cast<int16_t>(page)});
    // The sprite takes the size of the uncropped 6 x 4 image, not of the 4 x 4 piece kept on the
    // page. The 4 kept columns of 6 are what the seventh uv value, 0.67, reports.
    SpriteRecord record;
    record.name = "sBlock";
    record.width = 6;
    record.height = 4;
    const int sprite = game.AddSprite(record, {entry});
    const auto spr = static_cast<double>(sprite);
    BackgroundRecord backgroundRecord;
    backgroundRecord.name = "bBlock";
    const auto bg = static_cast<double>(game.AddBackground(backgroundRecord, entry));
    FontRecord fontRecord;
    fontRecord.name = "fBlock";
    fontRecord.glyphs.push_back({'A', 0, 0, 4, 4, 4, 0, {}});
    const auto fnt = static_cast<double>(game.AddFont(fontRecord, entry));

    BytecodeGame::Code& create = game.AddCode("gml_Object_oProbe_Create_0");
    // The result is left on the stack, so each such call is followed by something that takes it: a
    // PopVar, a PrintTop or a further call.
    CallKeepingResult(create, "sprite_get_uvs", {spr, 0});
    create.PopVar(kSelf, "uv");
    PrintLabelledElements(create, "sprite uvs:", "uv", {0, 1, 2, 3, 4, 5, 6, 7});
    // The texture value goes through a variable into texture_get_uvs, which must find the sprite's
    // entry again rather than the whole page. Elements 0 and 2, the left and right edges, are
    // enough to tell: 0.50 and 1 here, against 0 and 1 for the page.
    CallKeepingResult(create, "sprite_get_texture", {spr, 0});
    create.PopVar(kSelf, "tex");
    create.PushVar(kSelf, "tex").Call("texture_get_uvs", 1).PopVar(kSelf, "tuv");
    PrintLabelledElements(create, "texture uvs:", "tuv", {0, 2});
    // The background and the font on the same entry answer the same.
    // Registered with two arguments; the second is not read.
    CallKeepingResult(create, "background_get_uvs", {bg, 0});
    create.PopVar(kSelf, "buv");
    PrintLabelledElements(create, "background uvs:", "buv", {0, 1, 2, 3, 4, 5, 6, 7});
    CallKeepingResult(create, "font_get_uvs", {fnt, 0});
    create.PopVar(kSelf, "fuv");
    create.Print("font uvs:");
    // The length is printed as well as the values, because a font answers four elements where a
    // sprite or background answers eight, and reading elements 0 to 3 alone would not show that.
    create.PushVar(kSelf, "fuv").Call("array_length_1d", 1).PrintTop();
    PrintLabelledElements(create, "font uv values:", "fuv", {0, 1, 2, 3});
    // Their textures name the entry: its uvs start half way across.
    CallKeepingResult(create, "background_get_texture", {bg});
    create.Call("texture_get_uvs", 1).PopVar(kSelf, "btuv");
    CallKeepingResult(create, "font_get_texture", {fnt});
    create.Call("texture_get_uvs", 1).PopVar(kSelf, "ftuv");
    create.Print("entry textures:");
    create.PushIndex(0).PushVarArray(kSelf, "btuv").PrintTop();
    create.PushIndex(0).PushVarArray(kSelf, "ftuv").PrintTop();
    // No background has index 99. Only the message this causes is checked, at the end of the test,
    // so the answer is put aside. The script must carry on afterwards, since later output is
    // checked too.
    CallKeepingResult(create, "background_get_texture", {99});
    create.PopVar(kSelf, "ignored");
    // Here the page's own index serves as the texture value. It stands for the whole slot, so the
    // edges are 0, 0, 1, 1 with no crop, unlike the entry's half.
    CallKeepingResult(create, "texture_get_uvs", {static_cast<double>(page)});
    create.PopVar(kSelf, "suv");
    PrintLabelledElements(create, "slot uvs:", "suv", {0, 1, 2, 3, 4, 5, 6, 7});
    create.Print("slots:");
    CallKeepingResult(create, "texture_exists", {static_cast<double>(page)});
    create.PrintTop();
    CallKeepingResult(create, "texture_exists", {999});
    create.PrintTop();
    // The expected answer is 1, not the page's 8 pixels.
    CallKeepingResult(create, "texture_get_width", {static_cast<double>(page)});
    create.PrintTop();
    // Seven answers follow in a fixed order: four for sprites, then three for backgrounds. A valid
    // index and a missing one both answer 0, so only the debug messages checked below tell the two
    // apart.
    create.Print("prefetch:");
    CallKeepingResult(create, "sprite_prefetch", {spr});
    create.PrintTop();
    CallKeepingResult(create, "sprite_flush", {spr});
    create.PrintTop();
    CallKeepingResult(create, "sprite_prefetch", {99});
    create.PrintTop();
    CallKeepingResult(create, "sprite_flush_multi", {5});
    create.PrintTop();
    CallKeepingResult(create, "background_prefetch", {bg});
    create.PrintTop();
    CallKeepingResult(create, "background_flush", {99});
    create.PrintTop();
    CallKeepingResult(create, "background_prefetch_multi", {5});
    create.PrintTop();
    create.CallAndDrop("game_end", 0);

    const int probe = game.AddObject("oProbe", {{ev_create, 0, create.Index()}});
    const int room = game.AddRoom("rm_probe");
    game.AddInstance(room, probe, 0, 0);

    // The folder has to outlive both the run and the reading of debug.txt, as the runner writes
    // its debug console there.
    TempFolder logs("zb_texture_builtins");
    RunOptions options;
    options.arguments = {"-debugoutput", (logs.Path() / "debug.txt").string()};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    const std::string& log = run.log;
    // If the file was never written, the stream yields an empty string and the message checks
    // below fail with it, rather than the read itself stopping the test.
    std::ifstream file(logs.Path() / "debug.txt");
    const std::string debug((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The frame's entry on the 8-wide page: half way across, to the right
    // edge, offset 1, and its 4 of 6 columns.
    EXPECT_TRUE(LinesFollow(log, "sprite uvs:", "0.50\n0\n1\n1\n1\n0\n0.67\n1")) << log;
    // The entry spans columns 4 to 8 of an 8-wide page: 4 / 8 = 0.50 and 8 / 8 = 1. Fractions
    // print with two decimals and whole numbers with none.
    EXPECT_TRUE(LinesFollow(log, "texture uvs:", "0.50\n1")) << log;
    EXPECT_TRUE(LinesFollow(log, "slot uvs:", "0\n0\n1\n1\n0\n0\n1\n1")) << log;
    EXPECT_TRUE(LinesFollow(log, "slots:", "1\n0\n1")) << log;
    // The prefetch and speed messages go to the debug console.
    EXPECT_NE(debug.find("sprite_prefetch: Sprite id 99 not found\n"), std::string::npos) << debug;
    EXPECT_NE(debug.find("sprite_flush_multi: parameter should be array of sprite indices\n"), std::string::npos) << debug;
    // A missing sprite answers 0 after its message; a number where the
    // array belongs answers -1.
    EXPECT_TRUE(LinesFollow(log, "prefetch:", "0\n0\n0\n-1\n0\n0\n-1")) << log;
    EXPECT_NE(debug.find("background_flush: Background id 99 not found\n"), std::string::npos) << debug;
    EXPECT_NE(debug.find("background_prefetch_multi: parameter should be array of sprite indices\n"), std::string::npos)
        << debug;
    EXPECT_TRUE(LinesFollow(log, "background uvs:", "0.50\n0\n1\n1\n1\n0\n0.67\n1")) << log;
    // The second label is matched as a line of the first block, which ties the length and the four
    // values together in one check.
    EXPECT_TRUE(LinesFollow(log, "font uvs:", "4\nfont uv values:\n0.50\n0\n1\n1")) << log;
    EXPECT_TRUE(LinesFollow(log, "entry textures:", "0.50\n0.50")) << log;
    // The message is looked for in all the run's output together, so the check does not depend on
    // which stream carries it.
    const std::string all = run.out + run.log + run.err;
    EXPECT_NE(all.find("Trying to get texture from non-existing background."), std::string::npos) << run.Describe();
}

// A game whose create event sets and reads a sprite's playback speed.
std::vector<uint8_t> SpeedGame(int majorVersion)
{
    BytecodeGame game;
    // The version is all that differs between the two games built from this function, so a
    // difference in how they run comes from it.
    game.Header().majorVersion = majorVersion;
    const int page = game.AddTexturePage(TexturePixelsPage(8, 4));
    const int entry = game.AddPageEntry(TexturePageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)});
    SpriteRecord record;
    record.name = "sBlock";
    record.width = 4;
    record.height = 4;
    const auto spr = static_cast<double>(game.AddSprite(record, {entry}));
    BytecodeGame::Code& create = game.AddCode("gml_Object_oProbe_Create_0");
    // Printed before any speed call, so that its absence from a log shows that the create event
    // never ran.
    create.Print("speed:");
    // Sets speed 15 of type 1, which the next two calls read back as 15 and 1. Asking for missing
    // sprite 99 then answers -1, giving the three lines the test expects.
    CallKeepingResult(create, "sprite_set_speed", {spr, 15, 1});
    create.PopVar(kSelf, "ignored");
    CallKeepingResult(create, "sprite_get_speed", {spr});
    create.PrintTop();
    CallKeepingResult(create, "sprite_get_speed_type", {spr});
    create.PrintTop();
    CallKeepingResult(create, "sprite_get_speed", {99});
    create.PrintTop();
    create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_probe"), game.AddObject("oProbe", {{ev_create, 0, create.Index()}}), 0, 0);
    return game.Build();
}

TEST(TextureBuiltinsRunner, SpritePlaybackSpeedsExistInVersion2GamesOnly)
{
    TempFolder logs("zb_texture_builtins");
    RunOptions options;
    options.arguments = {"-debugoutput", (logs.Path() / "debug.txt").string()};
    const RunResult run = RunRunner(SpeedGame(2), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "speed:", "15\n1\n-1")) << run.log;
    std::ifstream file(logs.Path() / "debug.txt");
    const std::string debug((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(debug.find("Sprite id 99 not found\n"), std::string::npos) << debug;

    // An older game has no such built-ins: naming one is a load error.
    const RunResult older = RunRunner(SpeedGame(1));
    EXPECT_EQ(older.ExitCode(), 1) << older.Describe();
    // The label is missing because loading failed before any event could run, not because a call
    // failed part way through the script.
    EXPECT_EQ(FindLine(older.log, "speed:"), std::string::npos) << older.Describe();
    // Only the common start of the names is matched, so it does not matter which of the sprite
    // speed functions is reported.
    EXPECT_NE(older.log.find("Unable to find function sprite_"), std::string::npos) << older.Describe();
}

}  // namespace
