#pragma once
// Our skeletal-animation kit: the shared data of a skeleton (bones, slots,
// skins with their attachments, events, animations with their timelines),
// read from the published skeleton JSON and texture-atlas text formats, and
// the posed state of one skeleton (bones with their world transforms, slots
// with their attachments and colours), animation tracks with mixing and
// events, and the bounding-box polygons of a pose.
//
// Everything is indexed, never pointed into: bones name their parent by
// index (always an earlier bone, so one pass in order computes every world
// transform), slots their bone, attachments their page. The reader refuses
// an index that does not name an element, so posing never checks again.
//
// Coordinates follow the JSON's y-up convention; the pose is computed in
// y-down mode (the world y of the root is negated), as the screen wants.
//
// The reader takes the file as untrusted: every name must resolve, every
// index and count it reads must fit the arrays it sizes or indexes, and a
// draw-order key must be a permutation of the slots; anything else refuses
// the whole skeleton with the reason.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct SkColour {
    float r = 1, g = 1, b = 1, a = 1;
};

// How much of its parent's transform a bone takes on.
enum class SkTransformMode { Normal, OnlyTranslation, NoRotationOrReflection, NoScale, NoScaleOrReflection };

struct SkBoneData {
    std::string name;
    int32_t parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    SkTransformMode transformMode = SkTransformMode::Normal;
};

// An IK constraint turns one bone, or a parent and its child, toward the
// target bone; a transform constraint moves its bones' world transforms
// toward the target's. Both run in their order after the bones are posed.
struct SkIkConstraintData {
    std::string name;
    int32_t order = 0;
    std::vector<int32_t> bones;  // one bone, or a parent and its child
    int32_t target = 0;
    float mix = 1;
    float softness = 0;  // how far short of full reach a two-bone chain starts to slow
    int32_t bendDirection = 1;
    bool compress = false, stretch = false, uniform = false;
};

// A path constraint places its bones along a path attachment of the target
// slot: the first at position, the others spaced along the path, each
// turned along it (tangent) or toward the next (chain, chain with scale).
struct SkPathConstraintData {
    std::string name;
    int32_t order = 0;
    std::vector<int32_t> bones;
    int32_t target = 0;  // slot
    int32_t positionMode = 1;  // 0 fixed, 1 percent
    int32_t spacingMode = 0;   // 0 length, 1 fixed, 2 percent
    int32_t rotateMode = 0;    // 0 tangent, 1 chain, 2 chain scale
    float offsetRotation = 0, position = 0, spacing = 0, rotateMix = 1, translateMix = 1;
};

struct SkTransformConstraintData {
    std::string name;
    int32_t order = 0;
    std::vector<int32_t> bones;
    int32_t target = 0;
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    // Local: the bones' local values move toward (or, relative, add) the
    // target's; world: their world transforms do.
    bool local = false, relative = false;
};

struct SkSlotData {
    std::string name;
    int32_t bone = 0;
    std::string attachment;  // the setup attachment ("" none)
    SkColour colour;
};

struct SkAtlasPage {
    std::string name;
    int32_t width = 0, height = 0;
    int32_t texture = -1;  // texture slot, -1 none
};

struct SkAtlasRegion {
    std::string name;
    int32_t page = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t originalWidth = 0, originalHeight = 0, offsetX = 0, offsetY = 0;
    bool rotate = false;
    float u = 0, v = 0, u2 = 1, v2 = 1;
};

enum class SkAttachmentType { Region, BoundingBox, Mesh, Path, Other };

struct SkAttachment {
    std::string name;
    std::string path;
    SkAttachmentType type = SkAttachmentType::Region;
    // Region: placement on the bone, size and the four corners' offsets
    // (bottom-left, upper-left, upper-right, bottom-right) and uvs.
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
    float offset[8] = {};
    float uvs[8] = {};
    int32_t page = -1;  // atlas page of region and mesh, -1 none
    int32_t customTexture = -1;  // an attachment made from a sprite frame: its texture slot
    SkColour colour;
    // Mesh and bounding box: vertices unweighted (x, y per vertex) or, when
    // bones is not empty, weighted: per vertex a count then count x (bone
    // index) entries in bones and (x, y, weight) entries in weights.
    int32_t vertexCount = 0;
    std::vector<float> vertices;
    std::vector<int32_t> bones;
    std::vector<float> weights;
    std::vector<float> regionUVs;  // mesh: u, v per vertex in the region
    std::vector<float> meshUVs;    // mesh: u, v per vertex on the page
    std::vector<uint16_t> triangles;
    // Path: cubic curves through its vertices (in-handle, point, out-handle
    // per point), the lengths up to each curve's end, closed or not.
    bool closed = false, constantSpeed = true;
    std::vector<float> lengths;
    // A linked mesh that bends with its parent mesh's deform keys: that parent.
    const SkAttachment* deformParent = nullptr;
};

struct SkSkinEntry {
    int32_t slot = 0;
    std::string name;
    std::shared_ptr<SkAttachment> attachment;
};

struct SkSkin {
    std::string name;
    std::vector<SkSkinEntry> entries;
    const SkAttachment* Find(int32_t slot, const std::string& name) const;
};

struct SkEventData {
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// A curve: linear, stepped, or a bezier (cx1, cy1, cx2, cy2).
struct SkCurve {
    int kind = 0;  // 0 linear, 1 stepped, 2 bezier
    float c[4] = {};
    float Apply(float percent) const;
};

enum class SkTimelineType {
    Rotate, Translate, Scale, Shear, Attachment, Colour, Event, DrawOrder, Deform, Ik, Transform, PathPosition, PathSpacing, PathMix
};

struct SkKey {
    float time = 0;
    float v[4] = {};  // angle; x, y; r, g, b, a; IK mix, bend, softness; rotate, translate, scale, shear mixes
    std::string name;  // attachment name ("" empties the slot)
    int32_t event = -1;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
    std::vector<int32_t> drawOrder;  // slot indices in drawing order; empty: the set-up order
    std::vector<float> deform;      // a deform key's vertices (weighted: offsets of the weights)
    SkCurve curve;
};

struct SkTimeline {
    SkTimelineType type = SkTimelineType::Rotate;
    int32_t target = 0;  // bone, slot or constraint
    const SkAttachment* attachment = nullptr;  // what a deform timeline bends
    std::vector<SkKey> keys;
};

struct SkAnimation {
    std::string name;
    float duration = 0;
    std::vector<SkTimeline> timelines;
};

struct SkSkeletonData {
    std::vector<SkBoneData> bones;
    std::vector<SkSlotData> slots;
    std::vector<SkSkin> skins;
    int32_t defaultSkin = -1;
    std::vector<SkEventData> events;
    std::vector<SkAnimation> animations;
    std::vector<SkIkConstraintData> ikConstraints;
    std::vector<SkTransformConstraintData> transformConstraints;
    std::vector<SkPathConstraintData> pathConstraints;
    // Every kind in the order they run: (0 IK, 1 transform or 2 path, index).
    std::vector<std::pair<int32_t, int32_t>> constraintOrder;
    int32_t FindBone(const std::string& name) const;
    int32_t FindSlot(const std::string& name) const;
    int32_t FindSkin(const std::string& name) const;
    int32_t FindAnimation(const std::string& name) const;
};

struct SkAtlas {
    std::vector<SkAtlasPage> pages;
    std::vector<SkAtlasRegion> regions;
    const SkAtlasRegion* Find(const std::string& name) const;
};

// Reads atlas text; false with the reason when it is malformed. Each page,
// once read, goes to onPage (when given), which may load its image and set
// its size before the regions' texture coordinates are worked out.
bool SkAtlas_Read(const std::string& text, SkAtlas& out, std::string* error,
                  const std::function<void(SkAtlasPage&)>& onPage = nullptr);
// Reads skeleton JSON against an atlas (regions and meshes find their
// regions by path); null with the reason when it cannot be read.
std::unique_ptr<SkSkeletonData> SkSkeletonData_Read(const std::string& json, const SkAtlas& atlas, std::string* error);
// Places a region attachment on an atlas region (offsets and uvs).
void SkRegion_Set(SkAttachment& attachment, const SkAtlasRegion& region);
void SkRegion_UpdateOffset(SkAttachment& attachment, const SkAtlasRegion& region);
