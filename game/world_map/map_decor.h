#pragma once
// The world map's decor: animated border tiles, tile groups and torches (the
// groups and torches from a random frame), animated water, and clouds of a
// random size, mirror and faintness drifting slowly and turning back at the
// room's edges. oMundo1 is a map controller with only the gamepad set-up and
// the hot-plug handler; nothing places or creates it.

#include "game/link/game_code.h"

namespace game {

void TileAnimadoFundoMapa_Create(CInstance* self, CInstance* other);
// The five tile groups: their entries differ, their set-up does not.
template <int Group>
void TilesAnimadosMapa_Create(CInstance* self, CInstance* other);
void AguaTopoAnimadaMapa_Create(CInstance* self, CInstance* other);
void AguaAnimadaMapa_Create(CInstance* self, CInstance* other);
void AguaAnimadaMapaSemTopo_Create(CInstance* self, CInstance* other);
void AguaBaixoAnimadaMapa_Create(CInstance* self, CInstance* other);
void Tocha_Create(CInstance* self, CInstance* other);
void NuvensMapa_Create(CInstance* self, CInstance* other);
void NuvensMapa_Step(CInstance* self, CInstance* other);
void Mundo1_Create(CInstance* self, CInstance* other);
void Mundo1_SystemEvent(CInstance* self, CInstance* other);

void TilesAnimadosMapaCreate(int codeIndex, CInstance* self, CInstance* other);

template <int Group>
void TilesAnimadosMapa_Create(CInstance* self, CInstance* other)
{
    constexpr int kEntries[] = {
        code::cvl_Object_oTilesAnimadosMapa01_Create_0, code::cvl_Object_oTilesAnimadosMapa02_Create_0,
        code::cvl_Object_oTilesAnimadosMapa03_Create_0, code::cvl_Object_oTilesAnimadosMapa04_Create_0,
        code::cvl_Object_oTilesAnimadosMapa05_Create_0};
    TilesAnimadosMapaCreate(kEntries[Group - 1], self, other);
}

}  // namespace game
