#pragma once
// The SHDR chunk's reader: every entry becomes a shader of the table (in
// runner/graphics/shader.h), compiled at once when the device exists. The
// chunk is untrusted: every offset and count is checked against the
// container before it is read, and a malformed chunk fails the load.

#include <cstdint>
#include <span>
#include <string>

bool Shader_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error);
