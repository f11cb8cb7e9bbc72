/*
 * Keeps a process-wide stack of context objects as raw pointers; pushes are dropped while the
 * collector is off, pops work either way.
 */
#include "runner/script/garbage_collector.h"

#include <vector>

bool g_GCEnabled = false;
bool g_GCMultithreaded = true;

namespace {
std::vector<ZBObjectBase*> g_contexts;
}

ZBObjectBase* GC_GetContext() { return g_contexts.empty() ? nullptr : g_contexts.back(); }

void GC_PushContext(ZBObjectBase* object)
{
    if (g_GCEnabled) g_contexts.push_back(object);
}

void GC_PopContext()
{
    if (!g_contexts.empty()) g_contexts.pop_back();
}

void GC_WriteBarrier(ZBObjectBase*, ZBObjectBase*) {}
