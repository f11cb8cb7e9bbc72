/*
 * Keeps posted maps in a first-in, first-out queue under the DS lock: posting numbers and appends
 * an entry, taking passes the oldest to the caller, and clearing destroys the maps still queued
 * and restarts numbering at 0.
 */
#include "runner/data/async_events.h"

#include <deque>

#include "runner/data/ds_tables.h"

namespace {

std::deque<PostedEvent> g_Posted;
int32_t g_RequestCounter = 0;

}  // namespace

int32_t Async_PostEvent(int32_t map, int subNumber)
{
    DS_AutoMutex lock;
    const int32_t id = g_RequestCounter++;
    g_Posted.push_back(PostedEvent{id, map, subNumber});
    return id;
}

bool Async_TakePosted(PostedEvent& event)
{
    DS_AutoMutex lock;
    if (g_Posted.empty()) return false;
    event = g_Posted.front();
    g_Posted.pop_front();
    return true;
}

void Async_ClearPosted()
{
    DS_AutoMutex lock;
    for (const PostedEvent& event : g_Posted) DS_MapDestroy(event.map);
    g_Posted.clear();
    g_RequestCounter = 0;
}
