#pragma once
// A player for the level rooms that only presses keys: it looks at the room
// as the screen shows it (the ground, the ledges, the water and lava, the
// moving platforms, the enemies and special coins, where the hero is and
// how fast it goes) and, frame by frame, holds right and jumps what is ahead:
// pits, walls, enemies, the special coins and the costume pickups above it;
// it swims across pools, and waits for a moving platform to ferry it over a
// pit. A player who refuses the costumes jumps for none and lets no other
// jump take one. The keys go through the input layer; the frames through the
// real game turn.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CInstance;

class RoutePlayer {
public:
    enum class Costumes { Take, Refuse };

    // step runs one frame of the game; instances lists the live instances of an object.
    RoutePlayer(std::function<void()> step, std::function<std::vector<CInstance*>(int)> instances,
                Costumes costumes = Costumes::Take);
    ~RoutePlayer();

    // Plays until the exit is touched (true) or the frames run out or the
    // hero dies, or takes a costume it refuses (false, with Failure() telling where).
    bool PlayToExit(int frameLimit);
    const std::string& Failure() const { return m_failure; }
    int Frames() const { return m_frames; }

private:
    enum class Ferry { None, Waiting, Boarding, Riding };
    struct Cell {
        bool wall = false, ledge = false, water = false, lava = false;
    };

    void Survey();
    const Cell& At(int column, int row) const;
    bool Floor(int column, int row) const;
    void Press(uint32_t key);
    void Release(uint32_t key);
    void Decide(CInstance* hero);
    void JumpNow(bool edge = false);
    void Brake(double hsp);
    double Carry(CInstance* hero) const;
    bool EaseOffLanding(double x, double feet, double hsp, double vsp, double gravity) const;
    CInstance* FerryAhead(double x, int feetRow, double edgeX) const;
    bool JumpTakes(CInstance* hero, const CInstance* item, double hsp, double half, double slack) const;
    bool JumpTakesCostume(CInstance* hero, double hsp) const;
    bool GoBackForCoin(CInstance* hero, bool grounded);

    std::function<void()> m_step;
    std::function<std::vector<CInstance*>(int)> m_instances;
    Costumes m_costumes;
    CInstance* m_hero = nullptr;  // the hero of this frame's decision
    std::vector<std::vector<Cell>> m_cells;
    int m_columns = 0, m_rows = 0;
    bool m_held[256] = {};
    int m_frames = 0;
    int m_sinceStroke = 0;  // frames since the last stroke in water
    int m_stuckFrames = 0;
    double m_lastX = 0;
    double m_takeoffFeet = 0;  // the feet's height at the last time on the ground
    double m_lastVsp = 0;
    bool m_bounced = false;  // thrown up by a stomp since the last landing
    bool m_wasAirborne = false;
    bool m_edgeJump = false;  // the last jump was begun at a pit's or lava's edge
    Ferry m_ferry = Ferry::None;
    CInstance* m_platform = nullptr;
    int m_letCome = -1;  // an enemy waited for (its id), to be jumped on as it comes
    int m_letComeFrames = 0;
    bool m_braking = false;  // left is held this frame, to land short
    double m_pitLeft = 0, m_pitRight = 0;
    int m_backFor = -1;  // a special coin passed by and turned back for (its id)
    int m_backFrames = 0;
    std::map<int, int> m_coinTries;  // jumps spent under each coin turned back for
    std::string m_failure;
};
