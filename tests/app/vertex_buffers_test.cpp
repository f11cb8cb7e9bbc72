// Vertex formats and buffers through the runner executable: a format of the
// game's own, a buffer written vertex by vertex (elements in any order) and
// submitted as a triangle strip, read back from the saved screen; and the
// checks that refuse a write before anything is stored.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_world.h"

namespace {

BytecodeGame::Code& CallVertexBuiltin(BytecodeGame::Code& code, const std::string& name, std::initializer_list<double> args)
{
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) code.PushReal(*it);
    return code.Call(name, static_cast<uint16_t>(args.size()));
}

// name(vb, args...) with the buffer in the instance's variable vb.
void OnBuffer(BytecodeGame::Code& code, const std::string& name, std::initializer_list<double> args)
{
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) code.PushReal(*it);
    code.PushVar(kSelf, "vb").CallAndDrop(name, static_cast<uint16_t>(args.size() + 1));
}

// A format of position (2 floats) and colour; a buffer of one 8 x 8 quad at x.
void BuildQuad(BytecodeGame::Code& code, double x, double colour)
{
    code.CallAndDrop("vertex_format_begin", 0);
    code.CallAndDrop("vertex_format_add_position", 0);
    code.CallAndDrop("vertex_format_add_colour", 0);
    code.Call("vertex_format_end", 0).PopVar(kSelf, "format");
    code.Call("vertex_create_buffer", 0).PopVar(kSelf, "vb");
    code.PushVar(kSelf, "format").PushVar(kSelf, "vb").CallAndDrop("vertex_begin", 2);
    for (const auto& [vx, vy] : {std::pair{x, 0.0}, {x + 8, 0.0}, {x, 8.0}, {x + 8, 8.0}}) {
        // Colour first: the checked writers place each element where the format says.
        OnBuffer(code, "vertex_colour", {colour, 1});
        OnBuffer(code, "vertex_position", {vx, vy});
    }
    code.PushVar(kSelf, "vb").CallAndDrop("vertex_end", 1);
}

TEST(VertexBufferRunner, AGameFormatBufferDrawsATriangleStrip)
{
    BytecodeGame game;
    game.Header().windowWidth = 32;
    game.Header().windowHeight = 16;
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    BuildQuad(draw, 4, 0x00FF00);
    draw.Print("built:");
    draw.PushVar(kSelf, "format").PrintTop();
    draw.PushVar(kSelf, "vb").Call("vertex_get_number", 1).PrintTop();
    draw.PushVar(kSelf, "vb").Call("vertex_get_buffer_size", 1).PrintTop();
    OnBuffer(draw, "vertex_submit", {5, -1});
    draw.PushVar(kSelf, "vb").CallAndDrop("vertex_freeze", 1);
    // A frozen buffer still draws, here moved by the world matrix.
    CallVertexBuiltin(draw, "matrix_build", {16, 0, 0, 0, 0, 0, 1, 1, 1}).PushReal(2).Call("matrix_set", 2).PopVar(kSelf, "ignored");
    OnBuffer(draw, "vertex_submit", {5, -1});
    draw.Call("matrix_build_identity", 0).PushReal(2).Call("matrix_set", 2).PopVar(kSelf, "ignored");
    draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);
    const int painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_vertices");
    game.Room(room).width = 32;
    game.Room(room).height = 16;
    game.AddInstance(room, painter, 0, 0);

    TempFolder data("zb_vertex_runner");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "built:", "16777216\n4\n32768")) << "the first format id, four vertices\n" << run.Describe();
    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image)) << run.Describe();
    const std::vector<PixelProbe> probes = {
        {4, 0, 0x00FF00, "the strip's first corner"},         {11, 7, 0x00FF00, "both triangles of the strip"},
        {12, 3, 0x000000, "no further right"},                {3, 3, 0x000000, "nor left"},
        {20, 0, 0x00FF00, "the frozen buffer, moved 16 right"}, {27, 7, 0x00FF00, "all of it"},
    };
    ExpectPixels(image, probes);
}

TEST(VertexBufferRunner, AnElementWrittenTwiceInOneVertexEndsTheGameBeforeItIsStored)
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oWriter_Create_0");
    BuildQuad(create, 0, 0xFFFFFF);
    create.PushVar(kSelf, "format").PushVar(kSelf, "vb").CallAndDrop("vertex_begin", 2);
    OnBuffer(create, "vertex_position", {1, 2});
    create.Print("first written");
    OnBuffer(create, "vertex_position", {3, 4});
    create.Print("after");
    const int writer = game.AddObject("oWriter", {{ev_create, 0, create.Index()}});
    game.AddInstance(game.AddRoom("rm_vertices"), writer, 0, 0);
    const RunResult run = RunRunner(game.Build());
    EXPECT_NE(run.ExitCode(), 0) << run.Describe();
    EXPECT_NE(run.log.find("VERTEX BUILDER: element already written, must write the whole vertex first"), std::string::npos)
        << run.Describe();
    EXPECT_NE(FindLine(run.log, "first written"), std::string::npos) << run.Describe();
    EXPECT_EQ(FindLine(run.log, "after"), std::string::npos) << run.Describe();
}

TEST(VertexBufferRunner, ByteBuffersAndVertexBuffersConvertBothWays)
{
    BytecodeGame game;
    game.Header().windowWidth = 48;
    game.Header().windowHeight = 16;
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    // Four vertices of 12 bytes (x, y, colour): the quad at x 4.
    BuildQuad(draw, 4, 0x00FF00);
    draw.Print("bytes:");
    // The whole vertex buffer as a fixed byte buffer.
    draw.PushReal(1).PushReal(0).PushVar(kSelf, "vb").Call("buffer_create_from_vertex_buffer", 3).PopVar(kSelf, "bytes");
    draw.PushVar(kSelf, "bytes").Call("buffer_get_size", 1).PrintTop();
    // Vertices 1.. (asked 10, cut to 3) copied into a growing buffer: its first float is vertex 1's x.
    draw.PushReal(1).PushReal(1).PushReal(1).Call("buffer_create", 3).PopVar(kSelf, "grown");
    draw.PushReal(0).PushVar(kSelf, "grown").PushReal(10).PushReal(1).PushVar(kSelf, "vb").CallAndDrop("buffer_copy_from_vertex_buffer", 5);
    draw.PushReal(8).PushReal(0).PushVar(kSelf, "grown").Call("buffer_peek", 3).PrintTop();
    draw.PushVar(kSelf, "grown").Call("buffer_get_size", 1).PrintTop();
    // Refused: a start vertex beyond the four.
    draw.PushReal(1).PushReal(9).PushReal(1).PushReal(0).PushVar(kSelf, "vb").Call("buffer_create_from_vertex_buffer_ext", 5).PopVar(kSelf, "refused");
    draw.Print("refused:");
    draw.PushVar(kSelf, "refused").PrintTop();
    // Back into vertex buffers: all of the bytes, and two vertices from the second on.
    draw.Print("vertices:");
    draw.PushVar(kSelf, "format").PushVar(kSelf, "bytes").Call("vertex_create_buffer_from_buffer", 2).PopVar(kSelf, "copy");
    draw.PushVar(kSelf, "copy").Call("vertex_get_number", 1).PrintTop();
    draw.PushVar(kSelf, "copy").Call("vertex_get_buffer_size", 1).PrintTop();
    draw.PushReal(2).PushReal(12).PushVar(kSelf, "format").PushVar(kSelf, "bytes").Call("vertex_create_buffer_from_buffer_ext", 4).PopVar(kSelf, "part");
    draw.PushVar(kSelf, "part").Call("vertex_get_number", 1).PrintTop();
    draw.PushVar(kSelf, "part").Call("vertex_get_buffer_size", 1).PrintTop();
    // The copy draws the quad again, 16 further right.
    CallVertexBuiltin(draw, "matrix_build", {16, 0, 0, 0, 0, 0, 1, 1, 1}).PushReal(2).Call("matrix_set", 2).PopVar(kSelf, "ignored");
    draw.PushReal(-1).PushReal(5).PushVar(kSelf, "copy").CallAndDrop("vertex_submit", 3);
    draw.Call("matrix_build_identity", 0).PushReal(2).Call("matrix_set", 2).PopVar(kSelf, "ignored");
    draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);
    const int painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_vertices");
    game.Room(room).width = 48;
    game.Room(room).height = 16;
    game.AddInstance(room, painter, 0, 0);

    TempFolder data("zb_vertex_bytes");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "bytes:", "48\n12\n36")) << "4 x 12 bytes; vertex 1's x; 3 vertices copied\n"
                                                                      << run.Describe();
    EXPECT_NE(run.log.find("buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."), std::string::npos) << run.log;
    EXPECT_TRUE(LinesFollow(run.log, "refused:", "-1")) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "vertices:", "4\n256\n2\n24")) << "all four in at least 256 bytes; two in exactly 24\n"
                                                                       << run.Describe();
    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image)) << run.Describe();
    ExpectPixels(image, {{20, 0, 0x00FF00, "the quad drawn from the converted copy"}, {27, 7, 0x00FF00, "all of it"}});
}

}  // namespace
