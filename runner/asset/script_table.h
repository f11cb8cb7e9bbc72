#pragma once
// The script table: one slot per SCPT entry. (A compiled game may add a list
// of its own scripts after them; this game's compiled-code link carries none.)
// Look-ups by name search from the highest index down. The table does not
// grow at run time.

#include <cstdint>

#include "runner/core/game_data.h"

class CCode;
class CInstance;
struct CompiledCodeEntry;
struct RValue;

class CScript {
public:
    CScript() = default;
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    bool Compile();
    CCode* GetCode() const { return m_code; }

    CCode* m_code = nullptr;
    const CompiledCodeEntry* m_compiledEntry = nullptr;
    int32_t m_codeIndex = -1;
    const char* m_name = nullptr;
    int32_t m_argumentDescriptor = 0;
};

void Script_Init();
LoadResult Script_Load(uint32_t chunk, uint32_t length);
int32_t Script_Count();
bool Script_Exists(int32_t index);
CScript* Script_Data(int32_t index);
const char* Script_Name(int32_t index);
int32_t Script_Find(const char* name);
// Runs a script; the arguments belong to the call and are undefined after it.
bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args);
bool Script_Prepare();
void Script_Free();
