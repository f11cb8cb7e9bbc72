#pragma once
// The entries of the code table whose functions are not written yet, grouped by
// the game subsystem that writes them. Each is bound to a function that does
// nothing (a script answers undefined); the code that fills an entry binds it
// in code_table.cpp and takes it off this list, and the build checks that
// every entry is bound exactly once.

#include "gamedata/game_assets.h"

namespace game {

inline constexpr int kPendingCode[] = {
    // game/player: player and level objects
    // game/progress: progress, saving and room transitions
    game_assets::code::cvl_Object_oInimigoBoss3_Create_0,
    game_assets::code::cvl_Object_oInimigoBoss3_Alarm_0,
    game_assets::code::cvl_Object_oInimigoBoss3_Alarm_1,
    game_assets::code::cvl_Object_oInimigoBoss3_Alarm_2,
    game_assets::code::cvl_Object_oInimigoBoss3_Alarm_3,
    game_assets::code::cvl_Object_oInimigoBoss3_Alarm_4,
    game_assets::code::cvl_Object_oInimigoBoss3_Step_0,
    game_assets::code::cvl_Object_oInimigoBoss4_Create_0,
    game_assets::code::cvl_Object_oInimigoBoss4_Alarm_0,
    game_assets::code::cvl_Object_oInimigoBoss4_Alarm_1,
    game_assets::code::cvl_Object_oInimigoBoss4_Alarm_2,
    game_assets::code::cvl_Object_oInimigoBoss4_Alarm_3,
    game_assets::code::cvl_Object_oInimigoBoss4_Alarm_4,
    game_assets::code::cvl_Object_oInimigoBoss4_Step_0,
    // game/enemies: common enemies and bosses 1 to 3
    game_assets::code::cvl_Object_oInimigoBoss1_Create_0,
    game_assets::code::cvl_Object_oInimigoBoss1_Alarm_0,
    game_assets::code::cvl_Object_oInimigoBoss1_Alarm_1,
    game_assets::code::cvl_Object_oInimigoBoss1_Alarm_2,
    game_assets::code::cvl_Object_oInimigoBoss1_Alarm_3,
    game_assets::code::cvl_Object_oInimigoBoss1_Alarm_4,
    game_assets::code::cvl_Object_oInimigoBoss1_Step_0,
    game_assets::code::cvl_Object_oInimidoBoss2_Create_0,
    game_assets::code::cvl_Object_oInimidoBoss2_Alarm_0,
    game_assets::code::cvl_Object_oInimidoBoss2_Alarm_1,
    game_assets::code::cvl_Object_oInimidoBoss2_Alarm_2,
    game_assets::code::cvl_Object_oInimidoBoss2_Alarm_3,
    game_assets::code::cvl_Object_oInimidoBoss2_Alarm_4,
    game_assets::code::cvl_Object_oInimidoBoss2_Step_0,
    game_assets::code::cvl_Object_oTentaculoPolvo_Create_0,
    game_assets::code::cvl_Object_oTentaculoPolvo_Step_0,
    // game/bosses: bosses 4 and 5 and projectiles
    game_assets::code::cvl_Object_oPataEsquerda_Create_0,
    game_assets::code::cvl_Object_oPataEsquerda_Alarm_0,
    game_assets::code::cvl_Object_oPataEsquerda_Alarm_1,
    game_assets::code::cvl_Object_oPataEsquerda_Step_0,
    game_assets::code::cvl_Object_oPataDireita_Create_0,
    game_assets::code::cvl_Object_oPataDireita_Alarm_0,
    game_assets::code::cvl_Object_oPataDireita_Alarm_1,
    game_assets::code::cvl_Object_oPataDireita_Step_0,
    game_assets::code::cvl_Object_oInimigoBoss5_Create_0,
    game_assets::code::cvl_Object_oInimigoBoss5_Alarm_0,
    game_assets::code::cvl_Object_oInimigoBoss5_Alarm_1,
    game_assets::code::cvl_Object_oInimigoBoss5_Alarm_2,
    game_assets::code::cvl_Object_oInimigoBoss5_Alarm_3,
    game_assets::code::cvl_Object_oInimigoBoss5_Alarm_4,
    game_assets::code::cvl_Object_oInimigoBoss5_Alarm_5,
    game_assets::code::cvl_Object_oInimigoBoss5_Alarm_6,
    game_assets::code::cvl_Object_oInimigoBoss5_Step_0,
    game_assets::code::cvl_Object_oProjetil_Create_0,
    game_assets::code::cvl_Object_oProjetil_Step_0,
    game_assets::code::cvl_Object_oRaioEnergia_Create_0,
    game_assets::code::cvl_Object_oRaioEnergia_Alarm_0,
    game_assets::code::cvl_Object_oRaioEnergia_Step_0,
    game_assets::code::cvl_Object_oRaioEnergia_Other_7,
    // game/overlays: pause, level-won and game-over overlays and music
    // game/menu_scripts: menu, option and screen scripts
    // game/menus: menu objects and dialogs
    // game/inventory: inventory, items, hero choice and memory mini-game
    game_assets::code::cvl_Script_scr_itemcheck,
    game_assets::code::cvl_Script_scr_itemdrop,
    game_assets::code::cvl_Script_scr_itemdrop_slot,
    game_assets::code::cvl_Script_scr_itempickup,
    game_assets::code::cvl_Script_scr_itempickup_slot,
    game_assets::code::cvl_Object_oMemoryGameControl_Create_0,
    game_assets::code::cvl_Object_oMemoryGameControl_Step_0,
    game_assets::code::cvl_Object_oMemoryGameControl_Other_75,
    game_assets::code::cvl_Object_oMemoryGameControl_Draw_0,
    game_assets::code::cvl_Object_oCarta_Create_0,
    game_assets::code::cvl_Object_oCarta_Alarm_0,
    game_assets::code::cvl_Object_oCarta_Alarm_1,
    game_assets::code::cvl_Object_oCarta_Step_0,
    game_assets::code::cvl_Object_oCarta_Mouse_4,
    game_assets::code::cvl_Object_oCarta_Draw_0,
    game_assets::code::cvl_Object_oCarta_Draw_64,
    game_assets::code::cvl_Object_oEnterInventory_Create_0,
    game_assets::code::cvl_Object_oEnterInventory_Step_0,
    game_assets::code::cvl_Object_oEnterInventory_Mouse_4,
    game_assets::code::cvl_Object_oEnterInventory_Draw_0,
    game_assets::code::cvl_Object_oEnterInventory_Draw_64,
    game_assets::code::cvl_Object_oInventory_Create_0,
    game_assets::code::cvl_Object_oInventory_Alarm_0,
    game_assets::code::cvl_Object_oInventory_Step_0,
    game_assets::code::cvl_Object_oInventory_Other_75,
    game_assets::code::cvl_Object_oInventory_Draw_0,
    game_assets::code::cvl_Object_oSelecionaItem_Draw_0,
    game_assets::code::cvl_Object_oInvButton_Create_0,
    game_assets::code::cvl_Object_oInvButton_Draw_0,
    game_assets::code::cvl_Object_oSelecionaPlayer_Create_0,
    game_assets::code::cvl_Object_oSelecionaPlayer_Step_0,
    game_assets::code::cvl_Object_oSelecionaPlayer2_Create_0,
    game_assets::code::cvl_Object_oSelecionaPlayer2_Step_0,
    game_assets::code::cvl_Object_oSelecionaPlayer3_Create_0,
    game_assets::code::cvl_Object_oSelecionaPlayer3_Step_0,
    // Places of object events whose names the game data does not give yet.
    game_assets::code::kFirstObjectEvent + game_assets::code::kListedObjectEventCount + 0,
    game_assets::code::kFirstObjectEvent + game_assets::code::kListedObjectEventCount + 1,
    game_assets::code::kFirstObjectEvent + game_assets::code::kListedObjectEventCount + 2,
    game_assets::code::kFirstObjectEvent + game_assets::code::kListedObjectEventCount + 3,
};

}  // namespace game
