#pragma once
// What a foe's touch does to the hero: with lives to spare, a life lost, the
// hearts saved, the hero knocked back and blinking through two seconds in
// which it cannot be hurt, the damage sound and a camera shake; on the last
// life, the game-over sequence (music faded, the hero frozen, the clock
// stopped, the play-time record) with the hero's death handling seven
// seconds later. A touch inside the invulnerable window, or once the death
// sequence runs, does nothing.
//
// The common enemies use it as it is; the bosses and the tentacles differ in
// how they throw the hero, how the camera reacts and whether the hero is
// thrown at the game over too, and pass those differences in.

#include <functional>

class CInstance;

namespace game {

class Code;

namespace enemies {

struct HurtStyle {
    // Sets the thrown hero's vsp and hsp (in place of the common enemy's
    // knock-back: jumpSpeed × −0.25 on both axes). The hero's alarms 2 and 3
    // are set in the same pass, after it.
    std::function<void(CInstance* hero)> knockBack;
    // In place of the camera shake (oScreenResize's camShake = maxShake);
    // runs last, after the damage sound.
    std::function<void()> cameraReaction;
    // At the game over, right after the heroes are frozen and their death
    // alarm is set, before the play-time record.
    std::function<void()> gameOverExtra;
};

// The hurt or the game over for the touch of the instance running c.
void HurtHero(Code& c, const HurtStyle& style = {});

}  // namespace enemies
}  // namespace game
