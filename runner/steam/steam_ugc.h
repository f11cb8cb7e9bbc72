#pragma once
// Workshop items over the client's UGC interface: queries, item details,
// creating and updating the user's items, subscriptions, install and
// download state, and UGC downloads into the save area. Long calls answer an
// asynchronous request id at once; their event carries it as "id". The
// folders of installed items join the player-chosen reading paths, so the
// file functions may read them.

#include <cstdint>
#include <vector>
#include <string>

#include "platform/steamworks.h"

UGCQueryHandle_t Steam_UGC_CreateQueryUser(int32_t listType, int32_t matchingType, int32_t sortOrder, int32_t page);
UGCQueryHandle_t Steam_UGC_CreateQueryUserEx(int32_t listType, int32_t matchingType, int32_t sortOrder, int32_t page,
                                             uint32_t accountId, uint32_t creatorAppId, uint32_t consumerAppId);
UGCQueryHandle_t Steam_UGC_CreateQueryAll(int32_t queryType, int32_t matchingType, int32_t page);
UGCQueryHandle_t Steam_UGC_CreateQueryAllEx(int32_t queryType, int32_t matchingType, int32_t page,
                                            uint32_t creatorAppId, uint32_t consumerAppId);

// The query options, each answering the client's 1 or 0.
enum class SteamQueryOption {
    CloudFileNameFilter,
    MatchAnyTag,
    SearchText,
    RankedByTrendDays,
    AddRequiredTag,
    AddExcludedTag,
    ReturnLongDescription,
    ReturnTotalOnly,
    AllowCachedResponse,
};
int32_t Steam_UGC_SetQueryText(UGCQueryHandle_t query, SteamQueryOption option, const char* text);
int32_t Steam_UGC_SetQueryNumber(UGCQueryHandle_t query, SteamQueryOption option, int32_t value);
int32_t Steam_UGC_SendQuery(UGCQueryHandle_t query);

int32_t Steam_UGC_RequestItemDetails(PublishedFileId_t item, uint32_t maxAgeSeconds);
int32_t Steam_UGC_CreateItem(AppId_t consumerAppId, int32_t fileType);
UGCUpdateHandle_t Steam_UGC_StartItemUpdate(AppId_t consumerAppId, PublishedFileId_t item);
int32_t Steam_UGC_SetItemTitle(UGCUpdateHandle_t update, const char* title);
int32_t Steam_UGC_SetItemDescription(UGCUpdateHandle_t update, const char* description);
int32_t Steam_UGC_SetItemVisibility(UGCUpdateHandle_t update, int32_t visibility);
// 0 without a text tag (the client is then not asked).
int32_t Steam_UGC_SetItemTags(UGCUpdateHandle_t update, const std::vector<std::string>& tags);
int32_t Steam_UGC_SetItemContent(UGCUpdateHandle_t update, const char* folderName);
int32_t Steam_UGC_SetItemPreview(UGCUpdateHandle_t update, const char* fileName);
int32_t Steam_UGC_SubmitItemUpdate(UGCUpdateHandle_t update, const char* changeNote);
int32_t Steam_UGC_GetItemUpdateProgress(UGCUpdateHandle_t update, int32_t mapIndex);

int32_t Steam_UGC_SubscribeItem(PublishedFileId_t item);
int32_t Steam_UGC_UnsubscribeItem(PublishedFileId_t item);
int32_t Steam_UGC_NumSubscribedItems();
int32_t Steam_UGC_GetSubscribedItems(int32_t listIndex);
int32_t Steam_UGC_GetItemInstallInfo(PublishedFileId_t item, int32_t mapIndex);
int32_t Steam_UGC_GetItemUpdateInfo(PublishedFileId_t item, int32_t mapIndex);
// The destination is a save-area name; a name that would leave the save
// area is refused (-1).
int32_t Steam_UGC_Download(UGCHandle_t content, const char* destination);
