/*
 * Covers a room change with a black fade and an optional title card. RequestRoomChange creates the
 * fader and stores targetRoom; DrawGUI then advances everything once per frame, moving fadeAlpha
 * by fadeState: 1 darkens, 0 holds, -1 clears. Alarm 0 sets liberaFadeOut, which permits the
 * switch once the screen is black, and alarm 1 sets liberaMoveText, which sends the card's lines
 * away. The fader must outlive the switch, because it clears the screen in the new room, gives
 * control back and only then destroys itself.
 */
#include "game/progress/fader.h"

#include <algorithm>
#include <string>

#include "game/menu_scripts/menu_common.h"
#include "game/progress/save_file.h"
#include "game/screen/ambience.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/draw_state.h"
#include "runner/draw/text_layout.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"

namespace game {

namespace {

namespace object = game_assets::object;

constexpr int kOsMobile = 4;

bool NameIn(const std::string& name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// The current track is playing and not paused.
void FitGuiToView(Code& c)
{
    c.Discard(Fn::display_set_gui_size, View(c, Builtin::view_wview), View(c, Builtin::view_hview));
}

// ---- the title card -------------------------------------------------------------

namespace room = game_assets::room;
namespace font = game_assets::font;

constexpr double kCardSlide = 20;
// Indexed by world - 1, so its order must follow the world numbers in Card.
constexpr Instance kWorldNames[] = {Instance::mundo1, Instance::mundo2, Instance::mundo3, Instance::mundo4,
                                    Instance::mundo5};

// What the destination shows and whether it holds the switch.
struct Card {
    // kind and hold are independent: the story rooms hold the switch without showing text.
    enum Kind { None, TwoLines, OneLine } kind = None;
    bool hold = false;
    int world = 0;  // 1..5 for a level
    std::string english, portuguese;
    Instance colour = Instance::cor1;
};

// Works from the room's name alone. For room_level23 the world is (23 - 1) / 10 + 1 = 3 and the
// place 23 - 20 = 3, so the card reads "Level 3"; room_level50 gives world 5, place 10, the boss.
// A name that matches nothing returns an empty card that does not hold.
Card CardOf(Code& c, int destination)
{
    Card card;
    const std::string name = c.Call(Fn::room_get_name, destination).Text();
    int level = -1;
    if (name == "room_level0") {
        level = 0;
    } else if (name == "room_level_final") {
        level = 50;
    } else if (name.rfind("room_level", 0) == 0 && name.size() > 10) {
        const std::string number = name.substr(10);
        // Only one or two digits reach stoi, so it can neither throw nor overflow. Other names
        // leave level at -1, and numbers above 50 find no card below.
        if (number.find_first_not_of("0123456789") == std::string::npos && number.size() <= 2)
            level = std::stoi(number);
    }
    if (level == 0) {
        card = Card{Card::TwoLines, true, 1, "Tutorial", "Tutorial"};
    } else if (level >= 1 && level <= 50) {
        const int world = (level - 1) / 10 + 1;
        const int place = level - 10 * (world - 1);
        if (place == 10)
            card = Card{Card::TwoLines, true, world, "Boss", "Chefe"};
        else
            card = Card{Card::TwoLines, true, world, "Level " + std::to_string(place), "Fase " + std::to_string(place)};
    } else if (name == "room_memory" || name == "room_casino") {
        card = Card{Card::OneLine, true, 0, "Bonus Stage!", "Estágio Bônus!", Instance::cor1};
    } else if (name == "room_credits") {
        card = Card{Card::OneLine, true, 0, "Credits", "Créditos", Instance::cor3};
    } else if (name == "room_story" || name == "room_story_final_special") {
        card.hold = true;
    }
    return card;
}

void CardCreate(Code& c)
{
    // The lines mirror each other: the first enters from the left and leaves upwards, the second
    // enters from the right and leaves downwards. Both travel w / 2 + 300 sideways, so they arrive
    // together.
    const double w = View(c, Builtin::view_wview), h = View(c, Builtin::view_hview);
    c.Set(Instance::cor1, 8421376);
    c.Set(Instance::cor2, 16777215);
    c.Set(Instance::cor3, 32896);
    c.Set(Instance::xTexto1Inicial, -300);
    c.Set(Instance::yTexto1Inicial, h / 2 - 50);
    c.Set(Instance::xTexto1Final, w / 2);
    c.Set(Instance::yTexto1Final, -300);
    c.Set(Instance::xTexto2Inicial, w + 300);
    c.Set(Instance::yTexto2Inicial, h / 2);
    c.Set(Instance::xTexto2Final, w / 2);
    c.Set(Instance::yTexto2Final, h + 300);
    c.Set(Instance::xTexto1, c.Get(Instance::xTexto1Inicial));
    c.Set(Instance::yTexto1, c.Get(Instance::yTexto1Inicial));
    c.Set(Instance::xTexto2, c.Get(Instance::xTexto2Inicial));
    c.Set(Instance::yTexto2, c.Get(Instance::yTexto2Inicial));
    const Value language = c.Get(Instance::idiomaSalvo);
    const char* prefix = language.Is("ingles") ? "World " : language.Is("portugues") ? "Mundo " : nullptr;
    // The world names stay unset for any other saved language; CardDraw then puts an empty text in
    // their place.
    if (prefix == nullptr) return;
    for (int n = 0; n < 5; ++n) c.Set(kWorldNames[n], prefix + std::to_string(n + 1));
}

// One line moves towards its end by a slide a frame and then stands on it.
void Slide(Code& c, Instance at, Instance end, double direction)
{
    const double position = Real(c, at), target = Real(c, end);
    // The last slide may overshoot for one frame: with the end at 410, a line at 400 moves to 420,
    // and the next call puts it exactly on 410. That exact landing is what CardSlideIn compares
    // against.
    const bool short_ = direction > 0 ? target - position > kEpsilon : position - target > kEpsilon;
    c.Set(at, short_ ? position + direction * kCardSlide : target);
}

void CardSlideIn(Code& c)
{
    Slide(c, Instance::xTexto1, Instance::xTexto1Final, 1);
    Slide(c, Instance::xTexto2, Instance::xTexto2Final, -1);
    c.Line(3);
    // Alarm 1 is armed again on every frame in which both lines are still moving, so its countdown
    // really starts when they arrive. With tempoEspera at 3 the card rests for two seconds.
    if (!c.Get(Instance::xTexto1).Equals(Real(c, Instance::xTexto1Final)) &&
        !c.Get(Instance::xTexto2).Equals(Real(c, Instance::xTexto2Final)))
        c.Set(Builtin::alarm, c.Get(Builtin::room_speed).Real() * (Real(c, Instance::tempoEspera) - 1), 1);
}

void CardLeave(Code& c)
{
    if (!c.Get(Instance::liberaMoveText).IsTrue()) return;
    Slide(c, Instance::yTexto1, Instance::yTexto1Final, -1);
    Slide(c, Instance::yTexto2, Instance::yTexto2Final, 1);
}

void DrawLine(Code& c, Instance colour, const Value& text, Instance x, Instance y)
{
    GR_Draw_SetColour(static_cast<uint32_t>(Real(c, colour)));
    c.Discard(Fn::draw_text, c.Get(x), c.Get(y), text);
}

void CardDraw(Code& c, int destination)
{
    const Card card = CardOf(c, destination);
    GR_Draw_SetAlpha(static_cast<float>(Real(c, Instance::fadeAlpha)));
    GR_Text_SetFont(font::fMedium);
    GR_Text_SetVAlign(1);
    GR_Text_SetHAlign(1);
    const Value idioma = c.Global(Global::idioma);
    const bool english = idioma.Is("ingles"), portuguese = idioma.Is("portugues");
    if ((english || portuguese) && card.kind == Card::TwoLines) {
        // World names exist only for a saved language of the game's two.
        const Value world = c.Get(kWorldNames[card.world - 1]);
        DrawLine(c, Instance::cor1, world.IsString() ? c.Call(Fn::string, world) : Value(""), Instance::xTexto1,
                 Instance::yTexto1);
        DrawLine(c, Instance::cor2, english ? card.english : card.portuguese, Instance::xTexto2, Instance::yTexto2);
    } else if ((english || portuguese) && card.kind == Card::OneLine) {
        DrawLine(c, card.colour, english ? card.english : card.portuguese, Instance::xTexto1, Instance::yTexto1);
    }
    if (card.hold) {
        // io lets the alarm be armed just once; setting it on every frame would restart the
        // countdown and the switch would never come. The wait of tempoEspera seconds begins with
        // the first card frame, so it includes the fade to black.
        if (c.Get(Instance::io).IsTrue()) {
            c.Set(Builtin::alarm, c.Get(Builtin::room_speed).Real() * Real(c, Instance::tempoEspera), 0);
            c.Set(Instance::io, 0);
        }
    } else {
        c.Set(Builtin::alarm, 1, 0);
    }
    GR_Draw_SetAlpha(1.0f);
}

}  // namespace

CInstance* RequestRoomChange(Code& c, int room)
{
    // targetRoom is written after the fader is made, so Transicao_Create must not rely on it; the
    // card is looked up while drawing instead.
    CInstance* fader = Command_Create(object::oTransicao, 0, 0);
    c.Set(Global::targetRoom, room);
    return fader;
}

void Transicao_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTransicao_Create_0, self, other);
    {
        c.Line(1);
        save::SaveFile file(c);
        c.Set(Instance::idiomaSalvo, file.ReadString(save::key::idioma));
        // A missing key reads as 0. Any other value makes continuando true, and the music is then
        // not faded out below.
        c.Set(Instance::continuando, file.ReadReal(save::kLevels, save::LevelKey(2).c_str(), 0));
    }
    // Stays 0 for the whole transition and returns to 1 when the fader ends.
    c.Line(2).Set(Global::auxCheckpoint, 0);
    c.Line(3).Set(Instance::fadeAlpha, 0);
    c.Set(Instance::fadeState, 1);
    c.Set(Instance::fadeSpeed, 0.03);
    c.Set(Instance::liberaFadeOut, 0);
    c.Set(Instance::liberaMoveText, 0);
    c.Set(Instance::io, 1);
    c.Set(Instance::tempoEspera, 3);
    c.Line(4);
    FitGuiToView(c);
    c.Line(5);
    CardCreate(c);
    c.Line(6);
    if (!NameIn(ambience::RoomName(c), {"room_intro", "room_intro2", "room_idioma", "room_title"}) &&
        !c.Get(Instance::continuando).IsTrue() && MusicAudible(c))
        c.Discard(Fn::audio_sound_gain, c.Global(Global::musica), 0, 1000);
}

void Transicao_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTransicao_Alarm_0, self, other);
    c.Line(1);
    FitGuiToView(c);
    c.Line(2).Set(Instance::liberaFadeOut, 1);
}

void Transicao_Alarm1(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTransicao_Alarm_1, self, other);
    c.Line(1).Set(Instance::liberaMoveText, 1);
}

void Transicao_Draw(CInstance* self, CInstance* other) { Code c(code::cvl_Object_oTransicao_Draw_0, self, other); }

void Transicao_DrawGUI(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTransicao_Draw_64, self, other);
    // The clamp makes the exact tests for 1 and 0 below work: after 33 steps of 0.03 the alpha is
    // about 0.99, and the next step would pass 1.
    c.Line(1).Set(Instance::fadeAlpha,
                  c.Call(Fn::clamp,
                         Real(c, Instance::fadeAlpha) + Real(c, Instance::fadeState) * Real(c, Instance::fadeSpeed), 0,
                         1));
    c.Line(2);
    CardSlideIn(c);
    c.Line(4);
    if (c.Get(Instance::fadeAlpha).Equals(1)) {
        // With no hold the alarm has fired long before full black, so the switch happens at once.
        // Setting fadeState to -1 lowers the alpha on the next frame, which keeps room_goto from
        // running twice.
        if (c.Get(Instance::liberaFadeOut).IsTrue()) {
            c.Discard(Fn::room_goto, c.Global(Global::targetRoom));
            c.Discard(Fn::instance_activate_all);
            c.Set(Instance::fadeState, -1);
        } else {
            c.Set(Instance::fadeState, 0);
            // The argument 1 spares the fader itself, whose alarms must go on counting while
            // everything else is inactive.
            c.Discard(Fn::instance_deactivate_all, 1);
        }
    }
    c.Line(5);
    CardLeave(c);
    c.Line(6);
    if (c.Get(Instance::fadeAlpha).Equals(0) && c.Get(Instance::fadeState).Equals(-1)) {
        c.Set(Global::auxCheckpoint, 1);
        c.Set(Global::controles, 1);
        if (c.Get(Builtin::os_type).Equals(kOsMobile)) c.Discard(Fn::display_mouse_set, -1, -1);
        // Undoes the fade-out started in Create, immediately rather than over time.
        if (!NameIn(ambience::RoomName(c), {"room_intro2", "room_idioma", "room_difficulty"}) && MusicAudible(c))
            c.Discard(Fn::audio_sound_gain, c.Global(Global::musica), 1, 0);
        // The handler carries on after this call, so the remaining lines still run once with alpha
        // 0.
        Instance_DestroyTarget(self, other, self->m_id, true);
    }
    c.Line(7);
    GR_Draw_SetColour(0);
    GR_Draw_SetAlpha(static_cast<float>(Real(c, Instance::fadeAlpha)));
    // The black is drawn before the card, otherwise it would cover the text.
    GR_Draw_Rectangle(0, 0, static_cast<float>(c.Get(Builtin::room_width).Real()),
                      static_cast<float>(c.Get(Builtin::room_height).Real() + 400), false);
    GR_Draw_SetAlpha(1.0f);
    c.Line(8);
    const Value destination = c.Global(Global::targetRoom);
    // The card goes as soon as the new room is current. When a room is restarted the two are equal
    // from the start, so there is no card and the alarm releases the switch without a wait.
    if (!c.Get(Builtin::room).Equals(destination.Real()))
        CardDraw(c, static_cast<int>(destination.Real()));
    else
        c.Set(Builtin::alarm, 1, 0);
}

}  // namespace game
