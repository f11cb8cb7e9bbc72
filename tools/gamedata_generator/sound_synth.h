#pragma once
// Sounds of the stand-in game data: short tones made from a sound's name, as
// a WAV file image or as an Ogg Vorbis stream. The same name gives the same
// bytes on every run.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kSynthRate = 22050;

// Mono 16-bit samples: a music track is a two-second arpeggio, any other
// sound a quarter-second chirp; pitch and shape follow the name.
std::vector<int16_t> SoundSynth_Samples(const std::string& name, bool music);

// A RIFF WAVE file image of the samples at kSynthRate.
std::vector<uint8_t> SoundSynth_Wav(const std::vector<int16_t>& samples);

// An Ogg Vorbis stream of the samples at kSynthRate (libvorbisenc, fixed
// stream serial). Throws std::runtime_error when the encoder refuses.
std::vector<uint8_t> SoundSynth_Ogg(const std::vector<int16_t>& samples);
