#include "runner/script/shared_string.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "runner/core/memory_manager.h"

SharedString::SharedString(const char* text)
    : m_text(VM_StrDup(text)), m_refCount(1), m_length(text ? static_cast<int32_t>(std::strlen(text)) : 0)
{
    if (m_text) m_capacity = m_length;
}

SharedString::SharedString(int32_t n)
    : m_text(static_cast<char*>(Code_Alloc(static_cast<size_t>(n < 0 ? 0 : n) + 1))), m_refCount(1),
      m_length(n < 0 ? 0 : n)
{
    if (m_text) {
        m_text[m_length] = '\0';
        m_capacity = m_length;
    }
}

SharedString::SharedString(InlineTag, int32_t n) : m_text(InlineText()), m_refCount(1), m_length(n < 0 ? 0 : n)
{
    m_text[m_length] = '\0';
}

SharedString::~SharedString() = default;

namespace {

// A record with its text inside is one block of the C++ heap (which needs no
// lock of ours for small blocks), made and given back here; the others are
// plain new and delete. Records with short texts inside come from blocks of
// one size, which each thread keeps a few of once given back: a text made
// and dropped in a loop reuses the same blocks without the heap.
constexpr size_t kSmallRecordBytes = 64;
constexpr int kKeptRecordBlocks = 64;

struct RecordBlocks {
    void* blocks[kKeptRecordBlocks];
    int count = 0;
    ~RecordBlocks();
};

// Set once this thread's kept blocks are gone (records released later in
// the thread's end go straight back to the heap).
constinit thread_local bool t_recordBlocksGone = false;
thread_local RecordBlocks t_recordBlocks;

RecordBlocks::~RecordBlocks()
{
    t_recordBlocksGone = true;
    while (count > 0) ::operator delete(blocks[--count]);
}

size_t InlineRecordBytes(int32_t length) { return sizeof(SharedString) + static_cast<size_t>(length) + 1; }

void* TakeRecordBlock(size_t bytes)
{
    if (bytes <= kSmallRecordBytes) {
        if (!t_recordBlocksGone) {
            RecordBlocks& kept = t_recordBlocks;
            if (kept.count > 0) return kept.blocks[--kept.count];
        }
        bytes = kSmallRecordBytes;
    }
    void* block = ::operator new(bytes, std::nothrow);
    if (block == nullptr) MemoryManager_OutOfMemory(bytes);
    return block;
}

// Blocks of small texts are at least kSmallRecordBytes long, whatever the
// length says now.
void GiveRecordBlock(void* block, size_t bytes)
{
    if (bytes <= kSmallRecordBytes && !t_recordBlocksGone) {
        RecordBlocks& kept = t_recordBlocks;
        if (kept.count < kKeptRecordBlocks) {
            kept.blocks[kept.count++] = block;
            return;
        }
    }
    ::operator delete(block);
}

// A text whose length passes the 32-bit count cannot be a value: the game
// ends as when its memory runs out, before anything is reserved.
void EnsureHoldable(size_t length)
{
    if (length > static_cast<size_t>(kSharedStringMaxLength)) MemoryManager_OutOfMemory(sizeof(SharedString) + length + 1);
}

// The bytes of the block TakeRecordBlock gives for a request of bytes.
size_t RecordBlockBytes(size_t bytes) { return bytes <= kSmallRecordBytes ? kSmallRecordBytes : bytes; }

}  // namespace

SharedString* SharedString_New(int32_t n)
{
    const size_t bytes = InlineRecordBytes(n < 0 ? 0 : n);
    void* block = TakeRecordBlock(bytes);
    auto* record = new (block) SharedString(SharedString::InlineTag{}, n);
    const size_t blockBytes = RecordBlockBytes(bytes);
    record->m_blockBytes = static_cast<int32_t>(blockBytes);
    record->m_capacity = static_cast<int32_t>(blockBytes - sizeof(SharedString) - 1);
    return record;
}

SharedString* SharedString_Copy(const char* text)
{
    if (text == nullptr) return new SharedString(static_cast<const char*>(nullptr));
    const size_t length = std::strlen(text);
    EnsureHoldable(length);
    SharedString* record = SharedString_New(static_cast<int32_t>(length));
    std::memcpy(record->m_text, text, length);
    return record;
}

SharedString* SharedString_Concat(const SharedString* a, const SharedString* b)
{
    const char* left = a != nullptr && a->m_text != nullptr ? a->m_text : "";
    const char* right = b != nullptr && b->m_text != nullptr ? b->m_text : "";
    const size_t la = a != nullptr ? static_cast<size_t>(a->m_length) : 0;
    const size_t lb = b != nullptr ? static_cast<size_t>(b->m_length) : 0;
    EnsureHoldable(la + lb);
    SharedString* s = SharedString_New(static_cast<int32_t>(la + lb));
    std::memcpy(s->m_text, left, la);
    std::memcpy(s->m_text + la, right, lb);
    return s;
}

bool SharedString_AppendGrowing(SharedString* record, const SharedString* b)
{
    const int32_t lb = b != nullptr ? b->m_length : 0;
    const int64_t joined = int64_t{record->m_length} + lb;
    if (joined > INT32_MAX - 1) return false;
    if (joined > record->m_capacity || record->m_text == nullptr) {
        // Doubling keeps a text built by many appends linear in its length.
        const int64_t grown =
            std::min<int64_t>(std::max<int64_t>(joined, int64_t{record->m_capacity} * 2), INT32_MAX - 1);
        auto* text = static_cast<char*>(Code_Alloc(static_cast<size_t>(grown) + 1));
        if (text == nullptr) MemoryManager_OutOfMemory(static_cast<size_t>(grown) + 1);
        if (record->m_length > 0) std::memcpy(text, record->m_text, static_cast<size_t>(record->m_length));
        if (record->m_text != record->InlineText()) Code_Free(record->m_text);
        record->m_text = text;
        record->m_capacity = static_cast<int32_t>(grown);
    }
    if (lb > 0) std::memcpy(record->m_text + record->m_length, b->m_text, static_cast<size_t>(lb));
    record->m_length = static_cast<int32_t>(joined);
    record->m_text[joined] = '\0';
    return true;
}

void SharedString::Release()
{
    if (--m_refCount > 0) return;
    // A record from a block keeps its block's size: its text may have moved
    // out of it and grown since.
    if (m_text != InlineText()) Code_Free(m_text);
    if (m_blockBytes != 0) {
        const auto bytes = static_cast<size_t>(m_blockBytes);
        this->~SharedString();
        GiveRecordBlock(this, bytes);
        return;
    }
    m_text = nullptr;
    m_length = 0;
    delete this;
}

SharedString* SharedString_Release(SharedString* record)
{
    if (record) record->Release();
    return nullptr;
}

void* Code_Alloc(size_t size, const char* file, int line) { return MemoryManager_Alloc(size, file, line, false); }

void* Code_ReAlloc(void* block, size_t size, const char* file, int line)
{
    return MemoryManager_ReAlloc(block, size, file, line);
}

void Code_Free(void* block)
{
    if (block) MemoryManager_Free(block);
}

void VM_Free(void* block)
{
    if (block) MemoryManager_Free(block);
}

char* VM_StrDup(const char* text)
{
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(MemoryManager_Alloc(n + 1, __FILE__, __LINE__, true));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

char* VM_StrConcat(const char* a, const char* b)
{
    if (!a) return VM_StrDup(b);
    if (!b) return VM_StrDup(a);
    size_t na = std::strlen(a);
    size_t nb = std::strlen(b);
    char* joined = static_cast<char*>(MemoryManager_Alloc(na + nb + 1, __FILE__, __LINE__, true));
    if (!joined) return nullptr;
    std::memcpy(joined, a, na);
    std::memcpy(joined + na, b, nb);
    return joined;
}

const char* RValue_GetString(const RValue* v)
{
    if (RValue_Kind(*v) != KIND_STRING || v->pRefString == nullptr) return nullptr;
    return v->pRefString->m_text;
}

void RValue_CreateString(RValue* v, const char* text)
{
    v->kind = KIND_STRING;
    v->v64 = 0;
    v->pRefString = SharedString_Copy(text);
}

void RValue_SetString(RValue* v, const char* text)
{
    // The new record is made before the release: the text may belong to the
    // record being released.
    SharedString* record = SharedString_Copy(text);
    RValue_Release(v);
    v->kind = KIND_STRING;
    v->pRefString = record;
}

void RValue_CopyStringRecord(RValue* v, const SharedString* record)
{
    // The value gets its own copy: the kept record may change or go away
    // while the value lives.
    RValue_SetString(v, record ? record->m_text : nullptr);
}

int Text_BoundedLength(const char* block, int n)
{
    for (int i = 0; i < n; ++i) {
        if (block[i] == '\0') return i;
    }
    return n < 0 ? 0 : n;
}
