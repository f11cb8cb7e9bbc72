#include "tests/game/boss_pilots.h"

#include <cmath>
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

constexpr uint32_t kEnter = 13, kSpace = 32, kLeft = 37, kRight = 39;
constexpr int kSecond = 60;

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

// The frog: kept away from while it jumps; from 165 to 235 pixels off a frog
// sitting on the ground, a running jump comes down on it. Thrown off it, the
// hero keeps jump and the direction toward it held, and so bounces on it
// while it recovers until a bounce after its recovery hits again.
Pilot FrogPilot(const Hands& hands)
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

Pilot PilotFor(Boss boss, const Hands& hands)
{
    switch (boss) {
    case Boss::Frog: return FrogPilot(hands);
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
    for (int n = 1; n <= limit && Run_RoomIndex == room; ++n) {
        if (Hero() == nullptr) {
            hands.ReleaseAll();
            harness.Step(1);
            continue;
        }
        hands.Apply(pilot());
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
