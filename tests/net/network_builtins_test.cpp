// The network built-ins' answers and messages for arguments they refuse,
// in a bytecode game started by the harness.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/net_game.h"
#include "tests/support/runner_harness.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"

namespace {

// One script call of the table. The label is printed in front of the call's result, and the
// finished line is what the test looks for in the log.
struct Call {
    const char* label;
    const char* function;
    std::vector<Script::Push> args;
};

TEST(NetworkBuiltins, RefusedArgumentsGiveTheirMessagesAndDefaultResults)
{
    const HeldLoopbackPort port;
    using S = Script;
    // The client counts stand on both sides of the limits: 0 and 1015 are refused, while 1014
    // still gets a server. The order matters, because the expected lines further down are searched
    // for in the same order.
    const std::vector<Call> calls = {
        {"bluetooth=", "network_create_socket", {S::R(2)}},
        {"too many clients=", "network_create_server", {S::R(0), S::R(port), S::R(1015)}},
        {"no clients=", "network_create_server", {S::R(0), S::R(port), S::R(0)}},
        {"most clients=", "network_create_server", {S::R(0), S::R(port), S::R(1014)}},
        {"ws server=", "network_create_server", {S::R(3), S::R(port + 1), S::R(2)}},
        {"unknown option=", "network_set_config", {S::R(99), S::R(0)}},
        {"negative socket=", "network_connect", {S::R(-1), S::T("127.0.0.1"), S::R(port)}},
        {"free slot=", "network_connect", {S::R(900), S::T("127.0.0.1"), S::R(port)}},
        {"beyond the table=", "network_connect_raw", {S::R(5000), S::T("127.0.0.1"), S::R(port)}},
        {"send on a free slot=", "network_send_packet", {S::R(900), S::R(0), S::R(4)}},
        {"more than the buffer=", "network_send_packet", {S::R(0), S::G("buf"), S::R(64)}},
        {"broadcast without a buffer=", "network_send_broadcast", {S::R(0), S::R(port), S::R(77), S::R(4)}},
        {"localhost=", "network_resolve", {S::T("localhost")}},
        {"dotted=", "network_resolve", {S::T("10.1.2.3")}},
        {"timeout on a free slot=", "network_set_timeout", {S::R(900), S::R(5), S::R(5)}},
    };
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oNet_Create_0");
    Script s(create);
    // The buffer has to exist before the table runs, since one call names it. It holds 16 bytes,
    // and that call asks to send 64 of them.
    s.Keep("buf", "buffer_create", {S::R(16), S::R(0), S::R(1)});
    // Each result is printed right after its call, so a message logged by the call lands between
    // the previous labelled line and its own.
    for (const Call& call : calls) {
        s.Call(call.function, call.args);
        PrintLabelled(create, call.label);
    }
    const int net = game.AddObject("oNet", {{ev_create, 0, create.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), net);

    TempFolder folder("zb_network_builtins");
    const std::string log = (folder.Path() / "log.txt").string();
    RunnerHarness harness;
    const LoadResult loaded = harness.Load(game.Build(), {"-output", log});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    // The create event has already run when Load returns, so the log can be read without stepping
    // the game.
    const std::string text = ReadFileText(log);
    const struct {
        const char* line;
        const char* message;  // "" for a quiet refusal
    } expected[] = {
        {"bluetooth=0", "Error: Bluetooth not yet implemented"},
        {"too many clients=-1", "Maximum number of clients for server must be less than 1014 on this platform"},
        {"no clients=-1", "Maximum number of clients for server cannot be less than 1"},
        {"most clients=1", ""},
        {"ws server=-1", ""},
        {"unknown option=-1", "network_set_config : unknown parameter"},
        {"negative socket=0", "Illegal socket index"},
        {"free slot=0", ""},
        {"beyond the table=0", ""},
        {"send on a free slot=-1", ""},
        {"more than the buffer=-1", "more bytes than the buffer holds"},
        {"broadcast without a buffer=-1", "Illegal Buffer ID"},
        {"localhost=127.0.0.1", ""},
        {"dotted=10.1.2.3", ""},
        {"timeout on a free slot=0", ""},
    };
    // The start of the last line found. Each search begins there, so a line that is out of order
    // is not found.
    size_t at = 0;
    for (const auto& e : expected) {
        // The newline closes the number: without it "most clients=1" would also match a line
        // ending in 1014.
        const size_t line = text.find(std::string(e.line) + "\n", at);
        ASSERT_NE(line, std::string::npos) << e.line << " in order:\n" << text;
        // Only the text since the previous line is searched, so one call's message can't stand in
        // for another's. With an empty message that stretch is left unchecked.
        if (*e.message != '\0') {
            EXPECT_NE(text.substr(at, line - at).find(e.message), std::string::npos)
                << e.line << " comes after the message \"" << e.message << "\":\n"
                << text.substr(at, line - at);
        }
        at = line;
    }
}

}  // namespace
