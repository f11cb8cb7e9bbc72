#pragma once
// The enemy family: the record oInimigoComum's Create gives every common
// enemy and boss, and the five variants' Create events, which run it first
// (through action_inherited) and then set their flags.

class CInstance;

namespace game {

void InimigoComum_Create(CInstance* self, CInstance* other);
void InimigoEsperto_Create(CInstance* self, CInstance* other);
void InimigoPersegue_Create(CInstance* self, CInstance* other);
void InimigoMarinhoComum_Create(CInstance* self, CInstance* other);
void InimigoMarinhoEsperto_Create(CInstance* self, CInstance* other);
void InimigoMarinhoPersegue_Create(CInstance* self, CInstance* other);

}  // namespace game
