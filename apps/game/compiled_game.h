#pragma once
// The game's side of the compiled-code link: the record's fill function and
// the storage it points the runner at.

struct CompiledGameLink;

// Writes all nine fields of the link: the embedded container and its length,
// the variable and function counts, the three tables and the stack-trace head.
void CompiledGame_GetLink(CompiledGameLink* link);
