#pragma once
// The test game shared by the object tests: a handful of objects with parent
// chains, event code that logs what ran, a script and a time line.

#include <string>
#include <vector>

#include "runner/script/value.h"
#include "tests/support/test_game.h"

namespace fixture {

enum Object : int32_t {
    oBase = 0,
    oChild = 1,        // parent oBase, no step of its own
    oGrandChild = 2,   // parent oChild, step calls event_inherited
    oWall = 3,
    oBrick = 4,        // parent oWall
    oHero = 5,         // collides with oWall
    oRecurse = 6,      // user event 0 performs itself
    oSpawner = 7,      // step creates another oSpawner once
    oChanger = 8,      // step changes to oTarget1, then oTarget2
    oTarget1 = 9,
    oTarget2 = 10,
    oOrphan = 11,      // parent index names no object
    kObjectCount = 12,
};

enum Code : int32_t {
    cBaseStep,
    cGrandStep,
    cHeroHitsWall,
    cRecurse,
    cSpawnerStep,
    cChangerStep,
    cPlainStep,
    cScriptAdd,
    cMoment,
    cTraceEvent,
    cTraceScript,
    kCodeCount,
};

inline constexpr int kVariableX = 0;  // game variable "score_x", id 100000 + 0
inline constexpr int kVariableName = 1;

std::vector<std::string>& Log();
TestGameSpec Spec();
std::vector<uint8_t> Container(int formatVersion = 16);
// Sets up the game, loaded; the fixture's events reach it through this.
TestGame*& Game();

// A real value, short for the many arguments the builtin tests pass.
inline RValue N(double d) { return RValue_MakeReal(d); }

}  // namespace fixture

#include <gtest/gtest.h>

#include <memory>

// Each test gets the fixture game freshly loaded.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture::Log().clear();
        m_game = std::make_unique<TestGame>(fixture::Spec());
        fixture::Game() = m_game.get();
        const LoadResult loaded = m_game->Load(fixture::Container());
        ASSERT_TRUE(loaded.ok) << "the fixture game should load: " << loaded.message;
    }
    void TearDown() override
    {
        fixture::Game() = nullptr;
        m_game.reset();
    }

    std::unique_ptr<TestGame> m_game;
};
