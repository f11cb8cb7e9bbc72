#pragma once
// The two confirmation dialogs of the title screen (exit, reset progress):
// a window over a darkening screen with a question, a close button in the
// view's top-right corner and the other entries in a row running leftwards
// from the view's centre. A dialog is open while its global flag is set
// and removes itself (with its hit instances) in the step after the flag
// is cleared; it takes input from its first step, and it is frozen while
// the options menu is open. The two differ only in the parameters below.

#include "game/link/game_code.h"

namespace game::dialog {

struct Dialog {
    int createCode;
    int stepCode;
    int eventCode;
    int drawCode;
    Global flag;
    PFUNC_SCRIPT action;
    // The exit dialog's row runs leftwards as the keys see it: left counts plus.
    bool leftCountsPlus;
    // The exit dialog notes a complete fade in liberaMenu (nothing reads it).
    bool noteFadeDone;
    const char* questionIngles;
    const char* questionPortugues;
};

void Create(CInstance* self, CInstance* other, const Dialog& dialog);
void Step(CInstance* self, CInstance* other, const Dialog& dialog);
void SystemEvent(CInstance* self, CInstance* other, const Dialog& dialog);
void DrawGUI(CInstance* self, CInstance* other, const Dialog& dialog);

}  // namespace game::dialog
