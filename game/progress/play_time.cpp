/*
 * Stores the play clock's total and turns it into a leaderboard entry and achievements. The record
 * writes the save file first and closes it before it contacts a service, with the host's hooks
 * called at the end of each of those two stages. Android is then handled in place; other systems
 * go to the Steam routine, which can also run alone and so checks the platform and finds the clock
 * for itself.
 */
#include "game/progress/play_time.h"

#include "game/startup/gamepad_hotplug.h"
#include "game/link/os_type.h"
#include "runner/object/instance_operations.h"

namespace game {

namespace {

namespace object = game_assets::object;


struct PlayTimeThreshold {
    double seconds;
    const char* steamName;
    const char* mobileId;
};
// Half an hour, two hours and five hours, in seconds; both platforms walk this one table.
constexpr PlayTimeThreshold kPlayTimeThresholds[] = {
    {1800, "NovicePlayer", "CgkInovicePlayer00"},
    {7200, "ExperiencedPlayer", "CgkIexperienced000"},
    {18000, "VeteranPlayer", "CgkIveteranPlayer0"},
};

}  // namespace

void WriteHearts(Code& c, save::SaveFile& file) { file.Write(save::key::hearts, c.Get(Builtin::lives)); }

void PlayTimeRecord(Code& c, const PlayTimeHost& host)
{
    CInstance* clock = Instance_FindNth(c.Self(), c.Other(), object::oClock, 0);
    if (clock == nullptr) return;
    auto read = [clock](Instance variable) { return GetOn(clock, variable); };
    {
        save::SaveFile file(c);
        file.Write(save::key::Segundos, read(Instance::seconds));
        file.Write(save::key::Minutos, read(Instance::minutes));
        file.Write(save::key::Horas, read(Instance::hours));
        file.Write(save::key::Total, read(Instance::totalTime));
        // The hook receives the access that is already open and should write through it, not open
        // a second one.
        if (host.keys) host.keys(file);
    }
    // This leaves before host.posts as well, so a posts hook is ignored when fileOnly is set.
    if (host.fileOnly) return;
    const Value os = c.Get(Builtin::os_type);
    if (os.Equals(kOsAndroid)) {
        DebugMessage("Tempo total em milissegundos: " +
                     c.Call(Fn::string, read(Instance::totalTime).Real() * 1000).Text());
        if (c.Call(Fn::achievement_available).IsTrue())
            c.Discard(Fn::achievement_post_score, kMobilePlayTimeBoard, read(Instance::totalTime).Real() * 1000);
    }
    if (host.posts) host.posts();
    if (os.Equals(kOsAndroid)) {
        if (!c.Call(Fn::achievement_available).IsTrue()) return;
        const double total = read(Instance::totalTime).Real();
        for (const PlayTimeThreshold& t : kPlayTimeThresholds) {
            // 100 is the percentage completed. A total of 8000 posts the first two achievements,
            // and posts them again on each later record.
            if (AtLeast(total, t.seconds)) c.Discard(Fn::achievement_post, t.mobileId, 100);
        }
    } else {
        PlayTimeAchievements(c);
    }
}

void PlayTimeAchievements(Code& c)
{
    if (!c.Get(Builtin::os_type).Equals(kOsWindows)) return;
    CInstance* clock = Instance_FindNth(c.Self(), c.Other(), object::oClock, 0);
    if (clock == nullptr) return;
    const double total = GetOn(clock, Instance::totalTime).Real();
    for (const PlayTimeThreshold& t : kPlayTimeThresholds) {
        // Steam is asked only about thresholds already reached, and an achievement it reports is
        // not set again.
        if (AtLeast(total, t.seconds) && !c.Call(Fn::steam_get_achievement, t.steamName).IsTrue())
            c.Discard(Fn::steam_set_achievement, t.steamName);
    }
}

}  // namespace game
