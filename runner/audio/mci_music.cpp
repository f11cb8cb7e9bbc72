#include "runner/audio/mci_music.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <vector>

#include "runner/audio/sound_hardware.h"
#include "runner/audio/zb_openal.h"
#include "runner/core/console.h"
#include "runner/core/files.h"

namespace {

// Longer music is cut here: the size of a decode must not follow the file alone.
constexpr size_t kMaxPcmBytes = size_t{512} << 20;

struct MusicFile {
    int alias = 0;
    ALuint source = 0;
    ALuint buffer = 0;
    std::vector<int16_t> pcm;
    std::string lastError;
};

MusicFile g_Music;

bool Fail(const char* format, const std::string& path, const char* text)
{
    char line[1400];
    std::snprintf(line, sizeof line, format, path.c_str(), text);
    g_Music.lastError = line;
    DebugConsole->Output("%s", line);
    return false;
}

// The whole file as 16-bit interleaved samples.
bool Decode(const std::string& path, std::vector<int16_t>& pcm, long& rate, int& channels)
{
    static const bool ready = (mpg123_init(), true);
    (void)ready;
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (handle == nullptr) return Fail("error opening mp3 file %s - %s\n", path, mpg123_plain_strerror(error));
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    int encoding = 0;
    if (mpg123_open(handle, path.c_str()) != MPG123_OK || mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK) {
        Fail("error opening mp3 file %s - %s\n", path, mpg123_strerror(handle));
        mpg123_delete(handle);
        return false;
    }
    mpg123_format_none(handle);
    mpg123_format(handle, rate, channels, encoding);
    std::vector<unsigned char> block(65536);
    for (;;) {
        size_t done = 0;
        const int result = mpg123_read(handle, block.data(), block.size(), &done);
        if (pcm.size() * 2 + done > kMaxPcmBytes) break;
        const size_t at = pcm.size();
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
        if (result != MPG123_OK) {
            Fail("error playing file for %s - %s\n", path, mpg123_strerror(handle));
            break;
        }
    }
    mpg123_close(handle);
    mpg123_delete(handle);
    const size_t frame = static_cast<size_t>(std::max(channels, 1));
    pcm.resize(pcm.size() / frame * frame);
    return !pcm.empty() && (channels == 1 || channels == 2);
}

ALint SourceState()
{
    ALint state = AL_INITIAL;
    if (g_Music.source != 0) alGetSourcei(g_Music.source, AL_SOURCE_STATE, &state);
    return state;
}

// The buffer's samples go only once no source plays them.
void Release()
{
    if (g_Music.source != 0) {
        alSourceStop(g_Music.source);
        alSourcei(g_Music.source, AL_BUFFER, 0);
        alDeleteSources(1, &g_Music.source);
        g_Music.source = 0;
    }
    if (g_Music.buffer != 0) alDeleteBuffers(1, &g_Music.buffer);
    g_Music.buffer = 0;
    g_Music.pcm.clear();
    g_Music.pcm.shrink_to_fit();
}

}  // namespace

bool MCI_PlayFile(const char* name, bool loop)
{
    if (name == nullptr) return false;
    const std::string text = name;
    const std::string path = !text.empty() && (text[0] == '/' || text[0] == '\\') ? text : GetBundlePrePend() + text;
    ++g_Music.alias;
    g_Music.lastError.clear();
    // A file that ended stays open under its alias; its samples go now.
    Release();
    long rate = 0;
    int channels = 0;
    std::vector<int16_t> pcm;
    if (!Decode(path, pcm, rate, channels)) return false;
    g_Music.pcm = std::move(pcm);
    alGenBuffers(1, &g_Music.buffer);
    alGenSources(1, &g_Music.source);
    if (g_Music.buffer == 0 || g_Music.source == 0) {
        Release();
        return Fail("error opening mp3 file %s - %s\n", path, "no audio device");
    }
    alBufferData(g_Music.buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, g_Music.pcm.data(),
                 static_cast<ALsizei>(g_Music.pcm.size() * 2), static_cast<ALsizei>(rate));
    alSourcei(g_Music.source, AL_BUFFER, static_cast<ALint>(g_Music.buffer));
    alSourcei(g_Music.source, AL_LOOPING, loop ? 1 : 0);
    alSourcei(g_Music.source, AL_SOURCE_RELATIVE, 1);
    alSourcePlay(g_Music.source);
    MCI_SetVolume(SoundHW_State().musicVolume);
    return true;
}

void MCI_StopFile()
{
    if (g_Music.alias == 0 || !MCI_IsPlayingOrPaused()) return;
    Release();
    g_Music.alias = 0;
}

void MCI_Quit()
{
    Release();
    g_Music.alias = 0;
}

bool MCI_IsPlaying() { return SourceState() == AL_PLAYING; }

bool MCI_IsPlayingOrPaused()
{
    const ALint state = SourceState();
    return state == AL_PLAYING || state == AL_PAUSED;
}

void MCI_SetVolume(float volume)
{
    if (g_Music.alias == 0 || g_Music.source == 0) return;
    // The media interface takes whole thousandths.
    const int level = static_cast<int>(volume * 1000.0f);
    alSourcef(g_Music.source, AL_GAIN, static_cast<float>(std::clamp(level, 0, 1000)) / 1000.0f);
}

int MCI_AliasNumber() { return g_Music.alias; }
const std::string& MCI_LastError() { return g_Music.lastError; }

void CD_Init() {}
bool CD_Present() { return false; }
int CD_Number() { return 0; }
bool CD_Playing() { return false; }
bool CD_Paused() { return false; }
int CD_Track() { return 0; }
int CD_Length() { return 0; }
int CD_TrackLength(int) { return 0; }
int CD_Position() { return 0; }
int CD_TrackPosition() { return 0; }
void CD_Play(int, int) {}
void CD_Stop() {}
void CD_Pause() {}
void CD_Resume() {}
void CD_SetPosition(int) {}
void CD_SetTrackPosition(int) {}
void CD_OpenDoor() {}
void CD_CloseDoor() {}
std::string MCI_Command(const char*) { return {}; }
