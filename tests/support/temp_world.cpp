/*
 * Builds a file world on disk and points XDG_DATA_HOME, the working folder and the folder services
 * at it, then undoes that on destruction. The folders exist and the environment is set before the
 * services are reset and given the game file and save name. Expand turns templates into the
 * resulting paths.
 */
#include "tests/support/temp_world.h"

#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "runner/core/files.h"

namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string& prefix)
{
    std::string pattern = (fs::temp_directory_path() / (prefix + "_XXXXXX")).string();
    // mkdtemp needs the six trailing X's and overwrites them in place, so pattern holds the real
    // folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder " + pattern);
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    // With an error_code a failed removal does not throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

TempWorld::TempWorld() : m_folder("zb_world")
{
    root = m_folder.Path();
    for (const char* folder : {"data", "bundle", "cwd", "outside"}) fs::create_directories(root / folder);
    bundle = (root / "bundle").string() + "/";
    cwd = (root / "cwd").string() + "/";
    outside = (root / "outside").string() + "/";
    save = (root / "data" / "TestGame").string() + "/";
    m_env.Set("XDG_DATA_HOME", (root / "data").string());
    m_oldCwd = fs::current_path();
    fs::current_path(root / "cwd");
    LoadSave_ResetFolders();
    LoadSave_ClearListedPaths();
    LoadSave_SetGameFile((bundle + "data.win").c_str());
    LoadSave_SetSaveName("TestGame");
}

TempWorld::~TempWorld()
{
    LoadSave_ResetFolders();
    LoadSave_ClearListedPaths();
    std::error_code ignored;
    // Leaves the world's folder before m_folder, destroyed after this body, removes it.
    fs::current_path(m_oldCwd, ignored);
}

std::string TempWorld::Expand(std::string text) const
{
    const std::pair<const char*, std::string> marks[] = {
        {"{bundle}", bundle}, {"{cwd}", cwd}, {"{save}", save}, {"{outside}", outside}, {"{root}", root.string() + "/"}};
    for (const auto& [mark, value] : marks) {
        // The search restarts from the beginning after each replacement, so a value must not
        // contain its own mark. "{cwd}a.txt" becomes "<root>/cwd/a.txt".
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
            text.replace(at, std::strlen(mark), value);
        }
    }
    return text;
}

std::string ReadFileText(const fs::path& path)
{
    // One read of the size found (a byte at a time through a stream iterator
    // is slow for a game container); a file of no known size is streamed.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    in.seekg(0);
    if (size <= 0) return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), size);
    // Drops the unread tail of zeros when fewer bytes arrive than the size promised.
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

void WriteFileText(const fs::path& path, const std::string& text)
{
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
