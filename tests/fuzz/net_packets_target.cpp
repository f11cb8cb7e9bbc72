// What arrives from the network, as a peer's sends in chunks whose sizes the
// input picks (bytes 1 to 4): the stream after byte 4 read by the step's
// stream pass with its packet framing, as a script socket's raw or framed
// stream, as the client of a greeting server (handshake answer first, from
// the input or put before it) or of a raw server (byte 0 picks); then the
// same bytes as the datagrams of a reliable UDP socket, cut by the same
// sizes, through the reliable-UDP header and its peers; and through the pure
// header readers.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "runner/net/net_packets.h"
#include "runner/net/rely.h"
#include "runner/net/zb_server.h"
#include "runner/net/zb_socket.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/stream_peer.h"

namespace {

// A server listening on a loopback port nobody connects to: its clients are
// the targets' socket pairs.
zbServer& ServerOf(bool raw)
{
    static zbServer* servers[2] = {nullptr, nullptr};
    zbServer*& server = servers[raw ? 1 : 0];
    if (server == nullptr) {
        server = new zbServer(raw);
        server->m_bindHost = Socket_LoopbackHost();
        server->Create(NET_TYPE_TCP, 0, 1014, false);
    }
    return *server;
}

}  // namespace

int Fuzz_NetPackets(const uint8_t* data, size_t size)
{
    if (size < 6 || size > (1u << 14)) return 0;
    Net_ReadStreamHeader(data, size);
    Net_PacketPayload(data, size);
    RELY_ParseHeader(data, size);
    Net_MayStartHeader(data, size, true);

    const uint8_t* stream = data + 5;
    const size_t length = size - 5;
    {
        FuzzChunkSizes sizes(data + 1, 4, 97);
        switch (data[0] % 3) {
        case 0: {
            FuzzStreamPeer peer;
            peer.Write(stream, length, sizes);
            break;
        }
        case 1: {
            FuzzStreamPeer peer(ServerOf(false), NET_STATE_AWAITING_ANSWER);
            if ((data[0] & 0x80) != 0) {
                uint8_t answer[NET_HANDSHAKE_SIZE];
                Net_WriteHandshake(answer);
                peer.Write(answer, sizeof answer, sizes);
            }
            peer.Write(stream, length, sizes);
            break;
        }
        default: {
            FuzzStreamPeer peer(ServerOf(true), NET_STATE_CONNECTED);
            peer.Write(stream, length, sizes);
            break;
        }
        }
    }

    int datagrams[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0, datagrams) == 0) {
        zbSocket reader(datagrams[0], NET_TYPE_UDP, true);
        reader.m_reliable = true;
        FuzzChunkSizes cuts(data + 1, 4, 61);
        for (size_t at = 0; at < length;) {
            const size_t cut = std::min(cuts.Next(), length - at);
            const ssize_t sent = send(datagrams[1], stream + at, cut, 0);
            (void)sent;
            at += cut;
        }
        // The same bytes again whole: a duplicate of every reliable packet.
        const ssize_t sent = send(datagrams[1], stream, length, 0);
        (void)sent;
        reader.ReceiveDatagrams();
        reader.ReceiveDatagrams();
        close(datagrams[1]);
    }
    RELY_Process();
    RELY_Reset();
    return 0;
}
