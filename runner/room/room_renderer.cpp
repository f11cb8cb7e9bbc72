#include "runner/room/room_renderer.h"

void DrawRoom() {}
