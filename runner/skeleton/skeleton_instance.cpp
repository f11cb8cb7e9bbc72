/*
 * Keeps the animated pose of one instance and answers bone, bounding-box and collision queries
 * from it. Setters such as SetAnimationOnTrack, SetSkin and SetAttachment change the tracks or
 * slots and mark the pose dirty. The next Update then applies the tracks, writes the placement
 * into the root bone and ends in Refresh, which recomputes the world transforms and the polygons
 * the tests read. Collision tests call Update first, with no instance, so they raise no
 * animation-update event. The skeleton data belongs to the sprite and is only pointed to, so it
 * has to outlive each pose made from it.
 */
#include <algorithm>
#include <cmath>

#include "runner/asset/sprite.h"
#include "runner/core/console.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_tables.h"
#include "runner/graphics/texture_table.h"
#include "runner/object/builtin_variables_owners.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/script/shared_string.h"
#include "runner/script/value_convert.h"
#include "runner/skeleton/skeleton.h"

// CSkeletonInstance: one instance's pose. Posing compares the frame and the
// placement with the last pose and re-poses only when one changed, moving
// the animation by the frames stepped (forward across the loop only from
// the last frame to frame 0). Animation events become a ds_map in
// event_data for the duration of the instance's animation-event event.

namespace {

// Numbers under ev_other: Update raises this one, AnimationEvent the next.
constexpr int kAnimationUpdateEvent = 58;
constexpr int kAnimationEventEvent = 59;
// Multiplying by it turns degrees into radians; GetBoneState divides by it to go back to degrees.
constexpr float kDegRad = 3.14159265f / 180.0f;

// Listener that SetSkeletonData installs on the animation state. It has no pose argument, so the
// receiver is whatever Run_CurrentInstance holds; with none set the event is dropped.
void AnimationEvent(int32_t track, const SkEvent& event)
{
    CInstance* instance = Run_CurrentInstance;
    if (instance == nullptr) return;
    const std::string name = event.data != nullptr ? event.data->name : "";
    // The key's own string wins; the event's default string is used only when the key has none and
    // the event data is known.
    const std::string text = event.hasString || event.data == nullptr ? event.stringValue : event.data->stringValue;
    // The entries borrow the characters of name and text, so both strings must live until
    // DS_CreateMap has returned. The count passed below has to match the number of rows here.
    const DsMapTriple triples[] = {{"name", 0, name.c_str()},
                                   {"track", static_cast<double>(track), nullptr},
                                   {"integer", static_cast<double>(event.intValue), nullptr},
                                   {"float", static_cast<double>(event.floatValue), nullptr},
                                   {"string", 0, text.c_str()}};
    const int32_t map = DS_CreateMap(5, triples);
    PendingOwners().eventData = map;
    Event_Perform(instance, instance, ev_other, kAnimationEventEvent);
    {
        // The map exists only while the event runs, so game code has to copy what it wants to
        // keep. The lock covers just the destruction and is not held while the event's code runs.
        DS_AutoMutex lock;
        DS_MapDestroy(map);
    }
    // Set back to -1 so that later code does not find the number of a destroyed map in event_data.
    PendingOwners().eventData = -1;
}

// Reads a number from a map, or gives the fallback when the key is absent. Callers pass the
// present value as fallback, so a partial map changes only the fields it names. They hold the DS
// lock around the call, since the entry is read in place.
float MapReal(CDS_Map* map, const char* key, float fallback)
{
    RValue k{};
    RValue_SetString(&k, key);
    const CDS_MapEntry* e = map->Find(&k);
    // The temporary key is released before the result is read; the entry found belongs to the map,
    // not to the key.
    RValue_Release(&k);
    return e != nullptr ? static_cast<float>(e->m_value.val) : fallback;
}

// n must not be zero. The sign follows a, as in C++: Mod(23, 10) is 3 and Mod(-3, 10) is -3.
float Mod(int64_t a, int64_t n) { return static_cast<float>(a % n); }

}  // namespace

// Without a sprite or its data the pose stays empty: m_data, m_skeleton and m_state remain null,
// which is why the other methods test them before use.
CSkeletonInstance::CSkeletonInstance(CSkeletonSprite* sprite, int32_t spriteIndex) : m_sprite(sprite), m_spriteIndex(spriteIndex)
{
    if (sprite != nullptr && sprite->Data() != nullptr) {
        m_data = sprite->Data();
        SetSkeletonData();
    }
}

// Builds a fresh pose from m_data, which must be set and hold at least one bone. Both constructors
// use it, and the copy constructor then lays the other pose's state over the result.
void CSkeletonInstance::SetSkeletonData()
{
    m_skeleton = std::make_unique<SkSkeleton>(m_data);
    // The set-up scale of the root is kept aside because Update overwrites the root bone's scale
    // with the placement's scale times this one.
    m_rootScaleX = m_data->bones[0].scaleX;
    m_rootScaleY = m_data->bones[0].scaleY;
    m_state = std::make_unique<SkAnimationState>(m_data);
    m_state->listener = AnimationEvent;
    if (!m_data->animations.empty()) {
        // Animation 0 loops on track 0 from the start, so a new instance moves before any
        // animation is chosen. Data without animations leaves track 0 unset and m_currentAnimation
        // at -1.
        m_state->SetAnimation(0, 0, true);
        m_currentAnimation = 0;
        m_lastFrame = 0;
    }
    if (m_data->defaultSkin >= 0) m_skeleton->SetSkin(m_data->defaultSkin);
    // Runs after the skin is chosen, so the slots are reset with that skin in place.
    m_skeleton->SetSlotsToSetupPose();
    m_dirty = true;
}

CSkeletonInstance::CSkeletonInstance(const CSkeletonInstance& other)
    : m_sprite(other.m_sprite), m_spriteIndex(other.m_spriteIndex), m_data(other.m_data)
{
    if (m_data == nullptr || other.m_skeleton == nullptr) return;
    SetSkeletonData();
    const SkTrackEntry* track0 = other.m_state->Track(0);
    for (int32_t t = 0; t < std::max(1, other.m_state->TrackCount()); ++t) {
        m_state->SetAnimation(0, track0 != nullptr ? track0->animation : 0, true);
    }
    if (track0 != nullptr) {
        m_currentAnimation = track0->animation;
        m_state->Track(0)->trackTime = track0->trackTime;
    }
    if (other.m_skeleton->skin >= 0) m_skeleton->SetSkin(other.m_skeleton->skin);
    m_skeleton->SetSlotsToSetupPose();
    // Custom attachments are cloned, as slots hold plain pointers and each pose frees its own
    // list. This has to come before the slot loop below, where SetAttachment finds them by name.
    for (const std::unique_ptr<SkAttachment>& a : other.m_custom) m_custom.push_back(std::make_unique<SkAttachment>(*a));
    // A slot the other emptied stays empty in the copy, which otherwise
    // would show the set-up attachment the other no longer shows.
    for (size_t i = 0; i < m_skeleton->slots.size(); ++i) {
        if (other.m_skeleton->slots[i].attachment == nullptr) {
            m_skeleton->slots[i].attachment = nullptr;
            continue;
        }
        // Slots are carried over by name, not by pointer, so that a custom attachment resolves to
        // this pose's own clone and not to one the other pose will free.
        const std::string name = other.m_skeleton->AttachmentName(static_cast<int32_t>(i));
        SetAttachment(m_data->slots[i].name.c_str(), name.c_str(), false);
    }
    // Mix times are keyed by pairs of animation indices, which stay valid because both poses share
    // the same data.
    for (const auto& [pair, seconds] : other.m_state->Mixes()) m_state->SetMix(pair.first, pair.second, seconds);
    m_drawCollision = other.m_drawCollision;
    const SkBone& root = other.m_skeleton->bones[0];
    m_skeleton->x = -other.m_skeleton->x;
    Update(other.m_lastFrame, other.m_skeleton->x, other.m_skeleton->y, root.scaleX, root.scaleY, root.rotation, nullptr);
    m_dirty = false;
}

CSkeletonInstance::~CSkeletonInstance()
{
    // Slots point at the custom attachments: the skeleton goes first.
    m_state.reset();
    m_skeleton.reset();
    m_custom.clear();
}

int32_t CSkeletonInstance::GetTrackFrameCount(int32_t track) const
{
    const SkTrackEntry* entry = m_state != nullptr ? m_state->Track(track) : nullptr;
    if (entry == nullptr) return 0;
    const float duration = m_data->animations[static_cast<size_t>(entry->animation)].duration;
    return Real_ToInt32(static_cast<double>(duration * static_cast<float>(Skeleton_FramesPerSecond()) + 0.5f));
}

// Position within the loop in frames, fractions included. At 30 frames a second a 0.5 second
// animation spans 15 frames, so a track time of 0.6 seconds is frame 18 and comes back as about 3.
double CSkeletonInstance::GetFrame(int32_t track) const
{
    const SkTrackEntry* entry = m_state != nullptr ? m_state->Track(track) : nullptr;
    const int32_t fps = Skeleton_FramesPerSecond();
    if (entry == nullptr || fps <= 0) return 0;
    const double span = static_cast<double>(m_data->animations[static_cast<size_t>(entry->animation)].duration) * fps;
    if (span <= 0) return 0;
    double f = std::fmod(static_cast<double>(entry->trackTime) * fps, span);
    // fmod keeps the sign of its first argument, so a negative time is moved into the loop: -3 of
    // 15 becomes 12.
    if (f < 0) f += span;
    return f;
}

// Inverse of GetFrame: wraps the frame into the loop and stores it as seconds. With a span of 15
// at 30 frames a second, frame 20 becomes 5, about 0.167 seconds, and frame -1 becomes 14. An
// animation of no length is put at time 0.
void CSkeletonInstance::SetFrame(int32_t track, double frame)
{
    SkTrackEntry* entry = m_state != nullptr ? m_state->Track(track) : nullptr;
    const int32_t fps = Skeleton_FramesPerSecond();
    if (entry == nullptr || fps <= 0) return;
    const double span = static_cast<double>(m_data->animations[static_cast<size_t>(entry->animation)].duration) * fps;
    double f = span > 0 ? std::fmod(frame, span) : 0;
    if (f < 0) f += span;
    entry->trackTime = static_cast<float>(f / fps);
    // m_lastFrame stays as it was, so later Update calls step on from the new time by the
    // difference in image index.
    m_dirty = true;
}

void CSkeletonInstance::SetAnimation(const char* name) { SetAnimationOnTrack(name, 0); }

// Starts a looping animation on a track. A null name means the first animation and is accepted on
// track 0 only; an unknown name or a negative track changes nothing.
void CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track)
{
    if (m_state == nullptr || track < 0) return;
    int32_t index = -1;
    if (name == nullptr) {
        if (track != 0 || m_data->animations.empty()) return;
        index = 0;
    } else {
        index = m_data->FindAnimation(name);
    }
    if (index < 0) return;
    // Track 0 is the one the image index drives, so stepping restarts with it: if the next Update
    // asks for frame 5, the new animation moves on by 5 frames. Other tracks leave this count
    // alone.
    if (track == 0) {
        m_currentAnimation = index;
        m_lastFrame = 0;
    }
    m_state->SetAnimation(track, index, true);
    m_dirty = true;
}

// Sets the blend time for going from one animation to the other; the reverse direction is a
// separate pair. It is ignored unless both names are found, and the current pose is not marked
// dirty.
void CSkeletonInstance::SetMix(const char* from, const char* to, float seconds)
{
    if (m_state == nullptr || from == nullptr || to == nullptr) return;
    const int32_t a = m_data->FindAnimation(from), b = m_data->FindAnimation(to);
    if (a >= 0 && b >= 0) m_state->SetMix(a, b, seconds);
}

// A null name selects the default skin. An unknown name keeps the current skin, yet the slots
// still return to their set-up attachments, so anything placed with SetAttachment is dropped
// either way.
void CSkeletonInstance::SetSkin(const char* name)
{
    if (m_skeleton == nullptr) return;
    const int32_t skin = name == nullptr ? m_data->defaultSkin : m_data->FindSkin(name);
    if (skin >= 0) m_skeleton->SetSkin(skin);
    m_skeleton->SetSlotsToSetupPose();
    m_dirty = true;
}

// Puts a named attachment in a slot; a null name empties the slot. The order of search is the
// current skin, the other skins in order, then the custom attachments, and customOnly goes
// straight to the last. A name found nowhere leaves the slot as it was.
void CSkeletonInstance::SetAttachment(const char* slotName, const char* name, bool customOnly)
{
    if (m_skeleton == nullptr || slotName == nullptr) return;
    const int32_t slot = m_data->FindSlot(slotName);
    if (slot < 0) return;
    SkSlot& s = m_skeleton->slots[static_cast<size_t>(slot)];
    m_dirty = true;
    if (name == nullptr) {
        s.attachment = nullptr;
        return;
    }
    if (!customOnly) {
        const int32_t current = m_skeleton->skin;
        // The current skin may be -1 (none), in which case the search starts with the loop over
        // all skins.
        const SkAttachment* found = current >= 0 ? m_data->skins[static_cast<size_t>(current)].Find(slot, name) : nullptr;
        for (size_t k = 0; found == nullptr && k < m_data->skins.size(); ++k) {
            if (static_cast<int32_t>(k) != current) found = m_data->skins[k].Find(slot, name);
        }
        if (found != nullptr) {
            s.attachment = found;
            return;
        }
    }
    for (const std::unique_ptr<SkAttachment>& a : m_custom) {
        // The first custom attachment of that name wins, so a later one added under the same name
        // is not reached.
        if (a->name == name) {
            s.attachment = a.get();
            return;
        }
    }
}

bool CSkeletonInstance::FindAttachment(const char* slotName, const char* name) const
{
    if (m_data == nullptr || slotName == nullptr || name == nullptr) return false;
    const int32_t slot = m_data->FindSlot(slotName);
    for (const SkSkin& skin : m_data->skins) {
        if (slot >= 0 && skin.Find(slot, name) != nullptr) return true;
    }
    // Custom attachments belong to no slot, so a match here counts for any slot name, even one the
    // skeleton lacks.
    return std::any_of(m_custom.begin(), m_custom.end(), [&](const auto& a) { return a->name == name; });
}

void CSkeletonInstance::ClearTrack(int32_t track)
{
    if (m_state != nullptr) m_state->ClearTrack(track);
    m_dirty = true;
}

// Brings the pose to a frame and placement. The steps are ordered: advance the tracks, apply them,
// write the placement, let the instance's event adjust bones, then compute world transforms and
// bounds.
void CSkeletonInstance::Update(int32_t frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance)
{
    if (m_skeleton == nullptr) return;
    SkSkeleton& sk = *m_skeleton;
    SkBone& root = sk.bones[0];
    // Only the size of the scale goes into the root bone; its sign becomes flipX or flipY below.
    // An xscale of -2 on a set-up scale of 0.5 gives a root scale of 1 with flipX set.
    const float sx = std::fabs(xscale * m_rootScaleX), sy = std::fabs(yscale * m_rootScaleY);
    // The root's scale and rotation are compared as they stand in the bone, so a change made to
    // them through SetBoneState also forces a new pose.
    const bool changed = m_dirty || frame != m_lastFrame || !(sk.x == x) || !(sk.y == y) || !(root.scaleX == sx) ||
                         !(root.scaleY == sy) || !(root.rotation == angle);
    if (changed) {
        const int32_t n = GetTrackFrameCount(0);
        // Zero when track 0 is empty or its animation has no length. The test keeps Mod and the
        // division from a zero divisor; no track is advanced then, but the tracks are still
        // applied.
        if (n > 0) {
            const float a = Mod(frame, n), b = Mod(m_lastFrame, n);
            float delta = a - b;
            // A step from the last frame to the first counts as one frame forward. With n = 10,
            // going from 9 to 0 gives -9 + 10 = 1, while going from 8 to 0 stays -8 and runs the
            // animation backwards.
            if (b - a >= static_cast<float>(n - 1)) delta += static_cast<float>(n);
            const float duration = m_currentAnimation >= 0 ? m_data->animations[static_cast<size_t>(m_currentAnimation)].duration : 0;
            // Frames become seconds as a share of track 0's duration: 2 frames of 10 in a 1 second
            // animation advance the state by 0.2 seconds.
            m_state->Update(delta / static_cast<float>(n) * duration);
        }
        m_state->Apply(sk);
        m_lastFrame = frame;
        // Written after Apply, so the placement replaces whatever scale and rotation the tracks
        // gave the root bone.
        sk.x = x;
        sk.y = y;
        sk.flipX = xscale * m_rootScaleX < 0;
        sk.flipY = yscale * m_rootScaleY < 0;
        root.scaleX = sx;
        root.scaleY = sy;
        root.rotation = angle;
        m_dirty = false;
    }
    // Nothing moved and no event is wanted, so the world transforms and bounds of the last pose
    // still serve. With an instance given, the event and Refresh run even when nothing changed.
    if (!changed && instance == nullptr) return;
    // Raised before Refresh so that bone values the event sets through SetBoneState reach this
    // pose's world transforms and bounds.
    if (instance != nullptr) Event_Perform(instance, instance, ev_other, kAnimationUpdateEvent);
    Refresh();
}

// The bounds are built from the world transforms, so these are computed first. The skeleton must
// exist; callers check it.
void CSkeletonInstance::Refresh()
{
    m_skeleton->UpdateWorldTransform();
    m_bounds.Update(*m_skeleton);
}

std::string CSkeletonInstance::GetSkinName() const
{
    if (m_skeleton == nullptr || m_skeleton->skin < 0) return "";
    return m_data->skins[static_cast<size_t>(m_skeleton->skin)].name;
}

std::string CSkeletonInstance::GetAnimationName(int32_t track) const
{
    const SkTrackEntry* entry = m_state != nullptr ? m_state->Track(track) : nullptr;
    return entry != nullptr ? m_data->animations[static_cast<size_t>(entry->animation)].name : "";
}

std::string CSkeletonInstance::GetAttachmentName(const char* slotName) const
{
    if (m_skeleton == nullptr || slotName == nullptr) return "";
    const int32_t slot = m_data->FindSlot(slotName);
    return slot < 0 ? "" : m_skeleton->AttachmentName(slot);
}

// Duration in seconds; an unknown or null name gives 0 and a console warning.
float CSkeletonInstance::GetAnimationDuration(const char* name) const
{
    const int32_t index = m_data != nullptr && name != nullptr ? m_data->FindAnimation(name) : -1;
    if (index < 0) {
        if (DebugConsole != nullptr) DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
        return 0;
    }
    return m_data->animations[static_cast<size_t>(index)].duration;
}

// Counts with the same formula as GetTrackFrameCount, so both agree on one animation at the same
// frame rate.
int32_t CSkeletonInstance::GetAnimationFrameCount(const char* name) const
{
    const int32_t index = m_data != nullptr && name != nullptr ? m_data->FindAnimation(name) : -1;
    if (index < 0) {
        if (DebugConsole != nullptr) DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
        return 0;
    }
    const float duration = m_data->animations[static_cast<size_t>(index)].duration;
    return Real_ToInt32(static_cast<double>(duration * static_cast<float>(Skeleton_FramesPerSecond()) + 0.5f));
}

// Builds a region attachment that draws from a texture slot instead of an atlas page. A scratch
// atlas region, unrotated and without trimmed borders, is filled in so that SkRegion_Set can work
// out the corners and texture coordinates.
void CSkeletonInstance::AddRegionAttachment(const std::string& name, int32_t texture, float width, float height, float u,
                                            float v, float u2, float v2, float x, float y, float xscale, float yscale,
                                            float angle)
{
    auto a = std::make_unique<SkAttachment>();
    a->name = a->path = name;
    a->type = SkAttachmentType::Region;
    a->customTexture = texture;
    a->width = width;
    a->height = height;
    a->x = x;
    a->y = y;
    a->scaleX = xscale;
    a->scaleY = yscale;
    a->rotation = angle;
    SkAtlasRegion region;
    region.name = name;
    region.width = region.originalWidth = static_cast<int32_t>(width);
    region.height = region.originalHeight = static_cast<int32_t>(height);
    region.u = u;
    region.v = v;
    region.u2 = u2;
    region.v2 = v2;
    SkRegion_Set(*a, region);
    // Reset after SkRegion_Set, since the scratch region's page is 0 by default and this
    // attachment must not refer to a page of the skeleton's atlas.
    a->page = -1;
    // The list holds pointers, so an attachment keeps its address when the list grows; slots may
    // already point at earlier ones.
    m_custom.push_back(std::move(a));
}

// Makes one frame of a bitmap sprite available as a custom attachment. No slot shows it until
// SetAttachment is called with its name. False means nothing was added.
bool CSkeletonInstance::CreateAttachmentFromSprite(const char* name, int32_t spriteIndex, int32_t frame, float x, float y,
                                                   float xscale, float yscale, float angle)
{
    const CSprite* sprite = Sprite_Data(spriteIndex);
    if (sprite == nullptr || m_skeleton == nullptr || name == nullptr) return false;
    const int32_t count = sprite->FrameSlots();
    if (count <= 0 || sprite->m_kind != SPRITE_KIND_BITMAP) {
        if (DebugConsole != nullptr) {
            DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", sprite->m_name != nullptr ? sprite->m_name : "");
        }
        return false;
    }
    // The frame wraps in both directions: with 4 frames, 6 becomes 2 and -1 becomes 3.
    int32_t f = frame % count;
    if (f < 0) f += count;
    const TPageEntry* entry = sprite->FrameEntry(f);
    if (entry == nullptr) {
        if (DebugConsole != nullptr) {
            DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", sprite->m_name != nullptr ? sprite->m_name : "");
        }
        return false;
    }
    const int texture = GR_Texture_FromHandle(GR_TPage_Handle(entry));
    const TextureSlot* slot = GR_Texture_Slot(texture);
    const float tu = slot != nullptr ? slot->texelWidth : 1.0f, tv = slot != nullptr ? slot->texelHeight : 1.0f;
    const float px = entry->x, py = entry->y, w = entry->width, h = entry->height;
    // The frame's rectangle on its texture page is scaled from pixels to texture coordinates by
    // the texel size.
    AddRegionAttachment(name, texture, w, h, px * tu, py * tv, (px + w) * tu, (py + h) * tv, x - entry->xOffset,
                        y - entry->yOffset, xscale, yscale, angle);
    return true;
}

// Copies the set-up values of a bone into an existing map. The root bone gets no "parent" entry,
// and false leaves the map untouched.
bool CSkeletonInstance::GetBoneData(const char* boneName, int32_t mapIndex) const
{
    if (m_data == nullptr || boneName == nullptr) return false;
    const int32_t bone = m_data->FindBone(boneName);
    // Held to the end of the method, so the map cannot go away under the lock between the look-up
    // and the writes.
    DS_AutoMutex lock;
    CDS_Map* map = DS_GetMap(mapIndex);
    if (bone < 0 || map == nullptr) return false;
    const SkBoneData& b = m_data->bones[static_cast<size_t>(bone)];
    const std::pair<const char*, float> values[] = {{"length", b.length}, {"x", b.x}, {"y", b.y}, {"angle", b.rotation},
                                                    {"xscale", b.scaleX}, {"yscale", b.scaleY}};
    for (const auto& [key, value] : values) map->AddNamed(key, value, nullptr);
    if (b.parent >= 0) map->AddNamed("parent", 0, m_data->bones[static_cast<size_t>(b.parent)].name.c_str());
    return true;
}

// Reports the bone's current local values together with its world transform as last computed; it
// does not pose first.
bool CSkeletonInstance::GetBoneState(const char* boneName, int32_t mapIndex) const
{
    if (m_skeleton == nullptr || boneName == nullptr) return false;
    const int32_t bone = m_data->FindBone(boneName);
    DS_AutoMutex lock;
    CDS_Map* map = DS_GetMap(mapIndex);
    if (bone < 0 || map == nullptr) return false;
    const SkBone& b = m_skeleton->bones[static_cast<size_t>(bone)];
    // Columns (a, c) and (b, d) of the world matrix are the bone's X and Y axes. Their directions
    // give the angles, their lengths the scales: a = 3, c = 4 is a worldScaleX of 5, and a = 0, c
    // = 1 is a worldAngleX of 90. A length carries no sign.
    const float worldAngleX = std::atan2(b.c, b.a) / kDegRad, worldAngleY = std::atan2(b.d, b.b) / kDegRad;
    const std::pair<const char*, float> values[] = {
        {"x", b.x}, {"y", b.y}, {"angle", b.rotation}, {"xscale", b.scaleX}, {"yscale", b.scaleY},
        {"worldX", b.worldX}, {"worldY", b.worldY}, {"worldAngleX", worldAngleX}, {"worldAngleY", worldAngleY},
        {"worldScaleX", std::sqrt(b.a * b.a + b.c * b.c)}, {"worldScaleY", std::sqrt(b.b * b.b + b.d * b.d)},
        {"appliedAngle", b.arotation}, {"worldSignX", 1.0f}, {"worldSignY", 1.0f}};
    for (const auto& [key, value] : values) map->AddNamed(key, value, nullptr);
    const int32_t parent = m_data->bones[static_cast<size_t>(bone)].parent;
    if (parent >= 0) map->AddNamed("parent", 0, m_data->bones[static_cast<size_t>(parent)].name.c_str());
    return true;
}

// Changes the set-up values of a bone from a map. Keys that are absent keep their value, so a map
// holding only "angle" just turns the bone; "parent" is not read.
bool CSkeletonInstance::SetBoneData(const char* boneName, int32_t mapIndex)
{
    if (m_data == nullptr || boneName == nullptr) return false;
    const int32_t bone = m_data->FindBone(boneName);
    DS_AutoMutex lock;
    CDS_Map* map = DS_GetMap(mapIndex);
    if (bone < 0 || map == nullptr) return false;
    // The data is the sprite's, shared by every instance that shows it.
    auto& b = const_cast<SkBoneData&>(m_data->bones[static_cast<size_t>(bone)]);
    b.length = MapReal(map, "length", b.length);
    b.x = MapReal(map, "x", b.x);
    b.y = MapReal(map, "y", b.y);
    b.rotation = MapReal(map, "angle", b.rotation);
    b.scaleX = MapReal(map, "xscale", b.scaleX);
    b.scaleY = MapReal(map, "yscale", b.scaleY);
    m_dirty = true;
    return true;
}

// Writes local values straight into the posed bone and leaves m_dirty alone. They take effect at
// the next Refresh, which makes the animation-update event a natural place to call this; applying
// the tracks again may overwrite them.
bool CSkeletonInstance::SetBoneState(const char* boneName, int32_t mapIndex)
{
    if (m_skeleton == nullptr || boneName == nullptr) return false;
    const int32_t bone = m_data->FindBone(boneName);
    DS_AutoMutex lock;
    CDS_Map* map = DS_GetMap(mapIndex);
    if (bone < 0 || map == nullptr) return false;
    SkBone& b = m_skeleton->bones[static_cast<size_t>(bone)];
    b.x = MapReal(map, "x", b.x);
    b.y = MapReal(map, "y", b.y);
    b.rotation = MapReal(map, "angle", b.rotation);
    b.scaleX = MapReal(map, "xscale", b.scaleX);
    b.scaleY = MapReal(map, "yscale", b.scaleY);
    return true;
}

// Poses for the given placement and returns the box around all polygons in whole pixels. The four
// outputs are written only when it returns true.
bool CSkeletonInstance::GetBoundingBox(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom, int32_t frame, float x,
                                       float y, float xscale, float yscale, float angle)
{
    // Until a pose has shown polygons there is no box to give.
    if (m_skeleton == nullptr || m_bounds.polygons.empty()) return false;
    Update(frame, x, y, xscale, yscale, angle, nullptr);
    left = Real_ToInt32(static_cast<double>(m_bounds.minX + 0.5f));
    top = Real_ToInt32(static_cast<double>(m_bounds.minY + 0.5f));
    right = Real_ToInt32(static_cast<double>(m_bounds.maxX + 0.5f));
    bottom = Real_ToInt32(static_cast<double>(m_bounds.maxY + 0.5f));
    return true;
}

// Measures the pose where it stands, without a new frame or placement. Refresh comes before the
// emptiness test because it is what fills the polygons, and it also takes in bones changed since
// the last pose.
bool CSkeletonInstance::GetMinMax(float& minX, float& minY, float& maxX, float& maxY)
{
    if (m_skeleton == nullptr) return false;
    Refresh();
    if (m_bounds.polygons.empty()) return false;
    minX = m_bounds.minX;
    minY = m_bounds.minY;
    maxX = m_bounds.maxX;
    maxY = m_bounds.maxY;
    return true;
}

int32_t CSkeletonInstance::GetNumBounds()
{
    if (m_skeleton == nullptr) return 0;
    Refresh();
    return static_cast<int32_t>(m_bounds.polygons.size());
}

// Valid n runs from 0 to GetNumBounds() - 1. points may be null when only the name is wanted;
// otherwise it receives a copy of the polygon's x, y pairs.
bool CSkeletonInstance::GetBounds(int32_t n, std::string& name, std::vector<float>* points)
{
    if (m_skeleton == nullptr) return false;
    Refresh();
    if (n < 0 || n >= static_cast<int32_t>(m_bounds.polygons.size())) return false;
    const SkPolygon& p = m_bounds.polygons[static_cast<size_t>(n)];
    name = p.name;
    if (points != nullptr) *points = p.vertices;
    return true;
}

bool CSkeletonInstance::PointCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px,
                                       float py)
{
    Update(frame, x, y, xscale, yscale, angle, nullptr);
    return m_bounds.ContainsPoint(px, py);
}

bool CSkeletonInstance::LineCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1,
                                      float y1, float x2, float y2)
{
    Update(frame, x, y, xscale, yscale, angle, nullptr);
    return m_bounds.IntersectsSegment(x1, y1, x2, y2);
}

bool CSkeletonInstance::RectangleCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1,
                                           float y1, float x2, float y2)
{
    Update(frame, x, y, xscale, yscale, angle, nullptr);
    // (x1, y1) and (x2, y2) are opposite corners and need not be sorted. A diagonal is tried
    // first, then the four sides, and the first hit ends the test.
    return m_bounds.IntersectsSegment(x1, y1, x2, y2) || m_bounds.IntersectsSegment(x1, y1, x2, y1) ||
           m_bounds.IntersectsSegment(x2, y1, x2, y2) || m_bounds.IntersectsSegment(x2, y2, x1, y2) ||
           m_bounds.IntersectsSegment(x1, y2, x1, y1);
}

// Walks the whole pixels where the ellipse's box and the pose's bounds overlap, and reports the
// first one that lies in both the ellipse and a polygon.
bool CSkeletonInstance::EllipseCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                         int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Update(frame, x, y, xscale, yscale, angle, nullptr);
    const SkBounds& b = m_bounds;
    // Computed in 64 bits so that adding two large edges cannot overflow. Halves are cut: left 10
    // and right 21 give a centre of 15 and a radius of 5.
    const int64_t cx = (int64_t{left} + right) / 2, cy = (int64_t{top} + bottom) / 2;
    const int64_t rx = (int64_t{right} - left) / 2, ry = (int64_t{bottom} - top) / 2;
    const float w = b.maxX - b.minX, h = b.maxY - b.minY, ox = x - b.minX, oy = y - b.minY;
    const auto i0 = static_cast<int64_t>(std::max(b.minX, static_cast<float>(left)));
    const auto i1 = static_cast<int64_t>(std::min(b.maxX, static_cast<float>(right)));
    const auto j0 = static_cast<int64_t>(std::max(b.minY, static_cast<float>(top)));
    const auto j1 = static_cast<int64_t>(std::min(b.maxY, static_cast<float>(bottom)));
    const bool plain = xscale == 1 && yscale == 1 && std::fabs(angle) < 0.0001f;
    const float c = std::cos(angle * kDegRad), s = std::sin(angle * kDegRad);
    // When the two boxes do not overlap, the start lies past the end and the loops do not run.
    for (int64_t i = i0; i <= i1; ++i) {
        for (int64_t j = j0; j <= j1; ++j) {
            // A radius of 0 drops its term, which avoids dividing by zero and reduces the ellipse
            // to a line or a point.
            const double dx = rx != 0 ? static_cast<double>(i - cx) / static_cast<double>(rx) : 0;
            const double dy = ry != 0 ? static_cast<double>(j - cy) / static_cast<double>(ry) : 0;
            // With both radii 5, an offset of (3, 3) gives 0.72 and is inside, while (4, 4) gives
            // 1.28 and is skipped.
            if (dx * dx + dy * dy > 1) continue;
            float lx, ly;
            if (plain) {
                lx = static_cast<float>(i - static_cast<int64_t>(x - ox - 0.5f));
                ly = static_cast<float>(j - static_cast<int64_t>(y - oy - 0.5f));
            } else {
                lx = std::floor((c * (static_cast<float>(i) - x) - s * (static_cast<float>(j) - y)) / xscale + ox);
                ly = std::floor((s * (static_cast<float>(i) - x) + c * (static_cast<float>(j) - y)) / yscale + oy);
            }
            if (lx < 0 || lx >= w || ly < 0 || ly >= h) continue;
            if (b.ContainsPoint(static_cast<float>(i), static_cast<float>(j))) return true;
        }
    }
    return false;
}

// Poses both skeletons, then tries each edge of the other's polygons against this one's bounds
// until one hits.
bool CSkeletonInstance::SkeletonCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                          CSkeletonInstance* other, int32_t otherFrame, float ox, float oy, float oxscale,
                                          float oyscale, float oangle)
{
    if (other == nullptr) return false;
    Update(frame, x, y, xscale, yscale, angle, nullptr);
    other->Update(otherFrame, ox, oy, oxscale, oyscale, oangle, nullptr);
    for (const SkPolygon& p : other->m_bounds.polygons) {
        const size_t n = p.vertices.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            // The last vertex joins back to the first: with 4 vertices, edge 3 runs from vertex 3
            // to vertex 0. An empty polygon never gets here, so n is not zero.
            const size_t j = (i + 1) % n;
            if (m_bounds.IntersectsSegment(p.vertices[i * 2], p.vertices[i * 2 + 1], p.vertices[j * 2], p.vertices[j * 2 + 1])) return true;
        }
    }
    return false;
}

// Tests the pose against an ordinary sprite pixel by pixel, within the overlap of the sprite's
// bounding box and the pose's bounds. Each pixel is mapped back into the sprite's own image and,
// if it counts there, tested against the polygons.
bool CSkeletonInstance::SpriteCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle, CSprite* sprite,
                                        int32_t bboxLeft, int32_t bboxTop, int32_t bboxRight, int32_t bboxBottom,
                                        int32_t otherFrame, float ox, float oy, float oxscale, float oyscale, float oangle)
{
    Update(frame, x, y, xscale, yscale, angle, nullptr);
    if (sprite == nullptr || sprite->m_frameCount <= 0) return false;
    // Comes before m_masksReady is read, so that masks unpacked by this call can be used. If they
    // are still not ready, mask stays null and the sprite counts as a solid rectangle.
    sprite->UnpackMasks(otherFrame);
    const SpriteMask* mask = nullptr;
    if (sprite->m_masksReady && !sprite->m_masks.empty()) {
        const auto count = static_cast<int32_t>(sprite->m_masks.size());
        int32_t f = otherFrame % count;
        if (f < 0) f += count;
        mask = &sprite->m_masks[static_cast<size_t>(f)];
    }
    const float c = std::cos(oangle * kDegRad), s = std::sin(oangle * kDegRad);
    const SkBounds& b = m_bounds;
    const auto i0 = static_cast<int64_t>(std::max(b.minX, static_cast<float>(bboxLeft)));
    const auto i1 = static_cast<int64_t>(std::min(b.maxX, static_cast<float>(bboxRight)));
    const auto j0 = static_cast<int64_t>(std::max(b.minY, static_cast<float>(bboxTop)));
    const auto j1 = static_cast<int64_t>(std::min(b.maxY, static_cast<float>(bboxBottom)));
    for (int64_t i = i0; i <= i1; ++i) {
        for (int64_t j = j0; j <= j1; ++j) {
            const float di = static_cast<float>(i) - ox, dj = static_cast<float>(j) - oy;
            // Undoes the sprite's placement: offset from its position, turned back by its angle,
            // divided by its scale, then moved by its origin. At angle 0 and scale 2, with ox =
            // 100 and an origin of 8, pixel 110 falls in column 10 / 2 + 8 = 13.
            const auto mx = static_cast<int64_t>((c * di - s * dj) / oxscale + static_cast<float>(sprite->m_xOrigin));
            if (mx < 0 || mx >= sprite->m_width) continue;
            const auto my = static_cast<int64_t>((s * di + c * dj) / oyscale + static_cast<float>(sprite->m_yOrigin));
            if (my < 0 || my >= sprite->m_height) continue;
            if (sprite->m_precise && mask != nullptr) {
                // Masks are stored row by row, one element per pixel. A position past the end of
                // the mask is treated as empty.
                const size_t at = static_cast<size_t>(my) * static_cast<size_t>(sprite->m_width) + static_cast<size_t>(mx);
                if (at >= mask->pixels.size() || mask->pixels[at] == 0) continue;
            }
            if (b.ContainsPoint(static_cast<float>(i), static_cast<float>(j))) return true;
        }
    }
    return false;
}

// Gives the instance a pose that matches its current sprite. A sprite that is missing, of another
// kind or without loaded data clears the instance's pose and gives null, so callers must be ready
// for that.
CSkeletonInstance* Skeleton_Of(CInstance* instance)
{
    if (instance == nullptr) return nullptr;
    const int32_t index = instance->m_spriteIndex;
    CSprite* sprite = Sprite_Data(index);
    CSkeletonInstance* own = instance->SkeletonPose();
    if (sprite == nullptr || sprite->m_kind != SPRITE_KIND_SKELETON || sprite->m_skeleton == nullptr ||
        sprite->m_skeleton->Data() == nullptr) {
        instance->SetSkeletonPose(nullptr);
        return nullptr;
    }
    // Both the index and the skeleton are compared, since the same sprite index can come to hold a
    // different skeleton. A pose that no longer fits is replaced through SetSkeletonPose, not
    // deleted here.
    if (own != nullptr && (own->SpriteIndex() != index || own->Sprite() != sprite->m_skeleton)) own = nullptr;
    if (own == nullptr) {
        own = new CSkeletonInstance(sprite->m_skeleton, index);
        instance->SetSkeletonPose(own);
    }
    return own;
}

CSkeletonInstance* CInstance::GetSkeleton() { return Skeleton_Of(this); }

void Skeleton_FreeInstance(CSkeletonInstance* skeleton) { delete skeleton; }

// The copy is a new object that the caller must hand to an owner, to be freed with
// Skeleton_FreeInstance; null stays null.
CSkeletonInstance* Skeleton_CopyInstance(const CSkeletonInstance* skeleton)
{
    return skeleton != nullptr ? new CSkeletonInstance(*skeleton) : nullptr;
}
