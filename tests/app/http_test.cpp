// HTTP requests in a bytecode game run by the runner executable, against a
// server of the test's own on 127.0.0.1: the game requests a page and logs
// the fields of the asynchronous HTTP event.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/data/http_test_server.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/scoped_env.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

// The two requests form a chain: the create event sends the GET, the GET's final event sends the
// POST, and the POST's final event ends the game. The global finals, counted up once per final
// event, tells the two apart.
TEST(HttpApp, AGameRequestsAPageAndReadsTheAsyncEventsFields)
{
    // The host is exempted from proxying, so that a proxy set in the environment of the machine
    // does not come between the runner and the server.
    ScopedEnv noProxy("no_proxy", std::string("127.0.0.1"));
    // The reply repeats the path or the body it got, so the result the game logs also proves what
    // reached the server. Only the GET reply is given X-Served-By.
    HttpTestServer server([](HttpTestServer&, const HttpTestRequest& request, int fd) {
        if (request.method == "POST") {
            HttpTestServer::Reply(fd, 201, "posted " + request.body);
        } else {
            HttpTestServer::Reply(fd, 200, "page of " + request.path, {"X-Served-By: test"});
        }
    });

    using S = Script;
    // Emits the read of async_load into whichever event's code is being built; the map is looked
    // up when that event runs, not while the test assembles the game.
    const S::Push asyncLoad = [](BytecodeGame::Code& c) { c.PushBuiltin("async_load"); };
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oFetch_Create_0");
    Script s(create);
    s.Keep("getId", "http_get", {S::T(server.Url("/hello"))});
    create.Print("get id:").PushVar(kGlobal, "getId").PrintTop();
    // The ftp address is refused at the call with -1. It uses up no id either: the GET has 0 and
    // the later POST gets 1.
    s.Keep("bad", "http_get", {S::T("ftp://127.0.0.1/")});
    create.Print("refused:").PushVar(kGlobal, "bad").PrintTop();
    create.PushInt(0).PopVar(kGlobal, "finals");

    // Progress events (status 1) are passed over; the final one is logged.
    BytecodeGame::Code& async = game.AddCode("gml_Object_oFetch_Other_62");
    Script a(async);
    const BytecodeBuilder::Label end = async.Asm().NewLabel();
    a.Call("ds_map_find_value", {asyncLoad, S::T("status")});
    async.PushInt(1).Compare(kEqual);
    async.Asm().Branch(OP_BT, end);
    async.Print("event:");
    for (const char* key : {"id", "status", "http_status", "result", "url"}) {
        a.Print("ds_map_find_value", {asyncLoad, S::T(key)});
    }
    // The value under response_headers is itself a map, so it is kept in a global first and then
    // searched for the header by name.
    a.Keep("headers", "ds_map_find_value", {asyncLoad, S::T("response_headers")});
    a.Print("ds_map_find_value", {S::G("headers"), S::T("X-Served-By")});
    async.PushVar(kGlobal, "finals").PushInt(1).Add().PopVar(kGlobal, "finals");
    // After the GET finals is 1 and the POST goes out; after the POST it is 2, the comparison
    // fails and OP_BF goes to second, where the game ends.
    async.PushVar(kGlobal, "finals").PushInt(1).Compare(kEqual);
    const BytecodeBuilder::Label second = async.Asm().NewLabel();
    async.Asm().Branch(OP_BF, second);
    a.Keep("postId", "http_post_string", {S::T(server.Url("/form")), S::T("score=42")});
    async.Print("post id:").PushVar(kGlobal, "postId").PrintTop();
    async.Asm().Branch(OP_B, end);
    async.Asm().Bind(second);
    async.CallAndDrop("game_end", 0);
    async.Asm().Bind(end);

    const int fetcher = game.AddObject("oFetch", {{ev_create, 0, create.Index()}, {ev_other, 62, async.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), fetcher);

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const std::string& log = run.log;
    EXPECT_TRUE(LinesFollow(log, "get id:", "0")) << log;
    EXPECT_TRUE(LinesFollow(log, "refused:", "-1")) << log;
    EXPECT_TRUE(LinesFollow(log, "event:", "0\n0\n200\npage of /hello\n" + server.Url("/hello") + "\ntest")) << log;
    // The POST's id is printed in the GET's event, after that event's own lines, so the second
    // event block follows it directly. Its last line is undefined because the 201 reply was given
    // no X-Served-By header.
    EXPECT_TRUE(LinesFollow(log, "post id:", "1\nevent:\n1\n0\n201\nposted score=42\n" + server.Url("/form") +
                                                 "\nundefined"))
        << log;
    const std::vector<HttpTestRequest> seen = server.Requests();
    // Two, not three: the ftp request never got as far as the server. The POST is second because
    // it is sent only once the GET was answered.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].body, "score=42");
}

// http_request sends the headers the game gives and no others: a PUT with a
// body and only "X-Kind" carries no Content-Type; one that names its type
// carries that one.
TEST(HttpApp, ARequestWithABodyCarriesTheGamesHeadersOnly)
{
    ScopedEnv noProxy("no_proxy", std::string("127.0.0.1"));
    HttpTestServer server([](HttpTestServer&, const HttpTestRequest&, int fd) { HttpTestServer::Reply(fd, 200, "ok"); });

    using S = Script;
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oFetch_Create_0");
    Script s(create);
    s.Keep("plain", "ds_map_create", {});
    s.Do("ds_map_add", {S::G("plain"), S::T("X-Kind"), S::T("plain")});
    s.Do("http_request", {S::T(server.Url("/plain")), S::T("PUT"), S::G("plain"), S::T("body one")});
    s.Keep("typed", "ds_map_create", {});
    s.Do("ds_map_add", {S::G("typed"), S::T("Content-Type"), S::T("text/plain")});
    s.Do("http_request", {S::T(server.Url("/typed")), S::T("PUT"), S::G("typed"), S::T("body two")});
    create.PushInt(0).PopVar(kGlobal, "finals");

    BytecodeGame::Code& async = game.AddCode("gml_Object_oFetch_Other_62");
    Script a(async);
    const BytecodeBuilder::Label end = async.Asm().NewLabel();
    a.Call("ds_map_find_value", {[](BytecodeGame::Code& c) { c.PushBuiltin("async_load"); }, S::T("status")});
    async.PushInt(1).Compare(kEqual);
    async.Asm().Branch(OP_BT, end);
    async.PushVar(kGlobal, "finals").PushInt(1).Add().PopVar(kGlobal, "finals");
    // Ending on the second final event, not the first, makes sure both requests have been answered
    // before the runner exits. Earlier events go to end and leave the game running.
    async.PushVar(kGlobal, "finals").PushInt(2).Compare(kEqual);
    async.Asm().Branch(OP_BF, end);
    async.CallAndDrop("game_end", 0);
    async.Asm().Bind(end);
    const int fetcher = game.AddObject("oFetch", {{ev_create, 0, create.Index()}, {ev_other, 62, async.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), fetcher);

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    std::vector<HttpTestRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    // Both PUTs are sent from one create event without waiting for an answer, so the server may
    // see them in either order. The swap puts /plain first and lets the checks below use fixed
    // positions.
    if (seen[0].path != "/plain") std::swap(seen[0], seen[1]);
    EXPECT_EQ(seen[0].method, "PUT");
    EXPECT_EQ(seen[0].body, "body one");
    EXPECT_EQ(seen[0].Header("X-Kind"), "plain");
    EXPECT_EQ(seen[0].Header("Content-Type"), "") << "no type the game did not give";
    EXPECT_EQ(seen[1].body, "body two");
    EXPECT_EQ(seen[1].Header("Content-Type"), "text/plain");
}

// sprite_add and background_add of a URL answer an empty asset at once; the
// image arrives with the "image loaded" event, a failed fetch leaves it empty.
TEST(HttpApp, SpritesAndBackgroundsAddedFromAUrlGetTheirImageWithTheImageLoadedEvent)
{
    ScopedEnv noProxy("no_proxy", std::string("127.0.0.1"));
    std::vector<uint8_t> rgba;
    // Six opaque pixels of one colour, four bytes each, 24 bytes in all. With 3 by 2 the sides
    // differ, so a swapped width and height would show.
    for (int i = 0; i < 3 * 2; ++i) rgba.insert(rgba.end(), {0x20, 0xC0, 0x40, 0xFF});
    const std::vector<uint8_t> png = EncodePng(3, 2, rgba);
    // The lambda holds png by reference; png is declared before the server and so outlives it. The
    // paths give three outcomes: a good image, a 200 whose bytes are not an image, and a 404.
    HttpTestServer server([&](HttpTestServer&, const HttpTestRequest& request, int fd) {
        if (request.path == "/img.png") {
            HttpTestServer::Reply(fd, 200, std::string(png.begin(), png.end()));
        } else if (request.path == "/text") {
            HttpTestServer::Reply(fd, 200, "not an image");
        } else {
            HttpTestServer::Reply(fd, 404, "gone");
        }
    });

    using S = Script;
    const S::Push asyncLoad = [](BytecodeGame::Code& c) { c.PushBuiltin("async_load"); };
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oLoad_Create_0");
    Script s(create);
    s.Keep("spr", "sprite_add", {S::T(server.Url("/img.png")), S::R(1), S::R(0), S::R(0), S::R(1), S::R(1)});
    s.Keep("bg", "background_add", {S::T(server.Url("/img.png")), S::R(0), S::R(0)});
    s.Keep("gone", "sprite_add", {S::T(server.Url("/missing.png")), S::R(1), S::R(0), S::R(0), S::R(0), S::R(0)});
    s.Keep("junk", "sprite_add", {S::T(server.Url("/text")), S::R(1), S::R(0), S::R(0), S::R(0), S::R(0)});
    create.Print("at once:");
    for (const char* g : {"spr", "bg", "gone", "junk"}) create.PushVar(kGlobal, g).PrintTop();
    s.Print("sprite_get_number", {S::G("spr")});
    s.Print("background_get_width", {S::G("bg")});
    create.PushInt(0).PopVar(kGlobal, "loads");

    BytecodeGame::Code& loaded = game.AddCode("gml_Object_oLoad_Other_60");
    Script l(loaded);
    loaded.Print("loaded:");
    for (const char* key : {"id", "status", "http_status", "filename"}) l.Print("ds_map_find_value", {asyncLoad, S::T(key)});
    loaded.PushVar(kGlobal, "loads").PushInt(1).Add().PopVar(kGlobal, "loads");
    // Four loads were started, so the fourth event is the last, whatever the order of the replies.
    // Reading the sizes earlier could catch an asset whose image is still on its way.
    loaded.PushVar(kGlobal, "loads").PushInt(4).Compare(kEqual);
    const BytecodeBuilder::Label end = loaded.Asm().NewLabel();
    loaded.Asm().Branch(OP_BF, end);
    loaded.Print("after:");
    l.Print("sprite_get_width", {S::G("spr")});
    l.Print("sprite_get_height", {S::G("spr")});
    l.Print("sprite_get_xoffset", {S::G("spr")});
    l.Print("background_get_width", {S::G("bg")});
    l.Print("sprite_get_number", {S::G("gone")});
    l.Print("sprite_get_number", {S::G("junk")});
    loaded.CallAndDrop("game_end", 0);
    loaded.Asm().Bind(end);

    const int loader = game.AddObject("oLoad", {{ev_create, 0, create.Index()}, {ev_other, 60, loaded.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), loader);

    TempFolder logs("zb_http_images");
    RunOptions options;
    options.arguments = {"-debugoutput", (logs.Path() / "debug.txt").string()};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    std::ifstream debugFile(logs.Path() / "debug.txt");
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string debug((std::istreambuf_iterator<char>(debugFile)), std::istreambuf_iterator<char>());
    const std::string& log = run.log;
    // Sprites and backgrounds are numbered separately: the sprites get 0, 1 and 2, the background
    // 0. The last two zeros are the frame count and the width while the image is missing.
    EXPECT_TRUE(LinesFollow(log, "at once:", "0\n0\n1\n2\n0\n0")) << log;
    // The id is the asset's index, so the sprite and the background, both 0, produce the same
    // block and three texts stand for four loads. status is 0 even for the 404; only http_status
    // tells it apart. The blocks are searched for anywhere in the log, as replies may arrive in
    // any order.
    for (const std::string& block : {"loaded:\n0\n0\n200\n" + server.Url("/img.png"),
                                     "loaded:\n1\n0\n404\n" + server.Url("/missing.png"),
                                     "loaded:\n2\n0\n200\n" + server.Url("/text")}) {
        EXPECT_NE(log.find(block + "\n"), std::string::npos) << block << "\n" << log;
    }
    // Width 3, height 2 and x origin 1 for the sprite, width 3 for the background; the two failed
    // sprites still have 0 frames.
    EXPECT_TRUE(LinesFollow(log, "after:", "3\n2\n1\n3\n0\n0")) << log;
    EXPECT_NE(debug.find("Failed to decode data in Sprite_Add " + server.Url("/text") + "\n"), std::string::npos) << debug;
    EXPECT_EQ(debug.find("HttpError"), std::string::npos) << "image loads report in their event only";
}

// With nobody to see them (the runner plays offscreen) dialogs answer at
// once: the modal ones their cancel result, the queued ones their events in
// the order they were asked, ids running on in the requests' sequence.
TEST(DialogsApp, WithoutADisplayDialogsAnswerTheirCancelResultAndDeliverDialogEvents)
{
    using S = Script;
    const S::Push asyncLoad = [](BytecodeGame::Code& c) { c.PushBuiltin("async_load"); };
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oAsk_Create_0");
    Script s(create);
    // The # is a line break in the game's text: the message turns up in run.err as two lines,
    // which the last check of this test looks for.
    s.Do("show_message", {S::T("hello#there")});
    create.Print("modal:");
    s.Print("show_question", {S::T("Sure?")});
    // Arguments are pushed last first, so Bob is the default and Name? the prompt. The length
    // makes an empty answer visible: cancelling gives 0, while the default would give 3.
    s.Print("string_length", {[](BytecodeGame::Code& c) {
                c.PushText("Bob").PushText("Name?").Call("get_string", 2);
            }});
    s.Print("get_integer", {S::T("How many?"), S::R(7)});
    s.Print("string_length", {[](BytecodeGame::Code& c) {
                c.PushText("a.txt").PushText("Text|*.txt").Call("get_open_filename", 2);
            }});
    create.Print("ids:");
    s.Print("show_message_async", {S::T("one")});
    s.Print("show_question_async", {S::T("two?")});
    s.Print("get_string_async", {S::T("name?"), S::T("def")});
    s.Print("get_login_async", {S::T("user"), S::T("secret")});
    // Setting the counter after the requests is early enough, because their events run only once
    // this create event is over.
    create.PushInt(0).PopVar(kGlobal, "answers");

    BytecodeGame::Code& answered = game.AddCode("gml_Object_oAsk_Other_63");
    Script a(answered);
    answered.Print("dialog:");
    for (const char* key : {"id", "status", "result", "username"}) a.Print("ds_map_find_value", {asyncLoad, S::T(key)});
    answered.PushVar(kGlobal, "answers").PushInt(1).Add().PopVar(kGlobal, "answers");
    answered.PushVar(kGlobal, "answers").PushInt(4).Compare(kEqual);
    const BytecodeBuilder::Label end = answered.Asm().NewLabel();
    answered.Asm().Branch(OP_BF, end);
    answered.CallAndDrop("game_end", 0);
    answered.Asm().Bind(end);

    const int asker = game.AddObject("oAsk", {{ev_create, 0, create.Index()}, {ev_other, 63, answered.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), asker);

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const std::string& log = run.log;
    // No, an empty string, the default number, no file chosen.
    EXPECT_TRUE(LinesFollow(log, "modal:", "0\n0\n7\n0")) << log;
    EXPECT_TRUE(LinesFollow(log, "ids:", "0\n1\n2\n3")) << log;
    // Only the plain message reports status 1. The question and the string request have status 0
    // and an empty result, so def is not handed back; the login has status 0 and no result at all.
    // For the login the expected text stops before the username line.
    EXPECT_TRUE(LinesFollow(log, "dialog:", "0\n1\nundefined\nundefined\ndialog:\n"
                                            "1\n0\n\nundefined\ndialog:\n"
                                            "2\n0\n\nundefined\ndialog:\n"
                                            "3\n0\nundefined\n"))
        << log;
    EXPECT_NE(run.err.find("hello\nthere"), std::string::npos) << run.Describe();
}

// The built-ins of older versions are accepted: they answer their fixed
// values, note on the debug console that they are not supported, and leave
// the game running.
TEST(DialogsApp, LegacyDialogBuiltInsAnswerTheirFixedValuesAndSayTheyAreNotSupported)
{
    using S = Script;
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oOld_Create_0");
    Script s(create);
    s.Do("splash_set_caption", {S::T("old")});
    s.Do("show_image", {S::T("x.png"), S::R(0), S::R(10)});
    s.Do("message_alpha", {S::R(0.5)});
    s.Do("device_mouse_dbclick_enable", {});
    create.Print("answers:");
    s.Print("show_message_ext", {S::T("hi"), S::T("a"), S::T("b"), S::T("c")});
    // The answers do not depend on the arguments here: get_color gives 0 although 255 is passed
    // in, and get_directory an empty string, seen as length 0.
    s.Print("get_color", {S::R(255)});
    s.Print("load_info", {S::T("x")});
    s.Print("string_length", {[](BytecodeGame::Code& c) { c.PushText("here").Call("get_directory", 1); }});
    create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_old"), game.AddObject("oOld", {{ev_create, 0, create.Index()}}));

    TempFolder logs("zb_legacy_dialogs");
    RunOptions options;
    options.arguments = {"-debugoutput", (logs.Path() / "debug.txt").string()};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "answers:", "1\n0\n0\n0")) << run.log;
    std::ifstream debugFile(logs.Path() / "debug.txt");
    const std::string debug((std::istreambuf_iterator<char>(debugFile)), std::istreambuf_iterator<char>());
    // The notes are matched letter for letter, spelling, full stop and line break included, so a
    // change to the wording in the runner has to be made here too.
    for (const char* note : {"message_alpha(alpha) not impleneted\n", "show_message_ext(str,but1,but2,but3) not impleneted\n",
                             "get_color(def) is not implemented\n", "load_info(str) not supported\n",
                             "get_directory(dname) not implemented.\n"}) {
        EXPECT_NE(debug.find(note), std::string::npos) << note << debug;
    }
}

}  // namespace
