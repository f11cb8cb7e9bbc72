// The Steam layer in the runner executable. Each test installs a copy of the
// runner in a folder of its own, with or without a Steam client library beside
// it (our stand-in, fake_client/), plays a bytecode game on it and reads the
// game's log, the runner's debug log, the stand-in's record of the calls it
// was given (its standard error) and the "steam_appid.txt" written beside
// the executable.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"

namespace {

namespace fs = std::filesystem;
using S = Script;
using Code = BytecodeGame::Code;

// Complete and Incomplete each pick one prebuilt library to copy beside the runner, while None
// copies nothing, so the loader has nothing to find there.
enum class Client { None, Complete, Incomplete };

// Holds copies of the texts rather than open files or paths to read later, because the install
// folder object ends its life when PlayWithClient returns. The folder string is there to be
// compared with paths in the log.
struct SteamRun {
    RunResult run;
    std::string debug;           // the debug console's lines
    // Kept apart from the text because ReadText gives the same empty string for a missing file and
    // for an empty one.
    bool appIdWritten = false;   // "steam_appid.txt" beside the executable
    std::string appIdText;
    std::string folder;          // where the runner was installed
};

// Never reports failure: a file that cannot be opened reads as empty text, so a missing debug log
// shows up as failed line searches. Binary mode keeps line ends as they were written, which lets a
// test prove that a file has none.
std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Plays the game on a copy of the runner installed beside the client.
SteamRun PlayWithClient(std::vector<uint8_t> container, Client client,
                        std::vector<std::pair<std::string, std::string>> environment = {},
                        std::vector<std::pair<std::string, std::string>> gameFiles = {})
{
    // A fresh folder for each run keeps one test's "steam_appid.txt" or client library from being
    // found by another. The folder has to live until the last read below.
    TempFolder install("zb_steam_install");
    const fs::path runner = install.Path() / "runner";
    fs::copy_file(ZB_STEAM_RUNNER, runner);
    // Either library gets the same file name in the folder, so the runner meets them in the same
    // way and only their contents differ.
    if (client != Client::None) {
        fs::copy_file(client == Client::Complete ? ZB_FAKE_STEAM_COMPLETE : ZB_FAKE_STEAM_INCOMPLETE,
                      install.Path() / "libsteam_api.so");
    }
    RunOptions options;
    // Runs the copy and not the built runner itself, since the client library and the app id file
    // are looked for beside the executable that was started.
    options.executable = runner.string();
    // The debug log goes into the install folder under a full path, the same one that is read back
    // after the run.
    options.arguments = {"-debugoutput", (install.Path() / "debug.txt").string()};
    options.environment = std::move(environment);
    options.files = std::move(gameFiles);
    SteamRun result;
    // Has to come before the reads below: they would quietly give empty texts if the runner had
    // not yet written its files.
    result.run = RunRunner(container, options);
    result.debug = ReadText(install.Path() / "debug.txt");
    result.appIdWritten = fs::exists(install.Path() / "steam_appid.txt");
    result.appIdText = ReadText(install.Path() / "steam_appid.txt");
    result.folder = install.Path().string();
    return result;
}

// Used as the message of failed expectations, so that the game's side and the runner's debug log
// are seen together.
std::string Describe(const SteamRun& steam)
{
    return steam.run.Describe() + "\n--- debug ---\n" + steam.debug;
}

// Expects each whole line in text, in this order.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& lines, const std::string& context)
{
    // The start of the part not yet matched. FindLine answers an offset within the cut-off rest,
    // hence the addition below. Moving past each match means a line listed twice must occur twice,
    // as "Steam_Init" must in the refused start. After a missing line the position stays, so the
    // later lines are still checked and reported.
    size_t from = 0;
    for (const std::string& line : lines) {
        const size_t at = FindLine(text.substr(from), line);
        EXPECT_NE(at, std::string::npos) << "missing \"" << line << "\" (in this order)\n" << context;
        if (at != std::string::npos) from += at + line.size();
    }
}

// How many whole lines of text equal line.
size_t Count(const std::string& text, const std::string& line)
{
    // Compares whole lines for equality, so a call logged with a longer argument list is not
    // counted, and a last line without a line end still is.
    std::istringstream lines(text);
    size_t n = 0;
    for (std::string each; std::getline(lines, each);) n += each == line ? 1 : 0;
    return n;
}

// The number printed on the line after label.
std::string After(const std::string& text, const std::string& label)
{
    // For "download id:\n7\nnext" the label is at 0 and its line end at 12, so the number starts
    // at 13 and runs to the line end at 14, giving "7". Without a label the answer is "?", which
    // then turns up in the failing comparison. The result stays text because it is only joined
    // into expected output.
    const size_t at = FindLine(text, label);
    if (at == std::string::npos) return "?";
    const size_t start = text.find('\n', at) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// Prints "label<kind> <value>" for the value a call leaves on the stack.
void PrintKindAndValue(Code& code, const std::string& label)
{
    // The call leaves one value but two prints need it, and typeof uses up its argument. Storing
    // it in a global first lets it be pushed twice.
    code.PopVar(kGlobal, "answer");
    code.PushVar(kGlobal, "answer").Call("typeof", 1);
    PrintLabelled(code, label + " kind ");
    code.PushVar(kGlobal, "answer");
    PrintLabelled(code, label + " = ");
}

// A game of one object with the given events, app id 480 unless told.
std::vector<uint8_t> OneObjectGame(BytecodeGame& game, const std::vector<BytecodeGame::EventCode>& events,
                                   uint32_t appId = 480)
{
    // The app id belongs to the game's header, so it has to be set before Build turns the game
    // into bytes. An id of 0 stands for a game without one.
    game.Header().steamAppId = appId;
    // The event entries refer to code by index, so the caller must have added that code to this
    // same game already. The instance in the only room is what makes the events run.
    const int object = game.AddObject("oSteam", events);
    game.AddInstance(game.AddRoom("rm_start"), object);
    return game.Build();
}

// ---- Steam off ----------------------------------------------------------------------

// Every steam_* built-in with the answer it gives while the layer is not up:
// the typeof of the answer and its text ("undefined" where the result is left
// as the caller prepared it).
struct OffAnswer {
    const char* name;
    // How many placeholder texts are pushed before the call. They are texts even for built-ins
    // that would take numbers.
    int argumentCount;
    // Checked apart from the text because different types print alike: steam_get_user_steam_id and
    // steam_get_app_id both print -1, but the first is an int64 and the second a number.
    const char* kind;
    const char* value;
};

// The answers follow no single rule, so a built-in's row cannot be guessed from its neighbours:
// steam_activate_overlay gives -1 while steam_activate_overlay_browser gives 0.
constexpr OffAnswer kOffAnswers[] = {
    {"steam_activate_overlay", 1, "number", "-1"},
    {"steam_is_overlay_enabled", 0, "number", "-1"},
    {"steam_is_overlay_activated", 0, "number", "-1"},
    {"steam_get_persona_name", 0, "string", ""},
    {"steam_initialised", 0, "number", "0"},
    {"steam_is_cloud_enabled_for_app", 0, "number", "-1"},
    {"steam_is_cloud_enabled_for_account", 0, "number", "-1"},
    {"steam_file_persisted", 1, "number", "-1"},
    {"steam_get_quota_total", 0, "number", "-1"},
    {"steam_get_quota_free", 0, "number", "-1"},
    {"steam_file_write", 3, "number", "-1"},
    {"steam_file_write_file", 2, "number", "-1"},
    {"steam_file_read", 1, "string", ""},
    {"steam_file_delete", 1, "number", "-1"},
    {"steam_file_exists", 1, "number", "-1"},
    {"steam_file_size", 1, "number", "-1"},
    {"steam_file_share", 1, "number", "-1"},
    {"steam_publish_workshop_file", 4, "number", "-1"},
    {"steam_is_screenshot_requested", 0, "number", "-1"},
    {"steam_send_screenshot", 3, "number", "-1"},
    {"steam_is_user_logged_on", 0, "number", "-1"},
    {"steam_get_user_steam_id", 0, "int64", "-1"},
    {"steam_current_game_language", 1, "string", ""},
    {"steam_available_languages", 1, "string", ""},
    {"steam_activate_overlay_browser", 1, "number", "0"},
    {"steam_activate_overlay_user", 2, "number", "0"},
    {"steam_activate_overlay_store", 1, "number", "0"},
    {"steam_get_user_persona_name", 1, "number", "0"},
    {"steam_set_achievement", 1, "number", "-1"},
    {"steam_get_achievement", 1, "number", "-1"},
    {"steam_clear_achievement", 1, "number", "-1"},
    {"steam_set_stat_int", 2, "number", "-1"},
    {"steam_set_stat_float", 2, "number", "-1"},
    {"steam_set_stat_avg_rate", 3, "number", "-1"},
    {"steam_get_stat_int", 1, "number", "-1"},
    {"steam_get_stat_float", 1, "number", "-1"},
    {"steam_get_stat_avg_rate", 1, "number", "-1"},
    // Left as the call prepared it: the interpreter's calls start from 0.
    {"steam_reset_all_stats", 0, "number", "0"},
    {"steam_reset_all_stats_achievements", 0, "number", "0"},
    {"steam_stats_ready", 0, "number", "-1"},
    {"steam_create_leaderboard", 3, "number", "-1"},
    {"steam_upload_score", 2, "number", "-1"},
    {"steam_download_scores_around_user", 3, "number", "-1"},
    {"steam_download_scores", 3, "number", "-1"},
    {"steam_download_friends_scores", 1, "number", "-1"},
    {"steam_upload_score_buffer", 3, "number", "-1"},
    {"steam_upload_score_ext", 3, "number", "-1"},
    {"steam_upload_score_buffer_ext", 4, "number", "-1"},
    {"steam_get_app_id", 0, "number", "-1"},
    {"steam_get_user_account_id", 0, "number", "-1"},
    {"steam_ugc_download", 2, "number", "-1"},
    {"steam_ugc_create_item", 2, "number", "-1"},
    {"steam_ugc_start_item_update", 2, "number", "0"},
    {"steam_ugc_set_item_title", 2, "number", "-1"},
    {"steam_ugc_set_item_description", 2, "number", "-1"},
    {"steam_ugc_set_item_visibility", 2, "number", "-1"},
    {"steam_ugc_set_item_tags", 2, "number", "-1"},
    {"steam_ugc_set_item_content", 2, "number", "-1"},
    {"steam_ugc_set_item_preview", 2, "number", "-1"},
    {"steam_ugc_submit_item_update", 2, "number", "-1"},
    {"steam_ugc_get_item_update_progress", 2, "number", "-1"},
    {"steam_ugc_subscribe_item", 1, "number", "-1"},
    {"steam_ugc_unsubscribe_item", 1, "number", "-1"},
    {"steam_ugc_num_subscribed_items", 0, "number", "-1"},
    {"steam_ugc_get_subscribed_items", 1, "number", "-1"},
    {"steam_ugc_get_item_install_info", 2, "number", "-1"},
    {"steam_ugc_get_item_update_info", 2, "number", "-1"},
    {"steam_ugc_request_item_details", 2, "number", "-1"},
    {"steam_ugc_create_query_user", 4, "int64", "-1"},
    {"steam_ugc_create_query_user_ex", 7, "int64", "-1"},
    {"steam_ugc_create_query_all", 3, "int64", "-1"},
    {"steam_ugc_create_query_all_ex", 5, "int64", "-1"},
    {"steam_ugc_query_set_cloud_filename_filter", 2, "number", "-1"},
    {"steam_ugc_query_set_match_any_tag", 2, "number", "-1"},
    {"steam_ugc_query_set_search_text", 2, "number", "-1"},
    {"steam_ugc_query_set_ranked_by_trend_days", 2, "number", "-1"},
    {"steam_ugc_query_add_required_tag", 2, "number", "-1"},
    {"steam_ugc_query_add_excluded_tag", 2, "number", "-1"},
    {"steam_ugc_query_set_return_long_description", 2, "number", "-1"},
    {"steam_ugc_query_set_return_total_only", 2, "number", "-1"},
    {"steam_ugc_query_set_allow_cached_response", 2, "number", "-1"},
    {"steam_ugc_send_query", 1, "number", "-1"},
};

// Stops the build when a row is lost or added by accident. Whoever adds a built-in to the table
// has to raise this number with it.
static_assert(std::size(kOffAnswers) == 82);

// One create event makes all 82 calls and prints two labelled lines for each, 164 in all. The
// labels carry the built-in's name, so the checks can look for whole lines without relying on
// their order, and one wrong answer does not hide the others.
TEST(SteamRunner, WithoutAClientLibraryEveryBuiltInGivesItsOffAnswerAfterTheFourLogLines)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oSteam_Create_0");
    for (const OffAnswer& entry : kOffAnswers) {
        // Arguments the built-ins must not read: a file name that would be a
        // cloud file if it were.
        for (int i = 0; i < entry.argumentCount; ++i) create.PushText("off.txt");
        create.Call(entry.name, static_cast<uint16_t>(entry.argumentCount));
        PrintKindAndValue(create, entry.name);
    }
    // Ends the run from inside the game; it must be the last call so that the whole table has been
    // printed by then.
    create.CallAndDrop("game_end", 0);
    const SteamRun steam = PlayWithClient(OneObjectGame(game, {{ev_create, 0, create.Index()}}), Client::None);
    // An assertion and not an expectation: if the runner did not exit by itself, its exit code and
    // logs say nothing useful, so the test stops here.
    ASSERT_TRUE(steam.run.Exited()) << Describe(steam);
    EXPECT_EQ(steam.run.ExitCode(), 0) << Describe(steam);
    for (const OffAnswer& entry : kOffAnswers) {
        const std::string name = entry.name;
        EXPECT_NE(FindLine(steam.run.log, name + " kind " + entry.kind), std::string::npos)
            << name << " answers a " << entry.kind << " while Steam is off\n" << steam.run.log;
        EXPECT_NE(FindLine(steam.run.log, name + " = " + entry.value), std::string::npos)
            << name << " answers \"" << entry.value << "\" while Steam is off\n" << steam.run.log;
    }
    // The log names steam_api.dll although the helper installs the library as libsteam_api.so. The
    // texts are compared literally, so that name is part of what must stay the same.
    ExpectInOrder(steam.debug,
                  {"Steam_Init", "ERROR: Failed to load steam_api.dll error 2",
                   "Failed LoadSteamLib() call: Error loading steam_api.dll",
                   "SteamInit failed: Error loading steam_api.dll"},
                  Describe(steam));
    // This line is logged when the client's start function is about to be tried. Its absence shows
    // that the layer gave up at loading.
    EXPECT_EQ(FindLine(steam.debug, "Steam - SteamAPI_InitSafe"), std::string::npos) << steam.debug;
    EXPECT_TRUE(steam.appIdWritten) << "the app id file is written before the library is looked for";
    EXPECT_EQ(steam.appIdText, "480") << "the app id's digits alone, no line end";
}

// The complete client is installed on purpose: with a working library at hand, the silence can
// only come from the app id of 0.
TEST(SteamRunner, AGameWithoutAnAppIdLeavesSteamAloneSilently)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oSteam_Create_0");
    S(create).Print("steam_initialised", {});
    create.CallAndDrop("game_end", 0);
    const SteamRun steam =
        PlayWithClient(OneObjectGame(game, {{ev_create, 0, create.Index()}}, 0), Client::Complete);
    ASSERT_TRUE(steam.run.Exited()) << Describe(steam);
    EXPECT_NE(FindLine(steam.run.log, "0"), std::string::npos) << steam.run.log;
    // Searches for parts of lines and not whole ones, so a mention inside a longer message is
    // caught too. "Steam_Init" and "SteamInit" are both needed because neither contains the other.
    for (const char* text : {"Steam_Init", "SteamInit", "steam_api"}) {
        EXPECT_EQ(steam.debug.find(text), std::string::npos) << "nothing about Steam is logged\n" << steam.debug;
    }
    // With an app id the path of "steam_appid.txt" is logged under this word ahead of
    // "Steam_Init", so it needs a check of its own.
    EXPECT_EQ(steam.debug.find("steamfile"), std::string::npos) << steam.debug;
    EXPECT_FALSE(steam.appIdWritten);
    EXPECT_EQ(steam.run.err.find("fake_steam:"), std::string::npos) << "the client is never loaded\n" << steam.run.err;
}

// ---- Start-up failures ------------------------------------------------------------------

struct FailedStart {
    // Only names the case in the trace of a failed expectation.
    const char* what;
    Client client;
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::string> lines;
};

// The two cases fail at different depths. The first stops while the entry points are looked up, so
// no start is logged; the second finds them all and is refused by the start call itself. To the
// game they must look the same: 0 from steam_initialised and -1 from the achievement call.
TEST(SteamRunner, AStartThatFailsLogsItsReasonAndLeavesEveryBuiltInOff)
{
    const FailedStart cases[] = {
        {"a client lacking an entry point",
         Client::Incomplete,
         {},
         {"Steam_Init", "ERROR: Failed to find function SteamAPI_RegisterCallResult error 2",
          "Failed LoadSteamLib() call: Failed to find steam api functions",
          "SteamInit failed: Failed to find steam api functions"}},
        {"a client that refuses the start",
         Client::Complete,
         {{"FAKE_STEAM_INIT", "0"}},
         {"Steam_Init", "Steam - SteamAPI_InitSafe", "SteamAPI_InitSafe() failed", "Steam_Init",
          "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)"}},
    };
    for (const FailedStart& c : cases) {
        SCOPED_TRACE(c.what);
        BytecodeGame game;
        Code& create = game.AddCode("gml_Object_oSteam_Create_0");
        S(create).Print("steam_initialised", {});
        // The answer tells the states apart: -1 means the layer is off, while a layer that is up
        // but still waits for its statistics answers 0.
        S(create).Print("steam_set_achievement", {S::T("ACH_WIN")});
        create.CallAndDrop("game_end", 0);
        const SteamRun steam =
            PlayWithClient(OneObjectGame(game, {{ev_create, 0, create.Index()}}), c.client, c.environment);
        ASSERT_TRUE(steam.run.Exited()) << Describe(steam);
        EXPECT_EQ(steam.run.ExitCode(), 0) << Describe(steam);
        ExpectInOrder(steam.run.log, {"0", "-1"}, Describe(steam));
        ExpectInOrder(steam.debug, c.lines, Describe(steam));
        EXPECT_EQ(steam.run.err.find("SetAchievement"), std::string::npos) << steam.run.err;
        EXPECT_EQ(steam.debug.find("Steam_Shutdown"), std::string::npos) << "a layer that never came up is not shut down";
    }
}

// ---- Steam up ------------------------------------------------------------------------------

// The step event counts frames; code for frame n runs once.
struct Frames {
    // Both members are references, so the game has to outlive this object. The constructor adds
    // the step code to the game, and the caller hangs it on the object with step.Index().
    BytecodeGame& game;
    Code& step;
    explicit Frames(BytecodeGame& g) : game(g), step(g.AddCode("gml_Object_oSteam_Step_0"))
    {
        // Emitted before any frame's block, so the count is already raised when the blocks compare
        // it. The create event must have set it to 0: the first step then makes it 1, and At(1) is
        // the earliest block that can run.
        step.PushVar(kGlobal, "frame").PushInt(1).Add().PopVar(kGlobal, "frame");
    }
    template <typename Body>
    void At(int frame, Body body)
    {
        // The comparison jumps over the body when the frame is another one, to a label that gets
        // its place only after the body is written. Both ways meet there, so the body must leave
        // nothing behind on the stack.
        const BytecodeBuilder::Label skip = step.Asm().NewLabel();
        step.PushVar(kGlobal, "frame").PushInt(frame).Compare(kEqual);
        step.Asm().Branch(OP_BF, skip);
        body(step);
        step.Asm().Bind(skip);
    }
};

// The create event calls too early, frame 1 makes all the real changes, and the end waits for
// frame 3 so that a service can store them. Frame 1 changes four things with success: the
// achievement set and later cleared, and two statistics. They must still lead to a single store.
TEST(SteamRunner, AchievementsAndStatisticsWorkOnceTheClientHasSentThemAndAreStoredByTheNextService)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oSteam_Create_0");
    create.PushInt(0).PopVar(kGlobal, "frame");
    // Before the first service the user's statistics have not arrived.
    S(create).Print("steam_initialised", {});
    create.Print("early:");
    S(create).Print("steam_set_achievement", {S::T("ACH_WIN")});
    S(create).Print("steam_stats_ready", {});
    Frames frames(game);
    // The body runs while the game is being built and only emits bytecode. The order of its prints
    // is the order of the lines that the expectations below spell out.
    frames.At(1, [](Code& c) {
        Script s(c);
        c.Print("ready:");
        s.Print("steam_stats_ready", {});
        s.Print("steam_get_achievement", {S::T("ACH_WIN")});
        s.Print("steam_set_achievement", {S::T("ACH_WIN")});
        // Reads the change back within the same step. The store is logged later than this step's
        // failed file read, so the new value is visible before it has been stored.
        s.Print("steam_get_achievement", {S::T("ACH_WIN")});
        s.Print("steam_get_achievement", {S::T("NO_SUCH_ACHIEVEMENT")});
        s.Print("steam_set_achievement", {S::T("NO_SUCH_ACHIEVEMENT")});
        s.Print("steam_set_stat_int", {S::T("kills"), S::R(7)});
        s.Print("steam_get_stat_int", {S::T("kills")});
        s.Print("steam_set_stat_float", {S::T("time"), S::R(2.5)});
        s.Print("steam_get_stat_float", {S::T("time")});
        s.Print("steam_clear_achievement", {S::T("ACH_WIN")});
        s.Print("steam_get_achievement", {S::T("ACH_WIN")});
        c.Print("cloud:");
        // The length given is exactly that of the text, so five bytes go out and no terminating
        // zero is added.
        s.Print("steam_file_write", {S::T("save.txt"), S::T("hello"), S::R(5)});
        s.Print("steam_file_exists", {S::T("save.txt")});
        s.Print("steam_file_size", {S::T("save.txt")});
        s.Print("steam_file_read", {S::T("save.txt")});
        // Past the text given, the write stops at its terminating zero.
        s.Print("steam_file_write", {S::T("long.txt"), S::T("ab"), S::R(1000)});
        // Three bytes, the two letters and the zero, although 1000 were asked for.
        s.Print("steam_file_size", {S::T("long.txt")});
        // Names outside the cloud's own namespace are refused.
        s.Print("steam_file_write", {S::T("../escape.txt"), S::T("x"), S::R(1)});
        s.Print("steam_file_write", {S::T("/etc/escape.txt"), S::T("x"), S::R(1)});
        // Prints an empty line, which is the gap before "user:" in the expected output, and leaves
        // "File read failed" in the debug log.
        s.Print("steam_file_read", {S::T("missing.txt")});
        c.Print("user:");
        s.Print("steam_get_persona_name", {});
        s.Print("steam_current_game_language", {S::R(0)});
        s.Print("steam_get_app_id", {});
        s.Print("steam_is_user_logged_on", {});
        // 5 is accepted and opens the Achievements page. The next two calls try the values 6 and
        // -1, which answer 0 and must not open anything.
        s.Print("steam_activate_overlay", {S::R(5)});
        s.Print("steam_activate_overlay", {S::R(6)});
        s.Print("steam_activate_overlay", {S::R(-1)});
        c.Print("end");
    });
    frames.At(3, [](Code& c) { c.CallAndDrop("game_end", 0); });
    const SteamRun steam = PlayWithClient(
        OneObjectGame(game, {{ev_create, 0, create.Index()}, {ev_step, 0, frames.step.Index()}}), Client::Complete);
    ASSERT_TRUE(steam.run.Exited()) << Describe(steam);
    EXPECT_EQ(steam.run.ExitCode(), 0) << Describe(steam);
    const std::string& log = steam.run.log;
    EXPECT_TRUE(LinesFollow(log, "early:", "0\n0")) << "nothing is set before the statistics arrive\n" << log;
    EXPECT_TRUE(LinesFollow(log, "ready:", "1\n0\n1\n1\n0\n0\n1\n7\n1\n2.50\n1\n0")) << log;
    EXPECT_TRUE(LinesFollow(log, "cloud:", "1\n1\n5\nhello\n1\n3\n0\n0\n\nuser:")) << log;
    EXPECT_TRUE(LinesFollow(log, "user:", "Fake Player\nportuguese\n480\n1\n1\n0\n0\nend")) << log;

    const std::string& calls = steam.run.err;
    EXPECT_EQ(Count(calls, "fake_steam: SetAchievement ACH_WIN"), 1u)
        << "the early set never reaches the client, nor later by itself\n" << calls;
    EXPECT_NE(FindLine(calls, "fake_steam: SetStat int kills 7"), std::string::npos) << calls;
    EXPECT_NE(FindLine(calls, "fake_steam: FileWrite long.txt 3"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("escape"), std::string::npos) << "refused names never reach the client\n" << calls;
    EXPECT_NE(FindLine(calls, "fake_steam: ActivateGameOverlay Achievements"), std::string::npos) << calls;
    // The client must be started through SteamAPI_InitSafe and not through the plain start
    // function.
    EXPECT_EQ(calls.find("SteamAPI_Init was called"), std::string::npos) << calls;
    // All changes of one step go out in one store.
    EXPECT_EQ(Count(calls, "fake_steam: StoreStats"), 1u) << calls;
    EXPECT_NE(FindLine(calls, "fake_steam: SteamAPI_Shutdown callbacks=0 results=0"), std::string::npos)
        << "every holder is unregistered before the client shuts down\n" << calls;

    // The "%s" has to arrive untouched: the client's warning is logged as plain text and not used
    // as a format. The first line holds the install folder, which shows that the app id file was
    // put beside the copy that ran and before the layer started.
    ExpectInOrder(steam.debug,
                  {"steamfile:" + steam.folder + "/steam_appid.txt", "Steam_Init",
                   "Steam - SteamAPI_InitSafe", "Steam - SteamClient()->SetWarningMessageHook()",
                   "fake client warning %s", "Steam - Steam_UserStats_Init()", "Steam - Steam_RemoteStorage_Init()",
                   "Steam - Steam_Screenshots_Init()", "Steam - Steam_Friends_Init()", "Steam - Steam_UGC_Init()"},
                  Describe(steam));
    // The first message carries no line end, so the next one continues on its line. That is why
    // the joined text is searched for and not two whole lines.
    EXPECT_NE(steam.debug.find("g_bSteamInitialised being set to trueSteam_Init\nLoadSteamLib and _steamInit both ok\n"),
              std::string::npos)
        << steam.debug;
    // Searches from the top of the log again, so this list fixes only the order among its own
    // lines.
    ExpectInOrder(steam.debug,
                  {"Received stats and achievements from Steam", "File read failed: file does not exist",
                   "StoreStats called", "StoreStats - success", "Steam_Shutdown"},
                  Describe(steam));
    EXPECT_EQ(steam.appIdText, "480");
}

// In both modes the layer itself is up, so the achievement call answers 0 and not the -1 of a
// layer that is off. Only the mode with an error leaves a log line about it; statistics for
// another app are passed over.
TEST(SteamRunner, StatisticsForAnotherAppOrWithAnErrorLeaveAchievementsUnusable)
{
    for (const char* mode : {"foreign", "failed"}) {
        SCOPED_TRACE(mode);
        BytecodeGame game;
        Code& create = game.AddCode("gml_Object_oSteam_Create_0");
        create.PushInt(0).PopVar(kGlobal, "frame");
        Frames frames(game);
        // Usable statistics are ready by frame 1 in the achievements test, so being not ready at
        // frame 2 is a lasting state and not a matter of waiting.
        frames.At(2, [](Code& c) {
            c.Print("later:");
            S(c).Print("steam_stats_ready", {});
            S(c).Print("steam_set_achievement", {S::T("ACH_WIN")});
            c.CallAndDrop("game_end", 0);
        });
        const SteamRun steam =
            PlayWithClient(OneObjectGame(game, {{ev_create, 0, create.Index()}, {ev_step, 0, frames.step.Index()}}),
                           Client::Complete, {{"FAKE_STEAM_STATS", mode}});
        ASSERT_TRUE(steam.run.Exited()) << Describe(steam);
        EXPECT_TRUE(LinesFollow(steam.run.log, "later:", "0\n0")) << steam.run.log;
        EXPECT_EQ(steam.run.err.find("SetAchievement"), std::string::npos) << steam.run.err;
        EXPECT_EQ(steam.debug.find("Received stats"), std::string::npos) << steam.debug;
        // Turned into a string first because comparing two char pointers would compare addresses.
        if (std::string(mode) == "failed") {
            EXPECT_NE(FindLine(steam.debug, "RequestStats - failed: 2"), std::string::npos) << steam.debug;
        }
    }
}

// Prints the event's keys in order, one line each, after "event:".
void PrintEventKeys(Code& code, const std::vector<std::string>& keys)
{
    // Does not hold the map but emits the push of async_load wherever it is used as an argument,
    // so the map is fetched anew for each key.
    const S::Push asyncLoad = [](Code& c) { c.PushBuiltin("async_load"); };
    code.Print("event:");
    // The order of the keys decides the order of the printed lines, which the expected texts rely
    // on.
    for (const std::string& key : keys) S(code).Print("ds_map_find_value", {asyncLoad, S::T(key)});
}

// Runs body when async_load's "event_type" is the given text.
template <typename Body>
void OnEventType(Code& code, const std::string& type, Body body)
{
    // One event code receives all kinds of Steam events, so several of these blocks can stand in
    // it one after another, each testing the type for itself.
    const S::Push asyncLoad = [](Code& c) { c.PushBuiltin("async_load"); };
    const BytecodeBuilder::Label skip = code.Asm().NewLabel();
    S(code).Call("ds_map_find_value", {asyncLoad, S::T("event_type")});
    code.PushText(type).Compare(kEqual);
    code.Asm().Branch(OP_BF, skip);
    // Takes no argument, unlike the bodies of Frames::At, so the caller's lambda has to capture
    // the code it writes to.
    body();
    code.Asm().Bind(skip);
}

// The calls return ids at once and the results come later as events, so ids are printed first and
// then compared with those in the events. The end waits until frame 6 to let the finds, the queued
// calls and their events come round.
TEST(SteamRunner, LeaderboardUploadsAndDownloadsArriveAsAsynchronousSteamEvents)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oSteam_Create_0");
    create.PushInt(0).PopVar(kGlobal, "frame").PushInt(0).PopVar(kGlobal, "events");
    Frames frames(game);
    frames.At(1, [](Code& c) {
        Script s(c);
        c.Print("calls:");
        // Both wait for one find of the board; each keeps its own post id and method.
        s.Print("steam_upload_score", {S::T("best"), S::R(50)});
        // The last argument makes this upload forced, which the client sees as method 2 where
        // steam_upload_score uses method 1.
        s.Print("steam_upload_score_ext", {S::T("best"), S::R(60), S::R(1)});
        // Download ids have no fixed start in this test, so the id is kept and printed for After
        // to read back from the log.
        s.Keep("download", "steam_download_scores", {S::T("best"), S::R(1), S::R(10)});
        c.Print("download id:").PushVar(kGlobal, "download").PrintTop();
        s.Keep("missing", "steam_download_scores", {S::T("missing_board"), S::R(1), S::R(10)});
        // A buffer of 5 bytes goes as two words, the fifth byte alone in the second.
        s.Keep("small", "buffer_create", {S::R(16), S::R(1), S::R(1)});
        // Though the buffer is created with 16, only the 5 bytes written so far are sent: the
        // amount follows the write position, not the size.
        for (int b = 1; b <= 5; ++b) s.Do("buffer_write", {S::G("small"), S::R(1), S::R(b)});
        s.Print("steam_upload_score_buffer", {S::T("other"), S::R(5), S::G("small")});
        // 300 bytes are cut to 256.
        s.Keep("large", "buffer_create", {S::R(300), S::R(0), S::R(1)});
        // Moves the position to 300 without writing, so the words that go out are zeros.
        s.Do("buffer_seek", {S::G("large"), S::R(0), S::R(300)});
        s.Print("steam_upload_score_buffer_ext", {S::T("other"), S::R(6), S::G("large"), S::R(0)});
        // No buffer has this number. The score is still uploaded, with no words attached, and the
        // debug log says so.
        s.Print("steam_upload_score_buffer", {S::T("other"), S::R(7), S::R(99)});
    });
    frames.At(6, [](Code& c) { c.CallAndDrop("game_end", 0); });

    Code& async = game.AddCode("gml_Object_oSteam_Other_69");
    OnEventType(async, "leaderboard_upload",
                [&] { PrintEventKeys(async, {"event_type", "lb_name", "success", "updated", "post_id", "score"}); });
    OnEventType(async, "leaderboard_download", [&] {
        async.Print("download:");
        PrintEventKeys(async, {"id", "event_type", "status", "lb_name", "num_entries", "entries"});
    });

    // The download asks for ranks 1 to 10, but the client is told to hold two entries, so
    // num_entries must be what came back and not what was asked for.
    const SteamRun steam = PlayWithClient(
        OneObjectGame(game, {{ev_create, 0, create.Index()}, {ev_step, 0, frames.step.Index()}, {ev_other, 69, async.Index()}}),
        Client::Complete, {{"FAKE_STEAM_ENTRIES", "2"}});
    ASSERT_TRUE(steam.run.Exited()) << Describe(steam);
    EXPECT_EQ(steam.run.ExitCode(), 0) << Describe(steam);
    const std::string& log = steam.run.log;
    EXPECT_TRUE(LinesFollow(log, "calls:", "1\n2\ndownload id:")) << "post ids count from 1\n" << log;
    const std::string download = After(log, "download id:");
    EXPECT_TRUE(LinesFollow(log, "download id:", download + "\n3\n4\n5")) << log;
    // After the board's name come success 1, updated 1, post id 2 and score 60. The forced upload
    // was called second but is sent first, because the queued posts go out last to first.
    EXPECT_NE(log.find("event:\nleaderboard_upload\nbest\n1\n1\n2\n60\n"), std::string::npos) << log;
    EXPECT_NE(log.find("event:\nleaderboard_upload\nbest\n1\n0\n1\n50\n"), std::string::npos)
        << "a kept-best upload below the forced one does not change the score\n" << log;
    // The entries arrive as JSON text, so the quote and the backslash in the second name must be
    // escaped in the log.
    EXPECT_NE(log.find("download:\nevent:\n" + download + "\nleaderboard_download\n0\nbest\n2\n{\n\"entries\": [\n"
                       "{ \"name\":\"player1\" , \"score\":1000 , \"rank\":1 },\n"
                       "{ \"name\":\"Quote\\\"Back\\\\slash\" , \"score\":999 , \"rank\":2 }\n]}\n"),
              std::string::npos)
        << log;
    // Starts at the event type because the id on the line before it is not fixed.
    EXPECT_NE(log.find("\nleaderboard_download\n-1\n0\n0\n0\n"), std::string::npos)
        << "a board Steam cannot find fails its download\n" << log;

    const std::string& calls = steam.run.err;
    // Two uploads and a download want this board, and all three must share the one search.
    EXPECT_EQ(Count(calls, "fake_steam: FindLeaderboard best"), 1u) << calls;
    EXPECT_NE(FindLine(calls, "fake_steam: UploadLeaderboardScore best 1 50 0"), std::string::npos) << calls;
    EXPECT_NE(FindLine(calls, "fake_steam: UploadLeaderboardScore best 2 60 0"), std::string::npos) << calls;
    // Five bytes round up to 2 words. The first is 1 + 2 * 256 + 3 * 65536 + 4 * 16777216 =
    // 67305985 and the second is 5.
    EXPECT_NE(FindLine(calls, "fake_steam: UploadLeaderboardScore other 1 5 2 67305985 5"), std::string::npos)
        << "bytes 1 2 3 4 and 5 0 0 0 as little-endian words\n" << calls;
    // 256 bytes make 64 words. A search for part of the line is enough, as the rest of it only
    // goes on listing words.
    EXPECT_NE(calls.find("fake_steam: UploadLeaderboardScore other 1 6 64 0 0"), std::string::npos) << calls;
    EXPECT_NE(FindLine(calls, "fake_steam: UploadLeaderboardScore other 1 7 0"), std::string::npos) << calls;
    // The cut and the missing buffer are reported during the calls, before any board is found.
    // Once it is, the waiting download goes ahead of the posts. The spaces at the ends of these
    // lines belong to the text.
    ExpectInOrder(steam.debug,
                  {"steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of 256 bytes",
                   "buffer index 99 does not exist - no data will be uploaded", "found leaderboard: best",
                   "Sending queued LB get: best, " + download + ", 0, 1, 10 ", "Sending queued LB post: best, 60 ",
                   "Sending queued LB post: best, 50 "},
                  Describe(steam));
    EXPECT_NE(FindLine(steam.debug, "Failed to find leaderboard \"missing_board\""), std::string::npos) << steam.debug;
    EXPECT_NE(FindLine(steam.debug, "uploaded score 60 to lb best - score was updated"), std::string::npos);
}

// A publish runs over several frames: it shares the file, waits for the answer and only then
// publishes. The test calls into that gap at frame 1 and tries again at frame 5, when it is over.
TEST(SteamRunner, APublishSharesItsFileFirstAndAKnownPersonaNameIsPostedAtOnce)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oSteam_Create_0");
    create.PushInt(0).PopVar(kGlobal, "frame");
    Frames frames(game);
    frames.At(1, [](Code& c) {
        Script s(c);
        c.Print("publish:");
        s.Print("steam_file_write", {S::T("level.dat"), S::T("data"), S::R(4)});
        s.Print("steam_publish_workshop_file", {S::T("level.dat"), S::T(""), S::T("My level"), S::T("Mine")});
        s.Print("steam_publish_workshop_file", {S::T("level.dat"), S::T(""), S::T("Again"), S::T("")});
        // A plain share is allowed while the publish is still waiting for its own, which is why
        // FileShare must appear twice before the first publish call.
        s.Print("steam_file_share", {S::T("level.dat")});
        s.Print("steam_file_share", {S::T("nothing.dat")});
        // Answers 4000000000, which does not fit a signed 32-bit number and would print as
        // -294967296 if it were squeezed into one.
        s.Print("steam_send_screenshot", {S::T("shot.png"), S::R(64.7), S::R(32)});
        s.Print("steam_send_screenshot", {S::T("no_shot.png"), S::R(64), S::R(32)});
        // Although the name is known at once, the call gives only an id; the name itself comes in
        // an event that carries the same id.
        s.Keep("persona", "steam_get_user_persona_name", {S::R(2)});
        c.Print("persona id:").PushVar(kGlobal, "persona").PrintTop();
    });
    // By now the share has answered and the publish has ended.
    frames.At(5, [](Code& c) {
        c.Print("again:");
        // Must answer 1, which shows that the mark of a running publish is cleared when the
        // publish ends.
        S(c).Print("steam_publish_workshop_file", {S::T("level.dat"), S::T(""), S::T("Second"), S::T("")});
    });
    frames.At(8, [](Code& c) { c.CallAndDrop("game_end", 0); });
    Code& async = game.AddCode("gml_Object_oSteam_Other_69");
    OnEventType(async, "user_persona_name",
                [&] { PrintEventKeys(async, {"id", "event_type", "persona_name", "steamid"}); });
    // Only "shot.png" is supplied, so the other screenshot fails for want of a file. The contents
    // need not be a real image for the call to go through.
    const SteamRun steam = PlayWithClient(
        OneObjectGame(game, {{ev_create, 0, create.Index()}, {ev_step, 0, frames.step.Index()}, {ev_other, 69, async.Index()}}),
        Client::Complete, {}, {{"shot.png", "not really a picture"}});
    ASSERT_TRUE(steam.run.Exited()) << Describe(steam);
    EXPECT_EQ(steam.run.ExitCode(), 0) << Describe(steam);
    const std::string& log = steam.run.log;
    EXPECT_TRUE(LinesFollow(log, "publish:", "1\n1\n0\n1\n0\n4000000000\n-1\npersona id:")) << log;
    const std::string persona = After(log, "persona id:");
    // The name is posted as it is, with a bare quote and backslash, unlike the leaderboard
    // entries, where it is escaped inside JSON.
    EXPECT_TRUE(LinesFollow(log, "event:", persona + "\nuser_persona_name\nQuote\"Back\\slash\n2")) << log;
    EXPECT_TRUE(LinesFollow(log, "again:", "1")) << log;
    const std::string& calls = steam.run.err;
    ExpectInOrder(calls,
                  {"fake_steam: FileShare level.dat", "fake_steam: FileShare level.dat",
                   "fake_steam: PublishWorkshopFile level.dat [] 480 My level",
                   "fake_steam: PublishWorkshopFile level.dat [] 480 Second"},
                  calls);
    EXPECT_EQ(calls.find("Again"), std::string::npos) << "a publish while one runs is refused\n" << calls;
    EXPECT_NE(calls.find("fake_steam: AddScreenshotToLibrary "), std::string::npos) << calls;
    EXPECT_NE(calls.find("shot.png 64 32"), std::string::npos) << "sizes are cut to whole numbers\n" << calls;
    // "File share success" is listed twice, once for the publish and once for the plain share, and
    // the publish may succeed only after both here.
    ExpectInOrder(steam.debug,
                  {"workshop publish - uploading to cloud...", "Workshop publish already in progress...",
                   "Uploading level.dat to cloud...",
                   "File share failed: \"nothing.dat\" does not exist, must write first",
                   "steam_send_screenshot: failed to find file no_shot.png", "File share success",
                   "File share success", "workshop publish success"},
                  Describe(steam));
}

// The create event builds and sends the query, and the event that brings the results ends the
// game. If that event never came, nothing in the game would end the run.
TEST(SteamRunner, AWorkshopQueryPostsItsReadableResultsWithBoundedTexts)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oSteam_Create_0");
    Script s(create);
    create.Print("ugc:");
    s.Keep("query", "steam_ugc_create_query_all", {S::R(0), S::R(0), S::R(1)});
    create.PushVar(kGlobal, "query").Call("typeof", 1).PrintTop();
    // The flag 3 must reach the client as 1.
    s.Print("steam_ugc_query_set_match_any_tag", {S::G("query"), S::R(3)});
    s.Print("steam_ugc_query_add_required_tag", {S::G("query"), S::T("levels")});
    s.Keep("sent", "steam_ugc_send_query", {S::G("query")});
    create.Print("sent id:").PushVar(kGlobal, "sent").PrintTop();
    // Tags: only the texts of the array count; none at all answers 0.
    s.Keep("tags", "array_create", {S::R(3), S::R(0)});
    s.Print("steam_ugc_set_item_tags", {S::R(1), S::G("tags")});
    // The value is pushed before its index. Element 0 keeps the number 0 from array_create, so the
    // second call has to skip it and send just the two texts.
    create.PushText("maps").PushIndex(1).PopVarArray(kGlobal, "tags");
    create.PushText("co-op").PushIndex(2).PopVarArray(kGlobal, "tags");
    s.Print("steam_ugc_set_item_tags", {S::R(1), S::G("tags")});
    s.Print("steam_ugc_get_subscribed_items", {S::R(-1)});

    Code& async = game.AddCode("gml_Object_oSteam_Other_69");
    const S::Push asyncLoad = [](Code& c) { c.PushBuiltin("async_load"); };
    OnEventType(async, "ugc_query", [&] {
        Script a(async);
        PrintEventKeys(async, {"id", "event_type", "result", "num_results", "total_matching", "cached_data"});
        a.Keep("list", "ds_map_find_value", {asyncLoad, S::T("results_list")});
        a.Print("ds_list_size", {S::G("list")});
        a.Keep("first", "ds_list_find_value", {S::G("list"), S::R(0)});
        // Call leaves the title on the stack, where string_length picks it up as its argument, so
        // the length is printed and not the long text.
        a.Call("ds_map_find_value", {S::G("first"), S::T("title")});
        async.Call("string_length", 1).PrintTop();
        a.Print("ds_map_find_value", {S::G("first"), S::T("published_file_id")});
        async.CallAndDrop("game_end", 0);
    });
    const SteamRun steam = PlayWithClient(
        OneObjectGame(game, {{ev_create, 0, create.Index()}, {ev_other, 69, async.Index()}}), Client::Complete);
    ASSERT_TRUE(steam.run.Exited()) << Describe(steam);
    EXPECT_EQ(steam.run.ExitCode(), 0) << Describe(steam);
    const std::string& log = steam.run.log;
    EXPECT_TRUE(LinesFollow(log, "ugc:", "int64\n1\n1\nsent id:")) << log;
    const std::string sent = After(log, "sent id:");
    EXPECT_TRUE(LinesFollow(log, "sent id:", sent + "\n0\n1\n0")) << "tags need a text; a negative list is left alone\n" << log;
    // The event reports 3 results, but the list holds 2 because one could not be read. The 42 is
    // the total matching, and the last two numbers are the title's length and the first result's
    // file id.
    EXPECT_TRUE(LinesFollow(log, "event:", sent + "\nugc_query\n1\n3\n42\n0\n2\n128\n500"))
        << "the unreadable second result is left out; the title stops at its field's end\n" << log;
    const std::string& calls = steam.run.err;
    // The game gives no app id to the query; the 480 is filled in from its header.
    EXPECT_NE(FindLine(calls, "fake_steam: CreateQueryAllUGCRequest 0 0 0 480 1"), std::string::npos) << calls;
    EXPECT_NE(FindLine(calls, "fake_steam: SetMatchAnyTag 1"), std::string::npos) << calls;
    EXPECT_NE(FindLine(calls, "fake_steam: SetItemTags maps co-op"), std::string::npos) << calls;
    // The handle is 2 to the power of 32, plus 2. Cut to 32 bits it would become 2, so this line
    // also proves that the int64 survives the way through the game's variable.
    EXPECT_NE(FindLine(calls, "fake_steam: ReleaseQueryUGCRequest 4294967298"), std::string::npos) << calls;
}

}  // namespace
