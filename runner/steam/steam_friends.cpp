// The overlay, friends, user and app queries: direct calls of the client,
// with the overlay's state kept from its notices.

#include "runner/steam/steam_friends.h"

#include <memory>

#include "runner/data/ds_tables.h"
#include "runner/steam/steam_layer.h"

namespace {

// Persona names are at most 32 characters of up to 4 bytes.
constexpr size_t kPersonaNameMax = 128;
constexpr size_t kLanguagesMax = 4096;

// The position in this table is the dialogIndex callers pass, so the order must not change. The
// bound in Steam_ActivateOverlay has to match its length.
constexpr const char* kOverlayDialogs[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup",
                                           "Achievements"};

// Remembers whether the overlay is open, as last told by the client. It counts as closed until the
// first notice arrives.
class CSteamFriendsCallbacks {
public:
    void OnOverlay(GameOverlayActivated_t* notice)
    {
        m_active = notice->m_bActive != 0;
        DebugConsole->Output(m_active ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
    }
    bool Active() const { return m_active; }

private:
    CCallback<CSteamFriendsCallbacks, GameOverlayActivated_t> m_callback{this, &CSteamFriendsCallbacks::OnOverlay};
    bool m_active = false;
};
std::unique_ptr<CSteamFriendsCallbacks> g_Friends;

ISteamFriends* Friends() { return Steam_Interfaces().friends; }

}  // namespace

void Steam_Friends_Init() { g_Friends = std::make_unique<CSteamFriendsCallbacks>(); }

void Steam_Friends_Shutdown() { g_Friends.reset(); }

int32_t Steam_ActivateOverlay(int32_t dialogIndex)
{
    // The unsigned cast lets one comparison refuse both ends: -1 becomes 4294967295, which is
    // above 5.
    const auto index = static_cast<uint32_t>(dialogIndex);
    if (Friends() == nullptr || index > 5) return 0;
    Friends()->ActivateGameOverlay(kOverlayDialogs[index]);
    return 1;
}

int32_t Steam_ActivateOverlayBrowser(const char* url)
{
    // The answer is 1 even when nothing could be opened, so it tells the caller nothing about
    // success. The user and store variants do the same.
    if (Friends() != nullptr && url != nullptr) Friends()->ActivateGameOverlayToWebPage(url);
    return 1;
}

int32_t Steam_ActivateOverlayUser(const char* dialog, uint64_t steamId)
{
    if (Friends() != nullptr && dialog != nullptr) Friends()->ActivateGameOverlayToUser(dialog, CSteamID{steamId});
    return 1;
}

int32_t Steam_ActivateOverlayStore(int32_t appId)
{
    if (Friends() != nullptr) Friends()->ActivateGameOverlayToStore(static_cast<AppId_t>(appId), 0);
    return 1;
}

// Asks the client whether the overlay can be used at all, while Steam_IsOverlayActivated reports
// whether it is open now.
int32_t Steam_IsOverlayEnabled()
{
    ISteamUtils* utils = Steam_Interfaces().utils;
    return utils != nullptr && utils->IsOverlayEnabled() ? 1 : 0;
}

// Answers 0 before Steam_Friends_Init and after Steam_Friends_Shutdown, when nothing listens for
// notices.
int32_t Steam_IsOverlayActivated() { return g_Friends != nullptr && g_Friends->Active() ? 1 : 0; }

std::string Steam_GetPersonaName()
{
    if (Friends() == nullptr) return "Unknown";
    return Steam_Text(Friends()->GetPersonaName(), kPersonaNameMax);
}

int32_t Steam_GetUserPersonaName(uint64_t steamId)
{
    // Taken before anything can return, so the caller gets an id on every path; the event carries
    // the same id for matching.
    const int32_t id = Steam_TakeRequestId();
    ISteamFriends* friends = Friends();
    if (friends == nullptr || friends->RequestUserInformation(CSteamID{steamId}, true)) return id;
    // RequestUserInformation answers false when the user's details are already at hand, so the
    // name can be read and posted at once.
    const std::string name = Steam_Text(friends->GetFriendPersonaName(CSteamID{steamId}), kPersonaNameMax);
    const int32_t map = DS_MapCreate();
    DS_MapAddInt(map, "id", id);
    DS_MapAddString(map, "event_type", "user_persona_name");
    DS_MapAddString(map, "persona_name", name.c_str());
    DS_MapAddInt64(map, "steamid", static_cast<int64_t>(steamId));
    Steam_PostEvent(map);
    return id;
}

int32_t Steam_IsUserLoggedOn()
{
    ISteamUser* user = Steam_Interfaces().user;
    return user != nullptr && user->BLoggedOn() ? 1 : 0;
}

uint64_t Steam_GetUserSteamID()
{
    ISteamUser* user = Steam_Interfaces().user;
    // 0 stands for no user interface, and Steam_GetUserAccountID then gives 0 too.
    return user != nullptr ? user->GetSteamID().m_steamid : 0;
}

// The account id is the low 32 bits of the Steam id: 76561197960265733 gives 5. A 32-bit value
// fits a double exactly, which the full id might not.
double Steam_GetUserAccountID() { return static_cast<uint32_t>(Steam_GetUserSteamID()); }

double Steam_GetAppID() { return Steam_RunningAppId(); }

std::string Steam_CurrentGameLanguage()
{
    ISteamApps* apps = Steam_Interfaces().apps;
    // Without the interface the text is empty, unlike the persona name, which falls back to
    // "Unknown".
    return apps != nullptr ? Steam_Text(apps->GetCurrentGameLanguage(), kLanguagesMax) : std::string();
}

std::string Steam_AvailableLanguages()
{
    ISteamApps* apps = Steam_Interfaces().apps;
    return apps != nullptr ? Steam_Text(apps->GetAvailableGameLanguages(), kLanguagesMax) : std::string();
}
