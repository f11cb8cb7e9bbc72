#pragma once
// CollisionGrid: the broadphase of the collision stage without the tree. It
// holds the instances of one object's own list under their bounding boxes
// in a uniform grid, each entry numbered by its place in that list, and
// answers which entries after a given place may overlap a box, in list
// order. The stage walks those candidates instead of the whole list, so the
// pairs it handles, and the order of their events, are those of the plain
// nested walk.
//
// Invariants: an entry is either in the cells (under the box it had when the
// cells were laid out) or on the loose list (boxes too large for the cells,
// and entries that changed since), never both; once Refresh has run, the
// box an entry is found under is the instance's current box (a destroyed
// instance, which collides with nothing, keeps its last one). Every change
// that can move an instance's box reports it through NoteChange (the stage
// forwards Collision_MarkDirty while it walks), so Query, which refreshes
// first, never misses an overlap. Cells hold their items in list order.

#include <cstdint>
#include <vector>

#include "runner/core/containers.h"
#include "runner/object/rtree.h"

class CInstance;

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
    size_t EntryCount() const { return m_entries.size(); }
    // The entries left out of the cells and the number of cells, for tests.
    size_t LooseCount() const { return m_loose.size(); }
    int64_t CellCount() const { return m_columns * m_rows; }

private:
    struct Entry {
        CInstance* instance = nullptr;
        RTreeRect box;
    };
    // A cell's copy of an entry's box, so a query reads the cells alone.
    struct Item {
        uint32_t entry;
        RTreeRect box;
    };

    // Lays the cells out over the current boxes of the entries that are not gone.
    void LayOut();
    // The cell column or row of a coordinate, clamped into the grid.
    int64_t Column(int64_t x) const;
    int64_t Row(int64_t y) const;

    std::vector<Entry> m_entries;
    // Per entry: whether it is in the cells (else on the loose list), and
    // the last query that reported it.
    std::vector<uint8_t> m_inCells;
    std::vector<uint32_t> m_marks;
    std::vector<uint32_t> m_loose;
    // Cells in rows; the items of cell c are m_items[m_start[c] .. m_start[c + 1]).
    std::vector<uint32_t> m_start;
    std::vector<uint32_t> m_fill;
    std::vector<Item> m_items;
    int64_t m_originX = 0, m_originY = 0;
    int64_t m_cellWidth = 1, m_cellHeight = 1;
    int64_t m_columns = 0, m_rows = 0;
    // Entries that left the cells because they changed, since the layout.
    size_t m_changedLoose = 0;

    std::vector<CInstance*> m_noted;
    uint64_t m_changes = 0;
    // Entry by instance, made on the first change that needs it: open
    // addressing over a power of two of slots, each an entry number plus one
    // (0: empty).
    std::vector<uint32_t> m_index;
    // The entry of an instance, or -1.
    int64_t Find(const CInstance* instance);
    uint32_t m_mark = 0;
};
