#pragma once
// Text layout: a UTF-8 text becomes lines (at line breaks and, given a width,
// by word wrapping) that are measured and drawn with the current font,
// alignment, colour and alpha, optionally scaled and rotated or with a
// four-colour gradient. Measuring and drawing split the same way, so a text
// measured and a text drawn break at the same places. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontCV;

// The lines of a text: one UTF-16 buffer with a 0 written at each line's
// end, and the start of each line in it.
struct TextLines {
    std::vector<uint16_t> buffer;
    std::vector<size_t> starts;
    const uint16_t* Line(size_t i) const { return buffer.data() + starts[i]; }
    size_t Count() const { return starts.size(); }
};

// A negative width means no wrapping.
void GR_Text_SplitLines(const char* text, int maxWidth, CFontCV* font, TextLines& lines);

// Text state: the current font (-1: the default), the alignments (0 left or
// top, 1 centre or middle, 2 right or bottom).
void GR_Text_SetFont(int32_t font);
int32_t GR_Text_GetFont();
void GR_Text_SetHAlign(int32_t align);
void GR_Text_SetVAlign(int32_t align);
int32_t GR_Text_GetHAlign();
int32_t GR_Text_GetVAlign();
// Font -1, alignments 0, the draw colour and alpha back to opaque black.
void GR_Text_Reset();
// Also deletes the default font.
void GR_Text_Free();
// The current font when it exists, else the default font.
CFontCV* GR_Text_FontInUse();

// A negative separation means the font's maximum glyph height.
int GR_Text_Width(const char* text, int separation, int maxWidth);
int GR_Text_Height(const char* text, int separation, int maxWidth);
void GR_Text_Draw(float x, float y, const char* text, int separation, int maxWidth);
void GR_Text_DrawTransformed(float x, float y, const char* text, int separation, int maxWidth, float xscale, float yscale,
                             float angle);
void GR_Text_DrawColour(float x, float y, const char* text, int separation, int maxWidth, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint32_t c4, float alpha);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int separation, int maxWidth, float xscale, float yscale,
                                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
