// The readers of the ds containers' text forms (ds_list_read and its
// siblings). The first byte chooses the container, the legacy flag, and
// whether the rest is the text itself (the legacy map text, odd digits,
// garbage) or the bytes of a stream, turned into hex as a writer would.

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_priority.h"
#include "runner/data/ds_stack_queue.h"
#include "runner/data/ds_tables.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

std::string Written(char* text)
{
    std::string out = text != nullptr ? text : "";
    MemoryManager_Free(text);
    return out;
}

// Reads the text, then checks that what was read writes a text that reads
// back, and that from then on a text reads into a container that writes the
// same text again. (A legacy map text may hold one key twice, which the
// first rewrite keeps and the next read drops; and an array key is placed by
// its address, so a map's entries may come out in another order, though
// never other entries.)
template <typename Container, typename... Made>
void ReadWriteRead(const std::string& text, bool legacy, Made... made)
{
    Container first(made...);
    if (!first.Read(text.c_str(), legacy)) return;
    Container second(made...);
    if (!second.Read(Written(first.Write()).c_str(), false)) std::abort();
    const std::string written = Written(second.Write());
    Container third(made...);
    if (!third.Read(written.c_str(), false)) std::abort();
    const std::string again = Written(third.Write());
    if (std::is_same_v<Container, CDS_Map> ? again.size() != written.size() : again != written) std::abort();
}

}  // namespace

int Fuzz_DsReaders(const uint8_t* data, size_t size)
{
    static const bool quiet = (Console_SetHeadless(true), true);
    (void)quiet;
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    const bool legacy = (selector & 8) != 0;
    std::string text;
    if ((selector & 16) != 0) {
        text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
        text.resize(std::strlen(text.c_str()));
    } else {
        static const char digits[] = "0123456789ABCDEF";
        for (size_t i = 1; i < size; ++i) {
            text += digits[data[i] >> 4];
            text += digits[data[i] & 15];
        }
    }
    switch (selector % 8) {
    case 0: ReadWriteRead<CDS_List>(text, legacy); break;
    case 1: ReadWriteRead<CDS_Map>(text, legacy); break;
    case 2: ReadWriteRead<CDS_Stack>(text, legacy); break;
    case 3: ReadWriteRead<CDS_Queue>(text, legacy); break;
    case 4: ReadWriteRead<CDS_Priority>(text, legacy); break;
    case 5: ReadWriteRead<CDS_Grid>(text, legacy, 0, 0); break;
    default: ReadWriteRead<CDS_Map>(text, legacy, 16); break;
    }
    DS_DestroyAll();
    return 0;
}
