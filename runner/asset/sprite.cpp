/*
 * Fills a sprite record from container bytes and derives its box, radius and masks. LoadFromChunk
 * clears the record, copies the fixed fields, then follows either the plain frame list or the
 * extended form, and each failure ends in Clear. For bitmap sprites it only keeps a pointer to the
 * packed masks, which UnpackMasks expands later using the size and frame count stored beside it.
 * ComputeBoundingBox works from the frame bitmaps instead, and SetBBoxMode runs it again when the
 * mode changes.
 */
#include "runner/asset/sprite.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "runner/core/byte_reader.h"
#include "runner/core/game_data.h"
#include "runner/graphics/bitmap32.h"

// The record: filling it from a SPRT entry, its bounding box and radius, and
// the expansion of the entry's packed masks. The collision tests and the
// masks made from frames live in sprite_collision.cpp, the table in
// sprite_table.cpp.

namespace {

constexpr uint32_t kEntryHeaderSize = 60;  // name and fourteen i32 fields
constexpr uint32_t kTexturePageEntrySize = 22;

// A NUL-terminated text wholly inside the container, or null.
const char* TextIn(std::span<const uint8_t> container, uint32_t offset)
{
    // The result points into the container rather than at a copy, so a sprite name taken from here
    // is valid only as long as the container.
    if (offset >= container.size()) return nullptr;
    const auto* start = reinterpret_cast<const char*>(container.data() + offset);
    const void* end = std::memchr(start, 0, container.size() - offset);
    return end == nullptr ? nullptr : start;
}

// a^2 exactly: |a| reaches 2^32 - 1 (a width of INT32_MAX against an origin
// of INT32_MIN), whose square fits only in unsigned 64 bits.
uint64_t Square(int64_t a)
{
    // The negation is done in unsigned arithmetic, where it is defined for every int64_t: -3
    // becomes 3, and even the lowest value has a magnitude.
    const uint64_t magnitude = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
    return magnitude * magnitude;
}

// ceil(sqrt(a^2 + b^2)) with the squares taken as integers and converted to
// float, as the drawing cull test has always measured it.
int32_t CornerDistance(int64_t a, int64_t b)
{
    const double root = std::sqrt(static_cast<double>(static_cast<float>(Square(a))) + static_cast<double>(static_cast<float>(Square(b))));
    const double up = std::ceil(root);
    // Clamped while still a double, because casting a value beyond the int32_t range is undefined.
    return up >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(up);
}

// The distance from the origin to the farthest corner; the corners are (0, 0)
// and (width, height), not the last pixels.
int32_t BoundingRadius(int32_t width, int32_t height, int32_t xOrigin, int32_t yOrigin)
{
    // Widened first, since width minus a negative origin can exceed 32 bits. For a 32 x 16 image
    // with origin (0, 0) the four distances are 0, 32, 16 and ceil(sqrt(1280)) = 36, so the radius
    // is 36.
    const int64_t right = int64_t{width} - xOrigin;
    const int64_t below = int64_t{height} - yOrigin;
    return std::max({CornerDistance(xOrigin, yOrigin), CornerDistance(right, yOrigin), CornerDistance(below, xOrigin),
                     CornerDistance(below, right)});
}

}  // namespace

CSprite::CSprite() { Clear(); }

CSprite::~CSprite() { Clear(); }

// Returns the record to an empty bitmap sprite of 1 x 1. The frame bitmaps belong to the sprite
// and are deleted here; the name and packed masks are only pointers, so they are just dropped.
void CSprite::Clear()
{
    FreeVectorData();
    FreeSkeletonData();
    FreeOwnedEntries();
    FreeTextures();
    for (CBitmap32* bitmap : m_bitmaps) delete bitmap;
    m_bitmaps.clear();
    m_textures.clear();
    m_frames.clear();
    m_ownsEntries = false;
    m_framesDerived = false;
    m_frameCount = 0;
    m_bbox = SpriteRect{};
    m_width = 1;
    m_height = 1;
    m_transparent = true;
    m_smooth = false;
    m_preload = true;
    m_bboxMode = 0;
    m_precise = true;
    m_xOrigin = 0;
    m_yOrigin = 0;
    FreeMasks();
    m_packedMasks = nullptr;
    m_packedMaskCount = 0;
    m_name = nullptr;
    m_index = 0;
    m_kind = SPRITE_KIND_BITMAP;
}

bool CSprite::LoadFromChunk(std::span<const uint8_t> container, uint32_t entry, std::string* error)
{
    // Every refusal goes through here, so a half-read entry never leaves its name, frames or mask
    // pointer in the record.
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        Clear();
        return false;
    };
    const ByteReader reader(container);
    // This check covers the name offset and all fourteen fields, so the reads below need no checks
    // of their own.
    if (!reader.Has(entry, kEntryHeaderSize)) return fail("the entry runs past the end of the container");
    Clear();

    uint32_t nameOffset = 0;
    reader.U32(entry, nameOffset);
    int32_t fields[14] = {};
    // fields[0] lies at entry + 4 and fields[13], the frame count, at entry + 56, just before the
    // variable part at entry + 60.
    for (uint32_t i = 0; i < 14; ++i) reader.I32(uint64_t{entry} + 4 + 4 * i, fields[i]);
    const char* name = nameOffset == 0 ? "" : TextIn(container, nameOffset);
    if (name == nullptr) return fail("its name lies outside the container");
    const int32_t width = fields[0];
    const int32_t height = fields[1];
    if (width < 0 || height < 0) {
        return fail("its size " + std::to_string(width) + " x " + std::to_string(height) + " is negative");
    }
    m_name = name;
    m_width = width;
    m_height = height;
    // The entry stores the box as left, right, bottom, top, which is not the member order of
    // SpriteRect; assigning it as a whole would swap sides.
    m_bbox.left = fields[2];
    m_bbox.right = fields[3];
    m_bbox.bottom = fields[4];
    m_bbox.top = fields[5];
    m_transparent = fields[6] != 0;
    m_smooth = fields[7] != 0;
    m_preload = fields[8] != 0;
    m_bboxMode = fields[9];
    m_precise = fields[10] != 0;
    m_xOrigin = fields[11];
    m_yOrigin = fields[12];

    uint64_t at = uint64_t{entry} + kEntryHeaderSize;
    // Held in 64 bits because the extended form stores an unsigned count, which could turn
    // negative in 32.
    int64_t frameCount = fields[13];
    // -1 is not a count but the mark of the extended form, where a version and a kind come first.
    // Any other negative count is refused.
    if (frameCount == -1) {
        int32_t version = 0;
        int32_t kind = 0;
        if (!reader.I32(at, version) || !reader.I32(at + 4, kind)) return fail("its extended form is cut short");
        at += 8;
        if (kind == SPRITE_KIND_VECTOR || kind == SPRITE_KIND_SKELETON) {
            // The playback speed and its type take 8 bytes and are present only when the game's
            // major version is above 1, so at must move on only then.
            if (GameData_Get().header.majorVersion > 1) {
                if (!reader.F32(at, m_playbackSpeed) || !reader.I32(at + 4, m_playbackSpeedType)) {
                    return fail("its extended form is cut short");
                }
                at += 8;
            }
            std::string why;
            const bool loaded = kind == SPRITE_KIND_VECTOR ? LoadVectorEntry(container, at, &why)
                                                           : LoadSkeletonEntry(container, at, &why);
            // Vector and skeleton entries end here: the frame list and packed masks read below
            // belong to bitmap sprites alone.
            return loaded || fail(why);
        }
        if (kind != SPRITE_KIND_BITMAP) return fail("its kind " + std::to_string(kind) + " is unknown");
        // Without a major version above 1, an extended bitmap entry has no frame list, and the
        // mask count follows the kind directly.
        frameCount = 0;
        if (GameData_Get().header.majorVersion > 1) {
            uint32_t count = 0;
            if (!reader.F32(at, m_playbackSpeed) || !reader.I32(at + 4, m_playbackSpeedType) || !reader.U32(at + 8, count)) {
                return fail("its extended form is cut short");
            }
            at += 12;
            frameCount = count;
        }
    } else if (frameCount < 0) {
        return fail("its frame count " + std::to_string(frameCount) + " is negative");
    }
    // Checked before the resize, so a bogus count cannot trigger a huge allocation. The limit also
    // lets the count fit m_frameCount.
    if (frameCount > INT32_MAX || !reader.Has(at, 4 * static_cast<uint64_t>(frameCount))) {
        return fail("its " + std::to_string(frameCount) + " frames run past the end of the container");
    }
    m_frames.resize(static_cast<size_t>(frameCount));
    for (size_t i = 0; i < m_frames.size(); ++i, at += 4) {
        reader.U32(at, m_frames[i]);
        // An offset of 0 is accepted and kept as a frame without a texture-page entry.
        if (m_frames[i] != 0 && !reader.Has(m_frames[i], kTexturePageEntrySize)) {
            return fail("its frame " + std::to_string(i) + " names a texture-page entry outside the container");
        }
    }

    int32_t maskCount = 0;
    if (!reader.I32(at, maskCount)) return fail("its mask count lies past the end of the container");
    at += 4;
    // A count below 1 means no masks; nothing of the entry follows them.
    // Masks past the frames are never read, and empty ones (width or height
    // 0) take no bytes: without this bound a few bytes could ask for billions
    // of them.
    if (maskCount > std::max<int64_t>(frameCount, 1)) {
        return fail("its " + std::to_string(maskCount) + " masks are more than its " + std::to_string(frameCount) + " frames");
    }
    // Mask rows are padded to whole bytes: three masks of 10 x 4 take 2 bytes a row, so 3 x 4 x 2
    // = 24 bytes.
    const uint64_t maskBytes = static_cast<uint64_t>(std::max(maskCount, 0)) * static_cast<uint64_t>(height) * ((static_cast<uint64_t>(width) + 7) / 8);
    if (!reader.Has(at, maskBytes)) {
        return fail("its " + std::to_string(maskCount) + " masks of " + std::to_string(width) + " x " +
                    std::to_string(height) + " run past the end of the container");
    }
    m_frameCount = static_cast<int32_t>(frameCount);
    m_packedMaskCount = maskCount;
    if (maskCount >= 1) {
        m_packedMasks = container.data() + at;
        // One mask per frame means each frame has its own; a single mask for five frames is shared
        // by them.
        m_separateMasks = maskCount == m_frameCount;
    }
    m_kind = SPRITE_KIND_BITMAP;
    m_boundingRadius = BoundingRadius(m_width, m_height, m_xOrigin, m_yOrigin);
    return true;
}

// Mode 2 keeps the box as it was set, and mode 1 or an opaque sprite takes the whole image.
// Otherwise the box is the union of the frames' opaque bounds.
void CSprite::ComputeBoundingBox(size_t from)
{
    // Done before the early returns, because the radius depends on size and origin and not on the
    // box mode.
    m_boundingRadius = BoundingRadius(m_width, m_height, m_xOrigin, m_yOrigin);
    if (m_bboxMode == 2) return;
    const bool fullImage = m_bboxMode == 1 || !m_transparent;
    if (fullImage) m_bbox = {0, 0, m_width - 1, m_height - 1};
    // Comes after the full-image case on purpose: a sprite without frames gets the zero box even
    // in mode 1.
    if (m_frameCount <= 0) {
        m_bbox = {};
        return;
    }
    if (m_kind == SPRITE_KIND_VECTOR || fullImage) return;
    // Frames without a bitmap (those of a data-file sprite) add nothing.
    if (from == 0) m_bbox = {m_width - 1, m_height - 1, 0, 0};
    const size_t frames = std::min(m_bitmaps.size(), static_cast<size_t>(m_frameCount));
    for (size_t i = from; i < frames; ++i) {
        if (m_bitmaps[i] == nullptr) continue;
        const Bitmap32Bounds b = m_bitmaps[i]->GetOpaqueBounds();
        // The starting box is inside out, so the first frame replaces it entirely. At 16 x 16 it
        // is left 15, right 0; opaque columns 3 to 9 turn that into left 3, right 9.
        m_bbox.left = std::min(m_bbox.left, b.left);
        m_bbox.top = std::min(m_bbox.top, b.top);
        m_bbox.right = std::max(m_bbox.right, b.right);
        m_bbox.bottom = std::max(m_bbox.bottom, b.bottom);
    }
}

// An unknown or unchanged mode does nothing. Switching to 2 keeps the current box as the starting
// point for SetBoundingBox.
void CSprite::SetBBoxMode(int32_t mode)
{
    if (mode < 0 || mode > 2 || mode == m_bboxMode) return;
    m_bboxMode = mode;
    ComputeBoundingBox();
}

// Ignored outside mode 2, where the box is derived and the next ComputeBoundingBox would replace
// it.
void CSprite::SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (m_bboxMode == 2) m_bbox = {left, top, right, bottom};
}

// Expands all masks at once, whichever frame is asked for. Masks that are already ready are left
// alone, so repeated calls cost nothing.
void CSprite::UnpackMasks(int32_t)
{
    if (m_masksReady || m_packedMasks == nullptr || m_packedMaskCount < 1) return;
    m_separateMasks = m_packedMaskCount == m_frameCount;
    const size_t width = static_cast<size_t>(m_width);
    const size_t height = static_cast<size_t>(m_height);
    const size_t rowBytes = (width + 7) / 8;
    const uint8_t* packed = m_packedMasks;
    m_masks.assign(static_cast<size_t>(m_packedMaskCount), SpriteMask{});
    for (SpriteMask& mask : m_masks) {
        mask.pixels.resize(width * height);
        for (size_t y = 0; y < height; ++y, packed += rowBytes) {
            // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 and shifts it
            // right by 7 - 2 = 5.
            for (size_t x = 0; x < width; ++x) mask.pixels[y * width + x] = (packed[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    m_masksReady = true;
}

// Drops only the expanded masks. The packed pointer and count stay, so UnpackMasks can expand them
// again unless Clear has reset those too.
void CSprite::FreeMasks()
{
    if (!m_masksReady) return;
    m_masks.clear();
    m_masksReady = false;
}
