/*
 * Checks a ten-place high-score table both through its calls and through the bytes of its saved
 * file. The fixture gives each test a save folder of its own and a cleared table, then resets the
 * process-wide state afterwards. Round-trip tests add or set entries, save, reset and clear the
 * table, and load it, so what they see can only have come from the file. Others compare the
 * serialised bytes with hand-built ones, or plant damaged files and count how many places were
 * taken. The last test forks children that save and are killed, then compares the file with the
 * tables before and after the change.
 */
#include "runner/core/high_score.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runner/core/files.h"
#include "tests/support/high_score_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_world.h"

namespace fs = std::filesystem;

using Bytes = HighScoreFile::Bytes;
using HighScoreFile::File;
using HighScoreFile::NameAt;
using HighScoreFile::PutU32;

namespace {

// A cleared table in an empty save area ($XDG_DATA_HOME of its own, save
// name "ScoreGame"); everything is undone afterwards.
class HighScoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_env.Set("XDG_DATA_HOME", m_root.string());
        LoadSave_ResetFolders();
        LoadSave_SetSaveName("ScoreGame");
        HighScore_Reset();
        HighScore_Clear();
    }
    // gtest calls this before it destroys the fixture's members, so both resets run while m_env
    // and m_folder are still alive. The table is global and would otherwise carry over into the
    // next test.
    void TearDown() override
    {
        HighScore_Reset();
        LoadSave_ResetFolders();
    }

    // Joins the two settings made in SetUp, the data folder and the save name. If either changes
    // there, this path must change with it.
    fs::path SavedFile() const { return m_root / "ScoreGame" / HIGHSCORE_FILE_NAME; }

    // The stream is a temporary, so it is flushed and closed at the end of the statement and a
    // load that follows sees all the bytes. An empty vector still creates the file, with size 0.
    void WriteSavedFile(const Bytes& bytes) const
    {
        fs::create_directories(SavedFile().parent_path());
        std::ofstream(SavedFile(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    }

    // A missing file gives an empty vector rather than an error, so callers compare the content or
    // size.
    Bytes ReadSavedFile() const
    {
        std::ifstream in(SavedFile(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // Order matters: m_root refers into m_folder, which must be built first. Destruction runs in
    // reverse, so m_env goes before the folder.
    TempFolder m_folder{"zb_hiscore"};
    const fs::path& m_root = m_folder.Path();
    ScopedEnv m_env;
};

// Each entry is a 4-byte length, the 8 letters of "<nobody>", which need no padding, and a 4-byte
// score. That makes 16 bytes, and 8 + 10 x 16 = 168.
TEST_F(HighScoreTest, FreshTableFileIsTenNobodyEntriesOf168Bytes)
{
    const Bytes bytes = HighScore_Serialise();
    ASSERT_EQ(bytes.size(), 168u) << "8 bytes of header + 10 x 16 for \"<nobody>\" entries";
    Bytes expected = File(std::vector<std::pair<std::string, int32_t>>(10, {"<nobody>", 0}));
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes[4], 168) << "the stored length is the file's length";
}

TEST_F(HighScoreTest, NamesArePaddedWithF0ToAMultipleOfFour)
{
    struct Case {
        const char* name;
        Bytes stored;  // length word, name bytes, padding
    };
    // The lengths sit on both sides of the boundary: 1 and 5 letters take three padding bytes, 4
    // take none, and an empty name is just its length word. The length counts the letters without
    // the padding.
    const Case cases[] = {
        {"", {0, 0, 0, 0}},
        {"a", {1, 0, 0, 0, 'a', 0xF0, 0xF0, 0xF0}},
        {"abcd", {4, 0, 0, 0, 'a', 'b', 'c', 'd'}},
        {"abcde", {5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0xF0, 0xF0, 0xF0}},
    };
    for (const Case& c : cases) {
        // The four bytes of this score all differ, so a swapped byte order or a wrong offset after
        // the padding shows up.
        HighScore_Set(1, c.name, 0x01020304);
        const Bytes bytes = HighScore_Serialise();
        // Skips the 8-byte header and takes place 1 only: the stored name plus 4 bytes of score,
        // which is 12 bytes for "a".
        const Bytes first(bytes.begin() + 8, bytes.begin() + 8 + static_cast<long>(c.stored.size()) + 4);
        Bytes expected = c.stored;
        PutU32(expected, 0x01020304);
        EXPECT_EQ(first, expected) << "place 1 named \"" << c.name << "\"";
    }
}

TEST_F(HighScoreTest, AddInsertsBelowEqualScoresAndDropsTheTenth)
{
    HighScore_Add("first", 500);
    EXPECT_TRUE(HighScore_IsDirty());
    EXPECT_EQ(NameAt(1), "first");
    EXPECT_EQ(HighScore_GetScore(1), 500);
    for (int place = 2; place <= 10; ++place) {
        EXPECT_EQ(NameAt(place), "<nobody>") << "place " << place;
        EXPECT_EQ(HighScore_GetScore(place), 0) << "place " << place;
    }

    HighScore_Add("second", 300);
    HighScore_Add("third", 200);
    HighScore_Add("tied", 200);
    EXPECT_EQ(NameAt(3), "third");
    EXPECT_EQ(NameAt(4), "tied") << "an equal score goes below the one that was there first";
    EXPECT_EQ(HighScore_GetScore(4), 200);

    // Four places are scored by now, so six more at 100 fill places 5 to 10 exactly.
    for (int i = 0; i < 6; ++i) HighScore_Add("filler", 100);
    EXPECT_EQ(NameAt(10), "filler") << "the ten places are now all scored";
    HighScore_Add("late", 100);
    HighScore_Add("low", 50);
    for (int place = 1; place <= 10; ++place) {
        EXPECT_NE(NameAt(place), "late") << "a score equal to the tenth is not above it";
        EXPECT_NE(NameAt(place), "low");
    }
    // 150 lies between "tied" at 200 in place 4 and the fillers at 100, so it takes place 5 and
    // five of the six fillers remain in 6 to 10.
    HighScore_Add("better", 150);
    EXPECT_EQ(NameAt(5), "better");
    EXPECT_EQ(NameAt(10), "filler") << "the last filler fell off, the others moved down";
    EXPECT_EQ(HighScore_GetScore(10), 100);
}

TEST_F(HighScoreTest, ClearDoesNotMarkTheTableChangedAndUsesTheDefaultName)
{
    HighScore_Add("someone", 10);
    HighScore_SetStrings(nullptr, "anon", nullptr);
    // Saving takes away the change mark that Add left, so the check after Clear tests Clear alone.
    HighScore_SaveIfDirty();
    ASSERT_FALSE(HighScore_IsDirty());
    HighScore_Clear();
    EXPECT_FALSE(HighScore_IsDirty()) << "a cleared table is not written unless a score is added";
    EXPECT_EQ(NameAt(1), "anon");
    EXPECT_EQ(HighScore_GetScore(1), 0);
    EXPECT_EQ(std::string(HighScore_Caption()), "Top Ten Players") << "a null text leaves the caption alone";
}

TEST_F(HighScoreTest, PlacesOutsideOneToTenGiveZeroAndNoName)
{
    HighScore_Add("x", 7);
    // 0 and 11 are the nearest places outside the range; the other two are well beyond it.
    for (int place : {0, 11, -1, 1000}) {
        EXPECT_EQ(HighScore_GetScore(place), 0) << "place " << place;
        EXPECT_EQ(HighScore_GetName(place), nullptr) << "place " << place;
    }
    HighScore_Set(11, "ignored", 99);
    HighScore_Set(0, "ignored", 99);
    EXPECT_EQ(HighScore_GetScore(1), 7);
}

TEST_F(HighScoreTest, SavedTableReadsBackWhole)
{
    HighScore_Add("Player 1", 1200);
    HighScore_Add("Zé", 5);
    HighScore_Add("abcde", 700);
    // Set writes the place it is given without sorting: 33 stays in place 9, below places that
    // score 0, and must come back there.
    HighScore_Set(9, nullptr, 33);
    HighScore_SaveIfDirty();
    EXPECT_FALSE(HighScore_IsDirty());

    const Bytes bytes = ReadSavedFile();
    ASSERT_EQ(bytes.size(), HighScore_Serialise().size());
    // Compares only the low two bytes of the stored length, lowest first, which is enough for a
    // table this small.
    EXPECT_EQ(bytes[4] | (bytes[5] << 8), static_cast<int>(bytes.size()));

    // The rows are copied before the reset, since afterwards the table no longer holds them.
    const std::vector<std::pair<std::string, int32_t>> before = [] {
        std::vector<std::pair<std::string, int32_t>> rows;
        for (int place = 1; place <= 10; ++place) rows.emplace_back(NameAt(place), HighScore_GetScore(place));
        return rows;
    }();
    HighScore_Reset();
    HighScore_Clear();
    HighScore_Load();
    for (int place = 1; place <= 10; ++place) {
        // Place 9 is the one row whose name does not survive unchanged, so it is checked
        // separately below.
        if (place == 9) continue;
        EXPECT_EQ(NameAt(place), before[place - 1].first) << "place " << place;
        EXPECT_EQ(HighScore_GetScore(place), before[place - 1].second) << "place " << place;
    }
    EXPECT_EQ(before[8].first, "") << "setting no name stores an empty one";
    EXPECT_EQ(NameAt(9), "(no name)") << "an empty name is stored as length 0 and reads back as no name";
    EXPECT_EQ(HighScore_GetScore(9), 33) << "a nameless entry keeps its score";
    EXPECT_FALSE(HighScore_IsDirty());
}

TEST_F(HighScoreTest, SaveWritesOnlyWhenChanged)
{
    HighScore_SaveIfDirty();
    EXPECT_FALSE(fs::exists(SavedFile())) << "an unchanged table is not written";
    HighScore_Add("a", 1);
    HighScore_SaveIfDirty();
    EXPECT_TRUE(fs::exists(SavedFile()));
}

TEST_F(HighScoreTest, AnOverLongNameIsStoredCutSoTheFileReadsBackWhole)
{
    const std::string longName(300, 'n');
    HighScore_Add(longName.c_str(), 50);
    HighScore_Add("below", 40);
    HighScore_SaveIfDirty();
    HighScore_Reset();
    HighScore_Clear();
    HighScore_Load();
    EXPECT_EQ(NameAt(1), std::string(256, 'n'));
    EXPECT_EQ(NameAt(2), "below") << "the entries after a long name are not lost";

    // A cut never splits a character: 255 bytes of 'x' then a 2-byte "é".
    const std::string accented = std::string(255, 'x') + "\xC3\xA9" + "tail";
    // The accented letter would take bytes 256 and 257, one over the limit of 256, so the whole
    // letter is dropped and 255 bytes remain.
    HighScore_Set(1, accented.c_str(), 1);
    const Bytes bytes = HighScore_Serialise();
    EXPECT_EQ(bytes[8], 255) << "the stored name ends before the character that would not fit";
}

TEST_F(HighScoreTest, WriteToAnUnwritablePlaceIsSilentAndKeepsTheChange)
{
    HighScore_Add("a", 1);
    fs::create_directories(m_root / "blocker");
    // A plain file stands where the path needs a folder, so opening fails whatever the user's
    // rights; a read-only folder would not stop root.
    std::ofstream(m_root / "blocker" / "file") << "x";
    HighScore_Write((m_root / "blocker" / "file" / "hiscore.dat").c_str());
    EXPECT_TRUE(HighScore_IsDirty()) << "the table still needs saving";
    HighScore_Write(nullptr);
    EXPECT_TRUE(HighScore_IsDirty());
}

// Files that are not a whole high-score table. Each starts from a table whose
// every entry is {"<nobody>", 0} except place 10, {"keep", 9}.
TEST_F(HighScoreTest, DamagedFilesNeverLoadPastTheirEnd)
{
    const std::vector<std::pair<std::string, int32_t>> good = {
        {"one", 100}, {"two", 90}, {"three", 80}, {"four", 70}, {"five", 60},
        {"six", 50},  {"seven", 40}, {"eight", 30}, {"nine", 20}, {"ten", 10}};
    Bytes overLong = File({{"one", 100}, {"two", 90}});
    // All 257 bytes are really there, with 43 to spare, so it is the limit on names that stops the
    // read and not the end of the file.
    PutU32(overLong, 257);  // the third entry claims a 257-byte name
    overLong.insert(overLong.end(), 300, 'z');
    // The stored length must grow with the file, or reading would end before the third entry. The
    // size is 32 + 4 + 300 = 336, or 0x150, so it needs two bytes.
    overLong[4] = static_cast<uint8_t>(overLong.size());
    overLong[5] = static_cast<uint8_t>(overLong.size() >> 8);
    Bytes cutInScore = File(good);
    cutInScore.resize(cutInScore.size() - 2);
    cutInScore[4] = static_cast<uint8_t>(cutInScore.size());
    cutInScore[5] = static_cast<uint8_t>(cutInScore.size() >> 8);
    Bytes foreign = File(good);
    foreign[0] = 'X';
    Bytes hugeLength = File({{"one", 100}});
    // Rounded up to a multiple of four, this length wraps to 0 in 32 bits, so a check of the
    // padded size alone would let it through.
    PutU32(hugeLength, 0xFFFFFFFF);
    hugeLength.insert(hugeLength.end(), 64, 'z');
    // One byte is enough here: 8 + 12 + 4 + 64 = 88.
    hugeLength[4] = static_cast<uint8_t>(hugeLength.size());

    struct Case {
        const char* what;
        Bytes file;
        bool used;         // a "HISC" file whose stored length fits: reading it clears the change mark
        int placesLoaded;  // the first places come from the file, the rest keep what they had
    };
    const Case cases[] = {
        {"empty file", {}, false, 0},
        {"header only", {'H', 'I', 'S', 'C'}, false, 0},
        {"foreign magic", foreign, false, 0},
        {"stored length above the file's size", File(good, 1000), false, 0},
        {"stored length cuts the entries short", File(good, 40), true, 2},
        {"third name longer than 256 bytes", overLong, true, 2},
        {"last score cut off", cutInScore, true, 9},
        {"name length word near 4 GiB", hugeLength, true, 1},
        {"whole file", File(good), true, 10},
    };
    for (const Case& c : cases) {
        HighScore_Clear();
        HighScore_Add("dirty", 1000);  // only to mark the table changed
        // Puts place 1 back to the default that "dirty" displaced, so a row the file did not
        // supply can be told from one it did.
        HighScore_Set(1, "<nobody>", 0);
        HighScore_Set(10, "keep", 9);
        WriteSavedFile(c.file);
        HighScore_Load();
        for (int place = 1; place <= 10; ++place) {
            if (place <= c.placesLoaded) {
                EXPECT_EQ(NameAt(place), good[place - 1].first)
                    << c.what << ": place " << place << " comes from the file";
            } else if (place == 10) {
                // In the cut-score case the file holds the whole name "ten" but half its score,
                // and "keep" must still stand: an entry is taken whole or not at all.
                EXPECT_EQ(NameAt(place), "keep") << c.what << ": place 10 keeps what it had";
                EXPECT_EQ(HighScore_GetScore(place), 9) << c.what;
            } else {
                EXPECT_EQ(NameAt(place), "<nobody>") << c.what << ": place " << place << " keeps what it had";
            }
        }
        EXPECT_EQ(HighScore_IsDirty(), !c.used) << c.what << ": an unused file leaves the table marked changed";
    }
}

TEST_F(HighScoreTest, SettingsKeepTheirTexts)
{
    EXPECT_EQ(std::string(HighScore_DefaultName()), "<nobody>");
    EXPECT_EQ(std::string(HighScore_ClosingText()), "press <Escape> to close");
    EXPECT_EQ(std::string(HighScore_FontName()), "Times New Roman");
    HighScore_SetStrings("Best", "nobody at all", "bye");
    HighScore_SetFontName("Arial");
    EXPECT_EQ(std::string(HighScore_Caption()), "Best");
    EXPECT_EQ(std::string(HighScore_ClosingText()), "bye");
    EXPECT_EQ(std::string(HighScore_FontName()), "Arial");
    // The new default name is seen through Clear, which fills the rows with it.
    HighScore_Clear();
    EXPECT_EQ(NameAt(5), "nobody at all");
}

}  // namespace

// A child saving the table is killed at random moments: every time the file
// reads as the old table or the new one, never truncated, and the next
// start-up's clean-up leaves no temporary behind.
TEST_F(HighScoreTest, ASaveKilledMidWriteLeavesTheOldOrTheNewTable)
{
    HighScore_Add("first", 10);
    // The first child may die before writing anything, so a complete old table has to be on disk
    // beforehand.
    HighScore_SaveIfDirty();
    Bytes previous = ReadSavedFile();
    ASSERT_EQ(previous, HighScore_Serialise());

    // A fixed seed repeats the same delays on each run, though where the kill lands still depends
    // on scheduling.
    std::srand(7);
    for (int trial = 1; trial <= 200; ++trial) {
        // The table as the file holds it, plus this trial's entry.
        HighScore_Deserialise(previous);
        // The score rises with each trial, so it beats the earlier trials' entries and always
        // finds a place, even in a full table. The new table therefore differs from the old one.
        HighScore_Add("trial", trial);
        const Bytes next = HighScore_Serialise();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            HighScore_SaveIfDirty();
            // Leaves at once, so the child neither goes on with the loop nor runs the fixture's
            // clean-up on the folder it shares with the parent.
            _exit(HighScore_IsDirty() ? 1 : 0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 400));
        // A child that has already finished stays a zombie until waitpid, so its pid cannot have
        // passed to another process.
        kill(child, SIGKILL);
        // The file is read only once the child is gone; otherwise a write could still be under
        // way.
        waitpid(child, nullptr, 0);
        const Bytes now = ReadSavedFile();
        ASSERT_TRUE(now == previous || now == next)
            << "trial " << trial << ": the high-score file holds neither the old nor the new table (" << now.size()
            << " bytes)";
        // Whichever table survived is the old one for the next trial, as a killed save may not
        // have taken effect.
        previous = now;
    }

    LoadSave_RemoveStaleTemporaries();
    for (const auto& entry : fs::directory_iterator(SavedFile().parent_path())) {
        EXPECT_EQ(entry.path().filename(), HIGHSCORE_FILE_NAME) << "left behind: " << entry.path();
    }
}
