/*
 * Draws the heads-up display for the level screen controller: one entry for the running counters,
 * one for the banners at the end of a level. Both place their output by the instance's screenLeft,
 * screenTop, screenRight and screenBottom, so those must be worked out earlier in the same Draw
 * GUI event. Loop counters and offsets live in instance variables, and the level-won picture also
 * keeps its position and fade there, advancing them once per draw. Font, alignment, colour and
 * alpha are shared draw state, so a block may rely on what an earlier one has set.
 */
#include "game/screen/hud.h"
#include "game/link/gml_constants.h"

#include <string>

#include "runner/asset/sprite.h"
#include "runner/draw/sprite_draw.h"
#include "runner/draw/text_layout.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance_operations.h"
#include "runner/object/variable_access.h"
#include "runner/script/variable_registry.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sprite = game_assets::sprite;

constexpr uint32_t kTeal = 8421376, kRed = 255;
constexpr int kAlignRight = 2;
constexpr double kStart = 30, kHudStep = 52;
constexpr int kHeartRows = 3, kHeartsPerRow = 5;

void Draw(int spriteIndex, int frame, double x, double y)
{
    SpriteDrawSimple(Sprite_Data(spriteIndex), frame, static_cast<float>(x), static_cast<float>(y));
}

double Element(const Code& c, Instance variable, int index)
{
    RValue v = RValue_MakeKind(KIND_UNDEFINED);
    Variable_GetValue(c.Self(), VARIABLE_ID_BASE + static_cast<int>(variable), index, &v);
    return Value::Adopt(v).Real();
}

bool BossRoom(const Code& c)
{
    const Value here = c.Get(Builtin::room);
    for (int boss : {room::room_level10, room::room_level20, room::room_level30, room::room_level40,
                     room::room_level_final}) {
        if (here.Equals(boss)) return true;
    }
    return false;
}

// One text of the language, or null with any other language.
const char* Text(const Code& c, const char* english, const char* portuguese)
{
    const Value language = c.Global(Global::idioma);
    return language.Is("ingles") ? english : language.Is("portugues") ? portuguese : nullptr;
}

// A row of hearts of one kind: count of them, each in its row of five (up to
// three rows; the offset starts again at each row), the offset and counter
// kept in the controller's variables as the game keeps them.
void HeartRow(Code& c, double count, int frame, Instance offset, Instance step, Instance counter)
{
    c.Set(offset, kStart);
    c.Set(step, kHudStep);
    const double left = Real(c, Instance::screenLeft), top = Real(c, Instance::screenTop);
    // The loop runs on the instance variable itself, so that variable ends at the first whole
    // number not below count. With count 7, hearts 0 to 4 go at offsets 30, 82, 134, 186 and 238
    // in row 0, then heart 5 resets the offset to 30 and lands 60 pixels lower.
    for (c.Set(counter, 0); Less(Real(c, counter), count); c.Set(counter, Real(c, counter) + 1)) {
        const int n = static_cast<int>(Real(c, counter));
        const int row = n / kHeartsPerRow;
        if (row >= kHeartRows) continue;
        if (n > 0 && n % kHeartsPerRow == 0) c.Set(offset, kStart);
        Draw(sprite::sLife, frame, left + Real(c, offset), top + 5 + 60 * row);
        c.Set(offset, Real(c, offset) + Real(c, step));
    }
}

// The level's three special-coin slots, frame 1 for each taken.
void SpecialCoinSlots(Code& c)
{
    c.Set(Instance::espacosMoeda, kStart);
    c.Set(Instance::intervaloMoeda, kHudStep);
    const double left = Real(c, Instance::screenLeft), top = Real(c, Instance::screenTop);
    for (c.Set(Instance::j, 0); Less(Real(c, Instance::j), 3); c.Set(Instance::j, Real(c, Instance::j) + 1)) {
        const int slot = static_cast<int>(Real(c, Instance::j));
        Draw(sprite::sHUDMoedasEspeciais, static_cast<int>(Element(c, Instance::pegouMoeda, slot)),
             left + Real(c, Instance::espacosMoeda), top + 75);
        c.Set(Instance::espacosMoeda, Real(c, Instance::espacosMoeda) + Real(c, Instance::intervaloMoeda));
    }
}

// Black at 0.3 three pixels right and down, then white at full alpha.
void ShadowedText(Code& c, double x, double y, const std::string& text)
{
    GR_Draw_SetAlpha(0.3f);
    GR_Draw_SetColour(kBlack);
    c.Discard(Fn::draw_text, x + 3, y + 3, text);
    // Alpha must go back to 1 before the second pass, and it stays so for whatever is drawn next,
    // as does the white colour.
    GR_Draw_SetAlpha(1.0f);
    GR_Draw_SetColour(kDrawWhite);
    c.Discard(Fn::draw_text, x, y, text);
}

void TitleBar(Code& c, uint32_t colour, const char* english, const char* portuguese, bool coins)
{
    GR_Draw_SetAlpha(1.0f);
    GR_Draw_SetColour(colour);
    const double left = Real(c, Instance::screenLeft), top = Real(c, Instance::screenTop);
    const double right = Real(c, Instance::screenRight);
    const double fill = colour;
    c.Discard(Fn::draw_rectangle_colour, left, top, right, top + 70, fill, fill, fill, fill, false);
    if (coins && !BossRoom(c)) SpecialCoinSlots(c);
    GR_Text_SetFont(game_assets::font::fSmall);
    GR_Text_SetVAlign(kAlignTop);
    GR_Text_SetHAlign(kAlignCentre);
    if (const char* title = Text(c, english, portuguese)) ShadowedText(c, right / 2, top + 15, title);
}

}  // namespace

void DrawHudCounters(Code& c)
{
    c.Line(20);
    // Containers come first and full hearts over them: both rows start at the same offset, so the
    // reverse order would put the containers on top. With maxHearts 5 and lives 3, the last two
    // places still show the container frame.
    HeartRow(c, c.Global(Global::maxHearts).Real(), 1, Instance::espacosMax, Instance::intervaloMax, Instance::k);
    HeartRow(c, c.Get(Builtin::lives).Real(), 0, Instance::espacos, Instance::intervalo, Instance::i);
    c.Line(21);
    if (!BossRoom(c)) SpecialCoinSlots(c);
    c.Line(22);
    GR_Text_SetFont(game_assets::font::fSmall);
    GR_Text_SetVAlign(kAlignTop);
    const double top = Real(c, Instance::screenTop), right = Real(c, Instance::screenRight);
    GR_Text_SetHAlign(kAlignCentre);
    // highscore_value(1) is the top entry of the runner's score table. With another language there
    // is no label, and the score is left out as well.
    if (const char* label = Text(c, "Score: ", "Pontos: "))
        ShadowedText(c, right / 2, top + 15, label + c.Call(Fn::string, c.Call(Fn::highscore_value, 1)).Text());
    c.Line(23);
    // Only the horizontal alignment changes; font and vertical alignment carry over from the score
    // block. Right alignment makes a longer total grow to the left from 30 pixels inside the edge.
    GR_Text_SetHAlign(kAlignRight);
    if (const char* label = Text(c, "Coins: ", "Moedas: "))
        ShadowedText(c, right - 30, top + 15, label + c.Call(Fn::string, c.Global(Global::moedas)).Text());
}

void DrawLevelEndBanners(Code& c)
{
    c.Line(30);
    // The picture shows until alphaFim falls below 0: from 1 at 0.003 a draw that takes about 333
    // draws, in which incremento grows by about 20 pixels.
    if (c.Global(Global::ganhou).IsTrue() && !Less(Real(c, Instance::alphaFim), 0)) {
        GR_Draw_SetAlpha(static_cast<float>(Real(c, Instance::alphaFim)));
        const Value language = c.Global(Global::idioma);
        const int picture = language.Is("ingles") ? sprite::sTextYouDidIt
            : language.Is("portugues")            ? sprite::sTextParabens
                                                  : -1;
        if (picture >= 0) {
            Draw(picture, static_cast<int>(c.Get(Builtin::image_index).Real()), Real(c, Instance::posicaoFimX),
                 Real(c, Instance::posicaoFimY) - 32);
        }
        GR_Draw_SetAlpha(1.0f);
        // The new position is computed after drawing, so the first draw still uses the one
        // ScreenResize_Create took from the view's size.
        c.Set(Instance::incremento, Real(c, Instance::incremento) + 0.06);
        c.Set(Instance::posicaoFimX, Real(c, Instance::screenRight) / 2);
        c.Set(Instance::posicaoFimY, Real(c, Instance::screenBottom) / 2 - Real(c, Instance::incremento));
        c.Set(Instance::alphaFim, Real(c, Instance::alphaFim) - 0.003);
    }
    c.Line(31);
    // The flag and the overlay instance are both needed, so the bar goes away with the overlay
    // even if ganhou stays on.
    if (c.Global(Global::ganhou).IsTrue() && Instance_Exists(c.Self(), c.Other(), object::oVenceu))
        TitleBar(c, kTeal, "Stage Clear!", "Fase Vencida!", true);
    c.Line(32);
    if (c.Global(Global::perdeu).IsTrue() && Instance_Exists(c.Self(), c.Other(), object::oGameOver))
        TitleBar(c, kRed, "Game Over", "Fim de Jogo", false);
}

}  // namespace game
