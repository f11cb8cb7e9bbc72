#include <algorithm>
#include <climits>
#include <cmath>

#include "runner/asset/sprite.h"
#include "runner/asset/vector_sprite.h"
#include "runner/core/byte_reader.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/texture_table.h"

// A sprite record of kind 1: its vector data read from the rest of a SPRT
// entry, the box, size and masks that follow from it, and the shape test.

namespace {

constexpr uint32_t kTexturePageEntrySize = 22;

// Truncated toward zero, and held inside int32 for any float.
int32_t Whole(float v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

bool CSprite::LoadVectorEntry(std::span<const uint8_t> container, uint64_t at, std::string* error)
{
    const ByteReader reader(container);
    int32_t version = 0;
    if (!reader.I32(at, version)) {
        *error = "its vector form is cut short";
        return false;
    }
    at += 4;
    std::vector<uint32_t> entries;
    if (version >= 8) {
        uint32_t count = 0;
        if (!reader.U32(at, count) || !reader.Has(at + 4, uint64_t{count} * 4)) {
            *error = "its vector texture-page entries run past the end of the container";
            return false;
        }
        at += 4;
        entries.resize(count);
        for (uint32_t& entry : entries) {
            reader.U32(at, entry);
            at += 4;
            if (entry != 0 && !reader.Has(entry, kTexturePageEntrySize)) {
                *error = "its vector data names a texture-page entry outside the container";
                return false;
            }
        }
    }
    return LoadVectorData(container.subspan(static_cast<size_t>(at)), std::move(entries), m_xOrigin, m_yOrigin, true, error);
}

bool CSprite::LoadVectorData(std::span<const uint8_t> data, std::vector<uint32_t> pageEntries, int32_t xOrigin,
                             int32_t yOrigin, bool fromChunk, std::string* error)
{
    FreeVectorData();
    auto* vector = new VectorData;
    vector->pageEntries = std::move(pageEntries);
    if (!VectorData_Read(data, *vector, error)) {
        delete vector;
        return false;
    }
    m_vector = vector;
    m_kind = SPRITE_KIND_VECTOR;
    m_frameCount = static_cast<int32_t>(std::min<size_t>(vector->frames.size(), INT32_MAX));
    const float* b = vector->bounds;  // left, right, top, bottom
    if (!vector->maskStreams.empty()) {
        m_width = static_cast<int32_t>(std::min<uint32_t>(vector->maskWidth, INT32_MAX));
        m_height = static_cast<int32_t>(std::min<uint32_t>(vector->maskHeight, INT32_MAX));
        if (!fromChunk) m_precise = true;
        SetVectorMasks();
    } else {
        m_width = Whole(b[1]);
        m_height = Whole(b[3]);
        if (!fromChunk) m_precise = false;
    }
    if (!fromChunk || m_precise) {
        m_bboxMode = fromChunk ? m_bboxMode : 0;
        if (!fromChunk) m_preload = true;
        m_bbox = {Whole(b[0]), Whole(b[2]), Whole(b[1]), Whole(b[3])};
        m_xOrigin = xOrigin;
        m_yOrigin = yOrigin;
    }
    m_transparent = true;
    // The farthest corner of the box from the origin.
    const double corners[4][2] = {{static_cast<double>(m_bbox.right), static_cast<double>(m_bbox.top)},
                                  {static_cast<double>(m_bbox.left), static_cast<double>(m_bbox.bottom)},
                                  {static_cast<double>(m_bbox.right), static_cast<double>(m_bbox.bottom)},
                                  {static_cast<double>(m_bbox.left), static_cast<double>(m_bbox.top)}};
    float radius = 0.0f;
    for (const auto& c : corners) {
        const auto dx = static_cast<float>(c[0] - m_xOrigin), dy = static_cast<float>(c[1] - m_yOrigin);
        radius = std::max(radius, std::sqrt(dx * dx + dy * dy));
    }
    m_boundingRadius = Whole(radius);
    return true;
}

bool CSprite::LoadVectorFile(const char* path, int32_t xOrigin, int32_t yOrigin)
{
    if (path == nullptr) return false;
    size_t size = 0;
    void* data = nullptr;
    if (LoadSave_SaveFileExists(path)) data = LoadSave_ReadSaveFile(path, &size);
    else if (LoadSave_BundleFileExists(path)) data = LoadSave_ReadBundleFile(path, &size);
    if (data == nullptr) return false;
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    MemoryManager_Free(data);
    std::string error;
    if (!LoadVectorData(bytes, {}, xOrigin, yOrigin, false, &error)) return false;
    // Moving the vector keeps its buffer, so the streams stay valid.
    m_vector->storage = std::move(bytes);
    return true;
}

void CSprite::FreeVectorData()
{
    if (m_vector == nullptr) return;
    for (VectorCharacter& ch : m_vector->characters) {
        if (ch.texture >= 0) GR_Texture_Free(ch.texture);
        for (VectorSubshape& sub : ch.subshapes) {
            for (VectorFill& fill : sub.fills) {
                if (fill.texture >= 0) GR_Texture_Free(fill.texture);
            }
        }
    }
    VectorShapes_Forget(m_vector);
    delete m_vector;
    m_vector = nullptr;
}

namespace {

// The pixels beyond what their run code fills that a sprite's masks may
// hold in all (left empty).
constexpr uint64_t kShortMaskAllowance = uint64_t{1} << 20;

}  // namespace

void CSprite::SetVectorMasks()
{
    FreeMasks();
    if (m_vector == nullptr || !m_precise || m_vector->maskStreams.empty()) return;
    // A mask of more than the largest image a decoder accepts is not made;
    // the sprite then collides by its box.
    const uint64_t area = uint64_t{m_vector->maskWidth} * m_vector->maskHeight;
    if (area > (uint64_t{1} << 26)) return;
    // Nor are masks of more pixels in all than their run code can fill (a
    // byte is at most 128 pixels), past a small allowance for short streams:
    // a few bytes of code would otherwise ask for many full-size masks.
    uint64_t codeBytes = 0;
    for (const std::span<const uint8_t> stream : m_vector->maskStreams) codeBytes += stream.size();
    if (area * m_vector->maskStreams.size() > 128 * codeBytes + kShortMaskAllowance) return;
    m_masks.clear();
    for (const std::span<const uint8_t> stream : m_vector->maskStreams) {
        m_masks.push_back(SpriteMask{VectorMask_Expand(stream, m_vector->maskWidth, m_vector->maskHeight)});
    }
    m_separateMasks = m_masks.size() == static_cast<size_t>(m_frameCount);
    m_masksReady = true;
}

bool CSprite::ShapeCollision(int32_t shapeId, float x, float y, float angle, float xscale, float yscale, float px,
                             float py) const
{
    return m_vector != nullptr && VectorData_ShapeContains(*m_vector, shapeId, x, y, angle, xscale, yscale, px, py);
}
