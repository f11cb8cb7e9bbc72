#pragma once
// The message pump of the main thread and the main loop's running flag. The
// pump drains the window's event queue; a request to close the window clears
// the running flag, so every loop that pumps (the frame wait, a long-running
// script, a wait for another program) ends with the game.

// The main loop runs while set.
extern bool g_Running;
// Set, with g_Running's clearing, by a request to close the window.
extern bool g_QuitRequested;

// Drains the window's event queue; does nothing off the main thread.
void ProcessMessages();
// Asks the main window to close, as a fatal error does: the next pump sees it.
void Runner_PostQuit();
