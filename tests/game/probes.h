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
#include "tests/support/placeholder_colours.h"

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

inline uint32_t Fill(const char* name) { return PlaceholderFill(name); }
inline bool Near(uint32_t a, uint32_t b, int tolerance = 3) { return ColoursNear(a, b, tolerance); }
