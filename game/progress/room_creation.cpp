/*
 * Uses the temporary creation instance as a scratch pad. The intro reads the three options from
 * the save file into it, then turns them into display settings and globals. The credits run the
 * shared flush first and then send an analytics event. The intro skips that flush and sets
 * limpaTextura to 0 itself, so the flag has a value before later rooms test it.
 */
#include "game/progress/room_creation.h"

#include "game/link/game_code.h"
#include "game/progress/save_file.h"

namespace game {

void Room_CommonRule(Code& c)
{
    c.Line(1);
    if (c.Global(Global::limpaTextura).IsTrue()) c.Discard(Fn::draw_texture_flush);
}

void Room_Intro_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Room_room_intro_Create, self, other);
    {
        // The inner block ends the access, so the save file is closed before the display is reset.
        c.Line(1);
        save::SaveFile file(c);
        c.Line(2).Set(Instance::qualidade,
                      file.ReadReal(save::key::filtros.section, save::key::filtros.name, save::FiltrosDefault(c)));
        c.Line(3).Set(Instance::efeitos, file.ReadReal(save::key::detalhes));
        c.Line(4).Set(Instance::tocaSons, file.ReadReal(save::key::sons));
        c.Line(5);
    }
    c.Line(6).Set(Global::limpaTextura, 0);
    c.Line(7);
    if (c.Get(Instance::qualidade).Equals(1)) {
        c.Discard(Fn::display_reset, 2, 1);
        c.Discard(Fn::texture_set_interpolation, 1);
    } else {
        c.Discard(Fn::display_reset, 0, 0);
        c.Discard(Fn::texture_set_interpolation, 0);
    }
    c.Line(8).Set(Global::detalhes, c.Get(Instance::efeitos).Equals(1) ? 1 : 0);
    c.Line(9);
    // Equality with 1 decides: a stored 0 gives clicaSom 1 and tocaSom 0, and the two globals are
    // always opposites here.
    const bool sound = c.Get(Instance::tocaSons).Equals(1);
    c.Set(Global::clicaSom, sound ? 0 : 1);
    c.Set(Global::tocaSom, sound ? 1 : 0);
}

void Room_Credits_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Room_room_credits_Create, self, other);
    Room_CommonRule(c);
    c.Line(2).Set(Instance::mAssistiuCreditos, 1);
    c.Line(3).Discard(Fn::GoogleAnalytics_SendEventExt, "ui_action", "assistiu_creditos", "extended",
                      c.Get(Instance::mAssistiuCreditos));
}

}  // namespace game
