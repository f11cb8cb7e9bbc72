#pragma once
// The game's one save file, "SaveGame.sav": its sections and keys with their
// kinds and the defaults readers pass, and the one way the game touches it.
// An access opens the file, reads and writes, and closes it within one event
// or script call (SaveFile's life); the file is never kept open between
// calls. Every key is always read and written with its one kind.

#include <string>

#include "game/link/game_code.h"

namespace game::save {

inline constexpr const char* kFileName = "SaveGame.sav";

// The fixed sections; the special coins and best times use room names.
inline constexpr const char* kPreferencias = "preferencias";
inline constexpr const char* kEquipado = "equipado";
inline constexpr const char* kPontuacao = "Pontuacao";
inline constexpr const char* kDesbloqueaveis = "desbloqueaveis";
inline constexpr const char* kLevels = "Levels";
inline constexpr const char* kTempo = "Tempo";
inline constexpr const char* kInventario = "inventario";

enum class KeyKind { Real, String };

// A key of a fixed section with the default most readers pass (a reader
// that passes another one says so where it reads).
struct Key {
    const char* section;
    const char* name;
    KeyKind kind;
    double realDefault;
    const char* textDefault;
};

constexpr Key RealKey(const char* section, const char* name, double fallback)
{
    return Key{section, name, KeyKind::Real, fallback, nullptr};
}
constexpr Key TextKey(const char* section, const char* name, const char* fallback)
{
    return Key{section, name, KeyKind::String, 0.0, fallback};
}

namespace key {
// Options and first-run flags.
inline constexpr Key idioma = TextKey(kPreferencias, "idioma", "ingles");
inline constexpr Key idiomaSelecionado = TextKey(kPreferencias, "idiomaSelecionado", "false");
inline constexpr Key tempo = TextKey(kPreferencias, "tempo", "false");
inline constexpr Key clima = TextKey(kPreferencias, "clima", "false");
inline constexpr Key dificuldade = TextKey(kPreferencias, "dificuldade", "normal");
// Its default depends on the platform: FiltrosDefault.
inline constexpr Key filtros = RealKey(kPreferencias, "filtros", 1);
inline constexpr Key detalhes = RealKey(kPreferencias, "detalhes", 1);
inline constexpr Key sons = RealKey(kPreferencias, "sons", 1);
inline constexpr Key player = RealKey(kPreferencias, "player", 0);
inline constexpr Key VirtualKeys = RealKey(kPreferencias, "VirtualKeys", 1);
inline constexpr Key inventario = TextKey(kPreferencias, "inventario", "false");
// Written by the progress reset only; nothing reads it.
inline constexpr Key tutorial = TextKey(kPreferencias, "tutorial", "false");
// The hero between rooms; "hearts" is read with the current lives.
inline constexpr Key hearts = RealKey(kEquipado, "hearts", 0);
inline constexpr Key powerup = TextKey(kEquipado, "powerup", "power0");
// Score and counters.
inline constexpr Key HighScore = RealKey(kPontuacao, "HighScore", 0);
inline constexpr Key TotalMoedas = RealKey(kPontuacao, "TotalMoedas", 0);
inline constexpr Key TotalMortes = RealKey(kPontuacao, "TotalMortes", 0);
inline constexpr Key InimigosEliminados = RealKey(kPontuacao, "InimigosEliminados", 0);
// Rewards.
inline constexpr Key TotalMoedaEspecial = RealKey(kDesbloqueaveis, "TotalMoedaEspecial", 0);
inline constexpr Key Menina = RealKey(kDesbloqueaveis, "Menina", 0);
inline constexpr Key PuloDuplo = RealKey(kDesbloqueaveis, "PuloDuplo", 0);
inline constexpr Key MaximoCoracoes = RealKey(kDesbloqueaveis, "MaximoCoracoes", 0);
// Progress.
inline constexpr Key LastPlayed = RealKey(kLevels, "LastPlayed", -1);
// Play time.
inline constexpr Key Segundos = RealKey(kTempo, "Segundos", 0);
inline constexpr Key Minutos = RealKey(kTempo, "Minutos", 0);
inline constexpr Key Horas = RealKey(kTempo, "Horas", 0);
inline constexpr Key Total = RealKey(kTempo, "Total", 0);
}  // namespace key

// Status of a level or bonus stage in section "Levels".
inline constexpr double kLocked = 0, kOpen = 1, kFinished = 2, kEntered = 3;

// "Level" and the level's number (0 the tutorial, 50 the final level).
std::string LevelKey(int level);
// The bonus stage's key: "room_memory" for stage 1, "room_memory" and K for K = 2..10.
std::string BonusStageKey(int stage);
// "slot" and the inventory slot's number.
std::string SlotKey(int slot);
// The special coins' keys, in a section named after the level room.
inline constexpr const char* kSpecialCoinKeys[3] = {"PrimeiraMoedaEspecial", "SegundaMoedaEspecial",
                                                    "TerceiraMoedaEspecial"};

// "filtros" defaults to texture interpolation on Windows only.
double FiltrosDefault(Code& c);

// One access to the save file for the life of the object.
class SaveFile {
public:
    explicit SaveFile(Code& c);
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    double ReadReal(const char* section, const char* name, double fallback);
    Value ReadString(const char* section, const char* name, const Value& fallback);
    void WriteReal(const char* section, const char* name, double value);
    void WriteString(const char* section, const char* name, const Value& value);

    // A key of the table with its own default, and a write of its kind.
    double ReadReal(const Key& key) { return ReadReal(key.section, key.name, key.realDefault); }
    Value ReadString(const Key& key) { return ReadString(key.section, key.name, key.textDefault); }
    void Write(const Key& key, const Value& value);

private:
    Code& m_code;
};

// The keys that outlive a progress reset (and a hard-mode game over), in
// the order they are read, each with the instance variable of the calling
// instance that holds it between the read and the write-back. Options
// ("filtros", "detalhes", "sons") are read in an access of their own.
struct KeptKey {
    const Key* key;
    Instance holder;
};
extern const KeptKey kKeptKeys[11];
extern const KeptKey kKeptOptions[3];

// The save file's part of the reset: reads the kept keys into their
// holders, deletes the file and, when it is gone, writes it anew with just
// the kept keys (those that were missing with their defaults) and
// "tutorial" = "false", then sets the global idioma to the kept language.
// False, with nothing written, when the file could not be deleted.
bool RewriteKeptKeys(Code& c);

}  // namespace game::save
