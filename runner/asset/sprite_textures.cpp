// A sprite's textures: the slots and page entries of run-time frames, and
// what the texture built-ins and the drawing read of any sprite's frames.

#include <algorithm>

#include "runner/asset/sprite.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/bitmap32.h"
#include "runner/graphics/texture_table.h"

namespace {

// The frame reduced into [0, count), or -1 for a sprite without frames.
int32_t ReduceFrame(int32_t frame, int32_t count)
{
    if (count <= 0) return -1;
    // The remainder takes the sign of frame, so negative frames need the correction below: with 4
    // frames, 9 gives 1, and -1 gives -1 and then 3.
    int32_t f = frame % count;
    if (f < 0) f += count;
    return f;
}

}  // namespace

// Follows the same preference as FrameEntry: page offsets first, then owned entries. The texture
// list is the fallback for a sprite that has neither.
int32_t CSprite::FrameSlots() const
{
    if (!m_frames.empty()) return static_cast<int32_t>(m_frames.size());
    if (!m_ownedEntries.empty()) return static_cast<int32_t>(m_ownedEntries.size());
    return static_cast<int32_t>(m_textures.size());
}

// Does not wrap the frame: a number outside the list gives null. Callers that want wrapping, such
// as GetTexture, reduce it first.
const TPageEntry* CSprite::FrameEntry(int32_t frame) const
{
    if (frame < 0) return nullptr;
    const auto f = static_cast<size_t>(frame);
    if (!m_frames.empty()) return f < m_frames.size() ? GR_TPage_FromOffset(m_frames[f]) : nullptr;
    return f < m_ownedEntries.size() ? m_ownedEntries[f] : nullptr;
}

// Returns a page handle for frames that lie on shared texture pages, and the plain texture slot
// for frames made at run time. Frame numbers wrap around in both directions.
int64_t CSprite::GetTexture(int32_t frame) const
{
    if (m_kind == SPRITE_KIND_VECTOR || m_frameCount <= 0) return TEXTURE_HANDLE_NONE;
    const int32_t f = ReduceFrame(frame, m_frameCount);
    if (HasBorrowedEntries()) return GR_TPage_Handle(FrameEntry(f));
    return static_cast<size_t>(f) < m_textures.size() ? m_textures[static_cast<size_t>(f)] : TEXTURE_HANDLE_NONE;
}

SpriteRect CSprite::GetFrameBounds(int32_t frame) const
{
    if (frame < 0 || frame >= m_frameCount) return {};
    if (const TPageEntry* e = FrameEntry(frame)) {
        // Right and bottom lie one past the last pixel: an xOffset of 3 with a width of 10 gives 3
        // and 13.
        return {e->xOffset, e->yOffset, e->xOffset + e->width, e->yOffset + e->height};
    }
    // Without a page entry, the bounds are worked out from the bitmap's own pixels.
    if (m_kind == SPRITE_KIND_BITMAP && static_cast<size_t>(frame) < m_bitmaps.size() && m_bitmaps[static_cast<size_t>(frame)]) {
        const Bitmap32Bounds b = m_bitmaps[static_cast<size_t>(frame)]->GetOpaqueBounds();
        return {b.left, b.top, b.right, b.bottom};
    }
    return {};
}

TBitmap* CSprite::GetFrameTBitmap(int32_t frame) const
{
    if (m_kind != SPRITE_KIND_BITMAP || frame < 0 || frame >= m_frameCount) return nullptr;
    if (static_cast<size_t>(frame) >= m_bitmaps.size() || m_bitmaps[static_cast<size_t>(frame)] == nullptr) return nullptr;
    return m_bitmaps[static_cast<size_t>(frame)]->CreateTBitmap();
}

// Sets each slot to -1 once it is freed, so a second call frees nothing. The list keeps its
// length.
void CSprite::FreeTextures()
{
    for (int32_t& slot : m_textures) {
        if (slot != -1) GR_Texture_Free(slot);
        slot = -1;
    }
}

void CSprite::FreeOwnedEntries()
{
    for (TPageEntry* entry : m_ownedEntries) {
        // The entry is taken out of the page table before it is deleted, so the table does not
        // keep a pointer to freed memory.
        GR_TPage_RemoveRuntime(entry);
        delete entry;
    }
    m_ownedEntries.clear();
    m_ownsEntries = false;
}

// Uploads the bitmaps from frame from onwards and leaves earlier textures alone. Starting at 0
// frees the old ones first, even when the sprite draws from shared pages and gets none of its own.
void CSprite::CreateTextures(size_t from)
{
    if (from == 0) FreeTextures();
    if (HasBorrowedEntries()) return;
    // Cutting the list to from and then growing it fills the slots about to be made with -1. With
    // 4 kept and 6 bitmaps, slots 4 and 5 are the ones created.
    m_textures.resize(from);
    m_textures.resize(m_bitmaps.size(), -1);
    for (size_t i = from; i < m_bitmaps.size(); ++i) m_textures[i] = GR_Texture_CreateFromBitmap(m_bitmaps[i]);
}

// Gives each run-time frame an entry covering its whole texture, with no offset and no scaling.
// CreateTextures must have run first, as the entry's page is the texture slot. New entries are
// appended, so when from is not 0 the list must already hold exactly that many.
void CSprite::CreateTPEntries(size_t from)
{
    if (HasBorrowedEntries()) return;
    if (from == 0) FreeOwnedEntries();
    for (size_t i = from; i < m_bitmaps.size(); ++i) {
        const CBitmap32* bitmap = m_bitmaps[i];
        // Entry sizes are 16-bit, so they are capped at 32767, the largest value that fits. A
        // missing bitmap gets an entry of size 0, which keeps entries and frames in step.
        const auto w = static_cast<int16_t>(bitmap != nullptr ? std::min(bitmap->GetWidth(), 32767) : 0);
        const auto h = static_cast<int16_t>(bitmap != nullptr ? std::min(bitmap->GetHeight(), 32767) : 0);
        const auto page = static_cast<int16_t>(i < m_textures.size() ? m_textures[i] : -1);
        auto* entry = new TPageEntry{0, 0, w, h, 0, 0, w, h, w, h, page};
        GR_TPage_AddRuntime(entry);
        m_ownedEntries.push_back(entry);
    }
    m_ownsEntries = !m_ownedEntries.empty();
}

void Sprite_InitTextures()
{
    for (int32_t i = 0; i < Sprite_Count(); ++i) {
        // Empty slots give null and are passed over.
        if (CSprite* sprite = Sprite_Data(i)) {
            sprite->CreateTextures();
            sprite->CreateTPEntries();
        }
    }
}
