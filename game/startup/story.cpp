/*
 * Plays the story cut-scenes as small state machines driven by GameMaker events. In the longer
 * scenes the current sprite and image are the state: alarm 1 starts or swaps an animation, and the
 * animation-end handler parks it and sets the next alarm. Alarm 0 and a left press both set clica,
 * which the Step handlers test together with key_inicio before they ask for the next room. When
 * TextsFor gives nothing for the language, the animations and timers still run, without pages.
 */
#include "game/startup/story.h"

#include <cmath>

#include "game/progress/fader.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "game/startup/story_pages.h"
#include "game/startup/text_box.h"
#include "game/link/os_type.h"
#include "runner/draw/sprite_draw.h"
#include "runner/object/instance.h"

namespace game {

namespace {

namespace room = game_assets::room;
namespace sprite = game_assets::sprite;

// Serves as the resting image of a finished animation and also as a mark: Story_Alarm1 takes image
// 59 to mean that the first animation has already played.
constexpr double kStoryLastFrame = 59;
constexpr double kStorySpecialCoins = 135;
// The mobile achievement service's id of AllClear.
constexpr const char* kAllClearMobileId = "CgkI0000000000AllC";

// Converts seconds to steps, the unit of alarms: 10 seconds at 60 steps a second are 600.
double Seconds(const Code& c, double seconds) { return c.Get(Builtin::room_speed).Real() * seconds; }
bool SpriteIs(const Code& c, int spriteIndex) { return c.Get(Builtin::sprite_index).Equals(spriteIndex); }
// Meant for an animation stopped on a whole image; one running at 0.3 passes through fractions
// such as 0.3 and 0.6.
bool FrameIs(const Code& c, double frame) { return c.Get(Builtin::image_index).Equals(frame); }

// The page held in texto; an instance whose language filled no pages shows none.
void ShowTexto(Code& c, int page, double speed = 1, double factor = 0.7)
{
    if (c.Get(Instance::texto).Kind() != KIND_ARRAY) return;
    ShowPage(c, GetElement(c, Instance::texto, page), speed, factor);
}

template <size_t N>
void FillTexto(Code& c, const std::array<const char*, N>& pages)
{
    for (size_t i = 0; i < N; ++i) SetElement(c, Instance::texto, static_cast<int>(i), pages[i]);
}

// The leave test of the intro and the boss pages.
bool LeaveRequested(const Code& c) { return c.Get(Instance::key_inicio).Equals(1) || c.Get(Instance::clica).Equals(1); }
// The endings' own form of it.
bool EndingLeaveRequested(const Code& c)
{
    // Truncates first, so values from 1 up pass, where LeaveRequested takes 1 alone: a 2 would
    // leave an ending but not the intro.
    return std::trunc(Real(c, Instance::key_inicio)) > 0 || std::trunc(Real(c, Instance::clica)) > 0;
}

void LeaveFor(Code& c, int room)
{
    c.Set(Global::options, 0);
    RequestRoomChange(c, room);
    // Makes one press or one timer count for one request; left at 1, clica would make each later
    // Step ask again.
    c.Set(Instance::clica, 0);
}

}  // namespace

// ---- the intro ----------------------------------------------------------------

void Story_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStory_Create_0, self, other);
    // Image 0 stands still for ten seconds, until alarm 1 starts it. The course from here is page
    // 0 on the still, page 1 while sAnimacaoStory1 plays, page 2 over the loops of
    // sAnimacaoStory2, page 3 on sAnimacaoStory3 and page 4 on sAnimacaoStory4.
    c.Line(1).Set(Builtin::image_speed, 0);
    c.Set(Builtin::image_index, 0);
    c.Line(2).Set(Instance::contadorLoopsCena2, 0);
    c.Line(3).Set(Builtin::alarm, Seconds(c, 10), 1);
    c.Line(4).Set(Instance::clica, 0);
    c.Line(5);
    if (const game_texts::GameTexts* texts = TextsFor(c.Global(Global::idioma))) FillTexto(c, texts->intro);
    c.Line(6);
    // ScrText is called directly, without ShowTexto and its check, so the test for an array is
    // repeated here.
    if (c.Get(Instance::texto).Kind() == KIND_ARRAY)
        ScrText(c, GetElement(c, Instance::texto, 0), 1, View(c, Builtin::view_wview) / 2,
                View(c, Builtin::view_hview) * 0.7);
    c.Line(7);
    GamepadSetUp(c);
}

void Story_Alarm1(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStory_Alarm_1, self, other);
    c.Line(1);
    // The alarm fires twice for this sprite: first on image 0, which starts it, then ten seconds
    // after Story_AnimationEnd has parked it on image 59, which brings in the next animation.
    if (SpriteIs(c, sprite::sAnimacaoStory1)) {
        if (!FrameIs(c, kStoryLastFrame)) {
            c.Set(Builtin::image_speed, 0.3);
            ShowTexto(c, 1);
        } else {
            // Frame 59 lies past the next animation's 30: it starts on its first.
            c.Line(2).Set(Builtin::sprite_index, sprite::sAnimacaoStory2);
            c.Set(Builtin::image_speed, 0.3);
            ShowTexto(c, 2);
        }
    } else if (SpriteIs(c, sprite::sAnimacaoStory3) && !FrameIs(c, kStoryLastFrame)) {
        c.Line(3).Set(Builtin::image_speed, 0.3);
    }
}

void Story_AnimationEnd(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStory_Other_7, self, other);
    c.Line(1);
    if (SpriteIs(c, sprite::sAnimacaoStory1)) {
        c.Set(Builtin::alarm, Seconds(c, 10), 1);
        c.Set(Builtin::image_speed, 0);
        c.Set(Builtin::image_index, kStoryLastFrame);
    } else if (SpriteIs(c, sprite::sAnimacaoStory2)) {
        c.Line(2);
        // The first five ends raise the counter from 0 to 5; the sixth finds 5 and moves on to
        // page 3.
        if (Real(c, Instance::contadorLoopsCena2) < 5) {
            c.Set(Instance::contadorLoopsCena2, Real(c, Instance::contadorLoopsCena2) + 1);
        } else {
            c.Set(Builtin::sprite_index, sprite::sAnimacaoStory3);
            // Holds the new animation still until alarm 1 gives it a speed ten seconds later.
            c.Set(Builtin::image_speed, 0);
            c.Set(Builtin::alarm, Seconds(c, 10), 1);
            ShowTexto(c, 3);
        }
    } else if (SpriteIs(c, sprite::sAnimacaoStory3)) {
        // The speed stays at the 0.3 set by alarm 1, so the last animation follows without a
        // pause.
        c.Line(3).Set(Builtin::sprite_index, sprite::sAnimacaoStory4);
        ShowTexto(c, 4);
    } else if (SpriteIs(c, sprite::sAnimacaoStory4)) {
        // Uses alarm 0, not alarm 1, because no page is left to show: in ten seconds it sets clica
        // and Step leaves.
        c.Line(4).Set(Builtin::alarm, Seconds(c, 10), 0);
        c.Set(Builtin::image_speed, 0);
        c.Set(Builtin::image_index, kStoryLastFrame);
    }
}

void Story_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStory_Alarm_0, self, other);
    c.Line(1).Set(Instance::clica, 1);
}

void Story_GlobalLeftPress(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStory_Mouse_53, self, other);
    c.Line(1).Set(Instance::clica, 1);
}

void Story_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStory_Step_0, self, other);
    PageMachineLead(c);
    c.Line(4);
    if (LeaveRequested(c)) LeaveFor(c, room::room_tutorial);
}

void Story_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStory_Other_75, self, other);
    GamepadHotPlug(c);
}

// ---- the boss pages -------------------------------------------------------------

namespace {

// Event code ids of one boss object. The fields are all ints and the rows below fill them by
// position, so the compiler can't catch a swapped pair.
struct BossMember {
    int create, alarm0, mouse, step, system;
};
// Row n belongs to template argument n, which also picks bossPages[n] in StoryBoss_Create.
// Reordering the rows would pair an object's events with another boss's text.
constexpr BossMember kBossMembers[4] = {
    {code::cvl_Object_oStoryBoss1_Create_0, code::cvl_Object_oStoryBoss1_Alarm_0, code::cvl_Object_oStoryBoss1_Mouse_53,
     code::cvl_Object_oStoryBoss1_Step_0, code::cvl_Object_oStoryBoss1_Other_75},
    {code::cvl_Object_oStoryBoss2_Create_0, code::cvl_Object_oStoryBoss2_Alarm_0, code::cvl_Object_oStoryBoss2_Mouse_53,
     code::cvl_Object_oStoryBoss2_Step_0, code::cvl_Object_oStoryBoss2_Other_75},
    {code::cvl_Object_oStoryBoss3_Create_0, code::cvl_Object_oStoryBoss3_Alarm_0, code::cvl_Object_oStoryBoss3_Mouse_53,
     code::cvl_Object_oStoryBoss3_Step_0, code::cvl_Object_oStoryBoss3_Other_75},
    {code::cvl_Object_oStoryBoss4_Create_0, code::cvl_Object_oStoryBoss4_Alarm_0, code::cvl_Object_oStoryBoss4_Mouse_53,
     code::cvl_Object_oStoryBoss4_Step_0, code::cvl_Object_oStoryBoss4_Other_75},
};

}  // namespace

// One body serves the four boss objects; Member selects just the code id and the text. There is no
// alarm 1 here: the single text goes up at once, and after 20 seconds alarm 0 sets clica.
template <int Member>
void StoryBoss_Create(CInstance* self, CInstance* other)
{
    Code c(kBossMembers[Member].create, self, other);
    c.Line(1).Set(Builtin::alarm, Seconds(c, 20), 0);
    // The animation loops for as long as the page stands.
    c.Line(2).Set(Builtin::image_speed, 0.3);
    c.Line(3).Set(Instance::clica, 0);
    c.Line(4);
    if (const game_texts::GameTexts* texts = TextsFor(c.Global(Global::idioma)))
        ScrText(c, texts->bossPages[Member], 1, View(c, Builtin::view_wview) / 2, View(c, Builtin::view_hview) * 0.7);
    c.Line(5);
    GamepadSetUp(c);
}

template <int Member>
void StoryBoss_Alarm0(CInstance* self, CInstance* other)
{
    Code c(kBossMembers[Member].alarm0, self, other);
    c.Line(1).Set(Instance::clica, 1);
}

template <int Member>
void StoryBoss_GlobalLeftPress(CInstance* self, CInstance* other)
{
    Code c(kBossMembers[Member].mouse, self, other);
    c.Line(1).Set(Instance::clica, 1);
}

template <int Member>
void StoryBoss_Step(CInstance* self, CInstance* other)
{
    Code c(kBossMembers[Member].step, self, other);
    PageMachineLead(c);
    c.Line(4);
    if (LeaveRequested(c)) LeaveFor(c, room::room_map1);
}

template <int Member>
void StoryBoss_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(kBossMembers[Member].system, self, other);
    GamepadHotPlug(c);
}

// The header only declares these templates and their bodies are in this source file, so each
// member is instantiated here for callers elsewhere to link. A fifth boss page would need a table
// row, a text and a line below.
#define ZB_BOSS_MEMBER(n)                                                                                              \
    template void StoryBoss_Create<n>(CInstance*, CInstance*);                                                         \
    template void StoryBoss_Alarm0<n>(CInstance*, CInstance*);                                                         \
    template void StoryBoss_GlobalLeftPress<n>(CInstance*, CInstance*);                                                \
    template void StoryBoss_Step<n>(CInstance*, CInstance*);                                                           \
    template void StoryBoss_SystemEvent<n>(CInstance*, CInstance*);
ZB_BOSS_MEMBER(0)
ZB_BOSS_MEMBER(1)
ZB_BOSS_MEMBER(2)
ZB_BOSS_MEMBER(3)
#undef ZB_BOSS_MEMBER

// ---- the ending ----------------------------------------------------------------

void StoryFinal_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStoryFinal_Create_0, self, other);
    // Alarm 0 runs from creation and caps the whole scene at 60 seconds, whichever page is up;
    // alarm 1 turns the pages within that time.
    c.Line(1).Set(Builtin::alarm, Seconds(c, 60), 0);
    c.Line(2).Set(Builtin::image_speed, 0);
    c.Set(Builtin::image_index, 0);
    c.Line(3).Set(Builtin::alarm, Seconds(c, 4), 1);
    c.Line(4).Set(Instance::clica, 0);
    c.Line(5);
    if (const game_texts::GameTexts* texts = TextsFor(c.Global(Global::idioma))) FillTexto(c, texts->ending);
    c.Line(6);
    ShowTexto(c, 0);
    c.Line(7);
    GamepadSetUp(c);
}

void StoryFinal_Alarm1(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStoryFinal_Alarm_1, self, other);
    c.Line(1);
    // Image 0 means the first animation hasn't started, since Create parked it there. The second
    // firing finds image 59 and goes on to the next sprite and page 1.
    if (FrameIs(c, 0)) {
        c.Set(Builtin::image_speed, 0.2);
    } else {
        c.Line(2).Set(Builtin::sprite_index, sprite::sAnimacaoBossFinal2);
        // Reset by hand, as the old image number 59 would otherwise carry over to the new sprite.
        c.Set(Builtin::image_index, 0);
        c.Set(Builtin::image_speed, 0.3);
        ShowTexto(c, 1);
    }
}

void StoryFinal_AnimationEnd(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStoryFinal_Other_7, self, other);
    c.Line(1);
    // Other sprites have no branch, so sAnimacaoBossFinal2 loops until the scene is left.
    if (SpriteIs(c, sprite::sAnimacaoBossFinal1)) {
        c.Set(Builtin::image_speed, 0);
        c.Set(Builtin::image_index, kStoryLastFrame);
        c.Set(Builtin::alarm, Seconds(c, 8), 1);
    }
}

void StoryFinal_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStoryFinal_Alarm_0, self, other);
    c.Line(1).Set(Instance::clica, 1);
}

void StoryFinal_GlobalLeftPress(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStoryFinal_Mouse_53, self, other);
    c.Line(1).Set(Instance::clica, 1);
}

void StoryFinal_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStoryFinal_Step_0, self, other);
    PageMachineLead(c);
    c.Line(4);
    // The save is read only past this point, on a step that leaves, and not on each step of the
    // scene.
    if (!EndingLeaveRequested(c)) return;
    c.Set(Global::options, 0);
    {
        c.Line(5);
        save::SaveFile file(c);
        c.Set(Instance::totalMoedaEspecial, file.ReadReal(save::key::TotalMoedaEspecial));
        c.Set(Instance::finalizouGame, file.ReadReal(save::kLevels, save::LevelKey(50).c_str(), 0));
    }
    c.Line(6);
    const Value coins = c.Get(Instance::totalMoedaEspecial), finished = c.Get(Instance::finalizouGame);
    // Both conditions must hold: 135 coins with level 50 finished gives the special ending, while
    // 134 coins or an unfinished level 50 leads back to the map.
    const bool allClear = (coins.Real() >= kStorySpecialCoins || coins.Equals(kStorySpecialCoins)) &&
        (finished.Real() >= save::kFinished || finished.Equals(save::kFinished));
    if (allClear) {
        c.Line(7);
        const Value os = c.Get(Builtin::os_type);
        if (os.Equals(kOsAndroid)) {
            if (c.Call(Fn::achievement_available).IsTrue()) c.Discard(Fn::achievement_post, kAllClearMobileId, 100);
        } else if (os.Equals(kOsWindows)) {
            // Asks first, so an achievement already held isn't set again when the ending is
            // replayed. Systems that match neither branch still get the special ending.
            if (!c.Call(Fn::steam_get_achievement, "AllClear").IsTrue())
                c.Discard(Fn::steam_set_achievement, "AllClear");
        }
        c.Line(8);
        RequestRoomChange(c, room::room_story_final_special);
    } else {
        c.Line(9);
        RequestRoomChange(c, room::room_map1);
    }
    c.Line(10).Set(Instance::clica, 0);
}

void StoryFinal_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStoryFinal_Other_75, self, other);
    GamepadHotPlug(c);
}

// ---- the special ending ------------------------------------------------------

void StoryFinalSpecial_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStoryFinalSpecial_Create_0, self, other);
    // The same 60-second cap as in the ending. The animation plays at once, so alarm 1 isn't set
    // until it has ended.
    c.Line(1).Set(Builtin::alarm, Seconds(c, 60), 0);
    c.Line(2).Set(Builtin::image_speed, 0.2);
    c.Line(3).Set(Instance::clica, 0);
    c.Line(4);
    if (const game_texts::GameTexts* texts = TextsFor(c.Global(Global::idioma))) ShowPage(c, texts->specialEnding);
    c.Line(5);
    GamepadSetUp(c);
}

void StoryFinalSpecial_AnimationEnd(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStoryFinalSpecial_Other_7, self, other);
    c.Line(1);
    if (SpriteIs(c, sprite::sAnimacaoFinalEspecial1)) {
        c.Set(Builtin::image_speed, 0);
        c.Set(Builtin::image_index, kStoryLastFrame);
        c.Set(Builtin::alarm, Seconds(c, 15), 1);
    }
}

void StoryFinalSpecial_Alarm1(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStoryFinalSpecial_Alarm_1, self, other);
    // Needs no test of the sprite or image, because alarm 1 is set in one place, at the end of the
    // first animation.
    c.Line(1).Set(Builtin::sprite_index, sprite::sAnimacaoFinalEspecial2);
    c.Set(Builtin::image_index, 0);
    c.Set(Builtin::image_speed, 0.3);
    c.Line(2);
    // The page's box goes before the thanks are put up, so the two texts don't stand on the screen
    // together. This happens even when the language has no texts.
    DestroyTextBoxes(c);
    c.Line(3);
    if (const game_texts::GameTexts* texts = TextsFor(c.Global(Global::idioma)))
        ScrText(c, texts->thanks, 0.3, View(c, Builtin::view_wview) / 2, View(c, Builtin::view_hview) * 0.8);
}

void StoryFinalSpecial_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStoryFinalSpecial_Alarm_0, self, other);
    c.Line(1).Set(Instance::clica, 1);
}

void StoryFinalSpecial_GlobalLeftPress(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStoryFinalSpecial_Mouse_53, self, other);
    c.Line(1).Set(Instance::clica, 1);
}

void StoryFinalSpecial_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStoryFinalSpecial_Step_0, self, other);
    PageMachineLead(c);
    c.Line(4);
    if (!EndingLeaveRequested(c)) return;
    c.Set(Global::options, 0);
    // Set before the request, so the flag is already up when room_credits opens.
    c.Set(Global::finishGame, 1);
    RequestRoomChange(c, room::room_credits);
    c.Set(Instance::clica, 0);
}

void StoryFinalSpecial_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStoryFinalSpecial_Draw_0, self, other);
    c.Line(1);
    // GameMaker stops drawing an object by default once it has its own Draw event, so without this
    // call the animation would be invisible.
    GR_Draw_Self(self);
}

void StoryFinalSpecial_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oStoryFinalSpecial_Other_75, self, other);
    GamepadHotPlug(c);
}

}  // namespace game
