#pragma once
// An ending error (a report that would end the process, as a script's
// runtime error does) is a clean end of a fuzz input: the bodies run their
// reader through RunToEnd, which turns the ending into an unwinding.

#include <stdexcept>
#include <string>
#include <string_view>

#include "runner/core/ending_error.h"

struct FuzzEnded : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void FuzzThrowEnded(int, std::string_view report) { throw FuzzEnded(std::string(report)); }

template <typename Body>
void RunToEnd(Body body)
{
    const EndingErrorHandler previous = Runner_SetEndingErrorHandler(FuzzThrowEnded);
    try {
        body();
    } catch (const FuzzEnded&) {
    }
    Runner_SetEndingErrorHandler(previous);
}
