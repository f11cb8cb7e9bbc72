/*
 * Registers script functions whose handlers do no work: each ignores its arguments and answers a
 * fixed real number, so a script that calls one carries on. Two constant tables tie the script
 * names to three shared handlers, and the two Init functions pass those tables to
 * FunctionTable_AddAll. The handlers keep no state between calls, so the order in which a script
 * calls them does not matter.
 */
#include "runner/object/platform_stubs.h"

#include "runner/core/console.h"
#include "runner/script/function_table.h"
#include "runner/script/value.h"

namespace {

// The old value is released before it is overwritten, so result must already hold a valid value on
// entry.
void SetReal(RValue& result, double value)
{
    RValue_Release(&result);
    result = RValue_MakeReal(value);
}

// Shared by every win8 name, so the console line cannot tell which one was called. Queries get 0
// as well: win8_device_touchscreen_available answers 0, which a script reads as false.
void F_Win8Unsupported(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    DebugConsole->Output("Windows8 functionality not supported\n");
    SetReal(result, 0.0);
}

// Answers 0 where the other push functions answer -1, and is the only one of them to print.
void F_PushLocalNotification(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    DebugConsole->Output("Push notification functionality not supported on this platform\n");
    SetReal(result, 0.0);
}

// No notification is ever scheduled, so none is found or cancelled.
void F_PushNoNotification(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, -1.0); }

// Each row names its own handler, so one function can be given a real body without touching the
// others.
constexpr FunctionRegistration kWin8Functions[] = {
    {"win8_livetile_tile_notification", F_Win8Unsupported, 4, 0},
    {"win8_livetile_tile_clear", F_Win8Unsupported, 0, 0},
    {"win8_livetile_badge_notification", F_Win8Unsupported, 1, 0},
    {"win8_livetile_badge_clear", F_Win8Unsupported, 0, 0},
    {"win8_livetile_queue_enable", F_Win8Unsupported, 1, 0},
    {"win8_appbar_enable", F_Win8Unsupported, 1, 0},
    {"win8_appbar_add_element", F_Win8Unsupported, 6, 0},
    {"win8_appbar_remove_element", F_Win8Unsupported, 1, 0},
    {"win8_share_image", F_Win8Unsupported, 3, 0},
    {"win8_share_screenshot", F_Win8Unsupported, 2, 0},
    {"win8_share_file", F_Win8Unsupported, 3, 0},
    {"win8_share_url", F_Win8Unsupported, 3, 0},
    {"win8_share_text", F_Win8Unsupported, 3, 0},
    {"win8_settingscharm_add_entry", F_Win8Unsupported, 2, 0},
    {"win8_settingscharm_add_html_entry", F_Win8Unsupported, 3, 0},
    {"win8_settingscharm_add_xaml_entry", F_Win8Unsupported, 4, 0},
    {"win8_settingscharm_set_xaml_property", F_Win8Unsupported, 4, 0},
    {"win8_settingscharm_get_xaml_property", F_Win8Unsupported, 3, 0},
    {"win8_settingscharm_remove_entry", F_Win8Unsupported, 1, 0},
    {"win8_search_enable", F_Win8Unsupported, 1, 0},
    {"win8_search_disable", F_Win8Unsupported, 0, 0},
    {"win8_search_add_suggestions", F_Win8Unsupported, 1, 0},
    {"win8_device_touchscreen_available", F_Win8Unsupported, 0, 0},
    {"win8_secondarytile_pin", F_Win8Unsupported, 8, 0},
    {"win8_secondarytile_delete", F_Win8Unsupported, 1, 0},
    {"win8_secondarytile_badge_notification", F_Win8Unsupported, 2, 0},
    {"win8_livetile_notification_begin", F_Win8Unsupported, 1, 0},
    {"win8_livetile_notification_secondary_begin", F_Win8Unsupported, 2, 0},
    {"win8_livetile_notification_expiry", F_Win8Unsupported, 1, 0},
    {"win8_livetile_notification_tag", F_Win8Unsupported, 1, 0},
    {"win8_livetile_notification_text_add", F_Win8Unsupported, 1, 0},
    {"win8_livetile_notification_image_add", F_Win8Unsupported, 1, 0},
    {"win8_livetile_notification_end", F_Win8Unsupported, 0, 0},
};

// Both lookups answer -1, so a script that walks from first to next until a negative number stops
// at once.
constexpr FunctionRegistration kPushFunctions[] = {
    {"push_local_notification", F_PushLocalNotification, 4, 0},
    {"push_get_first_local_notification", F_PushNoNotification, 1, 0},
    {"push_get_next_local_notification", F_PushNoNotification, 1, 0},
    {"push_cancel_local_notification", F_PushNoNotification, 1, 0},
};

}  // namespace

void InitWin8Functions() { FunctionTable_AddAll(kWin8Functions); }

void InitPushFunctions()
{
    StartupConsole->Output("InitPushFunctions...");
    FunctionTable_AddAll(kPushFunctions);
}

// F_PushLocalNotification queues nothing, so there is no state to service here, whether or not
// InitPushFunctions has run.
void Push_Process() {}
