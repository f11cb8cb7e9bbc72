/*
 * Runs a boss that turns to the hero and jumps at him on two timers. Alarm 0 sets the side, alarm
 * 1 picks a speed and orders a jump through pula, and the step carries the order out, moves the
 * frog and sorts a contact into a landing, a hurt or a plain throw. While acertouChefe or ganhou
 * is set the timers lapse; alarm 4 clears the first and arms them again. After the defeat, alarm 3
 * saves the level and alarm 2 changes the room.
 */
#include "game/enemies/boss_frog.h"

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

constexpr double kFrogFallLimit = 10;
constexpr double kTurnShift = 32;
// How far below its origin the frog looks for the ground.
constexpr double kGroundProbe = 32;
// The hero's origin must be more than this above the frog's for a landing.
constexpr double kLandingHeight = 100;

bool Calm(const Code& c) { return !Won(c) && !True(c, Instance::acertouChefe); }
// The probe is 32 pixels down, so the frog can count as grounded shortly before it lands and just
// after it leaves the floor.
bool FrogOnGround(Code& c) { return Meeting(c, X(c), Y(c) + kGroundProbe, object::oWall); }
double Travel(const Code& c) { return c.Get(Instance::lado).Equals(0) ? -1 : 1; }

void ArmTurnAndJump(Code& c)
{
    SetAlarm(c, 0, RoomSpeed(c) * 2);
    SetAlarm(c, 1, RoomSpeed(c) * 2);
}

}  // namespace

void InimigoBoss1_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss1_Create_0, self, other);
    c.Line(1).Discard(Fn::action_inherited);
    c.Line(2).Set(Instance::boss, 1);
    c.Set(Instance::energia, 3);
    c.Set(Instance::grav, 0.4);
    c.Set(Instance::moveSpeed, 3);
    c.Set(Instance::hsp, 0);
    c.Set(Instance::vsp, 0);
    c.Set(Instance::pula, 0);
    c.Set(Instance::lado, 0);
    c.Set(Instance::acertouChefe, 0);
    c.Set(Instance::shakeBoss, 0);
    const double speeds[] = {2, 3, 4};
    for (int n = 0; n < 3; ++n) SetElement(c, Instance::distanciaPulo, n, speeds[n]);
    SetElement(c, Instance::alturaPulo, 0, 15);
    SetElement(c, Instance::alturaPulo, 1, 12);
    c.Set(Builtin::image_speed, 0.5);
    c.Line(3);
    ArmTurnAndJump(c);
}

void InimigoBoss1_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss1_Alarm_0, self, other);
    // In the air, in recovery or after the win, this returns without renewing the alarm; a
    // recovery's end arms it again.
    if (!Calm(c.Line(1)) || !FrogOnGround(c.Line(2))) return;
    CInstance* hero = First(c, object::oPlayer);
    const bool heroRight = hero != nullptr && Greater(static_cast<double>(hero->m_x), X(c));
    c.Line(3);
    if (heroRight) {
        // x shifts only on a real turn, to make up for the sprite being mirrored about its origin.
        // At x 300 with image_xscale 1, turning right gives x 332 and -1; the next call finds -1
        // and leaves x alone.
        if (c.Get(Builtin::image_xscale).Equals(1)) c.Set(Builtin::x, X(c) + kTurnShift);
        c.Set(Builtin::image_xscale, -1);
        c.Set(Instance::lado, 1);
    } else {
        if (c.Get(Builtin::image_xscale).Equals(-1)) c.Set(Builtin::x, X(c) - kTurnShift);
        c.Set(Builtin::image_xscale, 1);
        c.Set(Instance::lado, 0);
    }
    c.Line(4);
    SetAlarm(c, 0, RoomSpeed(c) * 2);
}

void InimigoBoss1_Alarm1(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss1_Alarm_1, self, other);
    if (!Calm(c.Line(1))) return;
    // Only an order: the next step checks for the floor and sets vsp.
    c.Line(2).Set(Instance::pula, 1);
    c.Line(3);
    ambience::Randomize(c);
    // irandom(2) gives 0 to 2, so each jump travels at 2, 3 or 4 pixels a step.
    c.Set(Instance::moveSpeed, GetElement(c, Instance::distanciaPulo, static_cast<int>(ambience::IRandom(2))));
    c.Line(4);
    SetAlarm(c, 1, RoomSpeed(c) * 2);
}

void InimigoBoss1_Alarm2(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss1_Alarm_2, self, other);
    c.Line(1);
    TransitionTo(c, game_assets::room::room_story_boss1);
}

void InimigoBoss1_Alarm3(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss1_Alarm_3, self, other);
    c.Line(1);
    bosses::SaveLevelFinished(c);
}

void InimigoBoss1_Alarm4(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss1_Alarm_4, self, other);
    // After the win acertouChefe stays set and the timers stay off.
    if (True(c.Line(1), Global::ganhou)) return;
    c.Line(2).Set(Instance::acertouChefe, 0);
    c.Set(Builtin::sprite_index, sprite::sSapo);
    c.Line(3);
    // The two-second timers ran out during the four-second recovery without being renewed, so both
    // must start here; the next jump is two seconds away.
    ArmTurnAndJump(c);
}

void InimigoBoss1_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss1_Step_0, self, other);
    // Gravity, then a jump ordered by alarm 1 when the frog stands.
    if (Less(Real(c.Line(1), Instance::vsp), kFrogFallLimit))
        c.Set(Instance::vsp, Real(c, Instance::vsp) + Real(c, Instance::grav));
    // Gravity comes first so that a standing frog, whose vsp was 0, probes 0.4 pixels down and
    // finds the floor. pula is cleared either way: an order that comes in the air is dropped, not
    // kept for the landing.
    if (True(c.Line(2), Instance::pula)) {
        if (Meeting(c, X(c), Y(c) + Real(c, Instance::vsp), object::oWall)) {
            ambience::Randomize(c);
            // With grav 0.4 and nothing overhead, a start of -15 rises about 289 pixels over 38
            // steps, and one of -12 rises 186 over 30.
            c.Set(Instance::vsp, -GetElement(c, Instance::alturaPulo, static_cast<int>(ambience::IRandom(1))).Real());
        }
        c.Set(Instance::pula, 0);
    }
    // Loaded on each step because StopAtWall zeroes hsp at a wall; otherwise one wall would stop
    // the sideways travel for good.
    c.Line(3).Set(Instance::hsp, c.Get(Instance::moveSpeed));
    const double d = Travel(c);
    c.Line(4);
    StopAtWall(c, d);
    // Sideways only in the air; the sprite tells the air from the ground.
    if (!True(c.Line(5), Global::ganhou)) {
        if (!FrogOnGround(c)) {
            c.Set(Builtin::sprite_index, sprite::sSapoPulando);
            c.Set(Builtin::x, X(c) + d * Real(c, Instance::hsp));
        } else {
            c.Set(Builtin::sprite_index, True(c, Instance::acertouChefe) ? sprite::sSapoDanoLeve : sprite::sSapo);
        }
    }
    c.Line(6);
    MoveVertically(c);
    if (Meeting(c.Line(7), X(c), Y(c), object::oPlayer) && !True(c, Global::ganhou)) {
        CInstance* hero = First(c, object::oPlayer);
        // With the frog at y 500, a hero at 390 lands on it and one at 420 only touches it.
        // Landings go to StompBoss even during the recovery, where he is thrown at most.
        if (hero != nullptr && Less(static_cast<double>(hero->m_y), Y(c) - kLandingHeight)) {
            StompBoss(c, Boss::Frog);
        } else if (!True(c, Global::tocouInimigo) && Calm(c)) {
            BossHurtHero(c, Boss::Frog);
        } else {
            ThrowHero(c, Boss::Frog);
        }
    }
    c.Line(8);
    // Last in the step, so a touch that has just set shakeBoss to 30 shakes the view at once.
    ShakeView(c, Instance::shakeBoss);
}

}  // namespace game
