#pragma once
// Vertex buffers: blocks of vertices a game writes element by element in the
// layout of a vertex format, then submits as often as it likes. Every write
// is checked against the format before a byte is stored: the element must be
// one of the format's and not yet written in the current vertex, and the
// buffer grows (by half its size plus a vertex) before a vertex that would
// not fit. Submitting copies the vertices into the vertex batch under the
// format's id, in chunks for the kinds whose primitives stand alone. A
// frozen buffer can only be submitted or deleted; its vertices stay here, as
// the GL device streams every draw anyway. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

struct DeviceTexture;

struct VertexBuffer {
    std::vector<uint8_t> data;  // its size is the capacity
    uint32_t used = 0;          // bytes of complete vertices
    int elementCount = 0;
    uint32_t state = 0;  // element bits of the current vertex written so far
    int vertexCount = 0;
    bool frozen = false;
    int buildingFormat = -1;
    int contentFormat = -1;
};

int VertexBuffer_Create(uint32_t capacity);
VertexBuffer* VertexBuffer_Get(int index);
bool VertexBuffer_Delete(int index);
void VertexBuffer_FreeAll();

// Begin: false when the format is unknown (the buffer is unchanged).
bool VertexBuffer_Begin(VertexBuffer& buffer, int formatId);
enum class VertexWrite { Written, NoFormat, NotInFormat, AlreadyWritten };
// Writes size bytes as the first matching element (usage 0: any usage) not
// yet written in the current vertex.
VertexWrite VertexBuffer_Write(VertexBuffer& buffer, int usage, int type, const void* bytes, size_t size);
// The release-mode writer: appends size bytes at the write position, the
// format's element order unchecked; a vertex completes after as many
// elements as its format has. Without an open vertex_begin it writes nothing.
void VertexBuffer_WriteUnchecked(VertexBuffer& buffer, const void* bytes, size_t size);
// A new buffer holding a copy of size bytes as finished contents of the
// format (vertex count: whole vertices in them), capacity at least minimum;
// -1 when the format is unknown or has no stride.
int VertexBuffer_CreateFromBytes(int formatId, const uint8_t* bytes, size_t size, size_t minimum);
// Ends writing; false when a vertex is partly written.
bool VertexBuffer_End(VertexBuffer& buffer);
// Copies the contents into the batch; false when the content format is gone.
bool VertexBuffer_Submit(const VertexBuffer& buffer, int kind, DeviceTexture* texture);
