#pragma once
// Starting the game's run. Without a debugger attached (the only case this
// runner has yet) it starts the game at its first room, sets the running flag
// and readies the frame timing.

void Run_Start();
