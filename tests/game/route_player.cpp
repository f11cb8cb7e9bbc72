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

constexpr int kCell = 64;
constexpr uint32_t kRight = 39, kSpace = 32;
// The hero's mask about its position: 48 to each side, 64 up, 31 down.
constexpr double kHalfWidth = 48, kBelow = 32;
// A pit the running jump clears: four cells; a wall it climbs: two cells.
constexpr int kWidestJump = 4;

}  // namespace

RoutePlayer::RoutePlayer(std::function<void()> step, std::function<std::vector<CInstance*>(int)> instances)
    : m_step(std::move(step)), m_instances(std::move(instances))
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
            width = std::max(width, static_cast<double>(i->m_x) + kCell * std::max(1.0f, i->m_imageXScale));
            height = std::max(height, static_cast<double>(i->m_y) + kCell);
        }
    m_columns = static_cast<int>(std::ceil(width / kCell));
    m_rows = static_cast<int>(std::ceil(height / kCell));
    m_cells.assign(static_cast<size_t>(m_rows), std::vector<Cell>(static_cast<size_t>(m_columns)));
    for (int kind : kinds) {
        for (CInstance* i : m_instances(kind)) {
            const int c0 = static_cast<int>(i->m_x) / kCell, r = static_cast<int>(i->m_y) / kCell;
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
    Press(kSpace);
    m_edgeJump = edge;
}

// A moving platform in the pit whose near edge is at edgeX, level with the ground.
CInstance* RoutePlayer::FerryAhead(double, int feetRow, double edgeX) const
{
    for (CInstance* p : m_instances(object::oPlataformaMovelHorizontal)) {
        if (std::lround(p->m_y) != feetRow * kCell) continue;
        int c = static_cast<int>(edgeX) / kCell;
        int end = c;
        while (end < m_columns && !At(end, feetRow).wall) ++end;
        if (p->m_x >= edgeX - 1 && p->m_x + kCell <= end * kCell + 1) return p;
    }
    return nullptr;
}

// The hero's fall followed ahead, with the keys as they are, against each
// land enemy's walk (a chaser turns toward the hero once it is near): true
// when the hero would meet one from the side before the ground, or land so
// close to one closing in that a jump from there comes too late.
bool RoutePlayer::EnemyMetOnLanding(CInstance* hero) const
{
    // Boxes: the hero's 48 to each side, 64 up, 32 down; an enemy's 32 about its centre.
    constexpr double kReach = kHalfWidth + 32, kStomp = 32, kChaseStart = 192;
    const double grav = game::GetOn(hero, Instance::grav).Real();
    const double hsp = game::GetOn(hero, Instance::hsp).Real();
    for (int kind : {object::oInimigoComum, object::oInimigoEsperto, object::oInimigoPersegue}) {
        for (CInstance* e : m_instances(kind)) {
            if (e->m_spriteIndex < 0 || std::abs(e->m_x - hero->m_x) > 600) continue;
            const bool chaser = game::GetOn(e, Instance::chaser).IsTrue();
            double x = hero->m_x, y = hero->m_y, vsp = game::GetOn(hero, Instance::vsp).Real();
            double ex = e->m_x, evx = game::GetOn(e, Instance::hsp).Real();
            const double ey = e->m_y;
            for (int t = 0; t < 120; ++t) {
                const double feet = y + kBelow;
                vsp = std::min(vsp + grav, 10.0);
                x += hsp;
                y += vsp;
                if (chaser && (evx != 0 || std::abs(x - ex) - kReach < kChaseStart)) evx = x > ex ? 2 : -2;
                ex += evx;
                if (std::abs(x - ex) < kReach && y + kBelow > ey - 32 && y - 64 < ey + 32) {
                    if (y >= ey - kStomp) return true;
                    break;  // a stomp
                }
                const int row = static_cast<int>(std::floor((y + kBelow) / kCell));
                if (feet <= row * kCell && y + kBelow >= row * kCell &&
                    (Floor(static_cast<int>((x - kHalfWidth) / kCell), row) || Floor(static_cast<int>(x / kCell), row) ||
                     Floor(static_cast<int>((x + kHalfWidth - 1) / kCell), row))) {
                    // On the ground: a jump two frames on clears the enemy's
                    // height eight frames later, while the two close in.
                    const double ahead = (ex - x) * (hsp >= 0 ? 1 : -1), closing = std::abs(hsp) - evx * (hsp >= 0 ? 1 : -1);
                    if (std::abs(ey - (row * kCell - 32)) < 40 && ahead > 0 && ahead < kReach + 10 * closing) return true;
                    break;
                }
            }
        }
    }
    return false;
}

void RoutePlayer::Decide(CInstance* hero)
{
    const double x = hero->m_x, y = hero->m_y;
    const double hsp = game::GetOn(hero, Instance::hsp).Real();
    const double vsp = game::GetOn(hero, Instance::vsp).Real();
    const bool swimming = game::GetGlobal(Global::swim).IsTrue();
    const double feet = y + kBelow;
    const int feetRow = static_cast<int>(std::lround(feet / kCell));
    const bool grounded = std::abs(vsp) < 1e-6 && std::abs(feet - feetRow * kCell) < 1.5 &&
                          (Floor(static_cast<int>((x - kHalfWidth) / kCell), feetRow) ||
                           Floor(static_cast<int>((x + kHalfWidth - 1) / kCell), feetRow) ||
                           Floor(static_cast<int>(x / kCell), feetRow));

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
            if (m_platform->m_x + kCell >= m_pitRight - 3) {
                m_ferry = Ferry::None;
                Press(kRight);
            }
            return;
        }
    }
    Press(kRight);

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
    // How far a jump from the ground carries at the present speed.
    const double grav = game::GetOn(hero, Instance::grav).Real();
    const double carry = grav > 0 ? 2 * game::GetOn(hero, Instance::jumpSpeed).Real() / grav * std::abs(hsp) : 1e9;
    if (grounded) m_takeoffFeet = feet, m_takeoffX = x;
    // A stomp throws the hero up in mid-air: its speed turns upward at once.
    if (grounded) m_bounced = false;
    else if (m_wasAirborne && vsp < m_lastVsp - 3) m_bounced = true, m_takeoffX = x;
    m_lastVsp = vsp;
    m_wasAirborne = !grounded;
    if (!grounded && (m_bounced || !m_edgeJump) && vsp < 0 && m_held[kSpace]) {
        // Rising toward a pit it cannot clear from here, on a jump that was not
        // the pit's own (one over an enemy, or a stomp's bounce), and would come
        // down over it: let go of jump, come down before the edge and jump it
        // from there.
        const int row = static_cast<int>(std::lround(m_takeoffFeet / kCell));
        const int column = static_cast<int>(x / kCell);
        if (Floor(column, row)) {
            int edge = column;
            while (edge < m_columns && edge < column + 6 && Floor(edge, row)) ++edge;
            int far = edge;
            while (far < m_columns && far < edge + 12 && !Floor(far, row)) ++far;
            const bool landsBefore = m_takeoffX + carry - kHalfWidth + 16 < edge * kCell;
            if (edge < column + 6 && edge * kCell - x > 40 && far * kCell - m_takeoffX > carry - 10 && !landsBefore)
                Release(kSpace);
        }
    }
    if (!grounded) {
        // Coming down onto an enemy's side, or so near one that it cannot be
        // jumped from the ground: with a jump left, jump again over it.
        if (vsp > 0 && game::GetOn(hero, Instance::jumps).Real() > 0.5 && EnemyMetOnLanding(hero)) {
            if (m_held[kSpace]) Release(kSpace);
            else JumpNow();
            return;
        }
        // Come back down to the take-off height over a pit or lava with a jump
        // left (the double jump, or the bee's flaps): jump again.
        if (vsp > 0 && feet >= m_takeoffFeet - 4 && game::GetOn(hero, Instance::jumps).Real() > 0.5) {
            const int below = static_cast<int>(std::floor((y + kBelow) / kCell));
            bool danger = true;
            for (int r = below; r <= below + 1; ++r)
                for (double side : {x - kHalfWidth, x, x + kHalfWidth - 1})
                    if (Floor(static_cast<int>(side / kCell), r)) danger = false;
            for (double side : {x - kHalfWidth, x + kHalfWidth - 1})
                if (At(static_cast<int>(side / kCell), below + 1).lava || At(static_cast<int>(side / kCell), below).lava) danger = true;
            if (danger) {
                if (m_held[kSpace]) Release(kSpace);
                else JumpNow();
            }
        }
        return;
    }

    // What lies ahead on the hero's floor: where it ends, and what rises from it.
    const int column = static_cast<int>(x / kCell);
    double edgeX = -1, wallX = -1;
    int wallHeight = 0;
    for (int c = column; c < std::min(m_columns, column + 8); ++c) {
        if (At(c, feetRow - 1).wall || At(c, feetRow - 2).wall) {
            wallX = c * kCell;
            while (At(c, feetRow - 1 - wallHeight).wall) ++wallHeight;
            break;
        }
        if (!Floor(c, feetRow)) {
            edgeX = c * kCell;
            break;
        }
    }
    double farX = -1;
    if (edgeX >= 0) {
        int width = 0;
        while (width < 12 && !Floor(static_cast<int>(edgeX / kCell) + width, feetRow)) ++width;
        farX = edgeX + width * kCell;
        bool pool = At(static_cast<int>(edgeX / kCell), feetRow).water;
        if (CInstance* ferry = FerryAhead(x, feetRow, edgeX); ferry != nullptr && width > kWidestJump) {
            if (x + kHalfWidth >= edgeX - 24) {
                m_ferry = Ferry::Waiting;
                m_platform = ferry;
                m_pitLeft = edgeX;
                m_pitRight = edgeX + width * kCell;
                Release(kRight);
            }
            return;
        }
        // A pit or a narrow pool is jumped from its very edge, lava before the hero leans over it; a wide pool is swum.
        const bool lava = At(static_cast<int>(edgeX / kCell), feetRow).lava;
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
    // Enemies in the way are jumped on or over; special coins above are jumped for.
    for (int kind : {object::oInimigoComum, object::oInimigoEsperto, object::oInimigoPersegue, object::oInimigoMarinhoComum}) {
        for (CInstance* e : m_instances(kind)) {
            const double ahead = e->m_x - x;
            // Not when a pit comes first: its jump at the edge is the one that must not be spent.
            // (A jump at the plain speed carries some 200 pixels: one begun within 260 of the edge comes
            // down in the pit; a faster hero's may clear the enemy and the pit together.)
            const bool pitFirst = edgeX >= 0 && edgeX - x < 260 && ahead > 30 && x + carry < farX + 8;
            // The jump clears an enemy's height some ten frames after the press,
            // while the two close in: one walking this way is jumped sooner.
            const double closing = hsp - game::GetOn(e, Instance::hsp).Real();
            const double near = std::max(120.0, kHalfWidth + 32 + 10 * closing);
            if (ahead > 0 && ahead < near && !pitFirst && std::abs(e->m_y - (y - 16)) < 80) JumpNow();
            // One closing in from behind is landed on: it runs in under the jump.
            if (ahead <= 0 && ahead > -90 && !(edgeX >= 0 && edgeX - x < 260) && std::abs(e->m_y - (y - 16)) < 80) JumpNow();
        }
    }
    for (int kind : {object::oMoedaEspecialPrimeira, object::oMoedaEspecialSegunda, object::oMoedaEspecialTerceira}) {
        for (CInstance* coin : m_instances(kind)) {
            const double ahead = coin->m_x - x;
            if (ahead > 10 && ahead < 50 && coin->m_y < y && coin->m_y > y - 220 && coin->m_spriteIndex >= 0) JumpNow();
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
        Decide(hero);
        if (std::getenv("ZB_ROUTE_TRACE") != nullptr && m_frames >= std::atoi(std::getenv("ZB_ROUTE_TRACE"))) {
            std::fprintf(stderr, "route %d x %.1f y %.1f hsp %.2f vsp %.2f lives %.0f keys R%d J%d", m_frames, hero->m_x, hero->m_y,
                         game::GetOn(hero, Instance::hsp).Real(), game::GetOn(hero, Instance::vsp).Real(),
                         game::GetOn(hero, Instance::vidas).Real(), m_held[kRight], m_held[kSpace]);
            for (int kind : {object::oInimigoComum, object::oInimigoEsperto, object::oInimigoPersegue})
                for (CInstance* e : m_instances(kind))
                    if (std::abs(e->m_x - hero->m_x) < 300) std::fprintf(stderr, " enemy%d %.0f,%.0f", kind, e->m_x, e->m_y);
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
