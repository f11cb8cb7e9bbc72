#pragma once
// The common enemy's events, which its five variants inherit: the Step that
// walks or swims it, lets it turn at walls, other enemies and ledges,
// settles a touch with the hero (a stomp or a hurt), steers the chasers and
// removes an enemy fallen below the room; the Draw that every enemy and
// every boss shares; and its alarms (2 ends a chaser's facing lock, the
// others have nothing to do for a common enemy).

class CInstance;

namespace game {

void InimigoComum_Step(CInstance* self, CInstance* other);
void InimigoComum_Draw(CInstance* self, CInstance* other);
void InimigoComum_Alarm0(CInstance* self, CInstance* other);
void InimigoComum_Alarm1(CInstance* self, CInstance* other);
void InimigoComum_Alarm2(CInstance* self, CInstance* other);
void InimigoComum_Alarm3(CInstance* self, CInstance* other);

}  // namespace game
