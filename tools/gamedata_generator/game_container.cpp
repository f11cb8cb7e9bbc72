#include "tools/gamedata_generator/game_container.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "tools/container_writer/background_chunks.h"
#include "tools/container_writer/code_chunks.h"
#include "tools/container_writer/container_writer.h"
#include "tools/container_writer/extension_chunks.h"
#include "tools/container_writer/font_chunks.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/object_chunks.h"
#include "tools/container_writer/option_chunks.h"
#include "tools/container_writer/path_chunks.h"
#include "tools/container_writer/room_chunks.h"
#include "tools/container_writer/shader_chunks.h"
#include "tools/container_writer/sound_chunks.h"
#include "tools/container_writer/sprite_chunks.h"
#include "tools/container_writer/texture_chunks.h"
#include "tools/gamedata_generator/font_raster.h"
#include "tools/gamedata_generator/lettering.h"
#include "tools/gamedata_generator/map_tiles.h"
#include "tools/gamedata_generator/placeholder_art.h"
#include "tools/gamedata_generator/placeholder_shaders.h"
#include "tools/gamedata_generator/sound_synth.h"

namespace {

constexpr int32_t kEventKindCount = 15;
// Instance ids of the rooms' placed instances start after the header's counter.
constexpr uint32_t kFirstInstanceId = 100000;
// Tile ids have a range of their own, and the layouts' tiles lie behind the
// instances, in the levels' tile-layer depths.
constexpr uint32_t kFirstTileId = 10000000;
constexpr int32_t kLayoutTileDepth = 1000000;

// Every picture of the container on the texture pages and the page entry
// of each: the sprites' frames sprite by sprite, one per background, then
// one per font. The frames of a large animation share one picture (without
// a frame number), so that its many frames do not fill pages with copies
// the runner decodes and uploads at every start.
struct GameArt {
    std::vector<RgbaImage> images;
    std::vector<size_t> pictureOf;  // per page entry, its picture in images
    size_t spriteFrames = 0, backgrounds = 0;
    std::vector<RasterFont> fonts;
    std::vector<PackedPlace> places;
    int32_t pageCount = 0;

    void Add(RgbaImage image)
    {
        pictureOf.push_back(images.size());
        images.push_back(std::move(image));
    }
};

// From this many pixels a frame, an animation's frames share their picture.
constexpr int64_t kSharedFrameArea = 256 * 256;

// Writes a picture's words on its face only: a button's see-through margin
// stays clear for the highlight beneath it.
void DrawLabel(RgbaImage& image, const PixelBox& face, const std::string& fontFile, const std::string& label,
               const uint8_t ink[4])
{
    RgbaImage part;
    part.width = face.right - face.left + 1;
    part.height = face.bottom - face.top + 1;
    part.pixels.resize(static_cast<size_t>(part.width) * part.height * 4);
    const auto row = [&](RgbaImage& of, int32_t x, int32_t y) { return &of.pixels[(static_cast<size_t>(y) * of.width + x) * 4]; };
    for (int32_t y = 0; y < part.height; ++y) {
        std::copy_n(row(image, face.left, face.top + y), static_cast<size_t>(part.width) * 4, row(part, 0, y));
    }
    FontRaster_DrawFittedText(part, fontFile, label, ink);
    for (int32_t y = 0; y < part.height; ++y) {
        std::copy_n(row(part, 0, y), static_cast<size_t>(part.width) * 4, row(image, face.left, face.top + y));
    }
}

// The backgrounds the level layouts draw their walls and platforms from.
std::vector<bool> TileBackgrounds(const GameManifest& manifest)
{
    std::vector<bool> used(manifest.backgrounds.size(), false);
    for (const ManifestRoom& room : manifest.rooms) {
        for (const ManifestTile& tile : room.tiles) used[static_cast<size_t>(tile.background)] = true;
    }
    return used;
}

// Whether a room draws the map's path and plates from the background.
bool MapAtlas(const GameManifest& manifest, int32_t background)
{
    return std::any_of(manifest.rooms.begin(), manifest.rooms.end(), [&](const ManifestRoom& r) { return r.mapTiles == background; });
}

GameArt DrawArt(const GameManifest& manifest, const std::string& fontFile)
{
    GameArt art;
    const uint8_t ink[4] = {255, 255, 255, 255};
    for (const ManifestSprite& sprite : manifest.sprites) {
        const bool lettered = Lettering_Has(sprite.name);
        const bool shared = !lettered && sprite.frames > 1 &&
            static_cast<int64_t>(sprite.width) * sprite.height >= kSharedFrameArea;
        for (int32_t f = 0; f < sprite.frames; ++f) {
            if (shared && f > 0) {
                art.pictureOf.push_back(art.pictureOf.back());
                continue;
            }
            art.Add(PlaceholderArt_Frame(sprite.name, sprite.width, sprite.height, sprite.xOrigin, sprite.yOrigin, shared ? -1 : f,
                                         sprite.alpha));
            if (lettered) {
                Lettering_Draw(sprite.name, f, art.images.back(), fontFile);
            } else if (!sprite.label.empty()) {
                DrawLabel(art.images.back(), PlaceholderArt_Face(sprite.name, sprite.width, sprite.height), fontFile,
                          sprite.label, ink);
            }
        }
    }
    art.spriteFrames = art.pictureOf.size();
    const std::vector<bool> tiles = TileBackgrounds(manifest);
    for (const ManifestBackground& background : manifest.backgrounds) {
        if (MapAtlas(manifest, background.index)) {
            art.Add(MapTiles_Atlas(background.width, background.height, fontFile));
            continue;
        }
        if (tiles[static_cast<size_t>(background.index)]) {
            art.Add(PlaceholderArt_Tiles(background.width, background.height));
            continue;
        }
        // No origin mark: a background has none.
        art.Add(PlaceholderArt_Frame(background.name, background.width, background.height, -1, -1, 0, background.alpha));
    }
    art.backgrounds = manifest.backgrounds.size();
    for (const ManifestFont& font : manifest.fonts) {
        art.fonts.push_back(FontRaster_Render(fontFile, font.size, font.first, font.last));
        art.Add(art.fonts.back().image);
    }
    art.places = PlaceholderArt_Pack(art.images, kGameDataPageSize, art.pageCount);
    return art;
}

std::vector<std::optional<TexturePageEntry>> PageEntries(const GameArt& art)
{
    std::vector<std::optional<TexturePageEntry>> entries;
    for (const size_t picture : art.pictureOf) {
        const RgbaImage& image = art.images[picture];
        const PackedPlace& place = art.places[picture];
        TexturePageEntry e;
        e.x = static_cast<int16_t>(place.x);
        e.y = static_cast<int16_t>(place.y);
        e.width = e.cropWidth = e.fullWidth = static_cast<int16_t>(image.width);
        e.height = e.cropHeight = e.fullHeight = static_cast<int16_t>(image.height);
        e.page = static_cast<int16_t>(place.page);
        entries.push_back(e);
    }
    return entries;
}

std::vector<std::optional<BackgroundRecord>> BackgroundRecords(const GameManifest& manifest, const uint32_t* entryOffsets)
{
    std::vector<std::optional<BackgroundRecord>> records;
    for (const ManifestBackground& b : manifest.backgrounds) {
        BackgroundRecord r;
        r.name = b.name;
        r.pageEntry = entryOffsets[b.index];
        records.push_back(std::move(r));
    }
    return records;
}

std::vector<std::optional<FontRecord>> FontRecords(const GameManifest& manifest, const GameArt& art, const uint32_t* entryOffsets)
{
    std::vector<std::optional<FontRecord>> records;
    for (const ManifestFont& f : manifest.fonts) {
        FontRecord r;
        r.name = f.name;
        r.family = "DejaVu Sans";
        r.size = f.size;
        r.first = static_cast<uint16_t>(f.first);
        r.last = f.last;
        r.pageEntry = entryOffsets[f.index];
        for (const RasterGlyph& g : art.fonts[static_cast<size_t>(f.index)].glyphs) {
            r.glyphs.push_back(FontGlyphRecord{g.character, g.x, g.y, g.width, g.height, g.shift, g.offset, {}});
        }
        records.push_back(std::move(r));
    }
    return records;
}

// A music track or a sound that the manifest does not mark embedded streams
// from "<name>.ogg" beside the game; an embedded one is a WAV in AUDO.
std::vector<std::optional<SoundRecord>> SoundRecords(const GameManifest& manifest)
{
    std::vector<std::optional<SoundRecord>> records;
    int32_t embedded = 0;
    for (const ManifestSound& s : manifest.sounds) {
        SoundRecord r;
        r.name = s.name;
        if (s.embedded) {
            r.kind = 101;
            r.type = ".wav";
            r.fileName = s.name + ".wav";
            r.audioIndex = embedded++;
        } else {
            r.kind = 100;
            r.type = ".ogg";
            r.fileName = s.name + ".ogg";
        }
        records.push_back(std::move(r));
    }
    return records;
}

std::vector<std::vector<uint8_t>> EmbeddedSounds(const GameManifest& manifest)
{
    std::vector<std::vector<uint8_t>> images;
    for (const ManifestSound& s : manifest.sounds) {
        if (s.embedded) images.push_back(SoundSynth_Wav(SoundSynth_Samples(s.name, s.music)));
    }
    return images;
}

// The analytics extension: one package whose name is empty, one file, its
// functions numbered from 1 with real results.
std::vector<ExtensionPackageRecord> Extensions(const GameManifest& manifest)
{
    ExtensionPackageRecord package;
    package.folder = manifest.extension.name;
    package.className = manifest.extension.name;
    ExtensionFileRecord file;
    file.name = manifest.extension.name + ".ext";
    file.kind = 4;
    uint32_t id = 1;
    for (const ManifestFunction& f : manifest.extension.functions) {
        ExtensionFunctionRecord function;
        function.name = f.name;
        function.id = id++;
        function.callKind = 11;
        function.resultKind = 2;
        function.externalName = f.name;
        for (const std::string& kind : f.arguments) function.argumentKinds.push_back(kind == "string" ? 1 : 2);
        file.functions.push_back(std::move(function));
    }
    package.files.push_back(std::move(file));
    return {package};
}

std::vector<std::optional<SpriteRecord>> SpriteRecords(const GameManifest& manifest, const std::vector<uint32_t>& frameOffsets)
{
    std::vector<std::optional<SpriteRecord>> records;
    size_t frame = 0;
    for (const ManifestSprite& s : manifest.sprites) {
        SpriteRecord r;
        r.name = s.name;
        r.width = s.width;
        r.height = s.height;
        r.bboxLeft = s.box[0];
        r.bboxTop = s.box[1];
        r.bboxRight = s.box[2];
        r.bboxBottom = s.box[3];
        r.precise = s.precise;
        r.transparent = true;
        r.xOrigin = s.xOrigin;
        r.yOrigin = s.yOrigin;
        for (int32_t f = 0; f < s.frames; ++f, ++frame) r.frames.push_back(frameOffsets[frame]);
        if (s.precise) {
            // One per-pixel mask for every frame: the placeholder's shape is
            // its collision box.
            std::vector<uint8_t> mask(static_cast<size_t>(s.width) * static_cast<size_t>(s.height), 0);
            for (int32_t y = std::max(s.box[1], 0); y <= std::min(s.box[3], s.height - 1); ++y) {
                for (int32_t x = std::max(s.box[0], 0); x <= std::min(s.box[2], s.width - 1); ++x) {
                    mask[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)] = 1;
                }
            }
            r.masks.push_back(std::move(mask));
        }
        records.push_back(std::move(r));
    }
    return records;
}

std::vector<std::optional<ObjectRecord>> ObjectRecords(const GameManifest& manifest, const GameCodeTable& table)
{
    std::vector<std::optional<ObjectRecord>> records;
    for (const ManifestObject& o : manifest.objects) {
        ObjectRecord r;
        r.name = o.name;
        r.sprite = o.sprite;
        r.mask = o.mask;
        r.depth = o.depth;
        r.parent = o.parent < 0 ? -100 : o.parent;
        r.visible = o.visible;
        r.solid = o.solid;
        r.persistent = o.persistent;
        r.eventLists.resize(kEventKindCount);
        for (size_t e = 0; e < o.events.size(); ++e) {
            ObjectEventRecord event;
            event.subNumber = static_cast<uint32_t>(o.events[e].number);
            event.actionCodeIndices = {table.objectEvents[static_cast<size_t>(o.index)][e]};
            r.eventLists[static_cast<size_t>(o.events[e].type)].push_back(event);
        }
        records.push_back(std::move(r));
    }
    return records;
}

// Whether a layout tile lies on a one-way platform's run (a run is one
// instance scaled along it; its tiles may start further along).
bool OnPlatform(const GameManifest& manifest, const ManifestRoom& room, const ManifestTile& tile)
{
    for (size_t i = room.instances.size() - room.layoutInstances; i < room.instances.size(); ++i) {
        const ManifestInstance& instance = room.instances[i];
        if (instance.y != tile.y || manifest.objects[static_cast<size_t>(instance.object)].name != "oPlataforma") continue;
        const float end = static_cast<float>(instance.x) + static_cast<float>(kLayoutCell) * instance.xscale;
        if (tile.x >= instance.x && static_cast<float>(tile.x) < end) return true;
    }
    return false;
}

// Whether every cell of a tile has another tile right above it.
bool Buried(const ManifestRoom& room, const ManifestTile& tile)
{
    for (int32_t x = tile.x; x < tile.x + tile.width; x += kLayoutCell) {
        const bool covered = std::any_of(room.tiles.begin(), room.tiles.end(), [&](const ManifestTile& above) {
            return above.y == tile.y - kLayoutCell && above.x <= x && x < above.x + above.width;
        });
        if (!covered) return false;
    }
    return true;
}

std::vector<std::optional<RoomRecord>> RoomRecords(const GameManifest& manifest, uint32_t& lastInstanceId)
{
    std::vector<std::optional<RoomRecord>> records;
    uint32_t id = kFirstInstanceId;
    uint32_t tileId = kFirstTileId;
    for (const ManifestRoom& room : manifest.rooms) {
        RoomRecord r;
        r.name = room.name;
        r.caption = "";
        r.width = room.width;
        r.height = room.height;
        r.speed = room.speed;
        r.colour = room.colour;
        r.showColour = room.showColour;
        r.creationCode = manifest.game.firstRoomCode + room.index;
        // Flag 1: views enabled.
        r.flags = room.views.empty() ? 0 : 1;
        for (const ManifestRoomBackground& slot : room.backgrounds) {
            RoomBackgroundRecord& b = r.backgrounds[static_cast<size_t>(slot.slot)];
            b.visible = slot.visible;
            b.foreground = slot.foreground;
            b.index = slot.background;
            b.x = slot.x;
            b.y = slot.y;
            b.htiled = slot.htiled;
            b.vtiled = slot.vtiled;
        }
        for (size_t v = 0; v < room.views.size(); ++v) {
            const ManifestView& view = room.views[v];
            RoomViewRecord& out = r.views[v];
            out.visible = view.visible;
            out.x = view.x;
            out.y = view.y;
            out.width = view.width;
            out.height = view.height;
            out.portX = view.portX;
            out.portY = view.portY;
            out.portWidth = view.portWidth;
            out.portHeight = view.portHeight;
            out.hborder = view.hborder;
            out.vborder = view.vborder;
            out.followObject = view.follow;
        }
        for (const ManifestInstance& instance : room.instances) {
            RoomInstanceRecord i;
            i.x = instance.x;
            i.y = instance.y;
            i.objectIndex = instance.object;
            i.id = static_cast<int32_t>(++id);
            i.xscale = instance.xscale;
            i.yscale = instance.yscale;
            r.instances.push_back(i);
        }
        for (const ManifestTile& tile : room.tiles) {
            RoomTileRecordData t;
            t.x = tile.x;
            t.y = tile.y;
            t.background = tile.background;
            // A one-way platform's tiles show planks; ground and walls show
            // grass on top where nothing lies over them (where the picture
            // is tall enough to hold those strips).
            const bool strips = !tile.fixed && manifest.backgrounds[static_cast<size_t>(tile.background)].height >=
                                kPlaceholderEarthStrip + kLayoutCell;
            t.sourceX = tile.sourceX;
            t.sourceY = tile.sourceY;
            if (strips && OnPlatform(manifest, room, tile)) t.sourceY = kPlaceholderPlankStrip;
            else if (strips && Buried(room, tile)) t.sourceY = kPlaceholderEarthStrip;
            t.width = tile.width;
            t.height = tile.fixed ? tile.height : kLayoutCell;
            t.depth = kLayoutTileDepth;
            t.id = static_cast<int32_t>(++tileId);
            r.tiles.push_back(t);
        }
        records.push_back(std::move(r));
    }
    lastInstanceId = id;
    return records;
}

// Writes every chunk; frameOffsets are the sprites' texture-page entries,
// which stand after the sprites, and are returned as written.
std::vector<uint8_t> Write(const GameManifest& manifest, const GameArt& art, const std::vector<std::vector<uint8_t>>& pages,
                           const std::vector<std::vector<uint8_t>>& embeddedSounds, const std::vector<uint32_t>& frameOffsets,
                           std::vector<uint32_t>& writtenOffsets)
{
    const GameCodeTable table = GameData_CodeTable(manifest);
    const int version = manifest.game.bytecodeVersion;
    ContainerWriter writer;

    uint32_t lastInstanceId = 0;
    std::vector<std::optional<RoomRecord>> rooms = RoomRecords(manifest, lastInstanceId);
    Gen8Header header;
    header.bytecodeVersion = static_cast<uint8_t>(version);
    header.fileName = manifest.game.name;
    header.gameName = manifest.game.name;
    header.displayName = manifest.game.name;
    header.majorVersion = static_cast<uint32_t>(manifest.game.majorVersion);
    header.windowWidth = static_cast<uint32_t>(manifest.game.windowWidth);
    header.windowHeight = static_cast<uint32_t>(manifest.game.windowHeight);
    header.lastObjectId = lastInstanceId;
    for (const ManifestRoom& room : manifest.rooms) header.roomOrder.push_back(static_cast<uint32_t>(room.index));
    WriteGen8Chunk(writer, header);

    OptionsChunk options;
    options.constants.clear();
    for (const auto& [name, value] : manifest.game.constants) options.constants.push_back({name, value});
    WriteOptnChunk(writer, options);
    WriteLangChunk(writer, LanguageChunk{});
    WriteExtnChunk(writer, Extensions(manifest));
    WriteSondChunk(writer, SoundRecords(manifest));
    // The game has no audio groups beyond the default one, which is not listed.
    WriteAgrpChunk(writer, {});
    WriteSprtChunk(writer, false, SpriteRecords(manifest, frameOffsets));
    WriteBgndChunk(writer, false, BackgroundRecords(manifest, frameOffsets.data() + art.spriteFrames));
    WritePathChunk(writer, {});

    std::vector<std::optional<ScriptRecord>> scripts;
    for (const ManifestEntry& s : manifest.scripts) scripts.push_back(ScriptRecord{s.name, s.index});
    WriteScptChunk(writer, scripts);
    WriteGlobChunk(writer, {});
    WriteShdrChunk(writer, PlaceholderShaders(manifest));
    WriteFontChunk(writer, FontRecords(manifest, art, frameOffsets.data() + art.spriteFrames + art.backgrounds));
    WriteTmlnChunk(writer, {});
    WriteObjtChunk(writer, version, ObjectRecords(manifest, table));
    WriteRoomChunk(writer, version, rooms);
    writer.PutEmptyChunk("DAFL");
    writtenOffsets = WriteTpagChunk(writer, PageEntries(art));
    // The game's logic is compiled: no bytecode, variables or functions.
    writer.PutEmptyChunk("CODE");
    writer.PutEmptyChunk("VARI");
    writer.PutEmptyChunk("FUNC");
    writer.WriteStringPool();
    std::vector<TextureRecord> textures;
    for (const std::vector<uint8_t>& page : pages) textures.push_back(TextureRecord{0, 0, page});
    WriteTxtrChunk(writer, manifest.game.majorVersion >= 2, textures);
    WriteAudoChunk(writer, embeddedSounds);
    return writer.Finish();
}

std::string Identifier(const std::string& name)
{
    std::string id;
    for (const char c : name) id += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : '_';
    if (id.empty() || std::isdigit(static_cast<unsigned char>(id[0]))) id.insert(id.begin(), '_');
    return id;
}

template <typename Entry>
void Namespace(std::ostringstream& out, const char* space, const char* what, const std::vector<Entry>& entries)
{
    out << "\n// " << what << " by index.\nnamespace " << space << " {\n";
    out << "inline constexpr int kCount = " << entries.size() << ";\n";
    for (const Entry& e : entries) out << "inline constexpr int " << Identifier(e.name) << " = " << e.index << ";\n";
    out << "inline constexpr const char* kNames[kCount] = {\n";
    for (const Entry& e : entries) out << "    \"" << e.name << "\",\n";
    out << "};\n}  // namespace " << space << "\n";
}

}  // namespace

GameCodeTable GameData_CodeTable(const GameManifest& manifest)
{
    const ManifestGame& game = manifest.game;
    GameCodeTable table;
    table.names.assign(static_cast<size_t>(game.firstRoomCode + game.roomCodes), std::string());
    for (const ManifestEntry& s : manifest.scripts) table.names[static_cast<size_t>(s.index)] = "cvl_Script_" + s.name;
    int32_t next = game.scriptCodes;
    for (const ManifestObject& o : manifest.objects) {
        std::vector<int32_t> codes;
        for (const ManifestEvent& e : o.events) {
            if (next >= game.firstRoomCode) throw std::runtime_error("the object events overrun the rooms' codes");
            table.names[static_cast<size_t>(next)] = "cvl_Object_" + o.name + "_" + Manifest_EventKindName(e.type) + "_" +
                                                      std::to_string(e.number);
            codes.push_back(next++);
        }
        table.objectEvents.push_back(std::move(codes));
    }
    for (const ManifestRoom& r : manifest.rooms) {
        table.names[static_cast<size_t>(game.firstRoomCode + r.index)] = "cvl_Room_" + r.name + "_Create";
    }
    return table;
}

GameDataFiles GameData_Build(const GameManifest& manifest, const std::string& fontFile)
{
    const GameArt art = DrawArt(manifest, fontFile);
    const std::vector<std::vector<uint8_t>> pages = PlaceholderArt_Pages(art.images, art.places, kGameDataPageSize, art.pageCount);
    const std::vector<std::vector<uint8_t>> embedded = EmbeddedSounds(manifest);
    // The sprites, backgrounds and fonts point at texture-page entries
    // written after them. Every field has a fixed width, so a first pass
    // with stand-in offsets places the entries where the second pass puts
    // them again.
    std::vector<uint32_t> entryOffsets;
    Write(manifest, art, pages, embedded, std::vector<uint32_t>(art.pictureOf.size(), 1), entryOffsets);
    std::vector<uint32_t> again;
    GameDataFiles files;
    files.container = Write(manifest, art, pages, embedded, entryOffsets, again);
    if (again != entryOffsets) throw std::runtime_error("the texture-page entries moved between the two passes");
    for (const ManifestSound& s : manifest.sounds) {
        if (!s.embedded) files.streamed.emplace_back(s.name + ".ogg", SoundSynth_Ogg(SoundSynth_Samples(s.name, s.music)));
    }
    return files;
}

std::string GameData_AssetHeader(const GameManifest& manifest)
{
    const GameCodeTable table = GameData_CodeTable(manifest);
    std::ostringstream out;
    out << "#pragma once\n"
           "// Generated from gamedata/manifest.json by the game-data generator; do not edit.\n"
           "// The asset indices of the game's container and the order of its compiled-code table.\n";
    out << "\nnamespace game_assets {\n";
    Namespace(out, "sprite", "Sprites", manifest.sprites);
    Namespace(out, "background", "Backgrounds", manifest.backgrounds);
    Namespace(out, "font", "Fonts", manifest.fonts);
    Namespace(out, "sound", "Sounds", manifest.sounds);
    Namespace(out, "shader", "Shaders", manifest.shaders);
    Namespace(out, "script", "Scripts (a script's code index is its script index)", manifest.scripts);
    Namespace(out, "object", "Objects", manifest.objects);
    Namespace(out, "room", "Rooms (the room order is the rooms by index)", manifest.rooms);
    const ManifestGame& game = manifest.game;
    out << "\n// The compiled-code table: scripts, then object events grouped by object, then room r's\n"
           "// creation code at kFirstRoomCode + r. An empty name is a place whose event is not listed yet.\n"
           "namespace code {\n";
    out << "inline constexpr int kScriptCount = " << game.scriptCodes << ";\n";
    out << "inline constexpr int kFirstObjectEvent = " << game.scriptCodes << ";\n";
    out << "inline constexpr int kObjectEventCount = " << game.objectEventCodes << ";\n";
    size_t listed = 0;
    for (const auto& codes : table.objectEvents) listed += codes.size();
    out << "inline constexpr int kListedObjectEventCount = " << listed << ";\n";
    out << "inline constexpr int kFirstRoomCode = " << game.firstRoomCode << ";\n";
    out << "inline constexpr int kCount = " << table.names.size() << ";\n";
    out << "inline constexpr const char* kNames[kCount] = {\n";
    for (const std::string& name : table.names) out << "    \"" << name << "\",\n";
    out << "};\n";
    for (size_t i = 0; i < table.names.size(); ++i) {
        if (!table.names[i].empty()) out << "inline constexpr int " << Identifier(table.names[i]) << " = " << i << ";\n";
    }
    out << "}  // namespace code\n";
    const ManifestVariables& variables = manifest.variables;
    out << "\n// The game's variables in one id sequence: the globals, then the instance\n"
           "// variables; a global with id k is slot k of the global object, an instance\n"
           "// variable with id k slot k of every instance.\n"
           "namespace variable {\n";
    out << "inline constexpr int kGlobalCount = " << variables.globals.size() << ";\n";
    out << "inline constexpr int kInstanceCount = " << variables.instances.size() << ";\n";
    out << "inline constexpr int kCount = kGlobalCount + kInstanceCount;\n";
    out << "enum class Global : int {\n";
    for (size_t i = 0; i < variables.globals.size(); ++i) out << "    " << variables.globals[i] << " = " << i << ",\n";
    out << "};\nenum class Instance : int {\n";
    for (size_t i = 0; i < variables.instances.size(); ++i) {
        out << "    " << variables.instances[i] << " = " << variables.globals.size() + i << ",\n";
    }
    out << "};\ninline constexpr const char* kNames[kCount] = {\n";
    for (const std::string& name : variables.globals) out << "    \"" << name << "\",\n";
    for (const std::string& name : variables.instances) out << "    \"" << name << "\",\n";
    out << "};\n}  // namespace variable\n";
    out << "\n}  // namespace game_assets\n";
    return out.str();
}
