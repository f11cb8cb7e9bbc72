#pragma once
// Colour conversion: script colours are 0xBBGGRR (red in the low byte),
// device colours 0xAARRGGBB. Colour records are {blue, green, red}; HSV
// records {hue, saturation, value}, each 0..255 (hue 255 = 360 degrees).

#include <cstdint>

struct ColourRecord {
    uint8_t blue, green, red;
};
struct HSVRecord {
    uint8_t hue, saturation, value;
};

uint32_t GR_ColourAlpha(uint32_t colour, float alpha);
uint8_t GR_AlphaToByte(float alpha);
uint32_t GR_ColourToARGB(uint32_t colour, uint8_t alpha);
uint32_t GR_ColourWithAlpha(uint32_t colour, uint8_t alpha);
void GR_Colour_SetRGB(ColourRecord& record, uint8_t red, uint8_t green, uint8_t blue);
void GR_MakeHSV(HSVRecord& record, uint8_t hue, uint8_t saturation, uint8_t value);
uint32_t GR_Colour_ToInt(const ColourRecord& record);
HSVRecord GR_ColourToHSV(const ColourRecord& record);
ColourRecord GR_HSVToRGB(const HSVRecord& record);
HSVRecord GR_ColourGetHSV(uint32_t colour);
uint32_t GR_HSVToColour(const HSVRecord& record);
uint32_t GR_MergeColour(uint32_t a, uint32_t b, double t);
uint32_t GR_LerpColour(uint32_t a, uint32_t b, float t);
uint32_t CBitmap32_MergeColour(uint32_t a, uint32_t b, double t);
