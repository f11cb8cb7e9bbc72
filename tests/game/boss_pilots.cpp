#include "tests/game/key_codes.h"
#include "tests/game/boss_pilots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "game/link/game_code.h"
#include "runner/input/input_state.h"
#include "runner/object/instance.h"
#include "runner/room/room.h"
#include "runner/script/value.h"
#include "tests/support/runner_harness.h"

namespace boss_pilots {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sprite = game_assets::sprite;
using game::Instance;


const Fight kFights[] = {
    {"frog", room::room_level10, room::room_story_boss1, object::oStoryBoss1, 10, 12, "", 2},
    {"eagle", room::room_level20, room::room_story_boss2, object::oStoryBoss2, 20, 24,
     "MaximoCoracoes=\"3.000000\"\r\n", 3},
    {"octopus", room::room_level30, room::room_story_boss3, object::oStoryBoss3, 30, 36,
     "MaximoCoracoes=\"3.000000\"\r\n", 3},
    {"bear", room::room_level40, room::room_story_boss4, object::oStoryBoss4, 40, 48,
     "MaximoCoracoes=\"4.000000\"\r\n", 4},
    {"alien", room::room_level_final, room::room_story_final, object::oStoryFinal, 50, 60,
     "MaximoCoracoes=\"4.000000\"\r\nPuloDuplo=\"1.000000\"\r\n", 4},
};

std::vector<CInstance*> AllOf(int objectIndex)
{
    std::vector<CInstance*> found;
    if (CInstanceList* list = Room_ActiveList()) {
        for (CInstance* instance = list->m_first; instance != nullptr; instance = instance->m_next) {
            if (instance->m_objectIndex == objectIndex && instance->IsLive()) found.push_back(instance);
        }
    }
    return found;
}

CInstance* FirstOf(int objectIndex)
{
    const std::vector<CInstance*> found = AllOf(objectIndex);
    return found.empty() ? nullptr : found.front();
}

CInstance* Hero() { return FirstOf(object::oPlayer); }
double HeroVsp() { return game::GetOn(Hero(), Instance::vsp).Real(); }

bool GlobalIsOne(RunnerHarness& harness, const char* name)
{
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    if (!harness.ReadGlobal(name, value)) return false;
    return game::Value::Adopt(value).Equals(1);
}

int Toward(double from, double to) { return to > from ? 1 : -1; }

// The jump under way: pressed on the ground, held while the hero rises,
// over once he stands again.
struct Jump {
    bool on = false;
    bool fell = false;
    int dir = 0;
};

// Starts a jump toward dir, or goes on with the one under way; false when
// none is under way and none was asked for.
bool Jumping(const Hands& hands, Jump& jump, const std::function<bool()>& wantJump, int dir, Keys& keys)
{
    const double vsp = HeroVsp();
    if (jump.on) {
        if (vsp > 0) jump.fell = true;
        if (jump.fell && vsp == 0) jump = Jump{};
    }
    if (!jump.on && vsp == 0 && !hands.Holds(kSpace) && wantJump()) jump = Jump{true, false, dir};
    if (!jump.on) return false;
    keys.dir = jump.dir;
    keys.jump = vsp <= 0 && !jump.fell;
    return true;
}

// A hero in the air that is not a jump of his own (thrown by the boss): the
// jump key held while he rises, toward dir.
bool Thrown(int dir, Keys& keys)
{
    const double vsp = HeroVsp();
    if (vsp == 0) return false;
    keys.dir = dir;
    keys.jump = vsp < 0;
    return true;
}

// ---- the frog --------------------------------------------------------------------

// The frog as its arena holds it: its origin between the castle's walls, the
// hero's too, and the boxes the two meet by (the hero's 48 to each side, 64
// up and 31 down; the frog's 64 to each side, 120 up and 39 down).
constexpr double kFrogLeft = 128, kFrogRight = 832;
constexpr double kHeroLeft = 112, kHeroRight = 848;
constexpr double kMeetX = 111;
// The frog turns and jumps two seconds after its last jump order or the end
// of its recovery.
constexpr int kFrogRhythm = 2 * kSecond;
// The hero at full speed (4, with 3.5 every other frame) and his jump: a
// run at the frog begun from 185 to 228 pixels off it meets it from above,
// from 16 to 30 frames after the take-off (a jump of 10 against a gravity of
// 0.4 is high enough for that from its 16th frame to its 34th).
constexpr double kRunSpeed = 3.75;
constexpr double kJumpNear = 185, kJumpFar = 228;
// Where the hero waits for a frog to come down or to recover: far enough for
// a run-up, near enough to be in time.
constexpr double kWait = 250;

struct Point {
    double x, y;
};

// The frog's flight from where it is, frame by frame to its landing: gravity
// 0.4 up to a speed of 10, sideways only while more than 32 pixels clear of
// the ground, stopped by the walls.
std::vector<Point> FrogFlight(double x, double y, double vsp, int dir, double speed, double ground)
{
    std::vector<Point> path;
    for (int t = 0; t < 240; ++t) {
        if (vsp < 10) vsp += 0.4;
        if (y < ground - 31) x = std::clamp(x + dir * speed, kFrogLeft, kFrogRight);
        if (y + vsp >= ground) {
            path.push_back({x, ground});
            break;
        }
        y += vsp;
        path.push_back({x, y});
    }
    return path;
}

// A run from x in direction dir passes under the frog on its way: whether it
// stays clear of it (below its box, or well to a side) all along.
bool RunClear(double x, int dir, const std::vector<Point>& flight, double to)
{
    for (size_t t = 0; t < flight.size(); ++t) {
        // From a stand, 0.5 faster each frame up to full speed.
        const double f = static_cast<double>(t);
        const double run = f < 8 ? 0.25 * f * f : 16 + kRunSpeed * (f - 8);
        const double hx = dir > 0 ? std::min(to, x + run) : std::max(to, x - run);
        if (std::fabs(hx - flight[t].x) < kMeetX + 8 && flight[t].y > 300) return false;
    }
    return true;
}

// What the hero has seen of the frog so far.
struct FrogWatch {
    int frame = 0;
    Jump jump;
    double ground = 0;      // the frog's y when it sits on the floor
    bool wasDown = true;
    int takeoff = -1000;    // the frame it last left the ground
    int recovered = -1000;  // the frame its last recovery ended
    bool recovering = false;
    double lastX = 0;
    double airSpeed = 0;    // its sideways speed in this flight, once seen
};

// The frog: met only from above, never while it can hurt. A landing counts
// from more than 100 pixels above it, so only a frog on the ground can be
// hit, and only while it sits: it jumps two seconds after the last jump or
// recovery, and a frog rising into the hero hurts him. So the hero waits
// where a frog in the air will come down, 250 pixels off (running under it
// to the other side while it flies high when the wall leaves no room), and
// runs in and jumps on it as it lands, as long as his jump meets it before
// its next one. Thrown off after a hit, he keeps off the recovering frog and
// runs in again the moment it has recovered, two seconds before it jumps.
Pilot FrogPilot(const Hands& hands)
{
    auto watch = std::make_shared<FrogWatch>();
    return [&hands, watch] {
        FrogWatch& w = *watch;
        ++w.frame;
        Keys keys;
        CInstance* frog = FirstOf(object::oInimigoBoss1);
        CInstance* hero = Hero();
        const double fx = frog->m_x, fy = frog->m_y, x = hero->m_x;
        const double frogVsp = game::GetOn(frog, Instance::vsp).Real();
        const int look = frog->m_spriteIndex;
        const bool down = frogVsp == 0 && look != sprite::sSapoPulando;
        if (down) w.ground = std::max(w.ground, fy);
        if (!down && w.wasDown && frogVsp < 0) {
            w.takeoff = w.frame;
            w.airSpeed = 0;
        }
        if (!down && std::fabs(fx - w.lastX) > 0.5) w.airSpeed = std::fabs(fx - w.lastX);
        if (look == sprite::sSapoDanoLeve) w.recovering = true;
        if (w.recovering && down && look == sprite::sSapo) {
            w.recovering = false;
            w.recovered = w.frame;
        }
        w.lastX = fx;
        w.wasDown = down;
        const int nextJump = std::max(w.takeoff, w.recovered) + kFrogRhythm;

        // Where the frog will sit, and in how many frames.
        double at = fx;
        int landsIn = 0;
        std::vector<Point> flight;
        if (!down) {
            const int dir = frog->m_imageXScale > 0 ? -1 : 1;
            flight = FrogFlight(fx, fy, frogVsp, dir, w.airSpeed > 0 ? w.airSpeed : 3, w.ground > 0 ? w.ground : fy);
            at = flight.back().x;
            landsIn = static_cast<int>(flight.size());
        }
        const int toward = Toward(x, at);
        const double d = std::fabs(at - x);
        const double hsp = game::GetOn(hero, Instance::hsp).Real();
        const double running = hsp * toward;
        // A jump begun now meets the frog this many frames on.
        const double meets = (d - kMeetX) / kRunSpeed;
        const bool hittable = !w.recovering && landsIn <= meets - 3 && nextJump - w.frame >= meets + 4;

        // Thrown up off the frog (or by a hurt): the jump is over; away from it.
        const double vsp = HeroVsp();
        if (w.jump.on && w.jump.fell && vsp < 0) w.jump = Jump{};
        if (Jumping(hands, w.jump,
                    [&] { return hittable && running >= 3.4 && d >= kJumpNear && d <= kJumpFar; }, toward, keys))
            return keys;
        if (vsp != 0) {
            keys.dir = -Toward(x, fx);
            return keys;
        }

        const auto goTo = [&](double target) {
            const double gap = target - x;
            // Let go in time to stop there (friction 0.5 a frame).
            const double stopping = hsp * hsp + std::fabs(hsp);
            if (std::fabs(gap) > 12 && (gap * hsp <= 0 || std::fabs(gap) > stopping)) keys.dir = gap > 0 ? 1 : -1;
        };
        if (!down) {
            // The run-up, timed to reach the jump at full speed as it lands.
            if (!w.recovering && d > kJumpFar && landsIn <= (d - kJumpFar) / kRunSpeed + 4 &&
                nextJump - (w.frame + landsIn) >= 40) {
                keys.dir = toward;
                return keys;
            }
            const int side = x < at ? -1 : 1;
            const double near = at + side * kWait, far = at - side * kWait;
            const bool nearFits = near >= kHeroLeft + 8 && near <= kHeroRight - 8;
            const bool farFits = far >= kHeroLeft + 8 && far <= kHeroRight - 8;
            if (nearFits)
                goTo(near);
            else if (farFits && RunClear(x, -side, flight, far))
                goTo(far);
            else
                goTo(std::clamp(near, kHeroLeft, kHeroRight));
            return keys;
        }
        if (w.recovering) {
            if (d < kWait - 5)
                keys.dir = -toward;
            else if (d > kWait + 40)
                keys.dir = toward;
            return keys;
        }
        // Sitting: a run at it when there is time for it (turning round
        // costs a frame per half a pixel a frame), else off to wait for its jump.
        const double needs = std::max(0.0, d - kJumpFar) / kRunSpeed + (4 - running) * 2 + 34;
        if (d > kJumpFar && nextJump - w.frame >= needs)
            keys.dir = toward;
        else if (d < 290)
            keys.dir = -toward;
        return keys;
    };
}

// The frog pressed at once, for a recording that must replay whatever the
// frog draws: keys chosen from nothing a random draw decides. With the speed
// costume the first running jump (from 165 to 235 pixels off a frog sitting
// on the ground) lands before its first jump; thrown off it, the hero holds
// jump and the direction toward it, and so bounces on it through each
// recovery until the landing after it hits again, before the frog is ready
// to jump. Without the costume, or once the frog has jumped, it is no pilot
// to win with (FrogPilot is).
Pilot FrogPressingPilot(const Hands& hands)
{
    auto jump = std::make_shared<Jump>();
    return [&hands, jump] {
        Keys keys;
        CInstance* frog = FirstOf(object::oInimigoBoss1);
        CInstance* hero = Hero();
        const int toward = Toward(hero->m_x, frog->m_x);
        const double d = std::fabs(frog->m_x - hero->m_x);
        const bool inAir = frog->m_spriteIndex == sprite::sSapoPulando;
        const bool sitting = !inAir && frog->m_spriteIndex != sprite::sSapoDanoLeve;
        if (Jumping(hands, *jump, [&] { return sitting && d >= 165 && d <= 235; }, toward, keys)) return keys;
        if (Thrown(toward, keys)) return keys;
        if (inAir)
            keys.dir = d < 420 ? -toward : 0;
        else if (!sitting)
            keys.dir = d < 200 ? -toward : d > 230 ? toward : 0;
        else
            keys.dir = d < 165 ? -toward : toward;
        return keys;
    };
}

// The eagle: kept away from while it flies, climbs and drops (toward the
// hero, so a hero in a corner runs under it while it hovers); from 170 to
// 250 pixels off an eagle on the ground, a running jump stomps it, and thrown
// off it the hero bounces on as off the frog.
Pilot EaglePilot(const Hands& hands)
{
    auto jump = std::make_shared<Jump>();
    return [&hands, jump] {
        Keys keys;
        CInstance* eagle = FirstOf(object::oInimidoBoss2);
        CInstance* hero = Hero();
        const int toward = Toward(hero->m_x, eagle->m_x);
        const double d = std::fabs(eagle->m_x - hero->m_x);
        const int look = eagle->m_spriteIndex;
        const bool down = look == sprite::sAguiaCaido || (look == sprite::sAguiaDanoLeve && eagle->m_y > 370);
        if (Jumping(hands, *jump, [&] { return down && d >= 170 && d <= 250; }, toward, keys)) return keys;
        if (Thrown(toward, keys)) return keys;
        if (down) {
            keys.dir = d < 170 ? -toward : toward;
        } else if (d < 260) {
            const bool cornered = (toward > 0 && hero->m_x < 200) || (toward < 0 && hero->m_x > 760);
            keys.dir = !cornered ? -toward : eagle->m_y < 230 && look == sprite::sAguia ? toward : 0;
        }
        return keys;
    };
}

// The bear: up the ledge left of it (one jump against its side), and a jump
// straight up from the ledge's right half rises above the bear's origin over
// its body. Thrown off, the hero steers back over the ledge and jumps again
// as soon as the bear shows it has recovered, before the paws start again.
Pilot BearPilot(const Hands& hands)
{
    auto jump = std::make_shared<Jump>();
    return [&hands, jump] {
        Keys keys;
        CInstance* bear = FirstOf(object::oInimigoBoss4);
        CInstance* hero = Hero();
        const bool ready = bear->m_spriteIndex == sprite::sUrso;
        const bool onLedge = hero->m_y < 240 && HeroVsp() == 0;
        const double x = hero->m_x;
        const bool under = x >= 226 && x <= 274;
        auto want = [&] {
            if (onLedge) return ready && under;
            return x < 192 ? x >= 130 : x <= 320;
        };
        const int mount = onLedge ? 0 : x < 192 ? 1 : -1;
        if (Jumping(hands, *jump, want, mount, keys)) return keys;
        if (Thrown(Toward(x, 250), keys)) return keys;
        keys.dir = onLedge ? (under ? 0 : Toward(x, 250)) : mount;
        return keys;
    };
}

// The octopus: fought from the high ledge the hero starts on, above the
// tentacles' paths. When no tentacle that could meet him is coming, a running
// jump off the ledge's end comes down on the octopus at any of its heights;
// thrown off it up and to the left, he steers back onto the ledge. Off the
// ledge, he climbs the steps back up.
Pilot OctopusPilot(const Hands& hands)
{
    auto jump = std::make_shared<Jump>();
    return [&hands, jump] {
        Keys keys;
        CInstance* octopus = FirstOf(object::oInimigoBoss3);
        CInstance* hero = Hero();
        const double x = hero->m_x;
        const bool standing = HeroVsp() == 0;
        const bool onLedge = standing && hero->m_y < 110;
        bool clear = octopus->m_spriteIndex != sprite::sPolvoDanoLeve;
        for (CInstance* tentacle : AllOf(object::oTentaculoPolvo))
            if (tentacle->m_y < 250 && tentacle->m_x + 70 > 330) clear = false;
        // The steps up from the floor, by the height of the feet: where the
        // next one up is.
        const double feet = hero->m_y + 32;
        const double next = feet > 480 || (feet > 352 && feet < 416) || (feet > 224 && feet < 288) ? 256 : 128;
        auto want = [&] {
            if (onLedge) return clear && x >= 462;
            return std::fabs(x - next) < 24;
        };
        const int dir = onLedge ? 1 : 0;
        if (Jumping(hands, *jump, want, dir, keys)) return keys;
        if (Thrown(Toward(x, 300), keys)) return keys;
        if (onLedge)
            keys.dir = clear ? 1 : std::fabs(x - 300) > 20 ? Toward(x, 300) : 0;
        else if (standing)
            keys.dir = std::fabs(x - next) < 24 ? 0 : Toward(x, next);
        return keys;
    };
}

// The alien, with the double jump the bear gave: kept 345 pixels off it, out
// from under its ray and out of the line of its shots; as soon as it shows
// itself unprotected, a run at it and a double jump at full speed from 300 to
// 350 pixels off come down on it from above.
Pilot AlienPilot(const Hands& hands)
{
    auto jump = std::make_shared<Jump>();
    auto second = std::make_shared<int>(0);
    auto escape = std::make_shared<int>(0);
    auto runup = std::make_shared<bool>(false);
    return [&hands, jump, second, escape, runup] {
        Keys keys;
        CInstance* alien = FirstOf(object::oInimigoBoss5);
        CInstance* hero = Hero();
        const double x = hero->m_x;
        const int toward = Toward(x, alien->m_x);
        const double d = std::fabs(alien->m_x - x);
        const bool open = alien->m_spriteIndex == sprite::sAlienSemProtecao;
        const double vsp = HeroVsp();
        if (jump->on) {
            // The second jump: jump let go near the top of the first, pressed again.
            if (*second == 0 && !jump->fell && vsp > -1.2) *second = 1;
            if (*second == 1) {
                *second = 2;
                keys.dir = jump->dir;
                return keys;
            }
            if (*second == 2) {
                *second = 3;
                jump->fell = false;
                keys.dir = jump->dir;
                keys.jump = true;
                return keys;
            }
        }
        const double running = game::GetOn(hero, Instance::hsp).Real() * toward;
        if (Jumping(hands, *jump, [&] { return open && d >= 300 && d <= 350 && running >= 3.5; }, toward, keys))
            return keys;
        *second = 0;
        if (Thrown(-toward, keys)) return keys;
        // A shot flying at the hero: out of its way, away from the alien
        // where the wall allows.
        for (CInstance* shot : AllOf(object::oProjetil)) {
            if (std::fabs(shot->m_x - x) < 260 && shot->m_y < 440) {
                const int away = Toward(shot->m_x, x);
                keys.dir = (away > 0 && x > 800) || (away < 0 && x < 160) ? -away : away;
                return keys;
            }
        }
        // Cornered, the hero runs under the hovering alien to its other side
        // (it touches only what comes up to it), unless its ray hangs.
        const double want = 345;
        bool ray = false;
        for (CInstance* beam : AllOf(object::oRaioEnergia)) {
            if (beam->m_spriteIndex == sprite::sRaioEnergiaSaindo) continue;
            ray = true;
            // Out from under a ray, to the side with room.
            if (std::fabs(beam->m_x - x) < 150) {
                const int away = Toward(beam->m_x, x);
                keys.dir = (away > 0 && x > 820) || (away < 0 && x < 140) ? -away : away;
                return keys;
            }
        }
        // Unprotected: the run-up from where the hero waits, or after backing
        // off to it; a wall too near sends him under it to the other side
        // first.
        const bool atWall = (toward > 0 && x < 130) || (toward < 0 && x > 830);
        if (!open || d < 290) *runup = false;
        if (open && d >= 325) *runup = true;
        if (*runup) {
            keys.dir = toward;
            return keys;
        }
        if (*escape != 0 && (ray || toward == -*escape)) *escape = 0;
        if (open) {
            if (atWall) *escape = toward;
            keys.dir = *escape != 0 ? *escape : -toward;
            return keys;
        }
        if (*escape != 0) {
            keys.dir = *escape;
        } else if (d < want - 30) {
            const bool cornered = (toward > 0 && x < 200) || (toward < 0 && x > 760);
            if (cornered && !ray) *escape = toward;
            keys.dir = cornered ? (ray ? 0 : toward) : -toward;
        } else if (d > want + 30) {
            keys.dir = toward;
        }
        return keys;
    };
}

// One frame of a fight as the pilot saw it, for ZB_BOSS_TRACE.
void Trace(int frame, const Keys& keys)
{
    CInstance* hero = Hero();
    std::fprintf(stderr, "boss %d hero %.1f,%.1f hsp %.2f vsp %.2f lives %.0f keys %d%s", frame, hero->m_x, hero->m_y,
                 game::GetOn(hero, Instance::hsp).Real(), HeroVsp(), game::GetOn(hero, Instance::vidas).Real(), keys.dir,
                 keys.jump ? " J" : "");
    for (int kind : {object::oInimigoBoss1, object::oInimidoBoss2, object::oInimigoBoss3, object::oInimigoBoss4,
                     object::oInimigoBoss5, object::oTentaculoPolvo, object::oPataDireita, object::oPataEsquerda,
                     object::oProjetil, object::oRaioEnergia})
        for (CInstance* i : AllOf(kind))
            std::fprintf(stderr, " o%d %.0f,%.0f s%d", kind, i->m_x, i->m_y, i->m_spriteIndex);
    std::fprintf(stderr, "\n");
}

}  // namespace

const Fight& FightOf(Boss boss) { return kFights[static_cast<int>(boss)]; }

std::string SaveBefore(const Fight& fight, const std::string& difficulty)
{
    std::string save = "[preferencias]\r\nidiomaSelecionado=\"true\"\r\nsons=\"0.000000\"\r\ndificuldade=\"" +
                       difficulty + "\"\r\n[Levels]\r\n";
    for (int level = 1; level < fight.level; ++level) save += "Level" + std::to_string(level) + "=\"2.000000\"\r\n";
    save += "Level" + std::to_string(fight.level) + "=\"1.000000\"\r\nLastPlayed=\"" +
            std::to_string(fight.mapPosition - 1) + ".000000\"\r\n";
    save += "[equipado]\r\nhearts=\"" + std::to_string(fight.hearts) + ".000000\"\r\n";
    if (!fight.unlocked.empty()) save += "[desbloqueaveis]\r\n" + fight.unlocked;
    return save;
}

Hands::~Hands() { ReleaseAll(); }

void Hands::Hold(uint32_t key)
{
    if (m_held.insert(key).second) IO_OnKeyDown(key, false);
}

void Hands::Release(uint32_t key)
{
    if (m_held.erase(key) != 0) IO_OnKeyUp(key);
}

void Hands::ReleaseAll()
{
    while (!m_held.empty()) Release(*m_held.begin());
}

void Hands::Apply(const Keys& keys)
{
    if (keys.dir <= 0) Release(kRight);
    if (keys.dir >= 0) Release(kLeft);
    if (keys.dir > 0) Hold(kRight);
    if (keys.dir < 0) Hold(kLeft);
    if (keys.jump)
        Hold(kSpace);
    else
        Release(kSpace);
}

void Hands::Tap(RunnerHarness& harness, uint32_t key)
{
    Hold(key);
    harness.Step(1);
    Release(key);
    harness.Step(1);
}

Pilot PilotFor(Boss boss, const Hands& hands, Mode mode)
{
    switch (boss) {
    case Boss::Frog: return mode == Mode::PressOn ? FrogPressingPilot(hands) : FrogPilot(hands);
    case Boss::Eagle: return EaglePilot(hands);
    case Boss::Octopus: return OctopusPilot(hands);
    case Boss::Bear: return BearPilot(hands);
    case Boss::Alien: return AlienPilot(hands);
    }
    return [] { return Keys{}; };
}

int StepsToRoom(RunnerHarness& harness, int target, int limit)
{
    for (int n = 1; n <= limit; ++n) {
        harness.Step(1);
        if (Run_RoomIndex == target) return n;
    }
    return -1;
}

bool EnterCastle(RunnerHarness& harness, Hands& hands, const Fight& fight, std::string* failure)
{
    const auto fail = [failure](const char* why) {
        if (failure != nullptr) *failure = why;
        return false;
    };
    hands.Tap(harness, kEnter);
    if (StepsToRoom(harness, room::room_map1, 200) < 0) return fail("the title's Enter did not lead onto the map");
    harness.Step(kSecond);
    hands.Tap(harness, kRight);
    harness.Step(kSecond / 2);
    hands.Tap(harness, kEnter);
    if (StepsToRoom(harness, fight.levelRoom, 400) < 0) return fail("the map's Enter did not lead into the castle");
    for (int n = 0; n < 120 && !AllOf(object::oTransicao).empty(); ++n) harness.Step(1);
    return true;
}

Outcome Fly(RunnerHarness& harness, Hands& hands, int room, int limit, const Pilot& pilot)
{
    Outcome outcome;
    // ZB_BOSS_TRACE prints each frame's keys and what the pilot saw.
    const bool trace = std::getenv("ZB_BOSS_TRACE") != nullptr;
    for (int n = 1; n <= limit && Run_RoomIndex == room; ++n) {
        if (Hero() == nullptr) {
            hands.ReleaseAll();
            harness.Step(1);
            continue;
        }
        const Keys keys = pilot();
        hands.Apply(keys);
        if (trace) Trace(n, keys);
        harness.Step(1);
        if (GlobalIsOne(harness, "perdeu")) outcome.lost = true;
        if (GlobalIsOne(harness, "ganhou")) {
            outcome.frames = n;
            break;
        }
    }
    hands.ReleaseAll();
    return outcome;
}

Outcome PlayFight(RunnerHarness& harness, Hands& hands, Boss boss, int limit)
{
    return Fly(harness, hands, FightOf(boss).levelRoom, limit, PilotFor(boss, hands));
}

}  // namespace boss_pilots
