/*
 * Drives four reward icons through one shared Create, Step and Draw, each call given a constant
 * record with that notice's event codes, layout and texts. Create clears escreve, Step lowers the
 * icon and sets escreve once the stop is reached, and Draw writes the text only from then on.
 * Positions are worked out anew from the height of view 0 in each Step and Draw, so the instance
 * stores no layout.
 */
#include "game/enemies/reward_notices.h"

#include "game/link/game_code.h"
#include "game/player/level_common.h"
#include "game/link/gml_constants.h"
#include "runner/draw/sprite_draw.h"
#include "runner/draw/text_layout.h"
#include "runner/graphics/draw_state.h"

namespace game {

namespace {

namespace room = game_assets::room;


// Where a notice stops and where its text sits, as fractions of the view's
// height (the height divided by these), and its two texts.
struct Layout {
    // A divisor, so a larger value stops the icon higher: in a view 480 high, 3 gives y 160 and 4
    // gives y 120.
    double stop;
    // Also a divisor: 2 puts the text at y 240 in that view, 2.4 at y 200.
    double text;
};

// The three codes name the events for Code; the two texts are chosen between at draw time, so a
// language change shows at once.
struct Notice {
    int create, step, draw;
    Layout layout;
    const char* english;
    const char* portuguese;
};

// clang-format off
constexpr Notice kCoracaoExtra{code::cvl_Object_oCoracaoExtra_Create_0, code::cvl_Object_oCoracaoExtra_Step_0,
                               code::cvl_Object_oCoracaoExtra_Draw_0, {3, 2},
                               "Congratulations!#Your energy has been increased by +1 heart",
                               "Parabéns!#Sua energia foi aumentada por +1 coração"};
// In the final room the heroine's notice may share the screen: the heart
// stops higher and writes above it.
constexpr Layout kCoracaoExtraFinal{4, 2.4};
constexpr Notice kNado{code::cvl_Object_oNado_Create_0, code::cvl_Object_oNado_Step_0,
                       code::cvl_Object_oNado_Draw_0, {3, 2},
                       "Congratulations!#You now have the ability to swim",
                       "Parabéns!#Agora você tem a habilidade de nadar"};
constexpr Notice kPuloDuplo{code::cvl_Object_oPuloDuplo_Create_0, code::cvl_Object_oPuloDuplo_Step_0,
                            code::cvl_Object_oPuloDuplo_Draw_0, {3, 2},
                            "Congratulations!#Now you can Double-Jump",
                            "Parabéns!#Agora você pode dar Pulo-Duplo"};
// Both divisors are small, which keeps this notice low: in a view 480 high the icon stops at y 320
// and the text sits near y 414, below the heart's 120 and 200 in the final room.
constexpr Notice kNovoPersonagem{code::cvl_Object_oNovoPersonagem_Create_0, code::cvl_Object_oNovoPersonagem_Step_0,
                                 code::cvl_Object_oNovoPersonagem_Draw_0, {1.5, 1.16},
                                 "Congratulations!#Now you can play as Lila#(Go to the inventory to select her)",
                                 "Parabéns!#Agora você pode jogar com a Lila#(Vá ao inventário para selecioná-la)"};
// clang-format on

double ViewHeight(const Code& c) { return c.Get(Builtin::view_hview, 0).Real(); }

// Recognises the heart notice by its address, so the named constant itself must be passed down by
// reference; a copy would get the ordinary layout even in the final room. The raised layout also
// needs the global player to be 0.
Layout LayoutOf(const Code& c, const Notice& notice)
{
    if (&notice == &kCoracaoExtra && c.Get(Builtin::room).Equals(room::room_level_final) &&
        c.Global(Global::player).Equals(0))
        return kCoracaoExtraFinal;
    return notice.layout;
}

void Create(const Notice& notice, CInstance* self, CInstance* other)
{
    Code c(notice.create, self, other);
    c.Line(1).Set(Builtin::image_speed, 0.3);
    c.Set(Instance::escreve, 0);
}

void Step(const Notice& notice, CInstance* self, CInstance* other)
{
    Code c(notice.step, self, other);
    // Step and Draw both go through LayoutOf, so the icon and its text switch layout together.
    const double stop = ViewHeight(c) / LayoutOf(c, notice).stop;
    const double y = c.Line(1).Get(Builtin::y).Real();
    // The icon moves in steps of 2 and is not clamped, so it can rest just under 2 pixels past the
    // stop: from 159 with a stop of 160 it ends at 161. The text flag is set on the step after
    // arrival, and an icon created below the stop stays put and writes at once.
    if (y - stop < -kEpsilon)
        c.Set(Builtin::y, y + 2);
    else
        c.Line(2).Set(Instance::escreve, 1);
}

void Draw(const Notice& notice, CInstance* self, CInstance* other)
{
    Code c(notice.draw, self, other);
    c.Line(1);
    // Drawn ahead of the flag test, so the icon is visible while it still drops.
    GR_Draw_Self(self);
    const Value escreve = c.Line(2).Get(Instance::escreve);
    // A value that is not a number counts as unset.
    if (!escreve.IsNumber() || !escreve.IsTrue()) return;
    const Value language = c.Global(Global::idioma);
    // Stays null for a language other than these two, which the branch below relies on.
    const char* text = language.Is("ingles") ? notice.english : language.Is("portugues") ? notice.portuguese : nullptr;
    const double x = c.Get(Builtin::view_wview, 0).Real() / 2, y = ViewHeight(c) / LayoutOf(c, notice).text;
    c.Line(3);
    if (text != nullptr) {
        level::FloatingText(c, text, x, y, 1);
    } else {
        // With no text to write, only the font, alignment and alpha are set, and they stay in
        // force for later drawing.
        GR_Text_SetFont(game_assets::font::fItens);
        GR_Text_SetVAlign(kAlignMiddle);
        GR_Text_SetHAlign(kAlignCentre);
        GR_Draw_SetAlpha(1.0f);
    }
}

}  // namespace

// Each event only binds its record to the shared function; a further notice needs its own record
// and three such forwards.
void CoracaoExtra_Create(CInstance* self, CInstance* other) { Create(kCoracaoExtra, self, other); }
void CoracaoExtra_Step(CInstance* self, CInstance* other) { Step(kCoracaoExtra, self, other); }
void CoracaoExtra_Draw(CInstance* self, CInstance* other) { Draw(kCoracaoExtra, self, other); }
void Nado_Create(CInstance* self, CInstance* other) { Create(kNado, self, other); }
void Nado_Step(CInstance* self, CInstance* other) { Step(kNado, self, other); }
void Nado_Draw(CInstance* self, CInstance* other) { Draw(kNado, self, other); }
void PuloDuplo_Create(CInstance* self, CInstance* other) { Create(kPuloDuplo, self, other); }
void PuloDuplo_Step(CInstance* self, CInstance* other) { Step(kPuloDuplo, self, other); }
void PuloDuplo_Draw(CInstance* self, CInstance* other) { Draw(kPuloDuplo, self, other); }
void NovoPersonagem_Create(CInstance* self, CInstance* other) { Create(kNovoPersonagem, self, other); }
void NovoPersonagem_Step(CInstance* self, CInstance* other) { Step(kNovoPersonagem, self, other); }
void NovoPersonagem_Draw(CInstance* self, CInstance* other) { Draw(kNovoPersonagem, self, other); }

}  // namespace game
