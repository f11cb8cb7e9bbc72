/*
 * Builds the inventory page when its controller is created, then lets the step move and confirm a
 * selection and the draw event lay everything out. Three arrays share one index: button and
 * personagem hold what can be activated, botao the hit box for each position, and mpos is the
 * index now selected. Input does no work on items or heroes here; it sets a click flag on the
 * chosen instance, which acts by itself. Drawing is part of the logic, since it moves the buttons
 * and hit boxes that the step later tests the mouse against. The slot count must be set before any
 * array is filled.
 */
#include "game/inventory/inventory_room.h"

#include <cmath>
#include <string>

#include "game/inventory/items.h"
#include "game/menus/menu_machine.h"
#include "game/progress/fader.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "game/link/gml_constants.h"
#include "runner/draw/text_layout.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sprite = game_assets::sprite;
using menu::GetAt;
using menu::SetAt;

// Colours hold red in the lowest byte, so 128 is a dark red and not a blue.
constexpr uint32_t kSilver = 12632256, kMaroon = 128;

struct Description {
    const char* english;
    const char* portuguese;
};
// By item id; entry 0 the empty text.
constexpr Description kDescriptions[] = {
    {"", ""},
    {"Orange: Restores 1 Heart", "Laranja: Restaura 1 Coração"},
    {"Monkey Clothes: You can jump higher", "Roupa de Macaco: Você poderá pular mais alto"},
    {"Turtle Clothes: You can swin much better", "Roupa de Tartaruga: Você poderá nadar muito melhor"},
    {"Tiger Clothes: You can move faster", "Roupa de Tigre: Você poderá se mover mais rápido"},
    {"Bee Clothes: You can fly!", "Roupa de Abelha: Você poderá voar!"},
    {"Apple: Restores 1 Heart", "Maçã: Restaura 1 coração"},
};
// Also the bound DrawCursor checks an item id against: with seven entries, ids 0 to 6 have a text.
constexpr int kDescriptionCount = static_cast<int>(std::size(kDescriptions));

// One line of the statistics page, N below H / 3.5.
struct StatLine {
    double offset;
    const char* english;
    const char* portuguese;
};
// The order is tied to the values array in DrawStatistics, which is joined to this table by index.
// A line added or moved here needs the same change there.
constexpr StatLine kStatLines[] = {
    {40, "Statistics", "Estatísticas"},
    {90, "Play Time: ", "Tempo Jogado: "},
    {130, "Deaths: ", "Mortes: "},
    {170, "Enemies Defeated: ", "Inimigos Derrotados: "},
    {210, "Total Coins: ", "Moedas Total: "},
    {250, "Special Coins: ", "Moedas Especiais: "},
    {290, "Total Score: ", "Pontuação Total: "},
    {330, "Mode: ", "Modo: "},
};

// Script numbers are reals, hence the rounding before the count serves as a loop bound or an array
// index.
int SlotCount(const Code& c) { return static_cast<int>(std::lround(c.Global(Global::maxItens).Real())); }
int Length(Code& c, Instance array) { return static_cast<int>(c.Call(Fn::array_length_1d, c.Get(array)).Real()); }

// The instance an array entry names; null for an entry that names none.
CInstance* Named(const Code& c, const Value& id)
{
    // Smaller numbers must stop here, because Instance_FindNth also takes object indices: a -1 or
    // kNoone entry names nothing, and a small positive one could find an unrelated instance of
    // some object.
    if (!id.IsNumber() || id.Real() < kFirstInstanceId - kEpsilon) return nullptr;
    return Instance_FindNth(c.Self(), c.Other(), static_cast<int32_t>(id.Real()), 0);
}

void ClickOn(const Code& c, const Value& id)
{
    if (CInstance* target = Named(c, id)) SetOn(target, Instance::click, 1);
}

void MoveTo(const Code& c, const Value& id, double x, double y)
{
    if (CInstance* target = Named(c, id)) target->SetPosition(static_cast<float>(x), static_cast<float>(y));
}

// "ingles" or "portugues" picks the text; any other language draws none.
const char* InLanguage(const Code& c, const char* english, const char* portuguese)
{
    const Value idioma = c.Global(Global::idioma);
    if (idioma.Is("ingles")) return english;
    if (idioma.Is("portugues")) return portuguese;
    return nullptr;
}

void TextSettings()
{
    GR_Text_SetFont(game_assets::font::fSmall);
    GR_Text_SetVAlign(kFaTop);
    GR_Text_SetHAlign(kFaCenter);
}

void LoadSlots(Code& c)
{
    {
        // The save file is held for this block alone, so it is released before the loop starts to
        // make instances.
        save::SaveFile file(c);
        ReadSavedSlots(c, file);
    }
    // The script variable i follows the C++ counter after each pass, so it ends at the slot count.
    // Button i, hit box i and inventory slot i belong together. A creation that fails stores -1,
    // which Named later turns into null, so the arrays keep their full length either way.
    for (int i = 0; i < SlotCount(c); c.Set(Instance::i, ++i)) {
        SetInventoryAt(i, ItemOfSaved(GetAt(c, Instance::carregaItem, i)));
        CInstance* button = Command_Create(object::oInvButton, 0, 0);
        SetAt(c, Instance::button, i, button != nullptr ? button->m_id : -1);
        if (button != nullptr) SetOn(button, Instance::slot, i);
        CInstance* hit = Command_Create(object::oHitInventario, 0, 0);
        SetAt(c, Instance::botao, i, hit != nullptr ? hit->m_id : -1);
    }
}

void FillDescriptions(Code& c)
{
    // A language the game has no texts for leaves every description empty
    // rather than the array unmade, which the drawing reads.
    for (int id = 0; id < kDescriptionCount; ++id) {
        const char* text = InLanguage(c, kDescriptions[id].english, kDescriptions[id].portuguese);
        SetAt(c, Instance::description, id, text != nullptr ? text : "");
    }
}

void MakeChoosers(Code& c)
{
    const int slots = SlotCount(c);
    // Fills the slot positions so that personagem can be indexed by the same mpos as botao. With
    // 13 slots, entries 0 to 12 name no one, 13 is left unwritten, and the two heroes go to 14 and
    // 15.
    for (int k = 0; k < slots; c.Set(Instance::k, ++k)) SetAt(c, Instance::personagem, k, kNoone);
    const double x = View(c, Builtin::view_xview), y = View(c, Builtin::view_hview) - 60;
    CInstance* hero0 = Command_Create(object::oSelecionaPlayer, static_cast<float>(x + 50), static_cast<float>(y));
    SetAt(c, Instance::personagem, slots + 1, hero0 != nullptr ? hero0->m_id : -1);
    CInstance* hero1 = Command_Create(object::oSelecionaPlayer2, static_cast<float>(x + 150), static_cast<float>(y));
    SetAt(c, Instance::personagem, slots + 2, hero1 != nullptr ? hero1->m_id : -1);
    for (int n = 1; n <= 2; ++n) {
        CInstance* hit = Command_Create(object::oHitPlayer, 0, 0);
        // Writing entries 14 and 15 makes botao 16 long while button stays at 13. MoveCursor and
        // PointerClick tell slots from heroes by these two lengths, so a further hit box appended
        // here would shift the hero range.
        SetAt(c, Instance::botao, slots + n, hit != nullptr ? hit->m_id : -1);
    }
}

void ReadStatistics(Code& c)
{
    // The figures are read once, at creation; the page shows these copies for as long as the
    // controller lives.
    save::SaveFile file(c);
    c.Set(Instance::segundos, file.ReadReal(save::key::Segundos));
    c.Set(Instance::minutos, file.ReadReal(save::key::Minutos));
    c.Set(Instance::horas, file.ReadReal(save::key::Horas));
    c.Set(Instance::totalMoedas, file.ReadReal(save::key::TotalMoedas));
    c.Set(Instance::totalMoedaEspecial, file.ReadReal(save::key::TotalMoedaEspecial));
    c.Set(Instance::totalMortes, file.ReadReal(save::key::TotalMortes));
    c.Set(Instance::inimigosEliminados, file.ReadReal(save::key::InimigosEliminados));
}

void ClearStickLatches(Code& c)
{
    // Create clears the latches before the first step hands them to the stick code, which reads
    // and updates them from then on.
    for (Instance latch :
         {Instance::moveAnalogicoEsquerda, Instance::apertaAnalogicoEsquerda, Instance::moveAnalogicoDireita,
          Instance::apertaAnalogicoDireita, Instance::moveAnalogicoCima, Instance::apertaAnalogicoCima,
          Instance::moveAnalogicoBaixo, Instance::apertaAnalogicoBaixo})
        c.Set(latch, 0);
}

void MoveCursor(Code& c, int h, int v)
{
    // With 13 buttons and 16 hit box entries the slots are 0 to 12 and the heroes 14 and 15, found
    // as hits - 2 and hits - 1. Both ranges wrap on their own: 12 + 1 = 13 goes to 0, 0 - 1 goes
    // to 12, 15 + 1 = 16 goes to 14 and 14 - 1 = 13 goes to 15.
    const int lastSlot = Length(c, Instance::button) - 1;
    const int hits = Length(c, Instance::botao);
    if (h != 0) {
        // Decided before the move is added. Tested afterwards, the 13 reached from slot 12 would
        // count as a hero position and land on 15 instead of 0.
        const bool onSlot = Real(c, Instance::mpos) <= lastSlot + kEpsilon;
        double mpos = Real(c, Instance::mpos) + h;
        if (onSlot) {
            if (mpos < -kEpsilon) mpos = lastSlot;
            if (mpos > lastSlot + kEpsilon) mpos = 0;
        } else {
            if (mpos < hits - 2 - kEpsilon) mpos = hits - 1;
            if (mpos > hits - 1 + kEpsilon) mpos = hits - 2;
        }
        c.Set(Instance::mpos, mpos);
    }
    // Up and down do the same thing, as there are just two rows: from any slot to the first hero,
    // from either hero to slot 0. A diagonal input has already applied its horizontal part, so the
    // row is judged by the new mpos, and the column is lost.
    if (v != 0) c.Set(Instance::mpos, Real(c, Instance::mpos) <= lastSlot + kEpsilon ? hits - 2 : 0);
}

void PointerClick(Code& c)
{
    const int lastSlot = Length(c, Instance::button) - 1;
    const float mx = static_cast<float>(c.Get(Builtin::mouse_x).Real());
    const float my = static_cast<float>(c.Get(Builtin::mouse_y).Real());
    const int hits = Length(c, Instance::botao);
    for (int j = 0; j < hits; ++j) {
        CInstance* hit = Named(c, GetAt(c, Instance::botao, j));
        // Entries without an instance, such as the gap between slots and heroes, are passed over.
        // The loop does not stop at a match, so overlapping boxes would all be handled.
        if (hit == nullptr || !Instance_PositionMeeting(c.Self(), c.Other(), mx, my, hit->m_id)) continue;
        if (j <= lastSlot) {
            // A slot takes two clicks: the first selects it, and a click on the slot already
            // selected activates its button. A hero is selected and activated by one click.
            if (!c.Get(Instance::mpos).Equals(j))
                c.Set(Instance::mpos, j);
            else
                ClickOn(c, GetAt(c, Instance::button, j));
        } else {
            c.Set(Instance::mpos, j);
            ClickOn(c, GetAt(c, Instance::personagem, j));
        }
    }
}

// A heart row per five hearts, stacked upwards; at most three rows.
void DrawHearts(Code& c, double count, Instance offset, Instance step, Instance counter, int frame, double right,
                double bottom)
{
    // The offset is measured back from the right edge and shrinks by 52 a heart, so a row runs
    // left to right. With right = 900 it starts at 300, which puts the hearts at x = 600, 652,
    // 704, 756 and 808.
    c.Set(offset, right / 3);
    c.Set(step, 52);
    // A fractional count rounds up: 2.5 draws three hearts, while the epsilon keeps an exact 3
    // from drawing a fourth.
    for (int k = 0; k < count - kEpsilon; c.Set(counter, ++k)) {
        // Hearts past the fifteenth are skipped without ending the loop, so the script counter
        // still runs up to the full count.
        if (k >= 15) continue;
        if (k == 5 || k == 10) c.Set(offset, right / 3);
        const double rowY = bottom - 90 - 60 * (k / 5);
        menu::DrawSprite(sprite::sLife, frame, right - Real(c, offset), rowY);
        c.Set(offset, Real(c, offset) - Real(c, step));
    }
}

void DrawPage(Code& c)
{
    const double L = View(c, Builtin::view_xview), T = View(c, Builtin::view_yview);
    const double W = View(c, Builtin::view_wview), H = View(c, Builtin::view_hview);
    const double R = L + W, B = T + 136;
    // Kept as an instance variable and read back below as the base line from which the heart rows
    // are stacked.
    c.Set(Instance::y2full, T + H);
    GR_Draw_SetColour(kBlack);
    GR_Draw_SetAlpha(0.6f);
    GR_Draw_Rectangle(static_cast<float>(L), static_cast<float>(T), static_cast<float>(R), static_cast<float>(B + 40),
                      false);
    // Alpha, colour and font are shared drawing state and stay set until changed, so the panel's
    // 0.6 has to be undone before the text.
    GR_Draw_SetAlpha(1.0f);
    TextSettings();
    if (const char* title = InLanguage(c, "Inventory", "Inventário")) {
        GR_Draw_SetAlpha(0.3f);
        GR_Draw_SetColour(kBlack);
        c.Discard(Fn::draw_text, W / 2 + 3, T + 18, title);
        GR_Draw_SetAlpha(1.0f);
        GR_Draw_SetColour(kOrange);
        c.Discard(Fn::draw_text, W / 2, T + 15, title);
    }
    GR_Draw_SetAlpha(1.0f);
    for (int i = 0; i < SlotCount(c); c.Set(Instance::i, ++i)) {
        // Slot centres are 71 apart: slot 0 lies at L + 52 and slot 12 at L + 52 + 852 = L + 904.
        // Button and hit box go to the same point, so the pointer test in the step matches what is
        // seen, and both follow the view if it moves.
        const double cx = L + 52 + 71 * i, cy = B - 36;
        menu::DrawSprite(sprite::sBorder, 0, cx, cy);
        MoveTo(c, GetAt(c, Instance::button, i), cx, cy);
        MoveTo(c, GetAt(c, Instance::botao, i), cx, cy);
    }
    const int slots = SlotCount(c);
    const int heroes[] = {object::oSelecionaPlayer, object::oSelecionaPlayer2};
    // The hero hit boxes take their place from the choosers, in the order MakeChoosers stored
    // them: n = 0 is entry 14, n = 1 entry 15.
    for (int n = 0; n < 2; ++n) {
        CInstance* hero = Instance_FindNth(c.Self(), c.Other(), heroes[n], 0);
        if (hero != nullptr) MoveTo(c, GetAt(c, Instance::botao, slots + 1 + n), hero->m_x, hero->m_y);
    }
    const double bottom = Real(c, Instance::y2full);
    // Both passes use the same positions, so the order matters: the hearts for lives (frame 0) are
    // drawn over those for maxHearts (frame 1), and the latter stay visible past the current
    // number of lives.
    DrawHearts(c, c.Global(Global::maxHearts).Real(), Instance::espacosMax, Instance::intervaloMax, Instance::k, 1, R,
               bottom);
    DrawHearts(c, c.Get(Builtin::lives).Real(), Instance::espacos, Instance::intervalo, Instance::i, 0, R, bottom);
}

void DrawCursor(Code& c)
{
    const double W = View(c, Builtin::view_wview), H = View(c, Builtin::view_hview);
    const int mpos = static_cast<int>(std::lround(Real(c, Instance::mpos)));
    // The marker sits on the hit box and not on the button, as botao covers slots and heroes
    // alike. DrawPage has to run first in the frame, or the marker would lag behind by one.
    CInstance* hit = Named(c, GetAt(c, Instance::botao, mpos));
    const double hx = hit != nullptr ? hit->m_x : 0, hy = hit != nullptr ? hit->m_y : 0;
    // A hero has no item text, so the drawing ends after its frame.
    if (mpos > Length(c, Instance::button) - 1) {
        menu::DrawSprite(sprite::sSelecionaPlayer, 0, hx, hy);
        return;
    }
    menu::DrawSprite(sprite::sSelecionaInventario, 0, hx, hy);
    TextSettings();
    GR_Draw_SetColour(kSilver);
    CInstance* button = Named(c, GetAt(c, Instance::button, mpos));
    if (button == nullptr) return;
    const Value item = GetOn(button, Instance::indItem);
    if (item.Equals(-1)) return;
    // An id the game has no description for (a save edited by hand) shows none.
    const double id = item.Real();
    // This check keeps the id inside the description array: 0 to 6 pass, 7 or a value that is no
    // number draws nothing.
    if (!item.IsNumber() || id < -kEpsilon || id > kDescriptionCount - 1 + kEpsilon) return;
    c.Discard(Fn::draw_text, W / 2 + 3, H / 4,
              c.Call(Fn::string, GetAt(c, Instance::description, static_cast<int>(std::trunc(id)))));
}

std::string TwoDigits(Code& c, Instance part)
{
    // Pads by the missing length: "7" asks for one zero and gives "07", "12" asks for none.
    const Value text = c.Call(Fn::string, c.Get(part));
    const double length = c.Call(Fn::string_length, text).Real();
    return c.Call(Fn::string_repeat, "0", 2 - length).Text() + text.Text();
}

void DrawStatistics(Code& c)
{
    const double W = View(c, Builtin::view_wview), H = View(c, Builtin::view_hview);
    TextSettings();
    const std::string hours = TwoDigits(c, Instance::horas), minutes = TwoDigits(c, Instance::minutos),
                      seconds = TwoDigits(c, Instance::segundos);
    const Value mode = c.Global(Global::modoDificuldade);
    // Any other mode leaves nivel as it was. The assignment comes before the language test, so
    // nivel is set even when no text is drawn.
    if (mode.Is("normal")) c.Set(Instance::nivel, "Normal");
    if (mode.Is("hard")) c.Set(Instance::nivel, "Hardcore");
    const bool english = c.Global(Global::idioma).Is("ingles");
    if (!english && !c.Global(Global::idioma).Is("portugues")) return;
    auto figure = [&c](Instance variable) { return c.Call(Fn::string, c.Get(variable)).Text(); };
    // One entry per kStatLines row, in that order. The first is empty because the heading has no
    // figure.
    const std::string values[] = {
        "",
        hours + ":" + minutes + ":" + seconds,
        figure(Instance::totalMortes),
        figure(Instance::inimigosEliminados),
        figure(Instance::totalMoedas),
        figure(Instance::totalMoedaEspecial) + (english ? " of 135" : " de 135"),
        c.Call(Fn::string, c.Call(Fn::highscore_value, 1)).Text(),
        c.Get(Instance::nivel).Text(),
    };
    std::string lines[std::size(kStatLines)];
    for (size_t n = 0; n < std::size(kStatLines); ++n)
        lines[n] = std::string(english ? kStatLines[n].english : kStatLines[n].portuguese) + values[n];
    const double top = H / 3.5;
    GR_Draw_SetAlpha(0.3f);
    GR_Draw_SetColour(kBlack);
    // The faint black copy goes first, 3 lower, so that the coloured text drawn at full alpha lies
    // on top of it. With H = 700 the lines count from 200, which puts the last one at 530.
    for (size_t n = 0; n < std::size(kStatLines); ++n)
        c.Discard(Fn::draw_text, W / 2 + 3, top + kStatLines[n].offset + 3, lines[n]);
    GR_Draw_SetAlpha(1.0f);
    GR_Draw_SetColour(kMaroon);
    c.Discard(Fn::draw_text, W / 2 + 3, top + kStatLines[0].offset, lines[0]);
    GR_Draw_SetColour(kDrawWhite);
    // The play time alone stands on the centre line.
    c.Discard(Fn::draw_text, W / 2, top + kStatLines[1].offset, lines[1]);
    for (size_t n = 2; n < std::size(kStatLines); ++n)
        c.Discard(Fn::draw_text, W / 2 + 3, top + kStatLines[n].offset, lines[n]);
}

}  // namespace

void ReturnToMap(Code& c, bool setDestination)
{
    {
        save::SaveFile file(c);
        c.Set(Instance::tempoSalvo, file.ReadString(save::key::tempo));
        c.Set(Instance::climaSalvo, file.ReadString(save::key::clima));
    }
    // Just the exact text "true" switches an option on; whatever else the file yields counts as
    // off.
    c.Set(Global::cicloTemporal, c.Get(Instance::tempoSalvo).Is("true") ? 1 : 0);
    c.Set(Global::particulas, c.Get(Instance::climaSalvo).Is("true") ? 1 : 0);
    // Checked first because a second ambience object beside a surviving one would run the same
    // effect twice.
    if (!Instance_Exists(c.Self(), c.Other(), object::oTempo)) Command_Create(object::oTempo, 0, 0);
    if (!Instance_Exists(c.Self(), c.Other(), object::oClima)) Command_Create(object::oClima, 0, 0);
    c.Set(Instance::mundoAtual, room::room_map1);
    DebugMessage("Abriu level 1!");
    CInstance* fader = RequestRoomChange(c, static_cast<int>(Real(c, Instance::mundoAtual)));
    if (setDestination && fader != nullptr) SetOn(fader, Instance::salaDestino, c.Global(Global::targetRoom));
}

bool BackPressed(Code& c)
{
    // The pad slot is read from the running instance, so each caller needs a pad variable of its
    // own.
    const Value pad = c.Get(Instance::pad);
    return c.Call(Fn::gamepad_button_check_pressed, pad, kGpFace2).IsTrue() ||
        c.Call(Fn::gamepad_button_check_pressed, pad, kGpSelect).IsTrue() ||
        c.Call(Fn::keyboard_check_pressed, kVkEscape).IsTrue() ||
        c.Call(Fn::keyboard_check_pressed, kVkBackspace).IsTrue();
}

void Inventory_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInventory_Create_0, self, other);
    c.Line(1).Set(Global::showInv, 1);
    // Has to come before LoadSlots and MakeChoosers, since both take their loop bounds and the
    // hero positions from this global.
    c.Set(Global::maxItens, kInventorySlots);
    c.Line(2);
    LoadSlots(c);
    c.Line(4);
    FillDescriptions(c);
    c.Line(5).Set(Global::mouseItem, -1);
    Command_Create(object::oSelecionaItem, 0, 0);
    c.Line(6);
    MakeChoosers(c);
    c.Line(9).Set(Instance::mpos, 0);
    c.Line(10);
    ReadStatistics(c);
    c.Line(11);
    GamepadSetUp(c);
    ClearStickLatches(c);
}

void Inventory_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInventory_Alarm_0, self, other);
    Instance_DestroyTarget(self, other, self->m_id, true);
}

void Inventory_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInventory_Step_0, self, other);
    // Leaving does not cut the step short: the cursor, confirm and pointer code below still runs
    // in the step that asked for the way back.
    c.Line(1).Set(Instance::key_sair, BackPressed(c) ? 1 : 0);
    c.Line(2);
    if (c.Get(Instance::key_sair).IsTrue()) {
        // Brings the music back to full volume over 500 milliseconds.
        c.Discard(Fn::audio_sound_gain, c.Global(Global::musica), 1, 500);
        c.Set(Global::paused, 0);
        ReturnToMap(c, false);
    }
    c.Line(3);
    if (c.Global(Global::showInv).IsTrue()) {
        c.Line(4);
        menu::StickLatches(c);
        c.Line(5);
        const int h = menu::HorizontalStep(c);
        const int v = menu::VerticalStep(c);
        c.Line(6);
        if (h != 0 || v != 0) menu::ParkPointer(c);
        c.Line(7);
        // The cursor moves before the confirm is looked at, so a direction and a confirm in the
        // same step activate the new position.
        MoveCursor(c, h, v);
        c.Line(9);
        if (menu::AcceptPressed(c)) {
            const int mpos = static_cast<int>(std::lround(Real(c, Instance::mpos)));
            const bool onSlot = mpos <= Length(c, Instance::button) - 1;
            ClickOn(c, GetAt(c, onSlot ? Instance::button : Instance::personagem, mpos));
        }
        c.Line(10);
        if (c.Call(Fn::mouse_check_button_pressed, kMbLeft).IsTrue()) PointerClick(c);
    }
    c.Line(11);
    // The scroll lies outside the showInv test, so the background keeps drifting one pixel up and
    // left a step even with the page hidden.
    c.Set(Builtin::background_x, c.Get(Builtin::background_x, 0).Real() - 1, 0);
    c.Set(Builtin::background_y, c.Get(Builtin::background_y, 0).Real() - 1, 0);
}

void Inventory_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInventory_Other_75, self, other);
    GamepadHotPlug(c);
}

void Inventory_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInventory_Draw_0, self, other);
    c.Line(1);
    if (c.Global(Global::showInv).IsTrue()) DrawPage(c);
    c.Line(2);
    if (c.Global(Global::showInv).IsTrue()) DrawCursor(c);
    c.Line(3);
    // Unlike the page and cursor, the statistics do not depend on showInv.
    DrawStatistics(c);
    c.Line(4);
    // Leaves full alpha behind for whatever is drawn next, whichever path was taken above.
    GR_Draw_SetAlpha(1.0f);
}

}  // namespace game
