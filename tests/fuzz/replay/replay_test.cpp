// Replays every input kept for the fuzz targets (the seeds, and the inputs
// that once failed) through the targets' own bodies, so that CI runs them
// under ASan and UBSan without a fuzzing build: each must end cleanly.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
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
    // An exception no handler catches ends its input as a runtime error does.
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

// Runs every input through the body and ends the process: 0 when each ended
// cleanly. Each input is named before it runs, so a crash's output ends with
// the input that made it.
[[noreturn]] void ReplayAndExit(const Target& target, const std::vector<fs::path>& inputs)
{
    int unclean = 0;
    for (const fs::path& input : inputs) {
        std::fprintf(stderr, "replaying %s\n", input.c_str());
        const std::vector<uint8_t> bytes = ReadBytes(input);
        const LeaksNotCounted quitLike(target.endsLikeAQuit);
        if (target.body(bytes.data(), bytes.size()) != 0) {
            std::fprintf(stderr, "%s did not end cleanly\n", input.c_str());
            ++unclean;
        }
    }
#ifdef ZB_LSAN_SCOPES
    // Leaks end the process here with the sanitizer's report.
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    _exit(unclean == 0 ? 0 : 1);
}

// Each target runs in a process of its own (a fresh start of this program),
// as a fuzzer runs it and as ctest runs each test: the bodies share the
// runner's one world, and what one leaves (a quit-like end leaves its world
// behind; a game's release empties the tables another built its world on)
// must not decide how the next runs, whatever the order of the tests.
TEST_P(FuzzReplay, EveryKeptInputEndsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Target& target = GetParam();
    std::vector<fs::path> inputs;
    for (const char* kind : {"seeds", "regressions"}) {
        const fs::path folder = FuzzFolder() / kind / target.name;
        if (!fs::is_directory(folder)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) inputs.push_back(entry.path());
    }
    ASSERT_FALSE(inputs.empty()) << "every target keeps seeds in tests/fuzz/seeds/" << target.name;
    std::sort(inputs.begin(), inputs.end());
    EXPECT_EXIT(ReplayAndExit(target, inputs), ::testing::ExitedWithCode(0), "") << inputs.size() << " inputs";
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
