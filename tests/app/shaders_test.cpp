// Shaders through the runner executable: a container with an SHDR chunk of
// GLSL ES texts, whose draw event sets shaders, sets a uniform, binds a
// second texture on a sampler's stage and saves the screen; and a shader
// that does not compile, which answers false and ends the game when set.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "runner/asset/sprite.h"
#include "tests/app/call_with.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"
#include "tools/container_writer/shader_chunks.h"

namespace {

// The vertex text every shader here shares, as the tool writes it (the
// standard names undeclared: the runner supplies them).
constexpr const char* kVertex = R"(attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
void main()
{
    vec4 object_space_pos = vec4(in_Position.x, in_Position.y, in_Position.z, 1.0);
    gl_Position = gm_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * object_space_pos;
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
}
)";

// Multiplies the vertex colour by the texel, as a plain sprite draw does, so the white sprite must
// come out unchanged while this shader is set.
constexpr const char* kPassthrough = R"(precision mediump float;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
void main()
{
    gl_FragColor = v_vColour * texture2D(gm_BaseTexture, v_vTexcoord);
}
)";

// Drawn over a white sprite, the result is the uniform itself: (1, 0, 0, 1) gives 0xFF0000, so a
// probe reads back the value that was set.
constexpr const char* kTint = R"(precision mediump float;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform lowp vec4 u_tint;
void main()
{
    gl_FragColor = v_vColour * texture2D(gm_BaseTexture, v_vTexcoord) * u_tint;
}
)";

// White times blue is blue. If texWater were left reading the base texture, the product would stay
// white, so the blue probe proves that the second binding took effect.
constexpr const char* kWater = R"(precision mediump float;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform sampler2D texWater;
void main()
{
    gl_FragColor = texture2D(gm_BaseTexture, v_vTexcoord) * texture2D(texWater, v_vTexcoord);
}
)";

// A vec2 and one float supply three components where vec4 needs four; the second test looks for
// the compile error this causes.
constexpr const char* kBroken = R"(varying vec2 v_vTexcoord;
void main()
{
    gl_FragColor = vec4(v_vTexcoord, 0.0);  // vec4 of three values
}
)";

// Fills three of the record's text slots: 0 for the vertex text, 1 for the fragment text and 4 for
// the HLSL one. The others keep the record's defaults.
ShaderRecord Shader(const std::string& name, const char* fragment)
{
    ShaderRecord record;
    record.name = name;
    record.texts[0] = kVertex;
    record.texts[1] = fragment;
    record.texts[4] = "float4 main() : COLOR0 { return 0; }";  // HLSL, not read here
    return record;
}

// A 4 x 4 opaque page of one colour: 64 bytes, four to a pixel. Being uniform, it gives the same
// texel at whatever coordinate a shader samples.
std::vector<uint8_t> SolidPage(uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> rgba(4 * 4 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 255;
    }
    return EncodePng(4, 4, rgba);
}

// Each index feeds the next record: the page's slot goes into the page entry, and the entry into
// the sprite. The returned sprite index is what the bytecode passes to draw_sprite.
int AddBlock(BytecodeGame& game, const std::string& name, std::vector<uint8_t> page)
{
    const int slot = game.AddTexturePage(std::move(page));
    const int entry = game.AddPageEntry(TexturePageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(slot)});
    SpriteRecord sprite;
    sprite.name = name;
    sprite.width = 4;
    sprite.height = 4;
    return game.AddSprite(sprite, {entry});
}

// Both tests use this table and name its shaders by number, so a change of order here must be
// carried into their constants.
void AddShaders(BytecodeGame& game)
{
    game.AddChunks([](ContainerWriter& writer) {
        WriteShdrChunk(writer, {Shader("shPass", kPassthrough), Shader("shTint", kTint), std::nullopt,
                                Shader("shWater", kWater), Shader("shBroken", kBroken)});
    });
}

// The sprites are 4 pixels wide and drawn 8 apart, one for each shader state, so every state can
// be probed in a single saved picture.
TEST(ShadersRunner, ADrawEventTintsASpriteThroughAShaderUniformAndReadsASecondTextureOnAStage)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 32;
    const auto white = static_cast<double>(AddBlock(game, "sWhite", SolidPage(255, 255, 255)));
    const auto blue = static_cast<double>(AddBlock(game, "sBlue", SolidPage(0, 0, 255)));
    AddShaders(game);
    // The empty slot is skipped: shWater and shBroken take indices 2 and 3.
    constexpr double pass = 0, tint = 1, water = 2, broken = 3;

    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    // Leaves the stack as it found it: the result that draw_sprite leaves is popped into a
    // variable nothing reads.
    auto drawAt = [&](double x) {
        CallKeepingResult(draw, "draw_sprite", {white, 0, x, 0});
        draw.PopVar(kSelf, "ignored");
    };
    drawAt(0);
    CallKeepingResult(draw, "shader_set", {pass});
    draw.PopVar(kSelf, "ignored");
    drawAt(8);
    CallKeepingResult(draw, "shader_set", {tint});
    draw.PopVar(kSelf, "ignored");
    // Arguments are pushed last first, so the call receives the shader and then the name. The
    // handle is kept in u for both settings of the uniform.
    draw.PushText("u_tint").PushReal(tint).Call("shader_get_uniform", 2).PopVar(kSelf, "u");
    // Read back from the top of the stack, the call gets u, 1, 0, 0, 1: opaque red.
    draw.PushReal(1).PushReal(0).PushReal(0).PushReal(1).PushVar(kSelf, "u").Call("shader_set_uniform_f", 5);
    draw.PopVar(kSelf, "ignored");
    drawAt(16);
    // A new value for the next draw only: what was batched keeps the old one.
    draw.PushReal(1).PushReal(0).PushReal(1).PushReal(0).PushVar(kSelf, "u").Call("shader_set_uniform_f", 5);
    draw.PopVar(kSelf, "ignored");
    drawAt(24);
    CallKeepingResult(draw, "shader_set", {water});
    draw.PopVar(kSelf, "ignored");
    // The texture stays on the stack while the sampler's stage is looked up and stored. Pushing
    // the stage on top of it then makes the call texture_set_stage(stage, texture).
    CallKeepingResult(draw, "sprite_get_texture", {blue, 0});
    draw.PushText("texWater").PushReal(water).Call("shader_get_sampler_index", 2).PopVar(kSelf, "stage");
    draw.PushVar(kSelf, "stage").Call("texture_set_stage", 2).PopVar(kSelf, "ignored");
    drawAt(32);
    draw.Call("shader_reset", 0).PopVar(kSelf, "ignored");
    drawAt(40);
    draw.Print("answers:");
    CallKeepingResult(draw, "shader_is_compiled", {tint});
    draw.PrintTop();
    CallKeepingResult(draw, "shader_is_compiled", {broken});
    draw.PrintTop();
    // The shader was reset before this, so the answer expected here is -1, for no current shader.
    draw.Call("shader_current", 0).PrintTop();
    draw.PushVar(kSelf, "stage").PrintTop();
    draw.PushText("nothing").PushReal(tint).Call("shader_get_uniform", 2).PrintTop();
    draw.Print("beyond the table:");
    CallKeepingResult(draw, "shader_is_compiled", {7});
    draw.PrintTop();
    // The picture has to be saved after the last sprite is drawn and before the game is ended.
    draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);

    const int painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_shaders");
    game.Room(room).width = 64;
    game.Room(room).height = 32;
    game.AddInstance(room, painter, 0, 0);

    // The data folder receives what the game saves, here shot.png, and the logs folder the debug
    // output. Both objects must live until their files have been read below.
    TempFolder data("zb_shaders_runner");
    TempFolder logs("zb_shaders_logs");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    options.arguments = {"-debugoutput", (logs.Path() / "debug.txt").string()};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // The broken shader was compiled at load and failed; no uniform is named
    // "nothing"; asking for a shader beyond the table is an error that leaves 0.
    EXPECT_TRUE(LinesFollow(run.log, "answers:", "1\n0\n-1\n1\n-1\nbeyond the table:")) << run.Describe();
    // The later searches start from this position, because the earlier answers already contain a 0
    // on a line of its own.
    const size_t beyond = run.log.find("beyond the table:");
    ASSERT_NE(beyond, std::string::npos);
    EXPECT_NE(run.log.find("Illegal shader handle", beyond), std::string::npos) << run.Describe();
    EXPECT_NE(run.log.find("\n0\n", run.log.find("Illegal shader handle", beyond)), std::string::npos) << run.Describe();
    std::ifstream file(logs.Path() / "debug.txt");
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::string debug((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(debug.find("Error in fragment shader \"shBroken\""), std::string::npos) << debug;
    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image)) << run.Describe();
    // Window and room are both 64 by 32, so room positions are picture positions. The sprite at x
    // = 8 covers columns 8 to 11 and rows 0 to 3, which makes (12, 0) and (8, 4) the first pixels
    // outside it.
    const std::vector<PixelProbe> probes = {
        {1, 1, 0xFFFFFF, "the sprite drawn without a shader"},
        {8, 0, 0xFFFFFF, "the passthrough shader draws the same pixels"},
        {11, 3, 0xFFFFFF, "to the sprite's last pixel"},
        {12, 0, 0x000000, "and no further"},
        {8, 4, 0x000000, "nor lower"},
        {17, 2, 0xFF0000, "the tint uniform set to red"},
        {25, 2, 0x00FF00, "then to green for the next draw"},
        {33, 2, 0x0000FF, "the water texture read on the sampler's stage"},
        {41, 2, 0xFFFFFF, "after shader_reset the sprite is white again"},
    };
    ExpectPixels(image, probes);
}

TEST(ShadersRunner, SettingAShaderThatDidNotCompileEndsTheGameWithTheShaderReport)
{
    BytecodeGame game;
    AddShaders(game);
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    draw.Print("before");
    // Index 3 is shBroken, since the empty slot in the table takes no number.
    CallKeepingResult(draw, "shader_set", {3});
    draw.PopVar(kSelf, "ignored");
    draw.Print("after");
    // Reached only if shader_set returns. The run would then end as the first test's does, with
    // code 0 rather than the 1 expected below.
    draw.CallAndDrop("game_end", 0);
    const int painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_shaders");
    game.AddInstance(room, painter, 0, 0);

    const RunResult run = RunRunner(game.Build());
    EXPECT_EQ(run.ExitCode(), 1) << run.Describe();
    // The three outputs are joined so that the report counts whichever of them it was written to.
    const std::string all = run.out + run.log + run.err;
    EXPECT_NE(all.find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: shBroken"), std::string::npos) << run.Describe();
    EXPECT_EQ(run.log.find("after"), std::string::npos) << run.Describe();
    const std::string message = "error: too few components to construct `vec4'";
    const size_t first = run.log.find(message);
    ASSERT_NE(first, std::string::npos) << run.Describe();
    EXPECT_EQ(run.log.find(message, first + 1), std::string::npos) << "the compiler's message once:\n" << run.Describe();
}

}  // namespace
