// An input playback file: the bytes played back step by step as "-playback"
// feeds a game.

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "runner/core/command_line.h"
#include "runner/input/input_state.h"
#include "tests/fuzz/fuzz_targets.h"

int Fuzz_InputPlayback(const uint8_t* data, size_t size)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("zb_fuzz_playback_" + std::to_string(getpid()) + ".bin");
    if (FILE* out = std::fopen(file.string().c_str(), "wb"); out != nullptr) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    const RunnerSwitches saved = Runner_Switches();
    Runner_Switches().playback = true;
    Runner_Switches().ioFile = file.string();
    IO_Init();
    // Every frame and one step past the end, reading all the state a game can.
    for (size_t step = 0; step <= size / 3034 + 1; ++step) {
        IO_Update();
        for (int key = 0; key < 256; ++key) (void)(IO_KeyDown(key) + IO_KeyPressed(key) + IO_KeyReleased(key));
        for (int device = 0; device < IO_MOUSE_DEVICES; ++device) {
            for (int button = 1; button <= 3; ++button) (void)IO_ButtonDown(button, device);
        }
        (void)IO_GetKeyboardString();
    }
    IO_Shutdown();
    Runner_Switches() = saved;
    IO_Init();
    std::filesystem::remove(file);
    return 0;
}
