#include "platform/message_box.h"

#include "platform/dialogs.h"
#include "platform/headless.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace {

Uint32 SdlFlags(MessageBoxKind kind)
{
    switch (kind) {
    case MessageBoxKind::Information: return SDL_MESSAGEBOX_INFORMATION;
    case MessageBoxKind::Warning: return SDL_MESSAGEBOX_WARNING;
    case MessageBoxKind::Error: return SDL_MESSAGEBOX_ERROR;
    }
    return SDL_MESSAGEBOX_INFORMATION;
}

void LogMessage(std::string_view caption, std::string_view text)
{
    // One write of the whole line, so concurrent output cannot split it.
    std::string line;
    line.reserve(caption.size() + text.size() + 3);
    if (!caption.empty()) {
        line.append(caption);
        line.append(": ");
    }
    line.append(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

MessageBoxOutcome Platform_ShowMessageBox(MessageBoxKind kind, std::string_view caption, std::string_view text)
{
    if (Platform_CanShowDialogs()) {
        // SDL wants NUL-terminated texts; it shows its box with or without video started.
        const std::string title(caption);
        const std::string message(text);
        if (SDL_ShowSimpleMessageBox(SdlFlags(kind), title.c_str(), message.c_str(), nullptr) == 0) {
            return MessageBoxOutcome::Shown;
        }
        // SDL could not build its box: the message in our own window.
        const std::string why = SDL_GetError();
        constexpr int kOk = 1;
        DrawnDialog dialog{title, message, {{"OK", kOk}}, {kOk, kOk, kOk}};
        if (Platform_RunDrawnDialog(dialog)) return MessageBoxOutcome::Shown;
        LogMessage(caption, text);
        Platform_NoteDialogNotShown("the message above", why);
        return MessageBoxOutcome::LoggedAfterFailure;
    }
    LogMessage(caption, text);
    return MessageBoxOutcome::Logged;
}
