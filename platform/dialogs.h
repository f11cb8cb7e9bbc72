#pragma once
// The game's own dialogs: a yes/no question and a message on SDL's message
// boxes, and a text question (the input, login and file dialogs) in a small
// window of our own with a prompt, one text field, OK and Cancel, since SDL
// has no text field. All are modal: they return once answered. When nobody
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

// The text-field window. Handle takes every event while it is open and
// answers true once the dialog has ended (OK or Return: accepted; Cancel,
// Escape or closing: declined). An SDL_QUIT ends it declined and is put
// back on the queue for the game.
class TextFieldDialog {
public:
    // The answer never grows past this many bytes.
    static constexpr size_t kMaxTextBytes = 8193;

    TextFieldDialog(std::string caption, std::string prompt, std::string text, bool hidden);
    ~TextFieldDialog();
    TextFieldDialog(const TextFieldDialog&) = delete;
    TextFieldDialog& operator=(const TextFieldDialog&) = delete;

    // Opens the window; false when no window, renderer or font is to be had.
    bool Open();
    bool Handle(const SDL_Event& event);
    void Render();

    bool Accepted() const { return m_accepted; }
    const std::string& Text() const { return m_text; }
    // What the field shows ('*' per character when hidden).
    std::string Shown() const;
    SDL_Rect OkButton() const { return m_ok; }
    SDL_Rect CancelButton() const { return m_cancel; }
    uint32_t WindowId() const { return m_windowId; }
    SDL_Renderer* Renderer() const { return m_renderer; }

private:
    void Layout();
    void DrawText(const std::string& text, int x, int y, SDL_Color colour);
    SDL_Texture* Glyph(uint32_t codepoint, int* advance, int* left, int* top, int* w, int* h);

    std::string m_caption;
    std::string m_prompt;
    std::string m_text;
    bool m_hidden;
    bool m_accepted = false;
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
    SDL_Rect m_field{};
    SDL_Rect m_ok{};
    SDL_Rect m_cancel{};
};
