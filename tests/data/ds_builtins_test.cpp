// The ds built-ins through their registered routines: index tables and
// reuse, the missing-structure errors, nested ownership and its cycles,
// teardown, and the built-ins' own result rules.

#include "runner/data/ds_builtins.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "runner/engine/function_groups.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/engine/startup.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_tables.h"
#include "runner/asset/motion_planning.h"
#include "runner/core/files.h"
#include "runner/data/grid_imports.h"
#include "runner/script/arg_readers.h"
#include "tests/data/ds_test_support.h"
#include "tests/script/builtin_call.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/temp_world.h"

namespace {

// The wording shared by the kinds of structure for an index that names nothing. Tests look for it
// inside the full report.
constexpr const char* kMissing = "Data structure with index does not exist.";

// load_csv as the file group registers it.
TRoutine F_LoadCsvForTest()
{
    // The function table is emptied before the CSV group registers, so its first routine is at
    // index 0. This also throws away whatever was registered before, and the table is left holding
    // that group.
    FunctionTable_Free();
    CSV_RegisterFunctions();
    TRoutine routine = nullptr;
    Function_GetInfo(0, nullptr, &routine, nullptr, nullptr);
    return routine;
}

// The structure tables, the last error and the abort state outlive a single test, so the fixture
// clears them around each one. The helpers wrap one built-in call each and differ in what they
// give back: a number, a printable form, nothing, or the error text.
class DsBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        // Tests rely on exact indices, such as the first map being 0, which holds only with empty
        // tables.
        DS_DestroyAll();
        error_last.clear();
    }
    void TearDown() override
    {
        DS_DestroyAll();
        // A test that ends the game on purpose leaves the abort state set, and the next test would
        // inherit it.
        RuntimeError_ClearAbort();
    }

    // Returns the result as a number. Tests that care about the kind of the result use Shown
    // instead.
    double Number(TRoutine routine, std::initializer_list<BuiltinArg> args)
    {
        BuiltinCall call(routine, args);
        return call.Number();
    }
    std::string Shown(TRoutine routine, std::initializer_list<BuiltinArg> args)
    {
        BuiltinCall call(routine, args);
        return Show(call.Result());
    }
    void Run(TRoutine routine, std::initializer_list<BuiltinArg> args)
    {
        BuiltinCall call(routine, args);
        call.Run();
    }
    // The message of the error the call reported ("" when none).
    std::string ErrorOf(TRoutine routine, std::initializer_list<BuiltinArg> args)
    {
        // Cleared before the call so that an older report cannot pass for this one.
        error_last.clear();
        Run(routine, args);
        return Reported();
    }
    // The message inside the last report.
    static std::string Reported()
    {
        // A report can hold more than the bare message, so the known messages are searched for
        // inside it and the first match is returned. An unknown report comes back whole, which
        // makes a failing comparison show its text.
        for (const char* message : {kMissing, "Invalid list index for value", "Invalid map index for value",
                                    "Unable to use same map for replace", "load_csv - parameter should be a filename",
                                    "Error, grid sizes do not match (mp_grid_to_ds_grid) ",
                                    "Invalid source or destination grid"}) {
            if (error_last.find(message) != std::string::npos) return message;
        }
        return error_last;
    }
    // Takes the index as a double because that is the form in which the create built-ins hand it
    // out.
    bool Exists(double index, int kind) { return Number(F_DsExists, {index, kind}) == 1; }
};

TEST_F(DsBuiltins, RegistersEveryBuiltInOnceInItsFixedOrder)
{
    // The checks below use positions in the table, so registration must begin with an empty one.
    FunctionTable_Free();
    InitDSFunctions();
    const char* name = nullptr;
    int argc = 0;
    uint8_t flag = 0;
    // Positions run from 0 to 129. The names checked below pin both ends and the places where one
    // group of functions meets the next.
    ASSERT_EQ(FunctionTable_Count(), 130);
    Function_GetInfo(0, &name, nullptr, &argc, &flag);
    EXPECT_STREQ(name, "ds_set_precision");
    EXPECT_EQ(flag, 1);
    Function_GetInfo(69, &name, nullptr, &argc, nullptr);
    EXPECT_STREQ(name, "ds_map_read");
    Function_GetInfo(70, &name, nullptr, &argc, nullptr);
    EXPECT_STREQ(name, "ds_map_secure_save");
    Function_GetInfo(72, &name, nullptr, &argc, nullptr);
    EXPECT_STREQ(name, "ds_map_secure_load_buffer");
    Function_GetInfo(73, &name, nullptr, &argc, nullptr);
    EXPECT_STREQ(name, "ds_map_secure_save_buffer");
    Function_GetInfo(74, &name, nullptr, &argc, nullptr);
    EXPECT_STREQ(name, "ds_priority_create");
    Function_GetInfo(129, &name, nullptr, &argc, nullptr);
    EXPECT_STREQ(name, "ds_grid_sort");
    EXPECT_EQ(argc, 3);
    int id = -1;
    // Looked up by name, since only the argument count matters here.
    ASSERT_TRUE(Function_Find("ds_grid_set_grid_region", &id));
    Function_GetInfo(id, nullptr, nullptr, &argc, nullptr);
    EXPECT_EQ(argc, 8);

    // Release mode swaps the two hot grid accessors and back.
    TRoutine routine = nullptr;
    ASSERT_TRUE(Function_Find("ds_grid_get", &id));
    // The mode changes the routine behind an existing entry and leaves the name and id alone. It
    // is switched back before the table is freed so that later tests get the checked accessor.
    SetReleaseMode(true);
    Function_GetInfo(id, nullptr, &routine, nullptr, nullptr);
    EXPECT_EQ(routine, DS_GridGetUnchecked);
    SetReleaseMode(false);
    Function_GetInfo(id, nullptr, &routine, nullptr, nullptr);
    EXPECT_EQ(routine, F_DsGridGet);
    FunctionTable_Free();
}

TEST_F(DsBuiltins, IndicesAreReusedLowestFirstAndPerKind)
{
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Number(F_DsListCreate, {}), i);
    // Index 1 becomes the only gap below 3, so the next list must take it and the one after must
    // go to 3.
    Run(F_DsListDestroy, {1});
    EXPECT_EQ(Number(F_DsListCreate, {}), 1);
    EXPECT_EQ(Number(F_DsListCreate, {}), 3);
    // Freed out of order, refilled lowest first, then past the end.
    for (const double index : {3, 0, 2}) Run(F_DsListDestroy, {index});
    for (const double expected : {0, 2, 3, 4}) EXPECT_EQ(Number(F_DsListCreate, {}), expected);
    EXPECT_EQ(Number(F_DsMapCreate, {}), 0) << "maps count apart from lists";
    EXPECT_TRUE(Exists(0, ds_type_map));
    EXPECT_TRUE(Exists(0, ds_type_list));
    EXPECT_FALSE(Exists(0, ds_type_stack));
    // Kinds 0 and 7 name no structure. They give a plain no although index 0 is in use for lists
    // and maps.
    EXPECT_FALSE(Exists(0, 0));
    EXPECT_FALSE(Exists(0, 7));
    EXPECT_FALSE(Exists(-1, ds_type_list));
    EXPECT_TRUE(error_last.empty()) << "ds_exists never reports";

    // Sixteen stacks fill the table exactly; the seventeenth doubles it to 32.
    for (int i = 0; i < 16; ++i) Run(F_DsStackCreate, {});
    EXPECT_EQ(DS_Stacks().Capacity(), 16);
    Run(F_DsStackCreate, {});
    EXPECT_EQ(DS_Stacks().Capacity(), 32);

    DS_DestroyAll();
    for (int kind = ds_type_map; kind <= ds_type_priority; ++kind) EXPECT_FALSE(Exists(0, kind)) << "kind " << kind;
    // The count is how far the table has been used, not how many structures are alive, so it stays
    // 1 while the slot is empty. The next map still gets index 0.
    EXPECT_EQ(DS_Maps().count, 1) << "counts stay after teardown";
    EXPECT_EQ(Number(F_DsMapCreate, {}), 0);
    EXPECT_EQ(DS_GetMap(0), DS_Maps().Get(0));
    // The accessor takes indices outside the table on both sides and answers null, so callers can
    // pass a script's number after converting it.
    EXPECT_EQ(DS_GetMap(-1), nullptr);
    EXPECT_EQ(DS_GetMap(DS_Maps().Capacity()), nullptr);
}

TEST_F(DsBuiltins, AGamesEndTakesEveryStructureWithIt)
{
    const double map = Number(F_DsMapCreate, {});
    const double grid = Number(F_DsGridCreate, {2, 2});
    // Freeing the game must also clear the structure tables, or indices from one game would still
    // be valid in the next.
    Runner_FreeGame();
    EXPECT_FALSE(Exists(map, ds_type_map));
    EXPECT_FALSE(Exists(grid, ds_type_grid));
    EXPECT_EQ(Number(F_DsMapCreate, {}), 0) << "the next game's first map";
}

TEST_F(DsBuiltins, AMissingStructureIsReportedByEveryKind)
{
    struct Case {
        const char* what;
        TRoutine routine;
        std::initializer_list<BuiltinArg> args;
    };
    // Leaves stack 0 as a slot that was used and emptied, a different case from an index that was
    // never handed out.
    Run(F_DsStackCreate, {});
    Run(F_DsStackDestroy, {0});
    // The rows mix negative indices, indices never made and a destroyed one. Two rows pass no
    // value to add: the missing structure is reported all the same. The resize row has a bad size
    // too, yet the missing grid is what gets reported.
    const Case cases[] = {
        {"ds_map_find_value of a never-made map", F_DsMapFindValue, {0, "k"}},
        {"ds_list_size of -1", F_DsListSize, {-1}},
        {"ds_list_destroy of -1", F_DsListDestroy, {-1}},
        {"ds_list_add with the list alone", F_DsListAdd, {0}},
        {"ds_stack_destroy of a destroyed stack", F_DsStackDestroy, {0}},
        {"ds_stack_push with the stack alone", F_DsStackPush, {0}},
        {"ds_queue_head", F_DsQueueHead, {5}},
        {"ds_priority_add", F_DsPriorityAdd, {0, 1, 1}},
        {"ds_grid_get", F_DsGridGet, {0, 0, 0}},
        {"ds_grid_resize of a missing grid to 0 x 5", F_DsGridResize, {0, 0, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.routine, c.args), kMissing) << c.what;

    // List 0 is now a slot inside the table with nothing in it. Destroying it again is silent,
    // while -1 above, outside the table, is reported, and a stack destroyed twice is reported too.
    Run(F_DsListCreate, {});
    Run(F_DsListDestroy, {0});
    EXPECT_EQ(ErrorOf(F_DsListDestroy, {0}), "") << "a list destroyed twice: the second is silent";
    EXPECT_EQ(Number(F_DsGridWidth, {3}), 0) << "a missing grid is 0 wide";
    Run(F_DsQueueCreate, {});
    // The queue exists this time, so leaving out the values is no error. ErrorOf also empties the
    // last report, so the one checked at the end can only come from the calls after this.
    EXPECT_EQ(ErrorOf(F_DsQueueEnqueue, {0}), "") << "enqueueing nothing is silent";
    EXPECT_EQ(DS_QueueSize(-1), 0);
    Run(F_DsMapCreate, {});
    Run(F_DsMapDestroy, {0});
    // Map 0 was just destroyed. The call reports that and still returns the value, so an
    // expression using the assignment keeps its result.
    BuiltinCall setPre(F_DsMapSetPre, {0, "k", "v"});
    EXPECT_EQ(setPre.Text(), "v") << "ds_map_set_pre answers the value even for a missing map";
    EXPECT_EQ(Reported(), kMissing);
}

TEST_F(DsBuiltins, NestedStructuresGoWithTheirOwnerButNotWithADeletedEntry)
{
    const double map = Number(F_DsMapCreate, {});
    const double list = Number(F_DsListCreate, {});
    // Adding through this call marks the value as a list that the map owns. A plain number with
    // the same index would not be destroyed along with the map.
    EXPECT_EQ(Number(F_DsMapAddList, {map, "items", list}), 1);
    // The mark stays inside the map: the looked-up value prints the same as an ordinary number.
    EXPECT_EQ(Shown(F_DsMapFindValue, {map, "items"}), Show(Owned(list).get())) << "lookups hand out plain numbers";
    Run(F_DsMapDestroy, {map});
    EXPECT_FALSE(Exists(list, ds_type_list)) << "destroying the map destroyed its list";

    const double holder = Number(F_DsMapCreate, {});
    const double kept = Number(F_DsListCreate, {});
    Run(F_DsMapAddList, {holder, "l", kept});
    // Deleting the entry drops only the mark and the number. The clear that follows finds nothing
    // left to destroy, so the list survives both.
    Run(F_DsMapDelete, {holder, "l"});
    Run(F_DsMapClear, {holder});
    EXPECT_TRUE(Exists(kept, ds_type_list)) << "a deleted entry gives up its list without destroying it";

    // A list owning a map through ds_list_mark_as_map, and through DS_ListAddMap.
    const double outer = Number(F_DsListCreate, {});
    const double inner = Number(F_DsMapCreate, {});
    // Goes in as an ordinary number; the marking call below is what turns the element into an
    // owned map.
    Run(F_DsListAdd, {outer, inner});
    EXPECT_EQ(Shown(F_DsListMarkAsMap, {outer, 0}), Show(Owned(inner).get()));
    // Position 5 is outside the list, so there is nothing to mark and the answer is undefined.
    EXPECT_EQ(Shown(F_DsListMarkAsMap, {outer, 5}), "undefined");
    const int32_t second = DS_MapCreate();
    // The engine-side helper adds and marks in one step, so the list now owns two maps and the
    // clear must take both.
    DS_ListAddMap(int32_t(outer), second);
    Run(F_DsListClear, {outer});
    EXPECT_FALSE(Exists(inner, ds_type_map));
    EXPECT_FALSE(Exists(second, ds_type_map));

    // A call that must fail: its result has to be 0, and error is the message that belongs to the
    // cause.
    struct Refused {
        const char* what;
        TRoutine routine;
        std::initializer_list<BuiltinArg> args;
        const char* error;
    };
    // The target exists in each row, so the refusal can only come from the value. The list called
    // kept is alive too: it is refused because it arrives already marked, not because it is
    // missing.
    const double target = Number(F_DsMapCreate, {});
    const Refused refused[] = {
        {"a string as a list", F_DsMapAddList, {target, "k", "0"}, "Invalid list index for value"},
        {"an already marked value", F_DsMapAddList, {target, "k", RValue_MakeReal(kept, KIND_FLAG_LIST)}, "Invalid list index for value"},
        {"a list that does not exist", F_DsMapAddList, {target, "k", 99}, "Invalid list index for value"},
        {"a map that does not exist", F_DsMapAddMap, {target, "k", 99}, "Invalid map index for value"},
        {"the map itself in a replace", F_DsMapReplaceMap, {target, "k", target}, "Unable to use same map for replace"},
    };
    for (const Refused& r : refused) {
        BuiltinCall call(r.routine, r.args);
        // The call runs when its result is asked for, so clearing here still comes before it.
        error_last.clear();
        EXPECT_EQ(call.Number(), 0) << r.what;
        EXPECT_EQ(Reported(), r.error) << r.what;
    }
    // A refused value must leave no entry behind, not even an unmarked one.
    EXPECT_EQ(Number(F_DsMapSize, {target}), 0);
}

TEST_F(DsBuiltins, StructuresThatOwnThemselvesAreDestroyedOnce)
{
    // A map holding itself, and two lists holding each other.
    const double map = Number(F_DsMapCreate, {});
    // The add accepts the map itself as a value, whereas the replace call refuses it, as the
    // previous test shows.
    EXPECT_EQ(Number(F_DsMapAddMap, {map, "self", map}), 1);
    Run(F_DsMapClear, {map});
    EXPECT_TRUE(Exists(map, ds_type_map)) << "clearing a map that holds itself keeps the map";
    // The clear removed the entry, so it is added again to give the destroy a map that still holds
    // itself.
    Run(F_DsMapAddMap, {map, "self", map});
    Run(F_DsMapDestroy, {map});
    EXPECT_FALSE(Exists(map, ds_type_map));

    const double a = Number(F_DsListCreate, {});
    const double b = Number(F_DsListCreate, {});
    Run(F_DsListAdd, {a, b});
    Run(F_DsListMarkAsList, {a, 0});
    Run(F_DsListAdd, {b, a});
    Run(F_DsListMarkAsList, {b, 0});
    // Destroying the first list reaches the second, which points back to the first. The slot must
    // already count as gone by then, or the two would destroy each other without end.
    Run(F_DsListDestroy, {a});
    EXPECT_FALSE(Exists(a, ds_type_list));
    EXPECT_FALSE(Exists(b, ds_type_list));

    // A chain far longer than the stack could recurse through.
    double head = Number(F_DsListCreate, {});
    double link = head;
    // Each new list becomes the only element of the one before, so destroying the head has to work
    // through 20000 nested owners.
    for (int i = 0; i < 20000; ++i) {
        const double next = Number(F_DsListCreate, {});
        Run(F_DsListAdd, {link, next});
        Run(F_DsListMarkAsList, {link, 0});
        link = next;
    }
    Run(F_DsListDestroy, {head});
    // Checking the last list is enough to show that the destruction went down the whole chain.
    EXPECT_FALSE(Exists(link, ds_type_list));
}

TEST_F(DsBuiltins, ListAndMapResultsFollowTheirRules)
{
    const double list = Number(F_DsListCreate, {});
    // Setting position 10 of an empty list fills up the ten places before it, which gives a size
    // of 11.
    Run(F_DsListSet, {list, 10, 1});
    EXPECT_EQ(Number(F_DsListSize, {list}), 11);
    // Post answers the value from before the assignment, 1, and Pre answers the one just stored,
    // 3.
    EXPECT_EQ(Shown(F_DsListSetPost, {list, 10, 2}), "1");
    EXPECT_EQ(Shown(F_DsListSetPre, {list, 10, 3}), "3");
    EXPECT_EQ(Shown(F_DsListSetPost, {list, -1, 4}), "undefined");
    EXPECT_EQ(Shown(F_DsListFindValue, {list, 11}), "undefined");
    EXPECT_EQ(Number(F_DsListFindIndex, {list, 3}), 10);
    BuiltinCall text(F_DsListWrite, {list});
    const double copy = Number(F_DsListCreate, {});
    // The written text is read into a fresh list, so its size can only come from the text.
    Run(F_DsListRead, {copy, text.Text()});
    EXPECT_EQ(Number(F_DsListSize, {copy}), 11);

    const double map = Number(F_DsMapCreate, {16});
    // The optional argument of the create call sets the number of buckets, not the number of
    // entries.
    EXPECT_EQ(DS_Maps().Get(int32_t(map))->BucketCount(), 16);
    EXPECT_EQ(Number(F_DsMapAdd, {map, "k", 1}), 1);
    // Add does not overwrite: the key exists, so the answer is 0 and the value stays 1.
    EXPECT_EQ(Number(F_DsMapAdd, {map, "k", 2}), 0);
    EXPECT_EQ(Number(F_DsMapReplace, {map, "k", 3}), 1);
    // The 0 says that the key was not there before, not that the call failed: the entry is made,
    // as the ds_map_exists check below proves.
    EXPECT_EQ(Number(F_DsMapReplace, {map, "j", 4}), 0);
    EXPECT_EQ(Shown(F_DsMapSetPost, {map, "k", 5}), "3");
    EXPECT_EQ(Shown(F_DsMapFindValue, {map, "missing"}), "undefined");
    EXPECT_TRUE(error_last.empty()) << "a missing key is no error";
    EXPECT_EQ(Number(F_DsMapExists, {map, "j"}), 1);
    BuiltinCall mapText(F_DsMapWrite, {map});
    const double back = Number(F_DsMapCreate, {});
    Run(F_DsMapRead, {back, mapText.Text()});
    // The two entries are k and j; the lookup of a missing key did not add one.
    EXPECT_EQ(Number(F_DsMapSize, {back}), 2);

    DS_MapAddString(int32_t(map), "s", "text");
    // 1 shifted by 40 is 1099511627776, beyond 32 bits. It must come back as a 64-bit integer and
    // not as a plain number.
    DS_MapAddInt64(int32_t(map), "big", int64_t(1) << 40);
    EXPECT_EQ(Shown(F_DsMapFindValue, {map, "s"}), "\"text\"");
    EXPECT_EQ(Shown(F_DsMapFindValue, {map, "big"}), "int64 1099511627776");
    // Each triple is a key, a number and a text. A null text selects the number, so status becomes
    // 0, while result takes its text and ignores the 0.
    const DsMapTriple triples[] = {{"status", 0, nullptr}, {"result", 0, "ok"}};
    const int32_t made = DS_CreateMap(2, triples);
    EXPECT_EQ(Shown(F_DsMapFindValue, {made, "status"}), "0");
    EXPECT_EQ(Shown(F_DsMapFindValue, {made, "result"}), "\"ok\"");
    EXPECT_TRUE(DS_MapAddReal(made, "n", 2));
    // No map exists at that index, and the helper says so with false.
    EXPECT_FALSE(DS_MapAddReal(made + 5, "n", 2));
}

TEST_F(DsBuiltins, StacksQueuesAndPrioritiesAnswerEmptyAsTheirRulesSay)
{
    const double stack = Number(F_DsStackCreate, {});
    // One call pushes several values from left to right, so the last argument ends up on top.
    Run(F_DsStackPush, {stack, 1, 2, "three"});
    EXPECT_EQ(Shown(F_DsStackPop, {stack}), "\"three\"");
    BuiltinCall popped(F_DsStackPop, {stack});
    EXPECT_EQ(Show(popped.Result()), "2");
    Run(F_DsStackClear, {stack});
    EXPECT_EQ(Shown(F_DsStackPop, {stack}), "undefined");

    const double queue = Number(F_DsQueueCreate, {});
    Run(F_DsQueueEnqueue, {queue, 1, 2, 3});
    EXPECT_EQ(Shown(F_DsQueueHead, {queue}), "1");
    EXPECT_EQ(Shown(F_DsQueueTail, {queue}), "3");
    EXPECT_EQ(Number(F_DsQueueSize, {queue}), 3);
    Owned out;
    // The fourth round runs on an empty queue. The same result variable is reused, so undefined
    // must really be written over the 3 left in it.
    for (const char* expected : {"1", "2", "3", "undefined"}) {
        DS_QueueDequeue(int32_t(queue), out.get());
        EXPECT_EQ(Show(out.v), expected);
    }

    const double priority = Number(F_DsPriorityCreate, {});
    // On an empty priority queue, deleting answers 0 while finding answers undefined.
    EXPECT_EQ(Shown(F_DsPriorityDeleteMin, {priority}), "0");
    EXPECT_EQ(Shown(F_DsPriorityFindMin, {priority}), "undefined");
    Run(F_DsPriorityAdd, {priority, "low", 1});
    Run(F_DsPriorityAdd, {priority, "high", 9});
    // Delete answers the value that was removed, not its priority. That leaves only the entry with
    // priority 1.
    EXPECT_EQ(Shown(F_DsPriorityDeleteMax, {priority}), "\"high\"");
    EXPECT_EQ(Shown(F_DsPriorityFindPriority, {priority, "low"}), "1");
}

TEST_F(DsBuiltins, GridCellsAreGuardedAndResizingToNothingIsFatal)
{
    // Writes outside a grid are told only on the console, so the output lines are recorded from
    // here on.
    ConsoleRecorder out(OutputConsole);
    const double grid = Number(F_DsGridCreate, {4, 3});
    Run(F_DsGridSet, {grid, 3, 2, "corner"});
    // A 4 by 3 grid has columns 0 to 3 and rows 0 to 2. This write and the next are each one step
    // past a different edge.
    Run(F_DsGridSet, {grid, 4, 0, 1});
    Run(F_DsGridSet, {grid, 0, 3, 1});
    EXPECT_THAT(out.lines, testing::ElementsAre("Grid 0, index out of bounds writing [4,0] - size is [4,3]\n",
                                                "Grid 0, index out of bounds writing [0,3] - size is [4,3]\n"));
    EXPECT_TRUE(error_last.empty()) << "a cell outside the grid is no runtime error";
    EXPECT_EQ(Shown(F_DsGridGet, {grid, 3, 2}), "\"corner\"");
    EXPECT_EQ(Shown(F_DsGridGet, {grid, -1, 0}), "undefined");
    // The same rule as for lists: Post answers the old cell, Pre the new one. The corner ends as
    // 8, which the sums below depend on.
    EXPECT_EQ(Shown(F_DsGridSetPost, {grid, 3, 2, 7}), "\"corner\"");
    EXPECT_EQ(Shown(F_DsGridSetPre, {grid, 3, 2, 8}), "8");
    EXPECT_EQ(Shown(F_DsGridGet, {grid, 3, 2}), "8");
    Run(F_DsGridAddRegion, {grid, 0, 0, 1, 1, 2});
    // The region covers four cells with 2 added to each, 8 in all, and the corner holds another 8.
    EXPECT_EQ(Number(F_DsGridGetSum, {grid, 0, 0, 3, 2}), 16);
    // The centre lies between the four cells, each about 0.71 away and so within 0.8. The next
    // column is about 1.58 away, which leaves 4 times 2.
    EXPECT_EQ(Number(F_DsGridGetDiskSum, {grid, 0.5, 0.5, 0.8}), 8);
    EXPECT_EQ(Number(F_DsGridValueDiskExists, {grid, 3, 2, 0, 8}), 1);

    const double other = Number(F_DsGridCreate, {2, 2});
    // The target grid comes first and the source second. Four cells of 2 make the sum of 8 below.
    Run(F_DsGridSetGridRegion, {other, grid, 0, 0, 1, 1, 0, 0});
    EXPECT_EQ(Number(F_DsGridGetSum, {other, 0, 0, 1, 1}), 8);
    // Here the source is the missing one, and it is reported just like a missing target.
    EXPECT_EQ(ErrorOf(F_DsGridSetGridRegion, {other, 9, 0, 0, 1, 1, 0, 0}), kMissing);

    // Sorting by a flag that is false sorts descending.
    Run(F_DsGridSet, {other, 0, 1, 5});
    // Column 0 holds 2 and 5, so descending order brings the 5 to the top row.
    Run(F_DsGridSort, {other, 0, 0});
    EXPECT_EQ(Number(F_DsGridGet, {other, 0, 0}), 5);

    BuiltinCall written(F_DsGridWrite, {grid});
    const double copy = Number(F_DsGridCreate, {1, 1});
    // Reading replaces the grid's size as well as its cells: the copy starts as 1 by 1 and becomes
    // 4 wide.
    Run(F_DsGridRead, {copy, written.Text()});
    EXPECT_EQ(Number(F_DsGridWidth, {copy}), 4);
    EXPECT_EQ(Number(F_DsGridGet, {copy, 3, 2}), 8);

    // The grid exists this time, so the bad size itself is the error, and it sets the abort state
    // that TearDown clears.
    Run(F_DsGridResize, {grid, 0, 5});
    EXPECT_TRUE(RuntimeError_Aborted()) << "resizing to nothing ends the game";
    EXPECT_THAT(error_last, testing::HasSubstr("Can not resize a grid with a dimension of <=0"));
}

TEST_F(DsBuiltins, ACsvFileBecomesAGridOfStrings)
{
    TempWorld world;
    // A file that cannot be found gives -1, which is no valid grid index.
    EXPECT_EQ(CSV_Load("missing.csv"), -1);
    // The quoted field holds a comma and doubled quotes. It must stay one cell, with each pair of
    // quotes turned into a single one. Lines end in a carriage return and a line feed, neither of
    // which may end up in a cell.
    const std::string csv = "name,score\r\n\"Zor, the \"\"bit\"\"\",12\r\n";
    ASSERT_TRUE(LoadSave_WriteFile("table.csv", csv.data(), csv.size()));
    const double grid = Number(F_LoadCsvForTest(), {"table.csv"});
    ASSERT_GE(grid, 0);
    EXPECT_EQ(Number(F_DsGridWidth, {grid}), 2);
    EXPECT_EQ(Number(F_DsGridHeight, {grid}), 2);
    EXPECT_EQ(Shown(F_DsGridGet, {grid, 0, 1}), "\"Zor, the \"bit\"\"");
    // Cells stay strings even where the text is a number, hence the quotes round 12.
    EXPECT_EQ(Shown(F_DsGridGet, {grid, 1, 1}), "\"12\"");
    // A number in place of the file name is reported and gives the same -1 as a missing file.
    EXPECT_EQ(Number(F_LoadCsvForTest(), {5}), -1);
    EXPECT_EQ(Reported(), "load_csv - parameter should be a filename");
}

TEST_F(DsBuiltins, AMotionGridIsCopiedIntoADsGridOfItsSize)
{
    // Three cells wide and two high; the ds grid must match both numbers exactly.
    const int32_t motion = Motion_Grid_Create(0, 0, 3, 2, 16, 16);
    Motion_Grid_AddCell(motion, 2, 1);
    const double small = Number(F_DsGridCreate, {2, 2});
    EXPECT_FALSE(Motion_Grid_ToDSGrid(motion, int32_t(small)));
    EXPECT_EQ(Reported(), "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    // No ds grid has index 9, so this must give its own message and not the one about sizes.
    EXPECT_FALSE(Motion_Grid_ToDSGrid(motion, 9));
    EXPECT_EQ(Reported(), "Invalid source or destination grid");
    const double grid = Number(F_DsGridCreate, {3, 2});
    // The text shows that free cells are written too: it must be replaced by 0, while the blocked
    // cell becomes -1.
    Run(F_DsGridSet, {grid, 0, 0, "x"});
    EXPECT_TRUE(Motion_Grid_ToDSGrid(motion, int32_t(grid)));
    EXPECT_EQ(Number(F_DsGridGet, {grid, 2, 1}), -1);
    EXPECT_EQ(Number(F_DsGridGet, {grid, 0, 0}), 0);
    // The fixture clears only the ds structures, so the motion grid has to be freed here.
    Motion_Grid_Free();
}

}  // namespace
