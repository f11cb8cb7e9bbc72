// The buffer table and the buffer built-ins: each looks its buffer up,
// reads its arguments and calls one buffer operation.

#include <algorithm>
#include <cstring>
#include <memory>
#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "runner/data/buffer_table.h"

#include "runner/core/memory_manager.h"
#include "runner/data/async_requests.h"
#include "runner/data/buffer_async.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_buffer.h"
#include "runner/graphics/vertex_format.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"
#include "runner/script/vm_error.h"

namespace {

// Owned by the table, so that buffers still live when the process ends go with it.
std::vector<std::unique_ptr<Buffer_Standard>> g_Buffers;
// The free slots, lowest on top: every slot the table grows by, and every
// slot a delete empties, so that a new buffer finds the lowest without a walk.
std::priority_queue<int32_t, std::vector<int32_t>, std::greater<int32_t>> g_FreeBuffers;

// The default message of Lookup, also used by Buffer_WriteByIndex.
constexpr const char* kIllegal = "Illegal Buffer Index";

// Releases the old value before overwriting it, so a string or other counted value left in the
// result is not leaked. Built-ins call it early with their failure value and again on success.
void SetReal(RValue& result, double d)
{
    RValue_Release(&result);
    result = RValue_MakeReal(d);
}

// The buffer named by argument i, else null after the message (when one is given).
Buffer_Standard* Lookup(RValue* args, int i, const char* message = kIllegal)
{
    Buffer_Standard* buffer = Buffer_Get(Code_GetArgInt32(args, i));
    if (buffer == nullptr && message != nullptr) Runtime_Error(message, false);
    return buffer;
}

// The index of the quiet queries: only plain scalar kinds name a buffer.
Buffer_Standard* QuietLookup(RValue* args)
{
    // Other kinds, such as arrays or undefined, are turned away before the integer conversion, so
    // a query on them gives the "no such buffer" answer without going through the argument reader.
    switch (RValue_Kind(args[0])) {
    case KIND_NUMBER: case KIND_STRING: case KIND_INT32: case KIND_INT64: case KIND_BOOL:
        return Buffer_Get(Code_GetArgInt32(args, 0));
    default:
        return nullptr;
    }
}

// Gives each built-in the signature the function table expects. The attributes silence warnings in
// bodies that use only some of the parameters.
#define BUFFER_BUILTIN(name) void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// The arguments are checked here because Buffer_Create does not check size or alignment itself.
// The result stays -1 on every refusal.
BUFFER_BUILTIN(F_BufferCreate)
{
    int32_t size = Code_GetArgInt32(args, 0);
    int32_t type = Code_GetArgInt32(args, 1);
    int32_t alignment = Code_GetArgInt32(args, 2);
    SetReal(result, -1);
    if (size <= 0) return Runtime_Error("buffer_create: Illegal size", false);
    if (alignment < 1 || alignment > 1024) return Runtime_Error("buffer_create: Illegal alignment size", false);
    int32_t index = Buffer_Create(size, type, alignment);
    // Buffer_Create returns an index even for an unknown type, but leaves that slot empty; the
    // lookup keeps such an index from reaching the script.
    if (Buffer_Get(index) != nullptr) SetReal(result, index);
}

// An index without a buffer is ignored silently. The in-use test is made only here, since
// Buffer_Delete itself does not look at the count, and it keeps a buffer alive while an
// asynchronous load is waiting to fill it.
BUFFER_BUILTIN(F_BufferDelete)
{
    int32_t index = Code_GetArgInt32(args, 0);
    Buffer_Standard* buffer = Buffer_Get(index);
    if (buffer == nullptr) return;
    if (buffer->InUse() > 0) return Runtime_Error("Cannot delete buffer, it's in use", false);
    Buffer_Delete(index);
}

BUFFER_BUILTIN(F_BufferWrite)
{
    SetReal(result, -1);
    if (Buffer_Standard* b = Lookup(args, 0)) SetReal(result, b->Write(Code_GetArgInt32(args, 1), &args[2]));
}

// Hands the script the value read, or 0 when there is no buffer or the read ran past the end.
BUFFER_BUILTIN(F_BufferRead)
{
    SetReal(result, 0);
    Buffer_Standard* b = Lookup(args, 0);
    if (b == nullptr) return;
    RValue out = RValue_MakeReal(0);
    // A read outside the buffer is recognised by two signs together: a nonzero return and the
    // number -3 in out. The return value must be tested too, because -3 alone can be a perfectly
    // good value from the buffer.
    if (b->Read(Code_GetArgInt32(args, 1), &out) != 0 && RValue_Kind(out) == KIND_NUMBER && out.val == -3) {
        Runtime_Error("Attempting to read from outside the buffer, returning 0", false);
        RValue_Release(&out);
        out = RValue_MakeReal(0);
    }
    RValue_Release(&result);
    // A plain struct copy that moves ownership: out is not released afterwards, since result now
    // holds whatever string it refers to.
    result = out;
}

BUFFER_BUILTIN(F_BufferPeek)
{
    Buffer_Standard* b = Lookup(args, 0);
    if (b == nullptr) return;
    // Starts as 0, so a Peek that leaves out alone gives the script 0.
    RValue out = RValue_MakeReal(0);
    b->Peek(Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2), &out);
    RValue_Release(&result);
    result = out;
}

BUFFER_BUILTIN(F_BufferPoke)
{
    if (Buffer_Standard* b = Lookup(args, 0)) b->Poke(Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2), &args[3]);
}

BUFFER_BUILTIN(F_BufferSeek)
{
    SetReal(result, -1);
    if (Buffer_Standard* b = Lookup(args, 0))
        SetReal(result, b->Seek(Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2)));
}

BUFFER_BUILTIN(F_BufferTell)
{
    SetReal(result, -1);
    if (Buffer_Standard* b = Lookup(args, 0)) SetReal(result, b->Cursor());
}

BUFFER_BUILTIN(F_BufferGetSize)
{
    SetReal(result, -1);
    if (Buffer_Standard* b = Lookup(args, 0)) SetReal(result, b->Size());
}

BUFFER_BUILTIN(F_BufferResize)
{
    if (Buffer_Standard* b = Lookup(args, 0)) b->Resize(Code_GetArgInt32(args, 1));
}

// The script passes offset, type, value, size, while Fill takes offset, count, type, value; hence
// argument 4 comes before argument 2.
BUFFER_BUILTIN(F_BufferFill)
{
    if (Buffer_Standard* b = Lookup(args, 0))
        b->Fill(Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 4), Code_GetArgInt32(args, 2), &args[3]);
}

// Script order is source, source offset, count, destination, destination offset. Both buffers are
// looked up before anything is copied, and copying within one buffer is refused.
BUFFER_BUILTIN(F_BufferCopy)
{
    SetReal(result, 0);
    int32_t source = Code_GetArgInt32(args, 0);
    int32_t destination = Code_GetArgInt32(args, 3);
    Buffer_Standard* from = Buffer_Get(source);
    Buffer_Standard* to = Buffer_Get(destination);
    if (from == nullptr || to == nullptr) return Runtime_Error("Illegal Source Buffer Index", false);
    if (source == destination) return Runtime_Error("Source and Destination buffers can't be the same", false);
    from->CopyTo(Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2), to, Code_GetArgInt32(args, 4));
}

BUFFER_BUILTIN(F_BufferSave)
{
    SetReal(result, 0);
    Buffer_Standard* b = Lookup(args, 0);
    if (b == nullptr) return;
    ArgText name = Code_GetArgString(args, 1);
    b->Save(name.get(), 0, -1);
}

BUFFER_BUILTIN(F_BufferSaveExt)
{
    Buffer_Standard* b = Lookup(args, 0);
    if (b == nullptr) return;
    ArgText name = Code_GetArgString(args, 1);
    b->Save(name.get(), Code_GetArgInt32(args, 2), Code_GetArgInt32(args, 3));
}

// Loads into a new, empty grow buffer, so the file decides the size. The buffer goes into the
// table before the load, which lets a failure be undone with one Buffer_Delete that frees both the
// buffer and its slot.
BUFFER_BUILTIN(F_BufferLoad)
{
    SetReal(result, -1);
    ArgText name = Code_GetArgString(args, 0);
    int32_t index = Buffer_NewIndex();
    Buffer_Standard* buffer = new Buffer_Standard();
    // Buffer_NewIndex has already taken this index off the free list, so the slot must be filled
    // or the index given back; otherwise it would never be offered again.
    g_Buffers[static_cast<size_t>(index)].reset(buffer);
    if (!buffer->Load(name.get(), 0, -1, 0)) {
        Buffer_Delete(index);
        return Runtime_Error("Cannot load buffer file", false);
    }
    SetReal(result, index);
}

BUFFER_BUILTIN(F_BufferLoadExt)
{
    Buffer_Standard* b = Lookup(args, 0);
    if (b == nullptr) return;
    ArgText name = Code_GetArgString(args, 1);
    b->Load(name.get(), 0, -1, Code_GetArgInt32(args, 2));
}

// The script's order (source offset, count, destination offset) is the same as that of Load, so
// arguments 2 to 4 pass straight through.
BUFFER_BUILTIN(F_BufferLoadPartial)
{
    Buffer_Standard* b = Lookup(args, 0);
    if (b == nullptr) return;
    ArgText name = Code_GetArgString(args, 1);
    b->Load(name.get(), Code_GetArgInt32(args, 2), Code_GetArgInt32(args, 3), Code_GetArgInt32(args, 4));
}

BUFFER_BUILTIN(F_BufferMd5)
{
    if (Buffer_Standard* b = Lookup(args, 0)) b->MD5(&result, Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2));
}

BUFFER_BUILTIN(F_BufferSha1)
{
    if (Buffer_Standard* b = Lookup(args, 0)) b->SHA1(&result, Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2));
}

BUFFER_BUILTIN(F_BufferBase64Encode)
{
    if (Buffer_Standard* b = Lookup(args, 0))
        b->Base64Encode(&result, Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2));
}

// Works like F_BufferLoad, with the decoded text in place of a file: a new grow buffer is put in
// its slot first and deleted again if the decoding fails.
BUFFER_BUILTIN(F_BufferBase64Decode)
{
    SetReal(result, -1);
    ArgText text = Code_GetArgString(args, 0);
    int32_t index = Buffer_NewIndex();
    Buffer_Standard* buffer = new Buffer_Standard();
    g_Buffers[static_cast<size_t>(index)].reset(buffer);
    if (!buffer->Base64Decode(text.get(), 0, -1)) {
        Buffer_Delete(index);
        return Runtime_Error("Cannot load buffer file", false);
    }
    SetReal(result, index);
}

BUFFER_BUILTIN(F_BufferBase64DecodeExt)
{
    Buffer_Standard* b = Lookup(args, 0);
    if (b == nullptr) return;
    ArgText text = Code_GetArgString(args, 1);
    b->Base64Decode(text.get(), Code_GetArgInt32(args, 2), -1);
}

// Asks quietly: a bad index or an unsuitable kind gives -1 and no error message.
BUFFER_BUILTIN(F_BufferGetType)
{
    Buffer_Standard* b = QuietLookup(args);
    SetReal(result, b != nullptr ? b->Type() : -1);
}

BUFFER_BUILTIN(F_BufferGetAlignment)
{
    Buffer_Standard* b = QuietLookup(args);
    SetReal(result, b != nullptr ? b->Alignment() : -1);
}

// Gives a real boolean rather than a number, and never reports an error, so scripts can test any
// value with it.
BUFFER_BUILTIN(F_BufferExists)
{
    RValue_Release(&result);
    result = RValue_MakeKind(KIND_BOOL);
    result.v64 = QuietLookup(args) != nullptr ? 1 : 0;
}

BUFFER_BUILTIN(F_BufferSizeof) { SetReal(result, Buffer_SizeOf(Code_GetArgInt32(args, 0))); }

// The address is never handed out: a number a script could pass back
// would reach memory unchecked. Scripts get a null pointer.
BUFFER_BUILTIN(F_BufferGetAddress)
{
    // The lookup is made only for its error message; the result is the same null pointer whether
    // or not the buffer exists.
    if (Lookup(args, 0, "buffer_get_address: Illegal Buffer Index") == nullptr) {}
    RValue_Release(&result);
    result = RValue_MakeKind(KIND_PTR);
}

// The surface's pixels, in the device's byte order, into the buffer at the
// offset, each row followed by rowSkip bytes left as they were; nothing
// unless the buffer holds the whole region.
void BufferGetSurface(Buffer_Standard* buffer, int surface, int32_t offset, int32_t rowSkip)
{
    const int64_t w = GR_Surface_GetWidth(surface), h = GR_Surface_GetHeight(surface);
    if (w <= 0 || h <= 0 || offset < 0 || rowSkip < 0) return;
    // Distance between row starts in the buffer, at 4 bytes a pixel. In 64 bits, so that large
    // widths and skips cannot overflow.
    const int64_t stride = 4 * w + rowSkip;
    // The last row needs no skip after it. For a 2 by 2 surface at offset 0 with rowSkip 4, the
    // rows start at 0 and 12 and the region ends at 16 + 4 = 20, so a 20-byte buffer is just large
    // enough.
    if (offset + h * 4 * w + (h - 1) * rowSkip > buffer->Size()) return;
    uint32_t* pixels = GR_D3D_ReadTexturePixels(GR_Texture_Get(GR_Surface_GetTexture(surface)), 0, 0,
                                                static_cast<int>(w), static_cast<int>(h));
    if (pixels == nullptr) return;
    for (int64_t row = 0; row < h; ++row) {
        std::memcpy(buffer->Data() + offset + row * stride, pixels + row * w, static_cast<size_t>(4 * w));
    }
    // The pixels arrive in a memory-manager block that belongs to this function.
    MemoryManager_Free(pixels);
}

// The whole surface from the bytes at the offset, rows back to back.
void BufferSetSurface(Buffer_Standard* buffer, int surface, int32_t offset)
{
    const int64_t w = GR_Surface_GetWidth(surface), h = GR_Surface_GetHeight(surface);
    // Tested before any allocation: the buffer must hold all 4 * w * h bytes from the offset on. A
    // 16 by 16 surface needs 1024, and one byte less means nothing is written.
    if (w <= 0 || h <= 0 || offset < 0 || offset + 4 * w * h > buffer->Size()) return;
    DeviceTexture* texture = GR_Texture_Get(GR_Surface_GetTexture(surface));
    if (texture == nullptr) return;
    // The buffer's bytes carry no alignment promise for 32-bit reads.
    std::vector<uint32_t> pixels(static_cast<size_t>(w * h));
    std::memcpy(pixels.data(), buffer->Data() + offset, pixels.size() * 4);
    GR_D3D_WriteTexturePixels(pixels.data(), texture, 0, 0, static_cast<int>(w), static_cast<int>(h));
}

// Checks buffer and surface, reporting either with its own message, then leaves the range test to
// BufferGetSurface, which does nothing when the region does not fit. Argument 2 is not read.
BUFFER_BUILTIN(F_BufferGetSurface)
{
    Buffer_Standard* buffer = Lookup(args, 0, "Error in buffer_get_surface(): Illegal Buffer Index");
    if (buffer == nullptr) return;
    const int surface = Code_GetArgInt32(args, 1);
    if (!GR_Surface_Exists(surface)) return Runtime_Error("Error in buffer_get_surface(): surface does not exist", false);
    BufferGetSurface(buffer, surface, Code_GetArgInt32(args, 3), Code_GetArgInt32(args, 4));
}

// The counterpart of F_BufferGetSurface, but rows are taken back to back: only the offset in
// argument 3 is read, and no row skip.
BUFFER_BUILTIN(F_BufferSetSurface)
{
    Buffer_Standard* buffer = Lookup(args, 0, "Error in buffer_set_surface(): Illegal Buffer Index");
    if (buffer == nullptr) return;
    const int surface = Code_GetArgInt32(args, 1);
    if (!GR_Surface_Exists(surface)) return Runtime_Error("Error in buffer_set_surface(): surface does not exist", false);
    BufferSetSurface(buffer, surface, Code_GetArgInt32(args, 3));
}

// The vertex buffer behind a copy: its bytes per vertex, and the vertices
// [first, first + count) cut to those it has; null after reporting the
// first failed test (texts by column: create, create_ext, copy).
struct VertexSource {
    const VertexBuffer* buffer = nullptr;
    int stride = 0;
    int first = 0;
    int count = 0;
};
// The values are the column numbers of kTexts, so their order must match the order of the texts.
enum VertexCopyForm { CreateShort, CreateExt, Copy };

// Runs the tests in the order of the rows in kTexts and reports only the first that fails. On
// success it fills out; on false, out must not be used. A range that is empty after the cut also
// gives false, without a message.
bool VertexSourceOf(VertexCopyForm form, int index, int first, int count, VertexSource& out)
{
    static constexpr const char* kTexts[][3] = {
        {"buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.",
         "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.",
         "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
        {"buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.",
         "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer.",
         "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."},
        {"buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.",
         "buffer_create_from_vertex_buffer_ext: Can't create buffer from empty vertex buffer.",
         "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."},
        {nullptr, "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.",
         "buffer_copy_from_vertex_buffer: Specified number of verts invalid."},
        {nullptr, "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.",
         "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
        {nullptr, "buffer_create_from_vertex_buffer_ext: vertex format is invalid.",
         "buffer_copy_from_vertex_buffer: vertex format is invalid."},
    };
    // Reports the row's text in the caller's column and returns false, so each test can be a
    // single return. Rows with a null text must never be reached by the short form.
    auto fail = [&](int row) {
        Runtime_Error(kTexts[row][form], false);
        return false;
    };
    const VertexBuffer* buffer = VertexBuffer_Get(index);
    if (buffer == nullptr) return fail(0);
    if (buffer->frozen) return fail(1);
    if (buffer->vertexCount <= 0 || buffer->contentFormat < 0) return fail(2);
    // The short form always takes the whole buffer. With first 0 and a count already known to be
    // positive, the next two tests cannot fail for it, which is why its column has no texts there.
    if (form == CreateShort) {
        first = 0;
        count = buffer->vertexCount;
    }
    if (count <= 0) return fail(3);
    if (first < 0 || first >= buffer->vertexCount) return fail(4);
    const VertexFormat* format = VertexFormat_Get(buffer->contentFormat);
    // The short form has no message of its own for a lost format; it copies nothing.
    if (format == nullptr || format->stride <= 0) return form == CreateShort ? false : fail(5);
    out.buffer = buffer;
    out.stride = format->stride;
    out.first = first;
    // Cut to the vertices there are, and to the bytes the buffer holds.
    const int held = static_cast<int>(std::min<size_t>(static_cast<size_t>(buffer->vertexCount),
                                                       buffer->data.size() / static_cast<size_t>(format->stride)));
    // Of 10 held vertices, first 8 and count 5 leave min(5, 2) = 2. If the data holds only 5 whole
    // vertices, first 8 gives min(5, -3), which max raises to 0.
    out.count = std::max(0, std::min(count, held - first));
    return out.count > 0;
}

// Shared by both create forms. The vertex buffer is checked before the alignment and type, so its
// message comes first when several arguments are bad. The result stays -1 until a buffer exists.
void CreateFromVertexBuffer(RValue& result, VertexCopyForm form, RValue* args, int first, int count)
{
    SetReal(result, -1);
    const int32_t type = Code_GetArgInt32(args, 1);
    const int32_t alignment = Code_GetArgInt32(args, 2);
    VertexSource source;
    if (!VertexSourceOf(form, Code_GetArgInt32(args, 0), first, count, source)) return;
    const char* prefix = form == CreateShort ? "buffer_create_from_vertex_buffer" : "buffer_create_from_vertex_buffer_ext";
    if (alignment < 1 || alignment > 1024) return Runtime_Error((std::string(prefix) + ": Illegal alignment size").c_str(), false);
    // Multiplied in 64 bits and compared with INT32_MAX below, so the later casts to 32 bits lose
    // nothing.
    const int64_t size = static_cast<int64_t>(source.stride) * source.count;
    // The type is checked here, so an unsuitable one gets this message and Buffer_Create never
    // takes a slot for it.
    if (type < 0 || type > 4 || size > INT32_MAX) return Runtime_Error("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
    const int32_t index = Buffer_Create(static_cast<int32_t>(size), type, alignment);
    Buffer_Standard* buffer = Buffer_Get(index);
    if (buffer == nullptr) return Runtime_Error("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
    SetReal(result, index);
    const size_t from = static_cast<size_t>(source.first) * static_cast<size_t>(source.stride);
    // The pointer already stands at the first vertex, so the source offset is 0. The new buffer
    // has exactly the needed size and neither grows nor wraps.
    Buffer_CopyMemoryToBuffer(buffer, source.buffer->data.data() + from, static_cast<int32_t>(size), 0, static_cast<int32_t>(size), 0,
                              false, false, false);
}

// The two zeros are placeholders: VertexSourceOf replaces them with the whole range for this form.
BUFFER_BUILTIN(F_BufferCreateFromVertexBuffer) { CreateFromVertexBuffer(result, CreateShort, args, 0, 0); }

BUFFER_BUILTIN(F_BufferCreateFromVertexBufferExt)
{
    CreateFromVertexBuffer(result, CreateExt, args, Code_GetArgInt32(args, 3), Code_GetArgInt32(args, 4));
}

// The source is checked before the destination, so a bad vertex buffer is reported first. Unlike
// the create forms, this passes the whole vertex data and selects the region with a source offset.
BUFFER_BUILTIN(F_BufferCopyFromVertexBuffer)
{
    VertexSource source;
    if (!VertexSourceOf(Copy, Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2), source)) return;
    Buffer_Standard* destination = Buffer_Get(Code_GetArgInt32(args, 3));
    if (destination == nullptr) return Runtime_Error("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index", false);
    const std::vector<uint8_t>& data = source.buffer->data;
    if (data.size() > INT32_MAX) return;
    const int64_t from = static_cast<int64_t>(source.first) * source.stride;
    const int64_t size = static_cast<int64_t>(source.count) * source.stride;
    // The casts are exact: first + count was cut to whole vertices inside data, whose size was
    // just checked against INT32_MAX. The destination may grow if it is a grow buffer or has no
    // bytes yet, and wraps only if it is a wrap buffer.
    Buffer_CopyMemoryToBuffer(destination, data.data(), static_cast<int32_t>(data.size()), static_cast<int32_t>(from),
                              static_cast<int32_t>(size), Code_GetArgInt32(args, 4),
                              destination->Type() == buffer_grow || destination->Size() == 0, destination->Type() == buffer_wrap, false);
}

#undef BUFFER_BUILTIN

// The third column is the argument count. The functions do not check argc themselves, so it must
// cover the highest argument read: F_BufferPoke reads args[3] and is listed with 4.
constexpr FunctionRegistration kBufferBuiltins[] = {
    {"buffer_create", F_BufferCreate, 3, 0},
    {"buffer_delete", F_BufferDelete, 1, 0},
    {"buffer_write", F_BufferWrite, 3, 0},
    {"buffer_read", F_BufferRead, 2, 0},
    {"buffer_peek", F_BufferPeek, 3, 0},
    {"buffer_poke", F_BufferPoke, 4, 0},
    {"buffer_seek", F_BufferSeek, 3, 0},
    {"buffer_tell", F_BufferTell, 1, 0},
    {"buffer_get_size", F_BufferGetSize, 1, 0},
    {"buffer_resize", F_BufferResize, 2, 0},
    {"buffer_fill", F_BufferFill, 5, 0},
    {"buffer_copy", F_BufferCopy, 5, 0},
    {"buffer_save", F_BufferSave, 2, 0},
    {"buffer_save_ext", F_BufferSaveExt, 4, 0},
    {"buffer_load", F_BufferLoad, 1, 0},
    {"buffer_load_ext", F_BufferLoadExt, 3, 0},
    {"buffer_load_partial", F_BufferLoadPartial, 5, 0},
    {"buffer_md5", F_BufferMd5, 3, 0},
    {"buffer_sha1", F_BufferSha1, 3, 0},
    {"buffer_base64_encode", F_BufferBase64Encode, 3, 0},
    {"buffer_base64_decode", F_BufferBase64Decode, 1, 0},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3, 0},
    {"buffer_get_type", F_BufferGetType, 1, 0},
    {"buffer_get_alignment", F_BufferGetAlignment, 1, 0},
    {"buffer_exists", F_BufferExists, 1, 0},
    {"buffer_sizeof", F_BufferSizeof, 1, 0},
    {"buffer_get_address", F_BufferGetAddress, 1, 0},
    {"buffer_get_surface", F_BufferGetSurface, 5, 0},
    {"buffer_set_surface", F_BufferSetSurface, 5, 0},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3, 0},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5, 0},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5, 0},
    {"buffer_save_async", F_BufferSaveAsync, 4, 0},
    {"buffer_load_async", F_BufferLoadAsync, 4, 0},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1, 0},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0, 0},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2, 0},
};

}  // namespace

// Returns an empty slot that is no longer on the free list. The caller must put a buffer there or
// push the index back. The table may be resized here, so references into g_Buffers must not be
// kept across the call.
int32_t Buffer_NewIndex()
{
    while (!g_FreeBuffers.empty()) {
        const int32_t i = g_FreeBuffers.top();
        g_FreeBuffers.pop();
        // An entry whose slot has been filled meanwhile, or that lies outside the table, is
        // dropped and the next lowest is tried.
        if (static_cast<size_t>(i) < g_Buffers.size() && g_Buffers[static_cast<size_t>(i)] == nullptr) return i;
    }
    const size_t first = g_Buffers.size();
    // The table starts at 32 slots and doubles. When 32 are full it grows to 64, slot 32 is
    // returned, and 33 to 63 go on the free list. Slot 32 itself is not pushed, since the caller
    // is about to use it.
    g_Buffers.resize(first == 0 ? 32 : first * 2);
    for (size_t i = first + 1; i < g_Buffers.size(); ++i) g_FreeBuffers.push(static_cast<int32_t>(i));
    return static_cast<int32_t>(first);
}

// The table keeps ownership, so the pointer is good only until that slot is deleted. Negative, too
// large and empty indices all give null.
Buffer_Standard* Buffer_Get(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= g_Buffers.size()) return nullptr;
    return g_Buffers[static_cast<size_t>(index)].get();
}

// Returns an index in every case. For an unknown type the slot is empty and the index already back
// on the free list, so callers must confirm with Buffer_Get before using it.
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment)
{
    int32_t index = Buffer_NewIndex();
    // Tested first because buffer_fast (3) also lies between buffer_fixed (0) and buffer_vbuffer
    // (4), and would otherwise get a Buffer_Standard without the byte-only overrides.
    if (type == buffer_fast) {
        g_Buffers[static_cast<size_t>(index)] = std::make_unique<Buffer_Fast>(size, alignment);
    } else if (type >= buffer_fixed && type <= buffer_vbuffer) {
        g_Buffers[static_cast<size_t>(index)] = std::make_unique<Buffer_Standard>(size, type, alignment);
    } else {
        VM_RuntimeError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                        "buffer_vbuffer");
        g_FreeBuffers.push(index);
    }
    return index;
}

// Copies the bytes into a fixed buffer with alignment 1, so the caller keeps its own block. With
// null bytes the buffer stays zero-filled at the given size.
int32_t Buffer_CreateFromBytes(const void* bytes, int32_t size)
{
    int32_t index = Buffer_NewIndex();
    Buffer_Standard* buffer = new Buffer_Standard(size, buffer_fixed, 1);
    if (size > 0 && bytes != nullptr) std::memcpy(buffer->Data(), bytes, static_cast<size_t>(size));
    g_Buffers[static_cast<size_t>(index)].reset(buffer);
    return index;
}

// Does not ask whether the buffer is in use; that is up to the caller.
void Buffer_Delete(int32_t index)
{
    // Returning on an empty slot matters for the free list too: a second delete of the same index
    // would otherwise push it twice.
    if (index < 0 || static_cast<size_t>(index) >= g_Buffers.size() || g_Buffers[static_cast<size_t>(index)] == nullptr) return;
    g_Buffers[static_cast<size_t>(index)].reset();
    g_FreeBuffers.push(index);
}

// Deletes every buffer whatever its use count, but keeps the table at its size; the emptied slots
// go back on the free list for the next buffers.
void Buffer_DeleteAll()
{
    // Pending loads hold buffers: their records and entries go first.
    Async_ClearRequests();
    AsyncSaveLoad_Reset();
    for (size_t i = 0; i < g_Buffers.size(); ++i) {
        if (g_Buffers[i] != nullptr) Buffer_Delete(static_cast<int32_t>(i));
    }
}

// For callers that hold an index instead of a pointer. A missing buffer is reported and gives -1;
// otherwise the result is that of Write, which picks the fast or standard version by the buffer's
// class.
int32_t Buffer_WriteByIndex(int32_t index, int32_t type, RValue* value)
{
    Buffer_Standard* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        Runtime_Error(kIllegal, false);
        return -1;
    }
    return buffer->Write(type, value);
}

// Registers the whole table in one call, so a new built-in needs only its row in kBufferBuiltins.
void InitBufferFunctions() { FunctionTable_AddAll(kBufferBuiltins); }
