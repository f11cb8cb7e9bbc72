/*
 * Handles what the hero collects: coins, three special coins per room and four costume power-ups,
 * with the sparkles they leave. Special coins and power-ups share one set of functions each, fed
 * by constant rows, and the public event functions just bind a row to an event. A collected coin
 * or power-up stays alive without its sprite to draw rising, fading text until Alarm 0 destroys
 * it, with mostraPontos choosing between the two looks. A special coin is written to the save file
 * and destroyed at once. Each collision does nothing while a room-change fader exists.
 */
#include "game/player/pickups.h"

#include <string>

#include "game/player/level_common.h"
#include "game/progress/achievements.h"
#include "game/progress/save_file.h"
#include "game/screen/ambience.h"
#include "runner/asset/sprite.h"
#include "runner/draw/sprite_draw.h"
#include "runner/draw/text_layout.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"
#include "runner/object/variable_access.h"
#include "runner/script/variable_registry.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace sound = game_assets::sound;
namespace sprite = game_assets::sprite;
namespace font = game_assets::font;

using ambience::DestroySelf;
using ambience::IRandom;
using ambience::Randomize;
using level::FaderExists;
using level::FloatingText;
using level::PlayIfAudible;
using level::SetBuiltinOn;

// Spinning pickups start on a random whole frame from 0 to 10, so that
// neighbours turn out of step.
void Spin(Code& c)
{
    c.Set(Builtin::image_speed, 0.5);
    Randomize(c);
    c.Set(Builtin::image_index, IRandom(10));
}

// The sparkles play their animation once.
void SparkleCreate(int codeIndex, CInstance* self, CInstance* other)
{
    Code c(codeIndex, self, other);
    c.Line(1).Set(Builtin::image_speed, 0.5);
    c.Line(2).Set(Builtin::image_index, 0);
}

// Bound to the animation-end events, so a sparkle removes itself after its first pass through the
// frames.
void SparkleEnd(int codeIndex, CInstance* self, CInstance* other)
{
    Code c(codeIndex, self, other);
    c.Line(1);
    DestroySelf(c);
}

// With the global detalhes off no sparkle is created; the pickup itself works the same.
void MakeSparkle(Code& c, int sparkle, double x, double y)
{
    if (c.Global(Global::detalhes).IsTrue()) Command_Create(sparkle, static_cast<float>(x), static_cast<float>(y));
}

// ---- coins ------------------------------------------------------------------------

struct CoinAchievement {
    // Coin total from which the achievement is granted.
    double coins;
    const char* steamName;
    const char* mobileId;
};
// Player_CollisionMoeda tests each row on its own, so the order of the rows does not matter and a
// new threshold needs just a new row.
constexpr CoinAchievement kCoinAchievements[] = {
    {100, "GotSomeCoins", "CgkIgotSomeCoins00"},
    {1000, "GotManyCoins", "CgkIgotManyCoins00"},
    {5000, "GotalotofCoins", "CgkIgotalotofCoin0"},
    {10000, "GotRich", "CgkIgotRich0000000"},
};

// ---- special coins ----------------------------------------------------------------

struct SpecialCoin {
    // Indices of the coin's two events, handed to Code when the event runs.
    int create;
    int collision;
    // The coin's own variable that receives the saved mark: 1 when it was taken earlier, 0 when
    // the file has no entry.
    Instance flag;
    int slot;  // its element of pegouMoeda and of the save keys
};
constexpr SpecialCoin kPrimeira{code::cvl_Object_oMoedaEspecialPrimeira_Create_0,
                                code::cvl_Object_oMoedaEspecialPrimeira_Collision_186, Instance::primeiraMoeda, 0};
constexpr SpecialCoin kSegunda{code::cvl_Object_oMoedaEspecialSegunda_Create_0,
                               code::cvl_Object_oMoedaEspecialSegunda_Collision_186, Instance::segundaMoeda, 1};
constexpr SpecialCoin kTerceira{code::cvl_Object_oMoedaEspecialTerceira_Create_0,
                                code::cvl_Object_oMoedaEspecialTerceira_Collision_186, Instance::terceiraMoeda, 2};

// Looks the coin up in the save file under the room's name, so the same three objects can serve in
// each room with separate marks.
void SpecialCoinCreate(const SpecialCoin& coin, CInstance* self, CInstance* other)
{
    Code c(coin.create, self, other);
    c.Line(1);
    {
        save::SaveFile file(c);
        const std::string section = ambience::RoomName(c);
        c.Set(coin.flag, file.ReadReal(section.c_str(), save::kSpecialCoinKeys[coin.slot], 0));
    }
    c.Line(2);
    // There is no return here, so Spin still runs on a coin that has just been destroyed.
    if (c.Get(coin.flag).Equals(1)) DestroySelf(c);
    c.Line(3);
    Spin(c);
}

// The event runs on the coin, so self is the coin and DestroySelf removes it. The steps go from
// the counter to the marks, the save file and the effects, with the destruction last because the
// sparkle needs the coin's position.
void SpecialCoinCollision(const SpecialCoin& coin, CInstance* self, CInstance* other)
{
    Code c(coin.collision, self, other);
    c.Line(1);
    if (FaderExists(c)) return;
    // Raised before the save below, which writes this same global as the new total.
    c.Line(2).Set(Global::moedaEspecial, c.Global(Global::moedaEspecial).Real() + 1);
    c.Line(3);
    // Goes through the oScreenResize instances until none is left; with none at all, the loop does
    // nothing and the coin is still saved.
    for (int n = 0; CInstance* screen = Instance_FindNth(self, other, object::oScreenResize, n); ++n) {
        RValue taken = RValue_MakeReal(1);
        // The enum value is offset by VARIABLE_ID_BASE to form the variable's id, and the slot
        // picks the element: kSegunda sets element 1 and leaves 0 and 2 alone.
        Variable_SetValue(screen, VARIABLE_ID_BASE + static_cast<int>(Instance::pegouMoeda), coin.slot, &taken);
    }
    c.Line(4);
    {
        save::SaveFile file(c);
        const std::string section = ambience::RoomName(c);
        // This mark is what SpecialCoinCreate reads on the next visit to the room; it is written
        // together with the total so that the two agree.
        file.WriteReal(section.c_str(), save::kSpecialCoinKeys[coin.slot], 1);
        file.Write(save::key::TotalMoedaEspecial, c.Global(Global::moedaEspecial));
    }
    c.Line(5);
    PlayIfAudible(c, sound::xSpecialCoin);
    c.Line(6);
    MakeSparkle(c, object::oPegaMoedaEspecial, Real(c, Builtin::x), Real(c, Builtin::y));
    c.Line(7);
    DestroySelf(c);
}

// ---- costume power-ups ------------------------------------------------------------

struct Copy {
    // One assignment on the hero: the variable named by "to" takes the value of the one named by
    // "from".
    Instance to;
    Instance from;
};

// What sets one costume's pickup apart. The PowerUp functions take everything that differs from
// here, so a costume is changed by editing its row.
struct PowerUp {
    int create, alarm, collision, draw;
    // Word stored in the global playerPoweredUp, which records the costume now worn.
    const char* costume;
    int sparkle;
    // Frame of sTextPower shown as the banner.
    int bannerFrame;
    // Each row must cover jumpsMax, moveSpeed and jumpSpeed, the unchanged ones from their normal
    // values. Otherwise a change from tiger to monkey would leave the tiger's moveSpeed in place.
    Copy copies[3];
    // Indexed by the global player, for heroes 0 and 1 only.
    int heroSprite[2];
};

// Changes the jump: jumpSpeed comes from the power-up value, the other two from the normal ones.
constexpr PowerUp kMonkey{code::cvl_Object_oPowerUp_Create_0,
                          code::cvl_Object_oPowerUp_Alarm_0,
                          code::cvl_Object_oPowerUp_Collision_186,
                          code::cvl_Object_oPowerUp_Draw_0,
                          "power1",
                          object::oPegaPowerUp,
                          0,
                          {{Instance::jumpsMax, Instance::jumpsMaxNormal},
                           {Instance::moveSpeed, Instance::moveSpeedNormal},
                           {Instance::jumpSpeed, Instance::jumpSpeedPowerUp}},
                          {sprite::sPlayerMacaco, sprite::sPlayerMacaco2}};
// Changes the run: only moveSpeed takes the power-up value.
constexpr PowerUp kTiger{code::cvl_Object_oPowerUp2_Create_0,
                         code::cvl_Object_oPowerUp2_Alarm_0,
                         code::cvl_Object_oPowerUp2_Collision_186,
                         code::cvl_Object_oPowerUp2_Draw_0,
                         "power2",
                         object::oPegaPowerUp2,
                         1,
                         {{Instance::jumpsMax, Instance::jumpsMaxNormal},
                          {Instance::jumpSpeed, Instance::jumpSpeedNormal},
                          {Instance::moveSpeed, Instance::moveSpeedPowerUp}},
                         {sprite::sPlayerTigre, sprite::sPlayerTigre2}};
// Changes two values: jumpSpeed comes from jumpSpeedVoa and jumpsMax from its power-up value,
// while moveSpeed stays normal.
constexpr PowerUp kBee{code::cvl_Object_oPowerUp3_Create_0,
                       code::cvl_Object_oPowerUp3_Alarm_0,
                       code::cvl_Object_oPowerUp3_Collision_186,
                       code::cvl_Object_oPowerUp3_Draw_0,
                       "power3",
                       object::oPegaPowerUp3,
                       2,
                       {{Instance::jumpSpeed, Instance::jumpSpeedVoa},
                        {Instance::moveSpeed, Instance::moveSpeedNormal},
                        {Instance::jumpsMax, Instance::jumpsMaxPowerUp}},
                       {sprite::sPlayerAbelha, sprite::sPlayerAbelha2}};
// Puts the three values back to normal, so within this file the turtle differs from no costume by
// its word and its sprite alone.
constexpr PowerUp kTurtle{code::cvl_Object_oPowerUp4_Create_0,
                          code::cvl_Object_oPowerUp4_Alarm_0,
                          code::cvl_Object_oPowerUp4_Collision_186,
                          code::cvl_Object_oPowerUp4_Draw_0,
                          "power4",
                          object::oPegaPowerUp4,
                          3,
                          {{Instance::jumpSpeed, Instance::jumpSpeedNormal},
                           {Instance::moveSpeed, Instance::moveSpeedNormal},
                           {Instance::jumpsMax, Instance::jumpsMaxNormal}},
                          {sprite::sPlayerTartaruga, sprite::sPlayerTartaruga2}};

// The first hero's position (0, 0 without one, as a read of a missing
// instance's variable gives no position either).
void HeroPosition(Code& c, double& x, double& y)
{
    CInstance* hero = Instance_FindNth(c.Self(), c.Other(), object::oPlayer, 0);
    x = hero != nullptr ? hero->m_x : 0;
    y = hero != nullptr ? hero->m_y : 0;
}

// Prepares the banner before it is needed: no rise yet, full alpha and mostraPontos at 0, so that
// PowerUpDraw shows the pickup's own sprite.
void PowerUpCreate(const PowerUp& p, CInstance* self, CInstance* other)
{
    Code c(p.create, self, other);
    c.Line(1).Set(Builtin::image_speed, 0.5);
    double x = 0, y = 0;
    HeroPosition(c, x, y);
    c.Line(2).Set(Instance::posicaoPowerX, x);
    c.Set(Instance::posicaoPowerY, y);
    c.Line(3).Set(Instance::incremento, 0);
    c.Set(Instance::mostraPontos, 0);
    c.Set(Instance::ALPHA, 1);
}

// Ends the banner; PowerUpCollision sets this alarm.
void PowerUpAlarm(const PowerUp& p, CInstance* self, CInstance* other)
{
    Code c(p.alarm, self, other);
    c.Line(1);
    DestroySelf(c);
}

// Dresses the hero and turns the pickup into its banner. The instance has to outlive the touch
// because its Draw event shows the text, so the destruction is left to the alarm.
void PowerUpCollision(const PowerUp& p, CInstance* self, CInstance* other)
{
    Code c(p.collision, self, other);
    c.Line(1);
    if (FaderExists(c)) return;
    c.Line(2);
    // Hero 2 has no costume sprites, so the test below skips the sprite change for it, and the
    // index stays inside heroSprite's two elements. The movement values are still copied.
    const int hero = static_cast<int>(c.Global(Global::player).Real());
    for (int n = 0; CInstance* each = Instance_FindNth(self, other, object::oPlayer, n); ++n) {
        for (const Copy& copy : p.copies) SetOn(each, copy.to, GetOn(each, copy.from));
        if (hero == 0 || hero == 1) SetBuiltinOn(each, Builtin::sprite_index, p.heroSprite[hero]);
    }
    c.Line(3).Set(Global::playerPoweredUp, p.costume);
    c.Line(4);
    PlayIfAudible(c, sound::xItemPowerup);
    double x = 0, y = 0;
    // Refreshes the position stored at creation, which may be far from where the hero is now, so
    // the banner starts at the hero.
    HeroPosition(c, x, y);
    c.Line(5).Set(Instance::posicaoPowerX, x);
    c.Set(Instance::posicaoPowerY, y);
    // A lower depth is drawn later, so the banner lies over objects of greater depth.
    c.Line(6).Set(Builtin::depth, -11);
    // Hides the pickup. Without a sprite it also has no collision shape, unless it has a mask of
    // its own, so the touch does not repeat while the banner shows.
    c.Line(7).Set(Builtin::sprite_index, -1);
    c.Line(8).Set(Instance::mostraPontos, 1);
    c.Line(9);
    // Three seconds: 180 steps at a room_speed of 60.
    SetAlarm(c, 0, Real(c, Builtin::room_speed) * 3);
    c.Line(10);
    MakeSparkle(c, p.sparkle, Real(c, Builtin::x), Real(c, Builtin::y));
}

// Before the touch it draws the pickup as it is. After it, the banner is drawn from the stored
// position, and then the position, rise and alpha for the next frame are worked out, so drawing
// also drives the animation.
void PowerUpDraw(const PowerUp& p, CInstance* self, CInstance* other)
{
    Code c(p.draw, self, other);
    c.Line(1);
    if (!c.Get(Instance::mostraPontos).IsTrue()) {
        GR_Draw_Self(self);
        return;
    }
    c.Line(2);
    GR_Draw_SetAlpha(static_cast<float>(Real(c, Instance::ALPHA)));
    // The banner sits 32 pixels above the stored point, and this offset is not part of the rise
    // kept in incremento.
    SpriteDrawSimple(Sprite_Data(sprite::sTextPower), p.bannerFrame, static_cast<float>(Real(c, Instance::posicaoPowerX)),
                     static_cast<float>(Real(c, Instance::posicaoPowerY) - 32));
    GR_Draw_SetAlpha(1.0f);
    // The rise is kept apart from the position because the position is taken afresh from the hero
    // each frame. The banner thus follows the hero while it climbs: after 10 draws it stands 3
    // pixels higher above it.
    c.Line(3).Set(Instance::incremento, Real(c, Instance::incremento) + 0.3);
    double x = 0, y = 0;
    HeroPosition(c, x, y);
    c.Set(Instance::posicaoPowerX, x);
    c.Set(Instance::posicaoPowerY, y - Real(c, Instance::incremento));
    // At 60 draws a second, the 180 draws before the alarm take alpha from 1 to about 0.1, so the
    // banner has nearly faded when it is destroyed.
    c.Set(Instance::ALPHA, Real(c, Instance::ALPHA) - 0.005);
}

}  // namespace

// ---- coins ------------------------------------------------------------------------

void Moeda_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMoeda_Create_0, self, other);
    c.Line(1);
    Spin(c);
    c.Line(3).Set(Instance::mostraPontos, 0);
    c.Set(Instance::ALPHA, 1);
}

// Removes a collected coin once its text has had its time; Player_CollisionMoeda sets the alarm.
void Moeda_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMoeda_Alarm_0, self, other);
    c.Line(1);
    DestroySelf(c);
}

void Moeda_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMoeda_Draw_0, self, other);
    c.Line(1);
    // An uncollected coin is drawn as usual and leaves before the lines that move and fade it.
    if (!c.Get(Instance::mostraPontos).IsTrue()) {
        GR_Draw_Self(self);
        return;
    }
    c.Line(2);
    const double x = Real(c, Builtin::x), y = Real(c, Builtin::y);
    FloatingText(c, "+1", x, y - 16, Real(c, Instance::ALPHA));
    // The coin's own y carries the rise, which works because its sprite is gone by then. Ten draws
    // lift the text 3 pixels, and 50 draws take alpha from 1 to 0.
    c.Line(5).Set(Builtin::y, y - 0.3);
    c.Set(Instance::ALPHA, Real(c, Instance::ALPHA) - 0.02);
}

// This event belongs to the hero, unlike those of the other pickups: self is the hero and other is
// the coin. That is why the coin is changed through SetOn and SetBuiltinOn and not through c.
void Player_CollisionMoeda(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlayer_Collision_194, self, other);
    c.Line(1);
    if (FaderExists(c)) return;
    c.Line(2).Set(Global::moedas, c.Global(Global::moedas).Real() + 1);
    c.Line(3);
    PlayIfAudible(c, sound::xCoin);
    c.Line(4);
    const double coins = c.Global(Global::moedas).Real();
    for (const CoinAchievement& a : kCoinAchievements) {
        // Tests "at least" with a small tolerance and has no memory of earlier grants. At 1000
        // coins the rows for 100 and 1000 both pass, and they pass again with each further coin.
        if (coins - a.coins >= -kEpsilon) GrantAchievement(c, a.steamName, a.mobileId);
    }
    c.Line(5);
    // The count, the sound and the achievements need no coin instance; everything after this line
    // writes to it.
    if (other == nullptr) return;
    SetBuiltinOn(other, Builtin::depth, -11);
    // The coin vanishes but stays alive to draw its "+1", as a power-up does for its banner.
    SetBuiltinOn(other, Builtin::sprite_index, -1);
    SetOn(other, Instance::mostraPontos, 1);
    // Index 0 selects alarm 0 of the coin, and room_speed steps make one second.
    SetBuiltinOn(other, Builtin::alarm, Real(c, Builtin::room_speed), 0);
    // Uses the coin's position, not the hero's, so the sparkle appears where the coin was.
    MakeSparkle(c, object::oPegaMoeda, other->m_x, other->m_y);
}

// ---- special coins ----------------------------------------------------------------

void MoedaEspecialPrimeira_Create(CInstance* self, CInstance* other) { SpecialCoinCreate(kPrimeira, self, other); }
// The row decides which saved mark and which element of pegouMoeda a touch sets; the steps are the
// same for the three coins.
void MoedaEspecialPrimeira_Collision(CInstance* self, CInstance* other)
{
    SpecialCoinCollision(kPrimeira, self, other);
}
void MoedaEspecialSegunda_Create(CInstance* self, CInstance* other) { SpecialCoinCreate(kSegunda, self, other); }
void MoedaEspecialSegunda_Collision(CInstance* self, CInstance* other) { SpecialCoinCollision(kSegunda, self, other); }
void MoedaEspecialTerceira_Create(CInstance* self, CInstance* other) { SpecialCoinCreate(kTerceira, self, other); }
void MoedaEspecialTerceira_Collision(CInstance* self, CInstance* other)
{
    SpecialCoinCollision(kTerceira, self, other);
}

// ---- costume power-ups ------------------------------------------------------------

void PowerUp_Create(CInstance* self, CInstance* other) { PowerUpCreate(kMonkey, self, other); }
// The four events of a power-up must be bound to the same row. A mixed one would pair one
// costume's values with another's banner or event index.
void PowerUp_Alarm0(CInstance* self, CInstance* other) { PowerUpAlarm(kMonkey, self, other); }
void PowerUp_Collision(CInstance* self, CInstance* other) { PowerUpCollision(kMonkey, self, other); }
void PowerUp_Draw(CInstance* self, CInstance* other) { PowerUpDraw(kMonkey, self, other); }
// The second power-up is the tiger, with banner frame 1.
void PowerUp2_Create(CInstance* self, CInstance* other) { PowerUpCreate(kTiger, self, other); }
void PowerUp2_Alarm0(CInstance* self, CInstance* other) { PowerUpAlarm(kTiger, self, other); }
void PowerUp2_Collision(CInstance* self, CInstance* other) { PowerUpCollision(kTiger, self, other); }
void PowerUp2_Draw(CInstance* self, CInstance* other) { PowerUpDraw(kTiger, self, other); }
// The third is the bee, with banner frame 2.
void PowerUp3_Create(CInstance* self, CInstance* other) { PowerUpCreate(kBee, self, other); }
void PowerUp3_Alarm0(CInstance* self, CInstance* other) { PowerUpAlarm(kBee, self, other); }
void PowerUp3_Collision(CInstance* self, CInstance* other) { PowerUpCollision(kBee, self, other); }
void PowerUp3_Draw(CInstance* self, CInstance* other) { PowerUpDraw(kBee, self, other); }
// The fourth is the turtle, with banner frame 3.
void PowerUp4_Create(CInstance* self, CInstance* other) { PowerUpCreate(kTurtle, self, other); }
void PowerUp4_Alarm0(CInstance* self, CInstance* other) { PowerUpAlarm(kTurtle, self, other); }
void PowerUp4_Collision(CInstance* self, CInstance* other) { PowerUpCollision(kTurtle, self, other); }
void PowerUp4_Draw(CInstance* self, CInstance* other) { PowerUpDraw(kTurtle, self, other); }

// ---- sparkles ---------------------------------------------------------------------

void PegaMoeda_Create(CInstance* self, CInstance* other) { SparkleCreate(code::cvl_Object_oPegaMoeda_Create_0, self, other); }
// Each sparkle object has its own event indices but shares SparkleCreate and SparkleEnd, so a
// change there reaches the six of them.
void PegaMoeda_AnimationEnd(CInstance* self, CInstance* other)
{
    SparkleEnd(code::cvl_Object_oPegaMoeda_Other_7, self, other);
}
void PegaMoedaEspecial_Create(CInstance* self, CInstance* other)
{
    SparkleCreate(code::cvl_Object_oPegaMoedaEspecial_Create_0, self, other);
}
void PegaMoedaEspecial_AnimationEnd(CInstance* self, CInstance* other)
{
    SparkleEnd(code::cvl_Object_oPegaMoedaEspecial_Other_7, self, other);
}
// Created by the monkey's row; the three numbered variants below belong to the tiger, bee and
// turtle rows.
void PegaPowerUp_Create(CInstance* self, CInstance* other)
{
    SparkleCreate(code::cvl_Object_oPegaPowerUp_Create_0, self, other);
}
void PegaPowerUp_AnimationEnd(CInstance* self, CInstance* other)
{
    SparkleEnd(code::cvl_Object_oPegaPowerUp_Other_7, self, other);
}
void PegaPowerUp2_Create(CInstance* self, CInstance* other)
{
    SparkleCreate(code::cvl_Object_oPegaPowerUp2_Create_0, self, other);
}
void PegaPowerUp2_AnimationEnd(CInstance* self, CInstance* other)
{
    SparkleEnd(code::cvl_Object_oPegaPowerUp2_Other_7, self, other);
}
void PegaPowerUp3_Create(CInstance* self, CInstance* other)
{
    SparkleCreate(code::cvl_Object_oPegaPowerUp3_Create_0, self, other);
}
void PegaPowerUp3_AnimationEnd(CInstance* self, CInstance* other)
{
    SparkleEnd(code::cvl_Object_oPegaPowerUp3_Other_7, self, other);
}
void PegaPowerUp4_Create(CInstance* self, CInstance* other)
{
    SparkleCreate(code::cvl_Object_oPegaPowerUp4_Create_0, self, other);
}
void PegaPowerUp4_AnimationEnd(CInstance* self, CInstance* other)
{
    SparkleEnd(code::cvl_Object_oPegaPowerUp4_Other_7, self, other);
}

}  // namespace game
