/*
 * Checks MD5 and SHA-1 against known digests, then against the same messages fed in pieces, and
 * last at the edges of the SHA-1 state and of both bit counters. Md5Of and Sha1Of run the full
 * start, input and finish sequence for one message, and the hex helpers turn the finished context
 * into text to compare. A context carries its state from call to call, so it has to be reset
 * before the first input and finished before its digest is read.
 */
#include "runner/core/digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The text forms the built-ins produce: "%02x" per MD5 byte, "%08x" per SHA-1 word.
std::string Md5Hex(const MD5_CTX& context)
{
    std::string text;
    // Two hex digits and the terminator; a smaller buffer would make snprintf cut off the second
    // digit.
    char pair[3];
    for (uint8_t byte : context.digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

std::string Sha1Hex(const SHA1Context& context)
{
    std::string text;
    char group[9];
    // The zero padding matters: the digest of 64 a begins with the word 0098ba82, which would
    // print as 98ba82 without it and shorten the text.
    for (uint32_t word : context.Intermediate_Hash) {
        std::snprintf(group, sizeof group, "%08x", word);
        text += group;
    }
    return text;
}

std::string Md5Of(const std::string& message)
{
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, message.data(), message.size());
    MD5Final(&context);
    return Md5Hex(context);
}

std::string Sha1Of(const std::string& message)
{
    SHA1Context context;
    SHA1Reset(&context);
    SHA1Input(&context, message.data(), message.size());
    // EXPECT rather than ASSERT, because a fatal gtest assertion compiles only in a function that
    // returns void.
    EXPECT_TRUE(SHA1Result(&context));
    return Sha1Hex(context);
}

struct DigestCase {
    const char* name;
    std::string message;
    const char* md5;   // null: no published MD5 vector for this message
    const char* sha1;  // null: no published SHA-1 vector for this message
};

// The RFC 1321 and RFC 3174 suites, FIPS 180's two-block message, and the
// lengths around the padding boundary (55/56 bytes fit or spill the length;
// 64/119/120 end exactly on or around block edges). The boundary values were
// taken from the system's md5sum and sha1sum.
const std::vector<DigestCase>& Cases()
{
    // Built once on first use and shared by the tests, as one message is a million bytes long. The
    // padding adds a marker byte and an 8-byte length, so 55 + 1 + 8 = 64 fills one block exactly,
    // while 56 bytes need a second one; 119 and 120 repeat this one block later.
    static const std::vector<DigestCase> cases = {
        {"empty", "", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"a", "a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
        {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0", nullptr},
        {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b", nullptr},
        {"alphanumerics", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f", nullptr},
        {"eighty digits", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", nullptr},
        {"two-block FIPS message", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", nullptr,
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"ten runs of 0123456701234567...", [] {
             std::string s;
             // Each pass appends 64 characters, so the message is 640 bytes long and ends on a
             // block edge.
             for (int i = 0; i < 10; ++i) s += "0123456701234567012345670123456701234567012345670123456701234567";
             return s;
         }(),
         nullptr, "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
        {"a million a", std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21",
         "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"55 a", std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65", "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {"56 a", std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218", "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {"63 a", std::string(63, 'a'), "b06521f39153d618550606be297466d5", "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {"64 a", std::string(64, 'a'), "014842d480b571495a4a0363793f7367", "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {"65 a", std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435", "11655326c708d70319be2610e8a57d9a5b959d3b"},
        {"119 a", std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613", "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
        {"120 a", std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537", "f34c1488385346a55709ba056ddd08280dd4c6d6"},
    };
    return cases;
}

TEST(Digest, MatchesPublishedVectorsInOneCall)
{
    for (const DigestCase& c : Cases()) {
        if (c.md5) {
            EXPECT_EQ(Md5Of(c.message), c.md5) << "MD5 of " << c.name;
        }
        if (c.sha1) {
            EXPECT_EQ(Sha1Of(c.message), c.sha1) << "SHA-1 of " << c.name;
        }
    }
}

TEST(Digest, InputSplitOverManyCallsGivesTheSameDigest)
{
    // Piece sizes that start, fill and straddle blocks in every way.
    const size_t pieces[] = {1, 3, 63, 64, 65, 7, 128, 0, 31};
    for (const DigestCase& c : Cases()) {
        MD5_CTX md5;
        SHA1Context sha1;
        MD5Init(&md5);
        SHA1Reset(&sha1);
        size_t at = 0;
        // Cycles through the piece sizes until the message is used up. The size 0 feeds nothing,
        // but i still moves on, so the loop ends. An empty message skips the loop and is finished
        // without a single input call.
        for (size_t i = 0; at < c.message.size(); ++i) {
            // The minimum cuts the last piece to what is left: 80 bytes are fed as 1, 3, 63 and
            // 13.
            const size_t n = std::min(pieces[i % std::size(pieces)], c.message.size() - at);
            MD5Update(&md5, c.message.data() + at, n);
            SHA1Input(&sha1, c.message.data() + at, n);
            at += n;
        }
        MD5Final(&md5);
        ASSERT_TRUE(SHA1Result(&sha1));
        EXPECT_EQ(Md5Hex(md5), Md5Of(c.message)) << "MD5 of " << c.name << " fed in pieces";
        EXPECT_EQ(Sha1Hex(sha1), Sha1Of(c.message)) << "SHA-1 of " << c.name << " fed in pieces";
    }
}

TEST(Digest, Sha1ResultTwiceGivesTheSameDigestAndLaterInputCorrupts)
{
    SHA1Context context;
    SHA1Reset(&context);
    SHA1Input(&context, "abc", 3);
    ASSERT_TRUE(SHA1Result(&context));
    ASSERT_TRUE(SHA1Result(&context)) << "a second result must not pad again";
    EXPECT_EQ(Sha1Hex(context), "a9993e364706816aba3e25717850c26c9cd0d89d");

    // Zero bytes cannot change a finished digest, so this call must not mark the context as
    // corrupted.
    SHA1Input(&context, "", 0);
    EXPECT_TRUE(SHA1Result(&context)) << "empty input after the result changes nothing";

    // One real byte after the result sets the flag, and it stays set until SHA1Reset, so the next
    // result fails.
    SHA1Input(&context, "d", 1);
    EXPECT_TRUE(context.Corrupted);
    EXPECT_FALSE(SHA1Result(&context)) << "input after the result must make the result fail";

    SHA1Reset(&context);
    SHA1Input(&context, "abc", 3);
    ASSERT_TRUE(SHA1Result(&context)) << "a reset context starts clean";
    EXPECT_EQ(Sha1Hex(context), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Digest, Sha1LengthPastTwoToTheSixtyFourBitsCorrupts)
{
    SHA1Context context;
    SHA1Reset(&context);
    // As if 2^61 - 1 bytes had been hashed: the next byte no longer fits the length.
    context.Length_High = 0xFFFFFFFF;
    // The length counts bits: 2^61 - 1 bytes are 2^64 - 8 bits, which is FFFFFFFF FFFFFFF8 over
    // the two words. Another 8 bits would wrap both to 0.
    context.Length_Low = 0xFFFFFFF8;
    SHA1Input(&context, "x", 1);
    EXPECT_TRUE(context.Corrupted);
    EXPECT_EQ(context.Message_Block_Index, 0) << "the refused byte must not be hashed";
    EXPECT_FALSE(SHA1Result(&context));
}

TEST(Digest, Md5BitCountCarriesIntoTheHighWord)
{
    MD5_CTX context;
    MD5Init(&context);
    context.count[0] = 0xFFFFFFF8;  // one byte short of 2^29 bytes
    // One byte adds 8 bits: 0xFFFFFFF8 + 8 wraps the low word to 0 and has to carry 1 into the
    // high word.
    MD5Update(&context, "a", 1);
    EXPECT_EQ(context.count[0], 0u);
    EXPECT_EQ(context.count[1], 1u) << "the bit count is 64 bits, low word first";
}

}  // namespace
