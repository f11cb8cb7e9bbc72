#pragma once

// The save file's text as the game's ini writer leaves it: "[section]" lines,
// then key="value" lines, each ended by "\r\n", numbers with six decimals.

#include <optional>
#include <string>

// A number as the save writes it, quotes included: 2 is "\"2.000000\"".
inline std::string SaveReal(double value)
{
    std::string text(1, '"');
    text.append(std::to_string(value)).push_back('"');
    return text;
}

// The text of a section, from its header up to the next section's; "" when
// the save has none.
inline std::string SaveSection(const std::string& save, const std::string& name)
{
    std::string header = "[";
    header.append(name).append("]\r\n");
    const size_t start = save.find(header);
    if (start == std::string::npos) return "";
    const size_t end = save.find("\r\n[", start + 1);
    return save.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A key's value in a section, without its quotes.
inline std::optional<std::string> SaveValue(const std::string& save, const std::string& section, const std::string& key)
{
    std::string header = "[";
    header.append(section).append("]");
    std::string wanted = key;
    wanted.append("=\"");
    bool inSection = false;
    size_t from = 0;
    while (from < save.size()) {
        size_t end = save.find("\r\n", from);
        if (end == std::string::npos) end = save.size();
        const std::string line = save.substr(from, end - from);
        from = end + 2;
        if (!line.empty() && line[0] == '[')
            inSection = line == header;
        else if (inSection && line.compare(0, wanted.size(), wanted) == 0)
            return line.substr(wanted.size(), line.size() - wanted.size() - 1);
    }
    return std::nullopt;
}

// A key's number in a section, or fallback when it has none.
inline double SaveNumber(const std::string& save, const std::string& section, const std::string& key,
                         double fallback = 0)
{
    const std::optional<std::string> value = SaveValue(save, section, key);
    return value ? std::stod(*value) : fallback;
}
