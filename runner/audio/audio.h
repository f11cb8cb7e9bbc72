#pragma once
// What the rest of the runner uses of audio: the sound hardware layer with
// its per-frame tick, the legacy sound table and the newer engine's switches.

#include "runner/audio/audio_debug.h"    // IWYU pragma: export
#include "runner/audio/audio_engine.h"   // IWYU pragma: export
#include "runner/audio/sound_hardware.h" // IWYU pragma: export
#include "runner/audio/sound_table.h"    // IWYU pragma: export
