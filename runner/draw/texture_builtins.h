#pragma once
// The texture built-ins: uvs and textures of sprites, backgrounds and
// fonts, texture sampling state, preload and priority.

void Graphics_RegisterTextureFunctions();
