/*
 * Loads a skeleton's atlas and description, from a container entry or from files, and draws the
 * poses made of them. The drawing calls share one course: take the instance's own
 * CSkeletonInstance, a temporary one or a copy, choose its animation and skin where the call names
 * them, run Update with the frame and placement, and pass the outcome to DrawSkeleton or
 * DrawBounds. Update must come before drawing, since it sets the pose. m_data stays null when
 * loading failed, and the calls that pose or list then return at once. The CSprite methods at the
 * end create, replace and delete the CSkeletonSprite a sprite holds.
 */
#include <algorithm>
#include <cmath>

#include "runner/asset/sprite.h"
#include "runner/core/byte_reader.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/core/frame_clock.h"
#include "runner/core/game_data.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_tables.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/image_decode.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/room/room.h"
#include "runner/script/shared_string.h"
#include "runner/script/value_convert.h"
#include "runner/skeleton/skeleton.h"

// CSkeletonSprite: the skeleton data and atlas of a sprite entry of kind 2,
// the page texture made from the entry's image on first draw, and the
// drawing of posed skeletons (regions as two triangles, meshes by their
// triangles, in the slots' draw order, each vertex coloured by its slot and
// the skeleton).

namespace {

// The running key the entry's texts are scrambled with starts here; the
// container writer uses the same seed.
constexpr uint8_t kScrambleSeed = 0x6B;

// Subtracts a running key from each byte, modulo 256. The key depends on the position alone, not
// on the data, so each text must be unscrambled from its first byte and as a whole.
std::string Unscramble(std::span<const uint8_t> bytes)
{
    std::string out(bytes.size(), '\0');
    uint8_t key = kScrambleSeed;
    for (size_t i = 0; i < bytes.size(); ++i) {
        out[i] = static_cast<char>(static_cast<uint8_t>(bytes[i] - key));
        // The product is cut to its low eight bits: 0x6B is 107, 107 * 108 = 11556, which leaves
        // 36, and 36 * 37 = 1332 leaves 52. The writer must step its key in the same way or
        // everything after the first byte is garbled.
        key = static_cast<uint8_t>(key * (key + 1));
    }
    return out;
}

// A file's bytes from the save area when it is there, else the bundle.
bool ReadFile(const char* name, std::string& out)
{
    size_t size = 0;
    void* data = nullptr;
    if (LoadSave_SaveFileExists(name)) data = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name)) data = LoadSave_ReadBundleFile(name, &size);
    // A name found in neither place and a read that gives no data end up here alike, with out left
    // as it was.
    if (data == nullptr) return false;
    out.assign(static_cast<const char*>(data), size);
    // The reader's block is handed back once its bytes are copied; an embedded zero byte survives,
    // as assign is given the size.
    MemoryManager_Free(data);
    return true;
}

// Limits to 0..255 before the cast, because a float outside the range of uint8_t has no defined
// conversion. The fraction is dropped: 127.5 gives 127.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

// A pose made for one drawing call.
struct TemporaryPose {
    explicit TemporaryPose(CSkeletonSprite* sprite) : state(sprite, -1) {}
    CSkeletonInstance state;
};

}  // namespace

// The instance that is current while a skeleton is updated. DrawFrame swaps its own instance in
// around Update and puts the previous one back, so nested use keeps the outer value.
CInstance* Run_CurrentInstance = nullptr;

// From major version 2 on, the rate comes from the timing source with its fraction dropped, so
// 59.94 gives 59; below 1, not a number or too large for int32 gives 0, which callers must be
// ready for. Older games use the current room's speed, or 30 while there is no room.
int32_t Skeleton_FramesPerSecond()
{
    if (GameData_Get().header.majorVersion > 1) {
        const double fps = Timing_Source().GetFPS();
        return fps >= 1.0 && fps < 2147483647.0 ? static_cast<int32_t>(fps) : 0;
    }
    return Run_Room != nullptr ? Run_Room->m_speed : 30;
}

// The atlas is read before the description because the skeleton reader is given m_atlas. Either
// failure leaves its reason in m_error and the sprite not loaded. The page image is only kept
// here; PageTexture makes the texture from it when something is first drawn.
CSkeletonSprite::CSkeletonSprite(std::span<const uint8_t> description, std::span<const uint8_t> atlas,
                                 std::span<const uint8_t> pageImage, int32_t pageWidth, int32_t pageHeight)
    : m_pageImage(pageImage)
{
    // Every page takes the entry's one image, at its stored size.
    const auto storedSize = [pageWidth, pageHeight](SkAtlasPage& page) {
        page.width = pageWidth;
        page.height = pageHeight;
    };
    if (!SkAtlas_Read(Unscramble(atlas), m_atlas, &m_error, storedSize)) return;
    m_data = SkSkeletonData_Read(Unscramble(description), m_atlas, &m_error);
}

// Takes the path apart into a folder and a bare name, so the extension given does not matter:
// "art/hero.json" becomes "art/" and "hero", and Load then reads "art/hero.atlas" and
// "art/hero.json". A null path counts as an empty one.
CSkeletonSprite::CSkeletonSprite(const char* path)
{
    const std::string full = path != nullptr ? path : "";
    const size_t cut = full.find_last_of("\\/");
    // The separator stays on the folder, so the names in Load can be joined without adding one; a
    // path without a separator gives an empty folder.
    const std::string folder = cut == std::string::npos ? "" : full.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? full : full.substr(cut + 1);
    // The dot is looked for in the name alone, so a dot in a folder name cuts nothing. Only the
    // last one counts: "hero.v2.json" keeps "hero.v2".
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
    Load(name, folder);
}

// Both texts must be there before either is parsed; a missing one returns false without a message
// and without touching m_error. Parse errors do go to the console, when there is one.
bool CSkeletonSprite::Load(const std::string& name, const std::string& folder)
{
    const std::string atlasName = folder + name + ".atlas", jsonName = folder + name + ".json";
    std::string atlasText, jsonText;
    if (!ReadFile(atlasName.c_str(), atlasText) || !ReadFile(jsonName.c_str(), jsonText)) return false;
    // Each page's image by its bare name; one that cannot be found or
    // decoded leaves the page without a texture (its regions draw nothing).
    const auto loadPage = [](SkAtlasPage& page) {
        std::string image;
        if (!ReadFile(page.name.c_str(), image)) return;
        // The decoder gives the size; the texture is made from the file, as
        // an embedded page's is, so the page keeps its own size on the device.
        int width = 0, height = 0;
        // The decoded pixels are only tested for null; what is kept is the size. ReadPNG_Free
        // follows at once, also after a failed decode, so no exit below leaves the decoder's
        // memory held.
        const bool decoded = ReadPNG_Load(reinterpret_cast<const uint8_t*>(image.data()), image.size(), &width, &height) != nullptr;
        ReadPNG_Free();
        if (!decoded || width <= 0 || height <= 0) return;
        page.texture = GR_Texture_CreateFromData(0, 0, image.data(), image.size());
        page.width = width;
        page.height = height;
    };
    // loadPage is called back for the atlas's pages while it is read, so their sizes and textures
    // are in place before the skeleton is built on the atlas.
    if (!SkAtlas_Read(atlasText, m_atlas, &m_error, loadPage)) {
        if (DebugConsole != nullptr) DebugConsole->Output("Error: %s\n", m_error.c_str());
        return false;
    }
    if (DebugConsole != nullptr) {
        if (!m_atlas.regions.empty()) {
            const SkAtlasRegion& r = m_atlas.regions.front();
            DebugConsole->Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
        }
        if (!m_atlas.pages.empty()) {
            const SkAtlasPage& p = m_atlas.pages.front();
            DebugConsole->Output("First page name: %s, size: %d, %d\n", p.name.c_str(), p.width, p.height);
        }
    }
    m_data = SkSkeletonData_Read(jsonText, m_atlas, &m_error);
    if (DebugConsole != nullptr) {
        // m_data is tested first, since the skin name is reached through it. A negative
        // defaultSkin means there is none, and it must not be used as an index.
        if (m_data == nullptr) DebugConsole->Output("Error: %s\n", m_error.c_str());
        else if (m_data->defaultSkin >= 0) DebugConsole->Output("Default skin name: %s\n", m_data->skins[static_cast<size_t>(m_data->defaultSkin)].name.c_str());
    }
    return m_data != nullptr;
}

// Frees the texture made from the entry's image and those Load made for single pages. A negative
// handle means no texture was made, so pages whose image was missing are passed over.
CSkeletonSprite::~CSkeletonSprite()
{
    if (m_pageTexture >= 0) GR_Texture_Free(m_pageTexture);
    for (const SkAtlasPage& page : m_atlas.pages) {
        if (page.texture >= 0) GR_Texture_Free(page.texture);
    }
}

// A page's own texture, made by Load, goes first. Otherwise any page number from 0 up gets the
// entry's one image, so pages 0 and 1 of a container entry share m_pageTexture. Null means there
// is nothing to draw with, and DrawSkeleton then skips the attachment.
DeviceTexture* CSkeletonSprite::PageTexture(int32_t page)
{
    if (page >= 0 && static_cast<size_t>(page) < m_atlas.pages.size() && m_atlas.pages[static_cast<size_t>(page)].texture >= 0) {
        return GR_Texture_Get(m_atlas.pages[static_cast<size_t>(page)].texture);
    }
    if (page < 0 || m_pageImage.empty()) return nullptr;
    if (m_pageTexture < 0) {
        m_pageTexture = GR_Texture_CreateFromData(0, 0, m_pageImage.data(), m_pageImage.size());
        // An image that does not decode is not tried again.
        if (m_pageTexture < 0) m_pageImage = {};
    }
    return m_pageTexture >= 0 ? GR_Texture_Get(m_pageTexture) : nullptr;
}

// colour holds red in its low byte, while the vertices take alpha, red, green and blue from the
// top byte down, so the parts are unpacked and packed again. With a white slot and skeleton,
// colour 0x0000FF and alpha 0.5 give 0x7FFF0000.
void CSkeletonSprite::DrawSkeleton(const SkSkeleton& skeleton, uint32_t colour, float alpha)
{
    const float red = static_cast<float>(colour & 0xFF) / 255.0f, green = static_cast<float>(colour >> 8 & 0xFF) / 255.0f,
                blue = static_cast<float>(colour >> 16 & 0xFF) / 255.0f;
    const float z = GR_GetDrawDepth();
    // One buffer serves all attachments, so it need not be allocated anew for each;
    // SkAttachment_WorldVertices fills it before it is read.
    std::vector<float> world;
    for (const int32_t index : skeleton.drawOrder) {
        const auto i = static_cast<size_t>(index);
        const SkSlot& slot = skeleton.slots[i];
        const SkAttachment* a = slot.attachment;
        // Empty slots and attachments of other types, such as those that only mark an area, have
        // no picture to draw.
        if (a == nullptr || (a->type != SkAttachmentType::Region && a->type != SkAttachmentType::Mesh)) continue;
        // A texture set on the attachment itself wins over the page its region came from.
        DeviceTexture* texture = a->customTexture >= 0 ? GR_Texture_Get(a->customTexture) : PageTexture(a->page);
        if (texture == nullptr) continue;
        const SkColour& s = slot.colour;
        const SkColour& k = skeleton.colour;
        const uint32_t argb = uint32_t{Byte(s.a * k.a * alpha * 255.0f)} << 24 | uint32_t{Byte(s.r * k.r * red * 255.0f)} << 16 |
                              uint32_t{Byte(s.g * k.g * green * 255.0f)} << 8 | Byte(s.b * k.b * blue * 255.0f);
        SkAttachment_WorldVertices(*a, skeleton, static_cast<int32_t>(i), world);
        if (a->type == SkAttachmentType::Region) {
            auto* v = static_cast<BatchVertex*>(GR_Batch_AllocVerts(PRIM_TRIANGLELIST, texture, BATCH_FORMAT_TEXTURED, 6));
            // The four corners become two triangles that share the edge from corner 1 to corner 3.
            // Positions and texture coordinates use the same corner number, so both must be stored
            // in the same order.
            for (const int c : {1, 2, 3, 3, 0, 1}) {
                *v++ = BatchVertex{world[static_cast<size_t>(c) * 2], world[static_cast<size_t>(c) * 2 + 1], z, argb,
                                   a->uvs[c * 2], a->uvs[c * 2 + 1]};
            }
            continue;
        }
        // The largest vertex count the batch takes, rounded down to whole triangles: a limit of
        // 1000 gives 999. Each run then starts on a triangle's first vertex, and the floor of 3
        // keeps the loop below moving forward.
        const size_t run = static_cast<size_t>(std::max(3, GR_Batch_MaxVerts() / 3 * 3));
        for (size_t at = 0; at < a->triangles.size();) {
            const size_t n = std::min(run, a->triangles.size() - at);
            auto* v = static_cast<BatchVertex*>(GR_Batch_AllocVerts(PRIM_TRIANGLELIST, texture, BATCH_FORMAT_TEXTURED, static_cast<int>(n)));
            for (size_t j = 0; j < n; ++j) {
                const size_t index = a->triangles[at + j];
                // An index without a position or a texture coordinate becomes a vertex at 0,0
                // instead of a read past the arrays. The vertex is still written, as all n were
                // reserved in the batch.
                const bool known = index * 2 + 1 < world.size() && index * 2 + 1 < a->meshUVs.size();
                v[j] = BatchVertex{known ? world[index * 2] : 0, known ? world[index * 2 + 1] : 0, z, argb,
                                   known ? a->meshUVs[index * 2] : 0, known ? a->meshUVs[index * 2 + 1] : 0};
            }
            at += n;
        }
    }
}

// Draws the box around the whole, then each polygon as a closed outline. Vertices are x, y pairs,
// so 8 numbers make 4 points, and the modulo joins point 3 back to point 0. A polygon without
// points never enters the loop, so there is no modulo by zero.
void CSkeletonSprite::DrawBounds(const SkBounds& b)
{
    GR_Draw_Line(b.minX, b.minY, b.maxX, b.minY);
    GR_Draw_Line(b.maxX, b.minY, b.maxX, b.maxY);
    GR_Draw_Line(b.maxX, b.maxY, b.minX, b.maxY);
    GR_Draw_Line(b.minX, b.maxY, b.minX, b.minY);
    for (const SkPolygon& p : b.polygons) {
        const size_t n = p.vertices.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            GR_Draw_Line(p.vertices[i * 2], p.vertices[i * 2 + 1], p.vertices[j * 2], p.vertices[j * 2 + 1]);
        }
    }
}

// Poses the instance's own state when that state belongs to this sprite, and a temporary one
// otherwise. With the instance's own state, the animation, skin and pose set here stay on it after
// the call.
void CSkeletonSprite::Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale,
                           float yscale, float angle, uint32_t colour, float alpha, CInstance* instance)
{
    if (m_data == nullptr) return;
    CSkeletonInstance* own = instance != nullptr ? Skeleton_Of(instance) : nullptr;
    if (own != nullptr && own->Sprite() != this) own = nullptr;
    // Declared outside the branch because own points into it until the skeleton has been drawn.
    std::unique_ptr<TemporaryPose> temporary;
    if (own == nullptr) {
        temporary = std::make_unique<TemporaryPose>(this);
        own = &temporary->state;
    }
    if (own->Skeleton() == nullptr) return;
    // A name is set only when it differs from the current one, so drawing repeatedly with the same
    // name does not set the animation again. Null has no name to compare and is passed on each
    // time.
    if (animation == nullptr) own->SetAnimation(nullptr);
    else if (own->GetAnimationName(0) != animation) own->SetAnimation(animation);
    if (skin == nullptr) own->SetSkin(nullptr);
    else if (own->GetSkinName() != skin) own->SetSkin(skin);
    own->Update(frame, x, y, xscale, yscale, angle, nullptr);
    DrawSkeleton(*own->Skeleton(), colour, alpha);
}

// Turns a time into a frame by its share of the animation's length. The result is not wrapped
// here, so a time past the end gives a frame past the track's count.
void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float seconds, float x, float y, float xscale,
                               float yscale, float angle, uint32_t colour, float alpha)
{
    if (m_data == nullptr) return;
    TemporaryPose pose(this);
    CSkeletonInstance& s = pose.state;
    if (s.Skeleton() == nullptr) return;
    s.SetAnimation(animation);
    s.SetSkin(skin);
    // The name is read back from the pose, so the duration and the frame count belong to the
    // animation it really holds.
    const float duration = s.GetAnimationDuration(s.GetAnimationName(0).c_str());
    // With a duration of 2 seconds and 60 frames, 0.5 seconds gives 0.25 * 60 + 0.5 = 15.5 before
    // the conversion. An animation without length uses frame 0, which avoids the division.
    const int32_t frame = duration > 0 ? Real_ToInt32(static_cast<double>(seconds / duration * static_cast<float>(s.GetTrackFrameCount(0)) + 0.5f)) : 0;
    s.Update(frame, x, y, xscale, yscale, angle, nullptr);
    DrawSkeleton(*s.Skeleton(), colour, alpha);
}

// Draws another state's look in a different animation or skin. The work is done on a copy, so the
// source state keeps its own pose.
void CSkeletonSprite::DrawInstance(const CSkeletonInstance* state, const char* animation, const char* skin, int32_t frame,
                                   float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    if (m_data == nullptr || state == nullptr || state->Skeleton() == nullptr) return;
    CSkeletonInstance copy(*state);
    if (copy.Skeleton() == nullptr) return;
    copy.SetAnimation(animation);
    copy.SetSkin(skin);
    copy.Update(frame, x, y, xscale, yscale, angle, nullptr);
    // The source's slots set again among the custom attachments only.
    const SkSkeleton& source = *state->Skeleton();
    // Runs after Update, so the source's attachments have the last word over those the animation
    // chose. Slots are matched by position with m_data's names, so the state must come from this
    // sprite's skeleton data.
    for (size_t i = 0; i < source.slots.size(); ++i) {
        const std::string& slot = m_data->slots[i].name;
        if (source.slots[i].attachment == nullptr) copy.SetAttachment(slot.c_str(), nullptr, true);
        else copy.SetAttachment(slot.c_str(), source.AttachmentName(static_cast<int32_t>(i)).c_str(), true);
    }
    // The attachments changed after Update, so the transforms are worked out again before the
    // vertices are taken from them.
    copy.Skeleton()->UpdateWorldTransform();
    DrawSkeleton(*copy.Skeleton(), colour, alpha);
}

// Only the bounds are wanted, so no skin is chosen and no attachment is drawn.
void CSkeletonSprite::DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale,
                                    float angle)
{
    if (m_data == nullptr) return;
    TemporaryPose pose(this);
    if (pose.state.Skeleton() == nullptr) return;
    pose.state.SetAnimation(animation);
    pose.state.Update(frame, x, y, xscale, yscale, angle, nullptr);
    DrawBounds(pose.state.Bounds());
}

// Used when an instance is drawn with its current sprite. Its own state keeps the animation and
// skin it has; without a matching state, Draw is called with no instance and no names, which makes
// a temporary pose.
void CSkeletonSprite::DrawFrame(CInstance* instance, int32_t frame, float x, float y, float xscale, float yscale,
                                float angle, uint32_t colour, float alpha)
{
    if (m_data == nullptr) return;
    CSkeletonInstance* own = instance != nullptr ? Skeleton_Of(instance) : nullptr;
    if (own != nullptr && own->Sprite() == this && own->Skeleton() != nullptr) {
        CInstance* previous = Run_CurrentInstance;
        // Whatever reads the current instance during Update sees the one being drawn. It is put
        // back before drawing, so the swap covers Update alone.
        Run_CurrentInstance = instance;
        own->Update(frame, x, y, xscale, yscale, angle, instance);
        Run_CurrentInstance = previous;
        DrawSkeleton(*own->Skeleton(), colour, alpha);
        if (own->m_drawCollision) DrawBounds(own->Bounds());
        return;
    }
    Draw(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
}

// Adds the names in the order of the data, after whatever the list already holds, since it is not
// cleared. Nothing is added when the skeleton did not load.
void CSkeletonSprite::GetAnimationList(CDS_List* list) const
{
    if (list == nullptr || m_data == nullptr) return;
    for (const SkAnimation& a : m_data->animations) {
        RValue v{};
        RValue_SetString(&v, a.name.c_str());
        list->Add(&v);
        RValue_Release(&v);
    }
}

void CSkeletonSprite::GetSkinList(CDS_List* list) const
{
    if (list == nullptr || m_data == nullptr) return;
    for (const SkSkin& s : m_data->skins) {
        RValue v{};
        RValue_SetString(&v, s.name.c_str());
        list->Add(&v);
        RValue_Release(&v);
    }
}

// Puts one map id per slot into the list. The maps are made anew on each call and not kept track
// of here, so destroying them is left to whoever receives the list.
void CSkeletonSprite::GetSlotData(CDS_List* list) const
{
    if (list == nullptr || m_data == nullptr) return;
    for (const SkSlotData& s : m_data->slots) {
        const std::string& bone = m_data->bones[static_cast<size_t>(s.bone)].name;
        const DsMapTriple triples[] = {{"name", 0, s.name.c_str()},
                                       {"bone", 0, bone.c_str()},
                                       {"attachment", 0, s.attachment.empty() ? "(none)" : s.attachment.c_str()}};
        const int32_t map = DS_CreateMap(3, triples);
        RValue v = RValue_MakeReal(map);
        list->Add(&v);
    }
}

// Reads six 32-bit words: words 1 to 3 are the lengths of the description, atlas and image, words
// 4 and 5 the page size. The three blocks follow back to back. With at = 100 and lengths 10, 20
// and 30 they start at 124, 134 and 154. False means the entry's layout is broken, with the reason
// in error, which must not be null.
bool CSprite::LoadSkeletonEntry(std::span<const uint8_t> container, uint64_t at, std::string* error)
{
    const ByteReader reader(container);
    int32_t words[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (!reader.I32(at + 4 * static_cast<uint64_t>(i), words[i])) {
            *error = "its skeleton form is cut short";
            return false;
        }
    }
    at += 24;
    const int32_t jsonLength = words[1], atlasLength = words[2], imageLength = words[3];
    // Negative lengths are refused before the casts, which would make them huge. The sum is taken
    // in 64 bits, so three large lengths cannot wrap round to a small total.
    if (jsonLength < 0 || atlasLength < 0 || imageLength < 0 ||
        !reader.Has(at, uint64_t(uint32_t(jsonLength)) + uint32_t(atlasLength) + uint32_t(imageLength))) {
        *error = "its skeleton data runs past the end of the container";
        return false;
    }
    const uint8_t* base = container.data() + at;
    const auto json = static_cast<size_t>(jsonLength), atlas = static_cast<size_t>(atlasLength), image = static_cast<size_t>(imageLength);
    m_skeleton = new CSkeletonSprite({base, json}, {base + json, atlas}, {base + json + atlas, image}, words[4], words[5]);
    if (!m_skeleton->IsLoaded() && DebugConsole != nullptr) DebugConsole->Output("Error: %s\n", m_skeleton->Error().c_str());
    // A sprite from the container is a skeleton sprite even when its data
    // could not be read; it then draws nothing.
    m_kind = SPRITE_KIND_SKELETON;
    m_frameCount = 2147483647;
    return true;
}

// The new skeleton is loaded before the old content is cleared, so a failed load leaves the sprite
// as it was, and the unique_ptr frees the attempt.
bool CSprite::LoadSkeletonFile(const char* path)
{
    auto skeleton = std::make_unique<CSkeletonSprite>(path);
    if (!skeleton->IsLoaded()) return false;
    // The name and index identify the sprite to the rest of the game, so they are carried across
    // Clear and put back.
    const char* name = m_name;
    const int32_t index = m_index;
    Clear();
    m_name = name;
    m_index = index;
    m_skeleton = skeleton.release();
    m_kind = SPRITE_KIND_SKELETON;
    m_frameCount = 2147483647;
    return true;
}

// The CSkeletonSprite's destructor frees its textures too. Setting null afterwards lets this be
// called again without a second delete.
void CSprite::FreeSkeletonData()
{
    delete m_skeleton;
    m_skeleton = nullptr;
}
