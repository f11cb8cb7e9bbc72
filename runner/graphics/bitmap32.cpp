/*
 * Builds 32-bit pixel arrays from a plain colour, raw pixels, a crop, another bitmap or a
 * gradient, then edits them in place and hands them on as a TBitmap. A constructor that refuses
 * its input returns before setting anything, which leaves the invalid 0 x 0 state that the editing
 * methods test first. Removing a background works in a fixed order: the key colour's alpha is
 * cleared, neighbouring colours bleed into the cleared pixels, and only then can smoothing find
 * the transparent pixels it starts from. Script colours have red in the low byte and are swapped
 * on the way in.
 */
#include "runner/graphics/bitmap32.h"

#include <algorithm>
#include <cmath>

#include "runner/graphics/bitmap.h"
#include "runner/graphics/colour.h"

CBitmap32::~CBitmap32() = default;

// The swap turns 0x00FF8040 into 0xFF4080FF: the low byte 0x40 moves up to red and 0xFF comes down
// to blue.
CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour)
    : m_valid(true), m_width(std::max(width, 1)), m_height(std::max(height, 1))
{
    // Script colours are 0x00BBGGRR; pixels hold red above blue.
    const uint32_t pixel = 0xFF000000u | (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
    m_pixels.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), pixel);
}

CBitmap32::CBitmap32(int32_t width, int32_t height, std::span<const uint32_t> pixels)
{
    // The sign tests come first, since a negative size cast to size_t would become a huge number.
    if (width < 1 || height < 1 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return;
    m_valid = true;
    m_width = width;
    m_height = height;
    m_pixels.assign(pixels.begin(), pixels.end());
}

CBitmap32::CBitmap32(const CBitmap32& other, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!other.m_valid || x < 0 || y < 0 || width < 1 || height < 1) return;
    // Adding in 64 bits keeps x + width from overflowing, which would let a rectangle outside the
    // source pass.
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

// The box starts inside out, so the first visible pixel sets all four sides. In a 4 x 4 bitmap it
// starts as {3, 3, 0, 0}, and a single visible pixel at (2, 1) makes it {2, 1, 2, 1}. Any alpha
// above 0 counts, however faint.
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

namespace {

uint32_t Opaque(uint32_t p) { return p | 0xFF000000u; }
uint32_t AlphaOf(uint32_t p) { return p >> 24; }

}  // namespace

// Reads the source row by row through Lock and puts its blue, green, red bytes together as
// 0xAARRGGBB. The source has to have pixels already, and it is not changed. Refused input leaves
// the new bitmap invalid.
CBitmap32::CBitmap32(const IBitmap* bitmap, bool removeBackground, bool smoothEdges, bool keepAlpha)
{
    if (bitmap == nullptr) return;
    const IBitmap* source = bitmap;
    TBitmap converted;
    if (source->GetFormat() != 6 && source->GetFormat() != 7 && !keepAlpha) {
        converted.Assign(source);
        source = &converted;
    }
    const int format = source->GetFormat();
    if ((keepAlpha && format != 7) || (format != 6 && format != 7)) return;
    const int width = source->GetWidth(), height = source->GetHeight();
    // Lock would build a block in a source that has none. Refusing an empty block here means Lock
    // only hands out pointers, so casting away const below changes nothing in a TBitmap.
    if (width < 1 || height < 1 || source->Block().empty()) return;
    auto* mutableSource = const_cast<IBitmap*>(source);
    m_pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const int bytes = format == 7 ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = nullptr;
        int pitch = 0;
        mutableSource->Lock(y, &row, &pitch);
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + static_cast<size_t>(x) * static_cast<size_t>(bytes);
            uint32_t pixel = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
            pixel = keepAlpha ? pixel | static_cast<uint32_t>(p[3]) << 24 : Opaque(pixel);
            m_pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = pixel;
        }
        mutableSource->Unlock();
    }
    // These must be set before the two calls below, which do nothing on an invalid bitmap and take
    // their loop limits from the size.
    m_valid = true;
    m_width = width;
    m_height = height;
    if (removeBackground) RemoveBackground();
    if (removeBackground && smoothEdges) SmoothEdges();
}

// Each kind turns a pixel's position into a share t of the way from colour 1 to colour 2. An
// unknown kind leaves the opaque black of the first fill.
CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind)
    : m_valid(true), m_width(std::max(width, 1)), m_height(std::max(height, 1))
{
    m_pixels.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 0xFF000000u);
    const int w = m_width, h = m_height;
    auto mix = [&](double t) {
        const uint32_t c = CBitmap32_MergeColour(colour1, colour2, t);  // 0xBBGGRR
        return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    };
    auto set = [&](int x, int y, uint32_t p) { m_pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = p; };
    const double half = std::min(w, h) / 2.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            switch (kind) {
            // t starts at 0 and stops one step short of 1: a width of 4 gives 0, 0.25, 0.5 and
            // 0.75.
            case 0: set(x, y, mix(static_cast<double>(x) / w)); break;
            case 1: set(x, y, mix(static_cast<double>(y) / h)); break;
            // The distance to the nearest side decides, so the border is colour 1. In an 8 x 8
            // bitmap half is 4 and the middle pixels reach 3 / 4 = 0.75.
            case 2: set(x, y, mix(std::min({x, w - 1 - x, y, h - 1 - y}) / half)); break;
            case 4: set(x, y, mix(std::min(x, w - 1 - x) / (w / 2.0))); break;
            case 5: set(x, y, mix(std::min(y, h - 1 - y) / (h / 2.0))); break;
            // Fills everything with colour 1, so the corners outside the largest ellipse have it
            // too.
            case 3: set(x, y, mix(0.0)); break;
            default: break;
            }
        }
    }
    if (kind == 3) {
        // Ellipses are painted from the largest inwards, each over the one before, so this order
        // must stay. For 8 x 4, half is 2: radii 4 and 2 at t = 0, then 3 and 1 at t = 0.5. As i
        // stays below half, neither radius reaches 0 in the divisions.
        for (int i = 0; i < half; ++i) {
            const double rx = (w - 2.0 * i) / 2.0, ry = (h - 2.0 * i) / 2.0, cx = w / 2.0, cy = h / 2.0;
            const uint32_t colour = mix(i / half);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                    if (dx * dx + dy * dy <= 1.0) set(x, y, colour);
                }
            }
        }
    }
}

// Compares colour only, without alpha, and clears every match in the bitmap, whether or not it
// joins the corner. With key 0xFF00FF a pixel 0xFFFF00FF becomes 0x00FF00FF.
void CBitmap32::RemoveBackground()
{
    if (!m_valid || m_pixels.empty()) return;
    const uint32_t key = Pixel(0, m_height - 1) & 0xFFFFFFu;
    for (uint32_t& p : m_pixels) {
        if ((p & 0xFFFFFFu) == key) p &= 0xFFFFFFu;
    }
    BleedTransparentColour();
}

void CBitmap32::BleedTransparentColour()
{
    if (!m_valid) return;
    // Colour taken from the state before the pass: a bled pixel stays transparent
    // and colours nothing further.
    const std::vector<uint32_t> before = m_pixels;
    auto at = [&](int x, int y) -> uint32_t {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
        return before[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
    };
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            uint32_t& p = m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
            if (AlphaOf(p) != 0) continue;
            // The order left, right, above, below decides which colour wins. Positions outside the
            // bitmap read as 0, so they count as transparent and are passed over.
            for (const uint32_t n : {at(x - 1, y), at(x + 1, y), at(x, y - 1), at(x, y + 1)}) {
                if (AlphaOf(n) != 0) {
                    p = n & 0xFFFFFFu;
                    break;
                }
            }
        }
    }
}

// Works from the transparent pixels outwards, diagonals included. An opaque pixel on a straight
// vertical edge has three such neighbours and goes from 0xFF to 0x9F; even with eight it stops at
// 0x1F. Places beyond the bitmap's border take nothing away.
void CBitmap32::SmoothEdges()
{
    if (!m_valid) return;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            if (AlphaOf(Pixel(x, y)) != 0) continue;
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_height - 1); ++ny) {
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_width - 1); ++nx) {
                    uint32_t& p = m_pixels[static_cast<size_t>(ny) * static_cast<size_t>(m_width) + static_cast<size_t>(nx)];
                    // Below 0x20 the subtraction would wrap round, so such a pixel keeps what it
                    // has; this also covers the transparent pixel itself.
                    if (AlphaOf(p) >= 0x20) p -= 0x20000000u;
                }
            }
        }
    }
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other)
{
    if (!m_valid || other == nullptr || !other->m_valid) return;
    const int w = std::min(m_width, other->m_width), h = std::min(m_height, other->m_height);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t o = other->Pixel(x, y);
            // The plain average of the three colours; the other's own alpha plays no part. 0x80,
            // 0x40 and 0x20 give 224 / 3 = 74, so an alpha of 255 drops to 74 while one of 50
            // stays.
            const uint32_t intensity = (((o >> 16) & 0xFF) + ((o >> 8) & 0xFF) + (o & 0xFF)) / 3;
            uint32_t& p = m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
            p = (p & 0xFFFFFFu) | std::min(AlphaOf(p), intensity) << 24;
        }
    }
}

void CBitmap32::Stretch(int32_t width, int32_t height)
{
    if (!m_valid || width < 1 || height < 1 || (width == m_width && height == m_height)) return;
    std::vector<uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Rounding down keeps the source row inside the old height. Going from 2 rows to 4 reads
        // rows 0, 0, 1, 1, and from 4 to 2 reads 0 and 2.
        const auto sy = static_cast<int>(std::floor(static_cast<double>(y) * m_height / height));
        for (int x = 0; x < width; ++x) {
            const auto sx = static_cast<int>(std::floor(static_cast<double>(x) * m_width / width));
            out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = Pixel(sx, sy);
        }
    }
    // Pixel reads the old array with the old size, so all three are replaced only after the loops.
    m_pixels = std::move(out);
    m_width = width;
    m_height = height;
}

TBitmap* CBitmap32::CreateTBitmap() const
{
    TBitmap* bitmap = TBitmap_New();
    // Size and format come before the first Lock, which builds the block from them.
    bitmap->SetWidth(m_width);
    bitmap->SetHeight(m_height);
    bitmap->SetFormat(7);
    for (int y = 0; y < m_height; ++y) {
        uint8_t* row = nullptr;
        int pitch = 0;
        bitmap->Lock(y, &row, &pitch);
        for (int x = 0; x < m_width; ++x) {
            const uint32_t p = Pixel(x, y);
            // Red goes first here, whereas the constructor from an IBitmap reads blue first; a
            // round trip through both exchanges the two colours.
            row[x * 4] = static_cast<uint8_t>(p >> 16);
            row[x * 4 + 1] = static_cast<uint8_t>(p >> 8);
            row[x * 4 + 2] = static_cast<uint8_t>(p);
            row[x * 4 + 3] = static_cast<uint8_t>(p >> 24);
        }
        bitmap->Unlock();
    }
    return bitmap;
}
