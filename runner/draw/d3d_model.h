#pragma once
// 3-D models: lists of recorded d3d drawing commands that a game builds once,
// saves as text, loads back and draws at a position. The first draw with a
// texture replays the commands into a recording (per texture handle); later
// draws with that texture draw the recording. The model text is untrusted:
// every count, type and number is checked, and a text that fails a check
// loads nothing. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/graphics/graphics_recorder.h"

// Command types 0..15: primitive begin, end, the eight vertex kinds, block,
// cylinder, cone, ellipsoid, wall, floor.
inline constexpr int MODEL_COMMAND_TYPES = 16;

union ModelValue {
    float f;
    int32_t i;
};

struct ModelCommand {
    int type = 0;
    std::array<ModelValue, 10> values{};
};

struct Model3D {
    std::vector<ModelCommand> commands;
    std::vector<std::unique_ptr<GraphicsRecorder>> recordings;
};

// Whether value slot of a command type holds an integer (colours, closed, steps).
bool Model_IsIntegerValue(int type, int slot);

int Model3D_Create();
Model3D* Model3D_Get(int index);
void Model3D_Destroy(int index);
void Model3D_Clear(Model3D& model);
void Model3D_FreeAll();
void Model3D_AddCommand(Model3D& model, const ModelCommand& command);

// The text forms: the file variant (" %10.4f" values) and the buffer variant
// ("%.4f" values), one line per command after the version and the count.
std::string Model3D_SaveText(const Model3D& model, bool bufferVariant);
// Clears the model, then parses; false (the model left empty) when the text
// fails a check.
bool Model3D_LoadText(Model3D& model, const char* text, size_t length);

void Model3D_Draw(Model3D& model, float x, float y, float z, int64_t texture);
