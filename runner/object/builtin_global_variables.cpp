// The global built-in variables: they follow the instance built-ins in the
// built-in variable table and ignore the instance they are given. They read
// and write runner state: the running script's arguments, the room with its
// backgrounds and views, input, the game globals (score, lives, captions...),
// the frame timing and the current event. Owners that are not built yet keep
// their state in PendingOwners().
//
// The room variables work on the current room. Outside a room (while the game
// loads, or between rooms) they read 0 or the empty text and ignore writes.
// Background and view variables are arrays of eight over the room's records;
// an element index outside 0..7 reads and writes element 0.

#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include "runner/asset/background.h"
#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/core/files.h"
#include "runner/core/frame_clock.h"
#include "runner/input/input_state.h"
#include "runner/script/runtime_error.h"
#include "runner/object/game_globals.h"
#include "runner/core/timing.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/surface.h"
#include "runner/maker/maker.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/builtin_variables_convert.h"
#include "runner/object/builtin_variables_owners.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/input_events.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/run_commands.h"
#include "runner/script/arg_readers.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/room/views.h"
#include "runner/script/utf8.h"
#include "runner/vm/vm_frame.h"

namespace {

using Getter = BuiltinGetter;
using Setter = BuiltinSetter;

// Both shortcuts return references to the live state, so an assignment through them, such as a
// write to the score, changes the shared object itself.
PendingOwnerState& S() { return PendingOwners(); }
RunnerGameGlobals& G() { return Runner_GameGlobals(); }

bool Number(RValue* result, double d) { return BuiltinResult_Number(result, d); }

// The getter's counterpart of Number for text. It releases the old result first and returns true,
// which the getters here use for a handled read.
bool Text(RValue* result, const char* text)
{
    RValue_Release(result);
    RValue_SetString(result, text);
    return true;
}

// A string value's text; null for every other kind, so a number's payload is
// never taken for a text record.
const char* StringText(const RValue* v)
{
    return RValue_Kind(*v) == KIND_STRING ? RValue_GetString(v) : nullptr;
}

// Builds a getter around one expression. The expression is pasted into the body, so it can use
// self and arrayIndex by name, and its value becomes a double whatever its own type was.
#define GETTER(name, expression)                                                                          \
    bool name([[maybe_unused]] CInstance* self, [[maybe_unused]] int arrayIndex, RValue* result)          \
    {                                                                                                     \
        return Number(result, (expression));                                                              \
    }
// The expression sits inside the call to Text, so a temporary string in it lives until Text has
// returned. That is what allows an entry such as ProgramDirectory().c_str().
#define TEXT_GETTER(name, expression)                                                                     \
    bool name(CInstance*, int, RValue* result) { return Text(result, (expression)); }
// Builds a setter around one or more statements that can use value and arrayIndex. It returns true
// even when the statement decides to do nothing, so an ignored write counts as handled. A comma
// outside parentheses would split the macro argument.
#define SETTER(name, statement)                                                                           \
    bool name(CInstance*, [[maybe_unused]] int arrayIndex, RValue* value)                                 \
    {                                                                                                     \
        statement;                                                                                        \
        return true;                                                                                      \
    }

// --- script arguments -----------------------------------------------------

GETTER(GetArgumentRelative, Action_Relative() ? 1.0 : 0.0)

// The arguments are the interpreter's current ones: those of the script
// running in the current frame, or those Script_Perform made current.
// Only the arguments the script was given exist: a write to any other is
// dropped rather than written past the argument block.
RValue* ArgumentVariableSlot(int n)
{
    // The count is compared as well as the pointer: with three arguments, 0 to 2 give a slot and 3
    // gives null.
    return n >= 0 && n < g_VMArgumentCount && g_VMArguments != nullptr ? &g_VMArguments[n] : nullptr;
}

bool GetArgument(CInstance*, int arrayIndex, RValue* result)
{
    // Released before the lookup, so that the path without an argument leaves an empty result
    // instead of the caller's old value.
    RValue_Release(result);
    const RValue* argument = ArgumentVariableSlot(arrayIndex);
    if (argument == nullptr) {
        // The indexed form reports a missing argument as an error, unlike argument0 to argument15,
        // which read as undefined.
        Runtime_Error("illegal access of argument, argument is not provided to script", true);
        return true;
    }
    RValue_Copy(result, argument);
    return true;
}

bool SetArgument(CInstance*, int arrayIndex, RValue* value)
{
    // An index outside 0 to 15 writes argument 0. An index inside that range but beyond the given
    // arguments finds no slot, and the write is dropped.
    const int n = arrayIndex >= 0 && arrayIndex <= 15 ? arrayIndex : 0;
    // ARRAY_INDEX_NONE replaces the whole argument. The array index of this variable has already
    // been spent on choosing the argument, so none is left to pick an element inside it.
    if (RValue* slot = ArgumentVariableSlot(n)) RValue_AssignElement(slot, value, ARRAY_INDEX_NONE);
    return true;
}

// One instance of this function exists for each of argument0 to argument15. Because N picks the
// argument at compile time, arrayIndex is free to reach into an array held by that argument:
// argument2[5] arrives here with N as 2 and arrayIndex as 5.
template <int N>
bool GetArgumentN(CInstance*, int arrayIndex, RValue* result)
{
    RValue_Release(result);
    RValue* slot = ArgumentVariableSlot(N);
    // The result was released above, so a missing argument reads as undefined and raises no error.
    if (slot == nullptr) return true;
    // Without an index the whole value is copied, arrays included; with one, a single element is
    // fetched.
    if (arrayIndex == ARRAY_INDEX_NONE) RValue_Copy(result, slot);
    else RValue_GetElement(result, slot, arrayIndex);
    return true;
}

// The index is handed on unchanged: ARRAY_INDEX_NONE replaces the whole argument, any other index
// is for an element of it. A write to an argument the script was not given is dropped.
template <int N>
bool SetArgumentN(CInstance*, int arrayIndex, RValue* value)
{
    if (RValue* slot = ArgumentVariableSlot(N)) RValue_AssignElement(slot, value, arrayIndex);
    return true;
}

GETTER(GetArgumentCount, g_VMArgumentCount)
GETTER(GetDebugMode, (GameData_Get().header.debuggerOff & 1) == 0 ? 1.0 : 0.0)

bool GetPointerInvalid(CInstance*, int, RValue* result)
{
    RValue_Release(result);
    result->kind = KIND_PTR;
    // An address with all bits set, so that it differs from the null address of pointer_null. The
    // kind is set by hand because this is neither a number nor a text.
    result->ptr = reinterpret_cast<void*>(intptr_t{-1});
    return true;
}
bool GetPointerNull(CInstance*, int, RValue* result)
{
    RValue_Release(result);
    result->kind = KIND_PTR;
    // The value keeps the pointer kind, so pointer_null is not the same thing as undefined, which
    // has no pointer in it.
    result->ptr = nullptr;
    return true;
}
bool GetUndefined(CInstance*, int, RValue* result)
{
    // Releasing is the whole job: a released value is the undefined one, which the
    // missing-argument path of GetArgumentN relies on too.
    RValue_Release(result);
    return true;
}

// --- room and game state --------------------------------------------------

GETTER(GetRoom, Run_RoomIndex)
SETTER(SetRoom, Command_GotoRoom(BuiltinValue_Rounded(value)))
GETTER(GetRoomFirst, Room_First())
GETTER(GetRoomLast, Room_Last())
GETTER(GetTransitionKind, G().transitionKind)
bool SetTransitionKind(CInstance*, int, RValue* value)
{
    G().transitionKind = BuiltinValue_Rounded(value);
    DebugConsole->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    // Whatever was assigned, the stored kind is 0 when the setter returns, so a script that reads
    // the variable straight back gets 0.
    G().transitionKind = 0;
    return true;
}
// Kept so that scripts naming the variable still work: it reads 0, and the setter below takes a
// value and discards it.
GETTER(GetTransitionSteps, 0.0)
SETTER(SetTransitionSteps, (void)value)
GETTER(GetScore, G().score)
SETTER(SetScore, G().score = BuiltinValue_Rounded(value))
GETTER(GetLives, G().lives)
bool SetLives(CInstance*, int, RValue* value)
{
    // The old count is needed after the write, to tell a drop to zero from a count that was
    // already there.
    const int32_t before = G().lives;
    G().lives = BuiltinValue_Rounded(value);
    // The event fires on the crossing only: 1 to 0 fires it, 0 to -1 does not, and it can fire
    // again once the lives have been above 0. The new count is stored first, so the event's code
    // reads the new value.
    if (before > 0 && G().lives < 1) Event_PerformAll(ev_other, 6);
    return true;
}
GETTER(GetHealth, G().health)
bool SetHealth(CInstance*, int, RValue* value)
{
    // Works like SetLives but keeps fractions, since health is not rounded: going from 5 to 0.2
    // fires nothing, and going from 0.2 to 0 does.
    const double before = G().health;
    G().health = BuiltinValue_Number(value);
    if (before > 0.0 && G().health <= 0.0) Event_PerformAll(ev_other, 9);
    return true;
}
GETTER(GetGameId, G().gameId)
TEXT_GETTER(GetGameGuid, "")
TEXT_GETTER(GetGameDisplayName, GameData_Get().header.displayName.c_str())
TEXT_GETTER(GetGameProjectName, GameData_Get().header.gameName.c_str())
TEXT_GETTER(GetGameSaveId, GetSavePrePend().c_str())
TEXT_GETTER(GetWorkingDirectory, G().workingDirectory.has_value() ? G().workingDirectory->c_str() : "")
TEXT_GETTER(GetTempDirectoryVariable, GetTempDirectory().c_str())

std::string ProgramDirectory()
{
    // With the error object, a link that cannot be read gives an empty path instead of an
    // exception, and the function then works on an empty text.
    std::error_code error;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe", error).string();
    char* dir = File_ExtractDir(exe.c_str());
    // The text is copied before the buffer is freed on the next line. The buffer belongs to this
    // function once File_ExtractDir has returned it.
    std::string text = dir != nullptr ? dir : "";
    MemoryManager_Free(dir);
    // One trailing separator is removed, so /opt/demo/ becomes /opt/demo. The working directory,
    // in contrast, keeps its separator.
    if (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text;
}
// The path is worked out again at each read; nothing is cached.
TEXT_GETTER(GetProgramDirectory, ProgramDirectory().c_str())

GETTER(GetInstanceCount, Room_ActiveList() != nullptr ? Room_ActiveList()->m_count : 0)
double InstanceIdAt(int position)
{
    // A position with no instance gives -4, and so does having no active list. Unlike the
    // background and view variables, a bad index does not fall back to element 0.
    if (Room_ActiveList() == nullptr || position < 0 || position >= Room_ActiveList()->m_count) return -4.0;
    const CInstance* instance = Room_ActiveList()->m_first;
    // The list has no random access, so the walk costs as many steps as the position. It trusts
    // m_count to match the links: the check above is what keeps m_next from being followed past
    // the end.
    for (int i = 0; i < position; ++i) instance = instance->m_next;
    return instance->m_id;
}
GETTER(GetInstanceId, InstanceIdAt(arrayIndex))

// The current room's field, or fallback outside a room.
template <typename Read>
double RoomRead(Read read, double fallback = 0.0)
{
    // The reader gets a reference and is called only while a room is current, so the small
    // functions passed in need no null test of their own. The cast lets flags, integers and
    // colours share this one helper.
    return Run_Room != nullptr ? static_cast<double>(read(*Run_Room)) : fallback;
}

// Reads and writes here go to the running room through Run_Room. Sizes are rounded to whole
// numbers on the way in.
GETTER(GetRoomWidth, RoomRead([](const CRoom& r) { return r.m_width; }))
SETTER(SetRoomWidth, if (Run_Room != nullptr) Run_Room->m_width = BuiltinValue_Rounded(value))
GETTER(GetRoomHeight, RoomRead([](const CRoom& r) { return r.m_height; }))
SETTER(SetRoomHeight, if (Run_Room != nullptr) Run_Room->m_height = BuiltinValue_Rounded(value))
TEXT_GETTER(GetRoomCaption, Run_Room != nullptr ? Run_Room->m_caption.c_str() : "")
bool SetRoomCaption(CInstance*, int, RValue* value)
{
    if (Run_Room == nullptr) return true;
    const char* text = StringText(value);
    Run_Room->m_caption = text != nullptr ? text : "";
    // A value that is not a string both empties the caption and clears the flag. The score, lives
    // and health captions further down behave differently and keep their old text.
    Run_Room->m_hasCaption = text != nullptr;
    return true;
}

// Decides who owns the game speed: the timing source in version 2 games, the current room in older
// ones. The getter and setter of room_speed both ask here, so that a write and a later read meet
// the same owner.
bool GamesWithLayers() { return GameData_Get().runtimeVersion2; }
// In version 2 games the speed can be read outside a room as well, because it does not come from
// the room.
GETTER(GetRoomSpeed, GamesWithLayers() ? Timing_Source().GetFPS() : RoomRead([](const CRoom& r) { return r.m_speed; }))
bool SetRoomSpeed(CInstance*, int, RValue* value)
{
    if (BuiltinValue_Rounded(value) < 1) {
        Runtime_Error("Trying to set the room speed to a value <= 0.", false);
        // A refused speed leaves the old one in place and is reported to the caller with false,
        // where the macro-built setters return true.
        return false;
    }
    const double speed = BuiltinValue_Number(value);
    // The timing source takes the speed with its fraction, while a room holds a whole number:
    // 59.94 stays 59.94 in a version 2 game and becomes 59 in an older one. Outside a room, the
    // older branch drops the write.
    if (GamesWithLayers()) Timing_Source().SetFixedFPS(speed);
    else if (Run_Room != nullptr) Run_Room->m_speed = Real_ToInt32(std::trunc(speed));
    return true;
}
// Flags reach scripts as 1 or 0.
GETTER(GetRoomPersistent, RoomRead([](const CRoom& r) { return r.m_persistent ? 1 : 0; }))
SETTER(SetRoomPersistent, if (Run_Room != nullptr) Run_Room->m_persistent = BuiltinValue_AtLeastOne(value))
GETTER(GetBackgroundColour, RoomRead([](const CRoom& r) { return r.m_colour; }))
SETTER(SetBackgroundColour,
       if (Run_Room != nullptr) Run_Room->m_colour = static_cast<uint32_t>(BuiltinValue_Rounded(value)))
GETTER(GetBackgroundShowColour, RoomRead([](const CRoom& r) { return r.m_showColour ? 1 : 0; }))
SETTER(SetBackgroundShowColour, if (Run_Room != nullptr) Run_Room->m_showColour = BuiltinValue_AtLeastOne(value))

// --- backgrounds and views --------------------------------------------------

// The current room's record at an element index (outside 0..7: element 0);
// null outside a room.
RoomBackground* Background(int index)
{
    if (Run_Room == nullptr) return nullptr;
    // The fallback to element 0 means that background_x[8] and background_x[-1] both refer to
    // background_x[0], for reads and writes alike, and that m_backgrounds is not indexed out of
    // its bounds.
    return &Run_Room->m_backgrounds[index >= 0 && index < ROOM_BACKGROUND_COUNT ? index : 0];
}
// The same rule as Background, applied to the room's views. Null means no current room, never a
// bad index.
RoomView* View(int index)
{
    if (Run_Room == nullptr) return nullptr;
    return &Run_Room->m_views[index >= 0 && index < ROOM_VIEW_COUNT ? index : 0];
}

// Makes the getter and setter of one record field. For example, RECORD_INT(View, GetViewXPort,
// SetViewXPort, xport) gives a getter that reads View(arrayIndex)->xport and a setter that stores
// the rounded value there. Outside a room, the lookup is null, so the getter gives 0 and the
// setter skips the store.
#define RECORD_FIELD(record, getName, setName, field, read, convert)                                      \
    GETTER(getName, record(arrayIndex) != nullptr ? read(record(arrayIndex)->field) : 0.0)                \
    SETTER(setName, if (auto* r = record(arrayIndex)) r->field = convert(value))
// This and AS_NUMBER are passed to RECORD_FIELD by name and expand only where a field is
// generated, so they may be defined after it, but must still be defined when the lists below use
// them.
#define AS_FLAG(x) ((x) ? 1.0 : 0.0)
#define AS_NUMBER(x) static_cast<double>(x)
// The three variants differ in how a written value is converted, which has to suit the field's
// type: flags, whole numbers or floats.
#define RECORD_FLAG(record, getName, setName, field)                                                      \
    RECORD_FIELD(record, getName, setName, field, AS_FLAG, BuiltinValue_AtLeastOne)
#define RECORD_INT(record, getName, setName, field)                                                       \
    RECORD_FIELD(record, getName, setName, field, AS_NUMBER, BuiltinValue_Rounded)
#define RECORD_FLOAT(record, getName, setName, field)                                                     \
    RECORD_FIELD(record, getName, setName, field, AS_NUMBER, BuiltinValue_Float)

// Each line defines a getter and a setter that the table further down refers to by name. A new
// field needs both a line here and a table entry, or scripts cannot reach it.
RECORD_FLAG(Background, GetBackgroundVisible, SetBackgroundVisible, visible)
RECORD_FLAG(Background, GetBackgroundForeground, SetBackgroundForeground, foreground)
RECORD_INT(Background, GetBackgroundIndex, SetBackgroundIndex, index)
RECORD_FLOAT(Background, GetBackgroundX, SetBackgroundX, x)
RECORD_FLOAT(Background, GetBackgroundY, SetBackgroundY, y)
// The size of the slot's background asset; 0 when it does not exist.
double SlotBackgroundSize(int arrayIndex, bool width)
{
    const RoomBackground* slot = Background(arrayIndex);
    // Two lookups can fail: there may be no current room, or the slot's index may name no
    // background. Both end in a null asset and a size of 0.
    const CBackground* asset = slot != nullptr ? Background_Data(slot->index) : nullptr;
    if (asset == nullptr) return 0.0;
    return width ? asset->m_width : asset->m_height;
}
// There is no setter for the width or the height, because they belong to the background asset and
// not to the room's slot; the scale fields below are the slot's own.
GETTER(GetBackgroundWidth, SlotBackgroundSize(arrayIndex, true))
GETTER(GetBackgroundHeight, SlotBackgroundSize(arrayIndex, false))
RECORD_FLAG(Background, GetBackgroundHTiled, SetBackgroundHTiled, htiled)
RECORD_FLAG(Background, GetBackgroundVTiled, SetBackgroundVTiled, vtiled)
RECORD_FLOAT(Background, GetBackgroundXScale, SetBackgroundXScale, xscale)
RECORD_FLOAT(Background, GetBackgroundYScale, SetBackgroundYScale, yscale)
RECORD_FLOAT(Background, GetBackgroundHSpeed, SetBackgroundHSpeed, hspeed)
RECORD_FLOAT(Background, GetBackgroundVSpeed, SetBackgroundVSpeed, vspeed)
RECORD_INT(Background, GetBackgroundBlend, SetBackgroundBlend, blend)
RECORD_FLOAT(Background, GetBackgroundAlpha, SetBackgroundAlpha, alpha)

GETTER(GetViewEnabled, RoomRead([](const CRoom& r) { return r.m_viewsEnabled ? 1 : 0; }))
SETTER(SetViewEnabled, if (Run_Room != nullptr) Run_Room->m_viewsEnabled = BuiltinValue_AtLeastOne(value))
GETTER(GetViewCurrent, g_ViewCurrent)
RECORD_FLAG(View, GetViewVisible, SetViewVisible, visible)
RECORD_FLOAT(View, GetViewXView, SetViewXView, xview)
RECORD_FLOAT(View, GetViewYView, SetViewYView, yview)
RECORD_FLOAT(View, GetViewWView, SetViewWView, wview)
RECORD_FLOAT(View, GetViewHView, SetViewHView, hview)
RECORD_INT(View, GetViewXPort, SetViewXPort, xport)
RECORD_INT(View, GetViewYPort, SetViewYPort, yport)
RECORD_INT(View, GetViewWPort, SetViewWPort, wport)
RECORD_INT(View, GetViewHPort, SetViewHPort, hport)
RECORD_FLOAT(View, GetViewAngle, SetViewAngle, angle)
RECORD_INT(View, GetViewHBorder, SetViewHBorder, hborder)
RECORD_INT(View, GetViewVBorder, SetViewVBorder, vborder)
RECORD_INT(View, GetViewHSpeed, SetViewHSpeed, hspeed)
RECORD_INT(View, GetViewVSpeed, SetViewVSpeed, vspeed)
RECORD_INT(View, GetViewObject, SetViewObject, object)
RECORD_INT(View, GetViewSurfaceId, SetViewSurfaceId, surfaceId)
RECORD_INT(View, GetViewCamera, SetViewCamera, cameraId)

// --- input --------------------------------------------------------------------

GETTER(GetMouseX, Input_MouseRoomX())
GETTER(GetMouseY, Input_MouseRoomY())
GETTER(GetMouseButton, IO_GetMouseButton(0))
SETTER(SetMouseButton, IO_SetMouseButton(BuiltinValue_Rounded(value), 0))
GETTER(GetMouseLastButton, IO_GetMouseLastButton(0))
SETTER(SetMouseLastButton, IO_SetMouseLastButton(BuiltinValue_Rounded(value), 0))
GETTER(GetKeyboardKey, IO_GetKeyboardKey())
SETTER(SetKeyboardKey, IO_SetKeyboardKey(BuiltinValue_Rounded(value)))
GETTER(GetKeyboardLastKey, IO_GetLastKey())
SETTER(SetKeyboardLastKey, IO_SetLastKey(BuiltinValue_Rounded(value)))
bool GetKeyboardLastChar(CInstance*, int, RValue* result)
{
    // The buffer starts as zeros, so whatever is encoded into it is already terminated. One
    // character in UTF-8 takes at most four bytes, which leaves room for the end.
    char text[8] = {};
    char* cursor = text;
    // A last character of 0 means there is none, and the result is then the empty text. PutChar
    // moves the cursor, which is why text itself is kept for the return.
    if (IO_GetLastChar() != 0) UTF8_PutChar(&cursor, IO_GetLastChar());
    return Text(result, text);
}
bool SetKeyboardLastChar(CInstance*, int, RValue* value)
{
    const char* text = StringText(value);
    // Only the first char of the string is used, so "abc" stores a. An empty string stores its
    // terminator, 0, which the getter reads back as empty text. A value that is not a string
    // changes nothing.
    if (text != nullptr) IO_SetLastChar(text[0]);
    return true;
}
// The typed text is handed out as a copy in the result value, so a script changes it only by
// assigning the variable.
bool GetKeyboardString(CInstance*, int, RValue* result) { return Text(result, IO_GetKeyboardString().c_str()); }
bool SetKeyboardString(CInstance*, int, RValue* value)
{
    // The text is not tested here: a value that is not a string passes null on to
    // IO_SetKeyboardString.
    IO_SetKeyboardString(StringText(value));
    return true;
}
// The sprite index is stored as given, rounded but not checked against the existing sprites.
GETTER(GetCursorSprite, G().cursorSprite)
SETTER(SetCursorSprite, G().cursorSprite = BuiltinValue_Rounded(value))

// --- score display --------------------------------------------------------------

GETTER(GetShowScore, G().showScore ? 1.0 : 0.0)
SETTER(SetShowScore, G().showScore = BuiltinValue_AtLeastOne(value); G().scoreShownSet = true)
GETTER(GetShowLives, G().showLives ? 1.0 : 0.0)
SETTER(SetShowLives, G().showLives = BuiltinValue_AtLeastOne(value))
GETTER(GetShowHealth, G().showHealth ? 1.0 : 0.0)
SETTER(SetShowHealth, G().showHealth = BuiltinValue_AtLeastOne(value))

// A caption takes a string value's text; any other value leaves it as it was.
// A caption never assigned reads as the empty text.
#define CAPTION(getName, setName, field)                                                                  \
    TEXT_GETTER(getName, G().field.has_value() ? G().field->c_str() : "")                                 \
    SETTER(setName, if (const char* text = StringText(value)) G().field = text)
CAPTION(GetCaptionScore, SetCaptionScore, captionScore)
CAPTION(GetCaptionLives, SetCaptionLives, captionLives)
CAPTION(GetCaptionHealth, SetCaptionHealth, captionHealth)

// --- time and events ---------------------------------------------------------------

GETTER(GetFPS, g_Fps)
GETTER(GetFPSReal, g_FpsReal)
GETTER(GetCurrentTime, static_cast<double>(Timing_Time() / 1000))

std::tm LocalNow()
{
    // The clock is sampled anew for each date or time variable. A script that reads several of
    // them in a row can see them from different moments: the hour as 10 just before eleven, then
    // the minute as 0 just after.
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // Fills the local record instead of the shared one that localtime uses, so a call elsewhere
    // cannot change the parts before they are returned.
    localtime_r(&now, &parts);
    return parts;
}
// The C library counts years from 1900 and months from 0, so 124 becomes 2024 and January becomes
// 1. The other parts are passed on unchanged; the weekday therefore runs from 0 for Sunday to 6.
GETTER(GetCurrentYear, LocalNow().tm_year + 1900)
GETTER(GetCurrentMonth, LocalNow().tm_mon + 1)
GETTER(GetCurrentDay, LocalNow().tm_mday)
GETTER(GetCurrentWeekday, LocalNow().tm_wday)
GETTER(GetCurrentHour, LocalNow().tm_hour)
GETTER(GetCurrentMinute, LocalNow().tm_min)
GETTER(GetCurrentSecond, LocalNow().tm_sec)

GETTER(GetEventType, Current_Event_Type)
GETTER(GetEventNumber, Current_Event_Number)
GETTER(GetEventObject, Current_Event_Object)
GETTER(GetEventAction, Current_Action_Number)
GETTER(GetSecureMode, 0.0)

GETTER(GetErrorOccurred, error_occurred ? 1.0 : 0.0)
SETTER(SetErrorOccurred, error_occurred = BuiltinValue_Number(value) >= 0.5)
TEXT_GETTER(GetErrorLast, error_last.c_str())
SETTER(SetErrorLast, if (const char* text = StringText(value)) error_last = text)
GETTER(GetApplicationSurface, GR_AppSurface_Id())
bool GetFontTexturePageSize(CInstance*, int, RValue* result)
{
    // This variable reads as a 64-bit integer value, not as a real, so it bypasses the Number
    // helper and has to release the old result itself.
    RValue_Release(result);
    *result = RValue_MakeInt64(S().fontTexturePageSize);
    return true;
}
bool SetFontTexturePageSize(CInstance*, int, RValue* value)
{
    // The value is treated as an argument list of length one, so that the usual argument
    // conversion applies to it.
    const int64_t size = Code_GetArgInt64(value, 0);
    // The field is 32 bits wide. A size that does not fit becomes 1024 instead of being cut down:
    // 2147483648 is one above the limit and stores 1024. Zero and negative sizes that fit are
    // stored as they are.
    S().fontTexturePageSize = size >= INT32_MIN && size <= INT32_MAX ? static_cast<int32_t>(size) : 1024;
    return true;
}

// One row of the tables below, which tie a script-visible name to the functions behind it.
struct GlobalBuiltin {
    // Points at a string literal in the tables, which lives as long as the program.
    const char* name;
    Getter getter;
    // Null marks a variable for which there is nothing to write to, such as argument_count or fps.
    Setter setter;
};

// Rows are added to the built-in variable table in this order. Several names may share functions:
// the color and colour spellings use the same pair, so a write through one is read through the
// other. Adding a variable means adding its functions above and a row here.
constexpr GlobalBuiltin kGlobalBuiltins[] = {
    {"argument_relative", GetArgumentRelative, nullptr},
    {"argument", GetArgument, SetArgument},
    {"argument0", GetArgumentN<0>, SetArgumentN<0>},
    {"argument1", GetArgumentN<1>, SetArgumentN<1>},
    {"argument2", GetArgumentN<2>, SetArgumentN<2>},
    {"argument3", GetArgumentN<3>, SetArgumentN<3>},
    {"argument4", GetArgumentN<4>, SetArgumentN<4>},
    {"argument5", GetArgumentN<5>, SetArgumentN<5>},
    {"argument6", GetArgumentN<6>, SetArgumentN<6>},
    {"argument7", GetArgumentN<7>, SetArgumentN<7>},
    {"argument8", GetArgumentN<8>, SetArgumentN<8>},
    {"argument9", GetArgumentN<9>, SetArgumentN<9>},
    {"argument10", GetArgumentN<10>, SetArgumentN<10>},
    {"argument11", GetArgumentN<11>, SetArgumentN<11>},
    {"argument12", GetArgumentN<12>, SetArgumentN<12>},
    {"argument13", GetArgumentN<13>, SetArgumentN<13>},
    {"argument14", GetArgumentN<14>, SetArgumentN<14>},
    {"argument15", GetArgumentN<15>, SetArgumentN<15>},
    {"argument_count", GetArgumentCount, nullptr},
    {"debug_mode", GetDebugMode, nullptr},
    {"pointer_invalid", GetPointerInvalid, nullptr},
    {"pointer_null", GetPointerNull, nullptr},
    {"undefined", GetUndefined, nullptr},
    {"room", GetRoom, SetRoom},
    {"room_first", GetRoomFirst, nullptr},
    {"room_last", GetRoomLast, nullptr},
    {"transition_kind", GetTransitionKind, SetTransitionKind},
    {"transition_steps", GetTransitionSteps, SetTransitionSteps},
    {"score", GetScore, SetScore},
    {"lives", GetLives, SetLives},
    {"health", GetHealth, SetHealth},
    {"game_id", GetGameId, nullptr},
    {"game_guid", GetGameGuid, nullptr},
    {"game_display_name", GetGameDisplayName, nullptr},
    {"game_project_name", GetGameProjectName, nullptr},
    {"game_save_id", GetGameSaveId, nullptr},
    {"working_directory", GetWorkingDirectory, nullptr},
    {"temp_directory", GetTempDirectoryVariable, nullptr},
    {"program_directory", GetProgramDirectory, nullptr},
    {"instance_count", GetInstanceCount, nullptr},
    {"instance_id", GetInstanceId, nullptr},
    {"room_width", GetRoomWidth, SetRoomWidth},
    {"room_height", GetRoomHeight, SetRoomHeight},
    {"room_caption", GetRoomCaption, SetRoomCaption},
    {"room_speed", GetRoomSpeed, SetRoomSpeed},
    {"room_persistent", GetRoomPersistent, SetRoomPersistent},
    {"background_color", GetBackgroundColour, SetBackgroundColour},
    {"background_showcolor", GetBackgroundShowColour, SetBackgroundShowColour},
    {"background_colour", GetBackgroundColour, SetBackgroundColour},
    {"background_showcolour", GetBackgroundShowColour, SetBackgroundShowColour},
    {"background_visible", GetBackgroundVisible, SetBackgroundVisible},
    {"background_foreground", GetBackgroundForeground, SetBackgroundForeground},
    {"background_index", GetBackgroundIndex, SetBackgroundIndex},
    {"background_x", GetBackgroundX, SetBackgroundX},
    {"background_y", GetBackgroundY, SetBackgroundY},
    {"background_width", GetBackgroundWidth, nullptr},
    {"background_height", GetBackgroundHeight, nullptr},
    {"background_htiled", GetBackgroundHTiled, SetBackgroundHTiled},
    {"background_vtiled", GetBackgroundVTiled, SetBackgroundVTiled},
    {"background_xscale", GetBackgroundXScale, SetBackgroundXScale},
    {"background_yscale", GetBackgroundYScale, SetBackgroundYScale},
    {"background_hspeed", GetBackgroundHSpeed, SetBackgroundHSpeed},
    {"background_vspeed", GetBackgroundVSpeed, SetBackgroundVSpeed},
    {"background_blend", GetBackgroundBlend, SetBackgroundBlend},
    {"background_alpha", GetBackgroundAlpha, SetBackgroundAlpha},
    {"view_enabled", GetViewEnabled, SetViewEnabled},
    {"view_current", GetViewCurrent, nullptr},
    {"view_visible", GetViewVisible, SetViewVisible},
    {"view_xview", GetViewXView, SetViewXView},
    {"view_yview", GetViewYView, SetViewYView},
    {"view_wview", GetViewWView, SetViewWView},
    {"view_hview", GetViewHView, SetViewHView},
    {"view_xport", GetViewXPort, SetViewXPort},
    {"view_yport", GetViewYPort, SetViewYPort},
    {"view_wport", GetViewWPort, SetViewWPort},
    {"view_hport", GetViewHPort, SetViewHPort},
    {"view_angle", GetViewAngle, SetViewAngle},
    {"view_hborder", GetViewHBorder, SetViewHBorder},
    {"view_vborder", GetViewVBorder, SetViewVBorder},
    {"view_hspeed", GetViewHSpeed, SetViewHSpeed},
    {"view_vspeed", GetViewVSpeed, SetViewVSpeed},
    {"view_object", GetViewObject, SetViewObject},
    {"view_surface_id", GetViewSurfaceId, SetViewSurfaceId},
    {"view_camera", GetViewCamera, SetViewCamera},
    {"mouse_x", GetMouseX, nullptr},
    {"mouse_y", GetMouseY, nullptr},
    {"mouse_button", GetMouseButton, SetMouseButton},
    {"mouse_lastbutton", GetMouseLastButton, SetMouseLastButton},
    {"keyboard_key", GetKeyboardKey, SetKeyboardKey},
    {"keyboard_lastkey", GetKeyboardLastKey, SetKeyboardLastKey},
    {"keyboard_lastchar", GetKeyboardLastChar, SetKeyboardLastChar},
    {"keyboard_string", GetKeyboardString, SetKeyboardString},
    {"cursor_sprite", GetCursorSprite, SetCursorSprite},
    {"show_score", GetShowScore, SetShowScore},
    {"show_lives", GetShowLives, SetShowLives},
    {"show_health", GetShowHealth, SetShowHealth},
    {"caption_score", GetCaptionScore, SetCaptionScore},
    {"caption_lives", GetCaptionLives, SetCaptionLives},
    {"caption_health", GetCaptionHealth, SetCaptionHealth},
    {"fps", GetFPS, nullptr},
    {"fps_real", GetFPSReal, nullptr},
    {"current_time", GetCurrentTime, nullptr},
    {"current_year", GetCurrentYear, nullptr},
    {"current_month", GetCurrentMonth, nullptr},
    {"current_day", GetCurrentDay, nullptr},
    {"current_weekday", GetCurrentWeekday, nullptr},
    {"current_hour", GetCurrentHour, nullptr},
    {"current_minute", GetCurrentMinute, nullptr},
    {"current_second", GetCurrentSecond, nullptr},
    {"event_type", GetEventType, nullptr},
    {"event_number", GetEventNumber, nullptr},
    {"event_object", GetEventObject, nullptr},
    {"event_action", GetEventAction, nullptr},
    {"secure_mode", GetSecureMode, nullptr},
    {"error_occurred", GetErrorOccurred, SetErrorOccurred},
    {"error_last", GetErrorLast, SetErrorLast},
    {"application_surface", GetApplicationSurface, nullptr},
    {"font_texture_page_size", GetFontTexturePageSize, SetFontTexturePageSize},
};

// The platform's variables. os_type reads 0, the platform the game was
// written for, which the game's own logic relies on.
GETTER(GetOSType, 0.0)
GETTER(GetOSDevice, -1.0)
GETTER(GetOSVersion, OS_GetVersion())
GETTER(GetOSBrowser, -1.0)
// The browser's size is the back buffer's.
GETTER(GetBrowserWidth, GR_Device() != nullptr ? GR_Device()->BackBufferWidth() : 0)
GETTER(GetBrowserHeight, GR_Device() != nullptr ? GR_Device()->BackBufferHeight() : 0)

constexpr GlobalBuiltin kPlatformBuiltins[] = {
    {"os_type", GetOSType, nullptr},
    {"os_device", GetOSDevice, nullptr},
    {"os_version", GetOSVersion, nullptr},
    {"os_browser", GetOSBrowser, nullptr},
    {"browser_width", GetBrowserWidth, nullptr},
    {"browser_height", GetBrowserHeight, nullptr},
};

}  // namespace

// Adds the platform rows, which have no setters. It is kept apart from the main table but runs as
// the last step of Variable_BuiltIn_RegisterGlobal, so a separate call after that would add the
// same names again.
void InitZorbitVariables()
{
    for (const GlobalBuiltin& b : kPlatformBuiltins) Variable_BuiltIn_Add(b.name, b.getter, b.setter);
}

// Has to run after the instance built-ins have been added, since the mark it sets divides the
// table into those and the global ones.
void Variable_BuiltIn_RegisterGlobal()
{
    // The mark comes before the first add. Set later, it would leave the variables added before it
    // on the instance side of the table.
    Variable_BuiltIn_MarkFirstGlobal();
    for (const GlobalBuiltin& b : kGlobalBuiltins) Variable_BuiltIn_Add(b.name, b.getter, b.setter);
    InitZorbitVariables();
}

// Derives the working directory from the path of the game file and stores it for the
// working_directory variable, which reads as the empty text until then.
void Variable_InitWorkingDirectory(const char* gameFile)
{
    std::optional<std::string>& directory = G().workingDirectory;
    // The first call that gets a path decides. Later calls change nothing, and a null path leaves
    // the directory unset, so a later call can still provide it.
    if (directory.has_value() || gameFile == nullptr) return;
    const char* cut = std::strrchr(gameFile, '/');
    // Backslashes are looked at only when the path has no forward slash at all. In a mixed path
    // the last forward slash is the cut, even if a backslash follows it.
    if (cut == nullptr) cut = std::strrchr(gameFile, '\\');
    if (cut == nullptr) {
        // A bare file name stores an empty text, which still counts as set: the check above then
        // stops later calls, and nothing is printed.
        directory.emplace();
        return;
    }
    // The extra 1 keeps the separator. For /games/demo/data.win the last slash is at position 11,
    // so 12 characters are taken and the result is /games/demo/, ready to have a file name
    // appended.
    directory.emplace(gameFile, static_cast<size_t>(cut - gameFile) + 1);
    const std::string bar(73, '#');
    OutputConsole->Output("%s\n", bar.c_str());
    // The path is passed as an argument and not as the format, so a percent sign in a directory
    // name is printed as it is.
    OutputConsole->Output("####!!!!$$$$$$ pwd - %s\n", directory->c_str());
    OutputConsole->Output("%s\n", bar.c_str());
}

// The state is built on the first call and then lives until the program ends, so it can be used
// however early the first request comes. All callers share the one object.
PendingOwnerState& PendingOwners()
{
    static PendingOwnerState state;
    return state;
}

// Assigns fresh defaults into the same object instead of replacing it, so references obtained
// earlier from PendingOwners stay valid and see the reset values.
void PendingOwners_Reset() { PendingOwners() = PendingOwnerState{}; }

#undef GETTER
#undef TEXT_GETTER
#undef SETTER
#undef RECORD_FIELD
#undef AS_FLAG
#undef AS_NUMBER
#undef RECORD_FLAG
#undef RECORD_INT
#undef RECORD_FLOAT
#undef CAPTION
