# Writes OUTPUT, a C++ file holding the bytes of INPUT as the game's embedded
# container (g_EmbeddedContainer, g_EmbeddedContainerSize).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from the game data at build time; do not edit.\n"
  "#include <cstddef>\n#include <cstdint>\n"
  "extern const uint8_t g_EmbeddedContainer[];\nextern const size_t g_EmbeddedContainerSize;\n"
  "alignas(8) const uint8_t g_EmbeddedContainer[] = {\n${bytes}\n};\n"
  "const size_t g_EmbeddedContainerSize = ${size};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
