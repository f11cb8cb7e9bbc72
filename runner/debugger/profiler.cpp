/*
 * Measures where frame time goes by building a call tree from nested Begin and End pairs, with its
 * own cost subtracted from the times. BeginFrame decides whether a frame is profiled, and EndFrame
 * adds it to the totals and, without a dump file, stores a per-frame sample. The results leave in
 * two ways: WriteFrameData hands them to the debugger and starts the tree afresh, while DumpToFile
 * writes a sorted text table and keeps counting. Init must come first, and profiling then needs
 * either a dump file or SetRemote(true).
 */
#include "runner/debugger/profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/timing.h"
#include "runner/debugger/debug_writer.h"
#include "runner/object/code.h"
#include "runner/script/function_table.h"

// Turned on only by BeginFrame, but turned off at once by a pause or by the end of remote
// profiling, even in mid-frame.
bool g_ProfilingThisFrame = false;
uint64_t g_ProfilerPreviousOverhead = 0;

namespace {

// Indexed by section id, so the order has to match the PROFILE_ constants; a name added in only
// one place shifts the labels after it.
constexpr const char* kEngineSections[PROFILE_ENGINE_SECTION_COUNT] = {
    "HandleCollision",  "Collision_Instance", "Compute_BoundingBox", "PreciseCollision",
    "HandleStep",       "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists",
    "HandleAlarm",      "HandleMouse",        "HandleOther",         "ParticleSystem_UpdateAll",
    "DrawRoom",         "DrawTheRoom",        "GraphicsFlush",       "SpriteDraw",
    "SpriteDrawSimple", "SoundTick",          "ProcessMessages",     "Mainloop_Process",
    "RoomSpeedSync",    "DoAStep",            "RoundTrip",           "ProfileCode",
    "TickDebugger",     "Start_Frame",        "End_Frame",
};

// OS_GetBuildNumber indexes this; it answers 0 on this platform.
constexpr const char* kPlatformNames[] = {
    "Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux", "WindowsPhone", "Tizen", "Windows8Native",
    "WiiU", "3DS", "PSVita", "BB10", "PS4", "XboxOne", "PS3", "Xbox360", "Windows UWP",
};
constexpr int kBuildNumber = 0;

// A section still open. Its node is kept as an index because the node vector may move when it
// grows, and its start is clock time less the overhead counted so far.
struct SectionEntry {
    uint32_t kind;
    uint32_t id;
    int32_t node;
    uint64_t start;
};

// Times are in microseconds. The overhead counts within one frame, while the totals run until
// Reset.
struct ProfilerState {
    uint64_t overhead = 0;
    std::vector<SectionEntry> stack;
    std::vector<ProfileNode> nodes;
    bool initialised = false;
    bool enabled = false;
    bool paused = false;
    bool inFrame = false;
    bool collectSamples = false;
    bool dumping = false;
    std::string dumpFile;
    // Whether the dump file was mapped into the save area, whose folder
    // may not exist yet.
    bool dumpInSaveArea = false;
    uint64_t lastDump = 0;
    std::map<int32_t, std::string> codeNames;
    bool codeNamesMade = false;
    int dumpSeconds = 0;
    uint32_t frameCount = 0;
    int builtinCount = 0;
    int codeCount = 0;
    uint64_t frameStart = 0;
    uint64_t totalReal = 0;
    uint64_t totalFrame = 0;
    uint64_t stepStart = 0;
    uint64_t totalStep = 0;
    uint32_t frameStep = 0;
    std::vector<uint32_t> samples;
    int32_t current = 0;
};
ProfilerState g_Profiler;

uint64_t Now() { return Timing_Time(); }

// Node 0 is the root, and links are indexes into the vector. A new node's links must therefore
// start negative, since 0 would point to the root. Emptying the stack along with the nodes keeps
// open sections from writing into the new tree.
void NewTree()
{
    ProfilerState& p = g_Profiler;
    p.stack.clear();
    p.stack.reserve(10);
    p.nodes.clear();
    p.nodes.reserve(128);
    p.nodes.push_back(ProfileNode{});
    p.current = 0;
}

// Looks only among the children of the current node, so a section called from two places gets two
// nodes with separate times. A new child goes to the end of the sibling chain, which keeps the
// order of first call.
int32_t FindOrAddChild(uint32_t key)
{
    ProfilerState& p = g_Profiler;
    if (p.current < 0 || static_cast<size_t>(p.current) >= p.nodes.size()) p.current = 0;
    int32_t last = -1;
    for (int32_t child = p.nodes[static_cast<size_t>(p.current)].firstChild; child >= 0;
         child = p.nodes[static_cast<size_t>(child)].nextSibling) {
        if (p.nodes[static_cast<size_t>(child)].key == key) return child;
        last = child;
    }
    ProfileNode node;
    node.key = key;
    // This may move the vector, so the links below are set through indexes rather than through a
    // reference taken earlier.
    p.nodes.push_back(node);
    const auto added = static_cast<int32_t>(p.nodes.size() - 1);
    if (last < 0) p.nodes[static_cast<size_t>(p.current)].firstChild = added;
    else p.nodes[static_cast<size_t>(last)].nextSibling = added;
    return added;
}

void WriteLine(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteLine(FILE* file, const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    // Cuts the text to 1021 characters. The line end is written separately, so a cut line still
    // ends properly.
    const int n = std::vsnprintf(line, 1022, format, args);
    va_end(args);
    if (n < 0) line[0] = '\0';
    std::fputs(line, file);
    std::fputc('\n', file);
}

// A key has the kind in its top 4 bits and the id in the lower 28: 0x20000005 is kind 2, id 5. An
// id without a name gives a placeholder, so the table keeps its row.
std::string SectionName(uint32_t key)
{
    const uint32_t kind = key >> 28;
    const uint32_t id = key & 0x0FFFFFFFu;
    if (kind == PROFILE_ENGINE) return std::string("[") + Profiler_EngineSectionName(id) + "]";
    if (kind == PROFILE_CODE) {
        const auto found = g_Profiler.codeNames.find(static_cast<int32_t>(id));
        return found != g_Profiler.codeNames.end() ? found->second : "<?>";
    }
    if (kind == PROFILE_BUILTIN) {
        const char* name = nullptr;
        if (static_cast<int>(id) < FunctionTable_Count()) Function_GetInfo(static_cast<int>(id), &name, nullptr, nullptr, nullptr);
        return name != nullptr ? name : "<?>";
    }
    return "<?>";
}

}  // namespace

const char* Profiler_EngineSectionName(uint32_t id)
{
    return id < PROFILE_ENGINE_SECTION_COUNT ? kEngineSections[id] : "?";
}

// Starts from nothing, so an earlier SetRemote or Pause is forgotten too. With a dump file
// profiling is on at once and no samples are gathered; without one it stays off until
// SetRemote(true).
void Profiler::Init(const std::string& dumpFile, int dumpSeconds)
{
    ProfilerState& p = g_Profiler;
    p = ProfilerState{};
    p.dumping = !dumpFile.empty();
    p.initialised = true;
    p.collectSamples = dumpFile.empty();
    // Zero or less means no timed dumps; the file is then written only when DumpToFile is called
    // directly.
    p.dumpSeconds = dumpSeconds > 0 ? dumpSeconds : 0;
    p.builtinCount = FunctionTable_Count();
    p.codeCount = Code_Count();
    g_ProfilingThisFrame = false;
    g_ProfilerPreviousOverhead = 0;
    NewTree();
    if (p.collectSamples) p.samples.reserve(32768);
    if (p.dumping) {
        p.enabled = true;
        // A bare name goes to the save area, as every file the game writes.
        p.dumpInSaveArea = dumpFile.find('/') == std::string::npos;
        p.dumpFile = p.dumpInSaveArea ? LoadSave_SaveFileName(dumpFile.c_str()) : dumpFile;
    }
}

bool Profiler::Initialised() { return g_Profiler.initialised; }
bool Profiler::Dumping() { return g_Profiler.initialised && g_Profiler.dumping; }
const std::vector<ProfileNode>& Profiler::Nodes() { return g_Profiler.nodes; }
uint32_t Profiler::FrameCount() { return g_Profiler.frameCount; }

void Profiler::BeginFrame()
{
    ProfilerState& p = g_Profiler;
    if (!p.initialised || !p.enabled || p.paused) {
        g_ProfilingThisFrame = false;
        // Forgetting the start keeps the time spent off or paused out of totalReal, because the
        // next profiled frame then has no earlier start to measure from.
        p.frameStart = 0;
        return;
    }
    g_ProfilingThisFrame = true;
    p.inFrame = true;
    g_ProfilerPreviousOverhead = p.overhead;
    p.overhead = 0;
    // Sections left open by the previous frame are dropped, since their start times belong to the
    // overhead count just reset.
    p.stack.clear();
    p.current = 0;
    const uint64_t now = Now();
    // The real total runs from frame start to frame start, waits included; totalFrame covers only
    // BeginFrame to EndFrame.
    if (p.frameStart != 0) p.totalReal += now - p.frameStart;
    p.frameStart = now;
}

// Times the bookkeeping itself and takes it off the clock. An outer Begin from 100 to 103 makes
// the overhead 3 and its start 100; an inner one from 110 to 112 makes them 5 and 107. The inner
// End at 120 gives 120 - 5 - 107 = 8, and the outer one at 130 gives 130 - 5 - 100 = 25.
void Profiler::Begin(uint32_t kind, uint32_t id)
{
    const uint64_t t0 = Now();
    ProfilerState& p = g_Profiler;
    if (!p.initialised) return;
    const int32_t node = FindOrAddChild(kind << 28 | (id & 0x0FFFFFFFu));
    p.current = node;
    // Pushed with start 0 and filled in after the second clock reading, so the cost of the push
    // counts as overhead.
    p.stack.push_back({kind, id, node, 0});
    const uint64_t t1 = Now();
    p.overhead += t1 - t0;
    p.stack.back().start = t1 - p.overhead;
}

// Charges the innermost open section, so calls must be strictly nested. A parent's time includes
// that of its children.
void Profiler::End()
{
    const uint64_t t = Now();
    ProfilerState& p = g_Profiler;
    // An End without its Begin (a section opened before a reset) is dropped.
    if (p.stack.empty()) return;
    const SectionEntry entry = p.stack.back();
    p.stack.pop_back();
    const auto elapsed = static_cast<uint32_t>(t - p.overhead - entry.start);
    if (entry.node >= 0 && static_cast<size_t>(entry.node) < p.nodes.size()) {
        ProfileNode& node = p.nodes[static_cast<size_t>(entry.node)];
        node.calls += 1;
        node.total += elapsed;
        node.frameTime += elapsed;
    }
    // The next Begin must look below the parent again, or below the root when nothing is open.
    p.current = p.stack.empty() ? 0 : p.stack.back().node;
}

void Profiler::BeginStep()
{
    ProfilerState& p = g_Profiler;
    // The step time is measured beside the tree, on the same overhead-corrected clock, so it
    // survives as a figure of its own in samples and totals.
    p.stepStart = Now() - p.overhead;
    p.frameStep = 0;
    Begin(PROFILE_ENGINE, PROFILE_DoAStep);
}

void Profiler::EndStep()
{
    End();
    ProfilerState& p = g_Profiler;
    const uint64_t s = Now() - p.overhead - p.stepStart;
    p.totalStep += s;
    p.frameStep = static_cast<uint32_t>(s);
}

void Profiler::EndFrame()
{
    ProfilerState& p = g_Profiler;
    // Cleared before the check below: a pause in mid-frame turns profiling off, and WriteFrameData
    // would otherwise keep answering 0.
    p.inFrame = false;
    if (!g_ProfilingThisFrame) return;
    ++p.frameCount;
    const uint64_t frameTime = Now() - p.overhead - p.frameStart;
    p.totalFrame += frameTime;
    // A sample is the frame time, the step time and the node count, then three words per node; a
    // tree with just its root adds none.
    if (p.collectSamples) {
        p.samples.push_back(static_cast<uint32_t>(frameTime));
        p.samples.push_back(p.frameStep);
        p.samples.push_back(static_cast<uint32_t>(p.nodes.size()));
        if (p.nodes.size() > 1) {
            for (ProfileNode& node : p.nodes) {
                // The key goes out in decimal form: kind 2 with id 37 becomes 200037.
                p.samples.push_back((node.key >> 28) * 100000 + (node.key & 0x0FFFFFFFu));
                p.samples.push_back(node.frameTime);
                node.frameTime = 0;
                // Two links share one word, sibling high and child low, and -1 shows as 0xFFFF:
                // sibling 5 without a child gives 0x0005FFFF.
                p.samples.push_back(static_cast<uint32_t>(node.nextSibling) << 16 |
                                    (static_cast<uint32_t>(node.firstChild) & 0xFFFFu));
            }
        }
    }
    if (p.dumping && p.dumpSeconds > 0) {
        // By the clock, not by frames: a slow game dumps as often as a fast one.
        const uint64_t now = Now();
        // The first profiled frame only starts the clock, so with 5 seconds set the first dump
        // comes 5000000 microseconds later.
        if (p.lastDump == 0) {
            p.lastDump = now;
        } else if (now - p.lastDump >= static_cast<uint64_t>(p.dumpSeconds) * 1000000u) {
            DumpToFile();
            p.lastDump = now;
        }
    }
}

// Pausing works at once, but resuming waits for the next BeginFrame, so no frame is profiled from
// its middle.
void Profiler::Pause(bool paused)
{
    g_Profiler.paused = paused;
    if (paused) g_ProfilingThisFrame = false;
}

void Profiler::SetRemote(bool on)
{
    // A dump asked for on the command line keeps profiling on.
    g_Profiler.enabled = on || g_Profiler.dumping;
    if (!g_Profiler.enabled) g_ProfilingThisFrame = false;
}

// Leaves the samples and the on/off settings alone. It also empties the section stack, so it
// belongs between frames.
void Profiler::Reset()
{
    ProfilerState& p = g_Profiler;
    p.totalReal = p.totalFrame = p.totalStep = 0;
    p.frameCount = 0;
    NewTree();
}

void Profiler::WriteFrameData(std::vector<uint8_t>& out)
{
    ProfilerState& p = g_Profiler;
    DebugWriter w(out);
    // In mid-frame the tree still has open sections, and the Reset at the end would lose them. A
    // single 0 then stands for the whole reply, as it does when no frame was counted.
    if (!p.initialised || p.inFrame || p.frameCount == 0) {
        w.S32(0);
        return;
    }
    w.S32(static_cast<int32_t>(p.frameCount));
    w.F32(static_cast<float>(static_cast<double>(p.totalFrame) / 1000.0));
    w.F32(static_cast<float>(static_cast<double>(p.totalStep) / 1000.0));
    w.F32(static_cast<float>(static_cast<double>(p.totalReal) / 1000.0));
    w.S32(static_cast<int32_t>(p.nodes.size()));
    if (p.nodes.size() > 1) {
        // The root is written too, so that the child and sibling indexes match the positions in
        // the reply.
        for (const ProfileNode& node : p.nodes) {
            w.U32((node.key >> 28) * 100000 + (node.key & 0x0FFFFFFFu));
            w.U32(static_cast<uint32_t>(node.calls));
            w.U32(static_cast<uint32_t>(node.total));
            w.S32(node.firstChild);
            w.S32(node.nextSibling);
        }
    }
    if (p.collectSamples) {
        // The items run to the end of the reply: their count is its size.
        w.U32(1);
        for (uint32_t item : p.samples) w.U32(item);
        p.samples.clear();
    } else {
        w.U32(0);
    }
    // Each reply covers only the time since the one before. Totals for a dump file start over here
    // as well.
    Reset();
}

// Flattens the tree by key, leaving out the root: 3 calls of 200 in one place and 1 of 50 in
// another become 4 calls and 250. The largest total comes first, and equal ones keep their tree
// order.
std::vector<ProfileTotal> Profiler::MergedTotals()
{
    std::vector<ProfileTotal> merged;
    const std::vector<ProfileNode>& nodes = g_Profiler.nodes;
    for (size_t i = 1; i < nodes.size(); ++i) {
        auto found = std::find_if(merged.begin(), merged.end(), [&](const ProfileTotal& t) { return t.key == nodes[i].key; });
        if (found == merged.end()) {
            merged.push_back({nodes[i].key, nodes[i].calls, nodes[i].total});
        } else {
            found->calls += nodes[i].calls;
            found->total += nodes[i].total;
        }
    }
    std::stable_sort(merged.begin(), merged.end(), [](const ProfileTotal& a, const ProfileTotal& b) { return a.total > b.total; });
    return merged;
}

void Profiler::DumpToFile()
{
    ProfilerState& p = g_Profiler;
    if (!p.initialised || p.dumpFile.empty()) return;
    DebugConsole->Output("Dumping profile data to %s\n", p.dumpFile.c_str());
    if (p.dumpInSaveArea) {
        // A failure here needs no handling of its own, because opening the file then fails and is
        // reported.
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(p.dumpFile).parent_path(), ignored);
    }
    FILE* file = std::fopen(p.dumpFile.c_str(), "w");
    if (file == nullptr) {
        DebugConsole->Output("...FAILED to open file\n");
        return;
    }
    // The names are gathered at the first dump and kept, so code that appears later is listed as
    // "<?>".
    if (!p.codeNamesMade) {
        for (const CCode* code = Code_ListHead(); code != nullptr; code = code->m_next) {
            if (code->m_index >= 0 && code->m_name != nullptr && Code_OfLoadedGame(code)) {
                p.codeNames[code->m_index] = code->m_name;
            }
        }
        p.codeNamesMade = true;
    }
    // Counting at least one frame avoids a division by zero when a dump comes before any frame was
    // finished.
    const double frames = p.frameCount > 0 ? static_cast<double>(p.frameCount) : 1.0;
    const double frameMs = static_cast<double>(p.totalFrame) / 1000.0;
    const double stepMs = static_cast<double>(p.totalStep) / 1000.0;
    const char* platform = kBuildNumber >= 0 && kBuildNumber < static_cast<int>(std::size(kPlatformNames))
                               ? kPlatformNames[kBuildNumber]
                               : "?";
    WriteLine(file, "%s (%s)", Runner_Switches().gameFile.c_str(), platform);
    WriteLine(file, "%-30s %d", "Frame Count:", static_cast<int>(p.frameCount));
    WriteLine(file, "%-30s %d", "Frame total ms:", static_cast<int>(frameMs));
    WriteLine(file, "%-30s %.2f", "Average frame time(ms):", frameMs / frames);
    WriteLine(file, "%-30s %.2f", "Average step time(ms):", stepMs / frames);
    WriteLine(file, "%s", "");
    WriteLine(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const ProfileTotal& t : MergedTotals()) {
        // A total of 30000 over 10 frames and 20 calls prints 3.000 ms per frame, 1.500 ms per
        // call and 2.000 calls per frame.
        const double calls = t.calls > 0 ? static_cast<double>(t.calls) : 1.0;
        WriteLine(file, "%-50s %-12.3f %-12.3f %.3f", SectionName(t.key).c_str(),
                  static_cast<double>(t.total) / frames * 0.001, static_cast<double>(t.total) / calls * 0.001,
                  static_cast<double>(t.calls) / frames);
    }
    std::fclose(file);
}

// Writes no last dump and forgets the file name, so a final DumpToFile has to come before it.
void Profiler::Shutdown()
{
    if (!g_Profiler.initialised) return;
    g_Profiler = ProfilerState{};
    g_ProfilingThisFrame = false;
}
