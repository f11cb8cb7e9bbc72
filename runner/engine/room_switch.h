#pragma once
// Room switching, game start, end and restart, and the deferred instance
// lists applied between the stages of a step.
//
// One room is current at a time. Entering a room builds it from its template
// unless a persistent room kept its record; leaving it runs the room-end
// events, carries persistent instances over as copies (made before the room
// dies, merged into the next room before its creation events), and keeps the
// record only of a persistent room. The pending room is how anything asks for
// a change: the step stops at the next stage boundary and the main loop acts
// on it at the end of the frame.

#include <cstdint>

#include "runner/room/room.h"  // g_PendingRoom


// Starts (or restarts) the game at the first room of the room order. An
// empty order, or a first room that does not exist, ends the process with a
// report instead of reading past the order.
void StartGame();
// The first room of the room order, as StartGame starts it.
void StartFirstRoom();
void SwitchRoom(int32_t room);
void EndRoom(bool gameEnding);
void StartRoom(int32_t room, bool first);
void EndGame();
void Game_ApplyPendingLoad();

void UpdateActiveLists();
void DeferredList_ApplyObjectChanges();
void DeferredList_ApplyDepthChanges();
void DeferredList_Clear();
// Deletes the carried copies still held: those the end of a game made, at
// the turn's end, while their objects still exist.
void Room_DeleteCarried();
// Carried copies waiting for the next room.
int Room_CarriedCount();
