#include "runner/core/mapped_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Folder {
public:
    Folder()
    {
        m_path = fs::temp_directory_path() /
                 ("zb_mapped_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_path);
    }
    ~Folder() { fs::remove_all(m_path); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }
    std::string Path(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 10));
    return bytes;
}

std::vector<uint8_t> ReadBack(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Contents(const MappedFile& file) { return {file.begin(), file.end()}; }

TEST(MappedFile, MapsOrReadsAFileWholeAndWritesStayPrivate)
{
    Folder folder;
    // Over a page boundary, not a whole number of pages.
    const std::vector<uint8_t> bytes = Pattern(3 * 4096 + 123);
    const std::string path = folder.Write("game.win", bytes);
    struct Case {
        MappedFile::Mode mode;
        bool mapped;
    };
    for (const Case c : {Case{MappedFile::Mode::MapOrRead, true}, Case{MappedFile::Mode::Read, false}}) {
        SCOPED_TRACE(c.mapped ? "mapped" : "read");
        MappedFile file;
        std::string why;
        ASSERT_TRUE(file.Open(path, c.mode, &why)) << why;
        EXPECT_EQ(file.IsMapped(), c.mapped);
        EXPECT_EQ(Contents(file), bytes);
        file[0] ^= 0xFF;
        file[file.size() - 1] ^= 0xFF;
        EXPECT_EQ(ReadBack(path), bytes) << "a write to the image never reaches the file";
        MappedFile again;
        ASSERT_TRUE(again.Open(path, c.mode));
        EXPECT_EQ(Contents(again), bytes) << "nor another image of it";
        // A moved image keeps the bytes and its write.
        MappedFile moved = std::move(file);
        EXPECT_TRUE(file.empty());
        EXPECT_EQ(moved.size(), bytes.size());
        EXPECT_EQ(moved[0], static_cast<uint8_t>(bytes[0] ^ 0xFF));
    }
}

// The kilobytes /proc/self/smaps counts resident in the mapping holding p.
long ResidentKb(const void* p)
{
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(p);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long start = 0, end = 0;
        // A mapping's line begins "start-end "; its fields are "Name: value".
        if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2) {
            inside = at >= start && at < end;
        } else if (inside && line.rfind("Rss:", 0) == 0) {
            return std::atol(line.c_str() + 4);
        }
    }
    return -1;
}

TEST(MappedFile, ReleasingTheResidentPagesKeepsEveryByteWrittenOrNot)
{
    Folder folder;
    const std::vector<uint8_t> bytes = Pattern(64 * 4096 + 5);
    const std::string path = folder.Write("game.win", bytes);
    for (const MappedFile::Mode mode : {MappedFile::Mode::MapOrRead, MappedFile::Mode::Read}) {
        const bool mapped = mode == MappedFile::Mode::MapOrRead;
        SCOPED_TRACE(mapped ? "mapped" : "read");
        MappedFile file;
        ASSERT_TRUE(file.Open(path, mode));
        std::vector<uint8_t> want = Contents(file);
        file[5000] ^= 0x5A;
        want[5000] ^= 0x5A;
        const long before = ResidentKb(file.data());
        file.ReleaseResidentPages();
        if (mapped) {
            ASSERT_GE(before, 64 * 4) << "every page was read";
            // The page written stays; the others are the file's again.
            EXPECT_LE(ResidentKb(file.data()), 8) << "the read pages stayed resident";
        }
        EXPECT_EQ(Contents(file), want) << "the image changed";
        EXPECT_EQ(ReadBack(path), bytes);
    }
}

TEST(MappedFile, AnEmptyFileOpensEmptyAndWhatIsNoPlainFileIsRefused)
{
    Folder folder;
    MappedFile file;
    ASSERT_TRUE(file.Open(folder.Write("empty.win", {})));
    EXPECT_TRUE(file.empty());
    EXPECT_EQ(file.begin(), file.end());

    ASSERT_EQ(mkfifo(folder.Path("pipe").c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* why;
    };
    for (const Case& c : {Case{folder.Path("nothing.win"), "there is no such file"},
                          Case{folder.Path(""), "it is not a plain file"},
                          Case{folder.Path("pipe"), "it is not a plain file"}}) {
        SCOPED_TRACE(c.path);
        MappedFile refused;
        ASSERT_TRUE(refused.Open(folder.Write("other.win", Pattern(10))));
        std::string why;
        EXPECT_FALSE(refused.Open(c.path, MappedFile::Mode::MapOrRead, &why)) << "a pipe is refused, not waited on";
        EXPECT_EQ(why, c.why);
        EXPECT_TRUE(refused.empty()) << "a failed open leaves no image of the file before";
    }
}

TEST(MappedFile, AFileWhoseSizeChangesWhileItIsReadIsRefused)
{
    // The system gives such files a size of 0 and then bytes: the size it
    // gave is not the size that was read.
    for (const MappedFile::Mode mode : {MappedFile::Mode::MapOrRead, MappedFile::Mode::Read}) {
        MappedFile file;
        std::string why;
        EXPECT_FALSE(file.Open("/proc/self/status", mode, &why));
        EXPECT_NE(why.find("its size changed while it was read"), std::string::npos) << why;
        EXPECT_TRUE(file.empty());
    }
}

// Bytes of this program's read-only data, as a built-in container is.
constexpr std::array<uint8_t, 5 * 4096 + 17> kBuiltIn = [] {
    std::array<uint8_t, 5 * 4096 + 17> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    return bytes;
}();

TEST(MappedFile, BytesTheProgramHoldsAreMappedFromItsFileElseCopied)
{
    const std::vector<uint8_t> expected(kBuiltIn.begin(), kBuiltIn.end());
    MappedFile image;
    image.ImageOf(kBuiltIn);
    EXPECT_TRUE(image.IsMapped()) << "mapped from the executable, not copied";
    EXPECT_EQ(Contents(image), expected);
    image[0] ^= 0xFF;
    image[image.size() - 1] ^= 0xFF;
    EXPECT_EQ(std::vector<uint8_t>(kBuiltIn.begin(), kBuiltIn.end()), expected) << "the program's bytes stay as they are";

    const std::vector<uint8_t> heap = Pattern(5000);
    image.ImageOf(heap);
    EXPECT_FALSE(image.IsMapped()) << "bytes of no file are copied";
    EXPECT_EQ(Contents(image), heap);
    image[0] ^= 0xFF;
    EXPECT_EQ(heap, Pattern(5000));

    // A copy of its own bytes is safe.
    image.CopyOf(image.Bytes());
    EXPECT_EQ(image.size(), heap.size());
    EXPECT_EQ(image[1], heap[1]);
}

// Another program shortens a mapped file: under a guard the lost pages read
// as zeros and the guard says so, as soon as the file is shorter than what
// was mapped and for as long as zeros were read in place of its bytes;
// without a guard the fault still ends the process, as it does for any
// mapping the guard does not cover.
TEST(MappedFile, AGuardTurnsTheLostPagesOfAShortenedFileIntoZerosAndSaysSo)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const std::vector<uint8_t> bytes = Pattern(3 * page + 100);
    Folder folder;
    const std::string path = folder.Write("game.win", bytes);
    MappedFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.IsMapped());
    // A page read before the cut is lost with the others.
    ASSERT_EQ(file[2 * page], bytes[2 * page]);
    {
        const MappedFileGuard guard(file);
        EXPECT_FALSE(guard.Cut()) << "the file is whole";
        fs::resize_file(path, page);
        EXPECT_TRUE(guard.Cut()) << "the file is shorter than what was mapped, before anything lost is read";
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + page), std::vector<uint8_t>(bytes.begin(), bytes.begin() + page))
            << "the page the file still holds";
        EXPECT_EQ(file[2 * page], 0);
        EXPECT_EQ(file[file.size() - 1], 0);
        fs::resize_file(path, bytes.size());
        EXPECT_TRUE(guard.Cut()) << "grown back to its size, the file still lost the bytes read as zeros";
        const MappedFileGuard second(file);
        EXPECT_FALSE(second.Cut()) << "one guard at a time: a second does nothing";
    }
    {
        const MappedFileGuard afterwards(file);
        EXPECT_FALSE(afterwards.Cut()) << "each guard starts with nothing lost";
    }

    // A cut inside the last page faults nowhere: the page reads zeros past
    // the new end.
    MappedFile tail;
    const std::string tailPath = folder.Write("tail.win", bytes);
    ASSERT_TRUE(tail.Open(tailPath));
    {
        const MappedFileGuard guard(tail);
        fs::resize_file(tailPath, bytes.size() - 10);
        EXPECT_EQ(tail[bytes.size() - 5], 0);
        EXPECT_TRUE(guard.Cut()) << "a cut that left no page to fault on";
    }

    MappedFile read;
    ASSERT_TRUE(read.Open(folder.Write("read.win", bytes), MappedFile::Mode::Read));
    const MappedFileGuard unmapped(read);
    EXPECT_FALSE(unmapped.Cut());
}

// Maps both files, guards the first, empties the second and reads it.
void ReadShortenedUnguarded(const std::string& guarded, const std::string& other, size_t at)
{
    MappedFile kept;
    MappedFile cut;
    if (!kept.Open(guarded) || !cut.Open(other)) std::_Exit(0);
    const MappedFileGuard guard(kept);
    fs::resize_file(other, 0);
    std::fprintf(stderr, "read %d\n", cut[at]);
}

TEST(MappedFileDeathTest, AShortenedMappingNoGuardCoversStillFaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    Folder folder;
    const std::string guarded = folder.Write("guarded.win", Pattern(2 * page));
    const std::string other = folder.Write("other.win", Pattern(2 * page));
    EXPECT_DEATH(ReadShortenedUnguarded(guarded, other, page), "");
}

}  // namespace
