/*
 * Switches between two weather modes on the global particulas. With it on, an alarm chain picks
 * the state and the draw event turns that state into a runner effect; with it off, the draw event
 * looks the room up in a table and spawns flake or drop instances itself. The instance carries the
 * interval and redutor, the toggle that thins out large flakes, from creation on.
 */
#include "game/screen/weather.h"

#include <algorithm>
#include <iterator>

#include "game/screen/ambience.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/run_commands.h"

namespace game {

using namespace ambience;

namespace {

namespace object = game_assets::object;

constexpr int kRain = 10, kSnow = 11;

enum class LargeFlakes { None, EveryOtherFrame, EveryFrame };

// The levels with weather of their own, and what each frame spawns there.
struct FixedWeather {
    // Compared with the whole room name; the first match in the table wins.
    const char* room;
    int smallFlakes;
    LargeFlakes largeFlakes;
    // One small and one large drop each, so 8 makes 16 instances a frame.
    int dropPairs;
};
constexpr FixedWeather kFixedWeather[] = {
    {"room_level12", 5, LargeFlakes::EveryOtherFrame, 0},
    {"room_level15", 5, LargeFlakes::EveryOtherFrame, 0},
    {"room_level17", 5, LargeFlakes::EveryOtherFrame, 0},
    {"room_level19", 5, LargeFlakes::EveryOtherFrame, 0},
    {"room_level13", 8, LargeFlakes::EveryFrame, 0},
    {"room_level14", 8, LargeFlakes::EveryFrame, 0},
    {"room_level18", 8, LargeFlakes::EveryFrame, 0},
    {"room_level42", 0, LargeFlakes::None, 8},
    {"room_level44", 0, LargeFlakes::None, 8},
    {"room_level46", 0, LargeFlakes::None, 8},
    {"room_level47", 0, LargeFlakes::None, 8},
};

// Picks a state and sets alarm 0 again, since an alarm fires once per setting. With an interval of
// 20 and a room speed of 60 the next draw comes 1200 steps later.
void DrawWeather(Code& c)
{
    c.Set(Global::clima, IRandom(2));
    SetAlarm(c, 0, Real(c, Builtin::room_speed) * Real(c, Instance::intervaloClima));
}

// One object on the room's top edge, at a random x across the whole room.
void SpawnOnTop(Code& c, int objectIndex)
{
    const double x = IRandom(Real(c, Builtin::room_width));
    Command_Create(objectIndex, static_cast<float>(x), 0);
}

void Spawn(Code& c, const FixedWeather& weather)
{
    for (int i = 0; i < weather.smallFlakes; ++i) {
        Randomize(c);
        SpawnOnTop(c, object::oFlocoNevePequeno);
    }
    bool large = weather.largeFlakes == LargeFlakes::EveryFrame;
    if (weather.largeFlakes == LargeFlakes::EveryOtherFrame) {
        // redutor starts at 1, so the first frame spawns a large flake and stores 0, the second
        // spawns none and stores 1, and so on.
        large = c.Get(Instance::redutor).Equals(1);
        c.Set(Instance::redutor, large ? 0 : 1);
    }
    if (large) {
        Randomize(c);
        SpawnOnTop(c, object::oFlocoNeveGrande);
    }
    for (int i = 0; i < weather.dropPairs; ++i) {
        Randomize(c);
        SpawnOnTop(c, object::oGotaChuvaPequena);
        SpawnOnTop(c, object::oGotaChuvaGrande);
    }
}

}  // namespace

void Clima_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oClima_Create_0, self, other);
    c.Line(1);
    Randomize(c);
    c.Line(2).Set(Global::clima, IRandom(2));
    c.Line(3).Set(Instance::intervaloClima, 20);
    c.Line(4);
    SetAlarm(c, 0, Real(c, Builtin::room_speed) * Real(c, Instance::intervaloClima));
    c.Line(5).Set(Instance::redutor, 1);
}

void Clima_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oClima_Alarm_0, self, other);
    c.Line(1);
    // Leaves without setting the alarm again; DrawWeather is what keeps the chain going.
    if (!c.Global(Global::particulas).IsTrue()) return;
    c.Line(2);
    Randomize(c);
    c.Line(3);
    DrawWeather(c);
}

void Clima_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oClima_Draw_0, self, other);
    c.Line(1);
    // Comes first, so that neither mode adds weather during a pause.
    if (c.Global(Global::paused).IsTrue()) return;
    const std::string room = RoomName(c);
    c.Line(2);
    if (c.Global(Global::particulas).IsTrue()) {
        if (room == "room_intro" || room == "room_title") return;
        c.Line(3);
        GR_Draw_SetAlpha(1);
        GR_Draw_SetColour(static_cast<uint32_t>(kWhite));
        c.Line(4);
        const Value state = c.Global(Global::clima);
        // 0 means no effect here and is not passed on, because the runner has an effect of kind 0
        // too.
        const int kind = state.Equals(1) ? kRain : state.Equals(2) ? kSnow : 0;
        if (kind != 0) c.Discard(Fn::effect_create_above, kind, 0, 0, c.Get(Builtin::room_width), kWhite);
        return;
    }
    c.Line(10);
    if (!c.Global(Global::detalhes).IsTrue()) return;
    const auto* weather = std::find_if(std::begin(kFixedWeather), std::end(kFixedWeather),
                                       [&](const FixedWeather& w) { return room == w.room; });
    if (weather == std::end(kFixedWeather)) {
        // Takes away effect particles that the random mode may have left.
        c.Line(30).Discard(Fn::effect_clear);
        return;
    }
    c.Line(11);
    Spawn(c, *weather);
}

}  // namespace game
