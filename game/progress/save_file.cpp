/*
 * Wraps the runner's ini functions in a scoped access and rebuilds the save after a progress
 * reset. A SaveFile opens the ini in its constructor and closes it in its destructor, so the
 * braces around each use mark where the file is released. RewriteKeptKeys runs in strict order:
 * read into the caller's instance variables, delete, check, write back. The two tables link each
 * kept key to the variable that carries it across the deletion.
 */
#include "game/progress/save_file.h"

#include "runner/data/ini_builtins.h"

namespace game::save {

// Entries point at the key constants themselves, and Kept searches by that address. The first
// entry is also what Kept returns for a key it does not find.
const KeptKey kKeptKeys[11] = {
    {&key::tempo, Instance::tempoSalvo},         {&key::clima, Instance::climaSalvo},
    {&key::idioma, Instance::idiomaSelecionado}, {&key::idiomaSelecionado, Instance::selecaoIdioma},
    {&key::TotalMoedas, Instance::totalMoedas},  {&key::HighScore, Instance::pontuacao},
    {&key::Menina, Instance::SegundoPersonagem}, {&key::Segundos, Instance::segundosJogados},
    {&key::Minutos, Instance::minutosJogados},   {&key::Horas, Instance::horasJogadas},
    {&key::Total, Instance::tempoTotalJogado},
};

const KeptKey kKeptOptions[3] = {
    {&key::filtros, Instance::qualidade},
    {&key::detalhes, Instance::efeitos},
    {&key::sons, Instance::tocaSons},
};

std::string LevelKey(int level) { return "Level" + std::to_string(level); }

// Stage 1 has no number: 1 gives "room_memory", 2 gives "room_memory2".
std::string BonusStageKey(int stage) { return stage <= 1 ? "room_memory" : "room_memory" + std::to_string(stage); }

std::string SlotKey(int slot) { return "slot" + std::to_string(slot); }

// os_type 0 is Windows.
double FiltrosDefault(Code& c) { return c.Get(Builtin::os_type).Equals(0) ? 1 : 0; }

SaveFile::SaveFile(Code& c) : m_code(c) { INI_Open(kFileName); }

SaveFile::~SaveFile() { m_code.Discard(Fn::ini_close); }

double SaveFile::ReadReal(const char* section, const char* name, double fallback)
{
    return INI_ReadReal(section, name, fallback);
}

Value SaveFile::ReadString(const char* section, const char* name, const Value& fallback)
{
    return m_code.Call(Fn::ini_read_string, section, name, fallback);
}

void SaveFile::WriteReal(const char* section, const char* name, double value) { INI_WriteReal(section, name, value); }

void SaveFile::WriteString(const char* section, const char* name, const Value& value)
{
    m_code.Discard(Fn::ini_write_string, section, name, value);
}

// The key's kind picks the ini call, so a Real key's value is converted to a number before it is
// written.
void SaveFile::Write(const Key& key, const Value& value)
{
    if (key.kind == KeyKind::Real)
        WriteReal(key.section, key.name, value.Real());
    else
        WriteString(key.section, key.name, value);
}

namespace {

// Compares addresses, not names, so a copied Key would not match. Pass keys listed in one of the
// two tables; others silently get the holder of tempo.
const KeptKey& Kept(const Key& key)
{
    for (const KeptKey& kept : kKeptKeys) {
        if (kept.key == &key) return kept;
    }
    for (const KeptKey& kept : kKeptOptions) {
        if (kept.key == &key) return kept;
    }
    return kKeptKeys[0];
}

}  // namespace

bool RewriteKeptKeys(Code& c)
{
    {
        SaveFile file(c);
        for (const KeptKey& kept : kKeptKeys) {
            if (kept.key->kind == KeyKind::Real)
                c.Set(kept.holder, file.ReadReal(*kept.key));
            else
                c.Set(kept.holder, file.ReadString(*kept.key));
        }
    }
    {
        SaveFile file(c);
        const double filtros = FiltrosDefault(c);
        // Passes the platform's default explicitly, because the one-argument form would use the
        // fixed 1 from the key table.
        c.Set(Instance::qualidade, file.ReadReal(key::filtros.section, key::filtros.name, filtros));
        c.Set(Instance::efeitos, file.ReadReal(key::detalhes));
        c.Set(Instance::tocaSons, file.ReadReal(key::sons));
    }
    // Both reading accesses have ended by now, so no open ini stands in the way of the deletion.
    if (c.Call(Fn::file_exists, kFileName).IsTrue()) c.Discard(Fn::file_delete, kFileName);
    // A second look at the disk decides success. On this exit the holders are already overwritten,
    // but the global idioma is unchanged.
    if (c.Call(Fn::file_exists, kFileName).IsTrue()) return false;
    {
        SaveFile file(c);
        // The texts read come back through string(), the language choice flag as read.
        for (const Key* text : {&key::tempo, &key::clima, &key::idioma}) {
            file.Write(*text, c.Call(Fn::string, c.Get(Kept(*text).holder)));
        }
        file.Write(key::idiomaSelecionado, c.Get(Kept(key::idiomaSelecionado).holder));
        for (const Key* real : {&key::TotalMoedas, &key::HighScore, &key::filtros, &key::detalhes, &key::sons}) {
            file.Write(*real, c.Get(Kept(*real).holder));
        }
        file.Write(key::tutorial, "false");
        for (const Key* real : {&key::Menina, &key::Segundos, &key::Minutos, &key::Horas, &key::Total}) {
            file.Write(*real, c.Get(Kept(*real).holder));
        }
    }
    c.Set(Global::idioma, c.Get(Instance::idiomaSelecionado));
    return true;
}

}  // namespace game::save
