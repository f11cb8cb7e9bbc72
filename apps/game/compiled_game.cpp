// The game's logic is not compiled into this build yet, so its tables are
// empty: no game variables, no built-ins called by number, no compiled
// functions. The container is the one embedded at build time.

#include "apps/game/compiled_game.h"

#include <cstddef>
#include <cstdint>

#include "runner/object/compiled_game_link.h"

// Both ends of the container the assembler built in (embedded_container.cpp).
extern const uint8_t g_EmbeddedContainer[];
extern const uint8_t g_EmbeddedContainerEnd[];

namespace {

constexpr int32_t kGlobalVariableCount = 0;
constexpr int32_t kInstanceVariableCount = 0;
constexpr int32_t kFunctionCount = 0;

// Each table ends with a null pointer.
VariableRef* g_VariableRefs[] = {nullptr};
FunctionRef* g_FunctionRefs[] = {nullptr};
StackTraceFrame* g_StackTraceHead = nullptr;

}  // namespace

void CompiledGame_GetLink(CompiledGameLink* link)
{
    link->containerData = g_EmbeddedContainer;
    link->containerSize = static_cast<uint32_t>(g_EmbeddedContainerEnd - g_EmbeddedContainer);
    // One sequence of ids covers both kinds, so both counts hold the sum.
    link->globalVariableCount = kGlobalVariableCount + kInstanceVariableCount;
    link->instanceVariableCount = kGlobalVariableCount + kInstanceVariableCount;
    link->functionCount = kFunctionCount;
    link->variableRefs = g_VariableRefs;
    link->functionRefs = g_FunctionRefs;
    link->codeTable = nullptr;
    link->stackTraceHead = &g_StackTraceHead;
}
