#pragma once
// A posed skeleton, the animation tracks that pose it, and the bounding-box
// polygons of a pose. See skeleton_data.h for the data they read.
//
// A slot's attachment is a pointer into the skeleton data's skins or into
// the owner's custom attachments, both of which outlive the skeleton.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runner/skeleton/skeleton_data.h"

// A bone's local pose (what animations and the bone built-ins set), the
// applied values its world transform was last computed from (which the
// constraints change without touching the local pose), and that world
// transform.
struct SkBone {
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
    bool appliedValid = true;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};

// A slot's attachment and colour, and the deformed vertices of the
// attachment named in deformOf (empty: none; weighted attachments hold
// offsets of their weights, others whole vertices).
struct SkSlot {
    const SkAttachment* attachment = nullptr;
    SkColour colour;
    const SkAttachment* deformOf = nullptr;
    std::vector<float> deform;
};

struct SkIkConstraint {
    float mix = 1;
    int32_t bendDirection = 1;
    float softness = 0;
};

struct SkTransformConstraint {
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
};

struct SkPathConstraint {
    float position = 0, spacing = 0, rotateMix = 1, translateMix = 1;
};

class SkSkeleton {
public:
    explicit SkSkeleton(const SkSkeletonData* data);

    // The bones and constraints, resp. the slots and the draw order.
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    // Poses every bone from its local values, then runs the constraints in
    // their order, each followed by the bones below the ones it moved.
    void UpdateWorldTransform();
    // The current skin's attachment of that name for the slot, else the
    // default skin's.
    const SkAttachment* GetAttachment(int32_t slot, const std::string& name) const;
    // A skin by index (-1: none). With no skin before, the slots take the
    // new skin's setup attachments; otherwise attachments of the old skin
    // are swapped for the new skin's of the same name.
    void SetSkin(int32_t skin);
    // The name an attachment has in the slot's skins ("" when none).
    std::string AttachmentName(int32_t slot) const;

    const SkSkeletonData* data;
    std::vector<SkBone> bones;
    std::vector<SkSlot> slots;
    std::vector<int32_t> drawOrder;  // slot indices, first drawn first
    std::vector<SkIkConstraint> ik;
    std::vector<SkTransformConstraint> transforms;
    std::vector<SkPathConstraint> paths;
    int32_t skin = -1;
    float x = 0, y = 0;
    bool flipX = false, flipY = false;
    SkColour colour;
};

// The world positions of a region's four corners (8 floats), a mesh's or a
// bounding box's vertices (2 per vertex).
void SkAttachment_WorldVertices(const SkAttachment& attachment, const SkSkeleton& skeleton, int32_t slot,
                                std::vector<float>& out);

struct SkEvent {
    const SkEventData* data = nullptr;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
};

// One animation on a track. While mixingFrom is set the track cross-fades
// from that entry's pose (itself perhaps still fading from an older one) to
// this one's over mixDuration seconds; alpha weighs the track's pose over
// what the tracks below it made.
struct SkTrackEntry {
    int32_t animation = 0;
    bool loop = true;
    float trackTime = 0;
    float lastTime = -1;  // animation time of the last apply, -1 before the first
    std::unique_ptr<SkTrackEntry> mixingFrom;
    float mixTime = 0, mixDuration = 0;
    float alpha = 1;
    bool forwardWrap = false;  // the last update carried a loop past its end
};

class SkAnimationState {
public:
    explicit SkAnimationState(const SkSkeletonData* data) : m_data(data) {}

    void SetMix(int32_t from, int32_t to, float seconds) { m_mixes[{from, to}] = seconds; }
    const std::map<std::pair<int32_t, int32_t>, float>& Mixes() const { return m_mixes; }
    SkTrackEntry* SetAnimation(int32_t track, int32_t animation, bool loop);
    void ClearTrack(int32_t track);
    SkTrackEntry* Track(int32_t track) const;
    int32_t TrackCount() const { return static_cast<int32_t>(m_tracks.size()); }
    void Update(float delta);
    // Poses the skeleton, track over track: each track's pose (weighed by
    // its alpha) over what the tracks below made; what no lower track keys
    // starts from the set-up pose, so what an animation fading out keyed
    // alone returns to it. Animation events passed since the last apply of
    // each track's current entry go to the listener (track, event).
    void Apply(SkSkeleton& skeleton);

    std::function<void(int32_t, const SkEvent&)> listener;

private:
    const SkSkeletonData* m_data;
    std::map<std::pair<int32_t, int32_t>, float> m_mixes;
    std::vector<std::unique_ptr<SkTrackEntry>> m_tracks;
};

struct SkPolygon {
    std::string name;
    std::vector<float> vertices;
};

struct SkBounds {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::vector<SkPolygon> polygons;
    void Update(const SkSkeleton& skeleton);
    bool ContainsPoint(float x, float y) const;
    bool IntersectsSegment(float x1, float y1, float x2, float y2) const;
};
