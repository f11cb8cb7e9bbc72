/*
 * Turns the JSON manifest of the game into a checked GameManifest, throwing ManifestError at the
 * first entry that breaks a rule. Manifest_Load reads a file and hands its text to Manifest_Parse,
 * which works in an order set by the references: sprites and backgrounds come before the objects
 * and rooms that name them. Small readers fetch one member each, ReadKind runs them over a whole
 * list, and NameIndex with Reference turns names into list indexes. A room's character grid is
 * expanded by ReadLayout through the legend, after the room's listed instances. The last step
 * compares the list sizes with the code table, so the table and the lists can't drift apart.
 */
#include "tools/gamedata_generator/manifest.h"

#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "tools/gamedata_generator/map_tiles.h"
#include "tools/gamedata_generator/json_member.h"

namespace {

using JsonPtr = std::unique_ptr<json_object, decltype(&json_object_put)>;

// The position is the event's type number, 0 (Create) to 14 (PreCreate), so an entry can't be
// moved or inserted without renaming the types after it. The array's size is also the upper limit
// Manifest_Parse puts on event types.
constexpr const char* kEventKinds[] = {"Create",     "Destroy",    "Alarm",   "Step",    "Collision",
                                       "Keyboard",   "Mouse",      "Other",   "Draw",    "KeyPress",
                                       "KeyRelease", "Trigger",    "CleanUp", "Gesture", "PreCreate"};

// Because it doesn't return, callers go on to use a value right after the check without an else
// branch. The text reads "where: what", for instance "sprites sHero: has a size outside 1..2048".
[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw ManifestError(where + ": " + what); }

// The base of the typed readers. The pointer returned still belongs to the parsed tree, so callers
// neither free it nor keep it after Manifest_Parse ends.
json_object* Required(json_object* object, const char* key, json_type type, const std::string& where)
{
    json_object* value = JsonMember(object, key);
    if (value == nullptr) Fail(where, std::string("\"") + key + "\" is missing");
    // A whole number is accepted where a double is wanted, since JSON writers drop the fraction:
    // an xscale of 2 passes like 2.0. The reverse isn't allowed, so a width of 2.0 is refused.
    if (!json_object_is_type(value, type) && !(type == json_type_double && json_object_is_type(value, json_type_int))) {
        Fail(where, std::string("\"") + key + "\" has the wrong type");
    }
    return value;
}

// Reads the number as 64 bits and checks the range itself, because json_object_get_int would clamp
// 3000000000 to INT32_MAX without a word.
int32_t Int(json_object* object, const char* key, const std::string& where)
{
    json_object* value = Required(object, key, json_type_int, where);
    const int64_t v = json_object_get_int64(value);
    if (v < INT32_MIN || v > INT32_MAX) Fail(where, std::string("\"") + key + "\" is out of range");
    return static_cast<int32_t>(v);
}

// The fallback stands in for a missing member; one that is present but has the wrong type or range
// still fails in Int. BoolOr and DoubleOr follow the same rule.
int32_t IntOr(json_object* object, const char* key, int32_t fallback, const std::string& where)
{
    return JsonMember(object, key) == nullptr ? fallback : Int(object, key, where);
}

// Takes a JSON true or false; 0, 1 or "true" end in an error, although json-c could convert them.
bool BoolOr(json_object* object, const char* key, bool fallback, const std::string& where)
{
    if (JsonMember(object, key) == nullptr) return fallback;
    return json_object_get_boolean(Required(object, key, json_type_boolean, where));
}

double DoubleOr(json_object* object, const char* key, double fallback, const std::string& where)
{
    if (JsonMember(object, key) == nullptr) return fallback;
    return json_object_get_double(Required(object, key, json_type_double, where));
}

// Opaque (255) when the member is absent. The range check comes before the cast, so 256 is an
// error and doesn't wrap to 0.
uint8_t Alpha(json_object* object, const std::string& where)
{
    const int32_t alpha = IntOr(object, "alpha", 255, where);
    if (alpha < 1 || alpha > 255) Fail(where, "has an alpha outside 1..255");
    return static_cast<uint8_t>(alpha);
}

std::string Text(json_object* object, const char* key, const std::string& where)
{
    return json_object_get_string(Required(object, key, json_type_string, where));
}

// A missing list gives an empty result, so optional lists need no test at the call; List is the
// reader for those that must be there. One item that isn't text refuses the whole list.
std::vector<std::string> Texts(json_object* object, const char* key, const std::string& where)
{
    std::vector<std::string> texts;
    json_object* list = JsonMember(object, key);
    if (list == nullptr) return texts;
    if (!json_object_is_type(list, json_type_array)) Fail(where, std::string("\"") + key + "\" is not a list");
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* item = json_object_array_get_idx(list, i);
        if (!json_object_is_type(item, json_type_string)) Fail(where, std::string("\"") + key + "\" holds a non-text");
        texts.emplace_back(json_object_get_string(item));
    }
    return texts;
}

json_object* List(json_object* object, const char* key, const std::string& where)
{
    return Required(object, key, json_type_array, where);
}

// Reads the common fields and checks that the entry stands at its index.
template <typename Entry>
Entry ReadEntry(json_object* item, size_t position, const std::string& kind)
{
    Entry entry;
    // Errors name the entry by its position here, because its name hasn't been read yet. ReadKind
    // switches to the name once this function returns.
    const std::string where = kind + " " + std::to_string(position);
    if (!json_object_is_type(item, json_type_object)) Fail(where, "not an object");
    entry.index = Int(item, "index", where);
    // Index and position must agree because later code uses indexes directly as vector subscripts:
    // the parent walk and the table of object names in Manifest_Parse rely on it. An entry
    // inserted mid-list therefore needs the indexes after it renumbered.
    if (entry.index != static_cast<int32_t>(position)) {
        Fail(where, "stands at position " + std::to_string(position) + " but says index " + std::to_string(entry.index));
    }
    entry.name = Text(item, "name", where);
    if (entry.name.empty()) Fail(where, "has an empty name");
    return entry;
}

// Index by name of one kind; duplicate names are refused.
template <typename Entry>
std::unordered_map<std::string, int32_t> NameIndex(const std::vector<Entry>& entries, const std::string& kind)
{
    std::unordered_map<std::string, int32_t> index;
    for (const Entry& entry : entries) {
        // emplace leaves the first entry in place and reports false for a second one of the same
        // name, which would otherwise be unreachable by name.
        if (!index.emplace(entry.name, entry.index).second) Fail(kind, "the name " + entry.name + " is used twice");
    }
    return index;
}

// A reference by name: null (or absent) is -1, an unknown name an error.
int32_t Reference(json_object* object, const char* key, const std::unordered_map<std::string, int32_t>& names,
                  const std::string& where)
{
    json_object* value = JsonMember(object, key);
    // json-c represents a JSON null as a null pointer, so the first test covers it. The result -1
    // means "none"; callers that need a target, such as the placed instances, must test for it.
    if (value == nullptr || json_object_is_type(value, json_type_null)) return -1;
    if (!json_object_is_type(value, json_type_string)) Fail(where, std::string("\"") + key + "\" is not a name");
    const auto found = names.find(json_object_get_string(value));
    if (found == names.end()) Fail(where, std::string("\"") + key + "\" names " + json_object_get_string(value) + ", which does not exist");
    return found->second;
}

// Reads one list of the manifest in file order. The common fields are checked first, then readRest
// fills in what is special to the kind, given the JSON item, the entry and a label such as "rooms
// room_level1" for its errors. The key doubles as the kind in messages. An entry joins the result
// after readRest returns.
template <typename Entry, typename ReadRest>
std::vector<Entry> ReadKind(json_object* root, const char* key, ReadRest readRest)
{
    std::vector<Entry> entries;
    json_object* list = List(root, key, "the manifest");
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* item = json_object_array_get_idx(list, i);
        Entry entry = ReadEntry<Entry>(item, i, key);
        readRest(item, entry, std::string(key) + " " + entry.name);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Fills in the game's header and the code table's sizes. Those sizes are compared with the real
// lists at the end of Manifest_Parse, when the lists have been read.
void ReadGame(json_object* root, ManifestGame& game)
{
    const std::string where = "game";
    json_object* object = Required(root, "game", json_type_object, "the manifest");
    game.name = Text(object, "name", where);
    game.bytecodeVersion = Int(object, "bytecodeVersion", where);
    game.majorVersion = Int(object, "majorVersion", where);
    game.windowWidth = Int(object, "windowWidth", where);
    game.windowHeight = Int(object, "windowHeight", where);
    json_object* constants = List(object, "constants", where);
    for (size_t i = 0; i < json_object_array_length(constants); ++i) {
        json_object* pair = json_object_array_get_idx(constants, i);
        if (!json_object_is_type(pair, json_type_array) || json_object_array_length(pair) != 2) {
            Fail(where, "a constant is not a [name, value] pair");
        }
        game.constants.emplace_back(json_object_get_string(json_object_array_get_idx(pair, 0)),
                                    json_object_get_string(json_object_array_get_idx(pair, 1)));
    }
    json_object* table = Required(object, "codeTable", json_type_object, where);
    game.scriptCodes = Int(table, "scripts", "code table");
    game.objectEventCodes = Int(table, "objectEvents", "code table");
    game.roomCodes = Int(table, "rooms", "code table");
    game.firstRoomCode = Int(table, "firstRoomCode", "code table");
    // Codes are numbered from 0 with scripts first, then object events, then rooms. With 10
    // scripts and 20 object events, the first room code must be 30.
    if (game.firstRoomCode != game.scriptCodes + game.objectEventCodes) {
        Fail("code table", "the rooms' codes must follow the scripts' and the object events'");
    }
}

// Turns a room's layout grid into its instances and tiles. Every row is as
// wide as the room in cells (its width / 64, rounded up), and there are as
// many rows as the room is high in cells.
constexpr size_t kLayoutTileCells = 4;

// Appends to the room's instances and tiles, so what the manifest lists by hand stays in front.
// The room's width and height must be set before the call, as the grid is measured against them.
void ReadLayout(json_object* layout, const std::unordered_map<std::string, int32_t>& objects,
                const std::unordered_map<std::string, int32_t>& backgrounds, ManifestRoom& r, const std::string& where)
{
    const int32_t tileBackground = Reference(layout, "tiles", backgrounds, where);
    if (tileBackground < 0) Fail(where, "has a layout without its tile background");
    const std::vector<std::string> rows = Texts(layout, "grid", where);
    // Adding a cell less one before dividing rounds up: with cells of 64, a width of 1000 gives
    // 1063 / 64 = 16 columns, the last of them partly outside the room.
    const size_t columns = static_cast<size_t>((r.width + kLayoutCell - 1) / kLayoutCell);
    const size_t height = static_cast<size_t>((r.height + kLayoutCell - 1) / kLayoutCell);
    if (rows.size() != height) {
        Fail(where, "has a layout of " + std::to_string(rows.size()) + " rows for " + std::to_string(height) + " cells of height");
    }
    const size_t before = r.instances.size();
    const auto& legend = Manifest_LayoutLegend();
    for (size_t y = 0; y < rows.size(); ++y) {
        // Checked before the row is walked, since the loop below indexes the row up to columns.
        if (rows[y].size() != columns) {
            Fail(where, "layout row " + std::to_string(y) + " is " + std::to_string(rows[y].size()) + " cells wide, not " +
                            std::to_string(columns));
        }
        // The step is missing from the loop head because it varies: one cell for a blank, the
        // length of the run for a symbol.
        for (size_t x = 0; x < columns;) {
            const char c = rows[y][x];
            if (c == ' ' || c == '.') {
                ++x;
                continue;
            }
            // Takes the first legend entry with this character. An unknown one stops the parse, so
            // a typing slip in a grid doesn't turn into a silent gap.
            const auto symbol = std::find_if(legend.begin(), legend.end(), [c](const LayoutSymbol& l) { return l.symbol == c; });
            if (symbol == legend.end()) Fail(where, std::string("layout row ") + std::to_string(y) + " holds '" + c + "', no symbol");
            // A run of walls or platforms is one instance stretched along it,
            // drawn with tiles of up to four cells, so that long levels stay small.
            size_t run = 1;
            // Symbols without tiles keep a run of 1, so three coins in a row are three instances,
            // while "###" becomes one wall with an xscale of 3. Runs don't join across rows.
            if (symbol->tile) {
                while (x + run < columns && rows[y][x + run] == c) ++run;
            }
            // One cell can place up to three instances at the same spot, in this order. 'M' gives
            // the animated water, then the oWater body, then the marine enemy; '#' gives just the
            // wall, as its other names are null.
            for (const char* name : {symbol->object, symbol->marker, symbol->dweller}) {
                if (name == nullptr) continue;
                const auto object = objects.find(name);
                // The legend is fixed in code but the objects come from the manifest, so a name
                // can be absent there. This shows up once a grid uses the symbol.
                if (object == objects.end()) Fail(where, std::string("layout symbol '") + c + "' names no object");
                ManifestInstance instance;
                instance.object = object->second;
                instance.x = static_cast<int32_t>(x) * kLayoutCell;
                instance.y = static_cast<int32_t>(y) * kLayoutCell;
                instance.xscale = static_cast<float>(run);
                r.instances.push_back(instance);
            }
            if (symbol->tile) {
                // Cuts the run into pieces of four cells and a rest: a run of 10 gives tiles of 4,
                // 4 and 2 cells, starting 0, 4 and 8 cells in and 256, 256 and 128 pixels wide.
                // The single stretched instance above still covers the whole run.
                for (size_t t = 0; t < run; t += kLayoutTileCells) {
                    const auto cells = static_cast<int32_t>(std::min(kLayoutTileCells, run - t));
                    r.tiles.push_back(ManifestTile{static_cast<int32_t>(x + t) * kLayoutCell, static_cast<int32_t>(y) * kLayoutCell,
                                                   cells * kLayoutCell, tileBackground});
                }
            }
            x += run;
        }
    }
    // Together with the append order, this count marks the layout's instances as the last ones in
    // the list at this point.
    r.layoutInstances = r.instances.size() - before;
    r.layoutGrid = rows;
}

}  // namespace

// Any number outside the table, negative ones included, gives "Unknown", so it can be used on
// unchecked values in messages.
const char* Manifest_EventKindName(int32_t type)
{
    return type >= 0 && type < static_cast<int32_t>(std::size(kEventKinds)) ? kEventKinds[type] : "Unknown";
}

// The values are the symbol, its object, whether runs merge and get tiles, a second object for the
// same cell and, for some, a third. The table is built on the first call and shared by reference
// afterwards. Blank and '.' are missing because ReadLayout skips them before looking here. A new
// symbol needs a character not yet taken, as the first match wins.
const std::vector<LayoutSymbol>& Manifest_LayoutLegend()
{
    static const std::vector<LayoutSymbol> legend = {
        {'#', "oWall", true, nullptr},                       // wall and ground
        {'=', "oPlataforma", true, nullptr},                 // one-way platform
        {'>', "oPlataformaMovelHorizontal", false, nullptr},  // moving platform, draws its own visual
        {'H', "oLadder", false, nullptr},
        // Liquids: the animated picture and the body the hero swims in or dies in.
        {'~', "oAguaTopoAnimada", false, "oWater"},  // liquid surface
        {'w', "oAguaBaixoAnimada", false, "oWater"},  // liquid below the surface
        {'^', "oLavaTopoAnimada", false, "oLava"},
        {'v', "oLavaBaixoAnimada", false, "oLava"},
        {'x', "oCaldaTopoAnimada", false, nullptr},  // syrup
        {'X', "oCaldaBaixoAnimada", false, nullptr},
        {'W', "oWater", false, nullptr},  // a body of water without its animated picture
        {'o', "oMoeda", false, nullptr},
        {'1', "oMoedaEspecialPrimeira", false, nullptr},
        {'2', "oMoedaEspecialSegunda", false, nullptr},
        {'3', "oMoedaEspecialTerceira", false, nullptr},
        {'K', "oCheckPoint", false, nullptr},
        {'E', "oPortal", false, nullptr},  // the level's exit
        {'e', "oInimigoComum", false, nullptr},
        {'s', "oInimigoEsperto", false, nullptr},
        {'c', "oInimigoPersegue", false, nullptr},
        {'m', "oInimigoMarinhoComum", false, nullptr},
        // The marine kinds in a water cell below the surface: they hurt from every side and cannot be stomped.
        {'M', "oAguaBaixoAnimada", false, "oWater", "oInimigoMarinhoComum"},
        {'S', "oAguaBaixoAnimada", false, "oWater", "oInimigoMarinhoEsperto"},
        {'C', "oAguaBaixoAnimada", false, "oWater", "oInimigoMarinhoPersegue"},
        // The same in a body of water without its animated picture ('W').
        {'Y', "oInimigoMarinhoComum", false, "oWater"},
        {'Q', "oInimigoMarinhoEsperto", false, "oWater"},
        {'J', "oInimigoMarinhoPersegue", false, "oWater"},
        {'P', "oPowerUp", false, nullptr},
        {'T', "oPowerUp2", false, nullptr},
        {'B', "oPowerUp3", false, nullptr},
        {'U', "oPowerUp4", false, nullptr},
        {'L', "oPoste", false, nullptr},  // lamp posts
        {'l', "oPoste2", false, nullptr},
        {'@', "oPlayer", false, nullptr},
    };
    return legend;
}

// Builds the whole manifest or throws; no partly filled result reaches the caller. The order of
// the steps matters, because name lookups need the lists they point into to be complete.
GameManifest Manifest_Parse(const std::string& text)
{
    json_tokener* tokener = json_tokener_new();
    // The length counts the closing NUL that c_str guarantees, which tells the tokener that the
    // text ends there and no further piece will follow.
    json_object* parsed = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size() + 1));
    // Error and offset live in the tokener, so they are copied out before it is freed. The parsed
    // tree has its own ownership and outlives it.
    const json_tokener_error error = json_tokener_get_error(tokener);
    const size_t offset = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    // From here on the tree is released on every way out, including the many throws below. The raw
    // pointers used in the rest of the function borrow from it.
    JsonPtr root(parsed, json_object_put);
    if (parsed == nullptr || error != json_tokener_success) {
        throw ManifestError("the manifest is not JSON (" + std::string(json_tokener_error_desc(error)) + " near byte " +
                            std::to_string(offset) + ")");
    }
    if (!json_object_is_type(parsed, json_type_object)) throw ManifestError("the manifest is not a JSON object");

    GameManifest m;
    ReadGame(parsed, m.game);
    m.sprites = ReadKind<ManifestSprite>(parsed, "sprites", [](json_object* item, ManifestSprite& s, const std::string& where) {
        s.width = Int(item, "width", where);
        s.height = Int(item, "height", where);
        s.frames = Int(item, "frames", where);
        s.xOrigin = Int(item, "xOrigin", where);
        s.yOrigin = Int(item, "yOrigin", where);
        if (JsonMember(item, "label") != nullptr) s.label = Text(item, "label", where);
        if (s.width < 1 || s.height < 1 || s.width > 2048 || s.height > 2048) Fail(where, "has a size outside 1..2048");
        if (s.frames < 1 || s.frames > 512) Fail(where, "has a frame count outside 1..512");
        // Without a "box", the last two numbers are the sprite's last column and row, counted from
        // 0: a 32 by 48 sprite gets 31 and 47. The size check above keeps them from going
        // negative. A "box" member replaces all four numbers.
        s.box[2] = s.width - 1;
        s.box[3] = s.height - 1;
        if (json_object* box = JsonMember(item, "box"); box != nullptr) {
            if (!json_object_is_type(box, json_type_array) || json_object_array_length(box) != 4) Fail(where, "has a box that is not four numbers");
            for (size_t i = 0; i < 4; ++i) s.box[i] = json_object_get_int(json_object_array_get_idx(box, i));
        }
        s.precise = BoolOr(item, "precise", false, where);
        s.alpha = Alpha(item, where);
    });
    m.backgrounds = ReadKind<ManifestBackground>(parsed, "backgrounds", [](json_object* item, ManifestBackground& b, const std::string& where) {
        b.width = Int(item, "width", where);
        b.height = Int(item, "height", where);
        if (b.width < 1 || b.height < 1 || b.width > 2048 || b.height > 2048) Fail(where, "has a size outside 1..2048");
        b.alpha = Alpha(item, where);
    });
    m.fonts = ReadKind<ManifestFont>(parsed, "fonts", [](json_object* item, ManifestFont& f, const std::string& where) {
        f.size = Int(item, "size", where);
        f.first = Int(item, "first", where);
        f.last = Int(item, "last", where);
    });
    m.sounds = ReadKind<ManifestSound>(parsed, "sounds", [](json_object* item, ManifestSound& s, const std::string& where) {
        s.music = BoolOr(item, "music", false, where);
        s.embedded = BoolOr(item, "embedded", false, where);
    });
    m.shaders = ReadKind<ManifestShader>(parsed, "shaders", [](json_object* item, ManifestShader& s, const std::string& where) {
        s.uniforms = Texts(item, "uniforms", where);
        s.samplers = Texts(item, "samplers", where);
    });
    // Scripts have nothing beyond index and name, so the callback is empty; ReadEntry has done the
    // work.
    m.scripts = ReadKind<ManifestEntry>(parsed, "scripts", [](json_object*, ManifestEntry&, const std::string&) {});
    json_object* extension = Required(parsed, "extension", json_type_object, "the manifest");
    m.extension.name = Text(extension, "name", "extension");
    json_object* functions = List(extension, "functions", "extension");
    for (size_t i = 0; i < json_object_array_length(functions); ++i) {
        json_object* item = json_object_array_get_idx(functions, i);
        // Functions have no index member and are counted from 1 in messages, unlike the entries of
        // ReadKind, which count from 0.
        const std::string where = "extension function " + std::to_string(i + 1);
        ManifestFunction function{Text(item, "name", where), Texts(item, "arguments", where)};
        for (const std::string& kind : function.arguments) {
            if (kind != "string" && kind != "real") Fail(where, "has an argument of kind " + kind + ", not string or real");
        }
        m.extension.functions.push_back(std::move(function));
    }

    // A manifest without game code lists no variables.
    if (json_object* variables = JsonMember(parsed, "variables"); variables != nullptr) {
        if (!json_object_is_type(variables, json_type_object)) Fail("the manifest", "\"variables\" has the wrong type");
        m.variables.globals = Texts(variables, "globals", "variables");
        m.variables.instances = Texts(variables, "instances", "variables");
    }
    for (const auto* kind : {&m.variables.globals, &m.variables.instances}) {
        // Sorting brings equal names together for adjacent_find. It works on a copy, so the
        // manifest keeps its own order. The two kinds are checked apart: a global and an instance
        // variable may share a name.
        std::vector<std::string> sorted = *kind;
        std::sort(sorted.begin(), sorted.end());
        if (const auto twice = std::adjacent_find(sorted.begin(), sorted.end()); twice != sorted.end()) {
            Fail("variables", "name " + *twice + " twice in one kind");
        }
        for (const std::string& name : *kind) {
            // Letters, digits and underscores, not starting with a digit: "hp2" passes, "2hp" and
            // "hp-max" don't. The test for an empty name must come first, as name[0] is read next.
            const bool identifier = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
                                    std::all_of(name.begin(), name.end(), [](char c) {
                                        // The cast matters: char may be signed, and passing a
                                        // negative value to isalnum is undefined behaviour. Bytes
                                        // of UTF-8 letters would be such values.
                                        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                                    });
            if (!identifier) Fail("variables", "\"" + name + "\" is not a plain name");
        }
    }

    const auto sprites = NameIndex(m.sprites, "sprites");
    // The results of these calls are dropped; they are made for the refusal of duplicate names.
    NameIndex(m.backgrounds, "backgrounds");
    NameIndex(m.fonts, "fonts");
    NameIndex(m.sounds, "sounds");
    NameIndex(m.shaders, "shaders");
    NameIndex(m.scripts, "scripts");

    // Objects first by name, then their references (a parent may come later).
    json_object* objectList = List(parsed, "objects", "the manifest");
    // The first pass reads just index and name, so that the name index is complete before any
    // parent is looked up. The second pass below fills in the rest.
    m.objects = ReadKind<ManifestObject>(parsed, "objects", [](json_object*, ManifestObject&, const std::string&) {});
    const auto objects = NameIndex(m.objects, "objects");
    for (ManifestObject& o : m.objects) {
        // The object's index finds its JSON item again, which holds because ReadEntry has matched
        // index and position.
        json_object* item = json_object_array_get_idx(objectList, static_cast<size_t>(o.index));
        const std::string where = "object " + o.name;
        o.sprite = Reference(item, "sprite", sprites, where);
        o.mask = Reference(item, "mask", sprites, where);
        o.parent = Reference(item, "parent", objects, where);
        o.depth = Int(item, "depth", where);
        o.visible = BoolOr(item, "visible", true, where);
        o.solid = BoolOr(item, "solid", false, where);
        o.persistent = BoolOr(item, "persistent", false, where);
        json_object* events = List(item, "events", where);
        for (size_t i = 0; i < json_object_array_length(events); ++i) {
            json_object* pair = json_object_array_get_idx(events, i);
            if (!json_object_is_type(pair, json_type_array) || json_object_array_length(pair) != 2) {
                Fail(where, "an event is not a [type, number] pair");
            }
            ManifestEvent event{json_object_get_int(json_object_array_get_idx(pair, 0)),
                                json_object_get_int(json_object_array_get_idx(pair, 1))};
            // Keeps the type within kEventKinds. The number has no upper limit here, as its
            // meaning depends on the type.
            if (event.type < 0 || event.type >= static_cast<int32_t>(std::size(kEventKinds)) || event.number < 0) {
                Fail(where, "has an event of an unknown kind");
            }
            o.events.push_back(event);
        }
        const auto before = [](const ManifestEvent& a, const ManifestEvent& b) {
            return a.type != b.type ? a.type < b.type : a.number < b.number;
        };
        // Orders by type, then number, so [3, 0], [0, 0], [3, 1] is stored as [0, 0], [3, 0], [3,
        // 1]. The duplicate check after it needs this order, since adjacent_find compares
        // neighbours.
        std::sort(o.events.begin(), o.events.end(), before);
        if (std::adjacent_find(o.events.begin(), o.events.end(), [](const ManifestEvent& a, const ManifestEvent& b) {
                return a.type == b.type && a.number == b.number;
            }) != o.events.end()) {
            Fail(where, "lists an event twice");
        }
    }
    // A parent chain must end: the runner looks events up through it.
    for (const ManifestObject& o : m.objects) {
        int32_t at = o.parent;
        // A chain without a loop has fewer steps than there are objects, so a count beyond their
        // number proves a loop. An object that is its own parent in a list of one is caught at
        // step 2. The subscript is within range because Reference returned either -1 or an
        // existing index.
        for (size_t steps = 0; at >= 0; ++steps) {
            if (steps > m.objects.size()) Fail("object " + o.name, "its parents form a loop");
            at = m.objects[static_cast<size_t>(at)].parent;
        }
    }

    const auto backgrounds = NameIndex(m.backgrounds, "backgrounds");
    // Rooms come last of the lists, since their callback looks up objects and backgrounds by name
    // and so needs both indexes finished.
    m.rooms = ReadKind<ManifestRoom>(parsed, "rooms", [&](json_object* item, ManifestRoom& r, const std::string& where) {
        r.width = Int(item, "width", where);
        r.height = Int(item, "height", where);
        r.speed = Int(item, "speed", where);
        // Read as a signed number before the cast, so a value above INT32_MAX is refused by Int.
        r.colour = static_cast<uint32_t>(IntOr(item, "colour", 0, where));
        r.showColour = BoolOr(item, "showColour", false, where);
        json_object* views = List(item, "views", where);
        if (json_object_array_length(views) > 8) Fail(where, "has more than eight views");
        for (size_t i = 0; i < json_object_array_length(views); ++i) {
            json_object* v = json_object_array_get_idx(views, i);
            ManifestView view;
            view.visible = BoolOr(v, "visible", false, where);
            view.x = Int(v, "x", where);
            view.y = Int(v, "y", where);
            view.width = Int(v, "width", where);
            view.height = Int(v, "height", where);
            view.portX = Int(v, "portX", where);
            view.portY = Int(v, "portY", where);
            view.portWidth = Int(v, "portWidth", where);
            view.portHeight = Int(v, "portHeight", where);
            view.hborder = IntOr(v, "hborder", 32, where);
            view.vborder = IntOr(v, "vborder", 32, where);
            // May stay -1, for a view that follows no object.
            view.follow = Reference(v, "follow", objects, where);
            r.views.push_back(view);
        }
        if (json_object* slots = JsonMember(item, "backgrounds"); slots != nullptr) {
            for (size_t i = 0; i < json_object_array_length(slots); ++i) {
                json_object* b = json_object_array_get_idx(slots, i);
                ManifestRoomBackground slot;
                slot.slot = Int(b, "slot", where);
                if (slot.slot < 0 || slot.slot > 7) Fail(where, "has a background slot outside 0..7");
                slot.background = Reference(b, "background", backgrounds, where);
                slot.visible = BoolOr(b, "visible", false, where);
                slot.foreground = BoolOr(b, "foreground", false, where);
                slot.x = IntOr(b, "x", 0, where);
                slot.y = IntOr(b, "y", 0, where);
                // Tiling is on unless the manifest turns it off, while visible and foreground are
                // off unless it turns them on.
                slot.htiled = BoolOr(b, "htiled", true, where);
                slot.vtiled = BoolOr(b, "vtiled", true, where);
                r.backgrounds.push_back(slot);
            }
        }
        json_object* instances = List(item, "instances", where);
        for (size_t i = 0; i < json_object_array_length(instances); ++i) {
            json_object* p = json_object_array_get_idx(instances, i);
            ManifestInstance instance;
            instance.object = Reference(p, "object", objects, where);
            // Reference lets a missing or null name through as -1, which is fine for a view or a
            // parent but would leave an instance with nothing to create.
            if (instance.object < 0) Fail(where, "places an instance of no object");
            instance.x = Int(p, "x", where);
            instance.y = Int(p, "y", where);
            instance.xscale = static_cast<float>(DoubleOr(p, "xscale", 1.0, where));
            instance.yscale = static_cast<float>(DoubleOr(p, "yscale", 1.0, where));
            r.instances.push_back(instance);
        }
        // Runs after the listed instances, so that the layout's own ones form the end of the list,
        // and before the map tiles, which are handed the room with its layout already expanded.
        if (json_object* layout = JsonMember(item, "layout"); layout != nullptr) ReadLayout(layout, objects, backgrounds, r, where);
        r.mapTiles = Reference(item, "mapTiles", backgrounds, where);
        if (r.mapTiles >= 0) {
            // Object names by index, the reverse of the objects lookup, so that an instance's
            // object number can be turned back into a name. It is built for a room that names
            // "mapTiles"; others skip the step.
            std::vector<std::string> names(m.objects.size());
            for (const ManifestObject& o : m.objects) names[static_cast<size_t>(o.index)] = o.name;
            MapTiles_Place(r, names, r.mapTiles);
        }
    });
    NameIndex(m.rooms, "rooms");

    // Scripts and rooms must match the table exactly, because a wrong count would shift the codes
    // that follow. The object events below may be fewer than the table holds, but not more.
    if (static_cast<int32_t>(m.scripts.size()) != m.game.scriptCodes) {
        Fail("code table", "holds " + std::to_string(m.game.scriptCodes) + " scripts but the manifest lists " +
                               std::to_string(m.scripts.size()));
    }
    if (static_cast<int32_t>(m.rooms.size()) != m.game.roomCodes) {
        Fail("code table", "holds " + std::to_string(m.game.roomCodes) + " room codes but the manifest lists " +
                               std::to_string(m.rooms.size()) + " rooms");
    }
    // Counts what the objects list themselves; an event inherited from a parent isn't counted
    // again for the child.
    size_t events = 0;
    for (const ManifestObject& o : m.objects) events += o.events.size();
    if (events > static_cast<size_t>(m.game.objectEventCodes)) {
        Fail("code table", "the objects list " + std::to_string(events) + " events, more than the table's " +
                               std::to_string(m.game.objectEventCodes));
    }
    return m;
}

// Opens in binary mode so that the bytes arrive unchanged and the byte offset in a JSON error fits
// the file. An empty file gives an empty text, which Manifest_Parse refuses as not being JSON.
GameManifest Manifest_Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ManifestError("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    return Manifest_Parse(text.str());
}
