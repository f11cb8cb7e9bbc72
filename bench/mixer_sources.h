#pragma once
// The scene both mixers render in the mixer comparison: looping mono 16-bit
// sources of several pitches and positions, rendered in whole periods. Kept
// free of either library's headers, since both use the same names.

#include <cstdint>
#include <string>
#include <vector>

struct MixerScene {
    std::vector<std::vector<int16_t>> buffers;  // mono 16-bit
    int bufferRate = 44100;
    struct Source {
        int buffer;
        float pitch;
        float x, y, z;
    };
    std::vector<Source> sources;
    int outputRate = 48000;
    int periodFrames = 1600;
    int periods = 300;
};

struct RenderResult {
    double cpuSeconds = 0;
    uint64_t checksum = 0;  // keeps the output alive and shows it is not silence
    std::string error;      // non-empty: the library could not render
    std::string about;      // what the library said about itself
};

// OpenAL Soft's loopback device (ALC_SOFT_loopback), stereo 16-bit.
RenderResult RenderWithOpenAlSoft(const MixerScene& scene);
