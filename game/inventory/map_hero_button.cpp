/*
 * Shows the hero, the hearts and an opening hint on the map, and leads into the inventory room.
 * Creation reads the worn costume and the hint's state from the save file and picks the figure;
 * the step then keeps the instance under the drawn hero so that a press lands on it. All visible
 * output comes from the GUI draw event. The string clicouPersonagemInventario links the parts:
 * while it is "false" the hint shows and the hearts sit higher, and the first opening turns it to
 * "true" here and in the file.
 */
#include "game/inventory/map_hero_button.h"

#include <cmath>

#include "game/inventory/hero_choosers.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menus/menu_machine.h"
#include "game/progress/fader.h"
#include "game/progress/save_file.h"
#include "game/link/gml_constants.h"
#include "game/link/os_type.h"
#include "runner/draw/text_layout.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance.h"

namespace game {

namespace {

namespace room = game_assets::room;
namespace sprite = game_assets::sprite;

constexpr int kFaLeft = 0;
constexpr double kLeftEdge = 60;

// The flag is text and not a number. Any value other than "false" hides the hint.
bool HintShown(const Code& c) { return c.Get(Instance::clicouPersonagemInventario).Is("false"); }

// Up to fifteen hearts, five a row from x0 + 30 on, the rows stacked upwards.
void DrawHearts(Code& c, double count, Instance offset, Instance step, Instance counter, int frame,
                const double rows[3])
{
    // Hearts run to the right in steps of 52 from 60 + 30, so a row stands at x = 90, 142, 194,
    // 246 and 298.
    c.Set(offset, 30);
    c.Set(step, 52);
    for (int k = 0; k < count - kEpsilon; c.Set(counter, ++k)) {
        // Also keeps k / 5 within the three entries of rows; heart 15 would read a fourth.
        if (k >= 15) continue;
        if (k == 5 || k == 10) c.Set(offset, 30);
        menu::DrawSprite(sprite::sLife, frame, kLeftEdge + Real(c, offset), rows[k / 5]);
        c.Set(offset, Real(c, offset) + Real(c, step));
    }
}

const char* Hint(const Code& c)
{
    const Value os = c.Get(Builtin::os_type);
    // Android and iOS get the touch wording, any other system the mouse and keyboard one.
    const bool touch = os.Equals(kOsAndroid) || os.Equals(kOsIos);
    const Value idioma = c.Global(Global::idioma);
    if (idioma.Is("ingles"))
        return touch ? "Touch the character or press 'Y' on Gamepad to enter Inventory"
                     : "Click on character, press 'I' on Keyboard or 'Y' on Gamepad to enter Inventory";
    if (idioma.Is("portugues"))
        return touch ? "Toque no personagem ou aperte 'Y' no Gamepad para acessar o Inventário"
                     : "Clique no personagem, aperte 'I' no Teclado ou 'Y' no Gamepad para acessar o Inventário";
    return nullptr;
}

}  // namespace

void EnterInventory_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oEnterInventory_Create_0, self, other);
    {
        c.Line(1);
        save::SaveFile file(c);
        c.Set(Instance::powerUpPlayer, file.ReadString(save::key::powerup));
        c.Set(Instance::clicouPersonagemInventario, file.ReadString(save::key::inventario));
    }
    c.Line(2).Set(Global::playerPoweredUp, c.Get(Instance::powerUpPlayer));
    c.Line(3).Set(Builtin::image_speed, 1);
    c.Line(4);
    // Heroes 0 and 1 have a walking figure per costume, hero 2 a single one. Another number leaves
    // the sprite the instance already has.
    const Value player = c.Global(Global::player), costume = c.Get(Instance::powerUpPlayer);
    if (player.Equals(0) || player.Equals(1))
        c.Set(Builtin::sprite_index, HeroFigure(player.Equals(1) ? 1 : 0, costume, true));
    else if (player.Equals(2))
        c.Set(Builtin::sprite_index, sprite::sPlayerAndando3);
    c.Line(5).Set(Instance::mEntrouInventarioPersonagem, 0);
}

void EnterInventory_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oEnterInventory_Step_0, self, other);
    // Must match the 50 and height - 30 used in DrawGUI. That event draws relative to the screen,
    // while the press is tested at the instance's place in the room, hence the view offset in x.
    c.Line(1).Set(Builtin::x, c.Get(Builtin::view_xview, 0).Real() + 50);
    c.Set(Builtin::y, c.Get(Builtin::room_height).Real() - 30);
}

void EnterInventory_LeftPressed(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oEnterInventory_Mouse_4, self, other);
    c.Line(1);
    if (!c.Global(Global::liberaNavegacao).IsTrue()) return;
    c.Line(2);
    OpenInventoryFromMap(c, c.Self());
}

void OpenInventoryFromMap(Code& c, CInstance* button)
{
    PlayClick(c);
    // The file is written at the first opening alone; afterwards the flag is no longer "false" and
    // the save is left untouched.
    if (button != nullptr && GetOn(button, Instance::clicouPersonagemInventario).Is("false")) {
        save::SaveFile(c).Write(save::key::inventario, "true");
        SetOn(button, Instance::clicouPersonagemInventario, "true");
    }
    // The count belongs to the running instance and not to button, so a caller that opens the
    // inventory by key needs this variable itself.
    c.Set(Instance::mEntrouInventarioPersonagem, Real(c, Instance::mEntrouInventarioPersonagem) + 1);
    c.Discard(Fn::GoogleAnalytics_SendEventExt, "ui_action", "entrou_inventario_personagem", "extended",
              c.Get(Instance::mEntrouInventarioPersonagem));
    RequestRoomChange(c, room::room_inventory);
}

// The hero is drawn on the GUI layer only.
void EnterInventory_Draw(CInstance* self, CInstance* other)
{
    // Empty on purpose to the runner: an object with a draw event loses its default drawing, so
    // without this one the hero would appear a second time in the room.
    Code c(code::cvl_Object_oEnterInventory_Draw_0, self, other);
}

void EnterInventory_DrawGUI(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oEnterInventory_Draw_64, self, other);
    const double height = c.Get(Builtin::room_height).Real();
    c.Line(1);
    menu::DrawSprite(self->m_spriteIndex, static_cast<int>(std::floor(self->m_imageIndex)), 50, height - 30);
    c.Line(2).Set(Instance::y2full, height);
    c.Line(3);
    GR_Text_SetFont(game_assets::font::fSmaller);
    GR_Text_SetVAlign(kFaTop);
    GR_Text_SetHAlign(kFaLeft);
    c.Line(4);
    const double bottom = Real(c, Instance::y2full);
    // Raises the hearts by 25 to clear the hint line. At a height of 720 the rows lie at 635, 575
    // and 515 with the hint, and at 660, 600 and 540 without.
    const double lift = HintShown(c) ? 25 : 0;
    const double rows[3] = {bottom - 60 - lift, bottom - 120 - lift, bottom - 180 - lift};
    c.Line(5);
    // The hearts for maxHearts come first and those for lives cover them, so swapping the two
    // calls would hide the lives.
    DrawHearts(c, c.Global(Global::maxHearts).Real(), Instance::espacosMax, Instance::intervaloMax, Instance::k, 1,
               rows);
    c.Line(6);
    DrawHearts(c, c.Get(Builtin::lives).Real(), Instance::espacos, Instance::intervalo, Instance::i, 0, rows);
    c.Line(7);
    if (!HintShown(c)) return;
    if (const char* hint = Hint(c)) {
        GR_Draw_SetAlpha(0.3f);
        GR_Draw_SetColour(kBlack);
        c.Discard(Fn::draw_text, kLeftEdge + 40 + 2, bottom - 30 + 2, hint);
        GR_Draw_SetAlpha(1.0f);
        GR_Draw_SetColour(kYellow);
        c.Discard(Fn::draw_text, kLeftEdge + 40, bottom - 30, hint);
    }
    GR_Draw_SetAlpha(1.0f);
}

}  // namespace game
