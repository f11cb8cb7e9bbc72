// Two-finger gestures from SDL touch events: fingers pushed into SDL's queue
// are pumped by the runner's own message pump, become pointer devices 0 and
// 1, and a bytecode game's global pinch and rotate events log what they get.

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/message_pump.h"
#include "runner/input/input_state.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/runner_harness.h"
#include "tests/support/temp_world.h"

namespace {

using Code = BytecodeGame::Code;

// Builds a small game whose single object logs global gesture events, then plays rows of finger
// steps into it and compares the text the log gains after each row. TwoFingerGame makes the game
// data, and PlayTouches queues both fingers, pumps the messages, steps frames and reads the log.
// Gesture state carries over between rows, so the rows of a test depend on their order.
constexpr int kTouchGlobalGesture = 64;
constexpr int kTouchWidth = 640, kTouchHeight = 480;

void PrintValue(Code& code, const char* key)
{
    // Arguments are pushed last to first: the key goes down before the map, giving
    // ds_map_find_value(event_data, key). The result passes through string, so fractions are
    // logged with two decimals, such as 0.71.
    code.PushText(key).PushBuiltin("event_data").Call("ds_map_find_value", 2).Call("string", 1).PrintTop();
}

std::vector<uint8_t> TwoFingerGame()
{
    BytecodeGame game;
    game.Header().majorVersion = 2;
    game.Header().gameSpeed = 30.0f;
    game.Header().windowWidth = kTouchWidth;
    game.Header().windowHeight = kTouchHeight;
    struct Handler {
        int kind;
        const char* label;
        // Logged in this order, one line each after the label, so the expected texts depend on it.
        std::vector<const char*> keys;
    } const handlers[] = {
        {6, "pinch start", {"touch1", "touch2", "rawmidpointX", "absolutescale"}},
        {7, "pinch in", {"relativescale", "absolutescale"}},
        {8, "pinch out", {"relativescale", "absolutescale"}},
        {9, "pinch end", {"rawposX1", "rawposX2"}},
        {10, "rotate start", {"rawpivotX", "rawpivotY", "absoluteangle"}},
        {11, "rotating", {"relativeangle", "absoluteangle"}},
        {12, "rotate end", {"absoluteangle"}},
    };
    std::vector<BytecodeGame::EventCode> events;
    for (const Handler& h : handlers) {
        // The same sum names the code and selects the event below: pinch start is 64 + 6 = 70.
        Code& code = game.AddCode("gml_Object_oFingers_Gesture_" + std::to_string(kTouchGlobalGesture + h.kind));
        code.Print(h.label);
        for (const char* key : h.keys) PrintValue(code, key);
        events.push_back({ev_gesture, kTouchGlobalGesture + h.kind, code.Index()});
    }
    const int fingers = game.AddObject("oFingers", events);
    const int room = game.AddRoom("rm_fingers");
    game.Room(room).width = kTouchWidth;
    game.Room(room).height = kTouchHeight;
    game.AddInstance(room, fingers);
    return game.Build();
}

// SDL touch positions are fractions of the window, so pixels are divided by its size: x 100
// becomes 100 / 640 = 0.15625. The window ID comes from the current GL window, so the harness must
// have loaded a game first.
void PushFinger(Uint32 type, SDL_FingerID finger, int x, int y)
{
    SDL_Event event{};
    event.type = type;
    event.tfinger.touchId = 7;
    event.tfinger.fingerId = finger;
    event.tfinger.x = static_cast<float>(x) / kTouchWidth;
    event.tfinger.y = static_cast<float>(y) / kTouchHeight;
    event.tfinger.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    // A result of 1 means queued; 0 means an event filter dropped it. A failed ASSERT leaves only
    // this function, and the caller carries on.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

struct Fingers {
    Uint32 type;  // 0: the fingers stay
    int x1, y1, x2, y2;
    int frames;
    // The exact new log text; empty means that no gesture event may fire.
    const char* expected;
    const char* what;
};

void PlayTouches(RunnerHarness& harness, LogTail& tail, const std::vector<Fingers>& steps)
{
    for (const Fingers& step : steps) {
        if (step.type != 0) {
            PushFinger(step.type, 1, step.x1, step.y1);
            PushFinger(step.type, 2, step.x2, step.y2);
        }
        // Both fingers are queued before this one pump, so the frame sees them move together.
        ProcessMessages();
        harness.Step(step.frames);
        EXPECT_EQ(tail.Next(), step.expected) << step.what;
    }
}

// Members are destroyed in reverse order, so the harness goes before the folder that holds its
// log.
struct TouchRun {
    TempFolder folder{"zb_touch_gestures"};
    std::string log = (folder.Path() / "log.txt").string();
    RunnerHarness harness{HarnessFrames::Game};
};

// Scales count from the 140 pixels at which the pinch was seen, not the 200 at landing: 100 / 140
// = 0.71, then 200 / 100 = 2 relative and 200 / 140 = 1.43 absolute.
TEST(TouchGestures, TwoFingersMovingApartAndTogetherPinch)
{
    TouchRun run;
    const LoadResult loaded = run.harness.Load(TwoFingerGame(), {"-output", run.log});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    LogTail tail(run.log);
    // Drops what loading logged, so the first row compares only its own output.
    tail.Next();
    PlayTouches(run.harness, tail,
         {
             {SDL_FINGERDOWN, 100, 200, 300, 200, 1, "", "two fingers land"},
             {SDL_FINGERMOTION, 130, 200, 270, 200, 1, "", "both move 30 pixels towards each other: a pinch is seen"},
             {0, 0, 0, 0, 0, 1, "pinch start\n0\n1\n200\n1\n", "the first finger is device 0, the second device 1"},
             {SDL_FINGERMOTION, 150, 200, 250, 200, 1, "pinch in\n0.71\n0.71\n", "140 pixels apart, now 100"},
             {0, 0, 0, 0, 0, 1, "", "nothing moved"},
             {SDL_FINGERMOTION, 100, 200, 300, 200, 1, "pinch out\n2\n1.43\n", "200 apart"},
             {SDL_FINGERUP, 100, 200, 300, 200, 1, "pinch end\n100\n300\n", "lifted"},
         });
    // Device 1 was down, and is up again with its last position.
    EXPECT_EQ(IO_ButtonDown(1, 1), 0);
    EXPECT_EQ(IO_DeviceMouseX(1), 300);
}

// Angles count from the position where the rotate was seen: 53.13 - 36.87 = 16.26, then 20.61 more
// makes 36.87. Clockwise turns on screen are logged as negative. The fingers stay 250 pixels
// apart, so no pinch is expected.
TEST(TouchGestures, TwoFingersTurningAroundTheirMidpointRotate)
{
    TouchRun run;
    const LoadResult loaded = run.harness.Load(TwoFingerGame(), {"-output", run.log});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    LogTail tail(run.log);
    tail.Next();
    // Fingers 125 pixels either side of (320, 240), at angles whose points
    // are whole pixels: 0, 36.87, 53.13 and 73.74 degrees.
    PlayTouches(run.harness, tail,
         {
             {SDL_FINGERDOWN, 195, 240, 445, 240, 1, "", "two fingers land"},
             {0, 0, 0, 0, 0, 6, "", "held still past the rotate time: no turn"},
             {SDL_FINGERMOTION, 220, 165, 420, 315, 1, "", "turned 36.87 degrees in one step: a rotate is seen"},
             {0, 0, 0, 0, 0, 1, "rotate start\n320\n240\n0\n", "the pivot is the midpoint"},
             {SDL_FINGERMOTION, 245, 140, 395, 340, 1, "rotating\n-16.26\n-16.26\n", "to 53.13 degrees"},
             {SDL_FINGERMOTION, 285, 120, 355, 360, 1, "rotating\n-20.61\n-36.87\n", "to 73.74 degrees"},
             {SDL_FINGERUP, 285, 120, 355, 360, 1, "rotate end\n-36.87\n", "lifted: the whole turn"},
         });
}

}  // namespace
