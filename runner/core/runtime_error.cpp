/*
 * Keeps the latest error for the game to read, logs it, and returns normally.
 */
#include "runner/core/runtime_error.h"

#include <cstdio>

bool error_occurred = false;
std::string error_last;

void Runtime_Error(const char* message, bool /*fatal*/)
{
    const char* text = message ? message : "";
    error_last = text;
    std::fprintf(stderr, "ERROR!!! :: %s\n", text);
    error_occurred = true;
}
