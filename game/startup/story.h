#pragma once
// The story cut-scenes: the intro (oStory, five pages over four
// animations), the page after each of the first four bosses (oStoryBoss1 to
// oStoryBoss4, one text over a looping animation for 20 seconds), the
// ending (oStoryFinal, two pages, then the special ending or the map by the
// saved progress) and the special ending (oStoryFinalSpecial, one page and
// the thanks, then the credits). Alarms and animation ends turn the pages;
// a confirm input, a left press anywhere or the last timer leaves at once.

#include "game/link/game_code.h"

namespace game {

void Story_Create(CInstance* self, CInstance* other);
void Story_Alarm0(CInstance* self, CInstance* other);
void Story_Alarm1(CInstance* self, CInstance* other);
void Story_AnimationEnd(CInstance* self, CInstance* other);
void Story_GlobalLeftPress(CInstance* self, CInstance* other);
void Story_Step(CInstance* self, CInstance* other);
void Story_SystemEvent(CInstance* self, CInstance* other);

// Member 0 to 3: oStoryBoss1 to oStoryBoss4.
template <int Member>
void StoryBoss_Create(CInstance* self, CInstance* other);
template <int Member>
void StoryBoss_Alarm0(CInstance* self, CInstance* other);
template <int Member>
void StoryBoss_GlobalLeftPress(CInstance* self, CInstance* other);
template <int Member>
void StoryBoss_Step(CInstance* self, CInstance* other);
template <int Member>
void StoryBoss_SystemEvent(CInstance* self, CInstance* other);

void StoryFinal_Create(CInstance* self, CInstance* other);
void StoryFinal_Alarm0(CInstance* self, CInstance* other);
void StoryFinal_Alarm1(CInstance* self, CInstance* other);
void StoryFinal_AnimationEnd(CInstance* self, CInstance* other);
void StoryFinal_GlobalLeftPress(CInstance* self, CInstance* other);
void StoryFinal_Step(CInstance* self, CInstance* other);
void StoryFinal_SystemEvent(CInstance* self, CInstance* other);

void StoryFinalSpecial_Create(CInstance* self, CInstance* other);
void StoryFinalSpecial_Alarm0(CInstance* self, CInstance* other);
void StoryFinalSpecial_Alarm1(CInstance* self, CInstance* other);
void StoryFinalSpecial_AnimationEnd(CInstance* self, CInstance* other);
void StoryFinalSpecial_GlobalLeftPress(CInstance* self, CInstance* other);
void StoryFinalSpecial_Step(CInstance* self, CInstance* other);
void StoryFinalSpecial_Draw(CInstance* self, CInstance* other);
void StoryFinalSpecial_SystemEvent(CInstance* self, CInstance* other);

}  // namespace game
