#pragma once
// Networking test games: an object whose networking event logs each event's
// fields as "key=value" lines (a data event also its payload as a text read
// from the event's buffer), plus loopback helpers for the tests' own plain
// POSIX peers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runner/net/net_packets.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/script_calls.h"

// Logs async_load[key] as "key=value".
inline void LogAsyncKey(BytecodeGame::Code& code, const std::string& key)
{
    Script s(code);
    s.Call("ds_map_find_value", {[](BytecodeGame::Code& c) { c.PushBuiltin("async_load"); }, Script::T(key)});
    PrintLabelled(code, key + "=");
}

// The networking event's code: "net event" then the keys of its type; a data
// event's payload as "text=..." (read as one buffer_string). The globals
// netType and netText keep the type and the text for code appended after.
inline BytecodeGame::Code& AddNetworkingEventLogger(BytecodeGame& game, const std::string& object)
{
    BytecodeGame::Code& event = game.AddCode("gml_Object_" + object + "_Other_68");
    Script s(event);
    const Script::Push asyncLoad = [](BytecodeGame::Code& c) { c.PushBuiltin("async_load"); };
    event.Print("net event");
    for (const char* key : {"type", "id", "socket", "size", "succeeded", "ip"}) LogAsyncKey(event, key);
    s.Keep("netType", "ds_map_find_value", {asyncLoad, Script::T("type")});
    event.PushText("").PopVar(kGlobal, "netText");
    event.PushVar(kGlobal, "netType").PushInt(3).Compare(kEqual);
    const BytecodeBuilder::Label notData = event.Asm().NewLabel();
    event.Asm().Branch(OP_BF, notData);
    s.Call("ds_map_find_value", {asyncLoad, Script::T("buffer")});
    event.PopVar(kGlobal, "netBuffer");
    s.Keep("netText", "buffer_read", {Script::G("netBuffer"), Script::R(11)});
    event.PushVar(kGlobal, "netText");
    event.PushText("text=");
    event.Asm().DupSwap(VM_TYPE_VARIABLE, 1, 1);
    event.Add().PrintTop();
    event.Asm().Bind(notData);
    return event;
}

// A TCP port the system gave this test and keeps for it while this lives: a
// socket bound to it on every address that does not listen. The port is
// given to no other bind, on any address, and to no outgoing connection, so
// nothing else takes it; the runner's server, which reuses addresses as this
// socket does once bound, binds it and listens. Until something listens on
// it, a connection to it is refused.
class HeldLoopbackPort {
public:
    HeldLoopbackPort()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t length = sizeof address;
        // Reused only once bound: the pick is then a port nothing else holds.
        const int reuse = 1;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~HeldLoopbackPort()
    {
        if (m_fd >= 0) close(m_fd);
    }
    HeldLoopbackPort(const HeldLoopbackPort&) = delete;
    HeldLoopbackPort& operator=(const HeldLoopbackPort&) = delete;

    // The port's number (0 if the system gave none).
    operator int() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A port nothing listens on right now (bound to port 0 and let go): another
// process may take it before it is used again, so the tests hold theirs.
inline int FreeLoopbackPort(bool datagram = false)
{
    const int fd = socket(AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// The port a socket of this process is bound to (0 for none).
inline int BoundPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

// A network packet: the 12-byte header, then the payload.
inline std::vector<uint8_t> FramedPacket(const std::string& payload)
{
    std::vector<uint8_t> packet(NET_PACKET_HEADER_SIZE + payload.size());
    Net_WritePacketHeader(packet.data(), static_cast<uint32_t>(payload.size()));
    for (size_t i = 0; i < payload.size(); ++i) packet[NET_PACKET_HEADER_SIZE + i] = static_cast<uint8_t>(payload[i]);
    return packet;
}

// A text as a payload that buffer_read(..., buffer_string) reads back.
inline std::string TextPayload(const std::string& text) { return text + std::string(1, '\0'); }
