#pragma once
// The loading toolkit on top of the library (freealut's interface): opening
// the default device with a current context, closing them, and making a
// buffer from a WAV, AU or raw file image.
//
// The library's buffers keep the caller's samples instead of copying them, so
// the toolkit keeps every decoded image it hands to a buffer until alutExit,
// after the context that played them is gone.

#include <cstddef>

#include "runner/audio/zb_openal.h"

inline constexpr ALenum ALUT_ERROR_NO_ERROR = 0;
inline constexpr ALenum ALUT_ERROR_OUT_OF_MEMORY = 0x200;
inline constexpr ALenum ALUT_ERROR_INVALID_OPERATION = 0x203;
inline constexpr ALenum ALUT_ERROR_NO_CURRENT_CONTEXT = 0x204;
inline constexpr ALenum ALUT_ERROR_AL_ERROR_ON_ENTRY = 0x205;
inline constexpr ALenum ALUT_ERROR_GEN_BUFFERS = 0x20C;
inline constexpr ALenum ALUT_ERROR_BUFFER_DATA = 0x20D;
inline constexpr ALenum ALUT_ERROR_UNSUPPORTED_FILE_TYPE = 0x20F;
inline constexpr ALenum ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE = 0x210;
inline constexpr ALenum ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA = 0x211;

// Opens the default device, makes a new context current. False (with the
// toolkit error set) when the toolkit is already initialised.
ALboolean alutInit(int* argc, char** argv);
// No context current, the context destroyed, the device closed, the decoded
// images freed.
ALboolean alutExit();
// The pending toolkit error, then none.
ALenum alutGetError();
const char* alutGetErrorString(ALenum error);
// A new buffer holding the image's samples, or 0 with the toolkit error set.
ALuint alutCreateBufferFromFileImage(const void* data, ALsizei length);
