#pragma once
// The message, question, input and login dialogs and the file dialogs. The
// modal ones hold the game until answered and then clear all input; the
// asynchronous ones answer an id at once, wait in one queue (oldest shown
// first, one at a time, at the asynchronous stage) and deliver the answer as
// the dialog event. Without anyone to see them (headless, or no display)
// every dialog answers its cancel result at once: No, an empty text, a
// cancelled file choice; a message goes to standard error.

#include <cstdint>
#include <string>

#include "runner/script/function_table.h"

// Kinds of queued dialogs.
inline constexpr int32_t DIALOG_KIND_INPUT = 0;
inline constexpr int32_t DIALOG_KIND_QUESTION = 1;
inline constexpr int32_t DIALOG_KIND_MESSAGE = 2;
inline constexpr int32_t DIALOG_KIND_LOGIN = 3;

// Each queues a dialog and answers its request id.
int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_QuestionAsync(const char* caption, const char* text);
int32_t InputQuery_MessageAsync(const char* caption, const char* text);
int32_t InputQuery_LoginAsync(const char* userName, const char* password);
// Dialogs queued and not yet delivered.
int32_t InputQuery_QueuedCount();

// The dialogs' title: the window caption, else the game's display name,
// else "Made with Corvane".
std::string Dialog_Caption();

// The open and save dialogs (filter, file name[, folder, title]).
void F_GetOpenFilename(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GetOpenFilenameExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GetSaveFilename(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GetSaveFilenameExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// show_message ... show_error, in the interaction group's order.
void Dialog_RegisterFunctions();
