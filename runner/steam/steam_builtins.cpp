// The steam_* built-ins: each reads its arguments, calls one operation of the
// layer and sets the result. While the layer is not up a built-in reads
// nothing and gives its "off" answer. The registration brings the layer up
// first, then adds the built-ins in their fixed order.

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "runner/steam/steam.h"
#include "runner/steam/steam_cloud.h"
#include "runner/steam/steam_friends.h"
#include "runner/steam/steam_ugc.h"
#include "runner/steam/steam_user_stats.h"

namespace {

// The answer of a built-in while the layer is not up.
enum class Off { MinusOne, Zero, EmptyText, Int64MinusOne, Untouched };

using Body = void (*)(RValue& result, RValue* args);

// Turns a two-argument body into a function with the table's signature. Body and off answer are
// template arguments, so each pair becomes its own plain function and the table needs no extra
// field for either. The two instances and the argument count are dropped. Bodies index the
// arguments directly, so the count registered in the table has to cover the highest index a body
// reads.
template <Body body, Off off>
void SteamBuiltin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Tested on every call, not once at registration, so a built-in follows the state of the layer
    // at the moment the script calls it.
    if (Steam_IsInitialised()) {
        body(result, args);
        return;
    }
    // Reached only while the layer is not up. The choice is fixed per instantiation, so a given
    // built-in always takes the same case here.
    switch (off) {
    case Off::MinusOne: RValue_SetReal(&result, -1); break;
    case Off::Zero: RValue_SetReal(&result, 0); break;
    case Off::EmptyText: RValue_SetString(&result, ""); break;
    case Off::Int64MinusOne:
        // The new value is assigned directly, so what the result held has to be released first.
        // After the assignment the old content could no longer be reached.
        RValue_Release(&result);
        result = RValue_MakeInt64(-1);
        break;
    // The result keeps whatever the caller had put in it.
    case Off::Untouched: break;
    }
}

// Integers, flags and floats all widen to double here, so a true becomes 1 and a false 0. A double
// holds every 32-bit integer exactly but not every 64-bit one: 2^53 + 1 would come back as 2^53.
// Ids and handles of 64 bits go through Int64 instead.
void Number(RValue& result, double value) { RValue_SetReal(&result, value); }
// Only the pointer is handed on, without a length, so the text ends at its first zero byte. The
// argument may be a temporary that dies at the end of the caller's statement, as in FileRead, so
// the pointer is good only for the duration of this call.
void Text(RValue& result, const std::string& text) { RValue_SetString(&result, text.c_str()); }
// Keeps all 64 bits and changes only their reading from unsigned to signed; U64 does the reverse.
// A handle can thus go out to the script and come back unchanged even with its top bit set. The
// value with all bits set appears to the script as -1, the same number Off::Int64MinusOne gives.
void Int64(RValue& result, uint64_t value)
{
    // Same order as in the wrapper's 64-bit case: release the old content, then overwrite it.
    RValue_Release(&result);
    result = RValue_MakeInt64(static_cast<int64_t>(value));
}
// Lends the pointer held by the ArgText and does not extend its life. That is why the bodies keep
// each ArgText in a named local, which lives until the operation has returned.
const char* Str(const ArgText& text) { return text.get(); }
// The way back for ids and handles made by Int64: a script value of -1 becomes
// 18446744073709551615, with every bit as it was. A negative argument is therefore not rejected
// here but becomes a very large id.
uint64_t U64(RValue* args, int i) { return static_cast<uint64_t>(Code_GetArgInt64(args, i)); }

// ---- Overlay, friends, user and app ------------------------------------------

void ActivateOverlay(RValue& r, RValue* a) { Number(r, Steam_ActivateOverlay(Code_GetArgInt32(a, 0))); }
void IsOverlayEnabled(RValue& r, RValue*) { Number(r, Steam_IsOverlayEnabled()); }
void IsOverlayActivated(RValue& r, RValue*) { Number(r, Steam_IsOverlayActivated()); }
void GetPersonaName(RValue& r, RValue*) { Text(r, Steam_GetPersonaName()); }
// The wrapper has already tested the layer before this runs, so the constant is enough. With the
// registered off answer of 0 the script gets a plain 1 or 0.
void Initialised(RValue& r, RValue*) { Number(r, 1); }
void IsUserLoggedOn(RValue& r, RValue*) { Number(r, Steam_IsUserLoggedOn()); }
// Steam ids of users lie above 2^53, so a real could not hold them exactly.
void GetUserSteamId(RValue& r, RValue*) { Int64(r, Steam_GetUserSteamID()); }
// Reads no argument, although this built-in and the next are registered with an argument count of
// 1.
void CurrentGameLanguage(RValue& r, RValue*) { Text(r, Steam_CurrentGameLanguage()); }
void AvailableLanguages(RValue& r, RValue*) { Text(r, Steam_AvailableLanguages()); }
void ActivateOverlayBrowser(RValue& r, RValue* a)
{
    const ArgText url = Code_GetArgString(a, 0);
    Number(r, Steam_ActivateOverlayBrowser(Str(url)));
}
void ActivateOverlayUser(RValue& r, RValue* a)
{
    const ArgText dialog = Code_GetArgString(a, 0);
    Number(r, Steam_ActivateOverlayUser(Str(dialog), U64(a, 1)));
}
void ActivateOverlayStore(RValue& r, RValue* a) { Number(r, Steam_ActivateOverlayStore(Code_GetArgInt32(a, 0))); }
// Sets the number the operation returns, not a name, in contrast to GetPersonaName, which sets
// text. The off answer is a number for the same reason.
void GetUserPersonaName(RValue& r, RValue* a) { Number(r, Steam_GetUserPersonaName(U64(a, 0))); }
void GetAppId(RValue& r, RValue*) { Number(r, Steam_GetAppID()); }
// An account id is the 32-bit part of a Steam id, so unlike the full id it fits a real without
// loss.
void GetUserAccountId(RValue& r, RValue*) { Number(r, Steam_GetUserAccountID()); }

// ---- Cloud files and screenshots -----------------------------------------------

void IsCloudEnabledForApp(RValue& r, RValue*) { Number(r, Steam_IsCloudEnabledForApp()); }
void IsCloudEnabledForAccount(RValue& r, RValue*) { Number(r, Steam_IsCloudEnabledForAccount()); }
// One body for every operation that takes a single text and returns a 32-bit number. The table
// instantiates it for the cloud file calls and again for the three achievement calls. An operation
// with another return type does not match the template parameter; GetStat exists for those
// returning double.
template <int32_t (*Operation)(const char*)>
void OnName(RValue& r, RValue* a)
{
    const ArgText name = Code_GetArgString(a, 0);
    Number(r, Operation(Str(name)));
}
void GetQuotaTotal(RValue& r, RValue*) { Number(r, Steam_GetQuotaTotal()); }
void GetQuotaFree(RValue& r, RValue*) { Number(r, Steam_GetQuotaFree()); }
// Both texts are read into locals before the call, so both pointers stay valid together while the
// operation runs.
void FileWrite(RValue& r, RValue* a)
{
    const ArgText name = Code_GetArgString(a, 0);
    const ArgText data = Code_GetArgString(a, 1);
    Number(r, Steam_FileWrite(Str(name), Str(data), Code_GetArgInt32(a, 2)));
}
void FileWriteFile(RValue& r, RValue* a)
{
    const ArgText cloud = Code_GetArgString(a, 0);
    const ArgText local = Code_GetArgString(a, 1);
    Number(r, Steam_FileWriteFile(Str(cloud), Str(local)));
}
void FileRead(RValue& r, RValue* a)
{
    const ArgText name = Code_GetArgString(a, 0);
    // When the operation gives no value the script gets empty text. That equals both the off
    // answer and the result for an empty file, so a script cannot tell these cases apart from this
    // result alone.
    Text(r, Steam_FileRead(Str(name)).value_or(std::string()));
}
void PublishWorkshopFile(RValue& r, RValue* a)
{
    const ArgText file = Code_GetArgString(a, 0);
    const ArgText preview = Code_GetArgString(a, 1);
    const ArgText title = Code_GetArgString(a, 2);
    const ArgText description = Code_GetArgString(a, 3);
    Number(r, Steam_PublishWorkshopFile(Str(file), Str(preview), Str(title), Str(description)));
}
void IsScreenshotRequested(RValue& r, RValue*) { Number(r, Steam_IsScreenshotRequested()); }
void SendScreenshot(RValue& r, RValue* a)
{
    const ArgText file = Code_GetArgString(a, 0);
    Number(r, Steam_SendScreenshot(Str(file), Code_GetArgInt32(a, 1), Code_GetArgInt32(a, 2)));
}

// ---- Statistics and achievements ---------------------------------------------------

void SetStatInt(RValue& r, RValue* a)
{
    const ArgText name = Code_GetArgString(a, 0);
    Number(r, Steam_SetStatInt(Str(name), Code_GetArgInt32(a, 1)));
}
void SetStatFloat(RValue& r, RValue* a)
{
    const ArgText name = Code_GetArgString(a, 0);
    // Script numbers are doubles and are narrowed to float here, so precision can be lost:
    // 16777217 is stored as 16777216.
    Number(r, Steam_SetStatFloat(Str(name), static_cast<float>(Code_GetArgReal(a, 1))));
}
void SetStatAvgRate(RValue& r, RValue* a)
{
    const ArgText name = Code_GetArgString(a, 0);
    // The first number is narrowed to float, while the second is passed on at full precision.
    Number(r, Steam_UpdateAvgRateStat(Str(name), static_cast<float>(Code_GetArgReal(a, 1)), Code_GetArgReal(a, 2)));
}
// The counterpart of OnName for operations returning double. That one return type carries the
// integer, float and average-rate statistics alike, so a single body serves all three.
template <double (*Operation)(const char*)>
void GetStat(RValue& r, RValue* a)
{
    const ArgText name = Code_GetArgString(a, 0);
    Number(r, Operation(Str(name)));
}
// This reset and the next set no result. They are registered with Off::Untouched, so the result is
// left alone whether the layer is up or not. The flag decides whether achievements are reset along
// with the statistics.
void ResetAllStats(RValue&, RValue*) { Steam_ResetAllStats(false); }
void ResetAllStatsAchievements(RValue&, RValue*) { Steam_ResetAllStats(true); }
void StatsReady(RValue& r, RValue*) { Number(r, Steam_StatsReady()); }

// ---- Leaderboards ---------------------------------------------------------------------

void CreateLeaderboard(RValue& r, RValue* a)
{
    const ArgText name = Code_GetArgString(a, 0);
    Number(r, Steam_CreateLeaderboard(Str(name), Code_GetArgInt32(a, 1), Code_GetArgInt32(a, 2)));
}
void UploadScore(RValue& r, RValue* a)
{
    const ArgText name = Code_GetArgString(a, 0);
    // The four upload built-ins share one operation and differ only in its last two arguments.
    // Those that take no buffer from the script pass -1 in its place, and those without the extra
    // flag pass false.
    Number(r, Steam_UploadScore(Str(name), Code_GetArgInt32(a, 1), -1, false));
}
// The request type is fixed per table entry and follows Steam's own numbering: 0 for the global
// list, 1 for the entries around the user. The script supplies the two range numbers; around the
// user they are offsets, so a negative start is valid and must not be clamped.
template <int32_t requestType>
void DownloadScores(RValue& r, RValue* a)
{
    const ArgText name = Code_GetArgString(a, 0);
    Number(r, Steam_DownloadScores(Str(name), requestType, Code_GetArgInt32(a, 1), Code_GetArgInt32(a, 2)));
}
void DownloadFriendsScores(RValue& r, RValue* a)
{
    const ArgText name = Code_GetArgString(a, 0);
    // Type 2 asks for the user's friends. Steam does not use a range for this request, so the
    // script is not asked for one and zeros fill the places.
    Number(r, Steam_DownloadScores(Str(name), 2, 0, 0));
}
void UploadScoreBuffer(RValue& r, RValue* a)
{
    const ArgText name = Code_GetArgString(a, 0);
    Number(r, Steam_UploadScore(Str(name), Code_GetArgInt32(a, 1), Code_GetArgInt32(a, 2), false));
}
void UploadScoreExt(RValue& r, RValue* a)
{
    const ArgText name = Code_GetArgString(a, 0);
    // With no buffer argument the flag is the script's third argument. In UploadScoreBufferExt the
    // buffer takes that place and the flag moves to the fourth, so the two bodies cannot share
    // their indices.
    Number(r, Steam_UploadScore(Str(name), Code_GetArgInt32(a, 1), -1, Code_GetArgBool(a, 2)));
}
void UploadScoreBufferExt(RValue& r, RValue* a)
{
    const ArgText name = Code_GetArgString(a, 0);
    Number(r, Steam_UploadScore(Str(name), Code_GetArgInt32(a, 1), Code_GetArgInt32(a, 2), Code_GetArgBool(a, 3)));
}

// ---- Workshop items --------------------------------------------------------------------

void UgcDownload(RValue& r, RValue* a)
{
    const ArgText destination = Code_GetArgString(a, 1);
    Number(r, Steam_UGC_Download(U64(a, 0), Str(destination)));
}
void UgcCreateItem(RValue& r, RValue* a)
{
    // The app id is read as a signed number and cast, which keeps its 32 bits.
    Number(r, Steam_UGC_CreateItem(static_cast<AppId_t>(Code_GetArgInt32(a, 0)), Code_GetArgInt32(a, 1)));
}
void UgcStartItemUpdate(RValue& r, RValue* a)
{
    // The returned update handle is what the item setters and the submit call expect as their
    // first argument, so it must keep all 64 bits. While the layer is not up this built-in leaves
    // the result alone, whereas the query creators answer -1.
    Int64(r, Steam_UGC_StartItemUpdate(static_cast<AppId_t>(Code_GetArgInt32(a, 0)), U64(a, 1)));
}
// Serves the item update calls that take an update handle and one text: title, description,
// content, preview and the final submit. The handle comes from UgcStartItemUpdate and is turned
// back to unsigned by U64.
template <int32_t (*Operation)(UGCUpdateHandle_t, const char*)>
void OnHandleAndText(RValue& r, RValue* a)
{
    const ArgText text = Code_GetArgString(a, 1);
    Number(r, Operation(U64(a, 0), Str(text)));
}
void UgcSetItemVisibility(RValue& r, RValue* a)
{
    Number(r, Steam_UGC_SetItemVisibility(U64(a, 0), Code_GetArgInt32(a, 1)));
}
// The texts of the array's first row, in order; other elements are skipped.
void UgcSetItemTags(RValue& r, RValue* a)
{
    // Holds its own copies of the texts, so the list does not depend on the script's array once it
    // is filled.
    std::vector<std::string> tags;
    const RValue& value = a[1];
    // The kind is tested first because the array pointer means something only for an array value.
    // Any other argument, a null array or one without rows leaves the list empty, and the
    // operation is still called with that empty list.
    if (RValue_Kind(value) == KIND_ARRAY && value.pRefArray != nullptr && value.pRefArray->m_rowCount > 0) {
        const SharedArrayRow& row = value.pRefArray->m_rows[0];
        for (int32_t i = 0; i < row.m_length; ++i) {
            // Numbers and other kinds are dropped, not converted: a row of "a", 5, "b" gives the
            // two tags "a" and "b".
            if (RValue_Kind(row.m_items[i]) != KIND_STRING) continue;
            // A string value can yield a null pointer, and building a std::string from null is
            // undefined, so such an element is skipped too.
            if (const char* text = RValue_GetString(&row.m_items[i])) tags.emplace_back(text);
        }
    }
    Number(r, Steam_UGC_SetItemTags(U64(a, 0), tags));
}
void UgcGetItemUpdateProgress(RValue& r, RValue* a)
{
    Number(r, Steam_UGC_GetItemUpdateProgress(U64(a, 0), Code_GetArgInt32(a, 1)));
}
void UgcSubscribeItem(RValue& r, RValue* a) { Number(r, Steam_UGC_SubscribeItem(U64(a, 0))); }
void UgcUnsubscribeItem(RValue& r, RValue* a) { Number(r, Steam_UGC_UnsubscribeItem(U64(a, 0))); }
void UgcNumSubscribedItems(RValue& r, RValue*) { Number(r, Steam_UGC_NumSubscribedItems()); }
void UgcGetSubscribedItems(RValue& r, RValue* a) { Number(r, Steam_UGC_GetSubscribedItems(Code_GetArgInt32(a, 0))); }
void UgcGetItemInstallInfo(RValue& r, RValue* a)
{
    Number(r, Steam_UGC_GetItemInstallInfo(U64(a, 0), Code_GetArgInt32(a, 1)));
}
void UgcGetItemUpdateInfo(RValue& r, RValue* a)
{
    Number(r, Steam_UGC_GetItemUpdateInfo(U64(a, 0), Code_GetArgInt32(a, 1)));
}
void UgcRequestItemDetails(RValue& r, RValue* a)
{
    // The cast wraps negative numbers: -1 from the script becomes 4294967295.
    Number(r, Steam_UGC_RequestItemDetails(U64(a, 0), static_cast<uint32_t>(Code_GetArgInt32(a, 1))));
}
void UgcCreateQueryUser(RValue& r, RValue* a)
{
    // The returned handle ties the query calls together: create a query, set its options with
    // QueryText and QueryNumber, then pass the same handle to UgcSendQuery. It goes out as a
    // 64-bit integer so that it survives the trip through the script.
    Int64(r, Steam_UGC_CreateQueryUser(Code_GetArgInt32(a, 0), Code_GetArgInt32(a, 1), Code_GetArgInt32(a, 2),
                                       Code_GetArgInt32(a, 3)));
}
void UgcCreateQueryUserEx(RValue& r, RValue* a)
{
    // The first four arguments match those of UgcCreateQueryUser and stay signed. The last three
    // are passed as unsigned 32-bit values, so a negative number wraps instead of being refused.
    Int64(r, Steam_UGC_CreateQueryUserEx(Code_GetArgInt32(a, 0), Code_GetArgInt32(a, 1), Code_GetArgInt32(a, 2),
                                         Code_GetArgInt32(a, 3), static_cast<uint32_t>(Code_GetArgInt32(a, 4)),
                                         static_cast<uint32_t>(Code_GetArgInt32(a, 5)),
                                         static_cast<uint32_t>(Code_GetArgInt32(a, 6))));
}
void UgcCreateQueryAll(RValue& r, RValue* a)
{
    Int64(r, Steam_UGC_CreateQueryAll(Code_GetArgInt32(a, 0), Code_GetArgInt32(a, 1), Code_GetArgInt32(a, 2)));
}
void UgcCreateQueryAllEx(RValue& r, RValue* a)
{
    // Extends UgcCreateQueryAll by two unsigned numbers at the end; the first three arguments keep
    // their places.
    Int64(r, Steam_UGC_CreateQueryAllEx(Code_GetArgInt32(a, 0), Code_GetArgInt32(a, 1), Code_GetArgInt32(a, 2),
                                        static_cast<uint32_t>(Code_GetArgInt32(a, 3)),
                                        static_cast<uint32_t>(Code_GetArgInt32(a, 4))));
}
// The option is a template argument, so each query setting gets its own built-in while the layer
// needs just one setter for texts and one for numbers. Both setters take the same option type, so
// the compiler does not notice a text option paired with QueryNumber; the table entry has to pick
// the right one.
template <SteamQueryOption option>
void QueryText(RValue& r, RValue* a)
{
    const ArgText text = Code_GetArgString(a, 1);
    Number(r, Steam_UGC_SetQueryText(U64(a, 0), option, Str(text)));
}
template <SteamQueryOption option>
void QueryNumber(RValue& r, RValue* a)
{
    Number(r, Steam_UGC_SetQueryNumber(U64(a, 0), option, Code_GetArgInt32(a, 1)));
}
void UgcSendQuery(RValue& r, RValue* a) { Number(r, Steam_UGC_SendQuery(U64(a, 0))); }

using O = Off;
using Q = SteamQueryOption;

// Each entry pairs a script name with a wrapped body, its off answer and its argument count. Apart
// from the two language built-ins, the count is one more than the highest argument index the body
// reads, so a body that starts reading another argument needs its entry changed as well. Entries
// are added in the order written, which is fixed, so regrouping them is not a neutral edit.
constexpr FunctionRegistration kSteamBuiltins[] = {
    {"steam_activate_overlay", SteamBuiltin<ActivateOverlay, O::MinusOne>, 1, 0},
    {"steam_is_overlay_enabled", SteamBuiltin<IsOverlayEnabled, O::MinusOne>, 0, 0},
    {"steam_is_overlay_activated", SteamBuiltin<IsOverlayActivated, O::MinusOne>, 0, 0},
    {"steam_get_persona_name", SteamBuiltin<GetPersonaName, O::EmptyText>, 0, 0},
    {"steam_initialised", SteamBuiltin<Initialised, O::Zero>, 0, 0},
    {"steam_is_cloud_enabled_for_app", SteamBuiltin<IsCloudEnabledForApp, O::MinusOne>, 0, 0},
    {"steam_is_cloud_enabled_for_account", SteamBuiltin<IsCloudEnabledForAccount, O::MinusOne>, 0, 0},
    {"steam_file_persisted", SteamBuiltin<OnName<Steam_FilePersisted>, O::MinusOne>, 1, 0},
    {"steam_get_quota_total", SteamBuiltin<GetQuotaTotal, O::MinusOne>, 0, 0},
    {"steam_get_quota_free", SteamBuiltin<GetQuotaFree, O::MinusOne>, 0, 0},
    {"steam_file_write", SteamBuiltin<FileWrite, O::MinusOne>, 3, 0},
    {"steam_file_write_file", SteamBuiltin<FileWriteFile, O::MinusOne>, 2, 0},
    {"steam_file_read", SteamBuiltin<FileRead, O::EmptyText>, 1, 0},
    {"steam_file_delete", SteamBuiltin<OnName<Steam_FileDelete>, O::MinusOne>, 1, 0},
    {"steam_file_exists", SteamBuiltin<OnName<Steam_FileExists>, O::MinusOne>, 1, 0},
    {"steam_file_size", SteamBuiltin<OnName<Steam_FileSize>, O::MinusOne>, 1, 0},
    {"steam_file_share", SteamBuiltin<OnName<Steam_FileShare>, O::MinusOne>, 1, 0},
    {"steam_publish_workshop_file", SteamBuiltin<PublishWorkshopFile, O::MinusOne>, 4, 0},
    {"steam_is_screenshot_requested", SteamBuiltin<IsScreenshotRequested, O::MinusOne>, 0, 0},
    {"steam_send_screenshot", SteamBuiltin<SendScreenshot, O::MinusOne>, 3, 0},
    {"steam_is_user_logged_on", SteamBuiltin<IsUserLoggedOn, O::MinusOne>, 0, 0},
    {"steam_get_user_steam_id", SteamBuiltin<GetUserSteamId, O::Int64MinusOne>, 0, 0},
    {"steam_current_game_language", SteamBuiltin<CurrentGameLanguage, O::EmptyText>, 1, 0},
    {"steam_available_languages", SteamBuiltin<AvailableLanguages, O::EmptyText>, 1, 0},
    {"steam_activate_overlay_browser", SteamBuiltin<ActivateOverlayBrowser, O::Zero>, 1, 0},
    {"steam_activate_overlay_user", SteamBuiltin<ActivateOverlayUser, O::Zero>, 2, 0},
    {"steam_activate_overlay_store", SteamBuiltin<ActivateOverlayStore, O::Zero>, 1, 0},
    {"steam_get_user_persona_name", SteamBuiltin<GetUserPersonaName, O::Zero>, 1, 0},
    // Statistics and achievements.
    {"steam_set_achievement", SteamBuiltin<OnName<Steam_SetAchievement>, O::MinusOne>, 1, 0},
    {"steam_get_achievement", SteamBuiltin<OnName<Steam_GetAchievement>, O::MinusOne>, 1, 0},
    {"steam_clear_achievement", SteamBuiltin<OnName<Steam_ClearAchievement>, O::MinusOne>, 1, 0},
    {"steam_set_stat_int", SteamBuiltin<SetStatInt, O::MinusOne>, 2, 0},
    {"steam_set_stat_float", SteamBuiltin<SetStatFloat, O::MinusOne>, 2, 0},
    {"steam_set_stat_avg_rate", SteamBuiltin<SetStatAvgRate, O::MinusOne>, 3, 0},
    {"steam_get_stat_int", SteamBuiltin<GetStat<Steam_GetStatInt>, O::MinusOne>, 1, 0},
    {"steam_get_stat_float", SteamBuiltin<GetStat<Steam_GetStatFloat>, O::MinusOne>, 1, 0},
    {"steam_get_stat_avg_rate", SteamBuiltin<GetStat<Steam_GetStatAvgRate>, O::MinusOne>, 1, 0},
    {"steam_reset_all_stats", SteamBuiltin<ResetAllStats, O::Untouched>, 0, 0},
    {"steam_reset_all_stats_achievements", SteamBuiltin<ResetAllStatsAchievements, O::Untouched>, 0, 0},
    {"steam_stats_ready", SteamBuiltin<StatsReady, O::MinusOne>, 0, 0},
    // Leaderboards.
    {"steam_create_leaderboard", SteamBuiltin<CreateLeaderboard, O::MinusOne>, 3, 0},
    {"steam_upload_score", SteamBuiltin<UploadScore, O::MinusOne>, 2, 0},
    {"steam_download_scores_around_user", SteamBuiltin<DownloadScores<1>, O::MinusOne>, 3, 0},
    {"steam_download_scores", SteamBuiltin<DownloadScores<0>, O::MinusOne>, 3, 0},
    {"steam_download_friends_scores", SteamBuiltin<DownloadFriendsScores, O::MinusOne>, 1, 0},
    {"steam_upload_score_buffer", SteamBuiltin<UploadScoreBuffer, O::MinusOne>, 3, 0},
    {"steam_upload_score_ext", SteamBuiltin<UploadScoreExt, O::MinusOne>, 3, 0},
    {"steam_upload_score_buffer_ext", SteamBuiltin<UploadScoreBufferExt, O::MinusOne>, 4, 0},
    {"steam_get_app_id", SteamBuiltin<GetAppId, O::MinusOne>, 0, 0},
    {"steam_get_user_account_id", SteamBuiltin<GetUserAccountId, O::MinusOne>, 0, 0},
    // Workshop items.
    {"steam_ugc_download", SteamBuiltin<UgcDownload, O::MinusOne>, 2, 0},
    {"steam_ugc_create_item", SteamBuiltin<UgcCreateItem, O::MinusOne>, 2, 0},
    {"steam_ugc_start_item_update", SteamBuiltin<UgcStartItemUpdate, O::Untouched>, 2, 0},
    {"steam_ugc_set_item_title", SteamBuiltin<OnHandleAndText<Steam_UGC_SetItemTitle>, O::MinusOne>, 2, 0},
    {"steam_ugc_set_item_description", SteamBuiltin<OnHandleAndText<Steam_UGC_SetItemDescription>, O::MinusOne>, 2,
     0},
    {"steam_ugc_set_item_visibility", SteamBuiltin<UgcSetItemVisibility, O::MinusOne>, 2, 0},
    {"steam_ugc_set_item_tags", SteamBuiltin<UgcSetItemTags, O::MinusOne>, 2, 0},
    {"steam_ugc_set_item_content", SteamBuiltin<OnHandleAndText<Steam_UGC_SetItemContent>, O::MinusOne>, 2, 0},
    {"steam_ugc_set_item_preview", SteamBuiltin<OnHandleAndText<Steam_UGC_SetItemPreview>, O::MinusOne>, 2, 0},
    {"steam_ugc_submit_item_update", SteamBuiltin<OnHandleAndText<Steam_UGC_SubmitItemUpdate>, O::MinusOne>, 2, 0},
    {"steam_ugc_get_item_update_progress", SteamBuiltin<UgcGetItemUpdateProgress, O::MinusOne>, 2, 0},
    {"steam_ugc_subscribe_item", SteamBuiltin<UgcSubscribeItem, O::MinusOne>, 1, 0},
    {"steam_ugc_unsubscribe_item", SteamBuiltin<UgcUnsubscribeItem, O::MinusOne>, 1, 0},
    {"steam_ugc_num_subscribed_items", SteamBuiltin<UgcNumSubscribedItems, O::MinusOne>, 0, 0},
    {"steam_ugc_get_subscribed_items", SteamBuiltin<UgcGetSubscribedItems, O::MinusOne>, 1, 0},
    {"steam_ugc_get_item_install_info", SteamBuiltin<UgcGetItemInstallInfo, O::MinusOne>, 2, 0},
    {"steam_ugc_get_item_update_info", SteamBuiltin<UgcGetItemUpdateInfo, O::MinusOne>, 2, 0},
    {"steam_ugc_request_item_details", SteamBuiltin<UgcRequestItemDetails, O::MinusOne>, 2, 0},
    {"steam_ugc_create_query_user", SteamBuiltin<UgcCreateQueryUser, O::Int64MinusOne>, 4, 0},
    {"steam_ugc_create_query_user_ex", SteamBuiltin<UgcCreateQueryUserEx, O::Int64MinusOne>, 7, 0},
    {"steam_ugc_create_query_all", SteamBuiltin<UgcCreateQueryAll, O::Int64MinusOne>, 3, 0},
    {"steam_ugc_create_query_all_ex", SteamBuiltin<UgcCreateQueryAllEx, O::Int64MinusOne>, 5, 0},
    {"steam_ugc_query_set_cloud_filename_filter", SteamBuiltin<QueryText<Q::CloudFileNameFilter>, O::MinusOne>, 2, 0},
    {"steam_ugc_query_set_match_any_tag", SteamBuiltin<QueryNumber<Q::MatchAnyTag>, O::MinusOne>, 2, 0},
    {"steam_ugc_query_set_search_text", SteamBuiltin<QueryText<Q::SearchText>, O::MinusOne>, 2, 0},
    {"steam_ugc_query_set_ranked_by_trend_days", SteamBuiltin<QueryNumber<Q::RankedByTrendDays>, O::MinusOne>, 2, 0},
    {"steam_ugc_query_add_required_tag", SteamBuiltin<QueryText<Q::AddRequiredTag>, O::MinusOne>, 2, 0},
    {"steam_ugc_query_add_excluded_tag", SteamBuiltin<QueryText<Q::AddExcludedTag>, O::MinusOne>, 2, 0},
    {"steam_ugc_query_set_return_long_description", SteamBuiltin<QueryNumber<Q::ReturnLongDescription>, O::MinusOne>,
     2, 0},
    {"steam_ugc_query_set_return_total_only", SteamBuiltin<QueryNumber<Q::ReturnTotalOnly>, O::MinusOne>, 2, 0},
    {"steam_ugc_query_set_allow_cached_response", SteamBuiltin<QueryNumber<Q::AllowCachedResponse>, O::MinusOne>, 2,
     0},
    {"steam_ugc_send_query", SteamBuiltin<UgcSendQuery, O::MinusOne>, 1, 0},
};

// Stops the build when an entry is added or lost without this number being changed too. It checks
// the count only; two swapped entries would pass.
static_assert(std::size(kSteamBuiltins) == 82, "the Steam group has 82 built-ins");

}  // namespace

void InitSteamFunctions()
{
    // No outcome is tested here: the built-ins are added even if the layer did not come up, so
    // scripts that name them still find them and get the off answers.
    Steam_Init();
    FunctionTable_AddAll(kSteamBuiltins);
}
