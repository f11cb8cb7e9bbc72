/*
 * Checks the table of built-in variables that Variable_BuiltIn_Init fills: which names it holds
 * and in what order, which of them have no setter, and how lookups by name and by index answer at
 * the edges. The fixture fills the table before a test and frees it afterwards, so names added by
 * one test do not reach the next. Position matters in the word lists: a name's place in the
 * instance list, continued by the global list, is its index in the table. The last two tests
 * register names of their own to provoke a hash collision and to run past the table's end.
 */
#include "runner/object/builtin_variables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "runner/core/chash_map.h"

namespace {

// Getter for the entries the tests register themselves. It leaves the result untouched, which is
// enough because those tests look at names, indices and counts and never read a value.
bool Getter(CInstance*, int, RValue*) { return true; }

// Splits at runs of whitespace, so the space that ends a piece of the literals below separates two
// names and yields no empty word. Without it the last name of one line and the first of the next
// would fuse into one.
std::vector<std::string> Words(const char* text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The registration order, row by row as the variable tables give it.
const std::vector<std::string> kInstanceOrder = Words(
    "x y xprevious yprevious xstart ystart hspeed vspeed direction speed friction gravity gravity_direction "
    "object_index id alarm solid visible persistent depth bbox_left bbox_right bbox_top bbox_bottom sprite_index "
    "image_index image_single image_number sprite_width sprite_height sprite_xoffset sprite_yoffset image_xscale "
    "image_yscale image_angle image_alpha image_blend image_speed mask_index path_index path_position "
    "path_positionprevious path_speed path_scale path_orientation path_endaction timeline_index timeline_position "
    "timeline_speed timeline_running timeline_loop async_load event_data phy_rotation phy_position_x phy_position_y "
    "phy_angular_velocity phy_linear_velocity_x phy_linear_velocity_y phy_speed_x phy_speed_y phy_angular_damping "
    "phy_linear_damping phy_bullet phy_fixed_rotation phy_active phy_mass phy_inertia phy_com_x phy_com_y phy_speed "
    "phy_dynamic phy_kinematic phy_sleeping phy_position_xprevious phy_position_yprevious phy_collision_points "
    "phy_collision_x phy_collision_y phy_col_normal_x phy_col_normal_y display_aa delta_time webgl_enabled layer");

// Continues the instance list: the name at position i here is expected at index
// kInstanceOrder.size() + i. The two spellings background_color and background_colour are entries
// of their own, each with its own index, and so are the two showcolor spellings.
const std::vector<std::string> kGlobalOrder = Words(
    "argument_relative argument argument0 argument1 argument2 argument3 argument4 argument5 argument6 argument7 "
    "argument8 argument9 argument10 argument11 argument12 argument13 argument14 argument15 argument_count "
    "debug_mode pointer_invalid pointer_null undefined room room_first room_last transition_kind transition_steps "
    "score lives health game_id game_guid game_display_name game_project_name game_save_id working_directory "
    "temp_directory program_directory instance_count instance_id room_width room_height room_caption room_speed "
    "room_persistent background_color background_showcolor background_colour background_showcolour "
    "background_visible background_foreground background_index background_x background_y background_width "
    "background_height background_htiled background_vtiled background_xscale background_yscale background_hspeed "
    "background_vspeed background_blend background_alpha view_enabled view_current view_visible view_xview "
    "view_yview view_wview view_hview view_xport view_yport view_wport view_hport view_angle view_hborder "
    "view_vborder view_hspeed view_vspeed view_object view_surface_id view_camera mouse_x mouse_y mouse_button "
    "mouse_lastbutton keyboard_key keyboard_lastkey keyboard_lastchar keyboard_string cursor_sprite show_score "
    "show_lives show_health caption_score caption_lives caption_health fps fps_real current_time current_year "
    "current_month current_day current_weekday current_hour current_minute current_second event_type event_number "
    "event_object event_action secure_mode error_occurred error_last application_surface font_texture_page_size "
    "os_type os_device os_version os_browser browser_width browser_height");

// Read-only variables (no setter): writes to them are ignored.
const std::vector<std::string> kReadOnly = Words(
    "object_index id bbox_left bbox_right bbox_top bbox_bottom image_number sprite_width sprite_height "
    "sprite_xoffset sprite_yoffset path_index async_load event_data phy_mass phy_inertia phy_com_x phy_com_y "
    "phy_speed phy_dynamic phy_kinematic phy_sleeping phy_position_xprevious phy_position_yprevious "
    "phy_collision_points phy_collision_x phy_collision_y phy_col_normal_x phy_col_normal_y display_aa delta_time "
    "webgl_enabled argument_relative argument_count debug_mode pointer_invalid pointer_null undefined room_first "
    "room_last game_id game_guid game_display_name game_project_name game_save_id working_directory temp_directory "
    "program_directory instance_count instance_id background_width background_height view_current mouse_x mouse_y "
    "fps fps_real current_time current_year current_month current_day current_weekday current_hour current_minute "
    "current_second event_type event_number event_object event_action secure_mode application_surface os_type "
    "os_device os_version os_browser browser_width browser_height");

// Two different names whose 31-bit name hashes are equal.
std::pair<std::string, std::string> CollidingNames()
{
    // Keeps the first name met for each hash, so one insertion compares a new name with all
    // earlier ones. If the hash spreads well, a 31-bit value repeats after some tens of thousands
    // of names, which is what ends the open loop.
    std::unordered_map<uint32_t, std::string> seen;
    for (int i = 0;; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "v%d", i);
        std::string name = text;
        // Dropping the top bit makes two names count as colliding even when their full hashes
        // differ in that bit.
        const uint32_t hash = Hash_String(name.c_str()) & 0x7fffffffu;
        // When the hash is already taken, emplace changes nothing and returns the earlier entry,
        // so at->second is the older of the two names. Their numbers differ, so the same name is
        // never returned twice.
        auto [at, added] = seen.emplace(hash, name);
        if (!added) return {at->second, name};
    }
}

class BuiltinVariables : public ::testing::Test {
protected:
    void SetUp() override { Variable_BuiltIn_Init(); }
    void TearDown() override { Variable_BuiltIn_Free(); }
};

TEST_F(BuiltinVariables, InstanceThenGlobalThenPlatformVariablesRegisterInTheirOrder)
{
    const size_t instances = kInstanceOrder.size();
    // An assertion rather than an expectation, because with a wrong count the loops below would
    // compare shifted or absent entries.
    ASSERT_EQ(Variable_BuiltIn_Count(), static_cast<int>(instances + kGlobalOrder.size()));
    EXPECT_EQ(Variable_BuiltIn_FirstGlobal(), static_cast<int>(instances))
        << "argument_relative should be the first global built-in";
    for (size_t i = 0; i < instances; ++i) {
        EXPECT_EQ(Variable_BuiltIn_GetName(static_cast<int>(i)), kInstanceOrder[i]) << "instance built-in number " << i;
    }
    for (size_t i = 0; i < kGlobalOrder.size(); ++i) {
        const int index = static_cast<int>(instances + i);
        EXPECT_EQ(Variable_BuiltIn_GetName(index), kGlobalOrder[i]) << "global built-in number " << i;
        // The lookup back from the name also rules out duplicates: a name registered twice could
        // answer with just one of its two indices.
        EXPECT_EQ(Variable_BuiltIn_Find(kGlobalOrder[i].c_str()), index);
    }
}

TEST_F(BuiltinVariables, ExactlyTheReadOnlyVariablesHaveNoSetter)
{
    // Filled by rising index, so the comparison covers the order too: kReadOnly has to follow the
    // table, instance names first. A variable that gains or loses its setter shows up as a missing
    // or an extra word.
    std::vector<std::string> readOnly;
    for (int i = 0; i < Variable_BuiltIn_Count(); ++i) {
        if (Variable_BuiltIn_Entry(i)->writable == 0) readOnly.push_back(Variable_BuiltIn_GetName(i));
    }
    EXPECT_EQ(readOnly, kReadOnly);
}

TEST_F(BuiltinVariables, FindAnswersIndicesAndNamesHaveAFallback)
{
    // Index 0 is a real variable, so a caller has to compare the answer with -1 to learn that a
    // name is unknown.
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
    EXPECT_EQ(Variable_BuiltIn_Find("argument_relative"), Variable_BuiltIn_FirstGlobal());
    EXPECT_EQ(Variable_BuiltIn_Find("nonsense"), -1);
    EXPECT_STREQ(Variable_BuiltIn_GetName(-1), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_BuiltIn_GetName(Variable_BuiltIn_Count()), "<unknown built-in variable>");
}

TEST_F(BuiltinVariables, AHashCollisionNeverAnswersForAnotherName)
{
    const auto [registered, other] = CollidingNames();
    Variable_BuiltIn_Add(registered.c_str(), Getter, nullptr);
    // A registration is appended, so the new name holds the last index.
    EXPECT_EQ(Variable_BuiltIn_Find(registered.c_str()), Variable_BuiltIn_Count() - 1);
    // A lookup that went by the hash alone would return the index of the registered name here; -1
    // requires the names themselves to be compared.
    EXPECT_EQ(Variable_BuiltIn_Find(other.c_str()), -1)
        << other << " shares its hash with " << registered << " but is not a built-in variable";
}

TEST_F(BuiltinVariables, The501stRegistrationIsRefused)
{
    // The bound is inclusive, so the loop asks for one entry more than fits. A name carries the
    // index it would take: with a capacity of 500 the entries end at b499, and b500 must leave the
    // count at 500 and stay unknown to the lookup.
    for (int i = Variable_BuiltIn_Count(); i <= BUILTIN_VARIABLE_CAPACITY; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "b%d", i);
        Variable_BuiltIn_Add(name, Getter, nullptr);
    }
    EXPECT_EQ(Variable_BuiltIn_Count(), BUILTIN_VARIABLE_CAPACITY);
    EXPECT_EQ(Variable_BuiltIn_Find("b500"), -1);
}

}  // namespace
