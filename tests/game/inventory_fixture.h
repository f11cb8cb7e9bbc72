/*
 * Runs the inventory tests inside a real game: Enter starts it on a save text and switches rooms,
 * the input helpers change the input state and step the game, and the readers look at lives, slots
 * and the save file afterwards. Enter has to come first, since the helpers act on the running
 * game. The spies are installed after it and wrap the routine found in the function table,
 * recording into globals and then calling on. TearDown puts those routines back before the base
 * class cleans up, so a test that loops over cases pairs Enter with TearDown.
 */
#pragma once
// The inventory side of the game as its tests drive it: a room entered
// straight from a save with the globals the title leaves, keys tapped for
// one step, left presses on room points, the built-in lives, the global
// arrays, and spies on the sounds played and the texts drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/inventory/items.h"
#include "game/inventory/memory_game.h"
#include "game/link/game_code.h"
#include "runner/audio/audio_engine.h"
#include "runner/core/files.h"
#include "runner/input/input_state.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/script/function_table.h"
#include "runner/script/shared_array.h"
#include "runner/script/variable_registry.h"
#include "tests/game/game_fixture.h"

namespace inventory_test {

struct DrawnText {
    double x, y;
    std::string text;
};
// Grows from SpyOnText onwards and is not emptied between steps, so it may hold several frames.
inline std::vector<DrawnText> g_drawn;
// The wrapped routine. Being non-null also tells TearDown that the spy is installed.
inline TRoutine g_drawText = nullptr;
inline std::vector<int> g_played;
inline TRoutine g_playSound = nullptr;

inline void SpyDrawText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Calls with another argument count are passed on without being recorded.
    if (argc == 3)
        g_drawn.push_back(
            {game::Value::Of(args[0]).Real(), game::Value::Of(args[1]).Real(), game::Value::Of(args[2]).Text()});
    g_drawText(result, self, other, argc, args);
}

inline void SpyPlaySound(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc >= 1) g_played.push_back(static_cast<int>(game::Value::Of(args[0]).Real()));
    // Passing the call on lets the sound start and gives the game the result it expects.
    g_playSound(result, self, other, argc, args);
}

class InventoryGame : public GameTest {
protected:
    // The game started on the save and taken straight into the room.
    void Enter(int room, const std::string& save = "", const char* idioma = "ingles", int player = 0, int lives = 2,
               int maxHearts = 2)
    {
        Start(save);
        game::SetGlobal(game::Global::idioma, idioma);
        game::SetGlobal(game::Global::player, player);
        game::SetGlobal(game::Global::maxHearts, maxHearts);
        game::SetGlobal(game::Global::paused, 0);
        game::SetGlobal(game::Global::options, 0);
        game::SetGlobal(game::Global::confirmaSaida, 0);
        game::SetGlobal(game::Global::confirmaRecomeco, 0);
        game::SetGlobal(game::Global::comoJogar, 0);
        game::SetGlobal(game::Global::modoDificuldade, "normal");
        game::SetGlobal(game::Global::playerPoweredUp, "power0");
        game::SetGlobal(game::Global::smoothCam, 1);
        game::SetGlobal(game::Global::detalhes, 1);
        SetLives(lives);
        // The title's inventory of an empty save.
        game::SetGlobal(game::Global::maxItens, game::kInventorySlots);
        // Emptied first, so an item found later was put there by the room's loading or by the
        // test.
        for (int k = 0; k < game::kInventorySlots; ++k) game::SetInventoryAt(k, -1);
        // Moves the pointer to the window's corner, so it doesn't stay where an earlier case
        // clicked.
        IO_SetWindowMouse(5, 5);
        RoomGoto(room);
        // The room change asked for above takes effect during this step.
        Steps(1);
        ASSERT_EQ(Run_RoomIndex, room);
    }
    void TearDown() override
    {
        if (g_drawText != nullptr) Function_Replace("draw_text", g_drawText);
        if (g_playSound != nullptr) Function_Replace("audio_play_sound", g_playSound);
        // Cleared so that a second TearDown, by gtest after a test's own call, does not restore
        // again.
        g_drawText = g_playSound = nullptr;
        GameTest::TearDown();
    }
    void Tap(uint32_t key)
    {
        IO_OnKeyDown(key, false);
        Steps(1);
        // No step follows the release, so the next step is the first to see it.
        IO_OnKeyUp(key);
    }
    // Keys going down together in one step.
    void TapTogether(const std::vector<uint32_t>& keys)
    {
        for (uint32_t key : keys) IO_OnKeyDown(key, false);
        Steps(1);
        for (uint32_t key : keys) IO_OnKeyUp(key);
    }
    // A left press on a room point (through view 0), released in the next step.
    void ClickRoom(double rx, double ry)
    {
        const RoomView& view = Run_Room->m_views[0];
        // Turns a room point into a window point by undoing the view's offset and scaling to its
        // port. With xview 100, wview 480 and wport 960, room x 152 becomes 104. The port is taken
        // to start at the window's corner.
        const int wx = static_cast<int>(std::lround((rx - view.xview) * view.wport / view.wview));
        const int wy = static_cast<int>(std::lround((ry - view.yview) * view.hport / view.hview));
        IO_SetWindowMouse(wx, wy);
        IO_OnMouseDown(1, wx, wy);
        Steps(1);
        IO_OnMouseUp(1, wx, wy);
        // Lets the game see the release, so that a following ClickRoom counts as a new press.
        Steps(1);
    }
    void SetLives(double lives)
    {
        RValue value = RValue_MakeReal(lives);
        Variable_SetValue(nullptr, game::BuiltinVariableId(game::Builtin::lives), ARRAY_INDEX_NONE, &value);
    }
    double Lives()
    {
        RValue value = RValue_MakeKind(KIND_UNDEFINED);
        Variable_GetValue(nullptr, game::BuiltinVariableId(game::Builtin::lives), ARRAY_INDEX_NONE, &value);
        return game::Value::Adopt(value).Real();
    }
    double Slot(int slot) { return game::InventoryAt(slot).Real(); }
    double Var(CInstance* instance, game::Instance variable) { return game::GetOn(instance, variable).Real(); }
    std::string Save() { return ReadFileText(SavePath()); }
    bool SaveHas(const std::string& part) { return Save().find(part) != std::string::npos; }
    void SpyOnText()
    {
        int id = -1;
        ASSERT_TRUE(Function_Find("draw_text", &id));
        // The original must be fetched before it is replaced. A second call without a TearDown
        // between would store the spy as its own original, and it would then call itself without
        // end.
        Function_GetInfo(id, nullptr, &g_drawText, nullptr, nullptr);
        Function_Replace("draw_text", SpyDrawText);
        g_drawn.clear();
    }
    void SpyOnSounds()
    {
        int id = -1;
        ASSERT_TRUE(Function_Find("audio_play_sound", &id));
        Function_GetInfo(id, nullptr, &g_playSound, nullptr, nullptr);
        Function_Replace("audio_play_sound", SpyPlaySound);
        g_played.clear();
    }
    bool Drawn(const std::string& text)
    {
        for (const DrawnText& d : g_drawn) {
            if (d.text == text) return true;
        }
        return false;
    }
};

}  // namespace inventory_test
