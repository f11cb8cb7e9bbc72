/*
 * Runs the life of a map marker, from loading its saved status to showing its panel and entering
 * its room. Creation stores the marker's table values in instance variables, and the later events
 * pass them on to three scripts, which also take calls from script code. The loader expresses the
 * status mainly through the sprite, and the press script reads that sprite to decide whether entry
 * is allowed. The step event links both halves: it sets mostraInfo while the cursor overlaps the
 * marker, which shows the panel and turns a press from selecting into entering.
 */
#include "game/world_map/markers.h"

#include <cmath>
#include <string>

#include "game/link/instances.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menus/menu_machine.h"
#include "game/progress/save_file.h"
#include "game/world_map/map_positions.h"
#include "game/world_map/map_random.h"
#include "runner/draw/text_layout.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/variable_access.h"
#include "runner/script/variable_registry.h"
#include "runner/script/game_math.h"

namespace game {

namespace {

using world_map::WholeUpTo;

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sprite = game_assets::sprite;
namespace sound = game_assets::sound;
using world_map::Kind;
using world_map::kPositions;
using world_map::Position;

constexpr double kCastleSpeed = 0.3;
constexpr double kCardSpeed = 0.3;
constexpr double kMarkerFadeMs = 1000;
constexpr double kWhite = 16777215;
constexpr double kCoinY = -2, kFirstCoinX = 10, kCoinSpacing = 52;

// An argument beyond argc, or with a null pointer, becomes a default Value, so a script called
// with too few arguments does not read past the array.
Value Arg(int argc, RValue** args, int n) { return n < argc && args[n] != nullptr ? Value::Of(*args[n]) : Value(); }

int SpriteOf(const Code& c) { return static_cast<int>(std::lround(c.Get(Builtin::sprite_index).Real())); }

// ---- the loader ----------------------------------------------------------------------

void ReadLevel(Code& c)
{
    // One level has two names in the save: fase is its key in the levels section, while lugar
    // names a section of its own that holds its three special coins. LoadCastle reads coins too,
    // though the castle panel does not draw them.
    save::SaveFile file(c);
    const std::string fase = c.Get(Instance::fase).Text(), lugar = c.Get(Instance::lugar).Text();
    c.Set(Instance::unlocked, file.ReadReal(save::kLevels, fase.c_str(), 0));
    for (int k = 0; k < 3; ++k)
        menu::SetAt(c, Instance::pegouMoeda, k, file.ReadReal(lugar.c_str(), save::kSpecialCoinKeys[k], 0));
}

void LoadLevel(Code& c)
{
    ReadLevel(c);
    // The sprite doubles as the lock: ScrEntraFase passes sprite_index to RefusesEntry and does
    // not look at unlocked. A status that is neither locked nor finished leaves the object's own
    // sprite in place.
    const Value unlocked = c.Get(Instance::unlocked);
    if (unlocked.Equals(save::kLocked)) {
        // The first level is always open.
        if (c.Get(Instance::fase).Is("Level1"))
            c.Set(Instance::unlocked, 1);
        else
            c.Set(Builtin::sprite_index, sprite::sBlock);
    } else if (unlocked.Equals(save::kFinished)) {
        c.Set(Builtin::sprite_index, sprite::sOK);
    }
    c.Set(Instance::mostraInfo, 0);
}

void LoadCastle(Code& c, int locked, int finished)
{
    // The random frame, 0 to 14, keeps the castles from animating in unison. Speed and frame are
    // set before the status is known, so locked and finished castles get them as well.
    c.Discard(Fn::randomize);
    c.Set(Builtin::image_index, WholeUpTo(14));
    c.Set(Builtin::image_speed, kCastleSpeed);
    ReadLevel(c);
    const Value unlocked = c.Get(Instance::unlocked);
    if (unlocked.Equals(save::kLocked))
        c.Set(Builtin::sprite_index, locked);
    else if (unlocked.Equals(save::kFinished))
        c.Set(Builtin::sprite_index, finished);
    c.Set(Instance::mostraInfo, 0);
}

// The stage number of a bonus key: 1 for "room_memory", K for "room_memory" and K; 0 for any other.
int StageOfKey(const std::string& key)
{
    for (int stage = 1; stage <= 10; ++stage) {
        if (key == save::BonusStageKey(stage)) return stage;
    }
    return 0;
}

void LoadBonus(Code& c)
{
    const std::string lugar = c.Get(Instance::lugar).Text();
    {
        // The braces end this SaveFile before a later branch creates its own for writing, so this
        // function does not hold two at once.
        save::SaveFile file(c);
        c.Set(Instance::totalMoedaEspecial, file.ReadReal(save::key::TotalMoedaEspecial));
        c.Set(Instance::done, file.ReadReal(save::kLevels, lugar.c_str(), 0));
    }
    const Value done = c.Get(Instance::done);
    // Finished is settled before the coins are counted, so a finished stage stays finished even
    // when the total is below its price. This return also leaves unlocked unset.
    if (done.Equals(save::kFinished)) {
        c.Set(Builtin::sprite_index, sprite::sOKMemory);
        c.Set(Builtin::image_speed, 0);
        c.Set(Builtin::image_index, 0);
        return;
    }
    const double coins = c.Get(Instance::totalMoedaEspecial).Real();
    // The price itself is enough: with unlock 16, a total of 16 opens the stage and 15 locks it.
    // MarkerCreate must have set unlock before this runs.
    if (coins < c.Get(Instance::unlock).Real() - kEpsilon) {
        // Too few special coins now: the stage is locked again, whatever it was.
        save::SaveFile(c).WriteReal(save::kLevels, lugar.c_str(), save::kLocked);
        c.Set(Instance::unlocked, 0);
    } else {
        // An entered stage keeps its saved status and rests on frame 0. Any other status that gets
        // here, locked included, is saved as open, and its card starts moving from frame 1.
        if (done.Equals(save::kEntered)) {
            c.Set(Builtin::image_speed, 0);
            c.Set(Builtin::image_index, 0);
        } else {
            c.Set(Builtin::image_speed, kCardSpeed);
            c.Set(Builtin::image_index, 1);
            save::SaveFile(c).WriteReal(save::kLevels, lugar.c_str(), save::kOpen);
        }
        c.Set(Instance::unlocked, 1);
    }
    if (c.Get(Instance::unlocked).Equals(0)) {
        c.Set(Builtin::image_speed, 0);
        c.Set(Builtin::sprite_index, sprite::sBlockMemory);
        // The locked sprite has its frame chosen by stage, so "room_memory3" shows frame 3. A key
        // that StageOfKey does not know gives 0 and leaves the frame as it was.
        if (const int stage = StageOfKey(lugar); stage > 0) c.Set(Builtin::image_index, stage);
    } else if (c.Get(Instance::unlocked).Equals(1)) {
        c.Set(Builtin::sprite_index, sprite::sMemory);
    }
}

// ---- selecting and entering ---------------------------------------------------------------

Value ElementOn(CInstance* instance, Instance array, int index)
{
    // The array is read on the instance passed in, not on the one running the event; Select needs
    // this because the position tables belong to the menu object.
    Value value;
    Variable_GetValue(instance, VARIABLE_ID_BASE + static_cast<int>(array), index, &value.Raw());
    return value;
}

// The cursor stands on the marker at once: origin and destination the same point.
void Select(Code& c)
{
    // The position goes to the menus first because the second pass reads it back as the index into
    // faseX and faseY. With faseX 200 and ajusteX 8 at that index, the cursor's x becomes 208.
    // Writing the destination alone would start a glide instead of a jump.
    EachOf(c, object::oMenuFases, [&](CInstance* menu) { SetOn(menu, Instance::mpos, c.Get(Instance::posicaoMenu)); });
    EachOf(c, object::oMenuFases, [&](CInstance* menu) {
        const int at = static_cast<int>(std::trunc(GetOn(menu, Instance::mpos).Real()));
        const double x = ElementOn(menu, Instance::faseX, at).Real() + GetOn(menu, Instance::ajusteX).Real();
        const double y = ElementOn(menu, Instance::faseY, at).Real() + GetOn(menu, Instance::ajusteY).Real();
        EachOf(c, object::oSelecionaFase, [&](CInstance* cursor) {
            SetOn(cursor, Instance::origemX, x);
            SetOn(cursor, Instance::destinoX, x);
            SetOn(cursor, Instance::origemY, y);
            SetOn(cursor, Instance::destinoY, y);
        });
    });
}

void Enter(Code& c)
{
    const Value destination = c.Get(Instance::roomDestino);
    // Three cases when music is audible: the inventory plays a select sound and leaves the track
    // alone, the tutorial only fades the track over a second, and other destinations fade it and
    // play the entering sound as well.
    if (MusicAudible(c)) {
        const Value track = c.Global(Global::musica);
        if (c.Get(Instance::posicaoMenu).Equals(0)) {
            c.Discard(Fn::audio_play_sound, sound::xSelect, 0, 0);
        } else if (destination.Equals(room::room_tutorial)) {
            c.Discard(Fn::audio_sound_gain, track, 0, kMarkerFadeMs);
        } else {
            c.Discard(Fn::audio_sound_gain, track, 0, kMarkerFadeMs);
            c.Discard(Fn::audio_play_sound, sound::xEnteringLevel, 0, 0);
        }
    }
    TransitionTo(c, static_cast<int>(destination.Real()));
    // The position the cursor rests on; the marker's own when the map has no level select.
    CInstance* menu = First(c, object::oMenuFases);
    const Value last = menu != nullptr ? GetOn(menu, Instance::mpos) : c.Get(Instance::posicaoMenu);
    save::SaveFile(c).WriteReal(save::kLevels, save::key::LastPlayed.name, last.Real());
    // For a bonus stage the global carries the stage number, while the save is marked under the
    // stage's key. Entering stage 2 sets the global to 2 and marks its key as entered, which makes
    // LoadBonus rest the card on frame 0 next time.
    if (c.Get(Instance::faseBonus).IsTrue()) {
        c.Set(Global::faseBonus, c.Get(Instance::localizaBonus));
        const std::string key = c.Get(Instance::salvaFaseBonus).Text();
        save::SaveFile(c).WriteReal(save::kLevels, key.c_str(), save::kEntered);
    }
}

// ---- the panel ---------------------------------------------------------------------------

void Title(Code& c, const Value& text)
{
    // Half the view width is the title's centre, not its left edge, since SetTextStyle has chosen
    // centred text. In a view 640 wide the text is centred on 320 and its shadow on 323.
    const double middle = c.Get(Builtin::view_wview, 0).Real() / 2;
    menu::DrawShadowedText(c, middle, 15, middle + 3, 18, text, kWhite);
}

// The text in the player's language; false for a language the game does not have.
bool InLanguage(const Code& c, const Value& english, const Value& portuguese, Value& text)
{
    // On false, text keeps whatever the caller had in it, so callers must test the result before
    // drawing.
    const Value idioma = c.Global(Global::idioma);
    if (idioma.Is("ingles"))
        text = english;
    else if (idioma.Is("portugues"))
        text = portuguese;
    else
        return false;
    return true;
}

void SetTextStyle()
{
    GR_Text_SetFont(game_assets::font::fSmall);
    GR_Text_SetVAlign(0);
    // In GameMaker, horizontal alignment 1 is centred and vertical alignment 0 is the top, so the
    // panel's text coordinates give the middle of a line's upper edge.
    GR_Text_SetHAlign(1);
}

}  // namespace

void ScrCarregaObjetoFaseMapa(CInstance* self, CInstance* other, const Value& fase, const Value& lugar,
                              const Value& tipo)
{
    Code c(code::cvl_Script_scr_carrega_objeto_fase_mapa, self, other);
    c.Line(1).Set(Instance::fase, fase);
    c.Set(Instance::lugar, lugar);
    c.Set(Instance::tipo, tipo);
    c.Line(2);
    // The names must match those LoaderKind returns. An unknown tipo loads nothing and leaves the
    // marker's sprite alone.
    if (tipo.Is("normal"))
        LoadLevel(c);
    else if (tipo.Is("castelo"))
        LoadCastle(c, sprite::sBlockCastelo, sprite::sOKCastelo);
    else if (tipo.Is("casteloFinal"))
        LoadCastle(c, sprite::sBlockCasteloFinal, sprite::sOKCasteloFinal);
    else if (tipo.Is("bonus"))
        LoadBonus(c);
}

void ScrEntraFase(CInstance* self, CInstance* other, const Value& position, const Value& room, const Value& bonus,
                  const Value& stage, const Value& stageKey)
{
    Code c(code::cvl_Script_scr_entra_fase, self, other);
    // The arguments go into instance variables because Select and Enter read them from there. They
    // are stored even when the press is refused below.
    c.Line(1).Set(Instance::posicaoMenu, position);
    c.Set(Instance::roomDestino, room);
    c.Set(Instance::faseBonus, bonus);
    c.Set(Instance::localizaBonus, stage);
    c.Set(Instance::salvaFaseBonus, stageKey);
    c.Line(2);
    // The checks run in this order: the cursor must be at rest, the sprite must allow entry, and
    // the cursor must already be on the marker. A first press on a distant marker therefore only
    // moves the cursor there; once MarkerStep has seen the overlap, another press enters.
    if (!c.Global(Global::liberaNavegacao).IsTrue()) return;
    c.Line(3);
    if (world_map::RefusesEntry(SpriteOf(c))) return;
    c.Line(4);
    if (!c.Get(Instance::mostraInfo).IsTrue()) {
        Select(c);
        return;
    }
    c.Line(5);
    Enter(c);
}

void ScrMostraInfoFase(CInstance* self, CInstance* other, const Value& english, const Value& portuguese,
                       const Value& kind)
{
    Code c(code::cvl_Script_scr_mostra_info_fase, self, other);
    c.Line(1).Set(Instance::textoENG, english);
    c.Set(Instance::textoPORT, portuguese);
    c.Set(Instance::tipo, kind);
    c.Line(2);
    if (kind.Is("inventario")) {
        SetTextStyle();
        if (Value title; InLanguage(c, "Inventory", "Inventário", title)) Title(c, title);
    } else if (kind.Is("normal") || kind.Is("castelo")) {
        if (kind.Is("normal")) {
            // The coins are drawn at x 10, 62 and 114, as espacosMoeda grows by 52 after each. It
            // has to be reset here on every draw, or the row would wander to the right.
            c.Set(Instance::espacosMoeda, kFirstCoinX);
            c.Set(Instance::intervaloMoeda, kCoinSpacing);
            for (c.Set(Instance::j, 0); c.Get(Instance::j).Real() < 3 - kEpsilon;
                 c.Set(Instance::j, c.Get(Instance::j).Real() + 1)) {
                const int k = static_cast<int>(c.Get(Instance::j).Real());
                // The value saved for a coin is used directly as the sprite frame, so the save
                // decides which picture each slot shows.
                const int frame = static_cast<int>(std::trunc(menu::GetAt(c, Instance::pegouMoeda, k).Real()));
                menu::DrawSprite(sprite::sHUDMoedasEspeciais, frame, c.Get(Instance::espacosMoeda).Real(), kCoinY);
                c.Set(Instance::espacosMoeda,
                      c.Get(Instance::espacosMoeda).Real() + c.Get(Instance::intervaloMoeda).Real());
            }
        }
        SetTextStyle();
        const Value eng = c.Get(Instance::textoENG), port = c.Get(Instance::textoPORT);
        if (Value title; InLanguage(c, eng, port, title)) Title(c, title);
    } else if (kind.Is("bonus")) {
        menu::DrawSprite(sprite::sHUDMoedasEspeciais, 1, kFirstCoinX, kCoinY);
        SetTextStyle();
        Value title;
        // With an unknown language the coin icon is already on screen, but neither the count nor
        // the title follows.
        if (!InLanguage(c, "Bonus Stage!", "Estágio Bônus!", title)) return;
        const Value count("x " + c.Call(Fn::string, c.Get(Instance::totalMoedaEspecial)).Text());
        const double middle = c.Get(Builtin::view_wview, 0).Real() / 2;
        // Both shadows go down before both texts.
        GR_Draw_SetAlpha(0.3f);
        GR_Draw_SetColour(0);
        c.Discard(Fn::draw_text, 93, 18, count);
        c.Discard(Fn::draw_text, middle + 3, 18, title);
        // Alpha and colour are shared drawing state. Putting them back to opaque white before the
        // texts also keeps the shadow's settings from leaking into whatever is drawn next.
        GR_Draw_SetAlpha(1.0f);
        GR_Draw_SetColour(static_cast<uint32_t>(kWhite));
        c.Discard(Fn::draw_text, 90, 15, count);
        c.Discard(Fn::draw_text, middle, 15, title);
    }
}

// This and the two functions below adapt the scripts to the runner's calling form: they unpack the
// argument array, call the typed version and return zero.
RValue& Script_scr_carrega_objeto_fase_mapa(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    ScrCarregaObjetoFaseMapa(self, other, Arg(argc, args, 0), Arg(argc, args, 1), Arg(argc, args, 2));
    return ReturnZero(result);
}

RValue& Script_scr_entra_fase(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    ScrEntraFase(self, other, Arg(argc, args, 0), Arg(argc, args, 1), Arg(argc, args, 2), Arg(argc, args, 3),
                 Arg(argc, args, 4));
    return ReturnZero(result);
}

RValue& Script_scr_mostra_info_fase(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    ScrMostraInfoFase(self, other, Arg(argc, args, 0), Arg(argc, args, 1), Arg(argc, args, 2));
    return ReturnZero(result);
}

// ---- the markers' events --------------------------------------------------------------------

namespace {

std::string LoaderKey(const Position& at)
{
    if (at.kind != Kind::Bonus) return world_map::StatusKey(at);
    // A bonus marker hands on its own object name, which nothing reads.
    return at.number == 1 ? "oLevelMemory" : "oLevelMemory" + std::to_string(at.number);
}

// The place means different things to the loaders. For level 12 it is "room_level12", the section
// with the coins; for a bonus stage it is the status key, because LoadBonus looks up lugar in the
// levels section.
std::string LoaderPlace(const Position& at)
{
    switch (at.kind) {
    case Kind::Bonus:
        return world_map::StatusKey(at);
    case Kind::FinalCastle:
        return "room_level_final";
    default:
        return "room_level" + std::to_string(at.number);
    }
}

// These names must stay in step with the comparisons in ScrCarregaObjetoFaseMapa. The inventory
// would fall under "normal", but MarkerCreate does not call the loader for it.
const char* LoaderKind(const Position& at)
{
    switch (at.kind) {
    case Kind::Castle:
        return "castelo";
    case Kind::FinalCastle:
        return "casteloFinal";
    case Kind::Bonus:
        return "bonus";
    default:
        return "normal";
    }
}

// Unlike the loader, the panel treats both castles alike, with a title and no coins, so they share
// one name here.
const char* PanelKind(const Position& at)
{
    switch (at.kind) {
    case Kind::Inventory:
        return "inventario";
    case Kind::Castle:
    case Kind::FinalCastle:
        return "castelo";
    case Kind::Bonus:
        return "bonus";
    default:
        return "normal";
    }
}

void SetLoaderValues(Code& c, const Position& at)
{
    c.Set(Instance::faseCarregamento, LoaderKey(at));
    c.Set(Instance::destinoCarregamento, LoaderPlace(at));
    c.Set(Instance::tipoCarregamento, LoaderKind(at));
}

void CallLoader(Code& c)
{
    // SetLoaderValues must have run first, since the arguments come from the instance and not from
    // the position table.
    ScrCarregaObjetoFaseMapa(c.Self(), c.Other(), c.Get(Instance::faseCarregamento),
                             c.Get(Instance::destinoCarregamento), c.Get(Instance::tipoCarregamento));
}

void SetNoBonus(Code& c)
{
    // Enter tests the bonus flag before it uses the stage or the key, so -1 and the empty string
    // are only placeholders for ordinary markers.
    c.Set(Instance::bonusClique, 0);
    c.Set(Instance::localizaBonusClique, -1);
    c.Set(Instance::salvaBonusClique, "");
}

void SetTitles(Code& c, const Position& at)
{
    c.Set(Instance::txtEngDraw, world_map::EnglishTitle(at));
    c.Set(Instance::txtPortDraw, world_map::PortugueseTitle(at));
    c.Set(Instance::tipoDraw, PanelKind(at));
}

void CreateFirstLevel(Code& c, int position)
{
    const Position& at = kPositions[position];
    c.Line(1);
    SetLoaderValues(c, at);
    c.Line(2);
    CallLoader(c);
    c.Line(3).Set(Instance::posicaoClique, position);
    c.Line(4);
    {
        save::SaveFile file(c);
        // The status is read from the save again because LoadLevel may have replaced a locked
        // value in unlocked with 1. A finished Level1 leads to room_level1, and any other status
        // to the tutorial.
        c.Set(Instance::unlockedTutorial, file.ReadReal(save::kLevels, "Level1", 0));
    }
    // Until level 1 has been finished once, its marker leads into the tutorial.
    c.Line(5).Set(Instance::destinoClique,
                  c.Get(Instance::unlockedTutorial).Equals(save::kFinished) ? room::room_level1 : room::room_tutorial);
    c.Line(6);
    SetNoBonus(c);
    SetTitles(c, at);
}

}  // namespace

void MarkerCreate(int position, CInstance* self, CInstance* other)
{
    // The table is indexed without a check, so position must be from 0 to 60.
    const Position& at = kPositions[position];
    Code c(at.create, self, other);
    switch (at.kind) {
    case Kind::Inventory:
        c.Line(1).Set(Instance::posicaoClique, position);
        c.Set(Instance::destinoClique, at.room);
        SetNoBonus(c);
        SetTitles(c, at);
        c.Set(Instance::mEntrouInventarioFases, 0);
        c.Set(Instance::mostraInfo, 0);
        return;
    case Kind::Bonus:
        c.Line(1);
        SetLoaderValues(c, at);
        c.Line(2).Set(Instance::posicaoClique, position);
        c.Set(Instance::destinoClique, at.room);
        c.Line(3).Set(Instance::bonusClique, 1);
        c.Set(Instance::localizaBonusClique, at.number);
        c.Set(Instance::salvaBonusClique, world_map::StatusKey(at));
        c.Line(4);
        SetTitles(c, at);
        // This has to come before CallLoader, because LoadBonus compares the coin total with it.
        // Position 4, for example, opens at 7 coins.
        c.Line(5).Set(Instance::unlock, at.unlock);
        c.Line(6);
        CallLoader(c);
        // LoadBonus does not reset mostraInfo as the level and castle loaders do, so it is cleared
        // here.
        c.Line(7).Set(Instance::mostraInfo, 0);
        return;
    default:
        if (position == 1) {
            CreateFirstLevel(c, position);
            return;
        }
        c.Line(1);
        SetLoaderValues(c, at);
        c.Line(2).Set(Instance::posicaoClique, position);
        c.Set(Instance::destinoClique, at.room);
        c.Line(3);
        SetNoBonus(c);
        c.Line(4);
        SetTitles(c, at);
        c.Line(5);
        CallLoader(c);
        return;
    }
}

void MarkerStep(int position, CInstance* self, CInstance* other)
{
    Code c(kPositions[position].step, self, other);
    // The overlap is tested afresh in each step, so a panel can also show while the cursor glides
    // across a marker. A press at that moment is still refused, because liberaNavegacao is 0
    // during a glide.
    const bool under = Meeting(c, X(c), Y(c), object::oSelecionaFase);
    c.Line(1).Set(Instance::mostraInfo, under ? 1 : 0);
}

void MarkerPress(int position, CInstance* self, CInstance* other)
{
    Code c(kPositions[position].press, self, other);
    if (kPositions[position].kind == Kind::Inventory) {
        // The count starts at 0 when the marker is created, so the first press reports 1. It comes
        // before ScrEntraFase's checks and therefore includes presses that do not open the
        // inventory.
        c.Line(1).Set(Instance::mEntrouInventarioFases, c.Get(Instance::mEntrouInventarioFases).Real() + 1);
        c.Line(2).Discard(Fn::GoogleAnalytics_SendEventExt, "ui_action", "entrou_inventario_fases", "extended",
                          c.Get(Instance::mEntrouInventarioFases));
    }
    c.Line(3);
    ScrEntraFase(self, other, c.Get(Instance::posicaoClique), c.Get(Instance::destinoClique),
                 c.Get(Instance::bonusClique), c.Get(Instance::localizaBonusClique), c.Get(Instance::salvaBonusClique));
}

void MarkerDrawGui(int position, CInstance* self, CInstance* other)
{
    Code c(kPositions[position].drawGui, self, other);
    if (!c.Line(1).Get(Instance::mostraInfo).IsTrue()) return;
    ScrMostraInfoFase(self, other, c.Get(Instance::txtEngDraw), c.Get(Instance::txtPortDraw),
                      c.Get(Instance::tipoDraw));
}

void MarkerAnimationEnd(int position, CInstance* self, CInstance* other)
{
    // Cards with image_speed 0 do not advance, so a locked stage 3 keeps frame 3 and an entered
    // card keeps frame 0.
    Code c(kPositions[position].animationEnd, self, other);
    // The open card loops over frames 1 to 20 and never shows frame 0 again.
    c.Line(1).Set(Builtin::image_index, 1);
}

}  // namespace game
