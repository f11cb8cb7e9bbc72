// The text an ini file is written as, through the runner executable: a value
// holding a double quote is written whole (and reads back up to the quote),
// while line breaks in values, '=' in keys and ']' in section names end what
// is written, so that nothing after them reads back as a key or a section.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytecode_game.h"

namespace {

TEST(IniText, AQuoteIsWrittenAsItIsAndLineBreaksCannotAddKeysOrSections)
{
    BytecodeGame game;
    BytecodeGame::Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    const auto write = [&](const std::string& section, const std::string& key, const std::string& value) {
        room.PushText(value).PushText(key).PushText(section).CallAndDrop("ini_write_string", 3);
    };
    room.PushText("").CallAndDrop("ini_open_from_string", 1);
    write("s", "name", "Bob\"s");
    write("s", "line", "first\nsecond=2");
    write("s", "k=1\nlives", "3");
    write("t]\nlives=99", "k", "v");
    room.Call("ini_close", 0).PopVar(kGlobal, "text");
    PrintLabelled(room.PushVar(kGlobal, "text"), "written:");
    room.PushVar(kGlobal, "text").CallAndDrop("ini_open_from_string", 1);
    const auto read = [&](const std::string& section, const std::string& key) {
        room.PushText("none").PushText(key).PushText(section).Call("ini_read_string", 3);
        PrintLabelled(room, section + "." + key + " ");
    };
    read("s", "name");
    read("s", "line");
    read("s", "second");
    read("s", "lives");
    read("t", "lives");
    room.CallAndDrop("ini_close", 0).CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", room.Index());
    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_NE(run.log.find("name=\"Bob\"s\"\r\n"), std::string::npos) << run.Describe();
    EXPECT_NE(run.log.find("line=\"first\"\r\n"), std::string::npos) << run.Describe();
    ExpectLogLines(run, {"s.name Bob", "s.line first", "s.second none", "s.lives none", "t.lives none"});
}

}  // namespace
