#pragma once
// The EXTN chunk: u32 count, count u32 package offsets (0: none).
// Package: name, folder, class name (text references), u32 file count F, F
// u32 file offsets. File: name, finalisation function, initialisation
// function (texts), u32 kind, u32 function count G, G u32 function offsets.
// Function: name, u32 id, u32 calling-convention kind, u32 result kind (1
// text, 2 real), external name, i32 argument count, that many u32 argument
// kinds.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/container_writer/container_writer.h"

struct ExtensionFunctionRecord {
    std::string name;
    uint32_t id = 0;
    uint32_t callKind = 11;
    uint32_t resultKind = 2;
    std::string externalName;
    std::vector<uint32_t> argumentKinds;
};

struct ExtensionFileRecord {
    std::string name;
    std::string finalFunction;
    std::string initFunction;
    uint32_t kind = 4;
    std::vector<ExtensionFunctionRecord> functions;
};

struct ExtensionPackageRecord {
    std::string name;
    std::string folder;
    std::string className;
    std::vector<ExtensionFileRecord> files;
};

void WriteExtnChunk(ContainerWriter& writer, const std::vector<ExtensionPackageRecord>& packages);
