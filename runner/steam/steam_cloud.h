#pragma once
// Files in the user's Steam cloud, sharing and publishing them to the
// workshop, and screenshots handed to the Steam library. Cloud names stay in
// the cloud's own namespace: an empty name, an absolute one, one with a ".."
// part or one longer than the client takes is refused (answer 0, no text).

#include <cstdint>
#include <optional>
#include <string>

int32_t Steam_IsCloudEnabledForApp();
int32_t Steam_IsCloudEnabledForAccount();
int32_t Steam_FilePersisted(const char* name);
int32_t Steam_GetQuotaTotal();
int32_t Steam_GetQuotaFree();
// Writes size bytes of data (at most the text and its terminating zero).
int32_t Steam_FileWrite(const char* name, const char* data, int32_t size);
// Writes a file of the save area or the bundle.
int32_t Steam_FileWriteFile(const char* cloudName, const char* localName);
std::optional<std::string> Steam_FileRead(const char* name);
int32_t Steam_FileDelete(const char* name);
int32_t Steam_FileExists(const char* name);
int32_t Steam_FileSize(const char* name);
int32_t Steam_FileShare(const char* name);
int32_t Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description);

int32_t Steam_IsScreenshotRequested();
// The screenshot's handle, or -1 when the file is not found.
double Steam_SendScreenshot(const char* fileName, int32_t width, int32_t height);

// True when a game-given cloud name may be handed to the client.
bool Steam_IsCloudName(const char* name);
