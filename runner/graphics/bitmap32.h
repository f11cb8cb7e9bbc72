#pragma once
// CBitmap32: the 32-bit working bitmap on which the runner edits pixels.
// Pixels are 0xAARRGGBB values, width x height of them, rows top to bottom.
// An invalid bitmap (made from something that could not be taken) has no
// pixels and size 0 x 0; every operation on it does nothing.

#include <cstdint>
#include <span>
#include <vector>

// Inclusive on all four sides.
struct Bitmap32Bounds {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class IBitmap;
class TBitmap;

class CBitmap32 {
public:
    CBitmap32() = default;
    virtual ~CBitmap32();
    CBitmap32(const CBitmap32& other) = default;
    CBitmap32& operator=(const CBitmap32& other) = default;
    // Blank: every pixel the script colour (0x00BBGGRR) made opaque; a size
    // below 1 becomes 1.
    CBitmap32(int32_t width, int32_t height, uint32_t colour);
    // From width x height pixels already in 0xAARRGGBB order; invalid when
    // the pixel count does not match the size.
    CBitmap32(int32_t width, int32_t height, std::span<const uint32_t> pixels);
    // Crop: valid only when the rectangle lies inside a valid other.
    CBitmap32(const CBitmap32& other, int32_t x, int32_t y, int32_t width, int32_t height);
    // From a bitmap of format kind 6 or 7 (others are first assigned to a
    // new bitmap, which takes only those two): every pixel opaque, or with
    // keepAlpha the 32-bit pixels as they are; then the background removed
    // and the edges smoothed when asked. Invalid for any other format.
    CBitmap32(const IBitmap* bitmap, bool removeBackground, bool smoothEdges, bool keepAlpha = false);
    // Gradient kinds 0..5: horizontal, vertical, rectangle, ellipse, double
    // horizontal, double vertical, from colour 1 to colour 2 (script colours).
    CBitmap32(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind);

    bool IsValid() const { return m_valid; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    const uint32_t* GetData() const { return m_pixels.data(); }
    uint32_t* GetData() { return m_pixels.data(); }
    size_t GetByteSize() const { return m_pixels.size() * 4; }
    // The pixel at (x, y); 0 outside the bitmap.
    uint32_t Pixel(int32_t x, int32_t y) const;

    // The box of the pixels whose alpha is not 0, starting from
    // {width - 1, height - 1, 0, 0}, so a wholly transparent bitmap answers
    // left > right; all zero for an invalid or empty bitmap.
    Bitmap32Bounds GetOpaqueBounds() const;

    // Every pixel of the bottom-left pixel's colour becomes transparent.
    void RemoveBackground();
    // Transparent pixels take the colour of their first opaque neighbour.
    void BleedTransparentColour();
    // Pixels next to transparent ones lose 0x20 of alpha per such neighbour.
    void SmoothEdges();
    // Alpha capped by the other's intensity over the common size.
    void SetAlphaFromBitmap(const CBitmap32* other);
    // Nearest-pixel resize.
    void Stretch(int32_t width, int32_t height);
    // A new 32-bit TBitmap of the pixels as R, G, B, A bytes; the caller's.
    TBitmap* CreateTBitmap() const;

private:
    bool m_valid = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<uint32_t> m_pixels;
};
