#pragma once
// The options menu oMenuOptions of the title screen: quality, details,
// sound, language and Back in a centred column, credits and help as square
// icons at the right edge. It is closed while the global options is 0,
// fades the screen dark when opened and takes input only once the fade is
// complete; the back keys close it on release. The toggles' buttons show
// their state by frame (0 on, 1 off). While the help screen is open it
// reads nothing and draws nothing.

#include "runner/object/compiled_game_link.h"

namespace game {

void MenuOptions_Create(CInstance* self, CInstance* other);
void MenuOptions_Step(CInstance* self, CInstance* other);
void MenuOptions_SystemEvent(CInstance* self, CInstance* other);
void MenuOptions_DrawGUI(CInstance* self, CInstance* other);

}  // namespace game
