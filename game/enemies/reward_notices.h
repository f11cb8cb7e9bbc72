#pragma once
// The notices a defeated boss shows of its reward: an icon that drops from
// above the room to a stop height and then a shadowed congratulation, in the
// player's language, in the middle of the view. They change nothing and end
// with the room.

class CInstance;

namespace game {

void CoracaoExtra_Create(CInstance* self, CInstance* other);
void CoracaoExtra_Step(CInstance* self, CInstance* other);
void CoracaoExtra_Draw(CInstance* self, CInstance* other);
void Nado_Create(CInstance* self, CInstance* other);
void Nado_Step(CInstance* self, CInstance* other);
void Nado_Draw(CInstance* self, CInstance* other);
void PuloDuplo_Create(CInstance* self, CInstance* other);
void PuloDuplo_Step(CInstance* self, CInstance* other);
void PuloDuplo_Draw(CInstance* self, CInstance* other);
void NovoPersonagem_Create(CInstance* self, CInstance* other);
void NovoPersonagem_Step(CInstance* self, CInstance* other);
void NovoPersonagem_Draw(CInstance* self, CInstance* other);

}  // namespace game
