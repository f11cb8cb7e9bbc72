#pragma once
// Statistics, achievements and leaderboards of the running app. Statistics
// and achievements work once the client has sent the user's values (asked
// at start-up); every accepted change marks them dirty and the next service
// stores them. Leaderboards are found by name and their handles kept for the
// run; uploads and downloads made before a board is found wait in a queue.
// Every operation answers 0 (or -1 where it names a request) when it cannot act.

#include <cstdint>

int32_t Steam_SetAchievement(const char* name);
int32_t Steam_GetAchievement(const char* name);
int32_t Steam_ClearAchievement(const char* name);
int32_t Steam_SetStatInt(const char* name, int32_t value);
int32_t Steam_SetStatFloat(const char* name, float value);
int32_t Steam_UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength);
double Steam_GetStatInt(const char* name);
double Steam_GetStatFloat(const char* name);
double Steam_GetStatAvgRate(const char* name);
int32_t Steam_ResetAllStats(bool achievementsToo);
int32_t Steam_StatsReady();

// Leaderboards. Sort method and display type pass to the client unchanged.
int32_t Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType);
// The upload's post id, or -1; bufferIndex -1 uploads no details.
int32_t Steam_UploadScore(const char* name, int32_t score, int32_t bufferIndex, bool forceUpdate);
// The download's asynchronous request id, or -1. Request types: 0 global,
// 1 around the user, 2 friends.
int32_t Steam_DownloadScores(const char* name, int32_t requestType, int32_t rangeStart, int32_t rangeEnd);
