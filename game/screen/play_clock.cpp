/*
 * Counts play time on alarm 0 and scrolls the backgrounds. Clock_Create reads the stored time into
 * one set of variables, copies it into the running counters and arms the alarm; Clock_Alarm0
 * advances those counters and arms it again. The loaded set is left as read while the running one
 * moves on. Parallax_Step shares nothing with the clock.
 */
#include "game/screen/play_clock.h"

#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"

namespace game {

namespace {

// room_speed steps make one second. The alarm fires once, so each tick has to arm the next.
void ArmTick(Code& c) { c.Set(Builtin::alarm, c.Get(Builtin::room_speed), 0); }

}  // namespace

void Clock_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oClock_Create_0, self, other);
    {
        c.Line(1);
        // The enclosing braces end the SaveFile's life as soon as the four values are read.
        save::SaveFile file(c);
        c.Set(Instance::segundos, file.ReadReal(save::key::Segundos));
        c.Set(Instance::minutos, file.ReadReal(save::key::Minutos));
        c.Set(Instance::horas, file.ReadReal(save::key::Horas));
        c.Set(Instance::tempoTotal, file.ReadReal(save::key::Total));
    }
    c.Line(2);
    const Value room = c.Get(Builtin::room);
    if (c.Call(Fn::room_get_name, room).Text() == "room_memory") {
        c.Set(Instance::levelTime, 0);
        DebugMessage("Carregou o tempo do jogo da memória");
    } else if (!c.Global(Global::checkpointR).Equals(room.Real())) {
        // The checkpoint belongs to another room, so the level time starts over.
        c.Set(Instance::levelTime, 0);
        DebugMessage("Carregou o tempo jogado do início da fase");
    } else {
        c.Set(Instance::levelTime, c.Global(Global::tempoAuxiliar));
        DebugMessage("Carregou o tempo jogado até o CheckPoint");
    }
    c.Line(3);
    // A stored total of 0 is a fresh start whatever the parts say.
    const bool fresh = c.Get(Instance::tempoTotal).Equals(0);
    c.Set(Instance::seconds, fresh ? Value(0) : c.Get(Instance::segundos));
    c.Set(Instance::minutes, fresh ? Value(0) : c.Get(Instance::minutos));
    c.Set(Instance::hours, fresh ? Value(0) : c.Get(Instance::horas));
    c.Set(Instance::totalTime, fresh ? Value(0) : c.Get(Instance::tempoTotal));
    c.Line(4);
    ArmTick(c);
    c.Line(5).Set(Global::contaTempo, 1);
}

void Clock_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oClock_Alarm_0, self, other);
    c.Line(1);
    // Leaves before ArmTick, so setting contaTempo again does not by itself restart the clock.
    if (!c.Global(Global::contaTempo).IsTrue()) return;
    c.Line(2).Set(Instance::seconds, Real(c, Instance::seconds) + 1);
    c.Set(Instance::levelTime, Real(c, Instance::levelTime) + 1);
    c.Set(Instance::totalTime, Real(c, Instance::totalTime) + 1);
    c.Line(3);
    // Seconds carry before minutes so that both can roll over in one tick: 1:59:59 becomes 60
    // seconds, then 60 minutes, then 2:00:00.
    if (Real(c, Instance::seconds) - 59 > kEpsilon) {
        c.Set(Instance::seconds, 0);
        c.Set(Instance::minutes, Real(c, Instance::minutes) + 1);
    }
    c.Line(4);
    if (Real(c, Instance::minutes) - 59 > kEpsilon) {
        c.Set(Instance::minutes, 0);
        c.Set(Instance::hours, Real(c, Instance::hours) + 1);
    }
    c.Line(5);
    ArmTick(c);
}

void Parallax_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oParallax_Step_0, self, other);
    auto vx = [&c] { return c.Get(Builtin::view_xview, 0).Real(); };
    auto vy = [&c] { return c.Get(Builtin::view_yview, 0).Real(); };
    // The nearer a factor is to 1, the more a background keeps up with the view and the farther
    // away it looks. With the view at 100, slot 0 lies at 80 and shifts 20 pixels on screen, while
    // slot 2 lies at 30 and shifts 70.
    c.Line(1).Set(Builtin::background_x, vx() * 0.8, 0);
    c.Line(2).Set(Builtin::background_x, vx() * 0.6, 1);
    c.Line(3).Set(Builtin::background_y, vy() * 0.6, 1);
    c.Line(4).Set(Builtin::background_x, vx() * 0.3, 2);
    c.Line(5).Set(Builtin::background_y, vy() * 0.3, 2);
    // Moving against the view makes slots 3 and 4 pass at twice the speed of the level.
    c.Line(6).Set(Builtin::background_x, -vx(), 3);
    // Taken from the view's height, not its position: a view 720 high gives 612.
    c.Line(7).Set(Builtin::background_y, c.Get(Builtin::view_hview, 0).Real() * 0.85, 3);
    c.Line(8).Set(Builtin::background_x, -vx(), 4);
}

}  // namespace game
