#pragma once
// The game's words in English.

#include "gamedata/texts/game_texts.h"

namespace game_texts {

// One page a line, as the text box receives it.
// clang-format off
inline constexpr GameTexts kEnglish = {
    .intro = {
        "On a faraway little planet lived a very lonely alien, known far and wide as Zorbit, the Lonely!",
        "One day, Zorbit set off on a long trip around the galaxy, and of all the worlds he saw, he found Earth the best one.",
        "When he landed, he saw Nappo and Lila playing with their buddy Bolinha, laughing and having much fun.",
        "Zorbit decided that all their fun came from the animals. Being very lonely, he wanted that fun for himself, so he began to abduct all the animals he could find, one by one, to keep them with him on his own planet for evermore.",
        "Nappo and Lila did not like that idea at all. So they set out on a great adventure to rescue their buddy Bolinha, and maybe all the other animals too.",
    },
    .bossPages = {
        "The frog never wanted to fight his friends. \"The alien was controlling my mind,\" he croaked, \"and he is doing the same to all of the other animals!\" Now that the frog is well again, Nappo and Lila hop back on the trail to save the rest of their friends from harm.",
        "The eagle felt terrible about fighting her friends, but the kindness of Nappo and Lila made her well again. \"The alien controls our minds,\" she told them, \"so that we do everything he asks, and so that he never has to feel lonely again.\" Then, she flew back home.",
        "The octopus waved all eight arms, so glad to be back to normal. \"Why does the alien control our minds?\" he wondered. \"If he had simply been nice to everyone, he would have made plenty of friends by now.\" Nappo and Lila could only agree with him.",
        "The bear sighed with relief at being himself again and hugged his friends. Deep down, though, he felt sorry for the alien. \"Maybe he is just a lonely being,\" the bear said softly, \"who thinks that friends can only be had by force.\" Nappo and Lila went on.",
    },
    .ending = {
        "With the villain beaten at last, Nappo and Lila ran to their buddy Bolinha, who they had missed so very much. They hugged him tight, and all three of them jumped for joy, overjoyed to be together again after so long.",
        "The friends wished that this moment could last forever, and that they would never be apart anymore.",
    },
    .specialEnding = "Nappo and Lila sat down with Zorbit to find out why he had done all this. He told them he had always been lonely and wanted friends, but never knew how to be a friend himself. So they invited him to come and live on Earth, where they would teach him all about being a friend.",
    .thanks = "Thank you for playing!",
    .creditsTitle = "ZORBIT",
    .credits = {{
        {"Game design", {"Nappo's story and levels", "The Zorbit team"}},
        {"Programming", {"Engine and game code", "The Zorbit team"}},
        {"Art and animations", {"Characters, worlds and cut-scenes", "The Zorbit team"}},
        {"Music and sounds", {"Tunes and sound effects", "The Zorbit team"}},
        {"Special thanks", {"Our families and friends", "Everyone who tested the game", "And you, for playing!"}},
    }},
    .creditsMaker = "Made with love by the Zorbit team",
    .helpPages = {{
        {"HUD",
         {"Top left: your health hearts", "Under the hearts: the special coins taken in this level",
          "Top centre: your total score", "Top right: all the coins you have obtained"}},
        {"Touch controls",
         {"Left and right buttons: move", "Pause button: pause the game", "Down button: crouch or go down",
          "Jump button: jump", "Up button: climb a ladder", "Eye button: hide or show the touch controls"}},
        {"Keyboard controls",
         {"Esc and Backspace: go back", "W, A, S, D and the arrow keys: move and navigate menus",
          "I: open the inventory on the world map", "Space: jump and confirm in menus",
          "Enter: pause and confirm in menus"}},
        {"Gamepad controls",
         {"Left stick and d-pad: move and navigate menus",
          "Right stick: move the world map camera; shoulder buttons: left and right", "Back: go back",
          "Start: pause", "A: jump and confirm", "B: go back in menus", "Y: open the inventory on the world map"}},
    }},
};
// clang-format on

}  // namespace game_texts
