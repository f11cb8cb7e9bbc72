#pragma once
// The "Code Error" dialog: a runtime error's text with Abort, Ignore (when
// allowed) and Copy, which puts the text on the clipboard and shows the
// dialog again. It is only shown when someone could see it: headless, or
// without a display, the answer is NotShown at once.

#include <string_view>

enum class ErrorDialogAnswer { Abort, Ignore, NotShown };

ErrorDialogAnswer Platform_ShowErrorDialog(std::string_view text, bool ignoreAllowed);
