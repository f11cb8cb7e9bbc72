// The containers' own behaviour: growth, order, ties, sorting of mixed
// kinds, map buckets and key matching, queue compaction, priorities, and the
// grid's regions, disks, statistics and searches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_priority.h"
#include "runner/data/ds_slots.h"
#include "runner/data/ds_stack_queue.h"
#include "runner/data/ds_tables.h"
#include "runner/script/value_compare.h"
#include "tests/data/ds_test_support.h"
#include "tests/support/ending_error_capture.h"

namespace {

// Renders the slots in index order through Show, so a whole list is compared with one vector.
// Strings come out in quotes and undefined slots as "undefined". Show rounds: 2.000000001 reads
// "2", so a test that needs the exact number must look at val.
std::vector<std::string> Values(CDS_List& list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.Size(); ++i) out.push_back(Show(list.GetValue(i)));
    return out;
}

// The Owned values belong to the caller and may be temporaries that die with the calling
// statement, so the tests rely on the list holding its values independently of them.
void Fill(CDS_List& list, const std::vector<Owned>& values)
{
    for (const Owned& v : values) list.Add(&v.v);
}

// The keys in the map's iteration order.
std::vector<std::string> Keys(const CDS_Map& map)
{
    std::vector<std::string> out;
    // Each step looks the current key up again, so the walk ends only when no key matches an
    // earlier one. With "a" in the map twice, FindNext from the second "a" starts at the first and
    // returns the second again, which would loop forever; don't call this on a map with equal
    // keys.
    for (const CDS_MapEntry* e = map.FindFirst(); e != nullptr; e = map.FindNext(&e->m_key)) out.push_back(Show(e->m_key));
    return out;
}

TEST(DsList, GrowsBySixteenThenByAnEighth)
{
    CDS_List list;
    std::vector<int32_t> capacities;
    for (int i = 1; i <= 258; ++i) {
        list.Add(Owned(i).get());
        // Samples sit just before and just after a growth. Up to 128 slots each growth adds 16;
        // from there an eighth of the capacity is the larger step: 128 + 16 = 144, then 162, 182,
        // 204, 229, 257 and 257 + 32 = 289. Value 258 is the first that does not fit in 257.
        if (i == 1 || i == 16 || i == 17 || i == 129 || i == 258) capacities.push_back(list.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{16, 16, 32, 144, 289}));
}

TEST(DsList, SetInsertAndDeleteFollowTheirIndexRules)
{
    CDS_List fresh;
    // Setting past the end lengthens the list to index + 1, here 6 values, so slots 0 to 4 come
    // into being without having been written.
    fresh.Set(5, Owned("x").get());
    EXPECT_EQ(Values(fresh), (std::vector<std::string>{"0", "0", "0", "0", "0", "\"x\""}))
        << "a fresh list's skipped slots are the real 0";

    CDS_List cleared;
    Fill(cleared, {1, 2, 3, 4, 5, 6});
    cleared.Clear();
    // Six values were stored before the Clear, so index 2 lies within slots already used once.
    // They read as undefined, unlike the never used slots of the fresh list above.
    cleared.Set(2, Owned(9).get());
    EXPECT_EQ(Values(cleared), (std::vector<std::string>{"undefined", "undefined", "9"}))
        << "a cleared list's slots are undefined";

    CDS_List list;
    Fill(list, {1, 2});
    // The three inserts meet lengths 2, 3 and 3: index 2 equals the length and appends, index 4 is
    // past it and is dropped, and index 0 shifts everything up by one.
    list.Insert(2, Owned(3).get());
    list.Insert(4, Owned(99).get());
    list.Insert(0, Owned(0).get());
    EXPECT_EQ(Values(list), (std::vector<std::string>{"0", "1", "2", "3"})) << "insert at the length appends, past it does nothing";
    list.Delete(1);
    // Index 7 is past the end of the three values left, so this delete has no effect.
    list.Delete(7);
    EXPECT_EQ(Values(list), (std::vector<std::string>{"0", "2", "3"}));
    Owned old;
    // The optional third argument receives the value that was overwritten, here the 2 that moved
    // down to index 1 after the delete.
    list.Set(1, Owned("new").get(), old.get());
    EXPECT_EQ(Show(old.v), "2");
    // A negative index is refused with a null result; Set grows the list only toward higher
    // indexes.
    EXPECT_EQ(list.Set(-1, Owned(1).get(), old.get()), nullptr);
    // Index 3 is exactly one past the end. Set would grow the list there, Replace does not.
    list.Replace(3, Owned(1).get());
    EXPECT_EQ(list.Size(), 3) << "replace outside the list does nothing";
}

// Sorts small mixed lists both ways and compares the printed order, then checks the order inside a
// tie by the raw number. Descending is the exact reverse of the stable ascending order, so equal
// values swap their places, which scripts that sort twice can observe.
TEST(DsList, SortsStablyUpAndReversesTiesDown)
{
    struct Case {
        const char* what;
        std::vector<Owned> values;
        bool ascending;
        std::vector<std::string> sorted;
    };
    // 2 and 2.000000001 are equal within the default tolerance.
    const Case cases[] = {
        {"descending reverses equal values", {1, 2, 2.000000001, 3}, false, {"3", "2", "2", "1"}},
        {"ascending keeps equal values in order", {2, 1, 2.000000001}, true, {"1", "2", "2"}},
        {"numbers before strings, strings by bytes", {"b", 1, "a", 2}, true, {"1", "2", "\"a\"", "\"b\""}},
        {"descending mixed", {"b", 1, "a", 2}, false, {"\"b\"", "\"a\"", "2", "1"}},
    };
    for (const Case& c : cases) {
        CDS_List list;
        Fill(list, c.values);
        list.Sort(c.ascending);
        EXPECT_EQ(Values(list), c.sorted) << c.what;
    }
    CDS_List ties;
    // Both 2 and 2.000000001 print as "2", so the table above cannot show which came first.
    // Ascending order is 1, 2, 2.000000001, 3; reversed, index 1 holds 2.000000001.
    Fill(ties, {1, 2, 2.000000001, 3});
    ties.Sort(false);
    EXPECT_EQ(ties.GetValue(1)->val, 2.000000001) << "the later of two equal values comes first when descending";
}

TEST(DsList, FindsWithinTheToleranceAndShufflesCopiesAndClears)
{
    CDS_List list;
    // 0.1 + 0.2 is 0.30000000000000004 in doubles, so the search for 0.3 succeeds only through the
    // tolerance, not by exact equality.
    Fill(list, {0.1 + 0.2, "x"});
    EXPECT_EQ(list.FindIndex(Owned(0.3).get()), 0);
    EXPECT_EQ(list.FindIndex(Owned("y").get()), -1);

    CDS_List one;
    Fill(one, {7});
    // A list of one value has nothing to swap with; the shuffle must leave it as it is.
    one.Shuffle();
    EXPECT_EQ(Values(one), std::vector<std::string>{"7"});
    CDS_List many;
    for (int i = 0; i < 50; ++i) many.Add(Owned(i).get());
    many.Shuffle();
    // The shuffled order is random and cannot be compared directly. Sorting it again must give
    // exactly 0 to 49, so a lost or doubled value shows up as a gap or a repeat.
    many.Sort(true);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(many.GetValue(i)->val, i) << "a shuffle keeps every value";

    // Source and target are the same object here, so a copy that emptied the target first would
    // lose both values.
    list.Copy(&list);
    EXPECT_EQ(list.Size(), 2) << "copying a list onto itself changes nothing";
    CDS_List copy;
    copy.Copy(&list);
    EXPECT_EQ(Values(copy), Values(list));
    // Copy takes over the capacity as well as the values, which decides when the copy next grows.
    EXPECT_EQ(copy.Capacity(), list.Capacity());
}

TEST(DsMap, IteratesBucketByBucketInInsertionOrder)
{
    // With 256 buckets "b" falls in bucket 6 and "a" in bucket 188.
    CDS_Map map;
    // "a" is added first but listed second, because the walk goes by bucket number and only then
    // by the turn of adding.
    map.Add(Owned("a").get(), Owned(1).get());
    map.Add(Owned("b").get(), Owned(2).get());
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"\"b\"", "\"a\""}));
    EXPECT_EQ(Show(map.FindLast()->m_key), "\"a\"");
    EXPECT_EQ(Show(map.FindPrevious(Owned("a").get())->m_key), "\"b\"");
    EXPECT_EQ(map.FindNext(Owned("a").get()), nullptr) << "nothing follows the last key";
    EXPECT_EQ(map.FindPrevious(Owned("b").get()), nullptr) << "nothing comes before the first key";
    // "zz" is not in the map, so there is no place to step from and the result is null, the same
    // as after the last key.
    EXPECT_EQ(map.FindNext(Owned("zz").get()), nullptr);

    // One bucket: the order of adding.
    CDS_Map single(1);
    for (const char* key : {"x", "a", "m"}) single.Add(Owned(key).get(), Owned(0).get());
    EXPECT_EQ(Keys(single), (std::vector<std::string>{"\"x\"", "\"a\"", "\"m\""}));

    // A copy keeps its own bucket count and lists the entries in its buckets' order.
    CDS_Map small(16);
    // The bucket is the hash masked by the bucket count less one: 188 & 15 = 12 and 6 & 15 = 6, so
    // "b" still comes before "a". Other keys could change their order in a map of another size.
    small.Copy(&map);
    EXPECT_EQ(small.BucketCount(), 16);
    EXPECT_EQ(small.Size(), 2);
    EXPECT_EQ(Keys(small), (std::vector<std::string>{"\"b\"", "\"a\""})) << "buckets 6 and 12 of 16";
    CDS_Map empty;
    EXPECT_EQ(empty.FindFirst(), nullptr);
    EXPECT_EQ(empty.FindLast(), nullptr);
}

TEST(DsMap, KeysMatchAcrossNumberKindsAndAddSetReplaceFollowTheirRules)
{
    CDS_Map map;
    // Add reports whether the key was new and leaves an existing entry untouched when it was not.
    // Real 1 and int32 1 must therefore share a hash as well as compare equal.
    EXPECT_TRUE(map.Add(Owned(1.0).get(), Owned("one").get()));
    EXPECT_FALSE(map.Add(Owned(RValue_MakeInt32(1)).get(), Owned("other").get())) << "int32 1 finds the real key 1";
    // Set on an existing key overwrites key and value in the same entry, so the kind of the stored
    // key turns from real to int32 without the size changing.
    map.Set(Owned(RValue_MakeInt32(1)).get(), Owned("uno").get());
    EXPECT_EQ(map.FindFirst()->m_key.kind, KIND_INT32) << "Set stores the given key";
    EXPECT_EQ(Show(map.FindFirst()->m_value), "\"uno\"");
    // Exists looks only among keys of the same hash. FindNext and FindPrevious given a number are
    // looser: they accept a key within the tolerance whatever its hash.
    EXPECT_FALSE(map.Exists(Owned(1.000000001).get())) << "equal within the tolerance, but another hash";

    EXPECT_TRUE(map.Add(Owned("x").get(), Owned(1).get()));
    EXPECT_FALSE(map.Add(Owned("x").get(), Owned(2).get()));
    EXPECT_EQ(Show(map.Find(Owned("x").get())->m_value), "1");
    // Replace returns whether the key was already there, but stores the value in both cases. After
    // it the keys are 1, "x" and "y", hence size 3.
    EXPECT_TRUE(map.Replace(Owned("x").get(), Owned(3).get()));
    EXPECT_FALSE(map.Replace(Owned("y").get(), Owned(4).get())) << "replacing a missing key adds it";
    EXPECT_EQ(map.Size(), 3);
    Owned out;
    // The out argument has two meanings: the value just stored when the key is new, and the value
    // displaced when it existed. So 5 comes back both times, first as the new value and then as
    // the old one.
    map.Set(Owned("z").get(), Owned(5).get(), out.get());
    EXPECT_EQ(Show(out.v), "5") << "a new key hands back the new value";
    map.Set(Owned("z").get(), Owned(6).get(), out.get());
    EXPECT_EQ(Show(out.v), "5") << "an existing key hands back the old value";
    EXPECT_FALSE(map.Delete(Owned("missing").get()));
    EXPECT_EQ(map.Size(), 4);
}

TEST(DsMap, DeleteComparesTheKeysNotOnlyTheirHashes)
{
    // Two texts with one hash.
    const std::string first = "uejgtcuo";
    const std::string second = "iiwucoup";
    // The rest of the test means something only while these two texts collide. Should the hash
    // function change, this stops the test here, and another colliding pair is needed.
    ASSERT_EQ(DS_HashValue(Owned(first.c_str()).get()), DS_HashValue(Owned(second.c_str()).get()));
    CDS_Map map;
    map.Add(Owned(first.c_str()).get(), Owned(1).get());
    EXPECT_FALSE(map.Delete(Owned(second.c_str()).get())) << second << " shares the hash of " << first;
    EXPECT_TRUE(map.Exists(Owned(first.c_str()).get()));
    // With both colliding keys present, deleting the second must walk past the first entry, which
    // has the same hash, and remove the one whose text matches.
    map.Add(Owned(second.c_str()).get(), Owned(2).get());
    EXPECT_TRUE(map.Delete(Owned(second.c_str()).get()));
    EXPECT_EQ(Show(map.Find(Owned(first.c_str()).get())->m_value), "1");
}

TEST(DsMap, BucketCountsAreClamped)
{
    // A map needs at least one bucket for the mask to work, so zero and negative counts become 1;
    // counts above the limit become kMaxBuckets.
    EXPECT_EQ(CDS_Map(0).BucketCount(), 1);
    EXPECT_EQ(CDS_Map(-5).BucketCount(), 1);
    EXPECT_EQ(CDS_Map(1 << 30).BucketCount(), CDS_Map::kMaxBuckets);
    // A count that is not a power of two still keeps every key.
    CDS_Map odd(10);
    // The bucket is picked by a mask, so with 10 buckets the mask is 9 (binary 1001) and just
    // buckets 0, 1, 8 and 9 are reached. Keys share those and none may be lost.
    for (int i = 0; i < 100; ++i) odd.Add(Owned(i).get(), Owned(i).get());
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(odd.Exists(Owned(i).get()));
}

// Makes "k0", "k1" and so on; the longest int gives 12 characters and the terminator, which fits
// in 16. The number starts at index 1, where the bucket order test parses it back with substr(1).
std::string KeyName(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "k%d", i);
    return name;
}

// A map of many keys (far more than its buckets, and past every size its
// look-up index grows through) keeps the order its buckets define: buckets
// ascending, each in the order of adding, deletions closing the gaps; the
// walk back, the written text and a map read from it agree.
TEST(DsMap, ManyKeysKeepTheBucketOrder)
{
    // One bucket puts every key in a single chain, 16 and 256 are ordinary powers of two, and 100
    // has the mask 99 (binary 1100011), which reaches only 16 of its buckets.
    for (const int32_t buckets : {256, 1, 16, 100}) {
        CDS_Map map(buckets);
        // (bucket, turn of adding) -> key, the order by definition
        std::map<std::pair<uint32_t, int>, std::string> expected;
        // Must compute the bucket just as the map does, with a mask and not a remainder, or the
        // expected order is wrong for 100 buckets.
        const auto bucketOf = [&](const std::string& key) {
            return DS_HashValue(Owned(key.c_str()).get()) & static_cast<uint32_t>(buckets - 1);
        };
        // The counter runs on through both loops that add keys, so a key added again sorts behind
        // the survivors of its bucket and does not return to its old place.
        int turn = 0;
        for (int i = 0; i < 3000; ++i) {
            const std::string key = KeyName(i);
            ASSERT_TRUE(map.Add(Owned(key.c_str()).get(), Owned(i).get()));
            expected[{bucketOf(key), turn++}] = key;
        }
        // Removes the 1000 multiples of 3. The second delete of the same key must fail, which
        // shows that the look-up index forgot the key along with the entry.
        for (int i = 0; i < 3000; i += 3) {
            const std::string key = KeyName(i);
            ASSERT_TRUE(map.Delete(Owned(key.c_str()).get()));
            ASSERT_FALSE(map.Delete(Owned(key.c_str()).get()));
        }
        // Takes the same multiples of 3 out of the expected order by reading the number back from
        // the key name.
        std::erase_if(expected, [](const auto& entry) { return std::stoi(entry.second.substr(1)) % 3 == 0; });
        // Adds back every other deleted key, 500 of them, so 2500 remain. The value is negated to
        // tell a new entry from a stale one.
        for (int i = 0; i < 3000; i += 6) {  // back at the end of their chains
            const std::string key = KeyName(i);
            ASSERT_TRUE(map.Add(Owned(key.c_str()).get(), Owned(-i).get()));
            ASSERT_FALSE(map.Add(Owned(key.c_str()).get(), Owned(0).get())) << "a duplicate key is refused";
            expected[{bucketOf(key), turn++}] = key;
        }
        std::vector<std::string> order;
        for (const auto& entry : expected) order.push_back(Show(Owned(entry.second.c_str()).get()));
        ASSERT_EQ(map.Size(), static_cast<int32_t>(order.size()));
        EXPECT_EQ(Keys(map), order) << buckets << " buckets";
        std::vector<std::string> backwards;
        // FindPrevious finds its place by key, as FindNext does, so the reversed result checks the
        // backward links separately from the forward walk.
        for (const CDS_MapEntry* e = map.FindLast(); e != nullptr; e = map.FindPrevious(&e->m_key)) backwards.push_back(Show(e->m_key));
        std::reverse(backwards.begin(), backwards.end());
        EXPECT_EQ(backwards, order) << buckets << " buckets";
        for (int i = 0; i < 3000; ++i) {
            const std::string key = KeyName(i);
            const CDS_MapEntry* e = map.Find(Owned(key.c_str()).get());
            // A key is present if it was never deleted or was added again: k4 holds 4, k6 holds -6
            // and k3 is gone.
            ASSERT_EQ(e != nullptr, i % 3 != 0 || i % 6 == 0) << key;
            if (e != nullptr) {
                ASSERT_EQ(Show(e->m_value), std::to_string(i % 6 == 0 ? -i : i));
            }
        }

        DsText text(map.Write());
        // Same bucket count as the written map on purpose. The text lists entries in walk order,
        // so reading them back into equal buckets restores the order within each chain.
        CDS_Map read(buckets);
        ASSERT_TRUE(read.Read(text.get(), false));
        EXPECT_EQ(Keys(read), order);
        DsText again(read.Write());
        // Writing the map that was just read must give the identical text, so a save and load
        // cycle does not drift.
        EXPECT_STREQ(again.get(), text.get());
        CDS_Map copy(buckets);
        copy.Copy(&map);
        EXPECT_EQ(Keys(copy), order);

        // Clear has to empty the look-up index too; a leftover would make "k1" appear to exist or
        // block adding it again.
        map.Clear();
        EXPECT_EQ(map.FindFirst(), nullptr);
        EXPECT_FALSE(map.Exists(Owned("k1").get()));
        map.Add(Owned("k1").get(), Owned(1).get());
        EXPECT_EQ(Keys(map), (std::vector<std::string>{"\"k1\""})) << "a cleared map fills again";
    }
}

// Number keys match within the precision whatever their hashes, so a walk
// from a number finds the first key equal to it in order; equal keys a copy
// or a legacy text brought in are all kept and the first is found.
TEST(DsMap, WalksFromNumbersAndEqualKeysFollowTheOrder)
{
    CDS_Map map;
    for (int i = 0; i < 600; ++i) map.Add(Owned(i).get(), Owned(i).get());
    const std::vector<std::string> order = Keys(map);
    ASSERT_EQ(order.size(), 600u);
    // Checks every 37th key and stops before the last one, so order[i + 1] is valid. The keys are
    // whole numbers, so their printed form converts back exactly.
    for (size_t i = 0; i + 1 < order.size(); i += 37) {
        const double key = std::stod(order[i]);
        // The query is a slightly different double from the stored key, so the walk must find its
        // start by comparing within the tolerance and not through the hash.
        EXPECT_EQ(Show(&map.FindNext(Owned(key + 1e-9).get())->m_key), order[i + 1]) << "within the precision of " << key;
        EXPECT_EQ(Show(&map.FindNext(Owned(RValue_MakeInt32(static_cast<int32_t>(key))).get())->m_key), order[i + 1]);
    }
    EXPECT_EQ(map.FindNext(Owned(600.5).get()), nullptr);

    // A legacy text with the key "a" twice: both stay, the first is found
    // and deleted first.
    CDS_Map twice;
    ASSERT_TRUE(twice.Read("3:61:62,3:61:63", false));
    // Read keeps both entries, whereas Add would refuse the second key. The order among equal keys
    // must then survive every rebuild of the index.
    ASSERT_EQ(twice.Size(), 2);
    EXPECT_EQ(Show(&twice.Find(Owned("a").get())->m_value), "\"b\"");
    EXPECT_EQ(Show(&twice.FindNext(Owned("a").get())->m_value), "\"c\"") << "the second follows the first";
    EXPECT_EQ(twice.FindPrevious(Owned("a").get()), nullptr);
    // Past several growths of the look-up index the first still comes first.
    for (int i = 0; i < 200; ++i) twice.Add(Owned(i).get(), Owned(i).get());
    EXPECT_EQ(Show(&twice.Find(Owned("a").get())->m_value), "\"b\"");
    // Frees one entry so that the next key reuses its storage. Storage order and order of adding
    // now differ, and the growth from the next 200 keys must still put the first "a" before the
    // second.
    EXPECT_TRUE(twice.Delete(Owned(7).get()));
    twice.Add(Owned("later").get(), Owned(0).get());  // takes the freed node
    for (int i = 200; i < 400; ++i) twice.Add(Owned(i).get(), Owned(i).get());
    EXPECT_EQ(Show(&twice.Find(Owned("a").get())->m_value), "\"b\"");
    // Delete removes one entry per call, the first match, after which the second entry becomes the
    // one that Find returns.
    EXPECT_TRUE(twice.Delete(Owned("a").get()));
    EXPECT_EQ(Show(&twice.Find(Owned("a").get())->m_value), "\"c\"");
}

// True for the kinds whose number is read straight from val. The random walk test uses it to pass
// over its int32 keys before reading val.
bool IsRealKey(const RValue& v) { return RValue_Kind(v) == KIND_NUMBER || RValue_Kind(v) == KIND_BOOL; }

// A walk step given a number answers from the ordered real keys; against
// the definition (the first key within the precision in bucket order, then
// the one after or before it) on maps with clusters of near keys, 0 and -0,
// NaN, infinities, bools, keys replaced, deletes, a precision that changes,
// and integer keys (which the step answers by a scan).
TEST(DsMap, WalkStepsFromNumbersAgreeWithTheDefinition)
{
    // The tolerance is global and the steps below change it; this copy is what puts it back.
    const double precision = DS_Epsilon;
    for (const uint32_t seed : {3u, 17u, 2024u, 77777u}) {
        std::mt19937 rng(seed);
        // Of the four seeds only 2024 is even and gets 256 buckets; the others get 16, where
        // chains are longer and neighbours more often share a bucket.
        CDS_Map map(seed % 2 == 0 ? 256 : 16);
        const uint32_t mask = static_cast<uint32_t>(map.BucketCount() - 1);
        struct Node {
            uint32_t bucket;
            int turn;
            Owned key;
        };
        std::vector<std::unique_ptr<Node>> model;  // in iteration order
        int turn = 0;
        // Inserts a key into the model where the map would show it: after all keys of lower
        // buckets and, since its turn is the highest so far, at the end of its own bucket. The
        // vector stays sorted, so a neighbour in the vector is a neighbour in the walk.
        const auto place = [&](const RValue& key) {
            auto node = std::make_unique<Node>(Node{DS_HashValue(&key) & mask, turn++, Owned(key)});
            const auto at = std::upper_bound(model.begin(), model.end(), node, [](const auto& x, const auto& y) {
                return x->bucket != y->bucket ? x->bucket < y->bucket : x->turn < y->turn;
            });
            model.insert(at, std::move(node));
        };
        // The first node of the key's hash that matches: the one Delete and Set act on.
        const auto ofHash = [&](const RValue& key) -> int {
            for (size_t i = 0; i < model.size(); ++i) {
                // Needs both the same hash and equality within the tolerance. The walk check
                // further down leaves the hash out, and that difference between Delete or Set and
                // the walk is part of what is tested. NaN equals nothing, so it gives -1.
                if (DS_HashValue(&model[i]->key.v) == DS_HashValue(&key) && DS_CompareValues(&model[i]->key.v, &key, DS_Epsilon) == 0) return static_cast<int>(i);
            }
            return -1;
        };
        const auto randomNumber = [&]() -> RValue {
            static const double special[] = {0.0, -0.0, 1.0, -1.0, 1e300, -1e300, 5e-324, std::nan(""), INFINITY, -INFINITY};
            // Cases 4 and 5 both fall to the default, so whole numbers from -1000 to 999 are the
            // most common keys.
            switch (rng() % 6) {
            case 0: return RValue_MakeReal(special[rng() % std::size(special)]);
            case 1: return RValue_MakeReal(rng() % 2 == 0 ? 1.0 : 0.0, KIND_BOOL);
            // Gives clusters at -8e-9, -4e-9, 0, 4e-9 and 8e-9 around whole numbers. The cast to
            // int comes before the subtraction because the generator is unsigned and 0 - 2 would
            // wrap round.
            case 2: return RValue_MakeReal(static_cast<double>(rng() % 50) + static_cast<double>(static_cast<int>(rng() % 5) - 2) * 4e-9);
            case 3: return RValue_MakeReal(static_cast<double>(rng() % 50) * 0.25);
            default: return RValue_MakeReal(static_cast<double>(rng() % 2000) - 1000.0);
            }
        };
        for (int step = 0; step < 3000; ++step) {
            // Values 0 to 3 add, 4 deletes, 5 sets, 6 adds or removes integer keys and 7 now and
            // then changes the tolerance. Whatever is left, including a case whose extra condition
            // fails, goes to the last branch and checks the walk.
            const uint32_t op = rng() % 10;
            if (op < 4) {
                const RValue key = randomNumber();
                // The model takes the key only when the map accepted it, so a refused duplicate
                // leaves both sides alike.
                if (map.Add(&key, Owned(step).get())) place(key);
            } else if (op == 4 && model.size() > 4) {
                // A copy, since erasing the node would destroy a key referred to inside it. The
                // node erased is the first match of the key's hash, which need not be the node
                // picked.
                const Owned key(model[rng() % model.size()]->key);
                const int at = ofHash(key.v);
                ASSERT_EQ(map.Delete(&key.v), at >= 0) << "a NaN key matches nothing, itself included";
                if (at >= 0) model.erase(model.begin() + at);
            } else if (op == 5 && !model.empty()) {
                // Set stores the key given in the entry it finds: 1 and 0
                // become bools and back.
                const RValue& old = model[rng() % model.size()]->key.v;
                // Int32 keys are passed over, and the step ends without a check.
                if (!IsRealKey(old)) continue;
                const double d = old.val;
                // A plain 1 or 0 becomes a bool; other keys, bools among them, are stored as plain
                // numbers. Since -0.0 == 0.0, a negative zero also becomes a bool 0.
                const bool flip = (d == 1.0 || d == 0.0) && RValue_Kind(old) == KIND_NUMBER;
                const RValue key = flip ? RValue_MakeReal(d == 1.0 ? 1.0 : 0.0, KIND_BOOL) : RValue_MakeReal(d);
                const int at = ofHash(key);
                map.Set(&key, Owned(-step).get());
                // No match means that Set adds an entry, so the model does too. This happens with
                // NaN, which is never found again and so gains one more entry on each Set.
                if (at < 0) {
                    place(key);
                } else {
                    // The entry keeps its bucket and turn because the hash is the same, so the key
                    // is replaced in place. The old key is released before it is overwritten, as
                    // plain assignment to an RValue does not do that here.
                    RValue_Release(&model[at]->key.v);
                    model[at]->key.v = key;
                }
            } else if (op == 6 && rng() % 8 == 0) {
                // The range 0 to 59 overlaps the small real keys, so Add is refused when an equal
                // real is already stored under the same hash.
                const RValue key = RValue_MakeInt32(static_cast<int32_t>(rng() % 60));
                if (map.Add(&key, Owned(step).get())) place(key);
            } else if (op == 6 && rng() % 2 == 0) {
                // Integer keys leave again, so the ordered keys answer once more.
                for (size_t i = 0; i < model.size(); ++i) {
                    if (RValue_Kind(model[i]->key.v) != KIND_INT32) continue;
                    const Owned key(model[i]->key);
                    const int at = ofHash(key.v);
                    ASSERT_TRUE(map.Delete(&key.v));
                    model.erase(model.begin() + at);
                    // The vector has just lost an element, so the loop must not go on with its
                    // index; one integer key leaves per step.
                    break;
                }
            } else if (op == 7 && rng() % 16 == 0) {
                // At 0.3 the keys 1.0 and 1.25 count as equal, so many keys match one query and
                // the first in bucket order has to win. The ordered keys must follow the new
                // tolerance without being added again.
                DS_SetPrecision(rng() % 2 == 0 ? 0.3 : precision);
            } else {
                const RValue query = randomNumber();
                int first = -1;
                // Finds the starting key by plain definition: the first in walk order within the
                // tolerance, with no look at hashes. The two neighbours of this index are the only
                // right answers.
                for (size_t i = 0; i < model.size() && first < 0; ++i) {
                    if (DS_CompareValues(&query, &model[i]->key.v, DS_Epsilon) == 0) first = static_cast<int>(i);
                }
                const int count = static_cast<int>(model.size());
                const CDS_MapEntry* next = map.FindNext(&query);
                const CDS_MapEntry* previous = map.FindPrevious(&query);
                // With no match, or a match at the last key, there is no next; with no match, or a
                // match at index 0, there is no previous. The seed and step in the message
                // identify the failing operation.
                ASSERT_EQ(next ? Show(&next->m_key) : "none", first < 0 || first + 1 >= count ? "none" : Show(&model[first + 1]->key.v))
                    << "seed " << seed << " step " << step << " query " << Show(&query);
                ASSERT_EQ(previous ? Show(&previous->m_key) : "none", first <= 0 ? "none" : Show(&model[first - 1]->key.v))
                    << "seed " << seed << " step " << step << " query " << Show(&query);
            }
        }
        // Later tests read the same global tolerance, so it is put back after each seed.
        DS_SetPrecision(precision);
        // (A walk from key to key can circle here, by definition: near keys
        // of different hashes find each other.)
        EXPECT_EQ(map.Size(), static_cast<int32_t>(model.size()));
    }
}

TEST(DsStackQueue, OrderCapacityAndCompaction)
{
    CDS_Stack stack;
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Top(), nullptr);
    // The 17th push no longer fits in the first 16 slots and takes the stack to 32.
    for (int i = 1; i <= 17; ++i) stack.Push(Owned(i).get());
    EXPECT_EQ(stack.Capacity(), 32);
    EXPECT_EQ(Show(stack.Pop()), "17");
    EXPECT_EQ(Show(stack.Top()), "16");

    CDS_Queue queue;
    for (int i = 1; i <= 40; ++i) queue.Enqueue(Owned(i).get());
    for (int i = 1; i <= 20; ++i) ASSERT_EQ(Show(queue.Dequeue()), std::to_string(i));
    // Dequeuing moves the head index and leaves the freed slots in front. They are reclaimed only
    // when the head passes half of the tail index.
    EXPECT_EQ(queue.HeadIndex(), 20) << "head 20 is not past 40 / 2: no compaction yet";
    EXPECT_EQ(Show(queue.Dequeue()), "21");
    // The 21st dequeue takes the head to 21, past 40 / 2 = 20, so the 19 remaining values move to
    // the front: head 0, tail 19. The tail index is one past the last value.
    EXPECT_EQ(queue.HeadIndex(), 0);
    EXPECT_EQ(queue.TailIndex(), 19);
    EXPECT_EQ(queue.Size(), 19);
    EXPECT_EQ(Show(queue.Dequeue()), "22");
    EXPECT_EQ(Show(queue.Head()), "23");
    EXPECT_EQ(Show(queue.Tail()), "40");

    CDS_Queue sixteen;
    for (int i = 1; i <= 16; ++i) sixteen.Enqueue(Owned(i).get());
    CDS_Queue copy;
    // Copies a queue whose 16 values exactly fill the first block, then drains the copy to the
    // last value, where a wrong count or end index would show.
    copy.Copy(&sixteen);
    for (int i = 1; i < 16; ++i) copy.Dequeue();
    EXPECT_EQ(Show(copy.Dequeue()), "16");
    EXPECT_EQ(copy.Dequeue(), nullptr);
}

TEST(DsPriority, LowestAndHighestWithTiesToTheFirstEntry)
{
    CDS_Priority queue;
    // The first argument is the value and the second its priority.
    queue.Add(Owned("a").get(), Owned(5).get());
    queue.Add(Owned("b").get(), Owned(1).get());
    queue.Add(Owned("c").get(), Owned(1).get());
    EXPECT_EQ(Show(queue.FindMin()), "\"b\"");
    Owned out;
    // Deleting hands the removed value to the caller. Of b and c, both at priority 1, b was added
    // first and goes first.
    queue.DeleteMin(out.get());
    EXPECT_EQ(Show(out.v), "\"b\"");
    EXPECT_EQ(Show(queue.FindMin()), "\"c\"") << "c moved into b's place";
    EXPECT_EQ(Show(queue.FindMax()), "\"a\"");

    CDS_Priority ties;
    ties.Add(Owned("a").get(), Owned(1).get());
    ties.Add(Owned("b").get(), Owned(1).get());
    EXPECT_EQ(Show(ties.FindMax()), "\"a\"");

    CDS_Priority mixed;
    mixed.Add(Owned("three").get(), Owned(3).get());
    mixed.Add(Owned("two").get(), Owned("2").get());
    EXPECT_EQ(Show(mixed.FindMin()), "\"three\"") << "a number is below any string";

    CDS_Priority twice;
    twice.Add(Owned("v").get(), Owned(1).get());
    twice.Add(Owned("v").get(), Owned(2).get());
    twice.ChangePriority(Owned("v").get(), Owned(9).get());
    twice.ChangePriority(Owned("absent").get(), Owned(0).get());
    // "v" was entered at priorities 1 and 2; the change turned the first into 9. Changing the
    // absent value neither adds an entry nor fails.
    EXPECT_EQ(Show(twice.FindPriority(Owned("v").get())), "9") << "only the first entry changes";
    twice.DeleteValue(Owned("v").get());
    EXPECT_EQ(Show(twice.FindPriority(Owned("v").get())), "2");

    CDS_Priority empty;
    // On an empty queue the out argument is still written: the "b" left from the earlier delete is
    // replaced by the real 0.
    empty.DeleteMax(out.get());
    EXPECT_EQ(Show(out.v), "0");
    EXPECT_EQ(empty.FindMin(), nullptr);
    // Values and priorities sit in two arrays that must grow together; the 17th entry takes both
    // from 16 to 32.
    for (int i = 0; i < 17; ++i) empty.Add(Owned(i).get(), Owned(i).get());
    EXPECT_EQ(empty.ValueCapacity(), 32);
    EXPECT_EQ(empty.PriorityCapacity(), 32);
}

// The entry the scan chooses, by its definition over the entries in order.
int32_t ScanBest(const CDS_Priority& queue, int sign)
{
    if (queue.Empty()) return -1;
    int32_t best = 0;
    for (int32_t i = 1; i < queue.Size(); ++i) {
        // Only a strictly better priority replaces the current best, so ties stay with the earlier
        // entry. Each entry is compared with the best so far, not with its neighbour: at precision
        // 1.5 the priorities 2, 3, 1 give 2 as the highest, since 3 ties with it.
        if (DS_CompareValues(&queue.Priorities()[static_cast<size_t>(i)], &queue.Priorities()[static_cast<size_t>(best)],
                             DS_Epsilon) == sign) {
            best = i;
        }
    }
    return best;
}

// Long runs of adds, removals and changes on priorities with exact ties,
// near ties within the precision (where the scan's order matters), chains of
// near ties, infinities, NaN, booleans and strings: the lowest and highest
// entry is always the one the scan chooses.
TEST(DsPriority, ChoosesAsTheScanDoesOnEveryMixOfPriorities)
{
    const double epsilon = DS_Epsilon;
    // Each entry draws one style of priority, and its index is the "kind" printed when a check
    // fails. Kinds are kept apart so that each style meets long runs of its own, not diluted by
    // the others.
    const std::vector<std::function<Owned(std::mt19937&)>> kinds = {
        [](std::mt19937& r) { return Owned(static_cast<int>(r() % 8)); },
        [](std::mt19937& r) { return Owned(static_cast<double>(r() % 4) + static_cast<double>(r() % 3) * 0.6e-8); },
        [](std::mt19937& r) { return Owned(static_cast<double>(r() % 1000) * 0.5e-8); },
        [](std::mt19937& r) { return Owned(r() % 5 == 0 ? (r() % 2 ? INFINITY : -INFINITY) : static_cast<double>(r() % 5)); },
        [](std::mt19937& r) { return Owned(r() % 7 == 0 ? NAN : static_cast<double>(r() % 5)); },
        [](std::mt19937& r) { return Owned(RValue_MakeReal(r() % 2, KIND_BOOL)); },
        [](std::mt19937& r) { return r() % 6 == 0 ? Owned("s") : Owned(static_cast<int>(r() % 3)); },
        [](std::mt19937& r) { return Owned(r() % 3 == 0 ? -0.0 : r() % 3 == 1 ? 0.0 : 1e-9); },
    };
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        for (size_t kind = 0; kind < kinds.size(); ++kind) {
            CDS_Priority queue;
            for (int step = 0; step < 600; ++step) {
                // Values 0 to 4 add, 5 removes the lowest, 6 the highest, 7 changes a priority, 8
                // deletes a value and 9 switches the precision. Adding outweighs removing, so the
                // queue grows over the run.
                const unsigned action = random() % 10;
                if (action < 5) {
                    queue.Add(Owned(step).get(), kinds[kind](random).get());
                } else if (action < 7) {
                    // Must be worked out before the removal, which changes the entries. An empty
                    // queue is expected to hand back the real 0.
                    const int32_t expected = ScanBest(queue, action == 5 ? -1 : 1);
                    const std::string value = expected < 0 ? "0" : Show(&queue.Values()[static_cast<size_t>(expected)]);
                    Owned out;
                    if (action == 5) queue.DeleteMin(out.get());
                    else queue.DeleteMax(out.get());
                    ASSERT_EQ(Show(out.get()), value) << "seed " << seed << " kind " << kind << " step " << step;
                } else if (action == 7) {
                    // Values are the step numbers at which they were added, so a random number up
                    // to this step may be present, already removed or never added; the last two
                    // must change nothing.
                    queue.ChangePriority(Owned(static_cast<int>(random() % (step + 1))).get(), kinds[kind](random).get());
                } else if (action == 8) {
                    queue.DeleteValue(Owned(static_cast<int>(random() % (step + 1))).get());
                } else {
                    // another precision, as ds_set_precision sets it
                    DS_Epsilon = random() % 2 ? epsilon : 1.5;
                }
                // Checked after every action, including a change of precision alone, since any
                // cached choice would then be out of date.
                for (const int sign : {-1, 1}) {
                    const int32_t expected = ScanBest(queue, sign);
                    const RValue* found = sign < 0 ? queue.FindMin() : queue.FindMax();
                    // Compares addresses, not contents: the result must point at the chosen slot
                    // of the value array, and be null for an empty queue.
                    ASSERT_EQ(found, expected < 0 ? nullptr : &queue.Values()[static_cast<size_t>(expected)])
                        << "seed " << seed << " kind " << kind << " step " << step << " sign " << sign;
                }
            }
            // Put back before the copies are checked and before the next kind starts, as the
            // precision is global.
            DS_Epsilon = epsilon;
            // A copy and a text read back choose alike.
            CDS_Priority copy;
            copy.Copy(&queue);
            DsText text(queue.Write());
            CDS_Priority read;
            if (!queue.Empty()) {
                ASSERT_TRUE(read.Read(text.get(), false));
            }
            for (const CDS_Priority* other : {&copy, &read}) {
                // The expected entry is scanned from the copy's own arrays, so this also shows
                // that copying and reading rebuild whatever FindMax and FindMin rely on.
                EXPECT_EQ(Show(other->Empty() ? nullptr : &other->Values()[static_cast<size_t>(ScanBest(*other, 1))]),
                          Show(const_cast<CDS_Priority*>(other)->FindMax()));
                EXPECT_EQ(Show(other->Empty() ? nullptr : &other->Values()[static_cast<size_t>(ScanBest(*other, -1))]),
                          Show(const_cast<CDS_Priority*>(other)->FindMin()));
            }
        }
    }
}

// The cells of a region as "x,y" in visiting order.
std::vector<std::string> Visited(CDS_Grid& grid, bool disk, double a, double b, double c, double d = 0)
{
    // Setting the size again, though it is unchanged, resets the cells, so marks from an earlier
    // call on the same grid are gone.
    grid.SetSize(grid.Width(), grid.Height());
    const Owned one(1);
    if (disk) grid.DiskOp(DS_GRID_SET, a, b, c, &one.v);
    else grid.RegionOp(DS_GRID_SET, int32_t(a), int32_t(b), int32_t(c), int32_t(d), &one.v);
    std::vector<std::string> out;
    // The operation wrote 1 into the cells it reached, and this collects them column by column,
    // with y running fastest.
    for (int32_t x = 0; x < grid.Width(); ++x) {
        for (int32_t y = 0; y < grid.Height(); ++y) {
            char cell[32];
            std::snprintf(cell, sizeof cell, "%d,%d", x, y);
            if (grid.Cell(x, y)->val == 1) out.push_back(cell);
        }
    }
    return out;
}

TEST(DsGrid, RectanglesAreOrderedAndClippedAndDisksTakeTheCellsWithinTheRadius)
{
    CDS_Grid grid(3, 3);
    // The corners (5, -1) and (1, 1) are first ordered to x 1 to 5 and y -1 to 1, then clipped to
    // the 3 by 3 grid: x 1 to 2 and y 0 to 1, four cells.
    EXPECT_EQ(Visited(grid, false, 5, -1, 1, 1), (std::vector<std::string>{"1,0", "1,1", "2,0", "2,1"}));
    // The radius is inclusive: the four neighbours at distance 1 belong to the disk. The corner
    // cells at about 1.414 do not, but a radius of 1.5 takes them in and gives all 9.
    EXPECT_EQ(Visited(grid, true, 1, 1, 1), (std::vector<std::string>{"0,1", "1,0", "1,1", "1,2", "2,1"}));
    EXPECT_EQ(Visited(grid, true, 1, 1, 1.5).size(), 9u);
    EXPECT_TRUE(Visited(grid, true, 1, 1, -1).empty());
    EXPECT_TRUE(Visited(grid, true, 1e300, -1e300, 1e10).empty()) << "far-away disks clip to nothing";
}

TEST(DsGrid, CellOperationsJoinAddMultiplyAndReplace)
{
    struct Case {
        const char* what;
        Owned cell;
        int code;
        Owned value;
        std::string result;
    };
    const Case cases[] = {
        {"two strings join", "a", DS_GRID_ADD, "b", "\"ab\""},
        {"a number replaces a string", "ab", DS_GRID_ADD, 2, "2"},
        {"a string replaces a number", 2, DS_GRID_ADD, "s", "\"s\""},
        {"numbers add", 1, DS_GRID_ADD, 2, "3"},
        {"an int32 adds as a number", 1, DS_GRID_ADD, Owned(RValue_MakeInt32(4)), "5"},
        {"a string is not multiplied", "a", DS_GRID_MULTIPLY, 2, "\"a\""},
        {"numbers multiply", 3, DS_GRID_MULTIPLY, 4, "12"},
        {"an unknown code changes nothing", 3, 9, 4, "3"},
    };
    for (const Case& c : cases) {
        // The operation changes the cell in place, so each case works on a copy and the table
        // stays const.
        Owned cell(c.cell);
        CDS_Grid_ApplyOp(c.code, cell.get(), &c.value.v);
        EXPECT_EQ(Show(cell.v), c.result) << c.what;
    }
    EndingErrorCapture capture;
    Owned cell(1);
    const auto error = capture.Run([&] { CDS_Grid_ApplyOp(DS_GRID_ADD, cell.get(), Owned().get()); });
    // Must come before the message is read, since an empty optional has no error to ask.
    ASSERT_TRUE(error.has_value()) << "adding undefined has no number to add";
    EXPECT_NE(std::string(error->what()).find("expecting a Number"), std::string::npos) << error->what();
}

TEST(DsGrid, SumsMeansExtremesAndSearches)
{
    ConsoleRecorder out(OutputConsole);
    CDS_Grid grid(3, 2);
    grid.SetCell(0, 0, Owned(1).get());
    grid.SetCell(1, 0, Owned(2).get());
    grid.SetCell(2, 0, Owned("x").get());
    grid.SetCell(0, 1, Owned("2").get());
    grid.SetCell(2, 1, Owned("x").get());

    Owned result;
    // The row holds 1, 2 and "x". The string is left out of the count as well as the sum, so the
    // mean is 3 / 2 = 1.5 and not 3 / 3.
    grid.GetMean(result.get(), 0, 0, 2, 0);
    EXPECT_EQ(Show(result.v), "1.5") << "the mean skips strings";
    grid.GetMean(result.get(), 2, 0, 2, 1);
    EXPECT_EQ(Show(result.v), "0") << "a rectangle of strings has mean 0";
    // The cells are 1, 2, the string "2" and an untouched 0, so 1 + 2 + 2 + 0 = 5.
    grid.GetSum(result.get(), 0, 0, 1, 1);
    EXPECT_EQ(Show(result.v), "5") << "the sum reads the string \"2\" as a number";
    // The disk covers (0, 0), (1, 0) and (0, 1), that is 1, 2 and the string "2". Unlike the
    // rectangle sum it leaves the string out and gives 3.
    grid.GetDiskSum(result.get(), 0, 0, 1);
    EXPECT_EQ(Show(result.v), "3") << "a disk sum counts plain numbers only";

    grid.GetMax(result.get(), 0, 0, 1, 0);
    EXPECT_EQ(Show(result.v), "2");
    // The first region has numbers only and must stay silent, so the single line expected further
    // down comes from the mixed region.
    EXPECT_TRUE(out.lines.empty());
    grid.GetMax(result.get(), 0, 0, 2, 0);
    EXPECT_EQ(Show(result.v), "\"x\"") << "a string is above any number";
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0], "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
    grid.GetMin(result.get(), 0, 0, 2, 1);
    EXPECT_EQ(Show(result.v), "0") << "the untouched cell (1, 1) holds the real 0";
    Owned untouched("kept");
    // The rectangle lies wholly outside the 3 by 2 grid, so there is no cell to take a result
    // from.
    grid.GetMax(untouched.get(), 5, 5, 9, 9);
    EXPECT_EQ(Show(untouched.v), "\"kept\"") << "an empty region leaves the result alone";

    // "x" is at (2, 0) and (2, 1).
    grid.ValueX(result.get(), 0, 0, 2, 1, Owned("x").get());
    EXPECT_EQ(Show(result.v), "2");
    grid.ValueY(result.get(), 0, 0, 2, 1, Owned("x").get());
    EXPECT_EQ(Show(result.v), "0");
    // Column 0 holds no "x". The existence test answers 0 for this, while the position searches
    // answer -1, because 0 is a valid position.
    grid.ValueExists(result.get(), 0, 0, 0, 1, Owned("x").get());
    EXPECT_EQ(Show(result.v), "0");
    grid.ValueY(result.get(), 0, 0, 0, 0, Owned("x").get());
    EXPECT_EQ(Show(result.v), "-1");

    CDS_Grid order(3, 2);
    order.SetCell(2, 0, Owned(7).get());
    order.SetCell(0, 1, Owned(7).get());
    // The value 7 is at (2, 0) and (0, 1). Going column by column meets (0, 1) first, so x is 0;
    // going row by row would give 2.
    order.ValueX(result.get(), 0, 0, 2, 1, Owned(7).get());
    EXPECT_EQ(Show(result.v), "0") << "column 0 is visited first";
    // Both cells lie within radius 2 of (1, 0.5), at about 1.118 each, so the order of visiting
    // decides again and gives the y of (0, 1).
    order.ValueDiskY(result.get(), 1, 0.5, 2, Owned(7).get());
    EXPECT_EQ(Show(result.v), "1");
}

TEST(DsGrid, GridRegionsCopyOntoThemselvesResizeSortAndPrintBounds)
{
    CDS_Grid row(3, 1);
    row.SetCell(0, 0, Owned("a").get());
    row.SetCell(1, 0, Owned("b").get());
    row.SetCell(2, 0, Owned("c").get());
    // Source and target overlap: cells 0 and 1 are written to 1 and 2. Copying straight from left
    // to right would read the "a" just written and give a, a, a.
    row.GridRegionOp(DS_GRID_SET, &row, 0, 0, 1, 0, 1, 0);
    EXPECT_EQ(Show(row.Cell(0, 0)) + Show(row.Cell(1, 0)) + Show(row.Cell(2, 0)), "\"a\"\"a\"\"b\"");

    CDS_Grid target(2, 2);
    CDS_Grid source(2, 2);
    source.Clear(Owned(5).get());
    // Shifted by (-1, 1), the source cell (1, 0) lands on (0, 1). The other three land outside the
    // target, so one cell changes.
    target.GridRegionOp(DS_GRID_ADD, &source, 0, 0, 1, 1, -1, 1);
    EXPECT_EQ(Show(target.Cell(0, 1)), "5") << "a negative position shifts the source rectangle";
    EXPECT_EQ(Show(target.Cell(1, 1)), "0");
    EXPECT_EQ(Show(target.Cell(0, 0)), "0");

    CDS_Grid resized(2, 2);
    resized.SetCell(0, 0, Owned(1).get());
    resized.SetCell(1, 0, Owned(2).get());
    resized.SetCell(0, 1, Owned(3).get());
    // Cells inside both the old and the new size keep their values, the new column starts at 0,
    // and the 3 in the dropped row is gone.
    resized.Resize(3, 1);
    EXPECT_EQ(Show(resized.Cell(0, 0)) + " " + Show(resized.Cell(1, 0)) + " " + Show(resized.Cell(2, 0)), "1 2 0");

    CDS_Grid table(2, 4);
    const char* names[] = {"c", "a", "d", "b"};
    const Owned keys[] = {3, 1, "z", 2};
    for (int32_t y = 0; y < 4; ++y) {
        table.SetCell(0, y, &keys[y].v);
        table.SetCell(1, y, Owned(names[y]).get());
    }
    // The second argument gives the direction: 1 ascending, -1 descending. The keys in column 0
    // are 3, 1, "z" and 2, so the names beside them come out as a, b, c, d.
    table.Sort(0, 1);
    std::string sorted;
    for (int32_t y = 0; y < 4; ++y) sorted += Show(table.Cell(1, y));
    EXPECT_EQ(sorted, "\"a\"\"b\"\"c\"\"d\"") << "rows move whole, numbers before strings";
    table.Sort(0, -1);
    EXPECT_EQ(Show(table.Cell(1, 0)), "\"d\"");
    // The grid has columns 0 and 1, so column 2 does not exist and the rows keep the descending
    // order of the sort before.
    table.Sort(2, 1);
    EXPECT_EQ(Show(table.Cell(1, 0)), "\"d\"") << "a column outside the grid changes nothing";

    // A grid with one empty side keeps the other: walks over it end at once.
    CDS_Grid flat(INT32_MAX, 0);
    Owned sum;
    flat.GetSum(sum.get(), 0, 0, INT32_MAX, 0);
    EXPECT_EQ(Show(sum.v), "0");
    CDS_Grid flatBack(1, 1);
    // There are no cells to save, so the width can only come back from the dimensions in the text.
    ASSERT_TRUE(flatBack.Read(Text(flat.Write()).c_str(), false));
    EXPECT_EQ(flatBack.Width(), INT32_MAX);

    ConsoleRecorder out(OutputConsole);
    CDS_Grid small(3, 3);
    // The first argument appears only as the grid number in the message. x = 3 is one past the
    // last column, so the write is reported and dropped.
    small.CellOp(4, DS_GRID_ADD, 3, 0, Owned(1).get());
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0], "Grid 4, index out of bounds writing [3,0] - size is [3,3]\n");
}

// Sizes a container cannot hold in one block of the memory manager: the
// out-of-memory end, reached before any 32-bit size is computed and before
// the container changes.
TEST(DsBounds, SizesPastOneBlockAreTheOutOfMemoryEndAndChangeNothing)
{
    struct Case {
        const char* what;
        std::function<void(CDS_List&, CDS_Grid&)> act;
        const char* report;
    };
    // A slot takes 16 bytes, and setting a list index asks for the index plus 17 slots: (2^31 - 1
    // + 17) * 16 = 34359738624. For the largest block the request is DS_MaxSlots + 1 slots. Grids
    // ask for width * height * 16, as in 65536 * 32767 * 16 = 34358689792, and a product past 64
    // bits is reported as the largest signed 64-bit number.
    const Case cases[] = {
        {"a list set at 2^31 - 1", [](CDS_List& l, CDS_Grid&) { l.Set(INT32_MAX, Owned(1).get()); },
         "Out of Memory allocating 34359738624 bytes"},
        {"a list set at 2^31 - 17, whose growth to 2^31 slots overflowed too",
         [](CDS_List& l, CDS_Grid&) { l.Set(INT32_MAX - 16, Owned(1).get()); },
         "Out of Memory allocating 34359738368 bytes"},
        {"a list set one slot past the largest block",
         [](CDS_List& l, CDS_Grid&) { l.Set(static_cast<int32_t>(DS_MaxSlots - 16), Owned(1).get()); },
         "Out of Memory allocating 4294967280 bytes"},
        {"a grid of 2^31 - 1 by 2^31 - 1", [](CDS_List&, CDS_Grid&) { CDS_Grid(INT32_MAX, INT32_MAX); },
         "Out of Memory allocating 9223372036854775807 bytes"},
        {"a grid of fewer than 2^31 cells yet 32 GiB", [](CDS_List&, CDS_Grid&) { CDS_Grid(65536, 32767); },
         "Out of Memory allocating 34358689792 bytes"},
        {"a grid resized to 65536 by 32768", [](CDS_List&, CDS_Grid& g) { g.Resize(65536, 32768); },
         "Out of Memory allocating 34359738368 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh containers for each case, filled with known values so that a partial change before
        // the error would be seen.
        CDS_List list;
        Fill(list, {1, "two"});
        CDS_Grid grid(2, 2);
        grid.SetCell(1, 1, Owned(7).get());
        EndingErrorCapture capture;
        const std::optional<EndingErrorThrown> report = capture.Run([&] { c.act(list, grid); });
        ASSERT_TRUE(report.has_value()) << "the game goes on with a container it could not grow";
        EXPECT_STREQ(report->what(), c.report);
        EXPECT_EQ(report->exitCode, -1);
        // The size check has to come before any slot is added or freed: contents, capacity and
        // both grid sides must be as they were.
        EXPECT_EQ(Values(list), (std::vector<std::string>{"1", "\"two\""}));
        EXPECT_EQ(list.Capacity(), 16);
        EXPECT_EQ(grid.Width(), 2);
        EXPECT_EQ(grid.Height(), 2);
        EXPECT_EQ(Show(grid.Cell(1, 1)), "7");
    }
}

}  // namespace
