/*
 * Builds fonts from three sources (the FONT chunk, font files and sprite frames) and draws lines
 * of text with them. Each source fills a CFontCV with glyph records sorted by character, which
 * FindGlyph looks up and the draw methods walk with a pen, one glyph's shift at a time. The pixels
 * come from a texture page, a glyph atlas or the sprite itself, and ink boxes, where a font has
 * them, let blank parts of glyphs go undrawn. The font table hands out indexes that stay fixed: a
 * deleted font leaves an empty slot behind. Font_Init has to run before fonts are added, since it
 * also sets up the font-file library. The built-in font lives outside the table and gets its
 * texture again whenever the slot no longer holds it.
 */
#include "runner/asset/font.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runner/asset/default_font_data.h"
#include "runner/asset/font_atlas.h"
#include "runner/asset/sprite.h"
#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/draw/sprite_draw.h"
#include "runner/graphics/bitmap32.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/tpage_draw.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/script/runtime_error.h"
#include "runner/script/utf8.h"

namespace {

// The character looked up when a font lacks the one asked for. A font without this one too skips
// the character, and the pen does not move.
constexpr uint16_t kReplacementBox = 0x25AF;
// The fixed part of a font entry: the last field, the glyph count, is at +40, and the u32 glyph
// offsets start right behind it.
constexpr size_t kFontEntrySize = 44;
// Seven 16-bit fields and a count of kerning pairs at +14; the pairs, 4 bytes each, follow the
// record.
constexpr size_t kGlyphRecordSize = 16;
// 256 entries of 16 bits, one for each byte value.
constexpr size_t kCharacterTableSize = 512;

// Fonts hold texture slots: never destroyed (see the texture table's header).
std::vector<std::unique_ptr<CFontCV>>& g_Fonts = *new std::vector<std::unique_ptr<CFontCV>>;
std::vector<uint16_t> g_CharacterTable;  // the FONT chunk's byte-to-character table
// Read when a font is added, as is the texture size below; a change does not reach fonts already
// made.
bool g_AddAntiAlias = true;
int32_t g_DynamicTextureSize = 1024;
std::unique_ptr<CFontCV>& g_DefaultFont = *new std::unique_ptr<CFontCV>;
// The device texture last made for the default font. GR_Text_DefaultFont compares it with what the
// slot holds to notice that the texture is gone.
DeviceTexture* g_DefaultTexture = nullptr;

// The readers put values together byte by byte, so records need no alignment in the container and
// the host's byte order does not matter.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
// The top byte is made unsigned before its shift, so that a value of 0x80 or more is not shifted
// into an int's sign bit.
uint32_t U32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24); }
float F32(const uint8_t* p)
{
    const uint32_t bits = U32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A text reference of the container: the text must end inside it.
bool ContainerText(std::span<const uint8_t> container, uint32_t offset, std::string& out)
{
    out.clear();
    // Offset 0 stands for no text: it succeeds with an empty string.
    if (offset == 0) return true;
    if (offset >= container.size()) return false;
    // The search stops at the container's end, so a text with no terminator fails instead of being
    // read past the data.
    const void* end = std::memchr(container.data() + offset, 0, container.size() - offset);
    if (end == nullptr) return false;
    out.assign(reinterpret_cast<const char*>(container.data() + offset), static_cast<const uint8_t*>(end) - (container.data() + offset));
    return true;
}

std::string Hex(uint64_t value)
{
    // Room for the longest result: "0x", 16 digits and the terminator take 19 characters.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

bool ByCharacter(const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; }

// The tallest glyph cell, unscaled; 0 for a font with no glyphs.
void ComputeMaxHeight(CFontCV& font)
{
    font.m_maxHeight = 0;
    for (const FontGlyph& g : font.m_glyphs) font.m_maxHeight = std::max<int32_t>(font.m_maxHeight, g.height);
}

// Reads one font entry; the message names what is wrong.
bool LoadEntry(std::span<const uint8_t> container, uint64_t chunkStart, uint64_t chunkEnd, uint32_t entry, CFontCV& font,
               std::string& why)
{
    // The sum is made in 64 bits, as a 32-bit one could wrap for an entry near the top of the
    // range. Passing this check also keeps the subtraction in the glyph count's check from going
    // below zero.
    if (uint64_t{entry} + kFontEntrySize > chunkEnd) {
        why = "its entry runs past the end of the chunk";
        return false;
    }
    const uint8_t* e = container.data() + entry;
    if (!ContainerText(container, U32(e), font.m_name)) {
        why = "its name lies outside the data";
        return false;
    }
    if (!ContainerText(container, U32(e + 4), font.m_family)) {
        why = "its family name lies outside the data";
        return false;
    }
    font.m_size = static_cast<int32_t>(U32(e + 8));
    font.m_bold = U32(e + 12) != 0;
    font.m_italic = U32(e + 16) != 0;
    // Three fields share this word: the first character in the low 16 bits, the character set in
    // the next 8, and the anti-alias level plus one in the top 8. A zero in either of the upper
    // two keeps the default from Clear. For example 0x02000020 gives first character 32, the
    // default character set and level 1.
    const uint32_t word = U32(e + 20);
    font.m_first = static_cast<int32_t>(word & 0xFFFF);
    if ((word >> 16 & 0xFF) != 0) font.m_charset = static_cast<int32_t>(word >> 16 & 0xFF);
    if ((word >> 24) != 0) font.m_antiAlias = static_cast<int32_t>(word >> 24) - 1;
    font.m_last = static_cast<int32_t>(U32(e + 24));
    font.m_pageOffset = U32(e + 28);
    if (font.m_pageOffset != 0) {
        // The whole page record has to fit, as PageEntry later resolves the offset to a record and
        // the glyph checks below need its size.
        if (uint64_t{font.m_pageOffset} + sizeof(TPageEntry) > container.size()) {
            why = "its texture-page entry at " + Hex(font.m_pageOffset) + " lies outside the data";
            return false;
        }
        // The page entry's own width and height, which bound the glyph rectangles below. A font
        // without a page entry has no such bound, and its glyphs are checked for negative values
        // alone.
        font.m_textureWidth = I16(container.data() + font.m_pageOffset + 4);
        font.m_textureHeight = I16(container.data() + font.m_pageOffset + 6);
    }
    font.m_xscale = F32(e + 32);
    font.m_yscale = F32(e + 36);
    // An infinite or undefined scale would spread through the pen position to every later glyph of
    // a line.
    if (!std::isfinite(font.m_xscale) || !std::isfinite(font.m_yscale)) {
        why = "its scale is not a number";
        return false;
    }
    const uint32_t count = U32(e + 40);
    // The count is held against the room left, 4 bytes for each offset: with 100 bytes after the
    // fixed part, at most 25 glyphs pass. This also bounds the reserve below, so a bad count
    // cannot ask for a huge allocation.
    if (uint64_t{count} > (chunkEnd - entry - kFontEntrySize) / 4) {
        why = "its glyph count " + std::to_string(count) + " runs past the end of the chunk";
        return false;
    }
    font.m_glyphs.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = U32(e + kFontEntrySize + 4 * size_t{i});
        if (at < chunkStart || uint64_t{at} + kGlyphRecordSize > chunkEnd) {
            why = "glyph " + std::to_string(i) + " at " + Hex(at) + " lies outside the chunk";
            return false;
        }
        const uint8_t* g = container.data() + at;
        const uint16_t pairs = U16(g + 14);
        // The pairs are measured but not kept: the advance of a glyph comes from its shift alone.
        if (uint64_t{at} + kGlyphRecordSize + 4 * uint64_t{pairs} > chunkEnd) {
            why = "the kerning table of glyph " + std::to_string(i) + " (" + std::to_string(pairs) + " pairs) runs past the end of the chunk";
            return false;
        }
        // The record's order is character, x, y, width, height, shift, offset. Shift is the pen's
        // step to the next glyph, and offset moves the glyph sideways from the pen.
        FontGlyph glyph{U16(g), I16(g + 2), I16(g + 4), I16(g + 6), I16(g + 8), I16(g + 10), I16(g + 12)};
        // The additions are done as int, so two large 16-bit values cannot wrap round and pass as
        // a small sum.
        if (glyph.width < 0 || glyph.height < 0 || glyph.x < 0 || glyph.y < 0 ||
            (font.m_pageOffset != 0 &&
             (glyph.x + glyph.width > font.m_textureWidth || glyph.y + glyph.height > font.m_textureHeight))) {
            why = "glyph " + std::to_string(i) + " (character " + std::to_string(glyph.character) + ") lies outside its page";
            return false;
        }
        font.m_glyphs.push_back(glyph);
    }
    // FindGlyph's binary search needs this order. The sort is stable, so of several records for
    // one character the first in the file stays in front and is the one found.
    std::stable_sort(font.m_glyphs.begin(), font.m_glyphs.end(), ByCharacter);
    ComputeMaxHeight(font);
    return true;
}

// The opaque columns [left, right) of a sprite frame: a run-time frame's
// bitmap is measured (its own page entry covers the whole frame), a frame of
// the container has them as its page entry's crop. A frame with no opaque
// pixel has an empty extent at its left edge.
bool FrameExtent(const CSprite* sprite, int frame, int& left, int& right)
{
    // A false return leaves left and right untouched; ApplySpriteFont then uses the full sprite
    // width.
    if (frame < 0 || frame >= sprite->m_frameCount) return false;
    const auto f = static_cast<size_t>(frame);
    if (!sprite->HasBorrowedEntries() && f < sprite->m_bitmaps.size() && sprite->m_bitmaps[f] != nullptr) {
        const CBitmap32* bitmap = sprite->m_bitmaps[f];
        if (!bitmap->IsValid()) return false;
        const Bitmap32Bounds b = bitmap->GetOpaqueBounds();
        // Bounds with left beyond right mean that no pixel is opaque.
        if (b.left > b.right) {
            left = right = 0;
        } else {
            left = b.left;
            // The bitmap's right bound is inclusive, the extent's is not: opaque columns 3 to 7
            // give [3, 8).
            right = b.right + 1;
        }
        return true;
    }
    const TPageEntry* entry = sprite->FrameEntry(frame);
    if (entry == nullptr) return false;
    left = entry->xOffset;
    right = entry->xOffset + entry->cropWidth;
    return true;
}

void ApplySpriteFont(CFontCV& font, const CSprite* sprite, const std::vector<uint16_t>& wanted, bool proportional,
                     int32_t separation)
{
    // Character j of the list is shown by frame j, so the list is cut to the number of frames;
    // frames beyond the list get no glyph.
    std::vector<uint16_t> characters = wanted;
    if (characters.size() > static_cast<size_t>(std::max(sprite->m_frameCount, 0))) characters.resize(static_cast<size_t>(sprite->m_frameCount));
    const bool hasSpace = std::find(characters.begin(), characters.end(), uint16_t{' '}) != characters.end();
    int widest = 0;
    for (size_t j = 0; j < characters.size(); ++j) {
        // The full sprite width serves fixed-width fonts and any frame whose extent cannot be
        // told.
        int left = 0, right = sprite->m_width;
        if (proportional) {
            int l = 0, r = 0;
            if (FrameExtent(sprite, static_cast<int>(j), l, r)) {
                left = l;
                right = r;
            }
        }
        FontGlyph g;
        g.character = characters[j];
        // In a sprite font the width field holds the frame number, not a width. The draw loops
        // pass it to the sprite drawing, and it has to travel with the glyph because the sort
        // below takes glyphs out of frame order.
        g.width = static_cast<int16_t>(j);
        g.height = static_cast<int16_t>(sprite->m_height);
        // The step covers the opaque columns and the separation, and the negative offset puts the
        // first opaque column at the pen. With extent [3, 8) and a separation of 2 the shift is 7
        // and the offset -3.
        g.shift = static_cast<int16_t>(separation + right - left);
        g.offset = static_cast<int16_t>(-left);
        // A space's own frame is left out of the widest step, which is wanted just where there is
        // no such frame.
        if (g.character != ' ') widest = std::max<int>(widest, g.shift);
        font.m_glyphs.push_back(g);
    }
    // A font whose characters include no space gets one as wide as the widest step. Its frame
    // number of -1 is not used, since the draw loops skip drawing for a space and only move the
    // pen.
    if (!hasSpace) {
        FontGlyph space;
        space.character = ' ';
        space.width = -1;
        space.height = static_cast<int16_t>(sprite->m_height);
        space.shift = static_cast<int16_t>(widest);
        font.m_glyphs.push_back(space);
    }
    // As in LoadEntry: sorted for the search, and stable so that a character listed twice shows
    // its earlier frame.
    std::stable_sort(font.m_glyphs.begin(), font.m_glyphs.end(), ByCharacter);
    font.m_maxHeight = sprite->m_height;
    font.m_first = font.m_glyphs.empty() ? 0 : font.m_glyphs.front().character;
    font.m_last = font.m_first + static_cast<int32_t>(font.m_glyphs.size());
}

std::vector<uint16_t> DecodeUTF8(const char* text)
{
    std::vector<uint16_t> out;
    // No text gives an empty list, so a sprite font made from it holds just the added space.
    if (text == nullptr) return out;
    const char* at = text;
    while (*at != 0) {
        // UTF8_GetChar moves the pointer on by the bytes it reads, so the loop has no step of its
        // own.
        const uint16_t c = UTF8_GetChar(&at);
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}

// A script colour and alpha in device order (the quad path adds corner ids).
uint32_t DeviceColour(uint32_t colour, float alpha) { return GR_ColourAlpha(colour, alpha); }

}  // namespace

// ---- CFontCV ---------------------------------------------------------------

CFontCV::CFontCV() { Clear(); }

// Clear gives back the atlas, the font-file face and the page entry the font owns.
CFontCV::~CFontCV() { Clear(); }

// A page the font owns comes before the container's. The container offset is resolved anew at each
// call, and the result may be null, so callers check it.
const TPageEntry* CFontCV::PageEntry() const
{
    if (m_ownPage) return m_ownPage.get();
    return m_pageOffset != 0 ? GR_TPage_FromOffset(m_pageOffset) : nullptr;
}

// Without a page entry the texture slot set on the font itself is used, which is -1 when there is
// none.
int CFontCV::TextureSlotId() const
{
    const TPageEntry* page = PageEntry();
    return page != nullptr ? page->page : m_textureId;
}

// Finds a character's glyph without any fallback, or null. Characters below 256 go through a
// table, the others through a binary search, and both need m_glyphs sorted by character.
FontGlyph* CFontCV::FindGlyph(uint16_t character)
{
    if (character < 256) {
        // The table is remade when the glyph storage or its size has changed. A character altered
        // in place is not noticed, so code doing that has to empty m_lookup too.
        if (m_lookupData != m_glyphs.data() || m_lookupSize != m_glyphs.size() || m_lookup.empty()) {
            m_lookup.assign(256, 0);
            // The first of equal characters, as the search finds.
            for (size_t i = m_glyphs.size(); i-- > 0;) {
                if (m_glyphs[i].character < 256) m_lookup[m_glyphs[i].character] = static_cast<int32_t>(i) + 1;
            }
            m_lookupData = m_glyphs.data();
            m_lookupSize = m_glyphs.size();
        }
        // The table holds index + 1, leaving 0 for a missing character: the glyph at index 4 is
        // stored as 5.
        const int32_t at = m_lookup[character];
        return at != 0 ? &m_glyphs[static_cast<size_t>(at - 1)] : nullptr;
    }
    auto it = std::lower_bound(m_glyphs.begin(), m_glyphs.end(), FontGlyph{character}, ByCharacter);
    return it != m_glyphs.end() && it->character == character ? &*it : nullptr;
}

// The look-up for drawing. Unlike GetAdvance it makes sure an atlas font's glyph has been offered
// a cell, so it can change the font and the atlas.
const FontGlyph* CFontCV::GetGlyph(uint16_t character)
{
    FontGlyph* glyph = FindGlyph(character);
    if (glyph == nullptr && character != kReplacementBox) glyph = FindGlyph(kReplacementBox);
    if (glyph == nullptr) return nullptr;
    if (m_atlas) {
        const size_t index = static_cast<size_t>(glyph - m_glyphs.data());
        // m_cells runs parallel to m_glyphs, and a negative entry means the glyph has no cell yet.
        // The glyph is marked as used after that, on every look-up and not just the first.
        if (m_cells[index] < 0) m_atlas->Assign(*this, index);
        m_atlas->Touch(m_cells[index]);
    }
    return glyph;
}

// Falls back to the replacement box just as GetGlyph does, so measured and drawn widths agree, but
// takes no atlas cell: measuring text does not fill the atlas.
int CFontCV::GetAdvance(uint16_t character)
{
    const FontGlyph* glyph = FindGlyph(character);
    if (glyph == nullptr && character != kReplacementBox) glyph = FindGlyph(kReplacementBox);
    return glyph != nullptr ? glyph->shift : 0;
}

// The sum of the steps in unscaled font units. The text ends at a zero, and line breaks get no
// special treatment here.
int CFontCV::TextWidth(const uint16_t* text)
{
    if (text == nullptr) return 0;
    int width = 0;
    for (; *text != 0; ++text) width += GetAdvance(*text);
    return width;
}

// Puts every field back to the state of a new font; the constructor and the destructor both go
// through here.
void CFontCV::Clear()
{
    m_atlas.reset();
    FreeDynamicFace();
    m_name.clear();
    m_family.clear();
    m_size = 12;
    m_bold = m_italic = false;
    // LoadEntry relies on this default and the next when the entry's bytes for them are zero.
    m_charset = 0;
    m_antiAlias = 0;
    m_first = 32;
    m_last = 128;
    m_sprite = -1;
    m_textureWidth = m_textureHeight = 0;
    m_textureId = -1;
    m_pageOffset = 0;
    m_ownPage.reset();
    m_glyphs.clear();
    m_ink.clear();
    m_lookup.clear();
    // Forgetting the storage keeps a later glyph list that happens to land at the same address
    // with the same size from being taken for the old one.
    m_lookupData = nullptr;
    m_lookupSize = 0;
    m_inkDraws.clear();
    m_inkDrawKey = GlyphInkDrawKey{};
    m_cells.clear();
    m_xscale = m_yscale = 1.0f;
    m_margin = 0.0f;
    m_maxHeight = 0;
}

namespace {

// A glyph's rectangle, its top-left corner at (left, top), its width along
// (cosine, -sine) and its height along (sine, cosine), showing [uL, uR] x
// [vT, vB] of the texture. One colour makes a glyph of up to the page
// sprites' largest size one page-sprite record, which the GL device draws as
// a point (one vertex and one primitive to set up instead of four and two);
// a gradient, the corner ids a game's shader reads, or a larger glyph keep
// the quad.
void EmitGlyph(DeviceTexture* texture, float left, float top, float width, float height, float co, float si, float uL, float vT,
               float uR, float vB, const uint32_t colours[4])
{
    const uint32_t c = colours[0];
    // A negative scale gives a negative width or height, so the sizes are compared without their
    // signs.
    const bool small = std::fabs(width) <= BATCH_LARGEST_PAGE_SPRITE && std::fabs(height) <= BATCH_LARGEST_PAGE_SPRITE;
    if (small && colours[1] == c && colours[2] == c && colours[3] == c && !GR_Draw_GetCornerIds()) {
        auto* out = static_cast<DevicePageSprite*>(GR_Batch_AllocVerts(PRIM_PAGESPRITELIST, texture, BATCH_FORMAT_TEXTURED, 1));
        // A page sprite is placed by its centre and half sizes. An unturned 8 x 16 glyph at (10,
        // 20) becomes centre (14, 28) with half sizes 4 and 8.
        const float hw = width * 0.5f, hh = height * 0.5f;
        *out = DevicePageSprite{DeviceSprite{left + hw * co + hh * si, top - hw * si + hh * co, GR_GetDrawDepth(), hw, hh, co, si, c},
                                uL, vT, uR, vB};
        return;
    }
    // The two edges leaving the top-left corner. At a quarter turn (cosine 0, sine 1) an 8 x 16
    // glyph has edges (0, -8) and (16, 0): y grows downwards, so the text runs up the screen.
    const float topX = width * co, topY = -width * si, leftX = height * si, leftY = height * co;
    const QuadPoint corners[4] = {
        {left, top}, {left + topX, top + topY}, {left + topX + leftX, top + topY + leftY}, {left + leftX, top + leftY}};
    GR_Texture_DrawQuad(texture, corners, uL, vT, uR, vB, colours);
}

}  // namespace

// The texture rectangle of one glyph is its cell grown by the margin m.
void CFontCV::DrawGlyphQuad(const FontGlyph& g, float left, float top, float width, float height, float co, float si,
                            const uint32_t colours[4], float m)
{
    // With no live texture in the slot the glyph is dropped without an error.
    const int slotId = TextureSlotId();
    const TextureSlot* slot = GR_Texture_Slot(slotId);
    if (slot == nullptr || slot->texture == nullptr) return;
    // A glyph of a font file without a cell (an atlas too small for one) is not drawn.
    if (m_atlas && g.x < 0) return;
    const TPageEntry* page = PageEntry();
    float uL, vT, uR, vB;
    // Glyph positions count from the page's corner, so the page's place in the texture is added.
    // For a page at x 100, a glyph at x 20 of width 8 and a margin of 0.5, the texels run from
    // 119.5 to 128.5.
    if (page != nullptr) {
        uL = (static_cast<float>(page->x + g.x) - m) * slot->texelWidth;
        uR = (static_cast<float>(page->x + g.x + g.width) + m) * slot->texelWidth;
        vT = (static_cast<float>(page->y + g.y) - m) * slot->texelHeight;
        vB = (static_cast<float>(page->y + g.y + g.height) + m) * slot->texelHeight;
    } else {
        uL = static_cast<float>(g.x) * slot->texelWidth;
        uR = static_cast<float>(g.x + g.width) * slot->texelWidth;
        vT = static_cast<float>(g.y) * slot->texelHeight;
        vB = static_cast<float>(g.y + g.height) * slot->texelHeight;
    }
    EmitGlyph(slot->texture, left, top, width, height, co, si, uL, vT, uR, vB, colours);
}

// Draws the part of an unturned glyph between the page texels (u0, v0) and (u1, v1). The caller
// has already matched the screen rectangle to that part and checked that the slot has a texture.
void CFontCV::DrawGlyphPart(const TextureSlot& slot, const TPageEntry& page, float u0, float v0, float u1, float v1,
                            float left, float top, float width, float height, const uint32_t colours[4])
{
    EmitGlyph(slot.texture, left, top, width, height, 1.0f, 0.0f, (static_cast<float>(page.x) + u0) * slot.texelWidth,
              (static_cast<float>(page.y) + v0) * slot.texelHeight, (static_cast<float>(page.x) + u1) * slot.texelWidth,
              (static_cast<float>(page.y) + v1) * slot.texelHeight, colours);
}

namespace {

// Whether a fragment of alpha 0 leaves the target as it was, so that the
// pixels of a glyph's quad that read only blank texels need not be drawn:
// the alpha test drops it, or nothing but the blend, one that adds nothing
// of a source of alpha 0 and keeps the destination whole, writes it. A
// game's shader may draw anything anywhere on the quad.
bool BlankTexelsDrawNothing()
{
    // A shader still waiting to be bound counts as much as a bound one, as the glyphs may yet be
    // drawn with it.
    if (Shader_Pending() != nullptr || Shader_Bound() != nullptr || GR_Draw_GetCornerIds()) return false;
    const CRenderStateManager& rs = g_RenderStateManager;
    if (rs.GetRenderState(RS_ALPHATESTENABLE) != 0) {
        // The test compares the alpha's byte, 0 here, with the reference.
        const uint32_t func = rs.GetRenderState(RS_ALPHAFUNC), ref = rs.GetRenderState(RS_ALPHAREF);
        // Each accepted pair of function and reference turns an alpha of 0 away: some functions do
        // so at any reference, others only while the reference is above 0, or only while it is
        // exactly 0. A failed test settles the question, since a dropped fragment writes nothing
        // at all.
        if (func == 1 || func == 5 || ((func == 3 || func == 7) && ref > 0) || ((func == 2 || func == 6) && ref == 0)) return true;
    }
    // From here on blank fragments do reach the target. One that writes depth or works on the
    // stencil leaves a trace even with no visible colour.
    if (rs.GetRenderState(RS_ZENABLE) != 0 && rs.GetRenderState(RS_ZWRITEENABLE) != 0) return false;
    if (rs.GetRenderState(RS_STENCILENABLE) != 0) return false;
    // Without blending a blank texel would overwrite what lies beneath it.
    if (rs.GetRenderState(RS_ALPHABLENDENABLE) == 0) return false;
    // Source factors zero at a source alpha of 0 (zero, source alpha, saturated
    // source alpha), destination factors one there (one, inverse source alpha).
    const uint32_t source = rs.GetRenderState(RS_SRCBLEND);
    auto keepsDestination = [](uint32_t factor) { return factor == 2 || factor == 6; };
    if (source != 1 && source != 5 && source != 11) return false;
    if (!keepsDestination(rs.GetRenderState(RS_DESTBLEND))) return false;
    // With its own alpha blend, only the destination's factor needs a check: the source adds its
    // alpha of 0 times some factor, which is nothing.
    if (rs.GetRenderState(RS_SEPARATEALPHABLENDENABLE) != 0 && !keepsDestination(rs.GetRenderState(RS_DESTBLENDALPHA))) return false;
    return true;
}

}  // namespace

// The view's rectangle in the room for leaving out the unturned glyphs that
// lie wholly beyond it, as sprites are; none for a turned line or a sprite
// font's sprites (`none`), nor where a projection of the game's own or 3-D
// drawing can put a glyph anywhere.
struct GlyphCull {
    // While this is false Beyond answers false for any rectangle, so nothing is left out.
    bool on = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    explicit GlyphCull(bool none)
    {
        if (none || GR_D3D_GetCustomOrtho() || GR_D3D_Get3DMode()) return;
        // The cull rectangle is brought up to date before it is read, or glyphs would be tested
        // against an earlier view.
        GR_Cull_Update();
        const CullRect r = GR_Cull_WorldRect();
        // A pixel of margin: the rectangle's edges are whole pixels cut from fractions.
        on = true;
        left = static_cast<float>(r.left) - 1.0f, top = static_cast<float>(r.top) - 1.0f;
        right = static_cast<float>(r.right) + 1.0f, bottom = static_cast<float>(r.bottom) + 1.0f;
    }
    // The rectangle from (x0, y0) to (x1, y1), either way round.
    bool Beyond(float x0, float y0, float x1, float y1) const
    {
        // A negative scale swaps the edges, hence the min and max. A rectangle that just touches
        // the edge is kept.
        return on && (std::max(x0, x1) < left || std::min(x0, x1) > right || std::max(y0, y1) < top || std::min(y0, y1) > bottom);
    }
};


// Uses the font's own scale and no turn.
void CFontCV::Draw(float x, float y, const uint16_t* text, uint32_t colour, float alpha)
{
    DrawTransformed(x, y, text, m_xscale, m_yscale, 0.0f, colour, alpha);
}

// Works out all that a glyph's drawing needs apart from the pen's position, so that DrawInkLine
// just adds x and y. It reads scale, margin and page position from m_inkDrawKey, which has to be
// set first.
void CFontCV::MakeInkDraw(size_t index)
{
    const FontGlyph& g = m_glyphs[index];
    GlyphInkDraw& d = m_inkDraws[index];
    // The operations of DrawTransformed's ink path, in its order.
    const float m = std::bit_cast<float>(m_inkDrawKey.margin);
    const float sx = std::bit_cast<float>(m_inkDrawKey.xscale), sy = std::bit_cast<float>(m_inkDrawKey.yscale);
    const float texelWidth = std::bit_cast<float>(m_inkDrawKey.texelWidth), texelHeight = std::bit_cast<float>(m_inkDrawKey.texelHeight);
    const GlyphInk& ink = m_ink[index];
    d.blank = ink.Blank();
    d.off = static_cast<float>(g.offset) * sx;
    const float w = static_cast<float>(g.width) * sx, h = static_cast<float>(g.height) * sy;
    // The margin is added in pixels on the screen but in texels on the page: at scale 2 and margin
    // 0.5, a glyph 8 wide covers 17 pixels and shows 9 texels.
    d.width = w + 2 * m;
    d.height = h + 2 * m;
    const float u0 = static_cast<float>(g.x) - m, v0 = static_cast<float>(g.y) - m;
    const float texelsAcross = static_cast<float>(g.width) + 2 * m, texelsDown = static_cast<float>(g.height) + 2 * m;
    // The cell is cut to the ink and half a texel around it. With g.x 20, width 8, margin 0.5 and
    // ink from 22 to 26, the cell's texels start at 19.5 and those drawn run from 21.5 to 26.5. At
    // scale 1, kx is 1, so the part drawn lies from 2 to 7 pixels into the cell.
    const float iu0 = std::max(u0, static_cast<float>(ink.left) - 0.5f);
    const float iu1 = std::min(u0 + texelsAcross, static_cast<float>(ink.right) + 0.5f);
    const float iv0 = std::max(v0, static_cast<float>(ink.top) - 0.5f);
    const float iv1 = std::min(v0 + texelsDown, static_cast<float>(ink.bottom) + 0.5f);
    const float kx = d.width / texelsAcross, ky = d.height / texelsDown;
    d.inkLeft = (iu0 - u0) * kx;
    d.inkTop = (iv0 - v0) * ky;
    d.inkRight = (iu1 - u0) * kx;
    d.inkBottom = (iv1 - v0) * ky;
    const auto pageX = static_cast<float>(m_inkDrawKey.pageX), pageY = static_cast<float>(m_inkDrawKey.pageY);
    d.u0 = (pageX + iu0) * texelWidth;
    d.v0 = (pageY + iv0) * texelHeight;
    d.u1 = (pageX + iu1) * texelWidth;
    d.v1 = (pageY + iv1) * texelHeight;
    d.advance = static_cast<float>(g.shift) * sx;
    // Marks the record as made for the current key; DrawInkLine makes it again once the stamp has
    // moved on.
    d.stamp = m_inkStamp;
}

// The quick path of DrawTransformed for an unturned line in one colour, from a font with ink boxes
// and no atlas. The layout of each glyph is kept between calls, so a line drawn again at the same
// scale costs little more than adding the pen's position.
void CFontCV::DrawInkLine(float x, float y, const uint16_t* text, float sx, float sy, uint32_t c, const TPageEntry& page,
                          const TextureSlot& slot, const GlyphCull& cull)
{
    // All that the kept layouts depend on. The floats are compared by their bits, so even the
    // slightest change of scale counts as a new key.
    const GlyphInkDrawKey key{m_glyphs.data(),
                              m_glyphs.size(),
                              m_ink.data(),
                              m_ink.size(),
                              page.x,
                              page.y,
                              std::bit_cast<uint32_t>(slot.texelWidth),
                              std::bit_cast<uint32_t>(slot.texelHeight),
                              std::bit_cast<uint32_t>(m_margin),
                              std::bit_cast<uint32_t>(sx),
                              std::bit_cast<uint32_t>(sy)};
    if (!(key == m_inkDrawKey) || m_inkDraws.size() != m_glyphs.size()) {
        m_inkDrawKey = key;
        m_inkDraws.resize(m_glyphs.size());
        // Raising the stamp makes all the kept layouts stale at once, and each is remade when next
        // drawn. When the counter wraps to 0 the old stamps are wiped and it restarts at 1, or a
        // very old layout could match again.
        if (++m_inkStamp == 0) {
            for (GlyphInkDraw& d : m_inkDraws) d.stamp = 0;
            m_inkStamp = 1;
        }
    }
    const uint32_t colours[4] = {c, c, c, c};
    const float m = m_margin;
    const float depth = GR_GetDrawDepth();
    // Page-sprite records are reserved for the rest of the line at once and
    // what is left over given back; the batch splits where one request per
    // glyph would have split it.
    int remaining = 0;
    for (const uint16_t* at = text; *at != 0; ++at) ++remaining;
    DevicePageSprite* out = nullptr;
    int room = 0;
    // The look-up table of the first 256 characters made now, so that it
    // can be read directly below (the glyphs do not change while drawing).
    // What the loop reads is held in locals: the records it writes could
    // otherwise be the font's own fields for all the compiler knows.
    FindGlyph(0);
    // These pointers stay good through the loop: GetGlyph may call FindGlyph, but that remakes the
    // table only when the glyph storage has changed.
    const int32_t* lookup = m_lookup.data();
    const FontGlyph* glyphs = m_glyphs.data();
    GlyphInkDraw* draws = m_inkDraws.data();
    const uint32_t stamp = m_inkStamp;
    const GlyphCull view = cull;
    DeviceTexture* texture = slot.texture;
    for (; *text != 0; ++text, --remaining) {
        const uint16_t character = *text;
        // 0 stands both for a character of 256 or more and for one the font lacks. Both go to
        // GetGlyph, which searches the whole list and falls back to the replacement box.
        const int32_t known = character < 256 ? lookup[character] : 0;
        size_t index = 0;
        if (known != 0) {
            index = static_cast<size_t>(known - 1);
        } else {
            const FontGlyph* g = GetGlyph(character);
            if (g == nullptr) continue;
            index = static_cast<size_t>(g - glyphs);
        }
        if (draws[index].stamp != stamp) MakeInkDraw(index);
        const GlyphInkDraw d = draws[index];
        const float left = x + d.off - m, top = y - m;
        // A blank glyph, or one out of view, takes no record but still moves the pen below.
        if (!d.blank && !view.Beyond(left, top, left + d.width, top + d.height)) {
            const float l = left + d.inkLeft, t = top + d.inkTop;
            const float r = left + d.inkRight, b = top + d.inkBottom;
            const float width = r - l, height = b - t;
            if (std::fabs(width) <= BATCH_LARGEST_PAGE_SPRITE && std::fabs(height) <= BATCH_LARGEST_PAGE_SPRITE) {
                // The count includes the glyph at hand, and no later character needs more than one
                // record, so the request covers the rest of the line. The batch may grant fewer;
                // the next request comes when those are used up.
                if (room == 0) {
                    out = static_cast<DevicePageSprite*>(
                        GR_Batch_AllocVertsUpTo(PRIM_PAGESPRITELIST, texture, BATCH_FORMAT_TEXTURED, remaining, &room));
                }
                // The record's centre, and below the pen's step, by the
                // operations of EmitGlyph and DrawTransformed at cosine 1
                // and sine 0, in their order, so the floats are theirs.
                const float hw = width * 0.5f, hh = height * 0.5f;
                *out++ = DevicePageSprite{DeviceSprite{l + hw * 1.0f + hh * 0.0f, t - hw * 0.0f + hh * 1.0f, depth, hw, hh, 1.0f, 0.0f, c},
                                          d.u0, d.v0, d.u1, d.v1};
                --room;
            } else {
                // EmitGlyph takes vertices from the batch itself, so the unused records have to go
                // back first. The next small glyph then asks for new ones.
                if (room > 0) GR_Batch_ReturnVerts(room);
                room = 0;
                EmitGlyph(texture, l, t, width, height, 1.0f, 0.0f, d.u0, d.v0, d.u1, d.v1, colours);
            }
        }
        x += 1.0f * d.advance;
        y -= 0.0f * d.advance;
    }
    // Skipped glyphs leave records over: a line of five characters with one space may reserve
    // five, write four and give back one.
    if (room > 0) GR_Batch_ReturnVerts(room);
}

// Draws a line with its pen starting at (x, y), turned by an angle in degrees. Sprite fonts,
// turned lines and atlas fonts are handled in the loop; other lines with usable ink boxes go to
// DrawInkLine.
void CFontCV::DrawTransformed(float x, float y, const uint16_t* text, float sx, float sy, float angle, uint32_t colour,
                              float alpha)
{
    if (text == nullptr || *text == 0) return;
    const uint32_t c = DeviceColour(colour, alpha);
    const uint32_t colours[4] = {c, c, c, c};
    // A turn of less than a thousandth of a degree counts as none. Cosine and sine are then
    // exactly 1 and 0, and the cheaper unturned paths apply.
    const bool turned = std::fabs(angle) >= 0.001f;
    const float a = angle * 0.017453292f;
    const float co = turned ? std::cos(a) : 1.0f, si = turned ? std::sin(a) : 0.0f;
    const CSprite* sprite = m_sprite >= 0 ? Sprite_Data(m_sprite) : nullptr;
    // The font holds the sprite's index, not a pointer, and looks it up for each line, so once the
    // sprite is deleted the font draws nothing.
    if (m_sprite >= 0 && sprite == nullptr) return;
    // Where blank pixels draw nothing, a glyph with no ink is skipped and an
    // unturned one drawn only over its ink: the same pixels, fewer of them.
    // Its page and slot are looked up once for the line.
    const TPageEntry* page = PageEntry();
    const TextureSlot* slot = page != nullptr ? GR_Texture_Slot(page->page) : nullptr;
    // The ink boxes are found by glyph index, so they are used only when there is one for each
    // glyph.
    const bool inkOnly = !m_ink.empty() && m_ink.size() == m_glyphs.size() && slot != nullptr && slot->texture != nullptr &&
                         BlankTexelsDrawNothing();
    const GlyphCull cull(turned || sprite != nullptr);
    // Fonts with an atlas stay in the loop below, because GetGlyph has to give each glyph its cell
    // and mark it as used.
    if (inkOnly && !turned && sprite == nullptr && !m_atlas) {
        DrawInkLine(x, y, text, sx, sy, c, *page, *slot, cull);
        return;
    }
    for (; *text != 0; ++text) {
        const FontGlyph* g = GetGlyph(*text);
        if (g == nullptr) continue;
        const float off = static_cast<float>(g->offset) * sx;
        const GlyphInk* ink = inkOnly ? &m_ink[static_cast<size_t>(g - m_glyphs.data())] : nullptr;
        if (sprite != nullptr) {
            // The glyph's width is the frame number here. A space is not drawn even if the sprite
            // has a frame for it.
            if (g->character != ' ') SpriteDraw(sprite, g->width, x + co * off, y - si * off, sx, sy, turned ? angle : 0.0f, colour, alpha);
        } else if (ink != nullptr && ink->Blank()) {
            // Nothing of it would show.
        } else if (!turned) {
            // The margin widens the quad on the screen and its texels on the page alike, so the
            // rim that filtering blends at a glyph's edge is not cut off.
            const float m = m_margin;
            const float w = static_cast<float>(g->width) * sx, h = static_cast<float>(g->height) * sy;
            const float left = x + off - m, top = y - m, width = w + 2 * m, height = h + 2 * m;
            if (cull.Beyond(left, top, left + width, top + height)) {
                // Wholly outside the view.
            } else if (ink == nullptr) {
                DrawGlyphQuad(*g, left, top, width, height, 1.0f, 0.0f, colours, m);
            } else {
                // The quad's texels [g.x - m, g.x + width + m) cut to where a
                // sample reads ink (filtering reaches half a texel beyond it),
                // and its screen rectangle in the same proportion.
                const float u0 = static_cast<float>(g->x) - m, v0 = static_cast<float>(g->y) - m;
                // With no atlas such a line went to DrawInkLine, so this branch serves atlas fonts
                // that have ink boxes. The arithmetic matches MakeInkDraw's, and a change to one
                // belongs in the other, or text would shift with the path it takes.
                const float texelsAcross = static_cast<float>(g->width) + 2 * m, texelsDown = static_cast<float>(g->height) + 2 * m;
                const float iu0 = std::max(u0, static_cast<float>(ink->left) - 0.5f);
                const float iu1 = std::min(u0 + texelsAcross, static_cast<float>(ink->right) + 0.5f);
                const float iv0 = std::max(v0, static_cast<float>(ink->top) - 0.5f);
                const float iv1 = std::min(v0 + texelsDown, static_cast<float>(ink->bottom) + 0.5f);
                const float kx = width / texelsAcross, ky = height / texelsDown;
                const float l = left + (iu0 - u0) * kx, t = top + (iv0 - v0) * ky;
                const float r = left + (iu1 - u0) * kx, b = top + (iv1 - v0) * ky;
                DrawGlyphPart(*slot, *page, iu0, iv0, iu1, iv1, l, t, r - l, b - t, colours);
            }
        } else {
            // A turned glyph is drawn as its whole cell, without margin or ink cut, and the view
            // test does not apply to it.
            DrawGlyphQuad(*g, x + co * off, y - si * off, sx * static_cast<float>(g->width), sy * static_cast<float>(g->height), co, si,
                          colours, 0.0f);
        }
        const float advance = static_cast<float>(g->shift) * sx;
        // The pen follows the turned baseline. With shift 10, scale 2 and an angle of 90 degrees
        // it moves 20 pixels up the screen.
        x += co * advance;
        y -= si * advance;
    }
}

void CFontCV::DrawColour(float x, float y, const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    DrawTransformedColour(x, y, text, m_xscale, m_yscale, 0.0f, c1, c2, c3, c4, alpha);
}

// Like DrawTransformed, with a gradient stretched over the whole line: c1 to c2 along the top from
// left to right, c4 to c3 along the bottom.
void CFontCV::DrawTransformedColour(float x, float y, const uint16_t* text, float sx, float sy, float angle, uint32_t c1,
                                    uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    if (text == nullptr || *text == 0) return;
    const CSprite* sprite = m_sprite >= 0 ? Sprite_Data(m_sprite) : nullptr;
    if (m_sprite >= 0 && sprite == nullptr) return;
    // The line has to be measured before the loop, as each glyph's colours depend on its share of
    // the total width.
    const double total = TextWidth(text);
    const bool turned = std::fabs(angle) >= 0.001f;
    const float a = angle * 0.017453292f;
    const float co = turned ? std::cos(a) : 1.0f, si = turned ? std::sin(a) : 0.0f;
    // A gradient's corners are colours of the whole cell, so only glyphs
    // with no ink at all are left out.
    const bool inkOnly = !m_ink.empty() && m_ink.size() == m_glyphs.size() && BlankTexelsDrawNothing();
    const GlyphCull cull(turned || sprite != nullptr);
    double pen = 0.0;
    for (; *text != 0; ++text) {
        const FontGlyph* g = GetGlyph(*text);
        if (g == nullptr) continue;
        const bool blank = inkOnly && m_ink[static_cast<size_t>(g - m_glyphs.data())].Blank();
        // The glyph's start and end as fractions of the line. With shifts of 10 and 30 the second
        // glyph runs from 0.25 to 1. A line of total width 0 takes the colours of the left end
        // throughout.
        const double t0 = total != 0.0 ? pen / total : 0.0, t1 = total != 0.0 ? (pen + g->shift) / total : 0.0;
        const uint32_t tl = GR_MergeColour(c1, c2, t0), tr = GR_MergeColour(c1, c2, t1);
        const uint32_t br = GR_MergeColour(c4, c3, t1), bl = GR_MergeColour(c4, c3, t0);
        const float off = static_cast<float>(g->offset) * sx;
        if (sprite != nullptr) {
            if (g->character != ' ') {
                // The sprite call is given the merged colours and the alpha apart, while the glyph
                // quads below need the two combined by DeviceColour.
                SpriteDrawGeneral(sprite, g->width, 0.0f, 0.0f, static_cast<float>(sprite->m_width),
                                  static_cast<float>(sprite->m_height), x + co * off, y - si * off, sx, sy,
                                  turned ? angle : 0.0f, tl, tr, br, bl, alpha);
            }
        } else if (!blank && !cull.Beyond(x + off, y, x + off + sx * static_cast<float>(g->width), y + sy * static_cast<float>(g->height))) {
            const uint32_t colours[4] = {DeviceColour(tl, alpha), DeviceColour(tr, alpha), DeviceColour(br, alpha),
                                         DeviceColour(bl, alpha)};
            DrawGlyphQuad(*g, x + co * off, y - si * off, sx * static_cast<float>(g->width), sy * static_cast<float>(g->height), co, si,
                          colours, 0.0f);
        }
        // The pen counts unscaled units, the same as the total, apart from x and y, which move by
        // scaled and turned steps.
        pen += g->shift;
        const float advance = static_cast<float>(g->shift) * sx;
        x += co * advance;
        y -= si * advance;
    }
}

// ---- The table -------------------------------------------------------------

void Font_Init()
{
    // The library is set up before any font file can be opened. Emptying the table ends every font
    // pointer handed out and starts the indexes from 0 again.
    FontAtlas_InitLibrary();
    g_Fonts.clear();
    g_CharacterTable.clear();
}

// Reads the whole chunk into local lists and puts them in place only at the end, so a failure
// leaves the table as it was. Loaded fonts keep offsets of their page entries, not copies.
bool Font_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error)
{
    auto fail = [&](uint64_t at, const std::string& what) {
        if (error != nullptr) *error = "chunk FONT at offset " + Hex(at) + ": " + what;
        return false;
    };
    const uint64_t end = uint64_t{dataOffset} + length;
    // The length test guards both the read of the count and the subtraction of 4 in the next
    // check.
    if (end > container.size() || length < 4) return fail(dataOffset, "no room for the font count");
    const uint32_t count = U32(container.data() + dataOffset);
    if (uint64_t{count} > (length - 4) / 4) {
        return fail(dataOffset, "the count " + std::to_string(count) + " leaves no room for the font offsets");
    }
    // The character table closes the chunk; a chunk without room for it gets
    // the usual one (n below 128, '?' above).
    const bool hasTable = 4 + 4 * uint64_t{count} + kCharacterTableSize <= length;
    // The count has been held against the chunk's length, so this list cannot grow beyond what the
    // data could describe.
    std::vector<std::unique_ptr<CFontCV>> fonts(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t field = dataOffset + 4 + 4 * uint64_t{i};
        const uint32_t entry = U32(container.data() + field);
        // An offset of 0 leaves a null font in its place, so later fonts keep the index they have
        // in the chunk.
        if (entry == 0) continue;
        auto font = std::make_unique<CFontCV>();
        std::string why;
        if (entry < dataOffset + 4 || !LoadEntry(container, dataOffset, end, entry, *font, why)) {
            // LoadEntry gives a reason for each of its failures, so an empty one means that the
            // offset lay before the list and the entry was not read.
            if (why.empty()) why = "its entry lies outside the chunk";
            // The name, when it could be read, says which font.
            std::string name = font->m_name.empty() ? "font " + std::to_string(i) : "font " + std::to_string(i) + " (" + font->m_name + ")";
            return fail(entry, name + ": " + why);
        }
        fonts[i] = std::move(font);
    }
    std::vector<uint16_t> table(256);
    for (size_t n = 0; n < 256; ++n) {
        // The table is read from the chunk's last 512 bytes: in a chunk 1000 bytes long it starts
        // at byte 488.
        table[n] = hasTable ? U16(container.data() + end - kCharacterTableSize + 2 * n) : static_cast<uint16_t>(n < 128 ? n : '?');
    }
    g_Fonts = std::move(fonts);
    g_CharacterTable = std::move(table);
    return true;
}

int32_t Font_Count() { return static_cast<int32_t>(g_Fonts.size()); }

bool Font_Exists(int32_t index) { return Font_Data(index) != nullptr; }

// Null for an index outside the table and for an emptied slot. The font stays at its address when
// the table grows, as the slots hold pointers, but deleting or replacing it frees it.
CFontCV* Font_Data(int32_t index)
{
    if (index < 0 || index >= Font_Count()) return nullptr;
    return g_Fonts[static_cast<size_t>(index)].get();
}

// The text belongs to the font and lasts no longer than it does.
const char* Font_Name(int32_t index)
{
    const CFontCV* font = Font_Data(index);
    return font != nullptr ? font->m_name.c_str() : nullptr;
}

// Searches in index order, so of two fonts with one name the lower index is found. Case counts,
// and empty slots are passed over.
int32_t Font_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Font_Count(); ++i) {
        if (g_Fonts[static_cast<size_t>(i)] && g_Fonts[static_cast<size_t>(i)]->m_name == name) return i;
    }
    return -1;
}

namespace {

// A new font goes at the end and does not take a deleted font's slot, so an old index held by a
// script does not come to mean the new font. The name is made from the index, such as
// "__newfont7".
int32_t AppendFont(std::unique_ptr<CFontCV> font, const char* prefix)
{
    const int32_t index = Font_Count();
    font->m_name = prefix + std::to_string(index);
    g_Fonts.push_back(std::move(font));
    return index;
}

}  // namespace

int32_t Font_Add(const char* family, int32_t size, bool bold, bool italic, int32_t first, int32_t last)
{
    auto font = std::make_unique<CFontCV>();
    font->m_family = family != nullptr ? family : "";
    font->m_size = size;
    font->m_bold = bold;
    font->m_italic = italic;
    // The wanted range is cut to 0 to 255, whatever the caller passes.
    font->m_first = std::max(first, 0);
    font->m_last = std::min(last, 255);
    font->m_charset = 0;
    font->m_antiAlias = g_AddAntiAlias ? 3 : 0;
    // A file that cannot be read gives no font, as the other asset loaders answer.
    if (!font->CreateDynamic(g_DynamicTextureSize, g_AddAntiAlias)) return -1;
    return AppendFont(std::move(font), "__newfont");
}

// Makes a font that is not in the table yet; the caller names it and stores it. Null when the
// sprite does not exist.
std::unique_ptr<CFontCV> Font_MakeSpriteFont(int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    const CSprite* data = Sprite_Data(sprite);
    if (data == nullptr) return nullptr;
    auto font = std::make_unique<CFontCV>();
    font->m_sprite = sprite;
    ApplySpriteFont(*font, data, DecodeUTF8(characters), proportional, separation);
    return font;
}

namespace {

// The characters of the frames from the chunk's table, or the code points
// themselves when there is no table (or for the replace forms).
std::string CharactersFrom(int32_t sprite, int32_t first, bool useTable)
{
    const CSprite* data = Sprite_Data(sprite);
    std::string out;
    if (data == nullptr) return out;
    char buffer[4];
    for (int32_t i = 0; i < data->m_frameCount; ++i) {
        const int32_t n = first + i;
        uint32_t code;
        if (useTable && !g_CharacterTable.empty()) {
            // The table has 256 entries; frames beyond it get no character.
            if (n < 0 || n > 255) break;
            code = g_CharacterTable[static_cast<size_t>(n)];
        } else {
            // Glyph characters are 16 bits wide, so larger code points have no glyph to go to.
            if (n <= 0 || n > 0xFFFF) break;
            code = static_cast<uint32_t>(n);
        }
        // The result is passed on as zero-terminated text, so a zero character could only end it.
        if (code == 0) break;
        char* at = buffer;
        UTF8_PutChar(&at, code);
        // UTF8_PutChar moves the pointer past the bytes it wrote, and the distance is the length:
        // one byte for 'A', at most three for a code up to 0xFFFF.
        out.append(buffer, static_cast<size_t>(at - buffer));
    }
    return out;
}

}  // namespace

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    std::unique_ptr<CFontCV> font = Font_MakeSpriteFont(sprite, characters, proportional, separation);
    if (!font) {
        Runtime_Error("Trying to create font from non-existing sprite.", false);
        return -1;
    }
    return AppendFont(std::move(font), "__newfont");
}

// A missing sprite gives an empty character list here, and the error is reported by the call
// below. The temporary string lives until that call returns.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    return Font_AddSpriteExt(sprite, CharactersFrom(sprite, first, true).c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t font, int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    if (font < 0 || font >= Font_Count()) {
        Runtime_Error("Trying to replace non-existing font.", false);
        return false;
    }
    if (!Font_Exists(font)) Runtime_Error("Trying to replace non-existing font.", false);
    // The new font is made in full before the slot is touched, so a missing sprite leaves the old
    // font in place.
    std::unique_ptr<CFontCV> made = Font_MakeSpriteFont(sprite, characters, proportional, separation);
    if (!made) {
        Runtime_Error("Trying to replace font from non-existing sprite.", false);
        return false;
    }
    const CFontCV* old = Font_Data(font);
    // The name is copied before the old font is freed, so look-ups by name still find this index.
    // An emptied slot inside the table gets a name made from its index.
    made->m_name = old != nullptr ? old->m_name : "__newfont" + std::to_string(font);
    g_Fonts[static_cast<size_t>(font)] = std::move(made);
    return true;
}

// Takes the characters as code points counted up from the first, not through the chunk's table.
bool Font_ReplaceSprite(int32_t font, int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    return Font_ReplaceSpriteExt(font, sprite, CharactersFrom(sprite, first, false).c_str(), proportional, separation);
}

bool Font_Delete(int32_t index)
{
    if (!Font_Exists(index)) {
        Runtime_Error("Trying to delete non-existing font.", false);
        return false;
    }
    // The slot is emptied, not removed, so the fonts behind it keep their indexes.
    g_Fonts[static_cast<size_t>(index)].reset();
    return true;
}

void Font_Free()
{
    g_Fonts.clear();
    Font_Init();
}

void Font_SetAddAntiAlias(bool on) { g_AddAntiAlias = on; }
bool Font_GetAddAntiAlias() { return g_AddAntiAlias; }
void Font_SetDynamicTextureSize(int32_t size) { g_DynamicTextureSize = size; }
int32_t Font_GetDynamicTextureSize() { return g_DynamicTextureSize; }

// ---- The default font --------------------------------------------------------

namespace {

// The ink of a glyph of the built-in image: the box of the non-zero texels
// among those its quad with a margin of m reads (a texel beyond each side,
// for filtering).
GlyphInk ImageInk(const FontGlyph& g, float m)
{
    // For a margin of 0.5 this is 2 texels: one for the margin rounded up, one for filtering.
    // Texels of a neighbouring glyph within that reach count as ink, since the quad would sample
    // them.
    const int reach = static_cast<int>(std::ceil(m)) + 1;
    const int x0 = std::max(g.x - reach, 0), x1 = std::min(g.x + g.width + reach, kDefaultFontImageWidth);
    const int y0 = std::max(g.y - reach, 0), y1 = std::min(g.y + g.height + reach, kDefaultFontImageHeight);
    // The box starts inside out, so the first inked texel sets all four sides, and an image part
    // with no ink leaves left at or beyond right.
    int left = x1, right = x0, top = y1, bottom = y0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (kDefaultFontImage[static_cast<size_t>(y) * kDefaultFontImageWidth + static_cast<size_t>(x)] == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    if (left >= right) return GlyphInk{};
    return GlyphInk{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right), static_cast<int16_t>(bottom)};
}

void MakeDefaultTexture(CFontCV& font)
{
    std::vector<uint32_t> pixels(size_t{kDefaultFontImageWidth} * kDefaultFontImageHeight);
    // Coverage becomes the alpha of a white pixel, so the text colour alone tints the glyph: a
    // coverage of 128 gives 0x80FFFFFF.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(kDefaultFontImage[i]) << 24 | 0xFFFFFFu;
    const int id = GR_Texture_CreateFromData(kDefaultFontImageWidth, kDefaultFontImageHeight, pixels.data(), pixels.size() * 4);
    g_DefaultTexture = GR_Texture_Get(id);
    // The old entry leaves the run-time list before the assignment below frees it, or the list
    // would keep a dangling pointer.
    if (font.m_ownPage) GR_TPage_RemoveRuntime(font.m_ownPage.get());
    font.m_ownPage = std::make_unique<TPageEntry>(TPageEntry{0, 0, kDefaultFontImageWidth, kDefaultFontImageHeight, 0, 0,
                                                             kDefaultFontImageWidth, kDefaultFontImageHeight,
                                                             kDefaultFontImageWidth, kDefaultFontImageHeight,
                                                             static_cast<int16_t>(id)});
    // The list is given the font's own pointer, so the entry has to be removed from it before the
    // font lets go of it.
    GR_TPage_AddRuntime(font.m_ownPage.get());
}

}  // namespace

// Makes the built-in font at the first call and checks its texture at each one, so callers should
// ask anew instead of keeping the pointer past GR_Text_FreeDefaultFont.
CFontCV* GR_Text_DefaultFont()
{
    if (!g_DefaultFont) {
        auto font = std::make_unique<CFontCV>();
        font->m_family = "debug";
        font->m_size = 10;
        font->m_antiAlias = 3;
        font->m_first = kDefaultFontFirst;
        // Inclusive: 32 + 105 - 1 is 136.
        font->m_last = kDefaultFontFirst + kDefaultFontGlyphCount - 1;
        // Set before the ink boxes are made below, as ImageInk's reach depends on it.
        font->m_margin = 0.5f;
        font->m_textureWidth = kDefaultFontImageWidth;
        font->m_textureHeight = kDefaultFontImageHeight;
        for (int i = 0; i < kDefaultFontGlyphCount; ++i) {
            const int16_t* r = kDefaultFontGlyphs[i];
            // The width serves as the shift as well, with an offset of 0. Characters are added in
            // rising order, so the list needs no sort.
            font->m_glyphs.push_back(FontGlyph{static_cast<uint16_t>(kDefaultFontFirst + i), r[0], r[1], r[2], r[3], r[2], 0});
        }
        ComputeMaxHeight(*font);
        for (const FontGlyph& g : font->m_glyphs) font->m_ink.push_back(ImageInk(g, font->m_margin));
        g_DefaultFont = std::move(font);
    }
    // The texture goes with the device; a new device gets a new one.
    const TPageEntry* page = g_DefaultFont->PageEntry();
    // A slot number alone proves nothing, as after a device change the slot may be empty or hold
    // another texture. Only the texture and page entry are made again; glyphs and ink boxes do not
    // depend on the device.
    if (page == nullptr || g_DefaultTexture == nullptr || GR_Texture_Get(page->page) != g_DefaultTexture) {
        MakeDefaultTexture(*g_DefaultFont);
    }
    return g_DefaultFont.get();
}

// May be called when no default font was made. The next GR_Text_DefaultFont builds everything
// again.
void GR_Text_FreeDefaultFont()
{
    // The page entry comes off the run-time list while it still exists; the reset below frees it
    // together with the font.
    if (g_DefaultFont && g_DefaultFont->m_ownPage) GR_TPage_RemoveRuntime(g_DefaultFont->m_ownPage.get());
    g_DefaultFont.reset();
    g_DefaultTexture = nullptr;
}
