#pragma once
// MD5 (RFC 1321) and SHA-1 (RFC 3174) behind the incremental interfaces of
// their reference code: initialise a context, feed it bytes in any number of
// calls, then finish it. A digest covers exactly the bytes handed in; callers
// choose the text encoding of their input and the text form of the result.

#include <cstddef>
#include <cstdint>

struct MD5_CTX {
    uint32_t state[4];      // A, B, C, D
    uint32_t count[2];      // message length in bits, modulo 2^64, low word first
    uint8_t buffer[64];     // the block being filled
    uint8_t digest[16];     // valid after MD5Final
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const void* bytes, size_t n);
// Pads, processes the last block and leaves the digest in context->digest.
void MD5Final(MD5_CTX* context);
// Folds one 64-byte block into the four state words.
void MD5Transform(uint32_t state[4], const uint8_t block[64]);

struct SHA1Context {
    uint32_t Intermediate_Hash[5];  // the digest once SHA1Result has answered true
    uint32_t Length_Low;            // message length in bits
    uint32_t Length_High;
    int Message_Block_Index;        // bytes in Message_Block
    uint8_t Message_Block[64];
    bool Computed;                  // SHA1Result has padded the message
    bool Corrupted;                 // input after the result, or a length past 2^64 bits
};

void SHA1Reset(SHA1Context* context);
// Input after the result was computed, or input that takes the length past
// 2^64 bits, marks the context corrupted and is ignored.
void SHA1Input(SHA1Context* context, const void* bytes, size_t n);
// False for a corrupted context. Otherwise pads once and leaves the digest
// in Intermediate_Hash; later calls answer the same digest.
bool SHA1Result(SHA1Context* context);
void SHA1PadMessage(SHA1Context* context);
void SHA1ProcessMessageBlock(SHA1Context* context);
