#include "runner/data/ds_map.h"

#include <algorithm>
#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/data/ds_tables.h"
#include "runner/script/shared_string.h"
#include "runner/script/value_compare.h"

namespace {

constexpr int32_t kMapId = 402;
constexpr int32_t kMapOlderId = 401;

RValue CopyOf(const RValue* v)
{
    RValue copy = RValue_MakeKind(KIND_UNDEFINED);
    RValue_Copy(&copy, v);
    return copy;
}

// Blocks grow from 8 nodes to 4096, so a small map holds little.
size_t BlockSize(size_t k) { return k < 9 ? size_t{8} << k : size_t{4096}; }

void Store(RValue* slot, const RValue* value)
{
    RValue copy = CopyOf(value);
    RValue_Release(slot);
    *slot = copy;
}

}  // namespace

CDS_Map::CDS_Map(int32_t buckets)
{
    if (buckets < 1) buckets = 1;
    if (buckets > kMaxBuckets) buckets = kMaxBuckets;
    m_mask = static_cast<uint32_t>(buckets - 1);
}

CDS_Map::~CDS_Map() { Clear(); }

template <typename Visit>
void CDS_Map::ForEach(Visit visit) const
{
    for (const Bucket& bucket : m_buckets) {
        for (Node* node = bucket.first; node != nullptr;) {
            Node* next = node->next;
            if (!visit(node)) return;
            node = next;
        }
    }
}

template <typename Visit>
void CDS_Map::ForEachStored(Visit visit) const
{
    for (size_t k = 0; k < m_blocks.size(); ++k) {
        const size_t used = k + 1 == m_blocks.size() ? m_lastUsed : BlockSize(k);
        Node* block = m_blocks[k].get();
        for (size_t i = 0; i < used; ++i) {
            if (block[i].live) visit(&block[i]);
        }
    }
}

CDS_Map::Node* CDS_Map::NewNode()
{
    if (m_spare != nullptr) {
        Node* node = m_spare;
        m_spare = node->next;
        m_blocksInOrder = false;
        return node;
    }
    if (m_blocks.empty() || m_lastUsed == BlockSize(m_blocks.size() - 1)) {
        m_blocks.emplace_back(new Node[BlockSize(m_blocks.size())]);
        m_lastUsed = 0;
    }
    return &m_blocks.back()[m_lastUsed++];
}

void CDS_Map::FreeNode(Node* node)
{
    node->live = false;
    node->next = m_spare;
    m_spare = node;
}

CDS_Map::Node* CDS_Map::FindNode(const RValue* key, uint32_t hash) const
{
    if (m_index.empty()) return nullptr;
    const size_t slot = hash & (m_index.size() - 1);
    for (Node* node = m_index[slot].first; node != nullptr; node = node->indexNext) {
        if (node->hash == hash && DS_CompareValues(&node->entry.m_key, key, DS_Epsilon) == 0) return node;
    }
    return nullptr;
}

CDS_Map::Node* CDS_Map::After(const Node* node) const
{
    if (node->next != nullptr) return node->next;
    for (size_t b = (node->hash & m_mask) + 1; b < m_buckets.size(); ++b) {
        if (m_buckets[b].first != nullptr) return m_buckets[b].first;
    }
    return nullptr;
}

CDS_Map::Node* CDS_Map::Before(const Node* node) const
{
    if (node->previous != nullptr) return node->previous;
    for (size_t b = node->hash & m_mask; b-- > 0;) {
        if (m_buckets[b].last != nullptr) return m_buckets[b].last;
    }
    return nullptr;
}

CDS_Map::Node* CDS_Map::FirstEqual(const RValue* key) const
{
    // A string equals only a string of the same text, which has the same
    // hash, so its first match in iteration order is the first in its
    // bucket's chain. Numbers match within the precision across hashes and
    // are looked for in order.
    if (RValue_Kind(*key) == KIND_STRING) return FindNode(key, DS_HashValue(key));
    Node* found = nullptr;
    ForEach([&](Node* node) {
        if (DS_CompareValues(key, &node->entry.m_key, DS_Epsilon) != 0) return true;
        found = node;
        return false;
    });
    return found;
}

CDS_MapEntry* CDS_Map::Find(const RValue* key) const
{
    Node* node = FindNode(key, DS_HashValue(key));
    return node != nullptr ? &node->entry : nullptr;
}

void CDS_Map::IndexAppend(Node* node)
{
    Bucket& slot = m_index[node->hash & (m_index.size() - 1)];
    node->indexPrevious = slot.last;
    node->indexNext = nullptr;
    if (slot.last != nullptr) slot.last->indexNext = node;
    else slot.first = node;
    slot.last = node;
}

void CDS_Map::IndexUnlink(Node* node)
{
    Bucket& slot = m_index[node->hash & (m_index.size() - 1)];
    if (node->indexPrevious != nullptr) node->indexPrevious->indexNext = node->indexNext;
    else slot.first = node->indexNext;
    if (node->indexNext != nullptr) node->indexNext->indexPrevious = node->indexPrevious;
    else slot.last = node->indexPrevious;
}

void CDS_Map::Reindex(size_t slots)
{
    m_index.assign(slots, Bucket{});
    // Nodes of one hash keep their chain order, which is the order of
    // adding: the blocks hold that order (and are read straight through)
    // until a freed node is used again; then the walk is in iteration order.
    if (m_blocksInOrder) {
        ForEachStored([this](Node* node) { IndexAppend(node); });
        return;
    }
    ForEach([this](Node* node) {
        IndexAppend(node);
        return true;
    });
}

void CDS_Map::Append(uint32_t hash, const RValue* key, const RValue* value)
{
    if (m_buckets.empty()) m_buckets.resize(static_cast<size_t>(m_mask) + 1);
    // At most one node per index slot on average.
    if (static_cast<size_t>(m_count) >= m_index.size()) Reindex(m_index.empty() ? 16 : m_index.size() * 2);
    Bucket& bucket = m_buckets[hash & m_mask];
    Node* node = NewNode();
    *node = Node{bucket.last, nullptr, nullptr, nullptr, hash, true, {CopyOf(key), CopyOf(value)}};
    if (bucket.last != nullptr) bucket.last->next = node;
    else bucket.first = node;
    bucket.last = node;
    IndexAppend(node);
    ++m_count;
}

void CDS_Map::Unlink(Node* node)
{
    Bucket& bucket = m_buckets[node->hash & m_mask];
    if (node->previous != nullptr) node->previous->next = node->next;
    else bucket.first = node->next;
    if (node->next != nullptr) node->next->previous = node->previous;
    else bucket.last = node->previous;
    IndexUnlink(node);
    --m_count;
}

bool CDS_Map::Add(const RValue* key, const RValue* value)
{
    const uint32_t hash = DS_HashValue(key);
    if (FindNode(key, hash) != nullptr) return false;
    Append(hash, key, value);
    return true;
}

bool CDS_Map::AddNamed(const char* key, double real, const char* text)
{
    RValue k = RValue_MakeKind(KIND_UNDEFINED);
    RValue_CreateString(&k, key);
    k.kind = KIND_STRING;
    RValue v = RValue_MakeReal(real);
    if (text != nullptr) {
        v = RValue_MakeKind(KIND_UNDEFINED);
        RValue_CreateString(&v, text);
        v.kind = KIND_STRING;
    }
    const bool added = Add(&k, &v);
    RValue_Release(&k);
    RValue_Release(&v);
    return added;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* out)
{
    Node* node = FindNode(key, DS_HashValue(key));
    if (out != nullptr) {
        RValue_Release(out);
        RValue_Copy(out, node != nullptr ? &node->entry.m_value : value);
    }
    if (node == nullptr) {
        Add(key, value);
        return;
    }
    Store(&node->entry.m_key, key);
    Store(&node->entry.m_value, value);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value)
{
    CDS_MapEntry* entry = Find(key);
    if (entry == nullptr) {
        Add(key, value);
        return false;
    }
    Store(&entry->m_value, value);
    return true;
}

bool CDS_Map::Delete(const RValue* key)
{
    // The keys are compared as well as the hashes: two keys that share a
    // hash must not delete each other.
    Node* node = FindNode(key, DS_HashValue(key));
    if (node == nullptr) return false;
    Unlink(node);
    RValue_Release(&node->entry.m_key);
    RValue_Release(&node->entry.m_value);
    FreeNode(node);
    return true;
}

CDS_MapEntry* CDS_Map::FindFirst() const
{
    for (const Bucket& bucket : m_buckets) {
        if (bucket.first != nullptr) return &bucket.first->entry;
    }
    return nullptr;
}

CDS_MapEntry* CDS_Map::FindLast() const
{
    for (size_t i = m_buckets.size(); i-- > 0;) {
        if (m_buckets[i].last != nullptr) return &m_buckets[i].last->entry;
    }
    return nullptr;
}

CDS_MapEntry* CDS_Map::FindNext(const RValue* key) const
{
    const Node* match = FirstEqual(key);
    Node* next = match != nullptr ? After(match) : nullptr;
    return next != nullptr ? &next->entry : nullptr;
}

CDS_MapEntry* CDS_Map::FindPrevious(const RValue* key) const
{
    const Node* match = FirstEqual(key);
    Node* previous = match != nullptr ? Before(match) : nullptr;
    return previous != nullptr ? &previous->entry : nullptr;
}

void CDS_Map::RemoveAll()
{
    ForEachStored([](Node* node) {
        RValue_Release(&node->entry.m_key);
        node->entry.m_value.kind &= 0xffffu;
        RValue_Release(&node->entry.m_value);
    });
    m_blocks.clear();
    m_lastUsed = 0;
    m_spare = nullptr;
    m_blocksInOrder = true;
    std::fill(m_buckets.begin(), m_buckets.end(), Bucket{});
    m_index = {};
    m_count = 0;
}

void CDS_Map::Clear()
{
    DS_AutoMutex lock;
    m_clearing = true;
    // Owned structures go in iteration order; most maps own none.
    bool owns = false;
    ForEachStored([&owns](Node* node) { owns = owns || DS_IsMarked(node->entry.m_value); });
    if (owns) {
        ForEach([](Node* node) {
            DS_ReleaseOwned(node->entry.m_value);
            return true;
        });
    }
    RemoveAll();
    DS_DestroyQueued();
    m_clearing = false;
}

void CDS_Map::Copy(const CDS_Map* source)
{
    if (source == this || source == nullptr) return;
    RemoveAll();
    // Every source entry is appended under this map's own mask, without
    // looking for an equal key.
    source->ForEach([this](Node* node) {
        Append(DS_HashValue(&node->entry.m_key), &node->entry.m_key, &node->entry.m_value);
        return true;
    });
}

char* CDS_Map::Write() const
{
    CStream stream;
    stream.WriteInteger(kMapId);
    stream.WriteInteger(m_count);
    ForEach([&stream](Node* node) {
        DS_WriteValue(&stream, &node->entry.m_key);
        DS_WriteValue(&stream, &node->entry.m_value);
        return true;
    });
    return DS_StreamText(stream);
}

bool CDS_Map::Read(const char* text, bool)
{
    Clear();
    if (text == nullptr || text[0] == '\0' || text[1] == '\0') return false;
    if (text[1] == ':') {
        // The legacy text: flag digit, separator, key, separator, value,
        // separator, and so on. Equal keys are all kept; the first is found.
        const char* p = text;
        while (*p != '\0') {
            const int flag = *p - '0';
            ++p;
            if (*p == '\0') break;
            ++p;
            RValue key = RValue_MakeReal(0.0);
            if ((flag & 1) != 0) {
                DsText keyText(DS_ReadLegacyHexText(&p));
                RValue_CreateString(&key, keyText.get());
                key.kind = KIND_STRING;
            } else {
                key.val = DS_ReadLegacyHexReal(&p);
            }
            if (*p == '\0') {
                RValue_Release(&key);
                break;
            }
            ++p;
            RValue value = RValue_MakeReal(0.0);
            if ((flag & 2) != 0) {
                DsText valueText(DS_ReadLegacyHexText(&p));
                RValue_CreateString(&value, valueText.get());
                value.kind = KIND_STRING;
            } else {
                value.val = DS_ReadLegacyHexReal(&p);
            }
            Append(DS_HashValue(&key), &key, &value);
            RValue_Release(&key);
            RValue_Release(&value);
            if (*p != '\0') ++p;
        }
        return true;
    }
    DsTextReader reader(text);
    const int32_t id = reader.ReadInteger();
    if (id != kMapId && id != kMapOlderId) return false;
    const int32_t count = reader.ReadInteger();
    if (count < 0 || !reader.Promise(int64_t(count) * 2)) return false;
    RValue key = RValue_MakeKind(KIND_UNDEFINED);
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    bool read = true;
    for (int32_t i = 0; i < count && read; ++i) {
        read = reader.ReadValue(&key, DS_LAYOUT_CURRENT) && reader.ReadValue(&value, DS_LAYOUT_CURRENT);
        if (read) Add(&key, &value);
    }
    RValue_Release(&key);
    RValue_Release(&value);
    // A malformed text keeps the pairs read before the fault.
    return read;
}
