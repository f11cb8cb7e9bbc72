// The boss reward notices through the game's turn: each drops 2 a step from
// above the room to its stop height, then writes its congratulation centred
// on the view's size in the player's language; the extra heart stops higher
// in the final room while the first hero is played.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game/link/game_code.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/room/room.h"
#include "runner/script/function_table.h"
#include "tests/game/level_fixture.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
using game::GetOn;
using game::Global;
using game::Instance;

// One call of draw_text together with the alpha and colour that were set when it was made.
struct NoticeText {
    std::string text;
    double x, y, alpha;
    uint32_t colour;
};
// Kept outside the fixture because the replacement for draw_text is a plain function with no
// access to the test object.
std::vector<NoticeText> g_noticeTexts;

// Stands in for draw_text, whose arguments are x, y and the text. The draw colour holds the alpha
// in its top 8 bits, so 0.3 comes back as a multiple of 1/255 and is compared with a tolerance.
void SpyNoticeText(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const uint32_t colour = GR_Draw_GetColour();
    g_noticeTexts.push_back({game::Value::Of(args[2]).Text(), game::Value::Of(args[0]).Real(),
                       game::Value::Of(args[1]).Real(), (colour >> 24) / 255.0, colour & 0xFFFFFF});
    // The old result is released before it is overwritten, so that anything it held is not leaked.
    RValue_Release(&result);
    result = RValue_MakeKind(KIND_UNDEFINED);
}

class RewardNoticesTest : public level_test::LevelTest {
protected:
    void SetUp() override
    {
        EnterLevel("");
        // Every text the level draws now lands in the list, not just those of the notices, so
        // Frame filters by a word.
        Function_Replace("draw_text", SpyNoticeText);
    }
    // The texts drawn in one frame that hold the word.
    std::vector<NoticeText> Frame(const std::string& word)
    {
        // Emptied before the step so that the list holds a single frame. The order of drawing is
        // kept, which lets the tests expect the shadow before the text.
        g_noticeTexts.clear();
        Steps(1);
        std::vector<NoticeText> found;
        for (const NoticeText& t : g_noticeTexts) {
            if (t.text.find(word) != std::string::npos) found.push_back(t);
        }
        return found;
    }
};

// In the 540-high view: stop heights 180 (H / 3) and 360 (H / 1.5), texts at
// 270 (H / 2) and H / 1.16.
TEST_F(RewardNoticesTest, EachNoticeDropsToItsStopHeightThenWritesItsTextInBothLanguages)
{
    // The steps follow from the start at -128 and 2 a step: (180 + 128) / 2 = 154 and (360 + 128)
    // / 2 = 244. The texts are compared as beginnings, so the last row needs only its greeting.
    struct Row {
        int notice;
        double stopY;
        int steps;
        double textY;
        const char* english;
        const char* portuguese;
    };
    const Row rows[] = {
        {object::oCoracaoExtra, 180, 154, 270, "Congratulations!#Your energy has been increased by +1 heart",
         "Parabéns!#Sua energia foi aumentada por +1 coração"},
        {object::oNado, 180, 154, 270, "Congratulations!#You now have the ability to swim",
         "Parabéns!#Agora você tem a habilidade de nadar"},
        {object::oPuloDuplo, 180, 154, 270, "Congratulations!#Now you can Double-Jump",
         "Parabéns!#Agora você pode dar Pulo-Duplo"},
        {object::oNovoPersonagem, 360, 244, 540 / 1.16, "Congratulations!#", "Parabéns!#"},
    };
    std::map<int, CInstance*> notices;
    for (const Row& row : rows) notices[row.notice] = Create(row.notice, 480, -128);
    for (const Row& row : rows) {
        CInstance* n = notices[row.notice];
        EXPECT_FLOAT_EQ(n->m_imageSpeed, 0.3f);
        EXPECT_EQ(n->m_depth, -50) << "in front of the defeated enemies and the hero";
    }
    std::map<int, int> arrived;
    // 250 steps cover the slowest notice, which writes on step 245.
    for (int step = 1; step <= 250; ++step) {
        Steps(1);
        for (const Row& row : rows) {
            CInstance* n = notices[row.notice];
            // The arrival is recorded before the height is checked, so the check ends with the
            // step that starts the writing. On step 155 the formula would give 182 while the
            // notice stays at 180.
            if (arrived.count(row.notice) == 0 && GetOn(n, Instance::escreve).Equals(1)) arrived[row.notice] = step;
            if (arrived.count(row.notice) == 0) {
                EXPECT_EQ(n->m_y, -128 + 2 * step) << row.notice << " at step " << step;
            }
        }
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.notice);
        EXPECT_EQ(notices[row.notice]->m_y, row.stopY);
        EXPECT_EQ(arrived[row.notice], row.steps + 1) << "writes from the step after it stopped";
    }
    for (const char* language : {"ingles", "portugues"}) {
        // The notices stay the same; only the global changes, and the next frame already draws the
        // other language.
        game::SetGlobal(Global::idioma, language);
        const bool english = std::string(language) == "ingles";
        const std::vector<NoticeText> drawn = Frame(english ? "Congratulations!#" : "Parabéns!#");
        ASSERT_EQ(drawn.size(), 8u) << language << ": a shadow and a text for each notice";
        for (const Row& row : rows) {
            SCOPED_TRACE(row.notice);
            const std::string expected = english ? row.english : row.portuguese;
            std::vector<NoticeText> mine;
            for (const NoticeText& t : drawn) {
                // The greeting alone matches all four notices, so the height tells the last one
                // apart: 465.5 against 270. The slack of 4 lets in the shadow, which lies 3 lower.
                if (t.text.rfind(expected, 0) == 0 && std::abs(t.y - row.textY) < 4) mine.push_back(t);
            }
            ASSERT_EQ(mine.size(), 2u);
            // The shadow is drawn first, 3 right and 3 down, in black at 0.3, so that the white
            // text covers it.
            EXPECT_NEAR(mine[0].x, 483, 1e-9);
            EXPECT_NEAR(mine[0].y, row.textY + 3, 1e-9);
            EXPECT_NEAR(mine[0].alpha, 0.3, 0.01);
            EXPECT_EQ(mine[0].colour, 0u);
            EXPECT_NEAR(mine[1].x, 480, 1e-9);
            EXPECT_NEAR(mine[1].y, row.textY, 1e-9);
            EXPECT_NEAR(mine[1].alpha, 1, 0.01);
            EXPECT_EQ(mine[1].colour, 0xFFFFFFu);
        }
    }
    // The heroine's notice names her and points to the inventory, in three lines.
    game::SetGlobal(Global::idioma, "ingles");
    const std::vector<NoticeText> heroine = Frame("play as");
    ASSERT_EQ(heroine.size(), 2u);
    EXPECT_EQ(std::count(heroine[1].text.begin(), heroine[1].text.end(), '#'), 2);
    EXPECT_NE(heroine[1].text.find("inventory"), std::string::npos);

    // Any other language: the icons, no text, the alpha left at 1.
    game::SetGlobal(Global::idioma, "frances");
    // Each notice's text holds a '#' as its line break, so an empty result means that none of them
    // wrote.
    EXPECT_TRUE(Frame("#").empty());
    EXPECT_EQ(GR_Draw_GetColour() >> 24, 255u);
    EXPECT_EQ(notices[object::oNado]->m_y, 180) << "and they stay";
}

TEST_F(RewardNoticesTest, InTheFinalRoomTheExtraHeartStopsHigherOnlyForTheFirstHero)
{
    struct Row {
        double player;
        double stopY;
        double textY;
    };
    // H / 4 = 135 is reached at the first even step not below it, 136.
    const Row rows[] = {{0, 136, 225}, {1, 180, 270}};
    RoomGoto(room::room_level_final);
    Steps(1);
    ASSERT_EQ(Run_RoomIndex, room::room_level_final);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.player);
        // Set before the heart is created, so that both its creation and its steps see the right
        // player.
        game::SetGlobal(Global::player, row.player);
        CInstance* heart = Create(object::oCoracaoExtra, 480, -128);
        Steps(200);
        EXPECT_EQ(heart->m_y, row.stopY);
        const std::vector<NoticeText> drawn = Frame("+1 heart");
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_EQ(drawn[1].y, row.textY);
        // Removed before the next round, as a heart left behind would add its own two texts to the
        // count. The step lets the removal finish.
        Instance_DestroyTarget(heart, heart, heart->m_id, false);
        Steps(1);
    }
}

TEST_F(RewardNoticesTest, ANoticeCreatedBelowItsStopHeightWritesAtOnceAndNeverMoves)
{
    // 400 is already past the stop height of 180, so there is no drop and the writing starts on
    // the first step. The notice is not pulled back up either.
    CInstance* notice = Create(object::oNado, 480, 400);
    Steps(1);
    EXPECT_EQ(GetOn(notice, Instance::escreve).Real(), 1);
    Steps(10);
    EXPECT_EQ(notice->m_y, 400);
}

}  // namespace
