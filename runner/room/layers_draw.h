#pragma once
// Drawing the layers of the current room, for the view the caller set up.

#include <cstdint>

#include "runner/graphics/frame_cycle.h"

void Room_DrawLayers(const CullRect& cull);
// Runs a layer's begin or end script with the layer system's dummy instance
// as self and other; nothing for script -1 or without a dummy instance.
void Layer_RunScript(int32_t layerId, int32_t script, int32_t type, int32_t number);
