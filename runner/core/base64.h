#pragma once
// Standard base64: the RFC 4648 alphabet with '=' padding. The destination
// buffers are the caller's; the two capacity helpers give their sizes.

#include <cstddef>

// Bytes Base64_Encode writes for n input bytes, the terminating zero included.
constexpr size_t Base64_EncodedCapacity(size_t n)
{
    return 4 * ((n + 2) / 3) + 1;
}

// The destination size callers give Base64_Decode for a text of the given length.
constexpr size_t Base64_DecodedCapacity(size_t textLength)
{
    return textLength * 3 / 4 + 4;
}

// Writes the encoding of n bytes and a terminating zero; the destination must
// hold Base64_EncodedCapacity(n) bytes.
void Base64_Encode(const void* bytes, size_t n, char* destination);

// Decodes the text up to its first character outside the alphabet ('=' and
// the terminating zero included). At most capacity - 1 bytes are written;
// with terminate set a zero byte follows when room remains. Returns the
// number of decoded bytes written (the zero not counted).
size_t Base64_Decode(const char* text, size_t capacity, void* destination, bool terminate);
