/*
 * Writes a tree of packages, files and functions depth first. At each level a pointer list
 * reserves the offsets of the children, and each child defines its label just before its own
 * fields, so children may vary in length. Names go in as string references, so the caller must
 * write the string pool in the same writer before Finish.
 */
#include "tools/container_writer/extension_chunks.h"

void WriteExtnChunk(ContainerWriter& writer, const std::vector<ExtensionPackageRecord>& packages)
{
    writer.BeginChunk("EXTN");
    const std::vector<Label> packageLabels = writer.PutPointerList(packages.size(), "extension package");
    for (size_t p = 0; p < packages.size(); ++p) {
        const ExtensionPackageRecord& package = packages[p];
        writer.DefineLabel(packageLabels[p]);
        writer.PutStringRef(package.name);
        writer.PutStringRef(package.folder);
        writer.PutStringRef(package.className);
        // The list has to be the package's last field, because the file records start right behind
        // it; the function list closes a file record in the same way.
        const std::vector<Label> fileLabels = writer.PutPointerList(package.files.size(), "extension file");
        for (size_t f = 0; f < package.files.size(); ++f) {
            const ExtensionFileRecord& file = package.files[f];
            writer.DefineLabel(fileLabels[f]);
            writer.PutStringRef(file.name);
            writer.PutStringRef(file.finalFunction);
            writer.PutStringRef(file.initFunction);
            writer.PutU32(file.kind);
            const std::vector<Label> functionLabels = writer.PutPointerList(file.functions.size(), "extension function");
            for (size_t g = 0; g < file.functions.size(); ++g) {
                const ExtensionFunctionRecord& function = file.functions[g];
                writer.DefineLabel(functionLabels[g]);
                writer.PutStringRef(function.name);
                writer.PutU32(function.id);
                writer.PutU32(function.callKind);
                writer.PutU32(function.resultKind);
                writer.PutStringRef(function.externalName);
                // The argument kinds follow inline without offsets, so this count alone tells a
                // reader where the function record ends.
                writer.PutI32(static_cast<int32_t>(function.argumentKinds.size()));
                for (const uint32_t kind : function.argumentKinds) writer.PutU32(kind);
            }
        }
    }
    writer.EndChunk();
}
