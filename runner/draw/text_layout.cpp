/*
 * Splits text into lines, measures them and draws them one by one with the font in use. Measuring
 * and drawing both start in Prepare, which fills one shared line buffer; DrawStraight and
 * DrawTurned then place the lines by the current alignment and hand each to a callback that makes
 * the font call. Because the buffer is shared, the lines of one text are gone as soon as the next
 * is prepared, so a callback must not measure or draw other text through these functions. Font and
 * alignment are file state, while colour and alpha belong to the draw state.
 */
#include "runner/draw/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "runner/asset/font.h"
#include "runner/core/game_data.h"
#include "runner/core/text_utils.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/draw_state.h"
#include "runner/script/utf8.h"

namespace {

constexpr uint16_t kCR = 13, kLF = 10, kSpace = 32;

// -1 means that no font is chosen.
int32_t g_Font = -1;
// 0 is left, 1 centre and 2 right; for the vertical one below, 0 is top, 1 middle and 2 bottom.
int32_t g_HAlign = 0;
int32_t g_VAlign = 0;

// Ends the line by writing a 0 over the unit at end, so each line is a terminated run inside the
// one buffer. end may equal the text length, hence the buffer needs one unit more than the text.
void AddLine(TextLines& lines, size_t start, size_t end)
{
    lines.buffer[end] = 0;
    lines.starts.push_back(start);
}

// "ab", CR, LF, "cd" gives lines starting at 0 and 4. A break at the very end gives a last empty
// line: "ab" and LF has lines at 0 and 3.
void SplitAtBreaks(TextLines& lines, size_t n)
{
    std::vector<uint16_t>& b = lines.buffer;
    size_t i = 0;
    for (;;) {
        const size_t s = i;
        while (i < n && b[i] != kCR && b[i] != kLF) ++i;
        if (i >= n) {
            AddLine(lines, s, i);
            return;
        }
        // Must be read before AddLine overwrites the break with 0, or the pair test below could
        // not work.
        const uint16_t ended = b[i];
        AddLine(lines, s, i);
        ++i;
        // A CR LF or LF CR pair is one break.
        if (i < n && ((ended == kLF && b[i] == kCR) || (ended == kCR && b[i] == kLF))) ++i;
    }
}

void SplitWrapped(TextLines& lines, size_t n, int width, CFontCV* font)
{
    std::vector<uint16_t>& b = lines.buffer;
    size_t s = 0;
    while (s < n) {
        size_t i = s;
        while (i < n && b[i] == kSpace) ++i;
        // Spaces that lead the line have been passed already and add nothing to the measured
        // width, though they stay part of the line.
        long sum = 0;
        while (sum < width && i < n && b[i] != kCR) sum += font->GetAdvance(b[i++]);
        // Only a character that went past the width is given back; an exact fit is kept. With
        // advances of 10 and a width of 25 the sum reaches 30 after three characters, so two
        // remain.
        if (sum > width) --i;
        if (i < n && b[i] == kCR) {
            // Added even when empty, so a blank line in the text survives. The wrapped case
            // further down drops empty lines.
            AddLine(lines, s, i);
            s = i + 1;
            continue;
        }
        // A first character wider than the width ends the splitting.
        if (i == s) return;
        if (i < n && b[i] != kSpace) {
            // The line ended inside a word, so go back to the space before it. For "aa bb" with
            // advances of 10 and a width of 40, i stops at 4, j goes back to 2, and the lines are
            // "aa" and "bb".
            size_t j = i;
            while (j > s && b[j] != kSpace) --j;
            if (j > s) {
                i = j;
            } else {
                // One word wider than the width is a line of its own.
                while (i < n && b[i] != kSpace && b[i] != kCR) ++i;
            }
        }
        // Trailing spaces are dropped but only the first is skipped: the rest
        // lead the next line.
        while (i > s && b[i - 1] == kSpace) --i;
        if (i > s) AddLine(lines, s, i);
        // Moves on by at least one unit even if no line was added, so a run of spaces cannot hold
        // the loop.
        s = i + 1;
    }
}

// lines refers to the shared buffer and not to a copy, so this is valid only until the next
// Prepare.
struct Prepared {
    CFontCV* font;
    const TextLines& lines;
    int sep;
};

// One text is laid out at a time, so its lines reuse one set of buffers.
TextLines g_Lines;
// Holds text with '#' breaks, because the conversion edits its characters in place.
std::string g_Copy;

Prepared Prepare(const char* text, int separation, int maxWidth)
{
    Prepared p{GR_Text_FontInUse(), g_Lines, separation};
    GR_Text_SplitLines(text, maxWidth, p.font, g_Lines);
    // A negative separation means the font's own line height; 0 is kept and puts all lines at the
    // same place.
    if (p.sep < 0) p.sep = p.font->GetMaxHeight();
    return p;
}

int AlignOffset(int width)
{
    if (g_HAlign == 1) return -(width / 2);
    if (g_HAlign == 2) return -width;
    return 0;
}

}  // namespace

void GR_Text_SplitLines(const char* text, int maxWidth, CFontCV* font, TextLines& lines)
{
    // clear() keeps the storage, so repeated texts need no new allocation once the buffers have
    // grown.
    lines.buffer.clear();
    lines.starts.clear();
    if (text == nullptr) return;
    const bool version2 = GameData_Get().runtimeVersion2;
    // Text of plain ASCII with no '#' that breaks a line (the usual text) is
    // its own UTF-16, one unit a byte.
    size_t count = 0;
    bool breaks = false;
    // Reaching the terminator means the quick path applies. The first byte of 0x80 or above, or a
    // '#' that counts as a break, stops the scan and sends the text to the full decoding.
    while (text[count] != 0) {
        const auto byte = static_cast<unsigned char>(text[count]);
        if (byte >= 0x80 || (byte == '#' && !version2)) break;
        breaks = breaks || byte == kCR || byte == kLF;
        ++count;
    }
    if (text[count] == 0) {
        lines.buffer.resize(count + 1);
        for (size_t i = 0; i < count; ++i) lines.buffer[i] = static_cast<unsigned char>(text[i]);
        lines.buffer[count] = 0;
        // Empty text has no lines at all, not one empty line, so its height is 0.
        if (count == 0) return;
        // One line with nothing to split it.
        if (!breaks && (maxWidth < 0 || font == nullptr)) {
            lines.starts.push_back(0);
            return;
        }
    } else {
        // '#' is a line break only before the second runtime version; a text
        // without one is read as it is, no copy made.
        const char* at = text;
        int n = 0;
        if (!version2 && std::strchr(text, '#') != nullptr) {
            g_Copy.assign(text);
            n = String_HashToNewline(g_Copy.data(), false);
            at = g_Copy.c_str();
        } else {
            n = String_CountCharacters(text);
        }
        // Filled with zeros and one unit longer than the text, which leaves room for the
        // terminator of the last line. A negative count is treated as empty.
        lines.buffer.assign(static_cast<size_t>(std::max(n, 0)) + 1, 0);
        count = 0;
        while (count < static_cast<size_t>(std::max(n, 0))) {
            const uint16_t c = UTF8_GetChar(&at);
            // The text may end before the announced number of characters; count then holds what
            // was really decoded.
            if (c == 0) break;
            lines.buffer[count++] = c;
        }
    }
    if (count == 0) return;
    if (maxWidth < 0 || font == nullptr) {
        SplitAtBreaks(lines, count);
    } else {
        SplitWrapped(lines, count, maxWidth, font);
    }
}

void GR_Text_SetFont(int32_t font)
{
    // An id that does not exist is not remembered: the choice falls back to -1.
    if (Font_Exists(font)) {
        g_Font = font;
    } else {
        g_Font = -1;
        GR_Text_DefaultFont();
    }
}

int32_t GR_Text_GetFont() { return g_Font; }
// Anything outside 0 to 2 becomes 0, so the alignment tests in this file need no further case.
void GR_Text_SetHAlign(int32_t align) { g_HAlign = align >= 0 && align <= 2 ? align : 0; }
void GR_Text_SetVAlign(int32_t align) { g_VAlign = align >= 0 && align <= 2 ? align : 0; }
int32_t GR_Text_GetHAlign() { return g_HAlign; }
int32_t GR_Text_GetVAlign() { return g_VAlign; }

// Also puts the draw colour back to black and the draw alpha to 1, which affects more than text.
void GR_Text_Reset()
{
    g_Font = -1;
    g_HAlign = g_VAlign = 0;
    GR_Draw_SetColour(0);
    GR_Draw_SetAlpha(1.0f);
}

void GR_Text_Free()
{
    // Assigning new objects gives up the storage that clear() would keep.
    g_Lines = TextLines{};
    g_Copy = std::string{};
    GR_Text_FreeDefaultFont();
    GR_Text_Reset();
}

CFontCV* GR_Text_FontInUse()
{
    // Looked up on each use and not cached, so a chosen font that no longer exists gives way to
    // the default one.
    CFontCV* font = Font_Data(g_Font);
    return font != nullptr ? font : GR_Text_DefaultFont();
}

int GR_Text_Width(const char* text, int separation, int maxWidth)
{
    Prepared p = Prepare(text, separation, maxWidth);
    int width = 0;
    // The widest line decides; a text without lines is 0 wide.
    for (size_t i = 0; i < p.lines.Count(); ++i) width = std::max(width, p.font->TextWidth(p.lines.Line(i)));
    return width;
}

int GR_Text_Height(const char* text, int separation, int maxWidth)
{
    Prepared p = Prepare(text, separation, maxWidth);
    const int n = static_cast<int>(p.lines.Count());
    // The last line counts with the font's height and not the separation: 3 lines of height 20 at
    // separation 30 give 20 + 30 * 2 = 80.
    return n == 0 ? 0 : p.font->GetMaxHeight() + p.sep * (n - 1);
}

namespace {

template <typename DrawLine>
void DrawStraight(float x, float y, const char* text, int separation, int maxWidth, DrawLine drawLine)
{
    Prepared p = Prepare(text, separation, maxWidth);
    const int n = static_cast<int>(p.lines.Count());
    // The block is taken as one separation per line, unlike GR_Text_Height. The half is a whole
    // number: 3 lines at 15 move up by 45 / 2 = 22.
    if (g_VAlign == 1) y -= static_cast<float>(p.sep * n / 2);
    if (g_VAlign == 2) y -= static_cast<float>(p.sep * n);
    for (size_t i = 0; i < p.lines.Count(); ++i) {
        const uint16_t* line = p.lines.Line(i);
        // A left-aligned line needs no measuring.
        if (*line != 0) drawLine(p.font, g_HAlign == 0 ? x : x + static_cast<float>(AlignOffset(p.font->TextWidth(line))), y, line);
        // Also done for an empty line, which is not drawn but keeps its space.
        y += static_cast<float>(p.sep);
    }
}

template <typename DrawLine>
void DrawTurned(float x, float y, const char* text, int separation, int maxWidth, float xscale, float yscale, float angle,
                DrawLine drawLine)
{
    Prepared p = Prepare(text, separation, maxWidth);
    // From degrees to the radians that sin and cos expect.
    const float a = angle * 3.1415927f / 180.0f;
    const float s = std::sin(a), c = std::cos(a);
    // The way from one line to the next, turned with the text: at 0 degrees it is straight down by
    // the scaled separation, at 90 degrees it lies entirely along x.
    const float stepX = s * yscale * static_cast<float>(p.sep), stepY = c * yscale * static_cast<float>(p.sep);
    const float n = static_cast<float>(p.lines.Count());
    if (g_VAlign == 1) {
        // Worked out in floats, so 3 lines at 15 move by 22.5 here where DrawStraight moves by 22.
        x -= stepX * n / 2.0f;
        y -= stepY * n / 2.0f;
    }
    if (g_VAlign == 2) {
        x -= stepX * n;
        y -= stepY * n;
    }
    for (size_t i = 0; i < p.lines.Count(); ++i) {
        const uint16_t* line = p.lines.Line(i);
        if (*line != 0) {
            const float width = static_cast<float>(p.font->TextWidth(line)) * xscale;
            // The offset runs along the line's own direction. Right-aligned text 50 wide at 90
            // degrees has o = -50, which leaves x as it is and adds 50 to y.
            const float o = g_HAlign == 1 ? -width / 2.0f : g_HAlign == 2 ? -width : 0.0f;
            drawLine(p.font, x + o * c, y - o * s, line);
        }
        x += stepX;
        y += stepY;
    }
}

}  // namespace

void GR_Text_Draw(float x, float y, const char* text, int separation, int maxWidth)
{
    // Begin and end must stay paired around the drawing; of the four draw functions only this one
    // is timed.
    Debug_TimingBegin(0xFFFF00u, "Text");
    // Read once, so all lines of the text share one colour and alpha.
    const uint32_t colour = GR_Draw_GetColour();
    const float alpha = GR_Draw_GetAlpha();
    DrawStraight(x, y, text, separation, maxWidth,
                 [&](CFontCV* font, float lx, float ly, const uint16_t* line) { font->Draw(lx, ly, line, colour, alpha); });
    Debug_TimingEnd();
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int separation, int maxWidth, float xscale, float yscale,
                             float angle)
{
    const uint32_t colour = GR_Draw_GetColour();
    const float alpha = GR_Draw_GetAlpha();
    // Scale and angle are needed twice: DrawTurned uses them to place each line's start, and the
    // font uses them to turn the characters.
    DrawTurned(x, y, text, separation, maxWidth, xscale, yscale, angle, [&](CFontCV* font, float lx, float ly, const uint16_t* line) {
        font->DrawTransformed(lx, ly, line, xscale, yscale, angle, colour, alpha);
    });
}

void GR_Text_DrawColour(float x, float y, const char* text, int separation, int maxWidth, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint32_t c4, float alpha)
{
    // Each line gets the same four colours, so they apply per line and are not spread over the
    // whole block.
    DrawStraight(x, y, text, separation, maxWidth, [&](CFontCV* font, float lx, float ly, const uint16_t* line) {
        font->DrawColour(lx, ly, line, c1, c2, c3, c4, alpha);
    });
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int separation, int maxWidth, float xscale, float yscale,
                                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    DrawTurned(x, y, text, separation, maxWidth, xscale, yscale, angle, [&](CFontCV* font, float lx, float ly, const uint16_t* line) {
        font->DrawTransformedColour(lx, ly, line, xscale, yscale, angle, c1, c2, c3, c4, alpha);
    });
}
