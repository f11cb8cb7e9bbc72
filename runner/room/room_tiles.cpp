// The legacy tiles of a live room: one array kept deepest first, edited by
// the tile built-ins and drawn merged with the instances.

#include <algorithm>
#include <cmath>

#include "runner/room/room.h"

namespace {

// Exact match without tolerance: 100.5 does not find a tile at depth 100.
bool AtDepth(const RoomTile& tile, double depth) { return static_cast<double>(tile.depth) == depth; }

// Right and bottom edges are outside; a negative scale covers x + w*s .. x.
bool Contains(const RoomTile& tile, float px, float py)
{
    // A tile at x = 100, 32 wide with xscale -1, has x1 = 68 and covers 68 up to but not including
    // 100. A scale of zero covers nothing.
    const float x1 = tile.x + static_cast<float>(tile.width) * tile.xscale;
    const float y1 = tile.y + static_cast<float>(tile.height) * tile.yscale;
    return std::min(tile.x, x1) <= px && px < std::max(tile.x, x1) && std::min(tile.y, y1) <= py &&
           py < std::max(tile.y, y1);
}

// Survivors keep their order, so a sorted array stays sorted. Replacing an emptied vector gives up
// its storage, which erase alone would keep.
template <typename Drop>
void Compact(std::vector<RoomTile>& tiles, Drop drop)
{
    tiles.erase(std::remove_if(tiles.begin(), tiles.end(), drop), tiles.end());
    if (tiles.empty()) tiles = std::vector<RoomTile>{};
}

}  // namespace

int CRoom::FindTileIndex(int32_t id)
{
    const int count = static_cast<int>(m_tiles.size());
    // The remembered index is only a hint. Sorting and deleting move tiles without updating it, so
    // both its range and the id are checked before it is used.
    if (m_lastFoundTile >= 0 && m_lastFoundTile < count && m_tiles[static_cast<size_t>(m_lastFoundTile)].id == id)
        return m_lastFoundTile;
    for (int i = 0; i < count; ++i) {
        if (m_tiles[static_cast<size_t>(i)].id == id) {
            m_lastFoundTile = i;
            return i;
        }
    }
    return -1;
}

// AddTile and SetTileLayerDepth do not sort, so the deepest-first order returns only with this
// call. The first search looks for a neighbour pair such as 50, 100; without one the array is
// already in order and the sort is skipped.
void CRoom::SortTiles()
{
    const auto deeperLater = [](const RoomTile& a, const RoomTile& b) { return a.depth < b.depth; };
    if (std::adjacent_find(m_tiles.begin(), m_tiles.end(), deeperLater) == m_tiles.end()) return;
    // Stable: tiles of one depth keep their order.
    std::stable_sort(m_tiles.begin(), m_tiles.end(), [](const RoomTile& a, const RoomTile& b) { return a.depth > b.depth; });
}

int CRoom::AddTile(const RoomTile& tile)
{
    if (m_tiles.size() == m_tiles.capacity()) m_tiles.reserve(m_tiles.size() + 10);
    m_tiles.push_back(tile);
    // The id in the passed tile is replaced. With the counter at 10000 the new tile gets 10001.
    m_tiles.back().id = ++g_RoomLastTileId;
    m_lastFoundTile = static_cast<int>(m_tiles.size()) - 1;
    return m_lastFoundTile;
}

void CRoom::DeleteTile(int index)
{
    if (index < 0 || index >= static_cast<int>(m_tiles.size())) return;
    m_tiles.erase(m_tiles.begin() + index);
    if (m_tiles.empty()) m_tiles = std::vector<RoomTile>{};
}

void CRoom::HideTileLayer(double depth)
{
    for (RoomTile& tile : m_tiles) {
        if (AtDepth(tile, depth)) tile.visible = false;
    }
}

void CRoom::ShowTileLayer(double depth)
{
    for (RoomTile& tile : m_tiles) {
        if (AtDepth(tile, depth)) tile.visible = true;
    }
}

void CRoom::ShiftTileLayer(double depth, float dx, float dy)
{
    for (RoomTile& tile : m_tiles) {
        if (!AtDepth(tile, depth)) continue;
        tile.x += dx;
        tile.y += dy;
    }
}

void CRoom::SetTileLayerDepth(double depth, float newDepth)
{
    for (RoomTile& tile : m_tiles) {
        if (AtDepth(tile, depth)) tile.depth = newDepth;
    }
}

int CRoom::FindTileAt(double depth, float px, float py) const
{
    int found = -1;
    double best = 0;
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        const RoomTile& tile = m_tiles[i];
        if (!AtDepth(tile, depth) || !Contains(tile, px, py)) continue;
        const double cx = (tile.x + (tile.x + tile.width * tile.xscale)) / 2.0;
        const double cy = (tile.y + (tile.y + tile.height * tile.yscale)) / 2.0;
        const double d = (cx - px) * (cx - px) + (cy - py) * (cy - py);
        // The tile whose centre is nearest wins, by squared distance. For two 32-wide tiles at x =
        // 0 and x = 16 on the same row, a point at px = 20 is 4 from the first centre and 12 from
        // the second, so the first is taken. On a tie the earlier tile stays.
        if (found < 0 || d < best) {
            found = static_cast<int>(i);
            best = d;
        }
    }
    return found;
}

void CRoom::DeleteTileLayer(double depth)
{
    Compact(m_tiles, [depth](const RoomTile& tile) { return AtDepth(tile, depth); });
}

void CRoom::DeleteTilesAt(double depth, float px, float py)
{
    // Removes every tile of that depth under the point, where FindTileAt picks just one.
    Compact(m_tiles, [&](const RoomTile& tile) { return AtDepth(tile, depth) && Contains(tile, px, py); });
}
