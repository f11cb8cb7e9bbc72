#pragma once
// Exceptions of the object runtime. A throw stores one pending value and
// selects a handler: the innermost try record of the interpreter's calls,
// searched from the current run outward. Calls without a record are popped
// (their arguments and locals released); the runs between the throw and the
// handler end at once, and the native code between them learns of it from
// the status 2 of JS_CallFunction and the conversions. The handler's run
// resumes at the catch (or finally) position with its stack back where it
// stood when the try began and the exception pushed on it. No handler: the
// run ends with the fatal "Unable to find a handler for exception" report.

#include <cstdint>
#include <vector>

#include "runner/script/value.h"

struct VMFrame;
class CInstance;

void JS_CreateError(const char* className, RValue* result, int argc, RValue* args);
void JS_ThrowTypeError(const char* message);
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);
void JS_ThrowValue(const RValue* value);
void JS_FindHandler();

bool JS_IsUnwinding();
bool JS_IsPending();
const RValue* JS_PendingException();
// Called by the run loop after its instructions stop while unwinding: true
// when this run is the handler (it resumes at *sp and the handler position),
// false when the run must end.
bool JS_ResumeHandler(VMFrame* frame, uint8_t** sp);
// Forgets the try records of a run that ends.
void JS_RunEnded(VMFrame* frame);
// Clears the whole exception state (game end, tests).
void JS_ResetExceptions();

void JS_ExceptionRoots(std::vector<class ZBObjectBase*>& roots);
// The error prototype of a class ("Error", "TypeError", ...), made on first need.
class ZBObjectBase* JS_ErrorPrototype(const char* className);

// Built-in bodies.
void JS_Throw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_TryHook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_TryUnhook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_FinishCatch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_FinishFinally(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
