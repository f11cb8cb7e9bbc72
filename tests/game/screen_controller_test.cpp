// The screen controllers through the game turn: the view, its port, the
// application surface and the GUI layer fitted to the window, the smooth
// camera after the hero, the pad set-up and hot-plug answer, the credits'
// back keys, and the screen scripts through the code table.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "game/link/compiled_game.h"
#include "game/link/game_code.h"
#include "runner/core/console.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/window_geometry.h"
#include "runner/input/gamepad.h"
#include "runner/input/input_state.h"
#include "runner/object/code.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/script/shared_array.h"
#include "tests/game/probes.h"
#include "tests/game/game_fixture.h"
#include "tests/support/screen_pixels.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
using game::Builtin;
using game::Instance;

CInstance* First(int objectIndex) { return Instance_FindNth(nullptr, nullptr, objectIndex, 0); }



// A built-in variable (view 0 for the view arrays) read on an instance.
double ReadView(CInstance* instance, Builtin variable, int index = 0)
{
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    Variable_GetValue(instance, game::BuiltinVariableId(variable), index, &value);
    return game::Value::Adopt(value).Real();
}

void WriteBuiltin(CInstance* instance, Builtin variable, double number, int index = -1)
{
    RValue value = RValue_MakeReal(number);
    Variable_SetValue(instance, game::BuiltinVariableId(variable), index < 0 ? ARRAY_INDEX_NONE : index, &value);
}

double Call(CInstance* self, int script, double argument)
{
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    RValue arg = RValue_MakeReal(argument);
    RValue* args[] = {&arg};
    game::CodeTable()[script].script(self, self, result, 1, args);
    return game::Value::Adopt(result).Real();
}

class ScreenTest : public GameTest {
protected:
    // The game started with the smooth camera on and the help screen closed
    // (as the start-up leaves them), the window at the size
    // (its resize is applied ten frames after the request) and the room
    // entered as the game enters rooms (at the end of a step); the room's
    // first frame has run.
    void Enter(int target, int width, int height, const std::optional<std::string>& saveFile = std::nullopt)
    {
        Start(saveFile);
        game::SetGlobal(game::Global::smoothCam, 1);
        game::SetGlobal(game::Global::comoJogar, 0);
        // The hearts of a fresh start, which the title sets before any level.
        game::SetGlobal(game::Global::maxHearts, 2);
        Resize(width, height);
        RoomGoto(target);
        m_harness->Step(2);
        ASSERT_EQ(Run_RoomIndex, target);
    }
    void Resize(int width, int height)
    {
        GR_Window_SetSize(width, height);
        m_harness->Step(12);
        ASSERT_EQ(GR_Window_GetWidth(), width);
        ASSERT_EQ(GR_Window_GetHeight(), height);
    }
};

struct FitCase {
    int windowWidth, windowHeight;
    double viewWidth, viewHeight;
};

// Landscape keeps the designed width, portrait the designed height; a
// square window is landscape; the view is not taken to whole numbers.
const FitCase kFits[] = {
    {1280, 720, 960, 540}, {1280, 1024, 960, 768},  {1000, 1000, 960, 960},
    {800, 1200, 360, 540}, {540, 960, 303.75, 540},
};

class LevelFit : public ScreenTest, public ::testing::WithParamInterface<FitCase> { };

TEST_P(LevelFit, CreateFitsViewPortAndSurfaceAndSetsTheLevelUp)
{
    const FitCase& f = GetParam();
    Enter(room::room_level12, f.windowWidth, f.windowHeight, "[room_level12]\r\nSegundaMoedaEspecial=\"1.000000\"\r\n");
    CInstance* ctl = First(object::oScreenResize);
    ASSERT_NE(ctl, nullptr);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_wview), f.viewWidth);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_hview), f.viewHeight);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_wport), f.windowWidth);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_hport), f.windowHeight);
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::cur_width), f.windowWidth);
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::min_width), 960);
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::min_height), 540);
    EXPECT_EQ(GR_AppSurface_Width(), static_cast<int>(f.viewWidth)) << "the surface has the view's size";
    EXPECT_EQ(GR_AppSurface_Height(), static_cast<int>(f.viewHeight));
    // The banner's place comes from the room's own view, before the fit.
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::posicaoFimX), 480);
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::posicaoFimY), 270);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(Element(ctl, Instance::pegouMoeda, i), i == 1 ? 1 : 0) << i;
    // The camera's size is the fitted view's.
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::camWidth), f.viewWidth);
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::camHeight), f.viewHeight);
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::camScale), f.windowWidth / f.viewWidth);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_object), -4) << "the runner's own following is off";
    EXPECT_TRUE(Global("controles").Equals(0)) << "input waits for the fader";
    EXPECT_TRUE(Global("controlType").Is("digitalPad"));
    EXPECT_TRUE(Global("shader").Equals(0));
    EXPECT_FLOAT_EQ(Gamepad_Get(0)->m_axisDeadzone, 0.5f);
    EXPECT_FLOAT_EQ(Gamepad_Get(0)->m_buttonThreshold, 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Windows, LevelFit, ::testing::ValuesIn(kFits));

TEST_F(ScreenTest, AResizeRefitsInTheNextStepWhileTheCameraKeepsItsSize)
{
    Enter(room::room_level12, 1280, 720);
    CInstance* ctl = First(object::oScreenResize);
    ASSERT_NE(ctl, nullptr);
    GR_Window_SetSize(1280, 1024);
    for (int frame = 0; frame < 12 && GR_Window_GetHeight() != 1024; ++frame) {
        m_harness->Step(1);
    }
    ASSERT_EQ(GR_Window_GetHeight(), 1024);
    // The frame in which the window took its size has refitted already.
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::cur_height), 1024);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_hview), 768);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_hport), 1024);
    m_harness->Step(1);
    EXPECT_EQ(GR_AppSurface_Height(), 768) << "the surface follows at the next draw";
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::camHeight), 540) << "the camera keeps the size of its start";
}

TEST_F(ScreenTest, TheCameraEasesATenthOfTheWayAndStaysInTheRoom)
{
    Enter(room::room_level12, 1280, 720);
    CInstance* ctl = First(object::oScreenResize);
    CInstance* hero = First(object::oPlayer);
    ASSERT_NE(ctl, nullptr);
    ASSERT_NE(hero, nullptr);
    // Room start put the centre on the hero, inside the room.
    const double startX = ReadView(ctl, Builtin::x);
    EXPECT_DOUBLE_EQ(startX, std::fmax(480, std::round(hero->m_x)));
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_xview), startX - 480);
    // The hero stands 100 pixels right of the centre, far from the edges;
    // the level's enemies, which would walk into him and knock him back, go.
    Instance_DestroyTarget(hero, hero, object::oInimigoComum, false);
    WriteBuiltin(ctl, Builtin::x, 2000);
    WriteBuiltin(hero, Builtin::x, 2100);
    const double kMoves[] = {10, 9, 8, 7, 7, 6, 5, 5, 4, 4};
    double x = 2000;
    for (const double move : kMoves) {
        m_harness->Step(1);
        EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::x) - x, move) << "after x " << x;
        x = ReadView(ctl, Builtin::x);
        EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_xview), x - 480);
    }
    m_harness->Step(40);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::x), 2096) << "it rests 4 pixels short";

    // A shake of 10 moves the view at most 10 pixels and dies out by tenths.
    game::SetOn(ctl, Instance::camShake, 10);
    m_harness->Step(1);
    EXPECT_LE(std::fabs(ReadView(ctl, Builtin::view_xview) - (2096 - 480)), 10);
    EXPECT_LE(std::fabs(ReadView(ctl, Builtin::view_yview) - (ReadView(ctl, Builtin::y) - Var(ctl, Instance::camHeight) / 2)),
              10);
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::camShake), 9);
    m_harness->Step(21);
    EXPECT_LT(Var(ctl, Instance::camShake), 1);

    // Without the hero the camera leaves everything where it is.
    Instance_DestroyTarget(hero, hero, hero->m_id, true);
    m_harness->Step(1);
    const double still = ReadView(ctl, Builtin::view_xview);
    m_harness->Step(2);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_xview), still);
}

TEST_F(ScreenTest, InARoomShorterThanTheViewTheClampHoldsTheUpperBound)
{
    // A 960 x 960 view in the 960 x 768 room.
    Enter(room::room_level10, 1000, 1000);
    CInstance* ctl = First(object::oScreenResize);
    ASSERT_NE(ctl, nullptr);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::y), 288);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_yview), -192);
    m_harness->Step(3);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::y), 288);
}

TEST_F(ScreenTest, TheGuiLayerTakesTheWindowsShapeAtTheViewsScale)
{
    Enter(room::room_level12, 1280, 720);
    CInstance* ctl = First(object::oScreenResize);
    ASSERT_NE(ctl, nullptr);
    // No bars: the layer is the view's width wide and the picture fills it.
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::screenLeft), 0);
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::screenRight), 960);
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::screenBottom), 540);

    // With the picture's aspect kept, a 1024 x 768 picture in the 1280 x 720
    // window has bars left and right, and a 960 x 400 one bars above and below.
    struct KeepAspect {
        KeepAspect() { GR_AppSurface_SetKeepAspect(true); }
        ~KeepAspect() { GR_AppSurface_SetKeepAspect(false); }
    } keepAspect;
    struct Case {
        int viewWidth, viewHeight;
        double guiWidth, guiHeight, left, top, right, bottom;
    };
    const Case kCases[] = {
        {1024, 768, 1365, 768, 170.625, 0, 1194.375, 768},
        {960, 400, 960, 540, 0, 69.75, 960, 469.5},
    };
    for (const Case& k : kCases) {
        WriteBuiltin(ctl, Builtin::view_wview, k.viewWidth, 0);
        WriteBuiltin(ctl, Builtin::view_hview, k.viewHeight, 0);
        GR_AppSurface_RequestResize(k.viewWidth, k.viewHeight);
        m_harness->Step(2);
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        VM_CallBuiltin(ctl, ctl, result, 0, game::FunctionNumber(game::Fn::display_get_gui_width), nullptr);
        EXPECT_DOUBLE_EQ(result.val, k.guiWidth) << k.viewWidth;
        VM_CallBuiltin(ctl, ctl, result, 0, game::FunctionNumber(game::Fn::display_get_gui_height), nullptr);
        EXPECT_DOUBLE_EQ(result.val, k.guiHeight) << k.viewWidth;
        EXPECT_DOUBLE_EQ(Var(ctl, Instance::screenLeft), k.left) << k.viewWidth;
        EXPECT_DOUBLE_EQ(Var(ctl, Instance::screenTop), k.top) << k.viewWidth;
        EXPECT_DOUBLE_EQ(Var(ctl, Instance::screenRight), k.right) << k.viewWidth;
        EXPECT_DOUBLE_EQ(Var(ctl, Instance::screenBottom), k.bottom) << k.viewWidth;
    }
}

class CapturedOutput {
public:
    CapturedOutput() : m_file(std::tmpfile()) { Console_SetStandardOutput(m_file); }
    ~CapturedOutput()
    {
        Console_SetStandardOutput(nullptr);
        std::fclose(m_file);
    }
    std::string Text()
    {
        std::fflush(m_file);
        std::rewind(m_file);
        std::string text;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) text.append(buffer, n);
        return text;
    }

private:
    FILE* m_file;
};

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST_F(ScreenTest, APadPluggedInGetsTheGamesDeadZoneAndThresholdWhileTheHandlerIsOn)
{
    Enter(room::room_level12, 1280, 720);
    CInstance* ctl = First(object::oScreenResize);
    ASSERT_NE(ctl, nullptr);
    // The hero and the pause overlay carry the same handler: each carrier
    // answers once.
    CInstance* hero = First(object::oPlayer);
    ASSERT_NE(hero, nullptr);
    CInstance* pause = First(object::oPause);
    ASSERT_NE(pause, nullptr);
    CGamepad* pad = Gamepad_Get(1);
    pad->m_axisDeadzone = 0.2f;
    pad->m_buttonThreshold = 0.3f;
    {
        CapturedOutput out;
        pad->SetConnected(true);
        m_harness->Step(1);
        const std::string log = out.Text();
        EXPECT_EQ(Occurrences(log, "Event = gamepad discovered\nPad = 1\n"), 3u) << log;
    }
    EXPECT_FLOAT_EQ(pad->m_axisDeadzone, 0.5f);
    EXPECT_FLOAT_EQ(pad->m_buttonThreshold, 0.1f);

    pad->m_axisDeadzone = 0.2f;
    {
        CapturedOutput out;
        pad->SetConnected(false);
        m_harness->Step(1);
        EXPECT_EQ(Occurrences(out.Text(), "Event = gamepad lost\nPad = 1\n"), 3u) << out.Text();
    }
    EXPECT_FLOAT_EQ(pad->m_axisDeadzone, 0.2f) << "a lost pad is left alone";

    game::SetOn(ctl, Instance::ligaDetectaControle, 0);
    game::SetOn(hero, Instance::ligaDetectaControle, 0);
    game::SetOn(pause, Instance::ligaDetectaControle, 0);
    {
        CapturedOutput out;
        pad->SetConnected(true);
        m_harness->Step(1);
        EXPECT_EQ(out.Text().find("Event = "), std::string::npos) << "a switched-off carrier says nothing";
    }
    EXPECT_FLOAT_EQ(pad->m_axisDeadzone, 0.2f);
    pad->SetConnected(false);
}

TEST_F(ScreenTest, TheCreditsControllerMakesOneCloseButtonAndTakesTheBackKeys)
{
    Enter(room::room_credits, 1280, 720);
    game::SetGlobal(game::Global::finishGame, 0);  // as the title screen leaves it
    CInstance* ctl = First(object::oScreenResizeCredits);
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(Count(object::oMenuCreditos), 1);
    EXPECT_TRUE(Global("controles").Equals(0));
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_wport), 1280);
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::camWidth), 960);
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::key_sair), 0);
    // A second controller finds the button there.
    Create(object::oScreenResizeCredits);
    EXPECT_EQ(Count(object::oMenuCreditos), 1);
    for (const uint32_t key : {8u, 27u}) {
        game::SetOn(ctl, Instance::mpos, 3);
        IO_OnKeyDown(key, false);
        m_harness->Step(1);
        IO_OnKeyUp(key);
        EXPECT_DOUBLE_EQ(Var(ctl, Instance::key_sair), 1) << "key " << key;
        EXPECT_DOUBLE_EQ(Var(ctl, Instance::mpos), 0);
        m_harness->Step(1);
        EXPECT_DOUBLE_EQ(Var(ctl, Instance::key_sair), 0);
    }
}

TEST_F(ScreenTest, TheRoomsWithoutTheHeroFitTheirViewAndKeepItsPlace)
{
    Start();
    ASSERT_EQ(Run_RoomIndex, room::room_intro);
    CInstance* ctl = First(object::oScreenResizeNoControls);
    ASSERT_NE(ctl, nullptr);
    Resize(800, 1200);
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::cur_width), 800);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_wview), 360);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_hview), 540);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_hport), 1200);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_xview), 0) << "no camera outside the world map";
    EXPECT_EQ(GR_AppSurface_Width(), 360);
}

TEST_F(ScreenTest, OnTheWorldMapADragPansTheViewWhileTheCameraDoesNotFollow)
{
    Enter(room::room_map1, 1280, 720);
    CInstance* ctl = First(object::oScreenResizeNoControls);
    CInstance* camera = First(object::oCamera);
    ASSERT_NE(ctl, nullptr);
    ASSERT_NE(camera, nullptr);
    // The map's own cursor starts on the inventory, at the room's left edge.
    CInstance* cursor = First(object::oSelecionaFase);
    ASSERT_NE(cursor, nullptr);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_xview), 0) << "the view stays inside the room";
    game::SetOn(camera, Instance::pad, 0);
    game::SetOn(ctl, Instance::camFollow, 0);
    WriteBuiltin(ctl, Builtin::x, 3000);
    m_harness->Step(1);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_xview), 3000 - 480) << "the pan places the view on the centre";
    // The window is 4/3 of the view: the button goes down mid-window, then
    // the mouse moves 100 window pixels left and the grabbed point follows.
    IO_SetWindowMouse(640, 360);
    IO_OnMouseDown(1, 640, 360);
    m_harness->Step(1);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::x), 3000);
    IO_SetWindowMouse(540, 360);
    m_harness->Step(1);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::x), 3075);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_xview), 3075 - 480);
    m_harness->Step(1);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::x), 3075) << "the grabbed point stays under the mouse";
    IO_OnMouseUp(1, 540, 360);
    // Following again: a tenth of the way back to the cursor.
    game::SetOn(ctl, Instance::camFollow, 1);
    m_harness->Step(1);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::x), std::round(3075 + (cursor->m_x - 3075) * 0.1))
        << "a tenth of the way, rounded";
}

TEST_F(ScreenTest, TheScreenScriptsThroughTheCodeTable)
{
    DrawForReal();
    // The world map's 9100 x 540 room lets the no-controls fit grow the view.
    Enter(room::room_map1, 1280, 720);
    CInstance* ctl = First(object::oScreenResizeNoControls);
    ASSERT_NE(ctl, nullptr);
    EXPECT_DOUBLE_EQ(Var(ctl, Instance::camWidth), 960) << "the map's camera is set up";
    EXPECT_DOUBLE_EQ(Call(ctl, game::code::cvl_Script_scr_Resize_NoControls, 0), 1);
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_wview), 1280) << "median(960, 1280, 9100)";
    EXPECT_DOUBLE_EQ(ReadView(ctl, Builtin::view_hview), 720);

    // The GUI mouse: window pixels to GUI pixels.
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    RValue width = RValue_MakeReal(1920), height = RValue_MakeReal(1080);
    RValue* size[] = {&width, &height};
    VM_CallBuiltin(ctl, ctl, result, 2, game::FunctionNumber(game::Fn::display_set_gui_size), size);
    EXPECT_DOUBLE_EQ(Call(ctl, game::code::cvl_Script_scr_mouse_gui_x, 640), 960);
    EXPECT_DOUBLE_EQ(Call(ctl, game::code::cvl_Script_scr_mouse_gui_y, 360), 540);
}

}  // namespace

namespace {

void AutoDrawApplicationSurface(bool on)
{
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    RValue flag = RValue_MakeReal(on ? 1 : 0);
    RValue* args[] = {&flag};
    VM_CallBuiltin(nullptr, nullptr, result, 1, game::FunctionNumber(game::Fn::application_surface_draw_enable), args);
}

// Three points of the window as fractions of its size: near the top-left
// corner, the centre and near the bottom-right corner (colour only).
std::vector<uint32_t> Points(int width, int height)
{
    const std::vector<uint32_t> screen = ReadScreen(width, height);
    EXPECT_EQ(screen.size(), static_cast<size_t>(width * height));
    if (screen.size() != static_cast<size_t>(width * height)) return {};
    std::vector<uint32_t> points;
    for (const auto& [x, y] : {std::pair<int, int>(2, 2), {width / 2, height / 2}, {width - 3, height - 3}}) {
        points.push_back(screen[static_cast<size_t>(y * width + x)] & 0xFFFFFFu);
    }
    return points;
}

// The controller's post-draw alone puts the picture on the window when the
// runner's own presentation is off: the 960 x 540 surface stretched over the
// whole client area, also of a smaller window.
TEST_F(ScreenTest, ThePostDrawStretchesThePictureOverTheWholeWindow)
{
    DrawForReal();
    Start();
    struct AutoDrawOff {
        AutoDrawOff() { AutoDrawApplicationSurface(false); }
        ~AutoDrawOff() { AutoDrawApplicationSurface(true); }
    } autoDrawOff;
    m_harness->Step(2);
    const std::vector<uint32_t> picture = Points(960, 540);
    ASSERT_EQ(picture.size(), 3u);
    EXPECT_NE(picture[0], 0u) << "the room's picture is on the window";

    Resize(640, 360);
    EXPECT_EQ(GR_AppSurface_Width(), 960);
    m_harness->Step(2);
    EXPECT_EQ(Points(640, 360), picture) << "the same points of the picture at the window's smaller size";

    CInstance* ctl = First(object::oScreenResizeNoControls);
    ASSERT_NE(ctl, nullptr);
    Instance_DestroyTarget(ctl, ctl, ctl->m_id, true);
    m_harness->Step(2);
    EXPECT_EQ(Points(640, 360), std::vector<uint32_t>(3, 0u)) << "nothing else draws it";
}

}  // namespace
