// Buffers in a bytecode game run by the runner executable: typed values
// written, saved to the save area, loaded back and read, with digests, and
// the messages of bad indices, reads past the end and missing files.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/app/room_creation_code.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/script_calls.h"

namespace {

// The game's creation code prints each result under a label line, and the test then matches the
// log of the finished run against those labels. Values are read back in the order and with the
// type codes they were written with, because a buffer carries bytes and no record of their types.
TEST(BuffersApp, ValuesWrittenToABufferSurviveTheSaveAreaAndComeBack)
{
    using S = Script;
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode(kCreationCodeName);
    Script s(create);
    // A size of 1 makes the buffer grow while it is written. The first byte fits, and the writes
    // after it need more room.
    s.Keep("buf", "buffer_create", {S::R(1), S::R(1), S::R(1)});
    s.Do("buffer_write", {S::G("buf"), S::R(1), S::R(200)});
    s.Do("buffer_write", {S::G("buf"), S::R(4), S::R(-1234)});
    s.Do("buffer_write", {S::G("buf"), S::R(9), S::R(2.25)});
    // The string takes 7 bytes, six letters and the terminating zero, and the read of type 11
    // relies on that zero to know where the text stops.
    s.Do("buffer_write", {S::G("buf"), S::R(11), S::T("zorbit")});
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so a read that treated
    // these four bytes as signed would print a negative number.
    s.Do("buffer_write", {S::G("buf"), S::R(5), S::R(4000000000.0)});
    create.Print("size:");
    s.Print("buffer_get_size", {S::G("buf")});
    s.Do("buffer_save", {S::G("buf"), S::T("saves/data.bin")});
    create.Print("digests:");
    s.Print("buffer_md5", {S::G("buf"), S::R(0), S::R(-1)});
    s.Print("buffer_sha1", {S::G("buf"), S::R(0), S::R(-1)});
    s.Do("buffer_delete", {S::G("buf")});
    s.Print("buffer_exists", {S::G("buf")});

    // The loaded buffer is read without a seek first, so the expected values also require that
    // loading leaves the read position at the start.
    s.Keep("back", "buffer_load", {S::T("saves/data.bin")});
    create.Print("loaded:");
    s.Print("buffer_get_size", {S::G("back")});
    s.Print("buffer_read", {S::G("back"), S::R(1)});
    s.Print("buffer_read", {S::G("back"), S::R(4)});
    s.Print("buffer_read", {S::G("back"), S::R(9)});
    s.Print("buffer_read", {S::G("back"), S::R(11)});
    s.Print("buffer_read", {S::G("back"), S::R(5)});
    s.Print("buffer_md5", {S::G("back"), S::R(0), S::R(-1)});
    // Past the end, an index never made, and a file that is not there.
    s.Do("buffer_seek", {S::G("back"), S::R(2), S::R(0)});
    // The seek has put the position at the end of the data, so no bytes are left for this
    // four-byte read. It must report that and let the script go on.
    s.Do("buffer_read", {S::G("back"), S::R(5)});
    s.Do("buffer_write", {S::R(77), S::R(1), S::R(1)});
    s.Keep("missing", "buffer_load", {S::T("nothing.bin")});
    // The failed load still assigns its result, so the variable exists and prints as -1.
    create.Print("missing:").PushVar(kGlobal, "missing").PrintTop();
    create.Print("done");
    game.AddRoom("rm_start", create.Index());

    const RunResult run = RunRunner(game.Build());
    // A run that did not exit by itself leaves nothing worth matching, so the test stops here. The
    // checks on the log below mostly use EXPECT, so one run can show several mismatches.
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const std::string& log = run.log;
    auto after = [&](const std::string& label, const std::string& lines) { return LinesFollow(log, label, lines); };
    // 1 + 2 + 8 + 7 + 4 bytes: the grow buffer doubled from 1 to 32.
    EXPECT_TRUE(after("size:", "32")) << log;
    const size_t digests = FindLine(log, "digests:");
    // Without the label, the searches below would start from npos, and adding 1 to an npos result
    // wraps to 0, which would take the first line of the log for the digest.
    ASSERT_NE(digests, std::string::npos) << log;
    const size_t md5At = log.find('\n', digests) + 1;
    const std::string md5 = log.substr(md5At, log.find('\n', md5At) - md5At);
    EXPECT_EQ(md5.size(), 32u) << log;
    const size_t shaAt = log.find('\n', md5At) + 1;
    // A SHA-1 digest is 20 bytes, printed as 40 hex digits. The distance from the start of the
    // line to its newline is that length.
    EXPECT_EQ(log.find('\n', shaAt) - shaAt, 40u) << log;
    EXPECT_TRUE(after("loaded:", "32\n200\n-1234\n2.25\nzorbit\n4000000000\n" + md5)) << log;
    EXPECT_NE(log.find("Attempting to read from outside the buffer, returning 0"), std::string::npos) << log;
    EXPECT_NE(log.find("Illegal Buffer Index"), std::string::npos) << log;
    EXPECT_NE(log.find("Cannot load buffer file"), std::string::npos) << log;
    EXPECT_TRUE(after("missing:", "-1")) << log;
    // This label is printed after the failing calls, so finding it shows that none of them ended
    // the script.
    EXPECT_NE(FindLine(log, "done"), std::string::npos) << log;
}

}  // namespace

namespace {

// Text and binary files are written, closed and reopened for reading, so what is printed has to
// come from the stored file. Calls with bad ids or a refused path follow in the same script, which
// must still reach its last line.
TEST(FilesApp, NumberedTextAndBinaryFilesRoundTripThroughTheSaveArea)
{
    using S = Script;
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode(kCreationCodeName);
    Script s(create);
    s.Keep("f", "file_text_open_write", {S::T("notes/a.txt")});
    s.Do("file_text_write_string", {S::G("f"), S::T("hello")});
    s.Do("file_text_writeln", {S::G("f")});
    s.Do("file_text_write_real", {S::G("f"), S::R(1.5)});
    s.Do("file_text_close", {S::G("f")});
    s.Keep("r", "file_text_open_read", {S::T("notes/a.txt")});
    create.Print("text:");
    s.Print("file_text_read_string", {S::G("r")});
    // Reading the string stops at the end of the line without passing it, so this call is needed
    // to bring the position to the number on the second line.
    s.Do("file_text_readln", {S::G("r")});
    s.Print("file_text_read_real", {S::G("r")});
    s.Print("file_text_eof", {S::G("r")});
    s.Do("file_text_close", {S::G("r")});
    s.Print("file_exists", {S::T("notes/a.txt")});

    s.Keep("b", "file_bin_open", {S::T("data.bin"), S::R(1)});
    // 258 is 0x102 and does not fit in a byte. The low eight bits are kept, so the file holds 2
    // and the later read prints 2.
    s.Do("file_bin_write_byte", {S::G("b"), S::R(258)});
    s.Do("file_bin_write_byte", {S::G("b"), S::R(7)});
    s.Do("file_bin_close", {S::G("b")});
    s.Keep("b2", "file_bin_open", {S::T("data.bin"), S::R(0)});
    create.Print("bin:");
    s.Print("file_bin_size", {S::G("b2")});
    s.Print("file_bin_read_byte", {S::G("b2")});
    s.Print("file_bin_read_byte", {S::G("b2")});
    // The file holds two bytes and both have been read, so this third read has to fail with a
    // message.
    s.Do("file_bin_read_byte", {S::G("b2")});
    s.Do("file_bin_close", {S::G("b2")});
    // Ids that were never handed out, and a write outside the save area.
    s.Do("file_text_read_string", {S::R(5)});
    s.Do("file_bin_close", {S::R(40)});
    // The path climbs out of the save area, so the open is refused and yields -1 in place of a
    // file id.
    s.Keep("bad", "file_text_open_write", {S::T("../outside.txt")});
    create.Print("refused:").PushVar(kGlobal, "bad").PrintTop();
    // The file was closed above before being deleted. The result 1 reports success, and the 0 from
    // the next call confirms that the file is gone.
    s.Print("file_delete", {S::T("data.bin")});
    s.Print("file_exists", {S::T("data.bin")});
    create.Print("names:");
    s.Print("filename_change_ext", {S::T("a.txt"), S::T(".png")});
    // An extension given without its dot gets one added, so this prints the same a.png as the call
    // before it.
    s.Print("filename_change_ext", {S::T("a"), S::T("png")});
    s.Print("filename_name", {S::T("dir/x.txt")});
    s.Print("filename_ext", {S::T("dir/x.txt")});
    // The doubled backslashes are C++ escapes, and the game sees single ones. The expected path
    // keeps its last separator.
    s.Print("filename_path", {S::T("c:\\dir\\file.txt")});
    create.Print("done");
    game.AddRoom("rm_start", create.Index());

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const std::string& log = run.log;
    auto after = [&](const std::string& label, const std::string& lines) { return LinesFollow(log, label, lines); };
    // The trailing space of the written real is still unread.
    EXPECT_TRUE(after("text:", "hello\n1.50\n0\n1")) << log;
    // The first 2 is the size of the file, and the 2 and 7 after it are its bytes.
    EXPECT_TRUE(after("bin:", "2\n2\n7")) << log;
    EXPECT_NE(log.find("Error reading byte."), std::string::npos) << log;
    EXPECT_NE(log.find("File is not opened for reading."), std::string::npos) << log;
    EXPECT_NE(log.find("Trying to close unopened file."), std::string::npos) << log;
    EXPECT_TRUE(after("refused:", "-1\n1\n0")) << log;
    EXPECT_TRUE(after("names:", "a.png\na.png\nx.txt\n.txt\nc:\\dir\\")) << log;
    EXPECT_NE(FindLine(log, "done"), std::string::npos) << log;
}

}  // namespace

namespace {

// A game saves a buffer asynchronously, loads it back in its save/load event,
// and uses the ini and JSON built-ins on the way.
TEST(BuffersApp, AsynchronousSaveAndLoadDeliverEventsAndTheBytesComeBack)
{
    using S = Script;
    // The map is a built-in variable and not a global, so S::G cannot push it and the calls below
    // take this function as an argument.
    const S::Push asyncLoad = [](BytecodeGame::Code& c) { c.PushBuiltin("async_load"); };
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oSaver_Create_0");
    Script s(create);
    // The four writes need 2 + 4 + 8 + 3 = 17 bytes, one more than the 16 given here, so the
    // buffer doubles to 32.
    s.Keep("buf", "buffer_create", {S::R(16), S::R(1), S::R(1)});
    s.Do("buffer_write", {S::G("buf"), S::R(3), S::R(513)});
    s.Do("buffer_write", {S::G("buf"), S::R(6), S::R(-7)});
    s.Do("buffer_write", {S::G("buf"), S::R(9), S::R(2.5)});
    s.Do("buffer_write", {S::G("buf"), S::R(11), S::T("hi")});
    create.Print("written:");
    s.Print("buffer_get_size", {S::G("buf")});
    s.Print("buffer_md5", {S::G("buf"), S::R(0), S::R(-1)});
    s.Keep("saveId", "buffer_save_async", {S::G("buf"), S::T("slot.bin"), S::R(0), S::R(-1)});
    create.Print("save id:").PushVar(kGlobal, "saveId").PrintTop();
    // Changed after the call: the file holds the bytes of the call.
    s.Do("buffer_fill", {S::G("buf"), S::R(0), S::R(1), S::R(0), S::R(32)});
    // The target starts with one byte, so the asynchronous load has to enlarge it to hold the 32
    // bytes of the file.
    s.Keep("back", "buffer_create", {S::R(1), S::R(1), S::R(1)});
    // Counts the save/load events. It must be set before the first one arrives, since the handler
    // adds 1 to it and branches on the sum.
    create.PushInt(0).PopVar(kGlobal, "stage");

    s.Do("ini_open", {S::T("cfg.ini")});
    s.Do("ini_write_real", {S::T("s"), S::T("k"), S::R(2.5)});
    s.Do("ini_write_string", {S::T("s"), S::T("name"), S::T("Zed")});
    s.Do("ini_close", {});
    // Closing and opening again makes the reads below depend on what was stored, not on values
    // still held from the writes.
    s.Do("ini_open", {S::T("cfg.ini")});
    create.Print("ini:");
    s.Print("ini_read_real", {S::T("s"), S::T("k"), S::R(0)});
    s.Print("ini_read_string", {S::T("s"), S::T("name"), S::T("")});
    s.Print("ini_key_exists", {S::T("s"), S::T("gone")});
    s.Do("ini_close", {});
    // The input mixes a list, a nested map, a boolean and a null. In the expected text, true comes
    // back as 1.000000 and the null entry does not appear.
    s.Keep("json", "json_decode", {S::T("{\"list\": [1, \"two\", {\"k\": true}], \"skip\": null}")});
    create.Print("json:");
    s.Print("json_encode", {S::G("json")});

    BytecodeGame::Code& done = game.AddCode("gml_Object_oSaver_Other_72");
    Script d(done);
    done.Print("async:");
    d.Print("ds_map_find_value", {asyncLoad, S::T("id")});
    d.Print("ds_map_find_value", {asyncLoad, S::T("status")});
    // The same handler serves both completions: stage becomes 1 when the save is done and 2 when
    // the load is done.
    done.PushVar(kGlobal, "stage").PushInt(1).Add().PopVar(kGlobal, "stage");
    done.PushVar(kGlobal, "stage").PushInt(1).Compare(kEqual);
    const BytecodeBuilder::Label readBack = done.Asm().NewLabel();
    const BytecodeBuilder::Label end = done.Asm().NewLabel();
    // Branches when the comparison is false. With stage 1 it falls through and starts the load,
    // and with stage 2 it jumps to the reading part.
    done.Asm().Branch(OP_BF, readBack);
    d.Keep("loadId", "buffer_load_async", {S::G("back"), S::T("slot.bin"), S::R(0), S::R(-1)});
    done.Print("load id:").PushVar(kGlobal, "loadId").PrintTop();
    // The load just requested still needs this buffer, so the delete must be refused. If it went
    // through, the next event would have nothing to read.
    d.Do("buffer_delete", {S::G("back")});
    // Skips the reading part in the first event, where the bytes have not arrived yet and game_end
    // would stop the game before the load is delivered.
    done.Asm().Branch(OP_B, end);
    done.Asm().Bind(readBack);
    done.Print("read:");
    d.Print("buffer_get_size", {S::G("back")});
    d.Print("buffer_read", {S::G("back"), S::R(3)});
    d.Print("buffer_read", {S::G("back"), S::R(6)});
    d.Print("buffer_read", {S::G("back"), S::R(9)});
    d.Print("buffer_read", {S::G("back"), S::R(11)});
    d.Print("buffer_md5", {S::G("back"), S::R(0), S::R(-1)});
    done.CallAndDrop("game_end", 0);
    done.Asm().Bind(end);

    const int saver = game.AddObject("oSaver", {{ev_create, 0, create.Index()}, {ev_other, 72, done.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), saver);

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const std::string& log = run.log;
    auto after = [&](const std::string& label, const std::string& lines) { return LinesFollow(log, label, lines); };
    const size_t written = FindLine(log, "written:");
    ASSERT_NE(written, std::string::npos) << log;
    // The inner search finds the end of the label line and the outer one the end of the size line
    // after it, so adding 1 gives the start of the digest.
    const size_t md5At = log.find('\n', log.find('\n', written) + 1) + 1;
    const std::string md5 = log.substr(md5At, log.find('\n', md5At) - md5At);
    ASSERT_EQ(md5.size(), 32u) << log;
    EXPECT_TRUE(after("written:", "32\n" + md5)) << log;
    EXPECT_TRUE(after("save id:", "0")) << log;
    // The id 0 matches the one returned by the save call, and 1 is the reported status.
    EXPECT_TRUE(after("async:", "0\n1")) << log;
    EXPECT_TRUE(after("load id:", "1")) << log;
    EXPECT_NE(log.find("Cannot delete buffer, it's in use"), std::string::npos)
        << "a buffer with a pending load stays alive\n" << log;
    // The digest was taken before buffer_fill zeroed the source, so a match shows both that the
    // save kept the earlier bytes and that the load restored all 32.
    EXPECT_TRUE(after("read:", "32\n513\n-7\n2.50\nhi\n" + md5)) << log;
    EXPECT_TRUE(after("ini:", "2.50\nZed\n0")) << log;
    EXPECT_TRUE(after("json:", "{ \"list\": [ 1.000000, \"two\", { \"k\": 1.000000 } ] }")) << log;
}

}  // namespace
