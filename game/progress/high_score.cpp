/*
 * Carries the score over between a saved instance value, the high-score table and the save file,
 * with the table's first place as the best to beat.
 */
#include "game/progress/high_score.h"

#include "game/progress/save_file.h"

namespace game {

void RestoreScore(Code& c)
{
    const Value best = c.Call(Fn::highscore_value, 1);
    if (c.Get(Instance::pontuacao).Equals(0)) {
        if (best.Equals(0)) {
            c.Set(Builtin::score, 0);
        } else {
            c.Set(Builtin::score, best);
            save::SaveFile file(c);
            file.Write(save::key::HighScore, c.Get(Builtin::score));
        }
    } else {
        c.Set(Builtin::score, c.Get(Instance::pontuacao));
        // The margin of kEpsilon keeps an equal score out: with a best of 500, a saved 500 adds no
        // second entry.
        if (best.Real() < c.Get(Builtin::score).Real() - kEpsilon)
            c.Discard(Fn::highscore_add, "Player 1", c.Get(Builtin::score));
    }
}

bool KeepBestScore(Code& c)
{
    const Value score = c.Get(Builtin::score);
    if (!(score.Real() - c.Call(Fn::highscore_value, 1).Real() > kEpsilon)) return false;
    c.Discard(Fn::highscore_add, "Player 1", score);
    save::SaveFile file(c);
    file.Write(save::key::HighScore, score);
    return true;
}

}  // namespace game
