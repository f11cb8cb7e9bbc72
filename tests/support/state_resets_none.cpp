/*
 * Satisfies the shared main with an installer that registers no listener.
 */
#include "tests/support/state_resets.h"

void TestSupport_InstallStateResets() {}
