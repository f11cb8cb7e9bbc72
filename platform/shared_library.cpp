/*
 * Wraps the dl calls around one opaque handle: open, look up, close, after which addresses found
 * through it may be dead.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

void* Platform_OpenLibrary(const char* path, std::string* error)
{
    // RTLD_LOCAL: one game library's symbols never stand in for another's.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && error != nullptr) {
        // dlerror clears its text when read, so it is taken once.
        const char* reason = dlerror();
        *error = reason != nullptr ? reason : "unknown reason";
    }
    return library;
}

void* Platform_FindSymbol(void* library, const char* name)
{
    if (library == nullptr || name == nullptr) return nullptr;
    return dlsym(library, name);
}

void Platform_CloseLibrary(void* library)
{
    if (library != nullptr) dlclose(library);
}
