// Skeleton-animated sprites: the kit reads a small skeleton and atlas and
// poses them (world positions, frame stepping, events across the loop, skin
// and attachment changes, bounds and their tests), and a writer-made
// container played by the runner draws a skeleton in its set-up pose and
// after animation steps, delivers an animation event, switches a skin and
// clears an attachment, and answers bounds and collision queries.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runner/skeleton/skeleton.h"
#include "runner/skeleton/skeleton_data.h"
#include "runner/skeleton/skeleton_pose.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"
#include "tools/container_writer/sprite_chunks.h"

namespace {

using S = Script;

// A body (a 16 x 16 red region centred 8 above the root), a bounding box
// over it, and a hand (a 4 x 4 green region) on an arm 10 below the root.
// "move" slides the arm 30 to the right over one second with the event
// "hit" at half a second; the "alt" skin shows the body in blue.
const char kSkeletonJson[] = R"({
 "skeleton": {"spine": "3.8.99"},
 "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "y": -10}],
 "slots": [{"name": "body", "bone": "root", "attachment": "red"},
           {"name": "hit", "bone": "root", "attachment": "box"},
           {"name": "hand", "bone": "arm", "attachment": "green"}],
 "skins": [
  {"name": "default", "attachments": {
    "body": {"red": {"width": 16, "height": 16, "y": 8}},
    "hit": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-8, 0, 8, 0, 8, 16, -8, 16]}},
    "hand": {"green": {"width": 4, "height": 4}}}},
  {"name": "alt", "attachments": {
    "body": {"red": {"path": "blue", "width": 16, "height": 16, "y": 8}}}}],
 "events": {"hit": {"int": 7, "float": 0.5, "string": "bang"}},
 "animations": {
  "move": {"bones": {"arm": {"translate": [{"time": 0, "x": 0}, {"time": 1, "x": 30}]}},
           "events": [{"time": 0.5, "name": "hit"}]},
  "still": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 90}]}}}}
})";

// The region positions must match the pixels PageImage draws, and the page name must match the
// skel.png that the sprite_add test puts in the bundle. The blue region is 8 x 8 on the page while
// the alt skin shows it at 16 x 16, so it is drawn scaled up.
const char kAtlas[] = "skel.png\nsize: 40,16\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
                      "red\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n"
                      "blue\n  rotate: false\n  xy: 20, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n"
                      "green\n  rotate: false\n  xy: 32, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n  index: -1\n";

// The page, 40 x 16: red 0..15, blue 20..27 (8 rows), green 32..35 (4
// rows), with gaps between them so that edges sample nothing of a neighbour.
std::vector<uint8_t> PageImage()
{
    // Alpha is 255 in the gaps too, so they are opaque black rather than transparent.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 40; ++x) {
            uint32_t c = 0;
            if (x < 16) c = 0xFF0000;
            else if (x >= 20 && x < 28 && y < 8) c = 0x0000FF;
            else if (x >= 32 && x < 36 && y < 4) c = 0x00FF00;
            rgba.insert(rgba.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 255});
        }
    }
    return EncodePng(40, 16, rgba);
}

// Reads the atlas and then the skeleton that refers to its regions; that order is needed because
// the attachments are matched to regions while the skeleton is read. A constructor cannot use
// ASSERT, so a failure is only recorded here, and the tests assert that data is not null before
// they use it.
struct Kit {
    Kit()
    {
        std::string why;
        EXPECT_TRUE(SkAtlas_Read(kAtlas, atlas, &why)) << why;
        data = SkSkeletonData_Read(kSkeletonJson, atlas, &why);
        EXPECT_NE(data, nullptr) << why;
    }
    SkAtlas atlas;
    std::unique_ptr<SkSkeletonData> data;
};

TEST(SkeletonKit, ReadsTheDataAndRefusesWhatItCannotPlace)
{
    Kit kit;
    ASSERT_NE(kit.data, nullptr);
    EXPECT_EQ(kit.data->bones.size(), 2u);
    // Slots are numbered in data order: body 0, hit 1, hand 2. Other tests index them by these
    // numbers.
    EXPECT_EQ(kit.data->FindSlot("hand"), 2);
    ASSERT_EQ(kit.data->animations.size(), 2u);
    EXPECT_EQ(kit.data->animations[0].name, "move") << "animations keep their data order";
    // The data gives no duration. It comes from the last key, the arm's translation at time 1.
    EXPECT_FLOAT_EQ(kit.data->animations[0].duration, 1.0f);
    EXPECT_EQ(kit.data->defaultSkin, 0);
    const SkAtlasRegion* blue = kit.atlas.Find("blue");
    ASSERT_NE(blue, nullptr);
    // Page positions become fractions of the 40 x 16 page: blue starts at 20 / 40 = 0.5, ends at
    // 28 / 40 = 0.7, and reaches down to 8 / 16 = 0.5.
    EXPECT_FLOAT_EQ(blue->u, 0.5f);
    EXPECT_FLOAT_EQ(blue->u2, 0.7f);
    EXPECT_FLOAT_EQ(blue->v2, 0.5f);

    // Each text is valid except for one fault. The mesh, for example, has three vertices, so
    // triangle index 5 points past them. The reader must answer null and name the fault.
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {"{\"bones\": [", "Invalid JSON"},
        {"{\"bones\": [{\"name\": \"root\"}, {\"name\": \"b\", \"parent\": \"nobody\"}]}", "parent bone not found"},
        {"{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"s\", \"bone\": \"x\"}]}", "slot bone not found"},
        {"{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"s\", \"bone\": \"root\"}],"
         " \"skins\": {\"default\": {\"s\": {\"a\": {\"path\": \"missing\"}}}}}",
         "region not found in atlas"},
        {"{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"s\", \"bone\": \"root\"}],"
         " \"skins\": {\"default\": {\"s\": {\"m\": {\"type\": \"mesh\", \"path\": \"red\", \"uvs\": [0, 0, 1, 0, 1, 1],"
         " \"vertices\": [0, 0, 1, 0, 1, 1], \"triangles\": [0, 1, 5]}}}}}",
         "triangle past its vertices"},
        {"{\"bones\": [{\"name\": \"root\"}], \"animations\": {\"a\": {\"events\": [{\"time\": 0, \"name\": \"nope\"}]}}}",
         "event not found"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(SkSkeletonData_Read(c.json, kit.atlas, &why), nullptr) << c.json;
        EXPECT_NE(why.find(c.error), std::string::npos) << why;
    }
}

TEST(SkeletonKit, PosesDownwardAndMovesWithTheAnimation)
{
    Kit kit;
    ASSERT_NE(kit.data, nullptr);
    SkSkeleton skeleton(kit.data.get());
    // The skin is chosen before the slots are set up, because a slot finds its set-up attachment
    // through the skin.
    skeleton.SetSkin(0);
    skeleton.SetSlotsToSetupPose();
    skeleton.x = 100;
    skeleton.y = 50;
    skeleton.UpdateWorldTransform();
    // The arm is 10 below the root on screen.
    EXPECT_FLOAT_EQ(skeleton.bones[1].worldX, 100.0f);
    // The data has y pointing up and the screen has it pointing down, so the arm's y of -10
    // becomes +10: 50 + 10 = 60.
    EXPECT_FLOAT_EQ(skeleton.bones[1].worldY, 60.0f);
    SkBounds bounds;
    bounds.Update(skeleton);
    // The red and green regions add no polygon; only the bounding box does.
    ASSERT_EQ(bounds.polygons.size(), 1u);
    // The box reaches from 0 to 16 above the root, which is 50 - 16 = 34 to 50 on screen, and 8 to
    // each side, so its right edge is 100 + 8 = 108.
    EXPECT_FLOAT_EQ(bounds.minY, 34.0f);
    EXPECT_FLOAT_EQ(bounds.maxX, 108.0f);
    EXPECT_TRUE(bounds.ContainsPoint(100, 40));
    EXPECT_FALSE(bounds.ContainsPoint(100, 55)) << "below the box";
    // The box starts at x = 92, between the segment's ends at 90 and 100.
    EXPECT_TRUE(bounds.IntersectsSegment(90, 40, 100, 40)) << "across the left side";
    EXPECT_FALSE(bounds.IntersectsSegment(95, 40, 105, 40)) << "wholly inside crosses no side";

    SkAnimationState state(kit.data.get());
    std::vector<std::string> events;
    // Records the event name, track, integer and string in one line. The animation's key gives
    // only a time and a name, so the 7 and the bang come from the event's own definition.
    state.listener = [&](int32_t track, const SkEvent& e) {
        events.push_back(e.data->name + " " + std::to_string(track) + " " + std::to_string(e.intValue) + " " + e.stringValue);
    };
    state.SetAnimation(0, 0, true);
    // The order is fixed: Update moves the track time, Apply writes the bones' local values from
    // it, and UpdateWorldTransform turns those into the world positions that the checks read.
    const auto step = [&](float seconds) {
        state.Update(seconds);
        state.Apply(skeleton);
        skeleton.UpdateWorldTransform();
    };
    step(0.25f);
    // A quarter of the 30 units slid in one second is 7.5.
    EXPECT_NEAR(skeleton.bones[1].worldX, 107.5f, 1e-3);
    EXPECT_TRUE(events.empty());
    // The time goes from 0.25 to 0.75 and so passes the key at 0.5.
    step(0.5f);
    EXPECT_EQ(events, std::vector<std::string>{"hit 0 7 bang"}) << "passing half a second fires the event once";
    // Back from 0.75 to 0.25, over the same key.
    step(-0.5f);
    EXPECT_EQ(events.size(), 1u) << "going back fires nothing";
    step(0.5f);
    EXPECT_EQ(events.size(), 2u) << "forward again fires it again";
    // The time reaches 1.25, a quarter into the second pass, and has not met the key again. The
    // next step takes it to 1.75 and over the key at 0.5 of that pass, which makes three events.
    step(0.5f);
    step(0.5f);
    EXPECT_EQ(events.size(), 3u) << "across the loop's end it fires on the next pass only";
    EXPECT_NEAR(skeleton.bones[1].worldX, 100.0f + 30.0f * 0.75f, 1e-3) << "the loop wraps the time";

    // A mix from "move" to "still" blends the two over its duration.
    state.SetMix(0, 1, 1.0f);
    state.SetAnimation(0, 1, true);
    // Half-way through the one-second mix the rotation lies between 0 and 90. The limits of 10 and
    // 80 are wide on purpose: the blend is tested here, not its exact value.
    step(0.5f);
    const SkBone& arm = skeleton.bones[1];
    EXPECT_GT(arm.rotation, 10.0f);
    EXPECT_LT(arm.rotation, 80.0f);
    // This takes the mix to 1.5 seconds, past its length of 1.
    step(1.0f);
    EXPECT_FLOAT_EQ(skeleton.bones[1].rotation, 90.0f) << "after the mix the new animation alone";
}

TEST(SkeletonKit, SkinsSwapAttachmentsOfTheSameName)
{
    Kit kit;
    ASSERT_NE(kit.data, nullptr);
    SkSkeleton skeleton(kit.data.get());
    skeleton.SetSkin(0);
    const int32_t body = kit.data->FindSlot("body");
    const SkAttachment* red = skeleton.slots[static_cast<size_t>(body)].attachment;
    ASSERT_NE(red, nullptr);
    skeleton.SetSkin(1);
    const SkAttachment* alt = skeleton.slots[static_cast<size_t>(body)].attachment;
    ASSERT_NE(alt, nullptr);
    // The two attachments share the name red in the data but differ in path, which is why the name
    // check below still answers red while the picture is blue.
    EXPECT_NE(alt, red);
    EXPECT_EQ(alt->path, "blue");
    EXPECT_EQ(skeleton.AttachmentName(body), "red");
    EXPECT_EQ(skeleton.GetAttachment(kit.data->FindSlot("hand"), "green"), skeleton.slots[2].attachment)
        << "what the skin lacks comes from the default skin";
}

// A rig for the timelines: a blue square under a red one at the root, a
// green mesh patch left of it, and a green hand at the end of a 20-long arm
// that an IK constraint (off in the set-up pose) can turn toward a target
// 20 above the root. "swap" draws the blue square last, "bend" lifts the
// patch by 10, "aim" turns the IK on; "slide" and "lift" hold the arm 30 to
// the right and 30 up.
const char kRigJson[] = R"({
 "skeleton": {"spine": "3.8.99"},
 "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 20}, {"name": "target", "parent": "root", "y": 20}],
 "slots": [{"name": "back", "bone": "root", "attachment": "blue"},
           {"name": "front", "bone": "root", "attachment": "red"},
           {"name": "patch", "bone": "root", "attachment": "patch"},
           {"name": "hand", "bone": "arm", "attachment": "green"}],
 "ik": [{"name": "reach", "bones": ["arm"], "target": "target", "mix": 0}],
 "skins": {"default": {
   "back": {"blue": {"width": 8, "height": 8}},
   "front": {"red": {"width": 16, "height": 16}},
   "patch": {"patch": {"type": "mesh", "path": "green", "uvs": [0, 1, 1, 1, 1, 0, 0, 0], "triangles": [0, 1, 2, 0, 2, 3],
                       "vertices": [-14, -4, -6, -4, -6, 4, -14, 4]}},
   "hand": {"green": {"x": 20, "width": 4, "height": 4}}}},
 "animations": {
  "rest": {},
  "swap": {"drawOrder": [{"time": 0, "offsets": [{"slot": "back", "offset": 1}]}]},
  "bend": {"deform": {"default": {"patch": {"patch": [{"time": 0, "vertices": [0, 10, 0, 10, 0, 10, 0, 10]}]}}}},
  "aim": {"ik": {"reach": [{"time": 0, "mix": 1}]}},
  "slide": {"bones": {"arm": {"translate": [{"time": 0, "x": 30}, {"time": 1, "x": 30}]}}},
  "lift": {"bones": {"arm": {"translate": [{"time": 0, "y": 30}, {"time": 1, "y": 30}]}}}}
})";

TEST(SkeletonKit, ReadsTimelinesAndConstraintsAndRefusesBadOnes)
{
    SkAtlas atlas;
    std::string why;
    ASSERT_TRUE(SkAtlas_Read(kAtlas, atlas, &why)) << why;
    const std::unique_ptr<SkSkeletonData> data = SkSkeletonData_Read(kRigJson, atlas, &why);
    ASSERT_NE(data, nullptr) << why;
    ASSERT_EQ(data->ikConstraints.size(), 1u);
    EXPECT_EQ(data->FindAnimation("bend"), 2);
    // The offset of 1 moves slot 0 one place later, so 0, 1, 2, 3 becomes 1, 0, 2, 3. The key
    // stores the whole order, not the offset.
    const SkTimeline& order = data->animations[1].timelines.at(0);
    EXPECT_EQ(order.keys.at(0).drawOrder, (std::vector<int32_t>{1, 0, 2, 3})) << "the blue square moves after the red one";
    const SkTimeline& deform = data->animations[2].timelines.at(0);
    // The keys hold offsets for y alone: -4 + 10 = 6 and 4 + 10 = 14, with the x values unchanged.
    // Stored this way, a key can be used without the set-up vertices.
    EXPECT_EQ(deform.keys.at(0).deform, (std::vector<float>{-14, 6, -6, 6, -6, 14, -14, 14})) << "offsets added to the set-up vertices";

    // A linked mesh: the patch's vertices and triangles on the blue region,
    // bending with the patch's deform keys.
    const std::string patchSkin = "\"patch\": {\"patch\"";
    // The twin is put in front of the patch it names as parent, so the reader has to link meshes
    // after it has read the skin, not while reading it.
    const std::string linked = std::string(kRigJson).replace(std::string(kRigJson).find(patchSkin), patchSkin.size(),
                                                              "\"patch\": {\"twin\": {\"type\": \"linkedmesh\", \"parent\": \"patch\", "
                                                              "\"path\": \"blue\"}, \"patch\"");
    const std::unique_ptr<SkSkeletonData> twinData = SkSkeletonData_Read(linked, atlas, &why);
    ASSERT_NE(twinData, nullptr) << why;
    const int32_t patch = twinData->FindSlot("patch");
    const SkAttachment* twin = twinData->skins[0].Find(patch, "twin");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->triangles.size(), 6u);
    // The deform keys name the patch, and this link is what lets them bend the twin as well.
    EXPECT_EQ(twin->deformParent, twinData->skins[0].Find(patch, "patch"));
    // The first uv has u = 0, the left edge of the region. For blue that is 20 / 40 = 0.5; on the
    // parent's green region it would be 32 / 40 = 0.8.
    EXPECT_FLOAT_EQ(twin->meshUVs.at(0), 0.5f) << "its uvs on its own region";
    SkSkeleton twinPose(twinData.get());
    // Put in the slot by hand, because the set-up pose shows the patch and not the twin.
    twinPose.slots[static_cast<size_t>(patch)].attachment = twin;
    SkAnimationState twinState(twinData.get());
    twinState.SetAnimation(0, twinData->FindAnimation("bend"), true);
    twinState.Apply(twinPose);
    twinPose.UpdateWorldTransform();
    std::vector<float> world;
    // The bones must have been placed by UpdateWorldTransform first, as the vertices are worked
    // out from them.
    SkAttachment_WorldVertices(*twin, twinPose, patch, world);
    EXPECT_FLOAT_EQ(world.at(1), -6.0f) << "lifted with the patch: y 4 below the root, then 10 up";

    // Each spoils the rig one way.
    const std::string rig = kRigJson;
    // Replaces the first match in a fresh copy of the rig, so the cases do not affect one another.
    // If an edit to the rig removes the text looked for, the EXPECT says so; otherwise the case
    // would quietly test the unspoiled rig.
    const auto spoil = [&](const std::string& from, const std::string& to) {
        std::string text = rig;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    struct Case {
        std::string json;
        const char* error;
    };
    // The rig has 4 slots, so an offset of 9 leaves the order. An offset of 6 with 8 deform values
    // needs 14 where the patch has 8. The NaN row has an empty error text, which is found in any
    // string, so that row checks only that the data is refused.
    const Case cases[] = {
        {spoil("\"offset\": 1}", "\"offset\": 9}"), "moves a slot outside the order"},
        {spoil("\"offset\": 1}]", "\"offset\": 1}, {\"slot\": \"back\", \"offset\": 0}]"), "out of order"},
        {spoil("\"vertices\": [0, 10,", "\"offset\": 6, \"vertices\": [0, 10,"), "more vertices than its attachment"},
        {spoil("{\"patch\": [{\"time\"", "{\"nothing\": [{\"time\""), "deform attachment not found"},
        {spoil("\"bones\": [\"arm\"]", "\"bones\": [\"arm\", \"target\"]"), "not a child of its first"},
        {spoil("\"target\": \"target\"", "\"target\": \"nobody\""), "IK target bone not found"},
        {spoil("\"ik\": {\"reach\"", "\"ik\": {\"grab\""), "missing constraint"},
        {spoil("\"triangles\": [0, 1, 2,", "\"triangles\": [1e30, 1, 2,"), "triangle past its vertices"},
        {spoil("\"time\": 0, \"mix\": 1", "\"time\": NaN, \"mix\": 1"), ""},
        {spoil("\"hand\": {\"green\"", "\"hand\": {\"twin\": {\"type\": \"linkedmesh\", \"parent\": \"nobody\", \"path\": \"blue\"}, \"green\""),
         "linked mesh parent not found"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(SkSkeletonData_Read(c.json, atlas, &reason), nullptr) << c.error;
        EXPECT_NE(reason.find(c.error), std::string::npos) << reason;
    }
}

// Any cut of the rig, and the rig with any number swapped for an extreme
// one, is read or refused whole; what is read poses without fault.
TEST(SkeletonKit, CutAndSpoiledRigsAreReadOrRefusedWhole)
{
    SkAtlas atlas;
    std::string why;
    ASSERT_TRUE(SkAtlas_Read(kAtlas, atlas, &why)) << why;
    const std::string rig = kRigJson;
    // Walks the calls a drawn frame would need, for each animation in turn: time, local pose,
    // world pose, bounds and vertices. Nothing is compared; the run must simply end without a
    // crash. Slots may have no attachment and are then skipped.
    const auto pose = [](const SkSkeletonData& data) {
        SkSkeleton s(&data);
        SkAnimationState state(&data);
        for (size_t a = 0; a < data.animations.size(); ++a) {
            state.SetAnimation(0, static_cast<int32_t>(a), true);
            state.Update(0.5f);
            state.Apply(s);
            s.UpdateWorldTransform();
            SkBounds bounds;
            bounds.Update(s);
            std::vector<float> world;
            for (size_t i = 0; i < s.slots.size(); ++i) {
                if (s.slots[i].attachment != nullptr) SkAttachment_WorldVertices(*s.slots[i].attachment, s, static_cast<int32_t>(i), world);
            }
        }
    };
    // Every seventh length is tried, which keeps the run short while the cuts still fall inside
    // names, numbers and brackets.
    for (size_t cut = 0; cut < rig.size(); cut += 7) {
        if (const std::unique_ptr<SkSkeletonData> data = SkSkeletonData_Read(rig.substr(0, cut), atlas, &why)) pose(*data);
    }
    for (size_t at = 0; at < rig.size(); ++at) {
        // Goes on only at the first digit of a run, so that a number such as 16 is not swapped
        // again from its second digit.
        if (rig[at] < '0' || rig[at] > '9' || (at > 0 && rig[at - 1] >= '0' && rig[at - 1] <= '9')) continue;
        // 1e39 and -7e38 are past the largest float, about 3.4e38; 65537 is larger than 16 bits
        // hold; -1 and 0.5 are no valid index or count. A minus sign in the rig is left in place,
        // so -14 can become --1, which is not valid JSON.
        for (const char* extreme : {"-1", "1e39", "-7e38", "65537", "0.5"}) {
            std::string text = rig;
            size_t end = at;
            while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
            text.replace(at, end - at, extreme);
            if (const std::unique_ptr<SkSkeletonData> data = SkSkeletonData_Read(text, atlas, &why)) pose(*data);
        }
    }
}

// Bones posed with no room running: where a bone's end (length along its
// x axis) lands on screen.
float EndX(const SkSkeleton& s, int32_t bone, float length) { return s.bones[static_cast<size_t>(bone)].a * length + s.bones[static_cast<size_t>(bone)].worldX; }
// On screen a and c are the x and y parts of the bone's x axis, so a point at a length along the
// bone needs no other part of its matrix.
float EndY(const SkSkeleton& s, int32_t bone, float length) { return s.bones[static_cast<size_t>(bone)].c * length + s.bones[static_cast<size_t>(bone)].worldY; }

TEST(SkeletonKit, ConstraintsAndTransformModesPlaceTheBones)
{
    // An empty atlas is enough, because this skeleton has no attachments.
    const SkAtlas atlas;
    std::string why;
    // A two-bone leg reaching for a target, a one-bone pointer, a follower
    // that a transform constraint puts on the pointer, and children of a
    // turned, scaled parent that keep only some of its transform.
    const char json[] = R"({
     "bones": [{"name": "root"},
               {"name": "thigh", "parent": "root", "length": 20},
               {"name": "shin", "parent": "thigh", "x": 20, "length": 20},
               {"name": "goal", "parent": "root", "x": 20, "y": 20},
               {"name": "pointer", "parent": "root", "length": 10},
               {"name": "follower", "parent": "root", "x": -50},
               {"name": "parent", "parent": "root", "x": 100, "rotation": 90, "scaleX": 2, "scaleY": 2},
               {"name": "plain", "parent": "parent", "x": 10},
               {"name": "upright", "parent": "parent", "x": 10, "transform": "noRotationOrReflection"},
               {"name": "unscaled", "parent": "parent", "x": 10, "transform": "noScale"},
               {"name": "placed", "parent": "parent", "x": 10, "transform": "onlyTranslation"},
               {"name": "copier", "parent": "root", "x": -100}, {"name": "spinner", "parent": "root", "x": -100, "rotation": 10},
               {"name": "upper", "parent": "root", "x": -200, "length": 20}, {"name": "lower", "parent": "upper", "x": 20, "length": 20},
               {"name": "far", "parent": "root", "x": -160}],
     "ik": [{"name": "leg", "order": 0, "bones": ["thigh", "shin"], "target": "goal", "bendPositive": false},
            {"name": "point", "order": 1, "bones": ["pointer"], "target": "goal"},
            {"name": "soft", "bones": ["upper", "lower"], "target": "far", "softness": 5}],
     "transform": [{"name": "stick", "order": 2, "bones": ["follower"], "target": "pointer", "x": 10},
                   {"name": "copy", "bones": ["copier"], "target": "parent", "local": true, "translateMix": 0, "scaleMix": 0, "shearMix": 0},
                   {"name": "spin", "bones": ["spinner"], "target": "parent", "local": true, "relative": true, "translateMix": 0,
                    "scaleMix": 0, "shearMix": 0}]
    })";
    const std::unique_ptr<SkSkeletonData> data = SkSkeletonData_Read(json, atlas, &why);
    ASSERT_NE(data, nullptr) << why;
    SkSkeleton s(data.get());
    // The skeleton stands at (100, 100), so a bone at (x, y) in the data lands at (100 + x, 100 -
    // y) on screen.
    s.x = 100;
    s.y = 100;
    s.UpdateWorldTransform();
    const int32_t shin = data->FindBone("shin"), pointer = data->FindBone("pointer"), follower = data->FindBone("follower");
    // The goal is 20 right and 20 up: (120, 80) on screen.
    EXPECT_NEAR(EndX(s, shin, 20), 120.0f, 1e-3) << "the shin's end reaches the goal";
    EXPECT_NEAR(EndY(s, shin, 20), 80.0f, 1e-3);
    // Two 20-long bones can reach the goal in two ways. With the negative bend the thigh goes 20
    // straight up to (100, 80) and the shin 20 to the right; the other bend would put the knee at
    // (120, 100).
    EXPECT_NEAR(s.bones[static_cast<size_t>(shin)].worldX, 100.0f, 1e-3) << "bending negatively puts the knee at (100, 80)";
    EXPECT_NEAR(s.bones[static_cast<size_t>(shin)].worldY, 80.0f, 1e-3);
    // The goal is as far up as it is to the right, so the direction is 45 degrees and c / a is -1.
    // The quotient leaves the bone's length and scale out of it.
    EXPECT_NEAR(s.bones[static_cast<size_t>(pointer)].c / s.bones[static_cast<size_t>(pointer)].a, -1.0f, 1e-4) << "the pointer points at the goal";
    // 10 units along a 45 degree line are 10 / sqrt(2) = 7.07 in x. The stick constraint has a
    // later order than the pointer's IK; run before it, it would copy a pointer that had not
    // turned yet.
    EXPECT_NEAR(s.bones[static_cast<size_t>(follower)].worldX, 100.0f + 10.0f / std::sqrt(2.0f), 1e-3)
        << "the follower sits 10 along the pointer, turned with it";
    EXPECT_NEAR(s.bones[static_cast<size_t>(follower)].c, s.bones[static_cast<size_t>(pointer)].c, 1e-4);

    // The chain starts at -200 and is 40 long, and its target is exactly 40 away. Without softness
    // its end would sit on the target at -60; with a softness of 5 it stops 1.25 earlier, at 38.75
    // from the start.
    EXPECT_NEAR(EndX(s, data->FindBone("lower"), 20), 100.0f - 200.0f + 38.75f, 1e-3)
        << "a soft chain stops short of a target at its full reach";

    // Local constraints: the copier takes the parent's 90 degrees, the
    // spinner adds them to its own 10 (angles on screen turn the other way).
    const auto screenAngle = [&](const char* bone) {
        const SkBone& b = s.bones[static_cast<size_t>(data->FindBone(bone))];
        // The sign is turned because y points down on screen, so an angle that is positive in the
        // data comes out negative from atan2.
        return -std::atan2(b.c, b.a) * 180.0f / 3.14159265f;
    };
    EXPECT_NEAR(screenAngle("copier"), 90.0f, 1e-3);
    EXPECT_NEAR(screenAngle("spinner"), 100.0f, 1e-3);
    EXPECT_NEAR(s.bones[static_cast<size_t>(data->FindBone("copier"))].worldX, 0.0f, 1e-3) << "and keeps its place";

    struct Mode {
        const char* bone;
        float a, b, c, d;  // the world matrix on screen (y down)
        const char* what;
    };
    // The parent is turned 90 degrees (up on screen) and scaled by 2.
    const Mode modes[] = {
        {"plain", 0, -2, -2, 0, "a plain child takes the turn and the scale"},
        {"upright", 2, 0, 0, -2, "no rotation: the scale without the turn"},
        {"unscaled", 0, -1, -1, 0, "no scale: the turn without the scale"},
        {"placed", 1, 0, 0, -1, "only translation: neither"},
    };
    // The position is the same in all four rows, since the modes change what a child takes of the
    // turn and scale but not where it sits: the parent is at x 200, and 10 along its axis, scaled
    // by 2 and turned up, gives y = 100 - 20 = 80.
    for (const Mode& m : modes) {
        const SkBone& b = s.bones[static_cast<size_t>(data->FindBone(m.bone))];
        EXPECT_NEAR(b.a, m.a, 1e-4) << m.what;
        EXPECT_NEAR(b.b, m.b, 1e-4) << m.what;
        EXPECT_NEAR(b.c, m.c, 1e-4) << m.what;
        EXPECT_NEAR(b.d, m.d, 1e-4) << m.what;
        EXPECT_NEAR(b.worldX, 200.0f, 1e-3) << m.what << ": placed 10 along the parent, scaled";
        EXPECT_NEAR(b.worldY, 80.0f, 1e-3) << m.what;
    }
}

TEST(SkeletonKit, CrossFadesFromWhatEachAnimationKeysAndWeighsTracks)
{
    SkAtlas atlas;
    std::string why;
    ASSERT_TRUE(SkAtlas_Read(kAtlas, atlas, &why)) << why;
    const std::unique_ptr<SkSkeletonData> data = SkSkeletonData_Read(kRigJson, atlas, &why);
    ASSERT_NE(data, nullptr) << why;
    SkSkeleton s(data.get());
    SkAnimationState state(data.get());
    const int32_t slide = data->FindAnimation("slide"), lift = data->FindAnimation("lift"), aim = data->FindAnimation("aim");
    const SkBone& arm = s.bones[1];
    // No world transform is worked out here, because the checks read the local x and y of the arm
    // and the IK mix, which Apply alone writes.
    const auto step = [&](float seconds) {
        state.Update(seconds);
        state.Apply(s);
    };
    state.SetAnimation(0, slide, true);
    step(0.1f);
    EXPECT_FLOAT_EQ(arm.x, 30.0f);
    // Set before the change to lift, which picks the mix time up. It covers slide to lift only;
    // the change back further down has no mix.
    state.SetMix(slide, lift, 1.0f);
    state.SetAnimation(0, lift, true);
    // Five steps of 0.1 are half of the one-second mix, so slide counts half and lift counts half:
    // 30 * 0.5 = 15 in both x and y.
    for (int i = 0; i < 5; ++i) step(0.1f);
    EXPECT_NEAR(arm.x, 15.0f, 1e-3) << "what only the old animation keys fades back toward the set-up pose";
    EXPECT_NEAR(arm.y, 15.0f, 1e-3) << "what only the new one keys fades in from the set-up pose, not from the last frame";
    // Eleven steps in all make 1.1 seconds. Ten would land right on the end of the mix, where the
    // rounding of 0.1 could decide the result.
    for (int i = 0; i < 6; ++i) step(0.1f);
    EXPECT_FLOAT_EQ(arm.x, 0.0f) << "once the mix is over the old animation is gone";
    EXPECT_FLOAT_EQ(arm.y, 30.0f);

    // Without a mix time the change is whole at once, and the old keys go back to the set-up pose.
    state.SetAnimation(0, slide, true);
    // A step of no time still applies the pose, and with no mix it must already be whole.
    step(0.0f);
    EXPECT_FLOAT_EQ(arm.x, 30.0f);
    EXPECT_FLOAT_EQ(arm.y, 0.0f);

    // A second track at half weight: what it alone keys is weighed against
    // the set-up pose, every frame alike (not creeping toward its value).
    SkTrackEntry* upper = state.SetAnimation(1, aim, true);
    ASSERT_NE(upper, nullptr);
    upper->alpha = 0.5f;
    // Applied twice on purpose. Weighed against the set-up mix of 0, the result is 0.5 both times;
    // weighed against the last frame, the second step would give 0.75.
    step(0.0f);
    step(0.0f);
    EXPECT_FLOAT_EQ(s.ik[0].mix, 0.5f) << "the IK mix, weighed like a bone";
    EXPECT_FLOAT_EQ(arm.x, 30.0f) << "track 0's pose stays under it";
    // This makes a new track entry with full weight; the alpha of 0.5 belonged to the entry it
    // replaces.
    state.SetAnimation(1, lift, true);
    step(0.0f);
    EXPECT_FLOAT_EQ(arm.y, 30.0f);
    // The keys of lift name only y, but a translation key sets both parts and a missing x counts
    // as 0, so the 30 from slide on track 0 is overwritten.
    EXPECT_FLOAT_EQ(arm.x, 0.0f) << "track 1's translation keys x too, over track 0's";
    EXPECT_FLOAT_EQ(s.ik[0].mix, 0.0f) << "the replaced animation on track 1 lets go of what it keyed";
}

TEST(SkeletonKit, PathConstraintsPlaceBonesAlongThePath)
{
    // An open path from (0, 0) to (100, 0) whose handles (30 and 70) make
    // its parameter run unevenly; a chain of two 20-long bones on it from
    // half-way, and one bone on a second path that bends up.
    const char json[] = R"({
     "bones": [{"name": "root"}, {"name": "a", "parent": "root", "length": 20}, {"name": "b", "parent": "a", "length": 20},
               {"name": "c", "parent": "root", "length": 10}],
     "slots": [{"name": "line", "bone": "root", "attachment": "line"}, {"name": "bend", "bone": "root", "attachment": "bend"}],
     "path": [{"name": "chain", "bones": ["a", "b"], "target": "line", "position": 0.5, "rotateMode": "chain"},
              {"name": "along", "bones": ["c"], "target": "bend", "position": 1}],
     "skins": {"default": {
       "line": {"line": {"type": "path", "vertexCount": 6, "vertices": [-10, 0, 0, 0, 30, 0, 70, 0, 100, 0, 110, 0], "lengths": [100]}},
       "bend": {"bend": {"type": "path", "vertexCount": 6, "vertices": [-10, 0, 0, 0, 50, 0, 100, 0, 100, 50, 100, 60], "lengths": [130]}}}},
     "animations": {"far": {"paths": {"chain": {"position": [{"time": 0, "position": 0.8}]}}}}
    })";
    const SkAtlas atlas;
    std::string why;
    std::unique_ptr<SkSkeletonData> data = SkSkeletonData_Read(json, atlas, &why);
    ASSERT_NE(data, nullptr) << why;
    SkSkeleton s(data.get());
    // The path constraints find their paths through the slots' attachments, so the skin and the
    // slots must be set before the world transform, or there would be no path to follow.
    s.SetSkin(data->defaultSkin);
    s.SetSlotsToSetupPose();
    s.UpdateWorldTransform();
    const SkBone& a = s.bones[1];
    const SkBone& b = s.bones[2];
    // The path runs over 100 units from the root, so position 0.5 is x = 50. The first bone is 20
    // long, which puts the second at 70.
    EXPECT_NEAR(a.worldX, 50.0f, 0.05f) << "the chain starts half-way along the path";
    EXPECT_NEAR(b.worldX, 70.0f, 0.05f) << "the next bone at the first one's tip, turned toward its place on the path";
    EXPECT_NEAR(b.worldY, 0.0f, 1e-3);
    EXPECT_NEAR(a.c, 0.0f, 1e-4) << "and turned along it";
    const SkBone& c = s.bones[3];
    // Position 1 is the end of the path at (100, 50) in the data, which is y = -50 on screen.
    EXPECT_NEAR(c.worldX, 100.0f, 0.05f) << "a bone at the end of the bent path";
    EXPECT_NEAR(c.worldY, -50.0f, 0.05f);
    // The last handle is straight below the end point, so the path leaves upward: no x part, and c
    // = -1 with y pointing down.
    EXPECT_NEAR(c.a, 0.0f, 1e-3) << "pointing up the path's last direction";
    EXPECT_NEAR(c.c, -1.0f, 1e-3);

    // A timeline moves the chain; without constant speed the uneven
    // parameter shows.
    SkAnimationState state(data.get());
    state.SetAnimation(0, data->FindAnimation("far"), true);
    // No Update is needed, because the timeline has a single key at time 0, position 0.8.
    state.Apply(s);
    s.UpdateWorldTransform();
    EXPECT_NEAR(a.worldX, 80.0f, 0.05f);
    EXPECT_NEAR(b.worldX, 100.0f, 0.05f);
    // The 14 characters replaced are the text searched for. The first match is the line path, so
    // the bend path keeps its constant speed.
    const std::string uneven = std::string(json).replace(std::string(json).find("\"type\": \"path\""), 14,
                                                          "\"type\": \"path\", \"constantSpeed\": false");
    // This frees the first skeleton data, on which s and its state were built. From here on only t
    // and unevenState may be used.
    data = SkSkeletonData_Read(uneven, atlas, &why);
    ASSERT_NE(data, nullptr) << why;
    SkSkeleton t(data.get());
    t.SetSkin(data->defaultSkin);
    t.SetSlotsToSetupPose();
    SkAnimationState unevenState(data.get());
    unevenState.SetAnimation(0, data->FindAnimation("far"), true);
    unevenState.Apply(t);
    t.UpdateWorldTransform();
    // At 0.8 the curve through 0, 30, 70 and 100 gives 0.096 * 30 + 0.384 * 70 + 0.512 * 100 =
    // 2.88 + 26.88 + 51.2 = 80.96.
    EXPECT_NEAR(t.bones[1].worldX, 80.96f, 0.01f) << "80% of the parameter is not 80% of the way";

    // Two ways to spoil the line path: no length for its curve, or four vertices where the path
    // had six. Both must make the reader refuse the whole skeleton.
    for (const char* bad : {"\"lengths\": [100]", "\"vertexCount\": 6, \"vertices\": [-10, 0, 0, 0, 30, 0, 70, 0, 100, 0, 110, 0]"}) {
        std::string text = uneven;
        text.replace(text.find(bad), std::strlen(bad), std::string(bad).find("lengths") != std::string::npos
                                                             ? "\"lengths\": []"
                                                             : "\"vertexCount\": 4, \"vertices\": [0, 0, 1, 1, 2, 2, 3, 3]");
        EXPECT_EQ(SkSkeletonData_Read(text, atlas, &why), nullptr) << bad;
    }
}

// A pose made from the sprite's bytes as the container holds them; no room
// runs, so animations count 30 frames a second.
struct Pose {
    // The members are initialised in the order they are declared, not in the order of this list:
    // the scrambled bytes, then the sprite that reads them, then the pose that points at the
    // sprite. The declarations below must keep that order. No page image is given, as nothing is
    // drawn.
    Pose()
        : description(ScrambleSkeletonText(kSkeletonJson)),
          atlas(ScrambleSkeletonText(kAtlas)),
          sprite(description, atlas, {}, 40, 16),
          pose(&sprite, 0)
    {
    }
    // Bone 1 is the arm. The tests pose at x = 0, so this is the arm's slide itself, one unit for
    // each frame.
    float ArmX() const { return pose.Skeleton()->bones[1].worldX; }
    std::vector<uint8_t> description, atlas;
    CSkeletonSprite sprite;
    CSkeletonInstance pose;
};

TEST(SkeletonPose, StepsByFramesFlipsAndCopies)
{
    Pose p;
    ASSERT_TRUE(p.sprite.IsLoaded()) << p.sprite.Error();
    ASSERT_NE(p.pose.Skeleton(), nullptr);
    // The move animation lasts one second, which is 30 frames at the assumed rate.
    EXPECT_EQ(p.pose.GetTrackFrameCount(0), 30);
    struct Step {
        int32_t frame;
        float xscale;
        float armX;
        const char* what;
    };
    // Each row goes on from the state the row before it left, so the rows cannot be reordered. The
    // pose works out its time step from the change of frame: 15 to 14 is one frame back, but 29 to
    // 0 is taken as one frame forward and not 29 back.
    const Step steps[] = {
        {0, 1, 0, "the set-up pose at frame 0"},
        {15, 1, 15, "half the animation at frame 15"},
        {14, 1, 14, "a step back moves the time back one frame"},
        {29, 1, 29, "the last frame"},
        {0, 1, 0, "from the last frame to frame 0 is one frame forward, across the loop"},
        {2, 1, 2, "two frames on"},
        {1, 1, 1, "and one back"},
        {16, -1, -16, "a negative x scale flips the skeleton"},
    };
    for (const Step& s : steps) {
        p.pose.Update(s.frame, 0, 0, s.xscale, 1, 0, nullptr);
        EXPECT_NEAR(p.ArmX(), s.armX, 1e-3) << s.what;
    }
    // The flip is kept apart from the root bone's own scale, so the bone can be read back
    // unchanged.
    EXPECT_FLOAT_EQ(p.pose.Skeleton()->bones[0].scaleX, 1.0f) << "the root's scale stays positive";
    EXPECT_NEAR(p.pose.GetFrame(0), 16.0, 1e-3);

    p.pose.SetSkin("alt");
    // A null attachment name empties the slot, and its name then reads back as empty text.
    p.pose.SetAttachment("hand", nullptr, false);
    p.pose.SetMix("move", "still", 0.25f);
    // Copied after the changes above, so the copy has to carry over the skin, the emptied slot and
    // the animation, not just the sprite.
    const CSkeletonInstance copy(p.pose);
    EXPECT_EQ(copy.GetSkinName(), "alt");
    EXPECT_EQ(copy.GetAttachmentName("hand"), "");
    EXPECT_EQ(copy.GetAttachmentName("body"), "red");
    EXPECT_EQ(copy.GetAnimationName(0), "move");
    // Names that are not there change nothing.
    p.pose.SetAttachment("hand", "nothing", false);
    // The hand was empty before the unknown name was tried and must still be so; the set-up green
    // must not come back either.
    EXPECT_EQ(p.pose.GetAttachmentName("hand"), "");
    p.pose.SetAnimation("nothing");
    EXPECT_EQ(p.pose.GetAnimationName(0), "move");
    EXPECT_EQ(p.pose.GetAnimationFrameCount("nothing"), 0);
}

// The end-to-end game: a 96 x 64 window; "oSkel" animates at (20, 30),
// "oSkin" stays at frame 0 at (70, 30) in the "alt" skin without its hand.
struct SkeletonGame {
    // Must stay declared before shot, which is a reference into it made in the constructor's
    // initialiser list. The code objects are held by reference while more are added, so the
    // builder has to keep earlier ones in place.
    BytecodeGame game;
    int sprite = 0, skel = 0, skin = 0;
    BytecodeGame::Code& shot;

    SkeletonGame() : shot(game.AddCode("gml_Object_oShot_Draw_0"))
    {
        game.Header().windowWidth = 96;
        game.Header().windowHeight = 64;
        SpriteRecord record;
        record.name = "sSkel";
        record.width = record.height = 16;
        // Asks for precise collision, which the collision queries in the draw code rely on,
        // together with their own precise argument of 1.
        record.precise = true;
        SkeletonSpriteRecord s;
        s.description = kSkeletonJson;
        s.atlas = kAtlas;
        s.pageImage = PageImage();
        s.pageWidth = 40;
        s.pageHeight = 16;
        record.skeleton = s;
        sprite = game.AddSprite(record, {});

        BytecodeGame::Code& create = game.AddCode("gml_Object_oSkel_Create_0");
        S c(create);
        // The call leaves its result on the script stack and PrintLabelled takes it from there, so
        // the two must stay next to each other.
        const auto log = [&](const std::string& label, const std::string& function, const std::vector<S::Push>& args) {
            c.Call(function, args);
            PrintLabelled(create, label);
        };
        log("animation: ", "skeleton_animation_get", {});
        log("duration: ", "skeleton_animation_get_duration", {S::T("move")});
        log("frames: ", "skeleton_animation_get_frames", {S::T("move")});
        // Registered with two arguments, which it does not read.
        log("skin: ", "skeleton_skin_get", {S::R(0), S::R(0)});
        log("hand: ", "skeleton_attachment_get", {S::T("hand"), S::R(0)});
        log("bounds: ", "skeleton_get_num_bounds", {});
        // event_data's name, integer and string for each animation event.
        BytecodeGame::Code& event = game.AddCode("gml_Object_oSkel_Other_59");
        S e(event);
        for (const char* key : {"name", "integer", "string"}) {
            event.PushText(key);
            event.PushBuiltin("event_data");
            event.Call("ds_map_find_value", 2);
            PrintLabelled(event, std::string("event ") + key + ": ");
        }
        // The code registered for other event 59 runs when the animation reaches its event key,
        // and only while it runs does event_data hold the values read above.
        skel = game.AddObject("oSkel", {{ev_create, 0, create.Index()}, {ev_other, 59, event.Index()}});
        game.Object(skel).sprite = sprite;

        BytecodeGame::Code& skinCreate = game.AddCode("gml_Object_oSkin_Create_0");
        S k(skinCreate);
        k.Do("skeleton_skin_set", {S::T("alt"), S::R(0)});
        // The -1 takes the place of an attachment name and clears the slot.
        k.Do("skeleton_attachment_set", {S::T("hand"), S::R(-1)});
        // Without this the instance would animate as the other one does; at speed 0 it stays in
        // the set-up pose at frame 0.
        skinCreate.PushReal(0).PopBuiltin("image_speed");
        k.Call("skeleton_skin_get", {S::R(0), S::R(0)});
        PrintLabelled(skinCreate, "other skin: ");
        skin = game.AddObject("oSkin", {{ev_create, 0, skinCreate.Index()}});
        game.Object(skin).sprite = sprite;
    }

    // The controller: counts steps, and in its draw runs `atStep` for each
    // step number it is given.
    void Shoot(const std::vector<std::pair<int, std::function<void(S&, BytecodeGame::Code&)>>>& atStep)
    {
        BytecodeGame::Code& step = game.AddCode("gml_Object_oShot_Step_0");
        step.PushVar(kGlobal, "steps").PushInt(1).Add().PopVar(kGlobal, "steps");
        BytecodeGame::Code& create = game.AddCode("gml_Object_oShot_Create_0");
        create.PushInt(0).PopVar(kGlobal, "steps");
        // Writes the script form of "if steps == n, run the body" for each entry. The bodies run
        // now, while the code is being built, and emit instructions; what they emit runs later in
        // the game.
        for (const auto& [n, body] : atStep) {
            BytecodeBuilder& a = shot.Asm();
            // Each entry needs a label of its own, bound after the body, so that a step that does
            // not match jumps over just this body and goes on to the next test.
            const BytecodeBuilder::Label skip = a.NewLabel();
            shot.PushVar(kGlobal, "steps").PushReal(n).Compare(kEqual);
            a.Branch(OP_BF, skip);
            S s(shot);
            body(s, shot);
            a.Bind(skip);
        }
        const int shooter = game.AddObject("oShot", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}, {ev_draw, 0, shot.Index()}});
        // Lower depths are drawn later, so the controller draws after the two skeletons and its
        // screen_save finds them on the screen.
        game.Object(shooter).depth = -1000;
        const int room = game.AddRoom("rm_skeleton");
        game.Room(room).width = 96;
        game.Room(room).height = 64;
        game.Room(room).speed = 30;
        game.Room(room).showColour = true;
        game.AddInstance(room, shooter, 0, 0);
        // The id is kept because the collision functions answer with it. It is set here, so Shoot
        // has to be called before Run and before the expected log lines are made.
        skelId = game.AddInstance(room, skel, 20, 30);
        game.AddInstance(room, skin, 70, 30);
    }

    RunResult Run(TempFolder& data)
    {
        RunOptions options;
        // Sends the saved screenshots to the test's own folder, where ReadSavedPng looks for them.
        options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
        options.timeout = std::chrono::seconds(120);
        return RunRunner(game.Build(), options);
    }

    int skelId = 0;
};

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0x000000;

TEST(SkeletonRunner, DrawsPosesAnimatesAndDeliversItsEvent)
{
    // Step 2 shows a pose close to the set-up one. Step 20 is past the event at half a second,
    // frame 15, and before the loop starts again at 30, so the event must have come exactly once.
    SkeletonGame g;
    g.Shoot({{2, [](S& s, BytecodeGame::Code&) { s.Do("screen_save", {S::T("early.png")}); }},
             {20, [&](S& s, BytecodeGame::Code& code) {
                  s.Do("screen_save", {S::T("late.png")});
                  const auto log = [&](const std::string& label, const std::string& function, const std::vector<S::Push>& args) {
                      s.Call(function, args);
                      PrintLabelled(code, label);
                  };
                  // The root is at (20, 30), so the box covers x 12 to 28 and y 14 to 30. The
                  // point at y 25 is inside and the one at y 33 is below it.
                  log("point in: ", "collision_point", {S::R(20), S::R(25), S::R(g.skel), S::R(1), S::R(0)});
                  log("point out: ", "collision_point", {S::R(20), S::R(33), S::R(g.skel), S::R(1), S::R(0)});
                  // The rectangle reaches from x 0 to 14 and so crosses the left side at 12. The
                  // line after it runs from 16 to 24, inside the box without touching a side, and
                  // finds nothing.
                  log("rectangle across: ", "collision_rectangle", {S::R(0), S::R(20), S::R(14), S::R(22), S::R(g.skel), S::R(1), S::R(0)});
                  log("line inside: ", "collision_line", {S::R(16), S::R(20), S::R(24), S::R(20), S::R(g.skel), S::R(1), S::R(0)});
                  // Comes last, after the screenshot and the queries. If the game never got here,
                  // the run would go on until its timeout.
                  s.Do("game_end", {});
              }}});
    TempFolder data("zb_skeleton_runner");
    const RunResult run = g.Run(data);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    const std::string id = std::to_string(g.skelId);
    // The answer -4 is the script value noone, meaning no instance was hit.
    ExpectLogLines(run, {"animation: move", "duration: 1", "frames: 30", "skin: default", "hand: green", "bounds: 1", "other skin: alt",
                         "event name: hit", "event integer: 7", "event string: bang", "point in: " + id, "point out: -4",
                         "rectangle across: " + id, "line inside: -4"});
    // Searches again from just after the first match; a second one would mean the event fired
    // twice.
    EXPECT_EQ(run.log.find("event name: hit", run.log.find("event name: hit") + 1), std::string::npos)
        << "the event once in 20 frames of a 30-frame loop";

    PngPixels early, late;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "early.png", early));
    ASSERT_TRUE(ReadSavedPng(data.Path(), "late.png", late));
    // The body covers x 12 to 28 and y 14 to 30. The hand is 4 wide around (20, 40) and has moved
    // about a unit per step, so the pixel at x 21 is still on it at step 2.
    ExpectPixels(early, {
                            {13, 15, kRed, "the body's top-left, 8 above the root"},
                            {26, 28, kRed, "its bottom-right"},
                            {11, 20, kBlack, "and not left of it"},
                            {21, 39, kGreen, "the hand 10 below, near its set-up place"},
                            {64, 16, kBlue, "the other instance's body in the alt skin"},
                            {70, 39, kBlack, "and its hand cleared"},
                        });
    // About 20 frames at one unit each bring the hand near x = 40, clear of the pixel at 21 that
    // it covered before.
    ExpectPixels(late, {
                           {40, 39, kGreen, "the hand slid right with the animation"},
                           {21, 39, kBlack, "and gone from its set-up place"},
                           {20, 20, kRed, "the body stays"},
                       });
}

// The rig played by the runner in a 200 x 110 window, at 30 frames a second:
// "swap" at (25, 40), "bend" at (75, 40), "aim" at (125, 40), a fade from
// "slide" to "lift" over one second at (25, 80), and the rig added from the
// bundle folder with sprite_add and drawn by the controller with "aim" at
// (175, 40).
TEST(SkeletonRunner, TimelinesPoseTheRigAndAFadeShowsItsMiddle)
{
    BytecodeGame game;
    game.Header().windowWidth = 200;
    game.Header().windowHeight = 110;
    SpriteRecord record;
    record.name = "sRig";
    SkeletonSpriteRecord rig;
    rig.description = kRigJson;
    rig.atlas = kAtlas;
    rig.pageImage = PageImage();
    rig.pageWidth = 40;
    rig.pageHeight = 16;
    record.skeleton = rig;
    const int sprite = game.AddSprite(record, {});
    // A 2 x 2 white picture: 16 bytes of 255 are four RGBA pixels. It serves as the image for the
    // attachment made by script below.
    const int picture = game.AddPictureSprite("sPicture", 2, 2, EncodePng(2, 2, std::vector<uint8_t>(16, 255)));

    const int room = game.AddRoom("rm_rig");
    game.Room(room).width = 200;
    game.Room(room).height = 110;
    game.Room(room).speed = 30;
    game.Room(room).showColour = true;
    // Makes one object type for each animation, with a create event that starts it. The
    // animation's name is also part of the code and object names, so each name can be used once.
    const auto posed = [&](const std::string& animation, int32_t x, int32_t y) {
        BytecodeGame::Code& create = game.AddCode("gml_Object_o" + animation + "_Create_0");
        S(create).Do("skeleton_animation_set", {S::T(animation)});
        const int object = game.AddObject("o" + animation, {{ev_create, 0, create.Index()}});
        game.Object(object).sprite = sprite;
        game.AddInstance(room, object, x, y);
    };
    posed("swap", 25, 40);
    posed("bend", 75, 40);
    posed("aim", 125, 40);

    BytecodeGame::Code& fadeCreate = game.AddCode("gml_Object_oFade_Create_0");
    S f(fadeCreate);
    f.Do("skeleton_animation_set", {S::T("slide")});
    // The mix has to be set between the two animation calls: slide must be playing before the
    // change, and the change to lift reads the mix time when it is made.
    f.Do("skeleton_animation_mix", {S::T("slide"), S::T("lift"), S::R(1)});
    f.Do("skeleton_animation_set", {S::T("lift")});
    // Read after the change, so it tells the frames of lift: one second at 30 frames.
    fadeCreate.PushBuiltin("image_number");
    PrintLabelled(fadeCreate, "frames of lift: ");
    // Registered with one argument; the routine reads eight.
    f.Call("skeleton_attachment_create", {S::T("dot"), S::R(picture), S::R(0), S::R(0), S::R(0), S::R(1), S::R(1), S::R(0)});
    PrintLabelled(fadeCreate, "attachment made: ");
    const int fade = game.AddObject("oFade", {{ev_create, 0, fadeCreate.Index()}});
    game.Object(fade).sprite = sprite;
    game.AddInstance(room, fade, 25, 80);

    BytecodeGame::Code& create = game.AddCode("gml_Object_oShot_Create_0");
    S c(create);
    create.PushInt(0).PopVar(kGlobal, "steps");
    // Loads the rig while the game runs. It needs three files from the bundle: the JSON, the atlas
    // of the same base name, and the page that the atlas names, skel.png.
    c.Keep("added", "sprite_add", {S::T("rig.json"), S::R(0), S::R(0), S::R(0), S::R(0), S::R(0)});
    // There is no such file in the bundle, so the call must answer -1 and let the game go on.
    c.Call("sprite_add", {S::T("nothing.json"), S::R(0), S::R(0), S::R(0), S::R(0), S::R(0)});
    PrintLabelled(create, "missing added: ");
    c.Call("sprite_get_number", {S::G("added")});
    PrintLabelled(create, "added frames: ");
    BytecodeGame::Code& step = game.AddCode("gml_Object_oShot_Step_0");
    step.PushVar(kGlobal, "steps").PushInt(1).Add().PopVar(kGlobal, "steps");
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oShot_Draw_0");
    S d(draw);
    // Drawn in every draw event, before the screenshots taken further down in the same event, so
    // it is in both pictures.
    d.Do("draw_skeleton", {S::G("added"), S::T("aim"), S::T("default"), S::R(0), S::R(175), S::R(40), S::R(1), S::R(1), S::R(0),
                           S::R(0xFFFFFF), S::R(1)});
    // The fade starts when the instance is created and lasts 30 steps, so step 15 is its middle
    // and step 45 is well past its end.
    for (const auto& [n, file] : {std::pair{15, "middle.png"}, std::pair{45, "after.png"}}) {
        BytecodeBuilder& a = draw.Asm();
        const BytecodeBuilder::Label skip = a.NewLabel();
        draw.PushVar(kGlobal, "steps").PushReal(n).Compare(kEqual);
        a.Branch(OP_BF, skip);
        d.Do("screen_save", {S::T(file)});
        a.Bind(skip);
    }
    {
        // Written after the loop, so at step 45 the second screenshot is saved before the game is
        // told to end.
        BytecodeBuilder& a = draw.Asm();
        const BytecodeBuilder::Label skip = a.NewLabel();
        draw.PushVar(kGlobal, "steps").PushReal(45).Compare(kEqual);
        a.Branch(OP_BF, skip);
        d.Do("game_end", {});
        a.Bind(skip);
    }
    const int shot = game.AddObject("oShot", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}, {ev_draw, 0, draw.Index()}});
    game.Object(shot).depth = -1000;
    game.AddInstance(room, shot, 0, 0);

    TempFolder data("zb_skeleton_rig");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    options.timeout = std::chrono::seconds(120);
    const std::vector<uint8_t> page = PageImage();
    // The page is binary and holds zero bytes, so the string is made from the whole range; built
    // from a plain char pointer it would stop at the first zero.
    options.files = {{"rig.json", kRigJson}, {"rig.atlas", kAtlas}, {"skel.png", std::string(page.begin(), page.end())}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // The frame count of a skeleton sprite added at run time reads as 2147483647, the largest int,
    // and not as the length of some animation.
    ExpectLogLines(run, {"frames of lift: 30", "attachment made: 1", "missing added: -1", "added frames: 2147483647"});

    PngPixels middle, after;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "middle.png", middle));
    ASSERT_TRUE(ReadSavedPng(data.Path(), "after.png", after));
    // Half-way, slide gives 30 * 0.5 = 15 to the right and lift gives 15 up, and the hand is 20
    // along the arm: 25 + 15 + 20 = 60 and 80 - 15 = 65. Slide alone would put it at 25 + 30 + 20
    // = 75. The bent patch has its centre at 75 - 10 = 65 and 40 - 10 = 30.
    ExpectPixels(middle, {
                             {25, 40, kBlue, "swap: the blue square drawn over the red one"},
                             {75, 40, kRed, "elsewhere the red square stays on top"},
                             {14, 40, kGreen, "the patch at its set-up place"},
                             {63, 29, kGreen, "bend: the patch lifted by 10"},
                             {63, 40, kBlack, "and gone from its set-up place"},
                             {95, 40, kGreen, "without the IK the hand at the arm's end"},
                             {125, 20, kGreen, "aim: the IK turns the arm up to its target"},
                             {145, 40, kBlack, "and the hand is not at the arm's rest"},
                             {175, 20, kGreen, "the rig added from the bundle, drawn aiming"},
                             {175, 40, kRed, "with its squares"},
                             {60, 65, kGreen, "half-way through the fade: the hand 35 right and 15 up"},
                             {75, 80, kBlack, "not where the old animation alone put it"},
                         });
    // With lift alone the hand is at 25 + 20 = 45 and 80 - 30 = 50.
    ExpectPixels(after, {
                            {45, 50, kGreen, "after the fade: only lift, the hand 20 right and 30 up"},
                            {60, 65, kBlack, "and no longer in the middle"},
                        });
}

}  // namespace
