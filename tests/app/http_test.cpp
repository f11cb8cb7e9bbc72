// HTTP requests in a bytecode game run by the runner executable, against a
// server of the test's own on 127.0.0.1: the game requests a page and logs
// the fields of the asynchronous HTTP event.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/data/http_test_server.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/scoped_env.h"
#include "tests/support/script_calls.h"

namespace {

TEST(HttpApp, AGameRequestsAPageAndReadsTheAsyncEventsFields)
{
    ScopedEnv noProxy("no_proxy", std::string("127.0.0.1"));
    HttpTestServer server([](HttpTestServer&, const HttpTestRequest& request, int fd) {
        if (request.method == "POST") {
            HttpTestServer::Reply(fd, 201, "posted " + request.body);
        } else {
            HttpTestServer::Reply(fd, 200, "page of " + request.path, {"X-Served-By: test"});
        }
    });

    using S = Script;
    const S::Push asyncLoad = [](BytecodeGame::Code& c) { c.PushBuiltin("async_load"); };
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oFetch_Create_0");
    Script s(create);
    s.Keep("getId", "http_get", {S::T(server.Url("/hello"))});
    create.Print("get id:").PushVar(kGlobal, "getId").PrintTop();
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
    a.Keep("headers", "ds_map_find_value", {asyncLoad, S::T("response_headers")});
    a.Print("ds_map_find_value", {S::G("headers"), S::T("X-Served-By")});
    async.PushVar(kGlobal, "finals").PushInt(1).Add().PopVar(kGlobal, "finals");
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
    EXPECT_TRUE(LinesFollow(log, "post id:", "1\nevent:\n1\n0\n201\nposted score=42\n" + server.Url("/form") +
                                                 "\nundefined"))
        << log;
    const std::vector<HttpTestRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].body, "score=42");
}

}  // namespace
