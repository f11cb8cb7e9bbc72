// The switch table is walked for every token; a switch's handler reads its
// arguments from the same token source, so "-game" followed by nothing reads
// an empty file name, as the end of the text gives an empty token.

#include "runner/core/command_line.h"

#include <array>
#include <climits>
#include <functional>

namespace {

// The single record that the table's handlers, the argument list and Runner_Switches all share;
// each parse writes into it in place.
RunnerSwitches g_Switches;

// Yields the next token; false at the end of the command line.
using TokenSource = std::function<bool(std::string& token)>;

// A handler receives the token source so that it can consume its own arguments before the walk
// resumes. The handlers capture nothing, which lets them convert to plain function pointers and
// the table be constexpr.
struct SwitchEntry {
    const char* name;
    void (*apply)(RunnerSwitches& s, const TokenSource& next);
};

// Takes the next token whatever it looks like: "-game -debug" makes "-debug" the file name and
// does not apply it as a switch.
std::string NextArgument(const TokenSource& next)
{
    std::string token;
    if (!next(token)) token.clear();
    return token;
}

// Keep the array size equal to the number of rows. A size left too large adds entries with a null
// name, which ApplyToken would then compare against.
constexpr std::array<SwitchEntry, 30> SWITCHES = {{
    {"-debug", [](RunnerSwitches& s, const TokenSource&) {
         // A game file already known (beside the executable, or an earlier
         // "-game") means a shipped game: no debug mode for it.
         if (!s.gameFile.empty()) return;
         s.debugMode = true;
         // This assigns the flags where "-audiodebug" adds to them, so "-debug" replaces whatever
         // an earlier switch put there.
         s.debugOverlayFlags = 2;
     }},
    {"-trace", [](RunnerSwitches& s, const TokenSource&) { s.trace = true; }},
    {"-vmtrace", [](RunnerSwitches& s, const TokenSource&) { s.vmTrace = true; }},
    {"-ext", [](RunnerSwitches& s, const TokenSource&) { s.skipExternalCalls = true; }},
    {"-noerrors", [](RunnerSwitches& s, const TokenSource&) { s.showErrors = false; }},
    {"-oldexec", [](RunnerSwitches& s, const TokenSource&) { s.oldExec = true; }},
    {"-noaudio", [](RunnerSwitches& s, const TokenSource&) { s.audioOn = false; }},
    {"-inawindow", [](RunnerSwitches& s, const TokenSource&) { s.inAWindow = true; }},
    {"-game", [](RunnerSwitches& s, const TokenSource& next) { s.gameFile = NextArgument(next); }},
    {"-exit", [](RunnerSwitches& s, const TokenSource& next) { s.exitGame = NextArgument(next); }},
    {"-dir", [](RunnerSwitches& s, const TokenSource& next) { s.dir = NextArgument(next); }},
    {"-record", [](RunnerSwitches& s, const TokenSource& next) {
         s.ioFile = NextArgument(next);
         // Playback wins in either order: here an earlier "-playback" keeps record off, and a
         // later one clears it. Both switches share ioFile, so the last file name given is the one
         // kept.
         s.record = !s.playback;
     }},
    {"-steam", [](RunnerSwitches& s, const TokenSource&) { s.steam = true; }},
    {"-software", [](RunnerSwitches& s, const TokenSource&) { s.softwareVertexProcessing = true; }},
    {"-intel", [](RunnerSwitches& s, const TokenSource&) { s.intelWorkaround = true; }},
    {"-audiodebug", [](RunnerSwitches& s, const TokenSource&) { s.debugOverlayFlags += 0x10; }},
    {"-networkdebug", [](RunnerSwitches& s, const TokenSource&) { s.networkDebug = true; }},
    {"-vanillaGFX", [](RunnerSwitches& s, const TokenSource&) { s.vanillaGraphics = true; }},
    {"-playback", [](RunnerSwitches& s, const TokenSource& next) {
         s.ioFile = NextArgument(next);
         s.playback = true;
         s.record = false;
     }},
    {"-output", [](RunnerSwitches& s, const TokenSource& next) { s.outputFile = NextArgument(next); }},
    {"-debugoutput", [](RunnerSwitches& s, const TokenSource& next) { s.debugOutputFile = NextArgument(next); }},
    {"-headless", [](RunnerSwitches& s, const TokenSource&) { s.headless = true; }},
    {"-nographics", [](RunnerSwitches& s, const TokenSource&) { s.noGraphics = true; }},
    {"-profiledump", [](RunnerSwitches& s, const TokenSource& next) {
         s.profileDumpFile = NextArgument(next);
         // The two arguments are read in separate statements so that the file name is taken before
         // the number. A missing number arrives as empty text and parses to 0.
         s.profileDumpSeconds = Runner_ParseInt(NextArgument(next));
     }},
    {"-sleepmargin", [](RunnerSwitches& s, const TokenSource& next) {
         s.sleepMargin = Runner_ParseInt(NextArgument(next));
         // Set even when the number is missing or 0, so that a given 0 can be told from a switch
         // that never appeared.
         s.sleepMarginGiven = true;
     }},
    {"-multivb", [](RunnerSwitches& s, const TokenSource&) {
         // "-multivb" and "-novb" write the same field, so the later of the two decides.
         s.vertexBufferMethod = 1;
         s.vertexBufferMethodGiven = true;
     }},
    {"-novb", [](RunnerSwitches& s, const TokenSource&) {
         s.vertexBufferMethod = 2;
         s.vertexBufferMethodGiven = true;
     }},
    {"-compresstextures", [](RunnerSwitches& s, const TokenSource&) { s.compressTextures = true; }},
    {"-manualvsync", [](RunnerSwitches& s, const TokenSource&) { s.manualVsync = true; }},
    {"-nodirectinput", [](RunnerSwitches& s, const TokenSource&) { s.noDirectInput = true; }},
}};

constexpr std::string_view LAUNCH_PREFIX = "cvplayer:";
constexpr std::string_view LAUNCH_URL_PREFIX = "cvplayer://";

// Tokens past PARAMETER_LIST_MAX are left out of the list, but they are still applied as switches,
// since the walk does not read this list.
void AppendArgument(const std::string& token)
{
    if (g_Switches.arguments.size() < PARAMETER_LIST_MAX) g_Switches.arguments.push_back(token);
}

// Names match exactly, case included, and the first match ends the search. A token that is neither
// a switch nor a launch text changes nothing here, though it stays in the argument list.
void ApplyToken(const std::string& token, const TokenSource& next)
{
    for (const SwitchEntry& entry : SWITCHES) {
        if (token == entry.name) {
            entry.apply(g_Switches, next);
            return;
        }
    }
    // No switch begins with the launch prefix, so testing it after the table
    // gives the same result as testing it in its place.
    if (std::string_view(token).starts_with(LAUNCH_PREFIX)) {
        std::string_view rest = std::string_view(token).substr(LAUNCH_PREFIX.size());
        if (std::string_view(token).starts_with(LAUNCH_URL_PREFIX)) {
            rest = std::string_view(token).substr(LAUNCH_URL_PREFIX.size());
        }
        if (rest.ends_with('/')) rest.remove_suffix(1);
        g_Switches.launchArgs = std::string(rest);
        g_Switches.hasLaunchArgs = true;
    }
}

// Only these fields return to their defaults. The others, such as gameFile, keep what they held
// before the parse, which is how "-debug" can see a game file that was already known.
void ResetSwitches()
{
    g_Switches.debugMode = false;
    g_Switches.debugOverlayFlags = 0;
    g_Switches.skipExternalCalls = false;
    g_Switches.record = false;
    g_Switches.playback = false;
    g_Switches.oldExec = false;
    g_Switches.audioOn = true;
    g_Switches.inAWindow = false;
    g_Switches.arguments.clear();
}

// The reset has to come before the first token is drawn, because the token sources append to the
// argument list that it clears. Handlers read their arguments into a separate string, so the token
// being matched is not overwritten.
void Parse(const TokenSource& next)
{
    ResetSwitches();
    std::string token;
    while (next(token)) ApplyToken(token, next);
}

}  // namespace

RunnerSwitches& Runner_Switches() { return g_Switches; }

// Blanks are all bytes below '!', so control characters separate tokens as spaces do; the unsigned
// cast keeps bytes of 0x80 and above from counting as blanks. Quotes are removed wherever they
// stand and only switch blank handling: a"b c"d gives the one token ab cd, and an unclosed quote
// runs to the end of the text. The returned position is that of the ending blank, or the text's
// size.
size_t Runner_NextToken(size_t position, std::string_view text, std::string& token)
{
    token.clear();
    while (position < text.size() && static_cast<unsigned char>(text[position]) < '!') ++position;
    bool quoted = false;
    while (position < text.size()) {
        const char c = text[position];
        if (c == '"') {
            quoted = !quoted;
        } else if (static_cast<unsigned char>(c) < '!' && !quoted) {
            break;
        } else {
            token.push_back(c);
        }
        ++position;
    }
    // Every token is recorded, so the list holds the switches and their arguments too, and an
    // empty pair of quotes adds an empty entry.
    AppendArgument(token);
    return position;
}

void Runner_ParseCommandLine(std::string_view commandLine)
{
    size_t position = 0;
    Parse([&](std::string& token) {
        // Trailing blanks end the text without another token.
        size_t probe = position;
        while (probe < commandLine.size() && static_cast<unsigned char>(commandLine[probe]) < '!') ++probe;
        if (probe >= commandLine.size()) return false;
        // Runner_NextToken has already recorded the token, so appending it here as well would list
        // it twice.
        position = Runner_NextToken(position, commandLine, token);
        return true;
    });
}

// These tokens are already split, so quotes and blanks inside them are kept as they are, unlike in
// Runner_ParseCommandLine.
void Runner_ParseArguments(const std::vector<std::string>& tokens)
{
    size_t index = 0;
    Parse([&](std::string& token) {
        if (index >= tokens.size()) return false;
        token = tokens[index++];
        AppendArgument(token);
        return true;
    });
}

// Reads leading whitespace, one optional sign and then digits up to the first other character:
// "12ab" gives 12, and text without digits gives 0. Values out of range are held at the limits of
// int.
int Runner_ParseInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is one past INT_MAX so that -2147483648 can still be reached. Applying it at
        // each digit keeps the next multiplication by ten far inside long long, however many
        // digits follow.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}
