#pragma once
// The built-in constants of the game's language that many of the game's
// scripts pass to the runner: key, pad and mouse codes, colours, text
// alignments and the first instance id. Each keeps the type the scripts
// pass it with.

#include <cstdint>

namespace game {

// Keyboard codes (vk_* and ord("A")...).
inline constexpr double kVkBackspace = 8, kVkEnter = 13, kVkEscape = 27, kVkSpace = 32, kVkLeft = 37, kVkUp = 38,
                        kVkRight = 39, kVkDown = 40, kKeyA = 65, kKeyD = 68, kKeyS = 83, kKeyW = 87;
// Gamepad buttons and axes (gp_*).
inline constexpr double kGpFace1 = 32769, kGpFace2 = 32770, kGpSelect = 32777, kGpStart = 32778, kGpPadU = 32781,
                        kGpPadD = 32782, kGpPadL = 32783, kGpPadR = 32784, kGpAxisLH = 32785, kGpAxisLV = 32786;
// The left mouse button (mb_left) and the no-instance id (noone).
inline constexpr double kMbLeft = 1, kNoone = -4;

// Draw colours as 0xBBGGRR (white is kDrawWhite: screen/ambience.h holds the
// scripts' c_white as a number).
inline constexpr uint32_t kDrawWhite = 0xFFFFFF, kBlack = 0, kYellow = 0x00FFFF, kOrange = 4235519;

// Text alignments (fa_top, fa_center, and the same values under the names
// the drawing scripts use).
inline constexpr int kFaTop = 0, kFaCenter = 1, kAlignTop = 0, kAlignCentre = 1, kAlignMiddle = 1;

// The id the runner gives the first instance a room places.
inline constexpr int kFirstInstanceId = 100000;

}  // namespace game
