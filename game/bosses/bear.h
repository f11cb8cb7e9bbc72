#pragma once
// The bear of world 4 and its two paws. The bear never moves: the hero
// lands on it four times, each of the first three starting a four-second
// recovery in which the paws stop leaping, and the fourth defeats it (the
// double jump unlocked, the level saved a second later, the story room
// fourteen seconds later). The paws rest on the ground, take the hero's
// side every two seconds and leap at him every four, hurting him while
// they fall or rest and he is not on top of them.

class CInstance;

namespace game {

void InimigoBoss4_Create(CInstance* self, CInstance* other);
void InimigoBoss4_Step(CInstance* self, CInstance* other);
// Alarms 0 and 1 do nothing: they keep the family's patrol alarms off.
void InimigoBoss4_Alarm0(CInstance* self, CInstance* other);
void InimigoBoss4_Alarm1(CInstance* self, CInstance* other);
void InimigoBoss4_Alarm2(CInstance* self, CInstance* other);
void InimigoBoss4_Alarm3(CInstance* self, CInstance* other);
void InimigoBoss4_Alarm4(CInstance* self, CInstance* other);

void PataEsquerda_Create(CInstance* self, CInstance* other);
void PataEsquerda_Alarm0(CInstance* self, CInstance* other);
void PataEsquerda_Alarm1(CInstance* self, CInstance* other);
void PataEsquerda_Step(CInstance* self, CInstance* other);
void PataDireita_Create(CInstance* self, CInstance* other);
void PataDireita_Alarm0(CInstance* self, CInstance* other);
void PataDireita_Alarm1(CInstance* self, CInstance* other);
void PataDireita_Step(CInstance* self, CInstance* other);

}  // namespace game
