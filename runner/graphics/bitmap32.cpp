#include "runner/graphics/bitmap32.h"

#include <algorithm>

CBitmap32::~CBitmap32() = default;

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour)
    : m_valid(true), m_width(std::max(width, 1)), m_height(std::max(height, 1))
{
    // Script colours are 0x00BBGGRR; pixels hold red above blue.
    const uint32_t pixel = 0xFF000000u | (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
    m_pixels.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), pixel);
}

CBitmap32::CBitmap32(int32_t width, int32_t height, std::span<const uint32_t> pixels)
{
    if (width < 1 || height < 1 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return;
    m_valid = true;
    m_width = width;
    m_height = height;
    m_pixels.assign(pixels.begin(), pixels.end());
}

CBitmap32::CBitmap32(const CBitmap32& other, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!other.m_valid || x < 0 || y < 0 || width < 1 || height < 1) return;
    if (int64_t{x} + width > other.m_width || int64_t{y} + height > other.m_height) return;
    m_valid = true;
    m_width = width;
    m_height = height;
    m_pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t row = 0; row < height; ++row) {
        const uint32_t* from = other.m_pixels.data() + static_cast<size_t>(y + row) * static_cast<size_t>(other.m_width) + x;
        std::copy(from, from + width, m_pixels.begin() + static_cast<ptrdiff_t>(row) * width);
    }
}

uint32_t CBitmap32::Pixel(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    return m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
}

Bitmap32Bounds CBitmap32::GetOpaqueBounds() const
{
    Bitmap32Bounds bounds;
    if (!m_valid || m_width < 1 || m_height < 1) return bounds;
    bounds = {m_width - 1, m_height - 1, 0, 0};
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if ((Pixel(x, y) & 0xFF000000u) == 0) continue;
            bounds.left = std::min(bounds.left, x);
            bounds.right = std::max(bounds.right, x);
            bounds.top = std::min(bounds.top, y);
            bounds.bottom = std::max(bounds.bottom, y);
        }
    }
    return bounds;
}
