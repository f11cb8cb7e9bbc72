/*
 * Pins down how IniFile parses, looks up, edits and writes back its text, through its public calls
 * only. Cases that need no file go through FromString and Written, while the IniFileOnDisk fixture
 * gives the others a temporary save area and bundle. Many expected texts rest on one rule:
 * sections and keys go in at the front of their lists, so writing gives them in reverse and the
 * latest duplicate is found first. The text WriteIniFile returns belongs to the caller, so it goes
 * to MemoryManager_Free even where a test cares only about the file.
 */
#include "runner/core/ini_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>

#include "runner/core/memory_manager.h"
#include "tests/support/temp_world.h"

namespace {

namespace fs = std::filesystem;

// The text WriteIniFile builds, checked against GetTextSize.
std::string Written(IniFile& ini)
{
    // The buffer is copied before it is freed. It ends in a zero that GetTextSize must not count,
    // since the comparison is with the string's length.
    char* text = ini.WriteIniFile();
    std::string result(text);
    MemoryManager_Free(text);
    EXPECT_EQ(ini.GetTextSize(), result.size()) << "GetTextSize must match the built text";
    return result;
}

// An ini opened this way has no file behind it, so plain TEST cases can call WriteIniFile on it
// without a temporary world.
std::unique_ptr<IniFile> FromString(const char* text)
{
    auto ini = std::make_unique<IniFile>();
    ini->OpenFromString(text);
    return ini;
}

// A save area and a bundle of their own per test, removed afterwards.
class IniFileOnDisk : public testing::Test {
protected:
    // The save path already ends in a separator: tests append a relative name straight to it and
    // give the same name to IniFile.
    TempWorld m_world;
};

// A null expected value and an empty one are different outcomes: the first means no such key, the
// second a key whose value is "".
struct ParseCase {
    const char* what;
    const char* text;
    const char* section;
    const char* key;
    const char* expected;  // null: the key is not found
};

TEST(IniFileParse, KeysAndValuesTable)
{
    // Blanks or a comment between '=' and a line end drop the key, but '=' at the end of the text
    // keeps it with an empty value. A key runs until its '=', even over a line end, so "key\nb=2"
    // gives one key named "key\nb".
    const ParseCase cases[] = {
        {"comment after a plain value", "[s]\na=1 ;c", "s", "a", "1"},
        {"comment inside double quotes", "[s]\na=\"1 ;c\"", "s", "a", "1 ;c"},
        {"blanks after '=' only", "[s]\na=   \nb=2", "s", "a", nullptr},
        {"the next key survives a dropped one", "[s]\na=   \nb=2", "s", "b", "2"},
        {"comment after '=' only", "[s]\na= ;c\nb=2", "s", "a", nullptr},
        {"line end right after '='", "[s]\r\na=\r\nb=2", "s", "a", nullptr},
        {"empty quoted value", "[s]\na=\"\"", "s", "a", ""},
        {"'=' at the very end", "[s]\na=", "s", "a", ""},
        {"single quotes keep a double quote", "[s]\na='x\"y'", "s", "a", "x\"y"},
        {"unclosed quote ends at the line end", "[s]\na=\"abc  \nb=2", "s", "a", "abc  "},
        {"after an unclosed quote", "[s]\na=\"abc  \nb=2", "s", "b", "2"},
        {"rest of the line after a closing quote", "[s]\na=\"x\" junk\nb=2", "s", "a", "x"},
        {"trailing blanks of a plain value", "[s]\na=1 2 \t\r\n", "s", "a", "1 2"},
        {"blanks around the key", "[s]\n  a \t= v", "s", "a", "v"},
        {"blanks inside a header", "[ s p ]\na=1", " s p ", "a", "1"},
        {"empty section name", "[]\na=1", "", "a", "1"},
        {"later duplicate key wins", "[s]\na=1\na=2", "s", "a", "2"},
        {"later duplicate section hides the earlier", "[s]\na=1\n[s]\nb=2", "s", "a", nullptr},
        {"later duplicate section is searched", "[s]\na=1\n[s]\nb=2", "s", "b", "2"},
        {"names are case-sensitive", "[S]\nA=1", "s", "a", nullptr},
        {"byte-order mark", "\xEF\xBB\xBF[s]\na=1", "s", "a", "1"},
        {"keys before the first header are lost", "k=0\n[s]\na=1", "s", "k", nullptr},
        {"key without '=' joins the next line", "[s]\nkey\nb=2", "s", "key\nb", "2"},
        {"comment line then header, CR LF", "; c\r\n[s]\r\na=1\r\n", "s", "a", "1"},
        {"comment line then header, LF", "; c\n[s]\na=1\n", "s", "a", "1"},
        {"'#' comment line", "[s]\n# a=1\nb=2", "s", "a", nullptr},
        {"unclosed header ends the parse", "[s]\na=1\n[t\nb=2", "t", "b", nullptr},
        {"keys before an unclosed header stay", "[s]\na=1\n[t\nb=2", "s", "a", "1"},
        {"key without '=' at the end", "[s]\nabc", "s", "abc", nullptr},
    };
    for (const ParseCase& c : cases) {
        auto ini = FromString(c.text);
        // The null default lets an absent key be told from an empty value.
        const char* got = ini->ReadString(c.section, c.key, nullptr);
        // The message streams got only when the check fails, and then it is not null.
        if (c.expected == nullptr)
            EXPECT_EQ(got, nullptr) << c.what << ": key [" << c.section << "] " << c.key << " should be absent, reads \"" << got << "\"";
        else
            EXPECT_STREQ(got, c.expected) << c.what << ": value of [" << c.section << "] " << c.key;
    }
}

TEST(IniFileParse, TextWithoutHeaderHasNoSections)
{
    // Both keys come before any header, so there is no section to hold them and the written text
    // is empty too.
    auto ini = FromString("a=1\nb=2\n");
    EXPECT_EQ(ini->Sections(), nullptr);
    EXPECT_EQ(Written(*ini), "");
}

TEST(IniFileParse, ReadIntReadsALeadingDecimalInteger)
{
    // Reading stops at the first character that is no decimal digit: "-7x" gives -7 and "0x10"
    // gives 0. Values outside the range of int are clamped to its ends. The default is returned
    // only when the section or key is not found.
    auto ini = FromString("[s]\na= 42\nb=-7x\nc=abc\nd=99999999999\ne=-99999999999\nf=0x10");
    EXPECT_EQ(ini->ReadInt("s", "a", 5), 42);
    EXPECT_EQ(ini->ReadInt("s", "b", 5), -7);
    EXPECT_EQ(ini->ReadInt("s", "c", 5), 0) << "a value without digits reads as 0, not the default";
    EXPECT_EQ(ini->ReadInt("s", "d", 5), INT_MAX);
    EXPECT_EQ(ini->ReadInt("s", "e", 5), INT_MIN);
    EXPECT_EQ(ini->ReadInt("s", "f", 5), 0);
    EXPECT_EQ(ini->ReadInt("s", "missing", 5), 5);
    EXPECT_EQ(ini->ReadInt("missing", "a", 5), 5);
    // A null section or key counts as not found and gives the default.
    EXPECT_STREQ(ini->ReadString(nullptr, "a", "dflt"), "dflt");
    EXPECT_STREQ(ini->ReadString("s", nullptr, "dflt"), "dflt");
}

// Files come from the file layer as blocks of exactly their size with no zero
// after them; the address sanitizer catches any read past the block.
TEST_F(IniFileOnDisk, TruncatedTextsNeverReadPastTheirEnd)
{
    // Each text stops inside or just after some construct: a byte-order mark, a header, a key, a
    // quote, a comment or a lone CR. A blank after '=' followed by the end of the text gives "",
    // unlike the same blank before a line end, which drops the key.
    const struct {
        const char* text;
        const char* valueOfA;
    } cases[] = {
        {"", nullptr},           {"\xEF\xBB", nullptr},  {"\xEF\xBB\xBF", nullptr}, {"[", nullptr},
        {"[s", nullptr},         {"[s]", nullptr},       {"[s]\na", nullptr},       {"[s]\na=", ""},
        {"[s]\na= ", ""},        {"[s]\na=\"x", "x"},    {"[s]\na='x'  ", "x"},     {"[s]\na=1 ;c", "1"},
        {"[s]\na=1 \t", "1"},    {"[s]\n;", nullptr},    {"[s]\na=1\r", "1"},
    };
    for (const auto& c : cases) {
        WriteFileText(m_world.save + "exact.ini", c.text);
        IniFile ini("exact.ini", true);
        const char* got = ini.ReadString("s", "a", nullptr);
        if (c.valueOfA == nullptr)
            EXPECT_EQ(got, nullptr) << "text \"" << c.text << "\"";
        else
            EXPECT_STREQ(got, c.valueOfA) << "text \"" << c.text << "\"";
    }
}

TEST(IniFileText, WrittenInListOrderWithQuotedValues)
{
    // Trace: x then y go to the front of A, then B goes in front of A, so B is written first and y
    // comes before x. Plain and single-quoted values alike come out in double quotes, with CR LF
    // line ends.
    auto ini = FromString("[A]\nx=1\ny = two words ;c\n[B]\nz='3'\n");
    const std::string first = Written(*ini);
    EXPECT_EQ(first, "[B]\r\nz=\"3\"\r\n[A]\r\ny=\"two words\"\r\nx=\"1\"\r\n")
        << "sections and keys come out in the reverse of their order in the text";

    auto again = FromString(first.c_str());
    EXPECT_EQ(Written(*again), "[A]\r\nx=\"1\"\r\ny=\"two words\"\r\n[B]\r\nz=\"3\"\r\n")
        << "a second round trip restores the original order";
}

TEST(IniFileText, DuplicateKeyFlipsAfterOneWriteBack)
{
    // The list holds 2 before 1, so 2 is found and a="2" is written above a="1". Read again, 1 is
    // the later line and wins.
    auto ini = FromString("[s]\na=1\na=2\n");
    EXPECT_STREQ(ini->ReadString("s", "a", nullptr), "2");
    // The string from Written dies at the end of this statement, so the ini must not go on
    // pointing into the text it was given.
    auto reread = FromString(Written(*ini).c_str());
    EXPECT_STREQ(reread->ReadString("s", "a", nullptr), "1");
}

TEST(IniFileText, QuotesAndLineBreaksCannotInjectKeysOrSections)
{
    IniFile ini;
    ASSERT_TRUE(ini.WriteString("s", "name", "Bob\"\r\n[evil]\r\nmoney=\"999"));
    ASSERT_TRUE(ini.WriteString("s", "line", "first\nsecond=2"));
    // Names are kept whole in memory and cut on writing: this key at its '=', leaving k, and the
    // section below at its ']', leaving t.
    ASSERT_TRUE(ini.WriteString("s", "k=1\r\nlives", "3"));
    ASSERT_TRUE(ini.WriteString("t]\r\nlives=99\r\n[u", "k", "v"));
    EXPECT_STREQ(ini.ReadString("s", "name", nullptr), "Bob\"\r\n[evil]\r\nmoney=\"999")
        << "the value in memory is kept whole";

    const std::string text = Written(ini);
    EXPECT_EQ(text, "[t]\r\nk=\"v\"\r\n[s]\r\nk=\"3\"\r\nline=\"first\"\r\nname=\"Bob\"\"\r\n")
        << "a double quote is written as it is, a line break cuts";

    // The line name="Bob"" closes at the second quote, so the value reads back as Bob and the
    // quote left over is ignored as the rest of the line.
    auto reread = FromString(text.c_str());
    EXPECT_EQ(reread->FindSection("evil"), nullptr);
    EXPECT_EQ(reread->FindKey("s", "money"), nullptr);
    EXPECT_EQ(reread->FindKey("s", "second"), nullptr);
    EXPECT_EQ(reread->FindKey("s", "lives"), nullptr);
    EXPECT_EQ(reread->FindKey("t", "lives"), nullptr);
    EXPECT_STREQ(reread->ReadString("s", "name", nullptr), "Bob") << "a value reads back cut at its quote";
    EXPECT_STREQ(reread->ReadString("s", "line", nullptr), "first");
}

TEST(IniFileEdit, WriteStringAddsAtTheFrontAndReplacesValues)
{
    auto ini = FromString("[s]\na=1\n");
    // Parsing alone does not mark the ini as changed.
    EXPECT_FALSE(ini->IsDirty());
    EXPECT_TRUE(ini->WriteString("s", "b", "2"));
    EXPECT_TRUE(ini->IsDirty());
    EXPECT_TRUE(ini->WriteString("t", "c", "3"));
    // Replacing a value leaves the key where it was, so a stays last in [s] while the new keys b
    // and n go in front of it.
    EXPECT_TRUE(ini->WriteString("s", "a", "one"));
    // A null value is accepted and stored as an empty one, unlike a null section or key, which is
    // refused with false.
    EXPECT_TRUE(ini->WriteString("s", "n", nullptr));
    EXPECT_EQ(Written(*ini), "[t]\r\nc=\"3\"\r\n[s]\r\nn=\"\"\r\nb=\"2\"\r\na=\"one\"\r\n");

    EXPECT_FALSE(ini->WriteString(nullptr, "k", "v"));
    EXPECT_FALSE(ini->WriteString("s", nullptr, "v"));
}

TEST(IniFileEdit, DeleteKeyAndSection)
{
    auto ini = FromString("[s]\na=1\nb=2\n[t]\nc=3\n");
    EXPECT_TRUE(ini->DeleteKey("s", "a"));
    EXPECT_TRUE(ini->IsDirty());
    // Deleting returns true only when something was removed, so a repeated delete or an unknown
    // section gives false.
    EXPECT_FALSE(ini->DeleteKey("s", "a"));
    EXPECT_FALSE(ini->DeleteKey("x", "b"));
    EXPECT_TRUE(ini->DeleteSection("t"));
    EXPECT_FALSE(ini->DeleteSection("t"));
    EXPECT_FALSE(ini->DeleteSection(nullptr));
    EXPECT_EQ(Written(*ini), "[s]\r\nb=\"2\"\r\n");
}

TEST_F(IniFileOnDisk, WritesOnlyWhenChangedAndClearsTheMark)
{
    const char* name = "save/SaveGame.sav";
    const std::string path = m_world.save + name;
    WriteFileText(path, "[Levels]\nlevel1=1\n");
    IniFile ini(name, true);
    // The text is built and returned even when no file is written, so it must be freed here as
    // well.
    MemoryManager_Free(ini.WriteIniFile());
    // A write would have shown itself by adding quotes and CR LF, so the original bytes prove the
    // file was left alone.
    EXPECT_EQ(ReadFileText(path), "[Levels]\nlevel1=1\n") << "an unchanged ini is not written";

    ini.WriteString("Levels", "level2", "1");
    MemoryManager_Free(ini.WriteIniFile());
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_EQ(ReadFileText(path), "[Levels]\r\nlevel2=\"1\"\r\nlevel1=\"1\"\r\n");

    // The save file has a folder to itself here, so any other entry must have come from the write.
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        EXPECT_EQ(entry.path().filename(), "SaveGame.sav") << "no temporary file may be left behind";
}

TEST_F(IniFileOnDisk, MissingFileGivesAnEmptyIniAndItsFolderIsCreatedOnWrite)
{
    const char* name = "deep/er/new.ini";
    const std::string path = m_world.save + name;
    {
        // This ini goes out of scope with an unsaved change, and the one opened after it must
        // write its own.
        IniFile ini(name, true);
        EXPECT_EQ(ini.Sections(), nullptr);
        ini.WriteString("a", "b", "c");
    }
    EXPECT_FALSE(fs::exists(path)) << "destroying an ini does not write it";

    IniFile ini(name, true);
    ini.WriteString("a", "b", "c");
    MemoryManager_Free(ini.WriteIniFile());
    EXPECT_EQ(ReadFileText(path), "[a]\r\nb=\"c\"\r\n");
}

TEST_F(IniFileOnDisk, FlushCommandWritesAtOnceAndMakesNoSection)
{
    const std::string path = m_world.save + "flush.ini";
    IniFile ini("flush.ini", true);
    ini.WriteString("s", "k", "v");
    // The command returns true even when its value is not NOW and nothing is written.
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "later"));
    EXPECT_FALSE(fs::exists(path)) << "only the value NOW flushes";
    // NOW writes the pending change without a call to WriteIniFile and clears the changed mark.
    // The command itself must not turn up in the file as a section.
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_EQ(ReadFileText(path), "[s]\r\nk=\"v\"\r\n");
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
    EXPECT_FALSE(ini.IsDirty());
}

TEST_F(IniFileOnDisk, IniFromStringIsNeverWritten)
{
    auto ini = FromString("[s]\na=1\n");
    ini->WriteString("s", "a", "2");
    MemoryManager_Free(ini->WriteIniFile());
    // The mark is cleared only by a write that reached a file, and this ini has none.
    EXPECT_TRUE(ini->IsDirty());
    // fs::is_empty throws for a path that does not exist, so these checks rely on TempWorld having
    // made both folders.
    EXPECT_TRUE(fs::is_empty(m_world.root / "data")) << "nothing may reach the save area";
    EXPECT_TRUE(fs::is_empty(m_world.root / "cwd"));
}

TEST_F(IniFileOnDisk, FailedWriteKeepsTheIniChangedAndTheOldFileWhole)
{
    const std::string blocker = m_world.save + "file";
    WriteFileText(blocker, "x");
    {
        IniFile ini("file/inside.ini", true);  // its folder is a plain file
        ini.WriteString("s", "k", "v");
        MemoryManager_Free(ini.WriteIniFile());
        EXPECT_TRUE(ini.IsDirty()) << "a write that failed must not count as saved";
    }
    EXPECT_EQ(ReadFileText(blocker), "x");

    // The inner folder keeps folder.ini from being empty, so neither renaming a file over it nor a
    // plain remove can succeed.
    fs::create_directories(m_world.save + "folder.ini/inner");
    IniFile ini("folder.ini", true);
    ini.WriteString("s", "k", "v");
    MemoryManager_Free(ini.WriteIniFile());
    EXPECT_TRUE(ini.IsDirty()) << "a folder cannot be replaced by an ini file";
    EXPECT_TRUE(fs::is_directory(m_world.save + "folder.ini/inner"));

    // The ".." climbs out of the save area, so the write must be refused and the change stay
    // pending.
    IniFile outside("../outside/escape.ini", true);
    outside.WriteString("s", "k", "v");
    MemoryManager_Free(outside.WriteIniFile());
    EXPECT_TRUE(outside.IsDirty()) << "an ini outside the save area is never written";
    EXPECT_TRUE(fs::is_empty(m_world.root / "outside"));
}

TEST_F(IniFileOnDisk, ReadsTheSaveAreaFirstThenTheBundleAndWritesTheSaveArea)
{
    // The file exists only in the bundle at first. The first ini reads it there and writes its
    // change to the save area, where the second ini then finds it.
    const fs::path bundled = m_world.root / "bundle" / "options.ini";
    WriteFileText(bundled, "[Windows]\nfrom=bundle\n");
    {
        IniFile ini("options.ini", true);
        EXPECT_STREQ(ini.ReadString("Windows", "from", ""), "bundle");
        ini.WriteString("Windows", "from", "save");
        MemoryManager_Free(ini.WriteIniFile());
    }
    EXPECT_EQ(ReadFileText(bundled), "[Windows]\nfrom=bundle\n") << "the bundle is never written";
    EXPECT_EQ(ReadFileText(m_world.save + "options.ini"), "[Windows]\r\nfrom=\"save\"\r\n");
    IniFile ini("options.ini", true);
    EXPECT_STREQ(ini.ReadString("Windows", "from", ""), "save") << "the save area's copy is read first";
}

}  // namespace
