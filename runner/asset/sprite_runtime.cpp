// Sprites whose frames are made while the game runs: loaded from image
// files, copied, merged, grabbed back from texture pages.

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>

#include "runner/asset/sprite.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/bitmap32.h"
#include "runner/graphics/image_decode.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/texture_table.h"
#include "runner/script/runtime_error.h"

namespace {

// Deleter that gives a Block's bytes back through MemoryManager_Free, so a loader can return at
// any point without releasing the file by hand.
struct MemoryBlock {
    void operator()(void* p) const { MemoryManager_Free(p); }
};
using Block = std::unique_ptr<uint8_t, MemoryBlock>;

// The file's bytes from the save area, else the bundle; null when in neither.
Block ReadAssetFile(const char* name, size_t& size)
{
    // Zeroed first, so a file found in neither place comes back as a null block with a size of 0.
    size = 0;
    void* data = nullptr;
    if (LoadSave_SaveFileExists(name)) data = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name)) data = LoadSave_ReadBundleFile(name, &size);
    return Block(static_cast<uint8_t*>(data));
}

bool StartsWith(const uint8_t* data, size_t size, std::initializer_list<uint8_t> signature)
{
    // The length is compared before the bytes, so std::equal never reads past the end of a file
    // shorter than its signature.
    return size >= signature.size() && std::equal(signature.begin(), signature.end(), data);
}

}  // namespace

// Tries a .json name as a skeleton first and falls through to the image decoders when that load
// fails. The sprite is left untouched if the name is null or no file can be read.
bool CSprite::LoadFromFile(const char* name, int32_t imageCount, bool precise, bool transparent, bool smooth, bool preload,
                           int32_t xOrigin, int32_t yOrigin, bool keepAlpha)
{
    if (name == nullptr) return false;
    const size_t length = std::strlen(name);
    // The length check keeps name + length - 5 inside the string; a name such as "a.js" skips the
    // comparison altogether.
    if (length >= 5 && strcasecmp(name + length - 5, ".json") == 0 && LoadSkeletonFile(name)) return true;
    size_t size = 0;
    const Block data = ReadAssetFile(name, size);
    if (data == nullptr) return false;
    return LoadFromBytes(data.get(), size, false, imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin,
                         keepAlpha);
}

// Picks a decoder from the leading bytes, then passes the pixels to LoadFromPixels. With
// pngNeedsSignature set, bytes that lack the PNG signature are refused here; without it the PNG
// reader gets to decide, which is what LoadFromFile asks for.
bool CSprite::LoadFromBytes(const uint8_t* data, size_t size, bool pngNeedsSignature, int32_t imageCount, bool precise,
                            bool transparent, bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin, bool keepAlpha)
{
    if (data == nullptr) return false;
    int width = 0, height = 0;
    // JPEG and GIF by their signatures; anything else is taken for PNG.
    uint32_t* decoded = nullptr;
    if (StartsWith(data, size, {0xFF, 0xD8, 0xFF})) decoded = GR_DecodeJPEG(data, size, &width, &height);
    // Also reached when a JPEG signature matched but decoding gave null; such data fails this test
    // too and ends up at the PNG reader.
    if (decoded == nullptr && StartsWith(data, size, {'G', 'I', 'F', '8'}))
        decoded = GR_DecodeGIF(data, size, &width, &height);
    if (decoded != nullptr) {
        const bool loaded = LoadFromPixels(decoded, width, height, imageCount, precise, transparent, smooth, preload, xOrigin,
                                           yOrigin, keepAlpha);
        // The decoded buffer belongs to this method, so it is released here once the frames have
        // been cut from it, whatever LoadFromPixels returned.
        MemoryManager_Free(decoded);
        return loaded;
    }
    if (pngNeedsSignature && !StartsWith(data, size, {0x89, 'P', 'N', 'G'})) return false;
    const uint8_t* png = ReadPNG_Load(data, size, &width, &height);
    if (png == nullptr) {
        // PNG pixels are released through ReadPNG_Free, not MemoryManager_Free, and the call is
        // made on the failure path as well. On success it has to wait until LoadFromPixels has
        // finished reading them.
        ReadPNG_Free();
        return false;
    }
    const bool loaded = LoadFromPixels(reinterpret_cast<const uint32_t*>(png), width, height, imageCount, precise, transparent,
                                       smooth, preload, xOrigin, yOrigin, keepAlpha);
    ReadPNG_Free();
    return loaded;
}

bool CSprite::LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t imageCount, bool precise,
                             bool transparent, bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin, bool keepAlpha)
{
    const std::unique_ptr<BitmapLoader> loader(BitmapLoader_Create(pixels, width, height));
    const std::unique_ptr<TBitmap> image(loader != nullptr ? loader->Frame(0) : nullptr);
    // LoadStrip accepts a null image, so a loader or frame that could not be made needs no branch
    // here; the sprite then ends up with no frames.
    LoadStrip(image.get(), transparent, smooth, imageCount, keepAlpha);
    // These fields are set after LoadStrip because it calls Clear, and before RebuildRuntimeFrames
    // so that the derived data is built with the new settings in place.
    m_xOrigin = xOrigin;
    m_yOrigin = yOrigin;
    m_precise = precise;
    m_bboxMode = 0;
    m_preload = preload;
    RebuildRuntimeFrames();
    return true;
}

// Cuts one image into imageCount frames of equal width, laid side by side from the left. It fills
// only the bitmaps and sizes; textures, page entries, bounds and masks come from a later
// RebuildRuntimeFrames.
void CSprite::LoadStrip(const TBitmap* image, bool transparent, bool smooth, int32_t imageCount, bool keepAlpha)
{
    // The table gives a sprite its name and index, so both are carried across Clear.
    const char* name = m_name;
    const int32_t index = m_index;
    Clear();
    m_name = name;
    m_index = index;
    m_transparent = transparent;
    m_smooth = smooth;
    if (image == nullptr || image->GetWidth() < 1 || image->GetHeight() < 1) {
        m_frameCount = 0;
        if (DebugConsole != nullptr) DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return;
    }
    // With keepAlpha the image's own alpha stands, so the transparency and smoothing steps are
    // switched off for the conversion, although m_transparent and m_smooth still record what was
    // asked for.
    const CBitmap32 whole(image, !keepAlpha && transparent, !keepAlpha && smooth, keepAlpha);
    if (!whole.IsValid()) return;
    // A frame is at least one column wide, so a strip holds at most as many
    // frames as it has columns: a larger count is cut to that, never trusted
    // to size the frame list.
    const int32_t count = std::clamp(imageCount, 1, std::max(whole.GetWidth(), 1));
    // Integer division drops leftover columns at the right edge: 100 columns in 8 frames gives 12
    // each, starting at 0, 12, 24 and so on, and the last 4 are unused. A count of 0 or less
    // becomes 1 frame, and 50 frames asked of 10 columns become 10.
    m_width = whole.GetWidth() / count;
    m_height = whole.GetHeight();
    m_bitmaps.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) m_bitmaps.push_back(new CBitmap32(whole, i * m_width, 0, m_width, m_height));
    m_frameCount = count;
}

// Derives all that drawing and collision need from m_bitmaps, starting at frame from. Textures
// must come before page entries, because each entry stores its frame's texture slot. The flag set
// at the end is what lets DerivedFrames vouch for these frames later.
void CSprite::RebuildRuntimeFrames(size_t from)
{
    CreateTextures(from);
    CreateTPEntries(from);
    ComputeBoundingBox(from);
    BuildPreciseMasks(from);
    m_framesDerived = true;
}

// Tells how many leading frames RebuildRuntimeFrames may leave alone. The answer is all or
// nothing: the full frame count if each list matches the bitmaps, otherwise 0, which forces a
// complete rebuild.
size_t CSprite::DerivedFrames() const
{
    const size_t frames = m_bitmaps.size();
    if (!m_framesDerived || m_kind != SPRITE_KIND_BITMAP || !m_frames.empty() || m_frameCount != static_cast<int32_t>(frames) ||
        m_textures.size() != frames || m_ownedEntries.size() != frames) {
        return 0;
    }
    const bool masks = m_precise && m_transparent;
    // Masks must agree with the flags in both directions: a precise and transparent sprite needs
    // one for each frame, and any other sprite must have none left over.
    if (masks ? !m_masksReady || m_masks.size() != frames : m_masksReady || !m_masks.empty()) return 0;
    return frames;
}

void CSprite::Copy(const CSprite* source)
{
    // Copying a sprite onto itself has to stop here, since Clear would wipe the source before it
    // was read.
    if (source == nullptr || source == this || source->m_kind != SPRITE_KIND_BITMAP) return;
    const char* name = m_name;
    const int32_t index = m_index;
    Clear();
    m_name = name;
    m_index = index;
    m_width = source->m_width;
    m_height = source->m_height;
    m_bbox = source->m_bbox;
    m_transparent = source->m_transparent;
    m_smooth = source->m_smooth;
    m_preload = source->m_preload;
    m_bboxMode = source->m_bboxMode;
    m_precise = source->m_precise;
    m_xOrigin = source->m_xOrigin;
    m_yOrigin = source->m_yOrigin;
    m_frameCount = source->m_frameCount;
    m_boundingRadius = source->m_boundingRadius;
    // A source drawn from existing texture pages shares its list of entry offsets with the copy,
    // so no entries are made for it below.
    if (source->HasBorrowedEntries()) m_frames = source->m_frames;
    // Missing bitmaps are copied as null to keep the frame numbers aligned.
    for (const CBitmap32* bitmap : source->m_bitmaps) m_bitmaps.push_back(bitmap != nullptr ? new CBitmap32(*bitmap) : nullptr);
    CreateTextures();
    if (!source->HasBorrowedEntries()) CreateTPEntries();
    BuildPreciseMasks();
}

// Reads each frame's pixels back from its texture page into a new bitmap. It is all or nothing:
// m_bitmaps is replaced only after the last frame succeeds, and on failure the bitmaps made so far
// are deleted.
bool CSprite::GrabFrameBitmaps()
{
    if (m_kind != SPRITE_KIND_BITMAP || m_frameCount <= 0) return false;
    std::vector<CBitmap32*> grabbed;
    auto fail = [&grabbed] {
        for (CBitmap32* b : grabbed) delete b;
        return false;
    };
    for (int32_t f = 0; f < m_frameCount; ++f) {
        const TPageEntry* e = FrameEntry(f);
        if (e == nullptr || e->width <= 0 || e->height <= 0) return fail();
        DeviceTexture* texture = GR_Texture_Get(e->page);
        uint32_t* pixels = texture != nullptr ? GR_Texture_ReadPixels(texture, e->x, e->y, e->width, e->height) : nullptr;
        if (pixels == nullptr) return fail();
        // A page may hold a frame at reduced size, and k is that reduction. With cropWidth 64 and
        // width 32, k is 2, so a full size of 100 by 80 gives a 50 by 40 bitmap and an xOffset of
        // 10 becomes 5.
        const int k = std::max(e->cropWidth / e->width, 1);
        const int w = std::max(e->fullWidth / k, 1), h = std::max(e->fullHeight / k, 1);
        // Starts as all zeros, so the margin that was trimmed off when the frame was put on its
        // page stays empty.
        std::vector<uint32_t> frame(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        const int x0 = e->xOffset / k, y0 = e->yOffset / k;
        for (int row = 0; row < e->height; ++row) {
            for (int col = 0; col < e->width; ++col) {
                const int x = x0 + col, y = y0 + row;
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                frame[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                    pixels[static_cast<size_t>(row) * static_cast<size_t>(e->width) + static_cast<size_t>(col)];
            }
        }
        MemoryManager_Free(pixels);
        grabbed.push_back(new CBitmap32(w, h, std::span<const uint32_t>(frame)));
    }
    for (CBitmap32* b : m_bitmaps) delete b;
    m_bitmaps = std::move(grabbed);
    return true;
}

void CSprite::CreateFromBitmap(const TBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload,
                               int32_t xOrigin, int32_t yOrigin, bool keepAlpha)
{
    const char* name = m_name;
    const int32_t index = m_index;
    Clear();
    m_name = name;
    m_index = index;
    // A null bitmap leaves an empty sprite that still has its name and index.
    if (bitmap == nullptr) return;
    m_width = bitmap->GetWidth();
    m_height = bitmap->GetHeight();
    m_frameCount = 1;
    m_transparent = transparent;
    m_smooth = smooth;
    m_preload = preload;
    m_xOrigin = xOrigin;
    m_yOrigin = yOrigin;
    m_precise = precise;
    m_bboxMode = 0;
    m_bitmaps.push_back(new CBitmap32(bitmap, transparent, smooth, keepAlpha));
    RebuildRuntimeFrames();
}

// Appends copies of the source's frames, stretched to this sprite's size. Both sprites must hold
// bitmaps, since page pixels are not read back here.
bool CSprite::Merge(const CSprite* source)
{
    if (source == nullptr) return false;
    if (m_frameCount <= 0) {
        m_width = source->m_width;
        m_height = source->m_height;
    }
    if (m_bitmaps.empty()) {
        Runtime_Error("sprite_merge() requires the destination sprite to have been duplicated", false);
        return false;
    }
    if (source->m_bitmaps.empty()) {
        Runtime_Error("sprite_merge() requires the source sprite to have been duplicated", false);
        return false;
    }
    // Copied first: merging a sprite into itself must not read what it appends.
    std::vector<CBitmap32*> added;
    for (const CBitmap32* bitmap : source->m_bitmaps) {
        // A missing source frame becomes a blank one, so the number of frames added still equals
        // the source's count.
        auto* copy = bitmap != nullptr ? new CBitmap32(*bitmap) : new CBitmap32(m_width, m_height, 0);
        copy->Stretch(m_width, m_height);
        added.push_back(copy);
    }
    // The frames kept stay as they are: only the added ones are made.
    const size_t kept = DerivedFrames();
    // The kept count was taken before this insert because DerivedFrames compares list sizes. With
    // 4 frames in order and 2 added, only frames 4 and 5 are built.
    m_bitmaps.insert(m_bitmaps.end(), added.begin(), added.end());
    // FrameEntry prefers m_frames whenever it is not empty, so it is cleared to make the sprite
    // use its own entries.
    m_frames.clear();
    m_frameCount = static_cast<int32_t>(m_bitmaps.size());
    RebuildRuntimeFrames(kept);
    return true;
}
