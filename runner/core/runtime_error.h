#pragma once
// Runtime error reports: an error found while the game runs is reported, not
// thrown. This body records the message as the last error and logs it; the
// report with event, object and call stack, and the "Code Error" dialog, come
// with the error-report module.

#include <string>

// Builds and shows the report of an error.
void Runtime_Error(const char* message, bool fatal);

// Error state read by the game (error_occurred, error_last).
extern bool error_occurred;
extern std::string error_last;
