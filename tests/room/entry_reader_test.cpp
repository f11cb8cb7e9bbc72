/*
 * Checks the bounds-checked reading of lists, texts and numbers from a room container. The tests
 * share one small hand-made container and read it at chosen offsets, some good and some pointing
 * at or past its end. A failed read returns false and, if the reader was given an error string,
 * leaves the reason there; the rules passed to the reader change how list faults are judged and
 * worded.
 */
#include "runner/room/entry_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A 48-byte container: at 8 a list of two records {16, 0}, at 24 a list
// claiming 100 records, at 32 "hi", at 40 an unterminated text.
std::vector<uint8_t> Container()
{
    std::vector<uint8_t> bytes(48, 0);
    auto put = [&](size_t at, uint32_t v) {
        // Numbers are stored with the lowest byte first: 100 becomes the bytes 100, 0, 0, 0, which
        // is why a 16-bit read at 24 also gives 100.
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(8, 2);
    put(12, 16);
    put(16, 0);
    put(24, 100);
    bytes[32] = 'h';
    bytes[33] = 'i';
    for (size_t at = 40; at < 48; ++at) bytes[at] = 'x';
    return bytes;
}

const EntryReader::Rules kRoom{};
// With these rules a zero record offset is an error instead of an empty slot, and the message
// leaves out the claimed count.
const EntryReader::Rules kLayer{.zeroRecordIsAbsent = false, .sayClaimedCount = false};

TEST(EntryReader, ListsFollowTheirCallersRules)
{
    const std::vector<uint8_t> bytes = Container();
    // The offsets are chosen against the 48 bytes. The list at 24 would need 100 offsets of 4
    // bytes after its count, and the one at 46 has only two bytes left for a four-byte count.
    struct Case {
        const char* what;
        EntryReader::Rules rules;
        uint32_t list;
        const char* error;  // null: read
        std::vector<uint32_t> records;
    } const cases[] = {
        {"a zero record is absent in a room list", kRoom, 8, nullptr, {16, 0}},
        {"a zero record is a fault in a layer list", kLayer, 8, "its tile record 1 lies outside the container", {}},
        {"a room list says the count it claims", kRoom, 24,
         "its tile list claims 100 records, more than the container holds", {}},
        {"a layer list does not", kLayer, 24, "its tile list claims more records than the container holds", {}},
        {"a list past the end", kRoom, 46, "its tile list lies outside the container", {}},
        {"no list", kLayer, 0, nullptr, {}},
    };
    for (const Case& c : cases) {
        std::string error;
        // The leftover 99 shows that a successful read replaces what the vector held, even when
        // there is no list and the result is empty.
        std::vector<uint32_t> records = {99};
        const bool read = EntryReader(bytes, &error, c.rules).List(c.list, 8, "tile", records);
        EXPECT_EQ(read, c.error == nullptr) << c.what;
        EXPECT_EQ(error, c.error != nullptr ? c.error : "") << c.what;
        if (read) {
            EXPECT_EQ(records, c.records) << c.what;
        }
    }
    std::vector<uint32_t> records;
    // The first record starts at 16, so 40 bytes would reach 56, past the end at 48, while the 8
    // bytes asked for above end at 24. The null error pointer shows that a failure needs no place
    // for its reason.
    EXPECT_FALSE(EntryReader(bytes, nullptr, kRoom).List(8, 40, "tile", records))
        << "a record too large for what follows it lies outside";
}

TEST(EntryReader, TextsAndNumbers)
{
    const std::vector<uint8_t> bytes = Container();
    const EntryReader r(bytes, nullptr);
    std::string text = "old";
    bool present = true;
    // Offset 0 means there is no text: the read succeeds, clears the old value and reports it as
    // not present.
    EXPECT_TRUE(r.Text(0, "its name text", text, present));
    EXPECT_FALSE(present);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(r.Text(32, "its name text", text, present));
    EXPECT_TRUE(present);
    EXPECT_EQ(text, "hi");

    std::string error;
    const EntryReader checked(bytes, &error);
    // Offset 48 is one past the last byte, so not even an empty text could have its terminator
    // there.
    EXPECT_FALSE(checked.Text(48, "a layer name", text, present));
    EXPECT_EQ(error, "a layer name lies outside the container");
    EXPECT_FALSE(checked.Text(40, "its caption text", text, present));
    EXPECT_EQ(error, "its caption text runs past the end of the container");
    EXPECT_FALSE(present);

    EXPECT_EQ(r.U32(12), 16u);
    EXPECT_EQ(r.U16(24), 100);
    EXPECT_EQ(r.I32(44), 0x78787878);
    EXPECT_TRUE(r.Has(44, 4));
    EXPECT_FALSE(r.Has(45, 4));
    // A length of zero does not excuse a start beyond the end.
    EXPECT_FALSE(r.Has(49, 0));
}

}  // namespace
