// Controller mapping text, read as "gamecontrollerdb.txt" is, then written
// back as gamepad_get_hardware_mappings does.

#include <string>

#include "runner/input/gamepad.h"
#include "tests/fuzz/fuzz_targets.h"

int Fuzz_GamepadMappings(const uint8_t* data, size_t size)
{
    Gamepad_ClearMappings();
    Gamepad_ParseMappingText(reinterpret_cast<const char*>(data), size);
    // One line as the environment variable or the game gives it, cut at a NUL.
    const std::string line(reinterpret_cast<const char*>(data), size);
    Gamepad_ParseMappingLine(line.c_str());
    (void)Gamepad_GetMappingsText();
    Gamepad_ClearMappings();
    return 0;
}
