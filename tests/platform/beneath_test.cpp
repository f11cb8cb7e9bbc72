/*
 * Runs two openers over the same small folder tree and wants the same answers from both: a name
 * relative to a folder's descriptor may reach what lies below that folder through real folders
 * only, not by a symbolic link, a climb out of it or an absolute path. Each parameterised test
 * builds the tree afresh, holds the root's descriptor while it runs and goes through the opener it
 * was given. Reads are compared by content, writes by what the outside folder holds afterwards.
 * The last test asks the same of making missing folders and of splitting a path into parent and
 * leaf.
 */
#include "platform/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/temp_world.h"

namespace {

namespace fs = std::filesystem;

using Opener = int (*)(int, const std::string&, int, mode_t);

struct OpenerCase {
    const char* name;
    Opener open;
};

// The kernel's walk where it has one, and the walk older kernels get: both must answer alike.
const OpenerCase kOpeners[] = {
    {"openat2 or walk", Beneath_Open},
    {"walk", Beneath_OpenByWalking},
};

class BeneathTest : public testing::TestWithParam<OpenerCase> {
protected:
    void SetUp() override
    {
        root = folder.Path() / "root";
        outside = folder.Path() / "outside";
        WriteFileText(root / "plain.txt", "inside");
        WriteFileText(root / "sub" / "deep.txt", "deep");
        WriteFileText(outside / "secret.txt", "secret");
        fs::create_directory_symlink(outside, root / "out");
        fs::create_symlink(outside / "secret.txt", root / "secret");
        fs::create_directory_symlink(root / "sub", root / "alias");  // stays inside, still refused
        fs::create_symlink("/proc/self/root/etc/hostname", root / "magic");
        fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override { close(fd); }

    // The file's bytes, or the errno of the refusal.
    std::string Read(const std::string& relative, int flags = O_RDONLY)
    {
        const int file = GetParam().open(fd, relative, flags, 0);
        // A missing file and a refused link give the same word, so the table tells only open from
        // not open.
        if (file < 0) return "refused";
        char bytes[64];
        const ssize_t n = read(file, bytes, sizeof bytes);
        close(file);
        return n >= 0 ? std::string(bytes, static_cast<size_t>(n)) : "unreadable";
    }

    TempFolder folder{"zb_beneath"};
    fs::path root, outside;
    int fd = -1;
};

TEST_P(BeneathTest, OpensPlainNamesAndRefusesEveryLinkAndEveryWayOut)
{
    struct Case {
        const char* relative;
        const char* expected;
    };
    const Case cases[] = {
        {"plain.txt", "inside"},
        {"sub/deep.txt", "deep"},
        {"./sub//deep.txt", "deep"},
        {"out/secret.txt", "refused"},     // a folder link leading out
        {"secret", "refused"},             // a file link leading out
        {"alias/deep.txt", "refused"},     // a link, even one staying inside
        {"magic", "refused"},              // a link through /proc
        {"../outside/secret.txt", "refused"},
        {"sub/../../outside/secret.txt", "refused"},
        {"missing.txt", "refused"},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.relative), c.expected) << GetParam().name << ": " << c.relative;
    EXPECT_EQ(Read("/etc/hostname"), "refused") << GetParam().name << ": an absolute name is not beneath the root";
}

TEST_P(BeneathTest, CreatingOrTruncatingNeverWritesThroughALink)
{
    for (const char* relative : {"secret", "out/secret.txt", "out/new.txt"}) {
        const int file = GetParam().open(fd, relative, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        EXPECT_LT(file, 0) << GetParam().name << ": " << relative;
        if (file >= 0) close(file);
    }
    // O_TRUNC empties its target as soon as the open succeeds, so a followed link would change the
    // file before any write. That is why its text is read again here.
    EXPECT_EQ(ReadFileText(outside / "secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(outside / "new.txt"));
    // Creating does work on a path of real folders, so the openers do not simply turn down every
    // O_CREAT.
    const int made = GetParam().open(fd, "sub/new.txt", O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(made, 0) << GetParam().name;
    close(made);
    EXPECT_TRUE(fs::is_regular_file(root / "sub" / "new.txt"));
}

INSTANTIATE_TEST_SUITE_P(Openers, BeneathTest, testing::ValuesIn(kOpeners),
                         [](const testing::TestParamInfo<OpenerCase>& info) {
                             // gtest allows no spaces in these names, so the table's own text
                             // cannot serve.
                             return std::string(info.param.open == Beneath_Open ? "Kernel" : "Walk");
                         });

TEST(BeneathFolders, ParentsAndFoldersAreMadeBeneathTheRootOnly)
{
    TempFolder folder("zb_beneath_folders");
    const fs::path root = folder.Path() / "root";
    fs::create_directories(root);
    fs::create_directories(folder.Path() / "outside");
    fs::create_directory_symlink(folder.Path() / "outside", root / "out");
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    std::string leaf;
    // The descriptor is for the folder a/b and is the caller's to close; only the last part of the
    // path goes to leaf.
    int parent = Beneath_OpenParent(fd, "a/b/file.txt", leaf, true);
    ASSERT_GE(parent, 0);
    EXPECT_EQ(leaf, "file.txt");
    close(parent);
    EXPECT_TRUE(fs::is_directory(root / "a" / "b")) << "missing folders are made on the way";

    EXPECT_LT(Beneath_OpenParent(fd, "out/made/file.txt", leaf, true), 0);
    EXPECT_LT(Beneath_OpenFolder(fd, "out/made", true), 0);
    EXPECT_TRUE(fs::is_empty(folder.Path() / "outside")) << "no folder is made through a link";

    // None of these ends in a name a file could have: the first is empty, the others end in a dot
    // part. The folder a exists by now, so the refusal is not for a missing folder.
    for (const char* noLeaf : {"", "a/..", "a/."}) {
        EXPECT_LT(Beneath_OpenParent(fd, noLeaf, leaf, false), 0) << '"' << noLeaf << '"';
        EXPECT_EQ(errno, EINVAL) << '"' << noLeaf << '"';
    }
    close(fd);
}

}  // namespace
