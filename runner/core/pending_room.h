#pragma once
// The pending room: the one request through which anything asks for a room
// change or an end of the game. The main loop acts on it at the end of the
// frame and the step stops at its next stage boundary once it is set; the
// window's own Alt+F4 handling of a relaunched game writes it too, which is
// why it lives this low.

#include <cstdint>

// -1 nothing; a room index; or one of the codes below.
extern int32_t g_PendingRoom;
inline constexpr int32_t ROOM_PENDING_NONE = -1;
inline constexpr int32_t ROOM_PENDING_END_GAME = -100;
inline constexpr int32_t ROOM_PENDING_RESTART = -200;
inline constexpr int32_t ROOM_PENDING_LOAD = -300;
inline constexpr int32_t ROOM_PENDING_QUIT = -400;
