#pragma once
// Whole bytecode games for end-to-end tests, and the real runner to play them.
//
//   BytecodeGame game;
//   BytecodeGame::Code& create = game.AddCode("gml_Object_oCounter_Create_0");
//   create.PushInt(0).PopVar(kSelf, "frames");
//   BytecodeGame::Code& step = game.AddCode("gml_Object_oCounter_Step_0");
//   step.PushVar(kSelf, "frames").PushInt(1).Add().PopVar(kSelf, "frames");
//   const int counter = game.AddObject("oCounter", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
//   const int room = game.AddRoom("rm_start");
//   game.AddInstance(room, counter);
//   const RunResult run = RunRunner(game.Build());
//   EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
//
// Code builders name variables and functions; Build numbers them and writes
// the VARI and FUNC entries whose chains the loader patches, as a compiler
// would. Instance variables get instance slots 0, 1, ... in order of first
// use, globals global slots likewise, and locals the slots of their own code
// entry (a name used both whole and by array index gets one VARI entry per
// form, since the chain keeps the form's top bits). Built-in variables are named with PushBuiltin / PopBuiltin. Function
// calls name a built-in or a script (AddScript) alike; arguments are pushed
// last first, so argument0 is on top of the stack at the call.
//
// The container holds GEN8 (bytecode version 16), OPTN, LANG, SCPT, TMLN,
// OBJT, ROOM, TPAG, SPRT, FONT (when there are fonts), TXTR, CODE, VARI, FUNC and STRG, in that order. Every code entry ends
// with an added exit. Texts are interned as they are pushed, so a game is
// built once: Build hands the bytes over and the game cannot be used again.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/object/object.h"  // ev_create, ev_step, ... for EventCode
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tools/container_writer/container_writer.h"
#include "tools/container_writer/font_chunks.h"
#include "tools/container_writer/background_chunks.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/object_chunks.h"
#include "tools/container_writer/option_chunks.h"
#include "tools/container_writer/room_chunks.h"
#include "tools/container_writer/sprite_chunks.h"
#include "tools/container_writer/texture_chunks.h"

// Instance codes of variable accesses (an object index, 0 or more, also works).
inline constexpr int32_t kSelf = -1;
inline constexpr int32_t kOther = -2;
inline constexpr int32_t kAll = -3;
inline constexpr int32_t kGlobal = -5;
inline constexpr int32_t kLocal = -7;

// Comparison kinds of Code::Compare.
enum Comparison : uint32_t { kLess = 1, kLessEqual = 2, kEqual = 3, kNotEqual = 4, kGreaterEqual = 5, kGreater = 6 };

class BytecodeGame {
public:
    class Code {
    public:
        int Index() const { return m_index; }
        const std::string& Name() const { return m_name; }
        // The raw builder, for instructions the helpers do not cover.
        BytecodeBuilder& Asm() { return m_asm; }
        // The string-table index of a text (for Asm().PushString).
        uint32_t Text(const std::string& text);

        // Each leaves one variable-typed value on the stack.
        Code& PushInt(int32_t value);
        Code& PushReal(double value);
        Code& PushText(const std::string& text);
        // A read of scope.name (push.v); with shortForm a global or local is
        // read with push.g / push.l.
        Code& PushVar(int32_t scope, const std::string& name, bool shortForm = false);
        // Stores the variable-typed value on top into scope.name (pop.v.v).
        Code& PopVar(int32_t scope, const std::string& name);
        // scope.name[index]: the index is an int32 on top of the stack (PushIndex).
        Code& PushVarArray(int32_t scope, const std::string& name);
        // Stores into scope.name[index]: the value, then the int32 index on top.
        Code& PopVarArray(int32_t scope, const std::string& name);
        // An int32 array index (not a variable-typed value).
        Code& PushIndex(int16_t index);
        // A built-in variable of the running instance (room_speed, score, ...).
        Code& PushBuiltin(const std::string& name);
        Code& PopBuiltin(const std::string& name);
        // name[index] of a built-in array variable (argument, alarm, ...): the
        // int32 index on top (PushIndex); for the store, the value beneath it.
        Code& PushBuiltinArray(const std::string& name);
        Code& PopBuiltinArray(const std::string& name);
        // name of the script object whose value is on top of the stack
        // (instance code -9); for the store, the value to store beneath it.
        Code& PushVarOn(const std::string& name);
        Code& PopVarOn(const std::string& name);
        // container[key] (instance code -10): the container value on top, the
        // key beneath it; for the store, the value to store beneath both. The
        // name only names the access in reports.
        Code& PushElementOn(const std::string& name);
        Code& PopElementOn(const std::string& name);
        // delete of scope.name (pop.v.d; scope may also be -6 or -8) and of
        // name of the script object on top (-9); the delete's bool stays on
        // the stack.
        Code& DeleteVar(int32_t scope, const std::string& name);
        Code& DeleteVarOn(const std::string& name);
        Code& DeleteBuiltin(const std::string& name);
        // Calls the function value on top with the receiver beneath it and
        // argc arguments beneath that; the result stays on the stack.
        Code& CallValue(uint16_t argc);

        // Binary operators on the two variable-typed values on top.
        Code& Add() { return Binary(OP_ADD); }
        Code& Sub() { return Binary(OP_SUB); }
        Code& Mul() { return Binary(OP_MUL); }
        Code& Div() { return Binary(OP_DIV); }
        // A comparison (set.v.v) of the two values on top, leaving a bool (for
        // Asm().Branch(OP_BT / OP_BF, label)).
        Code& Compare(Comparison kind);

        // Calls a built-in or a script with the argc values on the stack; its
        // result stays on the stack.
        Code& Call(const std::string& function, uint16_t argc);
        // As Call, then drops the result.
        Code& CallAndDrop(const std::string& function, uint16_t argc);
        // show_debug_message(text) / show_debug_message(value on top).
        Code& Print(const std::string& text);
        Code& PrintTop();
        // Returns the value on top (ret.v) / leaves the code (exit.i).
        Code& Ret();
        Code& Exit();

    private:
        friend class BytecodeGame;
        struct VariableUse {
            int32_t kind;   // VARI kind
            int32_t index;  // VARI index
            std::string name;
            uint32_t offset;  // of the instruction inside the entry
            uint32_t topBits;
        };
        struct FunctionUse {
            std::string name;
            uint32_t offset;
        };
        Code(BytecodeGame& game, int index, std::string name) : m_game(game), m_index(index), m_name(std::move(name)) {}
        Code& Binary(VMOpcode opcode);
        // The VARI kind and index of scope.name, the name's slot being made on first use.
        std::pair<int32_t, int32_t> Resolve(int32_t scope, const std::string& name);
        void Use(int32_t scope, const std::string& name, bool array);

        BytecodeGame& m_game;
        int m_index;
        std::string m_name;
        BytecodeBuilder m_asm;
        std::vector<VariableUse> m_variables;
        std::vector<FunctionUse> m_functions;
        std::vector<std::string> m_locals;  // by slot
    };

    struct EventCode {
        int type;  // ev_create, ev_step, ...
        int subNumber;
        int code;  // code index
    };

    BytecodeGame();
    BytecodeGame(const BytecodeGame&) = delete;
    BytecodeGame& operator=(const BytecodeGame&) = delete;

    // A new code entry; references stay valid while the game lives.
    Code& AddCode(const std::string& name);
    // The script of that name runs the code; returns its index.
    int AddScript(const std::string& name, int code);
    // The time line's moments are {time, code}; returns its index.
    int AddTimeLine(const std::string& name, const std::vector<std::pair<uint32_t, int>>& moments);
    // Returns the object's index; Object(index) sets parent, depth, sprite and the rest.
    int AddObject(const std::string& name, const std::vector<EventCode>& events = {});
    ObjectRecord& Object(int index) { return m_objects.at(static_cast<size_t>(index)); }
    // Rooms play in the order they are added; Room(index) sets speed, size and the rest.
    int AddRoom(const std::string& name, int creationCode = -1);
    RoomRecord& Room(int index) { return m_rooms.at(static_cast<size_t>(index)); }
    // Places an instance in the room; returns its id (100001, 100002, ... over the game).
    int AddInstance(int room, int object, int32_t x = 0, int32_t y = 0, int creationCode = -1);
    // A texture page (an image file, such as EncodePng makes); returns its TXTR index.
    int AddTexturePage(std::vector<uint8_t> image);
    // A page entry (its page a TXTR index); returns its TPAG index.
    int AddPageEntry(const TexturePageEntry& entry);
    // A sprite whose frames are page entries by TPAG index; returns its index.
    int AddSprite(SpriteRecord sprite, const std::vector<int>& frameEntries);
    // A one-frame sprite that is the whole of a width x height image on a page
    // of its own, its bounding box the whole picture; returns its index.
    int AddPictureSprite(const std::string& name, int width, int height, std::vector<uint8_t> image);
    // A font whose glyphs lie on a page entry by TPAG index; returns its index.
    int AddFont(FontRecord font, int pageEntry);
    // A background drawn through a page entry by TPAG index (-1: none); returns its index.
    int AddBackground(BackgroundRecord background, int pageEntry);

    Gen8Header& Header() { return m_header; }
    OptionsChunk& Options() { return m_options; }
    // Chunks of the caller's own (SOND, AUDO, ...), written right after OPTN.
    void AddChunks(std::function<void(ContainerWriter&)> write) { m_extraChunks.push_back(std::move(write)); }

    // The container's bytes.
    std::vector<uint8_t> Build();

private:
    friend class Code;
    ContainerWriter m_writer;
    Gen8Header m_header;
    OptionsChunk m_options;
    std::vector<std::function<void(ContainerWriter&)>> m_extraChunks;
    std::deque<Code> m_codes;
    std::vector<ScriptRecord> m_scripts;
    std::vector<TimeLineRecord> m_timeLines;
    std::deque<ObjectRecord> m_objects;
    std::deque<RoomRecord> m_rooms;
    std::vector<TextureRecord> m_pages;
    std::vector<std::optional<TexturePageEntry>> m_entries;
    std::vector<std::pair<SpriteRecord, std::vector<int>>> m_sprites;
    std::vector<std::pair<FontRecord, int>> m_fonts;
    std::vector<std::pair<BackgroundRecord, int>> m_backgrounds;
    std::map<std::string, int32_t> m_instanceSlots;
    std::map<std::string, int32_t> m_globalSlots;
    int32_t m_lastInstanceId = 100000;
    bool m_built = false;
};

// try { body } catch (e) { onCatch with e on the stack } in code; the catch
// block sits before the try so that its position is known when the try
// hooks it.
template <typename Body, typename Catch>
void TryCatch(BytecodeGame::Code& code, Body body, Catch onCatch)
{
    BytecodeBuilder& a = code.Asm();
    const BytecodeBuilder::Label tryStart = a.NewLabel();
    const BytecodeBuilder::Label after = a.NewLabel();
    a.Branch(OP_B, tryStart);
    const auto catchAt = static_cast<int32_t>(a.Offset());
    onCatch();
    code.CallAndDrop("@@try_unhook@@", 0).CallAndDrop("@@finish_catch@@", 0);
    a.Branch(OP_B, after);
    a.Bind(tryStart);
    code.PushInt(-1).PushInt(catchAt).CallAndDrop("@@try_hook@@", 2);
    body();
    code.CallAndDrop("@@try_unhook@@", 0);
    a.Bind(after);
}

struct RunOptions {
    // Empty: the runner; else another program built on it (the game).
    std::string executable;
    bool headless = true;
    // Added after "-game FILE -output LOG" (and "-headless").
    std::vector<std::string> arguments;
    // Added to (or replacing) the child's environment.
    std::vector<std::pair<std::string, std::string>> environment;
    // Files written into the game's folder first, by name (e.g. "options.ini").
    std::vector<std::pair<std::string, std::string>> files;
    // The game file's name inside the folder; writeGame false leaves it missing.
    std::string gameFileName = "game.win";
    bool writeGame = true;
    // false: the command line names no game at all (no "-game FILE").
    bool gameSwitch = true;
    // Only a run that hangs waits this long; a sanitized run with a window
    // on a loaded machine can take a minute.
    std::chrono::milliseconds timeout{90000};
    // A signal sent to the runner once its log holds this whole line (empty:
    // none), as a user or the system ends a game that runs.
    std::string signalAtLine;
    // How many times the line stands in the log before the signal goes.
    int signalAtCount = 1;
    // Or: the signal goes once this returns true (asked every few
    // milliseconds while the runner runs), as a user ends a game when done
    // with it.
    std::function<bool()> signalWhen;
    int signal = 15;  // SIGTERM
    // The runner's largest file in bytes (RLIMIT_FSIZE, SIGXFSZ ignored, so a
    // write past it fails as on a full disk); 0 for none.
    uint64_t fileSizeLimit = 0;
    // Files of the game's folder read back once the run has ended, by name
    // (e.g. "data/Zorbit/SaveGame.sav"), into RunResult::collected.
    std::vector<std::string> collect;
};

// Options that send the runner's start-up trace ("-debugoutput") into the log.
inline RunOptions WithDebugTrace()
{
    RunOptions options;
    options.arguments = {"-debugoutput", "debug.txt"};
    return options;
}

struct RunResult {
    // The raw exit status, 0 to 255 (an exit(-1) shows as 255); -1 when the
    // process did not exit normally.
    int status = -1;
    // The signal that ended the process, 0 when it exited.
    int signal = 0;
    bool timedOut = false;
    // The "-output" log, standard output and standard error.
    std::string log;
    std::string out;
    std::string err;
    // The folder the game ran in (removed when RunRunner returns).
    std::string folder;
    // The text of each file of RunOptions::collect, in its order ("" when missing).
    std::vector<std::string> collected;
    // The most memory the process held resident, in KiB (0: not known).
    int64_t maxResidentKb = 0;

    bool Exited() const { return signal == 0 && !timedOut && status >= 0; }
    // The exit status as the program's signed 8-bit code: 255 reads as -1.
    int ExitCode() const { return status > 127 ? status - 256 : status; }
    // Everything above, for failure messages.
    std::string Describe() const;
};

// Where the whole line (without its newline) starts in text, or npos.
size_t FindLine(const std::string& text, const std::string& line);
// How many times the line stands whole in the text.
int CountWholeLines(const std::string& text, const std::string& line);
// Whether the whole line label is followed at once by lines (given without
// their last newline).
bool LinesFollow(const std::string& text, const std::string& label, const std::string& lines);
// Expects each line, whole, in the run's log, in this order.
void ExpectLogLines(const RunResult& run, const std::vector<std::string>& lines);
// The first count lines holding only a number after the label, joined with
// a space after each; other lines in between are passed over.
std::string NumbersAfter(const std::string& log, const char* label, int count);

// Appends show_debug_message(label + string(the value on top)).
BytecodeGame::Code& PrintLabelled(BytecodeGame::Code& code, const std::string& label);

// Binds top, then appends while (scope.counter <= last) as other compilers
// write it: the variable converted to a real and compared with a real
// constant. Returns the label the loop leaves to.
inline BytecodeBuilder::Label WhileAtMost(BytecodeGame::Code& c, int32_t scope, const std::string& counter, double last,
                                          BytecodeBuilder::Label top)
{
    BytecodeBuilder& a = c.Asm();
    const BytecodeBuilder::Label done = a.NewLabel();
    a.Bind(top);
    c.PushVar(scope, counter);
    a.Op(OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE);
    a.PushDouble(last);
    a.Op(OP_SET, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE, kLessEqual);
    a.Branch(OP_BF, done);
    return done;
}

// Appends with (object) { body(); }: pushenv to the end, the body, popenv
// back to its start.
template <typename Body>
void WithObject(BytecodeGame::Code& c, int object, Body body)
{
    BytecodeBuilder& a = c.Asm();
    a.PushImmediate(static_cast<int16_t>(object));
    const BytecodeBuilder::Label end = a.NewLabel();
    const BytecodeBuilder::Label start = a.NewLabel();
    a.Branch(OP_PUSHENV, end);
    a.Bind(start);
    body();
    a.Bind(end);
    a.Branch(OP_POPENV, start);
}

// Writes the container to a fresh temporary folder and runs the runner
// executable on it in that folder, as "runner -game FILE -output LOG
// [-headless] ARGUMENTS", with offscreen video, dummy audio, XDG_DATA_HOME
// inside the folder and the sanitizer options of this process. A run that
// outlasts the timeout is killed and reported as timed out.
RunResult RunRunner(const std::vector<uint8_t>& container, const RunOptions& options = {});
