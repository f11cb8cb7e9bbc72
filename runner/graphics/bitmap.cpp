/*
 * Keeps a bitmap as one byte block, a BMP file less its "BM", and moves such blocks between loaded
 * files, other bitmaps and 32-bit pixel arrays. Loading, assigning and attaching take a whole
 * block and read the size from its header, while the setters change only the fields and leave the
 * block to be built by the first Lock. Size and format therefore have to be set before that Lock.
 * Two offset conventions meet here: ReadLoadedBlock takes 2 off the header's offset, Attach uses
 * it as it stands.
 */
#include "runner/graphics/bitmap.h"

#include <algorithm>
#include <cstring>

#include "runner/graphics/image_decode.h"

namespace {

constexpr size_t kHeaderBytes = 52;

// Reads through memcpy, so the position needs no alignment. A read past the end gives 0.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}

uint16_t Get16(const std::vector<uint8_t>& b, size_t at)
{
    uint16_t v = 0;
    if (at + 2 <= b.size()) std::memcpy(&v, b.data() + at, 2);
    return v;
}

// Unlike the readers, the two writers check no bounds: the vector must already reach past the
// value.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

// Other depths, 0 and 32 among them, count as kind 7.
int KindOfBits(int bits)
{
    switch (bits) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
    }
}

// Rows made in memory are packed without padding: 5 pixels at 24 bits take 15 bytes here, but 16
// in a loaded file.
int PitchOf(int kind, int width)
{
    switch (kind) {
    case 1: return width / 8;
    case 2: return width / 2;
    case 3: return width;
    case 4:
    case 5: return width * 2;
    case 6: return width * 3;
    default: return width * 4;
    }
}

// Makes the header only; the caller resizes the block to add the pixels. The offset stored at 8
// counts from the block's start, the form Attach expects.
std::vector<uint8_t> MemoryHeader(int width, int height, int bits)
{
    std::vector<uint8_t> block(kHeaderBytes, 0);
    Put32(block, 8, static_cast<uint32_t>(kHeaderBytes));
    Put32(block, 12, 40);
    Put32(block, 16, static_cast<uint32_t>(width));
    Put32(block, 20, static_cast<uint32_t>(height));
    Put16(block, 24, 1);
    Put16(block, 26, static_cast<uint16_t>(bits));
    return block;
}

}  // namespace

TBitmap* TBitmap_New() { return new TBitmap; }

void TBitmap::Repitch() { m_pitch = PitchOf(m_format, m_width); }

void TBitmap::SetWidth(int width)
{
    m_width = width;
    ++m_changes;
    Repitch();
}

void TBitmap::SetHeight(int height)
{
    m_height = height;
    ++m_changes;
    Repitch();
}

void TBitmap::SetFormat(int kind)
{
    m_format = kind;
    ++m_changes;
    Repitch();
}

// A negative row is raised to 0, but nothing holds it below the height, so the caller must. The
// pointers lead into m_block and are good only until the block is replaced or freed.
uint8_t* TBitmap::Lock(int row, uint8_t** rowPointer, int* pitch)
{
    if (m_block.empty()) {
        const int bits = m_format == 6 ? 24 : m_format == 7 ? 32 : 8;
        m_block = MemoryHeader(m_width, m_height, bits);
        m_block.resize(kHeaderBytes + static_cast<size_t>(std::max(m_pitch, 0)) * static_cast<size_t>(std::max(m_height, 0)), 0);
        m_dataOffset = kHeaderBytes;
    }
    uint8_t* data = m_block.data() + m_dataOffset;
    if (rowPointer != nullptr) *rowPointer = data + static_cast<size_t>(std::max(row, 0)) * static_cast<size_t>(m_pitch);
    if (pitch != nullptr) *pitch = m_pitch;
    return data;
}

// The fields are written only after every check has passed, so a false return leaves the former
// size, kind and pitch.
bool TBitmap::ReadLoadedBlock()
{
    // The file's data offset counts from two bytes before the block.
    const uint32_t offset = Get32(m_block, 8);
    const int width = static_cast<int>(Get32(m_block, 16));
    const int height = static_cast<int>(Get32(m_block, 20));
    const int bits = Get16(m_block, 26);
    if (offset < 2 || !Image_SizeAllowed(width, height)) return false;
    const int kind = KindOfBits(bits);
    // Rows of a BMP file are padded to whole 4-byte words.
    const size_t pitch = (static_cast<size_t>(width) * static_cast<size_t>(bits == 0 ? 32 : bits) + 31) / 32 * 4;
    // The first test keeps the subtraction from wrapping, and dividing avoids a product that could
    // overflow. At 24 bits and width 5 the pitch is (120 + 31) / 32 * 4 = 16, so 10 rows need 160
    // bytes after the offset.
    if (offset - 2 > m_block.size() || (m_block.size() - (offset - 2)) / pitch < static_cast<size_t>(height)) return false;
    m_dataOffset = offset - 2;
    m_width = width;
    m_height = height;
    m_format = kind;
    m_pitch = static_cast<int>(pitch);
    return true;
}

void TBitmap::LoadFromData(const uint8_t* data, size_t size)
{
    m_block.clear();
    if (data == nullptr || size < 2 + 40 || data[0] != 'B' || data[1] != 'M') return;
    m_block.assign(data + 2, data + size);
    if (!ReadLoadedBlock()) {
        m_block.clear();
        return;
    }
    // Rows are stored bottom-up.
    uint8_t* pixels = m_block.data() + m_dataOffset;
    std::vector<uint8_t> swap(static_cast<size_t>(m_pitch));
    // Each step swaps two rows: of 5 rows, 0 and 4 then 1 and 3 change places, and row 2 stays.
    for (int r = 0; r < m_height / 2; ++r) {
        uint8_t* a = pixels + static_cast<size_t>(r) * static_cast<size_t>(m_pitch);
        uint8_t* b = pixels + static_cast<size_t>(m_height - 1 - r) * static_cast<size_t>(m_pitch);
        std::memcpy(swap.data(), a, swap.size());
        std::memcpy(a, b, swap.size());
        std::memcpy(b, swap.data(), swap.size());
    }
    if (m_format == 3) {
        // 8 bits: the palette of 4-byte entries follows the 40-byte info header.
        std::vector<uint8_t> expanded = MemoryHeader(m_width, m_height, 32);
        expanded.resize(kHeaderBytes + static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4);
        // Index 2, for example, finds its entry at 52 + 8 = 60.
        const size_t palette = 12 + 40;
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                const uint8_t index = pixels[static_cast<size_t>(y) * static_cast<size_t>(m_pitch) + static_cast<size_t>(x)];
                const size_t entry = palette + size_t{index} * 4;
                uint8_t* out = expanded.data() + kHeaderBytes + (static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 4;
                for (int c = 0; c < 3; ++c) out[c] = entry + 3 <= m_block.size() ? m_block[entry + static_cast<size_t>(c)] : 0;
                out[3] = 0xFF;
            }
        }
        // The old block must last until here, since both the pixel indices and the palette are
        // read from it.
        m_block = std::move(expanded);
        m_dataOffset = kHeaderBytes;
        m_format = 7;
        Repitch();
    }
}

// Runs the copy through the same header check as a loaded file, but does not turn the rows, which
// are top-down already. If the check fails, the size and format taken from other stay and the
// block is empty. A bitmap must not be assigned to itself, because its block is cleared first.
void TBitmap::Assign(const IBitmap* other)
{
    m_block.clear();
    if (other == nullptr) return;
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    m_format = other->GetFormat();
    Repitch();
    if (!other->Block().empty()) {
        std::vector<uint8_t> file = {'B', 'M'};
        file.insert(file.end(), other->Block().begin(), other->Block().end());
        // A memory block's offset counts from the block; as a file it counts two bytes more.
        const auto* source = dynamic_cast<const TBitmap*>(other);
        // Position 10 in the file is 8 in the block. A memory block's 52 becomes 54 here, from
        // which ReadLoadedBlock gets 52 back.
        if (source != nullptr) Put32(file, 10, static_cast<uint32_t>(source->m_dataOffset + 2));
        m_block.assign(file.begin() + 2, file.end());
        if (!ReadLoadedBlock()) m_block.clear();
    }
    ++m_changes;
}

void TBitmap::FreeData()
{
    m_block.clear();
    ++m_changes;
}

void TBitmap::Attach(std::vector<uint8_t> block)
{
    m_block = std::move(block);
    m_width = static_cast<int>(Get32(m_block, 16));
    m_height = static_cast<int>(Get32(m_block, 20));
    m_dataOffset = Get32(m_block, 8);
    m_format = 7;
    m_pitch = m_width * 4;
    // Dividing keeps a large size from overflowing, and a width of 0 is raised to 1 for the
    // division.
    if (m_dataOffset > m_block.size() || (m_block.size() - m_dataOffset) / 4 / std::max(m_width, 1) < static_cast<size_t>(std::max(m_height, 0))) {
        m_block.clear();
        m_width = m_height = 0;
    }
}

// Null pixels leave a block of zeros.
BitmapLoader::BitmapLoader(const uint32_t* pixels, int width, int height)
{
    m_block = MemoryHeader(width, height, 32);
    const size_t bytes = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 4;
    m_block.resize(kHeaderBytes + bytes);
    if (pixels != nullptr) std::memcpy(m_block.data() + kHeaderBytes, pixels, bytes);
}

// Each call gives a new bitmap its own copy of the block, so editing one frame changes neither the
// loader nor another frame.
TBitmap* BitmapLoader::Frame(int n) const
{
    if (n < 0 || n >= FrameCount()) return nullptr;
    TBitmap* bitmap = TBitmap_New();
    bitmap->Attach(m_block);
    return bitmap;
}

BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int width, int height) { return new BitmapLoader(pixels, width, height); }
