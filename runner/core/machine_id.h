#pragma once
// A text that identifies this machine: the systemd/D-Bus machine id, else a
// fixed fallback. Never empty.

#include <string>

std::string OS_GetMachineId();
