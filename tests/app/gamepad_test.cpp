// Gestures, pads and their hot-plug events reach a bytecode game's events and
// built-ins through the runner's own step: in-process through the window
// procedure and SDL's virtual joysticks, and in the runner executable
// through a played-back input file and the mapping environment variable.

#include <SDL.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/sdl_init.h"
#include "platform/window_messages.h"
#include "runner/graphics/window_proc.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/runner_harness.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_world.h"

namespace {

using Code = BytecodeGame::Code;

// The global gesture events are numbered from this base: adding 0 to 5 gives 64 to 69, the numbers
// that end the gml_Object_oTouch_Gesture names.
constexpr int kGlobalGesture = 64;
constexpr int kSystemEvent = 75;
constexpr int kGpFace1 = 0x8001;

// Prints the label, then map[key] of event_data (or async_load) as text.
void PrintMapValue(Code& code, const char* variable, const char* key)
{
    // Arguments are pushed last first, so the key goes on the stack before the map and
    // ds_map_find_value sees the map as its first argument. The value is turned to text before
    // printing, which is why the expected logs hold plain lines such as 1 or 200.
    code.PushText(key).PushBuiltin(variable).Call("ds_map_find_value", 2).Call("string", 1).PrintTop();
}

// oTouch logs each global gesture event with the values that tell it apart;
// its create event sets and reads back a gesture setting.
std::vector<uint8_t> GestureGame(uint32_t majorVersion, bool tapCount = true)
{
    BytecodeGame game;
    // The version decides whether gestures are raised: the same code and events log them at major
    // version 2 and nothing at 1.
    game.Header().majorVersion = majorVersion;
    // At 30 frames per second one step lasts about 33 ms. The frame counts in the step tables rest
    // on this speed, so changing it shifts the thresholds.
    game.Header().gameSpeed = 30.0f;
    Code& create = game.AddCode("gml_Object_oTouch_Create_0");
    // The first value exists only to be read back and printed. The one the gestures run with is
    // the 0.1 set below, three frames at this speed.
    create.PushReal(0.25).CallAndDrop("gesture_double_tap_time", 1);
    create.Call("gesture_get_double_tap_time", 0).Call("string", 1).PrintTop();
    create.PushReal(0.1).CallAndDrop("gesture_double_tap_time", 1);
    // With 1 a tap is reported on release, with its running count. With 0 it is held back until
    // the double-tap time rules out a second press.
    create.PushInt(tapCount ? 1 : 0).CallAndDrop("gesture_tap_count", 1);
    Code& tap = game.AddCode("gml_Object_oTouch_Gesture_64");
    tap.Print("tap");
    PrintMapValue(tap, "event_data", "tapcount");
    Code& doubleTap = game.AddCode("gml_Object_oTouch_Gesture_65");
    doubleTap.Print("double tap");
    Code& dragStart = game.AddCode("gml_Object_oTouch_Gesture_66");
    dragStart.Print("drag start");
    PrintMapValue(dragStart, "event_data", "rawposX");
    Code& dragging = game.AddCode("gml_Object_oTouch_Gesture_67");
    dragging.Print("dragging");
    PrintMapValue(dragging, "event_data", "rawdiffX");
    Code& dragEnd = game.AddCode("gml_Object_oTouch_Gesture_68");
    dragEnd.Print("drag end");
    PrintMapValue(dragEnd, "event_data", "isflick");
    Code& flick = game.AddCode("gml_Object_oTouch_Gesture_69");
    flick.Print("flick");
    // The position in this list gives the gesture number, so each code must stay beside its own
    // offset. Swapping two of them would print the wrong label for a gesture.
    const int touch = game.AddObject("oTouch", {{ev_create, 0, create.Index()},
                                                {ev_gesture, kGlobalGesture + 0, tap.Index()},
                                                {ev_gesture, kGlobalGesture + 1, doubleTap.Index()},
                                                {ev_gesture, kGlobalGesture + 2, dragStart.Index()},
                                                {ev_gesture, kGlobalGesture + 3, dragging.Index()},
                                                {ev_gesture, kGlobalGesture + 4, dragEnd.Index()},
                                                {ev_gesture, kGlobalGesture + 5, flick.Index()}});
    game.AddInstance(game.AddRoom("rm_touch"), touch);
    return game.Build();
}

// The position is packed as the window procedure expects it, y above bit 16 and x in the low 16
// bits: (260, 200) becomes 200 * 65536 + 260 = 13107460. x must lie in 0 to 65535, as a negative
// one would spread its sign over y. The call is direct, with no message queue between.
void SendGamepadMouse(uint32_t message, int x, int y) { GR_Window_Proc(WindowMessage{message, 0, static_cast<int64_t>(y) << 16 | x}); }

// One row of a played gesture: the messages are sent first, then the frames run, and the expected
// text is what all those frames logged together. Rows build on the pointer and button state left
// by the rows before, so they cannot be reordered or run alone.
struct GestureStep {
    std::vector<uint32_t> messages;  // at the step's mouse position
    // Read only when the row has messages. In a row without them the pointer simply stays where
    // the last message put it.
    int x, y;
    int frames;  // each about 33 ms
    // An empty string is a check too: the frames must log nothing.
    const char* expected;
    const char* what;
};

// Frames run at 30 per second on the fake clock: the drag time is about five
// frames, the double-tap time three.
const std::vector<GestureStep> kGestureSteps = {
    {{wm::MOUSEMOVE, wm::LBUTTONDOWN}, 100, 100, 1, "", "a press is not yet a gesture"},
    {{wm::LBUTTONUP}, 100, 100, 1, "tap\n1\n", "released within the drag time: a tap"},
    {{wm::MOUSEMOVE, wm::LBUTTONDOWN}, 102, 100, 1, "", "pressed again near it"},
    {{wm::LBUTTONUP}, 102, 100, 1, "tap\n2\ndouble tap\n", "the second tap counts 2, then the double tap"},
    {{}, 102, 100, 5, "", "the double-tap time passes"},
    {{wm::MOUSEMOVE, wm::LBUTTONDOWN}, 200, 200, 1, "", "held still"},
    {{}, 200, 200, 5, "drag start\n200\n", "held past the drag time: a drag without moving"},
    {{wm::MOUSEMOVE}, 260, 200, 1, "dragging\n60\n", "moved 60 pixels in one frame"},
    {{wm::LBUTTONUP}, 260, 200, 1, "drag end\n1\nflick\n", "released while moving fast: a flick"},
};

// Plays the table against a game that has already been loaded and whose start-up output has been
// taken from the tail. Without gestures the input is the same but each row must log nothing.
void PlayGestures(RunnerHarness& harness, LogTail& tail, bool expectGestures)
{
    for (const GestureStep& step : kGestureSteps) {
        // All messages of a row arrive before the first frame runs, so a move and a press are seen
        // by the same step, with the press at the new position.
        for (const uint32_t message : step.messages) SendGamepadMouse(message, step.x, step.y);
        harness.Step(step.frames);
        // Reading the tail also moves it on, so each row is compared only with its own output. A
        // failed row does not stop the loop, though later rows may then fail as a consequence.
        EXPECT_EQ(tail.Next(), expectGestures ? step.expected : "") << step.what;
    }
}

TEST(GamepadAndGestures, GesturesFromTheMouseWithTheirThresholds)
{
    for (const uint32_t major : {2u, 1u}) {
        SCOPED_TRACE(major);
        // Declared before the harness and the tail, so it is destroyed after them and the log's
        // folder outlives those who use it.
        TempFolder folder("zb_gestures");
        const std::string log = (folder.Path() / "log.txt").string();
        RunnerHarness harness(HarnessFrames::Game);
        const LoadResult loaded = harness.Load(GestureGame(major), {"-output", log});
        ASSERT_TRUE(loaded.ok) << loaded.message;
        LogTail tail(log);
        // This read also takes the start-up output out of the tail. Without it the first row,
        // which expects silence, would fail. A search is used because other lines may stand around
        // the value.
        EXPECT_NE(tail.Next().find("0.25\n"), std::string::npos) << "the double-tap time reads back in seconds";
        PlayGestures(harness, tail, major == 2);
    }
}

TEST(GamepadAndGestures, WithoutTapCountingATapWaitsForTheDoubleTapTime)
{
    TempFolder folder("zb_single_taps");
    const std::string log = (folder.Path() / "log.txt").string();
    RunnerHarness harness(HarnessFrames::Game);
    const LoadResult loaded = harness.Load(GestureGame(2, false), {"-output", log});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    LogTail tail(log);
    // Drops what the create event printed, so that the first row starts from an empty tail.
    tail.Next();
    // The double-tap time is three frames. After the first release one frame and then four pass,
    // so the tap comes out late with count 1. In the second round the new press follows one frame
    // after the release, so no tap is logged and the second release gives only the double tap.
    const std::vector<GestureStep> steps = {
        {{wm::MOUSEMOVE, wm::LBUTTONDOWN}, 100, 100, 1, "", ""},
        {{wm::LBUTTONUP}, 100, 100, 1, "", "released: a second press may still come"},
        {{}, 100, 100, 4, "tap\n1\n", "the double-tap time has passed"},
        {{wm::MOUSEMOVE, wm::LBUTTONDOWN}, 100, 100, 1, "", ""},
        {{wm::LBUTTONUP}, 100, 100, 1, "", ""},
        {{wm::LBUTTONDOWN}, 100, 100, 1, "", "pressed again in time: a double tap begins, no tap"},
        {{wm::LBUTTONUP}, 100, 100, 1, "double tap\n", ""},
    };
    for (const GestureStep& step : steps) {
        for (const uint32_t message : step.messages) SendGamepadMouse(message, step.x, step.y);
        harness.Step(step.frames);
        EXPECT_EQ(tail.Next(), step.expected) << step.what;
    }
}

// oPad adds the device's mapping line in its create event, logs the system
// events and, every step, whether face button 1 of pad 0 is held.
std::vector<uint8_t> PadGame(const std::string& mapping)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oPad_Create_0");
    // The mapping is added in the create event, which runs while the game loads and so before the
    // test plugs the device in.
    create.PushText(mapping).CallAndDrop("gamepad_add_hardware_mapping_from_string", 1);
    Code& system = game.AddCode("gml_Object_oPad_Other_75");
    PrintMapValue(system, "async_load", "event_type");
    PrintMapValue(system, "async_load", "pad_index");
    Code& step = game.AddCode("gml_Object_oPad_Step_0");
    // The button is pushed first and the pad index last, which makes the call
    // gamepad_button_check(0, kGpFace1). It prints one line in each step, so that line is part of
    // what each step is expected to log.
    step.PushInt(kGpFace1).PushInt(0).Call("gamepad_button_check", 2).Call("string", 1).PrintTop();
    const int pad = game.AddObject("oPad", {{ev_create, 0, create.Index()}, {ev_other, kSystemEvent, system.Index()}, {ev_step, 0, step.Index()}});
    game.AddInstance(game.AddRoom("rm_pad"), pad);
    return game.Build();
}

// A device plugged in while the game runs is set up with the line the game
// added, takes pad 0, and its coming and going reach the game as system events.
TEST(GamepadAndGestures, APadAndItsHotPlugReachTheGame)
{
    // The probe below needs SDL's joystick subsystem before a harness exists, so it is started
    // here by hand.
    ASSERT_TRUE(Platform_InitSubsystems(kPlatformGameController));
    // Virtual devices share one GUID: a probe tells it.
    const int probe = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    ASSERT_GE(probe, 0) << SDL_GetError();
    // SDL writes the GUID as 32 hexadecimal digits and a terminator, 33 bytes, so the buffer has
    // room to spare.
    char guid[64] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(probe), guid, sizeof guid);
    // The probe must be gone before the game loads. Otherwise the game would start with a device
    // present and the later attach would not be the first it sees.
    SDL_JoystickDetachVirtual(probe);

    TempFolder folder("zb_pads");
    const std::string log = (folder.Path() / "log.txt").string();
    {
        RunnerHarness harness(HarnessFrames::Game);
        // The line ties the probed GUID to a:b2, so the pad's A button, face button 1 to the game,
        // is raw button 2.
        const LoadResult loaded = harness.Load(PadGame(std::string(guid) + ",Virtual Pad,a:b2,platform:Linux,"), {"-output", log});
        ASSERT_TRUE(loaded.ok) << loaded.message;
        LogTail tail(log);
        tail.Next();
        harness.Step(1);
        EXPECT_EQ(tail.Next(), "0\n") << "no pad yet";

        // The device has two axes, four buttons and no hat. Its buttons count from 0, so the
        // mapped button 2 is the third of them.
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        // A device index can shift when devices come or go, but the instance id stays, so the id
        // is kept for finding the device again.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        // The test opens the device itself because setting a virtual button takes an open
        // joystick.
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        ASSERT_NE(joystick, nullptr);
        harness.Step(1);
        // The first 0 is the step event's button check. The system event runs later in the same
        // frame and prints its type and then pad index 0.
        EXPECT_EQ(tail.Next(), "0\ngamepad discovered\n0\n") << "plugged in: pad 0, its event in the asynchronous stage";
        // SDL applies a virtual button at its next joystick update, so the game sees the change in
        // the step that follows.
        EXPECT_EQ(SDL_JoystickSetVirtualButton(joystick, 2, 1), 0) << SDL_GetError();
        harness.Step(1);
        EXPECT_EQ(tail.Next(), "1\n") << "raw button 2 is face button 1 by the game's line";
        SDL_JoystickClose(joystick);
        // Looks the device up by its id, since the index from the attach may no longer be its own.
        // The count is read again on each turn because detaching shortens the list.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        }
        harness.Step(1);
        // With the pad gone the button reads 0 although it was never released, and the lost event
        // names the same pad index 0.
        EXPECT_EQ(tail.Next(), "0\ngamepad lost\n0\n");
    }
    // Runs after the inner block has destroyed the harness, so the runner is gone before the
    // platform is shut down.
    Platform_Shutdown();
}

// A headless run starts the pads at their first read, here the first step,
// and finds then the devices attached before it started: its game reads what
// a run that started them at start-up reads.
TEST(GamepadAndGestures, AHeadlessRunFindsAnAttachedPadWhenFirstRead)
{
    ASSERT_TRUE(Platform_InitSubsystems(kPlatformGameController));
    // Attached before either run and left in place for both, so the two runs face the same device.
    // This game adds no mapping for it.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    BytecodeGame game;
    Code& system = game.AddCode("gml_Object_oLate_Other_75");
    PrintMapValue(system, "async_load", "event_type");
    Code& step = game.AddCode("gml_Object_oLate_Step_0");
    // Two lines per step, pad 0 first and then pad 4, so the expected 0 and 1 mean that only the
    // second is connected.
    for (int pad : {0, 4}) step.PushInt(pad).Call("gamepad_is_connected", 1).Call("string", 1).PrintTop();
    const int late = game.AddObject("oLate", {{ev_other, kSystemEvent, system.Index()}, {ev_step, 0, step.Index()}});
    game.AddInstance(game.AddRoom("rm_late"), late);
    const std::vector<uint8_t> container = game.Build();
    // Each call makes a new folder, log and harness from the same container bytes, so the switch
    // is the only difference between the runs. It returns the log of the first step alone.
    const auto firstStep = [&container](bool headless) {
        TempFolder folder("zb_late_pads");
        const std::string log = (folder.Path() / "log.txt").string();
        std::vector<std::string> switches = {"-output", log};
        if (headless) switches.push_back("-headless");
        RunnerHarness harness(HarnessFrames::Game);
        const LoadResult loaded = harness.Load(container, switches);
        // An ASSERT would not compile here, because it returns without a value and this lambda
        // returns a string.
        EXPECT_TRUE(loaded.ok) << loaded.message;
        LogTail tail(log);
        tail.Next();
        harness.Step(1);
        return tail.Next();
    };
    const std::string atStartUp = firstStep(false);
    // Checked against fixed text first, so that the comparison below cannot pass with two equally
    // empty logs.
    EXPECT_EQ(atStartUp, "0\n1\ngamepad discovered\n") << "an unmapped device takes pad 4";
    EXPECT_EQ(firstStep(true), atStartUp);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    Platform_Shutdown();
}

// oKeys puts an on-screen vk_left key at (10, 10)-(30, 30); each step prints
// keyboard_check_pressed and keyboard_check of vk_left, device 0's left
// button, its raw x, and its room x beside mouse_x.
std::vector<uint8_t> VirtualKeyGame()
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oKeys_Create_0");
    // Pushed last first, so the call reads virtual_key_add(10, 10, 20, 20, 37): x, y, width,
    // height and the key code. The returned handle is printed for the test to check.
    create.PushInt(37).PushInt(20).PushInt(20).PushInt(10).PushInt(10).Call("virtual_key_add", 5).Call("string", 1).PrintTop();
    Code& step = game.AddCode("gml_Object_oKeys_Step_0");
    // Each step prints six lines in a fixed order, and the test picks them by position. A line
    // added or moved here changes what the test compares.
    step.PushInt(37).Call("keyboard_check_pressed", 1).Call("string", 1).PrintTop();
    step.PushInt(37).Call("keyboard_check", 1).Call("string", 1).PrintTop();
    step.PushInt(1).PushInt(0).Call("device_mouse_check_button", 2).Call("string", 1).PrintTop();
    step.PushInt(0).Call("device_mouse_raw_x", 1).Call("string", 1).PrintTop();
    step.PushInt(0).Call("device_mouse_x", 1).Call("string", 1).PrintTop();
    step.PushBuiltin("mouse_x").Call("string", 1).PrintTop();
    const int keys = game.AddObject("oKeys", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    game.AddInstance(game.AddRoom("rm_keys"), keys);
    return game.Build();
}

TEST(GamepadAndGestures, AVirtualKeyAndThePointerDeviceBuiltIns)
{
    TempFolder folder("zb_virtual_keys");
    const std::string log = (folder.Path() / "log.txt").string();
    RunnerHarness harness(HarnessFrames::Game);
    const LoadResult loaded = harness.Load(VirtualKeyGame(), {"-output", log});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    LogTail tail(log);
    EXPECT_NE(tail.Next().find("1\n"), std::string::npos) << "the first handle is 1";
    // The move comes first so that the pointer is already on the key, at 15 within 10 to 30, when
    // the button goes down.
    SendGamepadMouse(wm::MOUSEMOVE, 15, 15);
    SendGamepadMouse(wm::LBUTTONDOWN, 15, 15);
    harness.Step(1);
    std::vector<std::string> lines;
    std::istringstream first(tail.Next());
    for (std::string line; std::getline(first, line);) lines.push_back(line);
    // Stops the test here if the count is wrong, since the iterators and indexes below would run
    // past the end of a shorter list.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ((std::vector<std::string>(lines.begin(), lines.begin() + 4)), (std::vector<std::string>{"1", "0", "1", "15"}))
        << "pressed, not yet down, in the step the touch begins";
    // The two room positions are compared with each other and not with a number, so the check does
    // not depend on how window x 15 maps into the room.
    EXPECT_EQ(lines[4], lines[5]) << "device_mouse_x is mouse_x";
    harness.Step(1);
    // Six characters cover the first three lines, each one digit and a line break. The positions
    // after them are left out of the check.
    EXPECT_EQ(tail.Next().substr(0, 6), "0\n1\n1\n") << "then down";
    SendGamepadMouse(wm::LBUTTONUP, 15, 15);
    harness.Step(1);
    EXPECT_EQ(tail.Next().substr(0, 6), "0\n0\n0\n");
}

// oStick logs joystick 1's left and button-1 events, and each step the
// direction, x position and button checks of the legacy joystick built-ins.
std::vector<uint8_t> JoystickGame()
{
    BytecodeGame game;
    Code& left = game.AddCode("gml_Object_oStick_Mouse_16");
    left.Print("left");
    Code& button = game.AddCode("gml_Object_oStick_Mouse_21");
    button.Print("button 1");
    Code& step = game.AddCode("gml_Object_oStick_Step_0");
    step.PushInt(1).Call("joystick_direction", 1).Call("string", 1).PrintTop();
    // Rounding turns the axis value into -1, 0 or 1, so the log does not depend on fractions: the
    // middle case, about 0.39 to the left, prints 0.
    step.PushInt(1).Call("joystick_xpos", 1).Call("round", 1).Call("string", 1).PrintTop();
    step.PushInt(1).PushInt(1).Call("joystick_check_button", 2).Call("string", 1).PrintTop();
    // Asks for button 33 of joystick 1, far beyond the two buttons of the test's device. The
    // answer is 0 in all cases.
    step.PushInt(33).PushInt(1).Call("joystick_check_button", 2).Call("string", 1).PrintTop();
    const int stick = game.AddObject("oStick", {{ev_mouse, 16, left.Index()}, {ev_mouse, 21, button.Index()}, {ev_step, 0, step.Index()}});
    game.AddInstance(game.AddRoom("rm_stick"), stick);
    return game.Build();
}

TEST(GamepadAndGestures, TheLegacyJoystickEventsAndBuiltIns)
{
    TempFolder folder("zb_joystick");
    const std::string log = (folder.Path() / "log.txt").string();
    {
        RunnerHarness harness(HarnessFrames::Game);
        const LoadResult loaded = harness.Load(JoystickGame(), {"-output", log});
        ASSERT_TRUE(loaded.ok) << loaded.message;
        LogTail tail(log);
        tail.Next();
        harness.Step(1);
        EXPECT_EQ(tail.Next(), "101\n0\n0\n0\n") << "no joystick: centred, nothing held";

        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        ASSERT_NE(joystick, nullptr);
        // Each case sets both axes and the button, so nothing is carried over from the case
        // before.
        struct Case {
            Sint16 x, y;
            Uint8 button;
            const char* expected;
            const char* what;
        };
        // The left limit is measured from the axis minimum: 20000 - 32768 = -12768 is exactly
        // 20000 above it, and there no left event comes and the direction is centred. In the first
        // case the two events print before the step's four lines.
        const Case cases[] = {
            {-32768, -32768, 1, "left\nbutton 1\n103\n-1\n1\n0\n", "up and left with button 1: the events, then the built-ins"},
            {20000 - 32768, 0, 0, "101\n0\n0\n0\n", "x exactly 20000 is not left"},
            {32767, 32767, 0, "99\n1\n0\n0\n", "down and right"},
        };
        for (const Case& c : cases) {
            SDL_JoystickSetVirtualAxis(joystick, 0, c.x);
            SDL_JoystickSetVirtualAxis(joystick, 1, c.y);
            // Raw button 0 is what the game calls button 1, as the legacy built-ins count from 1.
            SDL_JoystickSetVirtualButton(joystick, 0, c.button);
            harness.Step(1);
            EXPECT_EQ(tail.Next(), c.expected) << c.what;
        }
        SDL_JoystickClose(joystick);
        SDL_JoystickDetachVirtual(index);
    }
    Platform_Shutdown();
}

// A frame of the playback file with device 0's left button and position.
std::string GamepadMouseFrame(bool down, bool pressed, bool released, int x, int y)
{
    // The zero fill stands for nothing held and nothing pressed. The length fits the last field
    // exactly: y takes bytes 3030 to 3033 of 3034.
    std::string frame(3034, '\0');
    // The three flags lie 30 bytes apart in the order down, released, pressed, which is not the
    // order of the parameters.
    frame[2908] = down ? 1 : 0;
    frame[2938] = released ? 1 : 0;
    frame[2968] = pressed ? 1 : 0;
    // Both coordinates are written as four bytes, lowest first, whatever the host's byte order: x
    // = 300 gives 0x2C, 0x01, 0, 0. The mask keeps one byte for each turn.
    for (int i = 0; i < 4; ++i) {
        frame[3026 + static_cast<size_t>(i)] = static_cast<char>((x >> (8 * i)) & 0xFF);
        frame[3030 + static_cast<size_t>(i)] = static_cast<char>((y >> (8 * i)) & 0xFF);
    }
    return frame;
}

// The runner executable: a played-back click is a tap; the pads and the
// mapping of the environment variable are what the game reads; text put on
// the clipboard reads back.
TEST(GamepadAndGestures, TheRunnerReadsATapThePadsAndTheMappingVariable)
{
    BytecodeGame game;
    // Gestures need major version 2, so without this the click would log no tap.
    game.Header().majorVersion = 2;
    game.Header().gameSpeed = 60.0f;
    Code& create = game.AddCode("gml_Object_oReader_Create_0");
    create.Call("gamepad_get_device_count", 0).Call("string", 1).PrintTop();
    create.PushInt(0).Call("gamepad_is_connected", 1).Call("string", 1).PrintTop();
    create.Call("gamepad_get_hardware_mappings", 0).PrintTop();
    // The last two bytes are one accented letter in UTF-8, so the round trip also covers text
    // beyond ASCII.
    create.PushText("zb clip \xC3\xA9").CallAndDrop("clipboard_set_text", 1);
    // A marker line for the test to find, since the 1 that follows it could also stand elsewhere
    // in the log.
    create.Print("clipboard");
    create.Call("clipboard_has_text", 0).Call("string", 1).PrintTop();
    create.Call("clipboard_get_text", 0).PrintTop();
    Code& tap = game.AddCode("gml_Object_oReader_Gesture_64");
    tap.Print("tap");
    PrintMapValue(tap, "event_data", "rawposX");
    Code& step = game.AddCode("gml_Object_oReader_Step_0");
    // score serves as a step counter here. The game ends itself when it reaches 8, which leaves
    // steps after the four recorded frames for the tap to be reported.
    step.PushBuiltin("score").PushInt(1).Add().PopBuiltin("score");
    step.PushBuiltin("score").PushInt(8).Compare(kEqual);
    const BytecodeBuilder::Label notYet = step.Asm().NewLabel();
    // Skips game_end while the comparison is false. Both paths reach the label with the same
    // stack, since the branch takes the result and the call's value is dropped.
    step.Asm().Branch(OP_BF, notYet);
    step.CallAndDrop("game_end", 0);
    step.Asm().Bind(notYet);
    const int reader = game.AddObject("oReader", {{ev_create, 0, create.Index()}, {ev_gesture, kGlobalGesture, tap.Index()}, {ev_step, 0, step.Index()}});
    game.AddInstance(game.AddRoom("rm_reader"), reader);

    RunOptions options;
    // Four frames: idle, pressed, held, released. The pressed flag is set only in the frame where
    // the button goes down. The position stays at (40, 30) throughout, so the short hold is a tap
    // and not a drag.
    options.files = {{"input.rec", GamepadMouseFrame(false, false, false, 40, 30) + GamepadMouseFrame(true, true, false, 40, 30) +
                                       GamepadMouseFrame(true, false, false, 40, 30) + GamepadMouseFrame(false, false, true, 40, 30)}};
    options.arguments = {"-playback", "input.rec"};
    // SDL reads this variable when its game controller subsystem starts, so it has to be in the
    // environment before the runner is launched.
    options.environment = {{"SDL_GAMECONTROLLERCONFIG", "03000000aaaa0000bbbb000000000000,Env Pad,a:b0,leftx:a0,platform:Linux"}};
    const RunResult run = RunRunner(game.Build(), options);
    // The exit code means something only if the process ended by itself, so this is checked first
    // and stops the test.
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    // The device count 12 comes first, then 0 for pad 0, then the mapping. The game reads it back
    // rearranged: the platform moves up behind the name in lower case, and a comma ends the line.
    EXPECT_TRUE(LinesFollow(run.log, "12", "0\n03000000aaaa0000bbbb000000000000,Env Pad,platform:linux,a:b0,leftx:a0,")) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "clipboard", "1\nzb clip \xC3\xA9")) << "the clipboard round trip\n" << run.Describe();
    // 40 is the x stored in the recorded frames, which shows that the tap came from the file.
    EXPECT_TRUE(LinesFollow(run.log, "tap", "40")) << "the click of the played-back file\n" << run.Describe();
}

}  // namespace
