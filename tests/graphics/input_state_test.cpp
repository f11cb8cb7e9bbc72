// The input state as the window procedure fills it and each step polls it.

#include "runner/input/input_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/events.h"
#include "platform/sdl_init.h"
#include "platform/window_messages.h"
#include "runner/core/command_line.h"
#include "runner/core/ini_file.h"
#include "runner/graphics/window_proc.h"

namespace {

// Resets the shared input state around each test and feeds it as the window would, by calling the
// window procedure directly. Messages sent this way show in the IO_ queries after the next
// IO_Update, so a test sends, polls and then reads.
class InputState : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The switches are reset before IO_Init, because recording and playback begin with the
        // switches that IO_Init finds.
        Runner_Switches() = RunnerSwitches{};
        IO_Init();
    }
    void TearDown() override
    {
        // Shutdown ends a recording or playback a test may have left running, even after a failed
        // ASSERT. The state is then started again with plain switches for whatever runs next.
        IO_Shutdown();
        Runner_Switches() = RunnerSwitches{};
        IO_Init();
    }
    static void Send(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) { GR_Window_Proc(WindowMessage{message, wParam, lParam}); }
    static void Key(bool down, uint64_t key, int64_t data = 0) { Send(down ? wm::KEYDOWN : wm::KEYUP, key, data); }
    // Packs the three flags into digits in the order down, pressed, released: "110" is a key that
    // went down in this step, "001" one that was let go.
    static std::string Flags(int32_t key)
    {
        return std::to_string(IO_KeyDown(key)) + std::to_string(IO_KeyPressed(key)) + std::to_string(IO_KeyReleased(key));
    }
    static std::string ButtonFlags(int button)
    {
        return std::to_string(IO_ButtonDown(button, 0)) + std::to_string(IO_ButtonPressed(button, 0)) +
               std::to_string(IO_ButtonReleased(button, 0));
    }
};

TEST_F(InputState, KeyFlagsOverConsecutiveSteps)
{
    struct StepCase {
        std::vector<std::pair<bool, int64_t>> messages;  // down?, key data
        const char* flags;                                 // down, pressed, released after the poll
        int32_t keyboardKey;
        const char* what;
    };
    const StepCase steps[] = {
        {{{true, 0}}, "110", 'A', "pressed in the step it goes down"},
        {{}, "100", 'A', "then only down"},
        {{{true, KEY_REPEAT_BIT}}, "100", 'A', "a repeat is no new press"},
        {{{false, 0}}, "001", 0, "released"},
        {{}, "000", 0, "edges last one step"},
        {{{true, 0}, {false, 0}}, "011", 0, "down and up between two polls: pressed and released together"},
    };
    for (const StepCase& step : steps) {
        // The messages of a step are delivered before its single poll, so several changes can fall
        // between two polls. The table's rows build on each other and must stay in order.
        for (const auto& [down, data] : step.messages) Key(down, 'A', data);
        IO_Update();
        EXPECT_EQ(Flags('A'), step.flags) << step.what;
        EXPECT_EQ(IO_GetKeyboardKey(), step.keyboardKey) << step.what;
    }
    EXPECT_EQ(IO_GetLastKey(), 'A') << "the last key stays after the release";
    EXPECT_EQ(Flags(300), "000") << "codes above 255 read nothing";
}

TEST_F(InputState, TheHeldKeyFallsBackToTheOneStillDown)
{
    Key(true, 'A');
    Key(true, 'B');
    Key(false, 'B');
    IO_Update();
    EXPECT_EQ(IO_GetKeyboardKey(), 'A');
    Key(false, 'A');
    IO_Update();
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
}

TEST_F(InputState, CharactersBuildTheKeyboardString)
{
    for (const char c : std::string("abc")) Send(wm::CHAR, static_cast<uint64_t>(c));
    // Character 8 is backspace and takes the c off "abc". The carriage return after it is not
    // added to the string, yet it becomes the last character.
    Send(wm::CHAR, 8);
    Send(wm::CHAR, '\r');
    IO_Update();
    EXPECT_EQ(IO_GetKeyboardString(), "ab") << "backspace removes one, control characters add nothing";
    EXPECT_EQ(IO_GetLastChar(), '\r');
    Send(wm::CHAR, 0x20AC);
    IO_Update();
    EXPECT_EQ(IO_GetKeyboardString(), "ab\xE2\x82\xAC");

    // The limit counts characters, and the 976 beyond 1024 are dropped. This full string is also
    // what the next typed character needs to show the restart.
    IO_SetKeyboardString(std::string(2000, 'x').c_str());
    EXPECT_EQ(IO_GetKeyboardString(), std::string(1024, 'x')) << "at most 1024 characters";
    Send(wm::CHAR, 'y');
    IO_Update();
    EXPECT_EQ(IO_GetKeyboardString(), "xy") << "a full string restarts from its last character";
    IO_SetKeyboardString("\xE2\x82");
    // The lead byte E2 gives the bits 2 and the following 82 gives 2, so the character is 2 * 64 +
    // 2 = 0x82, which is C2 82 in UTF-8.
    EXPECT_EQ(IO_GetKeyboardString(), "\xC2\x82") << "a cut sequence makes one character of what is there and stops at the end";
    IO_SetKeyboardString(nullptr);
    EXPECT_EQ(IO_GetKeyboardString(), "");
}

TEST_F(InputState, MouseButtonsAndWheel)
{
    Send(wm::LBUTTONDOWN);
    // The position is packed as in the Windows message: x in the low 16 bits, y in the next 16.
    Send(wm::MOUSEMOVE, 0, int64_t{(20 << 16) | 10});
    IO_Update();
    EXPECT_EQ(ButtonFlags(1), "110");
    EXPECT_EQ(IO_GetMouseButton(0), 1);
    EXPECT_EQ(IO_WindowMouseX(), 10);
    EXPECT_EQ(IO_DeviceMouseY(0), 20);
    Send(wm::LBUTTONUP);
    IO_Update();
    EXPECT_EQ(ButtonFlags(1), "001");
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_GetMouseLastButton(0), 1);

    Send(wm::RBUTTONDOWN);
    Send(wm::RBUTTONUP);
    // The wheel delta is in the high word of wParam, and a positive 120 is one notch up.
    Send(wm::MOUSEWHEEL, uint64_t{120} << 16);
    IO_Update();
    // Keys behave differently here: one that goes down and up between polls reads "011", pressed
    // and released together.
    EXPECT_EQ(ButtonFlags(2), "001") << "a click between two polls reads released, not pressed";
    EXPECT_EQ(IO_WheelUp(0), 1);
    EXPECT_EQ(IO_WheelDown(0), 0);
    IO_Update();
    EXPECT_EQ(IO_WheelUp(0), 0) << "the wheel flag lasts one step";
    EXPECT_EQ(ButtonFlags(4), "000");
    EXPECT_EQ(IO_ButtonDown(1, 10), 0) << "devices above 9 read nothing";
}

TEST_F(InputState, ClearsAndTheKeyboardMap)
{
    Key(true, 'A');
    Send(wm::LBUTTONDOWN);
    Send(wm::CHAR, 'q');
    IO_Update();
    IO_Clear();
    EXPECT_EQ(Flags('A'), "000");
    EXPECT_EQ(ButtonFlags(1), "000");
    EXPECT_EQ(IO_GetKeyboardString(), "");
    // No message came since the clear, so a key still held in the pending state would reappear
    // with this poll.
    IO_Update();
    EXPECT_EQ(Flags('A'), "000") << "the pending state is cleared too";
    EXPECT_EQ(IO_GetLastKey(), 0);

    Key(true, 'B');
    IO_Update();
    IO_KeyClear('B');
    IO_Update();
    EXPECT_EQ(Flags('B'), "000") << "keyboard_clear clears both states";

    IO_SetKeyMap('W', 38);
    Key(true, 'W');
    IO_Update();
    EXPECT_EQ(Flags(38), "110") << "a mapped key reads as its target";
    EXPECT_EQ(Flags('W'), "000");
    IO_ResetKeyMap();
    EXPECT_EQ(IO_GetKeyMap('W'), 'W');

    IO_SetLastChar(0xE9);
    // 0xE9 has its top bit set, so as a signed byte it is -23, and -23 in 16 bits is 0xFFE9.
    EXPECT_EQ(IO_GetLastChar(), 0xFFE9) << "one byte widened with its sign";
}

TEST_F(InputState, ARecordingPlaysBackFrameByFrame)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "zb_input_record.bin";
    // The switches have to be set before IO_Init, which opens the recording from them.
    Runner_Switches().record = true;
    Runner_Switches().ioFile = file.string();
    IO_Init();
    std::vector<std::string> recorded;
    // Joins key flags, text and button press into one string, so the first frame reads "110h0" and
    // the second "001hi1".
    const auto snapshot = [] { return Flags('A') + IO_GetKeyboardString() + std::to_string(IO_ButtonPressed(1, 0)); };
    Key(true, 'A');
    Send(wm::CHAR, 'h');
    IO_Update();
    recorded.push_back(snapshot());
    Key(false, 'A');
    Send(wm::LBUTTONDOWN);
    Send(wm::CHAR, 'i');
    IO_Update();
    recorded.push_back(snapshot());
    // The recording is closed before its size is read and before it is played back.
    IO_Shutdown();
    EXPECT_EQ(std::filesystem::file_size(file), 6068u) << "two frames of 3034 bytes";

    Runner_Switches().playback = true;
    IO_Init();
    Key(true, 'Z');  // ignored: playback polls no device
    for (const std::string& expected : recorded) {
        IO_Update();
        EXPECT_EQ(snapshot(), expected);
        EXPECT_EQ(Flags('Z'), "000");
    }
    IO_Update();
    EXPECT_EQ(snapshot(), "000hi0") << "after the end the state stays, less this step's edges";
    IO_Shutdown();

    // A cut frame is dropped and ends playback.
    std::filesystem::resize_file(file, 3034 + 1000);
    // The file now holds one whole frame and 1000 bytes of the next.
    IO_Init();
    IO_Update();
    EXPECT_EQ(snapshot(), recorded[0]);
    IO_Update();
    // A is still down and the text is still h from the first frame; just its press edge has gone.
    EXPECT_EQ(snapshot(), "100h0") << "the cut second frame changes nothing";
    IO_Shutdown();
    std::filesystem::remove(file);
}

// One step as the main loop runs it: the pointer snapshot, then the poll.
void Frame()
{
    IO_SnapshotPointers();
    IO_Update();
}

// Packs a position as mouse messages carry it: At(15, 15) is 0xF000F. x must be from 0 to 65535,
// since a negative one would overwrite the bits of y.
int64_t At(int x, int y) { return static_cast<int64_t>(y) << 16 | x; }

VirtualKey& AddVirtualKey(int x, int y, int w, int h, int key, int button = 0)
{
    // Takes the first free slot and keeps its index while the other fields are replaced. The right
    // and bottom edges are stored as x + w and y + h. A free slot must exist.
    VirtualKey* slot = IO_VirtualKey(IO_FindFreeVirtualKey());
    EXPECT_NE(slot, nullptr);
    *slot = VirtualKey{VIRTUAL_KEY_IN_USE, slot->index, x, y, x + w, y + h, w, h, 0, 0, key, button};
    return *slot;
}

TEST_F(InputState, AVirtualButtonIsPressedThenDownThenReleasedWhileTouched)
{
    constexpr int kLeft = 37;
    AddVirtualKey(10, 10, 20, 20, kLeft);
    AddVirtualKey(40, 10, 20, 20, 0, 2);  // drives the right mouse button
    struct StepCase {
        std::vector<WindowMessage> messages;
        const char* key;     // vk_left: down, pressed, released
        const char* button;  // right mouse button
        const char* what;
    };
    // Each poll moves the mouse's pointer to the mouse position, so presses
    // come with the move that took the mouse there.
    const StepCase steps[] = {
        {{{wm::MOUSEMOVE, 0, At(15, 15)}, {wm::LBUTTONDOWN, 0, At(15, 15)}}, "010", "000", "the touch begins: pressed, not down"},
        {{}, "100", "000", "it lasts: down"},
        {{{wm::LBUTTONUP, 0, At(15, 15)}}, "001", "000", "it ends: released"},
        {{}, "000", "000", "nothing after"},
        {{{wm::MOUSEMOVE, 0, At(9, 15)}, {wm::LBUTTONDOWN, 0, At(9, 15)}}, "000", "000", "just outside the rectangle"},
        {{{wm::LBUTTONUP, 0, At(9, 15)}, {wm::MOUSEMOVE, 0, At(59, 29)}, {wm::LBUTTONDOWN, 0, At(59, 29)}}, "000", "010", "a button slot drives the mouse button"},
        {{}, "000", "100", ""},
        {{{wm::LBUTTONUP, 0, At(59, 29)}}, "000", "001", ""},
    };
    for (const StepCase& step : steps) {
        // Unlike a real key, which reads "110" in its first step, a virtual one reads "010" and is
        // down from the next step on. The touch at 59, 29 is the last point inside the rectangle
        // from 40, 10 to 60, 30.
        for (const WindowMessage& m : step.messages) GR_Window_Proc(m);
        Frame();
        EXPECT_EQ(Flags(kLeft), step.key) << step.what;
        EXPECT_EQ(ButtonFlags(2), step.button) << step.what;
    }
}

TEST_F(InputState, VirtualButtonSlotsBeyond31NeverRespondAndRoomEndsFreeThem)
{
    // Fills slots 0 to 31 with rectangles far from the touch at 5, 5, so the next slot is 32 and
    // the touch lies in that one alone.
    for (int slot = 0; slot < 32; ++slot) AddVirtualKey(1000, 1000, 1, 1, 'A');
    VirtualKey& late = AddVirtualKey(0, 0, 50, 50, 'B');
    EXPECT_EQ(late.index, 32);
    Send(wm::LBUTTONDOWN, 0, At(5, 5));
    Frame();
    EXPECT_EQ(Flags('B'), "000");
    IO_ClearVirtualKeys();
    EXPECT_EQ(IO_FindFreeVirtualKey(), 0);
    Send(wm::LBUTTONUP, 0, At(5, 5));
}

TEST_F(InputState, VirtualButtonsOfTheOptionsFile)
{
    IniFile ini;
    ini.OpenFromString(
        "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=4\n"
        "[IO_BUTTON_0]\nX=1\nY=2\nW=3\nH=4\nKEY=vk_left\n"
        "[IO_BUTTON_1]\nKEY=Q\n"
        "[IO_BUTTON_2]\nKEY=MB_LEFT\nBUTTON=mb_right\n"
        "[IO_BUTTON_3]\nKEY=VK_NOTHING\nBUTTON=2\n");
    // The lookup knows two names and answers 0 for others, which decides the zeros expected below.
    IO_LoadVirtualKeys(ini, [](const char* name) {
        const std::string n = name;
        return n == "vk_left" ? 37.0 : n == "mb_right" ? 2.0 : 0.0;
    });
    struct Expected {
        int x1, y1, x2, y2, key, button;
    };
    // Slot 0 has edges 1 + 3 = 4 and 2 + 4 = 6. The single letter Q stands for its own code
    // without the lookup. MB_LEFT as a key and the plain 2 as a button are not known names and
    // give 0.
    const Expected expected[] = {{1, 2, 4, 6, 37, 0}, {0, 0, 0, 0, 'Q', 0}, {0, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 0, 0}};
    for (int slot = 0; slot < 4; ++slot) {
        const VirtualKey& key = *IO_VirtualKey(slot);
        const Expected& e = expected[slot];
        EXPECT_EQ(key.flags, VIRTUAL_KEY_IN_USE) << slot;
        EXPECT_EQ((std::vector<int>{key.x1, key.y1, key.x2, key.y2, key.key, key.button}),
                  (std::vector<int>{e.x1, e.y1, e.x2, e.y2, e.key, e.button}))
            << slot;
    }
    EXPECT_EQ(IO_FindFreeVirtualKey(), 4);
}

TEST_F(InputState, TheTwoShiftKeysArePolledApartFromTheGenericShift)
{
    ASSERT_TRUE(Platform_InitSubsystems(kPlatformEvents));
    GR_Window_InstallProc();
    // Pumps straight after pushing, so the event has passed through the installed window procedure
    // before the next IO_Update.
    auto push = [](Uint32 type, SDL_Keycode sym) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = sym;
        SDL_PushEvent(&event);
        Platform_PumpEvents();
    };
    push(SDL_KEYDOWN, SDLK_RSHIFT);
    IO_Update();
    EXPECT_EQ(Flags(161), "110") << "right Shift pressed";
    EXPECT_EQ(Flags(160), "000");
    EXPECT_EQ(Flags(16), "110") << "and the generic Shift";
    IO_Update();
    EXPECT_EQ(Flags(161), "100");
    push(SDL_KEYUP, SDLK_RSHIFT);
    // The release and the new press fall in the same step, and each Shift key must show its own
    // edge.
    push(SDL_KEYDOWN, SDLK_LSHIFT);
    IO_Update();
    EXPECT_EQ(Flags(161), "001");
    EXPECT_EQ(Flags(160), "110");
    push(SDL_KEYUP, SDLK_LSHIFT);
    IO_Update();
    // The procedure was installed for this test, so it is taken out again at the end.
    Platform_SetWindowProcedure(nullptr);
}

TEST_F(InputState, ASyntheticKeyPressArrivesAsATypedKeyDoes)
{
    // Going to the SDL key and back must give the same code, since Platform_SendKey is to arrive
    // like a typed key. The list mixes control keys, letters, digits, a function key, an arrow,
    // the number pad and punctuation.
    for (const uint32_t key : {0x08u, 0x0Du, 0x10u, 0x11u, 0x12u, uint32_t{'A'}, uint32_t{'7'}, 0x70u, 0x25u, 0x60u, 0x6Bu, 0xBAu, 0xDEu}) {
        EXPECT_EQ(Platform_VirtualKeyOf(Platform_SdlKeyOf(key)), key) << key;
    }
    EXPECT_EQ(Platform_SdlKeyOf(0xFF), 0) << "a code without a key";
    ASSERT_TRUE(Platform_InitSubsystems(kPlatformEvents));
    GR_Window_InstallProc();
    ASSERT_TRUE(Platform_SendKey('K', true));
    Platform_PumpEvents();
    IO_Update();
    EXPECT_EQ(Flags('K'), "110");
    ASSERT_TRUE(Platform_SendKey('K', false));
    Platform_PumpEvents();
    IO_Update();
    EXPECT_EQ(Flags('K'), "001");
    Platform_SetWindowProcedure(nullptr);
}

}  // namespace
