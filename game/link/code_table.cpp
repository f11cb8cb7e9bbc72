// The compiled-code table, built from one list: the entries written so far
// (below), the rooms' creation code (every room), and the entries still to
// be written (pending.h). The build refuses a table in which an entry is
// bound twice or not at all, or a script bound as an event.

#include <array>
#include <utility>

#include "game/link/compiled_game.h"
#include "game/link/game_code.h"
#include "game/link/pending.h"
#include "game/inventory/hero_choosers.h"
#include "game/inventory/inventory_room.h"
#include "game/inventory/items.h"
#include "game/inventory/map_hero_button.h"
#include "game/inventory/memory_card.h"
#include "game/inventory/memory_game.h"
#include "game/inventory/slot_buttons.h"
#include "game/menu_scripts/language_choice.h"
#include "game/menu_scripts/menu_actions.h"
#include "game/menu_scripts/menu_entries.h"
#include "game/menu_scripts/option_switches.h"
#include "game/menu_scripts/screen_scripts.h"
#include "game/menu_scripts/utilities.h"
#include "game/menus/credits_button.h"
#include "game/menus/difficulty_menu.h"
#include "game/menus/exit_dialog.h"
#include "game/menus/language_menu.h"
#include "game/menus/options_menu.h"
#include "game/menus/reset_dialog.h"
#include "game/menus/title_menu.h"
#include "game/overlays/room_music.h"
#include "game/overlays/game_over.h"
#include "game/overlays/level_won.h"
#include "game/overlays/pause_overlay.h"
#include "game/menus/pause_menu.h"
#include "game/menu_scripts/overlay_actions.h"
#include "game/menu_scripts/pause.h"
#include "game/bosses/alien.h"
#include "game/bosses/bear.h"
#include "game/enemies/boss_eagle.h"
#include "game/enemies/boss_frog.h"
#include "game/enemies/boss_octopus.h"
#include "game/enemies/common_enemy.h"
#include "game/enemies/enemy_family.h"
#include "game/enemies/reward_notices.h"
#include "game/enemies/tentacle.h"
#include "game/player/hero.h"
#include "game/player/checkpoint.h"
#include "game/player/level_exit.h"
#include "game/player/pickups.h"
#include "game/player/platforms.h"
#include "game/progress/continue_reset.h"
#include "game/progress/death.h"
#include "game/progress/fader.h"
#include "game/progress/level_completion.h"
#include "game/progress/retired_transitions.h"
#include "game/progress/room_creation.h"
#include "game/screen/clouds.h"
#include "game/screen/day_night.h"
#include "game/screen/falling_weather.h"
#include "game/screen/liquids.h"
#include "game/screen/play_clock.h"
#include "game/screen/screen_controllers.h"
#include "game/screen/shader_object.h"
#include "game/screen/weather.h"
#include "game/startup/credits.h"
#include "game/startup/help_pages.h"
#include "game/startup/splash.h"
#include "game/startup/story.h"
#include "game/startup/text_box.h"
#include "game/startup/title.h"
#include "game/world_map/level_select.h"
#include "game/world_map/map_camera.h"
#include "game/world_map/map_cursor.h"
#include "game/world_map/map_decor.h"
#include "game/world_map/map_positions.h"
#include "game/world_map/markers.h"

namespace game {

namespace {

namespace room = game_assets::room;

// One row of the table before it is built: where the function belongs and which of the two kinds
// it is. Exactly one of the two pointers is set, the one that isScript names. The type is plain
// enough to exist at compile time, and the whole check below depends on that.
struct Binding {
    // Place of the entry in the runner's code table, and also in the list of names. The constants
    // used for it spell out object, event and event number.
    int index;
    // States the kind a second time, although the index already implies it, so that the check can
    // compare the two and refuse a script row that carries an event's index.
    bool isScript;
    // Takes the running instance and the other one and returns nothing, as the event functions of
    // this program do. Null in a script row.
    PFUNC_EVENT event;
    // Also receives the result slot, the argument count and the argument pointers, and returns the
    // result by reference, as PendingScript below does. Null in an event row.
    PFUNC_SCRIPT script;
};

// The parameter's type makes the compiler refuse a script function here. It cannot tell one event
// from another, though: two event functions swapped between two rows compile, and the check still
// passes because both indexes remain bound once. The pairing of constant and function has to be
// right by hand.
constexpr Binding Event(int index, PFUNC_EVENT function) { return Binding{index, false, function, nullptr}; }
// The counterpart for scripts. Since both helpers return the same type, rows of either kind can
// stand in one array, and a conditional expression can choose between them.
constexpr Binding Script(int index, PFUNC_SCRIPT function) { return Binding{index, true, nullptr, function}; }

// Rows are placed by index, so their order and grouping are free. To bind a newly written
// function, add its row here and take its index out of kPendingCode in the same change; otherwise
// the index counts twice and the build stops. Mind the template arguments: the boss stories count
// from 0, so oStoryBoss1 uses StoryBoss_Create<0>, while the map tiles count from 1, so
// oTilesAnimadosMapa01 uses TilesAnimadosMapa_Create<1>.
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
    // game/overlays: the pause, level-won and game-over overlays
    Event(code::cvl_Object_oPause_Create_0, Pause_Create),
    Event(code::cvl_Object_oPause_Step_0, Pause_Step),
    Event(code::cvl_Object_oPause_Other_75, Pause_SystemEvent),
    Event(code::cvl_Object_oPause_Draw_0, Pause_Draw),
    Event(code::cvl_Object_oPause_Draw_64, Pause_DrawGUI),
    Event(code::cvl_Object_oVenceu_Create_0, Venceu_Create),
    Event(code::cvl_Object_oVenceu_Step_0, Venceu_Step),
    Event(code::cvl_Object_oVenceu_Other_75, Venceu_SystemEvent),
    Event(code::cvl_Object_oVenceu_Draw_64, Venceu_DrawGUI),
    Event(code::cvl_Object_oGameOver_Create_0, GameOver_Create),
    Event(code::cvl_Object_oGameOver_Step_0, GameOver_Step),
    Event(code::cvl_Object_oGameOver_Other_75, GameOver_SystemEvent),
    Event(code::cvl_Object_oGameOver_Draw_64, GameOver_DrawGUI),
    // game/menus: the separate pause menu
    Event(code::cvl_Object_oMenuPause_Create_0, MenuPause_Create),
    Event(code::cvl_Object_oMenuPause_Step_0, MenuPause_Step),
    Event(code::cvl_Object_oMenuPause_Other_75, MenuPause_SystemEvent),
    Event(code::cvl_Object_oMenuPause_Draw_64, MenuPause_DrawGUI),
    // game/menu_scripts: pause and the overlays' actions
    Script(code::cvl_Script_scr_pause, Script_scr_pause),
    Script(code::cvl_Script_scr_menu_pause, Script_scr_menu_pause),
    Script(code::cvl_Script_scr_menu_venceu, Script_scr_menu_venceu),
    // game/player: the hero
    Event(code::cvl_Object_oPlayer_Create_0, Player_Create),
    Event(code::cvl_Object_oPlayer_Alarm_0, Player_Alarm0),
    Event(code::cvl_Object_oPlayer_Alarm_1, Player_Alarm1),
    Event(code::cvl_Object_oPlayer_Alarm_2, Player_Alarm2),
    Event(code::cvl_Object_oPlayer_Alarm_3, Player_Alarm3),
    Event(code::cvl_Object_oPlayer_Alarm_4, Player_Alarm4),
    Event(code::cvl_Object_oPlayer_Step_0, Player_Step),
    Event(code::cvl_Object_oPlayer_Other_75, Player_AsyncSystem),
    Event(code::cvl_Object_oPlayer_Draw_0, Player_Draw),
    Event(code::cvl_Object_oPortal_Create_0, Portal_Create),
    Event(code::cvl_Object_oPortal_Alarm_0, Portal_Alarm0),
    Event(code::cvl_Object_oPortal_Alarm_1, Portal_Alarm1),
    Event(code::cvl_Object_oPortal_Collision_186, Portal_Collision),
    Event(code::cvl_Object_oPortal_Other_7, Portal_AnimationEnd),
    Event(code::cvl_Object_oPortal_Draw_0, Portal_Draw),
    Event(code::cvl_Object_oCheckPoint_Create_0, CheckPoint_Create),
    Event(code::cvl_Object_oCheckPoint_Step_0, CheckPoint_Step),
    Event(code::cvl_Object_oCheckPoint_Draw_0, CheckPoint_Draw),
    Event(code::cvl_Object_oPowerUp_Create_0, PowerUp_Create),
    Event(code::cvl_Object_oPowerUp_Alarm_0, PowerUp_Alarm0),
    Event(code::cvl_Object_oPowerUp_Collision_186, PowerUp_Collision),
    Event(code::cvl_Object_oPowerUp_Draw_0, PowerUp_Draw),
    Event(code::cvl_Object_oPegaPowerUp_Create_0, PegaPowerUp_Create),
    Event(code::cvl_Object_oPegaPowerUp_Other_7, PegaPowerUp_AnimationEnd),
    Event(code::cvl_Object_oPowerUp2_Create_0, PowerUp2_Create),
    Event(code::cvl_Object_oPowerUp2_Alarm_0, PowerUp2_Alarm0),
    Event(code::cvl_Object_oPowerUp2_Collision_186, PowerUp2_Collision),
    Event(code::cvl_Object_oPowerUp2_Draw_0, PowerUp2_Draw),
    Event(code::cvl_Object_oPegaPowerUp2_Create_0, PegaPowerUp2_Create),
    Event(code::cvl_Object_oPegaPowerUp2_Other_7, PegaPowerUp2_AnimationEnd),
    Event(code::cvl_Object_oPowerUp3_Create_0, PowerUp3_Create),
    Event(code::cvl_Object_oPowerUp3_Alarm_0, PowerUp3_Alarm0),
    Event(code::cvl_Object_oPowerUp3_Collision_186, PowerUp3_Collision),
    Event(code::cvl_Object_oPowerUp3_Draw_0, PowerUp3_Draw),
    Event(code::cvl_Object_oPegaPowerUp3_Create_0, PegaPowerUp3_Create),
    Event(code::cvl_Object_oPegaPowerUp3_Other_7, PegaPowerUp3_AnimationEnd),
    Event(code::cvl_Object_oPowerUp4_Create_0, PowerUp4_Create),
    Event(code::cvl_Object_oPowerUp4_Alarm_0, PowerUp4_Alarm0),
    Event(code::cvl_Object_oPowerUp4_Collision_186, PowerUp4_Collision),
    Event(code::cvl_Object_oPowerUp4_Draw_0, PowerUp4_Draw),
    Event(code::cvl_Object_oPegaPowerUp4_Create_0, PegaPowerUp4_Create),
    Event(code::cvl_Object_oPegaPowerUp4_Other_7, PegaPowerUp4_AnimationEnd),
    Event(code::cvl_Object_oPlayer_Collision_194, Player_CollisionMoeda),
    Event(code::cvl_Object_oInimigoComum_Create_0, InimigoComum_Create),
    Event(code::cvl_Object_oInimigoEsperto_Create_0, InimigoEsperto_Create),
    Event(code::cvl_Object_oInimigoPersegue_Create_0, InimigoPersegue_Create),
    Event(code::cvl_Object_oInimigoMarinhoComum_Create_0, InimigoMarinhoComum_Create),
    Event(code::cvl_Object_oInimigoMarinhoEsperto_Create_0, InimigoMarinhoEsperto_Create),
    Event(code::cvl_Object_oInimigoMarinhoPersegue_Create_0, InimigoMarinhoPersegue_Create),
    Event(code::cvl_Object_oInimigoBoss1_Create_0, InimigoBoss1_Create),
    Event(code::cvl_Object_oInimigoBoss1_Alarm_0, InimigoBoss1_Alarm0),
    Event(code::cvl_Object_oInimigoBoss1_Alarm_1, InimigoBoss1_Alarm1),
    Event(code::cvl_Object_oInimigoBoss1_Alarm_2, InimigoBoss1_Alarm2),
    Event(code::cvl_Object_oInimigoBoss1_Alarm_3, InimigoBoss1_Alarm3),
    Event(code::cvl_Object_oInimigoBoss1_Alarm_4, InimigoBoss1_Alarm4),
    Event(code::cvl_Object_oInimigoBoss1_Step_0, InimigoBoss1_Step),
    Event(code::cvl_Object_oInimidoBoss2_Create_0, InimidoBoss2_Create),
    Event(code::cvl_Object_oInimidoBoss2_Alarm_0, InimidoBoss2_Alarm0),
    Event(code::cvl_Object_oInimidoBoss2_Alarm_1, InimidoBoss2_Alarm1),
    Event(code::cvl_Object_oInimidoBoss2_Alarm_2, InimidoBoss2_Alarm2),
    Event(code::cvl_Object_oInimidoBoss2_Alarm_3, InimidoBoss2_Alarm3),
    Event(code::cvl_Object_oInimidoBoss2_Alarm_4, InimidoBoss2_Alarm4),
    Event(code::cvl_Object_oInimidoBoss2_Step_0, InimidoBoss2_Step),
    Event(code::cvl_Object_oInimigoBoss3_Create_0, InimigoBoss3_Create),
    Event(code::cvl_Object_oInimigoBoss3_Alarm_0, InimigoBoss3_Alarm0),
    Event(code::cvl_Object_oInimigoBoss3_Alarm_1, InimigoBoss3_Alarm1),
    Event(code::cvl_Object_oInimigoBoss3_Alarm_2, InimigoBoss3_Alarm2),
    Event(code::cvl_Object_oInimigoBoss3_Alarm_3, InimigoBoss3_Alarm3),
    Event(code::cvl_Object_oInimigoBoss3_Alarm_4, InimigoBoss3_Alarm4),
    Event(code::cvl_Object_oInimigoBoss3_Step_0, InimigoBoss3_Step),
    Event(code::cvl_Object_oTentaculoPolvo_Create_0, TentaculoPolvo_Create),
    Event(code::cvl_Object_oTentaculoPolvo_Step_0, TentaculoPolvo_Step),
    Event(code::cvl_Object_oInimigoBoss4_Create_0, InimigoBoss4_Create),
    Event(code::cvl_Object_oInimigoBoss4_Alarm_0, InimigoBoss4_Alarm0),
    Event(code::cvl_Object_oInimigoBoss4_Alarm_1, InimigoBoss4_Alarm1),
    Event(code::cvl_Object_oInimigoBoss4_Alarm_2, InimigoBoss4_Alarm2),
    Event(code::cvl_Object_oInimigoBoss4_Alarm_3, InimigoBoss4_Alarm3),
    Event(code::cvl_Object_oInimigoBoss4_Alarm_4, InimigoBoss4_Alarm4),
    Event(code::cvl_Object_oInimigoBoss4_Step_0, InimigoBoss4_Step),
    Event(code::cvl_Object_oPataEsquerda_Create_0, PataEsquerda_Create),
    Event(code::cvl_Object_oPataEsquerda_Alarm_0, PataEsquerda_Alarm0),
    Event(code::cvl_Object_oPataEsquerda_Alarm_1, PataEsquerda_Alarm1),
    Event(code::cvl_Object_oPataEsquerda_Step_0, PataEsquerda_Step),
    Event(code::cvl_Object_oPataDireita_Create_0, PataDireita_Create),
    Event(code::cvl_Object_oPataDireita_Alarm_0, PataDireita_Alarm0),
    Event(code::cvl_Object_oPataDireita_Alarm_1, PataDireita_Alarm1),
    Event(code::cvl_Object_oPataDireita_Step_0, PataDireita_Step),
    Event(code::cvl_Object_oInimigoBoss5_Create_0, InimigoBoss5_Create),
    Event(code::cvl_Object_oInimigoBoss5_Alarm_0, InimigoBoss5_Alarm0),
    Event(code::cvl_Object_oInimigoBoss5_Alarm_1, InimigoBoss5_Alarm1),
    Event(code::cvl_Object_oInimigoBoss5_Alarm_2, InimigoBoss5_Alarm2),
    Event(code::cvl_Object_oInimigoBoss5_Alarm_3, InimigoBoss5_Alarm3),
    Event(code::cvl_Object_oInimigoBoss5_Alarm_4, InimigoBoss5_Alarm4),
    Event(code::cvl_Object_oInimigoBoss5_Alarm_5, InimigoBoss5_Alarm5),
    Event(code::cvl_Object_oInimigoBoss5_Alarm_6, InimigoBoss5_Alarm6),
    Event(code::cvl_Object_oInimigoBoss5_Step_0, InimigoBoss5_Step),
    Event(code::cvl_Object_oProjetil_Create_0, Projetil_Create),
    Event(code::cvl_Object_oProjetil_Step_0, Projetil_Step),
    Event(code::cvl_Object_oRaioEnergia_Create_0, RaioEnergia_Create),
    Event(code::cvl_Object_oRaioEnergia_Alarm_0, RaioEnergia_Alarm0),
    Event(code::cvl_Object_oRaioEnergia_Step_0, RaioEnergia_Step),
    Event(code::cvl_Object_oRaioEnergia_Other_7, RaioEnergia_AnimationEnd),
    Event(code::cvl_Object_oInimigoComum_Alarm_0, InimigoComum_Alarm0),
    Event(code::cvl_Object_oInimigoComum_Alarm_1, InimigoComum_Alarm1),
    Event(code::cvl_Object_oInimigoComum_Alarm_2, InimigoComum_Alarm2),
    Event(code::cvl_Object_oInimigoComum_Alarm_3, InimigoComum_Alarm3),
    Event(code::cvl_Object_oInimigoComum_Step_0, InimigoComum_Step),
    Event(code::cvl_Object_oInimigoComum_Draw_0, InimigoComum_Draw),
    Event(code::cvl_Object_oCoracaoExtra_Create_0, CoracaoExtra_Create),
    Event(code::cvl_Object_oCoracaoExtra_Step_0, CoracaoExtra_Step),
    Event(code::cvl_Object_oCoracaoExtra_Draw_0, CoracaoExtra_Draw),
    Event(code::cvl_Object_oNado_Create_0, Nado_Create),
    Event(code::cvl_Object_oNado_Step_0, Nado_Step),
    Event(code::cvl_Object_oNado_Draw_0, Nado_Draw),
    Event(code::cvl_Object_oNovoPersonagem_Create_0, NovoPersonagem_Create),
    Event(code::cvl_Object_oNovoPersonagem_Step_0, NovoPersonagem_Step),
    Event(code::cvl_Object_oNovoPersonagem_Draw_0, NovoPersonagem_Draw),
    Event(code::cvl_Object_oPuloDuplo_Create_0, PuloDuplo_Create),
    Event(code::cvl_Object_oPuloDuplo_Step_0, PuloDuplo_Step),
    Event(code::cvl_Object_oPuloDuplo_Draw_0, PuloDuplo_Draw),
    Event(code::cvl_Object_oMoeda_Create_0, Moeda_Create),
    Event(code::cvl_Object_oMoeda_Alarm_0, Moeda_Alarm0),
    Event(code::cvl_Object_oMoeda_Draw_0, Moeda_Draw),
    Event(code::cvl_Object_oPegaMoeda_Create_0, PegaMoeda_Create),
    Event(code::cvl_Object_oPegaMoeda_Other_7, PegaMoeda_AnimationEnd),
    Event(code::cvl_Object_oPegaMoedaEspecial_Create_0, PegaMoedaEspecial_Create),
    Event(code::cvl_Object_oPegaMoedaEspecial_Other_7, PegaMoedaEspecial_AnimationEnd),
    Event(code::cvl_Object_oMoedaEspecialPrimeira_Create_0, MoedaEspecialPrimeira_Create),
    Event(code::cvl_Object_oMoedaEspecialPrimeira_Collision_186, MoedaEspecialPrimeira_Collision),
    Event(code::cvl_Object_oMoedaEspecialSegunda_Create_0, MoedaEspecialSegunda_Create),
    Event(code::cvl_Object_oMoedaEspecialSegunda_Collision_186, MoedaEspecialSegunda_Collision),
    Event(code::cvl_Object_oMoedaEspecialTerceira_Create_0, MoedaEspecialTerceira_Create),
    Event(code::cvl_Object_oMoedaEspecialTerceira_Collision_186, MoedaEspecialTerceira_Collision),
    // game/player: platforms, their visual, dust and water
    Event(code::cvl_Object_oPlataforma_Create_0, Plataforma_Create),
    Event(code::cvl_Object_oPlataforma_Step_0, Plataforma_Step),
    Event(code::cvl_Object_oPlataforma_Draw_0, Plataforma_Draw),
    Event(code::cvl_Object_oPlataformaEspecial_Create_0, PlataformaEspecial_Create),
    Event(code::cvl_Object_oPlataformaEspecial_Step_0, PlataformaEspecial_Step),
    Event(code::cvl_Object_oPlataformaEspecial_Draw_0, PlataformaEspecial_Draw),
    Event(code::cvl_Object_sPlataformaANTIGO_Create_0, PlataformaANTIGO_Create),
    Event(code::cvl_Object_sPlataformaANTIGO_Step_0, PlataformaANTIGO_Step),
    Event(code::cvl_Object_sPlataformaANTIGO_Draw_0, PlataformaANTIGO_Draw),
    Event(code::cvl_Object_oPlataformaANTIGA_Create_0, PlataformaANTIGA_Create),
    Event(code::cvl_Object_oPlataformaANTIGA_Step_0, PlataformaANTIGA_Step),
    Event(code::cvl_Object_oPlataformaANTIGA_Draw_0, PlataformaANTIGA_Draw),
    Event(code::cvl_Object_oPlataformaMovelHorizontal_Create_0, PlataformaMovelHorizontal_Create),
    Event(code::cvl_Object_oPlataformaMovelHorizontal_Step_0, PlataformaMovelHorizontal_Step),
    Event(code::cvl_Object_oPlataformaMovelHorizontal_Draw_0, PlataformaMovelHorizontal_Draw),
    Event(code::cvl_Object_oPlataformaMovelHorizontalANTIGO_Create_0, PlataformaMovelHorizontalANTIGO_Create),
    Event(code::cvl_Object_oPlataformaMovelHorizontalANTIGO_Step_0, PlataformaMovelHorizontalANTIGO_Step),
    Event(code::cvl_Object_oPlataformaMovelHorizontalANTIGO_Draw_0, PlataformaMovelHorizontalANTIGO_Draw),
    Event(code::cvl_Object_oPlataformaObjeto_Create_0, PlataformaObjeto_Create),
    Event(code::cvl_Object_oPlataformaObjeto_Draw_0, PlataformaObjeto_Draw),
    Event(code::cvl_Object_oPoeira_Create_0, Poeira_Create),
    Event(code::cvl_Object_oPoeira_Step_0, Poeira_Step),
    Event(code::cvl_Object_oPoeira_Other_7, Poeira_AnimationEnd),
    Event(code::cvl_Object_oWater_Create_0, Water_Create),
    // game/progress: death, restart and the next room
    Script(code::cvl_Script_scr_death, Script_scr_death),
    Script(code::cvl_Script_scr_salva_fase, Script_scr_salva_fase),
    Script(code::cvl_Script_scr_recomeca_fase, Script_scr_recomeca_fase),
    Script(code::cvl_Script_scr_proximo, Script_scr_proximo),
    // game/screen: the play clock and the parallax
    Event(code::cvl_Object_oClock_Create_0, Clock_Create),
    Event(code::cvl_Object_oClock_Alarm_0, Clock_Alarm0),
    Event(code::cvl_Object_oParallax_Step_0, Parallax_Step),
    // game/menus: the language menu
    Event(code::cvl_Object_oMenuIdioma_Create_0, MenuIdioma_Create),
    Event(code::cvl_Object_oMenuIdioma_Step_0, MenuIdioma_Step),
    Event(code::cvl_Object_oMenuIdioma_Other_75, MenuIdioma_SystemEvent),
    Event(code::cvl_Object_oMenuIdioma_Draw_0, MenuIdioma_Draw),
    // game/menu_scripts: the menu entry lists, the action scripts and the option switches
    Script(code::cvl_Script_scr_menu_principal_entradas, Script_scr_menu_principal_entradas),
    Script(code::cvl_Script_scr_menu_options_entradas, Script_scr_menu_options_entradas),
    Script(code::cvl_Script_scr_menu_pause_entradas, Script_scr_menu_pause_entradas),
    Script(code::cvl_Script_scr_menu_principal, Script_scr_menu_principal),
    Script(code::cvl_Script_scr_menu_options, Script_scr_menu_options),
    Script(code::cvl_Script_scr_menu_confirma_saida, Script_scr_menu_confirma_saida),
    Script(code::cvl_Script_scr_menu_confirma_recomeco, Script_scr_menu_confirma_recomeco),
    Script(code::cvl_Script_scr_menu_dificuldade, Script_scr_menu_dificuldade),
    Script(code::cvl_Script_scr_menu_creditos, Script_scr_menu_creditos),
    Script(code::cvl_Script_scr_menu_como_jogar, Script_scr_menu_como_jogar),
    Script(code::cvl_Script_scr_exit_game, Script_scr_exit_game),
    Script(code::cvl_Script_scr_som, Script_scr_som),
    Script(code::cvl_Script_scr_idioma, Script_scr_idioma),
    Script(code::cvl_Script_scr_qualidade, Script_scr_qualidade),
    Script(code::cvl_Script_scr_efeitos, Script_scr_efeitos),
    Script(code::cvl_Script_scr_ciclo_temporal, Script_scr_ciclo_temporal),
    Script(code::cvl_Script_scr_clima_dinamico, Script_scr_clima_dinamico),
    // game/progress: continue, progress reset and game over
    Script(code::cvl_Script_scr_inicia, Script_scr_inicia),
    Script(code::cvl_Script_scr_recomeca, Script_scr_recomeca),
    Script(code::cvl_Script_scr_game_over, Script_scr_game_over),
    Script(code::cvl_Script_scr_questao_recomeca, Script_scr_questao_recomeca),
    // game/startup: the title screen
    Event(code::cvl_Object_oTitle_Create_0, Title_Create),
    Event(code::cvl_Object_oTitle_Alarm_1, Title_Alarm1),
    Event(code::cvl_Object_oTitle_Step_0, Title_Step),
    Event(code::cvl_Object_oTitle_Other_75, Title_SystemEvent),
    Event(code::cvl_Object_oTitle_Draw_64, Title_DrawGUI),
    // game/menus: the title and options menus, the dialogs, the difficulty menu and the credits button
    Event(code::cvl_Object_oMenuPrincipal_Create_0, MenuPrincipal_Create),
    Event(code::cvl_Object_oMenuPrincipal_Step_0, MenuPrincipal_Step),
    Event(code::cvl_Object_oMenuPrincipal_Other_75, MenuPrincipal_SystemEvent),
    Event(code::cvl_Object_oMenuPrincipal_Draw_64, MenuPrincipal_DrawGUI),
    Event(code::cvl_Object_oMenuOptions_Create_0, MenuOptions_Create),
    Event(code::cvl_Object_oMenuOptions_Step_0, MenuOptions_Step),
    Event(code::cvl_Object_oMenuOptions_Other_75, MenuOptions_SystemEvent),
    Event(code::cvl_Object_oMenuOptions_Draw_64, MenuOptions_DrawGUI),
    Event(code::cvl_Object_oMenuConfirmaSaida_Create_0, MenuConfirmaSaida_Create),
    Event(code::cvl_Object_oMenuConfirmaSaida_Step_0, MenuConfirmaSaida_Step),
    Event(code::cvl_Object_oMenuConfirmaSaida_Other_75, MenuConfirmaSaida_SystemEvent),
    Event(code::cvl_Object_oMenuConfirmaSaida_Draw_64, MenuConfirmaSaida_DrawGUI),
    Event(code::cvl_Object_oMenuConfirmaRecomeco_Create_0, MenuConfirmaRecomeco_Create),
    Event(code::cvl_Object_oMenuConfirmaRecomeco_Step_0, MenuConfirmaRecomeco_Step),
    Event(code::cvl_Object_oMenuConfirmaRecomeco_Other_75, MenuConfirmaRecomeco_SystemEvent),
    Event(code::cvl_Object_oMenuConfirmaRecomeco_Draw_64, MenuConfirmaRecomeco_DrawGUI),
    Event(code::cvl_Object_oMenuDificuldade_Create_0, MenuDificuldade_Create),
    Event(code::cvl_Object_oMenuDificuldade_Step_0, MenuDificuldade_Step),
    Event(code::cvl_Object_oMenuDificuldade_Other_75, MenuDificuldade_SystemEvent),
    Event(code::cvl_Object_oMenuDificuldade_Draw_0, MenuDificuldade_Draw),
    Event(code::cvl_Object_oMenuCreditos_Create_0, MenuCreditos_Create),
    Event(code::cvl_Object_oMenuCreditos_Step_0, MenuCreditos_Step),
    Event(code::cvl_Object_oMenuCreditos_Other_75, MenuCreditos_SystemEvent),
    Event(code::cvl_Object_oMenuCreditos_Draw_0, MenuCreditos_Draw),
    // game/startup: the text box, the story, the credits roll, help and tutorial
    Script(code::cvl_Script_scr_text, Script_scr_text),
    Event(code::cvl_Object_oWriteText_Create_0, WriteText_Create),
    Event(code::cvl_Object_oWriteText_Draw_0, WriteText_Draw),
    Event(code::cvl_Object_oText_OLD_Create_0, TextOLD_Create),
    Event(code::cvl_Object_oText_OLD_Alarm_0, TextOLD_Alarm0),
    Event(code::cvl_Object_oText_OLD_Step_0, TextOLD_Step),
    Event(code::cvl_Object_oText_OLD_Mouse_53, TextOLD_GlobalLeftPress),
    Event(code::cvl_Object_oText_OLD_Other_75, TextOLD_SystemEvent),
    Event(code::cvl_Object_oText_Create_0, Text_Create),
    Event(code::cvl_Object_oStory_Create_0, Story_Create),
    Event(code::cvl_Object_oStory_Alarm_0, Story_Alarm0),
    Event(code::cvl_Object_oStory_Alarm_1, Story_Alarm1),
    Event(code::cvl_Object_oStory_Step_0, Story_Step),
    Event(code::cvl_Object_oStory_Mouse_53, Story_GlobalLeftPress),
    Event(code::cvl_Object_oStory_Other_7, Story_AnimationEnd),
    Event(code::cvl_Object_oStory_Other_75, Story_SystemEvent),
    Event(code::cvl_Object_oStoryBoss1_Create_0, StoryBoss_Create<0>),
    Event(code::cvl_Object_oStoryBoss1_Alarm_0, StoryBoss_Alarm0<0>),
    Event(code::cvl_Object_oStoryBoss1_Step_0, StoryBoss_Step<0>),
    Event(code::cvl_Object_oStoryBoss1_Mouse_53, StoryBoss_GlobalLeftPress<0>),
    Event(code::cvl_Object_oStoryBoss1_Other_75, StoryBoss_SystemEvent<0>),
    Event(code::cvl_Object_oStoryBoss2_Create_0, StoryBoss_Create<1>),
    Event(code::cvl_Object_oStoryBoss2_Alarm_0, StoryBoss_Alarm0<1>),
    Event(code::cvl_Object_oStoryBoss2_Step_0, StoryBoss_Step<1>),
    Event(code::cvl_Object_oStoryBoss2_Mouse_53, StoryBoss_GlobalLeftPress<1>),
    Event(code::cvl_Object_oStoryBoss2_Other_75, StoryBoss_SystemEvent<1>),
    Event(code::cvl_Object_oStoryBoss3_Create_0, StoryBoss_Create<2>),
    Event(code::cvl_Object_oStoryBoss3_Alarm_0, StoryBoss_Alarm0<2>),
    Event(code::cvl_Object_oStoryBoss3_Step_0, StoryBoss_Step<2>),
    Event(code::cvl_Object_oStoryBoss3_Mouse_53, StoryBoss_GlobalLeftPress<2>),
    Event(code::cvl_Object_oStoryBoss3_Other_75, StoryBoss_SystemEvent<2>),
    Event(code::cvl_Object_oStoryBoss4_Create_0, StoryBoss_Create<3>),
    Event(code::cvl_Object_oStoryBoss4_Alarm_0, StoryBoss_Alarm0<3>),
    Event(code::cvl_Object_oStoryBoss4_Step_0, StoryBoss_Step<3>),
    Event(code::cvl_Object_oStoryBoss4_Mouse_53, StoryBoss_GlobalLeftPress<3>),
    Event(code::cvl_Object_oStoryBoss4_Other_75, StoryBoss_SystemEvent<3>),
    Event(code::cvl_Object_oStoryFinal_Create_0, StoryFinal_Create),
    Event(code::cvl_Object_oStoryFinal_Alarm_0, StoryFinal_Alarm0),
    Event(code::cvl_Object_oStoryFinal_Alarm_1, StoryFinal_Alarm1),
    Event(code::cvl_Object_oStoryFinal_Step_0, StoryFinal_Step),
    Event(code::cvl_Object_oStoryFinal_Mouse_53, StoryFinal_GlobalLeftPress),
    Event(code::cvl_Object_oStoryFinal_Other_7, StoryFinal_AnimationEnd),
    Event(code::cvl_Object_oStoryFinal_Other_75, StoryFinal_SystemEvent),
    Event(code::cvl_Object_oStoryFinalSpecial_Create_0, StoryFinalSpecial_Create),
    Event(code::cvl_Object_oStoryFinalSpecial_Alarm_0, StoryFinalSpecial_Alarm0),
    Event(code::cvl_Object_oStoryFinalSpecial_Alarm_1, StoryFinalSpecial_Alarm1),
    Event(code::cvl_Object_oStoryFinalSpecial_Step_0, StoryFinalSpecial_Step),
    Event(code::cvl_Object_oStoryFinalSpecial_Mouse_53, StoryFinalSpecial_GlobalLeftPress),
    Event(code::cvl_Object_oStoryFinalSpecial_Other_7, StoryFinalSpecial_AnimationEnd),
    Event(code::cvl_Object_oStoryFinalSpecial_Other_75, StoryFinalSpecial_SystemEvent),
    Event(code::cvl_Object_oStoryFinalSpecial_Draw_0, StoryFinalSpecial_Draw),
    Event(code::cvl_Object_oTextoCreditos_Create_0, TextoCreditos_Create),
    Event(code::cvl_Object_oTextoCreditos_Step_0, TextoCreditos_Step),
    Event(code::cvl_Object_oTelaAjuda_Create_0, TelaAjuda_Create),
    Event(code::cvl_Object_oTelaAjuda_Step_0, TelaAjuda_Step),
    Event(code::cvl_Object_oTelaAjuda_Other_75, TelaAjuda_SystemEvent),
    Event(code::cvl_Object_oTelaAjuda_Draw_64, TelaAjuda_DrawGUI),
    Event(code::cvl_Object_oTelaTutorial_Create_0, TelaTutorial_Create),
    Event(code::cvl_Object_oTelaTutorial_Alarm_0, TelaTutorial_Alarm0),
    Event(code::cvl_Object_oTelaTutorial_Step_0, TelaTutorial_Step),
    Event(code::cvl_Object_oTelaTutorial_Mouse_53, TelaTutorial_GlobalLeftPress),
    Event(code::cvl_Object_oTelaTutorial_Other_75, TelaTutorial_SystemEvent),
    Event(code::cvl_Object_oTelaTutorial_Draw_64, TelaTutorial_DrawGUI),
    // game/world_map: the level select, its cursor and camera, the map's decor
    Script(code::cvl_Script_scr_carrega_objeto_fase_mapa, Script_scr_carrega_objeto_fase_mapa),
    Script(code::cvl_Script_scr_entra_fase, Script_scr_entra_fase),
    Script(code::cvl_Script_scr_mostra_info_fase, Script_scr_mostra_info_fase),
    Script(code::cvl_Script_scr_menu_fases, Script_scr_menu_fases),
    Event(code::cvl_Object_oMenuFases_Create_0, MenuFases_Create),
    Event(code::cvl_Object_oMenuFases_Step_0, MenuFases_Step),
    Event(code::cvl_Object_oMenuFases_Other_75, MenuFases_SystemEvent),
    Event(code::cvl_Object_oMenuFases_Draw_0, MenuFases_Draw),
    Event(code::cvl_Object_oMenuFases_Draw_64, MenuFases_DrawGUI),
    Event(code::cvl_Object_oSelecionaFase_Create_0, SelecionaFase_Create),
    Event(code::cvl_Object_oSelecionaFase_Step_0, SelecionaFase_Step),
    Event(code::cvl_Object_oCamera_Create_0, Camera_Create),
    Event(code::cvl_Object_oCamera_Step_0, Camera_Step),
    Event(code::cvl_Object_oCamera_Mouse_50, Camera_GlobalLeftHeld),
    Event(code::cvl_Object_oCamera_Mouse_56, Camera_GlobalLeftReleased),
    Event(code::cvl_Object_oCamera_Other_75, Camera_SystemEvent),
    Event(code::cvl_Object_oCamera_Draw_64, Camera_DrawGUI),
    Event(code::cvl_Object_oTileAnimadoFundoMapa_Create_0, TileAnimadoFundoMapa_Create),
    Event(code::cvl_Object_oTilesAnimadosMapa01_Create_0, TilesAnimadosMapa_Create<1>),
    Event(code::cvl_Object_oTilesAnimadosMapa02_Create_0, TilesAnimadosMapa_Create<2>),
    Event(code::cvl_Object_oTilesAnimadosMapa03_Create_0, TilesAnimadosMapa_Create<3>),
    Event(code::cvl_Object_oTilesAnimadosMapa04_Create_0, TilesAnimadosMapa_Create<4>),
    Event(code::cvl_Object_oTilesAnimadosMapa05_Create_0, TilesAnimadosMapa_Create<5>),
    Event(code::cvl_Object_oAguaTopoAnimadaMapa_Create_0, AguaTopoAnimadaMapa_Create),
    Event(code::cvl_Object_oAguaAnimadaMapa_Create_0, AguaAnimadaMapa_Create),
    Event(code::cvl_Object_oAguaAnimadaMapaSemTopo_Create_0, AguaAnimadaMapaSemTopo_Create),
    Event(code::cvl_Object_oAguaBaixoAnimadaMapa_Create_0, AguaBaixoAnimadaMapa_Create),
    Event(code::cvl_Object_oTocha_Create_0, Tocha_Create),
    Event(code::cvl_Object_oNuvensMapa_Create_0, NuvensMapa_Create),
    Event(code::cvl_Object_oNuvensMapa_Step_0, NuvensMapa_Step),
    Event(code::cvl_Object_oMundo1_Create_0, Mundo1_Create),
    Event(code::cvl_Object_oMundo1_Other_75, Mundo1_SystemEvent),
    // game/inventory: inventory, items, hero choice and memory mini-game
    Script(code::cvl_Script_scr_itemcheck, Script_scr_itemcheck),
    Script(code::cvl_Script_scr_itemdrop, Script_scr_itemdrop),
    Script(code::cvl_Script_scr_itemdrop_slot, Script_scr_itemdrop_slot),
    Script(code::cvl_Script_scr_itempickup, Script_scr_itempickup),
    Script(code::cvl_Script_scr_itempickup_slot, Script_scr_itempickup_slot),
    Event(code::cvl_Object_oMemoryGameControl_Create_0, MemoryGameControl_Create),
    Event(code::cvl_Object_oMemoryGameControl_Step_0, MemoryGameControl_Step),
    Event(code::cvl_Object_oMemoryGameControl_Other_75, MemoryGameControl_SystemEvent),
    Event(code::cvl_Object_oMemoryGameControl_Draw_0, MemoryGameControl_Draw),
    Event(code::cvl_Object_oCarta_Create_0, Carta_Create),
    Event(code::cvl_Object_oCarta_Alarm_0, Carta_Alarm0),
    Event(code::cvl_Object_oCarta_Alarm_1, Carta_Alarm1),
    Event(code::cvl_Object_oCarta_Step_0, Carta_Step),
    Event(code::cvl_Object_oCarta_Mouse_4, Carta_LeftPressed),
    Event(code::cvl_Object_oCarta_Draw_0, Carta_Draw),
    Event(code::cvl_Object_oCarta_Draw_64, Carta_DrawGUI),
    Event(code::cvl_Object_oEnterInventory_Create_0, EnterInventory_Create),
    Event(code::cvl_Object_oEnterInventory_Step_0, EnterInventory_Step),
    Event(code::cvl_Object_oEnterInventory_Mouse_4, EnterInventory_LeftPressed),
    Event(code::cvl_Object_oEnterInventory_Draw_0, EnterInventory_Draw),
    Event(code::cvl_Object_oEnterInventory_Draw_64, EnterInventory_DrawGUI),
    Event(code::cvl_Object_oInventory_Create_0, Inventory_Create),
    Event(code::cvl_Object_oInventory_Alarm_0, Inventory_Alarm0),
    Event(code::cvl_Object_oInventory_Step_0, Inventory_Step),
    Event(code::cvl_Object_oInventory_Other_75, Inventory_SystemEvent),
    Event(code::cvl_Object_oInventory_Draw_0, Inventory_Draw),
    Event(code::cvl_Object_oSelecionaItem_Draw_0, SelecionaItem_Draw),
    Event(code::cvl_Object_oInvButton_Create_0, InvButton_Create),
    Event(code::cvl_Object_oInvButton_Draw_0, InvButton_Draw),
    Event(code::cvl_Object_oSelecionaPlayer_Create_0, SelecionaPlayer_Create),
    Event(code::cvl_Object_oSelecionaPlayer_Step_0, SelecionaPlayer_Step),
    Event(code::cvl_Object_oSelecionaPlayer2_Create_0, SelecionaPlayer2_Create),
    Event(code::cvl_Object_oSelecionaPlayer2_Step_0, SelecionaPlayer2_Step),
    Event(code::cvl_Object_oSelecionaPlayer3_Create_0, SelecionaPlayer3_Create),
    Event(code::cvl_Object_oSelecionaPlayer3_Step_0, SelecionaPlayer3_Step),
};

// The 61 map markers: four events each, and the bonus stages' animation end.
template <size_t... Positions>
constexpr auto MarkerBindings(std::index_sequence<Positions...>)
{
    using world_map::kPositions;
    // Each of the four lines expands over all positions before the next one starts, so the array
    // holds all creates, then all steps, presses and GUI draws. With 61 positions that makes 244
    // rows, and position 3 fills elements 3, 64, 125 and 186. An event function gets no argument
    // that could tell which marker it serves, so the position is a template argument and each
    // marker has functions of its own. A fifth event would need another line here and a 5 in the
    // array size.
    return std::array<Binding, 4 * sizeof...(Positions)>{
        Event(kPositions[Positions].create, Marker_Create<static_cast<int>(Positions)>)...,
        Event(kPositions[Positions].step, Marker_Step<static_cast<int>(Positions)>)...,
        Event(kPositions[Positions].press, Marker_Press<static_cast<int>(Positions)>)...,
        Event(kPositions[Positions].drawGui, Marker_DrawGui<static_cast<int>(Positions)>)...};
}
// The sequence runs from 0 to the position count less one, so a position added to the world map's
// table brings its four rows without a change here. Its indexes must not appear in another list as
// well.
constexpr auto kMarkers = MarkerBindings(std::make_index_sequence<world_map::kPositionCount>());

// The bonus markers' positions, in path order.
constexpr int kBonusPositions[] = {4, 8, 16, 20, 28, 32, 40, 44, 52, 56};
// Here N counts through the list of bonus positions, not through the map's positions; the list
// turns one into the other. MarkerBindings needs no such step, because it covers the positions
// without a gap.
template <size_t... N>
constexpr auto BonusBindings(std::index_sequence<N...>)
{
    // For N = 2 the list gives position 16, so the animation-end index of position 16 is bound to
    // Marker_AnimationEnd<16>. The same lookup stands on both sides of the pair, so index and
    // function cannot drift apart. The list has to be constexpr, since its elements serve as
    // template arguments.
    return std::array<Binding, sizeof...(N)>{Event(world_map::kPositions[kBonusPositions[N]].animationEnd,
                                                   Marker_AnimationEnd<kBonusPositions[N]>)...};
}
// The length comes from the list itself, ten at present, so the list is the only place to change
// when a bonus stage moves or is added. These rows come on top of the four that the same positions
// already have in kMarkers.
constexpr auto kBonusMarkers = BonusBindings(std::make_index_sequence<std::size(kBonusPositions)>());

// Chooses the creation function of one room while compiling. The result is an ordinary function
// pointer, and as with the markers the room's number is built into the function, because the
// event's two parameters do not carry it.
template <int Room>
constexpr PFUNC_EVENT RoomRoutine()
{
    // With if constexpr the branches not taken are dropped, so Room_Pause_Create is instantiated
    // for the three rooms named here and Room_Flush_Create for the rest, apart from the intro and
    // the credits. A new room falls into the last branch unless it gets a case of its own. The
    // order of the tests is free, as no room matches two of them.
    if constexpr (Room == room::room_intro)
        return Room_Intro_Create;
    else if constexpr (Room == room::room_credits)
        return Room_Credits_Create;
    else if constexpr (Room == room::room_inventory || Room == room::room_memory || Room == room::room_casino)
        return Room_Pause_Create<Room>;
    else
        return Room_Flush_Create<Room>;
}

// Builds one row per room from the room numbers alone. No constant per room is named, which is why
// the layout of the code indexes matters here.
template <size_t... Rooms>
constexpr std::array<Binding, sizeof...(Rooms)> RoomBindings(std::index_sequence<Rooms...>)
{
    // Relies on the rooms' creation code lying in one unbroken run, in the order of the room
    // numbers: room 3 belongs to kFirstRoomCode + 3. If the run had a gap or another order, rooms
    // would get each other's functions, and the check would not notice as long as each index was
    // still used once.
    return {Event(code::kFirstRoomCode + static_cast<int>(Rooms), RoomRoutine<static_cast<int>(Rooms)>())...};
}
// Covers rooms 0 to kCount less one. A room without special needs is bound as well, so
// kPendingCode must not list any room's creation code.
constexpr auto kRooms = RoomBindings(std::make_index_sequence<room::kCount>());

// Stands in for an event not yet written: the entry holds a function that can be called, and the
// event simply has no effect.
void PendingEvent(CInstance*, CInstance*) { }
// Stands in for a script not yet written. It ignores its arguments and computes nothing, so a
// caller must not count on a useful answer.
RValue& PendingScript(CInstance*, CInstance*, RValue& result, int, RValue**)
{
    // The slot belongs to the caller and may still hold a value; releasing it keeps that old value
    // from passing as this script's answer.
    RValue_Release(&result);
    // Returns the very slot it was given, which the signature requires: the reference must outlive
    // the call, so a local value would not do.
    return result;
}

// The scripts take the first kScriptCount indexes, from 0 upward; object events and rooms'
// creation code follow. A negative index would also count as a script here, so the range has to be
// tested first.
constexpr bool IsScript(int index) { return index < code::kScriptCount; }

// Every entry bound once, scripts as scripts and events as events.
consteval bool EveryEntryBoundOnce()
{
    // One counter for each index, all starting at 0. Counting, rather than marking as seen, lets
    // one pass at the end find both a missing and a doubled entry.
    std::array<int, code::kCount> uses{};
    // Counts one use and reports whether the index may stand in the list it came from. This lambda
    // stores nothing in a table; the one in BuildTable does that.
    auto bind = [&](int index, bool script) {
        // The range tests come first, and the || stops at the first that fails. A bad index thus
        // yields a plain false and never reaches the counter array, where it would break the
        // constant evaluation itself.
        if (index < 0 || index >= code::kCount || IsScript(index) != script) return false;
        ++uses[static_cast<size_t>(index)];
        return true;
    };
    // Here the kind comes from the row, so a Script row with an event's index, or an Event row
    // with a script's index, is caught even though each compiles on its own.
    for (const Binding& b : kWritten) {
        if (!bind(b.index, b.isScript)) return false;
    }
    // Rooms count as events. Passing false makes sure that the computed indexes do not reach down
    // into the range of the scripts.
    for (const Binding& b : kRooms) {
        if (!bind(b.index, false)) return false;
    }
    // The marker indexes come from the map's position table, so a constant entered twice there
    // shows up here as a double use.
    for (const Binding& b : kMarkers) {
        if (!bind(b.index, false)) return false;
    }
    // Separate from the markers' loop because only the bonus positions have an animation end. A
    // position listed twice would raise one counter to 2.
    for (const Binding& b : kBonusMarkers) {
        if (!bind(b.index, false)) return false;
    }
    // A pending entry is a bare index without a kind, so its kind is derived from the index and
    // that comparison cannot fail. What is tested here is the range, and through the counter that
    // the entry is not also written.
    for (const int index : kPendingCode) {
        if (!bind(index, IsScript(index))) return false;
    }
    // A counter of 0 is an entry that no list mentions, for example one taken out of the pending
    // list without a row in kWritten. A counter of 2 is the opposite slip, a row added while the
    // index stayed pending.
    for (const int n : uses) {
        if (n != 1) return false;
    }
    return true;
}
// Evaluated while compiling, so a wrong table never reaches a running game. The function gives
// only true or false, so the error does not name the index at fault; look at the rows and pending
// entries changed last.
static_assert(EveryEntryBoundOnce(), "every code-table entry is bound exactly once");

// Copies the lists into the flat array that is indexed by code number. It tests nothing itself and
// leans on the assertion above, which has proved that each index is in range and used once. A list
// added here must be added to the check too, and the other way round.
std::array<CompiledCodeEntry, code::kCount> BuildTable()
{
    // The braces give each entry its default contents first, so nothing in the table is left
    // uninitialised while the lists are copied in.
    std::array<CompiledCodeEntry, code::kCount> table{};
    auto bind = [&](const Binding& b) {
        // Used without a bounds test, which is sound only because the same lists went through
        // EveryEntryBoundOnce.
        CompiledCodeEntry& entry = table[static_cast<size_t>(b.index)];
        // The name is not part of a row but is looked up by the same index, so kNames must keep
        // the order of the code constants. Otherwise an entry would run one function under the
        // name of another.
        entry.name = code::kNames[b.index];
        // Only the pointer of the entry's own kind is written; the other keeps the default it got
        // when the table was made.
        if (b.isScript)
            entry.script = b.script;
        else
            entry.event = b.event;
    };
    // The four loops and the pending one can run in any order. No index occurs in two lists, so no
    // loop overwrites what another has written.
    for (const Binding& b : kWritten) bind(b);
    for (const Binding& b : kRooms) bind(b);
    for (const Binding& b : kMarkers) bind(b);
    for (const Binding& b : kBonusMarkers) bind(b);
    // The pending list has bare indexes, so the row is made on the spot. The kind follows from the
    // index, and the placeholder with the matching signature is chosen, so that a pending script
    // still returns a result slot.
    for (const int index : kPendingCode)
        bind(IsScript(index) ? Script(index, PendingScript) : Event(index, PendingEvent));
    return table;
}

}  // namespace

// Gives the address of the first entry and no length. A caller has to know code::kCount and use
// the code constants as indexes into the array.
const CompiledCodeEntry* CodeTable()
{
    // Built on the first call and kept until the program ends, so the pointer handed out stays
    // valid and later calls return the same one. C++ runs the initialisation of a local static
    // once, even if two threads arrive together. The table is const, so bindings cannot be changed
    // after that.
    static const std::array<CompiledCodeEntry, code::kCount> table = BuildTable();
    return table.data();
}

}  // namespace game
