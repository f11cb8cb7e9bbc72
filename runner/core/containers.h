#pragma once
// The small container templates every subsystem keeps its tables in. They take
// their memory from the memory manager, hold plain pointers and integers, and
// neither lock nor throw.
//
// Growable arrays {length, items} resize to exactly the length asked for. The
// memory manager never shrinks a block and zero-fills what a block gains, so
// entries a block never held read as zero, and entries dropped by a shrink
// come back unchanged when the array grows again within the same block.
// Indices outside the array are refused (null / false), never followed.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runner/core/memory_manager.h"

namespace containers_detail {

template <typename T>
void DeleteObject(T* item)
{
    if constexpr (std::is_void_v<T>) {
        MemoryManager_Free(item);
    } else {
        delete item;
    }
}

// The storage and operations shared by the four growable arrays. They differ
// only in the memory manager's source tag of their block and in what becomes
// of an entry the array lets go of (Policy::Release: length 0 and Delete).
template <typename Entry, typename Policy>
class ArrayStorage {
public:
    ArrayStorage(const ArrayStorage&) = delete;
    ArrayStorage& operator=(const ArrayStorage&) = delete;

    int GetLength() const { return m_length; }
    Entry* Items() { return m_items; }
    const Entry* Items() const { return m_items; }
    bool InRange(int index) const { return index >= 0 && index < m_length; }

    // Length 0 releases every entry and frees the block; any other length
    // resizes the block, keeping the entries below it.
    void SetLength(int n)
    {
        if (n < 0 || n == m_length) return;
        if (n == 0) {
            // Each entry is emptied before it is released, so a release that
            // looks at the array finds no dangling entry.
            for (int i = 0; i < m_length; ++i) {
                Entry entry = m_items[i];
                std::memset(static_cast<void*>(m_items + i), 0, sizeof(Entry));
                Policy::Release(entry);
            }
            MemoryManager_Free(m_items);
            m_items = nullptr;
            m_length = 0;
            return;
        }
        MemoryManager_SetLength(&m_items, static_cast<size_t>(n) * sizeof(Entry), Policy::kTag, Policy::kLine);
        m_length = n;
    }

    // Stores without releasing what was there; false outside the array.
    bool Set(int index, const Entry& entry)
    {
        if (!InRange(index)) return false;
        m_items[index] = entry;
        return true;
    }
    // Length + 1, the entry at index (0..length), the following entries moved up.
    bool Insert(int index, const Entry& entry)
    {
        if (index < 0 || index > m_length) return false;
        MemoryManager_SetLength(&m_items, static_cast<size_t>(m_length + 1) * sizeof(Entry), Policy::kTag, Policy::kLine);
        ++m_length;
        std::memmove(m_items + index + 1, m_items + index, sizeof(Entry) * static_cast<size_t>(m_length - 1 - index));
        m_items[index] = entry;
        return true;
    }

protected:
    ArrayStorage() = default;
    ~ArrayStorage() { SetLength(0); }

    // Releases the entry at index after moving the later ones down and
    // emptying the last place; the length stays.
    bool Delete(int index)
    {
        if (!InRange(index)) return false;
        Entry entry = m_items[index];
        std::memmove(m_items + index, m_items + index + 1, sizeof(Entry) * static_cast<size_t>(m_length - 1 - index));
        std::memset(static_cast<void*>(m_items + m_length - 1), 0, sizeof(Entry));
        Policy::Release(entry);
        return true;
    }

    int m_length = 0;
    Entry* m_items = nullptr;
};

// The three arrays of pointers read an entry as the pointer it holds.
template <typename T, typename Policy>
class PointerArray : public ArrayStorage<T*, Policy> {
public:
    T* Get(int index) const { return this->InRange(index) ? this->m_items[index] : nullptr; }

protected:
    PointerArray() = default;
    ~PointerArray() = default;
};

template <typename T>
struct OwnedObjects {
    static constexpr const char* kTag = "Files/Platform/cARRAY_CLASS";
    static constexpr int kLine = 135;
    static void Release(T* item) { delete item; }
};
struct BorrowedPointers {
    static constexpr const char* kTag = "Platform/cARRAY_CLASS_NO_DELETE";
    static constexpr int kLine = 76;
    template <typename T>
    static void Release(T*) {}
};
template <typename T>
struct PlainValues {
    static constexpr const char* kTag = "Files/Platform/cARRAY_STRUCTURE";
    static constexpr int kLine = 106;
    static void Release(const T&) {}
};
// Entries may point into memory the array does not own (names inside the
// game data): only blocks of the memory manager are freed.
template <typename T>
struct MemoryBlocks {
    static constexpr const char* kTag = "Files/Platform/cARRAY_MEMORY";
    static constexpr int kLine = 92;
    static void Release(T* item)
    {
        if (MemoryManager_IsBlock(item)) MemoryManager_Free(const_cast<std::remove_const_t<T>*>(item));
    }
};

}  // namespace containers_detail

// Owned object pointers: length 0 and Delete delete the items.
template <typename T>
class cARRAY_CLASS : public containers_detail::PointerArray<T, containers_detail::OwnedObjects<T>> {
public:
    using containers_detail::PointerArray<T, containers_detail::OwnedObjects<T>>::Delete;
};

// Borrowed object pointers: length 0 only forgets them.
template <typename T>
class cARRAY_CLASS_NO_DELETE : public containers_detail::PointerArray<T, containers_detail::BorrowedPointers> {};

// Plain structures by value: nothing inside is ever freed. Get gives the
// entry's address.
template <typename T>
class cARRAY_STRUCTURE : public containers_detail::ArrayStorage<T, containers_detail::PlainValues<T>> {
    static_assert(std::is_trivially_copyable_v<T>, "entries are moved as bytes");

public:
    T* Get(int index) { return this->InRange(index) ? &this->m_items[index] : nullptr; }
    const T* Get(int index) const { return this->InRange(index) ? &this->m_items[index] : nullptr; }
    using containers_detail::ArrayStorage<T, containers_detail::PlainValues<T>>::Delete;
};

// Memory-manager blocks (typically name copies); length 0 and Delete free
// only the entries that are blocks of the memory manager.
template <typename T>
class cARRAY_MEMORY : public containers_detail::PointerArray<T, containers_detail::MemoryBlocks<T>> {
public:
    using containers_detail::PointerArray<T, containers_detail::MemoryBlocks<T>>::Delete;
};

// Slot array of pointers: "used" is one past the highest index ever set; Add
// reuses the first empty slot below it. The array does not own its items.
template <typename T>
class cSLOT_ARRAY {
public:
    explicit cSLOT_ARRAY(int capacity = 0, int growBy = 16) : m_growBy(growBy > 0 ? growBy : 1)
    {
        SetLength(capacity);
    }
    ~cSLOT_ARRAY() { SetLength(0); }
    cSLOT_ARRAY(const cSLOT_ARRAY&) = delete;
    cSLOT_ARRAY& operator=(const cSLOT_ARRAY&) = delete;

    int GetCapacity() const { return m_capacity; }
    int GetUsed() const { return m_used; }
    T** Items() { return m_items; }

    // n = 0 frees the block and forgets every slot; otherwise the block holds n
    // slots (used is kept within them).
    void SetLength(int n)
    {
        if (n < 0 || n == m_capacity) return;
        if (n == 0) {
            MemoryManager_Free(m_items);
            m_items = nullptr;
            m_capacity = 0;
            m_used = 0;
            return;
        }
        MemoryManager_SetLength(&m_items, static_cast<size_t>(n) * sizeof(T*), "Files/Platform/cARRAY_CLASS", 283);
        m_capacity = n;
        if (m_used > n) m_used = n;
    }

    // Stores the item at index, growing the array when index lies beyond it;
    // false (nothing stored) for a negative index.
    bool SetItem(int index, T* item)
    {
        if (index < 0) return false;
        if (index >= m_capacity) {
            int grown = m_capacity + m_growBy;
            SetLength(grown > index ? grown : index + 1);
        }
        m_items[index] = item;
        if (index + 1 > m_used) m_used = index + 1;
        return true;
    }

    T* GetItem(int index) const { return index >= 0 && index < m_capacity ? m_items[index] : nullptr; }

    int Add(T* item)
    {
        for (int i = 0; i < m_used; ++i) {
            if (m_items[i] == nullptr) {
                m_items[i] = item;
                return i;
            }
        }
        if (m_used == m_capacity) SetLength(m_capacity + m_growBy);
        m_items[m_used] = item;
        return m_used++;
    }

private:
    int m_capacity = 0;
    int m_used = 0;
    int m_growBy;
    T** m_items = nullptr;
};

// Pointer list: made with room for 32, doubling when full.
template <typename T>
class List {
public:
    List() : m_items(static_cast<T**>(MemoryManager_Alloc(32 * sizeof(T*), "Platform/List", __LINE__, true))), m_capacity(32) {}
    ~List() { MemoryManager_Free(m_items); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    void Add(T* item)
    {
        if (m_count == m_capacity) {
            MemoryManager_SetLength(&m_items, 2 * static_cast<size_t>(m_capacity) * sizeof(T*), "Platform/List", __LINE__);
            m_capacity *= 2;
        }
        m_items[m_count++] = item;
    }
    T* Get(int index) const { return index >= 0 && index < m_count ? m_items[index] : nullptr; }
    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    // Empties the list, keeping its room.
    void Clear() { m_count = 0; }

private:
    T** m_items;
    int m_capacity;
    int m_count = 0;
};

// Value handling when entries are removed.
enum : int {
    CONTAINER_KEEP_VALUE = 0,
    CONTAINER_DELETE_VALUE = 1,  // delete as an object
    CONTAINER_FREE_VALUE = 2,    // MemoryManager_Free (3 also frees)
};

namespace containers_detail {
template <typename T>
void DisposeValue(T* value, int mode)
{
    if (value == nullptr) return;
    if (mode == CONTAINER_DELETE_VALUE) {
        DeleteObject(value);
    } else if (mode == 2 || mode == 3) {
        MemoryManager_Free(const_cast<std::remove_const_t<T>*>(value));
    }
}
}  // namespace containers_detail

template <typename T>
class CHash;

// Walks a CHash bucket by bucket, each bucket in insertion order. At the end
// the bucket index is -1.
template <typename T>
class CHashIterator {
public:
    T* Next();
    bool Done() const { return m_bucket < 0; }

private:
    friend class CHash<T>;
    T* Scan();

    int m_bucket = -1;
    void* m_node = nullptr;
    const CHash<T>* m_table = nullptr;
};

// Chained hash with integer keys. A key's bucket is key AND mask; a bucket is
// a doubly linked list in insertion order. Equal keys are all kept.
template <typename T>
class CHash {
public:
    struct Node {
        Node* previous;
        Node* next;
        int32_t key;
        T* value;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    // bucketCount is rounded up to a power of two.
    explicit CHash(int bucketCount)
    {
        int count = 1;
        while (count < bucketCount && count < (1 << 30)) count <<= 1;
        m_buckets = static_cast<Bucket*>(
            MemoryManager_Alloc(static_cast<size_t>(count) * sizeof(Bucket), "Platform/Hash", __LINE__, true));
        m_mask = count - 1;
    }
    ~CHash()
    {
        Clear(CONTAINER_KEEP_VALUE);
        MemoryManager_Free(m_buckets);
    }
    CHash(const CHash&) = delete;
    CHash& operator=(const CHash&) = delete;

    int GetCount() const { return m_count; }
    int GetBucketCount() const { return m_mask + 1; }

    void Insert(int32_t key, T* value)
    {
        auto* node = static_cast<Node*>(MemoryManager_Alloc(sizeof(Node), "Platform/Hash", 306, true));
        Bucket& bucket = BucketOf(key);
        node->key = key;
        node->value = value;
        node->previous = bucket.last;
        if (bucket.last != nullptr) bucket.last->next = node;
        else bucket.first = node;
        bucket.last = node;
        ++m_count;
    }

    // The value of the first node with the key, or null.
    T* Find(int32_t key) const
    {
        Node* node = FindNode(key);
        return node == nullptr ? nullptr : node->value;
    }

    bool Delete(int32_t key, int mode)
    {
        Node* node = FindNode(key);
        if (node == nullptr) return false;
        Unlink(BucketOf(key), node);
        T* value = node->value;
        MemoryManager_Free(node);
        containers_detail::DisposeValue(value, mode);
        return true;
    }

    void Clear(int mode)
    {
        for (int b = m_mask; b >= 0; --b) {
            Node* node = m_buckets[b].first;
            m_buckets[b] = Bucket{nullptr, nullptr};
            while (node != nullptr) {
                Node* next = node->next;
                T* value = node->value;
                MemoryManager_Free(node);
                --m_count;
                containers_detail::DisposeValue(value, mode);
                node = next;
            }
        }
    }

    // Positions the iterator on the first entry and returns its value (null
    // and a finished iterator when the table is empty).
    T* Begin(CHashIterator<T>& iterator) const
    {
        iterator.m_table = this;
        iterator.m_bucket = 0;
        iterator.m_node = nullptr;
        return iterator.Scan();
    }

private:
    friend class CHashIterator<T>;

    Bucket& BucketOf(int32_t key) const { return m_buckets[static_cast<uint32_t>(key) & static_cast<uint32_t>(m_mask)]; }

    Node* FindNode(int32_t key) const
    {
        for (Node* node = BucketOf(key).first; node != nullptr; node = node->next) {
            if (node->key == key) return node;
        }
        return nullptr;
    }

    void Unlink(Bucket& bucket, Node* node)
    {
        if (node->previous != nullptr) node->previous->next = node->next;
        else bucket.first = node->next;
        if (node->next != nullptr) node->next->previous = node->previous;
        else bucket.last = node->previous;
        --m_count;
    }

    Bucket* m_buckets = nullptr;
    int m_mask = 0;
    int m_count = 0;
};

template <typename T>
T* CHashIterator<T>::Scan()
{
    for (; m_bucket >= 0 && m_bucket <= m_table->m_mask; ++m_bucket) {
        if (typename CHash<T>::Node* first = m_table->m_buckets[m_bucket].first) {
            m_node = first;
            return first->value;
        }
    }
    m_bucket = -1;
    m_node = nullptr;
    return nullptr;
}

template <typename T>
T* CHashIterator<T>::Next()
{
    if (m_bucket < 0) return nullptr;
    auto* node = static_cast<typename CHash<T>::Node*>(m_node);
    if (node != nullptr && node->next != nullptr) {
        m_node = node->next;
        return node->next->value;
    }
    ++m_bucket;
    return Scan();
}

// Doubly linked list of item pointers; nodes come from the memory manager.
template <typename T>
class SLinkedList {
public:
    struct Node {
        Node* next;
        Node* previous;
        T* item;
    };

    SLinkedList() = default;
    ~SLinkedList() { Clear(CONTAINER_KEEP_VALUE); }
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;

    Node* First() const { return m_first; }
    Node* Last() const { return m_last; }
    int GetCount() const { return m_count; }

    // Appends at the tail.
    void Add(T* item)
    {
        auto* node = static_cast<Node*>(MemoryManager_Alloc(sizeof(Node), "Platform/SLinkedList", 143, true));
        node->item = item;
        node->previous = m_last;
        if (m_last != nullptr) m_last->next = node;
        else m_first = node;
        m_last = node;
        ++m_count;
    }

    bool Contains(const T* item) const
    {
        for (Node* node = m_first; node != nullptr; node = node->next) {
            if (node->item == item) return true;
        }
        return false;
    }

    bool Remove(const T* item)
    {
        for (Node* node = m_first; node != nullptr; node = node->next) {
            if (node->item != item) continue;
            if (node->previous != nullptr) node->previous->next = node->next;
            else m_first = node->next;
            if (node->next != nullptr) node->next->previous = node->previous;
            else m_last = node->previous;
            --m_count;
            MemoryManager_Free(node);
            return true;
        }
        return false;
    }

    // Frees every node; mode 1 also deletes each item, mode 2 frees it.
    void Clear(int mode)
    {
        Node* node = m_first;
        m_first = nullptr;
        m_last = nullptr;
        m_count = 0;
        while (node != nullptr) {
            Node* next = node->next;
            T* item = node->item;
            MemoryManager_Free(node);
            if (mode == CONTAINER_DELETE_VALUE) {
                if (item != nullptr) containers_detail::DeleteObject(item);
            } else if (mode == CONTAINER_FREE_VALUE) {
                MemoryManager_Free(const_cast<std::remove_const_t<T>*>(item));
            }
            node = next;
        }
    }

private:
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    int m_count = 0;
};
