// The script, time-line, object and room built-ins of the resource group,
// called as the interpreter calls them, on the fixture game.

#include "runner/object/asset_builtins.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/asset/background.h"
#include "runner/core/game_data.h"
#include "runner/jsobject/js_function.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/room_state.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/script/function_table.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "tests/object/fixture_game.h"

using namespace fixture;

namespace {

// Calls the resource built-ins through the function table, as a script call would, and checks
// their answers, their effect on the room, object and time-line data, and the error text they
// leave. Set-up builds the fixture game, registers the built-ins and adds one room, so room 0
// exists in each test. Calls go through Call, which looks a name up, runs its routine and releases
// the arguments; Number and Text unpack the result. The table depends on the project kind at the
// moment of registration, so a test for the other kind sets the flag and registers again.
class AssetBuiltins : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        Register();
        Room_Add();
        // Report reads error_last, so text left by an earlier test or by the set-up itself must
        // not be there when the test starts.
        error_last.clear();
    }
    void TearDown() override
    {
        // The steps of SetUp are undone in reverse: the table and the rooms go before the game
        // they were built on.
        FunctionTable_Free();
        RuntimeError_ClearAbort();
        Room_Free();
        GameTest::TearDown();
    }
    static void Register()
    {
        // Emptying the table first lets a test register a second time under another project kind
        // without the first set of entries staying behind.
        FunctionTable_Free();
        Asset_RegisterScriptFunctions();
        Asset_RegisterTimeLineFunctions();
        Asset_RegisterObjectFunctions();
        Asset_RegisterRoomFunctions();
    }

    // The arguments are taken over: their references are released after the routine returns, so a
    // caller must not use or release a string or function value it passed in. The result belongs
    // to the caller.
    RValue Call(const char* name, std::vector<RValue> args)
    {
        int id = -1;
        TRoutine routine = nullptr;
        EXPECT_TRUE(Function_Find(name, &id)) << name << " should be registered";
        Function_GetInfo(id, nullptr, &routine, nullptr, nullptr);
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        // The routine gets null for both instances, so a built-in called here has no calling
        // instance to work with. The null test keeps an unregistered name a failed expectation
        // instead of a crash.
        if (routine != nullptr) routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        for (RValue& a : args) RValue_Release(&a);
        return result;
    }
    double Number(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        // No test expects -999, so a result of the wrong kind fails the comparison instead of
        // passing as some number.
        const double value = RValue_Kind(r) == KIND_NUMBER ? r.val : -999;
        RValue_Release(&r);
        return value;
    }
    std::string Text(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        // The text is copied before the release because the pointer belongs to the value. The
        // placeholder keeps a result without text apart from an empty string, which
        // script_get_text gives for script 9.
        const std::string text = RValue_GetString(&r) != nullptr ? RValue_GetString(&r) : "<no text>";
        RValue_Release(&r);
        return text;
    }
    // The last report, cleared.
    std::string Report()
    {
        std::string report = error_last;
        // Clearing here means that the next call to Report shows only what was reported since this
        // one.
        error_last.clear();
        return report;
    }
};

// Flattens the table into "name count " pairs in registration order, so one substring can check
// names, argument counts and neighbours together. The space after each name matters:
// "room_set_view " does not match inside "room_set_viewport 7 ".
std::string Table()
{
    std::string table;
    for (int i = 0; i < FunctionTable_Count(); ++i) {
        const char* name = nullptr;
        int count = 0;
        Function_GetInfo(i, &name, nullptr, &count, nullptr);
        table += std::string(name) + " " + std::to_string(count) + " ";
    }
    return table;
}

TEST_F(AssetBuiltins, TheRoomAndObjectEntriesFollowTheProjectKind)
{
    const std::string older = Table();
    EXPECT_THAT(older, testing::HasSubstr("script_execute -1 "));
    EXPECT_THAT(older, testing::HasSubstr("object_get_depth 1 "));
    EXPECT_THAT(older, testing::HasSubstr("room_set_view 16 "));
    EXPECT_THAT(older, testing::Not(testing::HasSubstr("room_get_camera")));
    // The flag is needed only while Register runs. It goes back to false before the table is read,
    // which shows that the choice of entries is made at registration and not at look-up.
    GameData_Get().runtimeVersion2 = true;
    Register();
    GameData_Get().runtimeVersion2 = false;
    const std::string version2 = Table();
    EXPECT_THAT(version2, testing::HasSubstr("room_set_viewport 7 room_get_viewport 2 room_get_camera 2 room_set_camera 3 "));
    EXPECT_THAT(version2, testing::Not(testing::HasSubstr("object_get_depth")));
    EXPECT_THAT(version2, testing::Not(testing::HasSubstr("room_set_view ")));
}

TEST_F(AssetBuiltins, ScriptsAnswerByIndex)
{
    EXPECT_EQ(Number("script_exists", {N(0)}), 1);
    EXPECT_EQ(Number("script_exists", {N(4)}), 0);
    EXPECT_EQ(Text("script_get_name", {N(0)}), "scr_add");
    EXPECT_EQ(Text("script_name", {N(-1)}), "<undefined>");
    EXPECT_EQ(Text("script_get_text", {N(9)}), "");
    // The result is dropped because a missing script is told by the report; the second argument is
    // there only to be passed along.
    Call("script_execute", {N(9), N(1)});
    EXPECT_THAT(Report(), testing::HasSubstr("Trying to execute non-existing script."));
}

// In script-object games a function value is called with the arguments after
// it; elsewhere it is read as a script index like any other value.
TEST_F(AssetBuiltins, ScriptExecuteCallsAFunctionValueInScriptObjectGames)
{
    // These are static because a lambda that converts to a plain function pointer can't capture
    // locals, but it can still use static ones.
    static int s_argc = -1;
    static double s_sum = 0;
    const JSNativeCallback sum = [](RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
        s_argc = argc;
        s_sum = 0;
        for (int i = 0; i < argc; ++i) s_sum += args[i].val;
        // The result slot is released before it is overwritten, so that anything it held is not
        // lost.
        RValue_Release(&result);
        result = RValue_MakeReal(s_sum * 10);
    };
    // Makes a new function value for each call, since Call releases the one it is given.
    auto function = [&] {
        RValue v = RValue_MakeKind(KIND_OBJECT);
        v.pObj = JS_NewNativeFunction(sum, 0, false);
        return v;
    };
    // The switch is global to the process, so its value is saved here and put back once both calls
    // are done.
    const bool saved = g_GCEnabled;
    g_GCEnabled = true;
    // The function value itself is not passed on: the callback sees 1, 2 and 4, so the count is 3
    // and the result is (1 + 2 + 4) * 10 = 70.
    EXPECT_EQ(Number("script_execute", {function(), N(1), N(2), N(4)}), 70);
    EXPECT_EQ(s_argc, 3);
    g_GCEnabled = false;
    // A real call would store a count of 0 or more, so -1 still standing afterwards proves that
    // the callback did not run.
    s_argc = -1;
    Call("script_execute", {function(), N(1)});
    g_GCEnabled = saved;
    EXPECT_EQ(s_argc, -1) << "without script objects the function is not called";
}

TEST_F(AssetBuiltins, TimeLinesGrowShrinkAndKeepOneMomentPerTime)
{
    EXPECT_EQ(Number("timeline_size", {N(0)}), 3);
    EXPECT_EQ(Number("timeline_max_moment", {N(0)}), 5);
    // A missing time line answers -1 for both queries, which keeps it apart from an empty one,
    // whose size and last moment are 0.
    EXPECT_EQ(Number("timeline_size", {N(7)}), -1);
    EXPECT_EQ(Number("timeline_max_moment", {N(7)}), -1);
    const double added = Number("timeline_add", {});
    EXPECT_EQ(added, 1);
    EXPECT_EQ(Number("timeline_exists", {N(added)}), 1);
    EXPECT_EQ(Number("timeline_max_moment", {N(added)}), 0) << "an empty time line";
    Call("timeline_moment_add_script", {N(added), N(4), N(0)});
    Call("timeline_moment_add_script", {N(added), N(4), N(0)});
    EXPECT_EQ(Number("timeline_size", {N(added)}), 1) << "one moment per time";
    // Time 2 is added after time 4, yet the last moment stays 4: the answer is the greatest time,
    // not the latest addition.
    Call("timeline_moment_add_script", {N(added), N(2), N(0)});
    EXPECT_EQ(Number("timeline_size", {N(added)}), 2);
    EXPECT_EQ(Number("timeline_max_moment", {N(added)}), 4);
    // Removing the moment at 4 leaves only the one at 2, so the greatest time has to drop from 4
    // to 2.
    Call("timeline_moment_clear", {N(added), N(4)});
    EXPECT_EQ(Number("timeline_max_moment", {N(added)}), 2);
    Call("timeline_moment_add", {N(added), N(9), N(0)});
    EXPECT_EQ(Number("timeline_size", {N(added)}), 1) << "the deprecated add changes nothing";
    Call("timeline_clear", {N(added)});
    EXPECT_EQ(Number("timeline_size", {N(added)}), 0);
    EXPECT_EQ(Number("timeline_delete", {N(added)}), 1);
    EXPECT_EQ(Number("timeline_exists", {N(added)}), 0);
    // The index was freed two lines earlier, so a second delete answers 0 and leaves a report.
    EXPECT_EQ(Number("timeline_delete", {N(added)}), 0);
    EXPECT_THAT(Report(), testing::HasSubstr("Trying to delete non-existing timeline."));
}

TEST_F(AssetBuiltins, ObjectFieldsFlagsAndParents)
{
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    // The 99 rows fix what a missing object answers: -1 for parent, depth and sprite, 0 for solid.
    // The ancestor rows show that the relation spans several generations, runs only upwards and
    // does not count an object as its own ancestor.
    const std::vector<Case> queries = {
        {"object_exists", {oWall}, 1},         {"object_exists", {99}, 0},
        {"object_get_parent", {oChild}, oBase}, {"object_get_parent", {99}, -1},
        {"object_get_depth", {99}, -1},         {"object_get_solid", {99}, 0},
        {"object_get_sprite", {99}, -1},       {"object_get_physics", {oWall}, 0},
        {"object_is_ancestor", {oGrandChild, oBase}, 1}, {"object_is_ancestor", {oBase, oBase}, 0},
        {"object_is_ancestor", {oBase, oChild}, 0},     {"object_is_ancestor", {oWall, -1}, 0},
    };
    for (const Case& c : queries) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(N(a));
        EXPECT_EQ(Number(c.name, args), c.expected) << c.name << " of " << c.args[0];
    }

    Call("object_set_solid", {N(oWall), N(1)});
    Call("object_set_visible", {N(oWall), N(0)});
    Call("object_set_depth", {N(oWall), N(-40)});
    Call("object_set_sprite", {N(oWall), N(12345)});
    EXPECT_EQ(Number("object_get_solid", {N(oWall)}), 1);
    EXPECT_EQ(Number("object_get_visible", {N(oWall)}), 0);
    EXPECT_EQ(Number("object_get_depth", {N(oWall)}), -40);
    EXPECT_EQ(Number("object_get_sprite", {N(oWall)}), 12345) << "stored without a range test";

    // Read before the two refused changes, so the check after them covers both the object as its
    // own parent and the cycle.
    const double baseParent = Number("object_get_parent", {N(oBase)});
    // An object made its own parent is passed over without a report, unlike the longer cycle that
    // follows.
    Call("object_set_parent", {N(oBase), N(oBase)});
    EXPECT_EQ(Report(), "");
    // oGrandChild already descends from oBase, so this link would close a loop.
    Call("object_set_parent", {N(oBase), N(oGrandChild)});
    EXPECT_THAT(Report(), testing::HasSubstr("Creating a cycle in the parent relation."));
    EXPECT_EQ(Number("object_get_parent", {N(oBase)}), baseParent) << "a cycle leaves the parent as it was";
    Call("object_set_parent", {N(oWall), N(99)});
    EXPECT_THAT(Report(), testing::HasSubstr("Setting a non-existing parent."));
    Call("object_set_parent", {N(oHero), N(oBase)});
    EXPECT_EQ(Number("object_is_ancestor", {N(oHero), N(oBase)}), 1);
    // The parent is kept both as an index and as a pointer, and the built-in has to move the two
    // together.
    EXPECT_EQ(Object_Data(oHero)->m_parent, Object_Data(oBase));
    Call("object_set_parent", {N(oHero), N(-1)});
    EXPECT_EQ(Number("object_get_parent", {N(oHero)}), -1);
}

// Each look-up before a change would keep a stale answer if the change went
// unnoticed by the look-ups.
TEST_F(AssetBuiltins, EventLookUpsFollowParentsAndEventsChangedAfterThem)
{
    // Answers which object's definition an event look-up ends at, or -1 when none is found. The
    // index counts only when an event comes back.
    auto owner = [](int32_t object, int type, int sub) {
        int32_t found = -1;
        return Event_Find(object, type, sub, &found) != nullptr ? found : -1;
    };
    // This miss is asked for on purpose: if the look-ups remember it, the parent change below must
    // make them forget it.
    EXPECT_EQ(owner(oBrick, ev_step, 0), -1);
    EXPECT_FALSE(Object_Data(oWall)->HasEvent(ev_step, 0));
    Call("object_set_parent", {N(oWall), N(oBase)});
    EXPECT_EQ(owner(oBrick, ev_step, 0), oBase) << "inherited through the new grandparent";
    EXPECT_TRUE(Object_Data(oWall)->HasEvent(ev_step, 0));

    auto* own = new CEvent();
    own->LoadFromCodeIndex(cPlainStep);
    // Setting an event directly on an object must also reach the look-ups, although no built-in is
    // involved.
    Object_Data(oWall)->SetEvent(ev_step, 0, own);
    EXPECT_EQ(owner(oBrick, ev_step, 0), oWall) << "the nearer definition wins";
    // Without its parent oWall still has the step event of its own, so oBrick goes on finding it
    // there. The begin-step look-up finds nothing, as a different sub-event does not stand in.
    Call("object_set_parent", {N(oWall), N(-1)});
    EXPECT_EQ(owner(oBrick, ev_step, 0), oWall);
    EXPECT_EQ(owner(oBrick, ev_step, ev_step_begin), -1);

    const auto added = static_cast<int32_t>(Number("object_add", {}));
    EXPECT_EQ(owner(added, ev_step, 0), -1);
    Call("object_set_parent", {N(added), N(oGrandChild)});
    // oGrandChild's own step event hides the one of oBase further up.
    EXPECT_EQ(owner(added, ev_step, 0), oGrandChild);
    EXPECT_EQ(Number("object_delete", {N(oGrandChild)}), 1);
    EXPECT_EQ(owner(added, ev_step, 0), -1) << "a deleted parent passes nothing on";

    // A parent cycle in malformed data: the nearest definition still answers
    // and a missing event ends the look-up.
    Object_Data(oBase)->m_parentIndex = oChild;
    // The line above writes the parent index straight into the object, past the built-in, so the
    // look-ups have to be told by hand.
    Object_EventsChanged();
    EXPECT_EQ(owner(oChild, ev_step, 0), oBase);
    // The chain now runs oChild, oBase, oChild and so on; a look-up that only stopped at a missing
    // parent would never return.
    EXPECT_EQ(owner(oChild, ev_other, 3), -1);
    EXPECT_EQ(Report(), "");
    EXPECT_EQ(owner(oChild, ev_step, -1), -1);
    EXPECT_THAT(Report(), testing::HasSubstr("Invalid event argument"));
}

TEST_F(AssetBuiltins, ObjectsAreAddedAndDeletedButNotUnderTheirInstances)
{
    const double added = Number("object_add", {});
    EXPECT_EQ(Number("object_exists", {N(added)}), 1);
    Call("object_set_parent", {N(added), N(oBase)});
    // A live instance of oWall keeps its object.
    CRoom* live = new CRoom();
    // A room made by hand is in no list, so it is entered among the kept rooms, where the instance
    // of oWall can be found when the delete is tried.
    Room_KeptRooms().assign(1, live);
    live->CreateInstance(0.0f, 0.0f, oWall);
    EXPECT_EQ(Number("object_delete", {N(oWall)}), 0);
    EXPECT_THAT(Report(), testing::HasSubstr("still has instances"));
    EXPECT_EQ(Number("object_exists", {N(oWall)}), 1);
    // Having a parent does not hold an object back; only live instances do.
    EXPECT_EQ(Number("object_delete", {N(added)}), 1);
    EXPECT_EQ(Number("object_exists", {N(added)}), 0);
    EXPECT_EQ(Number("object_delete", {N(added)}), 0);
    EXPECT_THAT(Report(), testing::HasSubstr("Trying to delete non-existing object."));
    // The test made this room and deletes it itself. The list must be empty of it before TearDown
    // frees the rooms.
    delete live;
    Room_KeptRooms().clear();
}

TEST_F(AssetBuiltins, RoomTemplatesChangeThroughTheRoomBuiltIns)
{
    CRoom* room = Room_Data(0);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(Text("room_get_name", {N(0)}), Room_Name(0));
    EXPECT_EQ(Text("room_name", {N(9)}), "<undefined>");
    Call("room_set_width", {N(0), N(320)});
    Call("room_set_persistent", {N(0), N(1)});
    RValue caption = RValue_MakeKind(KIND_UNDEFINED);
    RValue_CreateString(&caption, "Cave");
    Call("room_set_caption", {N(0), caption});
    RValue code = RValue_MakeKind(KIND_UNDEFINED);
    RValue_CreateString(&code, "score += 1;");
    Call("room_set_code", {N(0), code});
    EXPECT_EQ(room->m_creationCodeText, "score += 1;");
    EXPECT_EQ(room->m_width, 320);
    EXPECT_TRUE(room->m_persistent);
    EXPECT_EQ(room->m_caption, "Cave");
    Call("room_set_width", {N(9), N(1)});  // no such room: nothing

    // Slots run from 0 to 7. An index clamped to the last slot would make slot 7 visible, which
    // the check on it below would catch.
    Call("room_set_background", {N(0), N(8), N(1), N(1), N(3), N(0), N(0), N(1), N(1), N(0), N(0), N(1)});
    Call("room_set_background", {N(0), N(2), N(1), N(0), N(3), N(5), N(6), N(0), N(1), N(2), N(0), N(0.5)});
    EXPECT_TRUE(room->m_backgrounds[2].visible);
    EXPECT_EQ(room->m_backgrounds[2].index, 3);
    EXPECT_FLOAT_EQ(room->m_backgrounds[2].alpha, 0.5f);
    EXPECT_FALSE(room->m_backgrounds[7].visible) << "slot 8 does nothing";

    // The view's x keeps its fraction, 10.75, and the last of the sixteen arguments is the object
    // the view stores.
    Call("room_set_view", {N(0), N(1), N(1), N(10.75), N(0), N(320), N(240), N(0), N(0), N(640), N(480), N(32),
                           N(32), N(-1), N(-1), N(oHero)});
    EXPECT_FLOAT_EQ(room->m_views[1].xview, 10.75f);
    EXPECT_EQ(room->m_views[1].object, oHero);

    const double id = Number("room_instance_add", {N(0), N(10), N(20), N(oBase)});
    EXPECT_GT(id, 0);
    ASSERT_NE(room->m_template, nullptr);
    // The instance is recorded in the room's template, under the same id that the script was
    // given.
    EXPECT_EQ(room->m_template->instances.back().id, static_cast<int32_t>(id));
    EXPECT_EQ(Number("room_instance_add", {N(9), N(0), N(0), N(oBase)}), -1);

    EXPECT_EQ(Number("room_tile_add", {N(0), N(77), N(0), N(0), N(16), N(16), N(0), N(0), N(0)}), -1);
    EXPECT_THAT(Report(), testing::HasSubstr("Background does not exist."));
    // The tile calls need a background that exists; an empty one is enough to get past the check
    // that refused 77.
    const int32_t background = Background_AddEmpty();
    struct Alpha {
        double alpha;
        uint32_t blend;
    };
    // The alpha is limited to 0..1 and goes into the top byte over a white colour: 2.0 gives 0xFF,
    // 0.5 gives 127.5 cut to 0x7F, and -1.0 gives 0.
    for (const Alpha a : {Alpha{2.0, 0xFFFFFFFFu}, Alpha{0.5, 0x7FFFFFFFu}, Alpha{-1.0, 0x00FFFFFFu}}) {
        EXPECT_GT(Number("room_tile_add_ext", {N(0), N(background), N(0), N(0), N(16), N(16), N(0), N(0), N(0), N(2),
                                               N(2), N(a.alpha)}),
                  0);
        EXPECT_EQ(room->m_template->tiles.back().colour, a.blend) << "alpha " << a.alpha;
    }
    Call("room_tile_clear", {N(0)});
    EXPECT_TRUE(room->m_template->tiles.empty());

    const double copy = Number("room_duplicate", {N(0)});
    EXPECT_EQ(Number("room_exists", {N(copy)}), 1);
    EXPECT_EQ(Room_Data(static_cast<int32_t>(copy))->m_width, 320);
    EXPECT_EQ(Room_Data(static_cast<int32_t>(copy))->m_creationCodeText, "score += 1;") << "a copy has its own text";
    EXPECT_EQ(Number("room_duplicate", {N(9)}), -1);
    Call("room_assign", {N(0), N(9)});
    EXPECT_THAT(Report(), testing::HasSubstr("Error assigning a room."));
    // The next index follows the copy directly, so the failed duplicate and the failed assignment
    // used up no room number.
    EXPECT_EQ(Number("room_add", {}), copy + 1);
}

TEST_F(AssetBuiltins, ViewportsAndCamerasOfVersion2Projects)
{
    // Set only around the registration: the viewport and camera entries are in the table just for
    // version 2 projects.
    GameData_Get().runtimeVersion2 = true;
    Register();
    GameData_Get().runtimeVersion2 = false;
    Call("room_set_viewport", {N(0), N(1), N(1), N(10), N(20), N(300), N(200)});
    RValue port = Call("room_get_viewport", {N(0), N(1)});
    RValue missing = Call("room_get_viewport", {N(9), N(0)});
    // The first row is the viewport as written: visible, x, y, width, height. A missing room still
    // answers an array of five elements, all 0, so a script can index it.
    const double expected[2][5] = {{1, 10, 20, 300, 200}, {0, 0, 0, 0, 0}};
    RValue* arrays[2] = {&port, &missing};
    for (int a = 0; a < 2; ++a) {
        for (int i = 0; i < 5; ++i) {
            RValue element = RValue_MakeKind(KIND_UNDEFINED);
            ASSERT_TRUE(RValue_GetElement(&element, arrays[a], i));
            EXPECT_EQ(element.val, expected[a][i]) << "array " << a << " element " << i;
        }
    }
    RValue_Release(&port);
    RValue_Release(&missing);
    Call("room_set_camera", {N(0), N(1), N(5)});
    EXPECT_EQ(Number("room_get_camera", {N(0), N(1)}), 5);
    // View 8 is past the last one and answers -1, not the camera of another view.
    EXPECT_EQ(Number("room_get_camera", {N(0), N(8)}), -1);
}

}  // namespace
