/*
 * Checks the R-tree by running long seeded random sequences of inserts, removals and searches and
 * comparing the result with something simpler. A std::map searched by brute force says which
 * entries a query must report, and a plain reference tree says which nodes must exist and in what
 * order. Small hand-made trees pin down splitting, reinsertion, stale hints and extreme
 * coordinates. Layout and ReferenceLayout flatten a tree to a list of numbers, so two trees can be
 * compared with one equality test.
 */
#include "runner/object/rtree.h"

#include "tests/object/rtree_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

using Tree = RTree<int>;

// The edges go in as minX, minY, maxX, maxY, and both ends belong to the rectangle: equal corners
// make a single point that can still be hit.
RTreeRect Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { return RTreeRect{x1, y1, x2, y2}; }

// Collects into a set, so the order of the reports is lost here; the tests that care about order
// gather into vectors instead.
std::set<int> Found(const Tree& tree, const RTreeRect& query)
{
    std::set<int> found;
    const int count = tree.Search(query, [&found](int entry) {
        found.insert(entry);
        return true;
    });
    // A set swallows duplicates, so an entry reported twice makes the returned count larger than
    // the set and fails here.
    EXPECT_EQ(count, static_cast<int>(found.size())) << "each entry is reported once";
    return found;
}

// The model: every entry and its rectangle, searched by brute force.
std::set<int> ModelFound(const std::map<int, RTreeRect>& model, const RTreeRect& query)
{
    std::set<int> found;
    for (const auto& [entry, rect] : model) {
        if (RTreeRect_Overlap(rect, query)) found.insert(entry);
    }
    return found;
}

// The near corner lies within the world, but the far one may pass its edge: with world 500 and
// largest 60, coordinates run from -500 to 560. Sizes start at 0, so points and lines occur, and a
// minimum is never above its maximum.
RTreeRect RandomRect(std::mt19937& random, int32_t world, int32_t largest)
{
    std::uniform_int_distribution<int32_t> at(-world, world);
    std::uniform_int_distribution<int32_t> size(0, largest);
    const int32_t x = at(random), y = at(random);
    return Rect(x, y, x + size(random), y + size(random));
}

TEST(RTreeTest, RandomInsertsRemovesAndSearchesAgreeWithABruteForceModel)
{
    for (const unsigned seed : {1u, 7u, 2024u}) {
        std::mt19937 random(seed);
        Tree tree;
        std::map<int, RTreeRect> model;
        int nextEntry = 0;
        for (int step = 0; step < 3000; ++step) {
            const int action = std::uniform_int_distribution<int>(0, 9)(random);
            // Six actions in ten insert, two remove and two search, so the tree grows over the
            // run. An empty model forces an insert, which also keeps model.size() - 1 below from
            // wrapping around.
            if (action < 6 || model.empty()) {
                const RTreeRect rect = RandomRect(random, 500, 60);
                tree.Insert(rect, nextEntry);
                model[nextEntry++] = rect;
            } else if (action < 8) {
                auto it = model.begin();
                std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(random));
                // The model gives up its entry only after this line, because both the arguments
                // and the failure message still read through the iterator.
                ASSERT_TRUE(tree.Remove(it->second, it->first)) << "entry " << it->first << " should be removable";
                model.erase(it);
            } else {
                const RTreeRect query = RandomRect(random, 500, 200);
                ASSERT_EQ(Found(tree, query), ModelFound(model, query)) << "seed " << seed << ", step " << step;
            }
            ASSERT_EQ(tree.EntryCount(), static_cast<int>(model.size()));
            ASSERT_TRUE(tree.IsConsistent()) << "the node invariants hold after step " << step << " (seed " << seed << ")";
        }
        // Rectangles reach from -500 to 560 at the furthest, so this query covers them all and the
        // final comparison takes in the whole contents.
        const RTreeRect everything = Rect(-1000, -1000, 1000, 1000);
        EXPECT_EQ(Found(tree, everything), ModelFound(model, everything));
    }
}

// With a single entry the hit table tests the overlap rule alone; the entries added afterwards
// give the early stop a tree of several nodes to unwind from.
TEST(RTreeTest, SearchIsClosedOnEveryEdgeAndStopsWhenTheVisitorSaysSo)
{
    Tree tree;
    tree.Insert(Rect(10, 10, 20, 20), 1);
    struct Case {
        RTreeRect query;
        bool hit;
    } cases[] = {
        {Rect(20, 20, 30, 30), true},   // corners touch
        {Rect(0, 0, 10, 10), true},
        {Rect(21, 10, 30, 20), false},  // one pixel right of the right edge
        {Rect(10, 0, 20, 9), false},    // one pixel above
        {Rect(15, 15, 15, 15), true},   // a point inside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Found(tree, c.query).count(1) == 1, c.hit)
            << "query (" << c.query.minX << ", " << c.query.minY << ")-(" << c.query.maxX << ", " << c.query.maxY << ")";
    }

    // These 39 boxes all contain the query used below, while entry 1, starting at 10, does not. A
    // search that ignored the visitor's answer would therefore report 39.
    for (int i = 2; i <= 40; ++i) tree.Insert(Rect(0, 0, 100, 100), i);
    int visited = 0;
    // The visitor answers true, true, false. The visit that answers false is counted too, hence 3
    // and not 2.
    const int reported = tree.Search(Rect(0, 0, 1, 1), [&visited](int) { return ++visited < 3; });
    EXPECT_EQ(visited, 3) << "the third visit answers false and ends the search";
    EXPECT_EQ(reported, 3);
    // The same rule through the plain function pointer form: the lambda captures nothing, so it
    // converts to a pointer, and its counter travels through the context argument. The fifth call
    // answers false, giving 5.
    bool (*callback)(int, void*) = [](int, void* context) { return ++*static_cast<int*>(context) < 5; };
    int calls = 0;
    EXPECT_EQ(tree.Search(Rect(0, 0, 1, 1), callback, &calls), 5);
}

TEST(RTreeTest, ASeventhBranchSplitsTheRootLeafByTheQuadraticRule)
{
    Tree tree;
    // Four boxes near the origin, three far away: the seeds are the pair that
    // wastes the most area (entries 0 and 6) and each box joins its cluster.
    const RTreeRect rects[] = {Rect(0, 0, 2, 2),       Rect(3, 0, 5, 2),       Rect(0, 3, 2, 5),  Rect(3, 3, 5, 5),
                               Rect(100, 100, 102, 102), Rect(103, 100, 105, 102), Rect(100, 103, 102, 105)};
    for (int i = 0; i < 6; ++i) tree.Insert(rects[i], i);
    EXPECT_EQ(tree.RootLevel(), 0) << "six branches fit in one leaf";
    tree.Insert(rects[6], 6);
    ASSERT_EQ(tree.RootLevel(), 1) << "the seventh splits the root, and a new root holds the halves";
    ASSERT_EQ(tree.Root()->count, 2);
    std::vector<std::set<int>> halves;
    for (int i = 0; i < 2; ++i) {
        std::set<int> entries;
        const auto* leaf = tree.Root()->Child(i);
        for (int j = 0; j < leaf->count; ++j) entries.insert(leaf->Entry(j));
        halves.push_back(entries);
    }
    // The test does not fix which half lands in which branch. Sets compare by their smallest
    // differing element, so sorting puts the half with entry 0 first.
    std::sort(halves.begin(), halves.end());
    EXPECT_EQ(halves, (std::vector<std::set<int>>{{0, 1, 2, 3}, {4, 5, 6}}));
    // The four near boxes together span (0, 0)-(5, 5). Either branch may hold them, so one exact
    // match is enough.
    EXPECT_EQ(tree.Root()->Rect(0) == Rect(0, 0, 5, 5) || tree.Root()->Rect(1) == Rect(0, 0, 5, 5), true)
        << "the parent's branch covers its child exactly";
    EXPECT_TRUE(tree.IsConsistent());
}

// Starts from the same seven boxes as the split test, so the near leaf holds entries 0 to 3 and
// the far leaf 4 to 6.
TEST(RTreeTest, AnUnderfullLeafIsReinsertedAndASingleChildRootCollapses)
{
    Tree tree;
    const RTreeRect rects[] = {Rect(0, 0, 2, 2),       Rect(3, 0, 5, 2),       Rect(0, 3, 2, 5),  Rect(3, 3, 5, 5),
                               Rect(100, 100, 102, 102), Rect(103, 100, 105, 102), Rect(100, 103, 102, 105)};
    for (int i = 0; i < 7; ++i) tree.Insert(rects[i], i);
    ASSERT_EQ(tree.RootLevel(), 1);
    ASSERT_TRUE(tree.Remove(rects[4], 4));
    EXPECT_EQ(tree.RootLevel(), 1) << "the far leaf still holds two branches";
    ASSERT_TRUE(tree.Remove(rects[5], 5));
    // The near leaf has four entries and takes entry 6 as its fifth. That is within the six a leaf
    // can hold, so the reinsertion does not split it again and one node remains.
    EXPECT_EQ(tree.RootLevel(), 0) << "the far leaf fell to one branch: it is dissolved, its entry goes to the other "
                                      "leaf and the root with one child is replaced by that child";
    EXPECT_EQ(Found(tree, rects[6]), std::set<int>{6}) << "the reinserted entry is still found";
    EXPECT_EQ(tree.NodeCount(), 1);
    EXPECT_TRUE(tree.IsConsistent());
}

// The rectangle passed to Remove is a hint about where to look, not a condition the entry must
// meet.
TEST(RTreeTest, RemovingUnderAStaleRectangleRetriesWithTheWholeTree)
{
    Tree tree;
    for (int i = 0; i < 50; ++i) tree.Insert(Rect(i * 10, 0, i * 10 + 5, 5), i);
    EXPECT_TRUE(tree.Remove(Rect(-500, -500, -400, -400), 17)) << "the entry is found although the rectangle misses it";
    // Entry 16 ends at x 165 and entry 18 starts at 180, so only entry 17 could answer this query,
    // and an empty result proves it is gone.
    EXPECT_EQ(Found(tree, Rect(170, 0, 175, 5)), std::set<int>{});
    EXPECT_FALSE(tree.Remove(Rect(170, 0, 175, 5), 17)) << "an entry the tree does not hold is refused";
    // Stays at 50 - 1: the refused second removal must not lower the count.
    EXPECT_EQ(tree.EntryCount(), 49);
    EXPECT_TRUE(tree.IsConsistent());
}

TEST(RTreeTest, TheNodePoolReusesFreedNodesBeforeTakingANewBlock)
{
    Tree tree;
    EXPECT_EQ(tree.BlockCount(), 1);
    std::vector<RTreeRect> rects;
    std::mt19937 random(99);
    for (int i = 0; i < 5000; ++i) {
        rects.push_back(RandomRect(random, 20000, 30));
        tree.Insert(rects.back(), i);
    }
    // Read while the tree is full, before the removals, so the refill is held to what the first
    // fill needed.
    const int blocks = tree.BlockCount();
    const int nodes = tree.NodeCount();
    EXPECT_GT(nodes, Tree::kBlockNodes) << "5000 entries need more than one block of nodes";
    EXPECT_GE(blocks * Tree::kBlockNodes, nodes);
    EXPECT_GE(blocks, 2);
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(tree.Remove(rects[static_cast<size_t>(i)], i));
    EXPECT_EQ(tree.NodeCount(), 1) << "an empty tree keeps only its root leaf";
    EXPECT_EQ(tree.RootLevel(), 0);
    for (int i = 0; i < 5000; ++i) tree.Insert(rects[static_cast<size_t>(i)], i);
    EXPECT_EQ(tree.BlockCount(), blocks) << "refilling the tree takes its nodes from the free list, not from new blocks";
    EXPECT_TRUE(tree.IsConsistent());
}

// The first box has sides of 4294967295, more than a 32-bit signed subtraction can hold, so size
// and growth sums done in int32_t would overflow here.
TEST(RTreeTest, RectanglesSpanningTheWholeIntegerRangeAreHandled)
{
    Tree tree;
    tree.Insert(Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), 1);
    for (int i = 2; i < 20; ++i) tree.Insert(Rect(i, i, i + 1, i + 1), i);
    tree.Insert(Rect(INT32_MAX - 1, INT32_MIN, INT32_MAX, INT32_MIN + 1), 20);
    // Entry i covers i to i + 1 on both axes, so the point (5, 5) touches the far corner of 4 and
    // the near corner of 5, besides lying in entry 1.
    EXPECT_EQ(Found(tree, Rect(5, 5, 5, 5)), (std::set<int>{1, 4, 5}));
    EXPECT_EQ(Found(tree, Rect(INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN)), (std::set<int>{1, 20}));
    // The point given lies inside entry 1's box but is far from equal to it; the entry is what
    // identifies the branch to remove.
    EXPECT_TRUE(tree.Remove(Rect(0, 0, 0, 0), 1));
    EXPECT_TRUE(tree.IsConsistent());
}

// An entry that is told its leaf, as the collision stage's records are.
struct LocatedEntry {
    int id = 0;
    // The tree sets this on insertion and clears it on removal; the tests write it themselves only
    // to make it stale.
    const void* rtreeLeaf = nullptr;
};

// The tree written out depth first: each node's level and count, each
// branch's rectangle and, in leaves, its entry.
template <typename TreeType, typename Id>
std::vector<int64_t> Layout(const TreeType& tree, Id&& id)
{
    // Level and count come before the branches, so the list can be read back in only one way and
    // equal lists mean equal trees. A root leaf holding entry 7 at (0, 0)-(2, 2) gives 0, 1, 0, 0,
    // 2, 2, 7; an empty one gives 0, 0.
    std::vector<int64_t> out;
    // A lambda cannot name itself, so it receives itself as self. The return type must be written
    // out, since it could not be deduced before the recursive call uses it.
    auto walk = [&](auto&& self, const typename TreeType::Node* node) -> void {
        out.push_back(node->level);
        out.push_back(node->count);
        for (int i = 0; i < node->count; ++i) {
            const RTreeRect rect = node->Rect(i);
            for (const int64_t v : {rect.minX, rect.minY, rect.maxX, rect.maxY}) out.push_back(v);
            if (node->level > 0) self(self, node->Child(i));
            else out.push_back(id(node->Entry(i)));
        }
    };
    walk(walk, tree.Root());
    return out;
}

TEST(RTreeTest, RemovingAnEntryFromTheLeafItKnowsLeavesTheTreeADescentWouldHaveLeft)
{
    // Removal straight from the entry's leaf, climbing back up, must shape
    // the tree exactly as the descent from the root does: the order in which
    // a search reports entries follows that shape.
    for (const unsigned seed : {3u, 11u, 99u}) {
        std::mt19937 random(seed);
        Tree plain;
        RTree<LocatedEntry*> located;
        // The tree keeps raw pointers to these records. Holding them by unique_ptr keeps their
        // addresses fixed when the vector grows. Removed records stay in place, so an id remains
        // the index of its record.
        std::vector<std::unique_ptr<LocatedEntry>> entries;
        std::map<int, RTreeRect> model;
        for (int step = 0; step < 4000; ++step) {
            const int action = std::uniform_int_distribution<int>(0, 9)(random);
            if (action < 5 || model.empty()) {
                const RTreeRect rect = RandomRect(random, 300, 40);
                const int id = static_cast<int>(entries.size());
                entries.push_back(std::make_unique<LocatedEntry>(LocatedEntry{id, nullptr}));
                plain.Insert(rect, id);
                located.Insert(rect, entries.back().get());
                model[id] = rect;
            } else {
                auto it = model.begin();
                std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(random));
                ASSERT_TRUE(plain.Remove(it->second, it->first));
                ASSERT_TRUE(located.Remove(it->second, entries[static_cast<size_t>(it->first)].get()));
                EXPECT_EQ(entries[static_cast<size_t>(it->first)]->rtreeLeaf, nullptr);
                model.erase(it);
            }
            // Compared after each step, so a difference is reported at the operation that caused
            // it and not thousands of steps later.
            ASSERT_EQ(Layout(located, [](const LocatedEntry* e) { return e->id; }), Layout(plain, [](int e) { return e; }))
                << "seed " << seed << ", step " << step;
            ASSERT_TRUE(located.IsConsistent());
        }
        for (const auto& [id, rect] : model) {
            (void)rect;
            EXPECT_NE(entries[static_cast<size_t>(id)]->rtreeLeaf, nullptr) << "entry " << id << " knows its leaf";
        }
    }
}

TEST(RTreeTest, AnEntryWithAStaleLeafIsStillFoundAndRemoved)
{
    RTree<LocatedEntry*> tree;
    // Sized once and never grown, because the tree holds addresses of its elements.
    std::vector<LocatedEntry> entries(40);
    for (int i = 0; i < 40; ++i) {
        entries[static_cast<size_t>(i)].id = i;
        tree.Insert(Rect(i * 10, 0, i * 10 + 5, 5), &entries[static_cast<size_t>(i)]);
    }
    // A leaf pointer that names another leaf, or no node of this tree.
    entries[3].rtreeLeaf = entries[39].rtreeLeaf;
    EXPECT_TRUE(tree.Remove(Rect(30, 0, 35, 5), &entries[3]));
    int elsewhere = 0;
    entries[7].rtreeLeaf = &elsewhere;
    // The pointer now leads to a plain int, which must not be read as a node; the entry has to be
    // found some other way.
    EXPECT_TRUE(tree.Remove(Rect(70, 0, 75, 5), &entries[7]));
    EXPECT_FALSE(tree.Remove(Rect(70, 0, 75, 5), &entries[7])) << "an entry the tree no longer holds is refused";
    EXPECT_EQ(tree.EntryCount(), 38);
    EXPECT_TRUE(tree.IsConsistent());
}

// The reference tree written out as Layout writes the tree.
template <typename Reference>
std::vector<int64_t> ReferenceLayout(const Reference& tree)
{
    // Must push values in exactly the order Layout does, or equal trees would compare as
    // different.
    std::vector<int64_t> out;
    auto walk = [&](auto&& self, const typename Reference::Node* node) -> void {
        out.push_back(node->level);
        out.push_back(node->count);
        for (int i = 0; i < node->count; ++i) {
            const auto& branch = node->branches[i];
            for (const int64_t v : {branch.rect.minX, branch.rect.minY, branch.rect.maxX, branch.rect.maxY}) out.push_back(v);
            if (node->level > 0) self(self, branch.child);
            else out.push_back(branch.entry);
        }
    };
    walk(walk, tree.Root());
    return out;
}

TEST(RTreeTest, EveryOperationShapesTheTreeAsThePlainFormDoesNodeForNode)
{
    // Inserts, removals under the right and under stale rectangles, and
    // moves of an entry by a few pixels (the collision stage's common case),
    // in worlds from crowded to sparse; after every step the three trees
    // (plain entries, entries that know their leaf, and the plain reference)
    // must be the same node for node, and a search must report the same
    // entries in the same order.
    struct World {
        // Positions run from -side to side, so the width of the world is twice this.
        int32_t side;
        int32_t largest;
    };
    for (const World world : {World{40, 20}, World{300, 40}, World{5000, 16}}) {
        for (const unsigned seed : {5u, 17u, 4242u}) {
            std::mt19937 random(seed);
            ReferenceRTree<int> reference;
            Tree plain;
            RTree<LocatedEntry*> located;
            std::vector<std::unique_ptr<LocatedEntry>> entries;
            std::map<int, RTreeRect> model;
            std::uniform_int_distribution<int32_t> nudge(-3, 3);
            for (int step = 0; step < 3000; ++step) {
                const int action = std::uniform_int_distribution<int>(0, 9)(random);
                // Actions 0 to 3 insert, 4 to 6 move an entry, 7 and 8 remove one, and 9 searches
                // on every third step and otherwise removes. Ten steps thus add 4 entries and drop
                // about 2.7 on average, so the trees grow slowly.
                if (action < 4 || model.size() < 10) {
                    const RTreeRect rect = RandomRect(random, world.side, world.largest);
                    const int id = static_cast<int>(entries.size());
                    entries.push_back(std::make_unique<LocatedEntry>(LocatedEntry{id, nullptr}));
                    reference.Insert(rect, id);
                    plain.Insert(rect, id);
                    located.Insert(rect, entries.back().get());
                    model[id] = rect;
                } else if (action == 9 && step % 3 == 0) {
                    const RTreeRect query = RandomRect(random, world.side, world.largest * 4);
                    // Vectors, not sets: the order of the reports and any repeats are part of what
                    // is compared.
                    std::vector<int> want, gotPlain, gotLocated;
                    const int count = reference.Search(query, [&want](int e) { want.push_back(e); return true; });
                    plain.Search(query, [&gotPlain](int e) { gotPlain.push_back(e); return true; });
                    located.Search(query, [&gotLocated](const LocatedEntry* e) { gotLocated.push_back(e->id); return true; });
                    ASSERT_EQ(gotPlain, want) << "seed " << seed << ", step " << step;
                    ASSERT_EQ(gotLocated, want) << "seed " << seed << ", step " << step;
                    // Ties the reference itself to the brute-force model, so the three trees
                    // cannot pass by agreeing on a wrong answer.
                    ASSERT_EQ(count, static_cast<int>(ModelFound(model, query).size()));
                    continue;
                } else {
                    auto it = model.begin();
                    std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(random));
                    const int id = it->first;
                    LocatedEntry* entry = entries[static_cast<size_t>(id)].get();
                    // Now and then the rectangle given is a stale one.
                    const RTreeRect given = action == 8 ? RandomRect(random, world.side, world.largest) : it->second;
                    ASSERT_TRUE(reference.Remove(given, id));
                    ASSERT_TRUE(plain.Remove(given, id));
                    ASSERT_TRUE(located.Remove(given, entry));
                    // A move is a removal followed by an insert of the same entry. Both edges
                    // shift by the same amount, so the box keeps its size.
                    if (action < 7) {
                        RTreeRect moved = it->second;
                        const int32_t dx = nudge(random), dy = nudge(random);
                        moved = Rect(moved.minX + dx, moved.minY + dy, moved.maxX + dx, moved.maxY + dy);
                        reference.Insert(moved, id);
                        plain.Insert(moved, id);
                        located.Insert(moved, entry);
                        it->second = moved;
                    } else {
                        model.erase(it);
                    }
                }
                const std::vector<int64_t> want = ReferenceLayout(reference);
                ASSERT_EQ(Layout(plain, [](int e) { return e; }), want) << "seed " << seed << ", step " << step;
                ASSERT_EQ(Layout(located, [](const LocatedEntry* e) { return e->id; }), want) << "seed " << seed << ", step " << step;
                ASSERT_TRUE(plain.IsConsistent());
                ASSERT_TRUE(located.IsConsistent());
                // The layouts show only nodes reachable from the root; the count also catches a
                // node that was unlinked but never given back.
                ASSERT_EQ(plain.NodeCount(), reference.NodeCount());
            }
            for (const auto& [id, rect] : model) {
                (void)rect;
                ASSERT_NE(entries[static_cast<size_t>(id)]->rtreeLeaf, nullptr) << "entry " << id << " knows its leaf";
            }
        }
    }
}

}  // namespace
