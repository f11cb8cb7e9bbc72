#pragma once
// Events posted for the asynchronous stage of the step: each carries a ds_map
// that becomes async_load while its "other" event runs, and is destroyed
// after it. Posted events are delivered in posting order. This is the part of
// the asynchronous request list the runner has so far: only complete
// results, posted by the runner's own services.

#include <cstdint>
#include <vector>

struct PostedEvent {
    int32_t id = 0;
    int32_t map = -1;
    int subNumber = 0;
};

// Queues the map for the event sub-number; returns the event's id (one
// sequence with every other asynchronous request).
int32_t Async_PostEvent(int32_t map, int subNumber);
// Takes the oldest queued event; false when none is queued.
bool Async_TakePosted(PostedEvent& event);
// Drops every queued event and its map (the game ends).
void Async_ClearPosted();
