/*
 * Drives the level's pause: Create prepares the menu, the fade and the touch keys, Step turns
 * input into a pause toggle or an exit and runs the menu, and DrawGUI paints the result. The
 * handlers share their state through instance variables and globals: paused picks the mode,
 * comoJogar silences both input and drawing, and controles gates the pause and back inputs. Step
 * refreshes auxBotao, the image number of each button, which DrawGUI reads together with menu and
 * mpos. Create has to run first, as it sets the values the others read.
 */
#include "game/overlays/pause_overlay.h"

#include "game/link/game_code.h"
#include "game/link/os_type.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menu_scripts/menu_entries.h"
#include "game/menu_scripts/overlay_actions.h"
#include "game/menu_scripts/pause.h"
#include "game/menus/menu_machine.h"
#include "game/overlays/overlay_menu.h"
#include "game/progress/play_time.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "game/link/gml_constants.h"
#include "runner/draw/text_layout.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/surface.h"

namespace game {

namespace {

namespace sprite = game_assets::sprite;

// Entry k here belongs to entry k of kPauseHandles, so both arrays must keep the same order and
// length. Their eight entries match kMobileHotkeys, the highest count Pause_Create passes on.
constexpr double kPauseHotkeys[] = {67, 82, 77, 79, 76, 72, 75, 86};
constexpr Instance kPauseHandles[] = {Instance::key_resume, Instance::key_restart,  Instance::key_map,
                                 Instance::key_sound,  Instance::key_language, Instance::key_howTo,
                                 Instance::key_rankings, Instance::key_achievements};
constexpr int kDesktopHotkeys = 6, kMobileHotkeys = 8;
constexpr int kOverlayFrameSlots = 9, kOverlaySoundEntry = 3;

// The sound button shows image 1 while the sound is off.
void RefreshOverlayFrames(Code& c)
{
    // Fills slots 0 to 7; slot 8 is set once in Pause_Create and left alone here.
    for (int k = 0; k < kOverlayFrameSlots - 1; ++k)
        menu::SetAt(c, Instance::auxBotao, k, k == kOverlaySoundEntry ? c.Global(Global::clicaSom) : Value(0));
}

void RunPauseMenuScript(Code& c) { RunScript(Script_scr_menu_pause, c); }

// The returned function holds c by reference, so it must not be kept beyond the event handler that
// owns c.
overlay::SideOf Side(Code& c)
{
    return [&c](int entry, int count) { return overlay::PauseSide(c, entry, count); };
}

// The back input: the full play-time record with the hearts, then the map.
void LeaveForMapWithRecord(Code& c)
{
    c.Line(20).Discard(Fn::audio_sound_gain, c.Global(Global::musica), 1, 500);
    c.Line(21).Set(Global::contaTempo, 0);
    c.Line(22);
    // The hearts go through the callback into the save file that PlayTimeRecord hands over, so
    // both are written with the same SaveFile object.
    PlayTimeRecord(c, PlayTimeHost{[&c](save::SaveFile& file) { WriteHearts(c, file); }, {}});
    c.Line(23).Set(Global::paused, 0);
    c.Line(24);
    FreeSnapshot(c.Self(), c.Other());
    LeaveForMap(c, false);
}

}  // namespace

void Pause_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPause_Create_0, self, other);
    FreeStaleSnapshot(c);
    // sprite holds the surface id that Pause_DrawGUI draws; -1 stands for no snapshot.
    c.Line(1).Set(Instance::sprite, -1);
    menu::FadeSetUp(c);
    c.Line(2).Set(Global::paused, 0);
    c.Line(3).Set(Instance::mostraVirtualKeys, 0);
    c.Line(4);
    const bool mobile = MobileFamily(c);
    // The touch key sends Enter, so Pause_Step needs no separate touch check. It is 60 wide and
    // centred: in a view 800 wide it starts at 800 / 2 - 30 = 370 and ends at 430. Pause_DrawGUI
    // draws sPause at the same corner, so the two positions must change together.
    if (mobile)
        c.Set(Instance::key_pause, c.Call(Fn::virtual_key_add, View(c, Builtin::view_wview) / 2 - 30,
                                          View(c, Builtin::view_hview) - 100, 60, 60, kVkEnter));
    c.Line(5);
    const bool audible = overlay::TrackAudible(c);
    // The two flags are opposites: clicaSom is 1 when the track is not audible, which is what
    // gives the sound button image 1.
    c.Set(Global::clicaSom, audible ? 0 : 1);
    c.Set(Global::tocaSom, audible ? 1 : 0);
    c.Line(6).Set(Instance::menuInsidePause, 1);
    c.Line(7);
    menu::SetUp(c, 60);
    {
        // The block ends the SaveFile's life before the entries script runs.
        c.Line(9);
        save::SaveFile file(c);
        c.Set(Global::idioma, file.ReadString(save::key::idioma));
    }
    c.Line(10).Set(Instance::idiomaAuxiliar, c.Global(Global::idioma));
    c.Set(Instance::liberaMenu, 0);
    c.Line(11);
    RunScript(Script_scr_menu_pause_entradas, c);
    c.Line(12).Set(Instance::space, 60);
    c.Set(Instance::mpos, 0);
    c.Line(13);
    const int count = menu::EntryCount(c);
    // The smaller of the two numbers wins: eight entries on desktop give 6 keys, six entries on
    // mobile also give 6. This keeps the request within the hotkey arrays.
    const int keys = mobile ? kMobileHotkeys : kDesktopHotkeys;
    overlay::AddVirtualKeys(c, count < keys ? count : keys, Side(c), kPauseHotkeys, kPauseHandles, false);
    c.Line(17);
    RefreshOverlayFrames(c);
    menu::SetAt(c, Instance::auxBotao, kOverlayFrameSlots - 1, 0);
}

void Pause_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPause_Step_0, self, other);
    c.Line(1);
    if (!menu::FlagSet(c, Global::comoJogar)) {
        const Value pad = c.Get(Instance::pad);
        const bool pause = c.Call(Fn::keyboard_check_pressed, kVkEnter).IsTrue() ||
            c.Call(Fn::gamepad_button_check_pressed, pad, kGpStart).IsTrue();
        const bool back = c.Call(Fn::gamepad_button_check_pressed, pad, kGpSelect).IsTrue() ||
            c.Call(Fn::keyboard_check_pressed, kVkEscape).IsTrue() ||
            c.Call(Fn::keyboard_check_pressed, kVkBackspace).IsTrue();
        // key_sair is rewritten only while the help pages are closed; while they are open it keeps
        // its last value.
        c.Line(3).Set(Instance::key_sair, back ? 1 : 0);
        // The fader sets controles to 1 when it finishes, so after a room change that cleared it
        // neither input acts before the fade is over.
        if (menu::FlagSet(c, Global::controles)) {
            c.Line(4);
            // The pause is handled before the exit, so when both inputs arrive in one step the
            // toggle runs first and the exit then sets paused back to 0.
            if (pause) RunScript(Script_scr_pause, c);
            c.Line(5);
            if (back) LeaveForMapWithRecord(c);
        }
    }
    c.Line(30);
    if (c.Get(Instance::menuInsidePause).IsTrue() && !menu::FlagSet(c, Global::comoJogar)) {
        const int count = menu::EntryCount(c);
        // paused is read again after the input block, so a toggle made above already counts in
        // this step.
        if (menu::FlagSet(c, Global::paused)) {
            // Create sets liberaMenu to 0; until it turns true the hits are neither kept nor
            // removed and the menu takes no choice.
            if (c.Get(Instance::liberaMenu).IsTrue()) {
                c.Line(31);
                if (!True(c, Global::ganhou)) overlay::KeepHits(c, count, Side(c));
                c.Line(32);
                overlay::RunMachine(c, count, overlay::Variant{Side(c), true, false, [&c] { RunPauseMenuScript(c); }});
            }
        } else if (!True(c, Global::ganhou) && !True(c, Global::perdeu)) {
            c.Line(34);
            overlay::RemoveHits(c, count);
        }
    }
    c.Line(40);
    // Refreshed after the menu machine, so a sound change made by this step's choice reaches the
    // next GUI draw.
    RefreshOverlayFrames(c);
}

void Pause_Draw(CInstance* self, CInstance* other)
{
    // The overlay shows everything in the GUI layer.
    Code c(code::cvl_Object_oPause_Draw_0, self, other);
}

void Pause_DrawGUI(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPause_Draw_64, self, other);
    if (menu::FlagSet(c, Global::comoJogar)) return;
    const double vw = View(c, Builtin::view_wview), vh = View(c, Builtin::view_hview);
    c.Line(2);
    const bool paused = menu::FlagSet(c, Global::paused);
    if (paused) {
        c.Line(3);
        // The snapshot fills the GUI layer from its origin, as the box does.
        const Value snapshot = c.Get(Instance::sprite);
        // Surfaces live in volatile memory and can vanish, so the id is tested before each draw;
        // without a surface the box and caption still appear.
        if (c.Call(Fn::surface_exists, snapshot).IsTrue()) c.Discard(Fn::draw_surface, snapshot, 0, 0);
        c.Line(4);
        menu::FadeStep(c, true);
        c.Line(5);
        overlay::DrawDarkBox(c);
        c.Line(6);
        // The caption sets its own alpha, so it does not inherit whatever the box drawing left
        // behind.
        GR_Draw_SetAlpha(1.0f);
        GR_Text_SetFont(game_assets::font::fSmall);
        GR_Draw_SetColour(kOrange);
        GR_Text_SetVAlign(0);
        GR_Text_SetHAlign(1);
        c.Line(7);
        const Value idioma = c.Global(Global::idioma);
        // Any other language value leaves the caption out.
        if (idioma.Is("ingles"))
            c.Discard(Fn::draw_text, vw / 2, vh - 100, "- paused -");
        else if (idioma.Is("portugues"))
            c.Discard(Fn::draw_text, vw / 2, vh - 100, "- pausado -");
    } else {
        c.Line(10);
        menu::FadeRest(c);
        if (MobileFamily(c) && menu::FlagSet(c, Global::controles) && menu::FlagSet(c, Global::exibeVirtualKeys))
            menu::DrawSprite(sprite::sPause, 0, vw / 2 - 30, vh - 100);
    }
    c.Line(12);
    if (!c.Get(Instance::menuInsidePause).IsTrue() || !paused) return;
    const int count = menu::EntryCount(c);
    const Value idioma = c.Global(Global::idioma);
    const bool known = idioma.Is("ingles") || idioma.Is("portugues");
    c.Line(13);
    const int selected = static_cast<int>(c.Get(Instance::mpos).Real());
    const bool selectedSide = overlay::PauseSide(c, selected, count);
    const menu::Corner at = overlay::ButtonCorner(c, selected, selectedSide);
    // The cursor is drawn before the buttons, so it lies beneath them, and its sprite depends on
    // which side the selected entry belongs to.
    menu::DrawSprite(selectedSide ? sprite::sSelecionaRedesSociais : sprite::sSelecionaMenuPrincipal, 0, at.x, at.y);
    c.Line(14);
    // With an unknown language the cursor is shown but the buttons are not.
    if (!known) return;
    for (int k = 0; k < count; ++k) {
        const menu::Corner entry = overlay::ButtonCorner(c, k, overlay::PauseSide(c, k, count));
        // menu gives the sprite and auxBotao the image within it, both indexed by entry.
        menu::DrawSprite(static_cast<int>(menu::GetAt(c, Instance::menu, k).Real()),
                         static_cast<int>(menu::GetAt(c, Instance::auxBotao, k).Real()), entry.x, entry.y);
    }
}

void Pause_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPause_Other_75, self, other);
    GamepadHotPlug(c);
}

}  // namespace game
