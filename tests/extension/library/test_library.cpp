// A shared library of the tests' own, loaded by the runner as a game's
// external library: a function of every call shape, each answering a sum
// of its arguments weighted by position (a text argument counts as the
// number it spells), as a real or as the text "s=<sum>"; functions that
// keep state across calls; and the callbacks hook through which a library posts asynchronous events.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#define ZB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

double V(double real) { return real; }
double V(const char* text) { return text != nullptr ? std::strtod(text, nullptr) : -1000.0; }

double Weighted(std::initializer_list<double> values)
{
    double sum = 0.0;
    double weight = 1.0;
    for (const double v : values) {
        sum += weight * v;
        weight += 1.0;
    }
    return sum;
}

const char* Text(double sum)
{
    static char text[64];
    std::snprintf(text, sizeof text, "s=%.17g", sum);
    return text;
}

int g_initialised = 0;
int g_calls = 0;

using PostEvent = void (*)(int32_t map, int32_t subNumber);
using CreateMap = int32_t (*)(int32_t count, ...);
using AddReal = int32_t (*)(int32_t map, const char* key, double value);
using AddString = int32_t (*)(int32_t map, const char* key, const char* value);
PostEvent g_post = nullptr;
CreateMap g_createMap = nullptr;
AddReal g_addReal = nullptr;
AddString g_addString = nullptr;

}  // namespace

#include "tests/extension/library/shapes.inc"

// A text result that is no text at all.
ZB_EXPORT const char* null_text(void) { return nullptr; }

// The package's initialisation and finalisation, and what they leave.
ZB_EXPORT double ext_init(void)
{
    ++g_initialised;
    return 0.0;
}
ZB_EXPORT double ext_calls(void) { return 100.0 * g_initialised + ++g_calls; }
// The finalisation leaves its mark in the file the test names, since the
// process ends right after it.
ZB_EXPORT double ext_final(void)
{
    if (const char* path = std::getenv("ZB_EXT_FINAL_FILE")) {
        if (FILE* file = std::fopen(path, "w")) {
            std::fprintf(file, "final after %d initialisation(s) and %d call(s)\n", g_initialised, g_calls);
            std::fclose(file);
        }
    }
    return 0.0;
}

ZB_EXPORT void zb_RegisterCallbacks(void* post, void* createMap, void* addReal, void* addString)
{
    g_post = reinterpret_cast<PostEvent>(post);
    g_createMap = reinterpret_cast<CreateMap>(createMap);
    g_addReal = reinterpret_cast<AddReal>(addReal);
    g_addString = reinterpret_cast<AddString>(addString);
}

// Posts event subNumber with a map {"value": value, "from": "library"};
// answers the map's index, or -1 before the callbacks came.
ZB_EXPORT double post_event(double subNumber, double value)
{
    if (g_post == nullptr) return -1.0;
    const int32_t map = g_createMap(1, "value", value, static_cast<const char*>(nullptr));
    g_addString(map, "from", "library");
    g_addReal(map, "twice", 2.0 * value);
    g_post(map, static_cast<int32_t>(subNumber));
    return map;
}
