#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>

#include "tests/support/bytecode_game.h"

// Pushes the numbers last first, as a call takes its arguments, then calls
// the builtin and drops what it returns.
inline void CallWith(BytecodeGame::Code& code, const std::string& name, std::initializer_list<double> args)
{
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) code.PushReal(*it);
    code.CallAndDrop(name, static_cast<uint16_t>(args.size()));
}

// The same call, its result left on the stack for the code that follows.
inline BytecodeGame::Code& CallKeepingResult(BytecodeGame::Code& code, const std::string& name, std::initializer_list<double> args)
{
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) code.PushReal(*it);
    return code.Call(name, static_cast<uint16_t>(args.size()));
}
