#pragma once
// A loop over two locals summing 1 to a limit (sum in local 100000, i in
// local 100001), in the assembler's text form, ending with the sum pushed:
// the loop workload of the interpreter, verifier and fuzz-seed tests. The
// limit is pushed by the instruction given, of the type given ('i' for a
// constant, 'v' for argument0).

#include <string>

inline std::string SummingLoopListing(const std::string& pushLimit, char limitType)
{
    return R"(
        push.i 0
        pop.v.i -7 100000
        push.i 1
        pop.v.i -7 100001
    loop:
        push.l 100001
        )" + pushLimit + R"(
        set.)" + std::string(1, limitType) + R"(.v le
        bf done
        push.l 100000
        push.l 100001
        add.v.v
        pop.v.v -7 100000
        push.l 100001
        push.i 1
        add.i.v
        pop.v.v -7 100001
        b loop
    done:
        push.l 100000
)";
}
