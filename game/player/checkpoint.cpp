/*
 * Turns a flag into the active checkpoint when the hero touches it. Step detects the touch,
 * publishes the flag's id, place and room in globals and saves progress; Draw then floats a label
 * that Create has placed at the flag. The frame is derived from those globals on each step instead
 * of being stored, so activating one flag switches off the others in its room.
 */
#include "game/player/checkpoint.h"

#include <cmath>

#include "game/player/level_common.h"
#include "game/progress/achievements.h"
#include "game/progress/play_time.h"
#include "game/progress/save_file.h"
#include "runner/draw/sprite_draw.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace sound = game_assets::sound;

// The mobile service's id of the coins leaderboard (its service assigns it).
constexpr const char* kMobileCoinsBoard = "CgkIcoinsBoard0000";

}  // namespace

void CheckPoint_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCheckPoint_Create_0, self, other);
    // With the animation stopped, image_index serves as the state: 0 for inactive, 1 for active.
    c.Line(1).Set(Builtin::image_speed, 0);
    c.Set(Builtin::image_index, 0);
    c.Line(2).Set(Instance::mostraPontos, 0);
    c.Set(Instance::ALPHA, 1);
    c.Set(Instance::posicaoY, c.Get(Builtin::y));
    c.Set(Instance::posicaoX, c.Get(Builtin::x));
}

void CheckPoint_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCheckPoint_Step_0, self, other);
    c.Line(1);
    // The test for frame 0 keeps the active flag from saving again on each step of contact.
    // auxCheckpoint is cut to its whole part, so 0.9 does not yet count.
    const bool touched = !level::FaderExists(c) &&
        Meeting(c, X(c), Y(c), object::oPlayer) &&
        c.Get(Builtin::image_index).Equals(0) && std::trunc(c.Global(Global::auxCheckpoint).Real()) >= 1;
    if (touched) {
        c.Line(2);
        level::PlayIfAudible(c, sound::xCheckpoint);
        c.Line(3).Set(Instance::mostraPontos, 1);
        c.Line(4).Set(Global::checkpoint, static_cast<double>(self->m_id));
        c.Set(Global::checkpointX, c.Get(Builtin::x));
        c.Set(Global::checkpointY, c.Get(Builtin::y));
        c.Set(Global::checkpointR, c.Get(Builtin::room));
        {
            c.Line(5);
            save::SaveFile file(c);
            WriteHearts(c, file);
            file.Write(save::key::TotalMoedas, c.Global(Global::moedas));
            file.Write(save::key::powerup, c.Global(Global::playerPoweredUp));
        }
        c.Line(6);
        // Without a clock in the room tempoAuxiliar keeps its earlier value.
        if (CInstance* clock = Instance_FindNth(self, other, object::oClock, 0))
            c.Set(Global::tempoAuxiliar, GetOn(clock, Instance::levelTime));
        c.Line(7);
        // The hearts callback stays empty because the hearts were written just above.
        PlayTimeRecord(c, PlayTimeHost{{}, [&c] {
                                           PostLeaderboard(c, kMobileCoinsBoard, c.Global(Global::moedas));
                                       }});
    }
    c.Line(8);
    // In any other room the frame is left as it is.
    if (c.Global(Global::checkpointR).Equals(Real(c, Builtin::room))) {
        c.Set(Builtin::image_index, c.Global(Global::checkpoint).Equals(self->m_id) ? 1 : 0);
    }
}

void CheckPoint_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCheckPoint_Draw_0, self, other);
    c.Line(1);
    GR_Draw_Self(self);
    c.Line(2);
    const double alpha = Real(c, Instance::ALPHA);
    if (!c.Get(Instance::mostraPontos).IsTrue() || alpha < -kEpsilon) return;
    const double y = Real(c, Instance::posicaoY);
    level::FloatingText(c, "Checkpoint!", Real(c, Instance::posicaoX), y - 29, alpha);
    // The label moves in Draw, so its pace follows the frames drawn: alpha needs about 200 of them
    // to go from 1 to 0, during which the text rises about 60 pixels.
    c.Line(3).Set(Instance::posicaoY, y - 0.3);
    c.Set(Instance::ALPHA, alpha - 0.005);
}

}  // namespace game
