/*
 * Holds one loaded game per test and lets a test load other rooms, another order or other version
 * numbers by the same path. Each load first ends the game already held, then resets the log and
 * the goer's target, which are shared by the whole process and would otherwise leak between tests.
 */
#pragma once
// A freshly loaded room game per test; the game is ended afterwards so no
// room outlives the test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "runner/engine/room_switch.h"
#include "runner/room/room_table.h"
#include "tests/room/room_game.h"

class RoomGameTest : public ::testing::Test {
protected:
    void SetUp() override { Load(roomgame::Rooms(), {0, 1, 2}); }
    void Load(const std::vector<std::optional<RoomRecord>>& rooms, std::vector<uint32_t> order, int dataVersion = 16,
              uint32_t majorVersion = 1)
    {
        Finish();
        // Cleared after Finish, because ending a started game logs room end, clean up and game end
        // lines of its own.
        roomgame::Log().clear();
        roomgame::GoerTarget() = -1;
        m_game = std::make_unique<TestGame>(roomgame::Spec());
        const LoadResult loaded = roomgame::LoadRooms(*m_game, roomgame::Container(rooms, std::move(order), dataVersion, majorVersion));
        ASSERT_TRUE(loaded.ok) << "the room game should load: " << loaded.message;
    }
    void TearDown() override { Finish(); }
    void Finish()
    {
        if (m_game == nullptr) return;
        EndGame();
        Room_DeleteCarried();
        Room_Free();
        m_game.reset();
    }
    // The log since the last call.
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        log.swap(roomgame::Log());
        return log;
    }

    std::unique_ptr<TestGame> m_game;
};
