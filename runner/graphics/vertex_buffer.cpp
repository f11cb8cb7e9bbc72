/*
 * Keeps vertex buffers in a table of owned slots and turns their bytes into batch requests. A
 * buffer is filled between Begin and End, by a checked writer that places elements by offset or an
 * unchecked one that appends them, or it is created already full from a byte block. The writers
 * look up buildingFormat, while Submit looks up contentFormat, which End or the byte-block path
 * sets. Submit passes a small buffer on whole and cuts a large one into pieces the batch can take.
 */
#include "runner/graphics/vertex_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/vertex_format.h"

namespace {

// Slot index is the buffer's handle. An empty slot is a free one, and since each buffer is held by
// pointer, growing the table doesn't move the buffers themselves.
std::vector<std::unique_ptr<VertexBuffer>> g_Buffers;

// The batch's limits: bytes and vertices of one request.
constexpr size_t kBatchBytes = 2359296;
constexpr int kBatchVertices = 65536;

// Makes room for stride more bytes after used. With 100 bytes of capacity, 96 used and a stride of
// 24, 120 doesn't fit, so the size becomes 100 + 50 + 24 = 174. The resize may move the storage,
// so take data.data() only after this call.
void Reserve(VertexBuffer& b, int stride)
{
    const size_t capacity = b.data.size();
    if (capacity >= size_t{b.used} + static_cast<size_t>(stride)) return;
    b.data.resize(capacity + capacity / 2 + static_cast<size_t>(stride), 0);
}

void Batch(int kind, DeviceTexture* texture, int format, const uint8_t* bytes, int vertices, int stride)
{
    // When the batch gives no room, the vertices are dropped and the caller isn't told.
    void* at = GR_Batch_AllocVerts(kind, texture, static_cast<uint32_t>(format), vertices);
    if (at != nullptr) std::memcpy(at, bytes, static_cast<size_t>(vertices) * static_cast<size_t>(stride));
}

}  // namespace

// Reuses the lowest free slot, so a deleted index can later name a different buffer. A full table
// doubles, from 32 slots at first, and the new buffer takes the first slot added.
int VertexBuffer_Create(uint32_t capacity)
{
    auto buffer = std::make_unique<VertexBuffer>();
    buffer->data.assign(capacity, 0);
    for (size_t i = 0; i < g_Buffers.size(); ++i) {
        if (g_Buffers[i] == nullptr) {
            g_Buffers[i] = std::move(buffer);
            return static_cast<int>(i);
        }
    }
    const size_t index = g_Buffers.size();
    g_Buffers.resize(index == 0 ? 32 : index * 2);
    g_Buffers[index] = std::move(buffer);
    return static_cast<int>(index);
}

// The table keeps ownership. The pointer is good until this index is deleted or FreeAll runs.
VertexBuffer* VertexBuffer_Get(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= g_Buffers.size()) return nullptr;
    return g_Buffers[static_cast<size_t>(index)].get();
}

bool VertexBuffer_Delete(int index)
{
    if (VertexBuffer_Get(index) == nullptr) return false;
    g_Buffers[static_cast<size_t>(index)].reset();
    return true;
}

void VertexBuffer_FreeAll() { g_Buffers.clear(); }

bool VertexBuffer_Begin(VertexBuffer& b, int formatId)
{
    const VertexFormat* format = VertexFormat_Get(formatId);
    if (format == nullptr) return false;
    // Only the counters go back to zero: the storage keeps its size, so refilling a buffer with as
    // much data doesn't allocate again.
    b.used = 0;
    b.vertexCount = 0;
    b.state = 0;
    b.buildingFormat = formatId;
    b.elementCount = static_cast<int>(format->elements.size());
    return true;
}

// Finds the target by type and usage, not by position, so the elements of a vertex may arrive in
// any order. With two elements of one type and usage 0, the first call fills the first and the
// second call the other; a third call before the vertex is complete gives AlreadyWritten.
VertexWrite VertexBuffer_Write(VertexBuffer& b, int usage, int type, const void* bytes, size_t size)
{
    const VertexFormat* format = VertexFormat_Get(b.buildingFormat);
    if (format == nullptr) return VertexWrite::NoFormat;
    const VertexElement* element = nullptr;
    bool matched = false;
    for (const VertexElement& e : format->elements) {
        if (e.type != type || (usage != 0 && e.usage != usage)) continue;
        matched = true;
        if ((b.state & e.bit) == 0) {
            element = &e;
            break;
        }
    }
    if (!matched) return VertexWrite::NotInFormat;
    if (element == nullptr) return VertexWrite::AlreadyWritten;
    // One reservation at the first element covers the whole stride, so the later elements of this
    // vertex need no check.
    if (b.state == 0) Reserve(b, format->stride);
    const size_t at = size_t{b.used} + static_cast<size_t>(element->offset);
    // A longer source is cut to the element's size, so it can't run into the next element. A
    // shorter one leaves the element's remaining bytes as they were.
    std::memcpy(b.data.data() + at, bytes, std::min(size, static_cast<size_t>(VertexFormat_TypeSize(type))));
    b.state |= element->bit;
    // used moves on only here, once every element bit is set; until then all offsets count from
    // the start of the same vertex.
    if (b.state == format->elementMask) {
        b.state = 0;
        ++b.vertexCount;
        b.used += static_cast<uint32_t>(format->stride);
    }
    return VertexWrite::Written;
}

void VertexBuffer_WriteUnchecked(VertexBuffer& b, const void* bytes, size_t size)
{
    const VertexFormat* format = VertexFormat_Get(b.buildingFormat);
    if (format == nullptr) return;
    // Room for a whole vertex, or for this element when the game writes more than its format holds.
    Reserve(b, std::max(format->stride, static_cast<int>(size)));
    std::memcpy(b.data.data() + b.used, bytes, size);
    b.used += static_cast<uint32_t>(size);
    // In this writer state counts elements, while in VertexBuffer_Write it holds element bits, so
    // a vertex must be finished by the writer that began it.
    if (++b.state >= static_cast<uint32_t>(b.elementCount)) {
        b.state = 0;
        ++b.vertexCount;
    }
}

int VertexBuffer_CreateFromBytes(int formatId, const uint8_t* bytes, size_t size, size_t minimum)
{
    const VertexFormat* format = VertexFormat_Get(formatId);
    if (format == nullptr || format->stride <= 0 || size > UINT32_MAX) return -1;
    const int index = VertexBuffer_Create(static_cast<uint32_t>(std::max(size, minimum)));
    VertexBuffer& b = *VertexBuffer_Get(index);
    if (size > 0) std::memcpy(b.data.data(), bytes, size);
    b.used = static_cast<uint32_t>(size);
    // Whole vertices only: 50 bytes at a stride of 24 give 2 vertices, though used still covers
    // all 50.
    b.vertexCount = static_cast<int>(size / static_cast<size_t>(format->stride));
    b.elementCount = static_cast<int>(format->elements.size());
    b.contentFormat = formatId;
    return index;
}

bool VertexBuffer_End(VertexBuffer& b)
{
    // A partly written vertex keeps the buffer open, so the caller can write the missing elements
    // and end it again.
    if (b.state != 0) return false;
    b.contentFormat = b.buildingFormat;
    b.buildingFormat = -1;
    return true;
}

// Returns true even when nothing is drawn, as with an empty buffer; false means only that the
// content format wasn't found.
bool VertexBuffer_Submit(const VertexBuffer& b, int kind, DeviceTexture* texture)
{
    const VertexFormat* format = VertexFormat_Get(b.contentFormat);
    if (format == nullptr) return false;
    const int stride = format->stride;
    if (stride <= 0 || b.vertexCount <= 0) return true;
    // Release-mode writers may count more vertices than whole strides hold.
    const int count = static_cast<int>(std::min(static_cast<size_t>(b.vertexCount), b.data.size() / static_cast<size_t>(stride)));
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(stride);
    if (bytes < kBatchBytes && count < kBatchVertices) {
        Batch(kind, texture, format->id, b.data.data(), count, stride);
        return true;
    }
    // Too many for one request: lists split between primitives; strips and
    // fans are continued in the next request from the vertices they share.
    const int limit = std::min(static_cast<int>(kBatchBytes / static_cast<size_t>(stride)), kBatchVertices - 1);
    const uint8_t* data = b.data.data();
    const auto at = [&](int vertex) { return data + static_cast<size_t>(vertex) * static_cast<size_t>(stride); };
    if (kind == PRIM_TRIANGLEFAN) {
        // Every piece starts again from the centre, then its own edge run.
        const int run = limit - 1;
        // Steps by run - 1 so that neighbouring pieces share an edge vertex and no triangle is
        // lost between them. With a limit of 65535 and 100000 vertices, the first piece takes
        // edges 1 to 65534 and the second 65534 to 99999.
        for (int first = 1; first + 1 < count; first += run - 1) {
            const int n = std::min(run, count - first);
            void* to = GR_Batch_AllocVerts(kind, texture, static_cast<uint32_t>(format->id), n + 1);
            if (to == nullptr) return true;
            std::memcpy(to, at(0), static_cast<size_t>(stride));
            std::memcpy(static_cast<uint8_t*>(to) + stride, at(first), static_cast<size_t>(n) * static_cast<size_t>(stride));
            if (first + n >= count) break;
        }
        return true;
    }
    // A strip piece after the first repeats the vertices its first primitive
    // shares with the last piece; a triangle strip's pieces start at an even
    // vertex so every triangle keeps its winding.
    const int per = kind == PRIM_POINTLIST ? 1 : kind == PRIM_LINELIST ? 2 : kind == PRIM_TRIANGLELIST ? 3 : 0;
    const int shared = kind == PRIM_LINESTRIP ? 1 : kind == PRIM_TRIANGLESTRIP ? 2 : 0;
    if (per == 0 && shared == 0) return true;
    // Rounds down so that no primitive of a list is cut in two: a limit of 65535 gives 65534 for a
    // line list. For a triangle strip both chunk and the step chunk - 2 are even, which keeps the
    // start of each piece even.
    const int chunk = per != 0 ? limit / per * per : limit / 2 * 2;
    // The loop steps by chunk - shared, which must be positive for it to advance.
    if (chunk <= shared) return true;
    for (int first = 0; first < count; first += chunk - shared) {
        const int n = std::min(chunk, count - first);
        Batch(kind, texture, format->id, at(first), n, stride);
        // Stops once the last vertex is sent; otherwise a strip could go round again with nothing
        // but shared vertices.
        if (first + n >= count) break;
    }
    return true;
}
