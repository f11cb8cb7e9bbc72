/*
 * Asks SDL for each entry point in the header's tables by name; only a required one not found
 * fails the load.
 */
#include "platform/gl_functions.h"

#include <SDL.h>

#include <type_traits>

bool GlFunctions_Load(GlFunctions& gl, std::string* missing)
{
    bool complete = true;
    // A miss does not stop the loading, so missing collects every absent required name, after any
    // text already there.
    auto load = [&](auto& entry, const char* name) {
        using Entry = std::remove_reference_t<decltype(entry)>;
        entry = reinterpret_cast<Entry>(SDL_GL_GetProcAddress(name));
        if (entry != nullptr) return;
        complete = false;
        if (missing == nullptr) return;
        if (!missing->empty()) missing->append(", ");
        missing->append(name);
    };
// Clear becomes load(gl.Clear, "glClear").
#define ZB_GL_LOAD(type, name) load(gl.name, "gl" #name);
    ZB_GL_FUNCTIONS(ZB_GL_LOAD)
#undef ZB_GL_LOAD
#define ZB_GL_LOAD_OPTIONAL(type, name) gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));
    ZB_GL_OPTIONAL_FUNCTIONS(ZB_GL_LOAD_OPTIONAL)
#undef ZB_GL_LOAD_OPTIONAL
    return complete;
}
