#pragma once
// The vertex batch: every primitive of the drawing layer is written straight
// into vertex memory handed out by GR_Batch_AllocVerts. Requests with the
// same primitive kind, texture and vertex format, made while no device state
// is pending, append to one batch, drawn with a single draw call when
// something forces a flush (a state, matrix, target or texture change, a
// clear, the frame's end). Strips, fans and line strips always stand alone.
//
// The vertices live in one growing array in system memory that the device
// streams into its own buffer at each draw (which orphans that buffer when it
// wraps, as a discard lock would); the vertex-buffer methods of the original
// device come to this one path. Main thread only.

#include <cstdint>

struct DeviceTexture;

// Vertex-format keys: 16 = position and colour, 24 = + texture
// coordinates, 36 = + normal. Any other key is an FVF code itself.
inline constexpr uint32_t BATCH_FORMAT_COLOUR = 16;
inline constexpr uint32_t BATCH_FORMAT_TEXTURED = 24;
inline constexpr uint32_t BATCH_FORMAT_NORMAL = 36;

// Primitive kinds 1..6: point list, line list, line strip, triangle list,
// triangle strip, triangle fan.
inline constexpr int PRIM_POINTLIST = 1, PRIM_LINELIST = 2, PRIM_LINESTRIP = 3, PRIM_TRIANGLELIST = 4,
                     PRIM_TRIANGLESTRIP = 5, PRIM_TRIANGLEFAN = 6;
// Quads, four vertices each with the corners in order around the quad, for
// the built-in formats only: drawn as two triangles each through shared
// indices, a third fewer vertices to send and transform than a triangle list.
inline constexpr int PRIM_QUADLIST = 7;
// Quads as above split across the other diagonal: the triangles (0, 1, 3)
// and (1, 2, 3).
inline constexpr int PRIM_QUADLIST_ACROSS = 8;
// Sprites, one DeviceSprite record each (graphics_device.h), whatever the
// format key; drawn with the device's DrawSpritesUP.
inline constexpr int PRIM_SPRITELIST = 9;
// Sprites showing a rectangle of their texture, one DevicePageSprite record
// each; drawn with the device's DrawPageSpritesUP.
inline constexpr int PRIM_PAGESPRITELIST = 10;
// The largest side, in room pixels, of a rectangle the drawers write as a
// page sprite. A GL point saves the renderer setting up two triangles but
// costs more per pixel: beyond this size it costs more than it saves, and
// the quad is written instead.
inline constexpr float BATCH_LARGEST_PAGE_SPRITE = 24.0f;
// The same for an unturned square, whose point the device can make the
// quad's own pixels (no per-pixel inverse or test), cheaper to larger sizes.
inline constexpr float BATCH_LARGEST_SQUARE_PAGE_SPRITE = 64.0f;

// A vertex of format 24, as the quad drawers write it.
struct BatchVertex {
    float x, y, z;
    uint32_t colour;  // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(BatchVertex) == 24);

// Reserves count vertices (at most GR_Batch_MaxVerts) and returns where to
// write them; the caller writes all of them or gives the rest back.
void* GR_Batch_AllocVerts(int kind, DeviceTexture* texture, uint32_t formatKey, int count);
void GR_Batch_ReturnVerts(int count);
// Reserves between 1 and wanted vertices (wanted at least 1) of a kind that
// appends: as many of them as the open batch still has room for when the
// request continues it, else as many as a new batch holds, which it starts.
// The batch then splits where one request per vertex would have split it.
// *got is the number reserved; what the caller leaves unwritten it gives
// back with GR_Batch_ReturnVerts.
void* GR_Batch_AllocVertsUpTo(int kind, DeviceTexture* texture, uint32_t formatKey, int wanted, int* got);
// Whether a request of this kind, texture and format would append to the
// open batch (room permitting): a drawer with two records for the same
// thing keeps to the one the batch has.
bool GR_Batch_Continues(int kind, const DeviceTexture* texture, uint32_t formatKey);
int GR_Batch_MaxVerts();
int GR_Batch_MaxBytes();
// Draws the open batch, if any, then sends the pending states.
void GraphicsFlush();
void GR_Batch_EndFrame();
void GR_Batch_FreeAll();
// The FVF code of a format key and the size of a vertex of an FVF code.
uint32_t GR_Batch_FormatFvf(uint32_t formatKey);
int GR_FVF_GetStride(uint32_t fvf);
// The FVF code last used for 3-D vertices (key 36).
uint32_t GR_Batch_Last3DFormat();
// Draw calls made in the frame so far and in the last whole frame.
int GR_Batch_DrawCallsThisFrame();
int GR_Batch_DrawCallsLastFrame();
