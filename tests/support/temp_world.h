#pragma once
// Throw-away folders for tests that touch the disk.
//
// TempFolder: a fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
//
// TempWorld: a whole file world for the save area and the bundle. <root>/data
// is XDG_DATA_HOME, <root>/bundle holds the game file ("data.win", which need
// not exist), <root>/cwd is the working folder and <root>/outside is elsewhere
// on the disk. The save name is "TestGame", so the save area is
// <root>/data/TestGame/. The folder services are reset on entry and exit, and
// the environment and working folder are put back.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"

class TempFolder {
public:
    // prefix starts the folder's name (e.g. "zb_console").
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

class TempWorld {
public:
    TempWorld();
    ~TempWorld();
    TempWorld(const TempWorld&) = delete;
    TempWorld& operator=(const TempWorld&) = delete;

    // Replaces {bundle}, {cwd}, {save}, {outside} and {root}/ in a template.
    std::string Expand(std::string text) const;

    std::filesystem::path root;
    // Each with a trailing '/'.
    std::string bundle, cwd, outside, save;

private:
    TempFolder m_folder;
    ScopedEnv m_env;
    std::filesystem::path m_oldCwd;
};

// The whole file as bytes ("" when it cannot be read).
std::string ReadFileText(const std::filesystem::path& path);
// Writes the bytes as the whole file, creating its folders.
void WriteFileText(const std::filesystem::path& path, const std::string& text);
// The same for a file of bytes (an empty vector when it cannot be read).
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A growing file read piece by piece: each Next gives what was added since
// the last (a log the runner is still writing).
class LogTail {
public:
    explicit LogTail(std::filesystem::path path) : m_path(std::move(path)) {}
    std::string Next()
    {
        const std::string all = ReadFileText(m_path);
        std::string tail = all.substr(std::min(m_seen, all.size()));
        m_seen = all.size();
        return tail;
    }

private:
    std::filesystem::path m_path;
    size_t m_seen = 0;
};
