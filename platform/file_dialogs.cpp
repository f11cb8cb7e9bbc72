/*
 * Turns a FileDialogRequest into a chosen path by trying three choosers in turn: a D-Bus call to
 * the desktop portal, a child process running zenity or kdialog, and a drawn text field. NotShown
 * hands the request on to the next way, while Accepted and Declined end the search. The helpers
 * put the title, start folder and filter into the form each chooser expects. The portal and the
 * child process block the calling thread until they are done. Between calls only the given-up flag
 * of the portal and a counter of its requests are kept.
 */
#include "platform/file_dialogs.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/headless.h"

// POSIX leaves this declaration to the program. RunForOutput passes it on, so the chooser inherits
// the display and session variables of this process.
extern char** environ;

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// The portal answers the call at once and the chooser later; only the call
// itself is bounded (a portal that never answers it is no portal).
constexpr int kPortalCallTimeoutMs = 10000;

// A portal that did not answer in time once is not asked again in this run:
// each wait would freeze the game for the whole timeout. A portal that is
// missing or refuses answers at once, and is asked again next time.
std::atomic<bool> g_portalGivenUp{false};

// A wait that ran out shows up either as GIO's own timeout or as one of the D-Bus errors, so all
// four are tested. Other errors, such as an unknown service, return false and leave the portal to
// be tried again.
bool CameTooLate(const GError* error)
{
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY);
}

// Once given up, the portal is never called again, so this is said once a run.
void GiveUpPortal(const GError* error)
{
    g_portalGivenUp = true;
    std::string line = "File dialogs: the desktop portal did not answer";
    // Only GIO's own timeout is known to have used up the limit, so only then is the time named:
    // 10000 / 1000 gives "within 10 s".
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        line += " within " + std::to_string(kPortalCallTimeoutMs / 1000) + " s";
    }
    line += std::string(" (") + error->message + ")";
    line += "; the other choosers are asked instead for the rest of this run.\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string Title(const FileDialogRequest& request)
{
    if (!request.title.empty()) return request.title;
    return request.save ? "Save As" : "Open";
}

// An empty folder returns the name alone, which also keeps back() off an empty string. An empty
// name leaves the folder with a closing '/': "/saves" and "" give "/saves/", the form
// ZenityArguments needs for a bare folder.
std::string Joined(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    return folder + (folder.back() == '/' ? "" : "/") + name;
}

// The initial folder and the name proposed in it: a default name that is a
// path brings its own folder.
void SplitDefault(const FileDialogRequest& request, std::string* folder, std::string* name)
{
    *folder = request.folder;
    *name = request.defaultName;
    // With folder "/saves" and default name "slot/one.sav" the results are "/saves/slot" and
    // "one.sav"; an absolute "/tmp/one.sav" replaces the folder with "/tmp". For "/one.sav" the
    // slash is at 0 and one character is kept, so the folder is "/" and not empty. The folder has
    // to be worked out before the name is cut, as it reads the name's first character.
    const size_t slash = name->rfind('/');
    if (slash == std::string::npos) return;
    const std::string within = name->substr(0, slash == 0 ? 1 : slash);
    *folder = (*name)[0] == '/' ? within : Joined(*folder, within);
    *name = name->substr(slash + 1);
}

// Where the session bus listens: the address the session gives, else the
// per-user socket. Never autolaunched: a dialog must not start a bus daemon.
std::string SessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && address[0] != '\0') {
        return address;
    }
    // With XDG_RUNTIME_DIR set to /run/user/1000 this gives "unix:path=/run/user/1000/bus", but
    // only if a socket really is there. Otherwise the empty result makes Platform_PortalFileDialog
    // answer NotShown without trying to connect.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] != '\0') {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info {};
        if (stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return "unix:path=" + socket;
    }
    return "";
}

// Builds the portal's filter list, an array of (description, array of (kind, pattern)), where kind
// 0 marks a glob. The result is a floating reference that the options builder takes over, so the
// caller must not unref it.
GVariant* PortalFilters(const std::vector<FileDialogFilter>& filters)
{
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa(us))"));
    for (const FileDialogFilter& filter : filters) {
        GVariantBuilder globs;
        g_variant_builder_init(&globs, G_VARIANT_TYPE("a(us)"));
        for (const std::string& pattern : filter.patterns) g_variant_builder_add(&globs, "(us)", 0u, pattern.c_str());
        // Adding the inner builder also ends it, so it needs no clearing and is set up afresh for
        // each filter.
        g_variant_builder_add(&list, "(sa(us))", filter.description.c_str(), &globs);
    }
    return g_variant_builder_end(&list);
}

// Shared by Platform_PortalFileDialog, on whose stack it lives, and the three signal handlers.
// Done ends the wait; answered tells a real Response from a lost portal or connection. The
// handlers run inside the caller's own context iteration, on the same thread, so no lock is
// needed. The starting response of 2 is neither chosen nor cancelled and therefore leads to
// NotShown.
struct PortalWait {
    bool done = false;
    bool answered = false;
    guint32 response = 2;
    std::string path;
};

void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer data)
{
    auto* wait = static_cast<PortalWait*>(data);
    // g_variant_get needs exactly the type it is told, so a signal of another shape is ignored and
    // the wait goes on.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    GVariant* results = nullptr;
    // The '@' hands back a new reference to the dictionary, which is released at the end of this
    // handler.
    g_variant_get(parameters, "(u@a{sv})", &wait->response, &results);
    const gchar** uris = nullptr;
    // "^a&s" allocates only the array; the strings still belong to results. So the array is freed
    // with g_free, and results may be released only after the first URI has been used.
    if (wait->response == 0 && g_variant_lookup(results, "uris", "^a&s", &uris) && uris != nullptr &&
        uris[0] != nullptr) {
        gchar* file = g_filename_from_uri(uris[0], nullptr, nullptr);
        if (file != nullptr) wait->path = file;
        g_free(file);
    }
    g_free(uris);
    g_variant_unref(results);
    wait->answered = true;
    wait->done = true;
}

// The portal went away before it answered.
void OnOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                    gpointer data)
{
    const gchar* name = nullptr;
    const gchar* from = nullptr;
    const gchar* to = nullptr;
    // The arguments are the bus name, its old owner and its new one; an empty new owner means the
    // name is gone. A portal just starting up has an empty old owner instead and does not end the
    // wait. The strings are borrowed from parameters, so nothing is freed.
    g_variant_get(parameters, "(&s&s&s)", &name, &from, &to);
    if (g_strcmp0(name, kPortalName) == 0 && to[0] == '\0') static_cast<PortalWait*>(data)->done = true;
}

// Ends the wait without an answer when the bus connection drops, since no Response could arrive on
// it any more.
void OnClosed(GDBusConnection*, gboolean, GError*, gpointer data) { static_cast<PortalWait*>(data)->done = true; }

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Returns the first match in PATH order, or an empty string. Empty entries are skipped:
// "/usr/bin::/bin" tries only /usr/bin and /bin. After the last entry start becomes size + 1,
// which ends the loop.
std::string FindOnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr) return "";
    std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + program;
            if (Executable(candidate)) return candidate;
        }
        start = end + 1;
    }
    return "";
}

// Runs the program with the arguments (no shell), its standard output read
// whole, its standard error discarded. False when it could not be started.
bool RunForOutput(const std::string& program, const std::vector<std::string>& arguments, std::string* output,
                  int* status)
{
    int pipeFds[2];
    // Both pipe ends close by themselves when the child's program starts. The copy that dup2 puts
    // on standard output does not carry the flag and stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The array only borrows the characters of program and arguments, which must stay unchanged
    // until posix_spawn returns. The closing null pointer marks its end.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This copy of the write end has to go before the reading starts; while it is open, read would
    // never report the end of the output.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return false;
    }
    char buffer[4096];
    for (;;) {
        // An interrupted read is tried again. End of output or any other error ends the loop and
        // keeps what has been read so far.
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
            output->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeFds[0]);
    int waited = 0;
    // Waiting comes after the output is drained, because a child blocked on a full pipe would
    // never exit. The wait also reaps the child and is repeated when a signal interrupts it. A
    // child that did not exit normally is reported as -1.
    while (waitpid(child, &waited, 0) < 0 && errno == EINTR) {
    }
    *status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    return true;
}

std::string Patterns(const FileDialogFilter& filter, const char* separator)
{
    std::string text;
    for (const std::string& pattern : filter.patterns) text += (text.empty() ? "" : separator) + pattern;
    return text;
}

// Each option is one argument and no shell is involved, so spaces and quotes need no escaping. A
// filter "Text files" with two globs becomes "--file-filter=Text files | *.txt *.log".
std::vector<std::string> ZenityArguments(const FileDialogRequest& request)
{
    std::string folder, name;
    SplitDefault(request, &folder, &name);
    std::vector<std::string> arguments = {"--file-selection", "--title=" + Title(request)};
    if (request.save) {
        arguments.push_back("--save");
        arguments.push_back("--confirm-overwrite");
    }
    // zenity opens in the folder of --filename, a folder given with its '/'.
    const std::string start = Joined(folder, name);
    if (!start.empty()) arguments.push_back("--filename=" + start);
    for (const FileDialogFilter& filter : FileDialog_ParseFilter(request.filter)) {
        arguments.push_back("--file-filter=" + filter.description + " | " + Patterns(filter, " "));
    }
    return arguments;
}

std::vector<std::string> KdialogArguments(const FileDialogRequest& request)
{
    std::string folder, name;
    SplitDefault(request, &folder, &name);
    std::string start = name.empty() ? folder : Joined(folder, name);
    // The start place is a positional argument with the filters after it, so it may not be left
    // out; '.' stands in when neither folder nor name is given.
    if (start.empty()) start.push_back('.');
    std::string filters;
    for (const FileDialogFilter& filter : FileDialog_ParseFilter(request.filter)) {
        if (!filters.empty()) filters.push_back('\n');
        // kdialog wants the patterns first and the entries on separate lines: "*.txt *.log|Text
        // files".
        filters.append(Patterns(filter, " ")).push_back('|');
        filters.append(filter.description);
    }
    return {"--title", Title(request), request.save ? "--getsavefilename" : "--getopenfilename", start, filters};
}

// What a filter offers, for a person to read: "Saves (*.sav, *.bak)", one
// line per entry; a description that already names its patterns stays as it is.
std::string FilterLines(const std::string& filter)
{
    std::string text;
    for (const FileDialogFilter& entry : FileDialog_ParseFilter(filter)) {
        // The leading line break lets the result be appended straight to the title, and an empty
        // filter adds nothing.
        text += "\n" + entry.description;
        if (entry.description.find('*') == std::string::npos) text += " (" + Patterns(entry, ", ") + ")";
    }
    return text;
}

// The path a text answer names, with the filter's extension a save adds.
std::string AnsweredPath(const FileDialogRequest& request, const std::string& text)
{
    // With folder "/saves" and filter "Saves|*.sav", the answer "slot1" becomes
    // "/saves/slot1.sav", while "slot1.bak" keeps its own extension. The extension is added here
    // already so that AskInTextField checks and asks about the very file the save will name;
    // Platform_AskFileName then finds a '.' and adds no second one.
    std::string path = text[0] == '/' ? text : Joined(request.folder, text);
    if (request.save) {
        const std::string extension = FileDialog_DefaultExtension(request.filter);
        const size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!extension.empty() && !name.empty() && name.find('.') == std::string::npos) path += "." + extension;
    }
    return path;
}

// The text field of our own, where the desktop offers no chooser. As the
// desktop's choosers do, opening asks again while the file does not exist,
// and saving over a file asks first.
DialogResult AskInTextField(const FileDialogRequest& request, std::string* path)
{
    if (!Platform_CanShowDialogs()) return DialogResult::NotShown;
    const std::string prompt = Title(request) + FilterLines(request.filter);
    // Text and note carry over from one round to the next: the field opens again with the last
    // answer in it, and the note says why it was not taken.
    std::string text = request.defaultName;
    std::string note;
    for (;;) {
        {
            // Closed before any question about the answer is asked.
            DrawnDialog dialog{Title(request), prompt, text, false};
            dialog.SetNote(note);
            if (!Platform_RunDrawnDialog(dialog)) return DialogResult::NotShown;
            // An empty answer counts as cancelling, so AnsweredPath gets at least one character.
            if (!dialog.Accepted() || dialog.Text().empty()) return DialogResult::Declined;
            text = dialog.Text();
        }
        const std::string chosen = AnsweredPath(request, text);
        struct stat info {};
        const bool exists = stat(chosen.c_str(), &info) == 0;
        // stat follows symbolic links, so a link to a regular file is accepted, while folders and
        // devices are turned down with their own note.
        if (!request.save && !(exists && S_ISREG(info.st_mode))) {
            note = (exists ? "Not a file: " : "No such file: ") + chosen;
            continue;
        }
        if (request.save && exists) {
            if (S_ISDIR(info.st_mode)) {
                note = "A folder, not a file: " + chosen;
                continue;
            }
            // Anything but a clear yes, including a question that could not be shown, leads back
            // to the field and leaves the file unchosen.
            if (Platform_AskQuestion(Title(request), chosen + " already exists.\nDo you want to replace it?") !=
                DialogResult::Accepted) {
                note = "Not replaced: " + chosen;
                continue;
            }
        }
        *path = chosen;
        return DialogResult::Accepted;
    }
}

}  // namespace

// Splits on '|' first, then pairs the fields up, then splits each pattern field on ';'.
// "Text|*.txt; *.log|Rest" gives one entry, "Text" with "*.txt" and "*.log"; "Rest" has no partner
// and is dropped.
std::vector<FileDialogFilter> FileDialog_ParseFilter(std::string_view filter)
{
    std::vector<std::string> fields;
    size_t start = 0;
    // Without the test for empty, an empty filter would still yield one empty field. The <= lets a
    // trailing '|' produce its empty last field.
    while (start <= filter.size() && !filter.empty()) {
        size_t end = filter.find('|', start);
        if (end == std::string_view::npos) end = filter.size();
        fields.emplace_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::vector<FileDialogFilter> filters;
    // Written as i + 1 < size because size() - 1 would wrap around to a huge number when there are
    // no fields.
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        FileDialogFilter entry{fields[i], {}};
        std::string_view patterns = fields[i + 1];
        size_t from = 0;
        while (from <= patterns.size()) {
            size_t to = patterns.find(';', from);
            if (to == std::string_view::npos) to = patterns.size();
            std::string pattern(patterns.substr(from, to - from));
            // Only the outer spaces are cut, so a pattern may contain spaces. One that is blank
            // throughout finds no first character and is skipped.
            const size_t first = pattern.find_first_not_of(' ');
            const size_t last = pattern.find_last_not_of(' ');
            if (first != std::string::npos) entry.patterns.push_back(pattern.substr(first, last - first + 1));
            from = to + 1;
        }
        // An entry left without patterns is dropped, so no chooser is handed a filter with nothing
        // in it.
        if (!entry.patterns.empty()) filters.push_back(std::move(entry));
    }
    return filters;
}

std::string FileDialog_DefaultExtension(std::string_view filter)
{
    const size_t bar = filter.find('|');
    if (bar == std::string_view::npos) return "";
    // For "Text files|*.txt;*.log" the dot is the one in "*.txt" and the end is the ';', giving
    // "txt". "Archives|*.tar.gz" gives "tar.gz", since only the first dot counts. Searching behind
    // the bar keeps a dot in the description out of it.
    const size_t dot = filter.find('.', bar + 1);
    if (dot == std::string_view::npos) return "";
    const size_t end = filter.find_first_of("|;", dot + 1);
    const std::string extension(filter.substr(dot + 1, end == std::string_view::npos ? std::string_view::npos : end - dot - 1));
    // "All files|*.*" yields "*" here, which cannot be part of a proposed name, so no extension is
    // given.
    if (extension.find_first_of("*? ") != std::string::npos) return "";
    return extension;
}

// Connects, subscribes to the signals, makes the call, then iterates its own context until a
// handler sets wait.done. Path is written only when the result is Accepted. Once the context
// exists, all outcomes run through the cleanup at the end, which a new early return would skip.
DialogResult Platform_PortalFileDialog(const FileDialogRequest& request, std::string* path)
{
    if (g_portalGivenUp) return DialogResult::NotShown;
    const std::string address = SessionBusAddress();
    if (address.empty()) return DialogResult::NotShown;
    // A context of our own: the game's thread has no GLib main loop, and the
    // answer must not be dispatched into anyone else's.
    GMainContext* context = g_main_context_new();
    // Has to come before the connection is made and the signals are subscribed, because GLib
    // delivers their callbacks to the context that is the thread's default at that time. It is
    // popped again on the same thread at the end.
    g_main_context_push_thread_default(context);
    // A connection of its own, not the shared one, so it can be closed when the dialog is over.
    // The message bus flag makes it register with the bus, which supplies the unique name needed
    // below.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    DialogResult result = DialogResult::NotShown;
    if (bus != nullptr) {
        // Losing the bus must not end the whole process; OnClosed ends the wait instead.
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        // The request object's path is known before the call, so the answer
        // is listened for before it can be sent.
        static std::atomic<unsigned> requests{0};
        // The process id and a counter that lives across calls keep the token, and with it the
        // request path, different for each request.
        const std::string token = "corvane" + std::to_string(getpid()) + "_" + std::to_string(++requests);
        // The unique name ":1.42" loses its colon and becomes "1_42", since an object path element
        // may hold only letters, digits and underscores. This must match the portal's own rule
        // exactly, or the Response would arrive on a path nobody listens to.
        std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
        for (char& c : sender) {
            if (c == '.') c = '_';
        }
        const std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
        PortalWait wait;
        // The subscriptions hold a bare pointer to wait, so they must be removed before this block
        // ends.
        const guint response = g_dbus_connection_signal_subscribe(bus, nullptr, kRequestInterface, "Response",
                                                                  handle.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                                  OnResponse, &wait, nullptr);
        const guint owner = g_dbus_connection_signal_subscribe(
            bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
            kPortalName, G_DBUS_SIGNAL_FLAGS_NONE, OnOwnerChanged, &wait, nullptr);
        const gulong closed = g_signal_connect(bus, "closed", G_CALLBACK(OnClosed), &wait);

        std::string folder, name;
        SplitDefault(request, &folder, &name);
        GVariantBuilder options;
        // The values added below are floating references that the builder takes over, and
        // g_variant_new in the call uses up the builder itself; none of them is freed here.
        g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
        const std::vector<FileDialogFilter> filters = FileDialog_ParseFilter(request.filter);
        if (!filters.empty()) g_variant_builder_add(&options, "{sv}", "filters", PortalFilters(filters));
        if (!folder.empty()) {
            // Sent as bytes with a closing zero, not as a string, because a path need not be valid
            // UTF-8.
            g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(folder.c_str()));
        }
        // Only SaveFile knows a proposed name, so when opening just the folder part of the default
        // name is used.
        if (request.save && !name.empty()) {
            g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string(name.c_str()));
        }
        if (!request.save) g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, kPortalName, kPortalPath, kChooserInterface, request.save ? "SaveFile" : "OpenFile",
            g_variant_new("(ssa{sv})", "", Title(request).c_str(), &options), G_VARIANT_TYPE("(o)"),
            G_DBUS_CALL_FLAGS_NONE, kPortalCallTimeoutMs, nullptr, &error);
        if (reply == nullptr) {
            // Only a timeout rules the portal out for the rest of the run; after any other failure
            // the next dialog tries it again.
            if (CameTooLate(error)) GiveUpPortal(error);
            g_clear_error(&error);
        } else {
            g_variant_unref(reply);
            while (!wait.done) g_main_context_iteration(context, TRUE);
            // 0 chosen, 1 cancelled; anything else the portal could not show.
            if (wait.answered && wait.response == 0 && !wait.path.empty()) {
                *path = wait.path;
                result = DialogResult::Accepted;
            } else if (wait.answered && wait.response == 1) {
                // A cancelled dialog must be Declined: NotShown would bring up the next chooser
                // right after the person had closed this one.
                result = DialogResult::Declined;
            }
        }
        // The handlers go first, so closing the connection below does not run OnClosed and nothing
        // points at wait once it is gone.
        g_signal_handler_disconnect(bus, closed);
        g_dbus_connection_signal_unsubscribe(bus, owner);
        g_dbus_connection_signal_unsubscribe(bus, response);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    // Whatever the connection still had queued for this context is dropped with it.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return result;
}

DialogResult Platform_CommandFileDialog(const FileDialogRequest& request, std::string* path)
{
    // Both draw on the desktop the game's window is on.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as missing. With neither display there is no point
    // in starting a chooser, and the text field gets its turn.
    if ((x11 == nullptr || x11[0] == '\0') && (wayland == nullptr || wayland[0] == '\0')) return DialogResult::NotShown;
    std::string program = FindOnPath("zenity");
    std::vector<std::string> arguments;
    if (!program.empty()) {
        arguments = ZenityArguments(request);
    } else if (program = FindOnPath("kdialog"); !program.empty()) {
        arguments = KdialogArguments(request);
    } else {
        return DialogResult::NotShown;
    }
    std::string output;
    int status = -1;
    if (!RunForOutput(program, arguments, &output, &status)) return DialogResult::NotShown;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    // Both answer 0 with the path, 1 when cancelled.
    if (status == 0 && !output.empty() && output[0] == '/') {
        *path = output;
        return DialogResult::Accepted;
    }
    // A zero exit without an absolute path is treated like a cancel. Any other status, including
    // the -1 for a child that did not exit normally, counts as NotShown, so the next way is tried.
    return status == 1 || status == 0 ? DialogResult::Declined : DialogResult::NotShown;
}

DialogResult Platform_AskFileName(const FileDialogRequest& request, std::string* path)
{
    // Checked before any chooser, since the portal and the commands do not look at it themselves.
    if (Platform_IsHeadless()) return DialogResult::NotShown;
    DialogResult answer = Platform_PortalFileDialog(request, path);
    if (answer == DialogResult::NotShown) answer = Platform_CommandFileDialog(request, path);
    if (answer == DialogResult::NotShown) answer = AskInTextField(request, path);
    // Mainly for the portal and the commands, as the text field has added its extension already.
    // Only the part after the last '/' is searched for a dot: "/home/a.b/slot1" still becomes
    // "/home/a.b/slot1.sav".
    if (answer == DialogResult::Accepted && request.save) {
        const std::string extension = FileDialog_DefaultExtension(request.filter);
        const size_t slash = path->rfind('/');
        const std::string name = slash == std::string::npos ? *path : path->substr(slash + 1);
        if (!extension.empty() && !name.empty() && name.find('.') == std::string::npos) *path += "." + extension;
    }
    return answer;
}

std::optional<std::string> FileDialog_Open(const std::string& filter, const std::string& defaultName,
                                           const std::string& folder, const std::string& title)
{
    std::string path;
    // The values fill FileDialogRequest in the order of its fields. Four of them are strings, so
    // swapping two would compile without a word.
    if (Platform_AskFileName({false, filter, defaultName, folder, title}, &path) != DialogResult::Accepted) {
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> FileDialog_Save(const std::string& filter, const std::string& defaultName,
                                           const std::string& folder, const std::string& title)
{
    std::string path;
    // The save flag is all that differs from FileDialog_Open; it selects the save chooser and lets
    // the default extension be added.
    if (Platform_AskFileName({true, filter, defaultName, folder, title}, &path) != DialogResult::Accepted) {
        return std::nullopt;
    }
    return path;
}
