#pragma once
// The data of a vector sprite: a table of characters (shapes made of
// pre-tessellated triangle lists with their fill styles, and bitmaps) and a
// list of frames that place characters with a depth, a clip depth, a colour
// transform and a 2-D matrix. Shape coordinates and object matrices are in
// twentieths of a pixel (VECTOR_SCALE converts them); frame and object
// bounds are kept in pixels.
//
// Loading checks every index the arrays hold against the arrays they index
// (a triangle's vertices, a fringe edge's ends, a fill's style, an object's
// character), so drawing and collision tests never look outside them; a
// block that breaks one of these is refused whole. Textures (gradient ramps
// and embedded bitmaps) are decoded into pixels at load and made on first
// draw, since the device may not exist yet while the container loads.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr float VECTOR_SCALE = 0.05f;

struct VectorPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct VectorRampEntry {
    uint32_t ratio = 0;
    uint32_t colour = 0;  // 0xAARRGGBB
};

// A fill style: 1 solid, 2 gradient, 3 bitmap; any other kind is empty.
struct VectorFill {
    uint32_t kind = 0;
    uint32_t colour = 0;         // solid, 0xAARRGGBB
    uint32_t gradientKind = 0;   // 0 linear, 1 radial
    int32_t pageEntry = -1;      // gradient on a texture-page entry of the sprite
    float matrix[6] = {1, 0, 0, 0, 1, 0};
    std::vector<VectorRampEntry> ramp;
    uint32_t bitmapFillKind = 0;  // 0 and 2 repeat, others clamp
    int32_t bitmapCharacter = -1; // index into the character table
    // The gradient's pixels (256 x 1 or 64 x 64) and its texture once made.
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    std::vector<uint32_t> pixels;
    int32_t texture = -1;
};

struct VectorTriangleList {
    int32_t fillStyle = -1;
    int32_t lineColour = -1;
    std::vector<VectorPoint> vertices;
    std::vector<uint16_t> triangles;  // three vertex indices each
    std::vector<VectorPoint> lineVertices;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fringeEdges;  // two vertex indices each
    std::vector<VectorPoint> fringeOffsets;
    std::vector<uint16_t> lineFringeEdges;
    std::vector<VectorPoint> lineFringeOffsets;
};

struct VectorSubshape {
    std::vector<VectorFill> fills;
    std::vector<uint32_t> lineColours;  // 0xAARRGGBB
    std::vector<VectorTriangleList> lists;
};

inline constexpr uint32_t VECTOR_CHARACTER_SHAPE = 1;
inline constexpr uint32_t VECTOR_CHARACTER_BITMAP = 2;

struct VectorCharacter {
    uint32_t type = 0;
    uint32_t id = 0;
    std::vector<VectorSubshape> subshapes;
    // A bitmap: on a texture-page entry of the sprite, or decoded pixels
    // with the texture made from them (width and height 0: none).
    int32_t pageEntry = -1;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    int32_t texture = -1;
};

struct VectorObject {
    bool drawn = true;
    int32_t character = 0;
    int32_t depth = 0;
    int32_t clipDepth = 0;
    // Blue, green, red, alpha (the ARGB byte order); 256 multiplies by 1.
    int32_t multiply[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};
    int32_t fringeAdd[4] = {0, 0, 0, 0};
    float bounds[4] = {};  // left, right, top, bottom in pixels
    // x' = x m[0] + y m[1] + m[2], y' = x m[3] + y m[4] + m[5].
    float matrix[6] = {1, 0, 0, 0, 1, 0};
};

struct VectorFrame {
    float bounds[4] = {};  // left, right, top, bottom in pixels
    std::vector<VectorObject> objects;
};

struct VectorData {
    uint32_t version = 4;
    std::vector<VectorCharacter> characters;
    std::vector<VectorFrame> frames;
    float bounds[4] = {};  // left, right, top, bottom in pixels
    uint32_t maskWidth = 0;
    uint32_t maskHeight = 0;
    // Run-length streams, one per mask.
    std::vector<std::span<const uint8_t>> maskStreams;
    // Container offsets of the texture-page entries gradients and bitmaps
    // may live on.
    std::vector<uint32_t> pageEntries;
    // A file's bytes, which the mask streams of a file-loaded sprite borrow.
    std::vector<uint8_t> storage;
};

// Reads a vector block; false with the reason when it is malformed. The
// mask streams borrow the bytes, which must outlive the data.
bool VectorData_Read(std::span<const uint8_t> bytes, VectorData& out, std::string* error);

// A ramp's colour at a ratio 0..255 (0xAARRGGBB); 0 for an empty ramp.
uint32_t VectorGradient_Sample(const VectorFill& fill, int32_t ratio);
// The gradient's pixels: 256 x 1 for linear, 64 x 64 for radial, none else.
void VectorGradient_CreatePixels(VectorFill& fill);

// Expands one run-length stream into a width x height mask of 0 and 1. A
// stream that ends early leaves the rest empty; runs past the end are
// dropped.
std::vector<uint8_t> VectorMask_Expand(std::span<const uint8_t> stream, uint32_t width, uint32_t height);

// Whether (px, py) lies in a filled triangle of the shape drawn at (x, y)
// with the scales and angle (degrees); false for a missing or non-shape
// character.
bool VectorData_ShapeContains(const VectorData& data, int32_t shapeId, float x, float y, float angle, float xscale,
                              float yscale, float px, float py);
// The first character with that id, or -1.
int32_t VectorData_FindCharacter(const VectorData& data, int32_t id);

// Drops draw_shape's masks drawn from this data, which is going away.
void VectorShapes_Forget(const VectorData* data);
