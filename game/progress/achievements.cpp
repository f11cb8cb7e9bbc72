/*
 * Reads os_type on each call and hands the request to that platform's service, naming an
 * achievement by mobileId on Android and by steamName on Windows.
 */
#include "game/progress/achievements.h"
#include "game/link/os_type.h"

namespace game {

namespace {
}  // namespace

void GrantAchievement(Code& c, const char* steamName, const char* mobileId)
{
    const Value os = c.Get(Builtin::os_type);
    if (os.Equals(kOsAndroid)) {
        // 100 is the percentage completed, so the post unlocks the achievement outright.
        if (c.Call(Fn::achievement_available).IsTrue()) c.Discard(Fn::achievement_post, mobileId, 100);
    } else if (os.Equals(kOsWindows)) {
        if (!c.Call(Fn::steam_get_achievement, steamName).IsTrue()) c.Discard(Fn::steam_set_achievement, steamName);
    }
}

void PostLeaderboard(Code& c, const char* board, const Value& value)
{
    if (c.Get(Builtin::os_type).Equals(kOsAndroid) && c.Call(Fn::achievement_available).IsTrue())
        c.Discard(Fn::achievement_post_score, board, value);
}

}  // namespace game
