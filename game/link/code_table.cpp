// The compiled-code table, built from one list: the entries written so far
// (below), the rooms' creation code (every room), and the entries still to
// be written (pending.h). The build refuses a table in which an entry is
// bound twice or not at all, or a script bound as an event.

#include <array>
#include <utility>

#include "game/link/compiled_game.h"
#include "game/link/game_code.h"
#include "game/link/pending.h"
#include "game/menu_scripts/screen_scripts.h"
#include "game/menu_scripts/language_choice.h"
#include "game/menu_scripts/utilities.h"
#include "game/menus/language_menu.h"
#include "game/overlays/room_music.h"
#include "game/progress/fader.h"
#include "game/progress/retired_transitions.h"
#include "game/progress/room_creation.h"
#include "game/screen/clouds.h"
#include "game/screen/day_night.h"
#include "game/screen/falling_weather.h"
#include "game/screen/liquids.h"
#include "game/screen/screen_controllers.h"
#include "game/screen/shader_object.h"
#include "game/screen/weather.h"
#include "game/startup/splash.h"

namespace game {

namespace {

namespace room = game_assets::room;

struct Binding {
    int index;
    bool isScript;
    PFUNC_EVENT event;
    PFUNC_SCRIPT script;
};

constexpr Binding Event(int index, PFUNC_EVENT function) { return Binding{index, false, function, nullptr}; }
constexpr Binding Script(int index, PFUNC_SCRIPT function) { return Binding{index, true, nullptr, function}; }

constexpr Binding kWritten[] = {
    // game/progress: retired transitions
    Event(code::cvl_Object_oTransicaoANTIGA_Create_0, TransicaoANTIGA_Create),
    Event(code::cvl_Object_oTransicaoANTIGA_Draw_0, TransicaoANTIGA_Draw),
    Event(code::cvl_Object_oTransicaoQUAD_Create_0, TransicaoQUAD_Create),
    Event(code::cvl_Object_oTransicaoQUAD_Step_0, TransicaoQUAD_Step),
    Event(code::cvl_Object_oObjetoTransicao_Create_0, ObjetoTransicao_Create),
    Event(code::cvl_Object_oObjetoTransicao_Step_0, ObjetoTransicao_Step),
    Event(code::cvl_Object_oObjetoTransicao_Draw_64, ObjetoTransicao_DrawGUI),
    // game/menu_scripts: small utilities
    Script(code::cvl_Script_url_encode, Script_url_encode),
    Script(code::cvl_Script_round_number, Script_round_number),
    // game/screen: the screen controllers
    Event(code::cvl_Object_oScreenResize_Create_0, ScreenResize_Create),
    Event(code::cvl_Object_oScreenResize_Step_0, ScreenResize_Step),
    Event(code::cvl_Object_oScreenResize_Step_2, ScreenResize_EndStep),
    Event(code::cvl_Object_oScreenResize_Other_4, ScreenResize_RoomStart),
    Event(code::cvl_Object_oScreenResize_Other_5, ScreenResize_RoomEnd),
    Event(code::cvl_Object_oScreenResize_Other_75, ScreenResize_AsyncSystem),
    Event(code::cvl_Object_oScreenResize_Draw_64, ScreenResize_DrawGUI),
    Event(code::cvl_Object_oScreenResize_Draw_77, ScreenResize_PostDraw),
    Event(code::cvl_Object_oScreenResizeCredits_Create_0, ScreenResizeCredits_Create),
    Event(code::cvl_Object_oScreenResizeCredits_Step_0, ScreenResizeCredits_Step),
    Event(code::cvl_Object_oScreenResizeCredits_Step_2, ScreenResizeCredits_EndStep),
    Event(code::cvl_Object_oScreenResizeCredits_Other_4, ScreenResizeCredits_RoomStart),
    Event(code::cvl_Object_oScreenResizeCredits_Other_75, ScreenResizeCredits_AsyncSystem),
    Event(code::cvl_Object_oScreenResizeCredits_Draw_64, ScreenResizeCredits_DrawGUI),
    Event(code::cvl_Object_oScreenResizeCredits_Draw_77, ScreenResizeCredits_PostDraw),
    Event(code::cvl_Object_oScreenResizeNoControls_Create_0, ScreenResizeNoControls_Create),
    Event(code::cvl_Object_oScreenResizeNoControls_Step_0, ScreenResizeNoControls_Step),
    Event(code::cvl_Object_oScreenResizeNoControls_Step_2, ScreenResizeNoControls_EndStep),
    Event(code::cvl_Object_oScreenResizeNoControls_Other_4, ScreenResizeNoControls_RoomStart),
    Event(code::cvl_Object_oScreenResizeNoControls_Draw_77, ScreenResizeNoControls_PostDraw),
    Event(code::cvl_Object_oControl_Create_0, Control_Create),
    Event(code::cvl_Object_oControl_Step_0, Control_Step),
    Event(code::cvl_Object_oControl_Draw_64, Control_DrawGUI),
    // game/screen: clouds and sun rays
    Event(code::cvl_Object_oNuvens_Create_0, Nuvens_Create),
    Event(code::cvl_Object_oNuvens_Step_0, Nuvens_Step),
    Event(code::cvl_Object_oRaiosDeSol_Create_0, RaiosDeSol_Create),
    Event(code::cvl_Object_oRaiosDeSol_Step_0, RaiosDeSol_Step),
    Event(code::cvl_Object_oRaiosDeSolAgua_Create_0, RaiosDeSolAgua_Create),
    Event(code::cvl_Object_oRaiosDeSolAgua_Step_0, RaiosDeSolAgua_Step),
    // game/screen: snow flakes and rain drops
    Event(code::cvl_Object_oFlocoNeveGrande_Create_0, FlocoNeveGrande_Create),
    Event(code::cvl_Object_oFlocoNeveGrande_Alarm_0, FlocoNeveGrande_Alarm0),
    Event(code::cvl_Object_oFlocoNeveGrande_Step_0, FlocoNeveGrande_Step),
    Event(code::cvl_Object_oFlocoNeveGrande_Other_0, FlocoNeveGrande_OutsideRoom),
    Event(code::cvl_Object_oFlocoNevePequeno_Create_0, FlocoNevePequeno_Create),
    Event(code::cvl_Object_oFlocoNevePequeno_Alarm_0, FlocoNevePequeno_Alarm0),
    Event(code::cvl_Object_oFlocoNevePequeno_Step_0, FlocoNevePequeno_Step),
    Event(code::cvl_Object_oFlocoNevePequeno_Other_0, FlocoNevePequeno_OutsideRoom),
    Event(code::cvl_Object_oGotaChuvaGrande_Create_0, GotaChuvaGrande_Create),
    Event(code::cvl_Object_oGotaChuvaGrande_Other_0, GotaChuvaGrande_OutsideRoom),
    Event(code::cvl_Object_oGotaChuvaPequena_Create_0, GotaChuvaPequena_Create),
    Event(code::cvl_Object_oGotaChuvaPequena_Other_0, GotaChuvaPequena_OutsideRoom),
    // game/screen: animated liquids and splashes
    Event(code::cvl_Object_oAguaTopoAnimada_Create_0, AguaTopoAnimada_Create),
    Event(code::cvl_Object_oAguaBaixoAnimada_Create_0, AguaBaixoAnimada_Create),
    Event(code::cvl_Object_oLavaTopoAnimada_Create_0, LavaTopoAnimada_Create),
    Event(code::cvl_Object_oLavaBaixoAnimada_Create_0, LavaBaixoAnimada_Create),
    Event(code::cvl_Object_oCaldaTopoAnimada_Create_0, CaldaTopoAnimada_Create),
    Event(code::cvl_Object_oCaldaBaixoAnimada_Create_0, CaldaBaixoAnimada_Create),
    Event(code::cvl_Object_oSplashWater_Create_0, SplashWater_Create),
    Event(code::cvl_Object_oSplashWater_Other_7, SplashWater_AnimationEnd),
    Event(code::cvl_Object_oSplashSoda_Create_0, SplashSoda_Create),
    Event(code::cvl_Object_oSplashSoda_Other_7, SplashSoda_AnimationEnd),
    // game/screen: the day/night cycle and the lamp posts
    Event(code::cvl_Object_oTempo_Create_0, Tempo_Create),
    Event(code::cvl_Object_oTempo_Alarm_0, Tempo_Alarm0),
    Event(code::cvl_Object_oTempo_Alarm_1, Tempo_Alarm1),
    Event(code::cvl_Object_oTempo_Alarm_2, Tempo_Alarm2),
    Event(code::cvl_Object_oTempo_Other_4, Tempo_RoomStart),
    Event(code::cvl_Object_oTempo_Other_5, Tempo_RoomEnd),
    Event(code::cvl_Object_oTempo_Draw_0, Tempo_Draw),
    Event(code::cvl_Object_oPoste_Create_0, Poste_Create),
    Event(code::cvl_Object_oPoste_Step_0, Poste_Step),
    Event(code::cvl_Object_oPoste_Draw_0, Poste_Draw),
    Event(code::cvl_Object_oPoste2_Create_0, Poste2_Create),
    Event(code::cvl_Object_oPoste2_Step_0, Poste2_Step),
    Event(code::cvl_Object_oPoste2_Draw_0, Poste2_Draw),
    // game/screen: the weather
    Event(code::cvl_Object_oClima_Create_0, Clima_Create),
    Event(code::cvl_Object_oClima_Alarm_0, Clima_Alarm0),
    Event(code::cvl_Object_oClima_Draw_0, Clima_Draw),
    // game/screen: the shader object
    Event(code::cvl_Object_oShader_Create_0, Shader_Create),
    Event(code::cvl_Object_oShader_Step_0, Shader_Step),
    Event(code::cvl_Object_oShader_Draw_77, Shader_PostDraw),
    // game/menu_scripts: window fitting, GUI mouse and the smooth camera
    Script(code::cvl_Script_scr_Resize, Script_scr_Resize),
    Script(code::cvl_Script_scr_Resize_NoControls, Script_scr_Resize_NoControls),
    Script(code::cvl_Script_scr_mouse_gui_x, Script_scr_mouse_gui_x),
    Script(code::cvl_Script_scr_mouse_gui_y, Script_scr_mouse_gui_y),
    Script(code::cvl_Script_init_smooth_cam, Script_init_smooth_cam),
    Script(code::cvl_Script_smooth_cam_start, Script_smooth_cam_start),
    Script(code::cvl_Script_smooth_cam, Script_smooth_cam),
    // game/menu_scripts: the language choice
    Script(code::cvl_Script_scr_menu_idioma, Script_scr_menu_idioma),
    // game/progress: the room-change fader
    Event(code::cvl_Object_oTransicao_Create_0, Transicao_Create),
    Event(code::cvl_Object_oTransicao_Alarm_0, Transicao_Alarm0),
    Event(code::cvl_Object_oTransicao_Alarm_1, Transicao_Alarm1),
    Event(code::cvl_Object_oTransicao_Draw_0, Transicao_Draw),
    Event(code::cvl_Object_oTransicao_Draw_64, Transicao_DrawGUI),
    // game/startup: the splash rooms
    Event(code::cvl_Object_oInit_Create_0, Init_Create),
    Event(code::cvl_Object_oInit_Alarm_0, Init_Alarm0),
    Event(code::cvl_Object_oInit_Step_0, Init_Step),
    Event(code::cvl_Object_oInit_Mouse_53, Init_GlobalLeftPress),
    Event(code::cvl_Object_oInit_Other_75, Init_SystemEvent),
    Event(code::cvl_Object_oLogo_Create_0, Logo_Create),
    Event(code::cvl_Object_oLogo_Step_0, Logo_Step),
    Event(code::cvl_Object_oNome_Create_0, Nome_Create),
    Event(code::cvl_Object_oNome_Step_0, Nome_Step),
    Event(code::cvl_Object_oNome_Other_7, Nome_AnimationEnd),
    Event(code::cvl_Object_oLogo2_Create_0, Logo2_Create),
    Event(code::cvl_Object_oLogo2_Step_0, Logo2_Step),
    Event(code::cvl_Object_oFundoLogo2_Create_0, FundoLogo2_Create),
    Event(code::cvl_Object_oFundoLogo2_Alarm_0, FundoLogo2_Alarm0),
    Event(code::cvl_Object_oFundoLogo2_Step_0, FundoLogo2_Step),
    Event(code::cvl_Object_oFundoLogo2_Mouse_53, FundoLogo2_GlobalLeftPress),
    Event(code::cvl_Object_oFundoLogo2_Other_75, FundoLogo2_SystemEvent),
    Event(code::cvl_Object_oSom_Create_0, Som_Create),
    // game/overlays: the room music
    Event(code::cvl_Object_oMusica_Create_0, Musica_Create),
    // game/menus: the language menu
    Event(code::cvl_Object_oMenuIdioma_Create_0, MenuIdioma_Create),
    Event(code::cvl_Object_oMenuIdioma_Step_0, MenuIdioma_Step),
    Event(code::cvl_Object_oMenuIdioma_Other_75, MenuIdioma_SystemEvent),
    Event(code::cvl_Object_oMenuIdioma_Draw_0, MenuIdioma_Draw),
};

template <int Room>
constexpr PFUNC_EVENT RoomRoutine()
{
    if constexpr (Room == room::room_intro)
        return Room_Intro_Create;
    else if constexpr (Room == room::room_credits)
        return Room_Credits_Create;
    else if constexpr (Room == room::room_inventory || Room == room::room_memory || Room == room::room_casino)
        return Room_Pause_Create<Room>;
    else
        return Room_Flush_Create<Room>;
}

template <size_t... Rooms>
constexpr std::array<Binding, sizeof...(Rooms)> RoomBindings(std::index_sequence<Rooms...>)
{
    return {Event(code::kFirstRoomCode + static_cast<int>(Rooms), RoomRoutine<static_cast<int>(Rooms)>())...};
}
constexpr auto kRooms = RoomBindings(std::make_index_sequence<room::kCount>());

void PendingEvent(CInstance*, CInstance*) { }
RValue& PendingScript(CInstance*, CInstance*, RValue& result, int, RValue**)
{
    RValue_Release(&result);
    return result;
}

constexpr bool IsScript(int index) { return index < code::kScriptCount; }

// Every entry bound once, scripts as scripts and events as events.
consteval bool EveryEntryBoundOnce()
{
    std::array<int, code::kCount> uses{};
    auto bind = [&](int index, bool script) {
        if (index < 0 || index >= code::kCount || IsScript(index) != script) return false;
        ++uses[static_cast<size_t>(index)];
        return true;
    };
    for (const Binding& b : kWritten) {
        if (!bind(b.index, b.isScript)) return false;
    }
    for (const Binding& b : kRooms) {
        if (!bind(b.index, false)) return false;
    }
    for (const int index : kPendingCode) {
        if (!bind(index, IsScript(index))) return false;
    }
    for (const int n : uses) {
        if (n != 1) return false;
    }
    return true;
}
static_assert(EveryEntryBoundOnce(), "every code-table entry is bound exactly once");

std::array<CompiledCodeEntry, code::kCount> BuildTable()
{
    std::array<CompiledCodeEntry, code::kCount> table{};
    auto bind = [&](const Binding& b) {
        CompiledCodeEntry& entry = table[static_cast<size_t>(b.index)];
        entry.name = code::kNames[b.index];
        if (b.isScript)
            entry.script = b.script;
        else
            entry.event = b.event;
    };
    for (const Binding& b : kWritten) bind(b);
    for (const Binding& b : kRooms) bind(b);
    for (const int index : kPendingCode)
        bind(IsScript(index) ? Script(index, PendingScript) : Event(index, PendingEvent));
    return table;
}

}  // namespace

const CompiledCodeEntry* CodeTable()
{
    static const std::array<CompiledCodeEntry, code::kCount> table = BuildTable();
    return table.data();
}

}  // namespace game
