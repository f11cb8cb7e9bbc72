#include "runner/graphics/pixel_readback.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gl_functions.h"
#include "platform/gl_window.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/display.h"

// OpenGL numbers rows from the bottom; blocks run from the top, so the rows
// are read bottom-up and turned over. No surfaces exist yet, so the source
// is always the window's back buffer.

uint32_t* GR_D3D_ReadScreenPixels(int limitWidth, int limitHeight, int x, int y, int* width, int* height)
{
    if (width == nullptr || height == nullptr) return nullptr;
    GlWindow* window = GR_Window_Handle();
    if (window == nullptr) return nullptr;
    x = std::max(x, 0);
    y = std::max(y, 0);
    int w = std::min(*width, limitWidth - x);
    int h = std::min(*height, limitHeight - y);
    if (w <= 0 || h <= 0) return nullptr;
    const PixelSize source = window->DrawableSize();
    w = std::min(w, source.width - x);
    h = std::min(h, source.height - y);
    if (w <= 0 || h <= 0) return nullptr;
    *width = w;
    *height = h;

    const GlFunctions& gl = window->Gl();
    const size_t row = static_cast<size_t>(w);
    std::vector<uint32_t> upsideDown(row * static_cast<size_t>(h));
    // Errors left by earlier calls would read as this read's failure.
    for (int i = 0; i < 16 && gl.GetError() != GL_NO_ERROR; ++i) {
    }
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(x, source.height - y - h, w, h, GL_BGRA, GL_UNSIGNED_BYTE, upsideDown.data());
    if (gl.GetError() != GL_NO_ERROR) return nullptr;

    auto* block = static_cast<uint32_t*>(MemoryManager_Alloc(upsideDown.size() * sizeof(uint32_t), __FILE__, __LINE__, false));
    for (size_t r = 0; r < static_cast<size_t>(h); ++r) {
        std::memcpy(block + r * row, upsideDown.data() + (static_cast<size_t>(h) - 1 - r) * row, row * sizeof(uint32_t));
    }
    return block;
}
