#pragma once
// The bodies of the fuzz targets. Each takes any bytes and hands them to one
// reader of untrusted input the way the runner does; whatever the bytes, the
// reader must end with a result or a clean error, never touch memory it does
// not own, nor ask for memory out of proportion to the input. libFuzzer
// drives each body from its own executable (libfuzzer_main.cpp); the replay
// test runs the kept seeds and regressions through the same bodies in CI.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A whole container through the runner's load: the header pass, the chunk
// walk with every chunk loader the runner installs, and the preparation.
int Fuzz_ContainerLoader(const uint8_t* data, size_t size);
// Ini text, read as "options.ini" is and edited as the ini built-ins do.
int Fuzz_IniText(const uint8_t* data, size_t size);
// A "hiscore.dat" file.
int Fuzz_HighScore(const uint8_t* data, size_t size);
// Values as a saved game stores them.
int Fuzz_SavedValues(const uint8_t* data, size_t size);
// A whole saved game, loaded into a small running world, and a save of that
// world for the seeds.
int Fuzz_SavedGame(const uint8_t* data, size_t size);
std::vector<uint8_t> Fuzz_SavedGameSeed();
// The decoders: CSV text, base64 text, zlib data, and the stream's reads.
int Fuzz_Csv(const uint8_t* data, size_t size);
int Fuzz_Base64(const uint8_t* data, size_t size);
int Fuzz_Zlib(const uint8_t* data, size_t size);
int Fuzz_Stream(const uint8_t* data, size_t size);
// The ds containers' text readers (ds_list_read and its siblings).
int Fuzz_DsReaders(const uint8_t* data, size_t size);
// Buffer bytes loaded from disk, copied in and read back by every typed read.
int Fuzz_BufferLoads(const uint8_t* data, size_t size);
// The image decoders: the bytes as a PNG, JPEG, GIF, DDS and BMP file each.
int Fuzz_Images(const uint8_t* data, size_t size);
// JSON text through json_decode, encoded and parsed again, and as the payload
// of a secure map buffer.
int Fuzz_JsonText(const uint8_t* data, size_t size);
// A zip archive unpacked into the save area by zip_unzip's unpacker.
int Fuzz_ZipArchive(const uint8_t* data, size_t size);
// An input playback file, played back step by step.
int Fuzz_InputPlayback(const uint8_t* data, size_t size);
// A font file given to font_add, drawn and measured.
int Fuzz_FontFile(const uint8_t* data, size_t size);
// Controller mapping text, parsed line by line and written back.
int Fuzz_GamepadMappings(const uint8_t* data, size_t size);
// Sound data as an Ogg Vorbis stream: measured, decoded whole and streamed.
int Fuzz_Ogg(const uint8_t* data, size_t size);
// A debugger request handled as a connected debugger's, in a small world.
int Fuzz_DebuggerRequest(const uint8_t* data, size_t size);
// Bytes from the network: stream framing, reliable-UDP datagrams, headers.
int Fuzz_NetPackets(const uint8_t* data, size_t size);
// A bytecode container loaded, its scripts prepared (global initialisation
// run) and its code entries run, each within an instruction budget.
int Fuzz_BytecodeRun(const uint8_t* data, size_t size);
std::vector<uint8_t> Fuzz_BytecodeRunSeed();
// The kept bytecode inputs that once failed, by file name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Fuzz_BytecodeRunRegressions();
// RegExp patterns and subjects through the String and RegExp methods of the
// script-object runtime.
int Fuzz_RegExpStrings(const uint8_t* data, size_t size);
// Skeleton atlas text and skeleton JSON, read, posed and animated.
int Fuzz_SkeletonText(const uint8_t* data, size_t size);
// A ".zbs" vector sprite file loaded as sprite_add loads it.
int Fuzz_VectorSprite(const uint8_t* data, size_t size);
// The EXTN chunk inside an otherwise fixed container, loaded and prepared;
// and the fixed container's own chunk for the seeds.
int Fuzz_ExtnChunk(const uint8_t* data, size_t size);
std::vector<uint8_t> Fuzz_ExtnChunkSeed();
