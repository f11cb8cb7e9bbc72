/*
 * Tests the miscellaneous built-in functions by calling their routines directly, without running a
 * script. The registration tests fill the function table and compare its rows with lists written
 * as text; the rest pass RValue arguments to a routine and look at the result, the last error text
 * or the global state it changed. Much of that state is shared by the whole process (switches,
 * timing source, console pointer, error flags), so tests set it to known values first and several
 * put it back afterwards. The variable and alarm tests need a game with live instances, which
 * their fixture builds.
 */
#include "runner/object/misc_builtins.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <sstream>
#include <string>
#include <vector>

#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/engine/function_groups.h"
#include "runner/core/frame_clock.h"
#include "runner/script/runtime_error.h"
#include "runner/object/game_globals.h"
#include "runner/script/variable_registry.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/builtin_variables_owners.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "runner/script/shared_array.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/shared_string.h"
#include "runner/vm/vm_objects.h"
#include "tests/object/fixture_game.h"

using namespace fixture;

namespace {

// One row of the function table. The defaulted equality compares name, count and flag together, so
// two whole vectors can be checked in one expectation, order included.
struct Registered {
    std::string name;
    int argumentCount;
    int flag;
    bool operator==(const Registered&) const = default;
};

// Prints a row in the notation of the expected lists, so a failed comparison can be read against
// them directly.
std::ostream& operator<<(std::ostream& out, const Registered& r)
{
    return out << r.name << " " << r.argumentCount << (r.flag != 0 ? "*" : "");
}

// "name count" pairs, a star after the count marking the flag byte.
std::vector<Registered> Parse(const char* text)
{
    std::istringstream in(text);
    std::vector<Registered> rows;
    // A name without a count after it ends the loop and is dropped. "external_define -1*" is read
    // as the name and "-1*"; the star is taken off before std::stoi, giving -1 with flag 1.
    for (std::string name, count; in >> name >> count;) {
        const bool star = count.back() == '*';
        if (star) count.pop_back();
        rows.push_back({name, std::stoi(count), star ? 1 : 0});
    }
    return rows;
}

// Runs the registration on an emptied table and returns what it entered, in table order. Emptying
// it first keeps entries from earlier registrations out of the count; emptying it again leaves
// nothing for the next caller.
std::vector<Registered> RegisterMisc()
{
    FunctionTable_Free();
    Function_Misc_Register();
    std::vector<Registered> rows;
    for (int i = 0; i < FunctionTable_Count(); ++i) {
        const char* name = nullptr;
        int count = 0;
        uint8_t flag = 0;
        Function_GetInfo(i, &name, nullptr, &count, &flag);
        // The name is copied into a std::string here, so the rows stay valid after the table is
        // freed below.
        rows.push_back({name, count, flag});
    }
    FunctionTable_Free();
    return rows;
}

const char* kBefore = "event_inherited 0 event_perform 2 event_user 1 event_perform_object 3";
// The 21 entries that disappear when external calls are disabled. They are a list of their own
// because they stand between the two other groups: 4 entries come before them and 20 after.
const char* kExternal =
    "external_define -1* external_call -1* external_free 1* external_define0 3* external_call0 1* "
    "external_define1 4* external_call1 2* external_define2 5* external_call2 3* external_define3 6* "
    "external_call3 4* external_define4 7* external_call4 5* external_define5 3* external_call5 6* "
    "external_define6 3* external_call6 7* external_define7 3* external_call7 8* external_define8 3* "
    "external_call8 9*";
const char* kAfter =
    "window_handle 0 window_device 0 show_debug_message 1 show_debug_overlay 1 debug_event 1 "
    "debug_get_callstack 0 set_program_priority 1 set_application_title 1 alarm_set 2 alarm_get 1 "
    "variable_global_exists 1 variable_global_get 1 variable_global_set 2 variable_instance_exists 2 "
    "variable_instance_get 2 variable_instance_set 3 variable_instance_get_names 1 clipboard_has_text 0 "
    "clipboard_set_text 1 clipboard_get_text 0";
const char* kLast = "game_set_speed 2* game_get_speed 2*";

TEST(MiscRegistration, NinetySixBuiltInsInTheirOrderWithTheDateFamilyInItsPlace)
{
    const std::vector<Registered> rows = RegisterMisc();
    // This has to be an ASSERT: the iterator arithmetic below assumes 96 rows and would run
    // outside a shorter vector.
    ASSERT_EQ(rows.size(), 96u);
    std::vector<Registered> expected = Parse(kBefore);
    for (const auto& r : Parse(kExternal)) expected.push_back(r);
    for (const auto& r : Parse(kAfter)) expected.push_back(r);
    // The lists so far hold 4 + 21 + 20 = 45 entries, so the date family starts at index 45. With
    // its 49 entries it fills 45 to 93, and the two speed functions are left at 94 and 95.
    const size_t dateAt = expected.size();
    for (const auto& r : Parse(kLast)) expected.push_back(r);
    // Cuts the date rows out by joining the first 45 rows with the last two. The 47 that remain
    // are compared exactly, while the date rows are checked by prefix alone.
    std::vector<Registered> withoutDates(rows.begin(), rows.begin() + static_cast<long>(dateAt));
    withoutDates.insert(withoutDates.end(), rows.end() - 2, rows.end());
    EXPECT_EQ(withoutDates, expected);
    for (size_t i = dateAt; i < dateAt + 49; ++i) {
        // rfind with position 0 can match at the start of the string and nowhere else, so a result
        // of 0 means "begins with date_".
        EXPECT_EQ(rows[i].name.rfind("date_", 0), 0u) << "entry " << i << " should be a date built-in: " << rows[i];
    }
}

TEST(MiscRegistration, WithExternalCallsDisabledNoExternalBuiltInIsEntered)
{
    // "-steam", a game relaunched by another, and the game data's own flag.
    struct Case {
        const char* why;
        void (*disable)();
    };
    const Case cases[] = {
        {"the -steam switch", [] { Runner_ParseArguments({"runner", "-steam"}); }},
        {"continue mode", [] { Runner_Process().continueMode = true; }},
        {"the header's no-external-libraries flag", [] { GameData_Get().externalLibrariesOff = true; }},
    };
    for (const Case& c : cases) {
        c.disable();
        const std::vector<Registered> rows = RegisterMisc();
        // All three conditions are reset after every case, whichever one was set. A condition left
        // on would make the next case pass without its own cause being tested.
        Runner_Switches().steam = false;
        Runner_Process().continueMode = false;
        GameData_Get().externalLibrariesOff = false;
        // 96 entries less the 21 external ones.
        EXPECT_EQ(rows.size(), 75u) << c.why;
        for (const Registered& r : rows) EXPECT_EQ(r.name.rfind("external_", 0), std::string::npos) << c.why << ": " << r;
    }
}

// Console that keeps the formatted text of each OutputV call as a separate string, so a test can
// see where a long message was cut and not just the joined text.
class PieceConsole : public tagIConsole {
public:
    void OutputV(const char* format, va_list args) override
    {
        // A va_list can't be walked twice. The copy is used up measuring the length, and the
        // original is kept for the real formatting.
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        // One byte more than the length, because vsnprintf also writes a terminating zero; it is
        // popped again so that it doesn't count in comparisons.
        std::string piece(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(piece.data(), piece.size(), format, args);
        piece.pop_back();
        pieces.push_back(piece);
    }
    std::vector<std::string> pieces;
};

// Makes a string value. The caller has to release it, unless it is handed to
// VariableBuiltins::Call, which releases its arguments.
RValue Text(const char* text)
{
    RValue v = RValue_MakeKind(KIND_UNDEFINED);
    RValue_SetString(&v, text);
    return v;
}
// 2047 bytes come out as 1023 + 1023 + 1, with the line end joined to the last piece. The
// 1024-byte text is the boundary case: it isn't cut into 1023 + 1. Together with the number that
// makes 3 + 1 + 1 = 5 pieces.
TEST(DebugMessages, ALongTextIsWrittenIn1023BytePiecesAndEndsWithOneLineEnd)
{
    PieceConsole out;
    tagIConsole* saved = OutputConsole;
    OutputConsole = &out;
    const std::string long2047(2047, 'a');
    RValue text = Text(long2047.c_str());
    Debug_ShowMessage(&text);
    RValue_Release(&text);
    RValue number = N(1.5);
    Debug_ShowMessage(&number);
    const std::string exact1024(1024, 'b');
    RValue whole = Text(exact1024.c_str());
    Debug_ShowMessage(&whole);
    RValue_Release(&whole);
    // Put back before the assertions, since a failing ASSERT leaves the function at once and the
    // global would keep pointing at a destroyed local object.
    OutputConsole = saved;

    ASSERT_EQ(out.pieces.size(), 5u);
    EXPECT_EQ(out.pieces[0], std::string(1023, 'a'));
    EXPECT_EQ(out.pieces[1], std::string(1023, 'a'));
    EXPECT_EQ(out.pieces[2], "a\n") << "the last byte comes with the line end";
    EXPECT_EQ(out.pieces[3], "1.50\n") << "a number is printed as its text";
    EXPECT_EQ(out.pieces[4], exact1024 + "\n") << "1024 bytes are written whole";
}

TEST(DebugMessages, DebugEventSwitchesAndOverlayFlag)
{
    g_VMBadRefsIgnore = false;
    g_GCMultithreaded = true;
    const RunnerSwitches savedSwitches = Runner_Switches();
    Runner_Switches().vmTrace = false;
    Runner_Switches().debugOverlayFlags = 0x10;  // "-audiodebug"
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    struct Case {
        const char* text;
        bool trace, badRefs, gc;
    };
    // The rows are steps of one sequence, not independent cases: each gives the full state after
    // its command, with earlier effects still in place. Row two still expects trace on because of
    // row one, and the unrelated "DumpMemoryNow" must leave everything as it was. Reordering rows
    // means working out the columns again.
    const Case cases[] = {
        {"VMTraceOn", true, false, true},
        {"VMBadRefsIgnore", true, true, true},
        {"MultithreadGCOffX", true, true, false},  // compared on its first 15 characters
        {"VMTraceOff", false, true, false},
        {"VMBadRefsCrash", false, false, false},
        {"MultithreadGCOn", false, false, true},
        {"DumpMemoryNow", false, false, true},
    };
    for (const Case& c : cases) {
        RValue arg = Text(c.text);
        F_DebugEvent(result, nullptr, nullptr, 1, &arg);
        RValue_Release(&arg);
        EXPECT_EQ(Runner_Switches().vmTrace, c.trace) << c.text << ": the switch \"-vmtrace\" sets";
        EXPECT_EQ(g_VMBadRefsIgnore, c.badRefs) << c.text;
        EXPECT_EQ(g_GCMultithreaded, c.gc) << c.text;
    }
    RValue on = N(1);
    F_ShowDebugOverlay(result, nullptr, nullptr, 1, &on);
    // 0x10 | 0x02 = 0x12. Switching the overlay off must clear 0x02 alone and leave 0x10 standing.
    EXPECT_EQ(Runner_Switches().debugOverlayFlags, 0x12) << "the bars join the audio display \"-audiodebug\" set";
    RValue off = N(0);
    F_ShowDebugOverlay(result, nullptr, nullptr, 1, &off);
    EXPECT_EQ(Runner_Switches().debugOverlayFlags, 0x10);
    Runner_Switches() = savedSwitches;
}

TEST(GameSpeed, FramesPerSecondOrMicrosecondsPerFrame)
{
    // A fresh timing source has no fixed rate, which the first reading relies on. The same reset
    // at the end keeps the rate set here from reaching other tests.
    Timing_Source() = CTimingSource{};
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    // Type 1 counts in microseconds per frame and type 0 in frames per second. The two convert
    // through 1000000: 1000000 / 20000 = 50, and 1000000 / 50 = 20000 on the way back.
    RValue type1 = N(1);
    F_GameGetSpeed(result, nullptr, nullptr, 2, &type1);
    EXPECT_EQ(result.val, 0) << "no fixed rate reads 0";
    RValue set[2] = {N(20000), N(1)};
    F_GameSetSpeed(result, nullptr, nullptr, 2, set);
    EXPECT_EQ(Timing_Source().FixedRate(), 50) << "20000 microseconds per frame is 50 frames per second";
    F_GameGetSpeed(result, nullptr, nullptr, 2, &type1);
    EXPECT_EQ(result.val, 20000);
    RValue type0 = N(0);
    F_GameGetSpeed(result, nullptr, nullptr, 2, &type0);
    EXPECT_EQ(result.val, 50);

    // Error state is process-wide, so it is cleared before the call that is expected to raise an
    // error and again at the end of the test.
    error_occurred = false;
    RuntimeError_ClearAbort();
    RValue backwards[2] = {N(-1), N(0)};
    F_GameSetSpeed(result, nullptr, nullptr, 2, backwards);
    EXPECT_THAT(error_last, testing::HasSubstr("game_set_speed() - game time can't run backwards"));
    EXPECT_EQ(Timing_Source().FixedRate(), 50);
    RValue otherType[2] = {N(30), N(7)};
    F_GameSetSpeed(result, nullptr, nullptr, 2, otherType);
    EXPECT_EQ(Timing_Source().FixedRate(), 50) << "an unknown type changes nothing";
    // Zero is given as microseconds here, where the conversion would have to divide by zero; the
    // expected outcome is rate 0, which then reads as 0 in frames per second too.
    RValue stop[2] = {N(0), N(1)};
    F_GameSetSpeed(result, nullptr, nullptr, 2, stop);
    EXPECT_EQ(Timing_Source().FixedRate(), 0) << "0 takes the fixed rate away";
    F_GameGetSpeed(result, nullptr, nullptr, 2, &type0);
    EXPECT_EQ(result.val, 0);
    error_occurred = false;
    RuntimeError_ClearAbort();
    Timing_Source() = CTimingSource{};
}

struct DefineCase {
    std::vector<double> numbers;  // after dll and name
    const char* error;
};

TEST(ExternalDefine, BadArgumentListsAreRefusedWithTheirMessagesAndCallNothing)
{
    // The third number is the declared argument count, and the argument types follow it. Row one
    // stops before the count; row two declares 2 but gives one type; row three declares 17; row
    // four declares 5 and marks the third as a string with 1.
    const DefineCase cases[] = {
        {{0, 0}, "Wrong number of arguments to external_define()"},
        {{0, 0, 2, 0}, "Wrong number of arguments to external_define()"},
        {{0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "DLL functions can have at most 16 arguments"},
        {{0, 0, 5, 0, 0, 1, 0, 0}, "DLL functions with more than 4 arguments cannot have string arguments"},
    };
    for (const DefineCase& c : cases) {
        std::vector<RValue> args = {Text("lib.so"), Text("fn")};
        for (double d : c.numbers) args.push_back(N(d));
        // Starts at 5 so that the -1 checked below must have been written by the routine.
        RValue result = N(5);
        // The first two cases expect the same message, so text left over from one could satisfy
        // the other without this.
        error_last.clear();
        RuntimeError_ClearAbort();
        F_ExternalDefine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        EXPECT_EQ(result.val, -1);
        EXPECT_THAT(error_last, testing::HasSubstr(c.error)) << "with " << args.size() << " arguments";
        RValue_Release(&args[0]);
        RValue_Release(&args[1]);
    }
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    std::vector<RValue> many(40, N(1));
    many[0] = N(-1);
    F_ExternalCall(result, nullptr, nullptr, 40, many.data());
    EXPECT_EQ(result.val, -1) << "a negative id calls nothing";
    // No definition succeeded in this test. The call is made for its oversized argument list; its
    // result isn't checked.
    many[0] = N(3);
    F_ExternalCall(result, nullptr, nullptr, 40, many.data());  // more than 16 arguments never overrun
    error_occurred = false;
    RuntimeError_ClearAbort();
}

// Fixture with two live instances at different positions, one acting as self and the other as
// other, so a routine that picks the wrong one gives a visibly wrong value.
class VariableBuiltins : public GameTest {
protected:
    void SetUp() override
    {
        // The base SetUp comes first because the instances below are created through m_game.
        GameTest::SetUp();
        Variable_BuiltIn_Init();
        Variable_CreateGlobalObject(4);
        m_self = m_game->Create(oBase, 5, 6);
        m_other = m_game->Create(oWall, 7, 8);
    }

    // Calls a routine with the fixture's self and other, then releases the arguments. They are
    // taken by value so that temporaries from Text can be written inline. A string or array result
    // is left for the test to release.
    RValue Call(TRoutine routine, std::vector<RValue> args)
    {
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        routine(result, m_self, m_other, static_cast<int>(args.size()), args.data());
        for (RValue& a : args) RValue_Release(&a);
        return result;
    }

    CInstance* m_self = nullptr;
    CInstance* m_other = nullptr;
};

TEST_F(VariableBuiltins, GlobalNamesBuiltInOrScript)
{
    Runner_GameGlobals() = RunnerGameGlobals{};
    EXPECT_EQ(RValue_Kind(Call(F_VariableGlobalGet, {Text("x")})), KIND_UNDEFINED)
        << "an instance built-in is not a global";
    // Setting "x" as a global must neither write self's position nor create a global of that name,
    // which the two checks after it confirm.
    Call(F_VariableGlobalSet, {Text("x"), N(99)});
    EXPECT_NE(m_self->m_x, 99.0f);
    EXPECT_EQ(Call(F_VariableGlobalExists, {Text("x")}).val, 0);

    Call(F_VariableGlobalSet, {Text("score"), N(120)});
    EXPECT_EQ(Call(F_VariableGlobalGet, {Text("score")}).val, 120) << "a global built-in goes through its getter";
    EXPECT_EQ(Call(F_VariableGlobalExists, {Text("score")}).val, 1);

    EXPECT_EQ(Call(F_VariableGlobalExists, {Text("player_name")}).val, 0) << "a global never assigned does not exist";
    EXPECT_EQ(RValue_Kind(Call(F_VariableGlobalGet, {Text("player_name")})), KIND_UNDEFINED);
    Call(F_VariableGlobalSet, {Text("player_name"), Text("Ana")});
    RValue name = Call(F_VariableGlobalGet, {Text("player_name")});
    EXPECT_STREQ(RValue_GetString(&name), "Ana");
    RValue_Release(&name);
    EXPECT_EQ(Call(F_VariableGlobalExists, {Text("player_name")}).val, 1);
    EXPECT_EQ(RValue_Kind(Call(F_VariableGlobalGet, {Text("nobody_has_this")})), KIND_UNDEFINED);
}

TEST_F(VariableBuiltins, InstanceVariablesBySelfOtherAllAndId)
{
    EXPECT_EQ(Call(F_VariableInstanceGet, {N(m_other->m_id), Text("x")}).val, 7) << "a built-in through its getter";
    // 2.5 has an exact float form, so comparing with == is reliable here.
    Call(F_VariableInstanceSet, {N(m_other->m_id), Text("x"), N(2.5)});
    EXPECT_EQ(m_other->m_x, 2.5f);
    Call(F_VariableInstanceSet, {N(m_other->m_id), Text("id"), N(3)});
    EXPECT_NE(m_other->m_id, 3) << "a read-only built-in is not written";

    // Asked before the variable is set on other, to show that the later answers come from that one
    // assignment.
    EXPECT_EQ(Call(F_VariableInstanceExists, {N(-1), Text("score_x")}).val, 0);
    Call(F_VariableInstanceSet, {N(m_other->m_id), Text("score_x"), N(40)});
    EXPECT_EQ(Call(F_VariableInstanceGet, {N(m_other->m_id), Text("score_x")}).val, 40);
    // The exists query takes -1 for self, -2 for other and -3 for any live instance. Reading is
    // stricter: further down, -1 yields undefined even though self does have an x.
    EXPECT_EQ(Call(F_VariableInstanceExists, {N(-2), Text("score_x")}).val, 1) << "other has it";
    EXPECT_EQ(Call(F_VariableInstanceExists, {N(-1), Text("score_x")}).val, 0) << "self does not";
    EXPECT_EQ(Call(F_VariableInstanceExists, {N(-3), Text("score_x")}).val, 1) << "some live instance has it";
    EXPECT_EQ(Call(F_VariableInstanceExists, {N(m_self->m_id), Text("speed")}).val, 1) << "every built-in exists";

    Call(F_VariableInstanceSet, {N(999999), Text("score_x"), N(1)});  // no such instance: nothing is created
    EXPECT_EQ(RValue_Kind(Call(F_VariableInstanceGet, {N(999999), Text("score_x")})), KIND_UNDEFINED);
    EXPECT_EQ(RValue_Kind(Call(F_VariableInstanceGet, {N(-1), Text("x")})), KIND_UNDEFINED)
        << "a negative id finds no instance";
    EXPECT_EQ(RValue_Kind(Call(F_VariableInstanceGet, {N(m_self->m_id), Text("score_x")})), KIND_UNDEFINED)
        << "an unset variable reads undefined";
}

TEST_F(VariableBuiltins, NamesListTheVariablesThatHoldAValue)
{
    Call(F_VariableInstanceSet, {N(m_self->m_id), Text("score_x"), N(1)});
    Call(F_VariableInstanceSet, {N(m_self->m_id), Text("player_name"), Text("Bia")});
    m_self->GetSlotDirect(2);  // a cell that was never written holds no value
    RValue names = Call(F_VariableInstanceGetNames, {N(m_self->m_id)});
    ASSERT_EQ(RValue_Kind(names), KIND_ARRAY);
    std::vector<std::string> found;
    // An array without elements may have no row at all, so the row count is checked before row 0
    // is touched.
    for (int i = 0; i < (names.pRefArray->m_rowCount > 0 ? names.pRefArray->m_rows[0].m_length : 0); ++i) {
        found.push_back(RValue_GetString(&names.pRefArray->m_rows[0].m_items[i]));
    }
    // The test doesn't depend on the order in which names are returned; sorting makes the
    // comparison independent of it.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"player_name", "score_x"}));
    RValue_Release(&names);

    RValue none = Call(F_VariableInstanceGetNames, {N(m_other->m_id)});
    EXPECT_EQ(none.pRefArray->m_rowCount, 0) << "an instance without variables gives an empty array";
    RValue_Release(&none);
}

TEST_F(VariableBuiltins, AlarmsOnSelf)
{
    Call(F_AlarmSet, {N(3), N(40)});
    EXPECT_EQ(Call(F_AlarmGet, {N(3)}).val, 40);
    // The write to alarm 12 has to be dropped: had it been stored anywhere the getter looks, the
    // next line would read 5 and not -1.
    Call(F_AlarmSet, {N(12), N(5)});
    EXPECT_EQ(Call(F_AlarmGet, {N(12)}).val, -1) << "alarm 12 does not exist";
}

}  // namespace
