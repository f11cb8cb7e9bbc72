// The EXTN chunk read by the container loader into package records, the
// per-id function table the preparation builds from them, and what a
// malformed chunk does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runner/engine/container_loader.h"
#include "runner/extension/extension.h"
#include "runner/extension/extension_class.h"
#include "runner/extension/external_calls.h"
#include "runner/script/function_table.h"
#include "runner/script/value.h"
#include "runner/script/variable_registry.h"
#include "tests/support/console_recorder.h"
#include "tools/container_writer/extension_chunks.h"
#include "tools/container_writer/gen8_chunk.h"

namespace {

// Tests the extension loader in-process. Helper functions build package records, a container
// writer turns them into bytes, and Load feeds those bytes to the runner. One test follows a good
// chunk from loaded records through name lookup and Extension_Prepare to calls by id; another
// overwrites single words of a good container and expects the load to fail. The last test works on
// the record classes alone, without the fixture. Load fills process-wide tables, so the fixture
// empties them on both sides of a test.
class ExtensionLoad : public testing::Test {
protected:
    void SetUp() override
    {
        // A function name left over from an earlier test could otherwise answer Function_Find
        // here.
        FunctionTable_Free();
        Code_Variable_Free();
    }
    void TearDown() override
    {
        Runner_UnloadGame();
        Extension_Init();
        FunctionTable_Free();
        Code_Variable_Free();
    }
    // LoadGameData takes no bytes and works on what the header scan has set up, so it runs only
    // after a successful scan; otherwise the scan's own failure is returned.
    static LoadResult Load(const std::vector<uint8_t>& bytes)
    {
        LoadResult result = Runner_ScanHeaders(bytes.data(), bytes.size());
        if (result.ok) result = LoadGameData();
        return result;
    }
};

// The string pool is written after both chunks, once the names they refer to have been given to
// the writer, and Finish comes last.
std::vector<uint8_t> Container(const std::vector<ExtensionPackageRecord>& packages)
{
    ContainerWriter writer;
    Gen8Header header;
    header.bytecodeVersion = 16;
    header.gameName = "Game";
    WriteGen8Chunk(writer, header);
    WriteExtnChunk(writer, packages);
    writer.WriteStringPool();
    return writer.Finish();
}

// Kind 2 is a number and kind 1 a text, for the arguments and the result alike. The "_x" suffix
// keeps the external name distinct from the script name, so a mix-up of the two would show.
ExtensionFunctionRecord Function(const std::string& name, uint32_t id, std::vector<uint32_t> kinds, uint32_t result = 2)
{
    ExtensionFunctionRecord f;
    f.name = name;
    f.id = id;
    f.externalName = name + "_x";
    f.resultKind = result;
    f.argumentKinds = std::move(kinds);
    return f;
}

ExtensionPackageRecord Package(const std::string& name, std::vector<ExtensionFileRecord> files)
{
    ExtensionPackageRecord p;
    p.name = name;
    p.folder = name + "Folder";
    p.className = name + "Class";
    p.files = std::move(files);
    return p;
}

ExtensionFileRecord File(const std::string& name, std::vector<ExtensionFunctionRecord> functions)
{
    ExtensionFileRecord f;
    f.name = name;
    f.initFunction = name + "_init";
    f.finalFunction = name + "_final";
    f.kind = 1;
    f.functions = std::move(functions);
    return f;
}

TEST_F(ExtensionLoad, PackagesFilesAndFunctionsAreReadAndNamesResolveToTheirIdsAbove500000)
{
    // Zorbit comes first so that dropping it is seen at index 0 while Tools stays at 1. "Shared"
    // appears twice with ids 5 and 3, to show which one a lookup picks.
    const std::vector<ExtensionPackageRecord> packages = {
        Package("Zorbit", {File("own.so", {Function("Own", 9, {1})})}),
        Package("Tools", {File("a.dll", {Function("Twice", 2, {2, 1}, 1), Function("Shared", 5, {})}),
                          File("b.dll", {Function("Shared", 3, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}),
                                         Function("Five", 4, {2, 2, 2, 2, 1})})}),
    };
    // The container is a temporary destroyed at the end of this statement, so the checks below
    // need records that do not point into its bytes.
    ASSERT_TRUE(Load(Container(packages)).ok);
    ASSERT_EQ(Extension_PackageCount(), 2);
    const CExtensionPackage* tools = Extension_Package(1);
    ASSERT_NE(tools, nullptr);
    EXPECT_STREQ(tools->GetName(), "Tools");
    EXPECT_STREQ(tools->GetFolder(), "ToolsFolder");
    EXPECT_STREQ(tools->GetClassName(), "ToolsClass");
    ASSERT_EQ(tools->GetFileCount(), 2);
    const CExtensionFile* a = tools->GetFile(0);
    EXPECT_STREQ(a->GetName(), "a.dll");
    EXPECT_STREQ(a->GetInitName(), "a.dll_init");
    EXPECT_STREQ(a->GetFinalName(), "a.dll_final");
    EXPECT_EQ(a->GetKind(), 1);
    const CExtensionFunction* twice = a->GetFunction(0);
    EXPECT_STREQ(twice->GetName(), "Twice");
    EXPECT_STREQ(twice->GetExternalName(), "Twice_x");
    EXPECT_EQ(twice->GetId(), 2);
    // Function() sets no call kind, so this value does not come from the test's own data.
    EXPECT_EQ(twice->GetCallKind(), 11);
    EXPECT_EQ(twice->GetArgCount(), 2);
    EXPECT_EQ(twice->GetArgKind(0), 2);
    EXPECT_EQ(twice->GetArgKind(1), 1);
    EXPECT_EQ(twice->GetReturnKind(), 1);

    // Names resolve while the game loads, before the preparation: the first
    // function of a name wins, over the packages and files in order.
    int id = -1;
    EXPECT_TRUE(Function_Find("Twice", &id));
    EXPECT_EQ(id, 500002);
    // This lookup gives the bare id, without the 500000 that Function_Find adds.
    EXPECT_EQ(Extension_FindFunction("Shared"), 5);
    EXPECT_EQ(Extension_FindFunction("Missing"), -1);

    // The recorder has to exist before the preparation runs, or the lines it logs would be missed.
    ConsoleRecorder debug(DebugConsole);
    ASSERT_TRUE(Extension_Prepare());
    EXPECT_EQ(Extension_Package(0), nullptr) << "the package named Zorbit is dropped";
    EXPECT_EQ(Extension_FindFunction("Own"), -1);
    const auto logged = [&debug](const std::string& line) {
        return std::find(debug.lines.begin(), debug.lines.end(), line) != debug.lines.end();
    };
    EXPECT_TRUE(logged("ERROR :: DLL_Define :: function Shared_x has too many parameters (limit 16) - has 17\n"));
    EXPECT_TRUE(logged("ERROR :: DLL_Define :: function Five_x has more than 4 parameters and they are not all numbers\n"));

    // 7 is a marker no call here would produce, so an untouched result can be told from an
    // answered 0.
    RValue result = RValue_MakeReal(7.0);
    EXPECT_FALSE(Extension_Call(9, 0, nullptr, &result)) << "the dropped package's id is not bound";
    // With Own (9) dropped, the remaining ids are 2, 5, 3 and 4, so 6 is the first one past the
    // end.
    EXPECT_FALSE(Extension_Call(6, 0, nullptr, &result)) << "an id past the largest calls nothing";
    EXPECT_FALSE(Extension_Call(-1, 0, nullptr, &result));
    EXPECT_EQ(result.val, 7.0) << "a call that goes nowhere leaves the result alone";
    EXPECT_EQ(Extension_Binding(2), -1) << "a.dll is not there";
    // The call counts as handled although nothing is bound, and although no arguments are passed
    // to a function declared with two.
    EXPECT_TRUE(Extension_Call(2, 0, nullptr, &result));
    EXPECT_EQ(RValue_Kind(result), KIND_NUMBER);
    EXPECT_EQ(result.val, 0.0) << "a function whose library is absent answers the number 0";
}

// Puts a u32 at offset (little-endian) into the container's bytes.
void Patch(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) { std::memcpy(&bytes[offset], &value, 4); }

// Copying with memcpy allows an unaligned offset; the four bytes from offset must lie inside the
// vector.
uint32_t Read(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, &bytes[offset], 4);
    return value;
}

// The offset of the EXTN chunk's data.
size_t ExtnData(const std::vector<uint8_t>& bytes)
{
    // Chunks start after the container's 8-byte header, each with a 4-byte tag and a 4-byte size.
    // A chunk at 8 with size 100 has its data at 16 and is followed by the next at 116.
    for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + Read(bytes, at + 4)) {
        if (std::memcmp(&bytes[at], "EXTN", 4) == 0) return at + 8;
    }
    // Zero can stand for "not found" because the earliest possible data offset is 16.
    return 0;
}

// spoil is a plain function pointer, so the lambdas can capture nothing; they get the offset of
// the first package record, and message need only be a part of the load's error text.
struct MalformedCase {
    const char* what;
    void (*spoil)(std::vector<uint8_t>& bytes, size_t package);
    const char* message;
};

TEST_F(ExtensionLoad, AMalformedChunkFailsTheLoadNamingWhatIsWrong)
{
    // From a package, +12 is the file count and +16 the first file's offset; from a file, +16 is
    // the function count and +20 the first function's offset; from a function, +4 is the id and
    // +20 the argument count. Some values also probe 32-bit overflow: 0x40000000 entries of 4
    // bytes come to 2^32, which would wrap to 0 and look as if it fitted.
    const MalformedCase cases[] = {
        {"a file count past the container", [](std::vector<uint8_t>& b, size_t p) { Patch(b, p + 12, 0x7fffffff); },
         "file list runs past the container"},
        {"a function count past the container",
         [](std::vector<uint8_t>& b, size_t p) { Patch(b, Read(b, p + 16) + 16, 0x40000000); },
         "function list runs past the container"},
        {"a function id past the largest",
         [](std::vector<uint8_t>& b, size_t p) { Patch(b, Read(b, Read(b, p + 16) + 20) + 4, 1u << 20); },
         "past the largest"},
        {"a negative argument count",
         [](std::vector<uint8_t>& b, size_t p) { Patch(b, Read(b, Read(b, p + 16) + 20) + 20, 0xffffffff); },
         "negative argument count"},
        {"an argument count past the container",
         [](std::vector<uint8_t>& b, size_t p) { Patch(b, Read(b, Read(b, p + 16) + 20) + 20, 0x3fffffff); },
         "argument kinds run past the container"},
        {"a package past the container", [](std::vector<uint8_t>& b, size_t) { Patch(b, ExtnData(b) + 4, 0xfffffff0); },
         "lies outside the container"},
    };
    for (const MalformedCase& c : cases) {
        // Each case spoils a fresh container, so the error it meets can only come from its own
        // patch.
        std::vector<uint8_t> bytes = Container({Package("Tools", {File("a.dll", {Function("Twice", 2, {2, 1})})})});
        const size_t extn = ExtnData(bytes);
        ASSERT_NE(extn, 0u);
        c.spoil(bytes, Read(bytes, extn + 4));
        const LoadResult result = Load(bytes);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_NE(result.message.find(c.message), std::string::npos) << c.what << ": " << result.message;
        EXPECT_EQ(Extension_PackageCount(), 0) << c.what << " leaves no half-read package";
        // Unloading even after a failed load keeps one case's state from reaching the next.
        Runner_UnloadGame();
    }
}

TEST(ExtensionRecords, ArraysResizeWithFreshRecordsAndOutOfRangeReadsGiveNothing)
{
    CExtensionFile file;
    EXPECT_EQ(file.GetFunction(-1), nullptr);
    EXPECT_EQ(file.GetFunction(0), nullptr);
    file.SetFunctionCount(3);
    ASSERT_EQ(file.GetFunctionCount(), 3);
    EXPECT_EQ(file.GetFunction(3), nullptr);
    const CExtensionFunction* fresh = file.GetFunction(2);
    EXPECT_STREQ(fresh->GetName(), "");
    EXPECT_EQ(fresh->GetArgCount(), -1);
    // Index 16 is already outside the 16 kinds kept, and reading it answers 2 just like an unset
    // kind.
    for (int i = 0; i <= 16; ++i) EXPECT_EQ(fresh->GetArgKind(i), 2) << "kind " << i;
    EXPECT_EQ(fresh->GetReturnKind(), 2);
    file.GetFunction(1)->SetArgKind(16, 1);
    EXPECT_EQ(file.GetFunction(1)->GetArgKind(16), 2) << "a seventeenth argument kind is not kept";
    // A negative count empties the list.
    file.SetFunctionCount(-4);
    EXPECT_EQ(file.GetFunctionCount(), 0);

    CExtensionPackage package;
    const std::string name = package.GetName();
    // rfind with position 0 tests for a prefix; the digits after "temp" are then read as a number.
    ASSERT_EQ(name.rfind("temp", 0), 0u) << name;
    const int number = std::stoi(name.substr(4));
    EXPECT_GE(number, 0);
    EXPECT_LE(number, 998);
    package.SetFileCount(3);
    // The pointer is taken before shrinking, so the comparison below proves the same object
    // survives, not an equal copy.
    CExtensionFile* first = package.GetFile(0);
    package.SetFileCount(1);
    EXPECT_EQ(package.GetFileCount(), 1);
    EXPECT_EQ(package.GetFile(0), first) << "shrinking keeps the files before the new count";
    EXPECT_EQ(package.GetFile(1), nullptr);
}

}  // namespace
