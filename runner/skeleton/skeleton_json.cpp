/*
 * Turns atlas text and skeleton JSON into plain data for animating: SkAtlas_Read must run first,
 * because each region, mesh and linked mesh attachment looks up its picture in the finished atlas
 * by path. SkSkeletonData_Read then parses the JSON and hands one Reader through ReadAll, which
 * resolves names to indexes section by section, so each section is read after those it refers to.
 * A failing step stores its reason in the Reader and returns false, and that false passes straight
 * up to a null result. Linked meshes are queued while skins are read and completed before
 * animations, whose deform keys need the final vertex counts.
 */
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "runner/skeleton/skeleton_data.h"

// Reading the atlas text (pages, each a name line and its settings, then its
// regions, each a name line and indented settings) and the skeleton JSON
// through json-c. Skins come in either of the two published shapes: an
// object of skins by name, or an array of skins each with a name and its
// attachments. Curves come as "stepped", as an array of four numbers, or as
// a number with "c2", "c3" and "c4" beside it.

namespace {

// Strips spaces, tabs and the carriage return that a Windows line ending leaves behind after
// std::getline. A line of nothing else becomes empty, which SkAtlas_Read takes as the end of a
// page.
std::string Trim(const std::string& s)
{
    const size_t start = s.find_first_not_of(" \t\r");
    if (start == std::string::npos) return "";
    const size_t end = s.find_last_not_of(" \t\r");
    return s.substr(start, end - start + 1);
}

// Splits at commas, so "10, 20" gives 10 and 20. Text that is not a number gives 0 and an empty
// value gives no numbers at all, which is why SkAtlas_Read checks the count before it indexes the
// result.
std::vector<int32_t> Numbers(const std::string& value)
{
    std::vector<int32_t> out;
    std::stringstream in(value);
    std::string part;
    while (std::getline(in, part, ',')) out.push_back(static_cast<int32_t>(std::strtol(Trim(part).c_str(), nullptr, 10)));
    return out;
}

// Lets a unique_ptr own the parsed root. json_object_put drops that one reference, and the whole
// tree goes with it, so pointers from Get must not be kept past the root's life.
struct JsonDeleter {
    void operator()(json_object* o) const { json_object_put(o); }
};

// Returns a borrowed pointer, or null when o is null, is not an object or lacks the key. json-c
// represents a JSON null as a null pointer, so an explicit null reads just like a missing key.
// Because null goes in and comes out quietly, calls can be nested without checks between them.
json_object* Get(json_object* o, const char* key)
{
    json_object* out = nullptr;
    return o != nullptr && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &out) ? out : nullptr;
}

// Only real JSON numbers count: a number written as a string, such as "5", gives the fallback, as
// a missing key does.
float Num(json_object* o, const char* key, float fallback)
{
    json_object* v = Get(o, key);
    if (v == nullptr || !(json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int))) return fallback;
    return static_cast<float>(json_object_get_double(v));
}

// Takes a fraction too and cuts it, so 2.9 reads as 2. Values of another type give the fallback.
int32_t Int(json_object* o, const char* key, int32_t fallback)
{
    json_object* v = Get(o, key);
    if (v == nullptr || !(json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int))) return fallback;
    return json_object_get_int(v);
}

// A value that is present but is not a string gives the fallback, so a caller cannot tell it from
// a missing one.
std::string Str(json_object* o, const char* key, const std::string& fallback = "")
{
    json_object* v = Get(o, key);
    return v != nullptr && json_object_is_type(v, json_type_string) ? json_object_get_string(v) : fallback;
}

// "rrggbbaa" hex.
SkColour Colour(const std::string& hex)
{
    // Text shorter than eight digits keeps the default colour. Otherwise each pair of digits
    // becomes a fraction of 255: "ff8000ff" gives 1, 128/255 or about 0.502, 0 and 1. Digits past
    // the eighth are ignored.
    SkColour c;
    if (hex.size() < 8) return c;
    auto byte = [&](size_t at) { return static_cast<float>(std::strtol(hex.substr(at, 2).c_str(), nullptr, 16)) / 255.0f; };
    c = {byte(0), byte(2), byte(4), byte(6)};
    return c;
}

// Keeps one entry per array element, so positions in the result match those in the file; a null
// element becomes 0 instead of being left out. Anything but an array gives an empty list, the same
// as an empty array.
std::vector<float> Floats(json_object* array)
{
    std::vector<float> out;
    if (array == nullptr || !json_object_is_type(array, json_type_array)) return out;
    const size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<float>(json_object_get_double(json_object_array_get_idx(array, i))));
    return out;
}

// A number read as an index below limit; false for anything else (a
// fraction is cut, as the published reader does, but no value outside
// int32 is ever converted).
bool AsIndex(float value, size_t limit, int32_t& out)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // too. The largest int32 becomes 2^31 as a float, so a value strictly below it converts
    // without overflow. With a limit of 5, 4.9 gives 4 while 5 and -0.5 are refused; a limit of 0
    // accepts nothing.
    if (!(value >= 0.0f) || value >= static_cast<float>(limit) || value >= 2147483647.0f) return false;
    out = static_cast<int32_t>(value);
    return static_cast<size_t>(out) < limit;
}

// Numbers and strings are not read as flags: a 0 or a "false" gives the fallback.
bool Bool(json_object* o, const char* key, bool fallback)
{
    json_object* v = Get(o, key);
    return v != nullptr && json_object_is_type(v, json_type_boolean) ? json_object_get_boolean(v) != 0 : fallback;
}

// The bones an array of names gives, each of which must exist.
bool BoneList(const SkSkeletonData& data, json_object* names, std::vector<int32_t>& out)
{
    // An empty array succeeds with no bones, so a caller that needs at least one must check for
    // itself, as the IK constraints do. On failure out may already hold the bones found before the
    // bad name.
    if (names == nullptr || !json_object_is_type(names, json_type_array)) return false;
    const size_t n = json_object_array_length(names);
    for (size_t i = 0; i < n; ++i) {
        json_object* name = json_object_array_get_idx(names, i);
        if (name == nullptr || !json_object_is_type(name, json_type_string)) return false;
        const int32_t bone = data.FindBone(json_object_get_string(name));
        if (bone < 0) return false;
        out.push_back(bone);
    }
    return true;
}

// Reads the easing that a key carries, in the form SkCurve::Apply expects: kind 1 is stepped and
// kind 2 is a bezier with c holding x1, y1, x2, y2. A missing curve, an unknown word or an array
// shorter than four leaves the default curve.
SkCurve Curve(json_object* key)
{
    SkCurve curve;
    json_object* c = Get(key, "curve");
    if (c == nullptr) return curve;
    if (json_object_is_type(c, json_type_string)) {
        if (std::string(json_object_get_string(c)) == "stepped") curve.kind = 1;
        return curve;
    }
    if (json_object_is_type(c, json_type_array)) {
        const std::vector<float> v = Floats(c);
        // Four numbers are needed because the copy below reads exactly that many; further ones are
        // ignored.
        if (v.size() >= 4) {
            curve.kind = 2;
            std::copy(v.begin(), v.begin() + 4, curve.c);
        }
        return curve;
    }
    // What is left is the single-number form, where "curve" itself is x1. With "curve" 0.5 and
    // nothing beside it, the control points are (0.5, 0) and (1, 1).
    curve.kind = 2;
    curve.c[0] = static_cast<float>(json_object_get_double(c));
    curve.c[1] = Num(key, "c2", 0);
    curve.c[2] = Num(key, "c3", 1);
    curve.c[3] = Num(key, "c4", 1);
    return curve;
}

// Draw-order and deform keys each hold a whole array however little the
// file gives, so a small file could ask for a great deal; the values all
// keys hold together are capped.
constexpr size_t kMaxKeyValues = size_t{1} << 25;

// A linked mesh waits for its parent mesh, which may be in a skin read later.
struct LinkedMesh {
    // Shares ownership with the skin entry, so filling the mesh in here also fills the one the
    // skin holds.
    std::shared_ptr<SkAttachment> mesh;
    // Points into the atlas's region list, which stays unchanged while the skeleton is read.
    const SkAtlasRegion* region;
    // The parent is looked up in this same slot, whatever skin it is in.
    int32_t slot;
    // An empty skin name means the default skin.
    std::string skin, parent;
    bool inheritDeform;
};

// The state that one read carries through all the functions below. It only refers to the atlas and
// the skeleton data, so both must outlive it.
struct Reader {
    const SkAtlas& atlas;
    SkSkeletonData& data;
    std::string why;
    std::vector<LinkedMesh> linked;
    // A running total across all animations; it is not reset between timelines.
    size_t keyValues = 0;
    // Call this before allocating the array, so that a file over the cap is refused before the
    // memory is asked for.
    bool Spend(size_t values)
    {
        keyValues += values;
        return keyValues <= kMaxKeyValues;
    }
    // Returns false so that a caller can record the reason and leave in one statement. Since
    // callers stop at once, the reason kept is that of the step that failed first.
    bool Fail(std::string reason)
    {
        why = std::move(reason);
        return false;
    }
};

// Weighted vertices: per vertex a bone count, then (bone, x, y, weight) each.
bool ReadVertices(Reader& r, json_object* o, int32_t count, SkAttachment& a)
{
    const std::vector<float> v = Floats(Get(o, "vertices"));
    // Checked before the count is turned into an unsigned size. The upper bound also keeps mesh
    // indexes within 0 to 65535, the range of the uint16 they are stored in.
    if (count < 0 || count > 65536) return r.Fail("attachment " + a.name + " has a vertex count out of range");
    a.vertexCount = count;
    // Exactly two numbers per vertex means plain x, y pairs. The bone list is then left empty, and
    // DeformLength and ReadDeform use that to tell the two layouts apart.
    if (v.size() == static_cast<size_t>(count) * 2) {
        a.vertices = v;
        return true;
    }
    // Walks the weighted layout. A vertex held by bones 0 and 3 takes nine numbers: 2, then 0, x,
    // y, weight, then 3, x, y, weight. They are stored as 2, 0, 3 in bones and as two triples in
    // weights, so both lists must be walked together later.
    size_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (at >= v.size()) return r.Fail("attachment " + a.name + " has too few vertices");
        int32_t bones = 0;
        // The bone count is bounded by the array's length first, and then all four numbers of each
        // bone must still be there, so the inner loop can read v[at] to v[at + 3] without checks
        // of its own.
        if (!AsIndex(v[at++], v.size(), bones) || at + static_cast<size_t>(bones) * 4 > v.size()) {
            return r.Fail("attachment " + a.name + " has too few vertices");
        }
        a.bones.push_back(bones);
        for (int32_t b = 0; b < bones; ++b) {
            int32_t bone = 0;
            // The limit is the number of bones read, which is why ReadAll finishes the bones
            // before any skin.
            if (!AsIndex(v[at], r.data.bones.size(), bone)) return r.Fail("attachment " + a.name + " names a missing bone");
            a.bones.push_back(bone);
            a.weights.insert(a.weights.end(), {v[at + 1], v[at + 2], v[at + 3]});
            at += 4;
        }
    }
    return true;
}

// The mesh's uvs on its page, from its uvs inside its region.
void MeshUVs(SkAttachment& a, const SkAtlasRegion& region)
{
    a.page = region.page;
    // Cleared so that the result always matches regionUVs pair for pair, however often this is
    // called.
    a.meshUVs.clear();
    for (size_t i = 0; i + 1 < a.regionUVs.size(); i += 2) {
        const float u = a.regionUVs[i], v = a.regionUVs[i + 1];
        // A rotated region lies on its side on the page, so the mesh's v runs along the page's u
        // and its u runs backwards along the page's v. The mesh's upper-left corner (0, 0) lands
        // on (region.u, region.v2), the same corner SkRegion_Set gives a rotated region.
        if (region.rotate) {
            a.meshUVs.push_back(region.u + v * (region.u2 - region.u));
            a.meshUVs.push_back(region.v + (1 - u) * (region.v2 - region.v));
        } else {
            a.meshUVs.push_back(region.u + u * (region.u2 - region.u));
            a.meshUVs.push_back(region.v + v * (region.v2 - region.v));
        }
    }
}

// Builds one attachment and passes it out only when it is complete, so out stays as it was on
// failure. The name argument is the key in the skin; the attachment's own "name" may differ, and
// "path", which finds the region, falls back to that own name.
bool ReadAttachment(Reader& r, int32_t slot, const std::string& name, json_object* o, std::shared_ptr<SkAttachment>& out)
{
    auto a = std::make_shared<SkAttachment>();
    a->name = Str(o, "name", name);
    a->path = Str(o, "path", a->name);
    const std::string type = Str(o, "type", "region");
    a->colour = Colour(Str(o, "color", "ffffffff"));
    if (type == "region") {
        a->type = SkAttachmentType::Region;
        a->x = Num(o, "x", 0);
        a->y = Num(o, "y", 0);
        a->scaleX = Num(o, "scaleX", 1);
        a->scaleY = Num(o, "scaleY", 1);
        a->rotation = Num(o, "rotation", 0);
        a->width = Num(o, "width", 32);
        a->height = Num(o, "height", 32);
        const SkAtlasRegion* region = r.atlas.Find(a->path);
        if (region == nullptr) return r.Fail("region not found in atlas: " + a->path + " (region attachment: " + name + ")");
        // Placement, size and scale must already be set, since this works out the corner positions
        // from them.
        SkRegion_Set(*a, *region);
    } else if (type == "mesh") {
        a->type = SkAttachmentType::Mesh;
        a->regionUVs = Floats(Get(o, "uvs"));
        // A mesh has no vertex count of its own in the file: the number of uv pairs decides it,
        // and the vertices must then agree.
        const int32_t count = static_cast<int32_t>(a->regionUVs.size() / 2);
        if (!ReadVertices(r, o, count, *a)) return false;
        for (const float t : Floats(Get(o, "triangles"))) {
            int32_t index = 0;
            if (!AsIndex(t, static_cast<size_t>(count), index)) return r.Fail("mesh " + name + " has a triangle past its vertices");
            a->triangles.push_back(static_cast<uint16_t>(index));
        }
        // Drops an unfinished triangle at the end, so 8 indexes become 6 and the list can be read
        // in threes.
        a->triangles.resize(a->triangles.size() / 3 * 3);
        const SkAtlasRegion* region = r.atlas.Find(a->path);
        if (region == nullptr) return r.Fail("region not found in atlas: " + a->path + " (mesh attachment: " + name + ")");
        MeshUVs(*a, *region);
    } else if (type == "linkedmesh") {
        // Its vertices come from its parent once every skin is read.
        a->type = SkAttachmentType::Mesh;
        const SkAtlasRegion* region = r.atlas.Find(a->path);
        if (region == nullptr) return r.Fail("region not found in atlas: " + a->path + " (linked mesh: " + name + ")");
        // The queue keeps a shared pointer to the same object that is handed out below, so the
        // skin holds the mesh at once and ResolveLinkedMeshes completes it later. The deform flag
        // is looked for as "deform", then as "ffd", and is on when neither is there.
        r.linked.push_back({a, region, slot, Str(o, "skin"), Str(o, "parent"), Bool(o, "deform", Bool(o, "ffd", true))});
    } else if (type == "path") {
        a->type = SkAttachmentType::Path;
        a->closed = Bool(o, "closed", false);
        a->constantSpeed = Bool(o, "constantSpeed", true);
        const int32_t count = Int(o, "vertexCount", 0);
        // A path point is three vertices: the point and its two curve handles. Counts are
        // therefore multiples of three.
        if (count % 3 != 0) return r.Fail("path " + name + " has a vertex count that is not whole points");
        if (!ReadVertices(r, o, count, *a)) return false;
        a->lengths = Floats(Get(o, "lengths"));
        // One length per curve: a point fewer than the points when open.
        const size_t curves = static_cast<size_t>(count / 3) - (a->closed || count == 0 ? 0 : 1);
        // An open path needs two points to have a curve and a closed one needs a single point. The
        // stored lengths are only demanded when constantSpeed is off.
        if (count / 3 < (a->closed ? 1 : 2) || (!a->constantSpeed && a->lengths.size() < curves)) {
            return r.Fail("path " + name + " has too few points or lengths");
        }
    } else if (type == "boundingbox") {
        a->type = SkAttachmentType::BoundingBox;
        if (!ReadVertices(r, o, Int(o, "vertexCount", 0), *a)) return false;
    } else {
        // An unknown type is kept as a bare entry and does not fail the read. Deform timelines
        // refuse such an attachment.
        a->type = SkAttachmentType::Other;
    }
    out = std::move(a);
    return true;
}

// {slot: {attachment name: attachment}}
bool ReadSkinAttachments(Reader& r, SkSkin& skin, json_object* slots)
{
    // A skin without attachments is valid and simply stays empty.
    if (slots == nullptr || !json_object_is_type(slots, json_type_object)) return true;
    json_object_object_foreach(slots, slotName, attachments) {
        const int32_t slot = r.data.FindSlot(slotName);
        if (slot < 0) return r.Fail(std::string("skin ") + skin.name + " names a missing slot " + slotName);
        if (!json_object_is_type(attachments, json_type_object)) continue;
        json_object_object_foreach(attachments, name, value) {
            // The entry is filed under the skin's key, not the attachment's own name, because
            // slots, linked meshes and deform timelines look it up by that key.
            SkSkinEntry entry{slot, name, nullptr};
            if (!ReadAttachment(r, slot, name, value, entry.attachment)) return false;
            skin.entries.push_back(std::move(entry));
        }
    }
    return true;
}

// A draw-order key: offsets [{slot, offset}] in slot order move those
// slots; the others keep their order in the places left. The result must
// be a permutation of the slots.
bool ReadDrawOrder(Reader& r, json_object* offsets, std::vector<int32_t>& order)
{
    // The list maps each place to the slot drawn there. It stays empty when the key has no
    // offsets, and such a key costs nothing against the cap.
    order.clear();
    if (offsets == nullptr || !json_object_is_type(offsets, json_type_array)) return true;
    const auto slots = static_cast<int32_t>(r.data.slots.size());
    if (!r.Spend(r.data.slots.size())) return r.Fail("the skeleton's animations hold too many keys");
    const size_t n = json_object_array_length(offsets);
    if (n > static_cast<size_t>(slots)) return r.Fail("a draw-order key moves more slots than there are");
    // -1 marks a place not yet taken, which both detects two slots sent to one place and shows the
    // last loop what to fill.
    order.assign(static_cast<size_t>(slots), -1);
    // Holds, in ascending order, the slots that no offset mentions. With four slots and slot 0
    // moved by 2, it ends as 1, 2, 3 and place 2 holds slot 0; filling from the back then gives 1,
    // 2, 0, 3.
    std::vector<int32_t> unchanged;
    int32_t original = 0;
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(offsets, i);
        const int32_t slot = r.data.FindSlot(Str(o, "slot"));
        if (slot < 0) return r.Fail("draw-order slot not found: " + Str(o, "slot"));
        // A slot listed twice is caught here too, since original has already moved past it. Slots
        // must rise through the list because original only counts upwards.
        if (slot < original) return r.Fail("a draw-order key lists its slots out of order");
        while (original != slot) unchanged.push_back(original++);
        // The sum is made in 64 bits so that an extreme offset cannot overflow before the range is
        // checked.
        const int64_t to = int64_t{original} + Int(o, "offset", 0);
        if (to < 0 || to >= slots || order[static_cast<size_t>(to)] != -1) return r.Fail("a draw-order key moves a slot outside the order");
        order[static_cast<size_t>(to)] = original++;
    }
    while (original < slots) unchanged.push_back(original++);
    // Goes from the last place to the first and takes slots from the back of the list, which keeps
    // the unmoved slots in their former order.
    for (size_t i = order.size(); i-- > 0;) {
        if (order[i] != -1) continue;
        if (unchanged.empty()) return r.Fail("a draw-order key leaves a place empty");
        order[i] = unchanged.back();
        unchanged.pop_back();
    }
    return true;
}

// The length of a deform key's vertex array: two per weight entry when
// the attachment is weighted, else two per vertex.
size_t DeformLength(const SkAttachment& a) { return a.bones.empty() ? a.vertices.size() : a.weights.size() / 3 * 2; }

// A deform key: offsets from the set-up vertices, from "offset" on; absent
// values keep the set-up vertices.
bool ReadDeform(Reader& r, json_object* k, const SkAttachment& a, std::vector<float>& out)
{
    // A linked mesh has vertices by now, because animations are read after ResolveLinkedMeshes;
    // before that its length would be 0.
    const size_t length = DeformLength(a);
    if (!r.Spend(length)) return r.Fail("the skeleton's animations hold too many keys");
    out.assign(length, 0.0f);
    const std::vector<float> values = Floats(Get(k, "vertices"));
    const int32_t offset = Int(k, "offset", 0);
    // The offset is tested against the length first, so that the unsigned subtraction cannot wrap.
    // With a length of 8 and an offset of 6, at most two values fit.
    if (offset < 0 || static_cast<size_t>(offset) > length || values.size() > length - static_cast<size_t>(offset)) {
        return r.Fail("a deform key of " + a.name + " has more vertices than its attachment");
    }
    std::copy(values.begin(), values.end(), out.begin() + offset);
    // Unweighted keys end as absolute positions. Weighted keys stay as offsets, two for each bone
    // influence, so whoever applies them must treat the two layouts differently.
    if (a.bones.empty()) {
        for (size_t i = 0; i < length; ++i) out[i] += a.vertices[i];
    }
    return true;
}

// Fills t with its keys in time order. The type must be set before the call, and for Deform the
// attachment too, since it is dereferenced here. Keys that are missing or not an array leave the
// timeline empty without failing.
bool ReadTimelineKeys(Reader& r, json_object* keys, SkTimeline& t)
{
    if (keys == nullptr || !json_object_is_type(keys, json_type_array)) return true;
    const size_t n = json_object_array_length(keys);
    for (size_t i = 0; i < n; ++i) {
        json_object* k = json_object_array_get_idx(keys, i);
        SkKey key;
        key.time = Num(k, "time", 0);
        // NaN has no place in an ordering, so one such time would break the sort below; an
        // infinite one would make the animation's duration infinite.
        if (!std::isfinite(key.time)) return r.Fail("a key's time is not a number");
        key.curve = Curve(k);
        switch (t.type) {
        // The angle may be stored under either name; "angle" wins when both are there.
        case SkTimelineType::Rotate: key.v[0] = Num(k, "angle", Num(k, "value", 0)); break;
        case SkTimelineType::Translate:
        case SkTimelineType::Shear:
            key.v[0] = Num(k, "x", 0);
            key.v[1] = Num(k, "y", 0);
            break;
        case SkTimelineType::Scale:
            // Scale is a factor, so an axis left out means 1, where translate and shear use 0.
            key.v[0] = Num(k, "x", 1);
            key.v[1] = Num(k, "y", 1);
            break;
        // A missing or null name becomes an empty string, so the key is kept and not dropped.
        case SkTimelineType::Attachment: key.name = Str(k, "name"); break;
        case SkTimelineType::Colour: {
            const SkColour c = Colour(Str(k, "color", "ffffffff"));
            key.v[0] = c.r;
            key.v[1] = c.g;
            key.v[2] = c.b;
            key.v[3] = c.a;
            break;
        }
        case SkTimelineType::Ik:
            key.v[0] = Num(k, "mix", 1);
            // Stored as a sign, so that the bend direction fits among the float values.
            key.v[1] = Bool(k, "bendPositive", true) ? 1.0f : -1.0f;
            key.v[2] = Num(k, "softness", 0);
            break;
        case SkTimelineType::Transform:
            key.v[0] = Num(k, "rotateMix", 1);
            key.v[1] = Num(k, "translateMix", 1);
            key.v[2] = Num(k, "scaleMix", 1);
            key.v[3] = Num(k, "shearMix", 1);
            break;
        case SkTimelineType::PathPosition: key.v[0] = Num(k, "position", 0); break;
        case SkTimelineType::PathSpacing: key.v[0] = Num(k, "spacing", 0); break;
        case SkTimelineType::PathMix:
            key.v[0] = Num(k, "rotateMix", 1);
            key.v[1] = Num(k, "translateMix", 1);
            break;
        case SkTimelineType::DrawOrder:
            if (!ReadDrawOrder(r, Get(k, "offsets"), key.drawOrder)) return false;
            break;
        case SkTimelineType::Deform:
            if (!ReadDeform(r, k, *t.attachment, key.deform)) return false;
            break;
        case SkTimelineType::Event: {
            const std::string name = Str(k, "name");
            bool found = false;
            for (size_t e = 0; e < r.data.events.size(); ++e) {
                if (r.data.events[e].name == name) {
                    key.event = static_cast<int32_t>(e);
                    found = true;
                }
            }
            if (!found) return r.Fail("event not found: " + name);
            // The event's own values stand in for whatever the key leaves out, so events must be
            // read before animations.
            const SkEventData& e = r.data.events[static_cast<size_t>(key.event)];
            key.intValue = Int(k, "int", e.intValue);
            key.floatValue = Num(k, "float", e.floatValue);
            // Records whether the key has a string entry of its own, which stringValue alone
            // cannot show once the event's default has been filled in.
            key.hasString = Get(k, "string") != nullptr;
            key.stringValue = Str(k, "string", e.stringValue);
            break;
        }
        }
        t.keys.push_back(std::move(key));
    }
    // Being stable, the sort keeps keys that share a time in file order. Sorted keys also let the
    // callers take the last key's time as the timeline's end.
    std::stable_sort(t.keys.begin(), t.keys.end(), [](const SkKey& a, const SkKey& b) { return a.time < b.time; });
    return true;
}

// Reads each group of timelines, turning bone, slot, constraint and skin names into indexes. A
// name that does not exist fails the whole read. The animation joins the skeleton only at the end,
// so a failed one is never added.
bool ReadAnimation(Reader& r, const std::string& name, json_object* o)
{
    SkAnimation animation;
    animation.name = name;
    // Reads one timeline and appends it only if it has keys, so an absent section adds nothing and
    // still succeeds. The duration grows to the latest last key: timelines ending at 1.5 and 2
    // give 2.
    const auto add = [&](SkTimelineType type, int32_t target, json_object* keys) {
        SkTimeline t;
        t.type = type;
        t.target = target;
        if (!ReadTimelineKeys(r, keys, t)) return false;
        if (!t.keys.empty()) {
            animation.duration = std::max(animation.duration, t.keys.back().time);
            animation.timelines.push_back(std::move(t));
        }
        return true;
    };
    if (json_object* bones = Get(o, "bones"); bones != nullptr && json_object_is_type(bones, json_type_object)) {
        json_object_object_foreach(bones, boneName, timelines) {
            const int32_t bone = r.data.FindBone(boneName);
            if (bone < 0) return r.Fail(std::string("animation ") + name + " names a missing bone " + boneName);
            const std::pair<const char*, SkTimelineType> kinds[] = {{"rotate", SkTimelineType::Rotate},
                                                                    {"translate", SkTimelineType::Translate},
                                                                    {"scale", SkTimelineType::Scale},
                                                                    {"shear", SkTimelineType::Shear}};
            for (const auto& [key, type] : kinds) {
                if (!add(type, bone, Get(timelines, key))) return false;
            }
        }
    }
    if (json_object* slots = Get(o, "slots"); slots != nullptr && json_object_is_type(slots, json_type_object)) {
        json_object_object_foreach(slots, slotName, timelines) {
            const int32_t slot = r.data.FindSlot(slotName);
            if (slot < 0) return r.Fail(std::string("animation ") + name + " names a missing slot " + slotName);
            if (!add(SkTimelineType::Attachment, slot, Get(timelines, "attachment"))) return false;
            if (!add(SkTimelineType::Colour, slot, Get(timelines, "color"))) return false;
        }
    }
    // Handles the constraint kinds that map a name directly to a list of keys. The lookup is
    // passed in, because each kind has its own list with its own indexes.
    const auto constraintTimelines = [&](const char* key, SkTimelineType type, auto find) {
        json_object* all = Get(o, key);
        if (all == nullptr || !json_object_is_type(all, json_type_object)) return true;
        json_object_object_foreach(all, constraintName, keys) {
            const int32_t index = find(std::string(constraintName));
            if (index < 0) return r.Fail(std::string("animation ") + name + " names a missing constraint " + constraintName);
            if (!add(type, index, keys)) return false;
        }
        return true;
    };
    // Makes a lookup by name over one constraint list. It holds the list by reference, and the
    // lists are complete by now and do not change while animations are read.
    const auto findIn = [](const auto& list) {
        return [&list](const std::string& n) {
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i].name == n) return static_cast<int32_t>(i);
            }
            return -1;
        };
    };
    if (!constraintTimelines("ik", SkTimelineType::Ik, findIn(r.data.ikConstraints))) return false;
    if (!constraintTimelines("transform", SkTimelineType::Transform, findIn(r.data.transformConstraints))) return false;
    // {constraint: {position: keys, spacing: keys, mix: keys}}
    if (json_object* paths = Get(o, "paths"); paths != nullptr && json_object_is_type(paths, json_type_object)) {
        json_object_object_foreach(paths, constraintName, kinds) {
            const int32_t index = findIn(r.data.pathConstraints)(constraintName);
            if (index < 0) return r.Fail(std::string("animation ") + name + " names a missing constraint " + constraintName);
            if (!add(SkTimelineType::PathPosition, index, Get(kinds, "position")) || !add(SkTimelineType::PathSpacing, index, Get(kinds, "spacing")) ||
                !add(SkTimelineType::PathMix, index, Get(kinds, "mix"))) {
                return false;
            }
        }
    }
    json_object* drawOrder = Get(o, "drawOrder");
    if (drawOrder == nullptr) drawOrder = Get(o, "draworder");
    // Draw order and events concern the whole skeleton, so their target of 0 names no particular
    // slot or bone.
    if (!add(SkTimelineType::DrawOrder, 0, drawOrder)) return false;
    // {skin: {slot: {attachment: keys}}}
    json_object* deform = Get(o, "deform");
    if (deform == nullptr) deform = Get(o, "ffd");
    if (deform != nullptr && json_object_is_type(deform, json_type_object)) {
        json_object_object_foreach(deform, skinName, slots) {
            const int32_t skin = r.data.FindSkin(skinName);
            if (skin < 0) return r.Fail(std::string("deform skin not found: ") + skinName);
            if (!json_object_is_type(slots, json_type_object)) continue;
            json_object_object_foreach(slots, slotName, attachments) {
                const int32_t slot = r.data.FindSlot(slotName);
                if (slot < 0) return r.Fail(std::string("deform slot not found: ") + slotName);
                if (!json_object_is_type(attachments, json_type_object)) continue;
                json_object_object_foreach(attachments, attachmentName, keys) {
                    // A borrowed pointer to an attachment that the skin owns. It is stored in the
                    // timeline, so the skins must live as long as the animations and keep their
                    // attachments.
                    const SkAttachment* a = r.data.skins[static_cast<size_t>(skin)].Find(slot, attachmentName);
                    if (a == nullptr || (a->type != SkAttachmentType::Mesh && a->type != SkAttachmentType::BoundingBox &&
                                         a->type != SkAttachmentType::Path)) {
                        return r.Fail(std::string("deform attachment not found: ") + attachmentName);
                    }
                    // Built by hand instead of through add, because ReadDeform needs the
                    // attachment in place before the first key is read.
                    SkTimeline t;
                    t.type = SkTimelineType::Deform;
                    t.target = slot;
                    t.attachment = a;
                    if (!ReadTimelineKeys(r, keys, t)) return false;
                    if (!t.keys.empty()) {
                        animation.duration = std::max(animation.duration, t.keys.back().time);
                        animation.timelines.push_back(std::move(t));
                    }
                }
            }
        }
    }
    if (!add(SkTimelineType::Event, 0, Get(o, "events"))) return false;
    r.data.animations.push_back(std::move(animation));
    return true;
}

// Each linked mesh takes its parent's vertices and triangles with uvs on
// its own region; a parent that is itself linked is resolved first.
bool ResolveLinkedMeshes(Reader& r)
{
    // Each pass completes the meshes whose parent is ready. If A takes from B and B from an
    // ordinary mesh, A waits in the first pass while B is done, and A follows in the second.
    std::vector<bool> done(r.linked.size(), false);
    for (size_t remaining = r.linked.size(); remaining > 0;) {
        const size_t before = remaining;
        for (size_t i = 0; i < r.linked.size(); ++i) {
            if (done[i]) continue;
            const LinkedMesh& l = r.linked[i];
            // An empty name uses defaultSkin, which ReadAll must set before this call. It is -1
            // when there is no skin called "default", and that fails just below.
            const int32_t skin = l.skin.empty() ? r.data.defaultSkin : r.data.FindSkin(l.skin);
            if (skin < 0) return r.Fail("linked mesh skin not found: " + l.skin);
            const SkAttachment* parent = r.data.skins[static_cast<size_t>(skin)].Find(l.slot, l.parent);
            if (parent == nullptr || parent->type != SkAttachmentType::Mesh) return r.Fail("linked mesh parent not found: " + l.parent);
            bool waiting = false;
            // The parent is waited for while it is itself an unfinished linked mesh. A mesh that
            // names itself also waits, and so ends up in the cycle check.
            for (size_t j = 0; j < r.linked.size(); ++j) waiting = waiting || (!done[j] && r.linked[j].mesh.get() == parent);
            if (waiting) continue;
            SkAttachment& mesh = *l.mesh;
            mesh.vertexCount = parent->vertexCount;
            mesh.vertices = parent->vertices;
            mesh.bones = parent->bones;
            mesh.weights = parent->weights;
            mesh.regionUVs = parent->regionUVs;
            mesh.triangles = parent->triangles;
            // Must follow the copy of regionUVs, because the page uvs are worked out from them.
            MeshUVs(mesh, *l.region);
            // Chains are shortened to the mesh whose deform is really used, so a reader needs one
            // step only. If B does not inherit deform, a mesh linked to B stops at B and does not
            // go on to B's parent.
            if (l.inheritDeform) mesh.deformParent = parent->deformParent != nullptr ? parent->deformParent : parent;
            done[i] = true;
            --remaining;
        }
        // A full pass without progress means the meshes left wait on each other in a circle, and
        // further passes would never end.
        if (remaining == before) return r.Fail("linked meshes name each other as parents");
    }
    return true;
}

// Reads the sections in order of dependence: bones, IK and transform constraints, slots, path
// constraints that target slots, events, skins, linked meshes and at last animations. Moving a
// section ahead of one it looks names up in makes those lookups fail.
bool ReadAll(Reader& r, json_object* root)
{
    SkSkeletonData& d = r.data;
    json_object* bones = Get(root, "bones");
    const size_t boneCount = bones != nullptr && json_object_is_type(bones, json_type_array) ? json_object_array_length(bones) : 0;
    for (size_t i = 0; i < boneCount; ++i) {
        json_object* b = json_object_array_get_idx(bones, i);
        SkBoneData bone;
        bone.name = Str(b, "name");
        const std::string parent = Str(b, "parent");
        if (!parent.empty()) {
            // Only earlier bones can be found, so a parent's index is always below its child's.
            // One pass in index order therefore meets each parent before its children.
            bone.parent = d.FindBone(parent);
            if (bone.parent < 0) return r.Fail("parent bone not found: " + parent);
        } else if (i != 0) {
            return r.Fail("bone " + bone.name + " has no parent");
        }
        bone.length = Num(b, "length", 0);
        bone.x = Num(b, "x", 0);
        bone.y = Num(b, "y", 0);
        bone.rotation = Num(b, "rotation", 0);
        bone.scaleX = Num(b, "scaleX", 1);
        bone.scaleY = Num(b, "scaleY", 1);
        bone.shearX = Num(b, "shearX", 0);
        bone.shearY = Num(b, "shearY", 0);
        const std::pair<const char*, SkTransformMode> modes[] = {{"onlyTranslation", SkTransformMode::OnlyTranslation},
                                                                 {"noRotationOrReflection", SkTransformMode::NoRotationOrReflection},
                                                                 {"noScale", SkTransformMode::NoScale},
                                                                 {"noScaleOrReflection", SkTransformMode::NoScaleOrReflection}};
        // "normal" matches none of the listed words, so it leaves the bone's default mode, and so
        // does an unknown word.
        const std::string mode = Str(b, "transform", "normal");
        for (const auto& [text, value] : modes) {
            if (mode == text) bone.transformMode = value;
        }
        // The older form: two flags.
        if (!Bool(b, "inheritRotation", true)) bone.transformMode = SkTransformMode::NoRotationOrReflection;
        else if (!Bool(b, "inheritScale", true)) bone.transformMode = SkTransformMode::NoScale;
        d.bones.push_back(std::move(bone));
    }
    if (d.bones.empty()) return r.Fail("the skeleton has no bones");
    if (json_object* ik = Get(root, "ik"); ik != nullptr && json_object_is_type(ik, json_type_array)) {
        const size_t n = json_object_array_length(ik);
        for (size_t i = 0; i < n; ++i) {
            json_object* c = json_object_array_get_idx(ik, i);
            SkIkConstraintData data;
            data.name = Str(c, "name");
            data.order = Int(c, "order", 0);
            // BoneList comes first so that the indexes tested afterwards are known to exist.
            if (!BoneList(d, Get(c, "bones"), data.bones) || data.bones.empty() || data.bones.size() > 2) {
                return r.Fail("IK constraint " + data.name + " needs one or two bones that exist");
            }
            // The pair must be listed parent first, with no bone between the two.
            if (data.bones.size() == 2 && d.bones[static_cast<size_t>(data.bones[1])].parent != data.bones[0]) {
                return r.Fail("IK constraint " + data.name + ": its second bone is not a child of its first");
            }
            data.target = d.FindBone(Str(c, "target"));
            if (data.target < 0) return r.Fail("IK target bone not found: " + Str(c, "target"));
            data.mix = Num(c, "mix", 1);
            data.softness = Num(c, "softness", 0);
            data.bendDirection = Bool(c, "bendPositive", true) ? 1 : -1;
            data.compress = Bool(c, "compress", false);
            data.stretch = Bool(c, "stretch", false);
            data.uniform = Bool(c, "uniform", false);
            d.ikConstraints.push_back(std::move(data));
        }
    }
    if (json_object* tc = Get(root, "transform"); tc != nullptr && json_object_is_type(tc, json_type_array)) {
        const size_t n = json_object_array_length(tc);
        for (size_t i = 0; i < n; ++i) {
            json_object* c = json_object_array_get_idx(tc, i);
            SkTransformConstraintData data;
            data.name = Str(c, "name");
            data.order = Int(c, "order", 0);
            if (!BoneList(d, Get(c, "bones"), data.bones)) return r.Fail("transform constraint " + data.name + " names a missing bone");
            data.target = d.FindBone(Str(c, "target"));
            if (data.target < 0) return r.Fail("transform target bone not found: " + Str(c, "target"));
            data.offsetRotation = Num(c, "rotation", 0);
            data.offsetX = Num(c, "x", 0);
            data.offsetY = Num(c, "y", 0);
            data.offsetScaleX = Num(c, "scaleX", 0);
            data.offsetScaleY = Num(c, "scaleY", 0);
            data.offsetShearY = Num(c, "shearY", 0);
            data.rotateMix = Num(c, "rotateMix", 1);
            data.translateMix = Num(c, "translateMix", 1);
            data.scaleMix = Num(c, "scaleMix", 1);
            data.shearMix = Num(c, "shearMix", 1);
            data.local = Bool(c, "local", false);
            data.relative = Bool(c, "relative", false);
            d.transformConstraints.push_back(std::move(data));
        }
    }

    json_object* slots = Get(root, "slots");
    const size_t slotCount = slots != nullptr && json_object_is_type(slots, json_type_array) ? json_object_array_length(slots) : 0;
    for (size_t i = 0; i < slotCount; ++i) {
        json_object* s = json_object_array_get_idx(slots, i);
        SkSlotData slot;
        slot.name = Str(s, "name");
        slot.bone = d.FindBone(Str(s, "bone"));
        if (slot.bone < 0) return r.Fail("slot bone not found: " + Str(s, "bone"));
        slot.attachment = Str(s, "attachment");
        slot.colour = Colour(Str(s, "color", "ffffffff"));
        d.slots.push_back(std::move(slot));
    }
    if (json_object* pc = Get(root, "path"); pc != nullptr && json_object_is_type(pc, json_type_array)) {
        const size_t n = json_object_array_length(pc);
        for (size_t i = 0; i < n; ++i) {
            json_object* c = json_object_array_get_idx(pc, i);
            SkPathConstraintData data;
            data.name = Str(c, "name");
            data.order = Int(c, "order", 0);
            if (!BoneList(d, Get(c, "bones"), data.bones)) return r.Fail("path constraint " + data.name + " names a missing bone");
            // The target is a slot here, not a bone as in the other constraints, which is why this
            // section comes after the slots.
            data.target = d.FindSlot(Str(c, "target"));
            if (data.target < 0) return r.Fail("path target slot not found: " + Str(c, "target"));
            // Turns a word into its position in the list, so "chain" among the rotate modes gives
            // 1. The numbers depend on the order of the words; a missing or unknown word gives the
            // fallback.
            const auto mode = [&](const char* key, std::initializer_list<const char*> names, int32_t fallback) {
                const std::string text = Str(c, key);
                int32_t i = 0;
                for (const char* n : names) {
                    if (text == n) return i;
                    ++i;
                }
                return fallback;
            };
            data.positionMode = mode("positionMode", {"fixed", "percent"}, 1);
            data.spacingMode = mode("spacingMode", {"length", "fixed", "percent"}, 0);
            data.rotateMode = mode("rotateMode", {"tangent", "chain", "chainScale"}, 0);
            data.offsetRotation = Num(c, "rotation", 0);
            data.position = Num(c, "position", 0);
            data.spacing = Num(c, "spacing", 0);
            data.rotateMix = Num(c, "rotateMix", 1);
            data.translateMix = Num(c, "translateMix", 1);
            d.pathConstraints.push_back(std::move(data));
        }
    }
    // Each entry pairs a kind, 0 for IK, 1 for transform and 2 for path, with an index into that
    // kind's list. This gives three separate lists one common running order.
    for (size_t i = 0; i < d.ikConstraints.size(); ++i) d.constraintOrder.emplace_back(0, static_cast<int32_t>(i));
    for (size_t i = 0; i < d.transformConstraints.size(); ++i) d.constraintOrder.emplace_back(1, static_cast<int32_t>(i));
    for (size_t i = 0; i < d.pathConstraints.size(); ++i) d.constraintOrder.emplace_back(2, static_cast<int32_t>(i));
    const auto orderOf = [&d](const std::pair<int32_t, int32_t>& c) {
        const auto at = static_cast<size_t>(c.second);
        return c.first == 0 ? d.ikConstraints[at].order : c.first == 1 ? d.transformConstraints[at].order : d.pathConstraints[at].order;
    };
    // Equal orders keep the sequence in which they were added: IK, then transform, then path, each
    // in file order. With IK at 2, transform at 0 and path at 2, the result is transform, IK,
    // path.
    std::stable_sort(d.constraintOrder.begin(), d.constraintOrder.end(),
                     [&](const auto& a, const auto& b) { return orderOf(a) < orderOf(b); });
    if (json_object* events = Get(root, "events"); events != nullptr && json_object_is_type(events, json_type_object)) {
        json_object_object_foreach(events, name, e) {
            d.events.push_back({name, Int(e, "int", 0), Num(e, "float", 0), Str(e, "string")});
        }
    }
    json_object* skins = Get(root, "skins");
    if (skins != nullptr && json_object_is_type(skins, json_type_array)) {
        const size_t n = json_object_array_length(skins);
        for (size_t i = 0; i < n; ++i) {
            json_object* s = json_object_array_get_idx(skins, i);
            SkSkin skin;
            skin.name = Str(s, "name");
            if (!ReadSkinAttachments(r, skin, Get(s, "attachments"))) return false;
            d.skins.push_back(std::move(skin));
        }
    } else if (skins != nullptr && json_object_is_type(skins, json_type_object)) {
        json_object_object_foreach(skins, name, attachments) {
            SkSkin skin;
            skin.name = name;
            if (!ReadSkinAttachments(r, skin, attachments)) return false;
            d.skins.push_back(std::move(skin));
        }
    }
    // Done once all skins are in the list, as the index is looked up there; it is -1 when no skin
    // has that name.
    d.defaultSkin = d.FindSkin("default");
    if (!ResolveLinkedMeshes(r)) return false;
    if (json_object* animations = Get(root, "animations"); animations != nullptr && json_object_is_type(animations, json_type_object)) {
        json_object_object_foreach(animations, name, a) {
            if (!ReadAnimation(r, name, a)) return false;
        }
    }
    return true;
}

}  // namespace

// Maps the share of time passed between two keys to the share of the change to apply. Kind 1 gives
// 0, so nothing changes until the next key, and kind 0 is linear.
float SkCurve::Apply(float percent) const
{
    if (kind == 1) return 0.0f;
    if (kind == 0) return percent;
    // The bezier from (0, 0) to (1, 1) through its two control points: find
    // the parameter whose x is the percent, then its y.
    const auto at = [](float p1, float p2, float t) {
        const float u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    float low = 0, high = 1;
    // Halving works because x rises with t when both control x values are within 0 to 1. After 24
    // rounds the interval is 2^-24 wide. With control points (0.5, 0) and (1, 1), a percent of
    // 0.6875 is reached at t = 0.5, where y is 0.5.
    for (int i = 0; i < 24; ++i) {
        const float mid = (low + high) / 2;
        if (at(c[0], c[2], mid) < percent) low = mid;
        else high = mid;
    }
    return at(c[1], c[3], (low + high) / 2);
}

// Matches the slot and the key used in the skin. The result is borrowed from the skin, and null
// means that this skin has no such entry; no other skin is tried.
const SkAttachment* SkSkin::Find(int32_t slot, const std::string& name) const
{
    for (const SkSkinEntry& e : entries) {
        if (e.slot == slot && e.name == name) return e.attachment.get();
    }
    return nullptr;
}

namespace {
// A linear search that returns the first match, so a later item with the same name cannot be
// reached by name. -1 means none, and callers must test for it before using the result as an
// index.
template <typename T>
int32_t FindByName(const std::vector<T>& items, const std::string& name)
{
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].name == name) return static_cast<int32_t>(i);
    }
    return -1;
}
}  // namespace

int32_t SkSkeletonData::FindBone(const std::string& name) const { return FindByName(bones, name); }
int32_t SkSkeletonData::FindSlot(const std::string& name) const { return FindByName(slots, name); }
int32_t SkSkeletonData::FindSkin(const std::string& name) const { return FindByName(skins, name); }
int32_t SkSkeletonData::FindAnimation(const std::string& name) const { return FindByName(animations, name); }

// The pointer leads into the regions vector, so adding regions afterwards may make it invalid.
const SkAtlasRegion* SkAtlas::Find(const std::string& name) const
{
    const int32_t i = FindByName(regions, name);
    return i < 0 ? nullptr : &regions[static_cast<size_t>(i)];
}

// Goes through the text line by line, then turns pixel rectangles into uvs. An error may be null.
// On failure out is left partly filled and should not be used.
bool SkAtlas_Read(const std::string& text, SkAtlas& out, std::string* error, const std::function<void(SkAtlasPage&)>& onPage)
{
    out = SkAtlas{};
    std::stringstream in(text);
    std::string line;
    bool inPage = false;
    // Null while a page's own settings are read, so it decides whether "size" belongs to the page
    // or to a region.
    SkAtlasRegion* region = nullptr;
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        // A blank line closes the page, and the next line with text is taken as a new page's name.
        if (t.empty()) {
            inPage = false;
            region = nullptr;
            continue;
        }
        const size_t colon = t.find(':');
        // Tested before the colon, so a page name that contains one is still read as a name.
        if (!inPage) {
            out.pages.push_back({t, 0, 0, -1});
            inPage = true;
            continue;
        }
        // Inside a page, a line without a colon can only be the name of the next region.
        if (colon == std::string::npos) {
            out.regions.push_back({});
            // Taken afresh after each push_back, because growing the vector may move the regions
            // and leave an old pointer dangling.
            region = &out.regions.back();
            region->name = t;
            region->page = static_cast<int32_t>(out.pages.size() - 1);
            continue;
        }
        const std::string key = Trim(t.substr(0, colon)), value = Trim(t.substr(colon + 1));
        const std::vector<int32_t> n = Numbers(value);
        if (region == nullptr) {
            if (key == "size" && n.size() >= 2) {
                out.pages.back().width = n[0];
                out.pages.back().height = n[1];
            }
            continue;
        }
        if (key == "rotate") region->rotate = value == "true" || value == "90";
        else if (key == "xy" && n.size() >= 2) region->x = n[0], region->y = n[1];
        else if (key == "size" && n.size() >= 2) region->width = n[0], region->height = n[1];
        else if (key == "orig" && n.size() >= 2) region->originalWidth = n[0], region->originalHeight = n[1];
        else if (key == "offset" && n.size() >= 2) region->offsetX = n[0], region->offsetY = n[1];
    }
    // Runs before the sizes are checked and used, so the callback can fill in a page's width and
    // height through the reference it gets.
    if (onPage) {
        for (SkAtlasPage& page : out.pages) onPage(page);
    }
    for (SkAtlasRegion& r : out.regions) {
        const SkAtlasPage& page = out.pages[static_cast<size_t>(r.page)];
        // Checked for each region, since its uvs divide by these. A page without regions may lack
        // a size.
        if (page.width <= 0 || page.height <= 0) {
            if (error != nullptr) *error = "atlas page " + page.name + " has no size";
            return false;
        }
        // Without "orig" the picture was not trimmed, so its full size is the region's own.
        if (r.originalWidth == 0) r.originalWidth = r.width;
        if (r.originalHeight == 0) r.originalHeight = r.height;
        const auto pw = static_cast<float>(page.width), ph = static_cast<float>(page.height);
        r.u = static_cast<float>(r.x) / pw;
        r.v = static_cast<float>(r.y) / ph;
        // Width and height are those of the upright picture, so they swap on the page when it is
        // rotated. On a 256 by 128 page, a rotated 64 by 32 region at 32, 16 gives u 0.125 to 0.25
        // and v 0.125 to 0.625. The 64-bit sum cannot overflow.
        r.u2 = static_cast<float>(int64_t{r.x} + (r.rotate ? r.height : r.width)) / pw;
        r.v2 = static_cast<float>(int64_t{r.y} + (r.rotate ? r.width : r.height)) / ph;
    }
    return true;
}

// Computes the four corners of a region attachment in its bone's space. Call it again whenever the
// attachment's size, scale, rotation or position changes, as the stored corners do not follow by
// themselves.
void SkRegion_UpdateOffset(SkAttachment& a, const SkAtlasRegion& region)
{
    // At least 1, so that the divisions below cannot be by zero.
    const float ow = static_cast<float>(std::max(1, region.originalWidth)), oh = static_cast<float>(std::max(1, region.originalHeight));
    const float regionScaleX = a.width / ow * a.scaleX, regionScaleY = a.height / oh * a.scaleY;
    // Starts from the left edge of the untrimmed picture, centred on the origin, and moves in by
    // the trimmed margin. With a width and original width of 100, an offset of 10, a region width
    // of 80 and scale 1, the picture runs from -40 to 40.
    const float localX = -a.width / 2 * a.scaleX + static_cast<float>(region.offsetX) * regionScaleX;
    const float localY = -a.height / 2 * a.scaleY + static_cast<float>(region.offsetY) * regionScaleY;
    const float localX2 = localX + static_cast<float>(region.width) * regionScaleX;
    const float localY2 = localY + static_cast<float>(region.height) * regionScaleY;
    const float radians = a.rotation * 3.14159265f / 180.0f, cosine = std::cos(radians), sine = std::sin(radians);
    // The products are split up so each corner is only a sum: x is X cos - Y sin plus the
    // position, and y is Y cos + X sin plus the position.
    const float lxc = localX * cosine + a.x, lxs = localX * sine, lyc = localY * cosine + a.y, lys = localY * sine;
    const float lx2c = localX2 * cosine + a.x, lx2s = localX2 * sine, ly2c = localY2 * cosine + a.y, ly2s = localY2 * sine;
    // Bottom-left, upper-left, upper-right, bottom-right.
    const float offset[8] = {lxc - lys, lyc + lxs, lxc - ly2s, ly2c + lxs, lx2c - ly2s, ly2c + lx2s, lx2c - lys, lyc + lx2s};
    std::copy(std::begin(offset), std::end(offset), a.offset);
}

// Stores the page, the uvs and the corners of a region. The uvs use the same corner order as the
// offsets, so entry i of one belongs with entry i of the other.
void SkRegion_Set(SkAttachment& a, const SkAtlasRegion& r)
{
    a.page = r.page;
    if (r.rotate) {
        // Each corner takes the uv that the corner before it has in the upright case, a quarter
        // turn: bottom-left reads from (u2, v2) instead of (u, v2).
        const float uvs[8] = {r.u2, r.v2, r.u, r.v2, r.u, r.v, r.u2, r.v};
        std::copy(std::begin(uvs), std::end(uvs), a.uvs);
    } else {
        const float uvs[8] = {r.u, r.v2, r.u, r.v, r.u2, r.v, r.u2, r.v2};
        std::copy(std::begin(uvs), std::end(uvs), a.uvs);
    }
    SkRegion_UpdateOffset(a, r);
}

// Returns the finished skeleton, or null with the reason in error when that is given; error is
// untouched on success. The uvs and page numbers are copied out of the atlas during the read.
std::unique_ptr<SkSkeletonData> SkSkeletonData_Read(const std::string& json, const SkAtlas& atlas, std::string* error)
{
    json_tokener* tokener = json_tokener_new();
    // The length counts the closing zero byte, which tells json-c that the input has ended. It is
    // capped because the parser takes an int.
    json_object* parsed = json_tokener_parse_ex(tokener, json.c_str(), static_cast<int>(std::min<size_t>(json.size() + 1, INT32_MAX)));
    // A text that is just null parses without an error but gives a null pointer, so it is refused
    // as well.
    const bool ok = json_tokener_get_error(tokener) == json_tokener_success && parsed != nullptr;
    // Copied out before the tokener that holds the error state is freed.
    std::string tokenError = json_tokener_error_desc(json_tokener_get_error(tokener));
    json_tokener_free(tokener);
    std::unique_ptr<json_object, JsonDeleter> root(ok ? parsed : nullptr);
    if (!ok) {
        json_object_put(parsed);
        if (error != nullptr) *error = "Invalid JSON: " + tokenError;
        return nullptr;
    }
    auto data = std::make_unique<SkSkeletonData>();
    // Refers to the object on the heap, whose address stays the same when the unique_ptr is
    // returned, so pointers stored inside the data stay valid.
    Reader r{atlas, *data, {}, {}, 0};
    if (!ReadAll(r, root.get())) {
        if (error != nullptr) *error = r.why;
        return nullptr;
    }
    return data;
}
