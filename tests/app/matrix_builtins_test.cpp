// The matrix built-ins through the runner executable: matrices built and
// set from script move what is drawn, the d3d_transform_* edits of the
// world matrix do the same in an older game, and the builders, products,
// vertex transforms and frustum test answer as the log shows.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "tests/app/call_with.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_world.h"

namespace {

// Takes the value a call left on the stack by storing it in an instance variable that the tests do
// not read.
void Drop(BytecodeGame::Code& code) { code.PopVar(kSelf, "ignored"); }

// Logs one element per line in the order of the indexes given, so the expected text has to list
// the values in that same order.
void PrintElements(BytecodeGame::Code& code, const std::string& array, std::initializer_list<int16_t> indexes)
{
    for (int16_t i : indexes) code.PushIndex(i).PushVarArray(kSelf, array).PrintTop();
}

// A single draw event does all the work: it draws both rectangles, logs the answers, saves the
// picture and ends the game. The matrix set last therefore stays in force for the calls after it
// until it is replaced.
TEST(MatrixRunner, MatricesFromTheBuiltInsMoveWhatIsDrawnAndAnswerAsBuilt)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 16;
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    CallKeepingResult(draw, "draw_set_colour", {0x0000FF});
    // A world matrix built and set from script: the rectangle drawn at the
    // origin lands 16 pixels right and 4 down.
    CallKeepingResult(draw, "matrix_build", {16, 4, 0, 0, 0, 0, 1, 1, 1}).PopVar(kSelf, "moved");
    // Pushed last first: 2, which selects the world matrix, is the first argument and the matrix
    // is the second.
    draw.PushVar(kSelf, "moved").PushReal(2).Call("matrix_set", 2);
    Drop(draw);
    // The corners 0 and 3 both belong to the rectangle, so after the move it covers 16 to 19
    // across and 4 to 7 down.
    Drop(CallKeepingResult(draw, "draw_rectangle", {0, 0, 3, 3, 0}));
    // The identity is set again so that the first move does not add to what is drawn next.
    draw.Call("matrix_build_identity", 0).PushReal(2).Call("matrix_set", 2);
    Drop(draw);
    // The older world-matrix edits: a translation, then a doubling scale added.
    CallKeepingResult(draw, "draw_set_colour", {0x00FF00});
    Drop(CallKeepingResult(draw, "d3d_transform_set_translation", {40, 0, 0}));
    // Factors of 1 leave the translation and the size as they are: the green rectangle covers 40
    // to 43 across.
    Drop(CallKeepingResult(draw, "d3d_transform_add_scaling", {1, 1, 1}));
    Drop(CallKeepingResult(draw, "draw_rectangle", {0, 0, 3, 3, 0}));
    Drop(draw.Call("d3d_transform_set_identity", 0));
    // Answers.
    draw.Print("built:");
    // The scales 2, 3 and 4 land in elements 0, 5 and 10, and the translation 5, 6 and 7 in
    // elements 12 to 14.
    CallKeepingResult(draw, "matrix_build", {5, 6, 7, 0, 0, 0, 2, 3, 4}).PopVar(kSelf, "m");
    PrintElements(draw, "m", {0, 5, 10, 12, 13, 14, 15});
    draw.Print("rotated:");
    // Elements 1 and 4 carry the two sines, with opposite signs. They show which way a positive
    // angle turns.
    CallKeepingResult(draw, "matrix_build", {0, 0, 0, 0, 0, 90, 1, 1, 1}).PopVar(kSelf, "r");
    PrintElements(draw, "r", {1, 4});
    draw.Print("product:");
    // Here m is pushed last and is the first argument. Element 1 of m x r is 2 * -1 = -2, and
    // element 12 is 6 * 1 = 6, the y translation turned into x. The other order would give -3 and
    // 5.
    draw.PushVar(kSelf, "r").PushVar(kSelf, "m").Call("matrix_multiply", 2).PopVar(kSelf, "p");
    PrintElements(draw, "p", {1, 12});
    draw.Print("vertex:");
    // Each coordinate is scaled and then moved: 1 * 2 + 5 = 7, 1 * 3 + 6 = 9 and 1 * 4 + 7 = 11.
    draw.PushReal(1).PushReal(1).PushReal(1).PushVar(kSelf, "m").Call("matrix_transform_vertex", 4).PopVar(kSelf, "v");
    PrintElements(draw, "v", {0, 1, 2});
    draw.Print("frustum:");
    CallKeepingResult(draw, "frustum_test_sphere", {1, 1, 1, 1}).PrintTop();
    CallKeepingResult(draw, "frustum_test_sphere", {-1, -1, -1, 1}).PrintTop();
    draw.PushReal(0).Call("matrix_get", 1).PopVar(kSelf, "view");
    draw.Print("view:");
    // Only the length is logged: a matrix comes back as a flat array of 16 elements.
    draw.PushVar(kSelf, "view").Call("array_length_1d", 1).PrintTop();
    draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);

    const int painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_matrices");
    game.Room(room).width = 64;
    game.Room(room).height = 16;
    game.AddInstance(room, painter, 0, 0);

    TempFolder data("zb_matrix_runner");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    const std::string& log = run.log;
    // The headings printed by the game anchor each group, since bare numbers such as 1 occur in
    // several of them.
    EXPECT_TRUE(LinesFollow(log, "built:", "2\n3\n4\n5\n6\n7\n1")) << "the diagonal and the translation\n" << log;
    EXPECT_TRUE(LinesFollow(log, "rotated:", "-1\n1")) << "a z rotation of 90 degrees\n" << log;
    EXPECT_TRUE(LinesFollow(log, "product:", "-2\n6")) << "m x r (the first argument on the left)\n" << log;
    EXPECT_TRUE(LinesFollow(log, "vertex:", "7\n9\n11")) << "(1, 1, 1) x m\n" << log;
    EXPECT_TRUE(LinesFollow(log, "frustum:", "0\n1")) << "the planes before any frustum_build\n" << log;
    EXPECT_TRUE(LinesFollow(log, "view:", "16")) << log;

    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image)) << run.Describe();
    // Window and room are both 64 x 16, so one room unit is one pixel. The last probe lies just
    // beyond the green rectangle's right edge at 43.
    const std::vector<PixelProbe> probes = {
        {16, 4, 0xFF0000, "the rectangle moved by the script's world matrix"},
        {19, 7, 0xFF0000, "all of it"},
        {1, 1, 0x000000, "nothing left at the origin"},
        {41, 1, 0x00FF00, "the d3d_transform translation"},
        {45, 1, 0x000000, "no further"},
    };
    ExpectPixels(image, probes);
}

}  // namespace
