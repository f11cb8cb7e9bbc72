#pragma once
// Support routines of the String methods: the separator match of split, the
// replacement expansion of replace for pattern matches, a fixed text buffer
// and the UTF-16 code unit at an index. Positions are byte offsets.

#include <cstdint>

#include "runner/script/value.h"

class CTextBuilder;

struct JSSplitMatch {
    int32_t endIndex;
    int32_t captureCount;
};

struct JSCapture {
    int32_t start;
    int32_t end;
    char* text;  // the matcher's (VM_StrDup); freed by JS_ExpandReplacement
};

struct JSMatch {
    int32_t count;
    JSCapture* captures;
};

// A new record (the caller deletes it), or null when R does not match at q.
JSSplitMatch* JS_SplitMatch(const char* subject, int32_t q, const char* separator);
void JS_ExpandReplacement(CTextBuilder* out, const RValue* receiver, bool isFunction, const RValue* replacement,
                          const RValue* subject, int32_t start, JSMatch* matches, int32_t matchCount);
uint16_t JS_StringCodeUnitAt(const RValue* v, int32_t index);

// A zero-filled block of 32,768 bytes to start with, doubled whenever an
// append would pass its end, so that no text is cut short.
class JS_TextBuffer {
public:
    static constexpr int32_t kSize = 32768;
    JS_TextBuffer();
    ~JS_TextBuffer();
    JS_TextBuffer(const JS_TextBuffer&) = delete;
    JS_TextBuffer& operator=(const JS_TextBuffer&) = delete;
    void Append(const char* text);
    void AppendChar(char c);
    const char* Text() const { return m_block; }
    int32_t Length() const { return m_length; }

private:
    char* m_block;
    int32_t m_capacity = kSize;
    int32_t m_length = 0;
};
