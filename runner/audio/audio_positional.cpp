/*
 * Places sounds in space: it keeps the emitters and the single listener, and passes their settings
 * to AL. Playing on an emitter checks the sound and its group, takes a voice, links it to the
 * emitter, sets up the source and starts it. Emitter positions and velocities are only stored by
 * their setters and reach playing sources through Audio_TickEmitters, while falloff and pitch are
 * sent at once. The listener's position, velocity and orientation likewise wait for
 * Audio_UpdateListener. A voice and its emitter point at each other, so both ends must be cleared
 * together.
 */
#include "runner/audio/audio_positional.h"

#include <algorithm>
#include <memory>

#include "runner/audio/audio_groups.h"
#include "runner/audio/audio_internal.h"
#include "runner/core/console.h"

namespace {

// The position in this vector is the emitter's public index, so entries are not erased singly.
// Each emitter has its own allocation, which keeps the pointers held by voices valid when the
// vector grows.
std::vector<std::unique_ptr<CAudioEmitter>> g_Emitters;
CAudioListener g_Listener;

bool PositionalActive() { return !Audio_Off() && Audio_NewSystem(); }

// Null for a bad index, an unfilled slot or switched-off audio. A freed emitter is still returned,
// so callers that care must test active themselves.
CAudioEmitter* Emitter(int index)
{
    if (!PositionalActive() || index < 0 || index >= static_cast<int>(g_Emitters.size())) return nullptr;
    return g_Emitters[static_cast<size_t>(index)].get();
}

// A nonzero stopCounter marks a voice that is already being stopped, which is not live though
// still active.
bool LiveVoice(const CNoise* v) { return v != nullptr && v->active && v->stopCounter == 0; }

void ErrorCheck(const char* text)
{
    // alGetError also clears the error it returns, so a check made before an operation keeps an
    // older error from being blamed on it.
    if (alGetError() != AL_NO_ERROR) DebugConsole->Output("%s", text);
}

void Set3(float out[3], float x, float y, float z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// A sound that may play now: 0 (with the log line) when it is missing or its
// group is not loaded.
CAudioSound* PlayableSound(int soundId)
{
    CAudioSound* sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return nullptr;
    }
    // A sound's record stays in the table when its group is unloaded and its data is gone, so
    // finding the record is not enough.
    if (!AudioGroup_IsLoaded(sound->group)) {
        DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_AssetName(soundId), sound->group);
        return nullptr;
    }
    return sound;
}

}  // namespace

void CAudioEmitter::Reset()
{
    *this = CAudioEmitter{};
    // The default mask can change at run time, so it is read here and not taken from the struct's
    // initial values.
    listenerMask = static_cast<uint32_t>(Audio_DefaultListenerMask());
}

// Links both ways and copies the emitter's mask to the voice. A slot that is empty or holds an
// inactive voice is reused before the list grows.
void CAudioEmitter::AddVoice(CNoise* v)
{
    v->emitter = this;
    v->listenerMask = static_cast<int>(listenerMask);
    for (CNoise*& slot : voices) {
        if (slot == nullptr || !slot->active) {
            slot = v;
            return;
        }
    }
    voices.push_back(v);
}

// Empties the slot without erasing it, so a loop running over voices stays valid if a voice is
// detached on the way. Returns the slot's index, or the list's size when the voice is not there.
size_t CAudioEmitter::RemoveVoice(CNoise* v)
{
    for (size_t i = 0; i < voices.size(); ++i) {
        if (voices[i] == v) {
            v->emitter = nullptr;
            voices[i] = nullptr;
            return i;
        }
    }
    return voices.size();
}

// No emitter gives the neutral factor 1, so the same product works for voices with and without
// one.
float Audio_EmitterGainOf(const CAudioEmitter* emitter) { return emitter != nullptr ? emitter->gain : 1.0f; }
float Audio_EmitterPitchOf(const CAudioEmitter* emitter) { return emitter != nullptr ? emitter->pitch : 1.0f; }

void Audio_DetachFromEmitter(CNoise& v)
{
    if (v.emitter != nullptr) v.emitter->RemoveVoice(&v);
    // Clears the pointer even when the emitter's list no longer holds the voice.
    v.emitter = nullptr;
}

// Takes the lowest index that is unfilled or freed, so an index is used again after
// Audio_EmitterFree. Answers -1 when positional audio is off.
int Audio_EmitterCreate()
{
    if (!PositionalActive()) return -1;
    for (size_t i = 0; i < g_Emitters.size(); ++i) {
        if (!g_Emitters[i]) {
            g_Emitters[i] = std::make_unique<CAudioEmitter>();
            g_Emitters[i]->Reset();
        }
        if (!g_Emitters[i]->active) {
            g_Emitters[i]->active = true;
            return static_cast<int>(i);
        }
    }
    const size_t index = g_Emitters.size();
    // Grows by eight slots but fills one: with 8 emitters in use the new one gets index 8, and 9
    // to 15 stay null until later calls fill them.
    g_Emitters.resize(index + 8);
    g_Emitters[index] = std::make_unique<CAudioEmitter>();
    g_Emitters[index]->Reset();
    g_Emitters[index]->active = true;
    return static_cast<int>(index);
}

// Stops the emitter's live voices and marks it inactive. The object stays in its slot, so the
// index can be handed out again.
void Audio_EmitterFree(int index)
{
    CAudioEmitter* e = Emitter(index);
    if (e == nullptr) return;
    for (CNoise* v : e->voices) {
        if (LiveVoice(v)) Audio_StopSound(v->voiceId);
    }
    e->active = false;
}

bool Audio_EmitterExists(int index)
{
    const CAudioEmitter* e = Emitter(index);
    return e != nullptr && e->active;
}

CAudioEmitter* Audio_GetEmitter(int index) { return Emitter(index); }

void Audio_EmitterPosition(int index, float x, float y, float z)
{
    if (CAudioEmitter* e = Emitter(index)) Set3(e->position, x, y, z);
}

void Audio_EmitterVelocity(int index, float x, float y, float z)
{
    if (CAudioEmitter* e = Emitter(index)) Set3(e->velocity, x, y, z);
}

void Audio_EmitterGetPosition(int index, float out[3])
{
    const CAudioEmitter* e = Emitter(index);
    // A missing emitter yields zeros, so out is filled in either case.
    for (int i = 0; i < 3; ++i) out[i] = e != nullptr ? e->position[i] : 0.0f;
}

void Audio_EmitterGetVelocity(int index, float out[3])
{
    const CAudioEmitter* e = Emitter(index);
    for (int i = 0; i < 3; ++i) out[i] = e != nullptr ? e->velocity[i] : 0.0f;
}

void Audio_EmitterFalloff(int index, float reference, float maximum, float factor)
{
    CAudioEmitter* e = Emitter(index);
    if (e == nullptr) return;
    e->referenceDistance = reference;
    e->maxDistance = maximum;
    e->falloffFactor = factor;
    // Sent to playing voices here because the tick refreshes only position and velocity. Voices
    // started later read the stored values in Audio_PlaySoundOn.
    for (CNoise* v : e->voices) {
        if (v == nullptr || !Audio_VoiceIsPlaying(*v)) continue;
        const ALuint source = Audio_VoiceSource(*v);
        alSourcef(source, AL_MAX_DISTANCE, maximum);
        alSourcef(source, AL_REFERENCE_DISTANCE, reference);
        alSourcef(source, AL_ROLLOFF_FACTOR, factor);
        ErrorCheck("Error updating emitter\n");
    }
}

void Audio_EmitterGain(int index, float gain)
{
    CAudioEmitter* e = Emitter(index);
    // The test also turns away NaN, which fails every comparison. The gain is just stored; no
    // source is touched here.
    if (e != nullptr && gain >= 0.0f) e->gain = gain;
}

float Audio_EmitterGetGain(int index)
{
    const CAudioEmitter* e = Emitter(index);
    return e != nullptr ? e->gain : 0.0f;
}

void Audio_EmitterPitch(int index, float pitch)
{
    CAudioEmitter* e = Emitter(index);
    // Written as a negated test so that NaN is refused along with negative pitches.
    if (e == nullptr || !(pitch >= 0.0f)) return;
    e->pitch = pitch;
    for (CNoise* v : e->voices) {
        const CAudioSound* sound = LiveVoice(v) ? Audio_GetSound(v->soundId) : nullptr;
        // The two pitches multiply: an emitter at 1.5 and a sound at 2.0 set the source to 3.0.
        if (sound != nullptr) alSourcef(Audio_VoiceSource(*v), AL_PITCH, pitch * sound->pitch);
    }
}

float Audio_EmitterGetPitch(int index)
{
    const CAudioEmitter* e = Emitter(index);
    return e != nullptr ? e->pitch : 1.0f;
}

void Audio_EmitterSetListenerMask(int index, uint32_t mask)
{
    // Affects voices attached afterwards, which copy the mask in AddVoice. A voice already playing
    // keeps its own until Audio_SoundSetListenerMask changes it.
    if (CAudioEmitter* e = Emitter(index)) e->listenerMask = mask;
}

uint32_t Audio_EmitterGetListenerMask(int index)
{
    const CAudioEmitter* e = Emitter(index);
    return e != nullptr ? e->listenerMask : 1u;
}

// Answers a voice id when a voice was taken, 0 when the sound is missing or its group is not
// loaded, and -1 when audio is off, the emitter is unusable or no voice could be had.
int Audio_PlaySoundOn(int index, int soundId, int loop, double priority)
{
    if (!PositionalActive()) return -1;
    ErrorCheck("Error prior to playing sample 2\n");
    if (index < 0 || index >= static_cast<int>(g_Emitters.size())) return -1;
    CAudioEmitter* e = g_Emitters[static_cast<size_t>(index)].get();
    if (e == nullptr || !e->active) {
        DebugConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", index);
        return -1;
    }
    CAudioSound* sound = PlayableSound(soundId);
    if (sound == nullptr) return 0;
    CNoise* v = Audio_NewVoice(soundId, priority, loop);
    if (v == nullptr) return -1;
    // Linked before the start, so a gain worked out through the voice's emitter pointer already
    // includes the emitter.
    e->AddVoice(v);
    ErrorCheck("Error prior to playing sample\n");
    const ALuint source = Audio_VoiceSource(*v);
    // Sources are reused and keep their old settings, so this one is set back to world coordinates
    // in case an earlier sound was placed relative to the listener.
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSourcef(source, AL_MAX_DISTANCE, e->maxDistance);
    // The voice's own gain is left out because a new voice starts at 1. A sound at 0.5 on an
    // emitter at 0.5 plays at 0.25.
    alSourcef(source, AL_GAIN, sound->gain * e->gain);
    alSourcef(source, AL_PITCH, e->pitch * sound->pitch);
    alSourcef(source, AL_REFERENCE_DISTANCE, e->referenceDistance);
    alSourcef(source, AL_ROLLOFF_FACTOR, e->falloffFactor);
    // Set before the start, so the sound does not begin at the place the source's last user left
    // behind.
    alSource3f(source, AL_POSITION, e->position[0], e->position[1], e->position[2]);
    alSource3f(source, AL_VELOCITY, e->velocity[0], e->velocity[1], e->velocity[2]);
    // A voice that did not start is unlinked, so the emitter stops tracking it.
    if (!Audio_StartVoice(*sound, *v)) Audio_DetachFromEmitter(*v);
    ErrorCheck("Error playing sample\n");
    return v->voiceId;
}

// Plays at a fixed point with no emitter, so the tick will not move the sound later. The results
// follow Audio_PlaySoundOn: a voice id, 0 for an unplayable sound, -1 when audio is off or no
// voice is free.
int Audio_PlaySoundAt(int soundId, float x, float y, float z, float reference, float maximum, float factor, int loop,
                      double priority)
{
    if (!PositionalActive()) return -1;
    CAudioSound* sound = PlayableSound(soundId);
    if (sound == nullptr) return 0;
    CNoise* v = Audio_NewVoice(soundId, priority, loop);
    if (v == nullptr) return -1;
    ErrorCheck("Error prior to playing sample\n");
    const ALuint source = Audio_VoiceSource(*v);
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    ErrorCheck("Error setting sample buffer\n");
    alSourcef(source, AL_MAX_DISTANCE, maximum);
    ErrorCheck("Error playing sample\n");
    alSourcef(source, AL_REFERENCE_DISTANCE, reference);
    alSourcef(source, AL_ROLLOFF_FACTOR, factor);
    alSource3f(source, AL_POSITION, x, y, z);
    // Clears any velocity left on the reused source, which would otherwise shift the pitch through
    // the Doppler effect.
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    ErrorCheck("Error updating sample position\n");
    Audio_StartVoice(*sound, *v);
    return v->voiceId;
}

void Audio_TickEmitters()
{
    for (const auto& e : g_Emitters) {
        if (!e || !e->active) continue;
        // Taken by reference, so that setting v to null below empties the emitter's slot.
        for (CNoise*& v : e->voices) {
            if (v == nullptr) continue;
            // An Ogg voice is kept for as long as it is active, without asking AL, since a
            // streaming source can report itself stopped when its queue runs dry. Other voices are
            // kept while AL says playing or paused.
            if (v->active && (v->ogg || [&] {
                    // If the query fails, state keeps this value and the voice counts as played
                    // out.
                    ALint state = AL_INITIAL;
                    alGetSourcei(Audio_VoiceSource(*v), AL_SOURCE_STATE, &state);
                    return state == AL_PLAYING || state == AL_PAUSED;
                }())) {
                const ALuint source = Audio_VoiceSource(*v);
                alSource3f(source, AL_POSITION, e->position[0], e->position[1], e->position[2]);
                alSource3f(source, AL_VELOCITY, e->velocity[0], e->velocity[1], e->velocity[2]);
                ErrorCheck("Error updating emitter\n");
                continue;
            }
            // Played out: released from the emitter; its buffer stays bound until reuse.
            v->active = false;
            v->stopCounter = 0;
            v->hardStopped = false;
            // The voice's end of the link goes first, because the next line clears the pointer
            // used to reach it.
            v->emitter = nullptr;
            v = nullptr;
        }
    }
}

void Audio_InitListener()
{
    g_Listener = CAudioListener{};
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    // Three floats for the facing direction, then three for up. This looks along +Z with Y up,
    // whereas AL's own default looks along -Z.
    const float orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
}

void Audio_UpdateListener()
{
    // Listener calls act on the current context, so without one there is nothing to update.
    if (alcGetCurrentContext() == nullptr) return;
    alListener3f(AL_POSITION, g_Listener.position[0], g_Listener.position[1], g_Listener.position[2]);
    // Checked after each setting, so the log names the one that failed and its error does not
    // carry over to the next.
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) DebugConsole->Output("Error setting listener position %d\n", error);
    alListener3f(AL_VELOCITY, g_Listener.velocity[0], g_Listener.velocity[1], g_Listener.velocity[2]);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) DebugConsole->Output("Error setting listener velocity %d\n", error);
    const float orientation[6] = {g_Listener.at[0], g_Listener.at[1], g_Listener.at[2],
                                  g_Listener.up[0], g_Listener.up[1], g_Listener.up[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        DebugConsole->Output("Error setting listener orientation %d\n", error);
    }
}

void Audio_ResetPositional()
{
    // Destroys the emitters without touching voices, so voices that still point at one must be
    // forgotten or detached as well. AL keeps its listener values until the next
    // Audio_UpdateListener.
    g_Emitters.clear();
    g_Listener = CAudioListener{};
}

void Audio_ListenerPosition(int listener, float x, float y, float z)
{
    // Listener 0 is the only one; calls for another index are ignored.
    if (PositionalActive() && listener == 0) Set3(g_Listener.position, x, y, z);
}

void Audio_ListenerVelocity(int listener, float x, float y, float z)
{
    if (PositionalActive() && listener == 0) Set3(g_Listener.velocity, x, y, z);
}

void Audio_ListenerOrientation(int listener, float atX, float atY, float atZ, float upX, float upY, float upZ)
{
    if (!PositionalActive() || listener != 0) return;
    Set3(g_Listener.at, atX, atY, atZ);
    Set3(g_Listener.up, upX, upY, upZ);
}

// Points at the live listener, not a copy, so later setter calls show through it.
const CAudioListener* Audio_GetListener(int listener) { return PositionalActive() && listener == 0 ? &g_Listener : nullptr; }

void Audio_SetMasterGain(int listener, float gain)
{
    if (!PositionalActive() || listener != 0) return;
    // A negative gain becomes 0, so -0.5 mutes. Unlike the position, the gain goes to AL at once,
    // where the listener's gain scales the whole mix.
    g_Listener.gain = std::max(gain, 0.0f);
    alListenerf(AL_GAIN, g_Listener.gain);
}

float Audio_GetMasterGain(int listener) { return PositionalActive() && listener == 0 ? g_Listener.gain : 0.0f; }

int Audio_GetListenerCount() { return 1; }

uint32_t Audio_GetListenerMask() { return static_cast<uint32_t>(Audio_DefaultListenerMask()); }

// Emitters pick up this default in Reset, so those already set up keep the mask they have.
void Audio_SetListenerMask(uint32_t mask) { Audio_SetDefaultListenerMask(static_cast<int>(mask)); }

uint32_t Audio_SoundGetListenerMask(int id)
{
    // Masks are kept per voice, so a sound id gets the fallback of 1 even when that sound exists.
    const CNoise* v = id >= kFirstVoiceId ? Audio_FindVoice(id) : nullptr;
    return v != nullptr ? static_cast<uint32_t>(v->listenerMask) : 1u;
}

void Audio_SoundSetListenerMask(int id, uint32_t mask)
{
    CNoise* v = id >= kFirstVoiceId ? Audio_FindVoice(id) : nullptr;
    if (v == nullptr) return;
    v->listenerMask = static_cast<int>(mask);
    // The mask is also sent to the source, so a voice that is already playing changes at once.
    alSourceSetListenerMask(Audio_VoiceSource(*v), static_cast<ALint>(mask));
}

void Audio_SetFalloffModel(int model)
{
    // The index is the model number callers pass, so the order is fixed: 0 turns distance
    // attenuation off and 3 selects linear without clamping.
    static constexpr ALenum kModels[7] = {AL_NONE,
                                          AL_INVERSE_DISTANCE,
                                          AL_INVERSE_DISTANCE_CLAMPED,
                                          AL_LINEAR_DISTANCE,
                                          AL_LINEAR_DISTANCE_CLAMPED,
                                          AL_EXPONENT_DISTANCE,
                                          AL_EXPONENT_DISTANCE_CLAMPED};
    if (model < 0 || model > 6) {
        DebugConsole->Output("Attempting to set audio falloff to unknown model\n");
        return;
    }
    // Applies to the whole context, so it changes sounds already playing too. An unknown number
    // returns earlier and leaves the current model in place.
    alDistanceModel(kModels[model]);
}
