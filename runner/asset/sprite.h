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
    void ComputeBoundingBox();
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
    void BuildPreciseMasks();
    void CollisionMask(bool separate, int32_t bboxMode, const SpriteRect& rect, int32_t kind, uint32_t tolerance);
    void SetPrecise(bool precise);

    // Frames that are texture-page entries of the loaded container.
    bool HasBorrowedEntries() const { return !m_frames.empty() && !m_ownsEntries; }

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
    std::vector<SpriteMask> m_masks;
    std::vector<CBitmap32*> m_bitmaps;
    std::vector<int32_t> m_textures;
    // Container offsets of the frames' texture-page records (0: none).
    std::vector<uint32_t> m_frames;
    CSkeletonSprite* m_skeleton = nullptr;
    const char* m_name = nullptr;
    int32_t m_index = 0;
    // The entry's packed masks, in the loaded container (null: none).
    int32_t m_packedMaskCount = 0;
    const uint8_t* m_packedMasks = nullptr;
    float m_playbackSpeed = 30.0f;
    int32_t m_playbackSpeedType = 0;
    int32_t m_kind = SPRITE_KIND_BITMAP;
};

// Sprite against sprite: whether the two masks overlap at their placements.
bool PreciseCollision(CSprite* a, const SpritePlacement& placementA, CSprite* b, const SpritePlacement& placementB);

// The sprite table.
void Sprite_Init();
bool Sprite_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error);
int32_t Sprite_Count();
bool Sprite_Exists(int32_t index);
CSprite* Sprite_Data(int32_t index);
const char* Sprite_Name(int32_t index);
int32_t Sprite_Find(const char* name);
void Sprite_Free();
