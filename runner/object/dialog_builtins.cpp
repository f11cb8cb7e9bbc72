// Dialog built-ins and the queue of asynchronous dialogs.

#include "runner/object/dialog_builtins.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/game_data.h"
#include "runner/core/memory_manager.h"
#include "runner/core/text_utils.h"
#include "runner/debugger/debugger.h"
#include "runner/data/async_requests.h"
#include "runner/data/ds_tables.h"
#include "runner/graphics/display.h"
#include "runner/graphics/window_geometry.h"
#include "runner/input/input_state.h"
#include "runner/script/arg_readers.h"
#include "runner/script/math_builtins.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"

namespace {

class DialogRecord;
// Holds bare pointers in creation order. A record adds itself in its constructor and leaves in its
// destructor, so an answered dialog still occupies its place until the record is destroyed.
std::deque<DialogRecord*> g_Queue;  // oldest first

// Turns null into an empty text, since building a std::string from a null pointer is undefined.
// The limit counts bytes, not characters.
std::string Cut(const char* text)
{
    std::string s = text != nullptr ? text : "";
    if (s.size() > DrawnDialog::kMaxTextBytes) s.resize(DrawnDialog::kMaxTextBytes);
    return s;
}

// A modal dialog: out of full screen first, all input cleared after, so
// keys pressed in the dialog do not reach the game.
template <class Show>
auto Modal(Show show)
{
    GR_D3D_LeaveFullscreen();
    Debug_AddTag(DEBUG_TAG_SCRIPT, "Show modal dialog");
    // A connected debugger is served while the dialog holds the main thread.
    Debug_StartKeepAlive();
    // The answer is held in a local so that the keep-alive is stopped and the input cleared before
    // the caller sees it. Because of this, show must return a value; a callable returning void
    // would not compile.
    auto answer = show();
    Debug_StopKeepAlive();
    IO_Clear();
    return answer;
}

// The common shape of every dialog's outcome. Status 0 means refused or cancelled and 1 accepted,
// except for the login dialog, where an accepted status depends on the length of the user name.
struct Answer {
    int32_t status = 0;
    std::string result;
    std::string password;  // the login dialog's second text
};

// The platform call edits the text in place, so it starts from a copy of the default. A refusal
// gives an empty result, not the default; a caller that wants the default back, as F_GetInteger
// does, must put it there itself.
Answer AskInput(const std::string& caption, const std::string& prompt, const std::string& defaultText)
{
    std::string text = defaultText;
    if (Platform_AskText(caption, prompt, &text, false) == DialogResult::Accepted) return {1, text, {}};
    return {0, "", {}};
}

// Yes carries the text "1" so that DialogResultEvent, which converts the text to a number, reports
// value 1; No carries an empty text, which converts to 0.
Answer AskQuestion(const std::string& caption, const std::string& text)
{
    const bool yes = Platform_AskQuestion(caption, text) == DialogResult::Accepted;
    DebugConsole->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
    return yes ? Answer{1, "1", {}} : Answer{0, "", {}};
}

// Asks twice, name first. The || stops at the first refusal, so a refused name never leads to the
// password prompt, and a refusal at either step discards both texts. An accepted name "anna" gives
// status 5: four bytes plus one.
Answer AskLogin(const std::string& userName, const std::string& password)
{
    std::string user = userName;
    std::string pass = password;
    if (Platform_AskText("Login", "Username", &user, false) != DialogResult::Accepted ||
        Platform_AskText("Login", "Password", &pass, true) != DialogResult::Accepted) {
        return {0, "", ""};
    }
    // The status counts the user name's bytes plus one; an empty name is a refusal.
    return {user.empty() ? 0 : static_cast<int32_t>(user.size()) + 1, user, pass};
}

// Declared ahead because the constructor below hands it to the base class, while its body needs
// the complete DialogRecord and so must follow the class.
int32_t DialogResultEvent(HTTP_REQ_CONTEXT* record, void*, int32_t* mapIndex);

// One asynchronous dialog, built on the general request type, which supplies the id and state. Its
// life has three steps: the constructor queues it, the frame callback shows it once it is at the
// front, and DialogResultEvent turns the stored answer into a map for the game.
class DialogRecord : public HTTP_REQ_CONTEXT {
public:
    DialogRecord(int32_t kind, std::string caption, std::string first, std::string second)
        : HTTP_REQ_CONTEXT(nullptr, 0, DialogResultEvent, nullptr, nullptr, true),
          m_kind(kind),
          m_caption(std::move(caption)),
          m_first(std::move(first)),
          m_second(std::move(second))
    {
        // The callback receives a base pointer. The downcast holds because a DialogRecord installs
        // this lambda on itself.
        m_frameCallback = [](HTTP_REQ_CONTEXT* record) { static_cast<DialogRecord*>(record)->ShowWhenFirst(); };
        g_Queue.push_back(this);
    }
    // Removes the record wherever it stands, not just at the front, so no dangling pointer remains
    // if a waiting dialog is destroyed early. Destroying the front record is what lets the next
    // one be shown.
    ~DialogRecord() override { g_Queue.erase(std::remove(g_Queue.begin(), g_Queue.end(), this), g_Queue.end()); }

    // One dialog on screen at a time: the oldest in the queue.
    void ShowWhenFirst()
    {
        // The state test keeps an answered dialog from being shown again while it waits for
        // delivery. The empty test must come before front(), which is undefined on an empty deque.
        if (m_state == ASYNC_STATE_COMPLETE || g_Queue.empty() || g_Queue.front() != this) return;
        switch (m_kind) {
        case DIALOG_KIND_INPUT: m_answer = AskInput(m_caption, m_first, m_second); break;
        case DIALOG_KIND_QUESTION: m_answer = AskQuestion(m_caption, m_first); break;
        case DIALOG_KIND_MESSAGE:
            // A message has nothing to refuse, so the platform's answer is ignored and the status
            // is 1 however it was closed.
            Platform_ShowMessageDialog(m_caption, m_first);
            m_answer = {1, "OK", {}};
            break;
        default: m_answer = AskLogin(m_first, m_second); break;
        }
        // Set last, after m_answer is filled, because a complete record is one whose answer may be
        // read by DialogResultEvent.
        m_state = ASYNC_STATE_COMPLETE;
    }

    // Chooses both the dialog shown and the keys of the result map, so a new kind needs a case in
    // ShowWhenFirst and in DialogResultEvent; otherwise both treat it as a login.
    int32_t m_kind;
    // The meaning of the two texts depends on the kind: prompt and default for an input, user name
    // and password for a login, and the text alone in m_first for a question or message.
    std::string m_caption, m_first, m_second;
    // Stays at status 0 with empty texts until the dialog has been answered.
    Answer m_answer;
};

// Builds the map the dialog event hands to the game, stores its index through mapIndex and returns
// which event to raise. The downcast relies on this function being passed to the base only by
// DialogRecord's constructor. In each triple a null text marks a numeric entry; otherwise the text
// is the value.
int32_t DialogResultEvent(HTTP_REQ_CONTEXT* base, void*, int32_t* mapIndex)
{
    const auto* record = static_cast<DialogRecord*>(base);
    const Answer& a = record->m_answer;
    const double id = record->m_id;
    const double status = a.status;
    switch (record->m_kind) {
    case DIALOG_KIND_INPUT:
    case DIALOG_KIND_QUESTION: {
        // The answer is given both as text and as a number, so one map serves string and integer
        // requests. strtod reads the leading number: "12abc" gives 12, and "abc" or an empty text
        // gives 0.
        const DsMapTriple triples[] = {
            {"id", id, nullptr},
            {"result", 0, a.result.c_str()},
            {"value", std::strtod(a.result.c_str(), nullptr), nullptr},
            {"status", status, nullptr},
        };
        *mapIndex = DS_CreateMap(4, triples);
        break;
    }
    case DIALOG_KIND_MESSAGE: {
        // Only the id and status are passed on; the "OK" stored as the answer's text does not
        // reach the map.
        const DsMapTriple triples[] = {{"id", id, nullptr}, {"status", status, nullptr}};
        *mapIndex = DS_CreateMap(2, triples);
        break;
    }
    default: {
        // The login's two texts go under their own keys, and there is no "result" or "value" entry
        // as there is for the input and question kinds.
        const DsMapTriple triples[] = {
            {"id", id, nullptr},
            {"username", 0, a.result.c_str()},
            {"password", 0, a.password.c_str()},
            {"status", status, nullptr},
        };
        *mapIndex = DS_CreateMap(4, triples);
        break;
    }
    }
    return ASYNC_EVENT_DIALOG;
}

// Shared end of the four InputQuery functions. Full screen is left here, when the dialog is
// queued, because ShowWhenFirst calls the platform dialogs without going through Modal. The two
// texts are cut to the size limit, the caption is not. The record is not deleted here: it has to
// outlive this call to be shown and delivered later.
int32_t Queue(int32_t kind, std::string caption, const char* first, const char* second)
{
    GR_D3D_LeaveFullscreen();
    auto* record = new DialogRecord(kind, std::move(caption), Cut(first), Cut(second));
    return record->m_id;
}

// A value's printed form; as dialog text, with '#' line breaks.
std::string ValueText(const RValue* value, bool hashBreaks)
{
    // The returned buffer belongs to this function, which must give it back with
    // MemoryManager_Free once the text has been copied out.
    char* text = RValue_ToText(value);
    if (text == nullptr) return "";
    // Works on the buffer in place, so it has to run before the copy is taken.
    if (hashBreaks) String_HashToNewline(text, GameData_Get().runtimeVersion2);
    std::string copy = text;
    // Done whether or not '#' is converted, so carriage returns in a default text become line
    // feeds too.
    std::replace(copy.begin(), copy.end(), '\r', '\n');
    MemoryManager_Free(text);
    return copy;
}

// For prompts and messages. Default answers skip this conversion, so a '#' in them stays a plain
// character the player can edit.
std::string DialogText(const RValue* value) { return ValueText(value, true); }

// Copies the text while the ArgText holder is still alive, so the result does not depend on the
// argument afterwards. A null text becomes an empty one.
std::string ArgString(RValue* args, int i)
{
    ArgText text = Code_GetArgString(args, i);
    return text.get() != nullptr ? text.get() : "";
}

// Releases whatever the result held before the number is written over it.
void SetReal(RValue& result, double value)
{
    RValue_Release(&result);
    RValue_SetReal(&result, value);
}

void SetText(RValue& result, const std::string& text)
{
    RValue_Release(&result);
    RValue_SetString(&result, text.c_str());
}

// The text is converted before Modal starts, so only the dialog itself runs between leaving full
// screen and clearing the input. The script's result is left untouched.
void F_ShowMessage(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = DialogText(&args[0]);
    Modal([&] { return Platform_ShowMessageDialog(Dialog_Caption(), text); });
}

// Holds the game until answered and returns 1 for Yes and 0 for anything else.
void F_ShowQuestion(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = DialogText(&args[0]);
    const Answer answer = Modal([&] { return AskQuestion(Dialog_Caption(), text); });
    SetReal(result, answer.status);
}

// Returns the request id, not an answer. The temporary strings live until the whole statement
// ends, and Queue copies them into the record before then, so passing their c_str() pointers is
// sound.
void F_ShowMessageAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, InputQuery_MessageAsync(Dialog_Caption().c_str(), DialogText(&args[0]).c_str()));
}

// Also returns only an id; Yes or No arrives later as status 1 or 0 in the dialog event's map.
void F_ShowQuestionAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, InputQuery_QuestionAsync(Dialog_Caption().c_str(), DialogText(&args[0]).c_str()));
}

// When cancelled, the script gets an empty text rather than the default, unlike get_integer.
void F_GetString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string prompt = DialogText(&args[0]);
    const std::string defaultText = ArgString(args, 1);
    SetText(result, Modal([&] { return AskInput(Dialog_Caption(), prompt, defaultText); }).result);
}

// The number is read from the start of the text: "42 apples" gives 42. Status, not the text,
// decides whether the default is used, so accepting an emptied field gives 0, while cancelling
// with the default "7" gives 7.
void F_GetInteger(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string prompt = DialogText(&args[0]);
    const std::string defaultText = ValueText(&args[1], false);
    const Answer answer = Modal([&] { return AskInput(Dialog_Caption(), prompt, defaultText); });
    // Cancelled, the default stands, so the game never reads an unset value.
    SetReal(result, std::strtod((answer.status == 1 ? answer.result : defaultText).c_str(), nullptr));
}

// Serves get_string_async and get_integer_async alike, since the result map carries the answer
// both as text and as a number.
void F_GetStringAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string prompt = DialogText(&args[0]);
    const std::string defaultText = ValueText(&args[1], false);
    SetReal(result, InputQuery_GetStringAsync(Dialog_Caption().c_str(), prompt.c_str(), defaultText.c_str()));
}

// The arguments prefill the two prompts, so they are read as plain strings without '#' line
// breaks.
void F_GetLoginAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, InputQuery_LoginAsync(ArgString(args, 0).c_str(), ArgString(args, 1).c_str()));
}

// Does not go through Modal: the text is handed to Runtime_Error, together with the script's
// second argument as its flag.
void F_ShowError(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = DialogText(&args[0]);
    Runtime_Error(text.c_str(), Code_GetArgBool(args, 1));
}

// A file dialog: the typed path (joined to the folder when relative) is
// added to the outside paths the game may then use; "" when cancelled.
void FileDialog(RValue& result, bool save, const std::string& filter, const std::string& name, const std::string& folder,
                const std::string& title)
{
    // An empty optional means cancelled; in that case no path is listed and the script receives an
    // empty text. Saving lists the path for writing and opening lists it for reading, so a choice
    // in one dialog does not add it to the other list.
    const std::optional<std::string> chosen = Modal(
        [&] { return save ? FileDialog_Save(filter, name, folder, title) : FileDialog_Open(filter, name, folder, title); });
    // The player chose it: the game may read (or write) there from now on.
    if (chosen) LoadSave_AddListedPath(save ? LoadSaveList::Writing : LoadSaveList::Reading, chosen->c_str(), false);
    SetText(result, chosen.value_or(""));
}

// The number after each function is its argument count. The functions index args without checking
// argc, so it must not be lower than the highest index read plus one.
constexpr FunctionRegistration kDialogBuiltins[] = {
    {"show_message", F_ShowMessage, 1, 0},
    {"show_question", F_ShowQuestion, 1, 0},
    {"show_message_async", F_ShowMessageAsync, 1, 0},
    {"show_question_async", F_ShowQuestionAsync, 1, 0},
    {"get_string", F_GetString, 2, 0},
    {"get_integer", F_GetInteger, 2, 0},
    {"get_string_async", F_GetStringAsync, 2, 0},
    {"get_integer_async", F_GetStringAsync, 2, 0},
    {"get_login_async", F_GetLoginAsync, 2, 0},
    {"show_error", F_ShowError, 2, 0},
};

// Built-ins of older versions, accepted without effect: some note on the
// debug console that they are not supported, some answer a fixed value,
// and those that used to show something clear the input as a dialog would.
enum class LegacyResult { None, Zero, One, Empty };

// Each combination of note, result and clearing makes its own function with the ordinary built-in
// signature, so the table below can hold them without a separate body for each name. The script's
// arguments are never read.
template <const char* Note, LegacyResult Result, bool ClearsInput>
void F_Legacy(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The note is passed as data to "%s", so a percent sign in it would not be taken as a format.
    // An empty note prints nothing.
    if (Note[0] != '\0') DebugConsole->Output("%s", Note);
    switch (Result) {
    // Leaves the result as the caller prepared it.
    case LegacyResult::None: break;
    case LegacyResult::Zero: RValue_SetReal(&result, 0.0); break;
    case LegacyResult::One: RValue_SetReal(&result, 1.0); break;
    case LegacyResult::Empty: SetText(result, ""); break;
    }
    if (ClearsInput) IO_Clear();
}

constexpr char kSilent[] = "";
// These notes are named arrays because a string literal cannot be a template argument, while an
// array with static storage can.
constexpr char kShowInfo[] = "show_info(str) not supported\n";
constexpr char kLoadInfo[] = "load_info(str) not supported\n";
constexpr char kShowMessageExt[] = "show_message_ext(str,but1,but2,but3) not impleneted\n";
constexpr char kMessageBackground[] = "message_background(back) not impleneted\n";
constexpr char kMessageButton[] = "message_button(spr) not impleneted\n";
constexpr char kMessageTextFont[] = "message_text_font(name,size,color,style) not impleneted\n";
constexpr char kMessageButtonFont[] = "message_button_font(name,size,color,style) not impleneted\n";
constexpr char kMessageInputFont[] = "message_input_font(name,size,color,style) not impleneted\n";
constexpr char kMessageAlpha[] = "message_alpha(alpha) not impleneted\n";
constexpr char kMessageMouseColor[] = "message_mouse_color(col) not impleneted\n";
constexpr char kMessageInputColor[] = "message_input_color(col) not impleneted\n";
constexpr char kMessagePosition[] = "message_position(x,y) not impleneted\n";
constexpr char kMessageSize[] = "message_size(w,h)not impleneted\n";
constexpr char kMessageCaption[] = "message_caption(show,str) not impleneted\n";
constexpr char kShowMenu[] = "show_menu(str,default) not implemented.\n";
constexpr char kShowMenuPos[] = "show_menu_pos(X,Y,str,default) not implemented.\n";
constexpr char kGetColor[] = "get_color(def) is not implemented\n";
constexpr char kGetDirectory[] = "get_directory(dname) not implemented.\n";
constexpr char kGetDirectoryAlt[] = "get_directory_alt(capt,root) not implemented.\n";

// Despite the name nothing is kept: the call leaves the result alone and does not clear the input.
constexpr TRoutine kStores = F_Legacy<kSilent, LegacyResult::None, false>;
// Differs from kStores only in clearing the input.
constexpr TRoutine kShowsNothing = F_Legacy<kSilent, LegacyResult::None, true>;

// Calls that would have asked the player something answer with a neutral value: 0 for the menus
// and the colour, 1 for show_message_ext, and an empty text for the directories, the same as a
// cancelled file dialog. A row using kStores, such as gpio_get, sets no result.
constexpr FunctionRegistration kLegacyDialogBuiltins[] = {
    {"splash_set_caption", kStores, 1, 1},
    {"splash_set_fullscreen", kStores, 1, 1},
    {"splash_set_border", kStores, 1, 1},
    {"splash_set_size", kStores, -1, 1},
    {"splash_set_adapt", kStores, 1, 1},
    {"splash_set_top", kStores, 1, 1},
    {"splash_set_color", kStores, 1, 1},
    {"splash_set_main", kStores, 1, 1},
    {"splash_set_scale", kStores, -1, 1},
    {"splash_set_cursor", kStores, 1, 1},
    {"splash_set_interrupt", kStores, 1, 1},
    {"splash_set_stop_key", kStores, 1, 1},
    {"splash_set_stop_mouse", kStores, 1, 1},
    {"splash_show_video", kShowsNothing, -1, 1},
    {"splash_show_image", kShowsNothing, -1, 1},
    {"splash_show_text", kShowsNothing, -1, 1},
    {"show_image", kShowsNothing, -1, 1},
    {"show_video", kShowsNothing, -1, 1},
    {"show_text", kShowsNothing, -1, 1},
    {"show_info", F_Legacy<kShowInfo, LegacyResult::None, true>, -1, 0},
    {"load_info", F_Legacy<kLoadInfo, LegacyResult::Zero, false>, 1, 0},
    {"show_message_ext", F_Legacy<kShowMessageExt, LegacyResult::One, true>, 4, 0},
    {"message_background", F_Legacy<kMessageBackground, LegacyResult::None, false>, 1, 0},
    {"message_button", F_Legacy<kMessageButton, LegacyResult::None, false>, 1, 0},
    {"message_text_font", F_Legacy<kMessageTextFont, LegacyResult::None, false>, 4, 0},
    {"message_button_font", F_Legacy<kMessageButtonFont, LegacyResult::None, false>, 4, 0},
    {"message_input_font", F_Legacy<kMessageInputFont, LegacyResult::None, false>, 4, 0},
    {"message_alpha", F_Legacy<kMessageAlpha, LegacyResult::None, false>, 1, 0},
    {"message_mouse_color", F_Legacy<kMessageMouseColor, LegacyResult::None, false>, 1, 0},
    {"message_input_color", F_Legacy<kMessageInputColor, LegacyResult::None, false>, 1, 0},
    {"message_position", F_Legacy<kMessagePosition, LegacyResult::None, false>, 2, 0},
    {"message_size", F_Legacy<kMessageSize, LegacyResult::None, false>, 2, 0},
    {"message_caption", F_Legacy<kMessageCaption, LegacyResult::None, false>, 2, 0},
    {"show_menu", F_Legacy<kShowMenu, LegacyResult::Zero, true>, 2, 0},
    {"show_menu_pos", F_Legacy<kShowMenuPos, LegacyResult::Zero, true>, 4, 0},
    {"get_color", F_Legacy<kGetColor, LegacyResult::Zero, true>, 1, 0},
    {"get_directory", F_Legacy<kGetDirectory, LegacyResult::Empty, true>, 1, 0},
    {"get_directory_alt", F_Legacy<kGetDirectoryAlt, LegacyResult::Empty, true>, 2, 0},
    {"device_mouse_dbclick_enable", kStores, 0, 0},
    {"browser_input_capture", kStores, -1, 0},
    {"gpio_set", kStores, -1, 0},
    {"gpio_clear", kStores, -1, 0},
    {"gpio_get", kStores, -1, 0},
    {"gpio_set_mode", kStores, -1, 0},
};

}  // namespace

// The caption is checked for null here because it becomes a std::string at once; a null prompt or
// default is handled by Cut.
int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText)
{
    return Queue(DIALOG_KIND_INPUT, caption != nullptr ? caption : "", prompt, defaultText);
}

// A question has no second text; the null becomes an empty string in Cut.
int32_t InputQuery_QuestionAsync(const char* caption, const char* text)
{
    return Queue(DIALOG_KIND_QUESTION, caption != nullptr ? caption : "", text, nullptr);
}

int32_t InputQuery_MessageAsync(const char* caption, const char* text)
{
    return Queue(DIALOG_KIND_MESSAGE, caption != nullptr ? caption : "", text, nullptr);
}

// The texts given are the starting contents of the two prompts. AskLogin supplies the titles the
// player sees.
int32_t InputQuery_LoginAsync(const char* userName, const char* password)
{
    return Queue(DIALOG_KIND_LOGIN, "Login", userName, password);
}

// Counts the dialog on screen and any answered one whose record still exists, as well as those
// waiting.
int32_t InputQuery_QueuedCount() { return static_cast<int32_t>(g_Queue.size()); }

// Looked up afresh at each call. A queued dialog therefore keeps the title that applied when it
// was queued, even if the window caption changes before it is shown.
std::string Dialog_Caption()
{
    const std::string& caption = GR_Window_GetCaption();
    if (!caption.empty()) return caption;
    const std::string& name = GameData_Get().header.displayName;
    return name.empty() ? "Made with Corvane" : name;
}

// The short form leaves folder and title empty; the player's choice becomes readable for the game
// through FileDialog.
void F_GetOpenFilename(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FileDialog(result, false, ArgString(args, 0), ArgString(args, 1), "", "");
}

void F_GetOpenFilenameExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FileDialog(result, false, ArgString(args, 0), ArgString(args, 1), ArgString(args, 2), ArgString(args, 3));
}

// The chosen path is listed for writing, not for reading.
void F_GetSaveFilename(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FileDialog(result, true, ArgString(args, 0), ArgString(args, 1), "", "");
}

void F_GetSaveFilenameExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FileDialog(result, true, ArgString(args, 0), ArgString(args, 1), ArgString(args, 2), ArgString(args, 3));
}

// The file dialog functions are not in these two tables; the header declares them for registration
// elsewhere.
void Dialog_RegisterFunctions()
{
    FunctionTable_AddAll(kDialogBuiltins);
    FunctionTable_AddAll(kLegacyDialogBuiltins);
}
