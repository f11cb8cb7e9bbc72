// "SaveGame.sav" as the game writes it: one access per call, every key with
// its section, name and kind, and the progress reset's rewrite that keeps
// options, totals and play time only.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "game/link/game_code.h"
#include "game/progress/save_file.h"
#include "tests/game/game_fixture.h"

namespace {

namespace object = game_assets::object;
namespace save = game::save;

// The file's "[section]" and key lines, one string each, CR LF endings gone.
std::set<std::string> Lines(const std::string& text)
{
    // A set makes the comparison independent of the order in which sections and keys are written.
    // Headers and keys are separate entries, so a line does not carry the section it stood under.
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline cuts at the LF only, so a CR LF file leaves a CR at each line's end that would
        // break the match with the expected strings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.insert(line);
    }
    return lines;
}

class SaveFile : public GameTest {
protected:
    // The code of an instance in the first room, as an event runs it.
    game::Code Event()
    {
        // Created on first use and kept, so a test that calls Event() twice runs both accesses on
        // the same instance. Start() has to come first, since the instance is placed in the
        // running room.
        if (m_self == nullptr) m_self = Create(object::oWall);
        return game::Code(game::code::kFirstObjectEvent, m_self, m_self);
    }
    CInstance* m_self = nullptr;
};

TEST_F(SaveFile, AnAccessWritesEachKeyInItsSectionWithItsKindAndReadsItBack)
{
    Start();
    // With no file on disk, the reads below can only return defaults.
    ASSERT_FALSE(std::filesystem::exists(SavePath()));
    {
        // The inner scope ends the access: file is destroyed at its closing brace, before c, and
        // only then is the text on disk for the comparison below.
        game::Code c = Event();
        save::SaveFile file(c);
        EXPECT_TRUE(file.ReadString(save::key::idioma).Is("ingles")) << "a missing key reads its default";
        EXPECT_EQ(file.ReadReal(save::key::LastPlayed), -1);
        EXPECT_EQ(file.ReadReal(save::key::filtros.section, save::key::filtros.name, save::FiltrosDefault(c)), 1)
            << "texture interpolation is on by default on this platform";
        file.Write(save::key::idioma, "portugues");
        file.Write(save::key::filtros, 1);
        file.Write(save::key::Segundos, 42.5);
        file.Write(save::key::powerup, "power3");
        file.WriteReal(save::kLevels, save::LevelKey(50).c_str(), save::kFinished);
        // Stage 1 has no number in its key, while stage 10 does: the lines expected are
        // room_memory and room_memory10.
        file.WriteReal(save::kLevels, save::BonusStageKey(1).c_str(), save::kEntered);
        file.WriteReal(save::kLevels, save::BonusStageKey(10).c_str(), save::kOpen);
        file.WriteReal(save::kInventario, save::SlotKey(12).c_str(), 6);
        file.WriteReal("room_level7", save::kSpecialCoinKeys[2], 1);
        EXPECT_FALSE(std::filesystem::exists(SavePath())) << "nothing reaches the disk before the close";
    }
    // Strings are stored as given and reals with six decimals, both in quotes, so 42.5 becomes
    // "42.500000". LastPlayed was read but not written, and it must not appear: a default is not
    // saved.
    const std::set<std::string> expected = {
        "[preferencias]",
        "idioma=\"portugues\"",
        "filtros=\"1.000000\"",
        "[Tempo]",
        "Segundos=\"42.500000\"",
        "[equipado]",
        "powerup=\"power3\"",
        "[Levels]",
        "Level50=\"2.000000\"",
        "room_memory=\"3.000000\"",
        "room_memory10=\"1.000000\"",
        "[inventario]",
        "slot12=\"6.000000\"",
        "[room_level7]",
        "TerceiraMoedaEspecial=\"1.000000\"",
    };
    EXPECT_EQ(Lines(ReadFileText(SavePath())), expected) << ReadFileText(SavePath());
    // A second access reads the values back from the file that the first one left.
    game::Code c = Event();
    save::SaveFile file(c);
    EXPECT_TRUE(file.ReadString(save::key::idioma).Is("portugues"));
    EXPECT_EQ(file.ReadReal(save::key::Segundos), 42.5);
    // Only Segundos was written under [Tempo], so Minutos gives its default 0, and the tempo key
    // still reads "false".
    EXPECT_EQ(file.ReadReal(save::key::Minutos), 0) << "\"Tempo\" and \"tempo\" do not mix";
    EXPECT_TRUE(file.ReadString(save::key::tempo).Is("false"));
}

TEST_F(SaveFile, TheProgressResetKeepsOnlyOptionsTotalsAndPlayTime)
{
    // The seed mixes keys to keep with keys to drop, even within one section: clima stays but
    // dificuldade goes, TotalMoedas stays but TotalMortes goes, and [Tempo] keeps Horas but loses
    // room_level3.
    Start("[preferencias]\r\nidioma=\"portugues\"\r\nclima=\"true\"\r\ndificuldade=\"hard\"\r\nsons=\"0.000000\"\r\n"
          "[Pontuacao]\r\nTotalMoedas=\"120.000000\"\r\nTotalMortes=\"7.000000\"\r\n"
          "[Levels]\r\nLevel3=\"2.000000\"\r\nLastPlayed=\"3.000000\"\r\n[Tempo]\r\nHoras=\"2.000000\"\r\nroom_level3="
          "\"61.000000\"\r\n"
          "[equipado]\r\npowerup=\"power2\"\r\n[room_level3]\r\nPrimeiraMoedaEspecial=\"1.000000\"\r\n");
    game::Code c = Event();
    ASSERT_TRUE(save::RewriteKeptKeys(c));
    // Kept keys that the seed lacks are written with their defaults, such as HighScore 0 and
    // filtros 1, so [desbloqueaveis] appears although the seed had no such section.
    const std::set<std::string> expected = {
        "[preferencias]",
        "tempo=\"false\"",
        "clima=\"true\"",
        "idioma=\"portugues\"",
        "idiomaSelecionado=\"false\"",
        "filtros=\"1.000000\"",
        "detalhes=\"1.000000\"",
        "sons=\"0.000000\"",
        "tutorial=\"false\"",
        "[Pontuacao]",
        "TotalMoedas=\"120.000000\"",
        "HighScore=\"0.000000\"",
        "[desbloqueaveis]",
        "Menina=\"0.000000\"",
        "[Tempo]",
        "Segundos=\"0.000000\"",
        "Minutos=\"0.000000\"",
        "Horas=\"2.000000\"",
        "Total=\"0.000000\"",
    };
    EXPECT_EQ(Lines(ReadFileText(SavePath())), expected) << ReadFileText(SavePath());
    EXPECT_TRUE(Global("idioma").Is("portugues")) << "the kept language becomes the game's";
}

}  // namespace
