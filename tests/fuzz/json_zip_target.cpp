// JSON text as json_decode and the secure map files read it, and zip
// archives as zip_unzip unpacks them into the save area.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runner/core/files.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_secure.h"
#include "runner/data/ds_tables.h"
#include "runner/data/json_builtins.h"
#include "runner/object/run_commands.h"
#include "runner/script/value.h"
#include "runner/script/shared_string.h"
#include "tests/fuzz/fuzz_targets.h"

namespace fs = std::filesystem;

int Fuzz_JsonText(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    RValue argument = RValue_MakeKind(KIND_UNDEFINED);
    RValue_CreateString(&argument, text.c_str());
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    F_JsonDecode(result, nullptr, nullptr, 1, &argument);
    // What was decoded is encoded and parsed again, as a secure save and load would.
    if (RValue_Kind(result) == KIND_NUMBER && result.val >= 0) {
        std::string encoded;
        JSON_MapToText(static_cast<int32_t>(result.val), encoded);
        JSON_TextToMap(encoded.c_str(), -1);
    }
    RValue_Release(&result);
    RValue_Release(&argument);

    // The same bytes as the payload of a secure map buffer of this machine.
    const std::string secure = DS_SecureHeader() + text;
    const int32_t buffer = Buffer_CreateFromBytes(secure.data(), static_cast<int32_t>(secure.size()));
    RValue index = RValue_MakeReal(buffer);
    F_DsMapSecureLoadBuffer(result, nullptr, nullptr, 1, &index);
    RValue_Release(&result);
    Buffer_Delete(buffer);
    DS_DestroyAll();
    return 0;
}

namespace {

// A save area of its own for the whole run.
const fs::path& FuzzWorld()
{
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "zb_fuzz_zip_XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        const fs::path folder = made != nullptr ? fs::path(made) : fs::temp_directory_path();
        fs::create_directories(folder / "bundle");
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        LoadSave_SetGameFile((folder / "bundle" / "data.win").c_str());
        LoadSave_SetSaveName("FuzzZip");
        return folder;
    }();
    return root;
}

}  // namespace

int Fuzz_ZipArchive(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    const fs::path& root = FuzzWorld();
    const fs::path archive = root / "bundle" / "in.zip";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Command_UnzipLimits() = UnzipLimits{uint64_t{1} << 20, uint64_t{4} << 20};
    const std::string folder = LoadSave_SaveFileName("out");
    Command_Unzip(archive.c_str(), folder.c_str());
    std::error_code error;
    fs::remove_all(root / "data", error);
    return 0;
}
