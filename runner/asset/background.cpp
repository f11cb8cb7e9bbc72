/*
 * Keeps backgrounds, each drawn through a texture-page entry if it has one and otherwise straight
 * from its own texture. A background read from the chunk refers to an entry in the container,
 * while one built at run time owns a bitmap, a texture made from it and a page entry that names
 * the texture. Those three are made in that order, and Clear drops them before a new image goes
 * in. The Background_ functions manage the table of these objects: the chunk loader fills it
 * whole, Background_InitTextures makes textures afterwards, and the others add, replace, copy or
 * delete by index.
 */
#include "runner/asset/background.h"
#include "runner/data/http_image_loads.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/asset/named_asset_table.h"
#include "runner/core/byte_reader.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/game_data.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/bitmap32.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/image_decode.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/tpage_draw.h"

// The record, its drawing and the table. Entries are read field by field
// through bounds-checked reads; only the tile ids are used in place, after
// their whole extent has been checked.

namespace {

// Five 32-bit words: the name's offset, three flags and the offset of the texture-page entry.
constexpr uint32_t kEntrySize = 20;
constexpr uint32_t kTileSetSize = 44;  // version word to the frame time
constexpr float kPi180 = 3.1415927f / 180.0f;

// Returns a pointer into the container itself, valid only as long as the container is. Text with
// no terminating zero before the container's end gives null, so callers can treat the result as a
// C string.
const char* TextIn(std::span<const uint8_t> container, uint32_t offset)
{
    if (offset >= container.size()) return nullptr;
    const auto* start = reinterpret_cast<const char*>(container.data() + offset);
    return std::memchr(start, 0, container.size() - offset) == nullptr ? nullptr : start;
}

// Lets unique_ptr hold blocks that must go back to the memory manager and not to delete.
struct FreeBlock {
    void operator()(void* p) const { MemoryManager_Free(p); }
};

}  // namespace

CBackground::~CBackground() { Clear(); }

// The entry is unregistered before it is deleted, so the page code is not left with a pointer to
// freed memory.
void CBackground::FreeOwnedEntry()
{
    if (m_ownedEntry == nullptr) return;
    GR_TPage_RemoveRuntime(m_ownedEntry);
    delete m_ownedEntry;
    m_ownedEntry = nullptr;
}

// Returns the object to its empty state and may be called repeatedly, since each released member
// is reset at once. Loaders call it first, and the destructor relies on it for all cleanup.
void CBackground::Clear()
{
    delete m_bitmap;
    m_bitmap = nullptr;
    FreeOwnedEntry();
    m_entryOffset = 0;
    if (m_texture != -1) GR_Texture_Free(m_texture);
    m_texture = -1;
    m_width = m_height = 0;
    m_transparent = m_smooth = m_preload = false;
    m_tileWidth = m_tileHeight = m_borderX = m_borderY = m_tileColumns = m_framesPerTile = m_tileCount = 0;
    m_frameTime = 0;
    m_tileIds = nullptr;
}

bool CBackground::LoadFromChunk(std::span<const uint8_t> container, uint32_t entry, bool layerFormat, std::string* error)
{
    // Clearing on failure means a rejected entry leaves no half-read fields behind.
    auto fail = [&](const char* why) {
        if (error != nullptr) *error = why;
        Clear();
        return false;
    };
    Clear();
    const ByteReader r(container);
    if (!r.Has(entry, kEntrySize)) return fail("the entry runs past the end of the container");
    uint32_t words[5] = {};
    for (uint32_t i = 0; i < 5; ++i) r.U32(uint64_t{entry} + 4 * i, words[i]);
    m_transparent = words[1] != 0;
    m_smooth = words[2] != 0;
    m_preload = words[3] != 0;
    m_entryOffset = words[4];
    if (m_entryOffset != 0) {
        int16_t full[2] = {};
        // The page entry is 22 bytes long, eleven 16-bit values. The two at bytes 16 and 18 are
        // the full size, which becomes the background's size; memcpy reads them without needing
        // the offset to be aligned.
        if (!r.Has(m_entryOffset, 22)) return fail("its texture-page entry lies outside the container");
        std::memcpy(full, container.data() + m_entryOffset + 16, sizeof full);
        m_width = full[0];
        m_height = full[1];
    }
    uint32_t version = 0;
    // The tile set follows the 20-byte record directly. An older layout, a version below 2 or a
    // container that ends here skips it without an error, leaving the tile fields at zero from
    // Clear.
    if (layerFormat && r.U32(uint64_t{entry} + kEntrySize, version) && version >= 2) {
        if (!r.Has(uint64_t{entry} + kEntrySize, kTileSetSize)) return fail("its tile set runs past the end of the container");
        int32_t t[7] = {};
        // Offsets count from the entry: the version is at 20, these seven values run from 24 to
        // 51, the frame time is at 56 and the ids start at 64, which is kEntrySize + kTileSetSize.
        for (uint32_t i = 0; i < 7; ++i) r.I32(uint64_t{entry} + 24 + 4 * i, t[i]);
        m_tileWidth = t[0];
        m_tileHeight = t[1];
        m_borderX = t[2];
        m_borderY = t[3];
        m_tileColumns = t[4];
        m_framesPerTile = t[5];
        m_tileCount = t[6];
        uint64_t frameTime = 0;
        r.U64(uint64_t{entry} + 56, frameTime);
        m_frameTime = static_cast<int64_t>(frameTime);
        if (m_tileCount < 0 || m_framesPerTile < 0) return fail("its tile count is negative");
        // Both factors are known not to be negative, so each is below 2^31 and neither the 64-bit
        // product nor its fourfold can wrap. Three tiles of 2 frames need 6 ids, or 24 bytes.
        const uint64_t ids = uint64_t(uint32_t(m_tileCount)) * uint32_t(m_framesPerTile);
        if (!r.Has(uint64_t{entry} + 64, ids * 4)) return fail("its tile ids run past the end of the container");
        // Points into the container without copying, so the container must outlive this
        // background.
        m_tileIds = ids != 0 ? container.data() + entry + 64 : nullptr;
    }
    return true;
}

// An owned entry wins over the container's. Null means there is no page entry, and the drawing
// methods then fall back to m_texture.
const TPageEntry* CBackground::Entry() const
{
    if (m_ownedEntry != nullptr) return m_ownedEntry;
    return m_entryOffset != 0 ? GR_TPage_FromOffset(m_entryOffset) : nullptr;
}

int64_t CBackground::GetTexture() const
{
    if (const TPageEntry* e = Entry()) return GR_TPage_Handle(e);
    return m_texture;
}

// Replaces the texture with one made from the current bitmap. The new id can differ from the old,
// so an owned page entry has to be rebuilt afterwards.
void CBackground::CreateTexture()
{
    if (m_texture != -1) GR_Texture_Free(m_texture);
    m_texture = GR_Texture_CreateFromBitmap(m_bitmap);
}

// Call this after CreateTexture, because the entry stores the texture's id as its page. A
// background that still uses the container's entry is left alone, and one without a bitmap ends up
// with no owned entry.
void CBackground::CreateTPEntry()
{
    if (m_entryOffset != 0 && m_ownedEntry == nullptr) return;
    FreeOwnedEntry();
    if (m_bitmap == nullptr) return;
    // Page entries hold 16-bit sizes, so a bitmap 40000 pixels wide is described as 32767.
    const auto w = static_cast<int16_t>(std::min(m_bitmap->GetWidth(), 32767));
    const auto h = static_cast<int16_t>(std::min(m_bitmap->GetHeight(), 32767));
    // The entry covers the whole bitmap: no offset, and equal stored, cropped and full sizes.
    m_ownedEntry = new TPageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(m_texture)};
    GR_TPage_AddRuntime(m_ownedEntry);
}

bool CBackground::Draw(float x, float y) const
{
    if (const TPageEntry* e = Entry()) return GR_TPage_DrawSimple(e, x, y);
    return GR_Texture_Draw(m_texture, x, y);
}

// The angle arrives in degrees and the graphics calls take radians, so 90 becomes about 1.5708.
// The zero pair is the origin, which puts the top left corner at x, y.
bool CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) const
{
    const float radians = angle * kPi180;
    if (const TPageEntry* e = Entry()) return GR_TPage_DrawExt(e, 0.0f, 0.0f, x, y, xscale, yscale, radians, colour, alpha);
    return GR_Texture_DrawExt(m_texture, 0.0f, 0.0f, x, y, xscale, yscale, radians, colour, alpha);
}

bool CBackground::DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha) const
{
    // An empty target or image counts as drawn, and the test also keeps the divisions below from
    // dividing by zero. A background 50 wide stretched to 200 gets a scale of 4.
    if (width <= 0.0f || height <= 0.0f || m_width <= 0 || m_height <= 0) return true;
    const auto xs = static_cast<float>(static_cast<double>(width) / m_width);
    const auto ys = static_cast<float>(static_cast<double>(height) / m_height);
    if (const TPageEntry* e = Entry()) return GR_TPage_DrawExt(e, 0.0f, 0.0f, x, y, xs, ys, 0.0f, colour, alpha);
    return GR_Texture_DrawExt(m_texture, 0.0f, 0.0f, x, y, xs, ys, 0.0f, colour, alpha);
}

bool CBackground::DrawPart(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                           uint32_t colour, float alpha) const
{
    if (const TPageEntry* e = Entry()) return GR_TPage_DrawPart(e, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
    return GR_Texture_DrawPart(m_texture, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
}

bool CBackground::DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                              float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                              float alpha) const
{
    const float radians = angle * kPi180;
    if (const TPageEntry* e = Entry()) {
        return GR_TPage_DrawGeneral(e, left, top, width, height, x, y, xscale, yscale, radians, colour1, colour2, colour3,
                                    colour4, alpha);
    }
    return GR_Texture_DrawGeneral(m_texture, left, top, width, height, x, y, xscale, yscale, radians, colour1, colour2, colour3,
                                  colour4, alpha);
}

// The area limits are passed on only when drawing from the bare texture; the page call takes no
// area.
bool CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool across, bool down, float areaLeft, float areaTop,
                            float areaWidth, float areaHeight, uint32_t colour, float alpha) const
{
    if (const TPageEntry* e = Entry()) return GR_TPage_DrawTiled(e, 0.0f, 0.0f, x, y, xscale, yscale, across, down, colour, alpha);
    return GR_Texture_DrawTiled(m_texture, 0.0f, 0.0f, x, y, xscale, yscale, across, down, areaLeft, areaTop, areaWidth, areaHeight,
                                colour, alpha);
}

// Clear runs first and also zeroes m_entryOffset; otherwise CreateTPEntry would take the
// background for one from the container and make no entry. A null image leaves an empty background
// with only its flags set.
void CBackground::CreateFromBitmap(const TBitmap* image, bool transparent, bool smooth, bool preload, bool keepAlpha)
{
    Clear();
    m_transparent = transparent;
    m_smooth = smooth;
    m_preload = preload;
    if (image == nullptr) return;
    m_width = image->GetWidth();
    m_height = image->GetHeight();
    const int limit = GR_D3D_GetMaxTextureSize();
    // An oversized image is replaced by a plain bitmap cut to the limit on each side: 5000 by 300
    // with a limit of 4096 becomes 4096 by 300. A limit of zero or less turns the check off.
    if (limit > 0 && (m_width > limit || m_height > limit)) {
        if (DebugConsole != nullptr) {
            DebugConsole->Output("Error creating background: image width or height exceeds maximum texture size of %d\n", limit);
        }
        m_width = std::min(m_width, limit);
        m_height = std::min(m_height, limit);
        m_bitmap = new CBitmap32(m_width, m_height, 0x0000FF);  // opaque red, script order
    } else {
        // With keepAlpha the bitmap is built without the transparent and smooth treatment, though
        // both flags stay recorded in the members.
        m_bitmap = keepAlpha ? new CBitmap32(image, false, false, true) : new CBitmap32(image, transparent, smooth, false);
    }
    CreateTexture();
    CreateTPEntry();
}

void CBackground::CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload)
{
    Clear();
    m_preload = preload;
    m_bitmap = new CBitmap32(width, height, colour);
    // The size is read back from the bitmap, so the members match what was really made.
    m_width = m_bitmap->GetWidth();
    m_height = m_bitmap->GetHeight();
    CreateTexture();
    CreateTPEntry();
}

void CBackground::CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind, bool preload)
{
    Clear();
    m_preload = preload;
    m_bitmap = new CBitmap32(width, height, colour1, colour2, kind);
    m_width = m_bitmap->GetWidth();
    m_height = m_bitmap->GetHeight();
    CreateTexture();
    CreateTPEntry();
}

// The save area is searched before the bundle, so a saved file hides a bundled one of the same
// name. The block read is released on every way out through FreeBlock.
bool CBackground::LoadFromFile(const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha)
{
    if (name == nullptr) return false;
    size_t size = 0;
    void* raw = nullptr;
    if (LoadSave_SaveFileExists(name)) raw = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name)) raw = LoadSave_ReadBundleFile(name, &size);
    const std::unique_ptr<uint8_t, FreeBlock> data(static_cast<uint8_t*>(raw));
    if (data == nullptr) return false;
    return LoadFromBytes(data.get(), size, name, transparent, smooth, preload, keepAlpha);
}

// Picks the decoder by the data's leading bytes, never by the label, which serves only for the
// error message. The size is tested before the bytes are looked at, so very short data simply
// matches no format.
bool CBackground::LoadFromBytes(const uint8_t* d, size_t size, const char* label, bool transparent, bool smooth,
                                bool preload, bool keepAlpha)
{
    if (d == nullptr) return false;
    if (m_texture != -1) GR_Texture_Free(m_texture);
    m_texture = -1;
    int width = 0, height = 0;
    std::unique_ptr<uint32_t, FreeBlock> decoded;
    if (size >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) decoded.reset(GR_DecodeJPEG(d, size, &width, &height));
    // "GIF8" is the common start of both GIF signatures, GIF87a and GIF89a.
    if (decoded == nullptr && size >= 4 && std::memcmp(d, "GIF8", 4) == 0) decoded.reset(GR_DecodeGIF(d, size, &width, &height));
    std::unique_ptr<BitmapLoader> loader;
    if (decoded != nullptr) {
        loader.reset(BitmapLoader_Create(decoded.get(), width, height));
    } else if (size >= 4 && d[0] == 0x89 && std::memcmp(d + 1, "PNG", 3) == 0) {
        const uint8_t* png = ReadPNG_Load(d, size, &width, &height);
        if (png != nullptr) loader.reset(BitmapLoader_Create(reinterpret_cast<const uint32_t*>(png), width, height));
        // Runs whether or not the decode succeeded, so the PNG reader's state never outlasts this
        // call.
        ReadPNG_Free();
    }
    if (loader == nullptr) {
        if (DebugConsole != nullptr) DebugConsole->Output("Failed to decode background data in %s\n", label);
        return false;
    }
    // Only the first frame is used; an animated GIF gives a still background.
    const std::unique_ptr<TBitmap> frame(loader->Frame(0));
    CreateFromBitmap(frame.get(), transparent, smooth, preload, keepAlpha);
    return true;
}

// Needs bitmaps on both sides, so a background that lives only on a texture page must first go
// through MakeBitmapFromPage, as Background_Duplicate does. The texture and then the entry are
// rebuilt because the bitmap's change does not reach them by itself.
void CBackground::SetAlphaFromBackground(const CBackground* other)
{
    if (other == nullptr || m_bitmap == nullptr || other->m_bitmap == nullptr) {
        if (DebugConsole != nullptr) DebugConsole->Output("Both bitmaps need to be duplicated first\n");
        return;
    }
    m_bitmap->SetAlphaFromBitmap(other->m_bitmap);
    CreateTexture();
    CreateTPEntry();
}

void CBackground::Assign(const CBackground* other)
{
    // Self-assignment has to stop here, since Clear would destroy the source before it is copied.
    if (other == nullptr || other == this) return;
    Clear();
    m_width = other->m_width;
    m_height = other->m_height;
    m_transparent = other->m_transparent;
    m_smooth = other->m_smooth;
    m_preload = other->m_preload;
    // A container entry can be shared by offset. An owned entry belongs to the other background
    // and dies with it, so this one builds its own below.
    if (other->m_ownedEntry == nullptr) m_entryOffset = other->m_entryOffset;
    if (other->m_bitmap != nullptr) m_bitmap = new CBitmap32(*other->m_bitmap);
    CreateTexture();
    if (other->m_entryOffset == 0 || other->m_ownedEntry != nullptr) CreateTPEntry();
}

// Turns a background that lives on a texture page into one with its own pixels, by reading its
// region back and placing it on a canvas of the full size. False means nothing was changed: a
// bitmap already exists, there is no usable entry, or the pixels could not be read.
bool CBackground::MakeBitmapFromPage()
{
    if (m_bitmap != nullptr) return false;
    const TPageEntry* e = Entry();
    if (e == nullptr || e->width <= 0 || e->height <= 0) return false;
    DeviceTexture* texture = GR_Texture_Get(e->page);
    uint32_t* pixels = texture != nullptr ? GR_Texture_ReadPixels(texture, e->x, e->y, e->width, e->height) : nullptr;
    if (pixels == nullptr) return false;
    // The crop size can exceed the stored size when the page holds the image scaled down. Stored
    // width 256 with crop width 512 gives s = 2, so a full width of 600 becomes a canvas of 300
    // and an xOffset of 20 becomes 10. The width alone sets the factor for both directions.
    const int s = std::max(e->cropWidth / e->width, 1);
    const int w = std::max(e->fullWidth / s, 1), h = std::max(e->fullHeight / s, 1);
    // Starting from zero leaves the cropped-away margins fully transparent.
    std::vector<uint32_t> image(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    const int x0 = e->xOffset / s, y0 = e->yOffset / s;
    for (int row = 0; row < e->height; ++row) {
        for (int col = 0; col < e->width; ++col) {
            const int x = x0 + col, y = y0 + row;
            // Rounding in the divisions or odd offsets can push a pixel off the canvas; such
            // pixels are dropped.
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            image[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                pixels[static_cast<size_t>(row) * static_cast<size_t>(e->width) + static_cast<size_t>(col)];
        }
    }
    MemoryManager_Free(pixels);
    m_bitmap = new CBitmap32(w, h, std::span<const uint32_t>(image));
    // Must be zero before CreateTPEntry, which otherwise returns early and leaves the background
    // without an entry of its own.
    m_entryOffset = 0;
    CreateTexture();
    CreateTPEntry();
    // The bitmap has the reduced size, so the entry is scaled back up to draw as large as before.
    // In the example above the stored width stays 300 while crop and full width become 600.
    if (m_ownedEntry != nullptr && s > 1) {
        m_ownedEntry->cropWidth = static_cast<int16_t>(m_ownedEntry->cropWidth * s);
        m_ownedEntry->cropHeight = static_cast<int16_t>(m_ownedEntry->cropHeight * s);
        m_ownedEntry->fullWidth = m_ownedEntry->cropWidth;
        m_ownedEntry->fullHeight = m_ownedEntry->cropHeight;
    }
    return true;
}

// ---- The table -------------------------------------------------------------

namespace {

// Never destroyed (see the table's header).
NamedAssetTable<CBackground>& g_table = *new NamedAssetTable<CBackground>("__newbackground");

bool InTable(int32_t index) { return g_table.InTable(index); }

CBackground* Append() { return g_table.Data(g_table.Append()); }

}  // namespace

void Background_Init() { Background_Free(); }

// Builds all records and names aside and hands them to the table only at the end, so a malformed
// chunk leaves the existing table untouched. The game data's header must be read before this runs,
// as its major version decides whether tile sets are looked for.
bool Background_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "The BGND chunk is malformed: " + why;
        return false;
    };
    const ByteReader reader(container);
    if (!reader.Has(dataOffset, length)) return fail("it runs past the container");
    uint32_t count = 0;
    if (length < 4 || !reader.U32(dataOffset, count)) return fail("it is too short for its background count");
    // The division avoids a wrapping product: a length of 12 has room for 2 offsets, so a count of
    // 3 fails.
    if (count > (length - 4) / 4) {
        return fail("it claims " + std::to_string(count) + " backgrounds, more than its " + std::to_string(length) + " bytes hold");
    }
    const bool layerFormat = GameData_Get().header.majorVersion > 1;
    NamedAssetTable<CBackground>::Records backgrounds(count);
    NamedAssetTable<CBackground>::Names names(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0;
        reader.U32(uint64_t{dataOffset} + 4 + 4 * uint64_t{i}, entry);
        // A zero offset leaves a null record, which keeps the later backgrounds at their own
        // indices.
        if (entry == 0) continue;
        auto background = std::make_unique<CBackground>();
        std::string why;
        if (!background->LoadFromChunk(container, entry, layerFormat, &why)) {
            return fail("background " + std::to_string(i) + " at offset " + std::to_string(entry) + ": " + why);
        }
        uint32_t nameOffset = 0;
        reader.U32(entry, nameOffset);
        // A zero name offset means an unnamed background and is accepted; a nonzero one must lead
        // to terminated text inside the container.
        const char* name = nameOffset == 0 ? "" : TextIn(container, nameOffset);
        if (name == nullptr) return fail("background " + std::to_string(i) + ": its name lies outside the container");
        names[i] = NamedAssetTable<CBackground>::CopyName(name);
        backgrounds[i] = std::move(background);
    }
    g_table.Adopt(std::move(backgrounds), std::move(names));
    return true;
}

int32_t Background_Count() { return g_table.Count(); }
bool Background_Exists(int32_t index) { return g_table.Data(index) != nullptr; }
CBackground* Background_Data(int32_t index) { return g_table.Data(index); }
const char* Background_Name(int32_t index) { return g_table.Name(index); }
int32_t Background_Find(const char* name) { return g_table.Find(name); }
void Background_Free() { g_table.Free(); }

// Loading the chunk creates no textures, so this pass follows it. CreateTPEntry returns at once
// for backgrounds that use a container entry.
void Background_InitTextures()
{
    for (const auto& background : g_table.All()) {
        if (background == nullptr) continue;
        background->CreateTexture();
        background->CreateTPEntry();
    }
}

// Returns the new index, or -1 with the table no longer than before. A URL gets an empty slot and
// its index straight away, with the image load started for that index.
int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha)
{
    if (name == nullptr) return -1;
    if (Asset_IsURL(name)) {
        const int32_t index = Background_AddEmpty();
        Background_StartUrlLoad(index, name, transparent, smooth, preload);
        return index;
    }
    // Checked before appending, so a missing file never touches the table. A file that exists but
    // fails to load has its slot taken off again below.
    if (!LoadSave_SaveFileExists(name) && !LoadSave_BundleFileExists(name)) return -1;
    CBackground* background = Append();
    if (!background->LoadFromFile(name, transparent, smooth, preload, keepAlpha)) {
        g_table.Unappend();
        return -1;
    }
    return Background_Count() - 1;
}

int32_t Background_AddEmpty()
{
    Append();
    return Background_Count() - 1;
}

// Replaces the image under an existing index. A URL only starts a load and answers false, so false
// does not always mean that the request was refused.
bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha)
{
    if (!InTable(index) || name == nullptr) return false;
    if (Asset_IsURL(name)) {
        g_table.Ensure(index);
        Background_StartUrlLoad(index, name, transparent, smooth, preload);
        return false;
    }
    if (!LoadSave_SaveFileExists(name) && !LoadSave_BundleFileExists(name)) return false;
    CBackground& slot = g_table.Ensure(index);
    g_table.EnsureName(index);
    return slot.LoadFromFile(name, transparent, smooth, preload, keepAlpha);
}

// Assign may leave the copy sharing the source's page entry; MakeBitmapFromPage then gives it
// pixels of its own. Its result is ignored because failure changes nothing and the copy can go on
// using the shared entry.
int32_t Background_Duplicate(int32_t index)
{
    const CBackground* source = Background_Data(index);
    if (source == nullptr) return -1;
    CBackground* copy = Append();
    copy->Assign(source);
    copy->MakeBitmapFromPage();
    return Background_Count() - 1;
}

bool Background_Assign(int32_t target, int32_t source)
{
    const CBackground* from = Background_Data(source);
    if (from == nullptr || !InTable(target)) return false;
    // The empty slot has to be noticed before Ensure fills it, since afterwards it would look like
    // any other. Assigning a background to itself changes nothing and still answers true.
    if (g_table.Data(target) == nullptr) g_table.EnsureName(target);
    g_table.Ensure(target).Assign(from);
    return true;
}

bool Background_Delete(int32_t index) { return g_table.Delete(index); }
