/*
 * Runs a boss fight from alarms and a step event, with all lasting state in instance variables and
 * a few globals. Create arms alarms 0 and 1; alarm 1 picks a phase, and StartPhase arms alarm 5,
 * which returns the boss to rest and arms alarm 1 again. The step sets the speeds first, then
 * moves the boss, then settles contact at its new position. Hit breaks the cycle until alarm 4
 * restarts it, while Defeat sets the global ganhou, which stops the fight's handlers, and leaves
 * alarms 3 and 2 to save and change room.
 */
#include "game/bosses/alien.h"

#include <cmath>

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

// Phases (estado).
constexpr double kShotAttack = 0, kRayAttack = 1, kUnprotected = 2, kRest = 3;

// y grows downward, so the boss climbs while its y is greater than this.
constexpr double kHoverY = 192;
constexpr double kAlienFallLimit = 10;
// The hero counts as above the boss down to this far below its origin.
constexpr double kAboveReach = 8;
// Cap on global.maxHearts when Defeat raises it.
constexpr double kMostHearts = 5;
constexpr double kPlatformRow = 448;
// 16 columns 64 apart probe x from 0 to 960.
constexpr int kPlatformColumns = 16;
constexpr double kPlatformSpacing = 64;

// True from a hit until alarm 4 clears acertouChefe. Defeat sets it too, and there it stays set,
// since alarm 4 returns early once ganhou is set.
bool Recovering(const Code& c) { return True(c.Get(Instance::acertouChefe)); }

// ---- alarms -----------------------------------------------------------------

void StartPhase(Code& c)
{
    const double second = RoomSpeed(c);
    if (c.Get(Instance::estado).Equals(kShotAttack) || c.Get(Instance::estado).Equals(kRayAttack)) {
        const bool shot = c.Get(Instance::estado).Equals(kShotAttack);
        // Each kind of phase raises its own counter and zeroes the other, so the two counters are
        // never both above zero when Alarm1 tests them.
        c.Set(Instance::qAtaque, Real(c, Instance::qAtaque) + 1);
        c.Set(Instance::qDefesa, 0);
        c.Set(Builtin::sprite_index, shot ? sprite::sAlienAtaque1 : sprite::sAlienAtaque2);
        SetAlarm(c, 6, second);
        // Alarm 6 fires the attack after one second, well before alarm 5 ends the phase. At 60
        // steps a second that is step 60 against step 180 for the shot or 420 for the ray.
        SetAlarm(c, 5, second * (shot ? 3 : 7));
    } else if (c.Get(Instance::estado).Equals(kUnprotected)) {
        c.Set(Instance::qDefesa, Real(c, Instance::qDefesa) + 1);
        c.Set(Instance::qAtaque, 0);
        c.Set(Builtin::sprite_index, sprite::sAlienSemProtecao);
        SetAlarm(c, 5, second * 4);
    }
}

// ---- the step ---------------------------------------------------------------

// Every hero thrown away from the boss by its own jump impulse, the signs
// taken from the first hero before any is moved.
struct KnockBack {
    double horizontal = 1, vertical = 1;

    explicit KnockBack(Code& c)
    {
        // With the hero at (100, 150), the boss at (160, 192) and a jumpSpeed of 8, both signs are
        // -1 and the hero gets hsp and vsp of -8, up and to the left. Without a hero, or level
        // with the boss on an axis, the sign stays 1.
        if (CInstance* hero = First(c, object::oPlayer)) {
            horizontal = Less(hero->m_x, Real(c, Builtin::x)) ? -1 : 1;
            vertical = Less(hero->m_y, Real(c, Builtin::y)) ? -1 : 1;
        }
    }
    void Throw(CInstance* hero) const
    {
        const double jump = GetOn(hero, Instance::jumpSpeed).Real();
        SetOn(hero, Instance::vsp, vertical * jump);
        SetOn(hero, Instance::hsp, horizontal * jump);
    }
    void ThrowAll(Code& c) const
    {
        EachOf(c, object::oPlayer, [this](CInstance* hero) { Throw(hero); });
    }
};

void FlightSprite(Code& c)
{
    switch (static_cast<int>(std::trunc(Real(c, Instance::estado)))) {
    case 0: c.Set(Builtin::sprite_index, sprite::sAlienAtaque1); break;
    case 1: c.Set(Builtin::sprite_index, sprite::sAlienAtaque2); break;
    case 2:
        if (!True(c, Global::ganhou))
            c.Set(Builtin::sprite_index, Recovering(c) ? sprite::sAlienDanoLeve : sprite::sAlienSemProtecao);
        break;
    case 3: c.Set(Builtin::sprite_index, sprite::sAlien); break;
    default: break;
    }
}

// Only chooses vsp and the flight flags; VerticalMove applies the speed later in the same step.
void VerticalControl(Code& c)
{
    const double vsp = Real(c, Instance::vsp);
    if (True(c.Get(Instance::voa))) {
        // Climbing accelerates by half of grav, 0.2 a step, and the speed drops to zero at the
        // hover height.
        c.Set(Instance::vsp, Greater(Real(c, Builtin::y), kHoverY) ? vsp - Real(c, Instance::grav) / 2 : 0.0);
        FlightSprite(c);
        c.Set(Instance::sobe, 1);
    } else {
        c.Set(Instance::sobe, 0);
        // Rearmed on every falling step, so alarm 0 keeps being pushed back and the boss does not
        // turn until it flies again.
        SetAlarm(c, 0, RoomSpeed(c) * 0.5);
        if (Less(vsp, kAlienFallLimit)) c.Set(Instance::vsp, vsp + Real(c, Instance::grav));
    }
}

void HorizontalAgainstWalls(Code& c)
{
    // hsp is rebuilt from moveSpeed each step, so a stop at a wall lasts one step unless the wall
    // is still ahead.
    c.Set(Instance::hsp, c.Get(Instance::moveSpeed));
    const double hsp = Real(c, Instance::hsp);
    const double d = c.Get(Instance::lado).Equals(0) ? -1 : 1;
    if (Meeting(c, Real(c, Builtin::x) + d * hsp, Real(c, Builtin::y), object::oWall)) {
        bosses::CreepToWall(c, d * Sign(hsp), 0);
        // Must come before DriftOrLand, which then adds zero instead of pushing the boss into the
        // wall.
        c.Set(Instance::hsp, 0);
    }
}

void DriftOrLand(Code& c)
{
    if (True(c, Global::ganhou)) return;
    if (!Meeting(c, Real(c, Builtin::x), Real(c, Builtin::y) + 1, object::oWall)) {
        // In the air, the boss drifts sideways only at rest; during attacks and the unprotected
        // phase it holds its x.
        if (!c.Get(Instance::estado).Equals(kRest)) return;
        const double d = c.Get(Instance::lado).Equals(0) ? -1 : 1;
        c.Set(Builtin::x, Real(c, Builtin::x) + d * Real(c, Instance::hsp));
    } else {
        c.Set(Builtin::sprite_index, Recovering(c) ? sprite::sAlienDanoLeve : sprite::sAlien);
    }
}

void VerticalMove(Code& c)
{
    if (Meeting(c, Real(c, Builtin::x), Real(c, Builtin::y) + Real(c, Instance::vsp), object::oWall)) {
        bosses::CreepToWall(c, 0, Sign(Real(c, Instance::vsp)));
        // Zeroed after the creep so that the addition below does not carry the boss into the wall.
        c.Set(Instance::vsp, 0);
    }
    c.Set(Builtin::y, Real(c, Builtin::y) + Real(c, Instance::vsp));
}

void Hit(Code& c)
{
    // A further stomp during recovery costs no energy and does not restart alarm 4; it just throws
    // the heroes again.
    if (!Recovering(c)) {
        c.Set(Instance::energia, Real(c, Instance::energia) - 1);
        level::PlayIfAudible(c, sound::xEnemy);
        c.Set(Instance::acertouChefe, 1);
        // Clearing voa makes VerticalControl apply gravity from the next step; Alarm4 sets it
        // again.
        c.Set(Instance::voa, 0);
        c.Set(Instance::sobe, 0);
        SetAlarm(c, 4, RoomSpeed(c) * 4);
    }
    c.Set(Builtin::sprite_index, sprite::sAlienDanoLeve);
    KnockBack(c).ThrowAll(c);
}

void SpecialPlatforms(Code& c)
{
    c.Set(Instance::intervalo, kPlatformSpacing);
    int column = 0;
    for (; column < kPlatformColumns; ++column) {
        c.Set(Instance::i, column);
        const double x = column * Real(c, Instance::intervalo);
        // Tests the boss's own collision mask as if it stood at (x, 448), so column 3 checks x =
        // 192 and gets a platform only if a wall is there.
        if (Meeting(c, x, kPlatformRow, object::oWall))
            Command_Create(object::oPlataformaEspecial, static_cast<float>(x), static_cast<float>(kPlatformRow));
    }
    c.Set(Instance::i, column);
}

void Defeat(Code& c)
{
    c.Line(20);
    bosses::ScoreBoss(c, Instance::pontosBossDois);
    c.Line(21).Set(Instance::acertouChefe, 1);
    c.Set(Instance::voa, 0);
    c.Set(Instance::sobe, 0);
    c.Line(22);
    KnockBack(c).ThrowAll(c);
    c.Line(23);
    bosses::FadeMusicAndPlay(c, sound::xBossSuccess);
    c.Line(24);
    // Alarm 3 saves the finished level after one second, long before alarm 2 leaves the room at
    // sixteen.
    SetAlarm(c, 2, RoomSpeed(c) * 16);
    SetAlarm(c, 3, RoomSpeed(c));
    c.Line(25);
    const float middle = static_cast<float>(Real(c, Builtin::room_width) / 2);
    if (c.Global(Global::player).Equals(0)) {
        // Negative y places the rewards above the top edge of the room. When two are made, the
        // heart starts 236 higher than the other.
        Command_Create(object::oCoracaoExtra, middle, -364);
        Command_Create(object::oNovoPersonagem, middle, -128);
    } else {
        Command_Create(object::oCoracaoExtra, middle, -128);
    }
    c.Line(26).Set(Global::controles, 0);
    // From here on Contact returns at once, so a second touch cannot score or reward the defeat
    // again.
    c.Set(Global::ganhou, 1);
    {
        c.Line(27);
        // The braces destroy this SaveFile before the next one below is constructed.
        save::SaveFile file(c);
        file.Write(save::key::Menina, 1);
    }
    c.Line(28);
    const double hearts = c.Global(Global::maxHearts).Real();
    // 4 hearts become 5, and 5 stay 5. Lives are refilled from the new maximum, so this has to
    // come first.
    c.Set(Global::maxHearts, Less(hearts, kMostHearts) ? hearts + 1 : kMostHearts);
    c.Set(Builtin::lives, c.Global(Global::maxHearts));
    {
        c.Line(29);
        save::SaveFile file(c);
        file.Write(save::key::MaximoCoracoes, c.Global(Global::maxHearts));
        file.Write(save::key::hearts, c.Get(Builtin::lives));
    }
    c.Line(30).Set(Instance::posicaoPontosX, c.Get(Builtin::x));
    c.Set(Instance::posicaoPontosY, c.Get(Builtin::y));
    c.Set(Instance::mostraPontos, 1);
    c.Set(Instance::vivo, 0);
    c.Line(31).Set(Global::enemiesKilled, c.Global(Global::enemiesKilled).Real() + 1);
    c.Line(32);
    SpecialPlatforms(c);
    c.Line(33);
    bosses::DefeatPlayTime(c, true);
}

void HurtHero(Code& c)
{
    // Built before the hurt code runs, so the signs come from where the hero touched the boss. The
    // callbacks refer to this local and to c, and are valid only until this function returns.
    const KnockBack knockBack(c);
    enemies::HurtStyle style;
    style.knockBack = [&knockBack](CInstance* hero) { knockBack.Throw(hero); };
    style.cameraReaction = [&c] { c.Set(Instance::shakeBoss, 30); };
    style.gameOverExtra = [&c, &knockBack] { knockBack.ThrowAll(c); };
    enemies::HurtHero(c, style);
}

void Contact(Code& c)
{
    if (!Meeting(c, Real(c, Builtin::x), Real(c, Builtin::y), object::oPlayer) || True(c, Global::ganhou)) return;
    CInstance* hero = First(c, object::oPlayer);
    // With the boss at y 192, a hero at 199 counts as above and one at 200 does not. The first
    // hero's position decides for all of them.
    const bool above = hero != nullptr && Less(hero->m_y, Real(c, Builtin::y) + kAboveReach);
    if (above) {
        if (!c.Get(Instance::estado).Equals(kUnprotected)) {
            KnockBack(c).ThrowAll(c);
        } else if (Real(c, Instance::energia) - 1 >= -kEpsilon) {
            // energia starts at 3, so three stomps take it to 2, 1 and 0; the next finds 0 - 1 =
            // -1 and goes on to the Defeat test.
            Hit(c);
        } else if (!Recovering(c)) {
            Defeat(c);
        }
    } else if (!True(c, Global::tocouInimigo) && !Recovering(c)) {
        HurtHero(c);
    } else {
        KnockBack(c).ThrowAll(c);
    }
}

}  // namespace

void InimigoBoss5_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss5_Create_0, self, other);
    // The inherited create event runs first, so the values below override whatever it sets.
    c.Line(1).Discard(Fn::action_inherited);
    c.Line(2).Set(Instance::boss, 5);
    c.Set(Instance::energia, 3);
    c.Set(Instance::estado, kRest);
    c.Set(Instance::qAtaque, 0);
    c.Set(Instance::qDefesa, 0);
    c.Set(Instance::voa, 1);
    c.Set(Instance::sobe, 1);
    c.Set(Instance::lado, 0);
    c.Set(Instance::acertouChefe, 0);
    c.Set(Instance::shakeBoss, 0);
    c.Set(Instance::grav, 0.4);
    c.Set(Instance::hsp, 0);
    c.Set(Instance::vsp, 0);
    c.Set(Instance::moveSpeed, 3);
    // Fills the table of speeds with 2, 3 and 4; Alarm0 draws moveSpeed from it.
    for (int k = 0; k < 3; ++k) menu::SetAt(c, Instance::distanciaPulo, k, 2 + k);
    c.Set(Builtin::image_speed, 0.5);
    c.Line(3);
    SetAlarm(c, 0, RoomSpeed(c) * 0.5);
    SetAlarm(c, 1, RoomSpeed(c) * 5);
}

void InimigoBoss5_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss5_Alarm_0, self, other);
    c.Line(1);
    if (!True(c, Global::ganhou) && !Recovering(c)) {
        CInstance* hero = First(c, object::oPlayer);
        const bool right = hero != nullptr && Greater(hero->m_x, Real(c, Builtin::x));
        c.Line(2);
        // While sobe is set the alarm rearms itself. lado is 0 for left and 1 for right, and
        // without a hero the boss faces left.
        if (True(c.Get(Instance::sobe))) {
            c.Set(Instance::lado, right ? 1 : 0);
            SetAlarm(c, 0, RoomSpeed(c) * 0.5);
        }
    }
    c.Line(3);
    ambience::Randomize(c);
    c.Set(Instance::moveSpeed, menu::GetAt(c, Instance::distanciaPulo, static_cast<int>(ambience::IRandom(1))));
}

void InimigoBoss5_Alarm1(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss5_Alarm_1, self, other);
    c.Line(1);
    // Returns without rearming: after a hit, Alarm4 starts this alarm again.
    if (True(c, Global::ganhou) || Recovering(c)) return;
    c.Line(2).Set(Instance::voa, 1);
    c.Line(3);
    ambience::Randomize(c);
    c.Set(Instance::estado, ambience::IRandom(2));
    c.Line(4);
    // After three attacks qAtaque is 3 and qDefesa 0, so a roll of 1 is forced to unprotected and
    // passes the next test. StartPhase then makes them 0 and 1, so another unprotected roll is
    // redrawn as an attack.
    if (Less(Real(c, Instance::estado), kUnprotected) && Real(c, Instance::qAtaque) - 3 >= -kEpsilon)
        c.Set(Instance::estado, kUnprotected);
    c.Line(5);
    if (c.Get(Instance::estado).Equals(kUnprotected) && Real(c, Instance::qDefesa) - 1 >= -kEpsilon) {
        ambience::Randomize(c);
        c.Set(Instance::estado, ambience::IRandom(1));
    }
    c.Line(6);
    StartPhase(c);
}

void InimigoBoss5_Alarm2(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss5_Alarm_2, self, other);
    c.Line(1);
    TransitionTo(c, bosses::HasNextRoom(c) ? room::room_map1 : room::room_story_final);
}

void InimigoBoss5_Alarm3(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss5_Alarm_3, self, other);
    c.Line(1);
    bosses::SaveLevelFinished(c);
}

void InimigoBoss5_Alarm4(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss5_Alarm_4, self, other);
    c.Line(1);
    if (True(c, Global::ganhou)) return;
    c.Line(2).Set(Instance::acertouChefe, 0);
    c.Set(Instance::estado, kRest);
    c.Set(Instance::voa, 1);
    c.Set(Builtin::sprite_index, sprite::sAlien);
    SetAlarm(c, 0, RoomSpeed(c) * 0.5);
    // Replaces the longer wait alarm 5 may have set during recovery. For a hit one second into the
    // unprotected phase, alarm 5 fires 3 s later and asks for a phase 13 s after the hit; this
    // brings it to 9 s.
    SetAlarm(c, 1, RoomSpeed(c) * 5);
}

void InimigoBoss5_Alarm5(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss5_Alarm_5, self, other);
    c.Line(1).Set(Instance::estado, kRest);
    c.Set(Builtin::sprite_index, sprite::sAlien);
    // Also runs after a hit or a defeat, as neither cancels alarm 5; Alarm1 checks for both before
    // it starts a phase.
    SetAlarm(c, 1, RoomSpeed(c) * 10);
}

void InimigoBoss5_Alarm6(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss5_Alarm_6, self, other);
    c.Line(1);
    const float x = static_cast<float>(Real(c, Builtin::x)), y = static_cast<float>(Real(c, Builtin::y));
    switch (static_cast<int>(std::trunc(Real(c, Instance::estado)))) {
    case 0: Command_Create(object::oProjetil, x, y); break;
    // The ray starts 16 pixels below the boss's origin.
    case 1: Command_Create(object::oRaioEnergia, x, y + 16); break;
    default: break;
    }
}

void InimigoBoss5_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss5_Step_0, self, other);
    c.Line(1);
    VerticalControl(c);
    c.Line(2);
    HorizontalAgainstWalls(c);
    c.Line(3);
    DriftOrLand(c);
    c.Line(4);
    VerticalMove(c);
    c.Line(5);
    Contact(c);
    c.Line(6);
    bosses::ShakeView(c, Real(c, Instance::shakeBoss));
    // Decays after use, so a touch shakes at the full 30 in its own step, then 27, then 24.3.
    c.Set(Instance::shakeBoss, Real(c, Instance::shakeBoss) * 0.9);
}

}  // namespace game
