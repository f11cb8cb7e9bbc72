/*
 * Scrolls the credits picture by moving its instance each step, and loops it by replacing that
 * instance with a new one, whose creation picks the language again.
 */
#include "game/startup/credits.h"

#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"

namespace game {

namespace {

// The picture's height, and its rise per step.
constexpr double kPictureHeight = 960, kRise = 0.3;

}  // namespace

void TextoCreditos_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTextoCreditos_Create_0, self, other);
    // Stopped so that the sub-image chosen below stays.
    c.Line(1).Set(Builtin::image_speed, 0);
    c.Line(2);
    const Value idioma = c.Global(Global::idioma);
    if (idioma.Is("ingles"))
        c.Set(Builtin::image_index, 0);
    else if (idioma.Is("portugues"))
        c.Set(Builtin::image_index, 1);
}

void TextoCreditos_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTextoCreditos_Step_0, self, other);
    const double roomWidth = c.Get(Builtin::room_width).Real();
    c.Line(1).Set(Builtin::x, roomWidth / 2);
    c.Line(2);
    const double y = Y(c);
    // At y -960 the bottom edge is at 0 and does not count as gone yet; the next step, at -960.3,
    // makes the copy.
    if (y + kPictureHeight < 0) {
        Command_Create(game_assets::object::oTextoCreditos, static_cast<float>(roomWidth / 2),
                       static_cast<float>(c.Get(Builtin::room_height).Real() - 300));
        Instance_DestroyTarget(self, other, self->m_id, true);
    } else {
        c.Line(3).Set(Builtin::y, y - kRise);
    }
}

}  // namespace game
