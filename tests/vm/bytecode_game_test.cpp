// A whole bytecode game run by the runner: a container whose first room's
// creation code is a CODE entry calling built-ins through the FUNC chain,
// started headless with an output log, as a player's command line would.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runner/core/runner_entry.h"
#include "runner/core/runtime_error.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/temp_world.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tools/container_writer/code_chunks.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/option_chunks.h"
#include "tools/container_writer/room_chunks.h"

namespace {

constexpr const char* kCreationCodeName = "gml_RoomCC_rm_start_0_Create";

// Builds the creation code. Calls are recorded by built-in name; the writer
// threads each name's calls into its FUNC chain.
class CreationCode {
public:
    // Keeps a reference, so the writer must outlive this object.
    explicit CreationCode(ContainerWriter& writer) : m_writer(writer) {}

    BytecodeBuilder& Code() { return m_code; }
    // Interns the text in the container and pushes it, then converts it to a value, the form in
    // which arguments are passed here.
    void PushText(const std::string& text)
    {
        m_code.PushString(m_writer.InternString(text));
        m_code.Op(OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE);
    }
    void PushInt(int16_t value)
    {
        m_code.PushImmediate(value);
        m_code.Op(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    }
    // Calls the built-in with the values on the stack; its result stays there.
    void CallKeep(const std::string& builtin, uint16_t argc)
    {
        // The offset is taken before the call is emitted, while Offset() still points at the call
        // instruction itself.
        m_calls.push_back({builtin, static_cast<uint32_t>(m_code.Offset())});
        // The 0 is no real target; Write ties this instruction to its built-in through the
        // recorded offset.
        m_code.Call(0, argc);
    }
    void CallAndDrop(const std::string& builtin, uint16_t argc)
    {
        CallKeep(builtin, argc);
        // Drops the result, so that a finished statement leaves the stack as it was before its
        // arguments were pushed.
        m_code.Popz(VM_TYPE_VARIABLE);
    }

    // Writes CODE and FUNC for this one entry.
    void Write()
    {
        std::vector<uint32_t> words;
        std::string error;
        if (!m_code.Finish(&words, &error)) throw std::runtime_error(error);
        // CODE goes first because FUNC needs the place where the entry landed: a call at offset 12
        // in an entry starting at 4096 is recorded as 4108.
        const std::vector<uint32_t> starts =
            WriteCodeChunk(m_writer, 16, {Bytecode_CodeRecord(kCreationCodeName, words, 1)});
        FunctionsChunk functions;
        for (const Call& call : m_calls) {
            // Calls are grouped by name in order of first use, so three calls of
            // show_debug_message become one record with three occurrences. The pointer is looked
            // up afresh for each call, since emplace_back may move the records.
            FunctionRecord* record = nullptr;
            for (FunctionRecord& f : functions.functions) {
                if (f.name == call.builtin) record = &f;
            }
            if (record == nullptr) record = &functions.functions.emplace_back(FunctionRecord{call.builtin, {}});
            record->occurrences.push_back(starts[0] + call.offset);
        }
        WriteFuncChunk(m_writer, 16, functions);
    }

private:
    struct Call {
        std::string builtin;
        uint32_t offset;  // of the call instruction inside the entry
    };
    ContainerWriter& m_writer;
    BytecodeBuilder m_code;
    std::vector<Call> m_calls;
};

// A one-room game whose room runs the creation code that body builds.
std::vector<uint8_t> BuildGame(const std::function<void(CreationCode&)>& body)
{
    ContainerWriter writer;
    Gen8Header header;
    header.bytecodeVersion = 16;
    header.roomOrder = {0};
    WriteGen8Chunk(writer, header);
    WriteOptnChunk(writer, OptionsChunk{});
    WriteLangChunk(writer, LanguageChunk{});
    CreationCode code(writer);
    // The body must run before Write, because it records the calls and interns the texts. The
    // string pool comes after the chunks, so that it holds the strings interned up to then.
    body(code);
    code.Write();
    RoomRecord room;
    room.name = "rm_start";
    // Index of the single CODE entry written above.
    room.creationCode = 0;
    WriteRoomChunk(writer, 16, {room});
    writer.WriteStringPool();
    return writer.Finish();
}

struct HeadlessRun {
    std::optional<EndingErrorThrown> ending;
    std::string log;
};

// Writes the container to a temporary folder, runs the runner on it inside this process and
// collects the ending and the log. The capture turns the end of the process into a return value,
// so the test goes on to read the log.
HeadlessRun RunHeadless(const std::vector<uint8_t>& container)
{
    TempFolder folder("zb_bytecode_game");
    const auto game = folder.Path() / "game.win";
    const auto log = folder.Path() / "log.txt";
    {
        // The inner scope closes the stream, so the container is flushed to disk before the runner
        // opens it.
        std::ofstream out(game, std::ios::binary);
        out.write(reinterpret_cast<const char*>(container.data()), static_cast<std::streamsize>(container.size()));
    }
    // Each run stands for a process of its own: an earlier run's fatal error
    // would otherwise silence this one's reports.
    RuntimeError_ClearAbort();
    HeadlessRun run;
    EndingErrorCapture capture;
    run.ending = capture.Run([&] {
        Runner_Main({"runner", "-headless", "-game", game.string(), "-output", log.string(), "-debugoutput",
                     (folder.Path() / "debug.txt").string()},
                    {});
    });
    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    run.log = text.str();
    return run;
}

TEST(BytecodeGame, TheRoomCreationCodePrintsItsComputedValues)
{
    const auto container = BuildGame([](CreationCode& c) {
        // show_debug_message(2 + 3 * 4)
        c.Code().PushImmediate(2);
        c.Code().PushImmediate(3);
        c.Code().PushImmediate(4);
        // Works on the top two items, 3 * 4 = 12; the add then gives 2 + 12 = 14. The numbers stay
        // int32 until the one conversion before the call.
        c.Code().Op(OP_MUL, VM_TYPE_INT32, VM_TYPE_INT32);
        c.Code().Op(OP_ADD, VM_TYPE_INT32, VM_TYPE_INT32);
        c.Code().Op(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE);
        c.CallAndDrop("show_debug_message", 1);
        // show_debug_message("Zor" + "bit")
        c.PushText("Zor");
        c.PushText("bit");
        c.Code().Op(OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
        c.CallAndDrop("show_debug_message", 1);
        // show_debug_message(7 / 2)
        c.PushInt(7);
        c.PushInt(2);
        // Both operands are values, and the quotient keeps its fraction, 3.5.
        c.Code().Op(OP_DIV, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
        c.CallAndDrop("show_debug_message", 1);
    });
    const HeadlessRun run = RunHeadless(container);
    ASSERT_TRUE(run.ending.has_value()) << "a headless run ends after the first room's creation code";
    EXPECT_EQ(run.ending->exitCode, 0) << run.ending->what();
    // The newlines on both sides demand a whole line, so a 14 inside a longer number does not
    // match.
    const size_t first = run.log.find("\n14\n");
    const size_t second = run.log.find("\nZorbit\n");
    EXPECT_NE(first, std::string::npos) << "2 + 3 * 4 printed as 14 in the log:\n" << run.log;
    EXPECT_NE(second, std::string::npos) << "the joined text printed in the log:\n" << run.log;
    const size_t third = run.log.find("\n3.50\n");
    EXPECT_NE(third, std::string::npos) << "7 / 2 printed as 3.50 (numbers print with two decimals) in the log:\n" << run.log;
    // npos is the largest size_t, so a missing third message would pass here; the separate npos
    // checks above catch it.
    EXPECT_TRUE(first < second && second < third) << "the messages come in the order the code printed them";
}

// One failing snippet, run between two prints so that the log shows where the code stopped.
struct FailingCode {
    const char* what;
    std::function<void(CreationCode&)> body;
    std::string message;  // the error's own text
    int exitCode;         // interpreter errors end with -1, value and built-in errors with 1
};

TEST(BytecodeGame, AnErrorInTheCreationCodeIsReportedWithTheCodeNameAndEndsTheRun)
{
    const FailingCode cases[] = {
        {"an integer division by zero",
         [](CreationCode& c) {
             // Left as int32, so that the division runs on integers; it fails before the call
             // below is reached.
             c.Code().PushImmediate(1);
             c.Code().PushImmediate(0);
             c.Code().Op(OP_DIV, VM_TYPE_INT32, VM_TYPE_INT32);
             c.Code().Op(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE);
             c.CallAndDrop("show_debug_message", 1);
         },
         "DoDiv :: Divide by zero", -1},
        {"a built-in given an array for a number: sqrt(array_create(0))",
         [](CreationCode& c) {
             // array_create(0) leaves its result on the stack, where it becomes the one argument
             // of sqrt.
             c.PushInt(0);
             c.CallKeep("array_create", 1);
             c.CallAndDrop("sqrt", 1);
         },
         "sqrt argument 1 incorrect type (array) expecting a Number", 1},
    };
    for (const FailingCode& failing : cases) {
        SCOPED_TRACE(failing.what);
        const HeadlessRun run = RunHeadless(BuildGame([&](CreationCode& c) {
            c.PushText("before the error");
            c.CallAndDrop("show_debug_message", 1);
            failing.body(c);
            c.PushText("after the error");
            c.CallAndDrop("show_debug_message", 1);
        }));
        ASSERT_TRUE(run.ending.has_value()) << "a runtime error ends the process";
        EXPECT_EQ(run.ending->exitCode, failing.exitCode) << run.ending->what();
        EXPECT_NE(std::string(run.ending->what()).find(failing.message), std::string::npos) << run.ending->what();
        EXPECT_NE(run.log.find("before the error\n"), std::string::npos) << "the code ran up to the error:\n" << run.log;
        EXPECT_EQ(run.log.find("after the error"), std::string::npos) << "nothing runs after a fatal error:\n" << run.log;
        const size_t report = run.log.find("ERROR!!! :: ");
        // Asserted, not expected, because substr with npos would throw.
        ASSERT_NE(report, std::string::npos) << "the report goes to the log:\n" << run.log;
        // Cutting at the report keeps the checks below from matching earlier log lines.
        const std::string text = run.log.substr(report);
        EXPECT_NE(text.find("FATAL ERROR in\n"), std::string::npos) << text;
        EXPECT_NE(text.find(failing.message), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("\nat ") + kCreationCodeName + "\n"), std::string::npos)
            << "the report names the running code:\n" << text;
    }
}

}  // namespace
