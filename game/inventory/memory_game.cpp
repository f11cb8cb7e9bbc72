/*
 * Deals the board once on creation, then runs it from per-slot arrays that share one index: carta,
 * botao, posicaoX and posicaoY. Slots run 0 to 5 along the top row and 6 to 11 along the bottom.
 * Step moves mpos, the framed slot, and passes a confirm to that card by setting its clicado; Draw
 * puts the frame at the same mpos. Both the cursor and the frame depend on global can_select, so
 * they stop while it is 0.
 */
#include "game/inventory/memory_game.h"

#include <cmath>
#include <string>

#include "game/inventory/inventory_room.h"
#include "game/menus/menu_machine.h"
#include "game/progress/play_time.h"
#include "game/startup/gamepad_hotplug.h"
#include "game/link/gml_constants.h"
#include "runner/draw/text_layout.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"
#include "runner/object/variable_access.h"
#include "runner/script/game_math.h"
#include "runner/script/variable_registry.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace sprite = game_assets::sprite;
using menu::GetAt;
using menu::SetAt;

constexpr int kMatchId = VARIABLE_ID_BASE + static_cast<int>(Global::match);
// A two-dimensional element's index.
constexpr int kRowStride = 32000;
// Stands for an empty id in match; it lies below kFirstInstanceId, so it can't equal a placed
// card's id.
constexpr double kNoCard = 999;
constexpr int kColumns = 6, kRows = 2;
// Column n sits at 90 + 130 * n, so a row's six cards run from x 90 to x 740.
constexpr double kFirstX = 90, kFirstY = 90, kSecondY = 290, kColumnStep = 130;

// Must stay in the order of kShapes: DealOne uses one index for both the counter and the shape
// word.
const Instance kShapeCounters[6] = {Instance::quadradoCount, Instance::circuloCount,   Instance::trianguloCount,
                                    Instance::hexagonoCount, Instance::pentagonoCount, Instance::retanguloCount};

int Length(Code& c, Instance array) { return static_cast<int>(c.Call(Fn::array_length_1d, c.Get(array)).Real()); }

// Finds the instance for a stored id, or null. Ids below the first instance id are refused because
// the game's language reads -1 as self and small numbers as objects, so the -1 DealOne stores for
// a failed creation must not reach the lookup.
CInstance* Named(const Code& c, const Value& id)
{
    if (!id.IsNumber() || id.Real() < kFirstInstanceId - kEpsilon) return nullptr;
    return Instance_FindNth(c.Self(), c.Other(), static_cast<int32_t>(id.Real()), 0);
}

// The deal's draws: a shape uniformly among the six, after the generator is
// reseeded from the clock. A clock that has not moved since the last reseed
// would give the same seed and so the same full shape again and again; then
// the draws already taken from that seed are skipped, and the sequence goes
// on instead of repeating.
class ShapeDraw {
public:
    void Reseed(Code& c)
    {
        const double seed = c.Call(Fn::randomize).Real();
        if (m_seeded && seed == m_seed) {
            // Replays the draws with the same range so the generator stands where it left off:
            // after three draws from this seed, three are skipped and the next is the fourth.
            // m_draws is kept, as the seed is still the same.
            for (int n = 0; n < m_draws; ++n) Random_RangeU64(6);
            return;
        }
        m_seeded = true;
        m_seed = seed;
        m_draws = 0;
    }
    void Draw(Code& c)
    {
        ++m_draws;
        c.Set(Instance::r, static_cast<double>(Random_RangeU64(6)));
    }

private:
    // Needed beside m_seed because 0 could itself be a real seed.
    bool m_seeded = false;
    double m_seed = 0;
    int m_draws = 0;
};

void StartGlobals(Code& c)
{
    c.Set(Global::selectionNumber, 0);
    c.Set(Global::memoryCount, 0);
    c.Set(Global::memoryTotal, 6);
    ResetMatch();
    c.Set(Global::can_select, 1);
    c.Set(Global::flipAttempts, 5);
}

// Fills the next slot. It expects a shape already drawn and found at 0, and leaves both that way
// for the next card, which is why Create draws once before its loops.
void DealOne(Code& c, ShapeDraw& draws)
{
    const double xx = Real(c, Instance::xx), yy = Real(c, Instance::yy);
    const int b = static_cast<int>(Real(c, Instance::b));
    CInstance* card = Command_Create(object::oCarta, static_cast<float>(xx), static_cast<float>(yy));
    // A failed creation still takes its slot, as -1, so the arrays stay aligned and the later
    // slots keep their numbers.
    SetAt(c, Instance::carta, b, card != nullptr ? card->m_id : -1);
    DebugMessage("Carta" + c.Call(Fn::string, b).Text() + ": " +
                 c.Call(Fn::string, GetAt(c, Instance::carta, b)).Text());
    CInstance* hit = Command_Create(object::oHitMemoria, static_cast<float>(xx), static_cast<float>(yy));
    SetAt(c, Instance::botao, b, hit != nullptr ? hit->m_id : -1);
    SetAt(c, Instance::posicaoX, b, xx);
    SetAt(c, Instance::posicaoY, b, yy);
    c.Set(Instance::b, b + 1);
    // Redraws until a shape with room comes up. This ends because six shapes with two places each
    // hold twelve cards: even the last card finds one place free. A grid of more than twelve slots
    // would never leave the loop.
    while (Real(c, Instance::found) < 0.5) {
        const int r = static_cast<int>(Real(c, Instance::r));
        const Instance counter = kShapeCounters[r];
        // Counts 0 and 1 pass and 2 is refused, so a shape is dealt at most twice.
        if (Real(c, counter) < 2 - kEpsilon) {
            if (card != nullptr) SetOn(card, Instance::type, kShapes[r]);
            c.Set(Instance::found, 1);
            c.Set(counter, Real(c, counter) + 1);
        } else {
            draws.Reseed(c);
            draws.Draw(c);
            c.Set(Instance::found, 0);
        }
    }
    draws.Reseed(c);
    draws.Draw(c);
    c.Set(Instance::found, 0);
    c.Set(Instance::xx, xx + kColumnStep);
}

// Fades the music to full gain over 500 milliseconds, records the play time, clears the pause and
// goes to the map. Control then returns to Step, which carries on with the rest of its event.
void Leave(Code& c)
{
    c.Discard(Fn::audio_sound_gain, c.Global(Global::musica), 1, 500);
    c.Set(Global::contaTempo, 0);
    PlayTimeRecord(c);
    c.Set(Global::paused, 0);
    ReturnToMap(c, true);
}

void Cursor(Code& c)
{
    menu::StickLatches(c);
    const int h = menu::HorizontalStep(c);
    const int v = menu::VerticalStep(c);
    // The hover test at the end of this function puts mpos on any card under the pointer, so a
    // move by key or stick deals with the pointer first.
    if (h != 0 || v != 0) menu::ParkPointer(c);
    const int cards = Length(c, Instance::carta);
    menu::MoveCursor(c, h, cards);
    if (v != 0) {
        const double mpos = Real(c, Instance::mpos);
        // With two rows, up and down both switch to the other row in the same column: slot 2 goes
        // to 8, and 8 goes back to 2.
        c.Set(Instance::mpos, mpos <= kColumns - 1 + kEpsilon ? mpos + kColumns : mpos - kColumns);
    }
    if (menu::AcceptPressed(c)) {
        // Only the request is set here; the card decides whether it turns. The slot used is the
        // one after this step's key move but before this step's hover. A slot without a live card
        // is skipped.
        if (CInstance* card =
                Named(c, GetAt(c, Instance::carta, static_cast<int>(std::lround(Real(c, Instance::mpos))))))
            SetOn(card, Instance::clicado, 1);
    }
    auto hover = [&c, cards] {
        const float mx = static_cast<float>(c.Get(Builtin::mouse_x).Real());
        const float my = static_cast<float>(c.Get(Builtin::mouse_y).Real());
        // A pointer over no hit area leaves mpos as it was; if areas overlap, the highest slot
        // wins.
        for (int i = 0; i < cards; ++i) {
            CInstance* hit = Named(c, GetAt(c, Instance::botao, i));
            if (hit != nullptr && Instance_PositionMeeting(c.Self(), c.Other(), mx, my, hit->m_id))
                c.Set(Instance::mpos, i);
        }
    };
    if (c.Call(Fn::mouse_check_button_pressed, kMbLeft).IsTrue()) hover();
    hover();
}

void TextSettings()
{
    GR_Text_SetFont(game_assets::font::fSmall);
    GR_Text_SetVAlign(kFaTop);
    GR_Text_SetHAlign(kFaCenter);
}

// The shadow goes first so the text covers it. Its position is absolute, not an offset from x and
// y. Alpha is left at 1 and the draw colour at the text's colour.
void Shadowed(Code& c, double x, double y, double shadowX, double shadowY, const std::string& text, uint32_t colour)
{
    GR_Draw_SetAlpha(0.3f);
    GR_Draw_SetColour(kBlack);
    c.Discard(Fn::draw_text, shadowX, shadowY, text);
    GR_Draw_SetAlpha(1.0f);
    GR_Draw_SetColour(colour);
    c.Discard(Fn::draw_text, x, y, text);
}

}  // namespace

Value MatchAt(int row, int column)
{
    Value value;
    // Row and column are packed into one index, so row 1, column 1 is 32001.
    Variable_GetGlobal(kMatchId, row * kRowStride + column, &value.Raw());
    return value;
}

void SetMatchAt(int row, int column, const Value& value)
{
    Value copy = value;
    Variable_SetGlobal(kMatchId, row * kRowStride + column, &copy.Raw());
}

void ResetMatch()
{
    for (int row = 0; row < 2; ++row) {
        // The word "null" is a string that matches none of kShapes, so an empty row can't pass for
        // a dealt shape.
        SetMatchAt(row, 0, "null");
        SetMatchAt(row, 1, kNoCard);
    }
}

void MemoryGameControl_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMemoryGameControl_Create_0, self, other);
    c.Line(1);
    StartGlobals(c);
    c.Line(2).Set(Instance::width, kColumns);
    c.Set(Instance::height, kRows);
    for (Instance counter : kShapeCounters) c.Set(counter, 0);
    c.Set(Instance::xx, kFirstX);
    c.Set(Instance::yy, kFirstY);
    c.Set(Instance::found, 0);
    c.Line(3);
    // One object must serve the whole deal, since it remembers the seed and how many draws were
    // taken from it.
    ShapeDraw draws;
    draws.Reseed(c);
    draws.Draw(c);
    c.Set(Instance::b, 0);
    c.Set(Instance::mpos, 0);
    c.Line(4);
    for (int row = 0; row < Real(c, Instance::height) - kEpsilon; ++row) {
        for (int column = 0; column < Real(c, Instance::width) - kEpsilon; ++column) DealOne(c, draws);
        c.Set(Instance::xx, kFirstX);
        // Any row after the first is placed at the second row's height, so the layout holds for
        // two rows only.
        c.Set(Instance::yy, kSecondY);
    }
    c.Line(5).Set(Instance::mEntrouJogoMemoria, 1);
    c.Discard(Fn::GoogleAnalytics_SendEventExt, "ui_action", "entrou_jogo_memoria", "extended",
              c.Get(Instance::mEntrouJogoMemoria));
    c.Line(6);
    GamepadSetUp(c);
    for (Instance latch :
         {Instance::moveAnalogicoEsquerda, Instance::apertaAnalogicoEsquerda, Instance::moveAnalogicoDireita,
          Instance::apertaAnalogicoDireita, Instance::moveAnalogicoCima, Instance::apertaAnalogicoCima,
          Instance::moveAnalogicoBaixo, Instance::apertaAnalogicoBaixo})
        c.Set(latch, 0);
}

void MemoryGameControl_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMemoryGameControl_Step_0, self, other);
    c.Line(1);
    // The back key counts only while cards can be selected, so it does nothing while can_select is
    // 0.
    if (c.Global(Global::can_select).IsTrue()) {
        c.Set(Instance::key_sair, BackPressed(c) ? 1 : 0);
        if (c.Get(Instance::key_sair).Equals(1)) Leave(c);
    }
    c.Line(2);
    // Read again because Leave may have run since the first test.
    if (c.Global(Global::can_select).IsTrue()) Cursor(c);
    c.Line(3);
    // Background 0 drifts one pixel left and up each step, whatever can_select holds.
    c.Set(Builtin::background_x, c.Get(Builtin::background_x, 0).Real() - 1, 0);
    c.Set(Builtin::background_y, c.Get(Builtin::background_y, 0).Real() - 1, 0);
}

void MemoryGameControl_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMemoryGameControl_Other_75, self, other);
    GamepadHotPlug(c);
}

void MemoryGameControl_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMemoryGameControl_Draw_0, self, other);
    const double vx = View(c, Builtin::view_xview), vy = View(c, Builtin::view_yview);
    const double vw = View(c, Builtin::view_wview), vh = View(c, Builtin::view_hview);
    c.Line(1);
    TextSettings();
    c.Line(2);
    const Value idioma = c.Global(Global::idioma);
    const std::string tries = c.Call(Fn::string, c.Global(Global::flipAttempts)).Text();
    // In any other language neither the label nor the number of tries is drawn.
    if (idioma.Is("ingles") || idioma.Is("portugues")) {
        const std::string label = (idioma.Is("ingles") ? "Flip Attempts: " : "Tentativas: ") + tries;
        Shadowed(c, vw / 2 + 3, vh - 50, vw / 2 + 3, vh - 50 + 3, label, kYellow);
    }
    c.Line(3);
    GR_Draw_SetAlpha(0.6f);
    GR_Draw_SetColour(kBlack);
    // Drawn before the title so that the title lies on top of the darkened band.
    GR_Draw_Rectangle(static_cast<float>(vx), static_cast<float>(vy), static_cast<float>(vw),
                      static_cast<float>(vy + 70), false);
    GR_Draw_SetAlpha(1.0f);
    c.Line(4);
    TextSettings();
    c.Line(5);
    if (idioma.Is("ingles") || idioma.Is("portugues")) {
        const char* title = idioma.Is("ingles") ? "Memory Game" : "Jogo da Memória";
        Shadowed(c, vw / 2, vy + 15, vw / 2 + 3, vy + 18, title, kDrawWhite);
    }
    c.Line(6);
    GR_Draw_SetAlpha(1.0f);
    c.Line(7);
    if (c.Global(Global::can_select).IsTrue()) {
        // mpos is held as a real number, so it is rounded to the nearest slot before it indexes
        // the arrays.
        const int mpos = static_cast<int>(std::lround(Real(c, Instance::mpos)));
        menu::DrawSprite(sprite::sSelecionaCartaMemoria, 0, GetAt(c, Instance::posicaoX, mpos).Real(),
                         GetAt(c, Instance::posicaoY, mpos).Real());
    }
}

}  // namespace game
