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
// box; a cell's place in the table is a hash of its column and row, so the
// ground the boxes stand on may be of any size and empty ground costs
// nothing. A bucket may hold
// several cells' items; every item carries its entry's box, which a query
// tests, so a shared bucket costs time, never a wrong answer. Boxes that
// share several cells meet in one of them only, the cell holding the top
// left corner of their overlap, so no answer needs to be told apart from
// another.
//
// Each object keeps one grid of its own list from step to step, until the
// list gains or loses an instance; the stage walks an object's instances
// through their kept boxes too, and reads an instance itself only when its
// box meets another.
//
// Invariants: an entry is either in the buckets (under the box it had when
// they were laid out) or on the loose list (boxes over too many cells, and
// entries that changed since), never both; once Refresh has run, the box an
// entry is found under is the instance's current box (a destroyed instance,
// which collides with nothing, keeps its last one). Every change that can
// move an instance's box reports it through NoteChange (Collision_MarkDirty
// and the box computation forward it to the grid of the instance's object),
// so Query, which refreshes first, never misses an overlap. Buckets hold their items in list
// order.

#include <cstdint>
#include <vector>

#include "runner/core/containers.h"
#include "runner/object/rtree.h"

class CInstance;

class CollisionGrid {
public:
    // Enters every instance of the list, in order, its box brought up to
    // date, under the list's generation (CObject::m_instancesGeneration);
    // the list must not lose instances while the grid is in use.
    void Build(const SLinkedList<CInstance>& list, uint64_t generation);
    // Forgets the entries (keeping the storage for the next build).
    void Clear();
    // Whether the entries are those of the list at this generation, and
    // every change since the build was noted.
    bool Holds(uint64_t generation) const { return m_built && !m_stale && m_generation == generation; }
    // While in use, every change is kept; between uses a grid that heard of
    // more changes than it has entries gives up and is built again.
    void SetInUse(bool inUse) { m_inUse = inUse; }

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

    // Where the candidates of one entry lie in QueryEach's answer.
    struct Range {
        uint32_t begin = 0;
        uint32_t count = 0;
    };
    // What Query(box, -1) answers for the box of every entry of `from`
    // (which may be this grid), entry i's candidates at (*ranges)[i]. The
    // answers hold until either grid hears of a change.
    void QueryEach(CollisionGrid& from, std::vector<Range>* ranges, std::vector<uint32_t>* out);

    // From QueryEach on, until EndAnswers, the grid keeps the boxes its
    // entries left and took, so the walk can tell which answers still hold.
    void EndAnswers() { m_tracking = false; }
    // Whether the entry's box changed since QueryEach.
    bool Moved(uint32_t entry) const { return m_tracking && m_movedEpoch[entry] == m_epoch; }
    // Whether a box that changed since QueryEach, before or after, meets
    // this box (also when too many changed to keep them).
    bool Disturbs(const RTreeRect& box) const;

    size_t Size() const { return m_instances.size(); }
    CInstance* Instance(uint32_t entry) const { return m_instances[entry]; }
    // The entry's box as of the last Refresh.
    const RTreeRect& Box(uint32_t entry) const { return m_boxes[entry]; }

private:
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
    // Refreshes the entries and lays the buckets out again when needed.
    void Prepare();
    // Appends the entries above `after` whose boxes overlap the box, in order.
    void Gather(const RTreeRect& box, int64_t after, std::vector<uint32_t>* out);
    Span SpanOf(const RTreeRect& box) const;
    size_t BucketOf(int64_t column, int64_t row) const;
    // The entry of an instance, or -1.
    int64_t Find(const CInstance* instance);

    // The entries' instances and boxes, apart: the walk reads the instances
    // of its candidates alone, at random.
    std::vector<CInstance*> m_instances;
    std::vector<RTreeRect> m_boxes;
    // Per entry: whether it is in the buckets (else on the loose list), and
    // the last query over every item that reported it.
    std::vector<uint8_t> m_inCells;
    std::vector<uint32_t> m_marks;
    std::vector<uint32_t> m_loose;
    // The items of bucket b are m_items[m_start[b] .. m_start[b + 1]); the
    // bucket count is a power of two.
    std::vector<uint32_t> m_start;
    std::vector<uint32_t> m_fill;
    std::vector<Item> m_items;
    // Where Gather writes the items it reads.
    std::vector<uint32_t> m_found;
    std::vector<int64_t> m_sample;
    // QueryEach's order of the asking entries, and its bucket starts.
    std::vector<uint32_t> m_order;
    std::vector<RTreeRect> m_orderBoxes;
    std::vector<uint32_t> m_orderStart;
    // Changes since QueryEach: the boxes left and taken, each entry's
    // epoch of its last change, and whether there were too many to keep.
    void BeginAnswers();
    bool m_tracking = false;
    bool m_tooManyMoved = false;
    uint32_t m_epoch = 0;
    std::vector<uint32_t> m_movedEpoch;
    std::vector<RTreeRect> m_movedBoxes;
    // Cells are squares of 2^m_cellShift pixels.
    int m_cellShift = 3;
    size_t m_bucketMask = 0;
    // Entries that left the buckets because they changed, since the layout.
    size_t m_changedLoose = 0;

    std::vector<CInstance*> m_noted;
    uint64_t m_changes = 0;
    uint64_t m_generation = 0;
    bool m_built = false;
    bool m_stale = false;
    bool m_inUse = false;
    bool m_refreshing = false;
    // Whether the buckets hold the entries (laid out at the first query).
    bool m_laidOut = false;
    // Entry by instance, made on the first change that needs it: open
    // addressing over a power of two of slots, each an entry number plus one
    // (0: empty).
    std::vector<uint32_t> m_index;
    uint32_t m_mark = 0;
};
