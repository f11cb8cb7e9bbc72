#pragma once
// The message pump of the main thread and the main loop's running flag. The
// pump drains the window's event queue; a request to close the window, or
// SIGTERM or SIGINT, clears the running flag, so every loop that pumps (the
// frame wait, a long-running script, a wait for another program) ends with
// the game.

#include <csignal>

// The main loop runs while set.
extern bool g_Running;
// Set, with g_Running's clearing, by a request to close the window.
extern bool g_QuitRequested;
// A quit request that running code has to give way to: set with
// g_QuitRequested by the pump, and at once by the quit signals' handler,
// which cannot touch anything else; cleared when the main loop has left its
// frames (Runner_QuitTaken), so the game's end events run in full. While
// set, the interpreter ends each run at its next pump or script call: code
// stuck in an endless loop or recursion cannot keep the game from quitting.
extern volatile sig_atomic_t g_QuitPending;

// Drains the window's event queue; does nothing off the main thread.
void ProcessMessages();
// Asks the main window to close, as a fatal error does: the next pump sees it.
void Runner_PostQuit();
// Makes SIGTERM and SIGINT ask the game to quit, as closing its window does,
// keeping the handlers they had (the first install only, if called again).
void Runner_InstallQuitSignals();
// Gives SIGTERM and SIGINT back the handlers they had before the install: a
// program that ran the game in-process (a test program) ends on them again.
void Runner_RestoreQuitSignals();
// The main loop has acted on the quit request: code runs to its end again.
void Runner_QuitTaken();
