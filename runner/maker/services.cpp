// Launching another game file, the script calls platform services queue for
// the main thread, the text digests and Base64, the release-mode switch, and
// the lifecycle that ties the maker-named services into start-up, the step
// and shutdown.

#include <cstdio>
#include <string>
#include <vector>

#include "runner/asset/script_table.h"
#include "runner/core/base64.h"
#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/digest.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/core/threads.h"
#include "runner/data/ds_tables.h"
#include "runner/graphics/pause_event.h"
#include "runner/jsobject/js_special.h"
#include "runner/maker/maker.h"
#include "runner/maker/maker_routines.h"
#include "runner/object/game_globals.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/utf8.h"


namespace {

// The ds_queue of deferred script calls: script index, argument count, the
// arguments. No service of this desktop makes one, so it stays -1.
int32_t g_CallbackQueue = -1;

// A static inside the function is built on the first call, so it does not depend on the order in
// which globals are initialised. InitZorbitFunctions makes that first call early, during start-up.
Mutex& CallbackLock()
{
    static Mutex lock("comscvlcallbacks");
    return lock;
}

// Gives two lower-case digits per byte, with the leading zero kept: 0x0A becomes "0a". The
// three-character buffer holds the two digits and the NUL.
std::string Hex(const uint8_t* bytes, size_t n)
{
    std::string text;
    char digits[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

std::string Md5(const void* bytes, size_t n)
{
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, bytes, n);
    MD5Final(&context);
    // The digest is read from the context, where MD5Final leaves it; its 16 bytes make 32
    // characters.
    return Hex(context.digest, sizeof context.digest);
}

std::string Sha1(const void* bytes, size_t n)
{
    SHA1Context context;
    SHA1Reset(&context);
    SHA1Input(&context, bytes, n);
    // A failed digest gives an empty string, which a script can tell from a real one of 40
    // characters.
    if (!SHA1Result(&context)) return "";
    std::string text;
    char word[9];
    for (uint32_t w : context.Intermediate_Hash) {
        // Printing each word as a number puts its high byte first, the usual order for SHA-1 text,
        // whatever the machine's byte order. The fixed width keeps leading zeros.
        std::snprintf(word, sizeof word, "%08x", w);
        text += word;
    }
    return text;
}

// Returns a copy, so the text outlives the ArgText holder, which goes away on return. A null text
// becomes an empty string.
std::string ArgumentText(RValue* args)
{
    const ArgText text = Code_GetArgString(args, 0);
    return text.get() != nullptr ? text.get() : "";
}

// Each character as one little-endian 16-bit code unit.
std::vector<uint8_t> Utf16Units(const std::string& text)
{
    std::vector<uint8_t> units;
    const char* at = text.c_str();
    while (*at != '\0') {
        // UTF8_GetChar moves the pointer on, and the loop relies on that to reach the NUL.
        const uint16_t c = UTF8_GetChar(&at);
        // Low byte first: U+20AC is stored as AC 20. The terminating NUL is not added, so it does
        // not enter the digest.
        units.push_back(static_cast<uint8_t>(c & 0xFF));
        units.push_back(static_cast<uint8_t>(c >> 8));
    }
    return units;
}

// The digest of a file of the save area (first) or the bundle; empty when
// neither holds it or it cannot be read.
std::string FileDigest(RValue* args, std::string (*digest)(const void*, size_t))
{
    const std::string name = ArgumentText(args);
    void* bytes = nullptr;
    size_t size = 0;
    // The bundle is asked only when the save area lacks the file; a saved file that cannot be read
    // does not fall back to the bundled one.
    if (LoadSave_SaveFileExists(name.c_str())) bytes = LoadSave_ReadSaveFile(name.c_str(), &size);
    else if (LoadSave_BundleFileExists(name.c_str())) bytes = LoadSave_ReadBundleFile(name.c_str(), &size);
    if (bytes == nullptr) return "";
    // An empty file reads as a block of one byte.
    const std::string text = digest(bytes, size);
    // The block belongs to this function once read, and can go only after the digest has run over
    // it.
    MemoryManager_Free(bytes);
    return text;
}

}  // namespace

void InitZorbitFunctions()
{
    // Clearing comes before the cache is loaded, so that what the load brings in is not cleared
    // again.
    Achievement_Clear();
    (void)CallbackLock();
    Achievement_LoadCache();
    Achievement_SetAvailable(false);
    Maker_RegisterFunctions();
    JS_RegisterSpecialFunctions();
}

void Zorbit_Tick()
{
    Achievement_ProcessQueue();
    OS_ProcessPauseEvent();
}

void Zorbit_Shutdown()
{
    // Saved before the clear, while there is still something to save.
    Achievement_SaveCache();
    Achievement_Clear();
    OS_ResetPauseEvent();
}

// Takes calls off one flat queue until it is empty. The items 7, 2, "a", 5 run script 7 with the
// two arguments "a" and 5. A queue index of -1 ends the loop before the queue is asked for its
// size.
void Zorbit_RunQueuedCallbacks()
{
    // The lock stays held while the scripts run, not just while items are taken, and is given back
    // by hand after the loop.
    CallbackLock().Lock();
    while (g_CallbackQueue != -1 && DS_QueueSize(g_CallbackQueue) > 0) {
        RValue script = RValue_MakeKind(KIND_UNDEFINED);
        DS_QueueDequeue(g_CallbackQueue, &script);
        const bool valid = RValue_Kind(script) == KIND_NUMBER && script.val >= 0;
        // Copied out because the value is released on the next line.
        const double index = script.val;
        RValue_Release(&script);
        if (!valid) continue;
        RValue count = RValue_MakeKind(KIND_UNDEFINED);
        DS_QueueDequeue(g_CallbackQueue, &count);
        // A count that is not a number, or not above zero, means no arguments; a fraction is
        // dropped, so 2.9 gives 2.
        const int n = RValue_Kind(count) == KIND_NUMBER && count.val > 0 ? static_cast<int>(count.val) : 0;
        RValue_Release(&count);
        std::vector<RValue> arguments(static_cast<size_t>(n), RValue_MakeKind(KIND_UNDEFINED));
        for (RValue& argument : arguments) DS_QueueDequeue(g_CallbackQueue, &argument);
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        // Cleared before each script, so the test after the call sees only an error raised by this
        // one.
        error_occurred = false;
        Script_Perform(static_cast<int32_t>(index), nullptr, nullptr, n, &result, arguments.data());
        RValue_Release(&result);
        for (RValue& argument : arguments) RValue_Release(&argument);
        // Reported only after the result and arguments are released, so nothing of the call
        // remains to be freed.
        if (error_occurred) Runtime_Error(error_last.c_str(), false);
    }
    CallbackLock().Unlock();
}

void F_Base64Encode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = ArgumentText(args);
    // The encoder writes into a raw buffer, so the string is sized first. Filling it with NULs
    // ends the text correctly even if less than the capacity is used.
    std::string encoded(Base64_EncodedCapacity(text.size()), '\0');
    Base64_Encode(text.data(), text.size(), encoded.data());
    Maker_SetText(result, encoded.c_str());
}

void F_Base64Decode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = ArgumentText(args);
    // The extra byte leaves room for a terminating NUL and is included in the size passed to the
    // decoder.
    std::string decoded(Base64_DecodedCapacity(text.size()) + 1, '\0');
    Base64_Decode(text.c_str(), decoded.size(), decoded.data(), true);
    // The result is taken as a C string, so it stops at the first zero byte: "YQBi" decodes to a,
    // NUL, b, and the script receives "a".
    Maker_SetText(result, decoded.c_str());
}

void F_Md5StringUtf8(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = ArgumentText(args);
    Maker_SetText(result, Md5(text.data(), text.size()).c_str());
}

// Digests two bytes per character, so even plain ASCII differs from the UTF-8 form: "ab" is hashed
// as 61 00 62 00.
void F_Md5StringUnicode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::vector<uint8_t> units = Utf16Units(ArgumentText(args));
    Maker_SetText(result, Md5(units.data(), units.size()).c_str());
}

void F_Sha1StringUtf8(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = ArgumentText(args);
    Maker_SetText(result, Sha1(text.data(), text.size()).c_str());
}

void F_Sha1StringUnicode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::vector<uint8_t> units = Utf16Units(ArgumentText(args));
    Maker_SetText(result, Sha1(units.data(), units.size()).c_str());
}

// This and F_Sha1File differ only in the digest function they hand to FileDigest.
void F_Md5File(RValue& result, CInstance*, CInstance*, int, RValue* args) { Maker_SetText(result, FileDigest(args, Md5).c_str()); }
void F_Sha1File(RValue& result, CInstance*, CInstance*, int, RValue* args) { Maker_SetText(result, FileDigest(args, Sha1).c_str()); }

// cvl_release_mode(on): an argument of 0.5 or more turns the argument checks
// of the grid and vertex writers off.
void F_CvlReleaseMode(RValue&, CInstance*, CInstance*, int, RValue* args) { SetReleaseMode(!(Code_GetArgReal(args, 0) < 0.5)); }

// Starts nothing itself: it records the game, save folder and return game in the process state for
// the runner to act on.
void F_ZbkPlayerRun(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText game = Code_GetArgString(args, 0);
    const ArgText saveFolder = Code_GetArgString(args, 1);
    const char* gameName = game.get() != nullptr ? game.get() : "";
    const char* folderName = saveFolder.get() != nullptr ? saveFolder.get() : "";
    RunnerProcessState& process = Runner_Process();
    // The bundle path is used only when the save area has no such file. A name found in neither
    // place still gets a save-area path.
    if (!LoadSave_SaveFileExists(gameName) && LoadSave_BundleFileExists(gameName)) {
        process.nextGame = LoadSave_BundleFileName(gameName);
    } else {
        process.nextGame = LoadSave_SaveFileName(gameName);
    }
    process.nextSaveFolder = LoadSave_SaveFileName(folderName);
    // Remembers the game file now in the switches as the one to go back to.
    process.nextExitGame = Runner_Switches().gameFile;
    DebugConsole->Output("Launching game from zbk_player_run..\n");
}

void F_ZbkPlayerRestarted(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Answers 0 as long as firstTurn is set and 1 once it is not.
    Maker_SetReal(result, Runner_Process().firstTurn ? 0 : 1);
}

void F_ZbkPlayerLaunchArgs(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Maker_SetText(result, Runner_Switches().launchArgs.c_str());
}
