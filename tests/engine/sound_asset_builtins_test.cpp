// The sound asset built-ins as the resource group registers them, called
// through their function-table entries on the legacy sound table, with files
// from the game's bundle and save area.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runner/audio/audio_engine.h"
#include "runner/audio/sound_table.h"
#include "runner/engine/function_groups.h"
#include "runner/script/function_table.h"
#include "tests/audio/wav_image.h"
#include "tests/script/builtin_call.h"
#include "tests/support/temp_world.h"

namespace {

// One function table entry as Find returns it. An index of -1 and a null routine mean that the
// name is not registered.
struct Entry {
    int index = -1;
    TRoutine routine = nullptr;
    int argumentCount = 0;
    uint8_t flag = 0;
};

// Registers only the resource group and starts each test with no sounds and the legacy system
// selected. The bundle and the save area get files with the same bytes under different names, so a
// sound's name tells which of the two it was loaded from.
class SoundAssetBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        FunctionTable_Free();
        Function_Resource_Register();
        Sound_Free();
        Audio_SetNewSystem(false);
        const std::vector<uint8_t> wav = WavImage(std::vector<int16_t>(4800, 900), 48000);
        const std::string bytes(wav.begin(), wav.end());
        WriteFileText(m_world.bundle + "tone.wav", bytes);
        WriteFileText(m_world.save + "saved.wav", bytes);
    }
    // Switches the newer system off again because a test may have turned it on, and the setting
    // would otherwise carry over into later tests.
    void TearDown() override
    {
        Sound_Free();
        Audio_SetNewSystem(false);
        FunctionTable_Free();
    }
    // Scans the table for the first entry with this name. Each step overwrites e, so a failed
    // search returns a fresh Entry and not e, which would still hold the data of the last entry
    // scanned.
    static Entry Find(const char* name)
    {
        Entry e;
        for (int i = 0; i < FunctionTable_Count(); ++i) {
            const char* n = nullptr;
            Function_GetInfo(i, &n, &e.routine, &e.argumentCount, &e.flag);
            if (n != nullptr && std::string(n) == name) {
                e.index = i;
                return e;
            }
        }
        return Entry{};
    }
    static TRoutine R(const char* name) { return Find(name).routine; }

    TempWorld m_world;
};

TEST_F(SoundAssetBuiltins, TheyRegisterBetweenBackgroundsAndFontsWithTheirCountsAndFlags)
{
    const struct {
        const char* name;
        int argumentCount;
        uint8_t flag;
    } rows[] = {{"sound_name", 1, 0},    {"sound_exists", 1, 0},      {"sound_get_name", 1, 0},
                {"sound_get_kind", 1, 0}, {"sound_get_preload", 1, 0}, {"sound_discard", 1, 0},
                {"sound_restore", 1, 0},  {"sound_add", 3, 1},         {"sound_replace", 4, 1},
                {"sound_delete", 1, 1},   {"audio_delete", 1, 1}};
    int previous = Find("sound_name").index - 1;
    // Also catches a missing sound_name, whose index of -1 would make this -2.
    ASSERT_GE(previous, 0);
    const char* before = nullptr;
    TRoutine routine = nullptr;
    int count = 0;
    uint8_t flag = 0;
    Function_GetInfo(previous, &before, &routine, &count, &flag);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(std::string(before).rfind("background_", 0), 0u) << before << " comes before the sounds";
    for (const auto& row : rows) {
        const Entry e = Find(row.name);
        EXPECT_EQ(e.index, previous + 1) << row.name << " follows the entry before it";
        EXPECT_EQ(e.argumentCount, row.argumentCount) << row.name;
        EXPECT_EQ(e.flag, row.flag) << row.name;
        // Continues from the index actually found, so one entry squeezed in fails a single row and
        // not all the rows after it.
        previous = e.index;
    }
    EXPECT_EQ(Find("font_name").index, previous + 1);
    EXPECT_EQ(R("audio_delete"), R("sound_delete"));
    EXPECT_EQ(R("sound_name"), R("sound_get_name"));
}

TEST_F(SoundAssetBuiltins, AddedSoundsAnswerUntilDeletedAndBadIndicesAreRefused)
{
    // Index 0 from the bundle, 1 a missing file (the index stays taken), 2
    // from the save area.
    EXPECT_EQ(BuiltinCall(R("sound_add"), {"tone.wav", 0, 1}).Number(), 0.0);
    EXPECT_EQ(BuiltinCall(R("sound_add"), {"nowhere.wav", 0, 1}).Number(), -1.0);
    EXPECT_EQ(BuiltinCall(R("sound_add"), {"saved.wav", 2, 0}).Number(), 2.0);
    ASSERT_NE(Sound_Data(0), nullptr);
    // The record holds the whole file, as many bytes as were written.
    EXPECT_EQ(Sound_Data(0)->m_stream.size(), WavImage(std::vector<int16_t>(4800, 900), 48000).size());
    EXPECT_EQ(Sound_Data(0)->m_extension, ".wav");
    EXPECT_GE(Sound_Data(0)->m_slot, 0) << "a preloaded sound is prepared";
    EXPECT_EQ(Sound_Data(2)->m_slot, -1) << "a sound not preloaded waits for its first play";

    // The indexes cover loaded sounds (0 and 2), the missing file (1), places past the end (3, 7
    // and 9) and negative ones (-1 and -4). Where there is no sound the kind is -1, but the
    // preload answer is 0.
    const struct {
        const char* builtin;
        int index;
        double number;  // NaN: a text result
        const char* text;
    } cases[] = {
        {"sound_exists", 0, 1, nullptr},        {"sound_exists", 2, 1, nullptr},
        {"sound_exists", 3, 0, nullptr},        {"sound_exists", -1, 0, nullptr},
        {"sound_get_name", 0, NAN, "tone.wav"}, {"sound_name", 2, NAN, "saved.wav"},
        {"sound_get_name", 7, NAN, "<undefined>"},
        {"sound_get_kind", 0, 0, nullptr},      {"sound_get_kind", 2, 2, nullptr},
        {"sound_get_kind", 1, -1, nullptr},     {"sound_get_kind", 9, -1, nullptr},
        {"sound_get_preload", 0, 1, nullptr},   {"sound_get_preload", 2, 0, nullptr},
        {"sound_get_preload", -4, 0, nullptr},
    };
    for (const auto& c : cases) {
        // The text pointer chooses the comparison. The NaN in the text rows is only a filler,
        // since NaN equals nothing, not even itself.
        BuiltinCall call(R(c.builtin), {c.index});
        if (c.text != nullptr) EXPECT_EQ(call.Text(), c.text) << c.builtin << "(" << c.index << ")";
        else EXPECT_EQ(call.Number(), c.number) << c.builtin << "(" << c.index << ")";
    }

    // Discard gives the slot up; restore prepares a new one.
    BuiltinCall(R("sound_discard"), {0}).Run();
    EXPECT_EQ(Sound_Data(0)->m_slot, -1);
    BuiltinCall(R("sound_restore"), {0}).Run();
    EXPECT_GE(Sound_Data(0)->m_slot, 0);
    // An index past the table and a negative one: there is no result to compare, the calls only
    // have to return.
    BuiltinCall(R("sound_discard"), {42}).Run();
    BuiltinCall(R("sound_restore"), {-1}).Run();

    // Replace needs a record; a file it cannot load leaves an empty record.
    EXPECT_EQ(BuiltinCall(R("sound_replace"), {2, "tone.wav", 0, 0}).Number(), 1.0);
    // The kind was 2 when the sound was added, so 0 shows that the record took the new value.
    EXPECT_EQ(BuiltinCall(R("sound_get_kind"), {2}).Number(), 0.0);
    EXPECT_EQ(BuiltinCall(R("sound_get_name"), {2}).Text(), "saved.wav") << "the name is kept";
    EXPECT_EQ(BuiltinCall(R("sound_replace"), {5, "tone.wav", 0, 0}).Number(), 0.0);
    // The three are the indexes 0, 1 and 2, with the missing file counted.
    EXPECT_EQ(Sound_Count(), 3) << "no record appears at an index past the table";

    EXPECT_EQ(BuiltinCall(R("sound_delete"), {0}).Number(), 1.0);
    EXPECT_EQ(BuiltinCall(R("sound_exists"), {0}).Number(), 0.0);
    EXPECT_EQ(BuiltinCall(R("sound_get_name"), {0}).Text(), "<undefined>");
    // Both names lead to one routine, so this sees the deletion made through sound_delete.
    EXPECT_EQ(BuiltinCall(R("audio_delete"), {0}).Number(), 0.0) << "a deleted sound is not deleted twice";
    EXPECT_EQ(BuiltinCall(R("audio_delete"), {-3}).Number(), 0.0);
    // Sound 2 is still there to delete, so removing sound 0 did not shift the indexes.
    EXPECT_EQ(BuiltinCall(R("audio_delete"), {2}).Number(), 1.0);
}

TEST_F(SoundAssetBuiltins, WithTheNewerEngineTheChangingOnesDoNothingAndLeaveTheirResult)
{
    // Added while the legacy system is still selected, so that the calls below have a record they
    // could change.
    ASSERT_EQ(BuiltinCall(R("sound_add"), {"tone.wav", 0, 0}).Number(), 0.0);
    Audio_SetNewSystem(true);
    // The legacy path would answer with a number here, either the new index or -1.
    EXPECT_EQ(RValue_Kind(BuiltinCall(R("sound_add"), {"tone.wav", 0, 0}).Result()), KIND_UNDEFINED);
    EXPECT_EQ(RValue_Kind(BuiltinCall(R("sound_replace"), {0, "tone.wav", 1, 0}).Result()), KIND_UNDEFINED);
    EXPECT_EQ(RValue_Kind(BuiltinCall(R("sound_delete"), {0}).Result()), KIND_UNDEFINED);
    EXPECT_EQ(RValue_Kind(BuiltinCall(R("audio_delete"), {0}).Result()), KIND_UNDEFINED);
    // The second sound_add took no index.
    EXPECT_EQ(Sound_Count(), 1);
    EXPECT_NE(Sound_Data(0), nullptr) << "nothing was deleted";
    // The refused sound_replace asked for kind 1, so a kind of 0 also shows that the record was
    // left as it was.
    EXPECT_EQ(BuiltinCall(R("sound_get_kind"), {0}).Number(), 0.0) << "the legacy record still answers";
    EXPECT_EQ(BuiltinCall(R("sound_get_name"), {0}).Text(), "<undefined>") << "the newer engine has no sound 0";
    EXPECT_EQ(BuiltinCall(R("sound_exists"), {0}).Number(), 0.0);
}

}  // namespace
