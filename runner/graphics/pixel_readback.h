#pragma once
// Reading pixels of the render target back into memory. Pixel blocks are
// width x height 32-bit pixels, rows top to bottom with no padding, in device
// byte order (B, G, R, A in memory), allocated with MemoryManager_Alloc; the
// caller frees them.

#include <cstdint>

// The rectangle (x, y, *width, *height) of the back buffer, clipped to the
// limit size and to the buffer; the clipped size is reported back through
// width and height. Null when nothing is left or there is no window.
uint32_t* GR_D3D_ReadScreenPixels(int limitWidth, int limitHeight, int x, int y, int* width, int* height);
