/*
 * Loads and unloads sets of sounds by moving each set through four states. A load reads the
 * group's file, lets Audio_WAVs tie the sounds to that memory and starts a loader thread; an
 * unload asks the group's voices to stop. AudioGroup_Tick finishes both: it marks a group loaded
 * once its thread has ended, or frees it once its voices are silent. AudioGroup_CollectMembers
 * must run after the sound table is filled, because a group without members refuses to load. The
 * prepared and progress counters are shared with the thread and guarded by its lock while it runs.
 */
#include "runner/audio/audio_groups.h"

#include <cstring>
#include <cstdio>
#include <memory>
#include <utility>

#include "runner/audio/audio_internal.h"
#include "runner/core/byte_reader.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/core/threads.h"

namespace {

// A group goes round in this order: AudioGroup_LoadGroup takes it from unloaded to loading, the
// tick to loaded, AudioGroup_Unload to unloading, and the tick back to unloaded.
enum GroupState { kUnloaded = 0, kLoading = 1, kLoaded = 2, kUnloading = 3 };
// Indexed by GroupState in SetState, so the order must match the enum.
const char* const kStateNames[4] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

// Owns its file memory and its loader thread, but borrows the sounds in members, which must be
// collected again if the sound table is rebuilt.
struct CAudioGroup {
    int state = kUnloaded;
    int index = 0;
    int memberCount = 0;
    int prepared = 0;
    int progress = 0;
    // The whole file image, owned here and given back through MemoryManager_Free. The members'
    // data spans point into it, so it has to outlive their use.
    uint8_t* fileData = nullptr;
    size_t fileSize = 0;
    std::string name;
    std::unique_ptr<CThread> loader;
    std::vector<CAudioSound*> members;

    // Waits first, because the thread reads this group and the file memory that FreeData releases.
    ~CAudioGroup()
    {
        if (loader) loader->WaitForExit();
        FreeData();
    }
    void SetState(int to)
    {
        if (to == state) return;
        state = to;
        DebugConsole->Output("Audio group %d -> %s\n", index, kStateNames[to]);
    }
    void FreeData()
    {
        if (fileData != nullptr) MemoryManager_Free(fileData);
        fileData = nullptr;
        fileSize = 0;
    }
};

std::vector<std::unique_ptr<CAudioGroup>> g_Groups;
std::vector<int> g_Completed;

CAudioGroup* Group(int index)
{
    return index >= 0 && index < static_cast<int>(g_Groups.size()) ? g_Groups[static_cast<size_t>(index)].get() : nullptr;
}

// The loader thread: prepares every member, counting progress under the thread's lock.
int LoaderThread(CThread* thread)
{
    auto* group = static_cast<CAudioGroup*>(thread->m_data);
    for (int i = 0; i < Audio_SoundCount(); ++i) {
        CAudioSound* sound = Audio_GetSound(i);
        // Goes through the sound table by group number and does not use the members list, so the
        // table must stay unchanged while the thread runs.
        if (sound == nullptr || sound->group != group->index) continue;
        Audio_PrepareSound(*sound);
        thread->m_lock.Lock();
        ++group->prepared;
        // Whole-number percentage: with 3 members it reads 33, 66, then 100.
        group->progress = group->memberCount > 0 ? group->prepared * 100 / group->memberCount : 100;
        thread->m_lock.Unlock();
    }
    return 0;
}

}  // namespace

void AudioGroup_Create(std::vector<std::string> names)
{
    // Dropping the old groups waits for their loaders, so no thread still works on a group when
    // the new ones take over the indices.
    AudioGroup_Free();
    for (size_t i = 0; i < names.size(); ++i) {
        auto group = std::make_unique<CAudioGroup>();
        group->index = static_cast<int>(i);
        group->name = std::move(names[i]);
        g_Groups.push_back(std::move(group));
    }
}

int AudioGroup_Count() { return static_cast<int>(g_Groups.size()); }

void AudioGroup_CollectMembers()
{
    for (const auto& group : g_Groups) {
        group->memberCount = 0;
        group->members.clear();
    }
    for (int i = 0; i < Audio_SoundCount(); ++i) {
        CAudioSound* sound = Audio_GetSound(i);
        if (sound == nullptr) continue;
        // A sound whose group number has no entry here is counted nowhere, so no load will prepare
        // it.
        if (CAudioGroup* group = Group(sound->group)) {
            ++group->memberCount;
            group->members.push_back(sound);
        }
    }
}

bool AudioGroup_LoadGroup(int index)
{
    CAudioGroup* group = Group(index);
    // Group 0 has no file of its own. A group that is loading, loaded or unloading is refused too,
    // so the file memory is not replaced while sounds use it.
    if (index == 0 || group == nullptr || group->memberCount == 0 || group->state != kUnloaded) return false;
    char fileName[64];
    std::snprintf(fileName, sizeof fileName, "audiogroup%d.dat", index);
    size_t size = 0;
    auto* data = static_cast<uint8_t*>(LoadSave_ReadBundleFile(fileName, &size));
    if (data == nullptr) {
        DebugConsole->Output("Failed to load %s\n", fileName);
        return false;
    }
    const ByteReader reader(std::span<const uint8_t>(data, size));
    uint32_t length = 0;
    // The size test comes first, since the later tests read up to byte 16 and subtract 16 from
    // size. The tag sits at 8, the length at 12 and the chunk's data at 16, so a 1000-byte file
    // may state a length of 1 to 984.
    if (size < 16 || std::memcmp(data + 8, "AUDO", 4) != 0 || !reader.U32(12, length) || length == 0 ||
        length > size - 16) {
        DebugConsole->Output("Format error loading %s\n", fileName);
        MemoryManager_Free(data);
        return false;
    }
    group->FreeData();
    group->fileData = data;
    group->fileSize = size;
    std::string error;
    if (!Audio_WAVs(std::span<const uint8_t>(data, size), 16, length, index, &error)) {
        DebugConsole->Output("Format error loading %s\n", fileName);
        group->FreeData();
        return false;
    }
    // The state and counters are set before the thread starts, so the thread's counting begins
    // from zero and is not overwritten.
    group->SetState(kLoading);
    group->prepared = 0;
    group->progress = 0;
    if (!group->loader) group->loader = std::make_unique<CThread>();
    group->loader->WaitForExit();
    if (!group->loader->Start(LoaderThread, group)) {
        // Without a thread the members are prepared here: the load still completes.
        CThread stand;
        // LoaderThread finds its group through m_data and takes m_lock, so a plain CThread object
        // serves for a direct call. The state stays kLoading here as well, leaving completion to
        // the tick.
        stand.m_data = group;
        LoaderThread(&stand);
    }
    return true;
}

bool AudioGroup_Unload(int index)
{
    CAudioGroup* group = Group(index);
    // A group still loading cannot be unloaded; the caller has to wait until the tick has marked
    // it loaded.
    if (index == 0 || group == nullptr || group->state != kLoaded) return false;
    group->SetState(kUnloading);
    Audio_StopGroup(index);
    return true;
}

bool AudioGroup_IsLoaded(int index)
{
    if (index == 0) return true;
    const CAudioGroup* group = Group(index);
    return group != nullptr && group->state == kLoaded;
}

int AudioGroup_GetProgress(int index)
{
    if (index == 0) return 100;
    CAudioGroup* group = Group(index);
    if (group == nullptr) return 0;
    if (group->state == kLoaded) return 100;
    // An unloading group reports 0. Progress can reach 100 while AudioGroup_IsLoaded still answers
    // false, until the next tick changes the state.
    if (group->state != kLoading || !group->loader) return 0;
    group->loader->m_lock.Lock();
    const int progress = group->progress;
    group->loader->m_lock.Unlock();
    return progress;
}

const char* AudioGroup_GetName(int index)
{
    const CAudioGroup* group = Group(index);
    return group != nullptr ? group->name.c_str() : "<undefined>";
}

void AudioGroup_Tick()
{
    // Starts at 1 because group 0 neither loads nor unloads.
    for (size_t i = 1; i < g_Groups.size(); ++i) {
        CAudioGroup& group = *g_Groups[i];
        // The buffers and file memory go only when no active voice plays a sound of the group,
        // which may take several frames after the stop.
        if (group.state == kUnloading && Audio_GroupIsSilent(group.index)) {
            for (CAudioSound* sound : group.members) {
                if (sound->alBuffer > 0) {
                    const ALuint buffer = static_cast<ALuint>(sound->alBuffer);
                    alDeleteBuffers(1, &buffer);
                }
                sound->alBuffer = -1;
                // The data pointed into the group's file, which goes now.
                sound->data = {};
                sound->decoded.clear();
                // clear() keeps the capacity; this asks for the memory itself to be given back.
                sound->decoded.shrink_to_fit();
            }
            group.FreeData();
            group.SetState(kUnloaded);
        } else if (group.state == kLoading && group.loader && !group.loader->IsRunning()) {
            group.loader->WaitForExit();
            group.SetState(kLoaded);
            // The state has just left kLoading, so one load is noted once.
            g_Completed.push_back(group.index);
        }
    }
}

void AudioGroup_Free()
{
    // Can block: each group's destructor waits for its loader. Completions not yet taken are
    // dropped with the groups.
    g_Groups.clear();
    g_Completed.clear();
}

void Audio_StopGroup(int index)
{
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        CNoise* v = Audio_Voice(i);
        const CAudioSound* sound = v != nullptr && v->active ? Audio_GetSound(v->soundId) : nullptr;
        // A soft stop: the voice may stay active for a while, and Audio_GroupIsSilent counts it
        // until it is inactive.
        if (sound != nullptr && sound->group == index) Audio_StopVoice(v, false);
    }
}

void Audio_SetGroupGain(int index, float gain, int milliseconds)
{
    for (int i = 0; i < Audio_SoundCount(); ++i) {
        const CAudioSound* sound = Audio_GetSound(i);
        // Passes the sound's table index, not a voice id, so the gain is set on the sound itself.
        if (sound != nullptr && sound->group == index) Audio_SoundGain(i, gain, milliseconds);
    }
}

bool Audio_GroupIsSilent(int index)
{
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        const CNoise* v = Audio_Voice(i);
        const CAudioSound* sound = v != nullptr && v->active ? Audio_GetSound(v->soundId) : nullptr;
        if (sound != nullptr && sound->group == index) return false;
    }
    return true;
}

// Hands over the list and leaves an empty one, so a second call before the next completion returns
// nothing.
std::vector<int> AudioGroup_TakeCompleted() { return std::exchange(g_Completed, {}); }
