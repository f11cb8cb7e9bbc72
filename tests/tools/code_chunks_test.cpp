/*
 * Writes small containers with the CODE, VARI, FUNC and GLOB writers and reads the fields back at
 * computed offsets. Versions 14 and 16 exercise the old and new layouts. WriteCodeChunk returns
 * the file position of each entry's instructions, and the variable and function tests pass
 * positions derived from it back in as occurrences, then check the operand words patched there.
 */
#include "tools/container_writer/code_chunks.h"

#include <gtest/gtest.h>

#include "tools/container_reader/container_reader.h"

namespace {

// The tests follow each of these words with an operand word, so an instruction takes 8 bytes and
// its operand sits 4 bytes in.
constexpr uint32_t kPush = 0x45050000;
constexpr uint32_t kCall = 0x59020000;

TEST(CodeChunks, NewLayoutEntriesPointIntoTheSharedInstructionBlock)
{
    ContainerWriter writer;
    const std::vector<uint32_t> starts =
        WriteCodeChunk(writer, 16, {{"gml_a", {kPush, 0}, 3, 0x2001}, {"gml_b", {kCall, 0, kPush, 0}, 0, 1}});
    writer.WriteStringPool();
    const ContainerReader r(writer.Finish());
    const ReadChunk code = r.Chunk("CODE");
    ASSERT_EQ(r.U32(code.data), 2u);
    // The count takes 4 bytes and the two entry pointers 8, so the block starts 12 bytes in. gml_a
    // fills two words, which puts gml_b at block + 8.
    const size_t block = code.data + 4 + 8;
    EXPECT_EQ(starts, (std::vector<uint32_t>{static_cast<uint32_t>(block), static_cast<uint32_t>(block + 8)}));
    for (uint32_t i = 0; i < 2; ++i) {
        const size_t entry = r.U32(code.data + 4 + 4 * i);
        EXPECT_EQ(r.Text(r.U32(entry)), i == 0 ? "gml_a" : "gml_b");
        EXPECT_EQ(r.U32(entry + 4), i == 0 ? 8u : 16u) << "length in bytes";
        EXPECT_EQ(r.U16(entry + 8), i == 0 ? 3u : 0u) << "locals count";
        EXPECT_EQ(r.U16(entry + 10), i == 0 ? 0x2001u : 1u) << "argument word";
        // The field holds a signed distance from its own position. The entries lie after the
        // block, so the distance is negative.
        EXPECT_EQ(static_cast<int64_t>(entry + 12) + r.I32(entry + 12), static_cast<int64_t>(starts[i]))
            << "the instructions, relative to the field";
        EXPECT_EQ(r.U32(entry + 16), starts[i] - block) << "offset inside the shared block";
    }
    EXPECT_EQ(r.U32(starts[1] + 8), kPush);
}

TEST(CodeChunks, OldLayoutInstructionsFollowTheirEntry)
{
    ContainerWriter writer;
    const std::vector<uint32_t> starts = WriteCodeChunk(writer, 14, {{"gml_a", {kPush, 7}}});
    writer.WriteStringPool();
    const ContainerReader r(writer.Finish());
    // The first entry pointer follows the 4-byte count. The entry is a name and a length, then the
    // code at + 8, which leaves the operand 7 at + 12.
    const size_t entry = r.U32(r.Chunk("CODE").data + 4);
    EXPECT_EQ(r.Text(r.U32(entry)), "gml_a");
    EXPECT_EQ(r.U32(entry + 4), 8u);
    EXPECT_EQ(starts[0], entry + 8);
    EXPECT_EQ(r.U32(entry + 12), 7u);
}

TEST(CodeChunks, VariableChainsLinkOccurrencesByDistanceUnderTheTopBits)
{
    for (const int version : {14, 16}) {
        SCOPED_TRACE("bytecode version " + std::to_string(version));
        const bool newLayout = version >= 15;
        ContainerWriter writer;
        const uint32_t s = WriteCodeChunk(writer, version, {{"gml_a", {kPush, 0, kPush, 0, kPush, 0}}})[0];
        VariablesChunk v;
        v.globalCount = 4;
        v.instanceCount = 5;
        v.localCount = 6;
        // Occurrences are listed in chain order, here from the later push back to the first. The
        // push at s + 8 is left out, so its operand must stay 0.
        v.variables = {{"x", -5, 2, {s + 16, s}, 0xA0000000}};
        WriteVariChunk(writer, version, v);
        writer.WriteStringPool();
        const ContainerReader r(writer.Finish());
        const ReadChunk vari = r.Chunk("VARI");
        size_t entry = vari.data;
        if (newLayout) {
            EXPECT_EQ(r.U32(vari.data), 4u);
            EXPECT_EQ(r.U32(vari.data + 4), 5u);
            EXPECT_EQ(r.U32(vari.data + 8), 6u);
            entry += 12;
            EXPECT_EQ(r.I32(entry + 4), -5);
            EXPECT_EQ(r.I32(entry + 8), 2);
            // Skips the two extra fields of the new layout, so that the count and first occurrence
            // are at + 4 and + 8 in both. The name is then 8 bytes behind.
            entry += 8;
        }
        // New: 12 bytes of counts plus a 20-byte entry. Old: a 12-byte entry alone.
        EXPECT_EQ(vari.size, newLayout ? 32u : 12u);
        EXPECT_EQ(r.Text(r.U32(newLayout ? entry - 8 : entry)), "x");
        EXPECT_EQ(r.U32(entry + 4), 2u) << "occurrence count";
        EXPECT_EQ(r.U32(entry + 8), s + 16) << "first occurrence";
        // The low 28 or 29 bits hold the distance and the rest keep the given top bits. A step of
        // -16 gives 0xAFFFFFF0 in the new layout and 0xBFFFFFF0 in the old.
        const uint32_t mask = newLayout ? 0x0FFFFFFFu : 0x1FFFFFFFu;
        EXPECT_EQ(r.U32(s + 20), (0xA0000000u & ~mask) | (static_cast<uint32_t>(-16) & mask)) << "a step back of 16";
        EXPECT_EQ(r.U32(s + 4), 0xA0000000u & ~mask) << "the last occurrence";
        EXPECT_EQ(r.U32(s + 12), 0u) << "not an occurrence";
    }
}

TEST(CodeChunks, FunctionChunkHoldsWholeWordDistancesAndTheLocals)
{
    ContainerWriter writer;
    const uint32_t s = WriteCodeChunk(writer, 16, {{"gml_a", {kCall, 0, kCall, 0}}})[0];
    WriteFuncChunk(writer, 16, {{{"f", {s, s + 8}}}, {{"gml_a", {"i", "j"}}}});
    writer.WriteStringPool();
    const ContainerReader r(writer.Finish());
    const ReadChunk func = r.Chunk("FUNC");
    EXPECT_EQ(r.U32(func.data), 1u);
    EXPECT_EQ(r.Text(r.U32(func.data + 4)), "f");
    EXPECT_EQ(r.U32(func.data + 8), 2u);
    EXPECT_EQ(r.U32(func.data + 12), s);
    // Unlike the variable chain, this one runs forward and the operand is the plain distance, with
    // no top bits mixed in.
    EXPECT_EQ(r.U32(s + 4), 8u);
    // Past the function count (4 bytes) and one 12-byte entry.
    const size_t locals = func.data + 16;
    EXPECT_EQ(r.U32(locals), 1u) << "one locals record";
    EXPECT_EQ(r.U32(locals + 4), 2u);
    EXPECT_EQ(r.Text(r.U32(locals + 8)), "gml_a");
    EXPECT_EQ(r.U32(locals + 12), 0u);
    EXPECT_EQ(r.Text(r.U32(locals + 16)), "i");
    EXPECT_EQ(r.U32(locals + 20), 1u);
    EXPECT_EQ(r.Text(r.U32(locals + 24)), "j");
    // Functions 16, record count 4, the record's local count and name 8, and two index and name
    // pairs 16: 44 bytes.
    EXPECT_EQ(func.size, 16u + 4 + 8 + 16);
}

TEST(CodeChunks, GlobalInitialisationList)
{
    ContainerWriter writer;
    // Descending values show that the writer keeps the given order.
    const uint32_t list[] = {7, 3};
    WriteGlobChunk(writer, list);
    const ContainerReader r(writer.Finish());
    const ReadChunk glob = r.Chunk("GLOB");
    EXPECT_EQ(glob.size, 12u);
    EXPECT_EQ(r.U32(glob.data), 2u);
    EXPECT_EQ(r.U32(glob.data + 4), 7u);
    EXPECT_EQ(r.U32(glob.data + 8), 3u);
}

}  // namespace
