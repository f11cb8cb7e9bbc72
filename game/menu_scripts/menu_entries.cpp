/*
 * Fills a menu's button list from constant tables that hold one row per entry, with a sprite for
 * each language. Each script picks its tables, sets auxRedesSociais and calls FillList, which
 * writes the common rows from index 0 and, on a mobile platform, the extra rows straight after
 * them. A row's position is the entry number that the scripts in menu_actions.cpp and
 * overlay_actions.cpp act on, so a row moved here needs the same move there.
 */
#include "game/menu_scripts/menu_entries.h"

#include "game/link/game_code.h"
#include "game/link/os_type.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menus/menu_machine.h"

namespace game {

namespace {

namespace sprite = game_assets::sprite;

// One entry's button in each language.
struct Entry {
    int ingles;
    int portugues;
};

constexpr Entry kUnderWay[] = {
    {sprite::sBotaoContinue, sprite::sBotaoContinuar},
    {sprite::sBotaoRestart, sprite::sBotaoRecomecar},
    {sprite::sBotaoOptions, sprite::sBotaoOpcoes},
    {sprite::sBotaoQuit, sprite::sBotaoSair},
};
constexpr Entry kNewGame[] = {
    {sprite::sBotaoStart, sprite::sBotaoComecar},
    {sprite::sBotaoOptions, sprite::sBotaoOpcoes},
    {sprite::sBotaoQuit, sprite::sBotaoSair},
};
// Both languages share one sprite, but the row keeps the pair so that WriteEntries can treat every
// table alike.
constexpr Entry kTitleMobile[] = {{sprite::sBotaoTwitter, sprite::sBotaoTwitter}};

constexpr Entry kOptions[] = {
    {sprite::sBotaoQuality, sprite::sBotaoQualidade},   {sprite::sBotaoDetails, sprite::sBotaoDetalhes},
    {sprite::sBotaoSound, sprite::sBotaoSom},           {sprite::sBotaoLanguage, sprite::sBotaoIdioma},
    {sprite::sBotaoBack, sprite::sBotaoVoltar},         {sprite::sBotaoCreditos, sprite::sBotaoCreditos},
    {sprite::sBotaoComoJogar, sprite::sBotaoComoJogar},
};
// Lands at entries 7 and 8, after the seven rows of kOptions.
constexpr Entry kOptionsMobile[] = {{sprite::sBotaoRankings, sprite::sBotaoRankings},
                                    {sprite::sBotaoConquistas, sprite::sBotaoConquistas}};

constexpr Entry kPause[] = {
    {sprite::sBotaoResume, sprite::sBotaoContinuar}, {sprite::sBotaoRestart, sprite::sBotaoRecomecar},
    {sprite::sBotaoMap, sprite::sBotaoMapa},         {sprite::sBotaoSound, sprite::sBotaoSom},
    {sprite::sBotaoLanguage, sprite::sBotaoIdioma},  {sprite::sBotaoComoJogar, sprite::sBotaoComoJogar},
};
// Lands at entries 6 and 7, after the six rows of kPause.
constexpr Entry kPauseMobile[] = {{sprite::sBotaoRankings, sprite::sBotaoRankings},
                                  {sprite::sBotaoConquistas, sprite::sBotaoConquistas}};

// Writes the entries from index first on; false for an unknown language.
template <size_t N>
bool WriteEntries(Code& c, const Entry (&entries)[N], int first)
{
    const Value idioma = c.Global(Global::idioma);
    const bool ingles = idioma.Is("ingles");
    // Decided before the loop, so a list is written in full or not at all.
    if (!ingles && !idioma.Is("portugues")) return false;
    for (size_t k = 0; k < N; ++k) {
        menu::SetAt(c, Instance::menu, first + static_cast<int>(k), ingles ? entries[k].ingles : entries[k].portugues);
    }
    return true;
}

template <size_t N, size_t M>
void FillList(Code& c, const Entry (&all)[N], const Entry (&mobileOnly)[M], bool mobile)
{
    // The first call's result also guards the second, so an unknown language adds no mobile rows.
    // N is the first free index: with kNewGame it is 3, and the social button becomes entry 3.
    if (WriteEntries(c, all, 0) && mobile) WriteEntries(c, mobileOnly, static_cast<int>(N));
}

}  // namespace

RValue& Script_scr_menu_principal_entradas(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_menu_principal_entradas, self, other);
    const bool underWay = c.Get(Instance::continuando).Real() - 1 >= -kEpsilon;
    // Equal to the row count of the chosen table, so it names the entry where the mobile row goes.
    c.Line(1).Set(Instance::auxRedesSociais, underWay ? 4 : 3);
    c.Line(2);
    const bool mobile = MobileFamily(c);
    if (underWay)
        FillList(c, kUnderWay, kTitleMobile, mobile);
    else
        FillList(c, kNewGame, kTitleMobile, mobile);
    return ReturnZero(result);
}

RValue& Script_scr_menu_options_entradas(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_menu_options_entradas, self, other);
    const bool mobile = MobileFamily(c);
    // Entry 5 is the credits button, so here the icon row begins among the common rows and is set
    // on desktop too.
    c.Line(1).Set(Instance::auxRedesSociais, 5);
    c.Line(2);
    FillList(c, kOptions, kOptionsMobile, mobile);
    return ReturnZero(result);
}

RValue& Script_scr_menu_pause_entradas(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_menu_pause_entradas, self, other);
    const bool mobile = MobileFamily(c);
    // Entry 5 is the help button in kPause, the last of the common rows.
    c.Line(1).Set(Instance::auxRedesSociais, 5);
    c.Line(2);
    FillList(c, kPause, kPauseMobile, mobile);
    return ReturnZero(result);
}

}  // namespace game
