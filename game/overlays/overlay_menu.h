#pragma once
// The menu that the pause, level-won and game-over overlays share: a column
// of buttons centred in view 0 from a fifth of its height down (the pause
// overlay adds a side column at the right edge), one on-screen virtual key
// per entry over its button that reports the entry's hotkey, invisible hit
// instances kept while the menu is open, and the input machine the
// overlay's Step runs then: cursor by keys, d-pad and left stick (a push
// moves once), the pause overlay's jumps between its columns, accept,
// hotkeys (selected on press, carried out on release) and the pointer
// resting on a button. The overlays differ only in the Variant they pass;
// every state lives in the overlay instance's variables.

#include <functional>

#include "game/link/game_code.h"
#include "game/menus/menu_machine.h"

namespace game::overlay {

// The room's track is audible; a game entered before any track was chosen
// (global musica never set) counts as silent.
bool TrackAudible(Code& c);

// Entry i of count stands in the side column (the pause overlay's last
// entry on desktop, its last three on the mobile families).
using SideOf = std::function<bool(int entry, int count)>;
bool NeverSide(int entry, int count);
bool PauseSide(Code& c, int entry, int count);

// The corner where entry i's button and virtual key stand, in GUI pixels.
menu::Corner ButtonCorner(Code& c, int entry, bool side);
// The corner of its hit instance, in room pixels (the main column's lies a
// third of the view down).
menu::Corner HitCorner(Code& c, int entry, bool side);

// The Create side: virtualKeyX/Y by the layout, tamanhoX/Y, keyMenu from
// hotkeys, and one virtual key per entry, its handle in handles[i] and in
// virtualMenu[i]. Side-column keys take the side size unless sameSize.
void AddVirtualKeys(Code& c, int count, const SideOf& side, const double* hotkeys, const Instance* handles,
                    bool sameSize);

// Hit upkeep of an open menu: the hit instances re-activated and put back
// in place, or made when none exists.
void KeepHits(Code& c, int count, const SideOf& side);
// A closed menu's hit instances destroyed, then liberaMenu = 0 (nothing
// happens when none exists).
void RemoveHits(Code& c, int count);

struct Variant {
    SideOf side;
    // The pause overlay reads left and right and jumps between columns.
    bool horizontal;
    // Enter and gp_start accept too (they toggle the pause overlay instead).
    bool enterAccepts;
    // The accept target, run as the overlay.
    std::function<void()> accept;
};

// The input machine, once per step of an open menu.
void RunMachine(Code& c, int count, const Variant& variant);

// The black box at the fade's current alpha over the GUI layer.
void DrawDarkBox(Code& c);

}  // namespace game::overlay
