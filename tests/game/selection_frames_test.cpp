// What a player sees of the menus' selection and of the world map, read
// back from the GL device while the game runs its turn with input fed
// through the input layer: the highlight under the chosen button shows as a
// bright frame in the button's see-through margin, on the title, in the exit
// dialog, on the pause overlay and on the language and difficulty screens,
// and it moves with the cursor; the world map is cleared to its backdrop
// every frame, so the gliding camera leaves no trails. Each screen is kept
// beside the container for a look by eye.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/link/game_code.h"
#include "runner/asset/sprite.h"
#include "runner/core/files.h"
#include "runner/input/input_state.h"
#include "runner/object/instance.h"
#include "runner/object/run_commands.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/script/variable_registry.h"
#include "tests/game/probes.h"
#include "tests/game/key_codes.h"
#include "tests/game/game_fixture.h"
#include "tests/support/png_file.h"
#include "tools/gamedata_generator/placeholder_art.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
using game::Instance;

// The dialogs and the pause fade their box in over this many frames.
// A game under way: levels 1 to 9 won, the cursor on level 1.
std::string UnderWay()
{
    std::string save = kChosen + "[Levels]\r\n";
    for (int level = 1; level <= 9; ++level) save += "Level" + std::to_string(level) + "=\"2.000000\"\r\n";
    return save + "Level10=\"1.000000\"\r\nLastPlayed=\"1.000000\"\r\n";
}



// The screen as screen_save writes it, a copy kept beside the container.
PngPixels Shot(const char* name)
{
    const std::string file = std::string("zb_") + name;
    Command_SaveScreenshot(file.c_str());
    const std::string path = LoadSave_SaveFileName(file.c_str());
    std::filesystem::copy_file(path, std::filesystem::path(ZB_GAME_DATA).parent_path() / name,
                               std::filesystem::copy_options::overwrite_existing);
    PngPixels shot;
    EXPECT_TRUE(ReadPngFile(path, shot)) << path;
    std::filesystem::remove(path);
    return shot;
}

// An entry's highlight rectangle on the screen: its corner and the highlight's size.
struct Entry {
    int x, y, width, height;
};

// On how many of its four sides the entry is framed in the highlight's
// colour: the middle of each side, two pixels in, where the button leaves
// its margin clear.
int FramedSides(const PngPixels& shot, const Entry& e)
{
    const uint32_t highlight = Fill("sSelecionaMenuPrincipal");
    const int cx = e.x + e.width / 2, cy = e.y + e.height / 2;
    int sides = 0;
    for (const auto& [x, y] : {std::pair{cx, e.y + 2}, std::pair{cx, e.y + e.height - 3}, std::pair{e.x + 2, cy},
                               std::pair{e.x + e.width - 3, cy}}) {
        sides += Near(shot.At(x, y), highlight) ? 1 : 0;
    }
    return sides;
}

// The framed sides of every entry, in order: {4, 0, 0} has the first chosen.
std::vector<int> Frames(const PngPixels& shot, const std::vector<Entry>& entries)
{
    std::vector<int> sides;
    for (const Entry& e : entries) sides.push_back(FramedSides(shot, e));
    return sides;
}

std::vector<int> ChosenOf(size_t count, size_t chosen)
{
    std::vector<int> sides(count, 0);
    sides[chosen] = 4;
    return sides;
}

class SelectionFrames : public GameTest {
protected:
    void Press(uint32_t key)
    {
        IO_OnKeyDown(key, false);
        Steps(1);
        IO_OnKeyUp(key);
        Steps(1);
    }
    double Var(CInstance* instance, Instance variable) { return game::GetOn(instance, variable).Real(); }
    // The entries of a menu where its hit instances stand (the rooms' views
    // lie at (0, 0), so room and screen coordinates agree), each framed by a
    // highlight of the given size.
    std::vector<Entry> HitEntries(CInstance* menu, size_t count, int width, int height)
    {
        std::vector<Entry> entries;
        for (size_t i = 0; i < count; ++i) {
            RValue value = RValue_MakeKind(KIND_UNDEFINED);
            Variable_GetValue(menu, VARIABLE_ID_BASE + static_cast<int>(Instance::botao), static_cast<int>(i), &value);
            const CInstance* hit = Instance_Find(static_cast<int32_t>(game::Value::Adopt(value).Real()));
            EXPECT_NE(hit, nullptr) << "entry " << i;
            if (hit == nullptr) return entries;
            entries.push_back({static_cast<int>(hit->m_x), static_cast<int>(hit->m_y), width, height});
        }
        return entries;
    }
};

// The title's column of three buttons, then the exit dialog over it with
// its close button apart and its quit button in the middle.
TEST_F(SelectionFrames, TheTitleAndTheExitDialogFrameTheChosenButtonAndFollowTheCursor)
{
    DrawForReal();
    ReachTitle(kChosen);
    Steps(1);
    CInstance* title = FirstOf(object::oMenuPrincipal);
    ASSERT_NE(title, nullptr);
    const std::vector<Entry> column = HitEntries(title, 3, 220, 53);
    ASSERT_EQ(column.size(), 3u);
    EXPECT_EQ(Frames(Shot("title_menu.png"), column), ChosenOf(3, 0));
    Press(kDown);
    ASSERT_DOUBLE_EQ(Var(title, Instance::mpos), 1);
    const PngPixels moved = Shot("title_menu_moved.png");
    EXPECT_EQ(Frames(moved, column), ChosenOf(3, 1));
    // The face between the frames keeps the button's own colour and words.
    EXPECT_TRUE(Near(moved.At(column[1].x + 20, column[1].y + 40), Fill("sBotaoOptions")));

    Press(kEscape);
    Steps(kBoxFade);
    CInstance* dialog = FirstOf(object::oMenuConfirmaSaida);
    ASSERT_NE(dialog, nullptr);
    const std::vector<Entry> buttons = HitEntries(dialog, 2, 70, 70);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(Frames(Shot("exit_dialog.png"), buttons), ChosenOf(2, 0));
    // Its entries run leftwards: left moves on to the quit button.
    Press(kLeft);
    ASSERT_DOUBLE_EQ(Var(dialog, Instance::mpos), 1);
    EXPECT_EQ(Frames(Shot("exit_dialog_moved.png"), buttons), ChosenOf(2, 1));
}

// The language buttons are taller than their square highlight: the frame
// runs round the square, with the button's face inside it.
TEST_F(SelectionFrames, TheLanguageAndDifficultyScreensFrameTheChosenButton)
{
    DrawForReal();
    Start();
    IO_SetWindowMouse(5, 5);
    for (int splash = 0; splash < 2; ++splash) {
        Press(kEnter);
        Steps(kFade - 1);
    }
    ASSERT_EQ(Run_RoomIndex, room::room_idioma);
    Steps(kFade + 1);
    CInstance* language = FirstOf(object::oMenuIdioma);
    ASSERT_NE(language, nullptr);
    const std::vector<Entry> pair = HitEntries(language, 2, 136, 136);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(Frames(Shot("language_menu.png"), pair), ChosenOf(2, 0));
    Press(kRight);
    EXPECT_EQ(Frames(Shot("language_menu_moved.png"), pair), ChosenOf(2, 1));

    // English chosen back, on to the title and a new game's difficulty choice.
    Press(kRight);
    Press(kEnter);
    Steps(2 * kFade + 2);
    ASSERT_EQ(Run_RoomIndex, room::room_title);
    Press(kEnter);
    Steps(2 * kFade + 2);
    ASSERT_EQ(Run_RoomIndex, room::room_difficulty);
    CInstance* difficulty = FirstOf(object::oMenuDificuldade);
    ASSERT_NE(difficulty, nullptr);
    const std::vector<Entry> modes = HitEntries(difficulty, 2, 136, 136);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(Frames(Shot("difficulty_menu.png"), modes), ChosenOf(2, 0));
    Press(kRight);
    EXPECT_EQ(Frames(Shot("difficulty_menu_moved.png"), modes), ChosenOf(2, 1));
}

// Continued onto the map, the cursor walks right along the path; the view
// glides after it. Wherever no instance or tile draws, the screen shows the
// map's backdrop, not what earlier frames left there.
TEST_F(SelectionFrames, TheWorldMapClearsToItsBackdropWhileTheCameraGlides)
{
    DrawForReal();
    ReachTitle(UnderWay());
    Press(kEnter);
    Steps(2 * kFade + 2);
    ASSERT_EQ(Run_RoomIndex, room::room_map1);
    Steps(60);
    const float startX = Run_Room->m_views[0].xview;
    float lastX = startX;
    bool gliding = false;
    for (int move = 0; move < 10 && !gliding; ++move) {
        Press(kRight);
        for (int frame = 0; frame < 80 && !gliding; ++frame) {
            Steps(1);
            const float x = Run_Room->m_views[0].xview;
            gliding = x - startX > 300 && x != lastX;
            lastX = x;
        }
    }
    ASSERT_TRUE(gliding) << "the view went from " << startX << " to " << lastX;
    const PngPixels shot = Shot("map_camera_moved.png");

    // Every pixel some visible instance's sprite may cover, with a pixel to spare.
    const RoomView& view = Run_Room->m_views[0];
    std::vector<bool> covered(static_cast<size_t>(shot.width) * shot.height, false);
    for (CInstance* i = Room_ActiveList()->m_first; i != nullptr; i = i->m_next) {
        if (!i->IsLive() || !i->m_visible || i->m_spriteIndex < 0) continue;
        const CSprite* s = Sprite_Data(i->m_spriteIndex);
        // The frame hangs from its origin and is scaled (a negative scale mirrors it) about it.
        const float x0 = i->m_x - view.xview - static_cast<float>(s->m_xOrigin) * i->m_imageXScale;
        const float x1 = x0 + static_cast<float>(s->m_width) * i->m_imageXScale;
        const float y0 = i->m_y - view.yview - static_cast<float>(s->m_yOrigin) * i->m_imageYScale;
        const float y1 = y0 + static_cast<float>(s->m_height) * i->m_imageYScale;
        const int left = static_cast<int>(std::min(x0, x1)) - 2, right = static_cast<int>(std::max(x0, x1)) + 2;
        const int top = static_cast<int>(std::min(y0, y1)) - 2, bottom = static_cast<int>(std::max(y0, y1)) + 2;
        for (int y = std::max(0, top); y <= std::min(shot.height - 1, bottom); ++y) {
            for (int x = std::max(0, left); x <= std::min(shot.width - 1, right); ++x) {
                covered[static_cast<size_t>(y) * shot.width + x] = true;
            }
        }
    }
    // And every tile of the map's path and plates.
    for (const RoomTile& t : Run_Room->m_tiles) {
        const int left = static_cast<int>(t.x - view.xview) - 2, top = static_cast<int>(t.y - view.yview) - 2;
        for (int y = std::max(0, top); y <= std::min(shot.height - 1, top + t.height + 4); ++y) {
            for (int x = std::max(0, left); x <= std::min(shot.width - 1, left + t.width + 4); ++x) {
                covered[static_cast<size_t>(y) * shot.width + x] = true;
            }
        }
    }
    // The room's colour is blue-green-red in its low bytes.
    const uint32_t colour = Run_Room->m_colour;
    const uint32_t backdrop = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
    int open = 0, other = 0;
    for (int y = 0; y < shot.height; y += 3) {
        for (int x = 0; x < shot.width; x += 3) {
            if (covered[static_cast<size_t>(y) * shot.width + x]) continue;
            ++open;
            other += Near(shot.At(x, y) & 0xFFFFFF, backdrop) ? 0 : 1;
        }
    }
    ASSERT_GT(open, 2000) << "room enough between the instances to see the backdrop";
    EXPECT_EQ(other, 0) << "of " << open << " open samples";
}

// Paused in the first level: the column's second button framed after one
// press down.
TEST_F(SelectionFrames, ThePauseOverlayFramesTheChosenButton)
{
    DrawForReal();
    ReachTitle(UnderWay());
    Press(kEnter);
    Steps(2 * kFade + 2);
    ASSERT_EQ(Run_RoomIndex, room::room_map1);
    Steps(60);
    Press(kEnter);
    Steps(kFade + kHold + 60);
    ASSERT_EQ(Run_RoomIndex, room::room_level1);
    Press(kEnter);
    Steps(kBoxFade);
    CInstance* pause = FirstOf(object::oPause);
    ASSERT_NE(pause, nullptr);
    ASSERT_DOUBLE_EQ(Var(pause, Instance::liberaMenu), 1);
    // The column at (view width / 2 - 110, view height / 5 + i * 60) on the GUI layer.
    std::vector<Entry> column;
    for (int i = 0; i < 5; ++i) column.push_back({960 / 2 - 110, 540 / 5 + i * 60, 220, 53});
    EXPECT_EQ(Frames(Shot("pause_menu.png"), column), ChosenOf(5, 0));
    Press(kDown);
    ASSERT_DOUBLE_EQ(Var(pause, Instance::mpos), 1);
    EXPECT_EQ(Frames(Shot("pause_menu_moved.png"), column), ChosenOf(5, 1));
}

}  // namespace
