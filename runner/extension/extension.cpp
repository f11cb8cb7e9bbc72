#include "runner/extension/extension.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/asset/asset_chunks.h"
#include "runner/asset/script_table.h"
#include "runner/extension/extension_class.h"
#include "runner/extension/external_calls.h"
#include "runner/object/constants.h"
#include "runner/object/instance.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/value.h"

namespace {

constexpr int kCallKindExternal = 0;
// A slot keeps this kind until Extension_Prepare files a function there, so an unused id between
// used ones is refused by Extension_Call.
constexpr int kCallKindNone = -1;

struct FunctionSlot {
    int binding = -1;
    int callKind = kCallKindNone;
    CExtensionFunction* function = nullptr;
};

struct Tables {
    std::vector<std::unique_ptr<CExtensionPackage>> packages;  // null: none or dropped
    std::vector<FunctionSlot> functions;                       // by id
    std::vector<const CExtensionFile*> initialised;            // files whose initialisation ran
};
// Lives as long as the process: a run that ends from inside the game exits
// with the packages still listed.
Tables& g_ext = *new Tables;

// What one chunk may declare, so that a malformed count cannot make the
// loader build records by the million.
constexpr uint64_t kMaxFiles = 1u << 16;
// Running totals over one whole load, not per package; 64 bits wide so that adding 32-bit counts
// cannot wrap round below the limits.
uint64_t g_loadedFiles = 0;
uint64_t g_loadedFunctions = 0;

const char* Text(uint32_t offset)
{
    const char* text = GameData_TextAt(offset);
    return text != nullptr ? text : "";
}

LoadResult Malformed(const std::string& what) { return LoadResult::Failure("The EXTN chunk's " + what); }

// count u32 offsets at `at`, each checked to lie in the container.
bool ReadOffsets(uint32_t at, uint32_t count, std::vector<uint32_t>& offsets)
{
    const size_t size = GameData_Get().container.size();
    // Dividing the room left avoids the overflow that at + 4 * count could have: with size 100 and
    // at 90, 10 / 4 gives 2, so a count of 3 is refused before anything is allocated.
    if (at > size || (size - at) / 4 < count) return false;
    offsets.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        Asset_ReadU32(at + 4 * i, offsets[i]);
        if (offsets[i] != 0 && (offsets[i] >= size || size - offsets[i] < 4)) return false;
    }
    return true;
}

LoadResult LoadFunction(uint32_t at, CExtensionFunction& function, const std::string& where)
{
    uint32_t name = 0, id = 0, callKind = 0, resultKind = 0, external = 0;
    int32_t count = 0;
    if (!Asset_ReadU32(at, name) || !Asset_ReadU32(at + 4, id) || !Asset_ReadU32(at + 8, callKind) ||
        !Asset_ReadU32(at + 12, resultKind) || !Asset_ReadU32(at + 16, external) || !Asset_ReadI32(at + 20, count)) {
        return Malformed(where + " runs past the container");
    }
    // Checked here because Extension_Prepare sizes its table by the largest id and indexes it
    // without a further check.
    if (id > EXTENSION_MAX_FUNCTION_ID) return Malformed(where + " has the id " + std::to_string(id) + ", past the largest");
    if (count < 0) return Malformed(where + " has a negative argument count");
    // Widened to 64 bits because a count of 0x40000000 times 4 would wrap to 0 in 32 bits; passing
    // this test bounds the vector below by the container's size.
    if (uint64_t{at} + 24 + 4 * uint64_t(count) > GameData_Get().container.size()) {
        return Malformed(where + "'s argument kinds run past the container");
    }
    std::vector<uint32_t> kinds(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i) Asset_ReadU32(at + 24 + 4 * static_cast<uint32_t>(i), kinds[static_cast<size_t>(i)]);
    function.SetName(Text(name));
    function.SetId(static_cast<int>(id));
    function.SetCallKind(static_cast<int>(callKind));
    function.SetReturnKind(static_cast<int>(resultKind));
    function.SetExternalName(Text(external));
    function.SetArgCount(count);
    // Kinds past the sixteenth are dropped by SetArgKind while the full count stays, so DLL_Define
    // can still refuse the function for having too many.
    for (int32_t i = 0; i < count; ++i) function.SetArgKind(i, static_cast<int>(kinds[static_cast<size_t>(i)]));
    return LoadResult::Success();
}

LoadResult LoadFile(uint32_t at, CExtensionFile& file, const std::string& where)
{
    uint32_t name = 0, finalName = 0, initName = 0, kind = 0, count = 0;
    if (!Asset_ReadU32(at, name) || !Asset_ReadU32(at + 4, finalName) || !Asset_ReadU32(at + 8, initName) ||
        !Asset_ReadU32(at + 12, kind) || !Asset_ReadU32(at + 16, count)) {
        return Malformed(where + " runs past the container");
    }
    std::vector<uint32_t> offsets;
    if (!ReadOffsets(at + 20, count, offsets)) return Malformed(where + "'s function list runs past the container");
    // Empty places count too, and the total is tested before SetFunctionCount allocates a record
    // for each place.
    g_loadedFunctions += count;
    if (g_loadedFunctions > EXTENSION_MAX_FUNCTION_ID + 1) return Malformed("functions are more than a game can have");
    file.SetName(Text(name));
    file.SetFinalName(Text(finalName));
    file.SetInitName(Text(initName));
    file.SetKind(static_cast<int>(kind));
    file.SetFunctionCount(static_cast<int>(count));
    for (uint32_t g = 0; g < count; ++g) {
        // An empty place keeps a function that has no name and binds to nothing.
        if (offsets[g] == 0) continue;
        const std::string function = where + " function " + std::to_string(g);
        if (LoadResult r = LoadFunction(offsets[g], *file.GetFunction(static_cast<int>(g)), function); !r.ok) return r;
    }
    return LoadResult::Success();
}

LoadResult LoadPackage(uint32_t at, CExtensionPackage& package, const std::string& where)
{
    uint32_t name = 0, folder = 0, className = 0, count = 0;
    if (!Asset_ReadU32(at, name) || !Asset_ReadU32(at + 4, folder) || !Asset_ReadU32(at + 8, className) ||
        !Asset_ReadU32(at + 12, count)) {
        return Malformed(where + " runs past the container");
    }
    std::vector<uint32_t> offsets;
    if (!ReadOffsets(at + 16, count, offsets)) return Malformed(where + "'s file list runs past the container");
    g_loadedFiles += count;
    if (g_loadedFiles > kMaxFiles) return Malformed("files are more than a game can have");
    package.SetName(Text(name));
    package.SetFolder(Text(folder));
    package.SetClassName(Text(className));
    package.SetFileCount(static_cast<int>(count));
    for (uint32_t f = 0; f < count; ++f) {
        if (offsets[f] == 0) continue;
        const std::string file = where + " file " + std::to_string(f);
        if (LoadResult r = LoadFile(offsets[f], *package.GetFile(static_cast<int>(f)), file); !r.ok) return r;
    }
    return LoadResult::Success();
}

FunctionSlot* FunctionSlotOf(int id)
{
    if (id < 0 || static_cast<size_t>(id) >= g_ext.functions.size()) return nullptr;
    return &g_ext.functions[static_cast<size_t>(id)];
}

bool Initialised(const CExtensionFile* file)
{
    for (const CExtensionFile* f : g_ext.initialised) {
        if (f == file) return true;
    }
    return false;
}

// Runs one file's initialisation or finalisation function by name.
bool RunFileFunction(const CExtensionPackage& package, const char* name, const char* missing)
{
    // A blank stand-in instance is self and other; no look-up finds it.
    const auto temporary = std::make_unique<CInstance>(0.0f, 0.0f, 0, 0, false);
    // Given a kind first so that RValue_Release has a valid value even when no branch stores a
    // result.
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    bool ran = true;
    const int32_t script = Script_Find(name);
    if (script >= 0) {
        if (!Script_Perform(script, temporary.get(), temporary.get(), 0, &result, nullptr)) {
            Show_Error(error_last.c_str(), true);
            ran = false;
        }
    } else if (const CExtensionFunction* function = package.FindFunction(name)) {
        // The return value is not looked at: a function whose library could not be bound still
        // counts as run. Only a failing script or a name found nowhere reports failure.
        Extension_Call(function->GetId(), 0, nullptr, &result);
    } else {
        const std::string text = std::string(missing) + name;
        Show_Error(text.c_str(), true);
        ran = false;
    }
    RValue_Release(&result);
    return ran;
}

}  // namespace

void Extension_Init()
{
    g_ext.packages.clear();
    g_ext.functions.clear();
    g_ext.initialised.clear();
}

LoadResult Extension_Load(uint32_t chunk, uint32_t length)
{
    Extension_Init();
    g_loadedFiles = 0;
    g_loadedFunctions = 0;
    std::vector<uint32_t> offsets;
    if (LoadResult r = Asset_ReadEntryOffsets("EXTN", chunk, length, offsets); !r.ok) return r;
    g_ext.packages.resize(offsets.size());
    for (size_t p = 0; p < offsets.size(); ++p) {
        if (offsets[p] == 0) continue;
        auto package = std::make_unique<CExtensionPackage>();
        // The package is built aside and listed only when complete; one malformed package discards
        // those already read too, leaving the tables empty.
        if (LoadResult r = LoadPackage(offsets[p], *package, "package " + std::to_string(p)); !r.ok) {
            Extension_Init();
            return r;
        }
        g_ext.packages[p] = std::move(package);
    }
    return LoadResult::Success();
}

bool Extension_Prepare()
{
    for (auto& package : g_ext.packages) {
        // The place stays as null, which the later loops skip. Dropping comes before the passes
        // below so that the package's ids and constants are not taken in.
        if (package && std::strcmp(package->GetName(), "Zorbit") == 0) package.reset();
    }
    int largest = -1;
    for (const auto& package : g_ext.packages) {
        if (!package) continue;
        for (int f = 0; f < package->GetFileCount(); ++f) {
            const CExtensionFile* file = package->GetFile(f);
            for (int c = 0; c < file->GetConstantCount(); ++c) {
                Code_Constant_Define(file->GetConstant(c)->GetName(), file->GetConstant(c)->GetValue());
            }
            for (int g = 0; g < file->GetFunctionCount(); ++g) {
                if (file->GetFunction(g)->GetId() > largest) largest = file->GetFunction(g)->GetId();
            }
        }
    }
    // With ids 0 and 3, largest is 3 and four slots are made; 1 and 2 keep the default and refuse
    // calls. With no functions, largest is still -1 and the table is empty.
    g_ext.functions.assign(static_cast<size_t>(largest + 1), FunctionSlot{});
    for (const auto& package : g_ext.packages) {
        if (!package) continue;
        for (int f = 0; f < package->GetFileCount(); ++f) {
            const CExtensionFile* file = package->GetFile(f);
            for (int g = 0; g < file->GetFunctionCount(); ++g) {
                CExtensionFunction* function = file->GetFunction(g);
                function->SetPackage(package.get());
                FunctionSlot& slot = g_ext.functions[static_cast<size_t>(function->GetId())];
                slot.function = function;
                bool texts[DLL_MAX_ARGUMENTS] = {};
                const int count = function->GetArgCount();
                // The flags stop at DLL_MAX_ARGUMENTS; DLL_Define refuses a larger count before it
                // reads them. An empty place's count of -1 fills none and is refused as well.
                for (int i = 0; i < count && i < DLL_MAX_ARGUMENTS; ++i) {
                    texts[i] = function->GetArgKind(i) == CExtensionFunction::kText;
                }
                slot.binding = DLL_Define(file->GetName(), function->GetExternalName(), function->GetCallKind() != 12,
                                          count, texts, function->GetReturnKind() == CExtensionFunction::kText);
                // Set even when the binding is -1: the call then goes to DLL_Call, which rejects
                // that id and leaves 0 as the result, instead of Extension_Call returning false.
                slot.callKind = kCallKindExternal;
            }
        }
    }
    return true;
}

int Extension_FindFunction(const char* name)
{
    // Empty places hold functions with an empty name, so an empty search must stop here or it
    // would match one of them and return its default id 0.
    if (name == nullptr || name[0] == '\0') return -1;
    for (const auto& package : g_ext.packages) {
        if (!package) continue;
        if (const CExtensionFunction* function = package->FindFunction(name)) return function->GetId();
    }
    return -1;
}

bool Extension_Call(int id, int argc, RValue* args, RValue* result)
{
    const FunctionSlot* slot = FunctionSlotOf(id);
    if (slot == nullptr || slot->callKind != kCallKindExternal) return false;
    DLL_Call(result, slot->binding, argc, args);
    return true;
}

bool Extension_CallByFunctionId(int number, int argc, RValue* args, RValue* result)
{
    // 500003 becomes id 3; a number below the base becomes negative and is refused by Slot.
    return Extension_Call(number - FUNCTION_ID_EXTENSION_BASE, argc, args, result);
}

bool Extension_RunInitFunctions()
{
    g_ext.initialised.clear();
    for (const auto& package : g_ext.packages) {
        if (!package) continue;
        for (int f = 0; f < package->GetFileCount(); ++f) {
            const CExtensionFile* file = package->GetFile(f);
            // A file naming no initialisation function counts as initialised, so its finalisation
            // function still runs later. At a failure the files already listed stay listed, and
            // only those can be finalised.
            if (file->GetInitName()[0] != '\0' &&
                !RunFileFunction(*package, file->GetInitName(), "Could not locate initialization function ")) {
                return false;
            }
            g_ext.initialised.push_back(file);
        }
    }
    return true;
}

bool Extension_RunFinalFunctions()
{
    bool ran = true;
    for (const auto& package : g_ext.packages) {
        if (!package || !ran) continue;
        for (int f = 0; f < package->GetFileCount() && ran; ++f) {
            const CExtensionFile* file = package->GetFile(f);
            if (!Initialised(file) || file->GetFinalName()[0] == '\0') continue;
            ran = RunFileFunction(*package, file->GetFinalName(), "Could not locate finalization function ");
        }
    }
    // Cleared even after a failure, so a second call runs nothing until initialisation has run
    // again.
    g_ext.initialised.clear();
    return ran;
}

int Extension_PackageCount() { return static_cast<int>(g_ext.packages.size()); }

CExtensionPackage* Extension_Package(int i)
{
    return i >= 0 && static_cast<size_t>(i) < g_ext.packages.size() ? g_ext.packages[static_cast<size_t>(i)].get() : nullptr;
}

int Extension_Binding(int id)
{
    const FunctionSlot* slot = FunctionSlotOf(id);
    return slot != nullptr ? slot->binding : -1;
}
