#pragma once
// The stand-in game data's manifest (gamedata/manifest.json): every asset of
// the game in index order with its properties. Which of them the game's
// description fixes is collated apart (stated_values.h). References between assets (an object's
// sprite and parent, a room's instances) are by name and are resolved to
// indices on reading, so a misspelt name is an error and never a silent -1.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class ManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ManifestEntry {
    int32_t index = 0;
    std::string name;
};

struct ManifestSprite : ManifestEntry {
    int32_t width = 1, height = 1;
    int32_t frames = 1;
    int32_t xOrigin = 0, yOrigin = 0;
    // The collision box (left, top, right, bottom); the whole frame unless given.
    int32_t box[4] = {0, 0, 0, 0};
    bool precise = false;
    // The placeholder's opacity, 255 opaque: overlays, glows, rays and
    // weather are translucent so that what lies behind them shows.
    uint8_t alpha = 255;
    // The words the picture shows (UTF-8; empty: none), drawn into every frame.
    std::string label;
};

struct ManifestBackground : ManifestEntry {
    int32_t width = 1, height = 1;
    uint8_t alpha = 255;
};

struct ManifestFont : ManifestEntry {
    int32_t size = 12;
    int32_t first = 32, last = 255;
};

struct ManifestSound : ManifestEntry {
    bool music = false;
    bool embedded = false;
};

struct ManifestShader : ManifestEntry {
    std::vector<std::string> uniforms;
    std::vector<std::string> samplers;
};

// The game's variables in one id sequence: the globals from id 0, then the
// instance variables. A name is unique within its kind; a global and an
// instance variable may share one.
struct ManifestVariables {
    std::vector<std::string> globals;
    std::vector<std::string> instances;
};
struct ManifestEvent {
    int32_t type = 0;
    int32_t number = 0;
};

struct ManifestObject : ManifestEntry {
    int32_t sprite = -1;
    int32_t mask = -1;
    int32_t depth = 0;
    int32_t parent = -1;
    bool visible = true;
    bool solid = false;
    bool persistent = false;
    std::vector<ManifestEvent> events;  // sorted by type, then number
};

struct ManifestView {
    bool visible = false;
    int32_t x = 0, y = 0, width = 960, height = 540;
    int32_t portX = 0, portY = 0, portWidth = 960, portHeight = 540;
    int32_t hborder = 32, vborder = 32;
    int32_t follow = -1;
};

struct ManifestRoomBackground {
    int32_t slot = 0;
    int32_t background = -1;
    bool visible = false;
    bool foreground = false;
    int32_t x = 0, y = 0;
    bool htiled = true, vtiled = true;
};

struct ManifestInstance {
    int32_t object = -1;
    int32_t x = 0, y = 0;
    float xscale = 1.0f, yscale = 1.0f;
};

// A tile of a level layout: a 64-pixel-high strip of cells at (x, y), width
// pixels wide, drawn from the top-left corner of a background. A fixed tile
// (the world map's path and plates) is drawn from its own source part.
struct ManifestTile {
    int32_t x = 0, y = 0;
    int32_t width = 64;
    int32_t background = -1;
    int32_t height = 64;
    int32_t sourceX = 0, sourceY = 0;
    bool fixed = false;
};

inline constexpr int32_t kLayoutCell = 64;

struct ManifestRoom : ManifestEntry {
    int32_t width = 960, height = 540;
    int32_t speed = 60;
    uint32_t colour = 0;
    bool showColour = false;  // the room's colour drawn behind everything
    std::vector<ManifestView> views;                 // slots 0.. in order
    std::vector<ManifestRoomBackground> backgrounds;  // by slot
    // In placement order: the listed instances, then those of the layout
    // grid, row by row from the top, each row from the left.
    std::vector<ManifestInstance> instances;
    std::vector<ManifestTile> tiles;  // the layout's walls and platforms, the map's path and plates
    int32_t mapTiles = -1;            // the background the map's path and plates are drawn from
    size_t layoutInstances = 0;       // how many of the instances the grid placed
    std::vector<std::string> layoutGrid;  // the layout's rows of cells as written, for the level check
};

// An extension function: its id is its place in the list, from 1; its
// arguments' kinds are "string" or "real".
struct ManifestFunction {
    std::string name;
    std::vector<std::string> arguments;
};

struct ManifestExtension {
    std::string name;
    std::vector<ManifestFunction> functions;
};

struct ManifestGame {
    std::string name;
    int32_t bytecodeVersion = 16;
    int32_t majorVersion = 1;
    int32_t windowWidth = 960, windowHeight = 540;
    std::vector<std::pair<std::string, std::string>> constants;
    int32_t scriptCodes = 0;
    int32_t objectEventCodes = 0;  // as the game's code table holds them
    int32_t roomCodes = 0;
    int32_t firstRoomCode = 0;
};

struct GameManifest {
    ManifestGame game;
    std::vector<ManifestSprite> sprites;
    std::vector<ManifestBackground> backgrounds;
    std::vector<ManifestFont> fonts;
    std::vector<ManifestSound> sounds;
    std::vector<ManifestShader> shaders;
    std::vector<ManifestEntry> scripts;
    ManifestExtension extension;
    ManifestVariables variables;
    std::vector<ManifestObject> objects;
    std::vector<ManifestRoom> rooms;
};

// Reads and checks the manifest: every kind in index order from 0, names
// unique within a kind, every reference resolved. Throws ManifestError.
GameManifest Manifest_Parse(const std::string& text);
GameManifest Manifest_Load(const std::string& path);

// The layout grid's legend: one character per 64-pixel cell, the cell's
// top-left corner giving the instance's position; ' ' and '.' are empty. A
// horizontal run of one tiled symbol is one instance scaled along the run.
struct LayoutSymbol {
    char symbol;
    const char* object;
    bool tile;           // also drawn as a tile (walls and platforms)
    const char* marker;  // a second, invisible object the game tests (water, lava), or null
    const char* dweller = nullptr;  // a third object placed in the cell: the enemies that live in water
};
const std::vector<LayoutSymbol>& Manifest_LayoutLegend();

// The name part of an event in code-table names ("Create", "Alarm", ...).
const char* Manifest_EventKindName(int32_t type);
