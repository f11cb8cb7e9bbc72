#include "platform/gl_driver_pin.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>

namespace {

bool g_noted = false;
bool g_pinned = false;
std::vector<std::string> g_before;
std::vector<std::string> g_pinnedPaths;
// The handles are never closed: holding them is what keeps the modules.
std::vector<void*> g_handles;

int CollectModule(dl_phdr_info* info, size_t, void* context)
{
    // The program itself has an empty name.
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
        static_cast<std::vector<std::string>*>(context)->emplace_back(info->dlpi_name);
    }
    return 0;
}

}  // namespace

std::vector<std::string> Platform_LoadedModules()
{
    std::vector<std::string> modules;
    dl_iterate_phdr(CollectModule, &modules);
    return modules;
}

void GlDriver_NoteModulesBeforeWindow()
{
    if (g_noted) return;
    g_noted = true;
    g_before = Platform_LoadedModules();
    std::sort(g_before.begin(), g_before.end());
}

void GlDriver_PinLoadedModules()
{
    if (g_pinned || !g_noted) return;
    g_pinned = true;
    for (const std::string& path : Platform_LoadedModules()) {
        if (std::binary_search(g_before.begin(), g_before.end(), path)) continue;
        // NOLOAD only takes another reference on a module already mapped;
        // NODELETE keeps it mapped when every reference is gone. Entries that
        // are no file (the kernel's vDSO) are refused and left alone.
        void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        if (handle == nullptr) continue;
        g_handles.push_back(handle);
        g_pinnedPaths.push_back(path);
    }
    g_before.clear();
}

const std::vector<std::string>& GlDriver_PinnedModules() { return g_pinnedPaths; }
