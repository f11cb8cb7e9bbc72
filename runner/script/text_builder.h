#pragma once
// Growable texts for messages and value texts.
//
// CTextBuilder grows by half its size and owns its block; the C-buffer form
// (TextBuffer_Append) keeps its cursor, start and capacity with the caller and
// doubles. Both keep the text NUL-terminated after every append, so the
// amortised cost of assembling a long text stays linear.

#include <cstdint>

#include "runner/script/value.h"

class CTextBuilder {
public:
    CTextBuilder() = default;
    ~CTextBuilder();
    CTextBuilder(const CTextBuilder&) = delete;
    CTextBuilder& operator=(const CTextBuilder&) = delete;

    // Makes room for n more bytes and returns the write position.
    char* Reserve(int32_t n);
    void Append(const char* text);
    void AppendInt(int64_t n);
    void AppendValue(const RValue* v);

    // The text so far ("" before anything was appended).
    const char* Text() const { return m_buffer ? m_buffer : ""; }
    int32_t Length() const { return m_length; }
    int32_t Capacity() const { return m_capacity; }

private:
    char* m_buffer = nullptr;
    int32_t m_capacity = 0;
    int32_t m_length = 0;
};

// Appends text at *cursor of the block *start of *capacity bytes, growing the
// block (contents kept; cursor and start moved) when it is too small.
void TextBuffer_Append(char** cursor, char** start, int32_t* capacity, const char* text);
