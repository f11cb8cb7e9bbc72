/*
 * Keeps the selection on the map as mpos, an index into kPositions and into the arrays built in
 * MenuFases_Create. Each step moves mpos through Navigate and only then looks at the accept input,
 * so a move and an entry never share a step. The global liberaNavegacao is the permission for
 * both: every step ends with it at 0, and until it is given again the selection can neither move
 * nor be entered. Script_scr_menu_fases carries out the entry, and AimCursor passes the target to
 * the cursor object.
 */
#include "game/world_map/level_select.h"

#include <cmath>

#include "game/link/instances.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menus/menu_machine.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "game/world_map/map_positions.h"
#include "game/link/gml_constants.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sound = game_assets::sound;
using world_map::kFinalPosition;
using world_map::kPositionCount;
using world_map::kPositions;

constexpr double kSelectFadeMs = 1000;

// mpos as a position of the path (the level select keeps it within 0..60).
int Selected(const Code& c)
{
    // The fraction is cut and the range enforced, so the result is a usable index into the
    // position arrays: 3.7 gives 3, -2 gives 0, 75 gives 60.
    const double mpos = std::trunc(Real(c, Instance::mpos));
    return mpos < 0 ? 0 : mpos > kFinalPosition ? kFinalPosition : static_cast<int>(mpos);
}

double At(const Code& c, Instance array, int index) { return menu::GetAt(c, array, index).Real(); }

// The start: the last position played; without one, the furthest position
// whose state is not locked (the inventory's is always open).
double StartPosition(const Code& c)
{
    const Value last = c.Get(Instance::lastLevelPlayed);
    const double saved = last.Real();
    // -1 is the mark for no last position. 61 fails the range and 12.4 the whole-number test; each
    // sends the search to the open positions below.
    const bool valid = !last.Equals(-1) && saved >= -kEpsilon && saved <= kFinalPosition + kEpsilon &&
        std::fabs(saved - std::round(saved)) <= kEpsilon;
    if (valid) {
        double mpos = std::round(saved);
        // A save whose last visit was the inventory but whose level 1 is still locked starts on level 1.
        if (menu::GetAt(c, Instance::desbloqueio, 1).Equals(save::kLocked) && mpos == 0) mpos = 1;
        return mpos;
    }
    double mpos = 0;
    // The scan does not stop at a locked position, so with 1, 2 and 5 open it ends on 5.
    for (int p = 0; p < kPositionCount; ++p) {
        if (!menu::GetAt(c, Instance::desbloqueio, p).Equals(save::kLocked)) mpos = p;
    }
    return mpos;
}

void Navigate(Code& c, int horizontal)
{
    c.Line(10);
    // PanByHand in the map camera sets view_object to noone; this flag asks FollowAgain to restore
    // the following at the end of the step.
    if (c.Get(Builtin::view_object, 0).Equals(kNoone)) c.Set(Instance::voltaSeguir, 1);
    const int mpos = Selected(c);
    double next = mpos + horizontal;
    // The neighbour is tested only from inside the path, where both neighbouring indices exist.
    // opcao holds p + 1, so a step right from 5 reads opcao[6] and looks for object 7; a blocking
    // sprite leaves the selection where it is.
    if (mpos > 0 && mpos < kFinalPosition) {
        CInstance* neighbour = First(c, static_cast<int>(At(c, Instance::opcao, mpos + horizontal)));
        if (neighbour != nullptr && world_map::BlocksPath(neighbour->m_spriteIndex)) next = mpos;
    }
    c.Set(Instance::mpos, next);
    c.Set(Global::liberaNavegacao, 0);
    // A move past either end is undone at once, and the permission kept.
    if (next < 0 || next > kFinalPosition) {
        // From 60 a step right gives 61, which this takes back to 60. With the permission
        // restored, the accept input still works in the same step.
        c.Set(Instance::mpos, next - horizontal);
        c.Set(Global::liberaNavegacao, 1);
    }
}

void AimCursor(Code& c)
{
    const int mpos = Selected(c);
    const double x = At(c, Instance::faseX, mpos) + Real(c, Instance::ajusteX);
    const double y = At(c, Instance::faseY, mpos) + Real(c, Instance::ajusteY);
    EachOf(c, object::oSelecionaFase, [&](CInstance* cursor) {
        SetOn(cursor, Instance::destinoX, x);
        SetOn(cursor, Instance::destinoY, y);
    });
}

void FollowAgain(Code& c)
{
    // voltaSeguir is cleared only after the screen object has been told, so without smoothCam or
    // that object the request waits and is tried again in the next step.
    if (!c.Get(Instance::voltaSeguir).IsTrue() || !c.Global(Global::smoothCam).IsTrue()) return;
    if (!Instance_Exists(c.Self(), c.Other(), object::oScreenResizeNoControls)) return;
    EachOf(c, object::oScreenResizeNoControls, [](CInstance* screen) { SetOn(screen, Instance::camFollow, 1); });
    c.Set(Instance::voltaSeguir, 0);
}

}  // namespace

RValue& Script_scr_menu_fases(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_menu_fases, self, other);
    c.Line(1);
    for (int p = 0; p < kPositionCount; ++p) menu::SetAt(c, Instance::objetos, p, kPositions[p].object);
    for (int p = 0; p < kPositionCount; ++p)
        menu::SetAt(c, Instance::fases, p, p == 1 ? room::room_level1 : kPositions[p].room);
    const int mpos = Selected(c);
    c.Line(2);
    CInstance* marker = First(c, static_cast<int>(At(c, Instance::objetos, mpos)));
    // A missing or refusing marker ends the script before any sound, save or room change.
    if (marker == nullptr || world_map::RefusesEntry(marker->m_spriteIndex)) return ReturnZero(result);
    c.Line(3);
    CInstance* first = First(c, object::oLevel1);
    // Without an oLevel1 marker the tutorial counts as unfinished.
    const bool tutorialDone = first != nullptr && GetOn(first, Instance::unlockedTutorial).Equals(save::kFinished);
    const bool audible = MusicAudible(c);
    const Value track = c.Global(Global::musica);
    if (mpos == 0) {
        if (audible) c.Discard(Fn::audio_play_sound, sound::xSelect, 1, 0);
        c.Set(Instance::mEntrouInventarioFases, 1);
        c.Discard(Fn::GoogleAnalytics_SendEventExt, "ui_action", "entrou_inventario_fases", "extended",
                  c.Get(Instance::mEntrouInventarioFases));
    } else if (audible) {
        // The music fades to silence over one second. The entering sound is left out when position
        // 1 leads to the tutorial.
        c.Discard(Fn::audio_sound_gain, track, 0, kSelectFadeMs);
        if (mpos != 1 || tutorialDone) c.Discard(Fn::audio_play_sound, sound::xEnteringLevel, 0, 0);
    }
    c.Line(4);
    // The first level is reached through the tutorial until it has been finished once.
    const int destination = mpos == 1 ? (tutorialDone ? room::room_level1 : room::room_tutorial)
                                      : static_cast<int>(At(c, Instance::fases, mpos));
    TransitionTo(c, destination);
    // Saved for position 0 too, so a later visit can start on the inventory. The temporary
    // SaveFile is gone at the end of the statement, before another is made below.
    save::SaveFile(c).WriteReal(save::kLevels, save::key::LastPlayed.name, mpos);
    if (mpos == 1) return ReturnZero(result);
    c.Line(5);
    // A bonus position that leads to room_memory passes its number on in faseBonus, and its state
    // becomes kEntered as soon as it is chosen.
    if (destination == room::room_memory && kPositions[mpos].kind == world_map::Kind::Bonus) {
        c.Set(Global::faseBonus, kPositions[mpos].number);
        save::SaveFile(c).WriteReal(save::kLevels, world_map::StatusKey(kPositions[mpos]).c_str(), save::kEntered);
    }
    return ReturnZero(result);
}

void MenuFases_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuFases_Create_0, self, other);
    c.Line(1);
    for (int p = 0; p < kPositionCount; ++p) {
        CInstance* marker = First(c, kPositions[p].object);
        // The markers must already be in the room when this runs; a position without one is placed
        // at (0, 0).
        menu::SetAt(c, Instance::faseX, p, marker != nullptr ? static_cast<double>(marker->m_x) : 0.0);
        menu::SetAt(c, Instance::faseY, p, marker != nullptr ? static_cast<double>(marker->m_y) : 0.0);
    }
    c.Line(2);
    for (int p = 0; p < kPositionCount; ++p) menu::SetAt(c, Instance::opcao, p, p + 1);
    c.Line(3);
    // The menu set-up gives the gamepad and the eight stick latches; mpos is chosen below.
    menu::SetUp(c, 0);
    c.Line(4).Set(Instance::ajusteX, 0);
    c.Set(Instance::ajusteY, 0);
    c.Line(5);
    menu::SetAt(c, Instance::desbloqueio, 0, 1);
    {
        save::SaveFile file(c);
        for (int p = 1; p < kPositionCount; ++p)
            menu::SetAt(c, Instance::desbloqueio, p,
                        file.ReadReal(save::kLevels, world_map::StatusKey(kPositions[p]).c_str(), 0));
        c.Set(Instance::lastLevelPlayed, file.ReadReal(save::key::LastPlayed));
    }
    // Needs desbloqueio and lastLevelPlayed, both filled just above, and must precede the cursor,
    // which is created on the selected position.
    c.Line(6).Set(Instance::mpos, StartPosition(c));
    c.Line(7);
    if (!Instance_Exists(self, other, object::oSelecionaFase)) {
        const int mpos = Selected(c);
        Command_Create(object::oSelecionaFase,
                       static_cast<float>(At(c, Instance::faseX, mpos) + Real(c, Instance::ajusteX)),
                       static_cast<float>(At(c, Instance::faseY, mpos) + Real(c, Instance::ajusteY)));
    }
    c.Line(8).Set(Global::liberaNavegacao, 1);
    c.Set(Instance::voltaSeguir, 0);
}

void MenuFases_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuFases_Step_0, self, other);
    c.Line(1);
    menu::StickLatches(c);
    c.Line(2);
    const int horizontal = menu::HorizontalStep(c);
    c.Line(3);
    if (c.Global(Global::liberaNavegacao).IsTrue() && horizontal != 0) Navigate(c, horizontal);
    c.Line(4);
    if (c.Global(Global::liberaNavegacao).IsTrue()) {
        if (menu::AcceptPressed(c)) RunScript(Script_scr_menu_fases, c);
        c.Set(Global::liberaNavegacao, 0);
    }
    c.Line(5);
    // Comes after the move, so the cursor gets its new target in the same step.
    AimCursor(c);
    c.Line(6);
    FollowAgain(c);
}

void MenuFases_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuFases_Other_75, self, other);
    GamepadHotPlug(c);
}

// In GameMaker an object's own Draw event replaces the default drawing, so this empty body keeps
// the object invisible.
void MenuFases_Draw(CInstance* self, CInstance* other) { Code c(code::cvl_Object_oMenuFases_Draw_0, self, other); }

void MenuFases_DrawGUI(CInstance* self, CInstance* other) { Code c(code::cvl_Object_oMenuFases_Draw_64, self, other); }

}  // namespace game
