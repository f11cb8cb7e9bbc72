#pragma once
// The platform families the game's code tells apart by the built-in os_type.
// Two groupings of the phones are in use: the menus, the help pages and the
// hero's touch stick lay out for every mobile family, while the hero's jump
// by a held touch button exists only on Android and iOS.

#include "game/link/game_code.h"

namespace game {

inline constexpr double kOsWindows = 0, kOsIos = 3, kOsAndroid = 4, kOsWindowsPhone = 7;

// os_type is Windows, the desktop build.
inline bool WindowsOs(const Code& c) { return c.Get(Builtin::os_type).Equals(kOsWindows); }

// os_type is Android or iOS.
inline bool AndroidOrIos(const Code& c)
{
    const Value os = c.Get(Builtin::os_type);
    return os.Equals(kOsAndroid) || os.Equals(kOsIos);
}

// os_type is one of the mobile families: Android, iOS or Windows Phone.
inline bool MobileFamily(const Code& c) { return AndroidOrIos(c) || c.Get(Builtin::os_type).Equals(kOsWindowsPhone); }

}  // namespace game
