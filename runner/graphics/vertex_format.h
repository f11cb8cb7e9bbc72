#pragma once
// Vertex formats: the layouts of game-built vertices, an ordered list of
// elements (type and usage) each at the sum of the sizes before it. Formats
// are made through the builder (begin, add, end), live in a table keyed by
// id (ids count up from bit 24 and are never reused) and are found through
// a one-entry cache. Each carries the device layout that draws it: usages
// read at the locations programs bind by name (position, colour, the first
// texture coordinate, normal; a second texture coordinate at 4). Main thread
// only.

#include <cstdint>
#include <vector>

#include "runner/graphics/graphics_device.h"

inline constexpr int VERTEX_TYPE_FLOAT1 = 1, VERTEX_TYPE_FLOAT2 = 2, VERTEX_TYPE_FLOAT3 = 3, VERTEX_TYPE_FLOAT4 = 4,
                     VERTEX_TYPE_COLOUR = 5, VERTEX_TYPE_UBYTE4 = 6;
inline constexpr int VERTEX_USAGE_POSITION = 1, VERTEX_USAGE_COLOUR = 2, VERTEX_USAGE_NORMAL = 3, VERTEX_USAGE_TEXCOORD = 4;
inline constexpr uint32_t VERTEX_FORMAT_ID_BASE = 1u << 24;

struct VertexElement {
    int offset = 0;
    int type = 0;
    int usage = 0;
    uint32_t bit = 0;
};

struct VertexFormat {
    int id = 0;
    std::vector<VertexElement> elements;
    uint32_t elementMask = 0;
    int stride = 0;
    uint32_t usageMask = 0;
    std::vector<VertexAttributeLayout> layout;  // what the device reads
};

int VertexFormat_TypeSize(int type);
VertexFormat* VertexFormat_Get(int id);
// Whether a batch format key names a format (not one of the built-in layouts).
inline bool VertexFormat_IsId(uint32_t key) { return (key & VERTEX_FORMAT_ID_BASE) != 0; }

// Builder: false when refused (nothing under construction / already one /
// no element bit left).
bool VertexFormat_Begin();
bool VertexFormat_Building();
// 0: added; 1: nothing under construction; 2: no element bit left.
int VertexFormat_Add(int type, int usage);
// The new format's id, or -1 when nothing is under construction.
int VertexFormat_End();
void VertexFormat_Delete(uint32_t id);
void VertexFormat_FreeAll();
