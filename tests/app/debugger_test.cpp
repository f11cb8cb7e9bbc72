// The debugger link end to end: a runner started for debugging
// ("runner -debug -game FILE") on a writer-made bytecode game, and a test
// client that speaks the link over loopback as a development environment
// does, built from the records' layouts: the greeting and handshake, request
// packets, and replies read field by field.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/net_game.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/debug_chunks.h"

namespace {

using Clock = std::chrono::steady_clock;
using Code = BytecodeGame::Code;

// Opens packets in both directions: Request writes it as the first word and Reply expects it back.
// A mismatch in Reply means the client has lost its place in the stream, usually because an
// earlier reply was not read to its end.
constexpr uint32_t kMagic = 0xBE11C0DE;

// ---- the client's side of the wire ------------------------------------------

class Bytes {
public:
    // The writers return the object so that a packet reads as one chained expression in wire
    // order. Values are copied as they lie in memory, without padding or conversion, so the byte
    // order on the wire is the host's.
    Bytes& U32(uint32_t v) { return Raw(&v, 4); }
    Bytes& S32(int32_t v) { return Raw(&v, 4); }
    Bytes& U64(uint64_t v) { return Raw(&v, 8); }
    Bytes& F64(double v) { return Raw(&v, 8); }
    // The length counts the closing NUL: "watch" goes out as 6 followed by six bytes, and an empty
    // text as 1 followed by the NUL. Reader::Text relies on the same rule, which is why it treats
    // a length of 0 as an error.
    Bytes& Text(const std::string& text)
    {
        U32(static_cast<uint32_t>(text.size() + 1));
        Raw(text.c_str(), text.size() + 1);
        return *this;
    }
    // Raw bytes behind their exact length, with no NUL and no padding. The code section of the
    // game structure differs: there the reader has to skip padding up to a multiple of four.
    Bytes& Block(const std::vector<uint8_t>& bytes)
    {
        U32(static_cast<uint32_t>(bytes.size()));
        return Raw(bytes.data(), bytes.size());
    }
    Bytes& Raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
        return *this;
    }
    const std::vector<uint8_t>& Data() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Reads a reply's fields; a read past the end fails the test and reads zeros.
class Reader {
public:
    explicit Reader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    uint32_t U32() { return Get<uint32_t>(); }
    int32_t S32() { return Get<int32_t>(); }
    uint64_t U64() { return Get<uint64_t>(); }
    float F32() { return Get<float>(); }
    double F64() { return Get<double>(); }
    uint16_t U16() { return Get<uint16_t>(); }
    std::string Text()
    {
        const uint32_t n = U32();
        if (n == 0 || !Has(n)) {
            ADD_FAILURE() << "a text of " << n << " bytes at " << m_at << " of " << m_bytes.size();
            // Moving to the end makes later reads fail as well, instead of decoding fields from a
            // wrong position. It also makes Left() zero, which ends the loops that check it; the
            // failure macro itself does not stop the test.
            m_at = m_bytes.size();
            return {};
        }
        // The length includes the NUL, so n - 1 characters are copied and the last byte is checked
        // separately. The n == 0 test above keeps this subtraction from wrapping.
        std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_at), n - 1);
        EXPECT_EQ(m_bytes[m_at + n - 1], 0) << "a text ends in its NUL";
        m_at += n;
        return text;
    }
    std::vector<uint8_t> Take(size_t n)
    {
        if (!Has(n)) {
            ADD_FAILURE() << n << " bytes at " << m_at << " of " << m_bytes.size();
            m_at = m_bytes.size();
            return {};
        }
        std::vector<uint8_t> out(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at),
                                 m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at + n));
        m_at += n;
        return out;
    }
    // Goes through Take, so skipping past the end fails the test just as reading there does.
    void Skip(size_t n) { Take(n); }
    size_t Left() const { return m_bytes.size() - m_at; }

private:
    // m_at never passes the size, so the subtraction cannot wrap. Comparing m_at + n with the size
    // instead could overflow for a huge n taken from a reply.
    bool Has(size_t n) const { return n <= m_bytes.size() - m_at; }
    template <typename T>
    T Get()
    {
        T v{};
        if (!Has(sizeof v)) {
            ADD_FAILURE() << "a field of " << sizeof v << " bytes at " << m_at << " of " << m_bytes.size();
            m_at = m_bytes.size();
            return v;
        }
        // Texts of any length shift the fields that follow, so a field may start at an unaligned
        // address. Copying the bytes works at any offset, where a cast pointer would not.
        std::memcpy(&v, m_bytes.data() + m_at, sizeof v);
        m_at += sizeof v;
        return v;
    }
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

// One value from a reply. kind keeps the word as it was sent; real is filled for kinds 0, 7 and
// 13, and text for kind 1. For the other kinds the payload, if there is one, is read and dropped,
// so both stay at their defaults.
struct Value {
    uint32_t kind = 0;
    double real = 0;
    std::string text;
};

Value ReadValue(Reader& r)
{
    Value v;
    v.kind = r.U32();
    // The low 24 bits choose the payload; the top byte is ignored here but stays in v.kind. Each
    // case must consume exactly its payload (eight bytes, a text, four bytes, or nothing), because
    // fields follow without any marker and a wrong width would shift the rest of the reply.
    switch (v.kind & 0x00FFFFFF) {
    case 0:
    case 13: v.real = r.F64(); break;
    case 1: v.text = r.Text(); break;
    case 2:
    case 3:
    case 6:
    case 10: r.U64(); break;
    case 7: v.real = r.S32(); break;
    default: break;
    }
    return v;
}

// A count, then pairs of variable id and value. If an id came twice, the later value would replace
// the earlier one.
std::map<int32_t, Value> ReadVariables(Reader& r)
{
    std::map<int32_t, Value> variables;
    const uint32_t n = r.U32();
    // Also stops when the bytes run out, so a nonsense count such as 0xFFFFFFFF ends at the end of
    // the reply instead of failing billions of times.
    for (uint32_t i = 0; i < n && r.Left() > 0; ++i) {
        const int32_t id = r.S32();
        variables[id] = ReadValue(r);
    }
    return variables;
}

// The instance record of a version-1 project: 79 fixed words, then its variables.
struct InstanceRecord {
    uint32_t id = 0;
    uint32_t objectIndex = 0;
    float x = 0;
    std::map<int32_t, Value> variables;
};
InstanceRecord ReadInstance(Reader& r)
{
    InstanceRecord record;
    record.id = r.U32();
    record.objectIndex = r.U32();
    record.x = r.F32();
    // Three of the 79 fixed words have been read, so 76 words, 304 bytes, remain before the
    // variable count.
    r.Skip(4 * (79 - 3));
    record.variables = ReadVariables(r);
    return record;
}

// The object owns one socket descriptor and is handed to helpers by reference. Attach must succeed
// first; after that, requests and replies share one stream, so replies have to be read in the
// order in which their requests were sent.
class DebuggerClient {
public:
    // Closing the descriptor is also how a test makes the debugger vanish: destroying the client
    // while the game is paused cuts the link.
    ~DebuggerClient()
    {
        if (m_fd >= 0) close(m_fd);
    }

    // Connects (the runner may still be starting) and answers the greeting.
    bool Attach(int port, std::chrono::seconds patience)
    {
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline) {
            // A new socket for each try, because the state of a socket after a failed connect is
            // unspecified. The failed one is closed below and m_fd goes back to -1, the mark for
            // "not connected" that the check after the loop and the destructor use.
            m_fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
            close(m_fd);
            m_fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (m_fd < 0) return false;
        // The runner speaks first. The greeting is checked byte for byte before anything is sent,
        // so another program on the port makes Attach return false.
        const std::vector<uint8_t> greeting = Receive(NET_GREETING_LENGTH);
        if (greeting.size() != static_cast<size_t>(NET_GREETING_LENGTH) ||
            std::memcmp(greeting.data(), NET_GREETING, NET_GREETING_LENGTH) != 0) {
            return false;
        }
        // Four words, 16 bytes, which is also the value of the third. The confirmation follows the
        // same pattern: three words, the last of them 12.
        Send(Bytes().U32(NET_HANDSHAKE_WORD1).U32(NET_HANDSHAKE_WORD2).U32(16).U32(0).Data());
        Reader confirmation(Receive(12));
        // The && operators evaluate from left to right, so the three reads take the words in wire
        // order and stop at the first mismatch.
        return confirmation.U32() == NET_CONFIRM_WORD1 && confirmation.U32() == NET_CONFIRM_WORD2 &&
               confirmation.U32() == 12;
    }

    // Static and separate from sending, so that a test can cut or join packets before they go out.
    // The size word counts the four header words too: command 15 without arguments is 16 bytes,
    // and command 1 with its two argument words is 24.
    static std::vector<uint8_t> Request(uint32_t command, const Bytes& arguments = Bytes())
    {
        Bytes packet;
        packet.U32(kMagic).U32(44).U32(static_cast<uint32_t>(16 + arguments.Data().size())).U32(command);
        packet.Raw(arguments.Data().data(), arguments.Data().size());
        return packet.Data();
    }

    // A request with no reply (pause, run, step, breakpoints).
    void Tell(uint32_t command, const Bytes& arguments = Bytes()) { Send(Request(command, arguments)); }

    // The bytes in pieces ending at the cuts, with a pause after each piece
    // long enough for the runner to read it alone.
    void SendInPieces(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts)
    {
        // Cuts must ascend and lie within the packet, since each piece starts where the last one
        // ended. Cuts {1, 5} of 16 bytes give pieces of 1, 4 and 11 bytes.
        size_t from = 0;
        for (size_t cut : cuts) {
            Send({bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(cut)});
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            from = cut;
        }
        // The rest after the last cut. With no cuts this is the whole buffer in one send, which is
        // how two joined requests are delivered together.
        Send({bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end()});
    }

    // A request and its reply, past the reply's magic, size and command word.
    Reader Ask(uint32_t command, const Bytes& arguments = Bytes())
    {
        Tell(command, arguments);
        return Reply(command);
    }

    // The next reply, which must be to the command.
    Reader Reply(uint32_t command)
    {
        // The first eight bytes are read alone because the length of the rest is only known from
        // them. The size counts the whole packet: for a reply of one data word it is 16, leaving 8
        // bytes of body, the command and the word.
        Reader header(Receive(8));
        EXPECT_EQ(header.U32(), kMagic);
        const uint32_t size = header.U32();
        EXPECT_GE(size, 12u);
        // A size below 8 would wrap in the subtraction and ask for gigabytes. Such a reply gets an
        // empty body instead, and reading the command word from it then fails the test.
        Reader body(Receive(size >= 8 ? size - 8 : 0));
        EXPECT_EQ(body.U32(), command) << "the reply names its command";
        return body;
    }

private:
    void Send(const std::vector<uint8_t>& bytes)
    {
        // Without MSG_NOSIGNAL, sending to a runner that has already gone would raise SIGPIPE and
        // kill the whole test program. The assertion returns from Send alone, so the calling test
        // goes on and fails later at its next reply.
        ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    std::vector<uint8_t> Receive(size_t n)
    {
        std::vector<uint8_t> bytes(n);
        size_t got = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (got < n && Clock::now() < deadline) {
            // Polling for 100 ms at a time lets the loop look at the deadline regularly; a plain
            // recv could block for good on a runner that never answers.
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t r = recv(m_fd, bytes.data() + got, n - got, 0);
            // Zero means the runner closed the connection and a negative result is an error. No
            // more bytes will come in either case, so the wait ends before the deadline.
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        EXPECT_EQ(got, n) << "the runner answered in full";
        // The buffer shrinks to what really arrived. Otherwise a cut-off reply would be decoded as
        // if its missing part had been sent as zeros.
        bytes.resize(got);
        return bytes;
    }
    int m_fd = -1;
};

// ---- the game's structure as the client reads it -----------------------------

struct GameStructure {
    std::map<std::string, std::vector<uint8_t>> codeBytes;
    // For example, "oCounter/3/0" is oCounter's step event. Adding a byte offset within the code
    // to this address gives the address that a breakpoint request takes.
    std::map<std::string, uint64_t> eventAddress;  // "object/type/sub" -> code address
    std::vector<std::string> scripts;
    // Zero for a script that the reply lists without code.
    std::map<std::string, uint64_t> scriptAddress;
    std::vector<std::string> functions;
    std::vector<std::string> rooms;
    // code name -> its locals {200000 + index, name}
    std::map<std::string, std::vector<std::pair<int32_t, std::string>>> localNames;
    // True when parsing ended exactly at the last byte, which shows that the field layout used
    // here matches what the runner sent. A read past the end also leaves nothing over, but it has
    // already failed the test by then.
    bool readWhole = false;
};

// The reply is a run of tagged sections in a fixed order without a table of offsets, so fields of
// no interest must be read as well to reach the next one. The tag checks show in which section the
// reader lost its place.
GameStructure ReadGameStructure(Reader r)
{
    GameStructure game;
    EXPECT_EQ(r.U32(), 0x5645525Fu) << "VER_";
    EXPECT_EQ(r.U32(), 8u);
    r.U32();
    EXPECT_EQ(r.U32(), 0x434F4445u) << "CODE";
    // n is read once when the loop starts and i is declared beside it; the same form serves the
    // other counted lists here. Moving r.U32() into the condition would eat a word of the list on
    // every round.
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) {
        r.U32();
        const std::string name = r.Text();
        const uint32_t length = r.U32();
        std::vector<uint8_t> bytes = r.Take(length);
        // Code bytes are padded to a multiple of four. A length of 10 gives (4 - 2) % 4 = 2 bytes
        // to skip; a length of 8 gives (4 - 0) % 4 = 0, where the outer modulo turns 4 into
        // nothing.
        r.Skip((4 - length % 4) % 4);
        game.codeBytes[name] = std::move(bytes);
    }
    EXPECT_EQ(r.U32(), 0x4F424A5Fu) << "OBJ_";
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) {
        r.Skip(6 * 4);
        const std::string object = r.Text();
        // Each object carries 15 event lists in order of type, and an empty list still has its
        // count word. The type is therefore known only from the position.
        for (int type = 0; type < 15; ++type) {
            for (uint32_t events = r.U32(), e = 0; e < events; ++e) {
                const uint32_t sub = r.U32();
                r.U32();
                const uint64_t address = r.U64();
                r.Text();
                game.eventAddress[object + "/" + std::to_string(type) + "/" + std::to_string(sub)] = address;
            }
        }
    }
    EXPECT_EQ(r.U32(), 0x53435254u) << "SCRT";
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) {
        uint64_t address = 0;
        // A negative index means that the script has no code: its name follows at once, without
        // the two 64-bit words. Reading them regardless would swallow part of the name.
        if (static_cast<int32_t>(r.U32()) >= 0) {
            address = r.U64();
            r.U64();
        }
        game.scripts.push_back(r.Text());
        game.scriptAddress[game.scripts.back()] = address;
    }
    EXPECT_EQ(r.U32(), 0x46554E43u) << "FUNC";
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) game.functions.push_back(r.Text());
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) r.Text();  // built-in variables
    // The comma operator guarantees that the number is read before the text. Passing both reads as
    // arguments of one call would not, as their order would be unspecified.
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) (r.S32(), r.Text());
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) (r.S32(), r.Text());
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) {
        // The subscript creates the entry as soon as the name is read, even if the code then lists
        // no locals. The map is therefore empty only when the reply names no code in this list,
        // which the breakpoint test checks for the counter game.
        std::vector<std::pair<int32_t, std::string>>& names = game.localNames[r.Text()];
        for (uint32_t locals = r.U32(), k = 0; k < locals; ++k) {
            // Read in a statement of its own, because the compiler may evaluate the arguments of
            // emplace_back in any order and the id comes before the name.
            const int32_t id = r.S32();
            names.emplace_back(id, r.Text());
        }
    }
    r.U64();
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) r.Text();  // strings
    EXPECT_EQ(r.U32(), 0x43434F44u) << "CCOD";
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) {
        game.rooms.push_back(r.Text());
        // 0xFFFFFFFF stands for a room without creation code, and no address follows it. Any other
        // value is followed by a 64-bit word.
        if (r.U32() != 0xFFFFFFFFu) r.U64();
        for (uint32_t placed = r.U32(), k = 0; k < placed; ++k) (r.U32(), r.U64(), r.Text(), r.U32());
    }
    EXPECT_EQ(r.U32(), 0x544D4C4Eu) << "TMLN";
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) {
        r.Text();
        for (uint32_t moments = r.U32(), k = 0; k < moments; ++k) (r.U32(), r.U32(), r.U64());
    }
    game.readWhole = r.Left() == 0;
    return game;
}

// ---- the game --------------------------------------------------------------------

constexpr const char* kStepCode = "gml_Object_oCounter_Step_0";

// oCounter counts its steps: each step is three source lines, the second
// calling a script. The debug file gives both codes their lines.
struct CounterGame {
    // What a test needs to start the game and to find its way in it. The container is the game
    // itself; the debug file may be emptied, and then DebuggedRun gives the runner none.
    std::vector<uint8_t> container;
    std::vector<uint8_t> debugFile;
    int32_t lineOffsets[3] = {0, 0, 0};  // step code offsets where lines 1..3 start
};

// lastFrame: the step that ends the game; failPast: past this many frames
// the step divides by zero (0: never).
CounterGame MakeCounterGame(int32_t lastFrame = 3600, int32_t failPast = 0)
{
    CounterGame out;
    BytecodeGame game;
    game.Header().debuggerOff = 0;
    // The order of the AddCode calls fixes the code indices: scr_twice is 0, the create event 1
    // and the step 2. The debug records below and the node keys in the profiling test depend on
    // this order.
    Code& twice = game.AddCode("gml_Script_scr_twice");
    twice.PushIndex(0).PushBuiltinArray("argument").PushInt(2).Mul().Ret();
    Code& create = game.AddCode("gml_Object_oCounter_Create_0");
    // frames has to be the first instance variable the game names and total the second, because
    // the tests look them up by the ids 100000 and 100001.
    create.PushInt(0).PopVar(kSelf, "frames");
    Code& step = game.AddCode(kStepCode);
    // Each offset is taken just before the code of its source line is added, so it points at the
    // line's first instruction. Instructions inserted ahead of it move it along, and the tests
    // need no fixed numbers.
    out.lineOffsets[0] = static_cast<int32_t>(step.Asm().Offset());
    step.PushVar(kSelf, "frames").PushInt(1).Add().PopVar(kSelf, "frames");
    out.lineOffsets[1] = static_cast<int32_t>(step.Asm().Offset());
    step.PushVar(kSelf, "frames").Call("scr_twice", 1).PopVar(kSelf, "total");
    out.lineOffsets[2] = static_cast<int32_t>(step.Asm().Offset());
    step.PushVar(kSelf, "frames");
    PrintLabelled(step, "frame ");
    if (failPast > 0) {
        // With failPast 5000 and frames 6000 the comparison is true, the branch is not taken and 1
        // / 0 runs. With frames 5000 it is false and control jumps to the label. The Popz keeps
        // the stack balanced should the division ever yield a result.
        step.PushVar(kSelf, "frames").PushInt(failPast).Compare(kGreater);
        const BytecodeBuilder::Label fine = step.Asm().NewLabel();
        step.Asm().Branch(OP_BF, fine);
        step.Asm().PushImmediate(1);
        step.Asm().PushImmediate(0);
        step.Asm().Op(OP_DIV, VM_TYPE_INT32, VM_TYPE_INT32);
        step.Asm().Popz(VM_TYPE_INT32);
        step.Asm().Bind(fine);
    }
    // A run left to itself ends after lastFrame frames.
    step.PushVar(kSelf, "frames").PushInt(lastFrame).Compare(kGreaterEqual);
    const BytecodeBuilder::Label going = step.Asm().NewLabel();
    step.Asm().Branch(OP_BF, going);
    step.CallAndDrop("game_end", 0);
    step.Asm().Bind(going);
    game.AddScript("scr_twice", twice.Index());
    const int counter = game.AddObject("oCounter", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    const int room = game.AddRoom("rm_start");
    game.Room(room).speed = 60;
    game.AddInstance(room, counter, 16, 32);
    out.container = game.Build();
    const std::string stepSource = "frames += 1;\ntotal = scr_twice(frames);\nshow_debug_message(\"frame \" + string(frames));\n";
    // One record for each code, in index order. Entry 1 stays empty, so the create event has no
    // line information.
    std::vector<DebugCodeRecord> records(3);
    records[0] = {{{0, 0}}, std::string("return argument0 * 2;\n")};
    const auto line2 = static_cast<int32_t>(stepSource.find("total"));
    const auto line3 = static_cast<int32_t>(stepSource.find("show_debug_message"));
    records[2] = {{{out.lineOffsets[0], 0}, {out.lineOffsets[1], line2}, {out.lineOffsets[2], line3}}, stepSource};
    out.debugFile = BuildDebugFile(records);
    return out;
}

}  // namespace

namespace {

// A runner started for debugging on the game, run on a thread of its own.
struct DebuggedRun {
    // Declared before the future, so it is destroyed after it: the port stays held until the run
    // has ended.
    HeldLoopbackPort port;
    // A future from std::async waits in its destructor. A test that leaves early after a failed
    // assertion therefore still waits for the runner. Tests declare their client after the run, so
    // the connection closes first and a game paused at a breakpoint is not left waiting for it.
    std::future<RunResult> result;

    explicit DebuggedRun(const CounterGame& game, std::vector<std::string> extra = {},
                         std::vector<std::pair<std::string, std::string>> environment = {})
    {
        RunOptions options;
        // "-debug" before the game is named, as a development environment starts a game.
        options.gameSwitch = false;
        options.arguments = {"-debug", "-game", "game.win"};
        options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
        // An emptied debug file is left out altogether, so the runner starts without line
        // information instead of with a file of no bytes.
        if (!game.debugFile.empty()) {
            options.files.push_back({"game.zbdebug", std::string(game.debugFile.begin(), game.debugFile.end())});
        }
        options.environment.push_back({"ZB_DEBUGGER_PORT", std::to_string(port)});
        options.environment.insert(options.environment.end(), environment.begin(), environment.end());
        options.timeout = std::chrono::seconds(120);
        // The lambda holds its own copies of the container and the options. The options are local
        // to this constructor and are gone while the runner is still working.
        result = std::async(std::launch::async, [container = game.container, options] { return RunRunner(container, options); });
    }
};

// A compiled expression: its name, code, variable sites {name, scope, offset},
// function sites {name, offset}, its strings and their sites.
struct Expression {
    // Offsets count bytes from the start of this code. The bytecode itself holds placeholder
    // operands of 0, and the site lists tell the runner which name, function or string belongs at
    // which offset.
    std::vector<uint8_t> code;
    std::vector<std::tuple<std::string, uint32_t, uint32_t>> variables;
    std::vector<std::pair<std::string, uint32_t>> functions;
    std::vector<std::string> strings;
    std::vector<uint32_t> stringSites;

    // The field order is the wire format of a watch after its id: name, code, variables,
    // functions, strings, string sites. The counts are written even when they are 0, since the
    // next list is found only by reading past them.
    void WriteTo(Bytes& b) const
    {
        b.Text("watch").Block(code);
        b.U32(static_cast<uint32_t>(variables.size()));
        for (const auto& [name, scope, offset] : variables) b.Text(name).U32(1).U32(scope).U32(offset);
        b.U32(static_cast<uint32_t>(functions.size()));
        for (const auto& [name, offset] : functions) b.Text(name).U32(1).U32(offset);
        b.U32(static_cast<uint32_t>(strings.size()));
        for (const std::string& text : strings) b.Text(text);
        b.U32(static_cast<uint32_t>(stringSites.size()));
        for (uint32_t offset : stringSites) b.U32(offset);
    }
};

// self.name, read.
Expression ReadSelf(const std::string& name)
{
    BytecodeBuilder a;
    Expression e;
    // Taken before the instruction is added, so the site names the start of the push. Taken
    // afterwards it would point past the end of the code.
    e.variables.emplace_back(name, 1, static_cast<uint32_t>(a.Offset()));
    a.PushVariable(kSelf, 0);
    e.code = a.Bytes();
    return e;
}

// self.name = value.
Expression AssignSelf(const std::string& name, int16_t value)
{
    BytecodeBuilder a;
    Expression e;
    // The immediate is 16 bits wide, which limits assigned values to -32768..32767. The conversion
    // that follows turns the integer into the variable type that the pop stores.
    a.PushImmediate(value);
    a.Op(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    // The site belongs to the pop, not to the start of the code, so the offset is read after the
    // push and the conversion have been added.
    e.variables.emplace_back(name, 1, static_cast<uint32_t>(a.Offset()));
    a.Pop(VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kSelf, 0);
    e.code = a.Bytes();
    return e;
}

// function(the expression's own string).
Expression CallWithText(const std::string& function, const std::string& text)
{
    BytecodeBuilder a;
    Expression e;
    e.strings.push_back(text);
    // A string push whose operand the site names: its word becomes the watch's own push.
    a.PushString(0);
    // Unlike a variable or function site, this one names the operand word, the last four bytes of
    // the push just added, hence the step back by 4.
    e.stringSites.push_back(static_cast<uint32_t>(a.Offset() - 4));
    a.Op(OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE);
    e.functions.emplace_back(function, static_cast<uint32_t>(a.Offset()));
    a.Call(0, 1);
    e.code = a.Bytes();
    return e;
}

// A call without arguments. The tests use it mainly with game_end, to finish a running game from
// outside.
Expression CallFunction(const std::string& function)
{
    BytecodeBuilder a;
    Expression e;
    e.functions.emplace_back(function, static_cast<uint32_t>(a.Offset()));
    a.Call(0, 0);
    e.code = a.Bytes();
    return e;
}

std::vector<Value> Watch(DebuggerClient& client, const std::vector<Expression>& expressions)
{
    Bytes b;
    b.U32(static_cast<uint32_t>(expressions.size()));
    for (size_t i = 0; i < expressions.size(); ++i) {
        // Ids run 7, 8, 9 and so on, apart from the positions 0, 1, 2, so a reply that numbered
        // its values instead of echoing the ids would fail the check below.
        b.U32(static_cast<uint32_t>(i + 7));
        expressions[i].WriteTo(b);
    }
    Reader r = client.Ask(10, b);
    std::vector<Value> values;
    const uint32_t n = r.U32();
    // The count comes from the reply and may be smaller than the number of expressions sent. A
    // caller that indexes the result has to check its size first.
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(r.U32(), i + 7) << "each value follows its watch's id";
        values.push_back(ReadValue(r));
    }
    EXPECT_EQ(r.Left(), 0u);
    return values;
}

struct FrameInfo {
    bool paused = false;
    // Console text carried by this reply. It may be just a part of what a caller waits for, so the
    // waiting loop joins the texts of successive replies.
    std::string output;
    int32_t profiledFrames = 0;
    // A key is a kind times 100000 plus an index: 100002 is kind 1, code index 2.
    std::vector<uint32_t> nodeKeys;
    bool samples = false;
};

FrameInfo AskFrameInfo(DebuggerClient& client, int32_t flags)
{
    Reader r = client.Ask(1, Bytes().U32(1234).S32(flags));
    FrameInfo info;
    info.paused = r.U32() != 0;
    EXPECT_EQ(r.U32(), 1234u) << "the echo comes back";
    r.S32();  // fps
    r.U32();  // memory
    EXPECT_EQ(r.U64(), 0u);
    info.output = r.Text();
    info.profiledFrames = r.S32();
    // The profile block exists only when frames were counted; otherwise the reply ends with the
    // zero count. Within it, node records follow only for a node count above 1, each made of a key
    // and 16 further bytes, 20 in all.
    if (info.profiledFrames > 0) {
        r.F32();
        r.F32();
        r.F32();
        const int32_t nodes = r.S32();
        if (nodes > 1) {
            for (int32_t i = 0; i < nodes; ++i) {
                info.nodeKeys.push_back(r.U32());
                r.Skip(16);
            }
        }
        info.samples = r.U32() == 1;
        // The samples are dropped unread, so the check below that nothing is left really tests
        // only replies without a profile.
        r.Skip(r.Left());
    }
    EXPECT_EQ(r.Left(), 0u);
    return info;
}

// The paused VM state with the self instance's record and the instance list.
struct PausedState {
    bool paused = false;
    // All bits set means paused while no code runs, for example between frames. AskVMState then
    // returns at once, with pc, self, the lists and the output at their defaults.
    uint64_t code = 0;
    uint32_t pc = 0;
    uint32_t self = 0;
    std::optional<InstanceRecord> instance;
    std::vector<uint32_t> instances;
    std::vector<uint64_t> callers;  // the call stack's code addresses, innermost first
    std::string output;
    bool readWhole = false;
};

PausedState AskVMState(DebuggerClient& client)
{
    // Bits: 0 instance list, 3 globals, 4 locals, 5 the self instance, 6 call stack.
    Reader r = client.Ask(11, Bytes().S32(1 | 8 | 16 | 32 | 64));
    PausedState state;
    state.paused = r.U32() != 0;
    // A running game is a normal answer here, not a failure: WaitUntilPaused asks again until this
    // flag is set.
    if (!state.paused) return state;
    r.U32();
    r.U64();
    state.code = r.U64();
    if (state.code == ~uint64_t{0}) return state;
    state.pc = r.U32();
    state.self = r.U32();
    r.U32();
    ReadVariables(r);  // locals
    // The instance record is present only after a 1. Reading it regardless would take the
    // following fields for an instance.
    if (r.U32() == 1) state.instance = ReadInstance(r);
    const uint32_t argc = r.U32();
    for (uint32_t i = 0; i < argc; ++i) ReadValue(r);
    // An unusable count ends at the reply's last byte because of the check on the bytes left. Each
    // record holds a code address, 12 bytes that are skipped, its arguments and its variables.
    for (uint32_t records = r.U32(), i = 0; i < records && r.Left() > 0; ++i) {
        state.callers.push_back(r.U64());
        r.Skip(12);
        for (uint32_t args = r.U32(), k = 0; k < args; ++k) ReadValue(r);
        ReadVariables(r);
    }
    ReadVariables(r);  // globals
    state.output = r.Text();
    r.Skip(6 * 4);     // data-structure counts
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) {
        state.instances.push_back(r.U32());
        r.U32();
    }
    // A single word here because bit 1 is not in the request. With bits 1 and 2 set, whole blocks
    // come in these two places, so widening the mask above means parsing them here too.
    r.U32();  // render state
    r.U32();  // textures and surfaces
    r.Text(); // error text
    state.readWhole = r.Left() == 0;
    return state;
}

// Asks the VM state until the game stops (or the time is up).
PausedState WaitUntilPaused(DebuggerClient& client)
{
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    PausedState state;
    while (Clock::now() < deadline) {
        state = AskVMState(client);
        if (state.paused && state.code != ~uint64_t{0}) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // When the time is up the last state comes back as it is, usually not paused. Callers must
    // check paused before they rely on the other fields.
    return state;
}

int32_t FramesOf(const InstanceRecord& record)
{
    // frames is the game's first instance variable.
    const auto found = record.variables.find(100000);
    // -1 cannot be mistaken for a count, since frames starts at 0 and the step only adds to it.
    return found != record.variables.end() ? static_cast<int32_t>(found->second.real) : -1;
}

TEST(DebuggerLink, ADebuggerStopsAtABreakpointStepsOverACallChangesAVariableAndResumes)
{
    const CounterGame game = MakeCounterGame();
    DebuggedRun run(game);
    DebuggerClient client;
    ASSERT_TRUE(client.Attach(run.port, std::chrono::seconds(60))) << "the runner listens for its debugger on loopback";

    const GameStructure structure = ReadGameStructure(client.Ask(2));
    EXPECT_TRUE(structure.readWhole) << "the game structure is read to its last byte";
    ASSERT_EQ(structure.codeBytes.count(kStepCode), 1u);
    const std::vector<uint8_t>& stepBytes = structure.codeBytes.at(kStepCode);
    EXPECT_GE(stepBytes.size(), static_cast<size_t>(game.lineOffsets[2])) << "the code section carries the step's bytecode";
    const std::string stepKey = "oCounter/3/0";
    ASSERT_EQ(structure.eventAddress.count(stepKey), 1u) << "the object section lists oCounter's step event";
    const uint64_t stepAddress = structure.eventAddress.at(stepKey);
    EXPECT_NE(std::find(structure.scripts.begin(), structure.scripts.end(), "scr_twice"), structure.scripts.end());
    EXPECT_NE(std::find(structure.functions.begin(), structure.functions.end(), "show_debug_message"),
              structure.functions.end());
    EXPECT_EQ(structure.rooms, std::vector<std::string>{"rm_start"});

    // A breakpoint on the step's second line; set twice, it is one breakpoint.
    const uint64_t line2 = stepAddress + static_cast<uint64_t>(game.lineOffsets[1]);
    // A count of two, then for each entry an address and 1 to set or 0 to clear. Both entries name
    // the same address; a single clear later has to remove the breakpoint, or the resumed game
    // would stop again.
    client.Tell(9, Bytes().U32(2).U64(line2).U32(1).U64(line2).U32(1));
    PausedState stopped = WaitUntilPaused(client);
    ASSERT_TRUE(stopped.paused) << "the game stops at the breakpoint";
    EXPECT_TRUE(stopped.readWhole) << "the paused state is read to its last byte";
    EXPECT_EQ(stopped.code, stepAddress);
    EXPECT_EQ(stopped.pc, static_cast<uint32_t>(game.lineOffsets[1]));
    EXPECT_EQ(stopped.self, 100001u);
    ASSERT_TRUE(stopped.instance.has_value());
    EXPECT_EQ(stopped.instance->id, 100001u);
    EXPECT_FLOAT_EQ(stopped.instance->x, 16.0f);
    // Read from the game instead of expected as 1, because the game was already running when the
    // breakpoint arrived and may have counted any number of frames.
    const int32_t frames = FramesOf(*stopped.instance);
    EXPECT_GE(frames, 1) << "line 1 ran before the stop";
    EXPECT_EQ(stopped.instances, std::vector<uint32_t>{100001});
    EXPECT_TRUE(stopped.callers.empty()) << "an event's run has no saved calls and no outer run";

    // Watches: read a variable, change it, call a built-in with the watch's
    // own text, and one that cannot be evaluated.
    BytecodeBuilder broken;
    broken.PushImmediate(1);
    broken.PushImmediate(0);
    broken.Op(OP_DIV, VM_TYPE_INT32, VM_TYPE_INT32);
    broken.Op(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    Expression failing;
    failing.code = broken.Bytes();
    // The watches are evaluated in the order given. The read comes before the assignment, so
    // values[0] is still the old count, while the instance asked for afterwards holds 500.
    const std::vector<Value> values = Watch(client, {ReadSelf("frames"), AssignSelf("frames", 500),
                                                     CallWithText("show_debug_message", "said by a watch"), failing});
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].real, frames) << "the watch reads the paused instance's frames";
    EXPECT_NE(values[2].text, "Unable to evaluate") << "the watch's own text reaches the built-in";
    EXPECT_EQ(values[3].text, "Unable to evaluate") << "a division by zero in a watch is answered, not reported";
    EXPECT_NE(AskVMState(client).output.find("said by a watch\n"), std::string::npos)
        << "the paused state carries what the console printed meanwhile";
    // For each id asked, the reply repeats it and adds 1 and a record, or 0 and nothing more. The
    // made-up id 424242 stands second, so it also shows that the record before it was read to its
    // exact end.
    Reader instances = client.Ask(7, Bytes().U32(2).U32(100001).U32(424242));
    ASSERT_EQ(instances.U32(), 2u);
    EXPECT_EQ(instances.U32(), 100001u);
    ASSERT_EQ(instances.U32(), 1u);
    EXPECT_EQ(FramesOf(ReadInstance(instances)), 500) << "the watch's assignment changed the instance";
    EXPECT_EQ(instances.U32(), 424242u);
    EXPECT_EQ(instances.U32(), 0u) << "no such instance";
    EXPECT_EQ(instances.Left(), 0u);

    // Step over the line that calls the script: the stop is on line 3 of the
    // same code, not inside scr_twice.
    client.Tell(6, Bytes().U32(1));
    const PausedState stepped = WaitUntilPaused(client);
    ASSERT_TRUE(stepped.paused);
    EXPECT_EQ(stepped.code, stepAddress);
    EXPECT_EQ(stepped.pc, static_cast<uint32_t>(game.lineOffsets[2]));
    ASSERT_TRUE(stepped.instance.has_value());
    // Here 100001 is a variable id, that of total. It only happens to equal the id of the room's
    // instance.
    const auto total = stepped.instance->variables.find(100001);
    ASSERT_NE(total, stepped.instance->variables.end());
    EXPECT_EQ(total->second.real, 1000.0) << "scr_twice ran over the step (total = 500 * 2)";

    // Clear the breakpoint, run on, and read what the game printed meanwhile.
    client.Tell(9, Bytes().U32(1).U64(line2).U32(0));
    client.Tell(4);
    std::string output;
    FrameInfo info;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline && output.find("frame 503") == std::string::npos) {
        info = AskFrameInfo(client, 0);
        output += info.output;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(info.paused);
    EXPECT_NE(output.find("frame 501\nframe 502\n"), std::string::npos) << "the console's lines reach the debugger:\n" << output;

    // The game would otherwise run until frame 3600, about a minute at 60 steps a second. The
    // watch ends it at once, and the get below waits for the runner to exit.
    Watch(client, {CallFunction("game_end")});
    const RunResult result = run.result.get();
    ASSERT_TRUE(result.Exited()) << result.Describe();
    EXPECT_EQ(result.ExitCode(), 0) << result.Describe();
    ExpectLogLines(result, {"Debugger listening on 127.0.0.1:" + std::to_string(run.port), "Debugger connected"});
    EXPECT_TRUE(structure.localNames.empty()) << "no code of the counter game has locals";
}

TEST(DebuggerLink, StepIntoEntersTheScriptAndStepOutReturnsToItsCaller)
{
    const CounterGame game = MakeCounterGame();
    DebuggedRun run(game);
    DebuggerClient client;
    ASSERT_TRUE(client.Attach(run.port, std::chrono::seconds(60)));
    const GameStructure structure = ReadGameStructure(client.Ask(2));
    const uint64_t stepAddress = structure.eventAddress.at("oCounter/3/0");
    const uint64_t scriptAddress = structure.scriptAddress.at("scr_twice");
    // ReadGameStructure records 0 for a script without code, so this check keeps the comparison
    // below from passing on a missing address.
    ASSERT_NE(scriptAddress, 0u);
    const uint64_t line2 = stepAddress + static_cast<uint64_t>(game.lineOffsets[1]);
    client.Tell(9, Bytes().U32(1).U64(line2).U32(1));
    ASSERT_TRUE(WaitUntilPaused(client).paused);
    // Cleared while the game is still paused, so that the stops that follow can come only from the
    // step commands.
    client.Tell(9, Bytes().U32(1).U64(line2).U32(0));

    // Command 6 takes the kind of step: 0 goes into a call, 1 steps over it and 2 runs until the
    // current code returns.
    client.Tell(6, Bytes().U32(0));
    const PausedState inside = WaitUntilPaused(client);
    ASSERT_TRUE(inside.paused);
    EXPECT_EQ(inside.code, scriptAddress) << "step into stops on the script's first line";
    EXPECT_EQ(inside.pc, 0u);
    EXPECT_EQ(inside.callers, std::vector<uint64_t>{stepAddress}) << "the call stack holds the step's call";

    client.Tell(6, Bytes().U32(2));
    const PausedState back = WaitUntilPaused(client);
    ASSERT_TRUE(back.paused);
    EXPECT_EQ(back.code, stepAddress) << "step out stops back in the step's code";
    EXPECT_GT(back.pc, static_cast<uint32_t>(game.lineOffsets[1])) << "after the call";

    client.Tell(4);
    Watch(client, {CallFunction("game_end")});
    const RunResult result = run.result.get();
    EXPECT_EQ(result.ExitCode(), 0) << result.Describe();
}

// A game without its debug file has no line anywhere: a step still stops in
// the callee (into) and back in the caller (out, over).
TEST(DebuggerLink, StepsStopInCodeWithoutLineInformation)
{
    CounterGame game = MakeCounterGame();
    game.debugFile.clear();
    DebuggedRun run(game);
    DebuggerClient client;
    ASSERT_TRUE(client.Attach(run.port, std::chrono::seconds(60)));
    const GameStructure structure = ReadGameStructure(client.Ask(2));
    const uint64_t stepAddress = structure.eventAddress.at("oCounter/3/0");
    const uint64_t scriptAddress = structure.scriptAddress.at("scr_twice");
    // Breakpoints go by code address, so this one works without a debug file. The offset comes
    // from building the game, not from line information.
    const uint64_t call = stepAddress + static_cast<uint64_t>(game.lineOffsets[1]);
    client.Tell(9, Bytes().U32(1).U64(call).U32(1));
    ASSERT_TRUE(WaitUntilPaused(client).paused);
    client.Tell(9, Bytes().U32(1).U64(call).U32(0));

    // Both ways back from the script: first out (2), then over (1), which at the end of the callee
    // must also stop in the caller.
    for (const uint32_t back : {2u, 1u}) {
        client.Tell(6, Bytes().U32(0));
        const PausedState inside = WaitUntilPaused(client);
        ASSERT_TRUE(inside.paused) << "step into stops";
        EXPECT_EQ(inside.code, scriptAddress) << "at the script's first instruction";
        EXPECT_EQ(inside.pc, 0u);
        client.Tell(6, Bytes().U32(back));
        const PausedState returned = WaitUntilPaused(client);
        ASSERT_TRUE(returned.paused) << "step " << (back == 2 ? "out" : "over") << " stops";
        EXPECT_EQ(returned.code, stepAddress) << "back in the caller";
        EXPECT_GT(returned.pc, static_cast<uint32_t>(game.lineOffsets[1])) << "after the call";
        // The next frame's call, for the second round.
        client.Tell(9, Bytes().U32(1).U64(call).U32(1));
        // Resuming from inside the step runs to the next frame, where the breakpoint set again
        // above stops at the same instruction. After the second round the game is left paused
        // there too, which is why a run command follows the loop.
        client.Tell(4);
        ASSERT_TRUE(WaitUntilPaused(client).paused);
        client.Tell(9, Bytes().U32(1).U64(call).U32(0));
    }
    client.Tell(4);
    Watch(client, {CallFunction("game_end")});
    EXPECT_EQ(run.result.get().ExitCode(), 0);
}

// A request arrives whole however the stream cuts it: at every byte, byte by
// byte, and run together with the next.
TEST(DebuggerLink, ARequestCutAnywhereOrRunTogetherIsAnsweredWhole)
{
    const CounterGame game = MakeCounterGame();
    DebuggedRun run(game);
    DebuggerClient client;
    ASSERT_TRUE(client.Attach(run.port, std::chrono::seconds(60)));
    // Command 15 (the mouse instance): 16 bytes, a reply of one word.
    const std::vector<uint8_t> request = DebuggerClient::Request(15);
    // The request is 16 bytes long, so the cuts 1 to 15 cover every place where it can be split in
    // two, including inside the magic and inside the size word.
    for (size_t cut = 1; cut < request.size(); ++cut) {
        client.SendInPieces(request, {cut});
        Reader reply = client.Reply(15);
        EXPECT_EQ(reply.U32(), 0xFFFFFFFFu) << "cut at " << cut << ": no instance under the mouse";
        EXPECT_EQ(reply.Left(), 0u);
    }
    std::vector<size_t> everyByte;
    for (size_t at = 1; at < request.size(); ++at) everyByte.push_back(at);
    client.SendInPieces(request, everyByte);
    EXPECT_EQ(client.Reply(15).U32(), 0xFFFFFFFFu) << "byte by byte";
    std::vector<uint8_t> two = DebuggerClient::Request(15);
    const std::vector<uint8_t> frameInfo = DebuggerClient::Request(1, Bytes().U32(77).S32(0));
    two.insert(two.end(), frameInfo.begin(), frameInfo.end());
    client.SendInPieces(two, {});
    // The replies must come in the order of the requests, 15 and then 1. Reply checks the command
    // word and would fail if they were swapped.
    EXPECT_EQ(client.Reply(15).U32(), 0xFFFFFFFFu);
    Reader info = client.Reply(1);
    info.U32();  // paused
    EXPECT_EQ(info.U32(), 77u) << "the second request of one send is answered too";

    Watch(client, {CallFunction("game_end")});
    const RunResult result = run.result.get();
    EXPECT_EQ(result.ExitCode(), 0) << result.Describe();
}

// The server's socket as the system lists it: bound to 127.0.0.1 alone.
TEST(DebuggerLink, TheLinkListensOnTheLoopbackInterfaceOnly)
{
    const CounterGame game = MakeCounterGame();
    DebuggedRun run(game);
    DebuggerClient client;
    ASSERT_TRUE(client.Attach(run.port, std::chrono::seconds(60)));
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", static_cast<int>(run.port));
    const std::string table = ReadFileText("/proc/net/tcp");
    bool listening = false;
    bool anywhere = false;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // The table's heading also passes through this loop; its fourth field is not 0A, so it is
        // skipped like a socket in another state.
        if (state != "0A") continue;  // listening
        char port[8];
        std::snprintf(port, sizeof port, ":%04X", static_cast<int>(run.port));
        if (local == wanted) listening = true;
        // The last five characters are the colon and four port digits. A match on them with a
        // different address means that the port is also open on another interface.
        if (local.size() > 5 && local.substr(local.size() - 5) == port && local != wanted) anywhere = true;
    }
    EXPECT_TRUE(listening) << table;
    EXPECT_FALSE(anywhere) << "no other address listens on the debugger's port\n" << table;
    Watch(client, {CallFunction("game_end")});
    EXPECT_EQ(run.result.get().ExitCode(), 0);
}

TEST(DebuggerLink, RemoteProfilingSendsTheFramesCallTreeAndSamples)
{
    const CounterGame game = MakeCounterGame();
    DebuggedRun run(game);
    DebuggerClient client;
    ASSERT_TRUE(client.Attach(run.port, std::chrono::seconds(60)));
    // Flags bit 0 turns profiling on; the next replies carry the frames since the last.
    AskFrameInfo(client, 1);
    FrameInfo info;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // The requests keep flag 1 set, because a request with 0 would turn profiling off again. The
    // first request only switches it on, so its own reply is not examined.
    while (Clock::now() < deadline && info.profiledFrames == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        info = AskFrameInfo(client, 1);
    }
    ASSERT_GT(info.profiledFrames, 0) << "profiled frames are counted";
    EXPECT_TRUE(info.samples) << "a debugger's profile carries the per-frame samples";
    const auto has = [&](uint32_t key) { return std::find(info.nodeKeys.begin(), info.nodeKeys.end(), key) != info.nodeKeys.end(); };
    EXPECT_TRUE(has(6 * 100000 + 21)) << "the step is a node";
    EXPECT_TRUE(has(1 * 100000 + 2)) << "the step event's code (index 2) is a node";
    EXPECT_TRUE(has(1 * 100000 + 0)) << "scr_twice (code 0) is a node";
    // Off again: the replies carry no profile.
    AskFrameInfo(client, 0);
    // At 60 steps a second several frames pass in this time. They would be counted in the next
    // reply if profiling were still on.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(AskFrameInfo(client, 0).profiledFrames, 0);

    Watch(client, {CallFunction("game_end")});
    const RunResult result = run.result.get();
    EXPECT_EQ(result.ExitCode(), 0) << result.Describe();
}

TEST(DebuggerLink, MalformedRequestsAreDroppedAndTheLinkAnswersOn)
{
    const CounterGame game = MakeCounterGame();
    DebuggedRun run(game);
    DebuggerClient client;
    ASSERT_TRUE(client.Attach(run.port, std::chrono::seconds(60)));
    // Command 5 and an unknown one have no reply; a breakpoint outside any
    // code, or inside an instruction, is refused; counts past the request's end read nothing.
    client.Tell(5);
    client.Tell(99);
    client.Tell(9, Bytes().U32(2).U64(0x1000).U32(1).U64(0).U32(1));
    // The request claims a million entries but ends right after the count. The reply must then be
    // the bare command word, not entries made from bytes beyond the request.
    Reader ds = client.Ask(13, Bytes().U32(1000000));
    EXPECT_EQ(ds.Left(), 0u) << "a count the request cannot hold answers nothing";
    // One watch with id 1 and the name "w", then a code length of 0xFFFFFF with no code behind it.
    // The reply still comes, with a count of 0, so the client is not left waiting.
    Reader watches = client.Ask(10, Bytes().U32(1).U32(1).Text("w").U32(0xFFFFFF));
    EXPECT_EQ(watches.U32(), 0u) << "a code length past the request's end evaluates nothing";
    // The link still answers.
    EXPECT_FALSE(AskFrameInfo(client, 0).paused);
    Watch(client, {CallFunction("game_end")});
    const RunResult result = run.result.get();
    EXPECT_EQ(result.ExitCode(), 0) << result.Describe();
    EXPECT_NE(result.log.find("ProcessDebugPacket called with unknown command 5"), std::string::npos) << result.log;
    EXPECT_NE(result.log.find("ProcessDebugPacket called with unknown command 99"), std::string::npos) << result.log;
}

TEST(DebuggerLink, WithoutDebugTheRunnerListensForNoDebugger)
{
    CounterGame game = MakeCounterGame();
    // The port is passed to the runner although nothing should listen on it, so a missing log line
    // is due to how the game was started and not to a missing port.
    const HeldLoopbackPort port;
    RunOptions options;
    options.environment.push_back({"ZB_DEBUGGER_PORT", std::to_string(port)});
    options.arguments = {"-debug"};  // after "-game": a shipped game, not one started for debugging
    options.signalAtLine = "frame 30";
    std::future<RunResult> result = std::async(std::launch::async, [&] { return RunRunner(game.container, options); });
    const RunResult run = result.get();
    EXPECT_EQ(run.log.find("Debugger listening"), std::string::npos) << run.log;
    EXPECT_NE(FindLine(run.log, "frame 30"), std::string::npos) << run.Describe();
}

TEST(DebuggerLink, ADisconnectWhilePausedAtABreakpointLetsTheGameRunOn)
{
    const CounterGame game = MakeCounterGame(60);
    DebuggedRun run(game);
    // Held in an optional so that the client can be destroyed in the middle of the test, with the
    // breakpoint still set and the game stopped at it.
    std::optional<DebuggerClient> client(std::in_place);
    ASSERT_TRUE(client->Attach(run.port, std::chrono::seconds(60)));
    const GameStructure structure = ReadGameStructure(client->Ask(2));
    const uint64_t line3 = structure.eventAddress.at("oCounter/3/0") + static_cast<uint64_t>(game.lineOffsets[2]);
    client->Tell(9, Bytes().U32(1).U64(line3).U32(1));
    ASSERT_TRUE(WaitUntilPaused(*client).paused);
    client.reset();
    const RunResult result = run.result.get();
    ASSERT_TRUE(result.Exited()) << result.Describe();
    EXPECT_EQ(result.ExitCode(), 0) << "the game ran on to its last frame\n" << result.Describe();
    ExpectLogLines(result, {"Debugger connected", "Debugger disconnected", "frame 60"});
}

TEST(DebuggerLink, ARuntimeErrorWaitsForTheDebuggerWithItsReport)
{
    const CounterGame game = MakeCounterGame(3600, 5000);
    DebuggedRun run(game);
    DebuggerClient client;
    ASSERT_TRUE(client.Attach(run.port, std::chrono::seconds(60)));
    // Stop in the step, push frames past the failing count, and let the step fail.
    const GameStructure structure = ReadGameStructure(client.Ask(2));
    const uint64_t line2 = structure.eventAddress.at("oCounter/3/0") + static_cast<uint64_t>(game.lineOffsets[1]);
    client.Tell(9, Bytes().U32(1).U64(line2).U32(1));
    ASSERT_TRUE(WaitUntilPaused(client).paused);
    // 6000 is past both the failing count of 5000 and the last frame, 3600. The step does the
    // division before it checks for the last frame, so the error comes first.
    Watch(client, {AssignSelf("frames", 6000)});
    client.Tell(9, Bytes().U32(1).U64(line2).U32(0));
    client.Tell(4);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    std::string error;
    // A pause whose report is still empty does not end the loop; the state is asked for again
    // until the text appears or the time is up.
    while (Clock::now() < deadline && error.empty()) {
        Reader r = client.Ask(11, Bytes().S32(0));
        if (r.U32() == 0) continue;
        r.U32();
        r.U64();
        // These fields exist only while some code is current, so they are skipped over only then.
        // The globals that follow are there in both cases.
        if (r.U64() != ~uint64_t{0}) {
            r.Skip(12);
            ReadVariables(r);
            r.U32();
            r.U32();  // no call stack asked: 0xFFFFFFFF
        }
        ReadVariables(r);
        r.Text();
        r.Skip(6 * 4);
        for (uint32_t n = r.U32(), i = 0; i < n; ++i) r.Skip(8);
        r.Skip(8);
        error = r.Text();
        EXPECT_EQ(r.Left(), 0u);
    }
    EXPECT_NE(error.find("DoDiv :: Divide by zero"), std::string::npos) << "the paused state ends with the report:\n" << error;
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the report.
    EXPECT_EQ(error.rfind("\r\n___", 0), 0u) << "formatted as the error dialog formats it:\n" << error;
    client.Tell(4);
    const RunResult result = run.result.get();
    ASSERT_TRUE(result.Exited()) << result.Describe();
    EXPECT_EQ(result.ExitCode(), -1) << "resumed, the interpreter's error ends the game\n" << result.Describe();
}

TEST(DebuggerLink, AGameThatWaitsForItsDebuggerStartsItsFirstRoomOnRun)
{
    const CounterGame game = MakeCounterGame(30);
    DebuggedRun run(game, {}, {{"ZB_DEBUGGER_WAIT", "1"}});
    DebuggerClient client;
    ASSERT_TRUE(client.Attach(run.port, std::chrono::seconds(60)));
    // Time enough for the first room to start if the runner did not wait, so that the missing
    // instance below means something.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const FrameInfo waiting = AskFrameInfo(client, 0);
    EXPECT_TRUE(waiting.paused) << "the game waits, paused";
    Reader instances = client.Ask(7, Bytes().U32(1).U32(100001));
    instances.U32();
    // The reply's count and the repeated id are passed over; the word after them says whether the
    // instance exists.
    instances.U32();
    EXPECT_EQ(instances.U32(), 0u) << "the first room has not started";
    client.Tell(4);
    const RunResult result = run.result.get();
    EXPECT_EQ(result.ExitCode(), 0) << result.Describe();
    ExpectLogLines(result, {"...Waiting for debugger to connect...", "Debugger connected", "frame 1", "frame 30"});
}

// ---- debug_get_callstack and the profile dump, with no debugger attached ---------

// A script called from an object's create event prints each element of
// debug_get_callstack().
std::vector<uint8_t> CallStackGame(std::vector<uint8_t>* debugFile)
{
    BytecodeGame game;
    game.Header().debuggerOff = 0;
    Code& script = game.AddCode("gml_Script_scr_where");
    script.Call("debug_get_callstack", 0).PopVar(kGlobal, "stack");
    // Three elements are expected: the script, the event that called it and the closing 0. Each is
    // read from the global array by its index and printed on a line of its own.
    for (int16_t i = 0; i < 3; ++i) {
        script.PushIndex(i).PushVarArray(kGlobal, "stack");
        PrintLabelled(script, "stack: ");
    }
    script.CallAndDrop("game_end", 0);
    Code& create = game.AddCode("gml_Object_oAsker_Create_0");
    create.PushInt(0).PopVar(kSelf, "unused");
    const int32_t callAt = static_cast<int32_t>(create.Asm().Offset());
    create.CallAndDrop("scr_where", 0);
    game.AddScript("scr_where", script.Index());
    const int asker = game.AddObject("oAsker", {{ev_create, 0, create.Index()}});
    const int room = game.AddRoom("rm_start");
    game.AddInstance(room, asker);
    std::vector<DebugCodeRecord> records(2);
    records[0] = {{{0, 0}}, std::string("stack = debug_get_callstack();\n")};
    const std::string source = "unused = 0;\nscr_where();\n";
    records[1] = {{{0, 0}, {callAt, static_cast<int32_t>(source.find("scr_where"))}}, source};
    *debugFile = BuildDebugFile(records);
    return game.Build();
}

TEST(DebuggerLink, DebugGetCallstackListsTheScriptsAndEventsWithOrWithoutADebugger)
{
    // The same game runs both ways and must print the same stack. No client connects in either
    // round.
    for (const bool debugging : {false, true}) {
        SCOPED_TRACE(debugging ? "started for debugging" : "without a debugger");
        std::vector<uint8_t> debugFile;
        const std::vector<uint8_t> container = CallStackGame(&debugFile);
        RunOptions options;
        options.files.push_back({"game.zbdebug", std::string(debugFile.begin(), debugFile.end())});
        if (debugging) {
            options.gameSwitch = false;
            options.arguments = {"-debug", "-game", "game.win"};
            options.environment.push_back({"ZB_DEBUGGER_PORT", "0"});
        }
        const RunResult run = RunRunner(container, options);
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        ExpectLogLines(run, {"stack: gml_Script_scr_where:1", "stack: gml_Object_oAsker_Create_0:2", "stack: 0"});
    }
}

TEST(DebuggerLink, ProfileDumpIsWrittenAtExit)
{
    TempFolder folder("zb_profile");
    const std::filesystem::path dump = folder.Path() / "profile.txt";
    CounterGame game = MakeCounterGame();
    RunOptions options;
    options.arguments = {"-profiledump", dump.string(), "20"};
    options.signalAtLine = "frame 45";
    const RunResult run = RunRunner(game.container, options);
    ASSERT_TRUE(std::filesystem::exists(dump)) << run.Describe();
    const std::string text = ReadFileText(dump);
    EXPECT_NE(text.find(" (Win32)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Frame Count:"), std::string::npos) << text;
    EXPECT_NE(text.find("Average step time(ms):"), std::string::npos) << text;
    EXPECT_NE(text.find("CALL"), std::string::npos) << text;
    EXPECT_NE(text.find("MS/FRAME"), std::string::npos) << text;
    // Each name is searched with a newline before it and a space after it, so it has to open a
    // line and be complete. A name that appears inside a longer one does not count.
    for (const char* line : {"[DoAStep]", "[Mainloop_Process]", "[HandleStep]", kStepCode, "gml_Script_scr_twice", "show_debug_message"}) {
        EXPECT_NE(text.find(std::string("\n") + line + " "), std::string::npos) << "the dump has a line for " << line << ":\n" << text;
    }
    // The step and its script merge into one line each however many frames ran.
    EXPECT_EQ(text.find(std::string("\n") + kStepCode + " "), text.rfind(std::string("\n") + kStepCode + " ")) << text;
    const size_t count = text.find("Frame Count:");
    ASSERT_NE(count, std::string::npos);
    // The number stands in a column after the label, and the conversion skips the blanks before
    // it. 40 leaves a few frames of room below the 45 that had been printed.
    EXPECT_GE(std::stoi(text.substr(count + 30)), 40) << "the exit's dump counts every profiled frame:\n" << text;
}

}  // namespace

namespace {

// Drawing colours hold red in the lowest byte, whereas the images read back are 0xAARRGGBB. Red is
// therefore 0x0000FF here and 0xFFFF0000 in the pixel checks.
constexpr uint32_t kDebuggerRed = 0x0000FF, kDebuggerBlue = 0xFF0000, kDebuggerGreen = 0x00FF00;

// oPainter keeps a 16 x 8 surface; each draw paints it red
// with a blue 2-row bar at rows 1..2 (so a flipped read-back shows), then
// leaves the draw colour, alpha and alpha test set as below. scr_sum adds
// its arguments through two locals.
CounterGame MakePainterGame()
{
    CounterGame out;
    BytecodeGame game;
    game.Header().debuggerOff = 0;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 32;
    Code& sum = game.AddCode("gml_Script_scr_sum");
    // left is stored first and right second, which gives them the local ids 200000 and 200001 that
    // the test expects.
    sum.PushIndex(0).PushBuiltinArray("argument").PopVar(kLocal, "left");
    sum.PushIndex(1).PushBuiltinArray("argument").PopVar(kLocal, "right");
    sum.PushVar(kLocal, "left").PushVar(kLocal, "right").Add().Ret();
    Code& create = game.AddCode("gml_Object_oPainter_Create_0");
    // -1 names no surface, so the first draw finds none and creates it.
    create.PushReal(-1).PopVar(kSelf, "canvas");
    // Arguments are pushed last to first: 2 and then 1 makes the call scr_sum(1, 2). The draw code
    // follows the same rule, so pushing 8 and then 16 creates a surface 16 wide and 8 high.
    create.PushReal(2).PushReal(1).Call("scr_sum", 2).PopVar(kSelf, "three");
    Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    // Surfaces do not outlive a display reset: made again when gone, as games do.
    draw.PushVar(kSelf, "canvas").Call("surface_exists", 1).PushReal(0).Compare(kEqual);
    const BytecodeBuilder::Label made = draw.Asm().NewLabel();
    // The comparison asks whether surface_exists returned 0. If it did not, the surface is there
    // and the branch skips the creation.
    draw.Asm().Branch(OP_BF, made);
    draw.PushReal(8).PushReal(16).Call("surface_create", 2).PopVar(kSelf, "canvas");
    draw.Asm().Bind(made);
    // The last draw's alpha and alpha test are still set: painted opaque.
    draw.PushReal(1).CallAndDrop("draw_set_alpha", 1);
    draw.PushReal(0).CallAndDrop("draw_set_alpha_test", 1);
    draw.PushVar(kSelf, "canvas").CallAndDrop("surface_set_target", 1);
    draw.PushReal(kDebuggerRed).CallAndDrop("draw_clear", 1);
    draw.PushReal(kDebuggerBlue).CallAndDrop("draw_set_colour", 1);
    // Read from the last push back, this is draw_rectangle(2, 1, 5, 2, 0): columns 2 to 5 and rows
    // 1 to 2, filled. The pixels (3, 1) and (3, 2) that the test reads lie inside it.
    draw.PushReal(0).PushReal(2).PushReal(5).PushReal(1).PushReal(2).CallAndDrop("draw_rectangle", 5);
    draw.CallAndDrop("surface_reset_target", 0);
    // Set after the surface is done with, these are the last state changes in the draw event. The
    // test finds them in the paused state: green, an alpha of 0.5, the alpha test on and its
    // reference 100.
    draw.PushReal(kDebuggerGreen).CallAndDrop("draw_set_colour", 1);
    draw.PushReal(0.5).CallAndDrop("draw_set_alpha", 1);
    draw.PushReal(1).CallAndDrop("draw_set_alpha_test", 1);
    draw.PushReal(100).CallAndDrop("draw_set_alpha_test_ref_value", 1);
    game.AddScript("scr_sum", sum.Index());
    const int painter = game.AddObject("oPainter", {{ev_create, 0, create.Index()}, {ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_start");
    game.Room(room).speed = 60;
    game.AddInstance(room, painter, 0, 0);
    out.container = game.Build();
    // Three empty records, one for each code: the game has a debug file but no lines or sources in
    // it.
    out.debugFile = BuildDebugFile(std::vector<DebugCodeRecord>(3));
    return out;
}

struct DebuggerImage {
    int32_t slot = -1;
    int32_t surface = -1;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows top first
    // Rows lie one after another: in a 16 x 8 image (15, 7) is 7 * 16 + 15 = 127, the last pixel.
    // A position beyond the pixels throws instead of reading outside them.
    uint32_t At(uint32_t x, uint32_t y) const { return pixels.at(y * width + x); }
};

// Command 18 for {index, texture flag} pairs; a failed read is slot -1.
std::vector<DebuggerImage> AskImages(DebuggerClient& client, const std::vector<std::pair<int32_t, uint32_t>>& requests)
{
    Bytes b;
    b.U32(static_cast<uint32_t>(requests.size()));
    for (const auto& [index, texture] : requests) b.S32(index).U32(texture);
    Reader r = client.Ask(18, b);
    EXPECT_EQ(r.U32(), requests.size());
    std::vector<DebuggerImage> images(requests.size());
    for (DebuggerImage& image : images) {
        image.slot = r.S32();
        // A failed entry is the single word -1. Reading on would take the next entry's slot for
        // this one's surface.
        if (image.slot < 0) continue;
        image.surface = r.S32();
        image.width = r.U32();
        image.height = r.U32();
        const uint32_t bytes = r.U32();
        EXPECT_EQ(bytes, image.width * image.height * 4);
        image.pixels.resize(bytes / 4);
        const std::vector<uint8_t> raw = r.Take(bytes);
        // A short reply leaves the pixels at zero; Take has already failed the test, and copying
        // the full length from its empty result would read out of bounds.
        if (raw.size() == bytes) std::memcpy(image.pixels.data(), raw.data(), bytes);
    }
    EXPECT_EQ(r.Left(), 0u);
    return images;
}

}  // namespace

TEST(DebuggerLink, APausedGameShowsItsRenderStateSurfacesImagesLocalNamesAndHeap)
{
    const CounterGame game = MakePainterGame();
    DebuggedRun run(game);
    DebuggerClient client;
    ASSERT_TRUE(client.Attach(run.port, std::chrono::seconds(60)));
    // The checks run in a function of their own, so a failed one still ends the game below.
    [&] {
    const GameStructure structure = ReadGameStructure(client.Ask(2));
    EXPECT_TRUE(structure.readWhole);
    const std::vector<std::pair<int32_t, std::string>> sumLocals = {{200000, "left"}, {200001, "right"}};
    ASSERT_EQ(structure.localNames.count("gml_Script_scr_sum"), 1u);
    EXPECT_EQ(structure.localNames.at("gml_Script_scr_sum"), sumLocals) << "the script's locals by index";

    // The heap figure is the runner's own allocations: something, and far from all memory.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Reader frame = client.Ask(1, Bytes().U32(1).S32(0));
    // The paused flag, the echo and the frame rate come before the memory figure, three words of
    // four bytes each.
    frame.Skip(12);
    const uint32_t heap = frame.U32();
    EXPECT_GT(heap, 4096u) << "a running game holds memory";
    EXPECT_LT(heap, 1u << 30);

    // Paused after some frames drew: render state (bit 1) and textures and surfaces (bit 2).
    client.Tell(3);
    Reader state = client.Ask(11, Bytes().S32(2 | 4));
    ASSERT_EQ(state.U32(), 1u) << "paused";
    state.Skip(12);  // heap, u64 0
    EXPECT_EQ(state.U64(), ~uint64_t{0}) << "paused between frames: no code runs";
    EXPECT_EQ(state.U32(), 0u) << "globals not asked";
    state.Text();
    state.Skip(6 * 4);
    EXPECT_EQ(state.U32(), 0u) << "instance list not asked";
    // 38 words: 35 render states, then the draw colour, the draw alpha and the 3-D flag, read one
    // after the other below.
    ASSERT_EQ(state.U32(), 38u);
    std::vector<uint32_t> render(35);
    for (uint32_t& value : render) value = state.U32();
    // The states are numbered from 1 and the vector from 0, hence the "- 1": state 5 is the fifth
    // word.
    EXPECT_EQ(render[5 - 1], 1u) << "alpha test on";
    EXPECT_EQ(render[10 - 1], 100u) << "alpha test reference";
    EXPECT_EQ(state.U32(), kDebuggerGreen) << "draw colour";
    // 0.5 * 255 is 127.5, and the fraction is cut off rather than rounded up to 128.
    EXPECT_EQ(state.U32(), 127u) << "draw alpha 0.5 as a byte";
    EXPECT_EQ(state.U32(), 0u) << "not in 3-D mode";
    const int32_t slots = state.S32();
    ASSERT_GE(slots, 1);
    const int32_t appSurface = state.S32();
    std::vector<int32_t> surfaces(state.U32());
    for (int32_t& id : surfaces) id = state.S32();
    state.Text();
    EXPECT_EQ(state.Left(), 0u);
    // The canvas is the one surface besides the application surface, which
    // is listed while it exists.
    std::vector<int32_t> others;
    for (int32_t id : surfaces) {
        if (id != appSurface) others.push_back(id);
    }
    ASSERT_EQ(others.size(), 1u) << "application surface " << appSurface << ", " << surfaces.size() << " surfaces";
    const int32_t canvas = others[0];
    // This value stands for an application surface that does not exist, in which case the canvas
    // is the only one listed. Any other id must be in the list itself, making two with the canvas.
    if (appSurface != static_cast<int32_t>(0xFEEEDEADu)) {
        EXPECT_EQ(surfaces.size(), 2u);
    }

    // The canvas read back by surface id, then by its texture slot; handles
    // that name nothing answer -1.
    std::vector<DebuggerImage> images = AskImages(client, {{canvas, 0}, {9999, 0}, {-1, 1}, {slots, 1}, {0x7FFFFFFF, 1}});
    ASSERT_EQ(images.size(), 5u);
    const DebuggerImage& bySurface = images[0];
    ASSERT_GE(bySurface.slot, 0);
    EXPECT_EQ(bySurface.surface, canvas);
    ASSERT_EQ(bySurface.width, 16u);
    ASSERT_EQ(bySurface.height, 8u);
    EXPECT_EQ(bySurface.At(0, 0), 0xFFFF0000u) << "red";
    EXPECT_EQ(bySurface.At(3, 1), 0xFF0000FFu) << "the blue bar's first row";
    EXPECT_EQ(bySurface.At(3, 2), 0xFF0000FFu);
    // The bar lies in rows 1 and 2, so an image turned upside down would have it in rows 5 and 6.
    // Red at row 6 together with blue at row 1 rules that out.
    EXPECT_EQ(bySurface.At(3, 6), 0xFFFF0000u) << "rows are top first";
    EXPECT_EQ(bySurface.At(15, 7), 0xFFFF0000u);
    for (size_t i = 1; i < images.size(); ++i) EXPECT_EQ(images[i].slot, -1) << "request " << i;
    const std::vector<DebuggerImage> byTexture = AskImages(client, {{bySurface.slot, 1}});
    ASSERT_EQ(byTexture.size(), 1u);
    EXPECT_EQ(byTexture[0].slot, bySurface.slot);
    EXPECT_EQ(byTexture[0].surface, -1) << "a texture request names no surface";
    // The game is still paused, so both ways of asking read the same unchanged canvas and must
    // agree pixel for pixel.
    EXPECT_EQ(byTexture[0].pixels, bySurface.pixels);
    }();

    // The painter game has no last frame of its own. Without the run command and this call to
    // game_end, the wait for the result would last until the run's time limit.
    client.Tell(4);
    Watch(client, {CallFunction("game_end")});
    const RunResult result = run.result.get();
    EXPECT_EQ(result.ExitCode(), 0) << result.Describe();
}

TEST(DebuggerLink, AWaitingGameAnnouncesItselfOnLoopbackUntilADebuggerConnects)
{
    // The development environment's side: a datagram socket on loopback.
    const int listener = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is 0, so the system picks a free one and getsockname tells which.
    // This has to happen before the runner starts, because the number is passed to it through the
    // environment.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int announcePort = ntohs(address.sin_port);
    // The next datagram within the time, or nothing.
    const auto receive = [&](std::chrono::milliseconds patience) {
        std::vector<uint8_t> datagram(256);
        pollfd p{listener, POLLIN, 0};
        // An empty vector means that nothing came in time; the loops and checks below use it as
        // that sign.
        if (poll(&p, 1, static_cast<int>(patience.count())) <= 0) return std::vector<uint8_t>{};
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = recvfrom(listener, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK)) << "sent from this machine";
        datagram.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return datagram;
    };

    const CounterGame game = MakeCounterGame();
    DebuggedRun run(game, {}, {{"ZB_DEBUGGER_ANNOUNCE_PORT", std::to_string(announcePort)}, {"ZB_DEBUGGER_WAIT", "1"}});
    // The long wait covers the start of the runner. If nothing arrives, the reader gets no bytes
    // and the checks below fail one by one.
    Reader ping(receive(std::chrono::seconds(60)));
    EXPECT_EQ(ping.U32(), 0xDEADC0DEu) << "the network packet header";
    EXPECT_EQ(ping.U32(), 12u);
    EXPECT_EQ(ping.U32(), 8u);
    // The text is eight bytes without a NUL, its length given by the word before, so it is taken
    // as raw bytes. Reader::Text would expect a NUL within the count.
    const std::vector<uint8_t> text = ping.Take(8);
    EXPECT_EQ(std::string(text.begin(), text.end()), "CVR:Ping");
    EXPECT_EQ(ping.Left(), 0u);

    DebuggerClient client;
    ASSERT_TRUE(client.Attach(run.port, std::chrono::seconds(60)));
    EXPECT_TRUE(AskFrameInfo(client, 0).paused) << "the game waits for its debugger";
    // What was on its way before the connection is read; then nothing comes.
    while (!receive(std::chrono::milliseconds(100)).empty()) {
    }
    // Over a second of silence after the earlier datagrams have been drained. Without the
    // draining, one sent before the connection would be taken for a new announcement.
    EXPECT_TRUE(receive(std::chrono::milliseconds(1200)).empty()) << "a connected debugger ends the announcement";
    close(listener);

    // The game is still waiting, paused before its first room. It is told to run, and then the
    // watch ends it.
    client.Tell(4);
    Watch(client, {CallFunction("game_end")});
    const RunResult result = run.result.get();
    EXPECT_EQ(result.ExitCode(), 0) << result.Describe();
    EXPECT_NE(result.log.find("PingIP 127.0.0.1 Port:" + std::to_string(announcePort)), std::string::npos) << result.log;
}
