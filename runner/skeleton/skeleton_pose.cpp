#include "runner/skeleton/skeleton_pose.h"

#include <algorithm>
#include <cmath>

// Posing: bones' world transforms in order (a parent always comes before its
// children), timelines applied with a mix weight, tracks advanced with their
// cross-fades, events found between the last applied time and this one, and
// the bounding-box polygons with their point and segment tests.

namespace {

constexpr float kDegRad = 3.14159265f / 180.0f;

float Wrap180(float degrees)
{
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180.0f) degrees -= 360.0f;
    else if (degrees < -180.0f) degrees += 360.0f;
    return degrees;
}

// The key at or before time and how far toward the next one (with its curve).
bool Locate(const std::vector<SkKey>& keys, float time, size_t& index, float& percent)
{
    if (keys.empty() || time < keys.front().time) return false;
    index = 0;
    while (index + 1 < keys.size() && keys[index + 1].time <= time) ++index;
    percent = 0;
    if (index + 1 < keys.size()) {
        const float span = keys[index + 1].time - keys[index].time;
        const float raw = span > 0 ? std::clamp((time - keys[index].time) / span, 0.0f, 1.0f) : 0.0f;
        percent = keys[index].curve.Apply(raw);
    }
    return true;
}

float Lerp(const std::vector<SkKey>& keys, size_t i, float percent, int channel)
{
    const float a = keys[i].v[channel];
    return i + 1 < keys.size() ? a + (keys[i + 1].v[channel] - a) * percent : a;
}

void ApplyTimeline(const SkTimeline& t, SkSkeleton& skeleton, float time, float alpha)
{
    size_t i = 0;
    float p = 0;
    if (!Locate(t.keys, time, i, p)) return;
    const std::vector<SkKey>& k = t.keys;
    if (t.type == SkTimelineType::Attachment || t.type == SkTimelineType::Colour) {
        SkSlot& slot = skeleton.slots[static_cast<size_t>(t.target)];
        if (t.type == SkTimelineType::Attachment) {
            slot.attachment = k[i].name.empty() ? nullptr : skeleton.GetAttachment(t.target, k[i].name);
            return;
        }
        const SkColour to{Lerp(k, i, p, 0), Lerp(k, i, p, 1), Lerp(k, i, p, 2), Lerp(k, i, p, 3)};
        slot.colour.r += (to.r - slot.colour.r) * alpha;
        slot.colour.g += (to.g - slot.colour.g) * alpha;
        slot.colour.b += (to.b - slot.colour.b) * alpha;
        slot.colour.a += (to.a - slot.colour.a) * alpha;
        return;
    }
    SkBone& bone = skeleton.bones[static_cast<size_t>(t.target)];
    const SkBoneData& setup = skeleton.data->bones[static_cast<size_t>(t.target)];
    switch (t.type) {
    case SkTimelineType::Rotate: {
        float r = k[i].v[0];
        if (i + 1 < k.size()) r += Wrap180(k[i + 1].v[0] - r) * p;
        const float target = setup.rotation + r;
        bone.rotation += Wrap180(target - bone.rotation) * alpha;
        break;
    }
    case SkTimelineType::Translate:
        bone.x += (setup.x + Lerp(k, i, p, 0) - bone.x) * alpha;
        bone.y += (setup.y + Lerp(k, i, p, 1) - bone.y) * alpha;
        break;
    case SkTimelineType::Scale:
        bone.scaleX += (setup.scaleX * Lerp(k, i, p, 0) - bone.scaleX) * alpha;
        bone.scaleY += (setup.scaleY * Lerp(k, i, p, 1) - bone.scaleY) * alpha;
        break;
    case SkTimelineType::Shear:
        bone.shearX += (setup.shearX + Lerp(k, i, p, 0) - bone.shearX) * alpha;
        bone.shearY += (setup.shearY + Lerp(k, i, p, 1) - bone.shearY) * alpha;
        break;
    default: break;
    }
}

// Events with lastTime < time <= now, across the loop when it wrapped.
void FireEvents(const SkAnimation& animation, const SkSkeletonData& data, float lastTime, float now, bool wrapped,
                int32_t track, const std::function<void(int32_t, const SkEvent&)>& listener)
{
    if (!listener) return;
    for (const SkTimeline& t : animation.timelines) {
        if (t.type != SkTimelineType::Event) continue;
        for (const SkKey& k : t.keys) {
            const bool passed = wrapped ? (k.time > lastTime || k.time <= now) : (k.time > lastTime && k.time <= now);
            if (!passed || k.event < 0) continue;
            SkEvent e{&data.events[static_cast<size_t>(k.event)], k.intValue, k.floatValue, k.stringValue, k.hasString};
            listener(track, e);
        }
    }
}

void ApplyEntry(const SkSkeletonData& data, SkTrackEntry& entry, SkSkeleton& skeleton, float alpha, int32_t track,
                const std::function<void(int32_t, const SkEvent&)>* listener)
{
    const SkAnimation& animation = data.animations[static_cast<size_t>(entry.animation)];
    float time = entry.trackTime;
    if (entry.loop && animation.duration > 0) {
        time = std::fmod(time, animation.duration);
        if (time < 0) time += animation.duration;
    } else {
        time = std::clamp(time, 0.0f, animation.duration);
    }
    for (const SkTimeline& t : animation.timelines) {
        if (t.type != SkTimelineType::Event) ApplyTimeline(t, skeleton, time, alpha);
    }
    if (listener != nullptr) {
        // Only time moving forward passes events; a loop's wrap passes the
        // end of the animation and its start.
        if (entry.lastTime < 0) FireEvents(animation, data, -1.0f, time, false, track, *listener);
        else if (time > entry.lastTime) FireEvents(animation, data, entry.lastTime, time, false, track, *listener);
        else if (entry.loop && entry.forwardWrap) FireEvents(animation, data, entry.lastTime, time, true, track, *listener);
    }
    entry.lastTime = time;
}

}  // namespace

SkSkeleton::SkSkeleton(const SkSkeletonData* d) : data(d)
{
    bones.resize(d->bones.size());
    slots.resize(d->slots.size());
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void SkSkeleton::SetBonesToSetupPose()
{
    for (size_t i = 0; i < bones.size(); ++i) {
        const SkBoneData& s = data->bones[i];
        SkBone& b = bones[i];
        b.x = s.x;
        b.y = s.y;
        b.rotation = s.rotation;
        b.scaleX = s.scaleX;
        b.scaleY = s.scaleY;
        b.shearX = s.shearX;
        b.shearY = s.shearY;
    }
}

void SkSkeleton::SetSlotsToSetupPose()
{
    for (size_t i = 0; i < slots.size(); ++i) {
        const SkSlotData& s = data->slots[i];
        slots[i].colour = s.colour;
        slots[i].attachment = s.attachment.empty() ? nullptr : GetAttachment(static_cast<int32_t>(i), s.attachment);
    }
}

void SkSkeleton::UpdateWorldTransform()
{
    for (size_t i = 0; i < bones.size(); ++i) {
        SkBone& b = bones[i];
        const SkBoneData& s = data->bones[i];
        const float rotationY = b.rotation + 90 + b.shearY;
        float la = std::cos((b.rotation + b.shearX) * kDegRad) * b.scaleX;
        float lb = std::cos(rotationY * kDegRad) * b.scaleY;
        float lc = std::sin((b.rotation + b.shearX) * kDegRad) * b.scaleX;
        float ld = std::sin(rotationY * kDegRad) * b.scaleY;
        if (s.parent < 0 || s.onlyTranslation) {
            float x = b.x, y = b.y;
            if (flipX) {
                x = -x;
                la = -la;
                lb = -lb;
            }
            // y-down: the y axis is reversed unless the skeleton is flipped.
            if (!flipY) {
                y = -y;
                lc = -lc;
                ld = -ld;
            }
            b.a = la;
            b.b = lb;
            b.c = lc;
            b.d = ld;
            if (s.parent < 0) {
                b.worldX = x + this->x;
                b.worldY = y + this->y;
                continue;
            }
            const SkBone& p = bones[static_cast<size_t>(s.parent)];
            b.worldX = p.a * b.x + p.b * b.y + p.worldX;
            b.worldY = p.c * b.x + p.d * b.y + p.worldY;
            continue;
        }
        const SkBone& p = bones[static_cast<size_t>(s.parent)];
        b.worldX = p.a * b.x + p.b * b.y + p.worldX;
        b.worldY = p.c * b.x + p.d * b.y + p.worldY;
        b.a = p.a * la + p.b * lc;
        b.b = p.a * lb + p.b * ld;
        b.c = p.c * la + p.d * lc;
        b.d = p.c * lb + p.d * ld;
    }
}

const SkAttachment* SkSkeleton::GetAttachment(int32_t slot, const std::string& name) const
{
    if (skin >= 0) {
        if (const SkAttachment* a = data->skins[static_cast<size_t>(skin)].Find(slot, name)) return a;
    }
    if (data->defaultSkin >= 0) return data->skins[static_cast<size_t>(data->defaultSkin)].Find(slot, name);
    return nullptr;
}

void SkSkeleton::SetSkin(int32_t next)
{
    if (next == skin) return;
    if (next >= 0) {
        const SkSkin& to = data->skins[static_cast<size_t>(next)];
        if (skin < 0) {
            for (size_t i = 0; i < slots.size(); ++i) {
                const std::string& name = data->slots[i].attachment;
                if (name.empty()) continue;
                if (const SkAttachment* a = to.Find(static_cast<int32_t>(i), name)) slots[i].attachment = a;
            }
        } else {
            const SkSkin& from = data->skins[static_cast<size_t>(skin)];
            for (const SkSkinEntry& e : from.entries) {
                SkSlot& slot = slots[static_cast<size_t>(e.slot)];
                if (slot.attachment != e.attachment.get()) continue;
                if (const SkAttachment* a = to.Find(e.slot, e.name)) slot.attachment = a;
            }
        }
    }
    skin = next;
}

std::string SkSkeleton::AttachmentName(int32_t slot) const
{
    const SkAttachment* a = slots[static_cast<size_t>(slot)].attachment;
    if (a == nullptr) return "";
    for (const SkSkin& s : data->skins) {
        for (const SkSkinEntry& e : s.entries) {
            if (e.slot == slot && e.attachment.get() == a) return e.name;
        }
    }
    return a->name;
}

void SkAttachment_WorldVertices(const SkAttachment& a, const SkSkeleton& skeleton, int32_t slot, std::vector<float>& out)
{
    const SkBone& bone = skeleton.bones[static_cast<size_t>(skeleton.data->slots[static_cast<size_t>(slot)].bone)];
    out.clear();
    if (a.type == SkAttachmentType::Region) {
        for (int i = 0; i < 8; i += 2) {
            out.push_back(a.offset[i] * bone.a + a.offset[i + 1] * bone.b + bone.worldX);
            out.push_back(a.offset[i] * bone.c + a.offset[i + 1] * bone.d + bone.worldY);
        }
        return;
    }
    if (a.bones.empty()) {
        for (size_t i = 0; i + 1 < a.vertices.size(); i += 2) {
            out.push_back(a.vertices[i] * bone.a + a.vertices[i + 1] * bone.b + bone.worldX);
            out.push_back(a.vertices[i] * bone.c + a.vertices[i + 1] * bone.d + bone.worldY);
        }
        return;
    }
    size_t at = 0, w = 0;
    for (int32_t v = 0; v < a.vertexCount && at < a.bones.size(); ++v) {
        const int32_t count = a.bones[at++];
        float wx = 0, wy = 0;
        for (int32_t j = 0; j < count; ++j, ++at, w += 3) {
            const SkBone& b = skeleton.bones[static_cast<size_t>(a.bones[at])];
            const float vx = a.weights[w], vy = a.weights[w + 1], weight = a.weights[w + 2];
            wx += (vx * b.a + vy * b.b + b.worldX) * weight;
            wy += (vx * b.c + vy * b.d + b.worldY) * weight;
        }
        out.push_back(wx);
        out.push_back(wy);
    }
}

SkTrackEntry* SkAnimationState::SetAnimation(int32_t track, int32_t animation, bool loop)
{
    if (track < 0 || animation < 0 || animation >= static_cast<int32_t>(m_data->animations.size())) return nullptr;
    if (static_cast<size_t>(track) >= m_tracks.size()) m_tracks.resize(static_cast<size_t>(track) + 1);
    auto entry = std::make_unique<SkTrackEntry>();
    entry->animation = animation;
    entry->loop = loop;
    std::unique_ptr<SkTrackEntry>& current = m_tracks[static_cast<size_t>(track)];
    if (current) {
        const auto mix = m_mixes.find({current->animation, animation});
        if (mix != m_mixes.end() && mix->second > 0) {
            entry->mixDuration = mix->second;
            current->mixingFrom.reset();
            entry->mixingFrom = std::move(current);
        }
    }
    current = std::move(entry);
    return current.get();
}

void SkAnimationState::ClearTrack(int32_t track)
{
    if (track >= 0 && static_cast<size_t>(track) < m_tracks.size()) m_tracks[static_cast<size_t>(track)].reset();
}

SkTrackEntry* SkAnimationState::Track(int32_t track) const
{
    return track >= 0 && static_cast<size_t>(track) < m_tracks.size() ? m_tracks[static_cast<size_t>(track)].get() : nullptr;
}

void SkAnimationState::Update(float delta)
{
    for (std::unique_ptr<SkTrackEntry>& entry : m_tracks) {
        if (!entry) continue;
        const SkAnimation& animation = m_data->animations[static_cast<size_t>(entry->animation)];
        const float before = entry->trackTime;
        entry->trackTime += delta;
        // A loop wraps forward only when time moved forward past its end.
        entry->forwardWrap = delta > 0 && animation.duration > 0 &&
                             std::floor(entry->trackTime / animation.duration) > std::floor(before / animation.duration);
        if (entry->mixingFrom) {
            entry->mixingFrom->trackTime += delta;
            entry->mixTime += delta;
            if (entry->mixTime >= entry->mixDuration) entry->mixingFrom.reset();
        }
    }
}

void SkAnimationState::Apply(SkSkeleton& skeleton)
{
    for (size_t t = 0; t < m_tracks.size(); ++t) {
        SkTrackEntry* entry = m_tracks[t].get();
        if (entry == nullptr) continue;
        float alpha = 1.0f;
        if (entry->mixingFrom) {
            ApplyEntry(*m_data, *entry->mixingFrom, skeleton, 1.0f, static_cast<int32_t>(t), nullptr);
            alpha = entry->mixDuration > 0 ? std::min(1.0f, std::max(0.0f, entry->mixTime) / entry->mixDuration) : 1.0f;
        }
        ApplyEntry(*m_data, *entry, skeleton, alpha, static_cast<int32_t>(t), &listener);
    }
}

void SkBounds::Update(const SkSkeleton& skeleton)
{
    polygons.clear();
    minX = minY = 1e30f;
    maxX = maxY = -1e30f;
    for (size_t i = 0; i < skeleton.slots.size(); ++i) {
        const SkAttachment* a = skeleton.slots[i].attachment;
        if (a == nullptr || a->type != SkAttachmentType::BoundingBox) continue;
        SkPolygon polygon;
        polygon.name = a->name;
        SkAttachment_WorldVertices(*a, skeleton, static_cast<int32_t>(i), polygon.vertices);
        for (size_t v = 0; v + 1 < polygon.vertices.size(); v += 2) {
            minX = std::min(minX, polygon.vertices[v]);
            maxX = std::max(maxX, polygon.vertices[v]);
            minY = std::min(minY, polygon.vertices[v + 1]);
            maxY = std::max(maxY, polygon.vertices[v + 1]);
        }
        polygons.push_back(std::move(polygon));
    }
    if (polygons.empty()) minX = minY = maxX = maxY = 0;
}

bool SkBounds::ContainsPoint(float x, float y) const
{
    for (const SkPolygon& p : polygons) {
        const std::vector<float>& v = p.vertices;
        const size_t n = v.size() / 2;
        bool inside = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const float yi = v[i * 2 + 1], yj = v[j * 2 + 1];
            if ((yi < y && yj >= y) || (yj < y && yi >= y)) {
                const float xi = v[i * 2], xj = v[j * 2];
                if (xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
            }
        }
        if (inside) return true;
    }
    return false;
}

bool SkBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const
{
    const float w12 = x1 - x2, h12 = y1 - y2, det1 = x1 * y2 - y1 * x2;
    for (const SkPolygon& p : polygons) {
        const std::vector<float>& v = p.vertices;
        const size_t n = v.size() / 2;
        if (n == 0) continue;
        float x3 = v[(n - 1) * 2], y3 = v[(n - 1) * 2 + 1];
        for (size_t i = 0; i < n; ++i) {
            const float x4 = v[i * 2], y4 = v[i * 2 + 1];
            const float det2 = x3 * y4 - y3 * x4, w34 = x3 - x4, h34 = y3 - y4, det3 = w12 * h34 - h12 * w34;
            if (det3 != 0) {
                const float x = (det1 * w34 - w12 * det2) / det3;
                if (((x >= x3 && x <= x4) || (x >= x4 && x <= x3)) && ((x >= x1 && x <= x2) || (x >= x2 && x <= x1))) {
                    const float y = (det1 * h34 - h12 * det2) / det3;
                    if (((y >= y3 && y <= y4) || (y >= y4 && y <= y3)) && ((y >= y1 && y <= y2) || (y >= y2 && y <= y1))) return true;
                }
            }
            x3 = x4;
            y3 = y4;
        }
    }
    return false;
}
