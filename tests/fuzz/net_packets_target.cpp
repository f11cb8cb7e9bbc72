// What arrives from the network: the bytes through a connected stream
// socket pair, read by the step's stream receive with its packet framing in
// chunks whose size the first byte picks; then as the datagrams of a
// reliable UDP socket (each cut where the second byte says), through the
// reliable-UDP header and its peers; and through the pure header readers.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "runner/net/net_packets.h"
#include "runner/net/rely.h"
#include "runner/net/zb_socket.h"
#include "tests/fuzz/fuzz_targets.h"

int Fuzz_NetPackets(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 16)) return 0;
    Net_ReadStreamHeader(data, size);
    Net_PacketPayload(data, size);
    RELY_ParseHeader(data, size);

    int stream[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, stream) == 0) {
        zbSocket reader(stream[0], NET_TYPE_TCP, true);
        const size_t chunk = 1 + data[0] % 97;
        for (size_t at = 2; at < size; at += chunk) {
            const ssize_t written = write(stream[1], data + at, std::min(chunk, size - at));
            (void)written;
            reader.ReceiveStream(nullptr);
        }
        close(stream[1]);
        for (int i = 0; i < 4 && reader.ReceiveStream(nullptr); ++i) { }
    }

    int datagrams[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0, datagrams) == 0) {
        zbSocket reader(datagrams[0], NET_TYPE_UDP, true);
        reader.m_reliable = true;
        const size_t cut = 1 + data[1] % 61;
        for (size_t at = 2; at < size; at += cut) {
            const ssize_t sent = send(datagrams[1], data + at, std::min(cut, size - at), 0);
            (void)sent;
        }
        // The same bytes again whole: a duplicate of every reliable packet.
        const ssize_t sent = send(datagrams[1], data + 2, size - 2, 0);
        (void)sent;
        reader.ReceiveDatagrams();
        reader.ReceiveDatagrams();
        close(datagrams[1]);
    }
    RELY_Process();
    RELY_Reset();
    return 0;
}
