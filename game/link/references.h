/*
 * Keeps one list of function names and one of variable names, and expands each into both an enum
 * and, in compiled_game.cpp, an array of link entries holding the names as text. Because both
 * expansions follow the same order, an enumerator's value is also the position of its entry. At
 * run time a caller names an enumerator, the accessors below read the entry at that position, and
 * the number found there is what the runner is given. Those numbers mean something only after the
 * tables have been filled and the runner has loaded the game.
 */
#pragma once
// The names the game's code uses of the runner: the built-in and extension
// functions it calls by number and the built-in variables it reads and
// writes by number. Each list is written once, here; the enums index the
// link's entries, whose numbers the runner fills in while it loads.

#include <cstdint>

#include "runner/object/compiled_game_link.h"

namespace game {

// clang-format off
// In the order of the link's function table.
#define ZB_GAME_FUNCTIONS(X)               \
    X(ini_close)                           \
    X(ini_write_string)                    \
    X(audio_is_playing)                    \
    X(audio_is_paused)                     \
    X(audio_play_sound)                    \
    X(url_open)                            \
    X(achievement_login_status)            \
    X(achievement_show_leaderboards)       \
    X(achievement_login)                   \
    X(achievement_show_achievements)       \
    X(audio_sound_gain)                    \
    X(string)                              \
    X(achievement_available)               \
    X(achievement_post_score)              \
    X(achievement_post)                    \
    X(steam_get_achievement)               \
    X(steam_set_achievement)               \
    X(ini_read_string)                     \
    X(GoogleAnalytics_SendEventExt)        \
    X(room_get_name)                       \
    X(virtual_key_delete)                  \
    X(randomize)                           \
    X(object_exists)                       \
    X(draw_text)                           \
    X(display_get_gui_width)               \
    X(window_get_width)                    \
    X(display_get_width)                   \
    X(display_get_gui_height)              \
    X(window_get_height)                   \
    X(display_get_height)                  \
    X(highscore_value)                     \
    X(highscore_add)                       \
    X(show_question)                       \
    X(file_exists)                         \
    X(file_delete)                         \
    X(room_exists)                         \
    X(room_next)                           \
    X(instance_deactivate_object)          \
    X(surface_create)                      \
    X(draw_clear_alpha)                    \
    X(event_perform)                       \
    X(instance_deactivate_all)             \
    X(instance_activate_object)            \
    X(surface_free)                        \
    X(instance_activate_all)               \
    X(virtual_key_add)                     \
    X(display_reset)                       \
    X(texture_set_interpolation)           \
    X(audio_pause_all)                     \
    X(audio_resume_all)                    \
    X(surface_resize)                      \
    X(median)                              \
    X(string_length)                       \
    X(font_get_size)                       \
    X(string_width_ext)                    \
    X(string_height_ext)                   \
    X(string_char_at)                      \
    X(floor)                               \
    X(chr)                                 \
    X(effect_clear)                        \
    X(round)                               \
    X(clamp)                               \
    X(lerp)                                \
    X(gamepad_button_check)                \
    X(gamepad_axis_value)                  \
    X(mouse_check_button_pressed)          \
    X(mouse_check_button)                  \
    X(place_meeting)                       \
    X(gamepad_set_axis_deadzone)           \
    X(gamepad_set_button_threshold)        \
    X(gamepad_button_check_pressed)        \
    X(keyboard_check_pressed)              \
    X(window_mouse_set)                    \
    X(array_length_1d)                     \
    X(ds_map_find_value)                   \
    X(string_repeat)                       \
    X(display_set_gui_size)                \
    X(room_goto)                           \
    X(display_mouse_set)                   \
    X(instance_place)                      \
    X(distance_to_object)                  \
    X(action_inherited)                    \
    X(move_towards_point)                  \
    X(mouse_check_button_released)         \
    X(gamepad_button_check_released)       \
    X(keyboard_check_released)             \
    X(surface_exists)                      \
    X(draw_surface)                        \
    X(draw_rectangle_colour)               \
    X(collision_rectangle)                 \
    X(string_copy)                         \
    X(draw_text_ext)                       \
    X(audio_stop_all)                      \
    X(audio_get_name)                      \
    X(virtual_key_show)                    \
    X(GoogleAnalytics_Init)                \
    X(display_set_gui_maximise)            \
    X(application_surface_draw_enable)     \
    X(shader_get_uniform)                  \
    X(shader_get_sampler_index)            \
    X(draw_surface_stretched)              \
    X(shader_set)                          \
    X(shader_set_uniform_f)                \
    X(texture_set_stage)                   \
    X(surface_get_texture)                 \
    X(shader_reset)                        \
    X(application_get_position)            \
    X(draw_circle_color)                   \
    X(device_mouse_check_button)           \
    X(device_mouse_raw_x)                  \
    X(device_mouse_raw_y)                  \
    X(point_distance)                      \
    X(draw_clear)                          \
    X(draw_surface_ext)                    \
    X(effect_create_above)                 \
    X(draw_texture_flush)

// In the order the link lists them after the game's own variables.
#define ZB_GAME_BUILTIN_VARIABLES(X)\
    X(lives)                   \
    X(sprite_index)            \
    X(view_wview)              \
    X(view_hview)              \
    X(os_type)                 \
    X(room)                    \
    X(image_index)             \
    X(image_speed)             \
    X(score)                   \
    X(visible)                 \
    X(x)                       \
    X(view_xview)              \
    X(y)                       \
    X(view_yview)              \
    X(room_speed)              \
    X(alarm)                   \
    X(view_wport)              \
    X(view_hport)              \
    X(application_surface)     \
    X(room_height)             \
    X(room_width)              \
    X(view_object)             \
    X(mouse_x)                 \
    X(mouse_y)                 \
    X(background_x)            \
    X(background_y)            \
    X(async_load)              \
    X(id)                      \
    X(image_alpha)             \
    X(image_number)            \
    X(mask_index)              \
    X(sprite_width)            \
    X(sprite_height)           \
    X(depth)                   \
    X(image_xscale)            \
    X(image_yscale)            \
    X(hspeed)                  \
    X(vspeed)                  \
    X(image_angle)

// clang-format on

#define ZB_GAME_ENUMERATOR(name) name,
// Values follow the list from 0: ini_close is 0, ini_write_string 1, audio_is_playing 2. They are
// positions in g_FunctionRefs, not the runner's own function numbers, so one must go through
// FunctionNumber before a call. Adding a name to the list extends the enum, the entry array and
// the count together, and inserting one in the middle moves every later entry in the function
// table. A name listed twice does not compile. The enum is scoped, which keeps names such as floor
// and round apart from the C library functions.
enum class Fn : int32_t { ZB_GAME_FUNCTIONS(ZB_GAME_ENUMERATOR) kCount };
// Numbered like Fn, from lives at 0 and sprite_index at 1. In the link's variable table these
// entries start after the game's own variables, so sprite_index sits at variable::kCount + 1.
// Scoping matters here too, since short names such as x, y and id would otherwise land in the
// namespace and collide with ordinary identifiers.
enum class Builtin : int32_t { ZB_GAME_BUILTIN_VARIABLES(ZB_GAME_ENUMERATOR) kCount };
#undef ZB_GAME_ENUMERATOR

// kCount comes after the last listed name, so its value is the number of names. The link's
// function table is one longer, for the null pointer that ends it. This is not the link's
// functionCount, which counts the game's compiled code entries.
inline constexpr int32_t kFunctionCount = static_cast<int32_t>(Fn::kCount);
// Part of the variable table's length: the game's variables, then this many built-ins, then the
// closing null. The two variable counts in the link leave the built-ins out.
inline constexpr int32_t kBuiltinVariableCount = static_cast<int32_t>(Builtin::kCount);

// The link's entries (the runner writes their numbers at load).
extern FunctionRef g_FunctionRefs[kFunctionCount];
// Each id starts at -1 and is put back to -1 whenever the link is filled again, so an id must not
// be kept across a relaunch. The array is not const because the runner writes through the pointers
// the variable table holds.
extern VariableRef g_BuiltinVariableRefs[kBuiltinVariableCount];

// Looked up afresh for each call, so a number rewritten by a later load is picked up. For example,
// Fn::audio_is_playing reads entry 2. Before the runner has loaded, the result is just the 0 the
// entry was filled with. There is no range check: f must be a listed name, as kCount would read
// past the array.
inline int32_t FunctionNumber(Fn f) { return g_FunctionRefs[static_cast<int32_t>(f)].index; }
// The id comes back ready to use, so VARIABLE_ID_BASE must not be added to it as it is for the
// game's own variables. It is -1 until the runner has loaded, and v must be a listed name, not
// kCount.
inline int32_t BuiltinVariableId(Builtin v) { return g_BuiltinVariableRefs[static_cast<int32_t>(v)].id; }

// The two functions of the analytics extension, which go through the
// extension path; every other one is a built-in.
inline constexpr bool IsExtensionFunction(Fn f)
{
    // Both kinds share one entry array and one way of reading the number; only this test tells
    // Invoke which runner call to make. Another extension function added to the list must be named
    // here as well, or its number would be handed to VM_CallBuiltin.
    return f == Fn::GoogleAnalytics_SendEventExt || f == Fn::GoogleAnalytics_Init;
}

}  // namespace game
