// Small readings the game tests share: an instance's variables, a text's
// parts and a placeholder picture's colour.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/link/game_code.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "runner/script/variable_registry.h"
#include "tools/gamedata_generator/placeholder_art.h"

// The save file's line that marks the language as chosen.
inline const std::string kChosen = "[preferencias]\r\nidiomaSelecionado=\"true\"\r\n";

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline double Var(CInstance* instance, game::Instance variable) { return game::GetOn(instance, variable).Real(); }

// One element of an instance's array variable.
inline double Element(CInstance* instance, game::Instance variable, int index)
{
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    Variable_GetValue(instance, VARIABLE_ID_BASE + static_cast<int>(variable), index, &value);
    return game::Value::Adopt(value).Real();
}

// A picture's fill (0xRRGGBB) as the generator paints it.
inline uint32_t Fill(const char* name)
{
    const RgbaImage frame = PlaceholderArt_Frame(name, 40, 40, -1, -1, 0);
    const uint8_t* p = &frame.pixels[(20 * 40 + 20) * 4];
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

// Whether two 0xRRGGBB colours differ by at most the tolerance in each channel.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 3)
{
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > tolerance) return false;
    }
    return true;
}
