// Layers of a layer-format room through the runner executable: a room whose
// layer records give a background layer (a colour fill), two instance layers
// and a hidden layer; the built-ins look layers up and move one to another
// depth between two frames, and screen_save shows the order change.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"

namespace {

using S = Script;

// Builds small games in memory, runs each through the runner executable and judges it by the text
// it logged and the screenshots it saved. Event code is assembled first, then objects, the room
// and its instances, because each step needs indexes returned by the one before. Scripts print a
// label before each group of results, and the assertions search the log for that label followed by
// the expected values. The first test compares two frames of a room with its own layer records;
// the second starts with no layer records and does its work in one create event.
constexpr uint32_t kLayersBlue = 0x0000FF, kLayersGreen = 0x00FF00, kLayersWhite = 0xFFFFFF;
// Draw subtype under which oShot's screenshot code is registered.
constexpr int kLayersGuiEnd = 75;

// An object whose draw event fills a rectangle in a colour (0xBBGGRR).
int AddBox(BytecodeGame& game, const std::string& name, uint32_t bgr, int x1, int y1, int x2, int y2,
           std::vector<BytecodeGame::EventCode> events = {})
{
    // The colour goes to draw_set_colour with red in the low byte, while the kLayers constants
    // compared with PNG pixels have red in the high byte. Blue is therefore 0xFF0000 here and
    // 0x0000FF in the probes.
    BytecodeGame::Code& draw = game.AddCode("gml_Object_" + name + "_Draw_0");
    Script d(draw);
    d.Do("draw_set_colour", {S::R(bgr)});
    d.Do("draw_rectangle", {S::R(x1), S::R(y1), S::R(x2), S::R(y2), S::R(0)});
    // The draw event is appended to the caller's list, so a create event passed in is kept.
    events.push_back({ev_draw, 0, draw.Index()});
    return game.AddObject(name, events);
}

// Fills in only the fields shared by both layer kinds used here: kind 1 for a background, kind 2
// for instances. Instance ids, background colour and visibility are set by the caller afterwards.
RoomLayerRecordData Layer(const char* name, int32_t id, int32_t kind, int32_t depth)
{
    RoomLayerRecordData l;
    l.name = name;
    l.id = id;
    l.kind = kind;
    l.depth = depth;
    return l;
}

TEST(LayersOnScreen, LayersDrawDeepestFirstAndFollowADepthChangeFromCode)
{
    BytecodeGame game;
    game.Header().majorVersion = 2;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 48;

    // Blue at (8..23) on layer "Blue" (depth 0), white at (16..31) on layer
    // "White" (depth 10): blue covers the overlap until White moves to -5.
    BytecodeGame::Code& blueCreate = game.AddCode("gml_Object_oBlue_Create_0");
    blueCreate.Print("blue layer:").PushBuiltin("layer").PrintTop();
    const int blue = AddBox(game, "oBlue", 0xFF0000, 8, 8, 23, 23, {{ev_create, 0, blueCreate.Index()}});
    // The boxes share pixels 16..23 on both axes, so the probe at (20, 20) shows which layer drew
    // last, while (10, 10) is blue only and (28, 28) white only.
    const int white = AddBox(game, "oWhite", 0xFFFFFF, 16, 16, 31, 31);

    // White's begin script runs before its elements draw, as the layer's event.
    BytecodeGame::Code& begin = game.AddCode("gml_Script_scr_white_begin");
    begin.Print("white begins:").PushBuiltin("event_type").PrintTop();
    const int whiteBegin = game.AddScript("scr_white_begin", begin.Index());

    BytecodeGame::Code& create = game.AddCode("gml_Object_oShot_Create_0");
    Script c(create);
    c.Do("layer_script_begin", {S::T("White"), S::R(whiteBegin)});
    create.Print("ids:");
    // The odd capitals check that lookup by name ignores case; the expected answer is White's id,
    // 3.
    c.Print("layer_get_id", {S::T("wHITE")});
    c.Print("layer_get_depth", {S::T("White")});
    c.Print("layer_exists", {S::R(99)});
    c.Print("layer_get_visible", {S::T("Hidden")});
    create.Print("shot layer:").PushBuiltin("layer").PrintTop();
    // The shot's own depth change moves its dynamic layer, nothing else.
    create.PushReal(-3000).PopBuiltin("depth");

    BytecodeGame::Code& end = game.AddCode("gml_Object_oShot_Draw_75");
    Script e(end);
    // Two frames take different paths: while frame is 0 the code falls through, saves before.png
    // and moves White; once it is 1 the branch goes to the second label, saves after.png and ends
    // the game.
    end.PushVar(kGlobal, "frame").PushInt(0).Compare(kEqual);
    const BytecodeBuilder::Label second = end.Asm().NewLabel();
    const BytecodeBuilder::Label done = end.Asm().NewLabel();
    end.Asm().Branch(OP_BF, second);
    // The picture is saved before the depth call, so it shows White still at depth 10.
    e.Do("screen_save", {S::T("before.png")});
    e.Do("layer_depth", {S::T("White"), S::R(-5)});
    end.Print("moved:");
    // Here the layer is named by its id, 3, where the call above used its name; both must reach
    // the same layer.
    e.Print("layer_get_depth", {S::R(3)});
    e.Print("layer_has_instance", {S::T("White"), S::R(100002)});
    end.PushInt(1).PopVar(kGlobal, "frame");
    // Without this jump the first frame would run on into the second part and end the game before
    // White was drawn at its new depth.
    end.Asm().Branch(OP_B, done);
    end.Asm().Bind(second);
    e.Do("screen_save", {S::T("after.png")});
    e.Do("game_end", {});
    end.Asm().Bind(done);
    BytecodeGame::Code& gameStart = game.AddCode("gml_Object_oShot_Other_2");
    // Sets the counter at game start, so the draw code has a value to compare on the first frame.
    gameStart.PushInt(0).PopVar(kGlobal, "frame");
    const int shot = game.AddObject("oShot", {{ev_create, 0, create.Index()},
                                               {ev_draw, kLayersGuiEnd, end.Index()},
                                               {ev_other, 2, gameStart.Index()}});

    const int room = game.AddRoom("rm_layers");
    RoomRecord& r = game.Room(room);
    r.width = 64;
    r.height = 48;
    // With the room's own colour off, the green expected at (50, 40) has to come from the Back
    // layer.
    r.showColour = false;
    r.layerVersion = 2;
    const int32_t blueId = game.AddInstance(room, blue, 0, 0);
    const int32_t whiteId = game.AddInstance(room, white, 0, 0);
    // The shot's id is put in no layer record below, which is why it lives on a dynamic layer and
    // reads -1 as its layer.
    game.AddInstance(room, shot, 0, 0);
    // The draw code above was assembled with the literal 100002, before the instances existed.
    // Adding instances in another order would make it name the wrong one, so the test stops here.
    ASSERT_EQ(whiteId, 100002);

    RoomLayerRecordData back = Layer("Back", 1, 1, 1000);
    back.background.sprite = -1;
    back.background.colour = 0xFF00FF00;  // opaque green fill
    RoomLayerRecordData blueLayer = Layer("Blue", 2, 2, 0);
    blueLayer.instanceIds = {blueId};
    RoomLayerRecordData whiteLayer = Layer("White", 3, 2, 10);
    whiteLayer.instanceIds = {whiteId};
    RoomLayerRecordData hidden = Layer("Hidden", 4, 1, -1000);
    hidden.visible = false;
    hidden.background.colour = 0xFF0000FF;  // red over everything, were it shown
    // Blue is listed before White although White is deeper. Drawing in list order would put white
    // on the overlap in before.png, so the first probe tells depth order from record order.
    r.layers = {back, blueLayer, whiteLayer, hidden};

    TempFolder data("zb_layers_on_screen");
    RunOptions options;
    // Points the runner's save folder at the temporary one, where ReadSavedPng looks for the two
    // pictures.
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    options.timeout = std::chrono::seconds(90);
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();

    PngPixels before, after;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "before.png", before)) << run.log;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "after.png", after)) << run.log;
    ExpectPixels(before, {{20, 20, kLayersBlue, "the overlap: layer Blue (depth 0) over White (depth 10)"},
                          {10, 10, kLayersBlue, "the blue box"},
                          {28, 28, kLayersWhite, "the white box"},
                          {50, 40, kLayersGreen, "the background layer's fill"}});
    ExpectPixels(after, {{20, 20, kLayersWhite, "the overlap: White moved to depth -5 draws over Blue"},
                         {10, 10, kLayersBlue, "the blue box"},
                         {50, 40, kLayersGreen, "the background layer's fill; the hidden red layer stays hidden"}});
    EXPECT_NE(run.log.find("blue layer:\n2\n"), std::string::npos) << "an instance reads its layer's id\n" << run.log;
    EXPECT_NE(run.log.find("ids:\n3\n10\n0\n0\n"), std::string::npos)
        << "layer_get_id ignores case; depth 10; no layer 99; Hidden is invisible\n" << run.log;
    EXPECT_NE(run.log.find("shot layer:\n-1\n"), std::string::npos) << "an instance on a dynamic layer reads -1\n" << run.log;
    EXPECT_NE(run.log.find("moved:\n-5\n1\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("white begins:\n8\n"), std::string::npos) << "the begin script runs as a draw event\n" << run.log;
}

TEST(LayersOnScreen, LayerBuiltinsFindCreateMoveAndRejectWhatIsNotThere)
{
    BytecodeGame game;
    game.Header().majorVersion = 2;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oProbe_Create_0");
    Script c(create);
    const auto line = [&](const char* label) { create.Print(label); };
    line("created:");
    // Keep stores the result in a global variable, which S::G reads back in later calls.
    c.Keep("made", "layer_create", {S::R(100), S::T("Made")});
    c.Print("layer_get_name", {S::G("made")});
    // No name is given, so the name printed next is an empty line.
    c.Keep("plain", "layer_create", {S::R(50)});
    c.Print("layer_get_name", {S::G("plain")});
    c.Print("layer_get_id", {S::T("made")});
    line("lists:");
    // The room has no layer records, so the count of 2 is made and plain; the probe's own dynamic
    // layer is not among them.
    c.Keep("all", "layer_get_all", {});
    c.Print("array_length_1d", {S::G("all")});
    c.Keep("at", "layer_get_id_at_depth", {S::R(100)});
    c.Print("array_length_1d", {S::G("at")});
    line("instances:");
    // Object 1 is oTarget, since oProbe is added first and takes index 0. Swapping the two
    // AddObject calls would break this.
    c.Keep("inst", "instance_create_layer", {S::R(4), S::R(5), S::T("Made"), S::R(1)});
    c.Print("layer_has_instance", {S::G("made"), S::G("inst")});
    c.Print("layer_has_instance", {S::G("plain"), S::G("inst")});
    // The argument is an object index rather than an instance id; it is matched by the oTarget
    // instance on the layer.
    c.Print("layer_has_instance", {S::G("made"), S::R(1)});
    c.Keep("elements", "layer_get_all_elements", {S::G("made")});
    c.Print("array_length_1d", {S::G("elements")});
    // Takes elements[0], the layer's single element, as the handle for the move.
    create.PushIndex(0).PushVarArray(kGlobal, "elements").PopVar(kGlobal, "element");
    // From here on the instance belongs to plain, so the activation and destruction steps below
    // act on it through that layer.
    c.Do("layer_element_move", {S::G("element"), S::G("plain")});
    line("activation:");
    c.Do("instance_deactivate_layer", {S::G("plain")});
    c.Print("instance_exists", {S::G("inst")});
    c.Do("instance_activate_layer", {S::G("plain")});
    c.Print("instance_exists", {S::G("inst")});
    c.Print("layer_has_instance", {S::G("plain"), S::G("inst")});
    // This id and plain's own are printed on consecutive lines and compared with each other, as
    // layer ids given out at run time are not fixed in the test.
    c.Print("layer_get_element_layer", {S::G("element")});
    create.PushVar(kGlobal, "plain").PrintTop();
    line("depth:");
    c.Do("layer_depth", {S::G("made"), S::R(-7)});
    c.Print("layer_get_depth", {S::T("Made")});
    line("destroyed:");
    c.Do("layer_destroy", {S::G("made")});
    c.Print("layer_exists", {S::G("made")});
    // Besides returning -1, this failed lookup writes the message later searched for in debug.txt.
    c.Print("layer_get_depth", {S::G("made")});
    c.Print("layer_get_x", {S::G("made")});
    c.Print("layer_get_element_type", {S::R(123456)});
    line("forced:");
    c.Do("layer_force_draw_depth", {S::R(1), S::R(33)});
    c.Print("layer_is_draw_depth_forced", {});
    c.Print("layer_get_forced_depth", {});
    line("target:");
    // The game has a single room, so 77 names none. The value is still reported back, yet the next
    // lookup finds plain at depth 50 in the current room.
    c.Do("layer_set_target_room", {S::R(77)});
    c.Print("layer_get_target_room", {});
    c.Print("layer_get_depth", {S::G("plain")});
    line("gone:");
    c.Do("layer_destroy_instances", {S::G("plain")});
    c.Print("instance_exists", {S::G("inst")});
    c.Print("layer_exists", {S::G("plain")});
    c.Do("game_end", {});
    game.AddObject("oProbe", {{ev_create, 0, create.Index()}});
    const int target = game.AddObject("oTarget");
    (void)target;
    const int room = game.AddRoom("rm_builtins");
    game.Room(room).layerVersion = 2;
    game.AddInstance(room, 0, 0, 0);

    TempFolder logs("zb_layer_builtins");
    RunOptions options;
    options.arguments = {"-debugoutput", (logs.Path() / "debug.txt").string()};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    std::ifstream debugFile(logs.Path() / "debug.txt");
    const std::string debug((std::istreambuf_iterator<char>(debugFile)), std::istreambuf_iterator<char>());
    const std::string& log = run.log;
    EXPECT_NE(log.find("created:\nMade\n\n"), std::string::npos) << "a named layer's name; an unnamed one's is empty\n" << log;
    EXPECT_NE(log.find("lists:\n2\n1\n"), std::string::npos) << "two named layers; one at depth 100\n" << log;
    EXPECT_NE(log.find("instances:\n1\n-1\n1\n1\n"), std::string::npos)
        << "on Made; not on plain (-1, not 0); an instance of object 1 is there; one element\n" << log;
    const size_t activation = log.find("activation:\n0\n1\n1\n");
    // Must stop the test on failure: npos plus the 18 characters of the marker would wrap round to
    // 17, and the lines read below would come from an unrelated place in the log.
    ASSERT_NE(activation, std::string::npos) << "the moved instance is deactivated and activated with its new layer\n" << log;
    std::istringstream moved(log.substr(activation + std::string("activation:\n0\n1\n1\n").size()));
    std::string elementLayer, plainLayer;
    std::getline(moved, elementLayer);
    std::getline(moved, plainLayer);
    EXPECT_EQ(elementLayer, plainLayer) << "the element moved to layer plain\n" << log;
    EXPECT_NE(log.find("depth:\n-7\n"), std::string::npos) << log;
    EXPECT_NE(log.find("destroyed:\n0\n-1\n0\n-1\n"), std::string::npos)
        << "a destroyed layer's id finds nothing; getters give their defaults\n" << log;
    EXPECT_NE(log.find("forced:\n1\n33\n"), std::string::npos) << log;
    EXPECT_NE(log.find("target:\n77\n50\n"), std::string::npos)
        << "a target room that does not exist keeps the current room\n" << log;
    EXPECT_NE(log.find("gone:\n0\n1\n"), std::string::npos) << "the layer's instances are destroyed, the layer stays\n" << log;
    EXPECT_NE(debug.find("layer_get_depth() - layer not found in current room"), std::string::npos)
        << "the debug console names the missing layer\n" << debug;
    EXPECT_NE(debug.find("layer_get_element_type() - can't find specified element"), std::string::npos) << debug;
}

}  // namespace
