// Workshop items. Every result holder carries the request id its call
// answered and posts one map; the client's notices about this app's items are
// posted as they come.

#include "runner/steam/steam_ugc.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/data/ds_tables.h"
#include "runner/steam/steam_layer.h"

namespace {

// Gives the game its Workshop functions: queries, item creation and updates, subscriptions,
// downloads and install state. A function that starts an asynchronous call takes a request id,
// returns it at once and leaves a heap holder behind, which later posts a map with the same "id".
// Queries are created, given their options and then sent; updates are started, filled by the
// setters and then submitted. The standing notices live in g_Callbacks from Steam_UGC_Init to
// Steam_UGC_Shutdown. Folders of installed items are put on the reading list at start-up, on an
// install notice and when the game asks for install info.
constexpr uint32_t kStateLegacy = 2;
constexpr uint32_t kStateInstalled = 4;
// The state values are bits of one mask and can be set together: an installed item that needs an
// update has 4 + 8 = 12.
constexpr uint32_t kStateNeedsUpdate = 8;
constexpr uint32_t kStateDownloading = 16;
constexpr uint32_t kStateDownloadPending = 32;

// Read afresh on each use, because the pointer is null whenever the layer is down or the client
// gave no such interface.
ISteamUGC* Ugc() { return Steam_Interfaces().ugc; }
ISteamRemoteStorage* UgcRemote() { return Steam_Interfaces().remoteStorage; }

// An install folder the client reports is added to the reading paths only
// when it is an absolute path with no ".." part.
bool PlausibleFolder(const std::string& folder)
{
    if (folder.empty() || folder[0] != '/') return false;
    size_t start = 0;
    // Walks the parts between slashes. The bound includes size() so that an empty last part is
    // still visited; after the last part start is size() + 1, which ends the loop before find or
    // compare could get a position out of range.
    while (start <= folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string::npos) end = folder.size();
        // Only a whole part counts: "/a/../b" is refused at its third part, while "/a/..b" passes
        // because that part has three characters.
        if (folder.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// Lets the game read files from an installed item's folder. It returns quietly when the item has
// no install info, when the folder is not plausible or when it is already listed, so it can be
// called again for the same item.
void AddItemFolder(PublishedFileId_t item)
{
    ISteamUGC* ugc = Ugc();
    if (ugc == nullptr) return;
    const uint32_t state = ugc->GetItemState(item);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char buffer[1024] = {};
    if (!ugc->GetItemInstallInfo(item, &size, buffer, sizeof buffer, &stamp)) return;
    // One byte less than the buffer, which leaves the last byte out even if the client filled it
    // all.
    std::string folder = Steam_Text(buffer, sizeof buffer - 1);
    // For a legacy item the client reports the path of a file and not a folder, so the directory
    // holding it is used. A null answer becomes an empty text, which PlausibleFolder refuses.
    if ((state & kStateLegacy) != 0) {
        char* dir = File_ExtractDir(folder.c_str());
        folder = dir != nullptr ? dir : "";
        MemoryManager_Free(dir);
    }
    if (!PlausibleFolder(folder)) return;
    // The same item can arrive from start-up, from a notice and from Steam_UGC_GetItemInstallInfo;
    // the test keeps its folder from being listed twice.
    if (LoadSave_IsListedPrefix(LoadSaveList::Reading, folder.c_str())) return;
    DebugConsole->Output("Adding Workshop Item to whitelist: %s\n", folder.c_str());
    LoadSave_AddListedPath(LoadSaveList::Reading, folder.c_str(), true);
}

// Posts a notice the game did not ask for, so the map has no "id" key.
void PostItemNotice(const char* eventType, PublishedFileId_t item)
{
    const int32_t map = DS_MapCreate();
    DS_MapAddString(map, "event_type", eventType);
    // File ids have 64 bits; a double would round values above 2^53, so they are stored as int64.
    DS_MapAddInt64(map, "published_file_id", static_cast<int64_t>(item));
    Steam_PostEvent(map);
}

// Receives the standing notices. Its members register themselves when the object is built and
// unregister when it is destroyed, so its lifetime is the period in which notices arrive.
class CUGCCallbacks {
public:
    void OnSubscribed(RemoteStoragePublishedFileSubscribed_t* notice)
    {
        // Notices can concern other apps of the same user; those are dropped here and in the two
        // handlers below.
        if (notice->m_nAppID != Steam_RunningAppId()) return;
        // The log shows only the low 32 bits of the id, so 4294967297 (2^32 + 1) appears as 1; the
        // event carries the full value.
        DebugConsole->Output("Steam UGC - an item was subscribed (%ld)\n",
                             static_cast<long>(static_cast<uint32_t>(notice->m_nPublishedFileId)));
        PostItemNotice("ugc_item_subscribed", notice->m_nPublishedFileId);
    }
    void OnUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* notice)
    {
        if (notice->m_nAppID != Steam_RunningAppId()) return;
        DebugConsole->Output("Steam UGC - an item was unsubscribed (%ld)\n",
                             static_cast<long>(static_cast<uint32_t>(notice->m_nPublishedFileId)));
        PostItemNotice("ugc_item_unsubscribed", notice->m_nPublishedFileId);
    }
    void OnInstalled(ItemInstalled_t* notice)
    {
        if (notice->m_unAppID != Steam_RunningAppId()) return;
        DebugConsole->Output("SteamUGC - an item was installed (%x)\n",
                             static_cast<uint32_t>(notice->m_nPublishedFileId));
        // The folder is listed before the event is posted, so the game can already read the item
        // when it handles the event.
        AddItemFolder(notice->m_nPublishedFileId);
        PostItemNotice("ugc_item_installed", notice->m_nPublishedFileId);
    }

private:
    // Each holder keeps a raw pointer to this object, so the object must stay at one address while
    // they are registered.
    CCallback<CUGCCallbacks, RemoteStoragePublishedFileSubscribed_t> m_subscribed{this, &CUGCCallbacks::OnSubscribed};
    CCallback<CUGCCallbacks, RemoteStoragePublishedFileUnsubscribed_t> m_unsubscribed{
        this, &CUGCCallbacks::OnUnsubscribed};
    CCallback<CUGCCallbacks, ItemInstalled_t> m_installed{this, &CUGCCallbacks::OnInstalled};
};

// Owns the notice handlers; null before Steam_UGC_Init and after Steam_UGC_Shutdown.
std::unique_ptr<CUGCCallbacks> g_Callbacks;

// A map that starts with the call's id and event type.
int32_t ResultMap(int32_t id, const char* eventType)
{
    const int32_t map = DS_MapCreate();
    DS_MapAddInt(map, "id", id);
    DS_MapAddString(map, "event_type", eventType);
    return map;
}

// Writes one item's record into a map the caller made: an entry of the results list in QueryDone,
// the event map itself in DetailsDone.
void AddDetails(int32_t map, const SteamUGCDetails_t& d)
{
    DS_MapAddInt64(map, "published_file_id", static_cast<int64_t>(d.m_nPublishedFileId));
    DS_MapAddInt(map, "result", d.m_eResult);
    DS_MapAddInt(map, "file_type", d.m_eFileType);
    // App ids, times and counts are unsigned 32-bit values; a double holds each of them exactly,
    // while an int would turn values from 2^31 up negative.
    DS_MapAddDouble(map, "creator_app_id", d.m_nCreatorAppID);
    DS_MapAddDouble(map, "consumer_app_id", d.m_nConsumerAppID);
    // The texts are fixed arrays inside the record; each is cut one byte short of its own array's
    // size.
    DS_MapAddString(map, "title", Steam_Text(d.m_rgchTitle, sizeof d.m_rgchTitle - 1).c_str());
    DS_MapAddString(map, "description", Steam_Text(d.m_rgchDescription, sizeof d.m_rgchDescription - 1).c_str());
    DS_MapAddInt64(map, "steam_id_owner", static_cast<int64_t>(d.m_ulSteamIDOwner));
    DS_MapAddDouble(map, "time_created", d.m_rtimeCreated);
    DS_MapAddDouble(map, "time_updated", d.m_rtimeUpdated);
    DS_MapAddDouble(map, "time_added_to_user_list", d.m_rtimeAddedToUserList);
    DS_MapAddInt(map, "visibility", d.m_eVisibility);
    DS_MapAddInt(map, "banned", d.m_bBanned ? 1 : 0);
    DS_MapAddInt(map, "accepted_for_use", d.m_bAcceptedForUse ? 1 : 0);
    DS_MapAddInt(map, "tags_truncated", d.m_bTagsTruncated ? 1 : 0);
    DS_MapAddString(map, "tags", Steam_Text(d.m_rgchTags, sizeof d.m_rgchTags - 1).c_str());
    DS_MapAddInt64(map, "handle_file", static_cast<int64_t>(d.m_hFile));
    DS_MapAddInt64(map, "handle_preview_file", static_cast<int64_t>(d.m_hPreviewFile));
    DS_MapAddString(map, "filename", Steam_Text(d.m_pchFileName, sizeof d.m_pchFileName - 1).c_str());
    DS_MapAddInt(map, "file_size", d.m_nFileSize);
    DS_MapAddInt(map, "preview_file_size", d.m_nPreviewFileSize);
    DS_MapAddString(map, "url", Steam_Text(d.m_rgchURL, sizeof d.m_rgchURL - 1).c_str());
    DS_MapAddDouble(map, "votes_up", d.m_unVotesUp);
    DS_MapAddDouble(map, "votes_down", d.m_unVotesDown);
    DS_MapAddDouble(map, "score", static_cast<double>(d.m_flScore));
    DS_MapAddDouble(map, "num_children", d.m_unNumChildren);
    // The account id is the low half of the 64-bit Steam id: 4294967303 (2^32 + 7) gives 7.
    DS_MapAddDouble(map, "account_id_owner", static_cast<uint32_t>(d.m_ulSteamIDOwner));
}

// One holder per call: it builds its map from the result and deletes itself.
template <class Result>
class CUGCResultHandler final : public SteamPendingCall {
public:
    using Build = void (*)(int32_t id, Result* result, bool ioFailure);
    CUGCResultHandler(int32_t id, Build build) : m_id(id), m_build(build) {}
    // Must be called once after construction, since it ties the client's call to OnResult. A call
    // handle of 0 registers nothing, and the holder then stays in the pending list until shutdown.
    void Attach(SteamAPICall_t call) { m_result.Set(call, this, &CUGCResultHandler::OnResult); }
    void OnResult(Result* result, bool ioFailure)
    {
        m_build(m_id, result, ioFailure);
        // Must stay the last statement, as m_id, m_build and m_result go with the object.
        // CCallResult::Run has already zeroed its call, so the destructor does not unregister a
        // call that is finished.
        delete this;
    }

private:
    int32_t m_id;
    // A plain function pointer, so a build function can't capture anything and gets all it needs
    // from the id and the result.
    Build m_build;
    // Being a member, it cancels its registration when shutdown deletes the holder before the
    // result has come.
    CCallResult<CUGCResultHandler, Result> m_result;
};

// Starts the wait for one call and passes the id through, so that callers can return it directly.
// The holder is not kept here: it belongs to the pending list and ends in OnResult or at shutdown.
template <class Result>
int32_t Issue(SteamAPICall_t call, typename CUGCResultHandler<Result>::Build build, int32_t id)
{
    auto* handler = new CUGCResultHandler<Result>(id, build);
    handler->Attach(call);
    return id;
}

// The handler class names of the results, as the client's callers know them.
using CQueryUGCResultHandler = CUGCResultHandler<SteamUGCQueryCompleted_t>;
using CRequestUGCDetailsResultHandler = CUGCResultHandler<SteamUGCRequestUGCDetailsResult_t>;
using CCreateItemResultHandler = CUGCResultHandler<CreateItemResult_t>;
using CSubmitItemUpdateResultHandler = CUGCResultHandler<SubmitItemUpdateResult_t>;
using CSubscribeItemResultHandler = CUGCResultHandler<RemoteStorageSubscribePublishedFileResult_t>;
using CUnsubscribeItemResultHandler = CUGCResultHandler<RemoteStorageUnsubscribePublishedFileResult_t>;

// Turns a finished query into one event: the summary first, then a list with a map for each item
// that can be read.
void QueryDone(int32_t id, SteamUGCQueryCompleted_t* r, bool ioFailure)
{
    // A transport failure is reported as 0, which differs from k_EResultOK (1), so the game sees
    // it as a failed call.
    const int32_t result = ioFailure ? 0 : r->m_eResult;
    const int32_t map = ResultMap(id, "ugc_query");
    DS_MapAddInt(map, "result", result);
    DS_MapAddDouble(map, "num_results", r->m_unNumResultsReturned);
    DS_MapAddDouble(map, "total_matching", r->m_unTotalMatchingResults);
    DS_MapAddInt64(map, "ugc_query_handle", static_cast<int64_t>(r->m_handle));
    DS_MapAddInt(map, "cached_data", r->m_bCachedData ? 1 : 0);
    ISteamUGC* ugc = Ugc();
    // Without a success and at least one item, the map has no "results_list" key at all.
    if (result == k_EResultOK && r->m_unNumResultsReturned > 0 && ugc != nullptr) {
        const int32_t list = DS_ListCreate();
        DS_MapAddList(map, "results_list", list);
        // The record carries several large text arrays, so one heap copy serves all the items
        // instead of the stack.
        auto details = std::make_unique<SteamUGCDetails_t>();
        for (uint32_t i = 0; i < r->m_unNumResultsReturned; ++i) {
            // Cleared for each index so that no text of the previous item can remain.
            std::memset(details.get(), 0, sizeof *details);
            // An unreadable item is skipped, so the list can be shorter than "num_results": with
            // 50 returned and one unreadable it has 49 entries.
            if (!ugc->GetQueryUGCResult(r->m_handle, i, details.get())) continue;
            const int32_t entry = DS_MapCreate();
            AddDetails(entry, *details);
            DS_ListAddMap(list, entry);
        }
    }
    // The results belong to the query handle, so it is released only after the loop has read them.
    // This happens for failed queries too, and it ends the handle's use for the game.
    if (ugc != nullptr) ugc->ReleaseQueryUGCRequest(r->m_handle);
    Steam_PostEvent(map);
}

// The result code comes from the item's record itself. If it is not a success, the map holds only
// the id, the event type, the result and the cached flag.
void DetailsDone(int32_t id, SteamUGCRequestUGCDetailsResult_t* r, bool ioFailure)
{
    const int32_t result = ioFailure ? 0 : r->m_details.m_eResult;
    const int32_t map = ResultMap(id, "ugc_item_details");
    DS_MapAddInt(map, "result", result);
    DS_MapAddInt(map, "cached_data", r->m_bCachedData ? 1 : 0);
    if (result == k_EResultOK) AddDetails(map, r->m_details);
    Steam_PostEvent(map);
}

// The "published_file_id" posted here is what the game passes to Steam_UGC_StartItemUpdate to fill
// the new item.
void CreateDone(int32_t id, CreateItemResult_t* r, bool ioFailure)
{
    const int32_t map = ResultMap(id, "ugc_create_item");
    DS_MapAddInt(map, "result", ioFailure ? 0 : r->m_eResult);
    DS_MapAddInt(map, "legal_agreement_required", r->m_bUserNeedsToAcceptWorkshopLegalAgreement ? 1 : 0);
    DS_MapAddInt64(map, "published_file_id", static_cast<int64_t>(r->m_nPublishedFileId));
    Steam_PostEvent(map);
}

// The map names no item, so the game has to match the event by the request id that
// Steam_UGC_SubmitItemUpdate returned.
void SubmitDone(int32_t id, SubmitItemUpdateResult_t* r, bool ioFailure)
{
    const int32_t map = ResultMap(id, "ugc_update_item");
    DS_MapAddInt(map, "result", ioFailure ? 0 : r->m_eResult);
    DS_MapAddInt(map, "legal_agreement_required", r->m_bUserNeedsToAcceptWorkshopLegalAgreement ? 1 : 0);
    Steam_PostEvent(map);
}

// The subscribe and unsubscribe results are separate types with the same two fields read here, so
// a template serves both.
template <class Result>
void SubscriptionDone(int32_t id, Result* r, bool ioFailure, const char* eventType)
{
    const int32_t map = ResultMap(id, eventType);
    DS_MapAddInt(map, "result", ioFailure ? 0 : r->m_eResult);
    DS_MapAddInt64(map, "published_file_id", static_cast<int64_t>(r->m_nPublishedFileId));
    Steam_PostEvent(map);
}

// Fixes the event type, because a Build function takes only the id, the result and the failure
// flag.
void SubscribeDone(int32_t id, RemoteStorageSubscribePublishedFileResult_t* r, bool ioFailure)
{
    SubscriptionDone(id, r, ioFailure, "ugc_subscribe_item");
}

void UnsubscribeDone(int32_t id, RemoteStorageUnsubscribePublishedFileResult_t* r, bool ioFailure)
{
    SubscriptionDone(id, r, ioFailure, "ugc_unsubscribe_item");
}

// The download keeps the destination as the game gave it for its map.
class CUGCDownloadResultHandler final : public SteamPendingCall {
public:
    // The destination is copied, since the game's text need not outlive the call while the result
    // comes later.
    CUGCDownloadResultHandler(int32_t id, std::string destination) : m_id(id), m_destination(std::move(destination))
    {
    }
    void Attach(SteamAPICall_t call) { m_result.Set(call, this, &CUGCDownloadResultHandler::OnResult); }
    // Works like CUGCResultHandler::OnResult, but builds the map itself because it needs
    // m_destination as well; nothing may follow the delete.
    void OnResult(RemoteStorageDownloadUGCResult_t* r, bool ioFailure)
    {
        const int32_t map = ResultMap(m_id, "ugc_download");
        DS_MapAddInt(map, "result", ioFailure ? 0 : r->m_eResult);
        DS_MapAddString(map, "original_filename", Steam_Text(r->m_pchFileName, sizeof r->m_pchFileName - 1).c_str());
        DS_MapAddString(map, "dest_filename", m_destination.c_str());
        DS_MapAddInt64(map, "ugc_handle", static_cast<int64_t>(r->m_hFile));
        Steam_PostEvent(map);
        delete this;
    }

private:
    int32_t m_id;
    std::string m_destination;
    CCallResult<CUGCDownloadResultHandler, RemoteStorageDownloadUGCResult_t> m_result;
};

// Cuts the 64-bit Steam id to its low 32 bits, the form the user queries take; 0 when there is no
// user interface.
uint32_t UserAccountId()
{
    ISteamUser* user = Steam_Interfaces().user;
    return user != nullptr ? static_cast<uint32_t>(user->GetSteamID().m_steamid) : 0;
}

}  // namespace

// Called from the layer's start once the interfaces are fetched. It registers the notices, then
// lists the folders of the items the user already subscribes to.
void Steam_UGC_Init()
{
    // Done before the interface test, so the notices are registered even when the function stops
    // early.
    g_Callbacks = std::make_unique<CUGCCallbacks>();
    ISteamUser* user = Steam_Interfaces().user;
    if (user != nullptr && user->BLoggedOn()) {
        DebugConsole->Output("Logged in steam user id %ld\n", static_cast<long>(UserAccountId()));
    }
    ISteamUGC* ugc = Ugc();
    if (ugc == nullptr) {
        DebugConsole->Output("SteamUGC is NULL, stopping init\n");
        return;
    }
    const uint32_t count = ugc->GetNumSubscribedItems();
    DebugConsole->Output("Found %d subscribed items\n", static_cast<int>(count));
    if (count == 0) return;
    std::vector<PublishedFileId_t> items(count);
    // The vector has room for count ids, so the client's answer is capped to that before it is
    // used as a loop bound.
    const uint32_t got = std::min(ugc->GetSubscribedItems(items.data(), count), count);
    for (uint32_t i = 0; i < got; ++i) AddItemFolder(items[i]);
}

// Destroying the object unregisters its notices through g_SteamApi, so this has to run before the
// layer unloads the library. Pending calls are not touched here; the layer deletes them.
void Steam_UGC_Shutdown() { g_Callbacks.reset(); }

// The short form: items of the logged-on user, with 0 as the creator app and the running app as
// the consumer.
UGCQueryHandle_t Steam_UGC_CreateQueryUser(int32_t listType, int32_t matchingType, int32_t sortOrder, int32_t page)
{
    return Steam_UGC_CreateQueryUserEx(listType, matchingType, sortOrder, page, UserAccountId(), 0,
                                       Steam_RunningAppId());
}

UGCQueryHandle_t Steam_UGC_CreateQueryUserEx(int32_t listType, int32_t matchingType, int32_t sortOrder, int32_t page,
                                             uint32_t accountId, uint32_t creatorAppId, uint32_t consumerAppId)
{
    // An unsigned handle can't be negative, so -1 becomes all 64 bits set, the value Steam uses
    // for an invalid query handle.
    if (Ugc() == nullptr) return static_cast<UGCQueryHandle_t>(-1);
    // The client takes the account first and the page last, unlike this function's own parameter
    // order.
    return Ugc()->CreateQueryUserUGCRequest(accountId, listType, matchingType, sortOrder, creatorAppId, consumerAppId,
                                            static_cast<uint32_t>(page));
}

UGCQueryHandle_t Steam_UGC_CreateQueryAll(int32_t queryType, int32_t matchingType, int32_t page)
{
    return Steam_UGC_CreateQueryAllEx(queryType, matchingType, page, 0, Steam_RunningAppId());
}

UGCQueryHandle_t Steam_UGC_CreateQueryAllEx(int32_t queryType, int32_t matchingType, int32_t page,
                                            uint32_t creatorAppId, uint32_t consumerAppId)
{
    if (Ugc() == nullptr) return static_cast<UGCQueryHandle_t>(-1);
    return Ugc()->CreateQueryAllUGCRequest(queryType, matchingType, creatorAppId, consumerAppId,
                                           static_cast<uint32_t>(page));
}

// Handles the options that carry a text; a numeric option falls to the default and gives 0. The
// answer is 1 only when the client accepted the setting, so 0 can also mean no interface or a null
// text.
int32_t Steam_UGC_SetQueryText(UGCQueryHandle_t query, SteamQueryOption option, const char* text)
{
    ISteamUGC* ugc = Ugc();
    if (ugc == nullptr || text == nullptr) return 0;
    switch (option) {
    case SteamQueryOption::CloudFileNameFilter: return ugc->SetCloudFileNameFilter(query, text) ? 1 : 0;
    case SteamQueryOption::SearchText: return ugc->SetSearchText(query, text) ? 1 : 0;
    case SteamQueryOption::AddRequiredTag: return ugc->AddRequiredTag(query, text) ? 1 : 0;
    case SteamQueryOption::AddExcludedTag: return ugc->AddExcludedTag(query, text) ? 1 : 0;
    default: return 0;
    }
}

// The numeric counterpart of Steam_UGC_SetQueryText. For the switches any value but 0 means on;
// the day count and the cache age are passed on as numbers.
int32_t Steam_UGC_SetQueryNumber(UGCQueryHandle_t query, SteamQueryOption option, int32_t value)
{
    ISteamUGC* ugc = Ugc();
    if (ugc == nullptr) return 0;
    switch (option) {
    case SteamQueryOption::MatchAnyTag: return ugc->SetMatchAnyTag(query, value != 0) ? 1 : 0;
    case SteamQueryOption::RankedByTrendDays:
        return ugc->SetRankedByTrendDays(query, static_cast<uint32_t>(value)) ? 1 : 0;
    case SteamQueryOption::ReturnLongDescription: return ugc->SetReturnLongDescription(query, value != 0) ? 1 : 0;
    case SteamQueryOption::ReturnTotalOnly: return ugc->SetReturnTotalOnly(query, value != 0) ? 1 : 0;
    case SteamQueryOption::AllowCachedResponse:
        return ugc->SetAllowCachedResponse(query, static_cast<uint32_t>(value)) ? 1 : 0;
    default: return 0;
    }
}

// Options have to be set before this call. The query handle should not be used after the result
// event, because QueryDone releases it.
int32_t Steam_UGC_SendQuery(UGCQueryHandle_t query)
{
    if (Ugc() == nullptr) return -1;
    // Taken only after the interface test, so a refused call returns -1 without using up a number.
    const int32_t id = Steam_TakeRequestId();
    return Issue<SteamUGCQueryCompleted_t>(Ugc()->SendQueryUGCRequest(query), QueryDone, id);
}

int32_t Steam_UGC_RequestItemDetails(PublishedFileId_t item, uint32_t maxAgeSeconds)
{
    if (Ugc() == nullptr) return -1;
    const int32_t id = Steam_TakeRequestId();
    // DetailsDone posts the answer as "ugc_item_details"; no query handle is involved, so there is
    // nothing to release.
    return Issue<SteamUGCRequestUGCDetailsResult_t>(Ugc()->RequestUGCDetails(item, maxAgeSeconds), DetailsDone, id);
}

int32_t Steam_UGC_CreateItem(AppId_t consumerAppId, int32_t fileType)
{
    if (Ugc() == nullptr) return -1;
    const int32_t id = Steam_TakeRequestId();
    return Issue<CreateItemResult_t>(Ugc()->CreateItem(consumerAppId, fileType), CreateDone, id);
}

// Opens an update whose handle the setters below fill in. Nothing reaches the Workshop until
// Steam_UGC_SubmitItemUpdate is called with that handle.
UGCUpdateHandle_t Steam_UGC_StartItemUpdate(AppId_t consumerAppId, PublishedFileId_t item)
{
    if (Ugc() == nullptr) return static_cast<UGCUpdateHandle_t>(-1);
    return Ugc()->StartItemUpdate(consumerAppId, item);
}

int32_t Steam_UGC_SetItemTitle(UGCUpdateHandle_t update, const char* title)
{
    // The conditional binds more loosely than &&, so a missing interface, a null title and a
    // refusal by the client all give 0.
    return Ugc() != nullptr && title != nullptr && Ugc()->SetItemTitle(update, title) ? 1 : 0;
}

int32_t Steam_UGC_SetItemDescription(UGCUpdateHandle_t update, const char* description)
{
    return Ugc() != nullptr && description != nullptr && Ugc()->SetItemDescription(update, description) ? 1 : 0;
}

int32_t Steam_UGC_SetItemVisibility(UGCUpdateHandle_t update, int32_t visibility)
{
    return Ugc() != nullptr && Ugc()->SetItemVisibility(update, visibility) ? 1 : 0;
}

// An empty list is refused with 0, so this function can't be used to clear an item's tags.
int32_t Steam_UGC_SetItemTags(UGCUpdateHandle_t update, const std::vector<std::string>& tags)
{
    if (Ugc() == nullptr || tags.empty()) return 0;
    std::vector<const char*> texts;
    // Only pointers are collected; they refer to the caller's strings, which stay alive for the
    // whole call.
    for (const std::string& tag : tags) texts.push_back(tag.c_str());
    const SteamParamStringArray_t array{texts.data(), static_cast<int32_t>(texts.size())};
    return Ugc()->SetItemTags(update, &array) ? 1 : 0;
}

// Looks for the folder in the save area first and in the game's bundle second, so a folder present
// in both is taken from the save area. The client gets the resolved path, not the name the game
// gave.
int32_t Steam_UGC_SetItemContent(UGCUpdateHandle_t update, const char* folderName)
{
    if (Ugc() == nullptr || folderName == nullptr) return 0;
    std::string path = LoadSave_SaveFileName(folderName);
    if (path.empty() || !File_DirectoryExists(path.c_str())) {
        path = LoadSave_BundleFileName(folderName);
        if (path.empty() || !File_DirectoryExists(path.c_str())) {
            DebugConsole->Output("ERROR:failed to find content directory %s\n", folderName);
            return 0;
        }
    }
    DebugConsole->Output("Found content directory: %s\n", path.c_str());
    const int32_t answer = Ugc()->SetItemContent(update, path.c_str()) ? 1 : 0;
    DebugConsole->Output("SetItemContent result=%d\n", answer);
    return answer;
}

// Searches in the same order as Steam_UGC_SetItemContent, but for a file. The path stays empty
// when neither place has it, and that one test then covers both misses.
int32_t Steam_UGC_SetItemPreview(UGCUpdateHandle_t update, const char* fileName)
{
    if (Ugc() == nullptr || fileName == nullptr) return 0;
    std::string path;
    if (LoadSave_SaveFileExists(fileName)) path = LoadSave_SaveFileName(fileName);
    else if (LoadSave_BundleFileExists(fileName)) path = LoadSave_BundleFileName(fileName);
    if (path.empty()) {
        DebugConsole->Output("ERROR:failed to find preview file %s\n", fileName);
        return 0;
    }
    DebugConsole->Output("found preview file: %s\n", path.c_str());
    const int32_t answer = Ugc()->SetItemPreview(update, path.c_str()) ? 1 : 0;
    DebugConsole->Output("SetItemPreview result=%d\n", answer);
    return answer;
}

// Ends the sequence begun by Steam_UGC_StartItemUpdate. The change note goes to the client as
// given, without a null test.
int32_t Steam_UGC_SubmitItemUpdate(UGCUpdateHandle_t update, const char* changeNote)
{
    if (Ugc() == nullptr) return -1;
    const int32_t id = Steam_TakeRequestId();
    return Issue<SubmitItemUpdateResult_t>(Ugc()->SubmitItemUpdate(update, changeNote), SubmitDone, id);
}

// Answers 1 whenever the interface exists, whatever the status is; a negative map index only skips
// the report.
int32_t Steam_UGC_GetItemUpdateProgress(UGCUpdateHandle_t update, int32_t mapIndex)
{
    if (Ugc() == nullptr) return 0;
    uint64_t processed = 0;
    uint64_t total = 0;
    const int32_t status = Ugc()->GetItemUpdateProgress(update, &processed, &total);
    if (mapIndex >= 0) {
        static constexpr const char* kStatus[] = {"Invalid",          "PreparingConfig",      "PreparingContent",
                                                  "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
        // Emptied first, so that a map polled repeatedly holds just the latest values.
        DS_MapClear(mapIndex);
        DS_MapAddInt(mapIndex, "status_code", status);
        // The status is an index into kStatus and is checked against its six entries: 3 gives
        // "UploadingContent", 6 gives "unknown".
        DS_MapAddString(mapIndex, "status_string", status >= 0 && status <= 5 ? kStatus[status] : "unknown");
        DS_MapAddDouble(mapIndex, "bytes_processed", static_cast<double>(processed));
        DS_MapAddDouble(mapIndex, "bytes_total", static_cast<double>(total));
    }
    return 1;
}

int32_t Steam_UGC_SubscribeItem(PublishedFileId_t item)
{
    if (Ugc() == nullptr) return -1;
    const int32_t id = Steam_TakeRequestId();
    // The outcome comes later as "ugc_subscribe_item". The standing notice for a subscription is a
    // separate event without an id.
    return Issue<RemoteStorageSubscribePublishedFileResult_t>(Ugc()->SubscribeItem(item), SubscribeDone, id);
}

int32_t Steam_UGC_UnsubscribeItem(PublishedFileId_t item)
{
    if (Ugc() == nullptr) return -1;
    const int32_t id = Steam_TakeRequestId();
    return Issue<RemoteStorageUnsubscribePublishedFileResult_t>(Ugc()->UnsubscribeItem(item), UnsubscribeDone, id);
}

int32_t Steam_UGC_NumSubscribedItems()
{
    return Ugc() != nullptr ? static_cast<int32_t>(Ugc()->GetNumSubscribedItems()) : 0;
}

// Replaces the list's content with the subscribed item ids and returns how many were added.
// Without an interface the list is left as it was; with no subscriptions it is emptied.
int32_t Steam_UGC_GetSubscribedItems(int32_t listIndex)
{
    if (listIndex < 0 || Ugc() == nullptr) return 0;
    DS_ListClear(listIndex);
    const uint32_t count = Ugc()->GetNumSubscribedItems();
    if (count == 0) return 0;
    std::vector<PublishedFileId_t> items(count);
    const uint32_t got = std::min(Ugc()->GetSubscribedItems(items.data(), count), count);
    for (uint32_t i = 0; i < got; ++i) DS_ListAddInt64(listIndex, static_cast<int64_t>(items[i]));
    return static_cast<int32_t>(got);
}

// Reports where an item is installed and also makes its folder readable, even when the caller
// passes no map (a negative index).
int32_t Steam_UGC_GetItemInstallInfo(PublishedFileId_t item, int32_t mapIndex)
{
    ISteamUGC* ugc = Ugc();
    if (ugc == nullptr) return 0;
    const uint32_t state = ugc->GetItemState(item);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[512] = {};
    const bool available = ugc->GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp);
    if (mapIndex >= 0) {
        // Cleared even when there is no install info, so the game finds an empty map and not the
        // data of an earlier item.
        DS_MapClear(mapIndex);
        if (available) {
            DS_MapAddDouble(mapIndex, "size_on_disk", static_cast<double>(size));
            DS_MapAddInt(mapIndex, "legacy_item", (state & kStateLegacy) != 0 ? 1 : 0);
            // This is the path as the client reports it; for a legacy item it is not reduced to
            // its directory as AddItemFolder does.
            DS_MapAddString(mapIndex, "folder", Steam_Text(folder, sizeof folder - 1).c_str());
        }
    }
    if (!available) return 0;
    AddItemFolder(item);
    return 1;
}

// The answer and the map depend on the download info: if the client has none, the map is left
// empty and the state flags are not reported either.
int32_t Steam_UGC_GetItemUpdateInfo(PublishedFileId_t item, int32_t mapIndex)
{
    ISteamUGC* ugc = Ugc();
    if (ugc == nullptr) return 0;
    uint64_t downloaded = 0;
    uint64_t total = 0;
    const bool available = ugc->GetItemDownloadInfo(item, &downloaded, &total);
    const uint32_t state = ugc->GetItemState(item);
    if (mapIndex >= 0) {
        DS_MapClear(mapIndex);
        if (available) {
            // Turns one bit of the state into 1 or 0: a state of 12 gives 1 for needs_update and
            // is_installed and 0 for the other flags.
            auto flag = [state](uint32_t bit) { return (state & bit) != 0 ? 1 : 0; };
            DS_MapAddInt(mapIndex, "needs_update", flag(kStateNeedsUpdate));
            DS_MapAddInt(mapIndex, "is_downloading", flag(kStateDownloading));
            DS_MapAddDouble(mapIndex, "bytes_downloaded", static_cast<double>(downloaded));
            DS_MapAddDouble(mapIndex, "bytes_total", static_cast<double>(total));
            DS_MapAddInt(mapIndex, "is_legacy", flag(kStateLegacy));
            DS_MapAddInt(mapIndex, "is_download_pending", flag(kStateDownloadPending));
            DS_MapAddInt(mapIndex, "is_installed", flag(kStateInstalled));
        }
    }
    return available ? 1 : 0;
}

// Uses the remote storage interface, not the Workshop one, so it tests UgcRemote(). The result is
// posted as "ugc_download" under the returned id.
int32_t Steam_UGC_Download(UGCHandle_t content, const char* destination)
{
    if (UgcRemote() == nullptr || destination == nullptr) return -1;
    // The save area's own resolver keeps the location inside it.
    const std::string location = LoadSave_SaveFileName(destination);
    // An empty location means the resolver refused the name; nothing is started then and no
    // request id is taken.
    if (location.empty()) {
        DebugConsole->Output("steam_ugc_download: refused destination %s\n", destination);
        return -1;
    }
    const int32_t id = Steam_TakeRequestId();
    // The holder keeps the game's own name, cut to 1023 bytes, while the client writes to the
    // resolved location; the event thus shows the name the game knows.
    auto* handler = new CUGCDownloadResultHandler(id, Steam_Text(destination, 1023));
    handler->Attach(UgcRemote()->UGCDownloadToLocation(content, location.c_str(), 0));
    return id;
}
