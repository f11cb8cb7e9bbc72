/*
 * Starts, continues or wipes a playthrough. Starting loads the saved ambience texts and the level
 * progress, turns them into global flags and fades to the map or to the difficulty choice.
 * Restarting and game over share one wipe of save file, lives, hearts and checkpoint, then part
 * ways: the first fades to the difficulty choice, the second puts up the game over object. Values
 * pass between the steps through variables of the calling instance.
 */
#include "game/progress/continue_reset.h"

#include "game/link/game_code.h"
#include "game/menu_scripts/menu_common.h"
#include "game/progress/fader.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;

// The fader of these scripts keeps its destination in its own targetRoom.
void FadeTo(Code& c, int destination)
{
    CInstance* fader = RequestRoomChange(c, destination);
    c.Set(Instance::i, fader != nullptr ? fader->m_id : -1);
    if (fader != nullptr) SetOn(fader, Instance::targetRoom, destination);
}

void EnsureAmbience(Code& c)
{
    // Creating these only when absent keeps a repeated start or reset from stacking a second copy.
    for (const int ambience : {object::oTempo, object::oClima}) {
        if (!Instance_Exists(c.Self(), c.Other(), ambience)) Command_Create(ambience, 0, 0);
    }
}

bool IsTrueText(const Value& text) { return text.Is("true"); }

// Steps 2 to 9 of the reset, shared with the game over.
void WipeProgress(Code& c)
{
    c.Line(2);
    save::RewriteKeptKeys(c);
    c.Line(6).Set(Builtin::lives, 2);
    c.Set(Global::maxHearts, 2);
    // Both texts come from the calling instance, so they must be set by the time this line runs.
    // Any text other than "true" turns the effect off.
    c.Line(7).Set(Global::cicloTemporal, IsTrueText(c.Get(Instance::tempoSalvo)) ? 1 : 0);
    c.Set(Global::particulas, IsTrueText(c.Get(Instance::climaSalvo)) ? 1 : 0);
    c.Line(8);
    EnsureAmbience(c);
    c.Line(9).Set(Global::paused, 0);
    c.Set(Global::checkpoint, -4);
    c.Set(Global::checkpointR, 0);
    c.Set(Global::checkpointX, 0);
    c.Set(Global::checkpointY, 0);
}

}  // namespace

RValue& Script_scr_inicia(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_inicia, self, other);
    if (!c.Global(Global::passaTela).IsTrue()) return ReturnZero(result);
    c.Line(2).Set(Global::paused, 0);
    {
        c.Line(3);
        // The inner block destroys this SaveFile before the loop below opens another one, so the
        // two are not open at once.
        save::SaveFile file(c);
        c.Set(Instance::tempoSalvo, file.ReadString(save::key::tempo));
        c.Set(Instance::climaSalvo, file.ReadString(save::key::clima));
        c.Set(Instance::continuandoJogo, file.ReadReal(save::kLevels, save::LevelKey(2).c_str(), 0));
    }
    struct Ambience {
        Instance saved;
        Global flag;
        const save::Key* key;
    };
    const Ambience ambiences[] = {{Instance::tempoSalvo, Global::cicloTemporal, &save::key::tempo},
                                  {Instance::climaSalvo, Global::particulas, &save::key::clima}};
    c.Line(4);
    for (const Ambience& a : ambiences) {
        if (IsTrueText(c.Get(a.saved))) {
            c.Set(a.flag, 1);
        } else {
            c.Set(a.flag, 0);
            // Writing "false" back gives the key a definite value even when it was missing or held
            // some other text.
            save::SaveFile file(c);
            file.Write(*a.key, "false");
        }
    }
    c.Line(6);
    EnsureAmbience(c);
    c.Line(7).Set(Instance::mundoAtual, room::room_map1);
    c.Line(8);
    DebugMessage("Abriu level 1!");
    c.Line(9);
    PlayClick(c);
    c.Line(10);
    // The entry for level 2 tells whether a game is under way: a stored 1 gives 0 and leads to the
    // map, while 0 gives -1 and leads to the difficulty choice.
    const bool underWay = c.Get(Instance::continuandoJogo).Real() - 1 >= -kEpsilon;
    FadeTo(c, underWay ? static_cast<int>(c.Get(Instance::mundoAtual).Real()) : room::room_difficulty);
    return ReturnZero(result);
}

RValue& Script_scr_recomeca(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_recomeca, self, other);
    if (!c.Global(Global::passaTela).IsTrue()) return ReturnZero(result);
    WipeProgress(c);
    c.Line(10);
    PlayClick(c);
    c.Line(11);
    FadeTo(c, room::room_difficulty);
    return ReturnZero(result);
}

// Unlike the two scripts above, this one does not wait for passaTela, so each call wipes the
// progress again; only the game over object is limited to one.
RValue& Script_scr_game_over(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_game_over, self, other);
    WipeProgress(c);
    c.Line(10);
    if (!Instance_Exists(self, other, object::oGameOver)) Command_Create(object::oGameOver, 0, 0);
    return ReturnZero(result);
}

RValue& Script_scr_questao_recomeca(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_questao_recomeca, self, other);
    const Value idioma = c.Global(Global::idioma);
    const char* question = idioma.Is("ingles")
        ? "Do you really want to restart your progress?#All save data will be lost."
        : idioma.Is("portugues")
        ? "Você realmente deseja reiniciar seu progresso?#Todos seus dados salvos serão perdidos."
        : nullptr;
    // In any other language question is null, so nothing is asked and nothing is reset. After a
    // yes, scr_recomeca still checks passaTela and may return without wiping.
    if (question != nullptr && c.Line(1).Call(Fn::show_question, question).IsTrue()) RunScript(Script_scr_recomeca, c);
    return ReturnZero(result);
}

}  // namespace game
