// The input state as the window procedure fills it and each step polls it.

#include "runner/input/input_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/window_messages.h"
#include "runner/core/command_line.h"
#include "runner/graphics/window_proc.h"

namespace {

class InputState : public ::testing::Test {
protected:
    void SetUp() override
    {
        Runner_Switches() = RunnerSwitches{};
        IO_Init();
    }
    void TearDown() override
    {
        IO_Shutdown();
        Runner_Switches() = RunnerSwitches{};
        IO_Init();
    }
    static void Send(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) { GR_Window_Proc(WindowMessage{message, wParam, lParam}); }
    static void Key(bool down, uint64_t key, int64_t data = 0) { Send(down ? wm::KEYDOWN : wm::KEYUP, key, data); }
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
    Send(wm::CHAR, 8);
    Send(wm::CHAR, '\r');
    IO_Update();
    EXPECT_EQ(IO_GetKeyboardString(), "ab") << "backspace removes one, control characters add nothing";
    EXPECT_EQ(IO_GetLastChar(), '\r');
    Send(wm::CHAR, 0x20AC);
    IO_Update();
    EXPECT_EQ(IO_GetKeyboardString(), "ab\xE2\x82\xAC");

    IO_SetKeyboardString(std::string(2000, 'x').c_str());
    EXPECT_EQ(IO_GetKeyboardString(), std::string(1024, 'x')) << "at most 1024 characters";
    Send(wm::CHAR, 'y');
    IO_Update();
    EXPECT_EQ(IO_GetKeyboardString(), "xy") << "a full string restarts from its last character";
    IO_SetKeyboardString("\xE2\x82");
    EXPECT_EQ(IO_GetKeyboardString(), "\xC2\x82") << "a cut sequence makes one character of what is there and stops at the end";
    IO_SetKeyboardString(nullptr);
    EXPECT_EQ(IO_GetKeyboardString(), "");
}

TEST_F(InputState, MouseButtonsAndWheel)
{
    Send(wm::LBUTTONDOWN);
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
    Send(wm::MOUSEWHEEL, uint64_t{120} << 16);
    IO_Update();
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
    EXPECT_EQ(IO_GetLastChar(), 0xFFE9) << "one byte widened with its sign";
}

TEST_F(InputState, ARecordingPlaysBackFrameByFrame)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "zb_input_record.bin";
    Runner_Switches().record = true;
    Runner_Switches().ioFile = file.string();
    IO_Init();
    std::vector<std::string> recorded;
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
    IO_Init();
    IO_Update();
    EXPECT_EQ(snapshot(), recorded[0]);
    IO_Update();
    EXPECT_EQ(snapshot(), "100h0") << "the cut second frame changes nothing";
    IO_Shutdown();
    std::filesystem::remove(file);
}

}  // namespace
