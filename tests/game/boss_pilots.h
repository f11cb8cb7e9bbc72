#pragma once
// The boss fights played as a player plays them: keys pressed and released
// through the input layer while the frames run, chosen by a pilot that reads
// the world only as a player sees it (where the hero, the boss, its paws and
// its missiles are, and which picture the boss shows). Nothing of the game
// is written. Any test with a running game (a RunnerHarness with the game's
// link bound) may play a boss with them: from the title onto the map and
// into the castle, and the fight to its end.

#include <cstdint>
#include <functional>
#include <set>
#include <string>

class RunnerHarness;

namespace boss_pilots {

enum class Boss { Frog, Eagle, Octopus, Bear, Alien };

// A boss's castle, as the map and the save file know it.
struct Fight {
    const char* name;
    int levelRoom;
    int storyRoom;
    int storyObject;
    int level;        // its number on the map ("Level" N in the save file)
    int mapPosition;  // the castle's place on the map path
    std::string unlocked;  // the [desbloqueaveis] lines the earlier bosses gave
    int hearts;
};
const Fight& FightOf(Boss boss);

// The save of a player who has just finished the level before the castle:
// every level up to it finished, the castle open, the last level played the
// one before it on the map. difficulty is "normal" or "hard".
std::string SaveBefore(const Fight& fight, const std::string& difficulty);

// The keys held in one frame: a direction (-1, 0, 1) and the jump key.
struct Keys {
    int dir = 0;
    bool jump = false;
};

// The keys the player's hands hold, pressed and released through the input
// layer; all are let go when it goes.
class Hands {
public:
    Hands() = default;
    ~Hands();
    Hands(const Hands&) = delete;
    Hands& operator=(const Hands&) = delete;

    void Hold(uint32_t key);
    void Release(uint32_t key);
    void ReleaseAll();
    bool Holds(uint32_t key) const { return m_held.count(key) != 0; }
    // Holds just the keys of one frame (the arrows and the jump key).
    void Apply(const Keys& keys);
    // The key pressed for one frame and let go for one.
    void Tap(RunnerHarness& harness, uint32_t key);

private:
    std::set<uint32_t> m_held;
};

// Chooses the keys of the next frame from what the room shows; it keeps the
// state of the jump under way, so one pilot plays one fight.
using Pilot = std::function<Keys()>;
// How a pilot plays. Win waits for the openings the boss's draws leave, and
// so wins whatever they are, with keys that follow them. PressOn (the frog's
// only; other bosses play as with Win) attacks at once and never waits, so
// its keys follow no draw while the boss never gets to act on one: what an
// input recording needs to replay on other draws.
enum class Mode { Win, PressOn };
// A boss's pilot, for a room of that boss with the hero in it.
Pilot PilotFor(Boss boss, const Hands& hands, Mode mode = Mode::Win);

// Steps until the room is the target: the frames it took, -1 after limit.
int StepsToRoom(RunnerHarness& harness, int target, int limit);

// From the title with "continue" under the pointer's rest: Enter onto the
// map, one step right along the path onto the castle, Enter, and the frames
// until the castle's room is there and its fader gone. False (with the
// reason) when the map or the castle did not come.
bool EnterCastle(RunnerHarness& harness, Hands& hands, const Fight& fight, std::string* failure = nullptr);

struct Outcome {
    int frames = -1;    // frames until the boss was beaten, -1 if it was not
    bool lost = false;  // the hero lost the level on the way
};
// Frames with the pilot's keys in the room until the boss is beaten (the
// game's "ganhou"), limit frames have run or the room is left (a game over).
Outcome Fly(RunnerHarness& harness, Hands& hands, int room, int limit, const Pilot& pilot);
// The boss's fight from its castle's start: its own pilot, its room.
Outcome PlayFight(RunnerHarness& harness, Hands& hands, Boss boss, int limit);

}  // namespace boss_pilots
