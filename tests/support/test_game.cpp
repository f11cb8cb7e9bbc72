/*
 * Stands up a compiled game inside the test process. The constructor turns the spec's names into
 * reference tables and binds Fill, Load takes a container through scanning, loading and
 * preparation, and Create adds instances to the room. Fill receives no TestGame, so it reaches the
 * current one through file-level pointers, which is why two cannot coexist. The destructor clears
 * the instances, then the tables, then the binding.
 */
#include "tests/support/test_game.h"

#include "runner/engine/container_loader.h"

#include <stdexcept>

StackTraceFrame* TestGame::s_stackTraceHead = nullptr;

namespace {
TestGame* g_current = nullptr;

// Stand-ins for the instance built-ins x and y until their family exists.
bool GetX(CInstance* instance, int, RValue* result)
{
    *result = RValue_MakeReal(instance != nullptr ? instance->m_x : 0.0);
    return true;
}
// Goes through SetPosition instead of writing m_x, passing the current y so that only x changes. A
// null instance is ignored and still reports success.
bool SetX(CInstance* instance, int, RValue* value)
{
    if (instance != nullptr) instance->SetPosition(static_cast<float>(value->val), instance->m_y);
    return true;
}
bool GetY(CInstance* instance, int, RValue* result)
{
    *result = RValue_MakeReal(instance != nullptr ? instance->m_y : 0.0);
    return true;
}

TestGameSpec* g_currentSpec = nullptr;
VariableRef** g_variables = nullptr;
FunctionRef** g_functions = nullptr;
}  // namespace

TestGame::TestGame(TestGameSpec spec) : m_spec(std::move(spec))
{
    // Thrown before any global is touched, so the game already running keeps its bindings; the
    // destructor does not run for a constructor that throws.
    if (g_current != nullptr) throw std::logic_error("one TestGame at a time");
    g_current = this;
    g_currentSpec = &m_spec;
    // The references borrow their name pointers from m_spec's strings, so m_spec must not change
    // while the game lives.
    for (const std::string& name : m_spec.variables) m_variableRefs.push_back(VariableRef{name.c_str(), 0});
    for (const std::string& name : m_spec.builtInVariableRefs) m_variableRefs.push_back(VariableRef{name.c_str(), -1});
    // Addresses are taken only once m_variableRefs is complete, because a later push_back could
    // move the elements. The function references below follow the same rule.
    for (VariableRef& ref : m_variableRefs) m_variablePointers.push_back(&ref);
    // Fill hands the table over without its length; the null entry marks the end.
    m_variablePointers.push_back(nullptr);
    for (const std::string& name : m_spec.functionRefs) m_functionRefs.push_back(FunctionRef{name.c_str(), 0});
    for (FunctionRef& ref : m_functionRefs) m_functionPointers.push_back(&ref);
    m_functionPointers.push_back(nullptr);
    g_variables = m_variablePointers.data();
    g_functions = m_functionPointers.data();
    s_stackTraceHead = nullptr;
    Variable_BuiltIn_Init();
    Variable_BuiltIn_Add("x", GetX, SetX);
    Variable_BuiltIn_Add("y", GetY, nullptr);
    CompiledGame_Bind(Fill);
    Run_Room = &m_room;
    g_PendingRoom = -1;
}

TestGame::~TestGame()
{
    // Instances go first, while the object lists and tables they were created against still exist.
    m_room.DeleteAllInstances();
    m_room.DeleteDeactivatedInstances();
    Instance_DeleteAll();
    Instance_ObjectChangedList().Clear();
    Instance_ActivationChangedList().Clear();
    Instance_DepthChangedList().Clear();
    Object_Lists_Free();
    Object_Free();
    TimeLine_Free();
    Script_Free();
    Code_FreeList();
    Variable_FreeGlobalObject();
    Variable_BuiltIn_Free();
    Runner_UnloadGame();
    CompiledGame_Unbind();
    Run_Room = nullptr;
    g_PendingRoom = -1;
    g_InstanceVariableCount = 0;
    s_stackTraceHead = nullptr;
    g_current = nullptr;
    g_currentSpec = nullptr;
}

void TestGame::Fill(CompiledGameLink* link)
{
    // Counts only the game's own variables: two variables and one built-in give three references
    // but a count of 2. Globals and instances share one numbering, so both counts are equal.
    const auto count = static_cast<int32_t>(g_currentSpec->variables.size());
    // The link carries no container; Load is given the bytes directly.
    link->containerData = nullptr;
    link->containerSize = 0;
    link->globalVariableCount = count;
    link->instanceVariableCount = count;
    link->functionCount = static_cast<int32_t>(g_currentSpec->code.size());
    link->variableRefs = g_variables;
    link->functionRefs = g_functions;
    link->codeTable = g_currentSpec->code.data();
    link->stackTraceHead = &s_stackTraceHead;
}

LoadResult TestGame::Load(const std::vector<uint8_t>& container)
{
    if (LoadResult r = Runner_ScanHeaders(container.data(), container.size()); !r.ok) return r;
    if (LoadResult r = LoadGameData(); !r.ok) return r;
    // Evaluation stops at the first preparation that fails, and the event lists are built only
    // after all three succeed.
    if (!Script_Prepare() || !TimeLine_Prepare() || !Object_Prepare()) return LoadResult::Failure("preparation failed");
    Object_Lists_Build();
    return LoadResult::Success();
}

CInstance* TestGame::Create(int32_t objectIndex, float x, float y)
{
    auto* instance = new CInstance(x, y, m_nextId++, objectIndex, true);
    m_room.m_active.InsertByDepth(instance);
    InstanceMap_Insert(instance->m_id, instance);
    return instance;
}

const FunctionRef& TestGame::FunctionRefNamed(const std::string& name) const
{
    for (const FunctionRef& ref : m_functionRefs) {
        if (name == ref.name) return ref;
    }
    throw std::out_of_range("no function reference named " + name);
}

#include "tools/container_writer/gen8_chunk.h"

std::vector<uint8_t> TestGame_Container(const std::vector<std::optional<ObjectRecord>>& objects,
                                        const std::vector<std::optional<TimeLineRecord>>& timeLines,
                                        const std::vector<std::optional<ScriptRecord>>& scripts, int formatVersion)
{
    ContainerWriter writer;
    Gen8Header header;
    // The header's version must match the one given to WriteObjtChunk below, as both describe the
    // same container.
    header.bytecodeVersion = static_cast<uint8_t>(formatVersion);
    WriteGen8Chunk(writer, header);
    WriteScptChunk(writer, scripts);
    WriteTmlnChunk(writer, timeLines);
    WriteObjtChunk(writer, formatVersion, objects);
    writer.WriteStringPool();
    return writer.Finish();
}
