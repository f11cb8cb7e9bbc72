#pragma once
// The game entered in a room as the start-up and the title leave it (smooth
// camera on, help closed, two hearts, the ambience options as given), with the instance, built-in
// variable and particle readings the ambience tests share.

#include <gtest/gtest.h>

#include "game/link/game_code.h"
#include "runner/object/code.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/variable_access.h"
#include "runner/particle/particle.h"
#include "runner/room/room.h"
#include "runner/script/shared_array.h"
#include "tests/game/game_fixture.h"
#include "tests/game/probes.h"

namespace ambience_test {

namespace object = game_assets::object;
namespace room = game_assets::room;
using game::Builtin;
using game::Global;
using game::Instance;

inline CInstance* First(int objectIndex) { return Instance_FindNth(nullptr, nullptr, objectIndex, 0); }
inline CInstance* Nth(int objectIndex, int n) { return Instance_FindNth(nullptr, nullptr, objectIndex, n); }

using ::Var;

inline double Read(CInstance* instance, Builtin variable, int index = -1)
{
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    Variable_GetValue(instance, game::BuiltinVariableId(variable), index < 0 ? ARRAY_INDEX_NONE : index, &value);
    return game::Value::Adopt(value).Real();
}

inline void Write(CInstance* instance, Builtin variable, double number, int index = -1)
{
    RValue value = RValue_MakeReal(number);
    Variable_SetValue(instance, game::BuiltinVariableId(variable), index < 0 ? ARRAY_INDEX_NONE : index, &value);
}

// Particles of the runner's upper effect system (0 before its first effect).
inline int AboveParticles()
{
    const ParticleSystem* system = ParticleSystem_Get(Effect_AboveSystem());
    return system != nullptr ? system->particles.Count() : 0;
}

struct Options {
    double detalhes = 1, cicloTemporal = 0, particulas = 0;
};

class AmbienceTest : public GameTest {
protected:
    // Starts the game, sets the options and goes to the room as the game
    // goes to rooms; the room's first frame has run.
    void Enter(int target, const Options& options = {})
    {
        Start();
        game::SetGlobal(Global::smoothCam, 1);
        game::SetGlobal(Global::comoJogar, 0);
        game::SetGlobal(Global::paused, 0);
        game::SetGlobal(Global::maxHearts, 2);  // as the title leaves them
        game::SetGlobal(Global::options, 0);    // no menu or dialog open
        game::SetGlobal(Global::confirmaSaida, 0);
        game::SetGlobal(Global::confirmaRecomeco, 0);
        SetOptions(options);
        Goto(target);
    }
    void SetOptions(const Options& options)
    {
        game::SetGlobal(Global::detalhes, options.detalhes);
        game::SetGlobal(Global::cicloTemporal, options.cicloTemporal);
        game::SetGlobal(Global::particulas, options.particulas);
    }
    void Goto(int target)
    {
        RoomGoto(target);
        m_harness->Step(2);
        ASSERT_EQ(Run_RoomIndex, target);
    }
    // Destroys every live instance of the object.
    void Clear(int objectIndex)
    {
        for (int guard = 0; guard < 100000; ++guard) {
            CInstance* instance = First(objectIndex);
            if (instance == nullptr) return;
            Instance_DestroyTarget(instance, instance, instance->m_id, true);
        }
        ADD_FAILURE() << "instances of object " << objectIndex << " outlive their destruction";
    }
};

}  // namespace ambience_test
