/*
 * Shows a runtime error in rounds: each round builds the button row from CodeErrorDialog, shows it
 * in SDL's message box or in the drawn window, and passes the pressed id to Press, which gives the
 * final answer or none for another round. CodeErrorDialog keeps the text between rounds, so after
 * Clear both the next box and the next Copy get the single blank. Once SDL has failed to build its
 * box, the remaining rounds go straight to the drawn window.
 */
#include "platform/error_dialog.h"

#include <SDL.h>

#include <string>

#include "platform/dialogs.h"
#include "platform/headless.h"
#include "platform/sdl_init.h"

std::vector<int> CodeErrorDialog::Buttons() const
{
    std::vector<int> buttons = {kAbort};
    if (m_ignoreAllowed) buttons.push_back(kIgnore);
    buttons.push_back(kCopy);
    buttons.push_back(kClear);
    return buttons;
}

std::optional<ErrorDialogAnswer> CodeErrorDialog::Press(int button)
{
    switch (button) {
    case kCopy: SDL_SetClipboardText(m_text.c_str()); return std::nullopt;
    // The text is forgotten; the box keeps one blank to show.
    case kClear: m_text.assign(1, ' '); return std::nullopt;
    case kAbort: return ErrorDialogAnswer::Abort;
    case kIgnore:
        // Buttons leaves Ignore out when it is not allowed; should the id come all the same, the
        // dialog stays open.
        if (m_ignoreAllowed) return ErrorDialogAnswer::Ignore;
        return std::nullopt;
    // Closing the dialog without a button is Ignore when ignoring is
    // allowed; a fatal error ends the game either way.
    default: return m_ignoreAllowed ? ErrorDialogAnswer::Ignore : ErrorDialogAnswer::Abort;
    }
}

ErrorDialogAnswer Platform_ShowErrorDialog(std::string_view text, bool ignoreAllowed)
{
    if (!Platform_CanShowDialogs()) return ErrorDialogAnswer::NotShown;
    if (!Platform_InitSubsystems(kPlatformVideo)) return ErrorDialogAnswer::NotShown;
    CodeErrorDialog dialog{std::string(text), ignoreAllowed};
    bool drawn = false;
    std::string why;
    for (;;) {
        std::vector<SDL_MessageBoxButtonData> buttons;
        for (const int id : dialog.Buttons()) {
            switch (id) {
            case CodeErrorDialog::kAbort: buttons.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, id, "Abort"}); break;
            case CodeErrorDialog::kIgnore: buttons.push_back({SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, id, "Ignore"}); break;
            case CodeErrorDialog::kCopy: buttons.push_back({0, id, "Copy"}); break;
            default: buttons.push_back({0, id, "Clear"}); break;
            }
        }
        // data only points at the dialog's text and at buttons, so neither may change until the
        // box has returned; Press, which can replace the text, runs after that.
        const SDL_MessageBoxData data = {SDL_MESSAGEBOX_ERROR, nullptr, "Code Error", dialog.Text().c_str(),
                                         static_cast<int>(buttons.size()), buttons.data(), nullptr};
        int pressed = CodeErrorDialog::kClosed;
        if (!drawn && SDL_ShowMessageBox(&data, &pressed) != 0) {
            // SDL could not build its box: the rest of this dialog is drawn by us.
            why = SDL_GetError();
            drawn = true;
        }
        if (drawn) {
            std::vector<DrawnDialog::Button> labelled;
            for (const SDL_MessageBoxButtonData& button : buttons) labelled.push_back({button.text, button.buttonid});
            // Without an Ignore button Escape gives the close id, which Press turns into Abort.
            const int escape = ignoreAllowed ? CodeErrorDialog::kIgnore : CodeErrorDialog::kClosed;
            DrawnDialog window{"Code Error", dialog.Text(), std::move(labelled),
                               {CodeErrorDialog::kAbort, escape, CodeErrorDialog::kClosed}};
            if (!Platform_RunDrawnDialog(window)) {
                Platform_NoteDialogNotShown("the error dialog", why);
                return ErrorDialogAnswer::NotShown;
            }
            pressed = window.Pressed();
        }
        if (const std::optional<ErrorDialogAnswer> answer = dialog.Press(pressed)) return *answer;
    }
}
