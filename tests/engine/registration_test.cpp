/*
 * Tests the function table that registering the built-ins fills, and one side effect of that
 * registration, the reading of the saved high scores. The graphics tests each empty the table, run
 * InitGraphicsFunctions and read entries back by index through RegisteredAt, so they check
 * positions as well as names, argument counts and flags. The table is shared by the whole process,
 * which is why they empty it before registering and again at the end. The high score test uses a
 * fixture that points the save area at a temporary folder, and its file has to be written before
 * InitCVLFunctions runs.
 */
#include "runner/engine/function_groups.h"
#include "runner/draw/display_builtins.h"
#include "runner/draw/graphics_builtins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runner/core/files.h"
#include "runner/core/high_score.h"
#include "runner/script/function_table.h"
#include "tests/support/high_score_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_world.h"

namespace fs = std::filesystem;

using HighScoreFile::File;
using HighScoreFile::NameAt;

// The registration in an empty save area of its own (save name "ScoreGame").
class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data folder and the save name set here have to give the same path that
        // WriteSavedFile puts together by hand, or the registration would look for the file in
        // another place.
        m_env.Set("XDG_DATA_HOME", m_folder.Path().string());
        LoadSave_ResetFolders();
        LoadSave_SetSaveName("ScoreGame");
        // The high scores start out empty, so the names and scores a test finds afterwards come
        // from the file it wrote.
        HighScore_Reset();
        HighScore_Clear();
    }
    // Frees the function table here because the test body fills it and does not empty it. The
    // temporary folder and the environment setting still exist at this point, since members are
    // destroyed only after TearDown has returned.
    void TearDown() override
    {
        FunctionTable_Free();
        HighScore_Reset();
        LoadSave_ResetFolders();
    }

    // Puts the bytes where the registration will look for them. The folder is made first because
    // an output stream creates no directories, and the stream is a temporary, so the file is
    // closed by the end of that statement and can be read at once.
    void WriteSavedFile(const HighScoreFile::Bytes& bytes) const
    {
        const fs::path file = m_folder.Path() / "ScoreGame" / HIGHSCORE_FILE_NAME;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }

    // Declared before m_env and so destroyed after it: the folder outlives the environment setting
    // that names it.
    TempFolder m_folder{"zb_registration"};
    ScopedEnv m_env;
};

TEST_F(RegistrationTest, RegisteringTheBuiltInsReadsTheSavedTable)
{
    WriteSavedFile(File({{"first", 900}, {"second", 800}}));
    InitCVLFunctions();
    EXPECT_EQ(NameAt(1), "first") << "the HighScore.. group reads hiscore.dat from the save area";
    EXPECT_EQ(HighScore_GetScore(2), 800);
    // Reading the table in does not count as a change to it.
    EXPECT_FALSE(HighScore_IsDirty());
}

namespace {

// The name, argument count and flag of the registration at index i.
struct RegisteredRoutine {
    std::string name;
    int argumentCount = 0;
    uint8_t flag = 0;
    // Compared between entries to show that two names lead to the same code.
    TRoutine routine = nullptr;
};
// Reads one entry into a value with its own copy of the name. The name pointer starts as null and
// a null becomes an empty string, so an entry without a name fails a comparison instead of
// building a string from null.
RegisteredRoutine RegisteredAt(int i)
{
    RegisteredRoutine out;
    const char* name = nullptr;
    Function_GetInfo(i, &name, &out.routine, &out.argumentCount, &out.flag);
    out.name = name != nullptr ? name : "";
    return out;
}

}  // namespace

TEST(GraphicsRegistration, TheDrawFamilyComesInItsFixedOrderWithItsCountsAndSharedSpellings)
{
    FunctionTable_Free();
    InitGraphicsFunctions();
    std::vector<RegisteredRoutine> all;
    for (int i = 0; i < FunctionTable_Count(); ++i) all.push_back(RegisteredAt(i));
    // Gives the index of the first entry with that name, or -1 if there is none.
    auto indexOf = [&](const std::string& name) {
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].name == name) return static_cast<int>(i);
        return -1;
    };
    // Screen functions first, then colours and primitives, then sprites, each in order.
    const char* const order[] = {"screen_save", "screen_save_part", "draw_set_color", "draw_set_colour", "draw_set_alpha",
                                 "draw_roundrect_ext", "draw_vertex_texture_colour", "draw_self", "draw_sprite",
                                 "draw_sprite_tiled_ext"};
    for (size_t i = 1; i < std::size(order); ++i) {
        // A missing name gives -1, which would pass as smaller than the next index, so its
        // presence is checked separately. The last name needs no such check: if it were missing,
        // no index could be below its -1.
        EXPECT_GE(indexOf(order[i - 1]), 0) << order[i - 1];
        EXPECT_LT(indexOf(order[i - 1]), indexOf(order[i])) << order[i - 1] << " before " << order[i];
    }
    struct Row {
        const char* name;
        int argumentCount;
        uint8_t flag;
    } const rows[] = {{"draw_roundrect_ext", 5, 0}, {"draw_roundrect_colour_ext", 7, 1}, {"draw_set_blend_mode", 1, 1},
                      {"draw_healthbar", 11, 0},    {"draw_sprite_general", 16, 1},      {"draw_sprite_pos", 11, 0}};
    for (const Row& row : rows) {
        const int i = indexOf(row.name);
        // Stops the test here, because -1 cast to size_t would index far outside the vector.
        ASSERT_GE(i, 0) << row.name;
        EXPECT_EQ(all[static_cast<size_t>(i)].argumentCount, row.argumentCount) << row.name;
        EXPECT_EQ(all[static_cast<size_t>(i)].flag, row.flag) << row.name;
    }
    // Every colour name has its color twin on the same routine, and names are not repeated.
    int twins = 0;
    for (const RegisteredRoutine& r : all) {
        // The count includes the entry itself, so 1 means that the name is unique. indexOf relies
        // on this, as it returns only the first match.
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const RegisteredRoutine& o) { return o.name == r.name; }), 1) << r.name;
        const size_t at = r.name.find("colour");
        if (at == std::string::npos) continue;
        std::string other = r.name;
        // Swaps the six letters for five: draw_set_colour has the match at 9 and becomes
        // draw_set_color.
        other.replace(at, 6, "color");
        const int j = indexOf(other);
        ASSERT_GE(j, 0) << other;
        EXPECT_EQ(all[static_cast<size_t>(j)].routine, r.routine) << other;
        ++twins;
    }
    // 24 of the colour and primitive group, 2 of the display group, 4 of
    // the text group.
    EXPECT_EQ(twins, 30);
    FunctionTable_Free();
}

TEST(GraphicsRegistration, TheDisplayAndVectorGroupsOpenAndCloseTheFamilyInTheirOrder)
{
    // name, argument count, flag: the display group, then the vector
    // anti-aliasing group, which is the family's last.
    struct Row {
        const char* name;
        int argumentCount;
        uint8_t flag;
    };
    const std::vector<Row> display = {
        {"display_get_width", 0, 0}, {"display_get_height", 0, 0}, {"display_get_colordepth", 0, 0},
        {"display_get_frequency", 0, 0}, {"display_get_orientation", 0, 0}, {"display_set_size", 2, 1},
        {"display_set_colordepth", 1, 1}, {"display_set_frequency", 1, 1}, {"display_set_all", 4, 1},
        {"display_test_all", 4, 1}, {"display_reset", 1, 1}, {"display_mouse_get_x", 0, 0},
        {"display_mouse_get_y", 0, 0}, {"display_mouse_set", 2, 0}, {"draw_enable_drawevent", 1, 0},
        {"display_get_windows_vertex_buffer_method", 0, 0}, {"display_get_windows_alternate_sync", 0, 0},
        {"display_set_windows_vertex_buffer_method", 1, 0}, {"display_set_windows_alternate_sync", 1, 0},
        {"display_set_ui_visibility", 1, 0}, {"display_set_timing_method", 1, 0}, {"display_get_timing_method", 0, 0},
        {"display_set_sleep_margin", 1, 0}, {"display_get_sleep_margin", 0, 0}, {"window_set_visible", 1, 0},
        {"window_get_visible", 0, 0}, {"window_set_fullscreen", 1, 0}, {"window_get_fullscreen", 0, 0},
        {"window_set_showborder", 1, 0}, {"window_get_showborder", 0, 0}, {"window_set_showicons", 1, 0},
        {"window_get_showicons", 0, 0}, {"window_set_stayontop", 1, 0}, {"window_get_stayontop", 0, 0},
        {"window_set_sizeable", 1, 0}, {"window_get_sizeable", 0, 0}, {"window_set_caption", 1, 0},
        {"window_get_caption", 0, 0}, {"window_set_cursor", 1, 0}, {"window_get_cursor", 0, 0},
        {"window_set_color", 1, 0}, {"window_set_colour", 1, 0}, {"window_get_color", 0, 0},
        {"window_get_colour", 0, 0}, {"window_set_min_width", 1, 0}, {"window_set_max_width", 1, 0},
        {"window_set_min_height", 1, 0}, {"window_set_max_height", 1, 0}, {"window_set_position", 2, 0},
        {"window_set_size", 2, 0}, {"window_set_rectangle", 4, 0}, {"window_center", 0, 0}, {"window_default", 0, 0},
        {"window_get_x", 0, 0}, {"window_get_y", 0, 0}, {"window_get_width", 0, 0}, {"window_get_height", 0, 0},
        {"window_get_visible_rects", 4, 0}, {"window_mouse_get_x", 0, 0}, {"window_mouse_get_y", 0, 0},
        {"window_mouse_set", 2, 0}, {"window_view_mouse_get_x", 1, 0}, {"window_view_mouse_get_y", 1, 0},
        {"window_view_mouse_set", 3, 0}, {"window_views_mouse_get_x", 0, 0}, {"window_views_mouse_get_y", 0, 0},
        {"window_views_mouse_set", 2, 0}, {"screen_save", 1, 0}, {"screen_save_part", 5, 0}, {"draw_getpixel", 2, 0},
        {"draw_getpixel_ext", 2, 0},
    };
    const std::vector<Row> vectorAA = {
        {"draw_enable_swf_aa", 1, 1}, {"draw_set_swf_aa_level", 1, 1}, {"draw_get_swf_aa_level", 0, 1}};
    // Checks the list itself, so that a row lost in editing shows up here and not as a long run of
    // shifted mismatches.
    ASSERT_EQ(display.size(), 71u);

    FunctionTable_Free();
    InitGraphicsFunctions();
    const int count = FunctionTable_Count();
    // With at least 71 + 3 = 74 entries, the first 71 and the last 3 cannot overlap and no index
    // below is out of range.
    ASSERT_GE(count, static_cast<int>(display.size() + vectorAA.size()));
    auto expectAt = [](int index, const Row& row) {
        const RegisteredRoutine got = RegisteredAt(index);
        EXPECT_EQ(got.name, row.name) << "registration " << index;
        EXPECT_EQ(got.argumentCount, row.argumentCount) << row.name;
        EXPECT_EQ(got.flag, row.flag) << row.name;
    };
    for (size_t i = 0; i < display.size(); ++i) expectAt(static_cast<int>(i), display[i]);
    // Counted back from the end, so the check does not depend on how many entries lie between the
    // two groups. With a count of 300 the vector entries would be 297, 298 and 299.
    const int vectorStart = count - static_cast<int>(vectorAA.size());
    for (size_t i = 0; i < vectorAA.size(); ++i) expectAt(vectorStart + static_cast<int>(i), vectorAA[i]);
    // The draw group follows the display group at once.
    EXPECT_EQ(RegisteredAt(static_cast<int>(display.size())).name, "draw_set_color");
    // draw_path sits right after draw_healthbar.
    int healthbar = -1;
    for (int i = 0; i < count; ++i)
        if (RegisteredAt(i).name == "draw_healthbar") healthbar = i;
    // Without this, a missing draw_healthbar would leave -1 and the next line would read entry 0.
    ASSERT_GE(healthbar, 0);
    const RegisteredRoutine path = RegisteredAt(healthbar + 1);
    EXPECT_EQ(path.name, "draw_path");
    EXPECT_EQ(path.argumentCount, 4);
    FunctionTable_Free();
}

TEST(GraphicsRegistration, TheSkeletonGroupComesBeforeTheVectorGroupInItsOrder)
{
    struct Row {
        const char* name;
        int argumentCount;
    };
    // Each with the flag 1.
    const std::vector<Row> skeleton = {
        {"skeleton_animation_set", 1}, {"skeleton_animation_get", 0}, {"skeleton_animation_mix", 3},
        {"skeleton_animation_set_ext", 2}, {"skeleton_animation_get_ext", 1}, {"skeleton_animation_get_duration", 1},
        {"skeleton_animation_get_frames", 1}, {"skeleton_animation_clear", 1}, {"skeleton_skin_set", 2},
        {"skeleton_skin_get", 2}, {"skeleton_attachment_set", 2}, {"skeleton_attachment_get", 2},
        {"skeleton_attachment_create", 1}, {"skeleton_collision_draw_set", 1}, {"skeleton_bone_data_get", 2},
        {"skeleton_bone_data_set", 2}, {"skeleton_bone_state_get", 2}, {"skeleton_bone_state_set", 2},
        {"draw_skeleton", 11}, {"draw_skeleton_time", 11}, {"draw_skeleton_instance", 4},
        {"draw_skeleton_collision", 9}, {"skeleton_animation_list", 2}, {"skeleton_skin_list", 2},
        {"skeleton_slot_data", 2}, {"skeleton_animation_get_frame", 1}, {"skeleton_animation_set_frame", 2},
        {"skeleton_get_minmax", 0}, {"skeleton_get_num_bounds", 0}, {"skeleton_get_bounds", 1},
    };
    ASSERT_EQ(skeleton.size(), 30u);
    FunctionTable_Free();
    InitGraphicsFunctions();
    // Three vector anti-aliasing registrations close the family.
    const int start = FunctionTable_Count() - 3 - static_cast<int>(skeleton.size());
    // With 30 rows and the 3 closing entries, start is the count minus 33.
    ASSERT_GE(start, 0);
    // Fixes the front edge of the group: an extra skeleton entry ahead of the first row would
    // stand here in place of the surface function.
    EXPECT_EQ(RegisteredAt(start - 1).name, "surface_copy_part");
    for (size_t i = 0; i < skeleton.size(); ++i) {
        const RegisteredRoutine got = RegisteredAt(start + static_cast<int>(i));
        EXPECT_EQ(got.name, skeleton[i].name) << "registration " << start + static_cast<int>(i);
        EXPECT_EQ(got.argumentCount, skeleton[i].argumentCount) << skeleton[i].name;
        EXPECT_EQ(got.flag, 1) << skeleton[i].name;
    }
    // Rows 1 and 4 of the list, registered with 0 and 1 arguments but sharing one routine.
    EXPECT_EQ(RegisteredAt(start + 1).routine, RegisteredAt(start + 4).routine) << "skeleton_animation_get and _ext";
    FunctionTable_Free();
}
