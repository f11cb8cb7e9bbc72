#pragma once
// Little-endian reads of a room entry in the untrusted container. Has checks
// a range before it is read; Text and List check everything they follow and
// report a fault through the error text given at construction. Room entries
// and their layer records word their faults differently and treat a zero
// record offset differently, so both are the reader's settings.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct EntryReaderRules {
    // A zero record offset in a list: an absent record (kept as 0) or a fault.
    bool zeroRecordIsAbsent = true;
    // Whether a list whose count is too large says the count it claims.
    bool sayClaimedCount = true;
};

class EntryReader {
public:
    using Rules = EntryReaderRules;

    EntryReader(std::span<const uint8_t> data, std::string* error, Rules rules = {})
        : m_data(data), m_error(error), m_rules(rules)
    {
    }

    bool Has(uint64_t at, uint64_t size) const { return at <= m_data.size() && m_data.size() - at >= size; }
    uint32_t U32(uint64_t at) const
    {
        return static_cast<uint32_t>(m_data[at]) | static_cast<uint32_t>(m_data[at + 1]) << 8 |
               static_cast<uint32_t>(m_data[at + 2]) << 16 | static_cast<uint32_t>(m_data[at + 3]) << 24;
    }
    int32_t I32(uint64_t at) const { return static_cast<int32_t>(U32(at)); }
    uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(m_data[at] | m_data[at + 1] << 8); }
    float F32(uint64_t at) const
    {
        const uint32_t raw = U32(at);
        float value = 0.0f;
        std::memcpy(&value, &raw, 4);
        return value;
    }

    bool Fail(const std::string& what) const
    {
        if (m_error != nullptr) *m_error = what;
        return false;
    }

    // A NUL-terminated text inside the container; offset 0 is no text. A
    // fault is reported as "<subject> lies outside the container" or
    // "<subject> runs past the end of the container".
    bool Text(uint32_t offset, std::string_view subject, std::string& out, bool& present) const
    {
        present = false;
        out.clear();
        if (offset == 0) return true;
        if (offset >= m_data.size()) return Fail(std::string(subject) + " lies outside the container");
        const auto* start = m_data.data() + offset;
        const void* end = std::memchr(start, 0, m_data.size() - offset);
        if (end == nullptr) return Fail(std::string(subject) + " runs past the end of the container");
        out.assign(reinterpret_cast<const char*>(start), static_cast<const uint8_t*>(end) - start);
        present = true;
        return true;
    }

    // A list {u32 count, count u32 record offsets} at offset (0: no list);
    // every record of the given size must lie inside the container.
    bool List(uint32_t offset, uint32_t recordSize, const char* what, std::vector<uint32_t>& records) const
    {
        records.clear();
        if (offset == 0) return true;
        const std::string list = std::string("its ") + what;
        if (!Has(offset, 4)) return Fail(list + " list lies outside the container");
        const uint32_t count = U32(offset);
        if ((m_data.size() - offset - 4) / 4 < count) {
            if (!m_rules.sayClaimedCount) return Fail(list + " list claims more records than the container holds");
            return Fail(list + " list claims " + std::to_string(count) + " records, more than the container holds");
        }
        records.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t record = U32(uint64_t{offset} + 4 + 4 * uint64_t{i});
            const bool absent = record == 0 && m_rules.zeroRecordIsAbsent;
            if (!absent && (record == 0 || !Has(record, recordSize))) {
                return Fail(list + " record " + std::to_string(i) + " lies outside the container");
            }
            records.push_back(record);
        }
        return true;
    }

private:
    std::span<const uint8_t> m_data;
    std::string* m_error;
    Rules m_rules;
};
