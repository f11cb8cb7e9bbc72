#pragma once
// CollisionGrid: the broadphase of the collision stage without the tree. It
// holds the instances of one object's own list under their bounding boxes
// in a hashed uniform grid, each entry numbered by its place in that list,
// and answers which entries after a given place may overlap a box, in list
// order. The stage walks those candidates instead of the whole list, so the
// pairs it handles, and the order of their events, are those of the plain
// nested walk.
//
// The cells are squares of the power of two at or above twice the median
// box; a cell's place in
// the table is a hash of its column and row, so the ground the boxes stand
// on may be of any size and empty ground costs nothing. A bucket may hold
// several cells' items; every item carries its entry's box, which a query
// tests, so a shared bucket costs time, never a wrong answer.
//
// Invariants: an entry is either in the buckets (under the box it had when
// they were laid out) or on the loose list (boxes over too many cells, and
// entries that changed since), never both; once Refresh has run, the box an
// entry is found under is the instance's current box (a destroyed instance,
// which collides with nothing, keeps its last one). Every change that can
// move an instance's box reports it through NoteChange (the stage forwards
// Collision_MarkDirty while it walks), so Query, which refreshes first,
// never misses an overlap. Buckets hold their items in list order.

#include <cstdint>
#include <vector>

#include "runner/core/containers.h"
#include "runner/object/rtree.h"

class CInstance;

// Asks the processor to fetch the parts of an instance the collision stage
// reads (its state flags and its box) ahead of their use.
void Collision_PrefetchInstance(const CInstance* instance);

class CollisionGrid {
public:
    // Enters every instance of the list, in order, its box brought up to
    // date; the list must not lose instances while the grid is in use.
    void Build(const SLinkedList<CInstance>& list);
    // Forgets the entries (keeping the storage for the next build).
    void Clear();

    // An instance's box may have changed; its entry follows at the next
    // Refresh. Instances that are not entries are ignored.
    void NoteChange(CInstance* instance);
    // How many changes were noted since the build.
    uint64_t Changes() const { return m_changes; }
    // Brings the entries of the noted instances up to date.
    void Refresh();

    // The entries numbered above `after` (-1: all) whose boxes overlap the
    // box (edges included), in list order.
    void Query(const RTreeRect& box, int64_t after, std::vector<uint32_t>* out);

    CInstance* Instance(uint32_t entry) const { return m_entries[entry].instance; }

private:
    struct Entry {
        CInstance* instance = nullptr;
        RTreeRect box;
    };
    // A bucket's copy of an entry's box, so a query reads the buckets alone.
    struct Item {
        uint32_t entry;
        RTreeRect box;
    };
    // The cells a box covers, first and last column and row.
    struct Span {
        int64_t c0, r0, c1, r1;
    };

    // Chooses the cell size and puts the entries in the buckets.
    void LayOut();
    Span SpanOf(const RTreeRect& box) const;
    size_t BucketOf(int64_t column, int64_t row) const;
    // The entry of an instance, or -1.
    int64_t Find(const CInstance* instance);

    std::vector<Entry> m_entries;
    // Per entry: whether it is in the buckets (else on the loose list), and
    // the last query that reported it.
    std::vector<uint8_t> m_inCells;
    std::vector<uint32_t> m_marks;
    std::vector<uint32_t> m_loose;
    // The items of bucket b are m_items[m_start[b] .. m_start[b + 1]); the
    // bucket count is a power of two.
    std::vector<uint32_t> m_start;
    std::vector<uint32_t> m_fill;
    std::vector<Item> m_items;
    std::vector<int64_t> m_sample;
    // Cells are squares of 2^m_cellShift pixels.
    int m_cellShift = 3;
    size_t m_bucketMask = 0;
    // Entries that left the buckets because they changed, since the layout.
    size_t m_changedLoose = 0;

    std::vector<CInstance*> m_noted;
    uint64_t m_changes = 0;
    // Entry by instance, made on the first change that needs it: open
    // addressing over a power of two of slots, each an entry number plus one
    // (0: empty).
    std::vector<uint32_t> m_index;
    uint32_t m_mark = 0;
};
