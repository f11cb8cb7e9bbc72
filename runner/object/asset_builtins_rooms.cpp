// The room built-ins of the resource group: they read and change the room
// templates of the room table, which the next entry into a room copies.

#include <algorithm>
#include <cmath>

#include "runner/asset/background.h"
#include "runner/core/game_data.h"
#include "runner/object/asset_builtins.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

// Stores a number as a built-in's result. The old value is released before it is overwritten,
// because the plain assignment would otherwise drop whatever it still held.
void SetNumber(RValue& result, double d)
{
    RValue_Release(&result);
    result = RValue_MakeReal(d);
}
// Short readers that convert one argument by its position. Where a function takes a room, position
// 0 holds its index and the settings start at position 1.
int32_t I(RValue* args, int i) { return Code_GetArgInt32(args, i); }
bool B(RValue* args, int i) { return Code_GetArgBool(args, i); }
float F(RValue* args, int i) { return Code_GetArgFloat(args, i); }

// Null stands for an index with no room template. The callers test for it, and the setters below
// then leave everything as it was.
CRoom* RoomArg(RValue* args) { return Room_Data(I(args, 0)); }

// Finds the view record named by argument 1. It accepts a null room, so the result of RoomArg can
// be passed straight in, and it returns null for a slot outside 0 to ROOM_VIEW_COUNT - 1, so
// callers need just one null test before they touch the record.
RoomView* ViewArg(CRoom* room, RValue* args)
{
    const int32_t slot = I(args, 1);
    return room != nullptr && slot >= 0 && slot < ROOM_VIEW_COUNT ? &room->m_views[slot] : nullptr;
}

void F_RoomExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, Room_Exists(I(args, 0)) ? 1 : 0);
}
void F_RoomGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = I(args, 0);
    // The existence check comes first, so Room_Name is asked only about a room that exists. A
    // missing room and a null name both end in the placeholder text.
    const char* name = Room_Exists(index) ? Room_Name(index) : nullptr;
    RValue_SetString(&result, name != nullptr ? name : "<undefined>");
}
void F_RoomSetWidth(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args)) room->m_width = I(args, 1);
}
void F_RoomSetHeight(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args)) room->m_height = I(args, 1);
}
void F_RoomSetCaption(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CRoom* room = RoomArg(args);
    if (room == nullptr) return;
    // The local keeps the argument's text alive until both fields below have been set from it.
    const ArgText text = Code_GetArgString(args, 1);
    room->m_caption = text.get() != nullptr ? text.get() : "";
    // An empty caption and no caption hold the same text, so this flag is what tells them apart:
    // an empty string sets it, an argument without text clears it.
    room->m_hasCaption = text.get() != nullptr;
}
void F_RoomSetPersistent(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args)) room->m_persistent = B(args, 1);
}
void F_RoomSetCode(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CRoom* room = RoomArg(args);
    if (room == nullptr) return;
    const ArgText text = Code_GetArgString(args, 1);
    // Only the text is stored here; nothing is compiled or run by this call. An argument without
    // text empties it.
    room->m_creationCodeText = text.get() != nullptr ? text.get() : "";
}
void F_RoomSetBackgroundColour(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CRoom* room = RoomArg(args);
    if (room == nullptr) return;
    // The colour and the flag that shows it are set together, so a call cannot change one and
    // leave the other as it was.
    room->m_colour = Code_GetArgUInt32(args, 1);
    room->m_showColour = B(args, 2);
}
void F_RoomSetBackground(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CRoom* room = RoomArg(args);
    const int32_t slot = I(args, 1);
    // The slot is checked before it indexes m_backgrounds. A bad room or slot leaves the template
    // untouched, without an error.
    if (room == nullptr || slot < 0 || slot >= ROOM_BACKGROUND_COUNT) return;
    RoomBackground& b = room->m_backgrounds[slot];
    b.visible = B(args, 2);
    b.foreground = B(args, 3);
    b.index = I(args, 4);
    b.x = F(args, 5);
    b.y = F(args, 6);
    b.htiled = B(args, 7);
    b.vtiled = B(args, 8);
    b.hspeed = F(args, 9);
    b.vspeed = F(args, 10);
    b.alpha = F(args, 11);
    // No argument carries a scale, so both are put back to 1 and a scale set earlier on this slot
    // does not survive the call. Fields not named here, such as the blend, keep their value.
    b.xscale = 1.0f;
    b.yscale = 1.0f;
}
// Fills a view from the 14 arguments after room and slot. The order is fixed by the script
// function: 3 to 6 are the view rectangle as floats, 7 to 15 are integers. The view's angle,
// surface and camera are not touched.
void F_RoomSetView(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RoomView* v = ViewArg(RoomArg(args), args);
    if (v == nullptr) return;
    v->visible = B(args, 2);
    v->xview = F(args, 3);
    v->yview = F(args, 4);
    v->wview = F(args, 5);
    v->hview = F(args, 6);
    v->xport = I(args, 7);
    v->yport = I(args, 8);
    v->wport = I(args, 9);
    v->hport = I(args, 10);
    v->hborder = I(args, 11);
    v->vborder = I(args, 12);
    v->hspeed = I(args, 13);
    v->vspeed = I(args, 14);
    v->object = I(args, 15);
}
// Changes just the visible flag and the port rectangle, the same five values and the same order
// that F_RoomGetViewport returns.
void F_RoomSetViewport(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RoomView* v = ViewArg(RoomArg(args), args);
    if (v == nullptr) return;
    v->visible = B(args, 2);
    v->xport = I(args, 3);
    v->yport = I(args, 4);
    v->wport = I(args, 5);
    v->hport = I(args, 6);
}
void F_RoomGetViewport(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const RoomView* v = ViewArg(RoomArg(args), args);
    // A missing room or slot gives five zeros, so the script gets an array of the usual length
    // either way. A real view that is hidden still reports its port rectangle after a leading 0.
    const double values[5] = {v != nullptr && v->visible ? 1.0 : 0.0, v != nullptr ? double(v->xport) : 0.0,
                              v != nullptr ? double(v->yport) : 0.0, v != nullptr ? double(v->wport) : 0.0,
                              v != nullptr ? double(v->hport) : 0.0};
    RValue_Release(&result);
    // The result starts as undefined and becomes an array through the element writes below.
    result = RValue_MakeKind(KIND_UNDEFINED);
    // The writes run from 4 down to 0, so the first one already reaches the highest index and the
    // others fall below it.
    for (int i = 4; i >= 0; --i) {
        RValue number = RValue_MakeReal(values[i]);
        RValue_AssignElement(&result, &number, i);
    }
}
void F_RoomSetViewEnabled(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args)) room->m_viewsEnabled = B(args, 1);
}
void F_RoomGetCamera(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const RoomView* v = ViewArg(RoomArg(args), args);
    // A missing room or slot reads as -1 rather than as camera 0.
    SetNumber(result, v != nullptr ? v->cameraId : -1);
}
void F_RoomSetCamera(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (RoomView* v = ViewArg(RoomArg(args), args)) v->cameraId = I(args, 2);
}
void F_RoomAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { SetNumber(result, Room_Add()); }
void F_RoomDuplicate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = I(args, 0);
    // Room_Duplicate is reached only with an existing room; any other index gives -1 and adds no
    // room.
    SetNumber(result, Room_Exists(index) ? Room_Duplicate(index) : -1);
}
void F_RoomAssign(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t target = I(args, 0);
    const int32_t source = I(args, 1);
    // The tests run left to right, so Room_Assign sees two existing rooms. A bad target, a bad
    // source and a failed copy all end in the same error.
    if (!Room_Exists(target) || !Room_Exists(source) || !Room_Assign(target, source)) {
        Runtime_Error("Error assigning a room.", false);
    }
}
void F_RoomInstanceAdd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CRoom* room = RoomArg(args);
    // Gives the script whatever AddInstanceRecord returns for the new record, or -1 when the room
    // does not exist.
    SetNumber(result, room != nullptr ? room->AddInstanceRecord(F(args, 1), F(args, 2), I(args, 3)) : -1);
}
// The template's instance clearing removes nothing in this system (see the
// header).
void F_RoomInstanceClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args)) room->ClearInstanceRecords();
}
// The common part of both tile functions, which read arguments 0 to 8 alike and differ in scale
// and blend. A missing room quietly gives -1, while a missing background also raises an error; the
// room is tested first, so with both missing there is no error.
void TileAdd(RValue& result, RValue* args, float xscale, float yscale, uint32_t blend)
{
    CRoom* room = RoomArg(args);
    if (room == nullptr) {
        SetNumber(result, -1);
        return;
    }
    const int32_t background = I(args, 1);
    if (!Background_Exists(background)) {
        Runtime_Error("Background does not exist.", false);
        SetNumber(result, -1);
        return;
    }
    SetNumber(result, room->AddTileRecord(background, I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6),
                                          I(args, 7), I(args, 8), xscale, yscale, blend));
}
void F_RoomTileAdd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Unscaled and fully opaque white: the top byte of the blend is the alpha, the lower three the
    // colour.
    TileAdd(result, args, 1.0f, 1.0f, 0xFFFFFFFFu);
}
void F_RoomTileAddExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    float alpha = F(args, 11);
    // A NaN alpha counts as transparent.
    alpha = alpha >= 0.0f ? std::min(alpha, 1.0f) : 0.0f;
    // The clamp above keeps the product within 0 to 255, so it fits the top byte. The cast drops
    // the fraction: an alpha of 0.5 gives 127.5, then 127, and a blend of 0x7FFFFFFF.
    const uint32_t blend = (static_cast<uint32_t>(alpha * 255.0f) << 24) | 0xFFFFFFu;
    TileAdd(result, args, F(args, 9), F(args, 10), blend);
}
void F_RoomTileClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args)) room->ClearTileRecords();
}

// The number after the handler is the argument count and has to cover the highest position the
// handler reads: room_set_background has 12 and reads 0 to 11. The two spellings of colour share
// one handler.
constexpr FunctionRegistration kRoomsFirst[] = {
    {"room_name", F_RoomGetName, 1, 0},
    {"room_exists", F_RoomExists, 1, 0},
    {"room_get_name", F_RoomGetName, 1, 0},
    {"room_set_width", F_RoomSetWidth, 2, 1},
    {"room_set_height", F_RoomSetHeight, 2, 1},
    {"room_set_caption", F_RoomSetCaption, 2, 1},
    {"room_set_persistent", F_RoomSetPersistent, 2, 1},
    {"room_set_code", F_RoomSetCode, 2, 1},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3, 1},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3, 1},
    {"room_set_background", F_RoomSetBackground, 12, 1},
};
// Registered for version 2 games only, in place of kRoomsOlder.
constexpr FunctionRegistration kRoomsVersion2[] = {
    {"room_set_viewport", F_RoomSetViewport, 7, 1},
    {"room_get_viewport", F_RoomGetViewport, 2, 1},
    {"room_get_camera", F_RoomGetCamera, 2, 1},
    {"room_set_camera", F_RoomSetCamera, 3, 1},
};
constexpr FunctionRegistration kRoomsOlder[] = {
    {"room_set_view", F_RoomSetView, 16, 1},
};
constexpr FunctionRegistration kRoomsRest[] = {
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2, 1},
    {"room_add", F_RoomAdd, 0, 1},
    {"room_duplicate", F_RoomDuplicate, 1, 1},
    {"room_assign", F_RoomAssign, 2, 1},
    {"room_instance_add", F_RoomInstanceAdd, 4, 1},
    {"room_instance_clear", F_RoomInstanceClear, 1, 1},
    {"room_tile_add", F_RoomTileAdd, 9, 1},
    {"room_tile_add_ext", F_RoomTileAddExt, 12, 1},
    {"room_tile_clear", F_RoomTileClear, 1, 1},
};

}  // namespace

void Asset_RegisterRoomFunctions()
{
    FunctionTable_AddAll(kRoomsFirst);
    // The game data must be loaded before this runs, because the flag decides which view functions
    // scripts can find: viewport and camera functions, or room_set_view, but not both.
    if (GameData_Get().runtimeVersion2) FunctionTable_AddAll(kRoomsVersion2);
    else FunctionTable_AddAll(kRoomsOlder);
    FunctionTable_AddAll(kRoomsRest);
}
