#pragma once
// The tilemap and tile built-ins: tilemap elements and their cells, the
// masks, draw_tilemap and draw_tile, and the TileData value family, in their
// fixed order. Registered by the layer group between the layer instance
// (de)activation built-ins and the tile element family.

void Tilemap_RegisterFunctions();
