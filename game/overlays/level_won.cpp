/*
 * Turns a won level into saved bonus stages, achievements and a menu. Create does the save work
 * once through OpenBonusStages, whose liberaBonus result decides whether the menu has three or
 * four entries; that count then sizes the virtual keys. Afterwards ganhou switches both events:
 * while it is set, DrawGUI advances the fade and Step, once liberaMenu is set, runs the shared
 * machine. When it is 0, the fade rests and the hit instances are removed.
 */
#include "game/overlays/level_won.h"

#include "game/link/game_code.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menu_scripts/overlay_actions.h"
#include "game/menus/menu_machine.h"
#include "game/overlays/overlay_menu.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "game/link/gml_constants.h"
#include "game/link/os_type.h"

namespace game {

namespace {

namespace sprite = game_assets::sprite;

// Stages are numbered from 0 in the arrays but from 1 in the save keys and in faseBonus, hence the
// k + 1 throughout.
constexpr int kStages = 10;
// Special coins that open each bonus stage.
constexpr double kThresholds[kStages] = {7, 16, 34, 43, 61, 70, 88, 97, 117, 126};

// Ties an achievement to the threshold of a stage index: the entries 0, 4 and 9 need totals of 7,
// 61 and 126 coins.
struct CardAchievement {
    int stage;
    const char* steamName;
    // The mobile service's id (its account assigns them).
    const char* mobileId;
};
constexpr CardAchievement kCards[] = {
    {0, "PlayingwithCardsI", "CgkIplayingCards01"},
    {4, "PlayingwithCardsII", "CgkIplayingCards02"},
    {9, "PlayingwithCardsIII", "CgkIplayingCards03"},
};

// One button with its key code and the instance variable that receives its virtual key's handle.
// The bonus entry must stay last, because a count of kBaseEntries leaves it out by cutting the
// table short.
struct WonEntry {
    int english;
    int portuguese;
    double hotkey;
    Instance handle;
};
constexpr WonEntry kWonEntries[] = {
    {sprite::sBotaoNext, sprite::sBotaoProximo, 78, Instance::key_next},
    {sprite::sBotaoRestart, sprite::sBotaoRecomecar, 82, Instance::key_restart},
    {sprite::sBotaoMap, sprite::sBotaoMapa, 77, Instance::key_map},
    {sprite::sBotaoBonusStage, sprite::sBotaoEstagioBonus, 66, Instance::key_bonus},
};
constexpr int kBaseEntries = 3;


// Runs again on each win once the total is high enough. Windows asks Steam first and sets only
// what is not yet achieved; Android posts whenever the service is available. Other systems do
// nothing.
void GrantCard(Code& c, const CardAchievement& card)
{
    const Value os = c.Get(Builtin::os_type);
    if (os.Equals(kOsAndroid)) {
        if (c.Call(Fn::achievement_available).IsTrue()) c.Discard(Fn::achievement_post, card.mobileId, 100);
    } else if (os.Equals(kOsWindows)) {
        if (!c.Call(Fn::steam_get_achievement, card.steamName).IsTrue())
            c.Discard(Fn::steam_set_achievement, card.steamName);
    }
}

// The save is first copied into levelBonus, then the thresholds are walked upwards. A total of 34
// passes stages 1, 2 and 3 (7, 16, 34) and skips the rest. If several of them were locked, all are
// opened, but faseBonusLiberada and faseBonus keep the highest, since later passes overwrite
// earlier ones.
void OpenBonusStages(Code& c)
{
    {
        c.Line(10);
        save::SaveFile file(c);
        c.Set(Instance::totalMoedaEspecial, file.ReadReal(save::key::TotalMoedaEspecial));
        for (int k = 0; k < kStages; ++k)
            menu::SetAt(c, Instance::levelBonus, k, file.ReadReal(save::kLevels, save::BonusStageKey(k + 1).c_str(), 0));
    }
    c.Line(11);
    for (int k = 0; k < kStages; ++k) {
        menu::SetAt(c, Instance::nomeBonus, k, save::BonusStageKey(k + 1));
        menu::SetAt(c, Instance::bonus, k, kThresholds[k]);
    }
    c.Line(12).Set(Instance::liberaBonus, 0);
    c.Line(13);
    const double total = c.Get(Instance::totalMoedaEspecial).Real();
    for (int k = 0; k < kStages; ++k) {
        // The tolerance makes a total equal to the threshold count as reached despite rounding.
        if (total - menu::GetAt(c, Instance::bonus, k).Real() < -kEpsilon) continue;
        if (menu::GetAt(c, Instance::levelBonus, k).Equals(save::kLocked)) {
            c.Set(Instance::liberaBonus, 1);
            c.Set(Instance::faseBonusLiberada, menu::GetAt(c, Instance::nomeBonus, k));
            c.Set(Global::faseBonus, k + 1);
            // The earlier SaveFile went out of scope with its block, so this one is never alive
            // beside it.
            save::SaveFile file(c);
            file.WriteReal(save::kLevels, save::BonusStageKey(k + 1).c_str(), save::kOpen);
        }
        // Stands outside the locked test, so a card is also granted when its stage was opened by
        // an earlier win.
        for (const CardAchievement& card : kCards) {
            if (card.stage == k) GrantCard(c, card);
        }
    }
}

void RunWonMenuScript(Code& c) { RunScript(Script_scr_menu_venceu, c); }

}  // namespace

void Venceu_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oVenceu_Create_0, self, other);
    c.Line(1).Set(Instance::sprite, -1);
    menu::FadeSetUp(c);
    c.Line(2);
    const bool audible = overlay::TrackAudible(c);
    // The two globals are set as opposites: an audible track gives clicaSom 0 and tocaSom 1, a
    // silent one the reverse.
    c.Set(Global::clicaSom, audible ? 0 : 1);
    c.Set(Global::tocaSom, audible ? 1 : 0);
    c.Line(3).Set(Instance::menuInsideVenceu, 1);
    c.Line(4);
    menu::SetUp(c, 60);
    OpenBonusStages(c);
    // Step reads no input while this is 0.
    c.Line(20).Set(Instance::liberaMenu, 0);
    c.Line(21);
    // Valid only after OpenBonusStages, which sets liberaBonus.
    const bool bonus = c.Get(Instance::liberaBonus).IsTrue();
    const int count = bonus ? kBaseEntries + 1 : kBaseEntries;
    const Value idioma = c.Global(Global::idioma);
    if (idioma.Is("ingles") || idioma.Is("portugues")) {
        for (int k = 0; k < count; ++k)
            menu::SetAt(c, Instance::menu, k, idioma.Is("ingles") ? kWonEntries[k].english : kWonEntries[k].portuguese);
    }
    // Must be set before AddVirtualKeys, which takes each key's position from ButtonCorner and so
    // from space.
    c.Line(22).Set(Instance::space, 60);
    c.Set(Instance::mpos, 0);
    c.Line(23);
    // Sized for four entries; with three, the last slot stays unset and is not read, because
    // AddVirtualKeys stops at count.
    double hotkeys[kBaseEntries + 1];
    Instance handles[kBaseEntries + 1];
    for (int k = 0; k < count; ++k) {
        hotkeys[k] = kWonEntries[k].hotkey;
        handles[k] = kWonEntries[k].handle;
    }
    overlay::AddVirtualKeys(c, count, overlay::NeverSide, hotkeys, handles, true);
}

void Venceu_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oVenceu_Step_0, self, other);
    c.Line(1);
    if (!c.Get(Instance::menuInsideVenceu).IsTrue()) return;
    const int count = menu::EntryCount(c);
    if (True(c, Global::ganhou)) {
        if (!c.Get(Instance::liberaMenu).IsTrue()) return;
        c.Line(2);
        // Hit instances are brought up to date before the machine runs, so it starts with the full
        // set in place.
        overlay::KeepHits(c, count, overlay::NeverSide);
        c.Line(3);
        overlay::RunMachine(c, count, overlay::Variant{overlay::NeverSide, false, true, [&c] { RunWonMenuScript(c); }});
    } else {
        c.Line(5);
        // Also clears liberaMenu when it destroys the hits, so a later opening waits for that flag
        // again.
        overlay::RemoveHits(c, count);
    }
}

void Venceu_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oVenceu_Other_75, self, other);
    GamepadHotPlug(c);
}

void Venceu_DrawGUI(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oVenceu_Draw_64, self, other);
    c.Line(1);
    const bool won = True(c, Global::ganhou);
    if (!won) {
        menu::FadeRest(c);
        return;
    }
    // Precedes DrawDarkBox, so the box uses the alpha of this frame. The buttons come after the
    // box and lie on top of it, and they are drawn during the fade too.
    menu::FadeStep(c, true);
    c.Line(2);
    overlay::DrawDarkBox(c);
    c.Line(3);
    if (!c.Get(Instance::menuInsideVenceu).IsTrue()) return;
    const int count = menu::EntryCount(c);
    const menu::Corner at = overlay::ButtonCorner(c, static_cast<int>(c.Get(Instance::mpos).Real()), false);
    menu::DrawSprite(sprite::sSelecionaMenuPrincipal, 0, at.x, at.y);
    c.Line(4);
    const Value idioma = c.Global(Global::idioma);
    const bool english = idioma.Is("ingles"), portuguese = idioma.Is("portugues");
    if (english || portuguese) {
        for (int k = 0; k < count; ++k) {
            const menu::Corner entry = overlay::ButtonCorner(c, k, false);
            menu::DrawSprite(static_cast<int>(menu::GetAt(c, Instance::menu, k).Real()), 0, entry.x, entry.y);
        }
    }
    c.Line(6);
    // The notice belongs to the stage opened by this win; a stage that was already open brings
    // neither the text nor the fourth button.
    if (!c.Get(Instance::liberaBonus).IsTrue() || !(english || portuguese)) return;
    const char* notice = english
        ? "Congratulations! You've unlocked a bonus stage.#You can access it from Map later too."
        : "Parabéns! Você abriu um Estágio Bonus.#Você também pode acessá-lo pelo Mapa mais tarde.";
    const double vw = View(c, Builtin::view_wview), vh = View(c, Builtin::view_hview);
    // The two passes share x and differ by 3 pixels in y: in a 640 by 480 view they stand at 323,
    // 380 and 323, 383.
    menu::DrawShadowedText(c, vw / 2 + 3, vh - 100, vw / 2 + 3, vh - 100 + 3, notice, kYellow);
}

}  // namespace game
