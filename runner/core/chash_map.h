#pragma once
// Open-addressing hash map with Robin Hood probing, used for variable maps
// (integer slot keys) and name maps (text keys).
//
// Entries {key, value, hash} live in one array of a power-of-two capacity. The
// hash is the key's hash with bit 31 cleared, and 0 marks an empty entry, so a
// key whose hash comes out 0 is stored under hash 1 instead. An entry's home is
// hash AND mask; its distance is how far past its home it sits. Invariant: along
// any probe run, no entry is further from its home than the entry it follows
// is from its own plus one, so a search may stop as soon as it has walked
// further than the resident it looks at. Insertion swaps the carried entry
// with any resident closer to home than the carried one; removal shifts the
// following displaced entries back one place. Keys are always compared, not
// only hashes: distinct keys may share a hash (texts; integers differing only
// in bit 31). The map grows (doubling) before an insertion when its count
// already exceeds capacity x 0.6, computed in single precision.
//
// Text keys are borrowed pointers compared byte for byte; the map never copies
// or frees them. Values are plain data copied by value.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runner/core/memory_manager.h"

// MurmurHash3, x86 32-bit variant, over length bytes.
uint32_t MurmurHash3(const void* bytes, size_t length, uint32_t seed);
// The name hash: MurmurHash3 of the text without its terminating NUL, seed 0
// (null reads as the empty text).
uint32_t Hash_String(const char* text);
// Byte-for-byte equality (null reads as the empty text).
bool Hash_StringsEqual(const char* a, const char* b);
// The integer key hash: key + 1 with bit 31 cleared.
inline uint32_t Hash_Int(int32_t key) { return (static_cast<uint32_t>(key) + 1u) & 0x7FFFFFFFu; }

template <typename K>
struct CHashMapKey;

template <>
struct CHashMapKey<int32_t> {
    static uint32_t Hash(int32_t key) { return Hash_Int(key); }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};

template <>
struct CHashMapKey<const char*> {
    static uint32_t Hash(const char* key) { return Hash_String(key); }
    static bool Equal(const char* a, const char* b) { return Hash_StringsEqual(a, b); }
};

template <typename K, typename V, typename Keys = CHashMapKey<K>>
class CHashMap {
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>, "entries are moved as bytes");

public:
    struct Entry {
        K key;
        V value;
        uint32_t hash;  // 0 = empty
    };

    explicit CHashMap(int capacity = 8) { Init(capacity); }
    ~CHashMap() { MemoryManager_Free(m_entries); }
    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;

    // Empties the map with room for capacity entries (rounded up to a power of two).
    void Init(int capacity)
    {
        int rounded = 1;
        while (rounded < capacity && rounded < (1 << 30)) rounded <<= 1;
        MemoryManager_Free(m_entries);
        m_entries = NewEntries(rounded);
        m_capacity = rounded;
        m_mask = static_cast<uint32_t>(rounded - 1);
        m_count = 0;
        m_threshold = ThresholdOf(rounded);
    }

    // The hash the map files a key under.
    static uint32_t HashOf(K key)
    {
        uint32_t h = Keys::Hash(key) & 0x7FFFFFFFu;
        return h == 0 ? 1 : h;
    }

    // Adds the key, or replaces the key and value of an equal key already
    // present. True when a new entry was added.
    bool Insert(K key, V value)
    {
        if (m_count > m_threshold) Grow();
        ++m_count;
        Entry carried{key, value, HashOf(key)};
        uint32_t p = carried.hash & m_mask;
        uint32_t d = 0;
        bool carryingNew = true;
        while (m_entries[p].hash != 0) {
            Entry& resident = m_entries[p];
            uint32_t r = DistanceAt(p);
            if (r < d) {
                Entry swapped = resident;
                resident = carried;
                carried = swapped;
                d = r;
                carryingNew = false;
            } else if (r == d && carryingNew && resident.hash == carried.hash && Keys::Equal(resident.key, carried.key)) {
                resident.key = carried.key;
                resident.value = carried.value;
                --m_count;
                return false;
            }
            p = (p + 1) & m_mask;
            ++d;
        }
        m_entries[p] = carried;
        return true;
    }

    // Doubles the capacity, re-filing every entry in entry order.
    void Grow()
    {
        Entry* old = m_entries;
        int oldCapacity = m_capacity;
        m_capacity = oldCapacity * 2;
        m_mask = static_cast<uint32_t>(m_capacity - 1);
        m_entries = NewEntries(m_capacity);
        for (int i = 0; i < oldCapacity; ++i) {
            if (old[i].hash != 0) Place(old[i]);
        }
        MemoryManager_Free(old);
        m_threshold = ThresholdOf(m_capacity);
    }

    // The entry index of the key, or -1.
    int Find(K key) const
    {
        uint32_t h = HashOf(key);
        uint32_t p = h & m_mask;
        uint32_t i = 0;
        while (m_entries[p].hash != 0) {
            if (m_entries[p].hash == h && Keys::Equal(m_entries[p].key, key)) return static_cast<int>(p);
            if (i > DistanceAt(p)) break;
            p = (p + 1) & m_mask;
            ++i;
        }
        return -1;
    }

    V* FindValue(K key)
    {
        int at = Find(key);
        return at < 0 ? nullptr : &m_entries[at].value;
    }

    bool Delete(K key)
    {
        int at = Find(key);
        if (at < 0) return false;
        RemoveAt(at);
        return true;
    }

    // Empties the entry at index and shifts the displaced entries after it back.
    void RemoveAt(int index)
    {
        if (index < 0 || index >= m_capacity || m_entries[index].hash == 0) return;
        auto p = static_cast<uint32_t>(index);
        for (;;) {
            uint32_t next = (p + 1) & m_mask;
            if (m_entries[next].hash == 0 || DistanceAt(next) == 0) break;
            m_entries[p] = m_entries[next];
            p = next;
        }
        std::memset(static_cast<void*>(&m_entries[p]), 0, sizeof(Entry));
        --m_count;
    }

    // From position onward, the value of the next occupied entry (its key in
    // *keyOut), advancing position past it; null at the end.
    V* Iterate(int& position, K* keyOut)
    {
        while (position >= 0 && position < m_capacity) {
            Entry& entry = m_entries[position++];
            if (entry.hash != 0) {
                if (keyOut != nullptr) *keyOut = entry.key;
                return &entry.value;
            }
        }
        return nullptr;
    }

    // The value of the n-th occupied entry in entry order, or null.
    V* GetNth(int n, K* keyOut)
    {
        if (n < 0 || n >= m_count) return nullptr;
        for (int i = 0; i < m_capacity; ++i) {
            if (m_entries[i].hash == 0) continue;
            if (n-- == 0) {
                if (keyOut != nullptr) *keyOut = m_entries[i].key;
                return &m_entries[i].value;
            }
        }
        return nullptr;
    }

    int GetCapacity() const { return m_capacity; }
    int GetCount() const { return m_count; }
    int GetThreshold() const { return m_threshold; }
    const Entry& EntryAt(int index) const { return m_entries[index]; }
    Entry& EntryAt(int index) { return m_entries[index]; }
    // How far the entry at index sits past its home.
    int DistanceOf(int index) const { return static_cast<int>(DistanceAt(static_cast<uint32_t>(index))); }

private:
    static int ThresholdOf(int capacity) { return static_cast<int>(static_cast<float>(capacity) * 0.6f); }

    static Entry* NewEntries(int capacity)
    {
        size_t bytes = static_cast<size_t>(capacity) * sizeof(Entry);
        auto* entries = static_cast<Entry*>(MemoryManager_Alloc(bytes, "Platform/CHashMap", __LINE__, true));
        if (entries == nullptr) MemoryManager_OutOfMemory(bytes);
        return entries;
    }

    uint32_t DistanceAt(uint32_t p) const { return (p - m_entries[p].hash) & m_mask; }

    // Robin Hood placement of an entry known to be absent (re-filing on growth).
    void Place(Entry carried)
    {
        uint32_t p = carried.hash & m_mask;
        uint32_t d = 0;
        while (m_entries[p].hash != 0) {
            uint32_t r = DistanceAt(p);
            if (r < d) {
                Entry swapped = m_entries[p];
                m_entries[p] = carried;
                carried = swapped;
                d = r;
            }
            p = (p + 1) & m_mask;
            ++d;
        }
        m_entries[p] = carried;
    }

    Entry* m_entries = nullptr;
    int m_capacity = 0;
    uint32_t m_mask = 0;
    int m_count = 0;
    int m_threshold = 0;
};
