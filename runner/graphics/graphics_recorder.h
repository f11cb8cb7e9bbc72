#pragma once
// A recording: the primitives of one replay of a 3-D model for one texture,
// turned into triangle, line and point lists of 36-byte vertices, drawn
// later with three draw calls at any position without replaying the model.
// Vertices that took the draw colour carry it with bit 0 clear (the colour
// mark), so a changed draw colour recolours exactly those. Main thread only.

#include <cstdint>
#include <vector>

#include "runner/graphics/primitive3d.h"

struct DeviceTexture;

struct GraphicsRecorder {
    int64_t textureHandle = -1;
    DeviceTexture* texture = nullptr;  // what the handle named when recorded
    uint32_t colourMark = 0;          // 0: no vertex took the draw colour
    std::vector<Vertex3D> triangles, lines, points;
};

// Adds an ended primitive of count vertices, split into whole primitives.
void GraphicsRecorder_Add(GraphicsRecorder& recorder, int kind, int count, const Vertex3D* vertices);
// Gives the vertices that took the draw colour the colour c instead.
void GraphicsRecorder_Recolour(GraphicsRecorder& recorder, uint32_t colour);
// Draws the recording translated by (x, y, z) before the world matrix.
void GraphicsRecorder_Draw(const GraphicsRecorder& recorder, float x, float y, float z);
