/*
 * Supplies the layout, virtual keys, hit instances and input of an overlay that keeps its state in
 * its own instance variables. AddVirtualKeys must run first, since it fills keyMenu, whose length
 * tells RunMachine how many hotkeys to poll. Each step of an open menu then calls KeepHits and
 * RunMachine, and a closed one calls RemoveHits. ButtonCorner is the common base for drawing,
 * virtual keys and Hover, while HitCorner gives the main column's hit instances a lower start.
 */
#include "game/overlays/overlay_menu.h"

#include <algorithm>
#include <cmath>

#include "game/link/os_type.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menu_scripts/screen_scripts.h"
#include "game/link/gml_constants.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"

namespace game::overlay {

namespace {

namespace object = game_assets::object;

// The key sizes of the two columns.
constexpr double kMainWidth = 220, kMainHeight = 53, kSideSize = 70;

double Space(const Code& c) { return c.Get(Instance::space).Real(); }

// The overlay's own hit instances are in the room (deactivated or not):
// another menu's hit instances are not taken for them.
bool OwnHitsExist(Code& c, int count)
{
    // The length test comes first, so the loop does not read past the end of botao. An empty menu
    // counts as having no hits.
    if (count <= 0 || c.Call(Fn::array_length_1d, c.Get(Instance::botao)).Real() < count - kEpsilon) return false;
    for (int k = 0; k < count; ++k) {
        const Value id = menu::GetAt(c, Instance::botao, k);
        const CInstance* hit = id.IsNumber() ? Instance_Find(static_cast<int32_t>(id.Real())) : nullptr;
        // One lost instance makes the whole set count as absent; an instance already marked
        // destroyed is treated as gone.
        if (hit == nullptr || hit->m_markedDestroyed) return false;
    }
    return true;
}

double Pressed(Code& c, double key) { return c.Call(Fn::keyboard_check_pressed, key).Real(); }
double PadPressed(Code& c, double button)
{
    return c.Call(Fn::gamepad_button_check_pressed, c.Get(Instance::pad), button).Real();
}

bool Accepted(Code& c, bool enterAccepts)
{
    // The checks give 0 or 1, so their maximum is 1 as soon as one button was pressed. Space and
    // the pad's A accept in each variant; Enter and start join only with enterAccepts.
    double accept = std::max(Pressed(c, kVkSpace), PadPressed(c, kGpFace1));
    if (enterAccepts) accept = std::max({accept, Pressed(c, kVkEnter), PadPressed(c, kGpStart)});
    return std::fabs(accept - 1) <= kEpsilon;
}

// Left and right between the pause overlay's columns, on the entry the
// vertical move left.
void ColumnJump(Code& c, int horizontal, bool mobile)
{
    if (horizontal == 0) return;
    const double entry = std::trunc(c.Get(Instance::mpos).Real());
    // The indices are fixed for the pause layout: 0 to 4 in the main column, then 5 on desktop or
    // 5 to 7 on mobile. Both flags are taken before mpos changes, so a jump from 2 to 5 is not
    // sent back by the side test that follows.
    const bool main = entry >= 0 && entry <= 4;
    const bool side = mobile ? entry >= 5 && entry <= 7 : entry == 5;
    if (horizontal > 0) {
        if (main) c.Set(Instance::mpos, mobile ? 7 : 5);
        if (side) c.Set(Instance::mpos, 4);
    } else {
        if (main) c.Set(Instance::mpos, 5);
        if (side) c.Set(Instance::mpos, 0);
    }
}

// The pointer resting on an entry's button (drawn in the GUI layer, where
// its virtual key lies too) selects it.
void Hover(Code& c, int count, const SideOf& side)
{
    const double gx = ScrMouseGuiX(c.Self(), c.Other(), c.Call(Fn::device_mouse_raw_x, 0).Real());
    const double gy = ScrMouseGuiY(c.Self(), c.Other(), c.Call(Fn::device_mouse_raw_y, 0).Real());
    for (int k = 0; k < count; ++k) {
        const bool inSide = side(k, count);
        const menu::Corner at = ButtonCorner(c, k, inSide);
        const double w = inSide ? kSideSize : kMainWidth, h = inSide ? kSideSize : kMainHeight;
        // Left and top edges are inside, right and bottom edges outside. In a 640 by 480 view with
        // space 60, entry 0 covers x 210 to 430 and y 96 to 149, and entry 1 starts at 156; a
        // pointer in the 7 pixels between them leaves mpos alone.
        if (gx >= at.x && gx < at.x + w && gy >= at.y && gy < at.y + h) c.Set(Instance::mpos, k);
    }
}

}  // namespace

// The number test stands first so that MusicAudible is not called while musica is unset.
bool TrackAudible(Code& c) { return c.Global(Global::musica).IsNumber() && MusicAudible(c); }

bool NeverSide(int, int) { return false; }

// With six desktop entries only 5 is in the side column; with eight mobile entries it is 5, 6 and
// 7.
bool PauseSide(Code& c, int entry, int count) { return entry >= count - (MobileFamily(c) ? 3 : 1); }

menu::Corner ButtonCorner(Code& c, int entry, bool side)
{
    if (side)
        return {View(c, Builtin::view_wview) - 70,
                View(c, Builtin::view_hview) * 0.13 + (entry - c.Get(Instance::auxRedesSociais).Real()) * Space(c)};
    return {View(c, Builtin::view_wview) / 2 - 110, View(c, Builtin::view_hview) / 5 + entry * Space(c)};
}

// Side icons share the button's corner. In the main column the two differ: in a view 480 high,
// entry 0 has its button at y 96 and its hit instance at y 160.
menu::Corner HitCorner(Code& c, int entry, bool side)
{
    if (side) return ButtonCorner(c, entry, side);
    return {View(c, Builtin::view_wview) / 2 - 110, View(c, Builtin::view_hview) / 3 + entry * Space(c)};
}

// Both hotkeys and handles must hold at least count elements. Positions and sizes go into instance
// arrays first and are read back for the calls. Size slot 0 is the main button and slot 1 the side
// icon.
void AddVirtualKeys(Code& c, int count, const SideOf& side, const double* hotkeys, const Instance* handles,
                    bool sameSize)
{
    for (int k = 0; k < count; ++k) {
        const menu::Corner at = ButtonCorner(c, k, side(k, count));
        menu::SetAt(c, Instance::virtualKeyY, k, at.y);
        menu::SetAt(c, Instance::virtualKeyX, k, at.x);
    }
    menu::SetAt(c, Instance::tamanhoX, 0, kMainWidth);
    menu::SetAt(c, Instance::tamanhoY, 0, kMainHeight);
    if (!sameSize) {
        menu::SetAt(c, Instance::tamanhoX, 1, kSideSize);
        menu::SetAt(c, Instance::tamanhoY, 1, kSideSize);
    }
    for (int k = 0; k < count; ++k) menu::SetAt(c, Instance::keyMenu, k, hotkeys[k]);
    for (int k = 0; k < count; ++k) {
        // With sameSize, slot 1 was not written above, so slot 0 has to be chosen even for a side
        // entry.
        const int size = !sameSize && side(k, count) ? 1 : 0;
        const Value handle =
            c.Call(Fn::virtual_key_add, menu::GetAt(c, Instance::virtualKeyX, k), menu::GetAt(c, Instance::virtualKeyY, k),
                   menu::GetAt(c, Instance::tamanhoX, size), menu::GetAt(c, Instance::tamanhoY, size), hotkeys[k]);
        c.Set(handles[k], handle);
        menu::SetAt(c, Instance::virtualMenu, k, handle);
    }
}

void KeepHits(Code& c, int count, const SideOf& side)
{
    // Existing hits return to the position stored when they were made; it is not worked out again
    // from the view. If the set is incomplete, the code below makes a new instance for every
    // entry.
    if (OwnHitsExist(c, count)) {
        for (int k = 0; k < count; ++k) {
            const Value id = menu::GetAt(c, Instance::botao, k);
            c.Discard(Fn::instance_activate_object, id);
            if (CInstance* hit = id.IsNumber() ? Instance_Find(static_cast<int32_t>(id.Real())) : nullptr)
                hit->SetPosition(static_cast<float>(menu::GetAt(c, Instance::botaoX, k).Real()),
                                 static_cast<float>(menu::GetAt(c, Instance::botaoY, k).Real()));
        }
        return;
    }
    for (int k = 0; k < count; ++k) {
        const bool inSide = side(k, count);
        const menu::Corner at = HitCorner(c, k, inSide);
        menu::SetAt(c, Instance::botaoX, k, at.x);
        menu::SetAt(c, Instance::botaoY, k, at.y);
        CInstance* hit = Command_Create(inSide ? object::oHitRedesSociais : object::oHitMenuPrincipal,
                                        static_cast<float>(at.x), static_cast<float>(at.y));
        // A failed creation is stored as -1, so botao still gets an element for each entry.
        menu::SetAt(c, Instance::botao, k, hit != nullptr ? hit->m_id : -1);
    }
}

void RemoveHits(Code& c, int count)
{
    // Makes repeated calls on a closed menu harmless: liberaMenu is cleared only in the step that
    // finds the hits and destroys them.
    if (!OwnHitsExist(c, count)) return;
    menu::DestroyHits(c, count);
    c.Set(Instance::liberaMenu, 0);
}

void RunMachine(Code& c, int count, const Variant& variant)
{
    menu::StickLatches(c);
    const int vertical = menu::VerticalStep(c);
    const int horizontal = variant.horizontal ? menu::HorizontalStep(c) : 0;
    // Hover at the end of the step overwrites mpos with the entry under the pointer, so a key or
    // stick move parks the pointer first.
    if (vertical != 0 || horizontal != 0) menu::ParkPointer(c);
    menu::MoveCursor(c, vertical, count);
    if (variant.horizontal) ColumnJump(c, horizontal, MobileFamily(c));
    // Runs after both cursor moves, so accept sees the entry they selected.
    if (Accepted(c, variant.enterAccepts)) variant.accept();
    const int hotkeys = static_cast<int>(c.Call(Fn::array_length_1d, c.Get(Instance::keyMenu)).Real());
    for (int k = 0; k < hotkeys; ++k) {
        const Value key = menu::GetAt(c, Instance::keyMenu, k);
        if (c.Call(Fn::keyboard_check_pressed, key).IsTrue()) c.Set(Instance::mpos, k);
        if (c.Call(Fn::keyboard_check_released, key).IsTrue()) {
            // Selects again on release, because the cursor may have moved while the key was held:
            // pressing key 0, moving to entry 1 and then releasing still carries out entry 0.
            c.Set(Instance::mpos, k);
            variant.accept();
        }
    }
    Hover(c, count, variant.side);
}

void DrawDarkBox(Code& c)
{
    // Alpha is global drawing state, so it must go back to 1 afterwards, or whatever is drawn next
    // would be faded too. The last 0 asks for a filled rectangle, the four before it are black
    // corners.
    GR_Draw_SetAlpha(static_cast<float>(c.Get(Instance::atualAlpha).Real()));
    c.Discard(Fn::draw_rectangle_colour, 0, 0, c.Get(Builtin::room_width), c.Get(Builtin::room_height), 0, 0, 0, 0, 0);
    GR_Draw_SetAlpha(1.0f);
}

}  // namespace game::overlay
