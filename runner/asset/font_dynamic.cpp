// Dynamic fonts: a face read through FreeType from a font file, with glyph
// records made for every character of its Unicode map when the font is
// created and glyph images rendered into the atlas on first use.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "runner/asset/font.h"
#include "runner/asset/font_atlas.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"

namespace {

// Shared by the dynamic fonts. While it is null, CreateDynamic leaves a font without glyphs.
FT_Library g_Library = nullptr;

// Glyph texels are white as well and differ only in alpha, so a clear neighbour brings no other
// colour into a filtered sample.
constexpr uint32_t kClearTexel = 0x00FFFFFFu;  // white, alpha 0
constexpr int kGap = 2;
constexpr int kLargestAtlas = 4096;

// FreeType's 26.6 fixed point to whole pixels, rounded up: 64 gives 1, 65 gives 2.
int Ceil64(FT_Pos value) { return static_cast<int>((value + 63) >> 6); }

// The format must take the error twice, as hexadecimal and as decimal, and then a string exactly
// when a name is passed.
void Log(const char* format, FT_Error error, const char* name)
{
    if (DebugConsole == nullptr) return;
    if (name != nullptr) {
        DebugConsole->Output(format, static_cast<unsigned>(error), static_cast<int>(error), name);
    } else {
        DebugConsole->Output(format, static_cast<unsigned>(error), static_cast<int>(error));
    }
}

// The file from the save area, else the game folder; empty when neither has it.
std::vector<uint8_t> ReadFontFile(const char* name)
{
    size_t size = 0;
    void* block = LoadSave_ReadSaveFile(name, &size);
    if (block == nullptr) block = LoadSave_ReadBundleFile(name, &size);
    if (block == nullptr) return {};
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + size);
    // The block is released once its bytes are copied. An empty file ends up as the same empty
    // vector as a missing one.
    MemoryManager_Free(block);
    return bytes;
}

}  // namespace

void FontAtlas_InitLibrary()
{
    if (g_Library != nullptr) return;
    if (const FT_Error error = FT_Init_FreeType(&g_Library); error != 0) {
        // Reset so that a later call tries again; once the library is up, further calls return at
        // once.
        g_Library = nullptr;
        if (DebugConsole != nullptr) DebugConsole->Output("Error while initialising FreeType %d\n", static_cast<int>(error));
    }
}

int64_t FontAtlas_CurrentFrame() { return GR_Display_FrameCounts().started; }

void CFontCV::FreeDynamicFace()
{
    // The face goes before the bytes, because FreeType reads from m_fileBytes without a copy for
    // as long as the face is open.
    if (m_face != nullptr) FT_Done_Face(m_face);
    m_face = nullptr;
    m_fileBytes.clear();
    m_fileBytes.shrink_to_fit();
}

// Needs m_family and m_size set and m_glyphs empty, since records are appended. It opens the face,
// measures the characters and builds the atlas, but keeps no images; FontAtlas::Assign renders
// those later from the face left open here.
bool CFontCV::CreateDynamic(int atlasSize, bool antiAlias)
{
    // Switching on keeps a higher level that is already set (3 stays 3, 0 becomes 1). Rendering
    // tests only for zero.
    m_antiAlias = antiAlias ? std::max(m_antiAlias, 1) : 0;
    FontAtlas_InitLibrary();
    if (g_Library == nullptr) return true;
    // Kept in the member because the face goes on reading these bytes; they must not be moved or
    // changed while it is open.
    m_fileBytes = ReadFontFile(m_family.c_str());
    if (m_fileBytes.empty()) {
        if (DebugConsole != nullptr) DebugConsole->Output("FreeType :: unable to find font file %s\n", m_family.c_str());
        return false;
    }
    FT_Face face = nullptr;
    if (const FT_Error error = FT_New_Memory_Face(g_Library, m_fileBytes.data(), static_cast<FT_Long>(m_fileBytes.size()), 0, &face);
        error != 0) {
        Log("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, m_family.c_str());
        FreeDynamicFace();
        return true;
    }
    m_face = face;
    // The size is in points at 96 dpi, passed in 64ths: 12 becomes 768, which is 12 * 96 / 72 = 16
    // pixels to the em. A width of 0 means the same as the height.
    if (const FT_Error error = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(m_size) * 64, 96, 96); error != 0) {
        Log("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, nullptr);
        FreeDynamicFace();
        return true;
    }
    if (const FT_Error error = FT_Select_Charmap(face, FT_ENCODING_UNICODE); error != 0) {
        Log("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", error, nullptr);
        FreeDynamicFace();
        return true;
    }
    const FT_Size_Metrics& metrics = face->size->metrics;
    FontGlyph space;
    space.character = ' ';
    // The space gets its record even when it cannot be loaded; its advance then stays 0.
    if (FT_Load_Char(face, ' ', FT_LOAD_DEFAULT) == 0) space.shift = static_cast<int16_t>(Ceil64(face->glyph->advance.x));
    m_glyphs.push_back(space);
    FT_UInt index = 0;
    // FreeType sets the index to 0 when the character map is exhausted, which ends the walk.
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
        // UTF-16 units only; the space has its record already.
        if (c > 0xFFFF || c == ' ') continue;
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) continue;
        const FT_Glyph_Metrics& g = face->glyph->metrics;
        FontGlyph glyph;
        glyph.character = static_cast<uint16_t>(c);
        glyph.x = glyph.y = -1;
        glyph.width = static_cast<int16_t>(Ceil64(g.width));
        // Measured from the ascender line down to the glyph's lowest edge, so it includes the
        // blank rows above. With a height of 12 pixels, an ascender of 15 and a bearing of 9, it
        // is 12 + 15 - 9 = 18.
        glyph.height = static_cast<int16_t>(Ceil64(g.height + metrics.ascender - g.horiBearingY));
        glyph.shift = static_cast<int16_t>(Ceil64(g.horiAdvance));
        glyph.offset = static_cast<int16_t>(Ceil64(g.horiBearingX));
        m_glyphs.push_back(glyph);
    }
    // Look-up needs the order by character. Sort before any cell is assigned, because cells and
    // m_cells refer to glyphs by index.
    std::stable_sort(m_glyphs.begin(), m_glyphs.end(), [](const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; });
    m_maxHeight = Ceil64(metrics.height);
    const int cellWidth = std::max(Ceil64(metrics.max_advance), 1), cellHeight = std::max(Ceil64(metrics.height), 1);
    m_atlas = std::make_unique<FontAtlas>(atlasSize, cellWidth, cellHeight);
    m_cells.assign(m_glyphs.size(), -1);
    m_textureId = m_atlas->TextureId();
    m_margin = 0.0f;
    return true;
}

// ---- The atlas ---------------------------------------------------------------

FontAtlas::FontAtlas(int size, int cellWidth, int cellHeight) : m_size(size), m_cellWidth(cellWidth), m_cellHeight(cellHeight)
{
    // The game's size setting is untrusted: the atlas is a texture with a
    // memory copy, so it is kept to what the device holds and to 4096.
    m_size = std::clamp(m_size, 1, std::min(GR_D3D_GetMaxTextureSize(), kLargestAtlas));
    m_texture = GR_Texture_Create(m_size, m_size, false, false, 0);
    if (DeviceTexture* texture = GR_Texture_Get(m_texture); texture != nullptr) {
        std::fill(texture->memoryCopy.begin(), texture->memoryCopy.end(), kClearTexel);
        GR_D3D_UpdateTextureRegion(texture, 0, 0, texture->width, texture->height);
    }
    // A 256 pixel atlas with 20 x 24 cells has 252 / 22 = 11 across and 252 / 26 = 9 down, so 99
    // cells. A cell too large for the atlas gives 0, the list stays empty and Assign does nothing.
    const int across = (m_size - 2 * kGap) / (m_cellWidth + kGap), down = (m_size - 2 * kGap) / (m_cellHeight + kGap);
    const int count = std::max(across, 0) * std::max(down, 0);
    int x = kGap, y = kGap;
    for (int i = 0; i < count; ++i) {
        Cell cell;
        cell.x = x;
        cell.y = y;
        cell.prev = i - 1;
        cell.next = i + 1 < count ? i + 1 : -1;
        m_cells.push_back(cell);
        x += m_cellWidth + kGap;
        if (x > m_size - m_cellWidth) {
            x = kGap;
            y += m_cellHeight + kGap;
        }
    }
    if (count > 0) {
        // Glyphs take cells from the tail, so the last cell is filled first and unused cells run
        // out before one is recycled.
        m_head = 0;
        m_tail = count - 1;
    }
}

FontAtlas::~FontAtlas()
{
    if (m_texture < 0 || !GR_Texture_Exists(m_texture)) return;
    // Quads queued in the batch may still sample the atlas.
    GraphicsFlush();
    GR_Texture_Free(m_texture);
}

// Joins the neighbours, or moves the head or tail when the cell is at an end. Removing the only
// cell leaves both at -1.
void FontAtlas::Unlink(int32_t c)
{
    Cell& cell = m_cells[static_cast<size_t>(c)];
    if (cell.prev >= 0) m_cells[static_cast<size_t>(cell.prev)].next = cell.next; else m_head = cell.next;
    if (cell.next >= 0) m_cells[static_cast<size_t>(cell.next)].prev = cell.prev; else m_tail = cell.prev;
    cell.prev = cell.next = -1;
}

// The cell must be unlinked first. In an empty list it becomes the tail as well, which keeps a
// one-cell atlas working.
void FontAtlas::PushFront(int32_t c)
{
    Cell& cell = m_cells[static_cast<size_t>(c)];
    cell.prev = -1;
    cell.next = m_head;
    if (m_head >= 0) m_cells[static_cast<size_t>(m_head)].prev = c;
    m_head = c;
    if (m_tail < 0) m_tail = c;
}

// Stamps the frame without moving the cell in the list, so use does not delay recycling; it only
// tells Assign whether a flush is due.
void FontAtlas::Touch(int32_t c)
{
    if (c >= 0 && static_cast<size_t>(c) < m_cells.size()) m_cells[static_cast<size_t>(c)].lastUse = FontAtlas_CurrentFrame();
}

// The font must be the one that owns this atlas, because a cell's glyph number is an index into
// that font's arrays. The use is not stamped here; that is left to Touch.
void FontAtlas::Assign(CFontCV& font, size_t glyph)
{
    if (m_tail < 0) return;
    const int32_t c = m_tail;
    Unlink(c);
    PushFront(c);
    Cell& cell = m_cells[static_cast<size_t>(c)];
    if (cell.glyph >= 0) {
        if (cell.lastUse == FontAtlas_CurrentFrame()) {
            GraphicsFlush();
            ++m_flushes;
        }
        FontGlyph& old = font.m_glyphs[static_cast<size_t>(cell.glyph)];
        // The former owner must lose its place, or it would go on drawing the new glyph's image;
        // with -1 it can be given a cell again.
        old.x = old.y = -1;
        font.m_cells[static_cast<size_t>(cell.glyph)] = -1;
    }
    cell.glyph = static_cast<int32_t>(glyph);
    FontGlyph& g = font.m_glyphs[glyph];
    g.x = static_cast<int16_t>(cell.x);
    g.y = static_cast<int16_t>(cell.y);
    font.m_cells[glyph] = c;

    DeviceTexture* texture = GR_Texture_Get(m_texture);
    if (texture == nullptr || texture->memoryCopy.empty()) return;
    const int stride = texture->width;
    // Everything written stays inside the cell and the texture.
    const int right = std::min(cell.x + m_cellWidth, texture->width), bottom = std::min(cell.y + m_cellHeight, texture->height);
    // The whole cell is cleared, since the previous image may have been larger than the new one.
    for (int y = cell.y; y < bottom; ++y) {
        std::fill_n(&texture->memoryCopy[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(cell.x)],
                    std::max(right - cell.x, 0), kClearTexel);
    }
    FT_Face face = font.m_face;
    const FT_UInt index = face != nullptr ? FT_Get_Char_Index(face, g.character) : 0;
    if (face != nullptr && FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(face->glyph, font.m_antiAlias != 0 ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        // Puts the glyph on the common baseline: an ascender of 15 pixels and a bearing of 9 leave
        // 6 blank rows, matching the height recorded by CreateDynamic.
        const int top = cell.y + Ceil64(face->size->metrics.ascender - face->glyph->metrics.horiBearingY);
        for (int row = 0; row < static_cast<int>(bitmap.rows); ++row) {
            const int y = top + row;
            if (y < cell.y || y >= bottom) continue;
            // With a negative pitch the rows are taken as stored bottom first: for 10 rows and a
            // pitch of -4, row 0 starts at byte 36.
            const unsigned char* line = bitmap.pitch >= 0 ? bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch
                                                          : bitmap.buffer + static_cast<ptrdiff_t>(bitmap.rows - 1 - row) * -bitmap.pitch;
            for (int col = 0; col < static_cast<int>(bitmap.width); ++col) {
                // The image starts at the cell's left edge; the horizontal bearing is kept in the
                // glyph's offset instead.
                const int x = cell.x + col;
                if (x >= right) break;
                uint32_t alpha = 0;
                // Packed pixels start at the high bits: in mono, column 10 is mask 0x20 of byte 1.
                // The factors 85 and 17 stretch 3 and 15 to 255.
                switch (bitmap.pixel_mode) {
                case FT_PIXEL_MODE_MONO: alpha = (line[col >> 3] & (0x80 >> (col & 7))) != 0 ? 255 : 0; break;
                case FT_PIXEL_MODE_GRAY2: alpha = ((line[col >> 2] >> (6 - 2 * (col & 3))) & 3) * 85; break;
                case FT_PIXEL_MODE_GRAY4: alpha = ((line[col >> 1] >> (4 - 4 * (col & 1))) & 15) * 17; break;
                case FT_PIXEL_MODE_GRAY: alpha = line[col]; break;
                default: break;
                }
                texture->memoryCopy[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)] = alpha << 24 | 0xFFFFFFu;
            }
        }
    }
    // Runs even when nothing was rendered, so that the device gets the cleared cell instead of the
    // old image.
    GR_D3D_UpdateTextureRegion(texture, cell.x, cell.y, m_cellWidth, m_cellHeight);
}
