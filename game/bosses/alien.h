#pragma once
// The alien of the final level. Its alarms pace the fight: it turns toward
// the hero every half second while airborne, rests ten seconds between
// phases, and a phase is a shot attack (3 s), a ray attack (7 s) or an
// unprotected phase (4 s) that comes after at most three attacks and never
// twice in a row; an attack fires once, a second in. Its step flies it to
// its hovering height, drifts it toward the hero while resting, shows the
// phase and settles every touch: a stomp while unprotected costs it energy
// and a four-second recovery in which it falls, the stomp that finds its
// energy spent defeats it (the game's last rewards and platforms over the
// floor), and a touch from the side or below hurts the hero. Its shot aims
// once at the hero; its ray hangs below it, harmful while formed.

class CInstance;

namespace game {

void InimigoBoss5_Create(CInstance* self, CInstance* other);
void InimigoBoss5_Alarm0(CInstance* self, CInstance* other);
void InimigoBoss5_Alarm1(CInstance* self, CInstance* other);
void InimigoBoss5_Alarm2(CInstance* self, CInstance* other);
void InimigoBoss5_Alarm3(CInstance* self, CInstance* other);
void InimigoBoss5_Alarm4(CInstance* self, CInstance* other);
void InimigoBoss5_Alarm5(CInstance* self, CInstance* other);
void InimigoBoss5_Alarm6(CInstance* self, CInstance* other);
void InimigoBoss5_Step(CInstance* self, CInstance* other);

void RaioEnergia_Create(CInstance* self, CInstance* other);
void RaioEnergia_Alarm0(CInstance* self, CInstance* other);
void RaioEnergia_Step(CInstance* self, CInstance* other);
void RaioEnergia_AnimationEnd(CInstance* self, CInstance* other);

void Projetil_Create(CInstance* self, CInstance* other);
void Projetil_Step(CInstance* self, CInstance* other);

}  // namespace game
