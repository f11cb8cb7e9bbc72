#pragma once
// The state of one bytecode run. Only the fields the error reporters touch are
// here yet; the interpreter loop brings the rest.

#include <cstdint>

struct VMFrame {
    const char* m_name = nullptr;  // the running script or event
    int32_t m_pc = 0;              // byte offset of the next instruction
    int32_t m_callDepth = 0;       // script calls active inside this run
    int32_t m_codeSize = 0;
};
