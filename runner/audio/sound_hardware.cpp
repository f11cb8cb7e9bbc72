/*
 * Plays sounds through OpenAL sources and hands music files to the MCI calls, with the shared
 * g_State behind both. The free functions at the end choose the path: a file name ending in .mp3,
 * .mid or .midi goes to the single music player, other sounds to the hardware sound in their slot.
 * SetVolume only records a fade and Tick carries it out step by step, so volumes move only while
 * SoundTick runs. SoundHW_Create has to come first, since playing, stopping and fading do nothing
 * without the object it makes.
 */
#include "runner/audio/sound_hardware.h"

#include <algorithm>
#include <cstring>

#include "runner/audio/alut.h"
#include "runner/audio/audio_engine.h"
#include "runner/audio/mci_music.h"
#include "runner/core/console.h"
#include "runner/core/frame_clock.h"
#include "runner/core/game_data.h"

namespace {

// Lives apart from the SoundHardware object: SoundHW_AddSlot works on the slots even when there is
// no object, and SoundHW_Quit destroys the object but not this.
SoundHardwareState g_State;
std::unique_ptr<SoundHardware> g_SoundHardware;

// Reading an AL or ALUT error also clears it, so a call reports what went wrong since the last
// read. It logs and lets the caller carry on.
void CheckError()
{
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) DebugConsole->Output("AL Error : %08x(%d)\n", error, error);
    const ALenum alutError = alutGetError();
    if (alutError != ALUT_ERROR_NO_ERROR) DebugConsole->Output("ALUT Error : %s\n", alutGetErrorString(alutError));
}

// The match is case-sensitive, so "a.MP3" does not end with ".mp3". The length test comes first,
// or name + length - tail could point before the text.
bool EndsWith(const char* name, const char* extension)
{
    const size_t length = std::strlen(name), tail = std::strlen(extension);
    return length >= tail && std::strcmp(name + length - tail, extension) == 0;
}

// Turns away -1, the slot of a sound not yet prepared, as well as indices past the end.
bool ValidSlot(int slot) { return slot >= 0 && static_cast<size_t>(slot) < g_State.slots.size(); }

int FramesPerSecond()
{
    if (GameData_Get().runtimeVersion2) return static_cast<int>(Timing_Source().GetFPS());
    // The main loop's rate of this frame is the current room's speed.
    return g_TargetRate > 0 ? g_TargetRate : 30;
}

}  // namespace

SoundHardwareState& SoundHW_State() { return g_State; }
SoundHardware* SoundHW_Object() { return g_SoundHardware.get(); }

void SoundHardware::Init()
{
    if (Audio_Off()) return;
    g_State.initialised = true;
    g_State.musicFile.clear();
    alutInit(nullptr, nullptr);
    CheckError();
}

void SoundHardware::Quit()
{
    // The flag makes a second Quit, or one without an Init, do nothing.
    if (Audio_Off() || !g_State.initialised) return;
    // The engine goes first, while the context is still open; alutExit closes the context and so
    // comes last.
    Audio_Shutdown();
    // The slots' sources and buffers go with the context.
    g_State.slots.clear();
    MCI_Quit();
    alutExit();
    g_State.initialised = false;
}

std::unique_ptr<HardwareSound> SoundHardware::Load(const void* bytes, size_t size)
{
    // ALUT takes the size as a signed 32-bit ALsizei, so a larger image is refused before the cast
    // could turn it negative.
    if (Audio_Off() || size > 0x7FFFFFFF) return nullptr;
    const ALuint buffer = alutCreateBufferFromFileImage(bytes, static_cast<ALsizei>(size));
    const ALenum alutError = alutGetError();
    if (alutError != ALUT_ERROR_NO_ERROR) {
        DebugConsole->Output("ALUT error on load %08x(%d) : %s\n", alutError, alutError, alutGetErrorString(alutError));
        return nullptr;
    }
    if (const ALenum error = alGetError(); error != AL_NO_ERROR || buffer == 0) {
        DebugConsole->Output("AL error on load %08x(%d)\n", error, error);
        return nullptr;
    }
    auto sound = std::make_unique<HardwareSound>();
    sound->buffer = buffer;
    alGenSources(4, sound->sources);
    CheckError();
    for (ALuint source : sound->sources) {
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        CheckError();
        // CSound::Prepare puts the sound's file name in debugLabel just before loading, so the
        // buffer carries that name.
        alBufferSetName(buffer, g_State.debugLabel.c_str());
        CheckError();
    }
    return sound;
}

void SoundHardware::Play(HardwareSound* sound, bool loop)
{
    if (Audio_Off() || sound == nullptr) return;
    // next runs 0, 1, 2, 3, 0, so a fifth play while four still sound takes the source started
    // longest ago, and alSourcePlay restarts it from the beginning.
    const ALuint source = sound->sources[sound->next];
    sound->next = (sound->next + 1) % 4;
    alSourcef(source, AL_GAIN, sound->volume * m_masterVolume);
    alSourcei(source, AL_LOOPING, loop ? 1 : 0);
    alSourcePlay(source);
    CheckError();
}

void SoundHardware::Stop(HardwareSound* sound)
{
    if (Audio_Off() || sound == nullptr) return;
    for (ALuint source : sound->sources) alSourceStop(source);
    CheckError();
}

bool SoundHardware::Playing(HardwareSound* sound)
{
    if (Audio_Off() || sound == nullptr) return false;
    for (ALuint source : sound->sources) {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) return true;
    }
    return false;
}

// Turns a time into a number of Tick steps. At 30 frames per second a frame is 1000 / 30 = 33 ms,
// so 500 ms gives 15 steps, and going from 1.0 to 0.25 moves the volume by -0.05 in each. A new
// call replaces a fade still running and starts from the volume reached so far.
void SoundHardware::SetVolume(int slot, float target, int milliseconds)
{
    if (Audio_Off() || !ValidSlot(slot)) return;
    // The inner max keeps a rate of 0 from dividing by zero; the outer one keeps the frame at 1 ms
    // or more for rates above 1000.
    const int frame = std::max(1000 / std::max(FramesPerSecond(), 1), 1);
    const int steps = std::max(milliseconds / frame, 1);
    SoundSlot& entry = g_State.slots[static_cast<size_t>(slot)];
    // Music has one volume for all its slots, so fading any music slot fades whatever music is
    // playing.
    if (entry.kind == 1) {
        g_State.musicFadeStep = (target - g_State.musicVolume) / static_cast<float>(steps);
        g_State.musicFadeSteps = steps;
        return;
    }
    if (!entry.sound) return;
    entry.sound->fadeStep = (target - entry.sound->volume) / static_cast<float>(steps);
    entry.sound->fadeSteps = steps;
}

void SoundHardware::PlayMP3(const char* name, bool loop)
{
    if (Audio_Off()) return;
    // StopMusic clears musicFile, so it has to run before the new name is stored. Names longer
    // than 255 characters are cut.
    if (!g_State.musicFile.empty()) StopMusic();
    g_State.musicFile.assign(name, std::min<size_t>(std::strlen(name), 255));
    MCI_PlayFile(g_State.musicFile.c_str(), loop);
}

// Plays an MP3 file in place of the MIDI one by swapping the last three characters of the name; a
// shorter name is passed on as it is.
void SoundHardware::PlayMIDI(const char* name, bool loop)
{
    if (Audio_Off()) return;
    if (!g_State.musicFile.empty()) StopMusic();
    std::string file(name, std::min<size_t>(std::strlen(name), 255));
    // "x.mid" plays "x.mp3"; "x.midi" plays "x.mmp3".
    if (file.size() >= 3) file.replace(file.size() - 3, 3, "mp3");
    g_State.musicFile = file;
    MCI_PlayFile(g_State.musicFile.c_str(), loop);
}

void SoundHardware::StopMusic()
{
    if (Audio_Off()) return;
    g_State.musicFile.clear();
    MCI_StopFile();
}

bool SoundHardware::PlayingMP3() { return !Audio_Off() && MCI_IsPlaying(); }

void SoundHardware::Tick()
{
    if (Audio_Off()) return;
    Audio_CheckError("SoundHardware::Tick");
    for (SoundSlot& slot : g_State.slots) {
        if (!slot.inUse || !slot.sound || slot.sound->fadeSteps <= 0) continue;
        HardwareSound& sound = *slot.sound;
        // The clamp catches rounding from the repeated additions as well as a target outside 0 to
        // 1.
        sound.volume = std::clamp(sound.volume + sound.fadeStep, 0.0f, 1.0f);
        --sound.fadeSteps;
        for (ALuint source : sound.sources) {
            ALint state = 0;
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            // Sources that are not playing can wait, because Play sets the gain afresh when it
            // starts one.
            if (state == AL_PLAYING) alSourcef(source, AL_GAIN, sound.volume * m_masterVolume);
        }
    }
    if (g_State.musicFadeSteps > 0) {
        --g_State.musicFadeSteps;
        g_State.musicVolume += g_State.musicFadeStep;
        MCI_SetVolume(g_State.musicVolume);
    }
}

// ---- the legacy layer ------------------------------------------------------------

void SoundHW_Create()
{
    // Init opens the context before Audio_Init receives the object. Slots left from an earlier run
    // are dropped, so numbering starts at 0 again.
    g_SoundHardware = std::make_unique<SoundHardware>();
    g_SoundHardware->Init();
    g_State.slots.clear();
    Audio_Init(g_SoundHardware.get());
}

void SoundHW_Quit()
{
    if (g_SoundHardware) g_SoundHardware->Quit();
    g_SoundHardware.reset();
}

int SoundHW_AddSlot(int kind)
{
    // Growing the vector may move the slots, so callers keep the returned index and not a
    // reference.
    auto free = std::find_if(g_State.slots.begin(), g_State.slots.end(), [](const SoundSlot& s) { return !s.inUse; });
    if (free == g_State.slots.end()) free = g_State.slots.emplace(g_State.slots.end());
    free->inUse = true;
    // Kind 3 is stored as 1, which makes SetVolume treat the slot as music.
    free->kind = kind == 3 ? 1 : kind;
    free->sound.reset();
    return static_cast<int>(free - g_State.slots.begin());
}

int SoundHW_LoadWave(const uint8_t* bytes, size_t size, int kind)
{
    const int slot = SoundHW_AddSlot(kind);
    // Kinds 1 and 3 get a slot without a sound. A failed load also leaves the sound null, which
    // Play, Stop and Playing accept, so the slot index is returned either way.
    if (kind != 1 && kind != 3 && g_SoundHardware) g_State.slots[static_cast<size_t>(slot)].sound = g_SoundHardware->Load(bytes, size);
    return slot;
}

// Unlike SoundHW_LoadWave, this loads the bytes whatever the kind.
int SoundHW_LoadStream(const uint8_t* bytes, size_t size, int kind)
{
    const int slot = SoundHW_AddSlot(kind);
    if (g_SoundHardware) g_State.slots[static_cast<size_t>(slot)].sound = g_SoundHardware->Load(bytes, size);
    return slot;
}

void SoundHW_Play(const char* fileName, int slot, bool loop)
{
    if (!g_SoundHardware) return;
    if (fileName != nullptr && EndsWith(fileName, ".mp3")) {
        g_SoundHardware->PlayMP3(fileName, loop);
        g_State.musicSoundName = fileName;
        return;
    }
    if (fileName != nullptr && (EndsWith(fileName, ".mid") || EndsWith(fileName, ".midi"))) {
        g_SoundHardware->PlayMIDI(fileName, loop);
        // Keeps the name as the caller gave it: for "a.mid" musicFile already holds "a.mp3", while
        // SoundHW_Stop and SoundHW_IsPlaying compare with the caller's name.
        g_State.musicSoundName = fileName;
        return;
    }
    if (ValidSlot(slot)) g_SoundHardware->Play(g_State.slots[static_cast<size_t>(slot)].sound.get(), loop);
}

void SoundHW_Stop(const char* fileName, int slot)
{
    if (!g_SoundHardware) return;
    // Only the name that started the current music stops it; any other name falls through to its
    // slot.
    if (fileName != nullptr && !g_State.musicSoundName.empty() && g_State.musicSoundName == fileName) {
        g_SoundHardware->StopMusic();
        g_State.musicSoundName.clear();
        return;
    }
    if (ValidSlot(slot)) g_SoundHardware->Stop(g_State.slots[static_cast<size_t>(slot)].sound.get());
}

bool SoundHW_IsPlaying(const char* fileName, int slot)
{
    if (!g_SoundHardware) return false;
    if (fileName != nullptr && !g_State.musicSoundName.empty() && g_State.musicSoundName == fileName) {
        return g_SoundHardware->PlayingMP3();
    }
    return ValidSlot(slot) && g_SoundHardware->Playing(g_State.slots[static_cast<size_t>(slot)].sound.get());
}

void SoundHW_StopAll()
{
    if (!g_SoundHardware) return;
    for (SoundSlot& slot : g_State.slots) g_SoundHardware->Stop(slot.sound.get());
    g_SoundHardware->StopMusic();
}

void SoundHW_SetVolume(int slot, float volume, int milliseconds)
{
    if (g_SoundHardware) g_SoundHardware->SetVolume(slot, volume, milliseconds);
}

// Only stores the value. A playing source takes it up at its next fade step, and an idle one when
// Play starts it.
void SoundHW_SetMasterVolume(float volume)
{
    if (g_SoundHardware) g_SoundHardware->SetMasterVolume(volume);
}

void SoundTick()
{
    if (Audio_Off()) return;
    if (g_SoundHardware) g_SoundHardware->Tick();
    Audio_Tick();
}
