// HTTP requests through the http_* built-ins and the asynchronous stage,
// against a server of the test's own on 127.0.0.1.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/data/async_requests.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_tables.h"
#include "runner/data/file_builtins.h"
#include "runner/data/http_requests.h"
#include "runner/engine/function_groups.h"
#include "runner/script/function_table.h"
#include "tests/data/ds_test_support.h"
#include "tests/support/console_recorder.h"
#include "tests/data/http_test_server.h"
#include "tests/script/builtin_call.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_world.h"

namespace {

using namespace std::chrono_literals;

// One delivered event: its map as shown texts, and the response header map
// read while the event ran.
struct HttpEvent {
    int32_t subNumber = 0;
    std::map<std::string, std::string> fields;
    std::map<std::string, std::string> headers;
    // An event counts as final when its map holds "http_status"; progress events lack that key,
    // and the whole fixture tells the two kinds apart by it.
    bool Final() const { return fields.count("http_status") != 0; }
    // An absent key reads as the bare text missing and is not inserted. A string value really
    // holding that word would show with its quotes, so the two cannot be confused.
    std::string operator[](const std::string& key) const
    {
        auto it = fields.find(key);
        return it == fields.end() ? "missing" : it->second;
    }
};

// Copies a map into plain texts, so the result can still be read once the map itself is destroyed.
// An index that names no map gives an empty result, the same as an empty map.
std::map<std::string, std::string> MapFields(int32_t index)
{
    std::map<std::string, std::string> fields;
    CDS_Map* map = DS_GetMap(index);
    if (map == nullptr) return fields;
    for (CDS_MapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(&e->m_key)) {
        // String keys are stored as they are and other keys as Show prints them, while values go
        // through Show in either case. So a header X-Test with the text one is found under X-Test
        // and compares equal to "one" with the quotes included.
        const std::string key = RValue_GetString(&e->m_key) != nullptr ? RValue_GetString(&e->m_key) : Show(&e->m_key);
        fields[key] = Show(&e->m_value);
    }
    return fields;
}

// A text as Show prints a string value.
std::string Quoted(const std::string& text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

// The dispatcher's callback is a plain function that receives just a sub number, so it reaches the
// fixture's vectors through these two pointers. PumpUntil sets them before each stage; calling
// RecordHttpEvent outside a stage would go through a null pointer.
std::vector<HttpEvent>* g_httpEvents = nullptr;
std::vector<int32_t>* g_HeaderMaps = nullptr;

// Runs inside the dispatch, while Async_Load still names the event's map. Both that map and the
// response header map are copied here because the header map is gone once the event is over.
void RecordHttpEvent(int32_t subNumber)
{
    HttpEvent event;
    event.subNumber = subNumber;
    event.fields = MapFields(Async_Load());
    auto it = event.fields.find("response_headers");
    if (it != event.fields.end()) {
        // The field holds the header map's index as a shown number, so it is parsed back to look
        // the map up. The index is kept as well, to let a test check later that the map was
        // destroyed.
        const int32_t index = std::stoi(it->second);
        event.headers = MapFields(index);
        g_HeaderMaps->push_back(index);
    }
    g_httpEvents->push_back(event);
}

class HttpRequests : public testing::Test {
protected:
    // The routine table is emptied before the three groups are registered, and maps and buffers
    // left by an earlier test are dropped, so each test starts from the same state.
    void SetUp() override
    {
        FunctionTable_Free();
        InitFileFunctions();
        InitDSFunctions();
        InitBufferFunctions();
        DS_DestroyAll();
        Buffer_DeleteAll();
    }
    void TearDown() override
    {
        File_CloseAll();
        Buffer_DeleteAll();
        DS_DestroyAll();
        FunctionTable_Free();
    }

    // Calls a built-in through the routine registered under its name, as a script would reach it,
    // and gives its numeric result. For the request built-ins that is the request's id, or -1 when
    // nothing was started.
    static double Num(const char* name, std::initializer_list<BuiltinArg> args)
    {
        BuiltinCall call(RegisteredRoutine(name), args);
        return call.Number();
    }

    // Runs asynchronous stages until done(events) or ten seconds pass.
    std::vector<HttpEvent>& PumpUntil(const std::function<bool(const std::vector<HttpEvent>&)>& done)
    {
        // The limit turns a request that never ends into a failed assertion in the caller instead
        // of a hang. The steady clock keeps changes of the system time out of it.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // The condition is asked before each stage, so one that already holds returns without
        // running a stage.
        while (!done(events) && std::chrono::steady_clock::now() < deadline) {
            g_httpEvents = &events;
            g_HeaderMaps = &headerMaps;
            Async_DispatchRequests(RecordHttpEvent);
            g_httpEvents = nullptr;
            std::this_thread::sleep_for(2ms);
        }
        // Outside an event no map may be current, so after the last stage the index must be back
        // at -1.
        EXPECT_EQ(Async_Load(), -1);
        return events;
    }
    // Counts the final events since the test began, not since the last call. A test that makes
    // three requests in turn therefore waits for 1, then 2, then 3.
    std::vector<HttpEvent>& PumpFinals(size_t n)
    {
        return PumpUntil([n](const std::vector<HttpEvent>& all) {
            size_t finals = 0;
            for (const HttpEvent& e : all) finals += e.Final() ? 1 : 0;
            return finals >= n;
        });
    }
    // Ids are compared as shown texts, since that is how the event's fields are kept. The pointer
    // leads into the events vector, so it must be fetched again after further pumping, which may
    // move the elements; null means no final event has come yet.
    const HttpEvent* FinalOf(double id)
    {
        for (const HttpEvent& e : events) {
            if (e.Final() && e["id"] == Show(RValue_MakeReal(id))) return &e;
        }
        return nullptr;
    }

    TempWorld world;
    // Keeps a proxy configured in the environment from taking the requests meant for the loopback
    // server.
    ScopedEnv noProxy{"no_proxy", std::string("127.0.0.1")};
    std::vector<HttpEvent> events;
    std::vector<int32_t> headerMaps;
};

TEST_F(HttpRequests, GetAndPostDeliverStatusHeadersAndBodyInTheAsynchronousStage)
{
    // The two replies differ in status, body and header name, so a mix-up between the two requests
    // would show in the checks below.
    HttpTestServer server([](HttpTestServer&, const HttpTestRequest& request, int fd) {
        if (request.method == "GET") {
            HttpTestServer::Reply(fd, 200, "hello page", {"X-Test: one"});
        } else {
            HttpTestServer::Reply(fd, 201, "got " + request.body, {"X-Kind: post"});
        }
    });
    const double get = Num("http_get", {server.Url("/page")});
    const double post = Num("http_post_string", {server.Url("/form"), "a=1&b=2"});
    ASSERT_GE(get, 0);
    EXPECT_EQ(post, get + 1) << "ids run on in one sequence";
    EXPECT_EQ(Async_NextRequestId(), post + 1);

    // The two requests run side by side and may end in either order, so the events are looked up
    // by id and not by position.
    PumpFinals(2);
    const HttpEvent* g = FinalOf(get);
    const HttpEvent* p = FinalOf(post);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(g->subNumber, ASYNC_EVENT_HTTP);
    // As the tests here expect it, status is 0 for a finished request, 1 while the reply is coming
    // in and -1 for a failure. The server's own code is kept apart in http_status.
    EXPECT_EQ((*g)["status"], "0");
    EXPECT_EQ((*g)["http_status"], "200");
    EXPECT_EQ((*g)["result"], "\"hello page\"");
    EXPECT_EQ((*g)["url"], Quoted(server.Url("/page")));
    EXPECT_EQ(g->headers.at("X-Test"), "\"one\"");
    EXPECT_EQ((*p)["http_status"], "201");
    EXPECT_EQ((*p)["result"], "\"got a=1&b=2\"");
    EXPECT_EQ(p->headers.at("X-Kind"), "\"post\"");

    // Each request's progress events come before its one final event.
    for (double id : {get, post}) {
        // Tracked anew for each id, because the events of the two requests may be interleaved in
        // the vector.
        bool finalSeen = false;
        for (const HttpEvent& e : events) {
            if (e["id"] != Show(RValue_MakeReal(id))) continue;
            EXPECT_FALSE(finalSeen) << "an event after the final one";
            if (e.Final()) {
                finalSeen = true;
            } else {
                EXPECT_EQ(e["status"], "1");
            }
        }
    }
    // The header maps lived only for their events.
    for (int32_t index : headerMaps) EXPECT_EQ(DS_GetMap(index), nullptr);
    EXPECT_EQ(Async_RequestCount(), 0);

    // The other side of the exchange: what reached the server. The order of arrival is open, so
    // the loop picks out the POST by its method.
    const std::vector<HttpTestRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    for (const HttpTestRequest& r : seen) {
        EXPECT_EQ(r.Header("User-Agent"), "Corvane HTTP");
        if (r.method != "POST") continue;
        EXPECT_EQ(r.body, "a=1&b=2");
        // The caller gave no headers, so this type must have been added by http_post_string
        // itself.
        EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
    }
}

TEST_F(HttpRequests, AReplyBeingReadReportsProgressEveryStageUntilItEnds)
{
    // Atomic because the test thread sets it while the server's handler polls it. It is declared
    // before the server so that it outlives the handler that refers to it.
    std::atomic<bool> release{false};
    HttpTestServer server([&](HttpTestServer& s, const HttpTestRequest&, int fd) {
        // The header promises 20000 bytes but 10000 are sent, which leaves the client half way
        // until release is set. The wait also watches Stopping, so a test that fails early can
        // still shut the server down.
        HttpTestServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + std::string(10000, 'a'));
        while (!release && !s.Stopping()) std::this_thread::sleep_for(1ms);
        HttpTestServer::Send(fd, std::string(10000, 'b'));
    });
    const double id = Num("http_get", {server.Url("/slow")});
    PumpUntil([](const std::vector<HttpEvent>& all) {
        return !all.empty() && all.back()["sizeDownloaded"] == "10000";
    });
    ASSERT_FALSE(events.empty());
    // A copy, not a reference: the next pump appends to the vector and may move its elements.
    const HttpEvent progress = events.back();
    EXPECT_EQ(progress.subNumber, ASYNC_EVENT_HTTP);
    EXPECT_EQ(progress["id"], Show(RValue_MakeReal(id)));
    EXPECT_EQ(progress["status"], "1");
    EXPECT_EQ(progress["contentLength"], "20000");
    EXPECT_EQ(progress["url"], Quoted(server.Url("/slow")));
    // While the reply is stalled, every stage repeats the event.
    const size_t before = events.size();
    // Three more events while the server sends nothing show that the event comes from the stage
    // itself, not from newly arrived bytes.
    PumpUntil([before](const std::vector<HttpEvent>& all) { return all.size() >= before + 3; });
    EXPECT_EQ(events.back()["status"], "1");
    release = true;
    PumpFinals(1);
    ASSERT_NE(FinalOf(id), nullptr);
    // Both halves must be joined in order: 10000 times a, then 10000 times b, inside the quotes
    // that Show adds.
    std::string whole = "\"";
    whole.append(10000, 'a').append(10000, 'b').append("\"");
    EXPECT_EQ((*FinalOf(id))["result"], whole);
}

TEST_F(HttpRequests, RefusedSchemesMethodsAndHeaderInjectionStartNothing)
{
    HttpTestServer server([](HttpTestServer&, const HttpTestRequest&, int fd) { HttpTestServer::Reply(fd, 200, "x"); });
    // The tail of a URL without its scheme, pointing at the live server. A wrongly accepted scheme
    // could thus reach the server and be noticed in the last check. The upper-case HTTP is refused
    // too.
    const std::string hostPath = "://127.0.0.1:" + std::to_string(server.Port()) + "/";
    for (const std::string& url : {"ftp" + hostPath, "HTTP" + hostPath, std::string("file:///etc/passwd"), "gopher" + hostPath,
                                   std::string("127.0.0.1/")}) {
        EXPECT_EQ(Num("http_get", {url}), -1) << url;
        EXPECT_EQ(Num("http_post_string", {url, "a"}), -1) << url;
        EXPECT_EQ(Num("http_get_file", {url, "f.txt"}), -1) << url;
    }
    struct Injection {
        const char* key;
        const char* value;
    };
    // A line break inside a key or value would end the header line and let the rest pass as a
    // header of its own. The cases cover CR LF and a lone LF in the value, CR LF in the key, and a
    // single CR at the very end.
    for (const Injection& bad : {Injection{"X-A", "v\r\nX-Evil: 1"}, Injection{"X-A", "v\nX-Evil: 1"},
                                 Injection{"X-A\r\nX-Evil", "1"}, Injection{"X-A", "v\r"}}) {
        const double map = Num("ds_map_create", {});
        Num("ds_map_add", {map, bad.key, bad.value});
        EXPECT_EQ(Num("http_request", {server.Url("/"), "GET", map, ""}), -1) << bad.key << " / " << bad.value;
    }
    const double map = Num("ds_map_create", {});
    // The method opens the request line, so a space or line break in it would change the line's
    // meaning. An empty method is refused as well.
    for (const char* method : {"GET / HTTP/1.1\r\nX-Evil: 1\r\n\r\nGET", "G ET", ""}) {
        EXPECT_EQ(Num("http_request", {server.Url("/"), method, map, ""}), -1) << method;
    }
    EXPECT_EQ(Num("http_request", {server.Url("/"), "GET", 999, ""}), -1) << "no such header map";
    EXPECT_EQ(Async_RequestCount(), 0);
    // The platform layer refuses the same on its own.
    EXPECT_FALSE(PlatformHttp_HeaderLineAllowed("X-A: v\r\nX-Evil: 1"));
    // Here the fault is a space in the header's name, with no line break at all; the line after it
    // shows that an ordinary header passes.
    EXPECT_FALSE(PlatformHttp_HeaderLineAllowed("X A: v"));
    EXPECT_TRUE(PlatformHttp_HeaderLineAllowed("X-A: v"));
    // Gives a request that was started by mistake time to reach the server before the empty list
    // is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpRequests, RequestSendsTheMapsHeadersAndATextOrBufferBodyAndFillsABuffer)
{
    HttpTestServer server([](HttpTestServer&, const HttpTestRequest& request, int fd) {
        HttpTestServer::Reply(fd, 200, request.method + ":" + request.body);
    });
    // One map serves all three requests, which is why the last loop expects X-Token on each of
    // them.
    const double map = Num("ds_map_create", {});
    Num("ds_map_add", {map, "X-Token", "abc"});
    const double put = Num("http_request", {server.Url("/put"), "PUT", map, "the body"});
    PumpFinals(1);
    ASSERT_NE(FinalOf(put), nullptr);
    EXPECT_EQ((*FinalOf(put))["result"], "\"PUT:the body\"");

    // A buffer at cursor 0 receives the reply, growing; its cursor moves to the end.
    const double buffer = Num("buffer_create", {2, 1, 1});
    // The body argument decides its role by type and cursor: a text is sent, as above, while this
    // number names a buffer, which at cursor 0 is the place for the reply.
    const double into = Num("http_request", {server.Url("/get"), "GET", map, buffer});
    PumpFinals(2);
    ASSERT_NE(FinalOf(into), nullptr);
    // The handler answers a GET without a body with GET: and nothing after it, so 4 bytes arrive.
    // The result is then that byte count, a number without quotes, and not the reply's text.
    EXPECT_EQ((*FinalOf(into))["result"], "4");
    EXPECT_EQ((*FinalOf(into))["sizeDownloaded"], "4");
    Buffer_Standard* b = Buffer_Get(static_cast<int32_t>(buffer));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->Data()), 4), "GET:");
    // Now at a cursor past 0 the buffer is the body: its "Content-Length" bytes.
    Num("ds_map_add", {map, "Content-Length", "3"});
    // The buffer still holds GET: from the last reply with its cursor at the end. A
    // "Content-Length" of 3 sends the first three bytes, so the handler echoes POST:GET without
    // the colon's second copy.
    const double sent = Num("http_request", {server.Url("/post"), "POST", map, buffer});
    PumpFinals(3);
    ASSERT_NE(FinalOf(sent), nullptr);
    EXPECT_EQ((*FinalOf(sent))["result"], "\"POST:GET\"");

    const std::vector<HttpTestRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 3u);
    for (const HttpTestRequest& r : seen) EXPECT_EQ(r.Header("X-Token"), "abc") << r.method;
}

TEST_F(HttpRequests, GetFileWritesTheReplyIntoTheSaveArea)
{
    HttpTestServer server([](HttpTestServer&, const HttpTestRequest&, int fd) { HttpTestServer::Reply(fd, 200, "file bytes"); });
    const double id = Num("http_get_file", {server.Url("/f"), "downloads/got.txt"});
    PumpFinals(1);
    ASSERT_NE(FinalOf(id), nullptr);
    // The script gives a relative name; the event must report the full path in the save area, and
    // the file is read back from that same path.
    const std::string path = LoadSave_SaveFileName("downloads/got.txt");
    EXPECT_EQ((*FinalOf(id))["result"], Quoted(path));
    EXPECT_EQ((*FinalOf(id))["status"], "0");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "file bytes");
}

TEST_F(HttpRequests, AnEarlyCloseAnOversizedBodyAndAnUnreachableHostFailWithoutAResult)
{
    // Captures the debug console from before the first request, so that the error lines can be
    // counted at the end.
    ConsoleRecorder debug(DebugConsole);
    HttpTestServer server([](HttpTestServer&, const HttpTestRequest& request, int fd) {
        if (request.path == "/short") {
            // Ten bytes of the promised 1000, after which the handler returns and the reply stays
            // incomplete.
            HttpTestServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly ten b");
        } else if (request.path == "/big") {
            HttpTestServer::Reply(fd, 200, std::string(10000, 'x'));
        } else {
            // No stated length: the body runs until the close.
            HttpTestServer::Send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(10000, 'y'));
        }
    });
    // The cap is set before the requests begin and put back after their four final events, so it
    // holds for the whole of each transfer. Bodies of 10000 bytes exceed it.
    const size_t savedCap = PlatformHttp_SetMaxBodyBytes(4096);
    const double early = Num("http_get", {server.Url("/short")});
    const double big = Num("http_get", {server.Url("/big")});
    const double unstated = Num("http_get", {server.Url("/unstated")});
    // A port nothing listens on: the server's own port after it closed is not
    // safe to reuse, so take a fresh one and close it.
    int closedPort = 0;
    {
        // The inner block destroys this server before the request is made, which leaves a port
        // number that was valid a moment ago but has no listener.
        HttpTestServer gone([](HttpTestServer&, const HttpTestRequest&, int) {});
        closedPort = gone.Port();
    }
    const double unreachable = Num("http_get", {"http://127.0.0.1:" + std::to_string(closedPort) + "/"});
    PumpFinals(4);
    PlatformHttp_SetMaxBodyBytes(savedCap);
    for (double id : {early, big, unstated, unreachable}) {
        const HttpEvent* e = FinalOf(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ((*e)["status"], "-1") << id;
        // Bytes that did arrive are not handed over: the ten bytes of the early close are dropped
        // and the result is an empty text.
        EXPECT_EQ((*e)["result"], "\"\"") << id;
    }
    // The server's 200 was read before the connection broke, so http_status alone does not tell
    // success from failure; status does.
    EXPECT_EQ((*FinalOf(early))["http_status"], "200");
    EXPECT_EQ((*FinalOf(unreachable))["http_status"], "200") << "no reply: the record's first status";
    // No progress event ever claimed more than the cap.
    for (const HttpEvent& e : events) {
        if (!e.Final()) {
            EXPECT_LE(std::stod(e["contentLength"]), 4096) << e["contentLength"];
        }
    }
    size_t errors = 0;
    // Comparing rfind from position 0 with 0 is a test for a prefix. Four failed requests must
    // give four such lines, one for each.
    for (const std::string& line : debug.lines) errors += line.rfind("HttpError:", 0) == 0 ? 1 : 0;
    EXPECT_EQ(errors, 4u);
}

// A peer that trickles its reply is cut by the lowest speed, one that sends
// fast but never ends by the deadline; both fail like any broken transfer.
TEST_F(HttpRequests, ATricklingReplyIsCutByTheLowestSpeedAndAnEndlessOneByTheDeadline)
{
    ConsoleRecorder debug(DebugConsole);
    HttpTestServer server([](HttpTestServer& s, const HttpTestRequest& request, int fd) {
        // No stated length: the body runs until one side closes.
        if (!HttpTestServer::Send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
        // One byte each 100 ms is about 10 bytes a second, while 4096 bytes each 10 ms come to at
        // most some 400000 a second. Just the first falls under a lowest speed of 1024.
        const bool trickle = request.path == "/trickle";
        const std::string piece(trickle ? 1 : 4096, 'z');
        while (!s.Stopping() && HttpTestServer::Send(fd, piece)) std::this_thread::sleep_for(trickle ? 100ms : 10ms);
    });
    struct Case {
        const char* path;
        HttpTimeLimits limits;
        const char* error;  // how the debug console names the cut
    };
    // Each case makes one limit tight and leaves the other far off, so the error text shows which
    // of them cut the transfer.
    const Case cases[] = {
        {"/trickle", {60000, 1024, 1}, "HttpError:Operation too slow"},
        {"/endless", {1000, 1024, 60}, "HttpError:Operation timed out after"},
    };
    // Puts the saved limits back in its destructor, so they are restored even when a failed ASSERT
    // returns from the middle of the loop.
    struct RestoredLimits {
        HttpTimeLimits saved = PlatformHttp_TimeLimits();
        ~RestoredLimits() { PlatformHttp_SetTimeLimits(saved); }
    } restored;
    size_t finals = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Limits are read when a worker starts: one request at a time.
        PlatformHttp_SetTimeLimits(c.limits);
        const double id = Num("http_get", {server.Url(c.path)});
        // The count of finals goes on across the cases: the first waits for one, the second for
        // two.
        PumpFinals(++finals);
        const HttpEvent* e = FinalOf(id);
        ASSERT_NE(e, nullptr) << "the request never ended";
        EXPECT_EQ((*e)["status"], "-1");
        EXPECT_EQ((*e)["http_status"], "200") << "the server's status, read before the cut";
        EXPECT_EQ((*e)["result"], "\"\"");
        bool named = false;
        for (const std::string& line : debug.lines) named = named || line.rfind(c.error, 0) == 0;
        EXPECT_TRUE(named) << testing::PrintToString(debug.lines);
    }
    EXPECT_EQ(HTTP_RunningCount(), 0);
}

// A request begun over https may only be redirected to https; one begun over
// http may still move up to https. (The https case is checked on the option
// the transfer sets: an https start needs a certificate the test's loopback
// peer cannot have.)
TEST_F(HttpRequests, ARedirectFromHttpsMayOnlyLeadToHttpsWhileHttpMayMoveUp)
{
    struct Case {
        const char* url;
        const char* allowed;
    };
    for (const Case& c : {Case{"https://127.0.0.1/a", "https"}, Case{"http://127.0.0.1/a", "http,https"}}) {
        EXPECT_STREQ(PlatformHttp_RedirectProtocols(c.url), c.allowed) << c.url;
    }

    // A plain socket stands for the TLS peer: the followed redirect shows as a
    // TLS handshake record (first byte 0x16) arriving there.
    const int tls = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zero-initialised, so the port is 0 and the system picks a free one at bind. getsockname then
    // reads that port back for the redirect's target.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(tls, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Once the socket listens, the system completes incoming connections by itself, so the client
    // can connect before accept4 is called.
    ASSERT_EQ(listen(tls, 4), 0);
    getsockname(tls, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string target = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/up";
    HttpTestServer server([&](HttpTestServer&, const HttpTestRequest&, int fd) {
        HttpTestServer::Reply(fd, 302, "", {"Location: " + target});
    });
    const double id = Num("http_get", {server.Url("/jump")});
    // Stays 0 if no connection or no byte arrives, so a redirect that was not followed fails the
    // 0x16 check below.
    unsigned char first = 0;
    // Waiting with a limit of ten seconds comes before accept4, which would otherwise block for
    // ever if the redirect were not followed.
    pollfd p{tls, POLLIN, 0};
    if (poll(&p, 1, 10000) == 1) {
        const int peer = accept4(tls, nullptr, nullptr, SOCK_CLOEXEC);
        pollfd q{peer, POLLIN, 0};
        if (poll(&q, 1, 10000) == 1) {
            EXPECT_EQ(recv(peer, &first, 1, 0), 1);
        }
        // Closing the peer breaks the handshake it never answered. That ends the request with a
        // failure, which is the final event waited for below.
        close(peer);
    }
    close(tls);
    EXPECT_EQ(first, 0x16) << "the redirect from http to https was not followed";
    PumpFinals(1);
    ASSERT_NE(FinalOf(id), nullptr);
    EXPECT_EQ((*FinalOf(id))["status"], "-1") << "the stand-in peer speaks no TLS";
}

TEST_F(HttpRequests, ANinthRequestWaitsAndTheGamesEndCancelsRequestsInFlight)
{
    // A count of permits: each stalled handler needs one to reply, so the test can let a chosen
    // number of them go.
    std::atomic<int> releases{0};
    HttpTestServer server([&](HttpTestServer& s, const HttpTestRequest& request, int fd) {
        if (request.path == "/stall") {
            while (!s.Stopping()) {
                int n = releases.load();
                // The exchange takes one permit in a single step, so two handlers cannot use the
                // same one. The weak form may fail without cause, and then the loop simply tries
                // again.
                if (n > 0 && releases.compare_exchange_weak(n, n - 1)) break;
                std::this_thread::sleep_for(1ms);
            }
        }
        HttpTestServer::Reply(fd, 200, request.path);
    });
    std::vector<double> stalled;
    for (int i = 0; i < HTTP_MAX_WORKERS; ++i) stalled.push_back(Num("http_get", {server.Url("/stall")}));
    // The workers are taken by the stalled requests, so this one gets an id but no worker, and the
    // running count stays at the maximum.
    const double fast = Num("http_get", {server.Url("/fast")});
    EXPECT_EQ(HTTP_RunningCount(), HTTP_MAX_WORKERS);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (server.Requests().size() < static_cast<size_t>(HTTP_MAX_WORKERS) && std::chrono::steady_clock::now() < deadline) {
        PumpUntil([](const std::vector<HttpEvent>&) { return true; });
        std::this_thread::sleep_for(2ms);
    }
    // Time for the waiting request to show up at the server, should it have been started against
    // the limit.
    std::this_thread::sleep_for(100ms);
    for (const HttpTestRequest& r : server.Requests()) EXPECT_EQ(r.path, "/stall") << "the ninth waits";
    EXPECT_EQ(FinalOf(fast), nullptr);

    // One permit ends one stalled request, and the worker place it leaves lets the waiting request
    // run.
    releases = 1;
    PumpUntil([&](const std::vector<HttpEvent>&) { return FinalOf(fast) != nullptr; });
    ASSERT_NE(FinalOf(fast), nullptr);
    EXPECT_EQ((*FinalOf(fast))["result"], "\"/fast\"");
    // Two requests have ended by now, the released one and the fast one that followed it, so one
    // place fewer is in use.
    EXPECT_EQ(HTTP_RunningCount(), HTTP_MAX_WORKERS - 1);

    // The game ends with seven requests in flight: they are cancelled and
    // their workers joined at once, the server still holding the replies. A
    // clearing that waited for the replies would wait for ever: the server is
    // released only if it has not returned after a generous minute.
    std::atomic<bool> cleared{false};
    // The clearing runs on its own thread so that the test can watch it and step in if it hangs.
    std::thread clearing([&] {
        Async_ClearRequests();
        cleared = true;
    });
    // 6000 rounds of 10 ms make the minute; the loop ends as soon as the clearing has returned.
    for (int i = 0; i < 6000 && !cleared; ++i) std::this_thread::sleep_for(10ms);
    // Noted before any permit is given out, since the release below would let even a clearing that
    // waits for replies finish and set the flag.
    const bool clearedFirst = cleared;
    // Frees the remaining handlers in the failing case, so that the join returns and the test can
    // report the failure.
    if (!clearedFirst) releases = HTTP_MAX_WORKERS;
    clearing.join();
    EXPECT_TRUE(clearedFirst) << "the requests in flight were cancelled, not waited for";
    EXPECT_EQ(HTTP_RunningCount(), 0);
    EXPECT_EQ(Async_RequestCount(), 0);
    const size_t delivered = events.size();
    PumpUntil([](const std::vector<HttpEvent>&) { return true; });
    EXPECT_EQ(events.size(), delivered) << "no event of a dropped request";
}

}  // namespace
