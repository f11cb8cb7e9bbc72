// Byte buffers: typed reads and writes per type and kind, the end of the
// block (fail, grow, wrap), alignment, seek/peek/poke, fill, digests,
// base64, saving and loading, and the table of script-visible indices.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/script/shared_string.h"
#include "tests/data/ds_test_support.h"
#include "tests/support/temp_world.h"

namespace {

// Copies straight from the storage without a range check or wrapping, so from + n must stay within
// the buffer's size.
std::vector<uint8_t> Bytes(Buffer_Standard& b, int from, int n)
{
    return std::vector<uint8_t>(b.Data() + from, b.Data() + from + n);
}

// Reads the union member that the kind names and brings it to a double, so one comparison serves
// each numeric kind. Reading val for an integer kind would reinterpret its bits.
double Number(const RValue& v)
{
    switch (RValue_Kind(v)) {
    case KIND_INT32: return v.v32;
    case KIND_INT64: return static_cast<double>(v.v64);
    default: return v.val;
    }
}

TEST(Buffer, EveryTypeWritesItsBytesAndReadsBackAsItsKind)
{
    // One row per type: the number handed to Write, the exact bytes expected in storage, and the
    // kind and number that Read must give back.
    struct Case {
        int32_t type;
        double written;
        std::vector<uint8_t> bytes;
        uint32_t kind;
        double read;
    };
    // Bytes are listed low byte first. Values too wide are cut: 300 is 0x12c, so u8 keeps 0x2c and
    // reads back 44. A u32 reads back as a 64-bit integer because 4294967295 does not fit a signed
    // 32-bit one, and a bool stores 1 for any nonzero input such as 7.
    const Case cases[] = {
        {buffer_u8, 300, {0x2c}, KIND_INT32, 44},
        {buffer_s8, -2, {0xfe}, KIND_INT32, -2},
        {buffer_u16, 65535, {0xff, 0xff}, KIND_INT32, 65535},
        {buffer_s16, -2, {0xfe, 0xff}, KIND_INT32, -2},
        {buffer_u32, 4294967295.0, {0xff, 0xff, 0xff, 0xff}, KIND_INT64, 4294967295.0},
        {buffer_s32, -1, {0xff, 0xff, 0xff, 0xff}, KIND_INT32, -1},
        {buffer_f32, 1.5, {0, 0, 0xc0, 0x3f}, KIND_NUMBER, 1.5},
        {buffer_f64, 1.5, {0, 0, 0, 0, 0, 0, 0xf8, 0x3f}, KIND_NUMBER, 1.5},
        {buffer_bool, 7, {1}, KIND_INT32, 1},
        {buffer_u64, 4294967296.0, {0, 0, 0, 0, 1, 0, 0, 0}, KIND_INT64, 4294967296.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // One byte to start with, so the wider types must also grow the block before their value
        // fits.
        Buffer_Standard b(1, buffer_grow, 1);
        Owned value(c.written);
        ASSERT_EQ(b.Write(c.type, value.get()), 0);
        EXPECT_EQ(b.Cursor(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(Bytes(b, 0, static_cast<int>(c.bytes.size())), c.bytes);
        // Write leaves the cursor behind the value, so it goes back to the start before the read.
        b.Seek(buffer_seek_start, 0);
        Owned out;
        ASSERT_EQ(b.Read(c.type, out.get()), 0);
        EXPECT_EQ(RValue_Kind(out.v), c.kind);
        EXPECT_EQ(Number(out.v), c.read);
        // Peek takes its own offset, so it finds the same value although Read has already moved
        // the cursor past it.
        Owned peeked;
        b.Peek(0, c.type, peeked.get());
        EXPECT_EQ(Number(peeked.v), c.read);
    }
}

TEST(Buffer, TextsStopAtTheirZeroAndStayInsideTheWrittenBytes)
{
    Buffer_Standard b(8, buffer_fixed, 1);
    Owned ab("ab");
    // buffer_string stores the closing zero and buffer_text does not: "ab" takes three bytes here
    // and two below, which puts the cursor at 3 and then at 5.
    ASSERT_EQ(b.Write(buffer_string, ab.get()), 0);
    EXPECT_EQ(b.Cursor(), 3);
    ASSERT_EQ(b.Write(buffer_text, ab.get()), 0);
    EXPECT_EQ(b.Cursor(), 5);
    EXPECT_EQ(Bytes(b, 0, 5), (std::vector<uint8_t>{'a', 'b', 0, 'a', 'b'}));
    b.Seek(buffer_seek_start, 0);
    Owned out;
    // Reading as text also stops at a zero and steps over it, hence cursor 3 and not 2.
    b.Read(buffer_text, out.get());
    EXPECT_STREQ(RValue_GetString(&out.v), "ab");
    EXPECT_EQ(b.Cursor(), 3);
    // No zero before the used size (the whole 8 of a created buffer).
    b.Read(buffer_string, out.get());
    EXPECT_STREQ(RValue_GetString(&out.v), "ab");

    Buffer_Standard nullText(4, buffer_fixed, 1);
    // A null text is not refused: the write reports success and the first two bytes become 4 and
    // 0.
    EXPECT_EQ(nullText.WriteString(nullptr), 0);
    EXPECT_EQ(Bytes(nullText, 0, 2), (std::vector<uint8_t>{4, 0}));
}

TEST(Buffer, FixedRefusesWholeValuesAtTheEndAndReadsOutsideGiveTheMarker)
{
    Buffer_Standard b(16, buffer_fixed, 1);
    Owned one(1.0);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(b.Write(buffer_u8, one.get()), 0);
    // -2 is the answer for a value that does not fit, while -1 below stands for a type that cannot
    // be written.
    EXPECT_EQ(b.Write(buffer_u8, one.get()), -2);
    b.Seek(buffer_seek_start, 14);
    Owned big(0x01020304);
    // Four bytes from 14 would end at 18 in a block of 16. Nothing is written, not even the two
    // bytes that would fit, as the next check shows.
    EXPECT_EQ(b.Write(buffer_u32, big.get()), -2);
    EXPECT_EQ(Bytes(b, 14, 2), (std::vector<uint8_t>{1, 1}));

    Owned out;
    EXPECT_EQ(b.Read(buffer_u32, out.get()), -1);
    // A read past the end fails and also leaves -3 in the result, so a caller that ignores the
    // return code still gets a value.
    EXPECT_EQ(out.v.val, -3);
    b.Seek(buffer_seek_start, 100);
    EXPECT_EQ(b.Read(buffer_u8, out.get()), -1);
    EXPECT_EQ(out.v.val, -3);
    b.Seek(buffer_seek_start, 0);
    // buffer_f16 is refused differently from a read past the end: the result is 0 and not -3, and
    // the cursor still moves on by the type's two bytes.
    EXPECT_EQ(b.Read(buffer_f16, out.get()), -1);
    EXPECT_EQ(out.v.val, 0);
    EXPECT_EQ(b.Cursor(), 2);
    EXPECT_EQ(b.Write(buffer_f16, one.get()), -1);
    EXPECT_EQ(b.Write(99, one.get()), -1);
}

TEST(Buffer, GrowDoublesAndWritesFarBeyondTheEnd)
{
    Buffer_Standard b(4, buffer_grow, 1);
    b.Seek(buffer_seek_start, 4);
    Owned d(2.5);
    // The value needs 4 + 8 = 12 bytes, so the size doubles from 4 to 8 to 16.
    ASSERT_EQ(b.Write(buffer_f64, d.get()), 0);
    EXPECT_EQ(b.Size(), 16);
    b.Seek(buffer_seek_start, 40);
    Owned seven(7.0);
    // Byte 40 needs a size of at least 41, so 16 doubles to 32 and then 64. The skipped bytes in
    // between read as zero.
    ASSERT_EQ(b.Write(buffer_u8, seven.get()), 0);
    EXPECT_EQ(b.Size(), 64);
    EXPECT_EQ(b.Data()[40], 7);
    EXPECT_EQ(b.Data()[39], 0);

    // Growth from nothing, and Poke never grows.
    Buffer_Standard empty;
    // Doubling cannot start from a size of 0, so an empty buffer takes the four bytes that the
    // value needs.
    ASSERT_EQ(empty.Write(buffer_u32, seven.get()), 0);
    EXPECT_EQ(empty.Size(), 4);
    empty.Poke(10, buffer_u8, seven.get());
    EXPECT_EQ(empty.Size(), 4);
}

TEST(Buffer, WrapKeepsValuesAlignedAcrossTheEnd)
{
    Buffer_Standard b(10, buffer_wrap, 4);
    Owned v(0x04030201);
    ASSERT_EQ(b.Write(buffer_u32, v.get()), 0);
    ASSERT_EQ(b.Write(buffer_u32, v.get()), 0);
    // The third value starts at 8 in a block of 10: two bytes go to 8 and 9, the other two to 0
    // and 1.
    ASSERT_EQ(b.Write(buffer_u32, v.get()), 0);
    EXPECT_EQ(Bytes(b, 8, 2), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(Bytes(b, 0, 2), (std::vector<uint8_t>{3, 4}));
    EXPECT_EQ(b.Cursor(), 2);
    // The phase carries the alignment over the wrap. The stream position is 12, a multiple of 4,
    // while the cursor is 2. Cursor plus phase is 4, so the next value goes to 2 without padding.
    EXPECT_EQ(b.WrapPhase(), 2);
    Owned w(0x0a0a0a0a);
    ASSERT_EQ(b.Write(buffer_u32, w.get()), 0);
    EXPECT_EQ(Bytes(b, 2, 4), (std::vector<uint8_t>{10, 10, 10, 10}));

    // A value straddling the end reads back whole; peek wraps too.
    b.Seek(buffer_seek_start, 8);
    Owned out;
    ASSERT_EQ(b.Read(buffer_u32, out.get()), 0);
    // buffer_u32 reads back as a 64-bit integer, so v64 is the member to look at.
    EXPECT_EQ(out.v.v64, 0x04030201);
    b.Peek(9, buffer_u16, out.get());
    // The low byte is the 2 at offset 9 and the high byte is the 3 at offset 0.
    EXPECT_EQ(Number(out.v), 0x0302);
    b.Seek(buffer_seek_start, 1);
    // A wrap buffer takes positions modulo its size: 1 - 3 is -2, which becomes 8 in a block of
    // 10.
    EXPECT_EQ(b.Seek(buffer_seek_relative, -3), 8);
    EXPECT_EQ(b.Seek(buffer_seek_relative, 2000000000), (8 + 2000000000) % 10);
}

TEST(Buffer, AlignmentRoundsUpAndMovesTheCursorBeforeEachValue)
{
    // An alignment is raised to the next power of two: 3 becomes 4, 600 becomes 1024, and 1 stays
    // as it is.
    EXPECT_EQ(Buffer_Standard(4, buffer_fixed, 3).Alignment(), 4);
    EXPECT_EQ(Buffer_Standard(4, buffer_fixed, 600).Alignment(), 1024);
    EXPECT_EQ(Buffer_Standard(4, buffer_fixed, 1).Alignment(), 1);
    Buffer_Standard b(16, buffer_fixed, 4);
    // The storage address itself is aligned, so aligned offsets give aligned addresses.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Data()) % 4, 0u);
    b.Seek(buffer_seek_start, 1);
    Owned nine(9.0);
    // The cursor is moved from 1 up to 4 before the byte is stored. The read below makes the same
    // move, which is why it finds the value.
    ASSERT_EQ(b.Write(buffer_u8, nine.get()), 0);
    EXPECT_EQ(b.Data()[4], 9);
    b.Seek(buffer_seek_start, 1);
    Owned out;
    b.Read(buffer_u8, out.get());
    EXPECT_EQ(out.v.v32, 9);
}

TEST(Buffer, SeekPeekAndPokeStayInside)
{
    Buffer_Standard b(10, buffer_fixed, 1);
    b.Seek(buffer_seek_start, 1);
    // Unlike the wrap mode, a fixed buffer clamps: 1 - 3 stops at 0.
    EXPECT_EQ(b.Seek(buffer_seek_relative, -3), 0);
    // An offset from the end counts backwards: 10 - 3 is 7. An offset of -5 would give 15 and is
    // held at the size, 10.
    EXPECT_EQ(b.Seek(buffer_seek_end, 3), 7);
    EXPECT_EQ(b.Seek(buffer_seek_end, -5), 10);
    // An unknown seek base leaves the cursor where it was.
    EXPECT_EQ(b.Seek(7, 3), 10);
    Owned half(1.5);
    // Eight bytes from 2 end exactly at 10, the last place where this type fits.
    b.Poke(2, buffer_f64, half.get());
    Owned out;
    b.Peek(2, buffer_f64, out.get());
    EXPECT_EQ(out.v.val, 1.5);
    b.Peek(9, buffer_u16, out.get());
    // A peek outside gives 0, not the -3 that Read leaves.
    EXPECT_EQ(out.v.val, 0);
    b.Peek(-1, buffer_u8, out.get());
    EXPECT_EQ(out.v.val, 0);
    Owned seven(7.0);
    b.Poke(9, buffer_u16, seven.get());
    b.Poke(-1, buffer_u8, seven.get());
    b.Poke(2000000000, buffer_u64, seven.get());
    // These are the two top bytes of the 1.5 stored earlier, so none of the refused pokes touched
    // them.
    EXPECT_EQ(Bytes(b, 8, 2), (std::vector<uint8_t>{0xf8, 0x3f}));
}

TEST(Buffer, ResizeKeepsTheBytesAndClearsTheRest)
{
    Buffer_Standard b(4, buffer_fixed, 1);
    Owned v(0x04030201);
    b.Write(buffer_u32, v.get());
    b.Resize(2);
    // The cursor stood at 4, beyond the new size of 2, and goes back to the start.
    EXPECT_EQ(b.Cursor(), 0);
    b.Resize(6);
    // Shrinking dropped the bytes 3 and 4 for good: growing again brings zeros, not the old
    // contents.
    EXPECT_EQ(Bytes(b, 0, 6), (std::vector<uint8_t>{1, 2, 0, 0, 0, 0}));
    // A negative size is ignored.
    b.Resize(-5);
    EXPECT_EQ(b.Size(), 6);
}

TEST(Buffer, FillPlacesItemsOnTheAlignment)
{
    Owned item(0x0102);
    Buffer_Standard packed(5, buffer_fixed, 1);
    // Two whole items fit into five bytes. The last byte has no room for an item and stays 0.
    packed.Fill(0, 5, buffer_u16, item.get());
    EXPECT_EQ(Bytes(packed, 0, 5), (std::vector<uint8_t>{2, 1, 2, 1, 0}));
    Buffer_Standard aligned(8, buffer_fixed, 4);
    // Filled with 0xee first so that the check can tell cleared gaps from untouched ones. Items go
    // to 0 and 4, and the padding after each becomes zero.
    std::memset(aligned.Data(), 0xee, 8);
    aligned.Fill(0, 8, buffer_u16, item.get());
    EXPECT_EQ(Bytes(aligned, 0, 8), (std::vector<uint8_t>{2, 1, 0, 0, 2, 1, 0, 0}));
    // An item without bytes zeroes the region instead of looping.
    Owned empty("");
    aligned.Fill(0, -1, buffer_text, empty.get());
    EXPECT_EQ(Bytes(aligned, 0, 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(aligned.Cursor(), 0);
}

TEST(Buffer, CopiesClipGrowAndWrap)
{
    Buffer_Standard source(8, buffer_fixed, 1);
    for (int i = 0; i < 8; ++i) source.Data()[i] = static_cast<uint8_t>(i + 1);
    Buffer_Standard grown(4, buffer_grow, 1);
    // Eight bytes at offset 2 need 10. A copy grows the target to exactly that, not by doubling as
    // Write does.
    source.CopyTo(0, 8, &grown, 2);
    EXPECT_EQ(grown.Size(), 10);
    EXPECT_EQ(Bytes(grown, 2, 8), Bytes(source, 0, 8));
    Buffer_Standard ring(5, buffer_wrap, 1);
    // Seven bytes go into a ring of five from offset 3, so the last two land on the first two: 1
    // and 2 are overwritten by 6 and 7.
    source.CopyTo(0, 7, &ring, 3);
    EXPECT_EQ(Bytes(ring, 0, 5), (std::vector<uint8_t>{3, 4, 5, 6, 7}));
    Buffer_Standard small(3, buffer_fixed, 1);
    // The negative source offset counts as 0 and the length is cut to the two bytes that the
    // target has left.
    source.CopyTo(-4, 100, &small, 1);
    EXPECT_EQ(Bytes(small, 0, 3), (std::vector<uint8_t>{0, 1, 2}));
    // Offset 3 is the end of the target, so nothing is copied.
    source.CopyTo(0, 1, &small, 3);
    EXPECT_EQ(Bytes(small, 0, 3), (std::vector<uint8_t>{0, 1, 2}));
}

TEST(Buffer, DigestsAndBase64MatchKnownVectors)
{
    Buffer_Standard b(3, buffer_fixed, 1);
    std::memcpy(b.Data(), "abc", 3);
    Owned out;
    // A length of -1 takes everything from the offset to the end.
    b.MD5(out.get(), 0, -1);
    EXPECT_STREQ(RValue_GetString(&out.v), "900150983cd24fb0d6963f7d28e17f72");
    b.SHA1(out.get(), 0, -1);
    EXPECT_STREQ(RValue_GetString(&out.v), "a9993e364706816aba3e25717850c26c9cd0d89d");
    b.Base64Encode(out.get(), 0, -1);
    EXPECT_STREQ(RValue_GetString(&out.v), "YWJj");
    // An offset beyond the end of a fixed buffer digests the last byte.
    b.MD5(out.get(), 50, -1);
    EXPECT_STREQ(RValue_GetString(&out.v), "4a8a08f09d37b73795649038408b5f33");  // "c"
    // A wrap buffer digests round the end: "bca".
    Buffer_Standard ring(3, buffer_wrap, 1);
    std::memcpy(ring.Data(), "abc", 3);
    ring.SHA1(out.get(), 1, 3);
    Buffer_Standard bca(3, buffer_fixed, 1);
    std::memcpy(bca.Data(), "bca", 3);
    Owned expected;
    // The expected digest is computed from a plain buffer holding the rotated text, so only the
    // wrapping is under test.
    bca.SHA1(expected.get(), 0, -1);
    EXPECT_STREQ(RValue_GetString(&out.v), RValue_GetString(&expected.v));

    Buffer_Standard decoded;
    ASSERT_TRUE(decoded.Base64Decode("YWJj", 0, -1));
    // The size is not cut to the three decoded bytes: the block is 7 long and its tail is zero.
    EXPECT_EQ(decoded.Size(), 7);
    EXPECT_EQ(Bytes(decoded, 0, 7), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 0, 0}));
    EXPECT_FALSE(decoded.Base64Decode(nullptr, 0, -1));
}

TEST(Buffer, SavesToTheSaveAreaAndLoadsBack)
{
    TempWorld world;
    Buffer_Standard b(6, buffer_fixed, 1);
    std::memcpy(b.Data(), "hello!", 6);
    // Saves four bytes from offset 1, so the leading h and the closing mark are left out of the
    // file.
    ASSERT_TRUE(b.Save("dir/out.bin", 1, 4));
    EXPECT_EQ(ReadFileText(world.save + "dir/out.bin"), "ello");
    Buffer_Standard back;
    ASSERT_TRUE(back.Load("dir/out.bin", 0, -1, 0));
    EXPECT_EQ(back.Size(), 4);
    EXPECT_EQ(back.Cursor(), 0);
    Buffer_Standard part(4, buffer_fixed, 1);
    // Reads the file from offset 2 and stores from buffer offset 1. Five bytes are asked for but
    // the file has only two left; the rest of the buffer is untouched.
    ASSERT_TRUE(part.Load("dir/out.bin", 2, 5, 1));
    EXPECT_EQ(Bytes(part, 0, 4), (std::vector<uint8_t>{0, 'l', 'o', 0}));
    EXPECT_FALSE(back.Load("missing.bin", 0, -1, 0));
    EXPECT_FALSE(back.Load("http://example.com/x", 0, -1, 0));
    // Writes never leave the save area.
    EXPECT_FALSE(b.Save("../escape.bin", 0, -1));
}

TEST(Buffer, FastBuffersHoldBytesOnly)
{
    Buffer_Fast b(2, 8);
    Owned v(258.0);
    // Any type other than a byte is refused here with -4, a code apart from the -2 for a full
    // buffer.
    EXPECT_EQ(b.Write(buffer_u16, v.get()), -4);
    EXPECT_EQ(b.Write(buffer_u8, v.get()), 0);
    EXPECT_EQ(b.Write(buffer_u8, v.get()), 0);
    EXPECT_EQ(b.Write(buffer_u8, v.get()), -2);
    b.Seek(buffer_seek_start, 0);
    Owned out;
    EXPECT_EQ(b.Read(buffer_u8, out.get()), 0);
    EXPECT_EQ(RValue_Kind(out.v), KIND_NUMBER);
    // 258 is cut to its low byte, 2. The kind is a plain number, where Buffer_Standard gives a
    // 32-bit integer for the same type.
    EXPECT_EQ(out.v.val, 2);
}

TEST(BufferTable, IndicesAreLowestFreeSlotsAndUnknownOnesAreRefused)
{
    // The table is shared by the whole process, so it is emptied first to make the indices start
    // at 0.
    Buffer_DeleteAll();
    std::vector<int32_t> made;
    for (int i = 0; i < 33; ++i) made.push_back(Buffer_Create(4, buffer_fixed, 1));
    EXPECT_EQ(made[0], 0);
    EXPECT_EQ(made[32], 32);
    Buffer_Delete(5);
    EXPECT_EQ(Buffer_Get(5), nullptr);
    EXPECT_EQ(Buffer_Create(4, buffer_wrap, 1), 5);
    // Freed out of order, refilled lowest first, then past the end.
    for (const int32_t index : {20, 2, 9}) Buffer_Delete(index);
    for (const int32_t expected : {2, 9, 20, 33}) EXPECT_EQ(Buffer_Create(4, buffer_fixed, 1), expected);
    EXPECT_EQ(Buffer_Get(-1), nullptr);
    EXPECT_EQ(Buffer_Get(64), nullptr);
    EXPECT_EQ(Buffer_Get(1 << 30), nullptr);
    Owned v(1.0);
    // The by-index calls check the index themselves and answer -1 where no buffer exists.
    EXPECT_EQ(Buffer_WriteByIndex(1000, buffer_u8, v.get()), -1);
    Buffer_DeleteAll();
    EXPECT_EQ(Buffer_Get(0), nullptr);
}

}  // namespace
