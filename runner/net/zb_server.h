#pragma once
// A server of the network layer: a main socket (listening for TCP,
// receiving for UDP) and the set of its accepted clients, all read with one
// readiness poll per step. A TCP server that is not raw greets each client
// and counts it connected only after the client's handshake answer; a
// debugger server's clients take no socket-table slot and carry debugger
// requests as well as data. A client that does not answer the greeting in
// time is let go, and one peer address holds at most a quarter of the
// places (at least one), so idle connections from one address cannot keep
// every place taken. When the clients' buffers together reach the
// server's budget, the client holding the most is closed; a new client's
// handshake fits in the buffer it is accepted with, so it is always served.

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/net/zb_socket.h"

class zbServer {
public:
    explicit zbServer(bool raw);
    ~zbServer();
    zbServer(const zbServer&) = delete;
    zbServer& operator=(const zbServer&) = delete;

    int Create(int type, int port, int maxClients, bool debugger);
    void SetId(int id);
    bool RemoveClient(zbSocket* socket);
    void HandleData(zbSocket* socket, const uint8_t* data, int64_t size);
    int Process();
    int ProcessTCP();
    int ProcessUDP();
    void Destroy();

    zbSocket* m_main = nullptr;
    std::unique_ptr<zbSocketSet> m_set;
    NetBytes m_receive;
    int64_t m_receiveSize = 0;
    int m_replyBufferSize = 131072;
    int m_id = -1;
    bool m_raw = false;
    int m_type = 0;
    int m_maxClients = 1014;
    int m_clientCount = 0;
    // The address the main socket binds: any (0), or one the owner names
    // before Create (the debugger's server listens on the loopback only).
    uint32_t m_bindHost = 0;
    // Set when the server's slot was destroyed under a running event.
    bool m_doomed = false;
    // What the receive and delivery buffers of all its clients may hold
    // together; a client whose packet would pass it is closed.
    uint64_t m_holdLimit = 256ull * 1024 * 1024;
    // A client that has not answered the greeting within this (µs of the
    // main loop's clock) is closed and its place freed.
    static constexpr uint64_t kHandshakeDeadline = 10000000;

    // The places one peer address may hold.
    int PlacesPerAddress() const;
    // Whether the asking client's buffers may grow from now bytes to grown;
    // to make room, clients holding more than grown are closed, largest first.
    bool MakeRoom(zbSocket* asking, size_t now, size_t grown);
    // Closes a client in whatever state it is and gives back its place and
    // descriptor; a connected one is reported gone.
    void Disconnect(zbSocket* client);

private:
    // Accepts every connection waiting; false when none was.
    void AcceptPending();
    bool Accept();
    void DropSilentClients();
    int PlacesHeldBy(uint32_t host) const;
    uint64_t Held() const;
    bool m_processing = false;
    // One client as a pass found it: the socket is handled only while it is
    // still in the set with the same serial, so a client freed by an earlier
    // event of the pass (and a new one at the same address) is never mistaken.
    struct ReadyClient {
        zbSocket* socket;
        uint64_t serial;
    };
    std::vector<ReadyClient> m_passClients;
    std::vector<SocketHandle> m_passHandles;
    std::unique_ptr<bool[]> m_passReady;
    size_t m_passReadyCapacity = 0;
};
