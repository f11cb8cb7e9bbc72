/*
 * Turns a won level into saved progress. The script reports the win first, then derives the level
 * number from the current room's name; that number selects the save keys, decides whether the next
 * level opens and picks the achievement. A room that is no level skips those steps but still
 * clears the checkpoint and saves the costume. Each save access sits in a block of its own, so the
 * file is closed before the next access opens it.
 */
#include "game/progress/level_completion.h"

#include <string>

#include "game/link/game_code.h"
#include "game/menu_scripts/menu_common.h"
#include "game/progress/achievements.h"
#include "game/progress/high_score.h"
#include "game/progress/save_file.h"

namespace game {

namespace {

constexpr int kFinalLevel = 50;

struct LevelAchievement {
    int level;
    const char* steamName;
    const char* mobileId;
};
constexpr LevelAchievement kLevelAchievements[] = {
    {1, "TheJourneyBegins", "CgkItheJourneyBeg0"}, {10, "WorldOneClear", "CgkIworldOneClear0"},
    {20, "WorldTwoClear", "CgkIworldTwoClear0"},   {25, "IntheMidway", "CgkIintheMidway000"},
    {30, "WorldThreeClear", "CgkIworldThreeCle0"}, {40, "WorldFourClear", "CgkIworldFourClea0"},
    {50, "WorldFiveClear", "CgkIworldFiveClea0"},
};

// The mobile service's ids of the two leaderboards (its service assigns them).
constexpr const char* kMobileScoreBoard = "CgkIbestScoreBoard";
constexpr const char* kCompletionCoinsBoard = "CgkIcoinsBoard0000";

}  // namespace

int LevelNumber(const std::string& roomName)
{
    for (int n = 0; n < kFinalLevel; ++n) {
        // The whole name must match: "room_level7" gives 7, while "room_level07" ends as -1.
        if (roomName == "room_level" + std::to_string(n)) return n;
    }
    return roomName == "room_level_final" ? kFinalLevel : -1;
}

RValue& Script_scr_salva_fase(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_salva_fase, self, other);
    c.Line(1).Set(Instance::mPassouFase, 1);
    c.Discard(Fn::GoogleAnalytics_SendEventExt, "player_action", "passou_fase", "extended", c.Get(Instance::mPassouFase));
    c.Line(2);
    if (KeepBestScore(c)) PostLeaderboard(c, kMobileScoreBoard, c.Get(Builtin::score));
    c.Line(3);
    PostLeaderboard(c, kCompletionCoinsBoard, c.Global(Global::moedas));
    c.Line(4);
    const int level = LevelNumber(c.Call(Fn::room_get_name, c.Get(Builtin::room)).Text());
    // The tutorial is level 0 and counts, hence the test against 0 and not 1.
    if (level >= 0) {
        const std::string own = save::LevelKey(level), next = save::LevelKey(level + 1);
        c.Line(5);
        {
            save::SaveFile file(c);
            // The fallback 0 equals kLocked, so a next level that was never saved counts as
            // locked.
            c.Set(Instance::status, file.ReadReal(save::kLevels, next.c_str(), 0));
        }
        c.Line(6);
        {
            save::SaveFile file(c);
            file.Write(save::key::hearts, c.Get(Builtin::lives));
            file.Write(save::key::TotalMoedas, c.Global(Global::moedas));
            file.WriteReal(save::kLevels, own.c_str(), save::kFinished);
            // Only a locked level is raised to open: replaying level 3 while "Level4" holds 2
            // leaves level 4 finished.
            if (c.Get(Instance::status).Equals(save::kLocked)) file.WriteReal(save::kLevels, next.c_str(), save::kOpen);
        }
        c.Line(7);
        for (const LevelAchievement& a : kLevelAchievements) {
            if (a.level == level) GrantAchievement(c, a.steamName, a.mobileId);
        }
    }
    c.Line(8).Set(Global::checkpoint, -4);
    c.Set(Global::checkpointR, 0);
    c.Set(Global::checkpointX, 0);
    c.Set(Global::checkpointY, 0);
    c.Line(9);
    {
        save::SaveFile file(c);
        file.Write(save::key::powerup, c.Global(Global::playerPoweredUp));
    }
    return ReturnZero(result);
}

}  // namespace game
