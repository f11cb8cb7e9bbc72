/*
 * Walks the chunks of a built container and compares their records with the manifest, adding one
 * line of text for each difference. Each kind of asset goes the same way: Records lists the record
 * offsets of a chunk, Entry picks the one at the manifest's index and checks its name, and Field
 * compares single values at fixed offsets inside it. All checks share one StatedCheck and so one
 * list of mismatches. A record that is missing is reported once and its fields are skipped.
 */
#include "tools/gamedata_generator/stated_check.h"

#include <stdexcept>

#include "tools/container_reader/container_reader.h"

namespace {

// Holds references only: the reader and the mismatch list must outlive it.
class StatedCheck {
public:
    StatedCheck(const ContainerReader& reader, std::vector<std::string>& mismatches)
        : m_reader(reader), m_mismatches(mismatches)
    {
    }

    // The record offsets of a pointer-list chunk, 0 for an empty slot.
    std::vector<uint32_t> Records(const char* tag) const
    {
        // The chunk's data starts with a 32-bit count, followed by that many 32-bit record
        // offsets.
        const ReadChunk chunk = m_reader.Chunk(tag);
        std::vector<uint32_t> records(m_reader.U32(chunk.data));
        for (size_t i = 0; i < records.size(); ++i) records[i] = m_reader.U32(chunk.data + 4 + 4 * i);
        return records;
    }

    // The record at the entry's index, after checking the kind's count and
    // the name at that index. 0 when there is none.
    uint32_t Entry(const char* kind, const std::vector<uint32_t>& records, const ManifestEntry& entry)
    {
        // A negative index becomes a huge size_t here and so fails the bounds test below, which
        // reports it as missing.
        const size_t index = static_cast<size_t>(entry.index);
        if (index >= records.size() || records[index] == 0) {
            Mismatch(kind, entry, "is missing from the container");
            return 0;
        }
        const uint32_t record = records[index];
        // The record's first word is the offset of its name. A wrong name is reported, yet the
        // record is still returned, so that its fields are compared as well.
        const std::string name = m_reader.Text(m_reader.U32(record));
        if (name != entry.name) Mismatch(kind, entry, "is named \"" + name + "\" at its index");
        return record;
    }

    // Both sides are widened to 64 bits, so that signed and unsigned 32-bit values can be compared
    // without one wrapping into the other.
    void Field(const char* kind, const ManifestEntry& entry, const char* field, int64_t held, int64_t want)
    {
        if (held != want) {
            Mismatch(kind, entry, std::string("has ") + field + " " + std::to_string(held) + ", not " + std::to_string(want));
        }
    }

    int32_t I32(size_t at) const { return m_reader.I32(at); }
    int16_t I16(size_t at) const { return static_cast<int16_t>(m_reader.U16(at)); }

private:
    void Mismatch(const char* kind, const ManifestEntry& entry, const std::string& what)
    {
        m_mismatches.push_back(std::string(kind) + " " + std::to_string(entry.index) + " (" + entry.name + ") " + what);
    }

    const ContainerReader& m_reader;
    std::vector<std::string>& m_mismatches;
};

// The two sides order the collision box differently: the manifest has left, top, right, bottom,
// while the record holds left, right, bottom, top. That is why the indices below run 0, 2, 3, 1.
void CheckSprites(StatedCheck& c, const GameManifest& m)
{
    const std::vector<uint32_t> records = c.Records("SPRT");
    for (const ManifestSprite& s : m.sprites) {
        const uint32_t r = c.Entry("sprite", records, s);
        if (r == 0) continue;
        c.Field("sprite", s, "width", c.I32(r + 4), s.width);
        c.Field("sprite", s, "height", c.I32(r + 8), s.height);
        c.Field("sprite", s, "x origin", c.I32(r + 48), s.xOrigin);
        c.Field("sprite", s, "y origin", c.I32(r + 52), s.yOrigin);
        c.Field("sprite", s, "box left", c.I32(r + 12), s.box[0]);
        c.Field("sprite", s, "box right", c.I32(r + 16), s.box[2]);
        c.Field("sprite", s, "box bottom", c.I32(r + 20), s.box[3]);
        c.Field("sprite", s, "box top", c.I32(r + 24), s.box[1]);
        c.Field("sprite", s, "precise", c.I32(r + 44), s.precise ? 1 : 0);
        // The extended form (-1, version, kind, speed, speed type) keeps its
        // count after those.
        const int32_t frames = c.I32(r + 56) == -1 ? c.I32(r + 76) : c.I32(r + 56);
        c.Field("sprite", s, "frame count", frames, s.frames);
    }
}

void CheckBackgrounds(StatedCheck& c, const GameManifest& m)
{
    const std::vector<uint32_t> records = c.Records("BGND");
    for (const ManifestBackground& b : m.backgrounds) {
        const uint32_t r = c.Entry("background", records, b);
        if (r == 0) continue;
        // The size is its texture-page entry's full size.
        const uint32_t page = static_cast<uint32_t>(c.I32(r + 16));
        // A background without a texture-page entry counts as 0 x 0, so it is reported unless the
        // manifest states that size too.
        c.Field("background", b, "width", page == 0 ? 0 : c.I16(page + 16), b.width);
        c.Field("background", b, "height", page == 0 ? 0 : c.I16(page + 18), b.height);
    }
}

// For kinds where only presence and name at the index are compared; the offset Entry returns is
// not needed.
void CheckNamed(StatedCheck& c, const char* kind, const char* tag, const std::vector<ManifestEntry>& entries)
{
    const std::vector<uint32_t> records = c.Records(tag);
    for (const ManifestEntry& e : entries) c.Entry(kind, records, e);
}

// Copies just the ManifestEntry part, index and name, of each element, so that lists of different
// kinds can go through CheckNamed.
template <typename Entry>
std::vector<ManifestEntry> Entries(const std::vector<Entry>& list)
{
    return std::vector<ManifestEntry>(list.begin(), list.end());
}

void CheckObjects(StatedCheck& c, const GameManifest& m)
{
    const std::vector<uint32_t> records = c.Records("OBJT");
    for (const ManifestObject& o : m.objects) {
        const uint32_t r = c.Entry("object", records, o);
        if (r == 0) continue;
        // No sprite and no parent are written as any negative number.
        const auto reference = [](int32_t held, int32_t want) { return want < 0 && held < 0 ? want : held; };
        // With -1 wanted, a held -100 is passed on as -1 and matches; a held 0 or above stays as
        // it is and is reported.
        c.Field("object", o, "sprite", reference(c.I32(r + 4), o.sprite), o.sprite);
        c.Field("object", o, "visible", c.I32(r + 8), o.visible ? 1 : 0);
        c.Field("object", o, "solid", c.I32(r + 12), o.solid ? 1 : 0);
        c.Field("object", o, "depth", c.I32(r + 16), o.depth);
        c.Field("object", o, "persistent", c.I32(r + 20), o.persistent ? 1 : 0);
        c.Field("object", o, "parent", reference(c.I32(r + 24), o.parent), o.parent);
    }
}

void CheckRooms(StatedCheck& c, const GameManifest& m)
{
    const std::vector<uint32_t> records = c.Records("ROOM");
    for (const ManifestRoom& room : m.rooms) {
        const uint32_t r = c.Entry("room", records, room);
        if (r == 0) continue;
        c.Field("room", room, "width", c.I32(r + 8), room.width);
        c.Field("room", room, "height", c.I32(r + 12), room.height);
        c.Field("room", room, "speed", c.I32(r + 16), room.speed);
        // Without the cast, a colour with its top bit set would widen to a negative number.
        c.Field("room", room, "colour", static_cast<uint32_t>(c.I32(r + 24)), room.colour);
        c.Field("room", room, "shown colour", c.I32(r + 28), room.showColour ? 1 : 0);
    }
}

}  // namespace

// An out_of_range thrown during reading ends the checks but keeps the lines found up to then, and
// adds one of its own. The result is therefore not empty for a container that cannot be read to
// the end.
std::vector<std::string> GameData_StatedMismatches(const GameManifest& manifest, const std::vector<uint8_t>& container)
{
    std::vector<std::string> mismatches;
    try {
        const ContainerReader reader(container);
        StatedCheck check(reader, mismatches);
        CheckSprites(check, manifest);
        CheckBackgrounds(check, manifest);
        const std::vector<uint32_t> fonts = check.Records("FONT");
        for (const ManifestFont& f : manifest.fonts) {
            if (const uint32_t r = check.Entry("font", fonts, f)) check.Field("font", f, "size", check.I32(r + 8), f.size);
        }
        CheckNamed(check, "sound", "SOND", Entries(manifest.sounds));
        CheckNamed(check, "shader", "SHDR", Entries(manifest.shaders));
        CheckNamed(check, "script", "SCPT", manifest.scripts);
        CheckObjects(check, manifest);
        CheckRooms(check, manifest);
    } catch (const std::out_of_range& e) {
        mismatches.push_back(std::string("the container cannot be read back: ") + e.what());
    }
    return mismatches;
}
