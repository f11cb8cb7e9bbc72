// Buffer bytes from disk: the bytes are copied into a buffer as a load does
// (into a new empty one, or into one of a chosen kind and alignment at
// chosen offsets), then read back by every typed read, peeked and digested,
// and read as saved values. The first four bytes choose kind, alignment,
// offsets and the order of the reads.

#include <initializer_list>

#include "runner/data/buffer.h"
#include "runner/script/value.h"
#include "tests/fuzz/fuzz_targets.h"

int Fuzz_BufferLoads(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 20)) return 0;
    const uint8_t kind = data[0] % 4;
    const int32_t alignment = 1 << (data[1] % 11);
    const int32_t offset = static_cast<int8_t>(data[2]);
    const uint8_t order = data[3];
    const uint8_t* bytes = data + 4;
    const int32_t length = static_cast<int32_t>(size - 4);

    Buffer_Standard loaded;
    loaded.CopyIn(bytes, length, 0, -1, 0);
    Buffer_Standard* sized = kind == buffer_fast ? new Buffer_Fast(64, alignment)
                                                 : new Buffer_Standard(64, kind, alignment);
    sized->CopyIn(bytes, length, offset, order % 2 ? -1 : length / 2, offset * 3);

    for (Buffer_Standard* b : {&loaded, sized}) {
        RValue out = RValue_MakeReal(0);
        for (int i = 0; i < 4096 && b->BytesLeft() > 0; ++i) {
            const int32_t type = 1 + (order + i) % 13;
            b->Read(type, &out);
            b->Peek(offset + i, type, &out);
        }
        RValue_Release(&out);
        b->MD5(&out, offset, order);
        RValue_Release(&out);
        b->SHA1(&out, -offset, -1);
        RValue_Release(&out);
        b->Base64Encode(&out, offset, order);
        RValue_Release(&out);
        b->Seek(buffer_seek_start, 0);
        RValue value = RValue_MakeKind(KIND_UNDEFINED);
        RValue_Deserialise(&value, b);
        RValue_Release(&value);
    }
    delete sized;
    return 0;
}
