#pragma once
// The records of an extension package in memory: a package holds files, a
// file holds the functions and constants it declares. Each record owns its
// texts and the records below it; the arrays grow and shrink by count, new
// places getting fresh records.

#include <memory>
#include <string>
#include <vector>

class CExtensionPackage;

class CExtensionFunction {
public:
    // Argument kinds (and the result kind, the 17th slot): 1 text, 2 real.
    static constexpr int kKindSlots = 17;
    static constexpr int kText = 1;
    static constexpr int kReal = 2;

    CExtensionFunction();
    virtual ~CExtensionFunction() = default;

    const char* GetName() const { return m_name.c_str(); }
    void SetName(const char* name) { m_name = name != nullptr ? name : ""; }
    const char* GetExternalName() const { return m_externalName.c_str(); }
    void SetExternalName(const char* name) { m_externalName = name != nullptr ? name : ""; }
    int GetCallKind() const { return m_callKind; }
    void SetCallKind(int kind) { m_callKind = kind; }
    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }
    int GetArgCount() const { return m_argCount; }
    void SetArgCount(int count) { m_argCount = count; }
    // Kind of argument i; past the sixteenth it reads as real and is not set.
    int GetArgKind(int i) const { return i >= 0 && i < 16 ? m_kinds[i] : kReal; }
    void SetArgKind(int i, int kind)
    {
        if (i >= 0 && i < 16) m_kinds[i] = kind;
    }
    int GetReturnKind() const { return m_kinds[16]; }
    void SetReturnKind(int kind) { m_kinds[16] = kind; }
    CExtensionPackage* GetPackage() const { return m_package; }
    void SetPackage(CExtensionPackage* package) { m_package = package; }

private:
    std::string m_name;
    std::string m_externalName;
    std::string m_extra;
    int m_callKind = 0;
    int m_id = 0;
    int m_argCount = -1;
    int m_kinds[kKindSlots];
    CExtensionPackage* m_package = nullptr;
};

class CExtensionConstant {
public:
    virtual ~CExtensionConstant() = default;
    const char* GetName() const { return m_name.c_str(); }
    const char* GetValue() const { return m_value.c_str(); }
    void SetName(const char* name) { m_name = name != nullptr ? name : ""; }
    void SetValue(const char* value) { m_value = value != nullptr ? value : ""; }

private:
    std::string m_name;
    std::string m_value;
};

class CExtensionFile {
public:
    virtual ~CExtensionFile() = default;

    const char* GetName() const { return m_name.c_str(); }
    void SetName(const char* name) { m_name = name != nullptr ? name : ""; }
    int GetKind() const { return m_kind; }
    void SetKind(int kind) { m_kind = kind; }
    const char* GetInitName() const { return m_initName.c_str(); }
    void SetInitName(const char* name) { m_initName = name != nullptr ? name : ""; }
    const char* GetFinalName() const { return m_finalName.c_str(); }
    void SetFinalName(const char* name) { m_finalName = name != nullptr ? name : ""; }

    int GetFunctionCount() const { return static_cast<int>(m_functions.size()); }
    CExtensionFunction* GetFunction(int i) const;
    void SetFunctionCount(int n);
    int GetConstantCount() const { return static_cast<int>(m_constants.size()); }
    CExtensionConstant* GetConstant(int i) const;
    void SetConstantCount(int n);
    // The first function whose name equals name byte for byte, or null.
    CExtensionFunction* FindFunction(const char* name) const;

private:
    std::string m_name;
    std::string m_initName;
    std::string m_finalName;
    int m_kind = 0;
    std::vector<std::unique_ptr<CExtensionFunction>> m_functions;
    std::vector<std::unique_ptr<CExtensionConstant>> m_constants;
};

class CExtensionPackage {
public:
    CExtensionPackage();
    virtual ~CExtensionPackage() = default;

    // Forgets the texts and files; the name becomes "temp" and a number 0 to 998.
    void Reset();
    const char* GetName() const { return m_name.c_str(); }
    void SetName(const char* name) { m_name = name != nullptr ? name : ""; }
    const char* GetFolder() const { return m_folder.c_str(); }
    void SetFolder(const char* folder) { m_folder = folder != nullptr ? folder : ""; }
    const char* GetClassName() const { return m_className.c_str(); }
    void SetClassName(const char* name) { m_className = name != nullptr ? name : ""; }

    int GetFileCount() const { return static_cast<int>(m_files.size()); }
    CExtensionFile* GetFile(int i) const;
    void SetFileCount(int n);
    // The first function of that name over the files in order, or null.
    CExtensionFunction* FindFunction(const char* name) const;

private:
    std::string m_name;
    std::string m_folder;
    std::string m_className;
    std::vector<std::unique_ptr<CExtensionFile>> m_files;
};
