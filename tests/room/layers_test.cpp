/*
 * Checks the layer lists of a room on their own, with rooms built in code and no game loaded.
 * Layers are kept sorted by depth and hold lists of elements; both are found by id, and a dynamic
 * layer lives only as long as it has elements. The tests change the lists through the Layer_ calls
 * and then read the order back by following the links. The record pool and the highest room data
 * id are shared by all rooms, so the tests that use them compare with values read at the time or
 * set a lower bound.
 */
#include "runner/room/layers.h"

#include <gtest/gtest.h>

#include <vector>

#include "runner/room/room.h"

namespace {

// Follows the links from the first layer, so the result is the real list order and not the order
// of creation or of ids.
std::vector<int32_t> LayerIds(CRoom& room)
{
    std::vector<int32_t> ids;
    for (CLayer* l = room.m_layers.m_layers.m_first; l != nullptr; l = l->m_next) ids.push_back(l->m_id);
    return ids;
}

std::vector<int32_t> ElementIds(CLayer* layer)
{
    std::vector<int32_t> ids;
    for (CLayerElementBase* e = layer->m_elements.m_first; e != nullptr; e = e->m_next) ids.push_back(e->m_id);
    return ids;
}

}  // namespace

TEST(Layers, InsertByDepthKeepsAscendingDepthAndInsertionOrderAmongEquals)
{
    CRoom room;
    CLayer* a = Layer_Create(&room, 100, "A");
    CLayer* b = Layer_Create(&room, -5, "B");
    CLayer* c = Layer_Create(&room, 100, "C");
    CLayer* d = Layer_Create(&room, 50, nullptr);
    // The layers were created at 100, -5, 100 and 50, and the list reads -5, 50, 100, 100.
    EXPECT_EQ(LayerIds(room), (std::vector<int32_t>{b->m_id, d->m_id, a->m_id, c->m_id}))
        << "the newer of two layers at depth 100 comes after the older";
    EXPECT_EQ(Layer_GetById(&room, c->m_id), c);
    EXPECT_EQ(Layer_FindByName(&room, "c"), c) << "names compare without case";
    EXPECT_EQ(Layer_FindByName(&room, nullptr), nullptr);
    // Of the two layers at depth 100 the search returns the one nearer the front, which is the
    // older.
    EXPECT_EQ(Layer_FindAtDepth(&room, 100, false), a);
    EXPECT_EQ(Layer_FindAtDepth(&room, 100, true), nullptr) << "no dynamic layer at 100";
    EXPECT_EQ(Layer_GetById(nullptr, a->m_id), nullptr);
}

TEST(Layers, SetDepthMovesInFrontOfEqualsWhenSmallerAndBehindThemWhenGreater)
{
    CRoom room;
    CLayer* l10 = Layer_Create(&room, 10, "ten");
    CLayer* l20 = Layer_Create(&room, 20, "twenty");
    CLayer* l30 = Layer_Create(&room, 30, "thirty");
    // Going from 30 to 10 is a move to a smaller depth, so the layer lands in front of the one
    // already at 10. The next call takes it from 10 up to 20, and there it lands behind its equal.
    Layer_SetDepth(&room, l30, 10, false);
    EXPECT_EQ(LayerIds(room), (std::vector<int32_t>{l30->m_id, l10->m_id, l20->m_id}));
    Layer_SetDepth(&room, l30, 20, false);
    EXPECT_EQ(LayerIds(room), (std::vector<int32_t>{l10->m_id, l20->m_id, l30->m_id}));
    Layer_SetDepth(&room, l10, 99, false);
    EXPECT_EQ(LayerIds(room), (std::vector<int32_t>{l20->m_id, l30->m_id, l10->m_id}));
    EXPECT_EQ(l10->m_depth, 99);
}

TEST(Layers, MergingDynamicLayersLeavesOneLayerWithBothElementLists)
{
    CRoom room;
    CLayer* mover = Layer_CreateAtDepth(&room, 5);
    CLayer* target = Layer_CreateAtDepth(&room, 8);
    const int32_t moverElement = Layer_AddElement(&room, mover, Layer_NewSpriteElement(), false);
    const int32_t targetElement = Layer_AddElement(&room, target, Layer_NewSpriteElement(), false);
    // The id is copied out before the merge, because the merged layer is gone afterwards and must
    // not be read.
    const int32_t moverId = mover->m_id;
    // The last argument allows merging. Both layers are dynamic and both are now at depth 8, so
    // the mover's element is handed to the target and the mover disappears.
    Layer_SetDepth(&room, mover, 8, true);
    EXPECT_EQ(Layer_GetById(&room, moverId), nullptr) << "the merged layer's id names nothing";
    EXPECT_EQ(LayerIds(room), (std::vector<int32_t>{target->m_id}));
    EXPECT_EQ(ElementIds(target), (std::vector<int32_t>{targetElement, moverElement})) << "the mover's elements come last";
    CLayer* owner = nullptr;
    // The lookup also reports the owning layer, which shows that the moved element now belongs to
    // the target and kept its id.
    ASSERT_NE(Layer_GetElementById(&room, moverElement, &owner), nullptr);
    EXPECT_EQ(owner, target);

    CLayer* named = Layer_Create(&room, 3, "named");
    // Merging is allowed here too and a dynamic layer waits at depth 8, but a named layer stays a
    // layer of its own.
    Layer_SetDepth(&room, named, 8, true);
    EXPECT_NE(Layer_GetById(&room, named->m_id), nullptr) << "a named layer never merges";
}

TEST(Layers, ElementIdsAreLookedUpThroughTheMapAndAStaleIdFindsNothing)
{
    CRoom room;
    CLayer* layer = Layer_Create(&room, 0, "L");
    const int32_t first = Layer_AddElement(&room, layer, Layer_NewSpriteElement(), false);
    const int32_t second = Layer_AddElement(&room, layer, Layer_NewTileElement(), false);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(ElementIds(layer), (std::vector<int32_t>{second, first})) << "a new element goes to the front";
    ASSERT_NE(Layer_GetElementById(&room, first, nullptr), nullptr) << "fills the last-element cache";
    // The lookup just above matters: it makes the removed element the one looked up last, so a
    // cache that was not cleared would still answer for it.
    Layer_RemoveElementById(&room, first, true, false);
    EXPECT_EQ(Layer_GetElementById(&room, first, nullptr), nullptr) << "the cache forgets a removed element";
    EXPECT_EQ(Layer_GetElementById(&room, -1, nullptr), nullptr);
    // This search looks through one layer's own list, while Layer_GetElementById searches the
    // whole room.
    EXPECT_EQ(Layer_FindElementById(layer, second)->m_type, eLayerElementType_Tile);
    EXPECT_NE(Layer_GetById(&room, layer->m_id), nullptr) << "a named layer stays when emptied";
    Layer_RemoveElementById(&room, second, true, false);
    EXPECT_EQ(layer->m_elements.m_count, 0);
}

TEST(Layers, EmptiedDynamicLayerIsDestroyedAndDestroyForgetsItsElements)
{
    CRoom room;
    // The last argument lets the call create a dynamic layer when the room has none at depth 40;
    // with false, as used further down, it returns -1 instead.
    const int32_t element = Layer_AddElementAtDepth(&room, 40, Layer_NewSpriteElement(), false, true);
    CLayer* dynamic = nullptr;
    ASSERT_NE(Layer_GetElementById(&room, element, &dynamic), nullptr);
    ASSERT_TRUE(dynamic->m_dynamic);
    const int32_t dynamicId = dynamic->m_id;
    // Removing the only element takes the dynamic layer with it, so only the id saved above may be
    // used from here on.
    Layer_RemoveElementById(&room, element, true, false);
    EXPECT_EQ(Layer_GetById(&room, dynamicId), nullptr);
    EXPECT_EQ(Layer_AddElementAtDepth(&room, 41, Layer_NewSpriteElement(), false, false), -1)
        << "without create there must be a layer at the depth";

    CLayer* named = Layer_Create(&room, 1, "N");
    const int32_t kept = Layer_AddElement(&room, named, Layer_NewBackgroundElement(), false);
    // Destroying a layer that still holds an element must also make that element's id unknown to
    // the room.
    Layer_Destroy(&room, named->m_id);
    EXPECT_EQ(Layer_GetElementById(&room, kept, nullptr), nullptr);
    EXPECT_TRUE(room.m_layers.m_layers.m_count == 0);
}

TEST(Layers, RunTimeLayerIdsStartAboveTheHighestRoomDataId)
{
    CRoom room;
    // Taking the larger value never lowers the global, which could otherwise let ids already used
    // by room data be handed out again.
    g_LayerHighestRoomDataId = std::max(g_LayerHighestRoomDataId, 1000);
    CLayer* layer = Layer_Create(&room, 0, nullptr);
    EXPECT_GT(layer->m_id, 1000);
    EXPECT_EQ(Layer_Create(&room, 0, nullptr)->m_id, layer->m_id + 1);
}

TEST(Layers, PoolsGrowByDoublingAndReuseGivenBackRecords)
{
    Layer_InitPools();
    // The pool may already have grown in earlier tests, so what follows is measured from this
    // starting size.
    const int start = Layer_LayerPoolAllocated();
    CRoom room;
    std::vector<CLayer*> taken;
    // Empty the pool's free records first, then watch it grow.
    while (Layer_LayerPoolAllocated() == start) taken.push_back(Layer_Create(&room, 0, nullptr));
    // The layer that ended the loop caused this growth and took the first of the new records.
    const int grown = Layer_LayerPoolAllocated() - start;
    // One more layer is made than the new records left can serve, which forces exactly one further
    // growth. If the first growth was 8, one is used and 7 are free, so the eighth layer makes the
    // pool grow by 16, and 8 + 16 = 24 records were added in all.
    for (int i = 0; i < grown; ++i) taken.push_back(Layer_Create(&room, 0, nullptr));
    EXPECT_EQ(Layer_LayerPoolAllocated() - start, grown + 2 * grown) << "each growth doubles the last";
    const int before = Layer_LayerPoolAllocated();
    for (CLayer* l : taken) Layer_Destroy(&room, l->m_id);
    // As many layers are made as were just destroyed, so the records given back are enough and the
    // pool must keep its size.
    for (size_t i = 0; i < taken.size(); ++i) Layer_Create(&room, 0, nullptr);
    EXPECT_EQ(Layer_LayerPoolAllocated(), before) << "given-back records are reused";
}

TEST(Layers, MoveElementRelinksAtTheFrontOfTheTarget)
{
    CRoom room;
    CLayer* from = Layer_Create(&room, 0, "from");
    CLayer* to = Layer_Create(&room, 1, "to");
    const int32_t kept = Layer_AddElement(&room, to, Layer_NewSpriteElement(), false);
    const int32_t moved = Layer_AddElement(&room, from, Layer_NewSpriteElement(), false);
    // The element leaves its old layer's list and goes in front of the one already on the target,
    // keeping its id.
    Layer_MoveElement(&room, Layer_GetElementById(&room, moved, nullptr), to);
    EXPECT_EQ(ElementIds(to), (std::vector<int32_t>{moved, kept}));
    EXPECT_EQ(from->m_elements.m_count, 0);
}
