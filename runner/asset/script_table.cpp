#include "runner/asset/script_table.h"

#include <cstring>
#include <vector>

#include "runner/asset/asset_chunks.h"
#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/object/code.h"
#include "runner/object/compiled_game_link.h"
#include "runner/object/variable_access.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

struct Slot {
    CScript* record = nullptr;
    char* name = nullptr;
};
std::vector<Slot> g_slots;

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
    if (script->m_code != nullptr) return true;  // bytecode scripts come with the interpreter
    const CompiledCodeEntry* entry = script->m_compiledEntry != nullptr ? script->m_compiledEntry : CompiledGame_Entry(script->m_codeIndex);
    if (entry != nullptr && entry->script != nullptr) {
        std::vector<RValue*> pointers(static_cast<size_t>(argc < 0 ? 0 : argc));
        for (int i = 0; i < argc; ++i) pointers[static_cast<size_t>(i)] = &args[i];
        entry->script(self, other, *result, argc, pointers.data());
    }
    for (int i = 0; i < argc; ++i) RValue_Release(&args[i]);
    return true;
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
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        Code_ExecuteReport(reinterpret_cast<CInstance*>(g_pGlobal), reinterpret_cast<CInstance*>(g_pGlobal), &code, &result, 0);
        RValue_Release(&result);
    }
    return true;
}

void Script_Free()
{
    for (Slot& slot : g_slots) Empty(slot);
    g_slots.clear();
}
