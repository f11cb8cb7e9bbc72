/*
 * Runs a small HTTP server inside the test process, so client code can be tested against real
 * sockets. An acceptor thread hands each new connection to its own thread, which parses one
 * request, records it and then calls the test's handler with the open socket. Send and Reply are
 * what a handler uses to answer. The connection threads share the thread list and the request log
 * under one mutex, while an atomic flag tells the waiting loops to end. Shutdown depends on that
 * flag: a handler that blocks without polling Stopping() holds up the destructor.
 */
#pragma once
// A tiny HTTP/1.1 server of the test's own on 127.0.0.1, port 0 (the system
// picks a free one). Each connection is served on a thread of its own by the
// test's handler, which gets the parsed request and writes the reply itself;
// the server closes the connection after the handler returns. Handlers that
// wait poll Stopping(). The destructor stops and joins everything.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpTestRequest {
    std::string method;
    std::string path;
    std::vector<std::string> headerLines;  // without CR LF
    std::string body;

    // The value of the first header of that name (case-insensitive), "" when none.
    std::string Header(const std::string& name) const
    {
        for (const std::string& line : headerLines) {
            // The colon must sit right after the name, so asking for "Content" does not match
            // "Content-Length: 5". The size test comes first to keep the index inside the line.
            // For the full name of 14 characters, the value search starts at 15, skips the space
            // and returns "5".
            if (line.size() > name.size() && line[name.size()] == ':' &&
                strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
                size_t start = name.size() + 1;
                while (start < line.size() && line[start] == ' ') ++start;
                return line.substr(start);
            }
        }
        return "";
    }
};

class HttpTestServer {
public:
    using Handler = std::function<void(HttpTestServer& server, const HttpTestRequest& request, int fd)>;

    explicit HttpTestServer(Handler handler) : m_handler(std::move(handler))
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listen, 16) != 0) {
            std::abort();
        }
        socklen_t length = sizeof address;
        // With port 0 the real number exists only after bind, so it is read back here for Port()
        // and Url().
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, because the thread uses the listening socket at once.
        m_acceptor = std::thread([this] { Accept(); });
    }

    ~HttpTestServer()
    {
        m_stopping = true;
        // The acceptor is joined first, so no connection thread can be added once the list is
        // taken below.
        m_acceptor.join();
        std::vector<std::thread> connections;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The threads are moved out and joined without the lock. Serve takes m_lock to record
            // its request, so joining while holding it could deadlock.
            connections.swap(m_connections);
        }
        for (std::thread& t : connections) t.join();
        close(m_listen);
    }

    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    bool Stopping() const { return m_stopping; }

    // Returns a copy made under the lock, since connection threads may still be appending.
    std::vector<HttpTestRequest> Requests()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests;
    }

    // Writes all bytes (false when the peer has gone).
    static bool Send(int fd, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed
            // peer show up as an error return instead of a SIGPIPE that would end the test
            // process.
            const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // A whole reply with a Content-Length.
    static bool Reply(int fd, int status, const std::string& body, const std::vector<std::string>& headers = {})
    {
        // Extra headers are passed without CR LF, which is added to each; the blank line that ends
        // the head goes in just before the body. A body of "hi" gives Content-Length: 2.
        std::string head = "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n";
        for (const std::string& h : headers) head += h + "\r\n";
        return Send(fd, head + "\r\n" + body);
    }

private:
    void Accept()
    {
        while (!m_stopping) {
            pollfd p{m_listen, POLLIN, 0};
            // The 20 ms timeout lets the loop notice m_stopping even when nobody connects.
            if (poll(&p, 1, 20) <= 0) continue;
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lock(m_lock);
            m_connections.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // Reads until the headers end and the stated body has come, or the peer stops.
    bool ReadRequest(int fd, HttpTestRequest* request)
    {
        std::string data;
        size_t headerEnd = std::string::npos;
        size_t wanted = 0;
        // One limit for the whole request, not for each read.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_stopping && std::chrono::steady_clock::now() < deadline) {
            // The 4 is the blank-line mark itself. With headerEnd 40 and Content-Length 5, reading
            // ends once 49 bytes are there.
            if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + wanted) break;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buffer[4096];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            data.append(buffer, static_cast<size_t>(n));
            // The headers are parsed once, when their end first appears; later passes only gather
            // body bytes. "POST /a HTTP/1.1" has its first space at 4 and the next at 7, so the
            // path is the 2 characters from 5.
            if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
                size_t start = data.find("\r\n") + 2;
                const std::string first = data.substr(0, start - 2);
                const size_t space = first.find(' ');
                request->method = first.substr(0, space);
                request->path = first.substr(space + 1, first.find(' ', space + 1) - space - 1);
                while (start < headerEnd) {
                    const size_t end = data.find("\r\n", start);
                    request->headerLines.push_back(data.substr(start, end - start));
                    start = end + 2;
                }
                const std::string length = request->Header("Content-Length");
                wanted = length.empty() ? 0 : static_cast<size_t>(std::stoul(length));
            }
        }
        if (headerEnd == std::string::npos) return false;
        request->body = data.substr(headerEnd + 4, wanted);
        return true;
    }

    void Serve(int fd)
    {
        HttpTestRequest request;
        if (ReadRequest(fd, &request)) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                // Recorded before the handler runs, so a test that has its reply also finds the
                // request in Requests(). The lock is released first, because a handler may call
                // Requests() itself.
                m_requests.push_back(request);
            }
            m_handler(*this, request, fd);
        }
        close(fd);
    }

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    // Atomic because the acceptor, connection threads and handlers read it without the lock.
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    // Guards m_connections and m_requests.
    std::mutex m_lock;
    std::vector<std::thread> m_connections;
    std::vector<HttpTestRequest> m_requests;
};
