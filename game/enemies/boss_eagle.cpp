/*
 * Runs a boss that hovers, climbs, drops and rests in turn. Alarm 1 switches voa, and the step
 * turns voa and sobe into one of three vertical moves; alarm 0 picks the side and speed used in
 * the air. A hit through StompBoss clears voa and sobe, so the eagle falls and stays down until
 * alarm 4 restarts both timers. After the defeat, alarm 3 saves the level and alarm 2 changes the
 * room.
 */
#include "game/enemies/boss_eagle.h"

#include "game/bosses/boss_common.h"
#include "game/enemies/boss_defeat.h"
#include "game/link/instances.h"
#include "game/menu_scripts/menu_common.h"
#include "game/screen/ambience.h"
#include "game/startup/story_pages.h"
#include "runner/object/instance.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace sprite = game_assets::sprite;
using namespace enemies;
using namespace bosses;

constexpr double kFlightHeight = 192;
constexpr double kClimbHeight = 64;
constexpr double kEagleFallLimit = 10;
constexpr double kLandingShake = 30;
// The hero's origin must be more than this above the eagle's for a stomp.
constexpr double kStompHeight = 60;

bool Is(const Code& c, Instance variable, double value) { return c.Get(variable).Equals(value); }
bool Stunned(const Code& c) { return Is(c, Instance::acertouChefe, 1); }

}  // namespace

void InimidoBoss2_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimidoBoss2_Create_0, self, other);
    // The inherited event runs first, so the values set below replace those it may give the same
    // variables.
    c.Line(1).Discard(Fn::action_inherited);
    c.Line(2).Set(Instance::fearOfHeights, 1);
    c.Set(Instance::chaser, 0);
    c.Set(Instance::boss, 2);
    c.Set(Instance::energia, 3);
    c.Set(Instance::marinho, 0);
    c.Set(Instance::atravessa, 0);
    c.Set(Builtin::image_speed, 0.5);
    c.Line(3).Set(Instance::voa, 1);
    c.Set(Instance::sobe, 1);
    c.Set(Instance::lado, 0);
    c.Set(Instance::grav, 0.4);
    c.Set(Instance::hsp, 0);
    c.Set(Instance::vsp, 0);
    c.Set(Instance::moveSpeed, 3);
    c.Set(Instance::shakeBoss, 0);
    c.Set(Instance::tremeTela, 1);
    c.Line(4);
    SetAlarm(c, 0, RoomSpeed(c) * 0.5);
    SetAlarm(c, 1, RoomSpeed(c) * 2);
    c.Line(5);
    const double speeds[] = {2, 3, 4};
    for (int n = 0; n < 3; ++n) SetElement(c, Instance::distanciaPulo, n, speeds[n]);
    c.Set(Instance::acertouChefe, 0);
}

void InimidoBoss2_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimidoBoss2_Alarm_0, self, other);
    // The side follows the hero only while sobe is 1; a missing hero counts as one on the left.
    // When the test fails the alarm is not renewed here, but the falling branch of the step does
    // so.
    if (!Won(c.Line(1)) && !Stunned(c) && Is(c, Instance::sobe, 1)) {
        CInstance* hero = First(c, object::oPlayer);
        c.Set(Instance::lado, hero != nullptr && Greater(static_cast<double>(hero->m_x), X(c)) ? 1 : 0);
        SetAlarm(c, 0, RoomSpeed(c) * 0.5);
    }
    c.Line(2);
    ambience::Randomize(c);
    // irandom(1) gives 0 or 1, so the speed is 2 or 3. It is drawn even when the side is left
    // alone.
    c.Set(Instance::moveSpeed, GetElement(c, Instance::distanciaPulo, static_cast<int>(ambience::IRandom(1))));
}

void InimidoBoss2_Alarm1(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimidoBoss2_Alarm_1, self, other);
    // Returning here leaves alarm 1 unset, which halts the cycle until alarm 4 arms it again.
    if (Won(c.Line(1)) || Stunned(c)) return;
    if (Is(c.Line(2), Instance::voa, 1)) {
        c.Set(Instance::voa, 0);
        // Without a hit, the eagle flies for two seconds after its creation, has three to climb,
        // drop and rest, then flies for eight, and so on.
        SetAlarm(c, 1, RoomSpeed(c) * 3);
    } else {
        c.Line(3).Set(Instance::voa, 1);
        SetAlarm(c, 1, RoomSpeed(c) * 8);
    }
}

void InimidoBoss2_Alarm2(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimidoBoss2_Alarm_2, self, other);
    c.Line(1);
    TransitionTo(c, game_assets::room::room_story_boss2);
}

void InimidoBoss2_Alarm3(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimidoBoss2_Alarm_3, self, other);
    c.Line(1);
    bosses::SaveLevelFinished(c);
}

void InimidoBoss2_Alarm4(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimidoBoss2_Alarm_4, self, other);
    if (Won(c.Line(1))) return;
    c.Line(2).Set(Instance::acertouChefe, 0);
    c.Set(Builtin::sprite_index, sprite::sAguia);
    c.Line(3);
    SetAlarm(c, 0, RoomSpeed(c) * 0.5);
    // The hit left voa at 0, so alarm 1 switches it on and the eagle takes off half a second after
    // the recovery.
    SetAlarm(c, 1, RoomSpeed(c) * 0.5);
}

void InimidoBoss2_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimidoBoss2_Step_0, self, other);
    const double grav = Real(c, Instance::grav);
    // Rise to the flight height and hover; or climb to the top before a
    // dive; or fall, with the steering held.
    if (Is(c.Line(1), Instance::voa, 1)) {
        // From y 400, vsp falls by 0.2 a step and the eagle speeds upwards; once y is 192 or less,
        // vsp is 0 and it hovers there.
        if (Greater(Y(c), kFlightHeight)) c.Set(Instance::vsp, Real(c, Instance::vsp) - grav / 2);
        else c.Set(Instance::vsp, 0);
        c.Set(Builtin::sprite_index, sprite::sAguia);
        // Keeps sobe ready for the moment voa goes to 0, so the climb comes before the drop.
        c.Set(Instance::sobe, 1);
    } else if (Greater(Y(c.Line(2)), kClimbHeight) && Is(c, Instance::sobe, 1)) {
        c.Set(Instance::vsp, Real(c, Instance::vsp) - grav / 2);
        // The climb arms one shake; the landing that plays it clears the flag, so resting does not
        // repeat it.
        c.Set(Instance::tremeTela, 1);
    } else {
        c.Line(3).Set(Instance::sobe, 0);
        // Set again on each step of the fall and the rest, so alarm 0 cannot run out until half a
        // second after this branch is left.
        SetAlarm(c, 0, RoomSpeed(c) * 0.5);
        if (Less(Real(c, Instance::vsp), kEagleFallLimit)) c.Set(Instance::vsp, Real(c, Instance::vsp) + grav);
    }
    // StopAtWall may have zeroed hsp on the last step, so it is loaded anew.
    c.Line(4).Set(Instance::hsp, c.Get(Instance::moveSpeed));
    const double side = Is(c, Instance::lado, 0) ? -1 : 1;
    c.Line(5);
    StopAtWall(c, side);
    // After the win the sprite and x are left alone, but MoveVertically still runs, so a beaten
    // eagle drops to the floor.
    if (!Won(c.Line(6))) {
        if (Meeting(c, X(c), Y(c) + 1, object::oWall)) {
            if (Stunned(c)) {
                c.Set(Builtin::sprite_index, sprite::sAguiaDanoLeve);
            } else {
                c.Set(Builtin::sprite_index, sprite::sAguiaCaido);
                if (Is(c, Instance::tremeTela, 1)) {
                    c.Set(Instance::shakeBoss, kLandingShake);
                    c.Set(Instance::tremeTela, 0);
                }
            }
        } else {
            const int shown = !Greater(Real(c, Instance::vsp), 0) ? sprite::sAguia
                : Stunned(c)                                       ? sprite::sAguiaDanoLeve
                                                                   : sprite::sAguiaDescendo;
            c.Set(Builtin::sprite_index, shown);
            c.Set(Builtin::x, X(c) + side * Real(c, Instance::hsp));
        }
    }
    c.Line(7);
    MoveVertically(c);
    if (Meeting(c.Line(8), X(c), Y(c), object::oPlayer) && !Won(c)) {
        CInstance* hero = First(c, object::oPlayer);
        // With the eagle at y 400, a hero at 330 stomps and one at 345 only touches. During the
        // recovery a touch just throws him.
        if (hero != nullptr && Less(static_cast<double>(hero->m_y), Y(c) - kStompHeight)) {
            StompBoss(c, Boss::Eagle);
        } else if (!True(c, Global::tocouInimigo) && !Stunned(c)) {
            BossHurtHero(c, Boss::Eagle);
        } else {
            ThrowHero(c, Boss::Eagle);
        }
    }
    c.Line(9);
    // The Instance argument picks the ShakeView that decays. Coming last, it plays a shakeBoss set
    // by this step's landing or touch at once.
    ShakeView(c, Instance::shakeBoss);
}

}  // namespace game
