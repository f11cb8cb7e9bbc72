#pragma once
// The placeholder pictures that carry words of the game: the help and
// tutorial pages (sTelaAjuda, English on even and Portuguese on odd
// sub-images) and the credits roll (sTextoCreditos, English then
// Portuguese), lettered from the game's text files of each language.

#include <string>

#include "tools/gamedata_generator/placeholder_art.h"

// Whether the sprite's frames are lettered (each frame then has a picture
// of its own).
bool Lettering_Has(const std::string& spriteName);
// Letters the frame of such a sprite over its placeholder picture.
void Lettering_Draw(const std::string& spriteName, int frame, RgbaImage& image, const std::string& fontFile);
