#pragma once
// The numbered text and binary file built-ins and the file queries: file
// ids are entries 1 … 31 of two tables, validated on every call.

// Registers them in their fixed order at the start of the file group.
void File_RegisterFunctions();
// Closes every open file, writing writable ones back (the end of a game).
void File_CloseAll();
