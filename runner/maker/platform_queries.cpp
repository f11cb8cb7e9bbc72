// Questions about the machine and the running game, and the URL handler.
// Where the desktop has no answer the fixed answers of a machine without the
// feature are given (no tilt sensor, no on-screen keypad).

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/system_info.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/game_data.h"
#include "runner/core/machine_id.h"
#include "runner/core/timing.h"
#include "runner/data/ds_tables.h"
#include "runner/graphics/display_modes.h"
#include "runner/graphics/pause_event.h"
#include "runner/maker/maker.h"
#include "runner/maker/maker_routines.h"
#include "runner/script/arg_readers.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"

namespace {

// Answers script questions about the system, locale, display and network, and handles URLs given
// by scripts. The routines at the end share one signature and leave their answer in the result
// through Maker_SetReal or Maker_SetText, several of them by wrapping an OS_ helper that asks the
// platform layer. A URL passes through UrlOpen, which checks the arguments and the form of the
// text, and then OpenURL, which normalises it, tests the scheme and launches it. A language goes
// through the table below twice: the platform's code gives a number, and the number gives the
// first code listed for it.
struct LanguageRow {
    int32_t id;
    const char* code;
};

// Primary language identifiers and their codes, searched in order.
constexpr LanguageRow kLanguages[] = {
    {54, "af"},   {28, "sq"},   {132, "gsw"}, {94, "am"},   {1, "ar"},    {43, "hy"},   {77, "as"},   {44, "az"},
    {109, "ba"},  {45, "eu"},   {35, "be"},   {69, "bn"},   {126, "br"},  {2, "bg"},    {146, "ku"},  {92, "chr"},
    {3, "ca"},    {4, "zh"},    {131, "co"},  {26, "hr"},   {5, "cs"},    {6, "da"},    {140, "prs"}, {101, "dv"},
    {19, "nl"},   {9, "en"},    {37, "et"},   {56, "fo"},   {100, "fil"}, {11, "fi"},   {12, "fr"},   {98, "fy"},
    {86, "gl"},   {55, "ka"},   {7, "de"},    {8, "el"},    {111, "kl"},  {71, "gu"},   {104, "ha"},  {117, "haw"},
    {13, "he"},   {57, "hi"},   {14, "hu"},   {15, "is"},   {112, "ig"},  {33, "id"},   {93, "iu"},   {60, "ga"},
    {52, "xh"},   {53, "zu"},   {16, "it"},   {17, "ja"},   {75, "kn"},   {63, "kk"},   {83, "kh"},   {134, "qut"},
    {135, "rw"},  {87, "kok"},  {18, "ko"},   {64, "ky"},   {84, "lo"},   {38, "lv"},   {39, "lt"},   {46, "dsb"},
    {110, "lb"},  {47, "mk"},   {62, "ms"},   {76, "ml"},   {58, "mt"},   {129, "mi"},  {122, "arn"}, {78, "mr"},
    {124, "moh"}, {80, "mn"},   {97, "ne"},   {20, "no"},   {130, "oc"},  {72, "or"},   {99, "ps"},   {21, "pl"},
    {22, "pt"},   {103, "ff"},  {70, "pa"},   {107, "quz"}, {24, "ro"},   {23, "rm"},   {25, "ru"},   {133, "sah"},
    {59, "smn"},  {79, "sa"},   {108, "nso"}, {50, "tn"},   {91, "si"},   {27, "sk"},   {36, "sl"},   {10, "es"},
    {65, "sw"},   {29, "sv"},   {90, "syr"},  {40, "tg"},   {95, "tzm"},  {73, "ta"},   {68, "tt"},   {74, "te"},
    {30, "th"},   {81, "bo"},   {115, "ti"},  {31, "tr"},   {66, "tk"},   {34, "uk"},   {46, "hsb"},  {32, "ur"},
    {128, "ug"},  {67, "uz"},   {3, "ca"},    {42, "vi"},   {82, "cy"},   {136, "wo"},  {120, "ii"},  {106, "yo"},
};
// Adding or dropping a row means changing this count. Two numbers occur twice: 3 in two identical
// ca rows, and 46 for both dsb and hsb. A search by number stops at the first match, so row order
// matters: 46 reads back as dsb.
static_assert(std::size(kLanguages) == 120);

// ISO codes the desktop gives whose language the table lists under another code.
struct LanguageAlias {
    const char* iso;
    int32_t id;
};
// An alias changes the code a script sees: km becomes 83 and is reported as kh, nb and nn are both
// reported as no, and iw as he.
constexpr LanguageAlias kLanguageAliases[] = {{"km", 83}, {"nb", 20}, {"nn", 20}, {"iw", 13}};

// The desktop's language code as the primary language identifier; -1 when unknown.
int32_t PrimaryLanguage(const std::string& iso)
{
    // Aliases are tried before the table, so an alias would win over a row with the same code.
    // None of the four has such a row at present.
    for (const LanguageAlias& alias : kLanguageAliases)
        if (iso == alias.iso) return alias.id;
    for (const LanguageRow& row : kLanguages)
        if (iso == row.code) return row.id;
    // No row has the number -1, so OS_GetLanguage finds nothing for it and answers "--".
    return -1;
}

// Only the text is folded to lower case, so the prefix must be given in lower case or it can never
// match.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        // The cast matters because std::tolower is undefined for negative values, which a plain
        // char gives for bytes above 127 where char is signed.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// Backslashes become slashes; doubled slashes shrink to one except the pair
// after a scheme's colon.
std::string NormaliseSlashes(std::string url)
{
    for (char& c : url)
        if (c == '\\') c = '/';
    size_t at = 0;
    while ((at = url.find("//", at)) != std::string::npos) {
        // The test for 0 must come first, as there is no character before the start to look at.
        if (at == 0 || url[at - 1] != ':') url.erase(at, 1);
        else ++at;
    }
    return url;
}

// Gives the script 0 when OpenURL launched the address and 1 when it did not; the argument errors
// leave the 0 set at the start.
void UrlOpen(RValue& result, int argc, RValue* args)
{
    // Set before the checks so that each early return still leaves a number in the result.
    Maker_SetReal(result, 0);
    if (argc != 1) {
        Runtime_Error("Illegal argument count", false);
        return;
    }
    if (RValue_Kind(args[0]) != KIND_STRING) {
        Runtime_Error("Illegal argument type", false);
        return;
    }
    const ArgText text = Code_GetArgString(args, 0);
    // A null text becomes an empty string, which has no colon and so takes the file-name branch
    // below.
    std::string url = text.get() != nullptr ? text.get() : "";
    const size_t colon = url.find(':');
    // A colon at index 1, as in "C:\notes.txt", is taken for a drive letter and not for the end of
    // a scheme, so such text is looked up as a file name.
    if (colon == std::string::npos || colon == 1) {
        std::string path;
        // The save area is asked first, so a saved file hides a bundled one of the same name.
        if (LoadSave_SaveFileExists(url.c_str())) path = LoadSave_SaveFileName(url.c_str());
        else if (LoadSave_BundleFileExists(url.c_str())) path = LoadSave_BundleFileName(url.c_str());
        else {
            Runtime_Error("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                          "included file.",
                          false);
            return;
        }
        if (!path.empty()) {
            Maker_SetReal(result, OpenURL(("file:/" + path).substr(0, 1023).c_str()));
            return;
        }
    }
    // The comparison ignores letter case, so "FILE:/x" is refused here too.
    if (StartsWithNoCase(url, "file:/")) {
        Runtime_Error("file URI protocol not support.", false);
        return;
    }
    Maker_SetReal(result, OpenURL(url.c_str()));
}

}  // namespace

// Returns 0 on launch and 1 otherwise. A refused scheme and a failed handler raise the same
// runtime error; the console line written before it tells them apart. A null URL counts as empty
// and fails the scheme test.
int OpenURL(const char* url)
{
    const std::string normalised = NormaliseSlashes(url != nullptr ? url : "");
    bool launched = false;
    // Only web pages go to the desktop; its handler for other schemes could
    // run anything a URL names.
    if (!StartsWithNoCase(normalised, "http://") && !StartsWithNoCase(normalised, "https://")) {
        DebugConsole->Output("OpenURL: only http and https URLs are opened: %s\n", normalised.c_str());
    } else if (Platform_OpenURL(normalised)) {
        DebugConsole->Output("OpenURL: %s\n", normalised.c_str());
        launched = true;
    } else {
        DebugConsole->Output("OpenURL: the desktop's URL handler failed.\n");
    }
    if (launched) return 0;
    Runtime_Error("Could not launch openUrl", false);
    return 1;
}

// Packs the major version above the low 16 bits and adds the minor: 6.1 gives 6 * 65536 + 1 =
// 393217. The answer is -1 when the platform cannot tell.
double OS_GetVersion()
{
    int major = 0, minor = 0;
    if (!Platform_OsVersion(major, minor)) return -1;
    // The sum is done unsigned because a large major number would overflow a signed int, which is
    // undefined.
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(major) * 65536u + static_cast<uint32_t>(minor)));
}

// Going through the number folds variants together: "nb" becomes 20, and the row for 20 gives
// "no".
std::string OS_GetLanguage()
{
    const int32_t id = PrimaryLanguage(Platform_UserLocale().language);
    for (const LanguageRow& row : kLanguages)
        if (row.id == id) return row.code;
    return "--";
}

std::string OS_GetRegion() { return Platform_UserLocale().region; }

// Falls back to 96 when the query fails, so callers get a usable density even then.
double OS_GetDPIX()
{
    float x = 0, y = 0;
    return Platform_DisplayDpi(x, y) ? x : 96.0;
}

// The platform call fills both axes at once; this keeps the vertical one, with the same fallback.
double OS_GetDPIY()
{
    float x = 0, y = 0;
    return Platform_DisplayDpi(x, y) ? y : 96.0;
}

bool OS_IsNetworkConnected() { return Platform_NetworkConnected(); }

// The result must already hold a valid value, since the old one is released before it is
// overwritten; without the release a string held there would leak.
void Maker_SetReal(RValue& result, double value)
{
    RValue_Release(&result);
    result = RValue_MakeReal(value);
}

// The release comes first, so text must not point into the string the result itself holds.
void Maker_SetText(RValue& result, const char* text)
{
    RValue_Release(&result);
    RValue_SetString(&result, text);
}

// Passes the true count on, so a call with anything but one argument gets the count error.
void F_UrlOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { UrlOpen(result, argc, args); }
// The wider forms use their first argument alone.
void F_UrlOpenWide(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { UrlOpen(result, argc > 0 ? 1 : argc, args); }
void F_UrlGetDomain(RValue& result, CInstance*, CInstance*, int, RValue*) { Maker_SetText(result, "localhost"); }
void F_GetTimer(RValue& result, CInstance*, CInstance*, int, RValue*) { Maker_SetReal(result, static_cast<double>(Timing_Time())); }
void F_OsGetConfig(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Maker_SetText(result, GameData_Get().header.configName.c_str());
}

// Builds a new ds_map and returns its index. Nothing here destroys the map, so each call makes
// another one that the script has to destroy.
void F_OsGetInfo(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const int32_t map = DS_MapCreate();
    const std::vector<DisplayAdapter>& adapters = GR_Display_Adapters();
    // Room enough for the longest key: 34 fixed characters, at most 10 digits and the NUL make 45.
    char key[64];
    for (size_t i = 0; i < adapters.size(); ++i) {
        const int n = static_cast<int>(i);
        std::snprintf(key, sizeof key, "video_adapter_%d_name", n);
        DS_MapAddString(map, key, adapters[i].description.c_str());
        std::snprintf(key, sizeof key, "video_adapter_%d_device_name", n);
        // The adapter's description serves for both the name and the device name.
        DS_MapAddString(map, key, adapters[i].description.c_str());
        std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_high", n);
        DS_MapAddDouble(map, key, 0);
        std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_low", n);
        DS_MapAddDouble(map, key, 0);
        std::snprintf(key, sizeof key, "video_adapter_%d_device_identifier", n);
        DS_MapAddString(map, key, "{00000000-0000-0000-0000-000000000000}");
    }
    // The identifier is cut to 2047 bytes before it is stored.
    const std::string id = OS_GetMachineId().substr(0, 2047);
    DS_MapAddString(map, "udid", id.c_str());
    Maker_SetReal(result, map);
}

void F_OsGetLanguage(RValue& result, CInstance*, CInstance*, int, RValue*) { Maker_SetText(result, OS_GetLanguage().c_str()); }
void F_OsGetRegion(RValue& result, CInstance*, CInstance*, int, RValue*) { Maker_SetText(result, OS_GetRegion().c_str()); }
void F_CodeIsCompiled(RValue& result, CInstance*, CInstance*, int, RValue*) { Maker_SetReal(result, 1); }
void F_DisplayGetDpiX(RValue& result, CInstance*, CInstance*, int, RValue*) { Maker_SetReal(result, OS_GetDPIX()); }
void F_DisplayGetDpiY(RValue& result, CInstance*, CInstance*, int, RValue*) { Maker_SetReal(result, OS_GetDPIY()); }
void F_OsIsPaused(RValue& result, CInstance*, CInstance*, int, RValue*) { Maker_SetReal(result, OS_IsPaused() ? 1 : 0); }
void F_OsIsNetworkConnected(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Maker_SetReal(result, OS_IsNetworkConnected() ? 1 : 0);
}
void F_DeviceGetTilt(RValue& result, CInstance*, CInstance*, int, RValue*) { Maker_SetReal(result, 0); }
void F_DeviceIsKeypadOpen(RValue& result, CInstance*, CInstance*, int, RValue*) { Maker_SetReal(result, 0); }
