/*
 * Encodes interleaved samples in memory to a complete 128 kbit/s MP3 at their own rate: one encode
 * call, a flush for what LAME still holds, then a trim to the bytes written.
 */
#pragma once
// MP3 files made from 16-bit samples with the LAME encoder, for the music player's tests.

#include <lame/lame.h>

#include <cstdint>
#include <vector>

// samples interleaved, channels 1 or 2.
inline std::vector<uint8_t> Mp3Image(const std::vector<int16_t>& samples, int channels, int rate)
{
    lame_global_flags* lame = lame_init();
    lame_set_num_channels(lame, channels);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, 128);
    lame_set_quality(lame, 7);
    lame_init_params(lame);
    const int frames = static_cast<int>(samples.size()) / channels;
    // 1.25 bytes a frame plus 7200 is LAME's worst case for one encode call; the further 16384
    // leave room for the flush.
    std::vector<uint8_t> out(static_cast<size_t>(frames) * 5 / 4 + 7200 + 16384);
    int n = channels == 1
                ? lame_encode_buffer(lame, const_cast<int16_t*>(samples.data()), nullptr, frames, out.data(), static_cast<int>(out.size()))
                : lame_encode_buffer_interleaved(lame, const_cast<int16_t*>(samples.data()), frames, out.data(),
                                                 static_cast<int>(out.size()));
    // Appended behind the first n bytes; without it the last frames would be lost.
    const int tail = lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
    out.resize(static_cast<size_t>(n + tail));
    lame_close(lame);
    return out;
}
