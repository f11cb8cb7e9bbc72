#include "runner/object/collision.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "runner/asset/object_table.h"
#include "runner/asset/sprite.h"
#include "runner/debugger/profiler.h"
#include "runner/object/collision_grid.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"

// Without the collision-tree option the stage scans the collision pairs of
// objects and the tree's bookkeeping is idle; a pair of objects with enough
// instances on both sides is walked through the grids the objects keep of
// their instances' boxes (collision_grid.h), which hand each instance of the
// first its candidates in the order of the plain nested walk. With it, the tree holds every live
// instance whose object is a tree member under the rectangle recorded in its
// side record; an instance is on each queue at most once, and its record
// lives exactly as long as the instance is in the tree or on a queue.

struct CollisionEntry {
    CInstance* instance = nullptr;
    bool inTree = false;
    RTreeRect rect;
    // The tree's leaf that holds the entry (the tree keeps it up to date).
    const void* rtreeLeaf = nullptr;
    bool queued[2] = {false, false};
    CollisionEntry* next[2] = {nullptr, nullptr};
    CollisionEntry* previous[2] = {nullptr, nullptr};
    // The free list of the record blocks.
    CollisionEntry* nextFree = nullptr;
    // Its number in the blocks: block * block size + place in the block.
    uint32_t index = 0;
};


namespace {

using Record = CollisionEntry;

enum Queue : int { QUEUE_UPDATE = 0, QUEUE_DIRTY = 1 };

// The lines of an instance the tree's stage reads: its state flags, box,
// object and stamp.
inline void FetchInstance(const CInstance* instance)
{
    __builtin_prefetch(&instance->m_object);
    __builtin_prefetch(&instance->m_objectIndex);
    __builtin_prefetch(&instance->m_bboxLeft);
    __builtin_prefetch(&instance->m_collisionStamp);
}

CollisionTree* g_tree = nullptr;
const CRoom* g_treeRoom = nullptr;
uint32_t g_treeGeneration = 0;
int32_t g_pass = 0;
// The records by instance: an open-addressed table of (instance, record)
// probed linearly, the records themselves in blocks that never move, so a
// record keeps its address until it is erased. Every change of position
// looks its instance up here, so a lookup is one probe of a flat array in
// the common case.
class RecordTable {
public:
    Record* Find(const CInstance* instance)
    {
        if (m_last != nullptr && m_last->instance == instance) return m_last;
        if (m_slots.empty()) return nullptr;
        for (size_t i = Home(instance);; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.key == instance) return m_last = slot.record;
            if (slot.key == nullptr) return nullptr;
        }
    }

    Record* Obtain(CInstance* instance)
    {
        if (Record* record = Find(instance)) return record;
        if ((m_count + 1) * 2 > m_slots.size()) Grow();
        Record* record = m_free;
        uint32_t index = 0;
        if (record != nullptr) {
            m_free = record->nextFree;
            index = record->index;
        } else {
            if (m_blocks.empty() || m_blockUsed == kBlockRecords) {
                m_blocks.push_back(std::make_unique<Record[]>(kBlockRecords));
                m_blockUsed = 0;
            }
            index = static_cast<uint32_t>((m_blocks.size() - 1) * kBlockRecords + static_cast<size_t>(m_blockUsed));
            record = &m_blocks.back()[m_blockUsed++];
        }
        *record = Record{};
        record->instance = instance;
        record->index = index;
        Place(instance, record);
        ++m_count;
        return m_last = record;
    }

    Record* At(uint32_t index) const { return &m_blocks[index / kBlockRecords][index % kBlockRecords]; }

    // The record looked up next is most likely this one (its caller holds
    // it already).
    void Touch(Record* record) { m_last = record; }

    // Asks for the instance's home slot; once that has come, for the record
    // it names.
    void Prefetch(const CInstance* instance) const
    {
        if (!m_slots.empty()) __builtin_prefetch(&m_slots[Home(instance)]);
    }
    void PrefetchRecord(const CInstance* instance) const
    {
        if (m_slots.empty()) return;
        const Slot& slot = m_slots[Home(instance)];
        if (slot.key == instance) __builtin_prefetch(slot.record);
    }

    // Removes the instance's slot, moving later slots of its run back so
    // every key stays reachable from its home slot.
    void Erase(Record* record)
    {
        size_t hole = Home(record->instance);
        while (m_slots[hole].record != record) hole = (hole + 1) & m_mask;
        for (size_t i = (hole + 1) & m_mask; m_slots[i].key != nullptr; i = (i + 1) & m_mask) {
            const size_t home = Home(m_slots[i].key);
            // The slot may fill the hole when its home is not in (hole, i].
            if (((i - home) & m_mask) >= ((i - hole) & m_mask)) {
                m_slots[hole] = m_slots[i];
                hole = i;
            }
        }
        m_slots[hole] = Slot{};
        --m_count;
        if (m_last == record) m_last = nullptr;
        record->instance = nullptr;
        record->nextFree = m_free;
        m_free = record;
    }

    template <typename Visit>
    void ForEach(Visit&& visit)
    {
        for (const Slot& slot : m_slots) {
            if (slot.key != nullptr) visit(slot.record);
        }
    }

    void Clear()
    {
        m_slots.clear();
        m_mask = 0;
        m_count = 0;
        m_blocks.clear();
        m_blockUsed = 0;
        m_free = nullptr;
        m_last = nullptr;
    }

private:
    static constexpr int kBlockRecords = 1024;
    struct Slot {
        const CInstance* key = nullptr;
        Record* record = nullptr;
    };

    size_t Home(const CInstance* instance) const
    {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(instance) * 0x9E3779B97F4A7C15ull) >> 32) & m_mask;
    }

    void Place(const CInstance* instance, Record* record)
    {
        size_t i = Home(instance);
        while (m_slots[i].key != nullptr) i = (i + 1) & m_mask;
        m_slots[i] = Slot{instance, record};
    }

    void Grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(std::max<size_t>(64, old.size() * 2), Slot{});
        m_mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.key != nullptr) Place(slot.key, slot.record);
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
    std::vector<std::unique_ptr<Record[]>> m_blocks;
    int m_blockUsed = 0;
    Record* m_free = nullptr;
    // The record found or made last: a change of position looks the same
    // instance up a few times in a row.
    Record* m_last = nullptr;
};

RecordTable g_records;

CollisionTreeEntry EntryOf(const Record* record, CInstance* instance)
{
    CollisionTreeEntry entry;
    entry.instance = instance;
    entry.record = record->index;
    entry.pass = instance->m_collisionStamp;
    return entry;
}
Record* g_head[2] = {nullptr, nullptr};
std::vector<std::pair<CInstance*, CInstance*>> g_pairs;

Record* Find(const CInstance* instance) { return g_records.Find(instance); }

Record* Obtain(CInstance* instance) { return g_records.Obtain(instance); }

void Release(Record* record)
{
    if (!record->inTree && !record->queued[0] && !record->queued[1]) g_records.Erase(record);
}

void Unlink(int queue, Record* record)
{
    if (!record->queued[queue]) return;
    record->next[queue]->previous[queue] = record->previous[queue];
    record->previous[queue]->next[queue] = record->next[queue];
    if (g_head[queue] == record) g_head[queue] = record->next[queue] != record ? record->next[queue] : nullptr;
    record->next[queue] = record->previous[queue] = nullptr;
    record->queued[queue] = false;
}

// (Re)links the record at the head of the ring.
void LinkAtHead(int queue, Record* record)
{
    Unlink(queue, record);
    Record* head = g_head[queue];
    if (head == nullptr) {
        record->next[queue] = record->previous[queue] = record;
    } else {
        record->next[queue] = head;
        record->previous[queue] = head->previous[queue];
        head->previous[queue]->next[queue] = record;
        head->previous[queue] = record;
    }
    g_head[queue] = record;
    record->queued[queue] = true;
}

void EmptyQueue(int queue)
{
    while (g_head[queue] != nullptr) {
        Record* record = g_head[queue];
        Unlink(queue, record);
        Release(record);
    }
}

bool TreeMember(const CInstance* instance)
{
    return instance->m_object != nullptr && (instance->m_object->m_flags & OBJECT_FLAG_COLLISION_TREE) != 0;
}

RTreeRect RectOf(const CInstance* instance)
{
    return RTreeRect{std::min(instance->m_bboxLeft, instance->m_bboxRight), std::min(instance->m_bboxTop, instance->m_bboxBottom),
                     std::max(instance->m_bboxLeft, instance->m_bboxRight), std::max(instance->m_bboxTop, instance->m_bboxBottom)};
}

RTreeRect RectOf(const CollisionRect& rect)
{
    return RTreeRect{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
                     std::max(rect.top, rect.bottom)};
}

void DropTree()
{
    if (g_tree == nullptr) return;
    delete g_tree;
    g_tree = nullptr;
    g_treeRoom = nullptr;
    std::vector<Record*> idle;
    g_records.ForEach([&idle](Record* record) {
        record->inTree = false;
        record->rtreeLeaf = nullptr;
        if (!record->queued[0] && !record->queued[1]) idle.push_back(record);
    });
    for (Record* record : idle) g_records.Erase(record);
}

CollisionTree* CurrentTree();

// Puts the instance in the tree under its current box, or moves it there.
void SyncEntry(CInstance* instance)
{
    CollisionTree* tree = CurrentTree();
    const RTreeRect rect = RectOf(instance);
    Record* record = Find(instance);
    if (record != nullptr && record->inTree) {
        if (record->rect == rect) return;
        tree->Remove(record->rect, EntryOf(record, instance));
    }
    if (record == nullptr) record = Obtain(instance);
    tree->Insert(rect, EntryOf(record, instance));
    record->inTree = true;
    record->rect = rect;
}

// The box brought up to date through the bounding-box computation, which
// reports back through Collision_UpdateTreeEntry; the entry is then checked
// once more so the tree never depends on that report alone.
void ComputeAndEnter(CInstance* instance)
{
    instance->Compute_BoundingBox(true);
    if (instance->IsLive() && TreeMember(instance)) SyncEntry(instance);
}

// A new tree of the current room's live member instances; every one of them
// is queued when asked (a room was entered).
void Build(bool queueAll)
{
    DropTree();
    g_tree = new CollisionTree();
    g_treeRoom = Run_Room;
    ++g_treeGeneration;
    if (Run_Room == nullptr) return;
    for (CInstance* instance = Run_Room->m_active.m_first; instance != nullptr; instance = instance->m_next) {
        if (!instance->IsLive() || !TreeMember(instance)) continue;
        if (instance->m_bboxDirty) ComputeAndEnter(instance);
        else SyncEntry(instance);
        if (queueAll) LinkAtHead(QUEUE_UPDATE, Obtain(instance));
    }
}

// The tree of the current room, made or remade as needed (option on only).
CollisionTree* CurrentTree()
{
    if (g_tree != nullptr && g_treeRoom == Run_Room) return g_tree;
    if (g_tree != nullptr || (Run_Room != nullptr && Run_Room->m_active.m_first != nullptr)) {
        // Queued work belongs to the room that was left.
        EmptyQueue(QUEUE_UPDATE);
        EmptyQueue(QUEUE_DIRTY);
        Build(true);
    } else {
        g_tree = new CollisionTree();
        g_treeRoom = Run_Room;
        ++g_treeGeneration;
    }
    return g_tree;
}

bool AnimatesSeparateMasks(const CInstance* instance)
{
    const CSprite* sprite = Sprite_Data(instance->m_maskIndex >= 0 ? instance->m_maskIndex : instance->m_spriteIndex);
    return sprite != nullptr && sprite->m_separateMasks && sprite->m_frameCount > 1;
}

bool HasCollisionEvent(CInstance* instance, const CInstance* other)
{
    return instance->m_object != nullptr && instance->m_object->FindEvent(ev_collision, other->m_objectIndex) != nullptr;
}

void BackOff(CInstance* instance)
{
    instance->SetPosition(instance->m_xprevious, instance->m_yprevious);
    instance->SetPathPosition(instance->Extra().m_pathPositionPrevious);
}

void HandlePair(CInstance* q, CInstance* p, bool fromTree)
{
    if (fromTree) {
        if (q->m_deactivated || p->m_deactivated || !Collision_Instance(q, p, true)) return;
        Collision_QueueInstance(p);
    }
    if (q->m_solid || p->m_solid) {
        BackOff(q);
        BackOff(p);
    }
    Event_Perform(q, p, ev_collision, p->m_objectIndex);
    Event_Perform(p, q, ev_collision, q->m_objectIndex);
    if (q->m_solid || p->m_solid) {
        q->AdvancePath();
        p->AdvancePath();
        q->SetPosition(q->m_x + q->m_hspeed, q->m_y + q->m_vspeed);
        p->SetPosition(p->m_x + p->m_hspeed, p->m_y + p->m_vspeed);
        if (Collision_Instance(q, p, true)) {
            BackOff(q);
            BackOff(p);
        }
    }
}

bool SkippedByStage(const CInstance* instance, uint64_t stamp)
{
    return !instance->IsLive() || instance->m_creationStamp64 > stamp;
}

// Below this many instances on either side of a pair of objects, walking
// the lists costs less than laying out a grid.
constexpr int kGridFewest = 8;

std::vector<uint32_t> g_candidates;
std::vector<uint32_t> g_answers;
std::vector<CollisionGrid::Range> g_ranges;

// Asks the processor for the parts of an instance the walk reads (its state
// flags and its box) ahead of their use.
inline void Fetch(const CInstance* instance)
{
    const auto* bytes = reinterpret_cast<const char*>(instance);
    __builtin_prefetch(bytes);
    __builtin_prefetch(&instance->m_markedDestroyed);
    __builtin_prefetch(&instance->m_x);
    __builtin_prefetch(&instance->m_bboxLeft);
}

// The object's grid of its own instances, built again when its list has
// changed since.
CollisionGrid& GridOf(CObject* object)
{
    if (object->m_collisionGrid == nullptr) object->m_collisionGrid = std::make_unique<CollisionGrid>();
    CollisionGrid& grid = *object->m_collisionGrid;
    if (!grid.Holds(object->m_instancesGeneration)) grid.Build(object->m_instances, object->m_instancesGeneration);
    return grid;
}

// Every instance of the pair's first object against every instance of its
// second, each list walked in order.
void WalkLists(const CollisionPair& pair, uint64_t stamp)
{
    for (auto* ns = pair.objectA->m_instances.First(); ns != nullptr;) {
        auto* nextS = ns->next;
        CInstance* s = ns->item;
        for (auto* nt = pair.objectB->m_instances.First(); nt != nullptr && !SkippedByStage(s, stamp);) {
            auto* nextT = nt->next;
            CInstance* t = nt->item;
            if (!SkippedByStage(t, stamp) && Collision_Instance(s, t, true)) HandlePair(s, t, false);
            nt = nextT;
        }
        ns = nextS;
    }
}

// The same walk through the two objects' grids: s meets only the instances
// whose boxes overlap its own, in list order, and an s whose kept box meets
// none is passed over without reading it. Events may move any instance;
// after a pair whose handling changed a box the rest of s's candidates are
// asked again from the current boxes, so a pair an event brought together
// further down the list is handled and one it pulled apart is not. The
// lists gain only instances newer than the stamp while the stage runs
// (changes of object and activation wait for its end), and those the walk
// skips anyway.
void WalkGrid(const CollisionPair& pair, uint64_t stamp)
{
    CollisionGrid& others = GridOf(pair.objectB);
    CollisionGrid& selves = GridOf(pair.objectA);
    others.SetInUse(true);
    selves.SetInUse(true);
    constexpr size_t kAhead = 8;
    constexpr uint32_t kAheadEntries = 4;
    // Every s asks at once, in an order that reads the grid as a run. An
    // answer holds while s's box is the one it asked with and no box of the
    // other object that changed since, where it was or where it went, meets
    // it; else s asks again on its own turn.
    others.QueryEach(selves, &g_ranges, &g_answers);
    const uint64_t answered = others.Changes() + selves.Changes();
    const auto count = static_cast<uint32_t>(selves.Size());
    for (uint32_t i = 0; i < count; ++i) {
        bool holds = others.Changes() + selves.Changes() == answered;
        if (!holds) {
            selves.Refresh();
            others.Refresh();
            holds = !selves.Moved(i) && !others.Disturbs(selves.Box(i));
        }
        if (holds) {
            // The instances lie all over memory: those a later s will meet
            // are fetched while this one meets its own.
            if (i + kAheadEntries < count) {
                const CollisionGrid::Range ahead = g_ranges[i + kAheadEntries];
                if (ahead.count != 0) Fetch(selves.Instance(i + kAheadEntries));
                for (uint32_t k = 0; k < ahead.count; ++k) Fetch(others.Instance(g_answers[ahead.begin + k]));
            }
            const CollisionGrid::Range range = g_ranges[i];
            if (range.count == 0) continue;
            g_candidates.assign(g_answers.begin() + range.begin, g_answers.begin() + range.begin + range.count);
        } else {
            selves.Refresh();
            others.Query(selves.Box(i), -1, &g_candidates);
            if (g_candidates.empty()) continue;
        }
        CInstance* s = selves.Instance(i);
        int64_t after = -1;
        bool again = true;
        bool asked = true;
        // Answers of QueryEach were fetched a few instances ahead already.
        bool fetched = holds;
        while (again && !SkippedByStage(s, stamp)) {
            again = false;
            if (!asked) {
                if (s->m_bboxDirty) s->Compute_BoundingBox(true);
                others.Query(RectOf(s), after, &g_candidates);
            }
            asked = false;
            const uint64_t changes = others.Changes() + selves.Changes();
            // Each candidate is fetched a few ahead of its turn.
            const size_t ahead = fetched ? 0 : kAhead;
            fetched = false;
            for (size_t k = 0; k < std::min(ahead, g_candidates.size()); ++k) Fetch(others.Instance(g_candidates[k]));
            for (size_t k = 0; k < g_candidates.size(); ++k) {
                const uint32_t candidate = g_candidates[k];
                if (ahead != 0 && k + ahead < g_candidates.size()) Fetch(others.Instance(g_candidates[k + ahead]));
                if (SkippedByStage(s, stamp)) break;
                after = candidate;
                CInstance* t = others.Instance(candidate);
                if (!SkippedByStage(t, stamp) && Collision_Instance(s, t, true)) HandlePair(s, t, false);
                if (others.Changes() + selves.Changes() != changes) {
                    again = true;
                    break;
                }
            }
        }
    }
    others.EndAnswers();
    selves.EndAnswers();
    others.SetInUse(false);
    selves.SetInUse(false);
}

// Without the tree: every collision pair of objects in table order.
void HandleCollisionPairs()
{
    const std::vector<CollisionPair>& pairs = Object_Lists_CollisionPairs();
    for (size_t i = 0; i < pairs.size(); ++i) {
        const CollisionPair pair = pairs[i];
        if (!pair.active || pair.objectA == nullptr || pair.objectB == nullptr) continue;
        if (pair.objectA->m_instances.First() == nullptr) continue;
        const uint64_t stamp = g_DispatchCounter++;
        const bool grid =
            pair.objectA->m_instances.GetCount() >= kGridFewest && pair.objectB->m_instances.GetCount() >= kGridFewest;
        if (grid) WalkGrid(pair, stamp);
        else WalkLists(pair, stamp);
    }
}

// Whether either of two instances' objects has a collision event with the
// other's, remembered per pair of objects for one collection of pairs (no
// game code runs in it, so no object's events change). A small table of
// the pairs seen last, each slot keyed by both objects and both indices.
class EventPairCache {
public:
    void Reset() { ++m_generation; }

    bool Either(CInstance* q, CInstance* hit)
    {
        CObject* a = q->m_object;
        CObject* b = hit->m_object;
        const int32_t ai = q->m_objectIndex, bi = hit->m_objectIndex;
        // Indices FindEvent refuses (it reports them) are asked every time.
        if (ai < 0 || bi < 0) return HasCollisionEvent(q, hit) || HasCollisionEvent(hit, q);
        const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(ai)) << 32) | static_cast<uint32_t>(bi);
        const size_t at = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 58);
        Slot& slot = m_slots[at];
        if (slot.generation == m_generation && slot.key == key && slot.a == a && slot.b == b) return slot.answer;
        const bool answer = HasCollisionEvent(q, hit) || HasCollisionEvent(hit, q);
        slot = Slot{key, a, b, m_generation, answer};
        return answer;
    }

private:
    struct Slot {
        uint64_t key = 0;
        const CObject* a = nullptr;
        const CObject* b = nullptr;
        uint64_t generation = 0;
        bool answer = false;
    };
    Slot m_slots[64];
    uint64_t m_generation = 0;
};

EventPairCache g_eventPairs;
std::vector<CInstance*> g_kept;
std::vector<CInstance*> g_found;

// With the tree: the queued instances are searched, and each overlap with an
// instance not yet searched in this pass becomes a pair. The search first
// gathers the hits whose entries do not already show this pass; their
// instances are then fetched together before they are read in order.
void CollectTreePairs()
{
    Collision_UpdateDirty();
    CollisionTree* tree = CurrentTree();
    g_eventPairs.Reset();
    g_kept.clear();
    while (g_head[QUEUE_UPDATE] != nullptr) {
        Record* record = g_head[QUEUE_UPDATE];
        CInstance* q = record->instance;
        // The next instances of the queue are fetched while this one is
        // searched.
        if (const Record* next = record->next[QUEUE_UPDATE]; next != record) {
            __builtin_prefetch(next->next[QUEUE_UPDATE]);
            FetchInstance(next->instance);
        }
        Unlink(QUEUE_UPDATE, record);
        g_records.Touch(record);
        Release(record);
        if (!q->IsLive()) continue;
        if (q->m_bboxDirty) ComputeAndEnter(q);
        g_found.clear();
        // The instance's own entry takes the pass on the way.
        tree->SearchEntries(RectOf(q), [q](CollisionTreeEntry& entry) {
            if (entry.instance == q) entry.pass = g_pass;
            else if (entry.pass != g_pass) g_found.push_back(entry.instance);
            return true;
        });
        constexpr size_t kAhead = 8;
        const size_t found = g_found.size();
        for (size_t k = 0; k < std::min(kAhead, found); ++k) FetchInstance(g_found[k]);
        for (size_t k = 0; k < found; ++k) {
            if (k + kAhead < found) FetchInstance(g_found[k + kAhead]);
            CInstance* hit = g_found[k];
            if (hit->m_collisionStamp != g_pass && g_eventPairs.Either(q, hit)) g_pairs.emplace_back(q, hit);
        }
        q->m_collisionStamp = g_pass;
        if (AnimatesSeparateMasks(q)) g_kept.push_back(q);
    }
    ++g_pass;
    for (CInstance* instance : g_kept) LinkAtHead(QUEUE_UPDATE, Obtain(instance));
}

// Whether the segment, clipped to the rectangle's x range, has a y within its
// y range; right and bottom edges count one pixel further.
bool SegmentCrosses(const RTreeRect& rect, double x1, double y1, double x2, double y2)
{
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const double left = rect.minX, right = static_cast<double>(rect.maxX) + 1.0;
    const double top = rect.minY, bottom = static_cast<double>(rect.maxY) + 1.0;
    if (x2 < left || x1 > right) return false;
    double ya = y1, yb = y2;
    if (x2 != x1) {
        const double slope = (y2 - y1) / (x2 - x1);
        if (x1 < left) ya = y1 + (left - x1) * slope;
        if (x2 > right) yb = y1 + (right - x1) * slope;
    }
    return std::max(ya, yb) >= top && std::min(ya, yb) <= bottom;
}

// Visits the hits after the search, so a visitor may compute boxes (which
// moves tree entries) without disturbing the walk. The hits are gathered in
// one buffer shared by nested searches, each reading its own stretch by index.
std::vector<CInstance*> g_hits;

// search(tree, gather) runs the tree's search with the visitor that gathers.
template <typename Search>
int VisitHits(Search&& search, CollisionVisitor visit, void* context)
{
    if (!g_UseCollisionTree || visit == nullptr) return 0;
    CollisionTree* tree = CurrentTree();
    const size_t start = g_hits.size();
    search(*tree, [](const CollisionTreeEntry& entry) {
        g_hits.push_back(entry.instance);
        return true;
    });
    const size_t end = g_hits.size();
    int visited = 0;
    for (size_t i = start; i < end; ++i) {
        ++visited;
        if (!visit(g_hits[i], context)) break;
    }
    g_hits.resize(start);
    return visited;
}

}  // namespace

const void** CollisionTreeEntry::LeafSlot() const { return &g_records.At(record)->rtreeLeaf; }

void HandleCollision()
{
    ProfileScope section(PROFILE_ENGINE, PROFILE_HandleCollision);
    g_pairs.clear();
    if (g_pairs.capacity() < 64) g_pairs.reserve(64);
    if (!g_UseCollisionTree) {
        HandleCollisionPairs();
        return;
    }
    CollectTreePairs();
    // The pairs' instances are fetched a few pairs ahead of their turn, and
    // the record of the hit (which is queued again) in two stages.
    constexpr size_t kAhead = 4;
    for (size_t i = 0; i < g_pairs.size(); ++i) {
        if (i + 2 * kAhead < g_pairs.size()) g_records.Prefetch(g_pairs[i + 2 * kAhead].second);
        if (i + kAhead < g_pairs.size()) {
            FetchInstance(g_pairs[i + kAhead].first);
            FetchInstance(g_pairs[i + kAhead].second);
            g_records.PrefetchRecord(g_pairs[i + kAhead].second);
        }
        HandlePair(g_pairs[i].first, g_pairs[i].second, true);
    }
}

void Collision_AddInstance(CInstance* instance)
{
    if (!g_UseCollisionTree || instance == nullptr) return;
    CurrentTree();
    ComputeAndEnter(instance);
    Collision_QueueInstance(instance);
}

void Collision_RemoveInstance(CInstance* instance)
{
    // Taken off even with the option off: a record left behind would name a
    // deleted instance.
    Record* record = Find(instance);
    if (record == nullptr) return;
    if (record->inTree && g_tree != nullptr) g_tree->Remove(record->rect, EntryOf(record, instance));
    record->inTree = false;
    record->rtreeLeaf = nullptr;
    Unlink(QUEUE_UPDATE, record);
    Unlink(QUEUE_DIRTY, record);
    Release(record);
}

void Collision_MarkDirty(CInstance* instance)
{
    if (instance == nullptr) return;
    if (!g_UseCollisionTree) {
        Collision_NoteBoxChange(instance);
        return;
    }
    Record* record = Obtain(instance);
    LinkAtHead(QUEUE_DIRTY, record);
    LinkAtHead(QUEUE_UPDATE, record);
}

void Collision_NoteBoxChange(CInstance* instance)
{
    if (g_UseCollisionTree || instance == nullptr) return;
    // Through the object table, not the instance's own pointer: the objects
    // may be gone before the last instances are.
    CObject* object = Object_Data(instance->m_objectIndex);
    if (object != nullptr && object->m_collisionGrid != nullptr) object->m_collisionGrid->NoteChange(instance);
    // An instance that changed object stays in the old one's list until the
    // stage ends.
    CObject* old = instance->Extra().m_pendingOldObject;
    if (old != nullptr && old != object && old->m_collisionGrid != nullptr) old->m_collisionGrid->NoteChange(instance);
}

void Collision_QueueInstance(CInstance* instance)
{
    if (!g_UseCollisionTree || instance == nullptr) return;
    LinkAtHead(QUEUE_UPDATE, Obtain(instance));
}

void Collision_UpdateDirty()
{
    if (!g_UseCollisionTree) return;
    CurrentTree();
    while (g_head[QUEUE_DIRTY] != nullptr) {
        Record* record = g_head[QUEUE_DIRTY];
        CInstance* instance = record->instance;
        // The next record's instance and leaf are fetched while this one is
        // brought up to date, and the record after it.
        if (const Record* next = record->next[QUEUE_DIRTY]; next != record) {
            __builtin_prefetch(next->next[QUEUE_DIRTY]);
            FetchInstance(next->instance);
            if (next->rtreeLeaf != nullptr) {
                __builtin_prefetch(next->rtreeLeaf);
                __builtin_prefetch(static_cast<const char*>(next->rtreeLeaf) + 64);
            }
        }
        Unlink(QUEUE_DIRTY, record);
        g_records.Touch(record);
        Release(record);
        if (!instance->IsLive()) continue;
        // A box computed since the instance was queued only needs its entry
        // checked.
        if (instance->m_bboxDirty) ComputeAndEnter(instance);
        else if (TreeMember(instance)) SyncEntry(instance);
    }
}

void Collision_UpdateTreeEntry(CInstance* instance, const CollisionRect&)
{
    // The entry is moved from the rectangle it was entered under, which the
    // record keeps; that is the old box whenever the box was computed through
    // here, and stays right when it was not.
    if (!g_UseCollisionTree || instance == nullptr || !instance->IsLive() || !TreeMember(instance)) return;
    SyncEntry(instance);
}

void Collision_BuildTree()
{
    if (!g_UseCollisionTree) return;
    Build(false);
}

void Collision_FreeTree()
{
    DropTree();
    EmptyQueue(QUEUE_UPDATE);
    EmptyQueue(QUEUE_DIRTY);
    g_records.Clear();
}

void Collision_DeleteTree() { DropTree(); }

void Collision_FreeRoomTree(const CRoom* room)
{
    if (g_tree != nullptr && g_treeRoom == room) Collision_FreeTree();
}

const CollisionTree* Collision_GetTree() { return g_tree; }
uint32_t Collision_TreeGeneration() { return g_treeGeneration; }

int32_t Command_UseCollisionTree(int32_t target, CObject** object)
{
    if (object != nullptr) *object = nullptr;
    if (target >= INSTANCE_ID_FIRST) return 2;
    if (target == -3) return g_UseCollisionTree ? 1 : 2;
    if (!Object_Exists(target)) return -1;
    CObject* record = Object_Data(target);
    if (object != nullptr) *object = record;
    if (!g_UseCollisionTree) return 2;
    // A list shorter than the tree is tall is cheaper to walk than the tree.
    return record->m_instancesRecursive.GetCount() < CurrentTree()->RootLevel() ? 2 : 1;
}

int Collision_Search(const CollisionRect& rect, CollisionVisitor visit, void* context)
{
    const RTreeRect query = RectOf(rect);
    return VisitHits([&query](CollisionTree& tree, auto&& gather) { tree.Search(query, gather); }, visit, context);
}

int Collision_SearchLine(float x1, float y1, float x2, float y2, CollisionVisitor visit, void* context)
{
    const auto crosses = [=](const RTreeRect& r) {
        return SegmentCrosses(r, static_cast<double>(x1), static_cast<double>(y1), static_cast<double>(x2), static_cast<double>(y2));
    };
    return VisitHits([&crosses](CollisionTree& tree, auto&& gather) { tree.SearchWhere(crosses, gather); }, visit, context);
}
