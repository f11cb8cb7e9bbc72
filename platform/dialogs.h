#pragma once
// The game's own dialogs: a yes/no question and a message on SDL's message
// boxes, and a text question (the input, login and file dialogs) in a small
// window of our own with a prompt, one text field, OK and Cancel, since SDL
// has no text field. Where SDL cannot build its box (no zenity, an X server
// without core fonts) the question and the message are drawn in the same
// window of ours. All are modal: they return once answered. When nobody
// could see them (headless, or no display) they return NotShown at once and
// the caller gives the cancel answer; a message then goes to standard error.

#include <SDL.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

enum class DialogResult { Accepted, Declined, NotShown };

// Yes: Accepted, No or closed: Declined.
DialogResult Platform_AskQuestion(std::string_view caption, std::string_view text);
// OK: Accepted.
DialogResult Platform_ShowMessageDialog(std::string_view caption, std::string_view text);
// *text holds the default on entry and the answer after OK; after Cancel it
// is left as it was. hidden shows the typed characters as '*'.
DialogResult Platform_AskText(std::string_view caption, std::string_view prompt, std::string* text, bool hidden);

// The dialog window of our own, drawn with FreeType on SDL's software
// renderer: a prompt, then either one text field with OK and Cancel (the
// text questions) or a row of buttons (messages, questions and the error
// dialog where the system's message box cannot be built). Handle takes
// every event while it is open and answers true once the dialog has ended.
// With a field: OK or Return accept; Cancel, Escape or closing decline.
// With buttons: a click, or Return/Space on the focused button (Tab and the
// arrow keys move the focus, which starts on the Return button), Escape
// presses the Escape button, closing the window gives the close answer. An
// SDL_QUIT ends it as closed and is put back on the queue for the game.
class DrawnDialog {
public:
    // The answer never grows past this many bytes.
    static constexpr size_t kMaxTextBytes = 8193;
    // A prompt longer than this many lines is cut, the last shown as "...".
    static constexpr size_t kMaxPromptLines = 32;

    struct Button {
        std::string label;
        int id;
    };
    struct Keys {
        int onReturn;  // the button focused at first
        int onEscape;
        int onClose;
    };

    // A text question.
    DrawnDialog(std::string caption, std::string prompt, std::string text, bool hidden);
    // A message or a question: the text and the buttons, left to right.
    DrawnDialog(std::string caption, std::string text, std::vector<Button> buttons, Keys keys);
    ~DrawnDialog();
    DrawnDialog(const DrawnDialog&) = delete;
    DrawnDialog& operator=(const DrawnDialog&) = delete;

    // Opens the window; false when no window, renderer or font is to be had.
    bool Open();
    bool Handle(const SDL_Event& event);
    void Render();

    // With a field: whether OK ended it.
    bool Accepted() const { return m_accepted; }
    // With buttons: the id of the button that ended it (the close answer when closed).
    int Pressed() const { return m_pressed; }
    const std::string& Text() const { return m_text; }
    // What the field shows ('*' per character when hidden).
    std::string Shown() const;
    // A line under the field saying why the last answer was not taken
    // (drawn in red; empty for none).
    void SetNote(std::string note);
    SDL_Rect OkButton() const { return ButtonRect(kOk); }
    SDL_Rect CancelButton() const { return ButtonRect(kCancel); }
    // The button's place; empty for an unknown id.
    SDL_Rect ButtonRect(int id) const;
    int Focused() const { return m_buttons.empty() ? -1 : m_buttons[m_focus].id; }
    uint32_t WindowId() const { return m_windowId; }
    SDL_Renderer* Renderer() const { return m_renderer; }

private:
    static constexpr int kOk = 1;
    static constexpr int kCancel = 0;

    void Layout();
    int TextWidth(const std::string& text) const;
    bool End(int id);
    void DrawText(const std::string& text, int x, int y, SDL_Color colour);
    SDL_Texture* Glyph(uint32_t codepoint, int* advance, int* left, int* top, int* w, int* h);

    std::string m_caption;
    std::string m_prompt;
    std::string m_text;
    std::string m_note;
    bool m_field;
    bool m_hidden;
    std::vector<Button> m_buttons;
    std::vector<SDL_Rect> m_buttonRects;
    Keys m_keys;
    size_t m_focus = 0;
    bool m_accepted = false;
    int m_pressed = -1;
    bool m_ended = false;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    uint32_t m_windowId = 0;
    void* m_library = nullptr;  // FreeType
    void* m_face = nullptr;
    struct CachedGlyph {
        SDL_Texture* texture;
        int advance, left, top, w, h;
    };
    std::map<uint32_t, CachedGlyph> m_glyphs;
    std::vector<std::string> m_promptLines;
    int m_lineHeight = 18;
    int m_width = 440;
    int m_height = 0;
    SDL_Rect m_fieldRect{};
    SDL_Rect m_noteRect{};
};

// Shows the dialog until it ends; false when its window cannot be opened
// (video is started here when the game's window is not up yet).
bool Platform_RunDrawnDialog(DrawnDialog& dialog);

// Says on standard error that a dialog nobody will see was answered as if
// the run were headless, and why.
void Platform_NoteDialogNotShown(std::string_view what, std::string_view why);
