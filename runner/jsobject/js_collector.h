#pragma once
// The collector: marks every object reachable from the roots and disposes of
// the rest. Roots: every game instance (the instance system owns them), the
// global object and scope chain, every data-structure value, the runtime's
// prototypes, the pending exception and the receivers of calls under way.
// Marking walks a work list, so deep object graphs cannot exhaust the stack.
// It runs where no interpreter run is active (the start of a step).

// Number of objects disposed of; 0 when the collector is off.
int JS_Collect();
// Shutdown: every object of the table disposed of, "dispose" calls off.
void JS_DisposeAll();
void JS_ResetGenerations();
