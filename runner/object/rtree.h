#pragma once
// RTree: Guttman's R-tree with the quadratic split, in two dimensions over
// integer rectangles, holding entries of type T (the collision stage keeps
// instance pointers in it).
//
// Invariants: every node holds at most MaxBranches branches and, except the
// root, at least MinBranches; leaves are level 0 and all at the same depth;
// a node of level L > 0 holds children of level L - 1; the rectangle of a
// branch that points at a child is exactly the cover of that child's
// branches. Rectangles are closed (an edge counts as inside). Areas are float
// products of the side lengths, which decide the descent of an insertion and
// the split; ties keep the first candidate in branch order.
//
// A node keeps its rectangles side by side (all the left edges, then all the
// top edges, ...), so a search tests every branch of a node in one pass
// without branching, and its children (inner nodes) or entries (leaves) in
// one array. T must be trivially copyable.
//
// An entry that is a pointer to a type with a member rtreeLeaf (a const
// void*), or that hands out such a slot through LeafSlot(), is told the leaf
// it lies in whenever it is placed in one, and is removed from there
// directly instead of by a descent from the root; the tree that results is
// the same either way, since the descent can only end in that leaf. Every
// node knows its parent for the climb back.
//
// Nodes come from a pool of blocks of 1024 nodes; a freed node goes on a free
// list and is handed out again before any new block is touched. The tree
// owns its pool and gives every block back when it is destroyed.

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

struct RTreeRect {
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;

    friend bool operator==(const RTreeRect&, const RTreeRect&) = default;
};

inline bool RTreeRect_Overlap(const RTreeRect& a, const RTreeRect& b)
{
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

inline RTreeRect RTreeRect_Combine(const RTreeRect& a, const RTreeRect& b)
{
    return RTreeRect{a.minX < b.minX ? a.minX : b.minX, a.minY < b.minY ? a.minY : b.minY,
                     a.maxX > b.maxX ? a.maxX : b.maxX, a.maxY > b.maxY ? a.maxY : b.maxY};
}

// The sides are taken in 64 bits so that rectangles spanning the whole
// integer range neither overflow nor lose their sign.
inline float RTreeRect_Area(const RTreeRect& r)
{
    const auto w = static_cast<float>(static_cast<int64_t>(r.maxX) - r.minX);
    const auto h = static_cast<float>(static_cast<int64_t>(r.maxY) - r.minY);
    return w * h;
}

inline bool RTreeRect_Contains(const RTreeRect& outer, const RTreeRect& inner)
{
    return outer.minX <= inner.minX && outer.minY <= inner.minY && outer.maxX >= inner.maxX && outer.maxY >= inner.maxY;
}

template <typename T>
concept RTreeLocatedEntry = (std::is_pointer_v<T> && requires(T entry) { entry->rtreeLeaf = static_cast<const void*>(nullptr); }) ||
                            requires(const T& entry) { *entry.LeafSlot() = static_cast<const void*>(nullptr); };

template <typename T>
const void*& RTree_LeafOf(const T& entry)
{
    if constexpr (std::is_pointer_v<T>) return entry->rtreeLeaf;
    else return *entry.LeafSlot();
}

template <typename T, int MaxBranches = 6, int MinBranches = 2>
class RTree {
    static_assert(MinBranches >= 1 && MinBranches * 2 <= MaxBranches + 1, "a split must be able to fill both halves");
    static_assert(MaxBranches <= 16, "a node's branches are tested as the bits of one word");
    static_assert(std::is_trivially_copyable_v<T>, "entries are copied as plain data");

public:
    static constexpr int kBlockNodes = 1024;

    struct Node;
    // A branch as one value, for moving branches between nodes.
    struct Branch {
        RTreeRect rect;
        Node* child = nullptr;
        T entry{};
    };
    struct alignas(64) Node {
        int32_t minX[MaxBranches] = {};
        int32_t minY[MaxBranches] = {};
        int32_t maxX[MaxBranches] = {};
        int32_t maxY[MaxBranches] = {};
        int count = 0;
        int level = 0;  // 0: a leaf
        Node* parent = nullptr;
        Node* nextFree = nullptr;
        // Children of an inner node, entries of a leaf.
        union Payload {
            Node* child[MaxBranches];
            T entry[MaxBranches];
            Payload() : child{} {}
        } payload;

        RTreeRect Rect(int i) const { return RTreeRect{minX[i], minY[i], maxX[i], maxY[i]}; }
        Node* Child(int i) const { return payload.child[i]; }
        const T& Entry(int i) const { return payload.entry[i]; }
        void SetRect(int i, const RTreeRect& r)
        {
            minX[i] = r.minX;
            minY[i] = r.minY;
            maxX[i] = r.maxX;
            maxY[i] = r.maxY;
        }
        void Set(int i, const Branch& branch)
        {
            SetRect(i, branch.rect);
            if (level > 0) payload.child[i] = branch.child;
            else payload.entry[i] = branch.entry;
        }
        Branch Get(int i) const
        {
            Branch branch;
            branch.rect = Rect(i);
            if (level > 0) branch.child = payload.child[i];
            else branch.entry = payload.entry[i];
            return branch;
        }
        // The bits of the branches whose rectangles overlap r.
        unsigned OverlapMask(const RTreeRect& r) const
        {
            unsigned mask = 0;
            for (int i = 0; i < MaxBranches; ++i) {
                const bool hit = (minX[i] <= r.maxX) & (r.minX <= maxX[i]) & (minY[i] <= r.maxY) & (r.minY <= maxY[i]);
                mask |= static_cast<unsigned>(hit) << i;
            }
            return mask & ((1u << count) - 1u);
        }
        RTreeRect Cover() const
        {
            RTreeRect cover = Rect(0);
            for (int i = 1; i < count; ++i) {
                cover.minX = minX[i] < cover.minX ? minX[i] : cover.minX;
                cover.minY = minY[i] < cover.minY ? minY[i] : cover.minY;
                cover.maxX = maxX[i] > cover.maxX ? maxX[i] : cover.maxX;
                cover.maxY = maxY[i] > cover.maxY ? maxY[i] : cover.maxY;
            }
            return cover;
        }
    };

    RTree() { m_root = AllocNode(0); }
    virtual ~RTree() = default;
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    void Insert(const RTreeRect& rect, T entry)
    {
        Branch branch;
        branch.rect = rect;
        branch.entry = entry;
        InsertBranch(branch, 0);
        ++m_entryCount;
    }

    // Removes the entry held under a rectangle that overlaps rect; when none
    // is found there, the whole tree is tried once more. False when the tree
    // does not hold the entry.
    bool Remove(const RTreeRect& rect, T entry)
    {
        if constexpr (RTreeLocatedEntry<T>) {
            if (RemoveLocated(entry)) {
                --m_entryCount;
                return true;
            }
        }
        if (!RemoveUnder(rect, entry) && !(m_root->count > 0 && RemoveUnder(m_root->Cover(), entry))) return false;
        --m_entryCount;
        return true;
    }

    // Calls visit(entry) for each entry whose rectangle overlaps rect; a
    // visitor that answers false ends the search. The number of entries
    // reported.
    template <typename Visit>
    int Search(const RTreeRect& rect, Visit&& visit) const
    {
        int found = 0;
        SearchRect(m_root, rect, visit, found);
        return found;
    }

    // The same search handing out the entries as the leaves hold them; only
    // data that is neither an entry's identity nor its rectangle may be
    // changed through them.
    template <typename Visit>
    int SearchEntries(const RTreeRect& rect, Visit&& visit)
    {
        int found = 0;
        auto mutableVisit = [&visit](const T& entry) { return visit(const_cast<T&>(entry)); };
        SearchRect(static_cast<const Node*>(m_root), rect, mutableVisit, found);
        return found;
    }

    int Search(const RTreeRect& rect, bool (*callback)(T entry, void* context), void* context) const
    {
        return Search(rect, [callback, context](T entry) { return callback(entry, context); });
    }

    // Search by any test of rectangles that holds for a node's cover whenever
    // it holds for one of the rectangles under it.
    template <typename Accept, typename Visit>
    int SearchWhere(Accept&& accept, Visit&& visit) const
    {
        int found = 0;
        SearchNode(m_root, accept, visit, found);
        return found;
    }

    int RootLevel() const { return m_root->level; }
    int EntryCount() const { return m_entryCount; }
    // Nodes in use, and blocks the pool has taken.
    int NodeCount() const { return m_liveNodes; }
    int BlockCount() const { return static_cast<int>(m_blocks.size()); }
    const Node* Root() const { return m_root; }

    // Whether the structure keeps the invariants above (a test's oracle).
    bool IsConsistent() const { return CheckNode(m_root, true) >= 0; }

private:
    Node* AllocNode(int level)
    {
        Node* node = m_free;
        if (node != nullptr) {
            m_free = node->nextFree;
        } else {
            if (m_blocks.empty() || m_blockUsed == kBlockNodes) {
                m_blocks.push_back(std::make_unique<Node[]>(kBlockNodes));
                m_blockUsed = 0;
            }
            node = &m_blocks.back()[m_blockUsed++];
        }
        *node = Node{};
        node->level = level;
        ++m_liveNodes;
        return node;
    }

    void FreeNode(Node* node)
    {
        node->count = 0;
        node->nextFree = m_free;
        m_free = node;
        --m_liveNodes;
    }

    // The branch needing the least enlargement to take rect; the smaller
    // area breaks a tie.
    // The areas of all branches come first, in a loop without branches;
    // the choice then selects without jumps, as the comparisons of floats
    // are as good as random to the processor.
    static int PickBranch(const RTreeRect& rect, const Node* node)
    {
        float area[MaxBranches];
        float increase[MaxBranches];
        for (int i = 0; i < MaxBranches; ++i) {
            const int64_t w = static_cast<int64_t>(node->maxX[i]) - node->minX[i];
            const int64_t h = static_cast<int64_t>(node->maxY[i]) - node->minY[i];
            const int32_t lx = node->minX[i] < rect.minX ? node->minX[i] : rect.minX;
            const int32_t ly = node->minY[i] < rect.minY ? node->minY[i] : rect.minY;
            const int32_t hx = node->maxX[i] > rect.maxX ? node->maxX[i] : rect.maxX;
            const int32_t hy = node->maxY[i] > rect.maxY ? node->maxY[i] : rect.maxY;
            const int64_t cw = static_cast<int64_t>(hx) - lx;
            const int64_t ch = static_cast<int64_t>(hy) - ly;
            area[i] = static_cast<float>(w) * static_cast<float>(h);
            increase[i] = static_cast<float>(cw) * static_cast<float>(ch) - area[i];
        }
        int best = 0;
        float bestIncrease = increase[0], bestArea = area[0];
        for (int i = 1; i < node->count; ++i) {
            const bool better = (increase[i] < bestIncrease) | ((increase[i] == bestIncrease) & (area[i] < bestArea));
            best = better ? i : best;
            bestIncrease = better ? increase[i] : bestIncrease;
            bestArea = better ? area[i] : bestArea;
        }
        return best;
    }

    // Adds a branch to a node at the given level; when the root splits, a
    // new root one level higher takes the two halves.
    void InsertBranch(const Branch& branch, int level)
    {
        Node* split = nullptr;
        if (InsertInto(branch, m_root, level, &split)) {
            Node* root = AllocNode(m_root->level + 1);
            root->SetRect(0, m_root->Cover());
            root->payload.child[0] = m_root;
            root->SetRect(1, split->Cover());
            root->payload.child[1] = split;
            root->count = 2;
            m_root->parent = root;
            split->parent = root;
            m_root = root;
        }
    }

    // True when node split; *split then receives its second half. A child
    // that took the branch without splitting covers what it covered before
    // and the branch's rectangle, so its branch grows to take that rectangle
    // in place of a walk over the child's branches.
    bool InsertInto(const Branch& branch, Node* node, int level, Node** split)
    {
        if (node->level > level) {
            const int index = PickBranch(branch.rect, node);
            Node* child = node->payload.child[index];
            Node* childSplit = nullptr;
            const bool childWasSplit = InsertInto(branch, child, level, &childSplit);
            if (!childWasSplit) {
                node->SetRect(index, RTreeRect_Combine(node->Rect(index), branch.rect));
                return false;
            }
            node->SetRect(index, child->Cover());
            Branch half;
            half.rect = childSplit->Cover();
            half.child = childSplit;
            return AddBranch(half, node, split);
        }
        return AddBranch(branch, node, split);
    }

    bool AddBranch(const Branch& branch, Node* node, Node** split)
    {
        if (node->count < MaxBranches) {
            node->Set(node->count++, branch);
            Placed(branch, node);
            return false;
        }
        *split = SplitNode(node, branch);
        return true;
    }

    // The quadratic split of a full node and one more branch into node and a
    // new node of the same level.
    Node* SplitNode(Node* node, const Branch& extra)
    {
        constexpr int kTotal = MaxBranches + 1;
        Branch buffer[kTotal];
        for (int i = 0; i < MaxBranches; ++i) buffer[i] = node->Get(i);
        buffer[MaxBranches] = extra;

        int group[kTotal];
        int count[2] = {0, 0};
        RTreeRect cover[2];
        float area[2] = {0.0f, 0.0f};
        float branchArea[kTotal];
        for (int i = 0; i < kTotal; ++i) {
            group[i] = -1;
            branchArea[i] = RTreeRect_Area(buffer[i].rect);
        }
        auto classify = [&](int index, int g) {
            group[index] = g;
            cover[g] = count[g] == 0 ? buffer[index].rect : RTreeRect_Combine(cover[g], buffer[index].rect);
            area[g] = RTreeRect_Area(cover[g]);
            ++count[g];
        };

        // Seeds: the pair whose cover wastes the most area.
        RTreeRect all = buffer[0].rect;
        for (int i = 1; i < kTotal; ++i) all = RTreeRect_Combine(all, buffer[i].rect);
        float worst = -RTreeRect_Area(all) - 1.0f;
        int seed0 = 0, seed1 = 1;
        for (int a = 0; a < kTotal - 1; ++a) {
            for (int b = a + 1; b < kTotal; ++b) {
                const float waste = RTreeRect_Area(RTreeRect_Combine(buffer[a].rect, buffer[b].rect)) - branchArea[a] - branchArea[b];
                if (waste > worst) {
                    worst = waste;
                    seed0 = a;
                    seed1 = b;
                }
            }
        }
        classify(seed0, 0);
        classify(seed1, 1);

        while (count[0] + count[1] < kTotal && count[0] < kTotal - MinBranches && count[1] < kTotal - MinBranches) {
            float biggest = -1.0f;
            int chosen = -1, better = 0;
            for (int i = 0; i < kTotal; ++i) {
                if (group[i] != -1) continue;
                const float growth0 = RTreeRect_Area(RTreeRect_Combine(buffer[i].rect, cover[0])) - area[0];
                const float growth1 = RTreeRect_Area(RTreeRect_Combine(buffer[i].rect, cover[1])) - area[1];
                float diff = growth1 - growth0;
                int g = 0;
                if (diff < 0.0f) {
                    g = 1;
                    diff = -diff;
                }
                if (diff > biggest) {
                    biggest = diff;
                    chosen = i;
                    better = g;
                } else if (diff == biggest && count[g] < count[better]) {
                    chosen = i;
                    better = g;
                }
            }
            classify(chosen, better);
        }
        if (count[0] + count[1] < kTotal) {
            const int rest = count[0] >= kTotal - MinBranches ? 1 : 0;
            for (int i = 0; i < kTotal; ++i) {
                if (group[i] == -1) classify(i, rest);
            }
        }

        Node* other = AllocNode(node->level);
        node->count = 0;
        for (int i = 0; i < kTotal; ++i) {
            Node* target = group[i] == 0 ? node : other;
            target->Set(target->count++, buffer[i]);
            Placed(buffer[i], target);
        }
        return other;
    }

    // A branch now lies in node: its child's parent, or its entry's leaf.
    static void Placed(const Branch& branch, Node* node)
    {
        if (node->level > 0) {
            branch.child->parent = node;
        } else if constexpr (RTreeLocatedEntry<T>) {
            RTree_LeafOf(branch.entry) = node;
        }
    }

    static void DisconnectBranch(Node* node, int index)
    {
        const int last = node->count - 1;
        node->SetRect(index, node->Rect(last));
        if (node->level > 0) node->payload.child[index] = node->payload.child[last];
        else node->payload.entry[index] = node->payload.entry[last];
        --node->count;
    }

    // Removes the entry from the leaves under rect; nodes left underfull are
    // taken out and their branches inserted again at their own level.
    bool RemoveUnder(const RTreeRect& rect, T entry)
    {
        if (!RemoveFrom(rect, entry, m_root, m_eliminated)) return false;
        Reinsert(m_eliminated);
        return true;
    }

    // The eliminated nodes' branches go back in at their levels; a root
    // left with one child that is not a leaf gives way to it.
    void Reinsert(std::vector<Node*>& eliminated)
    {
        for (Node* node : eliminated) {
            for (int i = 0; i < node->count; ++i) InsertBranch(node->Get(i), node->level);
            FreeNode(node);
        }
        eliminated.clear();
        if (m_root->count == 1 && m_root->level > 0) {
            Node* child = m_root->payload.child[0];
            FreeNode(m_root);
            child->parent = nullptr;
            m_root = child;
        }
    }

    // Removal from the leaf the entry was last placed in, climbing to the
    // root as the descent would unwind: each node on the way either gets
    // its branch's cover brought up to date or, underfull, is taken out.
    // Once a node keeps enough branches and its cover is what its branch
    // already says, nothing above it changes and the climb ends. False when
    // the entry is not found there.
    bool RemoveLocated(T entry)
    {
        Node* leaf = static_cast<Node*>(const_cast<void*>(RTree_LeafOf(entry)));
        if (leaf == nullptr || !OwnsNode(leaf) || leaf->level != 0) return false;
        int at = -1;
        for (int i = 0; i < leaf->count; ++i) {
            if (leaf->payload.entry[i] == entry) at = i;
        }
        if (at < 0) return false;
        DisconnectBranch(leaf, at);
        RTree_LeafOf(entry) = nullptr;
        for (Node* node = leaf; node != m_root;) {
            Node* parent = node->parent;
            int slot = 0;
            while (parent->payload.child[slot] != node) ++slot;
            if (node->count >= MinBranches) {
                const RTreeRect cover = node->Cover();
                if (cover == parent->Rect(slot)) break;
                parent->SetRect(slot, cover);
            } else {
                m_eliminated.push_back(node);
                DisconnectBranch(parent, slot);
            }
            node = parent;
        }
        Reinsert(m_eliminated);
        return true;
    }

    // Whether node is one of the pool's nodes in use (a stale leaf pointer
    // from another tree must not be followed).
    bool OwnsNode(const Node* node) const
    {
        const auto address = reinterpret_cast<uintptr_t>(node);
        for (const auto& block : m_blocks) {
            const auto first = reinterpret_cast<uintptr_t>(block.get());
            if (address >= first && address < first + sizeof(Node) * kBlockNodes) return node->count > 0 || node == m_root;
        }
        return false;
    }

    bool RemoveFrom(const RTreeRect& rect, T entry, Node* node, std::vector<Node*>& eliminated)
    {
        if (node->level == 0) {
            for (int i = 0; i < node->count; ++i) {
                if (node->payload.entry[i] == entry) {
                    DisconnectBranch(node, i);
                    if constexpr (RTreeLocatedEntry<T>) RTree_LeafOf(entry) = nullptr;
                    return true;
                }
            }
            return false;
        }
        for (int i = 0; i < node->count; ++i) {
            if (!RTreeRect_Overlap(rect, node->Rect(i))) continue;
            Node* child = node->payload.child[i];
            if (!RemoveFrom(rect, entry, child, eliminated)) continue;
            if (child->count >= MinBranches) {
                node->SetRect(i, child->Cover());
            } else {
                eliminated.push_back(child);
                DisconnectBranch(node, i);
            }
            return true;
        }
        return false;
    }

    // The rectangle search: every branch of a node tested at once, the hits
    // taken in branch order.
    template <typename Visit>
    static bool SearchRect(const Node* node, const RTreeRect& rect, Visit& visit, int& found)
    {
        unsigned mask = node->OverlapMask(rect);
        if (node->level > 0) {
            // Every child to be searched is asked for at once, so their
            // fetches overlap.
            for (unsigned ahead = mask; ahead != 0; ahead &= ahead - 1) {
                const auto* child = reinterpret_cast<const char*>(node->payload.child[__builtin_ctz(ahead)]);
                for (size_t line = 0; line < sizeof(Node); line += 64) __builtin_prefetch(child + line);
            }
            while (mask != 0) {
                const int i = __builtin_ctz(mask);
                mask &= mask - 1;
                if (!SearchRect(node->payload.child[i], rect, visit, found)) return false;
            }
            return true;
        }
        while (mask != 0) {
            const int i = __builtin_ctz(mask);
            mask &= mask - 1;
            ++found;
            if (!visit(node->payload.entry[i])) return false;
        }
        return true;
    }

    template <typename Accept, typename Visit>
    static bool SearchNode(const Node* node, Accept& accept, Visit& visit, int& found)
    {
        for (int i = 0; i < node->count; ++i) {
            if (!accept(node->Rect(i))) continue;
            if (node->level > 0) {
                if (!SearchNode(node->payload.child[i], accept, visit, found)) return false;
            } else {
                ++found;
                if (!visit(node->payload.entry[i])) return false;
            }
        }
        return true;
    }

    // The node's leaf depth, or -1 when an invariant is broken below it.
    int CheckNode(const Node* node, bool root) const
    {
        if (node->count > MaxBranches || (!root && node->count < MinBranches)) return -1;
        if (root && node->level > 0 && node->count < 2) return -1;
        if (node->level == 0) return 0;
        for (int i = 0; i < node->count; ++i) {
            const Node* child = node->payload.child[i];
            if (child == nullptr || child->level != node->level - 1 || child->count == 0 || child->parent != node) return -1;
            if (!(child->Cover() == node->Rect(i))) return -1;
            if (CheckNode(child, false) < 0) return -1;
        }
        return node->level;
    }

    Node* m_root = nullptr;
    Node* m_free = nullptr;
    std::vector<Node*> m_eliminated;
    std::vector<std::unique_ptr<Node[]>> m_blocks;
    int m_blockUsed = 0;
    int m_liveNodes = 0;
    int m_entryCount = 0;
};
