#pragma once
// The instruction handlers, one per opcode plus the pre-decoded forms. Each
// takes (instruction word, stack pointer, bytes after the word, frame) and
// returns the new stack pointer.

#include <cstdint>

struct VMFrame;

#define VM_HANDLER(name) uint8_t* name(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)

// Loop, control flow and stack instructions (vm_exec.cpp).
VM_HANDLER(DoPushImmediate);
VM_HANDLER(DoPushBuiltin);
VM_HANDLER(DoDup);
VM_HANDLER(DoBranch);
VM_HANDLER(DoBranchTrue);
VM_HANDLER(DoBranchFalse);
VM_HANDLER(DoPushEnv);
VM_HANDLER(DoPopEnv);
VM_HANDLER(DoPopNull);
uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame, bool rewind);

// Arithmetic and logic (vm_arith.cpp).
VM_HANDLER(DoMul);
VM_HANDLER(DoDiv);
VM_HANDLER(DoRem);
VM_HANDLER(DoMod);
VM_HANDLER(DoAdd);
VM_HANDLER(DoSub);
VM_HANDLER(DoAnd);
VM_HANDLER(DoOr);
VM_HANDLER(DoXor);
VM_HANDLER(DoNeg);
VM_HANDLER(DoNot);
VM_HANDLER(DoShl);
VM_HANDLER(DoShr);

// Conversion and comparison (vm_compare.cpp).
VM_HANDLER(DoConv);
VM_HANDLER(DoConvIntToValue);
VM_HANDLER(DoSet);

// Variables (vm_variables.cpp).
VM_HANDLER(DoPush);
VM_HANDLER(DoPushLocal);
VM_HANDLER(DoPushGlobal);
VM_HANDLER(DoPop);
VM_HANDLER(DoPopLocalValue);
// push.v and pop.v.v of a built-in variable of self (instance code -1)
// without an array index, outside any with-object: what DoPush and DoPop do
// for them, errors included.
uint8_t* VM_PushSelfBuiltin(VMFrame* frame, int32_t code, int32_t id, uint8_t* sp);
uint8_t* VM_PopSelfBuiltin(VMFrame* frame, int32_t code, int32_t id, uint8_t* sp);

// Calls and returns (vm_call.cpp).
VM_HANDLER(DoCall);
VM_HANDLER(DoCallBuiltin);
VM_HANDLER(DoCallScript);
VM_HANDLER(DoRet);
VM_HANDLER(DoExit);
// Set by every built-in call: whether the built-in was one that leaves every
// variable where it was (FunctionEntry::m_pure), given no value that could run
// code, and it reported no error (whose report may pump messages or wait on
// the debugger). The run loop then keeps the cells it has looked up.
extern bool g_VMBuiltinKeptCells;

#undef VM_HANDLER
