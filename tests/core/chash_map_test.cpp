/*
 * Pins down an open-addressing hash map with Robin Hood probing, together with the hash functions
 * behind its integer and text keys. An entry's home slot comes from its hash, collisions move on
 * to the following slots with wrap-around, and a stored hash of 0 marks an empty slot. Small
 * hand-traced maps fix growth and exact slot layouts; the last test runs a long random mix against
 * std::map. The layouts depend on an integer key hashing to key + 1 with bit 31 cleared.
 */
#include "runner/core/chash_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using IntMap = CHashMap<int32_t, int32_t>;
using TextMap = CHashMap<const char*, int32_t>;

TEST(MurmurHash3, MatchesThePublishedVectors)
{
    struct Case {
        const char* bytes;
        size_t length;
        uint32_t seed;
        uint32_t hash;
    };
    // Lengths are passed explicitly because some inputs contain zero bytes. Together they cover
    // whole 4-byte blocks as well as tails of 1, 2 and 3 bytes.
    const Case cases[] = {
        {"", 0, 0, 0},
        {"", 0, 1, 0x514E28B7},
        {"", 0, 0xFFFFFFFF, 0x81F16F39},
        {"\0\0\0\0", 4, 0, 0x2362F9DE},
        {"\xFF\xFF\xFF\xFF", 4, 0, 0x76293B50},
        {"\x21\x43\x65\x87", 4, 0, 0xF55B516B},
        {"\x21\x43\x65\x87", 4, 0x5082EDEE, 0x2362F9DE},
        {"\x21\x43\x65", 3, 0, 0x7E4A8634},
        {"\x21\x43", 2, 0, 0xA0F7B07A},
        {"\x21", 1, 0, 0x72661CF4},
        {"a", 1, 0x9747B28C, 0x7FA09EA6},
        {"aa", 2, 0x9747B28C, 0x5D211726},
        {"aaa", 3, 0x9747B28C, 0x283E0130},
        {"aaaa", 4, 0x9747B28C, 0x5A97808A},
        {"abc", 3, 0x9747B28C, 0xC84A62DD},
        {"abcd", 4, 0x9747B28C, 0xF0478627},
        {"Hello, world!", 13, 0x9747B28C, 0x24884CBA},
        {"The quick brown fox jumps over the lazy dog", 43, 0x9747B28C, 0x2FA826CD},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MurmurHash3(c.bytes, c.length, c.seed), c.hash)
            << "MurmurHash3 of " << c.length << " bytes \"" << c.bytes << "\" with seed 0x" << std::hex << c.seed;
    }
}

TEST(MurmurHash3, HashesTheSameAtAnyAlignment)
{
    char buffer[64] = {};
    const char text[] = "sprite_name_at_an_odd_address";
    uint32_t aligned = Hash_String(text);
    for (int offset = 1; offset < 4; ++offset) {
        std::memcpy(buffer + offset, text, sizeof text);
        EXPECT_EQ(Hash_String(buffer + offset), aligned) << "offset " << offset;
    }
}

TEST(KeyHashes, TextAndIntegerHashes)
{
    EXPECT_EQ(Hash_String(""), 0u) << "the empty text hashes to 0";
    EXPECT_EQ(Hash_String(nullptr), 0u);
    EXPECT_EQ(Hash_Int(0), 1u);
    EXPECT_EQ(Hash_Int(41), 42u);
    EXPECT_EQ(Hash_Int(-1), 0u);
    EXPECT_EQ(Hash_Int(0x7FFFFFFF), 0u) << "bit 31 is cleared";
    EXPECT_TRUE(Hash_StringsEqual("abc", std::string("abc").c_str()));
    EXPECT_FALSE(Hash_StringsEqual("abc", "abd"));
    EXPECT_TRUE(Hash_StringsEqual(nullptr, ""));
}

TEST(CHashMap, GrowThresholdIsSixTenthsInSinglePrecision)
{
    // The threshold is the capacity times 0.6, cut to a whole number: 8 gives 4.8 and so 4, 16
    // gives 9.6 and so 9, and 1 gives 0.
    const std::pair<int, int> cases[] = {{1, 0},  {2, 1},   {4, 2},   {8, 4},    {16, 9},
                                         {32, 19}, {64, 38}, {128, 76}, {256, 153}, {1024, 614}};
    for (auto [capacity, threshold] : cases) {
        IntMap map(capacity);
        EXPECT_EQ(map.GetThreshold(), threshold) << "capacity " << capacity;
    }
    IntMap rounded(10);
    EXPECT_EQ(rounded.GetCapacity(), 16) << "a capacity is a power of two";
}

TEST(CHashMap, CapacityEightHoldsFiveEntriesAndTheSixthInsertDoublesIt)
{
    IntMap map(8);
    for (int key = 0; key < 5; ++key) EXPECT_TRUE(map.Insert(key * 8, key));
    EXPECT_EQ(map.GetCapacity(), 8);
    // Growth depends on the count before the insert: the fifth insert finds 4, not above the
    // threshold 4, while the sixth finds 5 and doubles the table. At 16 the threshold is 9, so the
    // eleventh insert, finding 10, is the one that grows it.
    map.Insert(100, 5);
    EXPECT_EQ(map.GetCapacity(), 16);
    EXPECT_EQ(map.GetCount(), 6);
    for (int key = 0; key < 5; ++key) {
        ASSERT_NE(map.FindValue(key * 8), nullptr) << "key " << key * 8 << " survives the growth";
        EXPECT_EQ(*map.FindValue(key * 8), key);
    }
    for (int key = 200; key < 204; ++key) map.Insert(key, 0);
    EXPECT_EQ(map.GetCount(), 10);
    EXPECT_EQ(map.GetCapacity(), 16) << "16 holds ten entries";
    map.Insert(300, 0);
    EXPECT_EQ(map.GetCapacity(), 32);
}

TEST(CHashMap, InsertingAnExistingKeyReplacesItsValue)
{
    IntMap map;
    EXPECT_TRUE(map.Insert(7, 1));
    EXPECT_FALSE(map.Insert(7, 2));
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(*map.FindValue(7), 2);
    EXPECT_EQ(map.Find(8), -1);
    EXPECT_EQ(map.FindValue(8), nullptr);
}

std::vector<int32_t> KeysBySlot(const IntMap& map)
{
    std::vector<int32_t> keys;
    // A slot is empty when its hash is 0, whatever its key field holds. The -100 stands for such a
    // slot and must match kEmpty below, and no map passed here may use it as a real key.
    for (int i = 0; i < map.GetCapacity(); ++i) keys.push_back(map.EntryAt(i).hash ? map.EntryAt(i).key : -100);
    return keys;
}

constexpr int32_t kEmpty = -100;

TEST(CHashMap, RobinHoodInsertDisplacesEntriesCloserToHome)
{
    // Keys 0, 8 and 16 have home 1 in a capacity of 8; key 1 has home 2.
    IntMap map(8);
    // Key 8 ties with 0 at slot 1 and goes on to slot 2; key 1 then finds its home 2 held by 8 at
    // distance 1 and goes on to slot 3. An equal distance leaves the holder in place.
    map.Insert(0, 0);
    map.Insert(8, 8);
    map.Insert(1, 1);
    EXPECT_EQ(KeysBySlot(map), (std::vector<int32_t>{kEmpty, 0, 8, 1, kEmpty, kEmpty, kEmpty, kEmpty}));
    map.Insert(16, 16);
    EXPECT_EQ(KeysBySlot(map), (std::vector<int32_t>{kEmpty, 0, 8, 16, 1, kEmpty, kEmpty, kEmpty}))
        << "16 (distance 2) takes slot 3 from 1 (distance 1), which moves on";
    EXPECT_EQ(map.DistanceOf(4), 2);
    for (int32_t key : {0, 8, 16, 1}) EXPECT_EQ(*map.FindValue(key), key);
}

TEST(CHashMap, RemovalShiftsDisplacedEntriesBack)
{
    IntMap map(8);
    // This order also gives slots 1 to 4 as 0, 8, 16, 1. Removing 0 moves the other three back one
    // slot each, until the empty slot 5 ends the run.
    for (int32_t key : {0, 8, 1, 16}) map.Insert(key, key);
    ASSERT_TRUE(map.Delete(0));
    EXPECT_EQ(KeysBySlot(map), (std::vector<int32_t>{kEmpty, 8, 16, 1, kEmpty, kEmpty, kEmpty, kEmpty}));
    ASSERT_TRUE(map.Delete(16));
    EXPECT_EQ(KeysBySlot(map), (std::vector<int32_t>{kEmpty, 8, 1, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}))
        << "1 is back at its home; the shift stops there";
    EXPECT_FALSE(map.Delete(16));
    EXPECT_EQ(map.GetCount(), 2);
}

TEST(CHashMap, RemovalShiftsAcrossTheWrap)
{
    // Keys 6, 14 and 22 have home 7: they fill slots 7, 0 and 1.
    IntMap map(8);
    for (int32_t key : {6, 14, 22}) map.Insert(key, key);
    EXPECT_EQ(KeysBySlot(map), (std::vector<int32_t>{14, 22, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, 6}));
    // Distance has to be counted modulo the capacity: 14 in slot 0 is 1 from home 7, so it moves
    // back across the end into slot 7, and 22 follows into slot 0.
    ASSERT_TRUE(map.Delete(6));
    EXPECT_EQ(KeysBySlot(map), (std::vector<int32_t>{22, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, 14}));
    EXPECT_EQ(*map.FindValue(22), 22);
}

TEST(CHashMap, IntegerKeysSharingAHashAreToldApart)
{
    // Bit 31 is cleared from hashes, and -1 and 0x7FFFFFFF hash to the empty
    // marker, which is filed as 1: the hash of key 0.
    IntMap map;
    // Keys 5 and 0x80000005 both hash to 6, and the last three are all filed under 1, so the key
    // comparison has to separate them.
    const int32_t keys[] = {5, static_cast<int32_t>(0x80000005u), -1, 0x7FFFFFFF, 0};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(map.Insert(keys[i], i)) << "key " << keys[i] << " is a new key";
    EXPECT_EQ(map.GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(map.FindValue(keys[i]), nullptr) << "key " << keys[i];
        EXPECT_EQ(*map.FindValue(keys[i]), i) << "key " << keys[i] << " keeps its own value";
    }
    ASSERT_TRUE(map.Delete(-1));
    EXPECT_EQ(map.FindValue(-1), nullptr);
    EXPECT_EQ(*map.FindValue(0x7FFFFFFF), 3);
    EXPECT_EQ(*map.FindValue(0), 4);
}

// Every key hashes alike: only the key comparison tells entries apart.
struct SameHashKeys {
    static uint32_t Hash(const char*) { return 0x1234; }
    static bool Equal(const char* a, const char* b) { return Hash_StringsEqual(a, b); }
};

TEST(CHashMap, TextKeysWithTheSameHashAreToldApartByTheirBytes)
{
    // 0x1234 has its low three bits equal to 4, so in a capacity of 8 the five names fill slots 4
    // to 7 and then wrap into slot 0; five entries do not yet grow the table.
    CHashMap<const char*, int32_t, SameHashKeys> map(8);
    const char* names[] = {"x", "y", "spr_player", "obj_wall", ""};
    for (int i = 0; i < 5; ++i) map.Insert(names[i], i);
    EXPECT_EQ(map.GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
        std::string copy = names[i];  // another pointer to the same bytes
        ASSERT_NE(map.FindValue(copy.c_str()), nullptr) << "\"" << names[i] << "\"";
        EXPECT_EQ(*map.FindValue(copy.c_str()), i) << "\"" << names[i] << "\"";
    }
    EXPECT_EQ(map.Find("z"), -1);
    ASSERT_TRUE(map.Delete("y"));
    EXPECT_EQ(map.Find("y"), -1);
    EXPECT_EQ(*map.FindValue("obj_wall"), 3);
}

TEST(CHashMap, TextKeysCompareAsBytesAndTheEmptyTextIsAKey)
{
    TextMap map(128);
    std::string first = "obj_player";
    std::string second = "obj_player";
    EXPECT_TRUE(map.Insert(first.c_str(), 1));
    EXPECT_FALSE(map.Insert(second.c_str(), 2)) << "the same name from another buffer is the same key";
    // Comparing two const char* with EXPECT_EQ compares addresses, so this shows that the map
    // holds the caller's pointer, not a copy: the buffer must outlive the entry.
    EXPECT_EQ(map.EntryAt(map.Find("obj_player")).key, second.c_str()) << "the newer key pointer is kept";
    EXPECT_EQ(*map.FindValue("obj_player"), 2);
    EXPECT_TRUE(map.Insert("", 3)) << "the empty text hashes to 0 yet is stored";
    EXPECT_EQ(*map.FindValue(""), 3);
    EXPECT_EQ(map.GetCount(), 2);
}

TEST(CHashMap, IterateAndGetNthWalkEntryOrder)
{
    IntMap map(8);
    map.Insert(4, 40);  // slot 5
    map.Insert(0, 0);   // slot 1
    map.Insert(2, 20);  // slot 3
    int position = 0;
    int32_t key = 0;
    std::vector<int32_t> seen;
    // Iterate moves position past the slot it returns and yields null once no entry is left, with
    // position at the capacity.
    while (int32_t* value = map.Iterate(position, &key)) {
        EXPECT_EQ(*value, key * 10);
        seen.push_back(key);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(position, 8);
    // GetNth counts occupied slots from 0, not slots: number 2 is key 4, in slot 5.
    ASSERT_NE(map.GetNth(2, &key), nullptr);
    EXPECT_EQ(key, 4);
    EXPECT_EQ(map.GetNth(3, &key), nullptr);
    EXPECT_EQ(map.GetNth(-1, &key), nullptr);
}

// Along every probe run, an entry is at most one further from home than the
// entry before it.
bool RobinHoodOrderHolds(const IntMap& map)
{
    for (int p = 0; p < map.GetCapacity(); ++p) {
        int q = (p + 1) % map.GetCapacity();
        if (map.EntryAt(q).hash == 0) continue;
        // An empty slot counts as distance -1, so the entry after it must sit at its home.
        // Distances 0, 1, 2 in a row pass; 0 followed by 2 fails.
        int before = map.EntryAt(p).hash == 0 ? -1 : map.DistanceOf(p);
        if (map.DistanceOf(q) > before + 1) return false;
    }
    return true;
}

TEST(CHashMap, MixedInsertsAndRemovalsAgreeWithAReferenceMap)
{
    std::mt19937 random(12345);
    std::uniform_int_distribution<int32_t> keyOf(-300, 300);
    IntMap map(8);
    std::map<int32_t, int32_t> reference;
    for (int step = 0; step < 20000; ++step) {
        int32_t key = keyOf(random);
        if (random() % 3 == 0) {
            EXPECT_EQ(map.Delete(key), reference.erase(key) == 1) << "removing key " << key << " at step " << step;
        } else {
            // The reference is asked before it is updated below; the other order would make each
            // key look old.
            EXPECT_EQ(map.Insert(key, step), reference.count(key) == 0) << "adding key " << key << " at step " << step;
            reference[key] = step;
        }
        ASSERT_EQ(map.GetCount(), static_cast<int>(reference.size())) << "step " << step;
        if (step % 500 == 0) {
            ASSERT_TRUE(RobinHoodOrderHolds(map)) << "step " << step;
        }
    }
    for (int32_t key = -300; key <= 300; ++key) {
        auto it = reference.find(key);
        int32_t* value = map.FindValue(key);
        if (it == reference.end()) {
            EXPECT_EQ(value, nullptr) << "key " << key << " was removed";
        } else {
            ASSERT_NE(value, nullptr) << "key " << key << " is present";
            EXPECT_EQ(*value, it->second) << "key " << key;
        }
    }
}

}  // namespace
