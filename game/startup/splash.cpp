/*
 * Runs two splash screens through GameMaker event handlers. Each Create handler that waits starts
 * a four-second alarm; the alarm, a left press and a confirm input all end up as flags, which the
 * Step handler tests before it asks for the next room and clears them. The first screen leads to
 * room_intro2, the second reads the saved language to choose between the title and the language
 * choice. The logo and name objects only animate and keep themselves centred.
 */
#include "game/startup/splash.h"

#include <cmath>

#include "game/link/game_code.h"
#include "game/progress/fader.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "game/startup/story_pages.h"
#include "game/link/os_type.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;

// The analytics account the Android build reports to.
constexpr const char* kAnalyticsAccount = "UA-00000000-0";

// Keeps the instance on the centre of view 0's size (its position not added).
void CentreOnView(Code& c, double below = 0)
{
    // Called from the Step handlers, so the instance follows a change of the view's size. With a
    // view 540 high and below at 96, y becomes 270 + 96 = 366.
    c.Set(Builtin::y, View(c, Builtin::view_hview) / 2 + below);
    c.Set(Builtin::x, View(c, Builtin::view_wview) / 2);
}

// Truncation makes a flag count from 1 upward: 0.9 becomes 0 and fails, 1.5 becomes 1 and passes.
// Both Step handlers refresh key_inicio before they call this.
bool Leaving(const Code& c)
{
    return std::trunc(c.Get(Instance::key_inicio).Real()) >= 1 || std::trunc(c.Get(Instance::podePassar).Real()) >= 1;
}

// Alarms count in steps, so room_speed times 4 is four seconds: 240 steps at 60 a second. Zeroing
// podePassar here also gives Step a value to read before the alarm or a press sets it.
void StartTimer(Code& c)
{
    c.Set(Instance::podePassar, 0);
    c.Set(Builtin::alarm, c.Get(Builtin::room_speed).Real() * 4, 0);
}

}  // namespace

void Init_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInit_Create_0, self, other);
    c.Line(1);
    if (c.Get(Builtin::os_type).Equals(kOsAndroid)) {
        // Logs in only when the status isn't already true; above 0.5 is GameMaker's truth test for
        // a number.
        if (!(c.Call(Fn::achievement_login_status).Real() > 0.5)) c.Discard(Fn::achievement_login);
        c.Discard(Fn::GoogleAnalytics_Init, kAnalyticsAccount, 0);
    }
    c.Line(2).Set(Global::checkpoint, -4);
    c.Set(Global::checkpointR, 0);
    c.Set(Global::checkpointX, 0);
    c.Set(Global::checkpointY, 0);
    c.Line(3).Set(Global::roomAnterior, c.Call(Fn::room_get_name, c.Get(Builtin::room)));
    c.Line(4).Set(Global::comeca, 1);
    c.Set(Global::auxiliarMusica, 1);
    c.Set(Global::smoothCam, 1);
    c.Line(5);
    StartTimer(c);
    c.Line(6);
    GamepadSetUp(c);
}

void Init_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInit_Alarm_0, self, other);
    c.Line(1).Set(Instance::podePassar, 1);
}

void Init_GlobalLeftPress(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInit_Mouse_53, self, other);
    c.Line(1).Set(Instance::podePassar, 1);
}

void Init_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInit_Step_0, self, other);
    c.Line(1);
    CentreOnView(c);
    c.Line(2).Set(Instance::key_inicio, ConfirmPressed(c) ? 1 : 0);
    c.Line(3);
    if (Leaving(c)) {
        RequestRoomChange(c, room::room_intro2);
        // Cleared after the request, or the next Step would ask for the same room change again.
        c.Set(Instance::podePassar, 0);
        c.Set(Instance::key_inicio, 0);
    }
}

void Init_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInit_Other_75, self, other);
    GamepadHotPlug(c);
}

void Logo_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oLogo_Create_0, self, other);
    c.Line(1);
    // The start place is the one Nome_Step recomputes, 96 below the centre; if the two offsets
    // differed, the name would jump on its first step.
    if (!Instance_Exists(self, other, object::oNome))
        Command_Create(object::oNome, static_cast<float>(View(c, Builtin::view_wview) / 2),
                       static_cast<float>(View(c, Builtin::view_hview) / 2 + 96));
}

void Logo_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oLogo_Step_0, self, other);
    c.Line(1);
    CentreOnView(c);
}

void Nome_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oNome_Create_0, self, other);
    c.Line(1).Set(Builtin::image_speed, 0.6);
    c.Line(2).Set(Builtin::image_index, 0);
}

void Nome_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oNome_Step_0, self, other);
    c.Line(1);
    CentreOnView(c, 96);
}

void Nome_AnimationEnd(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oNome_Other_7, self, other);
    // The event comes when the animation runs past its end, so the name is frozen on image 63 by
    // hand; left at 0.6 it would play again.
    c.Line(1).Set(Builtin::image_speed, 0);
    c.Line(2).Set(Builtin::image_index, 63);
}

void Logo2_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oLogo2_Create_0, self, other);
    c.Line(1).Set(Builtin::image_speed, 0.5);
}

void Logo2_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oLogo2_Step_0, self, other);
    c.Line(1);
    CentreOnView(c);
}

void FundoLogo2_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oFundoLogo2_Create_0, self, other);
    c.Line(1);
    StartTimer(c);
    c.Line(2);
    GamepadSetUp(c);
}

void FundoLogo2_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oFundoLogo2_Alarm_0, self, other);
    c.Line(1).Set(Instance::podePassar, 1);
}

void FundoLogo2_GlobalLeftPress(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oFundoLogo2_Mouse_53, self, other);
    c.Line(1).Set(Instance::podePassar, 1);
}

void FundoLogo2_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oFundoLogo2_Step_0, self, other);
    c.Line(1);
    CentreOnView(c);
    c.Line(2).Set(Instance::key_inicio, ConfirmPressed(c) ? 1 : 0);
    c.Line(3);
    if (!Leaving(c)) return;
    {
        // This SaveFile's life ends with its block, before the second one below is created.
        save::SaveFile file(c);
        c.Line(4).Set(Instance::selecaoIdioma, file.ReadString(save::key::idiomaSelecionado));
    }
    c.Line(5).Set(Global::options, 0);
    c.Set(Global::comoJogar, 0);
    c.Line(6);
    if (c.Get(Instance::selecaoIdioma).Is("true")) {
        {
            save::SaveFile file(c);
            c.Line(7).Set(Instance::idiomaSalvo, file.ReadString(save::key::idioma));
        }
        c.Line(8);
        const Value saved = c.Get(Instance::idiomaSalvo);
        // A saved value that matches neither name leaves idioma as it was, and the title still
        // opens.
        if (saved.Is("ingles"))
            c.Set(Global::idioma, "ingles");
        else if (saved.Is("portugues"))
            c.Set(Global::idioma, "portugues");
        c.Line(9);
        RequestRoomChange(c, room::room_title);
    } else {
        c.Line(10);
        RequestRoomChange(c, room::room_idioma);
    }
    c.Line(11).Set(Instance::podePassar, 0);
    c.Set(Instance::key_inicio, 0);
}

void FundoLogo2_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oFundoLogo2_Other_75, self, other);
    GamepadHotPlug(c);
}

void Som_Create(CInstance* self, CInstance* other) { Code c(code::cvl_Object_oSom_Create_0, self, other); }

}  // namespace game
