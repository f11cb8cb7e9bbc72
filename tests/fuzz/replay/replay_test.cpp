// Replays every input kept for the fuzz targets (the seeds, and the inputs
// that once failed) through the targets' own bodies, so that CI runs them
// under ASan and UBSan without a fuzzing build: each must end cleanly.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_targets.h"

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define ZB_LSAN_SCOPES 1
#endif

namespace {

namespace fs = std::filesystem;

struct Target {
    const char* name;
    int (*body)(const uint8_t*, size_t);
    // A run that ends as a quit does (a fatal report unwinding, a debugger
    // watch that fails) leaves what its stack held for the process's exit to
    // drop, so its allocations are not counted as leaks (the fuzz script
    // runs these targets without leak detection too).
    bool endsLikeAQuit = false;
};

// Leak detection off for the objects allocated while it lives.
class LeaksNotCounted {
public:
    explicit LeaksNotCounted(bool on) : m_on(on)
    {
#ifdef ZB_LSAN_SCOPES
        if (m_on) __lsan_disable();
#endif
    }
    ~LeaksNotCounted()
    {
#ifdef ZB_LSAN_SCOPES
        if (m_on) __lsan_enable();
#endif
    }
    LeaksNotCounted(const LeaksNotCounted&) = delete;
    LeaksNotCounted& operator=(const LeaksNotCounted&) = delete;

private:
    bool m_on;
};

constexpr Target kTargets[] = {
    {"container_loader", Fuzz_ContainerLoader},
    {"ini_text", Fuzz_IniText},
    {"high_score", Fuzz_HighScore},
    {"saved_values", Fuzz_SavedValues},
    {"saved_game", Fuzz_SavedGame},
    {"csv", Fuzz_Csv},
    {"base64", Fuzz_Base64},
    {"zlib", Fuzz_Zlib},
    {"stream", Fuzz_Stream},
    {"ds_readers", Fuzz_DsReaders},
    {"images", Fuzz_Images},
    {"buffer_loads", Fuzz_BufferLoads},
    {"input_playback", Fuzz_InputPlayback},
    {"json_text", Fuzz_JsonText},
    {"zip_archive", Fuzz_ZipArchive},
    {"font_file", Fuzz_FontFile},
    {"gamepad_mappings", Fuzz_GamepadMappings},
    {"ogg", Fuzz_Ogg},
    // An exception no handler catches ends its input as a runtime error
    // does. It sets up and takes down the script-object runtime, so it runs
    // before the two bodies that end as a quit and leave their world behind.
    {"regexp_strings", Fuzz_RegExpStrings, true},
    {"bytecode_run", Fuzz_BytecodeRun, true},
    {"debugger_request", Fuzz_DebuggerRequest, true},
    {"net_packets", Fuzz_NetPackets},
    {"skeleton_text", Fuzz_SkeletonText},
    {"vector_sprite", Fuzz_VectorSprite},
    {"extn_chunk", Fuzz_ExtnChunk},
};

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

fs::path FuzzFolder() { return ZB_FUZZ_DIR; }

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, EveryKeptInputEndsCleanly)
{
    const Target& target = GetParam();
    int replayed = 0;
    for (const char* kind : {"seeds", "regressions"}) {
        const fs::path folder = FuzzFolder() / kind / target.name;
        if (!fs::is_directory(folder)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            SCOPED_TRACE(entry.path().string());
            const std::vector<uint8_t> bytes = ReadBytes(entry.path());
            const LeaksNotCounted quitLike(target.endsLikeAQuit);
            EXPECT_EQ(target.body(bytes.data(), bytes.size()), 0);
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0) << "every target keeps seeds in tests/fuzz/seeds/" << target.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

// A folder of kept inputs under a name no target has would never be replayed
// (nor fuzzed: `make fuzz` takes its targets from the seed folders).
TEST(FuzzReplayFolders, EveryKeptFolderNamesATarget)
{
    for (const char* kind : {"seeds", "regressions"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(FuzzFolder() / kind)) {
            const std::string name = entry.path().filename().string();
            const bool known = std::any_of(std::begin(kTargets), std::end(kTargets),
                                           [&](const Target& target) { return name == target.name; });
            EXPECT_TRUE(entry.is_directory() && known) << kind << "/" << name << " is not a fuzz target's folder";
        }
    }
}

}  // namespace
