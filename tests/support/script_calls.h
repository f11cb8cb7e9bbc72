#pragma once
// Built-in calls written into a bytecode game's code by name, with their
// arguments as globals, texts and reals, for the end-to-end tests.

#include <functional>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"

// Calls a built-in whose arguments are given in order (pushed last first).
class Script {
public:
    explicit Script(BytecodeGame::Code& code) : m_code(code) {}
    using Push = std::function<void(BytecodeGame::Code&)>;
    static Push G(const std::string& name)
    {
        return [name](BytecodeGame::Code& c) { c.PushVar(kGlobal, name); };
    }
    static Push T(const std::string& text)
    {
        return [text](BytecodeGame::Code& c) { c.PushText(text); };
    }
    static Push R(double d)
    {
        return [d](BytecodeGame::Code& c) { c.PushReal(d); };
    }
    // Leaves the result on the stack.
    Script& Call(const std::string& function, const std::vector<Push>& args)
    {
        for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)(m_code);
        m_code.Call(function, static_cast<uint16_t>(args.size()));
        return *this;
    }
    void Do(const std::string& function, const std::vector<Push>& args)
    {
        Call(function, args);
        m_code.Asm().Popz(VM_TYPE_VARIABLE);
    }
    void Keep(const std::string& global, const std::string& function, const std::vector<Push>& args)
    {
        Call(function, args);
        m_code.PopVar(kGlobal, global);
    }
    void Print(const std::string& function, const std::vector<Push>& args)
    {
        Call(function, args);
        m_code.PrintTop();
    }

private:
    BytecodeGame::Code& m_code;
};
