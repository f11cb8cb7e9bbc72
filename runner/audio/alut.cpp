// The file images are untrusted (they come from the game's data and from
// files the game names): every field is read within the image's length, and
// a chunk that runs past the end is refused rather than followed.

#include "runner/audio/alut.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <vector>

namespace {

// Opens the audio device and context and turns sound file images in memory into AL buffers.
// alutInit must come first, since alutCreateBufferFromFileImage needs a current context; that
// function picks a decoder by the image's first bytes, keeps the decoded samples in g_Images and
// passes their address to the library. The samples stay there until alutExit, which takes the
// context and device down before it frees them. A failure is left in g_Error until alutGetError
// collects it.
ALCdevice* g_Device = nullptr;
ALCcontext* g_Context = nullptr;
ALenum g_Error = ALUT_ERROR_NO_ERROR;
// A list does not move its elements as it grows, so the addresses given to alBufferData hold while
// more images are added. Only alutExit removes entries.
std::list<std::vector<uint8_t>> g_Images;

struct ErrorText {
    ALenum code;
    const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {ALUT_ERROR_NO_ERROR, "No ALUT error found"},
    {ALUT_ERROR_OUT_OF_MEMORY, "ALUT ran out of memory"},
    {ALUT_ERROR_INVALID_OPERATION, "ALUT was given an invalid operation"},
    {ALUT_ERROR_NO_CURRENT_CONTEXT, "There is no current AL context"},
    {ALUT_ERROR_AL_ERROR_ON_ENTRY, "There was already an AL error on entry to an ALUT function"},
    {ALUT_ERROR_GEN_BUFFERS, "There was an error generating an AL buffer"},
    {ALUT_ERROR_BUFFER_DATA, "There was an error passing data to an AL buffer"},
    {ALUT_ERROR_UNSUPPORTED_FILE_TYPE, "Unsupported file type"},
    {ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE, "Unsupported mode within an otherwise usable file type"},
    {ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA, "The sound data was corrupt or truncated"},
};

// Samples in the library's own form: unsigned 8-bit, or little-endian 16-bit and float. A decoder
// that fails may leave this partly filled, so the returned code decides whether it can be used.
struct Decoded {
    std::vector<uint8_t> samples;
    ALenum format = 0;
    ALsizei frequency = 0;
};

// Reads byte by byte, so the address needs no alignment and the host's byte order does not matter.
// The top byte is widened first because shifting it as an int could reach the sign bit. The caller
// must have checked that four bytes are there.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Be32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// Answers 0 for anything the mixer has no routine for, such as 24-bit samples. Both decoders rely
// on that: a nonzero format means one or two channels of at least 8 bits, so their frame size
// cannot be zero.
ALenum PcmFormat(uint32_t channels, uint32_t bits, bool isFloat)
{
    if (channels != 1 && channels != 2) return 0;
    if (isFloat) return bits == 32 ? (channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32) : 0;
    if (bits == 8) return channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
    if (bits == 16) return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    return 0;
}

// Walks the chunks until the first data chunk and ignores those it does not know. The total length
// in the file's header is not consulted; the image's real length is the limit.
ALenum DecodeWav(const uint8_t* data, size_t length, Decoded& out)
{
    if (length < 12 || std::memcmp(data + 8, "WAVE", 4) != 0) return ALUT_ERROR_UNSUPPORTED_FILE_TYPE;
    size_t at = 12;
    uint32_t channels = 0, bits = 0, rate = 0, tag = 0;
    bool haveFormat = false;
    while (at + 8 <= length) {
        const uint8_t* chunk = data + at;
        const uint32_t size = Le32(chunk + 4);
        // Compared by subtraction, which the loop condition keeps from going below zero; adding a
        // huge size to the position could wrap where size_t has 32 bits.
        if (size > length - at - 8) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below end at byte 16 of the chunk.
            if (size < 16) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
            tag = Le16(body);
            channels = Le16(body + 2);
            rate = Le32(body + 4);
            bits = Le16(body + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
            // Tag 1 is integer PCM and tag 3 is floating point.
            if (tag != 1 && tag != 3) return ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE;
            out.format = PcmFormat(channels, bits, tag == 3);
            // The rate ends up in a signed ALsizei, so it must fit one.
            if (out.format == 0 || rate == 0 || rate > 0x7FFFFFFF) return ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE;
            const size_t frameBytes = size_t{channels} * (bits / 8);
            // Drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a frame, leave
            // 8.
            const size_t usable = size - size % frameBytes;
            if (usable == 0) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
            out.samples.assign(body, body + usable);
            out.frequency = static_cast<ALsizei>(rate);
            return ALUT_ERROR_NO_ERROR;
        }
        // Chunks are padded to an even length and the pad byte is not part of the size, so a chunk
        // of 5 bytes moves the position on by 14.
        at += 8 + size + (size & 1);
    }
    return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
}

ALenum DecodeAu(const uint8_t* data, size_t length, Decoded& out)
{
    if (length < 24) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    const uint32_t offset = Be32(data + 4), size = Be32(data + 8), encoding = Be32(data + 12);
    const uint32_t rate = Be32(data + 16), channels = Be32(data + 20);
    // The six header fields take 24 bytes, so sound data cannot begin earlier.
    if (offset < 24 || offset > length) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    size_t available = length - offset;
    // A size of all ones means unknown, and the data then runs to the end of the image. A size
    // larger than the image is cut down too, not refused as in DecodeWav.
    if (size != 0xFFFFFFFFu && size < available) available = size;
    // Only 8-bit and 16-bit linear samples are taken; other encodings become 0 bits, which
    // PcmFormat turns down.
    const uint32_t bits = encoding == 2 ? 8 : encoding == 3 ? 16 : 0;
    out.format = PcmFormat(channels, bits, false);
    if (out.format == 0 || rate == 0 || rate > 0x7FFFFFFF) return ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE;
    const size_t frameBytes = size_t{channels} * (bits / 8);
    available -= available % frameBytes;
    if (available == 0) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    const uint8_t* body = data + offset;
    out.samples.resize(available);
    // AU samples are signed and big-endian; the library's 8-bit are unsigned.
    if (bits == 8) {
        // Flipping the top bit moves the signed range to the unsigned one: silence goes from 0x00
        // to 0x80.
        for (size_t i = 0; i < available; ++i) out.samples[i] = static_cast<uint8_t>(body[i] ^ 0x80);
    } else {
        for (size_t i = 0; i + 1 < available; i += 2) {
            out.samples[i] = body[i + 1];
            out.samples[i + 1] = body[i];
        }
    }
    out.frequency = static_cast<ALsizei>(rate);
    return ALUT_ERROR_NO_ERROR;
}

// The length tests come first because the comparison reads four bytes. The raw fallback accepts
// whatever is left, so an unknown file type becomes sound instead of an error.
ALenum Decode(const uint8_t* data, size_t length, Decoded& out)
{
    if (length >= 4 && std::memcmp(data, "RIFF", 4) == 0) return DecodeWav(data, length, out);
    if (length >= 4 && std::memcmp(data, ".snd", 4) == 0) return DecodeAu(data, length, out);
    // Anything else is raw: unsigned 8-bit mono at 8000 Hz.
    out.samples.assign(data, data + length);
    out.format = AL_FORMAT_MONO8;
    out.frequency = 8000;
    return ALUT_ERROR_NO_ERROR;
}

}  // namespace

// A process that ends without shutting audio down (an ending error) must not
// leave the mixer thread reading images the exit is freeing.
static void ExitAtProcessEnd()
{
    // After a normal alutExit the context is null and there is nothing left to do.
    if (g_Context != nullptr) alutExit();
}

ALboolean alutInit(int*, char**)
{
    if (g_Context != nullptr) {
        g_Error = ALUT_ERROR_INVALID_OPERATION;
        return AL_FALSE;
    }
    // A static local is initialised once, so repeated rounds of alutInit and alutExit register a
    // single handler. Exit handlers run in reverse order with the destructors of statics, so one
    // registered after start-up runs while g_Images still exists.
    static const bool registered = std::atexit(ExitAtProcessEnd) == 0;
    (void)registered;
    g_Device = alcOpenDevice(nullptr);
    g_Context = alcCreateContext(g_Device, nullptr);
    alcMakeContextCurrent(g_Context);
    return AL_TRUE;
}

ALboolean alutExit()
{
    if (g_Context == nullptr) {
        g_Error = ALUT_ERROR_INVALID_OPERATION;
        return AL_FALSE;
    }
    // The order matters: the context is detached and destroyed and the device closed while the
    // samples still exist, and only then are the images freed, because the mixer reads them until
    // it stops.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(g_Context);
    alcCloseDevice(g_Device);
    g_Context = nullptr;
    g_Device = nullptr;
    g_Images.clear();
    return AL_TRUE;
}

ALenum alutGetError()
{
    // Reading clears the error, so a second call answers that there is none. A later failure
    // replaces one that has not been read.
    const ALenum error = g_Error;
    g_Error = ALUT_ERROR_NO_ERROR;
    return error;
}

const char* alutGetErrorString(ALenum error)
{
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == error) return entry.text;
    }
    return "An impossible ALUT error condition was reported?";
}

ALuint alutCreateBufferFromFileImage(const void* data, ALsizei length)
{
    if (alcGetCurrentContext() == nullptr) {
        g_Error = ALUT_ERROR_NO_CURRENT_CONTEXT;
        return 0;
    }
    // The length is signed and must be tested before the cast to size_t, which would turn a
    // negative one into a huge size.
    if (data == nullptr || length <= 0) {
        g_Error = ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
        return 0;
    }
    Decoded decoded;
    const ALenum error = Decode(static_cast<const uint8_t*>(data), static_cast<size_t>(length), decoded);
    if (error != ALUT_ERROR_NO_ERROR) {
        g_Error = error;
        return 0;
    }
    if (decoded.samples.size() > 0x7FFFFFFF) {
        g_Error = ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
        return 0;
    }
    // Zero marks failure: if no buffer is generated the value stays 0 and is caught below.
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (buffer == 0) {
        g_Error = ALUT_ERROR_GEN_BUFFERS;
        return 0;
    }
    // The samples are moved into the list before their address is taken, because decoded is gone
    // when this function returns.
    std::vector<uint8_t>& kept = g_Images.emplace_back(std::move(decoded.samples));
    alBufferData(buffer, decoded.format, kept.data(), static_cast<ALsizei>(kept.size()), decoded.frequency);
    return buffer;
}
