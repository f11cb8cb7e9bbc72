/*
 * Toggles a level between play and a frozen snapshot. One entry point flips the global paused flag
 * and runs a freeze or an unfreeze step, which mirror each other over sound, play clock, touch
 * key, instances and menu. The snapshot's surface id is held twice, in the caller's sprite and in
 * the global snapshotPausa, so that it can be freed by resuming, by leaving for the map or from
 * the next room.
 */
#include "game/menu_scripts/pause.h"

#include "game/link/game_code.h"
#include "game/link/os_type.h"
#include "game/menu_scripts/menu_common.h"
#include "game/overlays/overlay_menu.h"
#include "game/link/gml_constants.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/surface.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"
#include "runner/object/with_iterator.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace sound = game_assets::sound;

constexpr int kAllInstances = -3, kEvDraw = 8;
constexpr double kPausedGain = 0.3, kPauseFullGain = 1, kPauseGainFade = 500;
// The on-screen pause key of the mobile families: 60 x 60 at the view's
// bottom centre, acting as Enter.
constexpr double kPauseKeySize = 60;

void PauseSound(Code& c, double gain)
{
    if (!overlay::TrackAudible(c)) return;
    c.Discard(Fn::audio_play_sound, sound::xPause, 0, 0);
    c.Discard(Fn::audio_sound_gain, c.Global(Global::musica), gain, kPauseGainFade);
}

// Every visible instance's Draw event into the surface, the view's corner
// at the surface's origin.
void DrawSnapshot(Code& c)
{
    const float vx = static_cast<float>(View(c, Builtin::view_xview));
    const float vy = static_cast<float>(View(c, Builtin::view_yview));
    CInstance* self = c.Self();
    CInstance* other = c.Other();
    // Draw events paint at room coordinates, so the instance is shifted for the call: with the
    // view at (400, 200), one at (500, 260) paints at (100, 60). Adding the shift back, rather
    // than restoring a saved position, keeps a move made by the event itself.
    With(self, other, kAllInstances, [vx, vy](CInstance* instance, CInstance* by) {
        if (instance == nullptr || !instance->m_visible) return;
        instance->SetPosition(instance->m_x - vx, instance->m_y - vy);
        Event_Perform(instance, by, kEvDraw, 0);
        instance->SetPosition(instance->m_x + vx, instance->m_y + vy);
    });
}

void Pause(Code& c)
{
    c.Line(4);
    PauseSound(c, kPausedGain);
    c.Line(5).Set(Global::contaTempo, 0);
    c.Line(6);
    // Set aside before the snapshot, so that their drawing is not frozen into it.
    for (const int ambience : {object::oTempo, object::oClima}) {
        if (Instance_Exists(c.Self(), c.Other(), ambience)) c.Discard(Fn::instance_deactivate_object, ambience);
    }
    c.Line(8);
    if (MobileFamily(c)) c.Discard(Fn::virtual_key_delete, c.Get(Instance::key_pause));
    c.Line(9).Set(Instance::sprite, c.Call(Fn::surface_create, c.Get(Builtin::view_wview, 0), c.Get(Builtin::view_hview, 0)));
    // Remembered beyond this instance: a restart from the pause menu ends the
    // room while the snapshot still shows, and the next room's pause object
    // frees it (FreeStaleSnapshot).
    c.Set(Global::snapshotPausa, c.Get(Instance::sprite));
    c.Line(10);
    // Drawing lands in the surface until the target is reset. A new surface has undefined
    // contents, so it is cleared to transparent first.
    GR_Surface_SetTarget(static_cast<int>(c.Get(Instance::sprite).Real()));
    c.Discard(Fn::draw_clear_alpha, 0, 0);
    c.Line(11);
    DrawSnapshot(c);
    c.Line(12);
    GR_Surface_ResetTarget();
    // The argument 1 spares the caller. This must follow the snapshot, whose loop skips
    // deactivated instances, and precede the menu's creation, or the menu would be deactivated
    // too.
    c.Line(13).Discard(Fn::instance_deactivate_all, 1);
    c.Line(14).Set(Builtin::visible, 1);
    c.Line(15).Discard(Fn::instance_activate_object, object::oScreenResize);
    c.Discard(Fn::instance_activate_object, object::oClock);
    c.Line(16);
    if (!c.Get(Instance::menuInsidePause).IsTrue() && !Instance_Exists(c.Self(), c.Other(), object::oMenuPause))
        Command_Create(object::oMenuPause, 0, 0);
}

void Resume(Code& c)
{
    c.Line(18);
    PauseSound(c, kPauseFullGain);
    c.Line(19).Discard(Fn::surface_free, c.Get(Instance::sprite));
    c.Set(Global::snapshotPausa, -1);
    c.Line(20).Discard(Fn::instance_activate_all);
    c.Line(21).Set(Global::contaTempo, 1);
    c.Line(22);
    // Alarms count steps, so room_speed steps make one second: at a speed of 60, alarm 0 restarts
    // at 60.
    const int32_t speed = static_cast<int32_t>(c.Get(Builtin::room_speed).Real());
    CInstance* self = c.Self();
    CInstance* other = c.Other();
    With(self, other, object::oClock, [speed](CInstance* clock, CInstance*) {
        if (clock != nullptr) clock->SetAlarm(0, speed);
    });
    c.Line(23);
    // Pausing deleted the key, so a new one is made and its id kept for the next pause. In a view
    // of 1280 by 720 it spans 610 to 670 across and 620 to 680 down.
    if (MobileFamily(c))
        c.Set(Instance::key_pause,
              c.Call(Fn::virtual_key_add, View(c, Builtin::view_wview) / 2 - 30, View(c, Builtin::view_hview) - 100,
                     kPauseKeySize, kPauseKeySize, kVkEnter));
    c.Line(24);
    if (!c.Get(Instance::menuInsidePause).IsTrue() && Instance_Exists(c.Self(), c.Other(), object::oMenuPause))
        Instance_DestroyTarget(c.Self(), c.Other(), object::oMenuPause, true);
}

}  // namespace

void FreeSnapshot(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Script_scr_pause, self, other);
    const Value snapshot = c.Get(Instance::sprite);
    // A value that is no number, or an id whose surface is gone, leaves both variables untouched.
    if (!snapshot.IsNumber() || !c.Call(Fn::surface_exists, snapshot).IsTrue()) return;
    c.Discard(Fn::surface_free, snapshot);
    c.Set(Instance::sprite, -1);
    c.Set(Global::snapshotPausa, -1);
}

void FreeStaleSnapshot(Code& c)
{
    const Value snapshot = c.Global(Global::snapshotPausa);
    if (snapshot.IsNumber() && c.Call(Fn::surface_exists, snapshot).IsTrue()) c.Discard(Fn::surface_free, snapshot);
    c.Set(Global::snapshotPausa, -1);
}

RValue& Script_scr_pause(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_pause, self, other);
    c.Line(1);
    // With input disabled the paused flag keeps its value, so nothing is frozen or resumed.
    if (!c.Global(Global::controles).IsTrue()) return ReturnZero(result);
    c.Line(2).Set(Global::paused, c.Global(Global::paused).IsTrue() ? 0 : 1);
    if (c.Global(Global::paused).IsTrue())
        Pause(c);
    else
        Resume(c);
    return ReturnZero(result);
}

}  // namespace game
