#pragma once
// CDS_Map: the chained hash map from values to values behind a ds_map index.
//
// A key lives in bucket DS_HashValue(key) AND mask; new nodes go to the end
// of their bucket's chain, and a node keeps the hash it was stored with. The
// iteration order (find_first / find_next, writing, copying, clearing) is the
// buckets in ascending order, each chain from first to last: it depends only
// on the keys, their order of insertion and the bucket count. Keys match when
// their stored hashes are equal and DS_CompareValues within DS_Epsilon says
// so. Entries own copies of key and value; a value marked as a map or list
// index owns that structure, destroyed by Clear under DsMutex.
//
// The buckets fix the order, not the cost: each bucket keeps its entries in
// one array in chain order (a deleted entry leaves a hole until the bucket
// is compacted), so a walk reads memory straight through. Beside them an
// open-addressed index keyed by the whole hash, grown with the count, finds
// a key's entry in O(1) on average whatever the bucket count; entries of one
// hash stand in it in their chain order, so the first match is the same
// either way. A walk step by find_next, given the key the step before
// handed out, starts from that entry's place without a look-up, and asks
// for the key records a few entries on before they are copied out (they lie
// wherever they were made). Neither array exists until the first entry, so
// an empty map costs little. Entry pointers stay valid until the map changes.
// A number matches every number within the precision whatever their hashes,
// so a walk step given a number would have to look at every entry before its
// match: from the first such step on, the map keeps its real keys in order
// beside the buckets and looks only at those within the precision.

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/data/ds_stream.h"
#include "runner/script/value.h"

struct CDS_MapEntry {
    RValue m_key;
    RValue m_value;
};

class CDS_Map {
public:
    static constexpr int32_t kDefaultBuckets = 256;
    // Bucket counts are clamped to [1, kMaxBuckets].
    static constexpr int32_t kMaxBuckets = 1 << 20;

    explicit CDS_Map(int32_t buckets = kDefaultBuckets);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int32_t BucketCount() const { return static_cast<int32_t>(m_mask) + 1; }

    CDS_MapEntry* Find(const RValue* key) const;
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    bool Add(const RValue* key, const RValue* value);
    bool AddNamed(const char* key, double real, const char* text);
    void Set(const RValue* key, const RValue* value, RValue* out = nullptr);
    bool Replace(const RValue* key, const RValue* value);
    bool Delete(const RValue* key);
    CDS_MapEntry* FindFirst() const;
    CDS_MapEntry* FindNext(const RValue* key) const;
    CDS_MapEntry* FindPrevious(const RValue* key) const;
    CDS_MapEntry* FindLast() const;
    void Clear();
    void Copy(const CDS_Map* source);

    char* Write() const;
    // Clears the map first, whatever the text holds.
    bool Read(const char* text, bool legacy);

    bool Clearing() const { return m_clearing; }

private:
    struct Slot {
        uint32_t hash;
        uint32_t live;  // 0: a hole left by a delete
        CDS_MapEntry entry;
    };
    // Slots in chain order; the room is size rounded up to a power of two
    // (at least 4), so it needs no field of its own.
    struct Bucket {
        Slot* slots = nullptr;
        uint32_t size = 0;  // slots used, holes included
        uint32_t holes = 0;
    };
    // Index slot: an entry's hash and its place in its bucket.
    struct IndexSlot {
        uint32_t hash;
        uint32_t at;  // kNoSlot: empty
    };
    static constexpr uint32_t kNoSlot = 0xffffffffu;
    struct Place {
        uint32_t bucket;
        uint32_t at;
    };

    Bucket& BucketOf(uint32_t hash) const { return m_buckets[hash & m_mask]; }
    void Append(uint32_t hash, const RValue* key, const RValue* value);
    // Removes and frees every entry; marked values are not followed.
    void RemoveAll();
    // The index slot of the first entry of the key in chain order, or kNoSlot.
    size_t Locate(const RValue* key, uint32_t hash) const;
    Slot* FindSlot(const RValue* key, uint32_t hash) const;
    void IndexInsert(uint32_t hash, uint32_t at);
    void IndexErase(size_t slot);
    // Points the index at an entry that moved inside its bucket.
    void IndexMove(uint32_t hash, uint32_t from, uint32_t to);
    void Reindex(size_t slots);
    // Squeezes the holes out of a bucket.
    void Compact(Bucket& bucket);
    // Places in iteration order: the first from a place on (null bucket
    // past the last), the last before one.
    bool FirstFrom(Place& place) const;
    bool LastBefore(Place& place) const;
    // The place of the first entry in iteration order whose key compares
    // equal to key.
    bool FirstEqual(const RValue* key, Place& place) const;
    // The cursor's place when key is the record of the entry there.
    bool AtCursor(const RValue* key, Place& place) const;
    // FirstEqual for a real key from the ordered real keys; false when they
    // cannot tell (the scan then answers).
    bool FirstEqualReal(const RValue* key, bool& found, Place& place) const;
    // Keep the ordered keys, once made, as keys come and go.
    void KeyAdded(const RValue* key);
    void KeyRemoved(const RValue* key);
    CDS_MapEntry* EntryAt(const Place& place) const { return &m_buckets[place.bucket].slots[place.at].entry; }
    template <typename Visit>
    void ForEach(Visit visit) const;

    Bucket* m_buckets = nullptr;  // mask + 1 of them, made with the first entry
    std::vector<IndexSlot> m_index;  // by hash AND (size - 1), linear probing
    uint32_t m_mask;
    int32_t m_count = 0;
    // The place of the entry a find handed out last: a walk's next step
    // starts there when given that entry's own key record, unless equal keys
    // may stand twice (copies and the legacy text add without looking).
    mutable Place m_cursor{};
    mutable bool m_cursorSet = false;
    bool m_mayRepeat = false;
    struct NumberKeys;
    mutable std::unique_ptr<NumberKeys> m_numbers;  // from the first walk step given a number
    // Sets the cursor and answers the entry at a place.
    CDS_MapEntry* HandOut(const Place& place) const;
    bool m_clearing = false;
};
