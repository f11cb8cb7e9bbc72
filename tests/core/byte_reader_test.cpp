/*
 * Checks a reader that fetches fixed-width little-endian fields at absolute offsets out of one
 * shared 12-byte table. A read reports success through its result and hands the value over in a
 * reference argument, so the tests look at both: the right value after a success, and an unchanged
 * output after a refusal.
 */
#include "runner/core/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

const std::vector<uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x00, 0x80, 0x3F};

TEST(ByteReader, ReadsLittleEndianFieldsOfEachWidth)
{
    const ByteReader reader(kBytes);
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    uint64_t u64 = 0;
    float f32 = 0;
    ASSERT_TRUE(reader.U8(1, u8) && reader.U16(0, u16) && reader.U32(0, u32) && reader.I32(4, i32) && reader.U64(0, u64) &&
                reader.F32(8, f32));
    EXPECT_EQ(u8, 0x02);
    EXPECT_EQ(u16, 0x0201);
    EXPECT_EQ(u32, 0x04030201u);
    EXPECT_EQ(i32, 0x08070605);
    EXPECT_EQ(u64, 0x0807060504030201u);
    EXPECT_EQ(f32, 1.0f) << "0x3F800000 is 1.0";
}

TEST(ByteReader, AReadReachingPastTheEndIsRefusedAndLeavesItsOutputAlone)
{
    const ByteReader reader(kBytes);
    struct Case {
        uint64_t at;
        bool u32;
        bool u64;
    };
    // Two below the largest offset: adding a word's width of 4 wraps to 1, which would pass a
    // plain sum-against-size test over 12 bytes.
    constexpr uint64_t kHuge = std::numeric_limits<uint64_t>::max() - 2;
    const Case cases[] = {
        {8, true, false},       // the last whole word
        {9, false, false},      // one byte short
        {4, true, true},        // the last whole double word
        {12, false, false},     // at the end
        {kHuge, false, false},  // an offset whose sum with the width would wrap
    };
    for (const Case& c : cases) {
        // The outputs start with a pattern that the table does not hold, so a refused read that
        // wrote anything would show.
        uint32_t word = 0xDEADBEEF;
        uint64_t wide = 0xDEADBEEF;
        EXPECT_EQ(reader.U32(c.at, word), c.u32) << "a word at " << c.at;
        EXPECT_EQ(reader.U64(c.at, wide), c.u64) << "a double word at " << c.at;
        if (!c.u32) {
            EXPECT_EQ(word, 0xDEADBEEFu) << "a refused read at " << c.at << " writes nothing";
        }
        if (!c.u64) {
            EXPECT_EQ(wide, 0xDEADBEEFu) << "a refused read at " << c.at << " writes nothing";
        }
    }
    uint8_t byte = 7;
    EXPECT_FALSE(ByteReader(nullptr, 0).U8(0, byte)) << "an empty range has nothing to read";
    EXPECT_EQ(byte, 7);
}

}  // namespace
