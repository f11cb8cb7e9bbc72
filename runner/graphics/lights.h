#pragma once
// Lights: the runner's table of eight lights, the ambient colour and the
// lighting switch. Every definition goes to the table (which a bound shader
// receives as its standard light uniforms) and to the device's own lights
// (which light 3-D drawing when no shader is bound) at once. The state
// lasts for the whole run; a defined light is off until enabled and keeps
// its enable factor when redefined. Main thread only.

#include <cstdint>

inline constexpr int LIGHT_COUNT = 8;

struct LightEntry {
    int type = 0;                // 0 directional, 1 point
    float direction[4] = {};     // directional: the negated unit direction and 1
    float positionRange[4] = {}; // point: x, y, z, range
    float colour[4] = {};        // r, g, b from the colour's bytes / 255; a 1
    float enable = 0.0f;         // 1 enabled, 0 not
};

struct LightState {
    LightEntry lights[LIGHT_COUNT];
    uint32_t ambient = 0xFFFFFFFFu;  // script colour word, red in the low byte
    bool lighting = false;
};

const LightState& Light_GetState();
// Back to the start state (the device's lights are not touched).
void Light_Reset();

// colour: a 32-bit script colour word (its top byte is the ambient's alpha).
void GR_Light_DefineAmbient(uint32_t colour);
// false when the index is outside 0..7 (nothing changes).
bool GR_Light_DefineDirection(int index, float dx, float dy, float dz, uint32_t colour);
bool GR_Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour);
bool GR_Light_SetEnable(int index, bool enable);
// The switch uploaded to shaders; the device's lighting state follows it.
void GR_Light_SetLighting(bool on);
