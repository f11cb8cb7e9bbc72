// Secure map files and buffers.

#include "runner/data/ds_secure.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/core/base64.h"
#include "runner/core/digest.h"
#include "runner/core/files.h"
#include "runner/core/machine_id.h"
#include "runner/core/memory_manager.h"
#include "runner/data/buffer_table.h"
#include "runner/data/json_builtins.h"
#include "runner/script/arg_readers.h"
#include "runner/script/shared_string.h"

namespace {

// The program's own constants of the header: where the identifier's
// character is taken, and the masks of odd and even insertion positions.
constexpr size_t kCharacterIndex = 5;
constexpr int kMaskOdd = 0x5C;
constexpr int kMaskEven = 0xA3;

// Counting the terminating zero gives another digest than the bare text would, and the headers
// already on disk depend on it.
void Sha1Words(const std::string& text, uint32_t words[5])
{
    SHA1Context context;
    SHA1Reset(&context);
    // The text together with its terminating zero.
    SHA1Input(&context, text.c_str(), text.size() + 1);
    SHA1Result(&context);
    for (int i = 0; i < 5; ++i) words[i] = context.Intermediate_Hash[i];
}


// Header and base64 of the map's JSON text with its terminating zero.
std::string SecureText(int32_t map)
{
    std::string json;
    // A map that can't be turned into text is written as an empty object, so the header is still
    // followed by a payload.
    if (!JSON_MapToText(map, json)) json = "{ }";
    std::vector<char> encoded(Base64_EncodedCapacity(json.size() + 1));
    Base64_Encode(json.c_str(), json.size() + 1, encoded.data());
    return DS_SecureHeader() + encoded.data();
}

// The map of a header and payload read back; -1 unless the header is this
// machine's and the payload a JSON object.
int32_t MapFromSecure(const uint8_t* bytes, size_t size)
{
    // Too short to hold a header, so there is nothing to compare.
    if (size < DS_SECURE_HEADER_LENGTH) return -1;
    // The raw bytes have no terminating zero, which the check needs for its strlen; the copy adds
    // one.
    const std::string header(reinterpret_cast<const char*>(bytes), DS_SECURE_HEADER_LENGTH);
    if (!DS_SecureHeaderCheck(header.c_str())) return -1;
    const std::string payload(reinterpret_cast<const char*>(bytes) + DS_SECURE_HEADER_LENGTH,
                              size - DS_SECURE_HEADER_LENGTH);
    // The spare byte stays zero, as the decoder is told of one byte less, so the text ends even
    // when the payload brings no zero of its own.
    std::vector<char> decoded(Base64_DecodedCapacity(payload.size()) + 1, 0);
    Base64_Decode(payload.c_str(), decoded.size() - 1, decoded.data(), true);
    return JSON_TextToMap(decoded.data(), -1);
}

}  // namespace

// Builds the header by putting three digits into the identifier and interleaving the digests of
// the result and of the digits alone. For "ABCDEFGH", the character at 5 is F (70), and 70 mod 8
// gives p = 6. The character there is G (0x47), p is even, and 0x47 xor 0xA3 is 228, so the first
// digest is taken of "ABCDEF228GH".
std::string DS_SecureHeaderFor(const std::string& machineId)
{
    const std::string id = machineId.empty() ? std::string("NOT SUPPORTED") : machineId;
    const size_t length = id.size();
    // The inner remainder keeps the index inside a short identifier: with 4 characters, 5 becomes
    // 1. The cast keeps bytes above 127 from giving a negative number.
    const size_t p = static_cast<unsigned char>(id[kCharacterIndex % length]) % length;
    const int c = static_cast<unsigned char>(id[p]);
    char t[8];
    std::snprintf(t, sizeof t, "%03d", c ^ ((p % 2) != 0 ? kMaskOdd : kMaskEven));
    const std::string s = id.substr(0, p) + t + id.substr(p);
    uint32_t a[5];
    uint32_t b[5];
    Sha1Words(s, a);
    Sha1Words(t, b);
    std::string header;
    // Two words of eight hex digits and the terminating zero; five such groups make the 80
    // characters.
    char group[17];
    for (int i = 0; i < 5; ++i) {
        std::snprintf(group, sizeof group, "%08x%08x", a[i], b[i]);
        header += group;
    }
    return header;
}

std::string DS_SecureHeader() { return DS_SecureHeaderFor(OS_GetMachineId()); }

bool DS_SecureHeaderCheck(const char* header)
{
    if (header == nullptr) return false;
    const std::string mine = DS_SecureHeader();
    // Only the first 80 characters count, so a longer text with the right beginning passes.
    return std::strncmp(header, mine.c_str(), DS_SECURE_HEADER_LENGTH) == 0 &&
           std::strlen(header) >= DS_SECURE_HEADER_LENGTH;
}

void F_DsMapSecureSave(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, 0);
    const int32_t map = Code_GetArgInt32(args, 0);
    ArgText name = Code_GetArgString(args, 1);
    const std::string text = SecureText(map);
    if (name.get() != nullptr) LoadSave_WriteFile(name.get(), text.data(), text.size());
}

void F_DsMapSecureLoad(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Set first, so that each early return below answers -1.
    RValue_SetReal(&result, -1);
    ArgText name = Code_GetArgString(args, 0);
    if (name.get() == nullptr) return;
    size_t size = 0;
    void* bytes = LoadSave_ReadSaveFile(name.get(), &size);
    if (bytes == nullptr) return;
    RValue_SetReal(&result, MapFromSecure(static_cast<const uint8_t*>(bytes), size));
    // MapFromSecure works on its own copies of the header and payload, so the file's bytes can go
    // once it returns.
    MemoryManager_Free(bytes);
}

void F_DsMapSecureSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t map = Code_GetArgInt32(args, 0);
    const int32_t buffer = Code_GetArgInt32(args, 1);
    RValue text = RValue_MakeKind(KIND_UNDEFINED);
    RValue_CreateString(&text, SecureText(map).c_str());
    RValue_SetReal(&result, Buffer_WriteByIndex(buffer, buffer_text, &text));
    // The buffer write is done with the string by now, and this function made it, so it releases
    // it here.
    RValue_Release(&text);
}

void F_DsMapSecureLoadBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, -1);
    Buffer_Standard* buffer = Buffer_Get(Code_GetArgInt32(args, 0));
    if (buffer == nullptr || buffer->Size() < static_cast<int32_t>(DS_SECURE_HEADER_LENGTH)) return;
    // The header, then as many bytes as the whole buffer holds, from the cursor.
    const size_t size = static_cast<size_t>(buffer->Size());
    std::vector<uint8_t> bytes(size + 1, 0);
    const int32_t got = buffer->ReadData(bytes.data(), 1, static_cast<int32_t>(DS_SECURE_HEADER_LENGTH));
    if (got < static_cast<int32_t>(DS_SECURE_HEADER_LENGTH)) return;
    // Reading starts at the cursor, so fewer bytes than asked for may be left: in a buffer of 500
    // with the cursor at 100, the header ends at 180 and 420 bytes are asked for where 320 remain.
    // The count read, not the one asked for, sets the size passed on.
    const int32_t rest = buffer->ReadData(bytes.data() + DS_SECURE_HEADER_LENGTH, 1,
                                          static_cast<int32_t>(size - DS_SECURE_HEADER_LENGTH));
    RValue_SetReal(&result, MapFromSecure(bytes.data(), DS_SECURE_HEADER_LENGTH + static_cast<size_t>(rest > 0 ? rest : 0)));
}
