#pragma once
// The play-time record that every path leaving a level (or fixing a point
// the game resumes from) runs first: the play clock oClock's total written
// to section "Tempo" of the save file, then the play-time leaderboard on
// Android and the three play-time achievements (the mobile service there,
// Steam on Windows). Hosts differ only in keys they write while the file is
// open and in further leaderboard posts; they pass those as hooks.

#include <functional>

#include "game/link/game_code.h"
#include "game/progress/save_file.h"

namespace game {

struct PlayTimeHost {
    // Keys of the host, written right after "Tempo" / "Total".
    std::function<void(save::SaveFile&)> keys;
    // Further leaderboard posts, after the play-time post.
    std::function<void()> posts;
    // Only the save-file part: no log line, leaderboard or achievements
    // (the desktop pause menu's way to the map).
    bool fileOnly = false;
};

// "equipado" / "hearts" = lives, the keys of a level restart.
void WriteHearts(Code& c, save::SaveFile& file);

// Runs the record for the instance running c. The room's clock is read at
// each use; a room without one has no play time to store, and nothing runs.
void PlayTimeRecord(Code& c, const PlayTimeHost& host = {});

// The Steam play-time achievements alone (on Windows): each threshold the
// clock's total has reached, unless Steam already reports it.
void PlayTimeAchievements(Code& c);

// The achievement ids of the mobile build (its service assigns them).
inline constexpr const char* kMobilePlayTimeBoard = "CgkIplayTimeBoard0";

}  // namespace game
