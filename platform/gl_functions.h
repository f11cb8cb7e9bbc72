#pragma once
// The OpenGL entry points the program calls, fetched from the driver once a
// context exists. This header is for the code that talks to OpenGL itself
// (the graphics back end and its tests); portable code never includes it.
// The list is a table: a new entry point is one line in ZB_GL_FUNCTIONS.

#include <GL/glcorearb.h>

#include <string>

#define ZB_GL_FUNCTIONS(X)                    \
    X(PFNGLGETERRORPROC, GetError)            \
    X(PFNGLGETSTRINGPROC, GetString)          \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)      \
    X(PFNGLVIEWPORTPROC, Viewport)            \
    X(PFNGLCLEARCOLORPROC, ClearColor)        \
    X(PFNGLCLEARPROC, Clear)                  \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)      \
    X(PFNGLREADPIXELSPROC, ReadPixels)        \
    X(PFNGLFINISHPROC, Finish)

// Each member is named as the entry point without its "gl" prefix:
// gl.ClearColor(...) calls glClearColor.
struct GlFunctions {
#define ZB_GL_MEMBER(type, name) type name = nullptr;
    ZB_GL_FUNCTIONS(ZB_GL_MEMBER)
#undef ZB_GL_MEMBER
};

// Fills every entry from the current context's driver. Returns false, with
// the names that were not found in missing (when given), unless all were.
bool GlFunctions_Load(GlFunctions& gl, std::string* missing = nullptr);
