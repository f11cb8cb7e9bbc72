/*
 * Opens typewriter boxes and runs them, together with two placeholder objects that use them.
 * ScrText wraps its arguments as runner values and calls Script_scr_text, which creates the box
 * and measures the full text once. From then on WriteText_Draw works from the fields stored on the
 * box, advancing time and cutting print from text until the end is reached. The old text screen
 * ends in Leave, whether by confirm, click or alarm.
 */
#include "game/startup/text_box.h"

#include "game/progress/fader.h"
#include "game/startup/gamepad_hotplug.h"
#include "game/startup/story_pages.h"
#include "game/link/gml_constants.h"
#include "runner/draw/text_layout.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;

constexpr int kFontSmall = game_assets::font::fSmall;

// The placeholder every old text screen shows: "Aqui vai o texto" 17 times
// (two blanks after the tenth comma), then "...".
std::string PlaceholderText()
{
    std::string text;
    for (int i = 1; i <= 17; ++i) {
        text += "Aqui vai o texto";
        if (i < 17) text += i == 10 ? ",  " : ", ";
    }
    return text + "...";
}

// The room change of the old text screen, with the options menu closed.
void Leave(Code& c, int room)
{
    c.Set(Global::options, 0);
    RequestRoomChange(c, room);
}

}  // namespace

void ScrText(Code& c, const Value& text, double spd, double x, double y)
{
    // Slot 0 starts undefined so that RValue_Copy has a valid target. The copy is released below,
    // while the three reals own nothing; result is released too, whatever the script left in it.
    RValue args[4] = {RValue_MakeKind(KIND_UNDEFINED), RValue_MakeReal(spd), RValue_MakeReal(x), RValue_MakeReal(y)};
    RValue_Copy(&args[0], &text.Raw());
    RValue* pointers[4] = {&args[0], &args[1], &args[2], &args[3]};
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    Script_scr_text(c.Self(), c.Other(), result, 4, pointers);
    RValue_Release(&result);
    RValue_Release(&args[0]);
}

RValue& Script_scr_text(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Code c(code::cvl_Script_scr_text, self, other);
    // An argument the caller left out reads as a default Value instead of running past args.
    auto argument = [&](int i) { return i < argc ? Value::Of(*args[i]) : Value(); };
    c.Line(1);
    CInstance* box = Command_Create(object::oWriteText, static_cast<float>(argument(2).Real()),
                                    static_cast<float>(argument(3).Real()));
    // Without a box txt holds -4, GML's noone, and the measuring is skipped.
    c.Set(Instance::txt, box != nullptr ? box->m_id : -4);
    if (box != nullptr) {
        // Measured as the box will draw it: the current font is set first.
        c.Line(2);
        const double padding = 0;
        const double viewWidth = c.Get(Builtin::view_wview, 0).Real();
        const double maxLength = viewWidth - padding * 2;
        const Value text = argument(0);
        SetOn(box, Instance::padding, padding);
        SetOn(box, Instance::maxLength, maxLength);
        SetOn(box, Instance::text, text);
        SetOn(box, Instance::spd, argument(1));
        SetOn(box, Instance::font, kFontSmall);
        SetOn(box, Instance::textLength, c.Call(Fn::string_length, text));
        const double fontSize = c.Call(Fn::font_get_size, kFontSmall).Real();
        SetOn(box, Instance::fontSize, fontSize);
        GR_Text_SetFont(kFontSmall);
        // One and a half times the font size, so 12 gives 18. WriteText_Draw repeats this formula
        // and must stay in step with it, or the band's height no longer fits the drawn lines.
        const double separation = fontSize + fontSize / 2;
        SetOn(box, Instance::textWidth, c.Call(Fn::string_width_ext, text, separation, maxLength));
        const double textHeight = c.Call(Fn::string_height_ext, text, separation, maxLength).Real();
        SetOn(box, Instance::textHeight, textHeight);
        SetOn(box, Instance::boxWidth, viewWidth);
        SetOn(box, Instance::boxHeight, textHeight + padding * 2);
    }
    // Whatever result held is released before it is overwritten, so a string or array in it does
    // not leak.
    RValue_Release(&result);
    result = RValue_MakeReal(0);
    return result;
}

void WriteText_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oWriteText_Create_0, self, other);
    c.Line(1).Set(Instance::alpha, 0);
    c.Set(Instance::print, "");
    c.Set(Instance::time, 0);
    // Each newer box in front of the older ones (the count includes this one).
    c.Line(2).Set(Builtin::depth, c.Get(Builtin::depth).Real() - Instance_TargetCount(self, other, object::oWriteText));
}

void WriteText_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oWriteText_Draw_0, self, other);
    c.Line(1);
    // time may overshoot the length: 10 characters at spd 3 go 3, 6, 9, 12, and the last cut takes
    // all the text there is. After that print is no longer rebuilt.
    if (Real(c, Instance::time) < Real(c, Instance::textLength)) {
        c.Set(Instance::time, Real(c, Instance::time) + Real(c, Instance::spd));
        c.Set(Instance::print, c.Call(Fn::string_copy, c.Get(Instance::text), 0, c.Get(Instance::time)));
    }
    const double x = X(c), y = Y(c);
    const double padding = Real(c, Instance::padding), fontSize = Real(c, Instance::fontSize);
    c.Line(2);
    GR_Text_SetFont(kFontSmall);
    GR_Draw_SetColour(kBlack);
    GR_Draw_SetAlpha(0.6f);
    GR_Draw_Rectangle(0, static_cast<float>(y), static_cast<float>(x + Real(c, Instance::boxWidth)),
                      static_cast<float>(y + Real(c, Instance::boxHeight)), false);
    c.Line(3);
    // Colour and alpha are global drawing state, so the band's 0.6 must be undone here or the
    // letters would be see-through as well.
    GR_Draw_SetColour(kDrawWhite);
    GR_Draw_SetAlpha(1.0f);
    GR_Text_SetHAlign(kAlignCentre);
    GR_Text_SetVAlign(kAlignTop);
    c.Discard(Fn::draw_text_ext, x + padding, y + padding, c.Get(Instance::print), fontSize + fontSize / 2,
              c.Get(Instance::maxLength));
    c.Line(4);
    GR_Draw_SetAlpha(1.0f);
}

void TextOLD_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oText_OLD_Create_0, self, other);
    // Twenty seconds counted in steps, 1200 at a room speed of 60. Without a confirm or click by
    // then, TextOLD_Alarm0 moves on to the next room rather than the title.
    c.Line(1).Set(Builtin::alarm, c.Get(Builtin::room_speed).Real() * 20, 0);
    c.Line(2);
    ScrText(c, PlaceholderText(), 1, View(c, Builtin::view_xview), View(c, Builtin::view_yview));
    c.Line(3);
    GamepadSetUp(c);
}

void TextOLD_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oText_OLD_Step_0, self, other);
    // Written in each step, so a press counts only in the step it happens.
    c.Line(1).Set(Instance::key_inicio, ConfirmPressed(c) ? 1 : 0);
    c.Line(2);
    if (c.Get(Instance::key_inicio).Equals(1)) Leave(c, room::room_title);
}

void TextOLD_GlobalLeftPress(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oText_OLD_Mouse_53, self, other);
    c.Line(1);
    Leave(c, room::room_title);
}

void TextOLD_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oText_OLD_Alarm_0, self, other);
    c.Line(1);
    const int next = static_cast<int>(c.Call(Fn::room_next, c.Get(Builtin::room)).Real());
    Leave(c, next);
}

void TextOLD_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oText_OLD_Other_75, self, other);
    GamepadHotPlug(c);
}

// Places its box where ShowPage would by default, but leaves boxes that are already open alone.
void Text_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oText_Create_0, self, other);
    c.Line(1);
    ScrText(c, PlaceholderText(), 1, View(c, Builtin::view_wview) / 2, View(c, Builtin::view_hview) * 0.7);
}

}  // namespace game
