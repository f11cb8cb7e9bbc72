// The ds_stack, ds_queue and ds_priority built-ins, and ds_exists and
// ds_set_precision. None takes a lock but ds_exists.

#include <utility>

#include "runner/script/runtime_error.h"
#include "runner/data/ds_builtin_support.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_priority.h"
#include "runner/data/ds_stack_queue.h"
#include "runner/script/value_compare.h"

namespace {

// These three fetch the container whose index stands at argument i. The built-ins below test the
// answer for null and then do nothing more, so the result keeps what it held before the call.
CDS_Stack* Stack(RValue* args, int i = 0) { return DS_Lookup(DS_Stacks(), args, i); }
CDS_Queue* Queue(RValue* args, int i = 0) { return DS_Lookup(DS_Queues(), args, i); }
CDS_Priority* Priority(RValue* args, int i = 0) { return DS_Lookup(DS_Priorities(), args, i); }

// Deletes the container at argument 0 and frees its slot; a free slot reports.
template <typename T>
void Destroy(DsTable<T>& table, RValue* args)
{
    const int32_t index = Code_GetArgInt32(args, 0);
    // Tested before Take, so an index without a container ends in the report and nothing is
    // deleted.
    if (table.Get(index) == nullptr) {
        DS_ReportMissing();
        return;
    }
    // Take runs before the delete, so the table has given the container up by the time its
    // destructor runs.
    delete table.Take(index);
}

template <typename T>
bool Live(const DsTable<T>& table, int32_t index)
{
    // Asks without reporting: for ds_exists a dead index is an ordinary answer, not an error as it
    // is in Destroy.
    return table.Get(index) != nullptr;
}

// Copies a taken value into the result; nothing taken gives undefined.
void SetTaken(RValue& result, const RValue* value)
{
    // The result needs a copy of its own: the pointers CDS_Priority hands out, for instance, lead
    // into its arrays and hold only until the next change.
    if (value == nullptr) DS_SetUndefined(result);
    else DS_SetCopy(result, value);
}

}  // namespace

void DS_ReportMissing() { Runtime_Error("Data structure with index does not exist.", false); }

// CDS_Priority hands DS_Epsilon to each comparison and sorts its set by exact priority, so no set
// has to be rebuilt when the precision changes.
void F_DsSetPrecision(RValue&, CInstance*, CInstance*, int, RValue* args) { DS_SetPrecision(Code_GetArgReal(args, 0)); }

void F_DsExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    DS_SetReal(result, 1);
    const int32_t index = Code_GetArgInt32(args, 0);
    bool live = false;
    // Each type has its own table, so the same index can be live in one and free in another: 0 may
    // be a list and a stack at once. A type not listed here leaves live false and gives 0.
    switch (Code_GetArgInt32(args, 1)) {
    case ds_type_map: live = Live(DS_Maps(), index); break;
    case ds_type_list: live = Live(DS_Lists(), index); break;
    case ds_type_stack: live = Live(DS_Stacks(), index); break;
    case ds_type_queue: live = Live(DS_Queues(), index); break;
    case ds_type_grid: live = Live(DS_Grids(), index); break;
    case ds_type_priority: live = Live(DS_Priorities(), index); break;
    default: break;
    }
    if (!live) DS_SetReal(result, 0);
}

// ---- stacks -------------------------------------------------------------------

void F_DsStackCreate(RValue& result, CInstance*, CInstance*, int, RValue*) { DS_SetReal(result, DS_StackCreate()); }

// An index that isn't live is reported by Destroy, and the script gets no value either way.
void F_DsStackDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) { Destroy(DS_Stacks(), args); }

void F_DsStackClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Stack* stack = Stack(args)) stack->Clear();
}

void F_DsStackCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Stack* dest = Stack(args);
    // Both stacks are looked up before anything is copied, so a missing source leaves the
    // destination as it was.
    if (dest == nullptr) return;
    if (CDS_Stack* source = Stack(args, 1)) dest->Copy(source);
}

void F_DsStackSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A missing stack leaves the result alone rather than giving 0, which would look like an empty
    // one.
    if (CDS_Stack* stack = Stack(args)) DS_SetReal(result, stack->Size());
}

void F_DsStackEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Stack* stack = Stack(args)) DS_SetReal(result, stack->Empty() ? 1 : 0);
}

void F_DsStackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // A push without a value is reported with the same message as a missing stack, before the
    // stack is even looked up.
    if (argc < 2) {
        DS_ReportMissing();
        return;
    }
    CDS_Stack* stack = Stack(args);
    if (stack == nullptr) return;
    // Pushed from left to right, so the last argument ends on top: after pushing 1, 2, 3 the next
    // pop gives 3.
    for (int i = 1; i < argc; ++i) stack->Push(&args[i]);
}

void F_DsStackPop(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A null from Pop turns into undefined in SetTaken.
    if (CDS_Stack* stack = Stack(args)) SetTaken(result, stack->Pop());
}

void F_DsStackTop(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Stack* stack = Stack(args)) SetTaken(result, stack->Top());
}

void F_DsStackWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Stack* stack = Stack(args)) DS_SetText(result, stack->Write());
}

void F_DsStackRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Stack* stack = Stack(args);
    if (stack == nullptr) return;
    // Held in a local so that the text stays available until Read is done with it.
    const ArgText text = Code_GetArgString(args, 1);
    stack->Read(text.get(), DS_LegacyFlag(argc, args));
}

// ---- queues -------------------------------------------------------------------

void F_DsQueueCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The table holds the bare pointer from here on; F_DsQueueDestroy is what deletes it.
    DS_SetReal(result, DS_Queues().Add(new CDS_Queue()));
}

void F_DsQueueDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) { Destroy(DS_Queues(), args); }

void F_DsQueueClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Queue* queue = Queue(args)) queue->Clear();
}

void F_DsQueueCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Queue* dest = Queue(args);
    if (dest == nullptr) return;
    if (CDS_Queue* source = Queue(args, 1)) dest->Copy(source);
}

void F_DsQueueSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Queue* queue = Queue(args)) DS_SetReal(result, queue->Size());
}

void F_DsQueueEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Queue* queue = Queue(args)) DS_SetReal(result, queue->Empty() ? 1 : 0);
}

void F_DsQueueEnqueue(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Queue* queue = Queue(args);
    if (queue == nullptr) return;
    // Values join in argument order, so the first one given is the first to be dequeued. With no
    // values the loop does nothing, where ds_stack_push would report.
    for (int i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
}

void F_DsQueueDequeue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Head and Tail below answer the same way as this, but are meant to look at an entry rather
    // than take it.
    if (CDS_Queue* queue = Queue(args)) SetTaken(result, queue->Dequeue());
}

void F_DsQueueHead(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Queue* queue = Queue(args)) SetTaken(result, queue->Head());
}

void F_DsQueueTail(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Queue* queue = Queue(args)) SetTaken(result, queue->Tail());
}

void F_DsQueueWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Queue* queue = Queue(args)) DS_SetText(result, queue->Write());
}

void F_DsQueueRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Queue* queue = Queue(args);
    if (queue == nullptr) return;
    const ArgText text = Code_GetArgString(args, 1);
    queue->Read(text.get(), DS_LegacyFlag(argc, args));
}

// ---- priority queues -------------------------------------------------------------

void F_DsPriorityCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The result is the index in the priority table, which the other ds_priority built-ins expect
    // as argument 0.
    DS_SetReal(result, DS_Priorities().Add(new CDS_Priority()));
}

void F_DsPriorityDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) { Destroy(DS_Priorities(), args); }

void F_DsPriorityClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* priority = Priority(args)) priority->Clear();
}

void F_DsPriorityCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Priority* dest = Priority(args);
    if (dest == nullptr) return;
    // The same index given twice is harmless: CDS_Priority::Copy returns at once when the source
    // is itself.
    if (CDS_Priority* source = Priority(args, 1)) dest->Copy(source);
}

void F_DsPrioritySize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* priority = Priority(args)) DS_SetReal(result, priority->Size());
}

void F_DsPriorityEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* priority = Priority(args)) DS_SetReal(result, priority->Empty() ? 1 : 0);
}

void F_DsPriorityAdd(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The value comes before the priority, in the script's arguments as in Add. Nothing looks for
    // an equal value, so adding one twice makes two entries.
    if (CDS_Priority* priority = Priority(args)) priority->Add(&args[1], &args[2]);
}

void F_DsPriorityChangePriority(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Only the first entry with a matching value changes; a value that isn't there changes
    // nothing.
    if (CDS_Priority* priority = Priority(args)) priority->ChangePriority(&args[1], &args[2]);
}

void F_DsPriorityFindPriority(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A value that isn't there gives undefined, so it can be told from a stored priority of 0.
    if (CDS_Priority* priority = Priority(args)) SetTaken(result, priority->FindPriority(&args[1]));
}

void F_DsPriorityDeleteValue(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Removes one entry at most. The last entry moves into the gap, which can change which of two
    // tied entries wins later.
    if (CDS_Priority* priority = Priority(args)) priority->DeleteValue(&args[1]);
}

void F_DsPriorityDeleteMin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // DeleteMin writes the result itself instead of going through SetTaken, so an empty queue
    // gives the real 0 here, while F_DsPriorityFindMin gives undefined.
    if (CDS_Priority* priority = Priority(args)) priority->DeleteMin(&result);
}

void F_DsPriorityFindMin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The entry stays in the queue. Among tied priorities the value standing first in the arrays
    // is the one given.
    if (CDS_Priority* priority = Priority(args)) SetTaken(result, priority->FindMin());
}

void F_DsPriorityDeleteMax(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // As with the minimum, an empty queue gives the real 0 and not undefined.
    if (CDS_Priority* priority = Priority(args)) priority->DeleteMax(&result);
}

void F_DsPriorityFindMax(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* priority = Priority(args)) SetTaken(result, priority->FindMax());
}

void F_DsPriorityWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* priority = Priority(args)) DS_SetText(result, priority->Write());
}

void F_DsPriorityRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Priority* priority = Priority(args);
    if (priority == nullptr) return;
    const ArgText text = Code_GetArgString(args, 1);
    // The count is tested first, so args[2] is read only when it was passed. A text that Read
    // refuses leaves the queue's entries in place, and its false answer is not passed on to the
    // script.
    priority->Read(text.get(), argc == 3 && Code_GetArgBool(args, 2));
}
