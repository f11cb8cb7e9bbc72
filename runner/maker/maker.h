#pragma once
// The maker-named services: questions about the machine, the URL handler,
// the achievement queue with its cache file, the cloud and service answers
// of platforms this runner is not, the GUI layer's size, the launch of other
// games, the text digests, and the registration of all of them in the
// "Zorbit.." group. The step, the asynchronous stage and the shutdown call
// the three lifecycle routines. Main thread only.

#include <cstdint>
#include <string>

// Registers the group's 370 built-ins in their order, after the start-up of
// the achievement queue (its cache file is read here); the object runtime's
// special built-ins close the group.
void InitZorbitFunctions();
// The action library's group ("Action.."); its particle slots and relative
// flag start empty.
void InitActionFunctions();
// The actions' relative flag, read as argument_relative. Each event's code
// runs with it off and gets the caller's value back afterwards.
bool Action_Relative();
void Action_SetRelative(bool relative);
// Once per step, right after the input update: the achievement queue's
// processor, then the pause event.
void Zorbit_Tick();
// At shutdown: the achievement queue goes back to its cache file.
void Zorbit_Shutdown();
// At the start of the asynchronous stage: the script calls that platform
// services queued for the main thread.
void Zorbit_RunQueuedCallbacks();

// Hands an http or https URL to the desktop; 0 when launched, 1 on failure
// ("Could not launch openUrl" is reported). Any other scheme is refused.
int OpenURL(const char* url);
// major * 65536 + minor of the running system; -1 when unknown.
double OS_GetVersion();
// The user's language code from the primary-language table, "--" when absent.
std::string OS_GetLanguage();
std::string OS_GetRegion();
double OS_GetDPIX();
double OS_GetDPIY();
bool OS_IsNetworkConnected();

// The persistent queue of achievement posts (kinds 1: score, 2 and 3:
// achievement), kept in "achievementcache.dat" of the save area.
void Achievement_Enqueue(uint32_t kind, const char* name, const void* value);
void Achievement_SaveCache();
bool Achievement_LoadCache();
void Achievement_Clear();
int Achievement_Count();
void Achievement_SetAvailable(bool available);
void Achievement_ProcessQueue();
