#pragma once
// The SPRT chunk: u32 count, count u32 entry offsets (0: an empty slot).
//
// Entry: name, width, height, bbox left, right, bottom, top, transparent,
// smooth, preload, bbox mode, precise, x origin, y origin (i32 each), then
// the frame count F. Plain form (F >= 0): F u32 offsets of texture-page
// entries, i32 mask count M, M masks. Extended form (F = -1): i32 format
// version, i32 kind (0 here), and in layer-format data f32 playback speed,
// i32 playback speed type and u32 frame count; then frames and masks as in
// the plain form (no frames outside layer-format data).
//
// A mask is height rows of ceil(width / 8) bytes, the pixel at column x in
// bit 7 - x mod 8 of byte x / 8 (most significant bit first), set = solid;
// masks follow one another without padding and the entry is padded with
// zeros to a multiple of 4.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/container_writer/container_writer.h"

struct SpriteExtendedForm {
    int32_t version = 1;
    float playbackSpeed = 30.0f;  // layer-format data only
    int32_t playbackSpeedType = 0;
};

struct SpriteRecord {
    std::string name;
    int32_t width = 1;
    int32_t height = 1;
    int32_t bboxLeft = 0;
    int32_t bboxRight = 0;
    int32_t bboxBottom = 0;
    int32_t bboxTop = 0;
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    int32_t bboxMode = 0;
    bool precise = false;
    int32_t xOrigin = 0;
    int32_t yOrigin = 0;
    // Absolute offsets of the frames' texture-page entries (0: none).
    std::vector<uint32_t> frames;
    // Each mask width x height pixels, row-major, non-zero = solid.
    std::vector<std::vector<uint8_t>> masks;
    // Written in the extended form (kind 0) when set.
    std::optional<SpriteExtendedForm> extended;
};

// Empty optionals are written as offset 0. Returns each present entry's
// absolute offset (0 for the empty slots). A mask whose size is not width x
// height is refused.
std::vector<uint32_t> WriteSprtChunk(ContainerWriter& writer, bool layerFormat,
                                     const std::vector<std::optional<SpriteRecord>>& sprites);
// The packed bytes of one mask, as they appear in an entry.
std::vector<uint8_t> PackSpriteMask(int32_t width, int32_t height, const std::vector<uint8_t>& pixels);
