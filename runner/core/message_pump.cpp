#include "runner/core/message_pump.h"

#include "platform/events.h"
#include "runner/core/threads.h"

bool g_Running = false;
bool g_QuitRequested = false;

void ProcessMessages()
{
    if (!Thread_IsMainThread()) return;
    if (Platform_PumpEvents()) {
        g_Running = false;
        g_QuitRequested = true;
    }
}

void Runner_PostQuit() { Platform_PostQuit(); }
