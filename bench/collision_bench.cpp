// The collision stage over a room of 1k and 10k instances, scanning the
// collision pairs of objects and with the collision tree, and place_meeting
// over the same rooms. Half of the instances are movers (a collision event
// with walls), the other half walls, all 16 x 16 boxes. The stage is timed
// in three shapes of room:
// - spread: a 64 x 64 patch per instance, so that a few of them touch, and
//   nothing moves;
// - clustered: groups of a hundred instances, each group crowded
//   around its own spot of the same room, so that most instances touch a
//   few others;
// - moving: spread, the movers taking a step of a few pixels before each
//   stage (not timed) and the walls solid, so that every hit moves both
//   back and the stage looks again at what the mover touches;
// - family: spread, every other mover an instance of a child object that
//   inherits the collision event, so the stage walks two pairs of objects;
// - piled: every instance on one heap, so every mover touches every wall
//   (the events themselves grow as the square of the instances).
// Without the collision tree the time should grow about as the instances
// do from 1k to 10k; place_meeting keeps the spread room.
//
// The stage is timed in five windows a room, reported as their median and
// minimum (and spread), and the windows of all the rooms are taken in a
// shuffled order: on a machine shared with other work a window's mean
// moves by half again whenever a burst of that work lands in it, and two
// figures taken one after the other, each in one window, were compared
// under different loads. Compare the medians of 1k and 10k.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "runner/asset/asset_chunks.h"
#include "runner/asset/object_table.h"
#include "runner/asset/sprite.h"
#include "runner/engine/container_loader.h"
#include "runner/object/collision.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/rtree.h"
#include "runner/object/run_commands.h"
#include "runner/room/room.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tools/container_writer/code_chunks.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/object_chunks.h"
#include "tools/container_writer/sprite_chunks.h"

namespace {

constexpr int32_t kMover = 0;
constexpr int32_t kWall = 1;
constexpr int32_t kMoverChild = 2;

enum Shape : int64_t { kSpread = 0, kClustered = 1, kMoving = 2, kFamily = 3, kPiled = 4 };

void LoadGame(bool solidWalls)
{
    ContainerWriter writer;
    Gen8Header header;
    header.bytecodeVersion = 16;
    WriteGen8Chunk(writer, header);
    std::vector<uint32_t> words;
    std::string error;
    if (!Bytecode_Assemble("exit\n", &words, &error)) throw std::runtime_error(error);
    WriteCodeChunk(writer, 16, {Bytecode_CodeRecord("gml_Object_oMover_Collision_1", words)});
    SpriteRecord box;
    box.name = "sBox";
    box.width = box.height = 16;
    box.bboxRight = box.bboxBottom = 15;
    box.frames = {0};
    box.masks = {std::vector<uint8_t>(16 * 16, 1)};
    WriteSprtChunk(writer, false, {box});
    ObjectRecord mover;
    mover.name = "oMover";
    mover.sprite = 0;
    mover.eventLists.resize(13);
    mover.eventLists[ev_collision].push_back(ObjectEventRecord{static_cast<uint32_t>(kWall), {0}});
    ObjectRecord wall;
    wall.name = "oWall";
    wall.sprite = 0;
    wall.solid = solidWalls;
    ObjectRecord child;
    child.name = "oMoverChild";
    child.sprite = 0;
    child.parent = kMover;
    WriteObjtChunk(writer, 16, {mover, wall, child});
    writer.WriteStringPool();
    const std::vector<uint8_t> container = writer.Finish();
    LoadResult r = Runner_ScanHeaders(container.data(), container.size());
    if (r.ok) r = LoadGameData();
    if (!r.ok || !Object_Prepare() || Sprite_Data(0) == nullptr) {
        throw std::runtime_error("the benchmark game did not load: " + r.message);
    }
    Object_Lists_Build();
}

// A square with room for a 64 x 64 patch per instance.
float Side(int count) { return 64.0f * std::sqrt(static_cast<float>(count)); }

// A room of count instances, half movers and half walls, made current.
class BenchRoom {
public:
    BenchRoom(int count, bool tree, Shape shape = kSpread)
    {
        LoadGame(shape == kMoving);
        g_UseCollisionTree = tree;
        Run_Room = &m_room;
        std::uniform_real_distribution<float> at(0.0f, Side(count));
        // A hundred instances a group at every size, so the 10k room is the
        // 1k room's pattern ten times over.
        std::vector<std::pair<float, float>> spots(static_cast<size_t>(std::max(count / 100, 1)));
        for (auto& spot : spots) spot = {at(m_random), at(m_random)};
        std::uniform_int_distribution<size_t> anySpot(0, spots.size() - 1);
        std::normal_distribution<float> around(0.0f, 40.0f);
        for (int i = 0; i < count; ++i) {
            float x = at(m_random), y = at(m_random);
            if (shape == kClustered) {
                const auto& spot = spots[anySpot(m_random)];
                x = spot.first + around(m_random);
                y = spot.second + around(m_random);
            } else if (shape == kPiled) {
                x = static_cast<float>(i % 8);
                y = static_cast<float>(i / 8 % 8);
            }
            const int32_t moverObject = shape == kFamily && i % 4 == 2 ? kMoverChild : kMover;
            CInstance* instance = m_room.CreateInstance(x, y, i % 2 == 0 ? moverObject : kWall);
            if (i % 2 == 0) m_movers.push_back(instance);
        }
    }
    ~BenchRoom()
    {
        Collision_FreeTree();
        m_room.DeleteAllInstances();
        Run_Room = nullptr;
        g_UseCollisionTree = false;
        Object_Lists_Free();
        Object_Free();
        Sprite_Free();
        Runner_UnloadGame();
    }
    BenchRoom(const BenchRoom&) = delete;
    BenchRoom& operator=(const BenchRoom&) = delete;

    // Every mover takes a step of a few pixels, as the motion stage would.
    void MoveMovers()
    {
        std::uniform_real_distribution<float> step(-3.0f, 3.0f);
        for (CInstance* mover : m_movers) {
            mover->m_xprevious = mover->m_x;
            mover->m_yprevious = mover->m_y;
            mover->SetPosition(mover->m_x + step(m_random), mover->m_y + step(m_random));
            Collision_MarkDirty(mover);
        }
    }

    CInstance* Mover(size_t i) const { return m_movers[i % m_movers.size()]; }
    std::mt19937& Random() { return m_random; }

private:
    CRoom m_room;
    std::vector<CInstance*> m_movers;
    std::mt19937 m_random{12345};
};

void BM_CollisionStage(benchmark::State& state)
{
    const auto shape = static_cast<Shape>(state.range(2));
    BenchRoom room(static_cast<int>(state.range(0)), state.range(1) != 0, shape);
    for (auto _ : state) {
        if (shape == kMoving) {
            state.PauseTiming();
            room.MoveMovers();
            state.ResumeTiming();
        }
        HandleCollision();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
double Fastest(const std::vector<double>& windows) { return *std::min_element(windows.begin(), windows.end()); }

BENCHMARK(BM_CollisionStage)
    ->ArgNames({"instances", "tree", "shape"})
    ->ArgsProduct({{1000, 10000}, {0, 1}, {kSpread, kClustered, kMoving, kFamily, kPiled}})
    ->MinTime(0.2)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The tree's own part of the stage and nothing else, over the same layouts
// of 16 x 16 boxes: in the moving room half of the entries are taken out,
// moved a few pixels and put back, and each is searched under its new box;
// in the clustered and piled rooms every entry is searched (in the piled
// one it meets every other). What the tree is prescribed to do for one
// stage, without boxes to compute, queues, pairs or events: a floor under
// the stage with the tree.
struct BenchEntry {
    int id = 0;
    const void* rtreeLeaf = nullptr;
};

void BM_TreeWorkAlone(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const auto shape = static_cast<Shape>(state.range(1));
    std::mt19937 random(12345);
    std::uniform_int_distribution<int32_t> at(0, static_cast<int32_t>(Side(count)));
    std::uniform_int_distribution<int32_t> step(-3, 3);
    RTree<BenchEntry*> tree;
    std::vector<BenchEntry> entries(static_cast<size_t>(count));
    std::vector<RTreeRect> rects(static_cast<size_t>(count));
    std::vector<std::pair<int32_t, int32_t>> spots(static_cast<size_t>(std::max(count / 100, 1)));
    for (auto& spot : spots) spot = {at(random), at(random)};
    std::uniform_int_distribution<size_t> anySpot(0, spots.size() - 1);
    std::normal_distribution<float> around(0.0f, 40.0f);
    for (int i = 0; i < count; ++i) {
        int32_t x = shape == kPiled ? i % 8 : at(random), y = shape == kPiled ? i / 8 % 8 : at(random);
        if (shape == kClustered) {
            const auto& spot = spots[anySpot(random)];
            x = spot.first + static_cast<int32_t>(around(random));
            y = spot.second + static_cast<int32_t>(around(random));
        }
        rects[static_cast<size_t>(i)] = RTreeRect{x, y, x + 15, y + 15};
        entries[static_cast<size_t>(i)].id = i;
        tree.Insert(rects[static_cast<size_t>(i)], &entries[static_cast<size_t>(i)]);
    }
    int64_t met = 0;
    for (auto _ : state) {
        if (shape != kMoving) {
            for (int i = 0; i < count; ++i) {
                met += tree.Search(rects[static_cast<size_t>(i)], [](const BenchEntry*) { return true; });
            }
            continue;
        }
        for (int i = 0; i < count; i += 2) {
            RTreeRect& rect = rects[static_cast<size_t>(i)];
            tree.Remove(rect, &entries[static_cast<size_t>(i)]);
            const int32_t dx = step(random), dy = step(random);
            rect = RTreeRect{rect.minX + dx, rect.minY + dy, rect.maxX + dx, rect.maxY + dy};
            tree.Insert(rect, &entries[static_cast<size_t>(i)]);
            met += tree.Search(rect, [](const BenchEntry*) { return true; });
        }
    }
    benchmark::DoNotOptimize(met);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TreeWorkAlone)
    ->ArgNames({"instances", "shape"})
    ->Args({10000, kClustered})
    ->Args({10000, kMoving})
    ->Args({10000, kPiled})
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_PlaceMeeting(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    BenchRoom room(count, state.range(1) != 0);
    std::uniform_real_distribution<float> at(0.0f, Side(count));
    size_t i = 0;
    int64_t met = 0;
    for (auto _ : state) {
        CInstance* self = room.Mover(i++);
        met += Command_PlaceMeeting(self, kWall, at(room.Random()), at(room.Random())) ? 1 : 0;
    }
    benchmark::DoNotOptimize(met);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlaceMeeting)
    ->ArgNames({"instances", "tree"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1});

}  // namespace

// The windows are shuffled unless the command line says otherwise (a later
// --benchmark_enable_random_interleaving=false wins).
int main(int argc, char** argv)
{
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
