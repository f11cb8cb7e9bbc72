/*
 * Runs two screens that page through pictures of one sprite: the help screen, which lives while
 * comoJogar is on, and the tutorial that leads into the first level. Create reads the language and
 * fills the frame array with the picture numbers for it and the platform; Step turns inputs into
 * changes of paginaAtual; Draw GUI shows a dark veil and the current picture. The stick latches
 * must be updated before the page direction is asked for. Help wraps around at its ends, while a
 * click or confirm past the tutorial's last page starts the level.
 */
#include "game/startup/help_pages.h"

#include <algorithm>
#include <cmath>

#include "game/link/compiled_game.h"
#include "game/link/os_type.h"
#include "game/menu_scripts/menu_common.h"
#include "game/progress/fader.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "game/startup/story_pages.h"
#include "game/link/gml_constants.h"
#include "runner/asset/sprite.h"
#include "runner/draw/sprite_draw.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"

namespace game {

namespace {

namespace sprite = game_assets::sprite;
namespace sound = game_assets::sound;

constexpr double kGpPadLeft = 32783, kGpPadRight = 32784;
constexpr int kPageCount = 3;

// The three sub-images by language (English, Portuguese) and platform.
constexpr int kMobilePages[2][kPageCount] = {{0, 2, 6}, {1, 3, 7}};
// Only the middle page differs from the mobile table. The rows follow the language index that
// ChoosePages works out: 0 English, 1 Portuguese.
constexpr int kDesktopPages[2][kPageCount] = {{0, 4, 6}, {1, 5, 7}};

// The global idioma refreshed from the save file.
void ReadLanguage(Code& c)
{
    save::SaveFile file(c);
    c.Set(Global::idioma, file.ReadString(save::key::idioma));
}

// frame from the global idioma; a language of neither name leaves frame
// without pages.
void ChoosePages(Code& c)
{
    const Value idioma = c.Global(Global::idioma);
    const int language = idioma.Is("ingles") ? 0 : idioma.Is("portugues") ? 1 : -1;
    if (language < 0) return;
    const int* pages = MobileFamily(c) ? kMobilePages[language] : kDesktopPages[language];
    for (int i = 0; i < kPageCount; ++i) SetElement(c, Instance::frame, i, pages[i]);
}

void ClearStickLatches(Code& c)
{
    for (Instance latch :
         {Instance::moveAnalogicoEsquerda, Instance::apertaAnalogicoEsquerda, Instance::moveAnalogicoDireita,
          Instance::apertaAnalogicoDireita, Instance::moveAnalogicoCima, Instance::apertaAnalogicoCima,
          Instance::moveAnalogicoBaixo, Instance::apertaAnalogicoBaixo})
        c.Set(latch, 0);
}

// One direction's latch: move is 1 on the first step of a push that way,
// aperta while it lasts; the stick's return clears aperta only.
void Latch(Code& c, bool pushed, Instance move, Instance aperta)
{
    // Held for three steps, a push gives move 1, 0, 0 and aperta 1, 1, 1, so holding the stick
    // does not turn a page in each step.
    if (!pushed) {
        c.Set(aperta, 0);
    } else if (c.Get(aperta).IsTrue()) {
        c.Set(move, 0);
    } else {
        c.Set(move, 1);
        c.Set(aperta, 1);
    }
}

void HorizontalLatches(Code& c)
{
    const double axis = c.Call(Fn::gamepad_axis_value, c.Get(Instance::pad), kGpAxisLH).Real();
    // Comparing with 0 is enough because GamepadSetUp gives the pad a dead zone of 0.5, below
    // which the axis reads 0.
    Latch(c, axis < 0, Instance::moveAnalogicoEsquerda, Instance::apertaAnalogicoEsquerda);
    Latch(c, axis > 0, Instance::moveAnalogicoDireita, Instance::apertaAnalogicoDireita);
}

double Pressed(Code& c, double key) { return c.Call(Fn::keyboard_check_pressed, key).Real(); }

// -1, 0 or +1: the left inputs against the right ones.
double PageDirection(Code& c)
{
    const Value pad = c.Get(Instance::pad);
    // The maximum folds several right inputs pressed at once into a single 1, and the same for
    // left; one of each cancels out to 0. HorizontalLatches has to run first, or the stick's part
    // would be that of the step before.
    const double right = std::max({Pressed(c, kVkRight), Pressed(c, kKeyD),
                                   c.Call(Fn::gamepad_button_check_pressed, pad, kGpPadRight).Real(),
                                   Real(c, Instance::moveAnalogicoDireita), 0.0});
    const double left = std::max({Pressed(c, kVkLeft), Pressed(c, kKeyA),
                                  c.Call(Fn::gamepad_button_check_pressed, pad, kGpPadLeft).Real(),
                                  Real(c, Instance::moveAnalogicoEsquerda), 0.0});
    return right - left;
}

double LastPage(Code& c) { return c.Call(Fn::array_length_1d, c.Get(Instance::frame)).Real() - 1; }

// paginaAtual moved by the step, wrapping around at both ends.
void TurnPage(Code& c, double step)
{
    double page = Real(c, Instance::paginaAtual) + step;
    const double last = LastPage(c);
    // With three pages last is 2: a step of -1 from page 0 gives -1 and goes to 2, and +1 from
    // page 2 gives 3 and goes to 0.
    if (page < 0 && !Value(page).Equals(0))
        page = last;
    else if (page > last && !Value(page).Equals(last))
        page = 0;
    c.Set(Instance::paginaAtual, page);
}

// The current page's sub-image, or -1 when frame holds no such page.
int CurrentPicture(Code& c)
{
    const double page = Real(c, Instance::paginaAtual);
    // The kind is tested first because LastPage and GetElement need an array. A page outside 0 to
    // last also gives -1, which DrawPage takes as no picture and shows the veil alone.
    if (c.Get(Instance::frame).Kind() != KIND_ARRAY || page < 0 || page > LastPage(c)) return -1;
    return static_cast<int>(GetElement(c, Instance::frame, static_cast<int>(page)).Real());
}

void DrawSprite(int spriteIndex, int frame, double x, double y)
{
    if (const CSprite* s = Sprite_Data(spriteIndex))
        SpriteDrawSimple(s, frame, static_cast<float>(x), static_cast<float>(y));
}

// The veil over the whole room and 400 pixels below it, then the page
// centred on view 0's size.
void DrawPage(Code& c, double veilAlpha)
{
    // This alpha is for the veil only; it returns to 1 before the picture, which would otherwise
    // be see-through.
    GR_Draw_SetAlpha(static_cast<float>(veilAlpha));
    c.Discard(Fn::draw_rectangle_colour, 0, 0, c.Get(Builtin::room_width), c.Get(Builtin::room_height).Real() + 400, 0,
              0, 0, 0, false);
    GR_Draw_SetAlpha(1.0f);
    const int picture = CurrentPicture(c);
    if (picture >= 0)
        DrawSprite(sprite::sTelaAjuda, picture, View(c, Builtin::view_wview) / 2, View(c, Builtin::view_hview) / 2);
}

}  // namespace

// ---- the help screen -----------------------------------------------------------

void TelaAjuda_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTelaAjuda_Create_0, self, other);
    c.Line(1);
    ReadLanguage(c);
    c.Line(2);
    SetElement(c, Instance::menu, 0, sprite::sBotaoFecha);
    // A touch area of 70 x 70 that acts as Backspace, so a tap closes the screen by the same path
    // as the key. Its place, 80 left of the view's right edge and 1.5 percent down, is repeated in
    // TelaAjuda_DrawGUI, and the two must move together: a 1280 x 720 view gives 1200 and 10.8.
    c.Line(3).Set(Instance::key_fecha,
                  c.Call(Fn::virtual_key_add, View(c, Builtin::view_wview) - 80, View(c, Builtin::view_hview) * 0.015,
                         70, 70, kVkBackspace));
    c.Line(4).Set(Instance::space, 60);
    c.Set(Instance::mpos, 0);
    c.Set(Instance::mAcessouAjuda, 0);
    c.Set(Instance::enviouAnalytics, 0);
    c.Line(5).Set(Builtin::sprite_index, -1);
    c.Line(6);
    ChoosePages(c);
    c.Line(7).Set(Instance::paginaAtual, 0);
    c.Line(8);
    GamepadSetUp(c);
    c.Line(9);
    ClearStickLatches(c);
}

void TelaAjuda_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTelaAjuda_Step_0, self, other);
    const Value pad = c.Get(Instance::pad);
    c.Line(1);
    // The close inputs are read on release. The script runs before the comoJogar test, so a change
    // it makes to that flag takes effect in this same step.
    if (c.Call(Fn::keyboard_check_released, kVkEscape).IsTrue() ||
        c.Call(Fn::keyboard_check_released, kVkBackspace).IsTrue() ||
        c.Call(Fn::gamepad_button_check_released, pad, kGpFace2).IsTrue() ||
        c.Call(Fn::gamepad_button_check_released, pad, kGpSelect).IsTrue()) {
        // The menu script's body, through the code table like every script call.
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        CodeTable()[code::cvl_Script_scr_menu_como_jogar].script(self, other, result, 0, nullptr);
        RValue_Release(&result);
    }
    c.Line(2);
    if (c.Global(Global::comoJogar).Equals(1)) {
        // enviouAnalytics lets the usage event go out once per opening instead of in each step.
        if (c.Get(Instance::enviouAnalytics).Equals(0)) {
            c.Set(Instance::mAcessouAjuda, Real(c, Instance::mAcessouAjuda) + 1);
            c.Discard(Fn::GoogleAnalytics_SendEventExt, "ui_action", "acessou_ajuda", "extended",
                      c.Get(Instance::mAcessouAjuda));
            c.Set(Instance::enviouAnalytics, 1);
        }
    } else {
        c.Set(Instance::enviouAnalytics, 0);
        Instance_DestroyTarget(self, other, self->m_id, true);
    }
    c.Line(3);
    HorizontalLatches(c);
    const double vertical = c.Call(Fn::gamepad_axis_value, pad, kGpAxisLV).Real();
    Latch(c, vertical < 0, Instance::moveAnalogicoCima, Instance::apertaAnalogicoCima);
    Latch(c, vertical > 0, Instance::moveAnalogicoBaixo, Instance::apertaAnalogicoBaixo);
    c.Line(4);
    const double d = PageDirection(c);
    c.Line(5);
    if (!Value(d).Equals(0)) TurnPage(c, d);
    c.Line(6);
    // Clicks turn pages only below the top 90 pixels of the view, so that a tap on the close
    // button does not also turn one. In a 720 high view the button's area ends at 80.8. mouse_y is
    // a room coordinate, hence the added view_yview.
    if (c.Get(Builtin::mouse_y).Real() > View(c, Builtin::view_yview) + 90 &&
        c.Call(Fn::mouse_check_button_pressed, kMbLeft).IsTrue())
        TurnPage(c, 1);
}

void TelaAjuda_DrawGUI(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTelaAjuda_Draw_64, self, other);
    c.Line(1);
    if (c.Global(Global::comoJogar).Equals(1)) DrawPage(c, 0.8);
    const double x = View(c, Builtin::view_wview) - 80, top = View(c, Builtin::view_hview) * 0.015;
    const double space = Real(c, Instance::space);
    c.Line(2);
    // The page is already drawn, so the highlight and the button lie over it. Entry i stands at
    // top + i * 60, and mpos 0 puts the highlight on the first.
    DrawSprite(sprite::sSelecionaConfirmacao, 0, x, top + Real(c, Instance::mpos) * space);
    c.Line(3);
    const Value menu = c.Get(Instance::menu);
    const int entries = static_cast<int>(c.Call(Fn::array_length_1d, menu).Real());
    for (int i = 0; i < entries; ++i)
        DrawSprite(static_cast<int>(GetElement(c, Instance::menu, i).Real()), 0, x, top + i * space);
}

void TelaAjuda_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTelaAjuda_Other_75, self, other);
    GamepadHotPlug(c);
}

// ---- the tutorial ----------------------------------------------------------------

void TelaTutorial_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTelaTutorial_Create_0, self, other);
    c.Line(1);
    ReadLanguage(c);
    c.Line(2).Set(Instance::clica, 0);
    c.Set(Builtin::sprite_index, -1);
    c.Line(3);
    ChoosePages(c);
    c.Line(4).Set(Instance::paginaAtual, 0);
    c.Line(5);
    GamepadSetUp(c);
    ClearStickLatches(c);
}

void TelaTutorial_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTelaTutorial_Alarm_0, self, other);
    // This is the same flag that forward sets in the step: the next Step leaves for the first
    // level.
    c.Line(1).Set(Instance::clica, 1);
}

// Clicks are read in the step.
void TelaTutorial_GlobalLeftPress(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTelaTutorial_Mouse_53, self, other);
}

void TelaTutorial_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTelaTutorial_Step_0, self, other);
    c.Line(1).Set(Builtin::background_x, c.Get(Builtin::background_x, 0).Real() - 1, 0);
    c.Set(Builtin::background_y, c.Get(Builtin::background_y, 0).Real() - 1, 0);
    c.Line(2).Set(Instance::key_avanca, ConfirmPressed(c) ? 1 : 0);
    c.Line(3);
    // Leaving is handled before the inputs, so a clica set further down waits one step. It is
    // cleared here so that the room change is requested once.
    if (std::trunc(Real(c, Instance::clica)) > 0) {
        c.Set(Global::options, 0);
        if (MusicAudible(c)) {
            c.Discard(Fn::audio_sound_gain, c.Global(Global::musica), 0, 1000);
            c.Discard(Fn::audio_play_sound, sound::xEnteringLevel, 0, false);
        }
        RequestRoomChange(c, game_assets::room::room_level1);
        c.Set(Instance::clica, 0);
    }
    c.Line(4);
    HorizontalLatches(c);
    c.Line(5);
    const double d = PageDirection(c);
    c.Line(6);
    if (!Value(d).Equals(0)) TurnPage(c, d);
    // Going on past the last page keeps it on screen and leaves in the next step.
    auto forward = [&c] {
        const double page = Real(c, Instance::paginaAtual) + 1;
        const double last = LastPage(c);
        // On the last of three pages, page becomes 3 while last is 2, so clica is set and 2 is
        // stored again. TurnPage would have gone back to 0.
        if (page > last && !Value(page).Equals(last)) {
            c.Set(Instance::clica, 1);
            c.Set(Instance::paginaAtual, page - 1);
        } else {
            c.Set(Instance::paginaAtual, page);
        }
    };
    c.Line(7);
    if (c.Call(Fn::mouse_check_button_pressed, kMbLeft).IsTrue()) forward();
    c.Line(8);
    if (c.Get(Instance::key_avanca).Equals(1)) forward();
}

void TelaTutorial_DrawGUI(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTelaTutorial_Draw_64, self, other);
    c.Line(1);
    // A lighter veil than the help screen's 0.8, so more of the moving background shows through.
    DrawPage(c, 0.5);
}

void TelaTutorial_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTelaTutorial_Other_75, self, other);
    GamepadHotPlug(c);
}

}  // namespace game
