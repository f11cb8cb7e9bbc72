#pragma once
// The collector's switch, context stack and write hook. Copies of object
// references report to the hook with the object being written into; the hook
// does nothing yet, and the collection itself comes with the collector. The
// stack holds entries only while the collector is on, but pops are always
// safe: popping an empty stack does nothing.

class ZBObjectBase;

// Set from the game data's header (script-object mode); off for this game.
extern bool g_GCEnabled;
// Whether the collector may use threads of its own (debug_event
// "MultithreadGCOn" / "MultithreadGCOff"); on at start. This collector marks
// and sweeps on the main thread within the step either way.
extern bool g_GCMultithreaded;

ZBObjectBase* GC_GetContext();
void GC_PushContext(ZBObjectBase* object);
void GC_PopContext();
void GC_WriteBarrier(ZBObjectBase* context, ZBObjectBase* object);

// Names the object code writes references into for the life of a scope,
// also when an exception unwinds through it.
class GCContextScope {
public:
    explicit GCContextScope(ZBObjectBase* object) { GC_PushContext(object); }
    ~GCContextScope() { GC_PopContext(); }
    GCContextScope(const GCContextScope&) = delete;
    GCContextScope& operator=(const GCContextScope&) = delete;
};
