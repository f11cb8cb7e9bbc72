#pragma once
// The interpreter's paths through script objects: calls of function values,
// variable access through an object, a container or the scope chain, and the
// stack position of the built-in being called (read by the try hook).

#include <cstdint>

#include "runner/script/value.h"
#include "runner/vm/vm_frame.h"

// The argument block of the built-in the interpreter is calling (on its
// stack), or null.
const uint8_t* VM_BuiltinArguments();
void VM_SetBuiltinArguments(const uint8_t* args);

// call with a function value: n (low 16 bits of the word) arguments beneath
// the receiver, the function on top.
uint8_t* VM_CallValue(uint32_t word, uint8_t* sp, VMFrame* frame);

// push through instance codes -9 to -12: sp is past the index and code items.
uint8_t* VM_ObjectPush(int32_t code, int32_t id, int32_t index, uint8_t* sp, VMFrame* frame);
// pop through codes -9 to -12. When valueTaken, value is the value to store
// (taken from above the reference items); otherwise it lies beneath them and
// is read by type2. isDelete pushes the delete's bool.
uint8_t* VM_ObjectPop(int32_t code, int32_t id, int32_t index, uint32_t type2, bool valueTaken, RValue value,
                      bool isDelete, uint8_t* sp, VMFrame* frame);

// The script-object variants of the operators (two-operand ones, neg and
// not), the comparison kinds 7 to 15 of set, and conv with bit 8 (ToBoolean
// to a bool item) or bit 9 (ToNumber to a number value).
uint8_t* VM_ObjectOperator(uint32_t word, uint8_t* sp, VMFrame* frame);
uint8_t* VM_ObjectCompare(uint32_t word, uint8_t* sp, VMFrame* frame);
uint8_t* VM_ObjectConv(uint32_t word, uint8_t* sp, VMFrame* frame);

// Argument number of the call scopes levels out: the arguments object in
// slot 0 of that scope's locals, its element number; null (reported) when a
// link is missing.
RValue* VM_OuterArgument(VMFrame* frame, int32_t number, int32_t scopes);
