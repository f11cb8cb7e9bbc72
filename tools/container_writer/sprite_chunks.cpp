#include "tools/container_writer/sprite_chunks.h"

#include <limits>

namespace {

uint32_t CountOf(size_t size, const char* what)
{
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        throw ContainerWriterError(std::string(what) + " has too many entries for its count");
    }
    return static_cast<uint32_t>(size);
}

void PutSprite(ContainerWriter& writer, bool layerFormat, const SpriteRecord& s)
{
    const size_t start = writer.Position();
    writer.PutStringRef(s.name);
    for (const int32_t field : {s.width, s.height, s.bboxLeft, s.bboxRight, s.bboxBottom, s.bboxTop}) writer.PutI32(field);
    for (const bool flag : {s.transparent, s.smooth, s.preload}) writer.PutI32(flag ? 1 : 0);
    writer.PutI32(s.bboxMode);
    writer.PutI32(s.precise ? 1 : 0);
    writer.PutI32(s.xOrigin);
    writer.PutI32(s.yOrigin);
    const uint32_t frameCount = CountOf(s.frames.size(), "a sprite's frame list");
    if (s.extended) {
        if (!layerFormat && !s.frames.empty()) {
            throw ContainerWriterError("sprite " + s.name + ": the extended form has no frames outside layer-format data");
        }
        writer.PutI32(-1);
        writer.PutI32(s.extended->version);
        writer.PutI32(0);  // kind: bitmap
        if (layerFormat) {
            writer.PutF32(s.extended->playbackSpeed);
            writer.PutI32(s.extended->playbackSpeedType);
            writer.PutU32(frameCount);
        }
    } else {
        writer.PutI32(static_cast<int32_t>(frameCount));
    }
    for (const uint32_t frame : s.frames) writer.PutU32(frame);
    writer.PutI32(static_cast<int32_t>(CountOf(s.masks.size(), "a sprite's mask list")));
    for (const std::vector<uint8_t>& mask : s.masks) writer.PutBytes(PackSpriteMask(s.width, s.height, mask));
    while ((writer.Position() - start) % 4 != 0) writer.PutU8(0);
}

}  // namespace

std::vector<uint8_t> PackSpriteMask(int32_t width, int32_t height, const std::vector<uint8_t>& pixels)
{
    if (width < 0 || height < 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        throw ContainerWriterError("a sprite mask of " + std::to_string(pixels.size()) + " pixels does not fit " +
                                   std::to_string(width) + " x " + std::to_string(height));
    }
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    std::vector<uint8_t> packed(rowBytes * static_cast<size_t>(height), 0);
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            if (pixels[y * static_cast<size_t>(width) + x] != 0) {
                packed[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
            }
        }
    }
    return packed;
}

std::vector<uint32_t> WriteSprtChunk(ContainerWriter& writer, bool layerFormat,
                                     const std::vector<std::optional<SpriteRecord>>& sprites)
{
    writer.BeginChunk("SPRT");
    writer.PutU32(CountOf(sprites.size(), "SPRT"));
    std::vector<Label> labels;
    for (const auto& sprite : sprites) {
        if (sprite) {
            labels.push_back(writer.NewLabel("sprite " + sprite->name));
            writer.PutOffsetTo(labels.back());
        } else {
            labels.emplace_back();
            writer.PutU32(0);
        }
    }
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (!sprites[i]) {
            offsets.push_back(0);
            continue;
        }
        writer.DefineLabel(labels[i]);
        offsets.push_back(static_cast<uint32_t>(writer.Position()));
        PutSprite(writer, layerFormat, *sprites[i]);
    }
    writer.EndChunk();
    return offsets;
}
