/*
 * Puts questions, messages and text prompts to the player. A question tries SDL's own box first
 * and falls back to a window drawn here with FreeType glyphs; a text prompt goes straight to the
 * drawn window. Platform_RunDrawnDialog opens a DrawnDialog and alternates Render and Handle until
 * End records an answer, which the caller then reads through Pressed or Accepted. Layout computes
 * the rectangles that both Render and Handle use, so what is drawn and what can be clicked agree.
 */
#include "platform/dialogs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/gl_driver_pin.h"
#include "platform/headless.h"
#include "platform/message_box.h"
#include "platform/sdl_init.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr int kMargin = 12;
constexpr int kFieldHeight = 26;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 28;
constexpr int kPixelSize = 15;
// Tried in order; the first that loads is used.
constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
};

// The next code point of UTF-8 text at *i (a bad byte reads as itself).
uint32_t NextCodePoint(const std::string& text, size_t* i)
{
    const auto c = static_cast<unsigned char>(text[*i]);
    // The lead byte tells how many continuation bytes follow, and the shifted mask keeps its
    // payload bits. For C3 A9, extra is 1, C3 & 1F gives 3, and (3 << 6) | 29 hex gives 233, the
    // code point of e with an acute accent.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t point = extra == 0 ? c : c & (0x3F >> extra);
    ++*i;
    // Stops at the end of the text or at a byte that is no continuation, so a cut-off sequence
    // does not swallow the character after it.
    while (extra-- > 0 && *i < text.size() && (static_cast<unsigned char>(text[*i]) & 0xC0) == 0x80) {
        point = (point << 6) | (static_cast<unsigned char>(text[*i]) & 0x3F);
        ++*i;
    }
    return point;
}

// Counts with the same decoder that drawing uses, so masking and scrolling step in the same units.
size_t CodePointCount(const std::string& text)
{
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        NextCodePoint(text, &i);
        ++n;
    }
    return n;
}

// The right and bottom edges lie outside: x 12 with width 84 covers 12 to 95. An empty rectangle
// contains no point.
bool Inside(const SDL_Rect& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

}  // namespace

DialogResult Platform_AskQuestion(std::string_view caption, std::string_view text)
{
    if (!Platform_CanShowDialogs()) return DialogResult::NotShown;
    // SDL takes null-terminated strings, which a string_view need not be.
    const std::string title(caption);
    const std::string message(text);
    constexpr int kNo = 0;
    constexpr int kYes = 1;
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kNo, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kYes, "Yes"},
    };
    const SDL_MessageBoxData data = {SDL_MESSAGEBOX_INFORMATION, nullptr, title.c_str(), message.c_str(), 2, buttons, nullptr};
    // Stays distinct from both ids, so a box closed without a button counts as Declined.
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) == 0) return pressed == kYes ? DialogResult::Accepted : DialogResult::Declined;
    // SDL could not build its box: the same question in our own window.
    const std::string why = SDL_GetError();
    // The ids are those of SDL's box, so both ways compare with kYes. Return answers Yes; Escape
    // and closing the window answer No.
    DrawnDialog dialog{title, message, {{"Yes", kYes}, {"No", kNo}}, {kYes, kNo, kNo}};
    if (!Platform_RunDrawnDialog(dialog)) {
        Platform_NoteDialogNotShown("the question \"" + message + "\" (answered No)", why);
        return DialogResult::NotShown;
    }
    return dialog.Pressed() == kYes ? DialogResult::Accepted : DialogResult::Declined;
}

// With nothing to decline, Accepted here means just that the message was shown.
DialogResult Platform_ShowMessageDialog(std::string_view caption, std::string_view text)
{
    return Platform_ShowMessageBox(MessageBoxKind::Information, caption, text) == MessageBoxOutcome::Shown
               ? DialogResult::Accepted
               : DialogResult::NotShown;
}

// Blocks until the dialog has an answer. False means that it could not be shown, not that the
// player declined; the answer itself stays in the dialog.
bool Platform_RunDrawnDialog(DrawnDialog& dialog)
{
    // Asked before the game's window exists (for a game file), video is not up yet.
    if (!Platform_InitSubsystems(kPlatformVideo)) return false;
    // SDL falls back to a driver without a screen where the display named
    // cannot be reached: nobody would see the window there.
    if (!Platform_HasDisplay()) return false;
    if (!dialog.Open()) return false;
    // Typed characters reach Handle as SDL_TEXTINPUT events, which SDL sends only while text input
    // is on.
    SDL_StartTextInput();
    bool ended = false;
    while (!ended) {
        dialog.Render();
        SDL_Event event;
        // Waking every 100 ms without an event still redraws, so the window recovers after being
        // covered.
        if (SDL_WaitEventTimeout(&event, 100) == 0) continue;
        ended = dialog.Handle(event);
    }
    return true;
}

void Platform_NoteDialogNotShown(std::string_view what, std::string_view why)
{
    std::string line = "No dialog could be shown for ";
    line.append(what);
    line.append(": the system's message box failed");
    if (!why.empty()) {
        line.append(" (");
        line.append(why);
        line.push_back(')');
    }
    line.append(" and no window of our own could be opened, so it was answered as in a headless run.\n");
    // The line is put together first and written in one call, with its length, as one piece.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// text must not be null: it supplies the initial answer and receives the new one. It is written
// only on Accepted, so after a cancel or a dialog that was not shown the caller's string is
// unchanged.
DialogResult Platform_AskText(std::string_view caption, std::string_view prompt, std::string* text, bool hidden)
{
    if (!Platform_CanShowDialogs()) return DialogResult::NotShown;
    DrawnDialog dialog{std::string(caption), std::string(prompt), *text, hidden};
    if (!Platform_RunDrawnDialog(dialog)) return DialogResult::NotShown;
    if (!dialog.Accepted()) return DialogResult::Declined;
    *text = dialog.Text();
    return DialogResult::Accepted;
}

DrawnDialog::DrawnDialog(std::string caption, std::string prompt, std::string text, bool hidden)
    : m_caption(std::move(caption)),
      m_prompt(std::move(prompt)),
      m_text(std::move(text)),
      m_field(true),
      m_hidden(hidden),
      m_buttons{{"OK", kOk}, {"Cancel", kCancel}},
      m_keys{kOk, kCancel, kCancel}
{
    // The same limit holds for typed and pasted text in Handle, so a prefilled answer cannot start
    // above it.
    if (m_text.size() > kMaxTextBytes) m_text.resize(kMaxTextBytes);
    Layout();
}

DrawnDialog::DrawnDialog(std::string caption, std::string text, std::vector<Button> buttons, Keys keys)
    : m_caption(std::move(caption)),
      m_prompt(std::move(text)),
      m_field(false),
      m_hidden(false),
      m_buttons(std::move(buttons)),
      m_keys(keys),
      m_width(520)
{
    // The focus starts on the button whose id Return stands for, because Return presses the
    // focused button in a dialog without a field.
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i].id == m_keys.onReturn) m_focus = i;
    }
    Layout();
}

// Releases in the reverse of the order of making: textures before their renderer, the face before
// its library, the renderer before its window. The null checks cover a dialog that was never
// opened or whose Open stopped halfway.
DrawnDialog::~DrawnDialog()
{
    for (auto& [point, glyph] : m_glyphs) {
        if (glyph.texture != nullptr) SDL_DestroyTexture(glyph.texture);
    }
    if (m_face != nullptr) FT_Done_Face(static_cast<FT_Face>(m_face));
    if (m_library != nullptr) FT_Done_FreeType(static_cast<FT_Library>(m_library));
    if (m_renderer != nullptr) SDL_DestroyRenderer(m_renderer);
    if (m_window != nullptr) SDL_DestroyWindow(m_window);
}

// Each resource goes into its member as soon as it exists, so an early return of false leaves the
// cleanup to the destructor.
bool DrawnDialog::Open()
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    m_library = library;
    FT_Face face = nullptr;
    for (const char* file : kFontFiles) {
        if (FT_New_Face(library, file, 0, &face) == 0) break;
        face = nullptr;
    }
    // Without a font nobody could read the dialog.
    if (face == nullptr) return false;
    m_face = face;
    FT_Set_Pixel_Sizes(face, 0, kPixelSize);
    // FreeType gives metrics in 1/64 pixel, so the shift by 6 yields whole pixels: 1152 becomes
    // 18.
    m_lineHeight = static_cast<int>(face->size->metrics.height >> 6);
    // The constructor laid the dialog out with estimated widths; now that the font is known, the
    // real size is needed before the window is created with it.
    Layout();
    // The window may bring the video driver's modules in; they stay mapped,
    // as for the game's own window (gl_driver_pin.h).
    GlDriver_NoteModulesBeforeWindow();
    m_window = SDL_CreateWindow(m_caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, m_width, m_height,
                                SDL_WINDOW_SHOWN);
    if (m_window == nullptr) return false;
    m_windowId = SDL_GetWindowID(m_window);
    m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (m_renderer == nullptr) return false;
    GlDriver_PinLoadedModules();
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    // Keys go to the dialog, not to a game window behind it.
    SDL_RaiseWindow(m_window);
    return true;
}

// Sums the advances of the characters. Before Open there is no font, and 8 pixels per character
// stand in, so that the constructors can already call Layout.
int DrawnDialog::TextWidth(const std::string& text) const
{
    int w = 0;
    for (size_t i = 0; i < text.size();) {
        const uint32_t point = NextCodePoint(text, &i);
        if (m_face != nullptr) {
            FT_Face face = static_cast<FT_Face>(m_face);
            if (FT_Load_Char(face, point, FT_LOAD_DEFAULT) == 0) w += static_cast<int>(face->glyph->advance.x >> 6);
        } else {
            w += 8;
        }
    }
    return w;
}

// A note takes a row between the field and the buttons and an empty one gives it back, so
// everything is laid out again and an open window is resized to match.
void DrawnDialog::SetNote(std::string note)
{
    m_note = std::move(note);
    Layout();
    if (m_window != nullptr) SDL_SetWindowSize(m_window, m_width, m_height);
}

// Recomputes the wrapped prompt, every rectangle and m_height from the top down. It must run again
// after a change of font, note or width, since Render and Handle use the stored results as they
// are.
void DrawnDialog::Layout()
{
    // The prompt wraps at the window's width, its own line breaks kept; the
    // window grows with it so the field and buttons stay below every line.
    const int room = m_width - 2 * kMargin;
    m_promptLines.clear();
    size_t start = 0;
    // The test with <= lets an empty prompt still give one empty line, and a final line break one
    // more.
    while (start <= m_prompt.size()) {
        size_t end = m_prompt.find_first_of("\r\n", start);
        if (end == std::string::npos) end = m_prompt.size();
        const std::string paragraph = m_prompt.substr(start, end - start);
        std::string line;
        size_t word = 0;
        while (word < paragraph.size()) {
            size_t next = paragraph.find(' ', word);
            if (next == std::string::npos) next = paragraph.size();
            const std::string piece = paragraph.substr(word, next - word);
            const std::string joined = line.empty() ? piece : line + " " + piece;
            // A line is broken only once it holds something, so a word wider than the room stays
            // whole on a line of its own. In the 520-wide question the room is 496, which is 62
            // characters at the estimated 8 pixels.
            if (!line.empty() && TextWidth(joined) > room) {
                m_promptLines.push_back(line);
                line = piece;
            } else {
                line = joined;
            }
            word = next + 1;
        }
        m_promptLines.push_back(line);
        // Counts a CR LF pair as one break: in "a\r\nb" end moves from 1 to 2 and the next line
        // starts at 3.
        if (end < m_prompt.size() && m_prompt[end] == '\r' && end + 1 < m_prompt.size() && m_prompt[end + 1] == '\n') ++end;
        start = end + 1;
    }
    // A stack trace can run to hundreds of lines; the window stays on screen.
    if (m_promptLines.size() > kMaxPromptLines) {
        m_promptLines.resize(kMaxPromptLines);
        m_promptLines.back() = "...";
    }
    const int promptHeight = static_cast<int>(m_promptLines.size()) * m_lineHeight;
    int y = kMargin + promptHeight + 8;
    m_fieldRect = {};
    if (m_field) {
        m_fieldRect = {kMargin, y, m_width - 2 * kMargin, kFieldHeight};
        y += kFieldHeight;
    }
    m_noteRect = {};
    if (!m_note.empty()) {
        m_noteRect = {kMargin, y + 6, m_width - 2 * kMargin, m_lineHeight};
        y += 6 + m_lineHeight;
    }
    const int buttonsY = y + 12;
    // Right-aligned, each wide enough for its label.
    m_buttonRects.assign(m_buttons.size(), SDL_Rect{});
    int right = m_width - kMargin;
    // Runs from the last button to the first, testing before the decrement because the index is
    // unsigned. At width 520, two buttons of 84 get x 424 for the last and 332 for the one before
    // it.
    for (size_t i = m_buttons.size(); i-- > 0;) {
        const int w = std::max(kButtonWidth, TextWidth(m_buttons[i].label) + 24);
        m_buttonRects[i] = {right - w, buttonsY, w, kButtonHeight};
        right -= w + 8;
    }
    m_height = buttonsY + kButtonHeight + kMargin;
}

// Gives an empty rectangle for an id that no button has.
SDL_Rect DrawnDialog::ButtonRect(int id) const
{
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i].id == id) return m_buttonRects[i];
    }
    return {};
}

std::string DrawnDialog::Shown() const
{
    // One star per code point, not per byte, so a two-byte letter shows as one star.
    return m_hidden ? std::string(CodePointCount(m_text), '*') : m_text;
}

// Every answer passes through here. m_accepted is confined to dialogs with a field because the
// button ids of the others are the caller's and may equal kOk. It returns true so that Handle can
// pass that on as "ended".
bool DrawnDialog::End(int id)
{
    m_pressed = id;
    m_accepted = m_field && id == kOk;
    m_ended = true;
    return true;
}

bool DrawnDialog::Handle(const SDL_Event& event)
{
    // The first answer stands; later events cannot change it.
    if (m_ended) return true;
    // Before Open there is no window id, and events from any window are taken.
    auto ours = [this](uint32_t windowId) { return m_windowId == 0 || windowId == m_windowId; };
    switch (event.type) {
    // Pushing the event back does not bring it round again here, since End stops the loop that
    // reads events.
    case SDL_QUIT: {
        // The game's own quit stays for the game.
        SDL_Event again = event;
        SDL_PushEvent(&again);
        return End(m_keys.onClose);
    }
    case SDL_WINDOWEVENT:
        if (ours(event.window.windowID) && event.window.event == SDL_WINDOWEVENT_CLOSE) return End(m_keys.onClose);
        break;
    case SDL_TEXTINPUT:
        // The limit is in bytes, and input that would pass it is refused whole, so no character is
        // cut in two.
        if (m_field && ours(event.text.windowID) && m_text.size() + std::strlen(event.text.text) <= kMaxTextBytes) {
            m_text += event.text.text;
        }
        break;
    case SDL_KEYDOWN: {
        if (!ours(event.key.windowID)) break;
        const SDL_Keycode key = event.key.keysym.sym;
        if (key == SDLK_ESCAPE) return End(m_keys.onEscape);
        if (!m_field) {
            const size_t n = m_buttons.size();
            // Without any button there is no id to take from the focus, so the one for Return is
            // used.
            if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_SPACE) return n > 0 ? End(m_buttons[m_focus].id) : End(m_keys.onReturn);
            const bool back = key == SDLK_LEFT || (key == SDLK_TAB && (event.key.keysym.mod & KMOD_SHIFT) != 0);
            // Going back adds n - 1 rather than subtracting 1, which would wrap below zero in an
            // unsigned index: with 3 buttons, from 0 it gives (0 + 2) % 3 = 2.
            if (n > 0 && (key == SDLK_RIGHT || key == SDLK_TAB || back)) m_focus = (m_focus + (back ? n - 1 : 1)) % n;
            break;
        }
        if (key == SDLK_RETURN || key == SDLK_KP_ENTER) return End(kOk);
        if (key == SDLK_BACKSPACE && !m_text.empty()) {
            // Steps back over continuation bytes to the start of the last character. With the
            // bytes 61 C3 A9, cut goes from 2 to 1 and just the 61 remains.
            size_t cut = m_text.size() - 1;
            while (cut > 0 && (static_cast<unsigned char>(m_text[cut]) & 0xC0) == 0x80) --cut;
            m_text.resize(cut);
        }
        if (key == SDLK_v && (event.key.keysym.mod & KMOD_CTRL) != 0 && SDL_HasClipboardText()) {
            char* pasted = SDL_GetClipboardText();
            std::string piece = pasted != nullptr ? pasted : "";
            // The clipboard text belongs to the caller and is released after being copied into
            // piece.
            SDL_free(pasted);
            // One line only.
            piece = piece.substr(0, piece.find_first_of("\r\n"));
            if (m_text.size() + piece.size() <= kMaxTextBytes) m_text += piece;
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (!ours(event.button.windowID) || event.button.button != SDL_BUTTON_LEFT) break;
        for (size_t i = 0; i < m_buttons.size(); ++i) {
            if (Inside(m_buttonRects[i], event.button.x, event.button.y)) return End(m_buttons[i].id);
        }
        break;
    default: break;
    }
    return false;
}

// Returns the cached texture and metrics of a character, rendering it on first use. The texture
// may be null, as for a space, while the advance still counts. A failed load is cached too, with
// zero metrics, so it is not tried on every redraw. Needs the face and the renderer from Open.
SDL_Texture* DrawnDialog::Glyph(uint32_t codepoint, int* advance, int* left, int* top, int* w, int* h)
{
    auto found = m_glyphs.find(codepoint);
    if (found == m_glyphs.end()) {
        CachedGlyph glyph{nullptr, 0, 0, 0, 0, 0};
        FT_Face face = static_cast<FT_Face>(m_face);
        if (FT_Load_Char(face, codepoint, FT_LOAD_RENDER) == 0) {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            glyph.advance = static_cast<int>(face->glyph->advance.x >> 6);
            glyph.left = face->glyph->bitmap_left;
            glyph.top = face->glyph->bitmap_top;
            glyph.w = static_cast<int>(bitmap.width);
            glyph.h = static_cast<int>(bitmap.rows);
            if (glyph.w > 0 && glyph.h > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                std::vector<uint32_t> pixels(static_cast<size_t>(glyph.w) * static_cast<size_t>(glyph.h));
                for (int y = 0; y < glyph.h; ++y) {
                    for (int x = 0; x < glyph.w; ++x) {
                        // Rows in FreeType's bitmap are pitch bytes apart, which can differ from
                        // the width; the copy is packed tightly.
                        const uint8_t a = bitmap.buffer[y * bitmap.pitch + x];
                        // Coverage becomes the alpha of a white pixel, 128 giving 80FFFFFF hex, so
                        // that DrawText can tint one texture to any colour.
                        pixels[static_cast<size_t>(y * glyph.w + x)] = (static_cast<uint32_t>(a) << 24) | 0xFFFFFFu;
                    }
                }
                glyph.texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, glyph.w, glyph.h);
                if (glyph.texture != nullptr) {
                    SDL_UpdateTexture(glyph.texture, nullptr, pixels.data(), glyph.w * 4);
                    SDL_SetTextureBlendMode(glyph.texture, SDL_BLENDMODE_BLEND);
                }
            }
        }
        found = m_glyphs.emplace(codepoint, glyph).first;
    }
    const CachedGlyph& g = found->second;
    *advance = g.advance;
    *left = g.left;
    *top = g.top;
    *w = g.w;
    *h = g.h;
    return g.texture;
}

void DrawnDialog::DrawText(const std::string& text, int x, int y, SDL_Color colour)
{
    if (m_face == nullptr) return;
    // y is the top of the line, while glyphs are placed from the baseline, one ascender lower; top
    // then measures upwards from it and left sideways from the pen.
    const int baseline = y + static_cast<int>(static_cast<FT_Face>(m_face)->size->metrics.ascender >> 6);
    for (size_t i = 0; i < text.size();) {
        int advance = 0, left = 0, top = 0, w = 0, h = 0;
        SDL_Texture* texture = Glyph(NextCodePoint(text, &i), &advance, &left, &top, &w, &h);
        if (texture != nullptr) {
            SDL_SetTextureColorMod(texture, colour.r, colour.g, colour.b);
            const SDL_Rect target{x + left, baseline - top, w, h};
            SDL_RenderCopy(m_renderer, texture, nullptr, &target);
        }
        x += advance;
    }
}

void DrawnDialog::Render()
{
    if (m_renderer == nullptr) return;
    const SDL_Color ink{20, 20, 20, 255};
    SDL_SetRenderDrawColor(m_renderer, 236, 236, 236, 255);
    SDL_RenderClear(m_renderer);
    int y = kMargin;
    for (const std::string& line : m_promptLines) {
        DrawText(line, kMargin, y, ink);
        y += m_lineHeight;
    }
    if (m_field) {
        SDL_SetRenderDrawColor(m_renderer, 255, 255, 255, 255);
        SDL_RenderFillRect(m_renderer, &m_fieldRect);
        SDL_SetRenderDrawColor(m_renderer, 120, 120, 120, 255);
        SDL_RenderDrawRect(m_renderer, &m_fieldRect);
        // The end of a long answer stays in view, with the caret after it.
        std::string shown = Shown() + "|";
        // Takes about 7 pixels per character. A field 400 wide shows (400 - 8) / 7 = 56, so 60
        // code points, caret included, lose their first 4.
        const size_t visible = static_cast<size_t>((m_fieldRect.w - 8) / 7);
        if (CodePointCount(shown) > visible) {
            size_t skip = CodePointCount(shown) - visible;
            size_t i = 0;
            while (skip-- > 0 && i < shown.size()) NextCodePoint(shown, &i);
            // i stands at the start of a character, because the skip went by code points.
            shown = shown.substr(i);
        }
        DrawText(shown, m_fieldRect.x + 4, m_fieldRect.y + (m_fieldRect.h - m_lineHeight) / 2, ink);
    }
    if (!m_note.empty()) DrawText(m_note, m_noteRect.x, m_noteRect.y, SDL_Color{170, 20, 20, 255});
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const SDL_Rect& rect = m_buttonRects[i];
        SDL_SetRenderDrawColor(m_renderer, 250, 250, 250, 255);
        SDL_RenderFillRect(m_renderer, &rect);
        // The focused button, which Return presses, has a darker, doubled frame.
        const bool focused = !m_field && i == m_focus;
        SDL_SetRenderDrawColor(m_renderer, focused ? 40 : 120, focused ? 90 : 120, focused ? 200 : 120, 255);
        SDL_RenderDrawRect(m_renderer, &rect);
        if (focused) {
            const SDL_Rect inner{rect.x + 1, rect.y + 1, rect.w - 2, rect.h - 2};
            SDL_RenderDrawRect(m_renderer, &inner);
        }
        const std::string& label = m_buttons[i].label;
        // Centres the label with the same TextWidth that Layout used to size the button.
        DrawText(label, rect.x + (rect.w - TextWidth(label)) / 2, rect.y + (rect.h - m_lineHeight) / 2, ink);
    }
    SDL_RenderPresent(m_renderer);
}
