#pragma once
// The built-ins of platform features this runner does not have: the
// Windows 8 app functions (InitWin8Functions, in the "Zorbit.." group) and
// local push notifications (InitPushFunctions, in the "Shaders.." group).
// A game naming them loads and gets the answers of a platform without them.

void InitWin8Functions();
void InitPushFunctions();
// The step's service of push notifications: nothing arrives on this platform.
void Push_Process();
