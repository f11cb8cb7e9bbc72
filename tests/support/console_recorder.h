/*
 * Swaps its own address into the caller's console pointer and turns each OutputV call into one
 * entry of lines. Nested recorders on one pointer must end in reverse order, since each puts back
 * what it found.
 */
#pragma once
// Takes one console's place for the recorder's lifetime and keeps each line
// written to it.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "runner/core/console.h"

class ConsoleRecorder : public tagIConsole {
public:
    explicit ConsoleRecorder(tagIConsole*& console) : m_console(console), m_saved(console) { console = this; }
    ~ConsoleRecorder() override { m_console = m_saved; }
    ConsoleRecorder(const ConsoleRecorder&) = delete;
    ConsoleRecorder& operator=(const ConsoleRecorder&) = delete;
    void OutputV(const char* format, va_list args) override
    {
        // Text past 4095 characters is cut off.
        char buffer[4096];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        lines.emplace_back(buffer);
    }
    std::vector<std::string> lines;

private:
    tagIConsole*& m_console;
    tagIConsole* m_saved;
};
