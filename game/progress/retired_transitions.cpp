/*
 * Runs two room-change effects as small state machines advanced by their own events. The white
 * fade does all its work in Draw: fadeState gives the direction, fadeAlpha the progress, and the
 * room changes at the turning point. The tile wipe counts columns in Step, creates one column of
 * tiles per step and changes the room some steps after the last column. Each tile then lives on
 * its own clock: it plays its animation, holds, plays it backwards and removes itself.
 */
#include "game/progress/retired_transitions.h"

#include <cmath>

#include "game/link/game_code.h"
#include "game/screen/ambience.h"
#include "runner/asset/sprite.h"
#include "runner/draw/sprite_draw.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"

namespace game {

namespace {

namespace object = game_assets::object;

}  // namespace

void TransicaoANTIGA_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTransicaoANTIGA_Create_0, self, other);
    c.Line(1).Set(Instance::fadeAlpha, 0);
    c.Line(2).Set(Instance::fadeState, 1);
    c.Line(3).Set(Instance::fadeSpeed, 0.05);
    // Stays 0 for the length of the fade; Draw sets it to 1 when the fade has ended.
    c.Line(4).Set(Global::auxCheckpoint, 0);
}

void TransicaoANTIGA_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTransicaoANTIGA_Draw_0, self, other);
    const double step = Real(c, Instance::fadeState) * Real(c, Instance::fadeSpeed);
    // The clamp makes the alpha land on exactly 0 and 1, which the equality tests below rely on.
    // At 0.05 a draw, each direction takes about 20 draws.
    c.Line(1).Set(Instance::fadeAlpha, c.Call(Fn::clamp, Real(c, Instance::fadeAlpha) + step, 0, 1));
    c.Line(2);
    if (c.Get(Instance::fadeAlpha).Equals(1)) {
        c.Discard(Fn::room_goto, c.Global(Global::targetRoom));
        // Reversing the direction here makes the next draw start at 0.95, so the room change is
        // requested only once.
        c.Set(Instance::fadeState, -1);
    }
    c.Line(3);
    if (c.Get(Instance::fadeAlpha).Equals(0) && c.Get(Instance::fadeState).Equals(-1)) {
        c.Set(Global::auxCheckpoint, 1);
        c.Set(Global::controles, 1);
        // The rest of the event still runs, so one last rectangle is drawn at alpha 0 and the draw
        // alpha is restored.
        ambience::DestroySelf(c);
    }
    c.Line(4);
    GR_Draw_SetColour(16777215);
    GR_Draw_SetAlpha(static_cast<float>(Real(c, Instance::fadeAlpha)));
    // The rectangle is placed in room coordinates, so it has to start at the view's corner to
    // cover what is seen.
    const double left = View(c, Builtin::view_xview), top = View(c, Builtin::view_yview);
    GR_Draw_Rectangle(static_cast<float>(left), static_cast<float>(top),
                      static_cast<float>(left + View(c, Builtin::view_wview)),
                      static_cast<float>(top + View(c, Builtin::view_hview)), false);
    // The draw alpha is shared state; left at the fade's value it would tint whatever is drawn
    // next.
    GR_Draw_SetAlpha(1.0f);
}

void TransicaoQUAD_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTransicaoQUAD_Create_0, self, other);
    c.Line(1).Set(Instance::fade, 1);
    c.Line(2).Set(Instance::spawn, 0);
    c.Line(3).Set(Instance::mudouTela, 0);
    // Step raises the counter before it places a column, so starting at -1 puts the first column
    // at x = 0.
    c.Line(4).Set(Instance::counter, -1);
    // The view's size less its position, as the wipe has always measured it.
    c.Line(5).Set(Instance::width, (View(c, Builtin::view_wview) - View(c, Builtin::view_xview)) / 64);
    c.Line(6).Set(Instance::height, (View(c, Builtin::view_hview) - View(c, Builtin::view_yview)) / 64);
    c.Line(7).Set(Instance::timer, 1);
}

void TransicaoQUAD_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTransicaoQUAD_Step_0, self, other);
    c.Line(1);
    if (c.Get(Instance::fade).IsTrue()) {
        c.Line(2).Set(Instance::timer, Real(c, Instance::timer) + 1 / c.Get(Builtin::room_speed).Real());
        c.Line(3);
        // The timer counts seconds from 1, so columns start at once; in every 4 seconds the count
        // rests for the first half second.
        if (std::fmod(Real(c, Instance::timer), 4) > 0.5) {
            // Past the width no more columns are made, but the counter runs on as the delay before
            // the room change.
            if (Less(Real(c, Instance::counter), Real(c, Instance::width))) c.Set(Instance::spawn, 1);
            c.Set(Instance::counter, Real(c, Instance::counter) + 1);
        }
        c.Line(4);
        if (c.Get(Instance::spawn).IsTrue()) {
            // A fractional height still gets its partial row: 540 / 64 = 8.44 gives rows 0 to 8.
            for (int j = 0; Less(j, Real(c, Instance::height)); ++j) {
                c.Line(5).Set(Instance::xx, 64 * Real(c, Instance::counter));
                c.Set(Instance::yy, 64.0 * j);
                CInstance* tile = Command_Create(object::oObjetoTransicao, 0, 0);
                if (tile != nullptr) {
                    // Set after the creation because the tile's own Create event resets both to 0.
                    SetOn(tile, Instance::xx, c.Get(Instance::xx));
                    SetOn(tile, Instance::yy, c.Get(Instance::yy));
                }
            }
            c.Line(6).Set(Instance::spawn, 0);
        }
        c.Line(7);
        // With a width of 15 the last column comes at counter 15 and the room changes at 46,
        // giving the last tiles time to animate.
        if (Greater(Real(c, Instance::counter) - 30, Real(c, Instance::width))) {
            c.Discard(Fn::room_goto, c.Global(Global::targetRoom));
            c.Set(Instance::mudouTela, 1);
            c.Set(Instance::counter, -1);
            c.Set(Instance::fade, 0);
            c.Set(Instance::timer, 1);
        }
    }
    c.Line(8);
    if (c.Get(Instance::mudouTela).IsTrue()) ambience::DestroySelf(c);
}

void ObjetoTransicao_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oObjetoTransicao_Create_0, self, other);
    c.Line(1).Set(Builtin::image_speed, 0.45);
    // Hides the runner's default drawing of the instance at (0, 0); the GUI drawing is not handed
    // this alpha and shows the tile at xx, yy.
    c.Line(2).Set(Builtin::image_alpha, 0);
    c.Line(3).Set(Instance::timer, 0);
    c.Line(4).Set(Instance::xx, 0);
    c.Line(5).Set(Instance::yy, 0);
}

void ObjetoTransicao_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oObjetoTransicao_Step_0, self, other);
    c.Line(1);
    if (Greater(c.Get(Builtin::image_index).Real(), c.Get(Builtin::image_number).Real() - 1)) {
        // Stopping the animation keeps the index on the last frame, so this branch repeats and the
        // timer counts the hold; the 41st step starts the reverse play.
        c.Set(Builtin::image_speed, 0);
        c.Set(Instance::timer, Real(c, Instance::timer) + 1);
        if (Greater(Real(c, Instance::timer), 40)) {
            c.Set(Builtin::image_speed, -0.3);
            c.Set(Instance::timer, 0);
        }
    }
    c.Line(2);
    const double speed = c.Get(Builtin::image_speed).Real();
    const double sign = speed > 0 ? 1 : (speed < 0 ? -1 : 0);
    // The sign test spares a new tile, which also stands at frame 0 but plays forwards. Rounding
    // catches the end early: an index of 0.3 already counts as 0.
    if (Same(sign, -1) && c.Call(Fn::round, c.Get(Builtin::image_index)).Equals(0)) ambience::DestroySelf(c);
}

void ObjetoTransicao_DrawGUI(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oObjetoTransicao_Draw_64, self, other);
    c.Line(1);
    const int32_t sprite = static_cast<int32_t>(c.Get(Builtin::sprite_index).Real());
    if (!Sprite_Exists(sprite)) return;
    // The index is fractional while the animation plays; 3.9 still draws frame 3.
    const int frame = static_cast<int>(std::trunc(c.Get(Builtin::image_index).Real()));
    SpriteDrawSimple(Sprite_Data(sprite), frame, static_cast<float>(Real(c, Instance::xx)),
                     static_cast<float>(Real(c, Instance::yy)));
}

}  // namespace game
