// The layer's life: start-up while the built-ins are registered, the
// per-step service and shutdown. The layer is up only when every step of the
// start-up succeeded; a failed start is not tried again in this process. The
// client library stays loaded exactly while the layer is up.

#include "runner/steam/steam.h"
#include "runner/steam/steam_layer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/steam_library.h"
#include "runner/core/files.h"
#include "runner/core/game_data.h"
#include "runner/core/memory_manager.h"
#include "runner/data/async_requests.h"

// Brings the Steam client library up and down for the runner and keeps the state its areas share.
// Steam_Init writes the app id file, loads the library, fills the table of entry points, starts
// the API, gathers the interfaces and then initialises the areas; Steam_Tick afterwards lets the
// client deliver results to the registered holders. Steam_Shutdown takes the areas down first,
// then the calls in flight, then the client and last the library, because holders unregister
// through the table that unloading clears. The pending list links the holders of single calls, so
// the areas need not keep pointers to them.
SteamApiFunctions g_SteamApi{};

namespace {

bool g_bSteamInitialised = false;
bool g_StartupFailed = false;
bool g_SteamEnabled = false;
// Points at one of the literals below, so nothing owns or frees it.
const char* g_FailureReason = nullptr;
SteamLibrary g_Library;
// Set by FindEntry on a miss and never cleared there; Steam_FindAPIFunctions resets it before a
// round of lookups.
bool g_LookupFailed = false;
SteamInterfaces g_Interfaces{};
// Head of a doubly linked list, newest holder first; null when no call is pending.
SteamPendingCall* g_PendingCalls = nullptr;

constexpr const char* kReasonLoad = "Error loading steam_api.dll";
constexpr const char* kReasonFunctions = "Failed to find steam api functions";
constexpr const char* kReasonInitSafe = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";

template <typename Function>
void FindEntry(Function& slot, const char* name)
{
    // A missing entry is stored as null too, so a slot never keeps a pointer from an earlier load.
    void* entry = Platform_FindSteamEntry(g_Library, name);
    if (entry == nullptr) {
        DebugConsole->Output("ERROR: Failed to find function %s error %d\n", name, g_Library.error);
        g_LookupFailed = true;
    }
    slot = reinterpret_cast<Function>(entry);
}

// Every name is tried, so that the log lists all the missing ones.
bool Steam_FindAPIFunctions()
{
    g_LookupFailed = false;
    FindEntry(g_SteamApi.Init, "SteamAPI_Init");
    FindEntry(g_SteamApi.InitSafe, "SteamAPI_InitSafe");
    FindEntry(g_SteamApi.SteamClient, "SteamClient");
    FindEntry(g_SteamApi.RunCallbacks, "SteamAPI_RunCallbacks");
    FindEntry(g_SteamApi.Shutdown, "SteamAPI_Shutdown");
    FindEntry(g_SteamApi.GetHSteamUser, "SteamAPI_GetHSteamUser");
    FindEntry(g_SteamApi.GetHSteamPipe, "SteamAPI_GetHSteamPipe");
    FindEntry(g_SteamApi.RegisterCallback, "SteamAPI_RegisterCallback");
    FindEntry(g_SteamApi.UnregisterCallback, "SteamAPI_UnregisterCallback");
    FindEntry(g_SteamApi.RegisterCallResult, "SteamAPI_RegisterCallResult");
    FindEntry(g_SteamApi.UnregisterCallResult, "SteamAPI_UnregisterCallResult");
    return !g_LookupFailed;
}

// Gives the folder without a trailing slash, so that callers can append "/name": "/opt/game/"
// becomes "/opt/game". A lone "/" is kept, since the loop stops at one character.
std::string ExecutableFolder()
{
    const std::string path = Platform_ExecutablePath();
    char* folder = File_ExtractDir(path.c_str());
    std::string text = folder != nullptr ? folder : "";
    // File_ExtractDir's buffer belongs to the caller; the text is copied out before it is freed.
    MemoryManager_Free(folder);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// On failure it leaves the reason in g_FailureReason and does no clean-up of its own. When only
// some names were found, the library is still open and the table partly filled; Steam_Init then
// calls UnloadSteamLib.
bool LoadSteamLib()
{
    g_Library = Platform_OpenSteamLibrary(ExecutableFolder());
    if (g_Library.handle == nullptr) {
        DebugConsole->Output("ERROR: Failed to load steam_api.dll error %d\n", g_Library.error);
        g_FailureReason = kReasonLoad;
        return false;
    }
    if (!Steam_FindAPIFunctions()) {
        g_FailureReason = kReasonFunctions;
        return false;
    }
    return true;
}

void UnloadSteamLib()
{
    Platform_CloseSteamLibrary(g_Library);
    // The holders in steam_layer.h test these pointers before they call, so the table must not
    // keep addresses inside a closed library.
    g_SteamApi = SteamApiFunctions{};
}

void Steam_ClearInterfaces(SteamInterfaces& interfaces) { interfaces = SteamInterfaces{}; }

// The user accessors in the record's order (utils takes the pipe alone).
using UserAccessor = void* (ISteamClient::*)(HSteamUser, HSteamPipe, const char*);

// Asks the client for one interface per table row and stops at the first null answer. Rows before
// it stay filled and rows after it keep the null they were cleared to: if remoteStorage is
// refused, user to networking are set while screenshots and ugc stay null.
bool Steam_InitInterfaces(SteamInterfaces& interfaces)
{
    const HSteamUser user = g_SteamApi.GetHSteamUser();
    const HSteamPipe pipe = g_SteamApi.GetHSteamPipe();
    struct Slot {
        // Untyped, so that the typed and the void* fields of the record can share one table.
        void** pointer;
        UserAccessor accessor;  // null: the utils accessor
        const char* version;
    };
    // The client answers with the interface layout that the version string names, so a string and
    // the class declared for it must change together.
    const Slot slots[] = {
        {reinterpret_cast<void**>(&interfaces.user), &ISteamClient::GetISteamUser, "SteamUser018"},
        {reinterpret_cast<void**>(&interfaces.friends), &ISteamClient::GetISteamFriends, "SteamFriends015"},
        {reinterpret_cast<void**>(&interfaces.utils), nullptr, "SteamUtils007"},
        {&interfaces.matchmaking, &ISteamClient::GetISteamMatchmaking, "SteamMatchMaking009"},
        {&interfaces.matchmakingServers, &ISteamClient::GetISteamMatchmakingServers, "SteamMatchMakingServers002"},
        {reinterpret_cast<void**>(&interfaces.userStats), &ISteamClient::GetISteamUserStats,
         "STEAMUSERSTATS_INTERFACE_VERSION011"},
        {reinterpret_cast<void**>(&interfaces.apps), &ISteamClient::GetISteamApps, "STEAMAPPS_INTERFACE_VERSION007"},
        {&interfaces.networking, &ISteamClient::GetISteamNetworking, "SteamNetworking005"},
        {reinterpret_cast<void**>(&interfaces.remoteStorage), &ISteamClient::GetISteamRemoteStorage,
         "STEAMREMOTESTORAGE_INTERFACE_VERSION013"},
        {reinterpret_cast<void**>(&interfaces.screenshots), &ISteamClient::GetISteamScreenshots,
         "STEAMSCREENSHOTS_INTERFACE_VERSION002"},
        {&interfaces.http, &ISteamClient::GetISteamHTTP, "STEAMHTTP_INTERFACE_VERSION002"},
        {&interfaces.unifiedMessages, &ISteamClient::GetISteamUnifiedMessages,
         "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001"},
        {&interfaces.controller, &ISteamClient::GetISteamController, "SteamController003"},
        {reinterpret_cast<void**>(&interfaces.ugc), &ISteamClient::GetISteamUGC, "STEAMUGC_INTERFACE_VERSION007"},
        {&interfaces.appList, &ISteamClient::GetISteamAppList, "STEAMAPPLIST_INTERFACE_VERSION001"},
        {&interfaces.music, &ISteamClient::GetISteamMusic, "STEAMMUSIC_INTERFACE_VERSION001"},
        {&interfaces.musicRemote, &ISteamClient::GetISteamMusicRemote, "STEAMMUSICREMOTE_INTERFACE_VERSION001"},
        {&interfaces.htmlSurface, &ISteamClient::GetISteamHTMLSurface, "STEAMHTMLSURFACE_INTERFACE_VERSION_003"},
        {&interfaces.inventory, &ISteamClient::GetISteamInventory, "STEAMINVENTORY_INTERFACE_V001"},
        {&interfaces.video, &ISteamClient::GetISteamVideo, "STEAMVIDEO_INTERFACE_V001"},
    };
    for (const Slot& slot : slots) {
        ISteamClient* client = g_SteamApi.SteamClient();
        if (client == nullptr) return false;
        void* answer = slot.accessor != nullptr ? (client->*slot.accessor)(user, pipe, slot.version)
                                                : client->GetISteamUtils(pipe, slot.version);
        *slot.pointer = answer;
        if (answer == nullptr) return false;
    }
    return true;
}

// The client calls this with its own warnings. The text goes through "%s" so that a percent sign
// in it is not taken for a format, and the first argument is ignored.
void Steam_WarningHook(int, const char* text)
{
    if (text != nullptr) DebugConsole->Output("%s", text);
}

// The client library reads the app id from steam_appid.txt when the game was not launched through
// Steam, so the file has to be written before InitSafe runs. A file that can't be opened is only
// logged, and the start goes on.
void WriteAppIdFile(uint32_t appId)
{
    char path[1024];
    std::snprintf(path, sizeof path, "%s/steam_appid.txt", ExecutableFolder().c_str());
    DebugConsole->Output("steamfile:%s\n", path);
    g_SteamEnabled = true;
    FILE* file = LoadSave_OpenFile(path, "wb");
    if (file == nullptr) {
        DebugConsole->Output("Failed to open %s\n", path);
        return;
    }
    std::fprintf(file, "%d", static_cast<int>(appId));
    std::fclose(file);
}

// The API start and the areas; false when the client refused the start.
bool StartApi()
{
    DebugConsole->Output("Steam - SteamAPI_InitSafe\n");
    if (!g_SteamApi.InitSafe()) {
        DebugConsole->Output("SteamAPI_InitSafe() failed\n");
        g_FailureReason = kReasonInitSafe;
        return false;
    }
    // Cleared first because Steam_InitInterfaces writes only the rows it reaches.
    Steam_ClearInterfaces(g_Interfaces);
    Steam_InitInterfaces(g_Interfaces);
    DebugConsole->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
    if (ISteamClient* client = g_SteamApi.SteamClient()) client->SetWarningMessageHook(Steam_WarningHook);
    DebugConsole->Output("Steam - Steam_UserStats_Init()\n");
    // The areas come after the interfaces, since their start-up reads them through
    // Steam_Interfaces().
    Steam_UserStats_Init();
    DebugConsole->Output("Steam - Steam_RemoteStorage_Init()\n");
    Steam_RemoteStorage_Init();
    DebugConsole->Output("Steam - Steam_Screenshots_Init()\n");
    Steam_Screenshots_Init();
    DebugConsole->Output("Steam - Steam_Friends_Init()\n");
    Steam_Friends_Init();
    DebugConsole->Output("Steam - Steam_UGC_Init()\n");
    Steam_UGC_Init();
    // Set last, so Steam_IsInitialised() still answers false while the areas are initialising.
    g_bSteamInitialised = true;
    DebugConsole->Output("g_bSteamInitialised being set to true");
    return true;
}

}  // namespace

// Hands out the live record. Shutdown nulls its pointers, so callers should fetch an interface
// when they need it and not keep it.
SteamInterfaces& Steam_Interfaces() { return g_Interfaces; }

bool Steam_IsInitialised() { return g_bSteamInitialised; }

// Does nothing for a game without a Steam app id, and that case does not count as a failure. A
// library that won't load and a refused API start both end in the same clean-up at the bottom.
void Steam_Init()
{
    if (g_bSteamInitialised || g_StartupFailed) {
        DebugConsole->Output("Steam already initialised\n");
        return;
    }
    const uint32_t appId = GameData_Get().header.steamAppId;
    if (appId == 0) return;
    WriteAppIdFile(appId);

    DebugConsole->Output("Steam_Init\n");
    if (LoadSteamLib()) {
        const bool started = StartApi();
        DebugConsole->Output("Steam_Init\n");
        if (started) {
            DebugConsole->Output("LoadSteamLib and _steamInit both ok\n");
            return;
        }
    } else {
        DebugConsole->Output("Failed LoadSteamLib() call: %s\n", g_FailureReason);
    }
    g_StartupFailed = true;
    if (g_FailureReason != nullptr) {
        DebugConsole->Output("SteamInit failed: %s\n", g_FailureReason);
    } else {
        DebugConsole->Output("SteamInit failed with no msg\n");
    }
    UnloadSteamLib();
}

// Handlers run inside RunCallbacks, where they post their events and may delete their own holders;
// the statistics store step follows them in the same tick.
void Steam_Tick()
{
    if (!g_bSteamInitialised) return;
    g_SteamApi.RunCallbacks();
    Steam_UserStats_StoreStep();
}

// Does nothing unless the start succeeded, so a second call is harmless: the first one clears the
// flag.
void Steam_Shutdown()
{
    if (!g_bSteamInitialised) return;
    DebugConsole->Output("Steam_Shutdown\n");
    Steam_UserStats_Shutdown();
    Steam_RemoteStorage_Shutdown();
    Steam_Screenshots_Shutdown();
    Steam_Friends_Shutdown();
    Steam_UGC_Shutdown();
    // The client must not call a holder that is about to go with the runner.
    Steam_DeletePendingCalls();
    g_SteamApi.Shutdown();
    g_bSteamInitialised = false;
    // From here Steam_RunningAppId falls back to the id in the game's header.
    Steam_ClearInterfaces(g_Interfaces);
    UnloadSteamLib();
}

AppId_t Steam_RunningAppId()
{
    if (g_Interfaces.utils != nullptr) return g_Interfaces.utils->GetAppID();
    return GameData_Get().header.steamAppId;
}

// Only the low 32 bits hold the app id, and the upper half must be zero. For app 1000 the value
// 1000 matches, but 4294968296 (2^32 + 1000) does not, although its low half is the same.
bool Steam_IsOurGameId(uint64_t gameId)
{
    return (gameId >> 32) == 0 && static_cast<uint32_t>(gameId) == Steam_RunningAppId();
}

std::string Steam_Text(const char* text, size_t max)
{
    if (text == nullptr) return {};
    // strnlen stops at max bytes, so a text without a terminator is not read past its buffer.
    return std::string(text, strnlen(text, max));
}

int32_t Steam_TakeRequestId() { return Async_TakeRequestId(); }

void Steam_PostEvent(int32_t map) { Async_PostEvent(map, ASYNC_EVENT_STEAM); }

// Links the new holder in at the head; m_previous stays null, which marks it as the first.
SteamPendingCall::SteamPendingCall() : m_next(g_PendingCalls)
{
    if (g_PendingCalls != nullptr) g_PendingCalls->m_previous = this;
    g_PendingCalls = this;
}

// Unlinks from any position in constant time. A holder with a predecessor is bridged over; the
// head passes its place to m_next.
SteamPendingCall::~SteamPendingCall()
{
    if (m_previous != nullptr) m_previous->m_next = m_next;
    else if (g_PendingCalls == this) g_PendingCalls = m_next;
    if (m_next != nullptr) m_next->m_previous = m_previous;
}

// The destructor moves the head on, so each delete shortens the list and the loop ends.
void Steam_DeletePendingCalls()
{
    while (g_PendingCalls != nullptr) delete g_PendingCalls;
}
