#include "game/enemies/tentacle.h"

#include "game/bosses/boss_common.h"
#include "game/enemies/boss_defeat.h"
#include "game/enemies/hero_hurt.h"
#include "game/link/instances.h"
#include "game/screen/ambience.h"

namespace game {

namespace {

namespace object = game_assets::object;
using namespace enemies;

constexpr double kSweep = 4;
constexpr double kSink = 4;
// Past this x the tentacle has left the room on the left.
constexpr double kGone = -256;
constexpr double kTentacleHurtShake = 30;

// The octopus recovers from a hit, or the level is won: every tentacle
// holds its sweep and sinks.
bool Held(const Code& c)
{
    if (True(c, Global::ganhou)) return true;
    CInstance* octopus = First(c, object::oInimigoBoss3);
    return octopus != nullptr && True(GetOn(octopus, Instance::acertouChefe));
}

}  // namespace

void TentaculoPolvo_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTentaculoPolvo_Create_0, self, other);
    c.Line(1).Set(Builtin::image_speed, 0.3);
    c.Line(2).Set(Instance::shake, 0);
}

void TentaculoPolvo_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTentaculoPolvo_Step_0, self, other);
    c.Line(1);
    if (!Held(c)) {
        if (Greater(X(c), kGone)) c.Set(Builtin::x, X(c) - kSweep);
        else ambience::DestroySelf(c);
    } else {
        c.Set(Builtin::y, Y(c) + kSink);
    }
    if (!Held(c.Line(2)) && Meeting(c, X(c), Y(c), object::oPlayer)) {
        HurtStyle style;
        style.cameraReaction = [&c] { c.Set(Instance::shake, kTentacleHurtShake); };
        HurtHero(c, style);
    }
    c.Line(3);
    ShakeView(c, Instance::shake);
}

}  // namespace game
