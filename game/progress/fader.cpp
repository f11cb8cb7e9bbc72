#include "game/progress/fader.h"

#include <algorithm>
#include <string>

#include "game/progress/save_file.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"

namespace game {

namespace {

namespace object = game_assets::object;

constexpr int kOsMobile = 4;

double Real(const Code& c, Instance variable) { return c.Get(variable).Real(); }
double View(const Code& c, Builtin variable) { return c.Get(variable, 0).Real(); }

std::string RoomName(Code& c) { return c.Call(Fn::room_get_name, c.Get(Builtin::room)).Text(); }

bool NameIn(const std::string& name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// The current track is playing and not paused.
bool MusicAudible(Code& c)
{
    const Value track = c.Global(Global::musica);
    return c.Call(Fn::audio_is_playing, track).IsTrue() && !c.Call(Fn::audio_is_paused, track).IsTrue();
}

void FitGuiToView(Code& c)
{
    c.Discard(Fn::display_set_gui_size, View(c, Builtin::view_wview), View(c, Builtin::view_hview));
}

}  // namespace

CInstance* RequestRoomChange(Code& c, int room)
{
    CInstance* fader = Command_Create(object::oTransicao, 0, 0);
    c.Set(Global::targetRoom, room);
    return fader;
}

void Transicao_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTransicao_Create_0, self, other);
    {
        c.Line(1);
        save::SaveFile file(c);
        c.Set(Instance::idiomaSalvo, file.ReadString(save::key::idioma));
        c.Set(Instance::continuando, file.ReadReal(save::kLevels, save::LevelKey(2).c_str(), 0));
    }
    c.Line(2).Set(Global::auxCheckpoint, 0);
    c.Line(3).Set(Instance::fadeAlpha, 0);
    c.Set(Instance::fadeState, 1);
    c.Set(Instance::fadeSpeed, 0.03);
    c.Set(Instance::liberaFadeOut, 0);
    c.Set(Instance::liberaMoveText, 0);
    c.Set(Instance::io, 1);
    c.Set(Instance::tempoEspera, 3);
    c.Line(4);
    FitGuiToView(c);
    c.Line(6);
    if (!NameIn(RoomName(c), {"room_intro", "room_intro2", "room_idioma", "room_title"}) &&
        !c.Get(Instance::continuando).IsTrue() && MusicAudible(c))
        c.Discard(Fn::audio_sound_gain, c.Global(Global::musica), 0, 1000);
}

void Transicao_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTransicao_Alarm_0, self, other);
    c.Line(1);
    FitGuiToView(c);
    c.Line(2).Set(Instance::liberaFadeOut, 1);
}

void Transicao_Alarm1(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTransicao_Alarm_1, self, other);
    c.Line(1).Set(Instance::liberaMoveText, 1);
}

void Transicao_Draw(CInstance* self, CInstance* other) { Code c(code::cvl_Object_oTransicao_Draw_0, self, other); }

void Transicao_DrawGUI(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTransicao_Draw_64, self, other);
    c.Line(1).Set(Instance::fadeAlpha,
                  c.Call(Fn::clamp,
                         Real(c, Instance::fadeAlpha) + Real(c, Instance::fadeState) * Real(c, Instance::fadeSpeed), 0,
                         1));
    c.Line(4);
    if (c.Get(Instance::fadeAlpha).Equals(1)) {
        if (c.Get(Instance::liberaFadeOut).IsTrue()) {
            c.Discard(Fn::room_goto, c.Global(Global::targetRoom));
            c.Discard(Fn::instance_activate_all);
            c.Set(Instance::fadeState, -1);
        } else {
            c.Set(Instance::fadeState, 0);
            c.Discard(Fn::instance_deactivate_all, 1);
        }
    }
    c.Line(6);
    if (c.Get(Instance::fadeAlpha).Equals(0) && c.Get(Instance::fadeState).Equals(-1)) {
        c.Set(Global::auxCheckpoint, 1);
        c.Set(Global::controles, 1);
        if (c.Get(Builtin::os_type).Equals(kOsMobile)) c.Discard(Fn::display_mouse_set, -1, -1);
        if (!NameIn(RoomName(c), {"room_intro2", "room_idioma", "room_difficulty"}) && MusicAudible(c))
            c.Discard(Fn::audio_sound_gain, c.Global(Global::musica), 1, 0);
        Instance_DestroyTarget(self, other, self->m_id, true);
    }
    c.Line(7);
    GR_Draw_SetColour(0);
    GR_Draw_SetAlpha(static_cast<float>(Real(c, Instance::fadeAlpha)));
    GR_Draw_Rectangle(0, 0, static_cast<float>(c.Get(Builtin::room_width).Real()),
                      static_cast<float>(c.Get(Builtin::room_height).Real() + 400), false);
    GR_Draw_SetAlpha(1.0f);
    c.Line(8);
    // Without a title card every destination is one without a hold.
    c.Set(Builtin::alarm, 1, 0);
}

}  // namespace game
