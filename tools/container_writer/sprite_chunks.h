#pragma once
// The SPRT chunk: u32 count, count u32 entry offsets (0: an empty slot).
//
// Entry: name, width, height, bbox left, right, bottom, top, transparent,
// smooth, preload, bbox mode, precise, x origin, y origin (i32 each), then
// the frame count F. Plain form (F >= 0): F u32 offsets of texture-page
// entries, i32 mask count M, M masks. Extended form (F = -1): i32 format
// version, i32 kind (0 here), and in layer-format data f32 playback speed,
// i32 playback speed type and u32 frame count; then frames and masks as in
// the plain form (no frames outside layer-format data).
//
// Extended form of kind 1 (vector): after the kind (and the playback fields
// in layer-format data), i32 vector format version, then the vector block:
// header word (top bit set: the version follows), the shared JPEG tables,
// the characters (shapes of triangle lists with their fill styles, and
// bitmaps), the frame table, the frames with their placed objects, and the
// collision masks as run-length streams. Kind 2 (skeleton): one skipped
// i32, i32 description length, i32 atlas length, i32 page image length, i32
// page width and height, then the description and the atlas (each stored
// scrambled by a running key) and the page image (a PNG file).
//
// A mask is height rows of ceil(width / 8) bytes, the pixel at column x in
// bit 7 - x mod 8 of byte x / 8 (most significant bit first), set = solid;
// masks follow one another without padding and the entry is padded with
// zeros to a multiple of 4.

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "tools/container_writer/container_writer.h"

struct SpriteExtendedForm {
    int32_t version = 1;
    float playbackSpeed = 30.0f;  // layer-format data only
    int32_t playbackSpeedType = 0;
};

// Vector art. Coordinates, matrices' translations and bounds are in
// twentieths of a pixel; colours are 0xAARRGGBB.
struct VectorFillRecord {
    uint32_t kind = 1;  // 1 solid, 2 gradient, 3 bitmap
    uint32_t colour = 0xFF000000;
    uint32_t gradientKind = 0;  // 0 linear, 1 radial
    std::vector<std::pair<uint32_t, uint32_t>> ramp;  // {ratio 0..255, colour}
    uint32_t bitmapFillKind = 0;  // 0 and 2 repeat
    uint32_t bitmapId = 0;
    // x' = x m0 + y m1 + m2, y' = x m3 + y m4 + m5
    float matrix[6] = {1, 0, 0, 0, 1, 0};
};

struct VectorTriangleListRecord {
    int32_t fillStyle = -1;
    int32_t lineColour = -1;
    std::vector<std::pair<float, float>> vertices;
    std::vector<uint32_t> triangles;  // three vertex indices each
    std::vector<std::pair<float, float>> lineVertices;
    std::vector<uint32_t> lineTriangles;
    std::vector<uint32_t> fringeEdges;  // two vertex indices each
    std::vector<std::pair<float, float>> fringeOffsets;
    std::vector<uint32_t> lineFringeEdges;
    std::vector<std::pair<float, float>> lineFringeOffsets;
};

struct VectorSubshapeRecord {
    std::vector<VectorFillRecord> fills;
    std::vector<uint32_t> lineColours;
    std::vector<VectorTriangleListRecord> lists;
};

struct VectorCharacterRecord {
    uint32_t type = 1;  // 1 shape, 2 bitmap
    uint32_t id = 0;
    std::vector<VectorSubshapeRecord> subshapes;
    // A bitmap: its format (3 PNG, 6 32-bit r, g, b, a pixels, ...), size and bytes.
    uint32_t bitmapFormat = 6;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> data;
    std::vector<uint8_t> alpha;
    std::vector<uint8_t> palette;
    // From format version 8 on a bitmap lives on one of the sprite's
    // texture-page entries, by its place in the sprite's frame list.
    int32_t pageEntry = -1;
};

struct VectorObjectRecord {
    bool drawn = true;
    int32_t character = 0;  // position in the character table
    int32_t depth = 1;
    int32_t clipDepth = 0;
    int32_t multiply[4] = {256, 256, 256, 256};  // red, green, blue, alpha
    int32_t add[4] = {0, 0, 0, 0};
    float bounds[4] = {};  // left, right, top, bottom
    float matrix[6] = {1, 0, 0, 0, 1, 0};
};

struct VectorFrameRecord {
    float bounds[4] = {};  // left, right, top, bottom
    std::vector<VectorObjectRecord> objects;
};

struct VectorSpriteRecord {
    uint32_t version = 4;  // from 8 on the sprite's frames are its texture-page entries
    std::vector<uint8_t> jpegTables;
    std::vector<VectorCharacterRecord> characters;
    float bounds[4] = {};  // left, right, top, bottom
    std::vector<VectorFrameRecord> frames;
    uint32_t maskWidth = 0;
    uint32_t maskHeight = 0;
    // Each maskWidth x maskHeight pixels, non-zero = solid; written run-length coded.
    std::vector<std::vector<uint8_t>> masks;
};

struct SkeletonSpriteRecord {
    std::string description;  // the skeleton's JSON text
    std::string atlas;        // the atlas text
    std::vector<uint8_t> pageImage;  // the atlas page's PNG file
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
};

// The running key the skeleton texts are scrambled with starts here.
inline constexpr uint8_t kSkeletonScrambleSeed = 0x6B;

struct SpriteRecord {
    std::string name;
    int32_t width = 1;
    int32_t height = 1;
    int32_t bboxLeft = 0;
    int32_t bboxRight = 0;
    int32_t bboxBottom = 0;
    int32_t bboxTop = 0;
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    int32_t bboxMode = 0;
    bool precise = false;
    int32_t xOrigin = 0;
    int32_t yOrigin = 0;
    // Absolute offsets of the frames' texture-page entries (0: none).
    std::vector<uint32_t> frames;
    // Each mask width x height pixels, row-major, non-zero = solid.
    std::vector<std::vector<uint8_t>> masks;
    // Written in the extended form (kind 0) when set.
    std::optional<SpriteExtendedForm> extended;
    // A vector (kind 1) or skeleton (kind 2) sprite, always in the extended
    // form (extended may be left empty); masks are not written, nor frames
    // except as a vector sprite's texture-page entries from version 8 on.
    std::optional<VectorSpriteRecord> vector;
    std::optional<SkeletonSpriteRecord> skeleton;
};

// The vector block as it follows the format version in an entry.
std::vector<uint8_t> EncodeVectorData(const VectorSpriteRecord& vector);
// One mask as a run-length stream (runs of up to 128 pixels, bit 7 solid).
std::vector<uint8_t> EncodeVectorMask(const std::vector<uint8_t>& pixels);
// A text as the skeleton loader reads it: each byte raised by the running key.
std::vector<uint8_t> ScrambleSkeletonText(const std::string& text);

// Empty optionals are written as offset 0. Returns each present entry's
// absolute offset (0 for the empty slots). A mask whose size is not width x
// height is refused.
std::vector<uint32_t> WriteSprtChunk(ContainerWriter& writer, bool layerFormat,
                                     const std::vector<std::optional<SpriteRecord>>& sprites);
// The packed bytes of one mask, as they appear in an entry.
std::vector<uint8_t> PackSpriteMask(int32_t width, int32_t height, const std::vector<uint8_t>& pixels);
