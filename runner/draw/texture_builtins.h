#pragma once
// The texture built-ins: uvs and textures of sprites, backgrounds and
// fonts, texture sampling state, preload and priority.

void Graphics_RegisterTextureFunctions();
// The sprite prefetch and flush built-ins, with the playback-speed ones in a
// version-2 game, registered at the end of the sprite functions; the
// background prefetch and flush at the end of the background functions.
void Sprite_RegisterTextureFunctions();
void Background_RegisterTextureFunctions();
