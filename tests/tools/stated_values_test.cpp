// The manifest against the values the game's description states: every one
// holds, a changed value is named with its topic, and the generator refuses
// to write a container from a manifest that differs.
#include "tools/gamedata_generator/stated_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tools/gamedata_generator/manifest.h"

namespace {

// Loads the manifest on the first call and shares it among the tests. It is const, so a test that
// needs a different value changes a copy.
const GameManifest& StatedManifest()
{
    static const GameManifest manifest = Manifest_Load(ZB_GAME_MANIFEST);
    return manifest;
}

// Both files of the collation, as the build reads them.
const std::vector<StatedCollation>& Stated()
{
    // Kept in a static for the same reason as the manifest: the files are parsed once and later
    // calls return the same list.
    static const std::vector<StatedCollation> collations = StatedValues_ReadAll(ZB_GAME_STATED_VALUES);
    return collations;
}

// Finds the first entry with the given name and returns a reference into the vector, so a case can
// change the entry in place. An unknown name throws, which keeps a misspelt case from passing
// without having changed anything. The reference holds only until the vector grows or shrinks.
template <typename Entry>
Entry& Named(std::vector<Entry>& entries, const std::string& name)
{
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
    if (found == entries.end()) throw std::runtime_error("no " + name);
    return *found;
}

// Returns the index the object itself carries, not its position in the list, since that is what a
// placed instance stores in its object field. An unknown name gives -1.
int32_t ObjectIndex(const GameManifest& m, const std::string& name)
{
    for (const ManifestObject& o : m.objects) {
        if (o.name == name) return o.index;
    }
    return -1;
}

// Finds the first instance of an object in a room, in list order. The result is end() when the
// room does not place the object, and callers dereference or erase it unchecked, so a case must
// name an object that the room does place. An unknown room throws in Named.
std::vector<ManifestInstance>::iterator Placed(GameManifest& m, const std::string& room, const std::string& object)
{
    std::vector<ManifestInstance>& list = Named(m.rooms, room).instances;
    const int32_t index = ObjectIndex(m, object);
    return std::find_if(list.begin(), list.end(), [&](const ManifestInstance& i) { return i.object == index; });
}

// Checks the unchanged manifest first, then applies one change at a time to a fresh copy and
// expects the first reported difference to begin with the given text.
TEST(StatedValues, TheManifestHoldsEveryStatedValueAndEachChangeIsNamed)
{
    // The cases below depend on this: with no differences at the start, whatever a changed copy
    // reports comes from its change.
    EXPECT_EQ(StatedValues_Mismatches(Stated(), StatedManifest()), std::vector<std::string>{});

    // The expected text is the start of a line, so a case may stop before the part that would be
    // long to write out, such as a full list of instances.
    const struct {
        const char* expected;
        std::function<void(GameManifest&)> change;
    } cases[] = {
        {"level exit: sprite sPortal frames is 1, stated 60", [](GameManifest& m) { Named(m.sprites, "sPortal").frames = 1; }},
        {"help pages: sprite sTelaAjuda xOrigin is 0, stated 480", [](GameManifest& m) { Named(m.sprites, "sTelaAjuda").xOrigin = 0; }},
        {"bear paws: sprite sPataDireitaPraTras height is 64, stated 125",
         [](GameManifest& m) { Named(m.sprites, "sPataDireitaPraTras").height = 64; }},
        {"title screen: background bCeu3 width is 65, stated 64", [](GameManifest& m) { Named(m.backgrounds, "bCeu3").width = 65; }},
        {"title screen: object oTitle sprite is none, stated \"sTitle\"", [](GameManifest& m) { Named(m.objects, "oTitle").sprite = -1; }},
        {"pause overlay: object oPause depth is 0, stated -1000000001", [](GameManifest& m) { Named(m.objects, "oPause").depth = 0; }},
        {"platforms: object oPlataforma parent is none, stated \"oWall\"", [](GameManifest& m) { Named(m.objects, "oPlataforma").parent = -1; }},
        {"start-up and splash rooms: object oLogo events is [Create_0], stated [Create_0,Step_0]",
         [](GameManifest& m) { Named(m.objects, "oLogo").events.pop_back(); }},
        {"start-up and splash rooms: room room_intro colour is 0, stated 12632256", [](GameManifest& m) { Named(m.rooms, "room_intro").colour = 0; }},
        {"start-up and splash rooms: room room_intro instances is [[\"oInit\",480,270],[\"oScreenResizeNoControls\",0,0],[\"oLogo\",480,241]]",
         [](GameManifest& m) { Placed(m, "room_intro", "oLogo")->y = 241; }},
        {"title screen: room room_title instances",
         [](GameManifest& m) { std::iter_swap(Placed(m, "room_title", "oTitle"), Placed(m, "room_title", "oMusica")); }},
        {"credits roll: room room_credits instance 0 of the listed ones is missing or out of order, stated [\"oTextoCreditos\",480,250]",
         [](GameManifest& m) { Placed(m, "room_credits", "oTextoCreditos")->x = 0; }},
        {"world-map camera: room room_map1 place of oCamera",
         [](GameManifest& m) {
             // Moves the first oCamera to the end of the list and shifts the ones behind it
             // forward: A, camera, B, C becomes A, B, C, camera. No instance is added, lost or
             // altered, so only the order can be reported.
             auto& list = Named(m.rooms, "room_map1").instances;
             std::rotate(Placed(m, "room_map1", "oCamera"), Placed(m, "room_map1", "oCamera") + 1, list.end());
         }},
        {"world-map decor: room room_map1 count of oNuvensMapa is 58, stated 59",
         [](GameManifest& m) { Named(m.rooms, "room_map1").instances.erase(Placed(m, "room_map1", "oNuvensMapa")); }},
        {"pause overlay: object oPause count in room_level7 is 0, stated 1",
         [](GameManifest& m) { Named(m.rooms, "room_level7").instances.erase(Placed(m, "room_level7", "oPause")); }},
        {"pause overlay: object oPause count in room_map1 is 1, stated 0",
         [](GameManifest& m) { Named(m.rooms, "room_map1").instances.push_back(ManifestInstance{ObjectIndex(m, "oPause")}); }},
        {"checkpoint: object oCheckPoint rooms placing it is 49, stated 50",
         [](GameManifest& m) { Named(m.rooms, "room_level1").instances.erase(Placed(m, "room_level1", "oCheckPoint")); }},
        {"parallax backgrounds: object oParallax in room_level12 background slot 3 y is 0, stated 400",
         [](GameManifest& m) { Named(m.rooms, "room_level12").backgrounds[3].y = 0; }},
        {"parallax backgrounds: room room_level43 background slot 4 visible is false, stated true",
         [](GameManifest& m) { Named(m.rooms, "room_level43").backgrounds[4].visible = false; }},
        {"alien boss set-up and phase timers: sprite sAlien box is [0,0,259,259], stated [15,110,245,225]",
         [](GameManifest& m) {
             // The box is left, top, right, bottom. All four sides change here, and the expected
             // line shows them together as one value.
             ManifestSprite& alien = Named(m.sprites, "sAlien");
             alien.box[0] = alien.box[1] = 0;
             alien.box[2] = alien.box[3] = 259;
         }},
        {"alien boss set-up and phase timers: sprite sAlienAtaque1 precise is false, stated true",
         [](GameManifest& m) { Named(m.sprites, "sAlienAtaque1").precise = false; }},
        {"world-map cursor: object oSelecionaFase depth is 0, stated -2", [](GameManifest& m) { Named(m.objects, "oSelecionaFase").depth = 0; }},
        {"world-map markers: room room_map1 count of oLevel7 is 2, stated 1",
         [](GameManifest& m) {
             std::vector<ManifestInstance>& list = Named(m.rooms, "room_map1").instances;
             // Copies an instance to the front of its own list. Passing insert an element of the
             // same vector is allowed, as the library has to handle that even when the storage
             // moves.
             list.insert(list.begin(), *Placed(m, "room_map1", "oLevel7"));
         }},
        {"gamepad hot-plug handler: event Other_75 objects",
         [](GameManifest& m) { Named(m.objects, "oWall").events.push_back(ManifestEvent{7, 75}); }},
        {"compiled-code link record: code table functions is 816, stated 815", [](GameManifest& m) { m.game.roomCodes = 79; }},
        {"world-map decor: object oTocha x in room_map1 is (100, ",
         [](GameManifest& m) { Placed(m, "room_map1", "oTocha")->x = 100; }},
        {"world-map decor: object oTileAnimadoFundoMapa border in room_map1 is 875 cells taken, 1 instances off them or doubled, stated 876 cells",
         [](GameManifest& m) { Placed(m, "room_map1", "oTileAnimadoFundoMapa")->y += 64; }},
        {"analytics extension: extension function 1 arguments is [], stated [\"string\",\"real\"]",
         [](GameManifest& m) { m.extension.functions[0].arguments.clear(); }},
        {"analytics extension: extension function 2 name is \"GoogleAnalytics_SendEvent\"",
         [](GameManifest& m) { std::swap(m.extension.functions[1], m.extension.functions[2]); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // A fresh copy for each case keeps one change from showing up in the next.
        GameManifest changed = StatedManifest();
        c.change(changed);
        const std::vector<std::string> found = StatedValues_Mismatches(Stated(), changed);
        // Stops the test before found[0] is read, as indexing an empty vector is undefined.
        ASSERT_FALSE(found.empty());
        // rfind with position 0 can match only at the start of the line, so this is a test for a
        // prefix.
        EXPECT_EQ(found[0].rfind(c.expected, 0), 0u) << found[0];
    }
}

// The screens, overlays, menus and story rooms: a change to one value
// each of them states is named with its topic, wherever in the list of
// differences it falls.
TEST(StatedValues, AChangeToAScreenMenuOrStoryValueIsNamed)
{
    // Has the same form as the table above, but the expected line may stand anywhere among the
    // differences, because one change can break several stated values at once.
    const struct {
        const char* expected;
        std::function<void(GameManifest&)> change;
    } cases[] = {
        {"start-up and splash rooms: room room_intro showColour is false, stated true",
         [](GameManifest& m) { Named(m.rooms, "room_intro").showColour = false; }},
        {"level screen controller: room room_level20 view 0 vborder is 250, stated 0",
         [](GameManifest& m) { Named(m.rooms, "room_level20").views[0].vborder = 250; }},
        {"screen-controller variants: room room_level3 instance 0 of the listed ones is missing or out of order, stated [\"oControl\",0,0]",
         [](GameManifest& m) { Placed(m, "room_level3", "oControl")->x = 64; }},
        {"parallax backgrounds: object oParallax rooms with background slot 1 disabled is 11, stated 10",
         [](GameManifest& m) { Named(m.rooms, "modeloFaseChefe").backgrounds[1].visible = false; }},
        {"clouds and sun rays: room room_level3 count of oNuvens is 22, stated within [23,46]",
         [](GameManifest& m) { Named(m.rooms, "room_level3").instances.erase(Placed(m, "room_level3", "oNuvens")); }},
        {"clouds and sun rays: object oNuvens y in room_level4 is 400, stated within [-64,384]",
         [](GameManifest& m) { Placed(m, "room_level4", "oNuvens")->y = 400; }},
        {"clouds and sun rays: object oRaiosDeSolAgua y in room_level22 is 255, stated one of [0,256,320,384,448]",
         [](GameManifest& m) { Placed(m, "room_level22", "oRaiosDeSolAgua")->y = 255; }},
        {"shader object: shader shUnderWater floats of uniform iGlobalTime is 0, stated 1",
         [](GameManifest& m) { Named(m.shaders, "shUnderWater").uniforms.pop_back(); }},
        {"shader object: shader shUnderWater samplers is [], stated [\"texWater\"]",
         [](GameManifest& m) { Named(m.shaders, "shUnderWater").samplers.clear(); }},
        {"intro story cut-scene: sprite sAnimacaoStory2 frames is 60, stated 30",
         [](GameManifest& m) { Named(m.sprites, "sAnimacaoStory2").frames = 60; }},
        {"map hero button: sprite sPlayerTigreAndando2 xOrigin is 0, stated 48",
         [](GameManifest& m) { Named(m.sprites, "sPlayerTigreAndando2").xOrigin = 0; }},
        {"animated liquids and splashes: sprite sLavaTopoAnimada box is [0,42,63,63], stated [0,41,63,63]",
         [](GameManifest& m) { Named(m.sprites, "sLavaTopoAnimada").box[1] = 42; }},
        {"menu machine: object oHitIdioma visible is true, stated false", [](GameManifest& m) { Named(m.objects, "oHitIdioma").visible = true; }},
        {"day/night cycle and lamp posts: room room_level25 width is 14000, stated 10000",
         [](GameManifest& m) { Named(m.rooms, "room_level25").width = 14000; }},
        {"animated liquids and splashes: object oCaldaTopoAnimada rows in room_level32 is [448], stated [448, 512]",
         [](GameManifest& m) {
             // Every such instance is moved, so that row 512 disappears and the rows shrink from
             // [448, 512] to [448]. Moving a single one could leave others on the old row.
             for (ManifestInstance& i : Named(m.rooms, "room_level32").instances)
                 if (i.object == ObjectIndex(m, "oCaldaTopoAnimada")) i.y = 448;
         }},
        {"pause menu: object oMenuPause depth is 0, stated -1000000010", [](GameManifest& m) { Named(m.objects, "oMenuPause").depth = 0; }},
        {"room music: object oMusica count in room_history_text is 1, stated 0",
         [](GameManifest& m) { Named(m.rooms, "room_history_text").instances.push_back(ManifestInstance{ObjectIndex(m, "oMusica")}); }},
        {"memory card: object oCarta events is [Alarm_0,Alarm_1,Create_0,Draw_0,Draw_64,Step_0], stated",
         [](GameManifest& m) {
             // Drops the first event of type 6, and the expected line lists the events that
             // remain. The object must have such an event, since erasing end() is undefined.
             auto& events = Named(m.objects, "oCarta").events;
             events.erase(std::find_if(events.begin(), events.end(), [](const ManifestEvent& e) { return e.type == 6; }));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        GameManifest changed = StatedManifest();
        c.change(changed);
        const std::vector<std::string> found = StatedValues_Mismatches(Stated(), changed);
        // Looks for the prefix in any line. When none has it, the failure shows the first
        // difference, or "none" if the list is empty, which tells a wrong message from a change
        // that went unnoticed.
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& line) { return line.rfind(c.expected, 0) == 0; }))
            << (found.empty() ? "none" : found[0]);
    }

    // The floats of a uniform are those the shader's text declares.
    EXPECT_EQ(StatedValues_Mismatches(R"({"shaders": [{"source": "s", "name": "shUnderWater", "uniforms": {"iResolution": 2, "iGlobalTime": 1}}]})",
                                      StatedManifest()),
              std::vector<std::string>{"s: shader shUnderWater floats of uniform iResolution is 3, stated 2"});
}

// Faults in the collation itself are thrown as ManifestError and not returned as differences. A
// misspelt key such as "frame" is refused too; if it were skipped, the value would look stated and
// never be compared.
TEST(StatedValues, ACollationThatCannotBeReadOrNamesWhatIsNotThereIsRefused)
{
    // The reason is a part of the message and may stand anywhere in it. The two border cases share
    // one reason: the first lacks the step, the second has an empty list of rows.
    const struct {
        const char* reason;
        const char* text;
    } cases[] = {
        {"not a JSON object", "["},
        {"has no source", R"({"sprites": [{"name": "sPortal", "frames": 60}]})"},
        {"no such sprite", R"({"sprites": [{"source": "s", "name": "sNothing"}]})"},
        {"\"frame\", which is not checked", R"({"sprites": [{"source": "s", "name": "sPortal", "frame": 60}]})"},
        {"no object", R"({"rooms": [{"source": "s", "name": "room_map1", "counts": {"oNothing": 1}}]})"},
        {"names the room room_x", R"({"rules": [{"source": "s", "object": "oPause", "oneIn": ["room_x"]}]})"},
        {"is not [low, high]", R"({"rules": [{"source": "s", "object": "oTocha", "room": "room_map1", "xRange": [1]}]})"},
        {"a border needs rows, columns and a step",
         R"({"rules": [{"source": "s", "object": "oTocha", "room": "room_map1", "border": {"rows": [0], "columns": [0]}}]})"},
        {"a border needs rows, columns and a step",
         R"({"rules": [{"source": "s", "object": "oTocha", "room": "room_map1", "border": {"rows": [], "columns": [0], "step": 64}}]})"},
        {"names the object oNothing", R"({"rules": [{"source": "s", "event": "Other_75", "objects": ["oNothing"]}]})"},
        {"\"script\", which is not checked", R"({"codeTable": {"source": "s", "scripts": 48, "script": 1}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            // The result is dropped because only the exception matters; reaching the next line
            // means that the text was accepted.
            StatedValues_Mismatches(c.text, StatedManifest());
            ADD_FAILURE() << "accepted";
        } catch (const ManifestError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// The collation's continuation beside the named file is read with it, and a
// fault in it is named with its file; without it the named file alone holds.
TEST(StatedValues, TheContinuationBesideTheCollationIsReadWithIt)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zb_stated_values_more_test";
    // The folder has a fixed name, so leftovers of an interrupted run are cleared first. An old
    // continuation file would make the count of one below fail.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string named = (folder / "stated_values.json").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read.
    std::ofstream(named) << R"({"sprites": [{"source": "a", "name": "sPortal", "frames": 60}]})";
    // A missing continuation is no error: the list simply has one collation.
    EXPECT_EQ(StatedValues_ReadAll(named).size(), 1u);
    EXPECT_EQ(StatedValues_Mismatches(StatedValues_ReadAll(named), StatedManifest()), std::vector<std::string>{});

    const std::string more = (folder / "stated_values_more.json").string();
    // The continuation lies in the same folder, with "_more" added to the name before the
    // extension.
    EXPECT_EQ(StatedValues_MorePath(named), more);
    // The two files state different frame counts for one sprite. The manifest has 60, so the first
    // file holds and the single difference carries the source "b" of the second.
    std::ofstream(more) << R"({"sprites": [{"source": "b", "name": "sPortal", "frames": 59}]})";
    EXPECT_EQ(StatedValues_Mismatches(StatedValues_ReadAll(named), StatedManifest()),
              std::vector<std::string>{"b: sprite sPortal frames is 60, stated 59"});

    // Opening the file again replaces its content. The entry now lacks a source, which is a fault
    // of the collation and so throws.
    std::ofstream(more) << R"({"sprites": [{"name": "sPortal"}]})";
    try {
        // Reading and comparing are both inside the try, so the test does not depend on which of
        // them finds the fault.
        StatedValues_Mismatches(StatedValues_ReadAll(named), StatedManifest());
        ADD_FAILURE() << "accepted";
    } catch (const ManifestError& e) {
        // The message has to begin with the continuation's path, which tells a reader which of the
        // two files to correct.
        EXPECT_EQ(std::string(e.what()).rfind(more + ": ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("has no source"), std::string::npos) << e.what();
    }
    std::filesystem::remove_all(folder);
}

// The build's own command: a manifest that differs from a stated value
// stops it with the difference named, and nothing is written.
TEST(StatedValues, TheGeneratorWritesNothingFromAManifestThatDiffers)
{
    // A different folder from the test above, so the two cannot remove each other's files when
    // they run side by side.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zb_stated_values_test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ifstream in(ZB_GAME_MANIFEST);
    // Stream buffer iterators keep the whitespace, which the exact search below needs. The extra
    // parentheses round the first argument stop the line from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Matched as literal text, so the spacing and the order of the keys in the manifest count.
    const std::string portal = R"("name": "sPortal", "width": 64, "height": 64, "frames": 60)";
    const size_t at = text.find(portal);
    // If the manifest's text is laid out differently, the test stops here instead of running the
    // generator on an unchanged copy.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, portal.size(), R"("name": "sPortal", "width": 64, "height": 64, "frames": 59)");
    // Written and closed within this statement, so the generator started below sees the complete
    // file.
    std::ofstream(folder / "manifest.json") << text;

    // The arguments are the manifest, the stated values, the font, then the two files to write.
    // Error output is joined to standard output because popen reads only the latter.
    const std::string command = std::string(ZB_GENERATE_GAMEDATA) + " " + (folder / "manifest.json").string() + " " +
                                ZB_GAME_STATED_VALUES + " " + ZB_GAME_FONT_FILE + " " + (folder / "data.win").string() + " " +
                                (folder / "game_assets.h").string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    // The size only limits one read: a longer line arrives in pieces that are joined in output.
    // The loop runs to the end of the stream, so the generator can finish writing before pclose
    // waits for it.
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    EXPECT_NE(status, 0) << output;
    // A failing status alone would also come from a command that could not start, so the named
    // difference shows that the generator stopped for the right reason.
    EXPECT_NE(output.find("level exit: sprite sPortal frames is 59, stated 60"), std::string::npos) << output;
    // The folder was emptied at the start, so either file could only come from this run.
    EXPECT_FALSE(std::filesystem::exists(folder / "data.win"));
    EXPECT_FALSE(std::filesystem::exists(folder / "game_assets.h"));
    std::filesystem::remove_all(folder);
}

}  // namespace
