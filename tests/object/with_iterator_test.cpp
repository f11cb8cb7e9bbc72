/*
 * Checks which instances a with statement visits, in what order, and what self and other are
 * during and after it. Most tests go through With and record each visit; one calls the iterator's
 * begin and end directly. The last test works on the ring, a linked list threaded through the
 * instances themselves that keeps each one at its latest addition.
 */
#include "runner/object/with_iterator.h"

#include "tests/object/fixture_game.h"

using namespace fixture;

namespace {

using WithTest = GameTest;

// The ids the body saw as self, and the other it saw each time.
struct Visits {
    std::vector<int32_t> selves;
    std::vector<CInstance*> others;
};

// Takes self and other by reference, as With does, so that a test can check afterwards that both
// were restored.
Visits RunWith(CInstance*& self, CInstance*& other, int32_t target)
{
    Visits visits;
    With(self, other, target, [&](CInstance* s, CInstance* o) {
        visits.selves.push_back(s->m_id);
        visits.others.push_back(o);
    });
    return visits;
}

TEST_F(WithTest, AnObjectTargetRunsLastCollectedFirstWithTheFormerSelfAsOther)
{
    CInstance* caller = m_game->Create(oHero);
    CInstance* a = m_game->Create(oBase);
    CInstance* b = m_game->Create(oChild);  // a descendant counts
    CInstance* c = m_game->Create(oBase);
    // This instance is in the object's list too, but being marked destroyed it must not be
    // visited.
    m_game->Create(oBase)->m_markedDestroyed = true;
    CInstance* self = caller;
    CInstance* other = nullptr;
    const Visits visits = RunWith(self, other, oBase);
    EXPECT_EQ(visits.selves, (std::vector<int32_t>{c->m_id, b->m_id, a->m_id}))
        << "oBase's own-and-descendant list holds a, b, c; the body runs from the last backwards";
    EXPECT_EQ(visits.others, (std::vector<CInstance*>{caller, caller, caller}));
    EXPECT_EQ(self, caller);
    EXPECT_EQ(other, nullptr) << "self and other come back after the with";
}

TEST_F(WithTest, AnInstanceInTheListsTwiceIsVisitedOnceAtItsLastAddition)
{
    CInstance* first = m_game->Create(oTarget1);
    CInstance* second = m_game->Create(oTarget1);
    // Adds first a second time through the changed list, so the collected order is first, second,
    // first. Run backwards, that visits first, then second, and drops the older entry of first.
    PointerList_AddUnique(Instance_ObjectChangedList(), first);
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    EXPECT_EQ(RunWith(self, other, oTarget1).selves, (std::vector<int32_t>{first->m_id, second->m_id}));
}

TEST_F(WithTest, SpecialTargets)
{
    CInstance* me = m_game->Create(oHero);
    CInstance* you = m_game->Create(oWall);
    CInstance* self = me;
    CInstance* other = you;
    Visits visits = RunWith(self, other, -2);
    EXPECT_EQ(visits.selves, (std::vector<int32_t>{you->m_id}));
    EXPECT_EQ(visits.others, (std::vector<CInstance*>{me})) << "with (other) swaps self and other";
    EXPECT_EQ(self, me);
    EXPECT_EQ(other, you);
    visits = RunWith(self, other, -1);
    EXPECT_EQ(visits.others, (std::vector<CInstance*>{me})) << "with (self): other becomes self";
    EXPECT_EQ(RunWith(self, other, you->m_id).selves, (std::vector<int32_t>{you->m_id}));
    // All visits run from the newest instance back, so you comes before me.
    EXPECT_EQ(RunWith(self, other, -3).selves, (std::vector<int32_t>{you->m_id, me->m_id}));
    for (const int32_t none : {-4, -5, -7, -8, oOrphan + 100, 123456}) {
        EXPECT_TRUE(RunWith(self, other, none).selves.empty()) << "target " << none << " runs nothing";
        EXPECT_EQ(self, me);
    }
}

TEST_F(WithTest, AllInAnEmptyRoomRunsNothing)
{
    ZBObjectBase* self = nullptr;
    ZBObjectBase* other = nullptr;
    WithIterator iterator;
    EXPECT_EQ(WithIterator_Begin(&iterator, &self, &other, -3), 0);
    // End is called although Begin found nothing to run.
    WithIterator_End(&iterator, &self, &other);
}

TEST_F(WithTest, TheRingHoldsEachInstanceOnceAtItsLastAddition)
{
    CInstance* a = m_game->Create(oBase);
    CInstance* b = m_game->Create(oBase);
    CInstance* c = m_game->Create(oBase);
    auto ring = [] {
        std::vector<CInstance*> order;
        // The count of ten bounds the walk, so links that wrongly form a loop fail the comparison
        // instead of hanging the test.
        for (CInstance* at = WithRing_First(); at != nullptr && order.size() < 10; at = at->m_ringNext) order.push_back(at);
        return order;
    };
    WithRing_Reset();
    // AddCheck adds the instance and tells whether it was on the ring before. The second call for
    // a therefore returns true and turns a, b, c into b, c, a.
    EXPECT_FALSE(WithRing_AddCheck(a));
    WithRing_Add(b);
    WithRing_Add(c);
    EXPECT_TRUE(WithRing_AddCheck(a)) << "a was on the ring already";
    EXPECT_EQ(ring(), (std::vector<CInstance*>{b, c, a})) << "a moved to the end";

    // The id is taken out of the map first, since c can no longer be read once the room has
    // deleted it.
    InstanceMap_Remove(c->m_id);
    m_game->Room().Delete(c);
    EXPECT_EQ(ring(), (std::vector<CInstance*>{b, a})) << "a deleted instance leaves the ring";

    WithRing_Reset();
    EXPECT_EQ(WithRing_First(), nullptr);
    EXPECT_EQ(a->m_ring, nullptr);
    EXPECT_EQ(a->m_ringNext, a) << "an instance off the ring links to itself";
    EXPECT_FALSE(WithRing_AddCheck(a)) << "after a reset nothing is on the ring";
    // The check above put a back on the ring, which is shared state, so it is emptied before the
    // instances go.
    WithRing_Reset();
}

}  // namespace
