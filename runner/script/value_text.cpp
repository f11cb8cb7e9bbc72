#include "runner/script/value_text.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "runner/jsobject/js_value_hooks.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/text_builder.h"
#include "runner/script/vm_error.h"

namespace {

// The print guard: every entry counts, the outermost entry's count stamps the
// arrays that are open, so a stamp equal to it means "being printed above".
uint32_t g_printCounter = 0;
int32_t g_printDepth = 0;
int32_t g_printOutermost = 0;

struct PrintLevel {
    PrintLevel()
    {
        ++g_printCounter;
        if (g_printDepth == 0) g_printOutermost = static_cast<int32_t>(g_printCounter & 0x7fffffffu) | 1;
        ++g_printDepth;
    }
    ~PrintLevel() { --g_printDepth; }
    PrintLevel(const PrintLevel&) = delete;
    PrintLevel& operator=(const PrintLevel&) = delete;
};

// Marks an array open for the duration of its print; the stamp is put back
// also when printing an element raises an error that unwinds.
struct OpenArray {
    SharedArray* array;
    int32_t saved;
    explicit OpenArray(SharedArray* a) : array(a), saved(a->m_visitStamp) { a->m_visitStamp = g_printOutermost; }
    ~OpenArray() { array->m_visitStamp = saved; }
    OpenArray(const OpenArray&) = delete;
    OpenArray& operator=(const OpenArray&) = delete;
};

// Doubles print as integers when truncating to int64 and back gives them back.
void FormatNumber(char* out, size_t size, double d)
{
    if (std::isnan(d)) {
        std::snprintf(out, size, "NaN");
        return;
    }
    // [-2^63, 2^63) is where the truncation is defined.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        auto n = static_cast<int64_t>(d);
        if (static_cast<double>(n) == d) {
            std::snprintf(out, size, "%" PRId64, n);
            return;
        }
    }
    std::snprintf(out, size, "%.2f", d);
}

void AppendArray(char** cursor, char** start, int32_t* capacity, SharedArray* array)
{
    TextBuffer_Append(cursor, start, capacity, "{ ");
    if (array && array->m_visitStamp != g_printOutermost) {
        OpenArray open(array);
        for (int32_t i = 0; i < array->m_rowCount; ++i) {
            TextBuffer_Append(cursor, start, capacity, "{ ");
            const SharedArrayRow& row = array->m_rows[i];
            for (int32_t j = 0; j < row.m_length; ++j) {
                if (j > 0) TextBuffer_Append(cursor, start, capacity, ",");
                RValue_AppendText(cursor, start, capacity, &array->m_rows[i].m_items[j]);
            }
            TextBuffer_Append(cursor, start, capacity, " }, ");
        }
    }
    TextBuffer_Append(cursor, start, capacity, " }");
}

}  // namespace

void RValue_AppendText(char** cursor, char** start, int32_t* capacity, const RValue* v)
{
    PrintLevel level;
    // Room for "%.2f" of the largest double (309 digits) and of any integer.
    char text[400];
    switch (RValue_Kind(*v)) {
    case KIND_NUMBER:
        FormatNumber(text, sizeof text, v->val);
        TextBuffer_Append(cursor, start, capacity, text);
        break;
    case KIND_STRING:
        TextBuffer_Append(cursor, start, capacity, RValue_GetString(v));
        break;
    case KIND_ARRAY:
        AppendArray(cursor, start, capacity, v->pRefArray);
        break;
    case KIND_PTR:
        std::snprintf(text, sizeof text, "%p", v->ptr);
        TextBuffer_Append(cursor, start, capacity, text);
        break;
    case KIND_UNDEFINED:
        TextBuffer_Append(cursor, start, capacity, "undefined");
        break;
    case KIND_OBJECT:
    {
        // A live object prints what its "toString" returns; one without a
        // callable "toString" prints nothing.
        std::string text;
        JS_AppendObjectText(v, &text);
        TextBuffer_Append(cursor, start, capacity, text.c_str());
        break;
    }
    case KIND_INT32:
        std::snprintf(text, sizeof text, "%d", v->v32);
        TextBuffer_Append(cursor, start, capacity, text);
        break;
    case KIND_INT64:
        std::snprintf(text, sizeof text, "%" PRId64, v->v64);
        TextBuffer_Append(cursor, start, capacity, text);
        break;
    case KIND_BOOL:
        TextBuffer_Append(cursor, start, capacity, v->val == 0.0 ? "0" : "1");
        break;
    case KIND_UNSET:
        VM_RuntimeError("STRING argument is unset");
        break;
    default:
        break;
    }
}
