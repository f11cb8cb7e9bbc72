/*
 * Moves, animates and ends the run of the player's character. Player_Step is a fixed chain: input
 * becomes key variables, then water, acceleration, gravity, ground contact, jumps and ladders
 * settle the speeds, the collision moves apply them, and the sprite and the loss checks come last.
 * The helpers pass results on through instance variables and globals, so reordering the calls
 * changes what later ones read. Player_Create loads the saved progress and sets the tuning
 * numbers; the alarms time the end of a lost level and the blinking after a hit.
 */
#include "game/player/hero.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "game/link/instances.h"
#include "game/link/os_type.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menu_scripts/screen_scripts.h"
#include "game/progress/death.h"
#include "game/progress/play_time.h"
#include "game/progress/high_score.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "runner/draw/sprite_draw.h"
#include "runner/input/input_state.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"
#include "runner/object/variable_access.h"
#include "runner/script/game_math.h"
#include "runner/script/shared_array.h"
#include "runner/script/variable_registry.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sound = game_assets::sound;
namespace sprite = game_assets::sprite;

// The touch devices the stick looks at.
constexpr double kStickDevices = 5;
// Keys and pad inputs.
constexpr int kVkRight = 39, kVkLeft = 37, kVkDown = 40, kVkUp = 38, kVkSpace = 32, kVkShift = 16, kVkEnter = 13;
constexpr int kKeyD = 68, kKeyA = 65, kKeyS = 83, kKeyW = 87;
constexpr int kGpFace1 = 32769, kGpFace3 = 32771, kGpStart = 32778;
constexpr int kGpPadU = 32781, kGpPadD = 32782, kGpPadL = 32783, kGpPadR = 32784;
constexpr int kGpAxisLH = 32785, kGpAxisLV = 32786;
constexpr int kMbLeft = 1;
// Falling stops gaining speed here.
constexpr double kFallLimit = 10;

double Bool(bool b) { return b ? 1 : 0; }

// A negative index writes the plain variable; 0 or more writes that array element, as LostSequence
// does for alarm 1.
void SetBuiltinOn(CInstance* instance, Builtin variable, double value, int index = -1)
{
    RValue v = RValue_MakeReal(value);
    Variable_SetValue(instance, BuiltinVariableId(variable), index < 0 ? ARRAY_INDEX_NONE : index, &v);
}

// The costume worn: 1 to 4 for "power1" to "power4", 0 for any other.
int Costume(const Code& c)
{
    const Value costume = c.Global(Global::playerPoweredUp);
    for (int n = 1; n <= 4; ++n) {
        if (costume.Is(("power" + std::to_string(n)).c_str())) return n;
    }
    return 0;
}

// Probes one pixel lower because the moves stop before they overlap the floor, so a standing hero
// does not meet it at his own position. The two paws count as ground too.
bool HeroOnGround(Code& c)
{
    const double x = X(c), y = Y(c) + 1;
    return Meeting(c, x, y, object::oWall) || Meeting(c, x, y, object::oPataEsquerda) ||
        Meeting(c, x, y, object::oPataDireita);
}

// Either of two probes, one pixel down-right and one pixel up-left, is enough.
bool InWater(Code& c)
{
    const double x = X(c), y = Y(c);
    return Meeting(c, x + 1, y + 1, object::oWater) || Meeting(c, x - 1, y - 1, object::oWater);
}


bool Held(int key) { return IO_KeyDown(key) != 0; }
bool PadHeld(Code& c, const Value& pad, int button) { return c.Call(Fn::gamepad_button_check, pad, button).IsTrue(); }
double PadAxis(Code& c, const Value& pad, int axis) { return c.Call(Fn::gamepad_axis_value, pad, axis).Real(); }
bool PadPressed(Code& c, const Value& pad, int button)
{
    return c.Call(Fn::gamepad_button_check_pressed, pad, button).IsTrue();
}

bool IceLevel(const std::string& name)
{
    static constexpr const char* kIce[] = {
        "room_level11", "room_level12", "room_level13", "room_level14", "room_level15", "room_level16", "room_level17",
        "room_level18", "room_level19", "room_level42", "room_level44", "room_level46", "room_level47"};
    for (const char* ice : kIce) {
        if (name == ice) return true;
    }
    return false;
}

// ---- block 1 and 2: input ----------------------------------------------------------

// The touch stick: the mobile builds with the analog control type.
bool StickBuild(const Code& c)
{
    return MobileFamily(c) && c.Global(Global::controlType).Is("analogPad");
}

// The stick's centre, radius and knob belong to the screen controller and
// hold no slot of the game's own: they are found by name.
int32_t StickVariable(CInstance* screen, const char* name)
{
    return VARIABLE_ID_BASE + Code_Variable_LookupOrAdd(screen, name);
}

Value StickGet(CInstance* screen, const char* name)
{
    Value value;
    Variable_GetValue(screen, StickVariable(screen, name), ARRAY_INDEX_NONE, &value.Raw());
    return value;
}

// Written to all the screen controllers, although ReadStick takes its centre and radius from the
// first one.
void StickSetEvery(Code& c, const char* name, double value)
{
    EachOf(c, object::oScreenResize, [name, value](CInstance* screen) {
        RValue v = RValue_MakeReal(value);
        Variable_SetValue(screen, StickVariable(screen, name), ARRAY_INDEX_NONE, &v);
    });
}

// st_pressed is an array: element 0 is the touch device that holds the stick, or -1 for none, and
// element 1 is a device the stick must not take. Player_Create sets both to -1.
constexpr int32_t kStickSlot = VARIABLE_ID_BASE + static_cast<int>(Instance::st_pressed);

double HeldDevice(const Code& c, int element)
{
    Value value;
    Variable_GetValue(c.Self(), kStickSlot, element, &value.Raw());
    return value.Real();
}

void HoldDevice(Code& c, double device)
{
    RValue v = RValue_MakeReal(device);
    Variable_SetValue(c.Self(), kStickSlot, 0, &v);
}

struct TouchPoint {
    double x, y;
};

// Raw device coordinates are converted to GUI ones, so that they can be measured against gui_x and
// gui_y.
TouchPoint TouchOf(Code& c, double device)
{
    return {ScrMouseGuiX(c.Self(), c.Other(), c.Call(Fn::device_mouse_raw_x, device).Real()),
            ScrMouseGuiY(c.Self(), c.Other(), c.Call(Fn::device_mouse_raw_y, device).Real())};
}

bool Touching(Code& c, double device) { return c.Call(Fn::device_mouse_check_button, device, kMbLeft).IsTrue(); }

// Turns the finger on the touch stick into h_spd and v_spd, which ReadInput treats as held
// directions beyond 0.5. The knob is centred first and moved out again only while the holding
// finger is down, so a release needs no extra reset of the picture.
void ReadStick(Code& c)
{
    CInstance* screen = First(c, object::oScreenResize);
    // A room without the controller has no stick to read.
    if (screen == nullptr) return;
    const double gx = StickGet(screen, "gui_x").Real(), gy = StickGet(screen, "gui_y").Real();
    const double radius = StickGet(screen, "st_radius").Real();
    StickSetEvery(c, "stick_x", gx);
    StickSetEvery(c, "stick_y", gy);
    if (Same(HeldDevice(c, 0), -1)) {
        // The first finger down inside the circle takes the stick.
        for (c.Set(Instance::i, 0); Less(Real(c, Instance::i), kStickDevices);
             c.Set(Instance::i, Real(c, Instance::i) + 1)) {
            const double device = Real(c, Instance::i);
            if (!Touching(c, device)) continue;
            const TouchPoint t = TouchOf(c, device);
            if (Less(c.Call(Fn::point_distance, t.x, t.y, gx, gy).Real(), radius) && !Same(HeldDevice(c, 1), device)) {
                HoldDevice(c, device);
                break;
            }
        }
    }
    const double device = HeldDevice(c, 0);
    // Once the finger is lifted the stick is free for another one, and both speeds drop to 0 so
    // that no direction stays held.
    if (!Touching(c, device)) {
        HoldDevice(c, -1);
        c.Set(Instance::h_spd, 0);
        c.Set(Instance::v_spd, 0);
        return;
    }
    const TouchPoint t = TouchOf(c, device);
    // The finger may slide out of the circle and still steer; the knob itself stops at the radius.
    const double dist = std::min(radius, c.Call(Fn::point_distance, t.x, t.y, gx, gy).Real());
    const double dir = Math_PointDirection(static_cast<float>(gx), static_cast<float>(gy), static_cast<float>(t.x),
                                           static_cast<float>(t.y));
    c.Set(Instance::vdir, dir);
    // With b_spd at 1 the speed is full from 10 pixels on. A finger 4 pixels to the right gives
    // 0.4, which ReadInput ignores; 6 pixels give 0.6 and count as right. A full push at 45
    // degrees gives about 0.71 on both axes, so two directions are held.
    const double speed = std::min(Real(c, Instance::b_spd), dist / 10);
    c.Set(Instance::h_spd, Math_LengthDirX(static_cast<float>(speed), static_cast<float>(dir)));
    c.Set(Instance::v_spd, Math_LengthDirY(static_cast<float>(speed), static_cast<float>(dir)));
    StickSetEvery(c, "stick_x", gx + Math_LengthDirX(static_cast<float>(dist), static_cast<float>(dir)));
    StickSetEvery(c, "stick_y", gy + Math_LengthDirY(static_cast<float>(dist), static_cast<float>(dir)));
}

void ReadInput(Code& c)
{
    static constexpr Instance kInputs[] = {Instance::key_right,  Instance::key_left, Instance::key_down,
                                           Instance::key_up,     Instance::key_jump, Instance::key_jump_held,
                                           Instance::key_running};
    c.Line(1);
    if (Instance_Exists(c.Self(), c.Other(), object::oTransicao)) {
        // During a room transition the inputs are zeroed, so a key held through it does not drive
        // the hero.
        for (Instance input : kInputs) c.Set(input, 0);
        return;
    }
    // Here the keys keep their last values. Accelerate and Water hold a lost or won hero still by
    // testing perdeu and ganhou themselves.
    if (True(c, Global::perdeu) || True(c, Global::ganhou) || True(c, Global::paused)) return;
    if (StickBuild(c)) ReadStick(c);
    const Value pad = c.Get(Instance::pad);
    const double h = Real(c, Instance::h_spd), v = Real(c, Instance::v_spd);
    c.Set(Instance::key_right,
          Bool(Held(kVkRight) || Held(kKeyD) || PadHeld(c, pad, kGpPadR) || Greater(PadAxis(c, pad, kGpAxisLH), 0) ||
               Greater(h, 0.5)));
    // Left is stored as -1, so Accelerate gets the direction by adding it to key_right, and
    // holding both gives 0.
    c.Set(Instance::key_left,
          -Bool(Held(kVkLeft) || Held(kKeyA) || PadHeld(c, pad, kGpPadL) || Less(PadAxis(c, pad, kGpAxisLH), 0) ||
                Less(h, -0.5)));
    c.Set(Instance::key_down,
          Bool(Held(kVkDown) || Held(kKeyS) || PadHeld(c, pad, kGpPadD) || Greater(PadAxis(c, pad, kGpAxisLV), 0) ||
               Greater(v, 0.5)));
    c.Set(Instance::key_up,
          Bool(Held(kVkUp) || Held(kKeyW) || PadHeld(c, pad, kGpPadU) || Less(PadAxis(c, pad, kGpAxisLV), 0) ||
               Less(v, -0.5)));
    // True only in the step of the press, unlike key_jump_held below. Windows jumps from this one,
    // the mobile families from the held one.
    c.Set(Instance::key_jump,
          Bool(c.Call(Fn::keyboard_check_pressed, kVkSpace).IsTrue() || PadPressed(c, pad, kGpFace1)));
    c.Set(Instance::key_jump_held, Bool(Held(kVkSpace) || PadHeld(c, pad, kGpFace1)));
    c.Set(Instance::key_running, Bool(Held(kVkShift) || PadHeld(c, pad, kGpFace3)));
}

// ---- block 3 and 4: water and liquid surfaces --------------------------------------

void Water(Code& c)
{
    c.Line(3);
    const int costume = Costume(c);
    const double running = Real(c, Instance::moveRunning);
    if (InWater(c)) {
        c.Set(Global::swim, 1);
        // Refilled on each step in water, so the hero can go on jumping there without touching
        // ground.
        c.Set(Instance::jumps, c.Get(Instance::jumpsMax));
        // Costume 4 has no gravity in water because it steers up and down with the keys below.
        c.Set(Instance::grav, costume == 4 ? 0 : 0.1);
        // With the values of Player_Create and moveRunning at 1, the top speed in water is 4 for
        // costume 2 (8 / 2), 4 for costume 4 and 2 for the others (4 / 2).
        const double speed = costume == 2 ? Real(c, Instance::moveSpeedPowerUp) / 2 * running
            : costume == 4                ? Real(c, Instance::moveSpeedNormal) * running
                                          : Real(c, Instance::moveSpeedNormal) / 2 * running;
        c.Set(Instance::moveSpeed, speed);
        // Entering the water replaces the falling speed with 2, once per visit; tocouAgua is
        // cleared again when the hero is out.
        if (!True(c, Instance::tocouAgua)) {
            c.Set(Instance::tocouAgua, 1);
            c.Set(Instance::vsp, 2);
        }
        if (costume != 4) return;
        // The turtle swims freely once it has settled or is asked to move.
        const double vsp = Real(c, Instance::vsp);
        // Near the surface, with no water 80 pixels higher and no key given, the entry speed of 2
        // fades by 0.1 a step. After about 20 steps it reaches 0 and parouNaAgua lets the steering
        // below take over for the rest of the visit.
        if (!True(c, Instance::parouNaAgua) && !Meeting(c, X(c), Y(c) - 80, object::oWater) &&
            !True(c, Instance::key_up) && !True(c, Instance::key_down) && !True(c, Instance::key_jump)) {
            if (Greater(vsp, 0)) {
                c.Set(Instance::vsp, vsp - 0.1);
            } else {
                c.Set(Instance::vsp, 0);
                c.Set(Instance::parouNaAgua, 1);
            }
            return;
        }
        c.Set(Instance::parouNaAgua, 1);
        const bool frozen = True(c, Global::perdeu) || True(c, Global::ganhou);
        const double up = True(c, Instance::key_up) || True(c, Instance::key_jump_held) ? 1 : 0;
        // Down counts 1 and up -1, so holding both cancels out and friction brakes the hero.
        c.Set(Instance::moveAgua, frozen ? 0 : Real(c, Instance::key_down) - up);
        const double dir = Real(c, Instance::moveAgua), top = Real(c, Instance::moveSpeed);
        const double accel = Real(c, Instance::accel), fric = Real(c, Instance::fric);
        if (Greater(dir, 0)) {
            if (Less(vsp, top)) c.Set(Instance::vsp, vsp + dir * accel);
        } else if (Less(dir, 0)) {
            if (Greater(vsp, -top)) c.Set(Instance::vsp, vsp + dir * accel);
        } else if (Greater(vsp, 0)) {
            c.Set(Instance::vsp, vsp - fric);
        } else if (Less(vsp, 0)) {
            c.Set(Instance::vsp, vsp + fric);
        } else {
            c.Set(Instance::vsp, dir * top);
        }
        return;
    }
    c.Set(Global::swim, 0);
    c.Set(Instance::parouNaAgua, 0);
    c.Set(Instance::grav, costume == 3 ? 0.2 : 0.4);
    // Recomputed on each step, so a change of costume takes effect at once without an update
    // elsewhere.
    c.Set(Instance::moveSpeed,
          (costume == 2 ? Real(c, Instance::moveSpeedPowerUp) : Real(c, Instance::moveSpeedNormal)) * running);
    c.Set(Instance::tocouAgua, 0);
}

// Makes a splash where the hero crosses a liquid's surface, for each of three liquids given as
// surface, body and splash objects. It does nothing when detalhes is off.
void Splashes(Code& c)
{
    struct Liquid {
        int top, body, splash;
    };
    static constexpr Liquid kLiquids[] = {
        {object::oAguaTopoAnimada, object::oAguaBaixoAnimada, object::oSplashWater},
        {object::oCaldaTopoAnimada, object::oCaldaBaixoAnimada, object::oSplashSoda},
        {object::oLavaTopoAnimada, object::oLavaBaixoAnimada, object::oSplashSoda},
    };
    c.Line(4);
    if (!True(c, Global::detalhes)) return;
    for (const Liquid& liquid : kLiquids) {
        const double x = X(c), y = Y(c);
        // Both must hold: the surface piece met 40 pixels further down and the body met one pixel
        // down. Deep in the liquid or above it, one of the two fails.
        if (!Meeting(c, x + 1, y + 40, liquid.top) || !Meeting(c, x + 1, y + 1, liquid.body)) continue;
        CInstance* top = Instance_FindNth(c.Self(), c.Other(), liquid.top, 0);
        if (top == nullptr) continue;
        // The height comes from the first surface piece in the room, whichever piece the hero
        // touches, so it fits as long as the pieces of one liquid lie at one height.
        const double sy = top->m_y + 64.0;
        // The check keeps a new splash from being created on each step while one is still at that
        // spot.
        if (!Meeting(c, x, sy, liquid.splash))
            Command_Create(liquid.splash, static_cast<float>(x), static_cast<float>(sy));
    }
}

// ---- block 5: acceleration ---------------------------------------------------------

void Accelerate(Code& c)
{
    // Works hsp towards the top speed set by Water, or towards 0 without a direction. The speed is
    // not applied here; Player_Step adds hspCarry to it and hands the sum to MoveAcross.
    c.Line(5);
    const bool frozen = True(c, Global::perdeu) || True(c, Global::ganhou);
    c.Set(Instance::move, frozen ? 0 : Real(c, Instance::key_left) + Real(c, Instance::key_right));
    const double move = Real(c, Instance::move), hsp = Real(c, Instance::hsp);
    const double top = Real(c, Instance::moveSpeed), accel = Real(c, Instance::accel), fric = Real(c, Instance::fric);
    if (Greater(move, 0)) {
        // A speed above the limit is taken back by accel per step instead of being cut at once:
        // entering water at 4 with a limit of 2 takes four steps at 0.5.
        c.Set(Instance::hsp, Less(hsp, top) ? hsp + move * accel : hsp - move * accel);
    } else if (Less(move, 0)) {
        c.Set(Instance::hsp, Greater(hsp, -top) ? hsp + move * accel : hsp - move * accel);
    } else if (Greater(hsp, 0)) {
        // Friction takes off a fixed amount. It can land on 0 because accel is a whole multiple of
        // fric in both settings of Player_Create (0.5 and 0.5, 0.1 and 0.02); with other ratios
        // hsp could swing around 0 instead.
        c.Set(Instance::hsp, hsp - fric);
    } else if (Less(hsp, 0)) {
        c.Set(Instance::hsp, hsp + fric);
    } else {
        c.Set(Instance::hsp, move * top);
    }
}

// ---- blocks 6 to 10: gravity and jumps ---------------------------------------------

double LandJumpSpeed(const Code& c, int costume)
{
    return costume == 1 ? Real(c, Instance::jumpSpeedPowerUp)
        : costume == 3  ? Real(c, Instance::jumpSpeedVoa)
                        : Real(c, Instance::jumpSpeedNormal);
}

// Adds gravity and then picks the jump speed for this step, which Jump and ShortJump read. On land
// it depends on the costume; in water it is the lower jumpSpeedAgua, except for costume 4.
void Gravity(Code& c)
{
    c.Line(6);
    const double vsp = Real(c, Instance::vsp);
    // The limit is tested before the addition, so vsp can pass it by less than one grav: 9.9 still
    // becomes 10.3, and then stays.
    if (Less(vsp, kFallLimit)) c.Set(Instance::vsp, vsp + Real(c, Instance::grav));
    c.Line(7);
    const int costume = Costume(c);
    if (True(c, Global::swim))
        c.Set(Instance::jumpSpeed, costume == 4 ? c.Get(Instance::jumpSpeedNormal) : c.Get(Instance::jumpSpeedAgua));
    else
        c.Set(Instance::jumpSpeed, LandJumpSpeed(c, costume));
}

void GroundContact(Code& c)
{
    c.Line(8);
    // jumps differs from its maximum once a jump was spent or a ledge was left, so on the ground
    // this marks the step of landing.
    const bool landedNow = !c.Get(Instance::jumps).Equals(Real(c, Instance::jumpsMax));
    if (HeroOnGround(c)) {
        if (landedNow && !True(c, Instance::ladder) && Greater(Real(c, Instance::vsp), 0)) {
            // The old dust is removed first, so that a landing leaves just the new one at the
            // hero's feet.
            if (Instance_Exists(c.Self(), c.Other(), object::oPoeira))
                Instance_DestroyTarget(c.Self(), c.Other(), object::oPoeira, true);
            Command_Create(object::oPoeira, static_cast<float>(X(c)), static_cast<float>(Y(c) + 30));
        }
        c.Set(Instance::jumps, c.Get(Instance::jumpsMax));
    } else if (!landedNow && !True(c, Global::swim)) {
        // Walking off a ledge costs the ground jump: a maximum of 1 leaves none, a maximum of 2
        // leaves one for the air. It happens once, since jumps then differs from the maximum.
        c.Set(Instance::jumps, Real(c, Instance::jumps) - 1);
    }
}

// Near the surface a jump from the water is a full land jump.
void LeaveWater(Code& c)
{
    if (!InWater(c)) return;
    const double x = X(c), y = Y(c);
    // Water 48 pixels up at both probes means the hero is still deep, and the weaker water jump
    // stands.
    if (Meeting(c, x + 1, y - 48, object::oWater) && Meeting(c, x - 1, y - 48, object::oWater)) return;
    // Overwrites the speed Jump has just set, so it must be called after that assignment. Without
    // a costume the rise is then 10 instead of 5.
    c.Set(Instance::vsp, -LandJumpSpeed(c, Costume(c)));
}

void JumpSound(Code& c)
{
    if (MusicAudible(c)) c.Discard(Fn::audio_play_sound, sound::xJump, 0, false);
}

void Jump(Code& c)
{
    c.Line(9);
    const bool left = Greater(Real(c, Instance::jumps), 0);
    if (WindowsOs(c)) {
        if (!True(c, Instance::key_jump) || !left) return;
        // In water a jump costs nothing here.
        if (!True(c, Global::swim)) c.Set(Instance::jumps, Real(c, Instance::jumps) - 1);
        c.Set(Instance::vsp, -Real(c, Instance::jumpSpeed));
        LeaveWater(c);
        JumpSound(c);
    } else if (AndroidOrIos(c)) {
        // The mobile families jump from the held state, so apertaJump has to stop a held button
        // from jumping again; ShortJump clears it when the button is let go.
        if (!True(c, Instance::key_jump_held) || !left || !c.Get(Instance::apertaJump).Equals(0)) return;
        c.Set(Instance::jumps, Real(c, Instance::jumps) - 1);
        c.Set(Instance::vsp, -Real(c, Instance::jumpSpeed));
        LeaveWater(c);
        c.Set(Instance::apertaJump, 1);
        JumpSound(c);
    }
}

// Cuts the rise short when the jump button is released, and on mobile re-arms the next jump. It
// must follow Jump, as it works on the speed set there.
void ShortJump(Code& c)
{
    c.Line(10);
    const double vsp = Real(c, Instance::vsp);
    const bool held = True(c, Instance::key_jump_held);
    const bool desktop = WindowsOs(c), mobile = !desktop && AndroidOrIos(c);
    if (!desktop && !mobile) return;
    if (Less(vsp, 0) && !held) {
        DebugMessage("Soltou botão de pulo...");
        // Keeps at most a quarter of the jump speed: with jumpSpeed 10, a rise of -9 becomes -2.5,
        // while a slower one of -1 is left alone.
        c.Set(Instance::vsp, std::max(vsp, Real(c, Instance::jumpSpeed) * -0.25));
        if (mobile) c.Set(Instance::apertaJump, 0);
    } else if (mobile && Greater(vsp, 0) && !held) {
        c.Set(Instance::apertaJump, 0);
    }
}

// ---- blocks 12 and 13: ladders and the animation speed -----------------------------

void Ladder(Code& c)
{
    c.Line(12);
    const bool touching = Meeting(c, X(c), Y(c), object::oLadder);
    c.Set(Global::encostouEscada, Bool(touching));
    const bool up = True(c, Instance::key_up), down = True(c, Instance::key_down);
    // Touching alone does not start a climb; it takes up or down as well. Once climbing, the flag
    // holds without a key.
    if ((up || down) && touching) c.Set(Instance::ladder, 1);
    if (True(c, Instance::ladder)) {
        // Cancels what Gravity and Jump did to vsp in this step, which is why the ladder is
        // handled after them. Without a key the hero hangs still; with both held, down wins as the
        // later assignment.
        c.Set(Instance::vsp, 0);
        if (up) c.Set(Instance::vsp, -2);
        if (down) c.Set(Instance::vsp, 2);
        c.Set(Builtin::image_speed, up || down ? c.Get(Instance::velocidadeAnima) : Value(0));
        // Past the ladder's end the climb stops, and from the next step gravity acts again.
        // Holding jump lets go in the same way.
        if (!Meeting(c, X(c), Y(c), object::oLadder)) c.Set(Instance::ladder, 0);
        if (True(c, Instance::key_jump_held)) c.Set(Instance::ladder, 0);
        return;
    }
    c.Line(13);
    const Value speed = c.Get(Instance::velocidadeAnima);
    if (True(c, Global::perdeu) || True(c, Global::ganhou) || !True(c, Instance::key_running) ||
        c.Get(Instance::move).Equals(0)) {
        c.Set(Builtin::image_speed, speed);
    } else if (HeroOnGround(c)) {
        c.Set(Builtin::image_speed, speed.Real() * Real(c, Instance::moveRunning));
    } else {
        c.Set(Builtin::image_speed, speed);
    }
}

// ---- blocks 14 and 15: collisions and moves ----------------------------------------

// Moves one pixel at a time towards the target until the next pixel meets
// it; a move is at most the whole part of the distance plus one.
void ApproachX(Code& c, double dx, int target)
{
    const double step = Sign(dx);
    const int bound = static_cast<int>(std::floor(std::fabs(dx))) + 1;
    // With dx 4 and two free pixels before the target, x moves by 2 and the third test ends the
    // loop. The bound matters when the target is not met on the way; with dx 0 the step is 0 and
    // nothing moves.
    for (int n = 0; n < bound && !Meeting(c, X(c) + step, Y(c), target); ++n) c.Set(Builtin::x, X(c) + step);
}

void ApproachY(Code& c, double dy, int target)
{
    const double step = Sign(dy);
    const int bound = static_cast<int>(std::floor(std::fabs(dy))) + 1;
    for (int n = 0; n < bound && !Meeting(c, X(c), Y(c) + step, target); ++n) c.Set(Builtin::y, Y(c) + step);
}

// Pairs a paw object with the hero variable that records whether that paw is rising.
struct Paw {
    int object;
    Instance rising;
};
constexpr Paw kPawsAcross[] = {{object::oPataEsquerda, Instance::esquerdaSubindo},
                               {object::oPataDireita, Instance::direitaSubindo}};
constexpr Paw kPawsDown[] = {{object::oPataDireita, Instance::direitaSubindo},
                             {object::oPataEsquerda, Instance::esquerdaSubindo}};

// The paw's first instance; its rising flag set on the hero either way.
CInstance* PawStill(Code& c, const Paw& paw)
{
    CInstance* instance = Instance_FindNth(c.Self(), c.Other(), paw.object, 0);
    if (instance == nullptr) return nullptr;
    const Value speed = GetOn(instance, Instance::vsp);
    // A paw whose vsp is not a number counts as still. For a rising one the null result makes the
    // callers skip it, so it does not block the hero.
    const bool rising = speed.IsNumber() && Less(speed.Real(), 0);
    c.Set(paw.rising, Bool(rising));
    return rising ? nullptr : instance;
}

void MoveAcross(Code& c, double dx)
{
    c.Line(14);
    if (Meeting(c, X(c) + dx, Y(c), object::oWall)) {
        double yPlus = 0;
        c.Set(Instance::yPlus, 0);
        // Looks for the smallest lift that clears the wall, which is how slopes and low steps are
        // walked up. With dx 4 it tries lifts 0 to 4 and ends at 5, so a step of up to 5 pixels is
        // climbed at that speed and a higher one blocks.
        while (Meeting(c, X(c) + dx, Y(c) - yPlus, object::oWall) && !Greater(yPlus, std::fabs(dx))) {
            yPlus += 1;
            c.Set(Instance::yPlus, yPlus);
        }
        if (Meeting(c, X(c) + dx, Y(c) - yPlus, object::oWall)) {
            ApproachX(c, dx, object::oWall);
            // Zeroed because ApproachX has already moved the hero; the final addition must not
            // push him into the wall.
            dx = 0;
            c.Set(Instance::hsp, 0);
        } else {
            // Only the height changes here; the sideways part follows at the end with dx
            // unchanged.
            c.Set(Builtin::y, Y(c) - yPlus);
        }
    }
    if (c.Get(Builtin::room).Equals(room::room_level40)) {
        for (const Paw& paw : kPawsAcross) {
            CInstance* still = PawStill(c, paw);
            // A paw blocks sideways only when its own y lies more than 32 pixels below the hero's.
            // After a block the loop goes on, so the rising flags of both paws are refreshed on
            // each step.
            if (still == nullptr || !Greater(still->m_y, Y(c) + 32) || !Meeting(c, X(c) + dx, Y(c), paw.object))
                continue;
            c.Set(Instance::yPlus, 0);
            ApproachX(c, dx, paw.object);
            dx = 0;
            c.Set(Instance::hsp, 0);
        }
    }
    c.Set(Builtin::x, X(c) + dx);
}

// Applies vsp after MoveAcross, so its tests use the new x and any lift from a slope. Floors and
// ceilings are treated alike, since the sign of vsp gives the direction.
void MoveDown(Code& c)
{
    c.Line(15);
    if (Meeting(c, X(c), Y(c) + Real(c, Instance::vsp), object::oWall)) {
        ApproachY(c, Real(c, Instance::vsp), object::oWall);
        // ApproachY has already closed the gap; with vsp at 0 the last line adds nothing, and
        // gravity starts afresh in the next step. Meeting a wall also ends a climb.
        c.Set(Instance::vsp, 0);
        c.Set(Instance::ladder, 0);
    }
    if (c.Get(Builtin::room).Equals(room::room_level40)) {
        for (const Paw& paw : kPawsDown) {
            if (PawStill(c, paw) == nullptr || !Meeting(c, X(c), Y(c) + Real(c, Instance::vsp), paw.object)) continue;
            ApproachY(c, Real(c, Instance::vsp), paw.object);
            c.Set(Instance::vsp, 0);
            c.Set(Instance::ladder, 0);
        }
    }
    c.Set(Builtin::y, Y(c) + Real(c, Instance::vsp));
}

// ---- block 16: the skip wait of a lost level ---------------------------------------

void SkipWait(Code& c)
{
    c.Line(16);
    if (!True(c, Global::perdeu)) {
        c.Set(Instance::key_passa_logo, 0);
        return;
    }
    // Starts the alarm only once. Without alarmeSair it would be set back to two seconds on each
    // step and would not run out, so podeSair would stay 0.
    if (!True(c, Instance::alarmeSair)) {
        c.Set(Builtin::alarm, c.Get(Builtin::room_speed).Real() * 2, 4);
        c.Set(Instance::alarmeSair, 1);
    }
    const Value pad = c.Get(Instance::pad);
    c.Set(Instance::key_passa_logo,
          Bool(c.Call(Fn::keyboard_check_pressed, kVkSpace).IsTrue() ||
               c.Call(Fn::keyboard_check_pressed, kVkEnter).IsTrue() || PadPressed(c, pad, kGpFace1) ||
               PadPressed(c, pad, kGpStart)));
    if (AndroidOrIos(c) && c.Call(Fn::mouse_check_button_pressed, kMbLeft).IsTrue()) c.Set(Instance::key_passa_logo, 1);
    // Alarm 1 was set to seven seconds by LostSequence; setting it to 1 makes Player_Alarm1 run on
    // the next count instead.
    if (True(c, Instance::key_passa_logo) && True(c, Instance::podeSair)) c.Set(Builtin::alarm, 1, 1);
}

// ---- block 17: facing and sprite ---------------------------------------------------

HeroState ChooseState(Code& c)
{
    if (True(c, Global::perdeu)) return HeroState::Lost;
    if (True(c, Global::ganhou)) return HeroState::Won;
    const double move = Real(c, Instance::move);
    // move is 1 or -1, so the sign mirrors the sprite; when it is 0 the hero keeps facing the way
    // he last went.
    if (!Same(move, 0)) c.Set(Builtin::image_xscale, move * Real(c, Instance::tamanho));
    // With a maximum of 2, the first jump leaves 1, which is not below 1, and the second leaves 0,
    // which is. With a maximum of 1 it stays false after the jump.
    const bool doubleJump = Less(Real(c, Instance::jumps), Real(c, Instance::jumpsMax) - 1);
    if (HeroOnGround(c)) {
        // key_left is -1 when held, so it is compared with 0 instead of being tested for truth.
        if (!Same(Real(c, Instance::hsp), 0) && (True(c, Instance::key_right) || !c.Get(Instance::key_left).Equals(0)))
            return HeroState::Walking;
        return True(c, Instance::key_down) ? HeroState::Crouching : HeroState::Idle;
    }
    if (Less(Real(c, Instance::vsp), 0)) {
        if (True(c, Global::swim)) return HeroState::Swimming;
        if (True(c, Instance::ladder)) return HeroState::Climbing;
        return doubleJump ? HeroState::DoubleJump : HeroState::Rising;
    }
    if (True(c, Instance::ladder)) return HeroState::Climbing;
    if (True(c, Global::swim)) return HeroState::Swimming;
    // Costume 3 has a practically unlimited number of jumps and would otherwise show the double
    // jump through nearly all of its falls.
    return doubleJump && Costume(c) != 3 ? HeroState::DoubleJump : HeroState::Falling;
}

void ChooseSprite(Code& c)
{
    c.Line(17);
    const HeroState state = ChooseState(c);
    const Value player = c.Global(Global::player);
    if (!player.IsNumber()) return;
    const double hero = std::trunc(player.Real());
    if (hero < 0 || hero > 2) return;
    const int chosen = HeroSprite(static_cast<int>(hero), Costume(c), state);
    // -1 means there is no sprite of that name; the current one then stays.
    if (chosen >= 0) c.Set(Builtin::sprite_index, chosen);
}

// ---- block 18: falling out and lava ------------------------------------------------

void LostSequence(Code& c)
{
    {
        save::SaveFile file(c);
        file.Write(save::key::hearts, 0);
    }
    c.Set(Builtin::lives, 0);
    // When the fall and the lava both apply in one step, the second call stops here, because the
    // first has cleared tocaDead. The sound, the alarm and the time record therefore happen once.
    if (!True(c, Global::tocaDead)) return;
    if (MusicAudible(c)) {
        c.Discard(Fn::audio_sound_gain, c.Global(Global::musica), 0, 1000);
        c.Discard(Fn::audio_play_sound, sound::xGameOver, 0, false);
    }
    c.Set(Global::tocaDead, 0);
    c.Set(Global::perdeu, 1);
    c.Set(Global::contaTempo, 0);
    c.Set(Global::controles, 0);
    // room_speed is in steps per second, so at 60 the alarm gets 420 steps.
    const double wait = c.Get(Builtin::room_speed).Real() * 7;
    for (int n = 0;; ++n) {
        CInstance* hero = Instance_FindNth(c.Self(), c.Other(), object::oPlayer, n);
        if (hero == nullptr) break;
        SetOn(hero, Instance::move, 0);
        SetBuiltinOn(hero, Builtin::alarm, wait, 1);
    }
    PlayTimeRecord(c);
}

void FallAndLava(Code& c)
{
    c.Line(18);
    if (!True(c, Global::tocaDead)) return;
    if (!Instance_Exists(c.Self(), c.Other(), object::oTransicao) &&
        Greater(Y(c), c.Get(Builtin::room_height).Real() + c.Get(Builtin::sprite_height).Real()))
        LostSequence(c);
    if (!Instance_Exists(c.Self(), c.Other(), object::oTransicao) &&
        (Meeting(c, X(c) + 1, Y(c) + 1, object::oLava) || Meeting(c, X(c) - 1, Y(c) - 1, object::oLava)))
        LostSequence(c);
}

}  // namespace

// Finds the sprite for a hero, costume and state, or -1 when there is none. kStateWords is indexed
// by the state's value, so its order must follow HeroState.
int HeroSprite(int hero, int costume, HeroState state)
{
    static constexpr const char* kCostumeWords[] = {"", "Macaco", "Tigre", "Abelha", "Tartaruga"};
    static constexpr const char* kStateWords[] = {"",        "Andando", "Abaixado",  "Nadando", "Escada",
                                                  "Pulando", "Caindo",  "PuloDuplo", "Perdeu",  "Ganhou"};
    static constexpr const char* kSuffixes[] = {"", "2", "3"};
    constexpr int kStates = static_cast<int>(HeroState::kCount);
    using Table = std::array<std::array<std::array<int, kStates>, 5>, 3>;
    // Built on the first call only, because it compares each composed name with the whole sprite
    // list; later calls just index the table. Hero 0 with costume 1 and the second state word
    // gives "sPlayerMacacoAndando", and hero 2 gives "sPlayerAndando3" for the same input.
    static const Table table = [] {
        Table t{};
        for (int h = 0; h < 3; ++h) {
            for (int k = 0; k < 5; ++k) {
                for (int s = 0; s < kStates; ++s) {
                    // Hero 2 wears no costume sprites.
                    const std::string name =
                        std::string("sPlayer") + (h == 2 ? "" : kCostumeWords[k]) + kStateWords[s] + kSuffixes[h];
                    t[h][k][s] = -1;
                    for (int i = 0; i < sprite::kCount; ++i) {
                        if (name == sprite::kNames[i]) t[h][k][s] = i;
                    }
                }
            }
        }
        return t;
    }();
    if (hero < 0 || hero > 2 || costume < 0 || costume > 4) return -1;
    return table[hero][costume][static_cast<int>(state)];
}

void Player_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlayer_Create_0, self, other);
    // Arms LostSequence for this life; it stays armed until a loss clears it.
    c.Line(1).Set(Global::tocaDead, 1);
    c.Set(Global::ganhou, 0);
    c.Set(Global::perdeu, 0);
    c.Set(Instance::podeSair, 0);
    c.Set(Instance::alarmeSair, 0);
    {
        c.Line(2);
        save::SaveFile file(c);
        // A save without hearts falls back to the lives the game currently holds.
        c.Set(Instance::vidas, file.ReadReal(save::kEquipado, "hearts", c.Get(Builtin::lives).Real()));
        c.Set(Instance::totalMoedas, file.ReadReal(save::key::TotalMoedas));
        c.Set(Instance::totalMoedaEspecial, file.ReadReal(save::key::TotalMoedaEspecial));
        c.Set(Instance::habilitaPuloDuplo, file.ReadReal(save::key::PuloDuplo));
        c.Set(Instance::totalMortes, file.ReadReal(save::key::TotalMortes));
        c.Set(Instance::inimigosEliminados, file.ReadReal(save::key::InimigosEliminados));
        c.Set(Instance::powerUpPlayer, file.ReadString(save::key::powerup));
        c.Set(Instance::pontuacao, file.ReadReal(save::key::HighScore));
        c.Set(Instance::nivelDificuldade, file.ReadString(save::key::dificuldade));
    }
    c.Line(3).Set(Global::modoDificuldade, c.Get(Instance::nivelDificuldade));
    c.Set(Builtin::lives, c.Get(Instance::vidas));
    // LostSequence saves 0 hearts, so the hero made after a loss starts again with the maximum.
    if (!Greater(c.Get(Builtin::lives).Real(), 0)) c.Set(Builtin::lives, c.Global(Global::maxHearts));
    c.Line(4).Set(Global::playerPoweredUp, c.Get(Instance::powerUpPlayer));
    auto copy = [&c](Global global, Instance saved) {
        c.Set(global, c.Get(saved).Equals(0) ? Value(0) : c.Get(saved));
    };
    copy(Global::moedas, Instance::totalMoedas);
    copy(Global::moedaEspecial, Instance::totalMoedaEspecial);
    copy(Global::mortes, Instance::totalMortes);
    copy(Global::enemiesKilled, Instance::inimigosEliminados);
    c.Line(5);
    RestoreScore(c);
    // Read after playerPoweredUp has been restored from the save, since Costume looks at that
    // global.
    const int costume = Costume(c);
    c.Line(6).Set(Instance::velocidadeAnima, 1);
    c.Set(Instance::grav, costume == 3 ? 0.2 : 0.4);
    c.Set(Instance::hsp, 0);
    c.Set(Instance::hspCarry, 0);
    c.Set(Instance::vsp, 0);
    c.Set(Builtin::image_speed, c.Get(Instance::velocidadeAnima));
    c.Line(7).Set(Global::swim, 0);
    c.Set(Global::tocouInimigo, 0);
    c.Set(Builtin::image_alpha, 1);
    c.Set(Instance::tocouAgua, 0);
    c.Set(Instance::parouNaAgua, 0);
    c.Set(Instance::ladder, 0);
    c.Set(Global::encostouEscada, 0);
    c.Line(8).Set(Instance::tamanho, 1);
    c.Set(Builtin::image_xscale, c.Get(Instance::tamanho));
    c.Set(Builtin::image_yscale, c.Get(Instance::tamanho));
    c.Line(9).Set(Instance::moveSpeedNormal, 4);
    c.Set(Instance::moveSpeedPowerUp, 8);
    c.Set(Instance::moveRunning, 2);
    c.Set(Instance::moveSpeed, costume == 2 ? c.Get(Instance::moveSpeedPowerUp) : c.Get(Instance::moveSpeedNormal));
    // Starting at 0 means no jump until GroundContact or Water has filled it.
    c.Line(10).Set(Instance::jumps, 0);
    c.Set(Global::puloDuplo, c.Get(Instance::habilitaPuloDuplo));
    c.Set(Instance::jumpsMaxNormal, True(c, Global::puloDuplo) ? 2 : 1);
    c.Set(Instance::jumpsMaxPowerUp, 999999);
    // The value for costume 3 is finite but too large to use up in play, so it can jump again and
    // again in the air.
    c.Set(Instance::jumpsMax, costume == 3 ? c.Get(Instance::jumpsMaxPowerUp) : c.Get(Instance::jumpsMaxNormal));
    c.Set(Instance::apertaJump, 0);
    c.Line(11).Set(Instance::jumpSpeedNormal, 10);
    c.Set(Instance::jumpSpeedPowerUp, 15);
    c.Set(Instance::jumpSpeedVoa, 6);
    c.Set(Instance::jumpSpeedAgua, 5);
    c.Set(Instance::jumpSpeed, LandJumpSpeed(c, costume));
    c.Line(12);
    const bool ice = IceLevel(c.Call(Fn::room_get_name, c.Get(Builtin::room)).Text());
    // On ice it takes 40 steps to reach a speed of 4 and about 200 to slide to a stop; elsewhere
    // both take 8.
    c.Set(Instance::accel, ice ? 0.1 : 0.5);
    c.Set(Instance::fric, ice ? 0.02 : 0.5);
    c.Line(13);
    // The checkpoint counts only in its own room; in any other the hero stays where the room
    // placed him.
    if (c.Global(Global::checkpointR).Equals(c.Get(Builtin::room).Real())) {
        c.Set(Builtin::x, c.Global(Global::checkpointX));
        c.Set(Builtin::y, c.Global(Global::checkpointY));
    }
    c.Line(14).Set(Instance::key_down, 0);
    {
        RValue none = RValue_MakeReal(-1);
        const int32_t slot = VARIABLE_ID_BASE + static_cast<int>(Instance::st_pressed);
        Variable_SetValue(self, slot, 0, &none);
        Variable_SetValue(self, slot, 1, &none);
    }
    c.Set(Instance::vdir, 0);
    c.Set(Instance::b_spd, 1);
    c.Set(Instance::h_spd, 0);
    c.Set(Instance::v_spd, 0);
    c.Line(15);
    GamepadSetUp(c);
}

void Player_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlayer_Step_0, self, other);
    ReadInput(c);
    // Set before Water, which multiplies the top speed by it.
    c.Line(2).Set(Instance::moveRunning, 1);
    Water(c);
    Splashes(c);
    Accelerate(c);
    Gravity(c);
    GroundContact(c);
    Jump(c);
    ShortJump(c);
    c.Line(11);
    // hspCarry is used up in the step that reads it, so whatever carries the hero has to set it
    // again for each step. It is kept out of hsp, so friction and acceleration do not act on it.
    const double dx = Real(c, Instance::hsp) + Real(c, Instance::hspCarry);
    c.Set(Instance::hspCarry, 0);
    Ladder(c);
    MoveAcross(c, dx);
    MoveDown(c);
    SkipWait(c);
    ChooseSprite(c);
    // Comes after the moves, so it judges the position the hero really ends the step at.
    FallAndLava(c);
}

void Player_Alarm0(CInstance* self, CInstance* other) { Code c(code::cvl_Object_oPlayer_Alarm_0, self, other); }

void Player_Alarm1(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlayer_Alarm_1, self, other);
    RValue ignored = RValue_MakeKind(KIND_UNDEFINED);
    c.Line(1);
    Script_scr_death(self, other, ignored, 0, nullptr);
    // The script's result is not used, but the value it was written to still has to be released.
    RValue_Release(&ignored);
}

void Player_Alarm2(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlayer_Alarm_2, self, other);
    c.Line(1).Set(Global::tocouInimigo, 0);
}

void Player_Alarm3(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlayer_Alarm_3, self, other);
    c.Line(1);
    // Blinks while tocouInimigo is set: alpha switches between 1 and 0.3 ten times a second by
    // re-arming this same alarm. Once alarm 2 has cleared the flag, the next run restores full
    // alpha and does not re-arm.
    if (True(c, Global::tocouInimigo)) {
        c.Set(Builtin::image_alpha, c.Get(Builtin::image_alpha).Equals(1) ? 0.3 : 1);
        c.Set(Builtin::alarm, c.Get(Builtin::room_speed).Real() / 10, 3);
    } else {
        c.Set(Builtin::image_alpha, 1);
    }
}

// Set by SkipWait two seconds after the loss; from then on a key press may end the wait.
void Player_Alarm4(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlayer_Alarm_4, self, other);
    c.Line(1).Set(Instance::podeSair, 1);
}

void Player_AsyncSystem(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlayer_Other_75, self, other);
    GamepadHotPlug(c);
}

void Player_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlayer_Draw_0, self, other);
    c.Line(1);
    GR_Draw_Self(self);
}

}  // namespace game
