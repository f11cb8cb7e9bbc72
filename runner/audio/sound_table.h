#pragma once
// The legacy sound system's table: one CSound record and one name per sound
// index, built from the SOND chunk (and bound to the AUDO chunk's file
// images) when the game's options do not select the newer audio engine.
// Preparing a record gives it a slot of the sound hardware layer. Both chunks
// are untrusted: every offset, count and text is checked against the
// container, and a malformed chunk is refused whole.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CSound {
public:
    CSound() : m_self(this) {}
    ~CSound() { Free(); }
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    bool LoadFromFile(const char* path, int kind, bool preload);
    void Prepare();
    // The slot, preparing first when there is none.
    int GetSoundId();
    void Preload();
    void Free();

    CSound* m_self;
    int m_kind = -1;  // 0 normal, 1 background music, 2 three-dimensional, 3 multimedia player
    std::string m_extension;
    std::string m_fileName;
    std::vector<uint8_t> m_stream;  // bytes of a sound added from a file
    bool m_preload = true;
    int32_t m_effects = 0;
    double m_volume = 1.0;
    double m_pan = 0.0;
    int m_slot = -1;
    std::span<const uint8_t> m_wave;  // the AUDO entry's file image, in the container
    int32_t m_audioIndex = -1;
};

void Sound_Reset();
// The chunk walk's loaders of SOND and AUDO for the legacy system.
bool Sound_Init(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error);
bool Wave_Init(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error);
bool Sound_Prepare();
void Sound_Free();
int Sound_Count();
bool Sound_Exists(int index);
const char* Sound_GetName(int index);
int Sound_Find(const char* name);
CSound* Sound_Data(int index);
int Sound_Add(const char* path, int kind, bool preload);
bool Sound_Replace(int index, const char* path, int kind, bool preload);
bool Sound_Delete(int index);
