// A stand-in for the player's Steam client library, built by the tests with
// the same entry points and interfaces. It keeps statistics, achievements,
// leaderboards and cloud files in memory, answers calls the way the client
// does (results and notices delivered by SteamAPI_RunCallbacks, each call's
// result one service after the call), and writes one line per call it is
// given to standard error ("fake_steam: ..."), which the tests read.
//
// Its behaviour is set by environment variables:
//   FAKE_STEAM_INIT=0          SteamAPI_InitSafe refuses the start
//   FAKE_STEAM_LOGGED_OFF=1    the user is not logged on
//   FAKE_STEAM_STATS=failed    the user's statistics arrive with an error
//   FAKE_STEAM_STATS=foreign   they arrive for another app only
//   FAKE_STEAM_APP_ID=n        the running app's id (default 480)
//   FAKE_STEAM_ENTRIES=n       each board holds n entries of other users
// Boards whose names start with "missing" do not exist.
//
// Built without FAKE_STEAM_COMPLETE it lacks SteamAPI_RegisterCallResult,
// as an incompatible client would.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/steamworks.h"

// C linkage keeps each entry point's name unmangled, so it can be looked up as plain text, and
// default visibility exports it even when the library is built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The attribute lets the compiler check each call's arguments against its format string. It sits
// on a separate declaration because GCC does not accept it in this position on a definition.
void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* format, ...)
{
    std::fprintf(stderr, "fake_steam: ");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    // Pushes the finished line out at once even if stderr has been given a buffer, so a reader
    // sees it before the next call is made.
    std::fflush(stderr);
}

// An unset variable and an empty one both come back as "", so callers cannot tell them apart. The
// environment is read again on each call, so a changed value takes effect from the next use.
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Unset or empty text gives 480. Text that does not start with a number gives 0, not the default,
// because strtoul finds no digits to convert.
AppId_t AppId()
{
    const std::string text = Env("FAKE_STEAM_APP_ID");
    return text.empty() ? 480 : static_cast<AppId_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// The one local user. The same id is returned by GetSteamID, stamped on the statistics notice and
// used as the key for uploaded scores, so these must stay in step.
constexpr uint64_t kUserId = 76561197960287930ull;

// Results wait here until the next service.
struct Pending {
    // Selects the delivery route in SteamAPI_RunCallbacks: true goes to the single holder
    // registered for the call, false to each holder registered for the callback id.
    bool isCallResult;
    SteamAPICall_t call;
    int callback;
    // A copy of the result structure. The original is a local variable of the method that queued
    // it and is gone by the time of delivery.
    std::vector<uint8_t> bytes;
    bool ioFailure;
};
// Filled in call order and delivered in the same order.
std::vector<Pending> g_pending;
// Callback id to holders, in order of registration. The pointers are not owned, so a holder must
// be unregistered before it is destroyed.
std::map<int, std::vector<CCallbackBase*>> g_callbacks;
// At most one holder per call. The entry is removed when its result is delivered or when the
// holder is unregistered, whichever comes first.
std::map<SteamAPICall_t, CCallbackBase*> g_callResults;
// Counts up from 1000, so each call gets its own number and none is 0, the value that notices
// carry.
SteamAPICall_t g_nextCall = 1000;

// Queues the result and returns the number it will be delivered under. The caller has until the
// next service to register a holder for that number. Result is copied byte by byte, so it must be
// a plain structure without pointers to owned data, and it must define k_iCallback.
template <class Result>
SteamAPICall_t QueueResult(const Result& result, bool ioFailure = false)
{
    const SteamAPICall_t call = g_nextCall++;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&result);
    g_pending.push_back({true, call, Result::k_iCallback, std::vector<uint8_t>(bytes, bytes + sizeof result), ioFailure});
    return call;
}

// Same byte copy as QueueResult, but with no call number: whoever is registered for the callback
// id at delivery time receives it.
template <class Result>
void QueueNotice(const Result& result)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&result);
    g_pending.push_back({false, 0, Result::k_iCallback, std::vector<uint8_t>(bytes, bytes + sizeof result), false});
}

// Cuts the text to size - 1 characters and ends it with a zero. Passing it through "%s" keeps
// percent signs in the text from being read as a format.
void CopyText(char* destination, size_t size, const std::string& text)
{
    std::snprintf(destination, size, "%s", text.c_str());
}

// ---- Interfaces -------------------------------------------------------------------

class FakeUser final : public ISteamUser {
public:
    HSteamUser GetHSteamUser() override { return 1; }
    // Just the exact value "1" logs the user off; "0", "true" or an unset variable leaves them
    // logged on.
    bool BLoggedOn() override { return Env("FAKE_STEAM_LOGGED_OFF") != "1"; }
    CSteamID GetSteamID() override { return CSteamID{kUserId}; }
};

// Gives each id a fixed name, so entries can be predicted: id 7 is "player7". The local user's
// name must match the one GetPersonaName returns.
std::string PersonaOf(uint64_t id)
{
    if (id == kUserId) return "Fake Player";
    // One user's name needs escaping in the entries text.
    if (id == 2) return "Quote\"Back\\slash";
    std::string name = "player";
    name += std::to_string(id);
    return name;
}

class FakeFriends final : public ISteamFriends {
public:
    const char* GetPersonaName() override { return "Fake Player"; }
    const char* GetFriendPersonaName(CSteamID user) override
    {
        // Kept in a member so that the returned pointer outlives the call. The next call
        // overwrites it, so a caller must copy the name before asking for another.
        m_name = PersonaOf(user.m_steamid);
        return m_name.c_str();
    }
    void ActivateGameOverlay(const char* dialog) override { Note("ActivateGameOverlay %s", dialog); }
    void ActivateGameOverlayToUser(const char* dialog, CSteamID user) override
    {
        Note("ActivateGameOverlayToUser %s %llu", dialog, static_cast<unsigned long long>(user.m_steamid));
    }
    void ActivateGameOverlayToWebPage(const char* url) override { Note("ActivateGameOverlayToWebPage %s", url); }
    void ActivateGameOverlayToStore(AppId_t app, int32_t flag) override
    {
        Note("ActivateGameOverlayToStore %u %d", app, flag);
    }
    // True for ids above 1000, such as kUserId, and false for the low ids that Find gives to other
    // users. No notice is queued in either case.
    bool RequestUserInformation(CSteamID user, bool) override { return user.m_steamid > 1000; }

private:
    std::string m_name;
};

class FakeUtils final : public ISteamUtils {
public:
    AppId_t GetAppID() override { return AppId(); }
    bool IsOverlayEnabled() override { return true; }
};

struct Board {
    std::string name;
    // Being a map, it is walked in ascending user id, which settles the order of equal scores in
    // Entries.
    std::map<uint64_t, std::pair<int32_t, std::vector<int32_t>>> scores;  // user -> score, details
};
// A board's handle is its index plus one: the first board is 1, and 0 means no board. Boards are
// therefore appended and never removed or reordered, or handles already given out would point at
// the wrong board.
std::vector<Board> g_boards;

// Statistics and achievements live in three maps that start empty, so a name exists once it has
// been set. Integer and float statistics are kept apart: one name can hold both, and reading it as
// the type that was not set fails.
class FakeUserStats final : public ISteamUserStats {
public:
    // Returns true in each mode; the outcome shows up in the notice delivered by the next service.
    // It loads nothing into the maps, so values set earlier stay readable.
    bool RequestCurrentStats() override
    {
        Note("RequestCurrentStats");
        const std::string mode = Env("FAKE_STEAM_STATS");
        UserStatsReceived_t received{};
        // In "foreign" mode the id is one higher than the running app's, 481 by default, so a
        // listener has to compare ids to know that the notice is not its own.
        received.m_nGameID = mode == "foreign" ? AppId() + 1 : AppId();
        received.m_eResult = mode == "failed" ? 2 : k_EResultOK;
        received.m_steamIDUser = CSteamID{kUserId};
        QueueNotice(received);
        return true;
    }
    // A name that was never set returns false and leaves *data untouched.
    bool GetStat(const char* name, int32_t* data) override
    {
        const auto found = m_ints.find(name);
        if (found == m_ints.end()) return false;
        *data = found->second;
        return true;
    }
    bool GetStat(const char* name, float* data) override
    {
        const auto found = m_floats.find(name);
        if (found == m_floats.end()) return false;
        *data = found->second;
        return true;
    }
    bool SetStat(const char* name, int32_t data) override
    {
        Note("SetStat int %s %d", name, data);
        m_ints[name] = data;
        return true;
    }
    bool SetStat(const char* name, float data) override
    {
        Note("SetStat float %s %g", name, static_cast<double>(data));
        m_floats[name] = data;
        return true;
    }
    bool UpdateAvgRateStat(const char* name, float count, double length) override
    {
        Note("UpdateAvgRateStat %s %g %g", name, static_cast<double>(count), length);
        // Stores the rate of this call alone and does not blend it with earlier ones: a count of
        // 30 over a length of 60 gives 0.5. A length of zero or less stores 0 instead of dividing.
        // The float GetStat reads it back.
        m_floats[name] = length > 0 ? static_cast<float>(count / length) : 0.0f;
        return true;
    }
    // A cleared achievement is still known, so it returns true with *achieved false. One that was
    // never set or cleared returns false and writes nothing.
    bool GetAchievement(const char* name, bool* achieved) override
    {
        const auto found = m_achievements.find(name);
        if (found == m_achievements.end()) return false;
        *achieved = found->second;
        return true;
    }
    // Only the achievements the app defines ("ACH_...") exist.
    bool SetAchievement(const char* name) override
    {
        // Written before the name is checked, so a refused name leaves a line too.
        Note("SetAchievement %s", name);
        if (std::strncmp(name, "ACH_", 4) != 0) return false;
        m_achievements[name] = true;
        return true;
    }
    bool ClearAchievement(const char* name) override
    {
        Note("ClearAchievement %s", name);
        if (std::strncmp(name, "ACH_", 4) != 0) return false;
        m_achievements[name] = false;
        return true;
    }
    // There is nothing to save, since setters change the maps directly. It queues a success notice
    // whatever FAKE_STEAM_STATS says.
    bool StoreStats() override
    {
        Note("StoreStats");
        UserStatsStored_t stored{};
        stored.m_nGameID = AppId();
        stored.m_eResult = k_EResultOK;
        QueueNotice(stored);
        return true;
    }
    // Names are removed, not set to zero, so GetStat then returns false for them until they are
    // set again. Without achievementsToo, achievements keep their state.
    bool ResetAllStats(bool achievementsToo) override
    {
        Note("ResetAllStats %d", achievementsToo ? 1 : 0);
        m_ints.clear();
        m_floats.clear();
        if (achievementsToo) m_achievements.clear();
        return true;
    }
    SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) override
    {
        Note("FindOrCreateLeaderboard %s %d %d", name, sort, display);
        // With create set, Find makes the board even when its name starts with "missing". Sort and
        // display are logged but not stored.
        return Find(name, true);
    }
    SteamAPICall_t FindLeaderboard(const char* name) override
    {
        Note("FindLeaderboard %s", name);
        return Find(name, false);
    }
    // The pointer leads into g_boards, so it should be copied before another board is created,
    // which may move the strings. A handle outside 1 to the number of boards gives "".
    const char* GetLeaderboardName(SteamLeaderboard_t board) override
    {
        return board >= 1 && board <= g_boards.size() ? g_boards[board - 1].name.c_str() : "";
    }
    // The requested range is logged but not applied: the count covers the whole board. The entries
    // handle is simply the board handle, which is how GetDownloadedLeaderboardEntry finds the same
    // list again.
    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int32_t request, int start, int end) override
    {
        Note("DownloadLeaderboardEntries %s %d %d %d", GetLeaderboardName(board), request, start, end);
        LeaderboardScoresDownloaded_t result{};
        result.m_hSteamLeaderboard = board;
        result.m_hSteamLeaderboardEntries = board;
        result.m_cEntryCount = static_cast<int>(Entries(board).size());
        return QueueResult(result);
    }
    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int index, LeaderboardEntry_t* entry,
                                       int32_t* details, int detailsMax) override
    {
        // The sorted list is rebuilt on each call, so index refers to the scores as they are now,
        // not as they were at the download. An unknown handle gives an empty list, so the bounds
        // check below returns before g_boards is indexed with it.
        const std::vector<LeaderboardEntry_t> all = Entries(entries);
        if (index < 0 || index >= static_cast<int>(all.size())) return false;
        *entry = all[static_cast<size_t>(index)];
        // The entry is packed: its id is read by value, never bound by reference.
        const uint64_t user = entry->m_steamIDUser.m_steamid;
        const auto& stored = g_boards[entries - 1].scores[user].second;
        // Copies no more than the caller's buffer holds and no more than were stored; the rest of
        // the buffer is left as it was. With 3 stored and room for 2, two are copied while the
        // entry still reports 3.
        for (int i = 0; i < detailsMax && i < static_cast<int>(stored.size()); ++i) details[i] = stored[static_cast<size_t>(i)];
        return true;
    }
    // The board must be a handle that Find gave out, because it is used as an index directly.
    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int32_t method, int32_t score,
                                          const int32_t* details, int count) override
    {
        std::string words;
        for (int i = 0; i < count; ++i) {
            words += ' ';
            words += std::to_string(details[i]);
        }
        Note("UploadLeaderboardScore %s %d %d %d%s", GetLeaderboardName(board), method, score, count, words.c_str());
        auto& slot = g_boards[board - 1].scores[kUserId];
        // Method 2 replaces the stored score whatever it is; other methods replace it just for a
        // higher one. With 900 stored, uploading 850 by another method keeps 900 and its details
        // and reports no change.
        const bool changed = method == 2 || score > slot.first;
        if (changed) slot = {score, std::vector<int32_t>(details, details + count)};
        LeaderboardScoreUploaded_t result{};
        result.m_bSuccess = 1;
        result.m_hSteamLeaderboard = board;
        // Reports the score that was sent, even when the stored one was kept.
        result.m_nScore = score;
        result.m_bScoreChanged = changed ? 1 : 0;
        return QueueResult(result);
    }

private:
    // Looks a board up by exact name and adds it if absent. A refused name still gets a call
    // result, delivered without an I/O failure but with handle and found flag left at zero, so the
    // receiver must check the flag.
    SteamAPICall_t Find(const char* name, bool create)
    {
        LeaderboardFindResult_t result{};
        if (std::strncmp(name, "missing", 7) != 0 || create) {
            size_t i = 0;
            while (i < g_boards.size() && g_boards[i].name != name) ++i;
            if (i == g_boards.size()) {
                Board board;
                board.name = name;
                // An unset variable reads as "", which atoi turns into 0, so the board starts
                // empty. The value matters when a board is created; later changes do not affect
                // existing boards.
                const int others = std::atoi(Env("FAKE_STEAM_ENTRIES").c_str());
                // Users 1 to n get falling scores from 1000: with 3 entries, users 1, 2 and 3 hold
                // 1000, 999 and 998, without details.
                for (int n = 0; n < others; ++n) board.scores[static_cast<uint64_t>(n + 1)] = {1000 - n, {}};
                g_boards.push_back(board);
            }
            // Right for both cases: for a new board, i was the old size and is now its index.
            result.m_hSteamLeaderboard = i + 1;
            result.m_bLeaderboardFound = 1;
        }
        return QueueResult(result);
    }
    // Best score first.
    static std::vector<LeaderboardEntry_t> Entries(SteamLeaderboard_t board)
    {
        std::vector<LeaderboardEntry_t> all;
        // Handles start at 1, so 0 and anything past the last board give an empty list; both
        // callers rely on this for unknown handles.
        if (board < 1 || board > g_boards.size()) return all;
        for (const auto& [user, value] : g_boards[board - 1].scores) {
            // The rank stays 0 here because it is not known until the list is sorted.
            all.push_back({CSteamID{user}, 0, value.first, static_cast<int32_t>(value.second.size()), 0});
        }
        // The stable sort keeps equal scores in ascending user id. If the local user uploads 1000
        // to a board seeded with 3 entries, user 1 is first, the local user second, and user 2
        // with 999 third.
        std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.m_nScore > b.m_nScore; });
        // Ranks count from 1 by position, so equal scores get different ranks.
        for (size_t i = 0; i < all.size(); ++i) all[i].m_nGlobalRank = static_cast<int32_t>(i + 1);
        return all;
    }

    std::map<std::string, int32_t> m_ints;
    std::map<std::string, float> m_floats;
    std::map<std::string, bool> m_achievements;
};

class FakeApps final : public ISteamApps {
public:
    const char* GetCurrentGameLanguage() override { return "portuguese"; }
    const char* GetAvailableGameLanguages() override { return "english,portuguese"; }
};

class FakeRemoteStorage final : public ISteamRemoteStorage {
public:
    bool FileWrite(const char* name, const void* data, int32_t size) override
    {
        Note("FileWrite %s %d", name, size);
        // Building the string from pointer and size keeps zero bytes in the data. An existing file
        // of that name is replaced whole.
        m_files[name] = std::string(static_cast<const char*>(data), static_cast<size_t>(size));
        return true;
    }
    // Copies at most size bytes from the start of the file and returns how many. A missing file
    // and an empty one both return 0, so FileExists is needed to tell them apart.
    int32_t FileRead(const char* name, void* data, int32_t size) override
    {
        const auto found = m_files.find(name);
        if (found == m_files.end()) return 0;
        const auto n = std::min(static_cast<size_t>(size), found->second.size());
        std::memcpy(data, found->second.data(), n);
        return static_cast<int32_t>(n);
    }
    // Reports whether the file exists and keeps its contents, unlike FileDelete, which removes it.
    bool FileForget(const char* name) override { return m_files.count(name) != 0; }
    bool FileDelete(const char* name) override { return m_files.erase(name) != 0; }
    SteamAPICall_t FileShare(const char* name) override
    {
        Note("FileShare %s", name);
        RemoteStorageFileShareResult_t result{};
        result.m_eResult = k_EResultOK;
        CopyText(result.m_rgchFilename, sizeof result.m_rgchFilename, name);
        return QueueResult(result);
    }
    bool SetSyncPlatforms(const char* name, uint32_t platforms) override
    {
        Note("SetSyncPlatforms %s %x", name, platforms);
        return true;
    }
    bool FileExists(const char* name) override { return m_files.count(name) != 0; }
    bool FilePersisted(const char* name) override { return m_files.count(name) != 0; }
    int32_t GetFileSize(const char* name) override
    {
        const auto found = m_files.find(name);
        return found != m_files.end() ? static_cast<int32_t>(found->second.size()) : 0;
    }
    // Fixed figures: writing or deleting files does not change them.
    bool GetQuota(int32_t* total, int32_t* available) override
    {
        *total = 1000000;
        *available = 999000;
        return true;
    }
    bool IsCloudEnabledForAccount() override { return true; }
    bool IsCloudEnabledForApp() override { return true; }
    SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, AppId_t app, const char* title,
                                       const char*, int32_t, SteamParamStringArray_t*, int32_t) override
    {
        // The brackets keep an empty preview name visible in the line.
        Note("PublishWorkshopFile %s [%s] %u %s", file, preview, app, title);
        RemoteStoragePublishFileResult_t result{};
        result.m_eResult = k_EResultOK;
        result.m_nPublishedFileId = 77;
        return QueueResult(result);
    }
    // Creates no file at the location; it just reports success with the same content handle and a
    // fixed file name.
    SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location, uint32_t) override
    {
        Note("UGCDownloadToLocation %llu %s", static_cast<unsigned long long>(content), location);
        RemoteStorageDownloadUGCResult_t result{};
        result.m_eResult = k_EResultOK;
        result.m_hFile = content;
        CopyText(result.m_pchFileName, sizeof result.m_pchFileName, "original.dat");
        return QueueResult(result);
    }

private:
    std::map<std::string, std::string> m_files;
};

class FakeScreenshots final : public ISteamScreenshots {
public:
    ScreenshotHandle AddScreenshotToLibrary(const char* file, const char*, int width, int height) override
    {
        Note("AddScreenshotToLibrary %s %d %d", file, width, height);
        // Above 2147483647, so it fits an unsigned 32-bit handle but not a signed one: read as
        // signed it would become -294967296.
        return 4000000000u;
    }
    void HookScreenshots(bool hook) override { Note("HookScreenshots %d", hook ? 1 : 0); }
};

class FakeUgc final : public ISteamUGC {
public:
    UGCQueryHandle_t CreateQueryUserUGCRequest(AccountID_t account, int32_t list, int32_t matching, int32_t sort,
                                               AppId_t creator, AppId_t consumer, uint32_t page) override
    {
        Note("CreateQueryUserUGCRequest %u %d %d %d %u %u %u", account, list, matching, sort, creator, consumer, page);
        // Needs 33 bits: code that cuts the handle to 32 bits would pass on 1 instead, which shows
        // in the ReleaseQueryUGCRequest line.
        return 0x100000001ull;
    }
    UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t query, int32_t matching, AppId_t creator, AppId_t consumer,
                                              uint32_t page) override
    {
        Note("CreateQueryAllUGCRequest %d %d %u %u %u", query, matching, creator, consumer, page);
        return 0x100000002ull;
    }
    // A query returns three results; the second cannot be read.
    SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) override
    {
        SteamUGCQueryCompleted_t result{};
        result.m_handle = query;
        result.m_eResult = k_EResultOK;
        result.m_unNumResultsReturned = 3;
        result.m_unTotalMatchingResults = 42;
        return QueueResult(result);
    }
    // Results are made from the index alone, whatever the query: index 0 gives item 500 and index
    // 2 gives item 502. Index 1 returns false with the details untouched.
    bool GetQueryUGCResult(UGCQueryHandle_t, uint32_t index, SteamUGCDetails_t* details) override
    {
        if (index == 1) return false;
        details->m_nPublishedFileId = 500 + index;
        details->m_eResult = k_EResultOK;
        // A title that fills its field without an ending zero.
        std::memset(details->m_rgchTitle, 'T', sizeof details->m_rgchTitle);
        return true;
    }
    bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) override
    {
        Note("ReleaseQueryUGCRequest %llu", static_cast<unsigned long long>(query));
        return true;
    }
    // Note returns nothing, so the comma operator runs it first and then yields true as the
    // result.
    bool AddRequiredTag(UGCQueryHandle_t, const char* tag) override { return Note("AddRequiredTag %s", tag), true; }
    bool AddExcludedTag(UGCQueryHandle_t, const char*) override { return true; }
    bool SetReturnLongDescription(UGCQueryHandle_t, bool) override { return true; }
    bool SetReturnTotalOnly(UGCQueryHandle_t, bool) override { return true; }
    bool SetAllowCachedResponse(UGCQueryHandle_t, uint32_t) override { return true; }
    bool SetCloudFileNameFilter(UGCQueryHandle_t, const char*) override { return true; }
    bool SetMatchAnyTag(UGCQueryHandle_t, bool on) override { return Note("SetMatchAnyTag %d", on ? 1 : 0), true; }
    bool SetSearchText(UGCQueryHandle_t, const char*) override { return true; }
    bool SetRankedByTrendDays(UGCQueryHandle_t, uint32_t) override { return true; }
    SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t) override
    {
        SteamUGCRequestUGCDetailsResult_t result{};
        result.m_details.m_nPublishedFileId = item;
        result.m_details.m_eResult = k_EResultOK;
        CopyText(result.m_details.m_rgchTitle, sizeof result.m_details.m_rgchTitle, "An item");
        return QueueResult(result);
    }
    SteamAPICall_t CreateItem(AppId_t app, int32_t type) override
    {
        Note("CreateItem %u %d", app, type);
        CreateItemResult_t result{};
        result.m_eResult = k_EResultOK;
        // Larger than 4294967295, so the id survives only where it is carried in 64 bits.
        result.m_nPublishedFileId = 9000000000ull;
        return QueueResult(result);
    }
    // The update handle is the item id plus one, so the two differ: item 9000000000 is updated
    // through 9000000001.
    UGCUpdateHandle_t StartItemUpdate(AppId_t, PublishedFileId_t item) override { return item + 1; }
    bool SetItemTitle(UGCUpdateHandle_t, const char* title) override { return Note("SetItemTitle %s", title), true; }
    bool SetItemDescription(UGCUpdateHandle_t, const char*) override { return true; }
    bool SetItemVisibility(UGCUpdateHandle_t, int32_t) override { return true; }
    // Each tag is written with a space before it, so an empty list gives just "SetItemTags".
    bool SetItemTags(UGCUpdateHandle_t, const SteamParamStringArray_t* tags) override
    {
        std::string all;
        for (int i = 0; i < tags->m_nNumStrings; ++i) {
            all += ' ';
            all += tags->m_ppStrings[i];
        }
        Note("SetItemTags%s", all.c_str());
        return true;
    }
    bool SetItemContent(UGCUpdateHandle_t, const char*) override { return true; }
    bool SetItemPreview(UGCUpdateHandle_t, const char*) override { return true; }
    SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t, const char*) override
    {
        SubmitItemUpdateResult_t result{};
        result.m_eResult = k_EResultOK;
        return QueueResult(result);
    }
    // Reports the same state and 5 of 10 on each call, whether or not an update was submitted.
    int32_t GetItemUpdateProgress(UGCUpdateHandle_t, uint64_t* processed, uint64_t* total) override
    {
        *processed = 5;
        *total = 10;
        return 3;
    }
    SteamAPICall_t SubscribeItem(PublishedFileId_t item) override
    {
        RemoteStorageSubscribePublishedFileResult_t result{};
        result.m_eResult = k_EResultOK;
        result.m_nPublishedFileId = item;
        return QueueResult(result);
    }
    SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) override
    {
        RemoteStorageUnsubscribePublishedFileResult_t result{};
        result.m_eResult = k_EResultOK;
        result.m_nPublishedFileId = item;
        return QueueResult(result);
    }
    // The subscription list stays empty even after SubscribeItem, which answers its call but
    // records nothing.
    uint32_t GetNumSubscribedItems() override { return 0; }
    uint32_t GetSubscribedItems(PublishedFileId_t*, uint32_t) override { return 0; }
    uint32_t GetItemState(PublishedFileId_t) override { return 0; }
    bool GetItemInstallInfo(PublishedFileId_t, uint64_t*, char*, uint32_t, uint32_t*) override { return false; }
    bool GetItemDownloadInfo(PublishedFileId_t, uint64_t*, uint64_t*) override { return false; }
};

// These objects last as long as the library is loaded, so interface pointers stay valid and stored
// state survives a shutdown followed by a new start.
FakeUser g_user;
FakeFriends g_friends;
FakeUtils g_utils;
FakeUserStats g_userStats;
FakeApps g_apps;
FakeRemoteStorage g_remoteStorage;
FakeScreenshots g_screenshots;
FakeUgc g_ugc;

// An opaque interface the runner only holds.
int g_other = 0;

// Hands out the interface if the requested version matches exactly. Otherwise it logs both strings
// and returns null, so a caller asking for a different version gets no object with an unexpected
// layout.
void* Answer(const char* version, const char* expected, void* answer)
{
    if (std::strcmp(version, expected) != 0) {
        Note("unexpected version %s for %s", version, expected);
        return nullptr;
    }
    return answer;
}

// Each getter pairs one version string with one object and ignores the user and pipe handles. The
// void pointer is not checked against a type, so the string and the object in a pair must belong
// together.
class FakeClient final : public ISteamClient {
public:
    void* GetISteamUser(HSteamUser, HSteamPipe, const char* v) override { return Answer(v, "SteamUser018", &g_user); }
    void* GetISteamFriends(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "SteamFriends015", &g_friends);
    }
    void* GetISteamUtils(HSteamPipe, const char* v) override { return Answer(v, "SteamUtils007", &g_utils); }
    void* GetISteamMatchmaking(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "SteamMatchMaking009", &g_other);
    }
    void* GetISteamMatchmakingServers(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "SteamMatchMakingServers002", &g_other);
    }
    void* GetISteamUserStats(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "STEAMUSERSTATS_INTERFACE_VERSION011", &g_userStats);
    }
    void* GetISteamApps(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "STEAMAPPS_INTERFACE_VERSION007", &g_apps);
    }
    void* GetISteamNetworking(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "SteamNetworking005", &g_other);
    }
    void* GetISteamRemoteStorage(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "STEAMREMOTESTORAGE_INTERFACE_VERSION013", &g_remoteStorage);
    }
    void* GetISteamScreenshots(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "STEAMSCREENSHOTS_INTERFACE_VERSION002", &g_screenshots);
    }
    void SetWarningMessageHook(SteamAPIWarningMessageHook_t hook) override
    {
        Note("SetWarningMessageHook");
        // The hook runs at once, inside this call. Its text holds a "%s" with no argument behind
        // it, so a hook must print it as plain text and not use it as a format.
        if (hook != nullptr) hook(0, "fake client warning %s\n");
    }
    void* GetISteamHTTP(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "STEAMHTTP_INTERFACE_VERSION002", &g_other);
    }
    void* GetISteamUnifiedMessages(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001", &g_other);
    }
    void* GetISteamController(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "SteamController003", &g_other);
    }
    void* GetISteamUGC(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "STEAMUGC_INTERFACE_VERSION007", &g_ugc);
    }
    void* GetISteamAppList(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "STEAMAPPLIST_INTERFACE_VERSION001", &g_other);
    }
    void* GetISteamMusic(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "STEAMMUSIC_INTERFACE_VERSION001", &g_other);
    }
    void* GetISteamMusicRemote(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "STEAMMUSICREMOTE_INTERFACE_VERSION001", &g_other);
    }
    void* GetISteamHTMLSurface(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "STEAMHTMLSURFACE_INTERFACE_VERSION_003", &g_other);
    }
    void* GetISteamInventory(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "STEAMINVENTORY_INTERFACE_V001", &g_other);
    }
    void* GetISteamVideo(HSteamUser, HSteamPipe, const char* v) override
    {
        return Answer(v, "STEAMVIDEO_INTERFACE_V001", &g_other);
    }
};

FakeClient g_client;
// Set by SteamAPI_InitSafe and cleared by SteamAPI_Shutdown; SteamClient gives out the client only
// while it is true.
bool g_started = false;

}  // namespace

// Refuses each start and leaves g_started alone; the logged line shows that this entry was used in
// place of SteamAPI_InitSafe.
FAKE_EXPORT bool SteamAPI_Init()
{
    Note("SteamAPI_Init was called");
    return false;
}

FAKE_EXPORT bool SteamAPI_InitSafe()
{
    // Just the exact value "0" refuses the start; an unset variable allows it.
    g_started = Env("FAKE_STEAM_INIT") != "0";
    Note("SteamAPI_InitSafe %d", g_started ? 1 : 0);
    return g_started;
}

FAKE_EXPORT ISteamClient* SteamClient() { return g_started ? &g_client : nullptr; }

FAKE_EXPORT void SteamAPI_RunCallbacks()
{
    std::vector<Pending> due;
    // Taking the whole queue first means that calls made by handlers go into a fresh queue and
    // wait for the next service. It also keeps the loop valid, since adding to the vector being
    // walked could move its elements.
    due.swap(g_pending);
    for (Pending& result : due) {
        if (result.isCallResult) {
            const auto found = g_callResults.find(result.call);
            // A result nobody registered for is dropped, not kept, so a holder has to be
            // registered before the service that follows its call.
            if (found == g_callResults.end()) continue;
            CCallbackBase* holder = found->second;
            // Removed before the handler runs, as each result is delivered once. The handler can
            // then register the same holder for a new call without this erase undoing it.
            g_callResults.erase(found);
            holder->Run(result.bytes.data(), result.ioFailure, result.call);
        } else {
            // A copy: a handler may unregister holders.
            const std::vector<CCallbackBase*> holders = g_callbacks[result.callback];
            // Holders run in order of registration. One unregistered by an earlier holder during
            // this loop is still in the copy and still runs, so it must stay alive until the loop
            // ends.
            for (CCallbackBase* holder : holders) holder->Run(result.bytes.data());
        }
    }
}

FAKE_EXPORT void SteamAPI_Shutdown()
{
    // Counts holders still registered, so zero for both means that all were released. The lists
    // are summed because unregistering leaves an empty list in the map, which the map's own size
    // would count.
    Note("SteamAPI_Shutdown callbacks=%zu results=%zu", [] {
        size_t n = 0;
        for (const auto& entry : g_callbacks) n += entry.second.size();
        return n;
    }(), g_callResults.size());
    // Registrations and queued results are left in place; just access through SteamClient ends.
    g_started = false;
}

FAKE_EXPORT HSteamUser SteamAPI_GetHSteamUser() { return 1; }
FAKE_EXPORT HSteamPipe SteamAPI_GetHSteamPipe() { return 2; }

FAKE_EXPORT void SteamAPI_RegisterCallback(CCallbackBase* holder, int callback)
{
    holder->m_nCallbackFlags |= CCallbackBase::k_ECallbackFlagsRegistered;
    // Remembered in the holder because SteamAPI_UnregisterCallback is given no id and uses this
    // field to find the list.
    holder->m_iCallback = callback;
    g_callbacks[callback].push_back(holder);
}

FAKE_EXPORT void SteamAPI_UnregisterCallback(CCallbackBase* holder)
{
    holder->m_nCallbackFlags &= static_cast<uint8_t>(~CCallbackBase::k_ECallbackFlagsRegistered);
    auto& holders = g_callbacks[holder->m_iCallback];
    // Removes each occurrence of the holder and keeps the others in order. A holder that is not in
    // the list changes nothing here.
    holders.erase(std::remove(holders.begin(), holders.end(), holder), holders.end());
}

#ifdef FAKE_STEAM_COMPLETE
FAKE_EXPORT void SteamAPI_RegisterCallResult(CCallbackBase* holder, SteamAPICall_t call)
{
    // A second registration for the same call replaces the first. Even if the result is already
    // queued, the holder is not run here but at the next service.
    g_callResults[call] = holder;
}
#endif

// Works by call number alone and ignores the holder; an unknown number does nothing. A result
// still queued for the call is then dropped at the next service.
FAKE_EXPORT void SteamAPI_UnregisterCallResult(CCallbackBase*, SteamAPICall_t call) { g_callResults.erase(call); }
