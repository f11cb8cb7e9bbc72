/*
 * Runs one card of the memory game and, through whichever card is turned second, the judging of a
 * pair and the end of the game. A press is latched, the step turns the card and enters its type
 * and id in the shared match table, and the second entry settles the pair. A miss waits on alarm 0
 * to turn both cards back; a win or a loss waits on alarm 1 to go to the map. The globals
 * can_select and selectionNumber are shared by all cards, and selection stays locked while an
 * alarm is pending.
 */
#include "game/inventory/memory_card.h"

#include <cmath>

#include "game/inventory/items.h"
#include "game/inventory/memory_game.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menus/menu_machine.h"
#include "game/progress/fader.h"
#include "game/progress/play_time.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "game/link/gml_constants.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sound = game_assets::sound;
namespace sprite = game_assets::sprite;

// Stage numbers from 1 up to this one are given a save key in Carta_Alarm1.
constexpr int kBonusStages = 10;

struct Shape {
    int face;
    const char* found;
};
// In the order of kShapes; the item of a pair is its index + 1.
constexpr Shape kFaces[6] = {
    {sprite::sQuadrado, "Encontrou os quadrados"},   {sprite::sCirculo, "Encontrou os circulos"},
    {sprite::sTriangulo, "Encontrou os triangulos"}, {sprite::sHexagono, "Encontrou os hexagonos"},
    {sprite::sPentagono, "Encontrou os pentagonos"}, {sprite::sRetangulo, "Encontrou os retangulos"},
};

// The shape's place in the table, or -1 for a word that is none.
int ShapeOf(const Value& type)
{
    for (int n = 0; n < 6; ++n) {
        if (type.Is(kShapes[n])) return n;
    }
    return -1;
}

void PlayIfAudible(Code& c, int sound)
{
    // Sound effects follow the same test as the music and are silent with it.
    if (MusicAudible(c)) c.Discard(Fn::audio_play_sound, sound, 0, 0);
}

// The end of the game: the music fades and the ending sound plays.
void EndingSound(Code& c, int sound)
{
    if (!MusicAudible(c)) return;
    c.Discard(Fn::audio_sound_gain, c.Global(Global::musica), 0, 1000);
    c.Discard(Fn::audio_play_sound, sound, 0, 0);
}

void FaceDown(const Code& c, const Value& id)
{
    // A table entry that holds no instance id is ignored; a small number would be taken for an
    // object index and could turn some other instance.
    if (!id.IsNumber() || id.Real() < kFirstInstanceId - kEpsilon) return;
    if (CInstance* card = Instance_FindNth(c.Self(), c.Other(), static_cast<int32_t>(id.Real()), 0))
        SetOn(card, Instance::flipped, 0);
}

void Won(Code& c)
{
    EndingSound(c, sound::xLevelSuccess);
    // Set on this card alone, so the banner is drawn once, by the card that completed the last
    // pair.
    c.Set(Instance::mostraFim, 1);
    c.Set(Global::can_select, 0);
    // Alarms count steps, so this is five seconds: 300 steps at a room speed of 60.
    c.Set(Builtin::alarm, c.Get(Builtin::room_speed).Real() * 5, 1);
    c.Set(Global::contaTempo, 0);
    CInstance* clock = Instance_FindNth(c.Self(), c.Other(), object::oClock, 0);
    c.Set(Global::tempoAuxiliar, clock != nullptr ? GetOn(clock, Instance::levelTime) : Value(0));
    const std::string room = c.Call(Fn::room_get_name, c.Get(Builtin::room)).Text();
    c.Set(Instance::melhorTempoFase, save::SaveFile(c).ReadReal(save::kTempo, room.c_str(), 0));
    // The lower time wins; 0 is no record.
    const Value best = c.Get(Instance::melhorTempoFase);
    const double now = c.Global(Global::tempoAuxiliar).Real();
    // With a best of 30 and a time of 35 the 30 is kept; with a best of 40 the 35 replaces it. A
    // stored 0 fails the first test, so a first win is recorded whatever its time.
    const bool kept = !best.Equals(0) && best.Real() < now - kEpsilon;
    c.Set(Instance::salvaTempoFase, kept ? best : c.Global(Global::tempoAuxiliar));
    PlayTimeHost host;
    // The callback refers to c and room by reference, so it may be used only while this function
    // is running.
    host.keys = [&c, &room](save::SaveFile& file) {
        file.WriteReal(save::kTempo, room.c_str(), c.Get(Instance::salvaTempoFase).Real());
    };
    PlayTimeRecord(c, host);
}

void Lost(Code& c)
{
    EndingSound(c, sound::xGameOver);
    c.Set(Global::can_select, 0);
    // The same alarm as after a win, here after seven seconds.
    c.Set(Builtin::alarm, c.Get(Builtin::room_speed).Real() * 7, 1);
    c.Set(Global::contaTempo, 0);
    PlayTimeRecord(c);
}

void Settle(Code& c)
{
    // Locks the other cards before anything is judged. A match unlocks them at once, a miss
    // through alarm 0, and the end of the game not at all.
    c.Set(Global::can_select, 0);
    const Value first = MatchAt(0, 0), second = MatchAt(1, 0);
    if (first.IsString() && second.IsString() && first.Text() == second.Text()) {
        c.Set(Global::selectionNumber, 0);
        ResetMatch();
        // Must stay ahead of the call to Won below, which locks selection again; the other way
        // round, cards could still be turned after the last pair.
        c.Set(Global::can_select, 1);
        const int shape = ShapeOf(c.Get(Instance::type));
        if (shape >= 0) {
            Value item(shape + 1);
            RValue result = RValue_MakeKind(KIND_UNDEFINED);
            // The argument points into item, so item has to outlive the call. The result is not
            // needed but still has to be released.
            RValue* args[] = {&item.Raw()};
            Script_scr_itempickup(c.Self(), c.Other(), result, 1, args);
            RValue_Release(&result);
            DebugMessage(kFaces[shape].found);
        }
        c.Set(Global::memoryCount, c.Global(Global::memoryCount).Real() + 1);
        if (!c.Global(Global::memoryCount).Equals(c.Global(Global::memoryTotal).Real()))
            PlayIfAudible(c, sound::xPowerup);
        else
            Won(c);
        return;
    }
    c.Set(Global::flipAttempts, c.Global(Global::flipAttempts).Real() - 1);
    // The attempt is taken off first, so a miss with 1 left gives 0 and loses, while one with 3
    // left gives 2 and goes on.
    if (c.Global(Global::flipAttempts).Real() <= kEpsilon) {
        Lost(c);
    } else {
        PlayIfAudible(c, sound::xDamage);
        // Leaves both cards face up for one second, as room_speed is the number of steps in a
        // second.
        c.Set(Builtin::alarm, c.Get(Builtin::room_speed), 0);
    }
}

}  // namespace

void Carta_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCarta_Create_0, self, other);
    c.Line(1).Set(Instance::type, "null");
    c.Set(Instance::flipped, 0);
    c.Set(Instance::mostraFim, 0);
    c.Set(Instance::incremento, 0);
    c.Line(2).Set(Instance::posicaoFimX, c.Get(Builtin::view_wview, 0).Real() / 2);
    c.Set(Instance::posicaoFimY, c.Get(Builtin::view_hview, 0).Real() / 2 - Real(c, Instance::incremento));
    c.Line(3).Set(Instance::alphaFim, 1);
    c.Set(Instance::quadro, 0);
    // The banner animation runs through frames 0 to 59 and starts again.
    c.Set(Instance::quadroMax, 59);
    c.Set(Instance::clicado, 0);
}

void Carta_LeftPressed(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCarta_Mouse_4, self, other);
    c.Line(1).Set(Instance::clicado, 1);
}

void Carta_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCarta_Step_0, self, other);
    if (!c.Get(Instance::clicado).IsTrue()) return;
    c.Line(1);
    // A card already face up is refused, so it cannot be paired with itself by a second press.
    if (c.Global(Global::can_select).Equals(1) && c.Get(Instance::flipped).Equals(0)) {
        c.Set(Instance::flipped, 1);
        c.Set(Global::selectionNumber, c.Global(Global::selectionNumber).Real() + 1);
        const int n = static_cast<int>(std::lround(c.Global(Global::selectionNumber).Real()));
        // Row n - 1 is the order of turning, column 0 holds the type that Settle compares, and
        // column 1 the id that alarm 0 needs to turn the card back.
        SetMatchAt(n - 1, 0, c.Get(Instance::type));
        SetMatchAt(n - 1, 1, self->m_id);
        c.Line(2);
        if (n == 2) Settle(c);
    }
    // Cleared even when the press was refused; otherwise a press made during the wait would turn
    // the card once selection opens again.
    c.Line(3).Set(Instance::clicado, 0);
}

void Carta_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCarta_Alarm_0, self, other);
    c.Line(1);
    // Runs on the second card but turns both through the ids in the table, so it has to come
    // before ResetMatch.
    FaceDown(c, MatchAt(0, 1));
    FaceDown(c, MatchAt(1, 1));
    c.Line(2).Set(Global::selectionNumber, 0);
    ResetMatch();
    c.Set(Global::can_select, 1);
    c.Set(Instance::clicado, 0);
}

void Carta_Alarm1(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCarta_Alarm_1, self, other);
    c.Line(1);
    const Value stage = c.Global(Global::faseBonus);
    const double number = stage.IsNumber() ? stage.Real() : 0;
    // Accepts whole numbers from 1 to 10: 3 passes, while 0, 2.5 and 11 do not. The return to the
    // map happens in either case.
    const bool known = number >= 1 - kEpsilon && number <= kBonusStages + kEpsilon &&
        std::fabs(number - std::round(number)) <= kEpsilon;
    c.Set(Instance::salvaFaseBonus, known ? save::BonusStageKey(static_cast<int>(std::lround(number))) : "");
    c.Line(2);
    // A stage the map never names has no key to mark.
    if (known)
        save::SaveFile(c).WriteReal(save::kLevels, c.Get(Instance::salvaFaseBonus).Text().c_str(), save::kFinished);
    c.Line(3).Set(Global::paused, 0);
    c.Line(4);
    RequestRoomChange(c, room::room_map1);
}

void Carta_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCarta_Draw_0, self, other);
    c.Line(1);
    const int shape = ShapeOf(c.Get(Instance::type));
    const bool up = c.Get(Instance::flipped).Equals(1);
    // A face-up card whose type is not in the table still shows its back, since index -1 must not
    // reach kFaces.
    c.Set(Instance::sprite, up && shape >= 0 ? kFaces[shape].face : sprite::sVerso);
    c.Line(2);
    menu::DrawSprite(static_cast<int>(Real(c, Instance::sprite)), 0, X(c), Y(c));
}

void Carta_DrawGUI(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCarta_Draw_64, self, other);
    // Ends the banner once it has faded out: at 0.003 a draw, alpha drops below zero after 334
    // draws.
    if (!c.Get(Instance::mostraFim).IsTrue() || Real(c, Instance::alphaFim) < -kEpsilon) return;
    c.Line(1);
    GR_Draw_SetAlpha(static_cast<float>(Real(c, Instance::alphaFim)));
    c.Line(2);
    const Value idioma = c.Global(Global::idioma);
    const int frame = static_cast<int>(std::floor(Real(c, Instance::quadro)));
    const double x = Real(c, Instance::posicaoFimX), y = Real(c, Instance::posicaoFimY) - 32;
    if (idioma.Is("ingles")) menu::DrawSprite(sprite::sTextYouDidIt, frame, x, y);
    if (idioma.Is("portugues")) menu::DrawSprite(sprite::sTextParabens, frame, x, y);
    c.Line(3);
    GR_Draw_SetAlpha(1.0f);
    c.Line(4);
    const double quadro = Real(c, Instance::quadro);
    c.Set(Instance::quadro, quadro < Real(c, Instance::quadroMax) - kEpsilon ? quadro + 1 : 0);
    // Lifts the banner by 0.06 a draw, about 20 pixels over the whole fade. The position is worked
    // out anew from the view centre, so the rise comes from incremento alone.
    c.Line(5).Set(Instance::incremento, Real(c, Instance::incremento) + 0.06);
    c.Set(Instance::posicaoFimX, c.Get(Builtin::view_wview, 0).Real() / 2);
    c.Set(Instance::posicaoFimY, c.Get(Builtin::view_hview, 0).Real() / 2 - Real(c, Instance::incremento));
    c.Line(6).Set(Instance::alphaFim, Real(c, Instance::alphaFim) - 0.003);
}

}  // namespace game
