#pragma once
// The game as its tests drive it: the game's own link bound, its container
// started by the runner harness (the first room built, its creation code
// run), frames on the fake clock, and a save area of its own in which a
// "SaveGame.sav" may be prepared before the start.
//
// The game runs as "runner -nographics" runs it: on the null device every
// draw event runs and its batches reach the device, but nothing is
// rasterised (a frame costs a small part of one drawn by Mesa's software
// renderer). A test that reads the picture back asks for the real renderer
// with DrawForReal() before the start; on the null device such a read fails.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/link/game_code.h"
#include "tests/support/runner_harness.h"
#include "tests/support/temp_world.h"

class CInstance;

// The fake clock's starts a game with random draws is played from: the game
// seeds its generator from the clock, so each start is another run of draws,
// and the set is fixed so that every run of the tests plays the same ones.
inline constexpr uint64_t kClockStarts[] = {1000000,   1234567,   31415926,   271828182,
                                            16180339,  141421356, 1732050807, 223606797};

class GameTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the game; saveFile is written as "SaveGame.sav" in the save area first.
    void Start(const std::optional<std::string>& saveFile = std::nullopt);
    // The next start draws through the GL device (Mesa's software renderer),
    // for a test that reads pixels of the screen or a screenshot.
    void DrawForReal() { m_drawForReal = true; }
    // The save area's "SaveGame.sav".
    std::filesystem::path SavePath() const;
    // A global of the game read by its name.
    game::Value Global(const char* name);
    // A new instance of the object in the current room (its Create runs).
    CInstance* Create(int objectIndex, float x = 0, float y = 0);
    // Live instances of the object in the current room, and the first of them.
    int Count(int objectIndex);
    std::vector<CInstance*> AllOf(int objectIndex);
    CInstance* FirstOf(int objectIndex);
    void Steps(int frames);
    // A key pressed in one step and released before the next, which runs too.
    void TapKey(uint32_t key);
    // Steps until the room is the one given, at most limit steps; whether it came.
    bool StepsToRoom(int room, int limit);
    // Asks for the room as the game's room_goto does (the switch comes at the
    // end of the next step).
    void RoomGoto(int room);
    // The road of a chosen language: the game started on the save, both
    // splashes left with Enter in their first step, the title reached and its
    // fader gone. The pointer rests at (5, 5), off every entry.
    void ReachTitle(const std::string& save);
    // The text of the one text box there is ("<none>" or "<several>" else).
    std::string BoxText();

    std::unique_ptr<TempWorld> m_world;
    std::unique_ptr<RunnerHarness> m_harness;
    bool m_drawForReal = false;
    // Where the next Start sets the fake clock.
    uint64_t m_clockStart = FakeClock::kDefaultStart;
};
