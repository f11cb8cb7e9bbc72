/*
 * Turns a vector sprite's binary block into VectorData and answers questions about the result.
 * VectorData_Read walks the block once, front to back, through a Cursor: header, JPEG tables,
 * characters, frames, then mask streams. The order matters, because bitmap fills look only at
 * characters already read and placed objects are checked against the finished character table. The
 * Read helpers share one Reading, which carries the cursor, the data being filled and the reason
 * of a failure, and the first failure empties the result. The remaining functions work on loaded
 * data: they sample gradients, expand masks, find characters and test a point against a shape.
 */
#include "runner/asset/vector_sprite.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runner/core/byte_reader.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/image_decode.h"

// Reading a vector block word by word through a cursor that refuses any read
// past the block, decoding its embedded bitmaps, sampling gradient ramps,
// expanding the run-length masks and the shape containment test.

namespace {

// Counts read from the block are bounded by what the rest of the block can
// hold (each element takes at least one word), so a few bytes cannot ask
// for a vast allocation.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> bytes) : m_reader(bytes) {}

    bool U32(uint32_t& out)
    {
        // The position moves only when the read succeeds, so a refused read leaves the cursor
        // where it was.
        if (!m_reader.U32(m_at, out)) return false;
        m_at += 4;
        return true;
    }
    bool I32(int32_t& out)
    {
        if (!m_reader.I32(m_at, out)) return false;
        m_at += 4;
        return true;
    }
    bool F32(float& out)
    {
        if (!m_reader.F32(m_at, out)) return false;
        m_at += 4;
        return true;
    }
    bool Skip(uint64_t bytes)
    {
        if (!m_reader.Has(m_at, bytes)) return false;
        m_at += bytes;
        return true;
    }
    // A count of elements of at least wordsEach words that must fit in the rest.
    bool Count(uint32_t& out, uint64_t wordsEach)
    {
        // With 100 bytes left, a count of 10 elements of 3 words needs 120 bytes and is refused
        // before the caller resizes anything. The count word itself has been consumed by then.
        return U32(out) && Fits(out, wordsEach);
    }
    // The arithmetic is 64-bit: a full 32-bit count times 25 words times 4 bytes does not wrap.
    bool Fits(uint64_t count, uint64_t wordsEach) const { return m_reader.Has(m_at, count * wordsEach * 4); }
    // Callers take this pointer before Skip and may read through it only once Skip has confirmed
    // that the bytes are there.
    const uint8_t* Here() const { return m_reader.Data() + m_at; }
    uint64_t At() const { return m_at; }

private:
    ByteReader m_reader;
    uint64_t m_at = 0;
};

// Bytes r, g, b, a of a colour word as 0xAARRGGBB.
uint32_t ColourWord(uint32_t word)
{
    // The lowest byte is red and moves up to bits 16..23, while blue moves down to the lowest
    // byte. For example 0x80FF4020 becomes 0x802040FF.
    const uint32_t c0 = word & 0xFF, c1 = word >> 8 & 0xFF, c2 = word >> 16 & 0xFF, c3 = word >> 24;
    return c3 << 24 | c0 << 16 | c1 << 8 | c2;
}

bool Points(Cursor& c, uint32_t count, std::vector<VectorPoint>& out)
{
    // The size check comes before the resize, so the allocation is never larger than what the
    // block can back with two words a point.
    if (!c.Fits(count, 2)) return false;
    out.resize(count);
    for (VectorPoint& p : out) {
        if (!c.F32(p.x) || !c.F32(p.y)) return false;
    }
    return true;
}

// Index arrays are stored one word per index and kept as 16 bits; every index
// must name one of `limit` elements.
bool Indices(Cursor& c, uint64_t count, uint32_t limit, std::vector<uint16_t>& out)
{
    if (!c.Fits(count, 1)) return false;
    out.resize(static_cast<size_t>(count));
    for (uint16_t& index : out) {
        uint32_t word = 0;
        if (!c.U32(word)) return false;
        // The test is made on the 16-bit value that is kept, so whatever ends up in the array is
        // below the limit. A limit of 0 refuses any index, but an empty index array still passes.
        index = static_cast<uint16_t>(word);
        if (index >= limit) return false;
    }
    return true;
}

bool Matrix(Cursor& c, float (&m)[6])
{
    for (float& v : m) {
        if (!c.F32(v)) return false;
    }
    return true;
}

// Fail stores the reason and returns false, so a reader can fail in a single return statement. A
// caller that gets false from a nested reader passes it on without calling Fail again, which would
// overwrite the more exact reason.
struct Reading {
    Cursor c;
    VectorData& data;
    std::string why;
    bool Fail(std::string reason)
    {
        why = std::move(reason);
        return false;
    }
};

// The kind word decides how many words follow. A kind other than 1, 2 or 3 consumes only that word
// and leaves the fill empty. characterIndex is the position of the shape being read and limits
// which bitmaps the fill may name.
bool ReadFill(Reading& r, VectorFill& fill, size_t characterIndex)
{
    Cursor& c = r.c;
    if (!c.U32(fill.kind)) return r.Fail("a fill style is cut short");
    if (fill.kind == 1) {
        uint32_t word = 0;
        if (!c.U32(word)) return r.Fail("a solid fill is cut short");
        fill.colour = ColourWord(word);
    } else if (fill.kind == 2) {
        if (!c.U32(fill.gradientKind)) return r.Fail("a gradient fill is cut short");
        // The page entry word is present only from version 8 on. In older blocks pageEntry keeps
        // its -1 and the gradient gets pixels of its own.
        if (r.data.version >= 8 && !c.I32(fill.pageEntry)) return r.Fail("a gradient fill is cut short");
        uint32_t count = 0;
        if (!Matrix(c, fill.matrix) || !c.Skip(12) || !c.Count(count, 2)) return r.Fail("a gradient fill is cut short");
        fill.ramp.resize(count);
        for (VectorRampEntry& e : fill.ramp) {
            uint32_t word = 0;
            // These reads need no check, since Count has already confirmed two words for every
            // ramp entry.
            c.U32(e.ratio);
            c.U32(word);
            e.colour = ColourWord(word);
        }
        // An entry number past the sprite's list becomes -1, so the gradient falls back to pixels
        // made from its ramp. This depends on pageEntries being filled before the block is read.
        if (fill.pageEntry >= static_cast<int32_t>(r.data.pageEntries.size())) fill.pageEntry = -1;
        if (fill.pageEntry < 0) VectorGradient_CreatePixels(fill);
    } else if (fill.kind == 3) {
        uint32_t id = 0;
        if (!c.U32(fill.bitmapFillKind) || !c.U32(id) || !Matrix(c, fill.matrix) || !c.Skip(12)) {
            return r.Fail("a bitmap fill is cut short");
        }
        // The first earlier character of that id.
        fill.bitmapCharacter = -1;
        // A bitmap that comes later in the table is not found, and the fill then keeps -1 and
        // draws nothing. The character's type is not tested: a shape has neither pixels nor a page
        // entry, so drawing finds no texture for it.
        for (size_t i = 0; i < characterIndex; ++i) {
            if (r.data.characters[i].id == id) {
                fill.bitmapCharacter = static_cast<int32_t>(i);
                break;
            }
        }
    }
    return true;
}

bool ReadTriangleList(Reading& r, VectorTriangleList& list, const VectorSubshape& subshape)
{
    Cursor& c = r.c;
    // The header grew with the version. Words an older version lacks stay 0 in h, so the fringe
    // arrays they count are read as empty: version 5 has no line fringes, and versions below 5
    // have no fringes at all.
    const uint32_t headerWords = r.data.version >= 6 ? 12 : r.data.version == 5 ? 10 : 8;
    uint32_t h[12] = {};
    for (uint32_t i = 0; i < headerWords; ++i) {
        if (!c.U32(h[i])) return r.Fail("a triangle list's header is cut short");
    }
    list.fillStyle = static_cast<int32_t>(h[1]);
    list.lineColour = static_cast<int32_t>(h[2]);
    // Only the upper end is checked, because a negative style or line colour is valid and means
    // that the list has no fill or no lines. Drawing tests for that before it indexes.
    if (list.fillStyle >= static_cast<int32_t>(subshape.fills.size())) return r.Fail("a triangle list names a missing fill style");
    if (list.lineColour >= static_cast<int32_t>(subshape.lineColours.size())) {
        return r.Fail("a triangle list names a missing line colour");
    }
    const uint32_t nv = h[3], pairs = h[4], nt = h[5], lv = h[6], lt = h[7], fe = h[8], fo = h[9], le = h[10], lo = h[11];
    if (!Points(c, nv, list.vertices)) return r.Fail("a triangle list's vertices are cut short");
    // The pairs are stepped over, not kept, but their size must still be right or every array
    // after them would be read from the wrong place.
    if (!c.Fits(pairs, 2) || !c.Skip(uint64_t{pairs} * 8)) return r.Fail("a triangle list's pairs are cut short");
    // Widening before the multiplication matters: 0x60000000 triangles times 3 would wrap to
    // 0x20000000 in 32 bits and pass as a smaller count.
    if (!Indices(c, uint64_t{nt} * 3, nv, list.triangles)) return r.Fail("a triangle names a vertex outside its list");
    if (!Points(c, lv, list.lineVertices)) return r.Fail("a triangle list's line vertices are cut short");
    if (!Indices(c, uint64_t{lt} * 3, lv, list.lineTriangles)) return r.Fail("a line triangle names a vertex outside its list");
    if (!Indices(c, uint64_t{fe} * 2, nv, list.fringeEdges)) return r.Fail("a fringe edge names a vertex outside its list");
    // Offsets run parallel to the vertices, so there is either one for each vertex or none. Emit
    // indexes both arrays with the same fringe edge index.
    if (fo != 0 && fo != nv) return r.Fail("a triangle list's fringe offsets do not match its vertices");
    if (!Points(c, fo, list.fringeOffsets)) return r.Fail("a triangle list's fringe offsets are cut short");
    if (!Indices(c, uint64_t{le} * 2, lv, list.lineFringeEdges)) return r.Fail("a line fringe edge names a vertex outside its list");
    if (lo != 0 && lo != lv) return r.Fail("a triangle list's line fringe offsets do not match its line vertices");
    if (!Points(c, lo, list.lineFringeOffsets)) return r.Fail("a triangle list's line fringe offsets are cut short");
    return true;
}

bool ReadShape(Reading& r, VectorCharacter& character, size_t index)
{
    Cursor& c = r.c;
    uint32_t count = 0;
    if (!c.Skip(16) || !c.Count(count, 3)) return r.Fail("a shape is cut short");
    character.subshapes.resize(count);
    for (VectorSubshape& sub : character.subshapes) {
        uint32_t fills = 0, lines = 0, lists = 0;
        // The minimum sizes are one word for a fill (its kind), one for a line colour and eight
        // for a triangle list (the shortest header).
        if (!c.Count(fills, 1) || !c.Count(lines, 1) || !c.Count(lists, 8)) return r.Fail("a subshape is cut short");
        sub.fills.resize(fills);
        for (VectorFill& fill : sub.fills) {
            if (!ReadFill(r, fill, index)) return false;
        }
        sub.lineColours.resize(lines);
        for (uint32_t& colour : sub.lineColours) {
            uint32_t word = 0;
            if (!c.U32(word)) return r.Fail("a subshape's line colours are cut short");
            colour = ColourWord(word);
        }
        // The lists were first checked before the fills and colours were read. Those have used up
        // part of the block since, so the count is checked again against what is left before the
        // resize.
        if (!c.Fits(lists, 8)) return r.Fail("a subshape's triangle lists are cut short");
        sub.lists.resize(lists);
        for (VectorTriangleList& list : sub.lists) {
            if (!ReadTriangleList(r, list, sub)) return false;
        }
    }
    return true;
}

// The same channel order as ColourWord, but taken from single bytes, so the source needs no
// alignment.
uint32_t Rgba(const uint8_t* p) { return uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }

// The embedded bitmap's pixels; a bitmap that does not decode keeps none
// and is drawn as nothing.
void DecodeBitmap(VectorCharacter& ch, uint32_t format, uint32_t width, uint32_t height, std::span<const uint8_t> data,
                  std::span<const uint8_t> alpha, std::span<const uint8_t> palette, std::span<const uint8_t> tables)
{
    int w = 0, h = 0;
    uint32_t* decoded = nullptr;
    // Declared outside the switch because data may be pointed at it, and the decoder reads it
    // after the block that filled it has closed.
    std::vector<uint8_t> joined;
    switch (format) {
    case 0:
        // Format 0 keeps its JPEG tables once in the block's header, so they are put in front of
        // the image bytes to give the decoder one stream.
        if (!tables.empty()) {
            joined.assign(tables.begin(), tables.end());
            joined.insert(joined.end(), data.begin(), data.end());
            data = joined;
        }
        [[fallthrough]];
    case 1:
    case 2: decoded = GR_DecodeJPEG(data.data(), data.size(), &w, &h); break;
    case 3: {
        const uint8_t* png = ReadPNG_Load(data.data(), data.size(), &w, &h);
        if (png != nullptr && w > 0 && h > 0) {
            ch.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
            // The pixels are copied out before ReadPNG_Free is called, and width and height are
            // set only after a usable decode.
            std::memcpy(ch.pixels.data(), png, ch.pixels.size() * 4);
            ch.width = w;
            ch.height = h;
        }
        ReadPNG_Free();
        return;
    }
    case 4: decoded = GR_DecodeGIF(data.data(), data.size(), &w, &h); break;
    case 5:
    case 8: {
        // A refused size returns with width and height still 0, as ReadBitmap set them, so no
        // texture is made later.
        if (!Image_SizeAllowed(width, height)) return;
        // Rows of palette indices are padded to four bytes: a width of 5 takes 8 bytes a row, so a
        // 5 x 2 image needs 16 bytes of data.
        const size_t row = (static_cast<size_t>(width) + 3) & ~size_t{3};
        if (data.size() < row * height) return;
        const size_t entries = palette.size() / 4;
        ch.pixels.assign(static_cast<size_t>(width) * height, 0);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t i = data[y * row + x];
                // An index past the palette's end leaves the pixel at 0, fully transparent.
                if (i < entries) ch.pixels[size_t{y} * width + x] = Rgba(palette.data() + size_t{i} * 4);
            }
        }
        ch.width = static_cast<int32_t>(width);
        ch.height = static_cast<int32_t>(height);
        return;
    }
    case 6:
    case 7:
    case 9: {
        // These formats hold four bytes a pixel without row padding. The pixel count is checked
        // against the data before anything is allocated.
        if (!Image_SizeAllowed(width, height) || data.size() / 4 < static_cast<size_t>(width) * height) return;
        ch.pixels.resize(static_cast<size_t>(width) * height);
        for (size_t i = 0; i < ch.pixels.size(); ++i) ch.pixels[i] = Rgba(data.data() + i * 4);
        ch.width = static_cast<int32_t>(width);
        ch.height = static_cast<int32_t>(height);
        return;
    }
    default: return;
    }
    if (decoded == nullptr) return;
    ch.width = w;
    ch.height = h;
    ch.pixels.assign(decoded, decoded + static_cast<size_t>(w) * static_cast<size_t>(h));
    // The decoder's buffer belongs to this function, so it is released as soon as the pixels have
    // been copied.
    MemoryManager_Free(decoded);
    // Format 2 carries a separate zlib stream with one alpha byte a pixel. If it does not inflate
    // into the pixel count, the decoded alpha stays as it was. If it inflates to fewer bytes, only
    // the first `length` pixels are changed.
    if (format == 2 && !alpha.empty()) {
        std::vector<uint8_t> a(ch.pixels.size());
        uLongf length = static_cast<uLongf>(a.size());
        if (uncompress(a.data(), &length, alpha.data(), static_cast<uLong>(alpha.size())) == Z_OK) {
            for (size_t i = 0; i < length; ++i) ch.pixels[i] = (ch.pixels[i] & 0x00FFFFFFu) | uint32_t{a[i]} << 24;
        }
    }
}

bool ReadBitmap(Reading& r, VectorCharacter& ch, std::span<const uint8_t> tables)
{
    Cursor& c = r.c;
    uint32_t format = 0, width = 0, height = 0;
    if (!c.U32(format) || !c.U32(width) || !c.U32(height)) return r.Fail("a bitmap is cut short");
    // Zero size means there is no image. DecodeBitmap sets the size only when it succeeds, so a
    // failed decode needs no clean-up here.
    ch.width = ch.height = 0;
    // From version 8 the image lives on a texture page, so the record ends with the entry number
    // and no image bytes follow.
    if (r.data.version >= 8) {
        if (!c.I32(ch.pageEntry)) return r.Fail("a bitmap is cut short");
        if (ch.pageEntry >= static_cast<int32_t>(r.data.pageEntries.size())) ch.pageEntry = -1;
        return true;
    }
    uint32_t d = 0, a = 0, p = 0;
    if (!c.U32(d) || !c.U32(a) || !c.U32(p)) return r.Fail("a bitmap is cut short");
    // The three lengths are added in 64 bits so that they cannot wrap. The sum is padded to a
    // whole word as one run: 10 bytes take 12.
    const uint64_t total = uint64_t{d} + a + p;
    const uint64_t padded = (total + 3) & ~uint64_t{3};
    const uint8_t* at = c.Here();
    if (!c.Skip(padded)) return r.Fail("a bitmap's bytes run past the end of its block");
    // The cursor is already past the bytes, so an unknown format or a failed decode costs only
    // this bitmap and the next character is still read from the right place.
    if (format <= 9) {
        DecodeBitmap(ch, format, width, height, {at, d}, {at + d, a}, {at + d + a, p}, tables);
    }
    return true;
}

bool ReadBounds(Cursor& c, float (&b)[4])
{
    for (float& v : b) {
        if (!c.F32(v)) return false;
        // Bounds are stored in twentieths and kept in pixels, so a stored 200 becomes 10.
        v *= VECTOR_SCALE;
    }
    return true;
}

bool ReadFrames(Reading& r)
{
    Cursor& c = r.c;
    uint32_t kept = 0, frames = 0, masks = 0;
    // Each frame takes at least five words, its object count and four bounds. The mask count is
    // read here although the streams themselves come after the frames.
    if (!c.U32(kept) || !c.Count(frames, 5) || !ReadBounds(c, r.data.bounds) || !c.Count(masks, 1) ||
        !c.U32(r.data.maskWidth) || !c.U32(r.data.maskHeight)) {
        return r.Fail("the frame table is cut short");
    }
    r.data.frames.resize(frames);
    for (VectorFrame& frame : r.data.frames) {
        uint32_t objects = 0;
        // An object is exactly 25 words, so three objects need 300 bytes. This check is what lets
        // the loop below read its words without testing each one.
        if (!c.U32(objects) || !ReadBounds(c, frame.bounds) || !c.Fits(objects, 25)) return r.Fail("a frame is cut short");
        frame.objects.resize(objects);
        for (VectorObject& o : frame.objects) {
            int32_t w[25] = {};
            for (int32_t& word : w) c.I32(word);
            o.drawn = w[0] != 0;
            o.character = w[1];
            // Refusing the block here means that an object's character can always be used as a
            // table index when drawing.
            if (o.character < 0 || o.character >= static_cast<int32_t>(r.data.characters.size())) {
                return r.Fail("a frame places character " + std::to_string(o.character) + " of " +
                              std::to_string(r.data.characters.size()));
            }
            o.depth = w[2];
            o.clipDepth = w[3];
            // Stored red, green, blue, alpha; kept blue first.
            const int32_t order[4] = {2, 1, 0, 3};
            for (int i = 0; i < 4; ++i) {
                // Blue comes from w[6], green from w[5], red from w[4] and alpha from w[7]; the
                // add terms follow the same pattern from w[8] on.
                o.multiply[i] = w[4 + order[i]];
                o.add[i] = w[8 + order[i]];
            }
            o.fringeAdd[0] = 0;
            o.fringeAdd[1] = w[9];
            o.fringeAdd[2] = w[8];
            o.fringeAdd[3] = w[11];
            for (int i = 0; i < 4; ++i) {
                std::memcpy(&o.bounds[i], &w[12 + i], 4);
                o.bounds[i] *= VECTOR_SCALE;
            }
            // The words are reinterpreted as floats bit for bit. Unlike the bounds, the matrix is
            // not scaled here, because Placement applies VECTOR_SCALE when drawing and doing both
            // would shrink the shape twice.
            for (int i = 0; i < 6; ++i) std::memcpy(&o.matrix[i], &w[16 + i], 4);
        }
    }
    r.data.maskStreams.clear();
    for (uint32_t i = 0; i < masks; ++i) {
        uint32_t length = 0;
        if (!c.U32(length)) return r.Fail("a collision mask is cut short");
        const uint8_t* at = c.Here();
        if (!c.Skip((uint64_t{length} + 3) & ~uint64_t{3})) return r.Fail("a collision mask runs past the end of its block");
        // The span covers the true length without the padding and points into the caller's bytes;
        // nothing is copied.
        r.data.maskStreams.emplace_back(at, length);
    }
    return true;
}

}  // namespace

bool VectorData_Read(std::span<const uint8_t> bytes, VectorData& out, std::string* error)
{
    // The page entries come from the caller, not from the block. They are carried over the reset
    // because fills and bitmaps are checked against their number.
    std::vector<uint32_t> entries = std::move(out.pageEntries);
    out = VectorData{};
    out.pageEntries = std::move(entries);
    Reading r{Cursor(bytes), out, {}};
    // After a failure the result is empty apart from the page entries, so no half-read character
    // or frame can be drawn.
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "its vector data is malformed: " + why;
        std::vector<uint32_t> keep = std::move(out.pageEntries);
        out = VectorData{};
        out.pageEntries = std::move(keep);
        return false;
    };
    uint32_t header = 0;
    if (!r.c.U32(header)) return fail("the header is missing");
    // The top bit says that a version word follows, and the other 31 bits are the length of the
    // JPEG tables. 0x8000000A means a version word, then 10 bytes of tables padded to 12. Without
    // the bit the version keeps its default of 4.
    if (header & 0x80000000u) {
        header &= 0x7FFFFFFFu;
        if (!r.c.U32(out.version)) return fail("the version is missing");
    }
    const uint8_t* tablesAt = r.c.Here();
    if (!r.c.Skip((uint64_t{header} + 3) & ~uint64_t{3})) return fail("the JPEG tables run past the end of the block");
    const std::span<const uint8_t> tables(tablesAt, header);
    uint32_t count = 0;
    if (!r.c.Count(count, 2)) return fail("the character table is cut short");
    out.characters.resize(count);
    for (size_t i = 0; i < out.characters.size(); ++i) {
        VectorCharacter& ch = out.characters[i];
        if (!r.c.U32(ch.type) || !r.c.U32(ch.id)) return fail("a character is cut short");
        // A character of any other type takes just its type and id and stays in the table, so the
        // positions of later characters do not shift.
        bool ok = true;
        if (ch.type == VECTOR_CHARACTER_SHAPE) ok = ReadShape(r, ch, i);
        else if (ch.type == VECTOR_CHARACTER_BITMAP) ok = ReadBitmap(r, ch, tables);
        if (!ok) return fail(r.why);
    }
    if (!ReadFrames(r)) return fail(r.why);
    return true;
}

uint32_t VectorGradient_Sample(const VectorFill& fill, int32_t ratio)
{
    const std::vector<VectorRampEntry>& ramp = fill.ramp;
    if (ramp.empty()) return 0;
    const int64_t r = std::clamp(ratio, 0, 255);
    if (r < ramp[0].ratio) return ramp[0].colour;
    // The search starts at 1 so that entry i - 1 exists. It stops at the first ratio not below r,
    // which guarantees r0 <= r <= r1 even if the ramp is not sorted.
    size_t i = 1;
    while (i < ramp.size() && ramp[i].ratio < r) ++i;
    if (i >= ramp.size()) return ramp.back().colour;
    const int64_t r0 = ramp[i - 1].ratio, r1 = ramp[i].ratio;
    // The blend factor runs from 0 to 256, and equal ratios give 0 to avoid dividing by zero.
    // Between ratios 0 and 255, r = 51 gives 13056 / 255 = 51, so a channel going from 0 to 200
    // becomes 200 * 51 >> 8 = 39.
    const int64_t f = r0 == r1 ? 0 : ((r - r0) << 8) / (r1 - r0);
    const uint32_t c0 = ramp[i - 1].colour, c1 = ramp[i].colour;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int64_t a = c0 >> shift & 0xFF, b = c1 >> shift & 0xFF;
        const int64_t channel = ((a * (256 - f)) >> 8) + ((b * f) >> 8);
        out |= static_cast<uint32_t>(channel & 0xFF) << shift;
    }
    return out;
}

void VectorGradient_CreatePixels(VectorFill& fill)
{
    // Starting from nothing makes a repeated call harmless, and an unknown gradient kind is left
    // without pixels.
    fill.pixels.clear();
    fill.textureWidth = fill.textureHeight = 0;
    if (fill.gradientKind == 0) {
        fill.textureWidth = 256;
        fill.textureHeight = 1;
        for (int i = 0; i < 256; ++i) fill.pixels.push_back(VectorGradient_Sample(fill, i));
    } else if (fill.gradientKind == 1) {
        fill.textureWidth = fill.textureHeight = 64;
        fill.pixels.resize(64 * 64);
        for (int j = 0; j < 64; ++j) {
            for (int i = 0; i < 64; ++i) {
                // The centre is texel (31, 31) with ratio 0, and 31 texels away the ratio reaches
                // 255. Corner (0, 0) comes to about 360, which VectorGradient_Sample clamps to the
                // last ratio.
                const float d = std::sqrt(static_cast<float>((j - 31) * (j - 31) + (i - 31) * (i - 31)));
                fill.pixels[static_cast<size_t>(j) * 64 + static_cast<size_t>(i)] =
                    VectorGradient_Sample(fill, static_cast<int32_t>(d / 31.0f * 255.0f));
            }
        }
    }
}

std::vector<uint8_t> VectorMask_Expand(std::span<const uint8_t> stream, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> mask(static_cast<size_t>(width) * height, 0);
    size_t at = 0;
    for (const uint8_t b : stream) {
        // The low seven bits hold the run length less one and the top bit holds the value: 0x83 is
        // four ones, 0x05 is six zeros.
        const size_t run = (b & 0x7Fu) + 1u;
        const uint8_t value = b >> 7;
        const size_t end = std::min(mask.size(), at + run);
        std::fill(mask.begin() + static_cast<std::ptrdiff_t>(at), mask.begin() + static_cast<std::ptrdiff_t>(end), value);
        at = end;
        if (at == mask.size()) break;
    }
    return mask;
}

// The result is a position in the table, not an id. Where ids repeat, the lowest position wins.
int32_t VectorData_FindCharacter(const VectorData& data, int32_t id)
{
    for (size_t i = 0; i < data.characters.size(); ++i) {
        if (static_cast<int32_t>(data.characters[i].id) == id) return static_cast<int32_t>(i);
    }
    return -1;
}

bool VectorData_ShapeContains(const VectorData& data, int32_t shapeId, float x, float y, float angle, float xscale,
                              float yscale, float px, float py)
{
    const int32_t index = VectorData_FindCharacter(data, shapeId);
    if (index < 0) return false;
    const VectorCharacter& ch = data.characters[static_cast<size_t>(index)];
    if (ch.type != VECTOR_CHARACTER_SHAPE) return false;
    const float radians = angle * 3.14159265f / 180.0f;
    const float s = std::sin(radians), c = std::cos(radians);
    // This repeats the transform Placement builds for a zero origin; the two must stay in step or
    // hits would not match what is drawn.
    const float sx = VECTOR_SCALE * xscale, sy = VECTOR_SCALE * yscale;
    std::vector<VectorPoint> placed;
    for (const VectorSubshape& sub : ch.subshapes) {
        for (const VectorTriangleList& list : sub.lists) {
            // Lists without a fill are passed over, as are those above the vertex limit at which
            // DrawList leaves out the fill. Line triangles do not count as hits.
            if (list.fillStyle < 0 || list.triangles.empty() || list.vertices.size() > 65536) continue;
            placed.resize(list.vertices.size());
            for (size_t i = 0; i < placed.size(); ++i) {
                const float vx = list.vertices[i].x * sx, vy = list.vertices[i].y * sy;
                // At an angle of 90 the point (10, 0) lands at (x, y - 10).
                placed[i] = {vx * c + vy * s + x, -vx * s + vy * c + y};
            }
            for (size_t t = 0; t + 2 < list.triangles.size(); t += 3) {
                // The indices need no check here because loading refused any that lie outside the
                // list's vertices.
                const VectorPoint& a = placed[list.triangles[t]];
                const VectorPoint& b = placed[list.triangles[t + 1]];
                const VectorPoint& d = placed[list.triangles[t + 2]];
                // Barycentric: u >= 0, v >= 0, u + v < 1.
                const float e0x = d.x - a.x, e0y = d.y - a.y, e1x = b.x - a.x, e1y = b.y - a.y, e2x = px - a.x, e2y = py - a.y;
                const float d00 = e0x * e0x + e0y * e0y, d01 = e0x * e1x + e0y * e1y, d02 = e0x * e2x + e0y * e2y;
                const float d11 = e1x * e1x + e1y * e1y, d12 = e1x * e2x + e1y * e2y;
                const float denom = d00 * d11 - d01 * d01;
                // A triangle without area has no barycentric coordinates and is skipped.
                if (denom == 0.0f) continue;
                const float inv = 1.0f / denom;
                // u is the weight of d and v that of b. With a = (0, 0), d = (10, 0), b = (0, 10)
                // and the point (2, 3), u is 0.2 and v is 0.3, so the point is inside.
                const float u = (d11 * d02 - d01 * d12) * inv, v = (d00 * d12 - d01 * d02) * inv;
                if (u >= 0.0f && v >= 0.0f && u + v < 1.0f) return true;
            }
        }
    }
    return false;
}
