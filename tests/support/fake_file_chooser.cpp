/*
 * Starts a private dbus-daemon and serves a scripted file chooser portal on it. The bus must be up
 * first, because the chooser connects to its address. Serve runs on the chooser's own thread,
 * claims the portal name and then loops, while the constructor waits for the outcome. Each call
 * reaches OnMethodCall on that thread, which records the request, replies with a handle and then
 * emits the Response signal. The mutex guards the request list that the test thread reads.
 */
#include "tests/support/fake_file_chooser.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace {

// GDBus checks incoming calls against this description, so a call with another signature is
// refused before OnMethodCall unpacks it.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="SaveFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
  </interface>
</node>)";

void OnMethodCall(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    auto* chooser = static_cast<FakeFileChooser*>(data);
    const gchar* parent = nullptr;
    const gchar* title = nullptr;
    GVariant* options = nullptr;
    // The two strings are borrowed from parameters, while options is a new reference that has to
    // be released below.
    g_variant_get(parameters, "(&s&s@a{sv})", &parent, &title, &options);
    FakeFileChooser::Request request;
    request.method = method;
    request.parentWindow = parent;
    request.title = title;
    if (GVariant* filters = g_variant_lookup_value(options, "filters", nullptr)) {
        gchar* text = g_variant_print(filters, FALSE);
        request.filters = text;
        g_free(text);
        g_variant_unref(filters);
    }
    // An option of another type counts as absent and leaves the field empty.
    if (GVariant* folder = g_variant_lookup_value(options, "current_folder", G_VARIANT_TYPE_BYTESTRING)) {
        request.currentFolder = g_variant_get_bytestring(folder);
        g_variant_unref(folder);
    }
    const gchar* name = nullptr;
    if (g_variant_lookup(options, "current_name", "&s", &name)) request.currentName = name;
    // GLib writes a whole gboolean, which is wider than bool, so it can't write into the request
    // field directly.
    gboolean modal = FALSE;
    if (g_variant_lookup(options, "modal", "b", &modal)) request.modal = modal;
    const gchar* token = nullptr;
    std::string handle = "/org/freedesktop/portal/desktop/request/unnamed";
    if (g_variant_lookup(options, "handle_token", "&s", &token)) {
        // The request path is built from the caller's unique name without its colon and with dots
        // replaced: sender ":1.42" and token "t7" give ".../request/1_42/t7".
        std::string who = sender + 1;
        for (char& c : who) {
            if (c == '.') c = '_';
        }
        handle = "/org/freedesktop/portal/desktop/request/" + who + "/" + token;
        request.handleMatchesToken = true;
    }
    // name and token point into options, so both had to be copied before this.
    g_variant_unref(options);
    // Recorded before the reply, so a caller that has its answer can already find the request in
    // Requests().
    chooser->Record(request);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));

    const std::string answer = chooser->Answer(method);
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
    guint32 response = answer.empty() ? 1 : 0;
    // A nonzero FailWith wins over the answer: with 2 and a path set, the caller gets response 2
    // and no uris.
    if (chooser->FailWith() != 0) {
        response = static_cast<guint32>(chooser->FailWith());
    } else if (!answer.empty()) {
        gchar* uri = g_filename_to_uri(answer.c_str(), nullptr, nullptr);
        const gchar* uris[] = {uri, nullptr};
        // The array copies its strings, so uri can be freed right after.
        g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(uris, 1));
        g_free(uri);
    }
    // Sent to the caller alone, and after the reply that told it the handle. The signal's value
    // takes over the builder's contents.
    g_dbus_connection_emit_signal(connection, sender, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", response, &results), nullptr);
}

}  // namespace

PrivateSessionBus::PrivateSessionBus(const std::vector<Service>& services)
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/zb_bus_XXXXXX";
    // Each early return leaves the address empty, which Started() reports as false.
    if (mkdtemp(folder) == nullptr) return;
    m_folder = folder;
    int report[2];
    if (pipe(report) != 0) return;
    // Only the read end closes in the child; the daemon inherits the write end, whose number
    // --print-address carries.
    fcntl(report[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> arguments = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                          "--address=unix:dir=" + m_folder,
                                          "--print-address=" + std::to_string(report[1])};
    if (!services.empty()) {
        // A configuration of its own: a session bus whose activatable
        // services are these alone.
        const std::string serviceFolder = m_folder + "/services";
        std::filesystem::create_directory(serviceFolder);
        for (const Service& service : services) {
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the daemon starts.
            std::ofstream(serviceFolder + "/" + service.name + ".service")
                << "[D-BUS Service]\nName=" << service.name << "\nExec=" << service.exec << "\n";
        }
        std::ofstream(m_folder + "/bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir="
            << m_folder << "</listen><servicedir>"
            << serviceFolder
            << "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        // Replaces "--session", so that option must stay second in the list.
        arguments[1] = "--config-file=" + m_folder + "/bus.conf";
    }
    std::vector<char*> argv;
    // argv points into the strings of arguments, which must not change until the spawn is done.
    for (std::string& text : arguments) argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A zero pid makes the read loop and the destructor skip the daemon.
    if (posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv.data(), environ) != 0) m_pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, a daemon that exits without printing ends the read instead of
    // blocking it forever.
    close(report[1]);
    // Read up to the newline, which also makes the constructor wait until the daemon has announced
    // its address.
    std::string address;
    char c = 0;
    while (m_pid > 0 && read(report[0], &c, 1) == 1 && c != '\n') address += c;
    close(report[0]);
    m_address = address;
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        // Reaps the daemon before its folder is removed.
        waitpid(m_pid, &status, 0);
    }
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, error);
}

FakeFileChooser::FakeFileChooser(const std::string& busAddress, std::string openAnswer, std::string saveAnswer,
                                 int failWith)
    : m_openAnswer(std::move(openAnswer)), m_saveAnswer(std::move(saveAnswer)), m_failWith(failWith)
{
    // Started in the body, when every member Serve uses has been initialised.
    m_thread = std::thread(&FakeFileChooser::Serve, this, busAddress);
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns on success and failure alike; the flag also covers a notify that came before the
    // wait.
    m_started.wait(lock, [this] { return m_startDone; });
}

FakeFileChooser::~FakeFileChooser()
{
    // Null when startup failed, in which case Serve ends by itself.
    if (m_loop != nullptr) {
        auto* loop = static_cast<GMainLoop*>(m_loop);
        // The quit is queued as a source on the loop's context, so it still takes effect if
        // g_main_loop_run hasn't been entered yet.
        g_main_context_invoke(
            g_main_loop_get_context(loop),
            [](gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            },
            loop);
    }
    // The callbacks use this object, so the thread must end before the members go.
    m_thread.join();
}

std::vector<FakeFileChooser::Request> FakeFileChooser::Requests()
{
    // Copies under the lock, as the service thread may be appending.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void FakeFileChooser::Record(const Request& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
}

void FakeFileChooser::Serve(std::string address)
{
    GMainContext* context = g_main_context_new();
    // GDBus delivers method calls to the context that is the thread's default at registration, so
    // this must come first.
    g_main_context_push_thread_default(context);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    guint object = 0;
    bool owned = false;
    if (bus != nullptr && node != nullptr) {
        // Losing the bus must not end the test process.
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        static const GDBusInterfaceVTable vtable = {OnMethodCall, nullptr, nullptr, {nullptr}};
        // Registered before the name is requested, so whoever finds the name also finds the
        // object. Zero means failure.
        object = g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable,
                                                   this, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
            5000, nullptr, nullptr);
        if (reply != nullptr) {
            guint32 code = 0;
            g_variant_get(reply, "(u)", &code);
            owned = code == 1;  // the primary owner
            g_variant_unref(reply);
        }
    }
    {
        // Published together under the lock, and m_loop is set only if the loop is going to run.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ready = owned && object != 0;
        m_loop = m_ready ? loop : nullptr;
        m_startDone = true;
    }
    m_started.notify_all();
    // Blocks here until the destructor's quit.
    if (m_ready) g_main_loop_run(loop);
    if (object != 0) g_dbus_connection_unregister_object(bus, object);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (bus != nullptr) {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    // Dispatches what is still pending, without waiting for more, before the context is released.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}
