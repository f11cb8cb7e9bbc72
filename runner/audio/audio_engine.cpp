/*
 * Loads a container's sounds and plays them on a fixed pool of AL sources. Audio_Load fills the
 * sound table, Audio_WAVs attaches sample bytes to it and Audio_Prepare makes buffers, so they run
 * in that order. Playing claims a voice, which is tied to one source for its whole life. Short
 * sounds play from an AL buffer, while Ogg sounds go through g_OggAudio on the same source index.
 * Ids from kFirstVoiceId up name one voice, lower ones a sound and so all its voices. Audio_Tick
 * moves fades, finishes soft stops and frees ended streams.
 */
#include "runner/audio/audio_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/audio/al_mixer.h"
#include "runner/audio/audio_debug.h"
#include "runner/audio/audio_groups.h"
#include "runner/audio/audio_internal.h"
#include "runner/audio/audio_positional.h"
#include "runner/audio/audio_queues.h"
#include "runner/audio/alut.h"
#include "runner/audio/ogg_audio.h"
#include "runner/audio/zb_openal.h"
#include "runner/core/byte_reader.h"
#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/frame_clock.h"
#include "runner/core/timing.h"
#include "runner/graphics/debug_overlay.h"

namespace {

// Off until Audio_SetNewSystem turns it on, and forced off again by Audio_Init when audio is
// disabled.
bool g_NewAudioSystem = false;
SoundHardware* g_Hardware = nullptr;

constexpr int kStartChannels = 128;
constexpr float kDefaultMaxDistance = 100000.0f;
// Priority given to a voice in its soft stop, so that AllocVoice picks it before any voice of
// ordinary priority.
constexpr float kStolenFirst = -1.0e9f;
// Nine 32-bit words, the size Audio_Load checks before it reads an entry.
constexpr uint32_t kEntryBytes = 36;
constexpr int kOggThreads = 4;

// Indexed by sound id, with null for an empty slot. g_Names runs parallel to it, and Audio_Load
// replaces both together.
std::vector<std::unique_ptr<CAudioSound>> g_Sounds;
std::vector<std::string> g_Names;
// Entry i has sourceIndex i. Voices are reused in place and leave the table only when all of it is
// cleared, and the unique_ptr keeps a CNoise* valid while the vector grows.
std::vector<std::unique_ptr<CNoise>> g_Voices;
std::vector<ALuint> g_Sources;
int g_ChannelCount = kStartChannels;
// Counts up by one per voice, so a reused voice gets a new id and its old id stops naming it.
int g_NextVoiceId = kFirstVoiceId + 1;
int g_DefaultListenerMask = 1;

// The result is always false, so a loader can store the message and leave in one return statement.
// A null error pointer drops the message.
bool Fail(std::string* error, std::string message)
{
    if (error != nullptr) *error = std::move(message);
    return false;
}

// The text must end with a zero byte inside the container. An offset past the end or a missing
// terminator gives false, so no read runs over the edge.
bool TextAt(std::span<const uint8_t> container, uint32_t offset, std::string& out)
{
    if (offset >= container.size()) return false;
    const void* end = std::memchr(container.data() + offset, 0, container.size() - offset);
    if (end == nullptr) return false;
    out.assign(reinterpret_cast<const char*>(container.data() + offset),
               static_cast<const char*>(end) - reinterpret_cast<const char*>(container.data() + offset));
    return true;
}

// The offset table that starts a chunk: a count and that many words.
bool ReadOffsets(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, const char* what,
                 std::vector<uint32_t>& offsets, std::string* error)
{
    const ByteReader reader(container);
    uint32_t count = 0;
    if (length < 4 || !reader.U32(dataOffset, count)) return Fail(error, std::string("no room for the ") + what + " count");
    // The chunk's length bounds the count before anything is allocated: a length of 12 leaves (12
    // - 4) / 4 = 2 words, so a count of 3 is refused. The 64-bit sum used below for each word's
    // position can't wrap.
    if (uint64_t{count} > (length - 4) / 4) {
        return Fail(error, std::string("the ") + what + " count " + std::to_string(count) + " is too large for the chunk");
    }
    offsets.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) reader.U32(uint64_t{dataOffset} + 4 + 4 * uint64_t{i}, offsets[i]);
    return true;
}

bool Active() { return !Audio_Off() && g_NewAudioSystem; }

// An index outside the table gives 0, which is not a name that alGenSources hands out.
ALuint SourceOf(const CNoise& v)
{
    return v.sourceIndex >= 0 && v.sourceIndex < static_cast<int>(g_Sources.size()) ? g_Sources[v.sourceIndex] : 0;
}

ALint SourceState(const CNoise& v)
{
    // Preset so that a query which writes nothing reads as a source that was never started.
    ALint state = AL_INITIAL;
    alGetSourcei(SourceOf(v), AL_SOURCE_STATE, &state);
    return state;
}

// Makes the voice free for AllocVoice. Its ids stay in place, which is why lookups have to test
// active as well.
void ReleaseVoice(CNoise& v)
{
    v.active = false;
    v.stopCounter = 0;
    v.hardStopped = false;
    Audio_DetachFromEmitter(v);
    // Runs while the source still holds its queue, because setting AL_BUFFER to 0 below drops
    // every queued buffer.
    if (Audio_IsQueueId(v.soundId)) Audio_ProcessQueue(&v, v.soundId, true);
    alSourcei(SourceOf(v), AL_BUFFER, 0);
}

// A soft stop only silences the voice and starts its counter; Audio_Tick makes the hard stop two
// ticks later. A hard stop frees a buffer voice at once, but an Ogg voice stays active until
// Audio_Tick finds its channel idle.
void StopVoice(CNoise* v, bool hard)
{
    if (Audio_Off() || v == nullptr || !v->active) return;
    if (!hard) {
        // A repeated soft stop must not restart the count, or calls on every frame would keep the
        // voice from ever reaching its hard stop.
        if (v->stopCounter != 0) return;
        v->stopCounter = 1;
        v->gain = 0.0f;
        v->priority = kStolenFirst;
        alSourcef(SourceOf(*v), AL_GAIN, 0.0f);
        return;
    }
    v->hardStopped = true;
    const CAudioSound* sound = Audio_GetSound(v->soundId);
    if (sound != nullptr && sound->IsOgg()) {
        // The stream layer releases the voice once its channel is idle.
        g_OggAudio.StopSound(v->sourceIndex);
        return;
    }
    alSourceStop(SourceOf(*v));
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        DebugConsole->Output("Error stopping sound %d error code %d\n", v->soundId, error);
    }
    ReleaseVoice(*v);
}

// A paused voice counts as playing. An Ogg voice counts for as long as it is active, whatever its
// source reports, since the stream layer decides when it has ended.
bool VoiceIsPlaying(const CNoise& v)
{
    if (!v.active) return false;
    if (v.ogg) return true;
    const ALint state = SourceState(v);
    return state == AL_PLAYING || state == AL_PAUSED;
}

bool VoiceIsPaused(const CNoise& v)
{
    if (!v.active) return false;
    return v.ogg ? g_OggAudio.IsPaused(v.sourceIndex) : SourceState(v) == AL_PAUSED;
}

// Tries three things in order: a voice that is free or finished, a new voice while the channel
// limit allows, and last a steal from a lower priority. Returns null when all three fail. The
// caller gets the voice with its old settings, which Audio_NewVoice overwrites.
CNoise* AllocVoice(int soundId, float priority)
{
    const CAudioSound* sound = Audio_GetSound(soundId);
    const bool oggRequest = sound != nullptr && sound->IsOgg();
    for (const auto& v : g_Voices) {
        if (!v->active) return v.get();
        if (!v->ogg) {
            const ALint state = SourceState(*v);
            // A queue's voice waits unstarted for its play.
            if (state == AL_STOPPED || (state == AL_INITIAL && !Audio_IsQueueId(v->soundId))) {
                // Finished buffer voices are reclaimed here, when somebody needs one; until then
                // they remain marked active.
                ReleaseVoice(*v);
                return v.get();
            }
        } else if (v->hardStopped && oggRequest && v->stopCounter == 0) {
            Audio_DetachFromEmitter(*v);
            return v.get();
        }
    }
    if (static_cast<int>(g_Voices.size()) < g_ChannelCount) {
        auto v = std::make_unique<CNoise>();
        // The index is the voice's place in the table, taken before the push: the sixth voice gets
        // source 5.
        v->sourceIndex = static_cast<int>(g_Voices.size());
        g_Voices.push_back(std::move(v));
        return g_Voices.back().get();
    }
    // Starting from the request's own priority with a strict comparison means an equal priority is
    // never stolen. A request at 10 against voices at 10, 5 and 3 takes the one at 3; against
    // voices that are all at 10 it gets null.
    float lowest = priority;
    CNoise* candidate = nullptr;
    for (const auto& v : g_Voices) {
        if (v->priority < lowest && (!v->ogg || oggRequest)) {
            lowest = v->priority;
            candidate = v.get();
        }
    }
    if (candidate == nullptr) return nullptr;
    StopVoice(candidate, true);
    return candidate;
}

bool StartOggVoice(CAudioSound& sound, CNoise& v)
{
    // The bundle path is looked up on the first play and then kept, and only for a streamed sound
    // with no bytes in memory. Audio_PrepareSound clears it, so the next play looks again.
    if (sound.streamed && sound.data.empty() && sound.streamPath.empty()) {
        const std::string path = LoadSave_BundleFileName(sound.fileName.c_str());
        if (!path.empty() && File_Exists(path.c_str())) sound.streamPath = path;
    }
    if (g_OggAudio.PlaySound(v.sourceIndex, &sound, v.loop, sound.startPosition, v.listenerMask) == -1) return false;
    v.hardStopped = false;
    v.ogg = true;
    v.active = true;
    return true;
}

// Marks the voice active only on success. A sound without a buffer, where alBuffer is 0 or -1,
// returns false before the source is touched.
bool StartVoice(CAudioSound& sound, CNoise& v)
{
    if (Audio_Off()) return false;
    if (sound.IsOgg()) return StartOggVoice(sound, v);
    if (sound.alBuffer <= 0) return false;
    const ALuint source = SourceOf(v);
    alSourcei(source, AL_BUFFER, sound.alBuffer);
    alBufferSetName(static_cast<ALuint>(sound.alBuffer), sound.fileName.c_str());
    if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error setting sample buffer\n");
    alSourcei(source, AL_LOOPING, v.loop ? 1 : 0);
    if (sound.startPosition > 0.0f) {
        alSourcef(source, AL_SEC_OFFSET, sound.startPosition);
        Audio_CheckError("set track position offset failed");
    }
    // The mask call names no source, so it belongs right before the play it is meant for.
    // Audio_ResumeSound keeps the same order.
    alSetPlayListenerMask(v.listenerMask);
    alSourcePlay(source);
    // Starting rewinds a source that was not paused, so the start position
    // is given again once it plays.
    if (sound.startPosition > 0.0f) alSourcef(source, AL_SEC_OFFSET, sound.startPosition);
    v.hardStopped = false;
    v.ogg = false;
    v.active = true;
    return true;
}

// What is heard is the product of three gains: a voice at 0.5, its sound at 0.8 and an emitter at
// 1.0 give 0.4. A voice in its soft stop is skipped, or its silence would be undone.
void ApplyVoiceGain(CNoise& v)
{
    if (!v.active || v.stopCounter != 0) return;
    const CAudioSound* sound = Audio_GetSound(v.soundId);
    alSourcef(SourceOf(v), AL_GAIN, v.gain * (sound != nullptr ? sound->gain : 1.0f) * Audio_EmitterGainOf(v.emitter));
}

// Turns a time into ticks using whole milliseconds per frame. At a rate of 60 that is 1000 / 60 =
// 16, so 500 ms becomes 31 ticks. The result is at least 1, which lets callers divide by it; zero
// or negative times also give 1.
int FadeFrames(int milliseconds)
{
    int rate = g_TargetRate > 0 ? g_TargetRate : 30;
    // A rate above 1000 would make the quotient 0, and the division below needs at least 1.
    const int perFrame = std::max(1, 1000 / rate);
    return std::max(1, milliseconds / perFrame);
}

// The voices an id names: the live voice, or every voice of the sound.
template <typename Fn>
void ForEachVoice(int id, Fn&& fn)
{
    // The two branches differ for a voice in its soft stop: Audio_FindVoice passes over it, while
    // the walk by sound id still visits it. The callback may release a voice but must not add to
    // or clear g_Voices, which would break the loop.
    if (id >= kFirstVoiceId) {
        if (CNoise* v = Audio_FindVoice(id)) fn(*v);
        return;
    }
    for (const auto& v : g_Voices) {
        if (v->soundId == id && v->active) fn(*v);
    }
}

// The count ends a fade, not arrival at the target. The clamp applies at every step, so a fade
// towards 2.0 stays at 1.0 once it gets there, and a gain set above 1.0 drops to 1.0 or less on
// the first step.
void StepFade(float& gain, float step, int& frames)
{
    if (frames <= 0) return;
    gain = std::clamp(gain + step, 0.0f, 1.0f);
    --frames;
}

}  // namespace

void Audio_SetNewSystem(bool on) { g_NewAudioSystem = on; }
bool Audio_NewSystem() { return g_NewAudioSystem; }
bool Audio_Off() { return !Runner_Switches().audioOn; }

// alGetError also clears the error it returns, so calling this before an operation keeps an older
// error from being blamed on it.
void Audio_CheckError(const char* context)
{
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) return;
    if (context != nullptr) DebugConsole->Output("OpenAL error: %d (%s)\n", error, context);
    else DebugConsole->Output("OpenAL error: %d\n", error);
}

// Overwrites the source names without deleting them, so a caller replacing existing sources
// deletes those first, as Audio_SetChannelCount does. The stream layer gets the same count because
// both sides use the same source index.
void Audio_CreateSources(int count)
{
    g_ChannelCount = count;
    g_Sources.assign(count, 0);
    alGenSources(count, g_Sources.data());
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        DebugConsole->Output("Error creating audio sources %d\n", error);
    }
    g_OggAudio.Init(kOggThreads, count);
    Audio_CheckError("Audio_CreateSources");
}

void Audio_Init(SoundHardware* hardware)
{
    g_Hardware = hardware;
    // Registered before the early returns, so the overlay has its draw functions even when this
    // engine stays off.
    Debug_SetAudioOverlays(Audio_DrawDebug, Audio_DrawSyncDebug);
    if (Audio_Off()) {
        g_NewAudioSystem = false;
        return;
    }
    if (!g_NewAudioSystem) return;
    Audio_CreateSources(kStartChannels);
    alDistanceModel(AL_INVERSE_DISTANCE);
    Audio_InitListener();
    Audio_CheckError("Audio_Init");
}

// Empties the sound, name and voice tables but keeps the sources and the channel count, ready for
// another load. Voice ids start over, so an id kept from before the reset can come to name a new
// voice.
void Audio_Reset()
{
    // The stream threads borrow the sounds: they stop before the sounds go.
    if (g_OggAudio.ThreadCount() > 0) {
        g_OggAudio.Quit();
        // The layer is started again with the same number of channels, since the sources stay.
        g_OggAudio.Init(kOggThreads, static_cast<int>(g_Sources.size()));
    }
    // So do the group loaders; and no source may go on playing samples that go now.
    AudioGroup_Free();
    for (const ALuint source : g_Sources) {
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
    }
    Audio_ResetQueues();
    g_Sounds.clear();
    g_Names.clear();
    Audio_ResetPositional();
    g_Voices.clear();
    g_NextVoiceId = kFirstVoiceId + 1;
}

// Everything is built in local tables and moved over at the end, so a malformed entry returns
// false and leaves the previous tables in place.
bool Audio_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error)
{
    StartupConsole->Output("Audio_Load()\n");
    std::vector<uint32_t> offsets;
    if (!ReadOffsets(container, dataOffset, length, "sound", offsets, error)) return false;
    const ByteReader reader(container);
    std::vector<std::unique_ptr<CAudioSound>> sounds(offsets.size());
    std::vector<std::string> names(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        const uint32_t at = offsets[i];
        // A zero offset marks an empty slot. It keeps its null entry so that later sounds still
        // have ids equal to their place in the table.
        if (at == 0) continue;
        if (!reader.Has(at, kEntryBytes)) return Fail(error, "sound " + std::to_string(i) + " lies outside the container");
        uint32_t w[9] = {};
        for (uint32_t k = 0; k < 9; ++k) reader.U32(uint64_t{at} + 4 * k, w[k]);
        if (!TextAt(container, w[0], names[i])) return Fail(error, "sound " + std::to_string(i) + " has no name");
        auto sound = std::make_unique<CAudioSound>();
        if (w[3] != 0 && !TextAt(container, w[3], sound->fileName)) {
            return Fail(error, "sound \"" + names[i] + "\" has an unreadable file name");
        }
        // The word holds the bits of a float, so they are copied and not converted as an integer.
        std::memcpy(&sound->gain, &w[5], 4);
        sound->pitch = 1.0f;
        sound->audioIndex = static_cast<int32_t>(w[8]);
        sound->alBuffer = 0;
        // A negative length means not measured yet; Audio_GetSoundLength fills it in on demand.
        sound->length = -1.0f;
        sound->group = static_cast<int32_t>(w[7]);
        const int32_t kind = static_cast<int32_t>(w[1]);
        // Below 100 the value works as a yes or no: 0 or less clears both flags, 1 to 99 sets
        // both. From 100 on single values count, so 102 sets compressed alone, and 101 changes no
        // flag here.
        if (kind < 100) {
            sound->streamed = sound->compressed = kind > 0;
        } else if (kind == 100) {
            sound->streamed = sound->compressed = true;
        } else if (kind == 102) {
            sound->compressed = true;
        } else if (kind == 103) {
            sound->decompressOnLoad = true;
        }
        sounds[i] = std::move(sound);
    }
    g_Sounds = std::move(sounds);
    g_Names = std::move(names);
    return true;
}

bool AudioGroup_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error)
{
    StartupConsole->Output("AudioGroup_Load()\n");
    std::vector<uint32_t> offsets;
    if (!ReadOffsets(container, dataOffset, length, "audio group", offsets, error)) return false;
    const ByteReader reader(container);
    std::vector<std::string> names(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        uint32_t nameOffset = 0;
        // Two steps: the table entry leads to a word, and that word is the offset of the name
        // text.
        if (!reader.U32(offsets[i], nameOffset) || !TextAt(container, nameOffset, names[i])) {
            return Fail(error, "audio group " + std::to_string(i) + " has no name");
        }
    }
    AudioGroup_Create(std::move(names));
    return true;
}

// Gives each sound of one group a view of its encoded bytes. Nothing is copied, so the container
// must outlive every use of those sounds' data. Audio_Load has to come first, because this walks
// its table; all the entries are checked before any sound is changed.
bool Audio_WAVs(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, int group, std::string* error)
{
    StartupConsole->Output("Audio_WAVs()\n");
    std::vector<uint32_t> offsets;
    if (!ReadOffsets(container, dataOffset, length, "audio", offsets, error)) return false;
    const ByteReader reader(container);
    std::vector<std::span<const uint8_t>> images(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        uint32_t size = 0;
        if (offsets[i] == 0) continue;
        if (!reader.U32(offsets[i], size) || !reader.Has(uint64_t{offsets[i]} + 4, size)) {
            return Fail(error, "audio " + std::to_string(i) + " runs past the container");
        }
        // A size word comes before the bytes: an entry at 1000 with size 500 covers bytes 1004 to
        // 1503.
        images[i] = container.subspan(uint64_t{offsets[i]} + 4, size);
    }
    for (const auto& sound : g_Sounds) {
        if (!sound) continue;
        // Without any audio groups, whatever group number the container gave is replaced by 0, so
        // all sounds load with group 0.
        if (AudioGroup_Count() == 0) sound->group = 0;
        if (sound->group != group) continue;
        const int32_t index = sound->audioIndex;
        // An index outside the table leaves the sound with no data, and Audio_PrepareSound then
        // makes no buffer for it.
        sound->data = index >= 0 && index < static_cast<int32_t>(images.size()) ? images[index] : std::span<const uint8_t>{};
    }
    return true;
}

// Leaves a sound with one of two sources of samples: an AL buffer, for plain files and for Ogg
// decoded up front, or just its encoded bytes, which the stream layer decodes during play.
void Audio_PrepareSound(CAudioSound& sound)
{
    if (sound.streamed) sound.streamPath.clear();
    if (sound.data.empty()) return;
    if (sound.decompressOnLoad) {
        sound.alBuffer = static_cast<int32_t>(DecompressOgg(&sound));
        return;
    }
    if (sound.IsOgg()) return;
    const ALuint buffer = alutCreateBufferFromFileImage(sound.data.data(), static_cast<ALsizei>(sound.data.size()));
    // Both errors are fetched before either is tested. Testing them in one short-circuit
    // expression could leave the second pending for some later check to report.
    const ALenum alutError = alutGetError();
    const ALenum alError = alGetError();
    if (alutError == ALUT_ERROR_NO_ERROR && alError == AL_NO_ERROR && buffer != 0) {
        sound.alBuffer = static_cast<int32_t>(buffer);
    }
}

void Audio_Prepare()
{
    if (!Active()) return;
    for (const auto& sound : g_Sounds) {
        if (!sound) continue;
        if (AudioGroup_Count() == 0) sound->group = 0;
        // Only group 0 is prepared at this point; Audio_PlaySound refuses a sound whose group is
        // not loaded.
        if (sound->group != 0) continue;
        Audio_PrepareSound(*sound);
    }
    // Comes after the loop, which may still have changed the sounds' group numbers.
    AudioGroup_CollectMembers();
}

int Audio_SoundCount() { return static_cast<int>(g_Sounds.size()); }

// Ids outside the loaded table go to Audio_GetExtraSound. An empty slot inside it gives null, so
// callers test the result.
CAudioSound* Audio_GetSound(int id)
{
    if (id >= 0 && id < static_cast<int>(g_Sounds.size())) return g_Sounds[id].get();
    return Audio_GetExtraSound(id);
}

int Audio_Find(const char* name)
{
    if (name == nullptr) return -1;
    // Searching from the end makes the last of several equal names win: with the same name at 3
    // and 7, the result is 7.
    for (int i = static_cast<int>(g_Names.size()) - 1; i >= 0; --i) {
        if (g_Sounds[i] && g_Names[i] == name) return i;
    }
    return -1;
}

// A voice id exists while its voice plays or is paused. A sound id is checked against the loaded
// table only, without asking Audio_GetExtraSound.
bool Audio_Exists(int id)
{
    if (Audio_Off()) return false;
    if (id >= kFirstVoiceId) {
        const CNoise* v = Audio_FindVoice(id);
        return v != nullptr && VoiceIsPlaying(*v);
    }
    return id >= 0 && id < static_cast<int>(g_Sounds.size()) && g_Sounds[id] != nullptr;
}

// Accepts a voice id too and answers with its sound's name. The pointer refers into g_Names, so it
// lasts only until the next load or reset.
const char* Audio_GetName(int id)
{
    if (!g_NewAudioSystem) return "<undefined>";
    if (id >= kFirstVoiceId) {
        const CNoise* v = Audio_FindVoice(id);
        id = v != nullptr ? v->soundId : -1;
    }
    if (id >= 0 && id < static_cast<int>(g_Sounds.size()) && g_Sounds[id]) return g_Names[id].c_str();
    return "<undefined>";
}

// Gives 1 for streamed, 0 for other sounds and -1 when there is none or audio is off. Unlike
// Audio_GetName, it does not turn a voice id into its sound first.
int Audio_GetType(int id)
{
    const CAudioSound* sound = Audio_Off() ? nullptr : Audio_GetSound(id);
    if (sound == nullptr) return -1;
    return sound->streamed ? 1 : 0;
}

CNoise* Audio_FindVoice(int voiceId)
{
    // A voice being soft-stopped is no longer the one its id names.
    for (const auto& v : g_Voices) {
        if (v->active && v->stopCounter == 0 && v->voiceId == voiceId) return v.get();
    }
    return nullptr;
}

int Audio_VoiceCount() { return static_cast<int>(g_Voices.size()); }
CNoise* Audio_Voice(int index) { return index >= 0 && index < Audio_VoiceCount() ? g_Voices[index].get() : nullptr; }
int Audio_ChannelCount() { return g_ChannelCount; }
uint32_t Audio_SourceName(int sourceIndex)
{
    return sourceIndex >= 0 && sourceIndex < static_cast<int>(g_Sources.size()) ? g_Sources[sourceIndex] : 0;
}

// Returns the new voice's id, or whatever Audio_PlayQueue returns for a queue. An unknown sound
// gives 0, while an inactive engine, an unloaded group or no voice to be had gives -1.
int Audio_PlaySound(int soundId, double priority, int loop)
{
    if (!Active()) return -1;
    CAudioSound* sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return 0;
    }
    if (!AudioGroup_IsLoaded(sound->group)) {
        DebugConsole->Output("%s: Audio Group %d is not loaded\n", g_Names[soundId].c_str(), sound->group);
        return -1;
    }
    if (sound->isQueue) return Audio_PlayQueue(*sound);
    CNoise* v = Audio_NewVoice(soundId, priority, loop);
    if (v == nullptr) return -1;
    // Also clears any older error, so that the check after the start reports on this sound alone.
    if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error before playing sample %d\n", soundId);
    v->listenerMask = g_DefaultListenerMask;
    const ALuint source = SourceOf(*v);
    alSourcef(source, AL_MAX_DISTANCE, kDefaultMaxDistance);
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    // A reused source may still carry a place in the world. Relative to the listener at distance
    // zero, the sound plays without direction or distance loss.
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    StartVoice(*sound, *v);
    if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error playing simple sound %d\n", soundId);
    return v->voiceId;
}

// The stop is soft, so the voices fall silent at once but end over the following ticks. By sound
// id, streams already hard-stopped are left alone and don't begin a second stop.
void Audio_StopSound(int id)
{
    if (!Active()) return;
    ForEachVoice(id, [id](CNoise& v) {
        if (id >= kFirstVoiceId || !v.hardStopped) StopVoice(&v, false);
    });
}

void Audio_StopAll(bool hard)
{
    if (!Active()) return;
    for (const auto& v : g_Voices) StopVoice(v.get(), hard);
}

void Audio_PauseSound(int id)
{
    if (!Active()) return;
    ForEachVoice(id, [](CNoise& v) {
        if (Audio_GetSound(v.soundId) == nullptr) return;
        if (v.ogg) {
            g_OggAudio.PauseSound(v.sourceIndex);
            return;
        }
        if (SourceState(v) != AL_PLAYING) return;
        alSourcePause(SourceOf(v));
        if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
            DebugConsole->Output("Error pausing sound %d error code %d\n", v.soundId, error);
        }
    });
}

// Only a paused source is started, because alSourcePlay on one that is already playing would send
// it back to the beginning.
void Audio_ResumeSound(int id)
{
    if (!Active()) return;
    ForEachVoice(id, [](CNoise& v) {
        if (Audio_GetSound(v.soundId) == nullptr) return;
        if (v.ogg) {
            g_OggAudio.ResumeSound(v.sourceIndex);
            return;
        }
        if (SourceState(v) != AL_PAUSED) return;
        alSetPlayListenerMask(v.listenerMask);
        alSourcePlay(SourceOf(v));
        if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
            DebugConsole->Output("Error resuming sound %d error code %d\n", v.soundId, error);
        }
    });
}

// Goes through voice ids, so a voice in its soft stop is not found and simply finishes stopping.
void Audio_PauseAll()
{
    for (const auto& v : g_Voices) {
        if (v->active) Audio_PauseSound(v->voiceId);
    }
}

// Nothing records which voices Audio_PauseAll paused, so this also resumes those that were paused
// one by one.
void Audio_ResumeAll()
{
    for (const auto& v : g_Voices) {
        if (v->active) Audio_ResumeSound(v->voiceId);
    }
}

// For a sound id, one playing voice is enough. Paused voices count, and so does one in its soft
// stop until the hard stop arrives.
bool Audio_IsPlaying(int id)
{
    if (!Active()) return false;
    bool any = false;
    ForEachVoice(id, [&any](CNoise& v) { any = any || VoiceIsPlaying(v); });
    return any;
}

bool Audio_IsPaused(int id)
{
    if (!Active()) return false;
    bool any = false;
    ForEachVoice(id, [&any](CNoise& v) { any = any || VoiceIsPaused(v); });
    return any;
}

// With a time, only the step and tick count are set, and Audio_Tick does the work: from 1.0 to
// 0.25 in 31 ticks is about -0.024 a tick. With 0 ms the gain applies now and any running fade
// ends. Fades on a voice and on its sound run independently and multiply.
void Audio_SoundGain(int id, float gain, int milliseconds)
{
    if (!Active()) return;
    gain = std::max(gain, 0.0f);
    if (id >= kFirstVoiceId) {
        CNoise* v = Audio_FindVoice(id);
        if (v == nullptr) return;
        if (milliseconds != 0) {
            v->fadeFrames = FadeFrames(milliseconds);
            v->gainStep = (gain - v->gain) / static_cast<float>(v->fadeFrames);
        } else {
            v->gain = gain;
            v->fadeFrames = 0;
            ApplyVoiceGain(*v);
        }
        return;
    }
    CAudioSound* sound = Audio_GetSound(id);
    if (sound == nullptr) return;
    if (milliseconds != 0) {
        sound->fadeFrames = FadeFrames(milliseconds);
        sound->gainStep = (gain - sound->gain) / static_cast<float>(sound->fadeFrames);
    } else if (gain != sound->gain || sound->fadeFrames > 0) {
        sound->gain = gain;
        sound->fadeFrames = 0;
        for (const auto& v : g_Voices) {
            if (v->soundId == id) ApplyVoiceGain(*v);
        }
    }
}

// Reports the voice's or the sound's own gain, not their product. During a fade it is the value
// reached so far.
float Audio_GetSoundGain(int id)
{
    if (!Active()) return 0.0f;
    if (id >= kFirstVoiceId) {
        const CNoise* v = Audio_FindVoice(id);
        return v != nullptr ? v->gain : 0.0f;
    }
    const CAudioSound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->gain : 0.0f;
}

void Audio_SoundPitch(int id, float pitch)
{
    if (!Active()) return;
    // The lower bound is about 1/256, so the range is close to eight octaves either way and never
    // reaches zero.
    pitch = std::clamp(pitch, 0.0039f, 256.0f);
    if (id >= kFirstVoiceId) {
        if (CNoise* v = Audio_FindVoice(id)) {
            v->pitch = pitch;
            alSourcef(SourceOf(*v), AL_PITCH, pitch);
        }
        return;
    }
    // The stored pitch serves later plays; voices already sounding are updated below, where the
    // emitter's pitch is multiplied in. A voice's own pitch is not, so this replaces on the source
    // what an earlier call for that voice had set.
    if (CAudioSound* sound = Audio_GetSound(id)) sound->pitch = pitch;
    for (const auto& v : g_Voices) {
        if (v->active && v->stopCounter == 0 && v->soundId == id) {
            alSourcef(SourceOf(*v), AL_PITCH, pitch * Audio_EmitterPitchOf(v->emitter));
        }
    }
}

float Audio_GetSoundPitch(int id)
{
    if (!Active()) return 1.0f;
    if (id >= kFirstVoiceId) {
        const CNoise* v = Audio_FindVoice(id);
        return v != nullptr ? v->pitch : 1.0f;
    }
    const CAudioSound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->pitch : 1.0f;
}

// Measured once and cached in the sound. The result is -1 for an unknown id, or when a sound has
// neither Ogg data nor a usable buffer.
float Audio_GetSoundLength(int id)
{
    if (id >= kFirstVoiceId) {
        const CNoise* v = Audio_FindVoice(id);
        id = v != nullptr ? v->soundId : -1;
    }
    CAudioSound* sound = Audio_GetSound(id);
    if (sound == nullptr) return -1.0f;
    if (sound->length < 0.0f && sound->IsOgg()) {
        g_OggAudio.ReadSoundInfo(sound);
    } else if (sound->length < 0.0f && sound->alBuffer > 0) {
        ALint size = 0, bits = 0, channels = 0, frequency = 0;
        const ALuint buffer = static_cast<ALuint>(sound->alBuffer);
        alGetBufferi(buffer, AL_SIZE, &size);
        alGetBufferi(buffer, AL_BITS, &bits);
        alGetBufferi(buffer, AL_CHANNELS, &channels);
        alGetBufferi(buffer, AL_FREQUENCY, &frequency);
        // Rules out the zero divisors of the next line; fewer than 8 bits would make bits / 8
        // equal 0.
        if (alGetError() != AL_NO_ERROR || channels <= 0 || bits < 8 || frequency <= 0) return -1.0f;
        // Bytes to frames to seconds: 176400 bytes in 2 channels of 16 bits are 176400 / 2 / 2 =
        // 44100 frames, which at 44100 Hz is 1 second.
        sound->length = static_cast<float>(size / channels / (bits / 8)) / static_cast<float>(frequency);
    }
    return sound->length;
}

void Audio_SetTrackPos(int id, float seconds)
{
    if (!Active()) return;
    seconds = std::max(seconds, 0.0f);
    if (id >= kQueueBase && id < kStreamBase) {
        DebugConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (id >= 0 && id < kFirstVoiceId) {
        CAudioSound* sound = Audio_GetSound(id);
        // Sets where later plays begin and does not move voices already running. An unknown length
        // is -1, so no position passes the test and the start stays as it was.
        if (sound != nullptr && seconds < Audio_GetSoundLength(id)) sound->startPosition = seconds;
        return;
    }
    CNoise* v = Audio_FindVoice(id);
    if (v != nullptr && v->ogg) {
        g_OggAudio.SetTrackPosition(v->sourceIndex, seconds);
    } else if (v != nullptr && VoiceIsPlaying(*v)) {
        alSourcef(SourceOf(*v), AL_SEC_OFFSET, seconds);
        Audio_CheckError("Set track position failed");
    }
}

namespace {

// Blocks played out since the start or the last seek, the source's place in
// the current block, and where the stream started.
float OggTrackPos(const CNoise& v)
{
    if (v.hardStopped) return 0.0f;
    CAudioSound* sound = Audio_GetSound(v.soundId);
    if (sound == nullptr) return 0.0f;
    // The frame count below needs the channel count, and turning it into seconds needs the rate,
    // so the header is read first if that has not happened yet.
    if (sound->sampleRate <= 0) g_OggAudio.ReadSoundInfo(sound);
    const SOggChannel* c = g_OggAudio.FindChannel(v.sourceIndex);
    if (c == nullptr || sound->sampleRate <= 0) return 0.0f;
    const int64_t frames = g_OggAudio.PlayedFrames(v.sourceIndex, sound->channels);
    Audio_CheckError("Audio_GetTrackPos");
    // Played out on the stream thread; the voice itself is let go at the next
    // audio tick, and until then it stands at its end.
    if (frames < 0) return v.loop ? 0.0f : std::max(sound->length, 0.0f);
    // Say 66150 frames at 44100 Hz after a start at 2 s: 1.5 + 2 = 3.5 s. If the sound is 3 s
    // long, a looping voice reports 0.5 and any other is held at 3.
    float position = static_cast<float>(static_cast<double>(frames) / sound->sampleRate) + c->positionSeconds;
    if (sound->length > 0.0f && position > sound->length) {
        position = v.loop ? std::fmod(position, sound->length) : sound->length;
    }
    return position;
}

}  // namespace

// A sound id gives the start position for its next play, not the place of a voice. Only a voice id
// gives a running position.
float Audio_GetTrackPos(int id)
{
    if (!Active()) return 0.0f;
    if (id >= 0 && id < kFirstVoiceId) {
        const CAudioSound* sound = Audio_GetSound(id);
        return sound != nullptr ? sound->startPosition : 0.0f;
    }
    const CNoise* v = Audio_FindVoice(id);
    if (v == nullptr) return 0.0f;
    if (v->ogg) return OggTrackPos(*v);
    ALfloat seconds = 0.0f;
    alGetSourcef(SourceOf(*v), AL_SEC_OFFSET, &seconds);
    return seconds;
}

// Rebuilds the whole pool, so every voice is cut off. The id counter carries on, which keeps ids
// from before the change from naming new voices.
void Audio_SetChannelCount(int count)
{
    if (!Active()) return;
    count = std::clamp(count, 2, kAudioMaxChannels);
    count += count % 4;
    if (count == g_ChannelCount) return;
    DebugConsole->Output("Audio setting channel count to %d\n", count);
    Audio_StopAll(true);
    // The stream threads work on these sources, so they end before the sources are deleted. The
    // voices go too, as their indices belong to the old table.
    g_OggAudio.Quit();
    for (const ALuint source : g_Sources) alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(static_cast<ALsizei>(g_Sources.size()), g_Sources.data());
    g_Sources.clear();
    g_Voices.clear();
    Audio_CreateSources(count);
}

// Runs once per frame. The order matters: ended streams are released first and sound fades move
// before voice gains are written, so each product uses this tick's values.
void Audio_Tick()
{
    if (Audio_Off() || !g_NewAudioSystem) return;
    const uint64_t now = Timing_Time();
    ALu_TickTime.store(now);
    uint64_t expected = 0;
    // Written only while it is still 0, so the first tick starts the clock and later ticks leave
    // its value alone.
    ALu_LastMixTime.compare_exchange_strong(expected, now);
    AudioGroup_Tick();
    Audio_UpdateListener();
    Audio_CheckError("Audio_Tick Start");
    g_OggAudio.Tick();
    for (const auto& v : g_Voices) {
        // Completes the hard stop of an Ogg voice and also frees one that reached its end. Buffer
        // voices are not looked at here.
        if (v->active && v->ogg && !g_OggAudio.ChannelActive(v->sourceIndex)) ReleaseVoice(*v);
    }
    for (const auto& sound : g_Sounds) {
        if (sound) StepFade(sound->gain, sound->gainStep, sound->fadeFrames);
    }
    Audio_StepExtraFades();
    for (const auto& v : g_Voices) {
        if (!v->active) continue;
        // Soft stop sets the counter to 1, the first tick makes it 2 and the second 3, which
        // triggers the hard stop. A buffer voice is then released. An Ogg voice may stay active,
        // and the next tick takes its counter from 4 to 0, after which AllocVoice may hand it to
        // another Ogg sound.
        if (v->stopCounter != 0) {
            ++v->stopCounter;
            if (v->stopCounter > 3) v->stopCounter = 0;
            else if (v->stopCounter == 3) StopVoice(v.get(), true);
            continue;
        }
        StepFade(v->gain, v->gainStep, v->fadeFrames);
        const CAudioSound* sound = Audio_GetSound(v->soundId);
        // Written on every tick, fade or not, so a gain put directly on the source lasts only
        // until the next tick.
        alSourcef(SourceOf(*v), AL_GAIN, v->gain * (sound != nullptr ? sound->gain : 1.0f) * Audio_EmitterGainOf(v->emitter));
    }
    Audio_TickEmitters();
    Audio_TickQueues();
    Audio_CheckError("Audio_Tick End");
}

// Threads and loaders end first, then the sources let go of their buffers, and the buffers are
// deleted last, since AL refuses to delete one that is still attached to a source. The sound table
// itself stays.
void Audio_Shutdown()
{
    g_OggAudio.Quit();
    AudioGroup_Free();
    if (!g_Sources.empty()) {
        for (const auto& v : g_Voices) {
            if (v->active) alSourceStop(SourceOf(*v));
        }
        for (const ALuint source : g_Sources) alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(static_cast<ALsizei>(g_Sources.size()), g_Sources.data());
        g_Sources.clear();
    }
    g_Voices.clear();
    for (const auto& sound : g_Sounds) {
        if (sound && sound->alBuffer > 0) {
            const ALuint buffer = static_cast<ALuint>(sound->alBuffer);
            alDeleteBuffers(1, &buffer);
            // Marks the buffer as gone: StartVoice refuses values of 0 or less, and a second
            // shutdown will not delete it again.
            sound->alBuffer = -1;
        }
    }
    g_ChannelCount = kStartChannels;
    g_Hardware = nullptr;
}

// ---- the engine's shared steps ---------------------------------------------------

CNoise* Audio_AllocVoice(int soundId, float priority) { return AllocVoice(soundId, priority); }
bool Audio_StartVoice(CAudioSound& sound, CNoise& v) { return StartVoice(sound, v); }
void Audio_StopVoice(CNoise* v, bool hard) { StopVoice(v, hard); }
void Audio_ReleaseVoice(CNoise& v) { ReleaseVoice(v); }
bool Audio_VoiceIsPlaying(const CNoise& v) { return VoiceIsPlaying(v); }
void Audio_ApplyVoiceGain(CNoise& v) { ApplyVoiceGain(v); }
ALuint Audio_VoiceSource(const CNoise& v) { return SourceOf(v); }
// Draws on the same counter as Audio_NewVoice, so ids from the two never collide.
int Audio_TakeVoiceId() { return g_NextVoiceId++; }
// Claims and resets a voice but does not mark it active; Audio_StartVoice does that. Start it
// before asking for another, or AllocVoice may hand out the same one again.
CNoise* Audio_NewVoice(int soundId, double priority, int loop)
{
    CNoise* v = AllocVoice(soundId, static_cast<float>(priority));
    if (v == nullptr) return nullptr;
    v->voiceId = g_NextVoiceId++;
    v->soundId = soundId;
    v->loop = loop > 0;
    v->priority = static_cast<float>(priority);
    v->gain = 1.0f;
    // Zero ticks are enough to cancel an old fade, because StepFade ignores a leftover gainStep
    // then.
    v->fadeFrames = 0;
    v->pitch = 1.0f;
    return v;
}
int Audio_DefaultListenerMask() { return g_DefaultListenerMask; }
// Audio_PlaySound copies the mask into the voice, so a change reaches later plays and not voices
// already running.
void Audio_SetDefaultListenerMask(int mask) { g_DefaultListenerMask = mask; }
// Never null: an id outside the table gives an empty string, as does an empty slot.
const char* Audio_AssetName(int soundId)
{
    return soundId >= 0 && soundId < static_cast<int>(g_Names.size()) ? g_Names[soundId].c_str() : "";
}
