#pragma once
// The profiler: a call tree of sections per frame (the main loop, the engine's
// step and drawing stages, every code object run, every built-in called),
// with totals per tree node, handed to the debugger in each frame-information
// reply or written to the "-profiledump" file. A node is one distinct path of
// sections from the root; the same section under two parents is two nodes,
// merged only when the dump sums by section. Times are microseconds of
// Timing_Time, less the profiler's own overhead, which Begin measures and
// every open section and the frame subtract.
//
// Off costs one byte test per instrumented place (g_ProfilingThisFrame).

#include <cstdint>
#include <string>
#include <vector>

// Section kinds of a node's key (kind << 28 | id).
inline constexpr uint32_t PROFILE_BUILTIN = 0;  // id: index in the built-in function table
inline constexpr uint32_t PROFILE_CODE = 1;     // id: code index
inline constexpr uint32_t PROFILE_ENGINE = 6;   // id: ProfileEngineSection

enum ProfileEngineSection : uint32_t {
    PROFILE_HandleCollision = 0,
    PROFILE_Collision_Instance = 1,
    PROFILE_Compute_BoundingBox = 2,
    PROFILE_PreciseCollision = 3,
    PROFILE_HandleStep = 4,
    PROFILE_HandleInstanceMovement = 5,
    PROFILE_PhysicsWorldUpdate = 6,
    PROFILE_UpdateActiveLists = 7,
    PROFILE_HandleAlarm = 8,
    PROFILE_HandleMouse = 9,
    PROFILE_HandleOther = 10,
    PROFILE_ParticleSystem_UpdateAll = 11,
    PROFILE_DrawRoom = 12,
    PROFILE_DrawTheRoom = 13,
    PROFILE_GraphicsFlush = 14,
    PROFILE_SpriteDraw = 15,
    PROFILE_SpriteDrawSimple = 16,
    PROFILE_SoundTick = 17,
    PROFILE_ProcessMessages = 18,
    PROFILE_Mainloop_Process = 19,
    PROFILE_RoomSpeedSync = 20,
    PROFILE_DoAStep = 21,
    PROFILE_RoundTrip = 22,
    PROFILE_ProfileCode = 23,
    PROFILE_TickDebugger = 24,
    PROFILE_Start_Frame = 25,
    PROFILE_End_Frame = 26,
};
inline constexpr int PROFILE_ENGINE_SECTION_COUNT = 27;
const char* Profiler_EngineSectionName(uint32_t id);

// Set while this frame is profiled: the one test an instrumented place makes.
extern bool g_ProfilingThisFrame;
// The profiler's overhead in the previous frame (µs), for the frame-rate wait.
extern uint64_t g_ProfilerPreviousOverhead;

struct ProfileNode {
    uint32_t key = 0;
    uint64_t calls = 0;
    uint64_t total = 0;
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    uint32_t frameTime = 0;
};

// A merged line of the dump: a section's calls and time over every node of it.
struct ProfileTotal {
    uint32_t key;
    uint64_t calls;
    uint64_t total;
};

class Profiler {
public:
    // dumpFile empty: profiling only for the debugger (SetRemote); else every
    // dumpSeconds of profiled frames (0: only at exit) the totals go to the
    // file (a bare name in the save area, its folder made when missing).
    static void Init(const std::string& dumpFile, int dumpSeconds);
    static void BeginFrame();
    static void EndFrame();
    static void BeginStep();
    static void EndStep();
    static void Begin(uint32_t kind, uint32_t id);
    static void End();
    static void Pause(bool paused);
    static void SetRemote(bool on);
    // The frame data of a frame-information reply; resets the totals.
    static void WriteFrameData(std::vector<uint8_t>& out);
    static void DumpToFile();
    static void Shutdown();
    static void Reset();

    static bool Initialised();
    static bool Dumping();
    // Sections merged by key and sorted by total time, largest first.
    static std::vector<ProfileTotal> MergedTotals();
    static const std::vector<ProfileNode>& Nodes();
    static uint32_t FrameCount();
};

// Opens a section for its scope when this frame is profiled.
class ProfileScope {
public:
    ProfileScope(uint32_t kind, uint32_t id)
    {
        if (g_ProfilingThisFrame) [[unlikely]] {
            Profiler::Begin(kind, id);
            m_open = true;
        }
    }
    ~ProfileScope()
    {
        if (m_open) Profiler::End();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    bool m_open = false;
};
