// The text and file readers: ini text as "options.ini" and the ini built-ins
// read it, "hiscore.dat", and values as a saved game stores them.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/high_score.h"
#include "runner/core/ini_file.h"
#include "runner/core/memory_manager.h"
#include "runner/core/options_file.h"
#include "runner/script/text_builder.h"
#include "runner/script/value.h"
#include "tests/fuzz/ending_errors.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/support/memory_buffer.h"

int Fuzz_IniText(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    ini.OpenFromString(text.c_str());
    RunnerOptions options;
    Options_ReadDefault(ini, options);
    // Every key read back, then an edit of the first section, as the ini
    // built-ins would make it.
    for (const IniSection* section = ini.Sections(); section != nullptr; section = section->next) {
        for (const IniKey* key = section->keys; key != nullptr; key = key->next) {
            (void)ini.ReadInt(section->name, key->key, 0);
        }
    }
    if (const IniSection* first = ini.Sections(); first != nullptr && first->keys != nullptr) {
        const std::string section = first->name != nullptr ? first->name : "";
        const std::string key = first->keys->key != nullptr ? first->keys->key : "";
        ini.WriteString(section.c_str(), "added", "value");
        ini.DeleteKey(section.c_str(), key.c_str());
    }
    char* written = ini.WriteIniFile();
    // The size the built-ins allocate by must be the size of the text built.
    if (written != nullptr && std::strlen(written) != ini.GetTextSize()) std::abort();
    MemoryManager_Free(written);
    return 0;
}

int Fuzz_HighScore(const uint8_t* data, size_t size)
{
    HighScore_Clear();
    HighScore_Deserialise({data, size});
    for (int place = 1; place <= HIGHSCORE_PLACES; ++place) {
        if (const char* name = HighScore_GetName(place)) (void)std::strlen(name);
    }
    // What was read is written and read again, as the next run would.
    const std::vector<uint8_t> again = HighScore_Serialise();
    HighScore_Deserialise(again);
    HighScore_Clear();
    return 0;
}

int Fuzz_SavedValues(const uint8_t* data, size_t size)
{
    // Runtime errors met while printing would report on the consoles.
    static const bool quiet = (Console_SetHeadless(true), true);
    (void)quiet;
    MemoryBuffer buffer;
    buffer.bytes.assign(data, data + size);
    // A saved game is a run of stored values; each read value is then used
    // as a script would (printed) and stored again.
    MemoryBuffer stored;
    for (int i = 0; i < 64 && buffer.BytesLeft() > 0; ++i) {
        RValue value = RValue_MakeKind(KIND_UNDEFINED);
        const bool read = RValue_Deserialise(&value, &buffer);
        if (read) {
            // Printing an unset value is a script's runtime error.
            RunToEnd([&] {
                CTextBuilder text;
                text.AppendValue(&value);
            });
            RValue_Serialise(&value, &stored);
        }
        RValue_Release(&value);
        if (!read) break;
    }
    return 0;
}
