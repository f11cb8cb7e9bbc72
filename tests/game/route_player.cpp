#include "tests/game/key_codes.h"
#include "tests/game/route_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "game/link/game_code.h"
#include "runner/input/input_state.h"
#include "runner/object/instance.h"

namespace {

namespace object = game_assets::object;
using game::Global;
using game::Instance;

constexpr int kRouteCell = 64;
// The hero's mask about its position: 48 to each side, 64 up, 31 down.
constexpr double kHalfWidth = 48, kBelow = 32;
// The hero and an enemy meet nearer than this, centre to centre.
constexpr double kMeet = 80;
// A pit the running jump clears: four cells; a wall it climbs: two cells.
constexpr int kWidestJump = 4;
// The enemies that walk the floors, and those with the one that swims.
constexpr int kWalkers[] = {object::oInimigoComum, object::oInimigoEsperto, object::oInimigoPersegue};
constexpr int kInTheWay[] = {object::oInimigoComum, object::oInimigoEsperto, object::oInimigoPersegue,
                             object::oInimigoMarinhoComum};
// The costume pickups (48 square about their position).
constexpr int kCostumes[] = {object::oPowerUp, object::oPowerUp2, object::oPowerUp3, object::oPowerUp4};
constexpr double kCostumeHalf = 24;

}  // namespace

RoutePlayer::RoutePlayer(std::function<void()> step, std::function<std::vector<CInstance*>(int)> instances,
                         Costumes costumes)
    : m_step(std::move(step)), m_instances(std::move(instances)), m_costumes(costumes)
{
}

RoutePlayer::~RoutePlayer()
{
    for (uint32_t key = 0; key < 256; ++key)
        if (m_held[key]) IO_OnKeyUp(key);
}

void RoutePlayer::Press(uint32_t key)
{
    if (!m_held[key]) IO_OnKeyDown(key, false);
    m_held[key] = true;
}

void RoutePlayer::Release(uint32_t key)
{
    if (m_held[key]) IO_OnKeyUp(key);
    m_held[key] = false;
}

// The room as drawn: walls and ledges stretched along their runs, water and lava cells.
void RoutePlayer::Survey()
{
    double width = 0, height = 0;
    const int kinds[] = {object::oWall, object::oPlataforma, object::oWater, object::oLava};
    for (int kind : kinds)
        for (CInstance* i : m_instances(kind)) {
            width = std::max(width, static_cast<double>(i->m_x) + kRouteCell * std::max(1.0f, i->m_imageXScale));
            height = std::max(height, static_cast<double>(i->m_y) + kRouteCell);
        }
    m_columns = static_cast<int>(std::ceil(width / kRouteCell));
    m_rows = static_cast<int>(std::ceil(height / kRouteCell));
    m_cells.assign(static_cast<size_t>(m_rows), std::vector<Cell>(static_cast<size_t>(m_columns)));
    for (int kind : kinds) {
        for (CInstance* i : m_instances(kind)) {
            const int c0 = static_cast<int>(i->m_x) / kRouteCell, r = static_cast<int>(i->m_y) / kRouteCell;
            const int run = std::max(1, static_cast<int>(std::lround(i->m_imageXScale)));
            for (int c = c0; c < c0 + run && c < m_columns; ++c) {
                Cell& cell = m_cells[r][c];
                if (kind == object::oWall) cell.wall = true;
                if (kind == object::oPlataforma) cell.ledge = true;
                if (kind == object::oWater) cell.water = true;
                if (kind == object::oLava) cell.lava = true;
            }
        }
    }
}

const RoutePlayer::Cell& RoutePlayer::At(int column, int row) const
{
    static const Cell kEmpty;
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) return kEmpty;
    return m_cells[row][column];
}

bool RoutePlayer::Floor(int column, int row) const { return At(column, row).wall || At(column, row).ledge; }

void RoutePlayer::JumpNow(bool edge)
{
    // A fresh press: the key comes up for a frame first when it is down.
    if (m_held[kSpace]) return;
    // A costume refused: no jump that would take one, but the one over a pit's edge.
    if (!edge && m_costumes == Costumes::Refuse && m_hero != nullptr &&
        JumpTakesCostume(m_hero, game::GetOn(m_hero, Instance::hsp).Real()))
        return;
    Press(kSpace);
    m_edgeJump = edge;
}

// A moving platform in the pit whose near edge is at edgeX, level with the ground.
CInstance* RoutePlayer::FerryAhead(double, int feetRow, double edgeX) const
{
    for (CInstance* p : m_instances(object::oPlataformaMovelHorizontal)) {
        if (std::lround(p->m_y) != feetRow * kRouteCell) continue;
        int c = static_cast<int>(edgeX) / kRouteCell;
        int end = c;
        while (end < m_columns && !At(end, feetRow).wall) ++end;
        if (p->m_x >= edgeX - 1 && p->m_x + kRouteCell <= end * kRouteCell + 1) return p;
    }
    return nullptr;
}

// Right let go, and left held while the hero still runs faster than 1 (left
// brakes harder than letting go does, on ice much harder).
void RoutePlayer::Brake(double hsp)
{
    Release(kRight);
    if (hsp > 1) {
        Press(kLeft);
        m_braking = true;
    }
}

// How far a running jump carries the hero as it is now (its jump, its
// gravity, its top speed: a power-up changes them all): the width it covers
// coming back down to its take-off height, with a little to spare.
double RoutePlayer::Carry(CInstance* hero) const
{
    const double jump = game::GetOn(hero, Instance::jumpSpeed).Real();
    const double gravity = game::GetOn(hero, Instance::grav).Real();
    const double speed = std::max(std::abs(game::GetOn(hero, Instance::hsp).Real()),
                                  game::GetOn(hero, Instance::moveSpeed).Real());
    if (gravity <= 0) return 0;
    return 0.95 * 2 * jump / gravity * speed;
}

// Coming down onto a floor where an enemy will be just ahead of the landing,
// coming the other way or standing: too near to jump it once down, and not
// under the hero as it comes down on it (which is a stomp). Braking lands the
// hero short with room to jump it (never over a pit: the floor must be under
// the hero already).
bool RoutePlayer::EaseOffLanding(double x, double feet, double hsp, double vsp, double gravity) const
{
    const int column = static_cast<int>(x / kRouteCell);
    int row = static_cast<int>(std::ceil((feet - 1) / kRouteCell));
    while (row < m_rows && !Floor(column, row)) ++row;
    if (row >= m_rows || gravity <= 0) return false;
    // Frames until the feet come down to a height over the floor.
    const auto framesTo = [&](double height) {
        const double drop = std::max(0.0, row * kRouteCell - height - feet);
        return (-vsp + std::sqrt(vsp * vsp + 2 * gravity * drop)) / gravity;
    };
    // An enemy is stomped when the hero meets it still half its height above it.
    const double landing = framesTo(0), stomp = framesTo(kRouteCell / 2);
    for (int kind : kWalkers) {
        for (CInstance* e : m_instances(kind)) {
            if (e->m_x <= x || std::abs(e->m_y + kBelow - row * kRouteCell) > 40) continue;
            if (!game::GetOn(e, Instance::vivo).IsTrue()) continue;
            double speed = game::GetOn(e, Instance::hsp).Real();
            // A chaser wakes as the hero comes near and runs at it.
            if (kind == object::oInimigoPersegue) speed = std::min(speed, -2.0);
            const auto gap = [&](double frames) { return (e->m_x + speed * frames) - (x + hsp * frames); };
            if (gap(stomp) < kMeet) continue;
            if (gap(landing) < 150) return true;
        }
    }
    return false;
}

// Whether a jump begun now, right held, brings the hero's mask over the
// item's (a square of half side half about its position, grown by slack) on
// its way up or down: the jump's arc traced frame by frame, cut short by a
// wall overhead.
bool RoutePlayer::JumpTakes(CInstance* hero, const CInstance* item, double hsp, double half, double slack) const
{
    const double gravity = game::GetOn(hero, Instance::grav).Real();
    const double top = game::GetOn(hero, Instance::moveSpeed).Real();
    const double accel = std::max(0.05, game::GetOn(hero, Instance::accel).Real());
    if (gravity <= 0) return false;
    double px = hero->m_x, py = hero->m_y, v = -game::GetOn(hero, Instance::jumpSpeed).Real(), h = std::max(0.0, hsp);
    for (int frame = 0; frame < 200 && py <= hero->m_y; ++frame) {
        py += v;
        v += gravity;
        h = std::min(top, h + accel);
        px += h;
        if (v < 0 && At(static_cast<int>(px / kRouteCell), static_cast<int>(std::floor((py - 64) / kRouteCell))).wall) return false;
        if (std::abs(px - item->m_x) < kHalfWidth + half + 2 * slack && py - 64 < item->m_y + half + slack &&
            py + kBelow > item->m_y - half - slack)
            return true;
    }
    return false;
}

// A jump begun now takes a costume still lying there: traced with room to spare.
bool RoutePlayer::JumpTakesCostume(CInstance* hero, double hsp) const
{
    for (int kind : kCostumes)
        for (CInstance* costume : m_instances(kind))
            if (costume->m_spriteIndex >= 0 && JumpTakes(hero, costume, hsp, kCostumeHalf, 10)) return true;
    return false;
}

// A special coin left behind within reach of a jump, on this same floor with
// no pit and no enemy between: walk back under it and jump straight up. True
// while that takes the keys.
bool RoutePlayer::GoBackForCoin(CInstance* hero, bool grounded)
{
    const double x = hero->m_x, y = hero->m_y;
    const double jump = game::GetOn(hero, Instance::jumpSpeed).Real();
    const double gravity = game::GetOn(hero, Instance::grav).Real();
    const double reach = gravity > 0 ? jump * jump / (2 * gravity) + 64 + 20 : 0;
    const int feetRow = static_cast<int>(std::lround((y + kBelow) / kRouteCell));
    CInstance* coin = nullptr;
    for (int kind : {object::oMoedaEspecialPrimeira, object::oMoedaEspecialSegunda, object::oMoedaEspecialTerceira})
        for (CInstance* c : m_instances(kind)) {
            if (c->m_spriteIndex < 0) continue;
            if (m_backFor >= 0 ? c->m_id == m_backFor : true) {
                if (m_backFor >= 0) coin = c;
                else if (grounded && c->m_x - x < -30 && c->m_x - x > -700 && c->m_y < y + 16 && c->m_y - 32 > y - reach &&
                         m_coinTries[c->m_id] < 3) {
                    // The floor runs on under the hero's path back.
                    bool clear = true;
                    for (int col = static_cast<int>((c->m_x - kHalfWidth) / kRouteCell); col <= static_cast<int>(x / kRouteCell); ++col)
                        if (!Floor(col, feetRow) || At(col, feetRow - 1).wall) clear = false;
                    if (clear) coin = c;
                }
            }
        }
    if (coin == nullptr) {
        m_backFor = -1;
        return false;
    }
    if (m_backFor != coin->m_id) {
        m_backFor = coin->m_id;
        m_backFrames = 0;
    }
    if (++m_backFrames > 600) {
        m_coinTries[coin->m_id] = 3;
        m_backFor = -1;
        return false;
    }
    const double hsp = game::GetOn(hero, Instance::hsp).Real();
    const double dx = coin->m_x - x;
    Release(kRight);
    if (!grounded) return true;
    if (m_held[kSpace]) {
        Release(kSpace);
        return true;
    }
    // Standing over the coin, on a ledge: off its nearer end, to drop past the coin.
    if (coin->m_y - 32 >= y + kBelow - 1) {
        int left = static_cast<int>(x / kRouteCell), right = left;
        while (left > 0 && Floor(left - 1, feetRow)) --left;
        while (right < m_columns && Floor(right, feetRow)) ++right;
        if (x - left * kRouteCell < right * kRouteCell - x) {
            Press(kLeft);
            m_braking = true;
        } else {
            Press(kRight);
        }
        return true;
    }
    // Enemies on the way back are jumped as on the way on: the one ahead on or over, one closing in landed on.
    const double heading = dx < 0 ? -1 : 1;
    for (int kind : kInTheWay)
        for (CInstance* e : m_instances(kind)) {
            const double ahead = (e->m_x - x) * heading;
            if (game::GetOn(e, Instance::vivo).IsTrue() && ahead > -90 && ahead < 120 && std::abs(e->m_y - (y - 16)) < 80) {
                JumpNow();
                return true;
            }
        }
    if (std::abs(dx) < 16 && std::abs(hsp) < 0.5) {
        ++m_coinTries[coin->m_id];
        if (m_coinTries[coin->m_id] >= 3) m_backFor = -1;
        JumpNow();
    } else {
        // Quick while far, slowing to a stop under it.
        const double wanted = std::clamp(dx / 12, -3.5, 3.5);
        if (hsp > wanted + 0.3) {
            Press(kLeft);
            m_braking = true;
        } else if (hsp < wanted - 0.3) {
            Press(kRight);
        }
    }
    return true;
}

void RoutePlayer::Decide(CInstance* hero)
{
    const double x = hero->m_x, y = hero->m_y;
    const double hsp = game::GetOn(hero, Instance::hsp).Real();
    const double vsp = game::GetOn(hero, Instance::vsp).Real();
    const bool swimming = game::GetGlobal(Global::swim).IsTrue();
    const double feet = y + kBelow;
    const int feetRow = static_cast<int>(std::lround(feet / kRouteCell));
    const bool grounded = std::abs(vsp) < 1e-6 && std::abs(feet - feetRow * kRouteCell) < 1.5 &&
                          (Floor(static_cast<int>((x - kHalfWidth) / kRouteCell), feetRow) ||
                           Floor(static_cast<int>((x + kHalfWidth - 1) / kRouteCell), feetRow) ||
                           Floor(static_cast<int>(x / kRouteCell), feetRow));

    // Back under a special coin left behind.
    if (!swimming && m_ferry == Ferry::None && m_letCome < 0 && GoBackForCoin(hero, grounded)) return;

    // Jump stays held through the air, so that a rise is never cut short (nor
    // a stomp's bounce); it comes up on landing, ready for a fresh press.
    if (grounded && !swimming && m_held[kSpace]) {
        Release(kSpace);
        Press(kRight);
        return;
    }

    // Riding a ferry: stand still until it meets the far side.
    if (m_ferry != Ferry::None) {
        if (m_platform == nullptr || !m_platform->IsLive()) m_ferry = Ferry::None;
        else if (m_ferry == Ferry::Waiting) {
            Release(kRight);
            if (m_platform->m_x <= m_pitLeft + 3) m_ferry = Ferry::Boarding;
            return;
        } else if (m_ferry == Ferry::Boarding) {
            Press(kRight);
            if (x >= m_platform->m_x + 36) {
                Release(kRight);
                m_ferry = Ferry::Riding;
            }
            return;
        } else {
            Release(kRight);
            if (m_platform->m_x + kRouteCell >= m_pitRight - 3) {
                m_ferry = Ferry::None;
                Press(kRight);
            }
            return;
        }
    }
    // Letting an enemy come, with a pit behind it: stand, and jump straight up
    // as it walks in, to come down on it.
    if (m_letCome >= 0) {
        CInstance* enemy = nullptr;
        for (int kind : kWalkers)
            for (CInstance* e : m_instances(kind))
                if (e->m_id == m_letCome) enemy = e;
        const bool gone = enemy == nullptr || !game::GetOn(enemy, Instance::vivo).IsTrue();
        const double ahead = gone ? 0 : enemy->m_x - x;
        const bool away = !gone && game::GetOn(enemy, Instance::hsp).Real() > 0;
        // It ends on the ground: a jump straight up comes down where it began.
        if (grounded && (gone || ahead < -80 || ++m_letComeFrames > 300 || away)) {
            m_letCome = -1;
        } else {
            Brake(hsp);
            // Soon enough that the hero is above it when they meet, however fast it still goes.
            if (grounded && ahead < 100 + 6 * std::max(0.0, hsp)) JumpNow();
            return;
        }
    }
    const double gravity = game::GetOn(hero, Instance::grav).Real();
    if (!grounded && !swimming && vsp > 0 && EaseOffLanding(x, feet, hsp, vsp, gravity)) {
        Brake(hsp);
    } else {
        Press(kRight);
    }

    if (swimming) {
        if (++m_sinceStroke >= 12) {
            m_sinceStroke = 0;
            Release(kSpace);
        } else if (m_sinceStroke == 1) {
            JumpNow();
        }
        return;
    }
    m_sinceStroke = 0;
    if (grounded) m_takeoffFeet = feet;
    // A stomp throws the hero up in mid-air: its speed turns upward at once.
    if (grounded) m_bounced = false;
    else if (m_wasAirborne && vsp < m_lastVsp - 3) m_bounced = true;
    m_lastVsp = vsp;
    m_wasAirborne = !grounded;
    const double carry = Carry(hero);
    if (!grounded && (m_bounced || !m_edgeJump) && vsp < 0 && m_held[kSpace]) {
        // Rising toward a pit it cannot clear from here, on a jump that was not
        // the pit's own (one over an enemy, or a stomp's bounce): let go of
        // jump, come down before the edge and jump it from there.
        const int row = static_cast<int>(std::lround(m_takeoffFeet / kRouteCell));
        const int column = static_cast<int>(x / kRouteCell);
        if (Floor(column, row)) {
            int edge = column;
            while (edge < m_columns && edge < column + 6 && Floor(edge, row)) ++edge;
            int far = edge;
            while (far < m_columns && far < edge + 12 && !Floor(far, row)) ++far;
            if (edge < column + 6 && edge * kRouteCell - x > 40 && far * kRouteCell - x > carry) Release(kSpace);
        }
    }
    if (!grounded) {
        // Come back down to the take-off height over a pit with a jump left
        // (the double jump, or the bee's flaps): jump again; over lava, well
        // before it, for the lava is met at the height of the ground.
        if (vsp > 0 && game::GetOn(hero, Instance::jumps).Real() > 0.5) {
            const int below = static_cast<int>(std::floor((y + kBelow) / kRouteCell));
            bool lava = false;
            for (double side : {x - kHalfWidth, x + kHalfWidth - 1})
                if (At(static_cast<int>(side / kRouteCell), below + 1).lava || At(static_cast<int>(side / kRouteCell), below).lava) lava = true;
            bool danger = true;
            for (int r = below; r <= below + 1; ++r)
                for (double side : {x - kHalfWidth, x, x + kHalfWidth - 1})
                    if (Floor(static_cast<int>(side / kRouteCell), r)) danger = false;
            if (lava) danger = true;
            if (danger && feet >= m_takeoffFeet - (lava ? 60 : 4)) {
                if (m_held[kSpace]) Release(kSpace);
                else JumpNow();
            }
        }
        return;
    }

    // What lies ahead on the hero's floor: where it ends, and what rises from it.
    const int column = static_cast<int>(x / kRouteCell);
    double edgeX = -1, wallX = -1;
    int wallHeight = 0;
    for (int c = column; c < std::min(m_columns, column + 8); ++c) {
        if (At(c, feetRow - 1).wall || At(c, feetRow - 2).wall) {
            wallX = c * kRouteCell;
            while (At(c, feetRow - 1 - wallHeight).wall) ++wallHeight;
            break;
        }
        if (!Floor(c, feetRow)) {
            edgeX = c * kRouteCell;
            break;
        }
    }
    if (edgeX >= 0) {
        int width = 0;
        while (width < 12 && !Floor(static_cast<int>(edgeX / kRouteCell) + width, feetRow)) ++width;
        bool pool = At(static_cast<int>(edgeX / kRouteCell), feetRow).water;
        if (CInstance* ferry = FerryAhead(x, feetRow, edgeX); ferry != nullptr && width > kWidestJump) {
            if (x + kHalfWidth >= edgeX - 24) {
                m_ferry = Ferry::Waiting;
                m_platform = ferry;
                m_pitLeft = edgeX;
                m_pitRight = edgeX + width * kRouteCell;
                Release(kRight);
            }
            return;
        }
        // A pit or a narrow pool is jumped from its very edge, lava before the hero leans over it; a wide pool is swum.
        const bool lava = At(static_cast<int>(edgeX / kRouteCell), feetRow).lava;
        if (lava) {
            if (x + kHalfWidth + 2 * hsp >= edgeX - 2) JumpNow(true);
        } else if (!(pool && width > 3) && x + hsp >= edgeX + 30) {
            JumpNow(true);
        }
    }
    if (wallX >= 0 && wallHeight <= 2) {
        const double gap = wallX - (x + kHalfWidth);
        if (gap <= (wallHeight > 1 ? 90 : 40)) JumpNow();
    }
    // A jump begun here comes down in the pit ahead: it starts within the
    // jump's carry (and the hero's width) of the edge and ends short of the far side.
    bool pitNear = false;
    if (edgeX >= 0) {
        int far = static_cast<int>(edgeX / kRouteCell);
        while (far < m_columns && far < edgeX / kRouteCell + 12 && !Floor(far, feetRow)) ++far;
        pitNear = edgeX - x < carry + 70 && x + carry - 30 < far * kRouteCell;
    }
    // The way the hero needs to stop, braking, while an enemy walks 2 a frame toward it.
    const double accel = std::max(0.05, game::GetOn(hero, Instance::accel).Real());
    const double stopping = std::max(0.0, hsp) * (std::max(0.0, hsp) / 2 + 2) / accel;
    // Enemies in the way are jumped on or over; special coins above are jumped for.
    for (int kind : kInTheWay) {
        for (CInstance* e : m_instances(kind)) {
            const double ahead = e->m_x - x;
            // Not when a pit comes first: its jump at the edge is the one that must not be spent,
            // unless a jump begun here clears the pit as well.
            const bool pitFirst = pitNear && ahead > 30;
            if (ahead > 0 && ahead < 120 && !pitFirst && std::abs(e->m_y - (y - 16)) < 80) JumpNow();
            // With the pit first, one coming this way is let come (seen from as far as the hero needs to stop).
            const bool coming = game::GetOn(e, Instance::hsp).Real() < 0 || kind == object::oInimigoPersegue;
            if (pitFirst && ahead < 130 + stopping && e->m_x < edgeX && std::abs(e->m_y - y) < 8 && coming &&
                game::GetOn(e, Instance::vivo).IsTrue()) {
                m_letCome = e->m_id;
                m_letComeFrames = 0;
                Release(kRight);
                return;
            }
            // One closing in from behind is landed on: it runs in under the jump.
            if (ahead <= 0 && ahead > -90 && !pitNear && std::abs(e->m_y - (y - 16)) < 80) JumpNow();
        }
    }
    // Coin 64 square about its position; a margin for what the trace leaves out.
    for (int kind : {object::oMoedaEspecialPrimeira, object::oMoedaEspecialSegunda, object::oMoedaEspecialTerceira}) {
        for (CInstance* coin : m_instances(kind)) {
            const double ahead = coin->m_x - x;
            if (ahead > -40 && ahead < 400 && coin->m_y < y && coin->m_spriteIndex >= 0 && !pitNear &&
                JumpTakes(hero, coin, hsp, 32, -6))
                JumpNow();
        }
    }
    if (m_costumes == Costumes::Take) {
        for (int kind : kCostumes) {
            for (CInstance* costume : m_instances(kind)) {
                const double ahead = costume->m_x - x;
                if (ahead > -40 && ahead < 400 && costume->m_y < y && costume->m_spriteIndex >= 0 && !pitNear &&
                    JumpTakes(hero, costume, hsp, kCostumeHalf, -4))
                    JumpNow();
            }
        }
    }
    // Pressed against something the plan did not foresee: jump.
    if (std::abs(x - m_lastX) < 0.01) {
        if (++m_stuckFrames > 30) {
            JumpNow();
            m_stuckFrames = 0;
        }
    } else {
        m_stuckFrames = 0;
    }
}

bool RoutePlayer::PlayToExit(int frameLimit)
{
    Survey();
    const int startDeaths = static_cast<int>(game::GetGlobal(Global::mortes).Real());
    const std::string startCostume = game::GetGlobal(Global::playerPoweredUp).Text();
    for (m_frames = 0; m_frames < frameLimit; ++m_frames) {
        std::vector<CInstance*> heroes = m_instances(object::oPlayer);
        if (heroes.empty()) {
            m_failure = "no hero in the room";
            return false;
        }
        CInstance* hero = heroes.front();
        if (game::GetGlobal(Global::ganhou).IsTrue()) return true;
        if (game::GetGlobal(Global::perdeu).IsTrue() || game::GetGlobal(Global::mortes).Real() > startDeaths) {
            m_failure = "the hero died at (" + std::to_string(hero->m_x) + ", " + std::to_string(hero->m_y) + ")";
            return false;
        }
        if (m_costumes == Costumes::Refuse && game::GetGlobal(Global::playerPoweredUp).Text() != startCostume) {
            m_failure = "the hero took the costume " + game::GetGlobal(Global::playerPoweredUp).Text() + " at (" +
                std::to_string(hero->m_x) + ", " + std::to_string(hero->m_y) + ")";
            return false;
        }
        m_braking = false;
        m_hero = hero;
        Decide(hero);
        if (!m_braking) Release(kLeft);
        if (std::getenv("ZB_ROUTE_TRACE") != nullptr && m_frames >= std::atoi(std::getenv("ZB_ROUTE_TRACE"))) {
            std::fprintf(stderr, "route %d x %.1f y %.1f hsp %.2f vsp %.2f lives %.0f keys R%d J%d", m_frames, hero->m_x, hero->m_y,
                         game::GetOn(hero, Instance::hsp).Real(), game::GetOn(hero, Instance::vsp).Real(),
                         game::GetOn(hero, Instance::vidas).Real(), m_held[kRight], m_held[kSpace]);
            for (int kind : kWalkers)
                for (CInstance* e : m_instances(kind))
                    if (std::abs(e->m_x - hero->m_x) < 300) std::fprintf(stderr, " enemy%d %.0f,%.0f", kind, e->m_x, e->m_y);
            for (int kind : {object::oMoedaEspecialPrimeira, object::oMoedaEspecialSegunda, object::oMoedaEspecialTerceira})
                for (CInstance* c : m_instances(kind))
                    if (std::abs(c->m_x - hero->m_x) < 300)
                        std::fprintf(stderr, " coin%d %.0f,%.0f sprite %d back %d", kind, c->m_x, c->m_y, c->m_spriteIndex, m_backFor);
            std::fprintf(stderr, "\n");
        }
        m_lastX = hero->m_x;
        m_step();
    }
    std::vector<CInstance*> heroes = m_instances(object::oPlayer);
    m_failure = "the frames ran out";
    if (!heroes.empty())
        m_failure += " with the hero at (" + std::to_string(heroes.front()->m_x) + ", " + std::to_string(heroes.front()->m_y) + ")";
    return false;
}
