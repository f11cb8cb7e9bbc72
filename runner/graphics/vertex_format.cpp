/*
 * Builds vertex formats one at a time and keeps the finished ones in a table by id. Begin opens a
 * format, Add appends elements while the stride and masks grow with them, and End gives it an id,
 * derives its device layout and moves it into the table. Lookups go through a single cached
 * pointer into that table, so whatever removes a format must also clear the cache.
 */
#include "runner/graphics/vertex_format.h"

#include <memory>
#include <unordered_map>

#include "runner/graphics/vertex_batch.h"

namespace {

struct FormatState {
    std::unordered_map<int, std::unique_ptr<VertexFormat>> table;
    // Borrowed from table, never owned. It stays valid as the table grows, because the map holds
    // pointers to the formats.
    VertexFormat* cached = nullptr;
    std::unique_ptr<VertexFormat> building;
    // The bit for the next element; 0 both when nothing is being built and when all 32 bits are
    // spent.
    uint32_t nextBit = 0;
    int counter = 0;
};
FormatState g_Formats;

// Gives each shader location at most one element, the first that claims it. Elements left out
// still take up their bytes in the vertex, since offsets come from the element list.
void BuildLayout(VertexFormat& f)
{
    int texcoords = 0;
    for (const VertexElement& e : f.elements) {
        VertexAttributeLayout a;
        a.offset = static_cast<uint32_t>(e.offset);
        a.kind = e.type == VERTEX_TYPE_COLOUR ? VertexAttributeLayout::Colour
                 : e.type == VERTEX_TYPE_UBYTE4 ? VertexAttributeLayout::UByte4
                                                : VertexAttributeLayout::Float;
        // The float type constants 1 to 4 equal their component counts; the two packed types have
        // four components.
        a.components = e.type >= VERTEX_TYPE_FLOAT1 && e.type <= VERTEX_TYPE_FLOAT4 ? e.type : 4;
        switch (e.usage) {
        case VERTEX_USAGE_POSITION: a.location = VERTEX_ATTRIB_POSITION; break;
        case VERTEX_USAGE_COLOUR: a.location = VERTEX_ATTRIB_COLOUR; break;
        case VERTEX_USAGE_NORMAL: a.location = VERTEX_ATTRIB_NORMAL; break;
        // The first texture coordinate gets its named location and later ones get 4, so a third
        // finds 4 taken and is dropped below.
        case VERTEX_USAGE_TEXCOORD: a.location = texcoords++ == 0 ? VERTEX_ATTRIB_TEXCOORD : 4u; break;
        default: continue;  // read by no location this runner binds
        }
        bool taken = false;
        for (const VertexAttributeLayout& other : f.layout) taken = taken || other.location == a.location;
        if (!taken) f.layout.push_back(a);
    }
}

}  // namespace

int VertexFormat_TypeSize(int type)
{
    switch (type) {
    case VERTEX_TYPE_FLOAT1: return 4;
    case VERTEX_TYPE_FLOAT2: return 8;
    case VERTEX_TYPE_FLOAT3: return 12;
    case VERTEX_TYPE_FLOAT4: return 16;
    case VERTEX_TYPE_COLOUR:
    case VERTEX_TYPE_UBYTE4: return 4;
    default: return 0;
    }
}

VertexFormat* VertexFormat_Get(int id)
{
    if (g_Formats.cached != nullptr && g_Formats.cached->id == id) return g_Formats.cached;
    auto it = g_Formats.table.find(id);
    // A miss empties the cache, so the next lookup searches the table again.
    g_Formats.cached = it != g_Formats.table.end() ? it->second.get() : nullptr;
    return g_Formats.cached;
}

bool VertexFormat_Begin()
{
    if (g_Formats.building != nullptr) return false;
    g_Formats.building = std::make_unique<VertexFormat>();
    g_Formats.nextBit = 1;
    return true;
}

bool VertexFormat_Building() { return g_Formats.building != nullptr; }

int VertexFormat_Add(int type, int usage)
{
    VertexFormat* f = g_Formats.building.get();
    if (f == nullptr) return 1;
    // After the 32nd element the shift below pushes the bit out and leaves 0, which refuses any
    // further element.
    if (g_Formats.nextBit == 0) return 2;
    VertexElement e;
    // The stride so far is the new element's offset: a FLOAT3 followed by a COLOUR gives offsets 0
    // and 12 and a stride of 16.
    e.offset = f->stride;
    e.type = type;
    e.usage = usage;
    e.bit = g_Formats.nextBit;
    f->elements.push_back(e);
    f->elementMask |= e.bit;
    f->stride = e.offset + VertexFormat_TypeSize(type);
    // The mask keeps the shift within 32 bits whatever usage is passed.
    f->usageMask |= 1u << (usage & 31);
    g_Formats.nextBit <<= 1;
    return 0;
}

int VertexFormat_End()
{
    if (g_Formats.building == nullptr) return -1;
    std::unique_ptr<VertexFormat> f = std::move(g_Formats.building);
    g_Formats.nextBit = 0;
    f->id = static_cast<int>(VERTEX_FORMAT_ID_BASE | static_cast<uint32_t>(g_Formats.counter++));
    BuildLayout(*f);
    const int id = f->id;
    g_Formats.table[id] = std::move(f);
    return id;
}

void VertexFormat_Delete(uint32_t id)
{
    // Flushes before the erase, while the format can still be found by its id.
    GraphicsFlush();
    auto it = g_Formats.table.find(static_cast<int>(id));
    if (it == g_Formats.table.end()) return;
    if (g_Formats.cached == it->second.get()) g_Formats.cached = nullptr;
    g_Formats.table.erase(it);
}

// The id counter and a format still under construction are left as they are, so ids go on from
// where they were.
void VertexFormat_FreeAll()
{
    GraphicsFlush();
    g_Formats.table.clear();
    g_Formats.cached = nullptr;
}
