#pragma once
// A modal message box with one OK button. When no one could see it (headless,
// or no display), the caption and text go to standard error instead, so an
// unattended run never blocks on a dialog and never loses the message.

#include <string_view>

enum class MessageBoxKind { Information, Warning, Error };

enum class MessageBoxOutcome {
    Shown,              // a dialog was shown and closed
    Logged,             // written to standard error: headless, or no display
    LoggedAfterFailure, // a dialog was wanted but would not open; written to standard error
};

MessageBoxOutcome Platform_ShowMessageBox(MessageBoxKind kind, std::string_view caption, std::string_view text);
