#pragma once
// The game as its tests drive it: the game's own link bound, its container
// started by the runner harness (the first room built, its creation code
// run), frames on the fake clock, and a save area of its own in which a
// "SaveGame.sav" may be prepared before the start.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "game/link/game_code.h"
#include "tests/support/runner_harness.h"
#include "tests/support/temp_world.h"

class CInstance;

class GameTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the game; saveFile is written as "SaveGame.sav" in the save area first.
    void Start(const std::optional<std::string>& saveFile = std::nullopt);
    // The save area's "SaveGame.sav".
    std::filesystem::path SavePath() const;
    // A global of the game read by its name.
    game::Value Global(const char* name);
    // A new instance of the object in the current room (its Create runs).
    CInstance* Create(int objectIndex, float x = 0, float y = 0);
    // Live instances of the object in the current room.
    int Count(int objectIndex);

    std::unique_ptr<TempWorld> m_world;
    std::unique_ptr<RunnerHarness> m_harness;
};
