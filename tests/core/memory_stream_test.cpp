/*
 * Exercises CStream from the outside, through return values, position, size and raw bytes, so that
 * each case fixes a rule callers can rely on. Reads and writes share one position, which is why
 * the cases rewind or seek between filling a stream and reading it back. The helpers prepare the
 * input: one wraps given bytes in a stream, one builds repeatable data, one packs it with zlib,
 * and one copies bytes out without touching the position. The cases go from typed values, growth
 * and seeking through hex text, owned and borrowed memory and file loading to inflation and byte
 * scrambling.
 */
#include "runner/core/memory_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "tests/support/temp_world.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An owned stream holding exactly these bytes, positioned at 0.
std::unique_ptr<CStream> StreamOf(const Bytes& bytes)
{
    // Starting from size 0 makes the size come out as exactly the number of bytes: doubling 0
    // gives 0, so the first write grows straight to its own end. Many tests below depend on that,
    // since they count from GetSize().
    auto stream = std::make_unique<CStream>(0);
    if (!bytes.empty()) stream->WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream->SetPosition(0);
    return stream;
}

// Reads from the start of the buffer whatever the position is. Nothing here checks n, so the
// caller must know that n does not exceed GetSize(). The result is a copy, so later growth of the
// stream does not disturb it.
Bytes StreamContents(const CStream& stream, size_t n)
{
    return Bytes(stream.GetMemory(), stream.GetMemory() + n);
}

Bytes Compress(const Bytes& data, int level = Z_DEFAULT_COMPRESSION)
{
    // compressBound gives the worst case for this input length. compress2 then overwrites size
    // with the length really produced, and the resize below cuts the unused tail, so the last
    // element of the result is the last byte of the zlib checksum.
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), uLong(data.size()), level), Z_OK);
    out.resize(size);
    return out;
}

Bytes MixedData(size_t n)
{
    // Runs and noise, so the compressed form has both matches and literals.
    std::mt19937 random(1234);
    Bytes data(n);
    // Blocks of 700 alternate: index 699 gives 699 / 700 = 0 and so 699 % 13 = 10, while index 700
    // starts the first random block. The fixed seed makes every call repeat the same bytes, and a
    // shorter result is a prefix of a longer one.
    for (size_t i = 0; i < n; ++i) data[i] = (i / 700) % 2 ? uint8_t(random()) : uint8_t(i % 13);
    return data;
}

// ReadString and ToHex return text that the caller must give back to the memory manager, so the
// default delete of unique_ptr would not match. unique_ptr skips its deleter for null, so a null
// result can be held as well.
struct TextDeleter {
    void operator()(char* text) const { MemoryManager_Free(text); }
};
using OwnedText = std::unique_ptr<char, TextDeleter>;

// ---- typed reads and writes ----

TEST(MemoryStream, TypedValuesRoundTripLittleEndian)
{
    CStream stream;
    stream.WriteInteger(int32_t(0x11223344));
    stream.WriteInteger(std::numeric_limits<int32_t>::min());
    stream.WriteLong(int64_t(0x0102030405060708));
    stream.WriteLong(-2);
    stream.WriteReal(-0.0);
    stream.WriteReal(1.5e300);
    // Six bytes of UTF-8, as the accented letter takes two. The stored length counts bytes, not
    // characters, which gives the (4 + 6) in the sum below.
    stream.WriteString("h\xC3\xA9llo");
    stream.WriteString("");
    stream.WriteString(nullptr);
    const uint8_t raw[] = {0, 0xFF, 7};
    EXPECT_EQ(stream.WriteBuffer(raw, 3), 3);
    const uint32_t end = stream.GetPosition();
    EXPECT_EQ(end, 4u + 4 + 8 + 8 + 8 + 8 + (4 + 6) + 4 + 4 + 3);

    EXPECT_EQ(StreamContents(stream, 4), (Bytes{0x44, 0x33, 0x22, 0x11})) << "integers are stored low byte first";
    EXPECT_EQ(StreamContents(stream, 16), (Bytes{0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0x80, 8, 7, 6, 5, 4, 3, 2, 1}));

    stream.SetPosition(0);
    EXPECT_EQ(stream.ReadInteger(), 0x11223344);
    EXPECT_EQ(stream.ReadInteger(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(stream.ReadLong(), int64_t(0x0102030405060708));
    EXPECT_EQ(stream.ReadLong(), -2);
    // -0.0 == 0.0 is true in C++, so a comparison alone could not show a lost sign; signbit can.
    const double negativeZero = stream.ReadReal();
    EXPECT_TRUE(negativeZero == 0.0 && std::signbit(negativeZero)) << "a real keeps its raw bits, sign of zero included";
    EXPECT_EQ(stream.ReadReal(), 1.5e300);
    OwnedText text(stream.ReadString());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), "h\xC3\xA9llo");
    // An empty string still uses up its four length bytes, otherwise the reads that follow would
    // start too early and the final position check would fail. A string that is refused also gives
    // null but leaves the position where it was.
    EXPECT_EQ(stream.ReadString(), nullptr) << "a zero-length string reads as null, not as empty text";
    EXPECT_EQ(stream.ReadString(), nullptr) << "a null text is written as length 0";
    uint8_t back[3] = {};
    EXPECT_EQ(stream.ReadBuffer(back, 3), 3);
    EXPECT_EQ(Bytes(back, back + 3), Bytes(raw, raw + 3));
    EXPECT_EQ(stream.GetPosition(), end);
}

TEST(MemoryStream, GrowthDoublesAndZeroFills)
{
    CStream stream;
    EXPECT_EQ(stream.GetMemory(), nullptr);
    // Sizes after each four-byte write: the third ends at 12, past 8, so the buffer doubles to 16;
    // the fourth ends exactly at 16 and needs no growth; the fifth ends at 20 and doubles it to
    // 32. The three zero words read below are bytes 20 to 31.
    const uint32_t expected[] = {4, 8, 16, 16, 32};
    for (uint32_t size : expected) {
        stream.WriteInteger(-1);
        EXPECT_EQ(stream.GetSize(), size) << "after writing to position " << stream.GetPosition();
    }
    // The grown tail past the written data reads as zero.
    stream.SetPosition(20);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(stream.ReadInteger(), 0) << "word " << i << " past the written data";

    // A write that more than doubles grows straight to its end.
    CStream big(10);
    EXPECT_EQ(StreamContents(big, 10), Bytes(10, 0)) << "a new stream's buffer is zero-filled";
    // The write ends at 110 while doubling 10 gives only 20, so the needed end wins.
    big.SetPosition(10);
    std::string payload(100, 'x');
    big.WriteBuffer(payload.data(), 100);
    EXPECT_EQ(big.GetSize(), 110u);

    // Writing at a position past the size leaves a zero gap.
    CStream gap;
    gap.SetPosition(6);
    gap.WriteInteger(0x01010101);
    EXPECT_EQ(gap.GetSize(), 10u);
    EXPECT_EQ(StreamContents(gap, 10), (Bytes{0, 0, 0, 0, 0, 0, 1, 1, 1, 1}));
}

TEST(MemoryStream, ReadsPastTheEndGiveNothingAndKeepThePosition)
{
    // With 0 to 7 bytes left, each typed read whose width does not fit
    // answers 0 and leaves the position alone.
    for (int left = 0; left < 8; ++left) {
        // The filler is nonzero so that a read that wrongly took leftover bytes could not pass as
        // the expected 0.
        auto stream = StreamOf(Bytes(10, 0xAB));
        const int64_t at = 10 - left;
        stream->SetPosition(at);
        // With four or more bytes left ReadInteger would succeed and move the position, which
        // would spoil the checks after it, so the four-byte reads are tried only when they cannot
        // fit.
        if (left < 4) {
            EXPECT_EQ(stream->ReadInteger(), 0) << left << " bytes left";
            EXPECT_EQ(stream->GetPosition(), at);
            EXPECT_EQ(stream->ReadString(), nullptr) << "no whole length with " << left << " bytes left";
            EXPECT_EQ(stream->GetPosition(), at);
        }
        EXPECT_EQ(stream->ReadLong(), 0) << left << " bytes left";
        EXPECT_EQ(stream->ReadReal(), 0.0) << left << " bytes left";
        EXPECT_EQ(stream->GetPosition(), at);

        // Unlike the typed reads, a buffer read may be partial: with 3 bytes left it returns 3 and
        // ends at 10. It moves the position, so it has to come last in the loop.
        uint8_t sink[16];
        EXPECT_EQ(stream->ReadBuffer(sink, 16), left) << "a buffer read takes only what is left";
        EXPECT_EQ(stream->GetPosition(), 10u);
    }
}

TEST(MemoryStream, PositionsOutsideTheBufferAreNeverDereferenced)
{
    auto stream = StreamOf(Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    uint8_t sink[8];
    // Each value aims at a different slip in a bounds check: -8 plus the 8 bytes asked for ends at
    // 0, which looks in range if only the end is tested, and 8 minus the smallest int64 overflows.
    for (int64_t at : {int64_t(-1), int64_t(-8), int64_t(9), int64_t(1) << 40, std::numeric_limits<int64_t>::min()}) {
        stream->SetPosition(at);
        EXPECT_EQ(stream->ReadInteger(), 0) << "position " << at;
        EXPECT_EQ(stream->ReadBuffer(sink, 8), 0) << "position " << at;
        EXPECT_EQ(stream->ReadString(), nullptr) << "position " << at;
        // Position 9 is left out because a write there is legal and would grow the stream over a
        // zero gap. Negative positions and those beyond 32 bits can never be reached by growing.
        if (at < 0 || at > 0xFFFFFFFF) {
            EXPECT_FALSE(stream->WriteInteger(7)) << "a write at position " << at << " must be refused";
            EXPECT_EQ(stream->GetSize(), 8u);
        }
    }
    EXPECT_EQ(stream->ReadBuffer(nullptr, 4), 0);
    EXPECT_EQ(stream->WriteBuffer(nullptr, 4), 0);
    stream->SetPosition(0);
    EXPECT_EQ(stream->WriteBuffer(sink, 0), 0);
    EXPECT_EQ(stream->WriteBuffer(sink, -1), 0);
    // sink has only 8 bytes, so the count must be rejected before any byte is read from it.
    EXPECT_EQ(stream->WriteBuffer(sink, int64_t(1) << 31), 0) << "writes of 2^31 bytes or more are refused";
    EXPECT_EQ(stream->GetPosition(), 0u);
}

TEST(MemoryStream, StringWhoseLengthExceedsTheDataIsRefusedWithoutAllocating)
{
    CStream stream;
    stream.WriteInteger(-1);  // a length of 4 GB with three bytes behind it
    stream.WriteBuffer("abc", 3);
    stream.SetPosition(0);
    EXPECT_EQ(stream.ReadString(), nullptr);
    EXPECT_EQ(stream.GetPosition(), 0u) << "a string not there whole leaves the position on its length";

    CStream exact;
    exact.WriteInteger(3);
    exact.WriteBuffer("abc", 3);
    exact.SetPosition(0);
    // Only the three characters were written, with no terminator, so the comparison holds only if
    // ReadString adds one to the text it returns.
    OwnedText text(exact.ReadString());
    EXPECT_STREQ(text.get(), "abc") << "a string ending exactly at the size is read whole";
}

TEST(MemoryStream, SeekByOrigin)
{
    auto stream = StreamOf(Bytes(8, 0));
    stream->WriteBuffer("0123456789AB", 12);  // grows the 8 bytes to 16, 12 written
    ASSERT_EQ(stream->GetSize(), 16u);

    struct Case {
        int64_t offset;
        int origin;
        uint32_t expected;
        const char* what;
    };
    // The rows run in order on one stream, each relative seek starting where the row before it
    // ended, so they cannot be reordered alone. From 12: 12 - 4 = 8, 16 + 0 = 16, 16 - 6 = 10,
    // then 3, still 3, 3 + 2 = 5 because 0x10001 masks to origin 1, and 5 - 10 = -5.
    const Case cases[] = {
        {-4, 1, 8, "back four bytes from the position"},
        {0, 2, 16, "to the size, not to the end of the written data"},
        {-6, 2, 10, "back from the size"},
        {3, 0, 3, "from the start"},
        {5, 3, 3, "an unknown origin changes nothing"},
        {2, 0x10001, 5, "only the low 16 bits of the origin count"},
        {-10, 1, uint32_t(-5), "before the start: the low word of a negative position"},
    };
    stream->SetPosition(12);
    for (const Case& c : cases) EXPECT_EQ(stream->Seek(c.offset, c.origin), c.expected) << c.what;
    // The position is still -5, and adding the smallest int64 to it would leave the int64 range,
    // so the old position is kept and returned.
    EXPECT_EQ(stream->Seek(std::numeric_limits<int64_t>::min(), 1), uint32_t(-5)) << "an overflowing seek is ignored";
}

// ---- hex text ----

TEST(MemoryStream, HexTextOfTheWrittenBytes)
{
    CStream stream;
    EXPECT_EQ(stream.ToHex(), nullptr) << "nothing before the position gives null";
    const uint8_t bytes[] = {0xA5, 0x0F, 0x77};
    stream.WriteBuffer(bytes, 3);
    // ToHex covers the bytes before the position, not those from it onwards, so 2 selects the
    // first two of three bytes.
    stream.SetPosition(2);
    OwnedText hex(stream.ToHex());
    EXPECT_STREQ(hex.get(), "A50F") << "upper case, high digit first, bytes past the position ignored";

    CStream back;
    back.FromHex("a50f");
    EXPECT_EQ(back.GetSize(), 2u);
    EXPECT_EQ(back.GetPosition(), 0u);
    EXPECT_EQ(StreamContents(back, 2), (Bytes{0xA5, 0x0F}));

    // Past the size, only the bytes that exist are turned to text.
    back.SetPosition(50);
    OwnedText clipped(back.ToHex());
    EXPECT_STREQ(clipped.get(), "A50F");
}

TEST(MemoryStream, FromHexDecodesOnlyTheLeadingRunOfPairs)
{
    struct Case {
        const char* text;
        Bytes expected;
    };
    const Case cases[] = {
        {"00fFaB", {0x00, 0xFF, 0xAB}},
        {"123", {0x12}},            // a trailing single character is ignored
        {"12zz34", {0x12}},         // decoding stops at the first pair that is not hex
        {"1z", {}},
        {"g0", {}},
        {" 12", {}},
    };
    // The stream starts with eight bytes and position 5 so that leftovers would show. The size
    // must become the number of decoded pairs, even 0: "g0" empties the stream, whereas an empty
    // or null text, checked after the loop, changes nothing.
    for (const Case& c : cases) {
        auto stream = StreamOf(Bytes{9, 9, 9, 9, 9, 9, 9, 9});
        stream->SetPosition(5);
        stream->FromHex(c.text);
        EXPECT_EQ(stream->GetSize(), c.expected.size()) << "\"" << c.text << "\"";
        EXPECT_EQ(stream->GetPosition(), 0u);
        if (!c.expected.empty()) {
            EXPECT_EQ(StreamContents(*stream, c.expected.size()), c.expected) << "\"" << c.text << "\"";
        }
    }
    auto unchanged = StreamOf(Bytes{1, 2});
    unchanged->FromHex("");
    unchanged->FromHex(nullptr);
    EXPECT_EQ(unchanged->GetSize(), 2u) << "an empty text leaves the stream as it was";
}

// ---- ownership: SetMemory and CopyFromBuffer ----

TEST(MemoryStream, SetMemoryHandsOverAnOwnedBlock)
{
    CStream stream;
    stream.WriteInteger(5);  // an old block that must be freed, not leaked
    // The block comes from the memory manager because the stream takes it over and later has to
    // grow and free it. Reading 42 back as an integer also needs bytes 1 to 3 to be zero, since
    // only byte 0 is set here.
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(4, __FILE__, __LINE__, true));
    block[0] = 42;
    stream.SetMemory(block, 4);
    EXPECT_EQ(stream.GetMemory(), block);
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_EQ(stream.ReadInteger(), 42);
    // The stream owns the block now: growing and destruction are its business
    // (the leak checker of the sanitiser build watches both blocks).
    stream.WriteInteger(6);
    EXPECT_EQ(stream.GetSize(), 8u);
}

// A borrowed view points into the source's own block, so the source must outlive it and must not
// reallocate while the view is in use. Borrowing also moves both positions: the source goes from 2
// to 6, and the view stands at its end, 4.
TEST(MemoryStream, BorrowedViewOfTheSourceAtItsPosition)
{
    auto source = StreamOf(Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    source->SetPosition(2);
    {
        CStream view;
        view.WriteInteger(77);  // owned bytes that the view replaces
        EXPECT_EQ(view.CopyFromBuffer(source.get(), 4, true), 4);
        EXPECT_EQ(view.GetMemory(), source->GetMemory() + 2) << "a borrowed stream shares the source's bytes";
        EXPECT_EQ(view.GetSize(), 4u);
        EXPECT_EQ(view.GetPosition(), 4u);
        EXPECT_EQ(source->GetPosition(), 6u);

        view.SetPosition(0);
        EXPECT_EQ(view.ReadInteger(), 0x06050403);
        // View position 1 is source index 2 + 1 = 3, the byte checked below.
        view.SetPosition(1);
        EXPECT_TRUE(view.WriteBuffer("\x63", 1)) << "a write inside the view lands in the owner's bytes";
        EXPECT_EQ(source->GetMemory()[3], 0x63);
        // Four bytes from position 2 would end at 6, past the view's size of 4. The write is
        // refused as a whole, without storing the two bytes that would fit.
        view.SetPosition(2);
        EXPECT_FALSE(view.WriteInteger(-1)) << "a borrowed view must never grow";
        EXPECT_EQ(view.GetSize(), 4u);
        EXPECT_EQ(StreamContents(*source, 8), (Bytes{1, 2, 3, 0x63, 5, 6, 7, 8})) << "a refused write changes nothing";
    }
    EXPECT_EQ(source->GetMemory()[0], 1) << "destroying a view leaves the owner's bytes alone";

    // A view asked for more than is left takes only what is left.
    CStream tail;
    EXPECT_EQ(tail.CopyFromBuffer(source.get(), 100, true), 2);
    EXPECT_EQ(tail.GetSize(), 2u);
    EXPECT_EQ(source->GetPosition(), 8u);
}

TEST(MemoryStream, LoadFromFileTakesTheSaveAreaFirstFromTheOffsetOn)
{
    TempWorld world;
    WriteFileText(world.root / "bundle" / "level.bin", "bundle-bytes");
    // The explicit length keeps the zero byte and what follows it; a plain literal would end at
    // "ab". Loading must therefore go by file size and not treat the content as text.
    WriteFileText(world.root / "bundle" / "only_bundle.bin", std::string("ab\0cd", 5));
    WriteFileText(world.save + "level.bin", "save-bytes");

    const struct {
        const char* name;
        int64_t offset;
        std::string expected;  // empty: the stream is left with no buffer
    } cases[] = {
        {"level.bin", 0, "save-bytes"},
        {"level.bin", 5, "bytes"},
        {"only_bundle.bin", 1, std::string("b\0cd", 4)},
        {"level.bin", 9, "s"},
        {"level.bin", 10, ""},  // offset at the end of the file
        {"level.bin", 11, ""},  // past the end
        {"level.bin", -1, ""},
        {"missing.bin", 0, ""},
        {"../../../etc/hostname", 0, ""},  // outside the game's folders
    };
    for (const auto& c : cases) {
        // The stream starts with content so that a failed load can be seen to drop it: callers
        // must not expect the old bytes to survive a missing file or a bad offset. The position
        // stays 3 even when the new size is smaller, so it may end up past the end.
        auto stream = StreamOf({1, 2, 3, 4, 5, 6, 7, 8});
        stream->SetPosition(3);
        stream->LoadFromFile(c.name, c.offset);
        EXPECT_EQ(stream->GetPosition(), 3u) << "loading " << c.name << " must not move the position";
        ASSERT_EQ(stream->GetSize(), c.expected.size()) << "bytes of " << c.name << " from offset " << c.offset;
        if (c.expected.empty()) {
            EXPECT_EQ(stream->GetMemory(), nullptr) << c.name << " from offset " << c.offset << " leaves no buffer";
        } else {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->GetMemory()), c.expected.size()), c.expected)
                << c.name << " from offset " << c.offset;
        }
    }
}

TEST(MemoryStream, LoadFromFileIntoABorrowedViewOwnsTheNewBytes)
{
    TempWorld world;
    WriteFileText(world.save + "data.bin", "loaded");
    auto source = StreamOf({9, 9, 9, 9});
    CStream stream(0);
    ASSERT_EQ(stream.CopyFromBuffer(source.get(), 4, true), 4);
    stream.LoadFromFile("data.bin", 0);
    ASSERT_EQ(stream.GetSize(), 6u);
    // Loading keeps the position at 4, so this moves it to the end, 6. The write then has to grow
    // the stream, which a stream still marked as borrowed would refuse.
    stream.Seek(0, 2);
    EXPECT_TRUE(stream.WriteInteger(7)) << "the loaded bytes belong to the stream, so it may grow";
    EXPECT_EQ(StreamContents(*source, 4), Bytes({9, 9, 9, 9})) << "the borrowed bytes are left alone";
}

TEST(MemoryStream, CopyFromBufferCopiesAtThePosition)
{
    auto source = StreamOf(Bytes{1, 2, 3, 4, 5, 6});
    // Two of the source's six bytes are left at position 4. The copy lands at the destination's
    // own position, also 4, behind the integer already there.
    source->SetPosition(4);
    CStream copy;
    copy.WriteInteger(0x0A0A0A0A);
    EXPECT_EQ(copy.CopyFromBuffer(source.get(), 10, false), 2) << "only what is left in the source is copied";
    EXPECT_EQ(copy.GetPosition(), 6u);
    EXPECT_EQ(StreamContents(copy, 6), (Bytes{0x0A, 0x0A, 0x0A, 0x0A, 5, 6}));
    EXPECT_EQ(source->GetPosition(), 6u);

    // n = 0 takes the whole source from its first byte, wherever it stood.
    source->SetPosition(3);
    CStream whole;
    EXPECT_EQ(whole.CopyFromBuffer(source.get(), 0, false), 6);
    EXPECT_EQ(StreamContents(whole, 6), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(source->GetPosition(), 6u);
    EXPECT_NE(whole.GetMemory(), source->GetMemory());

    // n = 0 copies even when a borrow is asked for: the stream owns what it wrote.
    CStream owned;
    EXPECT_EQ(owned.CopyFromBuffer(source.get(), 0, true), 6);
    // The write needs 9 bytes and doubling 6 gives 12, the size expected below. It succeeds only
    // because the stream owns its bytes.
    owned.WriteBuffer("xyz", 3);
    EXPECT_EQ(owned.GetSize(), 12u);
    EXPECT_EQ(StreamContents(*source, 6), (Bytes{1, 2, 3, 4, 5, 6}));
}

// A plain write that would grow a view is refused, but a copying CopyFromBuffer turns the view
// into an owned stream. Bytes 0 and 1 are carried over, and the copy fills 2 to 9, replacing the
// old 3 and 4 only in the new block.
TEST(MemoryStream, CopyIntoABorrowedViewTakesACopyFirst)
{
    auto owner = StreamOf(Bytes{1, 2, 3, 4});
    auto other = StreamOf(Bytes{9, 9, 9, 9, 9, 9, 9, 9});
    CStream stream;
    stream.CopyFromBuffer(owner.get(), 4, true);
    stream.SetPosition(2);
    EXPECT_EQ(stream.CopyFromBuffer(other.get(), 8, false), 8);
    EXPECT_NE(stream.GetMemory(), owner->GetMemory());
    EXPECT_EQ(StreamContents(*owner, 4), (Bytes{1, 2, 3, 4})) << "the owner's bytes must not be written through a former view";
    EXPECT_EQ(StreamContents(stream, 10), (Bytes{1, 2, 9, 9, 9, 9, 9, 9, 9, 9}));
}

TEST(MemoryStream, CopyFromAViewOfItselfSurvivesGrowth)
{
    auto stream = StreamOf(Bytes{1, 2, 3, 4});
    CStream view;
    view.CopyFromBuffer(stream.get(), 4, true);  // stream's position is now 4
    // Size and position are both 4, so four more bytes force growth while the source bytes lie in
    // the block being replaced. They must still be readable at the moment of copying. The view may
    // point at a block that is gone afterwards, so it is not used again.
    EXPECT_EQ(stream->CopyFromBuffer(&view, 0, false), 4) << "the growth reallocates the bytes the view points at";
    EXPECT_EQ(StreamContents(*stream, 8), (Bytes{1, 2, 3, 4, 1, 2, 3, 4}));
}

// ---- inflation ----

TEST(MemoryStream, InflateRoundTripsAcrossManyChunks)
{
    // Compressing no bytes still yields a complete zlib stream, so size 0 must give Z_OK, unlike
    // the empty input refused in the next test. The n == 0 test below avoids reading from an
    // output that may have no buffer.
    for (size_t n : {size_t(0), size_t(1), size_t(16384), size_t(100000)}) {
        const Bytes data = MixedData(n);
        auto source = StreamOf(Compress(data));
        CStream out;
        EXPECT_EQ(CStream::Inflate(source.get(), &out), Z_OK) << n << " bytes";
        EXPECT_EQ(out.GetPosition(), n);
        EXPECT_TRUE(n == 0 || StreamContents(out, n) == data) << "inflated bytes differ from the original " << n;
    }
}

// Every kind of damage must come back as the same code, Z_DATA_ERROR. For input that merely ends
// too early, zlib itself reports Z_BUF_ERROR or asks for more, so Inflate has to turn that into a
// data error. Damage that still decodes is caught by the checksum in the last four bytes.
TEST(MemoryStream, InflateRefusesBrokenData)
{
    const Bytes good = Compress(MixedData(50000));
    ASSERT_GT(good.size(), 100u);
    struct Case {
        const char* what;
        Bytes data;
    };
    Bytes flipped = good;
    flipped[good.size() / 2] ^= 0x55;
    Bytes badChecksum = good;
    badChecksum[good.size() - 1] ^= 1;
    Bytes badHeader = good;
    badHeader[0] = 0x12;

    const Case cases[] = {
        {"empty input", {}},
        {"header only", Bytes(good.begin(), good.begin() + 2)},
        {"cut in half", Bytes(good.begin(), good.begin() + long(good.size() / 2))},
        {"missing the last byte", Bytes(good.begin(), good.end() - 1)},
        {"a flipped byte", flipped},
        {"a wrong checksum", badChecksum},
        {"a wrong header", badHeader},
        {"random noise", MixedData(3000)},
    };
    for (const Case& c : cases) {
        auto source = StreamOf(c.data);
        CStream out;
        EXPECT_EQ(CStream::Inflate(source.get(), &out), Z_DATA_ERROR) << c.what;
    }
}

// For such data zlib's inflate returns Z_NEED_DICT, a positive code that a check for negative
// errors would miss. CStream has no way to be handed the dictionary here, so the result must be a
// plain data error.
TEST(MemoryStream, InflateReportsAPresetDictionaryAsADataError)
{
    const Bytes data = MixedData(1000);
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, Z_DEFAULT_COMPRESSION), Z_OK);
    const Bytes dictionary(data.begin(), data.begin() + 100);
    // zlib accepts the dictionary only after deflateInit and before compression starts; the header
    // then records that one is required.
    ASSERT_EQ(deflateSetDictionary(&zs, dictionary.data(), uInt(dictionary.size())), Z_OK);
    Bytes packed(deflateBound(&zs, uLong(data.size())));
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = uInt(data.size());
    zs.next_out = packed.data();
    zs.avail_out = uInt(packed.size());
    // deflateBound sized the output for the whole input, so a single Z_FINISH call completes the
    // stream.
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    packed.resize(zs.total_out);
    deflateEnd(&zs);

    auto source = StreamOf(packed);
    CStream out;
    EXPECT_EQ(CStream::Inflate(source.get(), &out), Z_DATA_ERROR);
}

TEST(MemoryStream, InflateStopsAtTheOutputCap)
{
    // Four megabytes of zeros pack into a few kilobytes: the shape of a bomb.
    const Bytes zeros(4 << 20, 0);
    const Bytes packed = Compress(zeros, 9);
    ASSERT_LT(packed.size(), 8192u);

    auto source = StreamOf(packed);
    CStream out;
    EXPECT_EQ(CStream::Inflate(source.get(), &out, 1 << 20), Z_MEM_ERROR);
    EXPECT_LE(out.GetPosition(), 1u << 20) << "no more than the cap may be produced";
    // Checked apart from the position because growth doubles the buffer: output that stays below
    // the cap could still cause an allocation above it.
    EXPECT_LE(out.GetSize(), 1u << 20) << "no more than the cap may be allocated";

    auto exact = StreamOf(packed);
    CStream whole;
    // Reaching the cap is not an error; only output beyond it is. Here both are 4 << 20 = 4194304
    // bytes.
    EXPECT_EQ(CStream::Inflate(exact.get(), &whole, zeros.size()), Z_OK) << "output of exactly the cap is allowed";
    EXPECT_EQ(whole.GetPosition(), zeros.size());
}

TEST(MemoryStream, InflateIntoADestinationThatCannotTakeItFails)
{
    auto source = StreamOf(Compress(MixedData(1000)));
    auto backing = StreamOf(Bytes(100, 0));
    CStream destination;
    destination.CopyFromBuffer(backing.get(), 100, true);
    // Borrowing left the position at 100. Rewinding gives the output 100 bytes of room, so the
    // failure comes from a view that cannot grow to the 1000 bytes needed.
    destination.SetPosition(0);
    EXPECT_EQ(CStream::Inflate(source.get(), &destination), Z_ERRNO);
    EXPECT_EQ(CStream::Inflate(nullptr, &destination), Z_STREAM_ERROR);
}

TEST(MemoryStream, ZDecompressStreamReadsALengthPrefixedBlock)
{
    const Bytes data = MixedData(40000);
    const Bytes packed = Compress(data);
    CStream source;
    source.WriteInteger(0x5EED);  // something before the block
    source.WriteInteger(int32_t(packed.size()));
    source.WriteBuffer(packed.data(), int64_t(packed.size()));
    source.WriteInteger(0x7A11);  // and something after it
    // Position 4 is the length word, behind the four-byte marker. After the call the source must
    // stand at 8 + packed.size(), where the second marker begins.
    source.SetPosition(4);

    auto result = ZDecompressStream(&source);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetPosition(), 0u) << "the inflated stream starts at its first byte";
    // The size may exceed the data because of doubling, so it does not tell callers how many bytes
    // were inflated. This must be an assertion that stops the test, as StreamContents does no
    // bounds check.
    ASSERT_GE(result->GetSize(), data.size());
    EXPECT_EQ(StreamContents(*result, data.size()), data);
    EXPECT_EQ(source.ReadInteger(), 0x7A11) << "the source must stand right after the compressed block";
}

// A length that cannot be read and a stored length of 0 look the same to the caller of
// ReadInteger, so both must lead to the same fallback.
TEST(MemoryStream, ZDecompressStreamWithoutALengthInflatesTheWholeSource)
{
    const Bytes data = MixedData(5000);
    const Bytes packed = Compress(data);

    // At the end of the source the length reads as 0.
    auto atEnd = StreamOf(packed);
    atEnd->Seek(0, 2);
    auto result = ZDecompressStream(atEnd.get());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(StreamContents(*result, data.size()), data);
    EXPECT_EQ(atEnd->GetPosition(), packed.size());

    // A length word of 0 behind the data: the whole source from its first byte.
    auto zeroWord = StreamOf(packed);
    zeroWord->Seek(0, 2);
    // This write also doubles the buffer, so the whole source now ends in the zero word and a zero
    // tail. Inflation must stop where the zlib data ends and ignore what follows.
    zeroWord->WriteInteger(0);
    zeroWord->SetPosition(int64_t(packed.size()));
    auto again = ZDecompressStream(zeroWord.get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(StreamContents(*again, data.size()), data);
}

TEST(MemoryStream, ZDecompressStreamFailsAsNull)
{
    const Bytes packed = Compress(MixedData(5000));
    // A length longer than what follows: the view is cut to what is there, and
    // the truncated data does not inflate.
    CStream longLength;
    longLength.WriteInteger(int32_t(packed.size() + 1000));
    longLength.WriteBuffer(packed.data(), int64_t(packed.size() - 10));
    longLength.SetPosition(0);
    EXPECT_EQ(ZDecompressStream(&longLength), nullptr);

    CStream garbage;
    garbage.WriteInteger(4);
    // Stored as 78 56 34 12. The first byte could open a zlib stream, but the first two, read as
    // 0x7856 = 30806, must be divisible by 31 and leave 23.
    garbage.WriteInteger(0x12345678);
    garbage.SetPosition(0);
    EXPECT_EQ(ZDecompressStream(&garbage), nullptr);

    const Bytes bomb = Compress(Bytes(8 << 20, 0), 9);
    CStream capped;
    capped.WriteInteger(int32_t(bomb.size()));
    capped.WriteBuffer(bomb.data(), int64_t(bomb.size()));
    capped.SetPosition(0);
    // Callers learn only that it failed: a null source, bad data and too much output all give
    // null.
    EXPECT_EQ(ZDecompressStream(&capped, 1 << 20), nullptr) << "output past the cap must fail";
    EXPECT_EQ(ZDecompressStream(nullptr), nullptr);
}

// ---- scrambled text ----

TEST(MemoryStream, DescrambleUndoesScrambleWithinTheRange)
{
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);

    for (int32_t seed : {0, 1, 77, -5, 0x7FFFFFFF}) {
        uint8_t forward[256];
        uint8_t inverse[256];
        CStream_BuildScrambleTables(seed, forward, inverse);
        int moved = 0;
        for (int i = 0; i < 256; ++i) {
            // Holding for all 256 values, this proves that forward maps no two bytes to the same
            // value, without which scrambled text could not be restored.
            EXPECT_EQ(inverse[forward[i]], i) << "seed " << seed;
            moved += forward[i] != i;
        }
        EXPECT_GT(moved, 128) << "seed " << seed << " should move most byte values";

        auto stream = StreamOf(all);
        // Covers indexes 10 to 209. The content equals the index, so byte 210 is the first that
        // must keep its value.
        stream->Scramble(seed, 10, 200);
        EXPECT_EQ(StreamContents(*stream, 10), Bytes(all.begin(), all.begin() + 10)) << "bytes before the range";
        EXPECT_EQ(StreamContents(*stream, 256)[210], 210) << "bytes after the range";
        EXPECT_NE(StreamContents(*stream, 256), all);
        stream->Descramble(seed, 10, 200);
        EXPECT_EQ(StreamContents(*stream, 256), all) << "seed " << seed;
    }

    uint8_t a[256], b[256], inverse[256];
    CStream_BuildScrambleTables(1, a, inverse);
    CStream_BuildScrambleTables(2, b, inverse);
    EXPECT_NE(Bytes(a, a + 256), Bytes(b, b + 256)) << "different seeds give different permutations";
}

TEST(MemoryStream, DescrambleRangeIsClippedToTheBuffer)
{
    Bytes all(64, 0x41);
    auto toEnd = StreamOf(all);
    toEnd->Scramble(9, 60, 0);
    toEnd->Descramble(9, 60, -1);
    EXPECT_EQ(StreamContents(*toEnd, 64), all) << "n <= 0 reaches to the size";

    // The round trip above would also pass if neither call did anything, so this stream looks at
    // the scrambled state itself: byte 63 changed, byte 59 not. Seed 9 must map 0x41 to another
    // value for that; a new seed or filler needs the same property.
    auto stream = StreamOf(all);
    stream->Scramble(9, 60, 0);
    const Bytes scrambled = StreamContents(*stream, 64);
    EXPECT_NE(scrambled[63], 0x41);
    EXPECT_EQ(scrambled[59], 0x41);
    // Clipped to bytes 50 to 63. Bytes 50 to 59 were never scrambled, so this call may alter them,
    // which is why only byte 63 is compared at the end. The next two calls start before and at the
    // end of the buffer and must leave that byte alone.
    stream->Descramble(9, 50, 1000);  // runs past the size: clipped, no overrun
    stream->Descramble(9, -3, 10);
    stream->Descramble(9, 64, 10);
    EXPECT_EQ(StreamContents(*stream, 64)[63], 0x41) << "the clipped range still descrambled the tail";
}

}  // namespace
