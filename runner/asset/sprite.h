#pragma once
// CSprite: a named, indexed image asset with frames, an origin, a bounding
// box, a bounding radius and collision masks, and the sprite table that holds
// one record and one name per index.
//
// A data-file sprite borrows its frames (texture-page entries, kept as the
// container offsets of their TPAG records) and its packed 1-bit masks from
// the loaded container, which must outlive it (the table is reset before the
// container is replaced); the masks are expanded to one byte per pixel on the
// first collision test. A run-time sprite owns frame bitmaps instead.
//
// Loading checks the whole entry against the container, so the packed masks
// it keeps are known to hold mask count x height x ceil(width / 8) bytes for
// the width and height it read; clearing the record forgets them with the
// rest, so they are never expanded at another size.
//
// The collision tests map room pixels into the image through the placement
// (position, origin, scale, rotation). Callers compare bounding boxes first
// and ask the sprite only for precise sprites; every coordinate they pass is
// already a whole number.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CBitmap32;
class CSkeletonSprite;
class TBitmap;
struct VectorData;
struct TPageEntry;

inline constexpr int32_t SPRITE_KIND_BITMAP = 0;
inline constexpr int32_t SPRITE_KIND_VECTOR = 1;
inline constexpr int32_t SPRITE_KIND_SKELETON = 2;

// Inclusive on all four sides.
struct SpriteRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// One expanded mask: width x height bytes, row-major, 1 solid, 0 empty.
struct SpriteMask {
    std::vector<uint8_t> pixels;
};

// Where a test places the sprite: the frame, the instance position (already
// rounded or truncated by the caller), its scales and angle in degrees, and
// the instance's bounding box in room coordinates.
struct SpritePlacement {
    int32_t frame = 0;
    int32_t x = 0;
    int32_t y = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    SpriteRect bbox;
};

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    void Clear();
    // Fills the record from the SPRT entry at a container offset; false with
    // the reason when the entry is malformed.
    bool LoadFromChunk(std::span<const uint8_t> container, uint32_t entry, std::string* error);
    // From frame `from` on, onto the box of the frames before it (0: all).
    void ComputeBoundingBox(size_t from = 0);
    void SetBBoxMode(int32_t mode);
    void SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void UnpackMasks(int32_t frame);
    void FreeMasks();

    // The mask tests.
    bool PointCollision(const SpritePlacement& placement, int32_t px, int32_t py);
    bool RectangleCollision(const SpritePlacement& placement, const SpriteRect& rect);
    bool EllipseCollision(const SpritePlacement& placement, const SpriteRect& rect);
    bool LineCollision(const SpritePlacement& placement, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    // Masks made from frames rather than the container.
    void BuildMaskByKind(const SpriteMask* previous, SpriteMask& target, const CBitmap32* frame, int32_t kind,
                         uint32_t tolerance);
    void BuildPreciseMasks(size_t from = 0);
    void CollisionMask(bool separate, int32_t bboxMode, const SpriteRect& rect, int32_t kind, uint32_t tolerance);
    void SetPrecise(bool precise);

    // Frames that are texture-page entries of the loaded container.
    bool HasBorrowedEntries() const { return !m_frames.empty() && !m_ownsEntries; }
    // The page entry of a reduced frame: the container's, or the sprite's own
    // (null when it has neither).
    const TPageEntry* FrameEntry(int32_t frame) const;
    int32_t FrameSlots() const;

    // Textures. A texture value is a page-entry handle for a data-file
    // sprite and a texture slot otherwise (-1: none).
    int64_t GetTexture(int32_t frame) const;
    SpriteRect GetFrameBounds(int32_t frame) const;
    // A new copy of a run-time frame's pixels, the caller's; null when none.
    TBitmap* GetFrameTBitmap(int32_t frame) const;
    // From frame `from` on, keeping those before it (0: all afresh).
    void CreateTextures(size_t from = 0);
    void CreateTPEntries(size_t from = 0);
    void FreeTextures();
    void FreeOwnedEntries();

    // Run-time frames. Each rebuilds textures, entries, box and masks.
    // Files are found in the save area, then the bundle.
    bool LoadFromFile(const char* name, int32_t imageCount, bool precise, bool transparent, bool smooth, bool preload,
                      int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    // The image in memory (JPEG, GIF, PNG by their signatures; without
    // pngNeedsSignature anything else is tried as PNG).
    bool LoadFromBytes(const uint8_t* data, size_t size, bool pngNeedsSignature, int32_t imageCount, bool precise,
                       bool transparent, bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    bool LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t imageCount, bool precise,
                        bool transparent, bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    void LoadStrip(const TBitmap* image, bool transparent, bool smooth, int32_t imageCount, bool keepAlpha);
    void Copy(const CSprite* source);
    bool GrabFrameBitmaps();
    void CreateFromBitmap(const TBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload, int32_t xOrigin,
                          int32_t yOrigin, bool keepAlpha);
    // False (after the runtime error) when either side has no bitmaps.
    bool Merge(const CSprite* source);
    // From frame `from` on, the frames before it kept as they are.
    void RebuildRuntimeFrames(size_t from = 0);
    // How many leading frames RebuildRuntimeFrames may keep: all of them
    // while textures, entries, box and masks are still what it made of the
    // bitmaps, else 0.
    size_t DerivedFrames() const;

    // Vector sprites (kind 1), in vector_sprite_record.cpp and
    // vector_sprite_draw.cpp. LoadVectorData reads the vector block at the
    // start of data (the rest of the entry); fromChunk keeps the entry's
    // precise flag, and its box and origin unless the sprite is precise.
    bool LoadVectorData(std::span<const uint8_t> data, std::vector<uint32_t> pageEntries, int32_t xOrigin,
                        int32_t yOrigin, bool fromChunk, std::string* error);
    void FreeVectorData();
    void SetVectorMasks();
    // The rest of an extended SPRT entry of kind 1 or 2 at a container offset.
    bool LoadVectorEntry(std::span<const uint8_t> container, uint64_t at, std::string* error);
    bool LoadSkeletonEntry(std::span<const uint8_t> container, uint64_t at, std::string* error);
    // sprite_add's ".zbs" vector file and ".json" skeleton file; false (the
    // sprite unchanged) when it is missing or cannot be read.
    bool LoadVectorFile(const char* path, int32_t xOrigin, int32_t yOrigin);
    bool LoadSkeletonFile(const char* path);
    void FreeSkeletonData();
    bool ShapeCollision(int32_t shapeId, float x, float y, float angle, float xscale, float yscale, float px,
                        float py) const;
    void DrawVectorFrame(int32_t frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) const;
    // draw_shape: -1 opens a masked group, -2 closes it, any other id draws
    // the shape of that id (a clip depth of 1 or more draws it as a mask).
    void DrawShape(int32_t shapeId, int32_t depth, int32_t clipDepth, float x, float y, float xscale, float yscale,
                   float angle, uint32_t colour, uint32_t colour2, float alpha) const;

    int32_t m_bboxMode = 0;
    SpriteRect m_bbox;
    int32_t m_frameCount = 0;
    int32_t m_width = 1;
    int32_t m_height = 1;
    int32_t m_xOrigin = 0;
    int32_t m_yOrigin = 0;
    int32_t m_boundingRadius = 0;
    bool m_precise = true;
    bool m_masksReady = false;
    bool m_transparent = true;
    bool m_smooth = false;
    bool m_preload = true;
    bool m_separateMasks = true;
    bool m_ownsEntries = false;
    // Textures, entries, box and masks are RebuildRuntimeFrames' own, untouched
    // since; whatever changes them otherwise clears it.
    bool m_framesDerived = false;
    std::vector<SpriteMask> m_masks;
    std::vector<CBitmap32*> m_bitmaps;
    std::vector<int32_t> m_textures;
    // Container offsets of the frames' texture-page records (0: none).
    std::vector<uint32_t> m_frames;
    CSkeletonSprite* m_skeleton = nullptr;
    VectorData* m_vector = nullptr;
    const char* m_name = nullptr;
    int32_t m_index = 0;
    // The entry's packed masks, in the loaded container (null: none).
    int32_t m_packedMaskCount = 0;
    const uint8_t* m_packedMasks = nullptr;
    float m_playbackSpeed = 30.0f;
    int32_t m_playbackSpeedType = 0;
    int32_t m_kind = SPRITE_KIND_BITMAP;
    // Entries made for run-time frames, one per bitmap, each known to the
    // texture table as a run-time entry while it lives.
    std::vector<TPageEntry*> m_ownedEntries;
};

// Sprite against sprite: whether the two masks overlap at their placements.
bool PreciseCollision(CSprite* a, const SpritePlacement& placementA, CSprite* b, const SpritePlacement& placementB);

// The sprite table: one record and one name per index, an empty slot for an
// entry offset of 0, and a name-to-index map (a repeated name finds the later
// index). Sprite_Init empties it before the chunk walk; Sprite_Load fills it
// from the SPRT chunk (the container must outlive the records), or fails
// naming the chunk and the entry, leaving the table as it was.
void Sprite_Init();
bool Sprite_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error);
int32_t Sprite_Count();
bool Sprite_Exists(int32_t index);
CSprite* Sprite_Data(int32_t index);
const char* Sprite_Name(int32_t index);
int32_t Sprite_Find(const char* name);
void Sprite_Free();
// Textures and entries of every sprite, once the device exists.
void Sprite_InitTextures();

// Run-time sprites; each answers the new index, or -1. A name that starts
// with http:// or https:// adds an empty sprite at once and fetches its
// image; the asynchronous event 60 tells when it has come.
int32_t Sprite_Add(const char* name, int32_t imageCount, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_AddEmpty();
// Files only, keeping the image's alpha (no background removal, no smoothing).
int32_t Sprite_AddAlpha(const char* name, int32_t imageCount, bool precise, bool preload, int32_t xOrigin, int32_t yOrigin);
bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t imageCount, bool precise, bool preload, int32_t xOrigin,
                         int32_t yOrigin);
bool Sprite_Replace(int32_t index, const char* name, int32_t imageCount, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_Duplicate(int32_t index);
// Instances showing the sprite find their boxes again.
void Sprite_InvalidateUsers(int32_t index);
bool Sprite_Assign(int32_t target, int32_t source);
bool Sprite_Delete(int32_t index);
