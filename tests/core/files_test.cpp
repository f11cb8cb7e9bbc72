/*
 * Checks the file layer against a throwaway folder tree: how names given by a game resolve to the
 * bundle or the save area, which outside paths are accepted, how files and folders are written,
 * read and removed, and how other programs are started. Tests that touch files build a TempWorld
 * first and use its folders as the roots. The resolved save folder is cached, so a test that
 * changes the environment has to set the save name again before it looks. Blocks and texts that
 * the services return belong to the caller and go back to the memory manager.
 */
#include "runner/core/files.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "platform/sdl_init.h"
#include "runner/core/message_pump.h"
#include "runner/core/memory_manager.h"
#include "runner/core/threads.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_world.h"

namespace fs = std::filesystem;

namespace {

// Lets unique_ptr hand a block back to the memory manager, where delete would be wrong. unique_ptr
// skips the call for null, so a failed read needs no special case.
struct FreeBlock {
    void operator()(void* p) const { MemoryManager_Free(p); }
};
using Block = std::unique_ptr<void, FreeBlock>;
using Text = std::unique_ptr<char, FreeBlock>;

// Takes ownership of the text, copies it and frees the original on return. Null becomes "<null>",
// so a service that should answer with empty text cannot pass by returning null.
std::string TakeText(char* text)
{
    Text owned(text);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

// ---- Resolvers -----------------------------------------------------------

struct ResolveCase {
    const char* what;
    // Folder names in braces stand for folders of the current TempWorld and are filled in by
    // Expand.
    const char* name;
    const char* readable;  // "" = refused
    const char* writable;
};

// Reads go to the bundle and writes to the save area, even for an absolute path into the other
// allowed folders. Dot-dots are resolved before the roots are compared: "../bundle/b.txt" starts
// in the working folder, lands in the bundle and counts as b.txt. The TestGame2 and bundle2 rows
// show that a root must match as a whole folder, not merely as the beginning of the text.
const ResolveCase kResolveCases[] = {
    {"bare name", "a.txt", "{bundle}a.txt", "{save}a.txt"},
    {"relative folder", "sub/a.txt", "{bundle}sub/a.txt", "{save}sub/a.txt"},
    {"backslashes become slashes", "sub\\deeper\\a.txt", "{bundle}sub/deeper/a.txt", "{save}sub/deeper/a.txt"},
    {"dot-dot that stays inside", "sub/../a.txt", "{bundle}a.txt", "{save}a.txt"},
    {"dot-dot out of every folder", "../../../etc/passwd", "", ""},
    {"dot-dot into the bundle", "../bundle/b.txt", "{bundle}b.txt", "{save}b.txt"},
    {"absolute in the working folder", "{cwd}sub/c.txt", "{bundle}sub/c.txt", "{save}sub/c.txt"},
    {"absolute in the bundle", "{bundle}x/y.txt", "{bundle}x/y.txt", "{save}x/y.txt"},
    {"absolute in the save area", "{save}s.txt", "", "{save}s.txt"},
    {"save area written back from a resolved path", "{save}sub/../s.txt", "", "{save}s.txt"},
    {"absolute outside", "{outside}f.txt", "", ""},
    {"save-area sibling sharing its text prefix", "{root}data/TestGame2/f.txt", "", ""},
    {"bundle sibling sharing its text prefix", "{root}bundle2/f.txt", "", ""},
    {"dot-dot out of the save area", "{save}../other/f.txt", "", ""},
    {"dot-dot out of the bundle", "{bundle}../outside/f.txt", "", ""},
    {"empty name", "", "", ""},
};

TEST(FilesResolve, ReadAndWriteRulesForEachKindOfName)
{
    TempWorld world;
    for (const ResolveCase& c : kResolveCases) {
        std::string name = world.Expand(c.name);
        EXPECT_EQ(LoadSave_BundleFileName(name.c_str()), world.Expand(c.readable))
            << c.what << ": reading " << name;
        EXPECT_EQ(LoadSave_SaveFileName(name.c_str()), world.Expand(c.writable))
            << c.what << ": writing " << name;
    }
    EXPECT_EQ(LoadSave_BundleFileName(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(LoadSave_SaveFileName(static_cast<const char*>(nullptr)), "");
}

TEST(FilesResolve, BufferFormRefusesWhatDoesNotFitAndLeavesEmptyText)
{
    TempWorld world;
    char small[8];
    // No terminator is left in the buffer, so the empty text expected below must have been written
    // by the refused call.
    std::memset(small, 'x', sizeof small);
    EXPECT_FALSE(LoadSave_SaveFileName(small, sizeof small, "a.txt"));
    EXPECT_STREQ(small, "") << "a save path that does not fit must not be cut short";

    char path[2048];
    ASSERT_TRUE(LoadSave_SaveFileName(path, sizeof path, "a.txt"));
    EXPECT_EQ(std::string(path), world.save + "a.txt");
    ASSERT_TRUE(LoadSave_BundleFileName(path, sizeof path, "a.txt"));
    EXPECT_EQ(std::string(path), world.bundle + "a.txt");

    // 3000 characters are too many both for the 2048-byte buffer and for the limit of the string
    // form.
    std::string longName(3000, 'n');
    EXPECT_FALSE(LoadSave_SaveFileName(path, sizeof path, longName.c_str()));
    EXPECT_STREQ(path, "");
    EXPECT_EQ(LoadSave_SaveFileName(longName.c_str()), "") << "resolved paths longer than 2047 bytes are refused";
}

TEST(FilesResolve, UnusableSaveNameRefusesEveryWrite)
{
    TempWorld world;
    // None of these names one folder of its own: the empty name and "." stay in the parent, ".."
    // climbs above it, and a separator reaches into another level.
    for (const char* saveName : {"", "..", ".", "a/b", "a\\b"}) {
        LoadSave_SetSaveName(saveName);
        EXPECT_EQ(GetSavePrePend(), "") << "save name '" << saveName << "'";
        EXPECT_EQ(LoadSave_SaveFileName("a.txt"), "") << "save name '" << saveName << "'";
        EXPECT_FALSE(LoadSave_WriteFile("a.txt", "x", 1)) << "save name '" << saveName << "'";
    }
    EXPECT_TRUE(fs::is_empty(world.root / "data")) << "nothing may be written without a save name";
    EXPECT_TRUE(fs::is_empty(world.root / "cwd"));
}

TEST(FilesResolve, SaveAreaComesFromXdgDataHomeElseHome)
{
    TempWorld world;
    EXPECT_EQ(GetSavePrePend(), world.save);
    {
        ScopedEnv noXdg("XDG_DATA_HOME", std::nullopt);
        ScopedEnv home("HOME", world.outside.c_str());
        LoadSave_SetSaveName("TestGame");  // forgets the cached folder
        EXPECT_EQ(GetSavePrePend(), world.outside + ".local/share/TestGame/");
    }
    {
        ScopedEnv relativeXdg("XDG_DATA_HOME", "relative/data");
        ScopedEnv home("HOME", world.outside.c_str());
        // Needed again here, since the folder worked out in the block above stays cached until the
        // save name is set.
        LoadSave_SetSaveName("TestGame");
        EXPECT_EQ(GetSavePrePend(), world.outside + ".local/share/TestGame/")
            << "a relative XDG_DATA_HOME is ignored";
    }
}

TEST(FilesResolve, BundleFolderIsTheGameFilesFolder)
{
    TempWorld world;
    EXPECT_EQ(GetBundlePrePend(), world.bundle);
    // Backslashes count as separators, and a relative game file is taken from the working folder,
    // so the bundle becomes games/mine/ below it.
    LoadSave_SetGameFile("games\\mine\\data.win");
    EXPECT_EQ(GetBundlePrePend(), world.cwd + "games/mine/");
    LoadSave_SetGameFile(nullptr);
    EXPECT_EQ(GetBundlePrePend(), "");
    EXPECT_EQ(LoadSave_BundleFileName("a.txt"), "") << "without a game file nothing is readable";
}

TEST(FilesResolve, BundleReadsFallBackToCaseInsensitiveComponents)
{
    TempWorld world;
    WriteFileText(world.root / "bundle" / "Data" / "Level1.TXT", "level");
    // This file and the next differ by case alone, so the test needs a file system that tells them
    // apart.
    WriteFileText(world.root / "bundle" / "exact.txt", "lower");
    WriteFileText(world.root / "bundle" / "EXACT.txt", "upper");

    EXPECT_EQ(LoadSave_BundleFileName("data/level1.txt"), world.bundle + "Data/Level1.TXT");
    EXPECT_EQ(LoadSave_BundleFileName("DATA\\LEVEL1.txt"), world.bundle + "Data/Level1.TXT");
    EXPECT_EQ(LoadSave_BundleFileName("exact.txt"), world.bundle + "exact.txt") << "the exact name wins";
    // "Exact.txt" matches neither file exactly. Upper-case X (0x58) sorts before lower-case x
    // (0x78), but the names already differ at E (0x45) and e (0x65), so EXACT.txt comes first.
    EXPECT_EQ(LoadSave_BundleFileName("Exact.txt"), world.bundle + "EXACT.txt")
        << "of several case-insensitive matches the first in byte order is taken";
    // Without a match the name comes back as it was asked for, even "data" instead of the existing
    // "Data". A resolved name therefore does not promise that the file exists.
    EXPECT_EQ(LoadSave_BundleFileName("data/missing.txt"), world.bundle + "data/missing.txt");
    EXPECT_FALSE(LoadSave_BundleFileExists("data/missing.txt"));

    size_t size = 0;
    Block bytes(LoadSave_ReadBundleFile("DATA/level1.txt", &size));
    ASSERT_NE(bytes, nullptr) << "the bundle file Data/Level1.TXT should be found by another spelling";
    EXPECT_EQ(std::string(static_cast<const char*>(bytes.get()), size), "level");

    EXPECT_EQ(LoadSave_SaveFileName("DATA/level1.txt"), world.save + "DATA/level1.txt")
        << "the save area keeps the spelling it is given";
}

// ---- Outside paths -------------------------------------------------------

TEST(FilesListedPaths, ChosenOutsidePathsAreAcceptedOnlyAsListed)
{
    TempWorld world;
    std::string chosen = world.outside + "chosen.sav";
    std::string chosenFolder = world.outside + "dir";
    // The last argument tells an exact entry (false) from a folder whose whole tree is accepted
    // (true). Reading and Writing are separate lists: chosen.sav may be written but not read, and
    // picked.png read but not written.
    LoadSave_AddListedPath(LoadSaveList::Writing, chosen.c_str(), false);
    LoadSave_AddListedPath(LoadSaveList::Writing, chosenFolder.c_str(), true);
    LoadSave_AddListedPath(LoadSaveList::Reading, (world.outside + "picked.png").c_str(), false);

    // The near misses matter most: "dir2" shares its beginning with the listed "dir" but is
    // another folder, "dir/../x.txt" leaves the folder once it is normalised, and "Chosen.sav"
    // shows that case counts.
    struct Case {
        const char* path;
        bool writable;
        bool readable;
    } const cases[] = {
        {"{outside}chosen.sav", true, false},
        {"{outside}sub/../chosen.sav", true, false},
        {"{outside}chosen.sav2", false, false},
        {"{outside}Chosen.sav", false, false},
        {"{outside}dir", true, false},
        {"{outside}dir/a/b.txt", true, false},
        {"{outside}dir2/x.txt", false, false},
        {"{outside}dir/../x.txt", false, false},
        {"{outside}picked.png", false, true},
        {"{outside}picked.png.bak", false, false},
    };
    for (const Case& c : cases) {
        std::string path = world.Expand(c.path);
        // An accepted path comes back normalised, so "sub/../chosen.sav" must be answered without
        // the detour.
        std::string normal = fs::path(path).lexically_normal().string();
        EXPECT_EQ(LoadSave_SaveFileName(path.c_str()), c.writable ? normal : "") << "writing " << path;
        EXPECT_EQ(LoadSave_BundleFileName(path.c_str()), c.readable ? normal : "") << "reading " << path;
    }
    EXPECT_TRUE(LoadSave_IsListedPrefix(LoadSaveList::Writing, (chosenFolder + "/x").c_str()));
    EXPECT_FALSE(LoadSave_IsListedPrefix(LoadSaveList::Writing, chosen.c_str()))
        << "an exact entry is not a prefix";
    EXPECT_TRUE(LoadSave_IsListedPath(LoadSaveList::Writing, chosen.c_str()));
}

TEST(FilesListedPaths, ChosenPathUnderTheGamesFoldersStillLandsInTheSaveArea)
{
    TempWorld world;
    std::string chosen = world.cwd + "mine.sav";
    // Being listed does not outrank the working-folder rule: the file is redirected into the save
    // area instead of being written where it was chosen.
    LoadSave_AddListedPath(LoadSaveList::Writing, chosen.c_str(), false);
    EXPECT_EQ(LoadSave_SaveFileName(chosen.c_str()), world.save + "mine.sav");
}

// ---- Whole files ---------------------------------------------------------

TEST(FilesWholeFile, WriteThenReadRoundTripsInTheSaveArea)
{
    TempWorld world;
    // Zero bytes and values above 0x7f show that the content is handled by its size and not as
    // text.
    const unsigned char bytes[] = {0x00, 0xff, 0x10, 0x00, 0x7f, 0x80};
    // The "saves" folder is not made by the test, so the write has to create it on the way.
    ASSERT_TRUE(LoadSave_WriteFile("saves\\slot1.dat", bytes, sizeof bytes));
    EXPECT_TRUE(fs::is_regular_file(world.save + "saves/slot1.dat")) << "the save should land in the save area";
    EXPECT_EQ(std::distance(fs::directory_iterator(world.save + "saves"), fs::directory_iterator()), 1)
        << "no temporary file may be left beside a save";
    EXPECT_TRUE(LoadSave_SaveFileExists("saves/slot1.dat"));
    EXPECT_FALSE(LoadSave_BundleFileExists("saves/slot1.dat"));

    // Starts at a wrong value, so a read that forgot to set the size would be noticed.
    size_t size = 99;
    Block read(LoadSave_ReadSaveFile("saves/slot1.dat", &size));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(size, sizeof bytes);
    EXPECT_EQ(std::memcmp(read.get(), bytes, sizeof bytes), 0);

    ASSERT_TRUE(LoadSave_WriteFile("saves/slot1.dat", "ab", 2));
    Block shorter(LoadSave_ReadSaveFile("saves/slot1.dat", &size));
    ASSERT_NE(shorter, nullptr);
    EXPECT_EQ(size, 2u) << "a rewrite replaces the whole file";

    EXPECT_TRUE(LoadSave_DeleteFile("saves/slot1.dat"));
    EXPECT_FALSE(LoadSave_SaveFileExists("saves/slot1.dat"));
    EXPECT_FALSE(LoadSave_DeleteFile("saves/slot1.dat")) << "deleting a missing file fails";
    EXPECT_FALSE(LoadSave_DeleteFile("saves")) << "DeleteFile never removes a folder";
}

TEST(FilesWholeFile, RewriteSwapsTheWholeContentButNeverReplacesAFolder)
{
    TempWorld world;
    // 10000 old bytes against 3 new ones: writing over the start of the old file would leave 9997
    // of them behind.
    WriteFileText(world.save + "f.txt", std::string(10000, 'o'));
    ASSERT_TRUE(LoadSave_WriteFile("f.txt", "new", 3));
    EXPECT_EQ(ReadFileText(world.save + "f.txt"), "new") << "a shorter save must not keep the old file's tail";
    ASSERT_TRUE(LoadSave_WriteFile("f.txt", "", 0));
    EXPECT_EQ(ReadFileText(world.save + "f.txt"), "");

    fs::create_directories(world.save + "folder/inner");
    EXPECT_FALSE(LoadSave_WriteFile("folder", "x", 1)) << "a folder cannot be replaced by a file";
    EXPECT_TRUE(fs::is_directory(world.save + "folder/inner"));
    // The two entries are f.txt and folder; a third would be a leftover temporary.
    EXPECT_EQ(std::distance(fs::directory_iterator(world.save), fs::directory_iterator()), 2)
        << "a failed save leaves no temporary file behind";
}

TEST(FilesWholeFile, EmptyMissingAndFolderReads)
{
    TempWorld world;
    // Null data is accepted because the size is 0. With size 3 the same null is refused, as
    // RefusedWritesTouchNothing checks.
    ASSERT_TRUE(LoadSave_WriteFile("empty.bin", nullptr, 0));
    size_t size = 99;
    Block empty(LoadSave_ReadSaveFile("empty.bin", &size));
    // Null means that a read failed, so an empty file needs a real block to be told apart from a
    // missing one.
    ASSERT_NE(empty, nullptr) << "an empty file reads as a 1-byte block";
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(*static_cast<unsigned char*>(empty.get()), 0);

    size = 99;
    EXPECT_EQ(LoadSave_ReadSaveFile("missing.bin", &size), nullptr);
    // A failed read sets the size to 0 instead of leaving the old 99 in place.
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(LoadSave_ReadWholeFile(nullptr, &size), nullptr);
    EXPECT_EQ(LoadSave_ReadWholeFile(world.outside.c_str(), &size), nullptr) << "a folder is not a file";
    EXPECT_FALSE(LoadSave_FileExistsRaw(world.outside.c_str()));
    EXPECT_EQ(LoadSave_ReadSaveFile("../../../../../etc/hostname", &size), nullptr);

    WriteFileText(world.root / "bundle" / "b.txt", "bundle bytes");
    Block bundled(LoadSave_ReadBundleFile("b.txt", nullptr));
    EXPECT_NE(bundled, nullptr) << "the size out-parameter may be left out";
}

TEST(FilesWholeFile, RefusedWritesTouchNothing)
{
    TempWorld world;
    std::string outsideFile = world.outside + "evil.txt";
    EXPECT_FALSE(LoadSave_WriteFile(outsideFile.c_str(), "x", 1));
    EXPECT_FALSE(LoadSave_WriteFile("../../outside/evil.txt", "x", 1));
    EXPECT_FALSE(LoadSave_WriteFile(".", "x", 1)) << "the save folder itself is not a file";
    EXPECT_TRUE(fs::is_empty(world.root / "outside"));
    EXPECT_FALSE(LoadSave_WriteFile("a.txt", nullptr, 3)) << "bytes missing for a non-empty write";
}

TEST(FilesWholeFile, AWriteKeepsTheOldPermissionsAndNeverFollowsAPlantedName)
{
    TempWorld world;
    WriteFileText(world.save + "private.dat", "old");
    // A save is built in a temporary that takes the old file's place, so the permissions have to
    // be carried over; a file created with the usual defaults would be readable by others.
    fs::permissions(world.save + "private.dat", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(LoadSave_WriteFile("private.dat", "new", 3));
    EXPECT_EQ(fs::status(world.save + "private.dat").permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << "a rewrite keeps the file's permissions";
    EXPECT_EQ(ReadFileText(world.save + "private.dat"), "new");

    // A target name at the 255-byte limit still has a temporary that fits.
    const std::string longest(255, 'n');
    // The temporary's name is made from the process id and a counter, not from the target's name.
    // Adding a suffix to 255 characters would pass the limit and fail the write.
    ASSERT_TRUE(LoadSave_WriteFile(longest.c_str(), "long", 4));
    EXPECT_EQ(ReadFileText(world.save + longest), "long");

    // Links planted at the names the next temporaries would take are never
    // written through: the temporary is created, not opened.
    WriteFileText(world.outside + "victim.txt", "untouched");
    // Covers counters 0 to 39 of this process, so a link meets the next temporary as long as fewer
    // than 40 numbers have been used up by earlier writes.
    for (unsigned counter = 0; counter < 40; ++counter) {
        fs::create_symlink(world.outside + "victim.txt",
                           world.save + ".zbtmp." + std::to_string(getpid()) + "." + std::to_string(counter));
    }
    // Whether this save succeeds is left open; what counts is that the file behind the links keeps
    // its text.
    LoadSave_WriteFile("planted.dat", "through?", 8);
    EXPECT_EQ(ReadFileText(world.outside + "victim.txt"), "untouched");
}

// A child writing a save-area file is killed at random moments: every time
// the file reads as the old or the new content, and what the killed writers
// left is removed by the next start-up's clean-up.
TEST(FilesWholeFile, AWriterKilledMidWriteLeavesTheOldOrTheNewFile)
{
    TempWorld world;
    constexpr size_t kSize = 1 << 20;
    // One megabyte of a single letter per generation: 0 is all a, 1 all b, and 26 all a again.
    // Neighbouring generations differ in every byte, so a mixture or a cut-off file matches
    // neither.
    auto content = [&](int generation) { return std::string(kSize, static_cast<char>('a' + generation % 26)); };
    ASSERT_TRUE(LoadSave_WriteFile("slot.dat", content(0).data(), kSize));
    const auto started = std::chrono::steady_clock::now();
    // The timed write is the second one, because it replaces an existing file just as the child's
    // write will.
    ASSERT_TRUE(LoadSave_WriteFile("slot.dat", content(0).data(), kSize));
    const auto writeTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    // Kill delays are drawn from twice the measured time: a write of 1500 microseconds gives
    // delays from 0 to 2999. The floor of 200 keeps the range wide enough, and the modulus above
    // zero, when a write is very quick.
    const long spread = std::max<long>(200, 2 * static_cast<long>(writeTime.count()));

    std::srand(15);
    std::string previous = content(0);
    int leftBehind = 0;
    for (int trial = 1; trial <= 200; ++trial) {
        const std::string next = content(trial);
        // The child says when it starts writing, so the random moment falls
        // inside the write however long the fork took on a busy machine.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // After the fork both processes hold both ends of the pipe; the child only writes.
            close(ready[0]);
            const char go = 1;
            if (write(ready[1], &go, 1) != 1) _exit(2);
            // _exit skips the exit handlers and buffered output that the child inherited from the
            // test process. Running them here would repeat the parent's work.
            _exit(LoadSave_WriteFile("slot.dat", next.data(), kSize) ? 0 : 1);
        }
        // The parent must drop its copy of the write end. Otherwise a child that died before
        // writing would leave the read below blocked for good instead of returning 0.
        close(ready[1]);
        char go = 0;
        ASSERT_EQ(read(ready[0], &go, 1), 1);
        close(ready[0]);
        // Spun rather than slept: a sleep on a busy machine overshoots by
        // more than a whole write.
        const auto killAt = std::chrono::steady_clock::now() + std::chrono::microseconds(std::rand() % spread);
        while (std::chrono::steady_clock::now() < killAt) {
        }
        // The child may have finished already. It keeps its process id until waitpid collects it,
        // so the signal cannot reach some other process.
        kill(child, SIGKILL);
        int status = 0;
        // Returns once the child is gone, so the file is not read while a write is still under
        // way.
        waitpid(child, &status, 0);
        const std::string now = ReadFileText(world.save + "slot.dat");
        ASSERT_TRUE(now == previous || now == next) << "trial " << trial << ": the file holds neither the old nor the new save ("
                                                    << now.size() << " bytes)";
        // Whichever content survived is the old one for the next trial; an early kill leaves it
        // unchanged.
        previous = now;
        // Adds one when the folder holds more than slot.dat. A leftover stays for the later trials
        // too, so the sum proves that some kill struck mid-write but does not say how many did.
        leftBehind += static_cast<int>(std::distance(fs::directory_iterator(world.save), fs::directory_iterator())) > 1;
    }
    EXPECT_GT(leftBehind, 0) << "some kill should have landed mid-write";

    // Clean-up: temporaries of gone writers, also in sub-folders, go; other
    // files and the temporary of a writer still running stay.
    const pid_t sleeper = fork();
    ASSERT_GE(sleeper, 0);
    if (sleeper == 0) {
        // Keeps a process alive whose id can stand for a writer still at work.
        pause();
        _exit(0);
    }
    const std::string running = ".zbtmp." + std::to_string(sleeper) + ".0";
    WriteFileText(world.save + running, "mid-write");
    // Linux gives out process ids no higher than 4194304, so no writer can be running under this
    // one. The sub-folder checks that the clean-up descends.
    WriteFileText(world.save + "sub/.zbtmp.999999999.7", "stale");
    WriteFileText(world.save + ".zbtmp.notapid", "a game's own file");
    // Has to run while the sleeper is alive; after the kill its temporary would count as stale as
    // well.
    LoadSave_RemoveStaleTemporaries();
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(world.save)) {
        left.push_back(fs::relative(entry.path(), world.save).string());
    }
    // "sub" stays although its one file is removed: the clean-up deletes temporaries, not folders.
    std::vector<std::string> kept = {".zbtmp.notapid", running, "slot.dat", "sub"};
    std::sort(left.begin(), left.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}

TEST(FilesWholeFile, OpenFileUsesThePathAsGiven)
{
    TempWorld world;
    std::string path = world.outside + "log.txt";
    // This folder lies outside both roots and is not listed, so the resolvers would refuse the
    // path; OpenFile takes it as it stands.
    FILE* file = LoadSave_OpenFile(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("line\n", file);
    std::fclose(file);
    EXPECT_TRUE(File_Exists(path.c_str()));
    // The missing folder is not created on the way, so opening fails with null.
    EXPECT_EQ(LoadSave_OpenFile((world.outside + "none/x").c_str(), "r"), nullptr);
}

// ---- Folders and names ---------------------------------------------------

TEST(FilesFolders, CreateDirectoryMakesEveryLevel)
{
    TempWorld world;
    std::string nested = world.outside + "a/b/c";
    EXPECT_TRUE(File_CreateDirectory(nested.c_str()));
    EXPECT_TRUE(File_DirectoryExists((world.outside + "a").c_str()));
    EXPECT_TRUE(File_DirectoryExists((world.outside + "a/b").c_str()));
    EXPECT_TRUE(File_DirectoryExists(nested.c_str()));
    EXPECT_TRUE(File_CreateDirectory((nested + "/").c_str())) << "an existing folder answers true";
    EXPECT_TRUE(File_CreateDirectory((world.outside + "x\\y\\").c_str()));
    EXPECT_TRUE(File_DirectoryExists((world.outside + "x/y").c_str()));
    EXPECT_TRUE(File_CreateDirectory("/"));
    EXPECT_FALSE(File_CreateDirectory(nullptr));
    EXPECT_FALSE(File_CreateDirectory(""));
    EXPECT_FALSE(File_CreateDirectory("bare")) << "a bare name has no parent";

    WriteFileText(world.root / "outside" / "plain", "file");
    EXPECT_FALSE(File_CreateDirectory((world.outside + "plain/sub").c_str())) << "a file blocks the way";

    // MakeDir makes a single level and fails if the folder exists, whereas CreateDirectory makes
    // every missing level and accepts an existing one.
    EXPECT_TRUE(File_MakeDir((world.outside + "single").c_str()));
    EXPECT_FALSE(File_MakeDir((world.outside + "single").c_str())) << "MakeDir makes a new folder only";
    EXPECT_FALSE(File_MakeDir((world.outside + "no/parent").c_str()));

    // Makes the folders leading to the path but leaves out its last part, which names the file.
    EXPECT_TRUE(File_CreateDirectoryFor((world.outside + "p/q/file.txt").c_str()));
    EXPECT_TRUE(File_DirectoryExists((world.outside + "p/q").c_str()));
    EXPECT_FALSE(File_Exists((world.outside + "p/q/file.txt").c_str()));
}

TEST(FilesFolders, DeleteDirectoryRemovesTheTreeButNotWhatLinksPointTo)
{
    TempWorld world;
    fs::path tree = world.root / "outside" / "tree";
    WriteFileText(tree / "one.txt", "1");
    WriteFileText(tree / "deep" / "er" / "two.txt", "2");
    WriteFileText(world.root / "cwd" / "keep" / "precious.txt", "keep");
    // The link sits inside the tree and points out of it. A delete that walked through it would
    // empty "keep".
    fs::create_directory_symlink(world.root / "cwd" / "keep", tree / "deep" / "link");
    // Removing a file needs write permission on its folder, not on the file, so a read-only file
    // must not stop the delete.
    chmod((tree / "one.txt").c_str(), 0444);

    EXPECT_TRUE(File_DeleteDirectory(tree.c_str()));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(world.root / "cwd" / "keep" / "precious.txt"))
        << "deleting a folder must not follow a link out of it";

    EXPECT_FALSE(File_DeleteDirectory(tree.c_str())) << "a missing folder cannot be deleted";
    EXPECT_FALSE(File_DeleteDirectory((world.cwd + "keep/precious.txt").c_str())) << "a file is not a folder";
    EXPECT_FALSE(File_DeleteDirectory("/"));
    EXPECT_FALSE(File_DeleteDirectory(nullptr));
}

// The user's own links on the way to a root (a data folder kept on another
// disk) are followed; a link below the root is refused by every service, the
// runner's own writers (logs, high scores, pictures) included.
TEST(FilesFolders, LinksAboveARootAreFollowedAndLinksBelowItRefused)
{
    TempWorld world;
    fs::create_directory_symlink(world.root / "data", world.root / "linked-data");
    ScopedEnv env("XDG_DATA_HOME", (world.root / "linked-data").string());
    // Drops the cached folder, so that the save area is worked out again from the linked path.
    LoadSave_SetSaveName("TestGame");
    const std::string save = GetSavePrePend();
    ASSERT_EQ(save, (world.root / "linked-data" / "TestGame").string() + "/");
    ASSERT_TRUE(LoadSave_WriteFile("a.txt", "via link", 8)) << "the save area is made through the user's link";
    // world.save names the real data folder, so this read proves that the write went through the
    // link to the same place.
    EXPECT_EQ(ReadFileText(world.save + "a.txt"), "via link");

    WriteFileText(world.outside + "secret.txt", "secret");
    // Two links now lie below the root: "logs" leads to a folder outside and "score.dat" to a file
    // outside. Each call from here to File_ListFolder names one of them and has to fail.
    fs::create_directory_symlink(world.root / "outside", save + "logs");
    fs::create_symlink(world.outside + "secret.txt", save + "score.dat");
    const std::string logs = save + "logs/";
    EXPECT_EQ(LoadSave_OpenFile((logs + "run.txt").c_str(), "a"), nullptr);
    EXPECT_EQ(LoadSave_OpenFile((save + "score.dat").c_str(), "w"), nullptr);
    // Block owns the result, so the memory would be freed even if the read succeeded and the check
    // failed.
    EXPECT_EQ(Block(LoadSave_ReadWholeFile((save + "score.dat").c_str(), nullptr)), nullptr);
    EXPECT_FALSE(LoadSave_FileExistsRaw((logs + "secret.txt").c_str()));
    EXPECT_FALSE(File_WriteWhole(save + "score.dat", "new", 3));
    EXPECT_FALSE(File_WriteWhole(logs + "new.txt", "new", 3));
    EXPECT_FALSE(File_Exists((logs + "secret.txt").c_str()));
    EXPECT_FALSE(File_DirectoryExists(logs.c_str()));
    EXPECT_FALSE(File_MakeDir((logs + "made").c_str()));
    EXPECT_FALSE(File_CreateDirectoryFor((logs + "deep/x.txt").c_str()));
    EXPECT_FALSE(File_Rename((save + "a.txt").c_str(), (logs + "a.txt").c_str()));
    // A plain rename would replace the link itself and leave its target alone; it is refused all
    // the same.
    EXPECT_FALSE(File_Rename((save + "a.txt").c_str(), (save + "score.dat").c_str()));
    std::vector<std::pair<std::string, FileInfo>> listed;
    EXPECT_FALSE(File_ListFolder(logs.c_str(), listed));
    EXPECT_EQ(ReadFileText(world.outside + "secret.txt"), "secret");
    // The single entry is secret.txt, so none of the refused calls left a file or folder there.
    EXPECT_EQ(std::distance(fs::directory_iterator(world.root / "outside"), fs::directory_iterator()), 1)
        << "nothing was made outside";
    EXPECT_EQ(ReadFileText(world.save + "a.txt"), "via link");
}

TEST(FilesFolders, ExistsTellsFilesFromFolders)
{
    TempWorld world;
    WriteFileText(world.root / "outside" / "f.txt", "x");
    std::string file = world.outside + "f.txt";
    EXPECT_TRUE(File_Exists(file.c_str()));
    EXPECT_FALSE(File_DirectoryExists(file.c_str()));
    EXPECT_FALSE(File_Exists(world.outside.c_str()));
    EXPECT_TRUE(File_DirectoryExists(world.outside.c_str()));
    EXPECT_FALSE(File_Exists("/dev/null")) << "a device is not a plain file";
    EXPECT_FALSE(File_Exists(nullptr));
    // The working folder is returned without a trailing slash, unlike world.cwd, which ends in
    // one.
    EXPECT_EQ(TakeText(File_GetCurrentDirectory()), world.root.string() + "/cwd");
}

TEST(FilesNames, ExtractPartsOfPaths)
{
    // Both kinds of slash separate folders. The extension runs from the last dot of the whole
    // path, not of the name, so "/a/b.c/file" gives ".c/file". The folder comes without its final
    // separator, which leaves it empty for "/root.txt".
    struct Case {
        const char* path;
        const char* dir;
        const char* drive;
        const char* name;
        const char* ext;
    } const cases[] = {
        {"C:\\games\\save.dat", "C:\\games", "C:", "save.dat", ".dat"},
        {"/home/me/level.ini", "/home/me", "", "level.ini", ".ini"},
        {"mixed\\dir/file.tar.gz", "mixed\\dir", "", "file.tar.gz", ".gz"},
        {"noext", "", "", "noext", ""},
        {"/a/b.c/file", "/a/b.c", "", "file", ".c/file"},
        {"/root.txt", "", "", "root.txt", ".txt"},
        {"folder/", "folder", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TakeText(File_ExtractDir(c.path)), c.dir) << "folder of '" << c.path << "'";
        EXPECT_EQ(TakeText(File_ExtractDrive(c.path)), c.drive) << "drive of '" << c.path << "'";
        EXPECT_EQ(TakeText(File_ExtractName(c.path)), c.name) << "name of '" << c.path << "'";
        EXPECT_EQ(TakeText(File_ExtractExt(c.path)), c.ext) << "extension of '" << c.path << "'";
    }
    EXPECT_EQ(TakeText(File_ExtractName(nullptr)), "");
}

TEST(FilesNames, StripTrailingBackslashRemovesOneSeparator)
{
    // One call takes off one separator, so two trailing backslashes become one. A text that is
    // nothing but a separator is kept.
    struct Case {
        const char* in;
        const char* out;
    } const cases[] = {{"dir\\", "dir"}, {"dir\\\\", "dir\\"}, {"dir/", "dir"}, {"\\", "\\"}, {"dir", "dir"}, {"", ""}};
    for (const Case& c : cases) {
        // The function edits its argument in place, so it needs a writable copy instead of the
        // literal.
        std::string text = c.in;
        File_StripTrailingBackslash(text.data());
        // Compared up to the terminator, because the std::string does not learn that its text got
        // shorter.
        EXPECT_STREQ(text.c_str(), c.out) << "stripping '" << c.in << "'";
    }
}

TEST(FilesTemp, TemporaryFolderFromTheEnvironment)
{
    TempWorld world;
    {
        ScopedEnv tmpdir("TMPDIR", world.outside.c_str());
        EXPECT_EQ(InitTempDirectory(), world.outside);
    }
    // Read once the block that set TMPDIR has ended, so the answer has to come from the last
    // InitTempDirectory call and not from the environment.
    EXPECT_EQ(GetTempDirectory(), world.outside) << "the folder is cached";
    ScopedEnv none;
    // A value that the machine has set in one of the five could be taken instead, so they are all
    // unset before "/tmp" is expected.
    for (const char* variable : {"TMPDIR", "temp", "tmp", "TEMP", "TMP"}) none.Set(variable, std::nullopt);
    EXPECT_EQ(InitTempDirectory(), "/tmp");
    std::string tooLong(300, 'x');
    ScopedEnv f("TMPDIR", tooLong.c_str());
    EXPECT_EQ(InitTempDirectory(), "/tmp") << "a value of 256 characters or more is ignored";
}

// ---- Other programs ------------------------------------------------------

TEST(FilesPrograms, SplitArgumentsBySimpleQuoting)
{
    // Quotes group words and vanish, even inside a word: pre"fix mid"post becomes "prefix
    // midpost", and a bare pair of quotes gives an empty argument. A backslash before a quote
    // makes it literal, while those in C:\dir\file.txt stay. Shell characters such as ; $ | and &
    // have no meaning here.
    struct Case {
        const char* text;
        std::vector<std::string> args;
    } const cases[] = {
        {"", {}},
        {"  one   two\tthree ", {"one", "two", "three"}},
        {"\"with space\" after", {"with space", "after"}},
        {"pre\"fix mid\"post", {"prefix midpost"}},
        {"\"\" x", {"", "x"}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"C:\\dir\\file.txt", {"C:\\dir\\file.txt"}},
        {"a;rm -rf /", {"a;rm", "-rf", "/"}},
        {"$(touch x) `y` |z &w", {"$(touch", "x)", "`y`", "|z", "&w"}},
        {"\"unterminated quote", {"unterminated quote"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ExecuteProgram_SplitArguments(c.text), c.args) << "splitting '" << c.text << "'";
    EXPECT_TRUE(ExecuteProgram_SplitArguments(nullptr).empty());
}

TEST(FilesPrograms, ExecuteProgramStartsAndWaits)
{
    TempWorld world;
    EXPECT_TRUE(ExecuteProgram("/bin/true", nullptr, nullptr, true));
    EXPECT_TRUE(ExecuteProgram("/bin/false", "", nullptr, true)) << "a program that ran counts as started";
    // Without waiting, the answer tells only that the program was found and started.
    EXPECT_TRUE(ExecuteProgram("true", nullptr, nullptr, false)) << "a bare name is found on PATH";
    EXPECT_FALSE(ExecuteProgram(nullptr, nullptr, nullptr, true));
    EXPECT_FALSE(ExecuteProgram("/no/such/program", nullptr, nullptr, true));
    EXPECT_FALSE(ExecuteProgram("/bin/true", nullptr, (world.outside + "missing").c_str(), true))
        << "a folder that does not exist cannot be started in";

    // A quit request waiting in the queue is taken by the pump of the wait.
    Thread_SetMainThreadMarker(true);
    Platform_PostQuit();
    // Both flags are put into the state of a running game, so the checks after the wait see what
    // the quit event changed.
    g_Running = true;
    g_QuitRequested = false;
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ExecuteProgram("/bin/sleep", "0.3", nullptr, true));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300)) << "with wait set the call returns after the program ended";
    EXPECT_TRUE(g_QuitRequested) << "window messages are pumped while waiting";
    EXPECT_FALSE(g_Running) << "the quit request ends the game";
    // The flag is global and outlives this test, so it is cleared for the tests that follow.
    g_QuitRequested = false;
    Platform_Shutdown();
}

TEST(FilesPrograms, ArgumentsReachTheProgramWithoutAShell)
{
    TempWorld world;
    // Splits into seven arguments, as single quotes and back-quotes are ordinary characters to the
    // splitter. A shell would instead run the back-quoted part as a command and start a second
    // touch after the &&.
    const char* arguments = "\"a b;touch pwned\" '$(touch dollar)' `touch tick` x&&touch amp";
    ASSERT_TRUE(ExecuteProgram("/usr/bin/touch", arguments, world.outside.c_str(), true));
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(world.root / "outside")) made.push_back(entry.path().filename());
    // Folder iteration has no fixed order, so both lists are sorted before they are compared.
    std::sort(made.begin(), made.end());
    std::vector<std::string> expected{"'$(touch", "a b;touch pwned", "amp", "dollar)'", "tick`", "x&&touch", "`touch"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(made, expected) << "every argument must arrive as one literal file name for touch";
    EXPECT_FALSE(fs::exists(world.root / "outside" / "pwned")) << "no shell may run the text after ';'";
}

TEST(FilesPrograms, ExecuteShellStartsAnExecutableWithItsParameters)
{
    TempWorld world;
    fs::path script = world.root / "bundle" / "tool.sh";
    // Creates an empty file named by the first parameter, relative to the folder the script runs
    // in. That one file shows both that the folder was applied and that the quoted name arrived as
    // a single parameter.
    WriteFileText(script, "#!/bin/sh\n: > \"$1\"\n");
    // Without the execute bit the system would refuse to start the script as a program.
    chmod(script.c_str(), 0755);
    ASSERT_TRUE(ExecuteShell(script.c_str(), "\"made by tool\"", world.outside.c_str()));
    fs::path made = world.root / "outside" / "made by tool";
    // The call does not wait: the file comes when the program has run (only
    // a failing start waits the whole minute).
    for (int i = 0; i < 3000 && !fs::exists(made); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(made)) << "the executable should run in the given folder with one parameter";
    EXPECT_FALSE(ExecuteShell(nullptr, nullptr, nullptr));
}

}  // namespace
