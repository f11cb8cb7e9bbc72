#pragma once
// The sound asset built-ins (sound_exists, sound_add, sound_delete, ...),
// registered with the other asset built-ins between backgrounds and fonts.
// Queries answer from the newer engine when the game selects it, else from
// the legacy sound table; the changing ones act on the legacy table only.
// None of them tests the "-noaudio" switch.

// Adds the sound asset built-ins to the function table, in their fixed order.
void SoundAsset_RegisterFunctions();
