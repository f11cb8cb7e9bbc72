#pragma once
// Naive recursive Fibonacci as script 0 (fib(n) = n < 2 ? n : fib(n-1) + fib(n-2)),
// in the assembler's text form: a deep call-and-return workload shared by the
// call tests and the interpreter benchmark.

inline constexpr const char* kFibonacci = R"(
    push.v -13 0
    push.i 2
    set.i.v lt
    bf recurse
    push.v -13 0
    ret.v
recurse:
    push.v -13 0
    push.i 1
    sub.i.v
    call.i 100000 1
    push.v -13 0
    push.i 2
    sub.i.v
    call.i 100000 1
    add.v.v
    ret.v
)";
