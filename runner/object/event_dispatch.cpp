/*
 * Runs game events on instances and turns event numbers into readable texts. A call passes from
 * Event_Perform through the gate in Event_PerformObject to PerformEvent, which finds the event,
 * limits the nesting and runs it while the Current_Event globals name it. Calling PerformEvent
 * directly skips the gate. The script built-ins enter at the top of this path, so events started
 * by game code obey the same rules. The naming functions stand apart and share static buffers, so
 * a text must be used or copied before the next call.
 */
#include "runner/object/event_dispatch.h"

#include <cstdio>

#include "runner/asset/object_table.h"
#include "runner/script/runtime_error.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/script/arg_readers.h"
#include "runner/script/value.h"
#include "runner/script/vm_error.h"

namespace {

// Number of events now running inside one another. Both ways out of PerformEvent after the
// increment must lower it again, or later events would be refused too early.
int g_depth = 0;

// The last event found, for a stage that runs one object's event on each of
// its instances in turn. Every change to events, parents or the object
// table moves the epoch; collision look-ups also read the other object's
// parents, so they are not kept.
struct LastFound {
    CObject* object = nullptr;
    int type = -1;
    int subNumber = -1;
    uint64_t epoch = 0;
    // A borrowed pointer that may be used only while the stored epoch equals the current one.
    CEvent* event = nullptr;
    // Index of the object on which the event was found, which may be a parent of the object asked
    // for.
    int32_t owner = -1;
};
LastFound g_last;

// Returns the event or null, and on success sets owner to the object that defines it, from the
// cache or from a fresh search.
CEvent* FindEvent(CObject* object, int type, int subNumber, int32_t* owner)
{
    // The epoch must match as well as the key, since a change to events or parents can make the
    // remembered pointer stale while object, type and number stay the same.
    if (object == g_last.object && type == g_last.type && subNumber == g_last.subNumber && g_last.epoch == g_ObjectEventEpoch) {
        *owner = g_last.owner;
        return g_last.event;
    }
    CEvent* event = Event_FindOn(object, type, subNumber, owner);
    // Only finds are remembered. A failed search leaves the previous entry in place and is
    // repeated next time.
    if (event != nullptr && type != ev_collision) g_last = LastFound{object, type, subNumber, g_ObjectEventEpoch, event, *owner};
    return event;
}

// Decides whether an event may run now. It reads self without a null check, so callers must test
// that first.
bool PassesGate(const CInstance* self, int type)
{
    // Clean-up code is not run on the heels of code that failed.
    if (type == ev_cleanup) return !g_VMErrorOccurred;
    // -1 means no room change is pending, and then everything but clean-up passes without further
    // tests.
    if (g_PendingRoom == -1) return true;
    // During a room change either the instance or the running room must be persistent; having no
    // running room counts as not persistent.
    if (!self->m_persistent && !(Run_Room != nullptr && Run_Room->m_persistent)) return false;
    // Even for persistent instances only these kinds run while the change is pending; a step or
    // draw event is dropped.
    return type == ev_create || type == ev_destroy || type == ev_alarm || type == ev_other || type == ev_pre_create;
}

}  // namespace

int Event_RecursionDepth() { return g_depth; }

void Event_Perform(CInstance* self, CInstance* other, int type, int subNumber)
{
    if (self == nullptr) return;
    Event_PerformObject(self, other, self->m_objectIndex, type, subNumber);
}

// The object index may differ from the instance's own object: the parent's event is run on the
// same instance this way.
void Event_PerformObject(CInstance* self, CInstance* other, int32_t objectIndex, int type, int subNumber)
{
    if (self == nullptr || !PassesGate(self, type)) return;
    PerformEvent(self, other, objectIndex, type, subNumber);
}

// Applies no gate and accepts a null self for the look-up, in which case the object is found by
// index alone.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int type, int subNumber)
{
    int32_t owner = objectIndex;
    // The instance's own object needs no look-up by index.
    CObject* object = Object_DataHeld(self != nullptr ? self->m_object : nullptr, objectIndex);
    // Most instances lack most events (a collision event may still come from
    // the other object's parents).
    if (object == nullptr || (type != ev_collision && object->SurelyLacks(type, subNumber))) return;
    CEvent* event = FindEvent(object, type, subNumber, &owner);
    if (event == nullptr) return;
    // With a limit of 32, the 32nd nested event still runs; the 33rd raises the depth to 33 and is
    // reported instead.
    if (++g_depth > EVENT_RECURSION_LIMIT) {
        Runtime_Error("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting", true);
        --g_depth;
        return;
    }
    // An event can start others from its own code, so the outer event's values are kept on the
    // stack and put back afterwards.
    const int32_t savedType = Current_Event_Type;
    const int32_t savedNumber = Current_Event_Number;
    const int32_t savedObject = Current_Event_Object;
    // Names the object that defines the event, not the one asked for. If object 5 inherits the
    // event from object 3, this is 3, and event_inherited then continues at the parent of 3
    // instead of running the same event again.
    Current_Event_Object = owner;
    Current_Event_Type = type;
    Current_Event_Number = subNumber;
    event->Execute(self, other);
    --g_depth;
    Current_Event_Type = savedType;
    Current_Event_Number = savedNumber;
    Current_Event_Object = savedObject;
}

// Runs one event on each live instance of the active list, with the instance as both self and
// other. The pending-room test here avoids a useless walk; if an event asks for a room change
// midway, the gate filters the remaining instances.
void Event_PerformAll(int type, int subNumber)
{
    if (g_PendingRoom != -1 || Room_ActiveList() == nullptr) return;
    for (CInstance* instance = Room_ActiveList()->m_first; instance != nullptr;) {
        // Read before the event runs, so the walk does not depend on this instance's link
        // afterwards.
        CInstance* next = instance->m_next;
        // Tested when the instance's turn comes, so one destroyed by an earlier event in the same
        // walk is skipped.
        if (instance->IsLive()) Event_PerformObject(instance, instance, instance->m_objectIndex, type, subNumber);
        instance = next;
    }
}

namespace {

char g_nameBuffer[512];
// Kept apart from g_nameBuffer because Event_GetName formats a key's name into that one, and
// snprintf must not read from the buffer it writes.
char g_keyBuffer[64];

struct NamedCode {
    int code;
    const char* name;
};

// Keys with fixed names only; letters, digits, keypad digits and function keys are computed in
// Event_KeyName.
constexpr NamedCode kKeyNames[] = {
    {0, "<no key>"},    {1, "<any key>"},    {8, "<Backspace>"},  {9, "<Tab>"},     {13, "<Enter>"},
    {16, "<Shift>"},    {17, "<Ctrl>"},      {18, "<Alt>"},       {27, "<Escape>"}, {32, "<Space>"},
    {33, "<Page Up>"},  {34, "<Page Down>"}, {35, "<End>"},       {36, "<Home>"},   {37, "<Left>"},
    {38, "<Up>"},       {39, "<Right>"},     {40, "<Down>"},      {45, "<Insert>"}, {46, "<Delete>"},
    {106, "Keypad *"},  {107, "Keypad +"},   {109, "Keypad -"},   {110, "Keypad ."}, {111, "Keypad /"},
};

// The gaps at 21 to 28 and 36 to 43 are the joystick buttons, which Event_MouseName numbers
// itself.
constexpr NamedCode kMouseNames[] = {
    {0, "Left Button"},         {1, "Right Button"},        {2, "Middle Button"},       {3, "No Button"},
    {4, "Left Pressed"},        {5, "Right Pressed"},       {6, "Middle Pressed"},      {7, "Left Released"},
    {8, "Right Released"},      {9, "Middle Released"},     {10, "Mouse Enter"},        {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},    {17, "Joystick 1 Right"},   {18, "Joystick 1 Up"},      {19, "Joystick 1 Down"},
    {31, "Joystick 2 Left"},    {32, "Joystick 2 Right"},   {33, "Joystick 2 Up"},      {34, "Joystick 2 Down"},
    {50, "Glob Left Button"},   {51, "Glob Right Button"},  {52, "Glob Middle Button"}, {53, "Glob Left Pressed"},
    {54, "Glob Right Pressed"}, {55, "Glob Middle Pressed"}, {56, "Glob Left Released"}, {57, "Glob Right Released"},
    {58, "Glob Middle Released"}, {60, "Mouse Wheel Up"},   {61, "Mouse Wheel Down"},
};

constexpr NamedCode kOtherNames[] = {
    {0, "Outside Room"}, {1, "Intersect Boundary"}, {2, "Game Start"},    {3, "Game End"},
    {4, "Room Start"},   {5, "Room End"},           {6, "No More Lives"}, {7, "Animation End"},
    {8, "End Of Path"},  {9, "No More Health"},     {30, "Close Button"}, {58, "Animation Update"},
};

constexpr NamedCode kAsyncNames[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"}, {62, "HTTP"},      {63, "Dialog"},       {67, "Cloud"},
    {68, "Networking"},   {69, "Steam"},        {70, "Social"},    {71, "Push"},         {72, "Save-Load"},
    {73, "Audio Recording"}, {74, "Audio Playback"}, {75, "System Event"},
};

// A linear search that returns null when the code is absent, so callers can go on to their
// computed ranges.
template <size_t N>
const char* Lookup(const NamedCode (&table)[N], int code)
{
    for (const NamedCode& entry : table) {
        if (entry.code == code) return entry.name;
    }
    return nullptr;
}

}  // namespace

const char* Event_KeyName(int key)
{
    if (const char* name = Lookup(kKeyNames, key)) return name;
    // Digit and letter codes equal their ASCII characters, so 65 gives "A-key". Below, 96 gives
    // "Keypad-0", and 112 gives "F1" because 111 is subtracted.
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) std::snprintf(g_keyBuffer, sizeof g_keyBuffer, "%c-key", key);
    else if (key >= 96 && key <= 105) std::snprintf(g_keyBuffer, sizeof g_keyBuffer, "Keypad-%d", key - 96);
    else if (key >= 112 && key <= 123) std::snprintf(g_keyBuffer, sizeof g_keyBuffer, "F%d", key - 111);
    else return "<unknown>";
    return g_keyBuffer;
}

const char* Event_MouseName(int subNumber)
{
    static char buffer[64];
    if (const char* name = Lookup(kMouseNames, subNumber)) return name;
    // Buttons count from 1: 21 becomes button 1 and 28 button 8.
    if (subNumber >= 21 && subNumber <= 28) {
        std::snprintf(buffer, sizeof buffer, "Joystick 1 Button %d", subNumber - 20);
        return buffer;
    }
    if (subNumber >= 36 && subNumber <= 43) {
        std::snprintf(buffer, sizeof buffer, "Joystick 2 Button %d", subNumber - 35);
        return buffer;
    }
    return "<unknown>";
}

const char* Event_OtherName(int subNumber)
{
    static char buffer[64];
    if (const char* name = Lookup(kOtherNames, subNumber)) return name;
    // These numbers count from 0: 10 is "User Defined 0" and 25 is "User Defined 15"; 40 and 50
    // are both view 0.
    if (subNumber >= 10 && subNumber <= 25) std::snprintf(buffer, sizeof buffer, "User Defined %d", subNumber - 10);
    else if (subNumber >= 40 && subNumber <= 47) std::snprintf(buffer, sizeof buffer, "Outside View %d", subNumber - 40);
    else if (subNumber >= 50 && subNumber <= 57) std::snprintf(buffer, sizeof buffer, "Boundary View %d", subNumber - 50);
    else return "<unknown>";
    return buffer;
}

const char* Event_AsyncName(int subNumber)
{
    const char* name = Lookup(kAsyncNames, subNumber);
    return name != nullptr ? name : "<unknown>";
}

const char* Event_GetName(int type, int subNumber)
{
    char* out = g_nameBuffer;
    const size_t size = sizeof g_nameBuffer;
    switch (type) {
    case ev_create: std::snprintf(out, size, "Create Event"); break;
    case ev_destroy: std::snprintf(out, size, "Destroy Event"); break;
    case ev_alarm: std::snprintf(out, size, "Alarm Event for alarm %d", subNumber); break;
    case ev_step: std::snprintf(out, size, " Step Event%d", subNumber); break;
    case ev_collision: std::snprintf(out, size, " Step Event%s", Object_Name(subNumber)); break;
    case ev_keyboard: std::snprintf(out, size, "Keyboard Event for %s Key", Event_KeyName(subNumber)); break;
    case ev_mouse: std::snprintf(out, size, "Mouse Event for %s", Event_MouseName(subNumber)); break;
    case ev_other:
        // One event type covers both groups; numbers from 60 up are looked up among the
        // asynchronous names.
        if (subNumber < 60) std::snprintf(out, size, "Other Event: %s", Event_OtherName(subNumber));
        else std::snprintf(out, size, "Async Event: %s", Event_AsyncName(subNumber));
        break;
    case ev_draw: std::snprintf(out, size, "Draw Event"); break;
    case ev_keypress: std::snprintf(out, size, "Key Press Event for %s Key", Event_KeyName(subNumber)); break;
    case ev_keyrelease: std::snprintf(out, size, "Key Release Event for %s Key", Event_KeyName(subNumber)); break;
    case ev_pre_create: std::snprintf(out, size, "PreCreate Event"); break;
    default: std::snprintf(out, size, "<Unknown Event>"); break;
    }
    return out;
}

void F_EventPerform(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    Event_Perform(self, other, Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1));
}

// The script counts user events from 0, so the argument is added to ev_user0, the first of them.
void F_EventUser(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    Event_Perform(self, other, ev_other, Code_GetArgInt32(args, 0) + ev_user0);
}

// Runs another object's event on the calling instance; self stays the same and only the place of
// the look-up changes.
void F_EventPerformObject(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    Event_PerformObject(self, other, Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2));
}

// Starts from the object that owns the running event, so repeated calls climb the parent chain one
// definition at a time. If the direct parent lacks the event, the look-up carries on to that
// parent's own parents.
void F_EventInherited(RValue&, CInstance* self, CInstance* other, int, RValue*)
{
    const CObject* object = Object_Data(Current_Event_Object);
    // Without a valid current object or an existing parent there is nothing to inherit, and the
    // call does nothing.
    if (object == nullptr || Object_Data(object->m_parentIndex) == nullptr) return;
    Event_PerformObject(self, other, object->m_parentIndex, Current_Event_Type, Current_Event_Number);
}
