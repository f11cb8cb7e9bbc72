// The whole built-in function table the runner registers, group by group and
// for games of both format versions, against builtin_table.txt, the table
// written down from each family's documented registration: names, order,
// argument counts and flags. A built-in's index is its place in this table,
// so a row out of place moves every index after it.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "runner/core/game_data.h"
#include "runner/engine/function_groups.h"
#include "runner/script/function_table.h"

namespace {

struct Row {
    std::string name;
    int argumentCount = 0;
    int flag = 0;
    int onlyVersion = 0;  // 0: every game; 1 or 2: only games of that format version
};

struct Group {
    std::string name;
    std::vector<Row> rows;
};

std::vector<Group> ReadTranscribedTable()
{
    std::ifstream file(ZB_BUILTIN_TABLE);
    EXPECT_TRUE(file) << ZB_BUILTIN_TABLE;
    std::vector<Group> groups;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            groups.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        std::istringstream words(line);
        Row row;
        words >> row.name >> row.argumentCount >> row.flag;
        for (std::string tag; words >> tag;) {
            if (tag == "v1") row.onlyVersion = 1;
            else if (tag == "v2") row.onlyVersion = 2;
            else ADD_FAILURE() << "unknown tag " << tag << " in: " << line;
        }
        if (groups.empty()) ADD_FAILURE() << "a row before the first group: " << line;
        else groups.back().rows.push_back(row);
    }
    return groups;
}

struct Registered {
    std::string name;
    int argumentCount = 0;
    int flag = 0;
};

// Where each logged group starts in the table.
std::vector<std::pair<std::string, int>> g_GroupStarts;
void RecordGroupStart(std::string_view line) { g_GroupStarts.emplace_back(std::string(line), FunctionTable_Count()); }

// The production registration of a game of that format version, split into
// its groups: the camera block first (under "Runner_Init"), then one per
// logged line.
std::vector<std::pair<std::string, std::vector<Registered>>> RegisterFor(int version)
{
    GameData& data = GameData_Get();
    const int savedLevel = data.headerVersion;
    const bool savedVersion2 = data.runtimeVersion2;
    const auto savedMajor = data.header.majorVersion;
    data.headerVersion = 800;
    data.header.majorVersion = version;
    data.runtimeVersion2 = version >= 2;
    FunctionTable_Free();
    g_GroupStarts.clear();
    InitCVLFunctions(RecordGroupStart);
    std::vector<std::pair<std::string, int>> starts = {{"Runner_Init", 0}};
    starts.insert(starts.end(), g_GroupStarts.begin(), g_GroupStarts.end());
    std::vector<std::pair<std::string, std::vector<Registered>>> groups;
    for (size_t g = 0; g < starts.size(); ++g) {
        const int end = g + 1 < starts.size() ? starts[g + 1].second : FunctionTable_Count();
        std::vector<Registered> entries;
        for (int i = starts[g].second; i < end; ++i) {
            const char* name = nullptr;
            Registered r;
            uint8_t flag = 0;
            Function_GetInfo(i, &name, nullptr, &r.argumentCount, &flag);
            r.name = name != nullptr ? name : "";
            r.flag = flag;
            entries.push_back(r);
        }
        groups.emplace_back(starts[g].first, std::move(entries));
    }
    FunctionTable_Free();
    data.headerVersion = savedLevel;
    data.runtimeVersion2 = savedVersion2;
    data.header.majorVersion = savedMajor;
    return groups;
}

std::string Describe(const std::string& name, int argumentCount, int flag)
{
    return name + " " + std::to_string(argumentCount) + "/" + std::to_string(flag);
}

// Compares one group row by row.
void CompareGroup(const Group& expected, const std::vector<Registered>& got, int version)
{
    std::vector<const Row*> rows;
    for (const Row& row : expected.rows) {
        if (row.onlyVersion == 0 || row.onlyVersion == version) rows.push_back(&row);
    }
    size_t i = 0;
    size_t j = 0;
    while (i < rows.size() && j < got.size()) {
        const Row& want = *rows[i];
        const Registered& have = got[j];
        if (want.name == have.name) {
            EXPECT_EQ(Describe(have.name, have.argumentCount, have.flag), Describe(want.name, want.argumentCount, want.flag))
                << expected.name << " entry " << j << ", version " << version;
            ++i;
            ++j;
        } else {
            ADD_FAILURE() << expected.name << " entry " << j << ", version " << version << ": registered "
                          << Describe(have.name, have.argumentCount, have.flag) << " where "
                          << Describe(want.name, want.argumentCount, want.flag) << " belongs";
            return;
        }
    }
    for (; i < rows.size(); ++i) {
        ADD_FAILURE() << expected.name << ", version " << version << ": " << rows[i]->name << " is not registered";
    }
    for (; j < got.size(); ++j) {
        ADD_FAILURE() << expected.name << " entry " << j << ", version " << version << ": " << got[j].name
                      << " is registered but belongs to no place of the group";
    }
}

TEST(BuiltinTable, EveryGroupRegistersItsBuiltInsInTheirPlacesWithTheirCountsAndFlags)
{
    const std::vector<Group> expected = ReadTranscribedTable();
    ASSERT_FALSE(expected.empty());
    for (int version : {1, 2}) {
        SCOPED_TRACE("format version " + std::to_string(version));
        const auto registered = RegisterFor(version);
        for (const auto& [name, entries] : registered) {
            const Group* group = nullptr;
            for (const Group& g : expected)
                if (g.name == name) group = &g;
            if (group == nullptr) {
                // The high-score table has no built-ins; the other groups
                // without rows are the families not built yet.
                EXPECT_TRUE(entries.empty()) << name << " registers " << entries.size() << " built-ins, none written down";
                continue;
            }
            CompareGroup(*group, entries, version);
        }
    }
}

TEST(BuiltinTable, TheGroupsComeInTheirOrderAndEveryWrittenDownGroupIsRegistered)
{
    const std::vector<Group> expected = ReadTranscribedTable();
    const auto registered = RegisterFor(1);
    std::vector<std::string> order;
    for (const auto& group : registered) order.push_back(group.first);
    size_t at = 0;
    for (const Group& group : expected) {
        while (at < order.size() && order[at] != group.name) ++at;
        EXPECT_LT(at, order.size()) << group.name << " is not registered after the groups before it";
    }
}

}  // namespace
