#pragma once
// The 61 world-map markers: each reads its destination's state from the save
// file when the map is built and takes its look from it, keeps up whether the
// map cursor rests on it, shows the information panel while it does, and
// answers a left press by bringing the cursor or, when the cursor is already
// there, entering its level, bonus stage or the inventory. The open bonus
// markers loop their card animation over frames 1 to 20.

#include "game/link/game_code.h"

namespace game {

// The marker loader: fase, lugar and tipo on the marker, then its look.
void ScrCarregaObjetoFaseMapa(CInstance* self, CInstance* other, const Value& fase, const Value& lugar,
                              const Value& tipo);
// A press on the marker: the five click values kept on it, then select or enter.
void ScrEntraFase(CInstance* self, CInstance* other, const Value& position, const Value& room, const Value& bonus,
                  const Value& stage, const Value& stageKey);
// The information panel of the marker, in the GUI layer.
void ScrMostraInfoFase(CInstance* self, CInstance* other, const Value& english, const Value& portuguese,
                       const Value& kind);

RValue& Script_scr_carrega_objeto_fase_mapa(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_entra_fase(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_mostra_info_fase(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

// The events of the marker of one map position.
void MarkerCreate(int position, CInstance* self, CInstance* other);
void MarkerStep(int position, CInstance* self, CInstance* other);
void MarkerPress(int position, CInstance* self, CInstance* other);
void MarkerDrawGui(int position, CInstance* self, CInstance* other);
void MarkerAnimationEnd(int position, CInstance* self, CInstance* other);

template <int Position>
void Marker_Create(CInstance* self, CInstance* other)
{
    MarkerCreate(Position, self, other);
}
template <int Position>
void Marker_Step(CInstance* self, CInstance* other)
{
    MarkerStep(Position, self, other);
}
template <int Position>
void Marker_Press(CInstance* self, CInstance* other)
{
    MarkerPress(Position, self, other);
}
template <int Position>
void Marker_DrawGui(CInstance* self, CInstance* other)
{
    MarkerDrawGui(Position, self, other);
}
template <int Position>
void Marker_AnimationEnd(CInstance* self, CInstance* other)
{
    MarkerAnimationEnd(Position, self, other);
}

}  // namespace game
