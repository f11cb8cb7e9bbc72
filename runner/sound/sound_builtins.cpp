#include "runner/sound/sound_builtins.h"

#include "runner/audio/audio_engine.h"
#include "runner/audio/sound_hardware.h"
#include "runner/audio/sound_table.h"
#include "runner/core/console.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

void SetReal(RValue& result, double value)
{
    RValue_Release(&result);
    result = RValue_MakeReal(value);
}

// The legacy record an index names; reports the missing sound.
CSound* LegacySound(RValue* args)
{
    CSound* sound = Sound_Data(Code_GetArgInt32(args, 0));
    if (sound == nullptr) Runtime_Error("Sound does not exist.", false);
    return sound;
}

bool LegacyOn() { return !Audio_Off() && !Audio_NewSystem(); }

void LegacyPlay(RValue* args, bool loop)
{
    if (!LegacyOn()) return;
    CSound* sound = LegacySound(args);
    if (sound == nullptr) return;
    const int slot = sound->GetSoundId();
    SoundHW_Play(sound->m_fileName.c_str(), slot, loop);
    SoundHW_SetVolume(slot, static_cast<float>(sound->m_volume), 0);
}

void F_SoundPlay(RValue&, CInstance*, CInstance*, int, RValue* args) { LegacyPlay(args, false); }
void F_SoundLoop(RValue&, CInstance*, CInstance*, int, RValue* args) { LegacyPlay(args, true); }

void F_SoundStop(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!LegacyOn()) return;
    if (CSound* sound = LegacySound(args)) SoundHW_Stop(sound->m_fileName.c_str(), sound->GetSoundId());
}

void F_SoundStopAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (LegacyOn()) SoundHW_StopAll();
}

void F_SoundIsPlaying(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!LegacyOn()) return;
    CSound* sound = Sound_Data(Code_GetArgInt32(args, 0));
    const bool playing = sound != nullptr && SoundHW_IsPlaying(sound->m_fileName.c_str(), sound->GetSoundId());
    SetReal(result, playing ? 1.0 : 0.0);
}

void F_SoundVolume(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!LegacyOn()) return;
    CSound* sound = LegacySound(args);
    if (sound == nullptr) return;
    sound->m_volume = Code_GetArgReal(args, 1);
    SoundHW_SetVolume(sound->GetSoundId(), static_cast<float>(sound->m_volume), 1);
}

void F_SoundFade(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!LegacyOn()) return;
    CSound* sound = LegacySound(args);
    if (sound == nullptr) return;
    SoundHW_SetVolume(sound->GetSoundId(), static_cast<float>(Code_GetArgReal(args, 1)), Code_GetArgInt32(args, 2));
}

void F_SoundGlobalVolume(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (LegacyOn()) SoundHW_SetMasterVolume(Code_GetArgFloat(args, 0));
}

// ---- the newer engine ----------------------------------------------------------

void F_AudioSystem(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (Audio_Off()) return;
    SetReal(result, Audio_NewSystem() ? 1.0 : 0.0);
}

void F_AudioPlaySound(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    SetReal(result, Audio_PlaySound(Code_GetArgInt32(args, 0), Code_GetArgReal(args, 1), Code_GetArgInt32(args, 2)));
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
    SetReal(result, Audio_IsPlaying(Code_GetArgInt32(args, 0)) ? 1.0 : 0.0);
}

void F_AudioIsPaused(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    SetReal(result, Audio_IsPaused(Code_GetArgInt32(args, 0)) ? 1.0 : 0.0);
}

void F_AudioExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    SetReal(result, Audio_Exists(Code_GetArgInt32(args, 0)) ? 1.0 : 0.0);
}

void F_AudioGetType(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    SetReal(result, Audio_GetType(Code_GetArgInt32(args, 0)));
}

void F_AudioChannelNum(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Audio_Off()) Audio_SetChannelCount(Code_GetArgInt32(args, 0));
}

// The music built-ins of an older engine only say so.
template <const char* kName>
void F_Deprecated(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (!Audio_Off()) DebugConsole->Output("%s :: deprecated function\n", kName);
}
constexpr char kPlayMusic[] = "audio_play_music";
constexpr char kStopMusic[] = "audio_stop_music";
constexpr char kPauseMusic[] = "audio_pause_music";
constexpr char kResumeMusic[] = "audio_resume_music";
constexpr char kMusicGain[] = "audio_music_gain";

void F_AudioMusicIsPlaying(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (Audio_Off()) return;
    DebugConsole->Output("audio_music_is_playing :: deprecated function\n");
    SetReal(result, 0.0);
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
    SetReal(result, Audio_GetSoundLength(Code_GetArgInt32(args, 0)));
}

void F_AudioSoundGetGain(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    SetReal(result, Audio_GetSoundGain(Code_GetArgInt32(args, 0)));
}

void F_AudioSoundGetPitch(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Audio_Off()) return;
    SetReal(result, Audio_GetSoundPitch(Code_GetArgInt32(args, 0)));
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
    SetReal(result, Audio_GetTrackPos(Code_GetArgInt32(args, 0)));
}

// In the registration order of the whole family; the families not built yet
// keep their places empty between these.
constexpr FunctionRegistration kSoundBuiltins[] = {
    {"sound_play", F_SoundPlay, 1, 0},
    {"sound_loop", F_SoundLoop, 1, 0},
    {"sound_stop", F_SoundStop, 1, 0},
    {"sound_stop_all", F_SoundStopAll, 0, 0},
    {"sound_isplaying", F_SoundIsPlaying, 1, 0},
    {"sound_volume", F_SoundVolume, 2, 0},
    {"sound_fade", F_SoundFade, 3, 0},
    {"sound_global_volume", F_SoundGlobalVolume, 1, 0},
    {"audio_system", F_AudioSystem, 0, 1},
    {"audio_play_sound", F_AudioPlaySound, 3, 1},
    {"audio_stop_sound", F_AudioStopSound, 1, 1},
    {"audio_pause_sound", F_AudioPauseSound, 1, 1},
    {"audio_resume_sound", F_AudioResumeSound, 1, 1},
    {"audio_pause_all", F_AudioPauseAll, 0, 1},
    {"audio_resume_all", F_AudioResumeAll, 0, 1},
    {"audio_is_playing", F_AudioIsPlaying, 1, 1},
    {"audio_is_paused", F_AudioIsPaused, 1, 1},
    {"audio_exists", F_AudioExists, 1, 1},
    {"audio_get_type", F_AudioGetType, 1, 1},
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
    {"audio_sound_get_gain", F_AudioSoundGetGain, 1, 1},
    {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1, 1},
    {"audio_get_name", F_AudioGetName, 1, 1},
    {"audio_sound_set_track_position", F_AudioSetTrackPosition, 2, 1},
    {"audio_sound_get_track_position", F_AudioGetTrackPosition, 1, 1},
};

}  // namespace

void InitSoundFunctions() { FunctionTable_AddAll(kSoundBuiltins); }
