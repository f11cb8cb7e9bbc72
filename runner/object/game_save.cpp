#include "runner/object/game_save.h"

#include "runner/core/console.h"

namespace {

bool Unavailable(const char* operation)
{
    DebugConsole->Output("%s: saving and loading the game is not available\n", operation);
    return false;
}

}  // namespace

bool Game_Save(const char*) { return Unavailable("game_save"); }
bool Game_Load(const char*) { return Unavailable("game_load"); }
bool Game_SaveBuffer(int32_t) { return Unavailable("game_save_buffer"); }
bool Game_LoadBuffer(int32_t) { return Unavailable("game_load_buffer"); }
