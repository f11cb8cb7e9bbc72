#pragma once
// The texture built-ins: uvs and textures of sprites, backgrounds and
// fonts, texture sampling state, preload and priority.

void Graphics_RegisterTextureFunctions();
// The sprite and background prefetch and flush and the sprite playback-speed
// built-ins, registered with the sprite functions.
void Sprite_RegisterTextureFunctions();
