/*
 * Builds small archives with libzip, unpacks them through Command_Unzip and compares the returned
 * count with the files that really appear on disk. The archives lie in the outside folder of a
 * temporary world, while the unpacked files belong in its save area. The cases cover whole
 * unpacking, archives that cannot be opened, entry names that leave the target folder, and size
 * limits.
 */
#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runner/object/run_commands.h"
#include "tests/support/temp_world.h"

namespace {

namespace fs = std::filesystem;

// Writes an archive of (name, contents) entries, stored in that order.
void WriteZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << "the test archive should open for writing";
    // The entries are bound by reference because the source only points at their bytes; a copy
    // made per turn would be gone before zip_close reads it. The last argument of
    // zip_source_buffer, 0, keeps libzip from freeing the caller's memory.
    for (const auto& [name, contents] : entries) {
        // libzip reads the bytes when it closes, while the entries still live.
        zip_source_t* source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << "adding " << name;
    }
    // The archive reaches the disk only here, so it must be closed before a test unpacks it.
    ASSERT_EQ(zip_close(archive), 0) << "the test archive should be written";
}

class UnzipTest : public ::testing::Test {
protected:
    // The limits are reached through a reference and outlive a test, so the defaults are put back
    // for the next one.
    void TearDown() override { Command_UnzipLimits() = UnzipLimits{}; }

    std::string ZipPath() const { return m_world.outside + "game.zip"; }

    TempWorld m_world;
};

TEST_F(UnzipTest, UnpacksEveryEntryWithDataIntoTheFolderOfTheSaveArea)
{
    // The length 3 is spelled out because the second byte is zero and would otherwise end the
    // string after one byte. No entry exists for the folder levels, so unpacking has to make it.
    WriteZip(ZipPath(), {{"readme.txt", "hello"}, {"levels/1.dat", std::string("\x01\x00\x02", 3)}, {"empty.txt", ""}});
    EXPECT_EQ(Command_Unzip(ZipPath().c_str(), (m_world.save + "pack").c_str()), 3)
        << "the result is the archive's entry count";
    EXPECT_EQ(ReadFileText(m_world.save + "pack/readme.txt"), "hello");
    EXPECT_EQ(ReadFileText(m_world.save + "pack/levels/1.dat"), std::string("\x01\x00\x02", 3))
        << "an entry in a sub-folder is unpacked into that sub-folder, its bytes whole";
    EXPECT_FALSE(fs::exists(m_world.save + "pack/empty.txt")) << "an empty entry is skipped";
}

TEST_F(UnzipTest, AnArchiveThatDoesNotOpenUnpacksNothing)
{
    // Three failures give the same answer, 0: a path with no file, a file that is no archive, and
    // a null name.
    EXPECT_EQ(Command_Unzip((m_world.outside + "missing.zip").c_str(), "pack"), 0);
    WriteFileText(ZipPath(), "not a zip archive at all");
    EXPECT_EQ(Command_Unzip(ZipPath().c_str(), "pack"), 0);
    EXPECT_EQ(Command_Unzip(nullptr, "pack"), 0);
    EXPECT_FALSE(fs::exists(m_world.save + "pack"));
}

TEST_F(UnzipTest, EntriesWhoseNamesLeaveTheFolderAreNotWritten)
{
    // The names climb with parent segments, start at the root, use backslashes or carry a drive
    // letter. A leading folder does not help: a/../../escape.txt goes down one level and up two,
    // ending one above the target.
    const std::vector<std::string> unsafe = {
        "../escape.txt", "pack/../../escape.txt", "a/../../escape.txt", "/tmp/escape.txt",
        "..\\escape.txt", "a\\b.txt", "C:/escape.txt", "..",
    };
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& name : unsafe) entries.emplace_back(name, "bad");
    entries.emplace_back("good.txt", "good");
    WriteZip(ZipPath(), entries);

    // Refused entries still count, so eight bad names and one good one return 9.
    EXPECT_EQ(Command_Unzip(ZipPath().c_str(), "pack"), static_cast<int32_t>(entries.size()));
    EXPECT_EQ(ReadFileText(m_world.save + "pack/good.txt"), "good") << "a safe entry beside unsafe ones is unpacked";
    // Nothing but the safe entry appears anywhere in the world.
    std::vector<std::string> written;
    // The walk starts at the world's root rather than at pack, so a file that landed beside the
    // target folder is found as well.
    for (const auto& entry : fs::recursive_directory_iterator(m_world.root)) {
        if (entry.is_regular_file() && entry.path() != fs::path(ZipPath())) {
            written.push_back(fs::relative(entry.path(), m_world.root).string());
        }
    }
    EXPECT_EQ(written, std::vector<std::string>{"data/TestGame/pack/good.txt"}) << "an unsafe name was written";
}

TEST_F(UnzipTest, EntryAndTotalSizeLimitsBoundWhatAnArchiveUnpacks)
{
    WriteZip(ZipPath(), {{"small.txt", "0123456789"},
                         {"big.txt", std::string(11, 'b')},
                         {"second.txt", "abcdefghij"},
                         {"third.txt", "xyz"}});
    // At most 10 bytes per entry and 22 in total. small.txt brings the total to 10, big.txt with
    // 11 is refused and adds nothing, second.txt makes 20, and third.txt would make 23. Had
    // big.txt been counted, second.txt would not have fitted either.
    Command_UnzipLimits() = UnzipLimits{10, 22};
    EXPECT_EQ(Command_Unzip(ZipPath().c_str(), "pack"), 4);
    EXPECT_EQ(ReadFileText(m_world.save + "pack/small.txt"), "0123456789") << "an entry at the limit is unpacked";
    EXPECT_FALSE(fs::exists(m_world.save + "pack/big.txt")) << "an entry over the entry limit is refused";
    EXPECT_EQ(ReadFileText(m_world.save + "pack/second.txt"), "abcdefghij");
    EXPECT_FALSE(fs::exists(m_world.save + "pack/third.txt"))
        << "once the total limit would be passed, the rest of the archive is skipped";
}

}  // namespace
