#pragma once
// Asynchronous buffer saves and loads. A call outside a group starts a group
// of one file in the folder "default"; buffer_async_group_begin/_end bracket a
// named group, one folder of the save area. The work runs on the main thread
// in the first asynchronous stage after the group starts, through a request
// record, and ends with one save/load event (72) whose map holds the group's
// id, a status (1 when every file was done) and an error of 0.
//
// A save copies its bytes at the call. A load keeps its buffer in use until
// the group is done, so buffer_delete refuses it meanwhile.

#include <cstdint>

#include "runner/script/value.h"

class CInstance;

void F_BufferSaveAsync(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BufferLoadAsync(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BufferAsyncGroupBegin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BufferAsyncGroupEnd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BufferAsyncGroupOption(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Forgets the open group and the pending entries (the end of a game).
void AsyncSaveLoad_Reset();
