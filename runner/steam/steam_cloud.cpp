// Cloud files, publishing and screenshots.
//
// A publish shares its file (and its preview, when it has one) first and
// publishes once every share has answered; while that runs a second publish
// is refused. The texts of the running publish are kept until the next one.

#include "runner/steam/steam_cloud.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/steam/steam_layer.h"

namespace {

// Wraps the client's remote storage and screenshot interfaces in functions that answer with plain
// numbers or text, so a missing interface or a refused name becomes 0, -1 or no text. Cloud names
// go through Checked before they reach the client. A publish runs through g_Publish:
// Steam_PublishWorkshopFile fills it, ShareAnswered counts its shares down and starts the publish,
// and OnPublished ends it. Steam_RemoteStorage_Init has to come first, because ShareAnswered gives
// up when g_PublishHolder is null. Screenshot requests arrive as a notice and wait as a flag until
// they are polled.
constexpr size_t kCloudNameMax = 259;
// The client keeps no cloud file above this size.
constexpr int32_t kCloudFileMax = 100 * 1024 * 1024;

ISteamRemoteStorage* Remote() { return Steam_Interfaces().remoteStorage; }

bool LoggedOn()
{
    ISteamUser* user = Steam_Interfaces().user;
    return user != nullptr && user->BLoggedOn();
}

// The name, when the client may be asked about it.
const char* Checked(const char* name)
{
    // A non-null answer also proves that Remote() is there, which is why callers use it without
    // testing it again.
    if (Remote() == nullptr || name == nullptr) return nullptr;
    if (!Steam_IsCloudName(name)) {
        DebugConsole->Output("Steam cloud: refused file name \"%s\"\n", name);
        return nullptr;
    }
    return name;
}

// The save-area or bundle path of a local file, "" when it is in neither.
std::string LocalFile(const char* name)
{
    if (name == nullptr) return {};
    // The save area is asked first, so a saved file hides a bundled one of the same name.
    if (LoadSave_SaveFileExists(name)) return LoadSave_SaveFileName(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_BundleFileName(name);
    return {};
}

// State of the one publish that may run at a time. The texts are owned copies because the answers
// arrive long after the caller's pointers were passed in.
struct PublishState {
    bool inProgress = false;
    bool shareFailed = false;
    int32_t pendingShares = 0;
    std::string file;
    std::string preview;
    std::string title;
    std::string description;
};
PublishState g_Publish;

// Receives the answer to the publish call. It holds a single call result, which is enough because
// inProgress keeps a second publish out; destroying the object cancels the wait.
class RemoteStorageCallbacks {
public:
    void Attach(SteamAPICall_t call) { m_publish.Set(call, this, &RemoteStorageCallbacks::OnPublished); }
    void OnPublished(RemoteStoragePublishFileResult_t* result, bool ioFailure)
    {
        if (result->m_eResult == k_EResultOK && !ioFailure) {
            DebugConsole->Output("workshop publish success\n");
        } else {
            DebugConsole->Output("Error publishing to workshop - error code %d\n", result->m_eResult);
        }
        // Cleared after success and failure alike, so a failed publish can be tried again.
        g_Publish.inProgress = false;
    }

private:
    CCallResult<RemoteStorageCallbacks, RemoteStoragePublishFileResult_t> m_publish;
};
std::unique_ptr<RemoteStorageCallbacks> g_PublishHolder;

// Runs once for each share of a publish. A failure is only noted here, and the decision waits for
// the last answer.
void ShareAnswered(RemoteStorageFileShareResult_t* result, bool ioFailure)
{
    if (ioFailure) {
        DebugConsole->Output("File share failed: IO Failure\n");
        g_Publish.shareFailed = true;
    } else if (result->m_eResult != k_EResultOK) {
        DebugConsole->Output("File share failed with error: %d\n", result->m_eResult);
        g_Publish.shareFailed = true;
    } else {
        DebugConsole->Output("File share success\n");
    }
    // With a preview the count goes 2, 1, 0: the first answer returns here and the second goes on.
    // A failed first share still waits for the other, so its late answer can't be counted against
    // a newer publish.
    if (--g_Publish.pendingShares > 0) return;
    // The null tests cover a share that answers after Steam_RemoteStorage_Shutdown.
    if (g_Publish.shareFailed || Remote() == nullptr || g_PublishHolder == nullptr) {
        g_Publish.inProgress = false;
        return;
    }
    const PublishState& p = g_Publish;
    // inProgress stays true from here until OnPublished. Without a preview its name is passed as
    // an empty string, not as null.
    g_PublishHolder->Attach(Remote()->PublishWorkshopFile(p.file.c_str(), p.preview.c_str(), Steam_RunningAppId(),
                                                          p.title.c_str(), p.description.c_str(), 0, nullptr, 0));
}

// Reports to the console only and leaves g_Publish alone, so a single share can run beside a
// publish.
void PlainShareAnswered(RemoteStorageFileShareResult_t* result, bool ioFailure)
{
    if (ioFailure) DebugConsole->Output("File share failed : IO Failure\n");
    else if (result->m_eResult != k_EResultOK) DebugConsole->Output("File share failed with error: %d\n", result->m_eResult);
    else DebugConsole->Output("File share success\n");
}

// Waits for one file share and passes the result to the given function. Each share has its own
// handler, so several can be under way at once. The handler deletes itself, so it must be created
// with new and never be owned elsewhere.
class CFileShareResultHandler final : public SteamPendingCall {
public:
    using Answer = void (*)(RemoteStorageFileShareResult_t*, bool);
    explicit CFileShareResultHandler(Answer answer) : m_answer(answer) {}
    void Attach(SteamAPICall_t call) { m_result.Set(call, this, &CFileShareResultHandler::OnResult); }
    void OnResult(RemoteStorageFileShareResult_t* result, bool ioFailure)
    {
        m_answer(result, ioFailure);
        // Has to stay the last statement, as no member may be touched after it.
        delete this;
    }

private:
    Answer m_answer;
    CCallResult<CFileShareResultHandler, RemoteStorageFileShareResult_t> m_result;
};

// Needs a non-null Remote() and a name that has passed Checked. The handler isn't freed here,
// since it ends itself when the answer comes.
void Share(const char* name, CFileShareResultHandler::Answer answer)
{
    auto* handler = new CFileShareResultHandler(answer);
    handler->Attach(Remote()->FileShare(name));
}

// Turns the client's screenshot notice into a flag the game can poll. The callback registers
// itself on construction and unregisters on destruction, so the object's lifetime is the listening
// time.
class ScreenshotCallbacks {
public:
    void OnRequested(ScreenshotRequested_t*) { m_requested = true; }
    // Reads and clears in one step: a request is reported once, and several requests between two
    // polls count as one.
    bool TakeRequest() { return std::exchange(m_requested, false); }

private:
    CCallback<ScreenshotCallbacks, ScreenshotRequested_t> m_callback{this, &ScreenshotCallbacks::OnRequested};
    bool m_requested = false;
};
std::unique_ptr<ScreenshotCallbacks> g_Screenshots;

}  // namespace

bool Steam_IsCloudName(const char* name)
{
    if (name == nullptr) return false;
    // Looks at no more than 260 bytes, however long the name is: 259 characters pass, and a count
    // of 260 means too long.
    const size_t length = strnlen(name, kCloudNameMax + 1);
    if (length == 0 || length > kCloudNameMax || name[0] == '/' || name[0] == '\\') return false;
    const std::string text(name, length);
    size_t start = 0;
    // Checks the name piece by piece between slashes of either kind. For "a/../b" the first piece
    // is "a" (0 to 1), the next is 2 to 4, which is ".." and refused. Dots inside a longer piece,
    // as in "a..b", are allowed.
    while (start <= text.size()) {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos) end = text.size();
        if (end - start == 2 && text.compare(start, 2, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

void Steam_RemoteStorage_Init()
{
    g_PublishHolder = std::make_unique<RemoteStorageCallbacks>();
    g_Publish = PublishState{};
}

void Steam_RemoteStorage_Shutdown()
{
    g_PublishHolder.reset();
    g_Publish = PublishState{};
}

void Steam_Screenshots_Init()
{
    g_Screenshots = std::make_unique<ScreenshotCallbacks>();
    // Hooking makes the client send a request instead of taking the picture itself, so the
    // listener is created before the hook is set.
    if (ISteamScreenshots* screenshots = Steam_Interfaces().screenshots) screenshots->HookScreenshots(true);
}

void Steam_Screenshots_Shutdown() { g_Screenshots.reset(); }

int32_t Steam_IsCloudEnabledForApp() { return Remote() != nullptr && Remote()->IsCloudEnabledForApp() ? 1 : 0; }

int32_t Steam_IsCloudEnabledForAccount()
{
    return Remote() != nullptr && Remote()->IsCloudEnabledForAccount() ? 1 : 0;
}

int32_t Steam_FilePersisted(const char* name)
{
    const char* checked = Checked(name);
    return checked != nullptr && Remote()->FilePersisted(checked) ? 1 : 0;
}

int32_t Steam_GetQuotaTotal()
{
    int32_t total = 0;
    int32_t available = 0;
    // Without the interface the zero stays, so the caller can't tell that from an empty quota.
    if (Remote() != nullptr) Remote()->GetQuota(&total, &available);
    return total;
}

int32_t Steam_GetQuotaFree()
{
    int32_t total = 0;
    int32_t available = 0;
    if (Remote() != nullptr) Remote()->GetQuota(&total, &available);
    return available;
}

int32_t Steam_FileWrite(const char* name, const char* data, int32_t size)
{
    const char* checked = Checked(name);
    if (checked == nullptr || data == nullptr) return 0;
    // Never past the text given: a size above it writes the text and its zero.
    const auto available = static_cast<int64_t>(std::strlen(data)) + 1;
    // For the text "abc" four bytes are available: size 10 writes 4, size 2 writes 2 and size -5
    // writes 0. The 64-bit math keeps long texts from overflowing before the cap brings the count
    // back into 32 bits.
    const auto count = static_cast<int32_t>(std::clamp<int64_t>(size, 0, std::min<int64_t>(available, kCloudFileMax)));
    Remote()->FileForget(checked);
    if (!Remote()->FileWrite(checked, data, count)) return 0;
    Remote()->SetSyncPlatforms(checked, 0xFFFFFFFFu);
    return 1;
}

int32_t Steam_FileWriteFile(const char* cloudName, const char* localName)
{
    if (Checked(cloudName) == nullptr) return 0;
    const std::string path = LocalFile(localName);
    if (path.empty()) {
        DebugConsole->Output("Failed to find local file %s\n", localName != nullptr ? localName : "");
        return 0;
    }
    size_t size = 0;
    void* bytes = LoadSave_ReadWholeFile(path.c_str(), &size);
    if (bytes == nullptr) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return 0;
    }
    // Copied so that the file's buffer can be freed at once and no return below has to release it.
    std::vector<char> text(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size);
    MemoryManager_Free(bytes);
    // A file that is too large is refused whole, whereas Steam_FileWrite cuts its text to the
    // limit.
    if (size > static_cast<size_t>(kCloudFileMax)) return 0;
    // Binary files go whole: the size, not the text's first zero, decides.
    text.push_back('\0');
    Remote()->FileForget(cloudName);
    // Passes size, not text.size(), so the added zero isn't stored in the cloud.
    if (!Remote()->FileWrite(cloudName, text.data(), static_cast<int32_t>(size))) return 0;
    Remote()->SetSyncPlatforms(cloudName, 0xFFFFFFFFu);
    return 1;
}

std::optional<std::string> Steam_FileRead(const char* name)
{
    const char* checked = Checked(name);
    if (checked == nullptr) return std::nullopt;
    if (!Remote()->FileExists(checked)) {
        DebugConsole->Output("File read failed: file does not exist\n");
        return std::nullopt;
    }
    const int32_t size = Remote()->GetFileSize(checked);
    // An empty file gives no text, just like a missing one.
    if (size <= 0 || size > kCloudFileMax) return std::nullopt;
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    if (Remote()->FileRead(checked, buffer.data(), size) != size) return std::nullopt;
    // The text ends at the first zero byte: a file holding a, b, zero, c reads back as "ab". The
    // extra byte in the buffer ends files stored without a zero.
    return std::string(buffer.data());
}

int32_t Steam_FileDelete(const char* name)
{
    const char* checked = Checked(name);
    return checked != nullptr && Remote()->FileDelete(checked) ? 1 : 0;
}

int32_t Steam_FileExists(const char* name)
{
    const char* checked = Checked(name);
    return checked != nullptr && Remote()->FileExists(checked) ? 1 : 0;
}

int32_t Steam_FileSize(const char* name)
{
    const char* checked = Checked(name);
    return checked != nullptr ? Remote()->GetFileSize(checked) : 0;
}

int32_t Steam_FileShare(const char* name)
{
    if (!LoggedOn()) {
        DebugConsole->Output("File share failed: must be logged on\n");
        return 0;
    }
    const char* checked = Checked(name);
    if (checked == nullptr) return 0;
    if (!Remote()->FileExists(checked)) {
        DebugConsole->Output("File share failed: \"%s\" does not exist, must write first\n", checked);
        return 0;
    }
    DebugConsole->Output("Uploading %s to cloud...\n", checked);
    Share(checked, PlainShareAnswered);
    // Says only that the upload was started; its outcome goes to the console.
    return 1;
}

int32_t Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description)
{
    if (g_Publish.inProgress) {
        DebugConsole->Output("Workshop publish already in progress...\n");
        return 0;
    }
    if (Checked(file) == nullptr) return 0;
    // A null preview and an empty one both mean that there is none.
    const bool hasPreview = preview != nullptr && preview[0] != '\0';
    if (hasPreview && Checked(preview) == nullptr) return 0;
    if (!Remote()->FileExists(file)) {
        DebugConsole->Output("Write file \"%s\" to remote storage first\n", file);
        return 0;
    }
    if (hasPreview && !Remote()->FileExists(preview)) {
        DebugConsole->Output("Write file \"%s\" to remote storage first\n", preview);
        return 0;
    }
    if (!LoggedOn()) {
        DebugConsole->Output("Workshop publish error - user must be logged on\n");
        return 0;
    }
    DebugConsole->Output("workshop publish - uploading to cloud...\n");
    // All checks are done by now, so a refused call leaves g_Publish untouched. The state, with
    // the full share count, is set before the first share starts, because ShareAnswered relies on
    // it.
    g_Publish.inProgress = true;
    g_Publish.shareFailed = false;
    g_Publish.pendingShares = hasPreview ? 2 : 1;
    g_Publish.file = file;
    g_Publish.preview = hasPreview ? preview : "";
    g_Publish.title = title != nullptr ? title : "";
    g_Publish.description = description != nullptr ? description : "";
    Share(file, ShareAnswered);
    if (hasPreview) Share(preview, ShareAnswered);
    return 1;
}

// Asking clears the request, so a second call answers 0 until the next notice.
int32_t Steam_IsScreenshotRequested() { return g_Screenshots != nullptr && g_Screenshots->TakeRequest() ? 1 : 0; }

double Steam_SendScreenshot(const char* fileName, int32_t width, int32_t height)
{
    const std::string path = LocalFile(fileName);
    if (path.empty()) {
        DebugConsole->Output("steam_send_screenshot: failed to find file %s\n", fileName != nullptr ? fileName : "");
        return -1;
    }
    ISteamScreenshots* screenshots = Steam_Interfaces().screenshots;
    // A missing interface gives the same -1 as a missing file.
    if (screenshots == nullptr) return -1;
    return static_cast<double>(screenshots->AddScreenshotToLibrary(path.c_str(), nullptr, width, height));
}
