#pragma once
// Operands of the operator instructions, resolved in place on the stack.
//
// A two-operand instruction has its right-hand operand on top (first data
// type) and the left-hand one beneath it (second data type). A variable item
// is looked at through its kind and then treated as an item of the resolved
// type; a variable that cannot be resolved keeps type 5, which no operator
// accepts. The result goes at the deep end of the consumed area: a 16-byte
// value when either operand was a variable item, else an item of its type.

#include <cstdint>

#include "runner/script/value.h"
#include "runner/vm/bytecode.h"

struct SharedString;
struct VMFrame;

struct VMOperand {
    uint32_t type = VM_TYPE_VARIABLE;  // resolved type; 5 when resolution failed
    int32_t size = 0;                  // bytes the operand occupies on the stack
    bool fromValue = false;
    uint32_t valueKind = KIND_UNDEFINED;  // for a variable item: its whole kind word
    double d = 0;
    float f = 0;
    int32_t i = 0;
    int64_t l = 0;
    SharedString* s = nullptr;
};

// Reads the item of the given type at p without resolving variables.
VMOperand VM_ReadOperand(uint32_t type, const uint8_t* p);

// How a variable value resolves: the resolved type, or the error class
// (0 array, 1 pointer, 2 undefined, 3 malformed, 4 string not allowed).
enum VMResolveError : int { VM_RESOLVE_ARRAY = 0, VM_RESOLVE_POINTER, VM_RESOLVE_UNDEFINED, VM_RESOLVE_MALFORMED };

struct VMResult {
    uint32_t type = VM_TYPE_DOUBLE;  // 0 double, 2 int32, 3 int64, 4 bool, 6 string
    double d = 0;
    int32_t i = 0;
    int64_t l = 0;
    SharedString* s = nullptr;
};

// Writes the result in place of the operands that start at sp and take
// `consumed` bytes; returns the result's address.
uint8_t* VM_PlaceResult(uint8_t* sp, int32_t consumed, bool asValue, const VMResult& result);

// The kind word of a value item (for messages and resolution).
uint32_t VM_ValueKindAt(const uint8_t* p);
