/*
 * Describes how calls and data cross between the runner and a library loaded at run time. The
 * function types at the end fit addresses looked up by name; SteamClient_t yields the client
 * object, whose accessors turn handles and a version text into an untyped pointer, to be cast to
 * the matching interface class. Slow requests return a SteamAPICall_t, and their answer reaches
 * the Run of a CCallbackBase holder as a pointer to a packed structure while callbacks are being
 * pumped. Changing the order or width of members breaks this agreement without a compile error.
 */
#pragma once
// The binary face of the Steam client library as the runner calls it: the
// flat entry points, the client object and the interfaces it hands out, the
// callback holder base the client calls back through, and the result
// structures it delivers. Everything here is laid out as the client's own
// Linux build expects (the Itanium C++ ABI for the virtual tables, result
// structures packed to 4 bytes). A virtual table lists its slots in the
// client's order up to the last one the runner calls; slots the runner never
// calls are kept as placeholders so the later ones land where the client has
// them.
//
// The client is not part of this system: the player installs it. The runner
// finds it at run time (steam_library.h), and the tests build a small library
// of their own with the same face.

#include <cstdint>

using HSteamUser = int32_t;
using HSteamPipe = int32_t;
using SteamAPICall_t = uint64_t;
using AppId_t = uint32_t;
using AccountID_t = uint32_t;
using PublishedFileId_t = uint64_t;
using UGCHandle_t = uint64_t;
using UGCQueryHandle_t = uint64_t;
using UGCUpdateHandle_t = uint64_t;
using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using ScreenshotHandle = uint32_t;
using EResult = int32_t;

// Success is 1, not 0, so a zeroed structure does not read as success and a result must be
// compared with this, not tested for being non-zero.
inline constexpr EResult k_EResultOK = 1;
inline constexpr EResult k_EResultInvalidParam = 8;

// A user's 64-bit id; passed and returned in a register like the plain number.
struct CSteamID {
    // Keep the struct trivially copyable: with a copy constructor or destructor of its own, the
    // ABI would pass it by hidden address and calls taking an id would no longer match.
    uint64_t m_steamid;
};

using SteamAPIWarningMessageHook_t = void (*)(int severity, const char* text);

// A list of texts handed to the client (tags).
struct SteamParamStringArray_t {
    // An array of m_nNumStrings pointers; the count sets its end, not a closing null. The struct
    // owns nothing, so the array and texts must live through the call they are passed to.
    const char** m_ppStrings;
    int32_t m_nNumStrings;
};

// ---- Callback holders --------------------------------------------------------

// The client calls a registered holder through these three slots; it reads
// the flags and the callback identifier directly.
class CCallbackBase {
public:
    // Declaring the copy constructor below suppresses the implicit default one, which derived
    // holders need.
    CCallbackBase() = default;
    // Registration hands the client this object's address. A copy would carry the registered flag
    // without being known to the client, and a moved holder would leave it with a stale pointer.
    CCallbackBase(const CCallbackBase&) = delete;
    CCallbackBase& operator=(const CCallbackBase&) = delete;
    // The form for plain callbacks. param points to the structure whose k_iCallback the holder was
    // registered with; copy out what must outlast the call.
    virtual void Run(void* param) = 0;
    // The form for call results. call is the number the request returned, which lets a holder tell
    // its answer from another's; with ioFailure set, the contents of param are not to be relied
    // on.
    virtual void Run(void* param, bool ioFailure, SteamAPICall_t call) = 0;
    // Has to be the sizeof of the packed structure the holder expects: 12 for UserStatsStored_t,
    // where natural alignment would give 16.
    virtual int GetCallbackSizeBytes() = 0;
    int GetICallback() const { return m_iCallback; }

    static constexpr uint8_t k_ECallbackFlagsRegistered = 0x01;
    // The position matters here, not just the name: behind an 8-byte table pointer the flags are
    // at offset 8 and, after three bytes of padding, the identifier is at 12.
    uint8_t m_nCallbackFlags = 0;
    int m_iCallback = 0;

protected:
    // Not virtual, because a virtual destructor would add entries to the table. Being protected,
    // it also stops outside code from deleting a holder through a base pointer.
    ~CCallbackBase() = default;
};

// ---- Interfaces --------------------------------------------------------------

// Slots the runner never calls. Their bodies never run: the client supplies
// the table.
#define ZB_STEAM_UNUSED_SLOT(name) \
    virtual void name() {}

// The compiler calls by slot number, not by name: counting from 0, GetSteamID is entry 2. As with
// the other interfaces, the object belongs to the client and is not to be deleted by the runner.
class ISteamUser {
public:
    virtual HSteamUser GetHSteamUser() = 0;
    virtual bool BLoggedOn() = 0;
    virtual CSteamID GetSteamID() = 0;
};

class ISteamFriends {
public:
    virtual const char* GetPersonaName() = 0;
    // Six placeholders take slots 1 to 6 and put GetFriendPersonaName on slot 7. Their empty
    // signatures do no harm, since a slot holds one address whatever the function takes.
    ZB_STEAM_UNUSED_SLOT(SetPersonaName)
    ZB_STEAM_UNUSED_SLOT(GetPersonaState)
    ZB_STEAM_UNUSED_SLOT(GetFriendCount)
    ZB_STEAM_UNUSED_SLOT(GetFriendByIndex)
    ZB_STEAM_UNUSED_SLOT(GetFriendRelationship)
    ZB_STEAM_UNUSED_SLOT(GetFriendPersonaState)
    virtual const char* GetFriendPersonaName(CSteamID user) = 0;
    // Twenty placeholders, slots 8 to 27, so ActivateGameOverlay is slot 28. Dropping one would
    // send the overlay calls to their neighbours.
    ZB_STEAM_UNUSED_SLOT(GetFriendGamePlayed)
    ZB_STEAM_UNUSED_SLOT(GetFriendPersonaNameHistory)
    ZB_STEAM_UNUSED_SLOT(GetFriendSteamLevel)
    ZB_STEAM_UNUSED_SLOT(GetPlayerNickname)
    ZB_STEAM_UNUSED_SLOT(GetFriendsGroupCount)
    ZB_STEAM_UNUSED_SLOT(GetFriendsGroupIDByIndex)
    ZB_STEAM_UNUSED_SLOT(GetFriendsGroupName)
    ZB_STEAM_UNUSED_SLOT(GetFriendsGroupMembersCount)
    ZB_STEAM_UNUSED_SLOT(GetFriendsGroupMembersList)
    ZB_STEAM_UNUSED_SLOT(HasFriend)
    ZB_STEAM_UNUSED_SLOT(GetClanCount)
    ZB_STEAM_UNUSED_SLOT(GetClanByIndex)
    ZB_STEAM_UNUSED_SLOT(GetClanName)
    ZB_STEAM_UNUSED_SLOT(GetClanTag)
    ZB_STEAM_UNUSED_SLOT(GetClanActivityCounts)
    ZB_STEAM_UNUSED_SLOT(DownloadClanActivityCounts)
    ZB_STEAM_UNUSED_SLOT(GetFriendCountFromSource)
    ZB_STEAM_UNUSED_SLOT(GetFriendFromSourceByIndex)
    ZB_STEAM_UNUSED_SLOT(IsUserInSource)
    ZB_STEAM_UNUSED_SLOT(SetInGameVoiceSpeaking)
    virtual void ActivateGameOverlay(const char* dialog) = 0;
    virtual void ActivateGameOverlayToUser(const char* dialog, CSteamID user) = 0;
    virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
    virtual void ActivateGameOverlayToStore(AppId_t app, int32_t flag) = 0;
    // Slots 32 to 36, with RequestUserInformation on 37. A true result from that call means the
    // data is still being fetched; false means it is already there.
    ZB_STEAM_UNUSED_SLOT(SetPlayedWith)
    ZB_STEAM_UNUSED_SLOT(ActivateGameOverlayInviteDialog)
    ZB_STEAM_UNUSED_SLOT(GetSmallFriendAvatar)
    ZB_STEAM_UNUSED_SLOT(GetMediumFriendAvatar)
    ZB_STEAM_UNUSED_SLOT(GetLargeFriendAvatar)
    virtual bool RequestUserInformation(CSteamID user, bool nameOnly) = 0;
};

class ISteamUtils {
public:
    // Nine placeholders, slots 0 to 8, put GetAppID on slot 9.
    ZB_STEAM_UNUSED_SLOT(GetSecondsSinceAppActive)
    ZB_STEAM_UNUSED_SLOT(GetSecondsSinceComputerActive)
    ZB_STEAM_UNUSED_SLOT(GetConnectedUniverse)
    ZB_STEAM_UNUSED_SLOT(GetServerRealTime)
    ZB_STEAM_UNUSED_SLOT(GetIPCountry)
    ZB_STEAM_UNUSED_SLOT(GetImageSize)
    ZB_STEAM_UNUSED_SLOT(GetImageRGBA)
    ZB_STEAM_UNUSED_SLOT(GetCSERIPPort)
    ZB_STEAM_UNUSED_SLOT(GetCurrentBatteryPower)
    virtual AppId_t GetAppID() = 0;
    // Slots 10 to 16, which puts IsOverlayEnabled on 17.
    ZB_STEAM_UNUSED_SLOT(SetOverlayNotificationPosition)
    ZB_STEAM_UNUSED_SLOT(IsAPICallCompleted)
    ZB_STEAM_UNUSED_SLOT(GetAPICallFailureReason)
    ZB_STEAM_UNUSED_SLOT(GetAPICallResult)
    ZB_STEAM_UNUSED_SLOT(RunFrame)
    ZB_STEAM_UNUSED_SLOT(GetIPCCallCount)
    ZB_STEAM_UNUSED_SLOT(SetWarningMessageHook)
    virtual bool IsOverlayEnabled() = 0;
};

// A pointer parameter needs no more than the name. The full definition stays below, inside the
// packed region, because its layout depends on it.
struct LeaderboardEntry_t;

class ISteamUserStats {
public:
    // Starts a fetch; the values are ready once UserStatsReceived_t reports success, not when this
    // returns.
    virtual bool RequestCurrentStats() = 0;
    // Under the Itanium ABI overloads take slots in the order declared, so the integer form is 1
    // and the float form 2. Swapped, the client would write integer bits into a float.
    virtual bool GetStat(const char* name, int32_t* data) = 0;
    virtual bool GetStat(const char* name, float* data) = 0;
    // The same pair again on slots 3 and 4, integer first.
    virtual bool SetStat(const char* name, int32_t data) = 0;
    virtual bool SetStat(const char* name, float data) = 0;
    // The session count is a float but the length a double; giving them the same width would
    // change how the arguments are passed.
    virtual bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool ClearAchievement(const char* name) = 0;
    // Slot 9, ahead of StoreStats on 10. SetStat and the achievement setters change values
    // locally; StoreStats sends them off and is answered by UserStatsStored_t.
    ZB_STEAM_UNUSED_SLOT(GetAchievementAndUnlockTime)
    virtual bool StoreStats() = 0;
    // Ten placeholders, slots 11 to 20, before ResetAllStats on 21.
    ZB_STEAM_UNUSED_SLOT(GetAchievementIcon)
    ZB_STEAM_UNUSED_SLOT(GetAchievementDisplayAttribute)
    ZB_STEAM_UNUSED_SLOT(IndicateAchievementProgress)
    ZB_STEAM_UNUSED_SLOT(GetNumAchievements)
    ZB_STEAM_UNUSED_SLOT(GetAchievementName)
    ZB_STEAM_UNUSED_SLOT(RequestUserStats)
    ZB_STEAM_UNUSED_SLOT(GetUserStatInt)
    ZB_STEAM_UNUSED_SLOT(GetUserStatFloat)
    ZB_STEAM_UNUSED_SLOT(GetUserAchievement)
    ZB_STEAM_UNUSED_SLOT(GetUserAchievementAndUnlockTime)
    virtual bool ResetAllStats(bool achievementsToo) = 0;
    // Like FindLeaderboard, it returns a call number, not a board: the board handle comes later in
    // LeaderboardFindResult_t.
    virtual SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
    virtual SteamAPICall_t FindLeaderboard(const char* name) = 0;
    virtual const char* GetLeaderboardName(SteamLeaderboard_t board) = 0;
    // Slots 25 to 27, so the download request is on 28. Its answer is
    // LeaderboardScoresDownloaded_t.
    ZB_STEAM_UNUSED_SLOT(GetLeaderboardEntryCount)
    ZB_STEAM_UNUSED_SLOT(GetLeaderboardSortMethod)
    ZB_STEAM_UNUSED_SLOT(GetLeaderboardDisplayType)
    virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int32_t request, int rangeStart,
                                                      int rangeEnd) = 0;
    // Slot 29. The reader after it takes the entries handle and an index below m_cEntryCount from
    // the download's answer, and writes at most detailsMax numbers to details.
    ZB_STEAM_UNUSED_SLOT(DownloadLeaderboardEntriesForUsers)
    virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int index, LeaderboardEntry_t* entry,
                                               int32_t* details, int detailsMax) = 0;
    // Answered by LeaderboardScoreUploaded_t. detailCount is the number of int32_t values in
    // details, not their bytes.
    virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int32_t method, int32_t score,
                                                  const int32_t* details, int detailCount) = 0;
};

class ISteamApps {
public:
    // Slots 0 to 3; the two language calls follow on 4 and 5.
    ZB_STEAM_UNUSED_SLOT(BIsSubscribed)
    ZB_STEAM_UNUSED_SLOT(BIsLowViolence)
    ZB_STEAM_UNUSED_SLOT(BIsCybercafe)
    ZB_STEAM_UNUSED_SLOT(BIsVACBanned)
    virtual const char* GetCurrentGameLanguage() = 0;
    virtual const char* GetAvailableGameLanguages() = 0;
};

class ISteamRemoteStorage {
public:
    virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
    // size is the room in data; the result is the number of bytes actually read, which may be
    // less.
    virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
    // Slots 2 to 4, so FileForget is on 5.
    ZB_STEAM_UNUSED_SLOT(FileWriteAsync)
    ZB_STEAM_UNUSED_SLOT(FileReadAsync)
    ZB_STEAM_UNUSED_SLOT(FileReadAsyncComplete)
    virtual bool FileForget(const char* name) = 0;
    virtual bool FileDelete(const char* name) = 0;
    // Completes with RemoteStorageFileShareResult_t, which carries the handle of the shared
    // content.
    virtual SteamAPICall_t FileShare(const char* name) = 0;
    virtual bool SetSyncPlatforms(const char* name, uint32_t platforms) = 0;
    // Slots 9 to 12, which puts FileExists on 13.
    ZB_STEAM_UNUSED_SLOT(FileWriteStreamOpen)
    ZB_STEAM_UNUSED_SLOT(FileWriteStreamWriteChunk)
    ZB_STEAM_UNUSED_SLOT(FileWriteStreamClose)
    ZB_STEAM_UNUSED_SLOT(FileWriteStreamCancel)
    virtual bool FileExists(const char* name) = 0;
    virtual bool FilePersisted(const char* name) = 0;
    virtual int32_t GetFileSize(const char* name) = 0;
    // Slots 16 to 19 lead to GetQuota on 20, whose two outputs are 32-bit here; pointing it at
    // other widths would misread the quota.
    ZB_STEAM_UNUSED_SLOT(GetFileTimestamp)
    ZB_STEAM_UNUSED_SLOT(GetSyncPlatforms)
    ZB_STEAM_UNUSED_SLOT(GetFileCount)
    ZB_STEAM_UNUSED_SLOT(GetFileNameAndSize)
    virtual bool GetQuota(int32_t* totalBytes, int32_t* availableBytes) = 0;
    virtual bool IsCloudEnabledForAccount() = 0;
    virtual bool IsCloudEnabledForApp() = 0;
    // Seven placeholders, slots 23 to 29, put PublishWorkshopFile on 30;
    // RemoteStoragePublishFileResult_t answers it.
    ZB_STEAM_UNUSED_SLOT(SetCloudEnabledForApp)
    ZB_STEAM_UNUSED_SLOT(UGCDownload)
    ZB_STEAM_UNUSED_SLOT(GetUGCDownloadProgress)
    ZB_STEAM_UNUSED_SLOT(GetUGCDetails)
    ZB_STEAM_UNUSED_SLOT(UGCRead)
    ZB_STEAM_UNUSED_SLOT(GetCachedUGCCount)
    ZB_STEAM_UNUSED_SLOT(GetCachedUGCHandle)
    virtual SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, AppId_t app, const char* title,
                                               const char* description, int32_t visibility,
                                               SteamParamStringArray_t* tags, int32_t fileType) = 0;
    // The longest gap: 23 placeholders, slots 31 to 53, for the one call on 54. That download is
    // answered by RemoteStorageDownloadUGCResult_t.
    ZB_STEAM_UNUSED_SLOT(CreatePublishedFileUpdateRequest)
    ZB_STEAM_UNUSED_SLOT(UpdatePublishedFileFile)
    ZB_STEAM_UNUSED_SLOT(UpdatePublishedFilePreviewFile)
    ZB_STEAM_UNUSED_SLOT(UpdatePublishedFileTitle)
    ZB_STEAM_UNUSED_SLOT(UpdatePublishedFileDescription)
    ZB_STEAM_UNUSED_SLOT(UpdatePublishedFileVisibility)
    ZB_STEAM_UNUSED_SLOT(UpdatePublishedFileTags)
    ZB_STEAM_UNUSED_SLOT(CommitPublishedFileUpdate)
    ZB_STEAM_UNUSED_SLOT(GetPublishedFileDetails)
    ZB_STEAM_UNUSED_SLOT(DeletePublishedFile)
    ZB_STEAM_UNUSED_SLOT(EnumerateUserPublishedFiles)
    ZB_STEAM_UNUSED_SLOT(SubscribePublishedFile)
    ZB_STEAM_UNUSED_SLOT(EnumerateUserSubscribedFiles)
    ZB_STEAM_UNUSED_SLOT(UnsubscribePublishedFile)
    ZB_STEAM_UNUSED_SLOT(UpdatePublishedFileSetChangeDescription)
    ZB_STEAM_UNUSED_SLOT(GetPublishedItemVoteDetails)
    ZB_STEAM_UNUSED_SLOT(UpdateUserPublishedItemVote)
    ZB_STEAM_UNUSED_SLOT(GetUserPublishedItemVoteDetails)
    ZB_STEAM_UNUSED_SLOT(EnumerateUserSharedWorkshopFiles)
    ZB_STEAM_UNUSED_SLOT(PublishVideo)
    ZB_STEAM_UNUSED_SLOT(SetUserPublishedFileAction)
    ZB_STEAM_UNUSED_SLOT(EnumeratePublishedFilesByUserAction)
    ZB_STEAM_UNUSED_SLOT(EnumeratePublishedWorkshopFiles)
    virtual SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location, uint32_t priority) = 0;
};

class ISteamScreenshots {
public:
    ZB_STEAM_UNUSED_SLOT(WriteScreenshot)
    virtual ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int width, int height) = 0;
    // Slot 2, before HookScreenshots on 3. While hooked, the client sends ScreenshotRequested_t
    // and leaves taking the picture to the game.
    ZB_STEAM_UNUSED_SLOT(TriggerScreenshot)
    virtual void HookScreenshots(bool hook) = 0;
};

struct SteamUGCDetails_t;

// Queries go by handle: create one, set its options, send it, wait for SteamUGCQueryCompleted_t,
// read the results by index and release the handle. Options have to be set before the send, and
// results read before the release.
class ISteamUGC {
public:
    // Pages count from 1, and one query covers one page, so further results need a new query.
    virtual UGCQueryHandle_t CreateQueryUserUGCRequest(AccountID_t account, int32_t listType, int32_t matchingType,
                                                       int32_t sortOrder, AppId_t creatorApp, AppId_t consumerApp,
                                                       uint32_t page) = 0;
    virtual UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, AppId_t creatorApp,
                                                      AppId_t consumerApp, uint32_t page) = 0;
    ZB_STEAM_UNUSED_SLOT(CreateQueryUGCDetailsRequest)
    virtual SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) = 0;
    // index runs from 0 to below m_unNumResultsReturned, not m_unTotalMatchingResults, which
    // counts matches beyond this page too.
    virtual bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) = 0;
    // Eight placeholders, slots 5 to 12, put ReleaseQueryUGCRequest on 13.
    ZB_STEAM_UNUSED_SLOT(GetQueryUGCPreviewURL)
    ZB_STEAM_UNUSED_SLOT(GetQueryUGCMetadata)
    ZB_STEAM_UNUSED_SLOT(GetQueryUGCChildren)
    ZB_STEAM_UNUSED_SLOT(GetQueryUGCStatistic)
    ZB_STEAM_UNUSED_SLOT(GetQueryUGCNumAdditionalPreviews)
    ZB_STEAM_UNUSED_SLOT(GetQueryUGCAdditionalPreview)
    ZB_STEAM_UNUSED_SLOT(GetQueryUGCNumKeyValueTags)
    ZB_STEAM_UNUSED_SLOT(GetQueryUGCKeyValueTag)
    virtual bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) = 0;
    virtual bool AddRequiredTag(UGCQueryHandle_t query, const char* tag) = 0;
    virtual bool AddExcludedTag(UGCQueryHandle_t query, const char* tag) = 0;
    ZB_STEAM_UNUSED_SLOT(SetReturnKeyValueTags)
    virtual bool SetReturnLongDescription(UGCQueryHandle_t query, bool on) = 0;
    // Slots 18 to 20, so SetReturnTotalOnly is on 21.
    ZB_STEAM_UNUSED_SLOT(SetReturnMetadata)
    ZB_STEAM_UNUSED_SLOT(SetReturnChildren)
    ZB_STEAM_UNUSED_SLOT(SetReturnAdditionalPreviews)
    virtual bool SetReturnTotalOnly(UGCQueryHandle_t query, bool on) = 0;
    ZB_STEAM_UNUSED_SLOT(SetLanguage)
    virtual bool SetAllowCachedResponse(UGCQueryHandle_t query, uint32_t maxAgeSeconds) = 0;
    virtual bool SetCloudFileNameFilter(UGCQueryHandle_t query, const char* fileName) = 0;
    virtual bool SetMatchAnyTag(UGCQueryHandle_t query, bool on) = 0;
    virtual bool SetSearchText(UGCQueryHandle_t query, const char* text) = 0;
    virtual bool SetRankedByTrendDays(UGCQueryHandle_t query, uint32_t days) = 0;
    // Slot 28, ahead of RequestUGCDetails on 29, which is answered by
    // SteamUGCRequestUGCDetailsResult_t without a query handle.
    ZB_STEAM_UNUSED_SLOT(AddRequiredKeyValueTag)
    virtual SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t maxAgeSeconds) = 0;
    // Makes an empty item whose id arrives in CreateItemResult_t. Content follows separately:
    // StartItemUpdate with that id, the setters on the update handle, then SubmitItemUpdate.
    virtual SteamAPICall_t CreateItem(AppId_t consumerApp, int32_t fileType) = 0;
    virtual UGCUpdateHandle_t StartItemUpdate(AppId_t consumerApp, PublishedFileId_t item) = 0;
    virtual bool SetItemTitle(UGCUpdateHandle_t update, const char* title) = 0;
    virtual bool SetItemDescription(UGCUpdateHandle_t update, const char* description) = 0;
    // Slots 34 and 35, so SetItemVisibility is on 36.
    ZB_STEAM_UNUSED_SLOT(SetItemUpdateLanguage)
    ZB_STEAM_UNUSED_SLOT(SetItemMetadata)
    virtual bool SetItemVisibility(UGCUpdateHandle_t update, int32_t visibility) = 0;
    virtual bool SetItemTags(UGCUpdateHandle_t update, const SteamParamStringArray_t* tags) = 0;
    virtual bool SetItemContent(UGCUpdateHandle_t update, const char* folder) = 0;
    virtual bool SetItemPreview(UGCUpdateHandle_t update, const char* file) = 0;
    // Slots 40 and 41 put SubmitItemUpdate on 42. The setters only prepare the update; this call
    // sends it, and SubmitItemUpdateResult_t tells how it went.
    ZB_STEAM_UNUSED_SLOT(RemoveItemKeyValueTags)
    ZB_STEAM_UNUSED_SLOT(AddItemKeyValueTag)
    virtual SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t update, const char* changeNote) = 0;
    virtual int32_t GetItemUpdateProgress(UGCUpdateHandle_t update, uint64_t* processed, uint64_t* total) = 0;
    // Slots 44 to 47, before SubscribeItem on 48.
    ZB_STEAM_UNUSED_SLOT(SetUserItemVote)
    ZB_STEAM_UNUSED_SLOT(GetUserItemVote)
    ZB_STEAM_UNUSED_SLOT(AddItemToFavorites)
    ZB_STEAM_UNUSED_SLOT(RemoveItemFromFavorites)
    virtual SteamAPICall_t SubscribeItem(PublishedFileId_t item) = 0;
    virtual SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) = 0;
    virtual uint32_t GetNumSubscribedItems() = 0;
    // Writes at most maxEntries ids and returns how many it wrote; GetNumSubscribedItems gives the
    // size to allocate first.
    virtual uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t maxEntries) = 0;
    virtual uint32_t GetItemState(PublishedFileId_t item) = 0;
    // folder is the caller's buffer of folderSize bytes, filled with the path of the installed
    // content.
    virtual bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                    uint32_t* timeStamp) = 0;
    virtual bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) = 0;
};

// The client object: one accessor per interface, asked by version text.
class ISteamClient {
public:
    // Slots 0 to 4, so GetISteamUser is on 5.
    ZB_STEAM_UNUSED_SLOT(CreateSteamPipe)
    ZB_STEAM_UNUSED_SLOT(BReleaseSteamPipe)
    ZB_STEAM_UNUSED_SLOT(ConnectToGlobalUser)
    ZB_STEAM_UNUSED_SLOT(CreateLocalUser)
    ZB_STEAM_UNUSED_SLOT(ReleaseUser)
    virtual void* GetISteamUser(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    ZB_STEAM_UNUSED_SLOT(GetISteamGameServer)
    ZB_STEAM_UNUSED_SLOT(SetLocalIPBinding)
    virtual void* GetISteamFriends(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    // Takes the pipe alone. A user handle added to match its neighbours would shift the arguments.
    virtual void* GetISteamUtils(HSteamPipe pipe, const char* version) = 0;
    // No class is declared above for this interface, so its pointer can be held or passed on but
    // not called through here.
    virtual void* GetISteamMatchmaking(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamMatchmakingServers(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    ZB_STEAM_UNUSED_SLOT(GetISteamGenericInterface)
    virtual void* GetISteamUserStats(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    ZB_STEAM_UNUSED_SLOT(GetISteamGameServerStats)
    virtual void* GetISteamApps(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamNetworking(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamRemoteStorage(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamScreenshots(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    // Slots 19 and 20 put SetWarningMessageHook on 21. The client keeps that function's address,
    // so it must stay valid while installed.
    ZB_STEAM_UNUSED_SLOT(RunFrame)
    ZB_STEAM_UNUSED_SLOT(GetIPCCallCount)
    virtual void SetWarningMessageHook(SteamAPIWarningMessageHook_t hook) = 0;
    ZB_STEAM_UNUSED_SLOT(BShutdownIfAllPipesClosed)
    virtual void* GetISteamHTTP(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamUnifiedMessages(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamController(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamUGC(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamAppList(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamMusic(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamMusicRemote(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamHTMLSurface(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    // Slots 31 to 33, before GetISteamInventory on 34.
    ZB_STEAM_UNUSED_SLOT(Set_SteamAPI_CPostAPIResultInProcess)
    ZB_STEAM_UNUSED_SLOT(Remove_SteamAPI_CPostAPIResultInProcess)
    ZB_STEAM_UNUSED_SLOT(Set_SteamAPI_CCheckCallbackRegisteredInProcess)
    virtual void* GetISteamInventory(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamVideo(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
};

#undef ZB_STEAM_UNUSED_SLOT

// ---- Result structures -------------------------------------------------------

#pragma pack(push, 4)

struct UserStatsReceived_t {
    // Static, so it takes no room in the structure; it is the number a holder is registered with
    // to receive this type.
    static constexpr int k_iCallback = 1101;
    uint64_t m_nGameID;
    EResult m_eResult;
    // Packing puts the id at offset 12, straight after the result, for 20 bytes in all. Natural
    // alignment would move it to 16.
    CSteamID m_steamIDUser;
};

struct UserStatsStored_t {
    static constexpr int k_iCallback = 1102;
    uint64_t m_nGameID;
    EResult m_eResult;
};

struct UserAchievementStored_t {
    static constexpr int k_iCallback = 1103;
    uint64_t m_nGameID;
    bool m_bGroupAchievement;
    // Follows the bool directly at offset 9 and ends at 137; three bytes of padding then bring the
    // progress counters to 140.
    char m_rgchAchievementName[128];
    uint32_t m_nCurProgress;
    uint32_t m_nMaxProgress;
};

struct LeaderboardFindResult_t {
    static constexpr int k_iCallback = 1104;
    SteamLeaderboard_t m_hSteamLeaderboard;
    // A separate answer from the call's own failure: the request can complete and still have found
    // no board, so check this before using the handle.
    uint8_t m_bLeaderboardFound;
};

struct LeaderboardScoresDownloaded_t {
    static constexpr int k_iCallback = 1105;
    SteamLeaderboard_t m_hSteamLeaderboard;
    // Names the downloaded set for GetDownloadedLeaderboardEntry; it is not the board handle
    // above, though both are plain 64-bit numbers the compiler will not tell apart.
    SteamLeaderboardEntries_t m_hSteamLeaderboardEntries;
    int m_cEntryCount;
};

struct LeaderboardScoreUploaded_t {
    static constexpr int k_iCallback = 1106;
    uint8_t m_bSuccess;
    // At offset 4 after a single flag byte, where natural alignment would give 8, so the packing
    // shifts the members that follow as well.
    SteamLeaderboard_t m_hSteamLeaderboard;
    int32_t m_nScore;
    uint8_t m_bScoreChanged;
    int m_nGlobalRankNew;
    int m_nGlobalRankPrevious;
};

struct LeaderboardEntry_t {
    CSteamID m_steamIDUser;
    int32_t m_nGlobalRank;
    int32_t m_nScore;
    int32_t m_cDetails;
    // Starts at 20 and ends the structure at 28 bytes. The caller provides this structure, so a
    // wrong size would let the client write past it.
    UGCHandle_t m_hUGC;
};

struct RemoteStoragePublishedFileSubscribed_t {
    static constexpr int k_iCallback = 1321;
    PublishedFileId_t m_nPublishedFileId;
    AppId_t m_nAppID;
};

struct RemoteStoragePublishedFileUnsubscribed_t {
    static constexpr int k_iCallback = 1322;
    PublishedFileId_t m_nPublishedFileId;
    AppId_t m_nAppID;
};

struct ItemInstalled_t {
    static constexpr int k_iCallback = 3405;
    AppId_t m_unAppID;
    // At offset 4, not 8. The application comes first here, unlike in the two subscription
    // structures above.
    PublishedFileId_t m_nPublishedFileId;
};

struct RemoteStorageDownloadUGCResult_t {
    static constexpr int k_iCallback = 1317;
    EResult m_eResult;
    UGCHandle_t m_hFile;
    AppId_t m_nAppID;
    int32_t m_nSizeInBytes;
    // A fixed array inside the structure, from offset 20 to 280, so the name has to be copied if
    // it is kept.
    char m_pchFileName[260];
    uint64_t m_ulSteamIDOwner;
};

struct CreateItemResult_t {
    static constexpr int k_iCallback = 3403;
    EResult m_eResult;
    PublishedFileId_t m_nPublishedFileId;
    // Can be set on success too: the item exists, but the user still has an agreement to accept.
    bool m_bUserNeedsToAcceptWorkshopLegalAgreement;
};

struct SubmitItemUpdateResult_t {
    static constexpr int k_iCallback = 3404;
    EResult m_eResult;
    // At offset 4, for 8 bytes with padding; this structure would be the same without packing.
    bool m_bUserNeedsToAcceptWorkshopLegalAgreement;
};

struct RemoteStorageSubscribePublishedFileResult_t {
    static constexpr int k_iCallback = 1313;
    EResult m_eResult;
    PublishedFileId_t m_nPublishedFileId;
};

struct RemoteStorageUnsubscribePublishedFileResult_t {
    static constexpr int k_iCallback = 1315;
    EResult m_eResult;
    PublishedFileId_t m_nPublishedFileId;
};

struct SteamUGCDetails_t {
    PublishedFileId_t m_nPublishedFileId;
    EResult m_eResult;
    int32_t m_eFileType;
    AppId_t m_nCreatorAppID;
    AppId_t m_nConsumerAppID;
    // 129 bytes from offset 24, so the description starts at the odd offset 153. Rounding either
    // size would move the members behind them.
    char m_rgchTitle[129];
    char m_rgchDescription[8000];
    // The description ends at 8153 and packing aligns this to 8156; natural alignment would choose
    // 8160.
    uint64_t m_ulSteamIDOwner;
    uint32_t m_rtimeCreated;
    uint32_t m_rtimeUpdated;
    uint32_t m_rtimeAddedToUserList;
    int32_t m_eVisibility;
    bool m_bBanned;
    bool m_bAcceptedForUse;
    bool m_bTagsTruncated;
    // Begins at 8183 after three one-byte flags and ends at 9208. m_bTagsTruncated tells when the
    // list did not fit.
    char m_rgchTags[1025];
    UGCHandle_t m_hFile;
    UGCHandle_t m_hPreviewFile;
    char m_pchFileName[260];
    int32_t m_nFileSize;
    int32_t m_nPreviewFileSize;
    char m_rgchURL[256];
    uint32_t m_unVotesUp;
    uint32_t m_unVotesDown;
    float m_flScore;
    // The last member, at 9760, makes the structure 9764 bytes. Check that sum after touching a
    // member.
    uint32_t m_unNumChildren;
};

struct SteamUGCRequestUGCDetailsResult_t {
    static constexpr int k_iCallback = 3402;
    // Held by value, so the whole 9764 bytes arrive in the answer and the flag follows at that
    // offset.
    SteamUGCDetails_t m_details;
    bool m_bCachedData;
};

struct SteamUGCQueryCompleted_t {
    static constexpr int k_iCallback = 3401;
    // The handle that was sent, which matches the answer to its query; it still has to be released
    // after the results are read.
    UGCQueryHandle_t m_handle;
    EResult m_eResult;
    uint32_t m_unNumResultsReturned;
    uint32_t m_unTotalMatchingResults;
    bool m_bCachedData;
};

struct GameOverlayActivated_t {
    static constexpr int k_iCallback = 331;
    // Nonzero when the overlay opens and zero when it closes, so one structure reports both
    // changes.
    uint8_t m_bActive;
};

struct ScreenshotRequested_t {
    // The event carries no data, yet an empty C++ structure still has size 1, which is what a
    // holder's sizeof gives.
    static constexpr int k_iCallback = 2302;
};

struct RemoteStoragePublishFileResult_t {
    static constexpr int k_iCallback = 1309;
    EResult m_eResult;
    PublishedFileId_t m_nPublishedFileId;
    bool m_bUserNeedsToAcceptWorkshopLegalAgreement;
};

struct RemoteStorageFileShareResult_t {
    static constexpr int k_iCallback = 1307;
    EResult m_eResult;
    // At offset 4, with the name from 12 to 272, the structure's full size.
    UGCHandle_t m_hFile;
    char m_rgchFilename[260];
};

#pragma pack(pop)

// ---- Flat entry points -------------------------------------------------------

extern "C" {
using SteamAPI_Init_t = bool (*)();
using SteamAPI_InitSafe_t = bool (*)();
using SteamClient_t = ISteamClient* (*)();
using SteamAPI_RunCallbacks_t = void (*)();
using SteamAPI_Shutdown_t = void (*)();
using SteamAPI_GetHSteamUser_t = HSteamUser (*)();
using SteamAPI_GetHSteamPipe_t = HSteamPipe (*)();
using SteamAPI_RegisterCallback_t = void (*)(CCallbackBase* holder, int callback);
using SteamAPI_UnregisterCallback_t = void (*)(CCallbackBase* holder);
using SteamAPI_RegisterCallResult_t = void (*)(CCallbackBase* holder, SteamAPICall_t call);
using SteamAPI_UnregisterCallResult_t = void (*)(CCallbackBase* holder, SteamAPICall_t call);
}
