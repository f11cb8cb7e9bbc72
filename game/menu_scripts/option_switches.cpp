/*
 * Flips the player's options along three paths. Quality and details use a NumberSwitch: Flip
 * inverts the stored number, the script applies it, and Store saves it. The day/night and weather
 * options use FlipAmbience, which goes by a global flag and switches an object on or off. Sound
 * and language have scripts of their own. Flip hands the new value to Store through the instance
 * variable the switch names, so Flip has to run first.
 */
#include "game/menu_scripts/option_switches.h"

#include <string>

#include "game/link/game_code.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menu_scripts/menu_entries.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "runner/object/with_iterator.h"

namespace game {

namespace {

namespace object = game_assets::object;

void Message(const std::string& text) { DebugMessage(Value(text)); }

std::string PausedText(Code& c)
{
    return c.Call(Fn::string, c.Call(Fn::audio_is_paused, c.Global(Global::musica))).Text();
}

// A switch between two on/off options kept as numbers (quality, details):
// the key re-read with default 0, flipped, the frame 1 while off.
struct NumberSwitch {
    const save::Key* key;
    Instance setting;
    Instance frame;
};

// Flips the switch; true when it is now on.
bool Flip(Code& c, const NumberSwitch& s)
{
    {
        // This SaveFile ends with the block, before Store makes its own on the same press.
        save::SaveFile file(c);
        c.Set(s.setting, file.ReadReal(s.key->section, s.key->name, 0));
    }
    // Anything other than 1 counts as off. A stored 1 becomes 0 with frame 1; a stored 0, or a
    // missing key read as 0, becomes 1 with frame 0.
    const bool on = !c.Get(s.setting).Equals(1);
    c.Set(s.setting, on ? 1 : 0);
    c.Set(s.frame, on ? 0 : 1);
    return on;
}

void Store(Code& c, const NumberSwitch& s)
{
    save::SaveFile file(c);
    // Writes what Flip left in the setting, without reading the file again.
    file.Write(*s.key, c.Get(s.setting));
}

// A paused-only switch of an ambience object kept as "true"/"false".
struct AmbienceSwitch {
    // Used for the caller's Code and again for the one made on each ambience instance.
    int codeIndex;
    Global flag;
    int object;
    // Read on the ambience object itself, not on the menu that calls the switch.
    Instance period;
    const save::Key* key;
    const char* offMessage;
    const char* onMessage;
};

void FlipAmbience(CInstance* self, CInstance* other, const AmbienceSwitch& s)
{
    Code c(s.codeIndex, self, other);
    // Leaves before the closing click too, so a press outside the pause is silent.
    if (!c.Global(Global::paused).IsTrue()) return;
    if (c.Global(s.flag).IsTrue()) {
        c.Line(1).Set(s.flag, 0);
        c.Discard(Fn::instance_deactivate_object, s.object);
        // Effects made with the engine's effect functions live apart from instances, so
        // deactivating oClima alone would leave any that exist on screen.
        if (s.object == object::oClima) c.Discard(Fn::effect_clear);
        {
            save::SaveFile file(c);
            file.Write(*s.key, "false");
        }
        Message(s.offMessage);
    } else {
        c.Line(2).Set(s.flag, 1);
        c.Discard(Fn::instance_activate_object, s.object);
        // With gets local copies, so whatever it does with its arguments leaves self and other as
        // they were.
        CInstance* runSelf = self;
        CInstance* runOther = other;
        With(runSelf, runOther, s.object, [&](CInstance* ambience, CInstance* caller) {
            Code on(s.codeIndex, ambience, caller);
            // The period is multiplied by the steps per second to give alarm 0 its count: a
            // room_speed of 60 and a period of 20 set it to 1200 steps.
            on.Set(Builtin::alarm, on.Get(Builtin::room_speed).Real() * on.Get(s.period).Real(), 0);
        });
        {
            save::SaveFile file(c);
            file.Write(*s.key, "true");
        }
        Message(s.onMessage);
    }
    c.Line(3);
    PlayClick(c);
}

}  // namespace

RValue& Script_scr_som(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_som, self, other);
    const Value track = c.Global(Global::musica);
    // clicaSom tells what this press does: 0 turns the sound off, anything else turns it on. Each
    // path leaves the opposite value behind, so repeated presses alternate.
    if (c.Global(Global::clicaSom).Equals(0)) {
        c.Line(1).Set(Global::clicaSom, 1);
        c.Discard(Fn::audio_pause_all);
        c.Set(Global::tocaSom, 0);
        Message("Pause música: " + PausedText(c));
        Message("Parou de tocar música!!");
        save::SaveFile file(c);
        file.Write(save::key::sons, 0);
        // Leaves without PlayClick, which is silent anyway once the music is paused.
        return ReturnZero(result);
    }
    c.Line(2).Set(Global::clicaSom, 0);
    const Value paused = c.Call(Fn::audio_is_paused, track);
    const Value playing = c.Call(Fn::audio_is_playing, track);
    // A paused track reports both 1 and is resumed. One that is not running reports both 0 and is
    // started at priority 10, looped. With paused 0 and playing 1 it is already heard and is left
    // alone.
    if (paused.Equals(1) && playing.Equals(1)) {
        c.Discard(Fn::audio_resume_all);
        Message("Continuou a tocar música!!");
    } else if (paused.Equals(0) && playing.Equals(0)) {
        c.Discard(Fn::audio_play_sound, track, 10, 1);
        // A fade time of 0 puts the gain at 1 at once.
        c.Discard(Fn::audio_sound_gain, track, 1, 0);
        Message("Começou a tocar música!!");
    }
    c.Set(Global::tocaSom, 1);
    Message("Pausa música: " + PausedText(c));
    {
        save::SaveFile file(c);
        file.Write(save::key::sons, 1);
    }
    // Has to follow the resume or start, since PlayClick makes no sound until the music is
    // audible.
    PlayClick(c);
    return ReturnZero(result);
}

RValue& Script_scr_idioma(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_idioma, self, other);
    const Value idioma = c.Global(Global::idioma);
    // An idioma that is neither language gives null: nothing is changed or saved, and only the
    // click remains.
    const char* next = idioma.Is("ingles") ? "portugues" : idioma.Is("portugues") ? "ingles" : nullptr;
    if (next != nullptr) {
        c.Line(1).Set(Global::idioma, next);
        {
            save::SaveFile file(c);
            file.Write(save::key::idioma, next);
        }
        const bool title = c.Call(Fn::room_get_name, c.Get(Builtin::room)).Is("room_title");
        // The global already holds the new language here, and the entry script reads it to choose
        // the sprites. Any room but room_title is taken to show the pause menu.
        RunScript(title ? Script_scr_menu_options_entradas : Script_scr_menu_pause_entradas, c);
        // The string makes this a comparison of text, not of pointers.
        Message(std::string(next) == "portugues" ? "Idioma português selecionado!" : "Idioma inglês selecionado!");
    }
    c.Line(2);
    PlayClick(c);
    return ReturnZero(result);
}

RValue& Script_scr_qualidade(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_qualidade, self, other);
    const NumberSwitch quality{&save::key::filtros, Instance::qualidade, Instance::auxBotaoQualidade};
    c.Line(1);
    const bool on = Flip(c, quality);
    c.Line(2);
    // The arguments are the anti-aliasing level and the vsync switch: on asks for level 2 with
    // vsync, off for neither.
    c.Discard(Fn::display_reset, on ? 2 : 0, on ? 1 : 0);
    c.Discard(Fn::texture_set_interpolation, on ? 1 : 0);
    c.Line(3);
    Store(c, quality);
    PlayClick(c);
    return ReturnZero(result);
}

RValue& Script_scr_efeitos(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_efeitos, self, other);
    const NumberSwitch details{&save::key::detalhes, Instance::efeitos, Instance::auxBotaoDetalhes};
    c.Line(1);
    const bool on = Flip(c, details);
    // The global follows the instance's efeitos, so both hold the same 1 or 0 after a press.
    c.Line(2).Set(Global::detalhes, on ? 1 : 0);
    c.Line(3);
    Store(c, details);
    PlayClick(c);
    return ReturnZero(result);
}

RValue& Script_scr_ciclo_temporal(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    FlipAmbience(self, other,
                 {code::cvl_Script_scr_ciclo_temporal, Global::cicloTemporal, object::oTempo, Instance::dayLength,
                  &save::key::tempo, "Ciclo temporal desligado!", "Ciclo temporal ligado!"});
    return ReturnZero(result);
}

RValue& Script_scr_clima_dinamico(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    FlipAmbience(self, other,
                 {code::cvl_Script_scr_clima_dinamico, Global::particulas, object::oClima, Instance::intervaloClima,
                  &save::key::clima, "Efeitos de clima desligado!", "Efeitos de clima ligado!"});
    return ReturnZero(result);
}

}  // namespace game
