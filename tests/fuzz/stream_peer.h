#pragma once
// The far end of a stream that a fuzz target writes in chunks whose sizes the
// input chooses: one end of a socket pair is handed to the runner's socket
// layer (as a server's client, or as a script's own socket), the other is
// written a chunk at a time with the layer's read pass run after each, so the
// layer reads every chunk alone as a peer's separate sends would arrive.
// Whatever the runner sends back is read and dropped by a thread of its own,
// so a large reply never waits for room.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "runner/data/buffer.h"
#include "runner/net/network.h"
#include "runner/net/zb_server.h"
#include "runner/net/zb_socket.h"

// Chunk sizes from 1 to limit, cycling through bytes the input gives.
class FuzzChunkSizes {
public:
    FuzzChunkSizes(const uint8_t* picks, size_t count, size_t limit) : m_limit(limit)
    {
        m_sizes.assign(picks, picks + count);
        if (m_sizes.empty()) m_sizes.push_back(0);
    }
    size_t Next() { return 1 + m_sizes[m_next++ % m_sizes.size()] % m_limit; }

private:
    std::vector<uint8_t> m_sizes;
    size_t m_next = 0;
    size_t m_limit;
};

class FuzzStreamPeer {
public:
    // A client of the server in the state given (awaiting the handshake
    // answer, or connected); a debugger server's client is a debugger socket.
    FuzzStreamPeer(zbServer& server, int state) : m_server(&server)
    {
        if (!Open()) return;
        m_client = new zbSocket(m_pair[0], server.m_type, true);
        m_client->m_state = state;
        m_client->m_address = "127.0.0.1";
        if (server.m_main->m_debugger) {
            m_client->m_debugger = true;
            m_client->m_replyBuffer = std::make_unique<Buffer_Standard>(4096, buffer_grow, 1);
        } else {
            m_client->m_id = Network_AllocSlot();
            if (NetworkSlot* slot = Network_Slot(m_client->m_id)) {
                slot->socket = m_client;
                slot->serverClient = true;
            }
        }
        server.m_set->Add(m_client);
        ++server.m_clientCount;
    }
    // A script's own TCP socket, read by the step's stream pass.
    FuzzStreamPeer()
    {
        if (!Open()) return;
        m_client = new zbSocket(m_pair[0], NET_TYPE_TCP, true);
    }
    ~FuzzStreamPeer()
    {
        if (m_pair[1] < 0) return;
        // The peer goes: the runner sees the end of the stream.
        shutdown(m_pair[1], SHUT_WR);
        for (int i = 0; i < 4; ++i) Pass();
        if (m_server != nullptr) {
            if (m_server->m_set->Contains(m_client)) {
                m_server->RemoveClient(m_client);
                if (m_client->m_debugger || Network_FreeSlotOf(m_client) < 0) Network_DiscardSocket(m_client);
            }
        } else {
            delete m_client;
        }
        Network_DeleteDoomed();
        m_drain.join();
        close(m_pair[1]);
    }
    FuzzStreamPeer(const FuzzStreamPeer&) = delete;
    FuzzStreamPeer& operator=(const FuzzStreamPeer&) = delete;

    // The bytes in chunks of the sizes given, a read pass after each.
    void Write(const uint8_t* bytes, size_t size, FuzzChunkSizes& sizes)
    {
        if (m_pair[1] < 0) return;
        for (size_t at = 0; at < size;) {
            const size_t chunk = std::min(sizes.Next(), size - at);
            if (send(m_pair[1], bytes + at, chunk, MSG_NOSIGNAL) < 0) return;
            at += chunk;
            Pass();
        }
    }

private:
    bool Open()
    {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, m_pair) != 0) {
            m_pair[0] = m_pair[1] = -1;
            return false;
        }
        Socket_SetNonBlocking(m_pair[0], true);
        m_drain = std::thread([fd = m_pair[1]] {
            uint8_t sink[4096];
            while (recv(fd, sink, sizeof sink, 0) > 0) { }
        });
        return true;
    }
    void Pass()
    {
        if (m_server != nullptr) {
            m_server->ProcessTCP();
        } else if (!m_client->m_doomed) {
            m_client->ReceiveStream(nullptr);
        }
    }

    zbServer* m_server = nullptr;
    zbSocket* m_client = nullptr;
    int m_pair[2] = {-1, -1};
    std::thread m_drain;
};
