// The inventory driven through the game's turn: the item scripts on the
// slots and their save keys, the inventory room's loading, cursor, clicks
// and way back to the map, the slot buttons using items, the hero choosers
// and their save key, the statistics page's lines, and the map's hero
// button that opens the room.

#include <string>
#include <vector>

#include "game/inventory/items.h"
#include "tests/game/key_codes.h"
#include "tests/game/inventory_fixture.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sound = game_assets::sound;
namespace sprite = game_assets::sprite;
using game::Global;
using game::Instance;
using inventory_test::g_drawn;
using inventory_test::g_played;


// A save whose slots hold the items, in order from slot 0.
std::string Slots(const std::vector<int>& items)
{
    // Writes values the way the game saves them, as quoted reals with six decimals: Slots({3, 0})
    // gives slot0="3.000000" and slot1="0.000000". Slots past the end of the list get no key at
    // all.
    std::string text = "[inventario]\r\n";
    for (size_t k = 0; k < items.size(); ++k)
        text += "slot" + std::to_string(k) + "=\"" + std::to_string(items[k]) + ".000000\"\r\n";
    return text;
}

class Inventory : public inventory_test::InventoryGame {
protected:
    CInstance* Controller() { return FirstOf(object::oInventory); }
    double Cursor() { return Var(Controller(), Instance::mpos); }
    // A script of the item family run as the controller.
    double Run(PFUNC_SCRIPT script, std::vector<game::Value> values)
    {
        std::vector<RValue*> args;
        // The pointers refer to the elements of values, which is this call's own copy and isn't
        // resized afterwards, so they stay valid until the script returns.
        for (game::Value& v : values) args.push_back(&v.Raw());
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        script(Controller(), Controller(), result, static_cast<int>(args.size()), args.data());
        return game::Value::Adopt(result).Real();
    }
};

TEST_F(Inventory, PickupFillsTheLowestFreeSlotAndSavesItsKeyUntilTheSlotsRunOut)
{
    Enter(room::room_inventory, Slots({3, 0, 5}));
    // The saved 3, 0, 5 are held as 3, -1, 5, which leaves slot 1 as the lowest gap, with a filled
    // slot behind it.
    ASSERT_EQ(Slot(0), 3);
    EXPECT_EQ(Slot(1), -1) << "a saved 0 is an empty slot";
    EXPECT_EQ(Run(game::Script_scr_itempickup, {4}), 1);
    EXPECT_EQ(Slot(1), 4) << "the first free slot, not a later one";
    EXPECT_TRUE(SaveHas("slot1=\"4.000000\"")) << Save();
    // Slots 0 to 2 are full by now, so these pickups fill slot 3 up to the last one and the next
    // pickup has to fail.
    for (int k = 3; k < game::kInventorySlots; ++k) ASSERT_EQ(Run(game::Script_scr_itempickup, {6}), 1);
    const std::string full = Save();
    EXPECT_EQ(Run(game::Script_scr_itempickup, {2}), 0) << "no free slot";
    // The script leaves its loop counter in the controller's own variable i, which lets the test
    // see where the scan ended.
    EXPECT_EQ(Var(Controller(), Instance::i), 13) << "the scan stopped past the last slot";
    EXPECT_EQ(Save(), full) << "nothing written";
    EXPECT_FALSE(SaveHas("slot13=")) << "only the thirteen slots in use";
}

TEST_F(Inventory, SlotScriptsNeverOverwriteAndCheckFindsAnItemOrAnEmptySlot)
{
    Enter(room::room_inventory, Slots({2, 0, 0, 0, 4}));
    EXPECT_EQ(Run(game::Script_scr_itempickup_slot, {5, 0}), 0) << "slot 0 holds an item";
    EXPECT_EQ(Slot(0), 2);
    EXPECT_EQ(Run(game::Script_scr_itempickup_slot, {5, 2.9}), 1) << "the slot truncated to 2";
    EXPECT_EQ(Slot(2), 5);
    EXPECT_TRUE(SaveHas("slot2=\"5.000000\"")) << Save();
    const std::string before = Save();
    EXPECT_EQ(Run(game::Script_scr_itemdrop_slot, {1}), 0) << "slot 1 is empty";
    EXPECT_EQ(Save(), before) << "nothing written";
    EXPECT_EQ(Run(game::Script_scr_itemdrop_slot, {4}), 1);
    // Empty has two forms: -1 in the slot held in memory, 0 under the save key. The two checks
    // here cover one each.
    EXPECT_EQ(Slot(4), -1);
    EXPECT_TRUE(SaveHas("slot4=\"0.000000\"")) << "emptied without effect\n" << Save();
    // After the calls above the first five slots hold 2, -1, 5, -1, -1, so item 5 is found and
    // item 4 no longer is.
    EXPECT_EQ(Run(game::Script_scr_itemcheck, {5}), 1);
    EXPECT_EQ(Run(game::Script_scr_itemcheck, {4}), 0);
    EXPECT_EQ(Run(game::Script_scr_itemcheck, {-1}), 1) << "an empty slot is held as -1";
    EXPECT_EQ(Run(game::Script_scr_itemcheck, {"2"}), 0) << "a text never equals a number";
}

TEST_F(Inventory, DropUsesAHeartOrACostumeOnceAndKeepsAnItemWithoutEffect)
{
    // One use of an item: which item is asked for and in which slot, the lives and costume before,
    // and then the script's result, lives, costume, sound and slot content after it.
    struct Case {
        const char* name;
        int item, slot, lives;
        const char* worn;
        double result;
        double livesAfter;
        const char* wornAfter;
        int sound;  // -1 none
        double slotAfter;
    };
    // The slots are filled with 2, 3, 4, 5, 1, 6, so the slot column has to match the item: item 1
    // lies in slot 4, item 6 in slot 5. The last row breaks this on purpose, asking for item 3 in
    // slot 2, which holds 4; it makes no sound at all, unlike a refused item that is really there.
    const Case kCases[] = {
        {"an orange below the cap", 1, 4, 1, "power0", 1, 2, "power0", sound::xItemPowerup, -1},
        {"an apple at the cap", 6, 5, 3, "power0", 0, 3, "power0", sound::xEnemy, 6},
        {"monkey clothes", 2, 0, 1, "power0", 1, 1, "power1", sound::xItemPowerup, -1},
        {"turtle clothes give power4", 3, 1, 1, "power0", 1, 1, "power4", sound::xItemPowerup, -1},
        {"bee clothes give power3", 5, 3, 1, "power0", 1, 1, "power3", sound::xItemPowerup, -1},
        {"the costume already worn", 2, 0, 1, "power1", 0, 1, "power1", sound::xEnemy, 2},
        {"a slot holding another item", 3, 2, 1, "power0", 0, 1, "power0", -1, 4},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        // The last two arguments are the lives at the start and their cap of 3, so the orange
        // takes 1 to 2 while the apple at 3 has no room and stays in its slot.
        Enter(room::room_inventory, Slots({2, 3, 4, 5, 1, 6}), "ingles", 0, k.lives, 3);
        Steps(1);
        // Set after the room has loaded and run a step, so the row's costume stands whatever the
        // load put there.
        game::SetGlobal(Global::playerPoweredUp, k.worn);
        SpyOnSounds();
        const std::string before = Save();
        EXPECT_EQ(Run(game::Script_scr_itemdrop, {k.item, k.slot}), k.result);
        EXPECT_EQ(Lives(), k.livesAfter);
        EXPECT_TRUE(Global("playerPoweredUp").Is(k.wornAfter));
        EXPECT_EQ(g_played, k.sound < 0 ? std::vector<int>{} : std::vector<int>{k.sound});
        EXPECT_EQ(Slot(k.slot), k.slotAfter);
        if (k.result == 1) {
            EXPECT_TRUE(SaveHas("slot" + std::to_string(k.slot) + "=\"0.000000\"")) << Save();
            // A heart item saves the new lives and a costume saves its name. The value 2 is fixed
            // because the orange row is the only heart that succeeds; another such row with
            // different lives would need its own value.
            if (k.item == 1) {
                EXPECT_TRUE(SaveHas("hearts=\"2.000000\"")) << Save();
            } else {
                EXPECT_TRUE(SaveHas(std::string("powerup=\"") + k.wornAfter + "\"")) << Save();
            }
        } else {
            EXPECT_EQ(Save(), before) << "nothing saved";
        }
        // The controller's usou mirrors the returned result, also for the row where the slot held
        // something else.
        EXPECT_EQ(Var(Controller(), Instance::usou), k.result);
        TearDown();
    }
}

TEST_F(Inventory, ACostumeDressesHeroZerosChooserOnlyWhileHeroZeroIsChosen)
{
    // Both runs use the same item and the same unlocked save and differ just in the chosen hero,
    // so the difference in hero 0's figure comes from that choice.
    for (int player : {0, 1}) {
        SCOPED_TRACE(player);
        Enter(room::room_inventory, Slots({4}) + "[desbloqueaveis]\r\nMenina=\"1.000000\"\r\n", "ingles", player);
        CInstance* hero0 = FirstOf(object::oSelecionaPlayer);
        ASSERT_NE(hero0, nullptr);
        const int before = hero0->m_spriteIndex;
        EXPECT_EQ(Run(game::Script_scr_itemdrop, {4, 0}), 1);
        // With hero 0 chosen, item 4 changes the figure to the walking tiger; with hero 1 chosen
        // the item is still used (result 1) but this figure keeps the sprite it had on entry.
        EXPECT_EQ(hero0->m_spriteIndex, player == 0 ? sprite::sPlayerTigreAndando : before);
        TearDown();
    }
}

TEST_F(Inventory, TheSoundsStaySilentWhileTheMusicIsPausedButTheItemIsStillUsed)
{
    Enter(room::room_inventory, Slots({1}), "ingles", 0, 1, 3);
    Steps(2);
    ASSERT_TRUE(Audio_IsPlaying(static_cast<int>(Global("musica").Real()))) << "the room's music runs";
    // The assertion above comes first because pausing proves nothing unless the music was running.
    // The script's sounds are then expected to be missing while the lives still go from 1 to 2.
    Audio_PauseAll();
    SpyOnSounds();
    EXPECT_EQ(Run(game::Script_scr_itemdrop, {1, 0}), 1);
    EXPECT_EQ(Lives(), 2);
    EXPECT_TRUE(g_played.empty());
}

TEST_F(Inventory, TheRoomLoadsItsSlotsButtonsChoosersAndHitBoxesAndPlacesThemAtItsFirstDraw)
{
    Enter(room::room_inventory, Slots({1, 0, -1, 6}));
    EXPECT_TRUE(Global("paused").Equals(1)) << "the room's creation code";
    EXPECT_EQ(Slot(0), 1);
    EXPECT_EQ(Slot(2), -1) << "a saved -1 stays empty";
    EXPECT_EQ(Slot(3), 6);
    // This slot has no key in the save. Together with the saved 0 and -1 it shows that absent, 0
    // and -1 all load as an empty slot.
    EXPECT_EQ(Slot(12), -1);
    EXPECT_EQ(Count(object::oInvButton), 13);
    EXPECT_EQ(Count(object::oHitInventario), 13);
    EXPECT_EQ(Count(object::oHitPlayer), 2);
    EXPECT_EQ(Count(object::oSelecionaItem), 1);
    EXPECT_EQ(Count(object::oSelecionaPlayer3), 0);
    CInstance* hero0 = FirstOf(object::oSelecionaPlayer);
    CInstance* hero1 = FirstOf(object::oSelecionaPlayer2);
    ASSERT_NE(hero0, nullptr);
    ASSERT_NE(hero1, nullptr);
    EXPECT_EQ(hero0->m_x, 50);
    EXPECT_EQ(hero0->m_y, 480);
    EXPECT_EQ(hero1->m_x, 150);
    EXPECT_EQ(Cursor(), 0);
    EXPECT_TRUE(Global("mouseItem").Equals(-1));
    // The buttons take their places during this step, so their positions are checked only after
    // it.
    Steps(1);
    std::vector<CInstance*> buttons = AllOf(object::oInvButton);
    for (CInstance* button : buttons) {
        const int slot = static_cast<int>(Var(button, Instance::slot));
        // Each button is matched by its own slot number and not by its place in the list. Slot 0
        // sits at x 52 and slot 12 at 52 + 71 * 12 = 904.
        EXPECT_EQ(button->m_x, 52 + 71 * slot) << "slot " << slot;
        EXPECT_EQ(button->m_y, 100);
        EXPECT_EQ(Var(button, Instance::indItem), Slot(slot)) << "slot " << slot;
    }
    std::vector<CInstance*> hits = AllOf(object::oHitPlayer);
    ASSERT_EQ(hits.size(), 2u);
    // Unlike the buttons, these are checked by position in the list, so the test relies on AllOf
    // returning the first hero's hit box first.
    EXPECT_EQ(hits[0]->m_x, 50);
    EXPECT_EQ(hits[1]->m_x, 150);
}

TEST_F(Inventory, TheCursorWrapsOverTheSlotsTogglesTheChoosersAndJumpsBetweenThem)
{
    // A start position, the keys pressed in the same step, and the position expected after it.
    // Positions 0 to 12 are the slots, 14 and 15 the two choosers; 13 is not a stop in any row.
    struct Case {
        const char* name;
        double from;
        std::vector<uint32_t> together;
        double to;
    };
    const Case kCases[] = {
        {"left on slot 0", 0, {kLeft}, 12},
        {"right on slot 12", 12, {kRight}, 0},
        {"down from a slot", 7, {kDown}, 14},
        {"up from a slot", 3, {kUp}, 14},
        {"right on the first chooser", 14, {kRight}, 15},
        {"right on the second chooser", 15, {kRight}, 14},
        {"left on the first chooser", 14, {kLeft}, 15},
        {"up from a chooser", 15, {kUp}, 0},
        {"right and down from slot 5", 5, {kRight, kDown}, 14},
        {"left and right cancel", 4, {kLeft, kRight}, 4},
    };
    Enter(room::room_inventory);
    Steps(1);
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        // The cursor is set directly, so the rows share one room and don't depend on each other's
        // order.
        game::SetOn(Controller(), Instance::mpos, k.from);
        // Parks the pointer in the corner, away from the slots at y 100 and the heroes at y 480,
        // so that the keys alone decide where the cursor goes.
        IO_SetWindowMouse(5, 5);
        TapTogether(k.together);
        EXPECT_EQ(Cursor(), k.to);
    }
}

TEST_F(Inventory, ConfirmAndASecondClickUseTheSelectedSlotsItemAndEmptyItsKey)
{
    // One life under a cap of 3 leaves room for both heart items, the one in slot 0 and the one in
    // slot 3. A higher start would make the second use be refused.
    Enter(room::room_inventory, Slots({1, 0, 0, 6}), "ingles", 0, 1, 3);
    Steps(1);
    Tap(kEnter);
    Steps(1);
    EXPECT_EQ(Lives(), 2) << "the orange in slot 0";
    EXPECT_EQ(Slot(0), -1);
    EXPECT_TRUE(SaveHas("slot0=\"0.000000\"")) << Save();
    // Slot 3 is at x 52 + 213 = 265. This click only moves the cursor there, and the lives staying
    // at 2 shows that nothing was used yet.
    ClickRoom(52 + 71 * 3, 100);
    EXPECT_EQ(Cursor(), 3) << "the first click selects";
    EXPECT_EQ(Lives(), 2);
    ClickRoom(52 + 71 * 3, 100);
    EXPECT_EQ(Lives(), 3) << "the second uses the apple";
    EXPECT_EQ(Slot(3), -1);
    ClickRoom(52 + 71 * 1, 100);
    ClickRoom(52 + 71 * 1, 100);
    EXPECT_EQ(Cursor(), 1) << "an empty slot only clears its click";
    // The second click on the empty slot must not leave a click pending on any button, or a later
    // single click could count as the second one.
    for (CInstance* button : AllOf(object::oInvButton)) EXPECT_EQ(Var(button, Instance::click), 0);
    ClickRoom(500, 300);
    EXPECT_EQ(Cursor(), 1) << "a click outside every hit box";
}

TEST_F(Inventory, ChoosingAHeroSavesItAndDressesTheFiguresWhileALockedHeroRefuses)
{
    // The save and chosen hero at the start, the two figures then, the key after down, and the
    // choice and figures expected after confirming. A chosen of -1 means the choice is refused.
    struct Case {
        const char* name;
        const char* save;
        int player;
        int hero0, hero1;  // at creation
        uint32_t key;  // after down from slot 0: none (0) or right
        int chosen;  // -1 nothing changes
        int hero0After, hero1After;
    };
    // The chosen hero's figure walks and the other stands. In the second row choosing hero 1 turns
    // hero 0 from sPlayerMacacoAndando into sPlayerMacaco, while hero 1 goes the other way. Hero 1
    // shows sPlayer2Secreto until the save has Menina at 1, and the unknown costume powerX gives
    // the plain figures.
    const Case kCases[] = {
        {"a fresh save, hero 1 locked", "", 0, sprite::sPlayerAndando, sprite::sPlayer2Secreto, kRight, -1,
         sprite::sPlayerAndando, sprite::sPlayer2Secreto},
        {"monkey worn, hero 1 open", "[equipado]\r\npowerup=\"power1\"\r\n[desbloqueaveis]\r\nMenina=\"1.000000\"\r\n",
         0, sprite::sPlayerMacacoAndando, sprite::sPlayerMacaco2, kRight, 1, sprite::sPlayerMacaco,
         sprite::sPlayerMacacoAndando2},
        {"hero 1 chosen, choose hero 0",
         "[equipado]\r\npowerup=\"power2\"\r\n[desbloqueaveis]\r\nMenina=\"1.000000\"\r\n", 1, sprite::sPlayerTigre,
         sprite::sPlayerTigreAndando2, 0, 0, sprite::sPlayerTigreAndando, sprite::sPlayerTigre2},
        {"hero 2 chosen: no figure walks", "[equipado]\r\npowerup=\"powerX\"\r\n", 2, sprite::sPlayer,
         sprite::sPlayer2Secreto, 0, 0, sprite::sPlayerAndando, sprite::sPlayer2Secreto},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        Enter(room::room_inventory, k.save, "ingles", k.player);
        Steps(1);
        CInstance* hero0 = FirstOf(object::oSelecionaPlayer);
        CInstance* hero1 = FirstOf(object::oSelecionaPlayer2);
        EXPECT_EQ(hero0->m_spriteIndex, k.hero0);
        EXPECT_EQ(hero1->m_spriteIndex, k.hero1);
        // Down goes from slot 0 to the first chooser at 14, and right, where the row has it, to
        // the second at 15. Enter then confirms.
        Tap(kDown);
        if (k.key != 0) Tap(k.key);
        Tap(kEnter);
        Steps(1);
        EXPECT_TRUE(Global("player").Equals(k.chosen < 0 ? k.player : k.chosen));
        // None of the saves above has a player key, so finding one means that this choice wrote
        // it. A refused choice must leave it absent.
        EXPECT_EQ(SaveHas("player=\""), k.chosen >= 0) << Save();
        if (k.chosen >= 0) {
            EXPECT_TRUE(SaveHas("player=\"" + std::to_string(k.chosen) + ".000000\"")) << Save();
        }
        EXPECT_EQ(hero0->m_spriteIndex, k.hero0After);
        EXPECT_EQ(hero1->m_spriteIndex, k.hero1After);
        TearDown();
    }
}

TEST_F(Inventory, AClickOnAChooserSelectsAndChoosesItAtOnce)
{
    Enter(room::room_inventory, "[desbloqueaveis]\r\nMenina=\"1.000000\"\r\n");
    Steps(1);
    // The point lies on hero 1's figure at (150, 480). A single click is enough here, whereas a
    // slot needs one click to select and another to use.
    ClickRoom(150, 470);
    EXPECT_EQ(Cursor(), 15);
    EXPECT_TRUE(Global("player").Equals(1));
    EXPECT_EQ(FirstOf(object::oSelecionaPlayer2)->m_spriteIndex, sprite::sPlayerAndando2);
}

TEST_F(Inventory, TheStatisticsPageShowsTheSavedFiguresInTheLanguage)
{
    // The time is saved as separate plain numbers: 1, 5 and 9 have to come out padded as 01:05:09.
    const std::string save =
        "[Tempo]\r\nSegundos=\"9.000000\"\r\nMinutos=\"5.000000\"\r\nHoras=\"1.000000\"\r\n"
        "[Pontuacao]\r\nTotalMortes=\"4.000000\"\r\nInimigosEliminados=\"12.000000\"\r\nTotalMoedas=\"250.000000\"\r\n"
        "[desbloqueaveis]\r\nTotalMoedaEspecial=\"135.000000\"\r\n";
    struct Case {
        const char* idioma;
        const char* mode;
        std::vector<std::string> lines;
    };
    const Case kCases[] = {
        {"ingles",
         "hard",
         {"Inventory", "Statistics", "Play Time: 01:05:09", "Deaths: 4", "Enemies Defeated: 12", "Total Coins: 250",
          "Special Coins: 135 of 135", "Total Score: 0", "Mode: Hardcore"}},
        {"portugues",
         "normal",
         {"Inventário", "Estatísticas", "Tempo Jogado: 01:05:09", "Mortes: 4", "Inimigos Derrotados: 12",
          "Moedas Total: 250", "Moedas Especiais: 135 de 135", "Pontuação Total: 0", "Modo: Normal"}},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.idioma);
        // Item 5 goes into slot 0, where the cursor starts, so that its description is drawn along
        // with the statistics.
        Enter(room::room_inventory, save + "[inventario]\r\nslot0=\"5.000000\"\r\n", k.idioma);
        game::SetGlobal(Global::modoDificuldade, k.mode);
        Steps(1);
        // Put in after the first step, so the lines are looked for in a settled frame, drawn after
        // the buttons have been placed and the mode set.
        SpyOnText();
        Steps(1);
        for (const std::string& line : k.lines) EXPECT_TRUE(Drawn(line)) << line;
        EXPECT_TRUE(Drawn(k.idioma == std::string("ingles") ? "Bee Clothes: You can fly!"
                                                            : "Roupa de Abelha: Você poderá voar!"))
            << "the selected slot's description";
        for (const inventory_test::DrawnText& d : g_drawn) {
            // rfind with position 0 matches only at the start of the text, so this is a prefix
            // test that ignores the figures.
            if (d.text.rfind("Play Time: ", 0) == 0 || d.text.rfind("Tempo Jogado: ", 0) == 0) {
                if (d.x == 480) {
                    // The expected height is 540 / 3.5 + 90, about 244.29. It has no exact binary
                    // form, hence the small tolerance.
                    EXPECT_NEAR(d.y, 540 / 3.5 + 90, 1e-9) << "the play time's front on the centre";
                }
            }
        }
        TearDown();
    }
}

TEST_F(Inventory, AnUnknownLanguageOrItemIdDrawsNoTextAndTheRoomGoesOn)
{
    // The first run has both an unknown language and an unknown item. The second has a known
    // language, so there the missing description is due to the item id alone.
    for (const char* idioma : {"klingon", "ingles"}) {
        SCOPED_TRACE(idioma);
        // A save edited by hand: an id no item has.
        Enter(room::room_inventory, Slots({9}), idioma);
        Steps(1);
        SpyOnText();
        Steps(2);
        EXPECT_EQ(Run_RoomIndex, room::room_inventory) << "the game goes on";
        EXPECT_EQ(Var(FirstOf(object::oInvButton), Instance::indItem), 9);
        // A description would stand at y 135, a quarter of the height, so any text at that height
        // fails the test.
        for (const inventory_test::DrawnText& d : g_drawn) EXPECT_NE(d.y, 540 / 4.0) << "no description: " << d.text;
        EXPECT_EQ(Drawn("Statistics"), std::string(idioma) == "ingles");
        TearDown();
    }
}

TEST_F(Inventory, TheBackKeyRestoresTheSavedSwitchesAndReturnsToTheMap)
{
    Enter(room::room_inventory, "[preferencias]\r\ntempo=\"true\"\r\nclima=\"false\"\r\n");
    Steps(1);
    Tap(kEscape);
    EXPECT_TRUE(Global("paused").Equals(0));
    // The switches are saved as the texts "true" and "false" but come back as the numbers 1 and 0.
    EXPECT_TRUE(Global("cicloTemporal").Equals(1));
    EXPECT_TRUE(Global("particulas").Equals(0));
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_map1));
    EXPECT_EQ(Count(object::oTransicao), 1);
    EXPECT_EQ(Count(object::oTempo), 1);
    // The instance is there although clima is saved as false: the switch is carried by particulas,
    // not by leaving the instance out.
    EXPECT_EQ(Count(object::oClima), 1);
    // The key sets targetRoom and creates the transition at once, but the room changes only after
    // these steps.
    Steps(kToSwitch);
    EXPECT_EQ(Run_RoomIndex, room::room_map1);
}

class MapHeroButton : public inventory_test::InventoryGame {
protected:
    CInstance* Button() { return FirstOf(object::oEnterInventory); }
};

TEST_F(MapHeroButton, ShowsTheChosenHeroInTheCostumeWorn)
{
    struct Case {
        int player;
        const char* costume;
        int figure;
    };
    // Hero 0 and hero 1 have a figure for each costume tried here, and an unknown costume such as
    // power9 falls back to the plain walking one. Hero 2 walks undressed even with power1, and a
    // hero number outside the known ones gives sPlayer.
    const Case kCases[] = {
        {0, "power0", sprite::sPlayerAndando},        {0, "power4", sprite::sPlayerTartarugaAndando},
        {1, "power3", sprite::sPlayerAbelhaAndando2}, {1, "power9", sprite::sPlayerAndando2},
        {2, "power1", sprite::sPlayerAndando3},       {5, "power1", sprite::sPlayer},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(std::to_string(k.player) + " " + k.costume);
        Enter(room::room_map1, std::string("[equipado]\r\npowerup=\"") + k.costume + "\"\r\n", "ingles", k.player);
        ASSERT_NE(Button(), nullptr);
        EXPECT_EQ(Button()->m_spriteIndex, k.figure);
        EXPECT_TRUE(Global("playerPoweredUp").Is(k.costume));
        TearDown();
    }
}

TEST_F(MapHeroButton, AClickOnTheHeroOpensTheInventoryAndClearsTheHint)
{
    Enter(room::room_map1, "[Levels]\r\nLevel1=\"1.000000\"\r\n");
    SpyOnText();
    Steps(60);
    EXPECT_TRUE(Drawn("Click on character, press 'I' on Keyboard or 'Y' on Gamepad to enter Inventory"));
    ASSERT_TRUE(Global("liberaNavegacao").IsTrue()) << "the map lets the player move";
    // Read after the 60 steps, so the click below uses the view's position at that moment.
    const RoomView& view = Run_Room->m_views[0];
    // The click is given in room coordinates, so the view's left edge is added to reach a button
    // that keeps its place on the screen. The height is 540 - 30 - 20 = 490.
    ClickRoom(view.xview + 50, 540 - 30 - 20);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_inventory));
    EXPECT_TRUE(SaveHas("inventario=\"true\"")) << Save();
    // This flag holds the text "true", while the one checked next holds the number 1, so the two
    // need different comparisons.
    EXPECT_TRUE(game::GetOn(Button(), Instance::clicouPersonagemInventario).Is("true"));
    EXPECT_EQ(Var(Button(), Instance::mEntrouInventarioPersonagem), 1);
    Steps(kToSwitch);
    EXPECT_EQ(Run_RoomIndex, room::room_inventory);
}

}  // namespace
