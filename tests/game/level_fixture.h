#pragma once
// room_level1 entered as the title leaves the game (two hearts, details on,
// the first hero, English, help closed, not paused), with the Steam
// achievement built-ins replaced by spies that record what is granted and
// answer "not yet unlocked", and the save file's text at hand.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/link/game_code.h"
#include "runner/core/console.h"
#include "runner/object/builtin_variables.h"
#include "runner/room/room.h"
#include "runner/script/function_table.h"
#include "tests/game/game_fixture.h"

namespace level_test {

// The achievements granted since the level was entered, in order.
inline std::vector<std::string> g_granted;

inline void SpyGetAchievement(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_Release(&result);
    result = RValue_MakeReal(-1);
}

inline void SpySetAchievement(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_granted.push_back(game::Value::Of(args[0]).Text());
    RValue_Release(&result);
    result = RValue_MakeReal(-1);
}

// The mobile service signed in, its posts recorded as "id score" in order.
inline std::vector<std::string> g_mobilePosts;

inline void SignedIn(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_Release(&result);
    result = RValue_MakeReal(1);
}

inline void SpyMobilePost(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    std::ostringstream post;
    post << game::Value::Of(args[0]).Text() << ' ' << std::fixed << std::setprecision(0)
         << game::Value::Of(args[1]).Real();
    g_mobilePosts.push_back(post.str());
    RValue_Release(&result);
    result = RValue_MakeReal(0);
}

inline void SpyMobileService()
{
    g_mobilePosts.clear();
    Function_Replace("achievement_available", SignedIn);
    Function_Replace("achievement_post_score", SpyMobilePost);
    Function_Replace("achievement_post", SpyMobilePost);
}

// The user-visible log gathered while this lives.
class LogCapture {
public:
    LogCapture() : m_console(std::exchange(OutputConsole, &m_text)) { }
    ~LogCapture() { OutputConsole = m_console; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::string Text() const { return std::string(m_text.Text(), static_cast<size_t>(m_text.Length())); }

private:
    TErrStreamConsole m_text;
    tagIConsole* m_console;
};

// os_type answers the given platform while this lives (the runner's own
// answer is the desktop's): the built-in's reader replaced, as the Steam
// built-ins are above.
class PlatformAs {
public:
    explicit PlatformAs(double os) : m_index(Variable_BuiltIn_Find("os_type"))
    {
        s_os = os;
        m_reader = g_BuiltinVariables[m_index].getter;
        g_BuiltinVariables[m_index].getter = [](CInstance*, int, RValue* result) {
            RValue_Release(result);
            *result = RValue_MakeReal(s_os);
            return true;
        };
    }
    ~PlatformAs() { g_BuiltinVariables[m_index].getter = m_reader; }
    PlatformAs(const PlatformAs&) = delete;
    PlatformAs& operator=(const PlatformAs&) = delete;

private:
    static inline double s_os = 0;
    int m_index;
    BuiltinGetter m_reader;
};

inline constexpr double kAndroid = 4;

class LevelTest : public GameTest {
protected:
    // beforeRoom runs once the globals are set, before the room is built.
    void EnterLevel(const std::string& save, const std::function<void()>& beforeRoom = {})
    {
        Start(save);
        game::SetGlobal(game::Global::maxHearts, 2);
        game::SetGlobal(game::Global::paused, 0);
        game::SetGlobal(game::Global::detalhes, 1);
        game::SetGlobal(game::Global::player, 0);
        game::SetGlobal(game::Global::idioma, "ingles");
        game::SetGlobal(game::Global::comoJogar, 0);
        if (beforeRoom) beforeRoom();
        RoomGoto(game_assets::room::room_level1);
        Steps(1);
        ASSERT_EQ(Run_RoomIndex, game_assets::room::room_level1);
        Function_Replace("steam_get_achievement", SpyGetAchievement);
        Function_Replace("steam_set_achievement", SpySetAchievement);
        g_granted.clear();
    }
    CInstance* Hero() { return FirstOf(game_assets::object::oPlayer); }
    std::string SaveText()
    {
        std::ifstream in(SavePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

}  // namespace level_test
