// The rooms' creation code run by the game as it builds its rooms: the first
// room applies the options kept in "SaveGame.sav", the others flush nothing
// and three of them pause the world.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "game/link/game_code.h"
#include "runner/graphics/display.h"
#include "runner/graphics/render_state.h"
#include "runner/object/code.h"
#include "runner/room/room.h"
#include "tests/game/game_fixture.h"

namespace {

namespace room = game_assets::room;

struct IntroCase {
    const char* what;
    std::optional<std::string> saveFile;
    bool interpolation;  // and anti-aliasing 2 with it, else 0
    double detalhes, clicaSom, tocaSom;
};

const IntroCase kIntroCases[] = {
    {"no save file: the defaults of this platform", std::nullopt, true, 1, 0, 1},
    {"every option off", "[preferencias]\r\nfiltros=\"0.000000\"\r\ndetalhes=\"0.000000\"\r\nsons=\"0.000000\"\r\n",
     false, 0, 1, 0},
    {"filtros other than 1", "[preferencias]\r\nfiltros=\"2.000000\"\r\n", false, 1, 0, 1},
    {"hand-written numbers 1 and 1.0", "[preferencias]\nfiltros=1\ndetalhes=1.0\nsons = 1 ; on\n", true, 1, 0, 1},
    {"texts that are no number read as 0", "[preferencias]\nfiltros=\"yes\"\ndetalhes=\"on\"\nsons=\"x\"\n", false, 0,
     1, 0},
    {"the keys in another section count for nothing",
     "[Tempo]\nfiltros=\"0\"\ndetalhes=\"0\"\nsons=\"0\"\n[Preferencias]\nsons=\"0\"\n", true, 1, 0, 1},
};

class RoomIntro : public GameTest, public ::testing::WithParamInterface<IntroCase> { };

TEST_P(RoomIntro, AppliesTheStoredOptionsAndTurnsTheFlushOff)
{
    const IntroCase& c = GetParam();
    Start(c.saveFile);
    EXPECT_EQ(Run_RoomIndex, room::room_intro);
    EXPECT_EQ(GR_Texture_GetInterpolation(), c.interpolation) << "texture interpolation";
    EXPECT_EQ(GR_D3D_GetAntialias(), c.interpolation ? 2 : 0) << "anti-aliasing of display_reset";
    EXPECT_TRUE(Global("detalhes").Equals(c.detalhes)) << "detalhes is " << Global("detalhes").Real();
    EXPECT_TRUE(Global("clicaSom").Equals(c.clicaSom)) << "clicaSom is " << Global("clicaSom").Real();
    EXPECT_TRUE(Global("tocaSom").Equals(c.tocaSom)) << "tocaSom is " << Global("tocaSom").Real();
    EXPECT_TRUE(Global("limpaTextura").Equals(0)) << "the flush switch is set off, not left unset";
    // The first room only reads the file.
    EXPECT_EQ(std::filesystem::exists(SavePath()), c.saveFile.has_value());
    if (c.saveFile) {
        EXPECT_EQ(ReadFileText(SavePath()), *c.saveFile);
    }
    m_harness->Step(3);
    EXPECT_EQ(Run_RoomIndex, room::room_intro) << "nothing leaves the first room yet";
}

INSTANTIATE_TEST_SUITE_P(Options, RoomIntro, ::testing::ValuesIn(kIntroCases));

// Goes to the room as the game's code does, through room_goto by number.
void GoTo(GameTest&, int target)
{
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    RValue room = RValue_MakeReal(target);
    RValue* args[] = {&room};
    VM_CallBuiltin(nullptr, nullptr, result, 1, game::FunctionNumber(game::Fn::room_goto), args);
}

class RoomEntry : public GameTest { };

TEST_F(RoomEntry, TheInventoryMemoryAndCasinoRoomsPauseTheWorldEveryTime)
{
    Start();
    // The switches the rooms' screen controllers read, as the start-up sets them.
    game::SetGlobal(game::Global::smoothCam, 1);
    game::SetGlobal(game::Global::comoJogar, 0);
    // The hearts of a fresh start, which the title sets before any level.
    game::SetGlobal(game::Global::maxHearts, 2);
    const int kRooms[] = {room::room_inventory, room::room_memory, room::room_casino, room::room_inventory};
    for (const int target : kRooms) {
        game::SetGlobal(game::Global::paused, 0);
        GoTo(*this, target);
        m_harness->Step(1);
        ASSERT_EQ(Run_RoomIndex, target);
        EXPECT_TRUE(Global("paused").Equals(1)) << game_assets::room::kNames[target] << " pauses the world";
    }
    // A room of the common rule leaves the switch alone, and the credits
    // report to the analytics extension, which the stand-in lacks, harmlessly.
    for (const int target : {static_cast<int>(room::room_intro2), static_cast<int>(room::room_credits),
                             static_cast<int>(room::room_credits), static_cast<int>(room::room_level_final)}) {
        game::SetGlobal(game::Global::paused, 0);
        GoTo(*this, target);
        m_harness->Step(1);
        ASSERT_EQ(Run_RoomIndex, target);
        EXPECT_TRUE(Global("paused").Equals(0)) << game_assets::room::kNames[target];
    }
}

}  // namespace
