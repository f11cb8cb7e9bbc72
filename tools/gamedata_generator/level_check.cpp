#include "tools/gamedata_generator/level_check.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <set>
#include <thread>
#include <utility>

namespace {

constexpr int kCell = kLayoutCell;
// The hero's mask: 96 x 96 with the origin at (48, 64).
constexpr double kLeft = 48, kRight = 48, kTop = 64, kBottom = 32;
constexpr double kWalk = 4, kSwim = 2, kJump = 10, kStroke = 5, kGravity = 0.4, kWaterGravity = 0.1, kFall = 10;
// The portal's box: 64 x 64 about its position.
constexpr double kPortalHalf = 32;
constexpr int kLongestRun = 600;
// Strokes pressed less often: tried only where the faster ones met water.
constexpr int kSlowStrokes = 25;

bool IsWater(char c) { return c == '~' || c == 'w' || c == 'W' || c == 'M' || c == 'S' || c == 'C' || c == 'Y' || c == 'Q' || c == 'J'; }
bool IsLava(char c) { return c == '^' || c == 'v'; }

std::string Cell(int column, int row) { return "cell (" + std::to_string(column) + ", " + std::to_string(row) + ")"; }

// The layout as the hero meets it: walls, one-way ledges (the fixed
// platforms and the cells a moving platform sweeps), water, lava and the exit.
class Level {
public:
    Level(const std::vector<std::string>& grid) : m_grid(grid)
    {
        m_rows = static_cast<int>(grid.size());
        m_columns = m_rows > 0 ? static_cast<int>(grid[0].size()) : 0;
        m_ledge.assign(grid.size(), std::vector<bool>(static_cast<size_t>(m_columns), false));
        for (int r = 0; r < m_rows; ++r)
            for (int c = 0; c < m_columns; ++c) m_ledge[r][c] = At(c, r) == '=';
    }
    char At(int c, int r) const
    {
        if (r < 0 || r >= m_rows || c < 0 || c >= m_columns) return ' ';
        return m_grid[r][c];
    }
    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    void MarkLedge(int c, int r) { m_ledge[r][c] = true; }

    // The walls (and, while the hero's feet at footY are not below their
    // top, the ledges) that a hero at (x, y) overlaps.
    bool Blocked(double x, double y, double footY) const
    {
        const int c0 = static_cast<int>(std::floor((x - kLeft) / kCell)), c1 = static_cast<int>(std::ceil((x + kRight) / kCell)) - 1;
        const int r0 = static_cast<int>(std::floor((y - kTop) / kCell)), r1 = static_cast<int>(std::ceil((y + kBottom) / kCell)) - 1;
        const double feet = std::round(footY + kBottom - 1);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                if (c < 0 || c >= m_columns) continue;  // nothing holds the hero beyond the room's sides
                if (r < 0 || r >= m_rows) continue;
                if (m_grid[r][c] == '#') return true;
                // A ledge is the upper half of its cell, solid under feet above its top.
                if (m_ledge[r][c] && y - kTop < r * kCell + kCell / 2 && feet <= r * kCell) return true;
            }
        }
        return false;
    }
    bool Touches(double x, double y, bool (*kind)(char)) const
    {
        const int c0 = static_cast<int>(std::floor((x - kLeft) / kCell)), c1 = static_cast<int>(std::ceil((x + kRight) / kCell)) - 1;
        const int r0 = static_cast<int>(std::floor((y - kTop) / kCell)), r1 = static_cast<int>(std::ceil((y + kBottom) / kCell)) - 1;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (kind(At(c, r))) return true;
        return false;
    }

private:
    const std::vector<std::string>& m_grid;
    std::vector<std::vector<bool>> m_ledge;
    int m_rows = 0, m_columns = 0;
};

// One way of playing from a resting place: the direction held, the speed at
// the start, a jump at once, the step the direction is let go, how often
// jump is pressed in water, and the step of a second jump in the air.
struct Play {
    int dir;
    bool running;
    bool jump;
    int release;
    int strokes;
    int second;
};

struct Outcome {
    bool rests = false;  // came to rest on a floor somewhere else
    double x = 0, y = 0;
    bool exit = false;
    bool wet = false;
    uint32_t coins = 0;  // the special coins touched on the way, one bit each
};

class Walker {
public:
    Walker(const Level& level, const HeroReach& reach, double exitX, double exitY,
           std::vector<std::pair<double, double>> coins = {})
        : m_level(level), m_reach(reach), m_exitX(exitX), m_exitY(exitY), m_coins(std::move(coins))
    {
    }

    bool OnGround(double x, double y) const { return m_level.Blocked(x, y + 1, y); }
    bool InWater(double x, double y) const
    {
        return m_level.Touches(x + 1, y + 1, IsWater) || m_level.Touches(x - 1, y - 1, IsWater);
    }
    // The portal and the special coins: 64 x 64 boxes about their positions.
    static bool Meets(double x, double y, double px, double py)
    {
        return x - kLeft < px + kPortalHalf && x + kRight > px - kPortalHalf && y - kTop < py + kPortalHalf &&
               y + kBottom > py - kPortalHalf;
    }
    bool AtExit(double x, double y) const { return Meets(x, y, m_exitX, m_exitY); }

    // A hero let go at (x, y) with nothing held, until it rests.
    Outcome Drop(double x, double y) const { return Run(x, y, Play{0, false, false, 0, 0, 0}, true); }

    Outcome Run(double x, double y, const Play& play, bool drop = false) const
    {
        Outcome out;
        double hsp = play.running ? play.dir * kWalk : 0, vsp = 0;
        int jumps = m_reach.jumps;
        bool wet = false, airborne = drop;
        const int startColumn = static_cast<int>(std::floor(x / kCell));
        for (int t = 0; t < kLongestRun; ++t) {
            const bool water = InWater(x, y);
            const double grav = water ? kWaterGravity : kGravity;
            const double top = water ? kSwim : kWalk;
            if (water) {
                if (!wet) vsp = 2;
                wet = true;
                out.wet = true;
                jumps = m_reach.jumps;
            } else {
                wet = false;
            }
            const int move = t < play.release ? play.dir : 0;
            if (move > 0) hsp += hsp < top ? m_reach.accel : -m_reach.accel;
            else if (move < 0) hsp += hsp > -top ? -m_reach.accel : m_reach.accel;
            else if (hsp > 0) hsp -= m_reach.fric;
            else if (hsp < 0) hsp += m_reach.fric;
            if (std::abs(hsp) < 1e-9) hsp = 0;
            if (vsp < kFall) vsp += grav;
            const bool ground = OnGround(x, y);
            if (ground) jumps = m_reach.jumps;
            else if (jumps == m_reach.jumps && !water) --jumps;
            const bool press = (play.jump && t == 0) || (water && play.strokes > 0 && t % play.strokes == 0) ||
                               (play.second > 0 && t == play.second);
            if (press && jumps > 0) {
                if (!water) --jumps;
                vsp = -(water ? kStroke : kJump);
                const bool deep = m_level.Touches(x + 1, y - 48, IsWater) && m_level.Touches(x - 1, y - 48, IsWater);
                if (water && !deep) vsp = -kJump;
                airborne = true;
            }
            // Sideways, with the step-up over what |dx| + 1 pixels climbs.
            double dx = hsp;
            if (m_level.Blocked(x + dx, y, y)) {
                int lift = 0;
                while (m_level.Blocked(x + dx, y - lift, y) && lift <= std::abs(dx)) ++lift;
                if (m_level.Blocked(x + dx, y - lift, y)) {
                    const double s = dx > 0 ? 1 : -1;
                    for (int n = 0; n <= std::abs(dx) + 1 && !m_level.Blocked(x + s, y, y); ++n) x += s;
                    dx = 0;
                    hsp = 0;
                } else {
                    y -= lift;
                }
            }
            x += dx;
            if (m_level.Blocked(x, y + vsp, y)) {
                const double s = vsp > 0 ? 1 : -1;
                for (int n = 0; n <= std::abs(vsp) + 1 && !m_level.Blocked(x, y + s, y); ++n) y += s;
                vsp = 0;
            }
            y += vsp;
            if (AtExit(x, y)) out.exit = true;
            for (size_t i = 0; i < m_coins.size(); ++i)
                if (Meets(x, y, m_coins[i].first, m_coins[i].second)) out.coins |= 1u << i;
            if (m_level.Touches(x + 1, y + 1, IsLava) || m_level.Touches(x - 1, y - 1, IsLava)) return out;
            if (y > m_level.Rows() * kCell + 96) return out;
            if (!OnGround(x, y)) {
                airborne = true;
                continue;
            }
            const int column = static_cast<int>(std::floor(x / kCell));
            // At rest somewhere new: landed, or walked into the next column.
            if ((airborne && vsp >= 0) || column != startColumn || drop) {
                if (airborne && !drop && column == startColumn && t < 2) continue;
                out.rests = true;
                out.x = x;
                out.y = y;
                return out;
            }
            if (hsp == 0 && t > 0) return out;  // stopped where it began
        }
        return out;
    }

private:
    const Level& m_level;
    HeroReach m_reach;
    double m_exitX, m_exitY;
    std::vector<std::pair<double, double>> m_coins;
};

struct Search {
    bool exit = false;
    uint32_t coins = 0;
    int furthestColumn = -1, furthestRow = -1;
};

// Every resting place the hero reaches from (x, y), column by column and
// floor by floor, until the exit and the coins sought (allCoins) are touched.
Search Explore(const Level& level, const Walker& walker, const HeroReach& reach, double x, double y, uint32_t allCoins)
{
    Search search;
    const Outcome first = walker.Drop(x, y);
    if (first.exit) search.exit = true;
    search.coins |= first.coins;
    if (!first.rests) return search;
    std::set<std::pair<int, int>> seen;
    std::deque<std::pair<double, double>> queue;
    auto visit = [&](double px, double py) {
        const int column = static_cast<int>(std::floor(px / kCell));
        const int feet = static_cast<int>(std::lround((py + kBottom) / kCell));
        if (!seen.insert({column, feet}).second) return;
        if (column > search.furthestColumn) {
            search.furthestColumn = column;
            search.furthestRow = feet - 1;
        }
        queue.emplace_back(px, py);
    };
    visit(first.x, first.y);
    const double runUp = kWalk * kWalk / (2 * reach.accel);
    std::vector<Play> plays;
    for (int dir : {-1, 1}) {
        for (bool running : {false, true}) {
            if (!running) plays.push_back({dir, running, false, kLongestRun, 10, 0});
            for (int release : {kLongestRun, 24, 12}) {
                for (int strokes : {10, kSlowStrokes}) {
                    plays.push_back({dir, running, true, release, strokes, 0});
                    if (reach.jumps > 1) plays.push_back({dir, running, true, release, strokes, 20});
                }
            }
        }
    }
    while (!queue.empty() && !(search.exit && (search.coins & allCoins) == allCoins)) {
        const auto [px, py] = queue.front();
        queue.pop_front();
        const int column = static_cast<int>(std::floor(px / kCell));
        std::vector<double> starts = {px};
        for (double offset : {16.0, 48.0}) starts.push_back(column * kCell + offset);
        for (double sx : starts) {
            if (level.Blocked(sx, py, py) || !walker.OnGround(sx, py)) continue;
            bool wet = false;
            for (const Play& play : plays) {
                if (play.strokes == kSlowStrokes && !wet) continue;
                // Running needs the floor behind for the run-up.
                if (play.running && (level.Blocked(sx - play.dir * runUp, py, py) || !walker.OnGround(sx - play.dir * runUp, py)))
                    continue;
                const Outcome out = walker.Run(sx, py, play);
                if (play.strokes != kSlowStrokes) wet = out.wet;
                search.coins |= out.coins;
                if (out.exit) search.exit = true;
                if (out.rests) visit(out.x, out.y);
            }
        }
    }
    return search;
}

bool Floored(const Level& level, int c, int r)
{
    const char below = level.At(c, r + 1);
    return r + 1 < level.Rows() && (below == '#' || IsWater(below));
}

}  // namespace

HeroReach LevelCheck_Reach(const std::string& roomName)
{
    HeroReach reach;
    static const char* const ice[] = {"room_level11", "room_level12", "room_level13", "room_level14", "room_level15",
                                      "room_level16", "room_level17", "room_level18", "room_level19", "room_level42",
                                      "room_level44", "room_level46", "room_level47"};
    if (std::find(std::begin(ice), std::end(ice), roomName) != std::end(ice)) {
        reach.accel = 0.1;
        reach.fric = 0.02;
    }
    const std::string prefix = "room_level";
    if (roomName.compare(0, prefix.size(), prefix) == 0 && std::atoi(roomName.c_str() + prefix.size()) > 40) reach.jumps = 2;
    return reach;
}

bool LevelCheck_IsCheckedLevel(const std::string& roomName)
{
    const std::string prefix = "room_level";
    if (roomName.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string number = roomName.substr(prefix.size());
    if (number.empty() || number.size() > 2 || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int n = std::atoi(number.c_str());
    return n >= 1 && n <= 49 && n % 10 != 0;
}

std::vector<std::string> LevelCheck_Grid(const std::string& roomName, const std::vector<std::string>& grid,
                                         const HeroReach& reach)
{
    std::vector<std::string> problems;
    auto fail = [&](int c, int r, const std::string& what) { problems.push_back(roomName + ": " + Cell(c, r) + ": " + what); };
    Level level(grid);
    int startC = -1, startR = -1, exitC = -1, exitR = -1;
    std::vector<std::pair<int, int>> checkpoints, coins;
    for (int r = 0; r < level.Rows(); ++r) {
        for (int c = 0; c < level.Columns(); ++c) {
            const char cell = level.At(c, r);
            if (cell == '@') startC = c, startR = r;
            if (cell == 'E') exitC = c, exitR = r;
            if (cell == 'K') checkpoints.emplace_back(c, r);
            if ((cell == '1' || cell == '2' || cell == '3') && coins.size() < 32) coins.emplace_back(c, r);
            // One line for each run of floorless water in a row.
            if (IsWater(cell) && !(IsWater(level.At(c - 1, r)) && !Floored(level, c - 1, r))) {
                if (r + 1 >= level.Rows()) fail(c, r, "the water reaches the room's bottom: the pool has no floor");
                else if (!Floored(level, c, r)) fail(c, r, "the water has no floor beneath it");
            }
            if (cell == '>') {
                // It reverses only at walls: one on each side in its own row,
                // with no other platform between to stop it first.
                int left = c - 1, right = c + 1;
                while (left >= 0 && level.At(left, r) != '#' && level.At(left, r) != '>' && level.At(left, r) != '=') --left;
                while (right < level.Columns() && level.At(right, r) != '#' && level.At(right, r) != '>' && level.At(right, r) != '=')
                    ++right;
                const size_t before = problems.size();
                if (left < 0) fail(c, r, "the moving platform has no wall to its left in its row");
                else if (level.At(left, r) != '#') fail(c, r, "the moving platform meets another platform to its left");
                if (right >= level.Columns()) fail(c, r, "the moving platform has no wall to its right in its row");
                else if (level.At(right, r) != '#') fail(c, r, "the moving platform meets another platform to its right");
                // Where it shuttles it is a ledge the hero can wait for.
                if (problems.size() == before)
                    for (int s = left + 1; s < right; ++s) level.MarkLedge(s, r);
            }
        }
    }
    if (startC < 0) problems.push_back(roomName + ": the layout has no start '@'");
    if (exitC < 0) problems.push_back(roomName + ": the layout has no exit 'E'");
    if (startC < 0 || exitC < 0) return problems;
    std::vector<std::pair<double, double>> coinPlaces;
    for (const auto& [c, r] : coins) coinPlaces.emplace_back(c * kCell, r * kCell);
    const Walker walker(level, reach, exitC * kCell, exitR * kCell, coinPlaces);
    auto reachFrom = [&](int c, int r, const char* from, uint32_t sought) {
        const Search s = Explore(level, walker, reach, c * kCell, r * kCell, sought);
        if (!s.exit) {
            fail(exitC, exitR,
                 std::string("the exit cannot be reached from the ") + from + " at " + Cell(c, r) + " (furthest: " +
                     Cell(s.furthestColumn, s.furthestRow) + ")");
        }
        return s.coins;
    };
    // The special coins count toward the bonus stages and the ending: each within the plain hero's reach.
    const uint32_t all = coins.empty() ? 0 : static_cast<uint32_t>((1ull << coins.size()) - 1);
    const uint32_t touched = reachFrom(startC, startR, "start", all);
    for (size_t i = 0; i < coins.size(); ++i)
        if ((touched & (1u << i)) == 0)
            fail(coins[i].first, coins[i].second, "the special coin cannot be reached from the start");
    // A death takes the costume: the restart at a checkpoint is plain.
    for (const auto& [c, r] : checkpoints) reachFrom(c, r, "checkpoint", 0);
    return problems;
}

std::vector<std::string> LevelCheck_Manifest(const GameManifest& manifest)
{
    // The rooms are walked side by side, a few at a time; the lines come in room order.
    std::vector<const ManifestRoom*> rooms;
    for (const ManifestRoom& room : manifest.rooms)
        if (LevelCheck_IsCheckedLevel(room.name)) rooms.push_back(&room);
    std::vector<std::vector<std::string>> found(rooms.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < rooms.size(); i = next++) {
            const ManifestRoom& room = *rooms[i];
            if (room.layoutGrid.empty()) found[i].push_back(room.name + ": the level has no layout to walk");
            else found[i] = LevelCheck_Grid(room.name, room.layoutGrid, LevelCheck_Reach(room.name));
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    std::vector<std::string> problems;
    for (const auto& lines : found) problems.insert(problems.end(), lines.begin(), lines.end());
    return problems;
}
