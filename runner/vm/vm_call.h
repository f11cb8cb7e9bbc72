#pragma once
// Script calls inside a bytecode run. The callee runs on the caller's stack
// cell and frame: a call record below the callee's arguments saves the
// caller's state, and VM_PopFrame brings it back and releases the arguments.

#include <cstdint>

#include "runner/vm/vm_frame.h"

class CScript;
class ZBObjectBase;

// A new "Locals" object of slotCount unset slots.
ZBObjectBase* VM_CreateLocals(int32_t slotCount);

// Enters script with the argc values at args (the top of the stack); returns
// the callee's stack pointer.
uint8_t* VM_CallScript(CScript* script, int32_t argc, uint8_t* args, VMFrame* frame, ZBObjectBase* locals,
                       ZBObjectBase* firstSlotObject);
// Leaves the current script; returns the stack position just above its
// arguments, which are released.
uint8_t* VM_PopFrame(VMFrame* frame);
// Moves the run to a cell 16384 bytes larger when sp is within 1024 bytes of
// the cell start; every pointer into the stack moves by the same distance.
uint8_t* VM_GrowStack(uint8_t* sp, VMFrame* frame);
// Disposes of the locals of script calls that never returned (a run ended by
// an error); leaves the frame at its outermost level.
void VM_UnwindCalls(VMFrame* frame);
