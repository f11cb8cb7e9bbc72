#pragma once
// The sound and audio built-ins: the legacy sound_* family on the sound table
// and hardware layer, and the audio_* family on the newer engine. With audio
// off ("-noaudio") every body returns at once without setting its result.
//
// Only the built-ins whose operations exist are registered so far (the
// engine's voices, gains, pitch, track positions and channels, and the
// legacy play, stop and volume); emitters, listeners, groups, buffer sounds,
// queues, recording, sync groups and CD audio come with their operations.

// Adds the sound group's built-ins to the function table, in their fixed order.
void InitSoundFunctions();
