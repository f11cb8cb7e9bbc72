#pragma once
// The OpenGL 3.3 back end of the graphics device, drawing through the main
// window's context. Only this back end includes GL headers.

#include <memory>
#include <string>

#include "runner/graphics/graphics_device.h"

class GlWindow;

// A device on the window's context (made current); null when the context
// lacks what the device needs (the reason in error when given).
std::unique_ptr<GraphicsDevice> GlDevice_Create(GlWindow& window, std::string* error = nullptr);
