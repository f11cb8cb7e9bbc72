#pragma once
// Sprites and backgrounds added or replaced from an http:// or https:// URL:
// the slot exists (empty) at once, the image is fetched on an HTTP worker and
// decoded on the main thread when the request completes, and the game learns
// of it through the asynchronous "image loaded" event (60) with the map
// {"filename": URL, "id": index, "http_status", "status": 0, or -1 when no
// bytes came}. A failed fetch or undecodable image leaves the slot empty.

#include <cstdint>

struct SpriteUrlLoad {
    int32_t imageCount;
    bool precise, transparent, smooth, preload;
    int32_t xOrigin, yOrigin;
};

void Sprite_StartUrlLoad(int32_t index, const char* url, const SpriteUrlLoad& load);
void Background_StartUrlLoad(int32_t index, const char* url, bool transparent, bool smooth, bool preload);
