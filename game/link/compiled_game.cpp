// The record the game hands the runner. The variable table lists every game
// variable at its id (the globals, then the instance variables), a name that
// is both a global and an instance variable through the global's one entry,
// then the built-in variables the game uses, then a null pointer. The
// runner writes numbers into the entries while it loads; every fill puts
// them back to what the game stores, so a relaunch loads from the same table.

#include "game/link/compiled_game.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "game/link/game_code.h"
#include "game/link/references.h"
#include "gamedata/game_assets.h"

// Both ends of the container built into the executable (embedded_container.cpp).
extern const uint8_t g_EmbeddedContainer[];
extern const uint8_t g_EmbeddedContainerEnd[];

namespace game {

#define ZB_GAME_NAME(name) {#name, 0},
FunctionRef g_FunctionRefs[kFunctionCount] = {ZB_GAME_FUNCTIONS(ZB_GAME_NAME)};
#undef ZB_GAME_NAME
#define ZB_GAME_NAME(name) {#name, -1},
VariableRef g_BuiltinVariableRefs[kBuiltinVariableCount] = {ZB_GAME_BUILTIN_VARIABLES(ZB_GAME_NAME)};
#undef ZB_GAME_NAME

namespace {

namespace variable = game_assets::variable;

VariableRef g_variableEntries[variable::kCount];
std::array<VariableRef*, variable::kCount + kBuiltinVariableCount + 1> g_variableTable;
std::array<FunctionRef*, kFunctionCount + 1> g_functionTable;

// The global of the same name, or -1.
int SharedGlobal(std::string_view name)
{
    for (int g = 0; g < variable::kGlobalCount; ++g) {
        if (name == variable::kNames[g]) return g;
    }
    return -1;
}

void FillTables()
{
    for (int k = 0; k < variable::kCount; ++k) {
        const int shared = k >= variable::kGlobalCount ? SharedGlobal(variable::kNames[k]) : -1;
        const int owner = shared >= 0 ? shared : k;
        g_variableEntries[owner] = VariableRef{variable::kNames[owner], owner};
        g_variableTable[static_cast<size_t>(k)] = &g_variableEntries[owner];
    }
    for (int b = 0; b < kBuiltinVariableCount; ++b) {
        g_BuiltinVariableRefs[b].id = -1;
        g_variableTable[static_cast<size_t>(variable::kCount + b)] = &g_BuiltinVariableRefs[b];
    }
    g_variableTable.back() = nullptr;
    for (int f = 0; f < kFunctionCount; ++f) {
        g_FunctionRefs[f].index = 0;
        g_functionTable[static_cast<size_t>(f)] = &g_FunctionRefs[f];
    }
    g_functionTable.back() = nullptr;
}

}  // namespace

}  // namespace game

void CompiledGame_GetLink(CompiledGameLink* link)
{
    game::FillTables();
    link->containerData = g_EmbeddedContainer;
    link->containerSize = static_cast<uint32_t>(g_EmbeddedContainerEnd - g_EmbeddedContainer);
    // One sequence of ids covers both kinds, so both counts hold the sum.
    link->globalVariableCount = game_assets::variable::kGlobalCount + game_assets::variable::kInstanceCount;
    link->instanceVariableCount = game_assets::variable::kGlobalCount + game_assets::variable::kInstanceCount;
    link->functionCount = game_assets::code::kCount;
    link->variableRefs = game::g_variableTable.data();
    link->functionRefs = game::g_functionTable.data();
    link->codeTable = const_cast<CompiledCodeEntry*>(game::CodeTable());
    link->stackTraceHead = &game::g_StackTraceHead;
}
