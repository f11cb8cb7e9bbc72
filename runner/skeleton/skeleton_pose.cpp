/*
 * Turns animation tracks into a posed skeleton, then into world-space vertices and hit shapes.
 * SkAnimationState::Update moves the clocks, Apply writes local bone, slot and constraint values
 * into the SkSkeleton, and UpdateWorldTransform copies the local bone values into applied ones,
 * poses them and runs the constraints in their listed order. Attachment vertices and SkBounds read
 * the world values, so they must come after that pass. The set-up data is shared and only read,
 * while the skeleton's arrays run parallel to it by index. Constraints change applied and world
 * values but leave the local ones alone, so each world pass starts again from what the animations
 * set.
 */
#include "runner/skeleton/skeleton_pose.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

// Posing: bones' world transforms in order (a parent always comes before its
// children), timelines applied with a mix weight, tracks advanced with their
// cross-fades, events found between the last applied time and this one, and
// the bounding-box polygons with their point and segment tests.

namespace {

constexpr float kDegRad = 3.14159265f / 180.0f;

// Brings an angle into -180 to 180 so that a difference goes the short way round: 270 becomes -90
// and -190 becomes 170. Both ends are kept as they are.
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
    // Before its first key a timeline does nothing, so the value set by the reset or by a lower
    // track stays. Keys must be sorted by time for this test and the search below.
    if (keys.empty() || time < keys.front().time) return false;
    index = 0;
    while (index + 1 < keys.size() && keys[index + 1].time <= time) ++index;
    // At or past the last key the percent stays zero, which holds that key's value.
    percent = 0;
    if (index + 1 < keys.size()) {
        const float span = keys[index + 1].time - keys[index].time;
        const float raw = span > 0 ? std::clamp((time - keys[index].time) / span, 0.0f, 1.0f) : 0.0f;
        // The curve belongs to the earlier key of the pair. With keys at 0, 1 and 3, time 1.5
        // gives index 1 and a raw share of 0.25, which the curve then bends.
        percent = keys[index].curve.Apply(raw);
    }
    return true;
}

// One channel between key i and the next. The last key has no next one and is held; 10 and 20 at
// percent 0.25 give 12.5.
float Lerp(const std::vector<SkKey>& keys, size_t i, float percent, int channel)
{
    const float a = keys[i].v[channel];
    return i + 1 < keys.size() ? a + (keys[i + 1].v[channel] - a) * percent : a;
}

// The share is not clamped here; Blend's callers pass one already held to 0 to 1.
SkColour LerpColour(const SkColour& a, const SkColour& b, float m)
{
    return {a.r + (b.r - a.r) * m, a.g + (b.g - a.g) * m, a.b + (b.b - a.b) * m, a.a + (b.a - a.a) * m};
}

// The vertices an attachment shows undeformed, in the form a slot's deform
// holds them (weighted: zero offsets).
std::vector<float> SetupDeform(const SkAttachment& a)
{
    // Weights come in threes (x, y, weight) and deforms in pairs (x, y), one per influence, so 12
    // weight floats give 8 zeros.
    return a.bones.empty() ? a.vertices : std::vector<float>(a.weights.size() / 3 * 2, 0.0f);
}

// The set-up order is the slots' own order, so the list is simply 0, 1, 2 and so on.
void SetupDrawOrder(SkSkeleton& skeleton)
{
    skeleton.drawOrder.resize(skeleton.slots.size());
    for (size_t i = 0; i < skeleton.drawOrder.size(); ++i) skeleton.drawOrder[i] = static_cast<int32_t>(i);
}

// Sets what a timeline keys to its value at that time, whole: weighing
// poses against each other is left to the blends of the animation state.
void ApplyTimeline(const SkTimeline& t, SkSkeleton& skeleton, float time)
{
    size_t i = 0;
    float p = 0;
    if (!Locate(t.keys, time, i, p)) return;
    const std::vector<SkKey>& k = t.keys;
    const auto target = static_cast<size_t>(t.target);
    switch (t.type) {
    case SkTimelineType::Attachment:
        // Attachments switch at the key and are not interpolated. An empty name hides the slot,
        // and other names are looked up through the current skin.
        skeleton.slots[target].attachment = k[i].name.empty() ? nullptr : skeleton.GetAttachment(t.target, k[i].name);
        return;
    case SkTimelineType::Colour:
        skeleton.slots[target].colour = {Lerp(k, i, p, 0), Lerp(k, i, p, 1), Lerp(k, i, p, 2), Lerp(k, i, p, 3)};
        return;
    case SkTimelineType::DrawOrder:
        // A key whose list does not cover the slots exactly, such as an empty one, means the
        // set-up order.
        if (k[i].drawOrder.size() == skeleton.slots.size()) skeleton.drawOrder = k[i].drawOrder;
        else SetupDrawOrder(skeleton);
        return;
    case SkTimelineType::Deform: {
        // The slot's attachment is read as it stands at this moment, so an attachment timeline of
        // the same slot must come earlier in the list to have its say.
        SkSlot& slot = skeleton.slots[target];
        // Only the attachment the timeline was made for bends, and the
        // linked meshes that bend with it.
        const SkAttachment* shown = slot.attachment;
        if (shown == nullptr || (shown != t.attachment && shown->deformParent != t.attachment)) return;
        // Records whose vertices these numbers are. Blend and SkAttachment_WorldVertices compare
        // this pointer and ignore the deform once the slot shows something else.
        slot.deformOf = shown;
        slot.deform = k[i].deform;
        // Keys with different vertex counts cannot be interpolated, so the earlier key's deform is
        // then held.
        if (i + 1 < k.size() && k[i + 1].deform.size() == slot.deform.size()) {
            for (size_t v = 0; v < slot.deform.size(); ++v) slot.deform[v] += (k[i + 1].deform[v] - slot.deform[v]) * p;
        }
        return;
    }
    case SkTimelineType::Ik:
        skeleton.ik[target].mix = Lerp(k, i, p, 0);
        // A direction has no in-between: it is taken from the earlier key and reduced to 1 or -1.
        skeleton.ik[target].bendDirection = k[i].v[1] < 0 ? -1 : 1;
        skeleton.ik[target].softness = Lerp(k, i, p, 2);
        return;
    case SkTimelineType::Transform: {
        SkTransformConstraint& c = skeleton.transforms[target];
        // Channels 0 to 3 are the rotate, translate, scale and shear mixes, in the order in which
        // the struct is filled elsewhere.
        c = {Lerp(k, i, p, 0), Lerp(k, i, p, 1), Lerp(k, i, p, 2), Lerp(k, i, p, 3)};
        return;
    }
    case SkTimelineType::PathPosition: skeleton.paths[target].position = Lerp(k, i, p, 0); return;
    case SkTimelineType::PathSpacing: skeleton.paths[target].spacing = Lerp(k, i, p, 0); return;
    case SkTimelineType::PathMix:
        skeleton.paths[target].rotateMix = Lerp(k, i, p, 0);
        skeleton.paths[target].translateMix = Lerp(k, i, p, 1);
        return;
    // What remains is keyed on bones. Event timelines must not get here, since their target would
    // be used as a bone index below; ApplyEntry leaves them out.
    default: break;
    }
    SkBone& bone = skeleton.bones[target];
    // Bone keys are relative to the set-up pose: rotation, position and shear are added and scale
    // is multiplied, so a key of 0 (or scale 1) is the set-up value.
    const SkBoneData& setup = skeleton.data->bones[target];
    switch (t.type) {
    case SkTimelineType::Rotate: {
        float r = k[i].v[0];
        // Interpolates the short way round. From 170 to -170 the difference of -340 wraps to 20,
        // so halfway is 180 and not 0.
        if (i + 1 < k.size()) r += Wrap180(k[i + 1].v[0] - r) * p;
        bone.rotation = setup.rotation + r;
        break;
    }
    case SkTimelineType::Translate:
        bone.x = setup.x + Lerp(k, i, p, 0);
        bone.y = setup.y + Lerp(k, i, p, 1);
        break;
    case SkTimelineType::Scale:
        bone.scaleX = setup.scaleX * Lerp(k, i, p, 0);
        bone.scaleY = setup.scaleY * Lerp(k, i, p, 1);
        break;
    case SkTimelineType::Shear:
        bone.shearX = setup.shearX + Lerp(k, i, p, 0);
        bone.shearY = setup.shearY + Lerp(k, i, p, 1);
        break;
    default: break;
    }
}

// What a timeline keys: its kind (the deform of a slot counted once) and target.
using Keyed = std::set<std::pair<int32_t, int32_t>>;
// Two deform timelines for different attachments of one slot get the same key, which matches the
// reset, since a slot holds a single deform.
std::pair<int32_t, int32_t> KeyOf(const SkTimeline& t) { return {static_cast<int32_t>(t.type), t.target}; }

// Puts back the set-up value of everything the animation keys that no
// lower track keys.
void ResetKeyed(const SkAnimation& animation, SkSkeleton& skeleton, const Keyed& below)
{
    const SkSkeletonData& data = *skeleton.data;
    for (const SkTimeline& t : animation.timelines) {
        // A lower track has already posed this value, and this track must start from that result
        // and not from the set-up pose.
        if (below.count(KeyOf(t)) != 0) continue;
        const auto target = static_cast<size_t>(t.target);
        switch (t.type) {
        case SkTimelineType::Rotate: skeleton.bones[target].rotation = data.bones[target].rotation; break;
        case SkTimelineType::Translate:
            skeleton.bones[target].x = data.bones[target].x;
            skeleton.bones[target].y = data.bones[target].y;
            break;
        case SkTimelineType::Scale:
            skeleton.bones[target].scaleX = data.bones[target].scaleX;
            skeleton.bones[target].scaleY = data.bones[target].scaleY;
            break;
        case SkTimelineType::Shear:
            skeleton.bones[target].shearX = data.bones[target].shearX;
            skeleton.bones[target].shearY = data.bones[target].shearY;
            break;
        case SkTimelineType::Attachment: {
            const std::string& name = data.slots[target].attachment;
            // The lookup uses the skin in force now, so the attachment put back follows a change
            // of skin.
            skeleton.slots[target].attachment = name.empty() ? nullptr : skeleton.GetAttachment(t.target, name);
            break;
        }
        case SkTimelineType::Colour: skeleton.slots[target].colour = data.slots[target].colour; break;
        case SkTimelineType::DrawOrder: SetupDrawOrder(skeleton); break;
        case SkTimelineType::Deform:
            // An empty deform with no owner stands for the undeformed shape; the vertices are then
            // read from the attachment itself.
            skeleton.slots[target].deform.clear();
            skeleton.slots[target].deformOf = nullptr;
            break;
        case SkTimelineType::Ik:
            skeleton.ik[target] = {data.ikConstraints[target].mix, data.ikConstraints[target].bendDirection, data.ikConstraints[target].softness};
            break;
        case SkTimelineType::Transform: {
            const SkTransformConstraintData& c = data.transformConstraints[target];
            skeleton.transforms[target] = {c.rotateMix, c.translateMix, c.scaleMix, c.shearMix};
            break;
        }
        case SkTimelineType::PathPosition: skeleton.paths[target].position = data.pathConstraints[target].position; break;
        case SkTimelineType::PathSpacing: skeleton.paths[target].spacing = data.pathConstraints[target].spacing; break;
        case SkTimelineType::PathMix:
            skeleton.paths[target].rotateMix = data.pathConstraints[target].rotateMix;
            skeleton.paths[target].translateMix = data.pathConstraints[target].translateMix;
            break;
        case SkTimelineType::Event: break;
        }
    }
}

// What the animations set, kept aside while another pose is made.
struct PoseCopy {
    // The copies hold whole elements, so a bone's applied and world values travel along with its
    // local ones.
    std::vector<SkBone> bones;
    std::vector<SkSlot> slots;
    std::vector<int32_t> drawOrder;
    std::vector<SkIkConstraint> ik;
    std::vector<SkTransformConstraint> transforms;
    std::vector<SkPathConstraint> paths;
    explicit PoseCopy(const SkSkeleton& s)
        : bones(s.bones), slots(s.slots), drawOrder(s.drawOrder), ik(s.ik), transforms(s.transforms), paths(s.paths)
    {
    }
    // Puts back just the arrays listed here. The skeleton's skin, place and flips are not part of
    // the copy and stay as they are. The copy itself is unchanged and can be used again.
    void Restore(SkSkeleton& s) const
    {
        s.bones = bones;
        s.slots = slots;
        s.drawOrder = drawOrder;
        s.ik = ik;
        s.transforms = transforms;
        s.paths = paths;
    }
};

// The skeleton becomes the pose m of the way from `from` to `to`: numbers
// (angles the short way round) in proportion; what cannot be weighed
// (attachments, the draw order, bend directions) is the target's.
void Blend(SkSkeleton& s, const PoseCopy& from, const PoseCopy& to, float m)
{
    const auto mix = [m](float a, float b) { return a + (b - a) * m; };
    // Just the local values are blended. Applied and world values keep what they held until
    // UpdateWorldTransform makes them anew.
    for (size_t i = 0; i < s.bones.size(); ++i) {
        const SkBone& f = from.bones[i];
        const SkBone& t = to.bones[i];
        SkBone& b = s.bones[i];
        b.x = mix(f.x, t.x);
        b.y = mix(f.y, t.y);
        // From 350 to 10 the difference of -340 wraps to 20, so half the way gives 360 and not a
        // swing back through 180.
        b.rotation = f.rotation + Wrap180(t.rotation - f.rotation) * m;
        b.scaleX = mix(f.scaleX, t.scaleX);
        b.scaleY = mix(f.scaleY, t.scaleY);
        b.shearX = mix(f.shearX, t.shearX);
        b.shearY = mix(f.shearY, t.shearY);
    }
    for (size_t i = 0; i < s.slots.size(); ++i) {
        const SkSlot& f = from.slots[i];
        const SkSlot& t = to.slots[i];
        SkSlot& out = s.slots[i];
        out.colour = LerpColour(f.colour, t.colour, m);
        // The target's attachment is taken whatever m is, even at 0, so a fade shows the new
        // attachment from its start.
        out.attachment = t.attachment;
        const SkAttachment* shown = t.attachment;
        // A deform counts only when it was made for the attachment now shown. One left from
        // another attachment has vertices that mean something else.
        const bool fromBends = f.deformOf == shown && shown != nullptr && !f.deform.empty();
        const bool toBends = t.deformOf == shown && shown != nullptr && !t.deform.empty();
        // With no bend on either side the target's deform fields are copied as they are, which
        // saves building the set-up vertices.
        if (!fromBends && !toBends) {
            out.deformOf = t.deformOf;
            out.deform = t.deform;
            continue;
        }
        // A side that does not bend takes part with the undeformed shape, so a bend fades in or
        // out instead of jumping.
        const std::vector<float> a = fromBends ? f.deform : SetupDeform(*shown);
        const std::vector<float> b = toBends ? t.deform : SetupDeform(*shown);
        out.deformOf = shown;
        // Starts as the target's deform, which is also the result when the two sizes differ and
        // cannot be blended.
        out.deform = b;
        if (a.size() == b.size()) {
            for (size_t v = 0; v < b.size(); ++v) out.deform[v] = mix(a[v], b[v]);
        }
    }
    s.drawOrder = to.drawOrder;
    for (size_t i = 0; i < s.ik.size(); ++i) {
        s.ik[i] = {mix(from.ik[i].mix, to.ik[i].mix), to.ik[i].bendDirection, mix(from.ik[i].softness, to.ik[i].softness)};
    }
    for (size_t i = 0; i < s.transforms.size(); ++i) {
        const SkTransformConstraint& f = from.transforms[i];
        const SkTransformConstraint& t = to.transforms[i];
        s.transforms[i] = {mix(f.rotateMix, t.rotateMix), mix(f.translateMix, t.translateMix), mix(f.scaleMix, t.scaleMix),
                           mix(f.shearMix, t.shearMix)};
    }
    for (size_t i = 0; i < s.paths.size(); ++i) {
        const SkPathConstraint& f = from.paths[i];
        const SkPathConstraint& t = to.paths[i];
        s.paths[i] = {mix(f.position, t.position), mix(f.spacing, t.spacing), mix(f.rotateMix, t.rotateMix), mix(f.translateMix, t.translateMix)};
    }
}

// Events with lastTime < time <= now, across the loop when it wrapped.
void FireEvents(const SkAnimation& animation, const SkSkeletonData& data, float lastTime, float now, bool wrapped,
                int32_t track, const std::function<void(int32_t, const SkEvent&)>& listener)
{
    // An empty std::function throws when called, so having no listener ends the work here.
    if (!listener) return;
    for (const SkTimeline& t : animation.timelines) {
        if (t.type != SkTimelineType::Event) continue;
        for (const SkKey& k : t.keys) {
            // The start is left out and the end included, so a key at the last applied time does
            // not fire twice. When wrapped from 1.8 to 0.3, keys at 1.9 and 0.1 pass and one at
            // 1.0 does not.
            const bool passed = wrapped ? (k.time > lastTime || k.time <= now) : (k.time > lastTime && k.time <= now);
            if (!passed || k.event < 0) continue;
            // The event points at its definition inside the skeleton data, so that data must
            // outlive any event a listener keeps.
            SkEvent e{&data.events[static_cast<size_t>(k.event)], k.intValue, k.floatValue, k.stringValue, k.hasString};
            listener(track, e);
        }
    }
}

// Works out the entry's time inside its animation, applies the timelines in their listed order,
// then reports the events passed since the previous apply. The order matters where one timeline
// reads what another wrote, as a deform reads the attachment.
void ApplyEntry(const SkSkeletonData& data, SkTrackEntry& entry, SkSkeleton& skeleton, int32_t track,
                const std::function<void(int32_t, const SkEvent&)>* listener)
{
    const SkAnimation& animation = data.animations[static_cast<size_t>(entry.animation)];
    float time = entry.trackTime;
    if (entry.loop && animation.duration > 0) {
        time = std::fmod(time, animation.duration);
        // fmod keeps the sign of its input, so a clock run backwards to -0.5 in an animation of
        // length 2 must be lifted to 1.5.
        if (time < 0) time += animation.duration;
    } else {
        // Without looping, the pose holds at the first or last moment once the clock leaves the
        // animation. A looping animation of zero length also ends here, which avoids fmod by zero.
        time = std::clamp(time, 0.0f, animation.duration);
    }
    for (const SkTimeline& t : animation.timelines) {
        if (t.type != SkTimelineType::Event) ApplyTimeline(t, skeleton, time);
    }
    // A null listener marks an entry that is fading out: it poses but reports nothing. On the
    // first apply lastTime is still negative, and -1 is passed as the start so that keys at time 0
    // fire too.
    if (listener != nullptr) {
        // Only time moving forward passes events; a loop's wrap passes the
        // end of the animation and its start.
        if (entry.lastTime < 0) FireEvents(animation, data, -1.0f, time, false, track, *listener);
        else if (time > entry.lastTime) FireEvents(animation, data, entry.lastTime, time, false, track, *listener);
        else if (entry.loop && entry.forwardWrap) FireEvents(animation, data, entry.lastTime, time, true, track, *listener);
    }
    // Stored after wrapping or clamping, so it is never negative and compares directly with key
    // times. It moves on even when no events are reported.
    entry.lastTime = time;
}

// How far the cross-fade has come: 0.1 of 0.4 gives 0.25. Without a duration the entry counts as
// fully faded in, which also avoids a division by zero.
float MixOf(const SkTrackEntry& entry)
{
    return entry.mixDuration > 0 ? std::clamp(entry.mixTime / entry.mixDuration, 0.0f, 1.0f) : 1.0f;
}

// The entry's pose over the skeleton as it stands: its animation alone, or
// the cross-fade from the pose of what it is fading from. Only the current
// entry of a track passes its events.
void PoseEntry(const SkSkeletonData& data, SkTrackEntry& entry, SkSkeleton& skeleton, int32_t track,
               const std::function<void(int32_t, const SkEvent&)>* listener)
{
    if (!entry.mixingFrom) {
        ApplyEntry(data, entry, skeleton, track, listener);
        return;
    }
    // Both sides of the fade must start from the same pose, so it is kept before anything is
    // applied.
    const PoseCopy below(skeleton);
    // The entry being faded out may itself be fading from an older one. The recursion goes down to
    // the oldest and blends on the way back.
    PoseEntry(data, *entry.mixingFrom, skeleton, track, nullptr);
    const PoseCopy from(skeleton);
    // Without this, values keyed only by the outgoing animation would remain in the target pose
    // and never fade away.
    below.Restore(skeleton);
    ApplyEntry(data, entry, skeleton, track, listener);
    const PoseCopy to(skeleton);
    Blend(skeleton, from, to, MixOf(entry));
}

// Cross-fades interrupted again and again keep at most this many poses.
constexpr int kMaxMixDepth = 8;

}  // namespace

// Sizes each array to match the set-up data, so one index serves both sides throughout. The data
// pointer is kept without owning it; it must not be null and must outlive the skeleton.
SkSkeleton::SkSkeleton(const SkSkeletonData* d) : data(d)
{
    bones.resize(d->bones.size());
    slots.resize(d->slots.size());
    ik.resize(d->ikConstraints.size());
    transforms.resize(d->transformConstraints.size());
    paths.resize(d->pathConstraints.size());
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

// Resets the bones' local values and also the constraints' mixes and settings. World transforms do
// not change until UpdateWorldTransform runs.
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
    for (size_t i = 0; i < ik.size(); ++i) ik[i] = {data->ikConstraints[i].mix, data->ikConstraints[i].bendDirection, data->ikConstraints[i].softness};
    for (size_t i = 0; i < transforms.size(); ++i) {
        const SkTransformConstraintData& c = data->transformConstraints[i];
        transforms[i] = {c.rotateMix, c.translateMix, c.scaleMix, c.shearMix};
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        const SkPathConstraintData& c = data->pathConstraints[i];
        paths[i] = {c.position, c.spacing, c.rotateMix, c.translateMix};
    }
}

// Shows each slot's set-up attachment as found through the current skin, drops deforms and
// restores the draw order. A slot without a set-up name shows nothing.
void SkSkeleton::SetSlotsToSetupPose()
{
    for (size_t i = 0; i < slots.size(); ++i) {
        const SkSlotData& s = data->slots[i];
        slots[i].colour = s.colour;
        slots[i].attachment = s.attachment.empty() ? nullptr : GetAttachment(static_cast<int32_t>(i), s.attachment);
        slots[i].deform.clear();
        slots[i].deformOf = nullptr;
    }
    SetupDrawOrder(*this);
}

namespace {

// The frame a bone is placed in: its parent's world transform, or for the
// root the skeleton's place with its flips and the y axis turned down.
struct Frame {
    // A local point (x, y) maps to (a*x + b*y + worldX, c*x + d*y + worldY): a and c are the x
    // axis, b and d the y axis.
    float a, b, c, d, worldX, worldY;
};

float SignX(const SkSkeleton& s) { return s.flipX ? -1.0f : 1.0f; }
// y-down: the y axis is reversed unless the skeleton is flipped.
float SignY(const SkSkeleton& s) { return s.flipY ? 1.0f : -1.0f; }

// Reads the parent's world values as they stand, so the parent must be posed before its child.
Frame ParentFrame(const SkSkeleton& s, size_t i)
{
    const int32_t parent = s.data->bones[i].parent;
    // The flips enter through the root's frame, and bones in the Normal mode inherit them from
    // there without any step of their own.
    if (parent < 0) return {SignX(s), 0, 0, SignY(s), s.x, s.y};
    const SkBone& p = s.bones[static_cast<size_t>(parent)];
    return {p.a, p.b, p.c, p.d, p.worldX, p.worldY};
}

float CosDeg(float degrees) { return std::cos(degrees * kDegRad); }
float SinDeg(float degrees) { return std::sin(degrees * kDegRad); }

// The bone's world transform from its applied values.
void UpdateBone(SkSkeleton& s, size_t i)
{
    SkBone& b = s.bones[i];
    const Frame p = ParentFrame(s, i);
    const float sx = SignX(s), sy = SignY(s);
    // The position goes through the parent's full matrix in each mode; the transform mode changes
    // just the axes worked out below.
    b.worldX = p.a * b.ax + p.b * b.ay + p.worldX;
    b.worldY = p.c * b.ax + p.d * b.ay + p.worldY;
    // A root has no parent to inherit from selectively, so its mode is ignored.
    const SkTransformMode mode = s.data->bones[i].parent < 0 ? SkTransformMode::Normal : s.data->bones[i].transformMode;
    const float rotation = b.arotation, scaleX = b.ascaleX, scaleY = b.ascaleY, shearX = b.ashearX, shearY = b.ashearY;
    if (mode == SkTransformMode::Normal) {
        // The y axis has its own angle, a quarter turn on from the x axis, so the two shears tilt
        // the axes separately. With no rotation or shear and scale 1 the bone's axes equal its
        // parent's.
        const float rotationY = rotation + 90 + shearY;
        const float la = CosDeg(rotation + shearX) * scaleX, lb = CosDeg(rotationY) * scaleY;
        const float lc = SinDeg(rotation + shearX) * scaleX, ld = SinDeg(rotationY) * scaleY;
        b.a = p.a * la + p.b * lc;
        b.b = p.a * lb + p.b * ld;
        b.c = p.c * la + p.d * lc;
        b.d = p.c * lb + p.d * ld;
        // Leaves before the flips at the end, because the parent's frame already contains them;
        // applying them twice would cancel them.
        return;
    }
    float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
    switch (mode) {
    // The axes come from the bone's own values alone, so the flips have to be added by the lines
    // at the end.
    case SkTransformMode::OnlyTranslation: {
        const float rotationY = rotation + 90 + shearY;
        b.a = CosDeg(rotation + shearX) * scaleX;
        b.b = CosDeg(rotationY) * scaleY;
        b.c = SinDeg(rotation + shearX) * scaleX;
        b.d = SinDeg(rotationY) * scaleY;
        break;
    }
    case SkTransformMode::NoRotationOrReflection: {
        // The parent's scale without its rotation or reflection.
        float k = pa * pa + pc * pc, parentRotation = 0;
        // A parent squashed to nothing along x has no usable x axis, so its direction is read from
        // the y axis in the other branch.
        if (k > 0.0001f) {
            // The determinant over the squared x length is the ratio of y scale to x scale, and
            // the absolute value drops any reflection. For a parent scaled 2 by 3 it is 6 / 4 =
            // 1.5, and 2 * 1.5 gives back the 3.
            k = std::fabs(pa * pd - pb * pc) / k;
            // The flips are divided out here because they are multiplied in again at the end.
            pa /= sx;
            pc /= sy;
            pb = pc * k;
            pd = pa * k;
            parentRotation = std::atan2(pc, pa) / kDegRad;
        } else {
            pa = 0;
            pc = 0;
            parentRotation = 90 - std::atan2(pd, pb) / kDegRad;
        }
        // The axes used below still carry the parent's rotation, so it is subtracted here and the
        // two cancel.
        const float rx = rotation + shearX - parentRotation, ry = rotation + shearY - parentRotation + 90;
        const float la = CosDeg(rx) * scaleX, lb = CosDeg(ry) * scaleY, lc = SinDeg(rx) * scaleX, ld = SinDeg(ry) * scaleY;
        // The y axis was stored as (pc * k, pa * k) without its minus sign, which is why pb is
        // subtracted here.
        b.a = pa * la - pb * lc;
        b.b = pa * lb - pb * ld;
        b.c = pc * la + pd * lc;
        b.d = pc * lb + pd * ld;
        break;
    }
    case SkTransformMode::NoScale:
    case SkTransformMode::NoScaleOrReflection: {
        // The parent's rotation (and, for no-scale, its reflection) at unit scale.
        const float cosine = CosDeg(rotation), sine = SinDeg(rotation);
        // The bone's own x direction as the parent turns it, with the flips taken out until the
        // end.
        float za = (pa * cosine + pb * sine) / sx, zc = (pc * cosine + pd * sine) / sy;
        float k = std::sqrt(za * za + zc * zc);
        // Scaling to unit length removes the parent's scale. A length near zero is not inverted,
        // which would blow the values up.
        if (k > 0.00001f) k = 1 / k;
        za *= k;
        zc *= k;
        k = std::sqrt(za * za + zc * zc);
        // The no-scale mode keeps a reflection that comes from the parents' scales. The flips
        // alone also make the determinant negative, so it is compared with their sign: only a
        // further reflection turns the y axis over.
        if (mode == SkTransformMode::NoScale && (pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0))) k = -k;
        // The y axis is set square to the x axis, which discards any shear inherited from the
        // parent.
        const float r = 3.14159265f / 2 + std::atan2(zc, za);
        const float zb = std::cos(r) * k, zd = std::sin(r) * k;
        // The bone's rotation is already in za and zc, so just its shear and scale are left to
        // apply.
        const float la = CosDeg(shearX) * scaleX, lb = CosDeg(90 + shearY) * scaleY;
        const float lc = SinDeg(shearX) * scaleX, ld = SinDeg(90 + shearY) * scaleY;
        b.a = za * la + zb * lc;
        b.b = za * lb + zb * ld;
        b.c = zc * la + zd * lc;
        b.d = zc * lb + zd * ld;
        break;
    }
    default: break;
    }
    // Puts the flips back for the modes that did not take them from the parent's matrix.
    b.a *= sx;
    b.b *= sx;
    b.c *= sy;
    b.d *= sy;
}

// Records new applied values and poses the bone from them at once. The local values the animations
// set are not touched, so a constraint's effect does not build up from frame to frame.
void UpdateBoneWith(SkSkeleton& s, size_t i, float x, float y, float rotation, float scaleX, float scaleY, float shearX,
                    float shearY)
{
    SkBone& b = s.bones[i];
    b.ax = x;
    b.ay = y;
    b.arotation = rotation;
    b.ascaleX = scaleX;
    b.ascaleY = scaleY;
    b.ashearX = shearX;
    b.ashearY = shearY;
    b.appliedValid = true;
    UpdateBone(s, i);
}

// The applied values that give the bone's world transform as it stands
// (after a transform constraint set it directly).
void UpdateAppliedTransform(SkSkeleton& s, size_t i)
{
    SkBone& b = s.bones[i];
    b.appliedValid = true;
    const Frame p = ParentFrame(s, i);
    const float det = p.a * p.d - p.b * p.c;
    // A parent flattened to zero area cannot be inverted. The earlier applied values are then
    // kept, and the bone still counts as valid so this is not tried again for each reader.
    if (det == 0) return;
    const float pid = 1 / det;
    const float dx = b.worldX - p.worldX, dy = b.worldY - p.worldY;
    b.ax = dx * p.d * pid - dy * p.b * pid;
    b.ay = dy * p.a * pid - dx * p.c * pid;
    const float ia = pid * p.d, id = pid * p.a, ib = pid * p.b, ic = pid * p.c;
    // The bone's axes seen from inside the parent: the parent's inverse times the bone's world
    // matrix.
    const float ra = ia * b.a - ib * b.c, rb = ia * b.b - ib * b.d, rc = id * b.c - ic * b.a, rd = id * b.d - ic * b.b;
    // The direction of the x axis goes wholly into the rotation, so a separate x shear would have
    // nothing left to describe.
    b.ashearX = 0;
    b.ascaleX = std::sqrt(ra * ra + rc * rc);
    if (b.ascaleX > 0.0001f) {
        const float d = ra * rd - rb * rc;
        b.ascaleY = d / b.ascaleX;
        b.ashearY = std::atan2(ra * rb + rc * rd, d) / kDegRad;
        b.arotation = std::atan2(rc, ra) / kDegRad;
    } else {
        b.ascaleX = 0;
        b.ascaleY = std::sqrt(rb * rb + rd * rd);
        b.ashearY = 0;
        b.arotation = 90 - std::atan2(rd, rb) / kDegRad;
    }
}

// One bone turned to point at the target, alpha of the way.
void IkOne(SkSkeleton& s, size_t i, float targetX, float targetY, bool compress, bool stretch, bool uniform, float alpha)
{
    SkBone& bone = s.bones[i];
    // A constraint that wrote world values directly leaves the applied ones out of date, and the
    // turn below is built on them.
    if (!bone.appliedValid) UpdateAppliedTransform(s, i);
    const Frame p = ParentFrame(s, i);
    float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
    // The sum is a change of rotation and not an angle, so it starts with the bone's current
    // direction taken away.
    float rotationIK = -bone.ashearX - bone.arotation, tx = 0, ty = 0;
    const SkTransformMode mode = s.data->bones[i].parent < 0 ? SkTransformMode::Normal : s.data->bones[i].transformMode;
    // In this mode the bone's axes do not pass through the parent, so the target's offset is used
    // in world space.
    if (mode == SkTransformMode::OnlyTranslation) {
        tx = targetX - bone.worldX;
        ty = targetY - bone.worldY;
    } else {
        if (mode == SkTransformMode::NoRotationOrReflection) {
            const float k0 = pa * pa + pc * pc;
            const float k = k0 > 0 ? std::fabs(pa * pd - pb * pc) / k0 : 0;
            const float sa = pa / SignX(s), sc = pc / SignY(s);
            pb = -sc * k * SignX(s);
            pd = sa * k * SignY(s);
            // Posing in this mode subtracts the parent's rotation, so it is added to the angle
            // measured inside the parent's frame.
            rotationIK += std::atan2(sc, sa) / kDegRad;
        }
        const float x = targetX - p.worldX, y = targetY - p.worldY, d = pa * pd - pb * pc;
        // When the parent cannot be inverted, tx and ty stay zero and the aim is taken as angle 0.
        if (d != 0) {
            tx = (x * pd - y * pb) / d - bone.ax;
            ty = (y * pa - x * pc) / d - bone.ay;
        }
    }
    rotationIK += std::atan2(ty, tx) / kDegRad;
    // A negative x scale makes the bone point backwards along its axis, so it needs another half
    // turn to face the target.
    if (bone.ascaleX < 0) rotationIK += 180;
    // Wrapped before alpha is applied, so a partial mix turns the short way.
    rotationIK = Wrap180(rotationIK);
    float sx = bone.ascaleX, sy = bone.ascaleY;
    if (compress || stretch) {
        const float length = s.data->bones[i].length * sx, dd = std::sqrt(tx * tx + ty * ty);
        if (((compress && dd < length) || (stretch && dd > length)) && length > 0.0001f) {
            // Alpha weighs the change of length as well: a bone of 100 with its target at 150 and
            // alpha 0.5 scales by (1.5 - 1) * 0.5 + 1 = 1.25.
            const float k = (dd / length - 1) * alpha + 1;
            sx *= k;
            if (uniform) sy *= k;
        }
    }
    UpdateBoneWith(s, i, bone.ax, bone.ay, bone.arotation + rotationIK * alpha, sx, sy, bone.ashearX, bone.ashearY);
}

// A parent and its child bent so that the child's end reaches the target
// (or comes as near as it can), alpha of the way.
void IkTwo(SkSkeleton& s, size_t pi, size_t ci, float targetX, float targetY, int32_t bendDir, bool stretch, float softness,
           float alpha)
{
    SkBone& parent = s.bones[pi];
    SkBone& child = s.bones[ci];
    // Both bones need current applied values before any are read, since the solution below mixes
    // numbers from the two.
    if (!parent.appliedValid) UpdateAppliedTransform(s, pi);
    if (!child.appliedValid) UpdateAppliedTransform(s, ci);
    const float px = parent.ax, py = parent.ay;
    float psx = parent.ascaleX, sx = psx, psy = parent.ascaleY, csx = child.ascaleX;
    float os1 = 0, os2 = 0, s2 = 1;
    // The triangle is solved with positive scales. The signs are kept apart: os1 and os2 add half
    // turns for mirrored x axes, and s2 reverses the direction of turning when just one parent
    // axis is mirrored.
    if (psx < 0) {
        psx = -psx;
        os1 = 180;
        s2 = -1;
    }
    if (psy < 0) {
        psy = -psy;
        s2 = -s2;
    }
    if (csx < 0) {
        csx = -csx;
        os2 = 180;
    }
    const float cx = child.ax;
    float cy = 0, cwx = 0, cwy = 0;
    // With equal parent scales the child's end moves on a circle and plain triangle geometry
    // works. Otherwise it moves on an ellipse, and the child's y offset is taken as 0, which is
    // also what gets written back.
    const bool u = std::fabs(psx - psy) <= 0.0001f;
    if (!u) {
        cwx = parent.a * cx + parent.worldX;
        cwy = parent.c * cx + parent.worldY;
    } else {
        cy = child.ay;
        cwx = parent.a * cx + parent.b * cy + parent.worldX;
        cwy = parent.c * cx + parent.d * cy + parent.worldY;
    }
    // The solution is worked out in the space of the parent's own parent, where the parent's
    // rotation is a plain angle.
    const Frame pp = ParentFrame(s, pi);
    const float det = pp.a * pp.d - pp.b * pp.c;
    if (det == 0) return;
    const float id = 1 / det;
    float x = cwx - pp.worldX, y = cwy - pp.worldY;
    const float dx = (x * pp.d - y * pp.b) * id - px, dy = (y * pp.a - x * pp.c) * id - py;
    // The first side of the triangle is the real distance from parent to child, not the parent's
    // length, because the child may sit anywhere.
    const float l1 = std::sqrt(dx * dx + dy * dy);
    float l2 = s.data->bones[ci].length * csx, a1 = 0, a2 = 0;
    // The child sits on the parent's origin, so there is no triangle and the divisions below would
    // fail. The parent alone aims at the target and the child's rotation is set to 0.
    if (l1 < 0.0001f) {
        IkOne(s, pi, targetX, targetY, false, stretch, false, alpha);
        UpdateBoneWith(s, ci, cx, cy, 0, child.ascaleX, child.ascaleY, child.ashearX, child.ashearY);
        return;
    }
    x = targetX - pp.worldX;
    y = targetY - pp.worldY;
    float tx = (x * pp.d - y * pp.b) * id - px, ty = (y * pp.a - x * pp.c) * id - py;
    float dd = tx * tx + ty * ty;
    if (softness != 0) {
        // Near full reach the target is drawn in, so the chain straightens
        // smoothly instead of snapping.
        softness *= psx * (csx + 1) / 2;
        // sd tells how far the target has entered the soft zone, which begins one softness short
        // of full reach.
        const float td = std::sqrt(dd), sd = td - l1 - l2 * psx + softness;
        if (sd > 0 && td > 0) {
            float p = std::min(1.0f, sd / (softness * 2)) - 1;
            // The pull grows smoothly from nothing. With softness 10 and sd 10, p is -0.5 and the
            // target is drawn in by 10 - 10 * 0.75 = 2.5; at sd 20 it is drawn in by 10, exactly
            // to full reach.
            p = (sd - softness * (1 - p * p)) / td;
            tx -= p * tx;
            ty -= p * ty;
            dd = tx * tx + ty * ty;
        }
    }
    const auto bend = static_cast<float>(bendDir);
    if (u) {
        l2 *= psx;
        // The law of cosines, with the angle measured from the straight chain. Sides 3 and 4 with
        // a target at distance 5 give (25 - 9 - 16) / 24 = 0, a bend of 90 degrees.
        float cosine = (dd - l1 * l1 - l2 * l2) / (2 * l1 * l2);
        // Too near to reach: the child folds right back, and clamping keeps acos within its range.
        if (cosine < -1) {
            cosine = -1;
        } else if (cosine > 1) {
            cosine = 1;
            // Beyond full reach the parent's x scale may grow instead. A reach of 10 and a target
            // at 15 give 1.5 at alpha 1.
            if (stretch && l1 + l2 > 0.0001f) sx *= (std::sqrt(dd) / (l1 + l2) - 1) * alpha + 1;
        }
        // The bend direction picks one of the two mirrored solutions that reach the same point.
        a2 = std::acos(cosine) * bend;
        const float a = l1 + l2 * cosine, b = l2 * std::sin(a2);
        // The target's direction minus the direction of the bent chain's end, joined into one
        // atan2.
        a1 = std::atan2(ty * a - tx * b, tx * a + ty * b);
    } else {
        // Unequal parent scales: the child's reach is an ellipse.
        const float a = psx * l2, b = psy * l2, aa = a * a, bb = b * b, ta = std::atan2(ty, tx);
        // These are the coefficients of a quadratic for r, the x at which a circle of the target's
        // distance meets the ellipse of the child's reach, centred l1 along the axis.
        float c = bb * l1 * l1 + aa * dd - aa * bb;
        const float c1 = -2 * bb * l1, c2 = bb - aa;
        const float d = c1 * c1 - 4 * c2 * c;
        bool solved = false;
        if (d >= 0 && c2 != 0) {
            float q = std::sqrt(d);
            // Giving the root the sign of c1 avoids subtracting two nearly equal numbers; the
            // second root then follows from c / q.
            if (c1 < 0) q = -q;
            q = -(c1 + q) / 2;
            const float r0 = q / c2, r1 = q != 0 ? c / q : r0;
            const float r = std::fabs(r0) < std::fabs(r1) ? r0 : r1;
            // A crossing further along x than the target's distance has no real y, so it is passed
            // over and the nearest or furthest reach is used.
            if (r * r <= dd) {
                y = std::sqrt(dd - r * r) * bend;
                a1 = ta - std::atan2(y, r);
                a2 = std::atan2(y / psy, (r - l1) / psx);
                solved = true;
            }
        }
        if (!solved) {
            // The target cannot be met exactly. The search for the nearest and furthest reachable
            // points starts from the two ends of the axis: folded back (angle pi) and straight out
            // (angle 0).
            float minAngle = 3.14159265f, minX = l1 - a, minDist = minX * minX, minY = 0;
            float maxAngle = 0, maxX = l1 + a, maxDist = maxX * maxX, maxY = 0;
            // The distance may also peak or dip where the cosine has this value. The 2 for equal
            // axes lies outside the range tested next, so the step is skipped.
            c = aa != bb ? -a * l1 / (aa - bb) : 2;
            if (c >= -1 && c <= 1) {
                c = std::acos(c);
                x = a * std::cos(c) + l1;
                y = b * std::sin(c);
                const float e = x * x + y * y;
                if (e < minDist) {
                    minAngle = c;
                    minDist = e;
                    minX = x;
                    minY = y;
                }
                if (e > maxDist) {
                    maxAngle = c;
                    maxDist = e;
                    maxX = x;
                    maxY = y;
                }
            }
            // Takes whichever extreme is closer to the target, judged by the middle of the squared
            // distances.
            if (dd <= (minDist + maxDist) / 2) {
                a1 = ta - std::atan2(minY * bend, minX);
                a2 = minAngle * bend;
            } else {
                a1 = ta - std::atan2(maxY * bend, maxX);
                a2 = maxAngle * bend;
            }
        }
    }
    // The triangle's first side runs to the child's origin, which may lie off the parent's x axis.
    // This angle is taken from the parent's turn and given back to the child's.
    const float os = std::atan2(cy, cx) * s2;
    float rotation = parent.arotation;
    a1 = Wrap180((a1 - os) / kDegRad + os1 - rotation);
    // The parent must be written before the child, because posing the child reads the parent's new
    // world transform. The parent's shear is cleared in the process.
    UpdateBoneWith(s, pi, px, py, rotation + a1 * alpha, sx, parent.ascaleY, 0, 0);
    rotation = child.arotation;
    a2 = Wrap180(((a2 + os) / kDegRad - child.ashearX) * s2 + os2 - rotation);
    UpdateBoneWith(s, ci, cx, cy, rotation + a2 * alpha, child.ascaleX, child.ascaleY, child.ashearX, child.ashearY);
}

// Takes off or adds one turn at most, so the input must lie within three pi of zero. An angle of 4
// becomes about -2.28.
float WrapPi(float r)
{
    constexpr float kPi = 3.14159265f;
    if (r > kPi) r -= 2 * kPi;
    else if (r < -kPi) r += 2 * kPi;
    return r;
}

// Moves the bones' local values toward the target's (or adds the target's
// to them, relative), then poses them from those.
void ApplyLocalTransformConstraint(SkSkeleton& s, const SkTransformConstraintData& data, const SkTransformConstraint& mixes,
                                   std::vector<uint8_t>& moved)
{
    const auto t = static_cast<size_t>(data.target);
    // The target may have been moved in world space by an earlier constraint, so its applied
    // values are brought up to date before being read.
    if (!s.bones[t].appliedValid) UpdateAppliedTransform(s, t);
    const SkBone& target = s.bones[t];
    for (const int32_t index : data.bones) {
        const auto at = static_cast<size_t>(index);
        // A bone is not constrained to itself.
        if (at == t) continue;
        if (!s.bones[at].appliedValid) UpdateAppliedTransform(s, at);
        const SkBone& b = s.bones[at];
        float rotation = b.arotation, x = b.ax, y = b.ay, scaleX = b.ascaleX, scaleY = b.ascaleY, shearY = b.ashearY;
        if (data.relative) {
            rotation += (target.arotation + data.offsetRotation) * mixes.rotateMix;
            x += (target.ax + data.offsetX) * mixes.translateMix;
            y += (target.ay + data.offsetY) * mixes.translateMix;
            // Scale is mixed as a factor around 1, so a mix of 0 changes nothing. A target scale
            // of 1.5 at mix 0.5 multiplies by 1.25.
            scaleX *= (target.ascaleX - 1 + data.offsetScaleX) * mixes.scaleMix + 1;
            scaleY *= (target.ascaleY - 1 + data.offsetScaleY) * mixes.scaleMix + 1;
            shearY += (target.ashearY + data.offsetShearY) * mixes.shearMix;
        } else {
            // Not relative: the bone covers a share of the gap to the target, and rotation goes
            // the short way.
            rotation += Wrap180(target.arotation - rotation + data.offsetRotation) * mixes.rotateMix;
            x += (target.ax - x + data.offsetX) * mixes.translateMix;
            y += (target.ay - y + data.offsetY) * mixes.translateMix;
            scaleX += (target.ascaleX - scaleX + data.offsetScaleX) * mixes.scaleMix;
            scaleY += (target.ascaleY - scaleY + data.offsetScaleY) * mixes.scaleMix;
            shearY += Wrap180(target.ashearY - shearY + data.offsetShearY) * mixes.shearMix;
        }
        // The x shear is passed through unchanged; the shear mix acts on the y shear alone.
        UpdateBoneWith(s, at, x, y, rotation, scaleX, scaleY, b.ashearX, shearY);
        moved[at] = 1;
    }
}

// Moves the bones' world transforms toward the target's (or, relative,
// turns, moves, scales and shears them by the target's).
void ApplyTransformConstraint(SkSkeleton& s, size_t index, std::vector<uint8_t>& moved)
{
    const SkTransformConstraintData& data = s.data->transformConstraints[index];
    const SkTransformConstraint& mixes = s.transforms[index];
    if (data.local) {
        ApplyLocalTransformConstraint(s, data, mixes, moved);
        return;
    }
    const bool relative = data.relative;
    const SkBone& target = s.bones[static_cast<size_t>(data.target)];
    const float ta = target.a, tb = target.b, tc = target.c, td = target.d;
    // Offsets are given in degrees. In a mirrored target frame angles run the other way, so the
    // conversion to radians also changes sign.
    const float reflect = ta * td - tb * tc > 0 ? kDegRad : -kDegRad;
    const float offsetRotation = data.offsetRotation * reflect, offsetShearY = data.offsetShearY * reflect;
    for (const int32_t index : data.bones) {
        if (index == data.target) continue;
        SkBone& b = s.bones[static_cast<size_t>(index)];
        bool modified = false;
        if (mixes.rotateMix != 0) {
            // Relative adds the target's whole world angle, while otherwise just the gap to it is
            // closed. The result is weighed after wrapping so a partial mix turns the short way.
            const float r = WrapPi(std::atan2(tc, ta) - (relative ? 0.0f : std::atan2(b.c, b.a)) + offsetRotation) * mixes.rotateMix;
            const float cosine = std::cos(r), sine = std::sin(r);
            const float a = b.a, bb = b.b, c = b.c, d = b.d;
            // Turns both axes together, so the bone's scale and shear survive the rotation.
            b.a = cosine * a - sine * c;
            b.b = cosine * bb - sine * d;
            b.c = sine * a + cosine * c;
            b.d = sine * bb + cosine * d;
            modified = true;
        }
        if (mixes.translateMix != 0) {
            // The offset is measured along the target's own axes, so it turns and scales with the
            // target.
            const float x = ta * data.offsetX + tb * data.offsetY + target.worldX;
            const float y = tc * data.offsetX + td * data.offsetY + target.worldY;
            b.worldX += (relative ? x : x - b.worldX) * mixes.translateMix;
            b.worldY += (relative ? y : y - b.worldY) * mixes.translateMix;
            modified = true;
        }
        if (mixes.scaleMix > 0 && relative) {
            const float kx = (std::sqrt(ta * ta + tc * tc) - 1 + data.offsetScaleX) * mixes.scaleMix + 1;
            const float ky = (std::sqrt(tb * tb + td * td) - 1 + data.offsetScaleY) * mixes.scaleMix + 1;
            b.a *= kx;
            b.c *= kx;
            b.b *= ky;
            b.d *= ky;
            modified = true;
        } else if (mixes.scaleMix > 0) {
            float k = std::sqrt(b.a * b.a + b.c * b.c);
            // k turns from a length into the factor that reaches the mixed length. From 2 toward 4
            // at mix 0.5 it is (2 + 1) / 2 = 1.5, which gives length 3.
            if (k > 0.00001f) k = (k + (std::sqrt(ta * ta + tc * tc) - k + data.offsetScaleX) * mixes.scaleMix) / k;
            b.a *= k;
            b.c *= k;
            k = std::sqrt(b.b * b.b + b.d * b.d);
            if (k > 0.00001f) k = (k + (std::sqrt(tb * tb + td * td) - k + data.offsetScaleY) * mixes.scaleMix) / k;
            b.b *= k;
            b.d *= k;
            modified = true;
        }
        if (mixes.shearMix > 0) {
            const float by = std::atan2(b.d, b.b);
            // Shear is the angle between the two axes. Relative measures how far the target's is
            // from a quarter turn; otherwise the gap between the target's angle and the bone's is
            // used.
            float r = relative ? WrapPi(std::atan2(td, tb) - std::atan2(tc, ta)) - 3.14159265f / 2
                               : WrapPi(std::atan2(td, tb) - std::atan2(tc, ta) - (by - std::atan2(b.c, b.a)));
            r = by + (r + offsetShearY) * mixes.shearMix;
            const float k = std::sqrt(b.b * b.b + b.d * b.d);
            // Just the y axis turns, at its present length, so the x axis and both scales stay as
            // they were.
            b.b = std::cos(r) * k;
            b.d = std::sin(r) * k;
            modified = true;
        }
        if (modified) {
            // The world matrix was written directly, so the applied values no longer describe it.
            // The flag has them worked out again when something next needs them.
            b.appliedValid = false;
            moved[static_cast<size_t>(index)] = 1;
        }
    }
}

// Paths: a point at p along the line through two points, before the path's
// start or past its end.
void BeforePosition(float p, const float* t, float* out)
{
    // p is negative here, so the point steps backwards from the first of the two points. The third
    // output is the line's angle.
    const float r = std::atan2(t[3] - t[1], t[2] - t[0]);
    out[0] = t[0] + p * std::cos(r);
    out[1] = t[1] + p * std::sin(r);
    out[2] = r;
}

// Continues from the second of the two points, where BeforePosition starts from the first.
void AfterPosition(float p, const float* t, float* out)
{
    const float r = std::atan2(t[3] - t[1], t[2] - t[0]);
    out[0] = t[2] + p * std::cos(r);
    out[1] = t[3] + p * std::sin(r);
    out[2] = r;
}

// The point at parameter p of the cubic curve w (x1, y1, cx1, cy1, cx2,
// cy2, x2, y2), with its direction when tangents are wanted.
void CurvePosition(float p, const float* w, float* out, bool tangents)
{
    // At the very start the answer is the first point, facing its handle. The self-comparison is
    // false for NaN, so an undefined parameter lands here too.
    if (p < 0.00001f || !(p == p)) {
        out[0] = w[0];
        out[1] = w[1];
        out[2] = std::atan2(w[3] - w[1], w[2] - w[0]);
        return;
    }
    const float tt = p * p, ttt = tt * p, u = 1 - p, uu = u * u, uuu = uu * u, ut = u * p, ut3 = ut * 3, uut3 = u * ut3,
                utt3 = ut3 * p;
    const float x = w[0] * uuu + w[2] * uut3 + w[4] * utt3 + w[6] * ttt, y = w[1] * uuu + w[3] * uut3 + w[5] * utt3 + w[7] * ttt;
    out[0] = x;
    out[1] = y;
    // Without tangents the third output is left untouched, so callers must not count on it.
    if (!tangents) return;
    // Further on, the direction runs from a point on the curve's first three control points to the
    // curve point, which is parallel to the tangent. Near p = 0 the two almost coincide, so the
    // handle's direction is used.
    if (p < 0.001f) out[2] = std::atan2(w[3] - w[1], w[2] - w[0]);
    else out[2] = std::atan2(y - (w[1] * uu + w[3] * ut * 2 + w[5] * tt), x - (w[0] * uu + w[2] * ut * 2 + w[4] * tt));
}

// More steps measure length and place points more closely, at a cost for each curve in each world
// pass.
constexpr int kCurveSamples = 16;

// Curve c of the path's world vertices: point, out-handle, next in-handle,
// next point; a closed path's last curve returns to the first point.
void CurvePoints(const std::vector<float>& world, size_t c, bool closing, float* out)
{
    const size_t n = world.size();
    // Each path point takes six floats: in-handle, point, out-handle. Curve c therefore starts 2
    // floats into its point, so curve 1 uses floats 8 to 15. The closing curve takes the last four
    // floats and then the first four.
    for (size_t i = 0; i < 8; ++i) out[i] = closing ? world[i < 4 ? n - 4 + i : i - 4] : world[c * 6 + 2 + i];
}

// The world positions (x, y, angle) of the points spaced along the path:
// the first at the constraint's position, each next one space further.
// False when the path has no length to place them on.
bool PathPositions(const SkSkeleton& s, const SkPathConstraintData& data, float position, const SkAttachment& path, int32_t slot,
                   std::vector<float>& spaces, bool tangents, std::vector<float>& out)
{
    std::vector<float> world;
    SkAttachment_WorldVertices(path, s, slot, world);
    const size_t points = world.size() / 6;
    const size_t curves = path.closed ? points : points - 1;
    // An open path needs two points for a curve, while a closed one can loop from a single point.
    // This test must come before the arrays are sized, since points - 1 wraps around when there
    // are none.
    if (points < 2 && !(path.closed && points >= 1)) return false;
    // Lengths up to each curve's end: given, or measured on the posed
    // curves, whose samples also place points at even distances.
    std::vector<float> lengths(curves, 0.0f);
    std::vector<std::array<float, kCurveSamples + 1>> samples(path.constantSpeed ? curves : 0);
    float w[8];
    for (size_t c = 0; c < curves; ++c) {
        if (!path.constantSpeed) {
            // These lengths are used as running totals, like the measured ones, and are not
            // adjusted to the posed bones.
            lengths[c] = path.lengths[c];
            continue;
        }
        CurvePoints(world, c, path.closed && c + 1 == curves, w);
        float total = c > 0 ? lengths[c - 1] : 0.0f, px = w[0], py = w[1];
        samples[c][0] = 0;
        for (int k = 1; k <= kCurveSamples; ++k) {
            float at[3];
            CurvePosition(static_cast<float>(k) / kCurveSamples, w, at, false);
            // Each sample holds the distance from the start of its curve, so a distance can later
            // be turned back into a curve parameter.
            samples[c][static_cast<size_t>(k)] = samples[c][static_cast<size_t>(k) - 1] + std::hypot(at[0] - px, at[1] - py);
            px = at[0];
            py = at[1];
        }
        lengths[c] = total + samples[c][kCurveSamples];
    }
    const float pathLength = lengths.back();
    // Written as a negated test so that NaN is refused together with zero and negative lengths.
    if (!(pathLength > 0.0f) || !std::isfinite(pathLength)) return false;
    // In this mode the position is a share of the path: 0.25 on a length of 400 starts at 100.
    if (data.positionMode == 1) position *= pathLength;
    if (data.spacingMode == 2) {
        for (size_t i = 1; i < spaces.size(); ++i) spaces[i] *= pathLength;
    }
    // Three floats per point and two spare. When tangents are used there are as many points as
    // bones, yet the caller also reads x and y of one point more.
    out.assign(spaces.size() * 3 + 2, 0.0f);
    for (size_t i = 0; i < spaces.size(); ++i) {
        float* o = &out[i * 3];
        // Spaces add up, so each is a step from the previous point and not a distance from the
        // start.
        position += spaces[i];
        float p = position;
        if (path.closed) {
            // A closed path goes round again in either direction: -30 on a length of 100 becomes
            // 70.
            p = std::fmod(p, pathLength);
            if (p < 0) p += pathLength;
        } else if (p < 0) {
            // Float 2 is the first point, followed by its out-handle, so the line extends the
            // curve's starting direction.
            BeforePosition(p, &world[2], o);
            continue;
        } else if (p > pathLength) {
            // The last six floats begin with the last in-handle and then the last point, so the
            // line carries on in the ending direction.
            AfterPosition(p - pathLength, &world[world.size() - 6], o);
            continue;
        }
        size_t c = 0;
        while (c + 1 < curves && p > lengths[c]) ++c;
        const float start = c > 0 ? lengths[c - 1] : 0.0f, span = lengths[c] - start;
        float t = span > 0 ? (p - start) / span : 0.0f;
        if (path.constantSpeed && span > 0) {
            // The sample step holding the distance, and the way across it.
            const float d = p - start;
            int k = 1;
            while (k < kCurveSamples && samples[c][static_cast<size_t>(k)] < d) ++k;
            const float a = samples[c][static_cast<size_t>(k) - 1], b = samples[c][static_cast<size_t>(k)];
            // If samples 4 and 5 stand at 40 and 50, a distance of 45 gives (4 + 0.5) / 16 =
            // 0.28125.
            t = (static_cast<float>(k - 1) + (b > a ? (d - a) / (b - a) : 0.0f)) / kCurveSamples;
        }
        CurvePoints(world, c, path.closed && c + 1 == curves, w);
        // A point that shares its place with the one before gives no direction between the two, so
        // its tangent is computed in any mode for the caller to use.
        CurvePosition(std::clamp(t, 0.0f, 1.0f), w, o, tangents || (i > 0 && spaces[i] == 0));
    }
    return true;
}

// Places the bones along the path of the target slot.
void ApplyPathConstraint(SkSkeleton& s, size_t index, std::vector<uint8_t>& moved)
{
    const SkPathConstraintData& data = s.data->pathConstraints[index];
    const SkPathConstraint& state = s.paths[index];
    const SkAttachment* path = s.slots[static_cast<size_t>(data.target)].attachment;
    // The slot must be showing a path at this moment; with another attachment, or none, the
    // constraint does nothing.
    if (path == nullptr || path->type != SkAttachmentType::Path || data.bones.empty()) return;
    if (state.rotateMix <= 0 && state.translateMix <= 0) return;
    const bool percentSpacing = data.spacingMode == 2, tangents = data.rotateMode == 0, scale = data.rotateMode == 2;
    // Without tangents each bone is aimed at the following point, so the last bone needs one
    // extra.
    const size_t boneCount = data.bones.size(), spacesCount = tangents ? boneCount : boneCount + 1;
    std::vector<float> spaces(spacesCount, 0.0f), lengths(scale ? boneCount : 0, 0.0f);
    if (scale || !percentSpacing) {
        for (size_t i = 0; i + 1 < spacesCount; ++i) {
            const SkBone& bone = s.bones[static_cast<size_t>(data.bones[i])];
            const float setupLength = s.data->bones[static_cast<size_t>(data.bones[i])].length;
            // The bone's length as posed, taken along its world x axis.
            const float x = setupLength * bone.a, y = setupLength * bone.c, length = std::sqrt(x * x + y * y);
            if (scale) lengths[i] = setupLength < 0.00001f ? 0.0f : length;
            // A bone without length takes no room on the path, so the next point falls on the same
            // place; this also avoids dividing by zero below.
            if (setupLength < 0.00001f) spaces[i + 1] = 0;
            else if (percentSpacing) spaces[i + 1] = state.spacing;
            else spaces[i + 1] = (data.spacingMode == 0 ? setupLength + state.spacing : state.spacing) * length / setupLength;
        }
    } else {
        for (size_t i = 1; i < spacesCount; ++i) spaces[i] = state.spacing;
    }
    std::vector<float> positions;
    // The bones have not been touched yet, so a path that cannot be used leaves them as they were.
    if (!PathPositions(s, data, state.position, *path, data.target, spaces, tangents, positions)) return;
    float boneX = positions[0], boneY = positions[1], offsetRotation = data.offsetRotation;
    bool tip = false;
    // Chaining the bones by their tips is done only without an offset rotation, since an offset
    // turns each tip away from the path.
    if (offsetRotation == 0) {
        tip = data.rotateMode == 1;
    } else {
        const SkBone& p = s.bones[static_cast<size_t>(s.data->slots[static_cast<size_t>(data.target)].bone)];
        // The offset is turned the other way when the slot's bone is mirrored.
        offsetRotation *= p.a * p.d - p.b * p.c > 0 ? kDegRad : -kDegRad;
    }
    // p runs one point ahead of the bone: p and p + 1 are the next point, and p - 1 is the angle
    // at the bone's own point.
    for (size_t i = 0, p = 3; i < boneCount; ++i, p += 3) {
        const auto at = static_cast<size_t>(data.bones[i]);
        SkBone& bone = s.bones[at];
        bone.worldX += (boneX - bone.worldX) * state.translateMix;
        bone.worldY += (boneY - bone.worldY) * state.translateMix;
        const float x = positions[p], y = positions[p + 1], dx = x - boneX, dy = y - boneY;
        if (scale && lengths[i] != 0) {
            // Scales the x axis so that the bone spans the gap to the next point. A length of 50
            // and a gap of 75 give 1.5 at full mix.
            const float k = (std::sqrt(dx * dx + dy * dy) / lengths[i] - 1) * state.rotateMix + 1;
            bone.a *= k;
            bone.c *= k;
        }
        boneX = x;
        boneY = y;
        if (state.rotateMix > 0) {
            const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
            // The angle is the path's tangent at the bone, the tangent of the next point when both
            // share one place, or the line between the two points.
            float r = tangents ? positions[p - 1] : spaces[i + 1] == 0 ? positions[p + 2] : std::atan2(dy, dx);
            r -= std::atan2(c, a);
            if (tip) {
                const float cosine = std::cos(r), sine = std::sin(r), length = s.data->bones[at].length;
                // The next bone starts where this one really ends. At full mix that is this bone's
                // start plus its turned length; lower mixes stay nearer the path point.
                boneX += (length * (cosine * a - sine * c) - dx) * state.rotateMix;
                boneY += (length * (sine * a + cosine * c) - dy) * state.rotateMix;
            } else {
                r += offsetRotation;
            }
            r = WrapPi(r) * state.rotateMix;
            const float cosine = std::cos(r), sine = std::sin(r);
            bone.a = cosine * a - sine * c;
            bone.b = cosine * b - sine * d;
            bone.c = sine * a + cosine * c;
            bone.d = sine * b + cosine * d;
        }
        bone.appliedValid = false;
        moved[at] = 1;
    }
}

}  // namespace

// Poses each bone from its local values, then applies the constraints one at a time. After each
// constraint the bones below the moved ones are posed again, so the next constraint sees a
// complete skeleton.
void SkSkeleton::UpdateWorldTransform()
{
    for (size_t i = 0; i < bones.size(); ++i) {
        const SkBone& b = bones[i];
        UpdateBoneWith(*this, i, b.x, b.y, b.rotation, b.scaleX, b.scaleY, b.shearX, b.shearY);
    }
    std::vector<uint8_t> moved;
    for (const auto& [kind, index] : data->constraintOrder) {
        // Cleared for each constraint, so that only the effects of the present one are passed
        // down.
        moved.assign(bones.size(), 0);
        const auto at = static_cast<size_t>(index);
        if (kind == 0) {
            const SkIkConstraintData& c = data->ikConstraints[at];
            const SkBone& target = bones[static_cast<size_t>(c.target)];
            const float mix = ik[at].mix;
            // At mix 0 nothing moves, so the pass over the children is skipped as well.
            if (mix == 0) continue;
            const auto first = static_cast<size_t>(c.bones[0]);
            if (c.bones.size() == 1) {
                IkOne(*this, first, target.worldX, target.worldY, c.compress, c.stretch, c.uniform, mix);
            } else {
                IkTwo(*this, first, static_cast<size_t>(c.bones[1]), target.worldX, target.worldY, ik[at].bendDirection, c.stretch,
                      ik[at].softness, mix);
                // The child was already posed by IkTwo; without this mark the pass below would
                // pose it a second time.
                moved[static_cast<size_t>(c.bones[1])] = 1;
            }
            moved[first] = 1;
        } else if (kind == 1) {
            ApplyTransformConstraint(*this, at, moved);
        } else {
            ApplyPathConstraint(*this, at, moved);
        }
        // The bones below the moved ones follow them (a parent always comes
        // before its children).
        for (size_t j = 0; j < bones.size(); ++j) {
            const int32_t parent = data->bones[j].parent;
            // Marking each followed bone carries the change further down, and one forward pass is
            // enough because parents come first. Bones the constraint placed itself are left
            // alone.
            if (parent < 0 || moved[j] != 0 || moved[static_cast<size_t>(parent)] == 0) continue;
            if (!bones[j].appliedValid) UpdateAppliedTransform(*this, j);
            UpdateBone(*this, j);
            moved[j] = 1;
        }
    }
}

// The current skin wins and the default skin fills its gaps. Null means that neither has this name
// for the slot.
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
    // Setting the same skin again is a no-op, so attachments chosen since then are kept.
    if (next == skin) return;
    if (next >= 0) {
        const SkSkin& to = data->skins[static_cast<size_t>(next)];
        // With no skin before, the new one supplies the set-up attachments it has a version of,
        // replacing whatever those slots show.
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
                // Only slots still showing the old skin's attachment are switched. One that was
                // hidden or given something else keeps its state, as does one with no counterpart
                // in the new skin.
                if (slot.attachment != e.attachment.get()) continue;
                if (const SkAttachment* a = to.Find(e.slot, e.name)) slot.attachment = a;
            }
        }
    }
    // Stored last, because the old index is still needed above. A negative value takes the skin
    // away but leaves the shown attachments in place.
    skin = next;
}

std::string SkSkeleton::AttachmentName(int32_t slot) const
{
    const SkAttachment* a = slots[static_cast<size_t>(slot)].attachment;
    if (a == nullptr) return "";
    // The search is by pointer and returns the name under which a skin lists the attachment, which
    // GetAttachment understands. The attachment's own name may differ and serves when no skin
    // lists it for this slot.
    for (const SkSkin& s : data->skins) {
        for (const SkSkinEntry& e : s.entries) {
            if (e.slot == slot && e.attachment.get() == a) return e.name;
        }
    }
    return a->name;
}

// Fills out with x, y pairs in world space, discarding what it held. The bones must have been
// posed by UpdateWorldTransform first.
void SkAttachment_WorldVertices(const SkAttachment& a, const SkSkeleton& skeleton, int32_t slot, std::vector<float>& out)
{
    const SkBone& bone = skeleton.bones[static_cast<size_t>(skeleton.data->slots[static_cast<size_t>(slot)].bone)];
    out.clear();
    if (a.type == SkAttachmentType::Region) {
        // The region's eight offsets are its four corners, placed by the slot's bone alone.
        for (int i = 0; i < 8; i += 2) {
            out.push_back(a.offset[i] * bone.a + a.offset[i + 1] * bone.b + bone.worldX);
            out.push_back(a.offset[i] * bone.c + a.offset[i + 1] * bone.d + bone.worldY);
        }
        return;
    }
    // A deform made for this attachment replaces its vertices (weighted:
    // it offsets each weight's position).
    const SkSlot& owner = skeleton.slots[static_cast<size_t>(slot)];
    const std::vector<float>* deform = owner.deformOf == &a && !owner.deform.empty() ? &owner.deform : nullptr;
    if (a.bones.empty()) {
        // A deform of the wrong size is ignored rather than read past its end.
        const std::vector<float>& v = deform != nullptr && deform->size() == a.vertices.size() ? *deform : a.vertices;
        for (size_t i = 0; i + 1 < v.size(); i += 2) {
            out.push_back(v[i] * bone.a + v[i + 1] * bone.b + bone.worldX);
            out.push_back(v[i] * bone.c + v[i + 1] * bone.d + bone.worldY);
        }
        return;
    }
    if (deform != nullptr && deform->size() != a.weights.size() / 3 * 2) deform = nullptr;
    // Three cursors move together: at runs over a count followed by that many bone indices, w over
    // three floats and f over two per influence. A list of 2, 4, 7, 1, 4 means one vertex on bones
    // 4 and 7, then one on bone 4.
    size_t at = 0, w = 0, f = 0;
    for (int32_t v = 0; v < a.vertexCount && at < a.bones.size(); ++v) {
        const int32_t count = a.bones[at++];
        float wx = 0, wy = 0;
        for (int32_t j = 0; j < count; ++j, ++at, w += 3, f += 2) {
            const SkBone& b = skeleton.bones[static_cast<size_t>(a.bones[at])];
            const float vx = a.weights[w] + (deform != nullptr ? (*deform)[f] : 0.0f);
            const float vy = a.weights[w + 1] + (deform != nullptr ? (*deform)[f + 1] : 0.0f);
            const float weight = a.weights[w + 2];
            // Each bone places the vertex in the world by itself, and the results are summed by
            // weight. The weights are used as given, without being normalised.
            wx += (vx * b.a + vy * b.b + b.worldX) * weight;
            wy += (vx * b.c + vy * b.d + b.worldY) * weight;
        }
        out.push_back(wx);
        out.push_back(wy);
    }
}

// Starts an animation on a track, growing the track list as needed, and keeps the old entry as the
// source of the fade. The track owns the returned entry. A negative track or an unknown animation
// returns null and changes nothing.
SkTrackEntry* SkAnimationState::SetAnimation(int32_t track, int32_t animation, bool loop)
{
    if (track < 0 || animation < 0 || animation >= static_cast<int32_t>(m_data->animations.size())) return nullptr;
    if (static_cast<size_t>(track) >= m_tracks.size()) m_tracks.resize(static_cast<size_t>(track) + 1);
    auto entry = std::make_unique<SkTrackEntry>();
    entry->animation = animation;
    entry->loop = loop;
    std::unique_ptr<SkTrackEntry>& current = m_tracks[static_cast<size_t>(track)];
    if (current) {
        // Without a mix time the old entry still goes through one apply, at
        // its end, so that on track 0 what it keyed returns to the set-up pose.
        const auto mix = m_mixes.find({current->animation, animation});
        // Mix times are looked up for the ordered pair from, to, so the way back can have another
        // duration.
        entry->mixDuration = mix != m_mixes.end() && mix->second > 0 ? mix->second : 0.0f;
        entry->mixingFrom = std::move(current);
        SkTrackEntry* e = entry.get();
        // Counts the new entry as the first. When the eighth still fades from something, that
        // older part of the chain is freed.
        for (int depth = 1; e->mixingFrom; ++depth, e = e->mixingFrom.get()) {
            if (depth >= kMaxMixDepth) {
                e->mixingFrom.reset();
                break;
            }
        }
    }
    current = std::move(entry);
    return current.get();
}

// Frees the entry with its whole fade chain, so pointers to them end here. Apply skips an empty
// track, so the values it last set stay in the skeleton.
void SkAnimationState::ClearTrack(int32_t track)
{
    if (track >= 0 && static_cast<size_t>(track) < m_tracks.size()) m_tracks[static_cast<size_t>(track)].reset();
}

// Null for a track that is empty or out of range. The entry remains owned by the state.
SkTrackEntry* SkAnimationState::Track(int32_t track) const
{
    return track >= 0 && static_cast<size_t>(track) < m_tracks.size() ? m_tracks[static_cast<size_t>(track)].get() : nullptr;
}

void SkAnimationState::Update(float delta)
{
    for (std::unique_ptr<SkTrackEntry>& current : m_tracks) {
        // Entries that are fading out keep playing too, so their motion does not freeze during the
        // fade.
        for (SkTrackEntry* entry = current.get(); entry != nullptr; entry = entry->mixingFrom.get()) {
            const SkAnimation& animation = m_data->animations[static_cast<size_t>(entry->animation)];
            const float before = entry->trackTime;
            entry->trackTime += delta;
            // A loop wraps forward only when time moved forward past its end.
            entry->forwardWrap = delta > 0 && animation.duration > 0 &&
                                 std::floor(entry->trackTime / animation.duration) > std::floor(before / animation.duration);
            // The fade clock belongs to the newer entry and runs only while there is something to
            // fade from.
            if (entry->mixingFrom) entry->mixTime += delta;
        }
    }
}

// Builds the pose track by track, lower ones first, so a higher track overrides or is weighed
// against what lies below. It writes local values only; UpdateWorldTransform has to follow.
void SkAnimationState::Apply(SkSkeleton& skeleton)
{
    Keyed below;
    for (size_t t = 0; t < m_tracks.size(); ++t) {
        SkTrackEntry* entry = m_tracks[t].get();
        if (entry == nullptr) continue;
        // What no lower track keys starts from the set-up pose, so that a
        // track's weight and its fades weigh it against that pose.
        for (const SkTrackEntry* e = entry; e != nullptr; e = e->mixingFrom.get()) {
            // Entries being faded out are reset too, so values keyed only by them have a defined
            // base to return to.
            ResetKeyed(m_data->animations[static_cast<size_t>(e->animation)], skeleton, below);
        }
        // Added after the reset and not before, or the track's own values would count as keyed
        // below and would not be reset.
        for (const SkTrackEntry* e = entry; e != nullptr; e = e->mixingFrom.get()) {
            for (const SkTimeline& timeline : m_data->animations[static_cast<size_t>(e->animation)].timelines) below.insert(KeyOf(timeline));
        }
        // A finished cross-fade lets go of what it faded from.
        for (SkTrackEntry* e = entry; e != nullptr; e = e->mixingFrom.get()) {
            // Released after the reset above, so the old animation's values have been put back
            // once more. With no mix time this is true on the first apply, and the switch is
            // immediate.
            if (e->mixingFrom && e->mixTime >= e->mixDuration) e->mixingFrom.reset();
        }
        const auto track = static_cast<int32_t>(t);
        // At full weight the pose needs no weighing, which saves two copies of the skeleton.
        if (entry->alpha >= 1.0f) {
            PoseEntry(*m_data, *entry, skeleton, track, &listener);
            continue;
        }
        const PoseCopy below(skeleton);
        PoseEntry(*m_data, *entry, skeleton, track, &listener);
        const PoseCopy posed(skeleton);
        // Weighs the track's finished pose, fades included, against what lay below it. Attachments
        // and draw order come from the track at any weight, since Blend takes those from its
        // target.
        Blend(skeleton, below, posed, std::clamp(entry->alpha, 0.0f, 1.0f));
    }
}

// Collects the bounding boxes shown at this moment, in slot order, from world vertices. It is a
// snapshot, so it must be repeated after the skeleton is posed again.
void SkBounds::Update(const SkSkeleton& skeleton)
{
    polygons.clear();
    // The box starts inside out, so the first vertex replaces all four limits.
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
    // Without polygons the inverted starting values would remain, so the box becomes zero.
    if (polygons.empty()) minX = minY = maxX = maxY = 0;
}

// Counts for each polygon the edges crossed to the left of the point: an odd count means inside.
// One polygon that contains the point is enough.
bool SkBounds::ContainsPoint(float x, float y) const
{
    for (const SkPolygon& p : polygons) {
        const std::vector<float>& v = p.vertices;
        const size_t n = v.size() / 2;
        bool inside = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const float yi = v[i * 2 + 1], yj = v[j * 2 + 1];
            // One end of the edge is tested strictly and the other is not, so a corner shared by
            // two edges is not counted twice. Level edges fail the test, which keeps the division
            // below from being by zero.
            if ((yi < y && yj >= y) || (yj < y && yi >= y)) {
                const float xi = v[i * 2], xj = v[j * 2];
                if (xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
            }
        }
        if (inside) return true;
    }
    return false;
}

// Tests the segment against each edge, touching included. A segment lying wholly inside a polygon
// meets no edge and gives false.
bool SkBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const
{
    const float w12 = x1 - x2, h12 = y1 - y2, det1 = x1 * y2 - y1 * x2;
    for (const SkPolygon& p : polygons) {
        const std::vector<float>& v = p.vertices;
        const size_t n = v.size() / 2;
        if (n == 0) continue;
        // Starting from the last vertex makes the first edge the one that closes the polygon.
        float x3 = v[(n - 1) * 2], y3 = v[(n - 1) * 2 + 1];
        for (size_t i = 0; i < n; ++i) {
            const float x4 = v[i * 2], y4 = v[i * 2 + 1];
            const float det2 = x3 * y4 - y3 * x4, w34 = x3 - x4, h34 = y3 - y4, det3 = w12 * h34 - h12 * w34;
            // Zero means the two lines are parallel, with no single crossing point to compute.
            if (det3 != 0) {
                const float x = (det1 * w34 - w12 * det2) / det3;
                // The crossing is of endless lines, so it must lie within both segments. From
                // (0,0) to (4,4) against the edge (0,4) to (4,0), x is -64 / -32 = 2, inside both
                // ranges, and y is tested likewise.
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
