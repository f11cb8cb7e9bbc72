/*
 * Turns PNG, JPEG, GIF and DDS bytes held in memory into 32-bit pixels with alpha in the top byte
 * and blue in the lowest. GR_DecodeImageFile picks the decoder from the leading bytes. PNG has two
 * routes: ReadPNG drives libpng from a ReadPNGState, while GR_DecodePNGPage first tries an
 * in-place decode of plain RGBA files and falls back to ReadPNG. ReadPNG_Load keeps its state in a
 * global until ReadPNG_Free, so its pixels must be used before that call; GR_PNGSize and
 * GR_DecodePNGInto keep theirs on the stack. Image_SizeAllowed is asked about the claimed size
 * before a pixel block is allocated.
 */
#include "runner/graphics/image_decode.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>
#include <gif_lib.h>
#include <libdeflate.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/memory_manager.h"

// libpng and libjpeg report errors by a long jump back to the decoder, so the
// code between setjmp and the library calls holds only plain C state: no
// destructor may be jumped over.

namespace {

// Divides the size ReadPNG_GetSize reports when a scaled one is asked for; the decoded pixels are
// not affected. The setter keeps it at 1 or more.
int g_TextureScale = 1;

void Log(const char* text)
{
    // The text goes through "%s" so that a percent sign in it is not taken as a format.
    if (DebugConsole != nullptr) DebugConsole->Output("%s", text);
}

// ---- PNG -------------------------------------------------------------------

struct ReadPNGState {
    bool failed = false;
    bool quiet = false;        // no console lines (a decode off the main thread)
    bool ownsPixels = true;    // false: pixels is the caller's block, filled in place
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Bytes consumed so far. It stays at or below size, so size - position cannot wrap around.
    size_t position = 0;
    int width = 0;
    int height = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    // Allocated with new[] and released by DestroyPng when ownsPixels is true; otherwise borrowed
    // and only forgotten there.
    uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;
    // The size a caller's block was made for, compared only when ownsPixels is false.
    int expectWidth = 0;
    int expectHeight = 0;
};
// The decode kept between ReadPNG_Load and ReadPNG_Free. A failed decode is deleted at once, so
// outside those functions a non-null pointer means an image was read.
ReadPNGState* g_Png = nullptr;

// Feeds libpng from memory. The test compares with what is left rather than adding length to
// position, so a huge length cannot overflow it. png_error does not return, so the copy runs only
// when enough bytes remain.
void PngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* state = static_cast<ReadPNGState*>(png_get_io_ptr(png));
    if (length > state->size - state->position) png_error(png, "read past the end of the data");
    std::memcpy(out, state->data + state->position, length);
    state->position += length;
}

// Warnings are dropped: libpng carries on after them, and its default handler would print them.
void PngWarning(png_structp, png_const_charp) {}

// libpng requires that its error handler does not return. The jump lands at the setjmp in ReadPNG,
// and the message is dropped.
void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Releases everything ReadPNG acquired. The pointers are null afterwards (libpng clears those
// passed by address), so the callers that run it again after a failed ReadPNG do no harm.
void DestroyPng(ReadPNGState* state)
{
    if (state->png != nullptr) png_destroy_read_struct(&state->png, &state->info, &state->endInfo);
    if (state->ownsPixels) delete[] state->pixels;
    delete[] state->rows;
    state->pixels = nullptr;
    state->rows = nullptr;
}

// The steps up to the image information (header only) or through the pixels.
bool ReadPNG(ReadPNGState* state, bool headerOnly)
{
    // The size is tested first so the signature check has its 8 bytes. Callers pass size 0 with
    // null data, which therefore stops here without being read.
    if (state->size < 8 || png_sig_cmp(state->data, 0, 8) != 0) {
        if (!state->quiet) Log("Not a PNG");
        state->failed = true;
        return false;
    }
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (state->png == nullptr) {
        state->failed = true;
        return false;
    }
    state->info = png_create_info_struct(state->png);
    state->endInfo = png_create_info_struct(state->png);
    // Later libpng errors resume here with a non-zero value. What has to be released is reached
    // through state and not through locals, whose values could be lost in the jump. The null tests
    // come first because png_jmpbuf needs a valid png structure.
    if (state->info == nullptr || state->endInfo == nullptr || setjmp(png_jmpbuf(state->png)) != 0) {
        DestroyPng(state);
        state->failed = true;
        if (!state->quiet) Log("ReadPNG :: a PNG error occured");
        return false;
    }
    // Makes png_read_info itself refuse an overlong side. The total pixel count is checked further
    // down by Image_SizeAllowed.
    png_set_user_limits(state->png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
    // The signature has already been checked, so reading starts behind it and png_set_sig_bytes
    // tells libpng not to expect it. The two 8s must agree.
    state->position = 8;
    png_set_read_fn(state->png, state, PngRead);
    png_set_sig_bytes(state->png, 8);
    png_read_info(state->png, state->info);
    const int depth = png_get_bit_depth(state->png, state->info);
    const int type = png_get_color_type(state->png, state->info);
    // 16-bit channels and grey below 8 bits are brought to 8-bit pixels so
    // every image comes out as four bytes a pixel.
    if (depth == 16) png_set_strip_16(state->png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(state->png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(state->png);
    // A transparent colour or palette alpha becomes a real alpha channel, which the four-byte
    // layout can carry.
    if (png_get_valid(state->png, state->info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(state->png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(state->png);
    // Images whose colour type has no alpha get an opaque fourth byte, placed after the colours.
    if ((type & PNG_COLOR_MASK_ALPHA) == 0) png_set_add_alpha(state->png, 0xFF, PNG_FILLER_AFTER);
    // Byte order becomes B, G, R, A, which a little-endian machine reads as 0xAARRGGBB, the layout
    // the JPEG and GIF decoders build.
    png_set_bgr(state->png);
    // Lets png_read_image run all the passes of an interlaced file. Like the other transformations
    // it must be requested before png_read_update_info.
    png_set_interlace_handling(state->png);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(state->png, state->info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    // Raising the fault through png_error reuses the clean-up at the setjmp above.
    if (!Image_SizeAllowed(width, height)) png_error(state->png, "image too large");
    state->width = static_cast<int>(width);
    state->height = static_cast<int>(height);
    // Applies the requested transformations to the image information, so png_get_rowbytes below
    // reports the output layout and not the file's.
    png_read_update_info(state->png, state->info);
    // The libpng structures are still open here; the caller must release them with DestroyPng or
    // ReadPNG_Free.
    if (headerOnly) return true;
    const size_t rowBytes = png_get_rowbytes(state->png, state->info);
    // Confirms the transformations gave four bytes a pixel: a row 100 pixels wide must take 400
    // bytes. Otherwise the rows would not fit the block's layout.
    if (rowBytes != static_cast<size_t>(width) * 4) png_error(state->png, "unexpected row layout");
    // A caller's block is made for the size it was promised.
    if (!state->ownsPixels && (state->expectWidth != state->width || state->expectHeight != state->height)) {
        png_error(state->png, "size differs from the one expected");
    }
    if (state->pixels == nullptr) state->pixels = new uint8_t[rowBytes * height];
    state->rows = new png_bytep[height];
    for (png_uint_32 r = 0; r < height; ++r) state->rows[r] = state->pixels + r * rowBytes;
    png_read_image(state->png, state->rows);
    return true;
}

// ---- Pages: 8-bit RGBA in place -------------------------------------------

uint32_t BigEndian32(const uint8_t* p)
{
    // Each byte is widened before its shift, since a byte of 128 or more moved up 24 places would
    // overflow an int. The bytes 00 00 01 02 give 258.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// chunk points at the length field: 4 bytes of length, 4 of type, the data, then the CRC. The CRC
// covers type and data but not the length. The caller must already know that length + 12 bytes are
// present.
bool ChunkCrcHolds(const uint8_t* chunk, size_t length)
{
    return static_cast<uint32_t>(libdeflate_crc32(0, chunk + 4, length + 4)) == BigEndian32(chunk + 8 + length);
}

// Frees the decompressor on every return path. Allocation can fail, so state must be tested before
// use.
struct Inflater {
    libdeflate_decompressor* state = libdeflate_alloc_decompressor();
    ~Inflater()
    {
        if (state != nullptr) libdeflate_free_decompressor(state);
    }
};

// Goes through memcpy because p need not be aligned to four bytes. The result is in the machine's
// own byte order, unlike BigEndian32.
uint32_t Load32(const uint8_t* p)
{
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Four bytes added lane by lane, without carries between them.
uint32_t AddBytes(uint32_t x, uint32_t y) { return ((x & 0x7F7F7F7Fu) + (y & 0x7F7F7F7Fu)) ^ ((x ^ y) & 0x80808080u); }

// Four bytes each the floor of the two lanes' mean.
uint32_t MeanBytes(uint32_t x, uint32_t y) { return (x & y) + (((x ^ y) & 0xFEFEFEFEu) >> 1); }

// One row's filter undone in place: row holds the filtered bytes, above the
// row before it unfiltered (zeros for the first row); four bytes a pixel,
// bytes a multiple of four.
bool Unfilter(uint8_t filter, uint8_t* __restrict row, const uint8_t* __restrict above, size_t bytes)
{
    switch (filter) {
    case 0:
        return true;
    // Each pixel adds the finished pixel to its left. The first has no left neighbour and stays as
    // it is, so the loop starts at byte 4.
    case 1:
        for (size_t i = 4; i < bytes; i += 4) Store32(row + i, AddBytes(Load32(row + i), Load32(row + i - 4)));
        return true;
    // Only the row above is needed, so pixels do not depend on each other and 16 bytes can be done
    // at once. The plain loop finishes what is left over.
    case 2: {
        size_t i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= bytes; i += 16) {
            const __m128i sum = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), sum);
        }
#endif
        for (; i < bytes; i += 4) Store32(row + i, AddBytes(Load32(row + i), Load32(above + i)));
        return true;
    }
    // Adds the mean of the left and upper pixels. MeanBytes gets the mean without needing a ninth
    // bit: for 255 and 1 it adds the common bits, 1, to half the differing ones, 127, giving 128.
    case 3: {
        uint32_t left = 0;
        for (size_t i = 0; i < bytes; i += 4) {
            left = AddBytes(Load32(row + i), MeanBytes(left, Load32(above + i)));
            Store32(row + i, left);
        }
        return true;
    }
    case 4: {
#if defined(__SSE2__)
        // Each pixel's four bytes as 16-bit lanes.
        const __m128i zero = _mm_setzero_si128();
        // a is the pixel to the left, b the one above and c the one above and to the left. a and c
        // start at zero because nothing lies left of the row.
        __m128i a = zero, c = zero;
        for (size_t i = 0; i < bytes; i += 4) {
            const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(Load32(above + i))), zero);
            // The prediction is a + b - c, so its distance from a is b - c, from b it is a - c,
            // and from c it is the sum of both. That sum must be taken while they are still
            // signed. With a = 100, b = 50, c = 40 the distances are 10, 60 and 70, so a is
            // chosen. The values stay within 510 either way and fit 16 bits.
            __m128i pa = _mm_sub_epi16(b, c), pb = _mm_sub_epi16(a, c);
            __m128i pc = _mm_add_epi16(pa, pb);
            pa = _mm_max_epi16(pa, _mm_sub_epi16(zero, pa));
            pb = _mm_max_epi16(pb, _mm_sub_epi16(zero, pb));
            pc = _mm_max_epi16(pc, _mm_sub_epi16(zero, pc));
            // a when pa is the least, else b when pb is, else c.
            const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
            // On a tie a wins over b and b over c. The order is part of the filter: another choice
            // would give wrong pixels from here on.
            const __m128i takeA = _mm_cmpeq_epi16(least, pa), takeB = _mm_andnot_si128(takeA, _mm_cmpeq_epi16(least, pb));
            const __m128i takeC = _mm_andnot_si128(_mm_or_si128(takeA, takeB), _mm_cmpeq_epi16(zero, zero));
            const __m128i predicted = _mm_or_si128(_mm_or_si128(_mm_and_si128(takeA, a), _mm_and_si128(takeB, b)), _mm_and_si128(takeC, c));
            const __m128i filtered = _mm_cvtsi32_si128(static_cast<int>(Load32(row + i)));
            // The prediction is already within 0 to 255, so packing only narrows it. The byte
            // addition wraps modulo 256, as the filter requires.
            const __m128i out = _mm_add_epi8(filtered, _mm_packus_epi16(predicted, zero));
            Store32(row + i, static_cast<uint32_t>(_mm_cvtsi128_si32(out)));
            // The finished pixel becomes the left neighbour of the next one, and this b becomes
            // its upper-left.
            a = _mm_unpacklo_epi8(out, zero);
            c = b;
        }
#else
        for (size_t i = 0; i < bytes; ++i) {
            // The same predictor one byte at a time; the neighbour in the same channel is four
            // bytes back. row[i - 4] is already unfiltered.
            const int a = i >= 4 ? row[i - 4] : 0, b = above[i], c = i >= 4 ? above[i - 4] : 0;
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            row[i] = static_cast<uint8_t>(row[i] + predicted);
        }
#endif
        return true;
    }
    // An unknown filter number makes DecodeRgbaInPlace give up on the file.
    default:
        return false;
    }
}

// RGBA bytes to the device's BGRA.
void SwapRedBlue(const uint8_t* __restrict from, uint8_t* __restrict to, size_t bytes)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Green and alpha stay in place under the keep mask while red and blue trade places, 16 bits
    // apart.
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u)), low = _mm_set1_epi32(0xFF);
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i swapped = _mm_or_si128(_mm_and_si128(v, keep),
                                             _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low), _mm_slli_epi32(_mm_and_si128(v, low), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), swapped);
    }
#endif
    for (; i < bytes; i += 4) {
        // For red 0x11, green 0x22, blue 0x33 and alpha 0xFF, v is 0xFF332211 on a little-endian
        // machine and 0xFF112233 is stored.
        const uint32_t v = Load32(from + i);
        Store32(to + i, (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16);
    }
}

// Ancillary chunks that may come between the header and the image data: ones
// that change nothing in the pixels decoded and whose faults libpng only
// warns about (writers put the colour space ones in by habit).
bool HarmlessBeforeImage(const uint8_t* type)
{
    // A chunk not listed here stops the caller's walk. If it is not image data either, the file
    // goes to libpng.
    for (const char* name : {"sRGB", "gAMA", "cHRM", "pHYs", "tEXt", "tIME"}) {
        if (std::memcmp(type, name, 4) == 0) return true;
    }
    return false;
}

// The file when it is a plain 8-bit RGBA image of the expected size, every
// chunk's CRC and the stream's Adler-32 checked; false for any other file or
// any fault (which libpng then decodes or refuses, as ever). The zlib stream is inflated at
// the block's start: a row of the stream is one filter byte and the row's
// bytes, so row r lies r + 1 bytes past where its pixels go, and each row is
// copied out before its pixels overwrite it.
bool DecodeRgbaInPlace(const uint8_t* data, size_t size, uint8_t* block, int width, int height)
{
    // The 8-byte signature and the 25-byte IHDR chunk: length 4, type 4, data 13, CRC 4. The
    // further 12 bytes asked for below are the least another chunk can take.
    constexpr size_t kHeader = 8 + 25;
    if (data == nullptr || size < kHeader + 12 || png_sig_cmp(data, 0, 8) != 0) return false;
    const uint8_t* header = data + 8;
    if (BigEndian32(header) != 13 || std::memcmp(header + 4, "IHDR", 4) != 0 || !ChunkCrcHolds(header, 13)) return false;
    // The block was made for this width and height, so any other size must be refused before the
    // first write.
    if (BigEndian32(header + 8) != static_cast<uint32_t>(width) || BigEndian32(header + 12) != static_cast<uint32_t>(height) ||
        !Image_SizeAllowed(width, height))
        return false;
    // Depth 8, colour type 6 (RGBA), deflate, adaptive filters, no interlace.
    if (header[16] != 8 || header[17] != 6 || header[18] != 0 || header[19] != 0 || header[20] != 0) return false;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const size_t rows = static_cast<size_t>(height);
    // Each row carries a filter byte in front. A 2 x 2 image takes 2 * (8 + 1) = 18 bytes, the
    // amount GR_PNGPageBytes gives.
    const size_t rawBytes = rows * (rowBytes + 1);
    size_t at = kHeader;
    // libpng's own bound on one chunk's length (larger ones are its to judge).
    constexpr size_t kLargestOther = 8000000;
    // at grows only after the chunk is known to fit in the data, so size - at cannot wrap here or
    // in the loop below.
    while (size - at >= 12 && HarmlessBeforeImage(data + at + 4)) {
        const size_t length = BigEndian32(data + at);
        if (length > kLargestOther || length > size - at - 12 || !ChunkCrcHolds(data + at, length)) return false;
        at += 12 + length;
    }
    // The image data: the run of IDAT chunks, joined only when there are
    // several.
    const size_t largestData = rawBytes + 6 + 5 * (rawBytes / std::min<size_t>(rowBytes + 1, 32566) + 1);
    const uint8_t* stream = nullptr;
    size_t streamSize = 0;
    std::vector<uint8_t> joined;
    int chunks = 0;
    while (size - at >= 12 && std::memcmp(data + at + 4, "IDAT", 4) == 0) {
        const size_t length = BigEndian32(data + at);
        if (length > largestData || length > size - at - 12 || !ChunkCrcHolds(data + at, length)) return false;
        const uint8_t* body = data + at + 8;
        if (chunks == 0) {
            // A single chunk is inflated straight from the file's bytes, without a copy.
            stream = body;
            streamSize = length;
        } else {
            // The second chunk is what first makes a joined copy necessary, so the first chunk's
            // data is put in ahead of it.
            if (chunks == 1) joined.assign(stream, stream + streamSize);
            joined.insert(joined.end(), body, body + length);
        }
        ++chunks;
        at += 12 + length;
    }
    if (chunks == 0) return false;
    if (chunks > 1) {
        // Taken only after the last insert, because a growing vector may move its storage.
        stream = joined.data();
        streamSize = joined.size();
    }
    Inflater inflater;
    // The stream must fill the rows exactly (libpng would refuse fewer).
    if (inflater.state == nullptr || libdeflate_zlib_decompress(inflater.state, stream, streamSize, block, rawBytes, nullptr) != LIBDEFLATE_SUCCESS)
        return false;
    // above starts as zeros because the first row has no predecessor. After each row the swap
    // turns the unfiltered bytes into the next row's above without a copy.
    std::vector<uint8_t> current(rowBytes), above(rowBytes, 0);
    for (size_t r = 0; r < rows; ++r) {
        const uint8_t* filtered = block + r * (rowBytes + 1);
        std::memcpy(current.data(), filtered + 1, rowBytes);
        if (!Unfilter(filtered[0], current.data(), above.data(), rowBytes)) return false;
        // Pixels of row r end at (r + 1) * rowBytes, short of the next filtered row at (r + 1) *
        // (rowBytes + 1). With 8-byte rows, row 0 fills bytes 0 to 7 and row 1 is read from byte
        // 9, so going from the top down loses nothing.
        SwapRedBlue(current.data(), block + r * rowBytes, rowBytes);
        current.swap(above);
    }
    return true;
}

// ---- JPEG ------------------------------------------------------------------

struct JpegError {
    // Must stay the first member: libjpeg keeps only a pointer to it, which JpegFail casts back to
    // the whole JpegError.
    jpeg_error_mgr base;
    jmp_buf jump;
};

// libjpeg requires that error_exit does not return; this jumps to the setjmp in GR_DecodeJPEG.
void JpegFail(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegQuiet(j_common_ptr, int) {}

// Serves as both the start and the end callback, as the whole file is in memory and nothing has to
// be opened or closed.
void SourceNothing(j_decompress_ptr) {}

// At namespace scope because the decoder goes on reading it after SourceFill has returned.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// Data that runs out ends the image: the decoder is given an end marker
// (as libjpeg's own readers do), never bytes past the data.
boolean SourceFill(j_decompress_ptr info)
{
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = 2;
    // TRUE says that bytes are available; FALSE would suspend the decoder to wait for more.
    return TRUE;
}

// Skipping past the end, say 500 bytes with 100 left, discards the remainder and supplies the end
// marker instead of moving the pointer out of the data.
void SourceSkip(j_decompress_ptr info, long count)
{
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    if (static_cast<size_t>(count) > source->bytes_in_buffer) {
        SourceFill(info);
        return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

// The read position within borrowed data; GifRead keeps it at or below size.
struct GifReader {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Near the end it returns fewer bytes than asked, and 0 once nothing is left. giflib takes a short
// count as a read error, which ends the decode.
int GifRead(GifFileType* gif, GifByteType* out, int length)
{
    auto* reader = static_cast<GifReader*>(gif->UserData);
    if (length <= 0) return 0;
    const size_t take = std::min(static_cast<size_t>(length), reader->size - reader->position);
    std::memcpy(out, reader->data + reader->position, take);
    reader->position += take;
    return static_cast<int>(take);
}

// Cleared unless the caller overwrites every pixel at once.
uint32_t* NewBlock(int width, int height, bool clear = true)
{
    // The sides are widened before multiplying so the byte count is not computed in int. The
    // decoders check them with Image_SizeAllowed first and hand the block to their caller.
    return static_cast<uint32_t*>(MemoryManager_Alloc(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, __FILE__, __LINE__, clear));
}

// ---- DDS -------------------------------------------------------------------

uint32_t Read32(const uint8_t* p)
{
    // Machine byte order, which matches the little-endian fields of a DDS file on a little-endian
    // machine.
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// Scales 5 and 6 bits to 8 with rounding, by adding half the divisor: red 31 gives 255, and red 16
// gives (4080 + 15) / 31 = 132. The result is opaque.
uint32_t Colour565(uint16_t c)
{
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return 0xFF000000u | ((r * 255 + 15) / 31) << 16 | ((g * 255 + 31) / 63) << 8 | ((b * 255 + 15) / 31);
}

// One 4 x 4 colour block into 16 pixels; the alpha of each pixel comes from the caller.
void DecodeColourBlock(const uint8_t* block, bool dxt1, uint32_t out[16])
{
    const uint16_t c0 = static_cast<uint16_t>(block[0] | block[1] << 8), c1 = static_cast<uint16_t>(block[2] | block[3] << 8);
    uint32_t palette[4];
    palette[0] = Colour565(c0);
    palette[1] = Colour565(c1);
    // Weighted mean of two colours, channel by channel, always opaque. Weights 2 and 1 over 3 turn
    // 90 and 30 into 70.
    auto mix = [](uint32_t a, uint32_t b, int wa, int wb, int d) {
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            out |= ((ca * static_cast<uint32_t>(wa) + cb * static_cast<uint32_t>(wb)) / static_cast<uint32_t>(d)) << shift;
        }
        return out;
    };
    // In DXT1 the order of the two stored colours selects the mode: first greater means four
    // colours, otherwise three and a transparent entry. The other formats keep alpha separately
    // and always use four colours.
    if (!dxt1 || c0 > c1) {
        palette[2] = mix(palette[0], palette[1], 2, 1, 3);
        palette[3] = mix(palette[0], palette[1], 1, 2, 3);
    } else {
        palette[2] = mix(palette[0], palette[1], 1, 1, 2);
        palette[3] = 0;  // transparent black
    }
    const uint32_t bits = Read32(block + 4);
    // Two bits a pixel from the lowest up, row by row from the top left: pixel 5 uses bits 10 and
    // 11.
    for (int i = 0; i < 16; ++i) out[i] = palette[(bits >> (2 * i)) & 3];
}

}  // namespace

uint8_t* ReadPNG_Load(const uint8_t* data, size_t size, int* width, int* height)
{
    // While an image is held, data is ignored and the held image is returned. ReadPNG_Free must
    // come before loading another.
    if (g_Png != nullptr) {
        *width = g_Png->width;
        *height = g_Png->height;
        return g_Png->pixels;
    }
    g_Png = new ReadPNGState;
    g_Png->data = data;
    g_Png->size = data == nullptr ? 0 : size;
    if (!ReadPNG(g_Png, false)) {
        // ReadPNG has released its own resources on failure, so only the state itself remains to
        // be deleted.
        delete g_Png;
        g_Png = nullptr;
        *width = *height = -1;
        return nullptr;
    }
    *width = g_Png->width;
    *height = g_Png->height;
    // Still owned by g_Png: the pointer is valid until ReadPNG_Free or ReadPNG_GetSize.
    return g_Png->pixels;
}

void ReadPNG_Free()
{
    if (g_Png == nullptr) return;
    DestroyPng(g_Png);
    delete g_Png;
    g_Png = nullptr;
}

// Reads only the header unless an image is already held, in which case that image's size is
// reported and data is ignored. Success releases the held state either way, so pixels from an
// earlier ReadPNG_Load end here.
bool ReadPNG_GetSize(const uint8_t* data, size_t size, int* width, int* height, bool scaled)
{
    if (g_Png == nullptr) {
        g_Png = new ReadPNGState;
        g_Png->data = data;
        g_Png->size = data == nullptr ? 0 : size;
        if (!ReadPNG(g_Png, true)) {
            delete g_Png;
            g_Png = nullptr;
            *width = *height = -1;
            return false;
        }
    }
    // The divisions below round down: at scale 4, widths 300 and 301 both give 75.
    const int scale = scaled ? std::max(g_TextureScale, 1) : 1;
    *width = g_Png->width / scale;
    *height = g_Png->height / scale;
    ReadPNG_Free();
    return true;
}

// Reads the header through a state of its own and without console output, so it neither uses nor
// disturbs the image held in g_Png.
bool GR_PNGSize(const uint8_t* data, size_t size, int* width, int* height)
{
    ReadPNGState state;
    state.quiet = true;
    state.data = data;
    state.size = data == nullptr ? 0 : size;
    const bool ok = ReadPNG(&state, true);
    DestroyPng(&state);
    *width = ok ? state.width : -1;
    *height = ok ? state.height : -1;
    return ok;
}

// out must have room for width * height pixels. A file of another size fails before a pixel is
// written, but a fault within the image data can leave some rows filled.
bool GR_DecodePNGInto(const uint8_t* data, size_t size, uint32_t* out, int width, int height)
{
    if (out == nullptr) return false;
    ReadPNGState state;
    state.quiet = true;
    state.ownsPixels = false;
    state.pixels = reinterpret_cast<uint8_t*>(out);
    state.expectWidth = width;
    state.expectHeight = height;
    state.data = data;
    state.size = data == nullptr ? 0 : size;
    const bool ok = ReadPNG(&state, false);
    DestroyPng(&state);
    return ok;
}

// The pixels plus one filter byte for each row, the space the inflated stream needs: 256 x 256
// gives 262144 + 256 = 262400.
size_t GR_PNGPageBytes(int width, int height)
{
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 4 + static_cast<size_t>(height);
}

// block must hold GR_PNGPageBytes(width, height) bytes, though the finished pixels take only the
// first width * height * 4.
bool GR_DecodePNGPage(const uint8_t* data, size_t size, uint32_t* block, int width, int height)
{
    if (block == nullptr) return false;
    // A false result may leave inflated rows in block; the libpng decode below starts again from
    // the original data.
    if (DecodeRgbaInPlace(data, size, reinterpret_cast<uint8_t*>(block), width, height)) return true;
    return GR_DecodePNGInto(data, size, block, width, height);
}

// Finds where the PNG ends so that bytes after it can be left out, by stepping over chunks without
// checking their CRCs. With an empty IEND chunk at offset 880 of 1000 bytes it returns 892. Data
// that is no PNG, is cut short or has no IEND gives the full size back.
size_t GR_PNGLength(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) return size;
    size_t at = 8;
    while (size - at >= 12) {
        const size_t length = static_cast<size_t>(data[at]) << 24 | static_cast<size_t>(data[at + 1]) << 16 |
                              static_cast<size_t>(data[at + 2]) << 8 | data[at + 3];
        if (length > size - at - 12) return size;
        const bool end = std::memcmp(data + at + 4, "IEND", 4) == 0;
        at += 12 + length;
        if (end) return at;
    }
    return size;
}

// On success the caller owns the returned block, which came from the memory manager; on failure
// the result is null and both sizes are -1.
uint32_t* GR_DecodeJPEG(const uint8_t* data, size_t size, int* width, int* height)
{
    *width = *height = -1;
    if (data == nullptr || size < 4) return nullptr;
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = JpegFail;
    error.base.emit_message = JpegQuiet;
    // volatile: changed between setjmp and a possible longjmp.
    uint32_t* volatile block = nullptr;
    JSAMPLE* volatile row = nullptr;
    // Every libjpeg error after this point arrives here. block and row are still null if the fault
    // came before they were allocated.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        MemoryManager_Free(block);
        std::free(row);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_source_mgr source;
    source.init_source = SourceNothing;
    source.fill_input_buffer = SourceFill;
    source.skip_input_data = SourceSkip;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = SourceNothing;
    source.next_input_byte = data;
    source.bytes_in_buffer = size;
    info.src = &source;
    int header = JPEG_HEADER_TABLES_ONLY;
    for (int tries = 0; header == JPEG_HEADER_TABLES_ONLY && tries < 16; ++tries) header = jpeg_read_header(&info, TRUE);
    // Checked before jpeg_start_decompress, which allocates working memory according to the
    // image's size.
    if (header != JPEG_HEADER_OK || !Image_SizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_start_decompress(&info);
    const int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
    const int components = info.output_components;
    if (!Image_SizeAllowed(w, h) || (components != 1 && components != 3 && components != 4)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    row = static_cast<JSAMPLE*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(components)));
    block = NewBlock(w, h);
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        uint32_t* out = block + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int x = 0; x < w; ++x) {
            const JSAMPLE* p = row + static_cast<size_t>(x) * static_cast<size_t>(components);
            // The multiplication copies the grey value into all three colours: 0x80 gives
            // 0xFF808080.
            if (components == 1) out[x] = 0xFF000000u + p[0] * 0x010101u;
            else if (components == 3) out[x] = 0xFF000000u | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
            else out[x] = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
        }
    }
    // If the loop stopped early, libjpeg raises an error here for the missing rows, so the decode
    // ends in the failure branch above and not with a partial image.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::free(row);
    *width = w;
    *height = h;
    return block;
}

// Decodes the first frame only, onto a block the size of the GIF's logical screen. The caller owns
// the block.
uint32_t* GR_DecodeGIF(const uint8_t* data, size_t size, int* width, int* height)
{
    *width = *height = -1;
    if (data == nullptr) return nullptr;
    GifReader reader{data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, GifRead, &error);
    if (gif == nullptr) return nullptr;
    // The single way out after the file is open: it gives back the block and closes gif, which
    // every later failure must do.
    auto fail = [&](uint32_t* block) -> uint32_t* {
        MemoryManager_Free(block);
        DGifCloseFile(gif, &error);
        return nullptr;
    };
    if (!Image_SizeAllowed(gif->SWidth, gif->SHeight)) return fail(nullptr);
    // The records are walked only up to the first image, and its frame is
    // checked before any of it is decoded: a frame's size is its own claim,
    // not bounded by the screen's.
    int transparent = -1;
    // Leaves the loop at the first image. An end record or any other kind before an image means
    // there is nothing to show, and the decode fails.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return fail(nullptr);
        if (type == IMAGE_DESC_RECORD_TYPE) break;
        if (type != EXTENSION_RECORD_TYPE) return fail(nullptr);
        int function = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &function, &block) == GIF_ERROR) return fail(nullptr);
        // A graphics-control block: length 4, flags, delay (2), transparent index.
        if (function == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] == 4 && (block[1] & 1) != 0 && transparent < 0)
            transparent = block[4];
        // An extension is a chain of sub-blocks ended by a null. All must be read, or the next
        // record type would be taken from the middle of one.
        while (block != nullptr) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return fail(nullptr);
        }
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) return fail(nullptr);
    const GifImageDesc desc = gif->Image;
    const ColorMapObject* map = gif->SColorMap != nullptr ? gif->SColorMap : desc.ColorMap;
    if (!Image_SizeAllowed(desc.Width, desc.Height) || map == nullptr || map->Colors == nullptr) return fail(nullptr);
    const int w = gif->SWidth, h = gif->SHeight;
    uint32_t* pixels = NewBlock(w, h);
    std::vector<GifPixelType> row(static_cast<size_t>(desc.Width));
    // The frame lies at its own place on the screen; the rest stays clear.
    auto place = [&](int y) {
        const int sy = desc.Top + y;
        // Parts of the frame outside the screen are dropped: a frame 10 wide placed at column 95
        // of a 100-wide screen keeps its first five columns.
        if (sy < 0 || sy >= h) return;
        for (int x = 0; x < desc.Width; ++x) {
            const int sx = desc.Left + x;
            if (sx < 0 || sx >= w) continue;
            const int index = row[static_cast<size_t>(x)];
            // An index beyond the colour map becomes black instead of reading past the table.
            const GifColorType colour = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
            const uint32_t alpha = index == transparent ? 0u : 0xFFu;
            pixels[static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)] =
                alpha << 24 | static_cast<uint32_t>(colour.Red) << 16 | static_cast<uint32_t>(colour.Green) << 8 | colour.Blue;
        }
    };
    // Interlaced rows come in four passes: every 8th from 0, every 8th from
    // 4, every 4th from 2, every 2nd from 1.
    constexpr int kFirst[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    // For 10 interlaced rows the passes deliver 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and
    // 9, so every row comes exactly once.
    for (int pass = 0; pass < passes; ++pass) {
        const int first = desc.Interlace ? kFirst[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
        for (int y = first; y < desc.Height; y += step) {
            // Rows must be read in stream order even when place then clips them away. One bad row
            // discards the whole image.
            if (DGifGetLine(gif, row.data(), desc.Width) == GIF_ERROR) return fail(pixels);
            place(y);
        }
    }
    // Only now, because map points into memory that gif owns.
    DGifCloseFile(gif, &error);
    *width = w;
    *height = h;
    return pixels;
}

uint32_t* GR_DecodeDDS(const uint8_t* data, size_t size, int* width, int* height)
{
    *width = *height = -1;
    // The 4-byte magic and the 124-byte header, whose own size field is checked below.
    constexpr size_t kHeader = 128;
    if (data == nullptr || size < kHeader || std::memcmp(data, "DDS ", 4) != 0 || Read32(data + 4) != 124) return nullptr;
    const uint32_t h = Read32(data + 12), w = Read32(data + 16);
    const uint32_t formatFlags = Read32(data + 80), fourCC = Read32(data + 84), bits = Read32(data + 88);
    // Also rules out zero sides, which the divisions by w and blocksWide below rely on.
    if (!Image_SizeAllowed(w, h)) return nullptr;
    const uint8_t* body = data + kHeader;
    const size_t available = size - kHeader;
    // Rounded up, since a partly used block is stored whole: a width of 5 takes 2 blocks.
    const size_t blocksWide = (w + 3) / 4, blocksHigh = (h + 3) / 4;
    int dxt = 0;
    if ((formatFlags & 0x4) != 0) {
        for (int n = 1; n <= 5; ++n) {
            const char name[5] = {'D', 'X', 'T', static_cast<char>('0' + n), 0};
            // Both sides go through Read32, so the comparison holds whatever the machine's byte
            // order.
            if (fourCC == Read32(reinterpret_cast<const uint8_t*>(name))) dxt = n;
        }
        if (dxt == 0) return nullptr;
    } else if ((formatFlags & 0x40) == 0 || bits != 32) {
        return nullptr;
    }
    uint32_t* pixels = nullptr;
    if (dxt == 0) {
        // Dividing what is available gives the number of whole rows present without a product that
        // could overflow. Bytes beyond the first w * h pixels are ignored.
        if (available / 4 / w < h) return nullptr;
        // Masks other than A8R8G8B8 are not in the runner's images.
        pixels = NewBlock(static_cast<int>(w), static_cast<int>(h), false);
        std::memcpy(pixels, body, static_cast<size_t>(w) * h * 4);
    } else {
        // DXT1 blocks hold only 8 bytes of colour; the others put 8 bytes of alpha in front of
        // them.
        const size_t blockBytes = dxt == 1 ? 8 : 16;
        if (available / blockBytes / blocksWide < blocksHigh) return nullptr;
        pixels = NewBlock(static_cast<int>(w), static_cast<int>(h));
        for (size_t by = 0; by < blocksHigh; ++by) {
            for (size_t bx = 0; bx < blocksWide; ++bx) {
                const uint8_t* block = body + (by * blocksWide + bx) * blockBytes;
                uint32_t texels[16];
                DecodeColourBlock(block + (dxt == 1 ? 0 : 8), dxt == 1, texels);
                uint32_t alpha[16];
                if (dxt == 1) {
                    for (int i = 0; i < 16; ++i) alpha[i] = texels[i] >> 24;
                } else if (dxt <= 3) {
                    // Four bits a pixel, low half of each byte first. Multiplying by 17 stretches
                    // 0 to 15 over 0 to 255: 8 becomes 136 and 15 becomes 255.
                    for (int i = 0; i < 16; ++i) alpha[i] = ((block[i / 2] >> ((i & 1) * 4)) & 0xF) * 17;
                } else {
                    uint32_t a[8] = {block[0], block[1]};
                    // The order of the two end values selects the table. 70 and 0 give six steps
                    // between them, 60 down to 10; 0 and 100 give four, 20 to 80, with fixed
                    // entries for 0 and 255.
                    if (a[0] > a[1]) {
                        for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
                    } else {
                        for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
                        a[6] = 0;
                        a[7] = 255;
                    }
                    uint64_t indices = 0;
                    // The 3-bit indices cross byte borders (pixel 5 uses bits 15 to 17), so all 48
                    // bits are gathered into one number first.
                    for (int i = 0; i < 6; ++i) indices |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
                    for (int i = 0; i < 16; ++i) alpha[i] = a[(indices >> (3 * i)) & 7];
                }
                for (int i = 0; i < 16; ++i) {
                    const size_t x = bx * 4 + static_cast<size_t>(i % 4), y = by * 4 + static_cast<size_t>(i / 4);
                    // Edge blocks reach past the image when a side is not a multiple of four; with
                    // a width of 5 the second block keeps only its first column.
                    if (x >= w || y >= h) continue;
                    pixels[y * w + x] = (texels[i] & 0xFFFFFFu) | alpha[i] << 24;
                }
            }
        }
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return pixels;
}

uint32_t* GR_DecodeImageFile(const uint8_t* data, size_t size, int* width, int* height)
{
    *width = *height = -1;
    if (data == nullptr || size < 4) return nullptr;
    if (size >= 8 && png_sig_cmp(data, 0, 8) == 0) {
        // Drops any held image first, as ReadPNG_Load would otherwise return that one instead of
        // decoding data.
        ReadPNG_Free();
        int w = 0, h = 0;
        const uint8_t* pixels = ReadPNG_Load(data, size, &w, &h);
        uint32_t* block = nullptr;
        if (pixels != nullptr) {
            // The pixels belong to g_Png and go with ReadPNG_Free, so they are copied into a
            // memory manager block like those the other decoders return.
            block = NewBlock(w, h, false);
            std::memcpy(block, pixels, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
            *width = w;
            *height = h;
        }
        ReadPNG_Free();
        return block;
    }
    if (data[0] == 0xFF && data[1] == 0xD8) return GR_DecodeJPEG(data, size, width, height);
    // Four characters are enough to match both GIF87a and GIF89a.
    if (std::memcmp(data, "GIF8", 4) == 0) return GR_DecodeGIF(data, size, width, height);
    if (std::memcmp(data, "DDS ", 4) == 0) return GR_DecodeDDS(data, size, width, height);
    return nullptr;
}

// Takes 64-bit values so that unsigned sizes from a file arrive unchanged. The sides are limited
// before they are multiplied, which keeps the product from overflowing.
bool Image_SizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE && width * height <= IMAGE_MAX_PIXELS;
}

void GR_SetGlobalTextureScale(int scale) { g_TextureScale = scale < 1 ? 1 : scale; }
int GR_GetGlobalTextureScale() { return g_TextureScale; }
