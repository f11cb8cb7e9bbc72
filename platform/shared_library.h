#pragma once
// Shared libraries a game names at run time: opened by path, asked for an
// exported symbol by name, closed. The callers decide which paths are
// acceptable; this layer only loads what it is handed.

#include <string>

// The library at path, loaded with every symbol bound at once; null when it
// cannot be loaded, with the loader's reason in *error when given.
void* Platform_OpenLibrary(const char* path, std::string* error);
// The address exported under name, or null.
void* Platform_FindSymbol(void* library, const char* name);
void Platform_CloseLibrary(void* library);
