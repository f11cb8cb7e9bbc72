#pragma once
// Secure map files: a map's JSON text in base64 behind an 80-character header
// derived from the machine's identity alone, so the file loads only on the
// machine that wrote it. The payload is not enciphered. The layout is what
// games already have on disk and must not change.

#include <cstdint>
#include <string>

#include "runner/script/value.h"

class CInstance;

inline constexpr size_t DS_SECURE_HEADER_LENGTH = 80;

// The header of a machine with this identifier.
std::string DS_SecureHeaderFor(const std::string& machineId);
// This machine's header.
std::string DS_SecureHeader();
// True only when all 80 characters equal this machine's header.
bool DS_SecureHeaderCheck(const char* header);

void F_DsMapSecureSave(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapSecureLoad(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapSecureSaveBuffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapSecureLoadBuffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
