#pragma once
// The collector's context stack and write hook. Copies of object references
// report to the hook with the object being written into; the hook does nothing
// yet, and the collection itself comes with the collector.

class ZBObjectBase;

ZBObjectBase* GC_GetContext();
void GC_PushContext(ZBObjectBase* object);
void GC_PopContext();
void GC_WriteBarrier(ZBObjectBase* context, ZBObjectBase* object);
