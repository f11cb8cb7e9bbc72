/*
 * Matches mpos against the entry numbers of a two-row table, and on a match sets the global,
 * stores the choice and then requests the title room. An mpos that equals neither 0 nor 1 changes
 * nothing, and the result is 0 either way.
 */
#include "game/menu_scripts/language_choice.h"

#include "game/link/game_code.h"
#include "game/progress/fader.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "runner/object/instance.h"

namespace game {

RValue& Script_scr_menu_idioma(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_menu_idioma, self, other);
    struct Choice {
        const char* language;
        const char* message;
    };
    static constexpr Choice kChoices[] = {{"ingles", "Idioma inglês selecionado!"},
                                          {"portugues", "Idioma português selecionado!"}};
    const Value mpos = c.Get(Instance::mpos);
    for (int entry = 0; entry < 2; ++entry) {
        if (!mpos.Equals(entry)) continue;
        const Choice& choice = kChoices[entry];
        c.Line(1 + entry * 8).Set(Global::idioma, choice.language);
        {
            save::SaveFile file(c);
            file.Write(save::key::idioma, choice.language);
            file.Write(save::key::idiomaSelecionado, "true");
        }
        DebugMessage(choice.message);
        CInstance* fader = RequestRoomChange(c, game_assets::room::room_title);
        // Without a fader i becomes -4 here, whereas TransitionTo in menu_common.cpp uses -1.
        c.Set(Instance::i, fader != nullptr ? fader->m_id : -4);
        if (fader != nullptr) SetOn(fader, Instance::salaDestino, c.Global(Global::targetRoom));
    }
    RValue_Release(&result);
    result = RValue_MakeReal(0);
    return result;
}

}  // namespace game
