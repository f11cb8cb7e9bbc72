/*
 * Gives scripts the vertex format and vertex buffer functions: describe a layout, fill a buffer
 * with vertices, then submit it for drawing. A format is built between begin and end, which yields
 * its id; vertex_begin ties that id to a buffer, the writers add elements, and vertex_end must
 * come before submit or freeze. Most writers collect their arguments into a small local array or
 * word and pass it to Write, which holds the shared checks. A second, unchecked set of the
 * writers, submit and freeze replaces the checked one in release mode. Buffers and formats live in
 * tables elsewhere and are named here by id.
 */
#include "runner/draw/vertex_builtins.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/data/buffer_table.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/vertex_buffer.h"
#include "runner/graphics/vertex_format.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/vm_error.h"

namespace {

// Unlike the tile version, this macro names every parameter, so each body opens with UNUSED to
// quiet warnings about the two instances.
#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
#define UNUSED (void)self, (void)other

void SetReal(RValue& result, double d)
{
    // The old value is released first, so a function may call SetReal twice: once for the failure
    // value and again for the real answer.
    RValue_Release(&result);
    result = RValue_MakeReal(d);
}

// Formats.
BUILTIN(F_VertexFormatBegin)
{
    UNUSED;
    (void)args;
    // The -1 is set up front and nothing replaces it, so a script gets -1 on success as well; the
    // format's id comes from vertex_format_end.
    SetReal(result, -1);
    if (argc != 0) {
        Runtime_Error("vertex_format_begin(): Illegal argument count", false);
        return;
    }
    // One format can be under construction at a time, so a second begin before the end is refused
    // and the first goes on.
    if (!VertexFormat_Begin()) Runtime_Error("vertex_format_begin(): Can't start a new format, still creating another one.", false);
}

struct AddElement {
    const char* name;  // for the messages
    int type;
    int usage;
};
// F_VertexFormatAdd<N> picks its row by position, so the order must match the numbers used in
// kFormatBuiltins. Row 3, for example, serves both spellings of vertex_format_add_colour.
constexpr AddElement kAdds[] = {
    {"vertex_format_add_position", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION},
    {"vertex_format_add_position_3d", VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION},
    {"vertex_format_add_normal", VERTEX_TYPE_FLOAT3, VERTEX_USAGE_NORMAL},
    {"vertex_format_add_colour", VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR},
    {"vertex_format_add_textcoord", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD},
};

void Add(const char* name, int type, int usage)
{
    // VertexFormat_Add answers with a code: 1 when no format was begun, 2 when it is full. Other
    // values pass without a message.
    const int outcome = VertexFormat_Add(type, usage);
    if (outcome == 1) Runtime_Error((std::string(name) + "(): haven't started a new format.").c_str(), false);
    else if (outcome == 2) Runtime_Error((std::string(name) + "(): Too many elements").c_str(), false);
}

template <int N>
BUILTIN(F_VertexFormatAdd)
{
    // The template turns each table row into a function of its own, which the registration needs
    // because a plain function pointer cannot carry the row number.
    UNUSED;
    (void)argc, (void)args, (void)result;
    Add(kAdds[N].name, kAdds[N].type, kAdds[N].usage);
}

BUILTIN(F_VertexFormatAddCustom)
{
    UNUSED;
    (void)argc, (void)result;
    const int type = Code_GetArgInt32(args, 0), usage = Code_GetArgInt32(args, 1);
    // Type and usage come straight from the script, so both are range-checked before the format is
    // touched: type 7 or usage 0 leaves the format under construction as it was.
    if (type < 1 || type > 6) {
        Runtime_Error("vertex_format_add_custom(): illegal types", false);
        return;
    }
    if (usage < 1 || usage > 14) {
        Runtime_Error("vertex_format_add_custom(): illegal usage", false);
        return;
    }
    Add("vertex_format_add_custom", type, usage);
}

BUILTIN(F_VertexFormatEnd)
{
    UNUSED;
    (void)argc, (void)args;
    // A negative id means no format was open. The result is then left as it came in, since this
    // function sets no failure value beforehand.
    const int id = VertexFormat_End();
    if (id < 0) {
        Runtime_Error("vertex_format_end(): Can't end format, you haven't started one yet.", false);
        return;
    }
    SetReal(result, id);
}

BUILTIN(F_VertexFormatDelete)
{
    UNUSED;
    (void)argc, (void)result;
    VertexFormat_Delete(Code_GetArgUInt32(args, 0));
}

// Buffers.
VertexBuffer* BufferArg(RValue* args) { return VertexBuffer_Get(static_cast<int>(Code_GetArgUInt32(args, 0))); }

BUILTIN(F_VertexCreateBuffer)
{
    UNUSED;
    (void)args;
    // Set before the checks so that the early return already carries -1.
    SetReal(result, -1);
    if (argc != 0) {
        VM_RuntimeError("%s", "vertex_create_buffer: Illegal argument count");
        return;
    }
    SetReal(result, VertexBuffer_Create(32768));
}

BUILTIN(F_VertexCreateBufferExt)
{
    UNUSED;
    (void)argc;
    // The size is unsigned 32-bit: one outside that range is refused rather
    // than wrapped into another size.
    const double size = Code_GetArgReal(args, 0);
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // It also has to precede the cast below, because converting an out-of-range double to uint32_t
    // is undefined.
    if (!(size >= 0.0 && size <= 4294967295.0)) {
        Runtime_Error("vertex_create_buffer_ext: size must be from 0 to 4294967295 bytes", false);
        SetReal(result, -1);
        return;
    }
    // Small sizes are raised to 256 bytes and fractions are cut off: 0 and 100 both become 256,
    // and 1000.9 becomes 1000.
    const uint32_t bytes = std::max(static_cast<uint32_t>(size), 256u);
    // Must stay a named object: it then lives until the function returns and so spans the creation
    // below, while an unnamed temporary would be gone at once.
    const MemoryManager_Request request(bytes);
    SetReal(result, VertexBuffer_Create(bytes));
}

BUILTIN(F_VertexDeleteBuffer)
{
    UNUSED;
    SetReal(result, -1);
    if (argc != 1) {
        VM_RuntimeError("%s", "vertex_delete_buffer: Illegal argument count");
        return;
    }
    GraphicsFlush();  // a batched copy of it may still be waiting
    if (!VertexBuffer_Delete(static_cast<int>(Code_GetArgUInt32(args, 0))))
        VM_RuntimeError("%s", "vertex_delete_buffer: Invalid vertex buffer specified");
}

BUILTIN(F_VertexBegin)
{
    UNUSED;
    (void)argc, (void)result;
    VertexBuffer* buffer = BufferArg(args);
    // A frozen buffer is treated like a missing one, because its contents may no longer change.
    if (buffer == nullptr || buffer->frozen) {
        VM_RuntimeError("Illegal vertex buffer specified");
        return;
    }
    // Argument 1 is the id from vertex_format_end; a failure to begin is reported as a bad format.
    if (!VertexBuffer_Begin(*buffer, Code_GetArgInt32(args, 1))) VM_RuntimeError("Illegal vertex format specified");
}

BUILTIN(F_VertexEnd)
{
    UNUSED;
    (void)argc, (void)result;
    VertexBuffer* buffer = BufferArg(args);
    if (buffer == nullptr || buffer->frozen) {
        VM_RuntimeError("Illegal vertex buffer specified.");
        return;
    }
    // End fails when the last vertex is incomplete, for example when the format has position and
    // colour but only the position was written.
    if (!VertexBuffer_End(*buffer)) VM_RuntimeError("Must finish writing vertex before end.");
}

// The checked writers: the element by usage (0: any) and type, and how
// many arguments after the buffer it takes.
struct Writer {
    int usage;
    int type;
    // Counts the values in the element, which can differ from the script's arguments: a colour is
    // one value, though vertex_colour takes a colour and an alpha for it.
    int values;
    // The exact argc expected, with the buffer argument included, so three floats need 4.
    int registered;
};

// Shared end of the checked writers. The bytes are already packed by the caller; the checks run
// from argument count to buffer to open format, and nothing is stored unless all pass.
void Write(int argc, RValue* args, const Writer& w, const void* bytes, size_t size)
{
    // Comes first because BufferArg reads argument 0, which must be known to exist.
    if (argc != w.registered) {
        VM_RuntimeError("%s", "VERTEX BUILDER: Illegal argument count");
        return;
    }
    VertexBuffer* buffer = BufferArg(args);
    if (buffer == nullptr || buffer->frozen) {
        VM_RuntimeError("%s", "VERTEX BUILDER: Illegal vertex buffer specified.");
        return;
    }
    // buildingFormat is negative unless vertex_begin has opened the buffer for writing.
    if (buffer->buildingFormat < 0) {
        VM_RuntimeError("%s", "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return;
    }
    // The buffer itself checks the element against its format; each refusal gets its own message,
    // and Written is the one quiet outcome.
    switch (VertexBuffer_Write(*buffer, w.usage, w.type, bytes, size)) {
    case VertexWrite::NoFormat: VM_RuntimeError("%s", "VERTEX BUILDER: vertex format invalid\n\n"); break;
    case VertexWrite::NotInFormat: VM_RuntimeError("%s", "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"); break;
    case VertexWrite::AlreadyWritten:
        VM_RuntimeError("%s", "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
        break;
    case VertexWrite::Written: break;
    }
}

// Also indexed by template number, from the checked and the unchecked writers alike, so a row must
// not be moved without updating both tables below. Usage 0 lets the generic float writers fill an
// element of any usage with the matching type.
constexpr Writer kFloatWriters[] = {
    {VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT2, 2, 3}, {VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT3, 3, 4},
    {VERTEX_USAGE_TEXCOORD, VERTEX_TYPE_FLOAT2, 2, 3}, {VERTEX_USAGE_NORMAL, VERTEX_TYPE_FLOAT3, 3, 4},
    {0, VERTEX_TYPE_FLOAT1, 1, 2},                     {0, VERTEX_TYPE_FLOAT2, 2, 3},
    {0, VERTEX_TYPE_FLOAT3, 3, 4},                     {0, VERTEX_TYPE_FLOAT4, 4, 5},
};

template <int N>
BUILTIN(F_VertexFloats)
{
    UNUSED;
    (void)result;
    const Writer& w = kFloatWriters[N];
    float values[4] = {};
    // The second condition keeps a short call from reading past args. For the three-float row with
    // argc 3, values 0 and 1 are read, the loop stops at i = 2, and Write then refuses the call
    // because 3 is not 4.
    for (int i = 0; i < w.values && i + 1 < argc; ++i) values[i] = Code_GetArgFloat(args, i + 1);
    Write(argc, args, w, values, sizeof(float) * static_cast<size_t>(w.values));
}

BUILTIN(F_VertexColour)
{
    UNUSED;
    (void)result;
    // With a wrong argc the arguments are not read; the 0 is a filler that never reaches the
    // buffer, since Write refuses the call on the same count.
    const uint32_t word = argc == 3 ? GR_ColourAlpha(Code_GetArgUInt32(args, 1), Code_GetArgFloat(args, 2)) : 0;
    Write(argc, args, {VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR, 1, 3}, &word, 4);
}

BUILTIN(F_VertexArgb)
{
    UNUSED;
    (void)result;
    // The word is stored as given, alpha included, without the GR_ColourAlpha step that
    // vertex_colour needs to join its two arguments.
    const uint32_t word = argc == 2 ? Code_GetArgUInt32(args, 1) : 0;
    Write(argc, args, {VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR, 1, 2}, &word, 4);
}

BUILTIN(F_VertexUByte4)
{
    UNUSED;
    (void)result;
    uint8_t bytes[4] = {};
    // The cast keeps the low 8 bits, so 300 is stored as 44.
    for (int i = 0; i < 4 && i + 1 < argc; ++i) bytes[i] = static_cast<uint8_t>(Code_GetArgUInt32(args, i + 1));
    Write(argc, args, {0, VERTEX_TYPE_UBYTE4, 4, 5}, bytes, 4);
}

// The release-mode set: no checks, each element appended in the order written.
void WriteUnchecked(RValue* args, const void* bytes, size_t size)
{
    // A missing or frozen buffer makes the write do nothing, with no error. The format is not
    // consulted, so the script must write elements in the order the format lists them.
    VertexBuffer* buffer = BufferArg(args);
    if (buffer != nullptr && !buffer->frozen) VertexBuffer_WriteUnchecked(*buffer, bytes, size);
}

template <int N>
BUILTIN(F_VertexFloatsUnchecked)
{
    UNUSED;
    (void)result;
    const Writer& w = kFloatWriters[N];
    float values[4] = {};
    for (int i = 0; i < w.values && i + 1 < argc; ++i) values[i] = Code_GetArgFloat(args, i + 1);
    // The full element size is written even if arguments are missing, the gaps being zeros, so
    // that later elements keep their place in the vertex.
    WriteUnchecked(args, values, sizeof(float) * static_cast<size_t>(w.values));
}

BUILTIN(F_VertexColourUnchecked)
{
    UNUSED;
    (void)result, (void)argc;
    const uint32_t word = GR_ColourAlpha(Code_GetArgUInt32(args, 1), Code_GetArgFloat(args, 2));
    WriteUnchecked(args, &word, 4);
}

BUILTIN(F_VertexArgbUnchecked)
{
    UNUSED;
    (void)result, (void)argc;
    const uint32_t word = Code_GetArgUInt32(args, 1);
    WriteUnchecked(args, &word, 4);
}

BUILTIN(F_VertexUByte4Unchecked)
{
    UNUSED;
    (void)result, (void)argc;
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(Code_GetArgUInt32(args, i + 1));
    WriteUnchecked(args, bytes, 4);
}

BUILTIN(F_VertexSubmitUnchecked)
{
    UNUSED;
    (void)argc;
    SetReal(result, -1);
    const VertexBuffer* buffer = BufferArg(args);
    // A missing buffer or one without finished contents is skipped quietly, where the checked
    // version raises an error.
    if (buffer == nullptr || buffer->contentFormat < 0) return;
    DeviceTexture* texture = GR_Texture_Get(GR_Texture_FromHandle(static_cast<int64_t>(Code_GetArgPtr(args, 2))));
    // A frozen buffer is submitted after a flush, so drawing still waiting in the batch goes out
    // ahead of it.
    if (buffer->frozen) GraphicsFlush();
    VertexBuffer_Submit(*buffer, Code_GetArgInt32(args, 1), texture);
}

BUILTIN(F_VertexFreezeUnchecked)
{
    UNUSED;
    (void)argc;
    SetReal(result, -1);
    // Freezing twice is quiet here, while the checked version reports it as an illegal buffer.
    if (VertexBuffer* buffer = BufferArg(args)) buffer->frozen = true;
}

BUILTIN(F_VertexSubmit)
{
    UNUSED;
    SetReal(result, -1);
    if (argc != 3) {
        VM_RuntimeError("%s", "vertex_submit: Illegal argument count");
        return;
    }
    const VertexBuffer* buffer = BufferArg(args);
    if (buffer == nullptr) {
        VM_RuntimeError("%s", "vertex_submit: Illegal vertex buffer specified.");
        return;
    }
    // contentFormat is negative until the buffer has finished contents, so submitting before
    // vertex_end stops here.
    if (buffer->contentFormat < 0) {
        VM_RuntimeError("%s", "vertex_submit: Must finish with vertex_end() before submitting.");
        return;
    }
    const int kind = Code_GetArgInt32(args, 1);
    // Primitive kinds run from 1 to 6, but a frozen buffer takes only 1 to 5: kind 6 draws from an
    // unfrozen buffer and is an error for a frozen one.
    if (kind < 1 || kind > (buffer->frozen ? 5 : 6)) {
        VM_RuntimeError("%s", "vertex_submit: Primitive type error.");
        return;
    }
    const int64_t handle = static_cast<int64_t>(Code_GetArgPtr(args, 2));
    // The script holds a texture handle, which is turned first into a table index and then into
    // the device texture.
    DeviceTexture* texture = GR_Texture_Get(GR_Texture_FromHandle(handle));
    if (buffer->frozen) GraphicsFlush();
    if (!VertexBuffer_Submit(*buffer, kind, texture)) VM_RuntimeError("%s", "vertex_submit: vertex format invalid");
}

BUILTIN(F_VertexFreeze)
{
    UNUSED;
    SetReal(result, -1);
    if (argc != 1) {
        VM_RuntimeError("%s", "vertex_freeze: Illegal argument count");
        return;
    }
    VertexBuffer* buffer = BufferArg(args);
    if (buffer == nullptr || buffer->frozen) {
        VM_RuntimeError("%s", "vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    // Freezing in the middle of building would lock out vertex_end, which refuses frozen buffers,
    // so the builder must be closed first.
    if (buffer->buildingFormat >= 0) {
        VM_RuntimeError("%s", "vertex_freeze: must end the vertex builder first");
        return;
    }
    // One-way as far as these built-ins go: none clears the flag, and begin, end and the writers
    // refuse the buffer from now on.
    buffer->frozen = true;
}

BUILTIN(F_VertexGetNumber)
{
    UNUSED;
    // The failure value is 0 here, unlike the -1 used by most of this group, so a bad buffer reads
    // as having no vertices.
    SetReal(result, 0);
    if (argc != 1) {
        VM_RuntimeError("%s", "vertex_get_number: Illegal argument count");
        return;
    }
    const VertexBuffer* buffer = BufferArg(args);
    if (buffer == nullptr) {
        VM_RuntimeError("%s", "vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    SetReal(result, buffer->vertexCount);
}

// From a byte buffer's bytes: the whole used size, or count vertices from an offset.
template <bool Ext>
BUILTIN(F_VertexCreateBufferFromBuffer)
{
    UNUSED;
    const char* name = Ext ? "vertex_create_buffer_from_buffer_ext" : "vertex_create_buffer_from_buffer";
    SetReal(result, -1);
    if (argc != (Ext ? 4 : 2)) {
        VM_RuntimeError("%s: Illegal argument count", name);
        return;
    }
    Buffer_Standard* source = Buffer_Get(Code_GetArgInt32(args, 0));
    if (source == nullptr) {
        VM_RuntimeError("%s: specified buffer doesn't exists", name);
        return;
    }
    const int formatId = Code_GetArgInt32(args, 1);
    const VertexFormat* format = VertexFormat_Get(formatId);
    // The stride must be positive because the byte count below is worked out from it.
    if (format == nullptr || format->stride <= 0) {
        VM_RuntimeError("%s: specified vertex format doesn't exist", name);
        return;
    }
    int index = -1;
    if (!Ext) {
        // A negative used size is taken as 0, since the cast to size_t would turn it into a huge
        // length.
        const int32_t used = std::max(source->UsedSize(), 0);
        index = VertexBuffer_CreateFromBytes(formatId, source->Data(), static_cast<size_t>(used), 256);
    } else {
        const int64_t offset = Code_GetArgInt64(args, 2);
        const int64_t count = Code_GetArgInt64(args, 3);
        // The offset is in bytes but the count is in vertices: 10 vertices of a 20-byte format
        // make 200 bytes.
        const int64_t size = count * format->stride;
        // The copy wraps only in a wrap buffer; any other source must hold the whole range.
        const bool wraps = source->Type() == buffer_wrap && source->Size() > 0;
        // With a 1000-byte source, offset 900 and 200 bytes to copy, the range ends at 1100: a
        // wrap buffer goes on from its start, any other kind is refused.
        if (count < 0 || size > INT32_MAX || offset < 0 || (!wraps && offset + size > source->Size())) {
            VM_RuntimeError("%s: could not create vertex buffer", name);
            return;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        // The remainder does the wrapping: offset 900 plus i = 150 in a 1000-byte source reads
        // byte 50. For other kinds the range check has made it a no-op, and with nothing to copy
        // the loop never divides by an empty source's size.
        for (int64_t i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = source->Data()[(offset + i) % source->Size()];
        index = VertexBuffer_CreateFromBytes(formatId, bytes.data(), bytes.size(), 0);
        // Sets the count to exactly what the script asked for, once the index is known to be
        // valid.
        if (index >= 0) VertexBuffer_Get(index)->vertexCount = static_cast<int>(count);
    }
    if (index < 0) {
        VM_RuntimeError("%s: could not create vertex buffer", name);
        return;
    }
    SetReal(result, index);
}

BUILTIN(F_VertexGetBufferSize)
{
    UNUSED;
    (void)argc;
    SetReal(result, -1);
    const VertexBuffer* buffer = BufferArg(args);
    if (buffer == nullptr) {
        VM_RuntimeError("Vertex Buffer index is out of range");
        return;
    }
    SetReal(result, static_cast<double>(buffer->data.size()));
}

constexpr FunctionRegistration kFormatBuiltins[] = {
    {"vertex_format_begin", F_VertexFormatBegin, 0, 0},
    {"vertex_format_add_position", F_VertexFormatAdd<0>, 0, 0},
    {"vertex_format_add_position_3d", F_VertexFormatAdd<1>, 0, 0},
    {"vertex_format_add_normal", F_VertexFormatAdd<2>, 0, 0},
    {"vertex_format_add_colour", F_VertexFormatAdd<3>, 0, 0},
    {"vertex_format_add_color", F_VertexFormatAdd<3>, 0, 0},
    {"vertex_format_add_textcoord", F_VertexFormatAdd<4>, 0, 0},
    {"vertex_format_add_texcoord", F_VertexFormatAdd<4>, 0, 0},
    {"vertex_format_add_custom", F_VertexFormatAddCustom, 2, 0},
    {"vertex_format_end", F_VertexFormatEnd, 0, 0},
    {"vertex_format_delete", F_VertexFormatDelete, 1, 0},
};

// For the writers, the argument count here must equal the registered field used by Write, or valid
// calls would be refused.
constexpr FunctionRegistration kBufferBuiltins[] = {
    {"vertex_create_buffer", F_VertexCreateBuffer, 0, 0},
    {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1, 0},
    {"vertex_delete_buffer", F_VertexDeleteBuffer, 1, 0},
    {"vertex_begin", F_VertexBegin, 2, 0},
    {"vertex_end", F_VertexEnd, 1, 0},
    {"vertex_position", F_VertexFloats<0>, 3, 0},
    {"vertex_position_3d", F_VertexFloats<1>, 4, 0},
    {"vertex_colour", F_VertexColour, 3, 0},
    {"vertex_color", F_VertexColour, 3, 0},
    {"vertex_argb", F_VertexArgb, 2, 0},
    {"vertex_texcoord", F_VertexFloats<2>, 3, 0},
    {"vertex_normal", F_VertexFloats<3>, 4, 0},
    {"vertex_float1", F_VertexFloats<4>, 2, 0},
    {"vertex_float2", F_VertexFloats<5>, 3, 0},
    {"vertex_float3", F_VertexFloats<6>, 4, 0},
    {"vertex_float4", F_VertexFloats<7>, 5, 0},
    {"vertex_ubyte4", F_VertexUByte4, 5, 0},
    {"vertex_submit", F_VertexSubmit, 3, 0},
    {"vertex_freeze", F_VertexFreeze, 1, 0},
    {"vertex_get_number", F_VertexGetNumber, 1, 0},
    {"vertex_get_buffer_size", F_VertexGetBufferSize, 1, 0},
    {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer<false>, 2, 0},
    {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBuffer<true>, 4, 0},
};

// Pairs the two versions of one script function, so the switch can go either way under the same
// name.
struct ReleaseModeRoutine {
    const char* name;
    TRoutine checked;
    TRoutine unchecked;
};
// Names must match kBufferBuiltins exactly, and each spelling of vertex_colour needs its own row;
// a function not listed keeps its checks in release mode.
constexpr ReleaseModeRoutine kReleaseModeRoutines[] = {
    {"vertex_position", F_VertexFloats<0>, F_VertexFloatsUnchecked<0>},
    {"vertex_position_3d", F_VertexFloats<1>, F_VertexFloatsUnchecked<1>},
    {"vertex_colour", F_VertexColour, F_VertexColourUnchecked},
    {"vertex_color", F_VertexColour, F_VertexColourUnchecked},
    {"vertex_argb", F_VertexArgb, F_VertexArgbUnchecked},
    {"vertex_texcoord", F_VertexFloats<2>, F_VertexFloatsUnchecked<2>},
    {"vertex_normal", F_VertexFloats<3>, F_VertexFloatsUnchecked<3>},
    {"vertex_float1", F_VertexFloats<4>, F_VertexFloatsUnchecked<4>},
    {"vertex_float2", F_VertexFloats<5>, F_VertexFloatsUnchecked<5>},
    {"vertex_float3", F_VertexFloats<6>, F_VertexFloatsUnchecked<6>},
    {"vertex_float4", F_VertexFloats<7>, F_VertexFloatsUnchecked<7>},
    {"vertex_ubyte4", F_VertexUByte4, F_VertexUByte4Unchecked},
    {"vertex_submit", F_VertexSubmit, F_VertexSubmitUnchecked},
    {"vertex_freeze", F_VertexFreeze, F_VertexFreezeUnchecked},
};

}  // namespace

void InitVertexFormatFunctions() { FunctionTable_AddAll(kFormatBuiltins); }
void InitVertexBufferFunctions()
{
    // The functions are added first, so the names exist by the time their checked and unchecked
    // versions are attached.
    FunctionTable_AddAll(kBufferBuiltins);
    // The release-mode switch swaps the writers between the two sets.
    for (const ReleaseModeRoutine& r : kReleaseModeRoutines) Function_SetReleaseModeRoutines(r.name, r.checked, r.unchecked);
    // If release mode was already on, it is applied again now, because the pairs were not known
    // when it was first set.
    if (Function_ReleaseMode()) SetReleaseMode(true);
}

#undef BUILTIN
#undef UNUSED
