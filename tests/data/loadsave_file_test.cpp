// The whole-file handles: reads from the save area or the bundle, the
// stream emulation's edges, and writes reaching the disk only at close.

#include <gtest/gtest.h>

#include "runner/data/loadsave_file.h"
#include "tests/support/temp_world.h"

namespace {

TEST(LoadSaveFile, ReadsWholeFilesAndWritesThemBackAtClose)
{
    TempWorld world;
    WriteFileText(world.bundle + "both.txt", "bundle");
    WriteFileText(world.save + "both.txt", "save");
    WriteFileText(world.bundle + "bom.txt", "\xEF\xBB\xBFhi");
    LoadSaveFile* both = LoadSave_fopen("both.txt", "rt");
    ASSERT_NE(both, nullptr);
    // The two copies differ in length, 4 bytes against 6, so the size shows which was opened.
    EXPECT_EQ(both->buffer.Size(), 4) << "the save area's copy comes first";
    LoadSave_fclose(both);

    LoadSaveFile* bom = LoadSave_fopen("bom.txt", "rt");
    // Text mode starts after the 3-byte UTF-8 mark; binary mode below starts at 0.
    EXPECT_EQ(LoadSave_ftell(bom), 3);
    LoadSave_fclose(bom);
    bom = LoadSave_fopen("bom.txt", "rb");
    EXPECT_EQ(LoadSave_ftell(bom), 0);
    LoadSave_fclose(bom);
    EXPECT_EQ(LoadSave_fopen("missing.txt", "r"), nullptr);

    LoadSaveFile* out = LoadSave_fopen("dir/out.txt", "w");
    ASSERT_NE(out, nullptr);
    // Six characters go in and 7 are counted: the bare line feed gains a carriage return, while
    // the existing CR LF stays as it is.
    EXPECT_EQ(LoadSave_fputs(out, "a\nb\r\nc"), 7);
    EXPECT_FALSE(std::filesystem::exists(world.save + "dir/out.txt")) << "nothing reaches the disk before close";
    LoadSave_fclose(out);
    EXPECT_EQ(ReadFileText(world.save + "dir/out.txt"), "a\r\nb\r\nc");

    LoadSaveFile* append = LoadSave_fopen("dir/out.txt", "a+");
    // Appending starts at the end of the 7 bytes already there.
    EXPECT_EQ(LoadSave_ftell(append), 7);
    LoadSave_fputs(append, "!");
    LoadSave_fclose(append);
    EXPECT_EQ(ReadFileText(world.save + "dir/out.txt"), "a\r\nb\r\nc!");
}

TEST(LoadSaveFile, StreamEdgesAtTheEnd)
{
    LoadSaveFile* file = LoadSave_fopenText("12 34\nx");
    double d = 0;
    EXPECT_EQ(LoadSave_freadReal(file, &d), 2);
    EXPECT_EQ(d, 12);
    LoadSave_freadReal(file, &d);
    EXPECT_EQ(d, 34);
    EXPECT_TRUE(LoadSave_feoln(file));
    // Origin 2 counts back from the end: the text has 7 characters, so 1 back is 6, the "x".
    EXPECT_EQ(LoadSave_fseek(file, 1, 2), 6);
    EXPECT_EQ(LoadSave_fgetc(file), 'x');
    EXPECT_EQ(LoadSave_fgetc(file), 255);
    // Reading at the end gives 255 and still moves the position, from 7 to 8.
    EXPECT_EQ(LoadSave_ftell(file), 8);
    EXPECT_TRUE(LoadSave_feof(file));
    // With nothing left, the value is set to 0 instead of keeping 34.
    EXPECT_EQ(LoadSave_freadReal(file, &d), 0);
    EXPECT_EQ(d, 0);
    LoadSave_fclose(file);
}

}  // namespace
