/*
 * Defines the shared room request, which starts with nothing pending.
 */
#include "runner/core/pending_room.h"

int32_t g_PendingRoom = ROOM_PENDING_NONE;
