/*
 * Plays MP3 music through text commands in the style of the Windows media interface.
 * MCI_SendString splits a command into words and runs the matching routine from kCommands on a
 * MediaDevice, which holds a fully decoded file and its own AL source. The MCI music functions are
 * built on the same commands, naming the current file MediaFile<n> with the number in
 * g_Music.alias. The CD functions send commands too, but the routines answer kMciNoDevice for
 * cdaudio, so they report no disc and zero lengths.
 */
#include "runner/audio/mci_music.h"

#include <mpg123.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "runner/audio/sound_hardware.h"
#include "runner/audio/zb_openal.h"
#include "runner/core/console.h"
#include "runner/core/files.h"

namespace {

// Longer music is cut here: the size of a decode must not follow the file alone.
constexpr size_t kMaxPcmBytes = size_t{512} << 20;
// Open devices hold their decoded files: a game opening without closing runs out here.
constexpr size_t kMaxDevices = 16;
// The longest answer MCI_Command returns; longer ones are cut.
constexpr size_t kAnswerChars = 255;
constexpr size_t kCdAnswerChars = 19;
// Also sizes the command and message buffers, which add room for the words around a path.
constexpr size_t kMaxPath = 1023;

// Codes count up from 257, so kMciNoAudio is 266. Success must stay 0, because the routines test
// "if (const int error = Named(...))".
enum MciError : int {
    kMciOk = 0,
    kMciUnknownCommand = 257,
    kMciUnknownKeyword,
    kMciMissingParameter,
    kMciBadNumber,
    kMciNoDevice,
    kMciNotOpen,
    kMciDuplicateAlias,
    kMciTooManyDevices,
    kMciCannotLoad,
    kMciNoAudio,
};

struct MciErrorText {
    int code;
    const char* text;
};
// Looked up by code, so the order of the rows is free. A new code needs a row here, or it gets the
// general text of MCI_GetErrorString.
constexpr MciErrorText kMciErrorTexts[] = {
    {kMciOk, "The command completed."},
    {kMciUnknownCommand, "The command is not one the media interface knows."},
    {kMciUnknownKeyword, "The command has a keyword the device does not know."},
    {kMciMissingParameter, "The command is missing a parameter."},
    {kMciBadNumber, "A number in the command is not a whole number in range."},
    {kMciNoDevice, "There is no such device on this machine."},
    {kMciNotOpen, "The device is not open."},
    {kMciDuplicateAlias, "The alias is already in use."},
    {kMciTooManyDevices, "Too many devices are open."},
    {kMciCannotLoad, "The file cannot be opened or is not an MP3 file."},
    {kMciNoAudio, "There is no audio device."},
};

// Owns its AL source and buffer, so destroying it is what closes a device. While AL plays or
// pauses, AL knows the position; in every other state resumeAt holds it.
struct MediaDevice {
    std::string alias;
    std::string path;
    ALuint source = 0;
    ALuint buffer = 0;
    std::vector<int16_t> pcm;
    long rate = 0;
    int channels = 0;
    // In thousandths, where 1000 is the full gain a new AL source starts with.
    int volume = 1000;
    uint32_t resumeAt = 0;  // frames: where a stopped device plays from

    MediaDevice() = default;
    // A copy would hold the same AL names, and both destructors would delete them.
    MediaDevice(const MediaDevice&) = delete;
    MediaDevice& operator=(const MediaDevice&) = delete;
    // The buffer's samples go only once no source plays them.
    ~MediaDevice()
    {
        // Also runs for a device that Open gives up half-made, where either name may still be 0.
        // The source lets go of the buffer first, since AL refuses to delete an attached one.
        if (source != 0) {
            alSourceStop(source);
            alSourcei(source, AL_BUFFER, 0);
            alDeleteSources(1, &source);
        }
        if (buffer != 0) alDeleteBuffers(1, &buffer);
    }
    ALint State() const
    {
        ALint state = AL_INITIAL;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state;
    }
    // A frame is one sample per channel: 88200 stereo samples are 44100 frames. The lower bound of
    // 1 avoids dividing by zero before a file is decoded.
    uint32_t Frames() const { return static_cast<uint32_t>(pcm.size() / static_cast<size_t>(std::max(channels, 1))); }
    uint32_t Position() const
    {
        const ALint state = State();
        // AL reports offset 0 for a source that is not active, so the position kept by Stop or
        // Seek answers instead.
        if (state != AL_PLAYING && state != AL_PAUSED) return resumeAt;
        ALint offset = 0;
        alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
        return static_cast<uint32_t>(std::max(offset, 0));
    }
    uint32_t Milliseconds(uint32_t frames) const
    {
        // 64 bits are needed: ten minutes at 44100 Hz are 26460000 frames, and times 1000 that no
        // longer fits 32 bits. The result is 600000.
        return rate > 0 ? static_cast<uint32_t>(uint64_t{frames} * 1000 / static_cast<uint64_t>(rate)) : 0;
    }
};

struct MusicPlayer {
    std::vector<std::unique_ptr<MediaDevice>> devices;
    // The number in the current music file's alias, or 0 when there is no current file.
    int alias = 0;
    std::string lastError;
};
MusicPlayer g_Music;

// ---- command text --------------------------------------------------------------

struct Token {
    std::string text;
    bool quoted = false;
};

// Compares whole words without regard to case; both must end together, so "set" does not match
// "setaudio". The casts matter because tolower is undefined for negative characters.
bool Same(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// A quoted word is never a keyword, so a file or alias may be called "all" or "cdaudio" when it
// stands in quotes.
bool Is(const std::vector<Token>& t, size_t i, const char* word) { return i < t.size() && !t[i].quoted && Same(t[i].text, word); }

// Words split at blanks; a double-quoted part is one word. "wait" and
// "notify" only ask how the caller is told, and every command here ends
// before it returns.
std::vector<Token> Tokens(const char* command)
{
    std::vector<Token> out;
    const std::string text = command;
    size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        Token token;
        if (text[i] == '"') {
            const size_t end = text.find('"', i + 1);
            // Without a closing quote the word runs to the end of the command.
            token.text = text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            token.quoted = true;
            i = end == std::string::npos ? text.size() : end + 1;
        } else {
            const size_t start = i;
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            token.text = text.substr(start, i - start);
        }
        // Only the bare words are dropped; a quoted "wait" stays, as it may be a name.
        if (!token.quoted && (Same(token.text, "wait") || Same(token.text, "notify"))) continue;
        out.push_back(std::move(token));
    }
    return out;
}

// A whole decimal number, 0 to 2^31 - 1.
bool WholeNumber(const std::string& text, int& out)
{
    // Ten digits are enough for 2147483647 and keep the sum far from overflowing. Signs, points
    // and blanks fail the digit test, and out is written only on success.
    if (text.empty() || text.size() > 10) return false;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > 2147483647) return false;
    out = static_cast<int>(value);
    return true;
}

// Aliases are compared without regard to case, which also makes MUSIC and music duplicates in
// Open. The pointer is good until the device is closed.
MediaDevice* Find(const std::string& alias)
{
    for (const auto& device : g_Music.devices) {
        if (Same(device->alias, alias.c_str())) return device.get();
    }
    return nullptr;
}

// ---- the media file device -------------------------------------------------------

// The whole file as 16-bit interleaved samples; a file cut short keeps what decoded.
bool Decode(const std::string& path, std::vector<int16_t>& pcm, long& rate, int& channels)
{
    // A static initialiser runs once, so the library is set up at the first decode.
    static const bool ready = (mpg123_init(), true);
    (void)ready;
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (handle == nullptr) return false;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears the decoder's output formats and then allows just 16-bit at each rate it supports, so
    // what mpg123_getformat reports is always in the sample type of pcm.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    int encoding = 0;
    if (mpg123_open(handle, path.c_str()) != MPG123_OK || mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK) {
        mpg123_delete(handle);
        return false;
    }
    // From here on just the file's own rate and channel count are allowed, fixing the output to
    // what the caller will be told.
    mpg123_format_none(handle);
    mpg123_format(handle, rate, channels, encoding);
    std::vector<unsigned char> block(65536);
    for (;;) {
        size_t done = 0;
        const int result = mpg123_read(handle, block.data(), block.size(), &done);
        // Tested before the block is added, so pcm never grows past the limit; the block that
        // would exceed it is dropped. pcm counts samples, hence the factor 2.
        if (pcm.size() * 2 + done > kMaxPcmBytes) break;
        const size_t at = pcm.size();
        // The data is added before the result is examined, because the last read can deliver bytes
        // together with MPG123_DONE.
        pcm.resize(at + done / 2);
        std::copy_n(block.data(), done / 2 * 2, reinterpret_cast<unsigned char*>(pcm.data() + at));
        if (result == MPG123_DONE) break;
        if (result == MPG123_NEW_FORMAT) {
            // A change of format mid-file would be played as noise: keep what came before.
            long newRate = 0;
            int newChannels = 0;
            mpg123_getformat(handle, &newRate, &newChannels, &encoding);
            if (newRate != rate || newChannels != channels) break;
            continue;
        }
        // Any other result, such as a damaged end, stops the loop but keeps what was decoded; only
        // an empty outcome counts as failure.
        if (result != MPG123_OK) break;
    }
    mpg123_close(handle);
    mpg123_delete(handle);
    const size_t frame = static_cast<size_t>(std::max(channels, 1));
    // Cuts an incomplete last frame: 7 stereo samples become 6.
    pcm.resize(pcm.size() / frame * frame);
    return !pcm.empty() && (channels == 1 || channels == 2);
}

// open FILE [type T] [alias NAME]
int Open(const std::vector<Token>& t, std::string&)
{
    if (t.size() < 2) return kMciMissingParameter;
    if (Is(t, 1, "cdaudio")) return kMciNoDevice;
    std::string alias = t[1].text;
    // Options come in pairs of keyword and value, so a keyword at the very end lacks its
    // parameter.
    for (size_t i = 2; i < t.size(); i += 2) {
        if (i + 1 >= t.size()) return kMciMissingParameter;
        if (Is(t, i, "alias")) alias = t[i + 1].text;
        else if (!Is(t, i, "type")) return kMciUnknownKeyword;
    }
    if (alias.empty()) return kMciMissingParameter;
    if (Find(alias) != nullptr) return kMciDuplicateAlias;
    if (g_Music.devices.size() >= kMaxDevices) return kMciTooManyDevices;
    std::string path = t[1].text;
    // Slashes are unified first, so a leading backslash also counts as an absolute path in the
    // next test.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path[0] != '/') path = GetBundlePrePend() + path;
    if (path.size() > kMaxPath) return kMciCannotLoad;

    auto device = std::make_unique<MediaDevice>();
    device->alias = alias;
    device->path = path;
    if (!Decode(path, device->pcm, device->rate, device->channels)) return kMciCannotLoad;
    alGenBuffers(1, &device->buffer);
    alGenSources(1, &device->source);
    // Returning here destroys the device, which deletes whichever of the two names was made.
    if (device->buffer == 0 || device->source == 0) return kMciNoAudio;
    // The byte count fits ALsizei because kMaxPcmBytes, 536870912, is below 2^31.
    alBufferData(device->buffer, device->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, device->pcm.data(),
                 static_cast<ALsizei>(device->pcm.size() * 2), static_cast<ALsizei>(device->rate));
    alSourcei(device->source, AL_BUFFER, static_cast<ALint>(device->buffer));
    // Relative to the listener and at the default origin, music has no distance or direction.
    alSourcei(device->source, AL_SOURCE_RELATIVE, 1);
    g_Music.devices.push_back(std::move(device));
    return kMciOk;
}

// The device the command names (its second word), or the error.
int Named(const std::vector<Token>& t, MediaDevice*& device)
{
    if (t.size() < 2) return kMciMissingParameter;
    if (Is(t, 1, "cdaudio")) return kMciNoDevice;
    device = Find(t[1].text);
    return device != nullptr ? kMciOk : kMciNotOpen;
}

int Close(const std::vector<Token>& t, std::string&)
{
    // Only the bare two-word form closes everything; with further words "all" is looked up as an
    // alias.
    if (t.size() == 2 && Is(t, 1, "all")) {
        g_Music.devices.clear();
        return kMciOk;
    }
    MediaDevice* device = nullptr;
    if (const int error = Named(t, device)) return error;
    if (t.size() > 2) return kMciUnknownKeyword;
    // Erasing the entry runs the device's destructor, which stops the sound. The pointer is dead
    // afterwards.
    std::erase_if(g_Music.devices, [device](const auto& d) { return d.get() == device; });
    return kMciOk;
}

// play NAME [repeat]: a paused device goes on, a stopped one starts where it was put.
int Play(const std::vector<Token>& t, std::string&)
{
    MediaDevice* device = nullptr;
    if (const int error = Named(t, device)) return error;
    bool repeat = false;
    for (size_t i = 2; i < t.size(); ++i) {
        if (!Is(t, i, "repeat")) return kMciUnknownKeyword;
        repeat = true;
    }
    alSourcei(device->source, AL_LOOPING, repeat ? 1 : 0);
    // Read before alSourcePlay, after which a paused source can no longer be told from a stopped
    // one.
    const bool paused = device->State() == AL_PAUSED;
    alSourcePlay(device->source);
    // A paused source keeps its own offset. A resumeAt equal to the length, as after "seek to
    // end", is no valid offset, so the device then plays from its beginning.
    if (!paused && device->resumeAt > 0 && device->resumeAt < device->Frames()) {
        alSourcei(device->source, AL_SAMPLE_OFFSET, static_cast<ALint>(device->resumeAt));
    }
    // Cleared so that a file which plays to its end reads position 0 and starts from the front the
    // next time.
    device->resumeAt = 0;
    return kMciOk;
}

int Stop(const std::vector<Token>& t, std::string&)
{
    MediaDevice* device = nullptr;
    if (const int error = Named(t, device)) return error;
    if (t.size() > 2) return kMciUnknownKeyword;
    const ALint state = device->State();
    if (state == AL_PLAYING || state == AL_PAUSED) {
        // The position is taken before alSourceStop, which rewinds the source. A device already
        // stopped skips this and keeps the place Seek gave it.
        const uint32_t at = device->Position();
        alSourceStop(device->source);
        device->resumeAt = at;
    }
    return kMciOk;
}

int Pause(const std::vector<Token>& t, std::string&)
{
    MediaDevice* device = nullptr;
    if (const int error = Named(t, device)) return error;
    if (t.size() > 2) return kMciUnknownKeyword;
    // A device that is not playing stays as it is and the command still succeeds.
    if (device->State() == AL_PLAYING) alSourcePause(device->source);
    return kMciOk;
}

int Resume(const std::vector<Token>& t, std::string&)
{
    MediaDevice* device = nullptr;
    if (const int error = Named(t, device)) return error;
    if (t.size() > 2) return kMciUnknownKeyword;
    // Unlike play, this starts nothing that was not paused: a stopped device stays stopped without
    // an error.
    if (device->State() == AL_PAUSED) alSourcePlay(device->source);
    return kMciOk;
}

// seek NAME to start|end|MILLISECONDS: the device stops there.
int Seek(const std::vector<Token>& t, std::string&)
{
    MediaDevice* device = nullptr;
    if (const int error = Named(t, device)) return error;
    // Four words are needed: too few lack a parameter, while too many, or a third word other than
    // "to", are an unknown keyword.
    if (t.size() != 4 || !Is(t, 2, "to")) return t.size() < 4 ? kMciMissingParameter : kMciUnknownKeyword;
    // Milliseconds become frames in 64 bits: 1500 at 44100 Hz is 1500 * 44100 / 1000 = 66150.
    // Times past the end are cut to the length.
    uint32_t frames = 0;
    int ms = 0;
    if (Is(t, 3, "start")) frames = 0;
    else if (Is(t, 3, "end")) frames = device->Frames();
    else if (WholeNumber(t[3].text, ms)) frames = static_cast<uint32_t>(std::min<uint64_t>(
                 uint64_t{static_cast<uint32_t>(ms)} * static_cast<uint64_t>(device->rate) / 1000, device->Frames()));
    else return kMciBadNumber;
    alSourceStop(device->source);
    device->resumeAt = frames;
    return kMciOk;
}

// set NAME time format milliseconds|ms, set NAME seek exactly on|off: the
// device counts in milliseconds and seeks exactly already.
int Set(const std::vector<Token>& t, std::string&)
{
    MediaDevice* device = nullptr;
    if (const int error = Named(t, device)) return error;
    if (t.size() == 5 && Is(t, 2, "time") && Is(t, 3, "format") && (Is(t, 4, "milliseconds") || Is(t, 4, "ms"))) return kMciOk;
    if (t.size() == 5 && Is(t, 2, "seek") && Is(t, 3, "exactly") && (Is(t, 4, "on") || Is(t, 4, "off"))) return kMciOk;
    return t.size() < 5 ? kMciMissingParameter : kMciUnknownKeyword;
}

// setaudio NAME volume to N, N from 0 to 1000.
int SetAudio(const std::vector<Token>& t, std::string&)
{
    MediaDevice* device = nullptr;
    if (const int error = Named(t, device)) return error;
    if (t.size() != 5 || !Is(t, 2, "volume") || !Is(t, 3, "to")) return t.size() < 5 ? kMciMissingParameter : kMciUnknownKeyword;
    int level = 0;
    if (!WholeNumber(t[4].text, level) || level > 1000) return kMciBadNumber;
    // The whole number is kept beside the gain, so that "status NAME volume" returns exactly what
    // was set: 500 sets gain 0.5 and reads back 500.
    device->volume = level;
    alSourcef(device->source, AL_GAIN, static_cast<float>(level) / 1000.0f);
    return kMciOk;
}

// status NAME mode|position|length|volume
int Status(const std::vector<Token>& t, std::string& answer)
{
    MediaDevice* device = nullptr;
    if (const int error = Named(t, device)) return error;
    if (t.size() != 3) return t.size() < 3 ? kMciMissingParameter : kMciUnknownKeyword;
    if (Is(t, 2, "mode")) {
        const ALint state = device->State();
        // A device that has not played yet is in AL's initial state and counts as stopped, like
        // one that reached its end. MCI_PlayFile relies on this to find a finished file.
        answer = state == AL_PLAYING ? "playing" : state == AL_PAUSED ? "paused" : "stopped";
    } else if (Is(t, 2, "position")) {
        answer = std::to_string(device->Milliseconds(device->Position()));
    } else if (Is(t, 2, "length")) {
        answer = std::to_string(device->Milliseconds(device->Frames()));
    } else if (Is(t, 2, "volume")) {
        answer = std::to_string(device->volume);
    } else {
        return kMciUnknownKeyword;
    }
    return kMciOk;
}

using CommandRoutine = int (*)(const std::vector<Token>&, std::string&);
struct Command {
    const char* name;
    CommandRoutine routine;
};
// Searched from the top with a match on the whole word, so the order does not matter. A new
// command needs just a routine and a row.
constexpr Command kCommands[] = {
    {"open", Open},   {"close", Close}, {"play", Play},         {"stop", Stop},     {"pause", Pause},
    {"resume", Resume}, {"seek", Seek}, {"set", Set},           {"setaudio", SetAudio}, {"status", Status},
};

// ---- the music player's and the CD player's commands ---------------------------------

void Report(const char* line)
{
    g_Music.lastError += line;
    DebugConsole->Output("%s", line);
}

// Sends a formatted command; its error text, or null when it worked.
template <typename... Args>
const char* Send(std::string& answer, const char* format, Args... args)
{
    // An overlong path is cut here together with its closing quote. What remains is still longer
    // than kMaxPath, so Open refuses it instead of opening a shortened name.
    char command[kMaxPath + 128];
    std::snprintf(command, sizeof command, format, args...);
    const int error = MCI_SendString(command, answer);
    // The text comes from a constant table, so callers may keep the pointer.
    return error != kMciOk ? MCI_GetErrorString(error) : nullptr;
}

// A CD command: its answer, cut to what the player's return text holds; errors are ignored.
std::string Cd(const char* command)
{
    std::string answer;
    MCI_SendString(command, answer);
    if (answer.size() > kCdAnswerChars) answer.resize(kCdAnswerChars);
    return answer;
}

// The digits at the start of a text (an empty text reads 0).
int Leading(const std::string& text)
{
    long long value = 0;
    for (const char c : text) {
        // The size is tested before the next digit is added, so value stays well within 64 bits
        // and a long run of digits ends at 2147483647. "12:45" gives 12.
        if (c < '0' || c > '9' || value > 2147483647) break;
        value = value * 10 + (c - '0');
    }
    return static_cast<int>(std::min<long long>(value, 2147483647));
}

}  // namespace

// Runs one command and returns its code. The answer is cleared at the start and again on failure,
// so text in it means success. The first word must be a bare command name; a quoted one is
// unknown.
int MCI_SendString(const char* command, std::string& answer)
{
    answer.clear();
    if (command == nullptr) return kMciUnknownCommand;
    const std::vector<Token> tokens = Tokens(command);
    if (tokens.empty() || tokens[0].quoted) return kMciUnknownCommand;
    for (const Command& c : kCommands) {
        if (!Same(tokens[0].text, c.name)) continue;
        const int error = c.routine(tokens, answer);
        if (error != kMciOk) answer.clear();
        return error;
    }
    return kMciUnknownCommand;
}

const char* MCI_GetErrorString(int code)
{
    for (const MciErrorText& e : kMciErrorTexts) {
        if (e.code == code) return e.text;
    }
    return "Unknown media interface error.";
}

// For callers that want only the text: the error code is dropped, and a failed command looks like
// one with nothing to say.
std::string MCI_Command(const char* command)
{
    std::string answer;
    MCI_SendString(command, answer);
    if (answer.size() > kAnswerChars) answer.resize(kAnswerChars);
    return answer;
}

// Closes a finished predecessor, opens the file under the next alias, sets it up, plays it and
// applies the music volume. Returns whether the play command worked.
bool MCI_PlayFile(const char* name, bool loop)
{
    if (name == nullptr) return false;
    const std::string text = name;
    // Absolute names stay as they are, others are placed under the bundle's prefix. The quotes in
    // the open command keep a path with blanks in one word.
    const std::string path = !text.empty() && (text[0] == '/' || text[0] == '\\') ? text : GetBundlePrePend() + text;
    g_Music.lastError.clear();
    // A file that played to its end stays open under its alias, but only
    // until the next one opens: a device holds the whole decoded file.
    std::string mode;
    // Only a stopped file is closed here; one that is playing or paused keeps its device.
    if (g_Music.alias > 0 && Send(mode, "status MediaFile%d mode", g_Music.alias) == nullptr && mode == "stopped") {
        Send(mode, "close MediaFile%d", g_Music.alias);
    }
    const int n = ++g_Music.alias;
    char line[kMaxPath + 256];
    std::string answer;
    // Turns a command's result into true, or reports the message with path and error in that
    // order, which each format string must follow.
    auto step = [&](const char* error, const char* message) {
        if (error == nullptr) return true;
        std::snprintf(line, sizeof line, message, path.c_str(), error);
        Report(line);
        return false;
    };
    // A failed step does not end the sequence. For a file that cannot be loaded, open fails and
    // the next three find no device, so lastError gathers four lines.
    step(Send(answer, "open \"%s\" type mpegvideo alias MediaFile%d", path.c_str(), n), "error opening mp3 file %s - %s\n");
    step(Send(answer, "set MediaFile%d time format milliseconds", n), "error opening set file time format for %s - %s\n");
    step(Send(answer, "set MediaFile%d seek exactly on", n), "error opening set file seek exactly for %s - %s\n");
    const bool played = step(Send(answer, loop ? "play MediaFile%d repeat" : "play MediaFile%d", n), "error playing file for %s - %s\n");
    // A new device starts at full volume, so the current setting has to be sent for each file.
    MCI_SetVolume(SoundHW_State().musicVolume);
    return played;
}

// Does nothing for a file that has already ended: it stays open until the next MCI_PlayFile or
// MCI_Quit closes it.
void MCI_StopFile()
{
    if (g_Music.alias == 0 || !MCI_IsPlayingOrPaused()) return;
    char line[1400];
    std::string answer;
    const int n = g_Music.alias;
    const char* steps[3][2] = {{"seek MediaFile%d to start", "error stopping mp3 file seeking - %s\n"},
                               {"stop MediaFile%d", "error stopping mp3 - %s\n"},
                               {"close MediaFile%d", "error closing mp3 - %s\n"}};
    // All three steps run even when one fails, so the close is always tried. The seek already
    // stops the source and rewinds it, and the stop then finds nothing to do.
    for (const auto& s : steps) {
        if (const char* error = Send(answer, s[0], n)) {
            std::snprintf(line, sizeof line, s[1], error);
            Report(line);
        }
    }
    g_Music.alias = 0;
}

void MCI_Quit()
{
    MCI_StopFile();
    std::string answer;
    // Also closes devices that were opened directly by command and a music file that had already
    // ended, neither of which MCI_StopFile touches.
    MCI_SendString("close all", answer);
    g_Music.alias = 0;
}

namespace {

// "status MediaFile%d mode" ignoring case; nothing is asked while no file was played.
std::string MusicMode()
{
    std::string answer;
    if (g_Music.alias == 0) return answer;
    if (const char* error = Send(answer, "status MediaFile%d mode", g_Music.alias)) {
        char line[1400];
        std::snprintf(line, sizeof line, "error getting mp3 status - %s\n", error);
        DebugConsole->Output("%s", line);
    }
    return answer;
}

}  // namespace

bool MCI_IsPlaying() { return Same(MusicMode(), "playing"); }

bool MCI_IsPlayingOrPaused()
{
    const std::string mode = MusicMode();
    return Same(mode, "playing") || Same(mode, "paused");
}

void MCI_SetVolume(float volume)
{
    if (g_Music.alias == 0) return;
    // The media interface takes whole thousandths, 0 to 1000.
    const double scaled = static_cast<double>(volume) * 1000.0;
    // SetAudio refuses numbers above 1000, so the value is limited first: 0.5 gives 500, 1.5 gives
    // 1000 and -0.2 gives 0. NaN fails every comparison and also ends at 0. Fractions are cut off,
    // not rounded.
    const int level = scaled >= 0.0 && scaled <= 1000.0 ? static_cast<int>(scaled) : scaled > 1000.0 ? 1000 : 0;
    std::string answer;
    if (const char* error = Send(answer, "setaudio MediaFile%d volume to %d", g_Music.alias, level)) {
        char line[1400];
        std::snprintf(line, sizeof line, "error setting mp3 volume to %g(%d) - %s\n", static_cast<double>(volume), level, error);
        DebugConsole->Output("%s", line);
    }
}

int MCI_AliasNumber() { return g_Music.alias; }
const std::string& MCI_LastError() { return g_Music.lastError; }

void CD_Init()
{
    Cd("close cdaudio");
    Cd("open cdaudio");
}

// The other CD functions depend on this test. Open and Status both refuse cdaudio, so the answer
// is empty and the result false.
bool CD_Present()
{
    Cd("open cdaudio");
    return Cd("status cdaudio media present") == "true";
}

int CD_Number()
{
    Cd("open cdaudio");
    if (!CD_Present()) return 0;
    return Leading(Cd("status cdaudio number of tracks"));
}

bool CD_Playing()
{
    Cd("open cdaudio");
    if (!CD_Present()) return false;
    return Cd("status cdaudio mode") == "playing";
}

// A stopped disc counts as paused too.
bool CD_Paused()
{
    Cd("open cdaudio");
    if (!CD_Present()) return false;
    const std::string mode = Cd("status cdaudio mode");
    return mode == "paused" || mode == "stopped";
}

int CD_Track()
{
    Cd("open cdaudio");
    Cd("set cdaudio time format tmsf wait");
    if (!CD_Present()) return 0;
    const std::string position = Cd("status cdaudio position");
    // In tmsf format a position reads track:minute:second:frame, so the first two characters of
    // "03:12:45:10" give track 3.
    return position.empty() ? 0 : Leading(position.substr(0, 2));
}

// Switches to milliseconds for the question and back to tmsf afterwards, with or without a disc,
// so the format does not leak to later commands.
int CD_Length()
{
    Cd("open cdaudio");
    Cd("set cdaudio time format ms wait");
    const int length = CD_Present() ? Leading(Cd("status cdaudio length wait")) : 0;
    Cd("set cdaudio time format tmsf wait");
    return length;
}

int CD_TrackLength(int track)
{
    Cd("open cdaudio");
    // The track is checked before the time format changes, so this early return has nothing to
    // restore.
    if (track <= 0 || track > CD_Number()) return 0;
    Cd("set cdaudio time format milliseconds wait");
    int length = 0;
    if (CD_Present()) {
        char command[64];
        std::snprintf(command, sizeof command, "status cdaudio length track %d", track);
        length = Leading(Cd(command));
    }
    Cd("set cdaudio time format tmsf wait");
    return length;
}

int CD_Position()
{
    Cd("open cdaudio");
    Cd("set cdaudio time format milliseconds wait");
    const int position = CD_Present() ? Leading(Cd("status cdaudio position")) : 0;
    Cd("set cdaudio time format tmsf wait");
    return position;
}

int CD_TrackPosition()
{
    Cd("open cdaudio");
    Cd("set cdaudio time format tmsf wait");
    if (!CD_Present()) return 0;
    const std::string position = Cd("status cdaudio position");
    // From "03:12:45:10" the minutes are 12 and the seconds 45, giving 12 * 60000 + 45 * 1000 =
    // 765000 milliseconds. The frames are ignored, and a shorter text leaves the absent parts at
    // 0.
    const int minutes = position.size() >= 5 ? Leading(position.substr(3, 2)) : 0;
    const int seconds = position.size() >= 8 ? Leading(position.substr(6, 2)) : 0;
    return minutes * 60000 + seconds * 1000;
}

void CD_Play(int first, int last)
{
    if (!CD_Present()) return;
    Cd("set cdaudio time format tmsf wait");
    if (last < first) return;
    if (first <= 0) first = 1;
    char command[64];
    // "to" names the point where playing stops, so the track after the last one is given: tracks 2
    // to 4 of 10 become "from 2 to 5". The disc's last track has no successor, so playing then
    // runs to the end.
    if (last < CD_Number()) std::snprintf(command, sizeof command, "play cdaudio from %d to %d", first, last + 1);
    else std::snprintf(command, sizeof command, "play cdaudio from %d", first);
    Cd(command);
}

void CD_Stop()
{
    if (CD_Present()) Cd("stop cdaudio");
}

void CD_Pause()
{
    if (CD_Present()) Cd("pause cdaudio");
}

void CD_Resume()
{
    // "play" without a position goes on from where the disc stands.
    if (CD_Present()) Cd("play cdaudio");
}

void CD_SetPosition(int milliseconds)
{
    if (!CD_Present()) return;
    Cd("set cdaudio time format milliseconds wait");
    char command[64];
    // Playing goes on from the new place, while a disc that is not playing is only moved there and
    // stays silent.
    if (CD_Playing()) std::snprintf(command, sizeof command, "play cdaudio from %d", milliseconds);
    else std::snprintf(command, sizeof command, "seek cdaudio to %d", milliseconds);
    Cd(command);
    Cd("set cdaudio time format tmsf");
}

void CD_SetTrackPosition(int milliseconds)
{
    if (!CD_Present()) return;
    const int track = CD_Track();
    if (track <= 0) return;
    char at[48];
    // The reverse of CD_TrackPosition: 765000 in track 3 gives "3:12:45". Parts of a second are
    // dropped.
    std::snprintf(at, sizeof at, "%d:%d:%d", track, milliseconds / 60000, milliseconds % 60000 / 1000);
    Cd("set cdaudio time format tmsf wait");
    const std::string command = std::string(CD_Playing() ? "play cdaudio from " : "seek cdaudio to ") + at;
    Cd(command.c_str());
    Cd("set cdaudio time format tmsf");
}

void CD_OpenDoor()
{
    Cd("open cdaudio");
    Cd("set cdaudio door open");
}

void CD_CloseDoor()
{
    Cd("open cdaudio");
    Cd("set cdaudio door closed");
}
