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
// The buckets fix the order, not the cost: beside them an index keyed by the
// whole hash, grown with the count, finds a key's nodes in O(1) on average
// whatever the bucket count. Nodes of one hash stand in the index in the
// order of their bucket's chain, so the first match is the same either way.
// Neither array exists until the first entry, so an empty map costs little.

#include <cstdint>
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
    struct Node {
        Node* previous;
        Node* next;
        Node* indexPrevious;
        Node* indexNext;
        uint32_t hash;
        CDS_MapEntry entry;
    };
    struct Bucket {
        Node* first = nullptr;
        Node* last = nullptr;
    };

    void Append(uint32_t hash, const RValue* key, const RValue* value);
    void Unlink(Node* node);
    // Removes and frees every node; marked values are not followed.
    void RemoveAll();
    Node* FindNode(const RValue* key, uint32_t hash) const;
    // The node after / before one in iteration order, or null.
    Node* After(const Node* node) const;
    Node* Before(const Node* node) const;
    // The first node in iteration order whose key compares equal to key.
    Node* FirstEqual(const RValue* key) const;
    void IndexAppend(Node* node);
    void IndexUnlink(Node* node);
    // Sizes the index for the count and refills it in iteration order.
    void Reindex(size_t slots);
    template <typename Visit>
    void ForEach(Visit visit) const;

    std::vector<Bucket> m_buckets;  // empty until the first entry
    std::vector<Bucket> m_index;    // by hash AND (size - 1), chained through indexNext
    uint32_t m_mask;
    int32_t m_count = 0;
    bool m_clearing = false;
};
