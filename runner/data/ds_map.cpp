#include "runner/data/ds_map.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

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

// How many entries ahead a walk asks for a key's record.
constexpr uint32_t kAhead = 8;

// The room of a bucket of n slots.
uint32_t Room(uint32_t n) { return n == 0 ? 0 : std::bit_ceil(std::max(n, 4u)); }

template <typename T>
T* Resized(T* block, size_t n)
{
    if (n == 0) {
        std::free(block);
        return nullptr;
    }
    auto* grown = static_cast<T*>(std::realloc(block, n * sizeof(T)));
    if (grown == nullptr) MemoryManager_OutOfMemory(n * sizeof(T));
    return grown;
}

void Store(RValue* slot, const RValue* value)
{
    RValue copy = CopyOf(value);
    RValue_Release(slot);
    *slot = copy;
}

bool IsRealKind(uint32_t kind) { return kind == KIND_NUMBER || kind == KIND_BOOL; }
bool IsIntegerKind(uint32_t kind) { return kind == KIND_INT32 || kind == KIND_INT64; }

// Beyond this many keys within the precision of one another a step scans:
// the ordered keys would cost more than they save.
constexpr int kMostNearKeys = 64;

}  // namespace

// The real keys of the map in ascending order, each as often as it stands
// (the same value twice after a legacy read, and 0 and -0 apart so that each
// finds its own hash). NaN keys match nothing and are left out. A key stored
// as an integer compares by other rules, so while any stands the walk scans.
struct CDS_Map::NumberKeys {
    struct Less {
        bool operator()(double a, double b) const
        {
            if (a != b) return a < b;
            return std::signbit(a) && !std::signbit(b);
        }
    };
    std::multiset<double, Less> reals;
    uint32_t integers = 0;

    void Add(const RValue& key)
    {
        const uint32_t kind = RValue_Kind(key);
        if (IsRealKind(kind) && !std::isnan(key.val)) reals.insert(key.val);
        else if (IsIntegerKind(kind)) ++integers;
    }
    void Remove(const RValue& key)
    {
        const uint32_t kind = RValue_Kind(key);
        if (IsRealKind(kind) && !std::isnan(key.val)) {
            const auto it = reals.find(key.val);
            if (it != reals.end()) reals.erase(it);
        } else if (IsIntegerKind(kind)) {
            --integers;
        }
    }
};

CDS_Map::CDS_Map(int32_t buckets)
{
    if (buckets < 1) buckets = 1;
    if (buckets > kMaxBuckets) buckets = kMaxBuckets;
    m_mask = static_cast<uint32_t>(buckets - 1);
}

CDS_Map::~CDS_Map()
{
    Clear();
    std::free(m_buckets);
}

template <typename Visit>
void CDS_Map::ForEach(Visit visit) const
{
    if (m_buckets == nullptr) return;
    // By position: a visit may not move the slots, but reads them afresh.
    for (uint32_t b = 0; b <= m_mask; ++b) {
        const Bucket& bucket = m_buckets[b];
        for (uint32_t i = 0; i < bucket.size; ++i) {
            Slot& slot = bucket.slots[i];
            if (slot.live != 0 && !visit(slot)) return;
        }
    }
}

size_t CDS_Map::Locate(const RValue* key, uint32_t hash) const
{
    if (m_index.empty()) return kNoSlot;
    const size_t mask = m_index.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const IndexSlot& slot = m_index[i];
        if (slot.at == kNoSlot) return kNoSlot;
        if (slot.hash == hash && DS_CompareValues(&BucketOf(hash).slots[slot.at].entry.m_key, key, DS_Epsilon) == 0) return i;
    }
}

CDS_Map::Slot* CDS_Map::FindSlot(const RValue* key, uint32_t hash) const
{
    const size_t i = Locate(key, hash);
    return i == kNoSlot ? nullptr : &BucketOf(hash).slots[m_index[i].at];
}

void CDS_Map::IndexInsert(uint32_t hash, uint32_t at)
{
    // Past every entry of the same hash: their probe order stays their chain order.
    const size_t mask = m_index.size() - 1;
    size_t i = hash & mask;
    while (m_index[i].at != kNoSlot) i = (i + 1) & mask;
    m_index[i] = IndexSlot{hash, at};
}

void CDS_Map::IndexErase(size_t slot)
{
    // Backward shift: later slots of the run move up, keeping their order.
    const size_t mask = m_index.size() - 1;
    size_t hole = slot;
    for (size_t i = (slot + 1) & mask; m_index[i].at != kNoSlot; i = (i + 1) & mask) {
        const size_t home = m_index[i].hash & mask;
        // Movable when its home is not in (hole, i].
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            m_index[hole] = m_index[i];
            hole = i;
        }
    }
    m_index[hole].at = kNoSlot;
}

void CDS_Map::IndexMove(uint32_t hash, uint32_t from, uint32_t to)
{
    const size_t mask = m_index.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        if (m_index[i].hash == hash && m_index[i].at == from) {
            m_index[i].at = to;
            return;
        }
    }
}

void CDS_Map::Reindex(size_t slots)
{
    m_index.assign(slots, IndexSlot{0, kNoSlot});
    // In iteration order, so entries of one hash go in by chain order.
    for (uint32_t b = 0; b <= m_mask; ++b) {
        const Bucket& bucket = m_buckets[b];
        for (uint32_t i = 0; i < bucket.size; ++i) {
            if (bucket.slots[i].live != 0) IndexInsert(bucket.slots[i].hash, i);
        }
    }
}

void CDS_Map::Compact(Bucket& bucket)
{
    uint32_t to = 0;
    for (uint32_t from = 0; from < bucket.size; ++from) {
        Slot& slot = bucket.slots[from];
        if (slot.live == 0) continue;
        if (to != from) {
            bucket.slots[to] = slot;
            IndexMove(slot.hash, from, to);
        }
        ++to;
    }
    bucket.size = to;
    bucket.holes = 0;
    bucket.slots = Resized(bucket.slots, Room(to));
    m_cursorSet = false;
}

bool CDS_Map::FirstFrom(Place& place) const
{
    if (m_buckets == nullptr) return false;
    for (; place.bucket <= m_mask; ++place.bucket, place.at = 0) {
        const Bucket& bucket = m_buckets[place.bucket];
        for (; place.at < bucket.size; ++place.at) {
            if (bucket.slots[place.at].live != 0) return true;
        }
    }
    return false;
}

bool CDS_Map::LastBefore(Place& place) const
{
    if (m_buckets == nullptr) return false;
    for (;;) {
        const Bucket& bucket = m_buckets[place.bucket];
        while (place.at > 0) {
            if (bucket.slots[--place.at].live != 0) return true;
        }
        if (place.bucket == 0) return false;
        --place.bucket;
        place.at = m_buckets[place.bucket].size;
    }
}

bool CDS_Map::FirstEqual(const RValue* key, Place& place) const
{
    // A string equals only a string of the same text, which has the same
    // hash, so its first match in iteration order is the first in its
    // bucket's chain. Numbers match within the precision across hashes and
    // are looked for in order.
    if (RValue_Kind(*key) == KIND_STRING) {
        const uint32_t hash = DS_HashValue(key);
        const size_t i = Locate(key, hash);
        if (i == kNoSlot) return false;
        place = Place{hash & m_mask, m_index[i].at};
        return true;
    }
    bool found = false;
    if (IsRealKind(RValue_Kind(*key)) && FirstEqualReal(key, found, place)) return found;
    ForEach([&](Slot& slot) {
        if (DS_CompareValues(key, &slot.entry.m_key, DS_Epsilon) != 0) return true;
        const Bucket& bucket = BucketOf(slot.hash);
        place = Place{slot.hash & m_mask, static_cast<uint32_t>(&slot - bucket.slots)};
        found = true;
        return false;
    });
    return found;
}

bool CDS_Map::FirstEqualReal(const RValue* key, bool& found, Place& place) const
{
    const double k = key->val;
    if (!std::isfinite(k)) return false;
    if (m_numbers == nullptr) {
        m_numbers = std::make_unique<NumberKeys>();
        ForEach([this](Slot& slot) {
            m_numbers->Add(slot.entry.m_key);
            return true;
        });
    }
    if (m_numbers->integers != 0) return false;
    // Every key within the precision lies in [k - e, k + e]; the bounds are
    // widened past the rounding of the difference, and each key is checked
    // exactly below.
    const double e = DS_Epsilon;
    const double slack = (std::fabs(k) + e) * (16 * DBL_EPSILON) + DBL_MIN;
    const double high = k + e + slack;
    found = false;
    int near = 0;
    for (auto it = m_numbers->reals.lower_bound(k - e - slack); it != m_numbers->reals.end() && *it <= high; ++it) {
        if (++near > kMostNearKeys) return false;
        RValue candidate = RValue_MakeReal(*it);
        if (DS_CompareValues(key, &candidate, e) != 0) continue;
        // The first entry of that hash equal to the candidate: an entry of
        // the same value stands no earlier.
        const uint32_t hash = DS_HashValue(&candidate);
        const size_t i = Locate(&candidate, hash);
        if (i == kNoSlot) return false;
        const Place at{hash & m_mask, m_index[i].at};
        if (DS_CompareValues(key, &EntryAt(at)->m_key, e) != 0) return false;
        if (!found || at.bucket < place.bucket || (at.bucket == place.bucket && at.at < place.at)) place = at;
        found = true;
    }
    return true;
}

void CDS_Map::KeyAdded(const RValue* key)
{
    if (m_numbers != nullptr) m_numbers->Add(*key);
}

void CDS_Map::KeyRemoved(const RValue* key)
{
    if (m_numbers != nullptr) m_numbers->Remove(*key);
}

CDS_MapEntry* CDS_Map::Find(const RValue* key) const
{
    Slot* slot = FindSlot(key, DS_HashValue(key));
    return slot != nullptr ? &slot->entry : nullptr;
}

void CDS_Map::Append(uint32_t hash, const RValue* key, const RValue* value)
{
    // Copies first: key or value may lie in this map's own slots.
    Slot slot{hash, 1, {CopyOf(key), CopyOf(value)}};
    if (m_buckets == nullptr) {
        const size_t n = static_cast<size_t>(m_mask) + 1;
        m_buckets = static_cast<Bucket*>(std::calloc(n, sizeof(Bucket)));
        if (m_buckets == nullptr) MemoryManager_OutOfMemory(n * sizeof(Bucket));
    }
    // At most one entry per two index slots.
    if ((static_cast<size_t>(m_count) + 1) * 2 > m_index.size()) Reindex(m_index.empty() ? 16 : m_index.size() * 2);
    Bucket& bucket = BucketOf(hash);
    if (bucket.size == Room(bucket.size)) bucket.slots = Resized(bucket.slots, Room(bucket.size + 1));
    bucket.slots[bucket.size] = slot;
    KeyAdded(&slot.entry.m_key);
    IndexInsert(hash, bucket.size);
    ++bucket.size;
    ++m_count;
}

bool CDS_Map::Add(const RValue* key, const RValue* value)
{
    const uint32_t hash = DS_HashValue(key);
    if (Locate(key, hash) != kNoSlot) return false;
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
    Slot* slot = FindSlot(key, DS_HashValue(key));
    if (out != nullptr) {
        RValue_Release(out);
        RValue_Copy(out, slot != nullptr ? &slot->entry.m_value : value);
    }
    if (slot == nullptr) {
        Add(key, value);
        return;
    }
    KeyRemoved(&slot->entry.m_key);
    Store(&slot->entry.m_key, key);
    KeyAdded(&slot->entry.m_key);
    Store(&slot->entry.m_value, value);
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
    const uint32_t hash = DS_HashValue(key);
    const size_t i = Locate(key, hash);
    if (i == kNoSlot) return false;
    Bucket& bucket = BucketOf(hash);
    Slot& slot = bucket.slots[m_index[i].at];
    IndexErase(i);
    slot.live = 0;
    --m_count;
    KeyRemoved(&slot.entry.m_key);
    RValue_Release(&slot.entry.m_key);
    RValue_Release(&slot.entry.m_value);
    // Holes are squeezed out once they are most of the bucket, so a walk
    // over it costs in proportion to its entries.
    if (++bucket.holes >= 8 && bucket.holes * 2 > bucket.size) Compact(bucket);
    return true;
}

CDS_MapEntry* CDS_Map::HandOut(const Place& place) const
{
    m_cursor = place;
    m_cursorSet = true;
    // A walk's caller copies each key it is handed, which touches the key's
    // record; records lie where they were made, in no order of ours, so the
    // one a few steps on is asked for now.
    const Bucket& bucket = m_buckets[place.bucket];
    if (place.at + kAhead < bucket.size) {
        const RValue& ahead = bucket.slots[place.at + kAhead].entry.m_key;
        if (RValue_Kind(ahead) == KIND_STRING) __builtin_prefetch(ahead.pRefString);
    }
    return EntryAt(place);
}

CDS_MapEntry* CDS_Map::FindFirst() const
{
    Place place{0, 0};
    return FirstFrom(place) ? HandOut(place) : nullptr;
}

CDS_MapEntry* CDS_Map::FindLast() const
{
    if (m_buckets == nullptr) return nullptr;
    Place place{m_mask, m_buckets[m_mask].size};
    return LastBefore(place) ? HandOut(place) : nullptr;
}

bool CDS_Map::AtCursor(const RValue* key, Place& place) const
{
    // Only one entry holds a given text, so the entry whose own record is
    // the key is the first equal one.
    if (!m_cursorSet || m_mayRepeat || RValue_Kind(*key) != KIND_STRING || key->pRefString == nullptr) return false;
    const Slot& slot = m_buckets[m_cursor.bucket].slots[m_cursor.at];
    if (slot.live == 0 || RValue_Kind(slot.entry.m_key) != KIND_STRING || slot.entry.m_key.pRefString != key->pRefString) return false;
    place = m_cursor;
    return true;
}

CDS_MapEntry* CDS_Map::FindNext(const RValue* key) const
{
    Place place{};
    if (!AtCursor(key, place) && !FirstEqual(key, place)) return nullptr;
    ++place.at;
    return FirstFrom(place) ? HandOut(place) : nullptr;
}

CDS_MapEntry* CDS_Map::FindPrevious(const RValue* key) const
{
    Place place{};
    if (!AtCursor(key, place) && !FirstEqual(key, place)) return nullptr;
    return LastBefore(place) ? HandOut(place) : nullptr;
}

void CDS_Map::RemoveAll()
{
    ForEach([](Slot& slot) {
        RValue_Release(&slot.entry.m_key);
        slot.entry.m_value.kind &= 0xffffu;
        RValue_Release(&slot.entry.m_value);
        return true;
    });
    if (m_buckets != nullptr) {
        for (uint32_t b = 0; b <= m_mask; ++b) {
            std::free(m_buckets[b].slots);
            m_buckets[b] = Bucket{};
        }
    }
    m_index = {};
    m_count = 0;
    m_numbers.reset();
    m_cursorSet = false;
    m_mayRepeat = false;
}

void CDS_Map::Clear()
{
    DS_AutoMutex lock;
    m_clearing = true;
    // Owned structures go in iteration order; most maps own none.
    bool owns = false;
    ForEach([&owns](Slot& slot) {
        owns = DS_IsMarked(slot.entry.m_value);
        return !owns;
    });
    if (owns) {
        ForEach([](Slot& slot) {
            DS_ReleaseOwned(slot.entry.m_value);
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
    source->ForEach([this](Slot& slot) {
        Append(DS_HashValue(&slot.entry.m_key), &slot.entry.m_key, &slot.entry.m_value);
        return true;
    });
    m_mayRepeat = source->m_mayRepeat;
}

char* CDS_Map::Write() const
{
    CStream stream;
    stream.WriteInteger(kMapId);
    stream.WriteInteger(m_count);
    ForEach([&stream](Slot& slot) {
        DS_WriteValue(&stream, &slot.entry.m_key);
        DS_WriteValue(&stream, &slot.entry.m_value);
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
            m_mayRepeat = true;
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
