/*
 * Runs a fight against a motionless body, which the hero wears down by landing on it, and two paws
 * that leap at him. The body's step takes the energy and raises acertouChefe, which the paws read
 * through BossHit to hold back their alarms and their harm. Those alarms end without setting
 * themselves again while the flag is up, so the body's alarm 4 must both lower the flag and
 * restart them. Both paws run the same functions, each with its own Paw record. The defeat sets
 * ganhou, which keeps the paws harmless, and leaves saving and leaving the room to alarms 3 and 2.
 */
#include "game/bosses/bear.h"

#include "game/bosses/boss_common.h"
#include "game/enemies/hero_hurt.h"
#include "game/link/instances.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menus/menu_machine.h"
#include "game/player/level_common.h"
#include "game/progress/save_file.h"
#include "game/screen/ambience.h"
#include "runner/object/instance.h"
#include "runner/object/run_commands.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sound = game_assets::sound;
namespace sprite = game_assets::sprite;

constexpr double kRecoverySeconds = 4;
constexpr double kLeaveSeconds = 14;

// ---- the bear ---------------------------------------------------------------

// Every hero thrown up and away from the bear's origin, each by its own
// jump impulse; the side is the first hero's.
void ThrowHeroOff(Code& c, double heroX)
{
    // A hero exactly at the bear's x counts as being on its right. With a jumpSpeed of 12, a hero
    // on the left gets -12 for both hsp and vsp.
    const double side = Less(heroX, Real(c, Builtin::x)) ? -1 : 1;
    EachOf(c, object::oPlayer, [&](CInstance* hero) {
        const double jump = GetOn(hero, Instance::jumpSpeed).Real();
        SetOn(hero, Instance::vsp, -jump);
        SetOn(hero, Instance::hsp, side * jump);
    });
}

// Runs once: the step calls it only while acertouChefe is clear, it raises that flag itself, and
// alarm 4 won't lower the flag once ganhou is set.
void Defeat(Code& c, double heroX)
{
    c.Line(10);
    bosses::ScoreBoss(c, Instance::pontosBossTres);
    c.Line(11).Set(Instance::acertouChefe, 1);
    ThrowHeroOff(c, heroX);
    c.Line(12);
    bosses::FadeMusicAndPlay(c, sound::xBossSuccess);
    const double roomSpeed = Real(c, Builtin::room_speed);
    c.Line(13);
    // Alarm 3 saves after one second and alarm 2 leaves the room after fourteen, so the save is
    // done before the room goes. At a room speed of 60 that is 60 and 840 steps.
    SetAlarm(c, 2, roomSpeed * kLeaveSeconds);
    SetAlarm(c, 3, roomSpeed);
    c.Line(14);
    // Tested before ganhou is set below, or the reward would never be created. It starts 128 above
    // the room, in its middle.
    if (!True(c, Global::ganhou))
        Command_Create(object::oPuloDuplo, static_cast<float>(Real(c, Builtin::room_width) / 2), -128);
    c.Line(15).Set(Global::controles, 0);
    c.Set(Global::ganhou, 1);
    c.Set(Global::puloDuplo, 1);
    {
        // The block ends this SaveFile's life before DefeatPlayTime opens its own.
        c.Line(16);
        save::SaveFile file(c);
        file.Write(save::key::PuloDuplo, 1);
    }
    c.Line(17).Set(Instance::posicaoPontosX, c.Get(Builtin::x));
    c.Set(Instance::posicaoPontosY, c.Get(Builtin::y));
    c.Set(Instance::mostraPontos, 1);
    // Must come before DefeatPlayTime, which saves and posts this count.
    c.Line(18).Set(Global::enemiesKilled, c.Global(Global::enemiesKilled).Real() + 1);
    c.Line(19);
    bosses::DefeatPlayTime(c, false);
}

// ---- the paws ---------------------------------------------------------------

struct Paw {
    // The ids each event hands to Code, then the two sprites, then the seconds before the paw's
    // first turn and leap.
    int create, alarm0, alarm1, step;
    int resting, rising;
    double firstDelaySeconds;
};

constexpr Paw kLeft{code::cvl_Object_oPataEsquerda_Create_0, code::cvl_Object_oPataEsquerda_Alarm_0,
                    code::cvl_Object_oPataEsquerda_Alarm_1,  code::cvl_Object_oPataEsquerda_Step_0,
                    sprite::sPataEsquerda,                   sprite::sPataEsquerdaPraTras,
                    4};
// Starting two seconds before the left paw makes the leaps alternate: with a leap every four
// seconds the right one goes at 2, 6 and 10, the left one at 4, 8 and 12.
constexpr Paw kRight{code::cvl_Object_oPataDireita_Create_0, code::cvl_Object_oPataDireita_Alarm_0,
                     code::cvl_Object_oPataDireita_Alarm_1,  code::cvl_Object_oPataDireita_Step_0,
                     sprite::sPataDireita,                   sprite::sPataDireitaPraTras,
                     2};

constexpr double kPawGravity = 0.4;
constexpr double kPawFallLimit = 10;
// Serves two tests: a wall within this distance below means the paw is at the ground, and a hero
// whose y is more than this above the paw's counts as being on top of it.
constexpr double kGroundReach = 32;
constexpr int kRisingLastFrame = 19;

// True during the bear's recovery and after the win; the paws then start no leap and take no
// hearts, though PawStep goes on moving them.
bool Paused(Code& c) { return True(c, Global::ganhou) || bosses::BossHit(c, object::oInimigoBoss4); }

void PawCreate(const Paw& paw, CInstance* self, CInstance* other)
{
    Code c(paw.create, self, other);
    c.Line(1).Set(Builtin::image_speed, 0.3);
    c.Set(Instance::grav, kPawGravity);
    // pula is a pending leap, raised by alarm 1 and used up by the step; lado is the side to leap
    // to, 0 for left and 1 for right.
    c.Set(Instance::pula, 0);
    c.Set(Instance::lado, 0);
    c.Set(Instance::hsp, 0);
    c.Set(Instance::vsp, 0);
    c.Set(Instance::moveSpeed, 3);
    c.Set(Instance::shake, 0);
    c.Line(2);
    // Three horizontal speeds, 2, 3 and 4, one of which alarm 1 draws for each leap.
    for (int k = 0; k < 3; ++k) menu::SetAt(c, Instance::distanciaPulo, k, 2 + k);
    // Upward speeds. Losing 0.4 a step, a leap at 15 rises about 289 pixels and one at 12 about
    // 186, if nothing is overhead.
    menu::SetAt(c, Instance::alturaPulo, 0, 15);
    menu::SetAt(c, Instance::alturaPulo, 1, 12);
    const double delay = Real(c, Builtin::room_speed) * paw.firstDelaySeconds;
    c.Line(3);
    // Both alarms fall due on the same step, so the first leap and the first choice of side come
    // together.
    SetAlarm(c, 0, delay);
    SetAlarm(c, 1, delay);
}

// Alarm 0: the hero's side, taken while on the ground.
void PawAlarm0(const Paw& paw, CInstance* self, CInstance* other)
{
    Code c(paw.alarm0, self, other);
    c.Line(1);
    // Returning early leaves the alarm unset; after a recovery the bear's alarm 4 sets it again.
    if (Paused(c)) return;
    c.Line(2);
    if (!Meeting(c, Real(c, Builtin::x), Real(c, Builtin::y) + kGroundReach, object::oWall)) return;
    CInstance* hero = First(c, object::oPlayer);
    // With no hero the paw faces left.
    const bool right = hero != nullptr && Greater(hero->m_x, Real(c, Builtin::x));
    c.Line(3).Set(Instance::lado, right ? 1 : 0);
    SetAlarm(c, 0, Real(c, Builtin::room_speed) * 2);
}

// Alarm 1: a jump request with a fresh horizontal speed.
void PawAlarm1(const Paw& paw, CInstance* self, CInstance* other)
{
    Code c(paw.alarm1, self, other);
    c.Line(1);
    if (Paused(c)) return;
    // Only asks for the leap; PawStep carries it out, and only if the paw is on the ground.
    c.Line(2).Set(Instance::pula, 1);
    ambience::Randomize(c);
    // IRandom includes its upper bound, so 2 covers all three entries of the array.
    c.Set(Instance::moveSpeed, menu::GetAt(c, Instance::distanciaPulo, static_cast<int>(ambience::IRandom(2))));
    SetAlarm(c, 1, Real(c, Builtin::room_speed) * 4);
}

// Every hero thrown a quarter of his jump away from the paw, each by his own
// position.
void PushHero(Code& c, CInstance* hero)
{
    const double quarter = GetOn(hero, Instance::jumpSpeed).Real() / 4;
    SetOn(hero, Instance::vsp, Less(hero->m_y, Real(c, Builtin::y)) ? -quarter : quarter);
    SetOn(hero, Instance::hsp, Less(hero->m_x, Real(c, Builtin::x)) ? -quarter : quarter);
}

void PushHeroes(Code& c)
{
    EachOf(c, object::oPlayer, [&](CInstance* hero) { PushHero(c, hero); });
}

// The order of the tests decides the outcome of a touch. While paused the heroes are only pushed;
// a hero on top is left alone; with tocouInimigo set they are pushed but not hurt; a rising paw
// does nothing. What remains, a falling or resting paw, hurts.
void PawContact(Code& c)
{
    if (!Meeting(c, Real(c, Builtin::x), Real(c, Builtin::y), object::oPlayer)) return;
    if (Paused(c)) {
        PushHeroes(c);
        return;
    }
    CInstance* hero = First(c, object::oPlayer);
    // With the paw at y 140, a hero at 100 is on top (132 is less than 140), while one at 110 is
    // not (142).
    if (hero != nullptr && Less(hero->m_y + kGroundReach, Real(c, Builtin::y))) return;
    if (True(c, Global::tocouInimigo)) {
        PushHeroes(c);
        return;
    }
    if (Less(Real(c, Instance::vsp), 0)) return;
    enemies::HurtStyle style;
    style.knockBack = [&c](CInstance* each) { PushHero(c, each); };
    style.cameraReaction = [&c] { c.Set(Instance::shake, 30); };
    style.gameOverExtra = [&c] { PushHeroes(c); };
    enemies::HurtHero(c, style);
}

void PawStep(const Paw& paw, CInstance* self, CInstance* other)
{
    Code c(paw.step, self, other);
    // Gravity, up to the fall limit.
    c.Line(1);
    // The limit is tested before gravity is added, so a speed of 9.8 still becomes 10.2 and then
    // stays there.
    if (Less(Real(c, Instance::vsp), kPawFallLimit))
        c.Set(Instance::vsp, Real(c, Instance::vsp) + Real(c, Instance::grav));
    // The jump, only from the ground; a request in the air is dropped.
    c.Line(2);
    if (True(c.Get(Instance::pula))) {
        // Gravity has already been added, so a resting paw has a vsp of 0.4 here and the test
        // reaches into the ground. Moving this above the gravity step would test the paw's own
        // position instead.
        if (Meeting(c, Real(c, Builtin::x), Real(c, Builtin::y) + Real(c, Instance::vsp), object::oWall)) {
            ambience::Randomize(c);
            c.Set(Instance::vsp, -menu::GetAt(c, Instance::alturaPulo, static_cast<int>(ambience::IRandom(1))).Real());
        }
        c.Set(Instance::pula, 0);
    }
    // Sideways: a wall ahead stops it, and it moves only well above the ground.
    c.Line(3).Set(Instance::hsp, c.Get(Instance::moveSpeed));
    const double d = c.Get(Instance::lado).Equals(0) ? -1 : 1;
    c.Line(4);
    // The paw closes the gap to the wall pixel by pixel, then hsp becomes 0 so that the move below
    // adds nothing. The next step takes hsp from moveSpeed again.
    if (Meeting(c, Real(c, Builtin::x) + d * Real(c, Instance::hsp), Real(c, Builtin::y), object::oWall)) {
        bosses::CreepToWall(c, d * Sign(Real(c, Instance::hsp)), 0);
        c.Set(Instance::hsp, 0);
    }
    c.Line(5);
    // The 32-pixel reach keeps a resting paw in place and delays the sideways part of a leap until
    // the paw is clear of the ground.
    if (!True(c, Global::ganhou) && !Meeting(c, Real(c, Builtin::x), Real(c, Builtin::y) + kGroundReach, object::oWall))
        c.Set(Builtin::x, Real(c, Builtin::x) + d * Real(c, Instance::hsp));
    // Vertical: down to the ground, then the move.
    c.Line(6);
    // Without the creep a fast fall would either enter the ground or stop above it. Clearing vsp
    // makes the addition to y below harmless and marks the paw as resting for the contact and
    // sprite tests.
    if (Meeting(c, Real(c, Builtin::x), Real(c, Builtin::y) + Real(c, Instance::vsp), object::oWall)) {
        bosses::CreepToWall(c, 0, Sign(Real(c, Instance::vsp)));
        c.Set(Instance::vsp, 0);
    }
    c.Set(Builtin::y, Real(c, Builtin::y) + Real(c, Instance::vsp));
    c.Line(7);
    PawContact(c);
    // Rising shows the last frame of the rising sprite.
    c.Line(8);
    if (Less(Real(c, Instance::vsp), 0)) {
        c.Set(Builtin::sprite_index, paw.rising);
        c.Set(Builtin::image_speed, 0);
        c.Set(Builtin::image_index, kRisingLastFrame);
    } else {
        c.Set(Builtin::sprite_index, paw.resting);
        c.Set(Builtin::image_speed, 0.3);
    }
    c.Line(9);
    bosses::ShakeView(c, Real(c, Instance::shake));
    c.Set(Instance::shake, Real(c, Instance::shake) * 0.9);
}

}  // namespace

void InimigoBoss4_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss4_Create_0, self, other);
    // The inherited event runs first so that the values set below have the last word.
    c.Line(1).Discard(Fn::action_inherited);
    c.Line(2).Set(Instance::boss, 4);
    c.Set(Instance::energia, 3);
    c.Set(Builtin::image_speed, 0.5);
    c.Set(Instance::acertouChefe, 0);
}

void InimigoBoss4_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss4_Step_0, self, other);
    c.Line(1);
    CInstance* hero = First(c, object::oPlayer);
    // Only a hero above the bear's origin counts; a touch from the side or below does nothing.
    if (hero != nullptr && Meeting(c, Real(c, Builtin::x), Real(c, Builtin::y), object::oPlayer) &&
        !True(c, Global::ganhou) && Less(hero->m_y, Real(c, Builtin::y))) {
        const double heroX = hero->m_x;
        c.Line(2);
        // Energy starts at 3, so three landings take it to 2, 1 and 0, and the fourth finds 0 - 1
        // below zero and goes to Defeat.
        if (Real(c, Instance::energia) - 1 >= -kEpsilon) {
            c.Line(3);
            // A landing during the recovery costs no energy and doesn't restart alarm 4, but while
            // energy is left the heroes are still thrown off.
            if (!True(c.Get(Instance::acertouChefe))) {
                c.Line(4).Set(Instance::energia, Real(c, Instance::energia) - 1);
                level::PlayIfAudible(c, sound::xEnemy);
                c.Set(Instance::acertouChefe, 1);
                SetAlarm(c, 4, Real(c, Builtin::room_speed) * kRecoverySeconds);
            }
            c.Line(5).Set(Builtin::sprite_index, sprite::sUrsoDanoLeve);
            ThrowHeroOff(c, heroX);
        } else if (!True(c.Get(Instance::acertouChefe))) {
            Defeat(c, heroX);
        }
    }
    c.Line(20);
    ambience::Randomize(c);
}

void InimigoBoss4_Alarm0(CInstance* self, CInstance* other) { Code c(code::cvl_Object_oInimigoBoss4_Alarm_0, self, other); }
void InimigoBoss4_Alarm1(CInstance* self, CInstance* other) { Code c(code::cvl_Object_oInimigoBoss4_Alarm_1, self, other); }

void InimigoBoss4_Alarm2(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss4_Alarm_2, self, other);
    c.Line(1);
    // With no room after this one the game counts as finished and goes to the credits instead of
    // the story.
    if (bosses::HasNextRoom(c)) {
        TransitionTo(c, room::room_story_boss4);
    } else {
        c.Line(2).Set(Global::finishGame, 1);
        TransitionTo(c, room::room_credits);
    }
}

void InimigoBoss4_Alarm3(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss4_Alarm_3, self, other);
    c.Line(1);
    bosses::SaveLevelFinished(c);
}

void InimigoBoss4_Alarm4(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss4_Alarm_4, self, other);
    c.Line(1);
    // After the win the flag has to stay up, since it is what stops the step from running Defeat
    // again.
    if (True(c, Global::ganhou)) return;
    c.Line(2).Set(Instance::acertouChefe, 0);
    c.Set(Builtin::sprite_index, sprite::sUrso);
    const double roomSpeed = Real(c, Builtin::room_speed);
    c.Line(3);
    // Alarms 0 and 1 of each paw stopped during the recovery and are set again here. Half a second
    // for the right paw and 2.5 for the left restore the two-second gap they had at the start.
    EachOf(c, object::oPataDireita, [&](CInstance* paw) {
        level::SetBuiltinOn(paw, Builtin::alarm, roomSpeed * 0.5, 0);
        level::SetBuiltinOn(paw, Builtin::alarm, roomSpeed * 0.5, 1);
    });
    c.Line(4);
    EachOf(c, object::oPataEsquerda, [&](CInstance* paw) {
        level::SetBuiltinOn(paw, Builtin::alarm, roomSpeed * 2.5, 0);
        level::SetBuiltinOn(paw, Builtin::alarm, roomSpeed * 2.5, 1);
    });
}

// These entry points only bind the shared paw functions to one side's record.
void PataEsquerda_Create(CInstance* self, CInstance* other) { PawCreate(kLeft, self, other); }
void PataEsquerda_Alarm0(CInstance* self, CInstance* other) { PawAlarm0(kLeft, self, other); }
void PataEsquerda_Alarm1(CInstance* self, CInstance* other) { PawAlarm1(kLeft, self, other); }
void PataEsquerda_Step(CInstance* self, CInstance* other) { PawStep(kLeft, self, other); }
void PataDireita_Create(CInstance* self, CInstance* other) { PawCreate(kRight, self, other); }
void PataDireita_Alarm0(CInstance* self, CInstance* other) { PawAlarm0(kRight, self, other); }
void PataDireita_Alarm1(CInstance* self, CInstance* other) { PawAlarm1(kRight, self, other); }
void PataDireita_Step(CInstance* self, CInstance* other) { PawStep(kRight, self, other); }

}  // namespace game
