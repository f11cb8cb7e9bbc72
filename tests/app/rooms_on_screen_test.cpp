// Rooms on screen through the runner executable: a room with two views (one
// following an instance, one scaled and turned), a tiled background, tiles
// at several depths and an instance between them; the GUI pass drawn over
// the views unscaled; the application surface stretched into the window;
// and a layer-format game that scrolls a view with the camera built-ins.
// Every case checks the pixels screen_save wrote from the GUI-end event.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

using S = Script;

constexpr uint32_t kRoomRed = 0xFF0000, kRoomBlue = 0x0000FF, kRoomGreen = 0x00FF00, kRoomWhite = 0xFFFFFF, kRoomYellow = 0xFFFF00;
constexpr int kRoomGuiEnd = 75, kRoomGui = 64;

// Four 4 x 4 blocks side by side: red, blue, green, white.
std::vector<uint8_t> Strip()
{
    const uint32_t colours[4] = {kRoomRed, kRoomBlue, kRoomGreen, kRoomWhite};
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 16; ++x) {
            const uint32_t c = colours[x / 4];
            rgba.insert(rgba.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 255});
        }
    }
    return rgba;
}

// A 64 x 48 window; backgrounds bgRed, bgBlue, bgGreen and sprite sWhite
// (4 x 4 blocks); oShot draws a yellow GUI square at (34, 2)..(37, 5) and
// saves the screen at the end of the GUI pass, then ends the game.
struct ScreenGame {
    BytecodeGame game;
    int bgRed = 0, bgBlue = 0, bgGreen = 0, sWhite = 0, shot = 0;
    std::string log;  // of the last run

    // Layer-format games read other texture and background records; they
    // get none.
    explicit ScreenGame(bool assets = true)
    {
        game.Header().windowWidth = 64;
        game.Header().windowHeight = 48;
        if (assets) AddAssets();
    }

    void AddAssets()
    {
        const int page = game.AddTexturePage(EncodePng(16, 4, Strip()));
        int entries[4];
        for (int i = 0; i < 4; ++i) {
            entries[i] = game.AddPageEntry(
                TexturePageEntry{static_cast<int16_t>(i * 4), 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)});
        }
        const char* names[3] = {"bgRed", "bgBlue", "bgGreen"};
        int* indices[3] = {&bgRed, &bgBlue, &bgGreen};
        for (int i = 0; i < 3; ++i) {
            BackgroundRecord b;
            b.name = names[i];
            *indices[i] = game.AddBackground(b, entries[i]);
        }
        SpriteRecord s;
        s.name = "sWhite";
        s.width = s.height = 4;
        s.bboxRight = s.bboxBottom = 3;
        sWhite = game.AddSprite(s, {entries[3]});
    }

    // oShot, with more events of the test's own.
    void AddShot(std::vector<BytecodeGame::EventCode> events = {})
    {
        BytecodeGame::Code& gui = game.AddCode("gml_Object_oShot_Draw_64");
        Script g(gui);
        g.Do("draw_set_colour", {S::R(0x00FFFF)});  // yellow, 0xBBGGRR
        g.Do("draw_rectangle", {S::R(34), S::R(2), S::R(37), S::R(5), S::R(0)});
        BytecodeGame::Code& end = game.AddCode("gml_Object_oShot_Draw_75");
        Script e(end);
        e.Do("screen_save", {S::T("shot.png")});
        e.Do("game_end", {});
        events.push_back({ev_draw, kRoomGui, gui.Index()});
        events.push_back({ev_draw, kRoomGuiEnd, end.Index()});
        shot = game.AddObject("oShot", events);
    }

    PngPixels Run()
    {
        TempFolder data("zb_rooms_on_screen");
        RunOptions options;
        options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
        options.timeout = std::chrono::seconds(90);
        const std::vector<uint8_t> built = game.Build();
        const RunResult run = RunRunner(built, options);
        EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
        log = run.log;
        PngPixels screen;
        EXPECT_TRUE(ReadSavedPng(data.Path(), "shot.png", screen));
        EXPECT_EQ(screen.width, 64) << run.log;
        return screen;
    }
};

TEST(RoomsOnScreen, TwoViewsDrawBackgroundTilesAndInstancesByDepthWithTheGuiAbove)
{
    ScreenGame g;
    // The turn of view 1 is set by a create event (room creation code would
    // end a headless run).
    BytecodeGame::Code& turn = g.game.AddCode("gml_Object_oShot_Create_0");
    turn.PushReal(180).PushIndex(1).PopBuiltinArray("view_angle");
    g.AddShot({{ev_create, 0, turn.Index()}});
    const int player = g.game.AddObject("oPlayer");
    g.game.Object(player).sprite = g.sWhite;
    const int room = g.game.AddRoom("rm_views");
    RoomRecord& r = g.game.Room(room);
    r.width = 128;
    r.height = 96;
    r.flags = 1 | 2;  // views on, their background cleared
    r.backgrounds[0].visible = true;
    r.backgrounds[0].index = g.bgGreen;
    // View 0 keeps the player centred (its borders are half its size or more).
    r.views[0] = RoomViewRecord{true, 0, 0, 32, 24, 0, 0, 32, 24, 32, 32, -1, -1, player};
    // View 1 shows 16 x 12 of the room around (84, 62) at twice the size.
    r.views[1] = RoomViewRecord{true, 76, 56, 16, 12, 32, 24, 32, 24, 0, 0, -1, -1, -1};
    // Red below the player, blue above it.
    r.tiles = {RoomTileRecordData{78, 58, g.bgRed, 0, 0, 4, 4, 100, 10000001},
               RoomTileRecordData{82, 62, g.bgBlue, 0, 0, 4, 4, -100, 10000002}};
    g.game.AddInstance(room, player, 80, 60);
    g.game.AddInstance(room, g.shot, 0, 0);

    const PngPixels screen = g.Run();
    // View 0 shows the room from (64, 48) one to one.
    ExpectPixels(screen, {{16, 12, kRoomWhite, "view 0: the player over the red tile"},
                          {14, 10, kRoomRed, "view 0: the red tile"},
                          {19, 15, kRoomBlue, "view 0: the blue tile over the player"},
                          {21, 17, kRoomBlue, "view 0: the blue tile"},
                          {2, 2, kRoomGreen, "view 0: the background"}});
    // View 1, turned half round about (84, 62): port pixel (16 + dx, 12 + dy)
    // shows the room at (84 - dx / 2, 62 - dy / 2).
    ExpectPixels(screen, {{32 + 22, 24 + 14, kRoomWhite, "view 1: the player over the red tile"},
                          {32 + 26, 24 + 18, kRoomRed, "view 1: the red tile"},
                          {32 + 14, 24 + 10, kRoomBlue, "view 1: the blue tile"},
                          {32 + 30, 24 + 6, kRoomGreen, "view 1: the background"}});
    ExpectPixels(screen, {{35, 3, kRoomYellow, "the GUI square, in window pixels"}, {39, 3, 0, "beside the GUI square"}});
}

TEST(RoomsOnScreen, TheApplicationSurfaceIsStretchedIntoTheWindow)
{
    ScreenGame g;
    const int box = g.game.AddObject("oBox");
    g.game.Object(box).sprite = g.sWhite;
    BytecodeGame::Code& create = g.game.AddCode("gml_Object_oShot_Create_0");
    Script c(create);
    c.Do("surface_resize", {[](BytecodeGame::Code& code) { code.PushBuiltin("application_surface"); }, S::R(32), S::R(24)});
    g.AddShot({{ev_create, 0, create.Index()}});
    const int room = g.game.AddRoom("rm_surface");
    RoomRecord& r = g.game.Room(room);
    r.width = 32;
    r.height = 24;
    // The window keeps its size: a view shows the whole room in a port the
    // window's size (the room alone would size the window to itself).
    r.flags = 1;
    r.views[0] = RoomViewRecord{true, 0, 0, 32, 24, 0, 0, 64, 48, 0, 0, -1, -1, -1};
    r.showColour = true;
    r.colour = 0x0000FF;  // red, 0xBBGGRR
    g.game.AddInstance(room, box, 4, 4);
    g.game.AddInstance(room, g.shot, 0, 0);

    const PngPixels screen = g.Run();
    ExpectPixels(screen, {{9, 9, kRoomWhite, "the box, twice its size"},
                          {14, 14, kRoomWhite, "the box's far corner"},
                          {17, 17, kRoomRed, "past the box"},
                          {6, 6, kRoomRed, "before the box"},
                          {60, 44, kRoomRed, "the room's far corner"},
                          {35, 3, kRoomYellow, "the GUI square, in window pixels"}});
}

TEST(RoomsOnScreen, ALayerFormatGameScrollsAViewWithTheCameraBuiltins)
{
    ScreenGame g(false);
    g.game.Header().majorVersion = 2;
    // A white 4 x 4 square at (44, 24) of the room.
    BytecodeGame::Code& draw = g.game.AddCode("gml_Object_oBox_Draw_0");
    Script d(draw);
    d.Do("draw_set_colour", {S::R(0xFFFFFF)});
    d.Do("draw_rectangle", {S::R(44), S::R(24), S::R(47), S::R(27), S::R(0)});
    const int box = g.game.AddObject("oBox", {{ev_draw, 0, draw.Index()}});
    // The camera's begin script runs before the view is drawn.
    BytecodeGame::Code& begin = g.game.AddCode("gml_Script_scr_begin");
    begin.Print("camera begin");
    const int scrBegin = g.game.AddScript("scr_begin", begin.Index());
    BytecodeGame::Code& create = g.game.AddCode("gml_Object_oShot_Create_0");
    Script c(create);
    // A camera on 32 x 24 of the room shown in the whole window.
    c.Keep("cam", "camera_create_view", {S::R(0), S::R(0), S::R(32), S::R(24)});
    c.Do("view_set_camera", {S::R(0), S::G("cam")});
    c.Do("camera_set_begin_script", {S::G("cam"), S::R(scrBegin)});
    BytecodeGame::Code& step = g.game.AddCode("gml_Object_oShot_Step_0");
    Script s(step);
    s.Do("camera_set_view_pos", {S::G("cam"), S::R(40), S::R(20)});
    step.Print("view:");
    s.Print("camera_get_view_x", {S::G("cam")});
    s.Print("view_get_camera", {S::R(0)});
    step.PushVar(kGlobal, "cam").PrintTop();
    g.AddShot({{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    const int room = g.game.AddRoom("rm_camera");
    RoomRecord& r = g.game.Room(room);
    r.width = 128;
    r.height = 96;
    r.flags = 1;
    // View 0 fills the window; its own camera is replaced by the script's.
    r.views[0] = RoomViewRecord{true, 0, 0, 32, 24, 0, 0, 64, 48, 0, 0, -1, -1, -1};
    r.showColour = true;
    r.colour = 0x00FF00;  // green
    g.game.AddInstance(room, box, 0, 0);
    g.game.AddInstance(room, g.shot, 0, 0);

    const PngPixels screen = g.Run();
    // The room from (40, 20) at twice its size: the box at (44, 24) shows at (8, 8).
    ExpectPixels(screen, {{9, 9, kRoomWhite, "the box, scrolled into view"},
                          {14, 14, kRoomWhite, "the box's far corner"},
                          {5, 5, kRoomGreen, "the room before the box"},
                          {18, 18, kRoomGreen, "the room past the box"}});
    const size_t view = g.log.find("view:\n40\n");
    ASSERT_NE(view, std::string::npos) << "the camera's x\n" << g.log;
    std::istringstream lines(g.log.substr(view + 9));
    std::string viewCamera, scriptCamera;
    std::getline(lines, viewCamera);
    std::getline(lines, scriptCamera);
    EXPECT_EQ(viewCamera, scriptCamera) << "view 0 draws through the script's camera\n" << g.log;
    EXPECT_NE(g.log.find("camera begin"), std::string::npos) << g.log;
}

TEST(RoomsOnScreen, TheTileAndCameraBuiltinsAnswerThroughTheRunner)
{
    ScreenGame g;
    BytecodeGame::Code& create = g.game.AddCode("gml_Object_oShot_Create_0");
    Script c(create);
    c.Keep("t", "tile_add", {S::R(g.bgRed), S::R(0), S::R(0), S::R(4), S::R(4), S::R(10), S::R(20), S::R(50)});
    create.Print("tiles:");
    create.PushVar(kGlobal, "t").PrintTop();
    c.Print("tile_get_x", {S::G("t")});
    c.Print("tile_get_depth", {S::G("t")});
    c.Print("tile_get_count", {});
    c.Print("tile_layer_find", {S::R(50), S::R(13), S::R(23)});
    c.Print("tile_layer_find", {S::R(50), S::R(14), S::R(23)});
    c.Call("tile_get_ids_at_depth", {S::R(5)});
    create.Call("array_length_1d", 1).PrintTop();
    c.Print("tile_get_x", {S::R(999)});
    c.Print("tile_add", {S::R(99), S::R(0), S::R(0), S::R(4), S::R(4), S::R(0), S::R(0), S::R(0)});
    c.Do("tile_layer_hide", {S::R(50)});
    c.Print("tile_get_visible", {S::G("t")});
    c.Do("tile_delete", {S::G("t")});
    c.Print("tile_exists", {S::G("t")});
    c.Print("tile_get_count", {});
    create.Print("cameras:");
    c.Print("camera_get_view_x", {S::R(55)});
    c.Print("camera_apply", {S::R(55)});
    c.Keep("cam", "camera_create", {});
    c.Do("camera_set_view_border", {S::G("cam"), S::R(7), S::R(9)});
    c.Print("camera_get_view_border_y", {S::G("cam")});
    c.Print("camera_get_default", {});
    g.AddShot({{ev_create, 0, create.Index()}});
    const int room = g.game.AddRoom("rm_tiles");
    g.game.Room(room).width = 64;
    g.game.Room(room).height = 48;
    g.game.Room(room).tiles = {RoomTileRecordData{0, 0, g.bgBlue, 0, 0, 4, 4, 1000, 10000001}};
    g.game.Header().lastTileId = 10000001;
    g.game.AddInstance(room, g.shot, 0, 0);

    g.Run();
    // The printed values after "tiles:", in order; the error reports between
    // them are skipped.
    std::vector<std::string> values;
    const size_t from = g.log.find("tiles:\n");
    ASSERT_NE(from, std::string::npos) << g.log;
    std::istringstream lines(g.log.substr(from + 7));
    for (std::string line; std::getline(lines, line);) {
        if (line == "cameras:" || (line.find_first_of("0123456789") != std::string::npos && line.find_first_not_of("-0123456789") == std::string::npos)) values.push_back(line);
    }
    ASSERT_GE(values.size(), 17u) << g.log;
    const std::string& id = values[0];
    EXPECT_NE(id, "-1");
    const std::vector<std::string> want = {id,  "10", "50", "2", id, "-1", "1", "0", "-1", "0", "0", "1",
                                           "cameras:", "-1", "-1", "9", "-1"};
    for (size_t i = 1; i < want.size(); ++i) EXPECT_EQ(values[i], want[i]) << "value " << i << "\n" << g.log;
    for (const char* error : {"Tile does not exist.", "Background does not exist."})
        EXPECT_NE(g.log.find(error), std::string::npos) << error << "\n" << g.log;
}

}  // namespace
