#pragma once
// CBackground: a single image (no frames, origin or mask) for room
// backgrounds, tiles and free drawing, and the background table.
//
// A background of the data file borrows its texture-page entry (kept as the
// container offset of its TPAG record, resolved through the texture table, so
// an offset that names no entry draws nothing). One made while the game runs
// owns a bitmap, a texture slot made from it and a page entry covering it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class CBitmap32;
class TBitmap;
struct TPageEntry;

class CBackground {
public:
    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    void Clear();
    // Fills the record from the BGND entry at a container offset; false with
    // the reason when the entry does not lie in the container.
    bool LoadFromChunk(std::span<const uint8_t> container, uint32_t entry, bool layerFormat, std::string* error);

    void CreateTexture();
    void CreateTPEntry();
    // The page entry it draws through (borrowed or owned), or null.
    const TPageEntry* Entry() const;
    // A page-entry handle when it has an entry, else the texture slot.
    int64_t GetTexture() const;

    bool Draw(float x, float y) const;
    bool DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) const;
    bool DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha) const;
    bool DrawPart(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                  uint32_t colour, float alpha) const;
    bool DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                     float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha) const;
    bool DrawTiled(float x, float y, float xscale, float yscale, bool across, bool down, float areaLeft, float areaTop,
                   float areaWidth, float areaHeight, uint32_t colour, float alpha) const;

    void CreateFromBitmap(const TBitmap* image, bool transparent, bool smooth, bool preload, bool keepAlpha);
    void CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload);
    void CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind, bool preload);
    // From a JPEG, GIF or PNG file in the save area or the bundle.
    bool LoadFromFile(const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha);
    // The image in memory; label names it in the failure line.
    bool LoadFromBytes(const uint8_t* data, size_t size, const char* label, bool transparent, bool smooth, bool preload,
                       bool keepAlpha);
    void SetAlphaFromBackground(const CBackground* other);
    void Assign(const CBackground* other);
    // A bitmap read back from the page, so the copy can be changed.
    bool MakeBitmapFromPage();

    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_transparent = false;
    bool m_smooth = false;
    bool m_preload = false;
    int32_t m_texture = -1;
    CBitmap32* m_bitmap = nullptr;
    // Container offset of the borrowed TPAG record (0: none).
    uint32_t m_entryOffset = 0;
    TPageEntry* m_ownedEntry = nullptr;
    // Tile-set fields (layer-format data only).
    int32_t m_tileWidth = 0, m_tileHeight = 0, m_borderX = 0, m_borderY = 0, m_tileColumns = 0, m_framesPerTile = 0,
            m_tileCount = 0;
    int64_t m_frameTime = 0;
    // tile count x frames per tile ids, in place in the container (null: none).
    const uint8_t* m_tileIds = nullptr;

private:
    void FreeOwnedEntry();
};

// The table. Background_Init empties it before the chunk walk; Background_Load
// fills it from the BGND chunk (the container must outlive the records), or
// fails naming the entry, leaving the table as it was.
void Background_Init();
bool Background_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error);
int32_t Background_Count();
bool Background_Exists(int32_t index);
CBackground* Background_Data(int32_t index);
const char* Background_Name(int32_t index);
int32_t Background_Find(const char* name);
void Background_Free();
void Background_InitTextures();

// Run-time backgrounds; the new index, or -1. A URL makes the background
// empty at once and fetches its image (the asynchronous event 60 follows).
int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha);
int32_t Background_AddEmpty();
bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha);
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t target, int32_t source);
bool Background_Delete(int32_t index);

// The background built-ins (resource group, after the sprites').
void Background_RegisterFunctions();
