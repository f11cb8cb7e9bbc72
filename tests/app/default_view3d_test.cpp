// The view a game gets in 3-D mode when it sets no projection of its own,
// through the runner executable: the camera stands at the room's centre,
// one view width in front of the depth-0 plane, looking along +z with y
// pointing up the screen; that plane fills the view, farther planes shrink
// toward the centre, depth hides what lies behind (and nothing before the
// first depth clear), and d3d_end gives the next frame exactly the 2-D
// picture a game that never went 3-D draws.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/app/call_with.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

constexpr int kSize = 64;
constexpr double kView3dRed = 0x0000FF, kView3dGreen = 0x00FF00, kView3dBlue = 0xFF0000, kView3dYellow = 0x00FFFF;

// An 8 x 8 white sprite, its origin at its top-left corner.
int WhiteSprite(BytecodeGame& game)
{
    const std::vector<uint8_t> white(8 * 8 * 4, 0xFF);
    return game.AddPictureSprite("sWhite", 8, 8, EncodePng(8, 8, white));
}

struct Scene {
    BytecodeGame::Code& create;
    BytecodeGame::Code& draw;
    BytecodeGame::Code& gui;
    int room;
};

// A black 64 x 64 room cleared every frame: a painter at depth -1 counts
// frames in "frames" and saves the finished back buffer as shot.png from its
// GUI event in the second frame, then ends the game; a white sprite instance
// at depth 0 stands at (48, 48).
Scene PainterScene(BytecodeGame& game)
{
    game.Header().windowWidth = kSize;
    game.Header().windowHeight = kSize;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oPainter_Create_0");
    create.PushInt(0).PopVar(kSelf, "frames");
    BytecodeGame::Code& step = game.AddCode("gml_Object_oPainter_Step_0");
    step.PushVar(kSelf, "frames").PushInt(1).Add().PopVar(kSelf, "frames");
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    BytecodeGame::Code& gui = game.AddCode("gml_Object_oPainter_Draw_64");
    BytecodeGame::Code& guiEnd = game.AddCode("gml_Object_oPainter_Draw_75");
    guiEnd.PushVar(kSelf, "frames").PushInt(2).Compare(kGreaterEqual);
    const BytecodeBuilder::Label later = guiEnd.Asm().NewLabel();
    guiEnd.Asm().Branch(OP_BF, later);
    guiEnd.PushText("shot.png").CallAndDrop("screen_save", 1);
    guiEnd.CallAndDrop("game_end", 0);
    guiEnd.Asm().Bind(later);
    const int painter = game.AddObject("oPainter", {{ev_create, 0, create.Index()},
                                                    {ev_step, 0, step.Index()},
                                                    {ev_draw, 0, draw.Index()},
                                                    {ev_draw, 64, gui.Index()},
                                                    {ev_draw, 75, guiEnd.Index()}});
    game.Object(painter).depth = -1;
    const int statue = game.AddObject("oStatue");
    game.Object(statue).sprite = WhiteSprite(game);
    const int room = game.AddRoom("rm_view");
    game.Room(room).width = kSize;
    game.Room(room).height = kSize;
    game.Room(room).showColour = true;
    game.AddInstance(room, painter, 0, 0);
    game.AddInstance(room, statue, 48, 48);
    return Scene{create, draw, gui, room};
}

PngPixels RunAndReadShot(BytecodeGame& game, const char* folder)
{
    TempFolder data(folder);
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    PngPixels image;
    EXPECT_TRUE(ReadSavedPng(data.Path(), "shot.png", image)) << run.Describe();
    return image;
}

TEST(Default3DView, ShowsTheRoomFromItsCentreWithYUpAndHidesFartherShapes)
{
    struct Case {
        const char* name;
        bool perspective;
        bool culling;
        bool zoomedView;  // view 0 shows room 16..48 in both axes through the whole window
        bool intoWindow;  // the application surface off: the room is drawn straight into the window
        std::vector<PixelProbe> probes;
    };
    // The near red square lies at z 0 over x, y 24..40; the far blue plane at
    // z 64 spans the room; the green block's front face lies at z 0 over x
    // 0..16, y 48..64; a yellow floor wound the other way round at z 0 over
    // x 48..56, y 24..32; the sprite at z 0 over 48..56. With y up, the
    // screen row of room y at z 0 is 64 - y. Shapes take the draw colour
    // with its lowest blue bit cleared.
    const std::vector<Case> cases = {
        {"perspective (the default)", true, false, false, false,
         {{32, 32, 0xFF0000, "the near square, drawn first, stays in front of the far plane"},
          {20, 44, 0x0000FE, "the far plane, at twice the distance, covers the middle half"},
          {8, 56, 0x000000, "and nothing beyond it"},
          {56, 4, 0x000000, "nor beyond it at the top right"},
          {8, 8, 0x00FF00, "the block's front face, high room y at the top"},
          {52, 36, 0xFFFF00, "the floor wound the other way: culling is off"},
          {52, 12, 0xFFFFFF, "the sprite at depth 0, high room y at the top"},
          {52, 52, 0x000000, "and not where 2-D puts it"},
          {1, 61, 0xFFFF00, "the GUI, drawn in 2-D, keeps y down"}}},
        {"perspective with culling", true, true, false, false,
         {{32, 32, 0xFF0000, "the near square faces the camera"},
          {20, 44, 0x0000FE, "so does the far plane"},
          {8, 8, 0x00FF00, "and the block's front face"},
          {52, 36, 0x000000, "the floor wound the other way is culled"},
          {1, 61, 0xFFFF00, "the GUI"}}},
        {"perspective with culling, straight into the window", true, true, false, true,
         {{32, 32, 0xFF0000, "the near square faces the camera"},
          {20, 44, 0x0000FE, "the far plane behind it"},
          {8, 56, 0x000000, "nothing beyond the far plane"},
          {8, 8, 0x00FF00, "the block's front face, at the top"},
          {52, 36, 0x000000, "the floor wound the other way is culled"},
          {1, 61, 0xFFFF00, "the GUI"}}},
        {"perspective through a zoomed view", true, false, true, false,
         // The eye stands one view width (32) before z 0; the far plane at
         // three times that distance spans screen 10.7..53.3.
         {{32, 32, 0xFF0000, "the near square, twice as large: 16..48"},
          {12, 32, 0x0000FE, "the far plane beside it"},
          {50, 32, 0x0000FE, "on both sides"},
          {5, 32, 0x000000, "nothing beyond the far plane"},
          {58, 32, 0x000000, "on either side"},
          {1, 61, 0xFFFF00, "the GUI"}}},
        {"orthographic after d3d_set_perspective(false)", false, false, false, false,
         {{32, 32, 0xFF0000, "the near square"},
          {20, 44, 0x0000FE, "the far plane"},
          {8, 56, 0x0000FE, "the far plane fills the room: no perspective, also in the second frame"},
          {8, 8, 0x00FF00, "the block's front face"},
          {52, 36, 0xFFFF00, "the floor wound the other way"},
          {52, 12, 0xFFFFFF, "the sprite, nearer than the far plane drawn after it"},
          {1, 61, 0xFFFF00, "the GUI"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BytecodeGame game;
        Scene scene = PainterScene(game);
        scene.create.Call("d3d_start", 0).PrintTop();
        if (!c.perspective) CallWith(scene.create, "d3d_set_perspective", {0});
        if (c.culling) CallWith(scene.create, "d3d_set_culling", {1});
        if (c.intoWindow) CallWith(scene.create, "application_surface_enable", {0});
        if (c.zoomedView) {
            game.Room(scene.room).flags = 1;
            RoomViewRecord& view = game.Room(scene.room).views[0];
            view.visible = true;
            view.x = view.y = 16;
            view.width = view.height = 32;
            view.portWidth = view.portHeight = kSize;
        }
        CallWith(scene.draw, "draw_set_colour", {kView3dRed});
        CallWith(scene.draw, "d3d_draw_floor", {24, 24, 0, 40, 40, 0, -1, 1, 1});
        CallWith(scene.draw, "draw_set_colour", {kView3dBlue});
        CallWith(scene.draw, "d3d_draw_floor", {0, 0, 64, 64, 64, 64, -1, 1, 1});
        CallWith(scene.draw, "draw_set_colour", {kView3dGreen});
        CallWith(scene.draw, "d3d_draw_block", {0, 48, 0, 16, 64, 8, -1, 1, 1});
        CallWith(scene.draw, "draw_set_colour", {kView3dYellow});
        CallWith(scene.draw, "d3d_draw_floor", {56, 24, 0, 48, 32, 0, -1, 1, 1});
        CallWith(scene.gui, "draw_set_colour", {kView3dYellow});
        CallWith(scene.gui, "draw_rectangle", {0, 60, 3, 63, 0});
        const PngPixels image = RunAndReadShot(game, "zb_default_view3d");
        if (image.width != kSize) continue;
        ExpectPixels(image, c.probes);
    }
}

TEST(Default3DView, ShapesDrawnBeforeAnyDepthClearAreNotHidden)
{
    // The room shows no colour, so nothing clears the new application
    // surface's depth before 3-D mode starts inside the first draw event;
    // the view of that frame is still the 2-D one set before it.
    BytecodeGame game;
    game.Header().windowWidth = kSize;
    game.Header().windowHeight = kSize;
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    draw.Call("d3d_start", 0).PrintTop();
    CallWith(draw, "draw_set_colour", {kView3dRed});
    CallWith(draw, "d3d_draw_floor", {8, 8, 0, 24, 24, 0, -1, 1, 1});
    CallWith(draw, "d3d_draw_block", {40, 8, 0, 56, 24, 8, -1, 1, 1});
    draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);
    const int painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_first");
    game.Room(room).width = kSize;
    game.Room(room).height = kSize;
    game.AddInstance(room, painter, 0, 0);
    const PngPixels image = RunAndReadShot(game, "zb_default_view3d_first");
    ASSERT_EQ(image.width, kSize);
    ExpectPixels(image, {{16, 16, 0xFF0000, "the floor"},
                         {48, 16, 0xFF0000, "the block's front face"},
                         {16, 48, 0x000000, "nothing below them"}});
}

TEST(Default3DView, AfterD3DEndTheNextFrameMatchesAGameThatNeverWent3D)
{
    // Outlines, a filled rectangle, a line and the sprite; drawn in 3-D
    // mode with y flipped and depth testing they would land elsewhere or
    // hide behind the depth the 3-D frame left.
    auto paint2D = [](BytecodeGame::Code& draw) {
        CallWith(draw, "draw_set_colour", {kView3dRed});
        CallWith(draw, "draw_rectangle", {2, 3, 20, 9, 0});
        CallWith(draw, "draw_set_colour", {kView3dGreen});
        CallWith(draw, "draw_rectangle", {30, 5, 44, 40, 1});
        CallWith(draw, "draw_line", {0, 63, 63, 40});
        CallWith(draw, "draw_set_colour", {kView3dBlue});
        CallWith(draw, "draw_triangle", {4, 30, 20, 30, 4, 50, 0});
    };
    PngPixels images[2];
    for (int went3D = 0; went3D < 2; ++went3D) {
        BytecodeGame game;
        Scene scene = PainterScene(game);
        if (went3D == 1) {
            // The first frame draws a block over everything, nearer than
            // depth 0, and leaves 3-D mode in the middle of its draw event.
            scene.create.Call("d3d_start", 0).PrintTop();
            BytecodeGame::Code& once = game.AddCode("gml_Object_oOnce_Draw_0");
            CallWith(once, "draw_set_colour", {kView3dYellow});
            CallWith(once, "d3d_draw_block", {-100, -100, -20, 164, 164, -10, -1, 1, 1});
            once.Call("d3d_end", 0).PrintTop();
            once.CallAndDrop("instance_destroy", 0);
            const int onceObject = game.AddObject("oOnce", {{ev_draw, 0, once.Index()}});
            game.Object(onceObject).depth = 10;
            game.AddInstance(scene.room, onceObject, 0, 0);
        }
        paint2D(scene.draw);
        images[went3D] = RunAndReadShot(game, "zb_default_view3d_end");
    }
    ASSERT_EQ(images[0].width, kSize);
    ExpectPixels(images[0], {{10, 6, 0xFF0000, "the filled rectangle"},
                             {30, 20, 0x00FF00, "the outline's left side"},
                             {37, 20, 0x000000, "the outline's inside"},
                             {6, 32, 0x0000FF, "the triangle"},
                             {52, 52, 0xFFFFFF, "the sprite"}});
    ASSERT_EQ(images[1].width, images[0].width);
    ASSERT_EQ(images[1].height, images[0].height);
    int differing = 0;
    for (int y = 0; y < images[0].height; ++y) {
        for (int x = 0; x < images[0].width; ++x) {
            if (images[0].At(x, y) != images[1].At(x, y) && ++differing <= 5)
                ADD_FAILURE() << "(" << x << ", " << y << "): 0x" << std::hex << images[1].At(x, y) << " after 3-D, 0x"
                              << images[0].At(x, y) << " without";
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
