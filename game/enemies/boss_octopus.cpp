/*
 * Runs the octopus boss as two alarm chains and a movement step that share the instance's flags.
 * Alarm0 flips sobe, which the Step reads to move the body between its two heights; Alarm1
 * launches a tentacle and re-arms itself. While acertouChefe is set Alarm1 lets its chain end, and
 * Alarm4 clears the flag and starts the chain again. Create has to run first, since it fills the
 * flags and the two arrays that Alarm1 draws from.
 */
#include "game/enemies/boss_octopus.h"

#include "game/bosses/boss_common.h"
#include "game/enemies/boss_defeat.h"
#include "game/link/instances.h"
#include "game/menu_scripts/menu_common.h"
#include "game/screen/ambience.h"
#include "game/startup/story_pages.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace sprite = game_assets::sprite;
using namespace enemies;
using namespace bosses;

// Pixels per step: the 256-pixel trip between top and bottom takes 64 steps.
constexpr double kOctopusSpeed = 4;
constexpr double kTop = 0;
constexpr double kBottom = 256;
// A hero whose origin is above the octopus's y + this has landed on it.
constexpr double kLandingDepth = 32;


}  // namespace

void InimigoBoss3_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss3_Create_0, self, other);
    c.Line(1).Discard(Fn::action_inherited);
    c.Line(2).Set(Instance::boss, 3);
    c.Set(Instance::energia, 3);
    c.Set(Builtin::image_speed, 0.5);
    c.Set(Instance::sobe, 1);
    c.Set(Instance::shakeBoss, 0);
    c.Line(3);
    // Alarms count steps, so room speed times 10 is ten seconds: the first descent begins then,
    // the first tentacle after three.
    SetAlarm(c, 0, RoomSpeed(c) * 10);
    SetAlarm(c, 1, RoomSpeed(c) * 3);
    c.Line(4);
    const double heights[] = {128, 200, 256}, pauses[] = {1, 2, 3};
    for (int n = 0; n < 3; ++n) {
        SetElement(c, Instance::alturaTentaculo, n, heights[n]);
        SetElement(c, Instance::tempoTentaculo, n, pauses[n]);
    }
    c.Set(Instance::acertouChefe, 0);
}

void InimigoBoss3_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss3_Alarm_0, self, other);
    if (Won(c.Line(1))) return;
    if (c.Line(2).Get(Instance::sobe).Equals(1)) {
        c.Set(Instance::sobe, 0);
        // Five seconds down against ten up, travel included.
        SetAlarm(c, 0, RoomSpeed(c) * 5);
    } else {
        c.Line(3).Set(Instance::sobe, 1);
        SetAlarm(c, 0, RoomSpeed(c) * 10);
    }
}

void InimigoBoss3_Alarm1(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss3_Alarm_1, self, other);
    // Returning here leaves alarm 1 unset, so no tentacle follows until Alarm4 sets it again.
    if (Won(c.Line(1)) || True(c, Instance::acertouChefe)) return;
    c.Line(2);
    ambience::Randomize(c);
    const Value height = GetElement(c, Instance::alturaTentaculo, static_cast<int>(ambience::IRandom(2)));
    Instance_Create(static_cast<float>(c.Get(Builtin::room_width).Real()), static_cast<float>(height.Real()),
                    object::oTentaculoPolvo);
    c.Line(3);
    ambience::Randomize(c);
    // Drawn apart from the height: indexes 1 and then 2 give a tentacle at y 200 and three seconds
    // until the next.
    const Value pause = GetElement(c, Instance::tempoTentaculo, static_cast<int>(ambience::IRandom(2)));
    c.Line(4);
    SetAlarm(c, 1, RoomSpeed(c) * pause.Real());
}

void InimigoBoss3_Alarm2(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss3_Alarm_2, self, other);
    c.Line(1);
    TransitionTo(c, game_assets::room::room_story_boss3);
}

void InimigoBoss3_Alarm3(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss3_Alarm_3, self, other);
    c.Line(1);
    bosses::SaveLevelFinished(c);
}

void InimigoBoss3_Alarm4(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss3_Alarm_4, self, other);
    if (Won(c.Line(1))) return;
    // The flag must be down when alarm 1 fires, or Alarm1 would return without re-arming.
    c.Line(2).Set(Instance::acertouChefe, 0);
    c.Set(Builtin::sprite_index, sprite::sPolvo);
    c.Line(3);
    SetAlarm(c, 1, RoomSpeed(c));
}

void InimigoBoss3_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoBoss3_Step_0, self, other);
    // Up to the top once won or while rising, else down to the bottom.
    c.Line(1);
    if (Won(c) || c.Get(Instance::sobe).Equals(1)) {
        if (Greater(Y(c), kTop)) c.Set(Builtin::y, Y(c) - kOctopusSpeed);
    } else if (Less(Y(c), kBottom)) {
        c.Set(Builtin::y, Y(c) + kOctopusSpeed);
    }
    if (Meeting(c.Line(2), X(c), Y(c), object::oPlayer)) {
        CInstance* hero = First(c, object::oPlayer);
        // The win is tested first, so neither StompBoss nor BossHurtHero is called after it. The
        // landing comes next, ahead of tocouInimigo, so a hero still in the hurt window can hit
        // the boss. With the octopus at y 100, a hero at 120 has landed and one at 140 has not.
        if (Won(c)) {
            ThrowHero(c, Boss::Octopus);
        } else if (hero != nullptr && Less(static_cast<double>(hero->m_y), Y(c) + kLandingDepth)) {
            StompBoss(c, Boss::Octopus);
        } else if (True(c, Global::tocouInimigo) || True(c, Instance::acertouChefe)) {
            // The hero was hurt a moment ago or the octopus is recovering: a throw in place of
            // BossHurtHero.
            ThrowHero(c, Boss::Octopus);
        } else {
            BossHurtHero(c, Boss::Octopus);
        }
    }
    c.Line(3);
    ShakeView(c, Instance::shakeBoss);
}

}  // namespace game
