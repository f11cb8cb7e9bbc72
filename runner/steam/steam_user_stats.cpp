// Statistics, achievements and leaderboards.
//
// The known boards are kept by name: an entry exists from the first find of
// a name until the client says the board does not exist; its handle is valid
// once found. Queued requests name a board that has an entry but no handle
// yet; they are sent (or dropped, a download completed as failed) when that
// find ends, so the queue never holds a request for a found board after the
// find's handler returns. A queued download holds the id of its asynchronous
// record, never the record: the record may be deleted with the game first.

#include "runner/steam/steam_user_stats.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/base64.h"
#include "runner/data/async_requests.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_tables.h"
#include "runner/steam/steam_layer.h"

namespace {

constexpr size_t kNameMax = 127;
// Size of the entry arrays in LeaderboardDownloadData. A result with more rows is cut to the first
// 100, and the fill loop relies on that cut to stay inside the arrays.
constexpr int32_t kMaxEntries = 100;
constexpr int32_t kMaxDetails = 64;
// 256 bytes make 64 words of four bytes, exactly kMaxDetails, so the largest upload still fits the
// details read back for one entry. Change the two together.
constexpr int32_t kMaxUploadBytes = 256;

// Each CCallback member registers itself with the Steam API when constructed and unregisters when
// destroyed, so the game listens just as long as this object lives. The members keep its address,
// so it must not be moved.
class UserStatCallbacks {
public:
    void OnStatsStored(UserStatsStored_t* result);
    void OnAchievementStored(UserAchievementStored_t* result);
    void OnStatsReceived(UserStatsReceived_t* result);

private:
    CCallback<UserStatCallbacks, UserStatsStored_t> m_stored{this, &UserStatCallbacks::OnStatsStored};
    CCallback<UserStatCallbacks, UserAchievementStored_t> m_achievementStored{
        this, &UserStatCallbacks::OnAchievementStored};
    CCallback<UserStatCallbacks, UserStatsReceived_t> m_received{this, &UserStatCallbacks::OnStatsReceived};
};

// A board is in one of two states: being looked for, with handle 0 and found false, or found, with
// a handle that can be used. LookUpForUse returns the 0 of the first state as its signal to queue.
struct KnownLeaderboard {
    SteamLeaderboard_t handle = 0;
    std::string name;
    bool found = false;
    // Set once a create call has gone out, so that a second Steam_CreateLeaderboard for the same
    // name does not issue another. An entry started by an upload or download has it false and can
    // still be turned into a create.
    bool createRequested = false;
};

// One shape serves both kinds, and isUpload tells which fields count: score, method, postId and
// details for an upload; requestType, the range and requestId for a download.
struct QueuedLeaderboardRequest {
    std::string name;
    bool isUpload = false;
    int32_t requestType = 0;
    int32_t score = 0;
    int32_t rangeStart = 0;
    int32_t rangeEnd = 0;
    int32_t requestId = -1;  // a download's asynchronous record
    int32_t postId = 0;
    int32_t method = 1;
    std::vector<int32_t> details;
};

// Owned by the asynchronous record through its m_userData: Steam_DownloadScores allocates it, the
// result handler fills it, DownloadResult reads it and DownloadCleanup deletes it.
struct LeaderboardDownloadData {
    // 0 while waiting, 1 when scores arrived, -1 on failure. The event does not pass the 1 on:
    // DownloadResult reports 0 for success.
    int32_t status = 0;
    SteamLeaderboard_t handle = 0;
    std::string name;
    int32_t count = 0;
    LeaderboardEntry_t entries[kMaxEntries]{};
    struct Details {
        int32_t count;
        int32_t words[kMaxDetails];
    } details[kMaxEntries]{};
};

// Turned on by a successful OnStatsReceived. Until then the statistic and achievement functions
// answer 0 without asking the client.
bool g_Ready = false;
// Set by an accepted change and cleared when StoreStats accepts the store, so several changes
// between two steps cost one call.
bool g_Dirty = false;
std::unique_ptr<UserStatCallbacks> g_StatCallbacks;
std::vector<KnownLeaderboard> g_Boards;
std::list<QueuedLeaderboardRequest> g_Queue;  // newest first
int32_t g_NextPostId = 1;
// The download records still in the request list, by id.
std::map<int32_t, HTTP_REQ_CONTEXT*> g_Downloads;

ISteamUserStats* Stats() { return Steam_Interfaces().userStats; }

bool StatsLoggedOn()
{
    ISteamUser* user = Steam_Interfaces().user;
    return user != nullptr && user->BLoggedOn();
}

// The upload, download and create functions pass their names through here, as do names reported by
// the client. The same limit everywhere lets a queued request, its board entry and its find
// handler compare equal by name.
std::string BoardName(const char* name) { return Steam_Text(name, kNameMax); }

// The pointer leads into g_Boards and holds only until an entry is added or removed, so look the
// board up again instead of keeping it.
KnownLeaderboard* FindBoard(const std::string& name)
{
    for (KnownLeaderboard& board : g_Boards) {
        if (board.name == name) return &board;
    }
    return nullptr;
}

void UserStatCallbacks::OnStatsReceived(UserStatsReceived_t* result)
{
    // Stats callbacks can also be about another game id; those must not switch this game's
    // statistics on.
    if (!Steam_IsOurGameId(result->m_nGameID)) return;
    if (result->m_eResult == k_EResultOK) {
        DebugConsole->Output("Received stats and achievements from Steam\n");
        g_Ready = true;
    } else {
        // A failure leaves g_Ready as it was, so statistics received earlier stay usable.
        DebugConsole->Output("RequestStats - failed: %d\n", result->m_eResult);
    }
}

void UserStatCallbacks::OnStatsStored(UserStatsStored_t* result)
{
    // Only logs. g_Dirty was already cleared when StoreStats accepted the call, and a failure
    // reported here does not set it again.
    if (!Steam_IsOurGameId(result->m_nGameID)) return;
    if (result->m_eResult == k_EResultOK) DebugConsole->Output("StoreStats - success\n");
    else if (result->m_eResult == k_EResultInvalidParam) DebugConsole->Output("StoreStats - some failed to validate\n");
    else DebugConsole->Output("Error storing stats\n");
}

void UserStatCallbacks::OnAchievementStored(UserAchievementStored_t* result)
{
    if (!Steam_IsOurGameId(result->m_nGameID)) return;
    DebugConsole->Output("achievement store SUCCESS\n");
}

// ---- Upload and download holders --------------------------------------------------

class CLeaderboardUploadHandler final : public SteamPendingCall {
public:
    explicit CLeaderboardUploadHandler(int32_t postId) : m_postId(postId) {}
    // Steam delivers the result to this object by address during a later callback dispatch, so the
    // handler has to stay on the heap until OnResult deletes it.
    void Attach(SteamAPICall_t call) { m_result.Set(call, this, &CLeaderboardUploadHandler::OnResult); }
    void OnResult(LeaderboardScoreUploaded_t* result, bool ioFailure);

private:
    int32_t m_postId;
    CCallResult<CLeaderboardUploadHandler, LeaderboardScoreUploaded_t> m_result;
};

void CLeaderboardUploadHandler::OnResult(LeaderboardScoreUploaded_t* result, bool ioFailure)
{
    const char* rawName = Stats() != nullptr ? Stats()->GetLeaderboardName(result->m_hSteamLeaderboard) : nullptr;
    const std::string name = BoardName(rawName);
    const bool success = !ioFailure && result->m_bSuccess != 0;
    // An upload can succeed without changing anything: with method 1, sending 50 where 80 is the
    // better stored score gives success 1 and updated 0.
    const bool updated = success && result->m_bScoreChanged != 0;
    if (ioFailure) {
        DebugConsole->Output("IO Error uploading score %d to \"%s\"\n", result->m_nScore, name.c_str());
    } else if (result->m_bSuccess == 0) {
        DebugConsole->Output("Failed to upload score %d to \"%s\"\n", result->m_nScore, name.c_str());
    } else {
        DebugConsole->Output(updated ? "uploaded score %d to lb %s - score was updated\n"
                                     : "uploaded score %d to lb %s - score was not updated\n",
                             result->m_nScore, name.c_str());
    }
    const int32_t map = DS_MapCreate();
    DS_MapAddString(map, "event_type", "leaderboard_upload");
    DS_MapAddString(map, "lb_name", name.c_str());
    DS_MapAddInt(map, "success", success ? 1 : 0);
    DS_MapAddInt(map, "updated", updated ? 1 : 0);
    // Ties the event to the number Steam_UploadScore returned, whether the upload went out at once
    // or waited in the queue.
    DS_MapAddInt(map, "post_id", m_postId);
    DS_MapAddInt(map, "score", result->m_nScore);
    Steam_PostEvent(map);
    delete this;
}

class CLeaderboardDownloadHandler final : public SteamPendingCall {
public:
    explicit CLeaderboardDownloadHandler(int32_t requestId) : m_requestId(requestId) {}
    void Attach(SteamAPICall_t call) { m_result.Set(call, this, &CLeaderboardDownloadHandler::OnResult); }
    void OnResult(LeaderboardScoresDownloaded_t* result, bool ioFailure);

private:
    int32_t m_requestId;
    CCallResult<CLeaderboardDownloadHandler, LeaderboardScoresDownloaded_t> m_result;
};

// Null means the record has been cleaned up. Both the result handler and DropQueued go through
// here before touching a record.
HTTP_REQ_CONTEXT* FindDownload(int32_t id)
{
    const auto found = g_Downloads.find(id);
    return found != g_Downloads.end() ? found->second : nullptr;
}

// DownloadResult looks only at the sign of the status, so -1 is enough to produce the failure
// event with its zero fields.
void CompleteFailed(HTTP_REQ_CONTEXT* record)
{
    static_cast<LeaderboardDownloadData*>(record->m_userData)->status = -1;
    record->m_state = ASYNC_STATE_COMPLETE;
}

void CLeaderboardDownloadHandler::OnResult(LeaderboardScoresDownloaded_t* result, bool ioFailure)
{
    HTTP_REQ_CONTEXT* record = FindDownload(m_requestId);
    if (record == nullptr) {
        DebugConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
        delete this;
        return;
    }
    if (ioFailure) {
        CompleteFailed(record);
        DebugConsole->Output("Download leaderboard scores: IO Failure\n");
        delete this;
        return;
    }
    auto* data = static_cast<LeaderboardDownloadData*>(record->m_userData);
    data->status = 1;
    // The client's count is forced into 0 to 100, so a reply of 250 rows keeps 100 and a negative
    // one keeps none.
    data->count = std::clamp(result->m_cEntryCount, 0, kMaxEntries);
    data->handle = result->m_hSteamLeaderboard;
    ISteamUserStats* stats = Stats();
    data->name = BoardName(stats != nullptr ? stats->GetLeaderboardName(result->m_hSteamLeaderboard) : nullptr);
    DebugConsole->Output("got scores for lb:%s %d entries\n", data->name.c_str(), data->count);
    // The rows are copied now because the entries handle is meant for use inside this callback;
    // the event text is built later from the copies.
    for (int32_t i = 0; i < data->count; ++i) {
        LeaderboardDownloadData::Details& details = data->details[i];
        if (stats == nullptr || !stats->GetDownloadedLeaderboardEntry(result->m_hSteamLeaderboardEntries, i,
                                                                      &data->entries[i], details.words, kMaxDetails)) {
            // A row that cannot be read stays in the list as zeros, keeping the count and
            // positions intact. Clearing it also makes m_cDetails 0, so the next step gives it no
            // details.
            data->entries[i] = LeaderboardEntry_t{};
        }
        // m_cDetails may exceed what fits in words, and EntriesText sizes its byte array for
        // kMaxDetails, so the count is limited here, before anything reads it.
        details.count = std::clamp(data->entries[i].m_cDetails, 0, kMaxDetails);
    }
    record->m_state = ASYNC_STATE_COMPLETE;
    delete this;
}

// The persona name written as a quoted text: quotes and backslashes escaped.
std::string EscapedName(CSteamID user)
{
    ISteamFriends* friends = Steam_Interfaces().friends;
    const std::string name = Steam_Text(friends != nullptr ? friends->GetFriendPersonaName(user) : nullptr, 128);
    std::string escaped;
    for (char c : name) {
        // The name goes between quotes in the entries text, so a bare quote would end it early:
        // a"b becomes a\"b.
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Builds the text by hand. A single entry without details comes out as { "name":"Ann" , "score":50
// , "rank":1 } inside the entries list; with details, a "data" member follows the rank. An empty
// result still gives a complete list with nothing in it.
std::string EntriesText(const LeaderboardDownloadData& data)
{
    std::string text = "{\n\"entries\": [\n";
    for (int32_t i = 0; i < data.count; ++i) {
        const LeaderboardEntry_t& entry = data.entries[i];
        const LeaderboardDownloadData::Details& details = data.details[i];
        text += "{ \"name\":\"" + EscapedName(entry.m_steamIDUser) + "\" , \"score\":" +
                std::to_string(entry.m_nScore) + " , \"rank\":" + std::to_string(entry.m_nGlobalRank);
        if (details.count > 0) {
            uint8_t bytes[kMaxDetails * 4];
            for (int32_t w = 0; w < details.count; ++w) {
                const auto word = static_cast<uint32_t>(details.words[w]);
                // Lowest byte first, the reverse of the packing in Steam_UploadScore, whatever the
                // machine's byte order. Bytes come back in the order they were uploaded, with
                // zeros up to a multiple of four: 5 bytes return as 8.
                for (int b = 0; b < 4; ++b) bytes[w * 4 + b] = static_cast<uint8_t>(word >> (8 * b));
            }
            const size_t n = static_cast<size_t>(details.count) * 4;
            std::string encoded(Base64_EncodedCapacity(n), '\0');
            Base64_Encode(bytes, n, encoded.data());
            // The string was sized by capacity, which may be more than was written; cutting at the
            // first zero byte keeps padding out of the event text.
            encoded.resize(std::strlen(encoded.c_str()));
            text += ", \"data\":\"" + encoded + "\" }";
        } else {
            text += " }";
        }
        // Entries are separated, not terminated: with three of them, commas follow the first and
        // second only.
        text += i + 1 < data.count ? ",\n" : "\n";
    }
    text += "]}";
    return text;
}

int32_t DownloadResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapIndex)
{
    const auto* data = static_cast<const LeaderboardDownloadData*>(userData);
    const int32_t map = DS_MapCreate();
    DS_MapAddString(map, "event_type", "leaderboard_download");
    DS_MapAddInt(map, "id", record->m_id);
    if (data->status < 0) {
        DS_MapAddInt(map, "status", -1);
        // On failure the name and the entries are the number 0, not texts, so a game should test
        // the status before using them as strings.
        DS_MapAddInt(map, "lb_name", 0);
        DS_MapAddInt(map, "num_entries", 0);
        DS_MapAddInt(map, "entries", 0);
    } else {
        DS_MapAddInt(map, "status", 0);
        DS_MapAddString(map, "lb_name", data->name.c_str());
        DS_MapAddInt(map, "num_entries", data->count);
        DS_MapAddString(map, "entries", EntriesText(*data).c_str());
    }
    *mapIndex = map;
    return ASYNC_EVENT_STEAM;
}

void DownloadCleanup(HTTP_REQ_CONTEXT* record)
{
    // Taking the id out of the map first makes a late call result, or a queued request, find
    // nothing instead of a deleted record.
    g_Downloads.erase(record->m_id);
    delete static_cast<LeaderboardDownloadData*>(record->m_userData);
    record->m_userData = nullptr;
}

// The caller must have checked that Stats() is not null or be running in a find result. The
// handler is not kept here; it deletes itself once its result arrives.
void SendUpload(SteamLeaderboard_t handle, int32_t method, int32_t score, const std::vector<int32_t>& details,
                int32_t postId)
{
    auto* handler = new CLeaderboardUploadHandler(postId);
    // Without details the client gets a null pointer and a count of 0.
    handler->Attach(Stats()->UploadLeaderboardScore(handle, method, score, details.empty() ? nullptr : details.data(),
                                                    static_cast<int>(details.size())));
}

// Takes the record's id and not the record, which may be gone when the scores arrive.
void SendDownload(SteamLeaderboard_t handle, int32_t type, int32_t start, int32_t end, int32_t requestId)
{
    auto* handler = new CLeaderboardDownloadHandler(requestId);
    handler->Attach(Stats()->DownloadLeaderboardEntries(handle, type, start, end));
}

// ---- Finding boards ------------------------------------------------------------------

class CLeaderboardFindHandler final : public SteamPendingCall {
public:
    CLeaderboardFindHandler(std::string name, bool create, int32_t sortMethod, int32_t displayType)
        : m_name(std::move(name)), m_create(create), m_sortMethod(sortMethod), m_displayType(displayType)
    {
    }
    // Sends the find, or the find-or-create. It can be called again on the same handler, which is
    // how OnResult retries: name, mode, sort method and display type are kept for that.
    void Issue()
    {
        const SteamAPICall_t call = m_create
                                        ? Stats()->FindOrCreateLeaderboard(m_name.c_str(), m_sortMethod, m_displayType)
                                        : Stats()->FindLeaderboard(m_name.c_str());
        m_result.Set(call, this, &CLeaderboardFindHandler::OnResult);
    }
    void OnResult(LeaderboardFindResult_t* result, bool ioFailure);

private:
    std::string m_name;
    bool m_create;
    int32_t m_sortMethod;
    int32_t m_displayType;
    CCallResult<CLeaderboardFindHandler, LeaderboardFindResult_t> m_result;
};

// Sends and removes the requests waiting for this board, leaving those for other names in place.
// The board's handle must be set before the call.
void SendQueued(KnownLeaderboard& board)
{
    for (auto it = g_Queue.begin(); it != g_Queue.end();) {
        if (it->name != board.name) {
            ++it;
            continue;
        }
        if (it->isUpload) {
            DebugConsole->Output("Sending queued LB post: %s, %d \n", it->name.c_str(), it->score);
            SendUpload(board.handle, it->method, it->score, it->details, it->postId);
        } else {
            DebugConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", it->name.c_str(), it->requestId,
                                 it->requestType, it->rangeStart, it->rangeEnd);
            SendDownload(board.handle, it->requestType, it->rangeStart, it->rangeEnd, it->requestId);
        }
        // erase returns the following element, so the loop advances here and only steps by itself
        // on a skipped request.
        it = g_Queue.erase(it);
    }
}

// A download has a record waiting for an answer and is completed as failed; a dropped upload just
// disappears, with no leaderboard_upload event for its post id.
void DropQueued(const std::string& name)
{
    for (auto it = g_Queue.begin(); it != g_Queue.end();) {
        if (it->name != name) {
            ++it;
            continue;
        }
        if (!it->isUpload) {
            if (HTTP_REQ_CONTEXT* record = FindDownload(it->requestId)) CompleteFailed(record);
        }
        it = g_Queue.erase(it);
    }
}

void CLeaderboardFindHandler::OnResult(LeaderboardFindResult_t* result, bool ioFailure)
{
    // The entry can be gone by now, since Steam_UserStats_Shutdown and Steam_UserStats_Init clear
    // the list; then there is nothing to update.
    KnownLeaderboard* board = FindBoard(m_name);
    if (board == nullptr) {
        DebugConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", m_name.c_str());
        delete this;
        return;
    }
    if (ioFailure) {
        DebugConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", m_name.c_str());
        // The handler is reused for the new call, so this path must not delete it. The entry stays
        // unfound and its requests stay queued until a later answer decides.
        Issue();
        return;
    }
    if (result->m_bLeaderboardFound != 0) {
        DebugConsole->Output("found leaderboard: %s\n", m_name.c_str());
        // Handle and flag are set before SendQueued, which sends with this handle; requests made
        // afterwards see found and skip the queue.
        board->handle = result->m_hSteamLeaderboard;
        board->found = true;
        SendQueued(*board);
    } else {
        DebugConsole->Output("Failed to find leaderboard \"%s\"\n", m_name.c_str());
        // The queue is emptied along with the entry. A later use of the same name starts a new
        // find, and requests left behind would be sent by that one.
        DropQueued(m_name);
        *board = std::move(g_Boards.back());
        g_Boards.pop_back();
    }
    delete this;
}

// The board's handle for an upload or download; 0 while a find is in flight
// (one is started for a name not seen before).
SteamLeaderboard_t LookUpForUse(const std::string& name)
{
    if (KnownLeaderboard* board = FindBoard(name)) return board->found ? board->handle : 0;
    // The entry is added before the find is issued, so OnResult has something to update and
    // further requests for the name do not start a second find.
    g_Boards.push_back(KnownLeaderboard{0, name, false, false});
    auto* handler = new CLeaderboardFindHandler(name, false, 0, 0);
    handler->Issue();
    // The result comes in a later callback dispatch, never inside Issue, so the caller still has
    // time to put its request in the queue.
    return 0;
}

}  // namespace

void Steam_UserStats_Init()
{
    // The listeners must exist before RequestCurrentStats below, whose answer is what sets
    // g_Ready.
    g_StatCallbacks = std::make_unique<UserStatCallbacks>();
    g_Boards.clear();
    g_Boards.reserve(64);
    g_Ready = false;
    g_Dirty = false;
    g_NextPostId = 1;
    if (Stats() != nullptr) Stats()->RequestCurrentStats();
}

void Steam_UserStats_Shutdown()
{
    g_StatCallbacks.reset();
    g_Boards.clear();
    g_Queue.clear();
    g_Ready = false;
    g_Dirty = false;
}

void Steam_UserStats_StoreStep()
{
    if (!g_Ready || !g_Dirty || Stats() == nullptr) return;
    DebugConsole->Output("StoreStats called\n");
    // If the client refuses the store, the flag stays set and the next step tries again.
    if (Stats()->StoreStats()) g_Dirty = false;
}

namespace {

// An accepted change marks the statistics for the next store.
int32_t Changed(bool accepted)
{
    if (!accepted) return 0;
    g_Dirty = true;
    return 1;
}

// The common gate for functions taking a statistic or achievement name: statistics received,
// interface present, name given.
bool Usable(const char* name) { return g_Ready && Stats() != nullptr && name != nullptr; }

}  // namespace

int32_t Steam_SetAchievement(const char* name)
{
    return Usable(name) ? Changed(Stats()->SetAchievement(name)) : 0;
}

int32_t Steam_GetAchievement(const char* name)
{
    if (!Usable(name)) return 0;
    bool achieved = false;
    // The call's own success and the achievement's state are folded together, so 0 means either
    // locked or not readable.
    return Stats()->GetAchievement(name, &achieved) && achieved ? 1 : 0;
}

int32_t Steam_ClearAchievement(const char* name)
{
    return Usable(name) ? Changed(Stats()->ClearAchievement(name)) : 0;
}

int32_t Steam_SetStatInt(const char* name, int32_t value)
{
    // The type of value picks the client's overload: int32_t here, float in Steam_SetStatFloat. A
    // conversion added here would silently address the other kind of statistic.
    return Usable(name) ? Changed(Stats()->SetStat(name, value)) : 0;
}

int32_t Steam_SetStatFloat(const char* name, float value)
{
    return Usable(name) ? Changed(Stats()->SetStat(name, value)) : 0;
}

int32_t Steam_UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength)
{
    return Usable(name) ? Changed(Stats()->UpdateAvgRateStat(name, countThisSession, sessionLength)) : 0;
}

double Steam_GetStatInt(const char* name)
{
    int32_t value = 0;
    // An unreadable statistic gives 0, the same as a real 0. A double holds every int32_t exactly,
    // so nothing is lost in the return type.
    return Usable(name) && Stats()->GetStat(name, &value) ? value : 0;
}

double Steam_GetStatFloat(const char* name)
{
    float value = 0;
    return Usable(name) && Stats()->GetStat(name, &value) ? static_cast<double>(value) : 0;
}

// An average-rate statistic is read back as its resulting float; the count and session length only
// go in through Steam_UpdateAvgRateStat.
double Steam_GetStatAvgRate(const char* name) { return Steam_GetStatFloat(name); }

int32_t Steam_ResetAllStats(bool achievementsToo)
{
    if (!g_Ready || Stats() == nullptr) return 0;
    Stats()->ResetAllStats(achievementsToo);
    // Marks the reset for the next Steam_UserStats_StoreStep, like any other change.
    g_Dirty = true;
    return 1;
}

int32_t Steam_StatsReady() { return g_Ready ? 1 : 0; }

// 1 means the board is known or a create has been sent, not that it exists; that is settled when
// the find handler gets its result.
int32_t Steam_CreateLeaderboard(const char* rawName, int32_t sortMethod, int32_t displayType)
{
    if (!StatsLoggedOn()) {
        DebugConsole->Output("Create leaderboard failed: must be logged on\n");
        return 0;
    }
    if (Stats() == nullptr) return 0;
    const std::string name = BoardName(rawName);
    KnownLeaderboard* board = FindBoard(name);
    // A board whose plain find is still in flight passes this test, so the create goes out as
    // well.
    if (board != nullptr && (board->found || board->createRequested)) return 1;
    if (board == nullptr) {
        g_Boards.push_back(KnownLeaderboard{0, name, false, true});
    } else {
        board->createRequested = true;
    }
    auto* handler = new CLeaderboardFindHandler(name, true, sortMethod, displayType);
    handler->Issue();
    return 1;
}

// Returns the post id that the later event carries, or -1 when not logged on or without the
// interface. A negative bufferIndex means no details; problems with the buffer never stop the
// score itself.
int32_t Steam_UploadScore(const char* rawName, int32_t score, int32_t bufferIndex, bool forceUpdate)
{
    if (!StatsLoggedOn()) {
        DebugConsole->Output("Upload score failed: must be logged on\n");
        return -1;
    }
    if (Stats() == nullptr) return -1;
    std::vector<int32_t> details;
    if (bufferIndex >= 0) {
        Buffer_Standard* buffer = Buffer_Get(bufferIndex);
        if (buffer == nullptr) {
            DebugConsole->Output("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
        } else {
            // What counts is the part from the start of the buffer up to its cursor, so a cursor
            // at 0 uploads no details.
            int32_t bytes = std::clamp(buffer->Cursor(), 0, buffer->Size());
            if (bytes > kMaxUploadBytes) {
                DebugConsole->Output(
                    "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n",
                    bytes);
                bytes = kMaxUploadBytes;
            }
            if (bytes >= 1) {
                // The zeroed area lets the last word be read whole even when the data ends inside
                // it, without reading past the buffer.
                uint8_t area[kMaxUploadBytes] = {};
                std::memcpy(area, buffer->Data(), static_cast<size_t>(bytes));
                // Rounds up to whole words. Five bytes 1 2 3 4 5 give (5 + 3) / 4 = 2 words,
                // 0x04030201 and 0x00000005.
                details.resize(static_cast<size_t>((bytes + 3) / 4));
                for (size_t w = 0; w < details.size(); ++w) {
                    details[w] = static_cast<int32_t>(area[w * 4] | (area[w * 4 + 1] << 8) | (area[w * 4 + 2] << 16) |
                                                      (static_cast<uint32_t>(area[w * 4 + 3]) << 24));
                }
            }
        }
    }
    // 2 replaces the stored score whatever it was, 1 keeps the better of the two.
    const int32_t method = forceUpdate ? 2 : 1;
    const std::string name = BoardName(rawName);
    const int32_t postId = g_NextPostId;
    if (const SteamLeaderboard_t handle = LookUpForUse(name)) {
        SendUpload(handle, method, score, details, postId);
    } else {
        QueuedLeaderboardRequest request;
        request.name = name;
        request.isUpload = true;
        request.score = score;
        request.method = method;
        request.postId = postId;
        request.details = std::move(details);
        g_Queue.push_front(std::move(request));
    }
    ++g_NextPostId;
    return postId;
}

int32_t Steam_DownloadScores(const char* rawName, int32_t requestType, int32_t rangeStart, int32_t rangeEnd)
{
    if (!StatsLoggedOn()) {
        DebugConsole->Output("Download scores failed: must be logged on\n");
        return -1;
    }
    if (Stats() == nullptr) return -1;
    // The record is made before the board is looked up, so the game gets an id to wait on even if
    // the request has to be queued.
    auto* record =
        new HTTP_REQ_CONTEXT(nullptr, 0, DownloadResult, DownloadCleanup, new LeaderboardDownloadData(), true);
    const int32_t id = record->m_id;
    // Registered before anything is sent or queued, because both paths find the record again only
    // through this map.
    g_Downloads[id] = record;
    const std::string name = BoardName(rawName);
    if (const SteamLeaderboard_t handle = LookUpForUse(name)) {
        SendDownload(handle, requestType, rangeStart, rangeEnd, id);
    } else {
        QueuedLeaderboardRequest request;
        request.name = name;
        request.requestType = requestType;
        request.rangeStart = rangeStart;
        request.rangeEnd = rangeEnd;
        request.requestId = id;
        g_Queue.push_front(std::move(request));
    }
    return id;
}
