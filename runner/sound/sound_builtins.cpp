/*
 * Implements the script functions that play and control sound, in three families. The legacy
 * sound_ handlers work on CSound records and the hardware slots and act only while LegacyOn holds.
 * The audio_ handlers, apart from audio_stop_recording, test Audio_Off first and then pass their
 * converted arguments to the newer engine. The CD and media handlers test neither. A handler that
 * returns at such a test leaves the result as the caller set it. Templates let one body serve
 * several script names, and the table at the end, added by InitSoundFunctions, ties each name to
 * its handler.
 */
#include "runner/sound/sound_builtins.h"

#include <algorithm>
#include <string>

#include "runner/audio/audio_debug.h"
#include "runner/audio/audio_engine.h"
#include "runner/audio/audio_groups.h"
#include "runner/audio/audio_positional.h"
#include "runner/audio/audio_queues.h"
#include "runner/audio/mci_music.h"
#include "runner/audio/ogg_audio.h"
#include "runner/audio/sound_hardware.h"
#include "runner/audio/sound_table.h"
#include "runner/core/console.h"
#include "runner/data/buffer_table.h"
#include "runner/sound/sound_async.h"
#include "runner/data/ds_tables.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

// The legacy record an index names; reports the missing sound.
CSound* LegacySound(RValue* args)
{
    CSound* sound = Sound_Data(Code_GetArgInt32(args, 0));
    // The error is raised here once, so callers only need to return on null.
    if (sound == nullptr) Runtime_Error("Sound does not exist.", false);
    return sound;
}

// The gate of the legacy handlers: sound must not be switched off, and the newer engine must not
// be the one in charge, as the two do not share their sounds.
bool LegacyOn() { return !Audio_Off() && !Audio_NewSystem(); }

// Shared by sound_play and sound_loop, which differ only in the loop flag. The hardware slot is
// asked for first, since both calls below need it.
void LegacyPlay(RValue* args, bool loop)
{
    if (!LegacyOn()) return;
    CSound* sound = LegacySound(args);
    if (sound == nullptr) return;
    const int slot = sound->GetSoundId();
    SoundHW_Play(sound->m_fileName.c_str(), slot, loop);
    // SoundHW_Play is not given a volume, so the record's stored one is applied right after the
    // start.
    SoundHW_SetVolume(slot, static_cast<float>(sound->m_volume), 0);
}

void F_SoundPlay(RValue&, CInstance*, CInstance*, int, RValue* args) { LegacyPlay(args, false); }
void F_SoundLoop(RValue&, CInstance*, CInstance*, int, RValue* args) { LegacyPlay(args, true); }

// A missing sound is reported by LegacySound, and nothing is stopped.
void F_SoundStop(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!LegacyOn()) return;
    if (CSound* sound = LegacySound(args)) SoundHW_Stop(sound->m_fileName.c_str(), sound->GetSoundId());
}

void F_SoundStopAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (LegacyOn()) SoundHW_StopAll();
}

// Looks the record up directly instead of through LegacySound, so asking about a missing sound
// quietly gives 0 and raises no error.
void F_SoundIsPlaying(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!LegacyOn()) return;
    CSound* sound = Sound_Data(Code_GetArgInt32(args, 0));
    const bool playing = sound != nullptr && SoundHW_IsPlaying(sound->m_fileName.c_str(), sound->GetSoundId());
    RValue_SetReal(&result, playing ? 1.0 : 0.0);
}

// The volume is stored in the record as well as sent to the slot, so it also holds for later
// plays: LegacyPlay applies it after each start.
void F_SoundVolume(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!LegacyOn()) return;
    CSound* sound = LegacySound(args);
    if (sound == nullptr) return;
    sound->m_volume = Code_GetArgReal(args, 1);
    SoundHW_SetVolume(sound->GetSoundId(), static_cast<float>(sound->m_volume), 1);
}

// Only the slot's volume changes, not the record's. After a volume of 0.8 and a fade to 0, the
// next sound_play sets 0.8 again.
void F_SoundFade(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!LegacyOn()) return;
    CSound* sound = LegacySound(args);
    if (sound == nullptr) return;
    SoundHW_SetVolume(sound->GetSoundId(), static_cast<float>(Code_GetArgReal(args, 1)), Code_GetArgInt32(args, 2));
}

// Acts on the hardware as a whole; the volumes stored in the records stay as they are.
void F_SoundGlobalVolume(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (LegacyOn()) SoundHW_SetMasterVolume(Code_GetArgFloat(args, 0));
}

// ---- the newer engine ----------------------------------------------------------

void F_AudioSystem(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Gives three answers: 1 for the newer engine, 0 for the legacy one, and an untouched result
    // when sound is off.
    if (Audio_Off()) return;
    RValue_SetReal(&result, Audio_NewSystem() ? 1.0 : 0.0);
}

void F_AudioPlaySound(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    RValue_SetReal(&result, Audio_PlaySound(Code_GetArgInt32(args, 0), Code_GetArgReal(args, 1), Code_GetArgInt32(args, 2)));
}

void F_AudioStopSound(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_StopSound(Code_GetArgInt32(args, 0));
}

void F_AudioPauseSound(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_PauseSound(Code_GetArgInt32(args, 0));
}

void F_AudioResumeSound(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_ResumeSound(Code_GetArgInt32(args, 0));
}

void F_AudioPauseAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (!Audio_Off()) Audio_PauseAll();
}

void F_AudioResumeAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (!Audio_Off()) Audio_ResumeAll();
}

void F_AudioIsPlaying(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    RValue_SetReal(&result, Audio_IsPlaying(Code_GetArgInt32(args, 0)) ? 1.0 : 0.0);
}

void F_AudioIsPaused(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    RValue_SetReal(&result, Audio_IsPaused(Code_GetArgInt32(args, 0)) ? 1.0 : 0.0);
}

// Asks the newer engine alone, whereas sound_exists turns to the legacy table when that engine is
// not selected.
void F_AudioExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    RValue_SetReal(&result, Audio_Exists(Code_GetArgInt32(args, 0)) ? 1.0 : 0.0);
}

void F_AudioGetType(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    RValue_SetReal(&result, Audio_GetType(Code_GetArgInt32(args, 0)));
}

// The limit itself is allowed; a count above it is reported as an error and the channel count
// stays as it was. Zero and negative counts are not filtered here but go on to
// Audio_SetChannelCount.
void F_AudioChannelNum(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    const int32_t count = Code_GetArgInt32(args, 0);
    if (count > kAudioMaxChannels) {
        const std::string report = "audio_channel_num: at most " + std::to_string(kAudioMaxChannels) + " channels";
        Runtime_Error(report.c_str(), false);
        return;
    }
    Audio_SetChannelCount(count);
}

// The music built-ins of an older engine only say so.
template <const char* kName>
void F_Deprecated(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // The result is not set, which suits the calls that return nothing; audio_music_is_playing has
    // a handler of its own for that reason.
    if (!Audio_Off()) DebugConsole->Output("%s :: deprecated function\n", kName);
}
// These are named arrays because a string literal cannot be a template argument. Each one yields
// its own instance of F_Deprecated, a plain function that fits the table and knows which name to
// print.
constexpr char kPlayMusic[] = "audio_play_music";
constexpr char kStopMusic[] = "audio_stop_music";
constexpr char kPauseMusic[] = "audio_pause_music";
constexpr char kResumeMusic[] = "audio_resume_music";
constexpr char kMusicGain[] = "audio_music_gain";

// Scripts use the answer in conditions, so after the notice it says 0, that no music is playing.
void F_AudioMusicIsPlaying(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (Audio_Off()) return;
    DebugConsole->Output("audio_music_is_playing :: deprecated function\n");
    RValue_SetReal(&result, 0.0);
}

void F_AudioSoundGain(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_SoundGain(Code_GetArgInt32(args, 0), Code_GetArgFloat(args, 1), Code_GetArgInt32(args, 2));
}

void F_AudioSoundPitch(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_SoundPitch(Code_GetArgInt32(args, 0), Code_GetArgFloat(args, 1));
}

void F_AudioStopAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (!Audio_Off()) Audio_StopAll(false);
}

void F_AudioSoundLength(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    RValue_SetReal(&result, Audio_GetSoundLength(Code_GetArgInt32(args, 0)));
}

void F_AudioSoundGetGain(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    RValue_SetReal(&result, Audio_GetSoundGain(Code_GetArgInt32(args, 0)));
}

void F_AudioSoundGetPitch(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    RValue_SetReal(&result, Audio_GetSoundPitch(Code_GetArgInt32(args, 0)));
}

void F_AudioGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    RValue_SetString(&result, Audio_GetName(Code_GetArgInt32(args, 0)));
}

void F_AudioSetTrackPosition(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_SetTrackPos(Code_GetArgInt32(args, 0), Code_GetArgFloat(args, 1));
}

void F_AudioGetTrackPosition(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    RValue_SetReal(&result, Audio_GetTrackPos(Code_GetArgInt32(args, 0)));
}

// ---- legacy bodies without an effect ---------------------------------------------

// Checks the sound (reporting a missing one) and reads nothing further: the
// effects, panning and 3D placement of the legacy system have no effect here.
void F_SoundChecked(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // LegacySound is called for its error report alone; the record it returns is not used.
    if (LegacyOn()) LegacySound(args);
}

// The same, gated by audio off alone: while the newer engine is on, the
// legacy table is empty and every index reports.
void F_SoundCheckedAlways(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) LegacySound(args);
}

// Keeps a script name callable without doing anything. The arguments are not read, so no index is
// checked and no error can arise, unlike with F_SoundChecked.
void F_SoundNoEffect(RValue&, CInstance*, CInstance*, int, RValue*) {}

// ---- CD audio and the media interface ------------------------------------------------

template <bool (*Query)()>
void F_CdFlag(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The query is a template argument, so each instance is a plain function with the handler
    // signature that the table can hold, and a further yes-or-no query needs only a new table row.
    RValue_SetReal(&result, Query() ? 1.0 : 0.0);
}
template <int (*Query)()>
void F_CdNumber(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The counterpart of F_CdFlag for queries that return a number, which goes to the script
    // unchanged.
    RValue_SetReal(&result, Query());
}
// For commands without arguments or an answer; the result stays untouched.
template <void (*Action)()>
void F_CdAction(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Action();
}
// Needs a handler of its own because the templates above pass no arguments on. The same goes for
// the play and position handlers below.
void F_CdTrackLength(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, CD_TrackLength(Code_GetArgInt32(args, 0)));
}
void F_CdPlay(RValue&, CInstance*, CInstance*, int, RValue* args) { CD_Play(Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1)); }
void F_CdSetPosition(RValue&, CInstance*, CInstance*, int, RValue* args) { CD_SetPosition(Code_GetArgInt32(args, 0)); }
void F_CdSetTrackPosition(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CD_SetTrackPosition(Code_GetArgInt32(args, 0));
}
void F_MciCommand(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText command = Code_GetArgString(args, 0);
    // The string MCI_Command returns is a temporary that lives until the end of this statement, so
    // its characters are valid while RValue_SetString reads them. Splitting the line would need a
    // local string to hold it.
    RValue_SetString(&result, MCI_Command(command.get()).c_str());
}

// ---- listener and emitters ---------------------------------------------------------

double Real(RValue* args, int i) { return Code_GetArgReal(args, i); }
// Script numbers are doubles, while positions, velocities and gains go to the engine as floats.
// Large coordinates therefore lose precision: 16777217 becomes 16777216.
float RealF(RValue* args, int i) { return static_cast<float>(Code_GetArgReal(args, i)); }

// The short form always means listener 0, so the coordinates start at argument 0. In the
// audio_listener_set_ forms argument 0 is the listener and each coordinate moves up by one.
void F_AudioListenerPosition(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_ListenerPosition(0, RealF(args, 0), RealF(args, 1), RealF(args, 2));
}
void F_AudioListenerVelocity(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_ListenerVelocity(0, RealF(args, 0), RealF(args, 1), RealF(args, 2));
}
// Reads two vectors of three numbers each, in the order the script gives them, for listener 0.
void F_AudioListenerOrientation(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    Audio_ListenerOrientation(0, RealF(args, 0), RealF(args, 1), RealF(args, 2), RealF(args, 3), RealF(args, 4), RealF(args, 5));
}
void F_AudioListenerSetPosition(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_ListenerPosition(Code_GetArgInt32(args, 0), RealF(args, 1), RealF(args, 2), RealF(args, 3));
}
void F_AudioListenerSetVelocity(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_ListenerVelocity(Code_GetArgInt32(args, 0), RealF(args, 1), RealF(args, 2), RealF(args, 3));
}
// The form with a listener number: seven arguments, with the two vectors at 1 to 3 and 4 to 6.
void F_AudioListenerSetOrientation(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    Audio_ListenerOrientation(Code_GetArgInt32(args, 0), RealF(args, 1), RealF(args, 2), RealF(args, 3), RealF(args, 4),
                              RealF(args, 5), RealF(args, 6));
}
// Answers with the id of a new map holding the listener's vectors, or -1 when there is no such
// listener. Each call makes another map, and none is destroyed here, so a script that asks every
// frame must destroy them itself.
void F_AudioListenerGetData(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    const CAudioListener* l = Audio_GetListener(Code_GetArgInt32(args, 0));
    if (l == nullptr) {
        RValue_SetReal(&result, -1.0);
        return;
    }
    // An entry with a null third field carries the number in the second; one with text there
    // carries the text, as "name" does in F_AudioGetListenerInfo.
    const DsMapTriple entries[] = {{"x", l->position[0], nullptr},  {"y", l->position[1], nullptr},
                                   {"z", l->position[2], nullptr},  {"vx", l->velocity[0], nullptr},
                                   {"vy", l->velocity[1], nullptr}, {"vz", l->velocity[2], nullptr},
                                   {"lookat_x", l->at[0], nullptr}, {"lookat_y", l->at[1], nullptr},
                                   {"lookat_z", l->at[2], nullptr}, {"up_x", l->up[0], nullptr},
                                   {"up_y", l->up[1], nullptr},     {"up_z", l->up[2], nullptr}};
    // The count must match the entries above: four vectors of three numbers make 12. It has to be
    // changed together with the list.
    RValue_SetReal(&result, DS_CreateMap(12, entries));
}
// The listener is looked up only to tell a valid number from a bad one, which gives -1. The map's
// values are constants and are not read from the listener.
void F_AudioGetListenerInfo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    if (Audio_GetListener(Code_GetArgInt32(args, 0)) == nullptr) {
        RValue_SetReal(&result, -1.0);
        return;
    }
    const DsMapTriple entries[] = {{"name", 0.0, "default"}, {"mask", 1.0, nullptr}, {"index", 0.0, nullptr}};
    RValue_SetReal(&result, DS_CreateMap(3, entries));
}
// Sets the gain of listener 0, while audio_set_master_gain takes the listener as its first
// argument.
void F_AudioMasterGain(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_SetMasterGain(0, RealF(args, 0));
}
void F_AudioSetMasterGain(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_SetMasterGain(Code_GetArgInt32(args, 0), RealF(args, 1));
}
void F_AudioGetMasterGain(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) RValue_SetReal(&result, Audio_GetMasterGain(Code_GetArgInt32(args, 0)));
}
// Argument 0 is the emitter and the vector follows at 1 to 3, the same layout as the velocity call
// below.
void F_AudioEmitterPosition(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_EmitterPosition(Code_GetArgInt32(args, 0), RealF(args, 1), RealF(args, 2), RealF(args, 3));
}
void F_AudioEmitterVelocity(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_EmitterVelocity(Code_GetArgInt32(args, 0), RealF(args, 1), RealF(args, 2), RealF(args, 3));
}
// The number returned is what the other emitter calls take as argument 0, so a script must keep it
// to move or free the emitter.
void F_AudioEmitterCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (!Audio_Off()) RValue_SetReal(&result, Audio_EmitterCreate());
}
void F_AudioEmitterFree(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_EmitterFree(Code_GetArgInt32(args, 0));
}
void F_AudioEmitterExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) RValue_SetReal(&result, Audio_EmitterExists(Code_GetArgInt32(args, 0)) ? 1.0 : 0.0);
}
void F_AudioEmitterGain(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_EmitterGain(Code_GetArgInt32(args, 0), RealF(args, 1));
}
void F_AudioEmitterPitch(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_EmitterPitch(Code_GetArgInt32(args, 0), RealF(args, 1));
}
// The emitter comes first, followed by three distances or factors handed on in the script's order
// without any check here.
void F_AudioEmitterFalloff(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_EmitterFalloff(Code_GetArgInt32(args, 0), RealF(args, 1), RealF(args, 2), RealF(args, 3));
}
void F_AudioEmitterGetGain(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) RValue_SetReal(&result, Audio_EmitterGetGain(Code_GetArgInt32(args, 0)));
}
void F_AudioEmitterGetPitch(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) RValue_SetReal(&result, Audio_EmitterGetPitch(Code_GetArgInt32(args, 0)));
}
// One body serves the six axis queries. The whole vector is fetched and one part returned:
// F_AudioEmitterGetAxis<true, 1> reads the velocity and answers with its y. A script that wants x,
// y and z makes three calls, each of which fetches the vector again.
template <bool kVelocity, int kAxis>
void F_AudioEmitterGetAxis(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    float v[3];
    if (kVelocity) Audio_EmitterGetVelocity(Code_GetArgInt32(args, 0), v);
    else Audio_EmitterGetPosition(Code_GetArgInt32(args, 0), v);
    RValue_SetReal(&result, v[kAxis]);
}
// Reads emitter, sound and two further values in the script's order; the last stays a double,
// unlike the float coordinates elsewhere.
void F_AudioPlaySoundOn(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    RValue_SetReal(&result, Audio_PlaySoundOn(Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2), Real(args, 3)));
}
// Reads nine arguments: the sound, six floats at 1 to 6, an integer at 7 and a double at 8. The
// positions must keep in step with the count in the table.
void F_AudioPlaySoundAt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    RValue_SetReal(&result, Audio_PlaySoundAt(Code_GetArgInt32(args, 0), RealF(args, 1), RealF(args, 2), RealF(args, 3), RealF(args, 4),
                                      RealF(args, 5), RealF(args, 6), Code_GetArgInt32(args, 7), Real(args, 8)));
}
void F_AudioFalloffSetModel(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_SetFalloffModel(Code_GetArgInt32(args, 0));
}
void F_AudioSoundGetListenerMask(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) RValue_SetReal(&result, Audio_SoundGetListenerMask(Code_GetArgInt32(args, 0)));
}
// The mask is read as unsigned, so that all 32 bits can be used: a mask with only the top bit set
// is 2147483648, one more than an int32 can hold. The other mask setters do the same.
void F_AudioSoundSetListenerMask(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_SoundSetListenerMask(Code_GetArgInt32(args, 0), Code_GetArgUInt32(args, 1));
}
void F_AudioEmitterGetListenerMask(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) RValue_SetReal(&result, Audio_EmitterGetListenerMask(Code_GetArgInt32(args, 0)));
}
void F_AudioEmitterSetListenerMask(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_EmitterSetListenerMask(Code_GetArgInt32(args, 0), Code_GetArgUInt32(args, 1));
}
void F_AudioGetListenerMask(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (!Audio_Off()) RValue_SetReal(&result, Audio_GetListenerMask());
}
void F_AudioSetListenerMask(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_SetListenerMask(Code_GetArgUInt32(args, 0));
}
void F_AudioGetListenerCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (!Audio_Off()) RValue_SetReal(&result, Audio_GetListenerCount());
}

// ---- groups ----------------------------------------------------------------

void F_AudioGroupLoad(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The answer concerns the request alone. That the group has finished loading is told later, by
    // the audiogroup_load event Sound_DispatchAsyncEvents posts.
    if (!Audio_Off()) RValue_SetReal(&result, AudioGroup_LoadGroup(Code_GetArgInt32(args, 0)) ? 1.0 : 0.0);
}
void F_AudioGroupUnload(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) RValue_SetReal(&result, AudioGroup_Unload(Code_GetArgInt32(args, 0)) ? 1.0 : 0.0);
}
void F_AudioGroupIsLoaded(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) RValue_SetReal(&result, AudioGroup_IsLoaded(Code_GetArgInt32(args, 0)) ? 1.0 : 0.0);
}
void F_AudioGroupLoadProgress(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Passes the engine's figure on as it is; it is not scaled or rounded here.
    if (!Audio_Off()) RValue_SetReal(&result, AudioGroup_GetProgress(Code_GetArgInt32(args, 0)));
}
void F_AudioGroupName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) RValue_SetString(&result, AudioGroup_GetName(Code_GetArgInt32(args, 0)));
}
void F_AudioGroupStopAll(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_StopGroup(Code_GetArgInt32(args, 0));
}
// Reads the group, then a gain as float and an integer, the same layout as audio_sound_gain uses
// for a single sound.
void F_AudioGroupSetGain(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_SetGroupGain(Code_GetArgInt32(args, 0), Code_GetArgFloat(args, 1), Code_GetArgInt32(args, 2));
}

// ---- buffer sounds, queues and recording ---------------------------------------------

// The byte buffer's bytes, or none (data null) for a bad index.
struct BufferBytes {
    // Not owned; kept so that the caller can add a user once the engine has accepted the bytes.
    Buffer_Standard* buffer = nullptr;
    // Points into the buffer itself, so it is only good for the length of one call.
    const uint8_t* data = nullptr;
    size_t used = 0;
};
// Gathers what the engine needs from a byte buffer without reporting a bad index; the engine then
// receives null data and a size of 0 and decides what to answer.
BufferBytes BytesOf(int32_t index)
{
    BufferBytes out;
    out.buffer = Buffer_Get(index);
    if (out.buffer != nullptr) {
        out.data = out.buffer->Data();
        // A negative size is raised to 0 before the cast, since -1 as a size_t would be the
        // largest value there is and the engine would read far past the data.
        out.used = static_cast<size_t>(std::max(out.buffer->UsedSize(), 0));
    }
    return out;
}
// Makes a sound from a byte buffer and ties the two together through the buffer's user count. The
// user added here is taken off by Sound_ReleaseFreedBuffers after the sound is freed.
void F_AudioCreateBufferSound(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    const int32_t index = Code_GetArgInt32(args, 0);
    const BufferBytes bytes = BytesOf(index);
    std::string errorBox;
    // The buffer's index goes along with its bytes, since released buffers are later looked up by
    // index.
    const int id = Audio_CreateBufferSound(bytes.data, bytes.used, index, Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2),
                                           Code_GetArgInt32(args, 3), Code_GetArgInt32(args, 4), Code_GetArgInt32(args, 5),
                                           &errorBox);
    // The engine writes its complaint into the string instead of showing it. The error is shown
    // first, and the id is still returned to the script afterwards.
    if (!errorBox.empty()) Show_Error(errorBox.c_str(), false);
    // The buffer may not be deleted while a sound made from it exists.
    if (id >= 0) bytes.buffer->AddUser();
    RValue_SetReal(&result, id);
}
void F_AudioFreeBufferSound(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    RValue_SetReal(&result, Audio_FreeBufferSound(Code_GetArgInt32(args, 0)));
    // The byte buffer is free at once: the sound's samples were a copy, and
    // a buffer_delete straight after must not find it still in use.
    Sound_ReleaseFreedBuffers();
}
// Follows the same pattern as F_AudioCreateBufferSound: the engine fills errorBox on failure, the
// text is shown, and the id goes back to the script in either case.
void F_AudioCreatePlayQueue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    std::string errorBox;
    const int id = Audio_CreatePlayQueue(Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2), &errorBox);
    if (!errorBox.empty()) Show_Error(errorBox.c_str(), false);
    RValue_SetReal(&result, id);
}
void F_AudioFreePlayQueue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) RValue_SetReal(&result, Audio_FreePlayQueue(Code_GetArgInt32(args, 0)));
}
// Adds a piece of a byte buffer to a play queue. Argument 0 is the queue and argument 1 the
// buffer, so the buffer is looked up first but passed second.
void F_AudioQueueSound(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    const int32_t index = Code_GetArgInt32(args, 1);
    const BufferBytes bytes = BytesOf(index);
    const int voice = Audio_QueueSound(Code_GetArgInt32(args, 0), bytes.data, bytes.used, index, Code_GetArgInt32(args, 2),
                                       Code_GetArgInt32(args, 3));
    // Every accepted call adds a user, so a buffer queued twice counts two and stays in use until
    // both are given back. A refused call, with a negative answer, adds none, or the buffer could
    // never be deleted.
    if (voice >= 0 && bytes.buffer != nullptr) bytes.buffer->AddUser();
    RValue_SetReal(&result, voice);
}
void F_AudioStartRecording(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) RValue_SetReal(&result, Audio_StartRecording(Code_GetArgInt32(args, 0)));
}
// Not gated by Audio_Off, unlike audio_start_recording, so the request always reaches the recorder
// and the result is always set.
void F_AudioStopRecording(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, Audio_StopRecording(Code_GetArgInt32(args, 0)));
}
void F_AudioGetRecorderCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (!Audio_Off()) RValue_SetReal(&result, Audio_ListRecorders());
}
// Only the name and index come from the recorder; the format, rate and channel entries are fixed
// numbers. An unknown recorder gives -1 in place of a map id.
void F_AudioGetRecorderInfo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    RecorderInfo info;
    if (!Audio_GetRecorderInfo(Code_GetArgInt32(args, 0), &info)) {
        RValue_SetReal(&result, -1.0);
        return;
    }
    // The name entry points into info, which therefore has to live until the map has been made.
    const DsMapTriple entries[] = {{"name", 0.0, info.name.c_str()},
                                   {"index", static_cast<double>(info.index), nullptr},
                                   {"data_format", 4.0, nullptr},
                                   {"sample_rate", 16000.0, nullptr},
                                   {"channels", 0.0, nullptr}};
    RValue_SetReal(&result, DS_CreateMap(5, entries));
}

// ---- sync groups and streams -------------------------------------------------------

bool NewSystemOn() { return !Audio_Off() && Audio_NewSystem(); }

// Argument 0 is taken as a flag: anything above zero means yes, zero and below mean no. The error
// check comes straight after the call, so that what it finds is reported under this call's name.
void F_AudioCreateSyncGroup(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    const int group = g_OggAudio.CreateSyncGroup(Code_GetArgInt32(args, 0) > 0);
    Audio_CheckError("Audio_CreateSyncGroup");
    RValue_SetReal(&result, group);
}
void F_AudioDestroySyncGroup(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    g_OggAudio.DestroySyncGroup(Code_GetArgInt32(args, 0));
    result.kind = KIND_NUMBER;
}
// Adds a sound to a sync group and answers with its slot there, or -1. The tests run from the
// sound's existence to its format to its audio group, and the first that fails prints its reason.
// The existence test must stay first, since the others read through the pointer.
void F_AudioPlayInSyncGroup(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    // Under the legacy system there are no sounds of the newer engine to look up, so the answer is
    // -1 without a message.
    if (!Audio_NewSystem()) {
        RValue_SetReal(&result, -1.0);
        return;
    }
    const int group = Code_GetArgInt32(args, 0);
    const int id = Code_GetArgInt32(args, 1);
    CAudioSound* sound = Audio_GetSound(id);
    int slot = -1;
    if (sound == nullptr) {
        DebugConsole->Output("Error: no sound exists for soundid %d\n", id);
    } else if (!sound->IsOgg()) {
        DebugConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
    } else if (!AudioGroup_IsLoaded(sound->group)) {
        DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(id), sound->group);
    } else {
        // A streamed sound that has neither data nor a path has not been resolved yet. That must
        // happen before it joins the group, as AddToSyncGroup is given only the sound. Sounds held
        // in memory and streams with a known path skip the step.
        if (sound->streamed && sound->data.empty() && sound->streamPath.empty()) {
            g_OggAudio.ReadSoundInfo(sound);  // resolves the file as a voice's start does
        }
        slot = g_OggAudio.AddToSyncGroup(group, sound);
    }
    RValue_SetReal(&result, slot);
}
// Starting, pausing, resuming and stopping differ only in the COggAudio member called, so that
// member is the template argument. Each instance is a plain function the table can hold.
template <void (COggAudio::*Action)(int)>
void F_SyncGroupAction(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    (g_OggAudio.*Action)(Code_GetArgInt32(args, 0));
    result.kind = KIND_NUMBER;
}
void F_AudioSyncGroupGetTrackPos(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) RValue_SetReal(&result, g_OggAudio.GetSyncGroupTrackPos(Code_GetArgInt32(args, 0)));
}
void F_AudioSyncGroupDebug(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    Audio_SetSyncGroupDebug(Code_GetArgInt32(args, 0));
    result.kind = KIND_NUMBER;
}
// With sound on but the legacy system selected, the answer is 0 and g_OggAudio is not asked,
// because the && stops at its left side.
void F_AudioSyncGroupIsPlaying(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    RValue_SetReal(&result, NewSystemOn() && g_OggAudio.SyncGroupIsPlaying(Code_GetArgInt32(args, 0)) ? 1.0 : 0.0);
}
// The name is held in a local, so its characters stay valid while the stream is made. The number
// returned is what audio_destroy_stream takes.
void F_AudioCreateStream(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    const ArgText name = Code_GetArgString(args, 0);
    RValue_SetReal(&result, Audio_CreateStream(name.get()));
}
void F_AudioDestroyStream(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) RValue_SetReal(&result, Audio_DestroyStream(Code_GetArgInt32(args, 0)));
}
// The argument works as a switch: above zero turns the debug display on, zero or a negative number
// turns it off.
void F_AudioDebug(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    Audio_SetDebug(Code_GetArgInt32(args, 0) > 0);
    result.kind = KIND_NUMBER;
}

// In the registration order of the whole family.
constexpr FunctionRegistration kSoundBuiltins[] = {
    {"sound_play", F_SoundPlay, 1, 0},
    {"sound_loop", F_SoundLoop, 1, 0},
    {"sound_stop", F_SoundStop, 1, 0},
    {"sound_stop_all", F_SoundStopAll, 0, 0},
    {"sound_isplaying", F_SoundIsPlaying, 1, 0},
    {"sound_volume", F_SoundVolume, 2, 0},
    {"sound_fade", F_SoundFade, 3, 0},
    {"sound_pan", F_SoundChecked, 2, 0},
    {"sound_background_tempo", F_SoundNoEffect, 1, 0},
    {"sound_global_volume", F_SoundGlobalVolume, 1, 0},
    {"sound_set_search_directory", F_SoundNoEffect, 1, 0},
    {"sound_effect_set", F_SoundChecked, 2, 1},
    {"sound_effect_chorus", F_SoundChecked, 8, 1},
    {"sound_effect_compressor", F_SoundChecked, 7, 1},
    {"sound_effect_echo", F_SoundChecked, 6, 1},
    {"sound_effect_flanger", F_SoundChecked, 8, 1},
    {"sound_effect_gargle", F_SoundChecked, 3, 1},
    {"sound_effect_equalizer", F_SoundChecked, 4, 1},
    {"sound_effect_reverb", F_SoundChecked, 5, 1},
    {"sound_3d_set_sound_position", F_SoundChecked, 4, 1},
    {"sound_3d_set_sound_velocity", F_SoundCheckedAlways, 4, 1},
    {"sound_3d_set_sound_distance", F_SoundCheckedAlways, 3, 1},
    {"sound_3d_set_sound_cone", F_SoundCheckedAlways, 7, 1},
    {"cd_init", F_CdAction<CD_Init>, 0, 1},
    {"cd_present", F_CdFlag<CD_Present>, 0, 1},
    {"cd_number", F_CdNumber<CD_Number>, 0, 1},
    {"cd_playing", F_CdFlag<CD_Playing>, 0, 1},
    {"cd_paused", F_CdFlag<CD_Paused>, 0, 1},
    {"cd_track", F_CdNumber<CD_Track>, 0, 1},
    {"cd_length", F_CdNumber<CD_Length>, 0, 1},
    {"cd_track_length", F_CdTrackLength, 1, 1},
    {"cd_position", F_CdNumber<CD_Position>, 0, 1},
    {"cd_track_position", F_CdNumber<CD_TrackPosition>, 0, 1},
    {"cd_play", F_CdPlay, 2, 1},
    {"cd_stop", F_CdAction<CD_Stop>, 0, 1},
    {"cd_pause", F_CdAction<CD_Pause>, 0, 1},
    {"cd_resume", F_CdAction<CD_Resume>, 0, 1},
    {"cd_set_position", F_CdSetPosition, 1, 1},
    {"cd_set_track_position", F_CdSetTrackPosition, 1, 1},
    {"cd_open_door", F_CdAction<CD_OpenDoor>, 0, 1},
    {"cd_close_door", F_CdAction<CD_CloseDoor>, 0, 1},
    {"MCI_command", F_MciCommand, 1, 1},
    {"audio_listener_position", F_AudioListenerPosition, 3, 1},
    {"audio_listener_velocity", F_AudioListenerVelocity, 3, 1},
    {"audio_listener_orientation", F_AudioListenerOrientation, 6, 1},
    {"audio_emitter_position", F_AudioEmitterPosition, 4, 1},
    {"audio_emitter_velocity", F_AudioEmitterVelocity, 4, 1},
    {"audio_system", F_AudioSystem, 0, 1},
    {"audio_emitter_create", F_AudioEmitterCreate, 0, 1},
    {"audio_emitter_free", F_AudioEmitterFree, 1, 1},
    {"audio_play_sound", F_AudioPlaySound, 3, 1},
    {"audio_play_sound_on", F_AudioPlaySoundOn, 4, 1},
    {"audio_play_sound_at", F_AudioPlaySoundAt, 9, 1},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1, 1},
    {"audio_stop_sound", F_AudioStopSound, 1, 1},
    {"audio_pause_sound", F_AudioPauseSound, 1, 1},
    {"audio_resume_sound", F_AudioResumeSound, 1, 1},
    {"audio_pause_all", F_AudioPauseAll, 0, 1},
    {"audio_resume_all", F_AudioResumeAll, 0, 1},
    {"audio_is_playing", F_AudioIsPlaying, 1, 1},
    {"audio_is_paused", F_AudioIsPaused, 1, 1},
    {"audio_exists", F_AudioExists, 1, 1},
    {"audio_master_gain", F_AudioMasterGain, 1, 1},
    {"audio_emitter_exists", F_AudioEmitterExists, 1, 1},
    {"audio_get_type", F_AudioGetType, 1, 1},
    {"audio_emitter_gain", F_AudioEmitterGain, 2, 1},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2, 1},
    {"audio_emitter_falloff", F_AudioEmitterFalloff, 4, 1},
    {"audio_channel_num", F_AudioChannelNum, 1, 1},
    {"audio_play_music", F_Deprecated<kPlayMusic>, 2, 0},
    {"audio_stop_music", F_Deprecated<kStopMusic>, 0, 1},
    {"audio_pause_music", F_Deprecated<kPauseMusic>, 0, 1},
    {"audio_resume_music", F_Deprecated<kResumeMusic>, 0, 1},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0, 1},
    {"audio_music_gain", F_Deprecated<kMusicGain>, 2, 1},
    {"audio_sound_gain", F_AudioSoundGain, 3, 1},
    {"audio_sound_pitch", F_AudioSoundPitch, 2, 1},
    {"audio_stop_all", F_AudioStopAll, 0, 1},
    {"audio_sound_length", F_AudioSoundLength, 1, 1},
    {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1, 1},
    {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1, 1},
    {"audio_emitter_get_x", F_AudioEmitterGetAxis<false, 0>, 1, 1},
    {"audio_emitter_get_y", F_AudioEmitterGetAxis<false, 1>, 1, 1},
    {"audio_emitter_get_z", F_AudioEmitterGetAxis<false, 2>, 1, 1},
    {"audio_emitter_get_vx", F_AudioEmitterGetAxis<true, 0>, 1, 1},
    {"audio_emitter_get_vy", F_AudioEmitterGetAxis<true, 1>, 1, 1},
    {"audio_emitter_get_vz", F_AudioEmitterGetAxis<true, 2>, 1, 1},
    {"audio_listener_set_position", F_AudioListenerSetPosition, 4, 1},
    {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4, 1},
    {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7, 1},
    {"audio_listener_get_data", F_AudioListenerGetData, 1, 1},
    {"audio_set_master_gain", F_AudioSetMasterGain, 2, 1},
    {"audio_get_master_gain", F_AudioGetMasterGain, 1, 1},
    {"audio_sound_get_gain", F_AudioSoundGetGain, 1, 1},
    {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1, 1},
    {"audio_get_name", F_AudioGetName, 1, 1},
    {"audio_sound_set_track_position", F_AudioSetTrackPosition, 2, 1},
    {"audio_sound_get_track_position", F_AudioGetTrackPosition, 1, 1},
    {"audio_group_load", F_AudioGroupLoad, 1, 0},
    {"audio_group_unload", F_AudioGroupUnload, 1, 0},
    {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1, 0},
    {"audio_group_load_progress", F_AudioGroupLoadProgress, 1, 0},
    {"audio_group_name", F_AudioGroupName, 1, 0},
    {"audio_group_stop_all", F_AudioGroupStopAll, 1, 0},
    {"audio_group_set_gain", F_AudioGroupSetGain, 3, 0},
    {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6, 0},
    {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1, 0},
    {"audio_create_play_queue", F_AudioCreatePlayQueue, 3, 0},
    {"audio_free_play_queue", F_AudioFreePlayQueue, 1, 0},
    {"audio_queue_sound", F_AudioQueueSound, 4, 0},
    {"audio_start_recording", F_AudioStartRecording, 1, 0},
    {"audio_stop_recording", F_AudioStopRecording, 1, 0},
    {"audio_get_recorder_count", F_AudioGetRecorderCount, 0, 0},
    {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1, 0},
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1, 1},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2, 1},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1, 1},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2, 1},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0, 1},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1, 1},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 1, 1},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0, 1},
    {"audio_create_sync_group", F_AudioCreateSyncGroup, 1, 0},
    {"audio_destroy_sync_group", F_AudioDestroySyncGroup, 1, 0},
    {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 4, 0},
    {"audio_start_sync_group", F_SyncGroupAction<&COggAudio::StartSyncGroup>, 1, 0},
    {"audio_pause_sync_group", F_SyncGroupAction<&COggAudio::PauseSyncGroup>, 1, 0},
    {"audio_resume_sync_group", F_SyncGroupAction<&COggAudio::ResumeSyncGroup>, 1, 0},
    {"audio_stop_sync_group", F_SyncGroupAction<&COggAudio::StopSyncGroup>, 1, 0},
    {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1, 0},
    {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1, 0},
    {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1, 0},
    {"audio_create_stream", F_AudioCreateStream, 1, 0},
    {"audio_destroy_stream", F_AudioDestroyStream, 1, 0},
    {"audio_debug", F_AudioDebug, 1, 0},
};

}  // namespace

// Adds the whole table in one call, in its written order. The number after each handler is its
// argument count and must cover the highest position the handler reads: audio_play_sound_at reads
// arguments 0 to 8 and declares 9. It may be larger, as with the sound_effect_ names, whose shared
// handler reads only the first. A new built-in needs a handler above and a row in the table,
// nothing more.
void InitSoundFunctions() { FunctionTable_AddAll(kSoundBuiltins); }
