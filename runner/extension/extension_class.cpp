/*
 * Keeps the files, functions and constants of a package as arrays of owned heap records. Setting a
 * count creates or destroys records, while look-ups by position or name lend raw pointers, which
 * die when a count shrinks past them or the package is reset.
 */
#include "runner/extension/extension_class.h"

#include <cstdio>
#include <cstring>

#include "runner/core/random.h"

namespace {

// Records that stay keep their addresses and contents, since only the owning pointers move. Going
// from 2 to 4 adds two default records; a negative n empties the array.
template <typename Record>
void Resize(std::vector<std::unique_ptr<Record>>& records, int n)
{
    const size_t size = n < 0 ? 0 : static_cast<size_t>(n);
    records.resize(size);
    for (auto& record : records) {
        if (!record) record = std::make_unique<Record>();
    }
}

template <typename Record>
Record* At(const std::vector<std::unique_ptr<Record>>& records, int i)
{
    return i >= 0 && static_cast<size_t>(i) < records.size() ? records[static_cast<size_t>(i)].get() : nullptr;
}

}  // namespace

CExtensionFunction::CExtensionFunction()
{
    // Covers the result slot too, so a function never given kinds reads as all real.
    for (int& kind : m_kinds) kind = kReal;
}

CExtensionFunction* CExtensionFile::GetFunction(int i) const { return At(m_functions, i); }
void CExtensionFile::SetFunctionCount(int n) { Resize(m_functions, n); }
CExtensionConstant* CExtensionFile::GetConstant(int i) const { return At(m_constants, i); }
void CExtensionFile::SetConstantCount(int n) { Resize(m_constants, n); }

CExtensionFunction* CExtensionFile::FindFunction(const char* name) const
{
    if (name == nullptr) return nullptr;
    for (const auto& function : m_functions) {
        if (std::strcmp(function->GetName(), name) == 0) return function.get();
    }
    return nullptr;
}

CExtensionPackage::CExtensionPackage() { Reset(); }

void CExtensionPackage::Reset()
{
    char name[32];
    // Runs at each construction as well, so Random_Int is called once per package made.
    std::snprintf(name, sizeof name, "temp%d", Random_Int(999));
    m_name = name;
    m_folder.clear();
    m_className.clear();
    m_files.clear();
}

CExtensionFile* CExtensionPackage::GetFile(int i) const { return At(m_files, i); }
void CExtensionPackage::SetFileCount(int n) { Resize(m_files, n); }

CExtensionFunction* CExtensionPackage::FindFunction(const char* name) const
{
    for (const auto& file : m_files) {
        if (CExtensionFunction* function = file->FindFunction(name)) return function;
    }
    return nullptr;
}
