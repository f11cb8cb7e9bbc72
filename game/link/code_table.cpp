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
#include "game/menu_scripts/utilities.h"
#include "game/progress/retired_transitions.h"
#include "game/progress/room_creation.h"
#include "game/screen/screen_controllers.h"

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
    // game/menu_scripts: window fitting, GUI mouse and the smooth camera
    Script(code::cvl_Script_scr_Resize, Script_scr_Resize),
    Script(code::cvl_Script_scr_Resize_NoControls, Script_scr_Resize_NoControls),
    Script(code::cvl_Script_scr_mouse_gui_x, Script_scr_mouse_gui_x),
    Script(code::cvl_Script_scr_mouse_gui_y, Script_scr_mouse_gui_y),
    Script(code::cvl_Script_init_smooth_cam, Script_init_smooth_cam),
    Script(code::cvl_Script_smooth_cam_start, Script_smooth_cam_start),
    Script(code::cvl_Script_smooth_cam, Script_smooth_cam),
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
