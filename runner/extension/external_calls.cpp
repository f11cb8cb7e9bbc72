#include "runner/extension/external_calls.h"

#include <array>
#include <cstdarg>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/shared_library.h"
#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/data/async_requests.h"
#include "runner/data/ds_tables.h"
#include "runner/script/arg_readers.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

struct ExternalEntry {
    std::string path;  // as resolved in the game's folder
    void* module = nullptr;
    std::string name;  // as requested
    void* address = nullptr;
    int decorated = 0;
    int argumentCount = 0;
    std::array<int, DLL_MAX_ARGUMENTS> argumentKinds{};  // 0 real, 1 text
    int resultKind = 0;                                  // 0 real, 1 text
};

// Lives as long as the process, like the libraries its entries loaded.
std::vector<ExternalEntry>& g_entries = *new std::vector<ExternalEntry>;

// Windows' "module not found" and "not a loadable image", the codes the
// load-failure message has always carried.
constexpr int kErrorModuleNotFound = 126;
constexpr int kErrorBadImage = 193;

bool EndsWithDll(const std::string& name)
{
    if (name.size() < 4) return false;
    const char* tail = name.c_str() + name.size() - 4;
    return tail[0] == '.' && (tail[1] | 0x20) == 'd' && (tail[2] | 0x20) == 'l' && (tail[3] | 0x20) == 'l';
}

// Whether a game-given name stays inside the folder it is taken relative to:
// not absolute (a leading "/" or a drive letter) and no ".." component.
bool StaysInside(const std::string& name)
{
    if (name.empty() || name[0] == '/') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// ---- the call shapes ---------------------------------------------------------
//
// A shape is one function-pointer type; a call converts the entry's address to
// it and passes the prepared arguments by their declared kinds. The shapes are
// generated from a key: mixed shapes from (count, mask of text arguments,
// result kind), the all-real ones from (count, result kind).

using CallShape = void (*)(void* address, const double* reals, const char* const* texts, RValue* result);

template <bool Text>
using ArgumentType = std::conditional_t<Text, const char*, double>;

template <bool Text>
ArgumentType<Text> Argument(const double* reals, const char* const* texts, size_t i)
{
    if constexpr (Text) return texts[i];
    else return reals[i];
}

template <bool TextResult>
void StoreResult(RValue* result, std::conditional_t<TextResult, const char*, double> value)
{
    if constexpr (TextResult) {
        RValue_Release(result);
        RValue_SetString(result, value != nullptr ? value : "");
    } else {
        RValue_SetReal(result, value);
    }
}

template <bool TextResult, unsigned Mask, size_t... I>
void CallMixed(void* address, [[maybe_unused]] const double* reals, [[maybe_unused]] const char* const* texts, RValue* result,
               std::index_sequence<I...>)
{
    using Result = std::conditional_t<TextResult, const char*, double>;
    using Function = Result (*)(ArgumentType<((Mask >> I) & 1u) != 0>...);
    const auto function = reinterpret_cast<Function>(address);
    StoreResult<TextResult>(result, function(Argument<((Mask >> I) & 1u) != 0>(reals, texts, I)...));
}

// Mixed shape k (0 to 61): k / 2 numbers the argument form, counting forms
// of 0 arguments, then the 2 of 1, the 4 of 2, ...; k % 2 is the result kind.
constexpr int MixedCount(int form) { return form >= 15 ? 4 : form >= 7 ? 3 : form >= 3 ? 2 : form >= 1 ? 1 : 0; }
constexpr int MixedIndex(int count, unsigned mask, int resultKind)
{
    return 2 * ((1 << count) - 1 + static_cast<int>(mask)) + resultKind;
}

template <int K>
void MixedShape(void* address, const double* reals, const char* const* texts, RValue* result)
{
    constexpr int form = K / 2;
    constexpr int count = MixedCount(form);
    constexpr unsigned mask = static_cast<unsigned>(form - ((1 << count) - 1));
    CallMixed<K % 2 == 1, mask>(address, reals, texts, result, std::make_index_sequence<count>{});
}

template <size_t... K>
constexpr std::array<CallShape, sizeof...(K)> MixedShapes(std::index_sequence<K...>)
{
    return {MixedShape<static_cast<int>(K)>...};
}
constexpr auto kMixedShapes = MixedShapes(std::make_index_sequence<62>{});

template <size_t>
using Real = double;

template <bool TextResult, size_t... I>
void CallReals(void* address, const double* reals, RValue* result, std::index_sequence<I...>)
{
    using Result = std::conditional_t<TextResult, const char*, double>;
    using Function = Result (*)(Real<I>...);
    StoreResult<TextResult>(result, reinterpret_cast<Function>(address)(reals[I]...));
}

// All-real shape k: k / 2 + 5 reals, k % 2 the result kind.
template <int K>
void RealShape(void* address, const double* reals, const char* const*, RValue* result)
{
    CallReals<K % 2 == 1>(address, reals, result, std::make_index_sequence<K / 2 + 5>{});
}

template <size_t... K>
constexpr std::array<CallShape, sizeof...(K)> RealShapes(std::index_sequence<K...>)
{
    return {RealShape<static_cast<int>(K)>...};
}
constexpr auto kRealShapes = RealShapes(std::make_index_sequence<2 * (DLL_MAX_ARGUMENTS - 4)>{});

CallShape ShapeOf(const ExternalEntry& entry)
{
    const int count = entry.argumentCount;
    if (count <= DLL_MAX_MIXED_ARGUMENTS) {
        unsigned mask = 0;
        for (int i = 0; i < count; ++i) mask |= static_cast<unsigned>(entry.argumentKinds[static_cast<size_t>(i)] & 1) << i;
        return kMixedShapes[static_cast<size_t>(MixedIndex(count, mask, entry.resultKind))];
    }
    return kRealShapes[static_cast<size_t>(2 * (count - 5) + entry.resultKind)];
}

// ---- what a library's "RegisterCallbacks" function is handed ----------------
// Plain functions of fixed C types over the runner's own services, each
// checking what it is given.

void PostEventForLibrary(int32_t map, int32_t subNumber)
{
    if (DS_GetMap(map) != nullptr) Async_PostEvent(map, subNumber);
}

// (count, then count triples: key text, real, text or null); a count past
// what any event map holds is taken as none.
int32_t CreateMapForLibrary(int32_t count, ...)
{
    constexpr int32_t kMaxEntries = 256;
    std::vector<DsMapTriple> triples;
    if (count > 0 && count <= kMaxEntries) {
        va_list list;
        va_start(list, count);
        for (int32_t i = 0; i < count; ++i) {
            DsMapTriple t{};
            t.key = va_arg(list, const char*);
            t.real = va_arg(list, double);
            t.text = va_arg(list, const char*);
            if (t.key != nullptr) triples.push_back(t);
        }
        va_end(list);
    }
    return DS_CreateMap(static_cast<int32_t>(triples.size()), triples.data());
}

int32_t AddRealForLibrary(int32_t map, const char* key, double value)
{
    return key != nullptr && DS_MapAddRealLocked(map, key, value) ? 1 : 0;
}

int32_t AddStringForLibrary(int32_t map, const char* key, const char* value)
{
    return key != nullptr && DS_MapAddStringLocked(map, key, value != nullptr ? value : "") ? 1 : 0;
}

using RegisterCallbacks = void (*)(void*, void*, void*, void*);

}  // namespace

std::string DLL_ResolvePath(const char* dll)
{
    if (dll == nullptr) return "";
    std::string name = dll;
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    if (!StaysInside(name)) return "";
    if (EndsWithDll(name)) name.replace(name.size() - 4, 4, ".so");
    if (!LoadSave_BundleFileExists(name.c_str())) return "";
    return LoadSave_BundleFileName(name.c_str());
}

int DLL_Define(const char* dll, const char* name, int /*convention*/, int argumentCount, const bool* stringArguments,
               bool stringResult)
{
    const char* shownName = name != nullptr ? name : "";
    if (argumentCount > DLL_MAX_ARGUMENTS) {
        DebugConsole->Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n",
                             shownName, argumentCount);
        return -1;
    }
    if (argumentCount < 0 || (argumentCount > 0 && stringArguments == nullptr)) return -1;
    if (argumentCount > DLL_MAX_MIXED_ARGUMENTS) {
        for (int i = 0; i < argumentCount; ++i) {
            if (stringArguments[i]) {
                DebugConsole->Output(
                    "ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n",
                    shownName);
                return -1;
            }
        }
    }
    if (name == nullptr || name[0] == '\0') return -1;

    const std::string path = DLL_ResolvePath(dll);
    if (path.empty()) {
        DebugConsole->Output("The library %s is not in the game's folder\n", dll != nullptr ? dll : "");
        OutputConsole->Output("LoadLibraryA failed with error code %d\n", kErrorModuleNotFound);
        return -1;
    }
    void* module = nullptr;
    for (const ExternalEntry& entry : g_entries) {
        if (entry.path == path) module = entry.module;
    }
    if (module == nullptr) {
        std::string reason;
        module = Platform_OpenLibrary(path.c_str(), &reason);
        if (module == nullptr) {
            DebugConsole->Output("Loading %s failed: %s\n", path.c_str(), reason.c_str());
            OutputConsole->Output("LoadLibraryA failed with error code %d\n", kErrorBadImage);
            return -1;
        }
    }

    ExternalEntry entry;
    entry.path = path;
    entry.module = module;
    entry.name = name;
    entry.address = Platform_FindSymbol(module, name);
    if (entry.address == nullptr) {
        // The callee-cleans form's name carries the arguments' byte size:
        // 8 for each real, 4 for each text.
        int bytes = 0;
        for (int i = 0; i < argumentCount; ++i) bytes += stringArguments[i] ? 4 : 8;
        const std::string decorated = "_" + entry.name + "@" + std::to_string(bytes);
        entry.address = Platform_FindSymbol(module, decorated.c_str());
        entry.decorated = 1;
    }
    if (entry.address == nullptr) {
        DebugConsole->Output("The function %s is not in %s\n", name, path.c_str());
        return -1;
    }
    entry.argumentCount = argumentCount;
    for (int i = 0; i < argumentCount; ++i) entry.argumentKinds[static_cast<size_t>(i)] = stringArguments[i] ? 1 : 0;
    entry.resultKind = stringResult ? 1 : 0;
    void* address = entry.address;
    g_entries.push_back(std::move(entry));
    if (std::strstr(name, "RegisterCallbacks") != nullptr) {
        reinterpret_cast<RegisterCallbacks>(address)(
            reinterpret_cast<void*>(PostEventForLibrary), reinterpret_cast<void*>(CreateMapForLibrary),
            reinterpret_cast<void*>(AddRealForLibrary), reinterpret_cast<void*>(AddStringForLibrary));
    }
    return static_cast<int>(g_entries.size()) - 1;
}

void DLL_Call(RValue* result, int id, int argumentCount, const RValue* arguments)
{
    RValue_SetReal(result, 0.0);
    if (id < 0 || id >= static_cast<int>(g_entries.size())) return;
    const ExternalEntry& entry = g_entries[static_cast<size_t>(id)];
    if (argumentCount != entry.argumentCount || entry.module == nullptr) return;
    std::array<double, DLL_MAX_ARGUMENTS> reals{};
    std::array<const char*, DLL_MAX_ARGUMENTS> texts{};
    for (int i = 0; i < argumentCount; ++i) {
        const RValue& v = arguments[i];
        switch (RValue_Kind(v)) {
        case KIND_NUMBER:
        case KIND_BOOL:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_STRING:
        case KIND_OBJECT: {
            RValue view = v;  // a bitwise view: the reader neither keeps nor frees it
            reals[static_cast<size_t>(i)] = Code_GetArgReal(&view, 0);
            break;
        }
        default: break;
        }
        if (RValue_Kind(v) == KIND_STRING) texts[static_cast<size_t>(i)] = RValue_GetString(&v);
        else if (RValue_Kind(v) == KIND_PTR) texts[static_cast<size_t>(i)] = static_cast<const char*>(v.ptr);
    }
    if (Runner_Switches().skipExternalCalls) return;
    // A text argument given no text would reach the library as a null
    // pointer, which a C function taking a string dereferences: the call
    // is refused and the result stays 0.
    for (int i = 0; i < argumentCount; ++i) {
        if (entry.argumentKinds[static_cast<size_t>(i)] != 1 || texts[static_cast<size_t>(i)] != nullptr) continue;
        const std::string message = "external_call(): argument " + std::to_string(i + 1) + " of " + entry.name +
                                    " is defined as a string but is not one";
        Runtime_Error(message.c_str(), false);
        return;
    }
    ShapeOf(entry)(entry.address, reals.data(), texts.data(), result);
}

void DLL_FreeByName(const char* dll)
{
    if (dll == nullptr) return;
    const std::string resolved = DLL_ResolvePath(dll);
    void* freed = nullptr;
    for (ExternalEntry& entry : g_entries) {
        if (entry.module == nullptr || (entry.path != dll && entry.path != resolved)) continue;
        if (freed == nullptr) {
            freed = entry.module;
            Platform_CloseLibrary(freed);
        }
        entry.module = nullptr;
    }
}

int DLL_Count() { return static_cast<int>(g_entries.size()); }

void DLL_Free() { g_entries.clear(); }
