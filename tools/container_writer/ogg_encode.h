#pragma once
// Ogg Vorbis file images encoded from 16-bit samples with the Vorbis
// encoder: the streamed sounds the writer's users put beside a container.

#include <cstdint>
#include <vector>

// samples interleaved, channels 1 or 2; quality -0.1 .. 1; the stream's
// serial number fixes the bytes, so one input always gives one image. Empty
// when the encoder refuses the channel count or rate.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& samples, int channels, long rate, float quality,
                                     int serial);
