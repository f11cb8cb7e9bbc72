// The virtual keys the game tests press and the fader's step counts they wait
// on, shared so that every test file presses the same keys.
#pragma once

#include <cstdint>

inline constexpr uint32_t kBackspace = 8, kEnter = 13, kEscape = 27, kSpace = 32, kLeft = 37, kUp = 38, kRight = 39,
                          kDown = 40, kKeyA = 65, kKeyD = 68;
// The GUI frames the fader takes each way.
inline constexpr int kFade = 34;
// A destination with a title card (or the story's dark hold) switches on the
// step its three-second hold ends, counted from the fader's first GUI frame.
inline constexpr int kHold = 181;
// The steps from a confirming press to the room switch behind its fade.
inline constexpr int kToSwitch = 34;
// The dialogs and the pause fade their box in over this many frames: it
// reaches 0.8 on the 16th drawn frame, and the 17th opens the menu.
inline constexpr int kBoxFade = 17;
// Steps in a second of game time.
inline constexpr int kSecond = 60;
// The sanitizer builds repeat the same game code slowly, so the longest route
// tests play a chosen few cases there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
