/*
 * Checks which instances a walk with CInstanceIterator yields for a target value, and in which
 * order. Walk collects one complete iteration into a vector, so an expectation is a plain
 * comparison of lists. The first test tries negative targets, ids and object indices on a settled
 * room; the second looks at instances whose object has changed while the object lists still show
 * the old one.
 */
#include "runner/object/instance_iterator.h"

#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "tests/object/fixture_game.h"

using namespace fixture;

namespace {

using InstanceIteratorTest = GameTest;

std::vector<CInstance*> Walk(int32_t target, CInstance* self, CInstance* other)
{
    std::vector<CInstance*> seen;
    CInstanceIterator iterator;
    iterator.Init(target, self, other);
    // Null from Current ends the walk, so a target that matches nothing gives an empty vector.
    for (CInstance* instance; (instance = iterator.Current()) != nullptr; iterator.Next()) {
        seen.push_back(instance);
        if (seen.size() > 100) break;  // a walk that never ends is a failure, not a hang
    }
    return seen;
}

TEST_F(InstanceIteratorTest, EveryTargetFormYieldsItsInstancesInOrder)
{
    CInstance* grand = m_game->Create(oGrandChild, 0, 0);
    CInstance* base = m_game->Create(oBase, 0, 0);
    CInstance* child = m_game->Create(oChild, 0, 0);
    CInstance* wall = m_game->Create(oWall, 0, 0);
    CInstance* dead = m_game->Create(oBase, 0, 0);
    // Only the flag is set: the instance stays in the lists, so -3 and oBase still yield it.
    dead->m_markedDestroyed = true;
    using List = std::vector<CInstance*>;
    struct Case {
        const char* target;
        int32_t value;
        List expected;
    } cases[] = {
        {"self (-1)", -1, {wall}},
        {"other (-2)", -2, {child}},
        {"all (-3), room order, the destroyed one included", TARGET_ALL, {grand, base, child, wall, dead}},
        {"the id of base", base->m_id, {base}},
        {"an id no instance has", 199999, {}},
        {"oBase with its child and grandchild, in joining order", oBase, {grand, base, child, dead}},
        {"oChild and its grandchild", oChild, {grand, child}},
        {"oWall", oWall, {wall}},
        {"oBrick, an object without instances", oBrick, {}},
        {"noone (-4)", -4, {}},
        {"an index that names no object", 400, {}},
    };
    // wall is passed as self and child as other, which is why -1 gives wall and -2 gives child.
    for (const Case& c : cases) EXPECT_EQ(Walk(c.value, wall, child), c.expected) << "target " << c.target;
}

TEST_F(InstanceIteratorTest, InstancesWhoseListsAreNotUpdatedFollowOnlyForTheirExactObject)
{
    CInstance* wall = m_game->Create(oWall);
    CInstance* changed = m_game->Create(oHero);
    CInstance* child = m_game->Create(oHero);
    CInstance* activated = m_game->Create(oHero);
    changed->ChangeObject(oBrick);
    // This one is pending too, but for oChild, so the walk for oBrick has to pass over it.
    child->ChangeObject(oChild);
    Instance_ActivationChangedList().Add(activated);
    // Writing the field directly, not through ChangeObject, leaves the activation list as the one
    // pending list that can yield this instance.
    activated->m_objectIndex = oBrick;  // as if changed in an earlier stage and then activated

    using List = std::vector<CInstance*>;
    EXPECT_EQ(Walk(oBrick, nullptr, nullptr), (List{changed, activated}))
        << "oBrick has no list entries yet: the object-changed list, then the activation-changed one";
    EXPECT_EQ(Walk(oWall, nullptr, nullptr), (List{wall}))
        << "an instance that became oBrick, a child of oWall, is not found through the pending lists";
    EXPECT_EQ(Walk(oBase, nullptr, nullptr), List{}) << "nor one that became oChild through oBase";
    EXPECT_EQ(Walk(oHero, nullptr, nullptr), (List{changed, child, activated}))
        << "until the stage ends they are still in oHero's list";
}

}  // namespace
