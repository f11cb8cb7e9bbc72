/*
 * Converts colours between the script's integer form, the device's integer form, byte records and
 * HSV, and blends two colours channel by channel. The integer HSV functions unpack to a record,
 * convert in floats and pack again. The functions keep no state. The three blends differ in the
 * precision of their arithmetic, so they can round differently.
 */
#include "runner/graphics/colour.h"

#include <algorithm>
#include <cmath>

namespace {

uint8_t ToByte(double value)
{
    // Truncates, so callers add 0.5 first to round to the nearest byte.
    const int v = static_cast<int>(value);
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

uint32_t GR_ColourAlpha(uint32_t colour, float alpha)
{
    int a = static_cast<int>(alpha * 255.0f);
    a = std::clamp(a, 0, 255);
    // Swaps red and blue and drops the input's top byte: 0x0000FF with alpha 0.5 gives 127 and so
    // 0x7FFF0000.
    return static_cast<uint32_t>(a) << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

uint8_t GR_AlphaToByte(float alpha)
{
    if (alpha > 1.0f) return 255;
    if (alpha < 0.0f) return 0;
    return static_cast<uint8_t>(alpha * 255.0f);
}

uint32_t GR_ColourToARGB(uint32_t colour, uint8_t alpha)
{
    return static_cast<uint32_t>(alpha) << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// Keeps the channel order, unlike GR_ColourToARGB, and replaces the top byte.
uint32_t GR_ColourWithAlpha(uint32_t colour, uint8_t alpha) { return static_cast<uint32_t>(alpha) << 24 | (colour & 0xFFFFFF); }

void GR_Colour_SetRGB(ColourRecord& record, uint8_t red, uint8_t green, uint8_t blue) { record = ColourRecord{blue, green, red}; }

void GR_MakeHSV(HSVRecord& record, uint8_t hue, uint8_t saturation, uint8_t value) { record = HSVRecord{hue, saturation, value}; }

uint32_t GR_Colour_ToInt(const ColourRecord& record)
{
    return static_cast<uint32_t>(record.blue) << 16 | static_cast<uint32_t>(record.green) << 8 | record.red;
}

HSVRecord GR_ColourToHSV(const ColourRecord& record)
{
    const float r = record.red / 255.0f, g = record.green / 255.0f, b = record.blue / 255.0f;
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    const float v = max;
    // Black has no saturation, and the test avoids dividing by zero. Greys get 0 as well and keep
    // hue 0.
    const float s = max == 0.0f ? 0.0f : (max - min) / max;
    float h = 0.0f;
    if (s != 0.0f) {
        const float d = max - min;
        // The largest channel picks the third of the circle, with red winning ties. Pure blue
        // gives 240 degrees, stored as 170. Magenta gives -60, wraps to 300 and is stored as 213.
        if (r == max) h = 60.0f * (g - b) / d;
        else if (g != max) h = 60.0f * (r - g) / d + 240.0f;
        else h = 60.0f * (b - r) / d + 120.0f;
        if (h < 0.0f) h += 360.0f;
    }
    return HSVRecord{ToByte(h * 255.0f / 360.0f + 0.5f), ToByte(s * 255.0f + 0.5f), ToByte(v * 255.0f + 0.5f)};
}

ColourRecord GR_HSVToRGB(const HSVRecord& record)
{
    const float s = record.saturation / 255.0f, v = record.value / 255.0f;
    float r = v, g = v, b = v;
    if (s != 0.0f) {
        float h = record.hue * 360.0f / 255.0f;
        // Hue 255 is the full circle, the same red as hue 0; without the wrap it would fall into
        // the last sector with index 6.
        if (h == 360.0f) h = 0.0f;
        h /= 60.0f;
        // The whole part is the 60-degree sector, and f is the position inside it. Hue 170 is 240
        // degrees, so sector 4 with f 0, which at full saturation and value gives pure blue.
        const int i = static_cast<int>(h);
        const float f = h - static_cast<float>(i);
        const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
        switch (i) {
        case 0: r = v; g = t; b = p; break;
        case 1: r = q; g = v; b = p; break;
        case 2: r = p; g = v; b = t; break;
        case 3: r = p; g = q; b = v; break;
        case 4: r = t; g = p; b = v; break;
        default: r = v; g = p; b = q; break;
        }
    }
    return ColourRecord{ToByte(b * 255.0f + 0.5f), ToByte(g * 255.0f + 0.5f), ToByte(r * 255.0f + 0.5f)};
}

HSVRecord GR_ColourGetHSV(uint32_t colour)
{
    const ColourRecord record{static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)};
    return GR_ColourToHSV(record);
}

uint32_t GR_HSVToColour(const HSVRecord& record) { return GR_Colour_ToInt(GR_HSVToRGB(record)); }

uint32_t GR_MergeColour(uint32_t a, uint32_t b, double t)
{
    // The float weight matters at halves: channel 255 blended towards 0 with t 0.1 gives 229 here
    // but 230 in CBitmap32_MergeColour.
    const auto inverse = static_cast<float>(1.0 - t);
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        // Expects t in 0..1. Channels are not clamped, and a result above 255 would run into the
        // next channel's bits. The top byte of the result stays 0.
        out |= static_cast<uint32_t>(std::lround(ca * inverse + cb * t)) << shift;
    }
    return out;
}

uint32_t GR_LerpColour(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const auto ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
        out |= static_cast<uint32_t>(std::lround(cb * t + ca * (1.0f - t))) << shift;
    }
    return out;
}

uint32_t CBitmap32_MergeColour(uint32_t a, uint32_t b, double t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= static_cast<uint32_t>(std::lround(ca * (1.0 - t) + cb * t)) << shift;
    }
    return out;
}
