#pragma once
// A small compiled game for end-to-end tests of instances, objects and
// events: a code table of C++ test functions bound through a real
// CompiledGameLink, a container written by the container writer, the asset
// tables loaded from it, and a room list the test fills with instances.
// One TestGame exists at a time; it restores the runtime's globals when it
// goes away.

#include <cstdint>
#include <string>
#include <vector>

#include "runner/asset/object_table.h"
#include "runner/asset/script_table.h"
#include "runner/asset/timeline_table.h"
#include "runner/core/game_data.h"
#include "runner/object/object_runtime.h"
#include "runner/room/room.h"

struct TestGameSpec {
    std::vector<CompiledCodeEntry> code;          // code index = position
    std::vector<std::string> variables;           // game variable ids 0.. (globals and instances alike)
    std::vector<std::string> builtInVariableRefs; // built-in variables the code uses
    std::vector<std::string> functionRefs;        // built-ins the code calls by number
};

class TestGame {
public:
    explicit TestGame(TestGameSpec spec);
    ~TestGame();
    TestGame(const TestGame&) = delete;
    TestGame& operator=(const TestGame&) = delete;

    // The load of the runner: header pass, first link pass, the loader's
    // chunk walk, second link pass, preparation, event lists. Fails with the loader's message.
    LoadResult Load(const std::vector<uint8_t>& container);

    // A new instance in the room (depth order), the id map and its object's lists.
    CInstance* Create(int32_t objectIndex, float x = 0.0f, float y = 0.0f);
    // The game's own room, current from construction on.
    CInstanceList& Room() { return m_room.m_active; }

    const VariableRef& VariableRefAt(size_t position) const { return m_variableRefs[position]; }
    const FunctionRef& FunctionRefNamed(const std::string& name) const;
    // The game's stack-trace head cell.
    static StackTraceFrame* s_stackTraceHead;

private:
    static void Fill(CompiledGameLink* link);

    TestGameSpec m_spec;
    std::vector<VariableRef> m_variableRefs;
    std::vector<VariableRef*> m_variablePointers;
    std::vector<FunctionRef> m_functionRefs;
    std::vector<FunctionRef*> m_functionPointers;
    CRoom m_room;
    int32_t m_nextId = INSTANCE_ID_FIRST;
};

// The frame a compiled function links for its life, as generated code does.
class TestFrame {
public:
    explicit TestFrame(const char* name) : m_frame{TestGame::s_stackTraceHead, name, 0} { TestGame::s_stackTraceHead = &m_frame; }
    ~TestFrame() { TestGame::s_stackTraceHead = m_frame.previous; }
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;
    void Line(int32_t line) { m_frame.line = line; }

private:
    StackTraceFrame m_frame;
};

#include <optional>

#include "tools/container_writer/object_chunks.h"

// A container with a GEN8 header of the given format version, then SCPT,
// TMLN and OBJT written from the records, then the strings.
std::vector<uint8_t> TestGame_Container(const std::vector<std::optional<ObjectRecord>>& objects,
                                        const std::vector<std::optional<TimeLineRecord>>& timeLines = {},
                                        const std::vector<std::optional<ScriptRecord>>& scripts = {},
                                        int formatVersion = 16);
