/*
 * Returns the first line of the first file that yields one, without trailing blanks.
 */
#include "runner/core/machine_id.h"

#include <fstream>

std::string OS_GetMachineId()
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream file(path);
        std::string id;
        if (file && std::getline(file, id)) {
            while (!id.empty() && (id.back() == '\r' || id.back() == ' ')) id.pop_back();
            // An empty or blank first line moves on to the next path.
            if (!id.empty()) return id;
        }
    }
    return "NOT SUPPORTED";
}
