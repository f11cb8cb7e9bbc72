#pragma once
// CFontCV: one record for the three kinds of font. Texture fonts come from
// the FONT chunk (glyph rectangles on a texture page), sprite fonts are made
// while the game runs from a sprite (one frame per glyph), dynamic fonts from
// a TrueType/OpenType file through FreeType (glyphs rendered on demand into
// the cells of an atlas the font owns, recycled least recently used first).
// The runner's own default font is a texture font over a built-in image.
//
// A font draws and measures one line; splitting, wrapping and alignment are
// the text layout's (runner/draw/text_layout.h). Characters are UTF-16 code
// units. Main thread only.
//
// The FONT chunk is untrusted: Font_Load checks every count, offset, glyph
// record and kerning table against the chunk before it keeps anything and
// fails naming the font otherwise. Glyphs are copied out of the container.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct TPageEntry;
struct TextureSlot;
struct FT_FaceRec_;

struct FontGlyph {
    uint16_t character = 0;
    int16_t x = 0;       // on the page; dynamic fonts: the cell, -1 while none
    int16_t y = 0;
    int16_t width = 0;   // sprite fonts: the frame
    int16_t height = 0;
    int16_t shift = 0;   // advance after the glyph
    int16_t offset = 0;  // displacement from the pen
};

// The box of the texels of a glyph's page that any draw of it can read as
// not blank: [left, right) x [top, bottom) on the page entry. An empty box
// (left == right) is a glyph with no ink at all.
struct GlyphInk {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    bool Blank() const { return left >= right || top >= bottom; }
};

// What drawing one glyph unturned over its ink takes at one scale, worked
// out once from the glyph, its ink, the margin, the page entry's place and
// the slot's texel size by the same operations the drawing would do, so the
// records it gives are those of working it out each time.
struct GlyphInkDraw {
    uint32_t stamp = 0;  // the font's stamp when made; another stamp: not made
    bool blank = false;
    float off = 0;                    // from the pen to the glyph, scaled
    float width = 0, height = 0;      // the quad with its margin
    float inkLeft = 0, inkTop = 0;    // the ink's edges from the quad's corner
    float inkRight = 0, inkBottom = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // the ink's texture rectangle
    float advance = 0;
};

// What the GlyphInkDraw records were made from: any change remakes them.
struct GlyphInkDrawKey {
    const FontGlyph* glyphs = nullptr;
    size_t glyphCount = 0;
    const GlyphInk* ink = nullptr;
    size_t inkCount = 0;
    int32_t pageX = 0, pageY = 0;
    // Bit patterns, so that -0 and 0 (and each NaN) stay apart.
    uint32_t texelWidth = 0, texelHeight = 0, margin = 0, xscale = 0, yscale = 0;
    bool operator==(const GlyphInkDrawKey&) const = default;
};

class FontAtlas;
struct GlyphCull;

class CFontCV {
public:
    CFontCV();
    virtual ~CFontCV();
    CFontCV(const CFontCV&) = delete;
    CFontCV& operator=(const CFontCV&) = delete;

    void Clear();

    // Glyph look-up: a missing character falls back to U+25AF when the font
    // has it. Dynamic fonts give the glyph a cell and stamp its use.
    const FontGlyph* GetGlyph(uint16_t character);
    int GetAdvance(uint16_t character);
    // Unscaled sum of the advances; missing glyphs count 0.
    int TextWidth(const uint16_t* text);
    int GetMaxHeight() const { return m_maxHeight; }

    // One line with its top-left at x, y; colours are script colours.
    void Draw(float x, float y, const uint16_t* text, uint32_t colour, float alpha);
    void DrawTransformed(float x, float y, const uint16_t* text, float xscale, float yscale, float angle, uint32_t colour,
                         float alpha);
    void DrawColour(float x, float y, const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    void DrawTransformedColour(float x, float y, const uint16_t* text, float xscale, float yscale, float angle, uint32_t c1,
                               uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

    // The page entry (texture fonts) or null.
    const TPageEntry* PageEntry() const;
    // The texture slot the glyphs sample: the page's, else the texture id.
    int TextureSlotId() const;

    // Dynamic fonts (font_dynamic.cpp).
    // False when the font file cannot be read (missing, a folder, empty);
    // a file FreeType refuses leaves a font without glyphs.
    bool CreateDynamic(int atlasSize, bool antiAlias);
    void FreeDynamicFace();

    std::string m_name;    // asset name (the table's)
    std::string m_family;  // the file name for dynamic fonts
    int32_t m_size = 12;
    bool m_bold = false;
    bool m_italic = false;
    int32_t m_charset = 0;
    int32_t m_antiAlias = 0;
    int32_t m_first = 32;
    int32_t m_last = 128;
    int32_t m_sprite = -1;
    int32_t m_textureWidth = 0;
    int32_t m_textureHeight = 0;
    int32_t m_textureId = -1;
    uint32_t m_pageOffset = 0;                    // container offset of the page entry (0: none)
    std::unique_ptr<TPageEntry> m_ownPage;        // the default font's page entry
    std::vector<FontGlyph> m_glyphs;              // sorted by character
    // Per glyph, for a font whose coverage image the runner holds (its own
    // font); empty when the ink is not known.
    std::vector<GlyphInk> m_ink;
    float m_xscale = 1.0f;
    float m_yscale = 1.0f;
    float m_margin = 0.0f;
    int32_t m_maxHeight = 0;

    // Dynamic fonts.
    std::vector<uint8_t> m_fileBytes;
    FT_FaceRec_* m_face = nullptr;
    std::unique_ptr<FontAtlas> m_atlas;
    std::vector<int32_t> m_cells;  // per glyph: its atlas cell, -1 while none

private:
    // The glyph's record in m_glyphs, by a table for the first 256
    // characters (made again when the glyphs change) and a search above.
    FontGlyph* FindGlyph(uint16_t character);
    // The glyph's rectangle: its top-left corner, its width along the line's
    // direction (cosine, -sine) and its height across it (sine, cosine).
    void DrawGlyphQuad(const FontGlyph& g, float left, float top, float width, float height, float cosine, float sine,
                       const uint32_t colours[4], float margin);
    // The part [u0, u1) x [v0, v1) of the page entry (in texels) on the
    // unturned screen rectangle of its top-left corner and size.
    static void DrawGlyphPart(const TextureSlot& slot, const TPageEntry& page, float u0, float v0, float u1, float v1,
                              float left, float top, float width, float height, const uint32_t colours[4]);

    // The unturned line of one colour over the glyphs' ink, through the
    // GlyphInkDraw records; the page and slot are those of the font's page.
    void DrawInkLine(float x, float y, const uint16_t* text, float xscale, float yscale, uint32_t colour, const TPageEntry& page,
                     const TextureSlot& slot, const GlyphCull& cull);
    void MakeInkDraw(size_t glyph);

    std::vector<GlyphInkDraw> m_inkDraws;  // per glyph
    GlyphInkDrawKey m_inkDrawKey;
    uint32_t m_inkStamp = 1;

    std::vector<int32_t> m_lookup;  // character -> glyph index + 1, 0: none
    const FontGlyph* m_lookupData = nullptr;
    size_t m_lookupSize = 0;
};

// The font table.
void Font_Init();
bool Font_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error);
int32_t Font_Count();
bool Font_Exists(int32_t index);
CFontCV* Font_Data(int32_t index);
const char* Font_Name(int32_t index);
int32_t Font_Find(const char* name);
int32_t Font_Add(const char* family, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_ReplaceSprite(int32_t font, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t font, int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_Delete(int32_t index);
void Font_Free();

// A sprite font from a UTF-8 string of characters; null when the sprite is missing.
std::unique_ptr<CFontCV> Font_MakeSpriteFont(int32_t sprite, const char* characters, bool proportional, int32_t separation);

// Settings of font_add.
void Font_SetAddAntiAlias(bool on);
bool Font_GetAddAntiAlias();
void Font_SetDynamicTextureSize(int32_t size);
int32_t Font_GetDynamicTextureSize();

// The runner's own font (made on first use) and its release.
CFontCV* GR_Text_DefaultFont();
void GR_Text_FreeDefaultFont();
