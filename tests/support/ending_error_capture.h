#pragma once
// Turns the process-ending error path into an exception for tests:
//   EndingErrorCapture capture;
//   EXPECT_THROW(..., EndingErrorThrown);  or  capture.Run([&]{ ... })
// The handler is installed for the capture's lifetime.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "runner/core/ending_error.h"

struct EndingErrorThrown : std::runtime_error {
    int exitCode;
    EndingErrorThrown(int code, std::string report) : std::runtime_error(std::move(report)), exitCode(code) {}
};

class EndingErrorCapture {
public:
    EndingErrorCapture();
    ~EndingErrorCapture();
    EndingErrorCapture(const EndingErrorCapture&) = delete;
    EndingErrorCapture& operator=(const EndingErrorCapture&) = delete;

    // Runs body; returns the ending error it raised, or nothing if it returned normally.
    std::optional<EndingErrorThrown> Run(const std::function<void()>& body);

private:
    EndingErrorHandler m_previous;
};
