#pragma once
// The Steam overlay, persona names, the user's and the app's ids and the
// game's languages.

#include <cstdint>
#include <string>

#include "platform/steamworks.h"

int32_t Steam_ActivateOverlay(int32_t dialogIndex);
int32_t Steam_ActivateOverlayBrowser(const char* url);
int32_t Steam_ActivateOverlayUser(const char* dialog, uint64_t steamId);
int32_t Steam_ActivateOverlayStore(int32_t appId);
int32_t Steam_IsOverlayEnabled();
int32_t Steam_IsOverlayActivated();
std::string Steam_GetPersonaName();
// The request id; a name the client already knows is posted at once as a
// "user_persona_name" event.
int32_t Steam_GetUserPersonaName(uint64_t steamId);

int32_t Steam_IsUserLoggedOn();
uint64_t Steam_GetUserSteamID();
double Steam_GetUserAccountID();
double Steam_GetAppID();
std::string Steam_CurrentGameLanguage();
std::string Steam_AvailableLanguages();
