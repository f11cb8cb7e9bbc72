#pragma once
// Audio groups: named sets of sounds whose data lives in "audiogroup<N>.dat"
// beside the game, loaded on request by a loader thread that prepares each
// member, with a progress percentage and a completion the frame tick notices.
// Group 0 is the container's own data and always counts as loaded; a game
// without AGRP groups treats every sound as group 0. Main thread only, but
// for the loader thread's preparation and its progress (under its lock).

#include <string>
#include <vector>

// Replaces the groups with one per AGRP name (indices 0..n-1), all unloaded.
void AudioGroup_Create(std::vector<std::string> names);
int AudioGroup_Count();
// Counts each group's members in the sound table (after the sounds are loaded).
void AudioGroup_CollectMembers();
// True when a load (or an unload) was started.
bool AudioGroup_LoadGroup(int group);
bool AudioGroup_Unload(int group);
bool AudioGroup_IsLoaded(int group);
int AudioGroup_GetProgress(int group);
// "<undefined>" for a bad index.
const char* AudioGroup_GetName(int group);
// Once per frame: finishes unloads whose voices are silent, and notes loads
// whose loader thread has ended.
void AudioGroup_Tick();
// Waits for any loader and forgets every group.
void AudioGroup_Free();
void Audio_StopGroup(int group);
void Audio_SetGroupGain(int group, float gain, int milliseconds);
bool Audio_GroupIsSilent(int group);
// The groups whose load completed since the last call, in completion order
// (each once): the game's asynchronous events are posted from these.
std::vector<int> AudioGroup_TakeCompleted();
