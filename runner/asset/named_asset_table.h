#pragma once
// A table of named assets by index: one record and one owned name per index
// (both null for an empty slot) and a name-to-index map whose keys are the
// table's own name copies. A name's bytes never move while it is in the map,
// and a name leaves the map before it is freed. Assets made at run time are
// named "<prefix><index>".
//
// The map is made on first use and deleted by Free, so that it never
// outlives the memory manager; the tables that hold textures are never
// destroyed themselves (their records release texture slots, and the texture
// table may be gone when static objects are destroyed at exit).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/chash_map.h"

// Whether an asset is asked for by URL rather than by file name.
inline bool Asset_IsURL(const char* name)
{
    return name != nullptr && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

template <class T>
class NamedAssetTable {
public:
    using Records = std::vector<std::unique_ptr<T>>;
    using Names = std::vector<std::unique_ptr<char[]>>;

    explicit NamedAssetTable(const char* newNamePrefix) : m_prefix(newNamePrefix) {}
    NamedAssetTable(const NamedAssetTable&) = delete;
    NamedAssetTable& operator=(const NamedAssetTable&) = delete;
    ~NamedAssetTable() { Free(); }

    static std::unique_ptr<char[]> CopyName(const char* name)
    {
        const size_t length = std::strlen(name);
        auto copy = std::make_unique<char[]>(length + 1);
        std::memcpy(copy.get(), name, length + 1);
        return copy;
    }

    // Replaces the whole table by a loaded one, names entered by index.
    void Adopt(Records records, Names names)
    {
        Free();
        m_records = std::move(records);
        m_names = std::move(names);
        m_names.resize(m_records.size());
        for (size_t i = 0; i < m_names.size(); ++i) {
            if (m_names[i] != nullptr) Map().Insert(m_names[i].get(), static_cast<int32_t>(i));
        }
    }

    void Free()
    {
        delete m_map;
        m_map = nullptr;
        m_records.clear();
        m_names.clear();
    }

    int32_t Count() const { return static_cast<int32_t>(m_records.size()); }
    bool InTable(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < m_records.size(); }
    T* Data(int32_t index) const { return InTable(index) ? m_records[static_cast<size_t>(index)].get() : nullptr; }
    // The slot's own name bytes, or null.
    const char* NameOf(int32_t index) const { return InTable(index) ? m_names[static_cast<size_t>(index)].get() : nullptr; }

    // The name of an existing asset, else "<undefined>".
    const char* Name(int32_t index) const
    {
        const char* name = Data(index) != nullptr ? NameOf(index) : nullptr;
        return name != nullptr ? name : "<undefined>";
    }

    // The index of the existing asset of that name, else -1.
    int32_t Find(const char* name) const
    {
        if (name == nullptr || m_map == nullptr) return -1;
        const int32_t* index = m_map->FindValue(name);
        return index != nullptr && Data(*index) != nullptr ? *index : -1;
    }

    // Appends a new empty record under a fresh name, entered in the map.
    int32_t Append()
    {
        const auto index = Count();
        m_names.push_back(FreshName(index));
        m_records.push_back(std::make_unique<T>());
        Map().Insert(m_names.back().get(), index);
        return index;
    }

    // Takes back the last Append (a load that failed).
    void Unappend()
    {
        if (m_records.empty()) return;
        ForgetName(Count() - 1);
        m_records.pop_back();
        m_names.pop_back();
    }

    // The slot's record, made empty when the slot had none.
    T& Ensure(int32_t index)
    {
        auto& slot = m_records[static_cast<size_t>(index)];
        if (slot == nullptr) slot = std::make_unique<T>();
        return *slot;
    }

    // Gives a slot without a name a fresh one, entered in the map.
    void EnsureName(int32_t index)
    {
        auto& name = m_names[static_cast<size_t>(index)];
        if (name != nullptr) return;
        name = FreshName(index);
        Map().Insert(name.get(), index);
    }

    // Points the slot's name at it in the map (over another asset's claim).
    void EnterName(int32_t index)
    {
        if (const char* name = NameOf(index)) Map().Insert(name, index);
    }

    // Empties an existing slot; false when it holds nothing.
    bool Delete(int32_t index)
    {
        if (Data(index) == nullptr) return false;
        m_records[static_cast<size_t>(index)].reset();
        ForgetName(index);
        m_names[static_cast<size_t>(index)].reset();
        return true;
    }

    const Records& All() const { return m_records; }

private:
    CHashMap<const char*, int32_t>& Map()
    {
        if (m_map == nullptr) m_map = new CHashMap<const char*, int32_t>();
        return *m_map;
    }

    // Takes the slot's name out of the map when the map points it here.
    void ForgetName(int32_t index)
    {
        const char* name = NameOf(index);
        if (name == nullptr || m_map == nullptr) return;
        const int32_t* found = m_map->FindValue(name);
        if (found != nullptr && *found == index) m_map->Delete(name);
    }

    std::unique_ptr<char[]> FreshName(int32_t index) const
    {
        char name[256];
        std::snprintf(name, sizeof name, "%s%d", m_prefix, index);
        return CopyName(name);
    }

    const char* m_prefix;
    Records m_records;
    Names m_names;
    CHashMap<const char*, int32_t>* m_map = nullptr;
};
