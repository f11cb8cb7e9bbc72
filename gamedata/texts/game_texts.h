#pragma once
// The words of the game in one language: the story pages typed into the
// text box, the closing caption, and what the credits picture and the help
// and tutorial pictures say. Each language keeps its texts in a file of its
// own (english.h, portuguese.h); the game types the story pages, and the
// game-data generator letters the pictures from the same files. Story pages
// are single paragraphs: the text box wraps them.

#include <array>

namespace game_texts {

// A picture's block of lines under a heading; unused lines are null.
struct TextBlock {
    const char* heading;
    std::array<const char*, 7> lines;
};

struct GameTexts {
    // The opening story, one text per page.
    std::array<const char*, 5> intro;
    // The page after each of the first four bosses (frog, eagle, octopus, bear).
    std::array<const char*, 4> bossPages;
    // The ending's two pages.
    std::array<const char*, 2> ending;
    // The special ending's page and the caption that closes the game.
    const char* specialEnding;
    const char* thanks;
    // The credits picture: the title, five headed sections and the maker's line.
    const char* creditsTitle;
    std::array<TextBlock, 5> credits;
    const char* creditsMaker;
    // The help and tutorial pictures: the heads-up display, the touch
    // controls, the keyboard and the gamepad.
    std::array<TextBlock, 4> helpPages;
};

}  // namespace game_texts
