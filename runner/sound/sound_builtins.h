#pragma once
// The sound and audio built-ins: the legacy sound_* family on the sound table
// and hardware layer, and the audio_* family on the newer engine. With audio
// off ("-noaudio") every body returns at once without setting its result.
// The cd_* family and MCI_command do not test the audio switch, and
// audio_stop_recording always runs.

// Adds the sound group's built-ins to the function table, in their fixed order.
void InitSoundFunctions();
