// The pads as the system's controllers fill them, driven through SDL's
// virtual joysticks so the real back end is read; the mapping text; the
// connection notices of devices that come and go.

#include "runner/input/gamepad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/sdl_init.h"
#include "platform/window_messages.h"
#include "runner/core/command_line.h"
#include "runner/graphics/window_proc.h"
#include "tests/support/scoped_env.h"

namespace {

// Constants as scripts pass them. They are not button or axis indices: Gamepad_TranslateButton and
// Gamepad_TranslateAxis turn them into an index for a given pad.
constexpr int32_t gp_face1 = 0x8001, gp_shoulderrb = 0x8008, gp_padu = 0x800D, gp_axislh = 0x8011, gp_axislv = 0x8012;

// Runs each test against SDL virtual joysticks. Attach plugs one in, the SDL setters move its
// controls, and Gamepad_Update must run before a pad shows the change.
class Gamepads : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Switches and mappings outlast a test, so both are emptied before the pads start up.
        Runner_Switches() = RunnerSwitches{};
        Gamepad_ClearMappings();
        Gamepad_Init();
        ASSERT_TRUE(Platform_SubsystemsRunning(kPlatformGameController));
    }
    void TearDown() override
    {
        // Handles are closed before their devices are detached, and SDL itself is shut down last.
        // The notices are taken only to empty the queue, so the next test does not see them.
        for (SDL_Joystick* joystick : m_opened) SDL_JoystickClose(joystick);
        for (const int32_t id : m_attached) Detach(id);
        Gamepad_Shutdown();
        Gamepad_ClearMappings();
        Gamepad_TakeNotices();
        Platform_Shutdown();
    }

    // A virtual device; returns its instance id and its GUID text.
    int32_t Attach(int axes, int buttons, int hats, std::string* guid = nullptr)
    {
        // SDL returns a device index here, which can shift as devices come and go. The instance id
        // stays with the device, so that is what the helper stores and returns.
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, hats);
        EXPECT_GE(index, 0) << SDL_GetError();
        char text[64] = {};
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), text, sizeof text);
        if (guid != nullptr) *guid = text;
        const int32_t id = SDL_JoystickGetDeviceInstanceID(index);
        // The joystick has to be opened: the virtual setters take a handle, and Of finds only
        // joysticks that are open.
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr);
        m_opened.push_back(joystick);
        m_attached.push_back(id);
        return id;
    }
    void Detach(int32_t id)
    {
        // Detaching takes an index, so the current one is looked up from the id. An id that is no
        // longer attached matches nothing and the call does nothing.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        }
    }
    static SDL_Joystick* Of(int32_t id) { return SDL_JoystickFromInstanceID(id); }
    // The device-change message the pump sends when a device comes or goes.
    static void DeviceChange() { GR_Window_Proc(WindowMessage{wm::DEVICECHANGE, 0, 0}); }

    std::vector<SDL_Joystick*> m_opened;
    // Ids that TearDown still has to detach.
    std::vector<int32_t> m_attached;
};

TEST_F(Gamepads, AMappingLineDrivesTheFirstPadsButtonsAxesAndDeadZone)
{
    std::string guid;
    const int32_t id = Attach(3, 4, 1, &guid);
    // Buttons a and b are crossed over (a is raw 1, b is raw 0), so a pad that ignored the mapping
    // would fail the button checks below.
    ASSERT_TRUE(Gamepad_ParseMappingLine((guid + ",Test Pad,a:b1,b:b0,leftx:a0,lefty:a1,dpup:h0.1,righttrigger:a2,platform:Linux,").c_str()));
    SDL_Joystick* joystick = Of(id);
    ASSERT_NE(joystick, nullptr);
    // Puts the trigger at rest before the first poll. An axis read as a button is (a + 1) / 2, so
    // -1 gives 0, while a centred axis would give 0.5 and count as held.
    SDL_JoystickSetVirtualAxis(joystick, 2, -32768);
    Gamepad_Update();
    CGamepad* pad = Gamepad_Get(0);
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(pad->Connected()) << "a mapped device takes pad 0";
    EXPECT_EQ(pad->Description(), "Test Pad");
    EXPECT_EQ(pad->GetButtonCount(), 16);
    EXPECT_EQ(pad->GetAxisCount(), 4);

    // These helpers turn a script constant into pad 0's index before asking the pad, the same two
    // steps for each reading.
    auto check = [pad](int32_t code) { return pad->ButtonCheck(Gamepad_TranslateButton(0, code)); };
    auto pressed = [pad](int32_t code) { return pad->ButtonPressed(Gamepad_TranslateButton(0, code)); };
    auto released = [pad](int32_t code) { return pad->ButtonReleased(Gamepad_TranslateButton(0, code)); };
    auto axis = [pad](int32_t code) { return pad->AxisValue(Gamepad_TranslateAxis(0, code)); };

    SDL_JoystickSetVirtualButton(joystick, 1, 1);
    Gamepad_Update();
    EXPECT_TRUE(check(gp_face1) && pressed(gp_face1)) << "raw button 1 is \"a\"";
    // A second poll with nothing changed: the button is still held, but pressed compares with the
    // poll before and so goes false.
    Gamepad_Update();
    EXPECT_TRUE(check(gp_face1));
    EXPECT_FALSE(pressed(gp_face1)) << "pressed in the first poll only";
    SDL_JoystickSetVirtualButton(joystick, 1, 0);
    Gamepad_Update();
    EXPECT_TRUE(released(gp_face1));

    SDL_JoystickSetVirtualHat(joystick, 0, SDL_HAT_UP);
    SDL_JoystickSetVirtualAxis(joystick, 1, 32767);
    SDL_JoystickSetVirtualAxis(joystick, 2, 0);
    Gamepad_Update();
    EXPECT_TRUE(check(gp_padu)) << "the hat's up bit";
    EXPECT_GT(axis(gp_axislv), 0.99f) << "a stick pushed down reads positive";
    EXPECT_NEAR(pad->ButtonValue(Gamepad_TranslateButton(0, gp_shoulderrb)), 0.5f, 0.0001f) << "an axis as a button: (a + 1) / 2";
    EXPECT_TRUE(check(gp_shoulderrb)) << "a value exactly at the threshold counts as held";

    pad->m_axisDeadzone = 0.2f;
    struct AxisCase {
        Sint16 raw;
        float expected;
    };
    // Outside the dead zone the rest of the range is stretched to start from 0: 16384 is 0.5, and
    // (0.5 - 0.2) / (1 - 0.2) = 0.375. 3277 is about 0.1, inside the zone, and reads 0. The sign
    // is kept.
    for (const AxisCase c : {AxisCase{16384, 0.375f}, AxisCase{3277, 0.0f}, AxisCase{-16384, -0.375f}}) {
        SDL_JoystickSetVirtualAxis(joystick, 0, c.raw);
        Gamepad_Update();
        EXPECT_NEAR(axis(gp_axislh), c.expected, 0.001f) << c.raw;
    }
}

TEST_F(Gamepads, AnUnmappedDeviceTakesPadFourWithItsRawButtonsHatsAndAxes)
{
    const int32_t id = Attach(2, 3, 1);
    Gamepad_Update();
    CGamepad* pad = Gamepad_Get(4);
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(pad->Connected());
    EXPECT_FALSE(Gamepad_Get(0)->Connected()) << "the first pads are for mapped devices";
    EXPECT_EQ(pad->GetButtonCount(), 3 + 4) << "four buttons per hat";
    EXPECT_EQ(pad->GetAxisCount(), 2);
    SDL_JoystickSetVirtualHat(Of(id), 0, SDL_HAT_RIGHT);
    SDL_JoystickSetVirtualAxis(Of(id), 1, -32768);
    Gamepad_Update();
    // The three raw buttons take 0 to 2, so the hat's four start at 3: up is 3 and right is 4.
    EXPECT_TRUE(pad->ButtonCheck(4)) << "up, right, down, left after the buttons";
    EXPECT_FALSE(pad->ButtonCheck(3));
    EXPECT_FLOAT_EQ(pad->AxisValue(1), -1.0f);
    // The same constant depends on the pad it is translated for, and so does the answer to an
    // unknown one. Callers therefore have to pass the index of the pad they will read.
    EXPECT_EQ(Gamepad_TranslateButton(4, gp_face1), 0) << "\"a\" is button 0 on the later pads";
    EXPECT_EQ(Gamepad_TranslateButton(4, 0x8020), -1) << "unknown constants address nothing there";
    EXPECT_EQ(Gamepad_TranslateButton(0, 0x8020), 0) << "and button 0 on the first pads";
    // Valid indices run from 0 to 11; one past the end gives null.
    EXPECT_FALSE(Gamepad_Get(12) != nullptr) << "twelve pads";
    EXPECT_EQ(Gamepad_Count(), 12);
}

TEST_F(Gamepads, DevicesComingAndGoingQueueDiscoveredAndLost)
{
    std::string guid;
    const int32_t first = Attach(2, 2, 0, &guid);
    Gamepad_ParseMappingLine((guid + ",Mapped,a:b0,platform:Linux").c_str());
    Gamepad_Update();
    // Each notice is a pad index and whether the pad was found (true) or lost (false). Taking them
    // empties the queue, so each check sees only what happened since the last one.
    EXPECT_EQ(Gamepad_TakeNotices(), (std::vector<std::pair<int, bool>>{{0, true}}));
    Detach(first);
    // The device is already gone, so TearDown has no id to detach. Its handle stays in m_opened
    // and is still closed there.
    m_attached.clear();
    DeviceChange();
    EXPECT_EQ(Gamepad_TakeNotices(), (std::vector<std::pair<int, bool>>{{0, false}}));
    EXPECT_EQ(Gamepad_Get(0)->Description(), "");
    EXPECT_EQ(Gamepad_Get(0)->GetButtonCount(), 0) << "a lost pad reads nothing";

    // Without this the new devices would match the mapping parsed above and take the first pads
    // instead of 4 and 5.
    Gamepad_ClearMappings();  // virtual devices share one GUID
    Attach(1, 1, 0);  // unmapped: pad 4
    Attach(1, 1, 0);  // pad 5
    DeviceChange();
    Gamepad_Update();
    EXPECT_EQ(Gamepad_TakeNotices(), (std::vector<std::pair<int, bool>>{{4, true}, {5, true}}));
    // Queues a notice again for the pads that are connected, although the earlier ones were
    // already taken and no device changed.
    Gamepad_PostDiscovered();
    EXPECT_EQ(Gamepad_TakeNotices(), (std::vector<std::pair<int, bool>>{{4, true}, {5, true}})) << "a restarted game hears of them again";
}

// Works on the mapping table alone, with no device or fixture, so it clears the table itself at
// both ends.
TEST(GamepadMappings, TheTextFormatAndItsOrder)
{
    Gamepad_ClearMappings();
    const std::string text =
        "\n# a comment\r\n\r\n"
        "00ff,First,a:b1,leftx:a0,dpup:h0.1,bogus:x,b:q7,platform:Windows,\n"
        "no commas here\n"
        "00fe,No Platform,a:b2";
    // The result counts refused lines, not accepted ones. The comment line and the blank line
    // after it are skipped without being counted.
    EXPECT_EQ(Gamepad_ParseMappingText(text.data(), text.size()), 2) << "the leading empty line and the comma-less line are refused";
    // The later line comes out first. Its text named no platform, yet it is written with
    // platform:Windows. The unknown target bogus and the malformed b:q7 are dropped, while the
    // rest of their line is kept.
    EXPECT_EQ(Gamepad_GetMappingsText(),
              "00fe,No Platform,platform:Windows,a:b2,\n"
              "00ff,First,platform:Windows,a:b1,dpup:h0.1,leftx:a0,\n")
        << "newest first, targets in their table's order; a bad value leaves its target empty";

    // Has to be set before Gamepad_LoadMappings reads it, and lasts only as long as this scope.
    ScopedEnv env("SDL_GAMECONTROLLERCONFIG", "00fd,From Env,x:b3,platform:Linux");
    Gamepad_ClearMappings();
    Gamepad_LoadMappings();
    const std::string all = Gamepad_GetMappingsText();
    // A result of 0 means the text starts with this line. The platform was given as Linux and
    // comes out in lower case.
    EXPECT_EQ(all.rfind("00fd,From Env,platform:linux,x:b3,\n", 0), 0u) << "the variable's line is the newest\n" << all;
    // Loading also brings in mappings that the variable did not supply.
    EXPECT_NE(all.find("Generic DirectInput Controller"), std::string::npos);
    Gamepad_ClearMappings();
}

}  // namespace
