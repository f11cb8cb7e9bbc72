#pragma once
// The "Code Error" dialog: a runtime error's text with Abort, Ignore (when
// allowed), Copy, which puts the text on the clipboard, and Clear, which
// empties it; after Copy or Clear the dialog is shown again. It is only
// shown when someone could see it: headless, or without a display, the
// answer is NotShown at once.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class ErrorDialogAnswer { Abort, Ignore, NotShown };

ErrorDialogAnswer Platform_ShowErrorDialog(std::string_view text, bool ignoreAllowed);

// What the dialog holds between two presses.
class CodeErrorDialog {
public:
    static constexpr int kAbort = 3;
    static constexpr int kIgnore = 4;
    static constexpr int kCopy = 1063;
    static constexpr int kClear = 1064;
    // Closed without a button (the window's close box, Escape).
    static constexpr int kClosed = -1;

    CodeErrorDialog(std::string text, bool ignoreAllowed) : m_text(std::move(text)), m_ignoreAllowed(ignoreAllowed) {}

    // Abort, Ignore when allowed, Copy, Clear.
    std::vector<int> Buttons() const;
    const std::string& Text() const { return m_text; }
    // The answer, or none when the dialog stays open.
    std::optional<ErrorDialogAnswer> Press(int button);

private:
    std::string m_text;
    bool m_ignoreAllowed;
};
