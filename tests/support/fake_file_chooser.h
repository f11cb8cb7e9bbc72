#pragma once
// A session bus of the test's own (dbus-daemon --session, stopped with the
// object) and a desktop file chooser on it that answers as the test says and
// keeps what each request carried:
//
//   PrivateSessionBus bus;
//   ASSERT_TRUE(bus.Started());
//   FakeFileChooser chooser(bus.Address(), "/tmp/x/level.txt", "");  // opens answer that, saves cancel
//   ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.Address());
//   ... a dialog ...
//   chooser.Requests()[0].title
//
// The chooser runs on a thread of its own, so a child process (the runner)
// can be asked too while the test waits for it.

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PrivateSessionBus {
public:
    // A service the bus starts when a call names it: its bus name and the
    // program line it runs.
    struct Service {
        std::string name;
        std::string exec;
    };

    // With services, the bus activates only those (no desktop's own).
    explicit PrivateSessionBus(const std::vector<Service>& services = {});
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool Started() const { return !m_address.empty(); }
    const std::string& Address() const { return m_address; }

private:
    pid_t m_pid = 0;
    std::string m_folder;
    std::string m_address;
};

class FakeFileChooser {
public:
    struct Request {
        std::string method;  // "OpenFile" or "SaveFile"
        std::string parentWindow;
        std::string title;
        std::string filters;        // the "filters" option as GLib prints it, "" when absent
        std::string currentFolder;  // "" when absent
        std::string currentName;    // "" when absent
        bool modal = false;
        bool handleMatchesToken = false;  // the request object is where the caller expects it
    };

    // An empty answer cancels (response 1). response other than 0 and 1 is
    // sent for every request instead, as a portal that cannot show a chooser.
    FakeFileChooser(const std::string& busAddress, std::string openAnswer, std::string saveAnswer, int failWith = 0);
    ~FakeFileChooser();
    FakeFileChooser(const FakeFileChooser&) = delete;
    FakeFileChooser& operator=(const FakeFileChooser&) = delete;

    // Whether it owns the portal's name on the bus.
    bool Ready() const { return m_ready; }
    std::vector<Request> Requests();

    // For the service's callbacks.
    void Record(const Request& request);
    std::string Answer(const std::string& method) const { return method == "SaveFile" ? m_saveAnswer : m_openAnswer; }
    int FailWith() const { return m_failWith; }

private:
    void Serve(std::string address);

    std::string m_openAnswer;
    std::string m_saveAnswer;
    int m_failWith;
    std::mutex m_mutex;
    std::condition_variable m_started;
    bool m_startDone = false;
    bool m_ready = false;
    std::vector<Request> m_requests;
    void* m_loop = nullptr;  // GMainLoop
    std::thread m_thread;
};
