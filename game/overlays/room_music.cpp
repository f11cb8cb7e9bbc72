/*
 * Chooses and starts the background track as a room begins. Create settles in turn whether music
 * is wanted, which track it is, and how it starts; RoomTrack answers the second question from a
 * table of room names, backed by a number rule for plain levels. Globals carry the state from room
 * to room: comeca marks the first run, musica the track, ondeEsta the last room and auxiliarMusica
 * the permission to start. Whether music is wanted has to be read before audio_stop_all, since
 * nothing is playing after it.
 */
#include "game/overlays/room_music.h"

#include <cstring>
#include <string>

#include "game/link/game_code.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"

namespace game {

namespace {

namespace sound = game_assets::sound;

struct Track {
    int sound;
    // Unused places are null pointers, which RoomTrack skips. The longest row now has nine names,
    // so up to twelve fit without a change here.
    const char* rooms[12];
};

// With the ranges in LevelTrack these rows cover levels 0 to 49 without overlap, so the order of
// the two lookups does not affect a level's track.
const Track kTracks[] = {
    {sound::xMusic, {"room_title"}},
    {sound::xMap, {"room_story", "room_story_final_special", "room_map1"}},
    {sound::xFase5, {"room_level42", "room_level44", "room_level46", "room_level47"}},
    {sound::xFase5a,
     {"room_level9", "room_level19", "room_level29", "room_level39", "room_level41", "room_level43", "room_level45",
      "room_level48", "room_level49"}},
    {sound::xFase6, {"room_level10", "room_level20", "room_level30", "room_level40", "room_level_final"}},
    {sound::xFase4, {"room_credits", "room_story_final"}},
    {sound::xMemoria,
     {"room_story_boss1", "room_story_boss2", "room_story_boss3", "room_story_boss4", "room_inventory", "room_tutorial",
      "room_memory"}},
};

// The level rooms by their number's tens: 0..8, 11..18, 21..28, 31..38.
int LevelTrack(const char* name)
{
    constexpr const char* kPrefix = "room_level";
    const size_t prefix = std::strlen(kPrefix);
    if (std::strncmp(name, kPrefix, prefix) != 0) return -1;
    const std::string digits = name + prefix;
    // Leaves only one or two digits for stoi, which would throw on other text. "room_level_final"
    // gives "_final" and is refused here; it has its own table row.
    if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    if (digits.size() == 2 && digits[0] == '0') return -1;
    // "room_level14" gives 14 and so xFase2, while 19 and 20 lie between the ranges and return -1.
    const int n = std::stoi(digits);
    if (n >= 0 && n <= 8) return sound::xFase;
    if (n >= 11 && n <= 18) return sound::xFase2;
    if (n >= 21 && n <= 28) return sound::xFase3;
    if (n >= 31 && n <= 38) return sound::xFase4;
    return -1;
}

}  // namespace

int RoomTrack(const char* roomName)
{
    for (const Track& track : kTracks) {
        for (const char* room : track.rooms) {
            if (room != nullptr && std::strcmp(room, roomName) == 0) return track.sound;
        }
    }
    return LevelTrack(roomName);
}

void Musica_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMusica_Create_0, self, other);
    const bool first = c.Global(Global::comeca).IsTrue();
    // Both tests read musica anew at each call: above the track choice they ask about the previous
    // room's track, below it about the new one.
    auto playing = [&c] { return c.Call(Fn::audio_is_playing, c.Global(Global::musica)).IsTrue(); };
    auto paused = [&c] { return c.Call(Fn::audio_is_paused, c.Global(Global::musica)).IsTrue(); };
    auto start = [&c](double fadeMs) {
        c.Discard(Fn::audio_play_sound, c.Global(Global::musica), 1, 1);
        c.Discard(Fn::audio_sound_gain, c.Global(Global::musica), 1, fadeMs);
        c.Set(Global::auxiliarMusica, 0);
    };
    const Value roomName = c.Call(Fn::room_get_name, c.Get(Builtin::room));

    c.Line(1);
    if (first) {
        {
            save::SaveFile file(c);
            c.Set(Instance::tocaSons, file.ReadReal(save::key::sons));
        }
        const bool on = c.Get(Instance::tocaSons).Equals(1);
        c.Set(Instance::musicaTocando, on ? 1 : 0);
        DebugMessage(on ? "Música começou a tocar!" : "Música começou sem tocar!");
    } else {
        // After the first run the save is not asked again; music that was still sounding when the
        // room changed goes on, and silence stays silence.
        const bool on = playing() && !paused();
        c.Set(Instance::musicaTocando, on ? 1 : 0);
        DebugMessage(on ? "Música tocando!" : "Música não tá tocando!");
    }

    c.Line(2);
    if (first) {
        c.Set(Global::musica, sound::xMusic);
    } else if (roomName.Text() != c.Global(Global::ondeEsta).Text() || !c.Global(Global::ondeEsta).IsString()) {
        const int track = RoomTrack(roomName.Text().c_str());
        // -1 leaves musica as it was, so the room restarts the previous track.
        if (track >= 0) c.Set(Global::musica, track);
    }

    c.Line(3);
    if (first) {
        if (c.Get(Instance::musicaTocando).IsTrue() && c.Global(Global::auxiliarMusica).IsTrue()) start(0);
    } else {
        c.Discard(Fn::audio_stop_all);
        if (c.Get(Instance::musicaTocando).IsTrue()) {
            if (!playing() && !paused() && c.Global(Global::auxiliarMusica).IsTrue()) start(0);
            // Cannot follow the start above in the same event: start has set auxiliarMusica to 0,
            // so this test fails although the track is now playing.
            if (playing() && !paused() && c.Global(Global::auxiliarMusica).IsTrue()) start(1000);
        }
    }

    c.Line(4).Set(Global::musicaAtual, c.Call(Fn::audio_get_name, c.Global(Global::musica)));
    DebugMessage(std::string("Música atual: ") + c.Call(Fn::string, c.Global(Global::musicaAtual)).Text());
    c.Line(5).Set(Global::ondeEsta, roomName);
    c.Set(Global::comeca, 0);
    // Set again after start cleared it, so that the next room may start its track.
    c.Set(Global::auxiliarMusica, 1);
}

}  // namespace game
