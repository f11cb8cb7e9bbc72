#pragma once
// A common enemy's touch with the hero, tested right after it moved: none
// during a room change or once the level is won or lost; a hero more than
// 32 pixels above a land enemy stomps it (the hero bounces, the points go to
// the score and the best score, the kill is counted and saved, and the
// enemy becomes a falling figure without a mask); any other touch hurts the
// hero.

namespace game {

class Code;

namespace enemies {

void SettleContact(Code& c);

}  // namespace enemies
}  // namespace game
