#include "platform/error_dialog.h"

#include <SDL.h>

#include <string>

#include "platform/headless.h"
#include "platform/sdl_init.h"

namespace {

constexpr int BUTTON_ABORT = 3;
constexpr int BUTTON_IGNORE = 4;
constexpr int BUTTON_COPY = 1063;

}  // namespace

ErrorDialogAnswer Platform_ShowErrorDialog(std::string_view text, bool ignoreAllowed)
{
    if (!Platform_CanShowDialogs()) return ErrorDialogAnswer::NotShown;
    if (!Platform_InitSubsystems(kPlatformVideo)) return ErrorDialogAnswer::NotShown;
    const std::string message(text);
    SDL_MessageBoxButtonData buttons[3];
    int count = 0;
    buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, BUTTON_ABORT, "Abort"};
    if (ignoreAllowed) buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, BUTTON_IGNORE, "Ignore"};
    buttons[count++] = {0, BUTTON_COPY, "Copy"};
    const SDL_MessageBoxData data = {SDL_MESSAGEBOX_ERROR, nullptr, "Code Error", message.c_str(), count, buttons,
                                     nullptr};
    for (;;) {
        int pressed = -1;
        if (SDL_ShowMessageBox(&data, &pressed) != 0) return ErrorDialogAnswer::NotShown;
        if (pressed == BUTTON_COPY) {
            SDL_SetClipboardText(message.c_str());
            continue;
        }
        if (pressed == BUTTON_ABORT) return ErrorDialogAnswer::Abort;
        // Closing the dialog without a button is Ignore when ignoring is
        // allowed; a fatal error ends the game either way.
        return ignoreAllowed ? ErrorDialogAnswer::Ignore : ErrorDialogAnswer::Abort;
    }
}
