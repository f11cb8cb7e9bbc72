// What a first-time player can tell apart on the screen, judged on the
// pixels the game draws (read back as screen_save writes them): a pit is a
// gap, not a strip of bushes that reads as floor; the moving platform's
// picture is solid only where it carries; the credits roll is not hidden
// behind the room. The scenes a player meets are also kept beside the
// container, in both languages, with a contact sheet of them all.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/link/game_code.h"
#include "runner/object/instance.h"
#include "runner/object/run_commands.h"
#include "runner/room/room.h"
#include "tests/game/probes.h"
#include "tests/game/key_codes.h"
#include "tests/game/boss_pilots.h"
#include "tests/game/inventory_fixture.h"
#include "tests/support/png_file.h"
#include "tools/gamedata_generator/placeholder_art.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
using game::Global;
using game::Instance;
using game::SetOn;

constexpr int kGridCell = 64;
// The level layouts' ground: its top row, and the bushes' strip standing on it.
constexpr int kGrassTop = 448, kBushTop = 400;

// The screen as screen_save writes it; a copy is kept beside the container
// under the name given. Each save goes to a file name of its own, so that
// no picture is read back from an earlier save of the same name.
PngPixels Shot(const std::string& name)
{
    static int saved = 0;
    const std::string file = "zb_" + std::to_string(++saved) + "_" + name;
    Command_SaveScreenshot(file.c_str());
    const std::string path = LoadSave_SaveFileName(file.c_str());
    std::filesystem::copy_file(path, std::filesystem::path(ZB_GAME_DATA).parent_path() / name,
                               std::filesystem::copy_options::overwrite_existing);
    PngPixels shot;
    EXPECT_TRUE(ReadPngFile(path, shot)) << path;
    std::filesystem::remove(path);
    return shot;
}

double Luma(uint32_t rgb)
{
    return 0.299 * (rgb >> 16 & 0xFF) + 0.587 * (rgb >> 8 & 0xFF) + 0.114 * (rgb & 0xFF);
}


// A player's save with the language chosen, as the title leaves it.
std::string Chosen(const char* idioma)
{
    return std::string("[preferencias]\r\nidioma=\"") + idioma + "\"\r\nidiomaSelecionado=\"true\"\r\n";
}

class Legibility : public inventory_test::InventoryGame {
protected:
    // Every test here judges the drawn picture.
    void SetUp() override
    {
        InventoryGame::SetUp();
        DrawForReal();
    }
    RoomView& View() { return Run_Room->m_views[0]; }
    // Onto another room as the game's room_goto goes there.
    void Visit(int target)
    {
        RoomGoto(target);
        Steps(1);
        ASSERT_EQ(Run_RoomIndex, target);
    }
    // The hero put at rest standing at x on the ground, and the camera
    // that follows it already there: the view is centred on it.
    void LookAt(float x, int controller)
    {
        CInstance* hero = FirstOf(object::oPlayer);
        ASSERT_NE(hero, nullptr);
        hero->SetPosition(x, kGrassTop - 64);
        SetOn(hero, Instance::hsp, 0);
        SetOn(hero, Instance::vsp, 0);
        CInstance* camera = FirstOf(controller);
        ASSERT_NE(camera, nullptr);
        camera->SetPosition(x, kGrassTop - 64);
        Steps(2);
    }
    // Whether a wall covers the middle of the layout cell.
    bool Wall(int column, int row)
    {
        const float x = column * kGridCell + kGridCell / 2.0f, y = row * kGridCell + kGridCell / 2.0f;
        for (CInstance* w : AllOf(object::oWall)) {
            const float right = w->m_x + kGridCell * w->m_imageXScale, bottom = w->m_y + kGridCell * w->m_imageYScale;
            if (x >= w->m_x && x < right && y >= w->m_y && y < bottom) return true;
        }
        return false;
    }
    bool Liquid(int column, int row)
    {
        for (int kind : {object::oWater, object::oLava, object::oAguaTopoAnimada, object::oLavaTopoAnimada,
                         object::oCaldaTopoAnimada, object::oCaldaBaixoAnimada}) {
            for (CInstance* i : AllOf(kind)) {
                if (static_cast<int>(i->m_x) / kGridCell == column && static_cast<int>(i->m_y) / kGridCell == row) return true;
            }
        }
        return false;
    }
    // The pits of the room: runs of columns open from the ground row down
    // to the room's foot, with ground on both sides.
    std::vector<std::pair<int, int>> Pits()
    {
        const int columns = Run_Room->m_width / kGridCell, rows = Run_Room->m_height / kGridCell, ground = kGrassTop / kGridCell;
        const auto open = [&](int c) {
            for (int r = ground; r < rows; ++r)
                if (Wall(c, r) || Liquid(c, r)) return false;
            return true;
        };
        std::vector<std::pair<int, int>> pits;
        for (int c = 1; c < columns - 1; ++c) {
            if (!open(c) || !Wall(c - 1, ground)) continue;
            int end = c;
            while (end + 1 < columns && open(end + 1)) ++end;
            if (end + 1 < columns && Wall(end + 1, ground)) pits.emplace_back(c, end);
            c = end;
        }
        return pits;
    }
};

// Every level whose bushes stand along the ground: over each pit the bushes
// leave the gap mostly open and darker than the ground's grass, and the
// ground's row shows no grass across it.
TEST_F(Legibility, EveryPitOfEveryLevelShowsAsAGapAndNotAsFloor)
{
    int judged = 0;
    Enter(room::room_level1);
    for (int level = 1; level <= 49; ++level) {
        if (level % 10 == 0) continue;
        SCOPED_TRACE("room_level" + std::to_string(level));
        Visit(room::room_level1 + level - 1);
        if (!Run_Room->m_backgrounds[3].visible) continue;
        const std::vector<std::pair<int, int>> pits = Pits();
        for (const auto& [first, last] : pits) {
            SCOPED_TRACE("pit at columns " + std::to_string(first) + " to " + std::to_string(last));
            // The hero on the ground's last column before the pit.
            LookAt(static_cast<float>(first * kGridCell - kGridCell / 2), object::oScreenResize);
            const int dx = static_cast<int>(View().xview), dy = static_cast<int>(View().yview);
            const PngPixels shown = Shot("pit.png");
            Run_Room->m_backgrounds[3].visible = false;
            Steps(1);
            const PngPixels bare = Shot("pit.png");
            Run_Room->m_backgrounds[3].visible = true;
            Steps(1);
            const PngPixels again = Shot("pit.png");
            // The grass at the top of the ground just before the pit.
            const uint32_t grass = shown.At(first * kGridCell - 8 - dx, kGrassTop + 2 - dy);
            const int left = std::max(0, first * kGridCell - dx), right = std::min(shown.width, (last + 1) * kGridCell - dx);
            ASSERT_GT(right - left, kGridCell) << "the pit is in view";
            // The bushes' rows over the pit: wherever they change the screen.
            int bandTop = shown.height, bandBottom = -1;
            for (int y = 0; y < shown.height; ++y) {
                for (int x = left; x < right; ++x) {
                    if (shown.At(x, y) != again.At(x, y) || shown.At(x, y) == bare.At(x, y)) continue;
                    bandTop = std::min(bandTop, y);
                    bandBottom = std::max(bandBottom, y);
                }
            }
            int still = 0, covered = 0, lighter = 0;
            for (int y = bandTop; y <= bandBottom; ++y) {
                for (int x = left; x < right; ++x) {
                    if (shown.At(x, y) != again.At(x, y)) continue;  // something moved
                    ++still;
                    if (shown.At(x, y) == bare.At(x, y)) continue;
                    ++covered;
                    lighter += Luma(shown.At(x, y)) >= Luma(grass) ? 1 : 0;
                }
            }
            EXPECT_LE(covered * 10, still * 4) << "the bushes cover " << covered << " of " << still << " pixels over the pit";
            EXPECT_EQ(lighter, 0) << "bush pixels over the pit as light as the grass " << std::hex << grass;
            int grassy = 0;
            for (int y = kGrassTop - dy; y < kGrassTop + 6 - dy; ++y)
                for (int x = left; x < right; ++x) grassy += Near(shown.At(x, y), grass, 12) ? 1 : 0;
            EXPECT_EQ(grassy, 0) << "the ground's row shows grass across the pit";
            ++judged;
        }
    }
    EXPECT_GT(judged, 100) << "pits judged";
}

// The ferries of the first level: what their picture adds to the screen
// lies in the rows where the hero stands on them, none above.
TEST_F(Legibility, AFerryIsDrawnOnlyWhereItCarries)
{
    Enter(room::room_level1);
    const std::vector<CInstance*> ferries = AllOf(object::oPlataformaMovelHorizontal);
    ASSERT_FALSE(ferries.empty());
    for (CInstance* ferry : ferries) SetOn(ferry, Instance::moveSpeed, 0);
    for (CInstance* ferry : ferries) {
        LookAt(ferry->m_x - 200, object::oScreenResize);
        const int dx = static_cast<int>(View().xview), dy = static_cast<int>(View().yview);
        const PngPixels shown = Shot("ferry.png");
        std::vector<CInstance*> visuals = AllOf(object::oPlataformaObjeto);
        for (CInstance* v : visuals) v->m_visible = false;
        Steps(1);
        const PngPixels bare = Shot("ferry.png");
        for (CInstance* v : visuals) v->m_visible = true;
        const int x = static_cast<int>(ferry->m_x) - dx, y = static_cast<int>(ferry->m_y) - dy;
        int above = 0, carrying = 0;
        // The picture's rectangle: 56 rows above the platform's top and 8 below.
        ASSERT_GE(y - 56, 0);
        ASSERT_LE(x + kGridCell, shown.width);
        for (int row = y - 56; row < y + 8; ++row) {
            for (int column = x; column < x + kGridCell; ++column) {
                if (shown.At(column, row) == bare.At(column, row)) continue;
                (row < y ? above : carrying) += 1;
            }
        }
        EXPECT_EQ(above, 0) << "ferry at " << ferry->m_x;
        EXPECT_GT(carrying, kGridCell * 6) << "ferry at " << ferry->m_x;
    }
}

// As the roll rises over the credits room, nothing in front of it hides
// its lines: in the middle two thirds of the screen's width, where every
// line is centred, at most a sixteenth of any row in the upper three
// quarters of the screen is hidden (the hero may pass), in either language.
TEST_F(Legibility, TheCreditsRollIsNotCoveredAsItRises)
{
    for (const char* idioma : {"ingles", "portugues"}) {
        SCOPED_TRACE(idioma);
        Enter(room::room_credits, Chosen(idioma), idioma);
        CInstance* roll = FirstOf(object::oTextoCreditos);
        ASSERT_NE(roll, nullptr);
        for (int moment = 0; moment < 3; ++moment) {
            Steps(moment == 0 ? 30 : 600);
            roll = FirstOf(object::oTextoCreditos);
            ASSERT_NE(roll, nullptr);
            const PngPixels shown = Shot(std::string("credits_") + idioma + ".png");
            roll->m_visible = false;
            Steps(1);
            const PngPixels bare = Shot("credits_bare.png");
            roll->m_visible = true;
            Steps(1);
            const PngPixels again = Shot("credits_bare.png");
            const int top = std::max(0, static_cast<int>(roll->m_y - View().yview));
            const int bottom = std::min(shown.height * 3 / 4, static_cast<int>(roll->m_y - View().yview) + 960);
            ASSERT_LT(top, bottom) << "the roll is on the screen";
            const int left = shown.width / 6, right = shown.width * 5 / 6;
            int worst = 0, worstRow = -1;
            for (int row = top; row < bottom; ++row) {
                int hidden = 0;
                for (int x = left; x < right; ++x) {
                    hidden += shown.At(x, row) == bare.At(x, row) && shown.At(x, row) == again.At(x, row) ? 1 : 0;
                }
                if (hidden > worst) worst = hidden, worstRow = row;
            }
            EXPECT_LE(worst * 16, right - left) << "row " << worstRow << " hides " << worst << " of the roll's pixels";
        }
        TearDown();
    }
}

// The eagle hovers about its flight height with the top of its frame above
// the view: its picture keeps those rows clear, so that the hovering bird is
// not cut by the screen's top edge (climbing higher, it leaves the screen).
TEST_F(Legibility, TheEagleIsSeenWholeWhileItHovers)
{
    constexpr float kFlightHeight = 192;
    Enter(room::room_level20);
    int samples = 0, reaching = 0;
    for (int moment = 0; moment < 80; ++moment) {
        Steps(10);
        CInstance* eagle = FirstOf(object::oInimidoBoss2);
        ASSERT_NE(eagle, nullptr);
        if (eagle->m_y < kFlightHeight - 8) continue;
        const float viewX = View().xview, viewY = View().yview;
        const PngPixels shown = Shot("eagle.png");
        eagle->m_visible = false;
        Steps(1);
        const PngPixels bare = Shot("eagle.png");
        eagle->m_visible = true;
        if (View().xview != viewX || View().yview != viewY) continue;  // the camera still settling
        const int left = std::max(0, static_cast<int>(eagle->m_x - View().xview) - 64);
        const int right = std::min(shown.width, static_cast<int>(eagle->m_x - View().xview) + 64);
        int cut = 0;
        for (int x = left; x < right; ++x) cut += shown.At(x, 0) != bare.At(x, 0) ? 1 : 0;
        EXPECT_EQ(cut, 0) << "the eagle at y " << eagle->m_y << " under a view at " << View().yview
                          << " runs off the top of the screen";
        // Whether its frame reaches above the view: the clear rows are what keep it whole.
        reaching += eagle->m_y - 64 < View().yview ? 1 : 0;
        ++samples;
    }
    EXPECT_GE(samples, 6) << "moments hovering";
    EXPECT_GE(reaching, 1) << "moments with the frame's top above the view";
}

// The scenes a player meets, kept for a look by eye: a level with a pit and
// a ferry under the HUD, each boss arena, the map with its numbered markers
// and path, the memory game with its cursor and the credits roll, in each
// language; with a contact sheet of them at half size.
TEST_F(Legibility, TheScenesOfTheGameAreKeptInBothLanguages)
{
    std::vector<std::pair<std::string, PngPixels>> scenes;
    for (const char* idioma : {"ingles", "portugues"}) {
        const std::string suffix = std::string("_") + (std::string(idioma) == "ingles" ? "en" : "pt") + ".png";
        // Into the first level from the map, as a player comes: its HUD up.
        ReachTitle(Chosen(idioma) + "[Levels]\r\nLevel1=\"2.000000\"\r\nLevel2=\"1.000000\"\r\nLastPlayed=\"1.000000\"\r\n");
        TapKey(kEnter);
        ASSERT_TRUE(StepsToRoom(room::room_map1, 200));
        Steps(60);
        TapKey(kEnter);
        ASSERT_TRUE(StepsToRoom(room::room_level1, 400));
        Steps(240);
        // The hero on the ground before the first ferry's pit.
        const CInstance* ferry = AllOf(object::oPlataformaMovelHorizontal).front();
        LookAt(ferry->m_x - 300, object::oScreenResize);
        Steps(30);
        scenes.emplace_back("level" + suffix, Shot("level" + suffix));
        for (int arena : {room::room_level10, room::room_level20, room::room_level30, room::room_level40, room::room_level_final}) {
            Visit(arena);
            Steps(90);
            const std::string name = Run_Room->m_name + suffix;
            scenes.emplace_back(name, Shot(name));
        }
        Visit(room::room_map1);
        Steps(90);
        scenes.emplace_back("map" + suffix, Shot("map" + suffix));
        TearDown();
        Enter(room::room_memory, Chosen(idioma), idioma);
        game::SetGlobal(Global::faseBonus, 2);
        Steps(400);
        scenes.emplace_back("memory" + suffix, Shot("memory" + suffix));
        TearDown();
        Enter(room::room_credits, Chosen(idioma), idioma);
        Steps(900);
        scenes.emplace_back("credits" + suffix, Shot("credits" + suffix));
        TearDown();
    }
    // The sheet: four scenes a row at half size.
    RgbaImage sheet;
    constexpr int kColumns = 4;
    const int w = 480, h = 270;
    sheet.width = kColumns * w;
    sheet.height = static_cast<int>((scenes.size() + kColumns - 1) / kColumns) * h;
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height * 4, 255);
    for (size_t k = 0; k < scenes.size(); ++k) {
        const PngPixels& shot = scenes[k].second;
        ASSERT_EQ(shot.width, 960) << scenes[k].first;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &shot.rgba[(static_cast<size_t>(y * 2) * shot.width + x * 2) * 4];
                uint8_t* q = &sheet.pixels[(static_cast<size_t>(k / kColumns * h + y) * sheet.width + k % kColumns * w + x) * 4];
                std::copy(p, p + 3, q);
                q[3] = 255;
            }
        }
    }
    const std::vector<uint8_t> png = PlaceholderArt_EncodePng(sheet);
    std::ofstream(std::filesystem::path(ZB_GAME_DATA).parent_path() / "contact_sheet.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    EXPECT_EQ(scenes.size(), 18u);
}

}  // namespace
