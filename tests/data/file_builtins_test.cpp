// The file group's built-ins through their registered routines: asynchronous
// buffer groups and their events, JSON text, the ini file, secure maps, the
// single file, file and folder queries with the path rules, finding,
// programs, parameters and zip extraction.

#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/machine_id.h"
#include "runner/data/async_requests.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_builtins.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_secure.h"
#include "runner/data/ds_tables.h"
#include "runner/data/file_builtins.h"
#include "runner/engine/function_groups.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "tests/data/ds_test_support.h"
#include "tests/script/builtin_call.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/temp_world.h"

namespace {

namespace fs = std::filesystem;

// Registers the file, data-structure and buffer built-ins anew for each test and calls them by
// name through RegisteredRoutine. The function table, the structure and buffer tables and
// error_last are global, so they are cleared around each test; otherwise ids, buffers and messages
// of one test would reach the next.
class FileGroup : public testing::Test {
protected:
    void SetUp() override
    {
        // The table is emptied first because registration adds to what is there: the counts in the
        // registration test hold only from an empty table.
        FunctionTable_Free();
        InitFileFunctions();
        InitDSFunctions();
        InitBufferFunctions();
        DS_DestroyAll();
        Buffer_DeleteAll();
        error_last.clear();
    }
    void TearDown() override
    {
        File_CloseAll();
        Buffer_DeleteAll();
        DS_DestroyAll();
        RuntimeError_ClearAbort();
        FunctionTable_Free();
    }

    static double Num(const char* name, std::initializer_list<BuiltinArg> args)
    {
        BuiltinCall call(RegisteredRoutine(name), args);
        return call.Number();
    }
    static std::string Str(const char* name, std::initializer_list<BuiltinArg> args)
    {
        BuiltinCall call(RegisteredRoutine(name), args);
        return call.Text();
    }
    static void Run(const char* name, std::initializer_list<BuiltinArg> args)
    {
        BuiltinCall call(RegisteredRoutine(name), args);
        call.Run();
    }
    // The message the call reported ("" when none).
    static std::string ErrorOf(const char* name, std::initializer_list<BuiltinArg> args)
    {
        // Cleared first, so a call that reports nothing gives the empty text and not the message
        // of an earlier one.
        error_last.clear();
        Run(name, args);
        return LastMessage();
    }
    // The message inside the last report, without its frame.
    static std::string LastMessage()
    {
        // The message stands between the last run of three newlines and the next newline followed
        // by #. For head, three newlines, Bad index, newline, #### the run starts at 4, the
        // message at 7 and the end is at 16, giving 16 - 4 - 3 = 9 characters. A report without
        // the run is returned whole, and one without the closing # is taken to its end.
        const size_t start = error_last.rfind("\n\n\n");
        if (start == std::string::npos) return error_last;
        const size_t end = error_last.find("\n#", start + 3);
        return error_last.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
    }
    // A byte of a buffer.
    static double Peek(double buffer, int offset)
    {
        BuiltinCall call(RegisteredRoutine("buffer_peek"), {buffer, offset, 1});
        const RValue& v = call.Result();
        // -1 is no byte value, so a peek that gives anything but an int32 cannot pass for a byte
        // that was read.
        return RValue_Kind(v) == KIND_INT32 ? v.v32 : -1;
    }
    // The text of a fatal report the call raised ("" when none).
    static std::string FatalOf(const char* name, std::initializer_list<BuiltinArg> args)
    {
        EndingErrorCapture capture;
        // The capture turns the ending of the game into a value to look at, so the test goes on;
        // the abort is then cleared so that the calls after this one start without it.
        std::optional<EndingErrorThrown> thrown = capture.Run([&] { Run(name, args); });
        RuntimeError_ClearAbort();
        return thrown ? thrown->what() : "";
    }
    // A map's value under a text key, as Show prints it.
    static std::string At(double map, const char* key)
    {
        CDS_Map* m = DS_GetMap(static_cast<int32_t>(map));
        if (m == nullptr) return "no map";
        Owned k(key);
        CDS_MapEntry* entry = m->Find(k.get());
        if (entry == nullptr) return "missing";
        // For a nested map or list val is its id. Making a plain real of it drops the flag bits,
        // so the text is map 3 or list 3, and callers cut off the four or five leading characters
        // to get the id back.
        std::string shown = Show(RValue_MakeReal(entry->m_value.val));
        if ((entry->m_value.kind & KIND_FLAG_MAP) != 0) return "map " + shown;
        if ((entry->m_value.kind & KIND_FLAG_LIST) != 0) return "list " + shown;
        return Show(&entry->m_value);
    }

    // The folders of this test. save, bundle, outside and cwd are joined to names by plain
    // addition and so end in a slash; root is joined with the path operator. As a member it is
    // built before SetUp and goes after TearDown, when the open files are already closed.
    TempWorld world;
};

// Built-ins are looked up here by position, so one added or removed in the middle of a group
// shifts all after it and fails the later rows, and the total catches a change at the end. Not a
// FileGroup test: the fixture registers three groups, and each count is for one.
TEST(FileGroupRegistration, BuiltInsTakeTheirPlacesInTheGroupsOrder)
{
    struct Place {
        int index;
        const char* name;
        int argc;
    };
    FunctionTable_Free();
    InitFileFunctions();
    ASSERT_EQ(FunctionTable_Count(), 73);
    for (const Place& p : {Place{21, "file_open_read", 1}, Place{32, "file_exists", 1}, Place{35, "file_copy", 2},
                           Place{41, "file_find_close", 0}, Place{49, "execute_program", 3},
                           Place{53, "environment_get_variable", 1}, Place{54, "ini_open", 1},
                           Place{64, "ini_section_delete", 1}, Place{65, "http_post_string", 2},
                           Place{66, "http_get", 1}, Place{67, "http_get_file", 2}, Place{68, "http_request", 4},
                           Place{69, "json_encode", 1}, Place{72, "load_csv", 1}}) {
        const char* name = nullptr;
        int argc = -2;
        Function_GetInfo(p.index, &name, nullptr, &argc, nullptr);
        EXPECT_STREQ(name, p.name);
        EXPECT_EQ(argc, p.argc) << p.name;
    }
    FunctionTable_Free();
    InitBufferFunctions();
    ASSERT_EQ(FunctionTable_Count(), 37);
    const char* name = nullptr;
    Function_GetInfo(27, &name, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "buffer_get_surface");
    Function_GetInfo(36, &name, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "buffer_async_group_option");
    FunctionTable_Free();
}

TEST_F(FileGroup, SurfaceAndVertexBufferFormsGiveTheirFailureAnswers)
{
    const double b = Num("buffer_create", {4, 1, 1});
    EXPECT_EQ(ErrorOf("buffer_get_surface", {99, 0, 0, 0, 0}), "Error in buffer_get_surface(): Illegal Buffer Index");
    EXPECT_EQ(ErrorOf("buffer_set_surface", {b, 0, 0, 0, 0}), "Error in buffer_set_surface(): surface does not exist");
    EXPECT_EQ(Num("buffer_create_from_vertex_buffer", {0, 1, 1}), -1);
    EXPECT_EQ(LastMessage(), "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.");
    EXPECT_EQ(ErrorOf("buffer_copy_from_vertex_buffer", {0, 0, 1, b, 0}),
              "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index");
}

// ---- Asynchronous buffer groups -------------------------------------------

struct AsyncEvent {
    int32_t subNumber;
    std::string id, status, error;
};
// Where RecordEvent puts its events. The dispatch callback takes only the event number, so the
// target goes through this pointer, which Dispatch sets to its own local vector and clears before
// returning.
std::vector<AsyncEvent>* g_Events = nullptr;

// Copies the answers out as text while the event runs, since the map behind async_load is gone
// once the event is over.
void RecordEvent(int32_t subNumber)
{
    CDS_Map* m = DS_GetMap(Async_Load());
    auto value = [&](const char* key) -> std::string {
        if (m == nullptr) return "no map";
        Owned k(key);
        CDS_MapEntry* entry = m->Find(k.get());
        return entry != nullptr ? Show(&entry->m_value) : "missing";
    };
    g_Events->push_back({subNumber, value("id"), value("status"), value("error")});
}

std::vector<AsyncEvent> Dispatch()
{
    std::vector<AsyncEvent> events;
    g_Events = &events;
    Async_DispatchRequests(RecordEvent);
    g_Events = nullptr;
    EXPECT_EQ(Async_Load(), -1) << "async_load holds a map only while its event runs";
    return events;
}

TEST_F(FileGroup, SaveAsyncWritesTheBytesOfTheCallIntoDefaultAndDeliversOneEvent)
{
    const double b = Num("buffer_create", {16, 0, 1});
    for (int i = 0; i < 16; ++i) Run("buffer_poke", {b, i, 1, 'a' + i});
    const double id = Num("buffer_save_async", {b, "slot.bin", 0, 16});
    // The call answers with the id it took from the counter, the same one the event later carries
    // in its map.
    EXPECT_EQ(id, Async_NextRequestId() - 1);
    // Overwrites the bytes between the call and the stage; a save that read the buffer only in the
    // stage would write z sixteen times.
    Run("buffer_fill", {b, 0, 1, 'z', 16});
    EXPECT_FALSE(fs::exists(world.save + "default/slot.bin")) << "nothing is written before the asynchronous stage";

    const std::vector<AsyncEvent> events = Dispatch();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].subNumber, 72);
    EXPECT_EQ(events[0].id, Show(RValue_MakeReal(id)));
    EXPECT_EQ(events[0].status, "1");
    EXPECT_EQ(events[0].error, "0");
    EXPECT_EQ(ReadFileText(world.save + "default/slot.bin"), "abcdefghijklmnop")
        << "the bytes are those of the call, not the later fill";
    EXPECT_TRUE(Dispatch().empty()) << "a record delivers once";
    EXPECT_EQ(Async_RequestCount(), 0);
}

TEST_F(FileGroup, LoadAsyncLooksInTheGroupFolderThenTheNameAndKeepsItsBufferAlive)
{
    WriteFileText(world.save + "default/big.bin", std::string(100, 'x'));
    WriteFileText(world.bundle + "plain.bin", "BUNDLE");
    const double b = Num("buffer_create", {16, 0, 1});
    // The file is found in the default folder of the save area. Offset 8 and size -1, the whole
    // file, need 8 + 100 = 108 bytes where the buffer has 16, and the last x lands at 107.
    const double first = Num("buffer_load_async", {b, "big.bin", 8, -1});
    EXPECT_EQ(ErrorOf("buffer_delete", {b}), "Cannot delete buffer, it's in use");
    const double c = Num("buffer_create", {4, 1, 1});
    const double second = Num("buffer_load_async", {c, "plain.bin", 0, -1});
    // Shares c with the load before it. This one is newer and so completes first, fails, and
    // leaves c for the bundle's bytes.
    const double third = Num("buffer_load_async", {c, "nowhere.bin", 0, -1});
    EXPECT_EQ(second, first + 1);

    const std::vector<AsyncEvent> events = Dispatch();
    ASSERT_EQ(events.size(), 3u);
    // New records go to the head of the list: the newest completes first.
    EXPECT_EQ(events[0].id, Show(RValue_MakeReal(third)));
    EXPECT_EQ(events[0].status, "0") << "a file found nowhere";
    EXPECT_EQ(events[1].status, "1");
    EXPECT_EQ(events[2].status, "1");
    EXPECT_EQ(Num("buffer_get_size", {b}), 108) << "the load grows a fixed buffer to take the whole file";
    EXPECT_EQ(Peek(b, 107), 'x');
    EXPECT_EQ(Peek(c, 0), 'B') << "the plain name, read from the bundle";
    EXPECT_EQ(ErrorOf("buffer_delete", {b}), "") << "done: the buffer is no longer in use";
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(b)), nullptr);
}

TEST_F(FileGroup, AGroupSavesIntoItsFolderAndEndsWithOneEvent)
{
    const double b = Num("buffer_create", {4, 1, 1});
    // The value is stored lowest byte first as 04 03 02 01. The first save takes all four; the
    // second, from offset 1 for 2 bytes, takes 03 02.
    Run("buffer_write", {b, 5, 0x01020304});
    Run("buffer_async_group_begin", {"slot1"});
    // Inside a group a save has no id of its own and answers -1; the id comes from the end, and
    // one event answers for both files.
    EXPECT_EQ(Num("buffer_save_async", {b, "a.dat", 0, 4}), -1);
    EXPECT_EQ(Num("buffer_save_async", {b, "sub/b.dat", 1, 2}), -1);
    const double id = Num("buffer_async_group_end", {});
    EXPECT_GE(id, 0);
    const std::vector<AsyncEvent> events = Dispatch();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, "1");
    EXPECT_EQ(ReadFileText(world.save + "slot1/a.dat"), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(ReadFileText(world.save + "slot1/sub/b.dat"), std::string("\x03\x02", 2));
}

TEST_F(FileGroup, GroupMisuseIsFatalAndOptionsAnswerTheirTable)
{
    EXPECT_NE(FatalOf("buffer_async_group_begin", {"a b"}).find("Group name should not contain whitespace"),
              std::string::npos);
    EXPECT_NE(FatalOf("buffer_async_group_end", {}).find("no matching buffer_group_begin"), std::string::npos);
    Run("buffer_async_group_begin", {"g"});
    EXPECT_NE(FatalOf("buffer_async_group_begin", {"h"}).find("only one buffer group at a time"), std::string::npos);
    // Fatal, yet it must also close the group: the next begin of g would otherwise be a second
    // open group and end the test.
    EXPECT_NE(FatalOf("buffer_async_group_end", {}).find("no content in group to save"), std::string::npos);
    const double b = Num("buffer_create", {4, 1, 1});
    Run("buffer_async_group_begin", {"g"});
    Run("buffer_load_async", {b, "x", 0, -1});
    EXPECT_NE(FatalOf("buffer_save_async", {b, "y", 0, 4}).find("mixing async save and loads"), std::string::npos);
    Num("buffer_async_group_end", {});

    // Two loads where the older one is in the bundle and the newer is not.
    WriteFileText(world.bundle + "inbundle", "b");
    Run("buffer_async_group_begin", {"mix"});
    // Each load on its own would be accepted; it is the pair, one file in the bundle and one not,
    // that the end refuses.
    Run("buffer_load_async", {b, "inbundle", 0, -1});
    Run("buffer_load_async", {b, "insave", 0, -1});
    EXPECT_NE(FatalOf("buffer_async_group_end", {}).find("Do not mix buffer loads from bundle and savedata"),
              std::string::npos);

    struct Option {
        const char* name;
        double result;
    };
    for (const Option& o : {Option{"subtitle", 1}, Option{"slottitle", 1}, Option{"showdialog", 1},
                            Option{"saveslotsize", 0}, Option{"temprloc", 0}, Option{"nonsense", 0}}) {
        EXPECT_EQ(Num("buffer_async_group_option", {o.name, 4096}), o.result) << o.name;
    }
    EXPECT_FALSE(LoadSave_IsListedPrefix(LoadSaveList::Writing, "/tmp/x"))
        << "a folder from the game never widens where files may be written";
    // TearDown does not empty the request list, so the load group ended above is run here and not
    // in the next test.
    Dispatch();
}

// Posted events keep their order behind older records; a record made by an
// event waits for the next stage instead of extending this one for ever.
std::vector<int> g_Order;
// Posts a further event from inside the first. Only 70 does so, so 71 adds nothing and the chain
// ends after the second stage.
void PostAgain(int32_t subNumber)
{
    g_Order.push_back(subNumber);
    if (subNumber == 70) Async_PostEvent(DS_MapCreate(), 71);
}

TEST_F(FileGroup, PostedEventsKeepTheirOrderAndEventsStartedInAStageWaitForTheNext)
{
    g_Order.clear();
    Async_PostEvent(DS_MapCreate(), 70);
    Async_PostEvent(DS_MapCreate(), 73);
    const int32_t buffer = Buffer_Create(8, 1, 1);
    Async_PostEventWithBuffer(DS_MapCreate(), buffer, 74);
    // Three events run and 71 is posted during the first of them, but it appears only after the
    // second dispatch. The order is that of posting, unlike saves and loads, which run newest
    // first.
    Async_DispatchRequests(PostAgain);
    EXPECT_EQ(g_Order, (std::vector<int>{70, 73, 74}));
    EXPECT_EQ(Buffer_Get(buffer), nullptr) << "the posted buffer goes with its event";
    Async_DispatchRequests(PostAgain);
    EXPECT_EQ(g_Order, (std::vector<int>{70, 73, 74, 71}));
    // Walks every slot of the map table; no map made here is destroyed by the test itself, so a
    // live one would have been left behind by the dispatch.
    for (int32_t i = 0; i < DS_Maps().count; ++i)
        EXPECT_EQ(DS_GetMap(i), nullptr) << "every event map and header map is destroyed: " << i;
}

// ---- JSON -------------------------------------------------------------------

double NewMap() { return DS_MapCreate(); }
// Keeps the int32 kind, which the encoder writes as 7 where the real 7 would come out as 7.000000.
RValue Int32Arg(int32_t n) { return RValue_MakeInt32(n); }
RValue BoolArg(bool b)
{
    RValue v = RValue_MakeReal(b ? 1 : 0);
    v.kind = KIND_BOOL;
    return v;
}

TEST_F(FileGroup, JsonEncodeWritesTheSpacedFormWithSixDecimals)
{
    EXPECT_EQ(Str("json_encode", {NewMap()}), "{ }");
    EXPECT_EQ(Str("json_encode", {99}), "") << "no map: the empty text, silently";

    struct Case {
        BuiltinArg key;
        BuiltinArg value;
        const char* text;
    };
    // The text row covers the escapes: quote, slash, backslash and the named controls get a
    // backslash form, 0x01 becomes the four-digit u form, and the accented letter passes through
    // unchanged. A real key is cut to its whole part, so 3.7 is written as 3.
    const Case cases[] = {
        {"a", 1, "{ \"a\": 1.000000 }"},
        {"s", "q\"/\\\b\t\n\r\x01é", "{ \"s\": \"q\\\"\\/\\\\\\b\\t\\n\\r\\u0001é\" }"},
        {3.7, -0.5, "{ \"3\": -0.500000 }"},
        {"i", Int32Arg(7), "{ \"i\": 7 }"},
        {"t", BoolArg(true), "{ \"t\": true }"},
        {"u", RValue_MakeKind(KIND_UNDEFINED), "{ \"u\": null }"},
    };
    for (const Case& c : cases) {
        const double map = NewMap();
        BuiltinCall add(RegisteredRoutine("ds_map_add"), {map, c.key, c.value});
        add.Run();
        EXPECT_EQ(Str("json_encode", {map}), c.text);
    }

    const double outer = NewMap();
    const double list = Num("ds_list_create", {});
    Run("ds_list_add", {list, 1, 2});
    Run("ds_map_add_list", {outer, "l", list});
    const double inner = NewMap();
    Run("ds_map_add_map", {outer, "m", inner});
    const double empty = Num("ds_list_create", {});
    Run("ds_map_add_list", {inner, "e", empty});
    const std::string text = Str("json_encode", {outer});
    EXPECT_NE(text.find("\"l\": [ 1.000000, 2.000000 ]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"m\": { \"e\": [ ] }"), std::string::npos) << text;

    // A map that holds itself is written once; the inner copy is null.
    const double self = NewMap();
    Run("ds_map_add_map", {self, "me", self});
    EXPECT_EQ(Str("json_encode", {self}), "{ \"me\": null }");
}

TEST_F(FileGroup, JsonDecodeMakesMapsAndListsAndWrapsWhatIsNotAnObject)
{
    const double m = Num("json_decode", {"{ \"a\": null, \"t\": true, \"n\": 2.5, \"s\": \"x\", \"l\": [1, null, {\"k\": \"v\"}] }"});
    ASSERT_GE(m, 0);
    EXPECT_EQ(At(m, "a"), "missing") << "a null member is left out";
    EXPECT_EQ(At(m, "t"), "1");
    EXPECT_EQ(At(m, "n"), "2.5");
    EXPECT_EQ(At(m, "s"), "\"x\"");
    const std::string l = At(m, "l");
    // rfind from position 0 can match only at the start, so it is a prefix test; the digits after
    // the five characters are the list's id.
    ASSERT_EQ(l.rfind("list ", 0), 0u) << l;
    CDS_List* list = DS_Lists().Get(std::stoi(l.substr(5)));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Size(), 3);
    EXPECT_EQ(Show(list->GetValue(1)), "0") << "a null element is the real 0";
    EXPECT_NE(list->GetValue(2)->kind & KIND_FLAG_MAP, 0u);

    struct Case {
        BuiltinArg text;
        const char* defaultValue;
    };
    // Text that is no JSON comes back as a map with the text under default: trimmed, so the spaces
    // around {broken go, and 2 first becomes the text 2.00. The last row is the exception handled
    // in the loop.
    const Case cases[] = {
        {"hello", "\"hello\""},
        {"  {broken  ", "\"{broken\""},
        {2, "\"2.00\""},
        {"{ \"unclosed\": }", "\"{ \\\"unclosed\\\": }\""},
    };
    for (const Case& c : cases) {
        BuiltinCall call(RegisteredRoutine("json_decode"), {c.text});
        const double map = call.Number();
        // The row is picked out by its expected text, which is not compared: the answer is -1 and
        // there is no map to look into.
        if (std::string(c.defaultValue).find("unclosed") != std::string::npos) {
            EXPECT_EQ(map, -1) << "neither parse succeeds";
            continue;
        }
        ASSERT_GE(map, 0) << c.defaultValue;
        EXPECT_EQ(At(map, "default"), c.defaultValue);
    }
    const double wrapped = Num("json_decode", {"[1, 2]"});
    EXPECT_EQ(At(wrapped, "default").rfind("list ", 0), 0u);

    // Follows the ids down three maps, each stored in the one above as a flagged id, then encodes
    // them back; the 1 returns with six decimals because it was decoded as a real.
    const double deep = Num("json_decode", {"{\"a\": {\"b\": {\"c\": 1}}}"});
    const std::string a = At(deep, "a");
    ASSERT_EQ(a.rfind("map ", 0), 0u);
    const std::string b = At(std::stod(a.substr(4)), "b");
    ASSERT_EQ(b.rfind("map ", 0), 0u);
    EXPECT_EQ(At(std::stod(b.substr(4)), "c"), "1");
    EXPECT_EQ(Str("json_encode", {deep}), "{ \"a\": { \"b\": { \"c\": 1.000000 } } }");
}

// ---- INI ----------------------------------------------------------------------

TEST_F(FileGroup, IniBuiltInsReadWriteAndWriteBackOnlyNamedChangedFiles)
{
    EXPECT_EQ(Str("ini_close", {}), "");
    EXPECT_EQ(error_last, "") << "closing with nothing open says nothing";
    EXPECT_EQ(ErrorOf("ini_key_delete", {"s", "k"}), "Trying to change undefined INI file");
    EXPECT_EQ(ErrorOf("ini_write_string", {"s", "k", "v"}), "Trying to read from undefined INI file");
    EXPECT_EQ(Num("ini_read_real", {"s", "k", 9}), 9);

    Run("ini_open", {"game.ini"});
    EXPECT_EQ(Num("ini_read_real", {"s", "k", 5}), 5);
    EXPECT_EQ(Str("ini_read_string", {"s", "missing", 7}), "7");
    // A default that is a number comes back as text: 7 without decimals, 1.5 with two.
    EXPECT_EQ(Str("ini_read_string", {"s", "missing", 1.5}), "1.50");
    Run("ini_write_real", {"s", "k", 1});
    Run("ini_write_string", {"s", "name", "Ann"});
    EXPECT_EQ(Num("ini_key_exists", {"s", "k"}), 1);
    EXPECT_EQ(Num("ini_section_exists", {"t"}), 0);
    EXPECT_EQ(Num("ini_read_real", {"s", "k", 0}), 1);
    EXPECT_FALSE(fs::exists(world.save + "game.ini")) << "nothing reaches the disk before the close";
    const std::string closed = Str("ini_close", {});
    // ini_close returns the text it wrote, so the two can be compared whole; reals go in with six
    // decimals, between quotes.
    const std::string onDisk = ReadFileText(world.save + "game.ini");
    EXPECT_EQ(onDisk, closed);
    EXPECT_NE(onDisk.find("k=\"1.000000\""), std::string::npos) << onDisk;

    Run("ini_open", {"game.ini"});
    Run("ini_key_delete", {"s", "name"});
    // This section and key act as a command: the file is written while it stays open, with the
    // deletion just made, and no SYSTEM_COMMAND section is stored.
    Run("ini_write_string", {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"});
    EXPECT_EQ(ReadFileText(world.save + "game.ini").find("Ann"), std::string::npos) << "the flush writes at once";
    EXPECT_EQ(Num("ini_section_exists", {"SYSTEM_COMMAND"}), 0);
    Str("ini_close", {});

    Run("ini_open_from_string", {"[a]\nb=1\n"});
    Run("ini_write_string", {"a", "c", "2"});
    const std::string text = Str("ini_close", {});
    EXPECT_NE(text.find("c=\"2\""), std::string::npos) << text;
    EXPECT_NE(text.find("b="), std::string::npos) << text;
    EXPECT_EQ(std::distance(fs::directory_iterator(world.save), fs::directory_iterator()), 1)
        << "an ini opened from a string is never written";
}

// ---- Secure maps --------------------------------------------------------------

TEST_F(FileGroup, SecureMapsRoundTripOnThisMachineOnly)
{
    const double map = Num("json_decode", {"{\"score\": 12, \"name\": \"Zed\", \"list\": [1, 2]}"});
    EXPECT_EQ(Num("ds_map_secure_save", {map, "secure.dat"}), 0);
    const std::string file = ReadFileText(world.save + "secure.dat");
    ASSERT_GT(file.size(), 80u);
    const std::string header = file.substr(0, 80);
    EXPECT_EQ(header, DS_SecureHeader());
    EXPECT_EQ(header.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(DS_SecureHeaderFor("another-machine"), header);

    const double loaded = Num("ds_map_secure_load", {"secure.dat"});
    ASSERT_GE(loaded, 0);
    EXPECT_NE(loaded, map);
    EXPECT_EQ(At(loaded, "score"), "12");
    EXPECT_EQ(At(loaded, "name"), "\"Zed\"");
    EXPECT_EQ(At(loaded, "list").rfind("list ", 0), 0u);

    // Another machine's header, or one changed character, refuses the file.
    WriteFileText(world.save + "other.dat", DS_SecureHeaderFor(OS_GetMachineId() + "x") + file.substr(80));
    EXPECT_EQ(Num("ds_map_secure_load", {"other.dat"}), -1);
    std::string changed = file;
    // Whichever digit stands there, this puts a different one, still a hex digit, so the refusal
    // comes from the comparison and not from an odd character.
    changed[10] = changed[10] == 'a' ? 'b' : 'a';
    WriteFileText(world.save + "changed.dat", changed);
    EXPECT_EQ(Num("ds_map_secure_load", {"changed.dat"}), -1);
    WriteFileText(world.save + "short.dat", header.substr(0, 40));
    EXPECT_EQ(Num("ds_map_secure_load", {"short.dat"}), -1);
    EXPECT_EQ(Num("ds_map_secure_load", {"missing.dat"}), -1);
    // The payload is not covered by the header: another JSON map loads.
    WriteFileText(world.save + "swapped.dat", header + "eyAiayI6IDEgfQA=");  // { "k": 1 } and its zero
    const double swapped = Num("ds_map_secure_load", {"swapped.dat"});
    EXPECT_EQ(At(swapped, "k"), "1");

    Run("ds_map_destroy", {map});
    // Saving an id that is no longer a map still writes a file, and it loads as an empty map, not
    // as a failure.
    Run("ds_map_secure_save", {map, "gone.dat"});
    const double empty = Num("ds_map_secure_load", {"gone.dat"});
    ASSERT_GE(empty, 0);
    EXPECT_EQ(DS_GetMap(static_cast<int32_t>(empty))->Size(), 0);
}

TEST_F(FileGroup, SecureMapsInBuffers)
{
    const double map = Num("json_decode", {"{\"a\": \"b\"}"});
    const double grow = Num("buffer_create", {1, 1, 1});
    EXPECT_EQ(Num("ds_map_secure_save_buffer", {map, grow}), 0);
    EXPECT_EQ(Num("ds_map_secure_load_buffer", {grow}), -1) << "the cursor stands past the written data";
    Run("buffer_seek", {grow, 0, 0});
    const double loaded = Num("ds_map_secure_load_buffer", {grow});
    EXPECT_EQ(At(loaded, "a"), "\"b\"");

    // Fixed at 90 bytes: the 80-character header would leave ten, too few for the payload, and the
    // save does not grow this buffer. The answer -2 is for lack of room, -1 for a buffer that does
    // not exist.
    const double small = Num("buffer_create", {90, 0, 1});
    EXPECT_EQ(Num("ds_map_secure_save_buffer", {map, small}), -2);
    EXPECT_EQ(Num("buffer_tell", {small}), 0);
    EXPECT_EQ(Peek(small, 0), 0) << "a refused write changes nothing";
    EXPECT_EQ(Num("ds_map_secure_save_buffer", {map, 77}), -1);
    EXPECT_EQ(LastMessage(), "Illegal Buffer Index");
    EXPECT_EQ(Num("ds_map_secure_load_buffer", {77}), -1);
}

// ---- Files and folders -----------------------------------------------------------

TEST_F(FileGroup, TheSingleFileReadsAndWritesThroughTheSaveArea)
{
    Run("file_open_write", {"single.txt"});
    Run("file_write_string", {"ab"});
    Run("file_writeln", {});
    Run("file_write_real", {1.5});
    Run("file_close", {});
    // The line end is carriage return and newline, and the real is padded to ten characters with
    // four decimals: four spaces and 1.5000.
    EXPECT_EQ(ReadFileText(world.save + "single.txt"), "ab\r\n    1.5000");

    Run("file_open_read", {"single.txt"});
    EXPECT_EQ(Str("file_read_string", {}), "ab");
    // The read passes over the line end left behind by the text read and the padding spaces, and
    // stops at the end of the file.
    EXPECT_EQ(Num("file_read_real", {}), 1.5);
    EXPECT_EQ(Num("file_eof", {}), 1);
    EXPECT_EQ(ErrorOf("file_write_string", {"x"}), "File not opened for writing.");
    Run("file_open_append", {"single.txt"});
    Run("file_write_string", {"!"});
    Run("file_close", {});
    EXPECT_EQ(ReadFileText(world.save + "single.txt"), "ab\r\n    1.5000!");
    Run("file_open_read", {"single.txt"});
    EXPECT_EQ(Str("file_readln", {}), "ab\n") << "read as a text stream";

    // One path is absolute, the other climbs out of the save area; after both refusals there is
    // still no file to write to.
    EXPECT_EQ(ErrorOf("file_open_write", {world.outside + "escape.txt"}), "Error opening file for writing.");
    EXPECT_EQ(ErrorOf("file_open_write", {"../../escape.txt"}), "Error opening file for writing.");
    EXPECT_EQ(ErrorOf("file_write_string", {"x"}), "File not opened for writing.");
    EXPECT_FALSE(fs::exists(world.outside + "escape.txt"));
}

TEST_F(FileGroup, RenameCopyDeleteAndFoldersStayInTheSaveArea)
{
    WriteFileText(world.bundle + "b.txt", "bundle");
    // The source may come from the bundle, the target goes to the save area and its missing folder
    // is made. Copy answers 0 or -1, while rename and delete below answer 1 or 0.
    EXPECT_EQ(Num("file_copy", {"b.txt", "dir/copy.txt"}), 0);
    EXPECT_EQ(ReadFileText(world.save + "dir/copy.txt"), "bundle");
    EXPECT_EQ(Num("file_copy", {"none.txt", "x.txt"}), -1);
    EXPECT_EQ(Num("file_copy", {"b.txt", world.outside + "x.txt"}), -1);
    EXPECT_EQ(Num("file_rename", {"dir/copy.txt", "moved.txt"}), 1);
    EXPECT_EQ(ReadFileText(world.save + "moved.txt"), "bundle");
    EXPECT_EQ(Num("file_rename", {"b.txt", "taken.txt"}), 0) << "only a save-area file is renamed";
    EXPECT_EQ(Num("file_rename", {"moved.txt", world.outside + "m.txt"}), 0);
    EXPECT_EQ(Num("file_delete", {"b.txt"}), 0);
    EXPECT_TRUE(fs::exists(world.bundle + "b.txt"));
    EXPECT_EQ(Num("file_exists", {"moved.txt"}), 1);
    EXPECT_EQ(Num("file_delete", {"moved.txt"}), 1);
    EXPECT_EQ(Num("file_exists", {"moved.txt"}), 0);

    EXPECT_EQ(Num("directory_create", {"lvl/a"}), 1);
    EXPECT_EQ(Num("directory_exists", {"lvl/a"}), 1);
    WriteFileText(world.save + "lvl/a/f", "x");
    Run("directory_destroy", {"lvl"});
    EXPECT_FALSE(fs::exists(world.save + "lvl"));
    EXPECT_EQ(Num("directory_create", {world.outside + "new"}), 0);
    EXPECT_FALSE(fs::exists(world.outside + "new"));
    WriteFileText(world.save + "keep.txt", "x");
    Run("directory_destroy", {"."});
    Run("directory_destroy", {""});
    EXPECT_TRUE(fs::exists(world.save + "keep.txt")) << "the save area itself is never destroyed";
}

TEST_F(FileGroup, FindListsMatchesOfBothPlacesOnceAndAttributesTellFolders)
{
    // 2.lvl is in both places and must be listed once; notes.txt fails the pattern, and the folder
    // sub.lvl matches it but is left out under mask 0.
    WriteFileText(world.save + "lv/1.lvl", "");
    WriteFileText(world.save + "lv/2.lvl", "");
    WriteFileText(world.bundle + "lv/2.lvl", "");
    WriteFileText(world.bundle + "lv/3.lvl", "");
    WriteFileText(world.bundle + "lv/notes.txt", "");
    fs::create_directories(world.save + "lv/sub.lvl");
    std::vector<std::string> names;
    for (std::string name = Str("file_find_first", {"lv/*.lvl", 0}); !name.empty(); name = Str("file_find_next", {}))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"1.lvl", "2.lvl", "3.lvl"}));
    Run("file_find_close", {});
    EXPECT_EQ(Str("file_find_next", {}), "");
    EXPECT_EQ(Str("file_find_first", {"lv/sub*", 16}), "sub.lvl") << "mask 16 also lists folders";
    EXPECT_EQ(Str("file_find_first", {"lv/*.none", 0}), "");
    EXPECT_EQ(Num("file_attributes", {"lv/sub.lvl", 0}), 16);
    EXPECT_EQ(static_cast<int>(Num("file_attributes", {"lv/1.lvl", 0})) & 16, 0);
    EXPECT_EQ(Num("file_attributes", {"lv/none", 0}), 0);
}

TEST_F(FileGroup, ProgramsNeverGoThroughAShellAndParametersAreBounded)
{
    const std::string marker = world.cwd + "pwned";
    // The whole text is taken as the name of a program, and there is none called that. In the next
    // call it is an argument, which /bin/true ignores before ending with 0; a shell in either
    // would create the marker.
    EXPECT_EQ(Num("execute_shell", {"nothing; touch " + marker, ""}), -1);
    EXPECT_EQ(Num("execute_program", {"/bin/true", "; touch " + marker, 1}), 0);
    EXPECT_EQ(Num("execute_program", {"--help", "", 1}), -1);
    EXPECT_FALSE(fs::exists(marker)) << "shell characters are plain text";

    // The parameters come from this global, which the fixture does not reset, so the test empties
    // it at the end. With three entries, 3 is the first index past them.
    Runner_Switches().arguments = {"runner", "-game", "x.win"};
    EXPECT_EQ(Num("parameter_count", {}), 3);
    EXPECT_EQ(Str("parameter_string", {1}), "-game");
    EXPECT_EQ(Str("parameter_string", {-1}), "");
    EXPECT_EQ(Str("parameter_string", {3}), "");
    Runner_Switches().arguments.clear();
}

TEST_F(FileGroup, ZipUnzipUnpacksIntoTheSaveAreaAndRefusesEscapingEntries)
{
    const std::string zipPath = world.bundle + "pack.zip";
    int error = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // libzip reads these buffers when the archive is closed and not when the source is made, so
    // both strings must live until zip_close.
    const std::string a = "level", b = "evil";
    zip_file_add(archive, "levels/a.txt", zip_source_buffer(archive, a.data(), a.size(), 0), 0);
    zip_file_add(archive, "../../evil.txt", zip_source_buffer(archive, b.data(), b.size(), 0), 0);
    ASSERT_EQ(zip_close(archive), 0);

    // Both entries count in the answer, though the one that climbs out of the target is not
    // written; the next lines look for it above and in the save area.
    EXPECT_EQ(Num("zip_unzip", {"pack.zip", "out"}), 2);
    EXPECT_EQ(ReadFileText(world.save + "out/levels/a.txt"), "level");
    EXPECT_FALSE(fs::exists(world.root / "evil.txt"));
    EXPECT_FALSE(fs::exists(world.save + "evil.txt"));
    EXPECT_EQ(Num("zip_unzip", {"missing.zip", "out"}), 0);
    EXPECT_EQ(Num("zip_unzip", {"pack.zip", world.outside + "o"}), 0);
}

// ---- Symbolic links -------------------------------------------------------------

// What is outside the save area and the bundle, file by file, to see that
// nothing there was read into the game, written, moved or deleted.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadFileText(entry.path());
    }
    return files;
}

// Makes an archive of one entry. A failed ASSERT leaves only this function, not the test that
// called it. bytes must outlive zip_close, which holds for a temporary in the call.
void WriteZip(const std::string& path, const char* entry, const std::string& bytes)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    zip_file_add(archive, entry, zip_source_buffer(archive, bytes.data(), bytes.size(), 0), 0);
    ASSERT_EQ(zip_close(archive), 0);
}

// One row: calls the game could make and the answers expected in each placement of the links. The
// answers differ where a call writes by name: links in the bundle are not in the way of a name in
// the save area, so a write there can succeed beside them.
struct LinkEscape {
    const char* what;
    // The game's calls on "link/..." (a folder link) and "file" (a link to a
    // file), both pointing outside; the answers it saw, as text.
    std::function<std::string()> run;
    const char* linksInSave;    // the answers with the links planted in the save area
    const char* linksInBundle;  // ... and in the bundle
};

// Whole numbers only, so several answers can be set side by side: two refusals read 00.
std::string N(double value) { return std::to_string(static_cast<long long>(value)); }

// Reads a text file whole through the numbered text-file calls; "none" when it does not open.
std::string ReadText(const std::string& name)
{
    BuiltinCall open(RegisteredRoutine("file_text_open_read"), {name});
    const double id = open.Number();
    // A refused open becomes none, which cannot be mistaken for the first line of the secret file,
    // [s].
    if (id < 0) return "none";
    BuiltinCall line(RegisteredRoutine("file_text_read_string"), {id});
    std::string text = line.Text();
    BuiltinCall(RegisteredRoutine("file_text_close"), {id}).Run();
    return text;
}

// how is the name of the opening built-in, for writing or appending. A refused open just returns;
// the comparison of the outside files tells whether game got through.
void WriteText(const char* how, const std::string& name)
{
    BuiltinCall open(RegisteredRoutine(how), {name});
    const double id = open.Number();
    if (id < 0) return;
    BuiltinCall(RegisteredRoutine("file_text_write_string"), {id, "game"}).Run();
    BuiltinCall(RegisteredRoutine("file_text_close"), {id}).Run();
}

TEST_F(FileGroup, NoCallLeavesTheSaveAreaOrTheBundleThroughASymbolicLink)
{
    auto num = [](const char* name, std::initializer_list<BuiltinArg> args) { return N(Num(name, args)); };
    // Rows with an empty answer from calls that write are judged by the checks after the run. In
    // the row rename to, with links in the bundle, 01 means link/moved.txt is refused while file
    // becomes a new file in the save area. The 01 of the zip row is the refused source, then the
    // one entry counted for mine.zip.
    const LinkEscape cases[] = {
        {"text read", [] { return ReadText("link/secret.txt") + "," + ReadText("file"); }, "none,none", "none,none"},
        {"single-file read",
         [&] {
             Run("file_open_read", {"file"});
             std::string text = Str("file_read_string", {});
             Run("file_close", {});
             return text;
         },
         "", ""},
        {"text write", [] { WriteText("file_text_open_write", "link/new.txt"); WriteText("file_text_open_write", "file"); return ""; }, "", ""},
        {"text append", [] { WriteText("file_text_open_append", "file"); return ""; }, "", ""},
        {"binary write",
         [&] {
             const double id = Num("file_bin_open", {"file", 2});
             if (id >= 0) {
                 Run("file_bin_write_byte", {id, 65});
                 Run("file_bin_close", {id});
             }
             return "";
         },
         "", ""},
        {"exists", [&] { return num("file_exists", {"link/secret.txt"}) + num("file_exists", {"file"}) + num("directory_exists", {"link"}); }, "000", "000"},
        {"attributes", [&] { return num("file_attributes", {"link/secret.txt"}) + "," + num("file_attributes", {"file"}); }, "0,0", "0,0"},
        {"find", [&] { return Str("file_find_first", {"link/*", 16}) + Str("file_find_first", {"fil*", 0}); }, "", ""},
        {"delete", [&] { return num("file_delete", {"link/secret.txt"}) + num("file_delete", {"file"}); }, "00", "00"},
        {"rename from", [&] { return num("file_rename", {"link/secret.txt", "got.txt"}) + num("file_rename", {"file", "got2.txt"}); }, "00", "00"},
        {"rename to", [&] { return num("file_rename", {"mine.txt", "link/moved.txt"}) + num("file_rename", {"mine.txt", "file"}); }, "00", "01"},
        {"folder create", [&] { return num("directory_create", {"link/made"}); }, "0", "1"},
        {"folder destroy", [&] { Run("directory_destroy", {"link"}); return ""; }, "", ""},
        {"copy from", [&] { return num("file_copy", {"link/secret.txt", "c1.txt"}) + "," + num("file_copy", {"file", "c2.txt"}); }, "-1,-1", "-1,-1"},
        {"copy to", [&] { return num("file_copy", {"mine.txt", "link/c.txt"}) + "," + num("file_copy", {"mine.txt", "file"}); }, "-1,-1", "0,0"},
        {"ini read and write back",
         [&] {
             Run("ini_open", {"file"});
             std::string value = Str("ini_read_string", {"s", "k", "default"});
             Run("ini_write_string", {"s", "k", "game"});
             Run("ini_close", {});
             Run("ini_open", {"link/new.ini"});
             Run("ini_write_string", {"s", "k", "game"});
             Run("ini_close", {});
             return value;
         },
         "default", "default"},
        {"buffer load and save",
         [&] {
             const double loaded = Num("buffer_load", {"file"});
             const double b = Num("buffer_create", {4, 1, 1});
             Run("buffer_fill", {b, 0, 1, 66, 4});
             Run("buffer_save", {b, "link/b.bin"});
             Run("buffer_save", {b, "file"});
             Run("buffer_delete", {b});
             return N(loaded);
         },
         "-1", "-1"},
        {"zip source and target",
         [&] { return num("zip_unzip", {"link/pack.zip", "out"}) + num("zip_unzip", {"mine.zip", "link"}); }, "01", "01"},
    };
    for (const bool inSave : {true, false}) {
        for (const LinkEscape& c : cases) {
            const fs::path outside = world.root / "outside";
            // Each row starts from folders built anew, since the one before may have moved or
            // written files. remove_all deletes a link itself and does not follow it.
            fs::remove_all(outside);
            fs::remove_all(world.save);
            fs::remove_all(world.bundle);
            fs::create_directories(world.save);
            fs::create_directories(world.bundle);
            // Laid out as an ini section so that the ini row would return outside, and the text
            // row [s], if the link were followed.
            WriteFileText(outside / "secret.txt", "[s]\nk=outside\n");
            WriteZip((outside / "pack.zip").string(), "fromoutside.txt", "outside");
            // mine.txt and mine.zip are in the save area in both rounds, as sources for the rows
            // that rename, copy or unpack towards a link.
            WriteFileText(world.save + "mine.txt", "mine");
            WriteZip(world.save + "mine.zip", "x.txt", "zipped");
            const std::string place = inSave ? world.save : world.bundle;
            fs::create_directory_symlink(outside, place + "link");
            fs::create_symlink(outside / "secret.txt", place + "file");
            const std::map<std::string, std::string> before = Snapshot(outside);

            const std::string answers = c.run();
            const char* where = inSave ? "links in the save area" : "links in the bundle";
            EXPECT_EQ(answers, inSave ? c.linksInSave : c.linksInBundle) << c.what << ", " << where;
            EXPECT_EQ(Snapshot(outside), before) << c.what << ", " << where << ": the outside files changed";
            // is_symlink looks at the link and not at its target, so a link deleted, or replaced
            // by a plain file, fails here.
            EXPECT_TRUE(fs::is_symlink(place + "link") && fs::is_symlink(place + "file"))
                << c.what << ", " << where << ": a planted link is left as it was";
            EXPECT_FALSE(fs::exists(world.save + "got.txt") || fs::exists(world.save + "got2.txt") ||
                         fs::exists(world.save + "c1.txt") || fs::exists(world.save + "c2.txt") ||
                         fs::exists(world.save + "out/fromoutside.txt"))
                << c.what << ", " << where << ": an outside file was brought in";
            // A row may leave a file open, and the next one removes these folders.
            File_CloseAll();
        }
    }
}

}  // namespace
