/*
 * Writes sprites into the SPRT chunk, in plain, extended bitmap, vector or skeleton form.
 * WriteSprtChunk puts the slot table and hands each present sprite to PutSprite, which writes the
 * shared fields and then picks the form. Vector data is first built in memory by EncodeVectorData,
 * through the Words buffer, and copied in as one block; bitmap masks go through PackSpriteMask and
 * skeleton texts through ScrambleSkeletonText. Sizes and index counts that would make the output
 * inconsistent throw ContainerWriterError.
 */
#include "tools/container_writer/sprite_chunks.h"

#include <cstring>
#include <limits>

namespace {

// The limit is the signed maximum, not the u32 one, because several counts are written as s32 and
// a negative word in the frame count's place marks the extended form.
uint32_t SpriteCountOf(size_t size, const char* what)
{
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        throw ContainerWriterError(std::string(what) + " has too many entries for its count");
    }
    return static_cast<uint32_t>(size);
}

// A growing byte buffer for vector data. Words are stored low byte first whatever the host's byte
// order, so 0x80000004 becomes 04 00 00 80.
class Words {
public:
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v)
    {
        uint32_t w = 0;
        // Copies the float's bits; a cast would convert the value to an integer.
        std::memcpy(&w, &v, 4);
        U32(w);
    }
    // 0xAARRGGBB as the bytes red, green, blue, alpha.
    void Colour(uint32_t argb)
    {
        // For example 0x80FF4020 is stored as FF 40 20 80.
        for (const int shift : {16, 8, 0, 24}) bytes.push_back(static_cast<uint8_t>(argb >> shift));
    }
    void Bytes(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    // Pads to a multiple of 4 counted from the start of this buffer, not from the start of the
    // container.
    void Pad()
    {
        while (bytes.size() % 4 != 0) bytes.push_back(0);
    }
    void Points(const std::vector<std::pair<float, float>>& points)
    {
        for (const auto& [x, y] : points) {
            F32(x);
            F32(y);
        }
    }
    void Indices(const std::vector<uint32_t>& indices)
    {
        for (const uint32_t i : indices) U32(i);
    }
    std::vector<uint8_t> bytes;
};

// The kind word decides what follows: 1 a colour, 2 a gradient with its ramp, 3 a bitmap
// reference. For another kind the word stands alone.
void PutFill(Words& w, const VectorFillRecord& f, uint32_t version)
{
    w.U32(f.kind);
    if (f.kind == 1) {
        w.Colour(f.colour);
    } else if (f.kind == 2) {
        w.U32(f.gradientKind);
        // This word exists only from version 8 on, so leaving it out or writing it earlier would
        // shift the matrix and the ramp.
        if (version >= 8) w.I32(-1);
        for (const float m : f.matrix) w.F32(m);
        for (int i = 0; i < 3; ++i) w.U32(0);
        w.U32(static_cast<uint32_t>(f.ramp.size()));
        for (const auto& [ratio, colour] : f.ramp) {
            w.U32(ratio);
            w.Colour(colour);
        }
    } else if (f.kind == 3) {
        w.U32(f.bitmapFillKind);
        w.U32(f.bitmapId);
        for (const float m : f.matrix) w.F32(m);
        for (int i = 0; i < 3; ++i) w.U32(0);
    }
}

// Writes a fixed run of counts, then the arrays in the same order. Triangle and edge arrays are
// flat index lists but are counted in whole shapes: 6 triangle indices give a count of 2. Point
// arrays are counted in points of two floats.
void PutList(Words& w, const VectorTriangleListRecord& l, uint32_t version)
{
    // Must come before the divisions below: 7 indices would be counted as 2 triangles, yet 7 words
    // would follow and displace the arrays after them.
    if (l.triangles.size() % 3 != 0 || l.lineTriangles.size() % 3 != 0 || l.fringeEdges.size() % 2 != 0 ||
        l.lineFringeEdges.size() % 2 != 0) {
        throw ContainerWriterError("a vector triangle list's index arrays are not whole triangles and edges");
    }
    w.U32(0);
    w.I32(l.fillStyle);
    w.I32(l.lineColour);
    w.U32(static_cast<uint32_t>(l.vertices.size()));
    w.U32(0);
    w.U32(static_cast<uint32_t>(l.triangles.size() / 3));
    w.U32(static_cast<uint32_t>(l.lineVertices.size()));
    w.U32(static_cast<uint32_t>(l.lineTriangles.size() / 3));
    // Older versions have no fringe count words, so fringe data is refused there. The arrays are
    // then known to be empty, which is why the writes at the end need no version test.
    if (version >= 5) {
        w.U32(static_cast<uint32_t>(l.fringeEdges.size() / 2));
        w.U32(static_cast<uint32_t>(l.fringeOffsets.size()));
    } else if (!l.fringeEdges.empty() || !l.fringeOffsets.empty()) {
        throw ContainerWriterError("vector fringes need format version 5 or later");
    }
    if (version >= 6) {
        w.U32(static_cast<uint32_t>(l.lineFringeEdges.size() / 2));
        w.U32(static_cast<uint32_t>(l.lineFringeOffsets.size()));
    } else if (!l.lineFringeEdges.empty() || !l.lineFringeOffsets.empty()) {
        throw ContainerWriterError("vector line fringes need format version 6 or later");
    }
    w.Points(l.vertices);
    w.Indices(l.triangles);
    w.Points(l.lineVertices);
    w.Indices(l.lineTriangles);
    w.Indices(l.fringeEdges);
    w.Points(l.fringeOffsets);
    w.Indices(l.lineFringeEdges);
    w.Points(l.lineFringeOffsets);
}

// Writes one sprite entry. Vector and skeleton sprites end early with their own payload; the two
// bitmap forms share the frame and mask code at the end.
void PutSprite(ContainerWriter& writer, bool layerFormat, const SpriteRecord& s)
{
    // The padding at the end is measured from this position, so the entry's length is a multiple
    // of 4 wherever it starts.
    const size_t start = writer.Position();
    writer.PutStringRef(s.name);
    // The box goes out as left, right, bottom, top.
    for (const int32_t field : {s.width, s.height, s.bboxLeft, s.bboxRight, s.bboxBottom, s.bboxTop}) writer.PutI32(field);
    for (const bool flag : {s.transparent, s.smooth, s.preload}) writer.PutI32(flag ? 1 : 0);
    writer.PutI32(s.bboxMode);
    writer.PutI32(s.precise ? 1 : 0);
    writer.PutI32(s.xOrigin);
    writer.PutI32(s.yOrigin);
    const uint32_t frameCount = SpriteCountOf(s.frames.size(), "a sprite's frame list");
    // If both are set, vector wins. The sprite's own masks are not written in this branch, and its
    // frames only for vector version 8 or later.
    if (s.vector || s.skeleton) {
        const SpriteExtendedForm form = s.extended.value_or(SpriteExtendedForm{});
        // Stands where the plain form has its frame count. A real count is never negative, so -1
        // tells the forms apart.
        writer.PutI32(-1);
        writer.PutI32(form.version);
        writer.PutI32(s.vector ? 1 : 2);
        if (layerFormat) {
            writer.PutF32(form.playbackSpeed);
            writer.PutI32(form.playbackSpeedType);
        }
        if (s.vector) {
            writer.PutI32(static_cast<int32_t>(s.vector->version));
            if (s.vector->version >= 8) {
                writer.PutU32(frameCount);
                for (const uint32_t frame : s.frames) writer.PutU32(frame);
            }
            writer.PutBytes(EncodeVectorData(*s.vector));
        } else {
            const SkeletonSpriteRecord& k = *s.skeleton;
            writer.PutI32(0);
            // All three lengths precede the blocks, which follow without separators. Scrambling
            // maps one byte to one byte, so the unscrambled text sizes are the right lengths.
            writer.PutI32(static_cast<int32_t>(SpriteCountOf(k.description.size(), "a skeleton description")));
            writer.PutI32(static_cast<int32_t>(SpriteCountOf(k.atlas.size(), "a skeleton atlas")));
            writer.PutI32(static_cast<int32_t>(SpriteCountOf(k.pageImage.size(), "a skeleton page image")));
            writer.PutI32(k.pageWidth);
            writer.PutI32(k.pageHeight);
            writer.PutBytes(ScrambleSkeletonText(k.description));
            writer.PutBytes(ScrambleSkeletonText(k.atlas));
            writer.PutBytes(k.pageImage);
        }
        while ((writer.Position() - start) % 4 != 0) writer.PutU8(0);
        return;
    }
    if (s.extended) {
        // Outside layer-format data this form has no frame count word, and the mask count follows
        // the kind directly. The first frame would therefore sit in the mask count's place.
        if (!layerFormat && !s.frames.empty()) {
            throw ContainerWriterError("sprite " + s.name + ": the extended form has no frames outside layer-format data");
        }
        writer.PutI32(-1);
        writer.PutI32(s.extended->version);
        writer.PutI32(0);  // kind: bitmap
        if (layerFormat) {
            writer.PutF32(s.extended->playbackSpeed);
            writer.PutI32(s.extended->playbackSpeedType);
            writer.PutU32(frameCount);
        }
    } else {
        writer.PutI32(static_cast<int32_t>(frameCount));
    }
    for (const uint32_t frame : s.frames) writer.PutU32(frame);
    writer.PutI32(static_cast<int32_t>(SpriteCountOf(s.masks.size(), "a sprite's mask list")));
    for (const std::vector<uint8_t>& mask : s.masks) writer.PutBytes(PackSpriteMask(s.width, s.height, mask));
    while ((writer.Position() - start) % 4 != 0) writer.PutU8(0);
}

}  // namespace

// Run-length codes a mask, one byte per run: the top bit says solid, the low seven bits hold the
// length minus 1. 130 solid pixels and then 2 empty ones give FF 81 01. Any nonzero pixel counts
// as solid, and an empty mask gives an empty stream.
std::vector<uint8_t> EncodeVectorMask(const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> stream;
    for (size_t at = 0; at < pixels.size();) {
        const bool solid = pixels[at] != 0;
        // A run has at least one pixel, so run - 1 cannot go below 0; the cap of 128 keeps it
        // within seven bits.
        size_t run = 1;
        while (run < 128 && at + run < pixels.size() && (pixels[at + run] != 0) == solid) ++run;
        stream.push_back(static_cast<uint8_t>((solid ? 0x80u : 0u) | (run - 1)));
        at += run;
    }
    return stream;
}

// Builds the complete vector payload: tables, characters, then frames and masks. Each block of raw
// bytes is padded, so that the words after it stay aligned.
std::vector<uint8_t> EncodeVectorData(const VectorSpriteRecord& v)
{
    Words w;
    const auto tables = static_cast<uint32_t>(v.jpegTables.size());
    // The top bit of the first word announces a version word. With 12 bytes of tables, version 4
    // starts with 0x0000000C, while version 8 starts with 0x8000000C and then 8.
    if (v.version != 4) {
        w.U32(tables | 0x80000000u);
        w.U32(v.version);
    } else {
        w.U32(tables);
    }
    w.Bytes(v.jpegTables);
    w.Pad();
    w.U32(static_cast<uint32_t>(v.characters.size()));
    for (const VectorCharacterRecord& c : v.characters) {
        w.U32(c.type);
        w.U32(c.id);
        // A character of another type consists of its type and id only.
        if (c.type == 1) {
            for (int i = 0; i < 4; ++i) w.U32(0);
            w.U32(static_cast<uint32_t>(c.subshapes.size()));
            for (const VectorSubshapeRecord& sub : c.subshapes) {
                // The three counts come together ahead of the bodies, so the loops below must keep
                // this order.
                w.U32(static_cast<uint32_t>(sub.fills.size()));
                w.U32(static_cast<uint32_t>(sub.lineColours.size()));
                w.U32(static_cast<uint32_t>(sub.lists.size()));
                for (const VectorFillRecord& f : sub.fills) PutFill(w, f, v.version);
                for (const uint32_t colour : sub.lineColours) w.Colour(colour);
                for (const VectorTriangleListRecord& l : sub.lists) PutList(w, l, v.version);
            }
        } else if (c.type == 2) {
            w.U32(c.bitmapFormat);
            w.U32(c.width);
            w.U32(c.height);
            // From version 8 on a bitmap names a page entry instead of carrying pixels; data,
            // alpha and palette are then not written. Only whole words were added, so no padding
            // is needed.
            if (v.version >= 8) {
                w.I32(c.pageEntry);
                continue;
            }
            w.U32(static_cast<uint32_t>(c.data.size()));
            w.U32(static_cast<uint32_t>(c.alpha.size()));
            w.U32(static_cast<uint32_t>(c.palette.size()));
            w.Bytes(c.data);
            w.Bytes(c.alpha);
            w.Bytes(c.palette);
            w.Pad();
        }
    }
    w.U32(0);
    w.U32(static_cast<uint32_t>(v.frames.size()));
    for (const float b : v.bounds) w.F32(b);
    w.U32(static_cast<uint32_t>(v.masks.size()));
    w.U32(v.maskWidth);
    w.U32(v.maskHeight);
    for (const VectorFrameRecord& f : v.frames) {
        w.U32(static_cast<uint32_t>(f.objects.size()));
        for (const float b : f.bounds) w.F32(b);
        for (const VectorObjectRecord& o : f.objects) {
            w.U32(o.drawn ? 1 : 0);
            w.I32(o.character);
            w.I32(o.depth);
            w.I32(o.clipDepth);
            for (const int32_t m : o.multiply) w.I32(m);
            for (const int32_t a : o.add) w.I32(a);
            for (const float b : o.bounds) w.F32(b);
            for (const float m : o.matrix) w.F32(m);
            for (int i = 0; i < 3; ++i) w.U32(0);
        }
    }
    for (const std::vector<uint8_t>& mask : v.masks) {
        // The frame data above gives one width and height for all masks, so each must fit them
        // exactly. The cast comes before the multiplication to compute the product in size_t.
        if (mask.size() != static_cast<size_t>(v.maskWidth) * v.maskHeight) {
            throw ContainerWriterError("a vector mask of " + std::to_string(mask.size()) + " pixels does not fit " +
                                       std::to_string(v.maskWidth) + " x " + std::to_string(v.maskHeight));
        }
        const std::vector<uint8_t> stream = EncodeVectorMask(mask);
        // The length is that of the coded stream, without the padding after it.
        w.U32(static_cast<uint32_t>(stream.size()));
        w.Bytes(stream);
        w.Pad();
    }
    return w.bytes;
}

// Adds a running key to each byte, modulo 256. The key depends on the position and not on the
// text, so subtracting the same sequence restores it. Each call starts again from the seed, which
// makes the description and the atlas independent of each other.
std::vector<uint8_t> ScrambleSkeletonText(const std::string& text)
{
    std::vector<uint8_t> out;
    out.reserve(text.size());
    uint8_t key = kSkeletonScrambleSeed;
    for (const char c : text) {
        out.push_back(static_cast<uint8_t>(static_cast<uint8_t>(c) + key));
        // A key of 3 is followed by 3 * 4 = 12, then by 12 * 13 = 156; the cast keeps the low byte
        // once products pass 255.
        key = static_cast<uint8_t>(key * (key + 1));
    }
    return out;
}

// Packs one byte per pixel into one bit per pixel, with the leftmost pixel in the top bit. Every
// row starts on a new byte.
std::vector<uint8_t> PackSpriteMask(int32_t width, int32_t height, const std::vector<uint8_t>& pixels)
{
    // The sign tests come first, so that the casts to size_t only see values of 0 or more.
    if (width < 0 || height < 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        throw ContainerWriterError("a sprite mask of " + std::to_string(pixels.size()) + " pixels does not fit " +
                                   std::to_string(width) + " x " + std::to_string(height));
    }
    // Rounds up: a width of 10 needs 2 bytes, and the last 6 bits of each row stay 0. Pixel x = 9
    // sets 0x80 >> 1 = 0x40 in the row's second byte.
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    std::vector<uint8_t> packed(rowBytes * static_cast<size_t>(height), 0);
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            if (pixels[y * static_cast<size_t>(width) + x] != 0) {
                packed[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
            }
        }
    }
    return packed;
}

// Returns one value per slot: the writer position where the entry starts, or 0 for an empty slot.
// The result can thus be indexed like the sprites themselves.
std::vector<uint32_t> WriteSprtChunk(ContainerWriter& writer, bool layerFormat,
                                     const std::vector<std::optional<SpriteRecord>>& sprites)
{
    writer.BeginChunk("SPRT");
    writer.PutU32(SpriteCountOf(sprites.size(), "SPRT"));
    std::vector<Label> labels;
    for (const auto& sprite : sprites) {
        if (sprite) {
            labels.push_back(writer.NewLabel("sprite " + sprite->name));
            writer.PutOffsetTo(labels.back());
        } else {
            labels.emplace_back();
            writer.PutU32(0);
        }
    }
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (!sprites[i]) {
            offsets.push_back(0);
            continue;
        }
        writer.DefineLabel(labels[i]);
        // Taken before PutSprite moves the position on, so it matches the label just defined.
        offsets.push_back(static_cast<uint32_t>(writer.Position()));
        PutSprite(writer, layerFormat, *sprites[i]);
    }
    writer.EndChunk();
    return offsets;
}
