/*
 * Turns the entry number a menu instance holds in mpos into an action, through a switch or a small
 * table in each menu's script. Entry() makes mpos a usable index or -1, and the actions run
 * through the shared helpers: PlayClick for the sound, TransitionTo for a room change, RunScript
 * for another script. The menus are linked by global flags rather than by calls: one script raises
 * a flag such as confirmaSaida, options or comoJogar, and another later tests or clears it.
 */
#include "game/menu_scripts/menu_actions.h"

#include <cmath>

#include "game/link/game_code.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menu_scripts/option_switches.h"
#include "game/progress/continue_reset.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"
#include "runner/object/with_iterator.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;

// The entry number: mpos truncated toward zero, -1 for no number.
int Entry(const Code& c)
{
    const Value mpos = c.Get(Instance::mpos);
    if (!mpos.IsNumber()) return -1;
    const double whole = std::trunc(mpos.Real());
    // 2.9 gives 2 and -0.5 gives 0, while -1 and 101 both give -1. The range test comes before the
    // cast, so a huge number never reaches the int conversion.
    return whole < 0 || whole > 100 ? -1 : static_cast<int>(whole);
}

// A dialog or screen object at the centre of view 0, unless one exists.
void OpenAtViewCentre(Code& c, int dialog)
{
    // A second press while the object exists creates nothing, so two copies never lie on top of
    // each other.
    if (Instance_Exists(c.Self(), c.Other(), dialog)) return;
    Command_Create(dialog, static_cast<float>(c.Get(Builtin::view_wview, 0).Real() / 2),
                   static_cast<float>(c.Get(Builtin::view_hview, 0).Real() / 2));
}

// A confirmation dialog opened by the title menu: not while the options
// menu is open, and not even the click then.
void OpenConfirmation(Code& c, Global flag, int dialog)
{
    if (c.Global(Global::options).IsTrue()) return;
    PlayClick(c);
    // The flag has to be raised along with the dialog, because the dialog's script returns at once
    // while its flag is not set.
    c.Set(flag, 1);
    OpenAtViewCentre(c, dialog);
}

// Signed in to the mobile achievement service: show, else sign in.
void ShowOrLogin(Code& c, Fn show)
{
    if (c.Call(Fn::achievement_login_status).IsTrue())
        c.Discard(show);
    else
        c.Discard(Fn::achievement_login);
    PlayClick(c);
}

}  // namespace

RValue& Script_scr_menu_principal(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_menu_principal, self, other);
    enum Action { kStart, kRestart, kOptions, kQuit, kSocial, kNone };
    // The two tables differ by the restart entry, which shifts what follows: entry 1 is kRestart
    // in a game under way but kOptions in a new one, and kSocial is 4 or 3. The order has to match
    // kUnderWay and kNewGame in menu_entries.cpp, with the social button last.
    static constexpr Action kUnderWay[] = {kStart, kRestart, kOptions, kQuit, kSocial};
    static constexpr Action kNewGame[] = {kStart, kOptions, kQuit, kSocial};
    // True from continuando 1 upward, with kEpsilon of slack just below 1.
    // Script_scr_menu_principal_entradas makes the same test, and the two must agree or a button
    // would run its neighbour's action.
    const bool underWay = c.Get(Instance::continuando).Real() - 1 >= -kEpsilon;
    const int entry = Entry(c);
    Action action = kNone;
    // The bounds are the table lengths, 5 here and 4 below; the -1 for an unusable mpos fails both
    // tests and leaves kNone.
    if (underWay && entry >= 0 && entry < 5) action = kUnderWay[entry];
    if (!underWay && entry >= 0 && entry < 4) action = kNewGame[entry];
    switch (action) {
    case kStart:
        c.Line(1);
        RunScript(Script_scr_inicia, c);
        break;
    case kRestart:
        c.Line(2);
        OpenConfirmation(c, Global::confirmaRecomeco, object::oMenuConfirmaRecomeco);
        break;
    case kOptions:
        c.Line(3).Set(Global::options, 1);
        PlayClick(c);
        break;
    case kQuit:
        c.Line(4);
        OpenConfirmation(c, Global::confirmaSaida, object::oMenuConfirmaSaida);
        break;
    case kSocial:
        c.Line(5);
        PlayClick(c);
        c.Discard(Fn::url_open, kSocialPage);
        break;
    case kNone:
        break;
    }
    return ReturnZero(result);
}

RValue& Script_scr_menu_options(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_menu_options, self, other);
    // The cases follow kOptions and then kOptionsMobile in menu_entries.cpp: 0 to 6 are the common
    // rows, 7 and 8 the rows added on mobile.
    switch (Entry(c)) {
    case 0:
        c.Line(1);
        RunScript(Script_scr_qualidade, c);
        break;
    case 1:
        c.Line(2);
        RunScript(Script_scr_efeitos, c);
        break;
    case 2: {
        // One press always turns audible music off and silent music on.
        c.Line(3);
        // Script_scr_som pauses when clicaSom is 0 and otherwise resumes or starts the track, so
        // the flag is first set from what is really heard. Audible music gives clicaSom 0 and
        // tocaSom 1, and the script then pauses and turns tocaSom to 0.
        const bool audible = MusicAudible(c);
        c.Set(Global::clicaSom, audible ? 0 : 1);
        c.Set(Global::tocaSom, audible ? 1 : 0);
        RunScript(Script_scr_som, c);
        break;
    }
    case 3:
        c.Line(4);
        RunScript(Script_scr_idioma, c);
        break;
    case 4:
        // The cursor goes back to entry 0, so the menu is not left standing on its back entry,
        // number 4.
        c.Line(5).Set(Instance::mpos, 0);
        c.Set(Global::options, 0);
        PlayClick(c);
        break;
    case 5:
        c.Line(6);
        PlayClick(c);
        // Script_scr_menu_creditos sets paused back to 1 when it returns to the title.
        c.Set(Global::paused, 0);
        c.Set(Global::controles, 1);
        TransitionTo(c, room::room_credits);
        break;
    case 6:
        // Script_scr_menu_como_jogar clears this flag when the help is closed.
        c.Line(7).Set(Global::comoJogar, 1);
        OpenAtViewCentre(c, object::oTelaAjuda);
        PlayClick(c);
        break;
    case 7:
        c.Line(8);
        ShowOrLogin(c, Fn::achievement_show_leaderboards);
        break;
    case 8:
        c.Line(9);
        ShowOrLogin(c, Fn::achievement_show_achievements);
        break;
    default:
        break;
    }
    return ReturnZero(result);
}

RValue& Script_scr_menu_confirma_saida(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_menu_confirma_saida, self, other);
    if (!c.Global(Global::confirmaSaida).IsTrue()) return ReturnZero(result);
    switch (Entry(c)) {
    case 0:
        // Backing out clears only the flag. From then on the guard above stops this script until
        // the flag is raised again.
        c.Line(1).Set(Global::confirmaSaida, 0);
        PlayClick(c);
        break;
    case 1:
        c.Line(2);
        PlayClick(c);
        Command_EndGame();
        break;
    case 2:
        c.Line(3);
        PlayClick(c);
        // Set before the event is sent, because the event reads it back as its value and so
        // carries 1.
        c.Set(Instance::mClicouAvaliarGame, 1);
        c.Discard(Fn::GoogleAnalytics_SendEventExt, "ui_action", "clicou_avaliar_game", "extended",
                  c.Get(Instance::mClicouAvaliarGame));
        {
            // The block ends the SaveFile's life before the store page is opened.
            save::SaveFile file(c);
            file.WriteString(save::kPreferencias, "qualificacao", "true");
        }
        c.Discard(Fn::url_open, kStorePage);
        c.Set(Instance::obrigado, 1);
        break;
    default:
        break;
    }
    return ReturnZero(result);
}

RValue& Script_scr_menu_confirma_recomeco(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_menu_confirma_recomeco, self, other);
    if (!c.Global(Global::confirmaRecomeco).IsTrue()) return ReturnZero(result);
    switch (Entry(c)) {
    case 0:
        c.Line(1).Set(Global::confirmaRecomeco, 0);
        PlayClick(c);
        break;
    case 1:
        c.Line(2);
        RunScript(Script_scr_recomeca, c);
        break;
    default:
        break;
    }
    return ReturnZero(result);
}

RValue& Script_scr_menu_dificuldade(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_menu_dificuldade, self, other);
    struct Choice {
        const char* mode;
        const char* message;
    };
    static constexpr Choice kChoices[] = {{"normal", "Modo Normal Selecionado!"}, {"hard", "Modo Hard Selecionado!"}};
    const int entry = Entry(c);
    // Leaves before the table is indexed, so -1 never reaches kChoices, and nothing is saved or
    // clicked for an unlisted entry.
    if (entry != 0 && entry != 1) return ReturnZero(result);
    const Choice& choice = kChoices[entry];
    c.Line(1 + entry).Set(Global::modoDificuldade, choice.mode);
    {
        save::SaveFile file(c);
        file.Write(save::key::dificuldade, choice.mode);
    }
    DebugMessage(choice.message);
    PlayClick(c);
    TransitionTo(c, room::room_story);
    return ReturnZero(result);
}

RValue& Script_scr_menu_creditos(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_menu_creditos, self, other);
    c.Line(1);
    // Comes before the entry test, so the click sounds for an unlisted entry as well.
    PlayClick(c);
    if (Entry(c) != 0) return ReturnZero(result);
    // The name is taken before the change to the title is requested, so roomAnterior holds the
    // room being left.
    c.Line(2).Set(Global::roomAnterior, c.Call(Fn::room_get_name, c.Get(Builtin::room)));
    TransitionTo(c, room::room_title);
    // Both branches leave paused at 1; they differ in whether the title's options menu is open.
    if (c.Global(Global::finishGame).IsTrue()) {
        c.Line(3).Set(Global::options, 0);
        c.Set(Global::paused, 1);
    } else {
        // The title comes back with its options menu open and taking input.
        c.Line(4).Set(Global::options, 1);
        c.Set(Global::paused, 1);
        CInstance* runSelf = self;
        CInstance* runOther = other;
        With(runSelf, runOther, object::oMenuOptions,
             [](CInstance* options, CInstance*) { SetOn(options, Instance::liberaMenu, 1); });
    }
    return ReturnZero(result);
}

RValue& Script_scr_menu_como_jogar(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_menu_como_jogar, self, other);
    c.Line(1);
    PlayClick(c);
    if (Entry(c) == 0) {
        c.Line(2).Set(Global::comoJogar, 0);
        // The key in key_fecha is deleted only on closing, so an unlisted entry leaves it working.
        c.Discard(Fn::virtual_key_delete, c.Get(Instance::key_fecha));
    }
    return ReturnZero(result);
}

RValue& Script_scr_exit_game(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_exit_game, self, other);
    const Value idioma = c.Global(Global::idioma);
    // The question exists in two languages. With any other idioma it stays null, so no dialog is
    // shown and the game does not end.
    const char* question = idioma.Is("ingles") ? "Do you really want to exit?"
        : idioma.Is("portugues")               ? "Você deseja realmente sair?"
                                               : nullptr;
    if (question != nullptr && c.Line(1).Call(Fn::show_question, question).IsTrue()) Command_EndGame();
    return ReturnZero(result);
}

}  // namespace game
