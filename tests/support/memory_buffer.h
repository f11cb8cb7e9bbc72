#pragma once
// A stand-in for the buffer module's byte buffer, which is not built yet: the
// typed writes and reads the stored form of values uses, made as the buffer
// module specifies them. Shared by the stored-value tests and fuzz target.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/script/ibuffer.h"
#include "runner/script/arg_readers.h"

// A growing byte buffer: the argument readers form the bytes; reads give
// int32, number, int64 and string values.
class MemoryBuffer : public IBuffer {
public:
    int32_t Write(int32_t type, RValue* value) override
    {
        switch (type) {
        case buffer_s32: Put(Code_GetArgInt32(value, 0)); return 0;
        case buffer_f64: Put(Code_GetArgReal(value, 0)); return 0;
        case buffer_u64: Put(Code_GetArgInt64(value, 0)); return 0;
        case buffer_string: {
            ArgText text = Code_GetArgString(value, 0);
            if (!text.get()) return -1;
            bytes.insert(bytes.end(), text.get(), text.get() + std::strlen(text.get()) + 1);
            return 0;
        }
        default: return -1;
        }
    }

    int32_t Read(int32_t type, RValue* out) override
    {
        *out = RValue_MakeReal(0.0);
        if (cursor >= bytes.size()) return Outside(out);
        switch (type) {
        case buffer_s32: {
            int32_t n;
            if (!Take(&n)) return Outside(out);
            *out = RValue_MakeInt32(n);
            return 0;
        }
        case buffer_f64: {
            double d;
            if (!Take(&d)) return Outside(out);
            *out = RValue_MakeReal(d);
            return 0;
        }
        case buffer_u64: {
            int64_t n;
            if (!Take(&n)) return Outside(out);
            *out = RValue_MakeInt64(n);
            return 0;
        }
        case buffer_string: {
            size_t end = cursor;
            while (end < bytes.size() && bytes[end] != 0) ++end;
            std::string text(bytes.begin() + static_cast<long>(cursor), bytes.begin() + static_cast<long>(end));
            cursor = end + 1;
            RValue_CreateString(out, text.c_str());
            return 0;
        }
        default: return -1;
        }
    }

    int64_t BytesLeft() const override { return cursor < bytes.size() ? static_cast<int64_t>(bytes.size() - cursor) : 0; }

    std::vector<uint8_t> bytes;
    size_t cursor = 0;

private:
    template <typename T>
    void Put(T n)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &n, sizeof(T));  // the build machine is little-endian
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }
    template <typename T>
    bool Take(T* n)
    {
        if (cursor + sizeof(T) > bytes.size()) return false;
        std::memcpy(n, bytes.data() + cursor, sizeof(T));
        cursor += sizeof(T);
        return true;
    }
    static int32_t Outside(RValue* out)
    {
        *out = RValue_MakeReal(-3.0);
        return -1;
    }
};
