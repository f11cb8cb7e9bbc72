#include "runner/asset/script_table.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/asset/asset_chunks.h"
#include "runner/core/console.h"
#include "runner/core/mapped_file.h"
#include "runner/core/memory_manager.h"
#include "runner/script/runtime_error.h"
#include "runner/object/code.h"
#include "runner/object/compiled_game_link.h"
#include "runner/object/variable_access.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "runner/script/vm_error.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/vm_frame.h"

namespace {

struct Slot {
    CScript* record = nullptr;
    char* name = nullptr;
};
// The table lives as long as the process, like the records it owns: a run
// that ends from inside the game (a fatal error, a headless end) exits with
// them still listed here rather than orphaned by the table's destruction.
std::vector<Slot>& g_slots = *new std::vector<Slot>;

void Empty(Slot& slot)
{
    delete slot.record;
    MemoryManager_Free(slot.name);
    slot = Slot{};
}

}  // namespace

CScript::~CScript() { delete m_code; }

bool CScript::Compile()
{
    // A compiled game binds its table entry.
    m_compiledEntry = CompiledGame_Entry(m_codeIndex);
    if (CompiledGame_Link() != nullptr) return true;
    // A bytecode game: the script runs its CODE entry on the interpreter.
    if (GameData_Get().codePresent && m_codeIndex >= 0) {
        if (m_code == nullptr) m_code = new CCode(m_codeIndex, false);
        return true;
    }
    return false;
}

void Script_Init() { Script_Free(); }

LoadResult Script_Load(uint32_t chunk, uint32_t length)
{
    std::vector<uint32_t> offsets;
    if (LoadResult r = Asset_ReadEntryOffsets("SCPT", chunk, length, offsets); !r.ok) return r;
    for (Slot& slot : g_slots) Empty(slot);
    g_slots.assign(offsets.size(), Slot{});
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (offsets[i] == 0) continue;
        uint32_t nameOffset = 0;
        int32_t codeIndex = -1;
        if (!Asset_ReadU32(offsets[i], nameOffset) || !Asset_ReadI32(offsets[i] + 4, codeIndex)) {
            return LoadResult::Failure("SCPT entry " + std::to_string(i) + " lies outside the container");
        }
        auto* script = new CScript();
        script->m_name = GameData_TextAt(nameOffset);
        script->m_codeIndex = codeIndex;
        g_slots[i].record = script;
        g_slots[i].name = VM_StrDup(script->m_name != nullptr ? script->m_name : "");
    }
    return LoadResult::Success();
}

int32_t Script_Count() { return static_cast<int32_t>(g_slots.size()); }

bool Script_Exists(int32_t index) { return Script_Data(index) != nullptr; }

CScript* Script_Data(int32_t index)
{
    return index >= 0 && index < Script_Count() ? g_slots[static_cast<size_t>(index)].record : nullptr;
}

const char* Script_Name(int32_t index)
{
    if (!Script_Exists(index)) return "<undefined>";
    return g_slots[static_cast<size_t>(index)].name;
}

int32_t Script_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = Script_Count() - 1; i >= 0; --i) {
        const Slot& slot = g_slots[static_cast<size_t>(i)];
        if (slot.record != nullptr && slot.name != nullptr && std::strcmp(slot.name, name) == 0) return i;
    }
    return -1;
}

bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args)
{
    CScript* script = Script_Data(index);
    if (script == nullptr) return false;
    CCode* code = script->m_code;
    if (code != nullptr && (code->m_compiledEntry != nullptr || code->m_bytecode == nullptr || code->m_bytecode->m_size == 0)) {
        return true;
    }
    if (argc < 0 || args == nullptr) argc = 0;
    // The script reads its arguments as the interpreter's current ones; the
    // caller's come back on every way out, an ending report's unwinding too.
    struct Saved {
        RValue* arguments = g_VMArguments;
        int32_t count = g_VMArgumentCount;
        const char* performed = g_VMPerformedScript;
        ~Saved()
        {
            g_VMArguments = arguments;
            g_VMArgumentCount = count;
            g_VMPerformedScript = performed;
        }
    } saved;
    g_VMArguments = args;
    g_VMArgumentCount = argc;
    const char* name = Script_Name(index);
    bool answer = true;
    if (code != nullptr) {
        g_VMPerformedScript = name;
        if (!Code_ExecuteValue(self, other, code, result, 0)) {
            char text[VM_ERROR_TEXT_SIZE];
            std::snprintf(text, sizeof text, "In script %s:\n%s", name, error_last.c_str());
            error_last = text;
            answer = false;
        }
    } else {
        const CompiledCodeEntry* entry =
            script->m_compiledEntry != nullptr ? script->m_compiledEntry : CompiledGame_Entry(script->m_codeIndex);
        if (entry != nullptr && entry->script != nullptr) {
            std::vector<RValue*> pointers(static_cast<size_t>(argc));
            for (int i = 0; i < argc; ++i) pointers[static_cast<size_t>(i)] = &args[i];
            entry->script(self, other, *result, argc, pointers.data());
        }
    }
    // The arguments belong to the call.
    for (int i = 0; i < argc; ++i) RValue_Release(&args[i]);
    return answer;
}

bool Script_Prepare()
{
    for (int32_t i = 0; i < Script_Count(); ++i) {
        CScript* script = Script_Data(i);
        if (script != nullptr && !script->Compile()) {
            DebugConsole->Output("COMPILATION ERROR in Script: %s\n", Script_Name(i));
            return false;
        }
    }
    for (const uint32_t codeIndex : GameData_Get().globalInitCode) {
        CCode code(static_cast<int32_t>(codeIndex), false);
        // The interpreter trusts code the load verified; a game file cut
        // short since then reads zeros in its place, which must not run. The
        // code is decoded first, so that every byte of it has been read.
        if (code.m_bytecode != nullptr) code.m_bytecode->Decode();
        if (MappedFileGuard::LiveCut()) return false;
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        Code_ExecuteReport(g_pGlobal, g_pGlobal, &code, &result, 0);
        RValue_Release(&result);
    }
    return true;
}

void Script_Free()
{
    for (Slot& slot : g_slots) Empty(slot);
    g_slots.clear();
}
