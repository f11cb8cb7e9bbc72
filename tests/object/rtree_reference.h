#pragma once
// The R-tree in its plainest form: one array of branches a node, every cover
// walked again after each change, removal by a descent from the root (or a
// climb from a known leaf to the root). The tests hold the collision tree
// against it node for node.

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "runner/object/rtree.h"

inline bool ReferenceRect_Overlap(const RTreeRect& a, const RTreeRect& b) { return RTreeRect_Overlap(a, b); }
inline RTreeRect ReferenceRect_Combine(const RTreeRect& a, const RTreeRect& b)
{
    return RTreeRect{a.minX < b.minX ? a.minX : b.minX, a.minY < b.minY ? a.minY : b.minY,
                     a.maxX > b.maxX ? a.maxX : b.maxX, a.maxY > b.maxY ? a.maxY : b.maxY};
}
inline float ReferenceRect_Area(const RTreeRect& r)
{
    const auto w = static_cast<float>(static_cast<int64_t>(r.maxX) - r.minX);
    const auto h = static_cast<float>(static_cast<int64_t>(r.maxY) - r.minY);
    return w * h;
}

template <typename T, int MaxBranches = 6, int MinBranches = 2>
class ReferenceRTree {
    static_assert(MinBranches >= 1 && MinBranches * 2 <= MaxBranches + 1, "a split must be able to fill both halves");

public:
    static constexpr int kBlockNodes = 1024;

    struct Node;
    struct Branch {
        RTreeRect rect;
        Node* child = nullptr;
        T entry{};
    };
    struct Node {
        int count = 0;
        int level = 0;  // 0: a leaf
        Branch branches[MaxBranches];
        Node* nextFree = nullptr;
        Node* parent = nullptr;
    };

    ReferenceRTree() { m_root = AllocNode(0); }
    virtual ~ReferenceRTree() = default;
    ReferenceRTree(const ReferenceRTree&) = delete;
    ReferenceRTree& operator=(const ReferenceRTree&) = delete;

    void Insert(const RTreeRect& rect, T entry)
    {
        InsertBranch(Branch{rect, nullptr, entry}, 0);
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
        if (!RemoveUnder(rect, entry) && !(m_root->count > 0 && RemoveUnder(NodeCover(m_root), entry))) return false;
        --m_entryCount;
        return true;
    }

    // Calls visit(entry) for each entry whose rectangle overlaps rect; a
    // visitor that answers false ends the search. The number of entries
    // reported.
    template <typename Visit>
    int Search(const RTreeRect& rect, Visit&& visit) const
    {
        return SearchWhere([&rect](const RTreeRect& r) { return ReferenceRect_Overlap(r, rect); }, visit);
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

    static RTreeRect NodeCover(const Node* node)
    {
        RTreeRect cover = node->branches[0].rect;
        for (int i = 1; i < node->count; ++i) cover = ReferenceRect_Combine(cover, node->branches[i].rect);
        return cover;
    }

    // The branch needing the least enlargement to take rect; the smaller
    // area breaks a tie.
    static int PickBranch(const RTreeRect& rect, const Node* node)
    {
        int best = 0;
        float bestIncrease = 0.0f, bestArea = 0.0f;
        for (int i = 0; i < node->count; ++i) {
            const RTreeRect& current = node->branches[i].rect;
            const float area = ReferenceRect_Area(current);
            const float increase = ReferenceRect_Area(ReferenceRect_Combine(rect, current)) - area;
            if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
                best = i;
                bestIncrease = increase;
                bestArea = area;
            }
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
            root->branches[0] = Branch{NodeCover(m_root), m_root, T{}};
            root->branches[1] = Branch{NodeCover(split), split, T{}};
            root->count = 2;
            m_root->parent = root;
            split->parent = root;
            m_root = root;
        }
    }

    // True when node split; *split then receives its second half.
    bool InsertInto(const Branch& branch, Node* node, int level, Node** split)
    {
        if (node->level > level) {
            const int index = PickBranch(branch.rect, node);
            Node* child = node->branches[index].child;
            Node* childSplit = nullptr;
            const bool childWasSplit = InsertInto(branch, child, level, &childSplit);
            node->branches[index].rect = NodeCover(child);
            if (!childWasSplit) return false;
            return AddBranch(Branch{NodeCover(childSplit), childSplit, T{}}, node, split);
        }
        return AddBranch(branch, node, split);
    }

    bool AddBranch(const Branch& branch, Node* node, Node** split)
    {
        if (node->count < MaxBranches) {
            node->branches[node->count++] = branch;
            Placed(node->branches[node->count - 1], node);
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
        for (int i = 0; i < MaxBranches; ++i) buffer[i] = node->branches[i];
        buffer[MaxBranches] = extra;

        int group[kTotal];
        int count[2] = {0, 0};
        RTreeRect cover[2];
        float area[2] = {0.0f, 0.0f};
        float branchArea[kTotal];
        for (int i = 0; i < kTotal; ++i) {
            group[i] = -1;
            branchArea[i] = ReferenceRect_Area(buffer[i].rect);
        }
        auto classify = [&](int index, int g) {
            group[index] = g;
            cover[g] = count[g] == 0 ? buffer[index].rect : ReferenceRect_Combine(cover[g], buffer[index].rect);
            area[g] = ReferenceRect_Area(cover[g]);
            ++count[g];
        };

        // Seeds: the pair whose cover wastes the most area.
        RTreeRect all = buffer[0].rect;
        for (int i = 1; i < kTotal; ++i) all = ReferenceRect_Combine(all, buffer[i].rect);
        float worst = -ReferenceRect_Area(all) - 1.0f;
        int seed0 = 0, seed1 = 1;
        for (int a = 0; a < kTotal - 1; ++a) {
            for (int b = a + 1; b < kTotal; ++b) {
                const float waste = ReferenceRect_Area(ReferenceRect_Combine(buffer[a].rect, buffer[b].rect)) - branchArea[a] - branchArea[b];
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
                const float growth0 = ReferenceRect_Area(ReferenceRect_Combine(buffer[i].rect, cover[0])) - area[0];
                const float growth1 = ReferenceRect_Area(ReferenceRect_Combine(buffer[i].rect, cover[1])) - area[1];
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
            target->branches[target->count++] = buffer[i];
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
        node->branches[index] = node->branches[node->count - 1];
        --node->count;
    }

    // Removes the entry from the leaves under rect; nodes left underfull are
    // taken out and their branches inserted again at their own level.
    bool RemoveUnder(const RTreeRect& rect, T entry)
    {
        std::vector<Node*> eliminated;
        if (!RemoveFrom(rect, entry, m_root, eliminated)) return false;
        Reinsert(eliminated);
        return true;
    }

    // The eliminated nodes' branches go back in at their levels; a root
    // left with one child that is not a leaf gives way to it.
    void Reinsert(std::vector<Node*>& eliminated)
    {
        for (Node* node : eliminated) {
            for (int i = 0; i < node->count; ++i) InsertBranch(node->branches[i], node->level);
            FreeNode(node);
        }
        eliminated.clear();
        if (m_root->count == 1 && m_root->level > 0) {
            Node* child = m_root->branches[0].child;
            FreeNode(m_root);
            child->parent = nullptr;
            m_root = child;
        }
    }

    // Removal from the leaf the entry was last placed in, climbing to the
    // root as the descent would unwind: each node on the way either gets
    // its branch's cover brought up to date or, underfull, is taken out.
    // False when the entry is not found there.
    bool RemoveLocated(T entry)
    {
        Node* leaf = static_cast<Node*>(const_cast<void*>(RTree_LeafOf(entry)));
        if (leaf == nullptr || !OwnsNode(leaf) || leaf->level != 0) return false;
        int at = -1;
        for (int i = 0; i < leaf->count; ++i) {
            if (leaf->branches[i].entry == entry) at = i;
        }
        if (at < 0) return false;
        DisconnectBranch(leaf, at);
        RTree_LeafOf(entry) = nullptr;
        for (Node* node = leaf; node != m_root;) {
            Node* parent = node->parent;
            int slot = 0;
            while (parent->branches[slot].child != node) ++slot;
            if (node->count >= MinBranches) {
                parent->branches[slot].rect = NodeCover(node);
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
                if (node->branches[i].entry == entry) {
                    DisconnectBranch(node, i);
                    return true;
                }
            }
            return false;
        }
        for (int i = 0; i < node->count; ++i) {
            if (!ReferenceRect_Overlap(rect, node->branches[i].rect)) continue;
            Node* child = node->branches[i].child;
            if (!RemoveFrom(rect, entry, child, eliminated)) continue;
            if (child->count >= MinBranches) {
                node->branches[i].rect = NodeCover(child);
            } else {
                eliminated.push_back(child);
                DisconnectBranch(node, i);
            }
            return true;
        }
        return false;
    }

    template <typename Accept, typename Visit>
    static bool SearchNode(const Node* node, Accept& accept, Visit& visit, int& found)
    {
        for (int i = 0; i < node->count; ++i) {
            const Branch& branch = node->branches[i];
            if (!accept(branch.rect)) continue;
            if (node->level > 0) {
                if (!SearchNode(branch.child, accept, visit, found)) return false;
            } else {
                ++found;
                if (!visit(branch.entry)) return false;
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
            const Node* child = node->branches[i].child;
            if (child == nullptr || child->level != node->level - 1 || child->count == 0) return -1;
            if (!(NodeCover(child) == node->branches[i].rect)) return -1;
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
