// The image decoders: any bytes through each decoder, whatever their
// signature says, so every decoder sees every input.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/image_decode.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

void CheckBlock(uint32_t* block, int width, int height)
{
    if (block == nullptr) {
        if (width != -1 || height != -1) std::abort();
        return;
    }
    if (width < 1 || height < 1) std::abort();
    // Touch the whole block: it must be as large as the size says.
    volatile uint32_t sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) sum = sum + block[i];
    MemoryManager_Free(block);
}

}  // namespace

int Fuzz_Images(const uint8_t* data, size_t size)
{
    int w = 0, h = 0;
    const uint8_t* png = ReadPNG_Load(data, size, &w, &h);
    if (png != nullptr && (w < 1 || h < 1)) std::abort();
    ReadPNG_Free();
    ReadPNG_GetSize(data, size, &w, &h, true);
    // A texture page: its size from the header, then decoded into a block of
    // that size (the length found for it must lie inside the data), and in
    // place into a page's block, which must give the same verdict and pixels.
    if (GR_PNGLength(data, size) > size) std::abort();
    if (GR_PNGSize(data, size, &w, &h) && static_cast<int64_t>(w) * h <= int64_t{1} << 22) {
        const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
        std::vector<uint32_t> page(pixels);
        const bool plain = GR_DecodePNGInto(data, size, page.data(), w, h);
        if (GR_DecodePNGInto(data, size, page.data(), w + 1, h)) std::abort();
        std::vector<uint32_t> block((GR_PNGPageBytes(w, h) + 3) / 4);
        if (GR_DecodePNGPage(data, size, block.data(), w, h) != plain) std::abort();
        if (plain && !std::equal(page.begin(), page.end(), block.begin())) std::abort();
    }
    using Decoder = uint32_t* (*)(const uint8_t*, size_t, int*, int*);
    for (const Decoder decode : {GR_DecodeJPEG, GR_DecodeGIF, GR_DecodeDDS, GR_DecodeImageFile}) {
        uint32_t* block = decode(data, size, &w, &h);
        CheckBlock(block, w, h);
    }
    TBitmap bitmap;
    bitmap.LoadFromData(data, size);
    if (!bitmap.Block().empty() && bitmap.Pitch() > 0) {
        uint8_t* row = nullptr;
        int pitch = 0;
        bitmap.Lock(bitmap.GetHeight() - 1, &row, &pitch);
        volatile uint8_t last = row[pitch - 1];
        (void)last;
    }
    return 0;
}
