/*
 * Installs a throwing handler for ending errors, so that Run can catch the exception and return it
 * as a value; other exceptions pass through Run.
 */
#include "tests/support/ending_error_capture.h"

namespace {
[[noreturn]] void ThrowEndingError(int exitCode, std::string_view report)
{
    // Copies the report, so the exception owns its text.
    throw EndingErrorThrown(exitCode, std::string(report));
}
}  // namespace

EndingErrorCapture::EndingErrorCapture() : m_previous(Runner_SetEndingErrorHandler(&ThrowEndingError)) {}

EndingErrorCapture::~EndingErrorCapture() { Runner_SetEndingErrorHandler(m_previous); }

std::optional<EndingErrorThrown> EndingErrorCapture::Run(const std::function<void()>& body)
{
    try {
        body();
    } catch (const EndingErrorThrown& e) {
        return e;
    }
    return std::nullopt;
}
