/*
 * Builds a complete game container in memory from code, objects, rooms and pictures named by a
 * test, then plays it in a real runner process and gathers what came out. The code builders emit
 * instructions with placeholder operands and note the offset at which a variable or function is
 * named. Build writes the chunks in a fixed order and turns those notes into container positions
 * once the code has been placed. RunRunner puts the bytes in a temporary folder, starts the runner
 * there and polls it until it ends or the deadline passes. The text helpers at the end search the
 * captured log by whole lines.
 */
#include "tests/support/bytecode_game.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "runner/vm/bytecode.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/code_chunks.h"

#ifndef ZB_RUNNER_EXECUTABLE
#error "ZB_RUNNER_EXECUTABLE must name the runner executable"
#endif

namespace {

constexpr int32_t kBuiltinIndex = -6;  // a VARI index naming a built-in variable
// The top bits for an access to the variable as a whole. An access by array index carries
// VM_VAR_IMMEDIATE_CODE alone, and Build keeps the two apart because the bits are part of its
// grouping key.
constexpr uint32_t kWholeValue = VM_VAR_IMMEDIATE_CODE | VM_VAR_NO_ARRAY;

}  // namespace

// ---- Code ------------------------------------------------------------------

uint32_t BytecodeGame::Code::Text(const std::string& text) { return m_game.m_writer.InternString(text); }

BytecodeGame::Code& BytecodeGame::Code::PushInt(int32_t value)
{
    // 32767 still goes out as an immediate, while 32768 takes the full constant; the cast to
    // int16_t would turn it into another number.
    if (value >= INT16_MIN && value <= INT16_MAX) {
        m_asm.PushImmediate(static_cast<int16_t>(value));
    } else {
        m_asm.PushConstInt32(value);
    }
    // Both forms end with the same conversion, because Binary, Compare, PopVar and the calls here
    // all work on variable-typed values.
    m_asm.Op(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::PushReal(double value)
{
    m_asm.PushDouble(value);
    m_asm.Op(OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::PushText(const std::string& text)
{
    m_asm.PushString(Text(text));
    m_asm.Op(OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE);
    return *this;
}

// Unlike PushInt, no conversion to a variable follows: the array accesses expect the plain integer
// on top, and a variable-typed value there would not match the form they emit.
BytecodeGame::Code& BytecodeGame::Code::PushIndex(int16_t index)
{
    m_asm.PushImmediate(index);
    return *this;
}

// Picks the numbering a name belongs to and returns its slot there, handing out the next free one
// at first sight. Globals and instance variables are numbered over the whole game, locals per code
// entry, so the same local name can have different slots in two entries.
std::pair<int32_t, int32_t> BytecodeGame::Code::Resolve(int32_t scope, const std::string& name)
{
    const auto slot = [&](std::map<std::string, int32_t>& slots) {
        // emplace leaves a known name as it is and yields its old slot. The size is taken before
        // the insertion, so the first name gets 0 and the second 1.
        return slots.emplace(name, static_cast<int32_t>(slots.size())).first->second;
    };
    if (scope == kGlobal) return {kGlobal, slot(m_game.m_globalSlots)};
    if (scope == kLocal) {
        // A local's slot is its position in m_locals, and Build writes that list out as it stands,
        // so names may be appended but not sorted or removed.
        auto at = std::find(m_locals.begin(), m_locals.end(), name);
        if (at == m_locals.end()) at = m_locals.insert(m_locals.end(), name);
        return {kLocal, static_cast<int32_t>(at - m_locals.begin())};
    }
    // These scopes share one numbering: "x" read through self, through other and through object 3
    // is the same slot and the same VARI kind. Only the scope in the instruction itself differs.
    if (scope == kSelf || scope == kOther || scope == kAll || scope == -6 || scope == -8 || scope >= 0) {
        return {kSelf, slot(m_game.m_instanceSlots)};
    }
    throw std::invalid_argument("no variable scope " + std::to_string(scope) + " for " + name);
}

// Notes that the next instruction refers to the variable. It must run before that instruction is
// emitted, since the offset it takes is the builder's current end; called afterwards, it would
// point at the following instruction.
void BytecodeGame::Code::Use(int32_t scope, const std::string& name, bool array)
{
    const auto [kind, index] = Resolve(scope, name);
    const uint32_t top = array ? VM_VAR_IMMEDIATE_CODE : kWholeValue;
    m_variables.push_back({kind, index, name, static_cast<uint32_t>(m_asm.Offset()), top});
}

// The variable operand goes out as 0 and is filled in through the VARI chain at load. Asking for
// the short form has an effect for globals and locals alone; other scopes get the ordinary push.
BytecodeGame::Code& BytecodeGame::Code::PushVar(int32_t scope, const std::string& name, bool shortForm)
{
    Use(scope, name, false);
    if (shortForm && scope == kGlobal) {
        m_asm.PushGlobal(0);
    } else if (shortForm && scope == kLocal) {
        m_asm.PushLocal(0);
    } else {
        m_asm.PushVariable(scope, 0);
    }
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::PopVar(int32_t scope, const std::string& name)
{
    Use(scope, name, false);
    m_asm.Pop(VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, scope, 0);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::PushVarArray(int32_t scope, const std::string& name)
{
    Use(scope, name, true);
    m_asm.PushVariable(scope, 0, true);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::PopVarArray(int32_t scope, const std::string& name)
{
    Use(scope, name, true);
    m_asm.Pop(VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, scope, 0, true);
    return *this;
}

// Goes around Use and Resolve so that a built-in name takes no instance slot. Built-ins share the
// index kBuiltinIndex, which leaves the name to tell them apart when Build groups the uses.
BytecodeGame::Code& BytecodeGame::Code::PushBuiltin(const std::string& name)
{
    m_variables.push_back({kSelf, kBuiltinIndex, name, static_cast<uint32_t>(m_asm.Offset()), kWholeValue});
    m_asm.PushVariable(kSelf, 0);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::PopBuiltin(const std::string& name)
{
    m_variables.push_back({kSelf, kBuiltinIndex, name, static_cast<uint32_t>(m_asm.Offset()), kWholeValue});
    m_asm.Pop(VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kSelf, 0);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::PushBuiltinArray(const std::string& name)
{
    // Recorded without VM_VAR_NO_ARRAY, to match the array flag passed to the push below. The note
    // and the instruction have to agree on the form.
    m_variables.push_back({kSelf, kBuiltinIndex, name, static_cast<uint32_t>(m_asm.Offset()), VM_VAR_IMMEDIATE_CODE});
    m_asm.PushVariable(kSelf, 0, true);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::PopBuiltinArray(const std::string& name)
{
    m_variables.push_back({kSelf, kBuiltinIndex, name, static_cast<uint32_t>(m_asm.Offset()), VM_VAR_IMMEDIATE_CODE});
    m_asm.Pop(VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kSelf, 0, true);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::Binary(VMOpcode opcode)
{
    m_asm.Op(opcode, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::Compare(Comparison kind)
{
    m_asm.Op(OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kind);
    return *this;
}

// The instruction carries instance code -9, but the use is recorded under kSelf: the name still
// needs an instance slot, and Resolve throws for -9.
BytecodeGame::Code& BytecodeGame::Code::PushVarOn(const std::string& name)
{
    Use(kSelf, name, false);
    m_asm.PushVariable(-9, 0);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::PopVarOn(const std::string& name)
{
    Use(kSelf, name, false);
    m_asm.Pop(VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, -9, 0);
    return *this;
}

// As with PushVarOn, the name is resolved as an instance variable, so it takes up an instance slot
// and counts towards instanceCount even though it only labels the access.
BytecodeGame::Code& BytecodeGame::Code::PushElementOn(const std::string& name)
{
    Use(kSelf, name, false);
    m_asm.PushVariable(-10, 0);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::PopElementOn(const std::string& name)
{
    Use(kSelf, name, false);
    m_asm.Pop(VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, -10, 0);
    return *this;
}

// A delete is encoded as a pop whose second type is VM_TYPE_DELETE instead of a value type. It is
// noted like any other use, so it joins the same VARI entry as the reads and stores of that name.
BytecodeGame::Code& BytecodeGame::Code::DeleteVar(int32_t scope, const std::string& name)
{
    Use(scope, name, false);
    m_asm.Pop(VM_TYPE_VARIABLE, VM_TYPE_DELETE, scope, 0);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::DeleteVarOn(const std::string& name)
{
    Use(kSelf, name, false);
    m_asm.Pop(VM_TYPE_VARIABLE, VM_TYPE_DELETE, -9, 0);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::DeleteBuiltin(const std::string& name)
{
    m_variables.push_back({kSelf, kBuiltinIndex, name, static_cast<uint32_t>(m_asm.Offset()), kWholeValue});
    m_asm.Pop(VM_TYPE_VARIABLE, VM_TYPE_DELETE, kSelf, 0);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::CallValue(uint16_t argc)
{
    // The word is put together by hand: 0x99 in the top byte, the type from bit 16 and argc in the
    // low 16 bits. Nothing is added to m_functions, because the callee comes from the stack and
    // has no name to patch.
    m_asm.Word((0x99u << 24) | (VM_TYPE_VARIABLE << 16) | argc);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::Call(const std::string& function, uint16_t argc)
{
    // Noted before the call is emitted, for the same reason as in Use. The 0 passed as the
    // function is a placeholder that the FUNC chain replaces.
    m_functions.push_back({function, static_cast<uint32_t>(m_asm.Offset())});
    m_asm.Call(0, argc);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::CallAndDrop(const std::string& function, uint16_t argc)
{
    Call(function, argc);
    // Without this the unused result would stay on the stack, and code that loops over such calls
    // would grow it on each turn.
    m_asm.Popz(VM_TYPE_VARIABLE);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::Print(const std::string& text)
{
    PushText(text);
    return PrintTop();
}

BytecodeGame::Code& BytecodeGame::Code::PrintTop() { return CallAndDrop("show_debug_message", 1); }

BytecodeGame::Code& BytecodeGame::Code::Ret()
{
    m_asm.Ret(VM_TYPE_VARIABLE);
    return *this;
}

BytecodeGame::Code& BytecodeGame::Code::Exit()
{
    m_asm.Exit();
    return *this;
}

// ---- BytecodeGame ----------------------------------------------------------

BytecodeGame::BytecodeGame() { m_header.bytecodeVersion = 16; }

BytecodeGame::Code& BytecodeGame::AddCode(const std::string& name)
{
    // The index is the count before the insertion, so it equals the entry's position in m_codes.
    // The Code is made here and then moved in because its constructor is private and the deque
    // could not call it. A deque also keeps earlier references valid as it grows.
    return m_codes.emplace_back(Code(*this, static_cast<int>(m_codes.size()), name));
}

int BytecodeGame::AddScript(const std::string& name, int code)
{
    m_scripts.push_back({name, code});
    return static_cast<int>(m_scripts.size()) - 1;
}

int BytecodeGame::AddTimeLine(const std::string& name, const std::vector<std::pair<uint32_t, int>>& moments)
{
    TimeLineRecord& record = m_timeLines.emplace_back();
    record.name = name;
    // Each pair becomes a moment of its own with one code. A time listed twice gives two moments,
    // whereas AddObject merges equal events.
    for (const auto& [time, code] : moments) record.moments.push_back({time, {code}});
    return static_cast<int>(m_timeLines.size()) - 1;
}

// Sorts the flat event list into one list per event type, and inside that one record per subtype.
// An event type outside the table throws before it is used as an index.
int BytecodeGame::AddObject(const std::string& name, const std::vector<EventCode>& events)
{
    ObjectRecord& record = m_objects.emplace_back();
    record.name = name;
    for (const EventCode& event : events) {
        if (event.type < 0 || event.type >= EVENT_TYPE_COUNT) {
            throw std::invalid_argument("no event type " + std::to_string(event.type) + " for " + name);
        }
        if (record.eventLists.size() <= static_cast<size_t>(event.type)) record.eventLists.resize(event.type + 1);
        std::vector<ObjectEventRecord>& list = record.eventLists[event.type];
        auto same = std::find_if(list.begin(), list.end(),
                                 [&](const ObjectEventRecord& e) { return e.subNumber == static_cast<uint32_t>(event.subNumber); });
        // Events with the same type and subtype share a record, and their codes keep the order
        // given: {ev_step, 0, 4} and {ev_step, 0, 7} become one record holding 4 and 7.
        if (same == list.end()) same = list.insert(list.end(), {static_cast<uint32_t>(event.subNumber), {}});
        same->actionCodeIndices.push_back(event.code);
    }
    // Every object carries the whole event table, as the game's data does.
    record.eventLists.resize(EVENT_TYPE_COUNT);
    return static_cast<int>(m_objects.size()) - 1;
}

int BytecodeGame::AddRoom(const std::string& name, int creationCode)
{
    RoomRecord& room = m_rooms.emplace_back();
    room.name = name;
    room.creationCode = creationCode;
    return static_cast<int>(m_rooms.size()) - 1;
}

int BytecodeGame::AddInstance(int room, int object, int32_t x, int32_t y, int creationCode)
{
    RoomInstanceRecord instance;
    instance.x = x;
    instance.y = y;
    instance.objectIndex = object;
    // The counter runs over all rooms, so ids stay unique in the game. Build also uses its last
    // value for the header's lastObjectId.
    instance.id = ++m_lastInstanceId;
    instance.creationCode = creationCode;
    Room(room).instances.push_back(instance);
    return instance.id;
}

int BytecodeGame::AddTexturePage(std::vector<uint8_t> image)
{
    m_pages.push_back(TextureRecord{0, 0, std::move(image)});
    return static_cast<int>(m_pages.size() - 1);
}

int BytecodeGame::AddPageEntry(const TexturePageEntry& entry)
{
    m_entries.emplace_back(entry);
    return static_cast<int>(m_entries.size() - 1);
}

int BytecodeGame::AddBackground(BackgroundRecord background, int pageEntry)
{
    m_backgrounds.emplace_back(std::move(background), pageEntry);
    return static_cast<int>(m_backgrounds.size() - 1);
}

int BytecodeGame::AddSprite(SpriteRecord sprite, const std::vector<int>& frameEntries)
{
    // The frames stay TPAG indices for now, since the positions of the page entries are not known
    // until Build writes them. Fonts and backgrounds keep their entry index the same way.
    m_sprites.emplace_back(std::move(sprite), frameEntries);
    return static_cast<int>(m_sprites.size() - 1);
}

int BytecodeGame::AddPictureSprite(const std::string& name, int width, int height, std::vector<uint8_t> image)
{
    const auto w = static_cast<int16_t>(width), h = static_cast<int16_t>(height);
    const int page = AddTexturePage(std::move(image));
    // The one size fills all the width and height pairs and the positions are 0, so the entry
    // takes in the whole image. It goes out as int16_t, so neither side may exceed 32767.
    const int entry = AddPageEntry(TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(page)});
    SpriteRecord sprite;
    sprite.name = name;
    sprite.width = width;
    sprite.height = height;
    // The right and bottom edges are inclusive: a picture 32 wide and 16 high gets 31 and 15.
    sprite.bboxRight = width - 1;
    sprite.bboxBottom = height - 1;
    return AddSprite(std::move(sprite), {entry});
}

int BytecodeGame::AddFont(FontRecord font, int pageEntry)
{
    m_fonts.emplace_back(std::move(font), pageEntry);
    return static_cast<int>(m_fonts.size() - 1);
}

// Finishes the code, writes the chunks up to CODE, then gathers the noted uses into VARI and FUNC.
// That order is fixed by the data: sprites need the page entries' offsets, and the chains need to
// know where each code entry landed.
std::vector<uint8_t> BytecodeGame::Build()
{
    if (m_built) throw std::logic_error("a bytecode game is built once");
    // Set before any work is done, so a Build that throws cannot be tried again on the
    // half-written container.
    m_built = true;
    const int version = m_header.bytecodeVersion;

    std::vector<CodeRecord> records;
    size_t mostLocals = 0;
    for (Code& code : m_codes) {
        // Ends code that runs off its end, and gives an entry with no instructions at least one.
        // After an explicit Ret or Exit it is simply not reached.
        code.m_asm.Exit();
        CodeRecord& record = records.emplace_back();
        record.name = code.m_name;
        std::string error;
        if (!code.m_asm.Finish(&record.words, &error)) throw std::runtime_error(code.m_name + ": " + error);
        record.localsCount = static_cast<uint16_t>(code.m_locals.size());
        mostLocals = std::max(mostLocals, code.m_locals.size());
    }

    // An order set by the caller is kept. Otherwise three rooms give 0, 1, 2.
    if (m_header.roomOrder.empty()) {
        for (size_t i = 0; i < m_rooms.size(); ++i) m_header.roomOrder.push_back(static_cast<uint32_t>(i));
    }
    // Has to come before the header is written. A larger value set by the caller wins; with no
    // instances placed, the result is at least 100000.
    m_header.lastObjectId = std::max<uint32_t>(m_header.lastObjectId, static_cast<uint32_t>(m_lastInstanceId));
    WriteGen8Chunk(m_writer, m_header);
    WriteOptnChunk(m_writer, m_options);
    for (const auto& write : m_extraChunks) write(m_writer);
    WriteLangChunk(m_writer, LanguageChunk{});
    WriteScptChunk(m_writer, {m_scripts.begin(), m_scripts.end()});
    WriteTmlnChunk(m_writer, {m_timeLines.begin(), m_timeLines.end()});
    WriteObjtChunk(m_writer, version, {m_objects.begin(), m_objects.end()});
    // Textures, sprites and backgrounds come before the rooms, whose stretched
    // backgrounds need the backgrounds' sizes.
    if (!m_pages.empty() || !m_entries.empty() || !m_sprites.empty()) {
        const std::vector<uint32_t> entryOffsets = WriteTpagChunk(m_writer, m_entries);
        std::vector<std::optional<SpriteRecord>> sprites;
        for (auto& [sprite, frames] : m_sprites) {
            // Sprites refer to page entries by position in the container, so each TPAG index is
            // swapped for its offset. at() throws for an index that was never added.
            for (const int frame : frames) sprite.frames.push_back(entryOffsets.at(static_cast<size_t>(frame)));
            sprites.emplace_back(sprite);
        }
        WriteSprtChunk(m_writer, false, sprites);
        if (!m_fonts.empty()) {
            std::vector<std::optional<FontRecord>> fonts;
            for (auto& [font, entry] : m_fonts) {
                font.pageEntry = entryOffsets.at(static_cast<size_t>(entry));
                fonts.emplace_back(font);
            }
            WriteFontChunk(m_writer, fonts);
        }
        std::vector<std::optional<BackgroundRecord>> backgrounds;
        for (auto& [background, entry] : m_backgrounds) {
            // A background without a picture was given -1, which is written as offset 0 and must
            // not reach the lookup.
            background.pageEntry = entry >= 0 ? entryOffsets.at(static_cast<size_t>(entry)) : 0;
            backgrounds.emplace_back(background);
        }
        // Layer-format games read the layer-format background and texture records.
        const bool layerFormat = m_header.majorVersion >= 2;
        if (!backgrounds.empty()) WriteBgndChunk(m_writer, layerFormat, backgrounds);
        WriteTxtrChunk(m_writer, layerFormat, m_pages);
    }
    WriteRoomChunk(m_writer, version, {m_rooms.begin(), m_rooms.end()});
    // starts[i] is where entry i begins in the container, in the order of m_codes. The VARI and
    // FUNC occurrences are worked out from it, so CODE has to be written first.
    const std::vector<uint32_t> starts = WriteCodeChunk(m_writer, version, records);

    // One VARI entry per variable (kind, index, name) and operand form (whole
    // or by array index: the form lives in the top bits that the chain keeps),
    // one FUNC entry per name, each with its occurrences in container order.
    std::map<std::tuple<int32_t, int32_t, std::string, uint32_t>, std::vector<uint32_t>> variables;
    std::map<std::string, std::vector<uint32_t>> functions;
    FunctionsChunk func;
    for (size_t i = 0; i < m_codes.size(); ++i) {
        const Code& code = m_codes[i];
        for (const Code::VariableUse& use : code.m_variables) {
            // Turns an offset inside the entry into one in the container: an entry starting at
            // 5000 with the use at 12 gives 5012. The key gathers uses from all entries, so a
            // global used in three of them ends up in one record.
            variables[{use.kind, use.index, use.name, use.topBits}].push_back(starts[i] + use.offset);
        }
        for (const Code::FunctionUse& use : code.m_functions) functions[use.name].push_back(starts[i] + use.offset);
        if (!code.m_locals.empty()) func.locals.push_back({code.m_name, code.m_locals});
    }
    VariablesChunk vari;
    vari.globalCount = static_cast<uint32_t>(m_globalSlots.size());
    vari.instanceCount = static_cast<uint32_t>(m_instanceSlots.size());
    // This is the largest count in any single entry, not the sum: entries with 2 and 5 locals give
    // 5.
    vari.localCount = static_cast<uint32_t>(mostLocals);
    for (auto& [key, occurrences] : variables) {
        std::sort(occurrences.begin(), occurrences.end());
        VariableRecord& record = vari.variables.emplace_back();
        // The fields must stand in the same order as in the map's key. Kind and index have the
        // same type, so swapping them would still compile.
        std::tie(record.kind, record.index, record.name, record.operandTopBits) = key;
        record.occurrences = occurrences;
    }
    for (auto& [name, occurrences] : functions) {
        std::sort(occurrences.begin(), occurrences.end());
        func.functions.push_back({name, occurrences});
    }
    WriteVariChunk(m_writer, version, vari);
    WriteFuncChunk(m_writer, version, func);
    // Comes after the other chunks so that texts interned up to this point, those of PushText
    // among them, are in the pool.
    m_writer.WriteStringPool();
    return m_writer.Finish();
}

// ---- RunRunner -------------------------------------------------------------

namespace {

// Builds the child's whole environment from scratch: fixed settings first, then a few variables
// passed through from this process, then the caller's. Anything else set in this process does not
// reach the runner, which keeps runs alike on different machines.
std::vector<std::string> ChildEnvironment(const TempFolder& folder, const RunOptions& options)
{
    std::vector<std::pair<std::string, std::string>> values = {
        {"SDL_VIDEODRIVER", "offscreen"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"LIBGL_ALWAYS_SOFTWARE", "1"},
        {"GALLIUM_DRIVER", "llvmpipe"},
        // The software rasterizer starts a thread a core and each frame waits
        // for all of them; with many tests drawing side by side those threads
        // outnumber the cores many times over and a game falls far behind
        // its pace. A few threads each keep them at it.
        {"LP_NUM_THREADS", "4"},
        // The cache folder is new each run, so Mesa's shader cache would only
        // write: its writer thread may still hold an entry when a game ends
        // inside a frame, which the leak check then reports as ours.
        {"MESA_SHADER_CACHE_DISABLE", "true"},
        {"XDG_DATA_HOME", (folder.Path() / "data").string()},
        {"XDG_CACHE_HOME", (folder.Path() / "cache").string()},
        {"HOME", folder.Path().string()},
    };
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        // An unset variable is left out, not passed as empty.
        if (const char* value = std::getenv(name)) values.emplace_back(name, value);
    }
    for (const auto& [name, value] : options.environment) {
        // The old entry goes first because a name standing twice would leave it to the child's
        // lookup which one counts. The caller's value therefore wins, and for a name the caller
        // gives twice the last one does.
        std::erase_if(values, [&](const auto& entry) { return entry.first == name; });
        values.emplace_back(name, value);
    }
    std::vector<std::string> environment;
    for (const auto& [name, value] : values) environment.push_back(name + "=" + value);
    return environment;
}

// Makes the null-ended array that posix_spawn expects. The pointers lead into the given strings,
// so that vector must outlive the result and stay unchanged until the child has been started.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

namespace {

// Where the line stands whole in the text from `from` on.
size_t FindLineFrom(const std::string& text, const std::string& line, size_t from)
{
    for (size_t at = text.find(line, from); at != std::string::npos; at = text.find(line, at + 1)) {
        const size_t end = at + line.size();
        // A match inside a longer line is passed over: looking for "b" in "ab\nb" rejects position
        // 1 and returns 3. The start and the end of the text count as line borders.
        if ((at == 0 || text[at - 1] == '\n') && (end == text.size() || text[end] == '\n')) return at;
    }
    return std::string::npos;
}

}  // namespace

size_t FindLine(const std::string& text, const std::string& line) { return FindLineFrom(text, line, 0); }

// Finds the label anywhere in the log, even inside a line, then walks on line by line. With label
// "n" and count 2, the log "n\n3\nx\n4\n" gives "3 4 ". A missing label gives an empty string, and
// too few numbers a shorter one.
std::string NumbersAfter(const std::string& log, const char* label, int count)
{
    size_t at = log.find(label);
    if (at == std::string::npos) return "";
    std::string numbers;
    for (int found = 0; found < count && at != std::string::npos;) {
        const size_t start = at + 1;
        at = log.find('\n', start);
        const std::string line = log.substr(start, at == std::string::npos ? std::string::npos : at - start);
        // The test looks at the characters alone: "-1.5" is taken, while "1e5" or a number with a
        // space beside it is skipped.
        if (line.empty() || line.find_first_not_of("0123456789.-") != std::string::npos) continue;
        numbers += line + ' ';
        ++found;
    }
    return numbers;
}

int CountWholeLines(const std::string& text, const std::string& line)
{
    int count = 0;
    for (size_t at = FindLineFrom(text, line, 0); at != std::string::npos; at = FindLineFrom(text, line, at + 1)) ++count;
    return count;
}

bool LinesFollow(const std::string& text, const std::string& label, const std::string& lines)
{
    // Only the first place where the label stands as a whole line is tried; a later one with the
    // right lines after it does not count.
    const size_t at = FindLine(text, label);
    if (at == std::string::npos) return false;
    const size_t next = text.find('\n', at);
    if (next == std::string::npos) return false;
    // The added newline makes the last line match whole, so "1\n2" does not match a log that goes
    // on with "1\n23". It also means the log must have a newline after that last line.
    return text.compare(next + 1, lines.size() + 1, lines + "\n") == 0;
}

std::string RunResult::Describe() const
{
    std::string text;
    // Asked first, because a run that timed out leaves status and signal at their defaults, and
    // the text would otherwise report exit status -1.
    if (timedOut) {
        text = "timed out";
    } else if (signal != 0) {
        text = "ended by signal " + std::to_string(signal);
    } else {
        text = "exit status " + std::to_string(status) + " (" + std::to_string(ExitCode()) + ")";
    }
    return text + "\n--- log ---\n" + log + "\n--- stdout ---\n" + out + "\n--- stderr ---\n" + err;
}

// Sets up the folder, arguments and environment, starts the child with its output going to files,
// polls it, and reads the files back. The folder lives only as long as this call, so whatever a
// test needs has to be copied into the result here.
RunResult RunRunner(const std::vector<uint8_t>& container, const RunOptions& options)
{
    TempFolder folder("zb_runner_game");
    const std::filesystem::path game = folder.Path() / options.gameFileName;
    const std::filesystem::path log = folder.Path() / "log.txt";
    const std::filesystem::path out = folder.Path() / "stdout.txt";
    const std::filesystem::path err = folder.Path() / "stderr.txt";
    if (options.writeGame) WriteFileBytes(game, container);
    for (const auto& [name, text] : options.files) WriteFileText(folder.Path() / name, text);

    const std::string executable = options.executable.empty() ? std::string(ZB_RUNNER_EXECUTABLE) : options.executable;
    std::vector<std::string> arguments = {executable, "-output", log.string()};
    if (options.gameSwitch) arguments.insert(arguments.begin() + 1, {"-game", game.string()});
    if (options.headless) arguments.push_back("-headless");
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment = ChildEnvironment(folder, options);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Output goes to files and not pipes: nobody reads it until the child is done, and a full pipe
    // would block the child.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Relative names, such as a debug file given in the arguments, then land in the temporary
    // folder. A relative path to the executable would be looked up from there as well.
    posix_spawn_file_actions_addchdir_np(&actions, folder.Path().c_str());
    pid_t child = 0;
    // posix_spawn sets no limits: the child takes this process's, set only
    // for the start (nothing is written meanwhile), and the ignored signal.
    rlimit ownLimit{};
    struct sigaction ownAction {};
    if (options.fileSizeLimit != 0) {
        getrlimit(RLIMIT_FSIZE, &ownLimit);
        // Only the soft limit is lowered. The hard limit stays as it was, since an unprivileged
        // process could not raise it again afterwards.
        const rlimit limit{options.fileSizeLimit, ownLimit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
        struct sigaction ignore {};
        // An ignored signal stays ignored across exec, while a handler would be reset. With the
        // default action, a write past the limit would end the runner instead of failing.
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &ownAction);
    }
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    // Both are put back before the check for a failed start, so a throw does not leave this
    // process with the child's limit.
    if (options.fileSizeLimit != 0) {
        setrlimit(RLIMIT_FSIZE, &ownLimit);
        sigaction(SIGXFSZ, &ownAction, nullptr);
    }
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so the message is made from that value and not
    // from errno.
    if (spawned != 0) throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned));

    RunResult result;
    result.folder = folder.Path().string();
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    int wstatus = 0;
    // Starts out true when no signal was asked for, which switches the check in the loop off.
    // Afterwards it keeps the signal from being sent twice.
    bool signalled = options.signalAtLine.empty() && !options.signalWhen;
    for (;;) {
        rusage usage {};
        // Returns 0 at once while the child runs, so the loop can also watch the log and the
        // clock. wait4 is used because it hands over the resource usage that gives the peak
        // memory.
        const pid_t done = wait4(child, &wstatus, WNOHANG, &usage);
        if (done == child) {
            result.maxResidentKb = static_cast<int64_t>(usage.ru_maxrss);
            break;
        }
        // signalWhen takes precedence over signalAtLine when both are set. For the line, the whole
        // log is read and counted anew on each turn.
        if (!signalled && (options.signalWhen ? options.signalWhen()
                                              : CountWholeLines(ReadFileText(log), options.signalAtLine) >= options.signalAtCount)) {
            kill(child, options.signal);
            signalled = true;
        }
        if (done < 0 && errno != EINTR) throw std::runtime_error("lost the runner process");
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            // The killed child is still waited for: this clears its process entry and makes sure
            // it no longer writes when the files are read below. An interrupted wait is repeated.
            while (waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
            }
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After a timeout the wait status only shows the SIGKILL sent above, so status and signal keep
    // their defaults and timedOut tells the story.
    if (!result.timedOut) {
        if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
        if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
    }
    result.log = ReadFileText(log);
    result.out = ReadFileText(out);
    result.err = ReadFileText(err);
    for (const std::string& name : options.collect) {
        const std::filesystem::path path = folder.Path() / name;
        // A missing file still adds an empty text, so that collected[i] belongs to collect[i].
        result.collected.push_back(std::filesystem::exists(path) ? ReadFileText(path) : std::string());
    }
    return result;
}

void ExpectLogLines(const RunResult& run, const std::vector<std::string>& lines)
{
    size_t previous = 0;
    for (const std::string& line : lines) {
        // The search begins at the top of the log for each line and finds its first place. A line
        // listed twice therefore meets the same position again, which the check below accepts as
        // being in order.
        const size_t at = FindLine(run.log, line);
        EXPECT_NE(at, std::string::npos) << "the log lacks \"" << line << "\"\n" << run.Describe();
        // A missing line leaves previous alone, so the lines after it are still checked against
        // the last one found.
        if (at == std::string::npos) continue;
        EXPECT_GE(at, previous) << "\"" << line << "\" came out of order\n" << run.log;
        previous = at;
    }
}

BytecodeGame::Code& PrintLabelled(BytecodeGame::Code& code, const std::string& label)
{
    // The value is turned into text first, as the Add below is meant to join two strings: 5 with
    // the label "n=" prints "n=5".
    code.Call("string", 1).PushText(label);
    // The label goes first: swap it below the number's text.
    code.Asm().DupSwap(VM_TYPE_VARIABLE, 1, 1);
    return code.Add().PrintTop();
}
