#pragma once
// sum(n) = n + sum(n - 1) as script 100000 in the assembler's text form: each
// level holds a call record and its argument, n levels of script calls deep.
// The recursion workload of the interpreter tests and benchmarks.

inline constexpr const char* kSummingRecursion = R"(
    push.v -13 0
    push.i 0
    set.i.v le
    bf more
    push.i 0
    conv.i.v
    ret.v
more:
    push.v -13 0
    push.i 1
    sub.i.v
    call.i 100000 1
    push.v -13 0
    add.v.v
    ret.v
)";
