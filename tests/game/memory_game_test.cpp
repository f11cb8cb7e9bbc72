// The memory mini-game driven through the game's turn in room_memory: the
// deal, the frame's moves, turning cards by confirm and by click, pairs that
// give items, misses that cost a try and turn back, the won and lost endings
// with the stage's status and best time, the early way back on the back key,
// and the tries label.

#include <map>
#include <string>
#include <vector>

#include "game/inventory/memory_game.h"
#include "tests/game/key_codes.h"
#include "tests/game/inventory_fixture.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sound = game_assets::sound;
using game::Global;
using game::Instance;
using inventory_test::g_played;


// Holds the achievement names the game asked for, in call order. SpyOnAchievements empties it, so
// a test sees only what was granted after the spy went in.
std::vector<std::string> g_memoryGranted;
// The routine the spy displaced. It is non-null only while the spy is installed, which is how
// TearDown knows whether there is something to put back.
TRoutine g_memorySetAchievement = nullptr;

// Steam answers that it is not running; the game grants every threshold reached.
void SpyMemorySetAchievement(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_memoryGranted.push_back(game::Value::Of(args[0]).Text());
    RValue_Release(&result);
    result = RValue_MakeReal(-1);
}

// A test calls Play first and then reads the game's own variables through the helpers. The helpers
// look the instances up afresh at each call and keep no pointers between frames. Cards are named
// by their deal index, the same number the controller's mpos holds.
class MemoryGame : public inventory_test::InventoryGame {
protected:
    // The stage number is set once the room is entered, and the extra step runs a frame with it in
    // place. It ends up in the save key of the stage's status: stage 3 is saved as room_memory3.
    void Play(const std::string& save = "", const char* idioma = "ingles", int stage = 2)
    {
        Enter(room::room_memory, save, idioma);
        game::SetGlobal(Global::faseBonus, stage);
        Steps(1);
    }
    void TearDown() override
    {
        // The real routine goes back before the base class tears down. Clearing the pointer makes
        // a second call skip this, which matters because some tests call TearDown themselves and
        // gtest then calls it again.
        if (g_memorySetAchievement != nullptr) Function_Replace("steam_set_achievement", g_memorySetAchievement);
        g_memorySetAchievement = nullptr;
        InventoryGame::TearDown();
    }
    void SpyOnAchievements()
    {
        int id = -1;
        ASSERT_TRUE(Function_Find("steam_set_achievement", &id));
        // The current routine has to be read before it is replaced. In the other order the spy
        // would be stored as the original, and TearDown would reinstall it for later tests.
        Function_GetInfo(id, nullptr, &g_memorySetAchievement, nullptr, nullptr);
        Function_Replace("steam_set_achievement", SpyMemorySetAchievement);
        g_memoryGranted.clear();
    }
    CInstance* Controller() { return FirstOf(object::oMemoryGameControl); }
    double Cursor() { return Var(Controller(), Instance::mpos); }
    // The cards in deal order (the controller's carta).
    std::vector<CInstance*> Cards()
    {
        std::vector<CInstance*> cards;
        for (CInstance* card : AllOf(object::oCarta)) cards.push_back(card);
        // Sorting by instance id gives the deal order whatever order AllOf returns, so index i
        // means the same card at every call.
        std::sort(cards.begin(), cards.end(), [](CInstance* a, CInstance* b) { return a->m_id < b->m_id; });
        return cards;
    }
    std::string Type(CInstance* card) { return game::GetOn(card, Instance::type).Text(); }
    // A pair's two deal indices, or two cards of different shapes.
    std::pair<int, int> Pair(const std::string& shape)
    {
        std::vector<int> found;
        const std::vector<CInstance*> cards = Cards();
        for (int i = 0; i < static_cast<int>(cards.size()); ++i) {
            if (Type(cards[i]) == shape) found.push_back(i);
        }
        // at() throws when a shape lies on fewer than two cards, so a bad deal fails the test
        // instead of reading past the vector. The lower deal index comes first.
        return {found.at(0), found.at(1)};
    }
    std::pair<int, int> Miss(int first = 0)
    {
        const std::vector<CInstance*> cards = Cards();
        // Only shapes are compared, not whether a card is already face up, and only cards after
        // first are tried. From card 0 the search ends by index 2, since one other card at most
        // shares its shape. When no later card differs, the result is first twice.
        for (int i = first + 1; i < 12; ++i) {
            if (Type(cards[i]) != Type(cards[first])) return {first, i};
        }
        return {first, first};
    }
    // A click in the middle of a card.
    void ClickCard(int i)
    {
        // Card 7 lies at (220, 290), so its click lands at (280, 380).
        CInstance* card = Cards()[i];
        ClickRoom(card->m_x + 60, card->m_y + 90);
    }
    void Turn(std::pair<int, int> cards)
    {
        ClickCard(cards.first);
        ClickCard(cards.second);
    }
    bool FaceUp(int i) { return game::GetOn(Cards()[i], Instance::flipped).Equals(1); }
};

TEST_F(MemoryGame, DealsSixShapesTwiceEachOnTwoRowsWithAHitBoxOnEveryCard)
{
    Play();
    const std::vector<CInstance*> cards = Cards();
    ASSERT_EQ(cards.size(), 12u);
    std::map<std::string, int> shapes;
    for (CInstance* card : cards) ++shapes[Type(card)];
    // The number of shapes is checked before the loop below, because shapes[shape] adds an entry
    // for a shape that was not dealt.
    EXPECT_EQ(shapes.size(), 6u);
    for (const char* shape : game::kShapes) EXPECT_EQ(shapes[shape], 2) << shape;
    std::vector<CInstance*> hits = AllOf(object::oHitMemoria);
    ASSERT_EQ(hits.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        // Six cards to a row: card 7 is in column 7 % 6 = 1, at x 90 + 130 = 220, and in the
        // second row at y 290.
        EXPECT_EQ(cards[i]->m_x, 90 + 130 * (i % 6)) << "card " << i;
        EXPECT_EQ(cards[i]->m_y, i < 6 ? 90 : 290) << "card " << i;
        EXPECT_EQ(hits[i]->m_x, cards[i]->m_x);
        EXPECT_EQ(hits[i]->m_y, cards[i]->m_y);
        EXPECT_FALSE(FaceUp(i));
    }
    EXPECT_TRUE(Global("can_select").Equals(1));
    EXPECT_TRUE(Global("flipAttempts").Equals(5));
    EXPECT_TRUE(Global("memoryTotal").Equals(6));
    // An empty place in the match table reads "null" and 999. The second column takes the id of a
    // turned card, as the confirm test finds at row 0.
    EXPECT_TRUE(game::MatchAt(1, 0).Is("null"));
    EXPECT_TRUE(game::MatchAt(1, 1).Equals(999));
}

TEST_F(MemoryGame, TheFrameWrapsOverTheCardsInDealOrderAndTogglesTheRows)
{
    struct Case {
        const char* name;
        double from;
        std::vector<uint32_t> together;
        double to;
    };
    // Keys of one case go down in the same frame. In the last case 5 moves to 6 and then to 0, or
    // by the row first to 11 and then round to 0, so either order ends on the same card.
    const Case kCases[] = {
        {"right from card 5", 5, {kRight}, 6},
        {"left from card 0", 0, {kLeft}, 11},
        {"right from card 11", 11, {kRight}, 0},
        {"down from card 2", 2, {kDown}, 8},
        {"up from card 9", 9, {kUp}, 3},
        {"left and right cancel", 4, {kLeft, kRight}, 4},
        {"right then the row", 5, {kRight, kDown}, 0},
    };
    Play();
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        // The start is written straight into mpos, so no case depends on where the one before it
        // ended. The pointer is parked far from the cards, leaving the keys alone to move the
        // frame.
        game::SetOn(Controller(), Instance::mpos, k.from);
        IO_SetWindowMouse(5, 5);
        TapTogether(k.together);
        EXPECT_EQ(Cursor(), k.to);
    }
}

TEST_F(MemoryGame, APairStaysUpGivesItsItemAndAMissTurnsBackASecondLater)
{
    Play();
    SpyOnSounds();
    const auto pair = Pair("hexagono");
    Turn(pair);
    EXPECT_TRUE(FaceUp(pair.first));
    EXPECT_TRUE(FaceUp(pair.second));
    EXPECT_TRUE(Global("memoryCount").Equals(1));
    EXPECT_EQ(Slot(0), 4) << "the hexagons' item";
    EXPECT_TRUE(SaveHas("slot0=\"4.000000\"")) << Save();
    EXPECT_TRUE(Global("can_select").Equals(1));
    EXPECT_TRUE(Global("selectionNumber").Equals(0));
    EXPECT_EQ(g_played, std::vector<int>{sound::xPowerup});

    // The hexagons are up by now, so the miss has to start from the first card still face down.
    int first = 0;
    while (FaceUp(first)) ++first;
    // Miss may pick a hexagon that is already up, so the loop below moves on to a card that is
    // both face down and of another shape.
    auto miss = Miss(first);
    while (FaceUp(miss.second) || Type(Cards()[miss.second]) == Type(Cards()[first])) ++miss.second;
    Turn(miss);
    EXPECT_TRUE(Global("flipAttempts").Equals(4));
    EXPECT_TRUE(Global("can_select").Equals(0));
    game::SetOn(Controller(), Instance::mpos, pair.first == 0 ? 1 : 0);
    Tap(kEnter);
    EXPECT_TRUE(Global("selectionNumber").Equals(2)) << "the wait reads no confirm";
    Steps(60);
    EXPECT_FALSE(FaceUp(miss.first));
    EXPECT_FALSE(FaceUp(miss.second));
    EXPECT_TRUE(FaceUp(pair.first)) << "a pair stays up";
    EXPECT_TRUE(Global("can_select").Equals(1));
    ClickCard(pair.first);
    EXPECT_TRUE(Global("selectionNumber").Equals(0)) << "a card face up drops the request";
}

TEST_F(MemoryGame, ConfirmTurnsTheFramedCard)
{
    Play();
    game::SetOn(Controller(), Instance::mpos, 7);
    Tap(kEnter);
    Steps(1);
    EXPECT_TRUE(FaceUp(7));
    EXPECT_TRUE(Global("selectionNumber").Equals(1));
    EXPECT_TRUE(game::MatchAt(0, 1).Equals(Cards()[7]->m_id));
}

TEST_F(MemoryGame, TheFifthMissLosesAndTheSixthPairWinsBothMarkingTheStageFinished)
{
    // Both endings run in one test, so each pass enters the room anew through Play and closes with
    // its own TearDown.
    for (bool win : {false, true}) {
        SCOPED_TRACE(win ? "won" : "lost");
        // The saved best time of 500 is far above what these few frames take, so a win has to
        // replace it.
        Play("[Tempo]\r\nroom_memory=\"500.000000\"\r\n", "ingles", 3);
        if (win) {
            for (const char* shape : game::kShapes) Turn(Pair(shape));
            EXPECT_TRUE(Global("memoryCount").Equals(6));
            // This holds while retangulo is the last of kShapes: Turn clicks the higher deal index
            // second, which makes this the last card turned.
            EXPECT_TRUE(game::GetOn(Cards()[Pair("retangulo").second], Instance::mostraFim).Equals(1))
                << "the card that ended the game shows the banner";
        } else {
            for (int n = 0; n < 5; ++n) {
                // Miss() picks the same two cards each round, which works because the 60 frames
                // let them turn back. After the fifth miss there is no wait, as the game is over
                // and the cards stay up.
                Turn(Miss());
                if (n < 4) Steps(60);
            }
            EXPECT_TRUE(Global("flipAttempts").Equals(0));
            EXPECT_TRUE(FaceUp(Miss().first)) << "the last miss stays up";
        }
        EXPECT_TRUE(Global("can_select").Equals(0));
        EXPECT_TRUE(Global("contaTempo").Equals(0));
        EXPECT_TRUE(SaveHas("Total=")) << "the play time saved\n" << Save();
        if (win) {
            EXPECT_FALSE(SaveHas("room_memory=\"500")) << "the lower time wins\n" << Save();
            // Index 5 is the sixth slot, so it is filled once all six pairs have given something.
            EXPECT_EQ(Slot(5), 6) << "each pair gave its item";
        }
        Tap(kEscape);
        EXPECT_EQ(Count(object::oTransicao), 0) << "no back key once the game has ended";
        // The lost ending is given 120 frames more than the won one. Both write the same status,
        // 2.
        Steps(win ? 300 : 420);
        EXPECT_TRUE(SaveHas("room_memory3=\"2.000000\"")) << Save();
        EXPECT_TRUE(Global("paused").Equals(0));
        EXPECT_TRUE(Global("targetRoom").Equals(room::room_map1));
        Steps(kToSwitch);
        EXPECT_EQ(Run_RoomIndex, room::room_map1);
        TearDown();
    }
}

TEST_F(MemoryGame, TheBackKeySavesThePlayTimeGrantsItsAchievementsAndLeavesWithoutMarkingTheStage)
{
    // The saved total is ten seconds short of 7200, and the 600 frames below supply them at 60 to
    // the second: 7190 + 10 = 7200.
    Play("[Levels]\r\nroom_memory2=\"3.000000\"\r\n[Tempo]\r\nTotal=\"7190.000000\"\r\n");
    Steps(60 * 10);
    // Installed only after the ten seconds have run, so the names recorded come from the back key
    // alone.
    SpyOnAchievements();
    Tap(kEscape);
    EXPECT_EQ(g_memoryGranted, (std::vector<std::string>{"NovicePlayer", "ExperiencedPlayer"})) << "7200 seconds played";
    EXPECT_TRUE(Global("contaTempo").Equals(0));
    EXPECT_TRUE(Global("paused").Equals(0));
    EXPECT_TRUE(Global("cicloTemporal").Equals(0)) << "no saved option";
    EXPECT_EQ(Count(object::oTempo), 1);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_map1));
    EXPECT_TRUE(SaveHas("Total=\"7200.000000\"")) << Save();
    // The endings write 2 for a finished stage, so a 3 that survives shows that leaving did not
    // touch the status.
    EXPECT_TRUE(SaveHas("room_memory2=\"3.000000\"")) << "the stage keeps its status\n" << Save();
    Steps(kToSwitch);
    EXPECT_EQ(Run_RoomIndex, room::room_map1);
}

TEST_F(MemoryGame, TheLabelCountsTheTriesLeftInTheLanguage)
{
    struct Case {
        const char* idioma;
        std::vector<std::string> texts;
    };
    const Case kCases[] = {
        {"ingles", {"Flip Attempts: 5", "Memory Game"}},
        {"portugues", {"Tentativas: 5", "Jogo da Memória"}},
        {"klingon", {}},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.idioma);
        Play("", k.idioma);
        // Spying starts after Play, so the list holds the text of exactly one frame.
        SpyOnText();
        Steps(1);
        std::vector<std::string> drawn;
        for (const inventory_test::DrawnText& d : inventory_test::g_drawn) drawn.push_back(d.text);
        std::vector<std::string> expected;
        // Each text is expected twice in a row, for the shadow and the text over it: four entries
        // for ingles, and none for a language the game does not know.
        for (const std::string& text : k.texts) {
            expected.push_back(text);
            expected.push_back(text);
        }
        EXPECT_EQ(drawn, expected) << "each over its shadow";
        TearDown();
    }
}

}  // namespace
