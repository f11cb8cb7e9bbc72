// The action library of games made with the visual event editor: one
// built-in per action icon, each a thin layer over a runner operation. What
// the layer adds is the relative convention (a global flag that
// action_set_relative sets and every event's code starts without, so it
// never leaks out of the event that set it), argument conversions, a few
// defaults and messages. The particle actions keep a small state of their
// own: one particle system, 16 type slots and 16 emitter slots, all -1 until
// an action makes what they name. A slot number outside 0 to 15 is ignored.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/dialogs.h"
#include "platform/system_info.h"
#include "runner/asset/background.h"
#include "runner/asset/motion_planning.h"
#include "runner/asset/object_table.h"
#include "runner/asset/script_table.h"
#include "runner/asset/sprite.h"
#include "runner/audio/audio_engine.h"
#include "runner/audio/mci_music.h"
#include "runner/audio/sound_hardware.h"
#include "runner/audio/sound_table.h"
#include "runner/core/files.h"
#include "runner/core/frame_clock.h"
#include "runner/core/game_data.h"
#include "runner/core/high_score.h"
#include "runner/core/memory_manager.h"
#include "runner/core/random.h"
#include "runner/core/text_utils.h"
#include "runner/draw/sprite_draw.h"
#include "runner/draw/text_layout.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/display.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/window_geometry.h"
#include "runner/input/input_state.h"
#include "runner/maker/maker.h"
#include "runner/object/dialog_builtins.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/game_globals.h"
#include "runner/object/game_save.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/object.h"
#include "runner/object/run_commands.h"
#include "runner/particle/particle.h"
#include "runner/room/room.h"
#include "runner/room/room_renderer.h"
#include "runner/room/room_table.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/game_math.h"
#include "runner/script/high_score_builtins.h"
#include "runner/script/math_builtins.h"
#include "runner/script/runtime_error.h"
#include "runner/script/value.h"
#include "runner/script/value_compare.h"

namespace {

// Turns the argument array of a visual action into calls on the runner's motion, drawing, sound,
// room and particle functions. InitActionFunctions resets the shared state and then registers
// kActionBuiltins, the table from script names to routines. Routines read arguments through R, D,
// I, B and Colour. Those that honour the relative flag use RelX, RelY or RelAdd, or test
// g_Relative themselves, and yes-or-no answers go out through SetTest. The particle actions share
// one system made on first use and two slot tables, so what one action makes is found by later
// ones.
bool g_Relative = false;

// The particle actions' own system and slots.
constexpr int kParticleSlots = 16;
// Handle of the one system the particle actions share. ActionSystem fills it on demand, and
// action_partsyst_destroy sets it back to -1 so that the next use makes a new system.
int32_t g_ActionSystem = -1;
// Static storage starts these at 0, which is not the empty marker. ForgetSlots has to run, through
// InitActionFunctions, before a particle action does, or slot 0 to 15 would read as already
// holding type 0.
int32_t g_TypeSlots[kParticleSlots];
// Same rule as the type slots: -1 means empty. The number is valid only together with the system
// in g_ActionSystem, since the emitter calls take both.
int32_t g_EmitterSlots[kParticleSlots];

// Gives the routines the one signature that kActionBuiltins stores. Most of them leave some
// parameters alone, hence maybe_unused on each. The macro is undefined again at the end of the
// file.
#define ACTION(name) void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, \
                               [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc,      \
                               [[maybe_unused]] RValue* args)

// Argument kinds: r single real, d double, i 32-bit integer, b boolean.
float R(RValue* args, int i) { return Code_GetArgFloat(args, i); }
// Used where single precision would lose something: counts, score and health compared as double,
// the snap sizes and the sleep time.
double D(RValue* args, int i) { return Code_GetArgReal(args, i); }
// Indices, modes and counts go through here.
int32_t I(RValue* args, int i) { return Code_GetArgInt32(args, i); }
// Not the same test as I(args, i) > 0, which some routines use instead: there a negative number
// counts as off.
bool B(RValue* args, int i) { return Code_GetArgBool(args, i); }
// Goes through the signed reader, so a negative argument wraps: -1 becomes 0xFFFFFFFF.
uint32_t Colour(RValue* args, int i) { return static_cast<uint32_t>(Code_GetArgInt32(args, i)); }

// Answers a test as the real 1 or 0, not as a boolean kind.
void SetTest(RValue& result, bool yes)
{
    // Whatever result held is let go first, because RValue_SetReal then writes a plain number over
    // it.
    RValue_Release(&result);
    RValue_SetReal(&result, yes ? 1.0 : 0.0);
}

// relative: position.
float RelX(CInstance* self, float x) { return g_Relative && self != nullptr ? x + self->m_x : x; }
// Without an instance there is nothing to be relative to, so the coordinate is used as given even
// when the flag is set. With the flag on and self at y 100, an argument of -20 gives 80.
float RelY(CInstance* self, float y) { return g_Relative && self != nullptr ? y + self->m_y : y; }
// relative: add.
float RelAdd(float current, float value) { return g_Relative ? current + value : value; }

// Operation 1 less, 2 greater, anything else equal.
template <typename T>
bool Compare(T value, T against, int32_t operation)
{
    // Both sides have the same type T, and equality is exact, with no tolerance.
    // action_if_variable does not come through here: it has more operations and compares with an
    // epsilon.
    if (operation == 1) return value < against;
    if (operation == 2) return value > against;
    return value == against;
}

// A value's printed text; with hashBreaks each '#' becomes a line break.
std::string ValueText(const RValue* value, bool hashBreaks)
{
    // RValue_ToText hands over a buffer that this function must free. The '#' conversion edits it
    // in place, so it has to come before the copy into the string, and the free after it.
    char* text = RValue_ToText(value);
    if (text == nullptr) return "";
    if (hashBreaks) String_HashToNewline(text, GameData_Get().runtimeVersion2);
    std::string copy = text;
    MemoryManager_Free(text);
    return copy;
}

// 0 while no room is current, so callers can compute a position or a size without testing Run_Room
// themselves.
int32_t RoomWidth() { return Run_Room != nullptr ? Run_Room->m_width : 0; }
// Same fallback to 0 as the width.
int32_t RoomHeight() { return Run_Room != nullptr ? Run_Room->m_height : 0; }

// ---- no effect ----------------------------------------------------------------------------

ACTION(F_ActionNothing) {}

// ---- motion -------------------------------------------------------------------------------

ACTION(F_ActionSetRelative) { g_Relative = B(args, 0); }

// Positions of the nine-character text, bottom row first, left to right;
// the middle one stops.
constexpr float kMoveDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};

// Picks one of the marked directions at random. With "100000001" the marks are positions 0 and 8,
// so the instance heads for 225 or 45 degrees with equal chance.
ACTION(F_ActionMove)
{
    // Holds the text for the whole call; directions only points into it.
    const ArgText text = Code_GetArgString(args, 0);
    const char* directions = text.get();
    // The length check keeps directions[k] and kMoveDirections[k] in bounds for k from 0 to 8, and
    // it reports a wrong text even when there is no instance.
    if (directions == nullptr || std::strlen(directions) != 9) {
        Runtime_Error("Wrong argument to action_move().", false);
        return;
    }
    // A text without any '1' changes nothing, not even the speed. The test is also what lets the
    // search loop below end.
    if (self == nullptr || std::strchr(directions, '1') == nullptr) return;
    // Set before the direction is drawn; the stop case then overrides it. With the flag on, speed
    // 3 and argument 2 give 5.
    self->SetSpeed(RelAdd(self->m_speed, R(args, 1)));
    // Draws until it hits a marked position, which keeps the choice even among the marks. The
    // number of draws varies, and with it how far the random sequence advances.
    int k = Random_Int(9);
    while (directions[k] != '1') k = Random_Int(9);
    // Position 4 is the centre of the 3 by 3 grid. Its table entry is 0 but is not used, since
    // stopping also has to undo the speed set above.
    if (k == 4) {
        self->SetDirection(0.0f);
        self->SetSpeed(0.0f);
    } else {
        self->SetDirection(kMoveDirections[k]);
    }
}

// The relative form adds a motion to the present one through AddMotion, rather than adding to
// direction and speed one by one as action_set_gravity does.
ACTION(F_ActionSetMotion)
{
    if (self == nullptr) return;
    if (g_Relative) {
        self->AddMotion(R(args, 0), R(args, 1));
        return;
    }
    // Direction first, then speed, both as absolute values.
    self->SetDirection(R(args, 0));
    self->SetSpeed(R(args, 1));
}
// The relative form adds to the current horizontal part. Going through the setter rather than the
// field leaves the instance to handle what depends on it.
ACTION(F_ActionSetHSpeed)
{
    if (self != nullptr) self->SetHSpeed(RelAdd(self->m_hspeed, R(args, 0)));
}
ACTION(F_ActionSetVSpeed)
{
    if (self != nullptr) self->SetVSpeed(RelAdd(self->m_vspeed, R(args, 0)));
}
// Relative adds to direction and strength as separate numbers, not as vectors: gravity 0.5 at 270
// with arguments 10 and 0.1 becomes 0.6 at 280. The direction is stored as summed, with no wrap to
// 0 to 360 here.
ACTION(F_ActionSetGravity)
{
    if (self == nullptr) return;
    self->m_gravityDirection = RelAdd(self->m_gravityDirection, R(args, 0));
    self->m_gravity = RelAdd(self->m_gravity, R(args, 1));
}
ACTION(F_ActionSetFriction)
{
    if (self != nullptr) self->m_friction = RelAdd(self->m_friction, R(args, 0));
}
// Only the target point follows the relative flag; the speed in argument 2 is taken as it is.
ACTION(F_ActionMovePoint) { Command_MoveTowardsPoint(self, RelX(self, R(args, 0)), RelY(self, R(args, 1)), R(args, 2)); }
ACTION(F_ActionMoveTo)
{
    if (self != nullptr) self->SetPosition(RelX(self, R(args, 0)), RelY(self, R(args, 1)));
}
// Goes back to the stored start position and ignores the relative flag.
ACTION(F_ActionMoveStart)
{
    if (self != nullptr) self->SetPosition(self->m_xstart, self->m_ystart);
}
ACTION(F_ActionMoveRandom) { Instance_MoveRandom(self, I(args, 0), I(args, 1)); }
ACTION(F_ActionSnap) { Command_MoveSnap(self, R(args, 0), R(args, 1)); }
// Argument 0 selects the axes: 0 sets the first flag, 1 the second, 2 both. Any other number
// passes two false flags.
ACTION(F_ActionWrap)
{
    const int32_t direction = I(args, 0);
    Command_MoveWrap(self, direction == 0 || direction == 2, direction == 1 || direction == 2);
}
// Negating the horizontal part alone mirrors the motion left to right: hspeed 3 and vspeed 4
// become -3 and 4.
ACTION(F_ActionReverseXDir)
{
    if (self != nullptr) self->SetHSpeed(-self->m_hspeed);
}
ACTION(F_ActionReverseYDir)
{
    if (self != nullptr) self->SetVSpeed(-self->m_vspeed);
}
ACTION(F_ActionMoveContact) { Command_MoveContact(self, R(args, 0), R(args, 1), B(args, 2)); }
ACTION(F_ActionBounce) { Command_MoveBounce(self, B(args, 0), B(args, 1)); }
// The order changes on the way: argument 2 goes last, and argument 3 goes before it, negated. The
// two fixed numbers stand in the same places in action_path_end.
ACTION(F_ActionPath)
{
    if (self != nullptr) self->StartPath(I(args, 0), R(args, 1), 1.0f, 0.0f, !B(args, 3), I(args, 2));
}
// Ends the path through the same StartPath call, with index -1 and speed 0.
ACTION(F_ActionPathEnd)
{
    if (self != nullptr) self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}
// Reads the position through Extra and writes it through the setter; with the flag on, 0.25 and an
// argument of 0.5 give 0.75.
ACTION(F_ActionPathPosition)
{
    if (self != nullptr) self->SetPathPosition(RelAdd(self->Extra().m_pathPosition, R(args, 0)));
}
ACTION(F_ActionPathSpeed)
{
    if (self != nullptr) self->SetPathSpeed(RelAdd(self->Extra().m_pathSpeed, R(args, 0)));
}
// The goal may be relative, the step size is not. RelX and RelY accept a null self, but the step
// functions are only called with an instance.
ACTION(F_ActionLinearStep)
{
    if (self == nullptr) return;
    Motion_Linear_Step(self, RelX(self, R(args, 0)), RelY(self, R(args, 1)), R(args, 2), -3, B(args, 3));
}
// Differs from the linear step in the last argument as well: here it must be greater than 0, so a
// negative number means false.
ACTION(F_ActionPotentialStep)
{
    if (self == nullptr) return;
    Motion_Potential_Step(self, RelX(self, R(args, 0)), RelY(self, R(args, 1)), R(args, 2), -3, I(args, 3) > 0);
}

// ---- instances ----------------------------------------------------------------------------

ACTION(F_ActionCreateObject) { Command_Create(I(args, 0), RelX(self, R(args, 1)), RelY(self, R(args, 2))); }
// Only the position follows the relative flag; speed and direction of the new instance are
// absolute.
ACTION(F_ActionCreateObjectMotion)
{
    Command_CreateMoving(I(args, 0), RelX(self, R(args, 1)), RelY(self, R(args, 2)), R(args, 3), R(args, 4));
}
// Chooses among four objects, of which some may not exist. With {5, -1, 5, 7} and -1 not existing,
// object 5 is picked twice as often as 7, since duplicates keep their own places.
ACTION(F_ActionCreateObjectRandom)
{
    const int32_t objects[4] = {I(args, 0), I(args, 1), I(args, 2), I(args, 3)};
    bool any = false;
    // At least one existing object is needed, or the draw loop below would never end. With none,
    // the action quietly creates nothing.
    for (int32_t object : objects) any = any || Object_Exists(object);
    if (!any) return;
    // Redraws until an existing object comes up, so missing entries do not skew the chances of the
    // others.
    int k = Random_Int(4);
    while (!Object_Exists(objects[k])) k = Random_Int(4);
    Command_Create(objects[k], RelX(self, R(args, 4)), RelY(self, R(args, 5)));
}
ACTION(F_ActionChangeObject) { Command_ChangeObject(self, I(args, 0), B(args, 1)); }
ACTION(F_ActionKillObject) { Command_Destroy(self); }
ACTION(F_ActionKillPosition) { Command_PositionDestroy(RelX(self, R(args, 0)), RelY(self, R(args, 1))); }

// ---- sprites ------------------------------------------------------------------------------

ACTION(F_ActionSetSprite)
{
    if (self == nullptr) return;
    Command_SetSprite(self, I(args, 0));
    const float scale = R(args, 1);
    // One number sets both axes. Zero or a negative value cannot be used to hide or mirror the
    // sprite through this action.
    if (scale > 0.0f) {
        self->SetImageXScale(scale);
        self->SetImageYScale(scale);
    }
}
ACTION(F_ActionSpriteSet)
{
    if (self == nullptr) return;
    Command_SetSprite(self, I(args, 0));
    const float subimage = R(args, 1);
    // A negative subimage keeps the current one, while the animation speed after it is set in any
    // case. The sprite is set first, so the index given here is what remains.
    if (subimage >= 0.0f) self->m_imageIndex = subimage;
    self->m_imageSpeed = R(args, 2);
}
// Mirror 1 flips x, 2 flips y, 3 both, and other values neither. The flip negates the given scale:
// scales 2 and 1 with mirror 3 give -2 and -1, and a scale that is already negative turns
// positive.
ACTION(F_ActionSpriteTransform)
{
    if (self == nullptr) return;
    const int32_t mirror = I(args, 3);
    const float xscale = R(args, 0);
    const float yscale = R(args, 1);
    self->SetImageXScale(mirror == 1 || mirror == 3 ? -xscale : xscale);
    self->SetImageYScale(mirror == 2 || mirror == 3 ? -yscale : yscale);
    self->SetImageAngle(R(args, 2));
}
// Colour and alpha are both replaced; the relative flag plays no part.
ACTION(F_ActionSpriteColour)
{
    if (self == nullptr) return;
    self->m_imageBlend = Colour(args, 0);
    self->m_imageAlpha = R(args, 1);
}

// ---- sounds -------------------------------------------------------------------------------

ACTION(F_ActionSound)
{
    // Asked before anything else, so with audio off a missing sound raises no message either.
    if (Audio_Off()) return;
    // Two sound paths exist. The new system takes the sound index directly; the older one needs
    // the CSound entry for its file name and slot, and so checks that the entry exists.
    if (Audio_NewSystem()) {
        Audio_PlaySound(I(args, 0), 1.0, B(args, 1) ? 1 : 0);
        return;
    }
    CSound* sound = Sound_Data(I(args, 0));
    if (sound == nullptr) {
        Runtime_Error("Trying to play non-existing sound.", false);
        return;
    }
    const int slot = sound->GetSoundId();
    // The volume follows the play call and addresses the same slot, so the sound's own stored
    // volume applies to what was just started.
    SoundHW_Play(sound->m_fileName.c_str(), slot, B(args, 1));
    SoundHW_SetVolume(slot, static_cast<float>(sound->m_volume), 0);
}
// Mirrors action_sound: the same two paths in the same order, and a message for a missing sound
// only on the older one.
ACTION(F_ActionEndSound)
{
    if (Audio_Off()) return;
    if (Audio_NewSystem()) {
        Audio_StopSound(I(args, 0));
        return;
    }
    CSound* sound = Sound_Data(I(args, 0));
    if (sound == nullptr) {
        Runtime_Error("Trying to stop non-existing sound.", false);
        return;
    }
    SoundHW_Stop(sound->m_fileName.c_str(), sound->GetSoundId());
}
// Asking about a sound that does not exist is simply answered with no, where playing or stopping
// it on the older path is reported. SetTest runs on all paths, so result is set with audio off as
// well.
ACTION(F_ActionIfSound)
{
    bool playing = false;
    if (Audio_Off()) {
        playing = false;
    } else if (Audio_NewSystem()) {
        playing = Audio_IsPlaying(I(args, 0));
    } else if (CSound* sound = Sound_Data(I(args, 0)); sound != nullptr) {
        playing = SoundHW_IsPlaying(sound->m_fileName.c_str(), sound->GetSoundId());
    }
    SetTest(result, playing);
}

// ---- rooms --------------------------------------------------------------------------------

ACTION(F_ActionPreviousRoom) { Command_PreviousRoom(); }
ACTION(F_ActionNextRoom) { Command_NextRoom(); }
ACTION(F_ActionCurrentRoom) { Command_RestartRoom(); }
ACTION(F_ActionAnotherRoom) { Command_GotoRoom(I(args, 0)); }
// Compares positions only: yes unless the current room is the first one. It does not look at what
// the previous room is.
ACTION(F_ActionIfPreviousRoom) { SetTest(result, Run_RoomIndex != Room_First()); }
ACTION(F_ActionIfNextRoom) { SetTest(result, Run_RoomIndex != Room_Last()); }

// ---- timing -------------------------------------------------------------------------------

ACTION(F_ActionSetAlarm)
{
    if (self == nullptr) return;
    const int32_t alarm = I(args, 1);
    int32_t steps = I(args, 0);
    const int32_t current = self->GetAlarm(alarm);
    // A negative current value means there is nothing to add to. With the flag on and 5 steps, an
    // alarm at 10 goes to 15, but one at -1 goes to 5 rather than 4.
    if (g_Relative && current >= 0) steps += current;
    self->SetAlarm(alarm, steps);
}
ACTION(F_ActionSleep)
{
    // Draws the room and finishes the frame so that the pause shows the present state, then starts
    // a new frame for whatever runs afterwards.
    if (B(args, 1)) {
        DrawRoom();
        End_Frame(true);
        Start_Frame();
    }
    // Scales the argument by 1000 and rounds to a whole number: 1.5 becomes 1500.
    Timing_Sleep(std::llround(D(args, 0) * 1000.0));
}
// Also starts the timeline running. Speed and looping stay as they were, unlike in
// action_timeline_set, which sets looping too.
ACTION(F_ActionSetTimeline)
{
    if (self == nullptr) return;
    self->EditExtra().m_timelineIndex = I(args, 0);
    self->EditExtra().m_timelinePosition = R(args, 1);
    self->EditExtra().m_timelineRunning = true;
}
ACTION(F_ActionSetTimelinePosition)
{
    // Reads through Extra and writes through EditExtra. In an assignment C++17 evaluates the right
    // side first, so the old position is read before EditExtra is called.
    if (self != nullptr) self->EditExtra().m_timelinePosition = RelAdd(self->Extra().m_timelinePosition, R(args, 0));
}
ACTION(F_ActionSetTimelineSpeed)
{
    if (self != nullptr) self->EditExtra().m_timelineSpeed = RelAdd(self->Extra().m_timelineSpeed, R(args, 0));
}
ACTION(F_ActionTimelineSet)
{
    if (self == nullptr) return;
    self->EditExtra().m_timelineIndex = I(args, 0);
    self->EditExtra().m_timelinePosition = R(args, 1);
    // The sense is inverted: 0 starts the timeline at once, any other number leaves it halted
    // until action_timeline_start.
    self->EditExtra().m_timelineRunning = I(args, 2) == 0;
    // Only exactly 1 turns looping on.
    self->EditExtra().m_timelineLoop = I(args, 3) == 1;
}
ACTION(F_ActionTimelineStart)
{
    if (self != nullptr) self->EditExtra().m_timelineRunning = true;
}
// Keeps the position, so a later start goes on from the same place. Stop differs in that it goes
// back to 0.
ACTION(F_ActionTimelinePause)
{
    if (self != nullptr) self->EditExtra().m_timelineRunning = false;
}
ACTION(F_ActionTimelineStop)
{
    if (self == nullptr) return;
    self->EditExtra().m_timelinePosition = 0.0f;
    self->EditExtra().m_timelineRunning = false;
}

// ---- information, the game, resources -----------------------------------------------------

// Modal dialogs: out of full screen first, all input cleared after, as the
// dialog built-ins do; with nobody to see them they answer at once.
// A dialog's lines are broken at '\n'.
std::string DialogText(const RValue* value)
{
    // '#' counts as a line break in dialogs, as it does in action_draw_text.
    std::string text = ValueText(value, true);
    // A one-for-one replacement, so the text keeps its length and each carriage return becomes a
    // break of its own.
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

ACTION(F_ActionMessage)
{
    // The text is built before full screen is left, so the dialog call follows directly with
    // everything ready.
    const std::string text = DialogText(&args[0]);
    GR_D3D_LeaveFullscreen();
    Platform_ShowMessageDialog(Dialog_Caption(), text);
    IO_Clear();
}
// Shows nothing; clearing the input is all that is done.
ACTION(F_ActionShowInfo) { IO_Clear(); }
// No video is played; only the splash switches are kept, and nothing reads them.
ACTION(F_ActionShowVideo) { IO_Clear(); }
ACTION(F_ActionEndGame) { Command_EndGame(); }
ACTION(F_ActionRestartGame) { Command_RestartGame(); }
ACTION(F_ActionSaveGame)
{
    // Keeps the name alive for the length of the call, since get only lends a pointer. The same
    // pattern appears wherever an action passes on a file name.
    const ArgText name = Code_GetArgString(args, 0);
    Game_Save(name.get());
}
ACTION(F_ActionLoadGame)
{
    const ArgText name = Code_GetArgString(args, 0);
    Game_Load(name.get());
}

// The file a replace action names, or null after its message.
const char* ReplacementFile(bool exists, const ArgText& name)
{
    // The resource is checked before the file, so at most one message appears. The pointer
    // returned belongs to the caller's ArgText and must not be used after that object is gone.
    if (!exists) {
        Runtime_Error("Trying to replace non-existing resource.", false);
        return nullptr;
    }
    if (name.get() == nullptr || !File_Exists(name.get())) {
        Runtime_Error("File does not exist.", false);
        return nullptr;
    }
    return name.get();
}
// Only the picture and the number in argument 2 are new. The sprite's flags and origin are read
// from the present entry and passed along, so they survive the replacement.
ACTION(F_ActionReplaceSprite)
{
    const int32_t index = I(args, 0);
    const ArgText name = Code_GetArgString(args, 1);
    const char* file = ReplacementFile(Sprite_Exists(index), name);
    if (file == nullptr) return;
    // Looked up only after ReplacementFile has confirmed that the index exists, since the pointer
    // is used without a test.
    const CSprite* sprite = Sprite_Data(index);
    Sprite_Replace(index, file, I(args, 2), sprite->m_precise, sprite->m_transparent, sprite->m_smooth, sprite->m_preload,
                   sprite->m_xOrigin, sprite->m_yOrigin);
}
ACTION(F_ActionReplaceSound)
{
    const int32_t index = I(args, 0);
    const ArgText name = Code_GetArgString(args, 1);
    const CSound* sound = Sound_Data(index);
    // Whether the sound exists is judged by the lookup itself. A non-null file therefore implies a
    // non-null sound, which makes the field reads on the next line valid.
    const char* file = ReplacementFile(sound != nullptr, name);
    if (file != nullptr) Sound_Replace(index, file, sound->m_kind, sound->m_preload);
}
ACTION(F_ActionReplaceBackground)
{
    const int32_t index = I(args, 0);
    const ArgText name = Code_GetArgString(args, 1);
    const char* file = ReplacementFile(Background_Exists(index), name);
    if (file == nullptr) return;
    // Like the sprite case, the present settings are carried over. The last argument of the
    // replace call is derived: it is on exactly when the background is not transparent.
    const CBackground* background = Background_Data(index);
    Background_Replace(index, file, background->m_transparent, background->m_smooth, background->m_preload,
                       !background->m_transparent);
}

// ---- tests and code -----------------------------------------------------------------------

ACTION(F_ActionIf)
{
    RValue copy = RValue_MakeKind(KIND_UNDEFINED);
    // The copy is taken before result is released, so the order also holds if both were the same
    // value. The assignment then hands the copy over to result, which is why copy is not released
    // here.
    RValue_Copy(&copy, &args[0]);
    RValue_Release(&result);
    result = copy;
}
// objects ≠ 0 tests against every instance, else only solid ones.
bool PlaceFreeOf(CInstance* self, RValue* args)
{
    // Resolves the relative position once for both kinds of test. action_if_empty and
    // action_if_collision share this function and are exact opposites.
    const float x = RelX(self, R(args, 0));
    const float y = RelY(self, R(args, 1));
    return I(args, 2) != 0 ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}
ACTION(F_ActionIfEmpty) { SetTest(result, PlaceFreeOf(self, args)); }
ACTION(F_ActionIfCollision) { SetTest(result, !PlaceFreeOf(self, args)); }
ACTION(F_ActionIfObject)
{
    SetTest(result, Command_PlaceMeeting(self, I(args, 0), RelX(self, R(args, 1)), RelY(self, R(args, 2))));
}
// The count is widened to double so that a fractional argument keeps its meaning: 3 instances are
// greater than 2.5.
ACTION(F_ActionIfNumber)
{
    SetTest(result, Compare(static_cast<double>(Command_InstanceNumber(I(args, 0))), D(args, 1), I(args, 2)));
}
ACTION(F_ActionIfDice)
{
    const double sides = D(args, 0);
    // One side or fewer passes without drawing a random number. Scaling by 1000 lets fractional
    // sides count: 2.5 draws from 2500 values, of which about 1000 pass, near two times in five.
    SetTest(result, sides <= 1.0 || Random_Int(static_cast<int32_t>(std::lround(1000.0 * sides))) <= 1000);
}
ACTION(F_ActionIfQuestion)
{
    const std::string text = DialogText(&args[0]);
    GR_D3D_LeaveFullscreen();
    // Only an accepted dialog counts as yes; any other way of closing it is a no.
    const bool yes = Platform_AskQuestion("", text) == DialogResult::Accepted;
    IO_Clear();
    SetTest(result, yes);
}
ACTION(F_ActionIfMouse)
{
    const int32_t button = I(args, 0);
    // For buttons 1 to 3 a release counts like a button held down, so a quick click is still seen.
    // Any other number, 0 included, asks instead whether the last button is 0.
    if (button >= 1 && button <= 3) {
        SetTest(result, IO_ButtonDown(button, 0) != 0 || IO_ButtonReleased(button, 0) != 0);
    } else {
        SetTest(result, IO_GetMouseLastButton(0) == 0);
    }
}
// A snap of 0 or less puts no condition on that axis. Otherwise the distance to the nearest
// multiple decides, with a tolerance of 0.001: for snap 16, 33 is 1 away from 32 and misaligned,
// while 32.0005 passes.
bool Misaligned(double value, double snap) { return snap > 0.0 && std::fabs(value - std::round(value / snap) * snap) >= 0.001; }
ACTION(F_ActionIfAligned)
{
    // Without an instance result is left as the caller passed it, not set to 0.
    if (self == nullptr) return;
    SetTest(result, !Misaligned(self->m_x, D(args, 0)) && !Misaligned(self->m_y, D(args, 1)));
}
// Operations 1 and 2 mean what they mean in Compare; 3 and 4 add "at most" and "at least", and any
// other number tests equality. The epsilon is passed on so that nearly equal reals can count as
// equal.
ACTION(F_ActionIfVariable)
{
    const int c = DS_CompareValues(&args[0], &args[1], g_MathEpsilon);
    bool yes;
    switch (I(args, 2)) {
    case 1: yes = c < 0; break;
    case 2: yes = c > 0; break;
    case 3: yes = c <= 0; break;
    case 4: yes = c >= 0; break;
    default: yes = c == 0; break;
    }
    SetTest(result, yes);
}
// Runs a script with five arguments, whatever number was given, and returns its answer.
ACTION(F_ActionExecuteScript)
{
    RValue copies[5];
    for (int i = 0; i < 5; ++i) {
        copies[i] = RValue_MakeKind(KIND_UNDEFINED);
        // Argument 0 is the script, so copies[i] comes from args[i + 1]. With argc 3 the first two
        // are filled and the other three stay undefined.
        if (i + 1 < argc) RValue_Copy(&copies[i], &args[i + 1]);
    }
    RValue answer = RValue_MakeKind(KIND_UNDEFINED);
    // An error the script raised is reported once more, as the action's own.
    const bool erredBefore = error_occurred;
    // The flag alone cannot show a new error when an earlier one already set it, so the message is
    // remembered too. A second error with the very same text, with the flag already set, is not
    // told apart.
    const std::string lastBefore = error_last;
    Script_Perform(I(args, 0), self, other, 5, &answer, copies);
    if (error_occurred && (!erredBefore || error_last != lastBefore)) {
        // Copied so that the pointer handed to Runtime_Error stays valid even if that call
        // rewrites error_last.
        const std::string text = error_last;
        Runtime_Error(text.c_str(), false);
    }
    // The answer passes into result by assignment and is not released again. The five argument
    // copies still belong to this function, so the loop below lets them go.
    RValue_Release(&result);
    result = answer;
    for (RValue& copy : copies) RValue_Release(&copy);
}

// ---- score, lives and health --------------------------------------------------------------

// The caption's text with '#' line breaks and the number after it, at (x, y).
void DrawCaptionedNumber(CInstance* self, RValue* args, int32_t number)
{
    // Argument 2 is the caption. Nothing is put between it and the number, so a caption "Lives: "
    // with 3 prints "Lives: 3" only because of its own trailing space.
    std::string text = ValueText(&args[2], true);
    // Enough for any 32-bit number: -2147483648 takes 11 characters and the terminator.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    text += digits;
    GR_Text_Draw(RelX(self, R(args, 0)), RelY(self, R(args, 1)), text.c_str(), -1, -1);
}

// Unlike lives and health, a score that reaches 0 raises no event.
ACTION(F_ActionSetScore)
{
    RunnerGameGlobals& g = Runner_GameGlobals();
    g.score = g_Relative ? g.score + I(args, 0) : I(args, 0);
}
ACTION(F_ActionIfScore) { SetTest(result, Compare(static_cast<double>(Runner_GameGlobals().score), D(args, 0), I(args, 1))); }
ACTION(F_ActionDrawScore) { DrawCaptionedNumber(self, args, Runner_GameGlobals().score); }
// A fixed box of 200 by 200 around the room's centre: in a 640 by 480 room it runs from (220, 140)
// to (420, 340). The arguments the table row declares are not read.
ACTION(F_ActionHighscoreShow)
{
    const int32_t cx = RoomWidth() / 2;
    const int32_t cy = RoomHeight() / 2;
    HighScore_Draw(cx - 100, cy - 100, cx + 100, cy + 100);
}
ACTION(F_ActionHighscoreClear) { HighScore_Clear(); }
ACTION(F_ActionSetLife)
{
    RunnerGameGlobals& g = Runner_GameGlobals();
    // The value from before the change is needed to tell a drop to 0 from lives that were already
    // used up.
    const int32_t before = g.lives;
    g.lives = g_Relative ? g.lives + I(args, 0) : I(args, 0);
    // Fires only on the way from above 0 to 0 or below: 1 to 0 does, 0 to -1 does not. The new
    // value is stored first, so code in the event reads it and may set lives again.
    if (before > 0 && g.lives <= 0) Event_PerformAll(ev_other, 6);
}
// Compares whole numbers, so the argument is converted to an integer first; score and health are
// compared as double.
ACTION(F_ActionIfLife) { SetTest(result, Compare(Runner_GameGlobals().lives, I(args, 0), I(args, 1))); }
ACTION(F_ActionDrawLife) { DrawCaptionedNumber(self, args, Runner_GameGlobals().lives); }
ACTION(F_ActionDrawLifeImages)
{
    // The number is checked before the data is fetched; a missing sprite draws nothing and raises
    // no message, unlike in action_draw_sprite.
    const CSprite* sprite = Sprite_Exists(I(args, 2)) ? Sprite_Data(I(args, 2)) : nullptr;
    if (sprite == nullptr) return;
    const float x = RelX(self, R(args, 0));
    const float y = RelY(self, R(args, 1));
    // One image per life, side by side at the sprite's width: from x 10 with width 16, three lives
    // stand at 10, 26 and 42. With 0 or fewer lives the loop does not run.
    for (int32_t i = 0; i < Runner_GameGlobals().lives; ++i)
        SpriteDraw(sprite, 0, x + static_cast<float>(i * sprite->m_width), y, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
}
ACTION(F_ActionSetHealth)
{
    RunnerGameGlobals& g = Runner_GameGlobals();
    // Same crossing rule as for lives, here on a real number: 0.5 down to -3 raises the event, a
    // further drop from -3 does not.
    const double before = g.health;
    g.health = g_Relative ? g.health + D(args, 0) : D(args, 0);
    if (before > 0.0 && g.health <= 0.0) Event_PerformAll(ev_other, 9);
}
ACTION(F_ActionIfHealth) { SetTest(result, Compare(Runner_GameGlobals().health, D(args, 0), I(args, 1))); }

// The health bar's colour lists: back colour, then empty, half and full.
struct HealthColours {
    // Used on its own: the back colour and the bar colours of one drawing usually come from two
    // different rows.
    uint32_t back;
    // When all three are equal, the bar keeps one colour whatever the health.
    uint32_t empty, half, full;
};
// Red sits in the lowest byte and blue in the highest, so 0x0000FF is red and 0xFF0000 is blue.
constexpr uint32_t kBlack = 0x000000, kGray = 0x808080, kSilver = 0xC0C0C0, kWhite = 0xFFFFFF, kMaroon = 0x000080,
                   kGreen = 0x008000, kOlive = 0x008080, kNavy = 0x800000, kPurple = 0x800080, kTeal = 0x808000,
                   kRed = 0x0000FF, kLime = 0x00FF00, kYellow = 0x00FFFF, kBlue = 0xFF0000, kFuchsia = 0xFF00FF,
                   kAqua = 0xFFFF00;
// The single-colour rows are shifted against each other: row 4 has a white back but silver bars,
// and white bars stand in row 5. The two columns belong to two separate arguments, so moving a row
// changes both meanings.
constexpr HealthColours kHealthColours[18] = {
    {kBlack, kRed, kYellow, kLime},           {kBlack, kBlack, kGray, kWhite},    {kGray, kBlack, kBlack, kBlack},
    {kSilver, kGray, kGray, kGray},           {kWhite, kSilver, kSilver, kSilver}, {kMaroon, kWhite, kWhite, kWhite},
    {kGreen, kMaroon, kMaroon, kMaroon},      {kOlive, kGreen, kGreen, kGreen},   {kNavy, kOlive, kOlive, kOlive},
    {kPurple, kNavy, kNavy, kNavy},           {kTeal, kPurple, kPurple, kPurple}, {kRed, kTeal, kTeal, kTeal},
    {kLime, kRed, kRed, kRed},                {kYellow, kLime, kLime, kLime},     {kBlue, kYellow, kYellow, kYellow},
    {kFuchsia, kBlue, kBlue, kBlue},          {kAqua, kFuchsia, kFuchsia, kFuchsia}, {kBlack, kAqua, kAqua, kAqua},
};
// An index outside 0 to 17 gives black throughout instead of reading past the table.
HealthColours HealthListOf(int32_t index)
{
    return index >= 0 && index < 18 ? kHealthColours[index] : HealthColours{kBlack, kBlack, kBlack, kBlack};
}
ACTION(F_ActionDrawHealth)
{
    // Argument 4 serves twice: as the row of the back colour and, through B in the call below, as
    // a switch. Index 0 therefore passes false for that switch, while 4 passes true along with
    // white.
    const int32_t backIndex = I(args, 4);
    const uint32_t back = HealthListOf(backIndex).back;
    const HealthColours bar = HealthListOf(I(args, 5));
    GR_Draw_Healthbar(RelX(self, R(args, 0)), RelY(self, R(args, 1)), RelX(self, R(args, 2)), RelY(self, R(args, 3)),
                      static_cast<float>(Runner_GameGlobals().health), back, bar.empty, bar.half, bar.full, 0, B(args, 4),
                      true);
}
ACTION(F_ActionSetCaption)
{
    RunnerGameGlobals& g = Runner_GameGlobals();
    // A std::string must not be built from a null pointer, so an argument without text becomes an
    // empty caption.
    const auto text = [args](int i) {
        const ArgText t = Code_GetArgString(args, i);
        return std::string(t.get() != nullptr ? t.get() : "");
    };
    g.showScore = B(args, 0);
    // Set whatever argument 0 says: it records that a choice was made, not which one.
    g.scoreShownSet = true;
    g.captionScore = text(1);
    g.showLives = B(args, 2);
    g.captionLives = text(3);
    g.showHealth = B(args, 4);
    g.captionHealth = text(5);
}

// ---- drawing ------------------------------------------------------------------------------

ACTION(F_ActionDrawSprite)
{
    const int32_t index = I(args, 0);
    if (!Sprite_Exists(index)) {
        Runtime_Error("Trying to draw a non-existing sprite.", false);
        return;
    }
    int32_t frame = I(args, 3);
    // A negative frame asks for the instance's current image, cut to a whole number: an image
    // index of 2.7 draws frame 2. Without an instance it is frame 0.
    if (frame < 0) frame = self != nullptr ? static_cast<int32_t>(self->m_imageIndex) : 0;
    SpriteDraw(Sprite_Data(index), frame, RelX(self, R(args, 1)), RelY(self, R(args, 2)), 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
}
ACTION(F_ActionDrawBackground)
{
    const int32_t index = I(args, 0);
    if (!Background_Exists(index)) {
        Runtime_Error("Trying to draw a non-existing background.", false);
        return;
    }
    const CBackground* background = Background_Data(index);
    const float x = RelX(self, R(args, 1));
    const float y = RelY(self, R(args, 2));
    // Above 0 the background is tiled on both axes over the room's size, with x and y as the
    // offset. Otherwise it is drawn once at that point.
    if (I(args, 3) > 0) {
        background->DrawTiled(x, y, 1.0f, 1.0f, true, true, 0.0f, 0.0f, static_cast<float>(RoomWidth()),
                              static_cast<float>(RoomHeight()), 0xFFFFFF, 1.0f);
    } else {
        background->DrawExt(x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    }
}
ACTION(F_ActionDrawText)
{
    const std::string text = ValueText(&args[0], true);
    GR_Text_Draw(RelX(self, R(args, 1)), RelY(self, R(args, 2)), text.c_str(), -1, -1);
}
// Arguments 3 to 5 are passed on unchanged; only the position can be relative.
ACTION(F_ActionDrawTextTransformed)
{
    const std::string text = ValueText(&args[0], true);
    GR_Text_DrawTransformed(RelX(self, R(args, 1)), RelY(self, R(args, 2)), text.c_str(), -1, -1, R(args, 3), R(args, 4),
                            R(args, 5));
}
// The rectangle of arguments 0 to 3, relative to self when the flag is set.
struct Box {
    // Two corners, not a corner and a size. Nothing here orders them, so x1 may be greater than
    // x2.
    float x1, y1, x2, y2;
};
// Both corners are shifted by the instance's position, so the shape moves as a whole and keeps its
// size.
Box BoxOf(CInstance* self, RValue* args)
{
    return {RelX(self, R(args, 0)), RelY(self, R(args, 1)), RelX(self, R(args, 2)), RelY(self, R(args, 3))};
}
ACTION(F_ActionDrawRectangle)
{
    // The switch after the box is tested as greater than 0, where the ellipse reads a boolean.
    const Box b = BoxOf(self, args);
    GR_Draw_Rectangle(b.x1, b.y1, b.x2, b.y2, I(args, 4) > 0);
}
ACTION(F_ActionDrawGradientHor)
{
    const Box b = BoxOf(self, args);
    const uint32_t c1 = Colour(args, 4), c2 = Colour(args, 5);
    // Corners 1 and 4 take the first colour, 2 and 3 the second. The vertical version pairs 1 with
    // 2 and 3 with 4, which is the only difference between the two.
    GR_Draw_RectangleColour(b.x1, b.y1, b.x2, b.y2, c1, c2, c2, c1, false);
}
ACTION(F_ActionDrawGradientVert)
{
    const Box b = BoxOf(self, args);
    const uint32_t c1 = Colour(args, 4), c2 = Colour(args, 5);
    GR_Draw_RectangleColour(b.x1, b.y1, b.x2, b.y2, c1, c1, c2, c2, false);
}
ACTION(F_ActionDrawEllipse)
{
    const Box b = BoxOf(self, args);
    GR_Draw_Ellipse(b.x1, b.y1, b.x2, b.y2, B(args, 4));
}
ACTION(F_ActionDrawEllipseGradient)
{
    const Box b = BoxOf(self, args);
    GR_Draw_EllipseColour(b.x1, b.y1, b.x2, b.y2, Colour(args, 4), Colour(args, 5), false);
}
ACTION(F_ActionDrawLine)
{
    const Box b = BoxOf(self, args);
    GR_Draw_Line(b.x1, b.y1, b.x2, b.y2);
}
ACTION(F_ActionDrawArrow)
{
    const Box b = BoxOf(self, args);
    // Argument 4 is no coordinate and stays as given even when the corners are relative.
    GR_Draw_Arrow(b.x1, b.y1, b.x2, b.y2, R(args, 4));
}
ACTION(F_ActionDrawVariable)
{
    // A '#' in the value is printed as it stands here, unlike in action_draw_text.
    const std::string text = ValueText(&args[0], false);
    GR_Text_Draw(RelX(self, R(args, 1)), RelY(self, R(args, 2)), text.c_str(), -1, -1);
}
ACTION(F_ActionColour) { GR_Draw_SetColour(Colour(args, 0)); }
// Sets the horizontal alignment along with the font; the vertical one is left alone.
ACTION(F_ActionFont)
{
    GR_Text_SetFont(I(args, 0));
    GR_Text_SetHAlign(I(args, 1));
}

// ---- particles ----------------------------------------------------------------------------

int32_t ActionSystem()
{
    // Makes the system on first use only. A game that never runs a particle action gets none, and
    // after action_partsyst_destroy the next call makes another.
    if (g_ActionSystem == -1) g_ActionSystem = ParticleSystem_Create(-1, true);
    return g_ActionSystem;
}
// Guards the index into both slot tables; callers test it before touching them.
bool SlotIn(int32_t slot) { return slot >= 0 && slot < kParticleSlots; }
// The type of slot k, made when the slot holds none; -1 for a slot outside the table.
int32_t SlotType(int32_t slot)
{
    // Creates on demand, so configuring an empty slot is enough to define a type. HeldType never
    // creates and is used where a slot is only referred to.
    if (!SlotIn(slot)) return -1;
    if (g_TypeSlots[slot] == -1) g_TypeSlots[slot] = ParticleType_Create();
    return g_TypeSlots[slot];
}
// What a slot holds, as it is.
int32_t HeldType(int32_t slot) { return SlotIn(slot) ? g_TypeSlots[slot] : -1; }

// Clears the numbers only; it destroys no type or emitter itself.
void ForgetSlots()
{
    for (int i = 0; i < kParticleSlots; ++i) {
        g_TypeSlots[i] = -1;
        g_EmitterSlots[i] = -1;
    }
}

// Starts afresh without making a second system: an existing one is cleared, given the new depth
// and kept, while the slots are emptied so that later actions make new types and emitters.
ACTION(F_ActionPartsystCreate)
{
    const int32_t ps = ActionSystem();
    ParticleSystem_Clear(ps);
    ParticleSystem_SetDepth(ps, R(args, 0));
    ForgetSlots();
}
ACTION(F_ActionPartsystDestroy)
{
    if (g_ActionSystem != -1) ParticleSystem_Destroy(g_ActionSystem);
    g_ActionSystem = -1;
}
// Does not make a system just to clear it. The slots are untouched, so types and emitters can be
// used on.
ACTION(F_ActionPartsystClear)
{
    if (g_ActionSystem != -1) ParticleSystem_ClearParticles(g_ActionSystem);
}
ACTION(F_ActionParttypeCreateOld)
{
    // Called for its effect alone: it makes sure the shared system exists before a type is set up.
    // The other type actions begin the same way.
    ActionSystem();
    const int32_t type = SlotType(I(args, 0));
    if (type == -1) return;
    ParticleType_Shape(type, I(args, 1));
    // The older form has no size change per step and passes 0 there; action_parttype_create passes
    // argument 5.
    ParticleType_Size(type, R(args, 2), R(args, 3), 0.0f, 0.0f);
    ParticleType_Colour2(type, I(args, 4), I(args, 5));
}
ACTION(F_ActionParttypeCreate)
{
    // The size increment comes from argument 5 here, and no colour is set: that is left to
    // action_parttype_colour.
    ActionSystem();
    const int32_t type = SlotType(I(args, 0));
    if (type == -1) return;
    ParticleType_Shape(type, I(args, 1));
    ParticleType_Sprite(type, I(args, 2), true, false, false);
    ParticleType_Size(type, R(args, 3), R(args, 4), R(args, 5), 0.0f);
}
ACTION(F_ActionParttypeColour)
{
    ActionSystem();
    const int32_t type = SlotType(I(args, 0));
    if (type == -1) return;
    // Argument 1 chooses how the two colours are used: nonzero takes the two-colour form, 0 the
    // mix. The alpha pair applies either way.
    if (I(args, 1) != 0) ParticleType_Colour2(type, I(args, 2), I(args, 3));
    else ParticleType_ColourMix(type, I(args, 2), I(args, 3));
    ParticleType_Alpha2(type, R(args, 4), R(args, 5));
}
ACTION(F_ActionParttypeLife)
{
    ActionSystem();
    const int32_t type = SlotType(I(args, 0));
    if (type != -1) ParticleType_Life(type, I(args, 1), I(args, 2));
}
ACTION(F_ActionParttypeSpeed)
{
    ActionSystem();
    const int32_t type = SlotType(I(args, 0));
    if (type == -1) return;
    // Argument 5 is given as friction and passed as a speed change, hence the sign: 0.1 becomes
    // -0.1.
    ParticleType_Speed(type, R(args, 1), R(args, 2), -R(args, 5), 0.0f);
    ParticleType_Direction(type, R(args, 3), R(args, 4), 0.0f, 0.0f);
}
ACTION(F_ActionParttypeGravity)
{
    ActionSystem();
    const int32_t type = SlotType(I(args, 0));
    if (type != -1) ParticleType_Gravity(type, R(args, 1), R(args, 2));
}
ACTION(F_ActionParttypeSecondary)
{
    ActionSystem();
    const int32_t type = SlotType(I(args, 0));
    if (type == -1) return;
    // Slot and count swap places between the action and the call. HeldType gives -1 for an empty
    // slot instead of making a type. Since the type was made above, a slot may also name itself.
    ParticleType_Step(type, I(args, 2), HeldType(I(args, 1)));
    ParticleType_Death(type, I(args, 4), HeldType(I(args, 3)));
}
ACTION(F_ActionPartemitCreate)
{
    const int32_t ps = ActionSystem();
    const int32_t slot = I(args, 0);
    if (!SlotIn(slot)) return;
    // An emitter already in the slot is kept and merely gets the new region, so running the action
    // again moves it rather than adding another.
    if (g_EmitterSlots[slot] == -1) g_EmitterSlots[slot] = ParticleSystem_EmitterCreate(ps);
    ParticleSystem_EmitterRegion(ps, g_EmitterSlots[slot], R(args, 2), R(args, 3), R(args, 4), R(args, 5), I(args, 1), 0);
}
ACTION(F_ActionPartemitDestroy)
{
    const int32_t ps = ActionSystem();
    const int32_t slot = I(args, 0);
    // Destroying an empty slot is not an error and gives no message, whereas bursting or streaming
    // from one does.
    if (!SlotIn(slot) || g_EmitterSlots[slot] == -1) return;
    ParticleSystem_EmitterDestroy(ps, g_EmitterSlots[slot]);
    // Emptied at once, so the old number is not used again and a later create makes a new emitter.
    g_EmitterSlots[slot] = -1;
}
// The emitter of the slot, or -1 after the message.
int32_t SlotEmitter(int32_t slot)
{
    // A slot outside the table fails silently; only an empty slot inside it gets the message. Both
    // return -1, which the callers test.
    if (!SlotIn(slot)) return -1;
    if (g_EmitterSlots[slot] == -1) Runtime_Error("The particle emitter must first be created.", false);
    return g_EmitterSlots[slot];
}
ACTION(F_ActionPartemitBurst)
{
    const int32_t ps = ActionSystem();
    const int32_t emitter = SlotEmitter(I(args, 0));
    // The type is looked up without being made, so the emitter may be handed -1 when that slot is
    // empty.
    if (emitter != -1) ParticleSystem_EmitterBurst(ps, emitter, HeldType(I(args, 1)), I(args, 2));
}
ACTION(F_ActionPartemitStream)
{
    const int32_t ps = ActionSystem();
    const int32_t emitter = SlotEmitter(I(args, 0));
    if (emitter != -1) ParticleSystem_EmitterStream(ps, emitter, HeldType(I(args, 1)), I(args, 2));
}

// ---- extras -------------------------------------------------------------------------------

ACTION(F_ActionCdPlay) { CD_Play(I(args, 0), I(args, 1)); }
ACTION(F_ActionCdStop) { CD_Stop(); }
ACTION(F_ActionCdPause) { CD_Pause(); }
ACTION(F_ActionCdResume) { CD_Resume(); }
ACTION(F_ActionCdPresent) { SetTest(result, CD_Present()); }
ACTION(F_ActionCdPlaying) { SetTest(result, CD_Playing()); }
ACTION(F_ActionSetCursor)
{
    // One flag drives both window calls: when off, the cursor is hidden and its shape set to -1 as
    // well. The sprite in argument 0 is stored in either case.
    const bool show = I(args, 1) > 0;
    Runner_GameGlobals().cursorSprite = I(args, 0);
    GR_Window_SetShowCursor(show);
    GR_Window_SetCursor(show ? 0 : -1);
}
// Only web pages are handed to the desktop: its opener would start a
// program that an address names.
ACTION(F_ActionWebpage)
{
    const ArgText address = Code_GetArgString(args, 0);
    // A missing address becomes an empty string, which fails the prefix test and so ends in the
    // message.
    const std::string url = address.get() != nullptr ? address.get() : "";
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    // The address is handed on only after the prefix test has passed; a refusal and a failed
    // opening give the same message.
    if (!web || !Platform_OpenURL(url)) Runtime_Error("Failed to open the webpage.", false);
}
ACTION(F_ActionEffect)
{
    // The flag in argument 5 goes first in the call; only the position is relative.
    Effect_Create(B(args, 5), I(args, 0), RelX(self, R(args, 1)), RelY(self, R(args, 2)), I(args, 3), I(args, 4));
}
ACTION(F_ActionSnapshot)
{
    const ArgText name = Code_GetArgString(args, 0);
    Command_SaveScreenshot(name.get());
}
ACTION(F_ActionFullscreen)
{
    const int32_t mode = I(args, 0);
    // 1 goes to a window, 2 to full screen; any other number switches to the opposite of the
    // present state.
    if (mode == 1) GR_Window_SetFullscreen(false);
    else if (mode == 2) GR_Window_SetFullscreen(true);
    else GR_Window_SetFullscreen(!GR_Window_GetFullscreen());
}

// The 136 rows in their order; names that share a routine stand together.
constexpr FunctionRegistration kActionBuiltins[] = {
    {"action_path_old", F_ActionNothing, 3, 0},
    {"action_draw_font", F_ActionNothing, 1, 0},
    {"action_draw_font_old", F_ActionNothing, 6, 0},
    {"action_fill_color", F_ActionNothing, 1, 0},
    {"action_fill_colour", F_ActionNothing, 1, 0},
    {"action_line_color", F_ActionNothing, 1, 0},
    {"action_line_colour", F_ActionNothing, 1, 0},
    {"action_highscore", F_ActionNothing, 0, 0},
    {"action_set_relative", F_ActionSetRelative, 1, 0},
    {"action_move", F_ActionMove, 2, 0},
    {"action_set_motion", F_ActionSetMotion, 2, 0},
    {"action_set_hspeed", F_ActionSetHSpeed, 1, 0},
    {"action_set_vspeed", F_ActionSetVSpeed, 1, 0},
    {"action_set_gravity", F_ActionSetGravity, 2, 0},
    {"action_set_friction", F_ActionSetFriction, 1, 0},
    {"action_move_point", F_ActionMovePoint, 3, 0},
    {"action_move_to", F_ActionMoveTo, 2, 0},
    {"action_move_start", F_ActionMoveStart, 0, 0},
    {"action_move_random", F_ActionMoveRandom, 2, 0},
    {"action_snap", F_ActionSnap, 2, 0},
    {"action_wrap", F_ActionWrap, 1, 0},
    {"action_reverse_xdir", F_ActionReverseXDir, 0, 0},
    {"action_reverse_ydir", F_ActionReverseYDir, 0, 0},
    {"action_move_contact", F_ActionMoveContact, 3, 0},
    {"action_bounce", F_ActionBounce, 2, 0},
    {"action_path", F_ActionPath, 4, 0},
    {"action_path_end", F_ActionPathEnd, 0, 0},
    {"action_path_position", F_ActionPathPosition, 1, 0},
    {"action_path_speed", F_ActionPathSpeed, 1, 0},
    {"action_linear_step", F_ActionLinearStep, 4, 0},
    {"action_potential_step", F_ActionPotentialStep, 4, 0},
    {"action_create_object", F_ActionCreateObject, 3, 0},
    {"action_create_object_motion", F_ActionCreateObjectMotion, 5, 0},
    {"action_create_object_random", F_ActionCreateObjectRandom, 6, 0},
    {"action_change_object", F_ActionChangeObject, 2, 0},
    {"action_kill_object", F_ActionKillObject, 0, 0},
    {"action_kill_position", F_ActionKillPosition, 2, 0},
    {"action_set_sprite", F_ActionSetSprite, 2, 0},
    {"action_sprite_set", F_ActionSpriteSet, 3, 0},
    {"action_sprite_transform", F_ActionSpriteTransform, 4, 0},
    {"action_sprite_color", F_ActionSpriteColour, 2, 0},
    {"action_sprite_colour", F_ActionSpriteColour, 2, 0},
    {"action_sound", F_ActionSound, 2, 0},
    {"action_end_sound", F_ActionEndSound, 1, 0},
    {"action_if_sound", F_ActionIfSound, 1, 0},
    {"action_previous_room", F_ActionPreviousRoom, 0, 0},
    {"action_next_room", F_ActionNextRoom, 0, 0},
    {"action_current_room", F_ActionCurrentRoom, 0, 0},
    {"action_another_room", F_ActionAnotherRoom, 1, 0},
    {"action_if_previous_room", F_ActionIfPreviousRoom, 0, 0},
    {"action_if_next_room", F_ActionIfNextRoom, 0, 0},
    {"action_set_alarm", F_ActionSetAlarm, 2, 0},
    {"action_sleep", F_ActionSleep, 2, 0},
    {"action_set_timeline", F_ActionSetTimeline, 2, 0},
    {"action_set_timeline_position", F_ActionSetTimelinePosition, 1, 0},
    {"action_set_timeline_speed", F_ActionSetTimelineSpeed, 1, 0},
    {"action_timeline_set", F_ActionTimelineSet, 4, 0},
    {"action_timeline_start", F_ActionTimelineStart, 0, 0},
    {"action_timeline_pause", F_ActionTimelinePause, 0, 0},
    {"action_timeline_stop", F_ActionTimelineStop, 0, 0},
    {"action_message", F_ActionMessage, 1, 0},
    {"action_show_info", F_ActionShowInfo, 0, 0},
    {"action_show_video", F_ActionShowVideo, 3, 0},
    {"action_end_game", F_ActionEndGame, 0, 0},
    {"action_restart_game", F_ActionRestartGame, 0, 0},
    {"action_save_game", F_ActionSaveGame, 1, 0},
    {"action_load_game", F_ActionLoadGame, 1, 0},
    {"action_replace_sprite", F_ActionReplaceSprite, 3, 0},
    {"action_replace_sound", F_ActionReplaceSound, 2, 0},
    {"action_replace_background", F_ActionReplaceBackground, 2, 0},
    {"action_if", F_ActionIf, 1, 0},
    {"action_if_empty", F_ActionIfEmpty, 3, 0},
    {"action_if_collision", F_ActionIfCollision, 3, 0},
    {"action_if_object", F_ActionIfObject, 3, 0},
    {"action_if_number", F_ActionIfNumber, 3, 0},
    {"action_if_dice", F_ActionIfDice, 1, 0},
    {"action_if_question", F_ActionIfQuestion, 1, 0},
    {"action_if_mouse", F_ActionIfMouse, 1, 0},
    {"action_if_aligned", F_ActionIfAligned, 2, 0},
    {"action_if_variable", F_ActionIfVariable, 3, 0},
    {"action_execute_script", F_ActionExecuteScript, 6, 0},
    {"action_inherited", F_EventInherited, 0, 0},
    {"action_set_score", F_ActionSetScore, 1, 0},
    {"action_if_score", F_ActionIfScore, 2, 0},
    {"action_draw_score", F_ActionDrawScore, 3, 0},
    {"action_highscore_show", F_ActionHighscoreShow, 11, 0},
    {"action_highscore_clear", F_ActionHighscoreClear, 0, 0},
    {"action_set_life", F_ActionSetLife, 1, 0},
    {"action_if_life", F_ActionIfLife, 2, 0},
    {"action_draw_life", F_ActionDrawLife, 3, 0},
    {"action_draw_life_images", F_ActionDrawLifeImages, 3, 0},
    {"action_set_health", F_ActionSetHealth, 1, 0},
    {"action_if_health", F_ActionIfHealth, 2, 0},
    {"action_draw_health", F_ActionDrawHealth, 6, 0},
    {"action_set_caption", F_ActionSetCaption, 6, 0},
    {"action_draw_sprite", F_ActionDrawSprite, 4, 0},
    {"action_draw_background", F_ActionDrawBackground, 4, 0},
    {"action_draw_text", F_ActionDrawText, 3, 0},
    {"action_draw_text_transformed", F_ActionDrawTextTransformed, 6, 0},
    {"action_draw_rectangle", F_ActionDrawRectangle, 5, 0},
    {"action_draw_gradient_hor", F_ActionDrawGradientHor, 6, 0},
    {"action_draw_gradient_vert", F_ActionDrawGradientVert, 6, 0},
    {"action_draw_ellipse", F_ActionDrawEllipse, 5, 0},
    {"action_draw_ellipse_gradient", F_ActionDrawEllipseGradient, 6, 0},
    {"action_draw_line", F_ActionDrawLine, 4, 0},
    {"action_draw_arrow", F_ActionDrawArrow, 5, 0},
    {"action_draw_variable", F_ActionDrawVariable, 3, 0},
    {"action_color", F_ActionColour, 1, 0},
    {"action_colour", F_ActionColour, 1, 0},
    {"action_font", F_ActionFont, 2, 0},
    {"action_partsyst_create", F_ActionPartsystCreate, 1, 0},
    {"action_partsyst_destroy", F_ActionPartsystDestroy, 0, 0},
    {"action_partsyst_clear", F_ActionPartsystClear, 0, 0},
    {"action_parttype_create_old", F_ActionParttypeCreateOld, 6, 0},
    {"action_parttype_create", F_ActionParttypeCreate, 6, 0},
    {"action_parttype_color", F_ActionParttypeColour, 6, 0},
    {"action_parttype_colour", F_ActionParttypeColour, 6, 0},
    {"action_parttype_life", F_ActionParttypeLife, 3, 0},
    {"action_parttype_speed", F_ActionParttypeSpeed, 6, 0},
    {"action_parttype_gravity", F_ActionParttypeGravity, 3, 0},
    {"action_parttype_secondary", F_ActionParttypeSecondary, 5, 0},
    {"action_partemit_create", F_ActionPartemitCreate, 6, 0},
    {"action_partemit_destroy", F_ActionPartemitDestroy, 1, 0},
    {"action_partemit_burst", F_ActionPartemitBurst, 3, 0},
    {"action_partemit_stream", F_ActionPartemitStream, 3, 0},
    {"action_cd_play", F_ActionCdPlay, 2, 0},
    {"action_cd_stop", F_ActionCdStop, 0, 0},
    {"action_cd_pause", F_ActionCdPause, 0, 0},
    {"action_cd_resume", F_ActionCdResume, 0, 0},
    {"action_cd_present", F_ActionCdPresent, 0, 0},
    {"action_cd_playing", F_ActionCdPlaying, 0, 0},
    {"action_set_cursor", F_ActionSetCursor, 2, 0},
    {"action_webpage", F_ActionWebpage, 1, 0},
    {"action_effect", F_ActionEffect, 6, 0},
    {"action_snapshot", F_ActionSnapshot, 1, 0},
    {"action_fullscreen", F_ActionFullscreen, 1, 0},
};
// Stops the build when a row is added or lost without the count being changed too. Aliases such as
// the color and colour spellings count as rows of their own.
static_assert(std::size(kActionBuiltins) == 136);

}  // namespace

// The flag itself is private to this file; code outside reads and changes it through this pair.
bool Action_Relative() { return g_Relative; }
// Lets outside code clear the flag or put a saved value back, which the relative helpers then
// follow at once.
void Action_SetRelative(bool relative) { g_Relative = relative; }

// Puts the state back to its starting point without destroying anything: a system still held is
// forgotten, not freed. Resetting comes before registration, so the actions are reachable only
// once the slots hold -1.
void InitActionFunctions()
{
    g_ActionSystem = -1;
    ForgetSlots();
    g_Relative = false;
    FunctionTable_AddAll(kActionBuiltins);
}

#undef ACTION
