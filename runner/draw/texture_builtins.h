#pragma once
// The texture built-ins: uvs and textures of sprites, backgrounds and
// fonts, texture sampling state, preload and priority.

void Graphics_RegisterTextureFunctions();
// The sprite prefetch, flush and playback-speed built-ins, registered with
// the sprite functions.
void Sprite_RegisterTextureFunctions();
