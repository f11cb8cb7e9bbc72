/*
 * Strips and fans become plain line and triangle lists as they are added, so a whole recording
 * needs at most three draw calls. Recolouring edits the stored vertices in place, finding them by
 * the recording's colour mark. Drawing goes straight to the device, so it flushes pending work
 * first and afterwards puts back the world matrix and the repeat setting.
 */
#include "runner/graphics/graphics_recorder.h"

#include "runner/graphics/device_texture.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/vertex_batch.h"

void GraphicsRecorder_Add(GraphicsRecorder& r, int kind, int n, const Vertex3D* p)
{
    if (n <= 0 || p == nullptr) return;
    switch (kind) {
    case PRIM_LINELIST: r.lines.insert(r.lines.end(), p, p + n); break;
    case PRIM_LINESTRIP:
        for (int i = 0; i + 1 < n; ++i) {
            r.lines.push_back(p[i]);
            r.lines.push_back(p[i + 1]);
        }
        break;
    case PRIM_TRIANGLELIST: r.triangles.insert(r.triangles.end(), p, p + n); break;
    case PRIM_TRIANGLESTRIP:
        // Odd triangles are turned round so every one keeps the strip's winding.
        for (int i = 0; i + 2 < n; ++i) {
            // Five vertices give (0, 1, 2), (3, 2, 1) and (2, 3, 4).
            const bool odd = (i % 2) != 0;
            r.triangles.push_back(p[odd ? i + 2 : i]);
            r.triangles.push_back(p[i + 1]);
            r.triangles.push_back(p[odd ? i : i + 2]);
        }
        break;
    case PRIM_TRIANGLEFAN:
        for (int i = 1; i + 1 < n; ++i) {
            r.triangles.push_back(p[0]);
            r.triangles.push_back(p[i]);
            r.triangles.push_back(p[i + 1]);
        }
        break;
    default: r.points.insert(r.points.end(), p, p + n); break;
    }
}

void GraphicsRecorder_Recolour(GraphicsRecorder& r, uint32_t colour)
{
    if ((r.colourMark & 1u) != 0) return;
    // The new colour becomes the mark the next call searches for, so its bit 0 is cleared too:
    // 0xFFFFFFFF is stored as 0xFFFFFFFE. An odd mark would make later calls return at once.
    colour &= ~1u;
    for (std::vector<Vertex3D>* list : {&r.triangles, &r.lines, &r.points}) {
        for (Vertex3D& v : *list) {
            if (v.colour == r.colourMark) v.colour = colour;
        }
    }
    r.colourMark = colour;
}

void GraphicsRecorder_Draw(const GraphicsRecorder& r, float x, float y, float z)
{
    // Work still pending was meant for the old world matrix, so it goes out before that changes.
    GraphicsFlush();
    Matrix44 world;
    GR_D3D_GetMatrix(MATRIX_WORLD, world);
    Matrix44 translation = Matrix44::Identity();
    translation.m[12] = x, translation.m[13] = y, translation.m[14] = z;
    Matrix44 moved;
    // With row vectors the left factor acts first: the vertices move by (x, y, z) in model space,
    // then world places them.
    Matrix_Multiply(moved, translation, world);
    GR_D3D_SetMatrix(MATRIX_WORLD, moved);
    const bool repeat = GR_Texture_GetRepeat();
    GR_Texture_SetRepeat(true);
    g_RenderStateManager.Flush();
    const int stage = GR_Shader_BaseTextureStage();
    if (stage >= 0) GR_D3D_SetTexture(stage, r.texture);
    if (GraphicsDevice* device = GR_Device()) {
        const uint32_t fvf = GR_Batch_FormatFvf(BATCH_FORMAT_NORMAL);
        struct List {
            const std::vector<Vertex3D>* vertices;
            uint32_t type;
            size_t perPrimitive;
        };
        const List lists[3] = {{&r.triangles, D3DPT_TRIANGLELIST, 3}, {&r.lines, D3DPT_LINELIST, 2}, {&r.points, D3DPT_POINTLIST, 1}};
        for (const List& l : lists) {
            const size_t primitives = l.vertices->size() / l.perPrimitive;
            if (primitives == 0) continue;
            device->DrawPrimitiveUP(l.type, static_cast<uint32_t>(primitives), l.vertices->data(), sizeof(Vertex3D), fvf);
        }
    }
    GR_Texture_SetRepeat(repeat);
    GR_D3D_SetMatrix(MATRIX_WORLD, world);
}
