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
// Nodes come from blocks of the map's own, in the order of adding, so that
// walks and appends touch memory near what they touched last.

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
    struct Node {
        Node* previous;
        Node* next;
        Node* indexPrevious;
        Node* indexNext;
        uint32_t hash;
        bool live;  // false: on the spare list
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
    // Every live node in the order of the blocks, for walks whose order
    // does not matter.
    template <typename Visit>
    void ForEachStored(Visit visit) const;
    Node* NewNode();
    void FreeNode(Node* node);

    std::vector<Bucket> m_buckets;  // empty until the first entry
    std::vector<Bucket> m_index;    // by hash AND (size - 1), chained through indexNext
    std::vector<std::unique_ptr<Node[]>> m_blocks;  // block k holds BlockSize(k) nodes
    size_t m_lastUsed = 0;                           // nodes handed out of the last block
    Node* m_spare = nullptr;                         // freed nodes, chained through next
    bool m_blocksInOrder = true;                     // no spare node taken: block order is the order of adding
    uint32_t m_mask;
    int32_t m_count = 0;
    bool m_clearing = false;
};
